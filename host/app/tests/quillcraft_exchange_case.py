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


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
