// The VGA at register level. The picture, the refresh rate and the status
// bits all come from what is programmed into its registers, as on the card.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/host/recorder.h"

namespace vpc {

class StateWriter;
class StateReader;

// Scan timing derived from the CRTC, the sequencer and the dot clock.
struct VgaTiming {
  uint64_t dot_clock_hz = 0;
  int dots_per_char = 0;
  int chars_total = 0;         // horizontal total, character clocks
  int chars_displayed = 0;     // horizontal display end + 1
  int lines_total = 0;         // vertical total
  int lines_displayed = 0;     // vertical display end + 1
  int retrace_start = 0;       // scan line where vertical retrace begins
  int retrace_end = 0;         // first scan line after it
  double line_ns = 0;          // one scan line
  double frame_ns = 0;         // one whole frame
};

class Vga {
 public:
  static constexpr uint32_t kPlaneBytes = 64 * 1024;
  static constexpr uint32_t kTextBytes = 32 * 1024;
  static constexpr uint32_t kFontBytes = 256 * 32;

  Vga();

  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now);

  // Video memory. The four planes are stored interleaved, four bytes for
  // each plane address (plane p of address a at 4 × a + p), so that in
  // chain-4 modes the A000h window is one plain byte array.
  uint8_t* planes() { return planes_.data(); }
  uint8_t* text_memory() { return text_.data(); }  // B800h (B000h for mode 7)
  uint8_t* font_memory() { return font_.data(); }  // character generator
  const uint8_t* planes() const { return planes_.data(); }
  void PlanarWrite(uint16_t offset, uint8_t value);
  uint8_t PlanarRead(uint16_t offset) const;
  const uint8_t* text_memory() const { return text_.data(); }

  // Register files, for the BIOS and for tests.
  uint8_t misc_output() const { return misc_; }
  uint8_t crtc(int index) const { return crtc_[index]; }
  uint8_t sequencer(int index) const { return seq_[index]; }
  uint8_t graphics(int index) const { return gc_[index]; }
  uint8_t attribute(int index) const { return ac_[index]; }
  const std::array<uint8_t, 768>& dac() const { return dac_; }

  // Loads a whole standard register set at once, as the BIOS mode set does.
  struct RegisterSet {
    uint8_t misc;
    std::array<uint8_t, 5> seq;
    std::array<uint8_t, 25> crtc;
    std::array<uint8_t, 9> gc;
    std::array<uint8_t, 21> ac;
  };
  void LoadRegisters(const RegisterSet& regs, uint64_t now);
  void LoadDac(const uint8_t* rgb, int first, int count);

  bool IsTextMode() const { return (ac_[0x10] & 0x01) == 0; }
  const VgaTiming& Timing();

  // Virtual time at which the frame that is being scanned out ends (the
  // start of its vertical retrace), the first such time after `now`.
  uint64_t NextFrameEnd(uint64_t now);
  // Virtual time of the next change of the input status bits after `now`.
  uint64_t NextStatusChange(uint64_t now);
  // Bumped whenever the timing changes, so the machine re-reads the frame end.
  uint64_t timing_generation() const { return timing_generation_; }

  // The picture as it is displayed now, and the characters of a text mode.
  void Render(uint64_t frame_number, host::Frame* frame,
              host::TextSnapshot* text);

  void Save(StateWriter& out) const;
  bool Load(StateReader& in);

 private:
  uint8_t InputStatus(uint64_t now);
  void TimingChanged();
  void RenderText(uint64_t frame_number, host::Frame* frame,
                  host::TextSnapshot* text);
  void RenderGraphics(host::Frame* frame);
  uint32_t DacRgb(uint8_t index) const;
  uint8_t* crtc_index_for(uint16_t port);

  std::vector<uint8_t> planes_;
  std::vector<uint8_t> text_;
  std::vector<uint8_t> font_;

  uint8_t misc_ = 0;
  uint8_t seq_index_ = 0;
  std::array<uint8_t, 5> seq_{};
  uint8_t crtc_index_ = 0;
  std::array<uint8_t, 25> crtc_{};
  uint8_t gc_index_ = 0;
  std::array<uint8_t, 9> gc_{};
  uint8_t ac_index_ = 0;       // with the palette-address-source bit 20h
  bool ac_expect_data_ = false;
  std::array<uint8_t, 21> ac_{};
  uint8_t pel_mask_ = 0xFF;
  std::array<uint8_t, 768> dac_{};
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_index_ = 0;
  int dac_write_component_ = 0;
  int dac_read_component_ = 0;
  std::array<uint8_t, 3> dac_latch_{};
  bool dac_reading_ = false;   // state bits of port 3C7h

  VgaTiming timing_;
  bool timing_valid_ = false;
  uint64_t timing_generation_ = 0;
  uint64_t beam_origin_ns_ = 0;  // when scan line 0 of a frame began
};

}  // namespace vpc
