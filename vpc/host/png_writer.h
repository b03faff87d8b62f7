// Pictures as PNG files: dumps, captured frames, screenshots and the data
// generator's contact sheet all go through this one writer.
#pragma once

#include <cstdint>
#include <string>

namespace vpc::host {

// Writes 0x00RRGGBB pixels as an RGB PNG. Returns false and fills `why` on
// failure.
bool WritePng(const std::string& path, int width, int height,
              const uint32_t* pixels, std::string* why);

}  // namespace vpc::host
