// The kit's mixer output: the playing song, rendered by libopenmpt for
// exactly the virtual time that passed and mixed into the PC's sound.
//
// The song always runs at the host's rate, whatever the card and whether
// anyone listens, so that its position at a virtual time is the same in
// every run: the card's character (its rate, mono, 8 bits) is put on the
// finished sound. When nobody hears it (headless, no capture, or the "no
// sound" device) the song is rendered exactly as when heard, so that every
// effect that moves its rows does so, and the samples are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "soundkit/devices.h"
#include "vpc/audio_out.h"

namespace openmpt {
class module_ext;
}

namespace soundkit {

struct SongPosition {
  int order = 0;
  int pattern = 0;
  int row = 0;
};

class ModuleOutput : public vpc::AudioSource {
 public:
  ModuleOutput(const OutputFormat& format, bool audible);
  ~ModuleOutput() override;

  // Starts `song` from its beginning at virtual time `now_ns`.
  void Play(openmpt::module_ext* song, uint64_t now_ns);
  void Stop();
  // Where the song is at `now_ns` (not before the last call's time).
  SongPosition PositionAt(uint64_t now_ns);

  void Render(uint64_t start_ns, size_t frames, int32_t* stereo) override;

 private:
  class CardCharacter;
  void RenderSongTo(uint64_t host_frame);

  bool audible_;
  std::unique_ptr<CardCharacter> card_;
  openmpt::module_ext* song_ = nullptr;
  uint64_t start_frame_ = 0;     // the host frame the song's first frame plays at
  uint64_t rendered_ = 0;        // song frames rendered so far
  std::vector<float> pending_;   // rendered, not yet mixed: stereo from song frame pending_from_
  uint64_t pending_from_ = 0;
  std::vector<float> scratch_;
};

}  // namespace soundkit
