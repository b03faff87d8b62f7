// The launcher's channel between two real processes: a child plays the
// program (its host calls go over the channel), the test serves them onto
// a host that notes everything it is given.
#include "vpc/host/channel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vpc::host {
namespace {

// A host that notes what reaches it and hands out the keys it is given.
class NotingHost final : public Host {
 public:
  void Present(const Frame& frame) override { frames.push_back(frame); }
  void QueueAudio(const int16_t* stereo, size_t count) override {
    audio.insert(audio.end(), stereo, stereo + count * 2);
  }
  std::vector<KeyStroke> TakeKeys() override {
    std::vector<KeyStroke> out;
    out.swap(keys_to_give);
    return out;
  }
  void SyncTo(uint64_t virtual_ns) override { syncs.push_back(virtual_ns); }
  bool CloseRequested() const override { return closed; }
  bool Interactive() const override { return watched; }
  bool Records() const override { return recording && syncs.size() < records_until_sync; }
  void SetTitle(const std::string& title) override { titles.push_back(title); }

  std::vector<Frame> frames;
  std::vector<int16_t> audio;
  std::vector<uint64_t> syncs;
  std::vector<std::string> titles;
  std::vector<KeyStroke> keys_to_give;
  bool closed = false;
  bool watched = true;
  bool recording = false;
  // The recording stops (a video that failed) once this many syncs came.
  size_t records_until_sync = SIZE_MAX;
};

Frame Pattern(int width, int height, uint32_t seed, const char* mode, uint64_t ns) {
  Frame f;
  f.width = width;
  f.height = height;
  f.mode_name = mode;
  f.virtual_ns = ns;
  f.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < f.pixels.size(); ++i)
    f.pixels[i] = static_cast<uint32_t>((i * 2654435761u) ^ seed) & 0xFFFFFF;
  return f;
}

// In the child: the program's ends are all it keeps, as after the exec
// that a launcher's own ends do not survive.
void KeepOnlyTheProgramsEnds(const std::string& setting) {
  int socket = -1, memory = -1;
  std::sscanf(setting.c_str(), "%d,%d", &socket, &memory);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != socket && fd != memory) close(fd);
  }
}

// Runs `program` in a child on the channel's far end and serves it onto
// `host` until it ends; returns the child's exit status (its verdict).
// `reports` gets what the program told the launcher of its end.
int Converse(Host& host, const std::function<int(Host&)>& program,
             std::vector<std::string>* reports = nullptr) {
  PartChannel channel;
  std::string why;
  EXPECT_TRUE(channel.Open(&why)) << why;
  channel.RunsOn(host);
  const std::string setting = channel.Setting();
  const pid_t pid = fork();
  if (pid == 0) {
    KeepOnlyTheProgramsEnds(setting);
    auto far = MakeChannelHost(setting, &why);
    if (!far) _exit(100);
    // As a program's machine does at its end, the host goes before the exit.
    const int verdict = program(*far);
    far.reset();
    _exit(verdict);
  }
  channel.CloseProgramEnds();
  EXPECT_EQ(channel.Serve(host, -1), PartChannel::Served::kProgramEnded);
  if (reports) *reports = channel.reports();
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Channel, FramesArriveWholeInOrderWithTheirModeAndTime) {
  NotingHost host;
  const Frame text = Pattern(720, 400, 1, "text80x25", 14268000);
  const Frame graphics = Pattern(640, 400, 2, "13h", 28536000);
  const int verdict = Converse(host, [&](Host& far) {
    // Two pictures with no wait between them must not overwrite each other.
    far.Present(text);
    far.Present(graphics);
    far.SyncTo(graphics.virtual_ns);
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  ASSERT_EQ(host.frames.size(), 2u);
  for (const auto& [got, sent] : {std::pair{host.frames[0], text}, {host.frames[1], graphics}}) {
    EXPECT_EQ(got.width, sent.width);
    EXPECT_EQ(got.height, sent.height);
    EXPECT_EQ(got.mode_name, sent.mode_name);
    EXPECT_EQ(got.virtual_ns, sent.virtual_ns);
    EXPECT_TRUE(got.pixels == sent.pixels) << sent.mode_name;
  }
  EXPECT_EQ(host.syncs.back(), graphics.virtual_ns);
}

TEST(Channel, SoundLongerThanOneMessageArrivesSampleForSample) {
  NotingHost host;
  std::vector<int16_t> sound(2 * 10001);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(i * 7 - 30000);
  const int verdict = Converse(host, [&](Host& far) {
    far.QueueAudio(sound.data(), sound.size() / 2);
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  EXPECT_TRUE(host.audio == sound) << host.audio.size() << " samples of " << sound.size();
}

TEST(Channel, KeysComeBackWithTheWaitsForRealTimeAllAndInOrder) {
  NotingHost host;
  // More than one answer carries, typed at once.
  for (int i = 0; i < 150; ++i)
    host.keys_to_give.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1)});
  const int verdict = Converse(host, [](Host& far) {
    std::vector<KeyStroke> got;
    // No picture: the window is met at the first frame and then every
    // third (at 70 Hz), four times, each answer with keys.
    for (int frame = 1; frame <= 10; ++frame) {
      far.SyncTo(frame * 14268000ull);
      for (const KeyStroke& k : far.TakeKeys()) got.push_back(k);
    }
    if (got.size() != 150) return 1;
    for (int i = 0; i < 150; ++i) {
      if (got[i].scan != i || got[i].ascii != static_cast<uint8_t>(i + 1)) return 2;
    }
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  EXPECT_EQ(host.syncs, (std::vector<uint64_t>{14268000, 4 * 14268000ull, 7 * 14268000ull,
                                               10 * 14268000ull}));
}

TEST(Channel, AClosedWindowOrALauncherGoneEndsTheProgram) {
  struct Case {
    const char* what;
    bool window_closed;
  };
  for (const Case c : {Case{"window closed", true}, Case{"window open", false}}) {
    SCOPED_TRACE(c.what);
    NotingHost host;
    host.closed = c.window_closed;
    const int verdict = Converse(host, [](Host& far) {
      far.SyncTo(1000);
      return far.CloseRequested() ? 1 : 0;
    });
    EXPECT_EQ(verdict, c.window_closed ? 1 : 0);
  }

  // The launcher's end closed while the program waits: nobody watches.
  auto channel = std::make_unique<PartChannel>();
  std::string why;
  ASSERT_TRUE(channel->Open(&why)) << why;
  const std::string setting = channel->Setting();
  const pid_t pid = fork();
  if (pid == 0) {
    KeepOnlyTheProgramsEnds(setting);
    auto far = MakeChannelHost(setting, &why);
    if (!far) _exit(100);
    far->SyncTo(1000);
    _exit(far->CloseRequested() ? 1 : 0);
  }
  channel->CloseProgramEnds();
  channel.reset();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A program under a launcher leaves the telling of its end to it: its own
// words go over, between the frames, and the window's closing is the
// launcher's to say.
TEST(Channel, TheProgramsWordsForItsEndGoToTheLauncher) {
  NotingHost host;
  std::vector<std::string> reports;
  const int verdict = Converse(
      host,
      [](Host& far) {
        far.SyncTo(1000);
        if (!far.TellLauncher("Runtime error 2: open QWDFNT1.FNT: file not found")) return 1;
        far.Present(Pattern(320, 200, 3, "13h", 2000));
        far.SyncTo(2000);
        return far.TellLauncher(std::string(5000, 'x')) ? 0 : 2;
      },
      &reports);
  EXPECT_EQ(verdict, 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "Runtime error 2: open QWDFNT1.FNT: file not found");
  // A runaway report is cut, not lost with what follows it.
  EXPECT_EQ(reports[1], std::string(1024, 'x'));
  EXPECT_EQ(host.frames.size(), 1u);

  NotingHost closed;
  closed.closed = true;
  EXPECT_EQ(Converse(closed,
                     [](Host& far) {
                       far.SyncTo(1000);
                       return far.CloseRequested() && !far.WindowWasClosed() ? 0 : 1;
                     }),
            0);
}

TEST(Channel, TheTitleGoesToTheWindow) {
  NotingHost host;
  EXPECT_EQ(Converse(host,
                     [](Host& far) {
                       far.SetTitle("The Quimblewortian, part two");
                       return 0;
                     }),
            0);
  EXPECT_EQ(host.titles, std::vector<std::string>{"The Quimblewortian, part two"});
}

// The program's machine renders and mixes for a host that is watched or
// records, and keeps real time only for one that is watched.
TEST(Channel, TheProgramsHostIsWatchedOrRecordsAsTheLaunchersIs) {
  struct Case {
    bool watched, recording;
  };
  for (const Case& c :
       {Case{true, false}, Case{false, false}, Case{false, true}, Case{true, true}}) {
    NotingHost host;
    host.watched = c.watched;
    host.recording = c.recording;
    const int verdict = Converse(host, [](Host& far) {
      return (far.Interactive() ? 1 : 0) | (far.Records() ? 2 : 0);
    });
    EXPECT_EQ(verdict, (c.watched ? 1 : 0) | (c.recording ? 2 : 0))
        << c.watched << " " << c.recording;
  }
}


// Numbered pictures of one size cross as the rows that changed, and the
// launcher's copy says which rows those were and since which picture; a
// picture of a new size, or one without a number, crosses whole and says
// nothing of its rows. A frame that names the rows that may have changed
// since the picture before (as the machine's do) has only those looked
// at, and of them only the ones that did change are told.
TEST(Channel, APictureCrossesAsTheRowsThatChanged) {
  struct Step {
    int width, height;
    uint64_t picture;
    std::vector<int> changed;  // rows changed from the step before
    bool told;                 // the launcher's copy says which
    std::vector<int> may = {};  // rows the frame says may have changed
  };
  const Step steps[] = {
      {64, 40, 1, {}, false},          // the first: whole
      {64, 40, 2, {0, 17, 39}, true},  // three rows
      {64, 40, 3, {}, true},           // a new number, the same pixels
      {64, 40, 4, {5}, true},
      {64, 40, 6, {8, 30}, true, {8, 9, 30}},  // the frame names a row more
      {80, 40, 5, {}, false},          // a new size: whole
      {80, 40, 0, {3}, false},         // unnumbered: whole
  };
  std::vector<Frame> sent;
  Frame f;
  for (const Step& s : steps) {
    if (f.width != s.width) f = Pattern(s.width, s.height, 9, "13h", 0);
    for (int y : s.changed) f.pixels[static_cast<size_t>(y) * s.width + 3] ^= 0x0000FF;
    f.changed_since = s.may.empty() ? 0 : f.picture;
    f.changed_rows.assign(s.may.empty() ? 0 : static_cast<size_t>(s.height), 0);
    for (int y : s.may) f.changed_rows[y] = 1;
    f.picture = s.picture;
    f.virtual_ns += 14268000;
    sent.push_back(f);
  }
  NotingHost host;
  const int verdict = Converse(host, [&](Host& far) {
    for (const Frame& frame : sent) {
      far.Present(frame);
      far.SyncTo(frame.virtual_ns);
    }
    return 0;
  });
  EXPECT_EQ(verdict, 0);
  ASSERT_EQ(host.frames.size(), std::size(steps));
  for (size_t i = 0; i < host.frames.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Frame& got = host.frames[i];
    EXPECT_TRUE(got.pixels == sent[i].pixels);
    if (!steps[i].told) {
      EXPECT_EQ(got.changed_since, 0u);
      continue;
    }
    EXPECT_EQ(got.changed_since, steps[i - 1].picture);
    std::vector<uint8_t> want(static_cast<size_t>(steps[i].height), 0);
    for (int y : steps[i].changed) want[y] = 1;
    EXPECT_EQ(got.changed_rows, want);
  }
}
// Watched, a program meets the window at each new picture, which is
// shown once the window's clock has reached the end of the frame before
// it (where the beam begins to draw it), and otherwise as seldom as keys
// allow: never more than 45 ms apart. It learns of the window (keys, a
// close) at each meeting, and no picture it sends is overwritten before
// the launcher has it, however slow the window is.
TEST(Channel, AWatchedProgramMeetsTheWindowAtEachNewPictureAndEveryFewFrames) {
  constexpr uint64_t kFrameNs = 14268000;  // 70 Hz
  constexpr uint64_t kMostApartNs = 45000000;
  struct SlowWindow final : public Host {
    void Present(const Frame& frame) override {
      log.push_back({frame.virtual_ns / kFrameNs, frame.picture});
      frames.push_back(frame);
    }
    void QueueAudio(const int16_t*, size_t) override {}
    std::vector<KeyStroke> TakeKeys() override {
      std::vector<KeyStroke> out;
      out.swap(keys);
      return out;
    }
    void SyncTo(uint64_t virtual_ns) override {
      log.push_back({virtual_ns / kFrameNs, 0});
      syncs.push_back(virtual_ns);
      usleep(2000);  // the window's slot: the program may go on meanwhile
      if (syncs.size() == 5) keys.push_back({0x1E, 'a'});
      if (syncs.size() == 9) closed = true;
    }
    bool CloseRequested() const override { return closed; }
    bool Interactive() const override { return true; }
    std::vector<Frame> frames;
    std::vector<uint64_t> syncs;
    // What happened in turn: {frame, 0} a sync to that frame's end,
    // {frame, picture} that frame's picture shown.
    std::vector<std::pair<uint64_t, uint64_t>> log;
    std::vector<KeyStroke> keys;
    bool closed = false;
  };
  // Frames 1 to 30; a new picture at these, the one before stays between.
  const std::vector<uint64_t> changes = {1, 2, 6, 7, 15, 16, 17, 29};
  std::vector<Frame> sent;
  uint32_t picture = 0;
  for (uint64_t k = 1; k <= 30; ++k) {
    if (std::find(changes.begin(), changes.end(), k) != changes.end()) ++picture;
    Frame f = Pattern(320, 200, picture * 77, "13h", k * kFrameNs);
    f.picture = picture;
    sent.push_back(f);
  }
  SlowWindow host;
  const int verdict = Converse(host, [&](Host& far) {
    int key_at = 0, closed_at = 0;
    for (int k = 1; k <= 30 && closed_at == 0; ++k) {
      far.Present(sent[k - 1]);
      far.SyncTo(sent[k - 1].virtual_ns);
      if (!far.TakeKeys().empty()) key_at = k;
      if (far.CloseRequested()) closed_at = k;
    }
    // Meetings at frames 1, 2 (for the picture of 2: at the end of 1),
    // 4, 6, 7, 10, 13, 15 and 16: typed at the 5th, closed at the 9th.
    if (key_at != 7) return key_at;
    return closed_at == 16 ? 0 : 100 + closed_at;
  });
  EXPECT_EQ(verdict, 0) << "the frame of the key, or 100 + the frame of the close";
  // Every new picture up to the close, whole, in order, none twice.
  ASSERT_EQ(host.frames.size(), 6u);
  for (size_t i = 0; i < host.frames.size(); ++i) {
    const Frame& want = sent[changes[i] - 1];
    EXPECT_TRUE(host.frames[i].pixels == want.pixels) << "picture " << i + 1;
    EXPECT_EQ(host.frames[i].virtual_ns, want.virtual_ns);
  }
  // Each shown right after the sync to the frame before its own (the
  // first at its own), and the syncs never further apart than a key may
  // wait.
  for (size_t i = 0; i < host.log.size(); ++i) {
    const auto [frame, shown] = host.log[i];
    if (shown == 0) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(host.log[i - 1].second, 0u) << "picture " << shown << " without its sync";
    EXPECT_EQ(host.log[i - 1].first, frame == 1 ? 1 : frame - 1) << "picture " << shown;
  }
  for (size_t i = 1; i < host.syncs.size(); ++i)
    EXPECT_LE(host.syncs[i] - host.syncs[i - 1], kMostApartNs) << "sync " << i;
  EXPECT_EQ(host.syncs, (std::vector<uint64_t>{1 * kFrameNs, 1 * kFrameNs, 4 * kFrameNs,
                                               5 * kFrameNs, 6 * kFrameNs, 9 * kFrameNs,
                                               12 * kFrameNs, 14 * kFrameNs, 15 * kFrameNs}));
}

// A window that says when each time is due: the program sleeps until then
// itself and does not wait for the window's answer, so the window never
// sleeps for it. What happens in the window between two meetings is told
// to the program on the window's own word.
TEST(Channel, AProgramThatKeepsTheTimeSleepsItselfAndHearsOfEveryKey) {
  constexpr uint64_t kFrameNs = 14268000;  // 70 Hz
  const auto steady_ns = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  struct PacingWindow final : public Host {
    explicit PacingWindow(std::function<int64_t()> now) : now(std::move(now)) {
      EXPECT_EQ(pipe2(events, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~PacingWindow() override {
      close(events[0]);
      close(events[1]);
    }
    void Present(const Frame& frame) override {
      shown.push_back({frame.picture, now()});
      // Typed while the program sleeps: the descriptor tells of it.
      if (meetings.size() >= 4 && !typed_between) {
        typed_between = true;
        EXPECT_EQ(write(events[1], "b", 1), 1);
      }
    }
    void QueueAudio(const int16_t*, size_t) override {}
    std::vector<KeyStroke> TakeKeys() override {
      char c;
      while (read(events[0], &c, 1) == 1) keys.push_back({0x30, static_cast<uint8_t>(c)});
      std::vector<KeyStroke> out;
      out.swap(keys);
      return out;
    }
    void SyncTo(uint64_t) override { ++slept; }
    std::optional<int64_t> DueAt(uint64_t virtual_ns) override {
      // Virtual time runs at the real clock's rate from the first meeting.
      if (meetings.empty()) origin = now() - static_cast<int64_t>(virtual_ns);
      const int64_t due = origin + static_cast<int64_t>(virtual_ns);
      meetings.push_back({virtual_ns, now(), due});
      if (meetings.size() == 2) keys.push_back({0x1E, 'a'});
      if (meetings.size() == 6) keys.push_back({0x2E, 'c'});
      if (meetings.size() == 8) closed = true;
      return due;
    }
    int EventsFd() const override { return events[0]; }
    bool CloseRequested() const override { return closed; }
    bool Interactive() const override { return true; }

    struct Meeting {
      uint64_t virtual_ns;
      int64_t met_ns;  // when its message came
      int64_t due_ns;
    };
    std::function<int64_t()> now;
    int events[2] = {-1, -1};
    int64_t origin = 0;
    std::vector<Meeting> meetings;
    std::vector<std::pair<uint64_t, int64_t>> shown;  // picture, when
    std::vector<KeyStroke> keys;
    bool typed_between = false;
    bool closed = false;
    int slept = 0;
  };
  const std::vector<uint64_t> changes = {1, 2, 6, 7, 15, 16, 17, 29};
  PacingWindow host(steady_ns);
  const int verdict = Converse(host, [&](Host& far) {
    std::string got;
    uint32_t picture = 0;
    for (uint64_t k = 1; k <= 40 && !far.CloseRequested(); ++k) {
      if (std::find(changes.begin(), changes.end(), k) != changes.end()) ++picture;
      Frame f = Pattern(320, 200, picture * 77, "13h", k * kFrameNs);
      f.picture = picture;
      far.Present(f);
      far.SyncTo(f.virtual_ns);
      for (const KeyStroke& key : far.TakeKeys()) got += static_cast<char>(key.ascii);
    }
    if (!far.CloseRequested()) return 1;
    return got == "abc" ? 0 : 2;
  });
  EXPECT_EQ(verdict, 0) << "1: the close never came; 2: keys lost, doubled or out of order";
  EXPECT_EQ(host.slept, 0) << "the window slept for a program that keeps the time itself";
  // The meetings are those of any watched program (a new picture, or 45 ms).
  ASSERT_GE(host.meetings.size(), 8u);
  const std::vector<uint64_t> at = {1, 1, 4, 5, 6, 9, 12, 14};
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_EQ(host.meetings[i].virtual_ns, at[i] * kFrameNs) << "meeting " << i + 1;
  // It told of the close no later than the meeting after the one that
  // brought the word.
  EXPECT_LE(host.meetings.size(), 9u);
  // Each meeting's frames were made once the one before was due: the
  // program slept until then.
  for (size_t i = 1; i < host.meetings.size(); ++i)
    EXPECT_GE(host.meetings[i].met_ns, host.meetings[i - 1].due_ns) << "meeting " << i + 1;
  // Every new picture, in order, none before its time.
  ASSERT_GE(host.shown.size(), 4u);
  size_t meeting = 0;
  for (size_t i = 0; i < host.shown.size(); ++i) {
    EXPECT_EQ(host.shown[i].first, i + 1);
    // Picture 1 at its own frame, the others at the end of the frame before.
    const uint64_t shown_at = (changes[i] == 1 ? 1 : changes[i] - 1) * kFrameNs;
    while (meeting < host.meetings.size() && host.meetings[meeting].virtual_ns != shown_at)
      ++meeting;
    ASSERT_LT(meeting, host.meetings.size()) << "picture " << i + 1;
    EXPECT_GE(host.shown[i].second, host.meetings[meeting].due_ns) << "picture " << i + 1;
    ++meeting;
  }
}

// Nobody watching: the program's frames and sound stay with it, and the
// launcher still learns how far it came (its last frame's time). A
// recording launcher is given every frame and all the sound; a window
// all the sound and each picture once.
TEST(Channel, AProgramSendsPicturesAndSoundOnlyToALauncherThatTakesThem) {
  struct Case {
    const char* what;
    bool watched, recording;
    std::vector<uint32_t> frames;  // those the launcher is given
    size_t samples;
  };
  const std::vector<int16_t> sound(2 * 700, 1234);
  const uint64_t last_ns = 4 * 14268000ull;
  for (const Case& c : {Case{"unwatched", false, false, {}, 0},
                        Case{"recording", false, true, {1, 2, 3, 4}, 4 * sound.size()},
                        Case{"watched", true, false, {1, 2, 4}, 4 * sound.size()},
                        Case{"watched and recording", true, true, {1, 2, 3, 4},
                             4 * sound.size()}}) {
    SCOPED_TRACE(c.what);
    NotingHost host;
    host.watched = c.watched;
    host.recording = c.recording;
    const int verdict = Converse(host, [&](Host& far) {
      for (uint32_t frame = 1; frame <= 4; ++frame) {
        // Two frames of one picture, then a new one.
        Frame f = Pattern(320, 200, frame / 2, "13h", frame * 14268000ull);
        f.picture = 100 + frame / 2;
        far.Present(f);
        far.QueueAudio(sound.data(), sound.size() / 2);
        far.SyncTo(f.virtual_ns);
      }
      return 0;
    });
    EXPECT_EQ(verdict, 0);
    ASSERT_EQ(host.frames.size(), c.frames.size());
    for (size_t i = 0; i < host.frames.size(); ++i) {
      const uint32_t frame = c.frames[i];
      EXPECT_TRUE(host.frames[i].pixels == Pattern(320, 200, frame / 2, "13h", 0).pixels) << i;
      EXPECT_EQ(host.frames[i].virtual_ns, frame * 14268000ull);
    }
    EXPECT_EQ(host.audio.size(), c.samples);
    ASSERT_FALSE(host.syncs.empty());
    EXPECT_EQ(host.syncs.back(), last_ns);
  }
}

// A window that also records is sent every frame, a frame ahead: each
// frame's answer is owed until the next one. Whatever the program sends
// next (sound longer than a message, a second copy of its picture, how
// far it ran ahead), it is answered, and the program goes on.
TEST(Channel, AWindowThatRecordsAnswersWhateverComesAfterAnAnswerOwed) {
  constexpr uint64_t kFrameNs = 14268000;
  struct Case {
    const char* what;
    std::function<void(Host&, const Frame&)> after;
    size_t samples;  // the sound the step sends
  };
  const std::vector<int16_t> long_sound(2 * 5000, -77);
  const Case cases[] = {
      {"sound over a message", [&](Host& far, const Frame&) {
         far.QueueAudio(long_sound.data(), long_sound.size() / 2);
       }, long_sound.size()},
      {"a picture presented twice", [](Host& far, const Frame& f) {
         far.Present(f);
         far.Present(f);
       }, 0},
      {"running ahead", [](Host& far, const Frame& f) { far.Unwatched(f.virtual_ns); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotingHost host;
    host.recording = true;
    const int verdict = Converse(host, [&](Host& far) {
      if (far.Interactive() != true || far.Records() != true) return 1;
      for (uint64_t k = 1; k <= 2; ++k) {
        Frame f = Pattern(320, 200, static_cast<uint32_t>(k), "13h", k * kFrameNs);
        f.picture = k;
        far.Present(f);
        far.SyncTo(f.virtual_ns);
      }
      Frame third = Pattern(320, 200, 3, "13h", 3 * kFrameNs);
      third.picture = 3;
      c.after(far, third);
      far.Present(third);
      far.SyncTo(third.virtual_ns);
      return 0;
    });
    EXPECT_EQ(verdict, 0);
    EXPECT_EQ(host.audio.size(), c.samples);
    ASSERT_FALSE(host.frames.empty());
    EXPECT_TRUE(host.frames.back().pixels == Pattern(320, 200, 3, "13h", 0).pixels);
    EXPECT_EQ(host.syncs.back(), 3 * kFrameNs);
  }
}

// A window's video that fails leaves the show watched only: from the
// answer that says so the program meets the window as any watched one
// does, at new pictures and every few frames, not every frame.
TEST(Channel, AWindowWhoseRecordingStopsIsMetAtTheWatchedPace) {
  constexpr uint64_t kFrameNs = 14268000;
  const std::vector<int16_t> sound(2 * 630, 55);
  NotingHost host;
  host.recording = true;
  host.records_until_sync = 3;
  const int verdict = Converse(host, [&](Host& far) {
    const Frame f = [] {
      Frame still = Pattern(320, 200, 4, "13h", 0);
      still.picture = 7;
      return still;
    }();
    for (uint64_t k = 1; k <= 12; ++k) {
      Frame at = f;
      at.virtual_ns = k * kFrameNs;
      far.Present(at);
      far.QueueAudio(sound.data(), sound.size() / 2);
      far.SyncTo(at.virtual_ns);
    }
    // The program learns of it from the answer to its third frame.
    return far.Records() ? 1 : 0;
  });
  EXPECT_EQ(verdict, 0);
  // Every frame up to the fourth, which left before the answer came;
  // then a meeting at the fifth, every third frame after it, and the end.
  std::vector<uint64_t> want;
  for (uint64_t k : {1, 2, 3, 4, 5, 8, 11, 12}) want.push_back(k * kFrameNs);
  EXPECT_EQ(host.syncs, want);
  EXPECT_EQ(host.frames.size(), 4u);
  EXPECT_EQ(host.audio.size(), 12 * sound.size());
}

TEST(Channel, ASettingThatNamesNoChannelIsRefused) {
  for (const char* setting : {"", "x", "3", "-1,4", "0,1", "9999,9998", "5,6,7", "5,6,recorded"}) {
    SCOPED_TRACE(setting);
    std::string why;
    EXPECT_EQ(MakeChannelHost(setting, &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace vpc::host
