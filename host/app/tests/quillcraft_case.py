#!/usr/bin/env python3
"""One workflow of the desktop program, as a user meets it: the real
quillcraft started on a display (Qt's offscreen platform or a virtual X
server), driven by an event script, judged by the pixels of its canvas and
by the document it saved, read back through the program's own filter.

    quillcraft_case.py --binary B --platform offscreen|xvfb --case NAME
                       --out DIR --references DIR [--regenerate]
"""
import argparse
import json
import math
import re
import os
import shutil
import signal
import struct
import subprocess
import sys
import zlib

import numpy as np

ARGS = None


class CaseFailure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise CaseFailure(what)


def out_path(name):
    return os.path.join(ARGS.out, name)


# What the last run printed on its standard output.
LAST = {"stdout": ""}


def environment():
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env["QT_QPA_PLATFORM"] = "offscreen" if ARGS.platform == "offscreen" else "xcb"
    if ARGS.platform == "offscreen" and SCREEN:
        # A case that asks for a screen of its own gets it on the offscreen
        # platform too (its own screen is 800 by 800 otherwise).
        width, height = (int(v) for v in SCREEN.split("x")[:2])
        config = out_path("offscreen-screen.json")
        with open(config, "w") as f:
            json.dump({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": width, "height": height,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}, f)
        env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + config
    # Qt's font database keeps fontconfig's configuration until exit.
    supp = os.path.join(ARGS.references, "..", "lsan.supp")
    env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.abspath(supp)
    if ARGS.platform == "xvfb" and "ASAN_OPTIONS" in env:
        # Qt's X11 event reader hands strndup a buffer with no terminator
        # past the length it gives; the strict check would stop there.
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
    env["XDG_RUNTIME_DIR"] = out_path("runtime")
    env["HOME"] = out_path("home")
    env["XDG_CONFIG_HOME"] = os.path.join(env["HOME"], ".config")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    os.makedirs(env["HOME"], exist_ok=True)
    return env


# The screen a case asks for, width x height x depth; None for each
# platform's own (the virtual X server's is 1280 by 800).
SCREEN = None


def start_xvfb():
    """A virtual X server on a display number it picks itself (-displayfd):
    cases run side by side, and xvfb-run's -a can hand two of them the same
    number, after which one waits on the other's server until its timeout.
    Answers (server process, display name)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN or "1280x800x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number.isdigit():
        server.kill()
        _, err = server.communicate(timeout=30)
        check(False, "Xvfb did not start:\n%s" % err)
    return server, ":" + number


def run(lines, files=(), extra=(), expect_rc=0, env=None, file_size_limit=None, keep_permissions=False,
        address_space=None):
    """Runs quillcraft on a script; answers (return code, stderr). With a
    file_size_limit (bytes), no file the program writes grows past it: a
    write beyond fails as on a full disk (SIGXFSZ ignored, so the write
    answers EFBIG instead of ending the program). With keep_permissions,
    a program started by root obeys the permissions of files and folders
    as anyone else's does. With address_space (bytes), the program's
    address space is limited to it."""
    script = out_path("script-%d.txt" % run.count)
    run.count += 1
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    command = [ARGS.binary, "--style", "Fusion", "--script", script] + list(extra) + list(files)
    env = dict(env or environment())
    server = None
    if ARGS.platform == "xvfb":
        server, env["DISPLAY"] = start_xvfb()
    try:
        # A session of its own: on a timeout the whole group goes, so
        # nothing the program started is left running.
        program = subprocess.Popen(command, env=env, cwd=ARGS.out, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, start_new_session=True,
                                   preexec_fn=limited(file_size_limit, keep_permissions, address_space))
        try:
            LAST["stdout"], err = program.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            kill_group(program)
            LAST["stdout"], err = program.communicate()
            check(False, "quillcraft did not end within %d s:\n%s" % (TIMEOUT, err))
    finally:
        if server:
            server.terminate()
            server.communicate(timeout=30)
    if expect_rc is not None:
        check(program.returncode == expect_rc,
              "quillcraft exited %d, wanted %d:\n%s" % (program.returncode, expect_rc, err))
    return program.returncode, err


TIMEOUT = 120


def limited(file_size_limit, keep_permissions, address_space):
    """What the child does before it runs the program: the limit on the
    size of its files, and SIGXFSZ ignored (kept so across exec); root's
    powers over permissions dropped from what the program may hold; the
    limit on its address space."""
    import ctypes
    import resource
    if not file_size_limit and not keep_permissions and not address_space:
        return None

    def start():
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        if file_size_limit:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        if keep_permissions and os.geteuid() == 0:
            libc = ctypes.CDLL(None, use_errno=True)
            # PR_CAPBSET_DROP of CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
            # CAP_FOWNER: the program root starts no longer has them.
            for capability in (1, 2, 3):
                if libc.prctl(24, capability, 0, 0, 0) != 0:
                    raise OSError(ctypes.get_errno(), "prctl(PR_CAPBSET_DROP, %d)" % capability)
    return start


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


run.count = 0


def load(name):
    with open(out_path(name)) as f:
        return json.load(f)


# ---- pictures ------------------------------------------------------------------


def read_png(path):
    """Grey levels of an 8-bit RGB or RGBA PNG as rows of floats."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        n, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and kind in (2, 6) and interlace == 0, "unexpected PNG form in %s" % path)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    channels = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        f = raw[y * (stride + 1)]
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    grey = np.array(rows, dtype=np.float64).reshape(height, width, channels)[:, :, :3].mean(axis=2)
    return grey


def ink(path, threshold=128):
    """Pixel centres (column, row) at least half covered by a stroke."""
    grey = read_png(path)
    rows, cols = np.nonzero(grey < threshold)
    return np.column_stack([cols, rows]).astype(np.float64), grey.shape


def blobs(mask, diagonal=False):
    """The boxes (x0, y0, x1, y1) of the connected parts of a mask, 4- or
    8-connected."""
    seen, out = np.zeros_like(mask), []
    for y, x in zip(*np.nonzero(mask)):
        if seen[y, x]:
            continue
        stack, ys, xs = [(y, x)], [], []
        seen[y, x] = True
        while stack:
            cy, cx = stack.pop()
            ys.append(cy)
            xs.append(cx)
            steps = ((1, 0), (-1, 0), (0, 1), (0, -1)) + (((1, 1), (1, -1), (-1, 1), (-1, -1)) if diagonal else ())
            for ny, nx in ((cy + dy, cx + dx) for dy, dx in steps):
                if 0 <= ny < mask.shape[0] and 0 <= nx < mask.shape[1] and mask[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        out.append((min(xs), min(ys), max(xs), max(ys)))
    return out


def compare_images(a, b, name, fuzz="10%", bound=0):
    """ImageMagick's count of pixels that differ beyond the fuzz; the diff is kept."""
    diff = out_path(name + "-diff.png")
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, diff], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    check(done.returncode in (0, 1), "compare failed on %s and %s: %s" % (a, b, done.stderr))
    count = float(done.stderr.split()[0])
    check(count <= bound, "%s and %s differ in %d pixels (bound %d); see %s" % (a, b, count, bound, diff))


# ---- the saved splines ----------------------------------------------------------


def spline_points(segment, per_span=200):
    """The segment evaluated by SciPy: rational ones through their weights."""
    # Imported here: SciPy takes longer to load than most cases' checks, and
    # only the cases that judge curves need it.
    from scipy.interpolate import BSpline
    k, stride = segment["degree"], segment["stride"]
    t = np.array(segment["knots"])
    c = np.array(segment["controls"]).reshape(-1, stride)
    check(len(t) == len(c) + k + 1, "knots and control points do not make a spline")
    u = np.linspace(t[k], t[len(c)], per_span * max(1, len(c) - k) + 1)
    if stride == 4:
        # Coordinates and weight as stored: weigh them for the homogeneous form.
        c = np.column_stack([c[:, :3] * c[:, 3:4], c[:, 3]])
    p = BSpline(t, c, k)(u)
    if stride == 4:
        p = p[:, :3] / p[:, 3:4]
    return p[:, :2]


def stroke_points(stroke):
    return np.vstack([spline_points(s) for s in stroke["segments"]])


def curve_points(curve):
    """Points along a curve of the curve model, as the program evaluated them."""
    return np.array(curve["points"], dtype=np.float64).reshape(-1, 2)


def every_line(d):
    """Every host stroke and curve of a dump, as canvas points."""
    lines = [stroke_points(s) for s in d["strokes"]] + [curve_points(c) for c in d.get("curves", [])]
    return np.vstack(lines) if lines else np.zeros((0, 2))


def to_pixels(points, view):
    """Canvas units to the canvas widget's pixels (column, row from the top)."""
    upp, cx, cy, w, h = view["upp"], view["cx"], view["cy"], view["width"], view["height"]
    x = (points[:, 0] - cx) / upp + w / 2.0
    y = h - ((points[:, 1] - cy) / upp + h / 2.0)
    return np.column_stack([x, y])


def nearest(a, b):
    """For each point of a, its distance to the nearest point of b."""
    best = np.full(len(a), np.inf)
    for i in range(0, len(b), 512):
        chunk = b[i:i + 512]
        d = np.sqrt(((a[:, None, :] - chunk[None, :, :]) ** 2).sum(axis=2))
        best = np.minimum(best, d.min(axis=1))
    return best


def point_list(points):
    return " ".join("%.2f %.2f" % (x, y) for x, y in points)


def pen_list(points):
    return " ".join("%.2f %.2f %.2f" % (x, y, 0.3 + 0.5 * (i % 7) / 6.0) for i, (x, y) in enumerate(points))


def s_curve(n=80):
    return [(220 + 300 * i / (n - 1), 300 - 120 * math.sin(2 * math.pi * i / (n - 1))) for i in range(n)]


def circle(cx, cy, r, n=90):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n + 1)]


def line(x0, y0, x1, y1, n=40):
    # A hand's wobble of a third of a pixel across the line.
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length, dx / length
    pts = []
    for i in range(n):
        t = i / (n - 1)
        wob = 0.33 * math.sin(7.0 * t * math.pi)
        pts.append((x0 + dx * t + nx * wob, y0 + dy * t + ny * wob))
    return pts


# The program opens on an illustration page; a sketch of the older kind
# comes from its own New, as window 2.
NEW_SKETCH = "key Ctrl+Alt+N"


def save_and_reopen(path):
    """Script lines: save the sketch as `path`, open it in a window of its own."""
    return ["answer %s" % path, "key Ctrl+Shift+S", "answer %s" % path, "key Ctrl+O", "window 3"]


# ---- cases ----------------------------------------------------------------------------


def case_s_stroke():
    doc = out_path("s.ils")
    run([NEW_SKETCH, "pen " + pen_list(s_curve()), "dump before.json"] + save_and_reopen(doc) +
        ["shot s.png", "dump s.json", "key Ctrl+Q"])
    before, after = load("before.json"), load("s.json")
    check(before["history"] == ["KCurve Stroke Operation"], "the stroke made the steps %s" % before["history"])
    check(before["strokes"] == [] and len(before["curves"]) == 1,
          "the stroke made %d host strokes and %d curves" % (len(before["strokes"]), len(before["curves"])))
    check(len(after["curves"]) == 1, "the file holds %d curves" % len(after["curves"]))
    check(after["curves"][0] == before["curves"][0], "the curve read back differs from the one drawn")
    curve = curve_points(after["curves"][0])
    spline = to_pixels(curve, after["view"])
    pixels, _ = ink(out_path("s.png"), threshold=200)
    check(len(pixels) > 100, "the canvas shows no curve")
    off = nearest(pixels, spline)
    check(off.max() <= 1.5, "a curve pixel lies %.2f px from the saved curve" % off.max())
    away = nearest(spline, pixels)
    check(away.max() <= 1.5, "the saved curve passes %.2f px from the drawn pixels" % away.max())
    drawn = np.array(s_curve())
    dense = np.vstack([a + (b - a) * t for a, b in zip(drawn, drawn[1:]) for t in np.linspace(0, 1, 16)])
    # The stroke is smoothed before the fit: the curve keeps near the pen
    # and is pinned where the stroke's smoothed ends lie.
    check(nearest(spline, dense).max() <= 4.0, "the curve strays %.2f px from the pen" % nearest(spline, dense).max())
    # The curve starts where the pen came down and ends where it lifted.
    check(np.linalg.norm(spline[0] - drawn[0]) <= 1.5, "the curve starts %.2f px from the pen's start" %
          np.linalg.norm(spline[0] - drawn[0]))
    trail = np.linalg.norm(spline[-1] - drawn[-1])
    check(trail <= 1.5, "the curve ends %.2f px short of the pen" % trail)


def case_shapes():
    run([NEW_SKETCH, "mouse " + point_list(line(150, 500, 600, 380)),
         "mouse " + point_list(circle(420, 250, 110)),
         "dump shapes.json", "answer discard", "key Ctrl+Q"])
    d = load("shapes.json")
    check(d["steps"] == 2 and len(d["curves"]) == 2, "two strokes, two steps: %d, %d" % (d["steps"], len(d["curves"])))
    straight = to_pixels(curve_points(d["curves"][0]), d["view"])
    a, b = np.array([150.0, 500.0]), np.array([600.0, 380.0])
    u = (b - a) / np.linalg.norm(b - a)
    across = np.abs((straight - a) @ np.array([-u[1], u[0]]))
    check(across.max() <= 1.0, "the straight drag strays %.2f px from its chord" % across.max())
    # Both strokes end where the mouse let go: the circle closes.
    check(np.linalg.norm(straight[-1] - b) <= 1.0, "the straight drag ends at %s, not %s" % (straight[-1], b))
    # A free fit of the smoothed stroke, not a recognised circle: round
    # within 3 percent.
    ring = to_pixels(curve_points(d["curves"][1]), d["view"])
    lift = np.array(circle(420, 250, 110)[-1])
    check(np.linalg.norm(ring[-1] - lift) <= 1.0 and np.linalg.norm(ring[-1] - ring[0]) <= 1.0,
          "the circle ends at %s; it started at %s and the mouse let go at %s" % (ring[-1], ring[0], lift))
    centre = (ring.max(axis=0) + ring.min(axis=0)) / 2
    radius = np.linalg.norm(ring - centre, axis=1)
    check(np.linalg.norm(centre - np.array([420.0, 250.0])) <= 0.03 * 110, "circle centre at %s" % centre)
    check(np.abs(radius - 110).max() <= 0.03 * 110, "circle radius from %.2f to %.2f" % (radius.min(), radius.max()))


def three_strokes():
    """A new sketch, window 2, and three strokes in it."""
    return [NEW_SKETCH, "mouse " + point_list(line(100, 100, 400, 150)),
            "pen " + pen_list(s_curve()),
            "mouse " + point_list(circle(300, 420, 80))]


def case_undo_redo():
    a, b = out_path("a.ils"), out_path("b.ils")
    run(three_strokes() + ["dump three.json", "answer %s" % a, "key Ctrl+Shift+S"] +
        ["key Ctrl+Z"] * 3 + ["dump none.json", "key Ctrl+Z", "dump still.json"] +
        ["key Ctrl+Shift+Z"] * 3 + ["dump again.json", "key Ctrl+Shift+Z", "answer %s" % b, "key Ctrl+Shift+S",
                                    "key Ctrl+Q"])
    three, none, still, again = load("three.json"), load("none.json"), load("still.json"), load("again.json")
    check(three["history"] == ["KCurve Stroke Operation"] * 3 and len(three["curves"]) == 3,
          "three strokes are three steps: %s" % three["history"])
    check(none["curves"] == [] and not none["commands"]["Undo"] and none["commands"]["Redo"],
          "after three undos: %s" % none["commands"])
    check(still == none, "an undo with nothing to undo changed the drawing")
    check(again["curves"] == three["curves"], "redo did not bring the curves back as they were")
    # Every save adds its own revision record (identifier and time) to the
    # file, so the two files are compared by what they hold, read back.
    run(["dump a.json", "window 2", "dump b.json", "key Ctrl+Q"], files=[a, b])
    read_a, read_b = load("a.json"), load("b.json")
    check(read_a["curves"] == three["curves"], "the first save does not hold the three curves")
    check(read_b["curves"] == read_a["curves"], "the saves before and after undo and redo hold different curves")


def case_undo_view():
    c = out_path("c.ils")
    run(three_strokes() + ["wheel 300 300 30", "pan 300 300 250 340", "key Ctrl+Z", "shot undone.png",
                           "answer %s" % c, "key Ctrl+Shift+S", "answer %s" % c, "key Ctrl+O", "window 3",
                           "view 2", "shot fresh.png", "dump fresh.json", "key Ctrl+Q"])
    check(len(load("fresh.json")["curves"]) == 2, "the fresh window does not hold two curves")
    compare_images(out_path("undone.png"), out_path("fresh.png"), "undo-view", fuzz="5%", bound=0)


def case_settled_view():
    # While the view moves the canvas shows its last frame moved and scaled;
    # once the view rests it is drawn at it exactly, as a window opened at
    # that view draws it.
    c = out_path("m.ils")
    run(three_strokes() + ["wheel 300 420 45", "wheel 520 300 -15", "pan 300 300 250 340", "shot moved.png",
                           "dump moved.json", "answer %s" % c, "key Ctrl+Shift+S", "answer %s" % c, "key Ctrl+O",
                           "window 3", "view 2", "shot fresh.png", "key Ctrl+Q"])
    view = load("moved.json")["view"]
    check(abs(view["upp"] - 1.25 ** -2) < 1e-9, "the wheel turns zoomed to %g units a pixel" % view["upp"])
    pixels, _ = ink(out_path("moved.png"))
    check(len(pixels) > 300, "the moved view shows no strokes")
    compare_images(out_path("moved.png"), out_path("fresh.png"), "settled-view", fuzz="5%", bound=0)


def case_keys_after_a_second_window():
    # Shortcuts reach only the active window: after another window opened,
    # keys meant for the sketch must wait until it is active again, as a
    # click on it would make it.
    c = out_path("k.ils")
    # The commands follow the window that has the keyboard: Undo, greyed
    # out while the fresh window had it, is there again for the sketch.
    run(three_strokes() + ["answer %s" % c, "key Ctrl+Shift+S", "answer %s" % c, "key Ctrl+O", "window 2",
                           "key Ctrl+Z", "dump first.json", "window 3", "key Home", "dump second.json", "window 2",
                           "key Ctrl+Z", "dump back.json", "answer discard", "key Ctrl+Q"])
    first, second, back = load("first.json"), load("second.json"), load("back.json")
    check(len(second["curves"]) == 3, "the second window does not hold the saved three curves")
    check(len(first["curves"]) == 2 and first["commands"]["Redo"],
          "Ctrl+Z in the first window after the second opened undid nothing: %d curves" % len(first["curves"]))
    check(not second["commands"]["Undo"] and not second["commands"]["Redo"],
          "the fresh second window offers %s" % second["commands"])
    check(len(back["curves"]) == 1, "Ctrl+Z in the first window, back from the second, left %d curves" %
          len(back["curves"]))


def case_new_window_stroke():
    # A stroke drawn the moment a new window comes up: the window system
    # shows it when it gets round to it, and the stroke must not be lost.
    run(["key Ctrl+N", "window 2", "mouse " + point_list(line(100, 100, 400, 150)), "dump new.json",
         NEW_SKETCH, "window 3", "mouse " + point_list(line(100, 100, 400, 150)), "dump sketch.json",
         "window 1", "dump old.json", "answer discard", "answer discard", "key Ctrl+Q"])
    new, sketch, old = load("new.json"), load("sketch.json"), load("old.json")
    # File > New makes an illustration page, whose pen paints its layer.
    check(new["windows"] == 2 and new.get("kind") == "illustration" and new["history"] == ["Stroke Operation"],
          "the stroke in the new window (%s) made the steps %s" % (new.get("kind"), new["history"]))
    # The sketch's own New makes one of the older kind, whose stroke is a curve.
    check(sketch["windows"] == 3 and "kind" not in sketch and len(sketch["curves"]) == 1,
          "the stroke in the new sketch made %d curves (%s)" % (len(sketch.get("curves", [])), sketch.get("kind")))
    check(old.get("kind") == "illustration" and old["history"] == [] and not old["modified"],
          "the stroke went into the first window")


def case_script_mistakes():
    # A script that goes wrong ends the program at once, saying where,
    # rather than leaving it waiting for a user who is not there.
    stroke = "mouse " + point_list(line(100, 100, 300, 200))
    for lines, said in (
            ([stroke, "dump drawn.json"], "the script ended and the program did not quit"),
            ([stroke, "answer discard", "key Home", "key Ctrl+Q"],
             'script line 3: no dialog asked for the answer "discard"'),
            ([stroke, "key Ctrl+W", "key Ctrl+Q"], 'script line 2: the dialog "Save the changes to Untitled 1?" '
                                                   'came with no answer left'),
            ([stroke, "answer cancel", "key Ctrl+W", "answer discard"],
             'the script ended with the answer "discard" unused'),
            ([stroke, "answer cancel", "key Ctrl+W", "frobnicate"], 'script line 4: unknown command "frobnicate"'),
            # A folder given to the Open dialog: it goes into the folder and
            # stays up, which the player sees and reports.
            (["answer %s" % ARGS.out, "key Ctrl+O", "key Ctrl+Q"],
             'script line 2: the file dialog did not take the answer "%s"' % ARGS.out)):
        rc, err = run(lines, expect_rc=1)
        check('quillcraft: step "script" failed: ' + said in err, "%s: not named:\n%s" % (lines[1:], err))


def case_reopen():
    doc = out_path("r.ils")
    run(three_strokes() + ["shot first.png", "dump first.json", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    run(["shot second.png", "dump second.json", "key Ctrl+Q"], files=[doc])
    first, second = load("first.json"), load("second.json")
    check(len(first["curves"]) == 3 and first["curves"] == second["curves"], "the reopened drawing holds other curves")
    check(not second["modified"] and not second["commands"]["Undo"], "a reopened drawing starts unmodified")
    compare_images(out_path("first.png"), out_path("second.png"), "reopen", fuzz="5%", bound=0)
    reference = os.path.join(ARGS.references, ARGS.platform, "reopen.png")
    if ARGS.regenerate:
        os.makedirs(os.path.dirname(reference), exist_ok=True)
        shutil.copyfile(out_path("second.png"), reference)
        return
    check(os.path.exists(reference), "no reference picture %s (make it with make_references.sh)" % reference)
    # Antialiasing may differ a little between builds; the strokes may not move.
    compare_images(out_path("second.png"), reference, "reference", fuzz="20%", bound=60)


def case_navigation():
    run([NEW_SKETCH, "mouse " + point_list(line(100, 100, 300, 200)), "mouse " + point_list(circle(500, 400, 60)),
         "dump v0.json", "wheel 250 180 45", "dump v1.json", "wheel 610 520 -30", "dump v2.json",
         "pan 400 300 330 380", "dump v3.json", "key Home", "dump v4.json", "shot fit.png",
         "wheel 250 180 3000", "dump v5.json", "wheel 600 100 45", "dump v6.json",
         "wheel 300 300 -6000", "dump v7.json", "answer discard", "key Ctrl+Q"])
    views = [load("v%d.json" % i)["view"] for i in range(8)]

    def canvas_at(view, col, row):
        ly = view["height"] - row
        return (view["cx"] + (col - view["width"] / 2.0) * view["upp"],
                view["cy"] + (ly - view["height"] / 2.0) * view["upp"])

    for before, after, (col, row), factor in ((views[0], views[1], (250, 180), 1.25 ** 3),
                                              (views[1], views[2], (610, 520), 1.25 ** -2)):
        check(abs(before["upp"] / after["upp"] - factor) < 1e-9, "zoom by %.4f, not %.4f" %
              (before["upp"] / after["upp"], factor))
        p = canvas_at(before, col, row)
        q = to_pixels(np.array([p]), after)[0]
        check(abs(q[0] - col) <= 0.5 and abs(q[1] - row) <= 0.5,
              "the point under the cursor moved to %.2f, %.2f from %d, %d" % (q[0], q[1], col, row))
    p = canvas_at(views[2], 400, 300)
    q = to_pixels(np.array([p]), views[3])[0]
    check(abs(q[0] - 330) <= 0.5 and abs(q[1] - 380) <= 0.5, "the pan left the grabbed point at %s" % q)
    check_framed("v4.json", "fit.png")
    # The zoom stops at 50 pixels a unit and at 1 in 20, still about the
    # cursor; a turn past the end leaves the view where it is.
    check(abs(views[5]["upp"] - 1 / 50.0) < 1e-12, "zoomed in to %g units a pixel" % views[5]["upp"])
    q = to_pixels(np.array([canvas_at(views[4], 250, 180)]), views[5])[0]
    check(abs(q[0] - 250) <= 0.5 and abs(q[1] - 180) <= 0.5, "the zoom to its end moved the point under the cursor")
    check(views[6] == views[5], "a zoom past the end moved the view: %s" % views[6])
    check(abs(views[7]["upp"] - 20.0) < 1e-9, "zoomed out to %g units a pixel" % views[7]["upp"])


def check_framed(dump, shot):
    """After Home: the strokes lie inside the canvas, fill it, and are painted."""
    d = load(dump)
    every = to_pixels(every_line(d), d["view"])
    lo, hi = every.min(axis=0), every.max(axis=0)
    w, h = d["view"]["width"], d["view"]["height"]
    check(lo[0] >= 0 and lo[1] >= 0 and hi[0] <= w and hi[1] <= h, "after Home the strokes leave the canvas")
    check(max((hi[0] - lo[0]) / w, (hi[1] - lo[1]) / h) >= 0.8, "Home does not frame the strokes")
    pixels, _ = ink(out_path(shot))
    # Curves are drawn from their tessellation, made once in canvas units:
    # zoomed in 2x its chords show a little more.
    check(len(pixels) > 100 and nearest(pixels, every).max() <= 2.0, "the fitted view does not paint the strokes")


def case_home_first():
    # Home before any wheel turn or pan.
    run([NEW_SKETCH, "mouse " + point_list(line(100, 100, 300, 200)), "mouse " + point_list(circle(500, 400, 60)),
         "key Home", "dump home.json", "shot home.png", "answer discard", "key Ctrl+Q"])
    check_framed("home.json", "home.png")


def case_commands():
    run([NEW_SKETCH, "dump fresh.json", "key Ctrl+Z", "key Home", "dump idle.json",
         "mouse " + point_list(line(100, 100, 300, 200)), "dump drawn.json",
         "answer cancel", "key Ctrl+W", "dump kept.json",
         "answer discard", "key Ctrl+W", "key Ctrl+Q"])
    fresh, idle, drawn, kept = load("fresh.json"), load("idle.json"), load("drawn.json"), load("kept.json")
    for name in ("Undo", "Redo", "Fit", "Save"):
        check(fresh["commands"][name] is (name == "Save"), "%s on a new drawing: %s" % (name, fresh["commands"]))
    check(idle["view"] == fresh["view"] and idle["steps"] == 0, "greyed-out keys acted")
    check(drawn["commands"]["Undo"] and drawn["commands"]["Fit"] and not drawn["commands"]["Redo"],
          "after a stroke: %s" % drawn["commands"])
    check(kept["windows"] == 2 and kept["modified"], "cancelling the prompt closed the drawing")


def case_failures():
    rc, err = run(["key Ctrl+Q"], extra=["--config", out_path("no-such.config.xml")], expect_rc=1)
    check('quillcraft: step "config" failed' in err, "a missing configuration is not named:\n" + err)
    env = environment()
    for key in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    script = out_path("empty.txt")
    open(script, "w").close()
    done = subprocess.run([ARGS.binary, "--script", script], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120)
    check(done.returncode == 1 and 'quillcraft: step "display" failed' in done.stderr,
          "without a display: exit %d\n%s" % (done.returncode, done.stderr))
    # A file named that is not there: said, the window opens without it,
    # and the session ends failing.
    missing = out_path("missing.ils")
    rc, err = run(["answer ok", "dump missing.json", "key Ctrl+Q"], files=[missing], expect_rc=1)
    check('quillcraft: step "open" failed' in err, "a missing file is not named:\n" + err)
    check(('asked "%s: ' % missing) in err and load("missing.json")["windows"] == 1,
          "a missing file is not said in the window that opens:\n" + err)
    # A file that is no drawing: the error box shows what the filter said.
    bad = out_path("bad.ils")
    with open(bad, "wb") as f:
        f.write(b"not a drawing\n" * 8)
    rc, err = run(["answer %s" % bad, "answer cancel", "key Ctrl+O", "dump after.json", "key Ctrl+Q"])
    check(('asked "%s: ' % bad) in err, "opening a bad file shows no error with its name:\n" + err)
    check(load("after.json")["windows"] == 1, "a bad file opened a window")


def case_start_refused_file():
    """A page named on the command line that cannot be opened (a picture cut
    short, a Photoshop document whose header says 300,000 x 300,000): the
    window opens as it does without a file, the refusal is shown over it
    as File > Open shows one, stderr names the step, and the session ends
    with status 1."""
    from PIL import Image
    whole = out_path("whole.png")
    Image.new("RGB", (160, 120), (200, 30, 40)).save(whole, compress_level=0)
    data = open(whole, "rb").read()
    cut = out_path("cut60.png")
    open(cut, "wb").write(data[:len(data) * 60 // 100])
    huge = out_path("huge.psd")
    with open(huge, "wb") as f:
        f.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, 300000, 300000, 8, 3))
        f.write(struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0))
    for path, said in ((cut, "The file ends early: it is cut short."),
                       (huge, "is impossible: each side holds 1 to 30000 pixels.")):
        name = os.path.basename(path)
        _, err = run(["answer ok", "dump %s.json" % name, "key Ctrl+Q"], files=[path], expect_rc=1)
        failed = [l for l in err.splitlines() if l.startswith('quillcraft: step "open" failed: %s: ' % path)]
        check(len(failed) == 1 and said in failed[0], "%s: stderr does not give the refusal:\n%s" % (name, err))
        asked = [l for l in err.splitlines() if l.startswith('quillcraft: asked "%s: ' % path)]
        check(len(asked) == 1 and said in asked[0] and 'answered ok (over "Untitled 1 - Quillcraft")' in asked[0],
              "%s: the refusal is not shown over the window: %s" % (name, asked or err))
        d = load(name + ".json")
        check(d["windows"] == 1 and d["title"] == "Untitled 1 - Quillcraft" and d["canvas"] == [640, 480] and
              d["history"] == [], "%s: the window is not the one a start without a file opens: %s, %s, %s" %
              (name, d["windows"], d["title"], d["canvas"]))
    # Beside a file that opens, the refused one is said over its window.
    _, err = run(["answer ok", "dump both.json", "key Ctrl+Q"], files=[whole, cut], expect_rc=1)
    asked = [l for l in err.splitlines() if l.startswith('quillcraft: asked "%s: ' % cut)]
    check(len(asked) == 1 and load("both.json")["windows"] == 1 and load("both.json")["canvas"] == [160, 120],
          "beside a whole picture the cut one was said %s, the windows %d" % (asked, load("both.json")["windows"]))


def case_startup():
    tree = out_path("tree.txt")
    run(["key Ctrl+Q"], extra=["--dump-tree", tree])
    with open(tree) as f:
        started = [l.split('"')[1] for l in f if l.startswith("ADDIN: ")]
    wanted = ["QuendrixQXD:" + n for n in ("Kernel", "DesignCapture", "CommonModel", "Illustration")]
    check([n for n in started if n in wanted] == wanted, "the add-ins started as %s" % started)
    # The toolkit adopts the user's locale; numbers must still read with a
    # point (a comma locale would read a wheel turn of 7.5 degrees as 7).
    env = environment()
    env["LC_ALL"] = "de_DE.UTF-8"
    doc = out_path("de.ils")
    run([NEW_SKETCH, "wheel 398 388 7.5", "dump turned.json", "pen " + pen_list(s_curve()), "dump de.json",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"], env=env)
    upp = load("turned.json")["view"]["upp"]
    check(abs(upp - 1.25 ** -0.5) < 1e-9, "a turn of 7.5 degrees zoomed to %.6f units a pixel" % upp)
    drawn = load("de.json")["curves"]
    check(len(drawn) == 1, "the stroke did not enter the drawing")
    run(["dump back.json", "key Ctrl+Q"], files=[doc])
    check(load("back.json")["curves"] == drawn, "the drawing saved under a comma locale reads back otherwise")


def sanitizer_build():
    """Whether the program carries the address sanitizer, which holds back
    terabytes of address space of its own at start."""
    with open(ARGS.binary, "rb") as f:
        return b"AddressSanitizer" in f.read()


def case_startup_memory_limit():
    """Started with no file under an address space of 1.0 to 1.3 GB, the
    program opens its window and quits cleanly; under 256 MB it says that
    the memory is too little and ends with an error, never a crash."""
    if sanitizer_build():
        # It cannot start under an address-space limit at all: the
        # optimised build's run of this case checks it.
        return
    for gigabytes in (1.0, 1.1, 1.2, 1.3):
        name = "start-%.1f.json" % gigabytes
        rc, err = run(["dump %s" % name, "key Ctrl+Q"], expect_rc=None, address_space=int(gigabytes * (1 << 30)))
        check(rc == 0, "under %.1f GB the program ended with %d:\n%s" % (gigabytes, rc, err[-2000:]))
        check(load(name)["windows"] == 1, "under %.1f GB the program showed no window" % gigabytes)
    rc, err = run(["key Ctrl+Q"], expect_rc=None, address_space=256 << 20)
    check(rc == 1, "under 256 MB the program ended with %d, not with an error:\n%s" % (rc, err[-2000:]))
    check("too little memory" in err, "under 256 MB the program did not say why it ended:\n%s" % err[-2000:])


def case_old_document():
    # A drawing of host strokes as the program saved them before the curve
    # model drew: it opens with the same strokes, drawn where they lie.
    fixtures = os.path.join(ARGS.references, "..", "fixtures")
    doc = out_path("old.ils")
    shutil.copyfile(os.path.join(fixtures, "host-strokes.ils"), doc)
    with open(os.path.join(fixtures, "host-strokes.json")) as f:
        saved = json.load(f)
    run(["shot old.png", "dump old.json", "key Ctrl+Q"], files=[doc])
    d = load("old.json")
    check(d["strokes"] == saved, "the old drawing reads back with other strokes")
    check(d["steps"] == 0 and not d["modified"], "opening the old drawing changed it")
    pixels, _ = ink(out_path("old.png"))
    lines = np.concatenate([to_pixels(stroke_points(s), d["view"]) for s in saved])
    check(len(pixels) > 300, "the old strokes are not shown")
    check(nearest(pixels, lines).max() <= 1.5, "a pixel lies off the old strokes")
    check(nearest(lines, pixels).max() <= 1.5, "part of an old stroke is not drawn")
    # A curve drawn into it joins the host strokes, in the same file.
    run(["pen " + pen_list(line(500, 600, 700, 650)), "key Ctrl+S", "key Ctrl+Q"], files=[doc])
    run(["dump both.json", "key Ctrl+Q"], files=[doc])
    both = load("both.json")
    check(both["strokes"] == saved and len(both["curves"]) == 1,
          "the old drawing saved with a curve holds %d strokes, %d curves" % (len(both["strokes"]), len(both["curves"])))


# ---- illustration pages ----------------------------------------------------------


def layer_rows(d):
    """The page's layers top first, as (name, kind, visible, locked)."""
    return [(l["name"], l["kind"], l["visible"], l["locked"]) for l in d["layers"]]


def red_mask(path):
    """Pixels of red paint over the white page, however faint the dab."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    return (a[:, :, 0] > 150) & (a[:, :, 0] - a[:, :, 1] > 30) & (abs(a[:, :, 1] - a[:, :, 2]) < 30)


def check_reference(shot, name, fuzz="20%", bound=60):
    reference = os.path.join(ARGS.references, ARGS.platform, name)
    if ARGS.regenerate:
        os.makedirs(os.path.dirname(reference), exist_ok=True)
        shutil.copyfile(shot, reference)
        return
    check(os.path.exists(reference), "no reference picture %s (make it with make_references.sh)" % reference)
    compare_images(shot, reference, name[:-4] + "-reference", fuzz=fuzz, bound=bound)


def case_page_layers():
    doc = out_path("layers.ils")
    edits = ["click addLayer", "answer Ink", "click renameLayer", "click addVectorLayer", "click layerDown",
             "click layers Ink", "click hideLayer", "click lockLayer"]
    run(["key Ctrl+Shift+N", "window 2", "dump new.json"] + edits +
        ["dump edited.json", "pen 100 100 0.5 200 150 0.5", "dump refused.json"] +
        ["key Ctrl+Z"] * 8 + ["dump undone.json"] + ["key Ctrl+Shift+Z"] * 8 +
        ["dump redone.json", "answer %s" % doc, "key Ctrl+Shift+S", "dump saved.json", "key Ctrl+Q"])
    new, edited, refused = load("new.json"), load("edited.json"), load("refused.json")
    undone, redone, saved = load("undone.json"), load("redone.json"), load("saved.json")
    check(layer_rows(new) == [("Layer 1", "paint", True, False)], "a new page holds %s" % layer_rows(new))
    check(not new["modified"] and not new["undo"], "a new page starts with history")
    want = [("Ink", "paint", False, True), ("Vector 1", "vector", True, False), ("Layer 1", "paint", True, False)]
    check(layer_rows(edited) == want, "the panel's edits gave %s" % layer_rows(edited))
    check(edited["history"] == ["New Layer", "Rename Layer", "New Layer", "Reorder Layer Operation",
                                "Select Layer Operation", "Set Layer Visibility Operation",
                                "Set Layer Lock Operation"], "the edits made the steps %s" % edited["history"])
    check([l["name"] for l in edited["layers"] if l["active"]] == ["Ink"], "Ink is not the active layer")
    # A locked layer is neither deleted nor moved up past the top.
    check(not edited["buttons"]["deleteLayer"] and not edited["buttons"]["layerUp"] and
          edited["buttons"]["layerDown"], "buttons on the locked top layer: %s" % edited["buttons"])
    check(refused["history"] == edited["history"] and "locked" in refused["status"],
          "a stroke on the locked layer: steps %s, status \"%s\"" % (refused["history"], refused["status"]))
    check(layer_rows(undone) == layer_rows(new) and undone["history"] == [] and not undone["modified"],
          "undoing every edit left %s" % layer_rows(undone))
    check(layer_rows(redone) == want and redone["history"] == edited["history"], "redoing gave %s" % layer_rows(redone))
    check(not saved["modified"] and saved["path"] == doc, "the save left the page modified")
    run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    reopened = load("reopened.json")
    check(reopened.get("kind") == "illustration", "the saved page reopened as a drawing")
    check(layer_rows(reopened) == want, "the saved page reopened with %s" % layer_rows(reopened))
    check(not reopened["modified"] and not reopened["undo"], "a reopened page starts unmodified")


def ramp_stroke(n=41):
    """Left to right along row 240, the pressure rising from 0.1 to 1."""
    return "pen " + " ".join("%.1f 240 %.3f" % (40 + 10 * i, 0.1 + 0.9 * i / (n - 1)) for i in range(n))


def case_page_paint():
    doc = out_path("paint.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", "dump brush.json", ramp_stroke(), "shot painted.png", "dump painted.json",
         "key Ctrl+Z", "shot undone.png", "key Ctrl+Shift+Z", "shot redone.png",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    brush, painted = load("brush.json"), load("painted.json")
    colour = brush["brush"]["colour"]
    check(brush["brush"]["name"] == "Pen" and brush["brush"]["size"] == 8 and abs(colour[0] - 208 / 255.0) < 1e-3
          and colour[1:] == [0, 0, 1], "the brush panel set %s" % brush["brush"])
    check(painted["history"] == ["Stroke Operation"], "the stroke made the steps %s" % painted["history"])
    red = red_mask(out_path("painted.png"))
    rows, cols = np.nonzero(red)
    check(len(cols) > 200, "the canvas shows no red stroke")
    check(abs(rows.mean() - 240) < 2 and cols.min() <= 60,
          "the stroke lies at rows %d-%d, columns %d-%d" % (rows.min(), rows.max(), cols.min(), cols.max()))
    # The paint reaches where the pen lifted (x = 440), its last dab centred there.
    check(436 <= cols.max() <= 452, "the stroke ends at column %d for a lift at 440" % cols.max())
    # Rising pressure grows the dabs: the stroke is thicker where it ends.
    thin, thick = red[:, 70:90].sum(axis=0).mean(), red[:, 360:380].sum(axis=0).mean()
    check(thick >= thin + 2, "the stroke is %.1f px thick at the start and %.1f at the end" % (thin, thick))
    check(not red_mask(out_path("undone.png")).any(), "undo left the stroke on the canvas")
    compare_images(out_path("painted.png"), out_path("redone.png"), "redo", fuzz="0%", bound=0)
    run(["shot reopened.png", "dump reopened.json", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json")["history"] == [], "a reopened page starts with history")
    compare_images(out_path("painted.png"), out_path("reopened.png"), "reopen", fuzz="0%", bound=0)
    check_reference(out_path("reopened.png"), "page_paint.png")


def case_page_damage():
    """Pen events redraw only what they painted; the canvas then holds what
    drawing the whole page gives: over a hidden layer, a second layer, and
    after an undo."""
    def held(y0, y1):
        return "penhold " + " ".join("%d %.1f %.2f" % (60 + 20 * i, y0 + (y1 - y0) * i / 24.0, 0.3 + 0.028 * i)
                                     for i in range(25))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", ramp_stroke(), "click addLayer", "answer Ink", "click renameLayer", "answer #0000d0", "click brushColour",
         "pen 100 60 0.5 300 200 0.8 520 420 1", "click layers Layer 1", "click hideLayer", "click hideLayer",
         "key Ctrl+Z", "click layers Ink", "shot before.png",
         held(120, 360), "shot held.png", "redraw", "shot held-whole.png",
         "penlift 540 360 1", "key Ctrl+Z", held(400, 150), "shot again.png", "redraw", "shot again-whole.png",
         "penlift 540 150 1", "dump done.json", "answer discard", "key Ctrl+Q"])
    done = load("done.json")
    check([l["name"] for l in done["layers"] if not l["visible"]] == ["Layer 1"],
          "the hidden layers are %s" % [l["name"] for l in done["layers"] if not l["visible"]])
    from PIL import Image
    def blue(name):
        a = np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)
        return (a[:, :, 2] > 150) & (a[:, :, 2] - a[:, :, 0] > 30)
    # The held stroke shows while the pen is down, into its last segment
    # before the resting pen (x = 520 to 540), and the hidden layer's red
    # stays hidden under it.
    added = blue("held.png") & ~blue("before.png")
    rows, cols = np.nonzero(added)
    check(len(cols) > 500 and cols.min() <= 70 and cols.max() >= 520,
          "the held stroke shows %d new pixels to column %d" % (len(cols), cols.max() if len(cols) else -1))
    check(not red_mask(out_path("held.png")).any(), "the hidden layer shows while the pen is down")
    compare_images(out_path("held.png"), out_path("held-whole.png"), "held", fuzz="0%", bound=0)
    compare_images(out_path("again.png"), out_path("again-whole.png"), "again", fuzz="0%", bound=0)


def case_page_large():
    """A page larger than the screen opens in a window the screen holds,
    its view zoomed to show the whole page."""
    from PIL import Image
    for w, h in ((1600, 1200), (5000, 5000)):
        png = out_path("large-%d.png" % w)
        Image.new("RGB", (w, h), (230, 236, 250)).save(png)
        run(["shot large-shot.png", "dump large.json", "key Ctrl+Q"], files=[png])
        shot = np.asarray(Image.open(out_path("large-shot.png")).convert("RGB")).astype(int)
        height, width = shot.shape[:2]
        check(width < w and height < h, "the %dx%d page's canvas is %dx%d" % (w, h, width, height))
        seen = load("large.json")
        x, y, fw, fh = seen["window"]
        sx, sy, sw, sh = seen["screen"]
        check(sx <= x and sy <= y and x + fw <= sx + sw and y + fh <= sy + sh,
              "the %dx%d page's window %s lies outside the screen's room %s" % (w, h, seen["window"], seen["screen"]))
        # The whole page in view, centred: it touches two opposite edges of
        # the canvas and keeps its shape.
        rows, cols = np.nonzero(np.abs(shot - [230, 236, 250]).sum(axis=2) < 12)
        shown_w, shown_h = cols.max() + 1 - cols.min(), rows.max() + 1 - rows.min()
        check((shown_w >= width - 2 or shown_h >= height - 2) and abs(shown_w / shown_h - w / h) < 0.02,
              "the %dx%d page shows as %dx%d in a %dx%d canvas" % (w, h, shown_w, shown_h, width, height))


def pen_file():
    """A pen file of the pen reader's fixtures: one drawable stroke on its second layer."""
    folder = out_path("pens")
    maker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "AddIns",
                         "Illustration", "Epos", "tests", "make_wpi.py")
    subprocess.run(["/usr/bin/python3", maker, folder], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "status_80.wpi")


def drawing_file():
    """Two lines and a circle in model space, written by ezdxf."""
    import ezdxf
    path = out_path("lines.dxf")
    d = ezdxf.new("R2010")
    m = d.modelspace()
    m.add_line((10, 10), (200, 150))
    m.add_line((200, 150), (300, 20))
    m.add_circle((150, 100), 40)
    d.saveas(path)
    return path


def vector_strokes(d):
    return sum(l.get("strokes", 0) for l in d["layers"])


def over_white(path):
    """An exported picture laid over the white page, as the canvas shows it."""
    from PIL import Image
    picture = Image.open(path).convert("RGBA")
    white = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, picture).convert("RGB")


def case_page_view():
    """The wheel zooms a page at the pointer, the middle button pans it, and a
    stroke drawn on the moved view lands on the page under the pointer."""
    exported = out_path("view.png")
    strip = "mouse " + " ".join("%d 395" % x for x in range(140, 391, 10))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", ramp_stroke(), "shot flat.png", "wheel 40 240 15", "shot zoomed.png",
         "pan 300 300 250 330", "shot panned.png", strip, "answer %s" % exported, "key Ctrl+E", "key Home",
         "shot fitted.png", "answer discard", "key Ctrl+Q"])

    def extent(name):
        rows, cols = np.nonzero(red_mask(out_path(name)))
        check(len(cols) > 200, "%s shows no red stroke" % name)
        return rows.mean(), cols.max(), np.bincount(cols)[cols.max() - 60]
    # One notch is a quarter closer about (40, 240): the stroke's end moves
    # from 441 to 40 + 401 * 1.25 and it grows thicker; the pan moves it
    # by (-50, +30).
    (row0, end0, thick0), (row1, end1, thick1), (row2, end2, _) = map(extent, ("flat.png", "zoomed.png", "panned.png"))
    check(abs(row0 - 240) < 2 and abs(row1 - 240) < 2 and abs(row2 - 270) < 2,
          "the stroke's rows lie at %.1f, %.1f and %.1f" % (row0, row1, row2))
    check(abs(end1 - (40 + (end0 - 40) * 1.25)) <= 2 and abs(end2 - (end1 - 50)) <= 1,
          "the stroke ends at %d, %d zoomed and %d panned" % (end0, end1, end2))
    check(thick1 > thick0, "zooming left the stroke %d px thick (%d before)" % (thick1, thick0))
    # The strip drawn at screen row 395, x 140-390, lies on the page at row
    # (395 + 30) / 1.25 = 340, x (140 + 60) / 1.25 = 160 to 360.
    from PIL import Image
    page = red_mask(exported) if Image.open(exported).size == (640, 480) else None
    check(page is not None, "the export is not the 640x480 page")
    rows, cols = np.nonzero(page[300:380])
    # The brush at full pressure paints 8 px either side of its path.
    check(len(cols) > 100 and abs(rows.mean() + 300 - 340) < 2 and 150 <= cols.min() <= 156
          and 364 <= cols.max() <= 370,
          "the strip lies on the page at rows %.1f, columns %d-%d" % (rows.mean() + 300, cols.min(), cols.max()))
    # Home shows the whole page, centred, as large as the canvas holds it:
    # the white paper touches two opposite edges, its 4:3 kept, and the
    # stroke sits where the fit's scale puts it.
    from PIL import Image as _I
    shot = np.asarray(_I.open(out_path("fitted.png")).convert("RGB")).astype(int)
    height, width = shot.shape[:2]
    scale = min(width / 640.0, height / 480.0)
    paper = (np.abs(shot - [96, 96, 96]).sum(axis=2) > 30)
    rows, cols = np.nonzero(paper)
    x0, y0 = (width - 640 * scale) / 2, (height - 480 * scale) / 2
    check(abs(cols.min() - x0) <= 1 and abs(cols.max() + 1 - (x0 + 640 * scale)) <= 1
          and abs(rows.min() - y0) <= 1 and abs(rows.max() + 1 - (y0 + 480 * scale)) <= 1,
          "the fitted page covers x %d-%d, y %d-%d of a %dx%d canvas" % (cols.min(), cols.max(), rows.min(),
                                                                         rows.max(), width, height))
    # The first stroke (page row 240, ending at flat x end0) and the strip.
    rows, cols = np.nonzero(red_mask(out_path("fitted.png"))[: int(y0 + 290 * scale)])
    check(abs(rows.mean() - (y0 + 240 * scale)) < 2 * scale + 1 and abs(cols.max() - (x0 + end0 * scale)) <= 2 * scale + 1,
          "the fitted stroke lies at row %.1f, ends at %d; the fit puts it at %.1f, %.1f"
          % (rows.mean(), cols.max(), y0 + 240 * scale, x0 + end0 * scale))


def fitted_page(name):
    """Where the shot's white paper lies: (x0, y0, scale) of a 640x480 page,
    checked to be shown whole, centred and as large as the canvas holds it."""
    from PIL import Image
    shot = np.asarray(Image.open(out_path(name)).convert("RGB")).astype(int)
    height, width = shot.shape[:2]
    scale = min(width / 640.0, height / 480.0)
    rows, cols = np.nonzero(np.abs(shot - [96, 96, 96]).sum(axis=2) > 30)
    x0, y0 = (width - 640 * scale) / 2, (height - 480 * scale) / 2
    check(abs(cols.min() - x0) <= 1 and abs(cols.max() + 1 - (x0 + 640 * scale)) <= 1
          and abs(rows.min() - y0) <= 1 and abs(rows.max() + 1 - (y0 + 480 * scale)) <= 1,
          "%s: the page covers x %d-%d, y %d-%d of a %dx%d canvas, not the fit at %.3f" % (
              name, cols.min(), cols.max(), rows.min(), rows.max(), width, height, scale))
    return x0, y0, scale


def case_first_window():
    """The program opens on a new illustration page, shown whole and centred
    with its zoom in the window, its pen ready to draw in black; File > New
    makes the same; the sketch's New makes one of the older kind."""
    run(["dump first.json", "shot first.png", "mouse " + point_list(line(100, 300, 500, 300)), "shot drawn.png",
         "dump drawn.json", "key +", "dump closer.json", "key Ctrl+N", "window 2", "dump new.json", "shot new.png",
         NEW_SKETCH, "window 3", "dump sketch.json", "window 1", "answer discard", "key Ctrl+Q"])
    first, drawn, new, sketch = load("first.json"), load("drawn.json"), load("new.json"), load("sketch.json")
    check(first["windows"] == 1 and first.get("kind") == "illustration" and first["canvas"] == [640, 480],
          "the program opened on %s of %s" % (first.get("kind", "a sketch"), first.get("canvas")))
    check(new.get("kind") == "illustration" and "kind" not in sketch and sketch["curves"] == [],
          "File > New made %s, the sketch's New %s" % (new.get("kind"), sketch.get("kind")))
    for shot, d in (("first.png", first), ("new.png", new)):
        _, _, scale = fitted_page(shot)
        check(d.get("zoom") == "%d %%" % round(scale * 100),
              "%s shows the zoom %r at %.3f" % (shot, d.get("zoom"), scale))
    # The zoom shown follows the view.
    closer = load("closer.json").get("zoom")
    check(closer == "%d %%" % round(fitted_page("first.png")[2] * 125), "zoomed in a step, the window shows %r" % closer)
    keys = first["keys"]
    check(keys.get("New") == "Ctrl+N" and keys.get("New Sketch") == "Ctrl+Alt+N" and
          keys.get("New Illustration") == "Ctrl+Shift+N", "the File menu shows %s" % keys)
    brush = first["brush"]
    check(brush["name"] == "Pen" and brush["colour"] == [0, 0, 0, 1] and brush["size"] <= 5,
          "a new page's brush is %s" % brush)
    # The stroke (screen row 300) is a line a few pixels wide, near black,
    # on the paper.
    from PIL import Image
    x0, y0, scale = fitted_page("first.png")
    grey = np.asarray(Image.open(out_path("drawn.png")).convert("L")).astype(int)
    top = int(math.ceil(y0))
    column = grey[top:int(y0 + 480 * scale), 300]
    dark = np.nonzero(column < 128)[0] + top
    check(drawn["history"] == ["Stroke Operation"] and column.min() < 80 and 1 <= len(dark) <= 5 * scale
          and abs(dark.mean() - 300) <= 2, "the pen's stroke shows %d dark pixels about row %.1f, darkest %d" % (
              len(dark), dark.mean() if len(dark) else -1, column.min()))


def case_page_settings():
    """The add-ins read this program's settings store, and its style sheet is applied."""
    store = os.path.join(out_path("home"), ".config", "Quillcraft", "quillcraft.conf")
    os.makedirs(os.path.dirname(store), exist_ok=True)
    with open(store, "w") as f:
        f.write("[UserPreferences]\nMinimumCurveLength=3\n")
    drawing = drawing_file()
    run(["key Ctrl+Shift+N", "window 2", "answer %s" % drawing, "key Ctrl+I", "dump settings.json",
         "answer discard", "key Ctrl+Q"])
    seen = load("settings.json")
    check(seen["settings"] == store, "the settings store is %s, not %s" % (seen["settings"], store))
    check("import min curve tol is: 3 " in LAST["stdout"],
          "the drawing's import read no minimum of 3 from the store: %s" % LAST["stdout"][-300:])
    sheet = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "ui", "epGUI",
                         "application.qss")
    check(seen["styleSheet"] == os.path.getsize(sheet),
          "the style sheet applied has %d bytes, application.qss %d" % (seen["styleSheet"], os.path.getsize(sheet)))


def case_demo():
    """The demo script scripts/run.sh plays: paint layers in a folder, one
    masked, blended by multiply, a drop shadow, a vector layer of curves with
    a fill and a text; every export holds them, the saved page reopens with
    them, and the screenshot shows the page whole and centred."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "demo", "demo.script")) as f:
        lines = [l.strip().replace("@OUT@", ARGS.out) for l in f if l.strip() and not l.startswith("#")]
    run(lines)
    page = load("demo.json")

    def rows(d):
        return [(l["name"], l["kind"], l["folder"], l["blend"], l.get("strokes"),
                 [t["string"] for t in l.get("texts", [])]) for l in d["layers"]]
    want = [("Vector 1", "vector", "", 0, 3, ["quill"]), ("Folder 1", "folder", "", 0, None, []),
            ("Ink masked", "folder", "Folder 1", 2, None, []), ("Ink mask", "paint", "Ink masked", 14, None, []),
            ("Ink", "paint", "Ink masked", 0, None, []), ("Layer 1", "paint", "Folder 1", 0, None, [])]
    check(rows(page) == want and not page["modified"], "the demo left %s" % rows(page))
    check(" fills 1" in page["curves"] and "Drop Shadow Effect" in page["history"]
          and "VectorText Operation" in page["history"], "the demo made the steps %s" % page["history"])
    fitted_page("demo-canvas.png")
    check(red_mask(out_path("demo-canvas.png")).sum() > 200, "the demo's canvas shows no red stroke")
    run(["dump reopened.json", "key Ctrl+Q"], files=[out_path("demo.ils")])
    check(rows(load("reopened.json")) == want, "demo.ils reopened as %s" % rows(load("reopened.json")))
    from psd_tools import PSDImage
    layers = list(PSDImage.open(out_path("demo.psd")).descendants())
    psd = [(l.name, l.kind, l.blend_mode.name, l.has_mask()) for l in layers]
    # The masked folder goes out as one layer carrying its mask and blend.
    check(("Ink", "pixel", "MULTIPLY", True) in psd and ("Folder 1", "group", "NORMAL", False) in psd
          and {"Layer 1", "Vector 1"} <= {l[0] for l in psd}, "demo.psd holds %s" % psd)
    from PIL import Image
    # The layers ride in directories of their own beside the composite.
    tiff = subprocess.run(["tiffinfo", out_path("demo.tif")], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout
    check(tiff.count("TIFF Directory") >= 5, "demo.tif holds %d pictures" % tiff.count("TIFF Directory"))
    with open(out_path("demo.svg")) as f:
        svg = f.read()
    check(svg.count("<path") >= 2 and "<image" in svg, "demo.svg holds no curves over the composite")
    import ezdxf
    entities = [e.dxftype() for e in ezdxf.readfile(out_path("demo.dxf")).entitydb.values()
                if e.dxftype() in ("SPLINE", "LINE")]
    check(len(entities) == 3, "demo.dxf holds the curves %s" % entities)
    png = np.asarray(Image.open(out_path("demo.png")).convert("RGB"))
    check(png.shape[:2] == (480, 640), "demo.png is %s" % (png.shape,))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def case_page_files():
    from PIL import Image
    pens, drawing = pen_file(), drawing_file()
    exports = {kind: out_path("page." + kind) for kind in ("png", "psd", "tif", "svg", "dxf")}
    doc = out_path("page.ils")
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
             "click brushColour", ramp_stroke(), "answer %s" % pens, "key Ctrl+I", "dump pens.json",
             "answer %s" % drawing, "key Ctrl+I", "dump drawing.json", "key Ctrl+Z", "dump undone.json",
             "key Ctrl+Shift+Z"]
    for kind in ("png", "psd", "tif", "svg", "dxf"):
        # The SVG export's options pane: the curves alone.
        lines += ["answer %s" % exports[kind]] + (["answer CurvesAndPaint"] if kind == "svg" else []) + ["key Ctrl+E"]
    # Saved as a drawing, the page goes whole; exported, only its curves.
    saved_dxf = out_path("saved.dxf")
    lines += ["answer %s" % saved_dxf, "key Ctrl+Shift+S"]
    lines += ["answer %s" % doc, "key Ctrl+Shift+S", "shot canvas.png", "dump page.json", "key Ctrl+Q"]
    run(lines)
    pen_page, drawn, undone, page = load("pens.json"), load("drawing.json"), load("undone.json"), load("page.json")
    check(pen_page["history"][-1] == "Import Vandrel Operation" and vector_strokes(pen_page) == 1 and
          [l["name"] for l in pen_page["layers"]][:3] == ["status_80.wpi", "Vector 2", "Vector 1"],
          "the pen file came in as %s" % layer_rows(pen_page))
    check(drawn["history"][-1] == "Import File" and vector_strokes(drawn) == 4 and
          any(l["name"] == "0" and l["kind"] == "vector" and l["strokes"] == 3 for l in drawn["layers"]),
          "the drawing came in as %s (steps %s)" % (layer_rows(drawn), drawn["history"]))
    check(layer_rows(undone) == layer_rows(pen_page), "undoing the drawing's import left %s" % layer_rows(undone))
    check(layer_rows(page) == layer_rows(drawn) and not page["modified"], "redo and save left %s" % layer_rows(page))

    # PNG: the page's composite, as the canvas shows it.
    png = Image.open(exports["png"])
    check(png.size == (640, 480), "the PNG is %dx%d" % png.size)
    over_white(exports["png"]).save(out_path("png-over-white.png"))
    Image.open(out_path("canvas.png")).convert("RGB").crop((0, 0, 640, 480)).save(out_path("canvas-page.png"))
    compare_images(out_path("png-over-white.png"), out_path("canvas-page.png"), "png", fuzz="2%", bound=0)
    check(red_mask(out_path("png-over-white.png")).sum() > 200, "the PNG holds no red stroke")

    # PSD: psd-tools reads the layers by name and a composite with the stroke.
    from psd_tools import PSDImage
    psd = PSDImage.open(exports["psd"])
    names = [l.name for l in psd.descendants()]
    check((psd.width, psd.height) == (640, 480) and {"Layer 1", "0", "Vector 1", "Vector 2"} <= set(names),
          "psd-tools reads %dx%d with layers %s" % (psd.width, psd.height, names))
    psd.composite().convert("RGB").save(out_path("psd-composite.png"))
    check(red_mask(out_path("psd-composite.png")).sum() > 200, "the PSD's composite holds no red stroke")

    # TIFF: libtiff's tiffinfo and tifffile read the page.
    info = subprocess.run(["tiffinfo", exports["tif"]], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(info.returncode == 0 and "Image Width: 640 Image Length: 480" in info.stdout,
          "tiffinfo: %s" % (info.stdout[:300] + info.stderr[:300]))
    # tifffile lists the layers (one chain of sub-images each); PIL decodes the page.
    import tifffile
    with tifffile.TiffFile(exports["tif"]) as tif:
        chains = len(tif.pages[0].tags["SubIFDs"].value) if "SubIFDs" in tif.pages[0].tags else 0
        check(tif.pages[0].shape[:2] == (480, 640), "tifffile reads a page of %s" % (tif.pages[0].shape,))
    # One for each layer and one for the white paper the page is shown on.
    check(chains == len(page["layers"]) + 1, "the TIFF holds %d layer chains for %d layers and the paper" %
          (chains, len(page["layers"])))
    over_white(exports["tif"]).save(out_path("tif-over-white.png"))
    compare_images(out_path("tif-over-white.png"), out_path("png-over-white.png"), "tif", fuzz="2%", bound=0)

    # SVG: one path per vector stroke, drawn by rsvg-convert.
    import svgelements
    svg = svgelements.SVG.parse(exports["svg"])
    shapes = [e for e in svg.elements() if isinstance(e, svgelements.Shape)]
    check(len(shapes) == vector_strokes(page), "the SVG holds %d shapes for %d strokes" % (len(shapes), vector_strokes(page)))
    drawn_svg = subprocess.run(["rsvg-convert", "-o", out_path("svg.png"), exports["svg"]], stderr=subprocess.PIPE, text=True)
    check(drawn_svg.returncode == 0, "rsvg-convert: %s" % drawn_svg.stderr)

    # Every export gets the mode a new file gets under the umask, the DXF too.
    modes = {kind: oct(os.stat(path).st_mode & 0o777) for kind, path in exports.items()}
    check(len(set(modes.values())) == 1 and modes["png"] == oct(0o666 & ~current_umask()),
          "the exports' modes are %s" % modes)

    # DXF: ezdxf reads one entity per vector stroke, on the page's own layout.
    import ezdxf
    dxf = ezdxf.readfile(exports["dxf"])
    drawn_dxf = {l.name: sorted((e.dxftype(), e.dxf.layer) for e in l if e.dxftype() != "VIEWPORT")
                 for l in dxf.layouts}
    check(len(drawn_dxf.get("Page 1", [])) == vector_strokes(page) and not drawn_dxf.get("Model"),
          "the DXF holds %s for %d strokes" % (drawn_dxf, vector_strokes(page)))
    check(sorted(e[1] for e in drawn_dxf["Page 1"]) == ["0", "0", "0", "Vector 2"],
          "the DXF's strokes lie on layers %s" % drawn_dxf["Page 1"])

    # The exported PNG opens as a page of that picture; the saved page as itself.
    run(["answer %s" % exports["png"], "key Ctrl+O", "window 2", "shot opened.png", "dump opened.json",
         "answer %s" % doc, "key Ctrl+O", "window 3", "dump reopened.json", "key Ctrl+Q"])
    opened, reopened = load("opened.json"), load("reopened.json")
    check(opened["canvas"] == [640, 480] and opened["layers"][0]["name"] == "page" and not opened["modified"]
          and opened["path"] == "", "the PNG opened as %s %s" % (opened["canvas"], layer_rows(opened)))
    Image.open(out_path("opened.png")).convert("RGB").crop((0, 0, 640, 480)).save(out_path("opened-page.png"))
    compare_images(out_path("png-over-white.png"), out_path("opened-page.png"), "opened", fuzz="2%", bound=0)
    check(layer_rows(reopened) == layer_rows(page) and vector_strokes(reopened) == vector_strokes(page),
          "the saved page reopened as %s" % layer_rows(reopened))

    # The page saved as a drawing opens as the same page.
    run(["answer %s" % saved_dxf, "key Ctrl+O", "window 2", "dump from-dxf.json", "key Ctrl+Q"])
    from_dxf = load("from-dxf.json")
    check(from_dxf.get("kind") == "illustration" and layer_rows(from_dxf) == layer_rows(page) and
          vector_strokes(from_dxf) == vector_strokes(page) and from_dxf["canvas"] == page["canvas"],
          "the page saved as a drawing reopened as %s %s" % (from_dxf.get("kind"), layer_rows(from_dxf)))


def case_page_errors():
    dwg, picture = out_path("plan.dwg"), out_path("broken.png")
    with open(dwg, "wb") as f:
        f.write(b"AC1027 binary drawing")
    with open(picture, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n but no picture")
    _, err = run(["answer %s" % dwg, "answer ok", "key Ctrl+O", "dump after-dwg.json",
                  "key Ctrl+Shift+N", "window 2", ramp_stroke(), "dump before.json",
                  "answer %s" % picture, "answer ok", "key Ctrl+I", "dump after-import.json",
                  "answer cancel", "key Ctrl+W", "dump kept.json", "answer discard", "key Ctrl+W",
                  "window 1", "key Ctrl+Q"])
    check("plan.dwg: DWG drawings cannot be read or written on this platform; use DXF." in err,
          "opening a .dwg did not say why:\n%s" % err)
    check(load("after-dwg.json")["windows"] == 1, "a .dwg that cannot be read opened a window")
    before, after, kept = load("before.json"), load("after-import.json"), load("kept.json")
    check("broken.png: " in err and after["history"] == before["history"] and
          layer_rows(after) == layer_rows(before), "a broken picture's import changed the page: %s" % after["history"])
    check(kept["windows"] == 2 and kept["modified"], "cancelling the question closed the changed page")
    check('asked "Save the changes to Untitled 2?", answered discard' in err, "closing the changed page asked nothing")


def case_page_refusal_word():
    """Keys pressed before a stroke that did what they say (Ctrl, Shift and
    Caps Lock alone, Ctrl+Z, Ctrl+Shift+Z: each modifier pressed before its
    key)
    leave no word on the canvas: along the stroke the page shows no
    refusal, in its status line or beside the pen, and on the X server the
    screen while the pen is held is the screen of a run without the keys.
    A key that does nothing is said once, beside the pointer where the
    pointer is over the canvas (the X server's is, at the screen's centre),
    and the next press on the canvas ends it."""
    held = ["penhold 200 100 0.8 260 130 0.8 320 160 0.8", "dump held.json"]
    if ARGS.platform == "xvfb":
        held.append("desktop held-%s.png")
    stroke = held + ["penmove 380 190 0.8 440 220 0.8", "dump moved.json", "penlift 460 230 0.8", "dump drawn.json"]
    keys = ["key Control", "key Shift", "key CapsLock", "key Ctrl+Z", "key Ctrl+Shift+Z"]
    ending = ["key K", "dump refused.json", "mouse 100 400 140 420", "dump pressed.json", "answer discard",
              "key Ctrl+Q"]
    for name, before in (("plain", []), ("keys", keys)):
        # The mouse's stroke brings the pointer over the canvas.
        run(["key Ctrl+Shift+N", "window 2", "mouse 60 300 120 310 180 320"] + before +
            [l.replace("%s", name) for l in stroke] + ending)
        for dump in ("held", "moved", "drawn"):
            d = load(dump + ".json")
            check(d["status"] == "" and d["tip"] == "",
                  "%s: the stroke shows the refusal \"%s\" (beside the pen: \"%s\")" % (name, d["status"], d["tip"]))
        drawn = load("drawn.json")
        check(drawn["history"] == ["Stroke Operation"] * 2, "%s: the keys and the stroke made the steps %s" %
              (name, drawn["history"]))
        refused, pressed = load("refused.json"), load("pressed.json")
        # Offscreen, no pointer is over the canvas for the word to show beside.
        shown = refused["tip"] == refused["status"] if ARGS.platform == "xvfb" else refused["tip"] == ""
        check(refused["status"] == "the key does nothing here" and shown,
              "%s: a key that does nothing is said as \"%s\", beside the pointer \"%s\"" %
              (name, refused["status"], refused["tip"]))
        check(pressed["status"] == "" and pressed["tip"] == "",
              "%s: after a press on the canvas the refusal still shows: \"%s\", beside the pointer \"%s\"" %
              (name, pressed["status"], pressed["tip"]))
    if ARGS.platform == "xvfb":
        from PIL import Image, ImageChops
        plain, pressed_keys = (Image.open(out_path("held-%s.png" % n)).convert("RGB") for n in ("plain", "keys"))
        box = ImageChops.difference(plain, pressed_keys).getbbox()
        check(box is None, "while the pen is held after the keys the screen differs from a run without them in %s"
              % (box,))


def case_page_transform():
    """The transform tool from the tools panel: a drag off its handles moves
    the painted strokes, Finish bakes the move as one step, undo brings the
    canvas back pixel for pixel."""
    strokes = ["mouse " + " ".join("%d %d" % (x, y) for x in range(60, 421, 20)) for y in (200, 240, 280)]
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour"] + strokes + ["shot painted.png", "click toolTransform", "dump running.json",
         "mouse 100 210 110 218 120 226 130 234 140 242 150 250", "click finishTool", "dump moved.json",
         "shot moved.png", "key Ctrl+Z", "shot undone.png", "dump undone.json", "answer discard", "key Ctrl+Q"])
    running, moved, undone = load("running.json"), load("moved.json"), load("undone.json")
    check(running["tool"] == "transform" and running["status"] == "", "the tool did not start: %s" % running["status"])
    check(moved["tool"] == "paint", "Finish left the tool %s running" % moved["tool"])
    check(moved["history"] == ["Stroke Operation"] * 3 + ["Transform Warp Operation"],
          "the move made the steps %s" % moved["history"])
    check(undone["history"] == ["Stroke Operation"] * 3, "undo left the steps %s" % undone["history"])

    def box(name):
        rows, cols = np.nonzero(red_mask(out_path(name)))
        check(len(cols) > 500, "%s shows no red strokes" % name)
        return rows.min(), rows.max(), cols.min(), cols.max()
    # The drag went 50 right and 40 down on the screen: so did the strokes.
    (r0, r1, c0, c1), (m0, m1, n0, n1) = box("painted.png"), box("moved.png")
    check(abs(n0 - c0 - 50) <= 1 and abs(n1 - c1 - 50) <= 1 and abs(m0 - r0 - 40) <= 1 and abs(m1 - r1 - 40) <= 1,
          "the strokes moved from rows %d-%d, columns %d-%d to rows %d-%d, columns %d-%d"
          % (r0, r1, c0, c1, m0, m1, n0, n1))
    compare_images(out_path("painted.png"), out_path("undone.png"), "undone", fuzz="0%", bound=0)


def case_page_fill():
    """The fill tool fills with the brush panel's colour: inside a black band
    and on the bare page; with the panel's linear mode it lays a gradient
    from the colour to white; each fill is one step."""
    band = "mouse " + " ".join("100 %d" % y for y in range(60, 421, 20))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 40", "answer #000000",
         "click brushColour", band, "shot band.png", "answer #d00000", "click brushColour", "click toolFill",
         "dump running.json", "mouse 100 240 100 240", "mouse 300 240 300 240", "click finishTool",
         "shot filled.png", "dump filled.json", "key Ctrl+Z", "key Ctrl+Z", "shot undone.png",
         "answer #0000d0", "click brushColour", "choose fillMode Linear", "click toolFill",
         "mouse 200 240 260 240 320 240 380 240 440 240", "click finishTool", "shot gradient.png",
         "dump gradient.json", "answer discard", "key Ctrl+Q"])
    running, filled, gradient = load("running.json"), load("filled.json"), load("gradient.json")
    check(running["tool"] == "fill" and running["status"] == "", "the fill did not start: %s" % running["status"])
    check(filled["history"] == ["Stroke Operation"] + ["Fill Warp Operation"] * 2,
          "the fills made the steps %s" % filled["history"])
    from PIL import Image

    def rgb(name, x, y):
        return tuple(int(v) for v in Image.open(out_path(name)).convert("RGB").getpixel((x, y)))
    check(max(rgb("band.png", 100, 240)) < 40, "the band is not black: %s" % (rgb("band.png", 100, 240),))
    for x in (100, 300):
        r, g, b = rgb("filled.png", x, 240)
        check(r > 180 and g < 40 and b < 40, "the fill at (%d, 240) shows %s, not the brush's red" % (x, (r, g, b)))
    compare_images(out_path("band.png"), out_path("undone.png"), "undone", fuzz="0%", bound=0)
    near, far = rgb("gradient.png", 202, 240), rgb("gradient.png", 470, 240)
    check(near[2] > 180 and near[0] < 40, "the gradient starts at %s, not the brush's blue" % (near,))
    check(min(far) > 220, "the gradient ends at %s, not white" % (far,))
    check(gradient["history"] == ["Stroke Operation", "Fill Warp Operation"],
          "the gradient made the steps %s" % gradient["history"])
    check_reference(out_path("gradient.png"), "page_fill.png")


def case_page_folders():
    """Two layers go into a folder from the layers panel, one gets a mask
    painted black where it hides, its folder blends by multiply; each is one
    step; the saved page reopens with its folders, mask and blend mode and
    shows the same pixels."""
    doc = out_path("folders.ils")

    def stroke(x0, y0, x1, y1):
        return "mouse " + " ".join("%d %d" % (x0 + (x1 - x0) * i // 20, y0 + (y1 - y0) * i // 20) for i in range(21))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(60, 200, 420, 200), "click addLayer", "answer Ink", "click renameLayer",
         "answer #0000d0", "click brushColour", stroke(240, 60, 240, 400), "click newFolder",
         "click layers Layer 1", "click intoFolder", "click layers Ink", "click intoFolder", "dump folder.json",
         "click addMask", "dump mask.json", "answer #000000", "click brushColour", stroke(200, 300, 280, 300),
         "click layers Ink masked", "choose blendMode Multiply", "dump blended.json", "shot blended.png",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    folder, mask, blended = load("folder.json"), load("mask.json"), load("blended.json")

    def rows(d):
        return [(l["name"], l["kind"], l["folder"], l["blend"]) for l in d["layers"]]
    check(rows(folder) == [("Folder 1", "folder", "", 0), ("Ink", "paint", "Folder 1", 0),
                           ("Layer 1", "paint", "Folder 1", 0)], "the folder holds %s" % rows(folder))
    check(rows(mask) == [("Folder 1", "folder", "", 0), ("Ink masked", "folder", "Folder 1", 0),
                         ("Ink mask", "paint", "Ink masked", 14), ("Ink", "paint", "Ink masked", 0),
                         ("Layer 1", "paint", "Folder 1", 0)], "the mask gave %s" % rows(mask))
    check([l["name"] for l in mask["layers"] if l["active"]] == ["Ink mask"], "the new mask is not active")
    want = [("Folder 1", "folder", "", 0), ("Ink masked", "folder", "Folder 1", 2),
            ("Ink mask", "paint", "Ink masked", 14), ("Ink", "paint", "Ink masked", 0),
            ("Layer 1", "paint", "Folder 1", 0)]
    check(rows(blended) == want, "the blend gave %s" % rows(blended))
    check(blended["history"][-1] == "Set Blend Mode" and blended["history"].count("Move Into Folder") == 2 and
          "Add Mask" in blended["history"], "the panel's edits made the steps %s" % blended["history"])
    from PIL import Image
    shot = Image.open(out_path("blended.png")).convert("RGB")

    def at(x, y):
        return tuple(int(v) for v in shot.getpixel((x, y)))
    red, blue, crossing, hidden = at(100, 200), at(240, 100), at(240, 200), at(240, 300)
    check(red[0] > 180 and red[1] < 40 and red[2] < 40, "the red band shows %s" % (red,))
    check(blue[2] > 180 and blue[0] < 40 and blue[1] < 40, "the blue band shows %s" % (blue,))
    check(max(crossing) < 40, "blue multiplied over red shows %s, not black" % (crossing,))
    check(min(hidden) > 220, "the mask leaves %s where it hides the blue band" % (hidden,))
    run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    reopened = load("reopened.json")
    check(rows(reopened) == want, "the saved page reopened with %s" % rows(reopened))
    compare_images(out_path("blended.png"), out_path("reopened.png"), "reopen", fuzz="0%", bound=0)
    check_reference(out_path("reopened.png"), "page_folders.png")


def case_page_crop():
    """A rectangle selected on the canvas and the page cropped to it: one
    step each; the page keeps the selected part of the stroke; undo gives
    the whole page back; the cropped page saves and reopens at its size.
    The tools menu's key B goes back to the pen."""
    doc = out_path("cropped.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 12", "answer #d00000",
         "click brushColour", "mouse " + " ".join("%d 200" % x for x in range(40, 601, 20)),
         "click toolSelectRectangle", "dump selecting.json", "mouse 100 150 200 200 300 250",
         "click cropToSelection", "dump cropped.json", "shot cropped.png", "key B", "dump pen.json",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Z", "key Ctrl+Z", "dump undone.json",
         "answer discard", "key Ctrl+Q"])
    selecting, cropped, pen, undone = load("selecting.json"), load("cropped.json"), load("pen.json"), load("undone.json")
    check(selecting["tool"] == "select-rectangle", "the selection tool did not start: %s" % selecting["status"])
    check(cropped["canvas"] == [201, 101], "the crop left a page of %s" % cropped["canvas"])
    check(cropped["history"] == ["Stroke Operation", "Lasso Operation", "Crop Operation"],
          "the selection and the crop are not a step each: %s" % cropped["history"])
    check(pen["tool"] == "paint", "the B key left the tool %s" % pen["tool"])
    check(undone["canvas"] == [640, 480], "undoing the crop left a page of %s" % undone["canvas"])
    red = red_mask(out_path("cropped.png"))
    rows, cols = np.nonzero(red)
    check(len(cols) > 500, "the cropped page shows no red stroke")
    check(cols.min() <= 2 and 195 <= cols.max() <= 201 and abs(rows.mean() - 50) <= 2,
          "the stroke lies at rows %d-%d, columns %d-%d of the cropped page"
          % (rows.min(), rows.max(), cols.min(), cols.max()))
    run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json")["canvas"] == [201, 101], "the cropped page reopened at %s"
          % load("reopened.json")["canvas"])
    compare_images(out_path("cropped.png"), out_path("reopened.png"), "reopen", fuzz="0%", bound=0)
    check_reference(out_path("reopened.png"), "page_crop.png")


EFFECTS = [("shadow", "Drop Shadow Effect", [("distance", 8), ("size", 4), ("opacity", 100)]),
           ("inner-shadow", "Inner Shadow Effect", [("distance", 4), ("size", 4), ("opacity", 100)]),
           ("inner-glow", "Inner Glow Effect", [("radius", 6), ("intensity", 100)]),
           ("emboss", "Emboss Effect", [("radius", 4), ("angle", 45), ("intensity", 100)]),
           ("sharpen-blur", "Sharpen Blur Effect", [("kind", 1), ("blur", 100)]),
           ("colour-correction", "Color Correction Effect", [("brightness", 60)]),
           ("dodge-burn", "Dodge Burn Effect", [("kind", 1), ("red", 255), ("green", 255), ("blue", 255)]),
           ("colour-replace", "Color Replace Effect", [("hue", 120), ("tolerance", 1)]),
           ("symmetry", "Symmetry Effect", [("kind", 0), ("angle", 90)])]


def case_page_effects():
    """Each of the nine effect filters from the effects panel, its settings
    in its argument pane: applied to the active layer as one step, it
    changes the canvas; its undo gives the canvas back pixel for pixel."""
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
             "click brushColour", "mouse " + " ".join("%d 200" % x for x in range(120, 361, 20)), "shot base.png"]
    for name, _, settings in EFFECTS:
        lines += ["choose effectFilter %s" % name] + ["set effect_%s %s" % kv for kv in settings]
        lines += ["click applyEffect", "dump %s.json" % name, "shot %s.png" % name, "key Ctrl+Z",
                  "shot %s-undone.png" % name]
    run(lines + ["answer discard", "key Ctrl+Q"])
    from PIL import Image
    base = np.asarray(Image.open(out_path("base.png")).convert("RGB")).astype(np.int32)
    for name, step, _ in EFFECTS:
        d = load("%s.json" % name)
        check(d["history"] == ["Stroke Operation", step] and d["status"] == "",
              "%s made the steps %s (%s)" % (name, d["history"], d["status"]))
        shown = np.asarray(Image.open(out_path("%s.png" % name)).convert("RGB")).astype(np.int32)
        changed = int((np.abs(shown - base).max(axis=2) > 0).sum())
        check(changed > 100, "%s changed %d pixels of the canvas" % (name, changed))
        compare_images(out_path("base.png"), out_path("%s-undone.png" % name), name + "-undone", fuzz="0%", bound=0)
    check_reference(out_path("shadow.png"), "page_effects_shadow.png")


def case_page_brushes():
    """The brush panel shows every brush with its sample stroke painted; its
    size field takes Return as its own (no tool's end)."""
    run(["key Ctrl+Shift+N", "window 2", "dump brushes.json", "set brushSize 8", "dump sized.json", "key Ctrl+Q"])
    sized = load("sized.json")
    check(sized["brush"]["size"] == 8 and sized["status"] == "",
          "Return in the size field gave size %s, status \"%s\"" % (sized["brush"]["size"], sized["status"]))
    pictures = {p["name"]: p for p in load("brushes.json")["brushPictures"]}
    check(len(pictures) >= 5 and all(p["size"][0] > 0 and p["size"][1] > 0 for p in pictures.values()),
          "the brushes have no pictures: %s" % pictures)
    # The eraser's stroke leaves the white as it is; the solid brush's
    # preview paints nothing yet.
    painted = [n for n in pictures if n not in ("Eraser", "Solidbrush")]
    check(all(pictures[n]["inked"] > 10 for n in painted), "the brushes' pictures: %s" % pictures)


def case_page_strokes_under_load():
    """Twelve layers, each a stroke of another brush, size and colour, played
    by several copies of the program at once beside busy loops: every copy's
    layers hold the same pixels. A busy machine draws the canvas at other
    moments mid-stroke, and a stroke must not show it."""
    brushes = ["Airbrush", "Marker", "PaintBrush", "Pen", "Pencil", "Solidbrush"]
    lines = ["key Ctrl+Shift+N", "window 2"]
    for i in range(12):
        if i:
            lines.append("click addLayer")
        lines += ["choose brush " + brushes[i % len(brushes)], "set brushSize %d" % (10 + 7 * i),
                  "answer #%02x%02x%02x" % (40 + 17 * i, 200 - 13 * i, 90 + 11 * i), "click brushColour"]
        y0 = 40 + 33 * i
        lines.append("pen " + " ".join("%.1f %.1f %.3f" % (30 + 14 * k, y0 + 20 * ((k % 7) / 7.0), 0.2 + 0.8 * k / 40)
                                       for k in range(41)))
    lines += ["dump page.json", "answer discard", "key Ctrl+Q"]
    cores = os.cpu_count() or 2
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True)
            for _ in range(max(1, cores // 4))]
    copies = max(4, min(8, cores // 2))
    layers = []
    try:
        for round_ in range(2):
            started = []
            for c in range(copies):
                folder = out_path("copy-%d-%d" % (round_, c))
                os.makedirs(folder)
                script = os.path.join(folder, "script.txt")
                with open(script, "w") as f:
                    f.write("\n".join(lines) + "\n")
                env = environment()
                env["HOME"] = os.path.join(folder, "home")
                env["XDG_CONFIG_HOME"] = os.path.join(env["HOME"], ".config")
                env["XDG_RUNTIME_DIR"] = os.path.join(folder, "runtime")
                env["TMPDIR"] = os.path.join(folder, "tmp")
                for d in (env["HOME"], env["XDG_RUNTIME_DIR"], env["TMPDIR"]):
                    os.makedirs(d, mode=0o700, exist_ok=True)
                started.append((folder, subprocess.Popen(
                    [ARGS.binary, "--style", "Fusion", "--script", script], env=env, cwd=folder,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)))
            for folder, program in started:
                try:
                    _, err = program.communicate(timeout=TIMEOUT)
                except subprocess.TimeoutExpired:
                    kill_group(program)
                    _, err = program.communicate()
                    check(False, "a copy in %s did not end within %d s:\n%s" % (folder, TIMEOUT, err))
                check(program.returncode == 0, "a copy in %s exited %d:\n%s" % (folder, program.returncode, err))
                with open(os.path.join(folder, "page.json")) as f:
                    page = json.load(f)["page"]
                layers.append((folder, re.findall(r"^(Layer \d+) .* pixels ([0-9a-f]+)$", page, re.M)))
    finally:
        for b in busy:
            kill_group(b)
            b.wait()
    first_folder, first = layers[0]
    check(len(first) == 12, "the page holds %d layers with pixels, wanted 12" % len(first))
    for folder, other in layers[1:]:
        differ = [name for (name, a), (_, b) in zip(first, other) if a != b]
        check(not differ, "the same script painted %s otherwise in %s than in %s" % (differ, folder, first_folder))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--platform", choices=("offscreen", "xvfb"), required=True)
    p.add_argument("--case", choices=sorted(CASES), required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--references", required=True)
    p.add_argument("--regenerate", action="store_true")
    ARGS = p.parse_args()
    ARGS.binary, ARGS.out = os.path.abspath(ARGS.binary), os.path.abspath(ARGS.out)
    # The outputs folder is emptied first: never the tests' own folder, one
    # inside it or one holding it, where committed files would go or mix.
    here = os.path.dirname(os.path.abspath(__file__))
    if os.path.commonpath([ARGS.out, here]) in (ARGS.out, here):
        print("FAILED %s on %s: --out %s is not a folder of the build" % (ARGS.case, ARGS.platform, ARGS.out))
        return 2
    shutil.rmtree(ARGS.out, ignore_errors=True)
    os.makedirs(ARGS.out)
    try:
        CASES[ARGS.case]()
    except CaseFailure as failure:
        print("FAILED %s on %s: %s (files in %s)" % (ARGS.case, ARGS.platform, failure, ARGS.out))
        return 1
    print("passed %s on %s" % (ARGS.case, ARGS.platform))
    return 0


if __name__ == "__main__":
    sys.exit(main())
