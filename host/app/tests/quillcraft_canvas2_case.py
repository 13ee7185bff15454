#!/usr/bin/env python3
"""The page's window as a person meets it: the real quillcraft on a display,
driven by an event script, judged by the pixels of its screen and canvas and
by what it dumps of its page. The program's runner, pictures and checks are
those of quillcraft_case.py.

    quillcraft_canvas2_case.py --binary B --platform offscreen|xvfb --case NAME
                               --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def rgb(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)


PAPER = (250, 226, 180)


def paper(name):
    """Where a shot shows the plain page's colour."""
    return np.abs(rgb(name) - PAPER).sum(axis=2) < 12


def check_panels_whole(d, what):
    """Every panel shows its contents at the width they ask for, and lies
    on the screen beside the canvas (the toolbox on one side, the panels on
    the other)."""
    layout, (sx, sy, sw, sh) = d["layout"], d["screen"]
    wx, wy = d["window"][:2]
    cx, cy, cw, ch = layout["canvas"]
    for name, panel in layout["panels"].items():
        x, y, w, h = panel["at"]
        check(panel["shows"] >= panel["asks"],
              "%s: the %s shows %d px of the %d its contents ask for" % (what, name, panel["shows"], panel["asks"]))
        check(sx <= wx + x and wx + x + w <= sx + sw and sy <= wy + y and wy + y + h <= sy + sh,
              "%s: the %s at %s is off the screen %s" % (what, name, panel["at"], d["screen"]))
        check(x + w <= cx or x >= cx + cw,
              "%s: the %s at %s lies over the canvas %s" % (what, name, panel["at"], layout["canvas"]))


def case_large_page_panels():
    """A picture larger than a 1920 x 1080 screen, square or wide, opens
    with every panel at the width its contents ask for, on the screen beside
    the canvas: the canvas takes the rest and shows the whole page zoomed
    to fit. A panel whose contents grow (an effect's settings) keeps them
    in view."""
    from PIL import Image
    for w, h in ((4096, 4096), (2400, 1000)):
        png = out_path("page-%d.png" % w)
        Image.new("RGB", (w, h), PAPER).save(png)
        run(["dump opened.json", "desktop desktop.png", "shot canvas.png", "choose effectFilter emboss",
             "dump effect.json", "key Ctrl+Q"], files=[png])
        what = "a %dx%d page" % (w, h)
        opened = load("opened.json")
        check_panels_whole(opened, what)
        check_panels_whole(load("effect.json"), what + " with the emboss settings")
        # On the screen: the page stays between the panels' columns, which
        # show none of it, and the canvas holds the whole page.
        wx, wy = opened["window"][:2]
        cx, cy, cw, ch = opened["layout"]["canvas"]
        panels = [p["at"] for p in opened["layout"]["panels"].values()]
        left = wx + max([x + w for x, _, w, _ in panels if x + w <= cx] or [0])
        right = wx + min(x for x, _, _, _ in panels if x >= cx + cw)
        rows, cols = np.nonzero(paper("desktop.png"))
        check(len(cols) and left <= cols.min() and cols.max() < right,
              "%s shows on the screen from column %s to %s; the panels end at %d and start at %d" %
              (what, cols.min() if len(cols) else None, cols.max() if len(cols) else None, left, right))
        rows, cols = np.nonzero(paper("canvas.png"))
        sw, sh = cols.max() + 1 - cols.min(), rows.max() + 1 - rows.min()
        check((sw >= cw - 2 or sh >= ch - 2) and sw <= cw and sh <= ch and abs(sw / sh - w / h) < 0.02,
              "%s shows as %dx%d in a %dx%d canvas" % (what, sw, sh, cw, ch))


def case_tool_options_in_view():
    """The running tool's options are in view, whole, without scrolling a
    panel, and only they: the fill's mode and tolerance, the colour
    selection's tolerance, the transform's warp chooser. With no tool
    running all of them wait for the next start. A choice made there
    reaches the running tool (a linear fill lays its gradient)."""
    run(["key Ctrl+Shift+N", "window 2", "dump idle.json", "click toolFill", "dump fill.json",
         "desktop fill.png", "choose fillMode Linear", "mouse 200 240 260 240 320 240 380 240 440 240",
         "click finishTool", "shot linear.png", "click toolSelectColour", "dump colour.json", "key Escape",
         "click toolTransform", "dump transform.json", "click cancelTool", "dump done.json",
         "answer discard", "key Ctrl+Q"])
    table = (("idle", {"fillMode", "fillTolerance", "warpMode"}, "For the next"),
             ("fill", {"fillMode", "fillTolerance"}, "Fill is running"),
             ("colour", {"fillTolerance"}, "Select Colour is running"),
             ("transform", {"warpMode"}, "Transform is running"),
             ("done", {"fillMode", "fillTolerance", "warpMode"}, "For the next"))
    for name, wanted, title in table:
        layout = load(name + ".json")["layout"]
        whole = {k for k, v in layout["options"].items() if v["whole"]}
        check(whole == wanted, "%s: the options in view are %s, wanted %s" % (name, sorted(whole), sorted(wanted)))
        check(layout.get("toolOptions", "").startswith(title),
              "%s: the options panel says \"%s\"" % (name, layout.get("toolOptions")))
    # On the screen: the fill's options lie within the window's panel
    # column, above the tools' buttons.
    d = load("fill.json")
    wx, wy = d["window"][:2]
    tools = d["layout"]["panels"]["toolsPanel"]["at"]
    for name in ("fillMode", "fillTolerance"):
        x, y, w, h = d["layout"]["options"][name]["at"]
        shot = rgb("fill.png")[wy + y:wy + y + h, wx + x:wx + x + w]
        check(shot.shape[:2] == (h, w) and shot.min() < 100 and y + h <= tools[1],
              "%s at %s: no text on the screen there, or not above the tools %s" % (name, (x, y, w, h), tools))
    # The linear fill: the brush's black at the drag's start, white past its end.
    a = rgb("linear.png")
    check(a[240, 202].max() < 60 and a[240, 470].min() > 220,
          "the fill chosen linear shows %s at its start and %s past its end" % (a[240, 202], a[240, 470]))


TOOL_BUTTONS = {"toolPaint", "toolTransform", "toolFill", "toolSelectRectangle", "toolSelectEllipse", "toolLasso",
                "toolSelectColour", "cropToSelection", "toolText", "toolColourReplace", "toolReshape", "toolSelect",
                "toolCombine", "toolPoints", "toolStraighten", "toolFair", "finishTool", "cancelTool"}


def case_panels_hold_still():
    """On a screen of 1920 x 1080 and on one of 1280 x 800, every panel
    stays where it is while tools start and end (Transform, Fill, Select
    Colour, each ended by a click on the button beside the last), and every
    button of the Tools panel, Finish and Cancel among them, is in view
    whole all the while: a click where a button was lands on it."""
    stroke = "mouse " + " ".join("%d 240" % x for x in range(150, 451, 30))
    steps = [("idle", []), ("transform", ["click toolTransform"]), ("transformed", ["click finishTool"]),
             ("fill", ["click toolFill"]), ("painting", ["click toolPaint"]), ("colour", ["click toolSelectColour"]),
             ("cancelled", ["click cancelTool"])]
    for screen in ("1920x1080x24", "1280x800x24"):
        qc.SCREEN = screen
        lines = ["key Ctrl+Shift+N", "window 2", stroke]
        for name, clicks in steps:
            lines += clicks + ["dump %s.json" % name]
        run(lines + ["answer discard", "key Ctrl+Q"])
        idle = load("idle.json")["layout"]
        for name, _ in steps:
            d = load(name + ".json")
            layout = d["layout"]
            moved = {k: (idle["panels"][k]["at"], v["at"]) for k, v in layout["panels"].items()
                     if v["at"] != idle["panels"].get(k, {}).get("at")}
            check(not moved, "%s, %s: panels moved from where they were with no tool: %s" % (screen, name, moved))
            shown = {k for k, v in layout["tools"].items() if v["whole"]}
            check(shown == TOOL_BUTTONS, "%s, %s: the Tools panel shows %d of its buttons; out of view %s" %
                  (screen, name, len(shown), sorted(TOOL_BUTTONS - shown)))
            check(layout["tools"] == idle["tools"], "%s, %s: the Tools panel's buttons moved" % (screen, name))
        tools = {name: load(name + ".json")["tool"] for name, _ in steps}
        check(tools == {"idle": "paint", "transform": "transform", "transformed": "paint", "fill": "fill",
                        "painting": "paint", "colour": "select-colour", "cancelled": "paint"},
              "%s: the clicks left the tools %s" % (screen, tools))


COLUMN = ["toolOptionsPanel", "layersPanel", "brushPanel", "toolsPanel", "effectsPanel"]
TOOLBOX = {"toolOptionsPanel", "toolsPanel"}


def case_window_sized_panels():
    """On a screen of 2560 x 1440 the page's layout follows its window's
    own size as the window is resized: a window of 1280 x 800 or 1600 x
    900 has the one column beside the canvas, as a 1280 x 800 screen's
    window has it (the same canvas and columns), a window of 1920 x 1080 or
    the whole screen the toolbox on the canvas's left with every panel on
    the right whole, the layer list and its commands (Add Mask, Merge Down)
    in view; every panel at its width, on the screen beside the canvas,
    every tool's button in view, in each."""
    sizes = [(1280, 800, False), (1920, 1080, True), (1600, 900, False), (2560, 1440, True), (1599, 1440, False)]
    qc.SCREEN = "1280x800x24"
    run(["key Ctrl+Shift+N", "window 2", "dump laptop.json", "key Ctrl+Q"])
    laptop = load("laptop.json")["layout"]
    qc.SCREEN = "2560x1440x24"
    lines = ["key Ctrl+Shift+N", "window 2", "dump screen.json"]
    for w, h, _ in sizes:
        lines += ["resize %d %d" % (w, h), "dump %dx%d.json" % (w, h)]
    run(lines + ["key Ctrl+Q"])
    for name, toolbox in [("screen", True)] + [("%dx%d" % (w, h), t) for w, h, t in sizes]:
        d = load(name + ".json")
        layout = d["layout"]
        what = "a %s window on a 2560 x 1440 screen" % name
        check_panels_whole(d, what)
        panels = layout["panels"]
        cx = layout["canvas"][0]
        left = {k for k, v in panels.items() if v["at"][0] < cx}
        check(left == (TOOLBOX if toolbox else set()), "%s: the panels left of the canvas are %s, wanted %s" %
              (what, sorted(left), sorted(TOOLBOX) if toolbox else "none"))
        # Each side's panels from the top in the column's order.
        for side in (left, set(panels) - left):
            order = sorted(side, key=lambda k: panels[k]["at"][1])
            check(order == [k for k in COLUMN if k in side], "%s: the panels stand in the order %s" % (what, order))
        out = sorted(TOOL_BUTTONS - {k for k, v in layout["tools"].items() if v["whole"]})
        check(not out, "%s: tools' buttons out of view: %s" % (what, out))
        if toolbox:
            cut = {k: v["outOfView"] for k, v in panels.items() if v["cut"] or v["outOfView"]}
            check(not cut, "%s: beside the toolbox panels scroll or hide their parts: %s" % (what, cut))
        else:
            # As a laptop's screen lays it out: the canvas and each panel's place across.
            across = {k: (v["at"][0] - layout["canvas"][2], v["at"][2]) for k, v in panels.items()}
            wanted = {k: (v["at"][0] - laptop["canvas"][2], v["at"][2]) for k, v in laptop["panels"].items()}
            check(across == wanted and layout["canvas"][0] == laptop["canvas"][0],
                  "%s: the canvas at %s and the panels %s, where a 1280 x 800 screen's window has the canvas at %s "
                  "and the panels %s" % (what, layout["canvas"], across, laptop["canvas"], wanted))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
# What a case needs of the screen: a large one, or one that holds a new
# page's window whole (the offscreen platform's own is 800 by 800).
SCREENS = {"large_page_panels": "1920x1080x24", "tool_options_in_view": "1280x800x24"}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    for name, screen in SCREENS.items():
        if "--case" in sys.argv and name in sys.argv[sys.argv.index("--case") + 1:][:1]:
            qc.SCREEN = screen
    sys.exit(qc.main())
