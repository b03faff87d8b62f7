/*
 * Lays out a song as a four-channel M.K. module of an exact size. ModFile first checks that the
 * song fits the format, then works out how many bytes header, patterns and samples leave over and
 * has the song's fill sample made to that length. Header, patterns and sample data follow in file
 * order; the header is filled in by offset, the rest appended.
 */
#include "tools/mkdata/mod_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "tools/mkdata/file_bytes.h"

namespace mkdata {
namespace {

// 20 bytes of title, 31 sample records of 30, an order count, one more byte, 128 orders and the
// four-letter mark: 20 + 930 + 1 + 1 + 128 + 4.
constexpr uint32_t kHeaderBytes = 1084;
// 64 rows of 4 channels at 4 bytes a cell.
constexpr uint32_t kPatternBytes = 1024;
constexpr size_t kMaxSamples = 31;
constexpr size_t kMaxOrders = 128;
// The length field is 16 bits and counts words: 65535 * 2.
constexpr uint32_t kMaxSampleBytes = 131070;

// Amiga periods from C-1 to B-3, twelve to an octave; a smaller period plays faster, and C goes
// 856, 428, 214.
constexpr uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                   428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                   214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Protracker's effect for a cell: set speed and tempo share effect F.
std::pair<uint8_t, uint8_t> EffectOf(const Cell& c) {
  switch (c.effect) {
    case Effect::kSpeed: return {0x0F, c.param};
    // Effect F reads a value below 0x20 as a speed, so a tempo is raised to at least 0x20.
    case Effect::kTempo: return {0x0F, std::max<uint8_t>(c.param, 0x20)};
    case Effect::kJump: return {0x0B, c.param};
    case Effect::kBreak: return {0x0D, c.param};
    case Effect::kNone: break;
  }
  // A cut is written as volume 0, and is tested before the cell's own volume.
  if (c.note == kNoteCut) return {0x0C, 0};
  if (c.volume >= 0) return {0x0C, static_cast<uint8_t>(c.volume)};
  return {0, 0};
}

}  // namespace

std::vector<uint8_t> ModFile(const Song& song, uint32_t size) {
  if (song.channels != 4) throw std::runtime_error("a M.K. module has four channels");
  // The one added is the fill sample, which takes a slot of its own.
  if (song.samples.size() + 1 > kMaxSamples) throw std::runtime_error("too many samples for a MOD");
  // A reader takes the number of stored patterns from the highest entry of
  // the order table, so every pattern written must be one the table reaches.
  if (song.orders.empty() || song.orders.size() > kMaxOrders) {
    throw std::runtime_error("a MOD's order list holds 1 to 128 entries");
  }
  if (*std::max_element(song.orders.begin(), song.orders.end()) + 1u != song.patterns.size()) {
    throw std::runtime_error("a MOD stores patterns 0 to the highest in its order list, no more, no fewer");
  }
  // The header has no field for either, and a player starts at speed 6 and tempo 125.
  if (song.speed != 6 || song.tempo != 125) {
    throw std::runtime_error("MOD songs set their speed and tempo with effects in the text");
  }
  uint32_t used = kHeaderBytes + kPatternBytes * static_cast<uint32_t>(song.patterns.size());
  for (const Sample& s : song.samples) used += static_cast<uint32_t>(s.data.size());
  // The first test must come first: size - used is unsigned and would wrap if the song were
  // already too big.
  if (used > size || (size - used) % 2 || size - used > kMaxSampleBytes) {
    throw std::runtime_error("MOD of " + std::to_string(size) + " bytes leaves " +
                             std::to_string(static_cast<int64_t>(size) - used) +
                             " bytes for the fill sample");
  }
  std::vector<Sample> samples = song.samples;
  // The fill sample comes last, so its instrument number is one more than the count of
  // song.samples, and the song text must name it last.
  samples.push_back(song.fill_sample(size - used));

  std::vector<uint8_t> b(kHeaderBytes, 0);
  PutText(b, 0, song.title, 20);
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (s.data.size() % 2 || s.loop_start % 2 || s.loop_length % 2) {
      throw std::runtime_error("MOD sample '" + s.name + "' is not in whole words");
    }
    const size_t at = 20 + 30 * i;
    PutText(b, at, s.name, 22);
    PutWordBE(b, at + 22, static_cast<uint32_t>(s.data.size() / 2));
    b[at + 25] = s.volume;
    PutWordBE(b, at + 26, s.loop_start / 2);
    // A repeat length of one word is the format's way of saying the sample does not loop.
    PutWordBE(b, at + 28, s.Loops() ? s.loop_length / 2 : 1);
  }
  b[950] = static_cast<uint8_t>(song.orders.size());
  b[951] = 127;
  std::copy(song.orders.begin(), song.orders.end(), b.begin() + 952);
  PutText(b, 1080, "M.K.", 4);
  for (size_t p = 0; p < song.patterns.size(); ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        const Cell& c = song.At(static_cast<int>(p), row, ch);
        uint16_t period = 0;
        if (c.note >= 0) {
          // Note 12 is C-1, the first entry of kPeriods. C-3 is 36, so entry 24 gives period 214.
          if (c.note < 12 || c.note >= 48) {
            throw std::runtime_error("MOD note outside octaves 1..3 in pattern " + song.patterns[p].name);
          }
          period = kPeriods[c.note - 12];
        }
        // A cell has a single effect field, and a volume is written as effect C, so only one of
        // the two fits.
        if (c.effect != Effect::kNone && c.volume >= 0) {
          throw std::runtime_error("MOD cell with both a volume and an effect in pattern " +
                                   song.patterns[p].name);
        }
        const auto [effect, param] = EffectOf(c);
        // The instrument number is split over bytes 0 and 2. Instrument 10 at C-3 with volume 48
        // becomes 00 D6 AC 30.
        b.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | (period >> 8)));
        b.push_back(static_cast<uint8_t>(period & 0xFF));
        b.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | effect));
        b.push_back(param);
      }
    }
  }
  for (const Sample& s : samples) {
    for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
  }
  // Catches a fill_sample that returned another length than it was asked for.
  if (b.size() != size) throw std::runtime_error("MOD writer missed its size");
  return b;
}

}  // namespace mkdata
