#include "vpc/host/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "vpc/host/host.h"

namespace vpc::host {

bool WavWriter::Open(const std::filesystem::path& path, std::string* why) {
  file_ = fopen(path.c_str(), "wb");
  if (!file_) {
    *why = path.string() + ": " + strerror(errno);
    return false;
  }
  WriteHeader();
  return true;
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || frames == 0) return;
  // WAV is little-endian, as is every host this runs on.
  fwrite(stereo, sizeof(int16_t) * 2, frames, file_);
  frames_ += frames;
  if (frames_ - frames_at_update_ >= static_cast<uint64_t>(kAudioRate)) {
    WriteHeader();
    frames_at_update_ = frames_;
  }
}

void WavWriter::Silence(uint64_t frames) {
  const std::vector<int16_t> zeros(2 * 4800, 0);
  while (frames > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 4800));
    Write(zeros.data(), n);
    frames -= n;
  }
}

void WavWriter::Close() {
  if (!file_) return;
  WriteHeader();
  fclose(file_);
  file_ = nullptr;
}

void WavWriter::WriteHeader() {
  const uint32_t data_bytes = static_cast<uint32_t>(frames_ * 4);
  uint8_t h[44];
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  memcpy(h, "RIFF", 4);
  put32(4, 36 + data_bytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);                 // fmt chunk size
  put16(20, 1);                  // PCM
  put16(22, 2);                  // channels
  put32(24, kAudioRate);
  put32(28, kAudioRate * 4);     // bytes per second
  put16(32, 4);                  // bytes per frame
  put16(34, 16);                 // bits per sample
  memcpy(h + 36, "data", 4);
  put32(40, data_bytes);
  long end = ftell(file_);
  fseek(file_, 0, SEEK_SET);
  fwrite(h, 1, sizeof h, file_);
  if (end > static_cast<long>(sizeof h)) fseek(file_, end, SEEK_SET);
  fflush(file_);
}

}  // namespace vpc::host
