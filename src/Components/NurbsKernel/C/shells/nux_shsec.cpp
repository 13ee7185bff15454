/*
 * Intersects two shells, and turns the cut of a plane through a shell into closed curves.
 * nux_x_shsh collects edge-face hits both ways, pairs them by face and leaves new trimming
 * segments in two rings. nux_crvs_csec_sh runs it with a temporary plane shell as first operand,
 * splits the plane's face along its ring, marks the pieces outside or inside in ftype and lists
 * the loops of the inside ones. nux_crvs_csec_obj breaks an object into copied shells and passes
 * them on with one shared list.
 */
#include "NurbsKernel/C/shells/nux_shsec.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/faceops/nux_fsptedl.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/shells/nux_tesegs.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

// Differs from the marks kept in ftype: 0 for a piece outside the solid, 1 for inside, 2 for
// outside with a slit.
enum { kUnvisited = 77 };

std::vector<NUX_FACE*> shsec_faces(NUX_SHELL* sh)
{
    std::vector<NUX_FACE*> v;
    for (NUX_FACE* f = sh->face0; f;) {
        v.push_back(f);
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    return v;
}

// The outer boundary comes first, so callers treat index 1 onwards as holes.
std::vector<NUX_BOUNDARY*> shsec_bnds(NUX_FACE* f)
{
    std::vector<NUX_BOUNDARY*> v;
    for (NUX_BOUNDARY* b = f->ob; b;) {
        v.push_back(b);
        b = b->next == f->ob ? nullptr : b->next;
    }
    return v;
}

// Marks the face m and, through its holes, the pieces inside them.
void shsec_mark(NUX_FACE* f, int m)
{
    // Marking a face only once also ends the recursion.
    if (!f || f->ftype != kUnvisited)
        return;
    f->ftype = m;
    std::vector<NUX_BOUNDARY*> bs = shsec_bnds(f);
    for (size_t i = 1; i < bs.size(); ++i) {
        NUX_TEDGE* te = bs[i]->te0;
        if (!te || !te->twin)
            continue;
        // The twin of a hole's first edge lies on the piece filling the hole, which gets the
        // opposite mark. A twin back on f is a slit with the same face on both sides; an outside
        // face then becomes 2, while an inside one stays 1 because all its loops are listed
        // anyway.
        NUX_FACE* g = nux_face_of_te(te->twin);
        if (g == f) {
            if (f->ftype == 0)
                f->ftype = 2;
        } else {
            shsec_mark(g, 1 - m);
        }
    }
}

void shsec_add_crv(NUX_BOUNDARY* b, NUX_LIST* list)
{
    NUX_CURVE* c = nux_crv_bnd(b);
    if (c && c->bs0 && c->nbs > 0)
        nux_add_link(list, c, 1);
    else if (c)
        nux_delete(&c);
}

} // namespace

extern "C" {

void nux_x_shsh(NUX_SHELL* A, NUX_SHELL* B, double tol, NUX_FTES** ftesA, NUX_FTES** ftesB, int* err)
{
    *err = 0;
    if (!A || !B || !ftesA || !ftesB || *ftesA || *ftesB)
        return;
    nux_mmbox *ba = nux_box(A), *bb = nux_box(B);
    if (!ba || !bb || !nux_box_Xover(ba, bb, 2.0 * NUX_tol_dist, 3))
        return;
    NUX_TEFXDH *hA = nux_bld_tefxdh(nullptr), *hB = nux_bld_tefxdh(nullptr);
    NUX_FFXDH* ff = nullptr;
    int st = 0, stage = 0;
    nux_x_tes_faces_eps(A, B, 0.0, 0, hA, &st);
    if (!st)
        nux_x_tes_faces_eps(B, A, 0.0, 0, hB, &st);
    if (st) {
        stage = 1;
    } else {
        nux_tefxhs_consistent(hA, hB);
        ff = nux_bld_ffxdh(nullptr);
        int counter = 0;
        nux_tef_to_ff(hA, hB, &counter, ff, 1);
        // Not fatal: the later steps still run, and 1 stands unless one of them fails. The test
        // must come before the hits are released.
        if ((hA->tefxde0 || hB->tefxde0) && !ff->fafbxd0)
            *err = 1;
        nux_db_tefxdh(&hA);
        nux_db_tefxdh(&hB);
        nux_b_new_te_segs(A, B, ff, &counter, tol, ftesA, ftesB, &st);
        nux_db_ffxdh(&ff);
        if (st) {
            stage = 3;
        } else {
            int loose = 1;
            nux_te_segs_comb(ftesA, &loose, &st);
            loose = 1;
            if (!st)
                nux_te_segs_comb(ftesB, &loose, &st);
            if (st)
                stage = 4;
        }
    }
    if (!stage)
        return;
    // Runs for every failed stage, so the release calls must accept a ff that is still null (stage
    // 1) and pointers already released above (stages 3 and 4).
    nux_db_tefxdh(&hA);
    nux_db_tefxdh(&hB);
    nux_db_ffxdh(&ff);
    nux_db_ftes(ftesA, 1);
    nux_db_ftes(ftesB, 1);
    *err = -stage;
    // The report gets its own status variable, so *err keeps the negative stage; a failed combine
    // leaves -4.
    int local = 0;
    nux_error(7720, stage, NUX_ERR_DEGENERATE, 2, &local);
}

int nux_crvs_csec_sh(NUX_SHELL* shell, double* P, double* N, double tol, NUX_LIST** list, int* err)
{
    *err = 0;
    if (!shell || !P || !N || !list) {
        *err = -1;
        return 0;
    }
    int flag = 0;
    nux_V_unit(N, N, 3, &flag);
    nux_mmbox* box = nux_box(shell);
    if (!box || !nux_q_box_x_pln(P, N, box, 0.0)) {
        *err = 1;
        return 0;
    }
    NUX_SHELL* plane = nux_sh_srf(nux_srf_ipl(P, N, box));
    if (!plane)
        return 1;
    NUX_FACE* F = plane->face0;
    NUX_FTES *rP = nullptr, *rS = nullptr;
    int st = 0;
    nux_x_shsh(plane, shell, tol, &rP, &rS, &st);
    if (st || !rP || !rS) {
        *err = 1;
    } else {
        // The plane's edges take the 3D curves, then one ring of records.
        NUX_TEDL* ring = nullptr;
        // Where only the shell-side twin holds the edge, it moves to the plane's side, because the
        // split below works on the plane's face. Clearing the twin keeps a single holder.
        for (NUX_FTES* f = rP; f;) {
            for (NUX_TESEGL* c = f->segl; c; c = c->next)
                for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next) {
                    NUX_TEDGE* te = r->te;
                    if (te && !te->edge && te->twin && te->twin->edge) {
                        te->edge = te->twin->edge;
                        te->twin->edge = nullptr;
                    }
                }
            f = f->next == rP ? nullptr : f->next;
        }
        std::vector<NUX_TEDL*> recs;
        for (NUX_FTES* f = rP; f;) {
            for (NUX_TESEGL* c = f->segl; c; c = c->next) {
                for (NUX_TEDL* r = c->first; r; r = r == c->last ? nullptr : r->next)
                    recs.push_back(r);
            }
            f = f->next == rP ? nullptr : f->next;
        }
        // the chains' own links come back after the split
        std::vector<std::pair<NUX_TEDL*, NUX_TEDL*>> links;
        for (NUX_TEDL* r : recs)
            links.emplace_back(r->next, r->prev);
        // The split gets one closed ring instead of separate chains. With three records, record 0
        // has 1 as next and 2 as prev; a single record links to itself.
        for (size_t k = 0; k < recs.size(); ++k) {
            recs[k]->next = recs[(k + 1) % recs.size()];
            recs[k]->prev = recs[(k + recs.size() - 1) % recs.size()];
        }
        ring = recs.empty() ? nullptr : recs[0];
        int nnew = 0, nslit = 0;
        nux_f_split_tedl_t(F, tol, ring, 0, &nnew, &nslit, &st);
        if (st) {
            *err = st;
        } else if (nnew > 0 || nslit > 0) {
            // Made only once there are pieces, so *list can still be null after a return of 1.
            if (!*list)
                *list = static_cast<NUX_LIST*>(nux_create(NUX_LIST_ID));
            std::vector<NUX_FACE*> faces = shsec_faces(plane);
            for (NUX_FACE* f : faces)
                f->ftype = kUnvisited;
            // An outer edge without a twin is on the plane patch's own rim, so its face counts as
            // outside and starts the marking.
            for (NUX_FACE* f : faces)
                if (f->ob && f->ob->te0 && !f->ob->te0->twin) {
                    plane->face0 = f;
                    break;
                }
            shsec_mark(plane->face0, 0);
            // shsec_mark only goes through holes. Pieces that meet along outer boundaries are
            // reached here, one start per pass, until a pass marks nothing; three pieces side by
            // side, starting outside, get 0, 1, 0.
            for (bool marked = true; marked;) {
                marked = false;
                for (NUX_FACE* f : faces) {
                    if (f->ftype != kUnvisited || !f->ob)
                        continue;
                    for (NUX_TEDGE* te = f->ob->te0; te && !marked;) {
                        NUX_FACE* g = te->twin ? nux_face_of_te(te->twin) : nullptr;
                        if (g && g != f && g->ftype != kUnvisited && te->twin->owner == g->ob) {
                            shsec_mark(f, g->ftype == 0 ? 1 : 0);
                            marked = true;
                        }
                        te = te->next == f->ob->te0 ? nullptr : te->next;
                    }
                }
            }
            // An inside piece gives its outer loop and its holes, so a tube cut across gives one
            // ring-shaped piece and two curves. Pieces marked 0 give nothing, or shared loops
            // would be listed twice.
            for (NUX_FACE* f : faces) {
                std::vector<NUX_BOUNDARY*> bs = shsec_bnds(f);
                if (f->ftype == 1)
                    for (NUX_BOUNDARY* b : bs)
                        shsec_add_crv(b, *list);
                else if (f->ftype == 2)
                    for (size_t i = bs.size() > 1 ? 1 : 0; i < bs.size(); ++i)
                        shsec_add_crv(bs[i], *list);
            }
        }
        // the split copied the cut edges into the plane's faces
        for (size_t k = 0; k < recs.size(); ++k) {
            recs[k]->next = links[k].first;
            recs[k]->prev = links[k].second;
        }
    }
    nux_db_ftes(&rP, 1);
    nux_db_ftes(&rS, 1);
    nux_delete(&plane);
    return 1;
}

int nux_crvs_csec_obj(void* obj, double* P, double* N, double tol, NUX_LIST** list, int* err)
{
    *err = 0;
    if (!obj || !P || !N || !list) {
        *err = -1;
        return 0;
    }
    int flag = 0;
    nux_V_unit(N, N, 3, &flag);
    std::vector<void*> elems;
    const int id = nux_id_object(obj);
    if (id == NUX_LIST_ID) {
        NUX_LIST* l = static_cast<NUX_LIST*>(obj);
        // The read position is stored in the list itself, so it is rewound, and the elements are
        // gathered before any recursion could move it.
        l->link = l->link0;
        for (int i = 0; i < l->length; ++i)
            if (void* o = nux_ob_list(l))
                elems.push_back(o);
    } else {
        elems.push_back(obj);
    }
    // Deletes sh after the cut, which is why the cases below hand over copies; a null shell is
    // skipped.
    auto section = [&](NUX_SHELL* sh) {
        if (!sh)
            return;
        // Each call resets *err, so it describes the last shell only: a cut followed by a shell
        // the plane misses leaves 1, with the earlier curves still listed.
        nux_crvs_csec_sh(sh, P, N, tol, list, err);
        nux_delete(&sh);
    };
    for (void* e : elems) {
        switch (nux_id_object(e)) {
        case NUX_LIST_ID:
            nux_crvs_csec_obj(e, P, N, tol, list, err);
            break;
        case NUX_SURFACE_ID:
            section(nux_sh_srf(static_cast<NUX_SURFACE*>(nux_copy(e))));
            break;
        case NUX_SRFS_LIST_ID: {
            NUX_SHELL* sh = nullptr;
            // The surfaces join one shell and are cut together. A face the shell did not take is
            // deleted here.
            for (NUX_SRFS* s = static_cast<NUX_SRFS_LIST*>(e)->srfs0; s; s = s->next) {
                NUX_FACE* f = s->srf ? nux_face_srf(nux_copy(s->srf)) : nullptr;
                *err = 0;
                if (f && nux_f_add_to_sh(f, &sh, 1, err) < 0)
                    nux_delete(&f);
            }
            section(sh);
            break;
        }
        case NUX_FACE_ID:
            section(nux_sh_face(nux_face_copy(static_cast<NUX_FACE*>(e), 1)));
            break;
        case NUX_SHELL_ID:
            section(nux_sh_copy(static_cast<NUX_SHELL*>(e)));
            break;
        case NUX_PART_ID: {
            NUX_PART* part = static_cast<NUX_PART*>(nux_copy(e));
            if (!part)
                break;
            // These shells belong to the copied part, so they are cut directly; section would
            // delete each one while the part still holds it.
            for (NUX_SHELL* s = part->oshell; s;) {
                nux_crvs_csec_sh(s, P, N, tol, list, err);
                s = s->next == part->oshell ? nullptr : s->next;
            }
            nux_delete(&part);
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

} // extern "C"
