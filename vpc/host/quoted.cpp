#include "vpc/host/quoted.h"

namespace vpc {
namespace {

constexpr size_t kMost = 40;

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of `value` from `begin` to `end`, with each control byte as '?'.
std::string Harmless(const std::string& value, size_t begin, size_t end) {
  std::string shown = value.substr(begin, end - begin);
  for (char& c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

std::string Quoted(const std::string& value) {
  if (value.size() <= kMost) return Harmless(value, 0, value.size());
  size_t end = kMost;
  while (end > 0 && Continues(value[end])) --end;
  return Harmless(value, 0, end) + "...";
}

std::string QuotedPath(const std::string& path) {
  if (path.size() <= kMost) return Harmless(path, 0, path.size());
  // The file's name says more than the folders above it.
  constexpr size_t kHead = 12;
  size_t head = kHead;
  while (head > 0 && Continues(path[head])) --head;
  size_t tail = path.size() - (kMost - kHead);
  while (tail < path.size() && Continues(path[tail])) ++tail;
  return Harmless(path, 0, head) + "..." + Harmless(path, tail, path.size());
}

}  // namespace vpc
