/*
 * Hands out blocks from one array that is never resized, so their addresses stay valid. Two maps
 * keyed by offset divide it into free and used pieces; Allocate moves space from free to used, and
 * Release moves it back, joining free neighbours.
 */
#include "vpc/dos_heap.h"

#include <algorithm>
#include <cstring>

namespace vpc {

DosHeap::DosHeap(uint32_t bytes) : arena_(bytes) {
  if (bytes > 0) free_[0] = bytes;
}

uint8_t* DosHeap::Allocate(uint32_t bytes) {
  // Also keeps the rounding below from wrapping for sizes near 4 GB.
  if (bytes > arena_.size()) return nullptr;
  // 13 bytes take 16, and a request for 0 still takes 8, so each block has its own offset.
  const uint32_t need = std::max<uint32_t>(Granule(bytes), 8);
  // The map is ordered by offset, so the lowest block that fits wins.
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    const uint32_t offset = it->first;
    const uint32_t left = it->second - need;
    free_.erase(it);
    if (left > 0) free_[offset + need] = left;
    used_[offset] = need;
    uint8_t* block = arena_.data() + offset;
    std::memset(block, 0, need);
    return block;
  }
  return nullptr;
}

void DosHeap::Release(uint8_t* block) {
  if (block < arena_.data() || block >= arena_.data() + arena_.size()) return;
  const uint32_t offset = static_cast<uint32_t>(block - arena_.data());
  const auto used = used_.find(offset);
  // A pointer into the middle of a block, or one already released, has no entry.
  if (used == used_.end()) return;
  uint32_t start = offset;
  uint32_t length = used->second;
  used_.erase(used);
  // Merge with the free neighbours on both sides.
  auto next = free_.lower_bound(start);
  // With free {0:16, 40:24}, releasing 24 bytes at 16 leaves {0:64}.
  if (next != free_.end() && next->first == start + length) {
    length += next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      length += prev->second;
      free_.erase(prev);
    }
  }
  free_[start] = length;
}

uint32_t DosHeap::LargestFreeBlock() const {
  uint32_t best = 0;
  for (const auto& [offset, length] : free_) best = std::max(best, length);
  return best;
}

uint32_t DosHeap::FreeBytes() const {
  uint32_t sum = 0;
  for (const auto& [offset, length] : free_) sum += length;
  return sum;
}

}  // namespace vpc
