// The launcher: the page holds the picture, the sound and the keys, and
// does the steps of the show module (the engine, in WebAssembly, which
// keeps the demo folder in memory, renames the programs and carries the
// machine state between them): each part in a worker of its own, as the
// native launcher runs them as processes, and the DOS prompt at the end.
//
// ?headless is the test form: virtual time as fast as it goes, the keys of
// ?keys= (VPC_KEYS' format) and any other VPC_ setting from the URL, and the
// trace of both programs handed to the test as window.qwResult.
'use strict';

const kAudioRate = 48000;
const kAudioStartMs = 2000;

const params = new URLSearchParams(location.search);
const headless = params.has('headless');
const scaleOff = params.get('scale') === 'off';
const firstPart = params.get('part') === '2' ? 2 : 1;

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
qwStats.heard = () => heard.played / kAudioRate;
window.qwStats = qwStats;
let resolveDone;
window.qwDone = new Promise((resolve) => { resolveDone = resolve; });

// ---- the show module and the demo folder ------------------------------------

let showModule = null;   // the engine's show and the demo folder it keeps
let showProgram = null;  // its WebAssembly, run in a worker for the prompt

async function loadFolder() {
  const list = await fetchOk('demo/data.list').then((r) => r.text());
  const names = list.split('\n').map((line) => line.trim().split(/\s+/)[0]).filter(Boolean);
  names.push('qwpart1.dat', 'qwpart2.dat');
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

const renderer = QwRenderer.create(picture, { kind: params.get('renderer') === '2d' ? '2d' : 'webgl',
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

let audio = null;           // { context, node }
let heard = { played: 0, at: 0 };
let partStartMs = 0;

async function openAudio() {
  try {
    // Playback buffers: the audio threads wake a few times less often
    // than for 'interactive', and the picture waits for the output's lag.
    const context = new AudioContext({ sampleRate: kAudioRate, latencyHint: 'playback' });
    await context.audioWorklet.addModule('audio.js');
    const node = new AudioWorkletNode(context, 'qw-speaker', { numberOfInputs: 0,
                                                               outputChannelCount: [2] });
    node.connect(context.destination);
    node.port.onmessage = (e) => { heard = { played: e.data.played, at: performance.now() }; };
    // A browser with no sound device may never start the context: the
    // show then goes on without sound rather than wait for it.
    const started = context.state === 'running' || await Promise.race([
      context.resume().then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), kAudioStartMs))]);
    if (!started) {
      context.close();
      throw new Error('the browser did not start its sound');
    }
    audio = { context, node };
  } catch (e) {
    report(`no sound (${e.message}); the show keeps time by the clock`);
    audio = null;
  }
  qwStats.audioState = audio ? audio.context.state : 'none';
}

// Virtual time heard so far in the running part.
function heardNs() {
  if (audio && heard.at > 0) {
    // Reports come about every 43 ms (2048 frames at 48 kHz).
    const since = paused ? 0 : Math.min(60, performance.now() - heard.at);
    // What the worklet has played still has the output's buffer to pass
    // through before it is heard.
    const context = audio.context;
    const lag = context.outputLatency || context.baseLatency || 0;
    return Math.max(0, (heard.played / kAudioRate - lag) * 1e9 + since * 1e6);
  }
  if (audio) return 0;
  return (performance.now() - partStartMs) * 1e6;
}

// Frames come at the VGA's rate, a few at a time, most of them without
// pixels: the picture as it was. Only a frame with pixels waits here for
// its moment, and the display's refreshes are asked for only while one
// waits, so a standing picture costs the page no work at all.
let refreshAsked = false;
let arrivedNs = 0;          // the newest frame's virtual time

function frameArrived(m) {
  arrivedNs = m.virtualNs;
  if (!m.pixels) return;
  frames.push(m);
  if (!refreshAsked) {
    refreshAsked = true;
    requestAnimationFrame(onAnimationFrame);
  }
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
  }
  if (frames.length > 0) {
    refreshAsked = true;
    requestAnimationFrame(onAnimationFrame);
  }
}

// The virtual time on the screen: that of the newest frame heard.
Object.defineProperty(qwStats, 'virtualNs', { get: () => Math.min(arrivedNs, heardNs()) });

// ---- keys, pause, full screen, screenshot ----------------------------------

let worker = null;
let paused = false;
let running = false;

function setPaused(value) {
  if (!running || value === paused) return;
  paused = value;
  if (worker) worker.postMessage({ type: 'pause', paused });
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
  if (sendKey(e)) e.preventDefault();
});

// A key to the running program, from the keyboard or the page's key strip
// (an object with the keyboard event's code and modifier fields). False
// when the key means nothing to the PC.
function sendKey(e) {
  const key = QwKeys.biosKey(showModule, e);
  qwStats.lastKey = key;
  if (!key) return false;
  if (!paused && worker) worker.postMessage({ type: 'key', key });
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
    const files = showModule.folderFiles();
    const state = showModule.machineState();
    let audioPort = null;
    if (how.watched && audio) {
      const channel = new MessageChannel();
      audio.node.port.postMessage({ type: 'connect', port: channel.port1 }, [channel.port1]);
      audioPort = channel.port2;
    }
    heard = { played: 0, at: 0 };
    arrivedNs = 0;
    partStartMs = performance.now();
    const output = [];
    const reports = [];  // what the program said of its end, for the show to tell
    worker = new Worker('worker.js');
    worker.onmessage = (e) => {
      const m = e.data;
      switch (m.type) {
        case 'frames': {
          // A few frames' time at once, as the worker made them between sleeps.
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
          worker = null;
          resolve({ part, status: m.status, trace: m.trace || '', virtualNs: m.virtualNs || 0,
                    output, reports });
          break;
        default:
          break;
      }
    };
    worker.onerror = (e) => {
      output.push(`worker: ${e.message}`);
      worker.terminate();
      worker = null;
      resolve({ part, status: -1, trace: '', virtualNs: 0, output, reports });
    };
    worker.postMessage({ type: 'start', part, files, args: step.args, env: how.env || {},
                         watched: how.watched, trace: how.trace, shotsMs: how.shotsMs,
                         program: how.program, state: state ? state.buffer : null, audioPort },
                       audioPort ? [audioPort] : []);
  });
}

// The show as the engine steps it; the parts' results, the launcher's
// status and what it told. `how.prompt`, when given, shows the prompt the show ends with.
async function runShow(option, how) {
  const env = how.env || {};
  const show = new showModule.Show({
    option, partTwoOnly: firstPart === 2, machine: env.VPC_MACHINE || '',
    soundcard: env.VPC_SOUNDCARD || '', keysTyped: !!env.VPC_KEYS, prompt: !!how.prompt });
  const results = [];
  const messages = [];
  try {
    for (;;) {
      const step = show.next();
      step.messages.forEach(report);
      messages.push(...step.messages);
      if (step.kind === 'end') return { results, status: step.status, messages };
      if (step.kind === 'prompt') {
        await how.prompt(step.afterRestart);
        show.promptEnded();
        continue;
      }
      const result = await runPart(step, how);
      results.push(result);
      if (how.onPart) how.onPart(results);
      show.partEnded(result.status, result.virtualNs, result.reports);
    }
  } finally {
    show.delete();
  }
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
  const { status } = await runShow(optionField.value.trim(), {
    watched: true,
    trace: params.has('trace'),
    onPart: (results) => {
      qwStats.parts = results.map((r) => ({ part: r.part, status: r.status }));
      qwStats.trace = results.map((r) => r.trace).join('');
    },
    prompt: atThePrompt,
  });
  if (paused) setPaused(false);
  running = false;
  pauseButton.disabled = shotButton.disabled = true;
  darkScreen();
  coverNote.textContent = showModule.endNote(status);
  startButton.textContent = 'Click to start';
  cover.hidden = false;
  resolveDone(qwStats);
}

// COMMAND.COM's prompt below the last screen, on the machine the show
// left (a fresh screen when it restarted); a key there ends it. The last
// frames may still wait for their sound.
async function atThePrompt(afterRestart) {
  await new Promise((resolve) => {
    const until = performance.now() + 500;
    const check = () => (frames.length === 0 || performance.now() > until ? resolve()
                                                                           : setTimeout(check, 20));
    check();
  });
  statusLine.textContent = 'Press a key or tap the screen to leave the prompt';
  qwStats.atPrompt = true;
  await runPart({ part: 'qwshow', args: afterRestart ? ['restart'] : [] },
                { watched: true, program: showProgram });
  qwStats.atPrompt = false;
  statusLine.textContent = '';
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
  const { results, status, messages } = await runShow(params.get('option') || '', {
    watched: false, trace: true, env, shotsMs, onShot, prompt,
  });
  window.qwResult = {
    trace: results.map((r) => r.trace).join(''),
    parts: results.map((r) => ({ part: r.part, status: r.status, output: r.output })),
    status, messages,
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

loadFolder().then(() => {
  if (headless) {
    startHeadless();
    return;
  }
  startButton.disabled = false;
  startButton.textContent = 'Click to start';
  document.getElementById('start-form').addEventListener('submit', startWatched);
}, (e) => {
  startButton.textContent = 'Cannot load the demo';
  coverNote.textContent = String(e.message || e);
  window.qwResult = { error: String(e.message || e) };
  resolveDone(window.qwResult);
});
