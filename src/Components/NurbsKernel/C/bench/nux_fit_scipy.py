# Times SciPy's least-squares spline (make_lsq_spline) on the stroke and
# knots the fit benchmark hands over: prints the best time of one fit in
# milliseconds.
import json
import sys
import timeit

import numpy as np
from scipy.interpolate import make_lsq_spline

with open(sys.argv[1]) as f:
    case = json.load(f)
x = np.asarray(case["x"])
pts = np.column_stack([case["px"], case["py"]])
t = np.asarray(case["t"])
k = int(case["k"])
runs = timeit.repeat(lambda: make_lsq_spline(x, pts, t, k=k), repeat=7, number=1)
print(min(runs) * 1000.0)
