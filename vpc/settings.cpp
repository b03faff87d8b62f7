#include "vpc/settings.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "vpc/host/recorder.h"
#include "vpc/host/quoted.h"
#include "vpc/sound_cards.h"

namespace vpc {
namespace {

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

bool ParseSecondsList(const std::string& text, std::vector<uint64_t>* out) {
  // getline drops an empty last item; an empty item anywhere is refused.
  if (!text.empty() && text.back() == ',') return false;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    char* end = nullptr;
    const double s = std::strtod(item.c_str(), &end);
    if (item.empty() || end != item.c_str() + item.size() || !(s >= 0) ||
        s > 1e6) {
      return false;
    }
    out->push_back(static_cast<uint64_t>(s * 1e9 + 0.5));
  }
  std::sort(out->begin(), out->end());
  return !out->empty();
}

}  // namespace

uint64_t TimeOfDay::ToNs() const {
  const uint64_t cs = ((static_cast<uint64_t>(hour) * 60 + minute) * 60 +
                       second) * 100 + hundredths;
  return cs * 10 * kNsPerMs;
}

bool ParseTimeOfDay(const std::string& text, TimeOfDay* time) {
  // Exactly HH:MM:SS.cc: two digits each, no blanks or signs.
  static constexpr char kShape[] = "00:00:00.00";
  if (text.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int h = two(0), m = two(3), s = two(6), cs = two(9);
  if (h > 23 || m > 59 || s > 59) return false;
  *time = TimeOfDay{h, m, s, cs};
  return true;
}

bool ReadSettings(const EnvLookup& env, const std::string& program,
                  Settings* settings, std::string* error) {
  Settings s;
  auto get = [&](const char* name) -> std::string {
    const char* v = env(name);
    return v ? std::string(v) : std::string();
  };
  // The value is quoted back once, cut short and with its control
  // characters made harmless: the message goes to a terminal.
  auto fail = [&](const char* name, const std::string& why) {
    *error = std::string(name) + "=\"" + Quoted(get(name)) + "\": " + why;
    return false;
  };

  const std::string display = get("VPC_DISPLAY");
  if (display == "window") {
    s.display = DisplayChoice::kWindow;
  } else if (display == "headless") {
    s.display = DisplayChoice::kHeadless;
  } else if (!display.empty()) {
    return fail("VPC_DISPLAY", "expected window or headless");
  }

  std::string key_error;
  if (!ParseKeyScript(get("VPC_KEYS"), program, &s.keys, &key_error)) {
    // The item at fault is quoted in `key_error`: the whole list is not.
    *error = "VPC_KEYS: " + key_error;
    return false;
  }

  s.trace_file = get("VPC_TRACE");
  s.scenes_file = get("VPC_SCENES");
  s.dump_dir = get("VPC_DUMP_DIR");
  const std::string dump_at = get("VPC_DUMP_AT");
  if (!dump_at.empty() && !ParseSecondsList(dump_at, &s.dump_at_ns)) {
    return fail("VPC_DUMP_AT", "expected seconds, comma-separated");
  }
  if (!s.dump_at_ns.empty() && s.dump_dir.empty()) {
    return fail("VPC_DUMP_AT", "needs VPC_DUMP_DIR");
  }
  const std::string seek = get("VPC_SEEK");
  std::vector<uint64_t> seek_at;
  if (!seek.empty()) {
    if (!ParseSecondsList(seek, &seek_at) || seek_at.size() != 1)
      return fail("VPC_SEEK", "expected virtual seconds");
    s.seek_ns = seek_at.front();
  }
  if (!host::ParseCaptureSize(get("VPC_CAPTURE_SIZE"), &s.capture_size)) {
    return fail("VPC_CAPTURE_SIZE", std::string("expected ") + host::kCaptureSizes);
  }
  s.capture = get("VPC_CAPTURE");
  if (!s.capture.empty() && !host::CaptureFormOf(s.capture, nullptr)) {
    return fail("VPC_CAPTURE", std::string("expected ") + host::kCaptureForms);
  }

  const std::string mode = get("VPC_START_MODE");
  if (mode.empty() || mode == "3") {
    s.start_mode = 3;
  } else if (mode == "3x50") {
    s.start_mode = 3;
    s.start_mode_50_rows = true;
  } else if (mode == "7") {
    s.start_mode = 7;
  } else if (mode == "13") {
    s.start_mode = 0x13;
  } else {
    return fail("VPC_START_MODE", "expected 3, 3x50, 7 or 13");
  }

  const std::string memory = get("VPC_MEMORY");
  if (!memory.empty()) {
    uint64_t bytes = 0;
    if (!ParseUnsigned(memory, kMaxMemoryBytes, &bytes)) {
      return fail("VPC_MEMORY", "expected bytes, at most " +
                                    std::to_string(kMaxMemoryBytes));
    }
    s.memory_bytes = static_cast<uint32_t>(bytes);
  }

  const std::string machine = get("VPC_MACHINE");
  if (!machine.empty() && !FindMachineProfile(machine, &s.profile)) {
    return fail("VPC_MACHINE", "expected 486, pentium or fast");
  }

  s.soundcard = get("VPC_SOUNDCARD");
  if (!IsSoundCardSetting(s.soundcard)) {
    // The names are many; setup --help lists them, and the line stays short.
    return fail("VPC_SOUNDCARD", "not a card setup --help lists, nor none");
  }

  const std::string clock = get("VPC_CLOCK");
  if (!clock.empty()) {
    TimeOfDay t;
    if (!ParseTimeOfDay(clock, &t)) return fail("VPC_CLOCK", "expected HH:MM:SS.cc");
    s.clock = t;
  }

  s.state_file = get("VPC_STATE");
  s.window_file = get("VPC_WINDOW");

  const std::string scale = get("VPC_SCALE");
  if (!scale.empty() && !host::ParseScaleMode(scale, &s.window.scale)) {
    return fail("VPC_SCALE", "expected sharp, integer or nearest");
  }
  const std::string volume = get("VPC_VOLUME");
  if (!volume.empty()) {
    uint64_t level = 0;
    if (!ParseUnsigned(volume, 100, &level)) return fail("VPC_VOLUME", "expected 0 to 100");
    s.window.volume = static_cast<int>(level);
  }
  s.window.shot_dir = get("VPC_SHOT_DIR");
  *settings = std::move(s);
  return true;
}

}  // namespace vpc
