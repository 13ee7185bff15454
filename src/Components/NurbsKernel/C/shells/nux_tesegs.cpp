/*
 * Turns the crossings of two shells' faces into directed trimming segments, chained per face, and
 * divides the trimming edges on which those segments end. nux_b_new_te_segs collects the pieces of
 * the face pairs whose boxes meet, files them by face in a ring of NUX_FTES records and then has
 * nux_ftes_chains join them by vertex id. nux_te_refine splits trimming edges at their crossing
 * points and notes on a point the piece it belongs to. nux_te_segs_upd_rte comes after it, because
 * it uses those notes to redirect the ends of the segments from the undivided edges to the pieces.
 */
#include "NurbsKernel/C/shells/nux_tesegs.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_ffxsph.h"
#include "NurbsKernel/C/ffx/nux_ffxte.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

// Whether a datum of the pair with the vertex id lies on a trimming edge
// of face A (side 0) or B (1).
bool tesegs_on_edge(NUX_FAFBXD* pair, int vid, int side)
{
    for (NUX_FFXD* d = pair->ffxd0; d && vid;) {
        if (nux_ffxd_vid(d, 0) == vid && (side ? d->te2 : d->te1))
            return true;
        d = d->next == pair->ffxd0 ? nullptr : d->next;
    }
    return false;
}

// Whether the pieces account for the pair's data: 0 yes; 1 a curve starts
// or ends at a datum but no piece came out, so it would be lost and the
// faces left uncut; 2 a piece ends where a datum lies on an edge of its
// face without naming that edge, so it would be joined to whatever edge
// is near.
int tesegs_unaccounted(NUX_FAFBXD* pair, NUX_TEDL* la, NUX_TEDL* lb)
{
    bool curve_end = false;
    for (NUX_FFXD* d = pair->ffxd0; d && !curve_end;) {
        curve_end = d->i0 == -2 || d->i0 == 2;
        d = d->next == pair->ffxd0 ? nullptr : d->next;
    }
    if (curve_end && !la)
        return 1;
    for (int side = 0; side < 2; ++side) {
        NUX_TEDL* l = side ? lb : la;
        for (NUX_TEDL* r = l; r;) {
            for (int end = 0; end < 2; ++end)
                if (!(end ? r->ote1 : r->ote0) && tesegs_on_edge(pair, end ? r->V_id1 : r->V_id0, side))
                    return 2;
            r = r->next == l ? nullptr : r->next;
        }
    }
    return 0;
}

// ---- Chains ----

NUX_TESEGL* tesegs_new_chain(NUX_TEDL* r)
{
    NUX_TESEGL* c = static_cast<NUX_TESEGL*>(nux_al_mem(static_cast<int>(sizeof(NUX_TESEGL))));
    c->next = c->prev = nullptr;
    c->first = c->last = r;
    return c;
}

// A segment and its trimming edge te carry parallel links, so both are cleared here and both are
// set in tesegs_link. Changing one alone would let the two lists disagree.
void tesegs_detach(NUX_TEDL* r)
{
    r->next = r->prev = nullptr;
    if (r->te)
        r->te->next = r->te->prev = nullptr;
}

void tesegs_link(NUX_TEDL* a, NUX_TEDL* b)
{
    a->next = b;
    b->prev = a;
    if (a->te && b->te) {
        a->te->next = b->te;
        b->te->prev = a->te;
    }
}

// Whether a's end and b's start, one vertex, lie apart in the face's
// (u, v) along a side that the surface collapses into a pole: the curve
// runs through the face's own pole there. Such ends are not linked; each
// is attached to the collapsed side at its own place, which keeps the
// loops running along the side in its own sense.
bool tesegs_pole_jump(const NUX_FTES* rec, NUX_TEDL* a, NUX_TEDL* b)
{
    NUX_FACE* face = rec ? rec->face : nullptr;
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID || !a->te || !b->te || !a->te->pedge ||
        !b->te->pedge)
        return false;
    NUX_SURFACE* S = static_cast<NUX_SURFACE*>(face->srf);
    double da[2], db[2], P[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, dom[4];
    if (nux_domain(a->te->pedge, da) != 0 || nux_domain(b->te->pedge, db) != 0 || nux_domain(S, dom) != 0 ||
        nux_eval1_0(da[1], a->te->pedge, P) < 0 || nux_eval1_0(db[0], b->te->pedge, Q) < 0)
        return false;
    const double span = std::fmax(dom[2] - dom[0], dom[3] - dom[1]);
    // Ends that agree in (u, v) are joined even at a pole. The allowance grows with the longer
    // side of the domain: at a length of 50 it is 50 times that of a unit domain.
    if (std::fabs(P[0] - Q[0]) + std::fabs(P[1] - Q[1]) <= 1e3 * NUX_tol_knot * std::fmax(1.0, span))
        return false;
    const int pa = nux_q_srf_at_pole(S, P[0], P[1]);
    return pa != 0 && pa == nux_q_srf_at_pole(S, Q[0], Q[1]);
}

// ---- Refinement ----

// The spline of a 3D or parameter-space curve holding x, with its span.
NUX_SPLINE* tesegs_span(void* crv, double x, double* k0, double* k1, bool* first, bool* last)
{
    if (!crv)
        return nullptr;
    NUX_SPLINE* bs = nullptr;
    if (*static_cast<int*>(crv) == NUX_CURVE_ID) {
        NUX_CURVE* c = static_cast<NUX_CURVE*>(crv);
        if (!nux_find_bs(x, c))
            return nullptr;
        bs = c->bs;
    } else {
        bs = static_cast<NUX_SPLINE*>(crv);
    }
    if (!bs || !nux_find_cnode(x, bs) || !bs->node || !bs->node->next)
        return nullptr;
    *k0 = *bs->node->t;
    *k1 = *bs->node->next->t;
    // the first and last spans of the spline (zero-length end spans aside)
    NUX_CNODE* n = bs->node0;
    // Repeated end knots are stepped over, so that first refers to the first span that has a
    // length: with knots 0, 0, 0, 1 the span from 0 to 1 counts as first.
    while (n->next != bs->noden && *n->next->t <= *n->t)
        n = n->next;
    *first = *n->t >= *k0;
    NUX_CNODE* m = bs->noden;
    while (m->prev && m->prev != bs->node0 && *m->prev->t >= *m->t)
        m = m->prev;
    *last = *m->t <= *k1;
    return bs;
}

// Candidate knot near x (0.1 of the span), or false.
bool tesegs_knot_near(void* crv, double x, double* knot, NUX_SPLINE** bs)
{
    double k0, k1;
    bool first, last;
    *bs = tesegs_span(crv, x, &k0, &k1, &first, &last);
    if (!*bs)
        return false;
    // In a span from 2 to 4 the reach is 0.2, so 2.15 gives knot 2 and 2.5 gives none. The outer
    // knots of the spline are never offered.
    const double d = 0.1 * (k1 - k0);
    if (x - k0 < d && !first)
        *knot = k0;
    else if (k1 - x < d && !last)
        *knot = k1;
    else
        return false;
    return true;
}

// Moves a split point onto a knot next to it when the two agree within the knot tolerance or their
// points in space lie within the edge's tolerance. A cut right beside a knot would leave a very
// short span in one of the pieces.
void tesegs_snap(NUX_TEFXDP* p, NUX_TEDGE* s, void* E)
{
    double knot, A[4], B[4];
    NUX_SPLINE* bs;
    const double etol = std::fmax(s->e_tol, NUX_tol_dist);
    if (tesegs_knot_near(E, p->a, &knot, &bs) &&
        (std::fabs(p->a - knot) <= NUX_tol_knot ||
         (nux_eval_span_0(knot, bs, A) >= 0 && nux_eval_span_0(p->a, bs, B) >= 0 &&
          nux_v_dist(A, B, 3) <= etol))) {
        // A pedge is taken to share its 3D edge's parameter, negated where revedge is set, so a
        // knot at 3 gives 3 or -3, and the twin follows its own revedge. This settles the pedges
        // too, hence the return.
        p->a = knot;
        p->b = s->revedge ? -knot : knot;
        if (s->twin)
            p->c = s->twin->revedge ? -knot : knot;
        return;
    }
    // the parameter-space curves, each on its own face's surface
    NUX_TEDGE* sides[2] = {s, s->twin};
    double* par[2] = {&p->b, &p->c};
    // Reached when no knot of the 3D edge was close enough. Each side is then moved on its own,
    // judged by the distance between surface points, since a distance in (u, v) says nothing about
    // length in space.
    for (int k = 0; k < 2; ++k) {
        NUX_TEDGE* x = sides[k];
        NUX_FACE* f = x ? nux_face_of_te(x) : nullptr;
        if (!f || !f->srf || !x->pedge)
            continue;
        double u0[4], u1[4], S0[4], S1[4];
        const double ptol = std::fmax(x->pe_tol, NUX_tol_dist);
        if (!tesegs_knot_near(x->pedge, *par[k], &knot, &bs))
            continue;
        if (std::fabs(*par[k] - knot) <= NUX_tol_knot ||
            (nux_eval_span_0(knot, bs, u0) >= 0 && nux_eval_span_0(*par[k], bs, u1) >= 0 &&
             nux_eval2_0(u0[0], u0[1], f->srf, S0) >= 0 && nux_eval2_0(u1[0], u1[1], f->srf, S1) >= 0 &&
             nux_v_dist(S0, S1, 3) <= ptol))
            *par[k] = knot;
    }
}

// Sets the first or last control point of a trimming edge's curve.
void tesegs_set_end(void* crv, int last, const double* P, int dim)
{
    if (!crv)
        return;
    NUX_SPLINE* bs;
    if (*static_cast<int*>(crv) == NUX_CURVE_ID) {
        NUX_CURVE* c = static_cast<NUX_CURVE*>(crv);
        bs = last && c->bs0 ? c->bs0->prev : c->bs0;
    } else {
        bs = static_cast<NUX_SPLINE*>(crv);
    }
    if (!bs || !bs->node0)
        return;
    NUX_CNODE* n = nux_bs_end_cnode(bs, last);
    if (!n)
        return;
    // With rat at -1 the coordinates are stored multiplied by the weight: x = 3 with weight 2 is
    // written as 6. The weight itself is kept.
    const double w = bs->rat ? n->Pw[bs->dim] : 1.0;
    for (int i = 0; i < dim; ++i)
        n->Pw[i] = bs->rat == -1 ? P[i] * w : P[i];
    nux_boxdel(bs);
    nux_boxdel(crv);
}

// The vertex between a (ending) and b (starting) in loop order gets P on
// the 3D edges that are each one's own and uv on the pedges.
void tesegs_fix_joint(NUX_TEDGE* a, NUX_TEDGE* b, const double* P, const double* uv)
{
    if (!a || !b)
        return;
    for (NUX_TEDGE* x : {a, b})
        if (x->edge) {
            // in loop order a ends at the vertex: its 3D end is the last
            // control point unless it runs against its 3D edge
            const int at_last = (x == a) != (x->revedge != 0);
            tesegs_set_end(x->edge, at_last, P, 3);
        }
    // The pedges run in loop order whatever revedge says, so a always ends and b always starts at
    // the joint.
    tesegs_set_end(a->pedge, 1, uv, 2);
    tesegs_set_end(b->pedge, 0, uv, 2);
    NUX_FACE* f = nux_face_of_te(a);
    double S[4];
    double g = 0.0;
    if (f && f->srf && nux_eval2_0(uv[0], uv[1], f->srf, S) >= 0)
        g = nux_v_dist(P, S, 3);
    // a rounding-sized gap gets a tolerance of a few roundings, as the
    // checks measure it again through other evaluations
    if (g >= NUX_tol_mach10 && g < NUX_tol_dist)
        g = NUX_tol_dist;
    else if (g > 0.0 && g < NUX_tol_mach10)
        g = NUX_tol_mach10;
    for (NUX_TEDGE* x : {a, b}) {
        x->e_tol = std::fmax(x->e_tol, g);
        x->pe_tol = std::fmax(x->pe_tol, g);
    }
}

// Divides s at the point and gives both pieces the same end there. s stays the part beyond the
// point along the 3D edge, which lets nux_te_refine go on splitting s, and *e receives the part
// before it.
bool tesegs_split(NUX_TEFXDP* p, NUX_TEDGE* s, NUX_TEDGE** e)
{
    int st = 0;
    NUX_TEDGE* ends = nux_te_div_at_pt(p->a, s, p->P, &st);
    if (!ends || st)
        return false;
    // the piece holding the 3D edge up to the point
    *e = s->revedge ? s->next : s->prev;
    // in loop order: revedge 0 runs e then s, revedge 1 s then e
    NUX_TEDGE *ending = s->revedge ? s : *e, *starting = s->revedge ? *e : s;
    tesegs_fix_joint(ending, starting, p->P, p->R);
    if (s->twin && (*e)->twin) {
        NUX_TEDGE *w = s->twin, *m = (*e)->twin;
        NUX_TEDGE *wend = w->next == m ? w : m, *wstart = w->next == m ? m : w;
        tesegs_fix_joint(wend, wstart, p->P, p->R + 2);
    }
    return true;
}

} // namespace

extern "C" {

NUX_FTES* nux_ftes_find_add(NUX_FACE* face, NUX_FTES** ring)
{
    for (NUX_FTES* f = *ring; f;) {
        if (f->face == face)
            return f;
        f = f->next == *ring ? nullptr : f->next;
    }
    NUX_FTES* r = static_cast<NUX_FTES*>(nux_al_mem(static_cast<int>(sizeof(NUX_FTES))));
    r->face = face;
    r->segl = nullptr;
    if (!*ring) {
        r->next = r->prev = r;
        *ring = r;
    } else {
        NUX_FTES* first = *ring;
        r->prev = first->prev;
        r->next = first;
        first->prev->next = r;
        first->prev = r;
    }
    return r;
}

void nux_ftes_add_tedls(NUX_FTES* rec, NUX_TEDL* list)
{
    // Copied first, because tesegs_detach clears the next pointers that the walk follows.
    std::vector<NUX_TEDL*> rs;
    for (NUX_TEDL* r = list; r;) {
        rs.push_back(r);
        r = r->next == list ? nullptr : r->next;
    }
    for (NUX_TEDL* r : rs) {
        tesegs_detach(r);
        if (!rec->segl) {
            rec->segl = tesegs_new_chain(r);
            continue;
        }
        // Everything goes into one provisional chain, each record at its front, so pieces 1, 2, 3
        // end up as 3, 2, 1. Neighbours here need not share a vertex; nux_ftes_chains sorts that
        // out later.
        NUX_TESEGL* c = rec->segl;
        r->next = c->first;
        c->first->prev = r;
        c->first = r;
    }
}

// Rebuilds the provisional chain as real ones, in which each piece starts at the vertex where the
// one before it ends. Only the first chain of rec is read, so this has to run once, after the last
// piece was added.
void nux_ftes_chains(NUX_FTES* rec)
{
    if (!rec || !rec->segl)
        return;
    std::vector<NUX_TEDL*> rs;
    NUX_TESEGL* old = rec->segl;
    for (NUX_TEDL* r = old->first; r;) {
        NUX_TEDL* nx = r == old->last ? nullptr : r->next;
        rs.push_back(r);
        r = nx;
    }
    void* p = old;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TESEGL)));
    rec->segl = nullptr;
    std::vector<NUX_TESEGL*> chains;
    for (size_t i = 0; i < rs.size(); ++i) {
        NUX_TEDL* r = rs[i];
        tesegs_detach(r);
        // Counts what could follow r at its end and precede it at its start, among the chains
        // built so far and the pieces still to come. With more than one candidate the choice would
        // be arbitrary, so r is not attached on that side. A closed piece counts itself.
        int n_end = r->V_id0 == r->V_id1 ? 1 : 0, n_start = n_end;
        for (NUX_TESEGL* c : chains) {
            n_end += c->first->V_id0 == r->V_id1;
            n_start += c->last->V_id1 == r->V_id0;
        }
        for (size_t j = i + 1; j < rs.size(); ++j) {
            n_end += rs[j]->V_id0 == r->V_id1;
            n_start += rs[j]->V_id1 == r->V_id0;
        }
        const bool end_ok = n_end <= 1, start_ok = n_start <= 1;
        if (chains.empty()) {
            chains.push_back(tesegs_new_chain(r));
            continue;
        }
        // A closed piece alone at its vertex is a complete loop and becomes a chain of its own,
        // put in right behind the first one.
        if (r->V_id0 == r->V_id1 && end_ok && start_ok) {
            chains.insert(chains.begin() + 1, tesegs_new_chain(r));
            continue;
        }
        int app = -1, pre = -1;
        for (size_t k = 0; k < chains.size() && (app < 0 || pre < 0); ++k) {
            NUX_TESEGL* c = chains[k];
            // An end that names a trimming edge finishes the chain there, as does a jump across a
            // pole, even when the vertex ids agree.
            if (app < 0 && start_ok && c->last->V_id1 == r->V_id0 && !r->ote0 && !c->last->ote1 &&
                !tesegs_pole_jump(rec, c->last, r))
                app = static_cast<int>(k);
            if (pre < 0 && end_ok && c->first->V_id0 == r->V_id1 && !r->ote1 && !c->first->ote0 &&
                !tesegs_pole_jump(rec, r, c->first))
                pre = static_cast<int>(k);
        }
        if (app >= 0 && pre < 0) {
            tesegs_link(chains[app]->last, r);
            chains[app]->last = r;
        } else if (pre >= 0 && app < 0) {
            tesegs_link(r, chains[pre]->first);
            chains[pre]->first = r;
        } else if (app >= 0 && app == pre) {
            // closes the chain: open it again after r
            NUX_TESEGL* c = chains[app];
            // Pieces 1-2, 2-3 and 3-1 come here with the third, which both follows and precedes
            // the same chain. r is only appended and its next stays null, so the list itself does
            // not become a ring.
            tesegs_link(c->last, r);
            c->last = r;
        } else if (app >= 0) {
            // r bridges two chains, as 2-3 does between 1-2 and 3-4. a takes over b's pieces, and
            // only b's chain record is freed.
            NUX_TESEGL *a = chains[app], *b = chains[pre];
            tesegs_link(a->last, r);
            tesegs_link(r, b->first);
            a->last = b->last;
            void* q = b;
            nux_dal_mem(&q, static_cast<int>(sizeof(NUX_TESEGL)));
            chains.erase(chains.begin() + pre);
        } else {
            chains.insert(chains.begin() + 1, tesegs_new_chain(r));
        }
    }
    for (size_t k = 0; k < chains.size(); ++k) {
        chains[k]->prev = k ? chains[k - 1] : nullptr;
        chains[k]->next = k + 1 < chains.size() ? chains[k + 1] : nullptr;
    }
    rec->segl = chains.empty() ? nullptr : chains[0];
}

void nux_b_new_te_segs(NUX_SHELL* A, NUX_SHELL* B, NUX_FFXDH* handle, int* counter, double tol,
                       NUX_FTES** ftesA, NUX_FTES** ftesB, int* err)
{
    *ftesA = *ftesB = nullptr;
    if (!A || !B || !A->face0 || !B->face0 || !handle)
        return;
    for (NUX_FACE* fA = A->face0; fA;) {
        for (NUX_FACE* fB = B->face0; fB;) {
            if (nux_box_Xover(nux_box(fA), nux_box(fB), 2.0 * NUX_tol_dist, 3)) {
                NUX_FAFBXD* pair = nullptr;
                for (NUX_FAFBXD* q = handle->fafbxd0; q && !pair;) {
                    if (q->fA == fA && q->fB == fB)
                        pair = q;
                    q = q->next == handle->fafbxd0 ? nullptr : q->next;
                }
                if (!pair) {
                    pair = nux_bld_fAfBxd(handle->fafbxd0, fA, fB, nullptr);
                    if (!handle->fafbxd0)
                        handle->fafbxd0 = pair;
                }
                NUX_TEDL *la = nullptr, *lb = nullptr;
                nux_xff_tedls(counter, pair, tol, &la, &lb, err);
                if (!*err)
                    if (const int loc = tesegs_unaccounted(pair, la, lb)) {
                        nux_error(6099, loc, NUX_ERR_DEGENERATE, 2, err);
                        if (!*err)
                            *err = 6099;
                    }
                // Only the current pair's lists are freed. What earlier pairs gave stays in the
                // two rings, still unchained, when the function returns.
                if (*err) {
                    nux_db_tedl(&la);
                    nux_db_tedl(&lb);
                    return;
                }
                if (!nux_tick(0)) {
                    nux_db_tedl(&la);
                    nux_db_tedl(&lb);
                    *err = 1;
                    return;
                }
                if (la)
                    nux_ftes_add_tedls(nux_ftes_find_add(fA, ftesA), la);
                if (lb)
                    nux_ftes_add_tedls(nux_ftes_find_add(fB, ftesB), lb);
            }
            fB = fB->next == B->face0 ? nullptr : fB->next;
        }
        fA = fA->next == A->face0 ? nullptr : fA->next;
    }
    // Chaining waits until the face pairs are done, since a curve on one face of A may pass from
    // one face of B to the next, and its pieces then come from different pairs.
    for (NUX_FTES** ring : {ftesA, ftesB})
        for (NUX_FTES* f = *ring; f;) {
            nux_ftes_chains(f);
            f = f->next == *ring ? nullptr : f->next;
        }
}

void nux_te_refine(NUX_TEFXDH* head, int* err)
{
    *err = 0;
    if (!head)
        return;
    std::vector<NUX_TEFXDE*> entries;
    for (NUX_TEFXDE* e = head->tefxde0; e;) {
        entries.push_back(e);
        e = e->next == head->tefxde0 ? nullptr : e->next;
    }
    for (NUX_TEFXDE* en : entries) {
        NUX_TEDGE* s = en->te;
        if (!s)
            continue;
        std::vector<NUX_TEFXDP*> pts;
        for (NUX_TEFXDP* p = en->tefxdp0; p;) {
            pts.push_back(p);
            p = p->next == en->tefxdp0 ? nullptr : p->next;
        }
        // Holds a point at the start of the edge until the first split shows which piece it lies
        // on. For points at 0, 4, 7 and 10 on an edge from 0 to 10, the split at 4 gives piece 0
        // to 4 to the first two, the split at 7 gives 4 to 7 to the third, and the last gets the
        // rest, 7 to 10.
        NUX_TEFXDP* b = nullptr;
        // The points must come in rising order along the 3D edge, as s shrinks to the part beyond
        // each split and an earlier point would no longer lie on it.
        for (NUX_TEFXDP* p : pts) {
            void* E = nux_edge_of_te(s);
            const int v = E ? nux_at_V_edge(p->a, E) : nux_at_V_edge(p->b, s->pedge);
            if (v == -1 && p->i0) {
                b = p;
            } else if (v == 1 && p->i0) {
                p->rte = s;
            } else if (v == 0 && p->i0) {
                if (E)
                    tesegs_snap(p, s, E);
                NUX_TEDGE* e = nullptr;
                if (!tesegs_split(p, s, &e)) {
                    nux_error(6096, 1, NUX_ERR_DEGENERATE, 2, err);
                    if (!*err)
                        *err = 6096;
                    return;
                }
                p->rte = e;
                if (b)
                    b->rte = e;
                b = nullptr;
            }
            // This stands if no split follows: the whole edge is then the start point's piece.
            if (b)
                b->rte = s;
        }
    }
}

NUX_CNODE* nux_bs_end_cnode(NUX_SPLINE* bs, int last)
{
    if (!bs || !bs->node0 || !bs->noden)
        return nullptr;
    if (!last)
        return bs->node0->Pw ? bs->node0 : nullptr;
    // The last control point sits bs->m - 1 nodes past noden, so a value of 4 takes three steps. A
    // list that ends sooner gives null.
    NUX_CNODE* n = bs->noden;
    for (int k = 1; k < bs->m && n; ++k)
        n = n->next;
    return n && n->Pw ? n : nullptr;
}

// Has to follow nux_te_refine, which sets the rte looked for here. The first end that cannot be
// resolved stops the walk with error 6358 and leaves the ends after it unchanged.
void nux_te_segs_upd_rte(NUX_TEFXDH* head, NUX_FTES** ring, int* err)
{
    if (!ring || !*ring)
        return;
    auto update = [&](NUX_TEDGE** ote, int vid, double t) {
        // The entry may be filed under either side of the edge. The piece found lies on the side
        // of en->te, so its twin is taken when the segment named the other side.
        NUX_TEFXDE* en = nux_tefxde_find(*ote, head);
        if (!en) {
            nux_error(6358, 2, NUX_ERR_DEGENERATE, 2, err);
            return false;
        }
        NUX_TEFXDP* best = nullptr;
        for (NUX_TEFXDP* p = en->tefxdp0; p;) {
            // A vertex may occur more than once on an edge, for instance at both ends of a closed
            // one, so the point nearest to t is taken.
            if (p->i0 == vid && p->rte && (!best || std::fabs(p->a - t) < std::fabs(best->a - t)))
                best = p;
            p = p->next == en->tefxdp0 ? nullptr : p->next;
        }
        if (!best) {
            nux_error(6358, 1, NUX_ERR_DEGENERATE, 2, err);
            return false;
        }
        *ote = en->te == *ote ? best->rte : best->rte->twin;
        return true;
    };
    for (NUX_FTES* f = *ring; f;) {
        for (NUX_TESEGL* c = f->segl; c; c = c->next)
            for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next) {
                if (r->ote0 && !update(&r->ote0, r->V_id0, r->t0))
                    return;
                if (r->ote1 && !update(&r->ote1, r->V_id1, r->t1))
                    return;
            }
        f = f->next == *ring ? nullptr : f->next;
    }
}

} // extern "C"
