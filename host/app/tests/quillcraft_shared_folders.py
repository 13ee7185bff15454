#!/usr/bin/env python3
"""Workflows of the desktop program in folders people share: the real
quillcraft on a display, started as the users who share them (root runs
the cases and gives each run its user), its files checked against what
the system and the shell make there.

    quillcraft_shared_folders.py --binary B --platform offscreen|xvfb --case NAME
                                 --out DIR --references DIR
"""
import os
import shlex
import shutil
import struct
import subprocess
import sys

import quillcraft_case as qc
from quillcraft_case import check, out_path, ramp_stroke, run
from quillcraft_files import RED_PEN, red_rows, wrapped_binary

OWNER, MEMBER, SHARED_GROUP = 1235, 1234, 1300


def needs_users():
    """Whether the runs can take other users; says why not where they cannot."""
    if os.geteuid() != 0:
        sys.stderr.write("skipped: needs root to run the program as the users who share the folder\n")
        return False
    probe = subprocess.run(["setpriv", "--reuid=%d" % MEMBER, "--regid=%d" % MEMBER, "--clear-groups", "test", "-x",
                            qc.ARGS.binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        sys.stderr.write("skipped: uid %d cannot run %s\n" % (MEMBER, qc.ARGS.binary))
        return False
    # The runs' scripts and pictures lie in the case's folder, their
    # working folder.
    os.chmod(qc.ARGS.out, 0o777)
    return True


def as_user(uid, gid, groups=(), before=()):
    """The program as uid:gid with the extra groups, in a home, runtime and
    temporary folder of that user's own (the words `before` the program in
    its command): the binary to start and its environment."""
    name = "user-%d" % uid
    home, runtime, tmp = out_path(name + "-home"), out_path(name + "-runtime"), out_path(name + "-tmp")
    if before:
        name += "-" + os.path.basename(before[0])
    for folder in (home, os.path.join(home, ".config"), runtime, tmp):
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chown(folder, uid, gid)
    groups_option = "--groups=" + ",".join(str(g) for g in groups) if groups else "--clear-groups"
    command = list(before) + ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, groups_option, qc.ARGS.binary]
    binary = wrapped_binary(name + ".sh", ["#!/bin/sh", "exec %s \"$@\"" % " ".join(shlex.quote(w) for w in command)])
    env = qc.environment()
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": runtime,
                "TMPDIR": tmp})
    return binary, env


def run_as(user, lines, files=(), expect_rc=0):
    binary, env = user
    kept = qc.ARGS.binary
    qc.ARGS.binary = binary
    try:
        return run(lines, files=files, env=env, expect_rc=expect_rc)
    finally:
        qc.ARGS.binary = kept


def asked(err):
    return [l for l in err.splitlines() if l.startswith("quillcraft: asked ")]


def access_list(entries):
    """An access list as the system keeps it (system.posix_acl_access and
    _default): (tag, permissions, id) each."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries)


TAGS = {0x01: "user::", 0x02: "user:%d:", 0x04: "group::", 0x08: "group:%d:", 0x10: "mask::", 0x20: "other::"}


def list_text(blob):
    """The list as getfacl writes it, entry by entry."""
    if not blob:
        return "(none)"
    words = []
    for at in range(4, len(blob), 8):
        tag, perm, ident = struct.unpack("<HHI", blob[at:at + 8])
        rights = "".join(c if perm & bit else "-" for c, bit in (("r", 4), ("w", 2), ("x", 1)))
        words.append((TAGS[tag] % ident if "%d" in TAGS[tag] else TAGS[tag]) + rights)
    return ",".join(words)


def access_of(path):
    try:
        return os.getxattr(path, "system.posix_acl_access")
    except OSError:
        return b""


def case_files_default_access_list():
    """A folder of uid 1234 shared with uid 1235, whose default access
    list gives uid 1235 read and write on the files made in it (setfacl
    -m u:1235:rwx -d -m u:1235:rw): Save As of a new document and an export
    of a PNG there by uid 1234 make files with the list and mode of a file
    the shell makes there as the same user, and uid 1235's save of the
    document holds."""
    if not needs_users():
        return
    folder = out_path("shared")
    os.makedirs(folder)
    os.chown(folder, MEMBER, MEMBER)
    os.chmod(folder, 0o755)
    # user::rwx, user:1235:rwx (rw- by default), group::r-x, mask::rwx, other::r-x
    try:
        os.setxattr(folder, "system.posix_acl_access",
                    access_list([(0x01, 7, 0xffffffff), (0x02, 7, OWNER), (0x04, 5, 0xffffffff),
                                 (0x10, 7, 0xffffffff), (0x20, 5, 0xffffffff)]))
        os.setxattr(folder, "system.posix_acl_default",
                    access_list([(0x01, 7, 0xffffffff), (0x02, 6, OWNER), (0x04, 5, 0xffffffff),
                                 (0x10, 7, 0xffffffff), (0x20, 5, 0xffffffff)]))
    except OSError as e:
        check(False, "the test folder keeps no access lists: %s" % e)
    shell = os.path.join(folder, "shell.txt")
    subprocess.run(["setpriv", "--reuid=%d" % MEMBER, "--regid=%d" % MEMBER, "--clear-groups", "sh", "-c",
                    ": > \"$0\"", shell], check=True)
    wanted, wanted_mode = access_of(shell), os.stat(shell).st_mode & 0o7777
    check("user:%d:rw-" % OWNER in list_text(wanted) and "mask::rw-" in list_text(wanted),
          "the shell's new file has the list %s" % list_text(wanted))
    doc, png = os.path.join(folder, "doc.ils"), os.path.join(folder, "doc.png")
    member = as_user(MEMBER, MEMBER)
    run_as(member, ["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % doc,
                    "key Ctrl+Shift+S", "answer %s" % png, "key Ctrl+E", "key Ctrl+Q"])
    for path in (doc, png):
        check(os.path.exists(path), "%s was not made" % os.path.basename(path))
        st = os.stat(path)
        check(access_of(path) == wanted and st.st_mode & 0o7777 == wanted_mode,
              "%s has the list %s, mode %o; the shell's new file %s, mode %o"
              % (os.path.basename(path), list_text(access_of(path)), st.st_mode & 0o7777, list_text(wanted),
                 wanted_mode))
        check(st.st_uid == MEMBER, "%s is of uid %d" % (os.path.basename(path), st.st_uid))
    check(sorted(os.listdir(folder)) == ["doc.ils", "doc.png", "shell.txt"],
          "the saves left %s in the folder" % sorted(os.listdir(folder)))
    # The user the list names writes the document as its own.
    other = as_user(OWNER, OWNER)
    run_as(other, RED_PEN + ["pen " + " ".join("%.1f 400 0.8" % (60 + 10 * i) for i in range(30)), "key Ctrl+S",
                             "key Ctrl+Q"], files=[doc])
    run(["shot saved.png", "key Ctrl+Q"], files=[doc])
    check(any(abs(r - 400) < 8 for r in red_rows("saved.png")),
          "uid %d's save of the document through its list did not hold" % OWNER)


def case_files_cut_shared():
    """uid 1235's document (1235:1300, mode 0664) in a sticky folder of the
    group, painted over by uid 1234, a member of the group, whose save
    writes it in place and is stopped midway (killed at its second write
    into the file): the owner's File > Open of it by a relative path says
    once where the old contents are kept, and that copy opens, as the page
    it holds, for the owner and for the member alike."""
    if not needs_users():
        return
    if not shutil.which("strace"):
        check(False, "strace, which stops the save midway, is not installed")
    folder = out_path("sticky")
    os.makedirs(folder)
    os.chown(folder, 0, SHARED_GROUP)
    os.chmod(folder, 0o1775)
    doc = os.path.join(folder, "doc.ils")
    made = out_path("made.ils")
    run(["key Ctrl+Shift+N", "window 2"] + RED_PEN + [ramp_stroke(), "answer %s" % made, "key Ctrl+Shift+S",
         "key Ctrl+Q"])
    shutil.copyfile(made, doc)
    os.chown(doc, OWNER, SHARED_GROUP)
    os.chmod(doc, 0o664)
    old = open(doc, "rb").read()
    # Enough paint that the new contents take more than one write.
    strokes = ["choose brush Pen", "set brushSize 60"] + [
        "pen " + " ".join("%.1f %d 0.9" % (20 + 12 * i, 40 + 45 * row) for i in range(60)) for row in range(16)]
    stop = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", doc, "-e", "trace=write",
            "-e", "inject=write:signal=SIGKILL:when=2"]
    member = as_user(MEMBER, MEMBER, [SHARED_GROUP], before=stop)
    rc, _ = run_as(member, strokes + ["key Ctrl+S", "key Ctrl+Q"], files=[doc], expect_rc=None)
    check(rc == -9 or rc == 137, "the member's save was not stopped midway (exit %s)" % rc)
    cut = open(doc, "rb").read()
    check(cut != old and len(cut) > 0, "the save stopped before it wrote into the document")
    kept = [n for n in os.listdir(folder) if n.startswith(".doc.ils.") and n.endswith(".1.tmp")]
    check(len(kept) == 1, "the stopped save left %s beside the document" % sorted(os.listdir(folder)))
    copy = os.path.join(folder, kept[0])
    check(open(copy, "rb").read() == old, "the copy beside the document is not its old contents")
    st = os.stat(copy)
    check(st.st_gid == SHARED_GROUP and st.st_mode & 0o7777 == 0o664,
          "the copy is %d:%d mode %o, the document %d:%d mode 664"
          % (st.st_uid, st.st_gid, st.st_mode & 0o7777, OWNER, SHARED_GROUP))
    owner = as_user(OWNER, OWNER)
    relative = os.path.relpath(doc, qc.ARGS.out)
    sentence = "the contents it held before are kept whole in "
    for how, lines, files in (("File > Open", ["answer %s" % relative, "answer ok", "key Ctrl+O", "key Ctrl+Q"], []),
                              ("the command line", ["answer ok", "key Ctrl+Q"], [relative])):
        _, err = run_as(owner, lines, files=files, expect_rc=None)
        said = [l for l in asked(err) if relative + ":" in l]
        check(len(said) == 1 and said[0].count(sentence) == 1 and said[0].count(kept[0]) == 1,
              "the owner's open of the cut document through %s said %s" % (how, asked(err)))
        named = said[0][said[0].index(sentence) + len(sentence):]
        named = named[:named.index(".1.tmp") + len(".1.tmp")]
        check(os.path.samefile(named, copy), "the open named %s, not the copy %s" % (named, copy))
    for who, uid, user in (("the owner", OWNER, owner), ("the member", MEMBER, as_user(MEMBER, MEMBER, [SHARED_GROUP]))):
        shot = "copy-%d.png" % uid
        _, err = run_as(user, ["answer %s" % named, "key Ctrl+O", "window 2", "shot %s" % shot, "key Ctrl+Q"])
        check(not asked(err) and red_rows(shot), "%s's open of the copy did not show its page: %s" % (who, asked(err)))


def case_files_trusted_attributes():
    """A document and a picture of uid 1234 that root gave a trusted.*
    attribute, which their owner cannot see: the owner's Ctrl+S and export
    over them keep it, and the new contents. A document with attributes
    its owner sees only is still replaced whole, and keeps them."""
    if not needs_users():
        return
    folder = out_path("own")
    os.makedirs(folder)
    os.chown(folder, MEMBER, MEMBER)
    doc, png, seen = (os.path.join(folder, n) for n in ("doc.ils", "doc.png", "seen.ils"))
    run(["key Ctrl+Shift+N", "window 2", "answer %s" % doc, "key Ctrl+Shift+S", "answer %s" % png, "key Ctrl+E",
         "key Ctrl+Q"])
    shutil.copyfile(doc, seen)
    try:
        for path in (doc, png):
            os.setxattr(path, "trusted.quillcraft-index", b"root's")
    except OSError as e:
        check(False, "the test folder keeps no trusted attributes: %s" % e)
    os.setxattr(seen, "user.origin", b"scanner")
    inode = {}
    for path in (doc, png, seen):
        os.chown(path, MEMBER, MEMBER)
        inode[path] = os.stat(path).st_ino
    owner = as_user(MEMBER, MEMBER)
    paint = RED_PEN + ["pen " + " ".join("%.1f 400 0.8" % (60 + 10 * i) for i in range(30))]
    run_as(owner, paint + ["key Ctrl+S", "answer %s" % png, "answer yes", "key Ctrl+E", "key Ctrl+Q"], files=[doc])
    run_as(owner, paint + ["key Ctrl+S", "key Ctrl+Q"], files=[seen])
    for path in (doc, png):
        try:
            value = os.getxattr(path, "trusted.quillcraft-index")
        except OSError as e:
            value = str(e)
        check(value == b"root's", "%s lost its trusted attribute: %s" % (os.path.basename(path), value))
        check(os.stat(path).st_uid == MEMBER, "%s changed owner" % os.path.basename(path))
    check(os.getxattr(seen, "user.origin") == b"scanner", "seen.ils lost its attribute")
    check(os.stat(seen).st_ino != inode[seen], "seen.ils was written in place, not replaced whole")
    for path in (doc, seen, png):
        shot = "saved-%s.png" % os.path.basename(path)
        if path == png:
            run(["answer %s" % png, "key Ctrl+O", "window 2", "shot %s" % shot, "key Ctrl+Q"])
        else:
            run(["shot %s" % shot, "key Ctrl+Q"], files=[path])
        check(red_rows(shot), "%s does not hold the new paint" % os.path.basename(path))
    check(sorted(os.listdir(folder)) == ["doc.ils", "doc.png", "seen.ils"],
          "the saves left %s in the folder" % sorted(os.listdir(folder)))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
