#!/usr/bin/env python3
"""Text written on a paint layer, as a person meets it: the real quillcraft,
driven by an event script, judged by the document it shows and the pixels
of its canvas. The program's runner and checks are those of quillcraft_case.py.

    quillcraft_textstep_case.py --binary B --platform offscreen|xvfb --case NAME
                                --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def differ(a, b):
    """How many pixels of the page (640 by 480 at the top left) two shots differ in."""
    from PIL import Image
    x, y = (np.asarray(Image.open(out_path(n)).convert("RGB")).astype(np.int32)[:480, :640] for n in (a, b))
    return int(np.count_nonzero(np.any(x != y, axis=2)))


def texts(d):
    return {l["name"]: [t["string"] for t in l.get("texts", [])] for l in d["layers"] if l["kind"] == "vector"}


def layer_rows(d):
    return [(l["name"], l["kind"], l["active"]) for l in d["layers"]]


def case_text_one_step():
    """Text on a new page's paint layer makes its vector layer and the text
    as one step: one Ctrl+Z leaves the page as it was (one paint layer, no
    text, the same pixels), Ctrl+Shift+Z brings layer and text back. Escape
    while typing leaves no layer and no step."""
    run(["key Ctrl+Shift+N", "window 2", "dump first.json", "shot first.png", "key T", "mouse 200 200 200 200",
         "key H", "key I", "click finishTool", "dump typed.json", "shot typed.png", "key Ctrl+Z",
         "dump undone.json", "shot undone.png", "key Ctrl+Shift+Z", "dump redone.json", "shot redone.png",
         "answer discard", "key Ctrl+Q"])
    first, typed, undone, redone = (load(n + ".json") for n in ("first", "typed", "undone", "redone"))
    check(layer_rows(first) == [("Layer 1", "paint", True)], "the new page has the layers %s" % layer_rows(first))
    check(layer_rows(typed) == [("Vector 1", "vector", True), ("Layer 1", "paint", False)] and
          texts(typed) == {"Vector 1": ["hi"]}, "the text left the layers %s, texts %s" %
          (layer_rows(typed), texts(typed)))
    check(len(typed["history"]) == len(first["history"]) + 1 and typed["history"][:-1] == first["history"],
          "the layer and the text made the steps %s after %s" % (typed["history"], first["history"]))
    check(differ("first.png", "typed.png") > 20, "the text shows %d pixels" % differ("first.png", "typed.png"))
    check(layer_rows(undone) == layer_rows(first) and texts(undone) == {} and undone["history"] == first["history"],
          "one Ctrl+Z left the layers %s, texts %s, steps %s" %
          (layer_rows(undone), texts(undone), undone["history"]))
    check(differ("first.png", "undone.png") == 0,
          "after Ctrl+Z the canvas differs from the new page in %d pixels" % differ("first.png", "undone.png"))
    check(layer_rows(redone) == layer_rows(typed) and texts(redone) == texts(typed) and
          redone["history"] == typed["history"], "Ctrl+Shift+Z brought back the layers %s, texts %s, steps %s" %
          (layer_rows(redone), texts(redone), redone["history"]))
    check(differ("typed.png", "redone.png") == 0,
          "after Ctrl+Shift+Z the canvas differs from the text in %d pixels" % differ("typed.png", "redone.png"))

    run(["key Ctrl+Shift+N", "window 2", "dump before.json", "shot before.png", "key T", "mouse 200 200 200 200",
         "key O", "key K", "key Escape", "dump escaped.json", "shot escaped.png", "key Ctrl+Q"])
    before, escaped = load("before.json"), load("escaped.json")
    check(layer_rows(escaped) == layer_rows(before) and texts(escaped) == {} and
          escaped["history"] == before["history"], "Escape while typing left the layers %s, texts %s, steps %s" %
          (layer_rows(escaped), texts(escaped), escaped["history"]))
    check(differ("before.png", "escaped.png") == 0,
          "after Escape the canvas differs from the new page in %d pixels" % differ("before.png", "escaped.png"))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
