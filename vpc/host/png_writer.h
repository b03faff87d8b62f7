// Pictures as PNG files: dumps, captured frames, screenshots and the data
// generator's contact sheet all go through this one writer.
#pragma once

#include <cstdint>
#include <string>

#include "vpc/host/host_files.h"

namespace vpc::host {

// Writes 0x00RRGGBB pixels as an RGB PNG through the one door, `at` saying
// what may stand at `path`. Returns false and fills `why` on failure;
// `taken` says a free name (AtName::kFreeName) was taken meanwhile.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string* why, AtName at = AtName::kUsersName, bool* taken = nullptr);

// F12's picture at the first free qwshot-NNNN.png in `dir` (the current
// folder when empty), `name` set to it. Whatever stands at a name (a file,
// a link, dangling or not, a FIFO) makes it taken: the picture goes to the
// next, and nothing is written through.
bool WriteScreenshot(const std::string& dir, int width, int height, const uint32_t* pixels,
                     std::string* name, std::string* why);

}  // namespace vpc::host
