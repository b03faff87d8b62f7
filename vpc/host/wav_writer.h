// The sound of a capture as a WAV file: 48 kHz stereo 16-bit PCM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vpc::host {

// The header's sizes are brought up to date now and then, so a run that
// ends without Close still leaves a playable file.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::filesystem::path& path, std::string* why);
  void Write(const int16_t* stereo, size_t frames);
  // Silence to the end of a picture that lasts a little longer.
  void Silence(uint64_t frames);
  uint64_t frames() const { return frames_; }
  void Close();

 private:
  void WriteHeader();

  FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  uint64_t frames_at_update_ = 0;
};

}  // namespace vpc::host
