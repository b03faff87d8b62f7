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
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/chapters.h"
#include "engine/program_names.h"
#include "engine/show.h"
#include "vpc/exit_status.h"
#include "vpc/host/key_map.h"

namespace {

namespace fs = std::filesystem;
using emscripten::val;

const fs::path kDemoFolder = "/demo";
const fs::path kStateFile = "/machine/machine.state";

// The show's chapters as the build found them (chapters.txt in the demo
// folder), once the folder is there.
std::optional<engine::Chapters> g_chapters;
std::string g_no_chapters = "the demo folder is not loaded";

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

const engine::Part* PartNamed(const std::string& name) {
  if (name == engine::kPartOne.name) return &engine::kPartOne;
  if (name == engine::kPartTwo.name) return &engine::kPartTwo;
  return nullptr;
}

// A moment as the page passes it: { part: "qwpart2" or null, ns }.
engine::StartAt StartAtOf(const val& at) {
  const val part = at["part"];
  return {part.isString() ? PartNamed(part.as<std::string>()) : nullptr,
          static_cast<uint64_t>(at["ns"].as<double>())};
}

// A moment for the page: where it lies on the time line of this show
// (`showNs`), and "greetings 3:47", the chapter playing there and the time.
val MomentOf(const engine::StartAt& at, bool part_two_only) {
  val out = val::object();
  out.set("part", at.part ? val(std::string(at.part->name)) : val::null());
  out.set("ns", static_cast<double>(at.ns));
  uint64_t show_ns = at.ns;
  std::string where = engine::MomentText(at.ns);
  if (g_chapters) {
    show_ns = engine::ShowNsOf(*g_chapters, part_two_only, at);
    // The chapters count on the whole show's line; part two alone starts
    // at part one's end there.
    const uint64_t line_ns = part_two_only ? show_ns + g_chapters->part_one_ns : show_ns;
    const engine::Chapter* chapter = engine::ChapterAt(*g_chapters, line_ns);
    where = (chapter ? chapter->name + " " : std::string()) + engine::MomentText(show_ns);
  }
  out.set("showNs", static_cast<double>(show_ns));
  out.set("where", where);
  return out;
}

// One show, as the page starts it from its settings object: option,
// partTwoOnly, machine, soundcard, keysTyped, prompt, and start (a moment,
// as MomentOf gives it) when it is to start there.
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
        out.set("seekNs", step.seek_ns ? val(static_cast<double>(*step.seek_ns)) : val::null());
        out.set("totalNs", step.total_ns ? val(static_cast<double>(*step.total_ns)) : val::null());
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
    const val start = settings["start"];
    if (!start.isUndefined() && !start.isNull()) out.start = StartAtOf(start);
    return out;
  }

  engine::Show show_;
};

// The chapters for the timeline: { list: [{ name, part, showNs }],
// partOneNs, showNs } on the whole show's line, or { why } when the demo
// folder has none that make a show.
val Chapters() {
  val out = val::object();
  if (!g_chapters) {
    out.set("why", g_no_chapters);
    return out;
  }
  val list = val::array();
  for (const engine::Chapter& c : g_chapters->list) {
    val chapter = val::object();
    chapter.set("name", c.name);
    chapter.set("part", std::string(c.part->name));
    chapter.set("showNs", static_cast<double>(c.show_ns));
    list.call<void>("push", chapter);
  }
  out.set("list", list);
  out.set("partOneNs", static_cast<double>(g_chapters->part_one_ns));
  out.set("showNs", static_cast<double>(g_chapters->show_ns));
  return out;
}

// What an address names as the start ("2:31", "151", a chapter): the
// moment, or { why }.
val ParseStart(const std::string& text, bool part_two_only) {
  engine::StartAt at;
  std::string why;
  if (!engine::ParseStartAt(text, g_chapters ? &*g_chapters : nullptr, &at, &why)) {
    val out = val::object();
    out.set("why", why);
    return out;
  }
  return MomentOf(at, part_two_only);
}

// The moment of this show's time line `show_ns` is.
val MomentAt(double show_ns, bool part_two_only) {
  return MomentOf({nullptr, show_ns > 0 ? static_cast<uint64_t>(show_ns) : 0}, part_two_only);
}

// A time on the show's time line as the native window writes it, "4:12".
std::string MomentText(double ns) {
  return engine::MomentText(ns > 0 ? static_cast<uint64_t>(ns) : 0);
}

// Where a show key ("back", "forward", "previous", "next") takes the show
// from `show_ns`, as the native window's keys do.
val MoveBy(double show_ns, const std::string& key, bool part_two_only) {
  using vpc::host::ShowKey;
  const uint64_t from = show_ns > 0 ? static_cast<uint64_t>(show_ns) : 0;
  if (!g_chapters) return MomentOf({nullptr, from}, part_two_only);
  const ShowKey show_key = key == "back"       ? ShowKey::kBack
                           : key == "forward"  ? ShowKey::kForward
                           : key == "previous" ? ShowKey::kPreviousChapter
                                               : ShowKey::kNextChapter;
  return MomentOf(engine::MoveBy(*g_chapters, part_two_only, from, show_key), part_two_only);
}

// A show stopped midway left a program under its ".exe" name: the next
// one starts from the resting names, as the native launcher mends them.
void MendNames() {
  std::vector<std::string> said;
  engine::MendNames(kDemoFolder, &said);
  for (const std::string& line : said) val::global("console").call<void>("log", line);
}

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
  engine::Chapters chapters;
  if (engine::ReadChapters(kDemoFolder / "chapters.txt", &chapters, &g_no_chapters))
    g_chapters = std::move(chapters);
  else
    g_chapters.reset();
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
  emscripten::function("chapters", &Chapters);
  emscripten::function("parseStart", &ParseStart);
  emscripten::function("momentAt", &MomentAt);
  emscripten::function("momentText", &MomentText);
  emscripten::function("moveBy", &MoveBy);
  emscripten::function("mendNames", &MendNames);
}
