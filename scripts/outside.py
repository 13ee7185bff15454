#!/usr/bin/python3
"""The desktop timed from outside, as a person's hand meets it: quillcraft
started on a virtual X server of 1920 x 1080 with a document, driven by the
X server's test input (keys, pointer), each event timed to the first damage
of the program's window that follows it (the frame that shows it), one
event at a time: the next is sent once the window has shown the last.

    outside.py --binary B --document F [--cores 2-4] [--zoom fitted|1:1]
               [--keys K ...] [--motions 60] [--step 3,1] [--runs 1] [--shot PREFIX]

Prints, per run: the start to the window's last frame before it rests (the
page drawn), the press to its first frame, the motions' p50 and p99, the
release to its first frame and to the last before the window rests, and the
program's peak resident memory at rest before the press and at the end. The
window at rest: no damage for --quiet seconds.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage"))

Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

DAMAGE_REPORT_NON_EMPTY = 3


class Screen:
    """A connection to the server: the program's damage, and test input."""

    def __init__(self, display):
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open display %s" % display)
        base, err = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(err)):
            raise SystemExit("the server has no damage extension")
        self.damage_event = base.value
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.fd = x11.XConnectionNumber(self.dpy)
        self.event = (ctypes.c_long * 32)()
        self.damages = []

    def top_windows(self):
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        x11.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                       ctypes.byref(count))
        found = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        return found

    def watch(self, window):
        self.damages.append(xdamage.XDamageCreate(self.dpy, window, DAMAGE_REPORT_NON_EMPTY))
        x11.XFlush(self.dpy)

    def drain(self):
        """Damage events read now; each damage emptied so the next drawing
        reports again."""
        seen = 0
        while x11.XPending(self.dpy):
            x11.XNextEvent(self.dpy, self.event)
            if ctypes.c_int.from_buffer(self.event).value == self.damage_event:
                seen += 1
        if seen:
            for d in self.damages:
                xdamage.XDamageSubtract(self.dpy, d, 0, 0)
            x11.XFlush(self.dpy)
        return seen

    def next_damage(self, timeout):
        """Seconds until the next damage, or None past the timeout."""
        t0 = time.monotonic()
        while True:
            if self.drain():
                return time.monotonic() - t0
            left = timeout - (time.monotonic() - t0)
            if left <= 0:
                return None
            select.select([self.fd], [], [], min(left, 0.05))

    def rest(self, quiet, limit=600.0):
        """Waits until no damage for quiet seconds: the time from now to the
        last damage before it."""
        t0 = time.monotonic()
        last = 0.0
        while time.monotonic() - t0 < limit:
            if self.next_damage(quiet) is None:
                return last
            last = time.monotonic() - t0
        raise SystemExit("the window did not rest in %d s" % limit)

    def key(self, keys):
        codes = []
        for name in keys.split("+"):
            sym = x11.XStringToKeysym({"Ctrl": "Control_L", "Shift": "Shift_L"}.get(name, name).encode())
            codes.append(x11.XKeysymToKeycode(self.dpy, sym))
        for c in codes:
            xtst.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        for c in reversed(codes):
            xtst.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        x11.XFlush(self.dpy)

    def move(self, x, y):
        xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        x11.XFlush(self.dpy)

    def button(self, down):
        xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        x11.XFlush(self.dpy)


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    return server, ":" + number


def one_run(args, display, home):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=os.path.join(home, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    screen = Screen(display)
    # The root's damage holds every window's drawing under it.
    screen.watch(screen.root)
    screen.move(5, 5)
    screen.rest(0.2)
    t0 = time.monotonic()
    program = subprocess.Popen(["taskset", "-c", args.cores, args.binary, "--style", "Fusion", args.document],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        first = screen.next_damage(60.0)
        start_first = time.monotonic() - t0
        start_rest = start_first + screen.rest(args.quiet)
        if program.poll() is not None:
            raise SystemExit("quillcraft ended: %s" % program.stderr.read().decode(errors="replace")[-2000:])
        cx, cy = 960, 560
        screen.move(cx, cy)
        screen.rest(args.quiet)
        for keys in args.keys:
            screen.key(keys)
            screen.rest(args.quiet)
        with open("/proc/%d/status" % program.pid) as f:
            open_peak = [int(l.split()[1]) for l in f if l.startswith("VmHWM:")][0]
        dx, dy = args.step
        t = time.monotonic()
        screen.button(True)
        press = screen.next_damage(30.0)
        screen.rest(0.05)
        motions = []
        for k in range(1, args.motions + 1):
            screen.move(cx + dx * k, cy + dy * k)
            d = screen.next_damage(10.0)
            motions.append(d if d is not None else 10.0)
            screen.rest(0.003)
        if args.shot:
            subprocess.run(["import", "-display", display, "-window", "root", args.shot + "-held.png"], check=True)
        screen.button(False)
        release = screen.next_damage(30.0)
        release_rest = screen.rest(args.quiet)
        if args.shot:
            subprocess.run(["import", "-display", display, "-window", "root", args.shot + "-released.png"], check=True)
        with open("/proc/%d/status" % program.pid) as f:
            peak = [int(l.split()[1]) for l in f if l.startswith("VmHWM:")][0]
        return {
            "open peak MB": open_peak / 1024.0 / 1000.0,
            "peak MB": peak / 1024.0 / 1000.0,
            "start to first frame": start_first if first is not None else None,
            "start to rest": start_rest,
            "press": press,
            "motion p50": percentile(motions, 50),
            "motion p99": percentile(motions, 99),
            "release to first frame": release,
            "release to rest": (release or 0) + release_rest,
        }
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--document", required=True)
    p.add_argument("--cores", default="2-4")
    p.add_argument("--keys", nargs="*", default=["Ctrl+t"], help="keys before the drag, e.g. 1 Ctrl+t")
    p.add_argument("--motions", type=int, default=60)
    p.add_argument("--step", default="3,1")
    p.add_argument("--runs", type=int, default=1)
    p.add_argument("--quiet", type=float, default=1.0)
    p.add_argument("--shot", help="the screen held and released saved as SHOT-held.png, SHOT-released.png")
    args = p.parse_args()
    args.step = tuple(int(v) for v in args.step.split(","))
    server, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="kr-outside-")
    try:
        for r in range(args.runs):
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            figures = one_run(args, display, home)
            print("run %d: " % (r + 1) + ", ".join(
                "%s %s" % (k, "-" if v is None else "%.0f" % (v * 1000) if k.endswith("MB") else "%.1f ms" % (v * 1000)) for k, v in figures.items()))
            sys.stdout.flush()
    finally:
        server.terminate()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
