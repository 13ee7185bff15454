# Writes linear_fill_oracle.txt: the gradient coordinate u of a linear fill
# warped into a parallelogram, as the affine map that takes the corners
# c0 and c1 (the left side) to 0 and c3 to 1. Straight sides prolonged
# along themselves keep u affine beyond the curves as well.
# Run with a python that has numpy: python3 linear_fill_oracle.py
import numpy as np

quad = np.array([[30, 20], [50, 60], [100, 60], [80, 20]], dtype=float)  # c0 c1 c2 c3
rows = np.array([[x, y, 1.0] for x, y in (quad[0], quad[1], quad[3])])
coeffs = np.linalg.solve(rows, np.array([0.0, 0.0, 1.0]))
assert abs(coeffs @ np.array([*quad[2], 1.0]) - 1.0) < 1e-12  # c2 lies on u = 1
with open("linear_fill_oracle.txt", "w") as out:
    out.write("# numpy.linalg.solve: u = a x + b y + c for the parallelogram below\n")
    out.write("quad " + " ".join("%g" % v for v in quad.ravel()) + "\n")
    out.write("u " + " ".join(repr(float(v)) for v in coeffs) + "\n")
