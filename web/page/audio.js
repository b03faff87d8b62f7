// The sound of the running program, played in the audio thread. The
// program's worker sends 16-bit stereo stretches straight here; what has
// been played is reported back to the worker (its clock) and to the page
// (when to show each frame). A stretch not there in time is silence and no
// time passes for the program: the show waits for its sound, not the
// other way round.
'use strict';

class QwSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.played = 0;
    this.sinceReport = 0;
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
        this.worker.onmessage = (ev) => this.queue.push(new Int16Array(ev.data));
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
      this.sinceReport += n;
    }
    for (; i < left.length; ++i) left[i] = right[i] = 0;
    // The worker paces the program by this and the page times its
    // pictures by it, both by their own clocks between reports.
    if (this.sinceReport >= 2048 && this.worker) {
      this.sinceReport = 0;
      const report = { played: this.played };
      this.worker.postMessage(report);
      this.port.postMessage(report);
    }
    return true;
  }
}

registerProcessor('qw-speaker', QwSpeaker);
