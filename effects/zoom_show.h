// A picture zoomed into place: a source window larger than the picture is
// scaled down to the screen and shrinks a pixel a frame until it is 1:1.
#pragma once

#include <string>

namespace zoom_show {

// Starts on whatever the DAC shows (the caller makes every colour red) and
// ends on the clean picture in its own palette.
void ZoomPictureShow(const std::string& name);

}  // namespace zoom_show
