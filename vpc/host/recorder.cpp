#include "vpc/host/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "vpc/host/cp437.h"
#include "vpc/host/host_files.h"
#include "vpc/host/png_writer.h"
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
  if (!CaptureFormOf(target, &form) || form == CaptureForm::kFolder ||
      form == CaptureForm::kWav) {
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

  FILE* trace = nullptr;
  FILE* scenes = nullptr;
  uint64_t frame_number = 0;
  // The hash of the last numbered picture traced: most frames repeat it.
  uint64_t hashed_picture = 0;
  uint64_t picture_hash = 0;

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

  void OpenScenes() {
    if (settings.scenes_file.empty()) return;
    scenes = fopen(settings.scenes_file.c_str(), "a");
    if (!scenes) Complain("cannot append to " + settings.scenes_file + ": " + strerror(errno));
  }

  void CloseScenes() {
    if (scenes) fclose(scenes);
    scenes = nullptr;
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
    if (form == CaptureForm::kWav) {
      // The sound alone: no picture is made for it.
      wav = std::make_unique<WavWriter>();
      if (!wav->Open(target, &why)) {
        Complain("capture: " + why);
        wav.reset();
      }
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

  uint64_t HashOf(const Frame& frame) {
    if (frame.picture == 0 || frame.picture != hashed_picture) {
      picture_hash = FrameHash(frame);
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
  impl_->OpenScenes();
  if (!impl_->settings.dump_dir.empty())
    impl_->dump_dir = fs::path(impl_->settings.dump_dir) / impl_->settings.program;
  impl_->OpenCapture();
}

Recorder::~Recorder() {
  impl_->CloseCapture();
  impl_->CloseScenes();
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
            m.HashOf(frame));
  }
  while (m.DumpsPending() && frame.virtual_ns >= m.settings.dump_at_ns[m.next_dump]) {
    m.Dump(std::to_string(m.settings.dump_at_ns[m.next_dump] / 1000000), frame, text);
    ++m.next_dump;
  }
  m.CaptureFrame(frame);
}

void Recorder::OnScene(const std::string& name, uint64_t frame, uint64_t virtual_ns) {
  Impl& m = *impl_;
  if (m.finished || !m.scenes) return;
  fprintf(m.scenes, "%s %s %" PRIu64 " %" PRIu64 ".%03" PRIu64 "\n", m.settings.program.c_str(),
          name.c_str(), frame, virtual_ns / 1000000, virtual_ns / 1000 % 1000);
}

void Recorder::SkipFrame(uint64_t virtual_ns) {
  Impl& m = *impl_;
  if (m.finished) return;
  ++m.frame_number;
  while (m.DumpsPending() && virtual_ns >= m.settings.dump_at_ns[m.next_dump]) ++m.next_dump;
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
  m.CloseScenes();
  if (m.trace) {
    fclose(m.trace);
    m.trace = nullptr;
  }
}

}  // namespace vpc::host
