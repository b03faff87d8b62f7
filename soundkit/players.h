// The kit's three module players: each knows its format by the marks in a
// module's first 1084 bytes and reports where its song is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace soundkit {

inline constexpr uint32_t kHeaderBytes = 1084;

// Where the current player's song is, as 16-bit values.
struct PlayerInfo {
  uint16_t position = 0;  // index into the order list, from 0
  uint16_t pattern = 0;
  uint16_t row = 0;       // 0..63, the row being heard
};

struct Player {
  std::string_view name;         // "Scream Tracker 3"
  std::string_view format;       // the module type as libopenmpt names it: "s3m"
  // Result 1 when the header is of this player's format, else 0.
  int (*Identify)(const uint8_t* header, int* result);
  // Fills the player's PlayerInfo with the play state now.
  int (*GetInfo)(PlayerInfo** info);
};

extern const Player kS3mPlayer;
extern const Player kModPlayer;
extern const Player kMtmPlayer;

// The order the players are asked: a file with the marks of two formats
// goes to the first of them.
inline constexpr std::array<const Player*, 3> PlayerProbeOrder = {&kS3mPlayer, &kModPlayer,
                                                                 &kMtmPlayer};

}  // namespace soundkit
