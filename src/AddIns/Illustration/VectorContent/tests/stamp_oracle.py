# Prints the resampled series the stamp-point tests compare with: SciPy's
# not-a-knot cubic spline and numpy's linear interpolation, in single
# precision as the resampler works. Run with /usr/bin/python3.
import numpy as np
from scipy.interpolate import CubicSpline

pen = np.array([(0.0, 0.2), (0.1, 0.45), (0.3, 0.6), (0.55, 0.5), (0.8, 0.35), (1.0, 0.1)], dtype=np.float32)
sizes = np.array([(0.0, 1.0), (0.1, 1.5), (0.3, 0.8), (0.55, 1.2), (0.8, 2.0), (1.0, 1.0)], dtype=np.float32)
short = np.array([(0.0, 0.2), (0.4, 0.9), (0.7, 0.5), (1.0, 0.3)], dtype=np.float32)
xs = np.arange(21, dtype=np.float32) * np.float32(1.0 / 20)


def emit(name, values):
    print("const double %s[21] = {%s};" % (name, ", ".join(repr(float(np.float32(v))) for v in values)))


emit("kSplinePressure", CubicSpline(pen[:, 0].astype(float), pen[:, 1].astype(float))(xs.astype(float)))
emit("kSplineSize", CubicSpline(sizes[:, 0].astype(float), sizes[:, 1].astype(float))(xs.astype(float)))
emit("kLinearPressure", np.interp(xs.astype(float), pen[:, 0].astype(float), pen[:, 1].astype(float)))
emit("kShortPressure", np.interp(xs.astype(float), short[:, 0].astype(float), short[:, 1].astype(float)))

# Pen pressures of maximum 0.6 whose spline overshoots both ways: capped at
# 0.75 and floored at 0.001.
wild = np.array([(0.0, 0.0), (0.3, 0.6), (0.35, 0.1), (0.4, 0.6), (0.45, 0.0), (1.0, 0.0)], dtype=np.float32)
v = CubicSpline(wild[:, 0].astype(float), wild[:, 1].astype(float))(xs.astype(float)).astype(np.float32)
emit("kWildPressure", np.minimum(np.maximum(v.astype(float), 0.001), 0.75))
