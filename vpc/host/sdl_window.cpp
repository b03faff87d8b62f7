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

#include "vpc/host/host.h"
#include "vpc/host/key_map.h"
#include "vpc/host/recorder.h"
#include "vpc/host/scaling.h"
#include "vpc/host/window_place.h"

namespace vpc::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBytesPerAudioFrame = 4;
constexpr int kCushionMs = 60;     // queued ahead after a start or a run-dry
constexpr int kMostQueuedMs = 200; // beyond this the queue is cut back
constexpr auto kMostBehind = std::chrono::milliseconds(250);
constexpr auto kEventSlice = std::chrono::milliseconds(10);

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

std::string NextScreenshotName() {
  for (int n = 1; n < 10000; ++n) {
    char name[32];
    snprintf(name, sizeof name, "qwshot-%04d.png", n);
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return name;
  }
  return {};
}

class Window final : public Host {
 public:
  ~Window() override {
    if (audio_ != 0) {
      SDL_CloseAudioDevice(audio_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (window_ && !place_file_.empty()) {
      place_.full_screen = FullScreen();
      std::string why;
      if (!WriteWindowPlace(place_file_, place_, &why))
        fprintf(stderr, "%s: cannot keep the window's place: %s\n", program_.c_str(),
                why.c_str());
    }
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // SDL keeps some state (its D-Bus connection) until SDL_Quit; that is
    // only ours to end when no one else in the process still uses SDL.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    if (underruns_ || overruns_)
      fprintf(stderr, "qw: audio ran dry %d times and was cut back %d times\n", underruns_,
              overruns_);
  }

  // Returns false with `why` when there is no real display. A window that
  // `place_file` describes opens where that one stood, and the window's
  // place is written back there when it closes.
  bool Open(const std::string& program, const std::string& title, const std::string& place_file,
            std::string* why) {
    program_ = program;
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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      *why = std::string("cannot draw in the window: ") + SDL_GetError();
      return false;
    }
    SDL_RendererInfo info;
    vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
      refresh_ = std::chrono::nanoseconds(1000000000 / mode.refresh_rate);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    last_vblank_ = Clock::now();

    OpenAudio();
    return true;
  }

  void Present(const Frame& frame) override {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
      return;
    const uint64_t interval = frame.virtual_ns > last_frame_ns_ ? frame.virtual_ns - last_frame_ns_ : 0;
    last_frame_ns_ = frame.virtual_ns;
    // A screen that did not change is not drawn again: a program waiting in
    // a delay or for a key then costs next to nothing, even where the
    // renderer is slow (software GL on a virtual display).
    const bool unchanged = last_.width == frame.width && last_.height == frame.height &&
                           last_.pixels == frame.pixels;
    if (unchanged && !undrawn_) return;
    last_ = frame;
    if (!Upload(frame)) return;
    undrawn_ = true;

    // With vsync a present waits for the next vertical blank. When the
    // program's next frame will still arrive before that blank, this one
    // is skipped: presenting it would spend most of a frame waiting, and a
    // 70 Hz program on a 60 Hz screen would fall behind.
    if (vsync_ && interval > 0) {
      const auto now = Clock::now();
      const auto since = now - last_vblank_;
      const auto into = since % refresh_;
      const auto wait = refresh_ - into;
      if (wait > std::chrono::nanoseconds(interval)) return;
    }
    Draw();
    undrawn_ = false;
  }

  void QueueAudio(const int16_t* stereo, size_t frames) override {
    if (audio_ == 0 || frames == 0) return;
    const Uint32 queued = SDL_GetQueuedAudioSize(audio_);
    const Uint32 most = kAudioRate * kBytesPerAudioFrame / 1000 * kMostQueuedMs;
    if (queued > most) {
      // Sound made faster than it plays (the host's sound clock runs slow,
      // or the clock was re-based): drop it rather than let the delay grow.
      ++overruns_;
      SDL_ClearQueuedAudio(audio_);
      QueueSilence(kCushionMs);
    } else if (queued == 0) {
      if (playing_) ++underruns_;
      QueueSilence(kCushionMs);
    }
    SDL_QueueAudio(audio_, stereo, static_cast<Uint32>(frames * kBytesPerAudioFrame));
    if (!playing_) {
      SDL_PauseAudioDevice(audio_, 0);
      playing_ = true;
    }
  }

  std::vector<KeyStroke> TakeKeys() override {
    Pump();
    std::vector<KeyStroke> out;
    out.swap(keys_);
    return out;
  }

  void SyncTo(uint64_t virtual_ns) override {
    Pump();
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
    }
  }

  bool CloseRequested() const override { return closed_; }
  bool Interactive() const override { return true; }
  void SetTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

 private:
  void OpenAudio() {
    const bool ok = Quietly([&] {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      SDL_AudioSpec want{};
      want.freq = kAudioRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 512;
      SDL_AudioSpec have{};
      // No changes allowed: SDL converts to whatever the device takes.
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      return audio_ != 0;
    });
    if (!ok) {
      fprintf(stderr, "qw: no audio device, playing silently (%s)\n", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audio_ = 0;
    }
  }

  void QueueSilence(int ms) {
    std::vector<uint8_t> zeros(static_cast<size_t>(kAudioRate) * kBytesPerAudioFrame / 1000 * ms);
    SDL_QueueAudio(audio_, zeros.data(), static_cast<Uint32>(zeros.size()));
  }

  void Rebase(Clock::time_point now, uint64_t virtual_ns) {
    origin_real_ = now;
    origin_virtual_ = virtual_ns;
    synced_ = true;
  }

  bool Upload(const Frame& frame) {
    if (!texture_ || tex_w_ != frame.width || tex_h_ != frame.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      // RGB888 is 0x00RRGGBB in a 32-bit word: the frame's own layout.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   frame.width, frame.height);
      if (!texture_) return false;
      tex_w_ = frame.width;
      tex_h_ = frame.height;
    }
    return SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4) == 0;
  }

  void Draw() {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const Placement p = PlacePicture(tex_w_, tex_h_, out_w, out_h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dst{p.x, p.y, p.w, p.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    last_vblank_ = Clock::now();
  }

  void Screenshot() {
    if (last_.pixels.empty()) return;
    const std::string name = NextScreenshotName();
    std::string why;
    if (name.empty() || !WritePng(name, last_.width, last_.height, last_.pixels.data(), &why))
      fprintf(stderr, "qw: screenshot failed: %s\n", name.empty() ? "no free name" : why.c_str());
    else
      fprintf(stderr, "qw: screenshot %s\n", name.c_str());
  }

  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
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
          // A new size or an uncovered window needs the picture again; a
          // program waiting for a key may not show a new frame for a while.
          if ((e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               e.window.event == SDL_WINDOWEVENT_EXPOSED) &&
              texture_)
            Draw();
          break;
        case SDL_KEYDOWN: {
          const SDL_Keycode key = e.key.keysym.sym;
          const Uint16 mods = e.key.keysym.mod;
          if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mods & KMOD_ALT)) {
            if (!e.key.repeat)
              SDL_SetWindowFullscreen(window_, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
          }
          if (key == SDLK_F12) {
            if (!e.key.repeat) Screenshot();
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
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  bool video_up_ = false;
  bool vsync_ = false;
  std::chrono::nanoseconds refresh_{1000000000 / 60};
  Clock::time_point last_vblank_;
  bool undrawn_ = false;  // uploaded but not yet on screen
  uint64_t last_frame_ns_ = 0;
  Frame last_;

  SDL_AudioDeviceID audio_ = 0;
  bool playing_ = false;
  int underruns_ = 0, overruns_ = 0;

  std::vector<KeyStroke> keys_;
  bool closed_ = false;

  bool synced_ = false;
  Clock::time_point origin_real_;
  uint64_t origin_virtual_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeWindow(const std::string& program, const std::string& title,
                                 const std::string& place_file, std::string* why) {
  std::string reason;
  auto window = std::make_unique<Window>();
  if (!window->Open(program, title, place_file, &reason)) {
    if (why) *why = reason;
    return nullptr;
  }
  return window;
}

}  // namespace vpc::host
