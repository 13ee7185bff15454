#!/usr/bin/env python3
"""The page's window at hand, as a person meets it on a laptop's screen and
a larger one: panels that hold still, the commands to start with in view,
a transform that takes the layer where it is pressed, and Select All. The
real quillcraft on a display, driven by an event script, judged by the
pixels of its window, by what it dumps of its page and by the files it
saved. The program's runner, pictures and checks are those of
quillcraft_case.py.

    quillcraft_desk_case.py --binary B --platform offscreen|xvfb --case NAME
                            --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402

NEW_PAGE = ["key Ctrl+Shift+N", "window 2"]


def grey(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("L")).astype(np.int32)


def dark_box(name, threshold=100):
    """Rows and columns of a shot's dark pixels on the page (640 by 480 at
    its top left) and how many; None for none."""
    rows, cols = np.nonzero(grey(name)[:480, :640] < threshold)
    if len(cols) == 0:
        return None
    return int(rows.min()), int(rows.max()), int(cols.min()), int(cols.max()), len(cols)


def band(y, x0=100, x1=500):
    return "mouse " + " ".join("%d %d" % (x, y) for x in range(x0, x1 + 1, 50))


def at_in_canvas(d, name, section):
    """The centre of a widget the dump placed, in the canvas's own
    coordinates, where the script's mouse lines take their points."""
    x, y, w, h = d["layout"][section][name]["at"]
    cx, cy = d["layout"]["canvas"][:2]
    return x + w // 2 - cx, y + h // 2 - cy


def click_at(d, name, section):
    """A press and release where the widget was, as a person clicks it."""
    x, y = at_in_canvas(d, name, section)
    return "mouse %d %d %d %d" % (x, y, x, y)


def rows(d):
    return d["layerList"]["rows"]


def case_panels_hold_still_on_commands():
    """A black band, Add, a red band on the new top layer; then Down, a
    click where Up is, Add Mask and Delete Mask: the layers go down, up,
    into a mask's folder and out, and no panel's content moves (a button
    that went grey under the pointer gives its focus away without the
    panel scrolling to where it went), so the second click lands on Up."""
    start = NEW_PAGE + ["set brushSize 8", band(200), "click addLayer", "answer #d00000", "click brushColour",
                        band(240)]
    # Where Up is once the page is ready.
    run(start + ["dump ready.json", "answer discard", "key Ctrl+Q"])
    up = click_at(load("ready.json"), "layerUp", "starts")
    steps = [("down", "click layerDown"), ("up", up), ("masked", "click addMask"), ("unmasked", "click deleteMask")]
    lines = start + ["dump ready.json"]
    for name, line in steps:
        lines += [line, "dump %s.json" % name]
    run(lines + ["answer discard", "key Ctrl+Q"])
    ready = load("ready.json")
    check(rows(ready) == ["Layer 2", "Layer 1"], "the page begins with the layers %s" % rows(ready))
    for name, _ in steps:
        d = load(name + ".json")
        moved = {k: v["scrolled"] for k, v in d["layout"]["panels"].items() if v["scrolled"] != 0}
        check(not moved, "after %s panels scrolled by themselves: %s" % (name, moved))
    check(rows(load("down.json")) == ["Layer 1", "Layer 2"], "Down left the layers %s" % rows(load("down.json")))
    check(rows(load("up.json")) == ["Layer 2", "Layer 1"],
          "the click where Up is left the layers %s (status \"%s\")" % (rows(load("up.json")), load("up.json")["status"]))
    masked, unmasked = load("masked.json"), load("unmasked.json")
    check("Layer 2 mask" in rows(masked) and "Layer 2 mask" not in rows(unmasked),
          "Add Mask and Delete Mask left the layers %s, then %s" % (rows(masked), rows(unmasked)))


# What a person needs to start: a layer, a colour, every tool, Finish and Cancel.
START_COMMANDS = {"addLayer", "addVectorLayer", "deleteLayer", "renameLayer", "layerUp", "layerDown", "hideLayer",
                  "lockLayer", "brushColour"}
TOOL_BUTTONS = {"toolPaint", "toolTransform", "toolFill", "toolSelectRectangle", "toolSelectEllipse", "toolLasso",
                "toolSelectColour", "cropToSelection", "toolText", "toolColourReplace", "toolReshape", "toolSelect",
                "toolCombine", "toolPoints", "toolStraighten", "toolFair", "finishTool", "cancelTool"}


def case_start_commands_in_view():
    """On a screen of 1280 x 800 and on one of 1920 x 1080, the first
    window and a new page's both show, whole and on the screen without a
    panel scrolled: the layer commands (Add, Add Vector, Delete, Rename,
    Up, Down, Hide, Lock), the colour, every tool, Finish and Cancel. A
    click where Add is adds a layer; one where the colour is opens the
    colour chooser."""
    for screen in ("1280x800x24", "1920x1080x24"):
        qc.SCREEN = screen
        run(["dump first.json"] + NEW_PAGE + ["dump page.json", "key Ctrl+Q"])
        for name in ("first", "page"):
            d = load(name + ".json")
            layout, (sx, sy, sw, sh) = d["layout"], d["screen"]
            wx, wy = d["window"][:2]
            placed = dict(layout["starts"])
            placed.update(layout["tools"])
            shown = set()
            for k in START_COMMANDS | TOOL_BUTTONS:
                if k not in placed or not placed[k]["whole"]:
                    continue
                x, y, w, h = placed[k]["at"]
                if sx <= wx + x and wx + x + w <= sx + sw and sy <= wy + y and wy + y + h <= sy + sh:
                    shown.add(k)
            check(shown == START_COMMANDS | TOOL_BUTTONS, "%s, %s window: out of view %s" %
                  (screen, name, sorted((START_COMMANDS | TOOL_BUTTONS) - shown)))
            check(wy + layout["window"][1] <= sy + sh, "%s, %s window: %d px high on a %d px screen" %
                  (screen, name, layout["window"][1], sh))
        page = load("page.json")
        run(NEW_PAGE + [click_at(page, "addLayer", "starts"), "dump added.json", "answer #00c000",
                        click_at(page, "brushColour", "starts"), "dump coloured.json", "answer discard", "key Ctrl+Q"])
        added, coloured = load("added.json"), load("coloured.json")
        check(rows(added) == ["Layer 2", "Layer 1"], "%s: a click where Add is left the layers %s" %
              (screen, rows(added)))
        check(coloured["brush"]["swatch"] == "#00c000", "%s: a click where the colour is chose %s" %
              (screen, coloured["brush"]["swatch"]))


def case_settings_in_view():
    """On a screen of 1280 x 800 and on one of 1920 x 1080, a new page's
    window shows whole, on the screen and without a panel scrolled, what a
    person sets as often as the colour: the brush's size and opacity, the
    layer list (three rows of it at least) and the active layer's blend
    and opacity. Set there, the layer's opacity reaches the page."""
    for screen in ("1280x800x24", "1920x1080x24"):
        qc.SCREEN = screen
        run(NEW_PAGE + ["dump page.json", "key Ctrl+Q"])
        d = load("page.json")
        layout, (sx, sy, sw, sh) = d["layout"], d["screen"]
        wx, wy = d["window"][:2]
        out = []
        for name, v in sorted(layout["settings"].items()):
            x, y, w, h = v["at"]
            if not (v["whole"] and sx <= wx + x and wx + x + w <= sx + sw and sy <= wy + y and
                    wy + y + h <= sy + sh):
                out.append((name, v))
        check(set(layout["settings"]) == {"brushSize", "brushOpacity", "layers", "blendMode", "layerOpacity"}
              and not out, "%s: out of view %s" % (screen, out))
        rows = layout["settings"]["layers"]["at"][3]
        check(rows >= 3 * 16, "%s: the layer list is %d px high, less than three rows" % (screen, rows))
        check(all(p["scrolled"] == 0 for p in layout["panels"].values()), "%s: a panel is scrolled: %s" %
              (screen, layout["panels"]))
        run(NEW_PAGE + ["set layerOpacity 40", "dump set.json", "answer discard", "key Ctrl+Q"])
        opacity = [l for l in load("set.json")["layers"] if l["name"] == "Layer 1"]
        check(opacity and abs(opacity[0]["opacity"] - 0.4) < 1e-6,
              "%s: the opacity set in view left the layer at %s" % (screen, opacity))


EFFECTS = ("shadow", "inner-shadow", "inner-glow", "emboss", "sharpen-blur", "colour-correction", "dodge-burn",
           "colour-replace", "symmetry")


def case_panels_whole_on_a_large_screen():
    """On a screen of 1920 x 1080, a new page of 20 layers: the Layers
    list shows ten rows or more, and no panel is scrolled or cut (every
    widget of each in view whole), each on the screen beside the canvas;
    so with each effect's settings shown in turn, and no panel moves."""
    lines = NEW_PAGE + ["click addLayer"] * 19 + ["dump page.json"]
    for name in EFFECTS:
        lines += ["choose effectFilter %s" % name, "dump effect-%s.json" % name, "click cancelEffect"]
    run(lines + ["answer discard", "key Ctrl+Q"])
    page = load("page.json")
    listed = page["layerList"]
    check(len(listed["rows"]) == 20 and listed["inView"] >= 10 and page["layout"]["settings"]["layers"]["whole"],
          "the Layers list shows %d of its %d rows (in view whole: %s)" %
          (listed["inView"], len(listed["rows"]), page["layout"]["settings"]["layers"]["whole"]))
    for name in ["page"] + ["effect-%s" % e for e in EFFECTS]:
        d = load(name + ".json")
        layout, (sx, sy, sw, sh) = d["layout"], d["screen"]
        wx, wy = d["window"][:2]
        cx, cy, cw, ch = layout["canvas"]
        check(set(layout["panels"]) == set(page["layout"]["panels"]),
              "%s: the panels shown are %s" % (name, sorted(layout["panels"])))
        for panel, v in layout["panels"].items():
            x, y, w, h = v["at"]
            check(v["scrolled"] == 0 and v["cut"] == 0 and not v["outOfView"],
                  "%s: the %s is scrolled by %d, %d px of it out of its view, out of view %s" %
                  (name, panel, v["scrolled"], v["cut"], v["outOfView"]))
            check(sx <= wx + x and wx + x + w <= sx + sw and sy <= wy + y and wy + y + h <= sy + sh and
                  (x + w <= cx or x >= cx + cw),
                  "%s: the %s at %s is off the screen %s or over the canvas %s" %
                  (name, panel, v["at"], d["screen"], layout["canvas"]))
            check(v["at"] == page["layout"]["panels"][panel]["at"], "%s: the %s moved from %s to %s" %
                  (name, panel, page["layout"]["panels"][panel]["at"], v["at"]))


def case_transform_takes_content():
    """A layer holding one thin level stroke, under Transform: a press on
    the stroke (away from the handles drawn on it) and 52 motions of one
    pixel down move the layer 52 pixels down, its width and thickness
    kept, wherever along the stroke the press is."""
    stroke = "mouse " + " ".join("%d 300" % x for x in range(300, 496, 15)) + " 495 300"
    # Presses on the stroke, each with a drag of 52 one-pixel motions down,
    # finished and undone before the next.
    presses = ((350, 300), (450, 301), (320, 299), (480, 300))
    lines = NEW_PAGE + [stroke, "shot painted.png"]
    for i, (x, y) in enumerate(presses):
        drag = "mouse %d %d " % (x, y) + " ".join("%d %d" % (x, y + k) for k in range(1, 53))
        lines += ["click toolTransform", drag, "click finishTool", "shot moved%d.png" % i, "dump moved%d.json" % i,
                  "key Ctrl+Z"]
    run(lines + ["answer discard", "key Ctrl+Q"])
    painted = dark_box("painted.png")
    check(painted is not None and painted[1] - painted[0] <= 3, "the stroke lies at %s" % (painted,))
    want = (painted[0] + 52, painted[1] + 52, painted[2], painted[3])
    for i, (x, y) in enumerate(presses):
        moved = dark_box("moved%d.png" % i)
        check(moved is not None and all(abs(a - b) <= 1 for a, b in zip(moved[:4], want)),
              "a drag from (%d, %d) left the stroke at rows %s, columns %s; wanted %s (steps %s)" %
              (x, y, moved[:2] if moved else None, moved[2:4] if moved else None, want,
               load("moved%d.json" % i)["history"]))


def case_select_all():
    """Ctrl+A in Select Curves selects every curve of the active layer
    (Delete then takes all three away, one step); in Select Rectangle every
    pixel of the page (Delete then clears the layer); with the pen it
    selects nothing and says where it works."""
    curves = [band(200), band(300), "mouse 100 400 300 420 500 400"]
    run(NEW_PAGE + ["click addVectorLayer"] + curves + ["key S", "key Ctrl+A", "key Delete", "dump curves.json",
                                                        "answer discard", "key Ctrl+Q"])
    d = load("curves.json")
    vector = [l["strokes"] for l in d["layers"] if l["kind"] == "vector"]
    check(vector == [0] and d["history"][-1] == "Vector Select Operation",
          "Ctrl+A and Delete in Select Curves left the curves %s, steps %s (status \"%s\")" %
          (vector, d["history"], d["status"]))
    run(NEW_PAGE + ["set brushSize 8", band(100), band(400, 50, 600), "key Ctrl+A", "dump pen.json",
                    "click toolSelectRectangle", "key Ctrl+A", "dump selected.json", "key Delete",
                    "shot cleared.png", "dump cleared.json", "answer discard", "key Ctrl+Q"])
    pen, selected = load("pen.json"), load("selected.json")
    check(pen["history"] == ["Stroke Operation"] * 2 and "Select All" in pen["status"],
          "Ctrl+A with the pen made the steps %s and said \"%s\"" % (pen["history"], pen["status"]))
    check(selected["history"][2:] == ["Lasso Operation"] and selected["tool"] == "select-rectangle",
          "Ctrl+A in Select Rectangle made the steps %s (tool %s, status \"%s\")" %
          (selected["history"][2:], selected["tool"], selected["status"]))
    # The selection's outline runs along the page's edges; within them no paint is left.
    inside = grey("cleared.png")[2:478, 2:638]
    left = int(np.count_nonzero(inside < 100))
    check(left == 0, "Delete after Ctrl+A left %d pixels of paint (steps %s, status \"%s\")" %
          (left, load("cleared.json")["history"], load("cleared.json")["status"]))


def case_save_during_preview():
    """A painted page with an effect's preview open (a shadow 12 pixels
    off, not applied), then Save As: the save applies the effect as one
    step and says so, the title shows nothing left unsaved, and the
    reopened file is the page as it stood after the save, shadow and all."""
    doc = out_path("painted.ils")
    run(NEW_PAGE + ["choose brush Pen", "set brushSize 30", "answer #2040c0", "click brushColour",
                    "mouse " + " ".join("%d 200" % x for x in range(120, 361, 20)), "dump base.json",
                    "choose effectFilter shadow", "set effect_distance 12", "dump preview.json",
                    "answer %s" % doc, "key Ctrl+Shift+S", "dump saved.json",
                    "answer %s" % out_path("saved.png"), "key Ctrl+E", "key Ctrl+Q"])
    run(["dump reopened.json", "answer %s" % out_path("reopened.png"), "key Ctrl+E", "key Ctrl+Q"], files=[doc])
    base, preview, saved, reopened = (load(n + ".json") for n in ("base", "preview", "saved", "reopened"))
    check(preview["tool"] == "effect-shadow", "the effect's preview did not open: tool %s" % preview["tool"])
    check(saved["tool"] == "paint" and saved["history"] == ["Stroke Operation", "Drop Shadow Effect"] and
          "applied before saving" in saved["status"],
          "the save left the tool %s, the steps %s, the status \"%s\"" % (saved["tool"], saved["history"],
                                                                          saved["status"]))
    check(not saved["modified"] and not saved["title"].startswith("*") and "*" not in saved["title"],
          "after the save the title is \"%s\" (modified %s)" % (saved["title"], saved["modified"]))
    # The page's pictures as exported: the shadow shows below and right
    # of the band, and the reopened file's is the saved page's, pixel for pixel.
    a, b = grey("saved.png"), grey("reopened.png")
    check(a.shape == b.shape == (480, 640), "the exports are %s and %s" % (a.shape, b.shape))
    differ = int(np.count_nonzero(a != b))
    check(differ == 0, "the reopened page differs from the saved one in %d pixels" % differ)
    check(int(np.count_nonzero(a[222:240, 130:380] < 250)) > 500, "the saved page shows no shadow below the band")


def page_box(name):
    """The white page's box in a canvas shot: (top, bottom, left, right)."""
    rows, cols = np.nonzero(grey(name) >= 250)
    check(len(rows) > 0, "%s shows no page" % name)
    return int(rows.min()), int(rows.max()), int(cols.min()), int(cols.max())


def case_page_reopens_as_saved():
    """The first window's page, fitted, a band painted on it and saved:
    the file opens fitted as that window showed it, the same zoom and the
    page in the same place of its canvas, the band where it was. A page
    saved zoomed in and panned opens at that view; a page file this
    program never saved opens fitted."""
    doc, zoomed, copied = out_path("fitted.ils"), out_path("zoomed.ils"), out_path("copied.ils")
    run(["set brushSize 8", band(200, 50, 250), "shot first.png", "dump first.json", "answer %s" % doc,
         "key Ctrl+Shift+S", "wheel 300 300 30", "pan 300 300 250 260", "shot zoomed.png", "dump zoomed.json",
         "answer %s" % zoomed, "key Ctrl+Shift+S", "key Ctrl+Q"])
    import shutil
    shutil.copyfile(doc, copied)
    run(["shot reopened.png", "dump reopened.json", "window 2", "shot rezoomed.png", "dump rezoomed.json",
         "window 3", "dump copied.json", "key Ctrl+Q"], files=[doc, zoomed, copied])
    first, reopened = load("first.json"), load("reopened.json")
    check(first["zoom"] != "100 %", "the first window is not fitted: %s" % first["zoom"])
    check(reopened["zoom"] == first["zoom"], "the page reopened at %s; it was saved at %s" %
          (reopened["zoom"], first["zoom"]))
    check(page_box("reopened.png") == page_box("first.png"), "the page lies at %s of the canvas, it was at %s" %
          (page_box("reopened.png"), page_box("first.png")))
    a, b = grey("first.png"), grey("reopened.png")
    differ = int(np.count_nonzero(np.abs(a - b) > 24))
    check(a.shape == b.shape and differ == 0,
          "the reopened page shows %d pixels otherwise than the window it was saved from" % differ)
    zoomed_d, rezoomed = load("zoomed.json"), load("rezoomed.json")
    check(rezoomed["zoom"] == zoomed_d["zoom"] != first["zoom"], "a page saved at %s reopened at %s" %
          (zoomed_d["zoom"], rezoomed["zoom"]))
    a, b = grey("zoomed.png"), grey("rezoomed.png")
    check(a.shape == b.shape and int(np.count_nonzero(np.abs(a - b) > 24)) == 0,
          "the page saved zoomed in and panned reopened elsewhere")
    check(load("copied.json")["zoom"] == first["zoom"], "a page file never saved here opened at %s, not fitted (%s)"
          % (load("copied.json")["zoom"], first["zoom"]))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
# What a case needs of the screen: a laptop's, on both platforms.
SCREENS = {"panels_hold_still_on_commands": "1280x800x24", "panels_whole_on_a_large_screen": "1920x1080x24", "transform_takes_content": "1280x800x24",
           "select_all": "1280x800x24", "save_during_preview": "1280x800x24",
           "page_reopens_as_saved": "1280x800x24"}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    for name, screen in SCREENS.items():
        if "--case" in sys.argv and name in sys.argv[sys.argv.index("--case") + 1:][:1]:
            qc.SCREEN = screen
    sys.exit(qc.main())
