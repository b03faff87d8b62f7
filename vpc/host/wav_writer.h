// The sound of a capture as a WAV file: 48 kHz stereo 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>

#include "vpc/host/host_files.h"

namespace vpc::host {

// The header's sizes are brought up to date now and then, and the file
// stands at its name from the start, so a run that ends without Close
// still leaves a playable file.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // `at` says what may stand at `path` (kUsersName or kOwnName).
  bool Open(const std::string& path, AtName at, std::string* why);
  // A scratch file beside `path`, removed by Close.
  bool OpenScratch(const std::string& path, std::string* why);
  // The open file (a scratch file stays open until Drop, for a program
  // that is handed it to read).
  int fd() const { return file_.fd(); }
  // False once anything failed to be written; `failure()` says what.
  bool Write(const int16_t* stereo, size_t frames);
  // Silence to the end of a picture that lasts a little longer.
  bool Silence(uint64_t frames);
  uint64_t frames() const { return frames_; }
  bool ok() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // Brings the header up to date and closes; a scratch file stays, open,
  // until Drop. False with `why` when something was not written.
  bool Close(std::string* why);
  // Removes a scratch file.
  void Drop();

 private:
  void WriteHeader();
  void Failed(const std::string& why);

  NewFile file_;
  FILE* out_ = nullptr;
  bool scratch_ = false;
  bool closed_ = false;
  std::string failure_;
  uint64_t frames_ = 0;
  uint64_t frames_at_update_ = 0;
};

}  // namespace vpc::host
