// The unit meshes the transform handles are drawn from, built once per
// process and shared by every handle, and the alpha masks their rods and
// arcs carry. Callers place the meshes with their draw items' transforms
// and never change them.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "curvewright_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krImage {
class Image;
}

namespace epCommonModel {

// A rod of radius 0.025 along X from -0.5 to 0.5.
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormLine();
// A cone along +X: base radius 1 at the origin, apex at (1, 0, 0).
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormCone();
// The cube [-0.5, 0.5]^3.
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormCube();
// The square [-0.5, 0.5]^2 in z = 0.
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormSquare();
// The L-shaped bracket of that square beyond the inner corner (0.25, 0.25).
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormSquareCorner();
// The unit sphere.
CURVEWRIGHT_API kr::Reference<krGeom::CompactMesh> getXFormSphere();

// The named image of the group "ui|epCommonModel|XFormManip" as a white
// mask: alpha 255 - (r + g + b) / 3. The mask is a copy made once per
// source image, so other resources that share the file keep its colours.
// Borrowed, valid to the end of the process; null when the image is missing.
CURVEWRIGHT_API krImage::Image* loadMask(const krString::CString& name);

}  // namespace epCommonModel
