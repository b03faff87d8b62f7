/*
 * Runs ffmpeg and ffprobe through the shell and turns their text or raw output into values that
 * tests can compare. The probing functions quote the file name, build one command line and hand it
 * to RunCommand, then parse what it printed. They do not look at the exit status, so a failed
 * command shows up as empty or short output. LevelPerSecond works on samples already in memory, as
 * DecodedSound returns them.
 */
#include "tests/support/media_probe.h"

#include <sys/wait.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace qw::testing {
namespace {

// Within single quotes the shell takes all but the quote itself literally, so each one closes the
// string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& file) {
  std::string quoted = "'";
  for (const char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return result;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) result.out.append(buffer, n);
  const int status = pclose(p);
  // A shell ended by a signal has no exit code and gives -1, the same as a failed popen.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveFfmpeg() { return RunCommand("command -v ffmpeg").status == 0; }

std::vector<MediaStream> Streams(const std::filesystem::path& file) {
  // Matroska keeps a stream's length in its DURATION tag.
  const CommandOutput probe = RunCommand(
      "ffprobe -v error -show_entries stream=codec_type,codec_name,r_frame_rate,duration"
      ":stream_tags=DURATION -of csv=p=0:nk=0 " + Quote(file));
  std::vector<MediaStream> streams;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    MediaStream s;
    std::istringstream fields(line);
    // Fields are told apart by key, not by position, so their order and absent ones do not matter.
    for (std::string field; std::getline(fields, field, ',');) {
      const size_t eq = field.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
      if (key == "codec_type") s.type = value;
      if (key == "codec_name") s.codec = value;
      if (key == "r_frame_rate") s.rate = value;
      if (key == "duration" && value != "N/A") s.seconds = std::stod(value);
      if (key == "tag:DURATION") {
        // The tag reads HH:MM:SS.fraction: "00:01:02.500" gives 0 + 60 + 2.5 = 62.5 seconds.
        s.seconds = std::stod(value.substr(0, 2)) * 3600 + std::stod(value.substr(3, 2)) * 60 +
                    std::stod(value.substr(6));
      }
    }
    streams.push_back(s);
  }
  return streams;
}

std::string StreamTypes(const std::filesystem::path& file) {
  return RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + Quote(file))
      .out;
}

double StreamSeconds(const std::filesystem::path& file, const char* kind) {
  const CommandOutput out =
      RunCommand("ffprobe -v error -select_streams " + std::string(kind) +
                 " -show_entries stream=duration -of csv=p=0 " + Quote(file));
  // stod stops after the first number, so only the first stream's line counts.
  return out.out.empty() ? -1 : std::stod(out.out);
}

std::vector<int16_t> DecodedSound(const std::filesystem::path& file) {
  const CommandOutput decode = RunCommand("ffmpeg -v error -nostdin -i " + Quote(file) +
                                          " -map 0:a:0 -f s16le -ac 2 -ar 48000 -");
  // Two bytes make one sample; an odd last byte is dropped. The copy keeps the byte order, so it
  // relies on a little-endian host to match s16le.
  std::vector<int16_t> samples(decode.out.size() / 2);
  std::memcpy(samples.data(), decode.out.data(), samples.size() * 2);
  return samples;
}

std::vector<double> LevelPerSecond(const std::vector<int16_t>& s) {
  // Both channels are interleaved, so a second is 96000 values. An unfinished last second is left
  // out: 250000 values give two levels.
  constexpr size_t kSecond = 2 * 48000;
  std::vector<double> levels;
  for (size_t from = 0; from + kSecond <= s.size(); from += kSecond) {
    double sum = 0;
    for (size_t i = from; i < from + kSecond; ++i) sum += static_cast<double>(s[i]) * s[i];
    levels.push_back(std::sqrt(sum / kSecond));
  }
  return levels;
}

std::vector<double> PictureTimes(const std::filesystem::path& file) {
  const CommandOutput probe =
      RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                 Quote(file));
  std::vector<double> times;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::stod(line));
  }
  // Packets come in decoding order, which differs from display order when pictures refer to later
  // ones.
  std::sort(times.begin(), times.end());
  return times;
}

uint32_t ColourAt(const std::filesystem::path& file, double seconds, int width, int x, int y) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", seconds);
  // A picture lasts until the next one: the video at a constant rate has
  // a frame at every moment, so the one shown at `seconds` is there.
  const CommandOutput frame = RunCommand("ffmpeg -v error -nostdin -i " + Quote(file) +
                                         " -vf fps=35043/500 -ss " + std::string(at) +
                                         " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // Rows follow each other without padding, three bytes a pixel, so `width` must be the video's
  // real width. At width 320, pixel (2, 1) starts at (320 + 2) * 3 = 966.
  const size_t pixel = (static_cast<size_t>(y) * width + x) * 3;
  if (frame.out.size() < pixel + 3) return 0xFFFFFFFF;
  // char may be signed; going through uint8_t keeps a byte such as FFh from spreading into the
  // higher bits.
  auto c = [&](int k) { return static_cast<uint32_t>(static_cast<uint8_t>(frame.out[pixel + k])); };
  return c(0) << 16 | c(1) << 8 | c(2);
}

}  // namespace qw::testing
