// Where a frame goes in the window and how it is enlarged to get there:
// always at 4:3, as a CRT showed every mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpc::host {

struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
};

// The picture's place in an `out_w` × `out_h` area, centred, black around.
// Whole-number scale factors (chosen per axis, since few VGA pictures are
// 4:3 in pixels) are used when they stay within 5 % of 4:3 and fill at
// least three quarters of what the exact 4:3 picture would; otherwise the
// picture is the largest exact 4:3 rectangle and some rows or columns come
// out a pixel wider than others.
Placement PlacePicture(int frame_w, int frame_h, int out_w, int out_h);

// The largest exact 4:3 rectangle in the area, centred.
Placement FourByThree(int out_w, int out_h);

enum class ScaleMode {
  kSharp,    // whole-factor enlargement, then a smooth fit to 4:3
  kInteger,  // whole factors only, black borders
  kNearest,  // straight to the 4:3 picture, nearest pixel
};

// "sharp", "integer", "nearest"; false for anything else.
bool ParseScaleMode(const std::string& text, ScaleMode* mode);
const char* ScaleModeName(ScaleMode mode);

// How one frame is drawn into the window's drawable area.
struct ScalePlan {
  Placement picture;          // where the picture goes
  int pre_x = 1, pre_y = 1;   // whole factors the frame is first enlarged by
  bool smooth = false;        // linear filtering from the enlarged frame
};

// sharp: the frame is enlarged by the largest whole factor per axis that
// fits the 4:3 rectangle, then filtered to it: edges stay within one
// pixel, every stroke comes out equally wide.
// integer: the whole factors per axis that give the shape closest to 4:3
// (the largest of those about as close) within the 4:3 rectangle, so
// every pixel is a block of the same size; a frame larger than the window
// is fitted as sharp does.
// nearest: PlacePicture, sampled to the nearest pixel.
ScalePlan PlanScale(ScaleMode mode, int frame_w, int frame_h, int out_w, int out_h);

// `src` (w × h) with each pixel repeated `fx` times across and `fy` down.
void Enlarge(const uint32_t* src, int w, int h, int fx, int fy, std::vector<uint32_t>* out);

// Draws frames into a picture of the plan's size, the plan's way, and
// redraws only the rows a change of some frame rows reaches. Each output
// pixel is one frame pixel or, at the edges `sharp` smooths, a blend of
// two neighbours across and two down, at the cost of one pass over the
// output.
class Scaler {
 public:
  // For frames of `frame_w` × `frame_h` drawn as `plan` says.
  void Prepare(const ScalePlan& plan, int frame_w, int frame_h);
  bool PreparedFor(const ScalePlan& plan, int frame_w, int frame_h) const;

  // Whether a frame `frame_h` rows tall drawn as `once` comes out exactly
  // as the same frame with each row twice drawn as `twice` (as when the
  // VGA shows a low-resolution picture one frame with its rows doubled,
  // the next without): the same place, every output row the same blend.
  static bool DoubledAlike(const ScalePlan& once, int frame_h, const ScalePlan& twice);

  // The output rows that frame rows `first`..`last` reach (false: none).
  bool OutputRows(int first, int last, int* out_first, int* out_last) const;

  // Draws output rows `out_first`..`out_last` of the picture into `dst`,
  // whose row `y` starts `y * pitch` pixels after `dst` (row 0 is the
  // picture's top row).
  void Draw(const uint32_t* frame, int out_first, int out_last, uint32_t* dst,
            size_t pitch);

 private:
  struct Tap {
    int a = 0, b = 0;  // frame pixels (or rows) blended
    uint32_t w = 0;    // weight of b, 0 to 256
  };
  static std::vector<Tap> Taps(int out, int frame, bool smooth);
  void PrepareEdges();
  // Frame row `y` scaled across, from the cache when it is there; `keep`
  // is a cached row that must not be overwritten.
  const uint32_t* Row(const uint32_t* frame, int y, const uint32_t* keep);

  ScalePlan plan_;
  int frame_w_ = 0, frame_h_ = 0;
  std::vector<Tap> cols_, rows_;
  std::vector<int> col_from_;  // cols_[x].a, for the plain cases
  bool col_plain_ = true;      // no column blends
  int col_repeat_ = 0;         // plain, each frame pixel this many times (0: not so)
  // Blends across where each edge between two frame pixels is blended at
  // one weight if at all (as when enlarging): the row's blends are made
  // edge by edge, then each output pixel is taken from the frame row or
  // from those (`col_take_` indexes both, the row first).
  bool col_edges_ = false;
  std::vector<uint16_t> edge_wa_, edge_wb_;  // each edge's weights, byte by byte
  std::vector<int> col_take_;
  std::vector<uint32_t> row_and_edges_;
  std::vector<uint32_t> cache_[2];  // frame rows scaled across
  int cached_[2] = {-1, -1};
};

// A window's scalers: one for each of the last two frame sizes, so that
// pictures that flip between two heights (rows doubled one frame, not the
// next) are not prepared anew at each flip; and whether the two heights
// draw alike, worked out once for the sizes asked.
class WindowScalers {
 public:
  // The scaler for `frame_w` x `frame_h` frames drawn as `plan`.
  Scaler& For(const ScalePlan& plan, int frame_w, int frame_h);
  // Scaler::DoubledAlike for `frame_w` x `frame_h` frames and those twice
  // as tall, each drawn `mode`'s way into `out_w` x `out_h`.
  bool DoubledAlike(ScaleMode mode, int frame_w, int frame_h, int out_w, int out_h);

 private:
  Scaler scalers_[2];
  int used_ = 0;  // the one For gave last
  struct Asked {
    ScaleMode mode = ScaleMode::kSharp;
    int frame_w = 0, frame_h = 0, out_w = 0, out_h = 0;
    bool alike = false;
  };
  Asked asked_;
  bool answered_ = false;
};

}  // namespace vpc::host
