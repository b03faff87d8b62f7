// Elliptical dot rings flying towards the viewer, each centre on its own
// path, shaded and ordered by depth.
#pragma once

#include <array>
#include <cstdint>

namespace ring_tunnel {

inline constexpr int16_t CircleRadius = 128;
inline constexpr int16_t ViewDistance = 200;
inline constexpr int kRings = 85;

// The negated circle, one turn over 256 entries; built once at start-up.
extern std::array<int16_t, 256> CircleCos;
extern std::array<int16_t, 256> CircleSin;
void BuildCircleTables();

void RingTunnel();

// Perspective division by the depth's distance to the eye; a point at the
// eye itself lands on (-1, -1).
void ProjectPoint(int16_t x, int16_t y, int16_t z, int16_t& sx, int16_t& sy);

}  // namespace ring_tunnel
