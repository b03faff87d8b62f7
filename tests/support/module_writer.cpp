/*
 * Builds small tracker modules in memory as MOD, S3M or MTM bytes, all from the same Song. A Song
 * holds an order list and a flat array of cells reached through At; SteadySong makes a simple one.
 * Each writer checks the limits of its format, lays out a zeroed header, and appends patterns and
 * one shared square-wave sample in the order that format wants. MOD and MTM get speed and tempo as
 * effects in a copy of the song, while S3M has header fields for them.
 */
#include "tests/support/module_writer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace testmod {
namespace {

// Cell storage, the bounds check in At and all three writers count on this same number of rows.
constexpr int kRows = 64;

// Protracker periods for octaves 1..3 at finetune 0.
constexpr uint16_t kPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// A 32-byte square wave, looped: loud enough to hear, tiny to store.
std::vector<int8_t> SquareWave() {
  std::vector<int8_t> wave(kSampleBytes);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = i < 16 ? 64 : -64;
  return wave;
}

// The Put helpers overwrite bytes in place, so the string must already reach past `at`; they do
// not grow it.
void Put16Be(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v >> 8);
  out[at + 1] = static_cast<char>(v & 0xFF);
}
void Put16Le(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
void Put32Le(std::string& out, size_t at, uint32_t v) {
  Put16Le(out, at, static_cast<uint16_t>(v & 0xFFFF));
  Put16Le(out, at + 2, static_cast<uint16_t>(v >> 16));
}
// Replaces as many bytes as the text has, so later offsets stay where they are as long as the text
// fits in what is there.
void PutText(std::string& out, size_t at, const std::string& text) {
  out.replace(at, text.size(), text);
}
// Pads with zeros to the next multiple of 16 and returns the new end: 97 becomes 112, 96 stays.
// S3M file positions are stored divided by 16, so blocks must start on such a boundary.
size_t AlignTo16(std::string& out) {
  out.resize((out.size() + 15) & ~size_t{15}, '\0');
  return out.size();
}

// The speed and tempo of the song as effects on the first row played, for
// formats without them in the header.
Song WithTimingEffects(Song song) {
  if (song.orders.empty()) return song;
  const int first = song.orders[0];
  Cell& speed = song.At(first, 0, song.channels - 1);
  // The last channel carries the speed and the one before it the tempo. With a single channel both
  // references name the same cell.
  Cell& tempo = song.At(first, 0, song.channels >= 2 ? song.channels - 2 : 0);
  // An effect the test itself placed here is kept, and the speed is then not written.
  if (speed.effect == 0 && speed.param == 0) {
    speed.effect = 0x0F;
    speed.param = static_cast<uint8_t>(song.speed);
  }
  // With one channel only the speed finds room. Both use effect 0Fh, which players read as a speed
  // below 20h and as a tempo from there on.
  if (&tempo != &speed && tempo.effect == 0 && tempo.param == 0) {
    tempo.effect = 0x0F;
    tempo.param = static_cast<uint8_t>(song.tempo);
  }
  return song;
}

}  // namespace

Song::Song(int channel_count, int pattern_count_, std::vector<uint8_t> order_list)
    : channels(channel_count),
      orders(std::move(order_list)),
      pattern_count(pattern_count_),
      cells(static_cast<size_t>(pattern_count_) * kRows * channel_count) {}

Cell& Song::At(int pattern, int row, int channel) {
  // Shares the bounds check of the const version. Casting const away is allowed because this
  // object is not const itself.
  return const_cast<Cell&>(std::as_const(*this).At(pattern, row, channel));
}

const Cell& Song::At(int pattern, int row, int channel) const {
  if (pattern < 0 || pattern >= pattern_count || row < 0 || row >= kRows ||
      channel < 0 || channel >= channels) {
    throw std::out_of_range("cell outside the song");
  }
  // Cells run by channel, then row, then pattern: with 4 channels, pattern 1, row 2, channel 3 is
  // (64 + 2) * 4 + 3 = 267.
  return cells[(static_cast<size_t>(pattern) * kRows + row) * channels + channel];
}

std::string WriteMod(const Song& original, const std::string& tag) {
  // The order table has 128 bytes, from 952 up to the tag at 1080, and the tag fills the header's
  // last four.
  if (tag.size() != 4 || original.orders.empty() || original.orders.size() > 128) {
    throw std::invalid_argument("a MOD needs a 4-byte tag and 1..128 orders");
  }
  const Song song = WithTimingEffects(original);
  const std::vector<int8_t> wave = SquareWave();
  std::string out(1084, '\0');
  PutText(out, 0, "test song");
  // Sample 1; samples 2..31 stay empty.
  PutText(out, 20, "square");
  // MOD counts sample lengths in 16-bit words, high byte first, so 32 bytes are stored as 16. The
  // loop length below is in words too.
  Put16Be(out, 20 + 22, static_cast<uint16_t>(wave.size() / 2));
  out[20 + 25] = 64;  // volume
  Put16Be(out, 20 + 26, 0);
  Put16Be(out, 20 + 28, static_cast<uint16_t>(wave.size() / 2));
  out[950] = static_cast<char>(song.orders.size());
  out[951] = 127;
  for (size_t i = 0; i < song.orders.size(); ++i) out[952 + i] = static_cast<char>(song.orders[i]);
  PutText(out, 1080, tag);
  // Every pattern up to the highest the order list names is stored.
  int stored = 0;
  // Readers work out the pattern count from the order list, so gaps must be filled: orders 0 and 5
  // in a song of 2 patterns store 6, with 2 to 5 blank.
  for (uint8_t p : song.orders) stored = std::max(stored, p + 1);
  for (int p = 0; p < stored; ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < song.channels; ++ch) {
        const Cell cell = p < song.pattern_count ? song.At(p, row, ch) : Cell{};
        uint16_t period = 0;
        // Notes 12 to 47 have a period; 24 gives kPeriods[12] = 428. Others are written as 0,
        // which means no note.
        if (cell.note >= 12 && cell.note < 48) period = kPeriods[cell.note - 12];
        // The instrument number is split over two bytes around the period. Instrument 12h, period
        // 428 (1ACh), effect 0Fh and parameter 6 become 11 AC 2F 06.
        out += static_cast<char>((cell.instrument & 0xF0) | (period >> 8));
        out += static_cast<char>(period & 0xFF);
        out += static_cast<char>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F));
        out += static_cast<char>(cell.param);
      }
    }
  }
  for (int8_t s : wave) out += static_cast<char>(s);
  return out;
}

std::string WriteS3m(const Song& song) {
  if (song.orders.empty() || song.channels > 32) {
    throw std::invalid_argument("an S3M needs orders and at most 32 channels");
  }
  const std::vector<int8_t> wave = SquareWave();
  std::vector<uint8_t> orders = song.orders;
  orders.push_back(255);
  // The list ends with 255 and is padded to an even length: two orders become four entries, and
  // three also become four.
  if (orders.size() % 2) orders.push_back(255);

  std::string out(0x60, '\0');
  PutText(out, 0, "test song");
  out[28] = 0x1A;
  out[29] = 16;
  Put16Le(out, 32, static_cast<uint16_t>(orders.size()));
  Put16Le(out, 34, 1);
  Put16Le(out, 36, static_cast<uint16_t>(song.pattern_count));
  Put16Le(out, 40, 0x1320);
  Put16Le(out, 42, 2);  // unsigned samples
  PutText(out, 44, "SCRM");
  out[48] = 64;
  out[49] = static_cast<char>(song.speed);
  out[50] = static_cast<char>(song.tempo);
  out[51] = static_cast<char>(0x80 | 48);  // stereo
  out[52] = 16;
  for (int ch = 0; ch < 32; ++ch) {
    // Even channels go to the left side and odd ones to the right: four channels give 0, 8, 1, 9.
    // 255 marks a channel as unused.
    out[64 + ch] = static_cast<char>(ch < song.channels ? (ch % 2 ? 8 + ch / 2 : ch / 2) : 255);
  }
  for (uint8_t o : orders) out += static_cast<char>(o);
  const size_t pointers = out.size();
  // Room for one instrument pointer and one for each pattern, filled in below once each block's
  // position is known.
  out.resize(pointers + 2 * (1 + song.pattern_count), '\0');

  const size_t instrument = AlignTo16(out);
  Put16Le(out, pointers, static_cast<uint16_t>(instrument / 16));
  out.resize(instrument + 80, '\0');
  out[instrument] = 1;
  PutText(out, instrument + 1, "SQUARE.SMP");
  Put32Le(out, instrument + 16, static_cast<uint32_t>(wave.size()));
  Put32Le(out, instrument + 20, 0);
  Put32Le(out, instrument + 24, static_cast<uint32_t>(wave.size()));
  out[instrument + 28] = 64;
  out[instrument + 31] = 1;  // looped
  Put32Le(out, instrument + 32, 8363);
  PutText(out, instrument + 48, "square");
  PutText(out, instrument + 76, "SCRS");

  for (int p = 0; p < song.pattern_count; ++p) {
    const size_t at = AlignTo16(out);
    Put16Le(out, pointers + 2 + 2 * p, static_cast<uint16_t>(at / 16));
    std::string packed;
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < song.channels; ++ch) {
        const Cell& cell = song.At(p, row, ch);
        uint8_t command = 0;
        // Only these three effects are translated; a cell with another effect keeps its note and
        // loses the effect.
        switch (cell.effect) {
          case 0x0F: command = cell.param < 0x20 ? 1 : 20; break;  // Axx speed, Txx tempo
          case 0x0B: command = 2; break;                            // Bxx jump
          case 0x0D: command = 3; break;                            // Cxx break
          default: break;
        }
        const bool has_note = cell.note != 0 || cell.instrument != 0;
        // Empty cells take no bytes, as each stored cell names its own channel.
        if (!has_note && command == 0) continue;
        // The low five bits hold the channel, which is why 32 is the limit. 20h announces note and
        // instrument bytes, 80h command and parameter bytes.
        packed += static_cast<char>(ch | (has_note ? 0x20 : 0) | (command ? 0x80 : 0));
        if (has_note) {
          // Octave in the high half, semitone in the low: note 24 gives (2 + 2) << 4 = 40h. An
          // instrument without a note is written with 255.
          packed += static_cast<char>(cell.note ? (((cell.note / 12 + 2) << 4) | (cell.note % 12)) : 255);
          packed += static_cast<char>(cell.instrument);
        }
        if (command) {
          packed += static_cast<char>(command);
          packed += static_cast<char>(cell.param);
        }
      }
      // The zero byte ends the row and is written for empty rows too, as readers count rows by it.
      packed += '\0';
    }
    std::string length(2, '\0');
    // The stored length includes its own two bytes.
    Put16Le(length, 0, static_cast<uint16_t>(packed.size() + 2));
    out += length + packed;
  }

  const size_t samples = AlignTo16(out);
  // The sample's position is known only now, after the patterns. It takes 24 bits: the top byte
  // comes first at 13, then the low word at 14.
  out[instrument + 13] = static_cast<char>((samples / 16) >> 16);
  Put16Le(out, instrument + 14, static_cast<uint16_t>((samples / 16) & 0xFFFF));
  // Moves signed values to the unsigned range the header promises: 64 becomes 192 and -64 becomes
  // 64.
  for (int8_t s : wave) out += static_cast<char>(static_cast<uint8_t>(s + 128));
  return out;
}

std::string WriteMtm(const Song& original) {
  // The header keeps the last pattern's number in one byte, hence 256 patterns, and track numbers
  // are 16-bit, hence 65535 tracks.
  if (original.orders.empty() || original.orders.size() > 128 || original.channels > 32 ||
      original.pattern_count > 256 || original.pattern_count * original.channels > 65535) {
    throw std::invalid_argument("an MTM needs 1..128 orders and at most 32 channels");
  }
  const Song song = WithTimingEffects(original);
  const std::vector<int8_t> wave = SquareWave();
  const int tracks = song.pattern_count * song.channels;  // one per pattern and channel
  std::string out(66, '\0');
  PutText(out, 0, "MTM\x10");
  PutText(out, 4, "test song");
  Put16Le(out, 24, static_cast<uint16_t>(tracks));
  // This field and the next hold the last index, not the count: a song of one pattern stores 0.
  out[26] = static_cast<char>(song.pattern_count - 1);
  out[27] = static_cast<char>(song.orders.size() - 1);
  Put16Le(out, 28, 0);  // no comment
  out[30] = 1;          // samples
  out[32] = kRows;
  out[33] = static_cast<char>(song.channels);
  for (int ch = 0; ch < 32; ++ch) out[34 + ch] = static_cast<char>(ch % 2 ? 12 : 3);
  // Sample 1: 8-bit, looped over its whole length.
  const size_t sample = out.size();
  out.resize(sample + 37, '\0');
  PutText(out, sample, "square");
  Put32Le(out, sample + 22, static_cast<uint32_t>(wave.size()));
  Put32Le(out, sample + 26, 0);
  Put32Le(out, sample + 30, static_cast<uint32_t>(wave.size()));
  out[sample + 35] = 64;  // volume
  std::string orders(128, '\0');
  for (size_t i = 0; i < song.orders.size(); ++i) orders[i] = static_cast<char>(song.orders[i]);
  out += orders;
  for (int p = 0; p < song.pattern_count; ++p) {
    // Channels come outside rows here, unlike in the other formats, because a track is one
    // channel's 64 rows in sequence, 192 bytes.
    for (int ch = 0; ch < song.channels; ++ch) {
      for (int row = 0; row < kRows; ++row) {
        const Cell& cell = song.At(p, row, ch);
        // Three bytes hold 6 bits of note, 6 of instrument, 4 of effect and 8 of parameter: note
        // 24, instrument 1, effect 0Fh, parameter 6 become 60 1F 06. Higher bits are cut off.
        out += static_cast<char>(((cell.note & 0x3F) << 2) | ((cell.instrument >> 4) & 0x03));
        out += static_cast<char>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F));
        out += static_cast<char>(cell.param);
      }
    }
  }
  // Each pattern lists its channels' tracks, numbered from 1 (0 is an empty track).
  for (int p = 0; p < song.pattern_count; ++p) {
    // The list has 32 two-byte entries whatever the channel count. With 4 channels, pattern 1
    // names tracks 5 to 8 and the rest stay 0.
    std::string list(64, '\0');
    for (int ch = 0; ch < song.channels; ++ch) {
      Put16Le(list, 2 * static_cast<size_t>(ch), static_cast<uint16_t>(p * song.channels + ch + 1));
    }
    out += list;
  }
  for (int8_t s : wave) out += static_cast<char>(static_cast<uint8_t>(s + 128));
  return out;
}

Song SteadySong(int channels, int speed, int tempo, std::vector<uint8_t> orders) {
  int patterns = 1;
  // Makes enough patterns for the highest order, and at least one when the list is empty. It must
  // come before the list is moved into the song.
  for (uint8_t p : orders) patterns = std::max(patterns, p + 1);
  Song song(channels, patterns, std::move(orders));
  song.speed = speed;
  song.tempo = tempo;
  for (int p = 0; p < patterns; ++p) {
    Cell& c = song.At(p, 0, 0);
    // Pattern p plays its own semitone, repeating after twelve: pattern 13 gets 25. Notes 24 to 35
    // fit all three formats.
    c.note = 24 + p % 12;
    c.instrument = 1;
  }
  return song;
}

}  // namespace testmod
