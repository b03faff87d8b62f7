// The launcher: the page holds the picture, the sound and the keys, and
// does the steps of the show module (the engine, in WebAssembly, which
// keeps the demo folder in memory, renames the programs and carries the
// machine state between them): each part in a worker of its own, as the
// native launcher runs them as processes, and the DOS prompt at the end.
//
// ?headless is the test form: virtual time as fast as it goes, the keys of
// ?keys= (VPC_KEYS' format) and any other VPC_ setting from the URL, and the
// trace of both programs handed to the test as window.qwResult.
//
// ?t=2:31 (or seconds) and ?chapter=greetings start the show at a moment:
// the parts run there unwatched, and from there on the show is the
// uninterrupted one, picture and sound, as quimbo --start-at plays it.
'use strict';

const kAudioStartMs = 2000;

const params = new URLSearchParams(location.search);
const headless = params.has('headless');
const scaleOff = params.get('scale') === 'off';
const firstPart = params.get('part') === '2' ? 2 : 1;
const partTwoOnly = firstPart === 2;
// The test form keeps the sound handed on, for comparing it with a native
// run's (its SHA-256 in each part's result).
const keepSound = params.has('keepsound');

const picture = document.getElementById('picture');
const cover = document.getElementById('cover');
const startButton = document.getElementById('start');
const optionField = document.getElementById('option');
const coverNote = document.getElementById('cover-note');
const statusLine = document.getElementById('status');

// What the test and the benchmark read.
const qwStats = { clickMs: null, firstFrameMs: null, frameArrivals: [], painted: 0,
                  audioState: null, parts: [], atPrompt: false,
                  // When the running program took typed keys: the virtual
                  // time of the frame it took them after.
                  keysTaken: [], trace: '',
                  // What the last key pressed meant to the PC: [scan code,
                  // character], or null.
                  lastKey: null,
                  // The keys held from the browser in full screen.
                  keyboardLock: null,
                  // The audio context's state now.
                  audio: () => (audio ? audio.context.state : 'none') };
// The frame on the canvas: its mode and how many of its pixels are lit.
Object.defineProperty(qwStats, 'shown', { get: () => shown && {
  mode: shown.mode, width: shown.width, height: shown.height,
  lit: new Uint32Array(shown.pixels).reduce((n, p) => n + (p !== 0 ? 1 : 0), 0) } });
// The frame on the canvas as base64 R G B bytes, for comparing a saved
// screenshot with it.
qwStats.shownRgb = () => {
  if (!shown) return null;
  const pixels = new Uint32Array(shown.pixels);
  let text = '';
  for (const p of pixels) text += String.fromCharCode((p >>> 16) & 0xFF, (p >>> 8) & 0xFF, p & 0xFF);
  return btoa(text);
};
// Seconds of the running program's sound played so far.
qwStats.heard = () => (audio ? audio.heardSeconds(audio.context.currentTime) : 0);
// The gaps in the running program's sound so far (its sound came late),
// and their milliseconds of silence.
qwStats.underruns = () => ({ count: audio ? audio.underruns : 0,
                             ms: audio ? Math.round(audio.starvedS * 1000) : 0 });
// The seeks asked for, the moments they went to ({ showNs, where }), and
// the sound each part of the show handed on (with ?keepsound).
qwStats.seeks = [];
qwStats.landed = [];   // where they landed: { showNs, part, virtualNs }
qwStats.sounds = [];
window.qwStats = qwStats;
let resolveDone;
window.qwDone = new Promise((resolve) => { resolveDone = resolve; });

// ---- the show module and the demo folder ------------------------------------

let showModule = null;   // the engine's show and the demo folder it keeps
let showProgram = null;  // its WebAssembly, run in a worker for the prompt

async function loadFolder() {
  const list = await fetchOk('demo/data.list').then((r) => r.text());
  const names = list.split('\n').map((line) => line.trim().split(/\s+/)[0]).filter(Boolean);
  names.push('qwpart1.dat', 'qwpart2.dat', 'chapters.txt');
  const module = fetchOk('qwshow.wasm').then((r) => r.arrayBuffer()).then((bytes) => {
    showProgram = bytes;
    return QwProgram({ wasmBinary: bytes, print: console.log, printErr: console.log });
  });
  const files = {};
  await Promise.all(names.map(async (name) => {
    files[name] = await fetchOk('demo/' + name).then((r) => r.arrayBuffer());
  }));
  showModule = await module;
  showModule.setFolderFiles(files);
}

async function fetchOk(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response;
}

// ---- the picture ----------------------------------------------------------

// ?renderer=webgl draws with WebGL even in software, ?renderer=2d on the
// 2-D canvas; by default WebGL draws where a graphics card does.
const renderer = QwRenderer.create(picture, {
  kind: ['webgl', '2d'].includes(params.get('renderer')) ? params.get('renderer') : 'auto',
  exact: scaleOff });
if (scaleOff) renderer.canvas.classList.add('exact');
let shown = null;           // the frame on the canvas
let frames = [];            // frames waiting for their moment
qwStats.renderer = renderer.kind;
Object.defineProperty(qwStats, 'uploads', { get: () => renderer.uploads });

const pauseButton = document.getElementById('pause');
const shotButton = document.getElementById('shot');

function paint(frame) {
  renderer.show(frame);
  if (shotButton.disabled) shotButton.disabled = false;
  shown = frame;
  ++qwStats.painted;
  if (qwStats.firstFrameMs === null && qwStats.clickMs !== null) {
    qwStats.firstFrameMs = performance.now();
  }
}

function darkScreen() {
  frames = [];
  shown = null;
  renderer.clear();
}

window.addEventListener('resize', () => renderer.redraw());

// ---- sound and the clock the frames are shown by ---------------------------

let audio = null;           // a QwSound.Sound
let partStartMs = 0;
// The virtual time the running part's sound starts at: 0, or the first
// frame shown after a seek (null until it comes).
let heardFromNs = 0;

async function openAudio() {
  try {
    // Long output buffers: the audio threads wake less often, and the
    // picture waits for the output's lag.
    const context = new AudioContext({ sampleRate: QwSound.kRate,
                                       latencyHint: QwSound.kLatencyS });
    // A browser with no sound device may never start the context: the
    // show then goes on without sound rather than wait for it.
    const started = context.state === 'running' || await Promise.race([
      context.resume().then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), kAudioStartMs))]);
    if (!started) {
      context.close();
      throw new Error('the browser did not start its sound');
    }
    audio = new QwSound.Sound(context);
  } catch (e) {
    report(`no sound (${e.message}); the show keeps time by the clock`);
    audio = null;
  }
  qwStats.audioState = audio ? audio.context.state : 'none';
}

// The audio context's time at the output now, in seconds: what is being
// heard. The frames the context renders still have the output's buffer
// to pass through.
function outputSeconds(context) {
  const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
  if (stamp && stamp.contextTime > 0) {
    // The stamp is of the output's last report; the time goes on since.
    const sinceMs = paused ? 0 : Math.max(0, performance.now() - stamp.performanceTime);
    return stamp.contextTime + Math.min(100, sinceMs) / 1000;
  }
  return context.currentTime - (context.outputLatency || context.baseLatency || 0);
}

// Virtual time heard so far in the running part: the sound scheduled on
// the context's clock, as far as the output has played it.
function heardNs() {
  if (audio && audio.started) {
    return heardFromNs + audio.heardSeconds(outputSeconds(audio.context)) * 1e9;
  }
  if (audio) return heardFromNs || 0;
  return (heardFromNs || 0) + (performance.now() - partStartMs) * 1e6;
}

// Frames come at the VGA's rate, a few at a time, most of them without
// pixels: the picture as it was. Only a frame with pixels waits here for
// its moment, and the display's refreshes are asked for only while one
// is due, so a standing picture costs the page no work at all.
let refreshAsked = false;   // a refresh, or a timer for one, is asked for
let arrivedNs = 0;          // the newest frame's virtual time
// Frames come up to 220 ms (the worker's lead) before their time. Each refresh asked for
// costs the browser a frame of the whole page, a picture drawn or not, so
// the refreshes are asked for from a little before the first waiting
// frame is due, not all the while it waits.
const kRefreshEarlyMs = 20;

function frameArrived(m) {
  arrivedNs = m.virtualNs;
  if (heardFromNs === null) {
    heardFromNs = m.virtualNs;
    partStartMs = performance.now();
    seekLanded(m.virtualNs);
  }
  if (!m.pixels) return;
  frames.push(m);
  askRefresh();
}

// Paused, the sound's clock stands: a frame due within kRefreshEarlyMs
// would have a refresh asked for at every one of the display's until the
// resume, which cost the page more than playing did.
function askRefresh() {
  if (refreshAsked || frames.length === 0 || paused) return;
  refreshAsked = true;
  const waitMs = (frames[0].virtualNs - heardNs()) / 1e6 - kRefreshEarlyMs;
  if (waitMs > 0) setTimeout(() => requestAnimationFrame(onAnimationFrame), waitMs);
  else requestAnimationFrame(onAnimationFrame);
}

// At a refresh of the display: the newest frame whose time has come.
function onAnimationFrame() {
  refreshAsked = false;
  if (frames.length === 0) return;
  const now = heardNs();
  let due = -1;
  for (let i = 0; i < frames.length && frames[i].virtualNs <= now; ++i) due = i;
  if (due >= 0) {
    paint(frames[due]);
    frames = frames.slice(due + 1);
    if (Math.floor(showNow() / 1e9) !== timelineSecond) drawTimelinePlaying();
  }
  askRefresh();
}

// The virtual time on the screen: that of the newest frame heard.
Object.defineProperty(qwStats, 'virtualNs', { get: () => Math.min(arrivedNs, heardNs()) });

// ---- keys, pause, full screen, screenshot ----------------------------------

let worker = null;
let inbox = null;   // what the watched form's worker is told while it runs
let paused = false;
let running = false;

function setPaused(value) {
  if (!running || value === paused) return;
  paused = value;
  if (inbox) inbox.pause(paused);
  if (!paused) askRefresh();
  if (audio) (paused ? audio.context.suspend() : audio.context.resume());
  document.getElementById('pause').textContent = paused ? 'Resume' : 'Pause';
  statusLine.textContent = paused ? 'Paused' : '';
}

async function toggleFullScreen() {
  const stage = document.getElementById('stage');
  if (document.fullscreenElement) {
    await document.exitFullscreen();
    return;
  }
  await stage.requestFullscreen();
  // Esc belongs to the demo: with the keyboard locked the browser leaves
  // full screen only when Esc is held.
  if (navigator.keyboard && navigator.keyboard.lock) {
    navigator.keyboard.lock(['Escape']).then(() => { qwStats.keyboardLock = 'Escape'; },
                                             (e) => { qwStats.keyboardLock = `refused: ${e.name}`; });
  }
}

// Out of full screen the browser's own Esc comes back.
document.addEventListener('fullscreenchange', () => {
  if (document.fullscreenElement || !navigator.keyboard || !navigator.keyboard.unlock) return;
  navigator.keyboard.unlock();
  qwStats.keyboardLock = null;
});

function saveScreenshot() {
  if (!shown) return;
  const canvas = document.createElement('canvas');
  canvas.width = shown.width;
  canvas.height = shown.height;
  canvas.getContext('2d').putImageData(QwRenderer.toImageData(shown), 0, 0);
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    link.download = `quimblewortian-${stamp}.png`;
    link.href = URL.createObjectURL(blob);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

document.addEventListener('keydown', (e) => {
  if (!running || headless) return;
  if (e.code === 'Enter' && e.altKey) {
    e.preventDefault();
    toggleFullScreen();
    return;
  }
  if (e.code === 'Pause' || e.code === 'F9') {
    e.preventDefault();
    setPaused(!paused);
    return;
  }
  if (e.code === 'F12') {
    e.preventDefault();
    saveScreenshot();
    return;
  }
  if (pressKey(e)) e.preventDefault();
});

// A key pressed on the keyboard or the page's key strip: a show key seeks
// (the demo never reads them, and never gets them), any other goes to the
// running program.
function pressKey(e) {
  const showKey = kShowKeys[e.code];
  if (showKey && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
    if (canSeek()) seekTo(showModule.moveBy(seekFromNs(), showKey, partTwoOnly));
    return true;
  }
  return sendKey(e);
}

// A key to the running program, from the keyboard or the page's key strip
// (an object with the keyboard event's code and modifier fields). False
// when the key means nothing to the PC.
function sendKey(e) {
  const key = QwKeys.biosKey(showModule, e);
  qwStats.lastKey = key;
  if (!key) return false;
  if (!paused && inbox) inbox.key(key);
  return true;
}

document.getElementById('fullscreen').addEventListener('click', () => toggleFullScreen());
document.getElementById('pause').addEventListener('click', () => setPaused(!paused));
document.getElementById('shot').addEventListener('click', saveScreenshot);

// ---- running the programs -----------------------------------------------

function report(text) {
  console.log(text);
  if (!headless) statusLine.textContent = text;
}

// Runs the program of a step to its end in a worker, on the demo folder
// and the machine state the show module keeps (the prompt: the module
// itself, `how.program`, which leaves both as they were). Resolves with
// its exit status, trace, virtual time and what it wrote on stdout and
// stderr.
function runPart(step, how) {
  return new Promise((resolve) => {
    const part = step.part;
    // A seek asked for between two steps: this one is not run.
    if (how.watched && pendingSeek) {
      resolve({ part, moved: true, status: 0, trace: '', virtualNs: 0, output: [] });
      return;
    }
    const files = showModule.folderFiles();
    const state = showModule.machineState();
    arrivedNs = 0;
    partStartMs = performance.now();
    heardFromNs = step.seekNs ? null : 0;
    runningPart = part;
    const output = [];
    const reports = [];  // what the program said of its end, for the show to tell
    worker = new Worker('worker.js');
    inbox = how.watched ? new QwInbox.Writer() : null;
    if (audio) audio.stream(inbox);
    // A seek ends the program at once: the show starts again. Its frames
    // still waiting for their sound are not the new run's; the picture on
    // the screen stays until the new run's first.
    stopRun = () => {
      stopRun = null;
      worker.terminate();
      worker = inbox = null;
      frames = [];
      resolve({ part, moved: true, status: 0, trace: '', virtualNs: 0, output });
    };
    worker.onmessage = (e) => {
      const m = e.data;
      switch (m.type) {
        case 'frames': {
          // A few frames' time at once, as the worker made them between
          // sleeps, and their sound.
          if (m.sound && audio) audio.play(new Float32Array(m.sound), m.soundFrames);
          const now = performance.now();
          for (const frame of m.frames) {
            qwStats.frameArrivals.push(now);
            frameArrived(frame);
          }
          break;
        }
        case 'shot':
          how.onShot(part, m);
          break;
        case 'keys-taken':
          qwStats.keysTaken.push({ part, virtualNs: m.virtualNs, count: m.count });
          break;
        case 'progress':
          if (how.onProgress) how.onProgress(part, m.virtualNs);
          break;
        case 'seeking':
          seekProgress(m.virtualNs);
          break;
        case 'stdout':
        case 'stderr':
          output.push(m.text);
          console.log(`${part}: ${m.text}`);
          break;
        case 'report':
          reports.push(m.text);
          break;
        case 'exit':
          if (m.files && !how.program) showModule.setFolderFiles(m.files);
          if (m.state && !how.program) showModule.setMachineState(m.state);
          if (m.error) output.push(m.error);
          worker.terminate();
          worker = inbox = null;
          stopRun = null;
          resolve({ part, status: m.status, trace: m.trace || '', virtualNs: m.virtualNs || 0,
                    output, reports, sound: m.sound || null, seekNs: step.seekNs || 0 });
          break;
        default:
          break;
      }
    };
    worker.onerror = (e) => {
      output.push(`worker: ${e.message}`);
      worker.terminate();
      worker = inbox = null;
      stopRun = null;
      resolve({ part, status: -1, trace: '', virtualNs: 0, output, reports });
    };
    worker.postMessage({ type: 'start', part, files, args: step.args, env: how.env || {},
                         watched: how.watched, trace: how.trace, shotsMs: how.shotsMs,
                         program: how.program, state: state ? state.buffer : null,
                         sound: how.watched && !!audio, seekNs: step.seekNs || 0, keepSound,
                         inbox: inbox && inbox.buffer });
  });
}

// The show as the engine steps it, from `how.start` (a moment) when
// given; the parts' results, the launcher's status and what it told.
// `how.prompt`, when given, shows the prompt the show ends with. A seek
// ends it midway: `moved` then.
async function runShow(option, how) {
  const env = how.env || {};
  const show = new showModule.Show({
    option, partTwoOnly, machine: env.VPC_MACHINE || '',
    soundcard: env.VPC_SOUNDCARD || '', keysTyped: !!env.VPC_KEYS, prompt: !!how.prompt,
    start: how.start || null });
  const results = [];
  const messages = [];
  line = { doneNs: 0, partNs: () => 0 };
  try {
    for (;;) {
      const step = show.next();
      step.messages.forEach(report);
      messages.push(...step.messages);
      if (step.kind === 'end') return { results, status: step.status, messages };
      if (step.kind === 'prompt') {
        line.partNs = () => 0;
        if (await how.prompt(step.afterRestart) === 'moved') return { results, moved: true };
        show.promptEnded();
        continue;
      }
      line.partNs = () => qwStats.virtualNs;
      const result = await runPart(step, how);
      if (result.moved) return { results, moved: true };
      line.doneNs += result.virtualNs;
      line.partNs = () => 0;
      results.push(result);
      if (how.onPart) how.onPart(results);
      show.partEnded(result.status, result.virtualNs, result.reports);
    }
  } finally {
    show.delete();
  }
}

// ---- seeking and the time line -------------------------------------------

// The show keys, as the native window has them.
const kShowKeys = { ArrowLeft: 'back', ArrowRight: 'forward', PageUp: 'previous',
                    PageDown: 'next' };

let chapters = null;        // { list, partOneNs, showNs }, or { why }
let line = { doneNs: 0, partNs: () => 0 };  // the running show's time line
let pendingSeek = null;     // the moment a seek goes to, until the show starts there
let seeking = null;         // the moment the parts are running ahead to
let runningPart = null;
let stopRun = null;         // ends the running program for a seek

const timeline = document.getElementById('timeline');
const track = document.getElementById('track');
const trackPlayed = document.getElementById('track-played');
const trackAhead = document.getElementById('track-ahead');
const trackThumb = document.getElementById('track-thumb');
const timeNow = document.getElementById('time-now');
const timeEnd = document.getElementById('time-end');

// The length of this show's time line: part two's alone with ?part=2.
function lineNs() {
  if (!chapters || !chapters.list) return 0;
  return partTwoOnly ? chapters.showNs - chapters.partOneNs : chapters.showNs;
}

function showNow() {
  return line.doneNs + line.partNs();
}

// Where a show key counts from: where the seek under way goes, else the
// moment on the screen.
function seekFromNs() {
  return seeking ? seeking.showNs : pendingSeek ? pendingSeek.showNs : showNow();
}

function canSeek() {
  return running && !!chapters && !!chapters.list;
}

// The show starts again at `moment` (as the show module gives moments),
// the uninterrupted show whatever the running part was doing: a menu, a
// part an option opened, the prompt after a restart.
function seekTo(moment) {
  if (!canSeek()) return;
  if (paused) setPaused(false);
  qwStats.seeks.push({ showNs: moment.showNs, where: moment.where });
  pendingSeek = moment;
  seeking = moment;
  showSeeking(0);
  if (stopRun) stopRun();
}

// The parts running ahead have come to `virtualNs` of the running one.
function seekProgress(virtualNs) {
  showSeeking(line.doneNs + virtualNs);
}

// The seek under way has come to `at` of the show's time line.
function showSeeking(at) {
  if (!seeking) return;
  const done = seeking.showNs > 0 ? Math.min(100, Math.floor(at * 100 / seeking.showNs)) : 100;
  statusLine.textContent = `Seeking to ${seeking.where} – ${done}%`;
  drawTimeline(at);
}

// The first frame after a seek, at `virtualNs` of the running part, is on
// its way: the show plays on from it.
function seekLanded(virtualNs) {
  if (!seeking || pendingSeek) return;
  qwStats.landed.push({ showNs: seeking.showNs, part: runningPart, virtualNs });
  seeking = null;
  statusLine.textContent = '';
}

// The chapters as marks on the track.
function markChapters() {
  const length = lineNs();
  if (!length) {
    timeline.title = chapters && chapters.why ? `No chapters: ${chapters.why}` : '';
    return;
  }
  const marks = document.getElementById('track-marks');
  marks.textContent = '';
  for (const c of chapters.list) {
    const at = partTwoOnly ? c.showNs - chapters.partOneNs : c.showNs;
    if (at < 0) continue;
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.style.left = `${(100 * at / length).toFixed(3)}%`;
    mark.title = `${c.name} ${showModule.momentText(at)}`;
    mark.dataset.chapter = c.name;
    marks.appendChild(mark);
  }
  timeEnd.textContent = showModule.momentText(length);
}

// The track shows where the show stands (or where a drag would take it);
// while the parts run ahead, the stretch they run through, and how far
// they came. Playing, it moves by whole seconds, as its time reads: each
// change costs the browser a new frame of the whole page, so what did not
// change is not written again.
let dragNs = null;
const drawn = new Map();    // what the time line shows: element and what -> value
let timelineSecond = -1;    // the whole second it shows
function put(element, what, value, write) {
  let seen = drawn.get(element);
  if (!seen) drawn.set(element, seen = {});
  if (seen[what] === value) return;
  seen[what] = value;
  write(value);
}
function drawTimeline(aheadNs) {
  const length = lineNs();
  const live = canSeek();
  put(track, 'live', live, () => {
    track.setAttribute('aria-disabled', live ? 'false' : 'true');
    track.tabIndex = live ? 0 : -1;
    timeline.classList.toggle('live', live);
  });
  if (!length) return;
  const at = dragNs !== null ? dragNs : seeking ? seeking.showNs
           : running ? Math.floor(showNow() / 1e9) * 1e9 : startNs();
  const share = (ns) => `${(100 * Math.min(1, Math.max(0, ns / length))).toFixed(3)}%`;
  const ahead = !!seeking && dragNs === null;
  const style = (element, what) => (value) => { element.style[what] = value; };
  put(trackPlayed, 'width', share(ahead ? aheadNs || 0 : at), style(trackPlayed, 'width'));
  put(trackAhead, 'width', share(ahead ? at : 0), style(trackAhead, 'width'));
  put(trackThumb, 'left', share(at), style(trackThumb, 'left'));
  const second = Math.floor(at / 1e9);
  if (second !== timelineSecond || !timelineTimer) {
    timelineSecond = second;
    armTimeline();
  }
  const where = showModule.momentAt(at, partTwoOnly).where;
  put(timeNow, 'text', where, () => { timeNow.textContent = where; });
  put(track, 'value', where, () => {
    track.setAttribute('aria-valuenow', String(Math.round(at / 1e9)));
    track.setAttribute('aria-valuetext', where);
  });
}

function startNs() {
  return addressStart && addressStart.moment ? addressStart.moment.showNs : 0;
}

// The moment under a pointer on the track.
function pointerNs(e) {
  const box = track.getBoundingClientRect();
  const share = Math.min(1, Math.max(0, (e.clientX - box.left) / Math.max(1, box.width)));
  return Math.round(share * lineNs());
}

track.addEventListener('pointerdown', (e) => {
  if (!canSeek() || e.button !== 0) return;
  e.preventDefault();
  track.setPointerCapture(e.pointerId);
  dragNs = pointerNs(e);
  drawTimeline();
});
track.addEventListener('pointermove', (e) => {
  // A pointer resting on the track is told the chapter and time there.
  if (lineNs()) track.title = showModule.momentAt(pointerNs(e), partTwoOnly).where;
  if (dragNs === null) return;
  dragNs = pointerNs(e);
  drawTimeline();
});
const endDrag = (e, go) => {
  if (dragNs === null) return;
  const to = pointerNs(e);
  dragNs = null;
  if (go) seekTo(showModule.momentAt(to, partTwoOnly));
  drawTimeline();
};
track.addEventListener('pointerup', (e) => endDrag(e, true));
track.addEventListener('pointercancel', (e) => endDrag(e, false));

// The track moves as the show plays, by whole seconds. A new second is
// drawn with the next picture painted, in the frame the browser makes for
// that picture anyway: a frame of its own each second, and a timer waking
// the page four times a second, cost it more than all the pictures of
// part two's music. Where no picture comes within kTimelineLagMs of the
// new second, a timer set for then draws it.
const kTimelineLagMs = 500;
let timelineTimer = 0;
function drawTimelinePlaying() {
  if (running && !seeking && dragNs === null) drawTimeline();
}
function armTimeline() {
  clearTimeout(timelineTimer);
  timelineTimer = 0;
  if (!running) return;
  const dueMs = (timelineSecond + 1) * 1000 + kTimelineLagMs - showNow() / 1e6;
  timelineTimer = setTimeout(() => {
    timelineTimer = 0;
    drawTimelinePlaying();
    if (!timelineTimer) armTimeline();
  }, Math.min(1000 + kTimelineLagMs, Math.max(kTimelineLagMs, dueMs)));
}

// Where the address starts the show: ?t=2:31 (or seconds) or
// ?chapter=greetings. { moment } or { why }; null when it names none.
let addressStart = null;
function readAddressStart() {
  const t = params.get('t');
  const chapter = params.get('chapter');
  if (t === null && chapter === null) return null;
  if (t !== null) {
    const m = showModule.parseStart(t, partTwoOnly);
    return m.why ? { why: `The address starts the show at “${t}”, which is no moment: ${m.why}.` }
                 : { moment: m };
  }
  const names = chapters && chapters.list ? chapters.list.map((c) => c.name) : [];
  if (!names.includes(chapter)) {
    return { why: `The address starts the show at the chapter “${chapter}”, which there is not` +
                  (names.length ? `; the chapters: ${names.join(', ')}.` : '.') };
  }
  if (partTwoOnly && chapters.list.find((c) => c.name === chapter).part !== 'qwpart2') {
    return { why: `The chapter “${chapter}” is in part one, and ?part=2 plays part two alone.` };
  }
  return { moment: showModule.parseStart(chapter, partTwoOnly) };
}

// ---- the watched form ------------------------------------------------------

async function startWatched(event) {
  event.preventDefault();
  if (running) return;
  qwStats.clickMs = performance.now();
  qwStats.firstFrameMs = null;
  running = true;
  pauseButton.disabled = false;
  cover.hidden = true;
  statusLine.textContent = '';
  renderer.canvas.focus();
  if (!audio) await openAudio();
  else if (audio.context.state !== 'running') await audio.context.resume();
  qwStats.audioState = audio ? audio.context.state : 'none';
  let start = null;
  if (addressStart && addressStart.moment) {
    // Once: the next show from the cover plays from the beginning.
    start = addressStart.moment;
    addressStart = null;
    seeking = start;
    showSeeking(0);
  }
  drawTimeline();
  let status = 0;
  for (;;) {
    const done = await runShow(optionField.value.trim(), {
      watched: true,
      trace: params.has('trace'),
      start,
      onPart: (results) => {
        qwStats.parts = results.map((r) => ({ part: r.part, status: r.status }));
        qwStats.trace = results.map((r) => r.trace).join('');
        qwStats.sounds = results.map((r) => ({ part: r.part, sound: r.sound, seekNs: r.seekNs }));
      },
      prompt: atThePrompt,
    });
    if (!done.moved) {
      status = done.status;
      break;
    }
    // The show starts again where the seek goes, on a PC of its own, with
    // the programs under their resting names.
    start = pendingSeek;
    pendingSeek = null;
    qwStats.parts = [];
    qwStats.trace = '';
    qwStats.sounds = [];
    showModule.mendNames();
  }
  if (paused) setPaused(false);
  running = false;
  seeking = null;
  pauseButton.disabled = shotButton.disabled = true;
  darkScreen();
  drawTimeline();
  coverNote.textContent = showModule.endNote(status);
  startButton.textContent = 'Click to start';
  cover.hidden = false;
  resolveDone(qwStats);
}

// COMMAND.COM's prompt below the last screen, on the machine the show
// left (a fresh screen when it restarted); a key there ends it, a show
// key or the time line goes back into the show ('moved'). The last
// frames may still wait for their sound.
async function atThePrompt(afterRestart) {
  await new Promise((resolve) => {
    const until = performance.now() + 500;
    const check = () => (frames.length === 0 || performance.now() > until ? resolve()
                                                                           : setTimeout(check, 20));
    check();
  });
  if (pendingSeek) return 'moved';
  statusLine.textContent = 'Press a key or tap the screen to leave the prompt';
  qwStats.atPrompt = true;
  const result = await runPart({ part: 'qwshow', args: afterRestart ? ['restart'] : [] },
                               { watched: true, program: showProgram });
  qwStats.atPrompt = false;
  if (result.moved) return 'moved';
  statusLine.textContent = '';
  return 'left';
}

// ---- the test form -------------------------------------------------------

// The demo folder as the test leaves it: ?remove=NAME takes a file away,
// ?put=NAME:BASE64 puts one there (each as often as wanted).
function arrangeFolder() {
  const files = showModule.folderFiles();
  for (const name of params.getAll('remove')) delete files[name];
  for (const item of params.getAll('put')) {
    const at = item.indexOf(':');
    files[item.slice(0, at)] = Uint8Array.from(atob(item.slice(at + 1)), (c) => c.charCodeAt(0));
  }
  showModule.setFolderFiles(files);
}

async function startHeadless() {
  document.body.classList.add('headless');
  if (addressStart && addressStart.why) {
    window.qwResult = { error: addressStart.why };
    resolveDone(window.qwResult);
    return;
  }
  const env = {};
  for (const [name, value] of params) {
    if (name.startsWith('VPC_') && !['VPC_TRACE', 'VPC_STATE', 'VPC_DISPLAY'].includes(name)) {
      env[name] = value;
    }
  }
  if (params.has('keys')) env.VPC_KEYS = params.get('keys');
  const shotsMs = (params.get('shots') || '').split(',').filter(Boolean)
    .map((s) => Math.round(parseFloat(s) * 1000));
  const shots = [];
  arrangeFolder();
  const onShot = (part, m) => shots.push({ part, ms: m.ms, frame: m });
  // ?prompt=SECONDS: the prompt runs after the show too, until a key typed
  // at that time, and its screen half-way is kept as a shot.
  const promptSeconds = parseFloat(params.get('prompt'));
  const prompt = promptSeconds > 0 ? (afterRestart) => runPart(
    { part: 'qwshow', args: afterRestart ? ['restart'] : [] },
    { watched: false, program: showProgram, env: { VPC_KEYS: `${promptSeconds}:Space` },
      // Frames are made only for someone: the trace asks for them.
      trace: true, shotsMs: [Math.round(promptSeconds * 500)], onShot }) : null;
  const start = addressStart ? addressStart.moment : null;
  const { results, status, messages } = await runShow(params.get('option') || '', {
    watched: false, trace: true, env, shotsMs, onShot, prompt, start,
  });
  window.qwResult = {
    trace: results.map((r) => r.trace).join(''),
    parts: results.map((r) => ({ part: r.part, status: r.status, output: r.output,
                                 virtualNs: r.virtualNs, sound: r.sound, seekNs: r.seekNs })),
    status, messages, start,
    shots: shots.map((s) => ({ part: s.part, ms: s.ms, width: s.frame.width,
                               height: s.frame.height, mode: s.frame.mode })),
  };
  // Shows one kept frame at the top left at its own size, for a screenshot.
  window.qwShowShot = (index) => {
    const holder = document.getElementById('shots');
    holder.textContent = '';
    const canvas = document.createElement('canvas');
    canvas.width = shots[index].frame.width;
    canvas.height = shots[index].frame.height;
    holder.appendChild(canvas);
    canvas.getContext('2d').putImageData(QwRenderer.toImageData(shots[index].frame), 0, 0);
    return { width: canvas.width, height: canvas.height };
  };
  resolveDone(window.qwResult);
}

// ---- start ------------------------------------------------------------------

// The watched form's programs block their workers between frames and hear
// the page through memory they share with it, which a browser gives only
// a cross-origin isolated page. A page that is not gets a word on the
// cover, not a second build of the programs that yields to the event loop
// instead (Asyncify), which would double what a visitor downloads: the
// page's service worker isolates it on any host where service workers
// run, and the test form needs no shared memory.
function showNotIsolated() {
  if (qwStats.isolation === 'reloading') {
    coverNote.textContent = 'Getting the page ready to play: it reloads once…';
    return;
  }
  startButton.textContent = 'Cannot play here';
  coverNote.textContent = 'The show needs this page cross-origin isolated. The host sends no ' +
    'Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy headers, and the page cannot ' +
    'add them itself here: that needs HTTPS (or localhost) and service workers allowed.';
}

loadFolder().then(() => {
  chapters = showModule.chapters();
  addressStart = readAddressStart();
  if (headless) {
    startHeadless();
    return;
  }
  if (!QwInbox.available()) {
    showNotIsolated();
    window.addEventListener('qw-isolation', showNotIsolated);
    return;
  }
  markChapters();
  drawTimeline();
  if (addressStart && addressStart.why) {
    coverNote.textContent = addressStart.why;
    startButton.textContent = 'Start from the beginning';
    addressStart = null;
  } else if (addressStart) {
    coverNote.textContent = `The show starts at ${addressStart.moment.where}.`;
  }
  if (startButton.textContent === 'Loading…') startButton.textContent = 'Click to start';
  startButton.disabled = false;
  document.getElementById('start-form').addEventListener('submit', startWatched);
}, (e) => {
  startButton.textContent = 'Cannot load the demo';
  coverNote.textContent = String(e.message || e);
  window.qwResult = { error: String(e.message || e) };
  resolveDone(window.qwResult);
});
