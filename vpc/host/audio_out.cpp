#include "vpc/host/audio_out.h"

#include "vpc/host/host.h"
#include "vpc/host/quietly.h"

namespace vpc::host {

AudioOut::~AudioOut() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOut::Open(int volume, std::string* why) {
  queue_ = std::make_unique<SoundQueue>(volume);
  return OpenDevice(why);
}

bool AudioOut::OpenDevice(std::string* why) {
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // 21 ms a callback: half the wake-ups of 512 frames, and beside the
  // queue's 60 ms cushion the sound comes no later than the same order.
  want.samples = 1024;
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

void AudioOut::Queue(const int16_t* stereo, size_t frames) {
  if (!queue_ || frames == 0 || (device_ == 0 && !queue_->Resting())) return;
  queue_->Queue(stereo, frames);
  if (device_ == 0) {
    if (queue_->Resting()) return;
    // Sound again after a rest: the device as it was opened at first, and
    // as quietly.
    if (!Quietly([&] { return OpenDevice(&lost_why_); })) return;
    started_ = false;
  } else if (queue_->Quiet()) {
    // A device that plays silence still wakes its thread every few
    // milliseconds: closed, it costs nothing until the next sound.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    queue_->Rest();
    return;
  }
  if (!started_) {
    started_ = true;
    SDL_PauseAudioDevice(device_, 0);
  }
}

void AudioOut::SetPaused(bool paused) {
  if (queue_) queue_->SetPaused(paused);
}

void AudioOut::SetVolume(int volume) {
  if (queue_) queue_->SetVolume(volume);
}

void AudioOut::Callback(void* self, Uint8* stream, int len) {
  static_cast<AudioOut*>(self)->queue_->Fill(reinterpret_cast<int16_t*>(stream),
                                             static_cast<size_t>(len) / 4);
}

}  // namespace vpc::host
