#include "tools/mkdata/font_file.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace mkdata {
namespace {

constexpr uint32_t kHeaderBytes = 20;
constexpr uint32_t kRecordHead = 3;

// Width and height of the next swatch record, so that what is left after
// it is 0 or large enough for another record.
std::pair<int, int> SwatchSize(uint32_t left) {
  const uint32_t pixels = left - kRecordHead;
  if (pixels <= 255) return {static_cast<int>(pixels), 1};
  for (uint32_t h = 2; h <= 255; ++h) {
    if (pixels % h == 0 && pixels / h <= 255) return {static_cast<int>(pixels / h), static_cast<int>(h)};
  }
  // No exact rectangle: a full-width part now, the rest in the next one.
  const uint32_t rows = std::min<uint32_t>(255, pixels / 255 - 1);
  return {255, static_cast<int>(rows)};
}

}  // namespace

std::vector<uint8_t> PaletteFile(const Palette& palette) {
  if (!IsSixBit(palette)) throw std::runtime_error("palette value above 63");
  std::vector<uint8_t> bytes;
  for (const Rgb& c : palette) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  return bytes;
}

std::vector<uint8_t> GlyphFile(std::string_view title, const std::vector<Glyph>& glyphs,
                               uint32_t size) {
  std::string header(title.substr(0, kHeaderBytes));
  header.resize(kHeaderBytes, ' ');
  std::vector<uint8_t> bytes(header.begin(), header.end());
  std::set<uint8_t> colours, codes;
  for (const Glyph& g : glyphs) {
    // A record's size comes from its width and height alone, and the loaders
    // keep codes 32..93 only, the last record of a code winning.
    if (g.width < 0 || g.width > 255 || g.height < 0 || g.height > 255) {
      throw std::runtime_error("glyph too large");
    }
    if (g.pixels.size() != static_cast<size_t>(g.width) * g.height) {
      throw std::runtime_error("glyph pixels do not fill its width and height");
    }
    if (g.code < 32 || g.code > 93 || !codes.insert(g.code).second) {
      throw std::runtime_error(std::string(title) + ": glyph code " + std::to_string(g.code) +
                               " outside 32..93 or given twice");
    }
    bytes.push_back(g.code);
    bytes.push_back(static_cast<uint8_t>(g.width));
    bytes.push_back(static_cast<uint8_t>(g.height));
    bytes.insert(bytes.end(), g.pixels.begin(), g.pixels.end());
    for (uint8_t p : g.pixels) {
      if (p != 0) colours.insert(p);
    }
  }
  if (bytes.size() > size) {
    throw std::runtime_error(std::string(title) + ": glyphs take " + std::to_string(bytes.size()) +
                             " bytes, more than the file's " + std::to_string(size));
  }
  const std::vector<uint8_t> swatch(colours.begin(), colours.end());
  size_t next = 0;
  while (bytes.size() < size) {
    const uint32_t left = size - static_cast<uint32_t>(bytes.size());
    if (left < kRecordHead) {
      throw std::runtime_error(std::string(title) + ": " + std::to_string(left) +
                               " bytes left, too few for a record");
    }
    const auto [w, h] = SwatchSize(left);
    bytes.insert(bytes.end(), {kSwatchCode, static_cast<uint8_t>(w), static_cast<uint8_t>(h)});
    for (int i = 0; i < w * h; ++i) {
      bytes.push_back(swatch.empty() ? 0 : swatch[next++ % swatch.size()]);
    }
  }
  return bytes;
}

}  // namespace mkdata
