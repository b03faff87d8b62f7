// Part one's song: a bouncy four-channel loop in A minor that plays under
// the whole show and starts over at its end.
#include "tools/mkdata/instruments.h"
#include "tools/mkdata/mod_file.h"
#include "tools/mkdata/note_text.h"
#include "tools/mkdata/songs.h"

namespace mkdata {
namespace {

// 125 beats a minute, Protracker's own, with a shuffle: the rows of a beat
// take 5, 7, 7 and 5 ticks (speed commands on the hats' odd rows, and one
// on the first row to start the shuffle), 24 ticks a beat as at speed 6.
// Four rows a beat, a bar of 16 rows, four bars (Am F C G) a pattern. Channel 1 drums, 2 hats and
// cymbals, 3 bass, 4 chords, lead or arpeggio. Notes are Protracker's: C-3
// is middle C.
constexpr const char* kSongText = R"(
channels 4

track kick      kick/8:   x
track back      snare/4:  . x                # rows 4 and 12 of a bar
track kickfill  kick/8:   x x x x x x . .
track snarefill snare/2:  . . x . . . x . . . x . . . x . . . x . . . x . x@40 x@44 x@48 x@52 x@56 x@60 x@64 x@64

track swing     hihat/1:  . ~!A07 . ~!A05
track swingin   kick/64:  ~!A05

track hats      hihat/2:  x@30 x@18
track ohats     ohat/4:   . x@28
track crash     crash/64: x@48
track hatsrest  hihat/2:  . x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18 x@30 x@18

track bass      bass/2:   A-1 . A-2 A-1 . A-1 A-2 A-1  F-1 . F-2 F-1 . F-1 F-2 F-1  C-2 . C-3 C-2 . C-2 C-3 C-2  G-1 . G-2 G-1 . G-1 G-2 G-1
track basshalf  bass/4:   A-1 . . A-1  F-1 . . F-1  C-2 . . C-2  G-1 . . G-1

track minors    minor/16: A-2 . . .
track majors    major/16: . F-2 C-2 G-2

track leada     lead/2:   E-3 . C-3 . A-2 . C-3 E-3  F-3 . E-3 . C-3 . A-2 .  G-3 . E-3 . C-3 . E-3 G-3  D-3 . B-2 . G-2 . ^ .
track leadb     lead/2:   A-3 . G-3 . E-3 . G-3 A-3  A-3 . F-3 . C-3 . F-3 .  G-3 . E-3 G-3 C-3 . E-3 .  D-3 B-2 D-3 G-3 . . ^ .
track arp       pluck/1:  A-2 C-3 E-3 A-3 E-3 C-3 A-2 C-3 A-2 C-3 E-3 A-3 E-3 C-3 A-2 C-3  F-2 A-2 C-3 F-3 C-3 A-2 F-2 A-2 F-2 A-2 C-3 F-3 C-3 A-2 F-2 A-2  C-3 E-3 G-3 C-3 G-3 E-3 C-3 E-3 C-3 E-3 G-3 C-3 G-3 E-3 C-3 E-3  G-2 B-2 D-3 G-3 D-3 B-2 G-2 B-2 G-2 B-2 D-3 G-3 D-3 B-2 G-2 B-2

pattern intro:    swingin           hats+swing  basshalf  minors+majors
pattern groove:   kick+back         crash+hatsrest+swing bass minors+majors
pattern tunea:    kick+back         hats+swing  bass      leada
pattern tuneb:    kick+back         ohats+swing bass      leadb
pattern fill:     kickfill+snarefill hats+swing bass      minors+majors
pattern arps:     kick+back         ohats+swing bass      arp
pattern breather: -                 crash+swing basshalf  arp
pattern tuneac:   kick+back         crash+hatsrest+swing bass leada

order: intro groove tunea tuneb groove fill tuneac tuneb
order: arps arps breather fill tuneac tuneb tunea fill
)";

}  // namespace

std::vector<uint8_t> PartOneSong(uint32_t size) {
  Song song;
  song.title = "Quimble Bounce";
  const std::vector<InstrumentName> names = {
      {"kick", 36},  {"snare", 36}, {"hihat", 36}, {"ohat", 36}, {"bass", 12},  {"minor", 24},
      {"major", 24}, {"lead", 24},  {"pluck", 24}, {"crash", 36}};
  song.samples = {Kick(kModC3Rate),          Snare(kModC3Rate),          HiHat(kModC3Rate, false),
                  HiHat(kModC3Rate, true),   Bass(kModC3Rate),           Chord(kModC3Rate, 80, true),
                  Chord(kModC3Rate, 80, false), Lead(kModC3Rate, 32),    Pluck(kModC3Rate)};
  song.fill_sample = [](uint32_t length) { return Crash(kModC3Rate, length); };
  ParseSongText(kSongText, names, song);
  return ModFile(song, size);
}

}  // namespace mkdata
