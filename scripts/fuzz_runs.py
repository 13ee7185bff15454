#!/usr/bin/env python3
"""Measures how many inputs each fuzz program's mutation needs from its
seeds and prints the table the test command reads (scripts/fuzz-runs.tsv).

    fuzz_runs.py <asan build folder> [--jobs J] [--seconds S] [program ...]

Each program runs S seconds (60) from its kept seeds with the test
command's fixed seed and limits; its time is when it had found 80% of the
new edges ("cov:") of those S seconds, rounded up to 5 s, at least 10 and
at most S, and its number the inputs it had run by then, rounded up to two
figures. A program whose seeds already cover what a minute reaches needs
little; one still finding edges at the end keeps the whole minute. The test
command runs that number of inputs, the same on every machine; the time it
takes follows the machine (the table says what it was here, with the load
J programs at a time put on the machine).
"""
import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

COVERAGE = re.compile(r"cov: (\d+) ft: \d+")
RUNS = re.compile(r"^#(\d+)\s")


def measure(program, build, seconds):
    name = os.path.basename(program)
    seeds = ""
    listed = os.path.join(build, "fuzz-corpora", name)
    if os.path.exists(listed):
        with open(listed) as f:
            seeds = f.read().strip()
    corpus = tempfile.mkdtemp()
    env = dict(os.environ, ASAN_OPTIONS="quarantine_size_mb=64")
    command = [program, "-seed=1", "-timeout=10", "-rss_limit_mb=2048", "-malloc_limit_mb=1024",
               "-max_total_time=%d" % seconds, "-reload=0", "-purge_allocator_interval=-1",
               "-artifact_prefix=%s/fuzz-runs-" % build, corpus] + ([seeds] if seeds else [])
    start, inited, points, counts = time.monotonic(), None, [], []
    try:
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              errors="replace", env=env) as run:
            for line in run.stdout:
                n = RUNS.match(line)
                if n and inited:
                    counts.append((time.monotonic() - start - inited[0], int(n.group(1))))
                m = COVERAGE.search(line)
                if not m:
                    continue
                t, cov = time.monotonic() - start, int(m.group(1))
                if "INITED" in line:
                    inited = (t, cov)
                elif inited:
                    points.append((t - inited[0], cov))
    finally:
        shutil.rmtree(corpus)
    if not inited or not counts:
        return name, 0, "no start-up line: measure again"
    end = points[-1][1] if points else inited[1]
    goal = inited[1] + 0.8 * (end - inited[1])
    reached = next((t for t, cov in points if cov >= goal), 0.0)
    need = min(seconds, max(10, 5 * math.ceil(reached / 5)))
    # The inputs run by that time, at the rate of the nearest count after it.
    after = next(((t, c) for t, c in counts if t >= need), counts[-1])
    inputs = after[1] * need / after[0] if after[0] > 0 else after[1]
    figures = 10 ** max(0, len(str(int(inputs))) - 2)
    inputs = int(figures * math.ceil(inputs / figures))
    return name, inputs, "edges %d to %d, 80%% at %.1f s; %d s here" % (inited[1], end, reached, need)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    programs = args.programs
    if not programs:
        for root, dirs, files in os.walk(args.build):
            dirs[:] = [d for d in dirs if d != "CMakeFiles"]
            programs += [os.path.join(root, f) for f in files
                         if "_fuzz_" in f and os.access(os.path.join(root, f), os.X_OK) and "." not in f]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        rows = sorted(pool.map(lambda p: measure(p, args.build, args.seconds), programs))
    print("# program\tinputs of mutation\t(how measured: scripts/fuzz_runs.py, %d at a time)" % args.jobs)
    for name, need, why in rows:
        print("%s\t%d\t# %s" % (name, need, why))
    return 0


if __name__ == "__main__":
    sys.exit(main())
