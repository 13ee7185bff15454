#!/usr/bin/env python3
"""Prints each row of the main command's table for two builds measured in
alternate rounds (scripts/bench-compare.sh).

    bench_compare.py <rounds folder> <rounds> <headline list> [<BASE's list>]

The rounds folder holds base-<i>/ and head-<i>/ with the benchmark
programs' JSON of round i. A row's figure is its project run's: the p50
and p99 an event of a run timed per event (and the undo's where it times
one), else its time. For each figure: the median over the rounds of each
side, the ratio head/base, and each side's spread (half the range of its
rounds over its median). A row is looked up in BASE's rounds by BASE's
own list where one is given, by its label, so that a run renamed since
BASE still meets its old self. A figure is slower where every round of this
tree is slower than every round of BASE (with five rounds a side, one
chance in about 250 for two builds alike), faster the other way round,
and the same where their rounds overlap.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_table import counted_out, fmt, load_list, load_runs, print_table, seconds, skipped_why  # noqa: E402


def figures(run):
    """{name: seconds} of the figures a run gives."""
    if run is None or skipped_why(run) is not None:
        return {}
    if "p50_ms" in run and "p99_ms" in run:
        got = {"p50": run["p50_ms"] * 1e-3, "p99": run["p99_ms"] * 1e-3}
        for k in ("undo_p50_ms", "undo_p99_ms"):
            if k in run:
                got[k[:-3].replace("_", " ")] = run[k] * 1e-3
        return got
    return {"time": seconds(run)}


ORDER = ["time", "p50", "p99", "undo p50", "undo p99"]


def spread(values):
    m = statistics.median(values)
    return (max(values) - min(values)) / 2 / m if m > 0 else 0.0


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    folder, rounds, table = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    base_names = {}
    if len(sys.argv) == 5 and os.path.exists(sys.argv[4]):
        base_names = {label: ours for label, ours, _peer, _goal in load_list(sys.argv[4])}
    sides = {}
    for side in ("base", "head"):
        sides[side] = [load_runs(os.path.join(folder, f"{side}-{i}"))
                       if os.path.isdir(os.path.join(folder, f"{side}-{i}")) else {}
                       for i in range(1, rounds + 1)]
    rows, slower = [], 0
    for label, ours, _peer, _goal in load_list(table):
        keys = {"head": counted_out(ours), "base": counted_out(base_names.get(label, ours))}
        per = {s: [figures(r.get(keys[s])) for r in sides[s]] for s in sides}
        names = sorted({n for f in per["head"] for n in f} | {n for f in per["base"] for n in f},
                       key=lambda n: (ORDER.index(n) if n in ORDER else len(ORDER), n))
        if not names:
            rows.append((label, "-", "-", "-", "-", "not run in either"))
            continue
        for n in names:
            b = [f[n] for f in per["base"] if n in f]
            h = [f[n] for f in per["head"] if n in f]
            shown = f"{label} [{n}]"
            if not b or not h:
                rows.append((shown, fmt(statistics.median(b)) if b else "-",
                             fmt(statistics.median(h)) if h else "-", "-", "-",
                             "not run in BASE" if not b else "not run here"))
                continue
            mb, mh = statistics.median(b), statistics.median(h)
            sb, sh = spread(b), spread(h)
            ratio = mh / mb if mb > 0 else float("inf")
            verdict = "same"
            if min(h) > max(b):
                verdict, slower = "slower", slower + 1
            elif max(h) < min(b):
                verdict = "faster"
            rows.append((shown, fmt(mb), fmt(mh), f"{ratio:.2f}",
                         f"±{100 * sb:.0f}% / ±{100 * sh:.0f}%", f"{verdict} ({len(b)}/{len(h)} rounds)"))
    head = ("row", "BASE median", "this tree median", "ratio", "spread BASE / here", "")
    print_table(head, rows)
    print(f"\n{slower} figure(s) slower than BASE in every round")
    return 0


if __name__ == "__main__":
    sys.exit(main())
