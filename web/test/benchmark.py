#!/usr/bin/env python3
"""Figures of the web form in Debian's headless Chromium beside the native
window (a benchmark, not a test: it prints, it asserts nothing):

  - the site's size, as files and as their .gz and .br copies, and the
    bytes that travelled (counted by the server) from a new visitor's
    first request to the first frame, and until the service worker has
    kept the whole site;
  - the time from the click on the cover to the first frame on the canvas;
  - the CPU share (every process, in percent of one core) of the same 20 s
    of part two's music-synchronised scene, watched in real time: Chromium
    drawing the page with its picture at 1280 x 960, and the native
    launcher's window of the same size under its own Xvfb (the X server
    counted), one after the other in this run; and their ratio; and each
    by process and thread. Both play their sound to a PulseAudio server of
    their own with a sink that plays to nowhere at a sound card's pace
    (without one the native window plays silently, having no device), and
    that server is counted as the X server is. With the page's share come
    its sound's underruns (the sound came late: how often, and the silence
    they cost) since part two started.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.dirname(here))
import browser_test  # noqa: E402
import cdp  # noqa: E402
import serve  # noqa: E402

SCENE_FROM_S = 5.0       # part two's scene with the music starts within a second
SCENE_SECONDS = 20.0
# The native window under Xvfb at 1280 x 1024 opens at 1280 x 960; the
# page's view leaves that for the picture above its controls.
XVFB_SCREEN = "1280x1024x24"
CHROMIUM_VIEW = (1280, 1020)
SOUND_SERVER = "pulseaudio"   # its command name


def click_start(browser, url):
    browser.navigate(url)
    browser_test.wait_for(browser, "!document.getElementById('start').disabled", 60)
    box = browser.centre("#start")
    browser.click(box["x"], box["y"])
    browser_test.wait_for(browser, "window.qwStats.firstFrameMs !== null", 30)
    return browser.evaluate("window.qwStats.firstFrameMs - window.qwStats.clickMs")


def session_threads(sessions):
    """User and system clock ticks of every thread of every process in the
    sessions, by (process, thread): the process by its Chromium --type= (the
    browser has none) or its command name, the thread by its name; a
    process's threads that ended are one more."""
    ticks = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) not in sessions:  # field 6 of stat: the session id
                continue
            unnamed = int(fields[11]) + int(fields[12])
            # Chromium's children write their arguments over as one line.
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                kind = re.search(rb"--type=([\w-]+)", f.read())
            with open(f"/proc/{pid}/comm") as f:
                process = f.read().strip()
            if kind:
                process = kind.group(1).decode()
            elif process == "chromium":
                process = "browser"
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    text = f.read()
                name = text[text.index("(") + 1:text.rindex(")")]
                fields = text.rsplit(")", 1)[1].split()
                key = (process, name)
                ticks[key] = ticks.get(key, 0) + int(fields[11]) + int(fields[12])
                unnamed -= int(fields[11]) + int(fields[12])
            # The process's own count has its ended threads too.
            key = (process, "ended threads")
            ticks[key] = ticks.get(key, 0) + max(0, unnamed)
        except (OSError, ValueError):
            continue
    return ticks


def share_over(sessions, from_s, seconds, started):
    """Percent of one core the sessions spent from `from_s` to `from_s +
    seconds` after `started` (time.monotonic()): in all, and by process and
    thread."""
    time.sleep(max(0.0, started + from_s - time.monotonic()))
    before, t0 = session_threads(sessions), time.monotonic()
    time.sleep(seconds)
    after, t1 = session_threads(sessions), time.monotonic()
    scale = 100.0 / os.sysconf("SC_CLK_TCK") / (t1 - t0)
    by_thread = {key: (n - before.get(key, 0)) * scale for key, n in after.items()}
    return sum(by_thread.values()), by_thread


def sound_share(by_thread):
    return sum(share for (process, _), share in by_thread.items() if process == SOUND_SERVER)


def print_threads(by_thread, at_least=0.1):
    """The threads that took at least `at_least` percent, most first."""
    by_process = {}
    for (process, _), share in by_thread.items():
        by_process[process] = by_process.get(process, 0.0) + share
    for process, total in sorted(by_process.items(), key=lambda kv: -kv[1]):
        threads = sorted(((name, share) for (p, name), share in by_thread.items()
                          if p == process and share >= at_least), key=lambda kv: -kv[1])
        listed = ", ".join(f"{name} {share:.1f}" for name, share in threads)
        print(f"    {process}: {total:.1f} %" + (f" ({listed})" if listed else ""))


def site_sizes(site):
    raw = gz = br = 0
    for folder, _, names in os.walk(site):
        for name in names:
            if name.endswith((".gz", ".br")):
                continue
            path = os.path.join(folder, name)
            size = os.path.getsize(path)
            raw += size
            # A file without a copy travels as it is.
            gz += os.path.getsize(path + ".gz") if os.path.exists(path + ".gz") else size
            br += os.path.getsize(path + ".br") if os.path.exists(path + ".br") else size
    return raw, gz, br


def sound_server_session(sound):
    """The session of the sound server that `sound` (its environment)
    points at: the server started it."""
    socket_path = sound["PULSE_SERVER"].split(":", 1)[1].encode()
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if socket_path in f.read():
                    return os.getsid(int(pid))
        except (OSError, ValueError):
            continue
    raise RuntimeError("the sound server is not running")


def chromium_share(chromium, url, sound):
    browser = cdp.Browser(chromium, env=dict(os.environ, **sound))
    try:
        browser.call("Emulation.setDeviceMetricsOverride", width=CHROMIUM_VIEW[0],
                     height=CHROMIUM_VIEW[1], deviceScaleFactor=1, mobile=False)
        click_start(browser, url + "?part=2")
        started = time.monotonic()
        share, by_thread = share_over({browser.process.pid, sound_server_session(sound)},
                                      SCENE_FROM_S, SCENE_SECONDS, started)
        seen = browser.evaluate("({ painted: window.qwStats.painted, uploads: window.qwStats.uploads,"
                                " frames: window.qwStats.frameArrivals.length,"
                                " renderer: window.qwStats.renderer, audio: window.qwStats.audio(),"
                                " underruns: window.qwStats.underruns(),"
                                " picture: (() => { const r = renderer.canvas"
                                ".getBoundingClientRect(); return `${r.width}x${r.height}`; })() })")
    finally:
        browser.close()
    return share, by_thread, seen


def native_share(native, sound):
    """The native launcher's window, part two, under an Xvfb of its own."""
    demo = os.path.join(native, "demo")
    env = dict(os.environ, VPC_DISPLAY="window", **sound)
    for name in ("VPC_KEYS", "VPC_TRACE", "VPC_DUMP_DIR", "VPC_CAPTURE", "VPC_WINDOW"):
        env.pop(name, None)
    process = subprocess.Popen(
        ["xvfb-run", "-a", "-s", f"-screen 0 {XVFB_SCREEN}", "./quimbo", "--part=2"],
        cwd=demo, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return share_over({process.pid, sound_server_session(sound)},
                          SCENE_FROM_S, SCENE_SECONDS, time.monotonic())
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--native", required=True, help="the native build tree (build)")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--runs", type=int, default=3,
                        help="click-to-frame runs (0: only the CPU shares)")
    args = parser.parse_args()

    raw, gz, br = site_sizes(args.site)
    with serve.serve(args.site) as url:
        firsts, to_frame, to_kept = [], [], []
        for _ in range(args.runs):
            browser = cdp.Browser(args.chromium)
            try:
                serve.SiteHandler.sent_bytes = 0
                firsts.append(click_start(browser, url))
                to_frame.append(serve.SiteHandler.sent_bytes)
                browser_test.wait_for(browser, "window.qwStats.offline === 'kept'", 60)
                to_kept.append(serve.SiteHandler.sent_bytes)
            finally:
                browser.close()
        with browser_test.sound_server() as sound:
            page, page_threads, seen = chromium_share(args.chromium, url, sound)

    have_native = shutil.which("xvfb-run") and os.path.exists(os.path.join(args.native, "demo", "quimbo"))
    window, window_threads = None, None
    if have_native:
        with browser_test.sound_server() as sound:
            window, window_threads = native_share(args.native, sound)

    print(f"site files: {raw} bytes; as sent: {br} bytes with brotli, {gz} with gzip")
    if firsts:
        print(f"transferred, first visit to first frame: {statistics.median(to_frame):.0f} bytes "
              f"(median of {len(to_frame)}); to the whole site kept offline: "
              f"{statistics.median(to_kept):.0f} bytes")
        print(f"click to first frame: median {statistics.median(firsts):.0f} ms of "
              f"{len(firsts)} runs ({', '.join(f'{t:.0f}' for t in firsts)})")
    # The machine's other work shows in both shares: the load says how much.
    print(f"CPU share, {SCENE_SECONDS:.0f} s of part two from {SCENE_FROM_S:.0f} s, "
          "percent of one core (load average %.2f %.2f %.2f):" % os.getloadavg())
    print(f"  Chromium (headless, {seen['renderer']}, picture {seen['picture']}, sound "
          f"{seen['audio']}; the sound server counted): {page:.1f} % "
          f"({seen['frames']} frames came, {seen['painted']} painted, {seen['uploads']} uploads; "
          f"sound underruns since the start: {seen['underruns']['count']}, "
          f"{seen['underruns']['ms']} ms)")
    print_threads(page_threads)
    if window is None:
        print("  native window: not measured (needs xvfb-run and a native build)")
    else:
        print(f"  native window (Xvfb {XVFB_SCREEN}; the X and sound servers counted): "
              f"{window:.1f} %")
        print_threads(window_threads)
        print(f"  ratio Chromium / native: {page / window:.2f}" if window > 0 else
              "  ratio: the native window used no measurable CPU")
        # How each program asks for its sound changes what the server does.
        alone = page - sound_share(page_threads), window - sound_share(window_threads)
        print(f"  without the sound servers: {alone[0]:.1f} % and {alone[1]:.1f} %, ratio "
              f"{alone[0] / alone[1]:.2f}" if alone[1] > 0 else
              "  without the sound servers: the native window used no measurable CPU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
