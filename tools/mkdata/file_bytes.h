// Writing fields into a file image being built: texts cut or padded to
// their field, and words in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mkdata {

// At most `length` characters of `s`; the rest of the field keeps its bytes.
inline void PutText(std::vector<uint8_t>& b, size_t at, std::string_view s, size_t length) {
  for (size_t i = 0; i < length && i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

inline void PutWordLE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

inline void PutDwordLE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutWordLE(b, at, v & 0xFFFF);
  PutWordLE(b, at + 2, v >> 16);
}

inline void PutWordBE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

}  // namespace mkdata
