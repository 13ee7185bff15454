// Moving the vertices of a point set onto a surface, a trimmed face or a
// triangle mesh at the (u, v) each vertex carries.
#pragma once

#include "facetor_export.h"

struct nux_face;
struct nux_surface;

namespace krString {
class CString;
}
namespace krGeom {
class BitVector;
class CompactMesh;
class GridMesh;
class PointMesh;
}  // namespace krGeom
namespace krNUX {
class nuxCompactSurface;
}

namespace krTess {

// The (u, v) of each vertex is the two-float channel uvName. With inside
// given, vertices outside the trimmed face keep (0, 0, 0) and the normal
// (0, 0, -1) and their bits stay clear; without it every vertex is
// evaluated. Returns the number of vertices placed.
FACETOR_API int sampleFace(const nux_face* face, krGeom::PointMesh& points, const krString::CString& uvName,
                           bool withNormals, bool flipNormals, krGeom::BitVector* inside);
// Every vertex is evaluated; a bit is set when its (u, v) lies in the domain.
FACETOR_API void sampleSurface(const krNUX::nuxCompactSurface& surface, krGeom::PointMesh& points,
                               const krString::CString& uvName, bool withNormals, bool flipNormals,
                               krGeom::BitVector* inside);
FACETOR_API void sampleSurface(const nux_surface* surface, krGeom::PointMesh& points, const krString::CString& uvName,
                               bool withNormals, bool flipNormals, krGeom::BitVector* inside);
// Each grid point over the source's UV range takes the values of the largest
// (in parameter space) source triangle covering it. Returns the number of
// grid points covered; 0 without UVs on the source.
FACETOR_API int sampleMesh(krGeom::CompactMesh* source, krGeom::GridMesh& grid, const krString::CString& uvName,
                           bool withNormals, bool flipNormals, krGeom::BitVector* covered);

}  // namespace krTess
