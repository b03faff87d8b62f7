#!/usr/bin/env python3
"""The web form against the native build, in Debian's headless Chromium
(and Firefox for the whole show, the watched form and seeking):

  - the test form's trace of the whole show equals the native headless
    trace of the same show, line for line, in Chromium and in Firefox; so
    do those with an option and typed keys (the cheat menu's secret part,
    Esc during each part, a fool part, the help), and the page tells what
    the native launcher tells on stderr (why the show stopped, what a part
    left on its screen);
  - the canvas at three moments of each part equals, pixel for pixel, the
    native dumps taken at the same virtual times (scaling off);
  - every way a show ends (in order, Esc on the closing screen, a restart, a
    missing file, run-time errors on a picture, the sound kit's error, a
    taunt): the launcher's status, what it told and the screen at the
    prompt that follows equal the native ones;
  - watched in real time, part two's frames reach the page at the VGA's
    70 Hz (within 2 %) with the audio context running; the pause key stops
    picture and sound and starts them again; Alt+Enter goes full screen;
  - watched, an option typed in the cover's field and keys pressed on the
    keyboard reach the program (the cheat menu's secret part, which ends in
    a restart), then the DOS prompt stands on the screen until a key, and
    the cover comes back;
  - every case of the native key test (tests/host/us_keys.txt), typed on
    the page as a keyboard event by its code with Shift, Ctrl, Alt, Caps
    Lock and Num Lock, gives the native keystroke; so does the show
    module's key table asked directly, the page's own keys included, and
    so do the touch strip's keys;
  - the cover: its title, icons and picture load with no error or failed
    load, Chromium finds it installable, no secret option is on the page, Pause and Screenshot are off,
    and it fits a phone, a desktop and a large screen;
  - a phone (390 x 844, touch): a tap starts, the key strip stands below
    the picture, its Esc ends part one with the trace a typed Esc at that
    moment gives natively, the standing prompt costs next to no uploads,
    and a tap leaves it for the cover;
  - offline (the server gone, the browser told so) the kept site plays;
  - from a host that sends no isolation headers, the page reloads once,
    isolated by its service worker, and plays with its sound and keys;
    where the service worker cannot answer, the cover says why nothing
    plays and nothing starts;
  - the Screenshot button and F12 save the frame shown, pixel for pixel;
  - in full screen the keyboard lock keeps Esc for the demo;
  - in Firefox, watched: sound running, the VGA's rate, paints at most one
    a display refresh, typed keys reaching the cheat menu, the prompt; and
    the test form from the seek moments below, as in Chromium;
  - seeking: the test form started by ?t= or ?chapter= at moments of a
    table (in a scene, on part one's last frame, just past it, on a
    chapter's first frame, past the end) gives, from the frame it lands
    on, the native uninterrupted show's trace lines and its sound, sample
    for sample; the address's moment and its mistakes on the cover, the
    timeline's chapter marks as the native build found them; watched, a
    drag on the timeline from the cheat menu plays on as the uninterrupted
    show (trace and the sound handed to the page's sound), Page Down and
    Left land where the native keys go.

Run by scripts/web.sh --test; prints one line per check and a closing
'N passed, N failed' line.
"""

import argparse
import base64
import contextlib
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request
from functools import partial

from PIL import Image, ImageChops

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.dirname(here))
import cdp  # noqa: E402
import marionette  # noqa: E402
from serve import serve  # noqa: E402

VGA_70HZ = 25175000 / (800 * 449)   # mode 13h and 80 x 25 text: 70.086 Hz
RATE_TOLERANCE = 0.02
REAL_TIME_SECONDS = 5.0
SHOT_SECONDS = [5, 60, 130]          # three moments in each part

# Typed keys with the option they go with: the cheat menu's third item is
# the real secret part; Esc forty seconds into part one ends the show early,
# thirty seconds into part two ends it there; a fool part and the help end
# part one on their own.
KEY_CASES = [
    ("cheat menu, secret part", "-NANXL", "11:Down 11.5:Down 12:Enter"),
    ("Esc at 40 s", "", "40:Esc"),
    ("Esc in part two", "", "qwpart2@30:Esc"),
    ("fool part", "-UNGSSZMB", ""),
    ("help", "/?", ""),
]


# Every way a show ends: (name, --part=2, option, keys, files taken away,
# setup's arguments). The screen at the prompt that follows and the
# launcher's status and messages on the page are the native ones.
END_CASES = [
    ("orderly", False, "", "", [], None),
    ("Esc on the closing screen", True, "", "qwpart2@200:Esc", [], None),
    ("a restart: Esc in part two", True, "", "qwpart2@5:Esc", [], None),
    ("a missing data file", False, "", "", ["qwdat.002"], None),
    ("a run-time error on part two's picture", True, "", "", ["qwdfnt1.fnt"], None),
    ("a run-time error in the scroller's mode 13h", True, "", "", ["qwdfnt2.000"], None),
    ("the sound kit's error", False, "", "", [], ["--device=gus"]),
    ("a fool part's taunt", False, "-ZOMBRIX", "", [], None),
]
PROMPT_SECONDS = 1  # the key that leaves the prompt; its screen is kept half-way


# ---- helpers -------------------------------------------------------------

def native_run(native_build, option, keys, extra_env=None, told=None):
    """The native launcher's headless run: (exit status, trace text). With
    `told` (a list), what the launcher told on stderr is added to it, one
    line each without its name."""
    demo = os.path.join(native_build, "demo")
    with tempfile.TemporaryDirectory(prefix="qw-native-") as work:
        trace = os.path.join(work, "trace.txt")
        env = dict(os.environ, VPC_DISPLAY="headless", VPC_TRACE=trace)
        for name in ("VPC_KEYS", "VPC_DUMP_DIR", "VPC_DUMP_AT", "VPC_CAPTURE"):
            env.pop(name, None)
        if keys:
            env["VPC_KEYS"] = keys
        env.update(extra_env or {})
        args = [os.path.join(demo, "quimbo")] + ([option] if option else [])
        done = subprocess.run(args, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=600)
        if told is not None:
            told.extend(line[len("quimbo: "):]
                        for line in done.stderr.decode("utf-8", "replace").splitlines()
                        if line.startswith("quimbo: "))
        with open(trace, encoding="utf-8") as f:
            return done.returncode, f.read()


def web_run(browser, url, option="", keys="", shots=(), timeout_s=900):
    query = {"headless": ""}
    if option:
        query["option"] = option
    if keys:
        query["keys"] = keys
    if shots:
        query["shots"] = ",".join(str(s) for s in shots)
    browser.navigate(url + "?" + urllib.parse.urlencode(query))
    result = browser.evaluate("window.qwDone", timeout_ms=timeout_s * 1000)
    if not result or "error" in result:
        raise AssertionError(f"the page failed: {result}")
    for part in result["parts"]:
        if part["status"] < 0:
            raise AssertionError(f"{part['part']} failed in the page: {part['output']}")
    return result


def wav_frames(path):
    """The 16-bit stereo samples of a WAV file the recorder wrote, as bytes."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"data")
    assert at >= 0, f"{path} has no data chunk"
    return data[at + 8:]


class WholeShow:
    """The native uninterrupted show, headless, once: its trace lines part
    by part (with their times in microseconds), its sound part by part, and
    its chapters as the native build found them."""

    def __init__(self, native_build):
        with tempfile.TemporaryDirectory(prefix="qw-whole-") as work:
            wav = os.path.join(work, "whole.wav")
            status, trace = native_run(native_build, "", "", {"VPC_CAPTURE": wav})
            assert status == 0, f"the native show ended with {status}"
            self.sound = {p: wav_frames(os.path.join(work, f"whole-{p}.wav"))
                          for p in ("qwpart1", "qwpart2")}
        self.lines = frame_lines(trace)
        self.part_one_us = self.lines["qwpart1"][-1][1]
        with open(os.path.join(native_build, "demo", "chapters.txt"), encoding="utf-8") as f:
            self.chapters = [line.split() for line in f
                             if line.strip() and not line.startswith("#")]

    def from_moment(self, part, us):
        """The part's frame lines at or after `us` of its own time."""
        return [text for text, at in self.lines[part] if at >= us]


def frame_lines(trace):
    """{program: [(line, microseconds)]} of a trace."""
    out, part = {}, None
    for line in trace.splitlines():
        if line.startswith("# "):
            part = line[2:]
            out.setdefault(part, [])
        elif line and part:
            ms = line.split()[1]
            whole, _, frac = ms.partition(".")
            out[part].append((line, int(whole) * 1000 + int(frac)))
    return out


def sound_from(whole, part, sound, first_us, sought):
    """None when the sound a part handed on (`sound`: frames, sha256) is the
    native show's from the frame it landed on (`first_us`, None for no
    frame) to the end, sample for sample; else what differs. A part that
    was not `sought` is heard from its start."""
    native = whole.sound[part]
    frames = sound["frames"] if sound else 0
    if first_us is None:
        return None if frames == 0 else f"{part}: {frames} frames of sound with no frame shown"
    skipped = len(native) // 4 - frames
    if not sought:
        if skipped != 0:
            return f"{part}, played from its start: the sound starts {skipped} frames in"
    # A seek's sound starts with the frame it lands on: its time, in samples.
    elif not first_us * 48 // 1000 <= skipped <= (first_us + 1) * 48 // 1000:
        return (f"{part}: the sound starts {skipped} frames in, the frame it landed on at "
                f"{first_us} us")
    if hashlib.sha256(native[skipped * 4:]).hexdigest() != sound["sha256"]:
        return f"{part}: the {frames} frames of sound differ from the native show's"
    return None


def first_difference(expected, actual):
    a, b = expected.splitlines(), actual.splitlines()
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"line {i + 1}: native {x!r}, web {y!r}"
    if len(a) != len(b):
        return f"native has {len(a)} lines, web {len(b)}"
    return None


def read_png(data):
    """An RGB picture from PNG bytes."""
    return Image.open(io.BytesIO(data)).convert("RGB")


def compare_pictures(native_png, web_png, tolerance=0):
    """None when equal (each colour within `tolerance` of the other's),
    else what differs."""
    a, b = read_png(native_png), read_png(web_png)
    if a.size != b.size:
        return f"native is {a.size[0]}x{a.size[1]}, web {b.size[0]}x{b.size[1]}"
    pa, pb = a.tobytes(), b.tobytes()
    if pa == pb:
        return None
    if max(high for _, high in ImageChops.difference(a, b).getextrema()) <= tolerance:
        return None
    width = a.size[0]
    differing = [i // 3 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3]]
    x, y = differing[0] % width, differing[0] // width
    return (f"{len(differing)} pixels differ, first at ({x}, {y}): "
            f"native {a.getpixel((x, y))}, web {b.getpixel((x, y))}")


def native_end(native_build, work, part_two, option, keys, removed, setup):
    """The native show in a copy of the demo folder arranged so, then the
    prompt on the machine it left: (status, told, the prompt's screen half-way
    as PNG bytes, MIDAS.CFG as the show found it)."""
    demo = os.path.join(work, "demo")
    shutil.copytree(os.path.join(native_build, "demo"), demo)
    for name in removed:
        os.remove(os.path.join(demo, name))
    if setup:
        subprocess.run([os.path.join(demo, "setup")] + setup, cwd=demo, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(demo, "MIDAS.CFG"), "rb") as f:
        config = f.read()
    state = os.path.join(work, "machine.state")
    env = {k: v for k, v in os.environ.items() if not k.startswith("VPC_")}
    env.update(VPC_DISPLAY="headless", VPC_STATE=state)
    if keys:
        env["VPC_KEYS"] = keys
    args = ["./quimbo"] + (["--part=2"] if part_two else []) + ([option] if option else [])
    done = subprocess.run(args, cwd=demo, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=600)
    # The demo folder by one name on both sides: the page's is /demo.
    told = [line[len("quimbo: "):].replace(os.path.realpath(demo), "/demo")
            for line in done.stderr.decode("utf-8", "replace").splitlines()
            if line.startswith("quimbo: ")]
    dumps = os.path.join(work, "dumps")
    env = dict(env, VPC_KEYS=f"{PROMPT_SECONDS}:Space", VPC_DUMP_DIR=dumps,
               VPC_DUMP_AT=str(PROMPT_SECONDS / 2))
    prompt = os.path.abspath(os.path.join(native_build, "tests", "e2e", "prompt_program"))
    subprocess.run([prompt] + (["restart"] if done.returncode == 199 else []), cwd=demo, env=env,
                   check=True, stdout=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(dumps, "quimbo", f"{PROMPT_SECONDS * 500}.png"), "rb") as f:
        return done.returncode, told, f.read(), config


def check_ends(ctx):
    """Each end of a show on the page as natively: the launcher's status
    and what it told, and the screen at the prompt, pixel for pixel."""
    seen = []
    for name, part_two, option, keys, removed, setup in END_CASES:
        with tempfile.TemporaryDirectory(prefix="qw-end-") as work:
            status, told, native_png, config = native_end(ctx.native, work, part_two, option,
                                                          keys, removed, setup)
        query = [("headless", ""), ("prompt", str(PROMPT_SECONDS))]
        query += [("part", "2")] if part_two else []
        query += [("option", option)] if option else []
        query += [("keys", keys)] if keys else []
        query += [("remove", f) for f in removed]
        if setup:
            query.append(("put", "MIDAS.CFG:" + base64.b64encode(config).decode("ascii")))
        ctx.browser.navigate(ctx.url + "?" + urllib.parse.urlencode(query))
        result = ctx.browser.evaluate("window.qwDone", timeout_ms=900 * 1000)
        assert result and "error" not in result, f"{name}: the page failed: {result}"
        assert result["status"] == status, f"{name}: native ended with {status}, web with " \
                                           f"{result['status']}"
        assert result["messages"] == told, f"{name}: native told {told}, web {result['messages']}"
        at = [i for i, s in enumerate(result["shots"]) if s["part"] == "qwshow"]
        assert len(at) == 1, f"{name}: the prompt's shots: {result['shots']}"
        size = ctx.browser.evaluate(f"window.qwShowShot({at[0]})")
        web_png = ctx.browser.screenshot(0, 0, size["width"], size["height"])
        diff = compare_pictures(native_png, web_png)
        assert diff is None, f"{name}: the screen at the prompt: {diff}"
        seen.append(f"{status}")
    return f"{len(seen)} ends, the prompt's screen and statuses ({', '.join(seen)}) equal"


# ---- the checks ------------------------------------------------------------

def check_whole_show(ctx):
    told = []
    status, native = native_run(ctx.native, "", "", told=told)
    result = web_run(ctx.browser, ctx.url)
    web_status = result["parts"][-1]["status"]
    assert [p["part"] for p in result["parts"]] == ["qwpart1", "qwpart2"], result["parts"]
    assert web_status == status, f"native ended with {status}, web with {web_status}"
    assert result["messages"] == told, f"native told {told}, web {result['messages']}"
    assert native.count("\n") > 20000, "the native show is too short to compare"
    diff = first_difference(native, result["trace"])
    assert diff is None, diff
    return f"{native.count(chr(10))} trace lines equal"


def check_keys(ctx, option, keys):
    told = []
    status, native = native_run(ctx.native, option, keys, told=told)
    result = web_run(ctx.browser, ctx.url, option=option, keys=keys)
    assert result["status"] == status, f"native ended with {status}, web with {result['status']}"
    diff = first_difference(native, result["trace"])
    assert diff is None, diff
    # The page tells what the native launcher tells: why the show stopped
    # and what a part left on its screen.
    assert result["messages"] == told, f"native told {told}, web {result['messages']}"
    return f"{native.count(chr(10))} trace lines equal, status {status}, {len(told)} lines told"


def check_pictures(ctx):
    with tempfile.TemporaryDirectory(prefix="qw-dumps-") as dumps:
        at = ",".join(str(s) for s in SHOT_SECONDS)
        native_run(ctx.native, "", "", {"VPC_DUMP_DIR": dumps, "VPC_DUMP_AT": at})
        result = web_run(ctx.browser, ctx.url, shots=SHOT_SECONDS)
        shots = result["shots"]
        wanted = [(part, s * 1000) for part in ("qwpart1", "qwpart2") for s in SHOT_SECONDS]
        assert [(s["part"], s["ms"]) for s in shots] == wanted, shots
        modes = set()
        for index, shot in enumerate(shots):
            size = ctx.browser.evaluate(f"window.qwShowShot({index})")
            web_png = ctx.browser.screenshot(0, 0, size["width"], size["height"])
            with open(os.path.join(dumps, shot["part"], f"{shot['ms']}.png"), "rb") as f:
                native_png = f.read()
            diff = compare_pictures(native_png, web_png)
            assert diff is None, f"{shot['part']} at {shot['ms']} ms: {diff}"
            modes.add(shot["mode"])
    return f"{len(shots)} pictures equal (modes {', '.join(sorted(modes))})"


def wait_for(browser, condition, seconds):
    """Waits in the page until a JavaScript condition holds."""
    ok = browser.evaluate(f"""new Promise(resolve => {{
        const until = performance.now() + {seconds * 1000};
        const test = () => ({condition}) ? resolve(true)
            : performance.now() > until ? resolve(false) : setTimeout(test, 20);
        test(); }})""")
    assert ok, f"waited {seconds} s in vain for {condition}"


def click_start(browser, url):
    browser.navigate(url)
    wait_for(browser, "!document.getElementById('start').disabled", 60)
    box = browser.centre("#start")
    browser.click(box["x"], box["y"])
    wait_for(browser, "window.qwStats.firstFrameMs !== null", 30)


# Frames per second arriving from `from` to `to` (page milliseconds): the
# worker sends frames in batches that arrive together, so the rate is the
# frames of the batches from the first in the window up to the last, over
# the time between those two: a window cut through a batch counts no part
# of it, whatever the batches' size.
ARRIVAL_RATE_JS = """((arrivals, from, to) => {
    const times = arrivals.filter((t) => t >= from && t < to);
    const first = times[0], last = times[times.length - 1];
    if (times.length < 2 || last === first) return 0;
    return times.filter((t) => t < last).length * 1000 / (last - first); })"""


def arrivals(browser, from_expr, seconds):
    return browser.evaluate(f"""(() => {{
        const from = {from_expr}, to = from + {seconds * 1000};
        return window.qwStats.frameArrivals.filter(t => t >= from && t < to).length;
    }})()""")


def check_real_time(ctx):
    browser = ctx.browser
    # WebGL asked for, in software too: by itself the page leaves WebGL
    # drawn in software (as in this headless browser) to the 2-D canvas.
    click_start(browser, ctx.url + "?part=2&renderer=webgl")
    # A second's settling after the first frame, then five seconds counted.
    time.sleep(1.0 + REAL_TIME_SECONDS + 0.5)
    rate = browser.evaluate(f"""(() => {{ const from = window.qwStats.firstFrameMs + 1000;
        return {ARRIVAL_RATE_JS}(window.qwStats.frameArrivals, from,
                                 from + {REAL_TIME_SECONDS * 1000}); }})()""")
    stats = browser.evaluate("(() => { const s = window.qwStats; return { audio: s.audioState,"
                             " painted: s.painted, firstFrame: s.firstFrameMs - s.clickMs };"
                             " })()")
    assert stats["audio"] == "running", f"the audio context is {stats['audio']}"
    assert abs(rate - VGA_70HZ) <= RATE_TOLERANCE * VGA_70HZ, \
        f"{rate:.2f} frames a second, {VGA_70HZ:.3f} wanted within 2 %"
    assert stats["painted"] > 0, "nothing was painted"
    renderer = browser.evaluate("window.qwStats.renderer")
    assert renderer == "webgl", f"drawn by {renderer}"

    # Pause: after a moment for what was on its way, nothing comes and the
    # sound is suspended; the key again, and the show goes on.
    browser.press("Pause")
    pressed = browser.evaluate("performance.now()")
    time.sleep(1.5)
    held = arrivals(browser, f"{pressed} + 300", 1.0)
    paused_audio = browser.evaluate("window.qwStats.audio()")
    browser.press("F9")
    time.sleep(1.5)
    resumed = arrivals(browser, "performance.now() - 1000", 1.0)
    assert held <= 2, f"{held} frames came in a second of pause"
    assert paused_audio == "suspended", f"the audio context is {paused_audio} while paused"
    assert resumed >= 50, f"only {resumed} frames in the second after the pause"

    browser.press("Enter", browser.ALT)
    wait_for(browser, "document.fullscreenElement !== null", 5)
    browser.press("Enter", browser.ALT)
    wait_for(browser, "document.fullscreenElement === null", 5)
    return (f"{rate:.2f} Hz over {REAL_TIME_SECONDS:.0f} s (VGA {VGA_70HZ:.3f} Hz), audio "
            f"{stats['audio']}, first frame {stats['firstFrame']:.0f} ms after the click; "
            f"{held} frames in a paused second, {resumed} after it; full screen and back")


def start_in_cheat_menu(browser, url):
    """The watched show with the cheat menu's option typed on the cover,
    once the menu stands."""
    browser.navigate(url)
    wait_for(browser, "!document.getElementById('start').disabled", 60)
    field = browser.centre("#option")
    browser.click(field["x"], field["y"])
    browser.type_text("-NANXL")
    box = browser.centre("#start")
    browser.click(box["x"], box["y"])
    # The cheat menu stands from about 9 s of part one on and waits.
    wait_for(browser, "window.qwStats.virtualNs >= 10.5e9", 40)


def check_watched_keys(ctx):
    browser = ctx.browser
    start_in_cheat_menu(browser, ctx.url + "?scale=off")
    for code in ("ArrowDown", "ArrowDown", "Enter"):
        browser.press(code)
        time.sleep(0.3)
    # The secret part runs its course, then restarts the machine.
    wait_for(browser, "window.qwStats.atPrompt", 90)
    parts = browser.evaluate("window.qwStats.parts")
    assert parts == [{"part": "qwpart1", "status": 199}], parts
    time.sleep(0.5)
    screen = browser.evaluate("window.qwStats.shown")
    assert screen["mode"] == "text80x25" and screen["lit"] > 0, \
        f"the prompt's screen: {screen}"
    browser.press("Enter")
    wait_for(browser, "!document.getElementById('cover').hidden", 10)
    note = browser.evaluate("document.getElementById('cover-note').textContent")
    option = browser.evaluate("document.getElementById('option').value")
    assert note == "The PC restarted.", note
    assert option == "-NANXL", f"the option field holds {option!r}"
    return (f"part one ended {parts[0]['status']}; the prompt in {screen['mode']} with "
            f"{screen['lit']} lit pixels; the cover back")


# The native key test's cases: the key's code, what is held, the keystroke.
KEY_CASES_FILE = os.path.join(os.path.dirname(os.path.dirname(here)), "tests", "host", "us_keys.txt")
# The keys the page keeps for itself while a program runs.
PAGE_KEYS = ("F9", "F12", "Pause")
# The show keys, the page's as the window's when no Shift, Ctrl or Alt is
# held: they seek, and the program never gets them.
SHOW_KEYS = ("ArrowLeft", "ArrowRight", "PageUp", "PageDown")


def read_key_cases():
    cases = []
    with open(KEY_CASES_FILE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            what, _sdl_name, code, held, want = [c.strip() for c in line.split("|")]
            held = held.split()
            cases.append({"what": what, "code": code,
                          "shift": "shift" in held or "rshift" in held, "ctrl": "ctrl" in held,
                          "alt": "alt" in held, "caps": "caps" in held, "num": "num" in held,
                          "want": None if want == "-" else [int(x, 16) for x in want.split("/")]})
    return cases


def check_key_table(ctx):
    """The native key test's cases on the page: each typed as a keyboard
    event while part two stands paused (so no program takes them), and
    asked of the show module's key table directly; the touch strip's keys
    pressed."""
    cases = read_key_cases()
    assert cases, f"no key cases in {KEY_CASES_FILE}"
    b = ctx.browser
    click_start(b, ctx.url + "?part=2")
    b.press("F9")
    wait_for(b, "document.getElementById('pause').textContent === 'Resume'", 5)
    got = b.evaluate(f"""{json.dumps(cases)}.map((c) => {{
        const direct = showModule.biosKey(c.code, c.shift, c.ctrl, c.alt, c.caps, c.num);
        if ({json.dumps(PAGE_KEYS)}.includes(c.code) || (c.code === 'Enter' && c.alt) ||
            ({json.dumps(SHOW_KEYS)}.includes(c.code) && !c.shift && !c.ctrl && !c.alt)) {{
          return {{ direct, typed: 'kept' }};
        }}
        qwStats.lastKey = 'not seen';
        document.dispatchEvent(new KeyboardEvent('keydown', {{
          code: c.code, shiftKey: c.shift, ctrlKey: c.ctrl, altKey: c.alt,
          modifierCapsLock: c.caps, modifierNumLock: c.num, bubbles: true, cancelable: true }}));
        return {{ direct, typed: qwStats.lastKey }};
    }})""")
    def shown(key):
        if key is None:
            return "nothing"
        return "/".join(f"{x:02X}" for x in key) if isinstance(key, list) else repr(key)
    wrong = []
    for c, g in zip(cases, got):
        for way in ("direct", "typed"):
            if g[way] != "kept" and g[way] != c["want"]:
                wrong.append(f"{c['what']} {way}: {shown(g[way])}, natively {shown(c['want'])}")
    # The touch strip's keys go the keyboard's way: each as the key alone
    # (its arrows Left and Right seek, as the keyboard's).
    strip = b.evaluate("""[...document.querySelectorAll('#key-strip button[data-code]')].map((k) => {
        qwStats.lastKey = 'not seen';
        const seeks = qwStats.seeks.length;
        k.click();
        return [k.dataset.code, qwStats.seeks.length > seeks ? 'seek' : qwStats.lastKey];
    })""")
    assert strip, "no key strip"
    alone = {c["code"]: c["want"] for c in cases
             if not (c["shift"] or c["ctrl"] or c["alt"] or c["caps"] or c["num"])}
    for code, key in strip:
        if code in SHOW_KEYS:
            if key != "seek":
                wrong.append(f"the strip's {code}: {shown(key)}, not a seek")
        elif code not in alone:
            wrong.append(f"the strip's {code}: no case of it alone in {KEY_CASES_FILE}")
        elif key != alone[code]:
            wrong.append(f"the strip's {code}: {shown(key)}, natively {shown(alone[code])}")
    assert not wrong, f"{len(wrong)} differ: " + "; ".join(wrong[:12])
    typed = sum(1 for g in got if g["typed"] != "kept")
    return (f"{len(cases)} cases equal natively, {typed} typed as keyboard events, "
            f"{len(cases) - typed} of the page's own keys asked of the key table; "
            f"the strip's {len(strip)} keys as typed")


# The options a visitor who knows the demo types; the page must not list
# them.
SECRET_OPTIONS = ("-NANXL", "-UNGSSZMB", "-ZOMBRIX")
# Sizes the cover must look right at: a phone upright, a desktop, a large
# screen.
COVER_VIEWS = [(390, 844), (1280, 960), (2560, 1440)]


def page_errors(events):
    """Console errors, uncaught exceptions and failed or refused loads among
    the protocol's events."""
    found = []
    for e in events:
        method, p = e.get("method"), e.get("params", {})
        if method == "Runtime.consoleAPICalled" and p.get("type") == "error":
            found.append("console: " + " ".join(str(a.get("value", a.get("description")))
                                                for a in p.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            found.append("exception: " + json.dumps(p.get("exceptionDetails", {}))[:300])
        elif method == "Log.entryAdded" and p["entry"].get("level") == "error":
            found.append("log: " + p["entry"].get("text", ""))
        elif method == "Network.responseReceived" and p["response"]["status"] >= 400:
            found.append(f"{p['response']['status']}: {p['response']['url']}")
        elif method == "Network.loadingFailed" and not p.get("canceled"):
            found.append(f"failed: {p.get('errorText')} ({p.get('type')})")
    return found


# Pictures of each size the VGA makes, on a 1280 x 960 picture: an axis
# filled by a whole factor is drawn at the picture's own size and enlarged
# by the browser (320 -> 1280, 640 -> 1280, 240 -> 960), the other drawn in
# full (200 -> 960, 400 -> 960, 720 -> 1280).
SCALING_CASES = [(320, 200, (320, 960)), (640, 400, (640, 960)), (320, 240, (320, 240)),
                 (720, 400, (1280, 960))]


def check_sharp_scaling(ctx):
    """Who draws: WebGL on a graphics card, the 2-D canvas where WebGL is
    drawn in software unless WebGL is asked for. The picture WebGL draws
    at fewer pixels than are shown looks as the one drawn at every pixel: a picture of pixels all unlike their
    neighbours, drawn both ways, pixel for pixel (a colour may be one step
    off where the rows blend: the two are interpolated over canvases of
    different widths)."""
    b = ctx.browser
    b.navigate(ctx.url)
    b.evaluate("""(() => {
        const holder = document.createElement('div');
        holder.style.cssText = 'position: fixed; left: 0; top: 0; width: 1280px; height: 960px;'
                             + ' z-index: 100; display: flex; background: #000';
        document.body.appendChild(holder);
        window.qwScalingHolder = holder; })()""")
    # Who draws: WebGL where a graphics card draws it; where it is drawn
    # in software the 2-D canvas, unless WebGL is asked for.
    chosen = b.evaluate("""(() => {
        const probe = document.createElement('canvas').getContext('webgl');
        const info = probe && probe.getExtension('WEBGL_debug_renderer_info');
        const gpu = probe ? probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER) : '';
        const kinds = {};
        for (const kind of ['auto', 'webgl', '2d']) {
          kinds[kind] = QwRenderer.create(document.createElement('canvas'), { kind }).kind;
        }
        return { gpu, kinds, page: window.qwStats.renderer }; })()""")
    # This Chromium runs with --disable-gpu: its WebGL is drawn in software.
    assert chosen["gpu"], "the browser has no WebGL"
    for kind, wanted in (("auto", "2d"), ("webgl", "webgl"), ("2d", "2d")):
        assert chosen["kinds"][kind] == wanted, \
            f"{kind} on {chosen['gpu']!r}: drawn by {chosen['kinds'][kind]}, {wanted} wanted"
    assert chosen["page"] == chosen["kinds"]["auto"], \
        f"the page draws with {chosen['page']} where its own choice is {chosen['kinds']['auto']}"
    seen = []
    for width, height, fewer in SCALING_CASES:
        shots = {}
        for full in (False, True):
            drawn = b.evaluate(f"""(async () => {{
                const holder = window.qwScalingHolder;
                holder.textContent = '';
                const canvas = document.createElement('canvas');
                holder.appendChild(canvas);
                const r = QwRenderer.create(canvas, {{ kind: 'webgl', fullSize: {str(full).lower()} }});
                const pixels = new Uint32Array({width} * {height});
                for (let i = 0; i < pixels.length; ++i) {{
                  pixels[i] = (Math.imul(i + 1, 2654435761) >>> 8) & 0xFFFFFF;
                }}
                r.show({{ width: {width}, height: {height}, pixels: pixels.buffer }});
                await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
                return {{ kind: r.kind, backing: [r.canvas.width, r.canvas.height] }};
            }})()""")
            assert drawn["kind"] == "webgl", f"{width}x{height}: drawn by {drawn['kind']}"
            wanted = [1280, 960] if full else list(fewer)
            assert drawn["backing"] == wanted, \
                f"{width}x{height}: drawn at {drawn['backing']}, {wanted} wanted"
            shots[full] = b.screenshot(0, 0, 1280, 960)
        diff = compare_pictures(shots[True], shots[False], tolerance=1)
        assert diff is None, f"{width}x{height} drawn at {fewer[0]}x{fewer[1]}: {diff}"
        seen.append(f"{width}x{height} at {fewer[0]}x{fewer[1]}")
    return (f"as drawn in full: {', '.join(seen)}; on {chosen['gpu']!r} the page draws with "
            f"{chosen['page']}")


def check_cover(ctx):
    """The cover: title, icons and picture load with no error; the page is
    installable; no secret word on the page; the controls that cannot act
    are off; it fits."""
    b = ctx.browser
    for domain in ("Runtime", "Log", "Network"):
        b.call(f"{domain}.enable")
    b.navigate(ctx.url)
    wait_for(b, "!document.getElementById('start').disabled", 60)
    # The service worker's copy of the site is made by then, so its loads
    # were seen too.
    wait_for(b, "window.qwStats.offline === 'kept'", 60)
    page = b.evaluate("""(async () => {
        const links = [...document.querySelectorAll('link[rel~=icon], link[rel=apple-touch-icon]')];
        const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
        const wanted = links.map((l) => ({ url: l.href, sizes: l.sizes.value || null }))
          .concat(manifest.icons.map((i) => ({ url: new URL(i.src, location.href).href,
                                               sizes: i.sizes })));
        const icons = await Promise.all(wanted.map(async (w) => {
          const r = await fetch(w.url);
          const picture = r.ok ? await createImageBitmap(await r.blob()) : null;
          return { url: w.url, sizes: w.sizes, status: r.status,
                   size: picture ? `${picture.width}x${picture.height}` : null };
        }));
        const art = document.getElementById('cover-art');
        return { title: document.title, heading: document.querySelector('h1').textContent,
                 icons, name: manifest.name,
                 art: [art.complete, art.naturalWidth, art.naturalHeight],
                 off: ['pause', 'shot'].filter((id) => document.getElementById(id).disabled),
                 text: document.documentElement.outerHTML };
    })()""")
    assert page["title"] == "The Quimblewortian", page["title"]
    assert page["heading"] == "The Quimblewortian", page["heading"]
    assert page["name"] == "The Quimblewortian", page["name"]
    assert page["art"] == [True, 320, 200], f"the cover's picture: {page['art']}"
    assert len(page["icons"]) >= 3, page["icons"]
    for icon in page["icons"]:
        assert icon["status"] == 200, icon
        assert icon["sizes"] in (None, icon["size"]), f"{icon['url']} is {icon['size']}: {icon}"
    assert page["off"] == ["pause", "shot"], f"live on the cover: {page['off']}"
    listed = [w for w in SECRET_OPTIONS if w.lower() in page["text"].lower()]
    assert not listed, f"the page lists {listed}"
    errors = page_errors(b.events)
    assert not errors, errors
    # Chromium's own verdict on the manifest, icons and service worker.
    install = b.call("Page.getInstallabilityErrors")["installabilityErrors"]
    assert not install, f"not installable: {install}"

    fits = []
    for width, height in COVER_VIEWS:
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
               deviceScaleFactor=1, mobile=width < 500)
        view = b.evaluate("""new Promise((resolve) => requestAnimationFrame(() => {
            const px = (id) => parseFloat(getComputedStyle(document.getElementById(id)).fontSize);
            const start = document.getElementById('start').getBoundingClientRect();
            const tall = [...document.querySelectorAll('#controls button')].filter((button) =>
              button.getBoundingClientRect().height > 2 * parseFloat(getComputedStyle(button).lineHeight || 20) + 16);
            resolve({ scroll: document.documentElement.scrollWidth, inner: innerWidth,
                      text: Math.min(px('blurb'), px('length')), start: [start.top, start.bottom],
                      height: innerHeight, wrapped: tall.map((button) => button.id) });
        }))""")
        where = f"{width}x{height}"
        assert view["scroll"] <= view["inner"], f"{where}: {view['scroll']} px wide"
        assert view["text"] >= 16, f"{where}: text of {view['text']} px"
        assert 0 <= view["start"][0] and view["start"][1] <= view["height"], \
            f"{where}: the start button at {view['start']}, the view {view['height']} px high"
        assert not view["wrapped"], f"{where}: {view['wrapped']} wrap"
        fits.append(where)
    return (f"title, {len(page['icons'])} icons and the cover's picture loaded, no error, "
            "installable; "
            f"fits {', '.join(fits)}")


def check_touch(ctx):
    """A phone: a tap starts, the strip stands below the picture, its Esc
    ends part one as the key does, a tap leaves the prompt."""
    b = ctx.browser
    b.emulate_phone()
    b.navigate(ctx.url + "?trace")
    wait_for(b, "!document.getElementById('start').disabled", 60)
    on_cover = b.evaluate("window.qwStats.touch()")
    assert on_cover == {"touching": True, "strip": False}, on_cover
    start = b.centre("#start")
    b.tap(start["x"], start["y"])
    wait_for(b, "window.qwStats.firstFrameMs !== null", 30)
    wait_for(b, "window.qwStats.virtualNs >= 4e9", 30)
    layout = b.evaluate("""(() => {
        const strip = document.getElementById('key-strip');
        const s = strip.getBoundingClientRect(), c = renderer.canvas.getBoundingClientRect();
        return { shown: !strip.hidden, stripTop: s.top, stripBottom: s.bottom,
                 pictureBottom: c.bottom, pictureWidth: c.width, width: innerWidth,
                 height: innerHeight };
    })()""")
    assert layout["shown"], "no key strip on a touch screen"
    assert layout["stripTop"] >= layout["pictureBottom"] - 0.5, f"the strip covers the picture: {layout}"
    assert layout["stripBottom"] <= layout["height"], f"the strip is off the screen: {layout}"
    assert layout["pictureWidth"] >= 0.95 * layout["width"], f"the picture is narrow: {layout}"

    esc = b.centre("#key-strip [data-code=Escape]")
    b.tap(esc["x"], esc["y"])
    wait_for(b, "window.qwStats.atPrompt", 120)
    taken = b.evaluate("window.qwStats.keysTaken")
    assert [k["part"] for k in taken] == ["qwpart1"] and taken[0]["count"] == 1, taken

    # At the prompt the picture stands but for the cursor: frames keep
    # coming, nearly all of them without an upload.
    time.sleep(0.5)
    before = b.evaluate("[window.qwStats.frameArrivals.length, window.qwStats.uploads]")
    time.sleep(1.5)
    after = b.evaluate("[window.qwStats.frameArrivals.length, window.qwStats.uploads]")
    frames, uploads = after[0] - before[0], after[1] - before[1]
    assert frames >= 60, f"{frames} frames in 1.5 s at the prompt"
    assert uploads <= frames // 4, f"{uploads} uploads for {frames} frames of a standing picture"

    screen = b.centre("#picture")
    b.tap(screen["x"], screen["y"])
    wait_for(b, "!document.getElementById('cover').hidden", 10)
    strip_after = b.evaluate("window.qwStats.touch().strip")
    assert not strip_after, "the key strip stays on the cover"

    ns = int(taken[0]["virtualNs"])
    at = f"{ns // 10**9}.{ns % 10**9:09d}"
    status, native = native_run(ctx.native, "", f"qwpart1@{at}:Esc")
    parts = b.evaluate("window.qwStats.parts")
    assert parts[-1]["status"] == status, f"native ended with {status}, the page {parts}"
    diff = first_difference(native, b.evaluate("window.qwStats.trace"))
    assert diff is None, f"the strip's Esc at {at} s: {diff}"
    return (f"strip below a {layout['pictureWidth']:.0f} px picture; its Esc at {at} s: "
            f"{native.count(chr(10))} trace lines equal the key's, status {status}; "
            f"{uploads} uploads for {frames} frames at the prompt; the cover back")


def check_offline(ctx):
    """Once visited, the site plays with the network gone."""
    b = ctx.browser
    with serve(ctx.site) as url:
        b.navigate(url)
        wait_for(b, "window.qwStats.offline === 'kept'", 60)
    # The server is gone, and the browser is told it is offline.
    b.call("Network.enable")
    b.call("Network.emulateNetworkConditions", offline=True, latency=0,
           downloadThroughput=-1, uploadThroughput=-1)
    click_start(b, url + "?part=2")
    wait_for(b, "window.qwStats.virtualNs >= 3e9", 30)
    state = b.evaluate("({ controlled: !!navigator.serviceWorker.controller,"
                       " audio: window.qwStats.audio(), shown: window.qwStats.shown })")
    assert state["controlled"], "the page is not the service worker's"
    assert state["audio"] == "running", state
    assert state["shown"] and state["shown"]["lit"] > 0, state
    return f"offline, part two plays ({state['shown']['mode']}, audio {state['audio']})"


def wait_across_loads(browser, condition, seconds):
    """Waits until a JavaScript condition holds in a page that may load
    again meanwhile (a new document ends any evaluation running in it)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if browser.evaluate(condition):
                return
        except cdp.ProtocolError:
            pass  # between two documents
        time.sleep(0.1)
    raise AssertionError(f"waited {seconds} s in vain for {condition}")


def check_plain_host(ctx):
    """A host without the isolation headers: the service worker gives the
    page the isolation its programs' shared memory needs, after one reload;
    where it cannot, the cover says so and nothing starts."""
    b = ctx.browser
    with serve(ctx.site, isolates=False) as url:
        b.navigate(url + "?part=2")
        first = b.evaluate("({ isolated: crossOriginIsolated, state: qwStats.isolation })")
        assert first == {"isolated": False, "state": "reloading"}, first
        wait_across_loads(b, "crossOriginIsolated && !document.getElementById('start').disabled", 60)
        loaded = b.evaluate("performance.getEntriesByType('navigation')[0].type")
        assert loaded == "reload", f"the isolated page came by {loaded}"
        box = b.centre("#start")
        b.click(box["x"], box["y"])
        wait_for(b, "window.qwStats.virtualNs >= 5e9", 30)
        # Esc in part two restarts the PC: the key reached the program.
        b.press("Escape")
        wait_for(b, "window.qwStats.keysTaken.length > 0", 10)
        wait_for(b, "window.qwStats.atPrompt", 30)
        state = b.evaluate("({ audio: window.qwStats.audio(), parts: window.qwStats.parts })")
        assert state["audio"] == "running", state
        assert state["parts"] == [{"part": "qwpart2", "status": 199}], state

        # A browser whose service worker answers nothing (as where none
        # may run): one reload, then a word on the cover.
        other = cdp.Browser(ctx.chromium)
        try:
            other.call("Network.enable")
            other.call("Network.setBypassServiceWorker", bypass=True)
            other.navigate(url)
            wait_across_loads(other, "window.qwStats.isolation === 'none' &&"
                                     " document.getElementById('start').textContent !== 'Loading…'",
                              60)
            cover = other.evaluate("({ button: document.getElementById('start').textContent,"
                                   " off: document.getElementById('start').disabled,"
                                   " note: document.getElementById('cover-note').textContent })")
        finally:
            other.close()
        assert cover["button"] == "Cannot play here" and cover["off"], cover
        assert "Cross-Origin-Opener-Policy" in cover["note"], cover
    return (f"isolated after one reload; part two played, Esc restarted it; without the "
            f"service worker: “{cover['button']}”")


def check_screenshot(ctx):
    """The Screenshot button and F12 save the frame on the screen as a PNG."""
    b = ctx.browser
    with tempfile.TemporaryDirectory(prefix="qw-downloads-") as folder:
        b.call("Browser.setDownloadBehavior", session=False, behavior="allow",
               downloadPath=folder, eventsEnabled=True)
        click_start(b, ctx.url + "?part=2")
        wait_for(b, "window.qwStats.virtualNs >= 3e9", 30)
        b.press("F9")   # the screen stands still while paused
        time.sleep(0.5)
        expected = base64.b64decode(b.evaluate("window.qwStats.shownRgb()"))
        shown = b.evaluate("window.qwStats.shown")
        saved = []
        for how in ("button", "F12"):
            if how == "button":
                box = b.centre("#shot")
                b.click(box["x"], box["y"])
            else:
                b.press("F12")
            begin = b.wait_event("Browser.downloadWillBegin", 10)
            done = b.wait_event("Browser.downloadProgress", 20,
                                lambda p, g=begin["guid"]: p["guid"] == g and
                                p["state"] in ("completed", "canceled"))
            assert done["state"] == "completed", f"{how}: the download was {done['state']}"
            name = begin["suggestedFilename"]
            assert name.startswith("quimblewortian-") and name.endswith(".png"), name
            picture = Image.open(os.path.join(folder, name))
            assert picture.size == (shown["width"], shown["height"]), \
                f"{how}: {picture.size}, the screen {shown['width']}x{shown['height']}"
            assert picture.convert("RGB").tobytes() == expected, f"{how}: not the frame shown"
            saved.append(name)
    return f"{len(saved)} PNGs of {shown['width']}x{shown['height']} equal the frame shown"


def check_keyboard_lock(ctx):
    """In full screen Esc is the demo's: the keyboard is locked, Esc reaches
    the program and full screen stays; out of it the lock is let go."""
    b = ctx.browser
    click_start(b, ctx.url)
    wait_for(b, "window.qwStats.virtualNs >= 2e9", 30)
    b.press("Enter", b.ALT)
    wait_for(b, "document.fullscreenElement !== null", 5)
    wait_for(b, "window.qwStats.keyboardLock !== null", 5)
    lock = b.evaluate("window.qwStats.keyboardLock")
    assert lock == "Escape", f"the keyboard lock: {lock}"
    b.press("Escape")
    wait_for(b, "window.qwStats.keysTaken.length > 0", 5)
    full = b.evaluate("document.fullscreenElement !== null")
    assert full, "Esc left full screen"
    b.press("Enter", b.ALT)
    wait_for(b, "document.fullscreenElement === null", 5)
    wait_for(b, "window.qwStats.keyboardLock === null", 5)
    return "Esc locked in full screen and taken by part one; let go outside it"


@contextlib.contextmanager
def sound_server():
    """A PulseAudio server of this test's own with one sink that plays to
    nowhere at the pace of a sound card, for a browser on a machine with no
    sound device (Firefox then never starts its audio). Yields the
    environment that points a program at it."""
    folder = tempfile.mkdtemp(prefix="qw-pulse-")
    socket_path = os.path.join(folder, "native")
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--use-pid-file=no", "--system=no",
         f"--load=module-native-protocol-unix socket={socket_path} auth-anonymous=1",
         "--load=module-null-sink sink_name=nowhere"],
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if server.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the private PulseAudio server did not start")
            time.sleep(0.05)
        yield {"PULSE_SERVER": f"unix:{socket_path}"}
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def check_firefox_watched(ctx):
    """The watched form in Firefox: sound running, frames at the VGA's rate
    and painted at most once a display refresh, typed keys reaching the
    program, the prompt and the cover back."""
    with sound_server() as sound:
        return firefox_watched(ctx, sound)


def firefox_watched(ctx, sound):
    firefox = marionette.Firefox(ctx.firefox, env=sound)
    try:
        # Nothing here takes minutes: a script that does fails, and says so.
        firefox.call("WebDriver:SetTimeouts", script=180000)
        firefox.navigate(ctx.url + "?scale=off")
        firefox.wait_for("!document.getElementById('start').disabled", 60)
        firefox.send_keys("#option", "-NANXL")
        firefox.click("#start")
        firefox.wait_for("window.qwStats.firstFrameMs !== null", 30)
        measured = firefox.run_async(f"""
            const done = arguments[arguments.length - 1];
            const s = window.qwStats;
            let refreshes = 0;
            const count = () => {{ ++refreshes; requestAnimationFrame(count); }};
            setTimeout(() => {{
              requestAnimationFrame(count);
              const from = performance.now(), heard = s.heard(), painted = s.painted;
              setTimeout(() => {{
                const to = performance.now();
                done({{ rate: {ARRIVAL_RATE_JS}(s.frameArrivals, from, to),
                        seconds: (to - from) / 1000, heard: s.heard() - heard,
                        painted: s.painted - painted, refreshes, audio: s.audio() }});
              }}, {REAL_TIME_SECONDS * 1000});
            }}, 1000);""")
        firefox.wait_for("window.qwStats.virtualNs >= 10.5e9", 40)
        for key in ("ArrowDown", "ArrowDown", "Enter"):
            firefox.press(key)
            time.sleep(0.3)
        firefox.wait_for("window.qwStats.atPrompt", 120)
        parts = firefox.run("return window.qwStats.parts")
        firefox.press("Enter")
        firefox.wait_for("!document.getElementById('cover').hidden", 10)
        note = firefox.run("return document.getElementById('cover-note').textContent")
    finally:
        firefox.close()
    rate = measured["rate"]
    assert measured["audio"] == "running", f"the audio context is {measured['audio']}"
    assert abs(measured["heard"] - measured["seconds"]) <= 0.1 * measured["seconds"], \
        f"{measured['heard']:.2f} s of sound heard in {measured['seconds']:.2f} s"
    assert abs(rate - VGA_70HZ) <= RATE_TOLERANCE * VGA_70HZ, \
        f"{rate:.2f} frames a second, {VGA_70HZ:.3f} wanted within 2 %"
    assert measured["painted"] <= measured["refreshes"] + 1, measured
    assert parts == [{"part": "qwpart1", "status": 199}], parts
    assert note == "The PC restarted.", note
    return (f"{rate:.2f} Hz, {measured['heard']:.2f} s heard in {measured['seconds']:.2f} s, "
            f"{measured['painted']} paints in {measured['refreshes']} refreshes; the keys reached "
            f"the cheat menu, the prompt and the cover back")


# Moments to seek to, each as an address gives it: in a scene, on part
# one's last frame, just past it (part two's first frame), on a chapter's
# first frame by its name, past the end.
def seek_cases(whole):
    def seconds(us):
        return f"{us // 10**6}.{us % 10**6:06d}"
    return [
        ("in the scroller", {"t": "1:05.5"}),
        ("part one's last frame", {"t": seconds(whole.part_one_us)}),
        ("just past part one", {"t": seconds(whole.part_one_us + 700)}),
        ("greetings' first frame", {"chapter": "greetings"}),
        ("past the end", {"t": "400"}),
    ]


def whole_show(ctx):
    if getattr(ctx, "whole", None) is None:
        ctx.whole = WholeShow(ctx.native)
    return ctx.whole


def check_seek_exact(ctx):
    """The test form from a moment: from the frame it lands on, each part's
    trace and sound are the native uninterrupted show's."""
    def run(query):
        ctx.browser.navigate(ctx.url + "?" + query)
        return ctx.browser.evaluate("window.qwDone", timeout_ms=600 * 1000)
    return seek_exact(ctx, run)


def check_firefox_seek_exact(ctx):
    """The same in Firefox."""
    firefox = marionette.Firefox(ctx.firefox)
    try:
        firefox.call("WebDriver:SetTimeouts", script=180000)

        def run(query):
            firefox.navigate(ctx.url + "?" + query)
            return firefox.run_async(
                "const done = arguments[arguments.length - 1];"
                "window.qwDone.then(done, e => done({error: String(e)}));")
        return seek_exact(ctx, run)
    finally:
        firefox.close()


def seek_exact(ctx, run):
    """The seek cases, each run by `run` (the page's query) to the page's
    result, held to the native show."""
    whole = whole_show(ctx)
    told = []
    for name, query in seek_cases(whole):
        result = run(urllib.parse.urlencode(dict(query, headless="", keepsound="")))
        assert result and "error" not in result, f"{name}: the page failed: {result}"
        start = result["start"]
        got = frame_lines(result["trace"])
        parts = {p["part"]: p for p in result["parts"]}
        assert list(parts) == ["qwpart1", "qwpart2"], f"{name}: {result['parts']}"
        assert result["status"] == 0, f"{name}: status {result['status']}"
        show_us = start["showNs"] // 1000
        for part in ("qwpart1", "qwpart2"):
            if part == "qwpart1":
                from_us = show_us if start["part"] != "qwpart2" else None
            else:
                from_us = (start["ns"] // 1000 if start["part"] == "qwpart2"
                           else max(0, show_us - whole.part_one_us))
            expected = whole.from_moment(part, from_us) if from_us is not None else []
            web = [text for text, _ in got.get(part, [])]
            diff = first_difference("\n".join(expected), "\n".join(web))
            assert diff is None, f"{name}, {part}: {diff}"
            first_us = int(expected[0].split()[1].replace(".", "")) if expected else None
            diff = sound_from(whole, part, parts[part]["sound"], first_us,
                              parts[part]["seekNs"] > 0)
            assert diff is None, f"{name}: {diff}"
        landed = ", ".join(f"{p} {len(got.get(p, []))}" for p in ("qwpart1", "qwpart2"))
        told.append(f"{name} ({start['where']}): {landed} lines")
    return "; ".join(told) + ", trace and sound equal"


def landing_us(whole, part, us):
    """The time of the part's first frame at or after `us`, as the native
    show has it, or None."""
    lines = whole.from_moment(part, us)
    return int(lines[0].split()[1].replace(".", "")) if lines else None


def check_seek_watched(ctx):
    """Watched: from the cheat menu a drag on the timeline goes to the
    uninterrupted show, which plays on from there with the native show's
    trace and sound (as handed to the page's sound); Page Down, then Left
    before it lands, go to the next chapter and 10 s before it, and land on
    the native show's frames."""
    whole = whole_show(ctx)
    b = ctx.browser
    start_in_cheat_menu(b, ctx.url + "?scale=off&trace&keepsound")
    track = b.evaluate("""(() => { const r = document.getElementById('track').getBoundingClientRect();
        return { left: r.left, width: r.width, y: r.top + r.height / 2,
                 live: document.getElementById('track').getAttribute('aria-disabled') }; })()""")
    assert track["live"] == "false", f"the timeline is not live during the show: {track}"
    # Near the end of part one, so that it ends and hands its trace on.
    target_s = (whole.part_one_us / 1e6 - 3.0)
    length_s = (whole.part_one_us + whole.lines["qwpart2"][-1][1]) / 1e6
    x1 = track["left"] + track["width"] * target_s / length_s
    b.drag(track["left"] + track["width"] * 0.5, track["y"], x1)
    wait_for(b, "window.qwStats.parts.length >= 1", 60)
    stats = b.evaluate("({ seeks: window.qwStats.seeks, landed: window.qwStats.landed,"
                       " parts: window.qwStats.parts, trace: window.qwStats.trace,"
                       " sounds: window.qwStats.sounds })")
    assert len(stats["seeks"]) == 1, stats["seeks"]
    seek_us = stats["seeks"][0]["showNs"] // 1000
    assert abs(seek_us / 1e6 - target_s) < 1.0, f"the drag went to {seek_us} us, not near {target_s} s"
    assert stats["parts"] == [{"part": "qwpart1", "status": 0}], \
        f"after the seek part one did not play on as the uninterrupted show: {stats['parts']}"
    expected = whole.from_moment("qwpart1", seek_us)
    web = [text for text, _ in frame_lines(stats["trace"]).get("qwpart1", [])]
    diff = first_difference("\n".join(expected), "\n".join(web))
    assert diff is None, f"from the drag's {seek_us} us: {diff}"
    first_us = landing_us(whole, "qwpart1", seek_us)
    diff = sound_from(whole, "qwpart1", stats["sounds"][0]["sound"], first_us, True)
    assert diff is None, f"the sound handed on from the drag: {diff}"

    # Part two plays; the keys, the second before the first has landed.
    wait_for(b, "window.qwStats.landed.length === 1 && window.qwStats.virtualNs > 0.5e9", 30)
    b.press("PageDown")
    b.press("ArrowLeft")
    wait_for(b, "window.qwStats.landed.length === 2", 60)
    stats = b.evaluate("({ seeks: window.qwStats.seeks, landed: window.qwStats.landed })")
    chapter, back = stats["seeks"][1], stats["seeks"][2]
    starts = {c[1]: int(c[3].replace(".", "")) + (whole.part_one_us if c[0] == "qwpart2" else 0)
              for c in whole.chapters if c[1] != "end"}
    name = chapter["where"].split()[0]
    assert name in starts and chapter["showNs"] // 1000 == starts[name], \
        f"Page Down went to {chapter}, not to a chapter's first frame"
    assert back["showNs"] == chapter["showNs"] - 10 * 10**9, f"Left from {chapter} went to {back}"
    landed = stats["landed"][1]
    back_us = back["showNs"] // 1000
    part = "qwpart1" if back_us <= whole.part_one_us else "qwpart2"
    in_part_us = back_us if part == "qwpart1" else back_us - whole.part_one_us
    want = landing_us(whole, part, in_part_us)
    assert landed["showNs"] == back["showNs"] and landed["part"] == part and \
        landed["virtualNs"] // 1000 == want, f"Left landed at {landed}, the native frame {part} {want} us"
    return (f"the drag from the cheat menu to {stats['seeks'][0]['where']}: {len(web)} trace lines "
            f"and the sound handed on equal native; Page Down to {chapter['where']}, Left to "
            f"{back['where']}, landed on {part}'s frame at {want} us")


# Addresses a visitor may be given that start nowhere, and what the cover
# must say about each.
BAD_STARTS = [
    ({"t": "2:61"}, "no moment"),
    ({"t": "-5"}, "no moment"),
    ({"chapter": "greeting"}, "which there is not; the chapters: initialization"),
    ({"chapter": "crash", "part": "2"}, "part two alone"),
]


def timeline_layout(b):
    """Where the picture, the timeline, the key strip and the controls
    stand, and whether the timeline is live."""
    return b.evaluate("""new Promise((resolve) => requestAnimationFrame(() => {
        const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                              return { top: r.top, bottom: r.bottom, left: r.left, right: r.right,
                                       shown: r.height > 0 }; };
        const c = renderer.canvas.getBoundingClientRect();
        resolve({ picture: { top: c.top, bottom: c.bottom }, timeline: box('timeline'),
                  strip: box('key-strip'), controls: box('controls'), width: innerWidth,
                  height: innerHeight, scroll: document.documentElement.scrollWidth,
                  live: document.getElementById('track').getAttribute('aria-disabled') === 'false' });
    }))""")


def check_seek_address(ctx):
    """?t= and ?chapter= on the cover: where the show will start, or why it
    cannot; the timeline's marks are the native build's chapters, off on
    the cover; running, the timeline stands between the picture and the
    key strip at every size, live."""
    whole = whole_show(ctx)
    b = ctx.browser
    b.navigate(ctx.url + "?t=2:31")
    wait_for(b, "!document.getElementById('start').disabled", 60)
    page = b.evaluate("""({ note: document.getElementById('cover-note').textContent,
        marks: [...document.querySelectorAll('#track-marks .mark')].map((m) => m.title),
        live: document.getElementById('track').getAttribute('aria-disabled') === 'false' })""")
    assert page["note"] == "The show starts at music 2:31.", page["note"]
    assert not page["live"], "the timeline is live on the cover"
    native_marks = []
    for program, name, _, ms in whole.chapters:
        if name == "end":
            continue
        us = int(ms.replace(".", "")) + (whole.part_one_us if program == "qwpart2" else 0)
        native_marks.append(f"{name} {us // 60000000}:{us // 1000000 % 60:02d}")
    assert page["marks"] == native_marks, f"the marks {page['marks']}, native {native_marks}"
    for query, says in BAD_STARTS:
        b.navigate(ctx.url + "?" + urllib.parse.urlencode(query))
        wait_for(b, "!document.getElementById('start').disabled", 60)
        cover = b.evaluate("[document.getElementById('cover-note').textContent,"
                           " document.getElementById('start').textContent]")
        assert says in cover[0] and cover[1] == "Start from the beginning", f"{query}: {cover}"
    b.navigate(ctx.url + "?headless&t=soon")
    result = b.evaluate("window.qwDone", timeout_ms=60000)
    assert "no moment" in result.get("error", ""), f"the test form from ?t=soon: {result}"

    # Running, at each size: under the picture, above the strip, live.
    b.navigate(ctx.url + "?chapter=closing")
    wait_for(b, "!document.getElementById('start').disabled", 60)
    box = b.centre("#start")
    b.click(box["x"], box["y"])
    wait_for(b, "window.qwStats.firstFrameMs !== null", 60)
    sizes = []
    for width, height in COVER_VIEWS:
        phone = width < 500
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
               deviceScaleFactor=1, mobile=phone)
        if phone:
            b.emulate_phone(width, height)
            now = b.centre("#time-now")
            b.tap(now["x"], now["y"])   # a finger: the key strip comes
        view = timeline_layout(b)
        where = f"{width}x{height}"
        t = view["timeline"]
        assert view["live"], f"{where}: the timeline is off while the show runs"
        assert t["shown"] and t["top"] >= view["picture"]["bottom"] - 0.5, \
            f"{where}: the timeline covers the picture: {view}"
        below = view["strip"] if phone else view["controls"]
        assert below["shown"] and t["bottom"] <= below["top"] + 0.5, \
            f"{where}: the timeline covers what is below it: {view}"
        assert view["controls"]["bottom"] <= view["height"] + 0.5 and view["scroll"] <= width, \
            f"{where}: off the screen: {view}"
        sizes.append(where)
    return (f"the cover's note and {len(native_marks)} marks as native, {len(BAD_STARTS)} bad "
            f"addresses told; between the picture and what is below it at {', '.join(sizes)}")


def check_firefox(ctx):
    """The test form in Debian's Firefox too: the whole show's trace."""
    status, native = native_run(ctx.native, "", "")
    firefox = marionette.Firefox(ctx.firefox)
    try:
        firefox.navigate(ctx.url + "?headless")
        result = firefox.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.qwDone.then(done, e => done({error: String(e)}));")
    finally:
        firefox.close()
    assert result and "error" not in result, f"the page failed: {result}"
    statuses = [(p["part"], p["status"]) for p in result["parts"]]
    assert statuses[-1][1] == status, f"native ended with {status}, Firefox {statuses}"
    diff = first_difference(native, result["trace"])
    assert diff is None, diff
    return f"{native.count(chr(10))} trace lines equal"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True, help="the built site (build-web/wasm/site)")
    parser.add_argument("--native", required=True, help="the native build tree (build)")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--firefox", default="/usr/bin/firefox-esr")
    parser.add_argument("--only", default="", help="run only checks whose name holds this")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.native, "demo", "quimbo")):
        print(f"browser_test: no native build in {args.native} (run scripts/test.sh)",
              file=sys.stderr)
        return 2

    checks = [("whole show: web trace equals native", check_whole_show)]
    for name, option, keys in KEY_CASES:
        checks.append((f"{name}: web trace equals native",
                       partial(check_keys, option=option, keys=keys)))
    checks.append(("canvas pictures equal native dumps", check_pictures))
    checks.append(("ends: status, messages and the prompt's screen equal native", check_ends))
    checks.append(("real time: 70 Hz frames, audio running, pause, full screen",
                   check_real_time))
    checks.append(("watched: option field, keys, restart, prompt", check_watched_keys))
    checks.append(("key table: the native key cases typed on the page", check_key_table))
    checks.append(("cover: title, icons, no error, fits every size", check_cover))
    checks.append(("drawing: WebGL on a card, else 2-D; sharp scaling shown the same",
                   check_sharp_scaling))
    checks.append(("touch 390x844: tap, key strip, strip Esc as the key's, prompt", check_touch))
    checks.append(("offline: the kept site plays with no network", check_offline))
    checks.append(("plain host: isolated by the service worker, else a word on the cover",
                   check_plain_host))
    checks.append(("screenshot: the button and F12 save the frame shown", check_screenshot))
    checks.append(("full screen: the keyboard lock keeps Esc for the demo", check_keyboard_lock))
    checks.append(("seek: from ?t= and ?chapter= the trace and sound equal native",
                   check_seek_exact))
    checks.append(("seek address: ?t=, ?chapter=, mistakes, marks, the timeline's place",
                   check_seek_address))
    checks.append(("seek watched: a drag from the cheat menu, Page Down, Left", check_seek_watched))
    checks.append(("Firefox: whole show, web trace equals native", check_firefox))
    checks.append(("Firefox watched: sound, pacing, keys, prompt", check_firefox_watched))
    checks.append(("Firefox seek: from ?t= and ?chapter= the trace and sound equal native",
                   check_firefox_seek_exact))
    checks = [c for c in checks if args.only in c[0]]

    passed = failed = 0
    with serve(args.site) as url:
        class Context:
            pass
        ctx = Context()
        ctx.url, ctx.native, ctx.firefox, ctx.site = url, args.native, args.firefox, args.site
        ctx.chromium = args.chromium
        for name, check in checks:
            # A fresh browser for each check: nothing carries over.
            ctx.browser = cdp.Browser(args.chromium)
            started = time.monotonic()
            try:
                detail = check(ctx)
                passed += 1
                print(f"PASS {name}: {detail} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure is reported
                failed += 1
                kind = "" if isinstance(e, AssertionError) else f"{type(e).__name__}: "
                print(f"FAIL {name}: {kind}{e}", flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
            finally:
                ctx.browser.close()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
