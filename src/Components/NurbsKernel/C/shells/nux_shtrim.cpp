#include "NurbsKernel/C/shells/nux_shtrim.h"
#include "NurbsKernel/C/shells/nux_tesegs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// A 3D edge that is one straight spline, or null.
NUX_SPLINE* shtrim_line(NUX_TEDGE* te)
{
    void* E = nux_edge_of_te(te);
    NUX_SPLINE* bs = nullptr;
    if (!E)
        return nullptr;
    if (*static_cast<int*>(E) == NUX_CURVE_ID) {
        NUX_CURVE* c = static_cast<NUX_CURVE*>(E);
        if (c->nbs != 1)
            return nullptr;
        bs = c->bs0;
    } else {
        bs = static_cast<NUX_SPLINE*>(E);
    }
    return bs && bs->m == 1 && !bs->rat ? bs : nullptr;
}

// The control point at a trimming edge's start (end 0) or end (1) in its
// running direction.
double* shtrim_end_cp(NUX_SPLINE* bs, NUX_TEDGE* te, int end)
{
    const bool last = (end == 1) != (te->revedge != 0);
    NUX_CNODE* n = nux_bs_end_cnode(bs, last);
    return n ? n->Pw : nullptr;
}

// The point where a trimming edge starts (end 0) or ends (1), evaluated
// through the edge at its pedge's ends, as the loop checks do (a pole
// side without 3D curve gives its singular point).
bool shtrim_te_end(NUX_TEDGE* te, int end, double* P)
{
    double d[2];
    if (!te->pedge || nux_domain(te->pedge, d) != 0)
        return false;
    return (end ? nux_evalb1_0(d[1], te, P) : nux_eval1_0(d[0], te, P)) >= 0;
}

// Where a loop's edges meet with a rounding-sized gap (at most the distance
// tolerance), their tolerances (and their twins') cover it; curved edges
// keep their geometry. A gap of a few roundings gets NUX_tol_mach10: it is
// measured again elsewhere with other roundings.
void shtrim_cover_joints(NUX_TEDGE* te0)
{
    for (NUX_TEDGE* a = te0; a && a->next;) {
        NUX_TEDGE* b = a->next;
        double Pa[3], Pb[3];
        if (shtrim_te_end(a, 1, Pa) && shtrim_te_end(b, 0, Pb)) {
            double g = nux_v_dist(Pa, Pb, 3);
            if (g > 0.0 && g < NUX_tol_mach10)
                g = NUX_tol_mach10;
            if (g <= NUX_tol_dist)
                for (NUX_TEDGE* t : {a, a->twin, b, b->twin})
                    if (t && t->e_tol < g)
                        t->e_tol = g;
        }
        a = b == te0 ? nullptr : b;
    }
}

// Straight old edge x meeting new edge y: x's end (x_end 1) or start is
// moved onto y's point there and x (with its twin) grows by the gap.
void shtrim_gap(NUX_TEDGE* x, int x_end, NUX_TEDGE* y)
{
    NUX_SPLINE *bx = shtrim_line(x), *by = shtrim_line(y);
    if (!bx || !by)
        return;
    double *Px = shtrim_end_cp(bx, x, x_end), *Py = shtrim_end_cp(by, y, x_end ? 0 : 1);
    if (!Px || !Py)
        return;
    const double g = nux_v_dist(Px, Py, 3);
    for (int i = 0; i < 3; ++i)
        Px[i] = Py[i];
    nux_boxdel(bx);
    nux_boxdel(nux_edge_of_te(x));
    if (g > NUX_tol_mach10)
        for (NUX_TEDGE* t : {x, x->twin})
            if (t) {
                t->e_tol = std::fmax(t->e_tol + g, NUX_tol_dist);
                t->pe_tol = std::fmax(t->pe_tol + g, NUX_tol_dist);
            }
}

// At a chain's end the old edge keeps its place: where the old pedge starts
// along a parameter line (a seam side, say) and the new pedge ends farther
// from it than the distance tolerance, the new end moves onto the line, its
// last leg with it when that ran along the same line. Closing the joint
// would otherwise move the old edge: a curve fitted onto a pole ends
// anywhere along the collapsed side, and the seam beyond went with it.
void shtrim_end_onto_old(NUX_TEDGE* t, NUX_TEDGE* n)
{
    void *pt = nux_pedge_of_te(t), *pn = nux_pedge_of_te(n);
    if (!pt || !pn || nux_id_object(pt) != NUX_CURVE_ID || nux_id_object(pn) != NUX_CURVE_ID)
        return;
    NUX_CURVE *q1 = static_cast<NUX_CURVE*>(pt), *q2 = static_cast<NUX_CURVE*>(pn);
    if (!q1->bs0 || !q2->bs0)
        return;
    NUX_SPLINE *B1 = q1->bs0->prev ? q1->bs0->prev : q1->bs0, *B2 = q2->bs0;
    NUX_CNODE *Cn = nux_f_bs_cnd_k(B1), *Dn = B2->node0;
    if (!Cn || !Cn->prev || !Dn || !Dn->next || B1->dim != 2 || B2->dim != 2)
        return;
    auto get = [](const NUX_SPLINE* bs, const double* Pw, int i) { return bs->rat == -1 ? Pw[i] / Pw[bs->dim] : Pw[i]; };
    auto put = [](const NUX_SPLINE* bs, double* Pw, int i, double x) { Pw[i] = bs->rat == -1 ? x * Pw[bs->dim] : x; };
    bool moved = false;
    for (int i = 0; i < 2; ++i) {
        const double D = get(B2, Dn->Pw, i), Bn = get(B2, Dn->next->Pw, i);
        const double C = get(B1, Cn->Pw, i), A = get(B1, Cn->prev->Pw, i);
        // a split seam piece runs along its line to within a rounding
        if (std::fabs(Bn - D) > NUX_tol_knot || std::fabs(C - D) <= NUX_tol_dist)
            continue;
        put(B1, Cn->Pw, i, D);
        if (std::fabs(A - C) <= NUX_tol_knot)
            put(B1, Cn->prev->Pw, i, D);
        moved = true;
    }
    if (moved) {
        nux_bs_changed(B1, NUX_CHG_BOX | NUX_CHG_DERIVED);
        nux_boxdel(B1);
        nux_boxdel(q1);
    }
}

void shtrim_fail(int loc, int* err)
{
    nux_error(6125, loc, NUX_ERR_DEGENERATE, 2, err);
    if (!*err)
        *err = 6125;
}

bool shtrim_in_ring(NUX_BOUNDARY* b, NUX_BOUNDARY* first)
{
    for (NUX_BOUNDARY* x = first; x;) {
        if (x == b)
            return true;
        x = x->next == first ? nullptr : x->next;
    }
    return false;
}

// What one face's surgery made or took, so that a failure can leave the
// face without loops instead of with broken ones.
struct ShtrimScrap {
    std::vector<NUX_TEDGE*> edges;
    std::vector<NUX_BOUNDARY*> bnds;
    std::vector<NUX_BNDN*> trees;
};

void shtrim_free_tree(NUX_BNDN* n)
{
    std::vector<NUX_BNDN*> ring;
    for (NUX_BNDN* x = n; x;) {
        ring.push_back(x);
        x = x->next && x->next != n ? x->next : nullptr;
    }
    for (NUX_BNDN* x : ring) {
        shtrim_free_tree(x->children);
        void* p = x;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_BNDN)));
    }
}

// The face keeps no loop; its edges (old and spliced in) are deleted and
// their twins elsewhere let go.
void shtrim_scrap(NUX_FACE* F, ShtrimScrap& sc, NUX_BOUNDARY** pool)
{
    auto in = [&](NUX_TEDGE* t) { return std::find(sc.edges.begin(), sc.edges.end(), t) != sc.edges.end(); };
    for (NUX_TEDGE* t : sc.edges)
        if (t->twin && !in(t->twin))
            t->twin->twin = nullptr;
    for (NUX_TEDGE* t : sc.edges) {
        t->twin = nullptr;
        t->next = t->prev = t;
        t->owner = nullptr;
    }
    for (NUX_TEDGE* t : sc.edges)
        nux_db_te(&t);
    for (NUX_BNDN* n : sc.trees)
        shtrim_free_tree(n);
    for (NUX_BOUNDARY* b : sc.bnds) {
        b->te0 = nullptr;
        if (!shtrim_in_ring(b, *pool))
            nux_bnd_put(b, pool);
    }
    F->ob = nullptr;
    nux_boxdel(F);
}

// Whether the face can be rebuilt from the tree: outer loops at the top,
// holes under them, islands again outer.
bool shtrim_tree_ok(NUX_BNDN* n)
{
    for (NUX_BNDN* x = n; x;) {
        if (!x->outer)
            return false;
        for (NUX_BNDN* ch = x->children; ch;) {
            if (ch->outer || ch->children == ch || (ch->children && !shtrim_tree_ok(ch->children)))
                return false;
            ch = ch->next && ch->next != x->children ? ch->next : nullptr;
        }
        x = x->next && x->next != n ? x->next : nullptr;
    }
    return n != nullptr;
}

// b becomes the loop of F's edges from te0, classified and nested under
// root; 0, or loc_class / loc_nest.
int shtrim_loop(NUX_BOUNDARY* b, NUX_TEDGE* te0, NUX_FACE* F, NUX_BNDN* root, int loc_class, int loc_nest)
{
    b->owner = F;
    for (NUX_TEDGE* x = te0; x;) {
        x->owner = b;
        x = x->next == te0 || !x->next ? nullptr : x->next;
    }
    shtrim_cover_joints(te0);
    int e = 0;
    const int cls = nux_q_bnd_type_x(b, &e);
    if (e || cls < 0)
        return loc_class;
    b->btype = cls;
    NUX_BNDN* node = nux_bld_bndn(nullptr, nullptr, cls == 0, b, nullptr);
    nux_bndn_add(node, root, &e);
    if (e) {
        // a failed insertion links nothing
        void* p = node;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_BNDN)));
        return loc_nest;
    }
    return 0;
}

// Trims one face; 0, or the location of the failure.
int shtrim_face_work(NUX_FTES* rec, int shrink, NUX_TEL** discard, NUX_TEL** kept, NUX_FDL** fdl,
                     NUX_BOUNDARY** pool, ShtrimScrap& sc, int* err)
{
    // Every chain's ends are checked before the face is touched, so a
    // refused chain leaves the face's loops as they were.
    for (NUX_TESEGL* c = rec->segl; c; c = c->next) {
        const bool open = c->first->ote0 != nullptr;
        if (!c->first->te || !c->last->te || (open && !c->last->ote1) ||
            (!open && (c->last->ote1 || c->first->V_id0 != c->last->V_id1)))
            return 2;
    }
    NUX_FACE* F = rec->face;
    for (NUX_BOUNDARY* b = F->ob; b;) {
        sc.bnds.push_back(b);
        for (NUX_TEDGE* t = b->te0; t;) {
            sc.edges.push_back(t);
            t = t->next == b->te0 || !t->next ? nullptr : t->next;
        }
        b = b->next == F->ob || !b->next ? nullptr : b->next;
    }
    for (NUX_TESEGL* c = rec->segl; c; c = c->next)
        for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next)
            if (r->te)
                sc.edges.push_back(r->te);
    NUX_SURFACE* S = static_cast<NUX_SURFACE*>(F->srf);
    NUX_BOUNDARY* O = F->ob;
    NUX_BOUNDARY* others = nullptr;
    if (O && O->next && O->next != O) {
        others = O->next;
        O->prev->next = O->next;
        O->next->prev = O->prev;
        O->next = O->prev = O;
    }
    nux_fdl_rem(F, fdl);
    NUX_BNDN* root = nux_bld_bndn(nullptr, nullptr, 1, O, nullptr);
    sc.trees.push_back(root);
    bool touched_O = false;
    auto touch = [&](NUX_BOUNDARY* b, NUX_TEDGE* te0) {
        if (!b)
            return;
        b->te0 = te0;
        if (b == O)
            touched_O = true;
        else if (shtrim_in_ring(b, others))
            others = nux_bnd_del(b, others, pool);
    };
    for (NUX_TESEGL* c = rec->segl; c; c = c->next) {
        NUX_TEDGE *u = c->first->te, *t = c->last->te;
        NUX_TEDGE *m = c->first->ote0, *n = c->last->ote1;
        for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next)
            r->te = nullptr;
        if (m) {
            if (m->next) {
                m->next->prev = nullptr;
                nux_tel_add(m->next, discard);
            }
            shtrim_gap(m, 1, u);
            m->next = u;
            u->prev = m;
            nux_tes_pe_g0(u, u, S, 1);
            nux_tel_add(u, kept);
            if (n->prev)
                n->prev->next = nullptr;
            else
                nux_tel_delete(n, discard);
            shtrim_gap(n, 0, t);
            shtrim_end_onto_old(t, n);
            t->next = n;
            n->prev = t;
            nux_tes_pe_g0(t, t, S, 2);
            int st = 0;
            nux_tes_pre_bnd(u, t, S, &st);
            if (st)
                return 1;
            NUX_BOUNDARY *bm = m->owner, *bn = n->owner;
            touch(bm, u);
            if (bn != bm)
                touch(bn, t);
        } else {
            t->next = u;
            u->prev = t;
            nux_tes_pe_g0(u, u, S, 1);
            int st = 0;
            nux_tes_pre_bnd(u, t, S, &st);
            if (st)
                return 1;
            NUX_BOUNDARY* b = nux_bld_bnd(nullptr, nullptr, F, -1, u);
            sc.bnds.push_back(b);
            if (const int loc = shtrim_loop(b, u, F, root, 8, 3))
                return loc;
        }
    }
    int e = 0;
    nux_check_delete_start(discard, kept, &e);
    if (e > 0)
        return 9;
    nux_tes_clean(kept);
    while (NUX_TEL* k = *kept) {
        NUX_TEDGE* te0 = k->te;
        nux_tel_delete(te0, kept);
        NUX_BOUNDARY* b = nux_bnd_get(te0, pool);
        if (std::find(sc.bnds.begin(), sc.bnds.end(), b) == sc.bnds.end())
            sc.bnds.push_back(b);
        if (const int loc = shtrim_loop(b, te0, F, root, 5, 5))
            return loc;
    }
    root = nux_bndn_last_rem(root, touched_O, pool, reinterpret_cast<void**>(discard));
    sc.trees.assign(1, root);
    nux_bndn_addin(others, root, pool, reinterpret_cast<void**>(discard), &e);
    if (e)
        return 6;
    // the tree is checked while the discarded edges still exist
    if (!shtrim_tree_ok(root))
        return 7;
    nux_fdl_add_tdl(*discard, fdl);
    nux_tedl_del(discard);
    sc.edges.clear();
    NUX_FACE* after = F->next;
    nux_face_bndn_t(F, nux_bndn_last_bnd(root), shrink, 0, &e);
    if (e)
        return 7;
    // every face made needs a surface (a sub-surface can fail to form);
    // a shrunk surface moves its points by roundings (a pole's point too),
    // so the joints are covered again
    for (NUX_FACE* g = F; g;) {
        if (!g->srf)
            return 7;
        for (NUX_BOUNDARY* b = g->ob; b;) {
            shtrim_cover_joints(b->te0);
            b = b->next == g->ob || !b->next ? nullptr : b->next;
        }
        g = g->next == after || g->next == F ? nullptr : g->next;
    }
    return 0;
}

bool shtrim_face(NUX_FTES* rec, int shrink, NUX_TEL** discard, NUX_TEL** kept, NUX_FDL** fdl,
                 NUX_BOUNDARY** pool, int* err)
{
    ShtrimScrap sc;
    const int loc = shtrim_face_work(rec, shrink, discard, kept, fdl, pool, sc, err);
    if (!loc)
        return true;
    // the chains' checks come before any change; later failures leave
    // loops half spliced, which the face gives up
    if (loc != 2 && !sc.edges.empty())
        shtrim_scrap(rec->face, sc, pool);
    shtrim_fail(loc, err);
    return false;
}

} // namespace

extern "C" {

void nux_check_delete_start(NUX_TEL** discard, NUX_TEL** kept, int* err)
{
    *err = 0;
    if (!discard || !*discard)
        return;
    for (NUX_TEL* d = *discard; d;) {
        for (NUX_TEDGE* x = d->te; x;) {
            if (kept)
                for (NUX_TEL* k = *kept; k;) {
                    if (k->te == x) {
                        *err = 1;
                        return;
                    }
                    k = k->next == *kept ? nullptr : k->next;
                }
            NUX_TEDGE* nx = x->next;
            if (nx && nx->prev != x) {
                *err = 2;
                return;
            }
            x = nx == d->te ? nullptr : nx;
        }
        d = d->next == *discard ? nullptr : d->next;
    }
}

void nux_sh_trim_t(NUX_FTES** ring, int shrink, int* err)
{
    if (!ring || !*ring)
        return;
    NUX_TEL *discard = nullptr, *kept = nullptr;
    NUX_FDL* fdl = nullptr;
    NUX_BOUNDARY* pool = nullptr;
    bool ok = true;
    for (NUX_FTES* f = *ring; f && ok;) {
        if (f->face)
            ok = shtrim_face(f, shrink, &discard, &kept, &fdl, &pool, err);
        f = f->next == *ring ? nullptr : f->next;
    }
    if (!ok) {
        // what the failing face left in the lists is not part of any loop
        // the face still has
        while (kept)
            nux_tel_delete(kept->te, &kept);
        while (discard)
            nux_tel_delete(discard->te, &discard);
        nux_bnd_ret(&pool);
        nux_db_fdl(&fdl);
        return;
    }
    nux_bnd_ret(&pool);
    nux_fdl_del(&fdl);
    nux_db_fdl(&fdl);
}

NUX_SHELL* nux_sh_new_te_t(NUX_SHELL* A, NUX_SHELL* B, NUX_FTES** ftesA, NUX_FTES** ftesB, int shrink,
                           int* err)
{
    if (!A || !B || !ftesA || !ftesB)
        return nullptr;
    if (*ftesA) {
        nux_sh_trim_t(ftesA, shrink, err);
        if (*err)
            return nullptr;
    }
    if (*ftesB) {
        nux_sh_trim_t(ftesB, shrink, err);
        if (*err)
            return nullptr;
    }
    if (!*ftesA && !*ftesB)
        return nullptr;
    auto fail = [&](int loc) -> NUX_SHELL* {
        nux_db_ftes(ftesA, 0);
        nux_db_ftes(ftesB, 0);
        *ftesA = *ftesB = nullptr;
        nux_error(6124, loc, NUX_ERR_DEGENERATE, 2, err);
        if (!*err)
            *err = 6124;
        return nullptr;
    };
    if (!A->face0 || !B->face0)
        return fail(1);
    if (!A->face0->prev || !B->face0->prev)
        return fail(2);
    NUX_FACE *a0 = A->face0, *a1 = a0->prev, *b0 = B->face0, *b1 = b0->prev;
    a1->next = b0;
    b0->prev = a1;
    b1->next = a0;
    a0->prev = b1;
    A->face0 = B->face0 = nullptr;
    // a face trimmed later can move the ends of a 3D edge that an earlier
    // face borrows by roundings, so every joint is covered once more
    for (NUX_FACE* f = a0; f;) {
        for (NUX_BOUNDARY* b = f->ob; b;) {
            shtrim_cover_joints(b->te0);
            b = b->next == f->ob || !b->next ? nullptr : b->next;
        }
        f = f->next == a0 || !f->next ? nullptr : f->next;
    }
    NUX_SHELL* sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, a0);
    nux_boxdel(A);
    nux_boxdel(B);
    nux_sh_set_outer(sh);
    return sh;
}

} // extern "C"
