/*
 * Forwards a sound driver's calls to the running machine, or to the one passed in.
 */
#include "vpc/audio_out.h"

#include "vpc/machine.h"

namespace vpc {

// Tests HavePc() first; the three queries below go straight to Pc().
Machine* RunningMachine() { return HavePc() ? &Pc() : nullptr; }
const SoundCard* InstalledSoundCard() { return Pc().sound_card(); }
bool AudioHeard() { return Pc().AudioHeard(); }
uint64_t VirtualNow() { return Pc().now(); }

void AddAudioSource(Machine& machine, AudioSource* source) { machine.AddAudioSource(source); }
void RemoveAudioSource(Machine& machine, AudioSource* source) {
  machine.RemoveAudioSource(source);
}

}  // namespace vpc
