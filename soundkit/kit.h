// The sound kit's operations as a program calls them: start-up, the
// configuration, the device, modules and their playing, shutdown and the
// kit's own fatal exits. Each returns a status (0 = success, else an error
// code of errors.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "soundkit/config.h"
#include "soundkit/devices.h"
#include "soundkit/errors.h"
#include "soundkit/files.h"
#include "soundkit/players.h"

namespace openmpt {
class module_ext;
}

namespace soundkit {

// A loaded module: the song libopenmpt made of its file, and the block of
// conventional memory its patterns and instruments take (the file less its
// sample data).
struct Module {
  const Player* player = nullptr;
  void* data = nullptr;
  uint32_t size = 0;  // of the file
  std::unique_ptr<openmpt::module_ext> song;
  ~Module();
};

// Called while loading, for a module's instruments; the programs pass none.
using LoadCallback = void (*)();

int SoundStartup();
int SoundSetDefaults();
int SoundLoadConfig(const char* name);
int SoundInit();
int SoundLoadModule(const char* name, const Player* player, LoadCallback callback,
                    Module** module);
int SoundPlayModule(Module* module, int extra_channels);
int SoundStopModule(Module* module);
int SoundFreeModule(Module* module);
// Shuts down what SoundInit and SoundPlayModule started, each only if done:
// safe in any state. A failure here ends the program with "FATAL MIDAS
// uninitialization failure: " and the code's text.
int SoundClose();
[[noreturn]] void SoundErrorExit(int code);
// BIOS text mode 3, the message as one line (and on the host's stderr),
// exit code 0.
[[noreturn]] void SoundFatalExit(const std::string& message);

// True from a successful SoundPlayModule until the module is stopped.
bool SoundPlaying();
// The player of the module playing, or the last one played.
const Player* SoundCurrentPlayer();
// The configuration as SoundInit will use it, and the device it chose.
const SoundConfig& SoundConfiguration();
const ChosenDevice& SoundDeviceInUse();

// For the players' GetInfo: where `player`'s song is now. False (and
// `info` untouched) while that player plays nothing.
bool SoundPlayPosition(const Player* player, PlayerInfo* info);

}  // namespace soundkit
