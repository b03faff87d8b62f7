// Scan-out: what the card puts on the screen for one frame, from its
// registers, its memory and the DAC as it changed while the frame was
// scanned.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "vpc/vga/registers.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;
namespace {

// Picture numbers go on from a start no other program's card shares, so a
// window shown by one program after another never takes a new picture for
// the last one it had.
uint64_t NextPictureNumber(uint64_t* last) {
  if (*last == 0) {
    *last = static_cast<uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()) << 16;
  }
  return ++*last;
}

}  // namespace

void Vga::Render(uint64_t frame_number, uint64_t now, host::Frame* frame,
                 host::TextSnapshot* text) {
  // A sequencer held in reset or with the screen turned off sends no
  // pixels; with the palette-address-source bit clear the attribute
  // controller sends only the overscan colour.
  const bool off = (seq_[kSeqReset] & 0x03) != 0x03 || (seq_[kSeqClocking] & kScreenOff) != 0;
  if (off || (ac_index_ & 0x20) == 0) {
    last_.valid = false;
    text->columns = text->rows = 0;
    text->chars.clear();
    const uint32_t rgb = off ? 0 : WidenDac(&dac_[(ac_[kAcOverscan] & pel_mask_) * 3]);
    const int w = frame->width, h = frame->height;
    const bool was_same_blank = frame->mode_name == "blank" && !frame->pixels.empty() &&
                                frame->pixels[0] == rgb;
    RenderBlank(rgb, frame);
    if (!(was_same_blank && frame->width == w && frame->height == h)) {
      frame->picture = NextPictureNumber(&last_picture_);
      frame->changed_since = 0;
      frame->changed_rows.clear();
    }
    return;
  }
  const Keep keep = ComparePicture(frame_number, frame, text);
  if (keep == Keep::kAll) return;
  const uint64_t last_picture = frame->picture;
  frame->picture = NextPictureNumber(&last_picture_);
  text->columns = text->rows = 0;
  text->chars.clear();
  CollectLineChanges(now);
  // Where only some rows' memory changed, the others stand as they were.
  const std::vector<uint8_t>* rows = keep == Keep::kSomeRows ? &changed_rows_ : nullptr;
  if (IsTextMode()) {
    RenderText(frame_number, frame, text, rows);
  } else {
    RenderGraphics(frame, rows);
  }
  frame->changed_since = rows ? last_picture : 0;
  if (rows) {
    frame->changed_rows = *rows;
  } else {
    frame->changed_rows.clear();
  }
  // A picture with colours changed part-way down is kept by no later frame.
  last_.valid = dac_changes_.empty();
  last_.pixels = frame->pixels.data();
  last_.pixel_count = frame->pixels.size();
  last_.chars = text->chars.data();
}

Vga::Keep Vga::ComparePicture(uint64_t frame_number, const host::Frame* frame,
                              const host::TextSnapshot* text) {
  std::vector<uint8_t>& regs = registers_scratch_;
  regs.clear();
  auto add = [&regs](const auto& a) { regs.insert(regs.end(), a.begin(), a.end()); };
  add(seq_);
  add(crtc_);
  add(gc_);
  add(ac_);
  add(dac_);
  // The blink phases of the cursor and of blinking text, last.
  const uint8_t phase = IsTextMode() ? BlinkPhase(frame_number) : 0;
  regs.insert(regs.end(), {misc_, pel_mask_, phase});
  // The memory the scan-out can reach: the text cells and the font, or in
  // doubleword chain-4 modes a quarter of the planes.
  const bool text_mode = IsTextMode();
  const bool quarter = (seq_[kSeqMemoryMode] & kChain4) && (crtc_[kUnderline] & kDoublewordMode);
  const uint8_t* memory = text_mode ? text_.data() : planes_.data();
  const size_t size = text_mode ? text_.size() : quarter ? kPlaneBytes : planes_.size();
  // The caller's picture must still be the one made last time, with no
  // colour changed part-way down.
  const bool same_picture = last_.valid && last_.pixels == frame->pixels.data() &&
                            last_.pixel_count == frame->pixels.size() &&
                            last_.chars == text->chars.data() && dac_changes_.empty() &&
                            last_.memory.size() == size + (text_mode ? font_.size() : 0);
  const bool same_registers =
      same_picture && last_.registers.size() == regs.size() &&
      std::equal(regs.begin(), regs.end() - 1, last_.registers.begin());
  const bool same_font = same_registers &&
                         (!text_mode || std::equal(font_.begin(), font_.end(),
                                                   last_.memory.begin() + size));
  const bool same_phase = same_registers && regs.back() == last_.registers.back();
  if (same_font && same_phase && std::equal(memory, memory + size, last_.memory.begin())) {
    return Keep::kAll;
  }
  Keep keep = Keep::kNothing;
  if (same_font) {
    const bool found =
        text_mode ? FindChangedTextRows(frame_number, last_.registers.back(),
                                        last_.memory.data(), &changed_rows_)
                  : FindChangedGraphicsRows(last_.memory.data(), size, &changed_rows_);
    if (found) keep = Keep::kSomeRows;
  }
  last_.registers.swap(regs);
  last_.memory.assign(memory, memory + size);
  if (text_mode) last_.memory.insert(last_.memory.end(), font_.begin(), font_.end());
  return keep;
}

void Vga::CollectLineChanges(uint64_t now) {
  // The frame that is being scanned at `now` began at its scan line 0; a
  // change made before that shows from the top, one made on line L from
  // line L + 1 (the beam is past the start of L by then).
  const VgaTiming& t = Timing();
  const double since = static_cast<double>(now - beam_origin_ns_);
  const double frame_start =
      static_cast<double>(beam_origin_ns_) + std::floor(since / t.frame_ns) * t.frame_ns;
  line_changes_.clear();
  for (const DacChange& c : dac_changes_) {
    int line = 0;
    const double at = static_cast<double>(c.at_ns);
    if (at >= frame_start) {
      line = static_cast<int>(std::min<double>((at - frame_start) / t.line_ns,
                                               t.lines_total)) + 1;
    }
    line_changes_.push_back({line, c.index, WidenDac(c.rgb.data())});
  }
}

void Vga::RenderBlank(uint32_t rgb, host::Frame* frame) {
  const VgaTiming& t = Timing();
  frame->width = t.chars_displayed * (IsTextMode() ? t.dots_per_char : 4);
  frame->height = t.lines_displayed;
  frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height, rgb);
  frame->mode_name = "blank";
}

}  // namespace vpc
