#!/usr/bin/env bash
# Checks that every source of a unity build compiles on its own: a batch
# hands each source the headers of the sources before it, so a missing
# include only shows in a build without batches. Each source after the first
# of its batch is parsed alone (-fsyntax-only) with its batch's flags, after
# the build (generated headers exist then), KR_JOBS at a time. The batch's
# own precompiled test-framework header is left out: a build without batches
# has none.
#
# Two things keep it cheap without hiding a missing include:
# - The system headers a source includes first, before any code of its own
#   (the test framework, mostly), come from a precompiled header: its
#   batch's when it begins with all that one holds, else one shared by the
#   sources of its program that begin with the same ones. Only headers the
#   source includes itself before its own code are precompiled, so the rest
#   sees the same text as alone; a header it forgets is in none.
# - A source that passed is not parsed again while its flags, its text and
#   every file its parse read are unchanged (hashes of the files the
#   compiler's dependency output lists). The records live in the compiler
#   cache's folder (so CI keeps them with it), are not read when
#   CCACHE_RECACHE is set, and a run of every source drops those of sources
#   or flags gone; KR_INCLUDE_CHECK_CACHE names another folder, empty turns
#   them off.
#   include-check.sh <build dir> [regex of the sources to check]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${KR_INCLUDE_CHECK_CACHE+x}" ]; then
    KR_INCLUDE_CHECK_CACHE="${CCACHE_DIR:-$HOME/.cache/quillcraft-ccache}/include-check"
fi
exec python3 - "$1/compile_commands.json" "${KR_JOBS:-$(nproc)}" "${2:-}" "$here" \
    "$KR_INCLUDE_CHECK_CACHE" <<'EOF'
import hashlib, json, os, re, shlex, subprocess, sys, tempfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

db, jobs, pattern, root, cache_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
root = os.path.realpath(root)
# At least this many sources share a precompiled header.
PCH_USERS = 3


def batch_flags(entry, unit):
    """The batch's flags without its own precompiled header, and the flags
    that name that header with the system headers it holds."""
    args, flags, pch, i = shlex.split(entry["command"]), [], [], 0
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        # "-Xclang -include-pch -Xclang X", "-Xclang -include -Xclang X"
        # (clang) or "-include X" (gcc).
        if a == "-Xclang" and i + 3 < len(args) and args[i + 1] in ("-include-pch", "-include") \
                and "cmake_pch" in args[i + 3]:
            pch += args[i:i + 4]
            i += 4
            continue
        if a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            pch += args[i:i + 2]
            i += 2
            continue
        if a in ("-Winvalid-pch", "-fpch-instantiate-templates"):
            pch.append(a)
        elif a not in ("-c", "-MD", "-MMD") and a != unit:
            flags.append(a)
        i += 1
    held = frozenset()
    texts = [x for x in pch if x.endswith("cmake_pch.hxx")]
    if texts:
        try:
            held = frozenset(re.findall(r"^#include <([^>]+)>", open(texts[0]).read(), re.M))
        except OSError:
            pch = []
    return flags, (tuple(pch), held) if held else None


checks, batch_pch = [], {}
for e in json.load(open(db)):
    unit = e["file"]
    if "/Unity/" not in unit:
        continue  # compiled alone already
    flags, pch = batch_flags(e, unit)
    sources = re.findall(r'^#include "([^"]+)"', open(unit).read(), re.M)
    for s in sources[1:]:
        if re.search(pattern, s):
            checks.append((e["directory"], s, flags))
            if pch:
                batch_pch[len(checks) - 1] = pch

INCLUDE = re.compile(r'#\s*include\s*([<"])([^>"]+)[>"]\s*$')
IFNDEF = re.compile(r'#\s*ifndef\s+(\w+)\s*$')
DEFINE = re.compile(r'#\s*define\s+(\w+)\s*$')


def include_dirs(flags, cwd):
    dirs, i = [], 0
    while i < len(flags):
        a = flags[i]
        for opt in ("-I", "-isystem", "-iquote"):
            if a == opt and i + 1 < len(flags):
                dirs.append(flags[i + 1]); i += 1
            elif a.startswith(opt) and len(a) > len(opt):
                dirs.append(a[len(opt):])
        i += 1
    return [os.path.join(cwd, d) for d in dirs]


def leading_system_includes(path, dirs, out, top):
    """Appends the <...> includes the file begins with (through a quoted
    include it begins with, after that header's guard) to out; answers
    whether the file held nothing else, so the caller may go on."""
    try:
        text = open(path, errors="replace").read()
    except OSError:
        return False
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    lines = [l.split("//")[0].strip() for l in text.splitlines()]
    lines = [l for l in lines if l]
    i = 0
    if not top and lines:
        if re.match(r"#\s*pragma\s+once$", lines[0]):
            i = 1
        elif len(lines) > 1 and IFNDEF.match(lines[0]) and DEFINE.match(lines[1]) \
                and IFNDEF.match(lines[0]).group(1) == DEFINE.match(lines[1]).group(1):
            i = 2
    for line in lines[i:]:
        m = INCLUDE.match(line)
        if not m:
            return False
        if m.group(1) == "<":
            out.append(m.group(2))
            continue
        found = [p for p in [os.path.join(os.path.dirname(path), m.group(2))] +
                 [os.path.join(d, m.group(2)) for d in dirs] if os.path.isfile(p)]
        if not found or not leading_system_includes(found[0], dirs, out, False):
            return False
    return True


def sha(data):
    return hashlib.sha256(data).hexdigest()


file_hashes = {}


def file_hash(path):
    if path not in file_hashes:
        try:
            file_hashes[path] = sha(open(path, "rb").read())
        except OSError:
            file_hashes[path] = "missing"
    return file_hashes[path]


def portable(text):
    # Keys and records name files below the checkout relatively, so that a
    # clone in another folder finds them.
    return text.replace(root + "/", "@/")


def read_deps(depfile, cwd):
    try:
        text = open(depfile).read()
    except OSError:
        return None
    text = text.split(":", 1)[1] if ":" in text else ""
    names = re.findall(r"(?:\\ |[^\s\\])+", text.replace("\\\n", " "))
    return sorted({os.path.realpath(os.path.join(cwd, n.replace("\\ ", " "))) for n in names})


compiler = checks[0][2][0] if checks else "c++"
version = subprocess.run([compiler, "--version"], stdout=subprocess.PIPE, text=True).stdout


def cache_key(c):
    return sha(portable("\0".join([version] + c[2] + [os.path.realpath(os.path.join(c[0], c[1]))])).encode())


def cached(c):
    if not cache_dir or os.environ.get("CCACHE_RECACHE"):
        return False
    try:
        record = json.load(open(os.path.join(cache_dir, cache_key(c))))
    except (OSError, ValueError):
        return False
    return all(file_hash(p.replace("@/", root + "/", 1) if p.startswith("@/") else p) == h
               for p, h in record)


def remember(c, deps):
    if not cache_dir or not deps:
        return
    # The precompiled header and its text are this run's own; the files it
    # read are listed anyway.
    record = [[portable(p), file_hash(p)] for p in deps if not p.startswith(work + "/")]
    tmp = os.path.join(cache_dir, ".%s.%d" % (cache_key(c), os.getpid()))
    try:  # a record that cannot be kept only costs a parse next time
        os.makedirs(cache_dir, exist_ok=True)
        with open(tmp, "w") as f:
            json.dump(record, f)
        os.replace(tmp, os.path.join(cache_dir, cache_key(c)))
    except OSError:
        pass


todo = [(c, batch_pch.get(i)) for i, c in enumerate(checks) if not cached(c)]
todo, todo_batch_pch = [t[0] for t in todo], [t[1] for t in todo]
print("=== include check: %d sources, %d unchanged since they passed, %d at a time"
      % (len(checks), len(checks) - len(todo), jobs), flush=True)

work = tempfile.mkdtemp(prefix="kr-include-check.")
# The system headers a source begins with (before any code of its own or of
# a header it begins with) may come from a precompiled header in any order
# and any part of them: each is whole by itself and guarded, so the rest of
# the source sees the same text either way, and a header it forgets is in
# no such header. A source whose beginning holds all of its batch's
# precompiled test-framework header takes that one, made already. Other
# sources of one program (same flags) share one of the system headers most
# of them begin with, each taking the part it begins with when PCH_USERS or
# more take the same part: every header made costs about two parses.
groups = defaultdict(list)
pchs, use = {}, {}  # (folder, flags, C, header set) -> file stem; source -> file stem or batch flags
dropped, pchs_cwd = {}, {}  # source -> macros left out; flags -> folder they run in
# The project's own macros and include folders are left out of a shared
# header's flags, so programs share it; a source uses it only when none of
# the files it was made of names one of its macros or lies in the project.
PROJECT_MACRO = re.compile(r"^(KR_\w+|\w+_EXPORTS)$")


def shared_flags(flags, cwd):
    out, names, i = [], [], 0
    while i < len(flags):
        a = flags[i]
        if a in ("-I", "-iquote") and i + 1 < len(flags) and \
                os.path.realpath(os.path.join(cwd, flags[i + 1])).startswith(root + "/"):
            i += 2
            continue
        if a.startswith("-I") and len(a) > 2 and os.path.realpath(os.path.join(cwd, a[2:])).startswith(root + "/"):
            i += 1
            continue
        if a.startswith("-D") and PROJECT_MACRO.match(a[2:].split("=")[0]):
            names.append(a[2:].split("=")[0])
            i += 1
            continue
        out.append(a)
        i += 1
    return tuple(out), names

# Precompiled headers are taken in clang's form; other compilers parse
# every source whole.
clang = "clang" in version
for n, c in enumerate(todo):
    if not clang:
        break
    lead = []
    leading_system_includes(os.path.join(c[0], c[1]), include_dirs(c[2], c[0]), lead, True)
    lead = frozenset(lead)
    if todo_batch_pch[n] and todo_batch_pch[n][1] <= lead:
        use[n] = todo_batch_pch[n][0]
    else:
        groups[(c[0], tuple(c[2]), c[1].endswith(".c"))].append((n, lead))
for key, members in groups.items():
    often = Counter(h for _, lead in members for h in lead)
    want = {n: {h for h in lead if often[h] >= PCH_USERS} for n, lead in members}
    while True:
        users = Counter(frozenset(w) for w in want.values() if w)
        thin = [n for n, w in want.items() if w and users[frozenset(w)] < PCH_USERS]
        if not thin:
            break
        for n in thin:  # gives up its rarest header and tries again
            want[n].discard(min(want[n], key=lambda h: (often[h], h)))
    for n, w in want.items():
        if w:
            shared, dropped[n] = shared_flags(key[1], key[0])
            pch_key = (pchs_cwd.setdefault(shared, key[0]), shared, key[2], frozenset(w))
            use[n] = pchs.setdefault(pch_key, os.path.join(work, "p%d" % len(pchs)))


def make_pch(item):
    (cwd, flags, c_source, lead), stem = item
    with open(stem + ".h", "w") as f:
        f.write("".join("#include <%s>\n" % h for h in sorted(lead)))
    # Templates the headers use are instantiated once, in the header.
    kind = "c-header" if c_source else "c++-header"
    p = subprocess.run(list(flags) + ["-fpch-instantiate-templates", "-x", kind, stem + ".h", "-o", stem + ".pch",
                                      "-MD", "-MF", stem + ".d"],
                       cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deps = read_deps(stem + ".d", cwd) if p.returncode == 0 else None
    if deps is None or any(d.startswith(root + "/") for d in deps):
        return stem, None
    return stem, deps


texts = {}


def names_any(deps, names):
    if not names:
        return False
    word = re.compile(r"\b(%s)\b" % "|".join(map(re.escape, names)))
    for d in deps:
        if d not in texts:
            try:
                texts[d] = open(d, errors="replace").read()
            except OSError:
                texts[d] = ""
        if word.search(texts[d]):
            return True
    return False


def run(n):
    c = todo[n]
    dep = os.path.join(work, "d%d" % n)
    pch = use.get(n)
    if isinstance(pch, tuple):
        pch = list(pch)
    elif pch:
        pch = ["-include-pch", pch + ".pch"]
    cmd = c[2] + (pch or []) + ["-fsyntax-only", "-MD", "-MF", dep, c[1]]
    p = subprocess.run(cmd, cwd=c[0], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode == 0:
        remember(c, read_deps(dep, c[0]))
    return c[1], p.returncode, p.stdout


bad = 0
with ThreadPoolExecutor(jobs) as ex:
    made = dict(ex.map(make_pch, pchs.items()))
    for n in list(use):
        if isinstance(use[n], tuple):
            continue
        deps = made[use[n]]
        # Made of a file of the project, or of one that names a macro the
        # source has and the header was made without: the source goes alone.
        if deps is None or names_any(deps, dropped.get(n, [])):
            del use[n]
    print("=== include check: %d precompiled headers made, %d sources start from one, %d from their batch's"
          % (sum(d is not None for d in made.values()), sum(not isinstance(u, tuple) for u in use.values()),
             sum(isinstance(u, tuple) for u in use.values())), flush=True)
    for src, rc, out in ex.map(run, range(len(todo))):
        if rc:
            bad += 1
            print("=== include check: %s does not compile on its own" % src)
            print("\n".join(out.splitlines()[:20]), flush=True)
subprocess.run(["rm", "-rf", work])
# A whole run knows every record still in use; the others are dropped.
if cache_dir and not pattern and os.path.isdir(cache_dir):
    live = {cache_key(c) for c in checks}
    for name in os.listdir(cache_dir):
        if name not in live and not name.startswith("."):
            try:
                os.remove(os.path.join(cache_dir, name))
            except OSError:
                pass
print("=== include check: %d of %d failed" % (bad, len(checks)))
sys.exit(1 if bad else 0)
EOF
