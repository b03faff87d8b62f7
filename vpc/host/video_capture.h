// Captures to a video file (VPC_CAPTURE=FILE.mp4, .mkv or .webm): the
// picture and the sound encoded by ffmpeg into one file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/host/host_files.h"
#include "vpc/host/recorder.h"
#include "vpc/host/scaling.h"
#include "vpc/host/wav_writer.h"

namespace vpc::host {

// Encoders and container options per form. Every encoder runs on one
// thread, and the bit-exact flags keep version strings and the like out of
// the file, so the same run gives the same bytes.
struct VideoFormat {
  const char* muxer;
  std::vector<std::string> video;  // the picture's encoder
  std::vector<std::string> audio;  // the sound's encoder
  std::vector<std::string> muxing;
};

// A video file with its sound. The picture goes to ffmpeg as it is shown,
// on the time line of the VGA's 70 Hz frames, each shown picture lasting
// until the next one's virtual time, into a scratch file beside the
// target; the sound goes into a scratch WAV. At the end one more ffmpeg
// run encodes the sound and puts both into the target, and the scratch
// files go. Two runs, because one encoder fed two streams from one program
// stalls whenever it wants more of the stream the program is not writing.
//
// A picture is scaled and sent once, however long it stays: it goes to
// ffmpeg in a Matroska stream of raw 4:2:0 pictures whose time stamps
// carry the repeats, and only the rows a new picture changed are scaled
// and converted again.
class VideoCapture {
 public:
  VideoCapture() = default;
  ~VideoCapture();
  VideoCapture(const VideoCapture&) = delete;
  VideoCapture& operator=(const VideoCapture&) = delete;

  bool Start(const std::string& target, CaptureForm form, CaptureSize size, std::string* why);

  // Returns false once the encoder stopped taking frames.
  bool OnFrame(const Frame& frame);

  // Another program follows in the same video: the picture and the sound so
  // far end together, as at the end, and the next program's virtual time
  // counts from there.
  bool NextProgram();

  // Returns false once the sound could not be written.
  bool OnAudio(const int16_t* stereo, size_t frames);

  // After OnFrame, NextProgram or OnAudio said no: the encoder is ended,
  // the scratch files go at once (a full disk gets its room back), the
  // target stays as it was, and the line returned says why, in ffmpeg's
  // words where the fault was its. Finish then has nothing to do.
  std::string Abandon();

  // Ends both streams at one length, waits for the encoder and puts the
  // file together. Returns false (with `why`) when no file came of it.
  bool Finish(std::string* why);

 private:
  // The picture holds its last frame to the end of the sound, and the
  // sound is then made as long as the picture: both end together.
  bool EndTogether();
  bool SendUntil(uint64_t due);
  bool SendPicture(uint64_t index);
  bool SendAll(const void* head, size_t head_size, const void* body, size_t body_size);
  // The new picture into `scaled_` and `yuv_`, the rows it changed only.
  void TakePicture(const Frame& frame);
  void Convert(int first_row, int last_row);

  // The encoded picture and the sound into the target, written under a
  // scratch name and renamed, so a failed run leaves no half file behind.
  bool Mux(std::string* why);
  void Discard();
  std::string FfmpegsReason() const;

  std::string ffmpeg_;
  std::string target_;
  VideoFormat format_;
  NewFile video_scratch_;
  WavWriter wav_;
  pid_t pid_ = -1;
  int fd_ = -1;
  int said_ = -1;  // ffmpeg's stderr, kept for the reason of a failure
  CaptureSize size_;
  Scaler scaler_;
  Frame source_;                 // the last picture taken, as the program made it
  bool have_source_ = false;
  std::vector<uint32_t> scaled_;
  std::vector<uint8_t> yuv_;     // scaled_ as 4:2:0, planes one after the other
  bool picture_sent_ = false;    // the current picture is in the stream
  uint64_t last_sent_ = 0;       // the video frame it went out at
  uint64_t written_ = 0;         // video frames covered so far
  uint64_t first_frame_ = 0;     // where the current program's picture begins
};

}  // namespace vpc::host
