// The backend a person watches: an SDL2 window with sound, the virtual clock
// held to the real one.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "vpc/host/audio_out.h"
#include "vpc/host/host.h"
#include "vpc/host/key_map.h"
#include "vpc/host/picture_gate.h"
#include "vpc/host/png_writer.h"
#include "vpc/host/sdl_presenter.h"
#include "vpc/host/window_place.h"

namespace vpc::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMostBehind = std::chrono::milliseconds(250);
constexpr auto kEventSlice = std::chrono::milliseconds(10);
constexpr auto kVolumeShown = std::chrono::milliseconds(1500);  // in the title
constexpr int kVolumeStep = 10;

// Runs `fn` with stderr pointed at /dev/null: without a sound device SDL's
// ALSA backend has the ALSA library print a screenful, and the program says
// so itself in one line.
template <typename Fn>
auto Quietly(Fn fn) {
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  auto result = fn();
  fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

// The first free qwshot-NNNN.png in `dir`, as a whole path.
std::string NextScreenshotName(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path folder =
      dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(dir);
  folder = std::filesystem::absolute(folder, ec);
  // A folder the setting names but nobody made yet is made now.
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
  for (int n = 1; n < 10000; ++n) {
    char name[32];
    snprintf(name, sizeof name, "qwshot-%04d.png", n);
    const std::filesystem::path path = folder / name;
    if (!std::filesystem::exists(path, ec)) return path.string();
  }
  return {};
}

class Window final : public Host {
 public:
  ~Window() override {
    const int underruns = audio_ ? audio_->underruns() : 0;
    const int overruns = audio_ ? audio_->overruns() : 0;
    if (audio_) {
      audio_.reset();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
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
    if (underruns || overruns)
      fprintf(stderr, "%s: audio ran dry %d times and was cut back %d times\n", program_.c_str(),
              underruns, overruns);
  }

  // Returns false with `why` when there is no real display. A window that
  // `place_file` describes opens where that one stood, and the window's
  // place is written back there when it closes.
  bool Open(const std::string& program, const std::string& title, const std::string& place_file,
            const WindowOptions& options, std::string* why) {
    program_ = program;
    title_ = title;
    options_ = options;
    volume_ = std::clamp(options.volume, 0, 100);
    // Quietly: probing for Wayland without a session prints a complaint of
    // its own; what matters comes back in `why`.
    if (Quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }) != 0) {
      *why = std::string("no display: ") + SDL_GetError();
      return false;
    }
    video_up_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) {
      *why = std::string("no display (SDL video driver \"") + (driver ? driver : "none") + "\")";
      return false;
    }

    place_file_ = place_file;
    const bool placed = !place_file.empty() && ReadWindowPlace(place_file, &place_) &&
                        OnSomeDisplay(place_);
    if (!placed) place_ = FirstPlace();
    window_ = SDL_CreateWindow(title.c_str(), place_.x, place_.y, place_.w, place_.h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
      *why = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    SDL_GetWindowPosition(window_, &place_.x, &place_.y);
    SDL_GetWindowSize(window_, &place_.w, &place_.h);
    if (place_.full_screen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::string drawing, cannot;
    presenter_ = MakeSdlPresenter(window_, options.scale, &drawing, &cannot);
    if (!presenter_) {
      *why = "cannot draw in the window: " + cannot;
      return false;
    }
    gate_ = std::make_unique<PictureGate>(presenter_.get());

    OpenAudio();
    return true;
  }

  void Present(const Frame& frame) override { gate_->Offer(frame); }

  void QueueAudio(const int16_t* stereo, size_t frames) override {
    if (audio_) audio_->Queue(stereo, frames);
  }

  std::vector<KeyStroke> TakeKeys() override {
    Pump();
    std::vector<KeyStroke> out;
    out.swap(keys_);
    return out;
  }

  void SyncTo(uint64_t virtual_ns) override {
    Pump();
    if (paused_) {
      HoldWhilePaused(virtual_ns);
      return;
    }
    const auto now = Clock::now();
    if (!synced_ || virtual_ns < origin_virtual_) {
      Rebase(now, virtual_ns);
      return;
    }
    const auto target =
        origin_real_ + std::chrono::nanoseconds(virtual_ns - origin_virtual_);
    if (now > target + kMostBehind) {
      // Far behind (the host was busy, the window was dragged): carry on from
      // here rather than race through the backlog.
      Rebase(now, virtual_ns);
      return;
    }
    // Sleep in slices so closing the window is noticed during a long delay.
    while (!closed_) {
      const auto left = target - Clock::now();
      if (left <= Clock::duration::zero()) break;
      std::this_thread::sleep_for(std::min<Clock::duration>(left, kEventSlice));
      Pump();
      if (paused_) {
        HoldWhilePaused(virtual_ns);
        return;
      }
    }
  }

  // Running ahead: the window stays alive, and the pacing starts afresh
  // where the program is shown again.
  void Unwatched(uint64_t /*virtual_ns*/) override {
    Pump();
    synced_ = false;
  }

  bool CloseRequested() const override { return closed_; }
  bool Interactive() const override { return true; }
  void SetTitle(const std::string& title) override {
    title_ = title;
    UpdateTitle();
  }

 private:
  void OpenAudio() {
    std::string why;
    auto audio = std::make_unique<AudioOut>();
    const bool ok = Quietly([&] {
      return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && audio->Open(volume_, &why);
    });
    if (ok) {
      audio_ = std::move(audio);
    } else {
      audio.reset();
      fprintf(stderr, "%s: no audio device, playing silently (%s)\n", program_.c_str(),
              why.empty() ? SDL_GetError() : why.c_str());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  // The virtual clock stands still: no frame is made, no sound queued,
  // until the pause key comes again (or the window closes). The window
  // keeps drawing its picture when it needs to.
  void HoldWhilePaused(uint64_t virtual_ns) {
    if (audio_) audio_->SetPaused(true);
    UpdateTitle();
    while (paused_ && !closed_) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) {
        Handle(e);
        Pump();
      }
      gate_->Redraw();
      UpdateTitle();
    }
    if (audio_) audio_->SetPaused(false);
    UpdateTitle();
    Rebase(Clock::now(), virtual_ns);
  }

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
    volume_ = std::clamp(volume_ + by, 0, 100);
    if (audio_) audio_->SetVolume(volume_);
    volume_shown_until_ = Clock::now() + kVolumeShown;
    UpdateTitle();
  }

  void Rebase(Clock::time_point now, uint64_t virtual_ns) {
    origin_real_ = now;
    origin_virtual_ = virtual_ns;
    synced_ = true;
  }

  void Screenshot() {
    const Frame& last = gate_->Last();
    if (last.pixels.empty()) return;
    const std::string name = NextScreenshotName(options_.shot_dir);
    std::string why;
    if (name.empty() || !WritePng(name, last.width, last.height, last.pixels.data(), &why))
      fprintf(stderr, "%s: screenshot failed: %s\n", program_.c_str(),
              name.empty() ? "no free name" : why.c_str());
    else
      fprintf(stderr, "%s: screenshot %s\n", program_.c_str(), name.c_str());
  }

  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    if (gate_->Stale()) gate_->Redraw();
    if (volume_shown_until_ != Clock::time_point{}) UpdateTitle();
  }

  void Handle(const SDL_Event& e) {
    {
      switch (e.type) {
        case SDL_QUIT:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
          if (e.window.event == SDL_WINDOWEVENT_MOVED && !FullScreen()) {
            place_.x = e.window.data1;
            place_.y = e.window.data2;
          }
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !FullScreen()) {
            place_.w = e.window.data1;
            place_.h = e.window.data2;
          }
          // A new size or an uncovered window needs the picture again,
          // changed or not.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              e.window.event == SDL_WINDOWEVENT_EXPOSED)
            gate_->Invalidate();
          break;
        case SDL_KEYDOWN: {
          const SDL_Keycode key = e.key.keysym.sym;
          const Uint16 mods = e.key.keysym.mod;
          if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mods & KMOD_ALT)) {
            if (!e.key.repeat) {
              SDL_SetWindowFullscreen(window_, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
              gate_->Invalidate();
            }
            break;
          }
          // The window's own keys; the programs never see them.
          if (key == SDLK_F12) {
            if (!e.key.repeat) Screenshot();
            break;
          }
          if (key == SDLK_PAUSE || key == SDLK_F9) {
            if (!e.key.repeat) paused_ = !paused_;
            break;
          }
          if (key == SDLK_F10 || key == SDLK_F11) {
            ChangeVolume(key == SDLK_F10 ? -kVolumeStep : kVolumeStep);
            break;
          }
          // Repeats arrive at the host's typematic rate and go in as the
          // BIOS's own repeats would: one keystroke each.
          if (auto k = BiosKeyFor(key, mods)) keys_.push_back(*k);
          break;
        }
        default:
          break;
      }
    }
  }

  bool FullScreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  // A first window: centred, the largest of a few 4:3 sizes that leaves
  // room for the title bar.
  static WindowPlace FirstPlace() {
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
  static bool OnSomeDisplay(const WindowPlace& place) {
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(d, &bounds) != 0) continue;
      const SDL_Point corner{place.x + std::min(place.w, 64) / 2, place.y};
      if (SDL_PointInRect(&corner, &bounds) && place.w <= 4 * bounds.w &&
          place.h <= 4 * bounds.h)
        return true;
    }
    return false;
  }

  std::string program_;  // who complains
  std::string place_file_;
  WindowPlace place_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<PictureGate> gate_;
  bool video_up_ = false;
  std::string title_, shown_title_;
  WindowOptions options_;

  std::unique_ptr<AudioOut> audio_;  // none: playing silently
  int volume_ = 100;
  Clock::time_point volume_shown_until_;
  bool paused_ = false;

  std::vector<KeyStroke> keys_;
  bool closed_ = false;

  bool synced_ = false;
  Clock::time_point origin_real_;
  uint64_t origin_virtual_ = 0;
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
