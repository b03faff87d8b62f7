// One program of the show, run on its own virtual PC in this worker. The
// page (the launcher) sends the demo folder, the program's name, its
// parameters and the settings; the program's module is the program file
// itself, read from that folder under its ".exe" name. When the program
// ends, the folder as it left it, the machine state, the trace and the
// time of its last frame go back.
//
// The program runs to its end without returning to the worker's event
// loop: between frames it blocks (Atomics.wait) when it is ahead of its
// sound, and what the page tells it while it runs comes through the
// memory both share (inbox.js). Built without Asyncify, the program spends
// a quarter less of a core than with it, and its file is a third smaller.
'use strict';

importScripts('inbox.js');

const kAudioRate = 48000;
// The worker runs ahead of what is heard by between kLeadNs - kBatchNs and
// kLeadNs, and between its sleeps sends the frames and the sound it made
// meanwhile as one message: a wake-up of each thread every 120 ms.
// Its wake-ups cost more than the frames it makes between them: with 40 ms
// batches it took half as much again of a core, and 120 ms batches took
// Chromium 0.7 to 1.0 % of a core less than 80 ms ones. The page's sound
// output takes 40 ms at once, so at least 100 ms stay queued. A key typed
// is heard at most kLeadNs later, as a 220 ms audio buffer would make it.
const kLeadNs = 220e6;
const kBatchNs = 120e6;
// A report of the sound played stands for more played since, by the
// clock, up to what was sent and at most this much: the page reports at
// most every 340 ms, and at once when the sound starts, when it comes
// back after a gap and when little is queued. Should the sound stall, the
// program runs on this far at most.
const kReportStaleMs = 1000;
const kDemo = '/demo';
const kStateFile = '/machine/machine.state';
const kTraceFile = '/machine/trace.txt';

let inbox = null;          // what the page tells the watched form (a QwInbox.Reader)
let paused = false;
let resumedAt = 0;         // when a pause ended: the sound stood still until then
let lastFrameNs = 0;       // the time of the last frame, told at the end
let kept = null;           // the sound handed on, when the page keeps it for a test

function post(message, transfer) { self.postMessage(message, transfer || []); }

// The worker's side of the web backend (vpc/host/web_host.cpp).
function makeHost(start) {
  const shots = (start.shotsMs || []).slice().sort((a, b) => a - b);
  let nextShot = 0;
  const audible = !!start.sound;  // the page plays the sound
  let playedFrames = 0;          // as the page last reported
  let reportedAt = 0;
  let sentFrames = 0;            // sent to the page
  let wallStart = performance.now();
  let frames = 0;
  let lastNs = 0;
  // The sound starts with the first frame shown: at 0, or where a seek
  // lands. The clock the program is paced by counts from there.
  let heardFromNs = start.seekNs ? null : 0;
  let seekTold = 0;
  let sent = null;    // the picture last sent: { picture, width, height, pixels }
  // What waits for the next sleep: frames, the buffers to hand over, and the
  // sound as 16-bit stereo.
  let batch = [];
  let batchBuffers = [];
  let sound = new Int16Array(2 * 4096);
  let soundFrames = 0;
  let slept = false;  // the last wait asked for was a sleep
  let yieldedNs = 0;  // the frame time of the last sleep
  // The frames and the sound of the time since the last sleep, in one
  // message: the sound as the page's audio context takes it, 32-bit float,
  // the left channel then the right.
  const flush = () => {
    let planar = null;
    if (soundFrames > 0 && audible) {
      const n = soundFrames;
      const from = sound;
      planar = new Float32Array(2 * n);
      for (let i = 0, j = 0; i < n; ++i, j += 2) {
        planar[i] = from[j] * (1 / 32768);
        planar[n + i] = from[j + 1] * (1 / 32768);
      }
      batchBuffers.push(planar.buffer);
      sentFrames += soundFrames;
    }
    if (batch.length > 0 || planar) {
      post({ type: 'frames', frames: batch, sound: planar && planar.buffer,
             soundFrames: planar ? soundFrames : 0 }, batchBuffers);
      batch = [];
      batchBuffers = [];
    }
    soundFrames = 0;
  };
  const heardNs = () => {
    const report = audible && inbox.heard();
    if (report) {
      playedFrames = report.played;
      // The page stamps its report on the clock both share; never later
      // than now.
      reportedAt = Math.min(report.at, performance.now());
    }
    if (audible && reportedAt > 0) {
      const since = paused ? 0 : Math.min(kReportStaleMs,
                                          performance.now() - Math.max(reportedAt, resumedAt));
      return Math.min(sentFrames, playedFrames + since * kAudioRate / 1000) * 1e9 / kAudioRate;
    }
    if (audible && performance.now() - wallStart < 1000) return 0;  // the sound has not started yet
    return (performance.now() - wallStart) * 1e6;
  };
  return {
    watched: !!start.watched,
    flush,
    records: !!start.keepSound,
    // How the program ends, in its words: the page's show tells it.
    report(text) { post({ type: 'report', text }); },
    present(pixels, width, height, virtualNs, mode, picture) {
      ++frames;
      lastNs = virtualNs;
      lastFrameNs = virtualNs;
      if (heardFromNs === null) {
        // A seek landed: the wall clock, where there is no sound, counts
        // from here too.
        heardFromNs = virtualNs;
        wallStart = performance.now();
      }
      if (start.watched) {
        // A frame like the last one goes without its pixels: the page
        // keeps showing what it has, and uploads nothing.
        if (sameAsSent(sent, pixels, width, height, picture)) {
          batch.push({ width, height, virtualNs, mode, picture, pixels: null });
          return;
        }
        const copy = pixels.slice();
        // Pixels are kept for comparing only when the machine does not
        // number its pictures.
        sent = { picture, width, height, pixels: picture ? null : copy.slice() };
        batch.push({ width, height, virtualNs, mode, picture, pixels: copy.buffer });
        batchBuffers.push(copy.buffer);
        return;
      }
      // The test form keeps the first frame at or after each time asked
      // for, as the native dumps do.
      while (nextShot < shots.length && virtualNs >= shots[nextShot] * 1e6) {
        const copy = pixels.slice();
        post({ type: 'shot', ms: shots[nextShot], width, height, virtualNs, mode,
               pixels: copy.buffer }, [copy.buffer]);
        ++nextShot;
      }
      if (frames % 700 === 0) post({ type: 'progress', virtualNs });
    },
    queueAudio(stereo, count) {
      if (kept) kept.push(stereo.slice(0, count * 2));
      if (!audible) return;
      if (2 * (soundFrames + count) > sound.length) {
        const bigger = new Int16Array(Math.max(2 * sound.length, 2 * (soundFrames + count)));
        bigger.set(sound.subarray(0, 2 * soundFrames));
        sound = bigger;
      }
      sound.set(stereo.subarray(0, 2 * count), 2 * soundFrames);
      soundFrames += count;
    },
    // A frame run through unseen on the way to a seek's moment: the page
    // hears how far it came, a few times a second.
    unwatched(virtualNs) {
      lastFrameNs = virtualNs;
      const now = performance.now();
      if (now - seekTold < 100) return;
      seekTold = now;
      post({ type: 'seeking', virtualNs });
    },
    takeKeys(out, max) {
      const keys = inbox.takeKeys(max);
      const n = keys.length;
      for (let i = 0; i < n; ++i) {
        out[2 * i] = keys[i][0];
        out[2 * i + 1] = keys[i][1];
      }
      if (n > 0) post({ type: 'keys-taken', virtualNs: lastNs, count: n });
      return n;
    },
    // Blocks this worker: the page's pause, or a resume, ends it early.
    sleep(ms) {
      inbox.sleep(ms);
    },
    // How long to sleep before the frame that ended at `virtualNs` may go
    // on, or -1: on without a sleep. The sound heard is the clock; without
    // sound, the wall clock is. Once the worker is kLeadNs ahead it sends
    // what it made and sleeps until it is only kLeadNs - kBatchNs ahead;
    // behind, it still sends what it made every kBatchNs. Paused, it
    // sleeps until the page resumes.
    waitMs(virtualNs) {
      const nowPaused = inbox.paused;
      if (paused && !nowPaused) resumedAt = performance.now();
      paused = nowPaused;
      if (paused) {
        if (!slept) flush();
        slept = true;
        return Infinity;
      }
      // The clock counts from the first frame heard: 0, or where a seek
      // landed.
      if (heardFromNs === null) return -1;
      virtualNs -= heardFromNs;
      const aheadNs = virtualNs - heardNs();
      if (slept) {
        if (aheadNs > kLeadNs - kBatchNs) return (aheadNs - kLeadNs + kBatchNs) / 1e6;
        slept = false;
        return -1;
      }
      if (aheadNs < kLeadNs && virtualNs - yieldedNs < kBatchNs) return -1;
      flush();
      slept = true;
      yieldedNs = virtualNs;
      return Math.max(0, (aheadNs - kLeadNs + kBatchNs) / 1e6);
    },
  };
}

// Whether a frame shows the picture sent last: by its number when the
// machine numbers pictures (0: it does not), else pixel by pixel.
function sameAsSent(sent, pixels, width, height, picture) {
  if (!sent || sent.width !== width || sent.height !== height) return false;
  if (picture || sent.picture) return picture === sent.picture;
  const a = sent.pixels;
  if (a.length !== pixels.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== pixels[i]) return false;
  return true;
}

// Nanoseconds as VPC_SEEK's seconds, to the nanosecond.
function secondsText(ns) {
  return `${Math.floor(ns / 1e9)}.${String(ns % 1e9).padStart(9, '0')}`;
}

// The sound kept: how many stereo frames, and the SHA-256 of their 16-bit
// little-endian samples, as a WAV file holds them.
async function soundHeld(chunks) {
  const total = chunks.reduce((n, c) => n + c.length, 0);
  const all = new Int16Array(total);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', all.buffer));
  return { frames: total / 2, sha256: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };
}

function readFolder(FS, dir) {
  const files = {};
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    if (FS.isFile(FS.stat(path).mode)) files[name] = FS.readFile(path).buffer;
  }
  return files;
}

function readIfThere(FS, path, encoding) {
  try {
    return FS.readFile(path, encoding ? { encoding } : undefined);
  } catch (e) {
    return null;
  }
}

function start(m) {
  // A program of the demo folder is read from it under its ".exe" name;
  // the page's own prompt comes with the message.
  const exe = m.part + '.exe';
  const program = m.program || m.files[exe];
  if (!program) {
    post({ type: 'exit', status: -1, error: `${exe} is not in the demo folder` });
    return;
  }
  importScripts(m.part + '.js');
  let Module = null;
  let done = false;
  if (m.keepSound) kept = [];
  if (m.inbox) inbox = new QwInbox.Reader(m.inbox);
  const finish = async (status, error) => {
    if (done) return;
    done = true;
    const sound = kept ? await soundHeld(kept) : null;
    const FS = (Module || settings).FS;
    const files = readFolder(FS, kDemo);
    const state = readIfThere(FS, kStateFile);
    const trace = readIfThere(FS, kTraceFile, 'utf8');
    const transfer = Object.values(files);
    if (state) transfer.push(state.buffer);
    settings.qwHost.flush();
    post({ type: 'exit', status, error, files, state: state ? state.buffer : null,
           trace: trace || '', virtualNs: lastFrameNs, sound }, transfer);
  };
  const settings = {
    wasmBinary: program,
    qwHost: makeHost(m),
    print: (text) => post({ type: 'stdout', text }),
    printErr: (text) => post({ type: 'stderr', text }),
    preRun: [() => {
      const FS = settings.FS;
      FS.mkdir(kDemo);
      FS.mkdir('/machine');
      for (const [name, bytes] of Object.entries(m.files)) {
        FS.writeFile(kDemo + '/' + name, new Uint8Array(bytes));
      }
      if (m.state) FS.writeFile(kStateFile, new Uint8Array(m.state));
      FS.chdir(kDemo);
      const env = settings.ENV;
      for (const [name, value] of Object.entries(m.env || {})) env[name] = value;
      env.VPC_STATE = kStateFile;
      if (m.trace) env.VPC_TRACE = kTraceFile;
      if (m.seekNs) env.VPC_SEEK = secondsText(m.seekNs);
    }],
    onExit: (status) => finish(status),
    onAbort: (what) => finish(-1, String(what)),
  };
  QwProgram(settings).then((instance) => {
    Module = instance;
    try {
      instance.callMain(m.args);
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) finish(-1, String(e && e.stack || e));
    }
  }, (e) => {
    finish(-1, String(e));
  });
}

self.onmessage = (e) => {
  if (e.data.type === 'start') start(e.data);
};
