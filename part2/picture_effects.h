// The picture "qwdat.003" rising into view in a planar mode before the
// music, shown again in mode 13h for the music show to draw on, and
// sinking away after it. Colour 69 is kept black in every showing: the
// music show flashes it.
#pragma once

#include <cstdint>
#include <string>

namespace picture_effects {

inline constexpr char kPictureFile[] = "qwdat.003";
inline constexpr uint8_t kFlashColour = 69;
// The slides' view rows: the picture lies at logical rows 200..399.
inline constexpr uint16_t kRaisedView = 200;
inline constexpr uint16_t kLoweredView = 160;

void PictureSlideIn();
void PictureSlideOut();
void ShowPicture13h(const std::string& fileName);
void OpeningPicture();
void ClosingPicture();

}  // namespace picture_effects
