#!/usr/bin/env python3
"""What recording a headless run costs, format by format.

First, frames per second of `saverhost --headless --record` for each format
(the saver drawing and the encoder at once) against the ffmpeg program
encoding the very same frames, read raw from a file, with the same encoder
settings. The runs alternate (saverhost, the --before saverhost when given,
ffmpeg; --repeat times) and each figure is the median with its range: frames
per second of wall clock, CPU seconds (user and system) and, pair by pair,
saverhost's wall and CPU time over ffmpeg's (below 1: saverhost is faster).

Then a GIF's peak memory (the host's resident high-water mark) for runs of
250, 1000 and 2000 frames at 640x360: its frames wait for the second pass on
disk, as the rows that changed, so the figure should not grow with the run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


# The encoder settings the host uses offline (host/record/AvClip.cpp and
# WebpClip.cpp), given to ffmpeg.
FFMPEG_SETTINGS = {
    "mp4": ["-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"],
    "webm": ["-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-row-mt", "1", "-deadline", "good",
             "-cpu-used", "2", "-pix_fmt", "yuv420p"],
    "gif": ["-vf", "fps=50,split[a][b];[a]palettegen=stats_mode=full[p];"
            "[b][p]paletteuse=dither=sierra2_4a:diff_mode=rectangle"],
    "webp": ["-c:v", "libwebp_anim", "-lossless", "1", "-quality", "50", "-compression_level", "4",
             "-loop", "0"],
    "apng": ["-c:v", "apng", "-plays", "0", "-pix_fmt", "rgb24"],
}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True, help="the saverhost to measure")
    parser.add_argument("--size", default="1920x1080", help="view size (default 1920x1080)")
    parser.add_argument("--frames", type=int, default=120, help="frames a run (default 120)")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each (default 5)")
    parser.add_argument("--seed", default="1766408157",
                        help="the scene (default 1766408157, the busiest)")
    parser.add_argument("--cpus", help="run everything on these processors (e.g. 2,3)")
    parser.add_argument("--before", help="another saverhost (an earlier build) measured beside it")
    parser.add_argument("--formats", default=",".join(FFMPEG_SETTINGS),
                        help="which, comma-separated (default all)")
    return parser.parse_args()


def timed(command, **kwargs):
    """Wall and CPU seconds (user and system, children included) of one run."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, **kwargs)
    said = child.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"record_bench: {command[0]} failed ({status}): {said.strip()}")
    return wall, usage.ru_utime + usage.ru_stime


def spread(values, digits=1):
    """The median and the range, as 'median (min-max)'."""
    ordered = sorted(values)
    return (f"{statistics.median(ordered):.{digits}f} "
            f"({ordered[0]:.{digits}f}-{ordered[-1]:.{digits}f})")


def host_run(host, size, frames, clip, seed):
    return [host, "--headless", "--seed", seed, "--size", size, "--frames", str(frames),
            "--record", clip]


def peak_kib(command):
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    said = child.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"record_bench: saverhost failed ({status}): {said.strip()}")
    return usage.ru_maxrss


def main():
    arguments = parse_arguments()
    if shutil.which("ffmpeg") is None:
        sys.exit("record_bench: needs the ffmpeg program (Debian's ffmpeg package)")
    if arguments.cpus:
        # Inherited by every run, so that each competes for the same cores.
        os.sched_setaffinity(0, {int(c) for c in arguments.cpus.split(",")})
    width, height = (int(v) for v in arguments.size.split("x"))
    formats = [f for f in arguments.formats.split(",") if f]
    for name in formats:
        if name not in FFMPEG_SETTINGS:
            sys.exit(f"record_bench: unknown format '{name}'")
    with tempfile.TemporaryDirectory(prefix="quorvels-record-bench-") as folder:
        # The frames, once, losslessly, then raw for ffmpeg to read.
        lossless = os.path.join(folder, "frames.apng")
        raw = os.path.join(folder, "frames.raw")
        timed(host_run(arguments.host, arguments.size, arguments.frames, lossless, arguments.seed))
        timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", lossless, "-f", "rawvideo",
               "-pix_fmt", "bgra", raw])
        os.remove(lossless)
        cores = os.cpu_count()
        print(f"recording {arguments.frames} frames at {arguments.size} headless, against ffmpeg "
              f"encoding the same frames from a raw file with the same settings "
              f"({arguments.repeat} alternating runs each, median (min-max); seed {arguments.seed}; "
              f"{len(os.sched_getaffinity(0))} of {cores} cores)")
        hosts = [("saverhost", arguments.host)]
        if arguments.before:
            hosts.append(("before", arguments.before))
        for name in formats:
            clip = os.path.join(folder, "clip." + name)
            theirs_command = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                              "-pix_fmt", "bgra", "-s", f"{width}x{height}", "-r", "60",
                              "-i", raw] + FFMPEG_SETTINGS[name] + [clip]
            runs = {label: [] for label, _ in hosts + [("ffmpeg", None)]}
            for _ in range(arguments.repeat):
                for label, host in hosts:
                    runs[label].append(timed(host_run(host, arguments.size, arguments.frames, clip, arguments.seed)))
                runs["ffmpeg"].append(timed(theirs_command))
            print(f"{name}:")
            for label, timings in runs.items():
                line = (f"  {label:10} fps {spread([arguments.frames / w for w, _ in timings]):>20}"
                        f"   CPU s {spread([c for _, c in timings], 2):>18}")
                if label != "ffmpeg":
                    pairs = list(zip(timings, runs["ffmpeg"]))
                    line += (f"   / ffmpeg: wall {spread([a[0] / b[0] for a, b in pairs], 2)}"
                             f", CPU {spread([a[1] / b[1] for a, b in pairs], 2)}")
                print(line)
            sys.stdout.flush()
        os.remove(raw)

        print()
        print("a GIF's peak memory at 640x360 (the host's resident high-water mark)")
        print(f"{'frames':>8}{'peak MiB':>12}")
        for frames in (250, 1000, 2000):
            kib = peak_kib(host_run(arguments.host, "640x360", frames,
                                    os.path.join(folder, "long.gif"), arguments.seed))
            print(f"{frames:8d}{kib / 1024:12.1f}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
