// What the show's settings name: the settings checked before anything is
// done, and the paths the user gave anchored to where quimbo was started.
#pragma once

#include <filesystem>

namespace qw {

// The settings both parts will read, checked as they will check them;
// false, having said why, on the first they would refuse. Makes a
// capture folder.
bool PrepareSettings();
// The folder the show plays in: quimbo's own, or for an installed quimbo
// the user's copy of the installed demo, made ready. Empty, having said
// why, when that copy cannot be made.
std::filesystem::path DemoFolder(const char* argv0);
// Relative path settings made absolute from `start`; F12's screenshots go
// to `start` unless VPC_SHOT_DIR says otherwise.
void AnchorPathSettings(const std::filesystem::path& start);

}  // namespace qw
