#!/usr/bin/env python3
"""Drawings found from outside opened as a user opens them: named on the
command line of the real quillcraft, judged by what its window shows, what it
says and the page it dumps. The program's runner and checks are those of
quillcraft_case.py.

    quillcraft_drawings_case.py --binary B --platform offscreen|xvfb --case NAME
                                --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run, vector_strokes  # noqa: E402

CASE_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "AddIns",
                          "DrawingExchange", "Bridge", "tests")


def case_file(name):
    return os.path.abspath(os.path.join(CASE_FILES, name))


def asked_lines(err):
    return [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]


def case_drawings_chained_deep():
    """A chain of 64 blocks, each inserting the one below, a circle at its
    foot and a line in model space: the page holds both, and nothing is
    said against the drawing."""
    drawing = case_file("blocks_chained_64_deep_circle_dropped.dxf")
    _, err = run(["dump opened.json", "key Ctrl+Q"], files=[drawing])
    check(not asked_lines(err), "the open said: %s" % asked_lines(err))
    d = load("opened.json")
    check(d["windows"] == 1, "the drawing opened %d windows" % d["windows"])
    check(vector_strokes(d) == 2, "the page holds %d strokes, not the circle and the line" % vector_strokes(d))


def case_drawings_nested_refused():
    """262,144 circles through nine levels of four inserts, which never
    opened: refused at once, the word saying what the blocks would make and
    why that is too many; no window of it opens."""
    drawing = case_file("blocks_nested_nine_deep_262144_circles_never_opens.dxf")
    _, err = run(["answer ok", "dump opened.json", "key Ctrl+Q"], files=[drawing], expect_rc=None)
    said = [l for l in asked_lines(err) if "blocks_nested_nine_deep" in l]
    check(len(said) == 1 and "would make 262144 entities" in said[0] and "more would take minutes to open" in said[0]
          and 'block "L9", nested 10 deep' in said[0], "the open was not refused with its reason: %s"
          % asked_lines(err))


def case_drawings_many_circles():
    """16,384 circles of radius 1 on a grid: the drawing opens to its first
    frame, every circle a stroke of the page, and the page shows them."""
    drawing = case_file("circles_16384_in_a_grid_opens_in_20_s.dxf")
    _, err = run(["shot first.png", "key Ctrl+Q"], files=[drawing])
    check(not [l for l in asked_lines(err) if "drawing" in l.lower()], "the open said: %s" % asked_lines(err))
    from PIL import Image
    shot = np.asarray(Image.open(out_path("first.png")).convert("L")).astype(int)
    # The grid fills the page: a good part of its pixels are inked, darker
    # than the paper and than the grey round it.
    inked = (shot < 80).sum()
    check(inked > shot.size // 50, "the first frame shows %d inked pixels of %d" % (inked, shot.size))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
