/*
 * Tests drawn geometry against a pick region by clipping it, and records the identifier of
 * whatever reaches it. PickContext hands the identifier and the region to its line, mesh and point
 * outputs; each keeps its own pick matrix and hit list. A drawing call combines the output's
 * transform with that matrix, runs a clip test and appends at most one IntersectionRec. A camera
 * must be current before the region is set, and an identifier must be set before drawing, since
 * geometry without one is skipped. The context finally merges the three lists.
 */
#include "Render/Pick.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Clip/Clip.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace krRen {

namespace {

// The output's transform, then the pick matrix (row vectors), in floats.
krLinear::ProjMatrixFlt pickClipMatrix(const krLinear::AffineMatrix& transform, const krLinear::ProjMatrix& pick)
{
    const krLinear::ProjMatrix t(transform);
    // The product is formed first and converted to floats afterwards, so the factors are not
    // rounded separately.
    return krLinear::ProjMatrixFlt(t * pick);
}

void pickRecordHit(IntersectionRecs& hits, const OutputId* id, krGeom::CompactMesh* mesh)
{
    // The record is reference counted with a protected destructor, so it is held by a Reference
    // from the start and shared with the list.
    kr::Reference<IntersectionRec> rec(new IntersectionRec(id));
    if (mesh)
        rec->setMesh(mesh);
    hits.push_back(rec);
}

}  // namespace

// ---- IntersectionRec ----------------------------------------------------------

IntersectionRec::IntersectionRec(const OutputId* id) : m_id(id), m_mesh(nullptr) { m_watch.owner = this; }

IntersectionRec::~IntersectionRec() = default;

void IntersectionRec::setMesh(krGeom::CompactMesh* mesh)
{
    // Leaving the old mesh's signal comes first; otherwise the old mesh's destruction would later
    // clear the pointer to the new one. Passing null just stops watching.
    if (m_mesh)
        m_mesh->destroyedSignal.disconnect(&m_watch);
    m_mesh = mesh;
    if (m_mesh)
        m_mesh->destroyedSignal.connect(&m_watch, &MeshWatch::destroyed);
}

// Reached through MeshWatch when the mesh goes away. The record stays in its hit list with its
// identifier, and getMesh() returns null from then on.
void IntersectionRec::meshDestroyed(krGeom::Entity*) { m_mesh = nullptr; }

// ---- PickPointBuffer ----------------------------------------------------------

PickPointBuffer::~PickPointBuffer() { delete[] points; }

// Starts a new run and discards one still open. Storage only grows: after begin(100), begin(10)
// keeps room for 100 points and sets expected to 10. A negative count acts as 0, so every point is
// dropped.
void PickPointBuffer::begin(int count)
{
    if (count < 0)
        count = 0;
    if (count > capacity) {
        // Allocating before deleting keeps the old array valid if new throws. Old coordinates are
        // not copied, because a new run overwrites them.
        float* grown = new float[3 * size_t(count)];
        delete[] points;
        points = grown;
        capacity = count;
    }
    expected = count;
    received = 0;
    open = true;
}

void PickPointBuffer::add(const float* point)
{
    // Points beyond the announced count, or outside a begin/end pair, are dropped.
    if (!open || received >= expected)
        return;
    std::memcpy(points + 3 * received, point, 3 * sizeof(float));
    ++received;
}

// Ends the run but keeps the array and its contents, which endLineStrip() and endPoints() rely on.
void PickPointBuffer::clear()
{
    expected = 0;
    received = 0;
    open = false;
}

// ---- LinePickOutput -----------------------------------------------------------

LinePickOutput::LinePickOutput(PickContext* context) : m_context(context), m_pick(1.0) {}

// Forgets hits, identifier and any open strip, but leaves m_pick alone, so the pick region
// outlives a reset.
void LinePickOutput::reset()
{
    LineOutput::reset();
    m_buffer.clear();
    m_id = nullptr;
    m_hits.clear();
}

void LinePickOutput::id(const OutputId* id) { m_id = id; }

void LinePickOutput::lineStrip(int count, const float* points)
{
    if (!m_id || count <= 0)
        return;
    // The strip is tested as connected segments, so a line crossing the region can hit with no
    // vertex inside it.
    krGeom::Clip::LineAlgorithm algorithm;
    if (algorithm.evaluateStrip(points, count, pickClipMatrix(m_transform, m_pick)))
        pickRecordHit(m_hits, m_id.get(), nullptr);
}

void LinePickOutput::beginLineStrip(int count) { m_buffer.begin(count); }

void LinePickOutput::endLineStrip()
{
    if (!m_buffer.open)
        return;
    // Only the points delivered take part when fewer came than announced.
    const int n = m_buffer.received;
    // The count had to be read first, since clear() zeroes it; the coordinates remain readable.
    // For example, begin(5) followed by 3 vertices tests 3 points.
    m_buffer.clear();
    lineStrip(n, m_buffer.points);
}

void LinePickOutput::vertex3fv(const float* point) { m_buffer.add(point); }

void LinePickOutput::setPickPoint(const krLinear::Point2& p) { m_context->pickCamera().getPickMatrix(p, m_pick, 4.0); }

void LinePickOutput::setPickBox(const krLinear::Range2d& r) { m_context->pickCamera().getPickMatrix(r, m_pick); }

// ---- MeshPickOutput -----------------------------------------------------------

MeshPickOutput::MeshPickOutput(PickContext* context) : m_context(context), m_pick(1.0) {}

void MeshPickOutput::reset()
{
    MeshOutput::reset();
    m_id = nullptr;
    m_hits.clear();
}

void MeshPickOutput::id(const OutputId* id) { m_id = id; }

// Without an identifier this returns before the mesh check, so a missing mesh throws only when
// there is something to record.
void MeshPickOutput::outputAll()
{
    if (!m_id)
        return;
    if (!m_mesh)
        throw std::logic_error("MeshPickOutput: no mesh set");
    const krLinear::ProjMatrixFlt clip = pickClipMatrix(m_transform, m_pick);
    bool met;
    // Filled meshes are tested by their triangles, others by their lines, so a pick in the middle
    // of an unfilled face need not hit.
    if (m_filled) {
        krGeom::Clip::TriangleAlgorithm algorithm;
        met = algorithm.evaluateMesh(*m_mesh, clip);
    } else {
        krGeom::Clip::LineAlgorithm algorithm;
        met = algorithm.evaluateMesh(*m_mesh, clip);
    }
    // One record stands for the whole mesh however many faces meet the region. The const is cast
    // away because the record connects to the mesh's destroyedSignal.
    if (met)
        pickRecordHit(m_hits, m_id.get(), const_cast<krGeom::CompactMesh*>(m_mesh));
}

void MeshPickOutput::outputActive() {}

void MeshPickOutput::outputInactive() {}

// Uses the same combined matrix as outputAll(), so set the transform and pick region before
// asking.
bool MeshPickOutput::bboxClipTest(const krGeom::BoundingBox& box) const
{
    return krGeom::bboxClipTest(box, pickClipMatrix(m_transform, m_pick));
}

void MeshPickOutput::setPickPoint(const krLinear::Point2& p) { m_context->pickCamera().getPickMatrix(p, m_pick, 4.0); }

void MeshPickOutput::setPickBox(const krLinear::Range2d& r) { m_context->pickCamera().getPickMatrix(r, m_pick); }

// ---- PointPickOutput ----------------------------------------------------------

PointPickOutput::PointPickOutput(PickContext* context)
    : m_context(context), m_region(krLinear::Point2(0.0, 0.0), krLinear::Point2(0.0, 0.0)), m_pick(1.0),
      m_pointSize(0.0f)
{
}

void PointPickOutput::reset()
{
    PointOutput::reset();
    m_buffer.clear();
    m_id = nullptr;
    m_hits.clear();
    m_pointSize = 1.0f;
}

// The size widens the pick tolerance, so the matrix is rebuilt from the stored region.
void PointPickOutput::setPointSize(float size)
{
    m_pointSize = size;
    updatePickMatrix();
}

void PointPickOutput::id(const OutputId* id) { m_id = id; }

void PointPickOutput::points(int count, const float* points)
{
    if (!m_id || count <= 0)
        return;
    if (krGeom::Clip::clipVertices(points, count, pickClipMatrix(m_transform, m_pick)) == krGeom::Clip::kClipInside)
        pickRecordHit(m_hits, m_id.get(), nullptr);
}

void PointPickOutput::beginPoints(int count) { m_buffer.begin(count); }

void PointPickOutput::endPoints()
{
    if (!m_buffer.open)
        return;
    const int n = m_buffer.received;
    m_buffer.clear();
    points(n, m_buffer.points);
}

void PointPickOutput::vertex3fv(const float* point) { m_buffer.add(point); }

void PointPickOutput::setPickPoint(const krLinear::Point2& p)
{
    // A point is kept as a region of zero size, which updatePickMatrix() recognises; storing it
    // lets a later size change rebuild the matrix.
    m_region = krLinear::Range2d(p, p);
    updatePickMatrix();
}

void PointPickOutput::setPickBox(const krLinear::Range2d& r)
{
    m_region = r;
    updatePickMatrix();
}

void PointPickOutput::updatePickMatrix()
{
    // Before any pick region is set there is nothing to narrow to.
    if (!m_context->getCamera())
        return;
    // Only a region negligible in both directions counts as a point. Its tolerance is half the
    // point size plus 4: size 10 gives 9. A box 5 wide and 0 high still takes the box branch.
    const krLinear::Point2 size = m_region.size();
    if (std::fabs(size[0]) <= krLinear::epsilonTol && std::fabs(size[1]) <= krLinear::epsilonTol)
        m_context->pickCamera().getPickMatrix(m_region.min(), m_pick, double(m_pointSize) * 0.5 + 4.0);
    else
        m_context->pickCamera().getPickMatrix(m_region, m_pick);
}

// ---- PickContext --------------------------------------------------------------

PickContext::PickContext()
    : OutputContext(ePickMode, new LinePickOutput(this), new MeshPickOutput(this), new PointPickOutput(this))
{
    // The outputs received this before the base was built; their constructors only store the
    // pointer.
    OutputContext::setTransform(krLinear::AffineMatrix(1.0));
}

void PickContext::id(const OutputId* id)
{
    m_lineOutput->id(id);
    m_meshOutput->id(id);
    m_pointOutput->id(id);
}

const krGeom::Camera& PickContext::pickCamera() const
{
    const krGeom::Camera* camera = getCamera();
    if (!camera)
        throw std::logic_error("PickContext: no camera on the stack");
    return *camera;
}

void PickContext::setPickPoint(const krLinear::Point2& p)
{
    // Called for its exception: with no camera it throws before any output has changed.
    pickCamera();
    lineOutput().setPickPoint(p);
    meshOutput().setPickPoint(p);
    pointOutput().setPickPoint(p);
}

void PickContext::setPickBox(const krLinear::Range2d& r)
{
    pickCamera();
    lineOutput().setPickBox(r);
    meshOutput().setPickBox(r);
    pointOutput().setPickBox(r);
}

bool PickContext::hit() const { return lineOutput().hit() || meshOutput().hit() || pointOutput().hit(); }

void PickContext::getHits(IntersectionRecs& hits) const
{
    // Earlier contents of the caller's list are dropped. The records themselves are shared, so a
    // mesh destroyed later is forgotten here too.
    hits.clear();
    for (const IntersectionRecs* list : {&lineOutput().hits(), &meshOutput().hits(), &pointOutput().hits()})
        for (const kr::Reference<IntersectionRec>& rec : *list)
            hits.push_back(rec);
}

}  // namespace krRen
