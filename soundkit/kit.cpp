/*
 * Runs the sound kit as one global state machine held in g_kit: configuration, chosen device,
 * output and loaded modules. SoundStartup resets it, the configuration is set or loaded, and
 * SoundInit then creates the output that SoundPlayModule needs. One module plays at a time and has
 * to be stopped before it can be freed. Loading checks the file first and then lets libopenmpt
 * build the song. Operations report a Status, while the exit functions show a message and end the
 * program.
 */
#include "soundkit/kit.h"

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <ostream>
#include <vector>

#include "soundkit/module_checks.h"
#include "soundkit/output.h"
#include "soundkit/sample_data.h"
#include "rtl/console.h"
#include "rtl/runtime.h"
#include "vpc/audio_out.h"
#include "vpc/bios.h"
#include "vpc/dos.h"

namespace soundkit {
namespace {

// `modules` owns what was loaded, and `playing` merely points into it. `current_player` is not
// cleared by stopping, so it still names the last player used.
struct Kit {
  SoundConfig config;
  bool initialized = false;
  ChosenDevice device;
  std::unique_ptr<ModuleOutput> output;
  vpc::Machine* output_machine = nullptr;  // the machine the output sounds in
  std::vector<std::unique_ptr<Module>> modules;
  Module* playing = nullptr;
  const Player* current_player = nullptr;
};

Kit g_kit;

void CloseOutput() {
  // The machine holds a raw pointer to the output, so the source is removed before the output is
  // destroyed. A machine that is no longer the running one is not touched.
  if (g_kit.output && g_kit.output_machine &&
      vpc::RunningMachine() == g_kit.output_machine) {
    vpc::RemoveAudioSource(*g_kit.output_machine, g_kit.output.get());
  }
  g_kit.output.reset();
  g_kit.output_machine = nullptr;
}

// libopenmpt's own warnings about a module are not the kit's messages.
std::ostream& Quiet() {
  // A stream without a buffer discards whatever is written to it.
  static std::ostream sink(nullptr);
  return sink;
}

}  // namespace

Module::~Module() = default;

int SoundStartup() {
  // Must precede the reset, which would otherwise destroy an output still registered with the
  // machine.
  CloseOutput();
  g_kit = Kit{};
  return kOk;
}

int SoundSetDefaults() {
  g_kit.config = SoundConfig{};
  return kOk;
}

int SoundLoadConfig(const char* name) {
  SoundFile* file = nullptr;
  if (const int status = SoundFileOpen(name, kOpenRead, &file)) return status;
  std::array<uint8_t, kConfigBytes> bytes{};
  const int status = SoundFileRead(file, bytes.data(), kConfigBytes);
  // Closed before the status is tested, so a short file does not leave its handle open. The old
  // configuration stays in force unless all 14 bytes arrive.
  SoundFileClose(file);
  if (status) return status;
  g_kit.config = DecodeConfig(bytes);
  return kOk;
}

int SoundInit() {
  // A second start is refused until SoundClose has run.
  if (g_kit.initialized) return kInvalidArguments;
  ChosenDevice device;
  if (const int status = ChooseDevice(g_kit.config, vpc::InstalledSoundCard(), &device)) {
    return status;
  }
  g_kit.device = device;
  // The output is created even when nothing is to be heard, because playing, stopping and position
  // queries all go through it.
  const bool audible = device.card != nullptr && vpc::AudioHeard();
  g_kit.output = std::make_unique<ModuleOutput>(device.format, audible);
  g_kit.output_machine = vpc::RunningMachine();
  vpc::AddAudioSource(*g_kit.output_machine, g_kit.output.get());
  g_kit.initialized = true;
  return kOk;
}

int SoundLoadModule(const char* name, const Player* player, LoadCallback, Module** module) {
  if (!player) return kInvalidArguments;
  SoundFile* file = nullptr;
  if (const int status = SoundFileOpen(name, kOpenRead, &file)) return status;
  auto loaded = std::make_unique<Module>();
  loaded->player = player;
  // Each step runs only if the ones before it succeeded, and the first error is the one returned.
  int status = SoundFileSize(file, &loaded->size);
  if (!status) status = SoundAlloc(loaded->size, &loaded->data);
  if (!status) status = SoundFileRead(file, loaded->data, loaded->size);
  SoundFileClose(file);
  // The player's own reading of the file comes first: a damaged module is
  // refused with the kit's error for it, never played as silence.
  if (!status) {
    status = CheckModuleFile(player->format, static_cast<const uint8_t*>(loaded->data),
                             loaded->size);
  }
  if (!status) {
    try {
      loaded->song = std::make_unique<openmpt::module_ext>(loaded->data, loaded->size, Quiet());
      // libopenmpt reads many formats, so a valid file of another type than the player's is
      // refused here.
      if (loaded->song->get_metadata("type") != player->format) status = kInvalidModule;
    } catch (const openmpt::exception&) {
      status = kInvalidModule;
    }
  }
  if (status) {
    // Still null when the size query or the allocation failed.
    if (loaded->data) SoundFree(loaded->data);
    return status;
  }
  // The song is built. Its samples move to the card's memory (or expanded
  // memory); the patterns and instruments stay in conventional memory. The
  // smaller block fits where the whole file was.
  const uint8_t* bytes = static_cast<const uint8_t*>(loaded->data);
  // Has to be worked out before the block is freed, since `bytes` points into it. A file of 100000
  // bytes with 80000 of samples leaves 20000. Nothing is copied into the new block: it just
  // occupies that much of the heap, as the song no longer needs the file's bytes.
  const uint32_t resident =
      loaded->size - SampleDataBytes(player->format, bytes, loaded->size);
  SoundFree(loaded->data);
  loaded->data = nullptr;
  if (const int moved = SoundAlloc(resident, &loaded->data)) return moved;
  *module = loaded.get();
  // Moving the owner does not move the Module, so the pointer just handed out stays valid.
  g_kit.modules.push_back(std::move(loaded));
  return kOk;
}

int SoundPlayModule(Module* module, int extra_channels) {
  if (!g_kit.initialized) return kChannelsNotOpen;
  if (!module || !module->song || extra_channels < 0 || g_kit.playing) {
    return kInvalidArguments;
  }
  // Playback starts from the virtual clock, the same one SoundPlayPosition reads.
  g_kit.output->Play(module->song.get(), vpc::VirtualNow());
  g_kit.playing = module;
  g_kit.current_player = module->player;
  return kOk;
}

int SoundStopModule(Module* module) {
  if (!g_kit.playing || module != g_kit.playing) return kChannelsNotOpen;
  g_kit.output->Stop();
  g_kit.playing = nullptr;
  return kOk;
}

int SoundFreeModule(Module* module) {
  if (!module || module == g_kit.playing) return kInvalidArguments;
  // Compares addresses without following them, so a module already freed is refused with an error.
  auto it = std::find_if(g_kit.modules.begin(), g_kit.modules.end(),
                         [module](const auto& m) { return m.get() == module; });
  if (it == g_kit.modules.end()) return kInvalidArguments;
  const int status = SoundFree(module->data);
  // Erasing destroys the Module, so its data block must be released first.
  g_kit.modules.erase(it);
  return status;
}

// Stops the music before the output goes. Calling it again, or without SoundInit, does nothing and
// succeeds. Loaded modules remain in the list.
int SoundClose() {
  int status = kOk;
  if (g_kit.playing) status = SoundStopModule(g_kit.playing);
  if (!status && g_kit.initialized) {
    CloseOutput();
    g_kit.initialized = false;
  }
  if (status) {
    SoundFatalExit("FATAL MIDAS uninitialization failure: " + std::string(ErrorText(status)));
  }
  return kOk;
}

void SoundErrorExit(int code) {
  // Detaches the output before the program ends; a failure in closing shows its own message
  // instead.
  SoundClose();
  SoundFatalExit("MIDAS Error: " + std::string(ErrorText(code)));
}

void SoundFatalExit(const std::string& message) {
  rtl::ReportOnHost(message);
  vpc::bios::SetVideoMode(3);
  rtl::console::SetTextAttr(0x07);  // the freshly set mode's attribute
  rtl::console::WriteLine(message);
  vpc::dos::Exit(0);
}

bool SoundPlaying() { return g_kit.playing != nullptr; }
const Player* SoundCurrentPlayer() { return g_kit.current_player; }
const SoundConfig& SoundConfiguration() { return g_kit.config; }
const ChosenDevice& SoundDeviceInUse() { return g_kit.device; }

bool SoundPlayPosition(const Player* player, PlayerInfo* info) {
  // Another player's query gets false and `info` is left unchanged.
  if (!g_kit.playing || g_kit.playing->player != player) return false;
  const SongPosition p = g_kit.output->PositionAt(vpc::VirtualNow());
  info->position = static_cast<uint16_t>(p.order);
  info->pattern = static_cast<uint16_t>(p.pattern);
  info->row = static_cast<uint16_t>(p.row);
  return true;
}

}  // namespace soundkit
