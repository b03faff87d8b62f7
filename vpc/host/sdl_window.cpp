// The backend a person watches: an SDL2 window with sound, the virtual clock
// held to the real one.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "vpc/host/audio_out.h"
#include "vpc/host/host.h"
#include "vpc/host/picture_gate.h"
#include "vpc/host/png_writer.h"
#include "vpc/host/quietly.h"
#include "vpc/host/quoted.h"
#include "vpc/host/scaling.h"
#include "vpc/host/sdl_keys.h"
#include "vpc/host/sdl_presenter.h"
#include "vpc/host/window_place.h"

namespace vpc::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMostBehind = std::chrono::milliseconds(250);
// A wait this short is slept without looking at the window: a frame's, or
// the few frames between two meetings with a part (under 45 ms).
constexpr auto kSleptThrough = std::chrono::milliseconds(50);
constexpr int kVolumeShownMs = 1500;  // in the title
// How often a paused window looks for a launcher's stop signal.
constexpr long kStopLookMs = 100;
// The longest an idle window sleeps at once (it is told of eight frames).
constexpr int64_t kLongestIdleMs = 250;
constexpr int kVolumeStep = 10;
// A window whose events come in on a watched descriptor is still looked at
// this often while a program keeps the time itself.
constexpr auto kLookAtLeastEvery = std::chrono::milliseconds(100);

// A first window: centred, the largest of a few 4:3 sizes that leaves
// room for the title bar.
WindowPlace FirstPlace() {
  WindowPlace place{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                    static_cast<int>(SDL_WINDOWPOS_CENTERED), 640, 480, false};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    for (int width : {1920, 1280, 960}) {
      if (width <= usable.w && width * 3 / 4 + 64 <= usable.h) {
        place.w = width;
        place.h = width * 3 / 4;
        break;
      }
    }
  }
  return place;
}

// Whether a window at `place` would show its title bar on some display
// (displays change between runs).
bool OnSomeDisplay(const WindowPlace& place) {
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(d, &bounds) != 0) continue;
    const SDL_Point corner{place.x + std::min(place.w, 64) / 2, place.y};
    if (SDL_PointInRect(&corner, &bounds) && place.w <= 4 * bounds.w && place.h <= 4 * bounds.h)
      return true;
  }
  return false;
}

// A screenshot is the picture as the window shows it: 4:3, sharp-scaled to
// the window's size, and at least 960 x 720, so that a 320 x 200 frame
// does not come out squashed (its pixels are not square on a CRT).
constexpr int kLeastShotWidth = 960;

// Saves `picture` as the next free qwshot-NNNN.png in `dir`, drawn for a
// window `window_w` x `window_h`, and says so.
void SaveScreenshot(const Frame& picture, int window_w, int window_h, const std::string& dir,
                    const std::string& program) {
  if (picture.pixels.empty()) return;
  Placement area = FourByThree(window_w, window_h);
  if (area.w < kLeastShotWidth) area = FourByThree(kLeastShotWidth, kLeastShotWidth * 3 / 4);
  const ScalePlan plan =
      PlanScale(ScaleMode::kSharp, picture.width, picture.height, area.w, area.h);
  Scaler scaler;
  scaler.Prepare(plan, picture.width, picture.height);
  std::vector<uint32_t> shown(static_cast<size_t>(plan.picture.w) * plan.picture.h);
  scaler.Draw(picture.pixels.data(), 0, plan.picture.h - 1, shown.data(),
              static_cast<size_t>(plan.picture.w));
  std::string name, why;
  if (!WriteScreenshot(dir, plan.picture.w, plan.picture.h, shown.data(), &name, &why))
    fprintf(stderr, "%s: screenshot failed: %s\n", program.c_str(), why.c_str());
  else
    fprintf(stderr, "%s: screenshot %s\n", program.c_str(), QuotedPath(name).c_str());
}

// The real time each virtual time is due: virtual time runs at the real
// clock's rate from the last point the two were set together.
class Pacer {
 public:
  // When `virtual_ns` is due, or nothing when it is due now: the first
  // time, after a jump back, or far behind (the host was busy, the window
  // was dragged), where the clocks are set together again rather than
  // racing through the backlog.
  std::optional<Clock::time_point> Due(uint64_t virtual_ns) {
    const auto now = Clock::now();
    if (!set_ || virtual_ns < origin_virtual_) return Rebase(now, virtual_ns);
    const auto due = origin_real_ + std::chrono::nanoseconds(virtual_ns - origin_virtual_);
    if (now > due + kMostBehind) return Rebase(now, virtual_ns);
    return due;
  }

  // When `virtual_ns` is due as the clocks stand, or nothing where Due
  // would set them together again; they are left as they are.
  std::optional<Clock::time_point> Ahead(uint64_t virtual_ns) const {
    if (!set_ || virtual_ns < origin_virtual_) return std::nullopt;
    const auto due = origin_real_ + std::chrono::nanoseconds(virtual_ns - origin_virtual_);
    if (Clock::now() > due + kMostBehind) return std::nullopt;
    return due;
  }

  // The next time asked for is due at once, and the clocks set from it.
  void Forget() { set_ = false; }

  std::nullopt_t Rebase(Clock::time_point now, uint64_t virtual_ns) {
    origin_real_ = now;
    origin_virtual_ = virtual_ns;
    set_ = true;
    return std::nullopt;
  }

 private:
  bool set_ = false;
  Clock::time_point origin_real_;
  uint64_t origin_virtual_ = 0;
};

// The window's sound device and its volume; without a device the window
// plays silently and says so once.
class WindowSound {
 public:
  void Open(const std::string& program, int volume) {
    program_ = program;
    volume_ = std::clamp(volume, 0, 100);
    std::string why;
    auto audio = std::make_unique<AudioOut>();
    const bool ok = Quietly([&] {
      return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && audio->Open(volume_, &why);
    });
    if (ok) {
      audio_ = std::move(audio);
      return;
    }
    audio.reset();
    SayPlayingSilently(why.empty() ? SDL_GetError() : why);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Closes the device; what went wrong while it played is told after the
  // window is gone.
  void Close() {
    if (!audio_) return;
    underruns_ = audio_->underruns();
    overruns_ = audio_->overruns();
    audio_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void Report(const std::string& program) const {
    if (underruns_ || overruns_)
      fprintf(stderr, "%s: audio ran dry %d times and was cut back %d times\n", program.c_str(),
              underruns_, overruns_);
  }

  void Queue(const int16_t* stereo, size_t frames) {
    if (!audio_) return;
    audio_->Queue(stereo, frames);
    if (!audio_->lost_why().empty()) {
      // The device went away while it rested.
      SayPlayingSilently(audio_->lost_why());
      Close();
    }
  }
  void SetPaused(bool paused) {
    if (audio_) audio_->SetPaused(paused);
  }
  // Nothing plays that needs sound in step: no device, or one at rest.
  bool Resting() const { return !audio_ || audio_->Resting(); }
  int ChangeVolume(int by) {
    volume_ = std::clamp(volume_ + by, 0, 100);
    if (audio_) audio_->SetVolume(volume_);
    return volume_;
  }

 private:
  void SayPlayingSilently(const std::string& why) const {
    fprintf(stderr, "%s: no audio device, playing silently (%s)\n", program_.c_str(), why.c_str());
  }

  std::unique_ptr<AudioOut> audio_;  // none: playing silently
  std::string program_;
  int volume_ = 100;
  int underruns_ = 0, overruns_ = 0;
};

class Window final : public Host {
 public:
  ~Window() override {
    sound_.Close();
    if (window_ && !place_file_.empty()) {
      place_.full_screen = FullScreen();
      std::string why;
      if (!WriteWindowPlace(place_file_, place_, &why))
        fprintf(stderr, "%s: cannot keep the window's place: %s\n", program_.c_str(),
                why.c_str());
    }
    gate_.reset();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // SDL keeps some state (its D-Bus connection) until SDL_Quit; that is
    // only ours to end when no one else in the process still uses SDL.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    if (options_.verbose) sound_.Report(program_);
  }

  // Returns false with `why` when there is no real display. A window that
  // `place_file` describes opens where that one stood, and the window's
  // place is written back there when it closes.
  bool Open(const std::string& program, const std::string& title, const std::string& place_file,
            const WindowOptions& options, std::string* why) {
    program_ = program;
    title_ = title;
    options_ = options;
    if (!OpenVideo(why) || !OpenWindow(place_file, why)) return false;
    std::string drawing, cannot;
    presenter_ = MakeSdlPresenter(window_, options.scale, &drawing, &cannot);
    if (!presenter_) {
      *why = "cannot draw in the window: " + cannot;
      return false;
    }
    gate_ = std::make_unique<PictureGate>(presenter_.get());
    sound_.Open(program_, options.volume);
    return true;
  }

  void Present(const Frame& frame) override {
    if (gate_->Offer(frame)) drew_ = true;
  }

  void QueueAudio(const int16_t* stereo, size_t frames) override { sound_.Queue(stereo, frames); }

  std::vector<KeyStroke> TakeKeys() override {
    // Right after a frame's wait the window has just been looked at.
    if (!just_pumped_) Pump();
    just_pumped_ = false;
    std::vector<KeyStroke> out;
    out.swap(keys_);
    return out;
  }

  // Sleeps until the frame's slot; whatever happened in the window
  // meanwhile (a key, a close, a pause) is taken in when it ends.
  void SyncTo(uint64_t virtual_ns) override {
    if (!paused_ && !closed_) {
      if (const auto due = pacer_.Due(virtual_ns)) WaitUntil(*due);
    }
    Pump();
    just_pumped_ = true;
    if (paused_ && !StopAsked()) HoldWhilePaused(virtual_ns);
  }

  // The clocks as SyncTo holds them, for a program that sleeps until its
  // times are due itself: only the events are taken in, and a pause holds
  // it here as there.
  std::optional<int64_t> DueAt(uint64_t virtual_ns) override {
    std::optional<Clock::time_point> due;
    if (!paused_ && !closed_) due = pacer_.Due(virtual_ns);
    LookIfToldOf();
    just_pumped_ = true;
    if (paused_ && !StopAsked()) {
      HoldWhilePaused(virtual_ns);
      due.reset();
    }
    if (closed_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               due.value_or(Clock::now()).time_since_epoch())
        .count();
  }

  // The display's connection: a key or a close comes in there.
  int EventsFd() const override { return events_fd_; }

  // Sleeps on the window's events until `virtual_ns` is due, a millisecond
  // late rather than early, so that the frames before it and its own are
  // made at once with no wait of their own. Not while sound plays: its
  // queue must be fed in step.
  void IdleUntil(uint64_t virtual_ns) override {
    if (paused_ || closed_ || !sound_.Resting() || !keys_.empty() || !show_keys_.empty()) return;
    const auto due = pacer_.Ahead(virtual_ns);
    if (!due) return;
    while (!closed_ && !paused_ && !StopAsked() && keys_.empty() && show_keys_.empty()) {
      const auto wait_ms =
          std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
      if (wait_ms <= 0) return;
      // A signal does not wake SDL's wait; the launcher's note of one is
      // looked at when the wait ends, eight frames away at most.
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(wait_ms, kLongestIdleMs)))) {
        Handle(e);
        Pump();
      }
    }
  }

  // Running ahead: the window stays alive, and the pacing starts afresh
  // where the program is shown again.
  void Unwatched(uint64_t /*virtual_ns*/) override {
    Pump();
    pacer_.Forget();
  }

  std::vector<ShowKey> TakeShowKeys() override {
    std::vector<ShowKey> out;
    out.swap(show_keys_);
    return out;
  }

  bool CloseRequested() const override { return closed_; }
  bool Interactive() const override { return true; }
  void SetTitle(const std::string& title) override {
    title_ = title;
    UpdateTitle();
  }

 private:
  bool OpenVideo(std::string* why) {
    // Quietly: probing for Wayland without a session prints a complaint of
    // its own; what matters comes back in `why`.
    if (Quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }) != 0) {
      *why = "no display";
      return false;
    }
    video_up_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) {
      // SDL's stand-ins for a display show nothing to anyone.
      *why = "no display";
      return false;
    }
    return true;
  }

  bool OpenWindow(const std::string& place_file, std::string* why) {
    place_file_ = place_file;
    const bool placed = !place_file.empty() && ReadWindowPlace(place_file, &place_) &&
                        OnSomeDisplay(place_);
    if (!placed) place_ = FirstPlace();
    window_ = SDL_CreateWindow(title_.c_str(), place_.x, place_.y, place_.w, place_.h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
      *why = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_GetWindowPosition(window_, &place_.x, &place_.y);
    SDL_GetWindowSize(window_, &place_.w, &place_.h);
    if (place_.full_screen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11)
      events_fd_ = ConnectionNumber(wm.info.x11.display);
    return true;
  }

  // One wake-up a frame: a slot a frame or so away is slept to in one go,
  // and what the window was told meanwhile waits for it (a person cannot
  // tell). Only a longer wait watches the window's events as it goes.
  void WaitUntil(Clock::time_point due) {
    while (!closed_ && !paused_) {
      const auto left = due - Clock::now();
      if (left <= Clock::duration::zero()) return;
      if (left <= kSleptThrough) return SleepUntil(due);
      SDL_Event e;
      const auto watch =
          std::chrono::duration_cast<std::chrono::milliseconds>(left - kSleptThrough).count();
      if (SDL_WaitEventTimeout(&e, static_cast<int>(std::max<int64_t>(watch, 1)))) {
        Handle(e);
        Pump();
      }
    }
  }

  static void SleepUntil(Clock::time_point due) {
    // steady_clock is CLOCK_MONOTONIC: an absolute wake-up, to the
    // nanosecond, never two.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
    timespec at{static_cast<time_t>(since.count() / 1000000000),
                static_cast<long>(since.count() % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }

  // The virtual clock stands still: no frame is made, no sound queued,
  // until the pause key comes again (or the window closes). The window
  // keeps drawing its picture when it needs to.
  void HoldWhilePaused(uint64_t virtual_ns) {
    sound_.SetPaused(true);
    UpdateTitle();
    while (paused_ && !closed_ && !StopAsked()) {
      SDL_Event e;
      // Only a volume shown in the title has a time of its own to go, and
      // a launcher's stop signal has to be looked for.
      auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         volume_shown_until_ - Clock::now()).count() + 1;
      if (options_.stop_signal != nullptr && (wait_ms <= 1 || wait_ms > kStopLookMs))
        wait_ms = kStopLookMs;
      const bool woke = wait_ms > 1 ? SDL_WaitEventTimeout(&e, static_cast<int>(wait_ms))
                                    : SDL_WaitEvent(&e);
      if (woke) {
        Handle(e);
        Pump();
      }
      gate_->Redraw();
      UpdateTitle();
    }
    sound_.SetPaused(false);
    UpdateTitle();
    pacer_.Rebase(Clock::now(), virtual_ns);
  }

  bool StopAsked() const { return options_.stop_signal != nullptr && *options_.stop_signal != 0; }

  void UpdateTitle() {
    std::string title = title_;
    if (paused_) title += " - paused";
    if (Clock::now() < volume_shown_until_) title += " - volume " + std::to_string(volume_) + "%";
    if (title != shown_title_) {
      SDL_SetWindowTitle(window_, title.c_str());
      shown_title_ = title;
    }
  }

  void ChangeVolume(int by) {
    volume_ = sound_.ChangeVolume(by);
    volume_shown_until_ = Clock::now() + std::chrono::milliseconds(kVolumeShownMs);
    UpdateTitle();
  }

  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    drew_ = false;
    looked_ = Clock::now();
    if (gate_->Stale()) drew_ = gate_->Redraw();
    if (volume_shown_until_ != Clock::time_point{}) UpdateTitle();
  }

  // A look at the window costs a round through SDL's and Xlib's queues.
  // Where the display's connection can be watched, it is taken only when
  // that says something came, after a drawing (which may have read what
  // came into Xlib's queue), and now and then for what SDL makes itself.
  void LookIfToldOf() {
    if (events_fd_ >= 0 && !drew_ && Clock::now() - looked_ < kLookAtLeastEvery) {
      pollfd connection{events_fd_, POLLIN, 0};
      if (poll(&connection, 1, 0) <= 0) return;
    }
    Pump();
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window);
        break;
      case SDL_KEYDOWN:
        if (!OwnKey(e.key.keysym, e.key.repeat != 0)) {
          // Repeats arrive at the host's typematic rate and go in as the
          // BIOS's own repeats would: one keystroke each.
          if (auto k = BiosKeyForScancode(e.key.keysym.scancode, e.key.keysym.mod))
            keys_.push_back(*k);
        }
        break;
      default:
        break;
    }
  }

  void OnWindowEvent(const SDL_WindowEvent& w) {
    if (w.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
    if (w.event == SDL_WINDOWEVENT_MOVED && !FullScreen()) {
      place_.x = w.data1;
      place_.y = w.data2;
    }
    if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED && !FullScreen()) {
      place_.w = w.data1;
      place_.h = w.data2;
    }
    // A new size or an uncovered window needs the picture again, changed
    // or not.
    if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED || w.event == SDL_WINDOWEVENT_EXPOSED)
      gate_->Invalidate();
  }

  // The window's own keys; the programs never see them. True when `key`
  // was one.
  bool OwnKey(const SDL_Keysym& key, bool repeat) {
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
      if (!repeat) {
        SDL_SetWindowFullscreen(window_, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        gate_->Invalidate();
      }
      return true;
    }
    switch (key.sym) {
      case SDLK_F12:
        if (!repeat) {
          int w = 0, h = 0;
          SDL_GetWindowSize(window_, &w, &h);
          SaveScreenshot(gate_->Last(), w, h, options_.shot_dir, program_);
        }
        return true;
      case SDLK_PAUSE:
      case SDLK_F9:
        if (!repeat) paused_ = !paused_;
        return true;
      case SDLK_F10:
      case SDLK_F11:
        ChangeVolume(key.sym == SDLK_F10 ? -kVolumeStep : kVolumeStep);
        return true;
      default:
        break;
    }
    if (auto show_key = ShowKeyFor(key.sym, key.mod)) {
      show_keys_.push_back(*show_key);
      return true;
    }
    return false;
  }

  // Left and Right (10 s), Page Up and Page Down (a chapter), unshifted.
  // No screen of the demo gives them a meaning: its menu takes Up, Down,
  // H, P, the digits 1-4, Enter and Esc, its effects only Esc.
  static std::optional<ShowKey> ShowKeyFor(SDL_Keycode key, Uint16 mods) {
    if (mods & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return std::nullopt;
    switch (key) {
      case SDLK_LEFT: return ShowKey::kBack;
      case SDLK_RIGHT: return ShowKey::kForward;
      case SDLK_PAGEUP: return ShowKey::kPreviousChapter;
      case SDLK_PAGEDOWN: return ShowKey::kNextChapter;
      default: return std::nullopt;
    }
  }

  bool FullScreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  std::string program_;  // who complains
  std::string place_file_;
  WindowPlace place_;
  SDL_Window* window_ = nullptr;
  int events_fd_ = -1;  // where there is one to watch
  bool drew_ = false;   // since the last look at the window
  Clock::time_point looked_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<PictureGate> gate_;
  bool video_up_ = false;
  std::string title_, shown_title_;
  WindowOptions options_;

  WindowSound sound_;
  int volume_ = 100;
  Clock::time_point volume_shown_until_;
  bool paused_ = false;

  std::vector<KeyStroke> keys_;
  std::vector<ShowKey> show_keys_;
  bool closed_ = false;
  bool just_pumped_ = false;  // at a frame's end, before its keys are taken

  Pacer pacer_;
};

}  // namespace

std::unique_ptr<Host> MakeWindow(const std::string& program, const std::string& title,
                                 const std::string& place_file, std::string* why,
                                 const WindowOptions& options) {
  std::string reason;
  auto window = std::make_unique<Window>();
  if (!window->Open(program, title, place_file, options, &reason)) {
    if (why) *why = reason;
    return nullptr;
  }
  return window;
}

}  // namespace vpc::host
