/*
 * Fits a point, line, circle or ellipse to 2D stroke points and answers it as parameters,
 * resampled points or a largest error. The fit leaves the points, the curve type and six conic
 * coefficients in members, and the getters derive their answers from these at each call, so fit
 * has to run first. A shape that turns out open is fitted a second time with heavily weighted
 * ends. Ellipse coefficients come from a 3 x 3 eigenproblem, and input without a usable ellipse
 * falls back to the line fitters. Lines and ellipse axes near the alignment directions are snapped
 * to them.
 */
#include "StrokeFitting/EllipseFitter.h"

#include <algorithm>
#include <cmath>

#include "StrokeFitting/EigenSolver.h"

using krLinear::Point2;
using krLinear::Vector2;

namespace TolvaneCM {

namespace {

constexpr double kEfPi = 3.14159265358979323846;

double efDet3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Inverse by the adjugate; false when |det| <= tol.
bool efInvert3(const double m[3][3], double out[3][3], double tol)
{
    const double d = efDet3(m);
    // The negated test also rejects a NaN determinant.
    if (!(std::fabs(d) > tol))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The cyclic indices give each cofactor its sign without a separate factor. For i = 0,
            // j = 1 the rows are 2, 0 and the columns 1, 2, which yields m21 * m02 - m22 * m01.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / d;
        }
    return true;
}

// The points with 4n copies of the first before and 4n of the last after.
kr::vector<Point2> efPadEnds(const kr::vector<Point2>& pts)
{
    const int n = pts.size();
    kr::vector<Point2> padded;
    if (n == 0)
        return padded;
    // 4n + n + 4n points: 5 points become 45, with the first and the last one each present 21
    // times.
    padded.reserve(9 * n);
    for (int i = 0; i < 4 * n; ++i)
        padded.append(pts[0]);
    for (const Point2& p : pts)
        padded.append(p);
    for (int i = 0; i < 4 * n; ++i)
        padded.append(pts[n - 1]);
    return padded;
}

} // namespace

EllipseFitter::~EllipseFitter() = default;

// In degrees, as the snapping tests expect.
double EllipseFitter::alignBase() const { return m_alignToScreen ? m_screenAngle : 0.0; }

bool EllipseFitter::snapsTo(double phi, double target, double tolerance) const
{
    return std::fabs(phi - target) <= tolerance;
}

bool EllipseFitter::fit(const kr::vector<Point2>& points)
{
    const kr::vector<Point2> input = points;
    if (!fitInternal(input, m_fitHint))
        return false;
    if (m_closed || m_curveType == CurveType::None || m_curveType == CurveType::Point)
        return true;
    // Open shapes are fitted again with their ends weighted 4n times each.
    // The padded points are fitted in place of the held ones, which come
    // back afterwards: nine times the points are never copied.
    kr::vector<Point2> held = efPadEnds(input);
    // After this swap m_points holds the padded points and `held` the original ones. The second
    // swap has to run whether or not the refit succeeds, since the getters take their angle and
    // line ranges from m_points.
    m_points.swap(held);
    FitTypeHint hint;
    hint.autoDetect = false;
    hint.type = m_curveType;
    const bool ok = fitInternal(m_points, hint);
    m_points.swap(held);
    return ok;
}

bool EllipseFitter::isCoincidentPoint(const kr::vector<Point2>& pts) const
{
    if (pts.empty())
        return true;
    double lo[2] = {pts[0][0], pts[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const Point2& p : pts)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    // Tests the bounding box, so both extents must be within 0.001. An empty input counts as
    // coincident as well and ends up as a Point.
    return hi[0] - lo[0] <= 0.001 && hi[1] - lo[1] <= 0.001;
}

bool EllipseFitter::fitInternal(const kr::vector<Point2>& pts, FitTypeHint hint)
{
    // The padded refit passes m_points itself, and then there is nothing to copy.
    if (&pts != &m_points)
        m_points = pts;
    m_closed = false;
    // Only None and Line settle the type here. A Circle or Ellipse hint goes through the full
    // conic fit below and can still end as a point or a line.
    if (!hint.autoDetect) {
        if (hint.type == CurveType::None) {
            m_curveType = CurveType::None;
            return true;
        }
        if (hint.type == CurveType::Line) {
            m_curveType = CurveType::Line;
            return lineFitter(pts);
        }
    }
    // Coefficient order is x^2, xy, y^2, x, y, 1. The line fitters use the same array with the
    // first three at zero.
    std::fill(m_conic, m_conic + 6, 0.0);
    m_curveType = CurveType::Ellipse;
    if (isCoincidentPoint(pts)) {
        m_curveType = CurveType::Point;
        return true;
    }
    const int n = pts.size();
    // Scatter blocks D1'D1, D1'D2 and D2'D2 of the rows (x^2, xy, y^2) and
    // (x, y, 1), summed straight from the points: no n x 3 matrices.
    double S1[3][3] = {}, S2[3][3] = {}, S3[3][3] = {}, S3i[3][3];
    for (int i = 0; i < n; ++i) {
        const double x = pts[i][0], y = pts[i][1];
        const double d1[3] = {x * x, x * y, y * y}, d2[3] = {x, y, 1.0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                S1[r][c] += d1[r] * d1[c];
                S2[r][c] += d1[r] * d2[c];
                S3[r][c] += d2[r] * d2[c];
            }
    }
    // S3 is singular when the points lie on one line, and then the linear coefficients cannot be
    // eliminated.
    if (std::fabs(efDet3(S3)) <= 1e-8 || !efInvert3(S3, S3i, 1e-8)) {
        m_curveType = CurveType::Line;
        return lineFitter(pts);
    }
    // P = S3^-1 * S2' expresses the best x, y and constant coefficients through the quadratic
    // ones. M = S1 - S2 * P is what remains, a 3 x 3 problem in the quadratic coefficients alone.
    double P[3][3], M[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += S3i[i][k] * S2[j][k];
            P[i][j] = s;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += S2[i][k] * P[k][j];
            M[i][j] = S1[i][j] - s;
        }
    // Multiplies M by the inverse of the matrix of the constraint form 4ac - b^2. That inverse
    // swaps the outer rows and halves them, and negates the middle one.
    double N[9];
    for (int j = 0; j < 3; ++j) {
        N[j] = M[2][j] / 2.0;
        N[3 + j] = -M[1][j];
        N[6 + j] = M[0][j] / 2.0;
    }
    EigenSolver es(EigenSolver::Matx(3, 3, N));
    if (!es.solve())
        return false;
    const EigenSolver::Result& r = es.getResult();
    int chosen = -1;
    double best = 0.0;
    for (int c = 0; c < r.size() && c < 3; ++c) {
        const EigenSolver::Vec& v = r[c].second;
        // 4ac - b^2 is positive just for ellipses; (0.6, 0, 0.8) gives 1.92, for example. Among
        // the vectors that pass, the one with the smallest value wins, and if none passes the
        // points are treated as a line.
        const double cond = 4.0 * v[1] * v[3] - v[2] * v[2];
        if (cond >= 1e-8 && (chosen < 0 || cond < best)) {
            chosen = c;
            best = cond;
        }
    }
    if (chosen < 0) {
        m_curveType = CurveType::Line;
        return lineFitter(pts);
    }
    const EigenSolver::Vec& v = r[chosen].second;
    const double a1[3] = {v[1], v[2], v[3]};
    m_conic[0] = a1[0];
    m_conic[1] = a1[1];
    m_conic[2] = a1[2];
    // Recovers the x, y and constant coefficients that P eliminated, as -P * a1.
    for (int i = 0; i < 3; ++i)
        m_conic[3 + i] = -(P[i][0] * a1[0] + P[i][1] * a1[1] + P[i][2] * a1[2]);

    Point2 centre;
    double a = 0, b = 0, theta = 0, start = 0, sweep = 0;
    if (!getFitEllipse(centre, a, b, theta, start, sweep))
        return false;
    // A zero minor axis (or both zero) is a line before anything else.
    if (m_fitHint.autoDetect) {
        if (m_linearCondition * b <= a) {
            m_curveType = CurveType::Line;
            return lineFitter(pts);
        }
        if (a <= m_circularCondition * b)
            m_curveType = CurveType::Circle;
    } else {
        // With a requested type the axis ratio must be a hundred times larger before the shape is
        // taken for a line.
        if (100.0 * m_linearCondition * b <= a) {
            m_curveType = CurveType::Line;
            return lineFitter(pts);
        }
        if (m_fitHint.type == CurveType::Circle)
            m_curveType = CurveType::Circle;
    }
    // getAngleRange reports a full turn as a sweep of exactly 0, and that is what marks the shape
    // as closed.
    m_closed = sweep == 0.0;
    return true;
}

bool EllipseFitter::calEllipseParams(Point2& centre, double& a, double& b, double& theta) const
{
    const double A = m_conic[0], B = m_conic[1], C = m_conic[2], D = m_conic[3], E = m_conic[4], F = m_conic[5];
    const double bb = B / 2, d = D / 2, e = E / 2;
    // Negative for an ellipse, being -(4AC - B^2) / 4, so the divisions by h are defined for a
    // conic that passed the selection in fitInternal.
    const double h = bb * bb - A * C;
    centre = Point2((C * d - bb * e) / h, (A * e - bb * d) / h);
    const double num = 2.0 * (A * e * e + C * d * d + F * bb * bb - 2.0 * bb * d * e - A * C * F);
    const double m = std::sqrt(std::max(0.0, 4.0 * bb * bb + (A - C) * (A - C)));
    // For x^2 + 4y^2 - 4 = 0, h is -4, num 32 and m 3, so q1 = 32 / 8 = 4 and q2 = 32 / 32 = 1,
    // giving a = 2 and b = 1. A negative square becomes a zero axis, which the line tests in
    // fitInternal then pick up.
    const double q1 = num / ((m - (A + C)) * h);
    const double q2 = num / ((-m - (A + C)) * h);
    a = q1 > 0.0 ? std::sqrt(q1) : 0.0;
    b = q2 > 0.0 ? std::sqrt(q2) : 0.0;
    if (std::fabs(bb) <= 1e-8 && C > A)
        theta = 0.0;
    else if (std::fabs(bb) <= 1e-8 && C < A)
        theta = kEfPi / 2;
    else
        theta = std::atan(B / (A - C)) / 2 + (C > A ? 0.0 : kEfPi / 2);
    // An eigenvector may come with either sign. With all coefficients of the example negated, a =
    // 1, b = 2 and theta = pi/2 come out; the swap turns them into a = 2, b = 1 and theta = 0
    // again.
    if (b > a) {
        std::swap(a, b);
        theta -= kEfPi / 2;
    }
    return true;
}

void EllipseFitter::getAngleRange(const Point2& centre, double a, double b, double theta, double& start,
                                  double& sweep) const
{
    const int n = m_points.size();
    // `sum` is the signed turn about the centre since the first usable point, and its extremes
    // mark the two ends of the arc. Following the turn point by point keeps track of strokes that
    // cross the -pi/pi seam or double back.
    double sum = 0.0, lo = 0.0, hi = 0.0;
    int loId = 0, hiId = 0;
    bool havePrev = false;
    Vector2 prev(0, 0);
    auto turnBetween = [](const Vector2& u, const Vector2& v) {
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // give NaN.
        const double t = std::acos(std::min(1.0, std::max(-1.0, dot(u, v))));
        return u[0] * v[1] - u[1] * v[0] < 0.0 ? -t : t;
    };
    auto advance = [&](double turn, int i) {
        sum += turn;
        if (sum < lo) {
            lo = sum;
            loId = i;
        }
        if (sum > hi) {
            hi = sum;
            hiId = i;
        }
    };
    // The padded refit repeats its end points thousands of times; a repeat
    // turns by the same amount as the last repeat of that point.
    int prevId = -1;
    bool haveRepeatTurn = false;
    double repeatTurn = 0.0;
    for (int i = 0; i < n; ++i) {
        if (prevId >= 0 && m_points[i][0] == m_points[prevId][0] && m_points[i][1] == m_points[prevId][1]) {
            if (!haveRepeatTurn) {
                // The dot product of a rounded unit vector with itself may fall just below 1, and
                // acos then gives a tiny non-zero angle. It is worked out once per run of repeats
                // and added for each of them.
                repeatTurn = turnBetween(prev, prev);
                haveRepeatTurn = true;
            }
            advance(repeatTurn, i);
            prevId = i;
            continue;
        }
        Vector2 d = m_points[i] - centre;
        // A point this close to the centre has no usable direction. It is passed over, and the
        // next turn is measured from the last point that had one.
        if (d.length2() < 1e-10)
            continue;
        d.normalize();
        if (havePrev)
            advance(turnBetween(prev, d), i);
        prev = d;
        havePrev = true;
        prevId = i;
        haveRepeatTurn = false;
    }
    const double c = std::cos(-theta), s = std::sin(-theta);
    // Gives the ellipse parameter t of x = a cos t, y = b sin t, which is what sampleConic steps
    // through, and not the geometric angle. With a = 2, b = 1 the point (1.414, 0.707) has t = 45
    // degrees although it is seen at about 27.
    auto angleOf = [&](const Point2& p) {
        const Vector2 d = p - centre;
        const double x = d[0] * c - d[1] * s, y = d[0] * s + d[1] * c;
        if (a > 0.0 && b > 0.0)
            return std::atan2(y / b, x / a);
        return std::atan2(y, x);
    };
    if (n == 0) {
        start = sweep = 0.0;
        return;
    }
    start = angleOf(m_points[loId]);
    double end = angleOf(m_points[hiId]);
    // The arc runs counter-clockwise from the lowest to the highest turn, whichever way it was
    // drawn. A start of 3.0 and an end of -3.0 become an end of 3.283 and a sweep of 0.283.
    if (end < start)
        end += 2 * kEfPi;
    sweep = end - start;
    // A turn of at least 342 degrees counts as the full curve, so a small gap still closes it.
    if ((hi - lo) / kEfPi >= 1.9)
        sweep = 0.0;
}

bool EllipseFitter::isAxisAligned(double& theta, double& start) const
{
    const double deg = theta * 180.0 / kEfPi;
    const double base = alignBase();
    static const double offsets[] = {0, -180, 180, -360, 360, -90, 90, -270, 270};
    for (double o : offsets)
        if (std::fabs(deg - o - base) <= m_axisAlignAngle) {
            const double snapped = (base + o) * kEfPi / 180.0;
            // Shifts the start against the rotation so that theta + start, and with it the place
            // where the arc begins, is nearly kept. Going from theta = 2 to 0 degrees turns a
            // start of 10 into 12.
            start -= snapped - theta;
            theta = snapped;
            return true;
        }
    return false;
}

bool EllipseFitter::getFitEllipse(Point2& centre, double& a, double& b, double& theta, double& start,
                                  double& sweep) const
{
    calEllipseParams(centre, a, b, theta);
    // calEllipseParams divides without checks, so degenerate conics are caught here, before the
    // range and the snapping use the values.
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]) || !std::isfinite(a) || !std::isfinite(b) ||
        !std::isfinite(theta))
        return false;
    // The range is measured with the unsnapped theta, so this has to come before isAxisAligned,
    // which corrects the start for the new angle.
    getAngleRange(centre, a, b, theta, start, sweep);
    isAxisAligned(theta, start);
    return true;
}

bool EllipseFitter::circleFitter(const kr::vector<Point2>& pts, Point2& centre, double& radius) const
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxr = 0, syr = 0, sr = 0;
    const double n = pts.size();
    for (const Point2& p : pts) {
        const double x = p[0], y = p[1], r = x * x + y * y;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxr += x * r;
        syr += y * r;
        sr += r;
    }
    // Normal equations of x^2 + y^2 + ux + vy + w = 0, which is linear in u, v and w. For the four
    // points (1, 0), (0, 1), (-1, 0) and (0, -1) the solution is (0, 0, -1), so the centre is the
    // origin and r2 = 1.
    const double m[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, n}};
    double inv[3][3];
    // The determinant has already been compared with 1e-8, hence the tolerance of 0 for the
    // inverse. Collinear points fail here, and the outputs stay unwritten.
    if (std::fabs(efDet3(m)) < 1e-8 || !efInvert3(m, inv, 0.0))
        return false;
    const double rhs[3] = {-sxr, -syr, -sr};
    double sol[3];
    for (int i = 0; i < 3; ++i)
        sol[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
    const double r2 = (sol[0] * sol[0] + sol[1] * sol[1]) / 4.0 - sol[2];
    if (!(r2 > 0.0))
        return false;
    centre = Point2(-sol[0] / 2, -sol[1] / 2);
    radius = std::sqrt(r2);
    return true;
}

bool EllipseFitter::getFitCircle(Point2& centre, double& radius, double& start, double& sweep) const
{
    if (!circleFitter(m_points, centre, radius))
        return false;
    getAngleRange(centre, radius, radius, 0.0, start, sweep);
    // A positive sweep means an open arc, which is fitted again with weighted ends as in fit. The
    // centre moves, so the range must be measured anew.
    if (sweep > 0.0) {
        if (!circleFitter(efPadEnds(m_points), centre, radius))
            return false;
        getAngleRange(centre, radius, radius, 0.0, start, sweep);
    }
    return true;
}

bool EllipseFitter::getLineRange(Point2& p0, Point2& p1) const
{
    const double a = m_conic[3], b = m_conic[4], c = m_conic[5];
    if (a == 0.0 && b == 0.0)
        return false;
    // Takes the point where the line crosses an axis, dividing by the larger coefficient so that
    // steep and flat lines both work. For 0.5x - y + 1 = 0 that is (0, 1).
    const Point2 base = std::fabs(b) < std::fabs(a) ? Point2(-c / a, 0.0) : Point2(0.0, -c / b);
    Vector2 u(-b, a);
    u.normalize();
    // Run the way the stroke was drawn: the first end is the one nearer the
    // first point.
    if (m_points.size() > 1 && dot(m_points[m_points.size() - 1] - m_points[0], u) < 0.0)
        u = -u;
    double lo = 0.0, hi = 0.0;
    bool first = true;
    for (const Point2& p : m_points) {
        // Signed distance along the unit direction from the base point; the smallest and largest
        // values become the ends of the segment.
        const double t = dot(p - base, u);
        if (first || t < lo)
            lo = t;
        if (first || t > hi)
            hi = t;
        first = false;
    }
    p0 = base + u * lo;
    p1 = base + u * hi;
    return true;
}

bool EllipseFitter::getFitLine(Point2& p0, Point2& p1) const { return getLineRange(p0, p1); }

bool EllipseFitter::getFitPoint(Point2& p) const
{
    p = m_points.empty() ? Point2(0, 0) : m_points[0];
    return true;
}

namespace {

// Least-squares v = k u + q with (u, v) = (x, y), or (y, x) when swapped;
// false when the u values do not spread.
bool efRegress(const kr::vector<Point2>& pts, bool swapped, double& k, double& q)
{
    const double n = pts.size();
    const int iu = swapped ? 1 : 0, iv = 1 - iu;
    double su = 0, sv = 0, suu = 0, suv = 0;
    for (const Point2& p : pts) {
        su += p[iu];
        sv += p[iv];
        suu += p[iu] * p[iu];
        suv += p[iu] * p[iv];
    }
    // n^2 times the variance of u, hence zero when all u values agree and also when there are no
    // points.
    const double c = n * suu - su * su;
    if (std::fabs(c) < 1e-12)
        return false;
    k = (n * suv - su * sv) / c;
    q = (suu * sv - su * suv) / c;
    return true;
}

} // namespace

bool EllipseFitter::lineFitter(const kr::vector<Point2>& pts)
{
    double k = 0, q = 0;
    if (!efRegress(pts, false, k, q))
        return verticalLineFitter(pts);
    // Steep lines are fitted as x over y to keep the slope small. The points (0, 0), (1, 3), (2,
    // 6) have k = 3 here and k = 1/3 in lineFitterX.
    if (std::fabs(k) > 1.0)
        return lineFitterX(pts);
    m_conic[0] = m_conic[1] = m_conic[2] = 0.0;
    m_conic[3] = k;
    m_conic[4] = -1.0;
    m_conic[5] = q;
    return snapLine(std::atan2(k, 1.0) * 180.0 / kEfPi, pts);
}

bool EllipseFitter::lineFitterX(const kr::vector<Point2>& pts)
{
    double k = 0, q = 0;
    if (!efRegress(pts, true, k, q))
        return horizontalLineFitter(pts);
    m_conic[0] = m_conic[1] = m_conic[2] = 0.0;
    m_conic[3] = -1.0;
    m_conic[4] = k;
    m_conic[5] = q;
    // The direction of x = k y + q is (k, 1).
    return snapLine(std::atan2(1.0, k) * 180.0 / kEfPi, pts);
}

bool EllipseFitter::snapLine(double phi, const kr::vector<Point2>& pts)
{
    const double base = alignBase();
    // A line has no sense of direction, so angles half a turn apart count as equal. Snapping
    // replaces the fitted coefficients with a line through the first point, not through the mean
    // of the points.
    if (snapsTo(phi, base, m_lineAlignAngle) || snapsTo(phi - 180.0, base, m_lineAlignAngle) ||
        snapsTo(phi + 180.0, base, m_lineAlignAngle))
        return horizontalLineFitter(pts);
    if (snapsTo(phi, base + 90.0, m_lineAlignAngle) || snapsTo(phi, base - 90.0, m_lineAlignAngle))
        return verticalLineFitter(pts);
    return true;
}

namespace {

// The line through (x0, y0) in direction angle `angle` (radians).
void efLineAtAngle(double* conic, double x0, double y0, double angle)
{
    // The normal is (-sin, cos) of the angle, perpendicular to the direction (cos, sin), and the
    // constant term makes the line pass through the given point.
    conic[0] = conic[1] = conic[2] = 0.0;
    conic[3] = std::sin(-angle);
    conic[4] = std::cos(-angle);
    conic[5] = -(std::cos(-angle) * y0 + std::sin(-angle) * x0);
}

} // namespace

bool EllipseFitter::horizontalLineFitter(const kr::vector<Point2>& pts)
{
    const double x0 = pts.empty() ? 0.0 : pts[0][0], y0 = pts.empty() ? 0.0 : pts[0][1];
    if (m_alignToScreen && std::fabs(m_screenAngle) >= krLinear::epsilonTol) {
        efLineAtAngle(m_conic, x0, y0, m_screenAngle * kEfPi / 180.0);
    } else {
        m_conic[0] = m_conic[1] = m_conic[2] = m_conic[3] = 0.0;
        m_conic[4] = 1.0;
        m_conic[5] = -y0;
    }
    return true;
}

bool EllipseFitter::verticalLineFitter(const kr::vector<Point2>& pts)
{
    const double x0 = pts.empty() ? 0.0 : pts[0][0], y0 = pts.empty() ? 0.0 : pts[0][1];
    if (m_alignToScreen && std::fabs(m_screenAngle) >= krLinear::epsilonTol) {
        efLineAtAngle(m_conic, x0, y0, kEfPi / 2 - m_screenAngle * kEfPi / 180.0);
    } else {
        m_conic[0] = m_conic[1] = m_conic[2] = m_conic[4] = 0.0;
        m_conic[3] = 1.0;
        m_conic[5] = -x0;
    }
    return true;
}

void EllipseFitter::getFitResult(kr::vector<Point2>& out) const
{
    const kr::vector<Point2> stored = m_points;
    const int n = stored.size();
    auto sampleConic = [&](const Point2& c, double a, double b, double th, double start, double sweep) {
        out.clear();
        out.reserve(n);
        // A sweep of 0 stands for the full curve. The step is sw / (n - 1), so both ends are
        // sampled: 5 samples of a full turn lie 90 degrees apart and the last falls on the first.
        const double sw = sweep == 0.0 ? 2 * kEfPi : sweep;
        const double ct = std::cos(th), st = std::sin(th);
        for (int k = 0; k < n; ++k) {
            const double t = start + (n > 1 ? k * sw / (n - 1) : 0.0);
            const double x = a * std::cos(t), y = b * std::sin(t);
            out.append(Point2(c[0] + ct * x - st * y, c[1] + st * x + ct * y));
        }
        // Copies the first sample so that a closed curve ends exactly where it starts, without
        // rounding differences.
        if (n > 1 && sw >= 2 * kEfPi - 1e-6)
            out[n - 1] = out[0];
    };
    switch (m_curveType) {
    case CurveType::Ellipse: {
        Point2 c;
        double a, b, th, start, sweep;
        if (getFitEllipse(c, a, b, th, start, sweep)) {
            sampleConic(c, a, b, th, start, sweep);
            return;
        }
        break;
    }
    case CurveType::Circle: {
        Point2 c;
        double r, start, sweep;
        if (getFitCircle(c, r, start, sweep)) {
            sampleConic(c, r, r, 0.0, start, sweep);
            return;
        }
        break;
    }
    case CurveType::Line: {
        Point2 p0, p1;
        if (getFitLine(p0, p1)) {
            out.clear();
            out.reserve(n);
            for (int k = 0; k < n; ++k) {
                const double f = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
                out.append(p0 + (p1 - p0) * f);
            }
            return;
        }
        break;
    }
    case CurveType::Point:
        out.clear();
        if (n > 0)
            out.append(stored[0]);
        return;
    case CurveType::None:
        break;
    }
    // Reached for None and whenever the parameters could not be derived; the caller then gets the
    // stored points back unchanged.
    out = stored;
}

double EllipseFitter::getMaxFitError(const kr::vector<Point2>& pts) const
{
    // Measures against the full ellipse, circle or infinite line, ignoring where the arc or
    // segment ends. An answer of 0 can also mean that no shape could be derived.
    double worst = 0.0;
    switch (m_curveType) {
    case CurveType::None:
        return 0.0;
    case CurveType::Ellipse: {
        Point2 c;
        double a, b, th, start, sweep;
        if (!getFitEllipse(c, a, b, th, start, sweep))
            return 0.0;
        const double cs = std::cos(-th), sn = std::sin(-th);
        for (const Point2& p : pts) {
            const Vector2 d = p - c;
            const double x = d[0] * cs - d[1] * sn, y = d[0] * sn + d[1] * cs;
            const double t = a > 0.0 && b > 0.0 ? std::atan2(y / b, x / a) : std::atan2(y, x);
            // Distance to the curve point with the same parameter t, which is never less than the
            // true distance to the ellipse. For a = 2, b = 1 the point (0, 1.5) has t = 90 degrees
            // and an error of 0.5.
            worst = std::max(worst, std::hypot(x - a * std::cos(t), y - b * std::sin(t)));
        }
        return worst;
    }
    case CurveType::Circle: {
        Point2 c;
        double r, start, sweep;
        if (!getFitCircle(c, r, start, sweep))
            return 0.0;
        for (const Point2& p : pts)
            worst = std::max(worst, std::fabs((p - c).length() - r));
        return worst;
    }
    case CurveType::Line: {
        Point2 p0, p1;
        if (!getFitLine(p0, p1))
            return 0.0;
        // Coinciding ends give no direction to normalise.
        if (krLinear::equivalent(p0[0], p1[0], krLinear::epsilonTol) &&
            krLinear::equivalent(p0[1], p1[1], krLinear::epsilonTol))
            return 0.0;
        Vector2 u = p1 - p0;
        u.normalize();
        for (const Point2& p : pts) {
            const Vector2 w = p - p0;
            // The cross product with a unit vector is the perpendicular distance to the line.
            worst = std::max(worst, std::fabs(u[0] * w[1] - u[1] * w[0]));
        }
        return worst;
    }
    case CurveType::Point:
        if (m_points.empty())
            return 0.0;
        for (const Point2& p : pts)
            worst = std::max(worst, (p - m_points[0]).length());
        return worst;
    }
    return 0.0;
}

} // namespace TolvaneCM
