/* Small helpers for the tessellator's inner loops. C++ only.
 *
 * nux_tss_fmin and nux_tss_fmax answer as the C library's fmin and fmax for
 * every pair (the second value on a tie, as the x86-64 library does; the
 * number when one side is not a number) without the library call, which
 * the compiler keeps to honour not-a-number inputs. The extent and side
 * tests run them by the million.
 *
 * NuxLocalVec (objects/nux_localvec.h) holds the short edge lists of a cut
 * or a triangulation.
 *
 * NuxTssIncidence keeps the edges at each vertex for a run of contractions:
 * each contraction then visits the edges at its two vertices, not the whole
 * mesh (a pole's hundreds of collapsed edges took minutes in a mesh of a
 * million polygons).
 *
 * nux_tss_each_face and nux_tss_each_te walk a shell's faces and a face's
 * trimming edges, loop by loop. */
#ifndef NUX_TSSLOCAL_H
#define NUX_TSSLOCAL_H

#include <unordered_map>
#include <vector>

#include "NurbsKernel/C/objects/nux_localvec.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

inline double nux_tss_fmin(double a, double b) { return a < b || b != b ? a : b; }
inline double nux_tss_fmax(double a, double b) { return a > b || b != b ? a : b; }

struct NuxTssIncidence {
    std::unordered_map<const NUX_TSS_VERT *, std::vector<NUX_TSS_EDGE *>> at;
    std::vector<NUX_TSS_EDGE *> removed; /* every edge the contractions took out */
    explicit NuxTssIncidence(const NUX_TSS_MESH *mesh);
    /* The edge leaves the lists of its vertices (it leaves the mesh). */
    void drop(NUX_TSS_EDGE *e);
};

/* nux_tss_edge_contract with the edges at each vertex looked up in inc
 * (kept up to date); null inc walks the mesh's edges. */
int nux_tss_edge_contract_at(NUX_TSS_EDGE **edge, int k, NUX_TSS_MESH *mesh, NuxTssIncidence *inc);

template <class F> void nux_tss_each_face(NUX_SHELL *sh, F &&f)
{
    NUX_FACE *first = sh ? sh->face0 : nullptr;
    for (NUX_FACE *x = first; x;) {
        NUX_FACE *nx = x->next;
        f(x);
        if (!nx || nx == first)
            break;
        x = nx;
    }
}

template <class F> void nux_tss_each_te(NUX_FACE *face, F &&f)
{
    NUX_BOUNDARY *b0 = face->ob;
    for (NUX_BOUNDARY *b = b0; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            f(te);
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == b0)
            break;
    }
}

#endif
