#!/usr/bin/env python3
"""Figures of the web form in Debian's headless Chromium (a benchmark, not a
test: it prints, it asserts nothing):

  - the bytes the page loads: as served here (python3's http.server sends
    no compression) and gzip-compressed, as a compressing server sends them;
  - the time from the click on the cover to the first frame on the canvas;
  - Chromium's CPU share (all its processes, in percent of one core) over
    20 s of part two's music-synchronised scene, watched in real time.
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import cdp  # noqa: E402

SCENE_FROM_S = 5.0       # part two's scene with the music starts within a second
SCENE_SECONDS = 20.0


def click_start(browser, url):
    browser.navigate(url)
    browser_test.wait_for(browser, "!document.getElementById('start').disabled", 60)
    box = browser.evaluate("(() => { const r = document.getElementById('start')"
                           ".getBoundingClientRect(); return {x: r.x + r.width / 2,"
                           " y: r.y + r.height / 2}; })()")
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--runs", type=int, default=3, help="click-to-frame runs")
    args = parser.parse_args()

    raw = packed = 0
    for folder, _, names in os.walk(args.site):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            raw += len(data)
            packed += len(gzip.compress(data, 9))

    with browser_test.serve(args.site) as url:
        firsts = []
        loaded = None
        for _ in range(args.runs):
            browser = cdp.Browser(args.chromium)
            try:
                firsts.append(click_start(browser, url))
                loaded = browser.evaluate(
                    "performance.getEntriesByType('navigation').concat("
                    "performance.getEntriesByType('resource'))"
                    ".reduce((n, e) => n + e.transferSize, 0)")
            finally:
                browser.close()

        browser = cdp.Browser(args.chromium)
        try:
            click_start(browser, url + "?part=2")
            time.sleep(SCENE_FROM_S)
            before, started = cpu_ticks(browser.process.pid), time.monotonic()
            time.sleep(SCENE_SECONDS)
            after, elapsed = cpu_ticks(browser.process.pid), time.monotonic() - started
            painted = browser.evaluate("window.qwStats.painted")
        finally:
            browser.close()

    share = 100.0 * (after - before) / os.sysconf("SC_CLK_TCK") / elapsed
    print(f"site files: {raw} bytes, {packed} bytes gzip-compressed (limit 3 MB)")
    print(f"page load as served by http.server: {loaded} bytes transferred")
    print(f"click to first frame: median {statistics.median(firsts):.0f} ms of "
          f"{len(firsts)} runs ({', '.join(f'{t:.0f}' for t in firsts)})")
    print(f"Chromium CPU share, {SCENE_SECONDS:.0f} s of part two's scene: {share:.1f} % of "
          f"one core ({painted} frames painted in all)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
