// Lenient checks, ring repair, trimming-curve clean-up and normal flips.
//
// Every ring walk here is bounded: it stops at a null link, at its start
// and at the first member it has seen already, so that rings read from a
// damaged file cannot loop for ever or be handled twice.
#include "NurbsKernel/Classes/nuxInternal.h"
#include "NurbsKernel/Classes/nuxCheck.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace krNUX {

namespace {

using detail::ring;

// Splines of a curve's ring, or the spline itself.
std::vector<NUX_SPLINE*> splines_of(void* crv)
{
    // The class is asked of the object itself, because curves arrive here as void pointers.
    // Anything that is neither a spline nor a curve gives an empty list, which the callers take as
    // nothing to do.
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        return {static_cast<NUX_SPLINE*>(crv)};
    if (id == NUX_CURVE_ID)
        return ring(static_cast<NUX_CURVE*>(crv)->bs0);
    return {};
}

// The kernel's callbacks pass only the object and the code, so the info they report to has to be
// found through this variable. It is null except while a Receiver is installed.
nuxCheckInfo* g_receiver = nullptr;

void before_cb(void* obj)
{
    if (g_receiver)
        g_receiver->preCheck(obj);
}

void after_cb(void* obj, int code)
{
    if (g_receiver)
        g_receiver->postCheck(obj, code);
}

// Installs the info as the receiver of the kernel's check callbacks for
// the time of one check, unless another is installed.
class Receiver {
public:
    // m_on records whether this instance did the installing. A Receiver made while another is
    // active stays off, and its destructor then leaves the outer one's callbacks in place.
    explicit Receiver(nuxCheckInfo* info) : m_on(info && !g_receiver)
    {
        if (m_on) {
            g_receiver = info;
            nux_check_set_callbacks(before_cb, after_cb);
        }
    }
    ~Receiver()
    {
        if (m_on) {
            nux_check_set_callbacks(nullptr, nullptr);
            g_receiver = nullptr;
        }
    }
    // A copy would carry m_on along and remove the callbacks a second time, perhaps while a later
    // check is using them.
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

private:
    bool m_on;
};

// The kernel check with allowances for kinks, empty faces and bad normals
// raised and the edge-to-surface allowance lowered; every counter is put
// back as it was.
int lenient(void* obj)
{
    // The argument 1 raises an allowance counter and 0 lowers it, so each call here needs its
    // counterpart after the check. There must be no return in between, or the allowance would stay
    // changed for later checks.
    nux_o_check_allow_srf_kinks(1);
    nux_o_check_allow_edge_kinks(1);
    nux_o_check_allow_pedge_kinks(1);
    nux_o_check_allow_empty_face_boundaries(1);
    nux_o_check_allow_bad_normals(1);
    // A counter at zero does not drop; raising it again afterwards would
    // leave it allowing.
    const int tol_before = nux_o_check_edge_srf_tolerance_allowed();
    nux_o_check_allow_edge_srf_tolerance(0);
    // With the counter at 1 the call brings it to 0, lowered is true and it is raised again below.
    // With the counter at 0 nothing drops, lowered is false and it stays at 0.
    const bool lowered = nux_o_check_edge_srf_tolerance_allowed() < tol_before;
    // The leading colons pick the kernel's own check. Without them the name would find the
    // overloads of this namespace.
    const int r = ::nux_check(obj);
    nux_o_check_allow_srf_kinks(0);
    nux_o_check_allow_edge_kinks(0);
    nux_o_check_allow_pedge_kinks(0);
    nux_o_check_allow_empty_face_boundaries(0);
    nux_o_check_allow_bad_normals(0);
    if (lowered)
        nux_o_check_allow_edge_srf_tolerance(1);
    return r;
}

int check_spline(nux_spline* bs)
{
    // Code 31 is always accepted. Code 27 is accepted when the form is 0, or when the form is 1
    // and the whole spline is smaller than the distance tolerance.
    const int r = lenient(bs);
    if (r == 31)
        return 0;
    if (r == 27 && bs) {
        if (bs->form == 0)
            return 0;
        if (bs->form == 1) {
            nux_mmbox* b = nux_box(bs);
            if (b) {
                // The size is the length of the box diagonal: sides of 3, 4 and 0 give s = 25 and
                // a length of 5, which is then compared with NUX_tol_dist.
                double s = 0.0;
                for (int q = 0; q < bs->dim; ++q)
                    s += (b->max[q] - b->min[q]) * (b->max[q] - b->min[q]);
                if (std::sqrt(s) < NUX_tol_dist)
                    return 0;
            }
        }
    }
    return r;
}

int check_curve(NUX_CURVE* crv)
{
    // The kink setting is global to the kernel, so it is read first and forbidden again only if it
    // was forbidden on entry. A caller that already allowed kinks keeps them allowed.
    const bool was_forbidden = nux_bs_check_kinks_forbidden() != 0;
    nux_bs_check_kinks_allow();
    const int r = lenient(crv);
    if (was_forbidden)
        nux_bs_check_kinks_forbid();
    return r;
}

int check_surface(nux_surface* srf)
{
    const int r = lenient(srf);
    return (r == 51 || r == 55) ? 0 : r;
}

int check_tedge(nux_tedge* te)
{
    // Code 35 is dropped only if every spline of the edge curve has m equal to 1. Values of 1, 1
    // and 3 keep the code, and so does an edge without splines.
    const int r = lenient(te);
    if (r == 35 && te) {
        std::vector<NUX_SPLINE*> s = splines_of(nux_edge_of_te(te));
        bool polyline = !s.empty();
        for (NUX_SPLINE* bs : s)
            polyline = polyline && bs->m == 1;
        if (polyline)
            return 0;
    }
    return r;
}

int check_boundary(nux_boundary* bnd)
{
    // On code 2 the trimming edges are judged again one by one with their own exceptions. If one
    // still fails, the boundary's code 2 is returned, not the edge's.
    const int r = lenient(bnd);
    if (r == 2 && bnd) {
        for (nux_tedge* te : ring(bnd->te0))
            if (check_tedge(te) != 0)
                return r;
        return 0;
    }
    return r;
}

int check_face(nux_face* face)
{
    // The kernel check runs before the null test, so a null face gets the kernel's answer. Code 2
    // is handed down to the boundaries and code 11 to the surface; each is forgiven only if those
    // parts pass their own lenient check.
    const int r = lenient(face);
    if (!face)
        return r;
    if (r == 14)
        return 0;
    if (r == 2) {
        for (nux_boundary* b : ring(face->ob))
            if (check_boundary(b) != 0)
                return r;
        return 0;
    }
    if (r == 11 && nux_id_object(face->srf) == NUX_SURFACE_ID &&
        check_surface(static_cast<nux_surface*>(face->srf)) == 0)
        return 0;
    return r;
}

int check_shell(nux_shell* sh)
{
    // Works like check_face one level up: codes 2 and 16 are decided by the faces, and so in turn
    // by their boundaries and trimming edges.
    const int r = lenient(sh);
    if (!sh)
        return r;
    if (r == 12)
        return 0;
    if (r == 2 || r == 16) {
        for (nux_face* f : ring(sh->face0))
            if (check_face(f) != 0)
                return r;
        return 0;
    }
    return r;
}

// Closes the ring at first (a null next goes back to first) and rebuilds
// the previous links; fix is applied to every member.
template <class T, class F>
void loop_fix(T* first, F fix)
{
    if (!first)
        return;
    std::unordered_set<const void*> seen;
    // For a, b, c with a null next on c, the walk sets c's next to a and the previous links to c,
    // a and b. The set ends the walk when a next leads back into the middle of the chain, where
    // the test against first would never hold.
    for (T* x = first; x && seen.insert(x).second;) {
        fix(x);
        if (!x->next)
            x->next = first;
        T* n = x->next;
        n->prev = x;
        if (n == first)
            break;
        x = n;
    }
}

// ---- Clean-up of trimming curves ----

double spline_start(NUX_SPLINE* bs) { return *bs->node0->t; }
// Like spline_start, this reads through the node and its parameter without a test, so usable()
// must have held for the spline first.
double spline_end(NUX_SPLINE* bs) { return *bs->noden->t; }

// Nodes can follow noden, the one holding the end parameter, so the last control point is found by
// walking on to the node without a next.
NUX_CNODE* last_cv(NUX_SPLINE* bs)
{
    NUX_CNODE* n = bs->noden;
    while (n && n->next)
        n = n->next;
    return n;
}

bool usable(NUX_SPLINE* bs) { return bs && bs->node0 && bs->noden && bs->node0->t && bs->noden->t; }

// Every spline's form goes back to 0, but the curve's own form only when it is negative; a form of
// 0 or more is kept.
void reset_forms(void* crv)
{
    for (NUX_SPLINE* bs : splines_of(crv))
        nux_set_form_bs_value(bs, 0);
    if (nux_id_object(crv) == NUX_CURVE_ID && static_cast<NUX_CURVE*>(crv)->form < 0)
        nux_set_form_crv_value(static_cast<NUX_CURVE*>(crv), 0);
}

void join_parameters(void* crv)
{
    std::vector<NUX_SPLINE*> s = splines_of(crv);
    // Each spline is moved to start where the one before ends, keeping its own end: after 0 to 1,
    // a spline from 1.5 to 3 becomes 1 to 3. One that ends at or before 1 is left alone, as its
    // interval would be empty or reversed.
    for (size_t i = 1; i < s.size(); ++i) {
        if (!usable(s[i - 1]) || !usable(s[i]))
            return;
        const double prevEnd = spline_end(s[i - 1]);
        if (spline_start(s[i]) != prevEnd && spline_end(s[i]) > prevEnd)
            nux_bs_chv_ln(s[i], prevEnd, spline_end(s[i]));
    }
}

void join_points(void* crv)
{
    std::vector<NUX_SPLINE*> s = splines_of(crv);
    for (NUX_SPLINE* bs : s)
        if (usable(bs))
            nux_bs_mek(bs, 0);
    // An unusable spline stops the whole pass, while a missing control point skips only that
    // joint.
    for (size_t i = 1; i < s.size(); ++i) {
        if (!usable(s[i - 1]) || !usable(s[i]))
            return;
        NUX_CNODE* a = last_cv(s[i - 1]);
        NUX_CNODE* b = s[i]->node0;
        if (!a || !b || !a->Pw || !b->Pw)
            continue;
        // Both sides move to the midpoint, so ends at 0.2 and 0.4 meet at 0.3. Only the first two
        // coordinates are compared and moved.
        if (std::fabs(a->Pw[0] - b->Pw[0]) > 1e-12 || std::fabs(a->Pw[1] - b->Pw[1]) > 1e-12)
            for (int q = 0; q < 2; ++q)
                a->Pw[q] = b->Pw[q] = 0.5 * (a->Pw[q] + b->Pw[q]);
        // Both splines are reported as changed, because their boxes and derived data depend on the
        // control points written here.
        nux_bs_changed(s[i - 1], NUX_CHG_BOX | NUX_CHG_DERIVED);
        nux_bs_changed(s[i], NUX_CHG_BOX | NUX_CHG_DERIVED);
    }
}

// Only the end of the first curve moves; the start of the next one stays put. The copy covers dim
// coordinates, so curves of different dimension are left as they are.
void close_gap(void* crv, void* nextCrv)
{
    std::vector<NUX_SPLINE*> s = splines_of(crv), t = splines_of(nextCrv);
    if (s.empty() || t.empty() || !usable(s.back()) || !usable(t.front()))
        return;
    NUX_CNODE* a = last_cv(s.back());
    NUX_CNODE* b = t.front()->node0;
    if (!a || !b || !a->Pw || !b->Pw || s.back()->dim != t.front()->dim)
        return;
    for (int q = 0; q < s.back()->dim; ++q)
        a->Pw[q] = b->Pw[q];
    nux_bs_changed(s.back(), NUX_CHG_BOX | NUX_CHG_DERIVED);
}

void clean_curve(void* crv, void* nextCrv, bool forms)
{
    if (!crv)
        return;
    if (forms)
        reset_forms(crv);
    // The gap is closed last, after the joints inside the curve have been settled. Without a next
    // curve the end point stays where it is.
    join_parameters(crv);
    join_points(crv);
    if (nextCrv)
        close_gap(crv, nextCrv);
}

// The outputs are written only when the result is true, and an empty or unusable curve gives
// false.
bool domain_of(void* crv, double& a, double& b)
{
    std::vector<NUX_SPLINE*> s = splines_of(crv);
    if (s.empty() || !usable(s.front()) || !usable(s.back()))
        return false;
    a = spline_start(s.front());
    b = spline_end(s.back());
    return true;
}

void align_pcurve(void* pcrv, double a, double b, int revedge)
{
    double lo, hi;
    if (!domain_of(pcrv, lo, hi))
        return;
    // A reversed trimming curve runs over the negated interval: an edge from 2 to 5 asks for -5 to
    // -2.
    const double ta = revedge ? -b : a, tb = revedge ? -a : b;
    if (lo == ta && hi == tb)
        return;
    if (nux_id_object(pcrv) == NUX_CURVE_ID)
        nux_crv_chv_ln(static_cast<NUX_CURVE*>(pcrv), ta, tb);
    else if (nux_id_object(pcrv) == NUX_SPLINE_ID)
        nux_bs_chv_ln(static_cast<NUX_SPLINE*>(pcrv), ta, tb);
}

} // namespace

// ---- Check info ----

nuxCheckInfo::nuxCheckInfo() : depth(-1), failed(false) {}

void nuxCheckInfo::preCheck(void* object)
{
    // depth starts at -1, so the first object gets depth 0, which is also the index of its entry.
    // After a failure depth goes on counting, but no entries are added.
    ++depth;
    if (!failed)
        entries.append(Entry{object, 0, nullptr});
}

void nuxCheckInfo::postCheck(void* object, int code)
{
    (void)object;
    // The first failure wins. If a shell's face's edge fails, the entries are shell, face and
    // edge, and the code goes into the last. The outer objects then report their own codes, but
    // failed is already set and the entry stays as it is.
    if (code != 0 && !failed) {
        failed = true;
        if (depth >= 0 && depth < entries.size()) {
            Entry& e = entries[depth];
            e.code = code;
            if (code < 0) {
                e.message = "class record problem";
            } else {
                const char* m = nux_message(e.object, code);
                e.message = m ? m : "<unknown>";
            }
        }
    }
    // An object that passes takes its entry away again, so what remains after a failure is exactly
    // the path down to it.
    if (!failed && entries.size() > 0)
        entries.eraseBack();
    --depth;
}

void nuxCheckInfo::print() const
{
    for (int i = 0; i < entries.size(); ++i) {
        // One space per level, however deep the nesting.
        const std::string indent(static_cast<size_t>(i + 1), ' ');
        const Entry& e = entries[i];
        const char* name = nux_name(static_cast<unsigned>(nux_id_object(e.object)));
        std::printf("%sIn %s (%p):\n", indent.c_str(), name ? name : "<unknown>", e.object);
        if (e.code != 0)
            std::printf("%s error(%d) %s\n", indent.c_str(), e.code, e.message ? e.message : "");
    }
}

int nux_check(nux_spline* obj, nuxCheckInfo* info)
{
    // The receiver must live until the check returns, since its destructor removes the callbacks.
    // The other overloads rely on the same order.
    Receiver r(info);
    return check_spline(obj);
}

int nux_check(NUX_CURVE* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_curve(obj);
}

int nux_check(nux_surface* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_surface(obj);
}

int nux_check(nux_tedge* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_tedge(obj);
}

int nux_check(nux_boundary* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_boundary(obj);
}

int nux_check(nux_face* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_face(obj);
}

int nux_check(nux_shell* obj, nuxCheckInfo* info)
{
    Receiver r(info);
    return check_shell(obj);
}

// ---- Ring repair ----

void nuxPtrLoopFix(nux_boundary* boundary)
{
    if (boundary)
        loop_fix(boundary->te0, [](nux_tedge*) {});
}

void nuxPtrLoopFix(nux_face* face)
{
    // Each boundary's ring of trimming edges is repaired as the walk reaches the boundary, so one
    // pass mends both levels.
    if (face)
        loop_fix(face->ob, [](nux_boundary* b) { nuxPtrLoopFix(b); });
}

void nuxPtrLoopFixFaceLoop(nux_face* face)
{
    // A null face needs no test here, as loop_fix returns at once on a null start.
    loop_fix(face, [](nux_face* f) { nuxPtrLoopFix(f); });
}

void nuxPtrLoopFix(nux_shell* shell)
{
    if (shell && shell->face0)
        nuxPtrLoopFixFaceLoop(shell->face0);
}

// ---- Clean-up ----

void nuxCleanupFace(nux_face* face)
{
    if (!face)
        return;
    for (nux_boundary* b : ring(face->ob)) {
        std::vector<nux_tedge*> edges = ring(b->te0);
        if (edges.empty())
            continue;
        // This decides whether the forms of the edge curves are reset. They are kept only for a
        // boundary with a single trimming edge whose curve has at most one spline and no negative
        // form, or which has no edge curve at all.
        bool forms = true;
        if (edges.size() == 1) {
            void* e3 = nux_edge_of_te(edges[0]);
            if (!e3) {
                forms = false;
            } else if (nux_id_object(e3) == NUX_CURVE_ID) {
                NUX_CURVE* c = static_cast<NUX_CURVE*>(e3);
                if (c->nbs <= 1 && c->form >= 0 && c->bs0 && c->bs0->form >= 0)
                    forms = false;
            }
        }
        for (size_t i = 0; i < edges.size(); ++i) {
            nux_tedge* te = edges[i];
            // The index wraps, so the last of three edges is followed by the first. A single edge
            // follows itself, and its trimming curve is closed onto its own start.
            nux_tedge* next = edges[(i + 1) % edges.size()];
            clean_curve(te->pedge, next->pedge, true);
            if (te->twin && te->twin->pedge)
                clean_curve(te->twin->pedge, nullptr, true);
            if (te->edge) {
                clean_curve(te->edge, nullptr, forms);
                double a, c;
                // The edge curve sets the parameter interval, and the trimming curves on both
                // sides are fitted to it. It is read after the clean-up, because joining
                // parameters can change it.
                if (domain_of(te->edge, a, c)) {
                    align_pcurve(te->pedge, a, c, te->revedge);
                    if (te->twin && te->twin->pedge)
                        align_pcurve(te->twin->pedge, a, c, te->twin->revedge);
                }
            }
        }
    }
}

void nuxCleanupShell(nux_shell* shell)
{
    if (!shell)
        return;
    for (nux_face* f : ring(shell->face0))
        nuxCleanupFace(f);
}

// ---- Normals ----

nuxShellFlipNorm::nuxShellFlipNorm(nux_shell* s) : shell(s) {}

// The shell and the faces are only pointed at: a copy lists the same ones, and the destructor
// frees neither.
nuxShellFlipNorm::nuxShellFlipNorm(const nuxShellFlipNorm& o) : shell(o.shell), faces(o.faces) {}

nuxShellFlipNorm& nuxShellFlipNorm::operator=(const nuxShellFlipNorm& o)
{
    shell = o.shell;
    faces = o.faces;
    return *this;
}

nuxShellFlipNorm::~nuxShellFlipNorm() = default;

int nuxShellFlipNorm::doIt()
{
    int flipped = 0;
    if (!shell)
        return 0;
    for (nux_face* f : ring(shell->face0)) {
        if (!f->flipnorm)
            continue;
        // A face that cannot be transposed keeps its flag.
        if (nux_face_trns(f) != 0)
            continue;
        // The flag is cleared and the face recorded only after the transposition has worked, so
        // undoIt touches no face that was left unchanged here.
        f->flipnorm = 0;
        faces.append(f);
        ++flipped;
    }
    return flipped;
}

void nuxShellFlipNorm::undoIt()
{
    // Transposing a second time brings the face back, and the flag is set again to match. The list
    // is then emptied, so another call does nothing.
    for (nux_face* f : faces)
        if (nux_face_trns(f) == 0)
            f->flipnorm = 1;
    faces.clear();
}

// Forgetting the list makes the flips permanent, as undoIt then has no faces to go through.
void nuxShellFlipNorm::noUndo() { faces.clear(); }

} // namespace krNUX
