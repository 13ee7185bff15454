#!/usr/bin/env python3
"""The page sharpening after a drag, as a person's hand meets it: the real
quillcraft on a virtual X server, a page larger than the screen fitted, a
layer dragged with the transform tool by the X server's test input and let
go. While the canvas refines the page, a key opens the File menu: the
window answers it before the refinement ends, and the refinement goes on
after it; once the window rests, the canvas is the page drawn whole (the
drag undone and done again, which draws it at full resolution at once),
pixel for pixel. The program's runner and checks are those of
quillcraft_case.py, the test input that of scripts/outside.py.

    quillcraft_refine_case.py --binary B --platform xvfb --case NAME
                              --out DIR --references DIR
"""
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "scripts"))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, out_path  # noqa: E402


def screen_picture(display, name):
    """The whole screen as the X server holds it, as an array of RGB."""
    from PIL import Image
    path = out_path(name)
    subprocess.run(["import", "-display", display, "-window", "root", path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)


def damage_watch(outside):
    """The X server's damage of every window, rectangle by rectangle, with
    the time each was read: which window drew what, and when."""
    import ctypes

    class Rect(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort)]

    class Notify(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                    ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                    ("area", Rect), ("geometry", Rect)]

    class Watch(outside.Screen):
        def __init__(self, display):
            super().__init__(display)
            self.rects = []

        def watch(self, window):
            # Raw rectangles: each drawing reports itself, nothing to subtract.
            self.damages.append(outside.xdamage.XDamageCreate(self.dpy, window, 0))
            outside.x11.XFlush(self.dpy)

        def drain(self):
            seen = 0
            while outside.x11.XPending(self.dpy):
                outside.x11.XNextEvent(self.dpy, self.event)
                if ctypes.c_int.from_buffer(self.event).value == self.damage_event:
                    a = Notify.from_buffer(self.event).area
                    self.rects.append((time.monotonic(), a.x, a.y, a.width, a.height))
                    seen += 1
            return seen

        def first_within(self, since, box):
            """The time of the first rectangle read since then that lies
            within the box (x0, y0, x1, y1); None for none."""
            for t, x, y, w, h in self.rects:
                if t >= since and x >= box[0] and y >= box[1] and x + w <= box[2] and y + h <= box[3]:
                    return t
            return None

        def last_meeting(self, box):
            """The time of the last rectangle that meets the box."""
            times = [t for t, x, y, w, h in self.rects
                     if x < box[2] and x + w > box[0] and y < box[3] and y + h > box[1]]
            return max(times) if times else None

    return Watch


def case_refine_answering():
    if qc.ARGS.platform != "xvfb":
        sys.stderr.write("skipped: the X server's test input drives this case\n")
        sys.stderr.flush()
        return
    import outside  # the X server's damage and test input
    from PIL import Image
    qc.SCREEN = "1920x1080x24"
    # A page of 3000 x 2400 pixels, no two neighbours alike: fitted, it is
    # drawn at a level, and every refined pixel shows.
    ys, xs = np.mgrid[0:2400, 0:3000]
    rgb = np.stack([(xs * 7 + ys) % 256, (ys * 5 + xs // 3) % 256, (xs ^ ys) % 256], axis=2).astype(np.uint8)
    page = out_path("page.png")
    Image.fromarray(rgb).save(page)
    server, display = qc.start_xvfb()
    env = qc.environment()
    env["DISPLAY"] = display
    program = None
    try:
        screen = damage_watch(outside)(display)
        screen.watch(screen.root)
        screen.move(5, 5)
        # Its words to a file: a pipe nobody reads while it runs could fill.
        words = open(out_path("stderr.txt"), "w")
        program = subprocess.Popen([qc.ARGS.binary, "--style", "Fusion", page], env=env, cwd=qc.ARGS.out,
                                   stdout=subprocess.DEVNULL, stderr=words, start_new_session=True)
        words.close()
        check(screen.next_damage(120.0) is not None, "the window never drew")
        screen.rest(1.0)
        if program.poll() is not None:
            check(False, "quillcraft ended at the start (stderr.txt)")
        # A click on the Marker in the list of brushes (the next stroke's
        # brush, nothing of the page; a list, with no cursor that blinks):
        # the list draws it (the layers above it may draw for the drag).
        panel = (1615, 600, 1920, 745)
        arrow = (1694, 678)
        cx, cy = 960, 560
        screen.move(cx, cy)
        screen.rest(0.5)
        screen.key("Ctrl+t")
        screen.rest(1.0)
        screen.button(True)
        check(screen.next_damage(60.0) is not None, "the press drew nothing")
        # A quick hand: the motions a few milliseconds apart, whatever the
        # window shows meanwhile, so that it never rests with the button
        # down (where the canvas would refine the page held).
        for k in range(1, 21):
            screen.move(cx + 3 * k, cy + k)
            time.sleep(0.005)
        screen.button(False)
        # The click at once, while the page is refined (the pointer there
        # first: what its coming over the panel draws is no part of it).
        screen.move(*arrow)
        screen.next_damage(0.05)
        pressed = time.monotonic()
        screen.button(True)
        screen.button(False)
        screen.rest(1.0)
        answered = screen.first_within(pressed, panel)
        check(answered is not None, "the click on the panel drew nothing there")
        last = screen.last_meeting((cx - 200, cy - 200, cx + 200, cy + 200))
        with open(out_path("figures.txt"), "w") as f:
            f.write("the click to its frame %.1f ms, the canvas drawn until %.1f ms after the click\n" %
                    ((answered - pressed) * 1000, ((last or pressed) - pressed) * 1000))
        # A frame of the canvas after the click's own (which may draw the
        # brush's outline there too).
        check(last is not None and last > answered + 0.005,
              "the canvas drew nothing after the click's frame: the click waited for the refinement, or the "
              "release left nothing to refine (figures.txt)")
        screen.move(cx, cy)
        screen.rest(1.0)
        refined = screen_picture(display, "refined.png")
        # The drag undone and done again: the page drawn whole at once.
        screen.key("Ctrl+z")
        screen.rest(1.0)
        screen.key("Ctrl+Shift+z")
        screen.rest(1.0)
        whole = screen_picture(display, "whole.png")
        if program.poll() is not None:
            check(False, "quillcraft ended (stderr.txt)")
        apart = np.argwhere((refined != whole).any(axis=2))
        check(len(apart) == 0, "%d screen pixels of the refined page apart from the page drawn whole, the first "
              "at %s (refined.png, whole.png)" % (len(apart), apart[0].tolist() if len(apart) else None))
    finally:
        if program is not None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
        server.terminate()
        server.wait(10)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
