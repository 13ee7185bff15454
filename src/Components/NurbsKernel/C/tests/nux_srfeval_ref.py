# Independent evaluation of tensor-product B-spline surfaces for the kernel's
# tests: reads a JSON list of cases, evaluates each with SciPy's B-spline
# basis functions in both directions (homogeneous sums, then the quotient
# rule for rational surfaces), prints S, Su, Sv, Suu, Suv, Svv per parameter.
import json
import sys
from math import comb

import numpy as np
from scipy.interpolate import BSpline


def basis(stored, m, x, nu):
    t = np.concatenate(([stored[0]], stored, [stored[-1]]))
    ncp = len(t) - m - 1
    eye = np.eye(ncp)
    return np.array([BSpline(t, eye[j], m, extrapolate=True)(x, nu) for j in range(ncp)])


for case in json.load(open(sys.argv[1])):
    mu, mv, dim = case["mu"], case["mv"], case["dim"]
    ku, kv = np.array(case["ku"], float), np.array(case["kv"], float)
    P = np.array(case["points"], float)  # [i][j][dim], i along u
    rational = case["rational"]
    W = np.array(case["weights"], float) if rational else np.ones(P.shape[:2])
    H = np.concatenate((P * W[:, :, None], W[:, :, None]), axis=2)
    for u, v in case["params"]:
        Bu = [basis(ku, mu, u, a) for a in range(3)]
        Bv = [basis(kv, mv, v, b) for b in range(3)]
        A = {}
        for a in range(3):
            for b in range(3 - a):
                A[a, b] = np.einsum("i,j,ijk->k", Bu[a], Bv[b], H)
        S = {}
        for t in range(3):
            for a in range(t + 1):
                b = t - a
                val = A[a, b][:dim].copy()
                for x in range(a + 1):
                    for y in range(b + 1):
                        if x or y:
                            val -= comb(a, x) * comb(b, y) * A[x, y][dim] * S[a - x, b - y]
                S[a, b] = val / A[0, 0][dim]
        for key in [(0, 0), (1, 0), (0, 1), (2, 0), (1, 1), (0, 2)]:
            print(" ".join("%.17g" % c for c in S[key]))
