// OBJ text files: positions, vertex normals, texture coordinates and
// polygon faces (fanned into triangles). Normals and texture coordinates
// are per vertex in a compact mesh, so the reader folds the file's
// per-corner values into area-weighted means. Numbers use the C locale
// whatever the process locale.
#pragma once

#include "Base/OS/Filename.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Positions, normals and UVs when present, and triangles; false when the
// file cannot be written.
MESHSMITH_API bool meshWriteObj(const CompactMesh& mesh, const krOS::Filename& file);
// Replaces the vertices and triangles; false (mesh unchanged) only when the
// file cannot be opened. A face naming a vertex outside the file, or with a
// corner that cannot be read, loses the triangles that use that corner; a
// normal or texture number outside the file only drops that value.
// Relative (negative) numbers are not accepted.
MESHSMITH_API bool meshReadObj(CompactMesh& mesh, const krOS::Filename& file);

}  // namespace krGeom
