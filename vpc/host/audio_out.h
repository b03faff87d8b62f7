// The window's sound: the virtual PC's stream, played through SDL's
// callback so that a pause can fade it out and back in (no click) and the
// volume can change smoothly while it plays.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

  // Sound for the virtual time that just passed (stereo frames).
  void Queue(const int16_t* stereo, size_t frames);

  // Paused, the sound fades out within a few milliseconds and then holds
  // its place; resumed, it fades back in from there.
  void SetPaused(bool paused);
  // 0 to 100; the level glides to it over a few milliseconds.
  void SetVolume(int volume);

  int underruns() const { return underruns_; }
  int overruns() const { return overruns_; }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  void Fill(int16_t* out, size_t frames);
  size_t QueuedFrames() const { return queued_ / 2; }
  void Push(const int16_t* samples, size_t count);
  void PushSilence(size_t frames);

  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;
  std::vector<int16_t> ring_;  // interleaved samples
  size_t head_ = 0, queued_ = 0;
  bool paused_ = false;
  bool started_ = false;
  float gain_ = 1.0f;    // now, per sample
  float volume_ = 1.0f;  // where it glides to while playing
  size_t silence_ahead_ = 0;  // frames of a cushion before the sound goes on
  int underruns_ = 0, overruns_ = 0;
};

}  // namespace vpc::host
