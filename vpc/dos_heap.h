// Conventional memory for the program's heap: a fixed number of bytes
// (VPC_MEMORY), handed out first fit in 8-byte units as the real-mode
// run-time's heap manager does, with the largest free block as the measure
// of what is left.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vpc {

class DosHeap {
 public:
  explicit DosHeap(uint32_t bytes);

  // nullptr when no free block is large enough. Blocks are zero-filled.
  uint8_t* Allocate(uint32_t bytes);
  // Releases a block from Allocate; anything else is ignored.
  void Release(uint8_t* block);
  uint32_t LargestFreeBlock() const;
  uint32_t FreeBytes() const;
  uint32_t size() const { return static_cast<uint32_t>(arena_.size()); }

 private:
  static uint32_t Granule(uint32_t bytes) { return (bytes + 7u) & ~7u; }

  std::vector<uint8_t> arena_;
  std::map<uint32_t, uint32_t> free_;  // offset -> length
  std::map<uint32_t, uint32_t> used_;  // offset -> length
};

}  // namespace vpc
