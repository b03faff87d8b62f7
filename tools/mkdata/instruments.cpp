/*
 * Builds the drum, sweep and tone samples as waves of doubles, then scales them to signed bytes.
 * The decaying sounds shape noise and sines with exponential envelopes and end in OneShot, which
 * makes the length even. The looped tones fill a whole number of 64-sample cycles, pass through
 * LowPassLoop and end in Looped, which repeats the whole wave. Filter states and phases are local
 * to each call, so no instrument depends on another having been made first.
 */
#include "tools/mkdata/instruments.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/mkdata/random.h"

namespace mkdata {
namespace {

using Wave = std::vector<double>;

// Peak at `peak` of 127, rounded; MOD data is kept to an even length.
std::vector<int8_t> ToBytes(const Wave& w, double peak = 118) {
  // The tiny floor keeps the division below defined for a silent or empty wave. With a top of 2.0,
  // a value of -1.0 becomes -59; the loudest value lands on 118 or -118, inside int8_t.
  double top = 1e-9;
  for (double v : w) top = std::max(top, std::fabs(v));
  std::vector<int8_t> out;
  for (double v : w) out.push_back(static_cast<int8_t>(std::lround(v / top * peak)));
  return out;
}

Sample OneShot(const char* name, uint32_t rate, const Wave& w) {
  Sample s;
  s.name = name;
  s.rate = rate;
  s.data = ToBytes(w);
  // MOD sample lengths are stored in two-byte words, so 1161 bytes become 1162 with a silent one
  // at the end.
  if (s.data.size() % 2) s.data.push_back(0);
  return s;
}

// The loop spans all the data, so the wave must already have an even length: a padding zero from
// OneShot would sit inside the loop and click on each repeat. Multiples of kCycle meet this.
Sample Looped(const char* name, uint32_t rate, const Wave& w, uint8_t volume) {
  Sample s = OneShot(name, rate, w);
  s.loop_start = 0;
  s.loop_length = static_cast<uint32_t>(s.data.size());
  s.volume = volume;
  return s;
}

// A one-pole low-pass run round a loop until it settles, so that its end
// joins its start without a click.
void LowPassLoop(Wave& w, double alpha) {
  // y is carried from one pass to the next. The first two passes only read the wave, and the third
  // writes it, starting from the state the end of the loop leaves behind.
  double y = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (double& v : w) {
      y += alpha * (v - y);
      if (pass == 2) v = y;
    }
  }
}

// A band-limited sawtooth of `harmonics` partials at `phase` turns.
double Saw(double phase, int harmonics) {
  // Partial k has amplitude 1/k. At 64 samples a cycle, partials above 32 would fold back as false
  // tones, so callers must keep harmonics times their pitch ratio below that.
  double v = 0;
  for (int k = 1; k <= harmonics; ++k) v += std::sin(2 * M_PI * k * phase) / k;
  return v;
}

Wave Noise(size_t n, uint32_t seed) {
  Random random(seed);
  Wave w(n);
  for (double& v : w) v = random.Signed();
  return w;
}

// Pitched partials of hi-hats and cymbals: square waves at inharmonic
// frequencies.
double Metal(double t) {
  // Each square adds 1 or -1, so the result stays within -1 to 1: four up and two down give 2/6,
  // about 0.33.
  static constexpr double kFrequencies[] = {2410, 3270, 4135, 5312, 6721, 8108};
  double v = 0;
  for (double f : kFrequencies) v += std::sin(2 * M_PI * f * t) > 0 ? 1 : -1;
  return v / 6;
}

}  // namespace

Sample Kick(uint32_t rate) {
  const size_t n = rate * 38 / 100;
  Wave w(n);
  Wave click = Noise(rate / 400, 11);
  // Phase is summed step by step because the pitch falls from 164 towards 44 Hz; multiplying t by
  // the current frequency would bend the sweep wrongly.
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += (44 + 120 * std::exp(-t * 30)) / rate;
    w[i] = std::sin(2 * M_PI * phase) * std::exp(-t * 6.5) * std::min(1.0, t * 2000);
    // The click lasts 2.5 ms and fades to nothing. It is added after the half-millisecond ramp, so
    // the attack stays sharp, and before tanh, which rounds off the summed peaks.
    if (i < click.size()) w[i] += click[i] * 0.4 * (1 - static_cast<double>(i) / click.size());
    w[i] = std::tanh(w[i] * 1.6);
  }
  return OneShot("kick", rate, w);
}

Sample Snare(uint32_t rate) {
  const size_t n = rate * 28 / 100;
  Wave w(n), noise = Noise(n, 22);
  double low = 0, phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    low += 0.25 * (noise[i] - low);
    // Only 60% of the smoothed noise is taken away, which brightens the noise but keeps some body.
    // It decays more slowly than the tone (13 against 22), so the tail is mostly noise.
    const double bright = noise[i] - low * 0.6;
    phase += (185 + 60 * std::exp(-t * 40)) / rate;
    w[i] = std::sin(2 * M_PI * phase) * 0.7 * std::exp(-t * 22) + bright * 0.8 * std::exp(-t * 13);
  }
  return OneShot("snare", rate, w);
}

Sample Clap(uint32_t rate) {
  const size_t n = rate * 30 / 100;
  Wave w(n), noise = Noise(n, 33);
  double low = 0, high = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    low += 0.5 * (noise[i] - low);
    high += 0.08 * (low - high);
    // The difference of a fast and a slow low-pass leaves a middle band of the noise.
    const double band = low - high;
    // Three quick slaps, then the room.
    double env = std::exp(-t * 11) * 0.6;
    for (double at : {0.0, 0.011, 0.023}) {
      // Taking the maximum lets each slap restart at full level. At 11 ms the room is at about
      // 0.53 and the first slap at 0.21, but the second slap brings the envelope back to 1.
      if (t >= at) env = std::max(env, std::exp(-(t - at) * 140));
    }
    w[i] = band * env;
  }
  return OneShot("clap", rate, w);
}

Sample HiHat(uint32_t rate, bool open) {
  const size_t n = rate * (open ? 30 : 7) / 100;
  Wave w(n), noise = Noise(n, open ? 44 : 55);
  double low = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double mix = noise[i] * 0.6 + Metal(t) * 0.5;
    // Subtracting the smoothed signal leaves the highs. The open hat differs only in length, noise
    // seed and slower decay.
    low += 0.45 * (mix - low);
    w[i] = (mix - low) * std::exp(-t * (open ? 9 : 70));
  }
  return OneShot(open ? "open hat" : "hihat", rate, w);
}

Sample Crash(uint32_t rate, uint32_t length) {
  Wave w(length), noise = Noise(length, 66);
  double low = 0;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double mix = noise[i] * 0.7 + Metal(t * 0.93) * 0.4;
    low += 0.3 * (mix - low);
    // The caller chooses the length, so the decay may be cut short; this fade over the last 50 ms
    // brings the end down to near zero.
    const double fade_out = std::min(1.0, (length - i) / (rate * 0.05));
    w[i] = (mix - low) * std::exp(-t * 1.6) * fade_out;
  }
  Sample s = OneShot("crash", rate, w);
  // Drops the byte OneShot adds to an odd length, since the size of a module is computed from
  // exactly this length.
  s.data.resize(length);
  return s;
}

Sample Riser(uint32_t rate, double seconds) {
  const size_t n = static_cast<size_t>(rate * seconds);
  Wave w(n), noise = Noise(n, 77);
  double low = 0, band = 0;
  for (size_t i = 0; i < n; ++i) {
    // Here t is the fraction of the sweep done, not seconds, so the filter moves from 250 to 5750
    // Hz whatever the duration.
    const double t = static_cast<double>(i) / n;
    // A resonant state-variable filter sweeping up.
    const double f = 2 * std::sin(M_PI * (250 + 5500 * t * t) / rate);
    low += f * band;
    // 0.35 is the damping: a smaller value rings more. low, high and band must be updated in this
    // order, as each uses the value just computed.
    const double high = noise[i] - low - 0.35 * band;
    band += f * high;
    w[i] = band * (0.15 + 0.85 * t) * std::min(1.0, (n - i) / (rate * 0.01));
  }
  return OneShot("riser", rate, w);
}

Sample Bass(uint32_t rate) {
  Wave w(kCycle * 4);
  for (size_t i = 0; i < w.size(); ++i) {
    const double phase = static_cast<double>(i) / kCycle;
    w[i] = Saw(phase, 12) * 0.7 + std::sin(2 * M_PI * phase) * 0.8;
  }
  LowPassLoop(w, 0.5);
  return Looped("bass", rate, w, 60);
}

Sample Lead(uint32_t rate, int cycles) {
  const size_t n = static_cast<size_t>(kCycle) * cycles;
  Wave w(n);
  for (size_t i = 0; i < n; ++i) {
    const double phase = static_cast<double>(i) / kCycle;
    const double loop = static_cast<double>(i) / n;
    // A pulse whose width breathes once a loop, over a second voice one
    // cycle a loop sharper.
    const double duty = 0.5 + 0.3 * std::sin(2 * M_PI * loop);
    double pulse = 0;
    // Fourier series of a pulse: the width sets each partial's strength through the sine. At a
    // duty of 0.5 the even partials vanish, and the width moves between 0.2 and 0.8.
    for (int k = 1; k <= 15; ++k) pulse += std::sin(M_PI * k * duty) * std::cos(2 * M_PI * k * phase) / k;
    // With 32 cycles the second voice makes exactly 33 in the loop, so it too ends where it began.
    w[i] = pulse + 0.5 * Saw(phase * (cycles + 1) / cycles, 10);
  }
  LowPassLoop(w, 0.6);
  return Looped("lead", rate, w, 48);
}

Sample Pad(uint32_t rate, int cycles, double brightness) {
  const size_t n = static_cast<size_t>(kCycle) * cycles;
  Wave w(n);
  static constexpr int kDetune[] = {-3, -1, 0, 1, 3};
  for (size_t i = 0; i < n; ++i) {
    const double loop = static_cast<double>(i) / n;
    double v = 0;
    // Each voice makes a whole number of cycles a loop, 61 to 67 for a loop of 64, so the ends
    // meet. The offset of d * 0.17 keeps the voices from all starting in step.
    for (int d : kDetune) v += Saw(loop * (cycles + d) + d * 0.17, 9);
    w[i] = v;
  }
  LowPassLoop(w, brightness);
  return Looped("pad", rate, w, 40);
}

Sample Chord(uint32_t rate, int cycles, bool minor) {
  const size_t n = static_cast<size_t>(kCycle) * cycles;
  // For 80 cycles the minor third is 96, the major third 100, the fifth 120 and the octave 160. A
  // count that is not a multiple of 20 can be truncated here, which puts the interval out of tune.
  const int third = minor ? cycles * 6 / 5 : cycles * 5 / 4;
  const int voices[] = {cycles, third, cycles * 3 / 2, cycles * 2};
  Wave w(n);
  for (size_t i = 0; i < n; ++i) {
    const double loop = static_cast<double>(i) / n;
    double v = 0;
    for (int c : voices) v += Saw(loop * c, 6) + 0.6 * Saw(loop * (c + 1) + 0.3, 6);
    w[i] = v;
  }
  LowPassLoop(w, 0.45);
  return Looped(minor ? "minor chord" : "major chord", rate, w, 36);
}

Sample Pluck(uint32_t rate) {
  const size_t n = rate * 35 / 100;
  Wave w(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = static_cast<double>(i) / kCycle;
    double v = 0;
    // Partial k decays at rate 4 + 3k, from 7 for the first to 28 for the eighth, so the tone
    // darkens as it fades.
    for (int k = 1; k <= 8; ++k) v += std::sin(2 * M_PI * k * phase) / k * std::exp(-t * (4 + 3 * k));
    w[i] = v * std::min(1.0, t * 1500);
  }
  return OneShot("pluck", rate, w);
}

}  // namespace mkdata
