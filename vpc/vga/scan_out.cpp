// Scan-out: what the card puts on the screen for one frame, from its
// registers, its memory and the DAC as it changed while the frame was
// scanned.
#include <cmath>

#include "vpc/vga/vga.h"

namespace vpc {

void Vga::Render(uint64_t frame_number, uint64_t now, host::Frame* frame,
                 host::TextSnapshot* text) {
  text->columns = text->rows = 0;
  text->chars.clear();
  // A sequencer held in reset or with the screen turned off sends no
  // pixels; with the palette-address-source bit clear the attribute
  // controller sends only the overscan colour.
  if ((seq_[0] & 0x03) != 0x03 || (seq_[1] & 0x20) != 0) {
    RenderBlank(0, frame);
    return;
  }
  if ((ac_index_ & 0x20) == 0) {
    RenderBlank(WidenDac(&dac_[(ac_[0x11] & pel_mask_) * 3]), frame);
    return;
  }
  CollectLineChanges(now);
  if (IsTextMode()) {
    RenderText(frame_number, frame, text);
  } else {
    RenderGraphics(frame);
  }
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
