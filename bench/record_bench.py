#!/usr/bin/env python3
"""What recording a headless run costs, format by format.

First, frames per second of `saverhost --headless --record` for each format
(the saver drawing and the encoder at once) against the ffmpeg program
encoding the very same frames, read raw from a file, with the same encoder
settings; the ratio above 1 means saverhost is faster. Both wall clock, the
best of --repeat runs each.

Then a GIF's peak memory (the host's resident high-water mark) for runs of
250, 1000 and 2000 frames at 640x360: its frames wait for the second pass on
disk, as the rows that changed, so the figure should not grow with the run.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SEED = "1766400000"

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
    parser.add_argument("--repeat", type=int, default=2, help="runs of each, the best kept")
    parser.add_argument("--formats", default=",".join(FFMPEG_SETTINGS),
                        help="which, comma-separated (default all)")
    return parser.parse_args()


def timed(command, **kwargs):
    start = time.monotonic()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, **kwargs)
    wall = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"record_bench: {command[0]} failed ({done.returncode}): "
                 f"{done.stderr.decode(errors='replace').strip()}")
    return wall


def host_run(host, size, frames, clip):
    return [host, "--headless", "--seed", SEED, "--size", size, "--frames", str(frames),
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
    width, height = (int(v) for v in arguments.size.split("x"))
    formats = [f for f in arguments.formats.split(",") if f]
    for name in formats:
        if name not in FFMPEG_SETTINGS:
            sys.exit(f"record_bench: unknown format '{name}'")
    with tempfile.TemporaryDirectory(prefix="quorvels-record-bench-") as folder:
        # The frames, once, losslessly, then raw for ffmpeg to read.
        lossless = os.path.join(folder, "frames.apng")
        raw = os.path.join(folder, "frames.raw")
        timed(host_run(arguments.host, arguments.size, arguments.frames, lossless))
        timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", lossless, "-f", "rawvideo",
               "-pix_fmt", "bgra", raw])
        os.remove(lossless)
        cores = os.cpu_count()
        print(f"recording {arguments.frames} frames at {arguments.size} headless, against ffmpeg "
              f"encoding the same frames from a raw file with the same settings "
              f"(best of {arguments.repeat}; {cores} cores)")
        print(f"{'format':8}{'saverhost fps':>16}{'ffmpeg fps':>14}{'ratio':>9}")
        for name in formats:
            clip = os.path.join(folder, "clip." + name)
            ours = min(timed(host_run(arguments.host, arguments.size, arguments.frames, clip))
                       for _ in range(arguments.repeat))
            theirs = min(timed(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                                "-pix_fmt", "bgra", "-s", f"{width}x{height}", "-r", "60",
                                "-i", raw] + FFMPEG_SETTINGS[name] + [clip])
                         for _ in range(arguments.repeat))
            print(f"{name:8}{arguments.frames / ours:16.1f}{arguments.frames / theirs:14.1f}"
                  f"{theirs / ours:9.2f}")
            sys.stdout.flush()
        os.remove(raw)

        print()
        print("a GIF's peak memory at 640x360 (the host's resident high-water mark)")
        print(f"{'frames':>8}{'peak MiB':>12}")
        for frames in (250, 1000, 2000):
            kib = peak_kib(host_run(arguments.host, "640x360", frames,
                                    os.path.join(folder, "long.gif")))
            print(f"{frames:8d}{kib / 1024:12.1f}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
