// The virtual PC's sound output as a sound card's driver sees it: sources
// that make sound, asked in order for each stretch of virtual time and mixed
// with the speaker into one stream.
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
};

}  // namespace vpc
