/*
 * Appends stereo samples behind a 44-byte header that is rewritten in place as the sound grows.
 * Both ways of opening reset the counts and write a header for zero frames; Write then adds
 * samples and refreshes the header about once per second of sound. The first failure sticks: later
 * writes are refused, and its reason is the one reported. Close settles the header, but a scratch
 * file's stream stays open until Drop.
 */
#include "vpc/host/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/host/quoted.h"

namespace vpc::host {

bool WavWriter::Open(const std::string& path, AtName at, std::string* why) {
  scratch_ = closed_ = false;
  failure_.clear();
  frames_ = frames_at_update_ = 0;
  if (!file_.Open(path, at, why)) return false;
  out_ = file_.Stream();
  WriteHeader();
  // At its name from the first byte: a killed run still leaves its sound.
  if (!ok() || !file_.CommitNow(why)) {
    // CommitNow is not reached after a failed header, so the reason has to come from here.
    if (!ok()) *why = failure_;
    out_ = nullptr;
    return false;
  }
  return true;
}

bool WavWriter::OpenScratch(const std::string& path, std::string* why) {
  scratch_ = true;
  closed_ = false;
  failure_.clear();
  frames_ = frames_at_update_ = 0;
  if (!file_.OpenScratch(path, ".wav", why)) return false;
  out_ = file_.Stream();
  WriteHeader();
  if (!ok()) {
    *why = failure_;
    return false;
  }
  return true;
}

WavWriter::~WavWriter() {
  std::string why;
  Close(&why);
  Drop();
}

void WavWriter::Failed(const std::string& why) {
  if (failure_.empty()) failure_ = why;
}

bool WavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!out_ || closed_ || !ok()) return false;
  if (frames == 0) return true;
  // WAV is little-endian, as is every host this runs on.
  std::string why;
  // Frames are counted only after they were written, so the header does not claim sound that
  // failed to go out.
  if (!file_.Write(stereo, sizeof(int16_t) * 2 * frames, &why)) {
    Failed(why);
    return false;
  }
  frames_ += frames;
  if (frames_ - frames_at_update_ >= static_cast<uint64_t>(kAudioRate)) {
    WriteHeader();
    frames_at_update_ = frames_;
  }
  return ok();
}

bool WavWriter::Silence(uint64_t frames) {
  const std::vector<int16_t> zeros(2 * 4800, 0);
  while (frames > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 4800));
    if (!Write(zeros.data(), n)) return false;
    frames -= n;
  }
  return true;
}

bool WavWriter::Close(std::string* why) {
  // A second Close changes nothing and repeats the first one's result, which lets the destructor
  // call it freely.
  if (!out_ || closed_) {
    if (!ok()) *why = failure_;
    return ok();
  }
  WriteHeader();
  closed_ = true;
  if (scratch_) {
    if (!ok()) *why = failure_;
    return ok();
  }
  out_ = nullptr;
  std::string closing;
  if (!file_.Close(&closing)) Failed(closing);
  if (!ok()) *why = failure_;
  return ok();
}

void WavWriter::Drop() {
  if (!scratch_) return;
  out_ = nullptr;
  file_.Drop();
}

void WavWriter::WriteHeader() {
  if (!out_ || !ok()) return;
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
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: 48000 frames make 192000
  // data bytes and a size of 192036.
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
  // Writing goes on from the old end. For the first header that end is 0, and the stream already
  // stands right behind the 44 bytes.
  const long end = ftell(out_);
  bool written = fseek(out_, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, out_) == sizeof h;
  if (end > static_cast<long>(sizeof h)) written = written && fseek(out_, end, SEEK_SET) == 0;
  // Without the flush, a killed run could lose the refreshed header in the stream's buffer.
  written = written && fflush(out_) == 0;
  if (!written) Failed(std::string("cannot write ") + QuotedPath(file_.Target().empty()
                                                                     ? file_.FreshName()
                                                                     : file_.Target()) +
                       ": " + strerror(errno));
}

}  // namespace vpc::host
