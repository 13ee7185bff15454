/*
 * Finds which stretches of open edges run along each other and shares those stretches out among
 * competing matches. In buildMatrix, edge pairs whose boxes come near are measured in both
 * directions, and a pair that holds both ways becomes one costed match. claimMatches then takes
 * the matches from the cheapest up, trims each against the stretches already accepted on its two
 * edges and stores what is left on both. Matches and accepted ends point into cells of the edge
 * matrix, so the matrix must live as long as they are used. Edges need their indices, polylines
 * and boxes before buildMatrix runs, and claimMatches needs its matches.
 */
#include <algorithm>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/Progress.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "Tessellation/AutoStitchImpl.h"

namespace krTess {

// ---- Projections and match ends ----

double AutoStitchProjection::overlapLength()
{
    // A negative length means not yet measured. Once set, it stays as it is, even when pairTest
    // widens the stretches later.
    if (length < 0 && b)
        length = b->polyline.getLength(stretchB.min(), stretchB.max());
    return length;
}

double AutoStitchProjection::fractionA() const
{
    // The cast is there because asking for the length may fill the cache.
    const double l = const_cast<AutoStitchProjection*>(this)->overlapLength();
    const double la = a->length;
    // An overlap within the match's tolerance of the whole edge counts as all of it, as does any
    // overlap on an edge without length. With tolerance 0.01 and an edge of length 10, an overlap
    // of 9.995 gives 1.0 and one of 2 gives 0.2.
    return l > la || std::fabs(l - la) < tolerance || la <= 0 ? 1.0 : l / la;
}

double AutoStitchProjection::fractionB() const
{
    const double l = const_cast<AutoStitchProjection*>(this)->overlapLength();
    const double lb = b->length;
    return l > lb || std::fabs(l - lb) < tolerance || lb <= 0 ? 1.0 : l / lb;
}

// The stretch is copied so that trimming this end leaves the projection, and other ends made from
// it, unchanged.
AutoStitchMatchEnd::AutoStitchMatchEnd(AutoStitchProjection* p, bool a)
    : projection(p), sideA(a), stretch(a ? p->stretchA : p->stretchB)
{
}

AutoStitchEdge* AutoStitchMatchEnd::sideEdge() const
{
    return sideA ? projection->a : projection->b;
}
AutoStitchEdge* AutoStitchMatchEnd::otherEdge() const
{
    return sideA ? projection->b : projection->a;
}

const krLinear::Range1d& AutoStitchMatchEnd::partnerStretch() const
{
    // This is the projection's full stretch on the other edge, not the trimmed copy held by the
    // matching end there.
    return sideA ? projection->stretchB : projection->stretchA;
}

double AutoStitchMatchEnd::length() const
{
    // Measured afresh from the trimmed stretch, so it shrinks with each cut, unlike the
    // projection's cached length.
    return sideEdge()->polyline.getLength(stretch.min(), stretch.max());
}

void AutoStitchEdge::addAccepted(const AutoStitchMatchEnd& end)
{
    auto it = accepted.begin();
    // Keeps the list ascending by start, which the closing pass of claimMatches needs to find
    // neighbours. A stretch with an equal start goes in front of the one already there.
    while (it != accepted.end() && it->stretch.min() < end.stretch.min())
        ++it;
    accepted.insert(it, end);
}

bool AutoStitchEdge::isIso(bool& constantU, double& value)
{
    if (!isoComputed) {
        isoComputed = true;
        const double tol = 1e-8;
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        nux_spline* f = stitchFirstSpline(te->pedge);
        const bool ring = te->pedge && nux_id_object(te->pedge) == NUX_CURVE_ID;
        // A curve is a ring of splines, so the walk stops on coming back to the first; a lone
        // spline is visited once.
        for (nux_spline* s = f; s; s = ring && s->next != f ? s->next : nullptr) {
            for (NUX_CNODE* n = s->node0; n; n = n == s->noden ? nullptr : n->next)
                if (n->Pw) {
                    // Rational control points are stored multiplied by their weight and must be
                    // divided by it before their coordinates can be compared.
                    const double w = s->rat == -1 && n->Pw[s->dim] != 0 ? n->Pw[s->dim] : 1.0;
                    for (int k = 0; k < 2; ++k) {
                        lo[k] = std::fmin(lo[k], n->Pw[k] / w);
                        hi[k] = std::fmax(hi[k], n->Pw[k] / w);
                    }
                }
        }
        // The spread of the control points decides: almost none in u means constant u, almost none
        // in v means constant v. If neither spreads, the curve is a point in parameter space and
        // does not count as iso; the same happens when no control point was found, as both spreads
        // are then negative.
        const double du = hi[0] - lo[0], dv = hi[1] - lo[1];
        if (du < tol) {
            iso = !(dv < tol);
            isoU = true;
            isoValue = (lo[0] + hi[0]) / 2;
        } else if (dv < tol) {
            iso = true;
            isoU = false;
            isoValue = (lo[1] + hi[1]) / 2;
        }
    }
    constantU = isoU;
    value = isoValue;
    return iso;
}

// ---- The matrix ----

AutoStitchEdgeMatrix::~AutoStitchEdgeMatrix()
{
    for (kr::list<Cell>* r : m_rows)
        delete r;
}

// Finds the cell or makes it, growing the rows as needed and keeping each row ascending by column.
// A new cell holds a default projection whose negative values mean not set.
AutoStitchProjection& AutoStitchEdgeMatrix::get(int row, int column)
{
    while (m_rows.size() <= row)
        m_rows.push_back(nullptr);
    if (!m_rows[row])
        m_rows[row] = new kr::list<Cell>;
    kr::list<Cell>& r = *m_rows[row];
    auto it = r.begin();
    while (it != r.end() && it->column < column)
        ++it;
    if (it != r.end() && it->column == column)
        return it->projection;
    ++m_cells;
    return r.insert(it, Cell{column, AutoStitchProjection()})->projection;
}

AutoStitchProjection* AutoStitchEdgeMatrix::find(int row, int column) const
{
    if (row >= m_rows.size() || !m_rows[row])
        return nullptr;
    for (Cell& c : *m_rows[row])
        if (c.column == column)
            return &c.projection;
    return nullptr;
}

// ---- Building the matrix ----

bool AutoStitchImpl::directionalMatch(AutoStitchEdge* a, AutoStitchEdge* b, AutoStitchProjection& out)
{
    // The distance limit follows the looser of the two edges but never exceeds the shell's
    // tolerance; the finer limit follows the tighter edge and stays within a tenth of it.
    const double d = std::fmin(std::fmax(a->tol4(), b->tol4()), tolerance);
    const double s = std::fmin(std::fmin(a->tol3(), b->tol3()), tolerance / 10);
    krLinear::Range1d ra, rb;
    double area = 0, maxDist = 0, length = 0;
    bool reversed = false;
    if (a->polyline.getNumVertices() < 2 || b->polyline.getNumVertices() < 2)
        return false;
    if (!krGeom::overlap(a->polyline, b->polyline, b->boxes, d, s, true, ra, rb, area, maxDist, length,
                         reversed))
        return false;
    if (length < std::fmin(a->tol2(), b->tol2()))
        return false;
    AutoStitchProjection p;
    p.a = a;
    p.b = b;
    p.tolerance = d;
    p.stretchA = ra;
    p.stretchB = rb;
    p.area = area;
    p.maxDistance = maxDist;
    p.reversed = reversed;
    p.length = length;
    // A match covering under 2% of either edge survives only if it is long compared with its gap.
    // An overlap of 1 on edges of length 100 covers 1%, so its largest distance may be at most
    // 0.25.
    const bool accepted = (p.fractionA() >= 0.02 && p.fractionB() >= 0.02) || maxDist <= 0.25 * length;
    if (!accepted)
        return false;
    out = p;
    // Only accepted directions get a cell. The cell stays even if the opposite direction fails, so
    // a cell alone does not mean that the pair is a match.
    matrix.get(a->index, b->index) = p;
    return true;
}

// Tells whether two edges of one face lie on opposite sides of its surface's domain. Both must run
// at constant u, or both at constant v.
bool AutoStitchImpl::seamTest(AutoStitchEdge* a, AutoStitchEdge* b)
{
    bool ua = false, ub = false;
    double va = 0, vb = 0;
    if (!a->isIso(ua, va) || !b->isIso(ub, vb) || ua != ub)
        return false;
    double dom[4];
    if (!a->face->face->srf || nux_domain(a->face->face->srf, dom) != 0)
        return false;
    // The domain as (umin, vmin, umax, vmax).
    const double u0 = ua ? dom[0] : dom[1], u1 = ua ? dom[2] : dom[3];
    const double e = 1e-8;
    const bool a0 = std::fabs(va - u0) < e, a1 = std::fabs(va - u1) < e;
    const bool b0 = std::fabs(vb - u0) < e, b1 = std::fabs(vb - u1) < e;
    // Each edge must lie on a border, and not on the same one. For a domain from 0 to 1, edges at
    // 0 and 1 pass, while two edges at 0 or one at 0.5 fail.
    return (a0 || a1) && (b0 || b1) && a0 != b0 && a1 != b1;
}

void AutoStitchImpl::pairTest(int i, int j, int& tested)
{
    AutoStitchEdge* a = edges[i];
    AutoStitchEdge* b = edges[j];
    tested += 2;
    AutoStitchProjection p, q;
    const bool pa = directionalMatch(a, b, p);
    const bool qa = directionalMatch(b, a, q);
    // Both directions must hold, since each cell is needed below.
    if (!pa || !qa)
        return;
    // Neighbouring edges of one face can run close together without belonging together, so within
    // a face only seam pairs are let through.
    if (a->face == b->face && !seamTest(a, b))
        return;
    AutoStitchProjection* sp = matrix.find(a->index, b->index);
    AutoStitchProjection* sq = matrix.find(b->index, a->index);
    // The second cell has the roles swapped: its stretchB lies on this edge a. Both cells end up
    // with the union of the two measurements on each edge, so they describe the same stretches.
    krLinear::Range1d onA = sp->stretchA, onB = sp->stretchB;
    onA.include(sq->stretchB);
    onB.include(sq->stretchA);
    sp->stretchA = sq->stretchB = onA;
    sp->stretchB = sq->stretchA = onB;
    // The cost is the mean gap of each direction, added up. Areas of 0.02 and 0.03 over lengths of
    // 10 give 0.002 + 0.003 = 0.005. A direction without length adds nothing.
    const double cost = (sp->overlapLength() > 0 ? sp->area / sp->overlapLength() : 0) +
                        (sq->overlapLength() > 0 ? sq->area / sq->overlapLength() : 0);
    sp->cost = sq->cost = cost;
    // Only the cell from the lower position to the higher is listed, so a pair is claimed once.
    matches.push_back(sp);
}

void AutoStitchImpl::buildMatrix()
{
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;
    watch.start();
    krUtil::Progress sub;
    progress->subPhase(0.8, sub);
    int tested = 0;
    const int n = edges.size();
    // The edges of a face must stand next to each other in the list, numEdges of them, because the
    // loops step from face to face by that count.
    for (int a = 0; a < n;) {
        AutoStitchFace* g = edges[a]->face;
        const int c = g->numEdges;
        sub.set(double(a) / n);
        const double gt = g->getTolerance();
        for (int i = a; i < a + c; ++i)
            for (int j = i + 1; j < a + c; ++j)
                if (edges[i]->polyline.getBoundingBox().intersects(edges[j]->polyline.getBoundingBox(), gt))
                    pairTest(i, j, tested);
        for (int h = a + c; h < n;) {
            AutoStitchFace* hf = edges[h]->face;
            const int hc = hf->numEdges;
            // Between two faces the tightest of both face tolerances and the shell's applies. The
            // face boxes are tested first to spare the edge by edge tests.
            const double t = std::fmin(std::fmin(gt, hf->getTolerance()), tolerance);
            if (g->box.intersects(hf->box, t))
                for (int i = a; i < a + c; ++i)
                    for (int j = h; j < h + hc; ++j)
                        if (edges[i]->polyline.getBoundingBox().intersects(
                                edges[j]->polyline.getBoundingBox(), t))
                            pairTest(i, j, tested);
            // A count of zero must still advance, or the loop would never end.
            h += std::max(hc, 1);
        }
        a += std::max(c, 1);
    }
    out->printf(2, "build edge/edge matrix with %d elements (%d tested): %s\n", matrix.numCells(), tested,
                out->elapsed(watch.stop()));
}

// ---- Claiming ----

namespace {

using StitchPieces = kr::list<AutoStitchMatchEnd>;

// The parameter on Y's polyline of the point of X's polyline at t.
double stitchProject(AutoStitchEdge* x, AutoStitchEdge* y, double t)
{
    krGeom::PolylineProjectPt proj(y->polyline);
    return proj.project(x->polyline.eval(t));
}

// Cuts range p by i in class c (0 same start, 1 same end, 2 strictly inside);
// class 2 puts the front part into front.
void stitchCut(krLinear::Range1d& p, krLinear::Range1d i, int c, krLinear::Range1d* front)
{
    // Class 0 moves the start of p up to the end of i, and class 1 moves its end down to the start
    // of i. Limiting by p's own ends leaves an empty range rather than an inverted one when i
    // reaches past p.
    if (c == 0) {
        p.set(std::fmin(p.max(), i.max()), p.max());
    } else if (c == 1) {
        p.set(p.min(), std::fmax(p.min(), i.min()));
    } else if (c == 2) {
        // A range i that misses p shrinks to a point at one end of p, so one part keeps all of p
        // and the other is empty. Normally p = [0, 10] and i = [4, 6] give front [0, 4] and p [6,
        // 10].
        if (!p.intersects(i, 1e-10)) {
            const double at = std::fabs(i.min() - p.min()) < std::fabs(i.max() - p.max()) ? p.min() : p.max();
            i.set(at, at);
        }
        if (front)
            front->set(p.min(), i.min());
        p.set(i.max(), p.max());
    }
}

int stitchClassify(const krLinear::Range1d& i, const krLinear::Range1d& p)
{
    // Equal starts win over equal ends; stitchTrim deals with a full match of both before asking.
    // Ranges that fit no case get 4, for which stitchCut does nothing.
    if (i.min() == p.min())
        return 0;
    if (i.max() == p.max())
        return 1;
    if (i.min() > p.min() && i.max() < p.max())
        return 2;
    return 4;
}

// Trims the pieces P on edge X by the accepted end e, keeping the partner
// pieces Q on the other edge Y in step.
void stitchTrim(StitchPieces& P, const AutoStitchMatchEnd& e, StitchPieces& Q)
{
    // Pieces are erased from both lists or split in both, so P and Q keep equal counts throughout.
    for (auto pit = P.begin(); pit != P.end();) {
        if (Q.empty())
            return;
        AutoStitchMatchEnd& p = *pit;
        if (!p.stretch.intersects(e.stretch, 0)) {
            ++pit;
            continue;
        }
        const krLinear::Range1d I = krLinear::intersect(p.stretch, e.stretch, 0);
        if (I.size() <= 0) {
            ++pit;
            continue;
        }
        AutoStitchEdge* X = p.sideEdge();
        AutoStitchEdge* Y = p.otherEdge();
        const AutoStitchMatchEnd& f = Q.front();
        const krLinear::Range1d& r = f.stretch;
        const krLinear::Range1d& s = f.partnerStretch();
        const double eps = krLinear::epsilonTol;
        double js, je;
        if (!p.projection->reversed) {
            js = std::fabs(I.min() - s.min()) < eps ? r.min() : stitchProject(X, Y, I.min());
            je = std::fabs(I.max() - s.max()) < eps ? r.max() : stitchProject(X, Y, I.max());
        } else {
            je = std::fabs(I.min() - s.min()) < eps ? r.max() : stitchProject(X, Y, I.min());
            js = std::fabs(I.max() - s.max()) < eps ? r.min() : stitchProject(X, Y, I.max());
        }
        js = std::clamp(js, r.min(), r.max());
        je = std::clamp(je, r.min(), r.max());
        // If projection puts the ends in the wrong order, J becomes a point at je instead of an
        // inverted range.
        const krLinear::Range1d J(std::fmin(js, je), je);
        auto qit = Q.begin();
        double best = 1e300, bestSize = -1;
        // The partner piece nearest to J is the one to cut; at equal distance the larger wins.
        for (auto it = Q.begin(); it != Q.end(); ++it) {
            const double d = krLinear::distance(it->stretch, J);
            if (d < best || (d == best && it->stretch.size() > bestSize)) {
                best = d;
                bestSize = it->stretch.size();
                qit = it;
            }
        }
        if (I == p.stretch) {
            pit = P.erase(pit);
            Q.erase(qit);
            continue;
        }
        int c = stitchClassify(I, p.stretch);
        // An inner overlap that is tiny on both edges is left alone, as splitting for it would
        // only break up the match.
        if (c == 2 && I.size() < 1e-6 && J.size() < 1e-6) {
            ++pit;
            continue;
        }
        // A partner piece without extent cannot be split, so P is not split either.
        if (c == 2 && qit->stretch.size() == 0) {
            ++pit;
            continue;
        }
        if (c == 2) {
            // The front part goes in before the current piece, which becomes the tail. This keeps
            // the order along the edge, and the walk moves on past the tail.
            krLinear::Range1d front;
            stitchCut(p.stretch, I, 2, &front);
            AutoStitchMatchEnd piece = p;
            piece.stretch = front;
            P.insert(pit, piece);
        } else {
            stitchCut(p.stretch, I, c, nullptr);
        }
        // Running the other way, a cut at the start on X is a cut at the end on Y. In the reversed
        // example above, P becomes [3, 10] and Q about [0, 7].
        if (p.projection->reversed && c < 2)
            c = 1 - c;
        if (c == 2) {
            krLinear::Range1d front;
            stitchCut(qit->stretch, J, 2, &front);
            AutoStitchMatchEnd piece = *qit;
            piece.stretch = front;
            Q.insert(qit, piece);
        } else if (qit->stretch.intersects(J, 1e-10)) {
            stitchCut(qit->stretch, J, c, nullptr);
        }
        ++pit;
    }
}

} // namespace

void AutoStitchImpl::claimMatches()
{
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;
    watch.start();
    // Equal costs go by the edges' indices, so the outcome does not hang on
    // the sort.
    std::stable_sort(matches.begin(), matches.end(), [](AutoStitchProjection* x, AutoStitchProjection* y) {
        if (x->cost != y->cost)
            return x->cost < y->cost;
        if (x->a->index != y->a->index)
            return x->a->index < y->a->index;
        return x->b->index < y->b->index;
    });
    // Cheaper matches claim first, and later ones get what remains. Working on the local lists L
    // and R leaves the accepted lists untouched until the match has been trimmed against both
    // edges.
    for (AutoStitchProjection* m : matches) {
        StitchPieces L, R;
        L.push_back(AutoStitchMatchEnd(m, true));
        R.push_back(AutoStitchMatchEnd(m, false));
        for (const AutoStitchMatchEnd& e : m->a->accepted)
            stitchTrim(L, e, R);
        for (const AutoStitchMatchEnd& e : m->b->accepted)
            stitchTrim(R, e, L);
        if (L.empty() || R.empty())
            continue;
        for (auto li = L.begin(), ri = R.begin(); li != L.end() && ri != R.end();) {
            // If either piece is shorter than its edge's tol3, both are dropped, so the lists stay
            // equally long.
            if (li->length() < li->sideEdge()->tol3() || ri->length() < ri->sideEdge()->tol3()) {
                li = L.erase(li);
                ri = R.erase(ri);
            } else {
                ++li;
                ++ri;
            }
        }
        if (L.empty() || R.empty())
            continue;
        for (const AutoStitchMatchEnd& e : L)
            m->a->addAccepted(e);
        for (const AutoStitchMatchEnd& e : R)
            m->b->addAccepted(e);
    }
    for (AutoStitchEdge* e : edges) {
        if (e->accepted.size() < 2)
            continue;
        auto prev = e->accepted.begin();
        // The list is sorted by start, so only direct neighbours need comparing.
        for (auto it = std::next(prev); it != e->accepted.end(); prev = it, ++it) {
            const double s = prev->stretch.max(), t = it->stretch.min();
            const krLinear::Point ps = e->polyline.eval(s), pt = e->polyline.eval(t);
            // The gap is measured in space, not in parameter. Ends at 4.00 and 4.02 that lie
            // closer than tol3 both move to 4.01, so the stretches meet in one parameter and no
            // sliver is left between them. Only this edge's own copies change.
            if (krLinear::distance(ps, pt) < e->tol3()) {
                const double mid = (s + t) / 2;
                prev->stretch.set(prev->stretch.min(), mid);
                it->stretch.set(mid, it->stretch.max());
            }
        }
    }
    out->printf(2, "edge/edge match: %s\n", out->elapsed(watch.stop()));
}

} // namespace krTess
