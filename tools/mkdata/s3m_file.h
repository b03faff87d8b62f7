// A Scream Tracker 3 module (S3M), brought to an exact size by the length
// of the song's fill sample.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdata/song.h"

namespace mkdata {

// `pans` holds each channel's position, 0 (left) .. 15 (right).
std::vector<uint8_t> S3mFile(const Song& song, const std::vector<int>& pans, uint32_t size);

}  // namespace mkdata
