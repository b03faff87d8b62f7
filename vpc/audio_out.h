// The virtual PC's sound output as a sound card's driver sees it: the card
// in the machine, and sources that make sound, asked in order for each
// stretch of virtual time and mixed with the speaker into one stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpc {

// Stereo frames per second of the mixed stream.
inline constexpr int kMixRate = 48000;

// Something that makes sound: asked for each stretch of virtual time, in
// order, at kMixRate. It adds into `stereo` (left, right).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Render(uint64_t start_ns, size_t frames, int32_t* stereo) = 0;
  // True when it makes no sound from now on until the program tells it
  // otherwise (a source that plays on by itself never is).
  virtual bool Still() const { return false; }
};

class Machine;
struct SoundCard;

// The machine that runs now, as a handle for the calls below; nullptr when
// none does. A driver keeps it to leave the mix of the machine it joined.
Machine* RunningMachine();

// The sound card in the running machine; nullptr for none.
const SoundCard* InstalledSoundCard();
// True when the running machine's sound goes somewhere (a window or a
// capture): a source may skip making sound nobody hears, but not the time
// it takes.
bool AudioHeard();
// Virtual time now, in nanoseconds: where the mix of the running machine
// stands.
uint64_t VirtualNow();

void AddAudioSource(Machine& machine, AudioSource* source);
void RemoveAudioSource(Machine& machine, AudioSource* source);

}  // namespace vpc
