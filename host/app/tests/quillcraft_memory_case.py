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
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402

LAYERS = 12
SIDE = 4096
# From this much address space (MB) up the page opens: its stored pages and
# the budget of those expanded leave the program room to spare.
OPENS_FROM = 950


def write_psd(path, layers, names):
    """A Photoshop document of opaque RGB layers, each plane stored raw
    (compression 0), the last layer doubling as the merged picture: a
    layered file that costs no more than its bytes to write. Each layer is
    a (3, height, width) array of uint8, bottom layer first."""
    import struct
    _, height, width = layers[0].shape
    plane = height * width
    records = b""
    for name in names:
        records += struct.pack(">iiiiH", 0, 0, height, width, 3)
        for channel in (0, 1, 2):
            records += struct.pack(">hI", channel, 2 + plane)
        tag = name.encode("ascii")
        tag = bytes([len(tag)]) + tag
        tag += b"\0" * (-len(tag) % 4)
        extra = struct.pack(">II", 0, 0) + tag
        records += b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra
    info = 2 + len(records) + len(layers) * 3 * (2 + plane)
    info += info % 2
    with open(path, "wb") as f:
        f.write(struct.pack(">4sH6sHIIHH", b"8BPS", 1, b"\0" * 6, 3, height, width, 8, 3))
        f.write(struct.pack(">II", 0, 0))       # no colour table, no image resources
        f.write(struct.pack(">IIh", 4 + info + 4, info, len(layers)))
        f.write(records)
        for pixels in layers:
            for channel in pixels:
                f.write(b"\0\0")
                f.write(np.ascontiguousarray(channel).data)
        f.write(b"\0" * (info - 2 - len(records) - len(layers) * 3 * (2 + plane)))
        f.write(struct.pack(">I", 0))           # no global mask
        f.write(b"\0\0")
        f.write(np.ascontiguousarray(layers[-1]).data)


def dense_layer(i, side=SIDE, noise=2, noisy=2):
    """Layer i's pixels as planes (3, side, side): a ramp of its own under
    a little noise, so that every page is painted, no two layers alike, and
    the page stores as densely as a painted one."""
    rng = np.random.default_rng(193 + i)
    # The ramp depends on x + y alone: each row is the one before moved by
    # a pixel, a view of one line of 2 * side values.
    line = (np.arange(2 * side - 1, dtype=np.int64) * (i + 1)) // 64
    out = np.empty((3, side, side), dtype=np.uint8)
    for c, lift in enumerate((0, 40, 80)):
        values = ((line + lift) % 256).astype(np.uint8)
        out[c] = np.lib.stride_tricks.as_strided(values, shape=(side, side), strides=(1, 1))
        if c < noisy:
            out[c] += rng.integers(0, noise, size=(side, side), dtype=np.uint8)
    return out


def dense_layers():
    """The document of LAYERS dense layers of SIDE x SIDE, and the top
    layer's pixels (what the canvas shows over the others)."""
    layers = [dense_layer(i) for i in range(LAYERS)]
    psd = out_path("dense.psd")
    write_psd(psd, layers, ["L%d" % (i + 1) for i in range(LAYERS)])
    return psd, layers[-1]


def shows_layer(shot, layer):
    """Whether a canvas shot at actual size shows the layer's pixels about
    the page's centre (within a few pixels of it, the view's rounding)."""
    from PIL import Image
    seen = np.asarray(Image.open(shot).convert("RGB")).astype(np.int16)
    height, width = seen.shape[:2]
    side = layer.shape[1]
    planes = layer.transpose(1, 2, 0).astype(np.int16)
    best = None
    for dy in range(-4, 5):
        for dx in range(-4, 5):
            y0, x0 = side // 2 - height // 2 + dy, side // 2 - width // 2 + dx
            if y0 < 0 or x0 < 0 or y0 + height > side or x0 + width > side:
                continue
            off = float(np.abs(seen - planes[y0:y0 + height, x0:x0 + width]).mean())
            best = off if best is None else min(best, off)
    return best is not None and best < 1.0, best


def layer_hashes(dump):
    """Each layer's name and pixel digest, as the dump's page state lists them."""
    return [(line.split()[0], line.split(" pixels ")[1].split()[0])
            for line in dump["page"].splitlines() if " pixels " in line]


def ending(line):
    """Notes how a run ended, in endings.txt of the case's outputs (the
    runner's own output says only passed or failed)."""
    with open(out_path("endings.txt"), "a") as f:
        f.write(line)


def case_page_memory_limit():
    """12 dense 4096 x 4096 layers (some 800 MB of pixels, a .ils of about
    180 MB) opened, painted on and saved under 650, 700, 800, 900 and 950
    MB of address space: the page opens or the program says there is not enough
    memory to open it, never that a layer is damaged; a save either writes
    the page whole and exact or says memory ran short and leaves the file
    as it was; the program answers to its last command and ends cleanly.
    KR_PAGE_MEMORY_RUNS repeats each limit (the workers' peaks differ from
    run to run); KR_PAGE_MEMORY_LIMITS names other limits (MB, commas)."""
    if qc.sanitizer_build():
        # The sanitizer's shadow memory holds back terabytes of address
        # space at start: no limit can be set on it. The optimised build's
        # run of this case checks it.
        sys.stderr.write("skipped: no address-space limit applies under the address sanitizer\n")
        return
    doc = out_path("dense.ils")
    psd, top = dense_layers()
    run(["window 2", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"], files=[psd])
    os.remove(psd)
    run(["key Ctrl+0", "shot made.png", "dump made.json", "key Ctrl+Q"], files=[doc])
    made = load("made.json")
    hashes = layer_hashes(made)
    check(made["canvas"] == [SIDE, SIDE] and len(made["layers"]) == LAYERS and len(hashes) == LAYERS,
          "the dense page came in as %s with %d layers" % (made["canvas"], len(made["layers"])))
    check(len(set(h for _, h in hashes)) == LAYERS, "the dense page's layers are not each its own: %s" % hashes)
    shown, off = shows_layer(out_path("made.png"), top)
    check(shown, "the dense page's top layer does not show the pixels written (off by %s on average)" % off)
    with open(doc, "rb") as f:
        stored = f.read()
    limits = [int(v) for v in os.environ.get("KR_PAGE_MEMORY_LIMITS", "650,700,800,900,950").split(",")]
    runs = int(os.environ.get("KR_PAGE_MEMORY_RUNS", "1"))
    for megabytes, turn in ((m, t) for m in limits for t in range(runs)):
        name = "%d-%d" % (megabytes, turn)
        work = out_path("dense-%s.ils" % name)
        shutil.copyfile(doc, work)
        limit = megabytes << 20
        # Opened from the menu: a failure is said in a message the script
        # answers, and the program goes on with its home window and quits.
        opened, painted, after = "open-%s.json" % name, "painted-%s.json" % name, "after-%s.json" % name
        rc, err = run(["answer %s" % work, "answer ok", "key Ctrl+O", "dump %s" % opened, "key Ctrl+Q"],
                      expect_rc=None, address_space=limit)
        tail = err[-3000:]
        check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
        # Opened, the answer for a refusal goes unused and ends the script.
        page_open = 'no dialog asked for the answer "ok"' in err
        check(page_open or megabytes < OPENS_FROM,
              "under %d MB the page did not open (it needs far less):\n%s" % (megabytes, tail))
        if not page_open:
            check(os.path.exists(out_path(opened)), "under %d MB the open did not end:\n%s" % (megabytes, tail))
            check(rc == 0 and "not enough memory to open" in err,
                  "under %d MB the page did not open and the program did not say why (or ended with %d):\n%s" %
                  (megabytes, rc, tail))
            ending("under %d MB: the open said memory ran short\n" % megabytes)
            os.remove(work)
            continue
        # Opened: a stroke and Ctrl+S. A save refused for memory is said
        # (the script answers it), the program still answers a dump, and
        # quitting asks about the unsaved page.
        rc, err = run(["answer %s" % work, "key Ctrl+O", "window 2", "pen 100 60 0.5 300 200 0.8 520 420 1",
                       "dump %s" % painted, "answer ok", "key Ctrl+S", "dump %s" % after, "answer discard",
                       "key Ctrl+Q"],
                      expect_rc=None, address_space=limit)
        tail = err[-3000:]
        check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
        check(megabytes < OPENS_FROM or "not enough memory to open" not in err,
              "under %d MB the page did not open a second time:\n%s" % (megabytes, tail))
        if "not enough memory to open" in err:
            # So near what the page needs, this open may find less memory
            # than the one before: a refusal that says so is an ending too,
            # the file as it was.
            with open(work, "rb") as f:
                check(f.read() == stored, "under %d MB a refused open changed the file" % megabytes)
            ending("under %d MB: opened once, then the open said memory ran short\n" % megabytes)
            os.remove(work)
            continue
        with open(work, "rb") as f:
            now = f.read()
        if now != stored:
            # Saved (the answer for a refusal went unused): the file is
            # whole and holds the page as the program had it, the stroke
            # on the top layer and every other layer as it came.
            check('no dialog asked for the answer "ok"' in err and os.path.exists(out_path(painted)),
                  "under %d MB the save ended otherwise:\n%s" % (megabytes, tail))
            run(["dump again-%s.json" % name, "key Ctrl+Q"], files=[work])
            again = layer_hashes(load("again-%s.json" % name))
            check(again == layer_hashes(load(painted)),
                  "under %d MB the saved page reads back otherwise: %s, not %s" %
                  (megabytes, again, layer_hashes(load(painted))))
            check(again[1:] == hashes[1:] and again[0] != hashes[0],
                  "under %d MB the save changed other layers than the painted one: %s, not %s" %
                  (megabytes, again, hashes))
            ending("under %d MB: opened, painted and saved\n" % megabytes)
        else:
            check("not enough memory" in err and os.path.exists(out_path(after)) and rc == 0,
                  "under %d MB the save wrote nothing and did not say it was short of memory, or the program "
                  "stopped answering (ended with %d):\n%s" % (megabytes, rc, tail))
            ending("under %d MB: opened, the save said memory ran short\n" % megabytes)
        os.remove(work)


# What the toolkit says when a dialog it makes finds no memory: no picture
# to draw it in (the program ends as it paints), no thread to read its
# folder (it lists no files). A picture the X server cannot share it makes
# in the program's own memory, and says so: no fault of its own.
TOOLKIT_SHORT = ("Paint device returned engine == 0", "QImage: out of memory", "Thread creation error")


def case_dialogs_beside_large_page():
    """A page of 12 opaque 4096 x 4096 layers that compress well (a .ils of
    some 70 MB, 768 MB of pixels) opened under limits close to what it
    needs, painted on, then the Export, Open and Save As dialogs each
    opened and cancelled: the page opens or the program says memory is
    short; opened, every dialog gets the memory to draw itself, the program
    answers to its end, and the painted page is still there, unsaved.
    KR_DIALOG_MEMORY_LIMITS names other limits (MB, commas)."""
    if qc.sanitizer_build():
        sys.stderr.write("skipped: no address-space limit applies under the address sanitizer\n")
        return
    doc = out_path("smooth.ils")
    psd = out_path("smooth.psd")
    write_psd(psd, [dense_layer(i, noisy=0) for i in range(LAYERS)], ["L%d" % (i + 1) for i in range(LAYERS)])
    run(["window 2", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"], files=[psd])
    os.remove(psd)
    limits = [int(v) for v in os.environ.get("KR_DIALOG_MEMORY_LIMITS", "700,720,800,880,960").split(",")]
    opened = 0
    for megabytes in limits:
        name = "dialogs-%d.json" % megabytes
        rc, err = run(["pen 100 60 0.5 300 200 0.8", "answer cancel", "key Ctrl+E", "answer cancel", "key Ctrl+O",
                       "answer cancel", "key Ctrl+Shift+S", "dump %s" % name, "answer discard", "key Ctrl+Q"],
                      files=[doc], expect_rc=None, address_space=megabytes << 20)
        tail = err[-3000:]
        check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
        if "not enough memory to open" in err and not os.path.exists(out_path(name)):
            check(rc == 1, "under %d MB a refused open ended with %d:\n%s" % (megabytes, rc, tail))
            ending("under %d MB: the open said memory ran short\n" % megabytes)
            continue
        opened += 1
        short = [s for s in TOOLKIT_SHORT if s in err]
        check(not short, "under %d MB a dialog found no memory to draw itself (%s):\n%s" % (megabytes, short, tail))
        check(rc == 0 and os.path.exists(out_path(name)),
              "under %d MB the program ended with %d before its last command:\n%s" % (megabytes, rc, tail))
        after = load(name)
        check(after["modified"] and after["history"][-1:] == ["Stroke Operation"],
              "under %d MB the painted page was not kept after the dialogs: %s" % (megabytes, after["history"]))
        ending("under %d MB: opened, the dialogs drawn and cancelled\n" % megabytes)
    check(opened, "the page opened under none of the limits %s" % limits)


def session_bus():
    """A session bus of the case's own, as a desktop has one (the toolkit
    connects to it from its bus thread): the daemon and its address, or
    (None, None) where the system has no dbus-daemon."""
    import subprocess
    daemon = shutil.which("dbus-daemon")
    if not daemon:
        return None, None
    bus = subprocess.Popen([daemon, "--session", "--nofork", "--nopidfile", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    check(address, "the session bus did not start")
    return bus, address


# What the window system says when the first frame's picture finds no
# room: the picture it shares with the program, then the program's own
# (with neither the window paints into nothing and the program ends by a
# signal as it draws).
FRAME_SHORT = ("failed to mmap segment from X server", "QImage: out of memory", "Paint device returned engine == 0")


# What the last start said on its standard error.
LAST_START = {"err": ""}


def start_ending(doc, megabytes, env=None):
    """How a start with the page on its command line ends under a limit of
    that many MB: "start" (too little to start at all), "read" (a layer
    found no memory), "window" (the page read, its window refused) or
    "opened"; a start that does not end is the case's failure (the runner
    kills it after its timeout), and so is one ended by a signal."""
    name = "start-%d.json" % megabytes
    rc, err = run(["dump %s" % name, "key Ctrl+Q"], files=[doc], expect_rc=None, address_space=megabytes << 20,
                  env=env)
    LAST_START["err"] = err
    tail = err[-3000:]
    check(rc >= 0, "under %d MB the start ended by signal %d:\n%s" % (megabytes, -rc, tail))
    check("damaged" not in err, "under %d MB the good page was called damaged:\n%s" % (megabytes, tail))
    # Memory that ran out in an event handler reached the toolkit's loop:
    # the start ends with no window and no refusal of the open.
    check("caught an exception" not in err,
          "under %d MB memory ran out in an event handler, through the toolkit's loop:\n%s" % (megabytes, tail))
    if os.path.exists(out_path(name)):
        d = load(name)
        os.remove(out_path(name))
        check(rc == 0 and d["canvas"] == [SIDE, SIDE] and len(d["layers"]) == START_LAYERS,
              "under %d MB the page opened as %s with %d layers, the program ended with %d:\n%s" %
              (megabytes, d["canvas"], len(d["layers"]), rc, tail))
        short = [s for s in FRAME_SHORT if s in err]
        check(not short, "under %d MB the window's first frame found no room for its picture (%s):\n%s" %
              (megabytes, short, tail))
        return "opened"
    refusals = [line for line in err.splitlines() if "failed:" in line]
    check(rc == 1 and len(refusals) == 1 and "memory" in refusals[0],
          "under %d MB the start ended with %d, not with 1 and a word of memory:\n%s" % (megabytes, rc, tail))
    if "too little memory to start" in refusals[0]:
        return "start"
    check('step "open" failed: %s: ' % doc in refusals[0] and "not enough memory to open" in refusals[0],
          "under %d MB the start ended with a refusal that is not the open's:\n%s" % (megabytes, tail))
    return "read" if "its layer" in refusals[0] else "window"


# The page a file manager opens in the start cases: 20 painted layers of
# SIDE x SIDE that store compactly (a .ils of some 150 MB).
START_LAYERS = 20


def start_edges(doc, env, platform):
    """The page's starts on one platform under limits about the edges where
    they change (each checked by start_ending); answers {MB: ending}.

    The edges follow the machine (the program's own threads take room
    beside the page). The page opened against one refused is found from
    some 256 MB above what the start says it needs, in steps of 32 MB and
    then by halving, and walked in steps of 1 MB about it. On the X
    server, where the window's picture is shared with it, the walk goes on
    8 to 20 MB above that edge in steps of 3, where the room the first
    frame finds is least (the page's layers expanded as the window first
    draws it take what the window's check left); and the limits just above
    the least the start says it needs, where the window system's plugin
    starts in what the kernel left, are walked in steps of 1 MB.
    KR_START_MEMORY_STEP (MB) walks instead every such step from below
    that least to 128 MB past the page's edge, KR_START_MEMORY_RUNS times
    each."""
    import re
    endings = {}

    def ends(megabytes):
        if megabytes not in endings:
            endings[megabytes] = start_ending(doc, megabytes, env)
            ending("%s, under %d MB: %s\n" % (platform, megabytes, endings[megabytes]))
        return endings[megabytes]

    check(ends(256) == "start", "on %s under 256 MB the page ends as %s" % (platform, endings[256]))
    said = re.search(r"too little memory to start: it needs about (\d+) MB", LAST_START["err"])
    check(said, "under 256 MB the start did not say how much it needs:\n%s" % LAST_START["err"][-2000:])
    least = int(said.group(1))
    if platform == "xvfb":
        for megabytes in (least, least + 1):
            ends(megabytes)
    # A limit it opens under and one 32 MB below that it does not.
    high = least + 256
    if ends(high) == "opened":
        while high - 32 > least and ends(high - 32) == "opened":
            high -= 32
        low = high - 32
    else:
        while ends(high) != "opened":
            check(high < 8192, "on %s under %d MB the page ends as %s" % (platform, high, endings[high]))
            high += 32
        low = high - 32
    while high - low > 2:
        middle = (low + high) // 2
        if ends(middle) == "opened":
            high = middle
        else:
            low = middle
    step = int(os.environ.get("KR_START_MEMORY_STEP", "0"))
    runs = int(os.environ.get("KR_START_MEMORY_RUNS", "1"))
    if step:
        walk = list(range(least - 4, high + 129, step))
    else:
        walk = list(range(high - 1, high + 2))
        if platform == "xvfb":
            walk += list(range(high + 8, high + 21, 3))
    for megabytes in walk:
        ends(megabytes)
        for _ in range(1, runs):
            del endings[megabytes]
            ends(megabytes)
    check(ends(max(walk)) == "opened", "on %s the page did not open under %d MB" % (platform, max(walk)))
    return endings


def case_page_opened_at_start():
    """A page of 20 painted 4096 x 4096 layers named on the command line, as
    a file manager opens it, under limits on the address space about the
    edges where its start changes (start_edges), on Qt's offscreen
    platform and, run on the X server, there too: each start ends soon,
    with the page in its window (its first frame drawn with room for its
    picture), with the open's refusal that names memory, or with the
    start's own word that memory is too little; never a signal (the window
    system's plugin that finds no room as the window system starts, the
    window's picture not made as it is first drawn), nor a window's making
    left waiting for a thread of the toolkit that found no room. The
    program runs beside a session bus of its own, as on a desktop."""
    if qc.sanitizer_build():
        sys.stderr.write("skipped: no address-space limit applies under the address sanitizer\n")
        return
    doc = out_path("painted.ils")
    psd = out_path("painted.psd")
    write_psd(psd, [dense_layer(i, noisy=0) for i in range(START_LAYERS)],
              ["L%d" % (i + 1) for i in range(START_LAYERS)])
    run(["window 2", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"], files=[psd])
    os.remove(psd)
    bus, address = session_bus()
    asked = qc.ARGS.platform
    try:
        # One page for both: the platform the runner starts the program on
        # is switched between them.
        for platform in ["offscreen"] + (["xvfb"] if asked == "xvfb" else []):
            qc.ARGS.platform = platform
            env = qc.environment()
            if address:
                env["DBUS_SESSION_BUS_ADDRESS"] = address
            start_edges(doc, env, platform)
    finally:
        qc.ARGS.platform = asked
        if bus:
            bus.terminate()
            bus.wait(timeout=30)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    qc.main()
