// Curves that coincide along a stretch and also cross elsewhere: a cubic
// with a loop against a piece of itself (mostly reversed) that holds one
// branch of the loop's crossing. The crossing with the other branch is
// transversal and lies outside the coincident stretch on the first curve;
// both it and the stretch's ends are reported, in the raw ring and after
// the cleanings. And curves that stay near each other from an end on: the
// first cleaning keeps the stretch's end records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Pnt2d.hxx>
#endif

namespace {

struct CcxOverlap : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct Pt {
    double x, y;
};

Pt bez(const Pt *p, double s)
{
    const double a = 1 - s;
    return {a * a * a * p[0].x + 3 * a * a * s * p[1].x + 3 * a * s * s * p[2].x + s * s * s * p[3].x,
            a * a * a * p[0].y + 3 * a * a * s * p[1].y + 3 * a * s * s * p[2].y + s * s * s * p[3].y};
}

Pt bez_d(const Pt *p, double s)
{
    const double a = 1 - s;
    return {3 * (a * a * (p[1].x - p[0].x) + 2 * a * s * (p[2].x - p[1].x) + s * s * (p[3].x - p[2].x)),
            3 * (a * a * (p[1].y - p[0].y) + 2 * a * s * (p[2].y - p[1].y) + s * s * (p[3].y - p[2].y))};
}

// Control points of the piece on [a, b] by blossoming: f(a,a,a) .. f(b,b,b).
void bez_piece(const Pt *p, double a, double b, Pt *q)
{
    auto blossom = [p](double u, double v, double w) {
        Pt r[4] = {p[0], p[1], p[2], p[3]};
        const double t[3] = {u, v, w};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3 - k; ++i)
                r[i] = {(1 - t[k]) * r[i].x + t[k] * r[i + 1].x, (1 - t[k]) * r[i].y + t[k] * r[i + 1].y};
        return r[0];
    };
    q[0] = blossom(a, a, a);
    q[1] = blossom(a, a, b);
    q[2] = blossom(a, b, b);
    q[3] = blossom(b, b, b);
}

NUX_SPLINE *bez_spline(const Pt *p)
{
    return nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1},
                                {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y}, 2, false);
}

// The loop's crossing s1 < s2 (A(s1) = A(s2)) by a grid and Newton's steps;
// false when the cubic has none.
bool loop_crossing(const Pt *p, double *s1, double *s2)
{
    const int N = 50;
    double best = HUGE_VAL, u = 0, v = 0;
    for (int i = 0; i <= N; ++i)
        for (int j = i + 3; j <= N; ++j) {
            const Pt a = bez(p, double(i) / N), b = bez(p, double(j) / N);
            const double d = std::hypot(a.x - b.x, a.y - b.y);
            if (d < best)
                best = d, u = double(i) / N, v = double(j) / N;
        }
    for (int k = 0; k < 40; ++k) {
        const Pt a = bez(p, u), b = bez(p, v), da = bez_d(p, u), db = bez_d(p, v);
        // a(u) - b(v) = 0: [da, -db] (du, dv) = b - a
        const double det = da.x * -db.y - da.y * -db.x;
        if (std::fabs(det) < 1e-14)
            return false;
        const double rx = b.x - a.x, ry = b.y - a.y;
        u += (rx * -db.y - ry * -db.x) / det;
        v += (da.x * ry - da.y * rx) / det;
    }
    const Pt a = bez(p, u), b = bez(p, v);
    if (!(u > 0.02 && v < 0.98 && v - u > 0.05) || std::hypot(a.x - b.x, a.y - b.y) > 1e-12)
        return false;
    *s1 = u;
    *s2 = v;
    return true;
}

// One pair: the looping cubic, the piece [a, b] of it reversed, and the
// loop's crossing on the first curve outside the piece (at sc).
struct LoopPair {
    Pt p[4], q[4];
    double sc, tc, sin_angle;
    double a, b;
    bool reversed;
};

bool make_loop_pair(nuxtest::Rng &r, LoopPair *L)
{
    const Pt base[4] = {{0, 0}, {r.uniform(1.2, 2.2), r.uniform(0.6, 1.6)},
                        {r.uniform(-1.2, -0.2), r.uniform(0.6, 1.6)}, {r.uniform(0.6, 1.4), r.uniform(-0.3, 0.3)}};
    const double sc = r.uniform(2, 5), ang = r.uniform(0, 6.3), ox = r.uniform(2, 6), oy = r.uniform(2, 6);
    for (int i = 0; i < 4; ++i)
        L->p[i] = {ox + sc * (std::cos(ang) * base[i].x - std::sin(ang) * base[i].y),
                   oy + sc * (std::sin(ang) * base[i].x + std::cos(ang) * base[i].y)};
    double s1 = 0, s2 = 0;
    if (!loop_crossing(L->p, &s1, &s2))
        return false;
    // the piece holds one branch of the crossing, not the other
    const bool first = r.below(2) == 0;
    const double c = first ? s1 : s2, o = first ? s2 : s1;
    const double lo = first ? 0.0 : (s1 + s2) / 2, hi = first ? (s1 + s2) / 2 : 1.0;
    L->a = std::fmax(lo, c - r.uniform(0.05, 0.3));
    L->b = std::fmin(hi, c + r.uniform(0.05, 0.3));
    Pt piece[4];
    bez_piece(L->p, L->a, L->b, piece);
    L->reversed = r.below(4) != 0;
    for (int i = 0; i < 4; ++i)
        L->q[i] = piece[L->reversed ? 3 - i : i];
    L->sc = o;
    L->tc = L->reversed ? (L->b - c) / (L->b - L->a) : (c - L->a) / (L->b - L->a);
    const Pt da = bez_d(L->p, s1), db = bez_d(L->p, s2);
    L->sin_angle = std::fabs(da.x * db.y - da.y * db.x) / (std::hypot(da.x, da.y) * std::hypot(db.x, db.y));
    return L->sin_angle > 0.2;
}

// The first curve's parameter at t on the piece.
double piece_s(const LoopPair &L, double t) { return L.reversed ? L.b - t * (L.b - L.a) : L.a + t * (L.b - L.a); }

// Whether some record stands for the crossing at (sc, tc): its point on the
// first curve within eps of the crossing and on the crossing's branch.
bool has_crossing(const std::vector<NUX_CCXD_EPS *> &v, const LoopPair &L, double eps)
{
    const Pt X = bez(L.p, L.sc);
    for (NUX_CCXD_EPS *r : v)
        if (std::hypot(r->A[0] - X.x, r->A[1] - X.y) < eps && std::fabs(r->s - L.sc) < 0.5 * std::fabs(L.sc - piece_s(L, L.tc)) + 1e-9)
            return true;
    return false;
}

bool has_record_at(const std::vector<NUX_CCXD_EPS *> &v, double s, double t, double tol)
{
    for (NUX_CCXD_EPS *r : v)
        if (std::fabs(r->s - s) < tol && std::fabs(r->t - t) < tol)
            return true;
    return false;
}

#ifdef KR_HAVE_OCCT_ALGO
Handle(Geom2d_BezierCurve) occ_bez(const Pt *p)
{
    TColgp_Array1OfPnt2d poles(1, 4);
    for (int i = 0; i < 4; ++i)
        poles.SetValue(i + 1, gp_Pnt2d(p[i].x, p[i].y));
    return new Geom2d_BezierCurve(poles);
}
#endif

// Whether every isolated crossing the outside intersector finds has a
// record within eps, or lies inside a linked pair of records (a stretch
// where the curves stay within eps); true where it is not installed.
bool peer_crossings_reported(const LoopPair &L, const std::vector<NUX_CCXD_EPS *> &v, NUX_CCXD_EPS *head,
                             double eps)
{
#ifdef KR_HAVE_OCCT_ALGO
    Geom2dAPI_InterCurveCurve ix(occ_bez(L.p), occ_bez(L.q), 1e-9);
    for (int i = 1; i <= ix.NbPoints(); ++i) {
        const gp_Pnt2d q = ix.Point(i);
        const double sq = ix.Intersector().Point(i).ParamOnFirst();
        bool found = false;
        for (NUX_CCXD_EPS *r : v)
            found = found || std::hypot(r->A[0] - q.X(), r->A[1] - q.Y()) < eps ||
                    (r->to == 0 && r->next != head && r->next->from == 0 && r->s <= sq && sq <= r->next->s);
        if (!found)
            return false;
    }
#else
    (void)L;
    (void)v;
    (void)head;
    (void)eps;
#endif
    return true;
}

long overlap_pairs()
{
    const char *e = std::getenv("NUX_CCX_OVERLAP_PAIRS");
    const long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 300;
}

// NUX_CCX_OVERLAP_PAIRS sets the number of pairs (300).
TEST_F(CcxOverlap, CrossingBesideACoincidentStretchIsReported)
{
    const double eps = 0.1;
    nuxtest::Rng rng(4021);
    int made = 0, lost_raw = 0, lost = 0, ends = 0;
    for (long c = 0; made < overlap_pairs() && c < 20 * overlap_pairs(); ++c) {
        LoopPair L;
        if (!make_loop_pair(rng, &L))
            continue;
        ++made;
        nuxtest::XccPair X(bez_spline(L.p), bez_spline(L.q), eps);
        int st = -1, st2 = 0;
        nux_x_crv_crv_eps(X.h, &st);
        EXPECT_EQ(st, 0) << "pair " << c;
        const bool raw = has_crossing(X.recs(), L, eps);
        nux_clean_Hcc_eps1(X.h);
        nux_clean_Hcc_eps2(X.h, &st2);
        const auto v = X.recs();
        const bool kept = has_crossing(v, L, eps) && peer_crossings_reported(L, v, X.h->ccxd0, eps);
        const bool both_ends = has_record_at(v, L.a, L.reversed ? 1.0 : 0.0, 1e-6) &&
                               has_record_at(v, L.b, L.reversed ? 0.0 : 1.0, 1e-6);
        lost_raw += !raw;
        lost += !kept;
        ends += !both_ends;
        EXPECT_TRUE(raw && kept && both_ends)
            << "pair " << c << " crossing at s " << L.sc << " t " << L.tc << " sin " << L.sin_angle << " piece "
            << L.a << " .. " << L.b << " raw " << raw << " kept " << kept << " ends " << both_ends;
    }
    std::printf("pairs %d, crossing lost raw %d, after cleaning %d, ends missing %d\n", made, lost_raw, lost, ends);
}

} // namespace

namespace {

long near_pairs()
{
    const char *e = std::getenv("NUX_CCX_NEAR_PAIRS");
    const long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 40;
}

// A clamped cubic of n spans and a run of its control points moved aside by
// less than eps, as a spline of its own: the two start (or end) within eps
// of each other and stay so along a stretch. The first cleaning takes
// interior records away only: the ring stays in order and records at an
// end of either curve stay, since a stretch begins or ends there.
// NUX_CCX_NEAR_PAIRS sets the number of pairs (40).
TEST_F(CcxOverlap, FirstCleaningKeepsTheEndsOfNearStretches)
{
    const double eps = 0.1;
    nuxtest::Rng rng(9);
    int dropped = 0, unsorted = 0;
    for (long c = 0; c < near_pairs(); ++c) {
        const int n = 1 + rng.below(4);
        std::vector<double> p, k = {0, 0};
        double x = rng.uniform(2, 8), y = rng.uniform(2, 8), a = rng.uniform(0, 6.3);
        for (int i = 0; i < n + 3; ++i) {
            p.push_back(x);
            p.push_back(y);
            a += rng.uniform(-1.2, 1.2);
            const double step = rng.uniform(0.3, 2.0);
            x += step * std::cos(a);
            y += step * std::sin(a);
        }
        for (int i = 0; i <= n; ++i)
            k.push_back(i);
        k.push_back(n);
        k.push_back(n);
        const int s0 = rng.below(n), s1 = s0 + 1 + rng.below(n - s0);
        std::vector<double> q(p.begin() + 2 * s0, p.begin() + 2 * (s1 + 3)), kq = {double(s0), double(s0)};
        for (int i = s0; i <= s1; ++i)
            kq.push_back(i);
        kq.push_back(s1);
        kq.push_back(s1);
        const double off = rng.uniform(0.2, 0.9) * eps, dir = rng.uniform(0, 6.3);
        for (size_t i = 0; i < q.size(); i += 2) {
            q[i] += off * std::cos(dir);
            q[i + 1] += off * std::sin(dir);
        }
        nuxtest::XccPair X(nuxtest::make_spline(3, k, p, 2, false), nuxtest::make_spline(3, kq, q, 2, false), eps);
        int st = -1;
        nux_x_crv_crv_eps(X.h, &st);
        EXPECT_EQ(st, 0) << "pair " << c;
        std::vector<std::pair<double, double>> ends;
        for (NUX_CCXD_EPS *r : X.recs())
            if ((r->s == 0 || r->s == n || r->t == s0 || r->t == s1) && r->dist <= eps)
                ends.push_back({r->s, r->t});
        nux_clean_Hcc_eps1(X.h);
        const auto v = X.recs();
        int lost = 0;
        for (const auto &e : ends) {
            bool kept = false;
            for (NUX_CCXD_EPS *r : v)
                kept = kept || (r->s == e.first && r->t == e.second);
            lost += !kept;
        }
        bool order = true;
        for (size_t i = 1; i < v.size(); ++i)
            order = order && v[i - 1]->s <= v[i]->s;
        dropped += lost > 0;
        unsorted += !order;
        EXPECT_TRUE(lost == 0 && order) << "pair " << c << " end records dropped " << lost << " in order " << order;
    }
    std::printf("pairs %ld, end records dropped in %d, unsorted %d\n", near_pairs(), dropped, unsorted);
}

} // namespace
