// A stitched tessellation as a CGAL surface mesh, for CGAL's mesh
// processing as the oracle of closure, orientation and volume.
#pragma once

#ifdef KR_HAVE_CGAL
#include <map>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include "NurbsKernel/C/tessellation/nux_tssmesh.h"

namespace nuxtsscgal {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;

// Vertices shared by pointer; false when CGAL refuses a polygon (a
// non-manifold edge).
inline bool to_cgal(const NUX_TSS_MESH *m, Mesh &out)
{
    std::map<const NUX_TSS_VERT *, Mesh::Vertex_index> ids;
    const NUX_TSS_VERT *v = m->vert0;
    for (int i = 0; i < m->num_vert; ++i, v = v->next)
        ids[v] = out.add_vertex(K::Point_3(v->xyz[0], v->xyz[1], v->xyz[2]));
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        std::vector<Mesh::Vertex_index> loop;
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
            loop.push_back(ids.at(e->vert[0]));
        if (out.add_face(loop) == Mesh::null_face())
            return false;
    }
    return true;
}

inline int euler(const Mesh &m)
{
    return int(m.number_of_vertices()) - int(m.number_of_edges()) + int(m.number_of_faces());
}

} // namespace nuxtsscgal
#endif
