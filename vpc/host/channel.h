// The launcher's channel: a program the launcher starts runs its virtual PC
// on the launcher's host (its one window, its audio device) instead of
// opening its own. The program inherits a socket for the host calls and a
// block of shared memory that carries the pixels of each frame, so that a
// frame crosses without a copy through the socket.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vpc/host/host.h"

namespace vpc::host {

// The environment variable that hands the channel to the started program:
// "SOCKET_FD,MEMORY_FD" for a launcher's host a person watches (a window)
// (MEMORY_FD "shmID" where the memory is a System V segment),
// "SOCKET_FD,MEMORY_FD,unwatched" for one that runs in virtual time,
// "SOCKET_FD,MEMORY_FD,recording" for one that also keeps every frame and
// sample (Host::Records), and "SOCKET_FD,MEMORY_FD,watched-recording" for
// a watched one that keeps them.
inline constexpr char kChannelVariable[] = "VPC_HOST_CHANNEL";

// The program's side: a host whose every call goes to the launcher's.
// Returns nullptr with `why` when `setting` names no usable channel.
std::unique_ptr<Host> MakeChannelHost(const std::string& setting, std::string* why);

// The launcher's side, one per started program.
class PartChannel {
 public:
  PartChannel() = default;
  ~PartChannel();
  PartChannel(const PartChannel&) = delete;
  PartChannel& operator=(const PartChannel&) = delete;

  // Makes the socket pair and the frame memory. False with `why` on failure.
  bool Open(std::string* why);
  // The value of kChannelVariable for the program; its ends are inherited
  // across exec, the launcher's are not. The program's host is watched
  // unless told otherwise here: as `host` is, when the launcher serves
  // the program with it.
  std::string Setting() const;
  void RunsOn(const Host& host);
  // After the fork, in the launcher: the program's ends are its own now.
  void CloseProgramEnds();

  enum class Served { kProgramEnded, kWoken };
  // Answers the program's host calls with `host` until the program closes
  // its end (it ended) or `wake_fd` becomes readable (returns kWoken; call
  // again to go on), or, when `most_ms` is not negative, that long has
  // passed (kWoken too). Between calls the host's events are still taken
  // in, so the window stays alive while the program computes.
  Served Serve(Host& host, int wake_fd, int most_ms = -1);

  // What the program said of its end (Host::TellLauncher), in order.
  const std::vector<std::string>& reports() const { return reports_; }

 private:
  void Answer(Host& host, const uint8_t* message, size_t size);
  void AnswerWith(Host& host);
  // An answer to the last message, or (`unasked`) the launcher's own word
  // between two meetings; `due` when the message's `at_ns` is due.
  void SendAnswer(Host& host, bool unasked, std::optional<int64_t> due, uint64_t at_ns);
  void TakeHostKeys(Host& host);
  // What happened in the window, told to a program that keeps the time
  // itself without waiting for its next meeting.
  void TellWhatHappened(Host& host);
  // The picture that waits for its time, shown now.
  void ShowDuePicture(Host& host);
  // frame_ shown to a program that keeps the time itself.
  void ShowPicture(Host& host);
  bool OpenSegment(std::string* why);

  int socket_ = -1;          // the launcher's end
  int program_socket_ = -1;  // the program's end, until the fork
  int memory_ = -1;
  int segment_ = -1;         // the memory's System V id when it is no memfd
  const char* backend_ = "";  // the setting's third part, if any
  void* pixels_ = nullptr;
  Frame frame_;
  std::vector<KeyStroke> keys_;  // typed in the window, not yet handed over
  std::vector<uint8_t> buffer_;
  std::vector<int16_t> samples_;
  std::vector<std::string> reports_;
  uint64_t handled_ = 0;     // frame messages taken
  bool answer_due_ = false;  // to the last, when the next comes
  bool paced_program_ = false;  // it keeps the time itself
  bool told_closed_ = false;    // that the window closed
  std::optional<int64_t> show_at_ns_;  // frame_ is shown then (steady clock)
};

}  // namespace vpc::host
