// The launcher's host for the parts: the show's one window (or nothing,
// headless), one video of the whole show when VPC_CAPTURE names a video
// file, and, headless at a terminal, one progress line for the whole show.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/host/recorder.h"

namespace qw {

// How far a show has come, as a person at a terminal reads it: the part,
// its virtual time, and once the lengths of every part still to come are
// known, a share and the real time left, estimated from the pace so far.
// With `bound` (keys typed by VPC_KEYS may end a part early) the share is
// what at least was done and the time left what at most remains.
struct ProgressLine {
  std::string part;            // "part one"
  uint64_t part_ns = 0;        // virtual time done in this part
  uint64_t done_before_ns = 0; // virtual time of the parts before it
  std::optional<uint64_t> total_ns;
  bool bound = false;
  double real_seconds = 0;     // real time since the show started
};
// The line for a terminal `columns` wide (0: any width): the whole
// sentence where it fits, shorter wordings where not, and at last cut, so
// that it never reaches the last column, where a terminal would wrap and
// leave a line behind at every update.
std::string FormatProgress(const ProgressLine& line, int columns = 0);

class ShowHost final : public vpc::host::Host {
 public:
  // `window` is the show's window, or nullptr for a headless show.
  // `progress`: headless only, one line on stderr rewritten in place.
  ShowHost(vpc::host::Host* window, bool progress);
  ~ShowHost() override;

  // Records the show into `target` (FILE.mp4, .mkv or .webm). False with
  // `why` when the encoder cannot start; the show then runs unrecorded.
  bool StartCapture(const std::string& target, vpc::host::CaptureSize size, std::string* why);
  // Writes the video: picture and sound end together. False with `why`,
  // empty when the failure was told as it happened.
  bool FinishCapture(std::string* why);
  // A video that cannot be made is said in one line as soon as it fails.
  // Watched, the show goes on unrecorded; headless the run was for the
  // video alone, so it stops the show: the launcher then ends the part
  // (woken by a byte on `wake_fd`) as a stop signal would.
  void WakeWhenTheCaptureStops(int wake_fd) { capture_wake_fd_ = wake_fd; }
  bool CaptureStopsTheShow() const { return capture_failed_ && window_ == nullptr; }

  // A show starts again from its first part (a seek restarts it).
  void BeginShow();
  // The show keys (Left, Right, Page Up, Page Down) go to the launcher:
  // each one writes a byte to `wake_fd`, so that it stops the part and
  // seeks. Without this call they are dropped.
  void WakeOnShowKeys(int wake_fd) { wake_fd_ = wake_fd; }
  bool ShowKeyWaiting() const { return !show_keys_.empty(); }
  std::vector<vpc::host::ShowKey> TakeShowKeys() override;
  // Where the show stands on its time line: the parts before, and this
  // one's virtual time.
  uint64_t show_ns() const { return line_.done_before_ns + part_ns_; }
  // The virtual time of the parts ended so far.
  uint64_t done_ns() const { return line_.done_before_ns; }
  // While the parts run unwatched up to `target_ns` on the show's time
  // line the title says `where` ("greetings 3:47") and how far it has come.
  void Seeking(const std::string& where, uint64_t target_ns);
  bool seeking() const { return !seek_where_.empty(); }
  uint64_t seek_target_ns() const { return seek_target_ns_; }

  // A part starts; `total_ns` is the show's whole length once known.
  void BeginPart(const std::string& spoken, std::optional<uint64_t> total_ns, bool bound);
  // The part ended: its virtual time counts as done.
  void EndPart();
  // The virtual time of the part running or last run.
  uint64_t part_ns() const { return part_ns_; }
  // Wipes the progress line, so that what is printed next stands alone.
  void ClearProgress();
  // True while a progress line may stand on stderr: what a part writes to
  // stderr then goes through Say.
  bool ShowsProgress() const { return progress_; }
  // Writes `text` on stderr below a wiped progress line; any thread.
  void Say(const char* text, size_t size);

  void Present(const vpc::host::Frame& frame) override;
  void QueueAudio(const int16_t* stereo, size_t frames) override;
  std::vector<vpc::host::KeyStroke> TakeKeys() override;
  void SyncTo(uint64_t virtual_ns) override;
  std::optional<int64_t> DueAt(uint64_t virtual_ns) override;
  int EventsFd() const override;
  void Unwatched(uint64_t virtual_ns) override;
  bool CloseRequested() const override;
  bool Interactive() const override;
  bool Records() const override { return capture_ != nullptr && !capture_failed_; }
  void SetTitle(const std::string& title) override;

 private:
  vpc::host::Host* window_;
  bool progress_;
  std::unique_ptr<vpc::host::ShowCapture> capture_;
  bool capture_failed_ = false;
  int capture_wake_fd_ = -1;

  // False (after saying why) once the capture has failed.
  bool CaptureGoesOn(bool fed);
  void TakeWindowsShowKeys();
  // A part shown again after a seek: its own title back.
  void ShownAgain();
  void ShowSeekTitle(bool now);

  int wake_fd_ = -1;
  std::vector<vpc::host::ShowKey> show_keys_;
  std::string title_;        // the part's own
  std::string seek_where_;   // empty: not seeking
  uint64_t seek_target_ns_ = 0;
  std::chrono::steady_clock::time_point seek_title_shown_;

  ProgressLine line_;
  uint64_t part_ns_ = 0;
  bool shown_ = false;
  std::mutex stderr_;  // the progress line and what parts say share it
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace qw
