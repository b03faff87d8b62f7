/*
 * Frames and sound of the running part go on to the window, if there is one, and to the capture
 * until it fails; keys come back from the window. The virtual time a part reports drives the
 * window or, headless, a progress line on stderr. BeginShow resets the time of ended parts,
 * BeginPart starts a part at zero and EndPart adds its time to that sum. Show keys and a headless
 * capture failure are signalled by a byte on a wake-up descriptor. Writers to stderr share one
 * lock, so that messages and the progress line do not mix.
 */
#include "tools/quimbo/show_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>


namespace qw {

namespace {

constexpr uint64_t kNsPerMs = 1000000;

// Tenths of a second as minutes, seconds and tenths: 754 gives "1:15.4". Minutes run on past 59.
std::string Clock(uint64_t tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%" PRIu64, tenths / 600,
                tenths / 10 % 60, tenths % 10);
  return text;
}

std::string MinutesSeconds(uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, seconds / 60, seconds % 60);
  return text;
}

// The width of the terminal on stderr, read at each update so that a
// resized terminal is followed; 80 when it does not say.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

namespace {

// How much of the show is done and how long the rest takes, where known.
struct Share {
  // Empty while the total is unknown or overrun; without it there is no left_seconds either.
  std::optional<uint64_t> percent;
  std::optional<uint64_t> left_seconds;
};

// With 50 of 200 virtual seconds done in 10 real ones, the share is 25% and the pace 5 virtual
// seconds per second, so 150 / 5 = 30 seconds are left. The percentage rounds down: 100 appears
// only when done equals the total.
Share ShareOf(const ProgressLine& line) {
  Share share;
  const uint64_t done = line.done_before_ns + line.part_ns;
  // A part that runs past its known length (a slower start-up screen, say)
  // makes the share unknown rather than wrong.
  if (!line.total_ns || *line.total_ns == 0 || done > *line.total_ns) return share;
  share.percent = done * 100 / *line.total_ns;
  // The pace needs a moment of real time before it says anything.
  if (line.real_seconds >= 1 && done > 0) {
    const double left_virtual = static_cast<double>(*line.total_ns - done);
    const double pace = static_cast<double>(done) / line.real_seconds;  // virtual ns per s
    share.left_seconds = static_cast<uint64_t>(left_virtual / pace + 0.5);
  }
  return share;
}

// The share in words, or in signs where the terminal is narrow.
struct ShareWords {
  // When the total is only an upper bound, the share computed from it is a lower bound and the
  // time left an upper one, hence the opposite words.
  const char* at_least;
  const char* plain;
  const char* at_most;
  const char* about;
};
constexpr ShareWords kWords = {", at least ", ", ", ", at most ", ", about "};
constexpr ShareWords kSigns = {", >=", ", ", ", <=", ", ~"};

// For 25% and 30 seconds left, a bound gives ", at least 25%, at most 0:30 left" in words; an
// exact total gives ", 25%, ~0:30 left" in signs.
std::string ShareText(const Share& share, bool bound, const ShareWords& words) {
  if (!share.percent) return "";
  std::string text = (bound ? words.at_least : words.plain) + std::to_string(*share.percent) + "%";
  if (share.left_seconds)
    text += (bound ? words.at_most : words.about) + MinutesSeconds(*share.left_seconds) + " left";
  return text;
}

}  // namespace

// Tries the wordings from longest to shortest and takes the first that fits. A width of zero or
// less means no limit.
std::string FormatProgress(const ProgressLine& line, int columns) {
  const Share share = ShareOf(line);
  const std::string done = line.part + " " + Clock(line.part_ns / (100 * kNsPerMs));
  const std::string wordings[] = {
      "quimbo: " + done + " of virtual time done (headless)" + ShareText(share, line.bound, kWords),
      "quimbo: " + done + " virtual" + ShareText(share, line.bound, kWords),
      "quimbo: " + done + ShareText(share, line.bound, kSigns),
      done + ShareText(share, line.bound, kSigns),
  };
  if (columns <= 0) return wordings[0];
  // One column stays free, so that the line does not wrap; after a wrap, "\r" could no longer
  // return to its start.
  const size_t room = static_cast<size_t>(columns - 1);
  for (const std::string& text : wordings) {
    if (text.size() <= room) return text;
  }
  return std::string(wordings[3], 0, room);
}

ShowHost::ShowHost(vpc::host::Host* window, bool progress)
    : window_(window),
      progress_(window == nullptr && progress),
      started_(std::chrono::steady_clock::now()) {}

ShowHost::~ShowHost() {
  ClearProgress();
  std::string why;
  // Does nothing when the capture was finished before; otherwise it is closed here and its error
  // is dropped.
  FinishCapture(&why);
}

bool ShowHost::StartCapture(const std::string& target, vpc::host::CaptureSize size,
                            std::string* why) {
  auto capture = std::make_unique<vpc::host::ShowCapture>();
  if (!capture->Start(target, size, why)) return false;
  capture_ = std::move(capture);
  return true;
}

// Takes the result of each feeding of the capture, which must exist. The first failure is told and
// remembered; later ones pass silently.
bool ShowHost::CaptureGoesOn(bool fed) {
  if (fed || capture_failed_) return fed;
  capture_failed_ = true;
  const char* next = window_ ? "the show goes on unrecorded" : "the show stops here";
  ClearProgress();
  std::fprintf(stderr, "quimbo: %s; %s\n", capture_->failure().c_str(), next);
  if (!window_ && capture_wake_fd_ >= 0) {
    const char byte = 'c';
    if (write(capture_wake_fd_, &byte, 1) < 0) {
      // A full pipe holds a wake-up already.
    }
  }
  return false;
}

bool ShowHost::FinishCapture(std::string* why) {
  if (!capture_) return true;
  // Moved out first, so that a second call finds no capture and reports success.
  auto capture = std::move(capture_);
  const bool ok = capture->Finish(why);
  if (!ok && capture_failed_) why->clear();  // said when it happened
  return ok;
}

void ShowHost::BeginPart(const std::string& spoken, std::optional<uint64_t> total_ns,
                         bool bound) {
  line_.part = spoken;
  line_.part_ns = 0;
  line_.total_ns = total_ns;
  line_.bound = bound;
  part_ns_ = 0;
  if (capture_) CaptureGoesOn(capture_->BeginProgram());
}

void ShowHost::BeginShow() {
  line_.done_before_ns = 0;
  part_ns_ = 0;
}

std::vector<vpc::host::ShowKey> ShowHost::TakeShowKeys() {
  std::vector<vpc::host::ShowKey> out;
  // The swap empties the list, so each key is handed out once.
  out.swap(show_keys_);
  return out;
}

void ShowHost::TakeWindowsShowKeys() {
  if (!window_) return;
  const std::vector<vpc::host::ShowKey> keys = window_->TakeShowKeys();
  // Without a descriptor to wake, the keys are dropped here and not kept for later.
  if (keys.empty() || wake_fd_ < 0) return;
  show_keys_.insert(show_keys_.end(), keys.begin(), keys.end());
  const char byte = 's';
  if (write(wake_fd_, &byte, 1) < 0) {
    // A full pipe holds a wake-up already.
  }
}

void ShowHost::Seeking(const std::string& where, uint64_t target_ns) {
  // A non-empty text marks the seek as under way until ShownAgain clears it.
  seek_where_ = where;
  seek_target_ns_ = target_ns;
  ShowSeekTitle(true);
}

void ShowHost::ShowSeekTitle(bool now) {
  if (!window_ || seek_where_.empty()) return;
  const auto real = std::chrono::steady_clock::now();
  if (!now && real - seek_title_shown_ < std::chrono::milliseconds(100)) return;
  seek_title_shown_ = real;
  // A target of zero counts as reached, which avoids dividing by it; past the target the figure
  // stays at 100.
  const uint64_t done = seek_target_ns_ == 0 ? 100 : std::min<uint64_t>(show_ns() * 100 / seek_target_ns_, 100);
  window_->SetTitle((title_.empty() ? std::string("The Quimblewortian") : title_) +
                    " - seeking to " + seek_where_ + " - " + std::to_string(done) + "%");
}

// Adds part_ns_, since line_.part_ns is set only when the progress line is drawn and may lag
// behind.
void ShowHost::EndPart() { line_.done_before_ns += part_ns_; }

void ShowHost::Say(const char* text, size_t size) {
  const std::lock_guard<std::mutex> hold(stderr_);
  if (shown_) {
    std::fputs("\r\033[K", stderr);
    // With the line gone, the next SyncTo draws it again without waiting out its interval.
    shown_ = false;
  }
  std::fwrite(text, 1, size, stderr);
  std::fflush(stderr);
}

void ShowHost::ClearProgress() {
  const std::lock_guard<std::mutex> hold(stderr_);
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void ShowHost::Present(const vpc::host::Frame& frame) {
  if (window_) window_->Present(frame);
  // After a failure the capture gets nothing more, while the window still shows each frame.
  if (capture_ && !capture_failed_) CaptureGoesOn(capture_->OnFrame(frame));
}

void ShowHost::QueueAudio(const int16_t* stereo, size_t frames) {
  if (window_) window_->QueueAudio(stereo, frames);
  if (capture_ && !capture_failed_) CaptureGoesOn(capture_->OnAudio(stereo, frames));
}

std::vector<vpc::host::KeyStroke> ShowHost::TakeKeys() {
  if (!window_) return {};
  std::vector<vpc::host::KeyStroke> keys = window_->TakeKeys();
  TakeWindowsShowKeys();
  return keys;
}

// Ends a seek at the first watched step of time. Callers have checked that there is a window.
void ShowHost::ShownAgain() {
  if (seek_where_.empty()) return;
  // There: the part is shown and heard again, under its own title.
  seek_where_.clear();
  window_->SetTitle(title_);
}

std::optional<int64_t> ShowHost::DueAt(uint64_t virtual_ns) {
  if (!window_) {
    // Headless there is no moment to wait for, only progress to show.
    SyncTo(virtual_ns);
    return std::nullopt;
  }
  part_ns_ = virtual_ns;
  ShownAgain();
  const std::optional<int64_t> due = window_->DueAt(virtual_ns);
  TakeWindowsShowKeys();
  return due;
}

int ShowHost::EventsFd() const { return window_ ? window_->EventsFd() : -1; }

void ShowHost::SyncTo(uint64_t virtual_ns) {
  // Set before the early return below, so that the part's time stays exact between two drawings.
  part_ns_ = virtual_ns;
  if (window_) {
    ShownAgain();
    window_->SyncTo(virtual_ns);
    TakeWindowsShowKeys();
    return;
  }
  if (!progress_) return;
  // A few times a second is enough for a person, and costs the run nothing.
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_shown_ < std::chrono::milliseconds(200)) return;
  last_shown_ = now;
  const std::lock_guard<std::mutex> hold(stderr_);
  shown_ = true;
  line_.part_ns = virtual_ns;
  line_.real_seconds = std::chrono::duration<double>(now - started_).count();
  std::fprintf(stderr, "\r%s\033[K", FormatProgress(line_, TerminalColumns()).c_str());
  std::fflush(stderr);
}

// Moves time on during a seek: unlike SyncTo it leaves the seek's title up and refreshes its
// percentage.
void ShowHost::Unwatched(uint64_t virtual_ns) {
  if (!window_) return SyncTo(virtual_ns);
  part_ns_ = virtual_ns;
  window_->Unwatched(virtual_ns);
  TakeWindowsShowKeys();
  ShowSeekTitle(false);
}

bool ShowHost::CloseRequested() const { return window_ && window_->CloseRequested(); }

bool ShowHost::Interactive() const { return window_ && window_->Interactive(); }

void ShowHost::SetTitle(const std::string& title) {
  // Kept even during a seek, so that ShownAgain can put it back.
  title_ = title;
  if (!window_) return;
  if (seek_where_.empty())
    window_->SetTitle(title);
  else
    ShowSeekTitle(true);
}

}  // namespace qw
