// What reaches the screen, and when: a window uploads and presents a
// picture only when it changed, or when the window needs it drawn again
// (uncovered, resized, switched to full screen). The virtual PC's frames
// go on at their own rate either way.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vpc/host/host.h"

namespace vpc::host {

// Where pictures go: a real window's renderer, or a test's counter.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Takes the picture for drawing; false when it could not. Only rows
  // `first_row` to `last_row` differ from the picture uploaded before;
  // all of them when `whole` (a new size, a lost window, the first one).
  // A picture whose changes lie apart comes in several uploads, one for
  // each run of changed rows, before one Show.
  virtual bool Upload(const Frame& frame, int first_row, int last_row, bool whole) = 0;
  // Whether a `width` x `height` picture is drawn exactly as the same
  // picture with each of its rows twice is: then a picture of either
  // height goes up as the rows that differ from the other's.
  virtual bool DoubledAlike(int /*width*/, int /*height*/) { return false; }
  // Puts what was uploaded since the last Show on the screen.
  virtual void Show() = 0;
};

class PictureGate {
 public:
  explicit PictureGate(Presenter* presenter) : presenter_(presenter) {}

  // A frame of the virtual PC ended: uploads it when it differs from the
  // picture on the screen, or when a redraw is due. True when it did.
  bool Offer(const Frame& frame);

  // The window's content was lost or its size changed: the next offer or
  // Redraw draws again, even an unchanged picture.
  void Invalidate() { stale_ = true; }
  bool Stale() const { return stale_ && !last_.pixels.empty(); }

  // Draws the last picture again when the window needs it (a paused or
  // waiting program offers no frame to do it with). True when it did.
  bool Redraw();

  // The picture last uploaded, as the virtual PC made it.
  const Frame& Last() const { return last_; }

 private:
  bool Same(const Frame& frame) const;
  // The runs of rows of `frame` that differ from the last picture, one
  // of the two twice as tall as the other: compared at the taller height.
  void FindFlippedRuns(const Frame& frame);
  void AddChangedRow(int y);
  // `frame` as the picture shown: all of it, or the rows of runs_.
  void Keep(const Frame& frame, bool whole);

  Presenter* presenter_;
  Frame last_;
  bool stale_ = true;
  std::vector<std::pair<int, int>> runs_;  // of changed rows, first and last
};

}  // namespace vpc::host
