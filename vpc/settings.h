// The settings of the virtual PC, read from the environment. The programs
// themselves have none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vpc/clock.h"
#include "vpc/host/host.h"
#include "vpc/host/recorder.h"
#include "vpc/key_script.h"

namespace vpc {

// Conventional memory left for a program when VPC_MEMORY is not set: a
// 640 KB PC with DOS and drivers loaded high.
inline constexpr uint32_t kDefaultMemoryBytes = 600000;
inline constexpr uint32_t kMaxMemoryBytes = 655360;

enum class DisplayChoice { kAuto, kWindow, kHeadless };

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  uint64_t ToNs() const;
};

struct Settings {
  DisplayChoice display = DisplayChoice::kAuto;
  std::vector<ScriptedKey> keys;
  std::string trace_file;
  std::string scenes_file;  // VPC_SCENES: where each scene of the show begins
  std::string dump_dir;
  std::vector<uint64_t> dump_at_ns;
  // VPC_SEEK: the program runs unwatched and unheard, as fast as it goes,
  // to its first frame at or after this virtual time; 0: from the start.
  uint64_t seek_ns = 0;
  std::string capture;
  host::CaptureSize capture_size;     // VPC_CAPTURE_SIZE
  uint8_t start_mode = 3;
  bool start_mode_50_rows = false;
  uint32_t memory_bytes = kDefaultMemoryBytes;  // conventional memory free for the program
  MachineProfile profile = DefaultMachineProfile();
  std::string soundcard;              // empty: the default card
  std::optional<TimeOfDay> clock;     // empty: the host's (headless: fixed)
  std::string state_file;
  std::string window_file;            // where the window's place is kept
  host::WindowOptions window;         // scaling, volume, screenshot folder
};

using EnvLookup = std::function<const char*(const char*)>;

// One setting: its variable, what it means and what holds when it is not
// set (as the README's table says them, Markdown and all), and its reader,
// which takes a value that is not empty into `settings` or says what was
// expected. ReadSettings, `quimbo --help` and the README's table all come
// from the one table.
struct SettingInfo {
  const char* name;
  const char* meaning;
  const char* fallback;
  bool (*read)(const std::string& value, const std::string& program, Settings* settings,
               std::string* why);
  // The message names the value as given; false where the reader's own
  // message quotes the part at fault instead.
  bool quote_value = true;
  // The value is a file or folder on the host, named from where the user
  // stands (a launcher that moves into another folder anchors it first).
  bool names_a_path = false;
};
const std::vector<SettingInfo>& SettingsTable();

// The settings for a --help: each variable with its meaning and default,
// laid out for an 80-column terminal.
std::string SettingsHelp();

// Reads every VPC_* variable through `env`. Returns false and fills `error`
// with a message naming the variable on a malformed value.
bool ReadSettings(const EnvLookup& env, const std::string& program,
                  Settings* settings, std::string* error);

bool ParseTimeOfDay(const std::string& text, TimeOfDay* time);

}  // namespace vpc
