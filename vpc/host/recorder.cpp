#include "vpc/host/recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vpc/host/cp437.h"
#include "vpc/host/host_files.h"
#include "vpc/host/png_writer.h"
#include "vpc/host/quoted.h"
#include "vpc/host/video_capture.h"
#include "vpc/host/wav_writer.h"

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
// The lanes as they stood where each row begins are kept, so that a
// picture whose rows changed from the one hashed last only from row r on
// is hashed on from row r.
class PictureHasher {
 public:
  uint64_t Hash(const Frame& frame) {
    const size_t width = static_cast<size_t>(frame.width);
    const size_t height = static_cast<size_t>(frame.height);
    const size_t n = width * height;
    size_t first_row = 0;
    const bool resume = frame.changed_since != 0 && frame.changed_since == picture_ &&
                        width == width_ && height == height_ &&
                        frame.changed_rows.size() == height && starts_.size() == height;
    if (resume) {
      while (first_row < height && !frame.changed_rows[first_row]) ++first_row;
    }
    picture_ = frame.picture;
    width_ = width;
    height_ = height;
    if (resume && first_row == height) return hash_;  // no row differs
    uint64_t lane[kLanes];
    if (resume) {
      memcpy(lane, starts_[first_row].data(), sizeof lane);
    } else {
      for (int k = 0; k < kLanes; ++k) lane[k] = kBasis ^ k;
      starts_.resize(height);
    }
    const uint32_t* p = frame.pixels.data();
    constexpr size_t kStep = 2 * kLanes;
    const size_t whole_steps = n / kStep;
    // Row by row: the lanes kept where the row's first step begins, then
    // the steps up to the next row's, in the tight loop.
    size_t step = first_row * width / kStep;
    for (size_t row = first_row; row < height; ++row) {
      memcpy(starts_[row].data(), lane, sizeof lane);
      const size_t until = std::min(whole_steps, (row + 1) * width / kStep);
      if (until > step) HashSteps(lane, p + step * kStep, until - step);
      step = std::max(step, until);
    }
    for (size_t i = whole_steps * kStep; i < n; ++i) {
      lane[i % kLanes] = (lane[i % kLanes] ^ p[i]) * kPrime;
    }
    uint64_t h = kBasis;
    h = (h ^ static_cast<uint32_t>(frame.width)) * kPrime;
    h = (h ^ static_cast<uint32_t>(frame.height)) * kPrime;
    for (uint64_t l : lane) h = (h ^ l) * kPrime;
    hash_ = h;
    return h;
  }

 private:
  static constexpr uint64_t kBasis = 0xCBF29CE484222325ull;
  static constexpr uint64_t kPrime = 0x100000001B3ull;
  static constexpr int kLanes = 8;
  using Lanes = std::array<uint64_t, kLanes>;

  static uint64_t Pair(const uint32_t* q, int k) {
    uint64_t pair;
    memcpy(&pair, q + 2 * k, sizeof pair);
    return pair;
  }

  // The lanes live in locals through a run of steps: kept in an array, a
  // compiler that does not unroll the loop over them loads and stores each
  // lane every step, and the hash then costs about twice what its
  // multiplies do.
  static void HashSteps(uint64_t* lane, const uint32_t* q, size_t steps) {
    static_assert(kLanes == 8, "one local per lane below");
    uint64_t l0 = lane[0], l1 = lane[1], l2 = lane[2], l3 = lane[3];
    uint64_t l4 = lane[4], l5 = lane[5], l6 = lane[6], l7 = lane[7];
    for (; steps > 0; --steps, q += 2 * kLanes) {
      l0 = (l0 ^ Pair(q, 0)) * kPrime;
      l1 = (l1 ^ Pair(q, 1)) * kPrime;
      l2 = (l2 ^ Pair(q, 2)) * kPrime;
      l3 = (l3 ^ Pair(q, 3)) * kPrime;
      l4 = (l4 ^ Pair(q, 4)) * kPrime;
      l5 = (l5 ^ Pair(q, 5)) * kPrime;
      l6 = (l6 ^ Pair(q, 6)) * kPrime;
      l7 = (l7 ^ Pair(q, 7)) * kPrime;
    }
    lane[0] = l0, lane[1] = l1, lane[2] = l2, lane[3] = l3;
    lane[4] = l4, lane[5] = l5, lane[6] = l6, lane[7] = l7;
  }

  uint64_t picture_ = 0;  // the picture hashed last, and its size and hash
  size_t width_ = 0, height_ = 0;
  uint64_t hash_ = 0;
  // For each row, the lanes before the step its first pixel is in.
  std::vector<Lanes> starts_;
};

bool FrameIsWhole(const Frame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.pixels.size() >= static_cast<size_t>(frame.width) * frame.height;
}

bool WriteText(const fs::path& path, const std::string& text, std::string* why) {
  NewFile file;
  return file.Open(path.string(), AtName::kOwnName, why) &&
         file.Write(text.data(), text.size(), why) && file.Commit(why);
}

bool MakeDirs(const fs::path& dir, std::string* why) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *why = QuotedPath(dir.string()) + ": " + ec.message();
    return false;
  }
  return true;
}

// A file the run appends whole lines to (the trace, the scenes), through
// the door too: what the file held is copied into a fresh one, which
// takes the file's name at once, so that a link or FIFO put at the name
// is never written through and the lines of a program that is killed are
// kept. Lines wait here for a write of several; what stands in the file
// is always whole lines, and a write that fails is cut back to them.
class LinesFile {
 public:
  bool IsOpen() const { return open_; }

  bool Open(const std::string& path, const std::string& first, std::string* why) {
    bool ok = file_.Open(path, AtName::kUsersName, why);
    if (ok) {
      const int old =
          open(file_.Target().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st;
      if (old >= 0 && fstat(old, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[65536];
        for (;;) {
          const ssize_t n = read(old, buffer, sizeof buffer);
          if (n == 0) break;
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            *why = "cannot read " + QuotedPath(path) + ": " + strerror(errno);
            ok = false;
            break;
          }
          if (!file_.Write(buffer, static_cast<size_t>(n), why)) {
            ok = false;
            break;
          }
          written_ += n;
        }
      }
      if (old >= 0) close(old);
    }
    pending_ = first;
    open_ = ok;
    ok = ok && WritePending(why) && file_.CommitNow(why);
    if (!ok) {
      open_ = false;
      file_.Drop();
    }
    return ok;
  }

  // False, once, when the lines cannot be written; the file is given up.
  bool Add(const char* line, size_t size, std::string* why) {
    if (!open_) return true;
    pending_.append(line, size);
    return pending_.size() < kBatch || WritePending(why);
  }

  bool Close(std::string* why) {
    if (!open_) return true;
    if (!WritePending(why)) return false;
    open_ = false;
    return file_.Close(why);
  }

 private:
  static constexpr size_t kBatch = 8192;

  bool WritePending(std::string* why) {
    if (pending_.empty()) return true;
    if (file_.Write(pending_.data(), pending_.size(), why)) {
      written_ += static_cast<off_t>(pending_.size());
      pending_.clear();
      return true;
    }
    pending_.clear();
    [[maybe_unused]] const int cut = ftruncate(file_.fd(), written_);
    open_ = false;
    file_.Drop();
    return false;
  }

  NewFile file_;
  bool open_ = false;
  std::string pending_;
  off_t written_ = 0;
};

}  // namespace

struct ShowCapture::Impl {
  std::string target;
  VideoCapture video;
  bool started = false;
  std::string failure;    // why the video cannot be made
  bool programs = false;  // a program has begun

  bool Failed() {
    failure = video.Abandon();
    started = false;
    return false;
  }
};

ShowCapture::ShowCapture() : impl_(std::make_unique<Impl>()) {}

ShowCapture::~ShowCapture() {
  std::string why;
  Finish(&why);
}

bool ShowCapture::Start(const std::string& target, CaptureSize size, std::string* why) {
  CaptureForm form = CaptureForm::kFolder;
  if (!CaptureFormOf(target, &form) || form == CaptureForm::kFolder ||
      form == CaptureForm::kWav) {
    *why = "capture: " + QuotedPath(target) + " is none of FILE.mp4, FILE.mkv or FILE.webm";
    return false;
  }
  impl_->target = target;
  impl_->started = impl_->video.Start(target, form, size, why);
  return impl_->started;
}

bool ShowCapture::BeginProgram() {
  Impl& m = *impl_;
  if (!m.started) return m.failure.empty();
  const bool fed = !m.programs || m.video.NextProgram();
  m.programs = true;
  return fed || m.Failed();
}

bool ShowCapture::OnFrame(const Frame& frame) {
  Impl& m = *impl_;
  if (!m.started) return m.failure.empty();
  return !FrameIsWhole(frame) || m.video.OnFrame(frame) || m.Failed();
}

bool ShowCapture::OnAudio(const int16_t* stereo, size_t frames) {
  Impl& m = *impl_;
  if (!m.started) return m.failure.empty();
  return m.video.OnAudio(stereo, frames) || m.Failed();
}

const std::string& ShowCapture::failure() const { return impl_->failure; }

bool ShowCapture::Finish(std::string* why) {
  Impl& m = *impl_;
  if (!m.started) {
    if (m.failure.empty()) return true;
    *why = m.failure;
    return false;
  }
  m.started = false;
  if (m.video.Finish(why)) return true;
  // Named as every other complaint of the capture is.
  *why = "capture: " + *why;
  return false;
}

bool ParseCaptureSize(const std::string& text, CaptureSize* size) {
  if (text.empty() || text == "1280x960") {
    *size = {1280, 960};
  } else if (text == "640x480") {
    *size = {640, 480};
  } else {
    return false;
  }
  return true;
}

bool CaptureFormOf(const std::string& target, CaptureForm* form) {
  if (target.empty()) return false;
  const fs::path path(target);
  const std::string extension = path.extension().string();
  CaptureForm found = CaptureForm::kFolder;
  if (extension == ".wav" && target.back() != '/') {
    found = CaptureForm::kWav;
  } else if (CaptureIsVideoFile(target)) {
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

struct Recorder::Impl {
  RecorderSettings settings;

  LinesFile trace;
  LinesFile scenes;
  uint64_t frame_number = 0;
  // The hash of the last numbered picture traced: most frames repeat it.
  uint64_t hashed_picture = 0;
  uint64_t picture_hash = 0;
  PictureHasher hasher;
  bool failed = false;  // something asked for was not written

  fs::path dump_dir;       // empty: no dumps
  size_t next_dump = 0;    // index into settings.dump_at_ns
  bool dumps_failed = false;
  bool dump_failure_told = false;  // a full disk is said once, not at every dump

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
  // Every complaint is of something asked for and not written: the
  // program's end says so in its status.
  void Complain(const std::string& what) {
    failed = true;
    fprintf(stderr, "%s: %s\n", settings.program.c_str(), what.c_str());
  }

  void OpenTrace() {
    if (settings.trace_file.empty()) return;
    std::string why;
    if (!trace.Open(settings.trace_file, "# " + settings.program + "\n", &why))
      Complain("trace: " + why);
  }

  void OpenScenes() {
    if (settings.scenes_file.empty()) return;
    std::string why;
    if (!scenes.Open(settings.scenes_file, "", &why)) Complain("scenes: " + why);
  }

  void Add(LinesFile& file, const char* what, const char* line, int n) {
    std::string why;
    if (n > 0 && !file.Add(line, static_cast<size_t>(n), &why)) Complain(what + (": " + why));
  }

  void Close(LinesFile& file, const char* what) {
    std::string why;
    if (!file.Close(&why)) Complain(what + (": " + why));
  }

  void OpenCapture() {
    const std::string& target = settings.capture;
    if (target.empty()) return;
    std::string why;
    CaptureForm form = CaptureForm::kFolder;
    if (!CaptureFormOf(target, &form)) {
      Complain("capture: " + QuotedPath(target) + " is none of " + kCaptureForms);
      return;
    }
    if (form == CaptureForm::kWav) {
      // The sound alone: no picture is made for it.
      wav = std::make_unique<WavWriter>();
      if (!wav->Open(target, AtName::kUsersName, &why)) {
        Complain("capture: " + why);
        wav.reset();
      }
      return;
    }
    if (form != CaptureForm::kFolder) {
      video = std::make_unique<VideoCapture>();
      if (!video->Start(target, form, settings.capture_size, &why)) {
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
    if (!wav->Open((capture_dir / "audio.wav").string(), AtName::kOwnName, &why)) {
      Complain("capture: " + why);
      wav.reset();
    }
  }

  uint64_t HashOf(const Frame& frame) {
    if (frame.picture == 0 || frame.picture != hashed_picture) {
      picture_hash = hasher.Hash(frame);
      hashed_picture = frame.picture;
    }
    return picture_hash;
  }

  bool DumpsPending() const {
    return !dump_dir.empty() && !dumps_failed && next_dump < settings.dump_at_ns.size();
  }

  void Dump(const std::string& stem, const Frame& frame, const TextSnapshot& text) {
    std::string why;
    bool ok = MakeDirs(dump_dir, &why);
    if (ok && FrameIsWhole(frame))
      ok = WritePng((dump_dir / (stem + ".png")).string(), frame.width, frame.height,
                    frame.pixels.data(), &why, AtName::kOwnName);
    if (ok && text.columns > 0 &&
        text.chars.size() >= static_cast<size_t>(text.columns) * text.rows)
      ok = WriteText(dump_dir / (stem + ".txt"), TextToUtf8(text), &why);
    if (!ok) {
      if (!dump_failure_told) Complain("dump: " + why);
      failed = true;
      dump_failure_told = dumps_failed = true;
    }
  }

  void CaptureFrame(const Frame& frame) {
    if (!capture_dir.empty() && !capture_frames_failed) {
      char name[32];
      snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", ++capture_frames);
      std::string why;
      if (!WritePng((capture_dir / name).string(), frame.width, frame.height,
                    frame.pixels.data(), &why, AtName::kOwnName)) {
        Complain("capture: " + why);
        StopFolderCapture();
      }
    }
    if (video && !video_failed && !video->OnFrame(frame)) GiveUpVideo();
  }

  // A capture folder that lost a frame or its sound is given up whole:
  // one line says so, what it holds so far stays, and the disk that filled
  // is not tried again for the rest.
  void StopFolderCapture() {
    capture_frames_failed = true;
    wav.reset();
  }

  void GiveUpVideo() {
    video_failed = true;
    Complain(video->Abandon());
  }

  void CloseCapture() {
    if (video) {
      std::string why;
      // An encoder that stopped taking frames was told of then.
      if (!video->Finish(&why) && !video_failed) Complain("capture: " + why);
      video.reset();
    }
    if (wav) {
      std::string why;
      if (!wav->Close(&why)) Complain("capture: " + why);
    }
    wav.reset();
  }
};

Recorder::Recorder(RecorderSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->OpenTrace();
  impl_->OpenScenes();
  if (!impl_->settings.dump_dir.empty())
    impl_->dump_dir = fs::path(impl_->settings.dump_dir) / impl_->settings.program;
  impl_->OpenCapture();
}

Recorder::~Recorder() {
  impl_->CloseCapture();
  impl_->Close(impl_->scenes, "scenes");
  impl_->Close(impl_->trace, "trace");
}

bool Recorder::WantsFrames() const {
  const Impl& m = *impl_;
  return m.trace.IsOpen() || m.DumpsPending() ||
         (!m.capture_dir.empty() && !m.capture_frames_failed) || (m.video && !m.video_failed);
}

void Recorder::OnFrame(const Frame& frame, const TextSnapshot& text) {
  Impl& m = *impl_;
  if (m.finished || !FrameIsWhole(frame)) return;
  ++m.frame_number;
  if (m.trace.IsOpen()) {
    // From integers: a double would print 1234.5675 ms one way on one run
    // and another way after a compiler change.
    char line[128];
    const int n = snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 ".%03" PRIu64 " %s %016" PRIx64 "\n",
                           m.frame_number, frame.virtual_ns / 1000000, frame.virtual_ns / 1000 % 1000,
                           frame.mode_name.c_str(), m.HashOf(frame));
    m.Add(m.trace, "trace", line, n);
  }
  while (m.DumpsPending() && frame.virtual_ns >= m.settings.dump_at_ns[m.next_dump]) {
    m.Dump(std::to_string(m.settings.dump_at_ns[m.next_dump] / 1000000), frame, text);
    ++m.next_dump;
  }
  m.CaptureFrame(frame);
}

void Recorder::OnScene(const std::string& name, uint64_t frame, uint64_t virtual_ns) {
  Impl& m = *impl_;
  if (m.finished || !m.scenes.IsOpen()) return;
  char line[256];
  const int n = snprintf(line, sizeof line, "%s %s %" PRIu64 " %" PRIu64 ".%03" PRIu64 "\n",
                         m.settings.program.c_str(), name.c_str(), frame, virtual_ns / 1000000,
                         virtual_ns / 1000 % 1000);
  m.Add(m.scenes, "scenes", line, n);
}

void Recorder::SkipFrame(uint64_t virtual_ns) {
  Impl& m = *impl_;
  if (m.finished) return;
  ++m.frame_number;
  while (m.DumpsPending() && virtual_ns >= m.settings.dump_at_ns[m.next_dump]) ++m.next_dump;
}

void Recorder::OnAudio(const int16_t* stereo, size_t frames) {
  if (impl_->finished) return;
  if (impl_->wav && !impl_->wav->Write(stereo, frames)) {
    impl_->Complain("capture: " + impl_->wav->failure());
    impl_->StopFolderCapture();
  }
  if (impl_->video && !impl_->video_failed && !impl_->video->OnAudio(stereo, frames))
    impl_->GiveUpVideo();
}

bool Recorder::Finish(const Frame& frame, const TextSnapshot& text) {
  Impl& m = *impl_;
  if (m.finished) return !m.failed;
  m.finished = true;
  if (!m.dump_dir.empty()) {
    m.dumps_failed = false;  // the end screen matters even if a dump failed
    m.Dump("final", frame, text);
  }
  m.CloseCapture();
  m.Close(m.scenes, "scenes");
  m.Close(m.trace, "trace");
  return !m.failed;
}

}  // namespace vpc::host
