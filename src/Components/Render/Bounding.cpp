/*
 * Gathers the bounds of lines, meshes and points into one box instead of drawing them. Each output
 * first builds a box in local coordinates, then hands it with its own transform to the shared
 * context, which moves it and extends the accumulated box. Streamed lines and points need a begin
 * call, then their vertices, then an end call, because only the end passes the box on. The same
 * file tests a transformed mesh box against a frustum.
 */
#include "Render/Bounding.h"

#include <stdexcept>

#include "Base/Linear/Range.h"
#include "GeometryAlgorithms/Spatial/BoxTests.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Frustum.h"

namespace krRen {

namespace {

// Reads tightly packed x, y, z triples, so point 2 uses floats 6, 7 and 8. It only extends, so the
// caller must invalidate the box first to start a new set; a count of zero leaves the box as it
// was.
void boundingExtendByPoints(krGeom::BoundingBox& box, int count, const float* points)
{
    for (int i = 0; i < count; ++i)
        box.extend(krLinear::PointFlt(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
}

}  // namespace

// ---- BoundingContext ----------------------------------------------------------

BoundingContext::BoundingContext()
    : OutputContext(eBoundingMode, new LineBoundingOutput(this), new MeshBoundingOutput(this),
                    new PointBoundingOutput(this))
{
    // An invalid box stands for "nothing measured yet"; without this, a default box could count as
    // geometry.
    m_box.setInvalid();
    OutputContext::setTransform(krLinear::AffineMatrix(1.0));
}

// All three outputs end here. A local box from 0 to 1 in x, moved by 5 along x, extends the total
// to cover 5 to 6.
void BoundingContext::addLocalBox(const krGeom::BoundingBox& local, const krLinear::AffineMatrix& transform)
{
    // An empty strip or point set leaves its box invalid and must not affect the total.
    if (!local.isValid())
        return;
    krGeom::BoundingBox moved(local);
    moved.transform(transform);
    m_box.extend(moved);
}

// ---- LineBoundingOutput -------------------------------------------------------

LineBoundingOutput::LineBoundingOutput(BoundingContext* context) : m_context(context) { m_current.setInvalid(); }

// Drops vertices collected since the last begin, but leaves what the context has already
// accumulated.
void LineBoundingOutput::reset()
{
    LineOutput::reset();
    m_current.setInvalid();
}

void LineBoundingOutput::lineStrip(int count, const float* points)
{
    m_current.setInvalid();
    boundingExtendByPoints(m_current, count, points);
    endLineStrip();
}

void LineBoundingOutput::beginLineStrip(int) { m_current.setInvalid(); }

// The transform is read here and not per vertex, so the one in force at the end applies to the
// whole strip. The local box is not cleared; the next begin does that.
void LineBoundingOutput::endLineStrip() { m_context->addLocalBox(m_current, m_transform); }

void LineBoundingOutput::vertex3fv(const float* point) { boundingExtendByPoints(m_current, 1, point); }

// ---- MeshBoundingOutput -------------------------------------------------------

MeshBoundingOutput::MeshBoundingOutput(BoundingContext* context) : m_context(context) {}

void MeshBoundingOutput::reset() { MeshOutput::reset(); }

void MeshBoundingOutput::outputAll()
{
    // A missing mesh is an error for the caller, unlike an empty strip, which is silently skipped.
    if (!m_mesh)
        throw std::logic_error("MeshBoundingOutput: no mesh set");
    krGeom::BoundingBox box;
    m_mesh->getBoundingBox(box);
    m_context->addLocalBox(box, m_transform);
}

// Active and inactive parts are not told apart: either call measures the whole mesh.
void MeshBoundingOutput::outputActive() { outputAll(); }

void MeshBoundingOutput::outputInactive() { outputAll(); }

// ---- PointBoundingOutput ------------------------------------------------------

PointBoundingOutput::PointBoundingOutput(BoundingContext* context) : m_context(context) { m_current.setInvalid(); }

void PointBoundingOutput::reset()
{
    PointOutput::reset();
    m_current.setInvalid();
}

void PointBoundingOutput::points(int count, const float* points)
{
    m_current.setInvalid();
    boundingExtendByPoints(m_current, count, points);
    endPoints();
}

void PointBoundingOutput::beginPoints(int) { m_current.setInvalid(); }

// As with strips, the transform at this moment moves all the points collected since beginPoints().
void PointBoundingOutput::endPoints() { m_context->addLocalBox(m_current, m_transform); }

void PointBoundingOutput::vertex3fv(const float* point) { boundingExtendByPoints(m_current, 1, point); }

// ---- intersectBoxFrustum ------------------------------------------------------

bool intersectBoxFrustum(const krLinear::AffineMatrix& transform, const krGeom::CompactMesh& mesh,
                         const krGeom::Frustum& frustum)
{
    // The test uses the box and not the triangles, so it can return true for a mesh of which no
    // triangle meets the frustum.
    krLinear::Range3d range;
    mesh.getBoundingBox(range);
    // A mesh without vertices occupies no space.
    if (range.isUnbounded())
        return false;
    krGeom::BoundingBox box;
    box = range;
    box.transform(transform);
    return krGeom::intersects(box, frustum);
}

}  // namespace krRen
