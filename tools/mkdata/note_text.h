// Songs written as text. A song text has these lines ('#' after a blank
// or at the start of a line begins a comment):
//
//   channels 8                 speed 3              tempo 150
//   track NAME INSTRUMENT/STEP: TOKEN TOKEN ...
//   pattern NAME: TRACK TRACK ...   (one a channel; '-' for none; A+B
//                                    puts two tracks on one channel: a
//                                    row that only carries an effect may
//                                    join another track's note)
//   order: PATTERN PATTERN ...      (may be given on several lines)
//
// A track's tokens stand STEP rows apart and repeat until the 64 rows are
// full. A token is '.' (nothing), a note such as C-4 or F#2, 'x' (the
// instrument's own note), '^' (cut the note), or '~' (nothing, but the
// volume or effect that follows applies); a note or 'x' may be followed
// by @VOLUME (0..64) and !EFFECT as a Scream Tracker letter and two hex
// digits (!B0C jumps to order 12). TOKEN*N stands for N of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/mkdata/song.h"

namespace mkdata {

struct InstrumentName {
  std::string name;
  int own_note;  // what 'x' plays
};

// The patterns and orders of `text` into `song`, whose samples are the
// instruments in the order of `instruments`. Throws with the line on error.
void ParseSongText(std::string_view text, const std::vector<InstrumentName>& instruments,
                   Song& song);

}  // namespace mkdata
