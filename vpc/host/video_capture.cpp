#include "vpc/host/video_capture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"

namespace vpc::host {

namespace {

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path) return {};
  std::string all = path;
  for (size_t s = 0; s <= all.size();) {
    size_t e = all.find(':', s);
    if (e == std::string::npos) e = all.size();
    std::string dir = all.substr(s, e - s);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    s = e + 1;
  }
  return {};
}

// Starts `args` with `input` as its standard input (-1: /dev/null) and
// `files` as its descriptors 3, 4, ... (named "/dev/fd/3" and on in
// `args`), in a process group of its own: Ctrl+C at the terminal is the
// launcher's to handle, and the encoder must live on to end the file.
// Returns the child's pid, or -1 with `why`.
pid_t Spawn(const std::vector<std::string>& args, int input, const std::vector<int>& files,
            std::string* why) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    *why = std::string("fork: ") + strerror(errno);
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // Outside the terminal's foreground group a complaint on the terminal
    // would stop it under `stty tostop`; ignored, the write goes through.
    signal(SIGTTOU, SIG_IGN);
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    // Above every number they go to first, so that no dup2 overwrites a
    // descriptor still to be moved; dup2 clears close-on-exec on the copy.
    std::vector<int> high;
    for (const int fd : files) high.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 10));
    dup2(in, STDIN_FILENO);
    for (size_t i = 0; i < high.size(); ++i) dup2(high[i], static_cast<int>(3 + i));
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);  // both sides, whichever runs first
  return pid;
}

bool WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The video's frame rate, that of the VGA's 70 Hz modes, as the exact
// fraction 35043/500 = 70.086 Hz: frame times computed from it never drift
// from the sound's sample times.
constexpr uint64_t kVideoRateNum = 35043;
constexpr uint64_t kVideoRateDen = 500;


VideoFormat FormatOf(CaptureForm form) {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"};
  const std::vector<std::string> opus = {"-c:a", "libopus", "-b:a", "160k"};
  switch (form) {
    case CaptureForm::kMkv:
      return {"matroska", h264, opus, {}};
    case CaptureForm::kWebm:
      return {"webm",
              {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-crf", "24",
               "-b:v", "0", "-row-mt", "0"},
              opus,
              {}};
    default:
      // The track's time scale is the frame rate's, so every frame lasts
      // exactly 500 ticks: a constant frame rate, not one rounded to ms.
      return {"mp4", h264, {"-c:a", "aac", "-b:a", "192k"},
              {"-movflags", "+faststart", "-video_track_timescale",
               std::to_string(kVideoRateNum)}};
  }
}

}  // namespace

bool VideoCapture::Start(const std::string& target, CaptureForm form, std::string* why) {
  ffmpeg_ = FindOnPath("ffmpeg");
  if (ffmpeg_.empty()) {
    *why = "ffmpeg is not on PATH, so " + QuotedPath(target) + " is not recorded";
    return false;
  }
  // Through a symlink the video replaces the link's target, and the link
  // stays; the scratch files lie beside what is replaced, under fresh
  // names, and ffmpeg is handed them open: nothing that stands at a name
  // beside the target is ever written through.
  const PathLook look = LookAt(target);
  target_ = look.target.empty() ? target : look.target;
  format_ = FormatOf(form);
  if (!video_scratch_.OpenScratch(target_ + ".part-video", ".nut", why) ||
      !wav_.OpenScratch(target_ + ".part-audio", why)) {
    *why = "capture: " + *why;
    Discard();
    return false;
  }
  // A socket rather than a pipe: writes to it can refuse SIGPIPE one by one
  // (MSG_NOSIGNAL), so a dying encoder cannot take the program with it.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *why = std::string("socketpair: ") + strerror(errno);
    Discard();
    return false;
  }
  char size[32];
  snprintf(size, sizeof size, "%dx%d", kWidth, kHeight);
  const std::string rate = std::to_string(kVideoRateNum) + "/" + std::to_string(kVideoRateDen);
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pixel_format", "bgr0",
                                   "-video_size", size, "-framerate", rate, "-i", "pipe:0",
                                   "-map", "0:v", "-pix_fmt", "yuv420p", "-threads", "1"};
  args.insert(args.end(), format_.video.begin(), format_.video.end());
  for (const char* a : {"-flags:v", "+bitexact", "-fflags", "+bitexact", "-f", "nut"}) {
    args.push_back(a);
  }
  args.push_back("/dev/fd/3");
  pid_ = Spawn(args, fds[1], {video_scratch_.fd()}, why);
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    Discard();
    return false;
  }
  fd_ = fds[0];
  shutdown(fd_, SHUT_RD);
  scaled_.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  return true;
}

VideoCapture::~VideoCapture() {
  std::string why;
  Finish(&why);
}

// Returns false once the encoder stopped taking frames.
bool VideoCapture::OnFrame(const Frame& frame) {
  if (fd_ < 0) return false;
  // Nearest-neighbour to one fixed size: the mode may change mid-run, the
  // video's size may not.
  for (int y = 0; y < kHeight; ++y) {
    const uint32_t* src = frame.pixels.data() + static_cast<size_t>(y * frame.height / kHeight) * frame.width;
    uint32_t* dst = scaled_.data() + static_cast<size_t>(y) * kWidth;
    for (int x = 0; x < kWidth; ++x) dst[x] = src[x * frame.width / kWidth];
  }
  // Video frame k starts at k / rate from the program's start, where the
  // sound starts too; a shown frame fills every video frame up to its
  // own time.
  const uint64_t due =
      first_frame_ + frame.virtual_ns * kVideoRateNum / (kVideoRateDen * 1000000000ull) + 1;
  return SendUntil(due);
}

// Another program follows in the same video: the picture and the sound so
// far end together, as at the end, and the next program's virtual time
// counts from there.
bool VideoCapture::NextProgram() {
  if (pid_ <= 0) return false;
  const bool fed = EndTogether();
  first_frame_ = written_;
  return fed;
}

void VideoCapture::OnAudio(const int16_t* stereo, size_t frames) {
  if (pid_ > 0) wav_.Write(stereo, frames);
}

// Ends both streams at one length, waits for the encoder and puts the
// file together. Returns false (with `why`) when no file came of it.
bool VideoCapture::Finish(std::string* why) {
  if (pid_ <= 0) return true;
  const bool fed = EndTogether();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  const bool encoded = WaitFor(pid_);
  pid_ = -1;
  std::string sound;
  const bool sounded = wav_.Close(&sound);
  bool ok = fed && encoded && sounded;
  if (!sounded) {
    *why = sound;
  } else if (!ok) {
    *why = "ffmpeg failed to encode the picture of " + QuotedPath(target_);
  } else {
    ok = Mux(why);
  }
  Discard();
  return ok;
}

// The picture holds its last frame to the end of the sound, and the
// sound is then made as long as the picture: both end together.
bool VideoCapture::EndTogether() {
  const uint64_t samples = wav_.frames();
  const uint64_t sound_frames =
      (samples * kVideoRateNum + kAudioRate * kVideoRateDen - 1) / (kAudioRate * kVideoRateDen);
  const bool fed = SendUntil(std::max<uint64_t>(sound_frames, 1));
  const uint64_t picture_samples = written_ * kAudioRate * kVideoRateDen / kVideoRateNum;
  if (picture_samples > samples) wav_.Silence(picture_samples - samples);
  return fed;
}

bool VideoCapture::SendUntil(uint64_t due) {
  while (written_ < due) {
    if (!Send(scaled_.data(), scaled_.size() * 4)) return false;
    ++written_;
  }
  return true;
}

bool VideoCapture::Send(const uint32_t* data, size_t bytes) {
  if (fd_ < 0) return false;
  const char* p = reinterpret_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = send(fd_, p, bytes, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// The encoded picture and the sound into the target, written under a
// scratch name and renamed, so a failed run leaves no half file behind.
bool VideoCapture::Mux(std::string* why) {
  NewFile partial;
  if (!partial.Open(target_, AtName::kUsersName, why)) return false;
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-nostdin",
                                   "-y", "-i", "/dev/fd/3", "-i", "/dev/fd/4",
                                   "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
  args.insert(args.end(), format_.audio.begin(), format_.audio.end());
  for (const char* a : {"-threads", "1", "-flags:a", "+bitexact", "-fflags", "+bitexact",
                        "-map_metadata", "-1", "-map_chapters", "-1"}) {
    args.push_back(a);
  }
  args.insert(args.end(), format_.muxing.begin(), format_.muxing.end());
  args.insert(args.end(), {"-f", format_.muxer, "/dev/fd/5"});
  const pid_t pid = Spawn(args, -1, {video_scratch_.fd(), wav_.fd(), partial.fd()}, why);
  if (pid < 0 || !WaitFor(pid)) {
    if (pid >= 0) *why = "ffmpeg failed to put the picture and sound into " + QuotedPath(target_);
    return false;
  }
  return partial.Commit(why);
}

void VideoCapture::Discard() {
  wav_.Drop();
  video_scratch_.Drop();
}

}  // namespace vpc::host
