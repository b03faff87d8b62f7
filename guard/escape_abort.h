// The only way out of the show: Esc during an effect. The effects call
// CheckEscape once a frame; every other key is thrown away here, so no
// effect ever sees one. On Esc the viewer is mocked and the machine
// restarted.
#pragma once

namespace escape_abort {

inline constexpr char kTaunt[] = "Trying to CHEAT eh?? ... Buhahahahahhahaha.......";

void CheckEscape();
// The same, for the greetings scroller, which holds the scroller font: the
// font is released before the screen leaves graphics.
void CheckEscapeFreeFont();

}  // namespace escape_abort
