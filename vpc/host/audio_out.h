// The window's sound: the virtual PC's stream, played through SDL's
// callback so that a pause can fade it out and back in (no click) and the
// volume can change smoothly while it plays.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vpc/host/sound_queue.h"

namespace vpc::host {

class AudioOut {
 public:
  AudioOut() = default;
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Opens the default output device; false with SDL's reason in `why`.
  bool Open(int volume, std::string* why);
  bool IsOpen() const { return device_ != 0; }
  // Closed through a silence (SoundQueue::Rest): nothing waits for sound.
  bool Resting() const { return queue_ && queue_->Resting(); }
  // The device could not be opened again after a rest: why, else empty.
  const std::string& lost_why() const { return lost_why_; }

  // Sound for the virtual time that just passed (stereo frames).
  void Queue(const int16_t* stereo, size_t frames);

  // Paused, the sound fades out within a few milliseconds and then holds
  // its place; resumed, it fades back in from there.
  void SetPaused(bool paused);
  // 0 to 100; the level glides to it over a few milliseconds.
  void SetVolume(int volume);

  int underruns() const { return queue_ ? queue_->underruns() : 0; }
  int overruns() const { return queue_ ? queue_->overruns() : 0; }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  bool OpenDevice(std::string* why);

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<SoundQueue> queue_;
  bool started_ = false;
  std::string lost_why_;
};

}  // namespace vpc::host
