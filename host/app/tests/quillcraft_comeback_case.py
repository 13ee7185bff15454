#!/usr/bin/env python3
"""What comes back is what was saved, as a person meets it: the real
quillcraft driven by an event script, judged by the pixels of its canvas,
its exports and the document it shows after the file is opened again. The
program's runner and checks are those of quillcraft_case.py.

    quillcraft_comeback_case.py --binary B --platform offscreen|xvfb --case NAME
                                --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def rgb(path):
    from PIL import Image
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)


def red(a):
    return int(np.count_nonzero((a[..., 0] > 150) & (a[..., 0] - a[..., 1] > 30) & (abs(a[..., 1] - a[..., 2]) < 30)))


def blue(a):
    return int(np.count_nonzero((a[..., 2] > 150) & (a[..., 0] < 80) & (a[..., 1] < 80)))


def page(name):
    """The page's part of a shot of the canvas (640 by 480 at the top left)."""
    return rgb(out_path(name))[:480, :640]


def texts(d):
    return [[t["string"] for t in l.get("texts", [])] for l in d["layers"] if l["kind"] == "vector"]


def vector_strokes(d):
    return sum(l.get("strokes", 0) for l in d["layers"] if l["kind"] == "vector")


def pen(points):
    return "pen " + " ".join("%d %d 0.8" % p for p in points)


# Red pen strokes of size 4: a triangle in three strokes and a wave; the
# text "hello" in the brush's colour; the triangle filled blue.
CURVES = ["mouse 90 320 145 210 200 100", "mouse 180 100 250 210 320 320", "mouse 330 300 205 300 80 300",
          pen([(360 + 8 * i, 250 + int(30 * np.sin(i / 3.0))) for i in range(21)])]
TEXT = ["key T", "mouse 420 120 420 120", "key H", "key E", "key L", "key L", "key O", "click finishTool"]
FILL = ["answer #0000d0", "click brushColour", "choose fillMode Solid", "key F", "mouse 200 250 200 250",
        "answer #d00000", "click brushColour", "choose brush Pen"]


def case_vector_members_reopen():
    """Every member of a vector layer comes back drawn after the page is
    saved and opened again, whatever shares its layer: pen curves with a
    text (made in either order), and with a fill too. The canvas of the
    opened page shows what it showed before the save, before and after
    Home, and its PNG export holds what the export before the save held."""
    for name, made in (("curves-text", CURVES + TEXT), ("text-curves", TEXT + CURVES),
                       ("curves-fill-text", CURVES + FILL + TEXT)):
        doc, before, after = (out_path(name + ext) for ext in (".ils", "-before.png", "-after.png"))
        run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 4", "answer #d00000",
             "click brushColour", "click addVectorLayer"] + made +
            ["redraw", "shot %s-drawn.png" % name, "dump %s-drawn.json" % name, "answer %s" % before, "key Ctrl+E",
             "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
        run(["window 1", "shot %s-opened.png" % name, "key Home", "shot %s-home.png" % name,
             "dump %s-opened.json" % name, "answer %s" % after, "key Ctrl+E", "key Ctrl+Q"], files=[doc])
        drawn = page(name + "-drawn.png")
        check(red(drawn) > 3000 and (blue(drawn) > 10000) == ("fill" in name),
              "%s: the page drew %d red and %d blue pixels" % (name, red(drawn), blue(drawn)))
        opened = page(name + "-opened.png")
        n = int(np.count_nonzero(np.any(opened != drawn, axis=2)))
        check(n == 0, "%s: the opened page shows %d red, %d blue pixels where %d red, %d blue were saved; %d pixels "
              "differ" % (name, red(opened), blue(opened), red(drawn), blue(drawn), n))
        # Home frames the page elsewhere on the screen, at the same size.
        home = rgb(out_path(name + "-home.png"))
        check(abs(red(home) - red(drawn)) <= red(drawn) // 50 and abs(blue(home) - blue(drawn)) <= blue(drawn) // 50,
              "%s: after Home the opened page shows %d red, %d blue pixels where %d red, %d blue were saved" %
              (name, red(home), blue(home), red(drawn), blue(drawn)))
        a, b = rgb(before), rgb(after)
        check(a.shape == b.shape and not np.any(a != b),
              "%s: the PNG export of the opened page holds %d red, %d blue pixels where the one before the save "
              "held %d red, %d blue" % (name, red(b), blue(b), red(a), blue(a)))
        # The opened members are the document's still: the curves, the text.
        held = load(name + "-opened.json")
        check(texts(held) == [["hello"]] and vector_strokes(held) == 4,
              "%s: the opened page holds the texts %s and %d strokes" % (name, texts(held), vector_strokes(held)))
        # Drawing the opened page again is no change of it.
        check(not held["modified"] and held["history"] == [],
              "%s: the opened page is modified (%s), with the steps %s" % (name, held["modified"], held["history"]))


def case_cut_header_open():
    """A saved page cut within its first bytes, where its header is (a copy
    that stopped at once): Open says that the file ends early at every
    length, as it does for a file cut further on (an empty one, that it is
    empty), and opens no window."""
    doc = out_path("whole.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "mouse 100 100 200 200", "answer %s" % doc,
         "key Ctrl+Shift+S", "key Ctrl+Q"])
    data = open(doc, "rb").read()
    cuts = {}
    lines = []
    for length in (0, 1, 30, 57, 58, 59, 70, 87, 88, 120):
        cuts[length] = out_path("cut%d.ils" % length)
        open(cuts[length], "wb").write(data[:length])
        lines += ["answer %s" % cuts[length], "answer ok", "key Ctrl+O"]
    _, err = run(lines + ["dump opened.json", "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for length, path in cuts.items():
        said = [l for l in asked if '"%s: ' % path in l]
        # An empty file is said to be empty.
        reason = "the file is empty" if length == 0 else "ends early"
        check(said and all(reason in l for l in said),
              "the document cut at %d bytes was not refused as cut short: %s" % (length, said or asked))
    check(load("opened.json")["windows"] == 1, "a cut document opened a window")


def wrapped_binary(name, lines):
    """A script that starts the program in changed circumstances."""
    path = out_path(name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(path, 0o755)
    return path


def case_dxf_save_refused():
    """Save As a drawing (.dxf) onto a disk that fills and into a folder that
    may not be written: the dialog says why, as for every other format, and
    the drawing saved there before keeps its bytes."""
    import shlex
    full, locked = out_path("full"), out_path("locked")
    os.makedirs(full)
    os.makedirs(locked)
    page = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "click addVectorLayer"]
    curves = ["mouse %d 100 %d 200 %d 300" % (x, x + 40, x + 80) for x in range(100, 400, 50)]
    # The drawings saved before, with one curve.
    for folder in (full, locked):
        run(page + curves[:1] + ["answer %s" % os.path.join(folder, "page.dxf"), "key Ctrl+Shift+S",
                                 "answer discard", "key Ctrl+Q"])
    kept = {folder: open(os.path.join(folder, "page.dxf"), "rb").read() for folder in (full, locked)}
    check(all(kept.values()), "the drawings were not saved before")
    # The disk fills after 1 KiB of any file: writes fail as on a full disk.
    limit = wrapped_binary("full-disk.py", [
        "#!/usr/bin/python3", "import os, resource, signal, sys",
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)",
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))",
        "os.execv(%r, [%r] + sys.argv[1:])" % (qc.ARGS.binary, qc.ARGS.binary)])
    os.chmod(locked, 0o555)
    binary = qc.ARGS.binary
    for folder, wrapper in ((full, limit), (locked, None)):
        if wrapper is None and os.geteuid() == 0:
            # The superuser may write anywhere: the folder is mounted read-only
            # for the program (a private mount namespace).
            wrapper = wrapped_binary("read-only-folder.sh", [
                "#!/bin/sh",
                "exec unshare --mount sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                "exec \"$@\"' %s %s \"$@\"" % (shlex.quote(locked), shlex.quote(binary))])
        qc.ARGS.binary = wrapper or binary
        target = os.path.join(folder, "page.dxf")
        try:
            _, err = run(page + curves + ["answer %s" % target, "answer yes", "answer ok", "key Ctrl+Shift+S", "answer discard",
                                          "key Ctrl+Q"])
        finally:
            qc.ARGS.binary = binary
        said = [l for l in err.splitlines() if l.startswith("quillcraft: asked ") and '"%s: ' % target in l]
        # A folder mounted read-only for the superuser says so.
        why = (["The file would be larger than the system allows."] if folder == full else
               ["The folder or the file may not be written.", "The disk is read-only."])
        check(said and all(any(w in l for w in why) for l in said), "Save As %s did not say why it failed (%s): %s" %
              (target, " or ".join(why), said or err))
        check(open(target, "rb").read() == kept[folder] and sorted(os.listdir(folder)) == ["page.dxf"],
              "the failed Save As changed the drawing there, or left %s" % os.listdir(folder))
    os.chmod(locked, 0o755)


def case_paper_through_files():
    """A new page's white paper comes back shown after the program's own
    Photoshop document or layered TIFF is opened again: the opened page's
    PNG export is the white page with its stroke, as the first one was, and
    the canvas shows the same, and the paper is no layer of the page."""
    from PIL import Image
    stroke = "mouse " + " ".join("%d %d" % (100 + 6 * i, 200 + (i % 7) * 4) for i in range(40))
    for kind in ("psd", "tif"):
        first, doc, again = out_path("first-%s.png" % kind), out_path("page.%s" % kind), out_path("again-%s.png" % kind)
        run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
             "click brushColour", stroke, "shot made-%s.png" % kind, "answer %s" % first, "key Ctrl+E",
             "answer %s" % doc, "key Ctrl+E", "answer discard", "key Ctrl+Q"])
        run(["window 1", "shot opened-%s.png" % kind, "dump opened-%s.json" % kind, "answer %s" % again,
             "key Ctrl+E", "key Ctrl+Q"], files=[doc])
        a, b = (np.asarray(Image.open(f).convert("RGBA")).astype(np.int32) for f in (first, again))
        check(a[..., 3].min() == 255 and (a[0, 0] == 255).all(), "the first PNG export is not the white page")
        off = int(np.count_nonzero(np.abs(a - b).max(axis=-1) > 2)) if a.shape == b.shape else a.size
        check(off == 0, "the page opened from its %s exports a PNG %d pixels off the first (a corner %s, clear in "
              "%d pixels)" % (kind, off, b[0, 0], int(np.count_nonzero(b[..., 3] < 255))))
        shown = int(np.count_nonzero(np.any(page("made-%s.png" % kind) != page("opened-%s.png" % kind), axis=2)))
        check(shown == 0, "the page opened from its %s shows %d pixels otherwise than it was made" % (kind, shown))
        layers = [(l["name"], l["kind"]) for l in load("opened-%s.json" % kind)["layers"]]
        check(layers == [("Layer 1", "paint")], "the page opened from its %s has the layers %s" % (kind, layers))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
