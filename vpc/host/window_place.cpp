#include "vpc/host/window_place.h"

#include <fstream>
#include <sstream>

namespace vpc::host {
namespace {

constexpr int kLargestSide = 16384;

bool SideFits(int side) { return side >= 1 && side <= kLargestSide; }

}  // namespace

bool ReadWindowPlace(const std::string& file, WindowPlace* place) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  std::istringstream fields(line);
  WindowPlace read;
  int full = -1;
  std::string rest;
  if (!(fields >> read.x >> read.y >> read.w >> read.h >> full) || (fields >> rest)) return false;
  if (!SideFits(read.w) || !SideFits(read.h) || (full != 0 && full != 1)) return false;
  read.full_screen = full == 1;
  *place = read;
  return true;
}

bool WriteWindowPlace(const std::string& file, const WindowPlace& place) {
  std::ofstream out(file, std::ios::trunc);
  out << place.x << ' ' << place.y << ' ' << place.w << ' ' << place.h << ' '
      << (place.full_screen ? 1 : 0) << '\n';
  out.close();
  return static_cast<bool>(out);
}

}  // namespace vpc::host
