#!/usr/bin/env python3
"""Prints the table of project/peer ratios from the benchmark programs' JSON
output and the bench/pairs.tsv files beside their sources.

    bench_table.py <json folder> <source root> [--pairs <list>]

A pairs.tsv line is: label <TAB> project run name <TAB> peer run name, with
the names as Google Benchmark prints them. The ratio is peer time over
project time: above 1 the project is faster. With --pairs only the pairs of
<list> are printed, in its order; its lines name the benchmark program
first (program <TAB> label <TAB> project run <TAB> peer run [<TAB> goal]).

A run timed per event (its counters p50_ms and p99_ms: the desktop's runs)
is printed by its p50 and p99 per event, with the undo's (undo_p50_ms,
undo_p99_ms) where it times one and the cores it ran on (cores), and its
ratio is of the p50s: the sum of a run's events says nothing a person
waits for. A goal is one or
more comma-separated bounds on the project run's counters, such as
"p99_ms<=33" or "p50_ms<=16,undo_p99_ms<=33", or "times<=3" for the
project's time at most three times the peer's; the table says whether each
is met.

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
                    pairs.append(tuple(f.strip() for f in fields) + ("",))
    return pairs


def load_list(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) not in (4, 5):
                print(f"bench_table: {path}:{lineno}: want 4 or 5 tab-separated fields", file=sys.stderr)
                continue
            fields = [f.strip() for f in fields[1:]]
            pairs.append(tuple(fields + [""] * (4 - len(fields))))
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


def per_event(run):
    """(p50, p99) in seconds of a run timed per event, else None."""
    # Google Benchmark writes a run's counters beside its times.
    if "p50_ms" in run and "p99_ms" in run:
        return run["p50_ms"] * 1e-3, run["p99_ms"] * 1e-3
    return None


def per_event_text(run, p50, p99):
    """A per-event run as the table shows it: its p50 and p99, the undo's
    beside them where the run times one, and the cores it ran on."""
    text = f"p50 {fmt(p50)}, p99 {fmt(p99)} an event"
    if "undo_p50_ms" in run and "undo_p99_ms" in run:
        text += f"; undo p50 {fmt(run['undo_p50_ms'] * 1e-3)}, p99 {fmt(run['undo_p99_ms'] * 1e-3)}"
    if run.get("cores"):
        text += f" ({int(run['cores'])} cores)"
    return text


GOAL = re.compile(r"^\s*([A-Za-z0-9_]+)\s*(<=|>=)\s*([0-9.]+)\s*$")


def goal_text(run, goal, times):
    """What of the goal the project run meets, e.g. "p99 <= 33 ms: met";
    times is the project's time over the peer's."""
    parts = []
    for bound in filter(None, (g.strip() for g in goal.split(","))):
        m = GOAL.match(bound)
        if not m:
            parts.append(f"{bound}: not a bound")
            continue
        name, op, limit = m.group(1), m.group(2), float(m.group(3))
        if name == "times":
            shown, value = f"{op} {m.group(3)}x the peer", times
        else:
            shown = name[:-3] + " " + op + " " + m.group(3) + " ms" if name.endswith("_ms") else bound
            value = run.get(name)
        if value is None:
            parts.append(f"{shown}: not measured")
            continue
        met = value <= limit if op == "<=" else value >= limit
        parts.append(f"{shown}: {'met' if met else 'missed'}")
    return "; ".join(parts)


def unmeasured(goal):
    # A goal of a run that did not give its figure is not met.
    return f"{goal}: not measured" if goal else ""


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4) or (len(args) == 4 and args[2] != "--pairs"):
        print(__doc__, file=sys.stderr)
        return 2
    runs = load_runs(args[0])
    pairs = load_list(args[3]) if len(args) == 4 else load_pairs(args[1])
    quick = bool(os.environ.get("KR_BENCH_QUICK"))
    rows = []
    for label, ours, peer, goal in pairs:
        a, b = runs.get(counted_out(ours)), runs.get(counted_out(peer))
        if a is None and b is None and quick:
            rows.append((label, "-", "-", "full run only", ""))
            continue
        if a is None or b is None:
            missing = ours if a is None else peer
            rows.append((label, "-", "-", f"not run: {missing}", unmeasured(goal)))
            continue
        # A run that skipped itself (no such instructions here, say) has
        # no time: printed as skipped, never as a ratio of zeros.
        skipped = [(n, r) for n, r in ((ours, a), (peer, b)) if skipped_why(r) is not None]
        if skipped:
            n, r = skipped[0]
            why = skipped_why(r)
            rows.append((label, "-", "-", f"skipped: {n}" + (f" ({why})" if why else ""), unmeasured(goal)))
            continue
        ea, eb = per_event(a), per_event(b)
        if ea and eb:
            ta, tb = ea[0], eb[0]
            shown_a = per_event_text(a, *ea)
            shown_b = per_event_text(b, *eb)
        else:
            ta, tb = seconds(a), seconds(b)
            shown_a, shown_b = fmt(ta), fmt(tb)
        ratio = f"{tb / ta:.2f}" if ta > 0 else "-"
        rows.append((label, shown_a, shown_b, ratio, goal_text(a, goal, ta / tb if tb > 0 else None) if goal else ""))
    if not rows:
        print("no benchmark pairs")
        return 0
    with_goals = any(r[4] for r in rows)
    head = ("benchmark", "project", "peer", "peer/project") + (("goal",) if with_goals else ())
    print_table(head, [r[:len(head)] for r in rows])
    return 0


def print_table(head, rows):
    """The rows under their heading, each column as wide as its widest."""
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*head))
    print(line.format(*("-" * w for w in widths)))
    for r in rows:
        print(line.format(*r))


if __name__ == "__main__":
    sys.exit(main())
