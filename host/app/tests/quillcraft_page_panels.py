#!/usr/bin/env python3
"""Workflows of the page's text tool and panels in the desktop program, as
a user meets them: the real quillcraft on a display, driven by an event
script, judged by the pixels of its canvas and by the document it saved.
The program's runner, pictures and checks are those of quillcraft_case.py.

    quillcraft_page_panels.py --binary B --platform offscreen|xvfb --case NAME
                              --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def rgb_array(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)


def dark_box(name, threshold=100):
    """Rows and columns of the dark pixels of a shot's page (640 by 480 at
    its top left); None for none."""
    grey = rgb_array(name)[:480, :640].mean(axis=2)
    rows, cols = np.nonzero(grey < threshold)
    if len(cols) == 0:
        return None
    return rows.min(), rows.max(), cols.min(), cols.max(), len(cols)


def same_canvas(a, b, what):
    """The page of two shots (640 by 480 at their top left) pixel for pixel:
    the panels beside it may differ."""
    differ = int(np.count_nonzero(np.any(rgb_array(a)[:480, :640] != rgb_array(b)[:480, :640], axis=2)))
    check(differ == 0, "%s changed %d pixels of the canvas (%s against %s)" % (what, differ, b, a))


def texts(d):
    return [t["string"] for l in d["layers"] if l["kind"] == "vector" for t in l.get("texts", [])]


def case_page_text():
    """The text tool from its key: a click on a vector layer opens the input
    window on the canvas, typed keys (tool letters among them) go into it and
    show on the canvas, Finish makes it one step, undo and redo take it away
    and back, Escape drops a text being typed, and the saved page reopens with the text still text."""
    doc = out_path("text.ils")
    typed = ["key B", "key E", "key S", "key T"]
    run(["key Ctrl+Shift+N", "window 2", "click addVectorLayer", "shot empty.png", "key T", "dump running.json",
         "mouse 200 200 200 200"] + typed +
        ["dump typed.json", "click finishTool", "dump finished.json", "shot finished.png",
         "key Ctrl+Z", "dump undone.json", "shot undone.png", "key Ctrl+Shift+Z", "dump redone.json",
         "key T", "mouse 200 400 200 400", "key X", "key Escape", "dump escaped.json",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    running, typed_d, finished = load("running.json"), load("typed.json"), load("finished.json")
    undone, redone = load("undone.json"), load("redone.json")
    check(running["tool"] == "text" and running["status"] == "", "the text tool did not start: %s" % running["status"])
    check(typed_d["tool"] == "text", "typing left the tool %s: a tool letter was taken as a key" % typed_d["tool"])
    check(texts(typed_d) == ["best"], "the keys typed %s" % texts(typed_d))
    check(finished["tool"] == "paint", "Finish left the tool %s running" % finished["tool"])
    check(texts(finished) == ["best"], "Finish left the texts %s" % texts(finished))
    before = ["New Layer"]
    check(finished["history"][:1] == before and len(finished["history"]) == 2,
          "the text made the steps %s, not one" % finished["history"])
    check(texts(undone) == [] and undone["history"] == before, "undo left %s, steps %s" % (texts(undone), undone["history"]))
    check(texts(redone) == ["best"] and redone["history"] == finished["history"], "redo gave %s" % texts(redone))
    escaped = load("escaped.json")
    check(escaped["tool"] == "paint" and texts(escaped) == ["best"] and escaped["history"] == finished["history"],
          "Escape while typing left the tool %s, the texts %s, the steps %s"
          % (escaped["tool"], texts(escaped), escaped["history"]))
    check(dark_box("empty.png") is None, "the new page is not blank")
    box = dark_box("finished.png")
    check(box is not None and box[4] > 40, "the canvas shows no text")
    r0, r1, c0, c1, _ = box
    check(150 <= r0 and r1 <= 260 and 190 <= c0 <= 230 and c1 <= 400,
          "the text lies at rows %d-%d, columns %d-%d for a click at (200, 200)" % (r0, r1, c0, c1))
    check(dark_box("undone.png") is None, "undo left the text on the canvas")
    run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    reopened = load("reopened.json")
    check(texts(reopened) == ["best"], "the saved page reopened with the texts %s" % texts(reopened))
    qc.compare_images(out_path("finished.png"), out_path("reopened.png"), "reopen", fuzz="10%", bound=20)


def presets(d):
    return [p["name"] for p in d["presetGallery"]["presets"]]


def stroke_rows(name, x):
    """How many rows of a shot's column are painted darker than the page."""
    return int((rgb_array(name)[:480, x].mean(axis=1) < 200).sum())


def case_page_presets():
    """The brush panel's preset gallery: every preset with its picture; the
    current brush saved as a preset under a name asked for; a click on it
    brings its brush and size back, and strokes paint with them; the preset
    is still there when the program starts again, and deleting it is kept
    too."""
    stroke = "mouse " + " ".join("%d 240" % x for x in range(100, 541, 20))
    run(["key Ctrl+Shift+N", "window 2", "dump gallery.json", "choose brush Pen", "set brushSize 24",
         "answer Broad", "click savePreset", "dump saved.json", "choose brush Pencil", "set brushSize 2",
         "click brushPresets Broad", "dump applied.json", stroke, "shot painted.png", "answer discard", "key Ctrl+Q"])
    gallery, saved, applied = load("gallery.json"), load("saved.json"), load("applied.json")
    shown = {p["name"]: p for p in gallery["presetGallery"]["presets"]}
    check(len(shown) >= 5 and "Broad" not in shown, "the gallery holds %s" % sorted(shown))
    # The eraser's and the solid brush's samples leave the white as it is.
    check(all(p["inked"] > 10 for n, p in shown.items() if n not in ("Eraser", "Solidbrush")),
          "the presets' pictures: %s" % shown)
    check(presets(saved) == presets(gallery) + ["Broad"] and saved["presetGallery"]["delete"],
          "saving gave the presets %s" % presets(saved))
    check(applied["brush"]["name"] == "Pen" and applied["brush"]["size"] == 24,
          "the preset brought back %s" % applied["brush"])
    thick = stroke_rows("painted.png", 320)
    check(thick >= 16, "the preset's stroke is %d rows thick, not its size 24" % thick)

    # Started again: the saved preset is still in the gallery; deleted, it
    # stays deleted.
    run(["key Ctrl+Shift+N", "window 2", "dump again.json", "click brushPresets Broad", "click deletePreset",
         "dump deleted.json", "key Ctrl+Q"])
    again, deleted = load("again.json"), load("deleted.json")
    check(presets(again) == presets(saved), "the next start shows the presets %s" % presets(again))
    check(presets(deleted) == presets(gallery), "deleting left the presets %s" % presets(deleted))
    run(["key Ctrl+Shift+N", "window 2", "dump third.json", "key Ctrl+Q"])
    check(presets(load("third.json")) == presets(gallery), "the deleted preset came back: %s" % presets(load("third.json")))


def case_page_brush_opacity():
    """The brush panel's opacity: a stroke at 100 % covers the page with the
    brush's red, one at 30 % lays a lighter red, its field and slider show
    the brush's value, and a brush chosen again shows its own."""
    def stroke(y):
        return "mouse " + " ".join("%d %d" % (x, y) for x in range(100, 541, 20))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 16", "answer #d00000",
         "click brushColour", "set brushOpacity 100", "dump full.json", stroke(150),
         "set brushOpacity 30", "dump light.json", stroke(330), "shot painted.png", "choose brush Pencil",
         "choose brush Pen", "dump again.json", "answer discard", "key Ctrl+Q"])
    full, light, again = load("full.json"), load("light.json"), load("again.json")
    check(full["brush"]["opacity"] == 100 and light["brush"]["opacity"] == 30,
          "the field set the opacities %s and %s" % (full["brush"]["opacity"], light["brush"]["opacity"]))
    check(again["brush"]["opacity"] == 30, "the Pen chosen again shows opacity %s" % again["brush"]["opacity"])
    shot = rgb_array("painted.png")
    dense, faint = shot[145:156, 300:340].min(axis=(0, 1)), shot[325:336, 300:340].min(axis=(0, 1))
    check(dense[0] > 180 and dense[1] < 40 and dense[2] < 40, "the stroke at 100 %% shows %s" % (dense,))
    # Lighter, still red: green and blue lifted towards the white page.
    check(faint[0] > 200 and 50 < faint[1] < 235 and abs(int(faint[1]) - int(faint[2])) < 20,
          "the stroke at 30 %% shows %s beside %s at 100 %%" % (faint, dense))


def case_page_colour():
    """The brush panel's colour well opens the colour panel: a colour named
    there becomes the brush's, its well shows it, strokes and fills take it;
    a name that is no colour, or Cancel, leaves the colour as it was."""
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 16", "answer #00a000",
         "click brushColour", "dump green.json", "answer nonsense", "click brushColour", "dump refused.json",
         "answer cancel", "click brushColour", "dump cancelled.json",
         "mouse " + " ".join("%d 100" % x for x in range(100, 541, 20)), "click toolFill",
         "mouse 400 300 400 300", "click finishTool", "shot painted.png", "dump filled.json",
         "answer discard", "key Ctrl+Q"])
    green, refused, cancelled, filled = load("green.json"), load("refused.json"), load("cancelled.json"), load("filled.json")
    colour = green["brush"]["colour"]
    check(abs(colour[1] - 160 / 255.0) < 1e-3 and colour[0] == 0 and colour[2] == 0 and colour[3] == 1,
          "the panel gave the brush %s" % colour)
    check(green["brush"]["swatch"] == "#00a000", "the well shows %s" % green["brush"]["swatch"])
    check(refused["brush"]["colour"] == colour and cancelled["brush"]["colour"] == colour,
          "a refused name or Cancel changed the colour to %s, %s" % (refused["brush"]["colour"],
                                                                    cancelled["brush"]["colour"]))
    check(filled["history"] == ["Stroke Operation", "Fill Warp Operation"], "the steps %s" % filled["history"])
    shot = rgb_array("painted.png")
    for what, (x, y) in (("stroke", (320, 100)), ("fill", (400, 300))):
        r, g, b = shot[y, x]
        check(g > 130 and r < 40 and b < 40, "the %s shows %s, not the panel's green" % (what, (r, g, b)))


def case_page_component():
    """A painted layer made into a component from the layers panel: a
    component layer takes its place and the canvas shows the same pixels; the
    panel hides, shows, locks, selects and deletes it, undo brings it back,
    and the saved page reopens with the component showing the same."""
    doc = out_path("component.ils")

    def stroke(x0, y0, x1, y1):
        return "mouse " + " ".join("%d %d" % (x0 + (x1 - x0) * i // 20, y0 + (y1 - y0) * i // 20) for i in range(21))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(60, 200, 420, 200), "click addLayer", "answer Ink", "click renameLayer",
         "answer #0000d0", "click brushColour", stroke(240, 60, 240, 400), "shot before.png",
         "click makeComponent", "dump made.json", "shot made.png",
         "click hideLayer", "dump hidden.json", "shot hidden.png", "click hideLayer",
         "click lockLayer", "dump locked.json", "click lockLayer",
         "click layers Layer 1", "click layers Comp 1", "dump selected.json",
         "answer %s" % doc, "key Ctrl+Shift+S",
         "click deleteLayer", "dump deleted.json", "shot deleted.png", "key Ctrl+Z", "dump undone.json",
         "shot undone.png", "key Ctrl+Q"])
    made, hidden, locked = load("made.json"), load("hidden.json"), load("locked.json")
    selected, deleted, undone = load("selected.json"), load("deleted.json"), load("undone.json")

    def rows(d):
        return [(l["name"], l["kind"]) for l in d["layers"]]

    def comp(d):
        found = [l for l in d["layers"] if l["name"] == "Comp 1"]
        return found[0] if found else None
    want = [("Comp 1", "component"), ("Layer 1", "paint")]
    check(rows(made) == want, "making a component gave %s" % rows(made))
    check(comp(made)["active"], "the component layer is not active")
    check(made["history"][-1] == "Make Component", "the steps %s" % made["history"])
    same_canvas("before.png", "made.png", "making the component")
    check(not comp(hidden)["visible"] and comp(locked)["locked"], "Hide and Lock left %s, %s" % (comp(hidden), comp(locked)))
    check(comp(selected)["active"] and not comp(selected)["locked"] and comp(selected)["visible"],
          "the panel left the component %s" % comp(selected))
    check(rows(deleted) == [("Layer 1", "paint")], "Delete left %s" % rows(deleted))
    check(rows(undone) == want, "undo gave %s" % rows(undone))
    shot = rgb_array("made.png")
    blue, hid = shot[100, 240], rgb_array("hidden.png")[100, 240]
    check(blue[2] > 180 and blue[0] < 40 and blue[1] < 40, "the component shows %s, not its blue band" % (blue,))
    check(min(hid) > 220, "a hidden component shows %s" % (hid,))
    check(min(rgb_array("deleted.png")[100, 240]) > 220, "a deleted component still shows")
    same_canvas("made.png", "undone.png", "undo")
    run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    reopened = load("reopened.json")
    check(rows(reopened) == want, "the saved page reopened with %s" % rows(reopened))
    same_canvas("made.png", "reopened.png", "reopening")


def case_page_underlay():
    """An underlay layer from the layers panel is a row of its own kind, one
    step; To Vector Layer turns it into a vector layer, one step; undo takes
    both back."""
    run(["key Ctrl+Shift+N", "window 2", "dump first.json", "click addUnderlay", "dump underlay.json",
         "click toVectorLayer", "dump vector.json", "key Ctrl+Z", "dump undone.json", "key Ctrl+Z",
         "dump first_again.json", "key Ctrl+Q"])
    first, underlay, vector = load("first.json"), load("underlay.json"), load("vector.json")
    undone, again = load("undone.json"), load("first_again.json")

    def rows(d):
        return [(l["name"], l["kind"]) for l in d["layers"]]
    check(rows(underlay) == [("Underlay 1", "underlay")] + rows(first), "Add Underlay gave %s" % rows(underlay))
    check(underlay["history"][-1:] == ["New Underlay Layer"], "the steps %s" % underlay["history"])
    check(rows(vector) == [("Underlay 1", "vector")] + rows(first), "To Vector Layer gave %s" % rows(vector))
    check(vector["history"][-1:] == ["Convert To Vector Layer"], "the steps %s" % vector["history"])
    check(rows(undone) == rows(underlay) and rows(again) == rows(first),
          "undo gave %s, then %s" % (rows(undone), rows(again)))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
