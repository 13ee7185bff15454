// The backend of the render abstraction: a state machine that keeps no
// render state, a draw context whose outputs draw straight onto a device,
// and the three draw outputs. Every drawing call switches the draw
// manager's setting off, puts the device's world matrix times the output's
// transform on the device, draws, and restores both.
#pragma once

#include <cstdint>

#include "Render/Backend/Device.h"
#include "Render/LineStyle.h"
#include "Render/Output.h"
#include "Render/RenderState.h"
#include "qrvdraw_export.h"

namespace krLinear {
class Normal;
class Point;
}  // namespace krLinear

namespace krRen {

// Kind of line drawing of a mesh: 0 opaque, 1 transparent, 2 lowest priority.
enum LineDrawType : int32_t { eOpaqueLines = 0, eTransparentLines = 1, eBackgroundLines = 2 };
using WireframePriority = int32_t;

// Hands the device to the outputs and otherwise satisfies the StateMachine interface. It tracks
// just the matrix mode and the push depths. It keeps a pointer to the device, which must therefore
// outlive the machine and what is built on it.
class QRVDRAW_API QRVMachine : public StateMachine {
public:
    explicit QRVMachine(krQRV::Device& device);
    QRVMachine(const QRVMachine&) = default;
    ~QRVMachine() override;

    krQRV::Device& device() const { return *m_device; }
    MatrixMode currentMatrixMode() const { return m_mode; }
    // Pushes minus pops in that mode, and 0 for a mode without a counter.
    int pushDepth(MatrixMode mode) const { return mode >= 0 && mode < 3 ? m_depth[mode] : 0; }

private:
    // The overrides are private, so code that holds a QRVMachine by its own type cannot call them.
    void matrixMode(MatrixMode mode) override;
    void loadMatrix(const krLinear::AffineMatrix& m) override;
    void loadMatrix(const krLinear::ProjMatrix& m) override;
    void multMatrix(const krLinear::AffineMatrix& m) override;
    void multMatrix(const krLinear::ProjMatrix& m) override;
    void pushMatrix() override;
    void popMatrix() override;
    void setColor(const Color8& c) override;
    void setColor(float red, float green, float blue, float alpha) override;
    void setLineStyle(const LineStyle& style) override;
    void processWinding(const RasterizerState& s) override;
    void processCullMode(const RasterizerState& s) override;
    void processCullEnable(const RasterizerState& s) override;
    void processPolygonMode(const RasterizerState& s) override;
    void processPointSize(const RasterizerState& s) override;
    void processLineWidth(const RasterizerState& s) override;
    void processDepthComparison(const DepthStencilState& s) override;
    void processDepthTest(const DepthStencilState& s) override;
    void processDepthWrite(const DepthStencilState& s) override;
    void processBlendFactors(const BlendState& s) override;
    void processBlendOperation(const BlendState& s) override;
    void processBlendEnable(const BlendState& s) override;

    krQRV::Device* m_device;
    MatrixMode m_mode;
    // One counter for each matrix mode from 0 to 2, indexed by the mode's value.
    int32_t m_depth[3];
};

// The frame every drawing call runs in; points keep it open from
// beginPoints to endPoints.
class QRVDRAW_API QRVDrawFrame {
public:
    QRVDrawFrame() = default;
    // Pair each open with a close on the same device: the frame does not remember which device it
    // changed, and its destructor restores nothing.
    void open(krQRV::Device& device, const krLinear::AffineMatrix& transform);
    void close(krQRV::Device& device);
    bool isOpen() const { return m_open; }

private:
    // The device's world matrix from before open; meaningful only while the frame is open, and all
    // zeros until the first one.
    krQRV::DevMatrix m_saved{};
    // The draw manager's setting as open found it, which decides whether close may turn it on
    // again.
    bool m_switchWasOn = false;
    bool m_open = false;
};

// An output's colour: red, green, blue, alpha; bytes become byte / 255.
struct QRVDRAW_API QRVColour {
    // Opaque black, the same as the stock solid effect, so an output and its solid instance agree
    // even before the first setColour.
    float c[4] = {0, 0, 0, 1};
    // Values are stored as given, without clamping to 0 to 1.
    void set(float red, float green, float blue, float alpha);
    void set(const Color8& colour);
    void get(float& red, float& green, float& blue, float& alpha) const;
};

// Draws line strips, either from a ready array or collected point by point between beginLineStrip
// and endLineStrip. Collected points reach the device only at the end, so the colour and transform
// in force at endLineStrip apply to the whole strip.
class QRVDRAW_API LineDrawOutput : public LineOutput {
public:
    // The machine must be a QRVMachine (std::invalid_argument otherwise).
    explicit LineDrawOutput(StateMachine& machine);
    LineDrawOutput(const LineDrawOutput& other);
    LineDrawOutput& operator=(const LineDrawOutput& other);
    ~LineDrawOutput() override;

    void reset() override;
    void setColour(const Color8& colour) override;
    void setColour(float red, float green, float blue, float alpha) override;
    void getColour(float& red, float& green, float& blue, float& alpha) override;
    void setStyle(const LineStyle& style) override;
    void lineStrip(int count, const float* points) override;
    // The count is an upper limit: further points are ignored, and fewer are drawn as a shorter
    // strip. Zero or less opens no strip.
    void beginLineStrip(int count) override;
    void endLineStrip() override;
    void vertex3fv(const float* point) override;
    // Has no effect: a strip is drawn with one effect, which holds a single colour.
    void vertexColour(float red, float green, float blue, float alpha) override;
    virtual void setPriority(WireframePriority priority);
    // Draws with the effect, or the solid instance when it is null.
    virtual void lineStrip(int count, const float* points, krQRV::DevEffectInstance* effect);
    // The versions without an effect forward to these with null, and ending a strip goes through
    // lineStrip, so an override of the three-argument lineStrip sees collected strips too.
    virtual void endLineStrip(krQRV::DevEffectInstance* effect);

    void infiniteLine(const krLinear::Point& point, const krLinear::Normal& direction);

    // The instance used when no effect is given. Parameters changed through it, such as the width,
    // hold for later strips; setColour overwrites only its colour and opacity.
    krQRV::DevEffectInstance* solidInstance() const { return m_solid.get(); }
    const LineStyle& getStyle() const { return m_style; }
    int announcedCount() const { return m_announced; }
    bool stripOpen() const { return m_buffer != nullptr; }

private:
    void dropStrip();

    // Declared ahead of the solid instance, so the machine is checked before that instance is
    // created.
    krQRV::Device* m_device;
    QRVDrawFrame m_frame;
    kr::Reference<krQRV::DevEffectInstance> m_solid;
    // Kept beside the solid instance so that getColour can answer without looking up effect
    // parameters.
    QRVColour m_colour;
    LineStyle m_style;
    int m_announced;
    // Points received so far, never more than m_announced.
    int m_count;
    // Owned by this output and non-null exactly while a strip is open; room for 3 * m_announced
    // floats.
    float* m_buffer;
};

// Draws the current mesh as filled triangles in one colour. outputAll is the only output call that
// draws; the active and inactive variants do nothing.
class QRVDRAW_API MeshDrawOutput : public MeshOutput {
public:
    explicit MeshDrawOutput(StateMachine& machine);
    MeshDrawOutput(const MeshDrawOutput& other) = default;
    MeshDrawOutput& operator=(const MeshDrawOutput& other) = default;
    ~MeshDrawOutput() override;

    void reset() override;
    // Stores the mesh through the base class and puts the priority back to 3.
    void setMesh(const krGeom::CompactMesh* mesh) override;
    void setColour(const Color8& colour) override;
    void setStyle(const LineStyle& style) override;
    void outputAll() override;
    void outputActive() override;
    void outputInactive() override;
    void setPriority(WireframePriority priority) { m_priority = priority; }

    WireframePriority getPriority() const { return m_priority; }
    krQRV::DevEffectInstance* solidInstance() const { return m_solid.get(); }
    void getColour(float& red, float& green, float& blue, float& alpha) const { m_colour.get(red, green, blue, alpha); }
    LineDrawType drawType() const { return getDrawType(); }

private:
    // Worked out on each call from the priority and alpha, so it cannot fall out of step with
    // them.
    LineDrawType getDrawType() const;

    krQRV::Device* m_device;
    QRVDrawFrame m_frame;
    kr::Reference<krQRV::DevEffectInstance> m_solid;
    QRVColour m_colour;
    LineStyle m_style;
    // Only 0 has a special meaning here, background; 3 is the value after construction, reset or
    // setMesh.
    WireframePriority m_priority;
    // Scratch space for outputAll, refilled on each draw and kept as a member so that its storage
    // can be reused.
    kr::vector<float> m_positions;
};

// Draws each point as a small box, sent to the device at once. A colour or size changed within a
// batch therefore applies from the next point on.
class QRVDRAW_API PointDrawOutput : public PointOutput {
public:
    explicit PointDrawOutput(StateMachine& machine);
    PointDrawOutput(const PointDrawOutput& other) = default;
    PointDrawOutput& operator=(const PointDrawOutput& other) = default;
    ~PointDrawOutput() override;

    void reset() override;
    void setColour(const Color8& colour) override;
    void setColour(float red, float green, float blue, float alpha) override;
    void setPointSize(float size) override;
    void points(int count, const float* points) override;
    void beginPoints(int count) override;
    void endPoints() override;
    // Draws only between beginPoints and endPoints; a point given outside is ignored.
    void vertex3fv(const float* point) override;

    float halfSize() const { return m_half; }
    void getColour(float& red, float& green, float& blue, float& alpha) const { m_colour.get(red, green, blue, alpha); }

private:
    krQRV::Device* m_device;
    // Stays open across calls for the length of a batch, and its open state is what tells
    // vertex3fv that a batch is running.
    QRVDrawFrame m_frame;
    QRVColour m_colour;
    // Half the point size in model units. It is 0 until setPointSize is called, which leaves boxes
    // without extent.
    float m_half;
};

// Bundles one line, one mesh and one point output on the same device, each starting with the
// identity transform.
class QRVDRAW_API DrawContext : public OutputContext {
public:
    // The machine must be a QRVMachine (std::invalid_argument otherwise).
    explicit DrawContext(StateMachine& machine);
    ~DrawContext() override;

    void pushCamera(krGeom::Camera* camera) override;
    void popCamera() override;

    krQRV::Device* device() const { return m_device; }

private:
    // Takes the same machine twice, once as the abstraction sees it and once already checked, so
    // the cast result need not be computed again for m_device.
    DrawContext(StateMachine& machine, QRVMachine& checked);
    krQRV::Device* m_device;
};

}  // namespace krRen
