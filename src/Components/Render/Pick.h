// Finds identified geometry under a pick point or inside a pick box: every
// output narrows the view to the pick region through a pick matrix and
// records one hit per strip, run of points or mesh that reaches it.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Render/Output.h"
#include "drawplane_export.h"

namespace krGeom {
class BoundingBox;
class Entity;
}  // namespace krGeom

namespace krRen {

class PickContext;

// One hit: the identifier of the geometry and, for meshes, the mesh, which
// is forgotten when it is destroyed.
class DRAWPLANE_API IntersectionRec : public ReferenceCount {
public:
    explicit IntersectionRec(const OutputId* id);

    const OutputId* getId() const { return m_id.get(); }
    krGeom::CompactMesh* getMesh() const { return m_mesh; }
    void setMesh(krGeom::CompactMesh* mesh);

protected:
    ~IntersectionRec() override;

private:
    struct MeshWatch : krRTB::SignalClient {
        IntersectionRec* owner = nullptr;
        void destroyed(krGeom::Entity* entity) { owner->meshDestroyed(entity); }
    };
    void meshDestroyed(krGeom::Entity* entity);

    kr::Reference<const OutputId> m_id;
    krGeom::CompactMesh* m_mesh;
    MeshWatch m_watch;
};

using IntersectionRecs = kr::vector<kr::Reference<IntersectionRec>>;

// A strip or run given point by point: the buffer takes exactly the count
// announced at the begin; excess points are dropped.
struct DRAWPLANE_API PickPointBuffer {
    PickPointBuffer() = default;
    PickPointBuffer(const PickPointBuffer&) = delete;
    PickPointBuffer& operator=(const PickPointBuffer&) = delete;
    ~PickPointBuffer();

    void begin(int count);
    void add(const float* point);
    void clear();

    float* points = nullptr;
    int capacity = 0;
    int expected = 0;
    int received = 0;
    bool open = false;
};

class DRAWPLANE_API LinePickOutput : public LineOutput {
public:
    explicit LinePickOutput(PickContext* context);

    void reset() override;
    void id(const OutputId* id) override;
    void lineStrip(int count, const float* points) override;
    void beginLineStrip(int count) override;
    void endLineStrip() override;
    void vertex3fv(const float* point) override;

    void setPickPoint(const krLinear::Point2& p);
    void setPickBox(const krLinear::Range2d& r);
    bool hit() const { return !m_hits.empty(); }
    const IntersectionRecs& hits() const { return m_hits; }
    int bufferCapacity() const { return m_buffer.capacity; }

private:
    PickContext* m_context;
    krLinear::ProjMatrix m_pick;
    PickPointBuffer m_buffer;
    kr::Reference<const OutputId> m_id;
    IntersectionRecs m_hits;
};

class DRAWPLANE_API MeshPickOutput : public MeshOutput {
public:
    explicit MeshPickOutput(PickContext* context);

    void reset() override;
    void id(const OutputId* id) override;
    void outputAll() override;
    void outputActive() override;
    void outputInactive() override;

    void setPickPoint(const krLinear::Point2& p);
    void setPickBox(const krLinear::Range2d& r);
    bool hit() const { return !m_hits.empty(); }
    const IntersectionRecs& hits() const { return m_hits; }
    // Quick rejection for callers: whether the box may reach the pick region.
    bool bboxClipTest(const krGeom::BoundingBox& box) const;

private:
    PickContext* m_context;
    krLinear::ProjMatrix m_pick;
    kr::Reference<const OutputId> m_id;
    IntersectionRecs m_hits;
};

class DRAWPLANE_API PointPickOutput : public PointOutput {
public:
    explicit PointPickOutput(PickContext* context);

    void reset() override;
    void setPointSize(float size) override;
    void id(const OutputId* id) override;
    void points(int count, const float* points) override;
    void beginPoints(int count) override;
    void endPoints() override;
    void vertex3fv(const float* point) override;

    void setPickPoint(const krLinear::Point2& p);
    void setPickBox(const krLinear::Range2d& r);
    bool hit() const { return !m_hits.empty(); }
    const IntersectionRecs& hits() const { return m_hits; }
    float getPointSize() const { return m_pointSize; }

private:
    void updatePickMatrix();

    PickContext* m_context;
    krLinear::Range2d m_region;
    krLinear::ProjMatrix m_pick;
    float m_pointSize;
    PickPointBuffer m_buffer;
    kr::Reference<const OutputId> m_id;
    IntersectionRecs m_hits;
};

class DRAWPLANE_API PickContext : public OutputContext {
public:
    PickContext();

    void id(const OutputId* id) override;

    // The current camera must be on the stack.
    void setPickPoint(const krLinear::Point2& p);
    void setPickBox(const krLinear::Range2d& r);
    bool hit() const;
    // Line hits, then mesh hits, then point hits, each in recording order.
    void getHits(IntersectionRecs& hits) const;

    LinePickOutput& lineOutput() { return static_cast<LinePickOutput&>(*m_lineOutput); }
    MeshPickOutput& meshOutput() { return static_cast<MeshPickOutput&>(*m_meshOutput); }
    PointPickOutput& pointOutput() { return static_cast<PointPickOutput&>(*m_pointOutput); }
    const LinePickOutput& lineOutput() const { return static_cast<const LinePickOutput&>(*m_lineOutput); }
    const MeshPickOutput& meshOutput() const { return static_cast<const MeshPickOutput&>(*m_meshOutput); }
    const PointPickOutput& pointOutput() const { return static_cast<const PointPickOutput&>(*m_pointOutput); }

    // The top camera; throws when the stack is empty.
    const krGeom::Camera& pickCamera() const;
};

}  // namespace krRen
