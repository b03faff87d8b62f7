#include "soundkit/output.h"

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include "vpc/clock.h"

namespace soundkit {
namespace {

constexpr uint64_t kRate = vpc::kMixRate;
constexpr size_t kChunk = 4096;

uint64_t FrameAt(uint64_t ns) { return ns * kRate / vpc::kNsPerSecond; }
// The first host frame of a stretch that the machine says starts at `ns`
// (it rounds the frame's time down).
uint64_t FirstFrameAt(uint64_t ns) {
  return (ns * kRate + vpc::kNsPerSecond - 1) / vpc::kNsPerSecond;
}

}  // namespace

// What the card does to the sound: it converts at its own rate (sampling
// the mix there, so what lies above its range folds back as on the real
// thing), in mono or stereo, at 8 or 16 bits; between its samples the
// output slides linearly, as its analogue stage would smooth it.
class ModuleOutput::CardCharacter {
 public:
  explicit CardCharacter(const OutputFormat& f) : format_(f) {}

  void Process(const float* in, size_t frames, std::vector<float>* out) {
    const uint32_t rate = static_cast<uint32_t>(std::min<uint64_t>(format_.rate, kRate));
    const size_t had = out->size();
    out->resize(had + 2 * frames);
    float* o = out->data() + had;
    for (size_t i = 0; i < frames; ++i) {
      phase_ += rate;
      if (phase_ >= kRate) {
        phase_ -= kRate;
        float l = in[2 * i], r = in[2 * i + 1];
        if (!format_.stereo) l = r = (l + r) / 2;
        previous_[0] = current_[0];
        previous_[1] = current_[1];
        current_[0] = Convert(l);
        current_[1] = Convert(r);
      }
      const float t = static_cast<float>(phase_) / kRate;
      o[2 * i] = previous_[0] + (current_[0] - previous_[0]) * t;
      o[2 * i + 1] = previous_[1] + (current_[1] - previous_[1]) * t;
    }
  }

 private:
  float Convert(float v) const {
    v = std::clamp(v, -1.0f, 1.0f);
    return format_.sixteen_bit ? v : std::round(v * 127.0f) / 127.0f;
  }

  OutputFormat format_;
  uint64_t phase_ = 0;
  float previous_[2] = {0, 0};
  float current_[2] = {0, 0};
};

ModuleOutput::ModuleOutput(const OutputFormat& format, bool audible)
    : audible_(audible), card_(std::make_unique<CardCharacter>(format)) {}

ModuleOutput::~ModuleOutput() = default;

void ModuleOutput::Play(openmpt::module_ext* song, uint64_t now_ns) {
  song_ = song;
  song_->set_repeat_count(-1);  // round and round, as a tracker plays
  song_->set_position_order_row(0, 0);
  // Unheard, the song is still mixed in full: a muted channel would skip
  // what its effects do to the song's timing. Only the mixing's finish,
  // which never moves a row, is saved on.
  if (!audible_) {
    song_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    song_->set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
  }
  start_frame_ = FrameAt(now_ns);
  rendered_ = 0;
  pending_.clear();
  pending_from_ = 0;
}

void ModuleOutput::Stop() {
  song_ = nullptr;
  pending_.clear();
}

SongPosition ModuleOutput::PositionAt(uint64_t now_ns) {
  if (!song_) return {};
  RenderSongTo(FrameAt(now_ns));
  return {song_->get_current_order(), song_->get_current_pattern(), song_->get_current_row()};
}

void ModuleOutput::RenderSongTo(uint64_t host_frame) {
  if (host_frame <= start_frame_) return;
  const uint64_t target = host_frame - start_frame_;
  while (rendered_ < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, target - rendered_));
    scratch_.assign(2 * n, 0.0f);
    size_t done = audible_ ? song_->read_interleaved_stereo(static_cast<int32_t>(kRate), n,
                                                             scratch_.data())
                           : song_->read(static_cast<int32_t>(kRate), n, scratch_.data());
    // A song that stops itself stays silent for the rest of the time.
    if (done == 0) done = n;
    if (audible_) card_->Process(scratch_.data(), done, &pending_);
    rendered_ += done;
  }
}

void ModuleOutput::Render(uint64_t start_ns, size_t frames, int32_t* stereo) {
  if (!song_) return;
  const uint64_t first = FirstFrameAt(start_ns);
  RenderSongTo(first + frames);
  if (!audible_) return;
  // The stretch's frames from the first the pending sound holds, as far
  // as it reaches.
  const uint64_t held_from = start_frame_ + pending_from_;
  const size_t skip = static_cast<size_t>(std::min<uint64_t>(
      frames, held_from > first ? held_from - first : 0));
  const size_t at = static_cast<size_t>(first + skip - held_from);
  const size_t held = pending_.size() / 2;
  const size_t count = at < held ? std::min(frames - skip, held - at) : 0;
  for (size_t i = 0; i < 2 * count; ++i)
    stereo[2 * skip + i] += static_cast<int32_t>(std::lrint(pending_[2 * at + i] * 32767.0f));
  // What was mixed is gone; keep what a position query rendered ahead.
  if (first + frames > start_frame_) {
    const uint64_t mixed_to = first + frames - start_frame_;
    const size_t drop = static_cast<size_t>(
        std::min<uint64_t>(mixed_to - pending_from_, pending_.size() / 2));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(2 * drop));
    pending_from_ += drop;
  }
}

}  // namespace soundkit
