// The pictures the web page shows around the demo: the cover's picture and
// the page's icons, all cut from part one's title art.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdata/pictures.h"

namespace mkdata {

// The icon's square in its own palette: the title's sunset with the
// title's first letter standing in it. The desktop's icons are made of it
// too.
Picture TitleIcon();

struct WebArtFile {
  std::string name;
  int width, height;
};

// What WriteWebArt makes, in the order it makes them.
const std::vector<WebArtFile>& WebArtFiles();
// Writes them into `folder` (which must exist); throws on failure.
void WriteWebArt(const std::string& folder);

}  // namespace mkdata
