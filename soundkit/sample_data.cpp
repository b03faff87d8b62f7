#include "soundkit/sample_data.h"

#include <algorithm>

namespace soundkit {
namespace {

// Little views of the file that read nothing past its end.
class Bytes {
 public:
  Bytes(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint64_t At8(uint64_t at) const { return at < size_ ? data_[at] : 0; }
  uint64_t Be16(uint64_t at) const { return At8(at) << 8 | At8(at + 1); }
  uint64_t Le16(uint64_t at) const { return At8(at) | At8(at + 1) << 8; }
  uint64_t Le32(uint64_t at) const { return Le16(at) | Le16(at + 2) << 16; }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// 31 sample records of 30 bytes from offset 20; the length is in words.
uint64_t ModSamples(const Bytes& b) {
  uint64_t total = 0;
  for (int i = 0; i < 31; ++i) total += 2 * b.Be16(20 + 30 * i + 22);
  return total;
}

// Instrument records found through their paragraph pointers, which follow
// the order list; a sample instrument (type 1) gives its length in sample
// frames, doubled for 16 bits and for stereo.
uint64_t S3mSamples(const Bytes& b) {
  const uint64_t orders = b.Le16(0x20);
  const uint64_t instruments = b.Le16(0x22);
  uint64_t total = 0;
  for (uint64_t i = 0; i < instruments; ++i) {
    const uint64_t at = 16 * b.Le16(0x60 + orders + 2 * i);
    if (b.At8(at) != 1) continue;
    const uint64_t flags = b.At8(at + 0x1F);
    total += b.Le32(at + 0x10) * ((flags & 4) ? 2 : 1) * ((flags & 2) ? 2 : 1);
  }
  return total;
}

// Sample records of 37 bytes from offset 66, their count at offset 30; the
// length is in bytes.
uint64_t MtmSamples(const Bytes& b) {
  const uint64_t count = b.At8(30);
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) total += b.Le32(66 + 37 * i + 22);
  return total;
}

}  // namespace

uint32_t SampleDataBytes(std::string_view format, const uint8_t* file, uint32_t size) {
  const Bytes b(file, size);
  uint64_t total = 0;
  if (format == "mod") total = ModSamples(b);
  if (format == "s3m") total = S3mSamples(b);
  if (format == "mtm") total = MtmSamples(b);
  return static_cast<uint32_t>(std::min<uint64_t>(total, size));
}

}  // namespace soundkit
