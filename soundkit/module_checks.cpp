#include "soundkit/module_checks.h"

#include <algorithm>
#include <cstring>

#include "soundkit/errors.h"

namespace soundkit {
namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
  uint64_t size() const { return size_; }
  uint64_t At8(uint64_t at) const { return at < size_ ? data_[at] : 0; }
  uint64_t Be16(uint64_t at) const { return At8(at) << 8 | At8(at + 1); }
  uint64_t Le16(uint64_t at) const { return At8(at) | At8(at + 1) << 8; }
  uint64_t Le32(uint64_t at) const { return Le16(at) | Le16(at + 2) << 16; }
  bool Has(uint64_t at, const char* text) const {
    const size_t n = std::strlen(text);
    return at + n <= size_ && std::memcmp(data_ + at, text, n) == 0;
  }
  // Whether the file holds `length` bytes from `at`.
  bool Holds(uint64_t at, uint64_t length) const { return at + length <= size_; }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

constexpr uint64_t kRows = 64;

// Channels by the tag at 1080: "M.K." and its kin 4, "nCHN" n, "nnCH" nn,
// "TDZn" n, "OCTA" 8.
uint64_t ModChannels(const Bytes& b) {
  auto digit = [&](uint64_t at) { return b.At8(at) >= '0' && b.At8(at) <= '9'; };
  if (b.Has(1081, "CHN") && digit(1080)) return b.At8(1080) - '0';
  if (b.Has(1082, "CH") && digit(1080) && digit(1081)) {
    return (b.At8(1080) - '0') * 10 + (b.At8(1081) - '0');
  }
  if (b.Has(1080, "TDZ") && digit(1083)) return b.At8(1083) - '0';
  if (b.Has(1080, "OCTA")) return 8;
  return 4;
}

// 31 sample records of 30 bytes from 20, lengths in words, finetune 0..15
// and volume 0..64; the song's
// length at 950 and its order list at 952; patterns of 64 rows of four
// bytes a channel from 1084, as many as the played orders need, then the
// samples.
int CheckMod(const Bytes& b) {
  if (!b.Holds(0, 1084)) return kUnexpectedEof;
  const uint64_t length = b.At8(950);
  const uint64_t channels = ModChannels(b);
  if (length == 0 || length > 128 || channels == 0 || channels > 32) return kInvalidModule;
  for (int i = 0; i < 31; ++i) {
    const uint64_t record = 20 + 30 * i;
    if (b.At8(record + 24) > 15 || b.At8(record + 25) > 64) return kInvalidModule;  // finetune, volume
  }
  uint64_t patterns = 0;
  for (uint64_t i = 0; i < length; ++i) patterns = std::max(patterns, b.At8(952 + i) + 1);
  uint64_t samples = 0;
  for (int i = 0; i < 31; ++i) samples += 2 * b.Be16(20 + 30 * i + 22);
  const uint64_t pattern_bytes = patterns * kRows * channels * 4;
  if (!b.Holds(1084, pattern_bytes + samples)) return kUnexpectedEof;
  return kOk;
}

// A 96-byte header with the counts of orders (32), instruments (34) and
// patterns (36); the order list, then the instruments' and patterns'
// paragraph pointers. An instrument record is 80 bytes; a sample one
// (type 1) points to its data, whose length is in frames, doubled for
// 16 bits and for stereo. A pattern starts with its packed length.
int CheckS3m(const Bytes& b) {
  constexpr uint64_t kHeader = 96, kInstrument = 80;
  if (!b.Holds(0, kHeader)) return kUnexpectedEof;
  const uint64_t orders = b.Le16(32), instruments = b.Le16(34), patterns = b.Le16(36);
  if (orders == 0 || orders > 256 || instruments > 256 || patterns > 256) return kInvalidModule;
  const uint64_t pointers = kHeader + orders;
  if (!b.Holds(kHeader, orders + 2 * instruments + 2 * patterns)) return kUnexpectedEof;
  for (uint64_t i = 0; i < orders; ++i) {
    const uint64_t entry = b.At8(kHeader + i);
    if (entry < 254 && entry >= patterns) return kInvalidPatternData;
  }
  for (uint64_t i = 0; i < instruments; ++i) {
    const uint64_t at = 16 * b.Le16(pointers + 2 * i);
    if (at == 0) continue;
    if (!b.Holds(at, kInstrument)) return kUnexpectedEof;
    if (b.At8(at) != 1) continue;
    const uint64_t flags = b.At8(at + 0x1F);
    const uint64_t bytes = b.Le32(at + 0x10) * ((flags & 4) ? 2 : 1) * ((flags & 2) ? 2 : 1);
    const uint64_t data = 16 * (b.At8(at + 13) << 16 | b.Le16(at + 14));
    if (bytes > 0 && !b.Holds(data, bytes)) return kUnexpectedEof;
  }
  for (uint64_t i = 0; i < patterns; ++i) {
    const uint64_t at = 16 * b.Le16(pointers + 2 * instruments + 2 * i);
    if (at == 0) continue;  // an empty pattern
    if (!b.Holds(at, 2) || !b.Holds(at, b.Le16(at))) return kUnexpectedEof;
  }
  return kOk;
}

// A 66-byte header: tracks (24), last pattern (26), last order (27),
// comment length (28), samples (30), rows a track (32), channels (33);
// 37-byte sample records, a 128-entry order list, the tracks of 64 rows of
// three bytes, each pattern's 32 track numbers (0 an empty track), the
// comment and the sample data.
int CheckMtm(const Bytes& b) {
  constexpr uint64_t kHeader = 66, kSample = 37, kTrack = 192;
  if (!b.Holds(0, kHeader)) return kUnexpectedEof;
  const uint64_t tracks = b.Le16(24), patterns = b.At8(26) + 1, orders = b.At8(27) + 1;
  const uint64_t comment = b.Le16(28), samples = b.At8(30);
  const uint64_t rows = b.At8(32), channels = b.At8(33);
  if (orders > 128 || rows == 0 || rows > 64 || channels == 0 || channels > 32) {
    return kInvalidModule;
  }
  const uint64_t order_list = kHeader + kSample * samples;
  const uint64_t track_data = order_list + 128;
  const uint64_t sequences = track_data + kTrack * tracks;
  const uint64_t sample_data = sequences + 64 * patterns + comment;
  if (!b.Holds(0, sequences + 64 * patterns)) return kUnexpectedEof;
  for (uint64_t i = 0; i < orders; ++i) {
    if (b.At8(order_list + i) >= patterns) return kInvalidPatternData;
  }
  for (uint64_t i = 0; i < 32 * patterns; ++i) {
    if (b.Le16(sequences + 2 * i) > tracks) return kInvalidPatternData;
  }
  uint64_t sample_bytes = 0;
  for (uint64_t i = 0; i < samples; ++i) sample_bytes += b.Le32(kHeader + kSample * i + 22);
  if (!b.Holds(sample_data, sample_bytes)) return kUnexpectedEof;
  return kOk;
}

}  // namespace

int CheckModuleFile(std::string_view format, const uint8_t* file, uint32_t size) {
  const Bytes b(file, size);
  if (format == "mod") return CheckMod(b);
  if (format == "s3m") return CheckS3m(b);
  if (format == "mtm") return CheckMtm(b);
  return kOk;
}

}  // namespace soundkit
