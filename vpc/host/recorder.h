// The test and capture hooks of the virtual PC: the frame trace, picture and
// text dumps at set virtual times and at the end, and captures to a folder
// or a video file. Headless and window runs record alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vpc/host/host.h"

namespace vpc::host {

// The size of a video capture's picture: 1280 × 960 by default, where the
// picture is scaled sharp and every dot of a 720-dot text line keeps a
// column of its own; 640 × 480 for a smaller file, each pixel the nearest.
struct CaptureSize {
  int width = 1280;
  int height = 960;
};
inline constexpr char kCaptureSizes[] = "1280x960 or 640x480";
// "1280x960" or "640x480" (empty: the default); false for anything else.
bool ParseCaptureSize(const std::string& text, CaptureSize* size);

struct RecorderSettings {
  std::string program;              // "qwpart1": trace header, dump subfolder
  std::string trace_file;           // VPC_TRACE, appended to
  std::string dump_dir;             // VPC_DUMP_DIR
  std::vector<uint64_t> dump_at_ns; // VPC_DUMP_AT, ascending
  std::string capture;              // VPC_CAPTURE: FILE.mp4, .mkv, .webm, .wav or a folder
  std::string scenes_file;          // VPC_SCENES, appended to
  CaptureSize capture_size;         // VPC_CAPTURE_SIZE
};

// What a capture setting asks for: a video file with its sound (by the
// file's extension) or a folder of PNG frames and a WAV.
enum class CaptureForm { kFolder, kMp4, kMkv, kWebm, kWav };

// The forms, as a person reads them in a complaint.
inline constexpr char kCaptureForms[] = "FILE.mp4, FILE.mkv, FILE.webm, FILE.wav or a folder";

// The form `target` names: a video by its extension (as
// CaptureIsVideoFile says); a folder when it ends in '/', has no extension
// or is a folder already. False for any other extension: such a name was
// meant as a file of a kind nobody records.
bool CaptureFormOf(const std::string& target, CaptureForm* form);

class Recorder {
 public:
  explicit Recorder(RecorderSettings settings);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // True when any hook wants every frame (the machine may skip rendering
  // frames headless when nothing records).
  bool WantsFrames() const;

  // A displayed frame, with the text on screen when in a text mode.
  void OnFrame(const Frame& frame, const TextSnapshot& text);

  // A frame that ended unseen (a seek runs ahead): it counts, so that the
  // frames after it keep their numbers, and the dumps due by then are
  // left behind with it.
  void SkipFrame(uint64_t virtual_ns);

  // A scene of the program starts with frame `frame`, which ended at
  // `virtual_ns`: a line in the scenes file.
  void OnScene(const std::string& name, uint64_t frame, uint64_t virtual_ns);

  // Sound of the virtual time that passed (captures only).
  void OnAudio(const int16_t* stereo, size_t frames);

  // The program ended: final.png and final.txt from the last screen. False
  // when anything asked for (trace, dump, capture) could not be written
  // whole; each such failure was said on stderr once.
  bool Finish(const Frame& frame, const TextSnapshot& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One video file of several programs in turn, the launcher's recording of
// a whole show: each program's picture and sound follow on where the one
// before ended, in one constant-rate picture with its sound, made as a
// single program's video capture is (same codecs, same bytes every run).
class ShowCapture {
 public:
  ShowCapture();
  ~ShowCapture();
  ShowCapture(const ShowCapture&) = delete;
  ShowCapture& operator=(const ShowCapture&) = delete;

  // Starts the encoder for `target`, FILE.mp4, .mkv or .webm. False with
  // `why` when it cannot.
  bool Start(const std::string& target, CaptureSize size, std::string* why);
  // A program starts; its virtual time counts from the end of the last one.
  // A displayed frame and the sound of the time that passed, as the program
  // put them out. Each is false once the video cannot be made (the encoder
  // stopped taking frames, the sound could not be written): the capture is
  // then given up at once, and failure() says why in one line.
  bool BeginProgram();
  bool OnFrame(const Frame& frame);
  bool OnAudio(const int16_t* stereo, size_t frames);
  const std::string& failure() const;
  // Ends picture and sound together and writes the file. False with `why`
  // when no file came of it.
  bool Finish(std::string* why);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Code page 437 to UTF-8, for text dumps (control codes map to their
// display glyphs, as the VGA shows them).
std::string Cp437ToUtf8(uint8_t code);

}  // namespace vpc::host
