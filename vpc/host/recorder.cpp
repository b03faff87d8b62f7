#include "vpc/host/recorder.h"

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <png.h>
#endif
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "vpc/host/cp437.h"
#include "vpc/host/host_files.h"

namespace vpc::host {

namespace fs = std::filesystem;

namespace {

// Trailing blanks are trimmed: a text screen is padded with spaces (or
// zeros) to its width, and the padding says nothing a reader needs.
std::string TextToUtf8(const TextSnapshot& text) {
  std::string out;
  for (int row = 0; row < text.rows; ++row) {
    const uint8_t* line = text.chars.data() + static_cast<size_t>(row) * text.columns;
    int end = text.columns;
    while (end > 0 && (line[end - 1] == 0x20 || line[end - 1] == 0x00)) --end;
    for (int col = 0; col < end; ++col) out += Cp437ToUtf8(line[col]);
    out.push_back('\n');
  }
  return out;
}

// FNV-1a steps over pairs of pixels in eight interleaved lanes, folded at the
// end: a traced 720 × 400 frame costs a fraction of what byte-wise FNV-1a
// would (one multiply chain is latency-bound), and any one changed pixel
// still changes the result, since every step is a bijection of its lane.
uint64_t FrameHash(const Frame& frame) {
  constexpr uint64_t kBasis = 0xCBF29CE484222325ull;
  constexpr uint64_t kPrime = 0x100000001B3ull;
  constexpr int kLanes = 8;
  uint64_t lane[kLanes];
  for (int k = 0; k < kLanes; ++k) lane[k] = kBasis ^ k;
  const uint32_t* p = frame.pixels.data();
  const size_t n = static_cast<size_t>(frame.width) * frame.height;
  size_t i = 0;
  for (; i + 2 * kLanes <= n; i += 2 * kLanes) {
    for (int k = 0; k < kLanes; ++k) {
      uint64_t pair;
      memcpy(&pair, p + i + 2 * k, sizeof pair);
      lane[k] = (lane[k] ^ pair) * kPrime;
    }
  }
  for (; i < n; ++i) lane[i % kLanes] = (lane[i % kLanes] ^ p[i]) * kPrime;
  uint64_t h = kBasis;
  h = (h ^ static_cast<uint32_t>(frame.width)) * kPrime;
  h = (h ^ static_cast<uint32_t>(frame.height)) * kPrime;
  for (uint64_t l : lane) h = (h ^ l) * kPrime;
  return h;
}

bool FrameIsWhole(const Frame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.pixels.size() >= static_cast<size_t>(frame.width) * frame.height;
}

bool WriteText(const fs::path& path, const std::string& text, std::string* why) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *why = path.string() + ": " + strerror(errno);
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) *why = path.string() + ": write failed";
  return ok;
}

bool MakeDirs(const fs::path& dir, std::string* why) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *why = dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// 48 kHz stereo 16-bit PCM. The header's sizes are brought up to date now
// and then, so a run that ends without Finish still leaves a playable file.
class WavWriter {
 public:
  bool Open(const fs::path& path, std::string* why) {
    file_ = fopen(path.c_str(), "wb");
    if (!file_) {
      *why = path.string() + ": " + strerror(errno);
      return false;
    }
    WriteHeader();
    return true;
  }
  ~WavWriter() { Close(); }

  void Write(const int16_t* stereo, size_t frames) {
    if (!file_ || frames == 0) return;
    // WAV is little-endian, as is every host this runs on.
    fwrite(stereo, sizeof(int16_t) * 2, frames, file_);
    frames_ += frames;
    if (frames_ - frames_at_update_ >= static_cast<uint64_t>(kAudioRate)) {
      WriteHeader();
      frames_at_update_ = frames_;
    }
  }

  // Silence to the end of a picture that lasts a little longer.
  void Silence(uint64_t frames) {
    const std::vector<int16_t> zeros(2 * 4800, 0);
    while (frames > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 4800));
      Write(zeros.data(), n);
      frames -= n;
    }
  }

  uint64_t frames() const { return frames_; }

  void Close() {
    if (!file_) return;
    WriteHeader();
    fclose(file_);
    file_ = nullptr;
  }

 private:
  void WriteHeader() {
    const uint32_t data_bytes = static_cast<uint32_t>(frames_ * 4);
    uint8_t h[44];
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    memcpy(h, "RIFF", 4);
    put32(4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);                 // fmt chunk size
    put16(20, 1);                  // PCM
    put16(22, 2);                  // channels
    put32(24, kAudioRate);
    put32(28, kAudioRate * 4);     // bytes per second
    put16(32, 4);                  // bytes per frame
    put16(34, 16);                 // bits per sample
    memcpy(h + 36, "data", 4);
    put32(40, data_bytes);
    long end = ftell(file_);
    fseek(file_, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, file_);
    if (end > static_cast<long>(sizeof h)) fseek(file_, end, SEEK_SET);
    fflush(file_);
  }

  FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  uint64_t frames_at_update_ = 0;
};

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

// Starts `args` with `input` as its standard input (-1: /dev/null).
// Returns the child's pid, or -1 with `why`.
pid_t Spawn(const std::vector<std::string>& args, int input, std::string* why) {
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
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);  // dup2 clears close-on-exec on the copy
    execv(argv[0], argv.data());
    _exit(127);
  }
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

// Encoders and container options per form. Every encoder runs on one
// thread, and the bit-exact flags keep version strings and the like out of
// the file, so the same run gives the same bytes.
struct VideoFormat {
  const char* muxer;
  std::vector<std::string> video;  // the picture's encoder
  std::vector<std::string> audio;  // the sound's encoder
  std::vector<std::string> muxing;
};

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

// A video file with its sound. The picture goes to ffmpeg as it is shown,
// at a constant frame rate, each shown frame repeated until the next one's
// virtual time, into a scratch file beside the target; the sound goes into
// a scratch WAV. At the end one more ffmpeg run encodes the sound and puts
// both into the target, and the scratch files go. Two runs, because one
// encoder fed two streams from one program stalls whenever it wants more
// of the stream the program is not writing.
class VideoCapture {
 public:
  static constexpr int kWidth = 640, kHeight = 480;

  bool Start(const std::string& target, CaptureForm form, std::string* why) {
    ffmpeg_ = FindOnPath("ffmpeg");
    if (ffmpeg_.empty()) {
      *why = "ffmpeg is not on PATH, so " + target + " is not recorded";
      return false;
    }
    // Through a symlink the video replaces the link's target, and the link
    // stays; the scratch files lie beside what is replaced.
    const PathLook look = LookAt(target);
    target_ = look.target.empty() ? target : look.target;
    format_ = FormatOf(form);
    video_scratch_ = target_ + ".part-video.nut";
    audio_scratch_ = target_ + ".part-audio.wav";
    if (!wav_.Open(audio_scratch_, why)) {
      *why = "capture: cannot write " + target + ": " + strerror(errno);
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
    args.push_back(video_scratch_);
    pid_ = Spawn(args, fds[1], why);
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

  ~VideoCapture() {
    std::string why;
    Finish(&why);
  }

  // Returns false once the encoder stopped taking frames.
  bool OnFrame(const Frame& frame) {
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
  bool NextProgram() {
    if (pid_ <= 0) return false;
    const bool fed = EndTogether();
    first_frame_ = written_;
    return fed;
  }

  void OnAudio(const int16_t* stereo, size_t frames) {
    if (pid_ > 0) wav_.Write(stereo, frames);
  }

  // Ends both streams at one length, waits for the encoder and puts the
  // file together. Returns false (with `why`) when no file came of it.
  bool Finish(std::string* why) {
    if (pid_ <= 0) return true;
    const bool fed = EndTogether();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    const bool encoded = WaitFor(pid_);
    pid_ = -1;
    wav_.Close();
    bool ok = fed && encoded;
    if (!ok) {
      *why = "ffmpeg failed to encode the picture of " + target_;
    } else {
      ok = Mux(why);
    }
    Discard();
    return ok;
  }

 private:
  // The picture holds its last frame to the end of the sound, and the
  // sound is then made as long as the picture: both end together.
  bool EndTogether() {
    const uint64_t samples = wav_.frames();
    const uint64_t sound_frames =
        (samples * kVideoRateNum + kAudioRate * kVideoRateDen - 1) / (kAudioRate * kVideoRateDen);
    const bool fed = SendUntil(std::max<uint64_t>(sound_frames, 1));
    const uint64_t picture_samples = written_ * kAudioRate * kVideoRateDen / kVideoRateNum;
    if (picture_samples > samples) wav_.Silence(picture_samples - samples);
    return fed;
  }

  bool SendUntil(uint64_t due) {
    while (written_ < due) {
      if (!Send(scaled_.data(), scaled_.size() * 4)) return false;
      ++written_;
    }
    return true;
  }

  bool Send(const uint32_t* data, size_t bytes) {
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
  bool Mux(std::string* why) {
    const std::string partial = target_ + ".part";
    std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-nostdin",
                                     "-y", "-i", video_scratch_, "-i", audio_scratch_,
                                     "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    args.insert(args.end(), format_.audio.begin(), format_.audio.end());
    for (const char* a : {"-threads", "1", "-flags:a", "+bitexact", "-fflags", "+bitexact",
                          "-map_metadata", "-1", "-map_chapters", "-1"}) {
      args.push_back(a);
    }
    args.insert(args.end(), format_.muxing.begin(), format_.muxing.end());
    args.insert(args.end(), {"-f", format_.muxer, partial});
    const pid_t pid = Spawn(args, -1, why);
    std::error_code ec;
    if (pid < 0 || !WaitFor(pid)) {
      if (pid >= 0) *why = "ffmpeg failed to put the picture and sound into " + target_;
      fs::remove(partial, ec);
      return false;
    }
    fs::rename(partial, target_, ec);
    if (ec) {
      *why = target_ + ": " + ec.message();
      fs::remove(partial, ec);
      return false;
    }
    return true;
  }

  void Discard() {
    std::error_code ec;
    wav_.Close();
    fs::remove(video_scratch_, ec);
    fs::remove(audio_scratch_, ec);
  }

  std::string ffmpeg_;
  std::string target_;
  VideoFormat format_;
  std::string video_scratch_, audio_scratch_;
  WavWriter wav_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::vector<uint32_t> scaled_;
  uint64_t written_ = 0;
  uint64_t first_frame_ = 0;  // where the current program's picture begins
};

}  // namespace

struct ShowCapture::Impl {
  std::string target;
  VideoCapture video;
  bool started = false;
  bool failed = false;
  bool programs = false;  // a program has begun
};

ShowCapture::ShowCapture() : impl_(std::make_unique<Impl>()) {}

ShowCapture::~ShowCapture() {
  std::string why;
  Finish(&why);
}

bool ShowCapture::Start(const std::string& target, std::string* why) {
  CaptureForm form = CaptureForm::kFolder;
  if (!CaptureFormOf(target, &form) || form == CaptureForm::kFolder) {
    *why = "capture: " + target + " is none of FILE.mp4, FILE.mkv or FILE.webm";
    return false;
  }
  impl_->target = target;
  impl_->started = impl_->video.Start(target, form, why);
  return impl_->started;
}

void ShowCapture::BeginProgram() {
  Impl& m = *impl_;
  if (!m.started || m.failed) return;
  if (m.programs && !m.video.NextProgram()) m.failed = true;
  m.programs = true;
}

bool ShowCapture::OnFrame(const Frame& frame) {
  Impl& m = *impl_;
  if (!m.started || m.failed || !FrameIsWhole(frame)) return !m.failed;
  if (!m.video.OnFrame(frame)) m.failed = true;
  return !m.failed;
}

void ShowCapture::OnAudio(const int16_t* stereo, size_t frames) {
  if (impl_->started && !impl_->failed) impl_->video.OnAudio(stereo, frames);
}

bool ShowCapture::Finish(std::string* why) {
  Impl& m = *impl_;
  if (!m.started) return true;
  m.started = false;
  const bool ok = m.video.Finish(why);
  if (m.failed) {
    *why = "ffmpeg stopped taking frames for " + m.target;
    return false;
  }
  return ok;
}

bool CaptureFormOf(const std::string& target, CaptureForm* form) {
  if (target.empty()) return false;
  const fs::path path(target);
  const std::string extension = path.extension().string();
  CaptureForm found = CaptureForm::kFolder;
  if (CaptureIsVideoFile(target)) {
    found = extension == ".mp4" ? CaptureForm::kMp4
            : extension == ".mkv" ? CaptureForm::kMkv
                                  : CaptureForm::kWebm;
  } else {
    std::error_code ec;
    const bool folder = target.back() == '/' || extension.empty() || fs::is_directory(path, ec);
    if (!folder) return false;
  }
  if (form) *form = found;
  return true;
}

std::string Cp437ToUtf8(uint8_t code) {
  std::string out;
  AppendUtf8(code == 0 ? U' ' : kCp437Unicode[code], &out);
  return out;
}

#ifdef __EMSCRIPTEN__
// The browser form links no libpng: pictures are the page's to save.
bool WritePng(const std::string& path, int, int, const uint32_t*, std::string* why) {
  if (why) *why = path + ": no PNG writer in the browser";
  return false;
}
#else
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string* why) {
  if (width <= 0 || height <= 0 || !pixels) {
    if (why) *why = path + ": empty picture";
    return false;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    if (why) *why = path + ": " + strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(f);
    if (why) *why = path + ": out of memory";
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor may live
  // between here and the end of the writing.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    if (why) *why = path + ": PNG write failed";
    return false;
  }
  png_init_io(png, f);
  // Dumps and captures favour speed; the pictures are flat and small anyway.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (fclose(f) != 0) {
    if (why) *why = path + ": " + strerror(errno);
    return false;
  }
  return true;
}
#endif

struct Recorder::Impl {
  RecorderSettings settings;

  FILE* trace = nullptr;
  uint64_t frame_number = 0;

  fs::path dump_dir;       // empty: no dumps
  size_t next_dump = 0;    // index into settings.dump_at_ns
  bool dumps_failed = false;

  // Folder capture, and its sound.
  fs::path capture_dir;
  uint64_t capture_frames = 0;
  bool capture_frames_failed = false;
  std::unique_ptr<WavWriter> wav;
  // Video capture, with its own sound.
  std::unique_ptr<VideoCapture> video;
  bool video_failed = false;

  bool finished = false;

  // Under the launcher two programs record in turn: each complaint names its own.
  void Complain(const std::string& what) const {
    fprintf(stderr, "%s: %s\n", settings.program.c_str(), what.c_str());
  }

  void OpenTrace() {
    if (settings.trace_file.empty()) return;
    trace = fopen(settings.trace_file.c_str(), "a");
    if (!trace) {
      Complain("cannot append to trace " + settings.trace_file + ": " + strerror(errno));
      return;
    }
    fprintf(trace, "# %s\n", settings.program.c_str());
  }

  void OpenCapture() {
    const std::string& target = settings.capture;
    if (target.empty()) return;
    std::string why;
    CaptureForm form = CaptureForm::kFolder;
    if (!CaptureFormOf(target, &form)) {
      Complain("capture: " + target + " is none of " + kCaptureForms);
      return;
    }
    if (form != CaptureForm::kFolder) {
      video = std::make_unique<VideoCapture>();
      if (!video->Start(target, form, &why)) {
        Complain(why);
        video.reset();
      }
      return;
    }
    capture_dir = target;
    if (!MakeDirs(capture_dir, &why)) {
      Complain("capture: " + why);
      capture_dir.clear();
      return;
    }
    wav = std::make_unique<WavWriter>();
    if (!wav->Open(capture_dir / "audio.wav", &why)) {
      Complain("capture: " + why);
      wav.reset();
    }
  }

  bool DumpsPending() const {
    return !dump_dir.empty() && !dumps_failed && next_dump < settings.dump_at_ns.size();
  }

  void Dump(const std::string& stem, const Frame& frame, const TextSnapshot& text) {
    std::string why;
    bool ok = MakeDirs(dump_dir, &why);
    if (ok && FrameIsWhole(frame))
      ok = WritePng((dump_dir / (stem + ".png")).string(), frame.width, frame.height,
                    frame.pixels.data(), &why);
    if (ok && text.columns > 0 &&
        text.chars.size() >= static_cast<size_t>(text.columns) * text.rows)
      ok = WriteText(dump_dir / (stem + ".txt"), TextToUtf8(text), &why);
    if (!ok) {
      Complain("dump: " + why);
      dumps_failed = true;
    }
  }

  void CaptureFrame(const Frame& frame) {
    if (!capture_dir.empty() && !capture_frames_failed) {
      char name[32];
      snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", ++capture_frames);
      std::string why;
      if (!WritePng((capture_dir / name).string(), frame.width, frame.height,
                    frame.pixels.data(), &why)) {
        Complain("capture: " + why);
        capture_frames_failed = true;
      }
    }
    if (video && !video_failed && !video->OnFrame(frame)) {
      video_failed = true;
      Complain("capture: ffmpeg stopped taking frames for " + settings.capture);
    }
  }

  void CloseCapture() {
    if (video) {
      std::string why;
      if (!video->Finish(&why)) Complain("capture: " + why);
      video.reset();
    }
    if (wav) wav->Close();
    wav.reset();
  }
};

Recorder::Recorder(RecorderSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->OpenTrace();
  if (!impl_->settings.dump_dir.empty())
    impl_->dump_dir = fs::path(impl_->settings.dump_dir) / impl_->settings.program;
  impl_->OpenCapture();
}

Recorder::~Recorder() {
  impl_->CloseCapture();
  if (impl_->trace) fclose(impl_->trace);
}

bool Recorder::WantsFrames() const {
  const Impl& m = *impl_;
  return m.trace != nullptr || m.DumpsPending() ||
         (!m.capture_dir.empty() && !m.capture_frames_failed) || (m.video && !m.video_failed);
}

void Recorder::OnFrame(const Frame& frame, const TextSnapshot& text) {
  Impl& m = *impl_;
  if (m.finished || !FrameIsWhole(frame)) return;
  ++m.frame_number;
  if (m.trace) {
    // From integers: a double would print 1234.5675 ms one way on one run
    // and another way after a compiler change.
    fprintf(m.trace, "%" PRIu64 " %" PRIu64 ".%03" PRIu64 " %s %016" PRIx64 "\n", m.frame_number,
            frame.virtual_ns / 1000000, frame.virtual_ns / 1000 % 1000, frame.mode_name.c_str(),
            FrameHash(frame));
  }
  while (m.DumpsPending() && frame.virtual_ns >= m.settings.dump_at_ns[m.next_dump]) {
    m.Dump(std::to_string(m.settings.dump_at_ns[m.next_dump] / 1000000), frame, text);
    ++m.next_dump;
  }
  m.CaptureFrame(frame);
}

void Recorder::OnAudio(const int16_t* stereo, size_t frames) {
  if (impl_->finished) return;
  if (impl_->wav) impl_->wav->Write(stereo, frames);
  if (impl_->video) impl_->video->OnAudio(stereo, frames);
}

void Recorder::Finish(const Frame& frame, const TextSnapshot& text) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.finished = true;
  if (!m.dump_dir.empty()) {
    m.dumps_failed = false;  // the end screen matters even if a dump failed
    m.Dump("final", frame, text);
  }
  m.CloseCapture();
  if (m.trace) {
    fclose(m.trace);
    m.trace = nullptr;
  }
}

}  // namespace vpc::host
