#include "vpc/host/audio_out.h"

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

}  // namespace

AudioOut::~AudioOut() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOut::Open(int volume, std::string* why) {
  ring_.assign(kRingFrames * 2, 0);
  volume_ = gain_ = std::clamp(volume, 0, 100) / 100.0f;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &AudioOut::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    *why = SDL_GetError();
    return false;
  }
  return true;
}

void AudioOut::Push(const int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) ring_[(head_ + queued_ + i) % ring_.size()] = samples[i];
  queued_ += count;
}

void AudioOut::PushSilence(size_t frames) {
  const std::vector<int16_t> zeros(frames * 2, 0);
  Push(zeros.data(), zeros.size());
  silence_ahead_ = QueuedFrames();
}

void AudioOut::Queue(const int16_t* stereo, size_t frames) {
  if (device_ == 0 || frames == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames = std::min(frames, kRingFrames - kCushionFrames);
    if (QueuedFrames() > kMostQueuedFrames || QueuedFrames() + frames > kRingFrames) {
      // Sound made faster than it plays (the host's sound clock runs slow,
      // or the clock was re-based): drop it rather than let the delay grow.
      ++overruns_;
      head_ = queued_ = 0;
      PushSilence(kCushionFrames);
    } else if (QueuedFrames() == 0) {
      if (started_) ++underruns_;
      PushSilence(kCushionFrames);
    }
    Push(stereo, frames * 2);
  }
  if (!started_) {
    started_ = true;
    SDL_PauseAudioDevice(device_, 0);
  }
}

void AudioOut::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

void AudioOut::SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = std::clamp(volume, 0, 100) / 100.0f;
}

void AudioOut::Callback(void* self, Uint8* stream, int len) {
  static_cast<AudioOut*>(self)->Fill(reinterpret_cast<int16_t*>(stream),
                                     static_cast<size_t>(len) / 4);
}

void AudioOut::Fill(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < frames; ++i) {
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
    if (silence_ahead_ > 0) --silence_ahead_;
    for (int c = 0; c < 2; ++c) {
      const int16_t s = ring_[head_];
      out[2 * i + c] = gain_ == 1.0f ? s : static_cast<int16_t>(std::lround(s * gain_));
      head_ = (head_ + 1) % ring_.size();
    }
    queued_ -= 2;
  }
}

}  // namespace vpc::host
