#!/usr/bin/env python3
"""What one stretch of a show costs in a window, for one or more builds
side by side: the launcher runs under its own Xvfb (1280x1024, the window
1280x960); from FROM to FROM+SECONDS of real time the CPU time of every
process of the run (the X server, the launcher, the part) is summed and
given as a share of one core (and split: the X server, the launcher, the
part), and the peak resident size (VmHWM) of the launcher (which holds the window) and of the parts is noted over the
whole run. The pictures put on the screen in the stretch are counted, so
that a figure for a scene that changes every frame shows it did (70 a
second at the VGA's 70 Hz).

With --floor ROWS the run is the build's bench/bench_upload_floor instead
(a bare window surface sending ROWS of its 960 rows a frame), measured the
same way, X server and all, over the same stretch: the like-for-like floor.

usage: scene-share.py [--keys KEYS] [--remove FILE] [--args ARGS] [--until T]
                      [--runs N] [--floor ROWS] FROM SECONDS BUILD_DIR...
  --keys    VPC_KEYS for the run (default: none)
  --remove  a demo file to take away first (e.g. to stop at a check)
  --args    quimbo's arguments, e.g. --part=2
  --until   end the run this many seconds after its start (default FROM+SECONDS+1)
  --runs    runs of each build, taken in turn; the median share is printed
            with every run's beside it (default 1)
  --floor   measure the upload floor of ROWS rows instead of the show
"""
import argparse, os, shutil, subprocess, sys, tempfile, time

INNER = r'''
import os, signal, subprocess, sys, time
demo, keys, command, start, length, until, presents = sys.argv[1], sys.argv[2], sys.argv[3].split(), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]
root = os.getppid()  # xvfb-run: the X server and this run are its children
tick = os.sysconf("SC_CLK_TCK")
def tree():
    kids = {}
    for p in os.listdir("/proc"):
        if not p.isdigit(): continue
        try:
            f = open(f"/proc/{p}/stat").read()
        except OSError: continue
        r = f.rindex(")"); fields = f[r + 2:].split()
        kids.setdefault(int(fields[1]), []).append((int(p), f[f.index("(") + 1:r], int(fields[11]) + int(fields[12]) + int(fields[13]) + int(fields[14])))
    # This watcher is left out: its looking costs nothing of the show's.
    out, todo = [], [root]
    while todo:
        for pid, name, cpu in kids.get(todo.pop(), []):
            if pid != os.getpid(): out.append((pid, name, cpu))
            todo.append(pid)
    return out
env = dict(os.environ, SDL_AUDIODRIVER="dummy", QW_PRESENT_LOG=presents)
# Notes the monotonic time of each picture put on the screen.
env["LD_PRELOAD"] = os.path.join(os.path.dirname(presents), "present_log.so")
if keys: env["VPC_KEYS"] = keys
t0 = time.monotonic()
run = subprocess.Popen(command, cwd=demo, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peaks = {}
def note():
    for pid, name, _ in tree():
        if name.startswith("quimbo") or name.startswith("qwpart"):
            try:
                for line in open(f"/proc/{pid}/status"):
                    if line.startswith("VmHWM:"): peaks[name] = max(peaks.get(name, 0), int(line.split()[1]))
            except OSError: pass
def wait_until(t):
    while time.monotonic() - t0 < t and run.poll() is None:
        note(); time.sleep(1.0)
wait_until(start)
t0_tree, w0 = tree(), time.monotonic()
wait_until(start + length)
t1_tree, w1 = tree(), time.monotonic()
c0, c1 = sum(c for _, _, c in t0_tree), sum(c for _, _, c in t1_tree)
# Who spent it: the X server, the launcher, the parts (a part started in
# the stretch counts from nothing).
before = {pid: cpu for pid, _, cpu in t0_tree}
each = {}
for pid, name, cpu in t1_tree:
    who = "X" if name.startswith("Xvfb") else "part" if name.startswith("qwpart") else "launcher" if name.startswith("quimbo") else "other"
    each[who] = each.get(who, 0) + cpu - before.get(pid, 0)
wait_until(until)
if run.poll() is None:
    run.send_signal(signal.SIGTERM)
run.wait()
share = 100.0 * (c1 - c0) / tick / (w1 - w0)
# time.monotonic() is CLOCK_MONOTONIC, the clock the log is in.
shown = 0
if os.path.exists(presents):
    for line in open(presents):
        f = line.split()
        if len(f) == 2 and w0 * 1e9 <= int(f[1]) <= w1 * 1e9: shown += 1
mem = ", ".join(f"{n} {v // 1024} MB" for n, v in sorted(peaks.items()))
split = ",".join(f"{w}={100.0 * v / tick / (w1 - w0):.2f}" for w, v in sorted(each.items()) if v)
print(f"{share:.2f} {w1 - w0:.1f} {shown / (w1 - w0):.1f} {split or '-'} {mem or '-'}")
'''

def run_once(build, a, until, so):
    """One run of `build`: (share, seconds, presents a second, peaks, who spent the share)."""
    with tempfile.TemporaryDirectory() as work:
        demo = os.path.join(work, "demo")
        if a.floor is not None:
            os.mkdir(demo)
            command = f"{os.path.abspath(build)}/bench/bench_upload_floor {until + 1} {a.floor}"
        else:
            shutil.copytree(os.path.join(build, "demo"), demo, symlinks=True)
            if a.remove: os.remove(os.path.join(demo, a.remove))
            command = " ".join(["./quimbo"] + a.args.split())
        shutil.copy(so, os.path.join(work, "present_log.so"))
        inner = os.path.join(work, "inner.py")
        open(inner, "w").write(INNER)
        out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, inner,
                              demo, a.keys, command, str(a.start), str(a.seconds), str(until),
                              os.path.join(work, "presents")],
                             capture_output=True, text=True)
        fields = out.stdout.split(maxsplit=4)
        if out.returncode != 0 or len(fields) != 5:
            sys.exit(f"scene-share: {build}: {out.stderr.strip() or out.stdout.strip() or 'no figure'}")
        split = {} if fields[3] == "-" else {w: float(v) for w, v in (i.split("=") for i in fields[3].split(","))}
        return float(fields[0]), float(fields[1]), float(fields[2]), fields[4].strip(), split

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--keys", default="")
    ap.add_argument("--remove", default="")
    ap.add_argument("--args", default="")
    ap.add_argument("--until", type=float, default=None)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--floor", type=int, default=None)
    ap.add_argument("start", type=float)
    ap.add_argument("seconds", type=float)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    until = a.until if a.until is not None else a.start + a.seconds + 1
    if shutil.which("xvfb-run") is None:
        sys.exit("scene-share: xvfb-run is missing (apt-get install xvfb xauth)")
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tools:
        so = os.path.join(tools, "present_log.so")
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", so, os.path.join(here, "present_log.c"), "-ldl"],
                       check=True)
        # The builds in turn, run after run, so that all see the same load.
        runs = {b: [] for b in a.builds}
        for _ in range(a.runs):
            for build in a.builds:
                runs[build].append(run_once(build, a, until, so))
    for build in a.builds:
        got = sorted(runs[build], key=lambda r: r[0])
        share, secs, shown, mem, _ = got[(len(got) - 1) // 2]
        each = " ".join(f"{r[0]:.1f}" for r in runs[build])
        # Each process's own median over the runs, so that one run's
        # outlier in one of them does not pick the others' figures.
        who = sorted({w for r in runs[build] for w in r[4]}, key=["X", "launcher", "part", "other"].index)
        split = ", ".join(f"{w} {sorted(r[4].get(w, 0.0) for r in got)[(len(got) - 1) // 2]:.2f}" for w in who)
        print(f"{build}: cpu {share:.1f}% of a core (with the X server{'; ' + split if split else ''}) over {secs:.1f} s"
              f" (runs: {each}); {shown:.1f} pictures shown a second; peak resident: {mem}", flush=True)

if __name__ == "__main__":
    main()
