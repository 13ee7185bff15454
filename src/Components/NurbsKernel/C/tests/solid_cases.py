#!/usr/bin/env python3
"""Runs one of the solid programs in cases/solids (built as it is given) and
holds what it prints to what its opening comment says it must give.

    solid_cases.py <case name> <program> [--sanitized]

Each rule reads the program's own lines; a line missing or a number out of
its allowance fails the case, with the line that fails."""
import os
import re
import resource
import subprocess
import sys

NUM = r"(-?[0-9.]+(?:e[-+]?[0-9]+)?)"
failures = []


def need(ok, what):
    if not ok:
        failures.append(what)


def rel(a, b):
    return abs(a - b) / abs(b)


def lines_matching(out, pattern, expected, what):
    found = [m for m in (re.search(pattern, line) for line in out.splitlines()) if m]
    need(len(found) == expected, "%s: %d lines of %d" % (what, len(found), expected))
    return found


def meshes(line, pattern):
    return [m for m in re.finditer(pattern, line)]


def box_minus_big_sphere_wall_by_centre_returns_box(out):
    # The box less the half ball, or a refusal; never "disjoint" (-8).
    for m in lines_matching(out, r"box - sphere: code (-?\d+), volume " + NUM + r" \(box " + NUM +
                            r"; closed form box - \(ball - cap\) " + NUM + r"\)", 3, "box - sphere"):
        code, volume, box, want = int(m[1]), float(m[2]), float(m[3]), float(m[4])
        need(code != -8, m[0] + ": the solids cross, they are not disjoint")
        if code == 0:
            need(abs(volume - want) <= 1e-3 * (box - want), m[0] + ": not the box less the half ball")


def box_minus_sphere_on_seam_plane_wrong_volume(out):
    # Every result closes its solid: its volume is the closed form's
    # wherever it lies; the points inside are inside; the intersection
    # meshes.
    balls = [float(m[1]) for m in lines_matching(out, r"^[ABC]: .* ball " + NUM + ",", 3, "pairs")]
    ops = lines_matching(out, r"^\s+(box - sphere|sphere - box|union|intersection)\s+code (-?\d+), nux_check (-?\d+), "
                         r"volume " + NUM + r" \(closed form " + NUM + r"\), moved to the sphere's centre " + NUM +
                         r"(?:, in result: centre (\d), \(\+r/2, 0, 0\) (\d), \(0, -r/2, 0\) (\d) \(want (\d) (\d) (\d)\))?"
                         r"(?:, mesh status at 1e-3 r: (-?\d+))?", 12, "operations")
    for i, m in enumerate(ops):
        ball = balls[i // 4] if i // 4 < len(balls) else 1.0
        need(int(m[2]) == 0 and int(m[3]) == 0, m[0] + ": not built")
        for volume in (float(m[4]), float(m[6])):
            need(abs(volume - float(m[5])) <= 1e-3 * ball, m[0] + ": the faces do not close the solid")
        if m[7] is not None:
            need((m[7], m[8], m[9]) == (m[10], m[11], m[12]), m[0] + ": points inside taken for outside")
        if m[1] == "intersection":
            need(m[13] is not None and int(m[13]) == 0, m[0] + ": the intersection does not mesh")


def box_sphere_intersection_unmeshable(out):
    # A built result meshes, its mesh volume near the solid's.
    for m in lines_matching(out, r"code (-?\d+), nux_check (-?\d+), volume " + NUM + r" \(closed form " + NUM + r"\)(.*)$",
                            4, "intersections"):
        need(int(m[1]) == 0 and int(m[2]) == 0, m[0] + ": not built")
        found = meshes(m[5], r"mesh at " + NUM + r": status (-?\d+)(?:, (\d+) polygons, volume " + NUM + ")?")
        need(len(found) == 3, m[0] + ": three meshes")
        for i, mesh in enumerate(found):
            need(int(mesh[2]) == 0 and mesh[4] is not None, mesh[0] + ": no mesh")
            if mesh[4] is not None:
                need(rel(float(mesh[4]), float(m[3])) <= (1e-3 if i == len(found) - 1 else 2e-2),
                     mesh[0] + ": the mesh's volume is not the solid's")


def box_wall_off_y_mesh_folds(out):
    # The half ball's mesh has the half ball's area and volume, every edge
    # twinned.
    text = out.splitlines()
    cases = [i for i, line in enumerate(text) if line.startswith("t = ")]
    need(len(cases) == 6, "six walls: %d" % len(cases))
    for i in cases:
        m = re.search(r"intersection code (-?\d+), nux_check (-?\d+), face-integral volume " + NUM +
                      r" \(closed form " + NUM + r", area " + NUM + r"\)", text[i])
        need(m is not None, text[i])
        if m is None:
            continue
        need(int(m[1]) == 0 and int(m[2]) == 0 and rel(float(m[3]), float(m[4])) <= 1e-5, text[i] + ": not right")
        for line in text[i + 1:i + 4]:
            mesh = re.search(r"mesh at " + NUM + r": status (-?\d+), (\d+) polygons, open edges (\d+), volume " + NUM +
                             r", area " + NUM, line)
            need(mesh is not None, text[i] + ": three meshes")
            if mesh is None:
                continue
            need(int(mesh[2]) == 0 and int(mesh[4]) == 0, line + ": not closed")
            need(rel(float(mesh[6]), float(m[5])) <= 1e-2, line + ": not the half ball's area")
            need(rel(float(mesh[5]), float(m[4])) <= 2e-2, line + ": not the half ball's volume")


def lens_of_small_ball_in_large_ball_mesh_folds(out):
    # A status-0 mesh lies on its faces: its area within about 1e-3 of the
    # lens's (the area is the judge), its volume too.
    for m in lines_matching(out, r"code (-?\d+), nux_check (-?\d+) \| mesh at 1e-4 r1: status (-?\d+), (\d+) polygons, "
                            r"area " + NUM + r" \(lens " + NUM + r", x\S+\), volume " + NUM + r" \(lens " + NUM + r"\)",
                            9, "lenses"):
        need(int(m[1]) == 0 and int(m[2]) == 0 and int(m[3]) == 0, m[0] + ": not built and meshed")
        need(rel(float(m[5]), float(m[6])) <= 1e-3, m[0] + ": the mesh's area is not the lens's")
        need(rel(float(m[7]), float(m[8])) <= 1e-3, m[0] + ": the mesh's volume is not the lens's")


def unions_mesh(out, pattern, expected):
    # A built result meshes at every tolerance, at every size.
    for m in lines_matching(out, r"union code (-?\d+), nux_check (-?\d+), volume " + NUM + r" \(closed form " + NUM +
                            r"\)(.*)$", expected, "unions"):
        need(int(m[1]) == 0 and int(m[2]) == 0, m[0] + ": not built")
        need(rel(float(m[3]), float(m[4])) <= 1e-2, m[0] + ": not the union's volume")
        found = meshes(m[5], pattern)
        need(len(found) >= 2, m[0] + ": the meshes")
        for mesh in found:
            need(int(mesh[2]) == 0 and mesh[3] is not None, mesh[0] + ": no mesh")


def small_pair_seam_plane_union_unmeshable(out):
    unions_mesh(out, r"mesh at " + NUM + r" r1: status (-?\d+)(?:, (\d+) polygons)?", 9)


def small_spheres_union_unmeshable(out):
    unions_mesh(out, r"mesh at " + NUM + r" r: status (-?\d+)(?:, (\d+) polygons)?", 3)


def tiny_ball_on_big_ball_intersection_mesh(out):
    # A built result meshes at a tolerance of its own size, in bounded
    # memory (the program runs under its 3 GB limit), to its faces' area.
    for m in lines_matching(out, r"intersection code (-?\d+), nux_check (-?\d+), volume " + NUM + r" \(closed form " + NUM +
                            r"\), area " + NUM + r"(.*)$", 4, "intersections"):
        need(int(m[1]) == 0 and int(m[2]) == 0, m[0] + ": not built")
        found = meshes(m[6], r"mesh at " + NUM + r" r1: status (-?\d+)(?:, (\d+) polygons, area " + NUM + ")?")
        need(len(found) == 3, m[0] + ": three meshes")
        for mesh in found:
            need(int(mesh[2]) == 0 and mesh[4] is not None, mesh[0] + ": no mesh")
            if mesh[4] is not None:
                need(rel(float(mesh[4]), float(m[5])) <= 1e-2, mesh[0] + ": not the faces' area")


def lens_meshed_at_1e_5_folds(out):
    # Built right; meshed at 1e-4 of the small radius to the lens's area,
    # and finer either to the lens's area with nothing folded back beyond
    # what the coarser mesh's rim keeps, or a status.
    built = lines_matching(out, r"code (-?\d+), nux_check (-?\d+)", 1, "the lens")
    for m in built:
        need(int(m[1]) == 0 and int(m[2]) == 0, m[0] + ": not built")
    found = lines_matching(out, r"mesh at " + NUM + r" r1: status (-?\d+), (\d+) polygons in " + NUM + r" s, area " + NUM +
                           r" \(lens " + NUM + r", \S+\), volume " + NUM + r" \(lens " + NUM + r"\), facing inwards (\d+) "
                           r"\(area " + NUM + r"\)", 2, "meshes")
    for mesh in found:
        f, status, area, lens, inward = float(mesh[1]), int(mesh[2]), float(mesh[5]), float(mesh[6]), float(mesh[10])
        need(status == 0 or f < 1e-4, mesh[0] + ": no mesh at 1e-4")
        if status == 0:
            need(rel(area, lens) <= 1e-3, mesh[0] + ": not the lens's area")
            need(inward <= 1e-4 * lens, mesh[0] + ": folded back")


def union_with_a_million_ball_polygon_without_edges(out):
    # Every status-0 mesh has every polygon's edges and the closed form's
    # area; the intersection meshes at both tolerances.
    for m in lines_matching(out, r"^(union|intersection) .*code (-?\d+), nux_check (-?\d+)", 2, "operations"):
        need(int(m[2]) == 0 and int(m[3]) == 0, m[0] + ": not built")
    text = out.splitlines()
    for i, line in enumerate(text):
        op = re.match(r"^(union|intersection) ", line)
        if not op:
            continue
        for mesh in (re.search(r"mesh at " + NUM + r" r1: status (-?\d+), (\d+) polygons in " + NUM + r" s, (\d+) without "
                               r"edges, area " + NUM + r" \(closed form " + NUM, x) for x in text[i + 1:i + 3]):
            need(mesh is not None, line + ": two meshes")
            if mesh is None:
                continue
            status, edgeless, area, want = int(mesh[2]), int(mesh[5]), float(mesh[6]), float(mesh[7])
            need(status == 0 or op[1] == "union", mesh[0] + ": the intersection does not mesh")
            if status == 0:
                need(edgeless == 0, mesh[0] + ": polygons without edges")
                need(rel(area, want) <= 1e-3, mesh[0] + ": not the closed form's area")


# The address space each program runs in: the tiny ball's says 3 GB. The
# address sanitizer reserves far more than that; under it the limit is on
# the resident size instead.
LIMITS = {"tiny_ball_on_big_ball_intersection_mesh": 3000000 * 1024}


def main():
    case, program = sys.argv[1], sys.argv[2]
    sanitized = "--sanitized" in sys.argv[3:]
    rule = globals().get(case.replace("-", "_"))
    if rule is None:
        print("no rule for the case %s" % case)
        return 2
    limit = LIMITS.get(case)
    env = dict(os.environ)
    if limit and sanitized:
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (options + ":" if options else "") + "hard_rss_limit_mb=%d" % (limit >> 20)

    def limited():
        if limit and not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    run = subprocess.run([program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         preexec_fn=limited, env=env, timeout=1200)
    print(run.stdout, end="")
    need(run.returncode == 0, "the program ended with %d" % run.returncode)
    rule(run.stdout)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
