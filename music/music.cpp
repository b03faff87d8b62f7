/*
 * Takes one song through the sound kit: settings and device first, then the file's header to find
 * a player that knows the format, then loading and playing, and at the end the release. Check ends
 * the program on a failed status, so later steps can rely on earlier ones. StopMusic works on
 * CurrentModule, so StartMusic has to come first.
 */
#include "music/music.h"

#include <algorithm>
#include <cstring>

#include "rtl/runtime.h"

namespace music {
namespace {

constexpr size_t kMaxFileName = 255;
char ModuleFileName[kMaxFileName + 1];

void Check(int status) {
  if (status != soundkit::kOk) soundkit::SoundErrorExit(status);
}

}  // namespace

soundkit::Module* CurrentModule = nullptr;
const soundkit::Player* CurrentPlayer = nullptr;

void StartMusic(const std::string& file_name) {
  // A run-time error stop must not leave the kit playing.
  rtl::SetErrorStopHook(StopMusicIfPlaying);
  Check(soundkit::SoundSetDefaults());
  Check(soundkit::SoundLoadConfig("MIDAS.CFG"));
  Check(soundkit::SoundInit());
  // Leaves one byte for the terminator: a 300-character name is cut to 255, with the zero at index
  // 255.
  const size_t length = std::min(file_name.size(), kMaxFileName);
  std::memcpy(ModuleFileName, file_name.data(), length);
  ModuleFileName[length] = '\0';
  CurrentModule = LoadAndPlayModule(ModuleFileName);
  CurrentPlayer = soundkit::SoundCurrentPlayer();
}

soundkit::Module* LoadAndPlayModule(const char* file_name) {
  void* header = nullptr;
  Check(soundkit::SoundAlloc(soundkit::kHeaderBytes, &header));
  soundkit::SoundFile* file = nullptr;
  Check(soundkit::SoundFileOpen(file_name, soundkit::kOpenRead, &file));
  Check(soundkit::SoundFileRead(file, header, soundkit::kHeaderBytes));
  Check(soundkit::SoundFileClose(file));

  // Clears the player of an earlier song, which would otherwise end the probe at once.
  CurrentPlayer = nullptr;
  for (const soundkit::Player* player : soundkit::PlayerProbeOrder) {
    if (CurrentPlayer) break;
    int recognised = 0;
    Check(player->Identify(static_cast<const uint8_t*>(header), &recognised));
    if (recognised == 1) CurrentPlayer = player;
  }
  Check(soundkit::SoundFree(header));
  if (!CurrentPlayer) {
    soundkit::SoundClose();
    soundkit::SoundFatalExit("Error: Unknown module format");
  }

  soundkit::Module* module = nullptr;
  Check(soundkit::SoundLoadModule(file_name, CurrentPlayer, nullptr, &module));
  Check(soundkit::SoundPlayModule(module, 0));
  return module;
}

// The module is stopped before it is freed, and the kit closes last.
void StopMusic() {
  Check(soundkit::SoundStopModule(CurrentModule));
  Check(soundkit::SoundFreeModule(CurrentModule));
  Check(soundkit::SoundClose());
}

void StopMusicIfPlaying() {
  if (soundkit::SoundPlaying()) StopMusic();
}

}  // namespace music
