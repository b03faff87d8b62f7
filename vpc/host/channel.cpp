#include "vpc/host/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vpc::host {
namespace {

// The largest picture the VGA scans out is well inside 1024 × 1024.
constexpr size_t kMostPixels = 1024 * 1024;
constexpr size_t kMemoryBytes = kMostPixels * sizeof(uint32_t);
// Pictures up to this tall say which of their rows changed.
constexpr int kMostToldRows = 1024;
constexpr size_t kAudioChunkFrames = 4096;
constexpr size_t kMostKeysPerAnswer = 64;
constexpr size_t kMostMessage = 64 * 1024;
constexpr size_t kMostReport = 1024;
// A program nobody watches tells the launcher how far it has come only
// this often, for the progress line: it never waits for an answer.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
// The launcher looks at its window this often while a program it serves
// says nothing at all (it meets it several times a second while it runs).
constexpr int kQuietProgramMs = 250;
// A watched program whose picture stays meets the window only this often
// in virtual time (three frames at 70 Hz), its sound of those frames in
// one message: a key typed meanwhile waits for the next meeting, never
// longer than this, and each side wakes once a meeting, not once a frame.
constexpr uint64_t kMostBetweenMeetingsNs = 45'000'000;
// A program that keeps the time itself sleeps at most this long at once:
// a meeting and a frame, with room to spare.
constexpr int64_t kMostSleptNs = 250'000'000;

enum class Call : uint32_t { kFrame = 1, kTitle, kReport };

// A window whose every frame the launcher also keeps (a video of the
// show): the program sends them all, not only the pictures that change.
constexpr char kWatchedRecording[] = ",watched-recording";
constexpr char kBackends[] = "unwatched|recording|watched-recording";

// What a frame end carries, in one message: the picture (its pixels in the
// shared memory), the sound of the time that passed, and the time the
// launcher's host holds the clock to.
enum FrameParts : uint32_t {
  kPicture = 1,  // width to picture are set
  kSync = 2,     // sync_ns is the time to keep
  kAnswer = 4,   // the program waits for keys and the window's state
  kRunAhead = 8, // sync_ns is how far a program running ahead has come
  // The program goes on and waits for this answer only after its next
  // frame: the launcher answers when that comes, so that the program
  // makes it while the window sleeps, and no side wakes twice a frame.
  // Whatever the next message is, it brings this answer: a program that
  // waits has always sent one after it, so no wait is left unanswered.
  kAnswerLater = 16,
  // The picture comes with the sound of the frames up to its own and is
  // shown when the clock reaches sync_ns (the frame before it ended, when
  // its scan-out begins), not as soon as it arrives.
  kShowAtSync = 32,
  // The program keeps the time itself: the launcher answers at once with
  // when sync_ns is due on the real clock, and shows the picture then; the
  // program sleeps until that time and takes the answer when it wakes.
  // So a meeting wakes each side once, not the launcher twice.
  kPaced = 64,
};

struct FrameMessage {
  Call call;
  uint32_t parts;
  int32_t width;
  int32_t height;
  uint64_t virtual_ns;
  char mode_name[24];
  uint64_t picture;  // the frame's picture number: the same, the pixels stay
  uint64_t sync_ns;
  uint32_t audio_frames;  // stereo frames after the message
  uint32_t unused;
  // Not 0: only the rows set in `changed` differ from picture `since`,
  // the one the memory held before.
  uint64_t since;
  uint8_t changed[kMostToldRows / 8];
};

struct SyncAnswer {
  uint32_t closed;
  uint32_t count;
  uint64_t handled;  // frame messages the launcher has taken so far
  // Not 0 while the launcher keeps every frame: a window's video that
  // fails leaves the show watched only, at the pace of a window.
  uint32_t records;
  // Not 0: sent by the launcher on its own, with what happened in the
  // window between two meetings (keys, a close); it answers no message.
  uint32_t unasked;
  // Not 0: when the message's sync_ns (due_virtual_ns) is due on the real
  // clock, for a program that keeps the time itself.
  int64_t due_real_ns;
  uint64_t due_virtual_ns;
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

ssize_t ReceiveOne(int fd, void* buffer, size_t size, int flags = 0) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, size, flags);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void KeepFromPrograms(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The frame memory is a memfd, handed on as a descriptor. A memfd is sized
// as a file is, so under a file size limit below its size (`ulimit -f`)
// it cannot be had; the memory is then a System V segment, handed on by
// its id, which no such limit counts. The segment is marked for removal
// as soon as the launcher has it: it goes with the last process that
// maps it, whoever ends first and however. The setting names it
// "shmID" where it names a memfd by its number.

void UnmapFrameMemory(void* pixels, bool segment) {
  if (segment)
    shmdt(pixels);
  else
    munmap(pixels, kMemoryBytes);
}

// The program's side. A watched program meets the window at each new
// picture and otherwise every few frames, with the sound made since, and
// waits there for its answer (the launcher's window holds it to real
// time); one whose every frame the launcher keeps as well sends one
// message a frame, a frame ahead. A recording one sends its frames and
// sound without waiting, except before a new picture would overwrite one
// the launcher may not have taken yet; one nobody watches sends nothing
// but, now and then, how far it is.
class ChannelHost final : public Host {
 public:
  ChannelHost(int socket, int memory, void* pixels, bool watched, bool records)
      : socket_(socket),
        memory_(memory),
        pixels_(static_cast<uint32_t*>(pixels)),
        watched_(watched),
        records_(records) {}
  ~ChannelHost() override {
    // The launcher learns the program's last time and takes the last sound.
    if (last_sync_ns_ != told_ns_) Keep(last_sync_ns_);
    Send(0);
    UnmapFrameMemory(pixels_, memory_ < 0);
    if (memory_ >= 0) close(memory_);
    close(socket_);
  }

  void Present(const Frame& frame) override {
    if (!Heard()) return;
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    if (frame.width <= 0 || frame.height <= 0 || count > kMostPixels ||
        frame.pixels.size() < count)
      return;
    // A picture the launcher has already is not copied again; one it may
    // not have taken yet is not overwritten.
    const bool same = frame.picture != 0 && frame.picture == sent_picture_;
    if (Meets()) {
      // The window has this picture: the frame adds only its sound.
      if (same && !(pending_.parts & kPicture)) return;
      // A picture no meeting has taken yet (two in one frame), or one the
      // launcher may not have copied out yet, is taken before this one.
      if ((pending_.parts & kPicture) || (!same && pixels_untaken_)) Send(kAnswer);
    } else if (pending_.parts & kPicture) {
      Send(same ? 0u : static_cast<uint32_t>(kAnswer));
    } else if (!same && pixels_untaken_) {
      // Owed an answer, the program needs only that one: the launcher
      // sends it when told this, having taken every picture before.
      Send(owed_ > 0 ? kAnswerLater : kAnswer);
    }
    if (!same) {
      Write(frame);
      sent_picture_ = frame.picture;
      pixels_untaken_ = true;
    }
    pending_.parts |= kPicture;
    pending_.width = frame.width;
    pending_.height = frame.height;
    pending_.virtual_ns = frame.virtual_ns;
    std::memset(pending_.mode_name, 0, sizeof pending_.mode_name);
    std::strncpy(pending_.mode_name, frame.mode_name.c_str(), sizeof pending_.mode_name - 1);
    pending_.picture = frame.picture;
  }

  void QueueAudio(const int16_t* stereo, size_t frames) override {
    if (!Heard() || closed_) return;
    audio_.insert(audio_.end(), stereo, stereo + frames * 2);
    while (audio_.size() >= kAudioChunkFrames * 2 && !closed_) Send(0);
  }

  std::vector<KeyStroke> TakeKeys() override {
    std::vector<KeyStroke> out;
    out.swap(keys_);
    return out;
  }

  void SyncTo(uint64_t virtual_ns) override {
    const uint64_t frame_before_ns = last_sync_ns_;
    last_sync_ns_ = virtual_ns;
    if (Meets()) {
      // A new picture is shown from the end of the frame before it, as
      // the beam starts drawing it; the first one at once.
      const bool picture = (pending_.parts & kPicture) != 0;
      const uint64_t next_frame_ns = virtual_ns + (virtual_ns - frame_before_ns);
      if (!in_step_ || picture || next_frame_ns - met_ns_ > kMostBetweenMeetingsNs) {
        const uint64_t at = picture && in_step_ ? frame_before_ns : virtual_ns;
        Keep(at);
        pending_.parts |= kShowAtSync;
        met_ns_ = at;
        // The first meeting waits for the window, and so does every one
        // while the launcher does not say when the times are due.
        const bool wait = !in_step_ || !paced_;
        in_step_ = true;
        Send(wait ? kAnswer | kPaced : kPaced);
        SleepUntilDue(at);
        TakeWaitingAnswers();
      }
    } else if (watched_) {
      Keep(virtual_ns);
      // The first frame waits for the window, later ones a frame behind.
      Send(in_step_ ? kAnswerLater : kAnswer);
      in_step_ = true;
    } else if (records_) {
      Keep(virtual_ns);
      Send(0);
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_note_ < kProgressEvery) return;
      last_note_ = now;
      Keep(virtual_ns);
      Send(0);
    }
  }

  // A watched launcher would pace an answer; running ahead, the program
  // only tells it how far it has come, and asks for nothing back.
  void Unwatched(uint64_t virtual_ns) override {
    if (!watched_) return SyncTo(virtual_ns);
    last_sync_ns_ = told_ns_ = met_ns_ = virtual_ns;
    // The window's clock starts afresh where the program is shown again.
    paced_ = false;
    pending_.parts |= kRunAhead;
    pending_.sync_ns = virtual_ns;
    Send(0);
  }

  bool CloseRequested() const override { return closed_; }
  // The launcher closed the window, and says so itself.
  bool WindowWasClosed() const override { return false; }
  bool LauncherGone() const override { return lost_; }
  bool Interactive() const override { return watched_; }
  bool Records() const override { return records_; }

  void SetTitle(const std::string& title) override {
    const Call c = Call::kTitle;
    if (!SendAll(socket_, &c, sizeof c, title.data(), std::min<size_t>(title.size(), 200))) Lost();
  }

  bool TellLauncher(const std::string& report) override {
    const Call c = Call::kReport;
    if (lost_ || report.empty()) return false;
    if (!SendAll(socket_, &c, sizeof c, report.data(), std::min(report.size(), kMostReport))) {
      Lost();
      return false;
    }
    return true;
  }

 private:
  // Whether pictures and sound go to the launcher at all.
  bool Heard() const { return watched_ || records_; }
  // Watched, and only the changes of the picture are wanted: a window
  // that also records is sent every frame.
  bool Meets() const { return watched_ && !records_; }

  // The picture into the memory. Over a numbered picture of the same size
  // only the rows that differ are written, and the message says which:
  // the launcher then copies and draws those alone.
  void Write(const Frame& frame) {
    const size_t w = static_cast<size_t>(frame.width);
    const uint32_t* in = frame.pixels.data();
    if (sent_picture_ == 0 || frame.picture == 0 || sent_width_ != frame.width ||
        sent_height_ != frame.height || frame.height > kMostToldRows) {
      std::memcpy(pixels_, in, w * frame.height * sizeof(uint32_t));
      pending_.since = 0;
    } else {
      std::memset(pending_.changed, 0, sizeof pending_.changed);
      // Rows the frame says are as they were in the picture the memory
      // holds need not be looked at.
      const bool told = frame.changed_since == sent_picture_ &&
                        frame.changed_rows.size() >= static_cast<size_t>(frame.height);
      for (int y = 0; y < frame.height; ++y) {
        if (told && frame.changed_rows[y] == 0) continue;
        const uint32_t* row = in + y * w;
        uint32_t* kept = pixels_ + y * w;
        if (std::memcmp(row, kept, w * sizeof(uint32_t)) == 0) continue;
        std::memcpy(kept, row, w * sizeof(uint32_t));
        pending_.changed[y / 8] |= static_cast<uint8_t>(1u << (y % 8));
      }
      pending_.since = sent_picture_;
    }
    sent_width_ = frame.width;
    sent_height_ = frame.height;
  }

  void Keep(uint64_t virtual_ns) {
    told_ns_ = virtual_ns;
    pending_.parts |= kSync;
    pending_.sync_ns = virtual_ns;
  }

  // Sends what is pending, sound in chunks that fit a message, with `also`
  // on the last; with kAnswer, waits for the answer, with kAnswerLater for
  // the one before.
  void Send(uint32_t also) {
    if (closed_) return;
    do {
      const size_t frames = std::min(audio_.size() / 2, kAudioChunkFrames);
      const bool last = frames == audio_.size() / 2;
      FrameMessage m = pending_;
      m.call = Call::kFrame;
      m.parts |= last ? also : 0;
      m.audio_frames = static_cast<uint32_t>(frames);
      if (m.parts == 0 && frames == 0) return;
      if (!SendAll(socket_, &m, sizeof m, audio_.data(), frames * 2 * sizeof(int16_t)))
        return Lost();
      ++sent_;
      if (m.parts & kPicture) picture_in_ = sent_;
      audio_.erase(audio_.begin(), audio_.begin() + static_cast<ptrdiff_t>(frames * 2));
      pending_ = {};
      if (last) break;
    } while (true);
    if (also & (kAnswer | kAnswerLater | kPaced)) ++owed_;
    // The launcher answers in order: the one asked for comes last. A
    // paced meeting's answer is taken when the program wakes, or with the
    // next meeting's.
    const bool one_later = (also & kAnswerLater) || ((also & kPaced) && !(also & kAnswer));
    while (owed_ > (one_later ? 1 : 0) && !lost_) Await();
  }

  void Await() {
    SyncAnswer a{};
    const ssize_t n = ReceiveOne(socket_, &a, sizeof a);
    if (n < static_cast<ssize_t>(sizeof a)) return Lost();
    Take(a);
  }

  // The answers (and the launcher's own words) that came while the
  // program slept, without waiting for more.
  void TakeWaitingAnswers() {
    while (!lost_) {
      SyncAnswer a{};
      const ssize_t n = ReceiveOne(socket_, &a, sizeof a, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < static_cast<ssize_t>(sizeof a)) return Lost();
      Take(a);
    }
  }

  void Take(const SyncAnswer& a) {
    if (a.unasked == 0) {
      --owed_;
      if (a.handled >= picture_in_) pixels_untaken_ = false;
      paced_ = a.due_real_ns != 0;
      due_real_ns_ = a.due_real_ns;
      due_virtual_ns_ = a.due_virtual_ns;
    }
    const size_t count = std::min<size_t>(a.count, kMostKeysPerAnswer);
    keys_.insert(keys_.end(), a.keys, a.keys + count);
    if (a.closed != 0) closed_ = true;
    if (a.records == 0) records_ = false;
  }

  // Sleeps until `at` is due by the launcher's clock as last told. A time
  // further off than any meeting is apart says the clocks were set anew
  // meanwhile: the next meeting waits for the window's word, and the
  // sleep is no longer than that.
  void SleepUntilDue(uint64_t at) {
    if (!paced_ || at < due_virtual_ns_) return;
    int64_t due = due_real_ns_ + static_cast<int64_t>(at - due_virtual_ns_);
    if (const int64_t now = SteadyNowNs(); due - now > kMostSleptNs) {
      paced_ = false;
      due = now + kMostSleptNs;
    }
    // steady_clock is CLOCK_MONOTONIC, the launcher's clock too.
    const timespec until{static_cast<time_t>(due / 1'000'000'000),
                         static_cast<long>(due % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  // The launcher is gone: nobody watches any more, as when the window is
  // closed.
  void Lost() {
    closed_ = true;
    lost_ = true;
  }

  int socket_;
  int memory_;
  uint32_t* pixels_;
  bool watched_;
  bool records_;  // until the launcher says it no longer does
  FrameMessage pending_{};
  std::vector<int16_t> audio_;    // not sent yet
  uint64_t sent_picture_ = 0;     // the picture in shared memory
  int sent_width_ = 0, sent_height_ = 0;
  bool pixels_untaken_ = false;   // and the launcher may not have taken it
  uint64_t sent_ = 0;             // frame messages
  uint64_t picture_in_ = 0;       // the one that told of the picture in memory
  int owed_ = 0;                  // answers asked for and not yet taken
  bool in_step_ = false;          // a first frame waited for the window
  // The launcher says when the times are due: the program sleeps itself.
  bool paced_ = false;
  int64_t due_real_ns_ = 0;       // the last answer's time on the real clock
  uint64_t due_virtual_ns_ = 0;   // and its virtual time
  uint64_t met_ns_ = 0;           // the time of the last meeting
  uint64_t last_sync_ns_ = 0;
  uint64_t told_ns_ = 0;  // the last time the launcher was given
  std::chrono::steady_clock::time_point last_note_;
  std::vector<KeyStroke> keys_;
  bool closed_ = false;
  bool lost_ = false;
};

// The launcher's copy of the picture a frame message names; false for a
// size no frame has.
bool TakePicture(const FrameMessage& m, const void* memory, Frame* frame) {
  const size_t count = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
  if (m.width <= 0 || m.height <= 0 || count > kMostPixels) return false;
  frame->width = m.width;
  frame->height = m.height;
  frame->virtual_ns = m.virtual_ns;
  frame->mode_name.assign(m.mode_name, strnlen(m.mode_name, sizeof m.mode_name));
  const bool same =
      m.picture != 0 && m.picture == frame->picture && frame->pixels.size() == count;
  const auto* pixels = static_cast<const uint32_t*>(memory);
  const size_t w = static_cast<size_t>(m.width);
  if (same) {
    // Unchanged since the last one, whatever it said then.
  } else if (m.since != 0 && m.since == frame->picture && frame->pixels.size() == count &&
             m.height <= kMostToldRows) {
    // Only the rows that changed since the copy here; the window is told
    // which, so it need not compare them either.
    frame->changed_since = m.since;
    frame->changed_rows.assign(static_cast<size_t>(m.height), 0);
    for (int y = 0; y < m.height; ++y) {
      if (!(m.changed[y / 8] & (1u << (y % 8)))) continue;
      frame->changed_rows[y] = 1;
      std::copy(pixels + y * w, pixels + (y + 1) * w, frame->pixels.begin() + y * w);
    }
  } else {
    frame->changed_since = 0;
    frame->changed_rows.clear();
    frame->pixels.assign(pixels, pixels + count);
  }
  frame->picture = m.picture;
  return true;
}

}  // namespace

std::unique_ptr<Host> MakeChannelHost(const std::string& setting, std::string* why) {
  int socket = -1, memory = -1, segment = -1;
  int end = -1;
  const bool named = std::sscanf(setting.c_str(), "%d,%d%n", &socket, &memory, &end) == 2 ||
                     std::sscanf(setting.c_str(), "%d,shm%d%n", &socket, &segment, &end) == 2;
  if (!named || socket < 0 || (memory < 0 && segment < 0)) {
    *why = std::string(kChannelVariable) + " is not SOCKET,MEMORY[," + kBackends + "]";
    return nullptr;
  }
  const std::string backend = setting.substr(static_cast<size_t>(end));
  if (!backend.empty() && backend != ",unwatched" && backend != ",recording" &&
      backend != kWatchedRecording) {
    *why = std::string(kChannelVariable) + " is not SOCKET,MEMORY[," + kBackends + "]";
    return nullptr;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
    *why = std::string(kChannelVariable) + " names no launcher's socket";
    return nullptr;
  }
  void* pixels = segment >= 0 ? shmat(segment, nullptr, 0)
                              : mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
                                     memory, 0);
  // shmat fails as mmap does, with (void*)-1.
  if (pixels == MAP_FAILED) {
    *why = std::string("cannot map the launcher's frame memory: ") + std::strerror(errno);
    return nullptr;
  }
  KeepFromPrograms(socket);
  if (memory >= 0) KeepFromPrograms(memory);
  const bool both = backend == kWatchedRecording;
  return std::make_unique<ChannelHost>(socket, memory, pixels, backend.empty() || both,
                                       backend == ",recording" || both);
}

PartChannel::~PartChannel() {
  if (pixels_) UnmapFrameMemory(pixels_, segment_ >= 0);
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
  if (memory_ >= 0 && ftruncate(memory_, kMemoryBytes) != 0) {
    const int failed = errno;
    close(memory_);
    memory_ = -1;
    if (failed == EFBIG) return OpenSegment(why);
    errno = failed;
  }
  if (memory_ < 0) {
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

bool PartChannel::OpenSegment(std::string* why) {
  segment_ = shmget(IPC_PRIVATE, kMemoryBytes, IPC_CREAT | 0600);
  if (segment_ < 0) {
    *why = std::string("cannot make the frame memory: ") + std::strerror(errno);
    return false;
  }
  void* pixels = shmat(segment_, nullptr, SHM_RDONLY);
  const int made = errno;
  // From now on the segment lives only as long as someone maps it.
  shmctl(segment_, IPC_RMID, nullptr);
  if (pixels == reinterpret_cast<void*>(-1)) {
    *why = std::string("cannot map the frame memory: ") + std::strerror(made);
    return false;
  }
  pixels_ = pixels;
  buffer_.resize(kMostMessage);
  return true;
}

std::string PartChannel::Setting() const {
  const std::string memory =
      segment_ >= 0 ? "shm" + std::to_string(segment_) : std::to_string(memory_);
  return std::to_string(program_socket_) + "," + memory + backend_;
}

void PartChannel::RunsOn(const Host& host) {
  if (host.Interactive())
    backend_ = host.Records() ? kWatchedRecording : "";
  else
    backend_ = host.Records() ? ",recording" : ",unwatched";
}

void PartChannel::CloseProgramEnds() {
  if (program_socket_ >= 0) close(program_socket_);
  program_socket_ = -1;
  // The memory stays mapped here; its descriptor is the program's now.
  if (memory_ >= 0) close(memory_);
  memory_ = -1;
}

PartChannel::Served PartChannel::Serve(Host& host, int wake_fd, int most_ms) {
  const int64_t until = SteadyNowNs() + int64_t{most_ms} * 1'000'000;
  for (;;) {
    // Nobody watching, nothing to look after between messages.
    int64_t wait_ns = host.Interactive() ? int64_t{kQuietProgramMs} * 1'000'000 : -1;
    const auto sooner = [&wait_ns](int64_t ns) {
      wait_ns = wait_ns < 0 ? ns : std::min(wait_ns, ns);
    };
    const int64_t now = SteadyNowNs();
    if (show_at_ns_) sooner(std::max<int64_t>(*show_at_ns_ - now, 0));
    if (most_ms >= 0) {
      if (until <= now) return Served::kWoken;
      sooner(until - now);
    }
    // A program that keeps the time itself does not meet the window at
    // each frame's slot: what happens in the window meanwhile is taken in
    // as it happens, and told to the program.
    const int events_fd = paced_program_ ? host.EventsFd() : -1;
    pollfd fds[3] = {{socket_, POLLIN, 0}, {wake_fd, POLLIN, 0}, {events_fd, POLLIN, 0}};
    const timespec wait{static_cast<time_t>(wait_ns / 1'000'000'000),
                        static_cast<long>(wait_ns % 1'000'000'000)};
    const int n = ppoll(fds, 3, wait_ns < 0 ? nullptr : &wait, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      ShowDuePicture(host);
      return Served::kProgramEnded;
    }
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return Served::kWoken;
    if (show_at_ns_ && *show_at_ns_ <= SteadyNowNs()) ShowDuePicture(host);
    if (fds[0].revents == 0) {
      if (n == 0 || (fds[2].revents & POLLIN)) TellWhatHappened(host);
      continue;
    }
    const ssize_t size = ReceiveOne(socket_, buffer_.data(), buffer_.size());
    if (size <= 0) {
      ShowDuePicture(host);
      return Served::kProgramEnded;
    }
    Answer(host, buffer_.data(), static_cast<size_t>(size));
  }
}

void PartChannel::TakeHostKeys(Host& host) {
  for (const KeyStroke& k : host.TakeKeys()) keys_.push_back(k);
}

void PartChannel::TellWhatHappened(Host& host) {
  TakeHostKeys(host);
  if (!paced_program_) return;
  const bool closed = host.CloseRequested();
  if (keys_.empty() && (!closed || told_closed_)) return;
  SendAnswer(host, /*unasked=*/true, std::nullopt, 0);
}

void PartChannel::ShowDuePicture(Host& host) {
  if (!show_at_ns_) return;
  show_at_ns_.reset();
  ShowPicture(host);
}

void PartChannel::ShowPicture(Host& host) {
  host.Present(frame_);
  // Drawing may have read the window's events from the display's
  // connection, where its descriptor no longer tells of them.
  TellWhatHappened(host);
}

void PartChannel::Answer(Host& host, const uint8_t* message, size_t size) {
  if (size < sizeof(Call)) return;
  Call call;
  std::memcpy(&call, message, sizeof call);
  switch (call) {
    case Call::kFrame: {
      if (size < sizeof(FrameMessage)) return;
      FrameMessage m;
      std::memcpy(&m, message, sizeof m);
      // A picture due for later is shown before the next one is taken.
      ShowDuePicture(host);
      ++handled_;
      const bool picture = (m.parts & kPicture) && TakePicture(m, pixels_, &frame_);
      // The picture is copied out: the program may go on with the next
      // frame while this one is drawn and its slot slept to.
      if (answer_due_) {
        answer_due_ = false;
        AnswerWith(host);
      }
      const bool at_sync = (m.parts & kShowAtSync) != 0;
      if (picture && !at_sync) host.Present(frame_);
      const size_t frames =
          std::min<size_t>(m.audio_frames, (size - sizeof m) / (2 * sizeof(int16_t)));
      if (frames > 0) {
        samples_.resize(frames * 2);
        std::memcpy(samples_.data(), message + sizeof m, samples_.size() * sizeof(int16_t));
        host.QueueAudio(samples_.data(), frames);
      }
      const bool paced = (m.parts & kPaced) != 0;
      if (m.parts & kSync) paced_program_ = paced;
      std::optional<int64_t> due;
      if (paced && (m.parts & kSync))
        due = host.DueAt(m.sync_ns);
      else if (m.parts & kSync)
        host.SyncTo(m.sync_ns);
      // Its picture copied out, the part makes its next frames while
      // this one is drawn, and they are often here when it is.
      const bool answer_first = (at_sync && (m.parts & kAnswer)) || paced;
      if (answer_first) SendAnswer(host, false, due, m.sync_ns);
      if (picture && at_sync) {
        if (due && *due > SteadyNowNs())
          show_at_ns_ = *due;
        else if (paced)
          ShowPicture(host);
        else
          host.Present(frame_);
      }
      if (m.parts & kRunAhead) host.Unwatched(m.sync_ns);
      if ((m.parts & kAnswer) && !answer_first) AnswerWith(host);
      if (m.parts & kAnswerLater) answer_due_ = true;
      break;
    }
    case Call::kTitle:
      host.SetTitle(std::string(reinterpret_cast<const char*>(message) + sizeof call,
                                size - sizeof call));
      break;
    case Call::kReport:
      reports_.emplace_back(reinterpret_cast<const char*>(message) + sizeof call,
                            std::min(size - sizeof call, kMostReport));
      break;
  }
}

void PartChannel::AnswerWith(Host& host) { SendAnswer(host, false, std::nullopt, 0); }

void PartChannel::SendAnswer(Host& host, bool unasked, std::optional<int64_t> due,
                             uint64_t at_ns) {
  TakeHostKeys(host);
  SyncAnswer a{};
  a.unasked = unasked ? 1 : 0;
  if (due) {
    a.due_real_ns = *due;
    a.due_virtual_ns = at_ns;
  }
  a.closed = host.CloseRequested() ? 1 : 0;
  if (a.closed) told_closed_ = true;
  a.records = host.Records() ? 1 : 0;
  a.handled = handled_;
  a.count = static_cast<uint32_t>(std::min(keys_.size(), kMostKeysPerAnswer));
  std::copy(keys_.begin(), keys_.begin() + a.count, a.keys);
  keys_.erase(keys_.begin(), keys_.begin() + a.count);
  SendAll(socket_, &a, sizeof a);
}

}  // namespace vpc::host
