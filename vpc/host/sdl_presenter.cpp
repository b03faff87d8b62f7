#include "vpc/host/sdl_presenter.h"

#include <algorithm>
#include <vector>

namespace vpc::host {
namespace {

bool FramesLayout(const SDL_PixelFormat* f) {
  return f && f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 &&
         f->Bmask == 0x0000FF;
}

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
    if (!scaler_.PreparedFor(plan, frame.width, frame.height)) {
      scaler_.Prepare(plan, frame.width, frame.height);
      whole = true;
    }
    if (surface != surface_ || plan.picture.x != plan_.picture.x ||
        plan.picture.y != plan_.picture.y)
      whole = true;
    surface_ = surface;
    plan_ = plan;
    int out_first = 0, out_last = plan.picture.h - 1;
    if (!whole && !scaler_.OutputRows(first_row, last_row, &out_first, &out_last)) return true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    // The picture's own rows are all drawn below: only what lies around
    // it is cleared (nothing, when it fills the window), so a picture that
    // changes size does not cost a second pass over the window.
    // SDL_FillRect may unlock nothing; the pixels are ours until unlock.
    if (whole) ClearAround(surface, plan.picture);
    const size_t pitch = static_cast<size_t>(surface->pitch) / 4;
    uint32_t* top = static_cast<uint32_t*>(surface->pixels) + plan.picture.y * pitch +
                    plan.picture.x;
    scaler_.Draw(frame.pixels.data(), out_first, out_last, top, pitch);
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

  void Show() override {
    if (!damage_.empty())
      SDL_UpdateWindowSurfaceRects(window_, damage_.data(), static_cast<int>(damage_.size()));
    damage_.clear();
  }

 private:
  SDL_Window* window_;
  ScaleMode mode_;
  SDL_Surface* surface_ = nullptr;
  ScalePlan plan_;
  Scaler scaler_;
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
    plan_ = PlanScale(mode_, frame.width, frame.height, out_w, out_h);
    const Placement& p = plan_.picture;
    if (p.w <= 0 || p.h <= 0) return false;
    if (!scaler_.PreparedFor(plan_, frame.width, frame.height)) {
      scaler_.Prepare(plan_, frame.width, frame.height);
      whole = true;
    }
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
    if (!whole && !scaler_.OutputRows(first_row, last_row, &out_first, &out_last)) return true;
    rows_.resize(static_cast<size_t>(p.w) * (out_last - out_first + 1));
    scaler_.Draw(frame.pixels.data(), out_first, out_last,
                 rows_.data() - static_cast<ptrdiff_t>(out_first) * p.w, p.w);
    const SDL_Rect rect{0, out_first, p.w, out_last - out_first + 1};
    return SDL_UpdateTexture(texture_, &rect, rows_.data(), p.w * 4) == 0;
  }

  void Show() override {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
      const SDL_Rect dst{plan_.picture.x, plan_.picture.y, plan_.picture.w, plan_.picture.h};
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_;
  ScaleMode mode_;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  ScalePlan plan_;
  Scaler scaler_;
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
