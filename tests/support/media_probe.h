// What ffmpeg and ffprobe read in a capture: its streams and their
// lengths, its sound decoded, the colour of a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qw::testing {

// A shell command's standard output (its stderr dropped) and status.
struct CommandOutput {
  int status = -1;
  std::string out;
};
CommandOutput RunCommand(const std::string& command);

bool HaveFfmpeg();

// One stream of a file as ffprobe reads it; seconds -1 when unknown.
struct MediaStream {
  std::string type, codec, rate;
  double seconds = -1;
};
std::vector<MediaStream> Streams(const std::filesystem::path& file);
// The stream types in their order, one a line: "video\naudio\n".
std::string StreamTypes(const std::filesystem::path& file);
// The length of the first stream of a kind ("v", "a"), -1 when none.
double StreamSeconds(const std::filesystem::path& file, const char* kind);

// The sound decoded to 48 kHz 16-bit stereo, as a listener hears it.
std::vector<int16_t> DecodedSound(const std::filesystem::path& file);
// The level (root mean square) of each whole second of such sound.
std::vector<double> LevelPerSecond(const std::vector<int16_t>& samples);

// When each picture of the first video stream starts, in seconds, in order.
std::vector<double> PictureTimes(const std::filesystem::path& file);

// The colour (0xRRGGBB) at (x, y) of the frame shown at `seconds` of a
// video `width` pixels wide; 0xFFFFFFFF when there is no such frame.
uint32_t ColourAt(const std::filesystem::path& file, double seconds, int width, int x, int y);

}  // namespace qw::testing
