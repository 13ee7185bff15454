// Procedural interface: object files and knot, weight and closure queries.
#include "NurbsKernel/C/interface/nux_nuxifile.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double nuxifile_knot_tol()
{
    // This default stands if the query does not set a value.
    double t = 1e-10;
    NUXI_getKnotTolerance(&t);
    return t;
}

NUX_SURFACE *nuxifile_surface_of(void *obj)
{
    // A surface stands for itself and a face for the surface it holds. Anything else gives null,
    // which callers answer with 0 or false.
    const int id = nux_id_object(obj);
    if (id == NUX_SURFACE_ID)
        return static_cast<NUX_SURFACE *>(obj);
    if (id == NUX_FACE_ID) {
        void *s = static_cast<NUX_FACE *>(obj)->srf;
        if (s && nux_id_object(s) == NUX_SURFACE_ID)
            return static_cast<NUX_SURFACE *>(s);
    }
    return nullptr;
}

// One line of knots: a spline's nodes from node0, or a surface's first row
// (u) or column (v), up to the domain end.
struct NuxifileLine {
    std::vector<const double *> t; // knot pointers from the domain start
    // It stays -1 until the end is found, and nuxifile_line returns false in that case. Knots
    // after this index may still follow in t.
    int end = -1;                  // index of the domain end
    // Runs parallel to t. The entries are spline nodes or surface nodes depending on the surface
    // flag, which must be checked before casting.
    std::vector<const void *> node;
    bool surface = false;
    int dir = 0;
};

// L has to be freshly constructed, because entries are appended and end is set only when found.
bool nuxifile_line(void *obj, int dir, NuxifileLine &L)
{
    if (!obj)
        return false;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
        if (!bs->node0 || !bs->noden)
            return false;
        // The walk goes on past noden, so knots beyond the domain end are collected too. Callers
        // limit themselves with end.
        for (NUX_CNODE *n = bs->node0; n; n = n->next) {
            if (!n->t)
                return false;
            if (n == bs->noden)
                L.end = static_cast<int>(L.t.size());
            L.t.push_back(n->t);
            L.node.push_back(n);
        }
        return L.end >= 0;
    }
    NUX_SURFACE *s = nuxifile_surface_of(obj);
    if (!s || !s->node0 || !s->noden)
        return false;
    L.surface = true;
    L.dir = dir == 0 ? 0 : 1;
    // The last node is a corner and need not lie on the line walked here. The end is found because
    // nodes of one column or row point to the same knot, so the pointers are compared and not the
    // values.
    const double *last = L.dir == 0 ? s->noden->u : s->noden->v;
    for (NUX_SNODE *n = s->node0; n; n = L.dir == 0 ? n->unext : n->vnext) {
        const double *k = L.dir == 0 ? n->u : n->v;
        if (!k)
            return false;
        if (L.end < 0 && k == last)
            L.end = static_cast<int>(L.t.size());
        L.t.push_back(k);
        L.node.push_back(n);
    }
    return L.end >= 0;
}

bool nuxifile_weight_differs(const double *Pw, int dim)
{
    // The weight is stored right after the dim coordinates. Weights that are all 2 count as
    // different, since each is measured against 1.
    return Pw && std::fabs(Pw[dim] - 1.0) > 0.0001;
}

bool nuxifile_write_one(void *obj, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    nux_box(obj);
    const int w = nux_write(obj, f);
    // The file is closed whatever the write returned. A failed close counts as a failure too,
    // because buffered data may reach the disk only then.
    const int c = std::fclose(f);
    return w == 0 && c == 0;
}

} // namespace

extern "C" {

int NUXI_writeToNuxFile(void *obj, const char *baseName)
{
    if (!obj || !baseName)
        return -1;
    const std::string base(baseName);
    // With the base name part, a surface goes to part.nux, while a ring of three faces goes to
    // part0.nux, part1.nux and part2.nux. A single face also gets the index 0.
    if (nux_id_object(obj) != NUX_FACE_ID)
        return nuxifile_write_one(obj, base + ".nux") ? 0 : -2;
    NUX_FACE *first = static_cast<NUX_FACE *>(obj);
    int index = 0;
    NUX_FACE *f = first;
    do {
        NUX_FACE *cp = nux_face_copy(f, 0);
        if (!cp)
            return -3;
        const bool ok = nuxifile_write_one(cp, base + std::to_string(index) + ".nux");
        // The copy is deleted before the result is looked at, so a failed write does not leak it.
        // Files written for earlier faces remain.
        nux_delete(&cp);
        if (!ok)
            return -2;
        ++index;
        f = f->next;
    } while (f && f != first);
    return 0;
}

int NUXI_writeObjectsToNuxFile(NUX_LIST *list, const char *path)
{
    if (!list || !path)
        return -1;
    if (list->length <= 0 || !list->link0)
        return -2;
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return -3;
    int res = 0;
    NUX_LINK *k = list->link0;
    // A member that fails does not stop the rest from being written, but the result stays -3. Null
    // members are skipped.
    for (int i = 0; i < list->length && k; ++i, k = k->next)
        if (k->ob && nux_write(k->ob, f) != 0)
            res = -3;
    if (std::fclose(f) != 0)
        res = -3;
    return res;
}

int NUXI_readNuxFile(const char *path, NUX_LIST **out)
{
    if (out)
        *out = nullptr;
    if (!path || !out)
        return 1;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return 1;
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    // The first null from nux_read ends the loop. Whatever was read before is kept and the call
    // returns 0, even with an empty list.
    while (void *ob = nux_read(f))
        nux_add_link(list, ob, 0);
    std::fclose(f);
    list->link = list->link0;
    *out = list;
    return 0;
}

int NUXI_knotMultiplicity(void *obj, double value, int dir)
{
    NuxifileLine L;
    if (!nuxifile_line(obj, dir, L))
        return 0;
    const double t = nuxifile_knot_tol();
    if (value < *L.t[0] - t || value > *L.t[static_cast<size_t>(L.end)] + t)
        return 0;
    for (size_t i = 0; i < L.t.size(); ++i) {
        // The knots ascend, so the first one not below the value decides. With knots 0, 1, 1, 2
        // the value 1 stops at the first of the two equal knots, and the value 0.5 also stops
        // there but fails the next test and gives 0.
        if (*L.t[i] < value - t)
            continue;
        if (!(*L.t[i] < value + t))
            return 0;
        return L.surface ? nux_mlt_kn_srf(static_cast<const NUX_SNODE *>(L.node[i]), L.dir)
                         : nux_mlt_kn_bs(static_cast<const NUX_CNODE *>(L.node[i]));
    }
    return 0;
}

int NUXI_numNonZeroSpans(void *obj, int dir)
{
    NuxifileLine L;
    if (!nuxifile_line(obj, dir, L))
        return 0;
    int n = 0;
    // The comparison is exact, without a tolerance. Knots 0, 1, 1, 2 have three spans, of which
    // the middle one is empty, so the result is 2.
    for (int i = 0; i < L.end; ++i)
        if (*L.t[static_cast<size_t>(i) + 1] != *L.t[static_cast<size_t>(i)])
            ++n;
    return n;
}

int NUXI_isReallyRational(void *obj)
{
    if (!obj)
        return 0;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
        if (!bs->rat)
            return 0;
        for (NUX_CNODE *n = bs->node0; n; n = n->next)
            if (nuxifile_weight_differs(n->Pw, bs->dim))
                return 1;
        return 0;
    }
    NUX_SURFACE *s = nuxifile_surface_of(obj);
    if (!s || (!s->ratu && !s->ratv))
        return 0;
    // The outer walk follows the first row and the inner one the column below each of its nodes,
    // so the whole net is visited.
    for (NUX_SNODE *c = s->node0; c; c = c->unext)
        for (NUX_SNODE *n = c; n; n = n->vnext)
            if (nuxifile_weight_differs(n->Pw, s->dim))
                return 1;
    return 0;
}

int NUXI_areRationalTheSame(const NUX_SPLINE *a, const NUX_SPLINE *b)
{
    if (!a || !b || a->n != b->n || a->m != b->m || a->dim != b->dim)
        return 0;
    if (!a->rat && !b->rat)
        return 1;
    const NUX_CNODE *p = a->node0, *q = b->node0;
    for (; p && q && p->Pw && q->Pw; p = p->next, q = q->next) {
        // A spline that is not rational counts as having weight 1 throughout, so it matches a
        // rational one whose weights are all 1 within 0.0001.
        const double wa = a->rat ? p->Pw[a->dim] : 1.0;
        const double wb = b->rat ? q->Pw[b->dim] : 1.0;
        if (std::fabs(wa - wb) > 0.0001)
            return 0;
    }
    return 1;
}

int NUXI_isCurveReallyClosed(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    // These forms are taken as closed without measuring. For the others the distance between the
    // start and end points decides.
    if (bs->form == 1 || bs->form == 2)
        return 1;
    double P[4] = {0, 0, 0, 0}, Q[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(bs, 0, P);
    nux_set_pt_soe_bs(bs, 1, Q);
    double d2 = 0.0;
    for (int i = 0; i < bs->dim && i < 4; ++i)
        d2 += (P[i] - Q[i]) * (P[i] - Q[i]);
    double tol = 1e-6;
    NUXI_getDistanceTolerance(&tol);
    return std::sqrt(d2) <= tol ? 1 : 0;
}

int NUXI_areKnotsUniform(void *obj, int dir)
{
    // A single span has nothing to be compared with. The check also guarantees that t[1] exists
    // below.
    if (NUXI_numNonZeroSpans(obj, dir) < 2)
        return 0;
    NuxifileLine L;
    if (!nuxifile_line(obj, dir, L))
        return 0;
    const double t = nuxifile_knot_tol();
    // Every span is held against the first, not its neighbour, so small differences cannot add up.
    // Knots 0, 1, 1, 2 fail as well, because the empty span differs from 1.
    const double first = *L.t[1] - *L.t[0];
    for (int i = 1; i < L.end; ++i)
        if (std::fabs((*L.t[static_cast<size_t>(i) + 1] - *L.t[static_cast<size_t>(i)]) - first) > t)
            return 0;
    return 1;
}

} // extern "C"
