#include "vpc/host/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vpc::host {
namespace {

// The largest picture the VGA scans out is well inside 1024 × 1024.
constexpr size_t kMostPixels = 1024 * 1024;
constexpr size_t kMemoryBytes = kMostPixels * sizeof(uint32_t);
constexpr size_t kAudioChunkFrames = 4096;
constexpr size_t kMostKeysPerAnswer = 64;
constexpr size_t kMostMessage = 64 * 1024;
constexpr int kEventSliceMs = 10;

enum class Call : uint32_t { kPresent = 1, kAudio, kSync, kTitle, kUnwatched };

struct PresentMessage {
  Call call;
  int32_t width;
  int32_t height;
  uint64_t virtual_ns;
  char mode_name[24];
  uint64_t picture;  // the frame's picture number: the same, the pixels stay
};

struct AudioHeader {
  Call call;
  uint32_t frames;
};

struct SyncMessage {
  Call call;
  uint64_t virtual_ns;
};

struct SyncAnswer {
  uint32_t closed;
  uint32_t count;
  KeyStroke keys[kMostKeysPerAnswer];
};

bool SendAll(int fd, const void* head, size_t head_size, const void* body = nullptr,
             size_t body_size = 0) {
  iovec parts[2] = {{const_cast<void*>(head), head_size},
                    {const_cast<void*>(body), body_size}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = body_size > 0 ? 2 : 1;
  for (;;) {
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

ssize_t ReceiveOne(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void KeepFromPrograms(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The program's side.
class ChannelHost final : public Host {
 public:
  ChannelHost(int socket, int memory, void* pixels, bool watched, bool records)
      : socket_(socket),
        memory_(memory),
        pixels_(static_cast<uint32_t*>(pixels)),
        watched_(watched),
        records_(records) {}
  ~ChannelHost() override {
    munmap(pixels_, kMemoryBytes);
    close(memory_);
    close(socket_);
  }

  void Present(const Frame& frame) override {
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    if (frame.width <= 0 || frame.height <= 0 || count > kMostPixels ||
        frame.pixels.size() < count)
      return;
    // The launcher copies a frame's pixels when it takes the message; a
    // frame end always waits for its answer before the next frame, but
    // two pictures in a row without one must not overwrite each other.
    // A picture the launcher has already is not copied again.
    const bool same = frame.picture != 0 && frame.picture == sent_picture_;
    if (!same) {
      if (unanswered_present_) Sync(last_present_ns_);
      std::memcpy(pixels_, frame.pixels.data(), count * sizeof(uint32_t));
      sent_picture_ = frame.picture;
    }
    PresentMessage m{Call::kPresent, frame.width, frame.height, frame.virtual_ns, {},
                     frame.picture};
    std::strncpy(m.mode_name, frame.mode_name.c_str(), sizeof m.mode_name - 1);
    if (!SendAll(socket_, &m, sizeof m)) Lost();
    unanswered_present_ = true;
    last_present_ns_ = frame.virtual_ns;
  }

  void QueueAudio(const int16_t* stereo, size_t frames) override {
    while (frames > 0 && !closed_) {
      const size_t n = std::min(frames, kAudioChunkFrames);
      AudioHeader h{Call::kAudio, static_cast<uint32_t>(n)};
      if (!SendAll(socket_, &h, sizeof h, stereo, n * 2 * sizeof(int16_t))) Lost();
      stereo += n * 2;
      frames -= n;
    }
  }

  std::vector<KeyStroke> TakeKeys() override {
    std::vector<KeyStroke> out;
    out.swap(keys_);
    return out;
  }

  void SyncTo(uint64_t virtual_ns) override { Sync(virtual_ns); }

  // A watched launcher would pace an answer; running ahead, the program
  // only tells it how far it has come, and asks for nothing back.
  void Unwatched(uint64_t virtual_ns) override {
    if (!watched_) return Sync(virtual_ns);
    if (closed_) return;
    SyncMessage m{Call::kUnwatched, virtual_ns};
    if (!SendAll(socket_, &m, sizeof m)) Lost();
  }

  bool CloseRequested() const override { return closed_; }
  bool Interactive() const override { return watched_; }
  bool Records() const override { return records_; }

  void SetTitle(const std::string& title) override {
    const Call c = Call::kTitle;
    if (!SendAll(socket_, &c, sizeof c, title.data(), std::min<size_t>(title.size(), 200))) Lost();
  }

 private:
  void Sync(uint64_t virtual_ns) {
    if (closed_) return;
    SyncMessage m{Call::kSync, virtual_ns};
    if (!SendAll(socket_, &m, sizeof m)) return Lost();
    SyncAnswer a{};
    const ssize_t n = ReceiveOne(socket_, &a, sizeof a);
    if (n < static_cast<ssize_t>(2 * sizeof(uint32_t))) return Lost();
    unanswered_present_ = false;
    const size_t count = std::min<size_t>(a.count, kMostKeysPerAnswer);
    keys_.insert(keys_.end(), a.keys, a.keys + count);
    if (a.closed != 0) closed_ = true;
  }

  // The launcher is gone: nobody watches any more, as when the window is
  // closed.
  void Lost() { closed_ = true; }

  int socket_;
  int memory_;
  uint32_t* pixels_;
  bool watched_;
  bool records_;
  bool unanswered_present_ = false;
  uint64_t last_present_ns_ = 0;
  uint64_t sent_picture_ = 0;  // the picture in shared memory
  std::vector<KeyStroke> keys_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeChannelHost(const std::string& setting, std::string* why) {
  int socket = -1, memory = -1;
  int end = -1;
  if (std::sscanf(setting.c_str(), "%d,%d%n", &socket, &memory, &end) != 2 || socket < 0 ||
      memory < 0) {
    *why = std::string(kChannelVariable) + " is not SOCKET,MEMORY[,unwatched|recording]";
    return nullptr;
  }
  const std::string backend = setting.substr(static_cast<size_t>(end));
  if (!backend.empty() && backend != ",unwatched" && backend != ",recording") {
    *why = std::string(kChannelVariable) + " is not SOCKET,MEMORY[,unwatched|recording]";
    return nullptr;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
    *why = std::string(kChannelVariable) + " names no launcher's socket";
    return nullptr;
  }
  void* pixels = mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  if (pixels == MAP_FAILED) {
    *why = std::string("cannot map the launcher's frame memory: ") + std::strerror(errno);
    return nullptr;
  }
  KeepFromPrograms(socket);
  KeepFromPrograms(memory);
  return std::make_unique<ChannelHost>(socket, memory, pixels, backend.empty(),
                                       backend == ",recording");
}

PartChannel::~PartChannel() {
  if (pixels_) munmap(pixels_, kMemoryBytes);
  for (int fd : {socket_, program_socket_, memory_}) {
    if (fd >= 0) close(fd);
  }
}

bool PartChannel::Open(std::string* why) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    *why = std::string("cannot make the program's channel: ") + std::strerror(errno);
    return false;
  }
  socket_ = pair[0];
  program_socket_ = pair[1];
  // The program's end must survive its exec.
  fcntl(program_socket_, F_SETFD, 0);
  memory_ = memfd_create("qw-frame", 0);
  if (memory_ < 0 || ftruncate(memory_, kMemoryBytes) != 0) {
    *why = std::string("cannot make the frame memory: ") + std::strerror(errno);
    return false;
  }
  pixels_ = mmap(nullptr, kMemoryBytes, PROT_READ, MAP_SHARED, memory_, 0);
  if (pixels_ == MAP_FAILED) {
    pixels_ = nullptr;
    *why = std::string("cannot map the frame memory: ") + std::strerror(errno);
    return false;
  }
  buffer_.resize(kMostMessage);
  return true;
}

std::string PartChannel::Setting() const {
  return std::to_string(program_socket_) + "," + std::to_string(memory_) + backend_;
}

void PartChannel::RunsOn(const Host& host) {
  backend_ = host.Interactive() ? "" : host.Records() ? ",recording" : ",unwatched";
}

void PartChannel::CloseProgramEnds() {
  if (program_socket_ >= 0) close(program_socket_);
  program_socket_ = -1;
  // The memory stays mapped here; its descriptor is the program's now.
  if (memory_ >= 0) close(memory_);
  memory_ = -1;
}

PartChannel::Served PartChannel::Serve(Host& host, int wake_fd) {
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = poll(fds, wake_fd >= 0 ? 2 : 1, kEventSliceMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Served::kProgramEnded;
    }
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return Served::kWoken;
    if (n == 0) {
      TakeHostKeys(host);
      continue;
    }
    const ssize_t size = ReceiveOne(socket_, buffer_.data(), buffer_.size());
    if (size <= 0) return Served::kProgramEnded;
    Answer(host, buffer_.data(), static_cast<size_t>(size));
  }
}

void PartChannel::TakeHostKeys(Host& host) {
  for (const KeyStroke& k : host.TakeKeys()) keys_.push_back(k);
}

void PartChannel::Answer(Host& host, const uint8_t* message, size_t size) {
  if (size < sizeof(Call)) return;
  Call call;
  std::memcpy(&call, message, sizeof call);
  switch (call) {
    case Call::kPresent: {
      if (size < sizeof(PresentMessage)) return;
      PresentMessage m;
      std::memcpy(&m, message, sizeof m);
      const size_t count = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
      if (m.width <= 0 || m.height <= 0 || count > kMostPixels) return;
      frame_.width = m.width;
      frame_.height = m.height;
      frame_.virtual_ns = m.virtual_ns;
      m.mode_name[sizeof m.mode_name - 1] = '\0';
      frame_.mode_name = m.mode_name;
      const bool same = m.picture != 0 && m.picture == frame_.picture &&
                        frame_.pixels.size() == count;
      frame_.picture = m.picture;
      const auto* pixels = static_cast<const uint32_t*>(pixels_);
      if (!same) frame_.pixels.assign(pixels, pixels + count);
      host.Present(frame_);
      break;
    }
    case Call::kAudio: {
      if (size < sizeof(AudioHeader)) return;
      AudioHeader h;
      std::memcpy(&h, message, sizeof h);
      const size_t frames = std::min<size_t>(h.frames, (size - sizeof h) / (2 * sizeof(int16_t)));
      std::vector<int16_t> samples(frames * 2);
      std::memcpy(samples.data(), message + sizeof h, samples.size() * sizeof(int16_t));
      host.QueueAudio(samples.data(), frames);
      break;
    }
    case Call::kSync: {
      if (size < sizeof(SyncMessage)) return;
      SyncMessage m;
      std::memcpy(&m, message, sizeof m);
      host.SyncTo(m.virtual_ns);
      TakeHostKeys(host);
      SyncAnswer a{};
      a.closed = host.CloseRequested() ? 1 : 0;
      a.count = static_cast<uint32_t>(std::min(keys_.size(), kMostKeysPerAnswer));
      std::copy(keys_.begin(), keys_.begin() + a.count, a.keys);
      keys_.erase(keys_.begin(), keys_.begin() + a.count);
      SendAll(socket_, &a, sizeof a);
      break;
    }
    case Call::kUnwatched: {
      if (size < sizeof(SyncMessage)) return;
      SyncMessage m;
      std::memcpy(&m, message, sizeof m);
      host.Unwatched(m.virtual_ns);
      break;
    }
    case Call::kTitle:
      host.SetTitle(std::string(reinterpret_cast<const char*>(message) + sizeof call,
                                size - sizeof call));
      break;
  }
}

}  // namespace vpc::host
