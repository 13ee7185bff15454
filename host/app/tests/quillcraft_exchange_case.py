#!/usr/bin/env python3
"""Pictures and drawings through the desktop program's file exchange, as a
user meets them: the real quillcraft driven by an event script, its files
judged by outside readers (psd-tools, ezdxf). The program's runner and
checks are those of quillcraft_case.py.

    quillcraft_exchange_case.py --binary B --platform offscreen|xvfb --case NAME
                                --out DIR --references DIR [--regenerate]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run, vector_strokes  # noqa: E402


def asked_lines(err):
    return [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]


def case_exchange_cut_tga():
    """A Targa picture cut short (a 96 x 64 header and two bytes of pixels)
    is refused with its reason and opens no window."""
    path = out_path("cut.tga")
    with open(path, "wb") as f:
        f.write(bytes.fromhex("0000020000000000000000006000400018009fee"))
    _, err = run(["answer %s" % path, "answer ok", "key Ctrl+O", "dump opened.json", "key Ctrl+Q"])
    said = [l for l in asked_lines(err) if path in l]
    check(any("the Targa picture is cut short" in l for l in said), "the cut Targa picture was not refused "
          "with its reason: %s" % asked_lines(err))
    check(load("opened.json")["windows"] == 1, "the cut Targa picture opened a window")


def case_exchange_cut_files():
    """Files of every kind the program opens, cut short as a copy that
    stopped: inside the header, the middle and near the end. Each open says
    that the file ends early and opens no window, a drawing cut short says
    so when it is imported into a page too, and the program goes on: a
    whole file opens afterwards."""
    from PIL import Image
    made = {}
    lines = full_disk_page()
    for kind in ("png", "jpg", "bmp", "tif", "psd", "dxf"):
        made[kind] = out_path("whole." + kind)
        lines += ["answer %s" % made[kind], "key Ctrl+E"]
    run(lines + ["answer discard", "key Ctrl+Q"])
    made["gif"] = out_path("whole.gif")
    Image.new("RGB", (160, 120), (200, 30, 40)).save(made["gif"])
    made["flat.tif"] = out_path("flat.tif")
    Image.new("RGBA", (160, 120), (200, 30, 40, 200)).save(made["flat.tif"], compression="tiff_lzw")
    made["wpi"] = qc.pen_file()
    cuts = []
    for kind, path in made.items():
        data = open(path, "rb").read()
        # The pen file's packets: cut inside the descriptor and the last two.
        shares = (5, 50, 97) if kind != "wpi" else ()
        lengths = [max(3, len(data) * s // 100) for s in shares] or [3, len(data) - 8, len(data) - 2]
        for n in lengths:
            cut = out_path("cut%d-%s" % (n, os.path.basename(path)))
            open(cut, "wb").write(data[:n])
            cuts.append(cut)
    lines = []
    for cut in cuts:
        lines += ["answer %s" % cut, "answer ok", "key Ctrl+O"]
    drawing = [c for c in cuts if c.endswith(".dxf")][1]
    lines += ["dump opened.json", "key Ctrl+Shift+N", "window 2", "answer %s" % drawing, "answer ok", "key Ctrl+I",
              "dump imported.json", "answer %s" % made["png"], "key Ctrl+O", "window 3", "dump answered.json",
              "key Ctrl+Q"]
    _, err = run(lines)
    asked = asked_lines(err)
    for cut in cuts:
        said = refusals(err, cut)
        check(said and all("The file ends early: it is cut short." in l for l in said),
              "%s was not refused as cut short: %s" % (os.path.basename(cut), said or asked))
    check(load("opened.json")["windows"] == 1, "a cut file opened a window")
    check(vector_strokes(load("imported.json")) == 0, "the cut drawing was imported")
    check(load("answered.json")["windows"] == 3, "the whole picture did not open after the cut files")


def case_exchange_transparent_psd():
    """A transparent layered document from another writer, opened and
    exported as a Photoshop document, stays as transparent as it was and
    gains no layer for the paper."""
    from PIL import Image
    from psd_tools import PSDImage
    glass = out_path("glass.png")
    Image.new("RGBA", (160, 120), (200, 30, 40, 64)).save(glass)
    source = out_path("glass.psd")
    subprocess.run(["convert", glass, glass, source], check=True)
    before = PSDImage.open(source)
    check(before.composite().getchannel("A").getextrema()[1] < 255, "the outside writer made an opaque document")
    again = out_path("again.psd")
    run(["answer %s" % source, "key Ctrl+O", "window 2", "answer %s" % again, "key Ctrl+E", "key Ctrl+Q"])
    after = PSDImage.open(again)
    names = [l.name for l in after.descendants()]
    check(not any(n.startswith("Background (") for n in names), "the export gained a paper layer: %s" % names)
    alpha = after.composite().getchannel("A").getextrema()
    check(alpha[1] < 255, "the exported document is opaque (alpha %s)" % (alpha,))


def case_exchange_dxf_reopen():
    """Curves of a vector layer exported to DXF open again as the same
    number of strokes."""
    ink = out_path("hand.wpi")
    with open(ink, "w") as f:
        f.write('<?xml version="1.0"?>\n<ink>\n  <tracegroup id="layer0">\n'
                '    <trace contextRef="#default-context">100 100 0 512 0 0 0,150 120 0 600 0 0 10,'
                '200 160 0 700 0 0 20,250 200 0 700 0 0 30,300 220 0 600 0 0 40</trace>\n'
                '    <trace contextRef="#default-context">100 300 0 512 0 0 50,200 300 0 600 0 0 60,'
                '300 300 0 600 0 0 70</trace>\n  </tracegroup>\n</ink>\n')
    drawing = out_path("page.dxf")
    _, err = run(["key Ctrl+Shift+N", "window 2", "answer %s" % ink, "key Ctrl+I", "dump page.json",
                  "answer %s" % drawing, "key Ctrl+E", "answer %s" % drawing, "key Ctrl+O", "window 3",
                  "dump reopened.json", "answer discard", "key Ctrl+Q"])
    page, reopened = load("page.json"), load("reopened.json")
    check(vector_strokes(page) == 2, "the pen file gave %d strokes" % vector_strokes(page))
    import ezdxf
    splines = [e for layout in ezdxf.readfile(drawing).layouts for e in layout if e.dxftype() != "VIEWPORT"]
    check(len(splines) == 2, "the DXF holds %d curves" % len(splines))
    check(vector_strokes(reopened) == 2, "the exported drawing opened with %d strokes: %s"
          % (vector_strokes(reopened), asked_lines(err)))


# Each way a page leaves the program for a file: the suffix, and the answers
# its save asks for beyond the file's name and the question to replace it.
FULL_DISK_EXPORTS = (("psd", ()), ("png", ()), ("bmp", ()), ("tga", ()), ("ppm", ()),
                     ("svg", ("CurvesAndPaint",)), ("dxf", ()))
FULL_DISK_REASONS = ("larger than the system allows", "too large", "disk is full")


def full_disk_page():
    """A new page with paint and a vector curve: every format has something
    to write."""
    return ["key Ctrl+Shift+N", "window 2", qc.ramp_stroke(), "choose brush Pen", "click addVectorLayer",
            "mouse 90 320 145 210 200 100"]


def refusals(err, path):
    return [l for l in asked_lines(err) if '"%s: ' % path in l]


def case_exchange_full_disk():
    """A page with paint and curves exported to each format and saved as a
    document (Save As, then Ctrl+S of a document opened from its file) over
    files that exist, where no file may grow past a kilobyte: each refusal
    says why, beyond that the file could not be written, and the old files
    keep their bytes with nothing left beside them."""
    folder = out_path("full")
    os.makedirs(folder)
    kept = out_path("kept.ils")
    run(full_disk_page() + ["answer %s" % kept, "key Ctrl+Shift+S", "key Ctrl+Q"])
    old = {}
    for kind, _ in FULL_DISK_EXPORTS + (("ils", ()),):
        path = os.path.join(folder, "page." + kind)
        old[path] = bytes(range(256)) * 4
        with open(path, "wb") as f:
            f.write(old[path])
    lines = full_disk_page()
    for kind, answers in FULL_DISK_EXPORTS:
        # The question to replace the old file, the format's own, then the refusal.
        lines += ["answer %s" % os.path.join(folder, "page." + kind), "answer yes"] + \
                 ["answer %s" % a for a in answers] + ["answer ok", "key Ctrl+E"]
    lines += ["answer %s" % os.path.join(folder, "page.ils"), "answer yes", "answer ok", "key Ctrl+Shift+S"]
    _, err = run(lines + ["answer discard", "key Ctrl+Q"], file_size_limit=1024)
    with open(kept, "rb") as f:
        kept_bytes = f.read()
    check(len(kept_bytes) > 1024, "the kept document is too small to be refused")
    _, again = run([qc.ramp_stroke(), "answer ok", "key Ctrl+S", "answer discard", "key Ctrl+Q"], files=[kept],
                   file_size_limit=1024)
    for path, data in list(old.items()) + [(kept, kept_bytes)]:
        said = refusals(err + again, path)
        check(said, "the save to %s was not refused: %s" % (path, asked_lines(err + again)))
        check(any(r in l.lower() for l in said for r in FULL_DISK_REASONS),
              "the refusal of %s does not say why: %s" % (path, said))
        with open(path, "rb") as f:
            check(f.read() == data, "the refused save changed %s" % path)
    check(sorted(os.listdir(folder)) == sorted(os.path.basename(p) for p in old),
          "the refused saves left %s" % os.listdir(folder))
    beside = [n for n in os.listdir(os.path.dirname(kept)) if "kept" in n and n != "kept.ils"]
    check(not beside, "the refused Ctrl+S left %s beside the document" % beside)


def case_exchange_read_only_folder():
    """A page saved as a document (Save As, then Ctrl+S of a document
    opened from there) and exported into a folder that may not be written:
    each refusal says so, and the folder keeps what it held."""
    folder = out_path("shut")
    os.makedirs(folder)
    kept = os.path.join(folder, "kept.ils")
    run(full_disk_page() + ["answer %s" % kept, "key Ctrl+Shift+S", "key Ctrl+Q"])
    old = {kept: None}
    for kind in ("ils", "png"):
        path = os.path.join(folder, "page." + kind)
        old[path] = bytes(range(256)) * 4
        with open(path, "wb") as f:
            f.write(old[path])
    with open(kept, "rb") as f:
        old[kept] = f.read()
    os.chmod(folder, 0o555)
    try:
        lines = full_disk_page() + ["answer %s" % os.path.join(folder, "page.png"), "answer yes", "answer ok",
                                    "key Ctrl+E"]
        lines += ["answer %s" % os.path.join(folder, "page.ils"), "answer yes", "answer ok", "key Ctrl+Shift+S"]
        _, err = run(lines + ["answer discard", "key Ctrl+Q"], keep_permissions=True)
        _, again = run([qc.ramp_stroke(), "answer ok", "key Ctrl+S", "answer discard", "key Ctrl+Q"], files=[kept],
                       keep_permissions=True)
    finally:
        os.chmod(folder, 0o755)
    reasons = ("may not be written", "cannot be written to", "read-only")
    for path, data in old.items():
        said = refusals(err + again, path)
        check(said, "the save to %s was not refused: %s" % (path, asked_lines(err + again)))
        check(any(r in l for l in said for r in reasons), "the refusal of %s does not say why: %s" % (path, said))
        with open(path, "rb") as f:
            check(f.read() == data, "the refused save changed %s" % path)
    check(sorted(os.listdir(folder)) == sorted(os.path.basename(p) for p in old),
          "the refused saves left %s" % os.listdir(folder))


SVG_MODES = ("CurvesAndPaint", "VectorLayerCurves", "Curves+Composite", "Composite")


def svg_content(path):
    """The shapes of an SVG file as svgelements reads them (fill, stroke,
    bounds in viewBox units) and its embedded picture (RGBA array or None)."""
    import base64
    import io
    import xml.etree.ElementTree as ET
    import numpy as np
    import svgelements as se
    from PIL import Image
    root = ET.parse(path).getroot()
    vb = root.get("viewBox").split()
    root.set("width", vb[2])
    root.set("height", vb[3])
    svg = se.SVG.parse(io.StringIO(ET.tostring(root, encoding="unicode")))
    shapes, picture = [], None
    for e in svg.elements():
        if isinstance(e, se.Image):
            data = base64.b64decode(e.url.split(",", 1)[1])
            picture = np.asarray(Image.open(io.BytesIO(data)).convert("RGBA")).astype(np.int32)
        elif isinstance(e, se.Shape) and not isinstance(e, se.Group):
            fill = e.fill if e.fill is not None and e.fill.value is not None else None
            stroke = e.stroke if e.stroke is not None and e.stroke.value is not None else None
            shapes.append({"fill": fill and (fill.red, fill.green, fill.blue, fill.alpha),
                           "stroked": stroke is not None, "box": e.bbox(with_stroke=False)})
    return shapes, picture, (int(float(vb[2])), int(float(vb[3])))


def case_exchange_svg_fill():
    """A closed pen triangle on a vector layer, filled blue, exported to SVG
    in each mode: rsvg-convert paints the fill where svgelements finds it
    as a filled path of the triangle in every mode with curves; the picture
    beside the paths holds neither the curves nor the fill, and the
    composite alone holds the whole page."""
    import numpy as np
    from PIL import Image
    sides = ["mouse 90 320 145 210 200 100", "mouse 180 100 250 210 320 320", "mouse 330 300 205 300 80 300"]
    files = {mode: out_path("fill-%s.svg" % mode.replace("+", "-")) for mode in SVG_MODES}
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
             "click brushColour", "click addVectorLayer"] + sides + [
             "answer #0000d0", "click brushColour", "choose fillMode Solid", "key F", "mouse 200 250 200 250"]
    for mode in SVG_MODES:
        lines += ["answer %s" % files[mode], "answer %s" % mode, "key Ctrl+E"]
    run(lines + ["dump page.json", "answer discard", "key Ctrl+Q"])
    check(vector_strokes(load("page.json")) == 3, "the triangle is not three strokes")

    def blue(a):
        return (a[..., 2] > 150) & (a[..., 0] < 80) & (a[..., 1] < 80)

    def red(a):
        return (a[..., 0] > 150) & (a[..., 1] < 80) & (a[..., 2] < 80)

    for mode in SVG_MODES:
        shapes, picture, (w, h) = svg_content(files[mode])
        # Drawn at one pixel per viewBox unit, as the page's own pixels.
        png = files[mode] + ".png"
        drawn = subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", png, files[mode]],
                               stderr=subprocess.PIPE, text=True)
        check(drawn.returncode == 0, "rsvg-convert %s: %s" % (mode, drawn.stderr))
        page = np.asarray(Image.open(png).convert("RGB")).astype(np.int32)
        curves = [s for s in shapes if s["stroked"]]
        fills = [s for s in shapes if s["fill"] and not s["stroked"]]
        if mode == "Composite":
            check(not shapes, "the Composite SVG holds %d shapes" % len(shapes))
            check(picture is not None and blue(picture).sum() > 5000 and red(picture).sum() > 500,
                  "the Composite picture lacks the page's fill or curves")
            check(blue(page).sum() > 5000, "rsvg paints no fill of the Composite SVG")
            continue
        check(len(curves) == 3, "%s: %d stroked paths" % (mode, len(curves)))
        check(len(fills) == 1 and fills[0]["fill"] == (0, 0, 0xd0, 255),
              "%s: the fill paths %s" % (mode, [f["fill"] for f in fills]))
        # The fill's region is the triangle the three curves enclose.
        x0 = min(c["box"][0] for c in curves)
        y0 = min(c["box"][1] for c in curves)
        x1 = max(c["box"][2] for c in curves)
        y1 = max(c["box"][3] for c in curves)
        fx0, fy0, fx1, fy1 = fills[0]["box"]
        check(fx0 >= x0 - 1 and fy0 >= y0 - 1 and fx1 <= x1 + 1 and fy1 <= y1 + 1 and
              (fx1 - fx0) > 0.8 * (x1 - x0) and (fy1 - fy0) > 0.8 * (y1 - y0),
              "%s: the fill's bounds %s are not the triangle's %s" % (mode, fills[0]["box"], (x0, y0, x1, y1)))
        filled = blue(page)
        rows, cols = np.nonzero(filled)
        check(filled.sum() > 5000 and cols.min() >= x0 - 1 and cols.max() <= x1 + 1 and rows.min() >= y0 - 1
              and rows.max() <= y1 + 1, "%s: rsvg paints %d fill pixels outside the triangle's bounds"
              % (mode, filled.sum()))
        if mode == "Curves+Composite":
            # The page without its vector layer: the paper alone.
            check(picture is not None and not red(picture).any() and not blue(picture).any(),
                  "the Curves+Composite picture holds the curves or the fill a second time")
        else:
            check(picture is None, "%s holds a picture of a page without paint" % mode)


def case_exchange_svg_layer():
    """A triangle of three red pen curves of size 8, filled blue, on a vector
    layer at half opacity over a green paint stroke, exported to SVG in each
    mode that writes the curves: rsvg-convert paints the fill as the page
    shows it (the Photoshop export's merged image, what the canvas shows),
    at the layer's opacity, over white and over the green stroke alike."""
    import numpy as np
    from PIL import Image
    from psd_tools import PSDImage
    sides = ["mouse 90 320 145 210 200 100", "mouse 180 100 250 210 320 320", "mouse 330 300 205 300 80 300"]
    psd = out_path("page.psd")
    modes = ("CurvesAndPaint", "Curves+Composite")
    files = {mode: out_path("layer-%s.svg" % mode.replace("+", "-")) for mode in modes}
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #00c000",
             "click brushColour", "mouse 40 220 200 215 380 210", "set brushSize 8", "answer #d00000",
             "click brushColour", "click addVectorLayer"] + sides + [
             "answer #0000d0", "click brushColour", "choose fillMode Solid", "key F", "mouse 200 250 200 250",
             "set layerOpacity 50", "answer %s" % psd, "key Ctrl+E"]
    for mode in modes:
        lines += ["answer %s" % files[mode], "answer %s" % mode, "key Ctrl+E"]
    run(lines + ["dump page.json", "answer discard", "key Ctrl+Q"])
    check(vector_strokes(load("page.json")) == 3, "the triangle is not three strokes")
    page = np.asarray(PSDImage.open(psd).composite().convert("RGB")).astype(np.int32)
    h, w = page.shape[:2]
    # The fill, over white and over the green stroke, away from the curves
    # (whose soft ink the file's plain strokes do not copy).
    inside = (page[..., 2] - page[..., 0] > 40) & (page[..., 2] >= page[..., 1])
    for _ in range(8):
        inside = inside & np.roll(inside, 1, 0) & np.roll(inside, -1, 0) & np.roll(inside, 1, 1) & \
            np.roll(inside, -1, 1)
    green = inside & (page[..., 1] > page[..., 0] + 40)
    check(inside.sum() > 5000 and green.sum() > 500,
          "the page shows %d fill pixels, %d of them over the green stroke" % (inside.sum(), green.sum()))
    for mode in modes:
        png = files[mode] + ".png"
        drawn = subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", png, files[mode]],
                               stderr=subprocess.PIPE, text=True)
        check(drawn.returncode == 0, "rsvg-convert %s: %s" % (mode, drawn.stderr))
        svg = np.asarray(Image.open(png).convert("RGB")).astype(np.int32)
        off = (np.abs(svg - page).max(axis=2) > 24) & inside
        at = list(zip(*np.nonzero(off)))[:1]
        check(off.sum() < inside.sum() // 100, "%s: %d of %d fill pixels are more than 24 levels off the page "
              "(%s: %s for %s)" % (mode, off.sum(), inside.sum(), at, at and svg[at[0]], at and page[at[0]]))


def case_exchange_tiff_losses():
    """Two layers in a folder that blends by multiply, exported as a layered
    TIFF: the format keeps no folders, and the window says, as the file is
    written, that the folder loses its blend mode there; the file holds the
    layers all the same."""
    def stroke(x0, y0, x1, y1):
        return "mouse " + " ".join("%d %d" % (x0 + (x1 - x0) * i // 10, y0 + (y1 - y0) * i // 10) for i in range(11))
    tif = out_path("folders.tif")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(60, 200, 420, 200), "click addLayer", "answer Ink", "click renameLayer",
         "answer #0000d0", "click brushColour", stroke(240, 60, 240, 400), "click newFolder",
         "click layers Layer 1", "click intoFolder", "click layers Ink", "click intoFolder",
         "click layers Folder 1", "choose blendMode Multiply", "dump before.json",
         "answer %s" % tif, "key Ctrl+E", "dump exported.json", "answer discard", "key Ctrl+Q"])
    before, exported = load("before.json"), load("exported.json")
    check(before["status"] == "", "before the export the window says \"%s\"" % before["status"])
    said = exported["status"]
    check("keeps no folders" in said and "Folder 1 loses its blend mode" in said,
          "the TIFF export said \"%s\"" % said)
    tiff = subprocess.run(["tiffinfo", tif], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    check("Ink" in tiff and "Layer 1" in tiff, "the TIFF does not hold the folder's layers")


def case_exchange_new_page_flat():
    """A red pen stroke on a new page, exported as PNG and as a Photoshop
    document: the PNG holds the white paper the canvas shows, and the
    document's composite as psd-tools reads it is the same picture."""
    import numpy as np
    from PIL import Image
    from psd_tools import PSDImage
    png, psd = out_path("page.png"), out_path("page.psd")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", qc.ramp_stroke(), "answer %s" % png, "key Ctrl+E", "answer %s" % psd, "key Ctrl+E",
         "answer discard", "key Ctrl+Q"])
    flat = np.asarray(Image.open(png).convert("RGBA")).astype(np.int32)
    check(flat[..., 3].min() == 255, "the PNG is clear in %d pixels" % (flat[..., 3] < 255).sum())
    check((flat[0, 0] == 255).all() and (flat[-1, -1] == 255).all(), "the PNG's corners are %s and %s, not the "
          "white paper" % (flat[0, 0], flat[-1, -1]))
    red = (flat[..., 0] > 150) & (flat[..., 1] < 80)
    check(red.sum() > 200, "the PNG holds no red stroke")
    merged = np.asarray(PSDImage.open(psd).composite().convert("RGBA")).astype(np.int32)
    off = np.abs(merged - flat).max(axis=2) > 2
    check(off.sum() == 0, "the document's composite is %d pixels off the PNG" % off.sum())


def case_exchange_transparent_picture():
    """A transparent PNG opened, painted with a red pen stroke and exported
    as a Photoshop document and a TIFF: neither gains a paper, both stay
    transparent where nothing is painted, and the soft edge of the stroke
    reads back as the PNG export shows it, neither darkened nor lightened;
    the document opened again is as transparent."""
    import numpy as np
    from PIL import Image
    from psd_tools import PSDImage
    glass = out_path("glass.png")
    Image.new("RGBA", (160, 120), (30, 30, 200, 128)).save(glass)
    png, psd, tif, again = out_path("out.png"), out_path("out.psd"), out_path("out.tif"), out_path("again.psd")
    # Across the page, which the window shows at 100 % from its top left.
    stroke = "pen " + " ".join("%d %d 1.0" % (20 + 4 * i, 20 + 2 * i) for i in range(31))
    run(["answer %s" % glass, "key Ctrl+O", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", stroke, "answer %s" % png, "key Ctrl+E", "answer %s" % psd, "key Ctrl+E",
         "answer %s" % tif, "key Ctrl+E", "answer %s" % psd, "key Ctrl+O", "window 3", "answer %s" % again,
         "key Ctrl+E", "answer discard", "key Ctrl+Q"])

    def premultiplied(a):
        return np.concatenate([a[..., :3] * a[..., 3:] / 255.0, a[..., 3:]], axis=2)

    shown = np.asarray(Image.open(png).convert("RGBA")).astype(np.int32)
    check(shown[..., 3].min() == 128, "the PNG export is not as transparent as the picture: alpha %d..%d"
          % (shown[..., 3].min(), shown[..., 3].max()))
    soft = (shown[..., 3] > 128) & (shown[..., 3] < 250)
    check(soft.sum() > 100, "the stroke has %d soft edge pixels" % soft.sum())
    for path in (psd, tif, again):
        if path.endswith(".psd"):
            doc = PSDImage.open(path)
            names = [l.name for l in doc.descendants()]
            check(not any(n.startswith("Background (") for n in names), "%s gained a paper: %s" % (path, names))
            read = np.asarray(doc.composite().convert("RGBA")).astype(np.int32)
        else:
            read = np.asarray(Image.open(path).convert("RGBA")).astype(np.int32)
        check(read.shape == shown.shape, "%s is %s" % (path, read.shape))
        off = np.abs(premultiplied(read) - premultiplied(shown)).max(axis=2) > 2
        check(off.sum() == 0, "%s is %d pixels off the PNG export, %d of the stroke's %d soft edge pixels"
              % (path, off.sum(), (off & soft).sum(), soft.sum()))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
