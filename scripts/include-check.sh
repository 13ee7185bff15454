#!/usr/bin/env bash
# Checks that every source of a unity build compiles on its own: a batch
# hands each source the headers of the sources before it, so a missing
# include only shows in a build without batches. Each source after the first
# of its batch is parsed alone (-fsyntax-only) with its batch's flags, after
# the build (generated headers exist then), KR_JOBS at a time.
#   include-check.sh <build dir> [regex of the sources to check]
set -uo pipefail
exec python3 - "$1/compile_commands.json" "${KR_JOBS:-$(nproc)}" "${2:-}" <<'EOF'
import json, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

checks = []
for e in json.load(open(sys.argv[1])):
    unit = e["file"]
    if "/Unity/" not in unit:
        continue  # compiled alone already
    flags, skip = [], False
    for a in shlex.split(e["command"]):
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-MD", "-MMD") and a != unit:
            flags.append(a)
    sources = re.findall(r'^#include "([^"]+)"', open(unit).read(), re.M)
    checks += [(e["directory"], s, flags + ["-fsyntax-only", s]) for s in sources[1:]
               if re.search(sys.argv[3], s)]

def run(c):
    p = subprocess.run(c[2], cwd=c[0], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return c[1], p.returncode, p.stdout

print("=== include check: %d sources, %s at a time" % (len(checks), sys.argv[2]), flush=True)
bad = 0
with ThreadPoolExecutor(int(sys.argv[2])) as ex:
    for src, rc, out in ex.map(run, checks):
        if rc:
            bad += 1
            print("=== include check: %s does not compile on its own" % src)
            print("\n".join(out.splitlines()[:20]), flush=True)
print("=== include check: %d of %d failed" % (bad, len(checks)))
sys.exit(1 if bad else 0)
EOF
