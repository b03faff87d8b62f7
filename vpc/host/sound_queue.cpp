#include "vpc/host/sound_queue.h"

#include <algorithm>
#include <cmath>

#include "vpc/host/host.h"

namespace vpc::host {
namespace {

constexpr size_t kCushionFrames = kAudioRate * 60 / 1000;    // after a start or a run-dry
constexpr size_t kMostQueuedFrames = kAudioRate * 200 / 1000; // beyond this it is cut back
constexpr size_t kRingFrames = kAudioRate;                     // room for a second
// A full fade (silence to full level) takes 5 ms: short enough to be
// "at once", long enough that the step is not heard as a click.
constexpr size_t kFadeFrames = kAudioRate * 5 / 1000;
constexpr float kGainStep = 1.0f / kFadeFrames;
// Silence this long lets the device rest: beyond the longest queue, and
// long enough that a device is not stopped between two notes.
constexpr size_t kQuietFrames = kAudioRate;

bool Silent(const int16_t* stereo, size_t frames) {
  return std::all_of(stereo, stereo + frames * 2, [](int16_t s) { return s == 0; });
}

}  // namespace

SoundQueue::SoundQueue(int volume) {
  ring_.assign(kRingFrames * 2, 0);
  volume_ = gain_ = std::clamp(volume, 0, 100) / 100.0f;
}

void SoundQueue::Push(const int16_t* samples, size_t count) {
  // In at most two pieces: up to the ring's end, and on from its start.
  size_t at = (head_ + queued_) % ring_.size();
  for (size_t done = 0; done < count;) {
    const size_t piece = std::min(count - done, ring_.size() - at);
    std::copy(samples + done, samples + done + piece, ring_.begin() + static_cast<ptrdiff_t>(at));
    done += piece;
    at = 0;
  }
  queued_ += count;
}

void SoundQueue::PushSilence(size_t frames) {
  const std::vector<int16_t> zeros(frames * 2, 0);
  Push(zeros.data(), zeros.size());
  silence_ahead_ = QueuedFrames();
}

void SoundQueue::Queue(const int16_t* stereo, size_t frames) {
  if (frames == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool silent = Silent(stereo, frames);
  silent_in_ = silent ? silent_in_ + frames : 0;
  if (resting_) {
    if (silent) {
      stream_in_ += frames;
      stream_out_ += frames;
      return;
    }
    // Plain silence, the stream's own as far as anyone hears: no fade, and
    // no dry spell counted.
    resting_ = false;
    const std::vector<int16_t> zeros(kCushionFrames * 2, 0);
    Push(zeros.data(), zeros.size());
  }
  const size_t taken = std::min(frames, kRingFrames - kCushionFrames);
  if (QueuedFrames() > kMostQueuedFrames || QueuedFrames() + taken > kRingFrames) {
    // Sound made faster than it plays (the host's sound clock runs slow,
    // or the clock was re-based): drop it rather than let the delay grow.
    ++overruns_;
    stream_dropped_ += stream_queued_;
    stream_queued_ = 0;
    head_ = queued_ = 0;
    PushSilence(kCushionFrames);
  } else if (QueuedFrames() == 0) {
    if (started_) ++underruns_;
    PushSilence(kCushionFrames);
  }
  Push(stereo, taken * 2);
  stream_in_ += frames;
  stream_dropped_ += frames - taken;
  stream_queued_ += taken;
  started_ = true;
}

void SoundQueue::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

void SoundQueue::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = std::clamp(volume, 0, 100) / 100.0f;
}

size_t SoundQueue::FillSteady(int16_t* out, size_t frames) {
  // Nothing fades while the level is where it glides to, nothing pauses,
  // no cushion is ahead and more than a fade is queued: each frame is the
  // queue's next, scaled, until the fade-out before the queue's end.
  const size_t left = queued_ / 2;
  if (paused_ || silence_ahead_ > 0 || left <= kFadeFrames || gain_ != volume_) return 0;
  const size_t n = std::min(frames, left - kFadeFrames);
  const size_t played = std::min(n, stream_queued_);
  stream_queued_ -= played;
  stream_out_ += played;
  for (size_t done = 0; done < 2 * n;) {
    const size_t piece = std::min(2 * n - done, ring_.size() - head_);
    const int16_t* in = ring_.data() + head_;
    if (gain_ == 1.0f) {
      std::copy(in, in + piece, out + done);
    } else {
      for (size_t i = 0; i < piece; ++i)
        out[done + i] = static_cast<int16_t>(std::lround(in[i] * gain_));
    }
    done += piece;
    head_ = (head_ + piece) % ring_.size();
  }
  queued_ -= 2 * n;
  return n;
}

void SoundQueue::Fill(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < frames; ++i) {
    // Most of the time the sound just plays on: that in bulk.
    if (const size_t n = FillSteady(out + 2 * i, frames - i)) {
      i += n - 1;
      continue;
    }
    // Sound that is about to run out (paused, or a busy host) fades out
    // over what is left of it, however little that is, so that its end is
    // never a step; what comes after a dry spell fades in again.
    const size_t left = queued_ / 2;
    const bool ending = paused_ || left <= kFadeFrames || silence_ahead_ > 0;
    const float target = ending ? 0.0f : volume_;
    const float down = left == 0 ? gain_ : std::max(kGainStep, gain_ / static_cast<float>(left));
    if (gain_ < target) gain_ = std::min(target, gain_ + kGainStep);
    if (gain_ > target) gain_ = std::max(target, gain_ - down);
    // Paused and faded out: the stream keeps its place.
    if ((paused_ && gain_ == 0.0f) || queued_ == 0) {
      out[2 * i] = out[2 * i + 1] = 0;
      continue;
    }
    if (silence_ahead_ > 0) {
      --silence_ahead_;
    } else if (stream_queued_ > 0) {
      --stream_queued_;
      ++stream_out_;
    }
    for (int c = 0; c < 2; ++c) {
      const int16_t s = ring_[head_];
      out[2 * i + c] = gain_ == 1.0f ? s : static_cast<int16_t>(std::lround(s * gain_));
      head_ = (head_ + 1) % ring_.size();
    }
    queued_ -= 2;
  }
}

bool SoundQueue::Quiet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !resting_ && silent_in_ >= kQuietFrames && silent_in_ >= QueuedFrames();
}

void SoundQueue::Rest() {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_out_ += stream_queued_;
  stream_queued_ = 0;
  head_ = queued_ = 0;
  silence_ahead_ = 0;
  resting_ = true;
}

bool SoundQueue::Resting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resting_;
}

uint64_t SoundQueue::queued_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_in_;
}
uint64_t SoundQueue::played_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_out_;
}
uint64_t SoundQueue::dropped_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_dropped_;
}
int SoundQueue::underruns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return underruns_;
}
int SoundQueue::overruns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overruns_;
}

}  // namespace vpc::host
