#!/usr/bin/env python3
"""The web form against the native build, in Debian's headless Chromium
(and Firefox for the whole show):

  - the test form's trace of the whole show equals the native headless
    trace of the same show, line for line, in Chromium and in Firefox; so
    do those with an option and typed keys (the cheat menu's secret part,
    Esc during part one);
  - the canvas at three moments of each part equals, pixel for pixel, the
    native dumps taken at the same virtual times (scaling off);
  - watched in real time, part two's frames reach the page at the VGA's
    70 Hz (within 2 %) with the audio context running; the pause key stops
    picture and sound and starts them again; Alt+Enter goes full screen;
  - watched, an option typed in the cover's field and keys pressed on the
    keyboard reach the program (the cheat menu's secret part, which ends in
    a restart), then the DOS prompt stands on the screen until a key, and
    the cover comes back.

Run by scripts/web.sh --test; prints one line per check and a closing
'N passed, N failed' line.
"""

import argparse
import contextlib
import http.server
import os
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse
import zlib
from functools import partial

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import marionette  # noqa: E402

VGA_70HZ = 25175000 / (800 * 449)   # mode 13h and 80 x 25 text: 70.086 Hz
RATE_TOLERANCE = 0.02
REAL_TIME_SECONDS = 5.0
SHOT_SECONDS = [5, 60, 130]          # three moments in each part

# Typed keys with the option they go with: the cheat menu's third item is
# the real secret part; Esc forty seconds into part one ends the show early.
KEY_CASES = [
    ("cheat menu, secret part", "-NANXL", "11:Down 11.5:Down 12:Enter"),
    ("Esc at 40 s", "", "40:Esc"),
]


# ---- helpers -------------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(site):
    """The site on 127.0.0.1 on a free port, in this process."""
    handler = partial(QuietHandler, directory=site)
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


def native_run(native_build, option, keys, extra_env=None):
    """The native launcher's headless run: (exit status, trace text)."""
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


def first_difference(expected, actual):
    a, b = expected.splitlines(), actual.splitlines()
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"line {i + 1}: native {x!r}, web {y!r}"
    if len(a) != len(b):
        return f"native has {len(a)} lines, web {len(b)}"
    return None


def read_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"PNG of depth {depth}, colour type {colour} not read here")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else upleft
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def compare_pictures(native_png, web_png):
    """None when equal, else what differs."""
    w1, h1, a = read_png(native_png)
    w2, h2, b = read_png(web_png)
    if (w1, h1) != (w2, h2):
        return f"native is {w1}x{h1}, web {w2}x{h2}"
    differing = [(x, y) for y in range(h1) for x in range(w1) if a[y][x] != b[y][x]]
    if differing:
        x, y = differing[0]
        return (f"{len(differing)} pixels differ, first at ({x}, {y}): "
                f"native {a[y][x]}, web {b[y][x]}")
    return None


# ---- the checks ------------------------------------------------------------

def check_whole_show(ctx):
    status, native = native_run(ctx.native, "", "")
    result = web_run(ctx.browser, ctx.url)
    web_status = result["parts"][-1]["status"]
    assert [p["part"] for p in result["parts"]] == ["qwpart1", "qwpart2"], result["parts"]
    assert web_status == status, f"native ended with {status}, web with {web_status}"
    assert native.count("\n") > 20000, "the native show is too short to compare"
    diff = first_difference(native, result["trace"])
    assert diff is None, diff
    return f"{native.count(chr(10))} trace lines equal"


def check_keys(ctx, option, keys):
    status, native = native_run(ctx.native, option, keys)
    result = web_run(ctx.browser, ctx.url, option=option, keys=keys)
    web_status = result["parts"][-1]["status"]
    assert web_status == status, f"native ended with {status}, web with {web_status}"
    diff = first_difference(native, result["trace"])
    assert diff is None, diff
    return f"{native.count(chr(10))} trace lines equal, status {status}"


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


def arrivals(browser, from_expr, seconds):
    return browser.evaluate(f"""(() => {{
        const from = {from_expr}, to = from + {seconds * 1000};
        return window.qwStats.frameArrivals.filter(t => t >= from && t < to).length;
    }})()""")


def check_real_time(ctx):
    browser = ctx.browser
    click_start(browser, ctx.url + "?part=2")
    # A second's settling after the first frame, then five seconds counted.
    time.sleep(1.0 + REAL_TIME_SECONDS + 0.5)
    frames = arrivals(browser, "window.qwStats.firstFrameMs + 1000", REAL_TIME_SECONDS)
    stats = browser.evaluate("(() => { const s = window.qwStats; return { audio: s.audioState,"
                             " painted: s.painted, firstFrame: s.firstFrameMs - s.clickMs };"
                             " })()")
    rate = frames / REAL_TIME_SECONDS
    assert stats["audio"] == "running", f"the audio context is {stats['audio']}"
    assert abs(rate - VGA_70HZ) <= RATE_TOLERANCE * VGA_70HZ, \
        f"{rate:.2f} frames a second, {VGA_70HZ:.3f} wanted within 2 %"
    assert stats["painted"] > 0, "nothing was painted"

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


def check_watched_keys(ctx):
    browser = ctx.browser
    browser.navigate(ctx.url + "?scale=off")
    wait_for(browser, "!document.getElementById('start').disabled", 60)
    field = browser.centre("#option")
    browser.click(field["x"], field["y"])
    browser.type_text("-NANXL")
    box = browser.centre("#start")
    browser.click(box["x"], box["y"])
    # The cheat menu stands from about 9 s of part one on and waits.
    wait_for(browser, "window.qwStats.virtualNs >= 10.5e9", 40)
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
    checks.append(("real time: 70 Hz frames, audio running, pause, full screen",
                   check_real_time))
    checks.append(("watched: option field, keys, restart, prompt", check_watched_keys))
    checks.append(("Firefox: whole show, web trace equals native", check_firefox))
    checks = [c for c in checks if args.only in c[0]]

    passed = failed = 0
    with serve(args.site) as url:
        class Context:
            pass
        ctx = Context()
        ctx.url, ctx.native, ctx.firefox = url, args.native, args.firefox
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
