#!/usr/bin/env python3
"""Walks every resource the code names where the name is written out (a
group path "ui|<add-in>|<group>" with an image, cursor or colour name, in
one call or through a constant of its file) and every resource file the
kits name, and checks that the kits hold each one:

    check_kit.py <source root> [<the program's Resources/ui folder>]

The kits are the .res files of host/resources/ui/<add-in>/ and
host/core/ui/<add-in>/; a group path resolves to the group of that name in
the add-in's files. Names the code makes at run time (a state appended to a
prefix) are listed as such, with the group each is looked up in. Prints
what is missing and exits 1 when anything is. With the program's folder,
every file of the kits must be there too, as it is in the tree.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

KINDS = {"image": "image", "cursor": "cursor", "color": "color"}


def load_kits(root):
    """group path -> {"image": {name: file}, "cursor": ..., "color": ...}, and
    the files every image and cursor names, with the folder they lie in."""
    groups, files = {}, []
    for base in ("host/resources/ui", "host/core/ui"):
        top = os.path.join(root, base)
        if not os.path.isdir(top):
            continue
        for addin in sorted(os.listdir(top)):
            folder = os.path.join(top, addin)
            if not os.path.isdir(folder):
                continue
            for name in sorted(os.listdir(folder)):
                if not name.endswith(".res"):
                    continue
                tree = ET.parse(os.path.join(folder, name)).getroot()

                def walk(node, path):
                    entry = groups.setdefault(path, {k: {} for k in KINDS})
                    for child in node:
                        if child.tag == "group":
                            walk(child, path + "|" + child.get("name"))
                        elif child.tag in KINDS:
                            entry[child.tag][child.get("name")] = child.get("file")
                            if child.get("file"):
                                files.append((os.path.join(folder, child.get("file")), path, child.get("name")))
                walk(tree, "ui|" + addin)
    return groups, files


CALL = re.compile(r"\b(getImage|getCursor|findImage|findCursor|findColor)\s*\(\s*"
                  r"(?P<group>[A-Za-z_][\w:]*(?:\s*\(\s*(?:\"[^\"]*\"|[A-Za-z_]\w*)\s*\))?|\"[^\"]*\")\s*,\s*"
                  r"(?:(?:krString::CString|cs|chText|CString)\s*\(\s*)?(?P<name>\"[^\"]*\"|[A-Za-z_]\w*)")
CONSTANT = re.compile(r"(?:const\s+char\s*\*\s*const|(?:inline\s+)?constexpr\s+const\s+char\s*\*)\s+(\w+)\s*=\s*\"(ui\|[^\"]+)\"")
LOCAL = re.compile(r"(?:krString::)?CString\s+(\w+)\s*\(\s*(?:\"(ui\|[^\"]+)\"|(\w+))\s*\)")
NODE = re.compile(r"findClosestNode\(\s*(?:krString::CString\(\s*)?(\"ui\|[^\"]+\"|\w+)")
MEMBER = re.compile(r"->find(Image|Cursor|Color)\(\s*(?:krString::CString\(\s*)?\"([^\"]+)\"")
LIST = re.compile(r"\b(getImages|getCursors)\(\s*(?:krString::CString\(\s*)?(\"ui\|[^\"]+\"|\w+)")
PUSHED = re.compile(r"push_back\(\s*krString::CString\(\s*\"([^\"]+)\"\s*\)\s*\)")
HELPER = re.compile(r"\bcursor\(\s*\"(ui\|[^\"]+)\"\s*,\s*\"([^\"]+)\"\s*\)")
SET_RESOURCES = re.compile(r"setResources\(\s*krString::CString\(\s*(\w+|\"ui\|[^\"]+\")\s*\)\s*,"
                           + r"\s*,".join([r"\s*krString::CString\(\s*\"([^\"]+)\"\s*\)"] * 3))
LOOK = re.compile(r"HandleLook\s+\w+\(\s*(\w+)\s*,\s*\{([^}]*)\}")
MASK = re.compile(r"\b(?:xfMask|loadMask)\(\s*(?:krString::CString\(\s*)?\"([^\"]+)\"")
# Names the code makes at run time, as it makes them: group -> (kind, names).
RUN_TIME = {
    "src/AddIns/Illustration/CurveTools/CurveEditHandles.cpp": [
        ("image", "ui|epIllustration|KCurveEdit", [p + s for p in ("slider_", "slider_end_")
                                                  for s in ("passive", "hover", "active")])],
    "src/AddIns/Illustration/Manipulators/HueWheels.cpp": [
        ("image", "ui|epIllustration|ColorReplaceManip",
         [w + s for w in ("hue_wheel", "hue_wheel_thin")
          for s in ("", "_invisible", "_hover", "_inactive", "_inactive_hover")])],
    "src/AddIns/Illustration/Manipulators/RulerManip.cpp": [
        ("color", "ui|epIllustration|RulerManip", ["mark-normal", "digit-normal", "digit-highlighted"])],
    "src/AddIns/Illustration/Manipulators/ScaleManips.cpp": [
        ("image", "ui|epIllustration|TransformManipWarp",
         [p + s for p in ("scale_x", "scale_y", "scale_bi") for s in ("_default", "_highlight", "_inactive")])],
}
STRING_NAME = re.compile(r"(?:krString::)?CString\s+(\w+)\s*\(\s*\"([^\"|]+)\"\s*\)")


def header_constants(root):
    """Group paths the headers name: constant -> path."""
    out = {}
    for base in ("src", "host"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, base)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("tests", "bench", "fuzz") and not d.startswith("."))
            for f in sorted(filenames):
                if f.endswith(".h"):
                    text = open(os.path.join(dirpath, f), encoding="utf-8", errors="replace").read()
                    if "ui|" in text:
                        out.update(CONSTANT.findall(text))
    return out


def scan(root):
    """(file, line, kind, group, name) for each written-out lookup, and the
    lookups whose name is made at run time."""
    found, dynamic = [], []
    shared = header_constants(root)
    for base in ("src", "host", "platform"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, base)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("tests", "bench", "fuzz") and not d.startswith("."))
            for f in sorted(filenames):
                if not f.endswith(".cpp"):
                    continue
                path = os.path.join(dirpath, f)
                text = open(path, encoding="utf-8", errors="replace").read()
                if "ui|" not in text:
                    continue
                constants = dict(shared)
                constants.update(CONSTANT.findall(text))
                for var, literal, other in LOCAL.findall(text):
                    if literal:
                        constants.setdefault(var, literal)
                    elif other in constants:
                        constants.setdefault(var, constants[other])
                names = dict(STRING_NAME.findall(text))
                # A node found for a group, then asked for its members by name.
                for m in NODE.finditer(text):
                    g = m.group(1)
                    group = g[1:-1] if g.startswith('"') else constants.get(g)
                    if not group:
                        continue
                    body = text[m.end():m.end() + 1500]
                    stop = NODE.search(body)
                    body = body[:stop.start()] if stop else body
                    for kind, name in MEMBER.findall(body):
                        line = text.count("\n", 0, m.start()) + 1
                        found.append(("%s:%d" % (os.path.relpath(path, root), line), kind.lower(), group, name))
                # Lists of names asked of one group at once.
                for m in LIST.finditer(text):
                    g = m.group(2)
                    group = g[1:-1] if g.startswith('"') else constants.get(g)
                    before = text[max(0, m.start() - 600):m.start()]
                    line = text.count("\n", 0, m.start()) + 1
                    for name in PUSHED.findall(before):
                        found.append(("%s:%d" % (os.path.relpath(path, root), line),
                                      "image" if m.group(1) == "getImages" else "cursor", group, name))
                # A button given its group and its three images.
                for m in SET_RESOURCES.finditer(text):
                    g = m.group(1)
                    group = g[1:-1] if g.startswith('"') else constants.get(g)
                    for name in m.groups()[1:]:
                        found.append(("%s:%d" % (os.path.relpath(path, root), text.count("\n", 0, m.start()) + 1),
                                      "image", group, name))
                # A handle's look: its group and its images.
                for m in LOOK.finditer(text):
                    group = constants.get(m.group(1))
                    for name in re.findall(r"\"([^\"]+)\"", m.group(2)):
                        found.append(("%s:%d" % (os.path.relpath(path, root), text.count("\n", 0, m.start()) + 1),
                                      "image", group, name))
                # The transform handles' masks.
                for name in MASK.findall(text):
                    found.append((os.path.relpath(path, root), "image", "ui|epCommonModel|XFormManip", name))
                # The text handles' cursor("group", "name").
                for g, name in HELPER.findall(text):
                    line = 0
                    found.append((os.path.relpath(path, root), "cursor", g, name))
                for m in CALL.finditer(text):
                    kind = {"getImage": "image", "findImage": "image", "getCursor": "cursor",
                            "findCursor": "cursor", "findColor": "color"}[m.group(1)]
                    g = m.group("group")
                    inner = re.search(r"\(\s*(\"[^\"]*\"|\w+)\s*\)", g)
                    g = inner.group(1) if inner else g
                    group = g[1:-1] if g.startswith('"') else constants.get(g)
                    n = m.group("name")
                    name = n[1:-1] if n.startswith('"') else names.get(n)
                    line = text.count("\n", 0, m.start()) + 1
                    where = "%s:%d" % (os.path.relpath(path, root), line)
                    if group and group.startswith("ui|") and name:
                        found.append((where, kind, group, name))
                    elif group and group.startswith("ui|"):
                        dynamic.append((where, kind, group))
                for kind, group, made in RUN_TIME.get(os.path.relpath(path, root), []):
                    for name in made:
                        found.append((os.path.relpath(path, root) + " (made at run time)", kind, group, name))
    return found, dynamic


RESOURCE_FILE = re.compile(r"resourceFile\(\s*(?:krString::IString\(\s*)?u?\"([^\"%]+)\"")
# Names of resource files the code formats: file -> names.
FORMATTED = {
    "src/AddIns/Illustration/DocumentModel/BackgroundLayer.cpp": ["paper%d.png" % n for n in range(1, 7)],
}


def resource_files(root):
    out = []
    for base in ("src", "host"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, base)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("tests", "bench", "fuzz") and not d.startswith("."))
            for f in sorted(filenames):
                if not f.endswith(".cpp"):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root)
                text = open(path, encoding="utf-8", errors="replace").read()
                for m in RESOURCE_FILE.finditer(text):
                    out.append(("%s:%d" % (rel, text.count("\n", 0, m.start()) + 1), m.group(1)))
                for name in FORMATTED.get(rel, []):
                    out.append((rel + " (formatted)", name))
    return out


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    groups, files = load_kits(root)
    found, dynamic = scan(root)
    missing = []
    for where, kind, group, name in found:
        entry = groups.get(group)
        if entry is None or name not in entry[kind]:
            missing.append("%s: %s %s|%s" % (where, kind, group, name))
    for path, group, name in files:
        if not os.path.isfile(path):
            missing.append("%s|%s: the file %s" % (group, name, os.path.relpath(path, root)))
    # The files the code reads from the resource folder by name: the
    # background's papers and the like lie in host/resources/papers, the
    # rest below host/resources.
    for where, name in resource_files(root):
        if not any(os.path.isfile(os.path.join(root, base, name))
                   for base in ("host/resources/papers", "host/resources")):
            missing.append("%s: the resource file %s" % (where, name))
    if len(sys.argv) == 3:
        installed = os.path.abspath(sys.argv[2])
        kits = [(os.path.join(root, base, addin), os.path.join("ui", addin))
                for base in ("host/resources/ui", "host/core/ui")
                for addin in (sorted(os.listdir(os.path.join(root, base))) if os.path.isdir(os.path.join(root, base))
                              else [])]
        kits.append((os.path.join(root, "host/resources/papers"), ""))
        for folder, below in kits:
            if not os.path.isdir(folder):
                continue
            for dirpath, dirnames, filenames in os.walk(folder):
                dirnames.sort()
                for name in sorted(filenames):
                    if not name.endswith((".res", ".png")):
                        continue
                    inner = os.path.relpath(os.path.join(dirpath, name), folder)
                    there = os.path.join(installed, below, inner)
                    source = os.path.join(dirpath, name)
                    if not os.path.isfile(there) or open(there, "rb").read() != open(source, "rb").read():
                        missing.append("the program's resource folder: %s is not %s"
                                       % (os.path.relpath(there, installed), os.path.relpath(source, root)))
    print("%d resources named in the code, %d files named by the kits, %d names made at run time"
          % (len(found), len(files), len(dynamic)))
    # Every look-up with a name made at run time has its names listed.
    listed = {f for f in RUN_TIME}
    for where, kind, group in dynamic:
        if where.split(":")[0] not in listed and "XFormManip" not in group:
            missing.append("%s: %s names made at run time in %s are not listed" % (where, kind, group))
    for m in missing:
        print("missing: " + m)
    if missing:
        return 1
    print("passed: every resource the code names is in the kits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
