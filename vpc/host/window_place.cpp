/*
 * Keeps a window's place as one line of five integers. Reading checks the whole line before it
 * touches the caller's value; writing hands the finished line to ReplaceFile.
 */
#include "vpc/host/window_place.h"

#include <fstream>
#include <sstream>

#include "vpc/host/host_files.h"

namespace vpc::host {
namespace {

constexpr int kLargestSide = 16384;

bool SideFits(int side) { return side >= 1 && side <= kLargestSide; }

}  // namespace

bool ReadWindowPlace(const std::string& file, WindowPlace* place) {
  const PathLook look = LookAt(file);
  if (look.kind != PathKind::kFile) return false;
  std::ifstream in(look.target);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  std::istringstream fields(line);
  WindowPlace read;
  int full = -1;
  std::string rest;
  // Reading `rest` must fail: "10 20 640 400 0 x" is refused, while trailing blanks pass.
  if (!(fields >> read.x >> read.y >> read.w >> read.h >> full) || (fields >> rest)) return false;
  // Only the sizes are bounded; a position may be negative.
  if (!SideFits(read.w) || !SideFits(read.h) || (full != 0 && full != 1)) return false;
  read.full_screen = full == 1;
  *place = read;
  return true;
}

bool WriteWindowPlace(const std::string& file, const WindowPlace& place, std::string* why) {
  std::ostringstream line;
  line << place.x << ' ' << place.y << ' ' << place.w << ' ' << place.h << ' '
       << (place.full_screen ? 1 : 0) << '\n';
  return ReplaceFile(file, line.str(), why);
}

}  // namespace vpc::host
