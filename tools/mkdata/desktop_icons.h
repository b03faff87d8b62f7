// The icons a desktop shows for the installed show (menu, task bar, file
// manager), at the sizes desktops look for: the web page's icon square,
// enlarged by whole pixels or averaged down.
#pragma once

#include <string>
#include <vector>

namespace mkdata {

// The sides in pixels, smallest first; each is written as icon-SIDE.png.
const std::vector<int>& DesktopIconSides();
// Writes them into `folder` (which must exist); throws on failure.
void WriteDesktopIcons(const std::string& folder);

}  // namespace mkdata
