// The sound of the running program. Its worker sends the sound it made
// between two sleeps with the frames of that time, and each stretch is
// scheduled on the audio context's clock right behind the one before, as
// a buffer the browser plays by itself: no script runs on the audio
// thread, which an AudioWorklet would wake for every 128 frames.
//
// A stretch that comes after the one before it has finished playing starts
// a little later than the moment it arrived: the gap is silence and no
// time passes for the program (the show waits for its sound, not the other
// way round); such a gap is counted (an underrun).
'use strict';

const QwSound = (() => {
  const kRate = 48000;
  // The output's buffer, in seconds. Chromium's 'playback' makes it
  // 21 ms, and its audio threads then took 2.0 to 2.4 % of a core for
  // part two's music, against 1.2 to 1.4 % with 40 ms. The worker keeps
  // more than this queued.
  const kLatencyS = 0.04;
  // A stretch is placed this far behind the context's clock when the
  // sound starts or comes back after a gap: what the clock may still run
  // on while the stretch is handed to the audio thread.
  const kStartLeadS = 0.02;
  // The worker paces itself by the sound played, between reports by its
  // own clock: it hears when the sound starts and comes back, at most
  // this often else, and when what is queued falls below kLowS.
  const kReportMs = 340;
  const kLowS = 0.04;

  class Sound {
    constructor(context) {
      this.context = context;
      this.stream(null);
    }

    // A new program's sound, counted from zero; what the one before left
    // queued is not heard. `inbox` (a QwInbox.Writer) tells its worker
    // what was played.
    stream(inbox) {
      if (this.sources) for (const s of this.sources) s.node.stop();
      this.sources = [];        // { node, end } still to play
      this.inbox = inbox;
      this.sent = 0;            // frames scheduled
      this.end = 0;             // the context time the last of them ends
      // The stretch of sound since the last gap: `base` frames were
      // scheduled before its start at context time `start`; `before`, the
      // stretch before it, still heard at the output until its end.
      this.run = null;
      this.before = null;
      this.underruns = 0;       // gaps in the sound: dry, then more sound
      this.starvedS = 0;        // seconds of silence in those gaps
      this.toldAt = -Infinity;  // when the worker heard last
    }

    // Planar 32-bit float sound, `frames` left samples then as many right.
    play(planar, frames) {
      if (frames === 0) return;
      const context = this.context;
      const now = context.currentTime;
      let restarted = false;
      if (!this.run || this.end < now + kStartLeadS / 2) {
        // Dry, or so nearly that the audio thread may be past the end
        // before this stretch reaches it: a gap.
        const start = now + kStartLeadS;
        if (this.run) {
          ++this.underruns;
          this.starvedS += start - this.end;
        }
        this.before = this.run;
        this.run = { base: this.sent, start };
        this.end = start;
        restarted = true;
      }
      const buffer = context.createBuffer(2, frames, kRate);
      buffer.copyToChannel(planar.subarray(0, frames), 0);
      buffer.copyToChannel(planar.subarray(frames, 2 * frames), 1);
      const node = context.createBufferSource();
      node.buffer = buffer;
      node.connect(context.destination);
      node.start(this.end);
      this.end += frames / kRate;
      this.sent += frames;
      this.sources = this.sources.filter((s) => s.end > now);
      this.sources.push({ node, end: this.end });
      const nowMs = performance.now();
      if (this.inbox && (restarted || nowMs - this.toldAt >= kReportMs ||
                          this.end - now < kLowS)) {
        this.toldAt = nowMs;
        this.inbox.heard(this.playedAt(now));
      }
    }

    // Frames played by context time `t` (fractional; before a stretch's
    // start, the count it starts from).
    playedAt(t) {
      if (!this.run) return 0;
      if (t < this.run.start && this.before) {
        return Math.min(this.run.base, this.before.base + (t - this.before.start) * kRate);
      }
      return Math.min(this.sent, this.run.base + (t - this.run.start) * kRate);
    }

    // Seconds of sound heard at context time `t` (the output's time).
    heardSeconds(t) {
      return Math.max(0, this.playedAt(t)) / kRate;
    }

    // Whether any of the sound has been scheduled yet.
    get started() {
      return this.run !== null;
    }
  }

  return { Sound, kRate, kLatencyS };
})();
