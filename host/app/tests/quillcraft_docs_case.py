#!/usr/bin/env python3
"""Workflows of pages in files, as a user meets them: the real quillcraft on
a display, driven by an event script, judged by what it says, the file it
leaves and the page it shows. The program's runner, pictures and checks
are those of quillcraft_case.py.

    quillcraft_docs_case.py --binary B --platform offscreen|xvfb --case NAME
                            --out DIR --references DIR [--regenerate]
"""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, compare_images, load, out_path, run  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
PAGE = 128


def stroke(y, x0=40, x1=440):
    return "mouse " + " ".join("%d %d" % (x, y) for x in range(x0, x1 + 1, 20))


def largest_page(data):
    """The offset of the largest compressed page record (x, y, kind 3, byte
    count, bytes) of a saved page."""
    best, at = None, 0
    while at + 16 <= len(data):
        x, y, kind, length = struct.unpack_from("<iiii", data, at)
        if (kind == 3 and x % PAGE == 0 and y % PAGE == 0 and 0 <= x < 8 * PAGE and 0 <= y < 8 * PAGE
                and 0 < length and at + 16 + length <= len(data)):
            if best is None or length > struct.unpack_from("<i", data, best + 12)[0]:
                best = at
            at += 16 + length
        else:
            at += 1
    return best


def case_docs_kept_page():
    """The project's kept page (a folder in blend mode 14 with a mask layer,
    a hidden layer at 60 %, a paper colour) opens in the program with its
    layers as the library wrote them."""
    kept = out_path("page.ils")
    shutil.copyfile(os.path.join(SOURCE, "src/AddIns/Illustration/DocumentModel/tests/data/page.ils"), kept)
    run(["dump kept.json", "key Ctrl+Q"], files=[kept])
    d = load("kept.json")
    check(d.get("kind") == "illustration", "the kept page opened as %s" % d.get("kind"))
    rows = [(l["name"], l["kind"], l["visible"], l["blend"], l["opacity"], l["folder"]) for l in d["layers"]]
    want = [("Folder 1", "folder", True, 14, 1, ""), ("Paint 2", "paint", True, 0, 1, "Folder 1"),
            ("Ink 3", "paint", False, 0, 0.6, "")]
    check(rows == want, "the kept page shows the layers %s" % rows)
    check("canvas 96x64" in d["page"], "the kept page is not 96 by 64: %s" % d["page"].splitlines()[:1])


def case_docs_damaged_page():
    """A saved one-stroke page with a bit flipped in the middle of its
    largest stored page does not open as a blank layer: the open fails,
    naming the layer, and the file stays as it was."""
    doc = out_path("stroke.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(200), "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    data = bytearray(open(doc, "rb").read())
    at = largest_page(data)
    check(at is not None, "the saved page holds no compressed page")
    length = struct.unpack_from("<i", data, at + 12)[0]
    data[at + 16 + length // 2] ^= 0x10
    open(doc, "wb").write(data)
    rc, err = run(["answer ok", "dump opened.json", "key Ctrl+Q"], files=[doc], expect_rc=None)
    check(rc != 0, "the damaged page opened as a success:\n%s" % err)
    check('layer "Layer 1"' in err and "damaged" in err, "the open did not name the damaged layer:\n%s" % err)
    # The window a start without a file opens, the refusal over it.
    opened = load("opened.json")
    check(opened["windows"] == 1 and opened["title"] == "Untitled 1 - Quillcraft" and
          any(l.startswith('quillcraft: asked "%s: ' % doc) for l in err.splitlines()),
          "the damaged page was shown (%s), or its refusal not:\n%s" % (opened["title"], err))
    check(open(doc, "rb").read() == bytes(data), "the damaged file was changed")


def case_docs_cut_document():
    """A saved page cut short (as a copy that stopped) at 60 % and at 95 %
    of its bytes: Open says the file ends early and opens no window."""
    doc = out_path("whole.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", stroke(200),
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    data = open(doc, "rb").read()
    lines = []
    cut = {}
    for share in (60, 95):
        cut[share] = out_path("cut%d.ils" % share)
        open(cut[share], "wb").write(data[:len(data) * share // 100])
        lines += ["answer %s" % cut[share], "answer ok", "key Ctrl+O"]
    _, err = run(lines + ["dump opened.json", "key Ctrl+Q"])
    asked = [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]
    for share, path in cut.items():
        said = [l for l in asked if '"%s: ' % path in l]
        check(said and all("ends early" in l for l in said),
              "the document cut at %d %% was not refused as cut short: %s" % (share, asked))
    check(load("opened.json")["windows"] == 1, "a cut document opened a window")


def case_docs_save_progress():
    """Save As of a large page of several layers, which takes longer than a
    moment: the window's title shows that the save goes on, the bytes it
    wrote growing, and names the file when it is done; the file opens
    again with its layers."""
    import numpy as np
    from PIL import Image
    rng = np.random.default_rng(5)
    band = np.zeros((4096, 4096, 4), dtype=np.uint8)
    band[1000:1800, :, :3] = rng.integers(0, 256, (800, 4096, 3), dtype=np.uint8)
    band[1000:1800, :, 3] = 255
    picture = out_path("band.png")
    Image.fromarray(band, "RGBA").save(picture)
    doc = out_path("large.ils")
    lines = []
    for _ in range(5):
        lines += ["answer %s" % picture, "key Ctrl+I"]
    _, err = run(lines + ["answer %s" % doc, "key Ctrl+Shift+S", "dump saved.json", "key Ctrl+Q"], files=[picture])
    shown = [l for l in err.splitlines() if l.startswith("quillcraft: progress ")]
    check(shown and all("Saving large.ils: " in l for l in shown), "the save showed no progress: %s" % shown)
    written = [int(l.split(" s, ")[1].split(" MB")[0]) for l in shown]
    check(written == sorted(written) and written[-1] > 0, "the bytes shown do not grow: %s" % shown)
    # Each byte of the file counted once: never more than the file holds.
    check(written[-1] <= os.path.getsize(doc) >> 20, "%d MB shown written for a file of %d MB"
          % (written[-1], os.path.getsize(doc) >> 20))
    check(load("saved.json")["title"] == "large.ils - Quillcraft",
          "after the save the title is \"%s\"" % load("saved.json")["title"])
    run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    check(len(load("reopened.json")["layers"]) >= 6, "the saved page opened with %d layers"
          % len(load("reopened.json")["layers"]))


def case_docs_merge_visible():
    """Red, blue (multiply at 50 %) and green bands; Layer 1 in a folder,
    the green one under an inverted mask, a hidden black band on top:
    Merge Visible leaves one layer and the hidden one, the window shows the
    same picture, and the saved page reopens so."""
    doc = out_path("merged.ils")

    def column(x):
        return "mouse " + " ".join("%d %d" % (x, y) for y in range(60, 421, 20))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(120),
         "click addLayer", "answer #0000d0", "click brushColour", column(200), "choose blendMode Multiply",
         "set layerOpacity 50",
         "click addLayer", "answer GreenInk", "click renameLayer", "answer #00b000", "click brushColour",
         stroke(300),
         "click newFolder", "click layers Layer 1", "click intoFolder",
         "click layers GreenInk", "click addMask", "click invertMask",
         "click addLayer", "answer #000000", "click brushColour", column(360), "click hideLayer",
         "dump before.json", "shot before.png", "click mergeVisible", "dump after.json", "shot after.png",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    before, after = load("before.json"), load("after.json")

    def rows(d):
        return [(l["name"], l["kind"], l["visible"], l["blend"], l["opacity"], l["folder"]) for l in d["layers"]]
    check(rows(before) == [("Layer 3", "paint", False, 0, 1, ""), ("Folder 1", "folder", True, 0, 1, ""),
                           ("Layer 1", "paint", True, 0, 1, "Folder 1"),
                           ("GreenInk masked", "folder", True, 0, 1, ""),
                           ("GreenInk mask", "paint", True, 15, 1, "GreenInk masked"),
                           ("GreenInk", "paint", True, 0, 1, "GreenInk masked"), ("Layer 2", "paint", True, 2, 0.5, "")],
          "the page before the merge holds %s" % rows(before))
    left = rows(after)
    check(len(left) == 2 and left[0] == ("Layer 3", "paint", False, 0, 1, "") and
          left[1][1:] == ("paint", True, 0, 1, ""),
          "the merge left %s, not the merged layer under the hidden one" % left)
    check([l["name"] for l in after["layers"] if l["active"]] == [left[1][0]], "the merged layer is not active")
    check(after["history"][-1] == "Merge Layer Operation", "the merge made the steps %s" % after["history"][-3:])
    from PIL import Image
    shot = Image.open(out_path("before.png")).convert("RGB")

    def at(x, y):
        return tuple(int(v) for v in shot.getpixel((x, y)))
    red, blue, masked, hidden = at(100, 120), at(200, 240), at(100, 300), at(360, 240)
    check(red[0] > 180 and red[1] < 40 and red[2] < 40, "the red band shows %s" % (red,))
    check(blue[2] > 200 and 100 < blue[0] < 170 and 100 < blue[1] < 170, "the half blue band shows %s" % (blue,))
    check(min(masked) > 220, "the inverted mask leaves %s of the green band" % (masked,))
    check(min(hidden) > 220, "the hidden black band shows %s" % (hidden,))
    compare_images(out_path("before.png"), out_path("after.png"), "merged", fuzz="0%", bound=0)
    run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    check(rows(load("reopened.json")) == left, "the saved page reopened with %s" % rows(load("reopened.json")))
    compare_images(out_path("before.png"), out_path("reopened.png"), "reopened", fuzz="0%", bound=0)


def case_docs_clear_mask():
    """A blue band given a mask with Add Mask: the clear mask shows the band
    as it was, pixel for pixel; saved and opened again the window shows it
    so, and the masked folder merged with Merge Folder keeps it."""
    doc = out_path("masked.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #0000d0",
         "click brushColour", stroke(240), "shot made.png", "click addMask", "dump masked.json", "shot masked.png",
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    rows = [(l["name"], l["kind"], l["blend"], l["folder"]) for l in load("masked.json")["layers"]]
    check(rows == [("Layer 1 masked", "folder", 0, ""), ("Layer 1 mask", "paint", 14, "Layer 1 masked"),
                   ("Layer 1", "paint", 0, "Layer 1 masked")], "the masked page holds %s" % rows)
    from PIL import Image
    band = tuple(int(v) for v in Image.open(out_path("made.png")).convert("RGB").getpixel((200, 240)))
    check(band[2] > 180 and band[0] < 40 and band[1] < 40, "the band shows %s" % (band,))
    compare_images(out_path("made.png"), out_path("masked.png"), "masked", fuzz="0%", bound=0)
    run(["shot reopened.png", "click layers Layer 1 masked", "click mergeFolder", "dump merged.json",
         "shot merged.png", "answer discard", "key Ctrl+Q"], files=[doc])
    compare_images(out_path("made.png"), out_path("reopened.png"), "reopened", fuzz="0%", bound=0)
    rows = [(l["name"], l["kind"], l["blend"]) for l in load("merged.json")["layers"]]
    check(rows == [("Layer 1 masked", "paint", 0)], "Merge Folder left %s" % rows)
    compare_images(out_path("made.png"), out_path("merged.png"), "merged", fuzz="0%", bound=0)


def psd_layers(path):
    """Each layer of a Photoshop file by name: (visible, box, RGBA array) as
    psd-tools reads it; a group's array is None."""
    from psd_tools import PSDImage
    out = {}
    for layer in PSDImage.open(path).descendants():
        out[layer.name] = (layer.visible, tuple(layer.bbox), None if layer.is_group() else layer.numpy())
    return out


def same_pixels(a, b):
    import numpy as np
    return a[1] == b[1] and a[2] is not None and b[2] is not None and a[2].shape == b[2].shape and \
        bool(np.array_equal(a[2], b[2]))


def painted(layer):
    return 0 if layer[2] is None else int((layer[2][..., -1] > 0).sum())


def case_docs_hidden_folder():
    """Layer 1 red, Layer 2 blue in Folder 1, the folder hidden, exported as
    a Photoshop file and saved: opened again, Layer 2 exports with every
    pixel it had; shown, the window shows the blue band; merged with Merge
    Folder, saved and opened again, the merged layer holds those pixels. The
    exported file opened, saved as a page and opened again exports them too."""
    doc, before = out_path("h2.ils"), out_path("before.psd")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", stroke(120), "click addLayer", "answer #0000d0", "click brushColour", stroke(240),
         "click newFolder", "click layers Layer 2", "click intoFolder", "shot made.png", "click layers Folder 1",
         "click hideLayer", "dump made.json", "answer %s" % before, "key Ctrl+E", "answer %s" % doc, "key Ctrl+Shift+S",
         "key Ctrl+Q"])
    rows = [(l["name"], l["visible"], l["folder"]) for l in load("made.json")["layers"]]
    check(rows == [("Folder 1", False, ""), ("Layer 2", True, "Folder 1"), ("Layer 1", True, "")],
          "the page made holds %s" % rows)
    sent = psd_layers(before)
    check(painted(sent["Layer 2"]) > 5000 and sent["Folder 1"][0] is False,
          "the export before the save holds %d pixels of Layer 2" % painted(sent["Layer 2"]))

    shown, merged = out_path("shown.psd"), out_path("merged.ils")
    run(["dump opened.json", "answer %s" % out_path("opened.psd"), "key Ctrl+E",
         "click layers Folder 1", "click hideLayer", "shot shown.png", "answer %s" % shown, "key Ctrl+E",
         "click mergeFolder", "dump merged.json", "answer %s" % merged, "key Ctrl+Shift+S", "key Ctrl+Q"],
         files=[doc])
    opened = psd_layers(out_path("opened.psd"))
    check(same_pixels(opened["Layer 2"], sent["Layer 2"]),
          "opened, Layer 2 exports %d of its %d pixels" % (painted(opened["Layer 2"]), painted(sent["Layer 2"])))
    check(same_pixels(psd_layers(shown)["Layer 2"], sent["Layer 2"]), "shown, Layer 2 does not export whole")
    from PIL import Image
    picture = Image.open(out_path("shown.png")).convert("RGB")
    blue = tuple(int(v) for v in picture.getpixel((200, 240)))
    check(blue[2] > 180 and blue[0] < 40 and blue[1] < 40, "the shown folder's band shows %s" % (blue,))
    compare_images(out_path("made.png"), out_path("shown.png"), "shown", fuzz="0%", bound=0)
    rows = [(l["name"], l["kind"], l["visible"]) for l in load("merged.json")["layers"]]
    check(rows == [("Folder 1", "paint", True), ("Layer 1", "paint", True)], "Merge Folder left %s" % rows)

    again = out_path("again.psd")
    run(["answer %s" % again, "key Ctrl+E", "key Ctrl+Q"], files=[merged])
    kept = psd_layers(again)["Folder 1"]
    check(kept[1] == sent["Layer 2"][1] and same_pixels(kept, sent["Layer 2"]),
          "the merged folder, saved and opened, holds %d of Layer 2's %d pixels"
          % (painted(kept), painted(sent["Layer 2"])))

    # The Photoshop file's own road: opened, saved as a page, opened again.
    page, round_trip = out_path("from-psd.ils"), out_path("round-trip.psd")
    run(["answer %s" % before, "key Ctrl+O", "window 2", "answer %s" % page, "key Ctrl+Shift+S", "key Ctrl+Q"])
    run(["answer %s" % round_trip, "key Ctrl+E", "key Ctrl+Q"], files=[page])
    back = psd_layers(round_trip)
    check(back["Folder 1"][0] is False and same_pixels(back["Layer 2"], sent["Layer 2"]),
          "the Photoshop file saved as a page exports %d of Layer 2's %d pixels"
          % (painted(back["Layer 2"]), painted(sent["Layer 2"])))


def gone_pid():
    """The number of a process that ran and is gone."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def case_docs_save_beside():
    """Ctrl+S of a page opened from its file writes beside the file, never
    in the temporary folder (often another disk, or a full one): with
    TMPDIR an empty folder, the folder stays empty and the file is saved,
    its permissions kept. What stopped saves of the file left beside it,
    and a stopped run's folder in the temporary folder, go with the next
    start and save; a file a running process reserves stays."""
    doc = out_path("beside.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", stroke(200),
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    os.chmod(doc, 0o640)
    before = open(doc, "rb").read()
    tmp = out_path("empty-tmp")
    os.makedirs(tmp)
    env = qc.environment()
    env["TMPDIR"] = tmp
    run([qc.ramp_stroke(), "key Ctrl+S", "key Ctrl+Q"], files=[doc], env=env)
    check(os.listdir(tmp) == [], "the save wrote in the temporary folder: %s" % os.listdir(tmp))
    after = open(doc, "rb").read()
    check(after != before, "Ctrl+S did not save the page")
    check(os.stat(doc).st_mode & 0o777 == 0o640, "the saved file's permissions are %o" % (os.stat(doc).st_mode & 0o777))
    left = [n for n in os.listdir(os.path.dirname(doc)) if "beside" in n and n != "beside.ils"]
    check(not left, "the save left %s beside the page" % left)
    run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json").get("kind") == "illustration", "the saved page does not open")

    # What stopped saves and runs left.
    dead = gone_pid()
    stopped = os.path.join(os.path.dirname(doc), ".beside.ils.%d-aB3dE9.0.tmp" % dead)
    running = os.path.join(os.path.dirname(doc), ".beside.ils.%d-aB3dE9.0.tmp" % os.getpid())
    for path in (stopped, running):
        with open(path, "wb") as f:
            f.write(b"left by a save")
    root = os.path.join(tmp, "orvelIDtmp-%d" % os.getuid())
    os.makedirs(root, mode=0o700)
    os.chmod(root, 0o700)
    old_run = os.path.join(root, "orvelID.%d-aB3dE9" % dead)
    os.makedirs(old_run, mode=0o700)
    with open(os.path.join(old_run, "1a2b3c4d-00000001-00000002-00000003"), "wb") as f:
        f.write(b"left by a run")
    run([qc.ramp_stroke(), "key Ctrl+S", "key Ctrl+Q"], files=[doc], env=env)
    check(not os.path.exists(stopped), "the save left what a stopped save left beside the page")
    check(os.path.exists(running), "the save removed a file a running process reserved")
    os.remove(running)
    check(os.listdir(root) == [], "the start left a stopped run's folder: %s" % os.listdir(root))
    check(open(doc, "rb").read() != after, "the second Ctrl+S did not save the page")


def case_docs_save_through_link():
    """Ctrl+S of a page opened through a symbolic link (a relative one, a
    chain of two) saves it where the links lead and every link stays a link;
    Save As onto a link to no file yet makes that file. A file with another
    hard link is not saved, and the refusal says why: both names keep their
    bytes. Nothing is left beside either end."""
    real = out_path("real")
    os.makedirs(real)
    doc = os.path.join(real, "doc.ils")
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", stroke(200),
         "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    link, mid, chain = out_path("link.ils"), out_path("mid.ils"), out_path("chain.ils")
    os.symlink("real/doc.ils", link)
    os.symlink(doc, mid)
    os.symlink("mid.ils", chain)
    links = {link: "real/doc.ils", mid: doc, chain: "mid.ils"}

    def links_stay(what):
        for path, to in links.items():
            check(os.path.islink(path) and os.readlink(path) == to,
                  "%s: %s is no longer a link to %s" % (what, path, to))

    def nothing_beside(what):
        left = [n for folder in (qc.ARGS.out, real) for n in os.listdir(folder) if n.endswith(".tmp")]
        check(not left, "%s left %s beside the page" % (what, left))

    for opened in (link, chain):
        what = "Ctrl+S of the page opened as %s" % os.path.basename(opened)
        before = open(doc, "rb").read()
        run([qc.ramp_stroke(), "key Ctrl+S", "key Ctrl+Q"], files=[opened])
        links_stay(what)
        check(open(doc, "rb").read() != before, "%s: %s keeps the old page" % (what, doc))
        nothing_beside(what)
    run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json").get("kind") == "illustration", "the page saved through the links does not open")

    fresh = out_path("fresh.ils")
    os.symlink("real/new.ils", fresh)
    links[fresh] = "real/new.ils"
    run([qc.ramp_stroke(), "answer %s" % fresh, "key Ctrl+Shift+S", "key Ctrl+Q"], files=[doc])
    links_stay("Save As onto a link to no file yet")
    check(os.path.isfile(os.path.join(real, "new.ils")), "Save As onto a link to no file yet made no file there")
    run(["dump fresh.json", "key Ctrl+Q"], files=[fresh])
    check(load("fresh.json").get("kind") == "illustration", "the page saved as %s does not open" % fresh)

    twin = out_path("twin.ils")
    os.link(doc, twin)
    before = open(doc, "rb").read()
    _, err = run([qc.ramp_stroke(), "answer ok", "key Ctrl+S", "answer discard", "key Ctrl+Q"], files=[link])
    said = [l for l in err.splitlines() if l.startswith("quillcraft: asked ") and "hard link" in l]
    check(said, "Ctrl+S of a file with another hard link was not refused with its reason: %s" %
          [l for l in err.splitlines() if l.startswith("quillcraft: asked ")])
    check(open(doc, "rb").read() == before and open(twin, "rb").read() == before,
          "the refused save changed the file or its other name")
    check(os.stat(doc).st_ino == os.stat(twin).st_ino, "the refused save parted the file from its other name")
    links_stay("the refused save")
    nothing_beside("the refused save")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
