// Plain-text mesh files: the vertex and face counts, one line of x y z per
// vertex, then one line per face of its corner count and vertex indices.
// Numbers use the C locale whatever the process locale.
#pragma once

#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Positions and triangles only. Nothing is written when the file cannot be
// opened.
MESHSMITH_API void meshWrite(const CompactMesh& mesh, const krOS::Filename& file);
// Replaces the whole mesh by what the file holds. A file that cannot be
// opened, or that is damaged (a bad number or count, an index outside the
// vertices, a face of other than three corners), leaves the mesh unchanged;
// the reason goes to the geometry debug channel.
MESHSMITH_API void meshRead(CompactMesh& mesh, const krOS::Filename& file);
// Vertices numbered in the order of the mesh's vertex list; faces of any
// corner count.
MESHSMITH_API void meshWrite(TopoMesh& mesh, const krOS::Filename& file);
// Adds the file's vertices and faces (three or more distinct corners, no
// directed edge twice) to the mesh and links twins; a damaged file adds
// nothing.
MESHSMITH_API void meshRead(TopoMesh& mesh, const krOS::Filename& file);

}  // namespace krGeom
