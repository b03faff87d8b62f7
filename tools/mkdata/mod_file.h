// A four-channel Protracker module ("M.K."), brought to an exact size by
// the length of the song's fill sample.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdata/song.h"

namespace mkdata {

// Notes must lie in Protracker's octaves 1 to 3 (C-1 .. B-3); a sample
// played at C-3 runs at kModC3Rate samples a second.
inline constexpr uint32_t kModC3Rate = 16574;
std::vector<uint8_t> ModFile(const Song& song, uint32_t size);

}  // namespace mkdata
