#include "tools/mkdata/pcx_file.h"

#include <stdexcept>
#include <string>

#include "tools/mkdata/file_bytes.h"

namespace mkdata {
namespace {

constexpr int kMaxRun = 63;

struct Run {
  uint8_t value;
  int length;
  bool as_run;  // a single pixel written as a run of one
  int Bytes() const { return (length == 1 && value < 0xC0 && !as_run) ? 1 : 2; }
};
using Rows = std::vector<std::vector<Run>>;

Rows SmallestRuns(const Canvas& c) {
  Rows rows(c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width();) {
      const uint8_t v = c.At(x, y);
      int n = 1;
      while (x + n < c.width() && n < kMaxRun && c.At(x + n, y) == v) ++n;
      rows[y].push_back({v, n, false});
      x += n;
    }
  }
  return rows;
}

uint32_t BytesOf(const Rows& rows) {
  uint32_t n = 0;
  for (const auto& row : rows) {
    for (const Run& r : row) n += r.Bytes();
  }
  return n;
}

// Grows the encoding by `need` bytes, spread evenly over the picture: first
// single pixels become runs of one (a byte each), then runs are split (two
// bytes each, or one where the piece split off is a plain single pixel).
void Grow(Rows& rows, uint32_t need) {
  std::vector<Run*> singles;
  for (auto& row : rows) {
    for (Run& r : row) {
      if (r.Bytes() == 1) singles.push_back(&r);
    }
  }
  const size_t take = std::min<size_t>(need, singles.size());
  for (size_t i = 0; i < singles.size() && take > 0; ++i) {
    if ((i * take) / singles.size() != ((i + 1) * take) / singles.size()) singles[i]->as_run = true;
  }
  need -= static_cast<uint32_t>(take);
  while (need > 0) {
    // A split keeps the first part a run (two bytes) and adds the pixel split
    // off: two bytes as a run of one, or one byte as a plain pixel.
    auto splittable = [&need](const Run& r) { return r.length > 1 && (need >= 2 || r.value < 0xC0); };
    size_t candidates = 0;
    for (const auto& row : rows) {
      for (const Run& r : row) candidates += splittable(r);
    }
    if (candidates == 0) throw std::runtime_error("picture cannot grow to its file size");
    const size_t splits = std::min<size_t>(candidates, (need + 1) / 2);
    size_t index = 0;
    for (auto& row : rows) {
      for (size_t k = 0; k < row.size() && need > 0; ++k) {
        if (!splittable(row[k])) continue;
        const bool chosen = (index * splits) / candidates != ((index + 1) * splits) / candidates;
        ++index;
        if (!chosen) continue;
        const Run piece{row[k].value, 1, need >= 2};
        row[k].length -= 1;
        row[k].as_run = true;
        row.insert(row.begin() + static_cast<long>(k) + 1, piece);
        need -= static_cast<uint32_t>(piece.Bytes());
        ++k;
      }
    }
  }
}

}  // namespace

uint32_t PcxNaturalSize(const Canvas& canvas) { return kPcxOverhead + BytesOf(SmallestRuns(canvas)); }

std::vector<uint8_t> PcxFile(const Canvas& canvas, const Palette& palette, uint32_t size) {
  // The file holds 8-bit intensities; a value above 63 would wrap.
  if (!IsSixBit(palette)) throw std::runtime_error("palette value above 63");
  // Each row is written at its own width, and a PCX row is a whole number
  // of 16-bit words.
  if (canvas.width() < 2 || canvas.width() % 2 || canvas.width() > 0xFFFF || canvas.height() < 1 ||
      canvas.height() > 0xFFFF) {
    throw std::runtime_error("a PCX picture here is 2 to 65534 pixels wide, an even number, and 1 to "
                             "65535 rows high");
  }
  Rows rows = SmallestRuns(canvas);
  const uint32_t natural = kPcxOverhead + BytesOf(rows);
  if (natural > size) {
    throw std::runtime_error("picture needs " + std::to_string(natural) + " bytes, more than " +
                             std::to_string(size));
  }
  Grow(rows, size - natural);
  std::vector<uint8_t> b(128, 0);
  b[0] = 10;  // ZSoft
  b[1] = 5;   // version 3.0 with a 256-colour palette
  b[2] = 1;   // run-length encoded
  b[3] = 8;
  PutWordLE(b, 8, static_cast<uint16_t>(canvas.width() - 1));
  PutWordLE(b, 10, static_cast<uint16_t>(canvas.height() - 1));
  PutWordLE(b, 12, 320);  // resolution, as a VGA screen
  PutWordLE(b, 14, 200);
  b[65] = 1;
  PutWordLE(b, 66, static_cast<uint16_t>(canvas.width()));
  PutWordLE(b, 68, 1);  // colour palette
  for (const auto& row : rows) {
    for (const Run& r : row) {
      if (r.Bytes() == 2) b.push_back(static_cast<uint8_t>(0xC0 | r.length));
      b.push_back(r.value);
    }
  }
  b.push_back(12);
  for (const Rgb& c : palette) {
    for (uint8_t v : {c.r, c.g, c.b}) b.push_back(static_cast<uint8_t>((v << 2) | (v >> 4)));
  }
  if (b.size() != size) throw std::runtime_error("PCX writer missed its size");
  return b;
}

}  // namespace mkdata
