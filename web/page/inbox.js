// What the page tells a running program's worker, in memory both share.
// The program blocks in its worker between frames (Atomics.wait) instead
// of returning to the worker's event loop, so no message reaches it while
// it runs: the keys typed, the pause and the report of the sound played
// are written here, and the pause wakes it.
//
// A shared buffer needs a cross-origin isolated page; QwInbox.available
// says whether this one is.
'use strict';

const QwInbox = (() => {
  // Int32 slots.
  const kWake = 0;       // bumped by every change a sleeping worker must see
  const kPaused = 1;     // 1 while the page is paused
  const kKeysIn = 2;     // keys written, ever
  const kHeardSeq = 3;   // odd while a report is being written
  const kRing = 4;       // the keys, [ascii, scan] pairs, kRingKeys of them
  const kRingKeys = 64;
  // Float64 slots, after the Int32 ones: the report of the sound played.
  const kPlayedAt = (kRing + 2 * kRingKeys) / 2;  // frames played
  const kReportedAt = kPlayedAt + 1;              // when, as timeOrigin + now, in ms
  const kBytes = 8 * (kReportedAt + 1);

  const available = () => typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated === true;

  // The page's side. A typed key that finds the ring full (the program
  // has taken none of the last 64) writes over the oldest, which the
  // worker then finds lost.
  class Writer {
    constructor() {
      this.buffer = new SharedArrayBuffer(kBytes);
      this.ints = new Int32Array(this.buffer);
      this.doubles = new Float64Array(this.buffer);
    }

    key(key) {
      const written = Atomics.load(this.ints, kKeysIn);
      const at = kRing + 2 * (written % kRingKeys);
      this.ints[at] = key[0];
      this.ints[at + 1] = key[1];
      Atomics.store(this.ints, kKeysIn, written + 1);
    }

    pause(paused) {
      Atomics.store(this.ints, kPaused, paused ? 1 : 0);
      Atomics.add(this.ints, kWake, 1);
      Atomics.notify(this.ints, kWake);
    }

    heard(played) {
      const seq = Atomics.add(this.ints, kHeardSeq, 1) + 1;  // odd: being written
      this.doubles[kPlayedAt] = played;
      this.doubles[kReportedAt] = performance.timeOrigin + performance.now();
      Atomics.store(this.ints, kHeardSeq, seq + 1);
    }
  }

  // The worker's side.
  class Reader {
    constructor(buffer) {
      this.ints = new Int32Array(buffer);
      this.doubles = new Float64Array(buffer);
      this.keysTaken = 0;
      this.heardSeq = 0;
      this.wakeSeen = 0;
    }

    // Whether the page is paused. A sleep after this ends at any change
    // made since it was read, so a resume between the two is not missed.
    get paused() {
      this.wakeSeen = Atomics.load(this.ints, kWake);
      return Atomics.load(this.ints, kPaused) !== 0;
    }

    // Up to `max` keys not taken yet, oldest first; those the page wrote
    // over before they were taken are lost.
    takeKeys(max) {
      const written = Atomics.load(this.ints, kKeysIn);
      this.keysTaken = Math.max(this.keysTaken, written - kRingKeys);
      const keys = [];
      while (this.keysTaken < written && keys.length < max) {
        const at = kRing + 2 * (this.keysTaken % kRingKeys);
        keys.push([this.ints[at], this.ints[at + 1]]);
        ++this.keysTaken;
      }
      return keys;
    }

    // The newest report of the sound played, once: { played, at } with
    // `at` on this worker's performance.now() clock; else null.
    heard() {
      for (;;) {
        const seq = Atomics.load(this.ints, kHeardSeq);
        if (seq === this.heardSeq || (seq & 1) !== 0) return null;
        const played = this.doubles[kPlayedAt];
        const at = this.doubles[kReportedAt] - performance.timeOrigin;
        if (Atomics.load(this.ints, kHeardSeq) !== seq) continue;
        this.heardSeq = seq;
        return { played, at };
      }
    }

    // Blocks for up to `ms` (forever when not finite), or until the page
    // changes something a sleeping worker must see, since `paused` was
    // last read.
    sleep(ms) {
      Atomics.wait(this.ints, kWake, this.wakeSeen, Number.isFinite(ms) ? Math.max(0, ms) : undefined);
    }
  }

  return { available, Writer, Reader };
})();
