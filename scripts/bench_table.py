#!/usr/bin/env python3
"""Prints the table of project/peer ratios from the benchmark programs' JSON
output and the bench/pairs.tsv files beside their sources.

    bench_table.py <json folder> <source root> [--pairs <list>]

A pairs.tsv line is: label <TAB> project run name <TAB> peer run name, with
the names as Google Benchmark prints them. The ratio is peer time over
project time: above 1 the project is faster. With --pairs only the pairs of
<list> are printed, in its order; its lines name the benchmark program
first (program <TAB> label <TAB> project run <TAB> peer run).

Runs are matched without their iteration and repetition counts
("/iterations:N", "/repeats:N"), which the quick mode lowers. In the quick
mode (KR_BENCH_QUICK set) a pair neither of whose runs was registered is one
the quick mode leaves to the full run, and is printed so.
"""
import json
import os
import re
import sys

COUNTS = re.compile(r"/(?:iterations|repeats):[0-9]+(?=/|$)")


def counted_out(name):
    return COUNTS.sub("", name)


def load_runs(json_dir):
    runs = {}
    for name in sorted(os.listdir(json_dir)):
        if not name.endswith(".json"):
            continue
        try:
            with open(os.path.join(json_dir, name), encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"bench_table: {name}: {e}", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            key = counted_out(b.get("run_name") or b.get("name"))
            # A median, where repetitions ran, stands for the run.
            if b.get("run_type") == "aggregate" or key not in runs:
                runs[key] = b
    return runs


def load_pairs(src_root):
    pairs = []
    for dirpath, dirnames, filenames in os.walk(src_root):
        dirnames[:] = sorted(d for d in dirnames
                             if not (d.startswith(".") or d == "build" or d.startswith("build-")))
        if "pairs.tsv" in filenames and os.path.basename(dirpath) == "bench":
            path = os.path.join(dirpath, "pairs.tsv")
            with open(path, encoding="utf-8") as f:
                for lineno, line in enumerate(f, 1):
                    line = line.rstrip("\n")
                    if not line.strip() or line.lstrip().startswith("#"):
                        continue
                    fields = line.split("\t")
                    if len(fields) != 3:
                        print(f"bench_table: {path}:{lineno}: want 3 tab-separated fields",
                              file=sys.stderr)
                        continue
                    pairs.append(tuple(f.strip() for f in fields))
    return pairs


def load_list(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4:
                print(f"bench_table: {path}:{lineno}: want 4 tab-separated fields", file=sys.stderr)
                continue
            pairs.append(tuple(f.strip() for f in fields[1:]))
    return pairs


def skipped_why(run):
    """The message of a run that skipped itself (empty when it gave none),
    None for a run that ran."""
    if run.get("error_occurred") or run.get("skipped"):
        return run.get("error_message") or run.get("skip_message") or ""
    return None


def seconds(run):
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
    return run["real_time"] * unit


def fmt(t):
    for scale, unit in ((1.0, "s"), (1e-3, "ms"), (1e-6, "us")):
        if t >= scale:
            return f"{t / scale:.3g} {unit}"
    return f"{t / 1e-9:.3g} ns"


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4) or (len(args) == 4 and args[2] != "--pairs"):
        print(__doc__, file=sys.stderr)
        return 2
    runs = load_runs(args[0])
    pairs = load_list(args[3]) if len(args) == 4 else load_pairs(args[1])
    quick = bool(os.environ.get("KR_BENCH_QUICK"))
    rows = []
    for label, ours, peer in pairs:
        a, b = runs.get(counted_out(ours)), runs.get(counted_out(peer))
        if a is None and b is None and quick:
            rows.append((label, "-", "-", "full run only"))
            continue
        if a is None or b is None:
            missing = ours if a is None else peer
            rows.append((label, "-", "-", f"not run: {missing}"))
            continue
        # A run that skipped itself (no such instructions here, say) has
        # no time: printed as skipped, never as a ratio of zeros.
        skipped = [(n, r) for n, r in ((ours, a), (peer, b)) if skipped_why(r) is not None]
        if skipped:
            n, r = skipped[0]
            why = skipped_why(r)
            rows.append((label, "-", "-", f"skipped: {n}" + (f" ({why})" if why else "")))
            continue
        ta, tb = seconds(a), seconds(b)
        ratio = f"{tb / ta:.2f}" if ta > 0 else "-"
        rows.append((label, fmt(ta), fmt(tb), ratio))
    if not rows:
        print("no benchmark pairs")
        return 0
    head = ("benchmark", "project", "peer", "peer/project")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(4)]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*head))
    print(line.format(*("-" * w for w in widths)))
    for r in rows:
        print(line.format(*r))
    return 0


if __name__ == "__main__":
    sys.exit(main())
