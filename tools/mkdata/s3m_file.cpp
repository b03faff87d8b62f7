/*
 * Works in two passes: first the patterns are packed and each part gets its offset, then the bytes
 * are written into a buffer of the final size. The offsets come first because the header's
 * pointers need them, and because the space left after the other samples decides how long the fill
 * sample is. Pointers, instrument headers and sample data keep one order of instruments, with the
 * fill sample last.
 */
#include "tools/mkdata/s3m_file.h"

#include <stdexcept>
#include <string>

#include "tools/mkdata/file_bytes.h"

namespace mkdata {
namespace {

constexpr uint32_t kHeaderBytes = 96;
constexpr uint32_t kInstrumentBytes = 80;
constexpr uint8_t kEmptyNote = 255, kNoteOff = 254, kOrderEnd = 255;

// Rounds a byte count up to a multiple of 16: 96 stays 96 and 97 becomes 112. The result is still
// in bytes and is divided by 16 only where a pointer is stored.
uint32_t Paragraphs(uint32_t n) { return (n + 15) / 16 * 16; }


std::vector<uint8_t> PackPattern(const Song& song, int p) {
  // Room for the packed length, which counts these two bytes as well and is known only at the end.
  // An empty pattern comes to 66 bytes: these and an end byte for each of the 64 rows.
  std::vector<uint8_t> packed = {0, 0};
  for (int row = 0; row < kRows; ++row) {
    for (int ch = 0; ch < song.channels; ++ch) {
      const Cell& c = song.At(p, row, ch);
      uint8_t what = static_cast<uint8_t>(ch);
      if (c.note != kNoNote) what |= 0x20;
      if (c.volume >= 0) what |= 0x40;
      if (c.effect != Effect::kNone) what |= 0x80;
      if (what == ch) continue;
      packed.push_back(what);
      if (what & 0x20) {
        // Tested before the split below, as kNoteCut is negative and has no octave or semitone.
        if (c.note == kNoteCut) {
          packed.push_back(kNoteOff);
        } else {
          if (c.note / 12 > 7) throw std::runtime_error("S3M note above octave 7");
          // Octave in the high four bits, semitone in the low: note 62 is octave 5, semitone 2,
          // stored as 0x52.
          packed.push_back(static_cast<uint8_t>(((c.note / 12) << 4) | (c.note % 12)));
        }
        packed.push_back(static_cast<uint8_t>(c.instrument));
      }
      if (what & 0x40) packed.push_back(static_cast<uint8_t>(c.volume));
      if (what & 0x80) {
        packed.push_back(static_cast<uint8_t>(static_cast<char>(c.effect) - 'A' + 1));
        packed.push_back(c.param);
      }
    }
    packed.push_back(0);
  }
  PutWordLE(packed, 0, static_cast<uint32_t>(packed.size()));
  return packed;
}

}  // namespace

std::vector<uint8_t> S3mFile(const Song& song, const std::vector<int>& pans, uint32_t size) {
  // Channel n takes the left or right slot n of the eight on each side, so
  // no two channels share a slot.
  if (song.channels < 1 || song.channels > 8 || static_cast<int>(pans.size()) != song.channels) {
    throw std::runtime_error("S3M songs here have 1..8 channels, each with a pan");
  }
  for (int pan : pans) {
    if (pan < 0 || pan > 15) throw std::runtime_error("S3M pans run from 0 (left) to 15 (right)");
  }
  // 31 orders give 32 entries and 32 give 34, so at least one end mark follows the song's own
  // orders.
  const uint32_t orders = static_cast<uint32_t>(song.orders.size() + 2) / 2 * 2;  // even, with an end mark
  const uint32_t instruments = static_cast<uint32_t>(song.samples.size()) + 1;
  const uint32_t patterns = static_cast<uint32_t>(song.patterns.size());

  std::vector<std::vector<uint8_t>> packed;
  for (uint32_t p = 0; p < patterns; ++p) packed.push_back(PackPattern(song, static_cast<int>(p)));
  // Layout: header, orders, pointers, pans; instrument headers; patterns;
  // sample data, each part on a 16-byte paragraph as the pointers need.
  uint32_t at = Paragraphs(kHeaderBytes + orders + 2 * instruments + 2 * patterns + 32);
  std::vector<uint32_t> instrument_at, pattern_at, sample_at;
  for (uint32_t i = 0; i < instruments; ++i, at += kInstrumentBytes) instrument_at.push_back(at);
  for (const auto& p : packed) {
    pattern_at.push_back(at);
    at = Paragraphs(at + static_cast<uint32_t>(p.size()));
  }
  for (const Sample& s : song.samples) {
    sample_at.push_back(at);
    at = Paragraphs(at + static_cast<uint32_t>(s.data.size()));
  }
  sample_at.push_back(at);
  // Equality is refused too, so the fill sample is asked for at least one byte.
  if (at >= size) throw std::runtime_error("S3M of " + std::to_string(size) + " bytes has no room to fill");
  std::vector<Sample> samples = song.samples;
  samples.push_back(song.fill_sample(size - at));

  std::vector<uint8_t> b(size, 0);
  PutText(b, 0, song.title, 27);
  b[28] = 0x1A;
  b[29] = 16;  // a Scream Tracker 3 module
  PutWordLE(b, 32, orders);
  PutWordLE(b, 34, instruments);
  PutWordLE(b, 36, patterns);
  PutWordLE(b, 40, 0x1320);  // written as by Scream Tracker 3.20
  PutWordLE(b, 42, 2);       // unsigned samples
  PutText(b, 44, "SCRM", 4);
  b[48] = 64;           // global volume
  b[49] = static_cast<uint8_t>(song.speed);
  b[50] = static_cast<uint8_t>(song.tempo);
  b[51] = 0x80 | 48;    // stereo, master volume 48
  b[53] = 252;          // the pans below are to be used
  for (int ch = 0; ch < 32; ++ch) {
    // Pan 7 on channel 0 takes slot 0 and pan 8 on channel 1 takes slot 9; 255 marks a channel as
    // unused.
    b[64 + ch] = ch < song.channels ? static_cast<uint8_t>(pans[ch] < 8 ? ch : 8 + ch) : 255;
  }
  size_t p = kHeaderBytes;
  for (uint32_t i = 0; i < orders; ++i) b[p++] = i < song.orders.size() ? song.orders[i] : kOrderEnd;
  for (uint32_t a : instrument_at) PutWordLE(b, (p += 2) - 2, a / 16);
  for (uint32_t a : pattern_at) PutWordLE(b, (p += 2) - 2, a / 16);
  for (int ch = 0; ch < 32; ++ch) b[p++] = ch < song.channels ? static_cast<uint8_t>(0x20 | pans[ch]) : 0x08;

  for (uint32_t i = 0; i < instruments; ++i) {
    const Sample& s = samples[i];
    const uint32_t h = instrument_at[i];
    b[h] = 1;  // a sample
    PutText(b, h + 1, s.name.substr(0, 8), 12);
    // The paragraph number has 24 bits, stored with its top byte first and then the low word.
    b[h + 13] = static_cast<uint8_t>((sample_at[i] / 16) >> 16);
    PutWordLE(b, h + 14, (sample_at[i] / 16) & 0xFFFF);
    PutDwordLE(b, h + 16, static_cast<uint32_t>(s.data.size()));
    PutDwordLE(b, h + 20, s.loop_start);
    // The loop end is one past the last looped sample: start 0 and length 64 give 64.
    PutDwordLE(b, h + 24, s.Loops() ? s.loop_start + s.loop_length : 0);
    b[h + 28] = s.volume;
    b[h + 31] = s.Loops() ? 1 : 0;
    PutDwordLE(b, h + 32, s.rate);
    PutText(b, h + 48, s.name, 27);
    PutText(b, h + 76, "SCRS", 4);
  }
  for (uint32_t i = 0; i < patterns; ++i) {
    std::copy(packed[i].begin(), packed[i].end(), b.begin() + pattern_at[i]);
  }
  for (uint32_t i = 0; i < instruments; ++i) {
    const std::vector<int8_t>& data = samples[i].data;
    // Checked before copying, so a fill sample that is too long throws instead of running past the
    // buffer; one that is too short is caught after the loop.
    if (sample_at[i] + data.size() > size) throw std::runtime_error("S3M writer missed its size");
    // Signed data becomes unsigned, as the header declares: -128 is stored as 0 and silence as
    // 128.
    for (size_t k = 0; k < data.size(); ++k) b[sample_at[i] + k] = static_cast<uint8_t>(data[k] + 128);
  }
  if (sample_at.back() + samples.back().data.size() != size) {
    throw std::runtime_error("S3M fill sample has the wrong length");
  }
  return b;
}

}  // namespace mkdata
