#!/usr/bin/env python3
"""A page of many dense layers opened and saved in the desktop program under
a limit on its address space, as on a machine with little memory: each run
ends with the page or a clear word of memory, the program answering to its
end, the file whole. The program's runner and checks are those of
quillcraft_case.py.

    quillcraft_memory_case.py --binary B --platform offscreen|xvfb --case NAME
                              --out DIR --references DIR
"""
import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402

LAYERS = 12
SIDE = 2048


def dense_layers():
    """A Photoshop document of LAYERS layers of SIDE x SIDE, every page of
    each painted (noise over a ramp, little of it compressible), written by
    ImageMagick; the first picture is its merged one."""
    from PIL import Image
    rng = np.random.default_rng(193)
    names = []
    ramp = np.add.outer(np.arange(SIDE), np.arange(SIDE)) // 16
    for i in range(LAYERS):
        noise = rng.integers(0, 64, size=(SIDE, SIDE, 3), dtype=np.int64)
        pixels = ((ramp[:, :, None] * (i + 1) + noise + np.array([0, 40, 80])) % 256).astype(np.uint8)
        name = out_path("dense-%d.png" % i)
        Image.fromarray(pixels, "RGB").save(name, compress_level=1)
        names.append(name)
    psd = out_path("dense.psd")
    subprocess.run(["convert", names[0]] + names + [psd], check=True)
    for name in names:
        os.remove(name)
    return psd


def case_page_memory_limit():
    """12 dense 2048 x 2048 layers (about 200 MB of pixels; the page the
    fault was met with had 4096 x 4096 layers, four times as much, under the
    same limits) opened, painted on and saved under 650, 700, 800 and 900
    MB of address space: the page opens or the program says there is not
    enough memory to open it, never that a layer is damaged; a save either
    writes the page whole or says memory ran short and leaves the file as
    it was; the program answers to its last command and ends cleanly."""
    if qc.sanitizer_build():
        # The sanitizer's shadow memory holds back terabytes of address
        # space at start: no limit can be set on it. The optimised build's
        # run of this case checks it.
        sys.stderr.write("skipped: no address-space limit applies under the address sanitizer\n")
        return
    doc = out_path("dense.ils")
    run(["window 2", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"],
        files=[dense_layers()])
    run(["dump made.json", "key Ctrl+Q"], files=[doc])
    made = load("made.json")
    check(len(made["layers"]) >= LAYERS,
          "the dense page came in with %d layers" % len(made["layers"]))
    with open(doc, "rb") as f:
        stored = f.read()
    for megabytes in (650, 700, 800, 900):
        work = out_path("dense-%d.ils" % megabytes)
        shutil.copyfile(doc, work)
        limit = megabytes << 20
        # Opened from the menu: a failure is said in a message the script
        # answers, and the program goes on with its home window and quits.
        opened, after = "open-%d.json" % megabytes, "after-%d.json" % megabytes
        rc, err = run(["answer %s" % work, "answer ok", "key Ctrl+O", "dump %s" % opened, "key Ctrl+Q"],
                      expect_rc=None, address_space=limit)
        tail = err[-3000:]
        check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
        # Opened, the answer for a refusal goes unused and ends the script.
        page_open = 'no dialog asked for the answer "ok"' in err
        if not page_open:
            check(os.path.exists(out_path(opened)), "under %d MB the open did not end:\n%s" % (megabytes, tail))
            check(rc == 0 and "not enough memory to open" in err,
                  "under %d MB the page did not open and the program did not say why (or ended with %d):\n%s" %
                  (megabytes, rc, tail))
            continue
        # Opened: a stroke and Ctrl+S. A save refused for memory is said
        # (the script answers it), the program still answers a dump, and
        # quitting asks about the unsaved page.
        rc, err = run(["answer %s" % work, "key Ctrl+O", "window 2", "pen 100 60 0.5 300 200 0.8 520 420 1",
                       "answer ok", "key Ctrl+S", "dump %s" % after, "answer discard", "key Ctrl+Q"],
                      expect_rc=None, address_space=limit)
        tail = err[-3000:]
        check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
        if "not enough memory to open" in err:
            # So near what the page needs, this open may find less memory
            # than the one before (the workers' peaks differ from run to
            # run): a refusal that says so is an ending too, the file as it
            # was.
            with open(work, "rb") as f:
                check(f.read() == stored, "under %d MB a refused open changed the file" % megabytes)
            continue
        with open(work, "rb") as f:
            now = f.read()
        if now != stored:
            # Saved (the answer for a refusal went unused): the file is
            # whole, the page opens again with its layers.
            check('answer "ok"' in err, "under %d MB the save ended otherwise:\n%s" % (megabytes, tail))
            run(["dump again-%d.json" % megabytes, "key Ctrl+Q"], files=[work])
            again = load("again-%d.json" % megabytes)
            check(len(again["layers"]) == len(made["layers"]),
                  "under %d MB the save left a page of %d layers" % (megabytes, len(again["layers"])))
        else:
            check("not enough memory" in err and os.path.exists(out_path(after)) and rc == 0,
                  "under %d MB the save wrote nothing and did not say it was short of memory, or the program "
                  "stopped answering (ended with %d):\n%s" % (megabytes, rc, tail))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    qc.main()
