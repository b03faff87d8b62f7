// The music unit: one module played in the background from start to stop.
#pragma once

#include <string>

#include "soundkit/kit.h"

namespace music {

// The module the last StartMusic loaded, and the player playing it (during
// loading, the player the probe found, or none).
extern soundkit::Module* CurrentModule;
extern const soundkit::Player* CurrentPlayer;

// Configures the kit from MIDAS.CFG, loads the module and plays it. Every
// failure ends the program with the kit's message.
void StartMusic(const std::string& file_name);
soundkit::Module* LoadAndPlayModule(const char* file_name);
void StopMusic();
// For the abort and error paths: stops the music only if it plays.
void StopMusicIfPlaying();

}  // namespace music
