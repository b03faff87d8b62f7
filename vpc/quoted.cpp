/*
 * Shortens a value for a message to at most 40 bytes plus dots, stepping back so that no UTF-8
 * character is split, and masks ASCII control characters.
 */
#include "vpc/quoted.h"

namespace vpc {

std::string Quoted(const std::string& value) {
  constexpr size_t kMax = 40;
  size_t end = value.size();
  if (end > kMax) {
    end = kMax;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  }
  std::string shown = value.substr(0, end);
  for (char& c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  if (end < value.size()) shown += "...";
  return shown;
}

}  // namespace vpc
