#!/usr/bin/env python3
"""What showing the saver costs, on private Xvfb servers.

First the cairo path: saverhost --cairo in a window at the display's pace
twice, side by side, once presenting only what changed and once presenting
whole frames, with for each: frames per second (mean, slowest and fastest
whole second), CPU seconds per wall second of the host and of the X server,
the host's peak memory, and the time from start to the first frame shown; then
the whole-frame figures as a ratio of the changed-region ones.

Then who draws, at each --drawing-size: the busiest scene (a fixed clock with
four blooms of eleven petals) drawn by the X server and by cairo, each in a
window and on the root window, the server path also kept in a pixmap, and a
bare program sending the same frames as core requests straight onto a
window; all at once, each on a server of its own, with host and server CPU
seconds per wall second and the ratios to the bare program and to cairo.
"""

import argparse
import os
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
    return parser.parse_args()


def start_xvfb(width, height):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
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


def figures(child, report_path, start_real, start_wall, server_cpu, size):
    width, height = (int(v) for v in size.split("x"))
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status
    wall = time.monotonic() - start_wall
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"display_bench: saverhost ended with status {status}")
    report = read_report(report_path)
    per_second = [int(v) for v in report.get("per_second", "").split()]
    steady = per_second[1:-1] or per_second
    frames = int(report["frames"])
    shown_seconds = float(report["seconds"])
    return {
        "fps": frames / shown_seconds if shown_seconds > 0 else 0.0,
        "fps_low": min(steady) if steady else 0,
        "fps_high": max(steady) if steady else 0,
        "host_cpu": (usage.ru_utime + usage.ru_stime) / wall,
        "server_cpu": server_cpu / wall,
        "peak_mib": usage.ru_maxrss / 1024.0,
        "first_ms": (int(report["first_frame_realtime_ns"]) - start_real) / 1e6,
        "pushed": int(report["pushed_pixels"]) / max(frames, 1) / (width * height),
        "pacing": report.get("pacing", "?"),
        "transfer": report.get("transfer", "?"),
    }


def run_pair(host, size, seconds):
    """Both ways at once, each on a server of its own, started in the same
    second of the clock: the saver seeds from it, so both draw the same blooms."""
    width, height = (int(v) for v in size.split("x"))
    servers = [start_xvfb(width, height), start_xvfb(width, height)]
    try:
        with tempfile.TemporaryDirectory() as folder:
            time.sleep(1.02 - time.time() % 1.0)
            before = [cpu_seconds(xvfb.pid) for xvfb, _ in servers]
            start_real = time.time_ns()
            start_wall = time.monotonic()
            runs = [start_host(host, display, size, full, folder)
                    for (_, display), full in zip(servers, (False, True))]
            time.sleep(seconds)
            for child, _ in runs:
                child.send_signal(signal.SIGTERM)
            results = []
            for (child, report), (xvfb, _), cpu in zip(runs, servers, before):
                results.append(figures(child, report, start_real, start_wall,
                                       cpu_seconds(xvfb.pid) - cpu, size))
            return results
    finally:
        for xvfb, _ in servers:
            xvfb.terminate()
            xvfb.wait()


def drawing_runs(host, bare, size, seed, seconds):
    """(label, argv, environment) of each run in the drawing table."""
    frames = str(int(seconds * 60 + 600))
    pixmap = {"QUORVELS_PIXMAP": "1"}
    return [
        ("server, window", [host, "--size", size, "--seed", seed], {}),
        ("server, window, pixmap", [host, "--size", size, "--seed", seed], pixmap),
        ("server, --root", [host, "--root", "--seed", seed], {}),
        ("server, --fullscreen", [host, "--fullscreen", "--seed", seed], {}),
        ("cairo, window", [host, "--cairo", "--size", size, "--seed", seed], {}),
        ("cairo, --root", [host, "--cairo", "--root", "--seed", seed], {}),
        ("bare reference", [bare, "--size", size, "--seed", seed, "--frames", frames], {}),
    ]


def run_drawing(host, bare, size, seed, seconds):
    width, height = (int(v) for v in size.split("x"))
    runs = drawing_runs(host, bare, size, seed, seconds)
    servers = [start_xvfb(width, height) for _ in runs]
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
    print(f"{'':24}{'fps':>7}{'slowest':>8}{'host':>7}{'server':>7}{'total':>7}"
          f"{'x bare':>8}{'x cairo':>8}  drawing")
    bare = results["bare reference"]
    bare_total = bare["host_cpu"] + bare["server_cpu"]
    for label, r in results.items():
        total = r["host_cpu"] + r["server_cpu"]
        kind = "window" if "window" in label else "--root"
        cairo = results.get(f"cairo, {kind}")
        cairo_total = cairo["host_cpu"] + cairo["server_cpu"] if cairo else 0
        versus_bare = f"{total / bare_total:.2f}" if bare_total else "-"
        versus_cairo = f"{total / cairo_total:.2f}" if cairo_total and label != "bare reference" \
            else "-"
        print(f"{label:24}{r['fps']:>7.2f}{r['fps_low']:>8d}{r['host_cpu']:>7.3f}"
              f"{r['server_cpu']:>7.3f}{total:>7.3f}{versus_bare:>8}{versus_cairo:>8}  "
              f"{r['drawing']}")


def main():
    arguments = parse_arguments()
    try:
        width, height = (int(v) for v in arguments.size.split("x"))
    except ValueError:
        sys.exit(f"display_bench: bad --size '{arguments.size}': expected WIDTHxHEIGHT")
    if arguments.seconds <= 2:
        sys.exit("display_bench: --seconds must be more than 2")
    dirty, full = run_pair(arguments.host, arguments.size, arguments.seconds)

    print(f"saverhost --cairo in a {arguments.size} window under Xvfb for {arguments.seconds:g} s, "
          f"paced by {dirty['pacing']}, pixels sent by {dirty['transfer']}; both runs at once, "
          f"on servers of their own, drawing the same blooms")
    print(f"{'':34}{'changed boxes':>14}{'whole frames':>14}{'ratio':>8}")
    rows = [
        ("frames per second (mean)", "fps", "{:.2f}"),
        ("  slowest whole second", "fps_low", "{:d}"),
        ("  fastest whole second", "fps_high", "{:d}"),
        ("host CPU s per wall s", "host_cpu", "{:.3f}"),
        ("X server CPU s per wall s", "server_cpu", "{:.3f}"),
        ("host + server CPU s per wall s", None, "{:.3f}"),
        ("host peak memory (MiB)", "peak_mib", "{:.1f}"),
        ("start to first frame shown (ms)", "first_ms", "{:.1f}"),
        ("share of the window sent a frame", "pushed", "{:.3f}"),
    ]
    for label, key, form in rows:
        if key is None:
            a = dirty["host_cpu"] + dirty["server_cpu"]
            b = full["host_cpu"] + full["server_cpu"]
        else:
            a, b = dirty[key], full[key]
        ratio = f"{b / a:.2f}" if a else "-"
        print(f"{label:34}{form.format(a):>14}{form.format(b):>14}{ratio:>8}")
    sys.stdout.flush()

    if arguments.bare:
        for size in arguments.drawing_sizes or ["1920x1080", "3840x2160"]:
            results = run_drawing(arguments.host, arguments.bare, size, arguments.seed,
                                  arguments.seconds)
            print_drawing(size, arguments.seconds, results)
            sys.stdout.flush()


if __name__ == "__main__":
    main()
