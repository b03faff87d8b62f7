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
    counted), one after the other in this run; and their ratio.
"""

import argparse
import os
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


def click_start(browser, url):
    browser.navigate(url)
    browser_test.wait_for(browser, "!document.getElementById('start').disabled", 60)
    box = browser.centre("#start")
    browser.click(box["x"], box["y"])
    browser_test.wait_for(browser, "window.qwStats.firstFrameMs !== null", 30)
    return browser.evaluate("window.qwStats.firstFrameMs - window.qwStats.clickMs")


def cpu_ticks(session):
    """User and system clock ticks of every process in a session."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:   # field 6 of stat: the session id
            total += int(fields[11]) + int(fields[12])
    return total


def share_over(session, from_s, seconds, started):
    """Percent of one core the session spent from `from_s` to `from_s +
    seconds` after `started` (time.monotonic())."""
    time.sleep(max(0.0, started + from_s - time.monotonic()))
    before, t0 = cpu_ticks(session), time.monotonic()
    time.sleep(seconds)
    after, t1 = cpu_ticks(session), time.monotonic()
    return 100.0 * (after - before) / os.sysconf("SC_CLK_TCK") / (t1 - t0)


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


def chromium_share(chromium, url):
    browser = cdp.Browser(chromium)
    try:
        browser.call("Emulation.setDeviceMetricsOverride", width=CHROMIUM_VIEW[0],
                     height=CHROMIUM_VIEW[1], deviceScaleFactor=1, mobile=False)
        click_start(browser, url + "?part=2")
        started = time.monotonic()
        share = share_over(browser.process.pid, SCENE_FROM_S, SCENE_SECONDS, started)
        seen = browser.evaluate("({ painted: window.qwStats.painted, uploads: window.qwStats.uploads,"
                                " frames: window.qwStats.frameArrivals.length,"
                                " renderer: window.qwStats.renderer,"
                                " picture: (() => { const r = renderer.canvas"
                                ".getBoundingClientRect(); return `${r.width}x${r.height}`; })() })")
    finally:
        browser.close()
    return share, seen


def native_share(native):
    """The native launcher's window, part two, under an Xvfb of its own."""
    demo = os.path.join(native, "demo")
    env = dict(os.environ, VPC_DISPLAY="window")
    for name in ("VPC_KEYS", "VPC_TRACE", "VPC_DUMP_DIR", "VPC_CAPTURE", "VPC_WINDOW"):
        env.pop(name, None)
    process = subprocess.Popen(
        ["xvfb-run", "-a", "-s", f"-screen 0 {XVFB_SCREEN}", "./quimbo", "--part=2"],
        cwd=demo, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return share_over(process.pid, SCENE_FROM_S, SCENE_SECONDS, time.monotonic())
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
    parser.add_argument("--runs", type=int, default=3, help="click-to-frame runs")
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
        page, seen = chromium_share(args.chromium, url)

    have_native = shutil.which("xvfb-run") and os.path.exists(os.path.join(args.native, "demo", "quimbo"))
    window = native_share(args.native) if have_native else None

    print(f"site files: {raw} bytes; as sent: {br} bytes with brotli, {gz} with gzip")
    print(f"transferred, first visit to first frame: {statistics.median(to_frame):.0f} bytes "
          f"(median of {len(to_frame)}); to the whole site kept offline: "
          f"{statistics.median(to_kept):.0f} bytes")
    print(f"click to first frame: median {statistics.median(firsts):.0f} ms of "
          f"{len(firsts)} runs ({', '.join(f'{t:.0f}' for t in firsts)})")
    print(f"CPU share, {SCENE_SECONDS:.0f} s of part two from {SCENE_FROM_S:.0f} s, "
          "percent of one core:")
    print(f"  Chromium (headless, {seen['renderer']}, picture {seen['picture']}): {page:.1f} % "
          f"({seen['frames']} frames came, {seen['painted']} painted, {seen['uploads']} uploads)")
    if window is None:
        print("  native window: not measured (needs xvfb-run and a native build)")
    else:
        print(f"  native window (Xvfb {XVFB_SCREEN}, X server counted): {window:.1f} %")
        print(f"  ratio Chromium / native: {page / window:.2f}" if window > 0 else
              "  ratio: the native window used no measurable CPU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
