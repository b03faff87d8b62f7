// Draws pictures into an SDL window, scaled to 4:3 the chosen way.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "vpc/host/picture_gate.h"
#include "vpc/host/scaling.h"

namespace vpc::host {

// The window's own surface when SDL gives one in the frames' pixel layout
// (shared memory with the X server, no GL driver at all), else an SDL
// renderer of any kind. Scaling is done here either way, so the renderer
// only ever copies the picture one to one. Returns nullptr and fills `why`
// when neither can draw. `name` tells which was taken.
std::unique_ptr<Presenter> MakeSdlPresenter(SDL_Window* window, ScaleMode mode,
                                            std::string* name, std::string* why);

}  // namespace vpc::host
