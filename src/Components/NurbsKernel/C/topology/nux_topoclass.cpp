// Class behaviour of the six topology records: checks, comparisons, copies,
// prints, stored forms, boxes, geometry operations and the trimming edge's
// one-parameter slots; loop area and orientation; face display.
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Entry n of this table is the text for code n, so an index here must equal the number
// te_run_checks hands to ck.fail(); entry 0 carries the count of the messages. Inserting a text in
// the middle would shift the later codes, so a new one belongs at the end, with the count in entry
// 0 raised.
const char *const tedge_check_msgs[] = {
    "0: 43 (number of valid NUX_TEDGE nux_check() messages)",
    "1: The NUX_TEDGE class record is corrupt.",
    "2: tedge ->prev or ->next is NULL",
    "3: tedge ->prev->next or ->next->prev is not equal to tedge",
    "4: tedge has no face",
    "5: te equals te->twin",
    "6: tedge and tedge->twin both own a 3D edge",
    "7: neither tedge nor tedge->twin own a 3D edge",
    "8: tedge->twin has no face",
    "9: tedge and tedge's twin both go the same direction",
    "10: tedge's face has NULL surface",
    "11: tedge's surface is not 3 dimensional",
    "12: tedge->edge is NULL and nux_q_te_sing() returned FALSE",
    "13: nux_check() reported that the tedge's 3D edge is bad",
    "14: tedge's 3D edge is not 3 dimensional",
    "15: tedge has a NULL parameter space curve",
    "16: The tedge's parameter space curve is bad",
    "17: The tedge's parameter space curve is not 2 dimensional",
    "18: nux_domian() was unable to determine the pedge's domain",
    "19: nux_domian() was unable to determine the 3D edge's domain",
    "20: revedge is TRUE and (start edge param) != -(end pedge param)",
    "21: revedge is TRUE and (end edge param) != -(start pedge param)",
    "22: revedge is 0 and (start edge param) != (start pedge param)",
    "23: revedge is 0 and (end edge param) != (end pedge param)",
    "24: nux_eval1_0() unable to evaluate tedge at start",
    "25: nux_eval1_0() unable to evaluate tedge at end",
    "26: nux_eval1_0() unable to evaluate pedge at start",
    "27: nux_eval1_0() unable to evaluate pedge at end",
    "28: nux_eval2_0() unable to evaluate tedge's surface at start",
    "29: nux_eval2_0() unable to evaluate tedge's surface at end",
    "30: tedge and pedge not within tolerance at start",
    "31: tedge and pedge not within tolerance at end",
    "32: pedge is not contained within domain of face->srf",
    "33: tedge has no twin but gcon is set",
    "34: pedge is not G1",
    "35: edge is not G1",
    "36: tedge->mono != 1",
    "37: tedge->pedge has incorrect bounding box",
    "38: tedge->pedge has bspline with an incorrect bounding box",
    "39: ->gcon has illegal value (<-1 or >2)",
    "40: ->revedge has illegal value(<0 or > 1)",
    "41: edge or pedge is not within tolerance on interior",
    "42: edge direction, pedge direction and revedge flag do not jibe",
    "43: unknown trouble with edge and pedge",
};
// Indexed by the value te_compare returns: 1 for e_tol, 2 for pe_tol and so on down to 7 for the
// parameter space curves. A result of 0 means equal, which leaves entry 0 free for the count.
const char *const tedge_compare_msgs[] = {
    "0: 7 (number of valid NUX_TEDGE nux_compare() messages)",
    "1: Different ->e_tol values",
    "2: Different ->pe_tol values",
    "3: Different ->revedge values",
    "4: Different ->gcon values",
    "5: Different ->mono values",
    "6: Different 3D edges.",
    "7: Different parameter space edges",
};
// The order of the pair is fixed: check texts first, comparison texts second. The other five
// classes lay out their pairs in the same way, and topo_common puts the address of the pair into
// the class record.
const char *const *const tedge_messages[] = {tedge_check_msgs, tedge_compare_msgs};
// Zeroed at start and filled by nux__register_TEDGE_ID, which stores its address in the operations
// table. It therefore has to have static lifetime; the same holds for the other five records.
NUX_CLASS_RECORD tedge_record = {};

// Codes 11 to 13 come from bnd_orientation_code, the others from the walk over the edges in
// bnd_run_checks.
const char *const boundary_check_msgs[] = {
    "0: 15 (number of valid NUX_BOUNDARY nux_check() messages)",
    "1: The NUX_BOUNDARY object class record is corrupt.",
    "2: The boundary contains a bad tedge.",
    "3: The boundary has a tedge with a NULL tedge->prev.",
    "4: The boundary has a tedge with a NULL tedge->next.",
    "5: The boundary has a tedge with tedge->prev->next != tedge.",
    "6: The boundary has a tedge with tedge->next->prev != tedge.",
    "7: The boundary has a tedge with tedge->owner != boundary.",
    "8: The pedge's do not form a continuous curve.",
    "9: The boundary contains a NULL tedge.",
    "10: End of last pedge not equal to the start of first pedge.",
    "11: Outer boundary does not have counter-clockwise orientation",
    "12: Inner boundary does not have clockwise orientation",
    "13: ->btype has illegal value (!=0 and !=1)",
    "14: The tedges's 3D edges do not form a continuous curve.",
    "15: End of last tedge not equal to the start of first tedge.",
};
const char *const boundary_compare_msgs[] = {
    "0: 4 (number of valid NUX_BOUNDARY nux_compare() messages)",
    "1: Different ->btype flags.",
    "2: Different numbers of tedges.",
    "3: Different tedges.",
    "4: Different parameter space boxes",
};
const char *const *const boundary_messages[] = {boundary_check_msgs, boundary_compare_msgs};
NUX_CLASS_RECORD boundary_record = {};

const char *const face_check_msgs[] = {
    "0: 14 (number of valid NUX_FACE nux_check() messages)",
    "1: The NUX_FACE class record is corrupt",
    "2: The face has a bad boundary component",
    "3: The face has a boundary with a NULL ->prev.",
    "4: The face has a boundary with a NULL ->next.",
    "5: The face has a boundary with bnd->prev->next != bndt",
    "6: The face has a boundary with bnd->next->prev != bnd.",
    "7: The face has a boundary with boundary->owner != face.",
    "8: face->ob->btype != 0 (first boundary is not outer).",
    "9: Tne face has an inner boundary with ->btype != 1.",
    "10: The face has a NULL boundary component.",
    "11: The face has a bad ->srf",
    "12: ->flipnorm < 0 or ->flipnorm > 1",
    "13: ->ftype < 0",
    "14: face is not G1",
};
const char *const face_compare_msgs[] = {
    "0: 6 (number of valid NUX_FACE nux_compare() messages)",
    "1: different ->srf objects",
    "2: different numbers of boundary components",
    "3: different boundaries",
    "4: different ->flipnorm values",
    "5: different ->ftype values",
    "6: different ->box values",
};
const char *const *const face_messages[] = {face_check_msgs, face_compare_msgs};
NUX_CLASS_RECORD face_record = {};

// Codes 14 to 17 refine a bad face: sh_trace_face follows the failure down to the loop or trimming
// edge that caused it and picks one of them, while code 2 is left for a face whose own record is
// at fault.
const char *const shell_check_msgs[] = {
    "0: 17 (number of valid NUX_SHELL nux_check() messages)",
    "1: The NUX_SHELL object class record is corrupt.",
    "2: The shell has a bad face.",
    "3: The shell has a face with a NULL ->prev.",
    "4: The shell has a face with a NULL ->next.",
    "5: The shell has a face with face->prev->next != face.",
    "6: The shell has a face with face->next->prev != face.",
    "7: The shell has a face with face->owner != shell.",
    "8: The shell's ->outer flag is < -1.",
    "9: The shell's ->outer flag is > 1",
    "10: The ->outer flag is > 0 and there are unpaired tedges.",
    "11: The ->outer flag is < 0 and there are unpaired tedges.",
    "12: The ->outer flag is 0 but there are no unpaired tedges.",
    "13: The shell's bounding box may be incorrectly set.",
    "14: The shell's faces have inconsistant normals.",
    "15: The shell has a face with a bad boundary.",
    "16: The shell has a boundary with a bad tedge.",
    "17: The shell has a bad face, but the problem is subtle.",
};
const char *const shell_compare_msgs[] = {
    "0: 4 (number of valid NUX_SHELL nux_compare() messages)",
    "1: Shells have different ->outer flags",
    "2: Shells have different numbers of faces",
    "3: Shells have different faces",
    "4: Shells have different bounding boxes",
};
const char *const *const shell_messages[] = {shell_check_msgs, shell_compare_msgs};
NUX_CLASS_RECORD shell_record = {};

const char *const part_check_msgs[] = {
    "0: 3 (number of valid NUX_PART nux_check() messages)",
    "1: The NUX_PART class record is corrupt",
    "2: The NUX_PART has a bad shell",
    "3: The NUX_PART has a shell with shell->owner != part",
};
const char *const part_compare_msgs[] = {
    "0: 2 (number of valid NUX_PART nux_compare() messages)",
    "1: Parts have different numbers of shells",
    "2: Parts have different shells",
};
const char *const *const part_messages[] = {part_check_msgs, part_compare_msgs};
NUX_CLASS_RECORD part_record = {};

const char *const assembly_check_msgs[] = {
    "0: 3 (number of valid NUX_ASSEMBLY nux_check() messages)",
    "1: The NUX_ASSEMBLY object class record is corrupt.",
    "2: The NUX_ASSEMBLY contains a bad part.",
    "3: The NUX_ASSEMBLY has a bad bounding box.",
};
const char *const assembly_compare_msgs[] = {
    "0: 3 (number of valid NUX_ASSEMBLY nux_compare() messages)",
    "1: The NUX_ASSEMBLYs have different numbers of parts",
    "2: The NUX_ASSEMBLYs have different parts",
    "3: The NUX_ASSEMBLYs have different bounding boxes.",
};
const char *const *const assembly_messages[] = {assembly_check_msgs, assembly_compare_msgs};
NUX_CLASS_RECORD assembly_record = {};

// ---- Rings ----

// Ring walks are bounded: they stop at a null link, at the start, and
// after this many members (a ring read from a file may be broken).
const int kTopoRingMax = 1 << 24;

// Counts the members reachable through next. A chain a, b, c that ends in a null link gives 3,
// just as a closed ring of three does, so callers that need a sound ring ask topo_ring_closed as
// well.
template <class T> int topo_ring_count(T *first)
{
    int n = 0;
    for (T *x = first; x && n < kTopoRingMax; x = x->next) {
        ++n;
        if (x->next == first)
            break;
    }
    return n;
}

// True when the ring from first closes on itself through next links.
template <class T> bool topo_ring_closed(T *first)
{
    // An empty ring counts as not closed, which lets the writers refuse a container without
    // members by this one test. The prev links are not looked at; the checks test those.
    if (!first)
        return false;
    int n = 0;
    for (T *x = first; x && n < kTopoRingMax; x = x->next, ++n)
        if (x->next == first)
            return true;
    return false;
}

// Steps forward for positive i and backward for negative i, wrapping round a closed ring. With
// three members, index 3 is the first again and index -1 is the last. Null results from an empty
// ring or from meeting a null link on the way.
template <class T> T *topo_ring_index(T *first, int i)
{
    T *x = first;
    for (; x && i > 0; --i)
        x = x->next;
    for (; x && i < 0; ++i)
        x = x->prev;
    return x;
}

// Calls f on every member until it returns false; false when the ring is
// empty or broken, or f stopped.
template <class T, class F> bool topo_each(T *first, F f)
{
    // Callers for which an empty container is legal must test for it first, as part_copy and
    // assy_copy do, or ignore the result, as the check of a part does.
    if (!first)
        return false;
    int n = 0;
    for (T *x = first; x && n < kTopoRingMax; ++n) {
        // The successor is read before f runs, so f may relink x without derailing the walk.
        T *nx = x->next;
        if (!f(x))
            return false;
        if (nx == first)
            return true;
        x = nx;
    }
    // Reached on a null link or at the length bound. The members met so far have then been
    // visited, yet the result is false because the ring did not come back to first.
    return false;
}

// Appends x at the end of the ring *first.
template <class T> void topo_append(T **first, T *x)
{
    // The old links of x are overwritten in both branches, so x must not belong to another ring
    // when it comes in.
    if (!*first) {
        x->next = x->prev = x;
        *first = x;
        return;
    }
    // The first member's prev is the last member, so appending needs no walk. In a ring of one,
    // last and *first are the same record, and the four assignments still give a correct ring of
    // two.
    T *last = (*first)->prev;
    x->prev = last;
    x->next = *first;
    last->next = x;
    (*first)->prev = x;
}

// An empty box is marked by min[0] above max[0]; the other coordinates are left alone and the
// storage is kept for the next fill. Null is accepted, so callers need not know whether a box was
// ever made.
void topo_box_empty(nux_mmbox *box)
{
    if (box) {
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
}

// Looks at coordinate 0 alone, the one topo_box_empty spoils. Equal limits are valid, so a flat
// box, such as that of a face in a plane of constant x, counts as filled.
bool topo_box_valid(const nux_mmbox *box) { return box && box->min[0] <= box->max[0]; }

// Either output may be null when the caller wants one corner only. A null box gives -1 and leaves
// both outputs untouched.
int topo_box_get(const nux_mmbox *box, int dim, double *mn, double *mx)
{
    if (!box)
        return -1;
    if (mn)
        std::memcpy(mn, box->min, sizeof(double) * static_cast<size_t>(dim));
    if (mx)
        std::memcpy(mx, box->max, sizeof(double) * static_cast<size_t>(dim));
    return 0;
}

// Creates the box on first use. With mn or mx null, that corner keeps what it held, so a caller
// setting one corner of a new box must supply the other as well before the box is read.
int topo_box_set(nux_mmbox **box, int dim, const double *mn, const double *mx)
{
    if (!*box)
        *box = nux_bld_mmbox(dim);
    if (mn)
        std::memcpy((*box)->min, mn, sizeof(double) * static_cast<size_t>(dim));
    if (mx)
        std::memcpy((*box)->max, mx, sizeof(double) * static_cast<size_t>(dim));
    return 0;
}

// Joins src into *dst, creating it from src when it is missing or empty.
void topo_box_join(nux_mmbox **dst, const nux_mmbox *src, int dim)
{
    // A missing or empty source adds nothing. Members without a box therefore drop out of a join
    // and do not pull the result towards the marker values 1 and -1.
    if (!topo_box_valid(src))
        return;
    if (!*dst)
        *dst = nux_bld_mmbox(dim);
    else if (topo_box_valid(*dst)) {
        // The result goes into the first operand, so *dst grows in place and keeps its address.
        nux_box_box_join(*dst, src, *dst, dim);
        return;
    }
    // Reached with a new box or one marked empty. Its contents mean nothing yet, so src is copied
    // over them; a join would mix in the marker values.
    nux_box_copy(src, *dst, dim);
}

int topo_box_bytes(const nux_mmbox *box, int dim) { return box ? nux_box_size(box, dim) : 0; }

// The as_ helpers cast without looking at the class id. They rely on the class slots being called
// with objects of the class they are registered for; elsewhere the id has to be tested first, as
// topo_read_members does.
NUX_TEDGE *as_te(void *o) { return static_cast<NUX_TEDGE *>(o); }
NUX_BOUNDARY *as_bnd(void *o) { return static_cast<NUX_BOUNDARY *>(o); }
NUX_FACE *as_face(void *o) { return static_cast<NUX_FACE *>(o); }
NUX_SHELL *as_sh(void *o) { return static_cast<NUX_SHELL *>(o); }
NUX_PART *as_part(void *o) { return static_cast<NUX_PART *>(o); }
NUX_ASSEMBLY *as_assy(void *o) { return static_cast<NUX_ASSEMBLY *>(o); }

const char *topo_plural(int n) { return n == 1 ? ".\n" : "s.\n"; }

// ---- Trimming edge: one-parameter slots ----

// The 3D edge of a trimming edge (own or twin's) and the sign of its
// parameter relative to the pedge's.
void *te_edge(NUX_TEDGE *te) { return nux_edge_of_te(te); }

// The parameter of a trimming edge is its pedge's, so the domain is taken from there even when a
// 3D edge exists. Slots that go to the 3D edge translate between the two by the sign in revedge.
int te_domain(void *obj, double *out)
{
    NUX_TEDGE *te = as_te(obj);
    return te->pedge ? nux_domain(te->pedge, out) : -1;
}

// The 3D edge, own or twin's, decides first. A collapsed side has none, and then the surface of
// the owning face gives the dimension; with neither the result is -1.
int te_dim(void *obj)
{
    NUX_TEDGE *te = as_te(obj);
    if (void *e = te_edge(te))
        return nux_dim(e);
    NUX_FACE *f = nux_face_of_te(te);
    return f && f->srf ? nux_dim(f->srf) : -1;
}

// Evaluates the 3D point and derivatives at pedge parameter t. out[0] takes the point and out[k]
// the k-th derivative, so the caller must supply nder + 1 arrays. side tells from which side the
// limit is taken at a break.
int te_eval(double t, void *obj, int side, int nder, double **out)
{
    NUX_TEDGE *te = as_te(obj);
    void *e = te_edge(te);
    // Without a 3D edge on either twin the side must be a single point: nux_q_te_sing writes it to
    // out[0]. A curve that stays in one point has zero derivatives of every order, which the loops
    // fill in.
    if (!e) {
        const int dim = te_dim(te);
        if (dim <= 0 || !nux_q_te_sing(te, 1, out[0]))
            return -1;
        for (int k = 1; k <= nder; ++k)
            for (int i = 0; i < dim; ++i)
                out[k][i] = 0.0;
        return 0;
    }
    if (!te->revedge)
        return nux_eval1_n(t, e, side, nder, out);
    // Reversed: the edge runs at -t and the limits swap sides.
    const int r = nux_eval1_n(-t, e, side < 0 ? 1 : -1, nder, out);
    if (r < 0)
        return r;
    // By the chain rule each derivative of C(-t) brings a factor -1, so the odd orders change sign
    // and the even ones stay. With C' = (2, 0, 0) and C'' = (0, 3, 0) at -t, the results are (-2,
    // 0, 0) and (0, 3, 0).
    for (int k = 1; k <= nder; k += 2)
        for (int i = 0; i < 3; ++i)
            out[k][i] = -out[k][i];
    return r;
}

int te_point(NUX_TEDGE *te, double t, int side, double *P)
{
    // With nder 0, te_eval touches out[0] only, so an array of one pointer is enough.
    double *out[1] = {P};
    return te_eval(t, te, side, 0, out);
}

// The nearest parameter comes back in the pedge's terms. If the edge answers 1.5 and revedge is
// set, the caller gets -1.5, which te_eval turns back into 1.5.
int te_close_point(void *obj, const double *P, double *t)
{
    NUX_TEDGE *te = as_te(obj);
    if (void *e = te_edge(te)) {
        const int r = nux_close_point(e, P, t);
        if (te->revedge)
            *t = -*t;
        return r;
    }
    double dom[2];
    // On a collapsed side every parameter gives the same point and so the same distance; the start
    // of the domain stands for all of them.
    if (nux_q_te_sing(te, 1, nullptr) && te_domain(te, dom) == 0) {
        *t = dom[0];
        return 0;
    }
    return -1;
}

int te_point_on(void *obj, const double *P, double tol, double *t)
{
    NUX_TEDGE *te = as_te(obj);
    if (void *e = te_edge(te)) {
        const int r = nux_point_on(e, P, tol, t);
        // The parameter is translated for a hit only, the one case in which this slot gives t a
        // meaning.
        if (r == 1 && te->revedge)
            *t = -*t;
        return r;
    }
    const int dim = te_dim(te);
    double S[NUX_READ_MAX_DIM];
    double dom[2];
    // The lower limit of 3 and the upper one keep S large enough for the point that nux_q_te_sing
    // writes and for the dim coordinates compared below.
    if (dim < 3 || dim > NUX_READ_MAX_DIM || !nux_q_te_sing(te, 1, S) || te_domain(te, dom) != 0)
        return -1;
    *t = dom[0];
    // nux_q_dist2 is given the squared tolerance, which saves taking a root of the distance.
    return nux_q_dist2(P, S, tol * tol, dim) ? 1 : 0;
}

// Places t against the domain: 0 outside, 1 inside, 2 inside but within d of an end, 3 beyond an
// end by no more than d. The band d is NUX_tol_knot times the length of the domain, so t = b - d/2
// gives 3 and t = b + d/2 gives 2. A missing domain also gives 0.
int te_active(void *obj, double t)
{
    NUX_TEDGE *te = as_te(obj);
    double dom[2];
    void *e = te_edge(te);
    if (e) {
        if (nux_domain(e, dom) != 0)
            return 0;
        // The limits just read are the 3D edge's, so a reversed edge needs t negated before the
        // comparison.
        if (te->revedge)
            t = -t;
    } else if (te_domain(te, dom) != 0) {
        return 0;
    }
    const double b = dom[0], c = dom[1], d = (c - b) * NUX_tol_knot;
    if (t < b - d || t > c + d)
        return 0;
    if (t < b || t > c)
        return 3;
    // Values beyond the ends have already returned 3, so both differences are zero or more here.
    if (t - b <= d || c - t <= d)
        return 2;
    return 1;
}

int te_span_count(void *obj)
{
    void *e = te_edge(as_te(obj));
    return e ? nux_span_count(e) : 0;
}

// Fills t with the edge's span limits in the pedge's parameter, ascending. The caller provides
// room for te_span_count + 1 values. A side without a 3D edge has no spans and gives -1.
int te_span_vector(void *obj, double *t)
{
    NUX_TEDGE *te = as_te(obj);
    void *e = te_edge(te);
    if (!e)
        return -1;
    const int r = nux_span_vector(e, t);
    if (r != 0 || !te->revedge)
        return r;
    // Negating alone would leave the values descending, so they are also turned round: limits 0,
    // 1, 3 become 3, 1, 0 and then -3, -1, 0.
    const int n = nux_span_count(e) + 1;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const double x = t[i];
        t[i] = t[j];
        t[j] = x;
    }
    for (int i = 0; i < n; ++i)
        t[i] = -t[i];
    return 0;
}

void *te_divide(void *obj, double t)
{
    NUX_TEDGE *te = as_te(obj);
    int err = 0;
    nux_te_div_cof(t, te, &err);
    // The neighbour is read after nux_te_div_cof has worked on te, so the result is the member
    // that stands before te in the ring at that moment. An error gives null.
    return err ? nullptr : te->prev;
}

int te_display(void *obj)
{
    NUX_TEDGE *te = as_te(obj);
    if (void *e = te_edge(te))
        return nux_display(e);
    const int dim = te_dim(te);
    double dom[2];
    if (dim <= 0 || dim > NUX_READ_MAX_DIM || te_domain(te, dom) != 0)
        return -1;
    double P[NUX_READ_MAX_DIM];
    // A collapsed side is drawn as a point. The middle of the domain is as good as any other
    // parameter, since they all map to that point.
    if (te_point(te, 0.5 * (dom[0] + dom[1]), 1, P) < 0)
        return -1;
    return nux_display_point(dim, P);
}

// ---- Signed area and orientation ----

// Adds the polygon step from prev to P.
void area_step(double *prev, const double *P, double &acc)
{
    // Twice the signed area between the step and the x axis. The unit square (0,0), (1,0), (1,1),
    // (0,1) and back gives 0 + 0 + (1 - 0) * (1 + 1) + 0 = 2, which nux_get_te_delta_area halves
    // to 1. Counter-clockwise comes out positive, clockwise negative.
    acc += (prev[0] - P[0]) * (prev[1] + P[1]);
    prev[0] = P[0];
    prev[1] = P[1];
}

// Adds one spline's share of the loop integral. prev and started are carried from spline to spline
// of one curve, so the polygon runs on across their joints; the very first point only sets prev.
// With per_span 0 the control points are the polygon, otherwise points on the curve are.
bool area_spline(NUX_SPLINE *bs, int per_span, double *prev, bool &started, double &acc)
{
    if (!bs || !bs->node0 || !bs->noden || bs->dim < 2)
        return false;
    // The spline's current-node pointer is saved here and put back on the way out, so measuring an
    // area leaves the object as it was. The early return below comes before the first evaluation
    // and needs no restoring.
    NUX_CNODE *cursor = bs->node;
    bool ok = true;
    double P[NUX_READ_MAX_DIM];
    if (bs->dim > NUX_READ_MAX_DIM)
        return false;
    const double a0 = *bs->node0->t, a1 = *bs->noden->t;
    auto add = [&](const double *Q) {
        if (!started) {
            prev[0] = Q[0];
            prev[1] = Q[1];
            started = true;
        } else {
            area_step(prev, Q, acc);
        }
    };
    if (nux_eval1_0(a0, bs, P) < 0)
        ok = false;
    else
        add(P);
    // The inner control points follow the evaluated start point, and the evaluated end point
    // closes the run, so the ends lie on the curve itself. Nodes that carry no control point are
    // skipped.
    if (ok && per_span == 0) {
        for (NUX_CNODE *nd = bs->node0->next; ok && nd && nd->next; nd = nd->next) {
            if (!nd->Pw)
                continue;
            double Q[2] = {nd->Pw[0], nd->Pw[1]};
            // With rat -1 the coordinates are stored multiplied by the weight, which sits after
            // them at index dim. (2, 4) with weight 2 is the point (1, 2). A weight that is zero,
            // negative or not a number ends the computation as failed.
            if (bs->rat == -1) {
                const double w = nd->Pw[bs->dim];
                if (!(w > 0.0)) {
                    ok = false;
                    break;
                }
                Q[0] /= w;
                Q[1] /= w;
            }
            add(Q);
        }
        if (ok && nux_evalb1_0(a1, bs, P) >= 0)
            add(P);
        else
            ok = false;
    } else if (ok) {
        for (NUX_CNODE *nd = bs->node0; ok && nd && nd != bs->noden && nd->next; nd = nd->next) {
            const double a = *nd->t, b = *nd->next->t;
            // Repeated knots give spans of no length; sampling them would add the same point
            // again. The negated form of the test also skips limits that are not numbers.
            if (!(b > a))
                continue;
            // Starts at 1 because the start of a span is the point added last. Span [0, 1] with
            // per_span 2 adds t = 0.5 and t = 1; the last sample of a span uses nux_evalb1_0 so
            // that it still belongs to this span and not to the next.
            for (int i = 1; i <= per_span; ++i) {
                const double t = a + i * (b - a) / per_span;
                if ((i == per_span ? nux_evalb1_0(t, bs, P) : nux_eval1_0(t, bs, P)) < 0) {
                    ok = false;
                    break;
                }
                add(P);
            }
        }
    }
    bs->node = cursor;
    return ok;
}

// The B-splines of a 2D curve: a curve's ring, or one spline.
template <class F> bool area_each_spline(void *curve, F f)
{
    // The id decides how the argument is read: a lone spline is handed to f once, a curve hands
    // over its splines in order, and other classes give false.
    const int id = nux_id_object(curve);
    if (id == NUX_SPLINE_ID)
        return f(static_cast<NUX_SPLINE *>(curve));
    if (id != NUX_CURVE_ID)
        return false;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(curve);
    NUX_SPLINE *b = c->bs0;
    // Goes by the stored count nbs and not by the ring coming back to its start, so a null link
    // before nbs splines is a failure. So is f refusing a spline, which ends the walk at once.
    for (int i = 0; i < c->nbs; ++i, b = b->next)
        if (!b || !f(b))
            return false;
    return true;
}

// ---- Checks ----

int te_interior_test(NUX_TEDGE *te)
{
    // Compares the face's surface along the pedge with the 3D edge away from the ends. The result
    // is 0 for a match, 1 for a distance beyond the tolerance, 2 for parameters running the wrong
    // way, and negative for a missing part or an evaluation that failed.
    NUX_BOUNDARY *b = te->owner;
    NUX_FACE *f = b ? b->owner : nullptr;
    if (!te->pedge || !f || !f->srf)
        return -1;
    void *e = te_edge(te);
    // A collapsed side has no edge to compare with; its end points are covered by the caller.
    if (!e)
        return 0;
    // Either curve may be off by its own tolerance, so the two add up. The floor of NUX_tol_dist
    // keeps exact edges, with both tolerances 0, from failing on rounding.
    double tol = te->pe_tol + te->e_tol;
    if (tol < NUX_tol_dist)
        tol = NUX_tol_dist;
    double pd[2], ed[2];
    if (nux_domain(te->pedge, pd) != 0 || nux_domain(e, ed) != 0)
        return -1;
    // Edge parameters in the order in which the pedge meets them: its start, the closest points at
    // a quarter, half and three quarters, and its end. On a reversed edge the pedge starts at the
    // edge's upper limit, hence the swap.
    double seq[5];
    seq[0] = te->revedge ? ed[1] : ed[0];
    seq[4] = te->revedge ? ed[0] : ed[1];
    const double w[3] = {0.25, 0.5, 0.75};
    int outcome = 0;
    for (int k = 0; k < 3; ++k) {
        double uv[2], P[3], Q[3];
        const double s = (1.0 - w[k]) * pd[0] + w[k] * pd[1];
        if (nux_eval1_0(s, te->pedge, uv) < 0)
            return -2;
        if (nux_eval2_0(uv[0], uv[1], f->srf, P) < 0)
            return -3;
        double t = 0.0;
        if (rma_clspt_crv(e, P, 0, &t) < 0)
            return -4;
        if (nux_eval1_0(t, e, Q) < 0)
            return -5;
        seq[k + 1] = t;
        // The loop goes on after a miss because the remaining values of seq are still needed: a
        // wrong direction is reported before a wrong distance.
        if (nux_v_dist(P, Q, 3) > tol)
            outcome = 1;
    }
    // Three points miss a parameter curve straying between them (one
    // fitted past a pole strayed by 0.34 at 0.01 there): eight more, each
    // against the edge's point at the same parameter and, where that one is
    // too far, its closest point.
    const int kMore = 8;
    // The samples lie at 1/16, 3/16 up to 15/16 of the domain, so none repeats the quarter points
    // above. The loop is skipped or left as soon as one point is too far.
    for (int k = 0; k < kMore && outcome == 0; ++k) {
        const double w1 = (k + 0.5) / kMore, s = (1.0 - w1) * pd[0] + w1 * pd[1];
        double uv[2], P[3], Q[3], t = te->revedge ? -s : s;
        if (nux_eval1_0(s, te->pedge, uv) < 0)
            return -2;
        if (nux_eval2_0(uv[0], uv[1], f->srf, P) < 0)
            return -3;
        if (nux_eval1_0(t, e, Q) < 0 || nux_v_dist(P, Q, 3) > tol) {
            // a local search from the same parameter, then a global one
            if (rma_clspt_crv(e, P, 10, &t) < 0 || nux_eval1_0(t, e, Q) < 0 || nux_v_dist(P, Q, 3) > tol) {
                if (rma_clspt_crv(e, P, 0, &t) < 0)
                    return -4;
                if (nux_eval1_0(t, e, Q) < 0)
                    return -5;
                if (nux_v_dist(P, Q, 3) > tol)
                    outcome = 1;
            }
        }
    }
    if (ed[1] - ed[0] <= NUX_tol_knot)
        return 2;
    // Along the pedge the edge parameter must not fall, or must not rise when reversed. On an edge
    // over [0, 1] with revedge 0, closest points 0.75, 0.5, 0.25 give the sequence 0, 0.75, 0.5,
    // 0.25, 1; the step from 0.75 to 0.5 falls and the result is 2.
    for (int k = 0; k < 4; ++k)
        if (te->revedge ? seq[k + 1] > seq[k] : seq[k + 1] < seq[k])
            return 2;
    return outcome;
}

// A curve check with the B-spline kink test switched off for its span.
int te_check_kinks_off(void *curve)
{
    // The setting belongs to the kernel as a whole, so the former state is noted and put back
    // after the check. It is forbidden again only if it was so before; otherwise a caller who
    // allows kinks would find them forbidden afterwards.
    const int was = nux_bs_check_kinks_forbidden();
    nux_bs_check_kinks_allow();
    const int r = nux_check(curve);
    if (was)
        nux_bs_check_kinks_forbid();
    return r;
}

// Runs the tests from the record outward: links, twin, surface, 3D edge, pedge, domains, end
// points and finally the interior. When ck.fail() returns true the run ends with ck.first; when it
// returns false the later tests still run, so each of them has to cope with parts already found
// missing.
int te_run_checks(NUX_TEDGE *te, bool verbose, int indent)
{
    nuxsp::Checker ck{te, verbose, indent};
    if (ck.bad_class_rec(NUX_TEDGE_ID, NUX_POB1_ID, "NUX_TEDGE"))
        return ck.first;
    if ((!te->prev || !te->next) && ck.fail(2))
        return ck.first;
    // Neighbours are followed only when both exist, because a null link may have been reported
    // just above without ending the run.
    if (te->prev && te->next && (te->prev->next != te || te->next->prev != te) && ck.fail(3))
        return ck.first;
    NUX_FACE *face = nux_face_of_te(te);
    if (!face && ck.fail(4))
        return ck.first;
    if (NUX_TEDGE *tw = te->twin) {
        if (tw == te && ck.fail(5))
            return ck.first;
        // The shared 3D edge has exactly one owner among two twins. Two owners would each move and
        // delete an edge of their own, and with no owner te_edge finds nothing on either side.
        if (te->edge && tw->edge && ck.fail(6))
            return ck.first;
        if (!te->edge && !tw->edge && ck.fail(7))
            return ck.first;
        NUX_FACE *tf = nux_face_of_te(tw);
        if (!tf && ck.fail(8))
            return ck.first;
        // flipnorm and revedge together tell which way the shared edge runs round the outward
        // normal, and adjacent faces must run along it in opposite ways. Two faces with flipnorm 0
        // need revedge 0 on one edge and 1 on the other; 0 and 0 compare equal and give code 9.
        if (face && tf && ((face->flipnorm != 0) != (te->revedge != 0)) == ((tf->flipnorm != 0) != (tw->revedge != 0)) &&
            ck.fail(9))
            return ck.first;
    }
    void *srf = face ? face->srf : nullptr;
    if (!srf) {
        if (ck.fail(10))
            return ck.first;
    } else if (nux_dim(srf) != 3 && ck.fail(11)) {
        return ck.first;
    }
    void *e = te_edge(te);
    if (e) {
        // When the option allows kinks in edges, the curve is checked with the kink test off and
        // the G1 test further down is left out too. Both have to follow the same option, or the
        // edge would be refused by the other one.
        const bool kinks = nux_o_check_edge_kinks_allowed() != 0;
        const int r = kinks ? te_check_kinks_off(e) : nux_check(e);
        if (r != 0 && ck.fail(13))
            return ck.first;
        if (nux_dim(e) != 3 && ck.fail(14))
            return ck.first;
        if (!kinks && !nux_q_G1(e) && ck.fail(35))
            return ck.first;
    } else if (!nux_q_te_sing(te, 1, nullptr) && ck.fail(12)) {
        return ck.first;
    }
    // The domain, the end points and the interior are all measured along the pedge, so nothing
    // further can be tested without it.
    if (!te->pedge) {
        ck.fail(15);
        return ck.done();
    }
    const int pr = te_check_kinks_off(te->pedge);
    if (pr != 0 && ck.fail(16))
        return ck.first;
    if (nux_dim(te->pedge) != 2 && ck.fail(17))
        return ck.first;
    if (te->mono != 1 && ck.fail(36))
        return ck.first;
    // Tests the stored boxes of the pedge's splines against their first and last control points
    // only; a box larger than needed passes. A spline without a valid box passes as well, since
    // boxes are filled on demand.
    bool boxes_ok = area_each_spline(te->pedge, [&](NUX_SPLINE *bs) {
        if (!topo_box_valid(bs->box) || !bs->node0 || !bs->noden)
            return true;
        NUX_CNODE *ends[2] = {bs->node0->prev ? bs->node0 : bs->node0, bs->noden};
        // The first and last control points of the chain.
        NUX_CNODE *first = bs->node0;
        // Steps back over nodes in front of node0 as long as they carry a control point, to reach
        // the start of the control polygon. The loop after it goes to the end of the chain in the
        // same way.
        while (first->prev && first->prev->Pw)
            first = first->prev;
        NUX_CNODE *last = bs->noden;
        while (last->next)
            last = last->next;
        ends[0] = first;
        ends[1] = last;
        double lo[2], hi[2];
        for (int c = 0; c < 2; ++c) {
            double v[2];
            for (int k = 0; k < 2; ++k) {
                if (!ends[k]->Pw)
                    return true;
                // Boxes bound real points, so weighted coordinates are divided by the weight
                // before the comparison.
                v[k] = ends[k]->Pw[c];
                if (bs->rat == -1 && ends[k]->Pw[bs->dim] != 0.0)
                    v[k] /= ends[k]->Pw[bs->dim];
            }
            lo[c] = v[0] < v[1] ? v[0] : v[1];
            hi[c] = v[0] < v[1] ? v[1] : v[0];
            if (bs->box->min[c] - lo[c] > NUX_tol_mach || hi[c] - bs->box->max[c] > NUX_tol_mach)
                return false;
        }
        return true;
    });
    if (!boxes_ok && ck.fail(38))
        return ck.first;
    double pd[2], ed[2];
    if (nux_domain(te->pedge, pd) != 0) {
        ck.fail(18);
        return ck.done();
    }
    if (e) {
        if (nux_domain(e, ed) != 0) {
            ck.fail(19);
            return ck.done();
        }
    } else {
        // A collapsed side has no second domain, so the pedge's own is used for both sides of the
        // comparison below.
        ed[0] = pd[0];
        ed[1] = pd[1];
    }
    // The allowance grows with the length of the domain, as the rounding of its limits does. The
    // square root makes it much wider than NUX_tol_mach itself.
    const double m = std::sqrt(NUX_tol_mach) * (ed[1] - ed[0]);
    // Reversal maps the pedge's start to the edge's end with the opposite sign. A pedge over [0,
    // 2] needs an edge over [-2, 0]: ed[0] + pd[1] = -2 + 2 and ed[1] + pd[0] = 0 + 0.
    if (te->revedge) {
        if (std::fabs(ed[0] + pd[1]) > m && ck.fail(20))
            return ck.first;
        if (std::fabs(ed[1] + pd[0]) > m && ck.fail(21))
            return ck.first;
    } else {
        if (std::fabs(ed[0] - pd[0]) > m && ck.fail(22))
            return ck.first;
        if (std::fabs(ed[1] - pd[1]) > m && ck.fail(23))
            return ck.first;
    }
    const double tol = te->pe_tol + te->e_tol;
    double E0[NUX_READ_MAX_DIM], E1[NUX_READ_MAX_DIM], uv0[2], uv1[2];
    const int dim = te_dim(te);
    if (dim <= 0 || dim > NUX_READ_MAX_DIM) {
        ck.fail(24);
        return ck.done();
    }
    // The start is evaluated from the right and the end from the left, so both limits come from
    // inside the domain. The have_ flags keep the later tests away from points that were not
    // obtained when the run goes on after a failure.
    bool have_e0 = te_point(te, pd[0], 1, E0) >= 0;
    if (!have_e0 && ck.fail(24))
        return ck.first;
    bool have_e1 = te_point(te, pd[1], -1, E1) >= 0;
    if (!have_e1 && ck.fail(25))
        return ck.first;
    bool have_p0 = nux_eval1_0(pd[0], te->pedge, uv0) >= 0;
    if (!have_p0 && ck.fail(26))
        return ck.first;
    bool have_p1 = nux_evalb1_0(pd[1], te->pedge, uv1) >= 0;
    if (!have_p1 && ck.fail(27))
        return ck.first;
    // From here on the ends are compared as 3D points: the edge's own against the surface at the
    // pedge's ends. That needs all four points and an edge in space.
    if (srf && have_e0 && have_e1 && have_p0 && have_p1 && dim == 3) {
        // The surface points are needed by the tolerance test whatever the
        // normal option says; only their normals may be bad.
        double S0[3], S1[3], N0[3], N1[3];
        const bool normals = nux_o_check_bad_normals_allowed() == 0;
        bool s0 = false, s1 = false;
        if (normals) {
            s0 = nux_eval2_0normal(uv0[0], uv0[1], srf, 1, S0, N0) >= 0;
            if (!s0 && ck.fail(28))
                return ck.first;
            s1 = nux_eval2_0normal(uv1[0], uv1[1], srf, 1, S1, N1) >= 0;
            if (!s1 && ck.fail(29))
                return ck.first;
        } else {
            // Failures are not reported in this branch. The point is then missing and the
            // comparison of the ends is passed over.
            s0 = nux_eval2_0(uv0[0], uv0[1], srf, S0) >= 0;
            s1 = nux_eval2_0(uv1[0], uv1[1], srf, S1) >= 0;
        }
        if (s0 && s1 && nux_o_check_edge_srf_tolerance_allowed()) {
            bool ok0, ok1;
            // Points equal beyond rounding pass whatever the tolerance: an
            // edge whose measured tolerance is a few units of rounding
            // (an intersection along a parameter line) meets its surface
            // no closer than that.
            ok0 = nux_q_V_equal(S0, E0, 3) != 0;
            ok1 = nux_q_V_equal(S1, E1, 3) != 0;
            // With a tolerance no larger than NUX_tol_mach the equality test above decides alone.
            // Otherwise the distance is measured between the points, or through
            // nux_V_proj_clspt_srf when normals were evaluated.
            if (tol > NUX_tol_mach && !normals) {
                ok0 = ok0 || nux_v_dist(S0, E0, 3) <= tol;
                ok1 = ok1 || nux_v_dist(S1, E1, 3) <= tol;
            } else if (tol > NUX_tol_mach) {
                ok0 = ok0 || nux_V_proj_clspt_srf(E0, S0, N0) <= tol;
                ok1 = ok1 || nux_V_proj_clspt_srf(E1, S1, N1) <= tol;
            }
            if (!ok0 && ck.fail(30))
                return ck.first;
            if (!ok1 && ck.fail(31))
                return ck.first;
        }
        // The four limits are ordered u min, v min, u max, v max, so sd[0] and sd[2] bound the
        // first parameter and sd[1] and sd[3] the second. bnd_box and face_domain use the same
        // order.
        double sd[4];
        if (nux_domain(srf, sd) != 0) {
            if (ck.fail(32))
                return ck.first;
        } else if (nux_o_check_pedge_outside_test()) {
            const double k = NUX_tol_knot;
            // A point may lie outside by NUX_tol_knot in either parameter. The two ends of the
            // pedge are tested, not the curve between them.
            auto inside = [&](const double *p) {
                return p[0] >= sd[0] - k && p[0] <= sd[2] + k && p[1] >= sd[1] - k && p[1] <= sd[3] + k;
            };
            if ((!inside(uv0) || !inside(uv1)) && ck.fail(32))
                return ck.first;
        }
    }
    if (!te->twin && te->gcon >= 0 && ck.fail(33))
        return ck.first;
    // The same range, -2 to 2, is enforced by te_write and te_read, so it has to be changed in the
    // three places together; else records pass the check and cannot be stored.
    if ((te->gcon < -2 || te->gcon > 2) && ck.fail(39))
        return ck.first;
    if ((te->revedge < 0 || te->revedge > 1) && ck.fail(40))
        return ck.first;
    // Comes last because it searches for closest points and relies on the parts tested above. Its
    // result becomes a code here: 1 gives 41, 2 gives 42, and a negative value gives 43.
    const int it = te_interior_test(te);
    if (it == 1)
        ck.fail(41);
    else if (it == 2)
        ck.fail(42);
    else if (it < 0)
        ck.fail(43);
    return ck.done();
}

// The quiet form for nux_check and the printing form for the check_print slot share one body, so
// both know the same codes.
int te_check(void *obj) { return te_run_checks(as_te(obj), false, 0); }
int te_check_print(void *obj, int indent) { return te_run_checks(as_te(obj), true, indent); }

// Turns the direction of a loop into a check code: an outer loop has to run counter-clockwise, an
// inner one clockwise. A loop with btype 1 that comes out as 1 gives 12; a btype other than 0 and
// 1 with a known direction gives 13.
int bnd_orientation_code(NUX_BOUNDARY *b, int n, bool options)
{
    const int dir = nux_get_bnd_dir_n(b, n);
    // An undetermined direction means that the loop encloses next to nothing. It passes when the
    // caller honours the options and empty boundaries are allowed; otherwise it counts as the
    // wrong direction for its type.
    if (dir == 0) {
        if (options && nux_o_check_empty_face_boundaries_allowed())
            return 0;
        return b->btype == 0 ? 11 : 12;
    }
    if (b->btype == 0)
        return dir == 1 ? 0 : 11;
    if (b->btype == 1)
        return dir == -1 ? 0 : 12;
    return 13;
}

// Walks the ring once, checks the edges and their links, and carries the end of the previous edge
// along, in (u, v) and in space, to compare it with the start of the next. The joint from the last
// edge back to the first is tested after the loop, the orientation at the very end.
int bnd_run_checks(NUX_BOUNDARY *b, bool verbose, int indent)
{
    nuxsp::Checker ck{b, verbose, indent};
    if (ck.bad_class_rec(NUX_BOUNDARY_ID, NUX_GOB_ID, "NUX_BOUNDARY"))
        return ck.first;
    if (!b->te0) {
        ck.fail(9);
        return ck.done();
    }
    double prevP[2] = {0, 0}, prevE[NUX_READ_MAX_DIM], firstP[2] = {0, 0}, firstE[NUX_READ_MAX_DIM];
    // The closing joint begins the first edge, and a joint is judged by the tolerance of the edge
    // that starts there, so this value is kept until the walk is over.
    double first_tol = b->te0->e_tol;
    bool have_first = false, have_prev = false, have_prevE = false, have_firstE = false;
    bool closed = false;
    int n = 0;
    for (NUX_TEDGE *te = b->te0; te && n < kTopoRingMax; ++n) {
        if (nux_check(te) != 0 && ck.fail(2))
            return ck.first;
        if (!te->prev && ck.fail(3))
            return ck.first;
        if (!te->next && ck.fail(4))
            return ck.first;
        if (te->prev && te->prev->next != te && ck.fail(5))
            return ck.first;
        if (te->next && te->next->prev != te && ck.fail(6))
            return ck.first;
        if (te->owner != b && ck.fail(7))
            return ck.first;
        double pd[2], P0[2], P1[2];
        double E0[NUX_READ_MAX_DIM], E1[NUX_READ_MAX_DIM];
        const int dim = te_dim(te);
        const bool dim_ok = dim > 0 && dim <= NUX_READ_MAX_DIM;
        // All of it must succeed before P0 and P1 may be used. The points in space build on pts
        // because they need the domain limits read here.
        bool pts = te->pedge && nux_domain(te->pedge, pd) >= 0 && nux_eval1_0(pd[0], te->pedge, P0) >= 0 &&
                   nux_evalb1_0(pd[1], te->pedge, P1) >= 0;
        bool epts = pts && dim_ok && te_point(te, pd[0], 1, E0) >= 0 && te_point(te, pd[1], -1, E1) >= 0;
        if (pts && have_prev && !nux_q_V_equal(prevP, P0, 2) && ck.fail(8))
            return ck.first;
        // The quiet check also accepts a gap within the edge's e_tol. The printing form asks for
        // equality, so it may list a joint that the quiet form lets pass.
        if (epts && have_prevE) {
            // Equal beyond rounding passes too: an exact edge has e_tol 0,
            // and a pole's point and a curve's end seldom agree to the bit.
            const bool bad = !nux_q_V_equal(prevE, E0, verbose ? 3 : dim) &&
                             (verbose || nux_v_dist(prevE, E0, dim) > te->e_tol);
            if (bad && ck.fail(14))
                return ck.first;
        }
        if (!have_first) {
            have_first = true;
            if (pts) {
                firstP[0] = P0[0];
                firstP[1] = P0[1];
            }
            if (epts) {
                std::memcpy(firstE, E0, sizeof(double) * static_cast<size_t>(dim));
                have_firstE = true;
            }
        }
        // An edge whose ends could not be evaluated clears the flag, so the next joint is not
        // compared with points left over from an earlier edge.
        have_prev = pts;
        if (pts) {
            prevP[0] = P1[0];
            prevP[1] = P1[1];
        }
        have_prevE = epts;
        if (epts)
            std::memcpy(prevE, E1, sizeof(double) * static_cast<size_t>(dim));
        if (te->next == b->te0) {
            closed = true;
            break;
        }
        te = te->next;
    }
    // The walk ended at a null link or at the length bound, so there is no last edge to join to
    // the first and the tests below would mean nothing.
    if (!closed) {
        ck.fail(9);
        return ck.done();
    }
    if (have_prev && !nux_q_V_equal(prevP, firstP, 2) && ck.fail(10))
        return ck.first;
    if (have_prevE && have_firstE) {
        const int dim = te_dim(b->te0);
        const bool bad = !nux_q_V_equal(prevE, firstE, verbose ? 3 : dim) &&
                         (verbose || nux_v_dist(prevE, firstE, dim) > first_tol);
        if (bad && ck.fail(15))
            return ck.first;
    }
    if (verbose) {
        // The printing form measures once, with three samples, and does not consult the options.
        if (const int code = bnd_orientation_code(b, 3, false))
            ck.fail(code);
        return ck.done();
    }
    if (nux_o_check_bad_boundary_orientation_allowed())
        return 0;
    int code = 0;
    // The control polygon, value 0, is the cheapest but may turn another way than the curve
    // itself, so a failure is tried again with points on the curve, first 3 and then 6. One
    // success is enough; otherwise the code of the last attempt is returned.
    for (int m : {0, 3, 6}) {
        code = bnd_orientation_code(b, m, true);
        if (code == 0)
            break;
    }
    return code;
}

int bnd_check(void *obj) { return bnd_run_checks(as_bnd(obj), false, 0); }
int bnd_check_print(void *obj, int indent) { return bnd_run_checks(as_bnd(obj), true, indent); }

int face_run_checks(NUX_FACE *f, bool verbose, int indent)
{
    nuxsp::Checker ck{f, verbose, indent};
    if (ck.bad_class_rec(NUX_FACE_ID, NUX_POB2_ID, "NUX_FACE"))
        return ck.first;
    if (!f->ob) {
        ck.fail(10);
        return ck.done();
    }
    // n also tells the outer loop from the holes: member 0 must have btype 0 and the later ones
    // btype 1. The outer loop must therefore stay the one that face->ob points to.
    int n = 0;
    for (NUX_BOUNDARY *b = f->ob; b && n < kTopoRingMax; ++n) {
        if (nux_check(b) != 0 && ck.fail(2))
            return ck.first;
        if (!b->prev && ck.fail(3))
            return ck.first;
        if (!b->next && ck.fail(4))
            return ck.first;
        if (b->prev && b->prev->next != b && ck.fail(5))
            return ck.first;
        if (b->next && b->next->prev != b && ck.fail(6))
            return ck.first;
        if (b->owner != f && ck.fail(7))
            return ck.first;
        if (n == 0 && b->btype != 0 && ck.fail(8))
            return ck.first;
        if (n > 0 && b->btype != 1 && ck.fail(9))
            return ck.first;
        b = b->next;
        if (b == f->ob)
            break;
    }
    // A missing surface and a bad one share code 11. The G1 test after it asks for the surface
    // again because the run may go on after this failure.
    if ((!f->srf || nux_check(f->srf) != 0) && ck.fail(11))
        return ck.first;
    if (f->srf && !nux_q_G1(f->srf) && ck.fail(14))
        return ck.first;
    if ((f->flipnorm < 0 || f->flipnorm > 1) && ck.fail(12))
        return ck.first;
    if (f->ftype < 0 && ck.fail(13))
        return ck.first;
    return ck.done();
}

int face_check(void *obj) { return face_run_checks(as_face(obj), false, 0); }
int face_check_print(void *obj, int indent) { return face_run_checks(as_face(obj), true, indent); }

// The message a face failing with 2 earns its shell: which member is bad.
int sh_trace_face(NUX_FACE *f, bool verbose, int indent)
{
    // Checks the loops and edges of the face again to find the one at fault. A loop failing with a
    // code other than 2 gives 15. With 2 its first bad edge decides: code 9, twins running the
    // same way, means inconsistent normals and gives 14, another code gives 16. If nothing turns
    // up, the result is 17.
    int found = 0;
    topo_each(f->ob, [&](NUX_BOUNDARY *b) {
        const int rb = nux_check(b);
        if (rb == 0)
            return true;
        if (rb != 2) {
            found = 15;
            return false;
        }
        topo_each(b->te0, [&](NUX_TEDGE *te) {
            const int rt = nux_check(te);
            if (rt == 0)
                return true;
            found = rt == 9 ? 14 : 16;
            if (verbose && rt == 9)
                nux_print_message(f->owner, 14, indent);
            return false;
        });
        // The search ends with the first edge that explains the failure; a loop in which no edge
        // did lets it go on.
        return found == 0;
    });
    return found ? found : 17;
}

int sh_run_checks(NUX_SHELL *s, bool verbose, int indent)
{
    nuxsp::Checker ck{s, verbose, indent};
    if (ck.bad_class_rec(NUX_SHELL_ID, NUX_GOB_ID, "NUX_SHELL"))
        return ck.first;
    // The walk is limited by a count taken beforehand and not by coming back to the start, so it
    // ends on a ring with a null link too, and the link tests below can then report it.
    const int count = topo_ring_count(s->face0);
    bool unpaired = false;
    NUX_FACE *f = s->face0;
    for (int i = 0; i < count && f; ++i) {
        const int r = nux_check(f);
        if (r != 0) {
            const int code = r == 2 ? sh_trace_face(f, verbose, indent) : 2;
            // sh_trace_face has already printed message 14 in this mode, so the edge message 16 is
            // recorded here in its place. After codes other than 17 the face's own line follows as
            // 17.
            if (verbose && code == 14) {
                ck.fail(16);
            } else if (ck.fail(code)) {
                return ck.first;
            }
            if (verbose && code != 17)
                ck.fail(17);
        }
        if (!f->prev && ck.fail(3))
            return ck.first;
        if (!f->next && ck.fail(4))
            return ck.first;
        if (f->prev && f->prev->next != f && ck.fail(5))
            return ck.first;
        if (f->next && f->next->prev != f && ck.fail(6))
            return ck.first;
        if (f->owner != s && ck.fail(7))
            return ck.first;
        // One edge that has a 3D curve but no twin shows that the shell is open, so the search
        // stops there and is skipped for the remaining faces. Collapsed sides own no curve and do
        // not count.
        if (!unpaired)
            topo_each(f->ob, [&](NUX_BOUNDARY *b) {
                topo_each(b->te0, [&](NUX_TEDGE *te) {
                    if (te->edge && !te->twin)
                        unpaired = true;
                    return !unpaired;
                });
                return !unpaired;
            });
        f = f->next;
    }
    if (s->outer < -1 && ck.fail(8))
        return ck.first;
    if (s->outer > 1 && ck.fail(9))
        return ck.first;
    // The flag and the pairing must agree: 1 and -1 need a closed shell, 0 an open one. A box
    // whose edges are all paired but whose outer is 0 fails with 12; the same box with one face
    // missing and outer 1 fails with 10.
    if (unpaired && s->outer > 0 && ck.fail(10))
        return ck.first;
    if (unpaired && s->outer < 0 && ck.fail(11))
        return ck.first;
    if (!unpaired && s->outer == 0 && ck.fail(12))
        return ck.first;
    if (nux_box_check(s->box, 3) != 0 && ck.fail(13))
        return ck.first;
    return ck.done();
}

int sh_check(void *obj) { return sh_run_checks(as_sh(obj), false, 0); }
int sh_check_print(void *obj, int indent) { return sh_run_checks(as_sh(obj), true, indent); }

int part_run_checks(NUX_PART *p, bool verbose, int indent)
{
    nuxsp::Checker ck{p, verbose, indent};
    if (ck.bad_class_rec(NUX_PART_ID, NUX_GOB_ID, "NUX_PART"))
        return ck.first;
    // A lambda cannot return from the enclosing function, so stop records that the run is to end.
    // The result of topo_each cannot serve for that, as it is false for a part without shells as
    // well, and such a part passes.
    bool stop = false;
    topo_each(p->oshell, [&](NUX_SHELL *s) {
        if (nux_check(s) != 0 && ck.fail(2)) {
            stop = true;
            return false;
        }
        if (s->owner != p && ck.fail(3)) {
            stop = true;
            return false;
        }
        return true;
    });
    return stop ? ck.first : ck.done();
}

int part_check(void *obj) { return part_run_checks(as_part(obj), false, 0); }
int part_check_print(void *obj, int indent) { return part_run_checks(as_part(obj), true, indent); }

int assy_run_checks(NUX_ASSEMBLY *a, bool verbose, int indent)
{
    nuxsp::Checker ck{a, verbose, indent};
    if (ck.bad_class_rec(NUX_ASSEMBLY_ID, NUX_GOB_ID, "NUX_ASSEMBLY"))
        return ck.first;
    const int count = topo_ring_count(a->part0);
    NUX_PART *p = a->part0;
    // The walk is limited by the count, so a null link ends it quietly.
    for (int i = 0; i < count && p; ++i, p = p->next)
        if (nux_check(p) != 0 && ck.fail(2))
            return ck.first;
    if (nux_box_check(a->box, 3) != 0 && ck.fail(3))
        return ck.first;
    return ck.done();
}

int assy_check(void *obj) { return assy_run_checks(as_assy(obj), false, 0); }
int assy_check_print(void *obj, int indent) { return assy_run_checks(as_assy(obj), true, indent); }

// ---- Comparisons ----

// 0 when both rings have equal members in order; -1 for different
// counts; 1 for a different member.
template <class T> int topo_compare_rings(T *a, T *b)
{
    // The rings are compared from their first members on. Two loops with the same edges but
    // different starting edges are therefore different.
    const int na = topo_ring_count(a), nb = topo_ring_count(b);
    if (na != nb)
        return -1;
    for (int i = 0; i < na; ++i, a = a->next, b = b->next)
        if (nux_compare(a, b) != 0)
            return 1;
    return 0;
}

// Translates the result of topo_compare_rings into the class's own codes, since the numbers for a
// different count and a different member vary with the message tables.
int topo_ring_code(int r, int count_code, int member_code)
{
    return r < 0 ? count_code : r > 0 ? member_code : 0;
}

int assy_compare(void *a, void *b)
{
    return topo_ring_code(topo_compare_rings(as_assy(a)->part0, as_assy(b)->part0), 1, 2);
}

int part_compare(void *a, void *b)
{
    return topo_ring_code(topo_compare_rings(as_part(a)->oshell, as_part(b)->oshell), 1, 2);
}

int sh_compare(void *pa, void *pb)
{
    NUX_SHELL *a = as_sh(pa), *b = as_sh(pb);
    if (a->outer != b->outer)
        return 1;
    return topo_ring_code(topo_compare_rings(a->face0, b->face0), 2, 3);
}

int face_compare(void *pa, void *pb)
{
    NUX_FACE *a = as_face(pa), *b = as_face(pb);
    // Two missing surfaces are equal, and one missing surface is a difference; nux_compare is
    // called only when both exist.
    if ((a->srf == nullptr) != (b->srf == nullptr) || (a->srf && nux_compare(a->srf, b->srf) != 0))
        return 1;
    if (const int r = topo_ring_code(topo_compare_rings(a->ob, b->ob), 2, 3))
        return r;
    if (a->flipnorm != b->flipnorm)
        return 4;
    if (a->ftype != b->ftype)
        return 5;
    return 0;
}

int bnd_compare(void *pa, void *pb)
{
    NUX_BOUNDARY *a = as_bnd(pa), *b = as_bnd(pb);
    if (a->btype != b->btype)
        return 1;
    return topo_ring_code(topo_compare_rings(a->te0, b->te0), 2, 3);
}

int topo_compare_objects(void *a, void *b)
{
    // With a null on either side the pointers are compared, so two nulls give 0 and one null gives
    // 1.
    if (!a || !b)
        return a != b;
    return nux_compare(a, b) != 0;
}

int te_compare(void *pa, void *pb)
{
    NUX_TEDGE *a = as_te(pa), *b = as_te(pb);
    // The vector test with one coordinate serves as a comparison of two numbers that allows for
    // rounding.
    if (!nux_q_V_equal(&a->e_tol, &b->e_tol, 1))
        return 1;
    if (!nux_q_V_equal(&a->pe_tol, &b->pe_tol, 1))
        return 2;
    if (a->revedge != b->revedge)
        return 3;
    // -1 stands for unknown and agrees with whatever the other side holds: -1 against 2 is no
    // difference, 0 against 2 gives code 4.
    if (a->gcon != b->gcon && a->gcon != -1 && b->gcon != -1)
        return 4;
    if (a->mono != b->mono)
        return 5;
    // The edge is looked up through the twin as well, so an edge that owns its curve can equal one
    // that borrows it.
    if (topo_compare_objects(te_edge(a), te_edge(b)))
        return 6;
    if (topo_compare_objects(a->pedge, b->pedge))
        return 7;
    return 0;
}

// ---- Copies ----

void *te_copy(void *obj)
{
    // Both curves are copied before the record is created, so a failure has at most one curve to
    // release. Only an edge of its own is copied. Owner and twin stay null, because they refer to
    // the surroundings of the source and not to those of the copy.
    NUX_TEDGE *src = as_te(obj);
    void *edge = nullptr, *pedge = nullptr;
    if (src->edge && !(edge = nux_copy(src->edge)))
        return nullptr;
    if (src->pedge && !(pedge = nux_copy(src->pedge))) {
        if (edge)
            nux_delete(&edge);
        return nullptr;
    }
    NUX_TEDGE *te = static_cast<NUX_TEDGE *>(nux_create(NUX_TEDGE_ID));
    // A ring of one is the form in which members are handed over; bnd_copy then appends it to its
    // own ring.
    te->next = te->prev = te;
    te->edge = edge;
    te->pedge = pedge;
    te->gcon = src->gcon;
    te->revedge = src->revedge;
    te->mono = src->mono;
    te->e_tol = src->e_tol;
    te->pe_tol = src->pe_tol;
    return te;
}

void *bnd_copy(void *obj)
{
    NUX_BOUNDARY *src = as_bnd(obj);
    // A ring that does not close is refused before anything is created.
    if (!topo_ring_closed(src->te0))
        return nullptr;
    NUX_BOUNDARY *b = static_cast<NUX_BOUNDARY *>(nux_create(NUX_BOUNDARY_ID));
    b->next = b->prev = b;
    b->btype = src->btype;
    const bool ok = topo_each(src->te0, [&](NUX_TEDGE *te) {
        NUX_TEDGE *c = static_cast<NUX_TEDGE *>(nux_copy(te));
        if (!c)
            return false;
        c->owner = b;
        topo_append(&b->te0, c);
        return true;
    });
    // Edges copied so far already hang in the new loop, so deleting the loop releases them with
    // it.
    if (!ok) {
        void *p = b;
        nux_delete(&p);
        return nullptr;
    }
    if (src->box) {
        b->box = nux_bld_mmbox(2);
        nux_box_copy(src->box, b->box, 2);
    }
    return b;
}

void *face_copy(void *obj)
{
    NUX_FACE *f = nux_face_copy(as_face(obj), 1);
    if (!f)
        return nullptr;
    // A twin in another face has no counterpart in the copy. Such an edge must have gcon -1, or
    // the check would refuse it with code 33 for a continuity without a twin.
    topo_each(f->ob, [](NUX_BOUNDARY *b) {
        topo_each(b->te0, [](NUX_TEDGE *te) {
            if (!te->twin)
                te->gcon = -1;
            return true;
        });
        return true;
    });
    return f;
}

void *sh_copy(void *obj) { return nux_sh_copy(as_sh(obj)); }

void *part_copy(void *obj)
{
    NUX_PART *src = as_part(obj);
    NUX_PART *p = static_cast<NUX_PART *>(nux_create(NUX_PART_ID));
    p->next = p->prev = p;
    // A part without shells is copied as an empty part. The test has to come first because
    // topo_each reports an empty ring as a failure.
    const bool ok = !src->oshell || topo_each(src->oshell, [&](NUX_SHELL *s) {
        NUX_SHELL *c = static_cast<NUX_SHELL *>(nux_copy(s));
        if (!c)
            return false;
        c->owner = p;
        topo_append(&p->oshell, c);
        return true;
    });
    if (!ok) {
        void *x = p;
        nux_delete(&x);
        return nullptr;
    }
    return p;
}

void *assy_copy(void *obj)
{
    NUX_ASSEMBLY *src = as_assy(obj);
    NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(nux_create(NUX_ASSEMBLY_ID));
    const bool ok = !src->part0 || topo_each(src->part0, [&](NUX_PART *p) {
        NUX_PART *c = static_cast<NUX_PART *>(nux_copy(p));
        if (!c)
            return false;
        // The copied parts must point to the new assembly; without this they would come out with
        // the owner that nux_copy left them.
        c->owner = a;
        topo_append(&a->part0, c);
        return true;
    });
    if (!ok) {
        void *x = a;
        nux_delete(&x);
        return nullptr;
    }
    if (src->box) {
        a->box = nux_bld_mmbox(3);
        nux_box_copy(src->box, a->box, 3);
    }
    return a;
}

// ---- Stored forms ----

int topo_write_int(int v, void *stream) { return nux_fwrite_ints(&v, 1, stream) == 1 ? 0 : -1; }

// Accepts an object whose class descends from the one-parameter class, so a curve as well as a
// single spline can be stored as edge or pedge.
bool topo_one_param(void *obj) { return nux_child(static_cast<unsigned>(nux_id_object(obj)), NUX_POB1_ID) != 0; }

// Stored order: a flag and the 3D edge, a flag and the pedge, the integers revedge, gcon and mono,
// then e_tol and pe_tol. te_read takes them in the same order. A borrowed twin edge is stored as
// absent; the twin link itself is in the table written by the face or shell.
int te_write(void *obj, void *stream)
{
    NUX_TEDGE *te = as_te(obj);
    // While an enclosing face or shell writes twin positions, revedge holds
    // (revedge != 0) + 2 * position; the stored flag is its low bit.
    const int revedge = te->revedge & 1;
    // The values refused here are those te_read would refuse, so a record is not stored in a form
    // that cannot be read again. The test comes before the first write.
    if (te->gcon < -2 || te->gcon > 2 || te->e_tol < 0.0 || te->pe_tol < 0.0)
        return -1;
    for (void *c : {te->edge, te->pedge}) {
        if (c && !topo_one_param(c))
            return -1;
        if (topo_write_int(c ? 1 : 0, stream) != 0 || (c && nux_write(c, stream) != 0))
            return -1;
    }
    const int ints[3] = {revedge, te->gcon, te->mono ? 1 : 0};
    const double dbl[2] = {te->e_tol, te->pe_tol};
    if (nux_fwrite_ints(ints, 3, stream) != 3 || nux_fwrite_doubles(dbl, 2, stream) != 2)
        return -1;
    return 0;
}

int te_read(void *stream, void *obj)
{
    NUX_TEDGE *te = as_te(obj);
    void **slots[2] = {&te->edge, &te->pedge};
    for (void **slot : slots) {
        int flag = 0;
        if (!nux_fread_int_range(&flag, 0, 1, stream))
            return -1;
        if (flag) {
            *slot = nux_read(stream);
            if (!*slot || !topo_one_param(*slot))
                return -1;
        }
    }
    int revedge = 0, gcon = 0, mono = 0;
    double dbl[2];
    if (!nux_fread_int_range(&revedge, 0, 1, stream) || !nux_fread_int_range(&gcon, -2, 2, stream) ||
        !nux_fread_int_range(&mono, 0, 1, stream) || nux_fread_doubles(dbl, 2, stream) != 2)
        return -1;
    // Written as a negated comparison so that a value that is not a number is refused along with
    // the negative ones.
    if (!(dbl[0] >= 0.0) || !(dbl[1] >= 0.0))
        return -1;
    te->revedge = revedge;
    te->gcon = gcon;
    te->mono = mono;
    te->e_tol = dbl[0];
    te->pe_tol = dbl[1];
    // The new edge is a ring of one until topo_read_members appends it to its loop.
    te->next = te->prev = te;
    return 0;
}

int bnd_write(void *obj, void *stream)
{
    NUX_BOUNDARY *b = as_bnd(obj);
    const int n = topo_ring_count(b->te0);
    // The count is written first because the reader needs it to know how many edges follow. An
    // empty or open ring is refused before the stream is touched.
    if (n == 0 || !topo_ring_closed(b->te0) || topo_write_int(n, stream) != 0)
        return -1;
    if (!topo_each(b->te0, [&](NUX_TEDGE *te) { return nux_write(te, stream) == 0; }))
        return -1;
    if (topo_write_int(b->btype, stream) != 0)
        return -1;
    nux_box_write(b->box, 2, stream);
    return 0;
}

// Reads n members of class id into the ring *first, each owned by owner.
template <class T, class O> int topo_read_members(void *stream, int n, int id, T **first, O *owner)
{
    for (int i = 0; i < n; ++i) {
        void *x = nux_read(stream);
        if (!x)
            return -1;
        // The class is tested before the cast: the stream may hold a sound object of another
        // class. That object is in no ring yet, so it is deleted here; members read before it
        // remain in *first.
        if (nux_id_object(x) != id) {
            nux_delete(&x);
            return -1;
        }
        T *m = static_cast<T *>(x);
        m->owner = owner;
        topo_append(first, m);
    }
    return 0;
}

int bnd_read(void *stream, void *obj)
{
    NUX_BOUNDARY *b = as_bnd(obj);
    b->next = b->prev = b;
    int n = 0;
    // A loop needs at least one edge, and the upper limit keeps a damaged count from driving a
    // very long read.
    if (!nux_fread_int_range(&n, 1, NUX_READ_MAX_SPANS, stream))
        return -1;
    if (topo_read_members(stream, n, NUX_TEDGE_ID, &b->te0, b) != 0)
        return -1;
    if (nux_fread_ints(&b->btype, 1, stream) != 1)
        return -1;
    // The box is the last item of the record, so its result is the result of the whole read.
    return nuxsp::read_box(stream, 2, &b->box);
}

// Every trimming edge of a face, in order of boundaries.
template <class F> bool face_each_te(NUX_FACE *f, F fn)
{
    return topo_each(f->ob, [&](NUX_BOUNDARY *b) { return topo_each(b->te0, fn); });
}

// Encodes 1-based positions into revedge for the span of the write, so a
// twin's position can be looked up from its record.
struct TwinCoding {
    // Lets a twin be turned into its position without searching. For the edge at index 2 with
    // revedge 1 the coded value is 1 + 2 * 3 = 7: the low bit gives back 1, the value shifted
    // right by one gives position 3. Position 0 stays free to mean no twin.
    NUX_TEDGE **edges = nullptr;
    int n = 0;
    void *list = nullptr;
    bool encoded = false;
    void restore()
    {
        // The flag makes a second call harmless, so the writers may restore early and the
        // destructor may still call it on their way out.
        if (!encoded)
            return;
        encoded = false;
        for (int i = 0; i < n; ++i)
            edges[i]->revedge = edges[i]->revedge & 1;
    }
    ~TwinCoding()
    {
        // Covers the returns on a failed write: without it the edges would keep coded values in
        // revedge, and te_eval, which tests it for zero, would treat a forward edge as reversed.
        // The codes are undone before the list is released because restoring reads it.
        restore();
        if (list)
            nux_alloca_end(&list);
    }
    void encode()
    {
        encoded = true;
        // Reduces the flag to 0 or 1 before adding the position. A caller that codes edges already
        // coded would lose the outer positions, hence the order of steps in sh_write.
        for (int i = 0; i < n; ++i)
            edges[i]->revedge = (edges[i]->revedge != 0 ? 1 : 0) + 2 * (i + 1);
    }
};

// Collects the trimming edges of faces first..(count faces); false when a
// face, boundary or ring is empty or broken.
bool topo_collect(NUX_FACE *first, int faces, TwinCoding &tc)
{
    // Two passes: the first proves that the rings are sound and counts the edges, the second fills
    // an array of exactly that size. The position of an edge in the file is its place in this
    // order of faces, loops and edges, so reader and writer must both use this function.
    int total = 0;
    NUX_FACE *f = first;
    for (int i = 0; i < faces; ++i, f = f->next) {
        if (!f || !f->ob || !topo_ring_closed(f->ob))
            return false;
        bool ok = topo_each(f->ob, [&](NUX_BOUNDARY *b) {
            if (!b->te0 || !topo_ring_closed(b->te0))
                return false;
            total += topo_ring_count(b->te0);
            return true;
        });
        if (!ok)
            return false;
    }
    int bytes = 0;
    // The byte count is computed with a test for overflow, since the number of edges may come from
    // a file.
    if (!nux_mul_ok(total, static_cast<int>(sizeof(NUX_TEDGE *)), &bytes))
        return false;
    tc.edges = static_cast<NUX_TEDGE **>(nux_alloca(&tc.list, bytes > 0 ? bytes : 1));
    f = first;
    for (int i = 0; i < faces; ++i, f = f->next)
        face_each_te(f, [&](NUX_TEDGE *te) {
            tc.edges[tc.n++] = te;
            return true;
        });
    return true;
}

// The stored position of te's twin: its position when the twin is one of
// tc's edges, else 0.
int topo_twin_pos(NUX_TEDGE *te, const TwinCoding &tc)
{
    NUX_TEDGE *tw = te->twin;
    if (!tw)
        return 0;
    // A twin outside the collected set carries its plain flag 0 or 1, which shifts to 0. The
    // bounds and the look into edges make sure that a position found really belongs to this twin.
    const int pos = tw->revedge >> 1;
    return pos >= 1 && pos <= tc.n && tc.edges[pos - 1] == tw ? pos : 0;
}

// Stored order: a flag and the surface, the loops each after a 1 and closed by a 0, the twin
// table, flipnorm, ftype and the box. The edges are collected first, so a face with a broken ring
// fails before it writes.
int face_write(void *obj, void *stream)
{
    NUX_FACE *f = as_face(obj);
    TwinCoding tc;
    if (!topo_collect(f, 1, tc))
        return -1;
    if (topo_write_int(f->srf ? 1 : 0, stream) != 0 || (f->srf && nux_write(f->srf, stream) != 0))
        return -1;
    if (!topo_each(f->ob, [&](NUX_BOUNDARY *b) { return topo_write_int(1, stream) == 0 && nux_write(b, stream) == 0; }))
        return -1;
    if (topo_write_int(0, stream) != 0)
        return -1;
    // Starts after the loops are written and ends before the remaining fields, so the records hold
    // coded values for the table only.
    tc.encode();
    bool any = false;
    // Only twins inside this face count, as on the seam of a closed surface. With four edges of
    // which the second and fourth are twins the table is 4 followed by 0, 4, 0, 2. Without such a
    // pair a count of 0 is written and no entries.
    for (int i = 0; i < tc.n; ++i)
        any = any || topo_twin_pos(tc.edges[i], tc) != 0;
    if (topo_write_int(any ? tc.n : 0, stream) != 0)
        return -1;
    for (int i = 0; any && i < tc.n; ++i)
        if (topo_write_int(topo_twin_pos(tc.edges[i], tc), stream) != 0)
            return -1;
    tc.restore();
    const int ints[2] = {f->flipnorm, f->ftype};
    if (nux_fwrite_ints(ints, 2, stream) != 2)
        return -1;
    nux_box_write(f->box, 3, stream);
    return 0;
}

// Reads the twin table of n entries for the edges of faces first.. and
// links it.
int topo_read_twins(void *stream, int n, NUX_FACE *first, int faces)
{
    TwinCoding tc;
    // The table has one entry per edge, so a count that differs from the edges just read means a
    // damaged file.
    if (!topo_collect(first, faces, tc) || tc.n != n)
        return -1;
    // Twins are linked only once the whole table is read and pairs up: a
    // one-sided or self link would outlive its partner on delete.
    void *list = nullptr;
    int *pos = static_cast<int *>(nux_alloca(&list, n * static_cast<int>(sizeof(int))));
    bool ok = true;
    for (int i = 0; ok && i < n; ++i)
        ok = nux_fread_int_range(&pos[i], 0, n, stream) != 0;
    // A pair must point at each other and not at itself. In 0, 4, 0, 2 entry 2 names 4 and entry 4
    // names 2, which passes; 0, 4, 0, 0 fails because entry 4 does not answer. The range test
    // above has to come first, as pos serves as an index here.
    for (int i = 0; ok && i < n; ++i)
        ok = pos[i] == 0 || (pos[i] != i + 1 && pos[pos[i] - 1] == i + 1);
    // An entry of 0 sets the link to null. A shell's table is read after those of its faces and
    // covers the same edges, so its entries replace the links the faces made.
    for (int i = 0; ok && i < n; ++i)
        tc.edges[i]->twin = pos[i] ? tc.edges[pos[i] - 1] : nullptr;
    nux_alloca_end(&list);
    return ok ? 0 : -1;
}

int face_read(void *stream, void *obj)
{
    NUX_FACE *f = as_face(obj);
    // A ring of one, ready to be appended to a shell.
    f->next = f->prev = f;
    int has_srf = 0;
    if (nux_fread_ints(&has_srf, 1, stream) != 1)
        return -1;
    if (has_srf && !(f->srf = nux_read(stream)))
        return -1;
    // The loops come without a count, each announced by a 1. They are appended in stored order, so
    // the first one read becomes f->ob.
    for (;;) {
        int flag = 0;
        if (!nux_fread_int_range(&flag, 0, 1, stream))
            return -1;
        if (!flag)
            break;
        if (topo_read_members(stream, 1, NUX_BOUNDARY_ID, &f->ob, f) != 0)
            return -1;
    }
    // The rest of this code takes a face to have an outer loop, so a record without loops is
    // refused.
    if (!f->ob)
        return -1;
    int n = 0;
    if (!nux_fread_int_range(&n, 0, NUX_READ_MAX_SPANS, stream))
        return -1;
    if (n > 0 && topo_read_twins(stream, n, f, 1) != 0)
        return -1;
    if (nux_fread_ints(&f->flipnorm, 1, stream) != 1 || nux_fread_ints(&f->ftype, 1, stream) != 1)
        return -1;
    return nuxsp::read_box(stream, 3, &f->box);
}

int sh_write(void *obj, void *stream)
{
    NUX_SHELL *s = as_sh(obj);
    const int faces = topo_ring_count(s->face0);
    if (faces == 0 || !topo_ring_closed(s->face0) || s->outer < -1 || s->outer > 1)
        return -1;
    TwinCoding tc;
    if (!topo_collect(s->face0, faces, tc) || tc.n == 0)
        return -1;
    // The faces are written before this shell codes its edges. face_write codes and restores the
    // same edges itself, and would wipe the shell's positions if they were in place already.
    if (!topo_each(s->face0, [&](NUX_FACE *f) { return topo_write_int(1, stream) == 0 && nux_write(f, stream) == 0; }))
        return -1;
    if (topo_write_int(0, stream) != 0 || topo_write_int(tc.n, stream) != 0)
        return -1;
    tc.encode();
    // The shell's table is written even if no twins exist, unlike a face's, and covers the edges
    // of all its faces. It records pairs that lie in two different faces, which a face's own table
    // leaves as 0.
    for (int i = 0; i < tc.n; ++i)
        if (topo_write_int(topo_twin_pos(tc.edges[i], tc), stream) != 0)
            return -1;
    tc.restore();
    if (topo_write_int(s->outer, stream) != 0)
        return -1;
    nux_box_write(s->box, 3, stream);
    return 0;
}

int sh_read(void *stream, void *obj)
{
    NUX_SHELL *s = as_sh(obj);
    s->next = s->prev = s;
    int flag = 0;
    // The allowed range is 1 to 1, so the first flag must announce a face: a shell without faces
    // is refused. The flags after it may be 0 and end the list.
    if (!nux_fread_int_range(&flag, 1, 1, stream))
        return -1;
    int faces = 0;
    while (flag == 1) {
        if (topo_read_members(stream, 1, NUX_FACE_ID, &s->face0, s) != 0)
            return -1;
        // Counted while reading, because topo_collect walks this number of faces and numbers their
        // edges in the order in which they were written.
        ++faces;
        if (!nux_fread_int_range(&flag, 0, 1, stream))
            return -1;
    }
    int n = 0;
    if (!nux_fread_int_range(&n, 1, NUX_READ_MAX_SPANS, stream))
        return -1;
    if (topo_read_twins(stream, n, s->face0, faces) != 0)
        return -1;
    if (!nux_fread_int_range(&s->outer, -1, 1, stream))
        return -1;
    return nuxsp::read_box(stream, 3, &s->box);
}

int part_write(void *obj, void *stream)
{
    NUX_PART *p = as_part(obj);
    const int n = topo_ring_count(p->oshell);
    // Zero shells is a legal count here and in part_read, whereas a face needs a loop and a shell
    // a face.
    if (topo_write_int(n, stream) != 0)
        return -1;
    if (n && !topo_each(p->oshell, [&](NUX_SHELL *s) { return nux_write(s, stream) == 0; }))
        return -1;
    return 0;
}

int part_read(void *stream, void *obj)
{
    NUX_PART *p = as_part(obj);
    p->next = p->prev = p;
    int n = 0;
    if (!nux_fread_int_range(&n, 0, NUX_READ_MAX_SPANS, stream))
        return -1;
    return topo_read_members(stream, n, NUX_SHELL_ID, &p->oshell, p);
}

int assy_write(void *obj, void *stream)
{
    NUX_ASSEMBLY *a = as_assy(obj);
    // An assembly may be empty too, so topo_each is called only for a count above 0.
    const int n = topo_ring_count(a->part0);
    if (topo_write_int(n, stream) != 0)
        return -1;
    if (n && !topo_each(a->part0, [&](NUX_PART *p) { return nux_write(p, stream) == 0; }))
        return -1;
    return nux_box_write(a->box, 3, stream) == 0 ? 0 : -1;
}

int assy_read(void *stream, void *obj)
{
    NUX_ASSEMBLY *a = as_assy(obj);
    int n = 0;
    if (!nux_fread_int_range(&n, 0, NUX_READ_MAX_SPANS, stream))
        return -1;
    if (topo_read_members(stream, n, NUX_PART_ID, &a->part0, a) != 0)
        return -1;
    return nuxsp::read_box(stream, 3, &a->box);
}

// ---- Prints ----

template <class T> int topo_print_members(T *first, int level, const char *head, const char *tail_first,
                                          const char *tail_rest)
{
    // Prints a heading with the position and the count before each member. tail_first and
    // tail_rest let the first member be named differently, as a face does for its outer loop. A
    // member that fails does not stop the others but makes the result -1.
    const int n = topo_ring_count(first);
    int r = 0;
    T *x = first;
    for (int i = 0; i < n && x; ++i, x = x->next) {
        nux_prstrf(head, i + 1, n);
        if (tail_first)
            nux_prstr(i == 0 ? tail_first : tail_rest);
        if (nux_print(x, level) != 0)
            r = -1;
    }
    return r;
}

// level sets the depth: 0 or less prints nothing, 1 the fields of the record, 2 or more also the
// curves, with one level less each.
int te_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_TEDGE *te = as_te(obj);
    nux_prstrf("tedge pointer: %p\n", obj);
    nux_prstrf("->next         %p\n", static_cast<void *>(te->next));
    nux_prstrf("->prev         %p\n", static_cast<void *>(te->prev));
    nux_prstrf("->owner        %p\n", static_cast<void *>(te->owner));
    nux_prstrf("->edge         %p\n", te->edge);
    nux_prstrf("->pedge        %p\n", te->pedge);
    nux_prstrf("->e_tol        %f\n", te->e_tol);
    nux_prstrf("->pe_tol       %f\n", te->pe_tol);
    nux_prstrf("->revedge      %d\n", te->revedge);
    nux_prstrf("->gcon         %d\n", te->gcon);
    nux_prstrf("->mono         %d\n", te->mono);
    nux_prstrf("->twin         %p\n", static_cast<void *>(te->twin));
    if (level < 2)
        return 0;
    int r = 0;
    if (void *e = te_edge(te)) {
        if (nux_print(e, level - 1) != 0)
            r = -1;
    } else {
        double S[3];
        // A side without a 3D edge is shown by the point it collapses to. S has three coordinates,
        // hence the test of the dimension before it is filled.
        if (te_dim(te) == 3 && nux_q_te_sing(te, 1, S))
            nux_prstrf("Singular twin edge at ( %g %g %g )\n", S[0], S[1], S[2]);
    }
    if (te->pedge && nux_print(te->pedge, level - 1) != 0)
        r = -1;
    return r;
}

void topo_owner_line(void *owner, void *prev, void *next)
{
    nux_prstrf("->owner %p  ->prev %p  ->next %p\n", owner, prev, next);
}

int bnd_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_BOUNDARY *b = as_bnd(obj);
    topo_owner_line(b->owner, b->prev, b->next);
    nux_prstrf("->btype %d (", b->btype);
    nux_prstr(b->btype == 0 ? "outer boundary)\n" : b->btype == 1 ? "inner boundary)\n" : "illegal value)\n");
    const int n = topo_ring_count(b->te0);
    nux_prstrf("Boundary has %d boundary tedge", n);
    nux_prstr(topo_plural(n));
    if (level < 2)
        return 0;
    nux_box_print(b->box, 2);
    return topo_print_members(b->te0, level - 1, "\nBoundary Tedge %d of %d: ", nullptr, nullptr);
}

int face_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_FACE *f = as_face(obj);
    topo_owner_line(f->owner, f->prev, f->next);
    nux_prstrf("->flipnorm %d\n", f->flipnorm);
    nux_prstrf("->ftype %d\n", f->ftype);
    const int n = topo_ring_count(f->ob);
    nux_prstrf("Face has %d boundary component", n);
    nux_prstr(topo_plural(n));
    if (level < 2)
        return 0;
    nux_box_print(f->box, 3);
    // The loops get level - 2, so at level 2 the headings appear while the loops print nothing,
    // and at level 3 the loops show their own summary.
    int r = topo_print_members(f->ob, level - 2, "\nFace Boundary %d of %d ", "(outer): ", "(inner): ");
    nux_prstr("\nFace Surface: ");
    if (f->srf && nux_print(f->srf, level - 2) != 0)
        r = -1;
    return r;
}

int sh_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_SHELL *s = as_sh(obj);
    topo_owner_line(s->owner, s->prev, s->next);
    nux_prstrf("->outer %d\n", s->outer);
    const int n = topo_ring_count(s->face0);
    nux_prstrf("Shell has %d face", n);
    nux_prstr(topo_plural(n));
    if (level < 2)
        return 0;
    nux_box_print(s->box, 3);
    return topo_print_members(s->face0, level - 2, "\nShell Face %d of %d: ", nullptr, nullptr);
}

int part_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_PART *p = as_part(obj);
    nux_prstrf("part pointer: %p\n", obj);
    nux_prstrf("->next        %p\n", static_cast<void *>(p->next));
    nux_prstrf("->prev        %p\n", static_cast<void *>(p->prev));
    nux_prstrf("->owner       %p\n", static_cast<void *>(p->owner));
    nux_prstrf("->oshell      %p\n", static_cast<void *>(p->oshell));
    nux_prstrf("Part has %d shell(s)\n", topo_ring_count(p->oshell));
    if (level < 2)
        return 0;
    int r = 0;
    topo_each(p->oshell, [&](NUX_SHELL *s) {
        if (nux_print(s, level - 2) != 0)
            r = -1;
        // The lambda goes on after a failed shell, so one bad member does not hide the rest; r
        // remembers the failure.
        return true;
    });
    return r;
}

int assy_print(void *obj, int level)
{
    if (level <= 0)
        return 0;
    NUX_ASSEMBLY *a = as_assy(obj);
    nux_prstrf("assembly pointer: %p\n", obj);
    nux_prstrf("->part0           %p\n", static_cast<void *>(a->part0));
    nux_prstrf("->box             %p\n", static_cast<void *>(a->box));
    if (level < 2)
        return 0;
    nux_box_print(a->box, 3);
    nux_prstrf("Assembly has %d parts.\n", topo_ring_count(a->part0));
    int r = 0;
    topo_each(a->part0, [&](NUX_PART *p) {
        if (nux_print(p, level - 2) != 0)
            r = -1;
        return true;
    });
    return r;
}

// ---- Links, counts, sizes ----

void *topo_zero(void *) { return nullptr; }
// One instance per class fills the next, prev and owner slots of the records that have such links.
template <class T> void *topo_next(void *o) { return static_cast<T *>(o)->next; }
template <class T> void *topo_prev(void *o) { return static_cast<T *>(o)->prev; }
template <class T> void *topo_owner(void *o) { return static_cast<T *>(o)->owner; }

// The index slots share topo_ring_index and therefore wrap round the ring: an index equal to the
// count gives the first member again, not null. Loops over members have to stop by the count.
void *assy_index(void *o, int i) { return topo_ring_index(as_assy(o)->part0, i); }
void *part_index(void *o, int i) { return topo_ring_index(as_part(o)->oshell, i); }
void *sh_index(void *o, int i) { return topo_ring_index(as_sh(o)->face0, i); }
void *face_index(void *o, int i) { return topo_ring_index(as_face(o)->ob, i); }
void *bnd_index(void *o, int i) { return topo_ring_index(as_bnd(o)->te0, i); }
void *te_index(void *o, int i)
{
    NUX_TEDGE *te = as_te(o);
    // Index 2 reaches the twin, while te_count reports only the two curves. A caller that goes by
    // the count sees what the edge holds itself and not its neighbour.
    return i == 0 ? te->edge : i == 1 ? te->pedge : i == 2 ? static_cast<void *>(te->twin) : nullptr;
}

int assy_count(void *o) { return topo_ring_count(as_assy(o)->part0); }
int part_count(void *o) { return topo_ring_count(as_part(o)->oshell); }
int sh_count(void *o) { return topo_ring_count(as_sh(o)->face0); }
int face_count(void *o) { return topo_ring_count(as_face(o)->ob); }
int bnd_count(void *o) { return topo_ring_count(as_bnd(o)->te0); }
int te_count(void *) { return 2; }

template <class T> int topo_members_size(T *first)
{
    int n = 0;
    topo_each(first, [&](T *x) {
        // The sizes are added up recursively through nux_size, down to the curves. An empty ring
        // adds 0.
        n += nux_size(x);
        return true;
    });
    return n;
}

int assy_size(void *o)
{
    NUX_ASSEMBLY *a = as_assy(o);
    return static_cast<int>(sizeof(NUX_ASSEMBLY)) + topo_members_size(a->part0) + topo_box_bytes(a->box, 3);
}
int part_size(void *o) { return static_cast<int>(sizeof(NUX_PART)) + topo_members_size(as_part(o)->oshell); }
int sh_size(void *o)
{
    NUX_SHELL *s = as_sh(o);
    return static_cast<int>(sizeof(NUX_SHELL)) + topo_members_size(s->face0) + topo_box_bytes(s->box, 3);
}
int face_size(void *o)
{
    NUX_FACE *f = as_face(o);
    return static_cast<int>(sizeof(NUX_FACE)) + topo_members_size(f->ob) + (f->srf ? nux_size(f->srf) : 0) +
           topo_box_bytes(f->box, 3);
}
int bnd_size(void *o)
{
    NUX_BOUNDARY *b = as_bnd(o);
    return static_cast<int>(sizeof(NUX_BOUNDARY)) + topo_members_size(b->te0) + topo_box_bytes(b->box, 2);
}
int te_size(void *o)
{
    NUX_TEDGE *te = as_te(o);
    // Only the edge's own curves are counted, so a 3D edge shared by twins enters the size of a
    // shell once, through its owner.
    return static_cast<int>(sizeof(NUX_TEDGE)) + (te->edge ? nux_size(te->edge) : 0) +
           (te->pedge ? nux_size(te->pedge) : 0);
}

// ---- Display ----

template <class T> int topo_display_ring(T *first)
{
    // Members after a failed one are still displayed. The result is -1 if one failed or if the
    // ring is empty or does not close.
    bool failed = false;
    const bool whole = topo_each(first, [&](T *x) {
        if (nux_display(x) != 0)
            failed = true;
        return true;
    });
    return (!whole || failed) ? -1 : 0;
}

int assy_display(void *o) { return topo_display_ring(as_assy(o)->part0); }
int part_display(void *o) { return topo_display_ring(as_part(o)->oshell); }
int sh_display(void *o) { return topo_display_ring(as_sh(o)->face0); }
int face_display(void *o) { return nux_display_face(as_face(o)); }
int bnd_display(void *o)
{
    // A loop reports 0 whatever its edges return, so an edge that cannot be drawn does not make
    // the display of its face fail.
    topo_display_ring(as_bnd(o)->te0);
    return 0;
}

// ---- Boxes ----

nux_mmbox *assy_box(void *o)
{
    NUX_ASSEMBLY *a = as_assy(o);
    // The stored box is a cache: it is computed when missing or marked empty and handed out as it
    // is otherwise. Code that changes the geometry has to mark it empty or move it along, as the
    // operations below do.
    if (!topo_box_valid(a->box)) {
        if (!a->box) {
            a->box = nux_bld_mmbox(3);
            topo_box_empty(a->box);
        }
        nux_set_box_assy(a);
    }
    // An assembly without usable geometry leaves the box empty, and the caller then gets null and
    // not the marker values.
    return topo_box_valid(a->box) ? a->box : nullptr;
}

nux_mmbox *face_box(void *o)
{
    NUX_FACE *f = as_face(o);
    if (!f->srf || nux_dim(f->srf) < 2)
        return nullptr;
    if (!topo_box_valid(f->box)) {
        // The face takes over the box of its whole surface, so the box is a bound that may be
        // larger than the trimmed region.
        nux_mmbox *sb = nux_box(f->srf);
        if (!topo_box_valid(sb))
            return nullptr;
        const int dim = nux_dim(f->srf) < 3 ? nux_dim(f->srf) : 3;
        if (!f->box)
            f->box = nux_bld_mmbox(3);
        // The face keeps three coordinates whatever the surface has. For a planar surface the
        // third is set to 0 in both corners, giving a flat but valid box.
        for (int i = 0; i < 3; ++i) {
            f->box->min[i] = i < dim ? sb->min[i] : 0.0;
            f->box->max[i] = i < dim ? sb->max[i] : 0.0;
        }
    }
    return f->box;
}

nux_mmbox *sh_box(void *o)
{
    NUX_SHELL *s = as_sh(o);
    if (!topo_box_valid(s->box)) {
        // Marked empty first so that the first face's box is copied in and not joined with old
        // limits. The storage is reused; topo_box_join makes one if there is none.
        topo_box_empty(s->box);
        topo_each(s->face0, [&](NUX_FACE *f) {
            topo_box_join(&s->box, nux_box(f), 3);
            return true;
        });
    }
    return topo_box_valid(s->box) ? s->box : nullptr;
}

nux_mmbox *bnd_box(void *o)
{
    NUX_BOUNDARY *b = as_bnd(o);
    if (topo_box_valid(b->box))
        return b->box;
    topo_box_empty(b->box);
    topo_each(b->te0, [&](NUX_TEDGE *te) {
        // Edges without an owner are claimed by the loop here, so asking for a box may change the
        // edges. An owner already set is kept.
        if (!te->owner)
            te->owner = b;
        if (te->pedge)
            topo_box_join(&b->box, nux_box(te->pedge), 2);
        return true;
    });
    double sd[4];
    const bool dom = b->owner && b->owner->srf && nux_domain(b->owner->srf, sd) == 0;
    if (!topo_box_valid(b->box)) {
        // No pedge has a box: the loop lies in the surface's domain, and
        // that is the box the caller gets, on the first request too.
        if (!dom)
            return nullptr;
        const double mn[2] = {sd[0], sd[1]}, mx[2] = {sd[2], sd[3]};
        topo_box_set(&b->box, 2, mn, mx);
        return b->box;
    }
    // The boxes of the pedges may reach beyond the surface, and the part outside has no meaning.
    // Over a domain of [0, 1] a range of [-0.1, 0.5] becomes [0, 0.5]. face_domain relies on this,
    // since it returns this box as the face's domain.
    if (dom)
        for (int i = 0; i < 2; ++i) {
            if (b->box->min[i] < sd[i])
                b->box->min[i] = sd[i];
            if (b->box->max[i] > sd[i + 2])
                b->box->max[i] = sd[i + 2];
        }
    return b->box;
}

nux_mmbox *te_box(void *o)
{
    // A trimming edge keeps no box of its own; the curve's is passed through, also when the curve
    // belongs to the twin.
    void *e = te_edge(as_te(o));
    return e ? nux_box(e) : nullptr;
}

int assy_boxdel(void *o)
{
    topo_box_empty(as_assy(o)->box);
    return 0;
}
int sh_boxdel(void *o)
{
    topo_box_empty(as_sh(o)->box);
    return 0;
}
int bnd_boxdel(void *o)
{
    topo_box_empty(as_bnd(o)->box);
    return 0;
}
int topo_boxdel_none(void *) { return -1; }
int face_boxdel(void *o)
{
    NUX_FACE *f = as_face(o);
    // Covers the whole ring in which the face stands, not the face alone. The surfaces' boxes are
    // dropped too, because face_box would otherwise rebuild the face's box from the old one.
    topo_each(f, [](NUX_FACE *x) {
        topo_box_empty(x->box);
        if (x->srf)
            nux_boxdel(x->srf);
        return true;
    });
    return 0;
}

// The get slots go through the box functions, so a missing box is computed on the way, and -1 is
// returned where none can be made.
int topo_get3(nux_mmbox *box, double *mn, double *mx) { return topo_box_get(box, 3, mn, mx); }
int assy_box_get(void *o, double *mn, double *mx) { return topo_get3(assy_box(o), mn, mx); }
int sh_box_get(void *o, double *mn, double *mx) { return topo_get3(sh_box(o), mn, mx); }
int face_box_get(void *o, double *mn, double *mx) { return topo_get3(face_box(o), mn, mx); }
int bnd_box_get(void *o, double *mn, double *mx) { return topo_box_get(bnd_box(o), 2, mn, mx); }
int te_box_get(void *o, double *mn, double *mx)
{
    void *e = te_edge(as_te(o));
    return e ? nux_box_get(e, mn, mx) : -1;
}
int part_box_get(void *o, double *mn, double *mx)
{
    NUX_PART *p = as_part(o);
    // An empty part reports 0 and leaves mn and mx as they were, so the caller must not read them
    // without having set them.
    if (!p->oshell)
        return 0;
    // A part has no box member, so the shells' boxes are joined in a temporary one that is
    // released before returning.
    nux_mmbox *acc = nullptr;
    bool first_ok = true;
    topo_each(p->oshell, [&](NUX_SHELL *s) {
        nux_mmbox *b = sh_box(s);
        // A first shell without a box makes the whole request fail. Later shells without one are
        // passed over by the join.
        if (s == p->oshell && !b)
            first_ok = false;
        topo_box_join(&acc, b, 3);
        return first_ok;
    });
    int r = first_ok && acc ? topo_box_get(acc, 3, mn, mx) : -1;
    if (acc)
        nux_db_mmbox(&acc, 3);
    return r;
}

int assy_box_set(void *o, const double *mn, const double *mx) { return topo_box_set(&as_assy(o)->box, 3, mn, mx); }
int sh_box_set(void *o, const double *mn, const double *mx) { return topo_box_set(&as_sh(o)->box, 3, mn, mx); }
int face_box_set(void *o, const double *mn, const double *mx) { return topo_box_set(&as_face(o)->box, 3, mn, mx); }
int bnd_box_set(void *o, const double *mn, const double *mx) { return topo_box_set(&as_bnd(o)->box, 2, mn, mx); }
int topo_box_set_none(void *, const double *, const double *) { return -1; }
nux_mmbox *topo_box_none(void *) { return nullptr; }

int assy_dim(void *) { return 3; }
int part_dim(void *o) { return as_part(o)->oshell ? nux_dim(as_part(o)->oshell) : -1; }
int sh_dim(void *o) { return as_sh(o)->face0 ? nux_dim(as_sh(o)->face0) : -1; }
int face_dim(void *o) { return as_face(o)->srf ? nux_dim(as_face(o)->srf) : -1; }
int bnd_dim(void *o)
{
    NUX_BOUNDARY *b = as_bnd(o);
    // The loop's dimension is that of the space its face lies in, not the 2 of its pedges. Without
    // a face an edge that has no owner is asked instead, and -1 results if there is none.
    if (b->owner)
        return nux_dim(b->owner);
    int d = -1;
    topo_each(b->te0, [&](NUX_TEDGE *te) {
        if (te->owner)
            return true;
        d = nux_dim(te);
        return false;
    });
    return d;
}

// ---- Geometry operations ----

// Coordinates of a face's or shell's box that a map's point or vector
// moves: the box has three, padded with zeros below three dimensions,
// while the point or vector has the object's own number.
int topo_box_coords(void *o)
{
    const int d = nux_dim(o);
    return d < 3 ? d : 3;
}

// A kept box follows a map that moved every member; after a refused member
// it is made again when next asked for.
void topo_box_scale(nux_mmbox *box, int r, const double *C, double s, void *o)
{
    // Nothing is kept, so nothing has to follow; the box is computed from the moved geometry when
    // next asked for.
    if (!topo_box_valid(box))
        return;
    // After a partial failure some members have moved and others have not, so neither the old nor
    // the moved box would bound them.
    if (r != 0)
        topo_box_empty(box);
    else
        nux_tr_box_scl(box, C, s, topo_box_coords(o));
}
void topo_box_translate(nux_mmbox *box, int r, const double *V, void *o)
{
    if (!topo_box_valid(box))
        return;
    if (r != 0)
        topo_box_empty(box);
    else
        nux_tr_box_trn(box, V, topo_box_coords(o));
}

// Applies op to every member; -1 when any fails or the ring is empty or
// broken.
template <class T, class Op> int topo_apply(T *first, Op op)
{
    // A failing member does not stop the others, so after -1 the container may be partly changed.
    // face_apply differs: it ends at the first failure.
    bool failed = false;
    const bool whole = topo_each(first, [&](T *x) {
        if (op(x) != 0)
            failed = true;
        return true;
    });
    return (!whole || failed) ? -1 : 0;
}

int face_apply(NUX_FACE *f, int (*srf_op)(void *, const void *, const void *), const void *a, const void *b)
{
    // The surface goes first, and a refusal there leaves the loops untouched. The loops then carry
    // the map on to their 3D edges; the pedges keep their values, as they are coordinates on the
    // surface.
    if (f->srf && srf_op(f->srf, a, b) != 0)
        return -1;
    bool failed = false;
    topo_each(f->ob, [&](NUX_BOUNDARY *bn) {
        if (srf_op(bn, a, b) != 0) {
            failed = true;
            return false;
        }
        return true;
    });
    return failed ? -1 : 0;
}

int op_mirror(void *o, const void *a, const void *b)
{
    return nux_mirror(o, static_cast<const double *>(a), static_cast<const double *>(b));
}
// The op_ functions give the four maps one common signature so that face_apply can pass them on.
// The second argument of a scale is a pointer to the factor, the others pass null or a vector
// there.
int op_scale(void *o, const void *a, const void *b) { return nux_scale(o, static_cast<const double *>(a), *static_cast<const double *>(b)); }
int op_translate(void *o, const void *a, const void *) { return nux_translate(o, static_cast<const double *>(a)); }
int op_transform(void *o, const void *a, const void *) { return nux_transform(o, const_cast<double **>(static_cast<double *const *>(a))); }

int assy_mirror(void *o, const double *P, const double *N)
{
    const int d = nux_dim(o);
    const int r = topo_apply(as_assy(o)->part0, [&](NUX_PART *p) { return nux_mirror_member(p, P, N, d); });
    // A mirrored or freely transformed box need no longer have its sides along the axes, so it is
    // marked empty whatever the result. Scaling and translation keep the sides parallel, and there
    // the stored box is moved along.
    topo_box_empty(as_assy(o)->box);
    return r;
}
int assy_transform(void *o, double **M)
{
    const int d = nux_dim(o);
    const int r = topo_apply(as_assy(o)->part0, [&](NUX_PART *p) { return nux_transform_member(p, M, d); });
    topo_box_empty(as_assy(o)->box);
    return r;
}
int assy_scale(void *o, const double *C, double s)
{
    NUX_ASSEMBLY *a = as_assy(o);
    const int d = nux_dim(o);
    const int r = topo_apply(a->part0, [&](NUX_PART *p) { return nux_scale_member(p, C, s, d); });
    topo_box_scale(a->box, r, C, s, o);
    return r;
}
int assy_translate(void *o, const double *V)
{
    NUX_ASSEMBLY *a = as_assy(o);
    const int d = nux_dim(o);
    const int r = topo_apply(a->part0, [&](NUX_PART *p) { return nux_translate_member(p, V, d); });
    topo_box_translate(a->box, r, V, o);
    return r;
}

int part_mirror(void *o, const double *P, const double *N)
{
    const int d = nux_dim(o);
    return topo_apply(as_part(o)->oshell, [&](NUX_SHELL *s) { return nux_mirror_member(s, P, N, d); });
}
int part_transform(void *o, double **M)
{
    const int d = nux_dim(o);
    return topo_apply(as_part(o)->oshell, [&](NUX_SHELL *s) { return nux_transform_member(s, M, d); });
}
int part_scale(void *o, const double *C, double f)
{
    const int d = nux_dim(o);
    return topo_apply(as_part(o)->oshell, [&](NUX_SHELL *s) { return nux_scale_member(s, C, f, d); });
}
int part_translate(void *o, const double *V)
{
    const int d = nux_dim(o);
    return topo_apply(as_part(o)->oshell, [&](NUX_SHELL *s) { return nux_translate_member(s, V, d); });
}

int sh_mirror(void *o, const double *P, const double *N)
{
    const int d = nux_dim(o);
    const int r = topo_apply(as_sh(o)->face0, [&](NUX_FACE *f) { return nux_mirror_member(f, P, N, d); });
    topo_box_empty(as_sh(o)->box);
    return r;
}
int sh_transform(void *o, double **M)
{
    const int d = nux_dim(o);
    const int r = topo_apply(as_sh(o)->face0, [&](NUX_FACE *f) { return nux_transform_member(f, M, d); });
    topo_box_empty(as_sh(o)->box);
    return r;
}
int sh_scale(void *o, const double *C, double s)
{
    NUX_SHELL *sh = as_sh(o);
    const int d = nux_dim(o);
    const int r = topo_apply(sh->face0, [&](NUX_FACE *f) { return nux_scale_member(f, C, s, d); });
    topo_box_scale(sh->box, r, C, s, o);
    return r;
}
int sh_translate(void *o, const double *V)
{
    NUX_SHELL *sh = as_sh(o);
    const int d = nux_dim(o);
    const int r = topo_apply(sh->face0, [&](NUX_FACE *f) { return nux_translate_member(f, V, d); });
    topo_box_translate(sh->box, r, V, o);
    return r;
}

int face_mirror(void *o, const double *P, const double *N)
{
    const int r = face_apply(as_face(o), op_mirror, P, N);
    topo_box_empty(as_face(o)->box);
    return r;
}
int face_transform(void *o, double **M)
{
    const int r = face_apply(as_face(o), op_transform, M, nullptr);
    topo_box_empty(as_face(o)->box);
    return r;
}
int face_scale(void *o, const double *C, double s)
{
    NUX_FACE *f = as_face(o);
    // The factor is passed by address; it is this call's own parameter and outlives face_apply,
    // which does not keep the pointer.
    const int r = face_apply(f, op_scale, C, &s);
    topo_box_scale(f->box, r, C, s, o);
    return r;
}
int face_translate(void *o, const double *V)
{
    NUX_FACE *f = as_face(o);
    const int r = face_apply(f, op_translate, V, nullptr);
    topo_box_translate(f->box, r, V, o);
    return r;
}

int bnd_mirror(void *o, const double *P, const double *N)
{
    const int d = nux_dim(o);
    return topo_apply(as_bnd(o)->te0, [&](NUX_TEDGE *t) { return nux_mirror_member(t, P, N, d); });
}
int bnd_transform(void *o, double **M)
{
    const int d = nux_dim(o);
    return topo_apply(as_bnd(o)->te0, [&](NUX_TEDGE *t) { return nux_transform_member(t, M, d); });
}
int bnd_scale(void *o, const double *C, double f)
{
    const int d = nux_dim(o);
    return topo_apply(as_bnd(o)->te0, [&](NUX_TEDGE *t) { return nux_scale_member(t, C, f, d); });
}
int bnd_translate(void *o, const double *V)
{
    const int d = nux_dim(o);
    return topo_apply(as_bnd(o)->te0, [&](NUX_TEDGE *t) { return nux_translate_member(t, V, d); });
}

// An edge moves only the curve it owns. A curve borrowed from the twin is moved when the twin's
// turn comes; moving it here too would apply the map twice. With no curve of its own there is
// nothing to do, and that counts as success.
int te_mirror(void *o, const double *P, const double *N) { return as_te(o)->edge ? nux_mirror(as_te(o)->edge, P, N) : 0; }
int te_transform(void *o, double **M) { return as_te(o)->edge ? nux_transform(as_te(o)->edge, M) : 0; }
int te_scale(void *o, const double *C, double f) { return as_te(o)->edge ? nux_scale(as_te(o)->edge, C, f) : 0; }
int te_translate(void *o, const double *V) { return as_te(o)->edge ? nux_translate(as_te(o)->edge, V) : 0; }

// ---- Face parameter slots ----

int face_close_point(void *, const double *, double *) { return -1; }
int face_domain(void *o, double *out)
{
    NUX_FACE *f = as_face(o);
    // The domain is the box of the outer loop, so it is tighter than the surface's when the face
    // is trimmed. The surface's own domain is used when there is no loop or no box.
    if (f->ob) {
        if (nux_mmbox *b = bnd_box(f->ob)) {
            out[0] = b->min[0];
            out[1] = b->min[1];
            out[2] = b->max[0];
            out[3] = b->max[1];
            return 0;
        }
    }
    return f->srf ? nux_domain(f->srf, out) : -1;
}
int face_point_on(void *o, const double *P, double tol, double *uv)
{
    NUX_FACE *f = as_face(o);
    return f->srf ? nux_point_on(f->srf, P, tol, uv) : -1;
}
int face_active(void *, double, double) { return -1; }
// Evaluates the underlying surface and does not ask whether (u, v) lies inside the loops.
int face_eval(double u, double v, void *o, int quadrant, int nder, double **out)
{
    NUX_FACE *f = as_face(o);
    return f->srf ? nux_eval2_n(u, v, f->srf, quadrant, nder, out) : -1;
}
int face_span_count(void *o, int *nu, int *nv)
{
    NUX_FACE *f = as_face(o);
    return f->srf ? nux_span2_count(f->srf, nu, nv) : -1;
}
int face_span_vector(void *o, double *u, double *v)
{
    NUX_FACE *f = as_face(o);
    return f->srf ? nux_span2_vector(f->srf, u, v) : -1;
}
void *face_onetwo(void *o, double x, int dir)
{
    NUX_FACE *f = as_face(o);
    int err = 0;
    // The outer loop is passed along with the surface because the result is the curve on the
    // trimmed face. dir 1 fixes the first parameter at x, other values the second.
    void *c = dir == 1 ? nux_crv_uface(x, f->srf, f->ob, &err) : nux_crv_vface(x, f->srf, f->ob, &err);
    if (err) {
        // A curve may have been made before the error was set; it is deleted so that a null result
        // leaves nothing behind.
        if (c)
            nux_delete(&c);
        return nullptr;
    }
    return c;
}

// ---- Registration ----

struct TopoClassId {
    // What the six registrations differ in before their slots are filled. Bundling it keeps the
    // calls of topo_common to one line each.
    int id;
    int parent;
    const char *name;
    int size;
    const char *const *const *messages;
};

template <class T>
void topo_common(NUX_CLASS_RECORD &r, const TopoClassId &c)
{
    r.parent = c.parent;
    r.name = c.name;
    r.obj_size = c.size;
    r.messages = c.messages;
    // One creator serves the six classes, since it gets the class id as its argument. The delete
    // slot is set by each registration because the functions differ.
    r.create = nux__create_topo;
}

} // namespace

extern "C" {

// Null at any link of the way gives null, so edges that are not yet in a loop, or loops not in a
// face, can be asked.
NUX_FACE *nux_face_of_te(NUX_TEDGE *te) { return te && te->owner ? te->owner->owner : nullptr; }

int nux_q_te_pole_side(NUX_FACE *face, const NUX_TEDGE *te)
{
    double d[2];
    // A 3D edge on either twin rules a collapsed side out before anything is evaluated.
    if (!face || !te || te->edge || (te->twin && te->twin->edge) || !face->srf || !te->pedge ||
        nux_domain(te->pedge, d) != 0)
        return 0;
    double P[3][4];
    for (int i = 0; i < 3; ++i) {
        double uv[4];
        // Samples the start, the middle and the end, i / 2 being 0, 0.5 and 1. The middle is
        // needed because a closed curve has equal ends without being a point.
        if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 2.0, te->pedge, uv) < 0 ||
            nux_eval2_0(uv[0], uv[1], face->srf, P[i]) < 0)
            return 0;
    }
    const double tol = te->pe_tol + NUX_tol_dist;
    // Both later points are measured against the first, so the three lie within tol of it;
    // NUX_tol_dist is added so that a pedge tolerance of 0 leaves room for rounding.
    return nux_v_dist(P[0], P[1], 3) <= tol && nux_v_dist(P[0], P[2], 3) <= tol;
}

int nux_get_te_delta_area(void *curve, double *area, int n)
{
    if (!curve || !area)
        return -1;
    // The spans of the whole curve are counted first, because n is the wanted number of samples
    // for the curve and has to be shared out among them.
    int spans = 0;
    if (n > 0 && !area_each_spline(curve, [&](NUX_SPLINE *bs) {
            spans += bs->n;
            return true;
        }))
        return -1;
    int per_span = 0;
    if (n > 0) {
        // Rounded up to at least one sample per span and limited to n. With n 6 and 4 spans, 6 / 4
        // + 1 gives 2 per span; with n 2 and 1 span, 3 is limited to 2.
        per_span = n / (spans > 0 ? spans : 1) + 1;
        if (per_span > n)
            per_span = n;
    }
    // The curve need not be closed: its value is the share of one edge, and the shares add up to
    // the loop's area in nux_get_bnd_dir_n. A single open curve's value is therefore no area by
    // itself.
    double prev[2] = {0.0, 0.0}, acc = 0.0;
    bool started = false;
    if (!area_each_spline(curve, [&](NUX_SPLINE *bs) { return area_spline(bs, per_span, prev, started, acc); }))
        return -1;
    *area = 0.5 * acc;
    return 0;
}

int nux_get_bnd_dir_n(NUX_BOUNDARY *bnd, int n)
{
    if (!bnd || !bnd->te0)
        return 0;
    // The limits start at infinity, so if no pedge has a box they stay crossed and the size falls
    // back to 1.
    double sum = 0.0, lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    const bool ok = topo_each(bnd->te0, [&](NUX_TEDGE *te) {
        double a = 0.0;
        // An edge without a usable pedge makes the direction unknown, since the sum over the
        // others would not be that of a closed loop.
        if (nux_get_te_delta_area(te->pedge, &a, n) != 0)
            return false;
        sum += a;
        if (nux_mmbox *bx = nux_box(te->pedge))
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::fmin(lo[k], bx->min[k]);
                hi[k] = std::fmax(hi[k], bx->max[k]);
            }
        return true;
    });
    if (!ok)
        return 0;
    // No area is less than a strip of the knot tolerance along the loop,
    // below a loop of unit size: parameters follow arc length, and a loop
    // of a ball of radius 1e-5 enclosed 7e-11 and was called unoriented.
    const double size = lo[0] <= hi[0] ? std::hypot(hi[0] - lo[0], hi[1] - lo[1]) : 1.0;
    // A loop whose box measures 3 by 4 has size 5, taken as 1, so the limit is NUX_tol_knot. One
    // of 0.3 by 0.4 has size 0.5 and half that limit.
    const double none = NUX_tol_knot * std::fmin(1.0, size);
    return sum > none ? 1 : sum < -none ? -1 : 0;
}

int nux_get_bnd_dir(NUX_BOUNDARY *bnd) { return nux_get_bnd_dir_n(bnd, 2); }

int nux_display_face(NUX_FACE *face)
{
    bool failed = false;
    topo_each(face->ob, [&](NUX_BOUNDARY *b) {
        if (nux_display(b) != 0)
            failed = true;
        return true;
    });
    // The surface is displayed even if a loop failed, as that call stands first in the condition;
    // the failure still shows in the result.
    return (nux_display_pob2(face) != 0 || failed) ? -1 : 0;
}

// Fills the static record and enters its address under the class id. Calling it again writes the
// same values, and the table handed in is returned so that calls can be chained.
NUX_OPS_TABLE *nux__register_TEDGE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = tedge_record;
    topo_common<NUX_TEDGE>(r, {NUX_TEDGE_ID, NUX_POB1_ID, "NUX_TEDGE", static_cast<int>(sizeof(NUX_TEDGE)), tedge_messages});
    r.check = te_check;
    r.check_print = te_check_print;
    r.compare = te_compare;
    r.copy = te_copy;
    r.del = nux__del_te;
    r.print = te_print;
    r.read = te_read;
    r.write = te_write;
    r.next = topo_next<NUX_TEDGE>;
    r.prev = topo_prev<NUX_TEDGE>;
    r.owner = topo_owner<NUX_TEDGE>;
    r.index = te_index;
    r.count = te_count;
    r.size = te_size;
    r.display = te_display;
    r.box = te_box;
    // The box slots pass the curve's box through for reading, but a trimming edge has no box to
    // drop or set, so these two answer -1.
    r.boxdel = topo_boxdel_none;
    r.box_get = te_box_get;
    r.box_set = topo_box_set_none;
    r.dim = te_dim;
    r.mirror = te_mirror;
    r.scale = te_scale;
    r.transform = te_transform;
    r.translate = te_translate;
    r.close_point = te_close_point;
    r.domain = te_domain;
    r.domain_dim = 1;
    // The edge is the one-parameter class of the six: its domain_dim of 1 goes with eval1, count1
    // and vector1. The face sets 2 and fills the two-parameter members of the same slots.
    r.point_on = te_point_on;
    r.active = te_active;
    r.eval.eval1 = te_eval;
    r.span_count.count1 = te_span_count;
    r.span_vector.vector1 = te_span_vector;
    r.divide = te_divide;
    table[NUX_TEDGE_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_BOUNDARY_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = boundary_record;
    topo_common<NUX_BOUNDARY>(r, {NUX_BOUNDARY_ID, NUX_GOB_ID, "NUX_BOUNDARY", static_cast<int>(sizeof(NUX_BOUNDARY)), boundary_messages});
    r.check = bnd_check;
    r.check_print = bnd_check_print;
    r.compare = bnd_compare;
    r.copy = bnd_copy;
    // The loop, the shell, the part and the assembly are pure containers, so their registrations
    // set no domain or evaluation slots.
    r.del = nux__del_bnd;
    r.print = bnd_print;
    r.read = bnd_read;
    r.write = bnd_write;
    r.next = topo_next<NUX_BOUNDARY>;
    r.prev = topo_prev<NUX_BOUNDARY>;
    r.owner = topo_owner<NUX_BOUNDARY>;
    r.index = bnd_index;
    r.count = bnd_count;
    r.size = bnd_size;
    r.display = bnd_display;
    r.box = bnd_box;
    r.boxdel = bnd_boxdel;
    r.box_get = bnd_box_get;
    r.box_set = bnd_box_set;
    r.dim = bnd_dim;
    r.mirror = bnd_mirror;
    r.scale = bnd_scale;
    r.transform = bnd_transform;
    r.translate = bnd_translate;
    table[NUX_BOUNDARY_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_FACE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = face_record;
    topo_common<NUX_FACE>(r, {NUX_FACE_ID, NUX_POB2_ID, "NUX_FACE", static_cast<int>(sizeof(NUX_FACE)), face_messages});
    r.check = face_check;
    r.check_print = face_check_print;
    r.compare = face_compare;
    r.copy = face_copy;
    r.del = nux__del_face;
    r.print = face_print;
    r.read = face_read;
    r.write = face_write;
    r.next = topo_next<NUX_FACE>;
    r.prev = topo_prev<NUX_FACE>;
    r.owner = topo_owner<NUX_FACE>;
    r.index = face_index;
    r.count = face_count;
    r.size = face_size;
    r.display = face_display;
    r.box = face_box;
    r.boxdel = face_boxdel;
    r.box_get = face_box_get;
    r.box_set = face_box_set;
    r.dim = face_dim;
    r.mirror = face_mirror;
    r.scale = face_scale;
    r.transform = face_transform;
    r.translate = face_translate;
    r.close_point = face_close_point;
    r.domain = face_domain;
    r.domain_dim = 2;
    r.point_on = face_point_on;
    // The two-parameter form has a slot of its own, active2, with two parameter arguments.
    r.active2 = face_active;
    r.eval.eval2 = face_eval;
    r.span_count.count2 = face_span_count;
    r.span_vector.vector2 = face_span_vector;
    r.onetwo = face_onetwo;
    table[NUX_FACE_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_SHELL_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = shell_record;
    topo_common<NUX_SHELL>(r, {NUX_SHELL_ID, NUX_GOB_ID, "NUX_SHELL", static_cast<int>(sizeof(NUX_SHELL)), shell_messages});
    r.check = sh_check;
    r.check_print = sh_check_print;
    r.compare = sh_compare;
    r.copy = sh_copy;
    r.del = nux__del_shell;
    r.print = sh_print;
    r.read = sh_read;
    r.write = sh_write;
    r.next = topo_next<NUX_SHELL>;
    r.prev = topo_prev<NUX_SHELL>;
    r.owner = topo_owner<NUX_SHELL>;
    r.index = sh_index;
    r.count = sh_count;
    r.size = sh_size;
    r.display = sh_display;
    r.box = sh_box;
    r.boxdel = sh_boxdel;
    r.box_get = sh_box_get;
    r.box_set = sh_box_set;
    r.dim = sh_dim;
    r.mirror = sh_mirror;
    r.scale = sh_scale;
    r.transform = sh_transform;
    r.translate = sh_translate;
    table[NUX_SHELL_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_PART_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = part_record;
    topo_common<NUX_PART>(r, {NUX_PART_ID, NUX_GOB_ID, "NUX_PART", static_cast<int>(sizeof(NUX_PART)), part_messages});
    r.check = part_check;
    r.check_print = part_check_print;
    r.compare = part_compare;
    r.copy = part_copy;
    r.del = nux__del_part;
    r.print = part_print;
    r.read = part_read;
    r.write = part_write;
    r.next = topo_next<NUX_PART>;
    r.prev = topo_prev<NUX_PART>;
    r.owner = topo_owner<NUX_PART>;
    r.index = part_index;
    r.count = part_count;
    r.size = part_size;
    r.display = part_display;
    // A part gives no box to hold on to, as it stores none, but part_box_get still supplies the
    // limits as values.
    r.box = topo_box_none;
    r.boxdel = topo_boxdel_none;
    r.box_get = part_box_get;
    r.box_set = topo_box_set_none;
    r.dim = part_dim;
    r.mirror = part_mirror;
    r.scale = part_scale;
    r.transform = part_transform;
    r.translate = part_translate;
    table[NUX_PART_ID] = &r;
    return table;
}

NUX_OPS_TABLE *nux__register_ASSEMBLY_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = assembly_record;
    topo_common<NUX_ASSEMBLY>(r, {NUX_ASSEMBLY_ID, NUX_GOB_ID, "NUX_ASSEMBLY", static_cast<int>(sizeof(NUX_ASSEMBLY)), assembly_messages});
    r.check = assy_check;
    r.check_print = assy_check_print;
    r.compare = assy_compare;
    r.copy = assy_copy;
    r.del = nux__del_assembly;
    r.print = assy_print;
    r.read = assy_read;
    r.write = assy_write;
    // An assembly is the top of the tree. Its record has no ring links and no owner, so the three
    // slots answer null.
    r.next = topo_zero;
    r.prev = topo_zero;
    r.owner = topo_zero;
    r.index = assy_index;
    r.count = assy_count;
    r.size = assy_size;
    r.display = assy_display;
    r.box = assy_box;
    r.boxdel = assy_boxdel;
    r.box_get = assy_box_get;
    r.box_set = assy_box_set;
    r.dim = assy_dim;
    r.mirror = assy_mirror;
    r.scale = assy_scale;
    r.transform = assy_transform;
    r.translate = assy_translate;
    table[NUX_ASSEMBLY_ID] = &r;
    return table;
}

} // extern "C"
