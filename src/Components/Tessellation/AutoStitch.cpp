/*
 * Prepares the trimming edges of a shell of NURBS faces for twinning and runs the stitching steps
 * in their fixed order. The kernel's rings of faces, loops and edges are copied into vectors, and
 * each face and each open edge gets a record owned by AutoStitchImpl. perform() first changes the
 * kernel data itself, with default tolerances, forward curves and merged short edges, and only
 * then creates records, because merging deletes edges that a record would still point to. Edge
 * tolerances are worked out on first use and cached, a negative value meaning not yet known.
 * AutoStitch is a thin interface over that implementation, and its counts are meaningful once
 * perform() has run.
 */
#include "Tessellation/AutoStitch.h"

#include <algorithm>
#include <cmath>

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/Progress.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCheck.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Tessellation/AutoStitchImpl.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessProperties.h"

namespace krTess {

// ---- Ring walks ----

namespace {

// Collects a kernel ring into a vector, so callers can loop without repeating the end test. It
// stops at a null next or on returning to first, so an open list works too, but a ring that closes
// anywhere else would never end. The vector is a snapshot: later relinking does not show in it.
template <class T> kr::vector<T*> stitchRing(T* first)
{
    kr::vector<T*> out;
    for (T* x = first; x; x = x->next == first ? nullptr : x->next)
        out.push_back(x);
    return out;
}

// The diagonal of a kernel object's box; 0 when it has none.
double stitchDiagonal(void* obj)
{
    const nux_mmbox* b = obj ? nux_box(obj) : nullptr;
    const int dim = std::min(nux_dim(obj), 3);
    if (!b || !b->min || !b->max || dim < 1)
        return 0.0;
    // Sums the squared box sides, at most three of them: sides 3, 4 and 0 give a diagonal of 5.
    double s = 0;
    for (int k = 0; k < dim; ++k)
        s += (b->max[k] - b->min[k]) * (b->max[k] - b->min[k]);
    return std::sqrt(s);
}

} // namespace

// A null shell gives an empty list, as a null face or loop does in the two functions below, so
// nested walks need no null checks.
kr::vector<nux_face*> stitchFaces(nux_shell* shell)
{
    return stitchRing(shell ? shell->face0 : nullptr);
}
kr::vector<nux_boundary*> stitchLoops(nux_face* face)
{
    return stitchRing(face ? face->ob : nullptr);
}
kr::vector<nux_tedge*> stitchEdges(nux_boundary* loop)
{
    return stitchRing(loop ? loop->te0 : nullptr);
}

kr::vector<nux_tedge*> stitchFaceEdges(nux_face* face)
{
    kr::vector<nux_tedge*> out;
    for (nux_boundary* b : stitchLoops(face))
        for (nux_tedge* e : stitchEdges(b))
            out.push_back(e);
    return out;
}

// ---- Curves ----

namespace {

// The object id tells the two kinds of edge geometry apart, a curve made of several splines or a
// single bare spline. Null counts as neither.
bool stitchIsCurve(void* crv)
{
    return crv && nux_id_object(crv) == NUX_CURVE_ID;
}
bool stitchIsSpline(void* crv)
{
    return crv && nux_id_object(crv) == NUX_SPLINE_ID;
}

// An edge counts as open when it has a 3D curve but no twin; one without a 3D curve is never a
// candidate for stitching.
bool stitchOpen(const nux_tedge* te)
{
    return te->edge && !te->twin;
}

// The curve as a ring of B-splines, wrapping a bare B-spline in place.
NUX_CURVE* stitchAsCurve(void*& crv)
{
    // The pointer is taken by reference because the owner's field must now refer to the wrapper
    // instead of the bare spline.
    if (stitchIsSpline(crv))
        crv = nux_crv_bs(static_cast<nux_spline*>(crv));
    return stitchIsCurve(crv) ? static_cast<NUX_CURVE*>(crv) : nullptr;
}

// Null or any other kind of object has length 0.
double stitchLength(void* crv)
{
    if (stitchIsCurve(crv))
        return nux_len_crv(static_cast<NUX_CURVE*>(crv), 0.01, nullptr);
    if (stitchIsSpline(crv))
        return nux_len_bs(static_cast<nux_spline*>(crv), 0.01, nullptr);
    return 0.0;
}

// Sets NUX_tol_parall for a scope and restores it on every way out.
class StitchParallelGuard {
public:
    // The tolerance is a global of the kernel, so the new value affects every kernel call made
    // while the guard lives.
    explicit StitchParallelGuard(double value) : m_saved(NUX_tol_parall) { NUX_tol_parall = value; }
    ~StitchParallelGuard() { NUX_tol_parall = m_saved; }
    // A copy would restore the saved value a second time, at the end of its own scope.
    StitchParallelGuard(const StitchParallelGuard&) = delete;
    StitchParallelGuard& operator=(const StitchParallelGuard&) = delete;

private:
    double m_saved;
};

const double kStitchPi = 3.14159265358979323846;

} // namespace

nux_spline* stitchFirstSpline(void* crv)
{
    if (stitchIsCurve(crv))
        return static_cast<NUX_CURVE*>(crv)->bs0;
    return stitchIsSpline(crv) ? static_cast<nux_spline*>(crv) : nullptr;
}

// In a closed ring the predecessor of the first spline is the last one; a lone spline without a
// prev link is its own last.
nux_spline* stitchLastSpline(void* crv)
{
    if (stitchIsCurve(crv)) {
        nux_spline* f = static_cast<NUX_CURVE*>(crv)->bs0;
        return f && f->prev ? f->prev : f;
    }
    return stitchIsSpline(crv) ? static_cast<nux_spline*>(crv) : nullptr;
}

// On failure t0 and t1 are left as they were, so the caller has to check the result before using
// them.
bool stitchDomain(void* crv, double& t0, double& t1)
{
    double d[2];
    if (!crv || nux_domain(crv, d) != 0)
        return false;
    t0 = d[0];
    t1 = d[1];
    return true;
}

// Written as !(b > a), so a NaN bound is refused together with an empty or reversed range.
void stitchReparameterise(void* crv, double a, double b)
{
    if (!(b > a))
        return;
    if (stitchIsCurve(crv))
        nux_crv_chv_ln(static_cast<NUX_CURVE*>(crv), a, b);
    else if (stitchIsSpline(crv))
        nux_bs_chv_ln(static_cast<nux_spline*>(crv), a, b);
}

// Sets the stored form value, either measured from the spline data or reset to 0. Measuring is
// done for a single spline only, bare or as the one piece of a curve.
void stitchSetForm(void* crv, bool fromData)
{
    if (stitchIsSpline(crv)) {
        nux_spline* bs = static_cast<nux_spline*>(crv);
        nux_set_form_bs_value(bs, fromData ? nux_q_bsp(bs, NUX_tol_knot, NUX_tol_dist) : 0);
        return;
    }
    if (!stitchIsCurve(crv))
        return;
    NUX_CURVE* c = static_cast<NUX_CURVE*>(crv);
    nux_spline* f = c->bs0;
    if (fromData && f && (f->next == f || !f->next)) {
        nux_set_form_bs_value(f, nux_q_bsp(f, NUX_tol_knot, NUX_tol_dist));
        return;
    }
    // With several pieces each one gets 0 even when fromData is set, since a piece's own shape
    // says nothing about the form of the whole curve.
    for (nux_spline* s = f; s; s = s->next == f ? nullptr : s->next)
        nux_set_form_bs_value(s, 0);
    if (!fromData)
        nux_set_form_crv_value(c, 0);
}

// ---- Records ----

AutoStitchFace::AutoStitchFace(AutoStitchImpl* owner, nux_face* f, int i)
    : impl(owner), face(f), index(i), reversed(f->flipnorm != 0)
{
    // A face with no open edge keeps this unbounded box, because tessellateEdges() narrows it from
    // the polylines of open edges.
    box.setUnbounded();
}

// The links made by addLink() belong to the face, so pointers to them must not outlive it.
AutoStitchFace::~AutoStitchFace()
{
    for (AutoStitchFaceTwinEdge* l : links)
        delete l;
}

// Caps the stitching tolerance at a fifth of the face's diagonal, so it stays small against a
// small face: with a tolerance of 0.5 and a diagonal of 1 the result is 0.2.
double AutoStitchFace::getTolerance()
{
    if (tolerance < 0)
        tolerance = std::fmin(impl->tolerance, stitchDiagonal(face) / 5);
    return tolerance;
}

AutoStitchFaceTwinEdge* AutoStitchFace::addLink()
{
    AutoStitchFaceTwinEdge* l = new AutoStitchFaceTwinEdge;
    l->face = this;
    links.push_back(l);
    return l;
}

AutoStitchEdge::AutoStitchEdge(AutoStitchFace* f, nux_tedge* e) : te(e), face(f), size(stitchDiagonal(e)) {}

AutoStitchEdge::~AutoStitchEdge() = default;

double AutoStitchEdge::tol1()
{
    if (t1 < 0)
        t1 = std::fmin(size / 500, face->impl->tolerance);
    return t1;
}

// Also capped by the average over all edges, so a long edge is not treated more coarsely than a
// typical one. The first call fixes that average and must therefore wait until every edge is
// recorded.
double AutoStitchEdge::tol2()
{
    if (t2 < 0)
        t2 = std::fmin(tol1(), face->impl->averageTol1());
    return t2;
}

// An edge finer than the average gets four times its tol2(). With an average of 0.02, a tol1() of
// 0.004 leads to 0.016, while a tol1() of 0.05 is first cut to 0.02 and stays there.
double AutoStitchEdge::tol3()
{
    if (t3 < 0)
        t3 = face->impl->averageTol1() > tol2() ? 4 * tol2() : tol2();
    return t3;
}

double AutoStitchEdge::tol4()
{
    if (t4 < 0)
        t4 = size / 8;
    return t4;
}

// Returns the edge's 3D geometry as one spline, built on first use and kept in the record, so the
// caller must not free it. If none could be made the result is null, and the next call tries
// again.
nux_spline* AutoStitchEdge::getSpline()
{
    if (!spline || !spline->get()) {
        nux_spline* bs = nullptr;
        if (stitchIsCurve(te->edge))
            bs = nux_bs_crv(static_cast<NUX_CURVE*>(te->edge));
        else if (stitchIsSpline(te->edge))
            bs = static_cast<nux_spline*>(nux_copy(te->edge));
        spline = bs ? kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(bs))
                    : kr::Reference<krNUX::NUXShared>();
    }
    return spline ? static_cast<nux_spline*>(spline->get()) : nullptr;
}

// ---- The stitcher ----

AutoStitchImpl::AutoStitchImpl(nux_shell* s, double tol)
    : shell(s), tolerance(tol), progress(new krUtil::Progress), ownsProgress(true),
      out(&krOS::AppOutput::getInstance().out)
{
}

// Deletes the records and, if it is still the built-in one, the progress object. The shell is left
// to the caller.
AutoStitchImpl::~AutoStitchImpl()
{
    for (AutoStitchFace* f : faces)
        delete f;
    for (AutoStitchEdge* e : edges)
        delete e;
    if (ownsProgress)
        delete progress;
}

// Computed once and cached, so edges added afterwards would not count. With no edges it is 0,
// which avoids dividing by zero.
double AutoStitchImpl::averageTol1()
{
    if (averageEdgeTolerance < 0) {
        double sum = 0;
        for (AutoStitchEdge* e : edges)
            sum += e->tol1();
        averageEdgeTolerance = edges.empty() ? 0 : sum / edges.size();
    }
    return averageEdgeTolerance;
}

void AutoStitchImpl::setEdgeDefaults()
{
    krOS::AppOutput& app = krOS::AppOutput::getInstance();
    int fn = 0;
    for (nux_face* f : stitchFaces(shell)) {
        ++fn;
        kr::vector<nux_boundary*> loops = stitchLoops(f);
        // An empty loop list or edge list just makes the loops below run zero times, so the
        // warning is all that is needed. Faces and loops are numbered from 1 in the messages.
        if (loops.empty())
            app.error(1, "Warning: Face %d of the shell has no trimming loop; it is skipped\n", fn);
        int ln = 0;
        for (nux_boundary* b : loops) {
            ++ln;
            kr::vector<nux_tedge*> tes = stitchEdges(b);
            if (tes.empty())
                app.error(1, "Warning: Loop %d of face %d has no trimming edge; it is skipped\n", ln, fn);
            for (nux_tedge* te : tes) {
                if (te->e_tol <= 0)
                    te->e_tol = 0.01;
                if (te->pe_tol <= 0)
                    te->pe_tol = 0.01;
                // The curve is turned round and the flag cleared together, since either change
                // alone would reverse the edge's meaning. Afterwards the end of one open edge
                // meets the start of the next, which stitchMergeTest() relies on. Twinned edges
                // are left alone.
                if (stitchOpen(te) && te->revedge) {
                    if (stitchIsCurve(te->edge))
                        nux_crv_rev_dir(static_cast<NUX_CURVE*>(te->edge));
                    else if (stitchIsSpline(te->edge))
                        nux_bs_rev_dir(static_cast<nux_spline*>(te->edge));
                    te->revedge = 0;
                }
            }
        }
    }
}

namespace {

// Whether f continues e tangentially in 3D and in (u, v) and one of the two
// is under a quarter of the other's length.
bool stitchMergeTest(nux_tedge* e, nux_tedge* f)
{
    {
        // The tolerance is a cosine: 5 degrees gives about 0.9962. The block ends the guard before
        // the lengths are measured, so they use the former value.
        StitchParallelGuard guard(std::cos(5.0 * kStitchPi / 180.0));
        nux_spline* a = stitchLastSpline(e->edge);
        nux_spline* b = stitchFirstSpline(f->edge);
        nux_spline* pa = stitchLastSpline(e->pedge);
        nux_spline* pb = stitchFirstSpline(f->pedge);
        if (!a || !b || !pa || !pb || !nux_q_bs2_G1(a, b) || !nux_q_bs2_G1(pa, pb))
            return false;
    }
    // The ratio must be strictly under a quarter: lengths 1 and 5 pass because 1 < 1.25, while 1
    // and 4 do not.
    const double le = stitchLength(e->edge), lf = stitchLength(f->edge);
    return le < 0.25 * lf || lf < 0.25 * le;
}

// Moves every B-spline of from onto the end of into.
void stitchAppend(void*& into, void*& from)
{
    NUX_CURVE* c = stitchAsCurve(into);
    if (!c)
        return;
    // The spline changes owner, so the source pointer is cleared; otherwise deleting the absorbed
    // edge could free geometry now in use.
    if (stitchIsSpline(from)) {
        nux_crv_app_bs(c, static_cast<nux_spline*>(from));
        from = nullptr;
        return;
    }
    if (!stitchIsCurve(from))
        return;
    NUX_CURVE* src = static_cast<NUX_CURVE*>(from);
    // Each spline is unlinked before it is appended, because appending gives it new neighbours.
    // With two pieces left, s->prev is next itself, so the relinking leaves next as a proper ring
    // of one.
    while (nux_spline* s = src->bs0) {
        nux_spline* next = s->next == s ? nullptr : s->next;
        if (next) {
            s->prev->next = next;
            next->prev = s->prev;
        }
        s->next = s->prev = nullptr;
        src->bs0 = next;
        src->nbs = src->nbs > 0 ? src->nbs - 1 : 0;
        nux_crv_app_bs(c, s);
    }
    // The emptied curve stays with its edge and must keep no pointer to splines that now belong to
    // the other curve.
    src->bs = nullptr;
    src->nbs = 0;
}

void stitchMerge(nux_boundary* loop, nux_tedge* e, nux_tedge* f)
{
    stitchAppend(e->edge, f->edge);
    stitchAppend(e->pedge, f->pedge);
    // The joined curve has a new shape, so a form value stored for the old one no longer applies.
    if (stitchIsCurve(e->edge))
        nux_set_form_crv_value(static_cast<NUX_CURVE*>(e->edge), 0);
    if (stitchIsCurve(e->pedge))
        nux_set_form_crv_value(static_cast<NUX_CURVE*>(e->pedge), 0);
    // The cached box covers only the old extent of e and has to go; the loop's box is dropped for
    // the same reason at the end.
    nux_boxdel(e);
    // The loop may start at f, so its entry point must move before f is deleted.
    if (loop->te0 == f)
        loop->te0 = e;
    f->prev->next = f->next;
    f->next->prev = f->prev;
    // Closes f on itself and clears its owner, so nothing in it leads back into the loop when it
    // is deleted.
    f->next = f->prev = f;
    f->owner = nullptr;
    nux_delete(&f);
    nux_boxdel(loop);
}

} // namespace

// Joins short edges to their tangential neighbours round each loop, then splits any loop that
// consists of one open edge.
void AutoStitchImpl::mergeContinuations()
{
    for (nux_face* face : stitchFaces(shell))
        for (nux_boundary* loop : stitchLoops(face)) {
            nux_tedge* e = loop->te0;
            if (!e)
                continue;
            // Without this flag the walk would stop at once, since it starts on te0. After a merge
            // e stays put and is tested against its new neighbour, so a chain of short edges
            // collapses into one. If te0 itself is absorbed, stitchMerge() moves it to e and the
            // walk still ends.
            bool advanced = false;
            while (!(advanced && e == loop->te0)) {
                nux_tedge* f = e->next;
                if (f && f != e && stitchOpen(e) && stitchOpen(f) && stitchMergeTest(e, f)) {
                    stitchMerge(loop, e, f);
                    continue;
                }
                if (!f)
                    break;
                e = f;
                advanced = true;
            }
            nux_tedge* only = loop->te0;
            // A single open edge is cut at fraction 0.5 of its curve, giving the loop two edges.
            // The wrapping is needed because the fraction call takes a curve, not a bare spline.
            if (only && only->next == only && stitchOpen(only) && stitchAsCurve(only->edge)) {
                double P[3], t = 0;
                int err = 0;
                nux_crvp_fract_crv(static_cast<NUX_CURVE*>(only->edge), 0.5, NUX_tol_dist, P, &t, &err);
                int status = 0;
                if (!err)
                    nux_te_div_at_pt(t, only, P, &status);
            }
        }
}

// The index is read before the record is added, so it equals the record's position. Faces follow
// the shell's ring order, and getSetNum() expects that same numbering.
void AutoStitchImpl::buildFaces()
{
    for (nux_face* f : stitchFaces(shell)) {
        AutoStitchFace* r = new AutoStitchFace(this, f, faces.size());
        faceIndex.insert(f, r->index);
        faces.push_back(r);
    }
}

int AutoStitchImpl::countOpenEdges() const
{
    int n = 0;
    for (AutoStitchFace* f : faces)
        for (nux_tedge* te : stitchFaceEdges(f->face))
            n += stitchOpen(te) ? 1 : 0;
    return n;
}

// Flood fill over existing twins with an explicit stack, so a large shell cannot exhaust the call
// stack. A negative set means not visited. If faces 0 and 1 share a twinned edge and face 2 stands
// alone, the sets are 0, 0 and 1.
void AutoStitchImpl::numberSetsByTwins()
{
    numSets = 0;
    for (AutoStitchFace* seed : faces) {
        if (seed->set >= 0)
            continue;
        const int k = numSets++;
        seed->set = k;
        kr::vector<AutoStitchFace*> stack;
        stack.push_back(seed);
        while (!stack.empty()) {
            AutoStitchFace* f = stack.back();
            stack.pop_back();
            for (nux_tedge* te : stitchFaceEdges(f->face)) {
                nux_face* other = te->twin ? nux_face_of_te(te->twin) : nullptr;
                // A twin may belong to a face that is not in this shell's index; such a face is
                // skipped.
                auto it = other ? faceIndex.find(other) : faceIndex.end();
                if (it == faceIndex.end())
                    continue;
                AutoStitchFace* g = faces[it->second];
                // The face is marked when it is pushed, not when it is popped, so it enters the
                // stack once even if several edges lead to it.
                if (g->set < 0) {
                    g->set = k;
                    stack.push_back(g);
                }
            }
        }
    }
}

// Has to run after mergeContinuations(), because each record keeps a pointer to its trimming edge.
// The index equals the position in edges.
void AutoStitchImpl::buildEdges()
{
    for (AutoStitchFace* f : faces)
        for (nux_tedge* te : stitchFaceEdges(f->face))
            if (stitchOpen(te)) {
                AutoStitchEdge* e = new AutoStitchEdge(f, te);
                e->index = edges.size();
                edges.push_back(e);
            }
}

void AutoStitchImpl::tessellateEdges()
{
    krOS::AppOutputStatusTab tab(0);
    krOS::StopWatch watch;
    watch.start();
    krUtil::Progress sub;
    progress->subPhase(0.2, sub);
    for (AutoStitchEdge* e : edges) {
        TessellationProperties props(TessellationProperties::tessellateToMesh);
        props.setIsAdaptive(true);
        // The first tol2() call averages over all edges, which is why this pass cannot be folded
        // into buildEdges().
        props.setChordalDeviation(e->tol2());
        props.setNormalTolerance(10.0);
        kr::vector<krLinear::Point> points;
        kr::vector<double> params, knots;
        kr::vector<int> mults;
        // An edge without a usable spline still gets a record, with an empty polyline that adds
        // nothing to the face's box.
        if (nux_spline* bs = e->getSpline()) {
            const krNUX::nuxCompactSpline c(bs);
            tesselate_spline_adaptive(c, props, points, params, knots, mults);
        }
        e->polyline.initialize(points, params);
        e->boxes.initialize(e->polyline);
        e->length = e->polyline.getLength();
        if (e->polyline.getNumVertices() > 0) {
            const krLinear::Range3d& b = e->polyline.getBoundingBox();
            // The first edge replaces the unbounded box instead of extending it, since including
            // anything in an unbounded box would leave it unbounded.
            if (e->face->numEdges == 0)
                e->face->box = b;
            else
                e->face->box.include(b);
        }
        ++e->face->numEdges;
        sub.set(double(e->index) / edges.size());
    }
    out->printf(2, "tessellation of %d edges on %d faces: %s\n", int(edges.size()), int(faces.size()),
                out->elapsed(watch.stop()));
}

void AutoStitchImpl::perform()
{
    if (!shell)
        return;
    // A negative tolerance asks for a default of 0.5 percent of the shell's diagonal: a diagonal
    // of 200 gives 1.0.
    if (tolerance < 0)
        tolerance = 0.005 * stitchDiagonal(shell);
    out->printf(2, "tolerance: %f\n", tolerance);
    if (!shell->face0 || nux_count(shell) < 1)
        return;
    setEdgeDefaults();
    mergeContinuations();
    buildFaces();
    // Twinning takes two open edges, so with fewer there is nothing to match. The sets are then
    // numbered from the twins already present, and no edge records are built.
    if (countOpenEdges() < 2) {
        numberSetsByTwins();
        return;
    }
    buildEdges();
    tessellateEdges();
    buildMatrix();
    claimMatches();
    orient();
    apply();
    if (numUntwinned > 0)
        krOS::AppOutput::getInstance().out.printf(
            "Autostitch: %d edges which were candidates for being twinned were not\n"
            "   due to problems in their orientation.  You may want to consider altering\n"
            "   the geometry to create a more water tight shell.\n",
            numUntwinned);
}

// ---- The interface ----

AutoStitch::AutoStitch(nux_shell* shell, double tolerance) : m_impl(new AutoStitchImpl(shell, tolerance))
{
    // The cleanup runs on construction, so the caller's shell can change even if perform() is
    // never called.
    if (shell)
        krNUX::nuxCleanupShell(shell);
}

AutoStitch::~AutoStitch()
{
    delete m_impl;
}

// The caller keeps ownership, so the object must outlive the stitching. Just the built-in progress
// object is deleted here; one passed in by an earlier call is left alone.
void AutoStitch::setProgress(krUtil::Progress& progress)
{
    if (m_impl->ownsProgress)
        delete m_impl->progress;
    m_impl->progress = &progress;
    m_impl->ownsProgress = false;
}

void AutoStitch::setPreserveSurfaceNormal(bool preserve)
{
    m_impl->preserveSurfaceNormal = preserve;
}
bool AutoStitch::isPreserveSurfaceNormal() const
{
    return m_impl->preserveSurfaceNormal;
}
void AutoStitch::perform()
{
    m_impl->perform();
}
int AutoStitch::getNumFaces() const
{
    return m_impl->faces.size();
}
// Counts edge records, so the result is 0 before perform() and also when perform() returned early
// with fewer than two open edges.
int AutoStitch::getNumOpenEdges() const
{
    return m_impl->edges.size();
}

// Counts edges, not pairs: each edge with at least one accepted match adds one, however many
// matches it has.
int AutoStitch::getNumTwinnedEdges() const
{
    int n = 0;
    for (AutoStitchEdge* e : m_impl->edges)
        n += e->accepted.empty() ? 0 : 1;
    return n;
}

int AutoStitch::getNumUntwinnedEdges() const
{
    return m_impl->numUntwinned;
}
int AutoStitch::getNumConnectedSets() const
{
    return m_impl->numSets;
}

// An index out of range gives -1, and so does any index before perform() has built the face
// records.
int AutoStitch::getSetNum(int face) const
{
    return face >= 0 && face < m_impl->faces.size() ? m_impl->faces[face]->set : -1;
}

} // namespace krTess
