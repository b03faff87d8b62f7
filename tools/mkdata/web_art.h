// The pictures the web page shows around the demo: the cover's picture and
// the page's icons, all cut from part one's title art.
#pragma once

#include <string>
#include <vector>

namespace mkdata {

struct WebArtFile {
  std::string name;
  int width, height;
};

// What WriteWebArt makes, in the order it makes them.
const std::vector<WebArtFile>& WebArtFiles();
// Writes them into `folder` (which must exist); throws on failure.
void WriteWebArt(const std::string& folder);

}  // namespace mkdata
