#include "vpc/host/video_capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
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

// Starts `args` with `input` as its standard input (-1: /dev/null),
// `files` as its descriptors 3, 4, ... (named "/dev/fd/3" and on in
// `args`) and `said` as its stderr (-1: ours), in a process group of its
// own: Ctrl+C at the terminal is the launcher's to handle, and the encoder
// must live on to end the file. Returns the child's pid, or -1 with `why`.
pid_t Spawn(const std::vector<std::string>& args, int input, const std::vector<int>& files,
            int said, std::string* why) {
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
    const int said_high = said >= 0 ? fcntl(said, F_DUPFD_CLOEXEC, 10) : -1;
    dup2(in, STDIN_FILENO);
    for (size_t i = 0; i < high.size(); ++i) dup2(high[i], static_cast<int>(3 + i));
    if (said_high >= 0) dup2(said_high, STDERR_FILENO);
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


// One video frame in microseconds, the stream's time unit, rounded: the
// encoder's own time base (a frame) takes each stamp back exactly.
constexpr uint64_t kFrameUs = (kVideoRateDen * 1000000 + kVideoRateNum / 2) / kVideoRateNum;
uint64_t FrameStartUs(uint64_t index) {
  return (index * kVideoRateDen * 1000000 + kVideoRateNum / 2) / kVideoRateNum;
}

VideoFormat FormatOf(CaptureForm form) {
  // A fixed number of threads: x264 gives the same bytes for the same
  // count on any machine. No B-frames: with pictures of many lengths their
  // reordering would end the track before its last picture does.
  // superfast: the encoder, not the show, set the pace of a capture; at
  // the same quality setting it comes as close to the pictures as
  // veryfast did (closer, measured against a lossless capture) in a
  // file some 40 % larger, in two thirds of the time.
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "superfast", "-crf", "18",
                                         "-bf", "0", "-threads", "4"};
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

// The few Matroska elements a stream of raw pictures needs.
void PutId(std::string* out, uint32_t id) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((id >> shift) != 0) out->push_back(static_cast<char>(id >> shift & 0xFF));
}
void PutSize(std::string* out, uint64_t size) {
  out->push_back(0x01);  // eight bytes: every size fits
  for (int shift = 48; shift >= 0; shift -= 8) out->push_back(static_cast<char>(size >> shift & 0xFF));
}
void PutUint(std::string* out, uint32_t id, uint64_t value) {
  int bytes = 1;
  while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  PutId(out, id);
  out->push_back(static_cast<char>(0x80 | bytes));
  for (int b = bytes - 1; b >= 0; --b) out->push_back(static_cast<char>(value >> (8 * b) & 0xFF));
}
void PutString(std::string* out, uint32_t id, const std::string& text) {
  PutId(out, id);
  PutSize(out, text.size());
  *out += text;
}
void PutMaster(std::string* out, uint32_t id, const std::string& body) {
  PutId(out, id);
  PutSize(out, body.size());
  *out += body;
}

// The stream's head: one video track of `width` × `height` 4:2:0 pictures,
// time stamps in microseconds, each picture a frame long unless the next
// one comes later.
std::string StreamHead(int width, int height) {
  std::string ebml, info, video, track, tracks, out;
  PutUint(&ebml, 0x4286, 1);
  PutUint(&ebml, 0x42F7, 1);
  PutUint(&ebml, 0x42F2, 4);
  PutUint(&ebml, 0x42F3, 8);
  PutString(&ebml, 0x4282, "matroska");
  PutUint(&ebml, 0x4287, 4);
  PutUint(&ebml, 0x4285, 2);
  PutMaster(&out, 0x1A45DFA3, ebml);
  PutId(&out, 0x18538067);  // the segment, of a length nobody knows yet
  out += std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
  PutUint(&info, 0x2AD7B1, 1000);
  PutMaster(&out, 0x1549A966, info);
  PutUint(&video, 0xB0, static_cast<uint64_t>(width));
  PutUint(&video, 0xBA, static_cast<uint64_t>(height));
  PutString(&video, 0x2EB524, "I420");
  PutUint(&track, 0xD7, 1);
  PutUint(&track, 0x73C5, 1);
  PutUint(&track, 0x83, 1);
  PutString(&track, 0x86, "V_UNCOMPRESSED");
  PutUint(&track, 0x23E383, kFrameUs * 1000);
  PutMaster(&track, 0xE0, video);
  PutMaster(&tracks, 0xAE, track);
  PutMaster(&out, 0x1654AE6B, tracks);
  return out;
}

// A cluster holding one picture of `bytes` at `us`, up to the picture.
std::string PictureHead(uint64_t us, size_t bytes) {
  std::string timecode, out;
  PutUint(&timecode, 0xE7, us);
  std::string block_head;
  PutId(&block_head, 0xA3);
  PutSize(&block_head, 4 + bytes);
  block_head += std::string("\x81\x00\x00\x80", 4);  // track 1, at the cluster's time, a key frame
  PutId(&out, 0x1F43B675);
  PutSize(&out, timecode.size() + block_head.size() + bytes);
  return out + timecode + block_head;
}

// 0x00RRGGBB to studio-range BT.601, as ffmpeg's own conversion does.
inline uint8_t Luma(uint32_t p) {
  const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

}  // namespace

bool VideoCapture::Start(const std::string& target, CaptureForm form, CaptureSize size,
                         std::string* why) {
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
  size_ = size;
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
  // The encoder counts in frames, so each picture's stamp is a whole
  // number of them and repeats cost it nothing.
  const std::string frame = std::to_string(kVideoRateDen) + "/" + std::to_string(kVideoRateNum);
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "matroska", "-i", "pipe:0", "-map", "0:v",
                                   "-fps_mode", "passthrough", "-enc_time_base:v", frame,
                                   "-pix_fmt", "yuv420p", "-threads", "1"};
  args.insert(args.end(), format_.video.begin(), format_.video.end());
  for (const char* a : {"-flags:v", "+bitexact", "-fflags", "+bitexact", "-f", "nut"}) {
    args.push_back(a);
  }
  args.push_back("/dev/fd/3");
  // What ffmpeg says goes into memory, not to the user: a failure is told
  // once, by the run, with ffmpeg's reason in it.
#ifndef __EMSCRIPTEN__
  said_ = memfd_create("qw-ffmpeg-said", MFD_CLOEXEC);
#endif
  pid_ = Spawn(args, fds[1], {video_scratch_.fd()}, said_, why);
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    Discard();
    return false;
  }
  fd_ = fds[0];
  shutdown(fd_, SHUT_RD);
  const size_t pixels = static_cast<size_t>(size_.width) * size_.height;
  scaled_.assign(pixels, 0);
  yuv_.assign(pixels * 3 / 2, 0);
  Convert(0, size_.height - 1);
  const std::string head = StreamHead(size_.width, size_.height);
  return SendAll(head.data(), head.size(), nullptr, 0);
}

VideoCapture::~VideoCapture() {
  std::string why;
  Finish(&why);
}

// Returns false once the encoder stopped taking frames.
bool VideoCapture::OnFrame(const Frame& frame) {
  if (fd_ < 0) return false;
  const bool same = have_source_ && frame.picture != 0 && frame.picture == source_.picture &&
                    frame.width == source_.width && frame.height == source_.height;
  if (!same) TakePicture(frame);
  // Video frame k starts at k / rate from the program's start, where the
  // sound starts too; a shown frame fills every video frame up to its
  // own time.
  const uint64_t due =
      first_frame_ + frame.virtual_ns * kVideoRateNum / (kVideoRateDen * 1000000000ull) + 1;
  return SendUntil(due);
}

void VideoCapture::TakePicture(const Frame& frame) {
  const int w = frame.width, h = frame.height;
  const bool resized = !have_source_ || source_.width != w || source_.height != h;
  int first = 0, last = h - 1;
  if (!resized) {
    auto row_same = [&](int y) {
      const size_t at = static_cast<size_t>(y) * w;
      return std::equal(frame.pixels.begin() + at, frame.pixels.begin() + at + w,
                        source_.pixels.begin() + at);
    };
    while (first <= last && row_same(first)) ++first;
    while (last >= first && row_same(last)) --last;
  }
  source_.width = w;
  source_.height = h;
  source_.picture = frame.picture;
  source_.pixels.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<size_t>(w) * h);
  have_source_ = true;
  if (first > last) return;  // the same pixels under a new number
  picture_sent_ = false;
  const int out_w = size_.width, out_h = size_.height;
  if (out_w < w) {
    // Smaller than the picture: each pixel the nearest, as a thumbnail.
    for (int y = 0; y < out_h; ++y) {
      const uint32_t* src = source_.pixels.data() + static_cast<size_t>(y * h / out_h) * w;
      uint32_t* dst = scaled_.data() + static_cast<size_t>(y) * out_w;
      for (int x = 0; x < out_w; ++x) dst[x] = src[x * w / out_w];
    }
    Convert(0, out_h - 1);
    return;
  }
  const ScalePlan plan = PlanScale(ScaleMode::kSharp, w, h, out_w, out_h);
  int out_first = 0, out_last = plan.picture.h - 1;
  if (!scaler_.PreparedFor(plan, w, h)) {
    scaler_.Prepare(plan, w, h);
    std::fill(scaled_.begin(), scaled_.end(), 0);
  } else if (!resized && !scaler_.OutputRows(first, last, &out_first, &out_last)) {
    return;
  }
  uint32_t* top = scaled_.data() + static_cast<size_t>(plan.picture.y) * out_w + plan.picture.x;
  scaler_.Draw(source_.pixels.data(), out_first, out_last, top, static_cast<size_t>(out_w));
  if (resized) {
    Convert(0, out_h - 1);
  } else {
    Convert(plan.picture.y + out_first, plan.picture.y + out_last);
  }
}

// Rows `first_row` to `last_row` of the scaled picture into the 4:2:0
// planes: luma per pixel, each colour difference from the mean of a 2 × 2
// block.
void VideoCapture::Convert(int first_row, int last_row) {
  const int w = size_.width, h = size_.height;
  uint8_t* y_plane = yuv_.data();
  uint8_t* u_plane = y_plane + static_cast<size_t>(w) * h;
  uint8_t* v_plane = u_plane + static_cast<size_t>(w / 2) * (h / 2);
  for (int pair = std::max(first_row, 0) / 2; pair <= std::min(last_row, h - 1) / 2; ++pair) {
    const uint32_t* top = scaled_.data() + static_cast<size_t>(2 * pair) * w;
    const uint32_t* bottom = top + w;
    uint8_t* y0 = y_plane + static_cast<size_t>(2 * pair) * w;
    uint8_t* y1 = y0 + w;
    for (int x = 0; x < w; ++x) {
      y0[x] = Luma(top[x]);
      y1[x] = Luma(bottom[x]);
    }
    uint8_t* u = u_plane + static_cast<size_t>(pair) * (w / 2);
    uint8_t* v = v_plane + static_cast<size_t>(pair) * (w / 2);
    for (int x = 0; x < w / 2; ++x) {
      const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      const int r = static_cast<int>(((a >> 16 & 0xFF) + (b >> 16 & 0xFF) + (c >> 16 & 0xFF) +
                                      (d >> 16 & 0xFF) + 2) >> 2);
      const int g = static_cast<int>(((a >> 8 & 0xFF) + (b >> 8 & 0xFF) + (c >> 8 & 0xFF) +
                                      (d >> 8 & 0xFF) + 2) >> 2);
      const int bl = static_cast<int>(((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF) + 2) >> 2);
      u[x] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
      v[x] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
    }
  }
}

// Another program follows in the same video: the picture and the sound so
// far end together, as at the end, and the next program's virtual time
// counts from there.
bool VideoCapture::NextProgram() {
  if (pid_ <= 0) return false;
  const bool fed = EndTogether();
  first_frame_ = written_;
  // The next program's first picture starts a new one in the stream.
  have_source_ = false;
  return fed;
}

bool VideoCapture::OnAudio(const int16_t* stereo, size_t frames) {
  return pid_ <= 0 || wav_.Write(stereo, frames);
}

std::string VideoCapture::Abandon() {
  if (pid_ <= 0) return "";
  const bool sound_failed = !wav_.ok();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // An encoder still taking frames would go on to encode what it holds.
  if (sound_failed && kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
  WaitFor(pid_);
  pid_ = -1;
  // The sound's scratch file would mean nothing to the user: the video is
  // named, with the reason the write failed ("cannot write NAME: REASON").
  const std::string& failure = wav_.failure();
  const size_t colon = failure.rfind(": ");
  const std::string why =
      sound_failed ? "cannot write the sound of " + QuotedPath(target_) +
                         (colon == std::string::npos ? "" : failure.substr(colon))
                   : "ffmpeg stopped taking frames for " + QuotedPath(target_) + FfmpegsReason();
  Discard();
  return "capture: " + why;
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
    *why = "ffmpeg failed to encode the picture of " + QuotedPath(target_) + FfmpegsReason();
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
  bool fed = SendUntil(std::max<uint64_t>(sound_frames, 1));
  // The stream's last picture is a frame long: sent once more at the
  // last frame, the picture ends where the sound does.
  if (fed && picture_sent_ && last_sent_ + 1 < written_) fed = SendPicture(written_ - 1);
  const uint64_t picture_samples = written_ * kAudioRate * kVideoRateDen / kVideoRateNum;
  if (picture_samples > samples) wav_.Silence(picture_samples - samples);
  return fed;
}

bool VideoCapture::SendUntil(uint64_t due) {
  if (written_ >= due) return true;
  if (!picture_sent_) {
    if (!SendPicture(written_)) return false;
    picture_sent_ = true;
  }
  written_ = due;
  return true;
}

bool VideoCapture::SendPicture(uint64_t index) {
  last_sent_ = index;
  const std::string head = PictureHead(FrameStartUs(index), yuv_.size());
  return SendAll(head.data(), head.size(), yuv_.data(), yuv_.size());
}

bool VideoCapture::SendAll(const void* head, size_t head_size, const void* body,
                           size_t body_size) {
  if (fd_ < 0) return false;
  iovec parts[2] = {{const_cast<void*>(head), head_size}, {const_cast<void*>(body), body_size}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = body_size > 0 ? 2 : 1;
  while (msg.msg_iovlen > 0) {
    const ssize_t n = sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    auto sent = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && sent >= msg.msg_iov->iov_len) {
      sent -= msg.msg_iov->iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov->iov_base = static_cast<char*>(msg.msg_iov->iov_base) + sent;
      msg.msg_iov->iov_len -= sent;
    }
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
  const pid_t pid = Spawn(args, -1, {video_scratch_.fd(), wav_.fd(), partial.fd()}, said_, why);
  if (pid < 0 || !WaitFor(pid)) {
    if (pid >= 0)
      *why = "ffmpeg failed to put the picture and sound into " + QuotedPath(target_) +
             FfmpegsReason();
    return false;
  }
  return partial.Commit(why);
}

void VideoCapture::Discard() {
  wav_.Drop();
  video_scratch_.Drop();
  if (said_ >= 0) close(said_);
  said_ = -1;
}

// ": REASON" from the end of ffmpeg's last complaint ("Error writing
// trailer of /dev/fd/3: File too large" gives "File too large": the
// descriptor's name would mean nothing to the user), or "".
std::string VideoCapture::FfmpegsReason() const {
  if (said_ < 0) return "";
  char text[4096];
  const off_t size = lseek(said_, 0, SEEK_END);
  const off_t from = std::max<off_t>(0, size - static_cast<off_t>(sizeof text));
  const ssize_t n = size > 0 ? pread(said_, text, sizeof text, from) : 0;
  std::string said(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  said.erase(0, said.find_last_of('\n') + 1);
  if (const size_t colon = said.rfind(": "); colon != std::string::npos) said.erase(0, colon + 2);
  return said.empty() ? "" : ": " + Quoted(said);
}

}  // namespace vpc::host
