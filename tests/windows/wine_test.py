#!/usr/bin/env python3
"""Quorvels.scr under Wine on a private Xvfb, against the Linux host.

Usage: wine_test.py CASE --build DIR [--linux-host SAVERHOST]

CASE is prefix-setup or prefix-cleanup (the Wine prefix every case shares,
made once per test run under DIR/tests/scratch), or one of the cases below.
Exit status 0 passed, 1 failed, 77 skipped (with the reason).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

SEED = 1766400000
SKIP = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(message, flush=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """The shared prefix, one X server at a time, and the programs run."""

    def __init__(self, build, scratch):
        self.build = build
        self.scratch = scratch
        self.prefix = os.path.join(os.path.dirname(scratch), "wine-prefix")
        self.tmp = os.path.join(scratch, "tmp")
        os.makedirs(self.tmp, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEDEBUG": "-all",
            "TMPDIR": self.tmp,
            "HOME": scratch,
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        self.xvfb = None
        self.procs = []

    def scr(self):
        return os.path.join(self.build, "Quorvels.scr")

    def start_x(self, screens, xinerama=False):
        read, write = os.pipe()
        command = ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset"]
        if xinerama:
            # Without RandR, Wine reads the monitors from Xinerama.
            command += ["+xinerama", "-extension", "RANDR"]
        for index, (width, height) in enumerate(screens):
            command += ["-screen", str(index), "%dx%dx24" % (width, height)]
        self.xvfb = subprocess.Popen(command, pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=self.env)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def command(self, program, args):
        return ["wine", program] + list(args)

    def start(self, args, program=None):
        proc = subprocess.Popen(self.command(program or self.scr(), args), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        self.procs.append(proc)
        return proc

    def run(self, args, timeout=120, program=None):
        proc = self.start(args, program)
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop(proc)
            raise Failure("%s %s did not end within %d s" % (program or "Quorvels.scr",
                                                              " ".join(args), timeout))
        return proc.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def stop(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()

    def tool(self, args, timeout=60):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)

    def screenshot(self, path):
        result = self.tool(["import", "-window", "root", path])
        check(result.returncode == 0, "screenshot failed: " + result.stderr.decode())
        return path

    def close(self):
        for proc in self.procs:
            self.stop(proc)
        self.procs = []
        # Only this prefix's server: its processes and the desktop go with it.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
            self.xvfb = None


def pixels(path, crop=None):
    """The RGB bytes of an image, optionally a WxH+X+Y part of it."""
    command = ["convert", path]
    if crop:
        command += ["-crop", crop, "+repage"]
    command += ["-depth", "8", "rgb:-"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0, "cannot read %s: %s" % (path, result.stderr.decode()))
    return result.stdout


def differing(a, b):
    check(len(a) == len(b), "pictures of different sizes (%d and %d bytes)" % (len(a), len(b)))
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def lit(data):
    return sum(1 for i in range(0, len(data), 3) if data[i:i + 3] != b"\0\0\0")


def linux_run(host, scratch, name, seed, size, frames=None, config=False):
    """The Linux host's headless picture (and trace) of the same run."""
    png = os.path.join(scratch, name + ".png")
    trace = os.path.join(scratch, name + ".jsonl")
    command = [host, "--headless", "--size", size, "--png", png]
    if config:
        command += ["--config"]
    else:
        command += ["--seed", str(seed), "--frames", str(frames), "--trace", trace]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0, "the Linux host failed: " + result.stderr.decode())
    return png, trace


def compare_traces(windows, linux):
    """Same calls, same numbers and strings (the .scr's sinf and cosf are the
    kit's, as on Linux). Returns (lines, largest float difference)."""
    with open(windows) as w, open(linux) as l:
        wl, ll = w.read().splitlines(), l.read().splitlines()
    check(len(wl) == len(ll), "the traces differ in length: %d lines against %d" %
          (len(wl), len(ll)))
    worst = 0.0

    def walk(a, b, where):
        nonlocal worst
        if isinstance(a, float) or isinstance(b, float):
            check(isinstance(a, (int, float)) and isinstance(b, (int, float)), where)
            worst = max(worst, abs(a - b))
            check(a == b, "%s: %r against %r" % (where, a, b))
        elif isinstance(a, dict):
            check(isinstance(b, dict) and a.keys() == b.keys(), "%s: %r against %r" % (where, a, b))
            for key in a:
                walk(a[key], b[key], where)
        elif isinstance(a, list):
            check(isinstance(b, list) and len(a) == len(b), "%s: %r against %r" % (where, a, b))
            for x, y in zip(a, b):
                walk(x, y, where)
        else:
            check(a == b, "%s: %r against %r" % (where, a, b))

    for number, (a, b) in enumerate(zip(wl, ll), 1):
        walk(json.loads(a), json.loads(b), "line %d" % number)
    return len(wl), worst


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.2)
    raise Failure("timed out after %d s waiting for %s" % (seconds, what))


def held_picture(wine, proc, trace, path):
    """The screen once a /frames N /hold run has drawn its last frame: its
    trace is written whole then, and the picture stops changing."""
    wait_for(lambda: os.path.exists(trace) or proc.poll() is not None, 120, "the last frame")
    if proc.poll() is not None:
        raise Failure("the saver ended instead of holding: " +
                      proc.stderr.read().decode(errors="replace"))
    previous = None
    for attempt in range(20):
        wine.screenshot(path)
        now = pixels(path)
        if now == previous:
            return now
        previous = now
        time.sleep(0.3)
    raise Failure("the held picture keeps changing")


# --- the cases ---

def case_prefix_setup(wine, args):
    shutil.rmtree(wine.prefix, ignore_errors=True)
    start = time.monotonic()
    result = wine.tool(["wineboot", "--init"], timeout=300)
    check(result.returncode == 0, "wineboot failed: " + result.stderr.decode())
    subprocess.run(["wineserver", "-w"], env=wine.env, timeout=300)
    # Debian's Wine does not find the fonts it ships: the dialog's button
    # would fall back to another face.
    fonts = os.path.join(wine.prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir("/usr/share/wine/fonts") if os.path.isdir("/usr/share/wine/fonts") else []:
        if name.endswith(".ttf"):
            shutil.copy(os.path.join("/usr/share/wine/fonts", name), fonts)
    log("prefix ready in %.1f s" % (time.monotonic() - start))


def case_prefix_cleanup(wine, args):
    wine.close()
    shutil.rmtree(wine.prefix, ignore_errors=True)


def case_arguments(wine, args):
    """Switches in any case, with / or -, bad ones refused with a line naming them."""
    wine.start_x([(320, 240)])
    code, out, _ = wine.run(["/VERSION"])
    check(code == 0 and out.startswith("Quorvels.scr "), "/VERSION: %d %r" % (code, out))
    code, out, _ = wine.run(["-?"])
    check(code == 0 and "/p HWND" in out, "-?: %d %r" % (code, out))
    bad = [
        (["/x"], "'/x'"),
        (["/p"], "'/p' needs"),
        (["/p", "banana"], "'banana'"),
        (["/frames", "-3", "/s"], "'-3'"),
        (["/seed:soon", "/s"], "'soon'"),
        (["/s", "/p", "12"], "'/p'"),
        (["/hold", "/s"], "/hold needs /frames"),
        (["/c", "/frames", "5"], "not the settings"),
        (["/P:4242"], "4242 names no window"),
        (["/c:4242"], "4242 names no window"),
    ]
    for argv, named in bad:
        code, out, err = wine.run(argv)
        check(code == 2, "%s: exit %d, expected 2" % (argv, code))
        check(named in err, "%s: the message does not name %s: %r" % (argv, named, err))
    # A trace that cannot be written: refused before anything runs, nothing left behind.
    folder = os.path.join(wine.scratch, "a-folder")
    os.makedirs(folder, exist_ok=True)
    code, _, err = wine.run(["/s", "/frames", "1", "/trace", winpath(folder)])
    check(code == 2 and "a-folder" in err, "a trace into a folder: %d %r" % (code, err))
    missing = os.path.join(wine.scratch, "no-such-folder", "t.jsonl")
    code, _, err = wine.run(["-S", "-FRAMES:1", "-TRACE:" + winpath(missing)])
    check(code == 2 and "t.jsonl" in err, "a trace into a missing folder: %d %r" % (code, err))
    check(not os.listdir(folder), "a file was left in the folder")
    log("%d bad command lines refused, each named" % len(bad))
    outputs(wine)


def outputs(wine):
    """Outputs the run may not write: refused up front by name, exit 2, left alone."""
    folder = os.path.join(wine.scratch, "outputs")
    os.makedirs(folder)
    # A read-only file stays as it is (Wine runs as root here: the attribute decides).
    kept = os.path.join(folder, "kept.jsonl")
    with open(kept, "w") as f:
        f.write("kept\n")
    os.chmod(kept, 0o444)
    for switch in ("/trace", "/frametimes"):
        code, _, err = wine.run(["/s", "/frames", "1", switch, winpath(kept)])
        check(code == 2 and "kept.jsonl" in err and "read-only" in err,
              "%s onto a read-only file: %d %r" % (switch, code, err))
        with open(kept) as f:
            check(f.read() == "kept\n", "%s changed the read-only file" % switch)
        check(os.stat(kept).st_mode & 0o777 == 0o444, "%s made the file writable" % switch)
    # A file the user may write is still replaced, whole.
    old = os.path.join(folder, "old.jsonl")
    with open(old, "w") as f:
        f.write("old\n")
    code, _, err = wine.run(["/s", "/frames", "1", "/trace", winpath(old)])
    with open(old) as f:
        check(code == 0 and f.read().startswith('{"op":'),
              "a writable trace was not replaced: %d %r" % (code, err))
    # One file for both, however it is spelt.
    same = os.path.join(folder, "same.txt")
    linked = os.path.join(folder, "linked.txt")
    with open(linked, "w") as f:
        f.write("linked\n")
    os.link(linked, os.path.join(folder, "link.txt"))
    spellings = [
        (winpath(same), winpath(same)),
        (winpath(same), winpath(same).upper().replace("\\", "/")),
        (winpath(same), winpath(os.path.join(folder, "sub")) + "\\..\\.\\same.txt"),
        (winpath(linked), winpath(os.path.join(folder, "link.txt"))),
    ]
    for trace, times in spellings:
        code, _, err = wine.run(["/s", "/frames", "1", "/trace", trace, "/frametimes", times])
        check(code == 2 and "the same file" in err,
              "/trace %s /frametimes %s: %d %r" % (trace, times, code, err))
    # The names Windows keeps for devices, in any folder, case or extension
    # (the parser's own test has the whole table).
    devices = [("/trace", "NUL"), ("/frametimes", "nul.jsonl"), ("/trace", "CON"),
               ("/frametimes", winpath(os.path.join(folder, "Com1.txt")))]
    for switch, device in devices:
        code, _, err = wine.run(["/s", "/frames", "1", switch, device])
        check(code == 2 and device in err and "device" in err,
              "%s %s: %d %r" % (switch, device, code, err))
    left = sorted(set(os.listdir(folder)) - {"kept.jsonl", "old.jsonl", "linked.txt", "link.txt"})
    check(not left, "files were left behind: %r" % left)
    with open(linked) as f:
        check(f.read() == "linked\n", "the linked file was written")
    log("a read-only file, %d spellings of one file and %d device names refused, nothing written" %
        (len(spellings), len(devices)))


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def icon_table(text):
    """{side: rows of RRGGBB} from icon_pixels.exe's or make-icon's lines."""
    lines = text.split("\n")
    images = {}
    while lines and lines[0]:
        side = int(lines.pop(0))
        images[side] = [line.split() for line in lines[:side]]
        del lines[:side]
    return images


def module_icons(build):
    """The module's icons over magenta: make-icon's table of them, a
    transparent pixel as ff00ff."""
    result = subprocess.run([os.path.join(build, "make-icon", "make-icon"), "--pixels",
                             os.path.join(ROOT, "resources", "Quorvels.def")],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(result.returncode == 0, "make-icon failed: " + result.stderr.decode())
    table = icon_table(result.stdout.decode())
    return {side: [["ff00ff" if p[:2] == "00" else p[2:] for p in row] for row in rows]
            for side, rows in table.items()}


def case_icon(wine, args):
    """The .scr's first icon group holds the module's 16x16 and 32x32 icons."""
    wine.start_x([(320, 240)])
    code, out, err = wine.run([winpath(wine.scr())],
                              program=os.path.join(wine.build, "icon_pixels.exe"))
    check(code == 0, "icon_pixels failed (%d): %s" % (code, err.strip()))
    head, _, rest = out.replace("\r", "").partition("\n")
    check(head == "first 1", "the first icon group: %r" % head)
    shown = icon_table(rest)
    expected = module_icons(wine.build)
    check(sorted(shown) == [16, 32], "the group's images: %r" % sorted(shown))
    for side in (16, 32):
        wrong = [(x, y) for y in range(side) for x in range(side)
                 if shown[side][y][x] != expected[side][y][x]]
        check(not wrong, "%dx%d: %d pixels differ from the module's icon, the first at %r" %
              (side, side, len(wrong), wrong[:1]))
        log("%dx%d: all %d pixels are the module's icon's" % (side, side, side * side))


def case_saver(wine, args):
    """/s draws what the Linux host draws for the same clock and size."""
    if not args.linux_host:
        raise Skip("no Linux saverhost to compare with (build it first)")
    width, height, frames = 640, 480, 240
    wine.start_x([(width, height)])
    trace = os.path.join(wine.scratch, "saver.jsonl")
    times = os.path.join(wine.scratch, "saver-times.txt")
    proc = wine.start(["/s", "/seed", str(SEED), "/frames", str(frames), "/hold",
                       "/trace", winpath(trace), "/frametimes", winpath(times)])
    shot = held_picture(wine, proc, trace, os.path.join(wine.scratch, "saver-shot.png"))
    png, linux_trace = linux_run(args.linux_host, wine.scratch, "saver-linux", SEED,
                                 "%dx%d" % (width, height), frames)
    lines, worst = compare_traces(trace, linux_trace)
    log("trace: %d lines, the same calls; largest coordinate difference %.3g px" % (lines, worst))
    check(lit(shot) > 1000, "the screen shows no blooms")
    diff = differing(shot, pixels(png))
    log("screenshot against the Linux PNG: %d of %d pixels differ" % (diff, width * height))
    check(diff == 0, "%d pixels differ from the Linux picture" % diff)
    # /hold ends on a key like the saver.
    wine.tool(["xdotool", "key", "space"])
    wait_for(lambda: proc.poll() is not None, 30, "the held saver to end on a key")
    check(proc.returncode == 0, "exit status %d" % proc.returncode)
    # One time for each frame shown, from the first, in order.
    with open(times) as f:
        shown = [float(line) for line in f]
    check(len(shown) == frames and shown[0] == 0.0 and
          all(a < b for a, b in zip(shown, shown[1:])),
          "the frame times: %d of them, %r..." % (len(shown), shown[:3]))


def case_monitors(wine, args):
    """Two monitors, a saver on each, the second's clock a second ahead."""
    if not args.linux_host:
        raise Skip("no Linux saverhost to compare with (build it first)")
    width, height, frames = 480, 360, 120
    switches = ["/s", "/seed", str(SEED), "/frames", str(frames), "/hold"]
    trace = os.path.join(wine.scratch, "monitors.jsonl")
    shot_path = os.path.join(wine.scratch, "monitors-shot.png")
    wine.start_x([(width, height), (width, height)], xinerama=True)
    proc = wine.start(switches + ["/trace", winpath(trace)])
    held_picture(wine, proc, trace, shot_path)
    with open(trace) as f:
        clocks = [json.loads(line).get("clock") for line in f if '"StartSaver"' in line]
    if len(clocks) < 2:
        # This Xvfb puts both Xinerama heads at 0,0, and Wine 8's Xinerama
        # path lists only the primary adapter anyway. The same savers on
        # two monitors given by hand, side by side on one screen:
        log("Wine reports %d monitor(s) on a two-head Xinerama display; "
            "the monitors are given to the host instead" % len(clocks))
        wine.close()
        wine.start_x([(2 * width, height)])
        os.remove(trace)
        proc = wine.start(["%dx%d+0+0,%dx%d+%d+0" % (width, height, width, height, width)] +
                          switches + ["/trace", winpath(trace)],
                          program=os.path.join(wine.build, "monitors_host.exe"))
        held_picture(wine, proc, trace, shot_path)
        with open(trace) as f:
            clocks = [json.loads(line).get("clock") for line in f if '"StartSaver"' in line]
    check(clocks == [SEED, SEED + 1], "the savers' clocks: %r" % clocks)
    halves = []
    for k in range(2):
        png, _ = linux_run(args.linux_host, wine.scratch, "monitor%d-linux" % k, SEED + k,
                           "%dx%d" % (width, height), frames)
        part = pixels(shot_path, "%dx%d+%d+0" % (width, height, k * width))
        diff = differing(part, pixels(png))
        log("monitor %d (clock %d): %d pixels differ from the Linux picture" % (k, SEED + k, diff))
        check(diff == 0, "monitor %d differs from the Linux picture by %d pixels" % (k, diff))
        halves.append(part)
    check(halves[0] != halves[1], "both monitors show the same picture")
    wine.tool(["xdotool", "key", "Escape"])
    wait_for(lambda: proc.poll() is not None, 30, "the savers to end")


def case_settings(wine, args):
    """/c shows the credits panel, drawn as the Linux host draws it."""
    wine.start_x([(800, 600)])
    proc = wine.start(["/c"])
    # The panel is the dialog's client area: find the window and where it is.
    found = {}

    def shown():
        result = wine.tool(["xdotool", "search", "--onlyvisible", "--name", "^Quorvels$"])
        if result.returncode != 0 or not result.stdout.split():
            return False
        window = result.stdout.split()[-1].decode()
        geometry = wine.tool(["xdotool", "getwindowgeometry", "--shell", window]).stdout.decode()
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        found.update(values, window=window)
        return True

    wait_for(shown, 60, "the settings window")
    time.sleep(1.0)
    shot = wine.screenshot(os.path.join(wine.scratch, "settings-shot.png"))
    x, y = int(found["X"]), int(found["Y"])
    log("settings window at %d,%d, %sx%s" % (x, y, found["WIDTH"], found["HEIGHT"]))
    # The icon the window gives the desktop (Wine passes it on to X): both
    # of the program's, each drawn for its size.
    raw = wine.tool(["xprop", "-id", found["window"], "-notype", "-f", "_NET_WM_ICON", "32c",
                     " $0+", "_NET_WM_ICON"]).stdout.decode()
    words = [int(v) for v in raw.split(None, 1)[1].split(",")] if "," in raw else []
    given = {}
    while len(words) >= 2:
        side = words[0]
        data = words[2:2 + side * side]
        given[side] = [["ff00ff" if v >> 24 == 0 else "%06x" % (v & 0xffffff)
                        for v in data[row * side:(row + 1) * side]] for row in range(side)]
        del words[:2 + side * side]
    expected = module_icons(wine.build)
    check(sorted(given) == [16, 32], "the window's icons: %r" % sorted(given))
    check(given == expected, "the window's icons are not the program's")
    log("the window's icons: the program's 16x16 and 32x32")
    panel = pixels(shot, "400x300+%d+%d" % (x, y))
    check(lit(panel) > 500, "the panel shows no credits")
    if args.linux_host:
        png, _ = linux_run(args.linux_host, wine.scratch, "settings-linux", 0, "400x300",
                           config=True)
        diff = differing(panel, pixels(png))
        log("the panel against the Linux --config PNG: %d of 120000 pixels differ" % diff)
        check(diff == 0, "the panel differs from the Linux one by %d pixels" % diff)
    # Enter presses the dialog's Close button.
    wine.tool(["xdotool", "key", "--window", found["window"], "Return"])
    wait_for(lambda: proc.poll() is not None, 30, "the settings to close on Enter")
    check(proc.returncode == 0, "exit status %d" % proc.returncode)


def case_preview(wine, args):
    """/p inside a window of the same process: it draws, and ends with its parent."""
    wine.start_x([(640, 480)])
    program = os.path.join(wine.build, "preview_parent.exe")
    trace = os.path.join(wine.scratch, "preview.jsonl")
    code, out, err = wine.run([winpath(trace)], program=program, timeout=120)
    log(out.strip())
    check(code == 0, "preview_parent failed (%d): %s" % (code, (out + err).strip()))
    with open(trace) as f:
        first = json.loads(f.readline())
    check(first.get("op") == "StartSaver" and first.get("preview") is True,
          "the saver was not told it is a preview: %r" % first)


def started(wine, proc):
    """Blooms on the screen: the saver is running."""
    path = os.path.join(wine.scratch, "running.png")

    def drawing():
        if proc.poll() is not None:
            raise Failure("the saver ended by itself: " +
                          proc.stderr.read().decode(errors="replace"))
        return lit(pixels(wine.screenshot(path))) > 200

    wait_for(drawing, 60, "blooms on the screen")


def ends_within(proc, seconds):
    start = time.monotonic()
    try:
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failure("the saver did not end within %d s" % seconds)
    return time.monotonic() - start


def case_quit(wine, args):
    """A key, a button or real motion ends the saver; jitter does not."""
    wine.start_x([(640, 480)])
    wine.tool(["xdotool", "mousemove", "320", "240"])
    for action, command in [("a key", ["key", "a"]), ("a button", ["click", "1"]),
                            ("motion", ["mousemove_relative", "--", "40", "30"])]:
        proc = wine.start(["/s"])
        started(wine, proc)
        # A jittery mouse: a few pixels this way and back, more than once.
        for dx, dy in [(3, 0), (-3, 2), (0, -2), (4, 4), (-4, -4)]:
            wine.tool(["xdotool", "mousemove_relative", "--", str(dx), str(dy)])
            time.sleep(0.1)
        time.sleep(1.0)
        check(proc.poll() is None, "the saver ended on a few pixels of jitter")
        wine.tool(["xdotool"] + command)
        took = ends_within(proc, 30)
        check(proc.returncode == 0, "exit status %d after %s" % (proc.returncode, action))
        log("%s ended the saver in %.2f s" % (action, took))
        wine.tool(["xdotool", "mousemove", "320", "240"])


def reg_value(wine, key, name):
    result = wine.tool(["wine", "reg", "query", key, "/v", name])
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(errors="replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def set_reg(wine, key, name, value):
    """Sets a string value, or deletes it when value is None."""
    if value is None:
        wine.tool(["wine", "reg", "delete", key, "/v", name, "/f"])
    else:
        result = wine.tool(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"])
        check(result.returncode == 0, "reg add %s failed" % name)
    check(reg_value(wine, key, name) == value, "%s could not be set to %r" % (name, value))


def case_installer(wine, args):
    """Installs the .scr, chooses it, and the uninstaller gives back what was there."""
    wine.start_x([(640, 480)])
    desktop = r"HKCU\Control Panel\Desktop"
    key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvels"
    system = os.path.join(wine.prefix, "drive_c", "windows", "system32", "Quorvels.scr")
    uninstaller = os.path.join(wine.prefix, "drive_c", "Program Files", "Quorvels",
                               "Uninstall.exe")
    other = os.path.join(wine.prefix, "drive_c", "windows", "system32", "Other.scr")
    shutil.copy(wine.scr(), other)
    # What was there before: (SCRNSAVE.EXE, ScreenSaveActive); None is no value.
    before = [
        (None, "0"),
        (None, None),
        (r"C:\windows\system32\Other.scr", "1"),
    ]
    try:
        for saver_before, active_before in before:
            set_reg(wine, desktop, "SCRNSAVE.EXE", saver_before)
            set_reg(wine, desktop, "ScreenSaveActive", active_before)
            install(wine, desktop, key, system, uninstaller)
            code, _, err = wine.run(["/S"], program=uninstaller)
            check(code == 0, "the uninstaller failed (%d): %s" % (code, err))
            # It runs on from a copy of itself: wait for every process of the prefix.
            subprocess.run(["wineserver", "-w"], env=wine.env, timeout=120)
            check(not os.path.exists(system), "the .scr is still in the system folder")
            check(not os.path.exists(uninstaller), "the uninstaller is still there")
            after = (reg_value(wine, desktop, "SCRNSAVE.EXE"),
                     reg_value(wine, desktop, "ScreenSaveActive"))
            check(after == (saver_before, active_before),
                  "before the install %r, after the uninstall %r" %
                  ((saver_before, active_before), after))
            check(wine.tool(["wine", "reg", "query", key]).returncode != 0,
                  "the uninstall entry stays")
            log("uninstalled: the .scr and the uninstall entry gone, SCRNSAVE.EXE=%s and "
                "ScreenSaveActive=%s as before" % after)
    finally:
        os.remove(other)


def install(wine, desktop, key, system, uninstaller):
    code, _, err = wine.run(["/S"], program=os.path.join(wine.build, "Quorvels-setup.exe"))
    check(code == 0, "the installer failed (%d): %s" % (code, err))
    subprocess.run(["wineserver", "-w"], env=wine.env, timeout=120)
    check(os.path.isfile(system), "no Quorvels.scr in the system folder")
    with open(system, "rb") as a, open(wine.scr(), "rb") as b:
        check(a.read() == b.read(), "the installed .scr is not the one built")
    saver = reg_value(wine, desktop, "SCRNSAVE.EXE")
    active = reg_value(wine, desktop, "ScreenSaveActive")
    check(saver is not None and saver.lower() == r"c:\windows\system32\quorvels.scr",
          "SCRNSAVE.EXE is %r" % saver)
    check(active == "1", "ScreenSaveActive is %r" % active)
    check(os.path.isfile(uninstaller), "no uninstaller")
    # Apps & features' size, in KiB: at least the .scr's.
    size = reg_value(wine, key, "EstimatedSize")
    kib = os.path.getsize(system) / 1024
    check(size is not None and kib <= int(size, 0) <= kib + 256,
          "EstimatedSize is %r for a .scr of %.0f KiB" % (size, kib))
    # The installed saver runs from where it was put.
    code, out, _ = wine.run(["/version"], program=r"C:\windows\system32\Quorvels.scr")
    check(code == 0 and out.startswith("Quorvels.scr"), "the installed .scr does not run")
    log("installed: SCRNSAVE.EXE=%s, ScreenSaveActive=%s, EstimatedSize=%s" % (saver, active, size))


def case_version(wine, args):
    """The version strings Explorer shows for the .scr and the installer."""
    with open(os.path.join(ROOT, "LICENSE")) as f:
        copyright = next(line.strip() for line in f if line.startswith("Copyright "))
    for program, description in (("Quorvels.scr", "Quorvels screen saver"),
                                 ("Quorvels-setup.exe", "Quorvels screen saver setup")):
        code, out, err = wine.run([winpath(os.path.join(wine.build, program))],
                                  program=os.path.join(wine.build, "version_strings.exe"))
        check(code == 0, "version_strings %s failed (%d): %s" % (program, code, err.strip()))
        strings = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        expected = {"CompanyName": "The Quorvels developers", "LegalCopyright": copyright,
                    "FileDescription": description, "ProductName": "Quorvels"}
        for name, value in expected.items():
            check(strings.get(name) == value,
                  "%s: %s is %r, expected %r" % (program, name, strings.get(name), value))
        log("%s: %s" % (program, ", ".join("%s=%s" % item for item in sorted(strings.items()))))


CASES = {
    "prefix-setup": case_prefix_setup,
    "prefix-cleanup": case_prefix_cleanup,
    "arguments": case_arguments,
    "icon": case_icon,
    "version": case_version,
    "saver": case_saver,
    "monitors": case_monitors,
    "settings": case_settings,
    "preview": case_preview,
    "quit": case_quit,
    "installer": case_installer,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--build", required=True)
    parser.add_argument("--linux-host", default="")
    args = parser.parse_args()
    if args.linux_host and not os.access(args.linux_host, os.X_OK):
        args.linux_host = ""
    base = os.path.join(os.path.abspath(args.build), "tests", "scratch")
    scratch = os.path.join(base, args.case)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    wine = Wine(os.path.abspath(args.build), scratch)
    if args.case not in ("prefix-setup", "prefix-cleanup") and \
            not os.path.isfile(os.path.join(wine.prefix, "system.reg")):
        print("FAIL: no Wine prefix (the prefix-setup test makes it)", file=sys.stderr)
        return 1
    try:
        CASES[args.case](wine, args)
    except Skip as reason:
        print("SKIP: %s" % reason, flush=True)
        return SKIP
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAIL: %s" % failure, file=sys.stderr, flush=True)
        return 1
    finally:
        if args.case != "prefix-cleanup":
            wine.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
