// Procedural interface: round headers, visual edges, profiles and fillet
// surfaces of the round engine. Nothing here writes files.
#include "NurbsKernel/C/interface/nux_nuxiround.h"

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/rounds/nux_rndprof.h"
#include "NurbsKernel/C/rounds/nux_rndvis.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>

namespace {

NUX_LIST *nuxiround_new_list() { return static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)); }

// Appends without ownership, after the last member.
void nuxiround_append(NUX_LIST *l, void *ob)
{
    // The list is a ring, so the member before the first is the last one. Making it the current
    // link puts the new member at the end; an empty list has no current link.
    l->link = l->link0 ? l->link0->prev : nullptr;
    nux_add_link(l, ob, 0);
}

// Turns a ring into a walk that ends: null once the next member is the first again. The callers'
// loops rely on this, and on a null start for an empty ring.
template <class T> T *nuxiround_next(T *p, T *first) { return p->next == first ? nullptr : p->next; }

// Middle point of a spline, or of the first spline of a curve.
bool nuxiround_mid(void *crv, double *P)
{
    if (!crv)
        return false;
    NUX_SPLINE *bs = nullptr;
    if (nux_id_object(crv) == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(crv);
    else if (nux_id_object(crv) == NUX_CURVE_ID)
        bs = static_cast<NUX_CURVE *>(crv)->bs0;
    if (!bs || !bs->node0 || !bs->noden)
        return false;
    // Middle of the parameter range, not of the length: end knots 2 and 6 give t = 4.
    const double t = 0.5 * (*bs->node0->t + *bs->noden->t);
    return nux_eval1_0(t, bs, P) >= 0;
}

// An edge shared by two faces has a trimming edge on each, twins of one another. The visual edge
// may list either, so both are compared.
bool nuxiround_holds(const AL_RND_VIS_ED *ve, const NUX_TEDGE *te)
{
    for (AL_RND_ORI_TE *k = ve->ori_te; k; k = nuxiround_next(k, ve->ori_te))
        if (k->te == te || (te->twin && k->te == te->twin))
            return true;
    return false;
}

} // namespace

// The shell is made first because the header is built on it. The fitting tolerance is the
// interface's current setting, read at this moment.
int NUXI_buildRound(AL_RND_H **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    NUX_SHELL *shell = nux_bld_sh(nullptr, nullptr, nullptr, 1, nullptr);
    if (!shell)
        return -1;
    double ftol = 0.0;
    NUXI_getFittingTolerance(&ftol);
    *out = al_rnd_bld_rnd_h(shell, ftol, 0.99);
    // No header took the shell, so it is freed here.
    if (!*out) {
        nux_delete(&shell);
        return -1;
    }
    return 0;
}

// A null header counts as done and gives 0.
int NUXI_debuildRound(AL_RND_H **round)
{
    if (!round || !*round)
        return 0;
    // The shell must be fetched while the header still exists; it is deleted separately, after the
    // header.
    NUX_SHELL *shell = (*round)->shell;
    al_rnd_dbl_rnd_h(round);
    if (shell)
        nux_delete(&shell);
    return 0;
}

int NUXI_buildVisualEdges(AL_RND_H *round)
{
    if (!round)
        return -1;
    // Any non-zero code of the engine is folded into -1, so callers cannot tell the causes apart.
    return al_rnd_vis_ed_init(round) == 0 ? 0 : -1;
}

int NUXI_getVisualSplines(AL_RND_H *round, NUX_LIST **out)
{
    if (out)
        *out = nullptr;
    if (!round || !out)
        return -1;
    NUX_LIST *l = nuxiround_new_list();
    // Edges without a usable spline still get a null member, which keeps list positions equal to
    // the indices of NUXI_findVisualEdge. Kinds 1, 0, 2 give spline, null, spline.
    for (AL_RND_VIS_ED *ve = round->vis_ed; ve; ve = nuxiround_next(ve, round->vis_ed))
        nuxiround_append(l, ve->kind > 0 ? ve->spline : nullptr);
    *out = l;
    return 0;
}

int NUXI_findVisualEdge(AL_RND_H *round, int index, AL_RND_VIS_ED **out)
{
    if (out)
        *out = nullptr;
    if (!round || !out || index < 0 || index >= round->n_vis_ed)
        return -1;
    AL_RND_VIS_ED *ve = round->vis_ed;
    // The ring has no random access, so the edge is reached by index steps from the head. The null
    // test covers a ring shorter than n_vis_ed.
    for (int i = 0; ve && i < index; ++i)
        ve = nuxiround_next(ve, round->vis_ed);
    if (!ve)
        return -1;
    *out = ve;
    return 0;
}

int NUXI_getProfiles(AL_RND_VIS_ED *edge, NUX_LIST **out)
{
    if (out)
        *out = nullptr;
    if (!edge || !out || !edge->bl_def || !edge->bl_def->profil)
        return -1;
    NUX_LIST *l = nuxiround_new_list();
    AL_RND_PROFIL *head = edge->bl_def->profil;
    for (AL_RND_PROFIL *p = head; p; p = nuxiround_next(p, head)) {
        // The curve goes in before the checks. If it, the edge's spline or an evaluation is
        // lacking, no lines follow for this profile, so members do not then come in threes.
        nuxiround_append(l, p->crv);
        double Q[3], A[3], B[3];
        if (!p->crv || !edge->spline || nux_eval1_0(p->t, edge->spline, Q) < 0 ||
            nux_eval1_0(*p->crv->node0->t, p->crv, A) < 0 || nux_eval1_0(*p->crv->noden->t, p->crv, B) < 0)
            continue;
        // Both lines end at Q, the visual edge's point at the profile's parameter. The list does
        // not own them, so deleting the list does not free them.
        nuxiround_append(l, nux_bs_line_2pt(A, Q, 3));
        nuxiround_append(l, nux_bs_line_2pt(B, Q, 3));
    }
    *out = l;
    return 0;
}

int NUXI_findProfile(AL_RND_VIS_ED *edge, double t, AL_RND_PROFIL **out)
{
    if (out)
        *out = nullptr;
    if (!edge || !edge->bl_def || !edge->bl_def->profil)
        return -1;
    AL_RND_PROFIL *head = edge->bl_def->profil;
    for (AL_RND_PROFIL *p = head; p; p = nuxiround_next(p, head))
        if (p->t == t) {
            if (out)
                *out = p;
            return 0;
        }
    return -2;
}

// The profile must belong to this edge's ring. The pointer is passed by value, so the caller's own
// copy is not cleared and must not be used afterwards.
int NUXI_removeProfile(AL_RND_VIS_ED *edge, AL_RND_PROFIL *profile)
{
    if (!edge || !profile || !edge->bl_def || !edge->bl_def->profil)
        return -1;
    AL_RND_BL_DEF *d = edge->bl_def;
    // The head is passed by address because taking out the first profile has to move it. Unlinking
    // comes before freeing, or the neighbours would point at freed memory.
    al_rnd_profil_extract_from_loop(profile, &d->profil);
    al_rnd_dbl_profil(&profile);
    if (d->n_profil > 0)
        --d->n_profil;
    // The remaining profiles may all agree now.
    al_rnd_vis_ed_set_varyingProfile(edge);
    return 0;
}

int NUXI_roundShell(void) { return -1; }

int NUXI_getSurfaces(AL_RND_H *round, NUX_LIST **out)
{
    if (out)
        *out = nullptr;
    if (!round || !out)
        return -1;
    NUX_LIST *l = nuxiround_new_list();
    // Edges without a fillet add nothing, so unlike in NUXI_getVisualSplines a position in this
    // list is not a visual edge index.
    for (AL_RND_VIS_ED *ve = round->vis_ed; ve; ve = nuxiround_next(ve, round->vis_ed)) {
        void *ob = ve->bl_ftd ? ve->bl_ftd->ob : nullptr;
        // A trimmed fillet is held as its face.
        if (ob && nux_id_object(ob) == NUX_FACE_ID)
            ob = static_cast<NUX_FACE *>(ob)->srf;
        // Checked after the face has been replaced by its surface, so both forms pass the same
        // test and a face without a surface drops out.
        if (ob && nux_id_object(ob) == NUX_SURFACE_ID)
            nuxiround_append(l, ob);
    }
    *out = l;
    return 0;
}

// Works in three stages: find the shell's trimming edge by its middle point, find the visual edge
// that holds it, then project the spline's point at t onto that edge's curve. index and param are
// written at the very end, so a failure leaves them as they were.
int NUXI_mapToVisualEdge(NUX_SHELL *shell, AL_RND_VIS_ED *first, NUX_SPLINE *spline, double t, int *index,
                         double *param)
{
    if (!shell || !spline || !index || !param || !spline->node0 || !spline->noden)
        return -3;
    double M[3];
    // Matching is by the point at mid-parameter, so a spline of the same shape but with a
    // differently spread parameter may not match.
    if (!nuxiround_mid(spline, M))
        return -1;
    double otol = 0.0;
    NUXI_getObjectTolerance(&otol);
    NUX_TEDGE *match = nullptr;
    // Each of the three loops tests match, so the first edge within tolerance ends the whole
    // search.
    for (NUX_FACE *f = shell->face0; f && !match; f = nuxiround_next(f, shell->face0))
        for (NUX_BOUNDARY *b = f->ob; b && !match; b = nuxiround_next(b, f->ob))
            for (NUX_TEDGE *te = b->te0; te && !match; te = nuxiround_next(te, b->te0)) {
                double P[3];
                // Trimming edges without a twin are passed over. The 3D curve may hang on either
                // of the two twins, so the twin's is taken when this one has none.
                if (!te->twin || !nuxiround_mid(te->edge ? te->edge : te->twin->edge, P))
                    continue;
                const double d = std::sqrt((P[0] - M[0]) * (P[0] - M[0]) + (P[1] - M[1]) * (P[1] - M[1]) +
                                           (P[2] - M[2]) * (P[2] - M[2]));
                if (d <= otol)
                    match = te;
            }
    if (!match)
        return -1;
    int i = 0;
    AL_RND_VIS_ED *hit = nullptr;
    // i counts along with ve from first, so on a hit it is the index to return.
    for (AL_RND_VIS_ED *ve = first; ve; ve = nuxiround_next(ve, first), ++i)
        if (nuxiround_holds(ve, match)) {
            hit = ve;
            break;
        }
    if (!hit)
        return -2;
    double Q[3];
    if (nux_eval1_0(t, spline, Q) < 0)
        return -1;
    // The search starts from t, the parameter on the caller's spline, as its first value.
    double tp = t;
    if (!hit->spline)
        return -2;
    // A return of 0 is success. The second search, with the flag at 0, runs just when the first
    // fails, and -2 follows when both do.
    if (rma_clspt_crv(hit->spline, Q, 1, &tp) != 0 && rma_clspt_crv(hit->spline, Q, 0, &tp) != 0)
        return -2;
    *index = i;
    *param = tp;
    return 0;
}
