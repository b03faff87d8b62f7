// Jokes framed around the effects: the fake crash after the checks, the
// fool part where the fool options lead, and the red screen before the
// second picture's zoom.
#pragma once

namespace pranks {

// Digit frames, a white flash, a "PROGRAM TERMINATED" screen, the smiley.
// Ends in 80 × 25 text with the smiley's last frame.
void FakeCrash();
// An insult, the speaker plasma and a restart.
[[noreturn]] void FoolPart();
// In mode 13h: every colour red, then the second picture's zoom show.
void RedPictureShow();

}  // namespace pranks
