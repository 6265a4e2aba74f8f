#!/usr/bin/env python3
"""Quorvels.scr at full screen under Wine on Xvfb: frames per second and CPU
seconds per second of the .scr, wineserver, Xvfb and Wine's other processes,
beside bare_gdi.exe replaying the very frames the .scr recorded, with GDI
alone, in the same run, and the pacing of both (the mean gap between frames
shown, its 99th percentile and the worst, from the times each program
writes). Also how long a quit takes, with and without a window manager.

Usage: wine_bench.py --build DIR [--size WxH] [--seconds N]
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tests", "windows"))
import wine_test  # noqa: E402

SEED = 1766400000
TICK = os.sysconf("SC_CLK_TCK")


def cpu_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError):
        return 0.0


def wine_processes(prefix, skip):
    """pid -> category for every process of this Wine prefix."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == skip:
            continue
        pid = int(name)
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() not in env:
            continue
        if "wineserver" in command:
            found[pid] = "wineserver"
        elif "Quorvels.scr" in command or "bare_gdi.exe" in command:
            found[pid] = "program"
        else:
            found[pid] = "other Wine"
    return found


class Sampler:
    def __init__(self, wine):
        self.wine = wine

    def take(self):
        """(time, {pid: (category, CPU seconds)})"""
        sample = {self.wine.xvfb.pid: ("Xvfb", cpu_of(self.wine.xvfb.pid))}
        for pid, category in wine_processes(self.wine.prefix, self.wine.xvfb.pid).items():
            sample[pid] = (category, cpu_of(pid))
        return time.monotonic(), sample


def rates(first, last):
    """CPU seconds per second by category, over the processes alive at the
    end (one started in between counts from zero)."""
    (t0, a), (t1, b) = first, last
    seconds = t1 - t0
    out = {}
    for pid, (category, cpu) in b.items():
        before = a[pid][1] if pid in a and a[pid][0] == category else 0.0
        out[category] = out.get(category, 0.0) + (cpu - before) / seconds
    return seconds, out


def wait_file(path, seconds):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise wine_test.Failure("timed out waiting for " + path)
        time.sleep(0.005)


def pacing(name, path):
    """The gaps between frames shown, from the times (ms) a program wrote."""
    with open(path) as f:
        times = [float(line) for line in f if line.strip()]
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    if not gaps:
        print("%-22s pacing: fewer than two frames" % name, flush=True)
        return
    p99 = gaps[min(len(gaps) - 1, int(0.99 * len(gaps)))]
    print("%-22s pacing: mean %.2f ms, 99th percentile %.2f ms, worst %.2f ms (%d gaps)" %
          (name, sum(gaps) / len(gaps), p99, gaps[-1], len(gaps)), flush=True)


def show(name, frames, seconds, cpu):
    total = sum(cpu.values())
    parts = ", ".join("%s %.3f" % (key, cpu.get(key, 0.0))
                      for key in ("program", "wineserver", "Xvfb", "other Wine"))
    print("%-22s CPU %.3f s/s  (%s)" % (name, total, parts), flush=True)
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    frames = max(60, int(args.seconds * 60))
    build = os.path.abspath(args.build)
    scratch = os.path.join(build, "bench", "scratch")
    os.makedirs(scratch, exist_ok=True)
    wine = wine_test.Wine(build, scratch)
    # A prefix of the benchmark's own beside the tests'.
    wine.prefix = os.path.join(build, "bench", "wine-prefix")
    wine.env["WINEPREFIX"] = wine.prefix
    try:
        if not os.path.isfile(os.path.join(wine.prefix, "system.reg")):
            wine_test.case_prefix_setup(wine, args)
        wine.start_x([(width, height)])
        sampler = Sampler(wine)

        # The .scr, recording what it draws.
        trace = os.path.join(scratch, "recorded.jsonl")
        if os.path.exists(trace):
            os.remove(trace)
        proc = wine.start(["/s", "/seed", str(SEED), "/frames", str(frames),
                           "/trace", wine_test.winpath(trace)])
        # Its trace is opened as it starts and moved into place after the last frame.
        wait_file_prefix = os.path.join(scratch, "recorded.jsonl.tmp-")
        deadline = time.monotonic() + 60
        while not any(os.path.join(scratch, n).startswith(wait_file_prefix)
                      for n in os.listdir(scratch)):
            if time.monotonic() > deadline:
                raise wine_test.Failure("the .scr did not start")
            time.sleep(0.005)
        began = time.monotonic()
        wait_file(trace, args.seconds * 4 + 60)
        print("Quorvels.scr           %5.1f fps (%d frames recorded)" %
              (frames / (time.monotonic() - began), frames), flush=True)
        proc.wait(timeout=60)

        # The same frames without the trace, sampled over the middle of the run.
        times = os.path.join(scratch, "scr.times")
        if os.path.exists(times):
            os.remove(times)
        proc = wine.start(["/s", "/seed", str(SEED), "/frames", str(frames),
                           "/frametimes", wine_test.winpath(times)])
        wine_test.started(wine, proc)
        time.sleep(1)
        first = sampler.take()
        time.sleep(args.seconds * 0.6)
        last = sampler.take()
        seconds, cpu = rates(first, last)
        scr_total = show("Quorvels.scr", None, seconds, cpu)
        proc.wait(timeout=args.seconds * 4 + 60)
        pacing("Quorvels.scr", times)

        # The bare program on the same frames.
        mark = os.path.join(scratch, "bare.done")
        for path in (mark, mark + ".started", mark + ".times"):
            if os.path.exists(path):
                os.remove(path)
        proc = wine.start([wine_test.winpath(trace), wine_test.winpath(mark)],
                          program=os.path.join(build, "bare_gdi.exe"))
        wait_file(mark + ".started", 120)
        time.sleep(1)
        first = sampler.take()
        time.sleep(args.seconds * 0.6)
        last = sampler.take()
        seconds, cpu = rates(first, last)
        wait_file(mark, args.seconds * 4 + 60)
        with open(mark) as f:
            shown, took = f.read().split()
        print("bare GDI               %5.1f fps (%s frames in %s s)" %
              (int(shown) / float(took), shown, took), flush=True)
        bare_total = show("bare GDI", None, seconds, cpu)
        proc.wait(timeout=60)
        pacing("bare GDI", mark + ".times")
        print("the .scr costs %.2fx the bare GDI program's CPU" % (scr_total / bare_total),
              flush=True)

        # How long a quit takes, with no window manager and with one.
        for manager in (None, "twm"):
            helper = None
            if manager is not None:
                if subprocess.run(["which", manager], stdout=subprocess.DEVNULL).returncode != 0:
                    print("quit under %s: not installed" % manager)
                    continue
                helper = subprocess.Popen([manager], env=wine.env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                time.sleep(1)
            proc = wine.start(["/s"])
            wine_test.started(wine, proc)
            wine.tool(["xdotool", "key", "a"])
            took = wine_test.ends_within(proc, 30)
            print("quit on a key, %s: %.3f s" % (manager or "no window manager", took), flush=True)
            if helper is not None:
                helper.terminate()
                helper.wait()
    finally:
        wine.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
