// Debug dumps in the plain-text "tesselation" format: curve runs, face and
// shell tessellations, compact meshes and the input loops of the
// constrained triangulation. Numbers are written in the C numeric locale.
#pragma once

#include <cstdio>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}

struct nux_shell;

namespace krTess {

class CurveData;
class FaceData;
struct CompactFaceData;

// Append one run: vertex i = the point (z = 0 for 2D) with parameter i.
FACETOR_API void pointsToData(const kr::vector<krLinear::Point2>& points, CurveData& data);
FACETOR_API void pointsToData(const kr::vector<krLinear::Point>& points, CurveData& data);

// The FILE* forms write nothing for a null file; the file-name forms write
// nothing when the file cannot be opened.
FACETOR_API void write_pallix_tt_curve_tess(FILE* file, const CurveData& data);
FACETOR_API void write_pallix_tt_curve_tess(FILE* file, const CurveData& data, const krLinear::AffineMatrix& matrix,
                                            bool untransformed);
FACETOR_API void write_pallix_tt_curve_tess(const char* fileName, const CurveData& data);
FACETOR_API void draw_pallix_tt_curve_tess(const CurveData& data);

FACETOR_API void write_pallix_tt_face_tess(FILE* file, const kr::vector<FaceData*>& faces);
FACETOR_API void write_pallix_tt_face_tess(FILE* file, const FaceData* face);
FACETOR_API void write_pallix_tt_face_tess(FILE* file, const kr::vector<CompactFaceData*>& faces,
                                           const krLinear::AffineMatrix& matrix, bool untransformed);
FACETOR_API void write_pallix_tt_face_tess(FILE* file, const kr::vector<CompactFaceData*>& faces);
FACETOR_API void write_pallix_tt_face_tess(const char* fileName, const kr::vector<FaceData*>& faces);
FACETOR_API void write_pallix_tt_face_tess(const char* fileName, const FaceData* face);
FACETOR_API void write_pallix_tt_face_tess(const char* fileName, const kr::vector<CompactFaceData*>& faces);

FACETOR_API void write_pallix_tt_cdt_boundaries(const char* fileName, const kr::vector<krLinear::Point2>& points,
                                                const kr::vector<int>& loopIndices,
                                                const kr::vector<int>& loopSizes);
FACETOR_API void write_pallix_tt_compact_mesh(const char* fileName, const krGeom::CompactMesh& mesh);

// Kernel objects of a shell through the kernel's object writer: every face's
// surface and trimming curves, or the model-space edge of every trimming
// edge that has one.
FACETOR_API void writeShellFaceObjects(const char* fileName, nux_shell* shell);
FACETOR_API void writeShellTrimEdges(const char* fileName, nux_shell* shell);

}  // namespace krTess
