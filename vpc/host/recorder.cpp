#include "vpc/host/recorder.h"

#include <png.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "vpc/host/cp437.h"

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

// ffmpeg encoding raw frames fed to its standard input. The frames go in at
// a fixed rate, each shown frame repeated until the next one's virtual time,
// so modes of any refresh rate keep in step with the separate WAV.
class VideoPipe {
 public:
  static constexpr int kWidth = 640, kHeight = 480;
  static constexpr double kRate = 70.086;  // the VGA's 70 Hz modes

  bool Start(const std::string& file, std::string* why) {
    std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      *why = "ffmpeg is not on PATH, so " + file + " is not recorded";
      return false;
    }
    // A socket rather than a pipe: writes to it can refuse SIGPIPE one by one
    // (MSG_NOSIGNAL), so a dying encoder cannot take the program with it.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      *why = std::string("socketpair: ") + strerror(errno);
      return false;
    }
    char size[32];
    snprintf(size, sizeof size, "%dx%d", kWidth, kHeight);
    char rate[32];
    snprintf(rate, sizeof rate, "%.3f", kRate);
    std::vector<std::string> args = {ffmpeg,      "-hide_banner", "-loglevel", "error",
                                     "-y",        "-f",           "rawvideo",  "-pixel_format",
                                     "bgr0",      "-video_size",  size,        "-framerate",
                                     rate,        "-i",           "pipe:0",    "-pix_fmt",
                                     "yuv420p",   file};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
      *why = std::string("fork: ") + strerror(errno);
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      dup2(fds[1], STDIN_FILENO);  // dup2 clears close-on-exec on the copy
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    shutdown(fd_, SHUT_RD);
    file_ = file;
    scaled_.resize(static_cast<size_t>(kWidth) * kHeight);
    return true;
  }

  ~VideoPipe() { Finish(); }

  // Returns false once the encoder stopped taking frames.
  bool OnFrame(const Frame& frame) {
    if (fd_ < 0) return false;
    if (!started_) {
      origin_ns_ = frame.virtual_ns;
      started_ = true;
    }
    // Nearest-neighbour to one fixed size: the mode may change mid-run, the
    // video's size may not.
    for (int y = 0; y < kHeight; ++y) {
      const uint32_t* src = frame.pixels.data() + static_cast<size_t>(y * frame.height / kHeight) * frame.width;
      uint32_t* dst = scaled_.data() + static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) dst[x] = src[x * frame.width / kWidth];
    }
    const uint64_t since = frame.virtual_ns >= origin_ns_ ? frame.virtual_ns - origin_ns_ : 0;
    const uint64_t due = static_cast<uint64_t>(static_cast<double>(since) * kRate / 1e9) + 1;
    while (written_ < due) {
      if (!Send(scaled_.data(), scaled_.size() * 4)) return false;
      ++written_;
    }
    return true;
  }

  // Ends the stream and waits for the encoder. Returns false (with `why`)
  // when it failed.
  bool Finish(std::string* why = nullptr) {
    if (pid_ <= 0) return true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && why) *why = "ffmpeg failed to write " + file_;
    return ok;
  }

 private:
  bool Send(const uint32_t* data, size_t bytes) {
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

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string file_;
  std::vector<uint32_t> scaled_;
  bool started_ = false;
  uint64_t origin_ns_ = 0;
  uint64_t written_ = 0;
};

}  // namespace

std::string Cp437ToUtf8(uint8_t code) {
  std::string out;
  AppendUtf8(code == 0 ? U' ' : kCp437Unicode[code], &out);
  return out;
}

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

struct Recorder::Impl {
  RecorderSettings settings;

  FILE* trace = nullptr;
  uint64_t frame_number = 0;

  fs::path dump_dir;       // empty: no dumps
  size_t next_dump = 0;    // index into settings.dump_at_ns
  bool dumps_failed = false;

  // Folder capture.
  fs::path capture_dir;
  uint64_t capture_frames = 0;
  bool capture_frames_failed = false;
  // Video capture.
  std::unique_ptr<VideoPipe> video;
  bool video_failed = false;
  // Either capture's sound.
  std::unique_ptr<WavWriter> wav;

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
    const bool mp4 = target.size() > 4 && target.compare(target.size() - 4, 4, ".mp4") == 0;
    fs::path wav_path;
    if (mp4) {
      video = std::make_unique<VideoPipe>();
      if (!video->Start(target, &why)) {
        Complain(why);
        video.reset();
        return;
      }
      wav_path = target.substr(0, target.size() - 4) + ".wav";
    } else {
      capture_dir = target;
      if (!MakeDirs(capture_dir, &why)) {
        Complain("capture: " + why);
        capture_dir.clear();
        return;
      }
      wav_path = capture_dir / "audio.wav";
    }
    wav = std::make_unique<WavWriter>();
    if (!wav->Open(wav_path, &why)) {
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
      if (!video->Finish(&why) && !video_failed) Complain("capture: " + why);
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
  if (impl_->wav && !impl_->finished) impl_->wav->Write(stereo, frames);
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
