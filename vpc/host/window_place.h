// Where the window stood and how it was shown, kept in a small file so that
// the next program's window opens the same way: the launcher runs the parts
// one after the other, each with a window of its own.
#pragma once

#include <string>

namespace vpc::host {

struct WindowPlace {
  int x = 0, y = 0;  // the windowed position and size, also while full screen
  int w = 0, h = 0;
  bool full_screen = false;
};

// The file holds one line, "X Y W H FULL" (FULL 0 or 1). False when it is
// missing, not a regular file, unreadable or holds anything else, sizes
// outside 1..16384 included.
bool ReadWindowPlace(const std::string& file, WindowPlace* place);

// Replaces the file whole (a symlink stays a link to the new file); false
// with `why` when it cannot be written, the old file then left as it was.
bool WriteWindowPlace(const std::string& file, const WindowPlace& place, std::string* why);

}  // namespace vpc::host
