/*
 * Turns a line of timed key items into keystrokes sorted by virtual time. Each item is split into
 * an optional program, a time and its key names, which KeyStrokeFromName looks up. Items for
 * another program are checked just as strictly but add nothing. The caller's list is replaced only
 * when the whole text parsed, so an error leaves it as it was.
 */
#include "vpc/key_script.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "vpc/host/key_map.h"
#include "vpc/host/quoted.h"

namespace vpc {
namespace {

struct NamedKey {
  const char* name;
  uint8_t scan;
  uint8_t ascii;
};

// An `ascii` of 0 marks a key that types no character and is told by its scan code alone.
constexpr std::array<NamedKey, 21> kNamedKeys = {{
    {"Esc", 0x01, 0x1B},   {"Enter", 0x1C, 0x0D}, {"Up", 0x48, 0},
    {"Down", 0x50, 0},     {"Left", 0x4B, 0},     {"Right", 0x4D, 0},
    {"Space", 0x39, 0x20}, {"Tab", 0x0F, 0x09},   {"Backspace", 0x0E, 0x08},
    {"F1", 0x3B, 0},       {"F2", 0x3C, 0},       {"F3", 0x3D, 0},
    {"F4", 0x3E, 0},       {"F5", 0x3F, 0},       {"F6", 0x40, 0},
    {"F7", 0x41, 0},       {"F8", 0x42, 0},       {"F9", 0x43, 0},
    {"F10", 0x44, 0},      {"F11", 0x85, 0},      {"F12", 0x86, 0},
}};

}  // namespace

std::optional<host::KeyStroke> KeyStrokeFromName(const std::string& name) {
  // Names match exactly, capitals included: "esc" is unknown.
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return host::KeyStroke{k.scan, k.ascii};
  }
  // A character is the key that types it on the US keyboard, with Shift
  // where it needs it.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
    return host::KeyStrokeForCharacter(name[0]);
  }
  return std::nullopt;
}

bool ParseKeyScript(const std::string& text, const std::string& program,
                    std::vector<ScriptedKey>* keys, std::string* error) {
  std::istringstream items(text);
  std::string item;
  std::vector<ScriptedKey> parsed;
  while (items >> item) {
    std::string rest = item;
    // The program prefix stands before the time; an '@' after the colon is
    // the key of that name.
    const size_t at = rest.find('@');
    bool mine = true;
    // In "qwpart1@2:Enter" the '@' comes before the colon and ends a program name; in "2:@" it
    // comes after and is a key.
    if (at != std::string::npos && at < rest.find(':')) {
      if (at == 0) {
        *error = "key item \"" + Quoted(item) + "\" names no program before '@'";
        return false;
      }
      const std::string named = rest.substr(0, at);
      // The running program's own name is accepted even when kKeyPrograms does not list it.
      bool known = named == program;
      for (const char* p : kKeyPrograms) known = known || named == p;
      if (!known) {
        *error = "key item \"" + Quoted(item) + "\" names a program that does not run here (" +
                 std::string(kKeyPrograms[0]) + ", " + kKeyPrograms[1] + " or " +
                 kKeyPrograms[2] + ")";
        return false;
      }
      mine = named == program;
      rest = rest.substr(at + 1);
    }
    const size_t colon = rest.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
      *error = "key item \"" + Quoted(item) + "\" is not SECONDS:KEY[,KEY...]";
      return false;
    }
    const std::string seconds = rest.substr(0, colon);
    // Digits with at most one point among them: strtod alone would read
    // "0x10" as sixteen and "1e3" as a thousand.
    const bool decimal =
        seconds.find_first_not_of("0123456789.") == std::string::npos &&
        seconds.find_first_of("0123456789") != std::string::npos &&
        seconds.find('.') == seconds.rfind('.');
    char* end = nullptr;
    const double s = decimal ? std::strtod(seconds.c_str(), &end) : -1;
    // The limit of a million seconds keeps the time at 1e15 ns, well within 64 bits.
    if (!decimal || end != seconds.c_str() + seconds.size() || !(s >= 0) || s > 1e6) {
      *error = "key time \"" + Quoted(seconds) + "\" is not a number of seconds";
      return false;
    }
    // Adding a half rounds to the nearest nanosecond, where the cast alone would cut off a product
    // that fell just short.
    const uint64_t at_ns = static_cast<uint64_t>(s * 1e9 + 0.5);
    std::string names = rest.substr(colon + 1);
    // A lone "," is the comma key itself; otherwise commas separate keys.
    std::vector<std::string> list;
    if (names == ",") {
      list.push_back(",");
    } else {
      std::string name;
      std::istringstream split(names);
      while (std::getline(split, name, ',')) list.push_back(name);
      // getline gives no empty piece after a last comma, so "a," would pass as "a"; the empty name
      // added here makes it an unknown key.
      if (!names.empty() && names.back() == ',') list.push_back("");
    }
    for (const std::string& name : list) {
      const auto key = KeyStrokeFromName(name);
      if (!key) {
        *error = "unknown key \"" + Quoted(name) + "\"";
        return false;
      }
      if (mine) parsed.push_back({at_ns, *key});
    }
  }
  // The keys of one item share a time, so the sort has to be stable to keep them as typed: "2:a,b
  // 1:c" gives c, a, b.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) {
                     return a.at_ns < b.at_ns;
                   });
  *keys = std::move(parsed);
  return true;
}

}  // namespace vpc
