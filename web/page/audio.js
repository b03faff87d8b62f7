// The sound of the running program, played in the audio thread. The
// program's worker sends 16-bit stereo stretches straight here; what has
// been played is reported back to the worker (its clock) and to the page
// (when to show each frame). A stretch not there in time is silence and no
// time passes for the program: the show waits for its sound, not the
// other way round; such a gap is counted (an underrun).
'use strict';

// Each report wakes the thread it goes to, and fewer wake-ups cost less
// than the reports they replace. Both hear at once when the sound starts
// and when it comes back after a gap. Between reports the page counts on
// by the audio context's own clock (a report says which of its frames
// the count was at), so it hears once a second. The worker counts on by
// its own clock and never past what it sent, so it hears three times a
// second, and when what is queued falls below 40 ms (the device took more
// at once than the clock says, as it does when it starts).
const kPageReportFrames = 48000;
const kWorkerReportFrames = 16384;
const kLowFrames = 1920;

class QwSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.played = 0;
    this.sinceReport = 0;
    this.sinceWorkerReport = 0;
    this.dry = 0;             // frames of silence since the queue ran dry
    this.underruns = 0;       // gaps in the sound: dry, then more sound
    this.starved = 0;         // frames of silence in those gaps
    this.tellWorker = false;  // the worker hears at the next quantum
    this.tellPage = false;    // the page hears at the next quantum
    this.queued = 0;          // frames in the queue
    this.toldLow = false;     // the worker heard the queue was low
    this.gain = 1;
    this.worker = null;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'connect') {
        // A new program: its own stream, counted from zero.
        if (this.worker) this.worker.close();
        this.worker = m.port;
        this.queue = [];
        this.offset = 0;
        this.played = 0;
        this.dry = 0;
        this.underruns = 0;
        this.starved = 0;
        this.tellWorker = true;
        this.tellPage = true;
        this.queued = 0;
        this.toldLow = false;
        this.worker.onmessage = (ev) => {
          const chunk = new Int16Array(ev.data);
          this.queue.push(chunk);
          this.queued += chunk.length >> 1;
          if (this.queued >= kLowFrames) this.toldLow = false;
        };
      } else if (m.type === 'volume') {
        this.gain = m.gain;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || outputs[0][0];
    const scale = this.gain / 32768;
    let i = 0;
    if (this.queue.length > 0 && this.dry > 0) {
      // Sound again after a gap (not before the first sound).
      if (this.played > 0) {
        ++this.underruns;
        this.starved += this.dry;
      }
      this.dry = 0;
      this.tellWorker = true;
      this.tellPage = true;
    }
    while (i < left.length && this.queue.length > 0) {
      const chunk = this.queue[0];
      const n = Math.min(left.length - i, (chunk.length - this.offset) >> 1);
      for (let k = 0; k < n; ++k, ++i, this.offset += 2) {
        left[i] = chunk[this.offset] * scale;
        right[i] = chunk[this.offset + 1] * scale;
      }
      if (this.offset >= chunk.length) {
        this.queue.shift();
        this.offset = 0;
      }
      this.played += n;
      this.queued -= n;
      this.sinceReport += n;
      this.sinceWorkerReport += n;
    }
    if (i < left.length && this.worker) this.dry += left.length - i;
    for (; i < left.length; ++i) left[i] = right[i] = 0;
    // The worker paces the program by this and the page times its
    // pictures by it, both by their own clocks between reports.
    if (!this.worker) return true;
    // `frame`: the context's frame the count stands at, the end of this
    // quantum.
    const report = { played: this.played, frame: currentFrame + left.length,
                     underruns: this.underruns, starved: this.starved };
    if ((this.tellPage && this.played > 0) || this.sinceReport >= kPageReportFrames) {
      this.tellPage = false;
      this.sinceReport = 0;
      this.port.postMessage(report);
    }
    if (this.played > 0 && this.queued < kLowFrames && !this.toldLow) {
      this.toldLow = true;
      this.tellWorker = true;
    }
    if ((this.tellWorker && this.played > 0) || this.sinceWorkerReport >= kWorkerReportFrames) {
      this.tellWorker = false;
      this.sinceWorkerReport = 0;
      this.worker.postMessage(report);
    }
    return true;
  }
}

registerProcessor('qw-speaker', QwSpeaker);
