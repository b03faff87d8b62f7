// Typed keys at virtual times, for headless runs and tests (VPC_KEYS).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vpc/host/host.h"

namespace vpc {

// The programs this PC runs under its launcher, which a key item may
// name: the two parts and the launcher's own prompt.
inline const char* const kKeyPrograms[] = {"qwpart1", "qwpart2", "quimbo"};

struct ScriptedKey {
  uint64_t at_ns = 0;
  host::KeyStroke key;
};

// Parses "SECONDS:KEY[,KEY...]" items separated by blanks; an item may be
// prefixed "PROGRAM@" and then applies to that program only. KEY is a name
// (Esc, Enter, Up, Down, Left, Right, Space, Tab, Backspace, F1-F12) or one
// printable character. The result is sorted by time, stable for equal times.
// Returns false and fills `error` on malformed input: seconds that are not
// a plain decimal number (no hex, no exponent, no sign), or a PROGRAM that
// is none of kKeyPrograms (a key meant for a program that never runs would
// go unnoticed).
bool ParseKeyScript(const std::string& text, const std::string& program,
                    std::vector<ScriptedKey>* keys, std::string* error);

// The BIOS keystroke of a key name or a single printable character.
std::optional<host::KeyStroke> KeyStrokeFromName(const std::string& name);

}  // namespace vpc
