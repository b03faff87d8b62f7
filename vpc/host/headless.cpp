// The backend for runs nobody watches: the machine runs as fast as it can,
// and what it shows or plays goes only to the recorder. Run from a
// terminal, it keeps one line on stderr up to date with how far the
// program has come, so a long capture is not mistaken for a hang.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "vpc/host/host.h"

namespace vpc::host {

namespace {

class Headless final : public Host {
 public:
  explicit Headless(std::string progress_label)
      : label_(std::move(progress_label)),
        progress_(!label_.empty() && isatty(STDERR_FILENO) == 1) {}

  ~Headless() override {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

  void Present(const Frame&) override {}
  void QueueAudio(const int16_t*, size_t) override {}
  std::vector<KeyStroke> TakeKeys() override { return {}; }
  void SyncTo(uint64_t virtual_ns) override {
    if (!progress_) return;
    // A few times a second is enough for a person, and costs the run nothing.
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_shown_ < std::chrono::milliseconds(200)) return;
    last_shown_ = now;
    shown_ = true;
    const uint64_t tenths = virtual_ns / 100000000;
    std::fprintf(stderr,
                 "\r%s: %" PRIu64 ":%02" PRIu64 ".%" PRIu64
                 " of virtual time done (headless)\033[K",
                 label_.c_str(), tenths / 600, tenths / 10 % 60, tenths % 10);
    std::fflush(stderr);
  }
  bool CloseRequested() const override { return false; }
  bool Interactive() const override { return false; }

 private:
  std::string label_;
  bool progress_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace

std::unique_ptr<Host> MakeHeadless(const std::string& progress_label) {
  return std::make_unique<Headless>(progress_label);
}

}  // namespace vpc::host
