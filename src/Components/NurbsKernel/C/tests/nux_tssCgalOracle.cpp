// The CGAL side of nux_tssCgalTestUtil.h (see there why it stands alone).
#include "nux_tssCgalTestUtil.h"

#ifdef KR_HAVE_CGAL
#include <unordered_map>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

namespace nuxtsscgal {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;

bool tsscgal_to_mesh(const NUX_TSS_MESH *m, Mesh &out)
{
    // Keyed by address, not position: two vertices at the same place stay apart, so a seam that
    // was not stitched shows up as open.
    std::unordered_map<const NUX_TSS_VERT *, Mesh::Vertex_index> ids;
    ids.reserve(size_t(m->num_vert));
    const NUX_TSS_VERT *v = m->vert0;
    // The walk is bounded by the count and not by a null link, so num_vert must match the list.
    for (int i = 0; i < m->num_vert; ++i, v = v->next)
        ids[v] = out.add_vertex(K::Point_3(v->xyz[0], v->xyz[1], v->xyz[2]));
    const NUX_TSS_POLY *p = m->poly0;
    std::vector<Mesh::Vertex_index> loop;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        loop.clear();
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
            // Each edge gives its start vertex, so following pnext yields every corner once. A
            // vertex that is not in the mesh's own list fails the conversion.
            auto at = ids.find(e->vert[0]);
            if (at == ids.end())
                return false;
            loop.push_back(at->second);
        }
        // CGAL returns the null face when a polygon would break the manifold, for example as the
        // third one on an edge.
        if (out.add_face(loop) == Mesh::null_face())
            return false;
    }
    return true;
}

} // namespace

Verdict judge(const NUX_TSS_MESH *m, bool check_self)
{
    namespace PMP = CGAL::Polygon_mesh_processing;
    // The defaults are the answer for a null or refused mesh.
    Verdict out;
    Mesh cm;
    if (!m || !tsscgal_to_mesh(m, cm))
        return out;
    out.manifold = true;
    out.closed = CGAL::is_closed(cm);
    // CGAL counts an edge once for both its sides; a cube gives 8 - 12 + 6 = 2.
    out.euler = int(cm.number_of_vertices()) - int(cm.number_of_edges()) + int(cm.number_of_faces());
    // Orientation is defined only for a closed mesh, so an open one keeps outward false.
    if (out.closed)
        out.outward = PMP::is_outward_oriented(cm);
    if (check_self)
        out.self_intersects = PMP::does_self_intersect(cm);
    out.volume = CGAL::to_double(PMP::volume(cm));
    return out;
}

} // namespace nuxtsscgal
#endif
