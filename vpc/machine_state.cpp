/*
 * Reads machine state back from bytes, and moves such bytes to and from a file that opens with a
 * magic line. The reader only steps forward, so values must be asked for in the order they were
 * written. ReadStateFile fills `body` only once its checks have passed; otherwise it returns false
 * with the reason in `why`.
 */
#include "vpc/machine_state.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"

namespace vpc {
namespace {

constexpr char kMagic[] = "QWVPC-STATE 1\n";
// Leaves out the string's closing zero, which does not go into the file.
constexpr size_t kMagicLength = sizeof(kMagic) - 1;
constexpr size_t kMaxStateBytes = 4 * 1024 * 1024;

}  // namespace

bool StateReader::U8(uint8_t* v) {
  if (pos_ >= data_.size()) return false;
  *v = data_[pos_++];
  return true;
}

// Low byte first: 34h then 12h gives 1234h. When the second byte is missing, the first is already
// consumed.
bool StateReader::U16(uint16_t* v) {
  uint8_t lo, hi;
  if (!U8(&lo) || !U8(&hi)) return false;
  *v = static_cast<uint16_t>(lo | (hi << 8));
  return true;
}

bool StateReader::Bytes(uint8_t* p, size_t n) {
  // Compares with what is left instead of adding to `pos_`, so a huge `n` cannot wrap around. A
  // refused call copies nothing and leaves the position alone.
  if (data_.size() - pos_ < n) return false;
  std::memcpy(p, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool WriteStateFile(const std::string& path, const StateWriter& state,
                    std::string* why) {
  std::string bytes(kMagic, kMagicLength);
  bytes.append(reinterpret_cast<const char*>(state.data().data()), state.data().size());
  return host::ReplaceFile(path, bytes, why);
}

bool ReadStateFile(const std::string& path, std::vector<uint8_t>* body,
                   std::string* why) {
  // Only a regular file is read: a FIFO would hold the start up for ever.
  const host::PathLook look = host::LookAt(path);
  if (look.kind != host::PathKind::kFile) {
    *why = QuotedPath(path) + " is not a file";
    return false;
  }
  std::ifstream in(look.target, std::ios::binary);
  if (!in) {
    *why = "cannot open " + QuotedPath(path);
    return false;
  }
  std::vector<char> all;
  all.reserve(1 << 20);
  char buffer[65536];
  // The last, partial read fails yet still delivers bytes, which gcount tells.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    all.insert(all.end(), buffer, buffer + in.gcount());
    if (all.size() > kMaxStateBytes) {
      *why = QuotedPath(path) + " is too large to be a machine state";
      return false;
    }
  }
  if (all.size() < kMagicLength ||
      std::memcmp(all.data(), kMagic, kMagicLength) != 0) {
    *why = QuotedPath(path) + " is not a machine state of this version";
    return false;
  }
  body->assign(all.begin() + kMagicLength, all.end());
  return true;
}

}  // namespace vpc
