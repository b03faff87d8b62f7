// The VGA at register level. The picture, the refresh rate and the status
// bits all come from what is programmed into its registers, as on the card.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/vga/beam_clock.h"
#include "vpc/vga/line_palette.h"
#include "vpc/vga_ports.h"

namespace vpc {

class StateWriter;
class StateReader;

class Vga {
 public:
  static constexpr uint32_t kPlaneBytes = 64 * 1024;
  static constexpr uint32_t kTextBytes = 32 * 1024;
  static constexpr uint32_t kFontBytes = 256 * 32;

  Vga();

  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now);

  // Video memory: four 64 KB planes, stored interleaved, plane p of plane
  // address a at planes()[4 × a + p]. In chain-4 modes the A000h window is
  // then one plain byte array: A000h:x is plane x & 3 at plane address
  // x >> 2, and the display in doubleword mode reads plane address =
  // memory address counter. (The card itself keeps chain-4 byte x at plane
  // address x & ~3 and shifts the counter left by two in doubleword mode;
  // this is the same picture with the unused three quarters squeezed out.)
  // Text memory and the character generator are kept apart from the planes.
  uint8_t* planes() { return planes_.data(); }
  uint8_t* text_memory() { return text_.data(); }  // B800h (B000h for mode 7)
  uint8_t* font_memory() { return font_.data(); }  // character generator
  const uint8_t* planes() const { return planes_.data(); }
  const uint8_t* text_memory() const { return text_.data(); }
  // A000h:offset as the CPU sees it through the sequencer's memory mode and
  // map mask (writes) and the graphics controller's read map (reads).
  void PlanarWrite(uint16_t offset, uint8_t value);
  uint8_t PlanarRead(uint16_t offset) const;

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
  // The BIOS's palette load: shown from the top of the next picture.
  void LoadDac(const uint8_t* rgb, int first, int count);

  bool IsTextMode() const { return (ac_[0x10] & 0x01) == 0; }
  const VgaTiming& Timing();

  // Virtual time at which the frame that is being scanned out ends (the
  // start of its vertical retrace), the first such time after `now`.
  uint64_t NextFrameEnd(uint64_t now);
  // A picture nobody changes differs from the last only where its blinking
  // moves on: the cursor's and the text's, at frames numbered a multiple
  // of this.
  static constexpr uint64_t kBlinkStepFrames = 8;
  // The blink phase of a text frame: bit 0 set while the cursor is off
  // (it blinks every 16 frames), bit 1 while blinking text is (every 32).
  static constexpr uint8_t BlinkPhase(uint64_t frame_number) {
    return static_cast<uint8_t>((frame_number / kBlinkStepFrames) & 3);
  }
  // Virtual time of the next change of the input status bits after `now`.
  uint64_t NextStatusChange(uint64_t now) {
    const uint64_t since = now - beam_origin_ns_;
    const uint64_t next = Beam().NextChange(since);
    return beam_origin_ns_ + (next > since ? next : since + 1);
  }
  // A read of input status 1 (3DAh, or 3BAh in mono emulation), as In
  // answers it; polled so often that it is answered here.
  uint8_t ReadInputStatus(uint16_t port, uint64_t now) {
    return Answers(port) ? ReadAnsweredStatus(now) : 0xFF;
  }
  // The same read at a port the card answers.
  uint8_t ReadAnsweredStatus(uint64_t now) {
    ac_expect_data_ = false;
    return InputStatus(now);
  }
  // Whether the card answers at a CRTC or status port (3Bxh in mono
  // emulation, 3Dxh in colour); a port it does not answer reads FFh.
  bool Answers(uint16_t port) { return crtc_index_for(port) != nullptr; }
  // Bumped whenever the timing changes, so the machine re-reads the frame end.
  uint64_t timing_generation() const { return timing_generation_; }

  // The picture of the frame being scanned out at `now`, and the characters
  // of a text mode. DAC writes made while the frame was scanned show from
  // the scan line after the one they were made on.
  void Render(uint64_t frame_number, uint64_t now, host::Frame* frame,
              host::TextSnapshot* text);
  // A frame has ended (its vertical retrace began): DAC writes from now on
  // belong to the next one.
  void EndFrame();

  void Save(StateWriter& out) const;
  bool Load(StateReader& in);

 private:
  // A DAC entry as it changed during a frame.
  struct DacChange {
    uint64_t at_ns;
    uint8_t index;
    std::array<uint8_t, 3> rgb;
  };

  uint8_t InputStatus(uint64_t now) { return Beam().Status(now - beam_origin_ns_); }
  BeamClock& Beam() {
    if (!beam_set_) SetBeam();
    return beam_;
  }
  void SetBeam();
  void TimingChanged();
  void AttributeWrite(uint8_t value);
  void CrtcWrite(uint8_t value);
  void DacDataWrite(uint8_t value, uint64_t now);
  uint8_t DacDataRead();
  void RestartDacRecord();
  void CollectLineChanges(uint64_t now);
  // How much of the caller's last picture a frame can keep.
  enum class Keep { kAll, kSomeRows, kNothing };
  Keep ComparePicture(uint64_t frame_number, const host::Frame* frame,
                      const host::TextSnapshot* text);
  void RenderBlank(uint32_t rgb, host::Frame* frame);
  // The scan-out, of every row or (`rows`, `only` not null) of the rows flagged.
  void RenderText(uint64_t frame_number, host::Frame* frame, host::TextSnapshot* text,
                  const std::vector<uint8_t>* rows);
  void RenderGraphics(host::Frame* frame, const std::vector<uint8_t>* only);
  // The rows whose source in memory (or, in text, whose blinking) differs
  // from the last picture's, with registers and DAC the same: false when
  // that cannot be told row by row.
  bool FindChangedTextRows(uint64_t frame_number, uint8_t last_phase,
                           const uint8_t* last_text, std::vector<uint8_t>* rows);
  bool FindChangedGraphicsRows(const uint8_t* last_planes, size_t last_size,
                               std::vector<uint8_t>* rows);
  // The steps of RenderGraphics.
  struct GraphicsLayout;
  struct LineSource;
  GraphicsLayout ReadGraphicsLayout();
  void TraceLineSources(const GraphicsLayout& g);
  bool RowsAlike(const GraphicsLayout& g) const;
  void ScanOutLine(const GraphicsLayout& g, const LineSource& src, const uint32_t* colours,
                   uint32_t* out) const;
  uint32_t MemoryAddress(uint32_t counter) const;
  uint8_t* crtc_index_for(uint16_t port) {
    // The CRTC answers at 3D4h/3D5h in colour and at 3B4h/3B5h in mono
    // emulation, chosen by bit 0 of the miscellaneous output register.
    const bool colour = (misc_ & port::kColourAddressing) != 0;
    return colour == port::IsColourPort(port) ? &crtc_index_ : nullptr;
  }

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

  // The DAC as the current frame began, and what changed since.
  std::array<uint8_t, 768> frame_start_dac_{};
  std::vector<DacChange> dac_changes_;
  std::vector<LineChange> line_changes_;  // scratch of Render
  struct LineSource {
    uint32_t counter;  // memory address counter at the start of the line
    int pan;           // pixels
  };
  std::vector<LineSource> line_sources_;  // scratch of RenderGraphics

  // What the last picture was made from, so that a frame showing the same
  // is not scanned out again (most frames of a text screen, a still
  // picture): the registers and DAC, and a copy of the memory shown.
  struct LastPicture {
    bool valid = false;
    const uint32_t* pixels = nullptr;  // the caller's picture and characters
    size_t pixel_count = 0;
    const uint8_t* chars = nullptr;
    std::vector<uint8_t> registers;
    std::vector<uint8_t> memory;
  };
  LastPicture last_;
  std::vector<uint8_t> registers_scratch_;
  std::vector<uint8_t> changed_rows_;  // scratch of Render
  int changed_rows_step_ = 1;          // scan lines a flagged row stands for

  VgaTiming timing_;
  bool timing_valid_ = false;
  uint64_t timing_generation_ = 0;
  uint64_t last_picture_ = 0;  // the number given to the last picture made
  uint64_t beam_origin_ns_ = 0;  // when scan line 0 of a frame began
  // The status bits and their next change, set to the timing on first use.
  BeamClock beam_;
  bool beam_set_ = false;
};

}  // namespace vpc
