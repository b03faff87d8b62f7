// The show module on the page's main thread: the engine's show, stepped
// by the page, which runs each part in a worker; and the demo folder and
// the machine state the parts pass on, kept in this module's in-memory
// files, where the engine renames the programs as it does natively.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/show.h"
#include "vpc/exit_status.h"
#include "vpc/host/key_map.h"

namespace {

namespace fs = std::filesystem;
using emscripten::val;

const fs::path kDemoFolder = "/demo";
const fs::path kStateFile = "/machine/machine.state";

std::string StringOr(const val& object, const char* name, const std::string& otherwise) {
  const val value = object[name];
  return value.isString() ? value.as<std::string>() : otherwise;
}

bool TrueIn(const val& object, const char* name) {
  const val value = object[name];
  return !value.isUndefined() && !value.isNull() && value.as<bool>();
}

val Bytes(const std::vector<char>& data) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(data.size(), reinterpret_cast<const uint8_t*>(data.data())));
}

std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const val& bytes) {
  const std::vector<uint8_t> data =
      emscripten::convertJSArrayToNumberVector<uint8_t>(val::global("Uint8Array").new_(bytes));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

val Strings(const std::vector<std::string>& strings) {
  val out = val::array();
  for (const std::string& s : strings) out.call<void>("push", s);
  return out;
}

// One show, as the page starts it from its settings object: option,
// partTwoOnly, machine, soundcard, keysTyped, prompt.
class PageShow {
 public:
  explicit PageShow(val settings) : show_(SettingsOf(settings)) {}

  // The next step as an object: kind ("part", "prompt" or "end"), part,
  // program, args, afterRestart (the prompt's), status, messages.
  val next() {
    const engine::Step step = show_.Next();
    val out = val::object();
    switch (step.kind) {
      case engine::Step::Kind::kRunPart:
        out.set("kind", "part");
        out.set("part", std::string(step.part->name));
        out.set("program", step.program);
        out.set("args", Strings(step.args));
        break;
      case engine::Step::Kind::kPrompt:
        out.set("kind", "prompt");
        out.set("afterRestart", step.after_restart);
        break;
      case engine::Step::Kind::kEnd:
        out.set("kind", "end");
        break;
    }
    out.set("status", step.status);
    out.set("messages", Strings(step.messages));
    return out;
  }
  // `reports`: what the part said of its end, an array of strings.
  void partEnded(int status, double virtual_ns, val reports) {
    engine::PartEnd end;
    end.status = status;
    end.virtual_ns = virtual_ns > 0 ? static_cast<uint64_t>(virtual_ns) : 0;
    const int count = reports["length"].as<int>();
    for (int i = 0; i < count; ++i) end.reports.push_back(reports[i].as<std::string>());
    show_.PartEnded(end);
  }
  void promptEnded() { show_.PromptEnded(); }

 private:
  // Each show on a PC of its own, as each run of the native launcher.
  static engine::ShowSettings SettingsOf(const val& settings) {
    std::error_code ec;
    fs::create_directories(kStateFile.parent_path(), ec);
    fs::remove(kStateFile, ec);
    engine::ShowSettings out;
    out.part_two_only = TrueIn(settings, "partTwoOnly");
    out.option = StringOr(settings, "option", "");
    out.demo_folder = kDemoFolder;
    out.state_file = kStateFile;
    out.machine = StringOr(settings, "machine", "");
    out.soundcard = StringOr(settings, "soundcard", "");
    out.keys_typed = TrueIn(settings, "keysTyped");
    out.prompt = TrueIn(settings, "prompt");
    return out;
  }

  engine::Show show_;
};

// The demo folder's files as an object of name: Uint8Array, copies.
val FolderFiles() {
  val files = val::object();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kDemoFolder, ec)) {
    if (entry.is_regular_file()) files.set(entry.path().filename().string(), Bytes(ReadAll(entry.path())));
  }
  return files;
}

// The demo folder becomes `files` (name: ArrayBuffer or typed array).
void SetFolderFiles(val files) {
  std::error_code ec;
  fs::remove_all(kDemoFolder, ec);
  fs::create_directories(kDemoFolder, ec);
  const val names = val::global("Object").call<val>("keys", files);
  const int count = names["length"].as<int>();
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i].as<std::string>();
    WriteAll(kDemoFolder / name, files[name]);
  }
}

// The machine state the last part left, or null before the first.
val MachineState() {
  std::error_code ec;
  if (!fs::is_regular_file(kStateFile, ec)) return val::null();
  return Bytes(ReadAll(kStateFile));
}

void SetMachineState(val bytes) {
  std::error_code ec;
  fs::create_directories(kStateFile.parent_path(), ec);
  if (bytes.isNull() || bytes.isUndefined()) {
    fs::remove(kStateFile, ec);
    return;
  }
  WriteAll(kStateFile, bytes);
}

// What the cover says after a show that ended with `status`.
std::string EndNote(int status) {
  if (status == 0) return "";
  if (status == vpc::kRestartExitCode) return "The PC restarted.";
  return "The show stopped (status " + std::to_string(status) + ").";
}

// The keystroke the key at `code` (a KeyboardEvent.code) gives with what
// is held and locked, as [scan code, character]; null for none.
val BiosKey(const std::string& code, bool shift, bool ctrl, bool alt, bool caps_lock, bool num_lock) {
  const auto key = vpc::host::BiosKeyAt(code, {shift, ctrl, alt, caps_lock, num_lock});
  if (!key) return val::null();
  val out = val::array();
  out.call<void>("push", key->scan);
  out.call<void>("push", key->ascii);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(show) {
  emscripten::class_<PageShow>("Show")
      .constructor<val>()
      .function("next", &PageShow::next)
      .function("partEnded", &PageShow::partEnded)
      .function("promptEnded", &PageShow::promptEnded);
  emscripten::function("folderFiles", &FolderFiles);
  emscripten::function("setFolderFiles", &SetFolderFiles);
  emscripten::function("machineState", &MachineState);
  emscripten::function("setMachineState", &SetMachineState);
  emscripten::function("endNote", &EndNote);
  emscripten::function("biosKey", &BiosKey);
}
