// The window's sound between the virtual PC and the device: a queue of the
// PC's stream that the device's callback takes from, with the fades of a
// pause, a volume change and a dry spell. No device here: what the
// callback is handed is what Fill writes, and the counters say where in
// the PC's stream it is, whatever the host's load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vpc::host {

class SoundQueue {
 public:
  explicit SoundQueue(int volume);

  // Sound for the virtual time that just passed (stereo frames).
  void Queue(const int16_t* stereo, size_t frames);
  // The device's next `frames` stereo frames.
  void Fill(int16_t* out, size_t frames);

  // Paused, the sound fades out within a few milliseconds and then holds
  // its place; resumed, it fades back in from there.
  void SetPaused(bool paused);
  // 0 to 100; the level glides to it over a few milliseconds.
  void SetVolume(int volume);

  // The stream has been silent for a while, and all that is queued is
  // silence: a device may stop taking sound (and stop waking its thread).
  bool Quiet() const;
  // The device stopped: what is queued (silence) counts as played, and so
  // does the silence that comes meanwhile, which is not kept. The first
  // sound after it is queued behind a cushion of plain silence, at the
  // level it had, as if the device had played on: the device starts again
  // when Resting() turns false.
  void Rest();
  bool Resting() const;

  // Stereo frames of the PC's stream so far: queued, played (handed to the
  // device), and dropped unplayed when the queue was cut back.
  uint64_t queued_frames() const;
  uint64_t played_frames() const;
  uint64_t dropped_frames() const;
  int underruns() const;
  int overruns() const;

 private:
  size_t QueuedFrames() const { return queued_ / 2; }
  void Push(const int16_t* samples, size_t count);
  void PushSilence(size_t frames);
  // The next frames while the sound plays on steadily, in bulk: how many
  // it wrote (0: the frame at hand fades, or waits).
  size_t FillSteady(int16_t* out, size_t frames);

  mutable std::mutex mutex_;
  std::vector<int16_t> ring_;  // interleaved samples
  size_t head_ = 0, queued_ = 0;
  bool paused_ = false;
  bool started_ = false;
  float gain_ = 1.0f;    // now, per sample
  float volume_ = 1.0f;  // where it glides to while playing
  size_t silence_ahead_ = 0;  // frames of a cushion before the sound goes on
  uint64_t stream_in_ = 0, stream_out_ = 0, stream_dropped_ = 0;
  // Frames of the queue that are the PC's (a cushion of silence is not).
  size_t stream_queued_ = 0;
  int underruns_ = 0, overruns_ = 0;
  size_t silent_in_ = 0;  // frames of silence at the end of the stream so far
  bool resting_ = false;
};

}  // namespace vpc::host
