// The window's sound across a pause, from the queue's own counters and the
// samples it hands the device, in steps of the device's callback: no real
// time passes, so what is asserted cannot depend on the host's load.
#include "vpc/host/sound_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vpc/host/host.h"

namespace vpc::host {
namespace {

constexpr size_t kStep = 480;  // 10 ms a callback, as a device asks
constexpr size_t kMs = kAudioRate / 1000;

// Frame k of the PC's stream: a slow ramp, so that each frame says where in
// the stream it is and a step between two frames is small, but for a cut.
int16_t Ramp(uint64_t k) { return static_cast<int16_t>(1000 + (k % kAudioRate) / 5); }

struct Player {
  explicit Player(int volume = 100) : queue(volume) {}
  SoundQueue queue;
  uint64_t made = 0;           // frames of the stream queued so far
  std::vector<int16_t> heard;  // left channel of all the device got
  std::vector<int16_t> right;  // and its right, the left turned over

  // One callback's time: the PC makes its sound (unless paused, when its
  // clock stands still) and the device takes as much.
  void Step(bool pc_runs) {
    if (pc_runs) {
      std::vector<int16_t> sound(kStep * 2);
      for (size_t i = 0; i < kStep; ++i) {
        sound[2 * i] = Ramp(made + i);
        sound[2 * i + 1] = static_cast<int16_t>(-Ramp(made + i));
      }
      queue.Queue(sound.data(), kStep);
      made += kStep;
    }
    std::vector<int16_t> out(kStep * 2);
    queue.Fill(out.data(), kStep);
    for (size_t i = 0; i < kStep; ++i) {
      heard.push_back(out[2 * i]);
      right.push_back(out[2 * i + 1]);
    }
  }
};

int LargestStep(const std::vector<int16_t>& s, size_t from, size_t to) {
  int most = 0;
  for (size_t i = std::max<size_t>(from, 1); i < to && i < s.size(); ++i)
    most = std::max(most, std::abs(s[i] - s[i - 1]));
  return most;
}

TEST(SoundQueue, APauseHoldsTheStreamWhereItStoodAndFadesAroundIt) {
  Player p;
  for (int i = 0; i < 150; ++i) p.Step(true);  // 1.5 s of music
  const uint64_t played_at_pause = p.queue.played_frames();
  const size_t pause_at = p.heard.size();

  p.queue.SetPaused(true);
  for (int i = 0; i < 200; ++i) p.Step(false);  // 2 s paused
  const uint64_t played_in_pause = p.queue.played_frames() - played_at_pause;
  // The fade-out takes a few milliseconds of the stream, and then nothing.
  EXPECT_LE(played_in_pause, 5 * kMs);
  for (size_t i = pause_at + 10 * kMs; i < p.heard.size(); ++i)
    ASSERT_EQ(p.heard[i], 0) << "sound " << (i - pause_at) / kMs << " ms into the pause";
  const uint64_t held = p.queue.played_frames();
  p.Step(false);
  EXPECT_EQ(p.queue.played_frames(), held) << "the stream moved while paused";

  p.queue.SetPaused(false);
  const size_t resume_at = p.heard.size();
  for (int i = 0; i < 50; ++i) p.Step(true);

  // After the fade-in the device gets the stream on from the very frame it
  // held at, none left out, none twice.
  const size_t full = resume_at + 10 * kMs;
  const uint64_t first = held + (full - resume_at);
  for (size_t i = full; i < full + 200 * kMs; ++i)
    ASSERT_EQ(p.heard[i], Ramp(first + (i - full))) << (i - resume_at) / kMs << " ms after";
  EXPECT_EQ(p.queue.dropped_frames(), 0u);
  EXPECT_EQ(p.queue.underruns(), 0);
  EXPECT_EQ(p.queue.overruns(), 0);

  // No click: every step around the pause is small beside the level the
  // music had there (a cut would step by all of it).
  auto peak = [&](size_t from, size_t to) {
    return *std::max_element(p.heard.begin() + from, p.heard.begin() + to);
  };
  const int before = peak(pause_at - 10 * kMs, pause_at);
  const int after = peak(full, full + 10 * kMs);
  ASSERT_GT(before, 1000);
  EXPECT_LE(LargestStep(p.heard, pause_at - 10 * kMs, pause_at + 10 * kMs), before / 8);
  EXPECT_LE(LargestStep(p.heard, resume_at - 10 * kMs, resume_at + 10 * kMs), after / 8);
}

// VPC_VOLUME's level is every sample of the stream scaled, rounded; a new
// level (a volume key) glides in within a few milliseconds, without a
// click, and then holds exactly.
TEST(SoundQueue, TheVolumeScalesEverySampleAndANewOneGlidesIn) {
  Player p(50);
  for (int i = 0; i < 40; ++i) p.Step(true);
  size_t start = 0;  // where the stream's first frame was heard, fading in
  while (start < p.heard.size() && p.heard[start] == 0) ++start;
  ASSERT_LT(start, p.heard.size());
  auto at = [&](size_t i, float gain) {
    return static_cast<int16_t>(std::lround(Ramp(i - start) * gain));
  };
  size_t level = start;
  while (level < p.heard.size() && p.heard[level] != at(level, 0.5f)) ++level;
  EXPECT_LE(level - start, 10 * kMs) << "the first sound took that long to come in";
  for (size_t i = level; i < p.heard.size(); ++i) {
    ASSERT_EQ(p.heard[i], at(i, 0.5f)) << i;
    // Each channel its own, scaled alike (rounded away from 0 both ways).
    ASSERT_EQ(p.right[i], -at(i, 0.5f)) << i;
  }

  const size_t change = p.heard.size();
  p.queue.SetVolume(60);
  for (int i = 0; i < 40; ++i) p.Step(true);
  EXPECT_EQ(p.queue.dropped_frames(), 0u);
  size_t settled = change;
  while (settled < p.heard.size() && p.heard[settled] != at(settled, 0.6f)) ++settled;
  EXPECT_LE(settled - change, 10 * kMs) << "the new level took that long to come";
  for (size_t i = change; i < settled; ++i) {
    EXPECT_GE(p.heard[i], at(i, 0.5f)) << i;
    EXPECT_LE(p.heard[i], at(i, 0.6f)) << i;
  }
  for (size_t i = settled; i < p.heard.size(); ++i) {
    ASSERT_EQ(p.heard[i], at(i, 0.6f)) << i;
    ASSERT_EQ(p.right[i], -at(i, 0.6f)) << i;
  }
  EXPECT_LE(LargestStep(p.heard, change, settled + 1), 20) << "a click at the change";
}

// A device rests through a long silence (closed, its thread asleep): the
// sound after it comes whole, at its level from its first sample, after
// no more delay than a start has, and the counters still add up.
TEST(SoundQueue, ASilenceLetsTheDeviceRestAndTheNextSoundComesWhole) {
  Player p;
  for (int i = 0; i < 50; ++i) p.Step(true);  // 0.5 s of music
  EXPECT_FALSE(p.queue.Quiet());
  const std::vector<int16_t> silence(kStep * 2, 0);
  auto quiet_step = [&](bool device_plays) {
    p.queue.Queue(silence.data(), kStep);
    if (!device_plays) return;
    std::vector<int16_t> out(kStep * 2);
    p.queue.Fill(out.data(), kStep);
  };
  int steps = 0;
  while (!p.queue.Quiet() && steps < 500) {
    quiet_step(true);
    ++steps;
  }
  // Not before the music has played out and the silence has lasted.
  EXPECT_GE(steps, 100);
  EXPECT_LE(steps, 101);
  p.queue.Rest();
  EXPECT_TRUE(p.queue.Resting());
  EXPECT_FALSE(p.queue.Quiet());
  for (int i = 0; i < 300; ++i) quiet_step(false);  // 3 s, the device closed
  EXPECT_TRUE(p.queue.Resting());

  const uint64_t music_from = p.made;
  p.heard.clear();
  for (int i = 0; i < 30; ++i) p.Step(true);
  EXPECT_FALSE(p.queue.Resting());
  size_t start = 0;
  while (start < p.heard.size() && p.heard[start] == 0) ++start;
  // A start's cushion, 60 ms, and then every frame as made, none faded.
  EXPECT_EQ(start, 60 * kMs);
  for (size_t i = start; i < p.heard.size(); ++i)
    ASSERT_EQ(p.heard[i], Ramp(music_from + (i - start))) << (i - start) / kMs << " ms in";
  EXPECT_EQ(p.queue.underruns(), 0);
  EXPECT_EQ(p.queue.overruns(), 0);
  EXPECT_EQ(p.queue.dropped_frames(), 0u);
  std::vector<int16_t> out(kStep * 2);
  for (int i = 0; i < 10; ++i) p.queue.Fill(out.data(), kStep);
  EXPECT_EQ(p.queue.played_frames(), p.queue.queued_frames());
}

TEST(SoundQueue, SoundMadeFasterThanItPlaysIsDroppedAndCounted) {
  // A host whose device takes nothing for a while: the queue is cut back
  // rather than the delay grow, and the counters say how much was lost.
  SoundQueue queue(100);
  std::vector<int16_t> sound(kStep * 2, 500);
  for (int i = 0; i < 30; ++i) queue.Queue(sound.data(), kStep);
  EXPECT_EQ(queue.queued_frames(), 30 * kStep);
  EXPECT_GE(queue.overruns(), 1);
  EXPECT_GT(queue.dropped_frames(), 0u);
  std::vector<int16_t> out(kStep * 2);
  for (int i = 0; i < 40; ++i) queue.Fill(out.data(), kStep);
  EXPECT_EQ(queue.played_frames() + queue.dropped_frames(), queue.queued_frames());
}

}  // namespace
}  // namespace vpc::host
