#!/usr/bin/env python3
"""What showing the saver costs, on private Xvfb servers.

First the cairo path: saverhost --cairo in a window at the display's pace
twice, side by side, once presenting only what changed and once presenting
whole frames, with for each: frames per second (mean, slowest and fastest
whole second), CPU seconds per wall second of the host and of the X server,
the host's peak memory, and the time from start to the first frame shown; then
the whole-frame figures as a ratio of the changed-region ones.

Beside the first pair, at the same time, the same blooms in a window of the
same size on a private headless sway (Wayland), its figures printed beside
the X11 window's that sends what changed. Then the busiest scene in a window
and fullscreen on headless sway beside the X server drawing it and cairo
drawing it under Xvfb, over --repeat runs, with the ratios to the X server.

Then who draws, at each --drawing-size: the busiest scene (a fixed clock with
four blooms of eleven petals) drawn by the X server and by cairo, each in a
window and on the root window, the server path also kept in a pixmap, and a
bare program sending the same frames as core requests straight onto a
window; all at once, each on a server of its own, with host and server CPU
seconds per wall second and the ratios to the bare program and to cairo.

Last, a window on screens of 24, 16 and 30 bits, cairo's pixels sent
(converted to the 16- and 30-bit formats) and the server drawing, with the
16- and 30-bit figures as ratios of the 24-bit ones.

Finally, a window that records itself as .mp4: frames per second shown, frames
shown, recorded and dropped, the host's CPU seconds per wall second and its
peak memory, against what the recorder's queue can hold at most.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", required=True, help="the saverhost program")
    parser.add_argument("--size", default="1920x1080", help="window size, WIDTHxHEIGHT")
    parser.add_argument("--seconds", type=float, default=20.0,
                        help="length of each run in seconds (default 20)")
    parser.add_argument("--bare", help="the bare_server program; without it, no drawing table")
    parser.add_argument("--drawing-size", action="append", dest="drawing_sizes",
                        help="screen size of the drawing table, WIDTHxHEIGHT (repeatable; "
                             "default 1920x1080 and 3840x2160)")
    parser.add_argument("--seed", default="1766408157",
                        help="the module's clock for the drawing table (default: the busiest "
                             "scene)")
    parser.add_argument("--x11-only", action="store_true",
                        help="skip the Wayland window under headless sway")
    parser.add_argument("--compare", metavar="HOST",
                        help="another saverhost (an earlier build) whose --root and window runs "
                             "join the drawing table, side by side with this one's")
    parser.add_argument("--drawing-only", action="store_true",
                        help="only the drawing table (needs --bare)")
    parser.add_argument("--wayland-only", action="store_true",
                        help="only the Wayland table: sway beside the X server drawing")
    parser.add_argument("--repeat", type=int, default=1,
                        help="drawing table runs per size; with more than one, the medians "
                             "and the spread of the ratios to the bare program")
    return parser.parse_args()


def start_xvfb(width, height, depth=24):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x{depth}",
         "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        xvfb.kill()
        sys.exit("display_bench: Xvfb did not report its display")
    return xvfb, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 counted from 1.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_report(path):
    report = {}
    with open(path) as text:
        for line in text:
            key, _, value = line.strip().partition(" ")
            report[key] = value
    return report


def start_host(host, display, size, full, folder):
    report_path = os.path.join(folder, "full" if full else "changed")
    environment = dict(os.environ, DISPLAY=display, QUORVELS_BENCH_REPORT=report_path)
    environment.pop("XSCREENSAVER_WINDOW", None)
    if full:
        environment["QUORVELS_FULL_FRAMES"] = "1"
    child = subprocess.Popen([host, "--cairo", "--size", size], env=environment,
                             stdout=subprocess.DEVNULL)
    return child, report_path


def pace(report):
    """Mean frames per second shown, and the slowest and fastest whole second
    (the first and last seconds are partial)."""
    per_second = [int(v) for v in report.get("per_second", "").split()]
    steady = per_second[1:-1] or per_second
    frames = int(report["frames"])
    shown_seconds = float(report["seconds"])
    return (frames / shown_seconds if shown_seconds > 0 else 0.0,
            min(steady) if steady else 0, max(steady) if steady else 0)


def figures(child, report_path, start_real, start_wall, server_cpu, size):
    width, height = (int(v) for v in size.split("x"))
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status
    wall = time.monotonic() - start_wall
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"display_bench: saverhost ended with status {status}")
    report = read_report(report_path)
    frames = int(report["frames"])
    fps, fps_low, fps_high = pace(report)
    return {
        "fps": fps,
        "fps_low": fps_low,
        "fps_high": fps_high,
        "host_cpu": (usage.ru_utime + usage.ru_stime) / wall,
        "server_cpu": server_cpu / wall,
        "peak_mib": usage.ru_maxrss / 1024.0,
        "first_ms": (int(report["first_frame_realtime_ns"]) - start_real) / 1e6,
        "pushed": int(report["pushed_pixels"]) / max(frames, 1) / (width * height),
        "pacing": report.get("pacing", "?"),
        "transfer": report.get("transfer", "?"),
    }


# sway refuses to run as root; it and its clients then run as this user.
WAYLAND_USER = 65534


def as_user(argv):
    if os.geteuid() != 0:
        return argv
    return ["setpriv", f"--reuid={WAYLAND_USER}", f"--regid={WAYLAND_USER}",
            "--clear-groups"] + argv


class Sway:
    """A headless sway with one output of the window's size at 60 Hz, in a
    folder of its own; windows there have no border or title, so the one
    window covers the output exactly."""

    def __init__(self, width, height):
        self.folder = tempfile.mkdtemp(prefix="quorvels-bench-wayland-")
        self.runtime = os.path.join(self.folder, "run")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.folder, "config")
        with open(config, "w") as out:
            out.write(f"output HEADLESS-1 resolution {width}x{height}@60Hz\n"
                      "default_border none\n")
        os.chmod(self.folder, 0o755)
        os.chmod(config, 0o644)
        if os.geteuid() == 0:
            for path in (self.folder, self.runtime):
                os.chown(path, WAYLAND_USER, WAYLAND_USER)
        environment = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.runtime,
                           WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                           WLR_LIBINPUT_NO_DEVICES="1", WLR_HEADLESS_OUTPUTS="1")
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("DISPLAY", None)
        self.process = subprocess.Popen(as_user(["sway", "-c", config]), env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime, "wayland-1")
        for _ in range(100):
            if os.path.exists(socket) and any(n.startswith("sway-ipc.")
                                              for n in os.listdir(self.runtime)):
                break
            time.sleep(0.1)
        else:
            self.stop()
            sys.exit("display_bench: sway did not start")

    def start_host(self, host, size, argv=None):
        """saverhost in a window of size, or with argv when given."""
        report_path = os.path.join(self.folder, "wayland")
        environment = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.runtime,
                           WAYLAND_DISPLAY="wayland-1", QUORVELS_BENCH_REPORT=report_path)
        environment.pop("DISPLAY", None)
        environment.pop("XSCREENSAVER_WINDOW", None)
        # The size asked for is the size the output tiles it to: the first
        # frame seeds the blooms at the size they are shown.
        child = subprocess.Popen(as_user([host] + (argv or ["--size", size])), env=environment,
                                 stdout=subprocess.DEVNULL)
        return child, report_path

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def run_pair(host, size, seconds, wayland):
    """Both ways at once, each on a server of its own, and the Wayland window
    when asked, all started in the same second of the clock: the saver seeds
    from it, so all draw the same blooms."""
    width, height = (int(v) for v in size.split("x"))
    servers = [start_xvfb(width, height), start_xvfb(width, height)]
    sway = Sway(width, height) if wayland else None
    try:
        with tempfile.TemporaryDirectory() as folder:
            time.sleep(1.02 - time.time() % 1.0)
            pids = [xvfb.pid for xvfb, _ in servers] + ([sway.process.pid] if sway else [])
            before = [cpu_seconds(pid) for pid in pids]
            start_real = time.time_ns()
            start_wall = time.monotonic()
            runs = [start_host(host, display, size, full, folder)
                    for (_, display), full in zip(servers, (False, True))]
            if sway:
                runs.append(sway.start_host(host, size))
            time.sleep(seconds)
            for child, _ in runs:
                child.send_signal(signal.SIGTERM)
            results = []
            for (child, report), pid, cpu in zip(runs, pids, before):
                results.append(figures(child, report, start_real, start_wall,
                                       cpu_seconds(pid) - cpu, size))
            return results
    finally:
        for xvfb, _ in servers:
            xvfb.terminate()
            xvfb.wait()
        if sway:
            sway.stop()


def drawing_runs(host, bare, size, seed, seconds, compare=None):
    """(label, argv, environment) of each run in the drawing table."""
    frames = str(int(seconds * 60 + 600))
    pixmap = {"QUORVELS_PIXMAP": "1"}
    earlier = [] if not compare else [
        ("earlier: server, window", [compare, "--size", size, "--seed", seed], {}),
        ("earlier: server, --root", [compare, "--root", "--seed", seed], {}),
    ]
    return earlier + [
        ("server, window", [host, "--size", size, "--seed", seed], {}),
        ("server, window, pixmap", [host, "--size", size, "--seed", seed], pixmap),
        ("server, --root", [host, "--root", "--seed", seed], {}),
        ("server, --fullscreen", [host, "--fullscreen", "--seed", seed], {}),
        ("cairo, window", [host, "--cairo", "--size", size, "--seed", seed], {}),
        ("cairo, --root", [host, "--cairo", "--root", "--seed", seed], {}),
        ("bare reference", [bare, "--size", size, "--seed", seed, "--frames", frames], {}),
    ]


def run_drawing(host, bare, size, seed, seconds, compare=None):
    return run_labelled(drawing_runs(host, bare, size, seed, seconds, compare), bare, size,
                        seconds)


def print_spread(size, repeats):
    """Each run's total CPU over the bare program's, as median and range over the repeats."""
    print(f"\nat {size}, {len(repeats)} repeats: total CPU as a ratio of the bare program's "
          f"(median, lowest to highest)")
    for label in repeats[0]:
        ratios = []
        for results in repeats:
            bare = results["bare reference"]
            bare_total = bare["host_cpu"] + bare["server_cpu"]
            r = results[label]
            if bare_total:
                ratios.append((r["host_cpu"] + r["server_cpu"]) / bare_total)
        if ratios:
            ratios.sort()
            print(f"{label:32}{ratios[len(ratios) // 2]:>7.2f}  {ratios[0]:.2f} to "
                  f"{ratios[-1]:.2f}")


def run_labelled(runs, bare, size, seconds):
    """Each (label, argv, environment[, screen depth]) at once, on a server of its own."""
    width, height = (int(v) for v in size.split("x"))
    servers = [start_xvfb(width, height, *run[3:]) for run in runs]
    runs = [run[:3] for run in runs]
    try:
        with tempfile.TemporaryDirectory() as folder:
            before = [cpu_seconds(xvfb.pid) for xvfb, _ in servers]
            start_real = time.time_ns()
            start_wall = time.monotonic()
            children = []
            for index, ((label, argv, extra), (_, display)) in enumerate(zip(runs, servers)):
                report = os.path.join(folder, str(index))
                environment = dict(os.environ, DISPLAY=display, QUORVELS_BENCH_REPORT=report,
                                   **extra)
                environment.pop("XSCREENSAVER_WINDOW", None)
                if argv[0] == bare:
                    argv = argv + ["--report", report]
                children.append((subprocess.Popen(argv, env=environment,
                                                  stdout=subprocess.DEVNULL), report))
            time.sleep(seconds)
            for child, _ in children:
                child.send_signal(signal.SIGTERM)
            results = {}
            for (label, _, _), (child, report), (xvfb, _), cpu in zip(runs, children, servers,
                                                                       before):
                results[label] = figures(child, report, start_real, start_wall,
                                         cpu_seconds(xvfb.pid) - cpu, size)
                results[label]["drawing"] = read_report(report).get("drawing", "?")
            return results
    finally:
        for xvfb, _ in servers:
            xvfb.terminate()
            xvfb.wait()


def print_drawing(size, seconds, results):
    print()
    print(f"who draws the busiest scene at {size}, 60 Hz under Xvfb, {seconds:g} s; all runs "
          f"at once, each on a server of its own")
    print(f"{'':32}{'fps':>7}{'slowest':>8}{'host':>7}{'server':>7}{'total':>7}"
          f"{'x bare':>8}{'x cairo':>8}  drawing")
    bare = results["bare reference"]
    bare_total = bare["host_cpu"] + bare["server_cpu"]
    for label, r in results.items():
        total = r["host_cpu"] + r["server_cpu"]
        kind = "window" if "window" in label else "--root"
        cairo = results.get(f"cairo, {kind}") if not label.startswith("earlier") else None
        cairo_total = cairo["host_cpu"] + cairo["server_cpu"] if cairo else 0
        versus_bare = f"{total / bare_total:.2f}" if bare_total else "-"
        versus_cairo = f"{total / cairo_total:.2f}" if cairo_total and label != "bare reference" \
            else "-"
        print(f"{label:32}{r['fps']:>7.2f}{r['fps_low']:>8d}{r['host_cpu']:>7.3f}"
              f"{r['server_cpu']:>7.3f}{total:>7.3f}{versus_bare:>8}{versus_cairo:>8}  "
              f"{r['drawing']}")


def figure_rows(server):
    """What the window tables show: (label, key, format); a key of None is
    host and server CPU added up."""
    return [
        ("frames per second (mean)", "fps", "{:.2f}"),
        ("  slowest whole second", "fps_low", "{:d}"),
        ("  fastest whole second", "fps_high", "{:d}"),
        ("host CPU s per wall s", "host_cpu", "{:.3f}"),
        (f"{server} CPU s per wall s", "server_cpu", "{:.3f}"),
        ("host + server CPU s per wall s", None, "{:.3f}"),
        ("host peak memory (MiB)", "peak_mib", "{:.1f}"),
        ("start to first frame shown (ms)", "first_ms", "{:.1f}"),
        ("share of the window sent a frame", "pushed", "{:.3f}"),
    ]


def print_table(headings, rows, a_figures, b_figures):
    """Two runs side by side, and b over a."""
    print(f"{'':36}{headings[0]:>14}{headings[1]:>14}{'ratio':>8}")
    for label, key, form in rows:
        if key is None:
            a = a_figures["host_cpu"] + a_figures["server_cpu"]
            b = b_figures["host_cpu"] + b_figures["server_cpu"]
        else:
            a, b = a_figures[key], b_figures[key]
        ratio = f"{b / a:.2f}" if a else "-"
        print(f"{label:36}{form.format(a):>14}{form.format(b):>14}{ratio:>8}")


DEPTHS = (24, 16, 30)


WAYLAND_KINDS = (("window", "--size"), ("fullscreen", "--fullscreen"))


def run_wayland_versus_server(host, size, seed, seconds):
    """The busiest scene in a window and fullscreen, each on a headless sway
    of its own, and drawn by an X server of its own and by cairo on one, all
    at once: host and display server (compositor) CPU of each."""
    width, height = (int(v) for v in size.split("x"))
    argvs = {kind: [flag] + ([size] if flag == "--size" else []) + ["--seed", seed]
             for kind, flag in WAYLAND_KINDS}
    x11_ways = (("server", ["--x11"]), ("cairo", ["--x11", "--cairo"]))
    servers = {(way, kind): start_xvfb(width, height)
               for way, _ in x11_ways for kind, _ in WAYLAND_KINDS}
    sways = {}
    try:
        for kind, _ in WAYLAND_KINDS:
            sways[kind] = Sway(width, height)
        with tempfile.TemporaryDirectory() as folder:
            runs = []  # (label, child, report, server pid, server cpu before)
            start_real = time.time_ns()
            start_wall = time.monotonic()
            for kind, _ in WAYLAND_KINDS:
                for way, flags in x11_ways:
                    xvfb, display = servers[(way, kind)]
                    report = os.path.join(folder, f"{way}-{kind}")
                    environment = dict(os.environ, DISPLAY=display,
                                       QUORVELS_BENCH_REPORT=report)
                    environment.pop("XSCREENSAVER_WINDOW", None)
                    environment.pop("WAYLAND_DISPLAY", None)
                    before = cpu_seconds(xvfb.pid)
                    child = subprocess.Popen([host] + flags + argvs[kind], env=environment,
                                             stdout=subprocess.DEVNULL)
                    runs.append((f"{way}, {kind}", child, report, xvfb.pid, before))
                sway = sways[kind]
                before = cpu_seconds(sway.process.pid)
                child, report = sway.start_host(host, size, argvs[kind])
                runs.append((f"wayland, {kind}", child, report, sway.process.pid, before))
            time.sleep(seconds)
            for _, child, _, _, _ in runs:
                child.send_signal(signal.SIGTERM)
            return {label: figures(child, report, start_real, start_wall,
                                   cpu_seconds(pid) - before, size)
                    for label, child, report, pid, before in runs}
    finally:
        for xvfb, _ in servers.values():
            xvfb.terminate()
            xvfb.wait()
        for sway in sways.values():
            sway.stop()


def print_wayland(size, seconds, repeats):
    print()
    print(f"the busiest scene at {size} on headless sway (Wayland, one 60 Hz output) beside "
          f"the X server drawing it and cairo drawing it under Xvfb, {seconds:g} s, "
          f"{len(repeats)} repeats, all six at once each on a display of its own; host + "
          f"display server (compositor) CPU s per wall s, median (lowest to highest)")
    print(f"{'':22}{'fps':>7}{'host':>7}{'server':>8}{'total':>7}{'range':>15}"
          f"{'x server':>10}{'range':>14}{'share':>8}")

    def median(values):
        values = sorted(values)
        return values[len(values) // 2], values[0], values[-1]

    def total(figures):
        return figures["host_cpu"] + figures["server_cpu"]

    for kind, _ in WAYLAND_KINDS:
        for way in ("server", "cairo", "wayland"):
            label = f"{way}, {kind}"
            rows = [r[label] for r in repeats]
            middle, low, high = median([total(row) for row in rows])
            ratio = f"{'':24}"
            if way != "server":
                ratios = [total(r[label]) / total(r[f"server, {kind}"]) for r in repeats
                          if total(r[f"server, {kind}"])]
                if ratios:
                    m, lo, hi = median(ratios)
                    ratio = f"{m:>10.2f}{f'{lo:.2f} to {hi:.2f}':>14}"
            share = f"{median([row['pushed'] for row in rows])[0]:>8.3f}" if way != "server" \
                else f"{'-':>8}"
            print(f"{label:22}{median([row['fps'] for row in rows])[0]:>7.2f}"
                  f"{median([row['host_cpu'] for row in rows])[0]:>7.3f}"
                  f"{median([row['server_cpu'] for row in rows])[0]:>8.3f}{middle:>7.3f}"
                  f"{f'{low:.3f} to {high:.3f}':>15}{ratio}{share}")
    print("(share: of the frame, a frame: cairo's sent to the X server; Wayland's copied "
          "between shared-memory buffers to bring each up to date)")


def run_wayland_table(arguments):
    repeats = []
    for _ in range(max(1, arguments.repeat)):
        repeats.append(run_wayland_versus_server(arguments.host, arguments.size, arguments.seed,
                                                 arguments.seconds))
    print_wayland(arguments.size, arguments.seconds, repeats)
    sys.stdout.flush()


def run_depths(host, size, seed, seconds):
    """Cairo's pixels sent to screens of each depth (converted but at 24), and
    the server drawing on them, all at once."""
    runs = [(f"{kind}, {depth}", [host, *(["--cairo"] if kind == "cairo" else []), "--size", size,
                                  "--seed", seed], {}, depth)
            for kind in ("cairo", "server") for depth in DEPTHS]
    return run_labelled(runs, None, size, seconds)


def print_depths(size, seconds, results):
    print()
    print(f"a {size} window on screens of 24, 16 and 30 bits, {seconds:g} s, all at once, "
          f"the same blooms on each; host + server CPU s per wall s (host, server)")
    print(f"{'':10}" + "".join(f"{str(d) + '-bit':>24}" for d in DEPTHS) +
          "".join(f"{str(d) + '/24':>8}" for d in DEPTHS[1:]) + "  fps")
    for kind in ("cairo", "server"):
        row = [results[f"{kind}, {depth}"] for depth in DEPTHS]
        totals = [r["host_cpu"] + r["server_cpu"] for r in row]
        cells = "".join(f"{t:>8.3f} ({r['host_cpu']:.3f}, {r['server_cpu']:.3f})"
                        for t, r in zip(totals, row))
        ratios = "".join(f"{t / totals[0]:>8.2f}" if totals[0] else f"{'-':>8}"
                         for t in totals[1:])
        fps = " ".join(f"{r['fps']:.1f}" for r in row)
        print(f"{kind:10}{cells}{ratios}  {fps}  ({row[1]['drawing']}, {row[1]['transfer']})")


RECORD_QUEUE_SLOTS = 4  # RecordingOutput::kQueueSlots


def run_recording(host, size, seconds):
    """A window recording itself as .mp4, on a server of its own."""
    width, height = (int(v) for v in size.split("x"))
    xvfb, display = start_xvfb(width, height)
    try:
        with tempfile.TemporaryDirectory() as folder:
            report_path = os.path.join(folder, "recording")
            clip = os.path.join(folder, "clip.mp4")
            environment = dict(os.environ, DISPLAY=display, QUORVELS_BENCH_REPORT=report_path)
            environment.pop("XSCREENSAVER_WINDOW", None)
            environment.pop("WAYLAND_DISPLAY", None)
            start_wall = time.monotonic()
            child = subprocess.Popen([host, "--size", size, "--record", clip], env=environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(seconds)
            child.send_signal(signal.SIGTERM)
            said = child.stderr.read().decode(errors="replace")
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.monotonic() - start_wall
            if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
                sys.exit(f"display_bench: recording saverhost ended with status {status}: {said}")
            report = read_report(report_path)
            probe = subprocess.run(
                ["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                 "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", clip],
                capture_output=True, text=True, check=True)
            dropped = 0
            for line in said.splitlines():
                words = line.split()
                if "dropped" in words:
                    dropped = int(words[words.index("dropped") + 1])
            fps, fps_low, _ = pace(report)
            return {
                "fps": fps,
                "fps_low": fps_low,
                "shown": int(report["frames"]),
                "recorded": int(probe.stdout.strip() or 0),
                "dropped": dropped,
                "host_cpu": (usage.ru_utime + usage.ru_stime) / wall,
                "peak_mib": usage.ru_maxrss / 1024.0,
                "queue_mib": RECORD_QUEUE_SLOTS * width * height * 4 / 2**20,
                "clip_mib": os.path.getsize(clip) / 2**20,
            }
    finally:
        xvfb.terminate()
        xvfb.wait()


def print_recording(size, seconds, figures):
    print()
    print(f"saverhost in a {size} window under Xvfb for {seconds:g} s, recording .mp4 "
          f"(H.264) on its encoder thread")
    rows = [
        ("frames per second shown (mean)", f"{figures['fps']:.2f}"),
        ("  slowest whole second", f"{figures['fps_low']:d}"),
        ("frames shown", f"{figures['shown']:d}"),
        ("frames recorded", f"{figures['recorded']:d}"),
        ("frames dropped", f"{figures['dropped']:d}"),
        ("host CPU s per wall s", f"{figures['host_cpu']:.3f}"),
        ("host peak memory (MiB)", f"{figures['peak_mib']:.1f}"),
        ("  of it the queue, at most (MiB)", f"{figures['queue_mib']:.1f}"),
        ("clip size (MiB)", f"{figures['clip_mib']:.1f}"),
    ]
    for label, value in rows:
        print(f"{label:36}{value:>14}")


def run_drawing_table(arguments):
    for size in arguments.drawing_sizes or ["1920x1080", "3840x2160"]:
        repeats = []
        for _ in range(max(1, arguments.repeat)):
            results = run_drawing(arguments.host, arguments.bare, size, arguments.seed,
                                  arguments.seconds, arguments.compare)
            print_drawing(size, arguments.seconds, results)
            sys.stdout.flush()
            repeats.append(results)
        if len(repeats) > 1:
            print_spread(size, repeats)
            sys.stdout.flush()


def main():
    arguments = parse_arguments()
    try:
        width, height = (int(v) for v in arguments.size.split("x"))
    except ValueError:
        sys.exit(f"display_bench: bad --size '{arguments.size}': expected WIDTHxHEIGHT")
    if arguments.seconds <= 2:
        sys.exit("display_bench: --seconds must be more than 2")
    if arguments.drawing_only:
        if not arguments.bare:
            sys.exit("display_bench: --drawing-only needs --bare")
        run_drawing_table(arguments)
        return
    wayland = shutil.which("sway") is not None and not arguments.x11_only
    if arguments.wayland_only:
        if not wayland:
            sys.exit("display_bench: --wayland-only needs sway (and no --x11-only)")
        run_wayland_table(arguments)
        return
    results = run_pair(arguments.host, arguments.size, arguments.seconds, wayland)
    dirty, full = results[0], results[1]

    print(f"saverhost --cairo in a {arguments.size} window under Xvfb for {arguments.seconds:g} s, "
          f"paced by {dirty['pacing']}, pixels sent by {dirty['transfer']}; both runs at once, "
          f"on servers of their own, drawing the same blooms")
    print_table(("changed boxes", "whole frames"), figure_rows("X server"), dirty, full)
    if len(results) > 2:
        native = results[2]
        print()
        print(f"the same blooms in a {arguments.size} window on headless sway (Wayland, one "
              f"60 Hz output), paced by {native['pacing']}, pixels sent by "
              f"{native['transfer']}; beside the X11 window that sends what changed")
        print_table(("X11", "Wayland"), figure_rows("X server, compositor"), dirty, native)
    sys.stdout.flush()
    if wayland:
        run_wayland_table(arguments)

    if arguments.bare:
        run_drawing_table(arguments)

    print_depths(arguments.size, arguments.seconds,
                 run_depths(arguments.host, arguments.size, arguments.seed, arguments.seconds))
    sys.stdout.flush()
    print_recording(arguments.size, arguments.seconds,
                    run_recording(arguments.host, arguments.size, arguments.seconds))


if __name__ == "__main__":
    main()
