// The one rounding the show's tables are built with: to the nearest whole
// number, halves away from zero, as the tables were computed when the
// show was written. Callers keep only the bits their table holds.
#pragma once

#include <cmath>
#include <cstdint>

namespace rounding {

inline int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace rounding
