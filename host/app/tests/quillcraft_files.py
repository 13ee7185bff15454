#!/usr/bin/env python3
"""Workflows of the desktop program with files from elsewhere and files it
writes for others: the real quillcraft on a display, driven by an event
script, its files made by outside writers and read back by outside readers.

    quillcraft_files.py --binary B --platform offscreen|xvfb --case NAME
                        --out DIR --references DIR
"""
import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys

import numpy as np

import quillcraft_case as qc
from quillcraft_case import check, load, out_path, ramp_stroke, red_mask, run, vector_strokes, layer_rows

DWG_TEXT = "DWG drawings cannot be read or written on this platform; use DXF."


def title_of(path):
    return os.path.basename(path) + " - Quillcraft"


def ink_file(name="hand.wpi"):
    """An InkML document written by hand: two traces on one layer, under
    the pen file's name (the pen filter reads either form) or InkML's own."""
    path = out_path(name)
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<ink>\n  <tracegroup id="layer0">\n'
                '    <trace contextRef="#default-context">100 100 0 512 0 0 0,150 120 0 600 0 0 10,'
                '200 160 0 700 0 0 20,250 200 0 700 0 0 30,300 220 0 600 0 0 40</trace>\n'
                '    <trace contextRef="#default-context">100 300 0 512 0 0 50,200 300 0 600 0 0 60,'
                '300 300 0 600 0 0 70</trace>\n  </tracegroup>\n</ink>\n')
    return path


def outside_pictures():
    """Pictures of every kind the image filter reads, each by an outside
    writer: name -> (path, size, colour at the centre, layers)."""
    from PIL import Image
    made = {}
    size = (160, 120)
    colour = (200, 30, 40)
    for kind, options in (("png", {}), ("jpg", {"quality": 98}), ("bmp", {}), ("tif", {}), ("gif", {}),
                          ("ppm", {}), ("tga", {})):
        path = out_path("pil." + kind)
        Image.new("RGB", size, colour).save(path, **options)
        made["pil-" + kind] = (path, size, colour, None)
    # ImageMagick's layered Photoshop document: a red and a blue layer.
    red, blue = out_path("im-red.png"), out_path("im-blue.png")
    Image.new("RGB", size, (220, 0, 0)).save(red)
    Image.new("RGBA", size, (0, 0, 220, 255)).save(blue)
    layered = out_path("magick.psd")
    subprocess.run(["convert", red, red, blue, layered], check=True)
    made["magick-psd"] = (layered, size, (0, 0, 220), 2)
    # A flattened Photoshop document, as many writers save one: no layer
    # records, only the merged picture (raw planes).
    flat = out_path("flat.psd")
    width, height = size
    with open(flat, "wb") as f:
        f.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, height, width, 8, 3))
        f.write(struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0))
        for value in (30, 160, 90):
            f.write(bytes([value]) * (width * height))
    made["flat-psd"] = (flat, size, (30, 160, 90), 1)
    return made


def tiny_curves_drawing():
    """Two long lines and two lines far shorter than a stroke can be,
    written by ezdxf."""
    import ezdxf
    path = out_path("tiny.dxf")
    d = ezdxf.new("R2010")
    m = d.modelspace()
    m.add_line((10, 10), (200, 150))
    m.add_line((200, 150), (300, 20))
    m.add_line((100, 100), (102, 101))
    m.add_line((250, 60), (251, 62))
    d.saveas(path)
    return path


def centre_colour(shot, size):
    from PIL import Image
    picture = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    return picture[size[1] // 2, size[0] // 2]


def case_files_open():
    """Every format the program reads, made by an outside writer, opened
    through File > Open: a window named after the file, the page of the
    file's size showing its pixels, a layered document's layers, a drawing's
    and a pen file's curves as vector strokes."""
    pictures = outside_pictures()
    drawing, ink, inkml, pens = qc.drawing_file(), ink_file(), ink_file("hand.inkml"), qc.pen_file()
    names = sorted(pictures)
    lines = []
    for n, name in enumerate(names):
        lines += ["answer %s" % pictures[name][0], "key Ctrl+O", "window %d" % (n + 2),
                  "shot %s.png" % name, "dump %s.json" % name]
    # Pen files and the drawing open beside the pages already open, each in
    # a window of its own.
    n = len(names) + 2
    for name, path in (("drawing", drawing), ("ink", ink), ("inkml", inkml), ("pens", pens)):
        lines += ["answer %s" % path, "key Ctrl+O", "window %d" % n, "dump %s.json" % name]
        n += 1
    run(lines + ["key Ctrl+Q"])
    # A drawing made elsewhere with curves below the minimum curve length:
    # opening it asks whether to delete them; refusing keeps every curve.
    tiny = tiny_curves_drawing()
    _, err = run(["answer %s" % tiny, "answer no", "key Ctrl+O", "window 2", "dump tiny.json", "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    check(any("2 very small curves were found. Delete them ?" in l for l in asked),
          "the small-curve question was not asked of a drawing made elsewhere: %s" % asked)
    check(vector_strokes(load("tiny.json")) == 4, "refusing the small-curve question lost curves: %s"
          % layer_rows(load("tiny.json")))
    # Yes deletes the two tiny curves and nothing else: the two long lines
    # are still drawn.
    run(["answer %s" % tiny, "answer yes", "key Ctrl+O", "window 2", "dump tiny_deleted.json",
         "shot tiny_deleted.png", "key Ctrl+Q"])
    check(vector_strokes(load("tiny_deleted.json")) == 2, "answering Yes to the small-curve question left %s"
          % layer_rows(load("tiny_deleted.json")))
    from PIL import Image
    drawn_lines = np.asarray(Image.open(out_path("tiny_deleted.png")).convert("L")) < 128
    check(drawn_lines.sum() >= 150, "the long curves are not drawn after the tiny ones were deleted (%d dark pixels)"
          % drawn_lines.sum())
    for name in names:
        path, size, colour, layers = pictures[name]
        page = load(name + ".json")
        check(page["title"] == title_of(path), "%s opened in a window titled %r" % (name, page["title"]))
        check(page["canvas"] == list(size) and not page["modified"] and page["path"] == "",
              "%s opened as a page of %s, modified %s" % (name, page["canvas"], page["modified"]))
        shown = centre_colour(out_path(name + ".png"), size)
        check(np.abs(shown - colour).max() <= 6, "%s shows %s at its centre, not %s" % (name, shown, colour))
        if layers:
            paints = [l for l in page["layers"] if l["kind"] == "paint"]
            check(len(paints) >= layers, "%s came in with the layers %s" % (name, layer_rows(page)))
    drawn, penned = load("drawing.json"), load("pens.json")
    check(drawn["title"] == title_of(drawing) and vector_strokes(drawn) == 3,
          "the DXF opened as %r with %s" % (drawn["title"], layer_rows(drawn)))
    for name, path in (("ink", ink), ("inkml", inkml)):
        inked = load(name + ".json")
        check(inked["title"] == title_of(path) and vector_strokes(inked) == 2,
              "the InkML file %s opened as %r with %s" % (path, inked["title"], layer_rows(inked)))
    check(penned["title"] == title_of(pens) and vector_strokes(penned) == 1,
          "the pen file opened as %r with %s" % (penned["title"], layer_rows(penned)))


def case_files_export():
    """A page with paint and curves exported to every format others read:
    PIL reads the pictures, psd-tools the layers, tiffinfo the TIFF,
    rsvg-convert draws the SVG as its options pane chose, and ezdxf's audit
    finds nothing wrong in the DXF."""
    from PIL import Image
    ink = ink_file()
    exports = {kind: out_path("page." + kind) for kind in ("png", "jpg", "bmp", "tif", "psd", "dxf", "ppm", "tga")}
    curves, composite = out_path("curves.svg"), out_path("composite.svg")
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
             "click brushColour", ramp_stroke(), "answer %s" % ink, "key Ctrl+I"]
    for kind in sorted(exports):
        lines += ["answer %s" % exports[kind], "key Ctrl+E"]
    lines += ["answer %s" % curves, "answer VectorLayerCurves", "key Ctrl+E",
              "answer %s" % composite, "answer Curves+Composite", "key Ctrl+E",
              "dump page.json", "answer discard", "key Ctrl+Q"]
    run(lines)
    page = load("page.json")
    check(vector_strokes(page) == 2, "the InkML import left %s" % layer_rows(page))
    for kind in ("png", "jpg", "bmp", "tif", "ppm", "tga"):
        picture = Image.open(exports[kind])
        check(picture.size == (640, 480), "PIL reads the %s as %dx%d" % (kind, picture.size[0], picture.size[1]))
        qc.over_white(exports[kind]).save(out_path("%s-read.png" % kind))
        check(red_mask(out_path("%s-read.png" % kind)).sum() > 200, "the %s PIL reads holds no red stroke" % kind)
    from psd_tools import PSDImage
    psd = PSDImage.open(exports["psd"])
    check((psd.width, psd.height) == (640, 480) and len(list(psd.descendants())) >= 2,
          "psd-tools reads %dx%d with %s" % (psd.width, psd.height, [l.name for l in psd.descendants()]))
    info = subprocess.run(["tiffinfo", exports["tif"]], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(info.returncode == 0 and "Image Width: 640 Image Length: 480" in info.stdout, "tiffinfo: %s" % info.stderr)
    # The options pane's choice decides what the SVG holds: the curves alone,
    # or the paint layers' composite under them.
    for svg in (curves, composite):
        drawn = subprocess.run(["rsvg-convert", "-w", "640", "-h", "480", "-b", "white", "-o", svg + ".png", svg],
                               stderr=subprocess.PIPE, text=True)
        check(drawn.returncode == 0, "rsvg-convert %s: %s" % (svg, drawn.stderr))
    # The painted stroke runs along row 240 from x 40; the pen file's curves
    # (drawn in the brush's red too) start right of x 72.
    band = (slice(228, 253), slice(20, 72))
    only_curves, with_paint = red_mask(curves + ".png")[band].sum(), red_mask(composite + ".png")[band].sum()
    check(only_curves == 0 and with_paint > 30,
          "the painted stroke shows in the curves-only SVG (%d) or not in the composite one (%d)"
          % (only_curves, with_paint))
    import ezdxf
    from ezdxf.audit import Auditor
    dxf = ezdxf.readfile(exports["dxf"])
    auditor = dxf.audit()
    check(not auditor.has_errors, "ezdxf's audit of the DXF: %s" % [str(e.message) for e in auditor.errors])
    entities = [e for layout in dxf.layouts for e in layout if e.dxftype() != "VIEWPORT"]
    check(len(entities) == vector_strokes(page), "the DXF holds %d entities for %d strokes"
          % (len(entities), vector_strokes(page)))
    # Nothing but the files asked for was left beside them.
    left = sorted(f for f in os.listdir(ARGS.out) if f.startswith(".page.") or f.startswith(".curves."))
    check(not left, "the exports left %s behind" % left)


def damaged_files():
    """Each format spoilt three ways: cut short, empty, and another kind's
    bytes under its name. Answers (label, path) pairs."""
    from PIL import Image
    good = {}
    for kind in ("png", "jpg", "bmp", "tif", "gif"):
        good[kind] = out_path("good." + kind)
        Image.new("RGB", (200, 150), (10, 120, 200)).save(good[kind])
    from psd_tools import PSDImage
    good["psd"] = out_path("good.psd")
    PSDImage.frompil(Image.new("RGB", (200, 150), (10, 120, 200))).save(good["psd"])
    good["dxf"] = qc.drawing_file()
    good["wpi"] = qc.pen_file()
    made = []
    for kind, path in sorted(good.items()):
        data = open(path, "rb").read()
        cut = out_path("cut." + kind)
        # A picture's header and a little more; a drawing half its text.
        with open(cut, "wb") as f:
            f.write(data[: len(data) // 2] if kind == "dxf" else data[: max(16, len(data) // 3)])
        empty = out_path("empty." + kind)
        open(empty, "wb").close()
        foreign = out_path("foreign." + kind)
        with open(foreign, "wb") as f:
            f.write(b"%PDF-1.4\n% not this kind of file at all\n" * 8)
        made += [("empty " + kind, empty), ("foreign " + kind, foreign)]
        # A pen file cut short opens with what it held before the cut.
        if kind != "wpi":
            made.append(("cut " + kind, cut))
    native = out_path("cut.ils")
    with open(native, "wb") as f:
        f.write(b"\x00\x01garbage that is no document" * 4)
    made.append(("damaged ils", native))
    return made


def case_files_refused():
    """Damaged, empty and foreign files of every format, a missing file and a
    .dwg path: opening each ends in a dialog with the reason and no window;
    importing each into a painted page leaves the page as it was."""
    bad = damaged_files()
    dwg = out_path("plan.dwg")
    with open(dwg, "wb") as f:
        f.write(b"AC1027 binary drawing")
    missing = out_path("nothing-here.ils")
    lines = []
    for _, path in bad + [("dwg", dwg)]:
        lines += ["answer %s" % path, "answer ok", "key Ctrl+O"]
    lines += ["dump opened.json", "key Ctrl+Shift+N", "window 2", ramp_stroke(), "dump before.json"]
    for _, path in bad + [("dwg", dwg)]:
        lines += ["answer %s" % path, "answer ok", "key Ctrl+I"]
    lines += ["answer %s" % out_path("plan-out.dwg"), "answer ok", "key Ctrl+E",
              "dump after.json", "answer discard", "key Ctrl+Q"]
    _, err = run(lines)
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for label, path in bad:
        said = [l for l in asked if ('"%s: ' % path) in l]
        check(len(said) == 2, "the %s file was not refused with its reason on open and import: %s" % (label, said))
        check(not any("could not do it" in l for l in said), "the %s file's refusal says nothing: %s" % (label, said))
    check(all("the file is empty" in l for l in asked if "/empty." in l), "an empty file was not called empty")
    # A damaged picture says what its reader found, not the host's fallback.
    generic = [l for l in asked if "it is damaged or not of the kind its name says" in l]
    check(not generic, "damaged pictures refused without their reader's reason: %s" % generic)
    cut = [l for label, path in bad if label.startswith("cut ") for l in asked if ('"%s: ' % path) in l]
    check(cut and all("The file ends early: it is cut short." in l for l in cut),
          "a cut file's refusal does not say that it ends early: %s" % cut)
    check(sum(DWG_TEXT in l for l in asked) == 3, "the .dwg paths did not get the stand-in's message: %s"
          % [l for l in asked if "plan" in l])
    check(load("opened.json")["windows"] == 1, "a refused file opened a window")
    before, after = load("before.json"), load("after.json")
    check(after["history"] == before["history"] and layer_rows(after) == layer_rows(before),
          "a refused import changed the page: %s" % after["history"])
    check(not os.path.exists(out_path("plan-out.dwg")), "a .dwg export wrote a file")
    # A file named on the command line that is not there says so.
    _, err = run(["answer ok", "key Ctrl+Q"], files=[missing], expect_rc=1)
    check("%s: the file does not exist" % missing in err, "a missing file was not called missing:\n%s" % err)


def wrapped_binary(name, lines):
    """A script that starts the program in changed circumstances."""
    path = out_path(name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(path, 0o755)
    return path


def case_files_write_refused():
    """A disk that fills and a folder without write rights: every export and
    the save end in a dialog with the reason, the page keeps its changes, the
    file saved before keeps its bytes and no part of a file is left."""
    doc = out_path("kept.ils")
    run(["key Ctrl+Shift+N", "window 2", ramp_stroke(), "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    kept = open(doc, "rb").read()
    full, locked = out_path("full"), out_path("locked")
    os.makedirs(full)
    os.makedirs(locked)
    kinds = ("png", "psd", "tif", "svg", "dxf", "jpg")

    def script(folder, pane):
        lines = ["window 1", "mouse " + " ".join("%d %d" % (x, 300 + x % 40) for x in range(40, 600, 7))]
        for kind in kinds:
            lines += ["answer %s" % os.path.join(folder, "page." + kind)]
            # The options pane comes only where a file can be written.
            if kind == "svg" and pane:
                lines += ["answer Curves+Composite"]
            lines += ["answer ok", "key Ctrl+E"]
        return lines

    # The disk fills after 1 KiB of any file: writes fail as on a full disk.
    limit = wrapped_binary("full-disk.py", [
        "#!/usr/bin/python3", "import os, resource, signal, sys",
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)",
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))",
        "os.execv(%r, [%r] + sys.argv[1:])" % (ARGS.binary, ARGS.binary)])
    binary = ARGS.binary
    ARGS.binary = limit
    try:
        # The prompt to save when the window closes shows the changes kept.
        _, err = run(script(full, True) + ["answer ok", "key Ctrl+S", "answer discard", "key Ctrl+W"],
                     files=[doc])
    finally:
        ARGS.binary = binary
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for kind in kinds:
        check(any('"%s: ' % os.path.join(full, "page." + kind) in l for l in asked),
              "the full disk's %s export was not refused: %s" % (kind, asked))
    check(any('"%s: ' % doc in l for l in asked), "saving onto a full disk was not refused: %s" % asked)
    check(os.listdir(full) == [], "the full disk holds %s" % os.listdir(full))
    check(open(doc, "rb").read() == kept and any('"Save the changes to %s?"' % doc in l for l in asked),
          "the failed save changed the file saved before, or the page forgot its changes")
    check(not [f for f in os.listdir(ARGS.out) if f.startswith(".kept.")], "the failed save left a part behind")

    # A folder the user may not write in. The superuser may write anywhere,
    # so then the program runs where the folder is mounted read-only (a
    # private mount namespace; the build folder need not be open to others).
    os.chmod(locked, 0o555)
    binary = ARGS.binary
    if os.geteuid() == 0:
        ARGS.binary = wrapped_binary("read-only-folder.sh", [
            "#!/bin/sh",
            "exec unshare --mount sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
            "exec \"$@\"' %s %s \"$@\"" % (shlex.quote(locked), shlex.quote(ARGS.binary))])
    try:
        env = qc.environment()
        _, err = run(script(locked, False) + ["dump locked.json", "answer discard", "key Ctrl+W"], files=[doc], env=env)
    finally:
        ARGS.binary = binary
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for kind in kinds:
        check(any('%s: the folder %s cannot be written to' % (os.path.join(locked, "page." + kind), locked) in l
                  for l in asked), "the locked folder's %s export was not refused: %s" % (kind, asked))
    check(os.listdir(locked) == [] and load("locked.json")["modified"], "the locked folder holds %s"
          % os.listdir(locked))


def case_files_view_keys():
    """The view keys in both kinds of window, shown in the menus: zoom in
    and out by a quarter at the canvas's centre, one pixel a pixel again,
    the fit; redo on Ctrl+Y too."""
    keys = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
            "click brushColour", ramp_stroke(), "shot flat.png", "dump page.json"]
    for n, key in enumerate(("+", "1", "Ctrl+=", "-", "Ctrl+0", "Ctrl+-", "Ctrl++")):
        keys += ["key %s" % key, "shot key-%d.png" % n]
    keys += ["key Ctrl+Z", "dump undone.json", "key Ctrl+Y", "dump redone.json",
             qc.NEW_SKETCH, "window 3", "mouse 100 100 200 150 300 120", "dump sketch.json", "key +", "dump sketch-in.json",
             "key 1", "dump sketch-one.json", "key Ctrl+-", "dump sketch-out.json", "key Ctrl+Z",
             "key Ctrl+Y", "dump sketch-redone.json", "window 2", "answer discard", "key Ctrl+W",
             "answer discard", "key Ctrl+Q"]
    run(keys)
    # Drawing and zooming the page asks the raster engine for nothing it refuses.
    check("Empty Forced Bounds" not in qc.LAST["stdout"], "the raster engine warned: %s"
          % [l for l in qc.LAST["stdout"].splitlines() if l.startswith("WQM: ")][:3])
    page = load("page.json")
    want = {"Redo": "Ctrl+Shift+Z, Ctrl+Y", "Zoom In": "+, Ctrl+=, Ctrl++", "Zoom Out": "-, Ctrl+-",
            "Actual Size": "1, Ctrl+0", "Fit": "Home"}
    check(all(page["keys"].get(k) == v for k, v in want.items()), "the menus show the keys %s" % page["keys"])
    sketch = load("sketch.json")
    # The page's tools add keys of their own; the menus both windows share show the same ones.
    check(all(page["keys"].get(k) == v for k, v in sketch["keys"].items()) and
          all(sketch["keys"].get(k) == v for k, v in want.items()), "the drawing's menus show %s" % sketch["keys"])

    def extent(name):
        rows, cols = np.nonzero(red_mask(out_path(name)))
        check(len(cols) > 200, "%s shows no red stroke" % name)
        return cols.min(), cols.max(), rows.min(), rows.max()
    from PIL import Image
    width, height = Image.open(out_path("flat.png")).size
    cx, cy = width / 2.0, height / 2.0

    def about_centre(box, factor):
        return tuple((cx if i < 2 else cy) + (v - (cx if i < 2 else cy)) * factor for i, v in enumerate(box))
    flat = extent("flat.png")
    # Zoom in, back to one, zoom in, out again, one, out, in: the scales
    # 1.25, 1, 1.25, 1, 1, 0.8, 1.
    for n, factor in enumerate((1.25, 1.0, 1.25, 1.0, 1.0, 0.8, 1.0)):
        seen, expected = extent("key-%d.png" % n), about_centre(flat, factor)
        # A start zoomed off the canvas's left edge is not seen.
        check(all(abs(a - b) <= 2.5 for i, (a, b) in enumerate(zip(seen, expected)) if i or b > 0),
              "after key %d the stroke spans %s, not %s" % (n, seen, expected))
    check(len(load("undone.json")["history"]) == len(page["history"]) - 1 and
          load("redone.json")["history"] == page["history"], "Ctrl+Y did not redo the undone stroke")
    upp = [load(n)["view"]["upp"] for n in ("sketch.json", "sketch-in.json", "sketch-one.json", "sketch-out.json")]
    check(abs(upp[1] - upp[0] / 1.25) < 1e-9 * upp[0] and abs(upp[2] - 1.0) < 1e-12
          and abs(upp[3] - 1.25) < 1e-9, "the drawing's units a pixel went %s" % upp)
    check(load("sketch-redone.json")["steps"] == sketch["steps"], "Ctrl+Y redid nothing in the drawing")


RED_PEN = ["choose brush Pen", "set brushSize 8", "answer #d00000", "click brushColour"]


def red_rows(shot):
    """The rows of the window's picture that hold red paint."""
    rows, _ = np.nonzero(red_mask(out_path(shot)))
    return set(int(r) for r in rows)


def case_files_paths():
    """A path means what the system opens: quillcraft ql/../doc.ils, ql a
    link to the folder p/q, opens p/doc.ils and Ctrl+S writes it, another
    doc.ils in the working folder untouched; Save As onto a chain of 41
    links says what an open of that name says."""
    os.makedirs(out_path("p/q"))
    os.symlink("p/q", out_path("ql"))
    document, other = out_path("p/doc.ils"), out_path("doc.ils")
    # The document has a stroke along row 240; the other one none.
    run(["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % document, "key Ctrl+Shift+S",
         "key Ctrl+Shift+N", "window 3", "answer %s" % other, "key Ctrl+Shift+S", "key Ctrl+Q"])
    kept = open(other, "rb").read()
    # Relative, as typed in a terminal in the working folder.
    run(["shot opened.png", "dump opened.json"] + RED_PEN +
        ["pen " + " ".join("%.1f 400 0.8" % (60 + 10 * i) for i in range(30)), "key Ctrl+S", "key Ctrl+Q"],
        files=["ql/../doc.ils"])
    opened = red_rows("opened.png")
    check(opened and abs(sum(opened) / len(opened) - 240) < 8,
          "ql/../doc.ils opened a page with red paint on rows %s, not p/doc.ils's stroke"
          % (sorted(opened)[:3] if opened else "none"))
    check(open(other, "rb").read() == kept, "Ctrl+S of ql/../doc.ils wrote over ./doc.ils")
    run(["shot saved.png", "key Ctrl+Q"], files=[document])
    saved = red_rows("saved.png")
    check(any(abs(r - 240) < 8 for r in saved) and any(abs(r - 400) < 8 for r in saved),
          "p/doc.ils does not hold both strokes after Ctrl+S of ql/../doc.ils (red rows %s)"
          % (sorted(saved)[:3] if saved else "none"))

    # l1 -> l2 -> ... -> l41 -> target.ils: one link more than the system follows.
    for i in range(1, 42):
        os.symlink("l%d.ils" % (i + 1) if i < 41 else "target.ils", out_path("l%d.ils" % i))
    with open(out_path("target.ils"), "wb") as f:
        f.write(b"old")
    _, err = run(["key Ctrl+Shift+N", "window 2", ramp_stroke(), "answer %s" % out_path("l1.ils"), "answer ok",
                  "key Ctrl+Shift+S", "answer discard", "key Ctrl+W", "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    said = [l for l in asked if out_path("l1.ils") in l]
    check(said and all("Too many levels of symbolic links" in l and "loop" not in l for l in said),
          "Save As onto a chain of 41 links said %s" % asked)
    check(open(out_path("target.ils"), "rb").read() == b"old", "the refused Save As wrote where the links lead")


def case_files_dialog_paths():
    """A path typed into File > Open and File > Save As means what the
    system opens, from the folder the dialog shows (the working folder
    first), ql a link to the folder p/q: ql/../doc.ils opens p/doc.ils;
    ql/.. and Return shows p, where doc.ils then opens p/doc.ils; ql,
    Return, .. and Return shows p too, where only.ils (there is none in the
    working folder) opens; Save As of another page to ql/.., Return and
    doc.ils replaces p/doc.ils once asked. The doc.ils of the working
    folder stays untouched throughout."""
    os.makedirs(out_path("p/q"))
    os.symlink("p/q", out_path("ql"))
    document, other, only = out_path("p/doc.ils"), out_path("doc.ils"), out_path("p/only.ils")
    # The documents in p have a stroke along row 240, the other one none.
    run(["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % document, "key Ctrl+Shift+S",
         "answer %s" % only, "key Ctrl+Shift+S",
         "key Ctrl+Shift+N", "window 3", "answer %s" % other, "key Ctrl+Shift+S", "key Ctrl+Q"])
    kept = open(other, "rb").read()
    typed = (("ql/../doc.ils", document), ("ql/..|doc.ils", document), ("ql|..|only.ils", only))
    # A program each: a dialog opens where the last one was left. The
    # script's own answer of a path means the same.
    for n, (keys, _) in enumerate(typed):
        run(["answer keys:%s" % keys, "key Ctrl+O", "window 2", "shot typed-%d.png" % n, "key Ctrl+Q"])
    run(["answer ql/../doc.ils", "key Ctrl+O", "window 2", "shot answered.png", "key Ctrl+Q"])
    for n, (keys, path) in enumerate(typed + (("answered ql/../doc.ils", document),)):
        if n == len(typed):
            shutil.copyfile(out_path("answered.png"), out_path("typed-%d.png" % n))
        opened = red_rows("typed-%d.png" % n)
        check(opened and abs(sum(opened) / len(opened) - 240) < 8,
              "%s typed into the Open dialog opened a page with red paint on rows %s, not %s's stroke"
              % (keys.replace("|", " Return "), sorted(opened)[:3] if opened else "none", path))
    # A page with a stroke along row 400 saved through the dialog in p:
    # p/doc.ils is replaced (the dialog asks first), ./doc.ils is not.
    _, err = run(["key Ctrl+Shift+N", "window 2"] + RED_PEN +
                 ["pen " + " ".join("%.1f 400 0.8" % (60 + 10 * i) for i in range(30)),
                  "answer keys:ql/..|doc.ils", "answer yes", "key Ctrl+Shift+S", "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    check(any("doc.ils already exists" in l for l in asked), "Save As onto p/doc.ils did not ask first: %s" % asked)
    check(open(other, "rb").read() == kept, "Save As through ql/.. wrote over ./doc.ils")
    run(["shot saved.png", "key Ctrl+Q"], files=[document])
    saved = red_rows("saved.png")
    check(saved and all(abs(r - 400) < 8 for r in saved),
          "p/doc.ils does not hold the page saved through ql/.. (red rows %s)"
          % (sorted(saved)[:3] if saved else "none"))


def access_list():
    """user::rw-, user:1235:rw-, group::r--, mask::rw-, other::--- as the
    system keeps it (system.posix_acl_access)."""
    entries = [(0x01, 6, 0xffffffff), (0x02, 6, 1235), (0x04, 4, 0xffffffff), (0x10, 6, 0xffffffff),
               (0x20, 0, 0xffffffff)]
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)


def case_files_keep_access():
    """A document and a picture of uid 1234, mode 0640, shared with uid
    1235 by their access list: a dab and Ctrl+S, and an export of PNG and
    PSD over the pictures, keep each file's list (the group still only
    reads), its owner and its other attributes."""
    if os.geteuid() != 0:
        sys.stderr.write("skipped: needs root to give the files another owner\n")
        return
    doc, png, psd = out_path("shared.ils"), out_path("shared.png"), out_path("shared.psd")
    run(["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % doc, "key Ctrl+Shift+S",
         "answer %s" % png, "key Ctrl+E", "answer %s" % psd, "key Ctrl+E", "key Ctrl+Q"])
    lists = {}
    for path in (doc, png, psd):
        os.chown(path, 1234, 1234)
        os.chmod(path, 0o640)
        try:
            os.setxattr(path, "system.posix_acl_access", access_list())
        except OSError as e:
            sys.stderr.write("skipped: the file system keeps no access lists (%s)\n" % e)
            return
        os.setxattr(path, "user.origin", b"scanner")
        lists[path] = os.getxattr(path, "system.posix_acl_access")
    run(["pen " + " ".join("%.1f 400 0.8" % (60 + 10 * i) for i in range(30)), "key Ctrl+S",
         "answer %s" % png, "answer yes", "key Ctrl+E", "answer %s" % psd, "answer yes", "key Ctrl+E", "key Ctrl+Q"],
        files=[doc])
    for path in (doc, png, psd):
        st = os.stat(path)
        check(os.getxattr(path, "system.posix_acl_access") == lists[path],
              "%s lost its access list (mode now %o)" % (os.path.basename(path), st.st_mode & 0o7777))
        check(os.getxattr(path, "user.origin") == b"scanner", "%s lost its attribute" % os.path.basename(path))
        check(st.st_uid == 1234 and st.st_mode & 0o7777 == 0o660,
              "%s is of uid %d, mode %o" % (os.path.basename(path), st.st_uid, st.st_mode & 0o7777))
    check(os.path.getsize(png) > 0 and os.path.getsize(psd) > 0, "an export wrote nothing")


def case_files_cut():
    """A document a save cut short while it wrote in place, and a picture
    an export cut short so, the copy of each one's old contents beside it
    as that write left it: File > Open says where the old contents are
    (once), and each copy, given its file's name, opens with the page."""
    doc, picture = out_path("cut.ils"), out_path("cut.png")
    run(["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % doc, "key Ctrl+Shift+S",
         "answer %s" % picture, "key Ctrl+E", "key Ctrl+Q"])
    gone = subprocess.Popen(["true"])
    gone.wait()
    kept = {}
    for path in (doc, picture):
        whole = open(path, "rb").read()
        kept[path] = os.path.join(os.path.dirname(path), ".%s.%d-Zq3xW1.1.tmp" % (os.path.basename(path), gone.pid))
        with open(kept[path], "wb") as f:
            f.write(whole)
        with open(path, "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
    _, err = run(["answer %s" % doc, "answer ok", "key Ctrl+O", "answer %s" % picture, "answer ok", "key Ctrl+O",
                  "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for path in (doc, picture):
        said = [l for l in asked if path + ":" in l]
        check(len(said) == 1 and "cut short" in said[0] and said[0].count("kept whole in %s." % kept[path]) == 1,
              "the open of the cut %s does not say where its old contents are: %s" % (os.path.basename(path), asked))
    for path, name in ((doc, "recovered.ils"), (picture, "recovered.png")):
        shutil.copyfile(kept[path], out_path(name))
        run(["answer %s" % out_path(name), "key Ctrl+O", "window 2", "shot kept-%s.png" % name, "key Ctrl+Q"])
        check(red_rows("kept-%s.png" % name), "the kept copy of %s does not open with its stroke" % path)


def case_files_full_in_place():
    """Another user's document shared through its group (1235:1300, 0664),
    painted over and saved by a member of the group on a disk with room for
    the save's hidden copies but not for the write in place: the save says
    the disk is full, the document keeps its bytes and nothing is left
    beside it."""
    if os.geteuid() != 0:
        sys.stderr.write("skipped: needs root to save as another user on a disk of its own\n")
        return
    # A disk of its own in a mount namespace, and the program run as the
    # member: where either is not to be had, there is nothing to test.
    probe = out_path("probe")
    os.makedirs(probe)
    for command in (["unshare", "--mount", "sh", "-c", "mount --make-rprivate / && mount -t tmpfs tmpfs \"$0\"", probe],
                    ["setpriv", "--reuid=1234", "--regid=1234", "--groups=1300", "test", "-x", ARGS.binary]):
        if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            sys.stderr.write("skipped: %s failed\n" % command[0])
            return
    small = out_path("small.ils")
    run(["key Ctrl+Shift+N", "window 2", "answer %s" % small, "key Ctrl+Shift+S", "key Ctrl+Q"])
    # The painting the member adds, and the size of the file it makes.
    strokes = ["choose brush Pen", "set brushSize 60"] + [
        "pen " + " ".join("%.1f %d 0.9" % (20 + 12 * i, 40 + 45 * row) for i in range(60)) for row in range(16)]
    grown = out_path("grown.ils")
    shutil.copyfile(small, grown)
    run(strokes + ["key Ctrl+S", "key Ctrl+Q"], files=[grown])
    old, new = os.path.getsize(small), os.path.getsize(grown)
    page = 4096
    pages = lambda n: (n + page - 1) // page
    check(pages(new) - pages(old) >= 16, "the painting grows the document by too little to test: %d to %d bytes"
          % (old, new))
    # Room for the new contents beside the file and the copy of the old
    # ones, and half the growth a write in place needs.
    room = (pages(new) + 2 * pages(old) + (pages(new) - pages(old)) // 2 + 4) * page
    disk, kept = out_path("disk"), out_path("kept")
    os.makedirs(disk)
    os.makedirs(kept)
    os.chmod(kept, 0o777)
    home = out_path("member-home")
    os.makedirs(os.path.join(home, ".config"))
    runtime = out_path("member-runtime")
    os.makedirs(runtime, mode=0o700)
    for folder in (home, os.path.join(home, ".config"), runtime):
        os.chown(folder, 1234, 1234)
    binary = ARGS.binary
    ARGS.binary = wrapped_binary("member-on-a-small-disk.sh", [
        "#!/bin/sh",
        "exec unshare --mount sh -c '"
        "mount --make-rprivate / && mount -t tmpfs -o size=%d tmpfs \"$0\" || exit 9; "
        "cp %s \"$0/doc.ils\" && chown 1235:1300 \"$0/doc.ils\" && chmod 0664 \"$0/doc.ils\" && "
        "chown 0:1300 \"$0\" && chmod 0775 \"$0\" || exit 9; "
        "setpriv --reuid=1234 --regid=1234 --groups=1300 \"$@\"; status=$?; "
        "cp \"$0/doc.ils\" %s/after.ils; ls -A \"$0\" > %s/beside.txt; exit $status' %s %s \"$@\""
        % (room, shlex.quote(small), shlex.quote(kept), shlex.quote(kept), shlex.quote(disk), shlex.quote(binary))])
    env = qc.environment()
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": runtime,
                "TMPDIR": kept})
    try:
        _, err = run(strokes + ["answer ok", "key Ctrl+S", "answer discard", "key Ctrl+Q"],
                     files=[os.path.join(disk, "doc.ils")], env=env)
    finally:
        ARGS.binary = binary
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    said = [l for l in asked if "could not be saved" in l or "replaced" in l]
    check(said and all("The disk is full" in l and "replaced" not in l for l in said),
          "the save on the full disk said %s" % asked)
    check(open(os.path.join(kept, "after.ils"), "rb").read() == open(small, "rb").read(),
          "the document lost its bytes to the failed save")
    beside = open(os.path.join(kept, "beside.txt")).read().split()
    check(beside == ["doc.ils"], "the failed save left %s beside the document" % beside)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}
ARGS = None


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--platform", choices=("offscreen", "xvfb"), required=True)
    p.add_argument("--case", choices=sorted(CASES), required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--references", required=True)
    ARGS = p.parse_args()
    ARGS.binary, ARGS.out = os.path.abspath(ARGS.binary), os.path.abspath(ARGS.out)
    ARGS.regenerate = False
    qc.ARGS = ARGS
    shutil.rmtree(ARGS.out, ignore_errors=True)
    os.makedirs(ARGS.out)
    try:
        CASES[ARGS.case]()
    except qc.CaseFailure as failure:
        print("FAILED %s on %s: %s (files in %s)" % (ARGS.case, ARGS.platform, failure, ARGS.out))
        return 1
    print("passed %s on %s" % (ARGS.case, ARGS.platform))
    return 0


if __name__ == "__main__":
    sys.exit(main())
