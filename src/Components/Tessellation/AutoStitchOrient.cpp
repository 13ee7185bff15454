/*
 * Orients the faces of a shell consistently across their shared edges, then writes the outcome
 * into the kernel topology. orient links faces through existing kernel twins and accepted edge
 * matches, then grows connected sets from the cheapest face outwards, flipping a face or giving up
 * links where neighbours disagree. apply has to run after it: it toggles normals, separates kernel
 * twins whose links were given up, and splits and twins the matched edges. The two phases share
 * the link objects, whose partner, owner and direction tell what to join, who keeps the 3D curve
 * and how a side runs along it.
 */
#include <algorithm>
#include <cmath>

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "Tessellation/AutoStitchImpl.h"

namespace krTess {

// ---- Orientation ----

double AutoStitchFace::getCost()
{
    // A negative cost means not computed yet. The open flag is set as a side effect and
    // collectCandidates reads it; the seed search in orient calls this for each unplaced face
    // while two or more remain.
    if (cost >= 0)
        return cost;
    struct Entry {
        nux_tedge* te;
        double cost;
        double coverage;
    };
    kr::vector<Entry> entries;
    for (nux_tedge* te : stitchFaceEdges(face))
        entries.push_back(Entry{te, -1.0, 0.0});
    auto entryOf = [&](nux_tedge* te) -> Entry* {
        for (Entry& e : entries)
            if (e.te == te)
                return &e;
        return nullptr;
    };
    // A kernel twin covers its edge at no cost. Matches add up, as several can share one edge:
    // fractions of 0.5 and 0.48 give a coverage of 0.98, enough for the 0.95 test below.
    for (AutoStitchFaceTwinEdge* l : links) {
        if (l->edge) {
            if (Entry* e = entryOf(l->edge)) {
                e->cost = 0;
                e->coverage = 1;
            }
        } else if (l->match) {
            if (Entry* e = entryOf(l->match->sideEdge()->te)) {
                const double c = l->match->projection->cost;
                e->cost = e->cost < 0 ? c : e->cost + c;
                e->coverage += l->match->projection->fractionA();
            }
        }
    }
    double sum = 0;
    bool uncovered = false;
    // A partly covered edge adds 1000, while edges without a link add 100000 once, however many
    // there are. Costs of 0 and 0.2 with one half-covered edge give 1000.2.
    for (const Entry& e : entries) {
        if (e.cost < 0) {
            uncovered = true;
        } else if (e.coverage < 0.95) {
            sum += 1000;
            open = true;
        } else {
            sum += e.cost;
        }
    }
    if (uncovered) {
        open = true;
        sum += 100000;
    }
    cost = sum;
    return cost;
}

// Compares the stretches at five evenly spaced parameters, once with both running forwards and
// once with the second backwards; the smaller sum of squared distances wins. A stretch of 2 to 6
// is sampled at 2, 3, 4, 5 and 6. A tie counts as opposite.
bool AutoStitchImpl::sameWay(AutoStitchFaceTwinEdge* l, AutoStitchFaceTwinEdge* m)
{
    if (!l->match || !m->match)
        return true;
    AutoStitchEdge* x = l->match->sideEdge();
    AutoStitchEdge* y = m->match->sideEdge();
    const double a = l->match->stretch.min(), d = l->match->stretch.max();
    const double b = m->match->stretch.min(), c = m->match->stretch.max();
    double s1 = 0, s2 = 0;
    for (int k = 0; k <= 4; ++k) {
        const krLinear::Point p = x->polyline.eval(a + k * (d - a) / 4);
        const krLinear::Point q = y->polyline.eval(b + k * (c - b) / 4);
        const krLinear::Point r = y->polyline.eval(b + (4 - k) * (c - b) / 4);
        s1 += (p - q).length2();
        s2 += (p - r).length2();
    }
    return s2 > s1;
}

// Gathers the unplaced faces that have a partner in set k. Open faces are held back while a closed
// one is available, so better connected faces settle first. Once includeOpen is widened it stays
// on for the rest of growSet.
void AutoStitchImpl::collectCandidates(int k, bool widen, bool& includeOpen, kr::vector<AutoStitchFace*>& out)
{
    for (;;) {
        out.clear();
        for (AutoStitchFace* f : faces) {
            if (f->set != -1 || (f->open && !includeOpen))
                continue;
            for (AutoStitchFaceTwinEdge* l : f->links)
                if (l->partner && l->partner->face->set == k) {
                    out.push_back(f);
                    break;
                }
        }
        if (!out.empty() || includeOpen || !widen)
            return;
        includeOpen = true;
    }
}

void AutoStitchImpl::decide(AutoStitchFace* f, int k)
{
    int agree = 0, disagree = 0;
    for (AutoStitchFaceTwinEdge* l : f->links) {
        AutoStitchFaceTwinEdge* m = l->partner;
        if (!m || m->face->set != k)
            continue;
        // Across a consistent joint the two sides run the shared curve in opposite directions, so
        // equal directions are a disagreement. Reversing a face inverts its side: true on both
        // sides with one face reversed compares as true against false and agrees.
        const bool mine = f->reversed ? !l->direction : l->direction;
        const bool theirs = m->face->reversed ? !m->direction : m->direction;
        if (mine == theirs)
            ++disagree;
        else
            ++agree;
    }
    f->agreeing = agree;
    f->disagreeing = disagree;
    if (agree + disagree == 0)
        return;
    // With surface normals kept the face cannot be flipped, so a single disagreement cuts its
    // links into the set, agreeing ones included. Without a partner in k, the face is left out
    // when growSet collects again.
    if (preserveSurfaceNormal) {
        if (disagree == 0)
            return;
        for (AutoStitchFaceTwinEdge* l : f->links) {
            AutoStitchFaceTwinEdge* m = l->partner;
            if (!m || m->face->set != k)
                continue;
            l->partner = nullptr;
            m->partner = nullptr;
            ++numUntwinned;
        }
        f->agreeing = f->disagreeing = 0;
        return;
    }
    // A mixed result is left to growSet, which gives up links until one kind is gone. The counts
    // are not updated after the flip; agreeing at 0 ends that loop.
    if (agree == 0) {
        f->reversed = !f->reversed;
        f->flipped = !f->flipped;
    }
}

// Cuts one link into set k so that decide can try again. The shortest match goes first, whether or
// not it agrees; a kernel twin is given up when f has no match into the set.
bool AutoStitchImpl::giveUpOne(AutoStitchFace* f, int k)
{
    AutoStitchFaceTwinEdge* chosen = nullptr;
    bool matched = false;
    double shortest = 0;
    for (AutoStitchFaceTwinEdge* l : f->links) {
        if (!l->partner || l->partner->face->set != k)
            continue;
        if (l->match) {
            const double len = l->match->length();
            if (!matched || len < shortest) {
                chosen = l;
                shortest = len;
            }
            matched = true;
        } else if (!matched && !chosen) {
            chosen = l;
        }
    }
    if (!chosen)
        return false;
    chosen->partner->partner = nullptr;
    chosen->partner = nullptr;
    ++numUntwinned;
    return true;
}

// Adds layers of neighbours around the seed until none is found. Each layer is decided twice:
// first while its faces are still outside the set, so they are judged against earlier layers
// alone, then with k assigned, so links between faces of the layer count too.
void AutoStitchImpl::growSet(AutoStitchFace* seed)
{
    const int k = numSets++;
    seed->set = k;
    bool includeOpen = false;
    kr::vector<AutoStitchFace*> cands;
    collectCandidates(k, true, includeOpen, cands);
    while (!cands.empty()) {
        for (int pass = 0; pass < 2; ++pass) {
            for (AutoStitchFace* f : cands) {
                decide(f, k);
                while (f->agreeing > 0 && f->disagreeing > 0 && giveUpOne(f, k))
                    decide(f, k);
            }
            // Taking the layer out and collecting again drops faces that lost their last link to
            // the set. They stay at -1, available to a later layer or another set.
            for (AutoStitchFace* f : cands)
                f->set = -1;
            collectCandidates(k, false, includeOpen, cands);
            for (AutoStitchFace* f : cands)
                f->set = k;
        }
        collectCandidates(k, true, includeOpen, cands);
    }
}

void AutoStitchImpl::orient()
{
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;
    watch.start();
    for (AutoStitchFace* f : faces)
        for (nux_tedge* te : stitchFaceEdges(f->face))
            if (te->twin) {
                AutoStitchFaceTwinEdge* l = f->addLink();
                l->edge = te;
                l->owner = te->edge != nullptr;
                l->direction = te->revedge != 0;
            }
    for (AutoStitchEdge* e : edges)
        for (AutoStitchMatchEnd& n : e->accepted) {
            AutoStitchFaceTwinEdge* l = e->face->addLink();
            // The link keeps the address of the entry in accepted, so those lists must not be
            // rebuilt or reordered until apply is done with the links.
            l->match = &n;
            l->direction = n.sideEdge()->te->revedge != 0;
        }
    for (AutoStitchFace* f : faces)
        for (AutoStitchFaceTwinEdge* l : f->links) {
            if (!l->edge || !l->edge->twin)
                continue;
            // A twin whose face is not in faceIndex leaves the link without a partner, and apply
            // then separates that kernel twin like one given up.
            nux_face* tf = nux_face_of_te(l->edge->twin);
            auto it = tf ? faceIndex.find(tf) : faceIndex.end();
            if (it == faceIndex.end())
                continue;
            for (AutoStitchFaceTwinEdge* m : faces[it->second]->links)
                if (m->edge == l->edge->twin) {
                    l->partner = m;
                    m->partner = l;
                }
        }
    for (AutoStitchEdge* e : edges)
        for (AutoStitchMatchEnd& n : e->accepted) {
            AutoStitchEdge* o = n.otherEdge();
            kr::vector<AutoStitchFaceTwinEdge*> mine, theirs;
            for (AutoStitchFaceTwinEdge* l : e->face->links)
                if (l->match && l->match->sideEdge() == e && l->match->otherEdge() == o)
                    mine.push_back(l);
            for (AutoStitchFaceTwinEdge* l : o->face->links)
                if (l->match && l->match->sideEdge() == o && l->match->otherEdge() == e)
                    theirs.push_back(l);
            if (mine.size() != theirs.size())
                break;
            // Links between the same two edges are paired by position. A reversed projection meets
            // them in the opposite order, so stretches 0, 1, 2 pair with 2, 1, 0.
            if (n.projection->reversed)
                std::reverse(theirs.begin(), theirs.end());
            for (int i = 0; i < mine.size(); ++i) {
                mine[i]->partner = theirs[i];
                theirs[i]->partner = mine[i];
            }
        }
    for (AutoStitchFace* f : faces)
        for (AutoStitchFaceTwinEdge* l : f->links) {
            AutoStitchFaceTwinEdge* m = l->partner;
            if (!m || l->owner || m->owner)
                continue;
            // A new match has two 3D curves and will keep one. The link met first becomes the
            // owner, and the other's direction is restated relative to the owner's curve, so
            // decide and twinPair can read both against the same curve.
            l->owner = true;
            if (!sameWay(l, m))
                m->direction = !m->direction;
        }
    numSets = 0;
    for (;;) {
        AutoStitchFace* seed = nullptr;
        for (AutoStitchFace* f : faces)
            if (f->set == -1 && (!seed || f->getCost() < seed->getCost()))
                seed = f;
        if (!seed)
            break;
        growSet(seed);
    }
    for (int k = 0; k < numSets; ++k) {
        int count = 0, flipped = 0;
        for (AutoStitchFace* f : faces)
            if (f->set == k) {
                ++count;
                flipped += f->flipped ? 1 : 0;
            }
        // Inverting a whole set keeps the agreement between its faces, so the choice with fewer
        // changed normals is taken. With 3 of 5 flipped, 3 > 2 inverts the set and leaves 2; with
        // 2 of 4 nothing changes.
        if (flipped > count / 2)
            for (AutoStitchFace* f : faces)
                if (f->set == k) {
                    f->reversed = !f->reversed;
                    f->flipped = !f->flipped;
                }
    }
    out->printf(2, "orientation of %d faces in %d connected set%s: %s\n", int(faces.size()), numSets,
                krOS::AppOutputStream::plural(numSets), out->elapsed(watch.stop()));
}

// ---- Applying ----

namespace {

void* stitchCopyCurve(void* crv)
{
    if (crv && nux_id_object(crv) == NUX_CURVE_ID)
        return nux_crv_copy(static_cast<NUX_CURVE*>(crv), nullptr);
    return crv ? nux_copy(crv) : nullptr;
}

// -2 before p's 3D domain, 2 after it, -1 near its start, 1 near its end,
// 0 inside.
int stitchClassifyParam(double t, nux_tedge* p)
{
    double t0 = 0, t1 = 0;
    stitchDomain(nux_edge_of_te(p), t0, t1);
    // The tolerance scales with the parameters but does not drop below NUX_tol_knot: a domain of 0
    // to 200 gets 200 times that value. The start is tested before the end, so a value near both
    // reports -1.
    const double e =
        std::fmax(std::fmax(std::fabs(NUX_tol_knot * t0), std::fabs(NUX_tol_knot * t1)), NUX_tol_knot);
    if (t < t0 - e)
        return -2;
    if (t > t1 + e)
        return 2;
    if (t < t0 + e)
        return -1;
    if (t > t1 - e)
        return 1;
    return 0;
}

// Drops the B-splines of a curve of several that span less than the knot
// tolerance.
void stitchDropTinySplines(void* crv)
{
    if (!crv || nux_id_object(crv) != NUX_CURVE_ID)
        return;
    NUX_CURVE* c = static_cast<NUX_CURVE*>(crv);
    nux_spline* s = c->bs0;
    // The splines form a ring, so the count taken before any removal limits the walk. The test on
    // bs0->next keeps the last spline from being removed.
    int left = c->nbs > 0 ? c->nbs : 1;
    while (s && left-- > 0 && c->bs0 && c->bs0->next != c->bs0) {
        nux_spline* next = s->next;
        double a = 0, b = 0;
        if (stitchDomain(s, a, b) && b - a < NUX_tol_knot) {
            if (c->bs0 == s)
                c->bs0 = next;
            s->prev->next = next;
            next->prev = s->prev;
            s->next = s->prev = nullptr;
            nux_delete(&s);
            --c->nbs;
            c->bs = c->bs0;
        }
        s = next;
    }
}

} // namespace

// Parameters count as the same place when they nearly coincide or when their 3D points lie within
// the edge's tolerance. A failed evaluation counts as not close, which leaves the stretch as it
// is.
bool AutoStitchImpl::close(AutoStitchEdge* e, double s, double t)
{
    if (std::fabs(s - t) < NUX_tol_knot)
        return true;
    double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
    if (nux_eval1_0(s, e->te->edge, P) != 0 || nux_eval1_0(t, e->te->edge, Q) != 0)
        return false;
    const double d = std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                               (P[2] - Q[2]) * (P[2] - Q[2]));
    return d < e->tol3();
}

void AutoStitchImpl::snapEnds(AutoStitchEdge* e)
{
    if (e->accepted.empty())
        return;
    auto prev = e->accepted.begin();
    for (auto it = std::next(prev); it != e->accepted.end(); prev = it, ++it)
        if (close(e, prev->stretch.max(), it->stretch.min())) {
            const double mid = (prev->stretch.max() + it->stretch.min()) / 2;
            prev->stretch.set(prev->stretch.min(), mid);
            it->stretch.set(mid, it->stretch.max());
        }
    double t0 = 0, t1 = 0;
    if (!stitchDomain(e->te->edge, t0, t1))
        return;
    AutoStitchMatchEnd& first = e->accepted.front();
    if (close(e, first.stretch.min(), t0))
        first.stretch.set(t0, first.stretch.max());
    AutoStitchMatchEnd& last = e->accepted.back();
    if (close(e, last.stretch.max(), t1))
        last.stretch.set(last.stretch.min(), t1);
}

// On entry before is the piece to split at t. On success before and after are its parts in the
// order of the 3D parameter, whatever the loop direction; on failure neither before nor pieces is
// changed.
bool AutoStitchImpl::splitPiece(AutoStitchEdge* e, nux_tedge*& before, nux_tedge*& after, double t, double x)
{
    nux_tedge* p = before;
    void* E = nux_edge_of_te(p);
    double P[3] = {0, 0, 0};
    if (!E || !p->pedge || nux_eval1_0(t, E, P) != 0)
        return false;
    nux_face* face = nux_face_of_te(p);
    NUX_SURFACE* srf = face ? static_cast<NUX_SURFACE*>(nux_srf_of_face(face)) : nullptr;
    // On a reversed edge the trimming curve runs over the negated 3D parameters, so parameter 4 is
    // found at -4 there.
    const double pt = p->revedge ? -t : t;
    double uv[3] = {0, 0, 0};
    if (!srf || nux_eval1_0(pt, p->pedge, uv) != 0 || rma_clspt_srf(srf, P, 1, uv) < 0)
        return false;
    double s = pt;
    if (rma_clspt_crv(p->pedge, uv, 20, &s) != 0)
        return false;
    if (p->revedge)
        s = -s;
    double t0 = 0, t1 = 0;
    stitchDomain(E, t0, t1);
    // Refuses a cut that would leave a sliver, judged by the parameter found on the trimming
    // curve, not by t itself.
    if (std::fabs(s - t0) < 100 * NUX_tol_knot || std::fabs(s - t1) < 100 * NUX_tol_knot)
        return false;
    int status = 0;
    nux_tedge* ends = nux_te_div_at_pt(t, p, P, &status);
    if (!ends || ends->next == ends) {
        krOS::AppOutput::getInstance().error(
            2, "Error: Geometric problem in splitting an edge.  Edge %d at %f\n", e->index, t);
        return false;
    }
    // In loop order the piece that ends at the point comes first unless the
    // edge runs against its 3D curve.
    before = p->revedge ? ends->next : ends;
    after = p->revedge ? ends : ends->next;
    for (nux_tedge* q : {before, after}) {
        stitchSetForm(q->pedge, false);
        stitchSetForm(q->edge, false);
    }
    double b0 = 0, b1 = 0;
    stitchDomain(nux_edge_of_te(before), b0, b1);
    // Later stretches use the edge's original parameters, so the pieces must keep them. A domain
    // of 0 to 10 split at 4 gives 3D curves over 0 to 4 and 4 to 10; on a reversed edge the
    // trimming curves get -4 to 0 and -10 to -4.
    if (std::fabs(b1 - t) > NUX_tol_knot) {
        stitchReparameterise(before->edge, t0, t);
        stitchReparameterise(before->pedge, before->revedge ? -t : t0, before->revedge ? -t0 : t);
        stitchReparameterise(after->edge, t, t1);
        stitchReparameterise(after->pedge, after->revedge ? -t1 : t, after->revedge ? -t : t1);
    }
    const double tol = std::fmax(std::fmax(before->e_tol, after->e_tol), x);
    before->e_tol = after->e_tol = tol;
    e->pieces.push_back(before == p ? after : before);
    return true;
}

// Finds an untwinned piece that overlaps a to b and cuts it to that range. With pieces 0 to 4 and
// 4 to 10 and a range of 4 to 7, the first classifies as 1 and 2 and is skipped; the second gives
// -1 and 0, is split at 7, and its lower part is returned.
nux_tedge* AutoStitchImpl::pieceFor(AutoStitchEdge* e, double a, double b, double x)
{
    for (nux_tedge* p : e->pieces) {
        if (p->twin)
            continue;
        const int ca = stitchClassifyParam(a, p), cb = stitchClassifyParam(b, p);
        if (!(ca == -1 || ca == 0 || cb == 0 || cb == 1))
            continue;
        // splitPiece appends to e->pieces, the list being walked, so from here on each path
        // returns instead of continuing the loop.
        nux_tedge* cur = p;
        if (ca == 0) {
            nux_tedge* before = cur;
            nux_tedge* after = nullptr;
            if (!splitPiece(e, before, after, a, x))
                return nullptr;
            cur = after;
        }
        if (cb == 0) {
            nux_tedge* before = cur;
            nux_tedge* after = nullptr;
            if (!splitPiece(e, before, after, b, x))
                return nullptr;
            cur = before;
        }
        return cur;
    }
    return nullptr;
}

bool AutoStitchImpl::twinPair(AutoStitchFaceTwinEdge* l, AutoStitchFaceTwinEdge* m)
{
    AutoStitchEdge* X = l->match->sideEdge();
    AutoStitchEdge* Y = m->match->sideEdge();
    // Done once per edge, before its first split, because later matches on the same edge work on
    // the pieces that earlier ones left.
    for (AutoStitchEdge* e : {X, Y})
        if (!e->piecesReady) {
            snapEnds(e);
            e->pieces.push_back(e->te);
            e->piecesReady = true;
        }
    const double x = 2 * l->match->projection->maxDistance;
    nux_tedge* a = pieceFor(X, l->match->stretch.min(), l->match->stretch.max(), x);
    nux_tedge* b = a ? pieceFor(Y, m->match->stretch.min(), m->match->stretch.max(), x) : nullptr;
    if (!a || !b) {
        krOS::AppOutput::getInstance().error(
            2, "Warning: unsuccessful in twinning edge pair\n    Edge pair between: %d %d\n", X->index,
            Y->index);
        return false;
    }
    // The pair keeps the owner's curve and the other one is deleted. revedge then takes the link
    // directions, which orient stated relative to that curve.
    nux_tedge* loser = l->owner ? b : a;
    nux_delete(&loser->edge);
    loser->edge = nullptr;
    a->twin = b;
    b->twin = a;
    a->revedge = l->direction ? 1 : 0;
    b->revedge = m->direction ? 1 : 0;
    double t0 = 0, t1 = 0;
    // The losing side's trimming curve has to follow the parameters of the surviving 3D curve. For
    // a domain of 0 to 5 it becomes 0 to 5, or -5 to 0 when reversed.
    if (stitchDomain(nux_edge_of_te(a), t0, t1)) {
        if (loser->revedge)
            stitchReparameterise(loser->pedge, -t1, -t0);
        else
            stitchReparameterise(loser->pedge, t0, t1);
        stitchDropTinySplines(loser->pedge);
    }
    // Only the 3D tolerance grows, and only to the gap the pair spans.
    const double tol = std::fmax(std::fmax(a->e_tol, b->e_tol), x);
    a->e_tol = b->e_tol = tol;
    nux_boxdel(a);
    nux_boxdel(b);
    l->twinned = m->twinned = true;
    twinnedPieces.push_back(a);
    twinnedPieces.push_back(b);
    return true;
}

namespace {

// The 3D point where te starts (end false) or ends in its loop's order.
bool stitchLoopEnd(nux_tedge* te, bool end, double* P)
{
    void* e = nux_edge_of_te(te);
    double t0 = 0, t1 = 0;
    if (!stitchDomain(e, t0, t1))
        return false;
    // In loop order a forward edge ends at t1 and a reversed one at t0; asking for the start swaps
    // the two.
    return nux_eval1_0(end != (te->revedge != 0) ? t1 : t0, e, P) == 0;
}

} // namespace

// Taking over another curve can move an edge's ends away from its loop neighbours. Both joints of
// a twinned piece are measured and the tolerances on either side raised to the gap. This runs
// after the last twinPair, when the curves are final.
void AutoStitchImpl::coverTwinnedJoints()
{
    for (nux_tedge* te : twinnedPieces)
        for (nux_tedge* p : {te->prev, te}) {
            nux_tedge* q = p ? p->next : nullptr;
            double P[3], Q[3];
            if (!q || q == p || !stitchLoopEnd(p, true, P) || !stitchLoopEnd(q, false, Q))
                continue;
            const double gap = std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                                         (P[2] - Q[2]) * (P[2] - Q[2]));
            p->e_tol = std::fmax(p->e_tol, gap);
            q->e_tol = std::fmax(q->e_tol, gap);
        }
}

void AutoStitchImpl::apply()
{
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;
    watch.start();
    // flipped records a change from the starting orientation, so the kernel flag is toggled, not
    // set.
    for (AutoStitchFace* f : faces)
        if (f->flipped)
            f->face->flipnorm = f->face->flipnorm == 0 ? 1 : 0;
    for (AutoStitchFace* f : faces)
        for (AutoStitchFaceTwinEdge* l : f->links) {
            nux_tedge* te = l->edge;
            if (!te || l->partner || !te->twin)
                continue;
            // The twins have been sharing one 3D curve, so the side without it gets a copy before
            // the pointers are cleared. The link on the other face then finds no twin and is
            // passed over.
            nux_tedge* tw = te->twin;
            if (te->edge)
                tw->edge = stitchCopyCurve(te->edge);
            else
                te->edge = stitchCopyCurve(tw->edge);
            te->twin = nullptr;
            tw->twin = nullptr;
        }
    for (AutoStitchFace* f : faces)
        for (AutoStitchFaceTwinEdge* l : f->links)
            if (l->match && l->partner && !l->twinned)
                twinPair(l, l->partner);
    coverTwinnedJoints();
    // splitPiece passes false here for the curves it cuts; true is set for the whole shell once no
    // more cuts follow.
    for (nux_face* f : stitchFaces(shell))
        for (nux_tedge* te : stitchFaceEdges(f)) {
            stitchSetForm(te->pedge, true);
            stitchSetForm(te->edge, true);
        }
    out->printf(2, "applying autostitch details to shell: %s\n", out->elapsed(watch.stop()));
}

} // namespace krTess
