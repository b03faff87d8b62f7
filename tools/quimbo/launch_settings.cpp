#include "tools/quimbo/launch_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/parts.h"
#include "tools/common/own_folder.h"
#include "tools/quimbo/user_folder.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/host/recorder.h"
#include "vpc/path_settings.h"
#include "vpc/settings.h"

namespace qw {

namespace fs = std::filesystem;

// The settings both parts will read, checked in the folder quimbo was
// started in before anything is renamed. A capture folder holds one
// subfolder per part, so the folder itself is made here.
bool PrepareSettings() {
  for (const engine::Part* part : {&engine::kPartOne, &engine::kPartTwo}) {
    vpc::Settings settings;
    std::string error;
    bool ok = vpc::ReadSettings([](const char* name) { return std::getenv(name); },
                                part->name, &settings, &error) &&
              vpc::CheckPathSettings(settings, part->name, &error);
    // What a part records into its own subfolder of a capture folder
    // that is there already is checked now too, before the show.
    std::error_code ec;
    if (ok && !settings.capture.empty() && !vpc::host::CaptureIsVideoFile(settings.capture) &&
        fs::is_directory(settings.capture, ec)) {
      settings.capture = (fs::path(settings.capture) / part->name).string();
      ok = vpc::CheckPathSettings(settings, part->name, &error);
    }
    if (!ok) {
      std::fprintf(stderr, "quimbo: %s\n", error.c_str());
      return false;
    }
  }
  std::error_code ec;
  const char* capture = std::getenv("VPC_CAPTURE");
  vpc::host::CaptureForm form = vpc::host::CaptureForm::kFolder;
  if (capture && *capture && vpc::host::CaptureFormOf(capture, &form) &&
      form == vpc::host::CaptureForm::kFolder) {
    fs::create_directory(capture, ec);
    if (ec) {
      std::fprintf(stderr, "quimbo: cannot make the capture folder %s: %s\n",
                   vpc::QuotedPath(capture).c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

// A quimbo beside its programs plays there, as in the build's demo
// directory; one installed apart from them plays from the user's copy.
fs::path DemoFolder(const char* argv0) {
  const fs::path own = OwnFolder(argv0);
  std::error_code ec;
  const auto installed = FindInstalledDemo(own);
  if (!installed || fs::exists(own / (std::string(engine::kPartOne.name) + ".dat"), ec) ||
      fs::exists(own / (std::string(engine::kPartOne.name) + ".exe"), ec))
    return own;
  std::string why;
  const fs::path folder = UserDemoFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), &why);
  if (folder.empty()) {
    std::fprintf(stderr, "quimbo: %s\n", why.c_str());
    return {};
  }
  return MendUserDemoFolder(*installed, folder) ? folder : fs::path();
}

// The user named these paths from where they started quimbo; the parts
// run in the demo directory.
void AnchorPathSettings(const fs::path& start) {
  for (const vpc::SettingInfo& setting : vpc::SettingsTable()) {
    if (!setting.names_a_path) continue;
    const char* value = std::getenv(setting.name);
    if (value == nullptr || *value == '\0' || fs::path(value).is_absolute()) continue;
    setenv(setting.name, (start / value).lexically_normal().c_str(), 1);
  }
  setenv("VPC_SHOT_DIR", start.c_str(), 0);
}

}  // namespace qw
