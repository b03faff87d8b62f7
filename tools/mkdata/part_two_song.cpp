// Part two's song: eight channels in D minor that build up layer by layer
// while the picture fills with glyphs, drop the beat in at order 11, break
// down at 18 and come back; after order 31 it goes round from order 12.
#include "tools/mkdata/instruments.h"
#include "tools/mkdata/note_text.h"
#include "tools/mkdata/s3m_file.h"
#include "tools/mkdata/songs.h"

namespace mkdata {
namespace {

// Eight rows a beat and a pattern of two bars, at three speeds set by the
// patterns themselves (tempo on the kick's channel, speed on the clap's):
// the build-up, orders 0 to 10, and order 26 at speed 3 and 200 beats a
// minute, rows of 37.5 ms; orders 11 to 25, where the picture flashes, at
// speed 6 and 250, rows of 60 ms, long enough for every flash to be seen
// (a flash holds the picture for 100 ms, more than a row at any faster
// pace); the outro, order 27 on, at speed 3 and 150, rows of 50 ms. So
// orders 0 to 26 take 86.4 s and orders 0 to 27 89.6 s. The kick falls on
// rows 0, 16, 32, 48 and the clap on 8, 24, 40, 56, where the picture
// flashes; orders 17 and 25 roll the snare on rows 58, 60, 62. Even orders
// play Dm | Bb, odd ones F | C. Notes are Scream Tracker's: C-4 is middle C.
//
// Channels: 1 kick, 2 clap, snare and crash, 3 hats, 4 bass, 5 lead,
// 6 and 7 pads, 8 arpeggio, riser and the jump back.
constexpr const char* kSongText = R"(
channels 8
speed 3
tempo 150

track kick      kick/16:   x
track kickhalf  kick/16:   . . x x
track clap      clap/8:    . x
track claphalf  clap/8:    . . . . . x . x
track roll      snare/2:   .*29 x@44 x@52 x@60
track buildup   snare/2:   . . x@12 . . . x@16 . . . x@20 . . . x@24 . x@26 x@28 x@30 x@32 x@34 x@36 x@38 x@40 x@42 x@44 x@46 x@48 x@52 x@56 x@60 x@64
track crash     crash/64:  x@44
track crashmid  crash/32:  . x@44

track hats8     hihat/4:   . x@28
track hats16    hihat/2:   x@16 x@12 x@30 x@12
track ohats     ohat/8:    . x@22

track basslow1  bass/8:    D-2 . . .  A#1 . . .
track basslow2  bass/8:    F-2 . . .  C-2 . . .
track bass1     bass/4:    D-2 . D-3 D-2 . D-2 D-3 .  A#1 . A#2 A#1 . A#1 A#2 .
track bass2     bass/4:    F-2 . F-3 F-2 . F-2 F-3 .  C-2 . C-3 C-2 . C-2 C-3 .

track pad1a     pad/32:    F-4 F-4
track pad1b     pad/32:    A-4 A#4
track pad2a     pad/32:    F-4 E-4
track pad2b     pad/32:    A-4 G-4

track arp1      pluck/2:   D-5 F-5 A-5 D-6 A-5 F-5 D-5 F-5 D-5 F-5 A-5 D-6 A-5 F-5 D-5 F-5  A#4 D-5 F-5 A#5 F-5 D-5 A#4 D-5 A#4 D-5 F-5 A#5 F-5 D-5 A#4 D-5
track arp2      pluck/2:   F-5 A-5 C-6 F-6 C-6 A-5 F-5 A-5 F-5 A-5 C-6 F-6 C-6 A-5 F-5 A-5  C-5 E-5 G-5 C-6 G-5 E-5 C-5 E-5 C-5 E-5 G-5 C-6 G-5 E-5 C-5 E-5
track riser     riser/64:  x@50

track lead1     lead/4:    A-5 . F-5 . D-5 . F-5 A-5  A#5 . A-5 . F-5 . D-5 .
track lead2     lead/4:    C-6 . A-5 . F-5 . A-5 C-6  G-5 . . E-5 D-5 . C-5 .
track softlead1 lead/4:    A-5@24 . F-5@24 . D-5@24 . F-5@24 A-5@24  A#5@24 . A-5@24 . F-5@24 . D-5@24 .
track softlead2 lead/4:    C-6@24 . A-5@24 . F-5@24 . A-5@24 C-6@24  G-5@24 . . E-5@24 D-5@24 . C-5@24 .
track jump      kick/1:    .*63 ~!B0C

track fast      kick/64:   ~!TC8
track beat      kick/64:   ~!TFA
track outro     kick/64:   ~!T96
track three     clap/64:   ~!A03
track six       clap/64:   ~!A06

#        name      kick            clap+snare              hats    bass      lead       pad       pad       arp
pattern  intro1:   fast            three                   -       -         -          pad1a     pad1b     -
pattern  intro2:   fast            three                   -       -         -          pad2a     pad2b     -
pattern  hats1:    fast            three                   hats8   -         -          pad1a     pad1b     -
pattern  bassin2:  fast            three                   hats8   basslow2  -          pad2a     pad2b     -
pattern  ticks1:   fast            three                   hats16  basslow1  -          pad1a     pad1b     -
pattern  arpin2:   fast            three                   hats16  basslow2  -          pad2a     pad2b     arp2
pattern  bassup1:  fast            three                   hats16  bass1     -          pad1a     pad1b     arp1
pattern  leadin2:  fast            three                   hats16  bass2     lead2      pad2a     pad2b     arp2
pattern  lead1:    fast            three                   hats16  bass1     lead1      pad1a     pad1b     arp1
pattern  ohats2:   fast            three                   hats8+ohats bass2 lead2      pad2a     pad2b     arp2
pattern  build1:   fast            buildup+three           hats16  bass1     lead1      pad1a     pad1b     riser
pattern  drop2:    kickhalf+beat   claphalf+crashmid+six   hats16  bass2     lead2      pad2a     pad2b     arp2
pattern  full1:    kick+beat       clap+crash+six          hats16  bass1     lead1      pad1a     pad1b     -
pattern  full2:    kick+beat       clap+six                hats16  bass2     lead2      pad2a     pad2b     -
pattern  fullarp1: kick+beat       clap+six                hats16  bass1     lead1      pad1a     pad1b     arp1
pattern  fullarp2: kick+beat       clap+six                ohats   bass2     lead2      pad2a     pad2b     arp2
pattern  fill2:    kick+beat       clap+roll+six           hats16  bass2     lead2      pad2a     pad2b     arp2
pattern  down1:    beat            crash+six               -       basslow1  softlead1  pad1a     pad1b     arp1
pattern  down2:    beat            six                     -       basslow2  softlead2  pad2a     pad2b     arp2
pattern  back2:    kickhalf+beat   claphalf+six            hats8   bass2     softlead2  pad2a     pad2b     arp2
pattern  rest1:    fast            crash+three             -       basslow1  -          pad1a     pad1b     -
pattern  end2:     kick+outro      clap+three              ohats   bass2     lead2      pad2a     pad2b     arp2+jump
pattern  outarp2:  kick+outro      clap+three              ohats   bass2     lead2      pad2a     pad2b     arp2
pattern  outarp1:  kick+outro      clap+three              hats16  bass1     lead1      pad1a     pad1b     arp1
pattern  outfull2: kick+outro      clap+three              hats16  bass2     lead2      pad2a     pad2b     -

# orders 0-10 build up, 11 drops the beat in at half time
order: intro1 intro2 hats1 bassin2 ticks1 arpin2 bassup1 leadin2 lead1 ohats2 build1 drop2
# 12-17 the beat, 18-20 the breakdown, 21 the beat comes back at half time
order: full1 full2 fullarp1 fullarp2 full1 fill2 down1 down2 down1 back2
# 22-27, then the outro that goes round from order 12
order: full1 full2 fullarp1 fill2 rest1 outarp2 outarp1 outfull2 outarp1 end2
)";

}  // namespace

std::vector<uint8_t> PartTwoSong(uint32_t size) {
  constexpr uint32_t kDrumRate = 44100;
  constexpr uint32_t kToneRate = 16744;  // 64-sample cycles: C-4 at 261.6 Hz
  Song song;
  song.title = "Quimble Glow";
  const std::vector<InstrumentName> names = {
      {"kick", 48}, {"snare", 48}, {"clap", 48}, {"hihat", 48}, {"ohat", 48},  {"bass", 24},
      {"lead", 48}, {"pad", 48},   {"pluck", 48}, {"riser", 48}, {"crash", 48}};
  song.samples = {Kick(kDrumRate),   Snare(kDrumRate),          Clap(kDrumRate),
                  HiHat(kDrumRate, false), HiHat(kDrumRate, true), Bass(kToneRate),
                  Lead(kToneRate, 64), Pad(kToneRate, 320, 0.35), Pluck(kToneRate),
                  Riser(32000, 3.2)};
  song.fill_sample = [](uint32_t length) { return Crash(kDrumRate, length); };
  ParseSongText(kSongText, names, song);
  return S3mFile(song, {7, 8, 10, 7, 6, 3, 12, 9}, size);
}

}  // namespace mkdata
