#include "vpc/host/sdl_presenter.h"

#include <algorithm>
#include <vector>

namespace vpc::host {
namespace {

bool FramesLayout(const SDL_PixelFormat* f) {
  return f && f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 &&
         f->Bmask == 0x0000FF;
}

bool SamePlace(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// What a window shows of the frames drawn into it: whether a new frame's
// unchanged rows are on the screen already, as the window's last frame
// drew them.
class Drawn {
 public:
  // True when `plan` draws `frame` so that its rows come out where and as
  // the last frame's did: the same size the same way, or (with `alike`
  // answering for the shorter height) the same rows doubled or halved.
  template <typename Alike>
  bool Continues(const Frame& frame, const ScalePlan& plan, Alike alike) const {
    if (!drawn_ || frame.width != width_ || !SamePlace(plan.picture, plan_.picture)) return false;
    if (frame.height == height_)
      return plan.pre_x == plan_.pre_x && plan.pre_y == plan_.pre_y && plan.smooth == plan_.smooth;
    if (frame.height == 2 * height_) return alike(height_);
    if (2 * frame.height == height_) return alike(frame.height);
    return false;
  }
  void Now(const Frame& frame, const ScalePlan& plan) {
    drawn_ = true;
    width_ = frame.width;
    height_ = frame.height;
    plan_ = plan;
  }
  const ScalePlan& plan() const { return plan_; }

 private:
  bool drawn_ = false;
  int width_ = 0, height_ = 0;
  ScalePlan plan_;
};

// Drawing straight into the window's surface: only the rows that changed
// are scaled and sent to the display.
class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, ScaleMode mode) : window_(window), mode_(mode) {}

  bool Upload(const Frame& frame, int first_row, int last_row, bool whole) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || !FramesLayout(surface->format)) return false;
    const ScalePlan plan = PlanScale(mode_, frame.width, frame.height, surface->w, surface->h);
    if (plan.picture.w <= 0 || plan.picture.h <= 0) return false;
    const auto alike = [&](int height) {
      return scalers_.DoubledAlike(mode_, frame.width, height, surface->w, surface->h);
    };
    if (surface != surface_ || !drawn_.Continues(frame, plan, alike)) whole = true;
    Scaler& scaler = scalers_.For(plan, frame.width, frame.height);
    surface_ = surface;
    drawn_.Now(frame, plan);
    int out_first = 0, out_last = plan.picture.h - 1;
    if (!whole && !scaler.OutputRows(first_row, last_row, &out_first, &out_last)) return true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    // The picture's own rows are all drawn below: only what lies around
    // it is cleared (nothing, when it fills the window), so a picture that
    // changes size does not cost a second pass over the window.
    // SDL_FillRect may unlock nothing; the pixels are ours until unlock.
    if (whole) ClearAround(surface, plan.picture);
    const size_t pitch = static_cast<size_t>(surface->pitch) / 4;
    uint32_t* top = static_cast<uint32_t*>(surface->pixels) + plan.picture.y * pitch +
                    plan.picture.x;
    scaler.Draw(frame.pixels.data(), out_first, out_last, top, pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) damage_.clear();
    damage_.push_back(whole ? SDL_Rect{0, 0, surface->w, surface->h}
                            : SDL_Rect{plan.picture.x, plan.picture.y + out_first,
                                       plan.picture.w, out_last - out_first + 1});
    return true;
  }

  static void ClearAround(SDL_Surface* surface, const Placement& p) {
    const SDL_Rect around[] = {{0, 0, surface->w, p.y},
                               {0, p.y + p.h, surface->w, surface->h - p.y - p.h},
                               {0, p.y, p.x, p.h},
                               {p.x + p.w, p.y, surface->w - p.x - p.w, p.h}};
    for (const SDL_Rect& r : around) {
      if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, 0);
    }
  }

  bool DoubledAlike(int width, int height) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    return surface && scalers_.DoubledAlike(mode_, width, height, surface->w, surface->h);
  }

  void Show() override {
    if (!damage_.empty())
      SDL_UpdateWindowSurfaceRects(window_, damage_.data(), static_cast<int>(damage_.size()));
    damage_.clear();
  }

 private:
  SDL_Window* window_;
  ScaleMode mode_;
  SDL_Surface* surface_ = nullptr;
  Drawn drawn_;
  WindowScalers scalers_;
  std::vector<SDL_Rect> damage_;  // uploaded since the last Show
};

// Any SDL renderer: the scaled picture in a texture of its own size.
class RendererPresenter final : public Presenter {
 public:
  RendererPresenter(SDL_Renderer* renderer, ScaleMode mode) : renderer_(renderer), mode_(mode) {}
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  bool Upload(const Frame& frame, int first_row, int last_row, bool whole) override {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const ScalePlan plan = PlanScale(mode_, frame.width, frame.height, out_w, out_h);
    const Placement& p = plan.picture;
    if (p.w <= 0 || p.h <= 0) return false;
    const auto alike = [&](int height) {
      return scalers_.DoubledAlike(mode_, frame.width, height, out_w, out_h);
    };
    if (!drawn_.Continues(frame, plan, alike)) whole = true;
    Scaler& scaler = scalers_.For(plan, frame.width, frame.height);
    drawn_.Now(frame, plan);
    if (!texture_ || tex_w_ != p.w || tex_h_ != p.h) {
      if (texture_) SDL_DestroyTexture(texture_);
      // RGB888 is 0x00RRGGBB in a 32-bit word: the frames' own layout.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
      if (!texture_) return false;
      tex_w_ = p.w;
      tex_h_ = p.h;
      whole = true;
    }
    int out_first = 0, out_last = p.h - 1;
    if (!whole && !scaler.OutputRows(first_row, last_row, &out_first, &out_last)) return true;
    rows_.resize(static_cast<size_t>(p.w) * (out_last - out_first + 1));
    scaler.Draw(frame.pixels.data(), out_first, out_last,
                rows_.data() - static_cast<ptrdiff_t>(out_first) * p.w, p.w);
    const SDL_Rect rect{0, out_first, p.w, out_last - out_first + 1};
    return SDL_UpdateTexture(texture_, &rect, rows_.data(), p.w * 4) == 0;
  }

  bool DoubledAlike(int width, int height) override {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    return scalers_.DoubledAlike(mode_, width, height, out_w, out_h);
  }

  void Show() override {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
      const Placement& p = drawn_.plan().picture;
      const SDL_Rect dst{p.x, p.y, p.w, p.h};
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_;
  ScaleMode mode_;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  Drawn drawn_;
  WindowScalers scalers_;
  std::vector<uint32_t> rows_;
};

}  // namespace

std::unique_ptr<Presenter> MakeSdlPresenter(SDL_Window* window, ScaleMode mode,
                                            std::string* name, std::string* why) {
  // Without this SDL backs the window's surface with a GL texture, which
  // loads the GL driver: on a virtual display some 100 MB of software GL.
  // A renderer named in SDL_RENDER_DRIVER is the user's choice.
  const char* chosen = SDL_getenv("SDL_RENDER_DRIVER");
  if (!chosen || !*chosen) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      if (FramesLayout(surface->format)) {
        SDL_FillRect(surface, nullptr, 0);
        SDL_UpdateWindowSurface(window);
        *name = "surface";
        return std::make_unique<SurfacePresenter>(window, mode);
      }
    }
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    *why = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  *name = std::string("renderer ") + (info.name ? info.name : "?");
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  return std::make_unique<RendererPresenter>(renderer, mode);
}

}  // namespace vpc::host
