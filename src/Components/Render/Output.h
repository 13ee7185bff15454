// Draw, measure and pick through one description: line, mesh and point
// outputs, the context bundling one of each with a camera stack, the
// identifier marking pickable geometry and the counted base of shared
// render objects.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Render/RenderState.h"
#include "drawplane_export.h"

namespace krGeom {
class Camera;
class CompactMesh;
}  // namespace krGeom

namespace krRen {

class LineStyle;
class StateMachine;

// Counts live instances process-wide; copies count as new instances.
class DRAWPLANE_API ReferenceCount : public kr::ReferenceCount {
public:
    // The number is a snapshot; other threads may change it before the caller uses it.
    static int numberOfActiveObjects();
    // Does nothing, so callers get the number of live objects but no list of them.
    static void listActiveObjects() {}
    void getTypeName(krString::CString& out) const;
    krString::CString getTypeName() const;

protected:
    ReferenceCount();
    ReferenceCount(const ReferenceCount& other);
    // Assignment creates no object, so the live count stays the same. The base class's assignment
    // isn't called either: references to the target still belong to the target, whatever is
    // assigned to it.
    ReferenceCount& operator=(const ReferenceCount&) { return *this; }
    ~ReferenceCount() override;
};

// Marks geometry as pickable; released through its count.
class DRAWPLANE_API OutputId : public ReferenceCount {
public:
    OutputId() = default;

protected:
    // Protected, so an identifier can't be a local variable or be deleted directly by the code
    // that uses it.
    ~OutputId() override = default;
};

// Takes line strips either whole through lineStrip or vertex by vertex between beginLineStrip and
// endLineStrip. It stores a transform but neither colour nor style, so a backend that needs those
// keeps them itself.
class DRAWPLANE_API LineOutput {
public:
    LineOutput();
    LineOutput(const LineOutput&) = default;
    LineOutput& operator=(const LineOutput&) = default;

    virtual ~LineOutput();
    virtual void reset();
    virtual void setColour(const Color8& colour);
    virtual void setColour(float red, float green, float blue, float alpha);
    virtual void getColour(float& red, float& green, float& blue, float& alpha);
    virtual void setStyle(const LineStyle& style);
    virtual void id(const OutputId* id);
    virtual void lineStrip(int count, const float* points) = 0;
    virtual void beginLineStrip(int count) = 0;
    virtual void endLineStrip() = 0;
    virtual void vertex3fv(const float* point) = 0;
    virtual void vertexColour(float red, float green, float blue, float alpha);

    // Replaces the stored matrix instead of multiplying onto it, so nested transforms must be
    // combined by the caller. It isn't virtual: a backend gets no notice of the change and has to
    // read m_transform when it draws.
    void setTransform(const krLinear::AffineMatrix& m) { m_transform = m; }
    const krLinear::AffineMatrix& getTransform() const { return m_transform; }
    // These three helpers aren't virtual; a backend that implements vertex3fv receives all of them
    // as floats.
    void vertex3f(float x, float y, float z);
    void vertex3d(double x, double y, double z);
    void vertex3dv(const double* point);

protected:
    krLinear::AffineMatrix m_transform;
};

// The setters only record the mesh and how to draw it, and the three pure virtual output methods
// do the drawing from that state. Settings therefore have to be in place before an output call.
class DRAWPLANE_API MeshOutput {
public:
    MeshOutput();
    MeshOutput(const MeshOutput&) = default;
    MeshOutput& operator=(const MeshOutput&) = default;

    virtual ~MeshOutput();
    virtual void reset();
    virtual void setMesh(const krGeom::CompactMesh* mesh);
    virtual void setColour(const Color8& colour);
    virtual void setStyle(const LineStyle& style);
    virtual void id(const OutputId* id);
    virtual void outputAll() = 0;
    virtual void outputActive() = 0;
    virtual void outputInactive() = 0;

    void setTransform(const krLinear::AffineMatrix& m) { m_transform = m; }
    void setStride(float stride) { m_stride = stride; }
    void setFilled(bool filled) { m_filled = filled; }
    void supressFilledMeshes(bool suppress) { m_suppressFilled = suppress; }

    const krGeom::CompactMesh* getMesh() const { return m_mesh; }
    const krLinear::AffineMatrix& getTransform() const { return m_transform; }
    float getStride() const { return m_stride; }
    bool isFilled() const { return m_filled; }
    bool isSuppressingFilledMeshes() const { return m_suppressFilled; }

protected:
    // Not owned, so the mesh must live as long as it is set here. It is null before the first
    // setMesh and again after reset, and getMesh then returns null.
    const krGeom::CompactMesh* m_mesh;
    krLinear::AffineMatrix m_transform;
    float m_stride;
    bool m_filled;
    bool m_suppressFilled;
};

// Takes points as a whole array through points, or one at a time between beginPoints and
// endPoints. As with lines, only the transform is stored here.
class DRAWPLANE_API PointOutput {
public:
    PointOutput();
    PointOutput(const PointOutput&) = default;
    PointOutput& operator=(const PointOutput&) = default;

    virtual ~PointOutput();
    virtual void reset();
    virtual void setColour(const Color8& colour);
    virtual void setColour(float red, float green, float blue, float alpha);
    virtual void setPointSize(float size);
    virtual void id(const OutputId* id);
    // Three floats belong to each point, so a count of 2 reads six. The float overload of point
    // comes here with a count of 1.
    virtual void points(int count, const float* points) = 0;
    virtual void beginPoints(int count) = 0;
    virtual void endPoints() = 0;
    virtual void vertex3fv(const float* point) = 0;

    void setTransform(const krLinear::AffineMatrix& m) { m_transform = m; }
    const krLinear::AffineMatrix& getTransform() const { return m_transform; }
    void point(const float* point);
    void point(const double* point);
    void vertex3f(float x, float y, float z);
    void vertex3d(double x, double y, double z);
    void vertex3dv(const double* point);

protected:
    krLinear::AffineMatrix m_transform;
};

// The values skip 2, so they don't work as indices into a table of three entries.
enum OutputMode : int32_t { eDrawMode = 0, ePickMode = 1, eBoundingMode = 3 };

// Drawing code works against this class, and the derived context decides by its choice of outputs
// whether geometry is drawn, picked or measured. The protected constructor means a context exists
// only as part of a derived class.
class DRAWPLANE_API OutputContext {
public:
    // A copy would delete the same outputs a second time.
    OutputContext(const OutputContext&) = delete;
    OutputContext& operator=(const OutputContext&) = delete;

    virtual ~OutputContext();
    virtual void id(const OutputId* id);
    virtual void pushCamera(krGeom::Camera* camera);
    virtual void popCamera();

    OutputMode mode() const { return m_mode; }
    // The accessors and setTransform dereference without a test, so a derived class has to pass
    // three non-null outputs.
    LineOutput& lineOutput() { return *m_lineOutput; }
    MeshOutput& meshOutput() { return *m_meshOutput; }
    PointOutput& pointOutput() { return *m_pointOutput; }
    const LineOutput& lineOutput() const { return *m_lineOutput; }
    const MeshOutput& meshOutput() const { return *m_meshOutput; }
    const PointOutput& pointOutput() const { return *m_pointOutput; }
    void setTransform(const krLinear::AffineMatrix& m);
    bool highlighting() const { return m_highlighting; }
    void setHighlighting(bool on) { m_highlighting = on; }
    bool rollover() const { return m_rollover; }
    void setRollover(bool on) { m_rollover = on; }
    // Null when the stack is empty. Otherwise the camera stays owned by the context and is valid
    // until the matching popCamera.
    krGeom::Camera* getCamera() const;
    StateMachine* getStateMachine() const { return m_stateMachine; }

protected:
    // Takes ownership of the three outputs.
    OutputContext(OutputMode mode, LineOutput* line, MeshOutput* mesh, PointOutput* point);
    // Stores the pointer without taking ownership, so the machine must outlive its use through
    // this context.
    void setStateMachine(StateMachine* machine) { m_stateMachine = machine; }

    LineOutput* m_lineOutput;
    MeshOutput* m_meshOutput;
    PointOutput* m_pointOutput;
    OutputMode m_mode;
    bool m_highlighting;
    bool m_rollover;
    // Clones made by pushCamera, with the current camera last.
    kr::vector<krGeom::Camera*> m_cameras;
    // Null until a derived class calls setStateMachine, so users of getStateMachine have to allow
    // for null.
    StateMachine* m_stateMachine;
};

}  // namespace krRen
