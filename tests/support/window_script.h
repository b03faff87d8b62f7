// Pieces of the bash scripts that drive the show's window under Xvfb with
// xdotool: each waits for something a person would see before the script
// goes on, and gives up after a bounded number of looks.
#pragma once

#include <string>

namespace qw::testing {

// Waits (at most 30 s) for the show's window, sets $wid to it and gives
// it the keyboard; the script exits 3 when none came.
inline std::string FindShowWindow() {
  return "for i in $(seq 300); do\n"
         "  wid=$(xdotool search --onlyvisible --name Quimblewortian 2>/dev/null | head -1)\n"
         "  [ -n \"$wid\" ] && break; sleep 0.1\n"
         "done\n"
         "[ -n \"$wid\" ] || { echo no window; exit 3; }\n"
         "xdotool windowfocus --sync \"$wid\"\n";
}

// Waits (at most 30 s) until a window's title holds `words`.
inline std::string AwaitTitle(const std::string& words) {
  return "for i in $(seq 300); do\n"
         "  xdotool search --name '" + words + "' >/dev/null 2>&1 && break; sleep 0.1\n"
         "done\n";
}

// Waits (at most 30 s) until the trace file holds more than `lines` lines
// of `program`'s section.
inline std::string AwaitTraceLines(const std::string& trace, const std::string& program,
                                   int lines) {
  return "for i in $(seq 600); do\n"
         "  [ \"$(sed -n '/^# " + program + "/,$p' " + trace + " 2>/dev/null | wc -l)\" -gt " +
         std::to_string(lines) + " ] && break\n"
         "  sleep 0.05\n"
         "done\n";
}

}  // namespace qw::testing
