/*
 * Turns the line, mesh and point calls of the render abstraction into calls on a krQRV::Device.
 * Each output takes its device from the QRVMachine it is built with and brackets its drawing with
 * a QRVDrawFrame, which puts the combined matrix on the device and holds the sorting switch off
 * until it closes. A strip or mesh opens and closes the frame around one device call, while a
 * point batch keeps it open from beginPoints to endPoints. The switch is process-wide and the
 * matrix sits on a shared device, so an open frame affects whatever else draws before its close.
 */
#include "Render/Backend/DrawContext.h"

#include <cstring>
#include <stdexcept>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Render/Backend/Conversions.h"

namespace krRen {

namespace {
// The abstraction passes machines around as StateMachine, which gives no device; the cast recovers
// the type that does. It throws instead of returning null, so the constructors can use the result
// directly in their initialisers.
QRVMachine& qrvRequireMachine(StateMachine& machine)
{
    auto* qrv = dynamic_cast<QRVMachine*>(&machine);
    if (!qrv)
        throw std::invalid_argument("the backend draws only through a QRVMachine");
    return *qrv;
}

// The solid's colour has only three components, so alpha travels separately as opacity. Both
// setters change parameters and thus the change count, which makes the instance rebuild its cached
// pen and fill on next use.
void qrvSetSolid(krQRV::DevEffectInstance& solid, const QRVColour& colour)
{
    solid.color(colour.c[0], colour.c[1], colour.c[2]);
    solid.opacity(colour.c[3]);
}
}  // namespace

void QRVColour::set(float red, float green, float blue, float alpha)
{
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
}

void QRVColour::set(const Color8& colour)
{
    // Four bytes in the order red, green, blue, alpha. 51 becomes 0.2, and 255 becomes exactly
    // 1.0, which MeshDrawOutput::getDrawType relies on to tell opaque from transparent.
    const unsigned char* rgba = colour.getRGBA();
    set(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

void QRVColour::get(float& red, float& green, float& blue, float& alpha) const
{
    red = c[0];
    green = c[1];
    blue = c[2];
    alpha = c[3];
}

QRVMachine::QRVMachine(krQRV::Device& device) : m_device(&device), m_mode(eModelView), m_depth{0, 0, 0} {}

QRVMachine::~QRVMachine() = default;

void QRVMachine::matrixMode(MatrixMode mode)
{
    m_mode = mode;
}

// The device draws with its own world matrix and each output's transform:
// the abstraction's matrices and render states have nothing to act on.
void QRVMachine::loadMatrix(const krLinear::AffineMatrix&) {}
void QRVMachine::loadMatrix(const krLinear::ProjMatrix&) {}
void QRVMachine::multMatrix(const krLinear::AffineMatrix&) {}
void QRVMachine::multMatrix(const krLinear::ProjMatrix&) {}

// Only a depth per matrix mode is counted, since no matrix is kept that could be stacked. A mode
// outside 0 to 2 has no counter and is passed over.
void QRVMachine::pushMatrix()
{
    if (m_mode >= 0 && m_mode < 3)
        ++m_depth[m_mode];
}

void QRVMachine::popMatrix()
{
    if (m_mode >= 0 && m_mode < 3)
        --m_depth[m_mode];
}

// A colour set on the machine reaches no output: each output holds its own and hands it to the
// device when it draws.
void QRVMachine::setColor(const Color8&) {}
void QRVMachine::setColor(float, float, float, float) {}
void QRVMachine::setLineStyle(const LineStyle&) {}
void QRVMachine::processWinding(const RasterizerState&) {}
void QRVMachine::processCullMode(const RasterizerState&) {}
void QRVMachine::processCullEnable(const RasterizerState&) {}
void QRVMachine::processPolygonMode(const RasterizerState&) {}
void QRVMachine::processPointSize(const RasterizerState&) {}
void QRVMachine::processLineWidth(const RasterizerState&) {}
void QRVMachine::processDepthComparison(const DepthStencilState&) {}
void QRVMachine::processDepthTest(const DepthStencilState&) {}
void QRVMachine::processDepthWrite(const DepthStencilState&) {}
void QRVMachine::processBlendFactors(const BlendState&) {}
void QRVMachine::processBlendOperation(const BlendState&) {}
void QRVMachine::processBlendEnable(const BlendState&) {}

// Must not be called on a frame that is already open: m_saved would then take the combined matrix,
// and close could no longer restore the device's own.
void QRVDrawFrame::open(krQRV::Device& device, const krLinear::AffineMatrix& transform)
{
    krQRV::DrawManager& manager = krQRV::DrawManager::instance();
    // Remembering the earlier setting lets frames nest: an inner frame finds the switch already
    // off, leaves it alone, and its close does not turn it on under the outer one.
    m_switchWasOn = manager.sortTransparency();
    if (m_switchWasOn) {
        manager.setSortTransparency(false);
        manager.setChanged(true);
    }
    // Saved before the new matrix is set, because the device holds only one world matrix.
    m_saved = device.worldMatrix();
    krQRV::DevMatrix local;
    krQRV::assign(transform, local);
    // The device's world matrix acts first, then the output's transform.
    device.setWorldMatrix(krQRV::DevMatrix::multiply(m_saved, local));
    m_open = true;
}

// Does nothing on a frame that is not open, so callers may close without asking first, as
// beginPoints does.
void QRVDrawFrame::close(krQRV::Device& device)
{
    if (!m_open)
        return;
    device.setWorldMatrix(m_saved);
    krQRV::DrawManager& manager = krQRV::DrawManager::instance();
    // Turned on again only if open turned it off and it is still off; if something else has
    // switched it on meanwhile, the changed flag is not raised a second time.
    if (m_switchWasOn && !manager.sortTransparency()) {
        manager.setSortTransparency(true);
        manager.setChanged(true);
    }
    m_open = false;
}

// ---- lines

LineDrawOutput::LineDrawOutput(StateMachine& machine)
    : m_device(&qrvRequireMachine(machine).device()),
      m_solid(krQRV::DevEffectInstance::createSolid()),
      m_announced(0),
      m_count(0),
      m_buffer(nullptr)
{
}

// A copy never shares an open strip's buffer.
LineDrawOutput::LineDrawOutput(const LineDrawOutput& other)
    : LineOutput(other),
      m_device(other.m_device),
      m_solid(other.m_solid),
      m_colour(other.m_colour),
      m_style(other.m_style),
      m_announced(0),
      m_count(0),
      m_buffer(nullptr)
{
}

// The target's own open strip is discarded and the source's is not taken over, so afterwards no
// strip is open here. The frame is left out too, since it describes a call in progress and not a
// setting.
LineDrawOutput& LineDrawOutput::operator=(const LineDrawOutput& other)
{
    // Without this test a self-assignment would throw away the strip being collected.
    if (this == &other)
        return *this;
    LineOutput::operator=(other);
    dropStrip();
    m_device = other.m_device;
    m_solid = other.m_solid;
    m_colour = other.m_colour;
    m_style = other.m_style;
    return *this;
}

LineDrawOutput::~LineDrawOutput()
{
    dropStrip();
}

// Returns to the state with no strip open. Deleting a null buffer is harmless, so it can be called
// at any time.
void LineDrawOutput::dropStrip()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_announced = 0;
    m_count = 0;
}

void LineDrawOutput::reset()
{
    LineOutput::reset();
    m_style.setDefaults();
    // An open strip is dropped, not left to a later end.
    dropStrip();
}

void LineDrawOutput::setColour(const Color8& colour)
{
    m_colour.set(colour);
    qrvSetSolid(*m_solid, m_colour);
}

void LineDrawOutput::setColour(float red, float green, float blue, float alpha)
{
    m_colour.set(red, green, blue, alpha);
    qrvSetSolid(*m_solid, m_colour);
}

void LineDrawOutput::getColour(float& red, float& green, float& blue, float& alpha)
{
    m_colour.get(red, green, blue, alpha);
}

void LineDrawOutput::setStyle(const LineStyle& style)
{
    m_style = style;
}

void LineDrawOutput::vertexColour(float, float, float, float) {}
void LineDrawOutput::setPriority(WireframePriority) {}

void LineDrawOutput::lineStrip(int count, const float* points)
{
    lineStrip(count, points, nullptr);
}

// The other strip calls end here, with or without an effect of their own. An empty strip returns
// before the frame opens, so the device's matrix and the switch are not touched for nothing.
void LineDrawOutput::lineStrip(int count, const float* points, krQRV::DevEffectInstance* effect)
{
    if (count <= 0 || !points)
        return;
    m_frame.open(*m_device, m_transform);
    m_device->lineStrip(count, points, effect ? *effect : *m_solid);
    m_frame.close(*m_device);
}

void LineDrawOutput::beginLineStrip(int count)
{
    // A strip begun but never ended still owns its buffer; it is released before the pointer is
    // overwritten.
    dropStrip();
    if (count <= 0)
        return;
    m_announced = count;
    // The count is widened before it is multiplied, so 3 * count cannot overflow an int. The
    // floats start uninitialised, which is why m_count tracks how many points are really there.
    m_buffer = new float[3 * size_t(count)];
}

void LineDrawOutput::vertex3fv(const float* point)
{
    // Outside a strip, or past the announced count, the vertex is dropped.
    if (!m_buffer || m_count >= m_announced || !point)
        return;
    // Points lie packed, three floats each: the third one, with m_count at 2, goes to floats 6 to
    // 8.
    std::memcpy(m_buffer + 3 * m_count, point, 3 * sizeof(float));
    ++m_count;
}

void LineDrawOutput::endLineStrip()
{
    endLineStrip(nullptr);
}

void LineDrawOutput::endLineStrip(krQRV::DevEffectInstance* effect)
{
    // The strip is detached from the members before it is drawn, so stripOpen is already false
    // during the device call. With 5 points announced and 3 received, lineStrip gets 3; with none
    // received it returns without drawing.
    float* buffer = m_buffer;
    const int received = m_count;
    m_buffer = nullptr;
    m_announced = 0;
    m_count = 0;
    // Only the points received: a short strip never draws unset memory.
    if (buffer)
        lineStrip(received, buffer, effect);
    delete[] buffer;
}

void LineDrawOutput::infiniteLine(const krLinear::Point& point, const krLinear::Normal& direction)
{
    // The device takes this call in double precision, unlike strips. The direction is passed on as
    // it is, without being normalised here.
    const double p[3] = {point[0], point[1], point[2]};
    const double d[3] = {direction[0], direction[1], direction[2]};
    m_frame.open(*m_device, m_transform);
    m_device->infiniteLine(p, d, *m_solid);
    m_frame.close(*m_device);
}

// ---- meshes

MeshDrawOutput::MeshDrawOutput(StateMachine& machine)
    : m_device(&qrvRequireMachine(machine).device()),
      m_solid(krQRV::DevEffectInstance::createSolid()),
      m_priority(3)
{
}

MeshDrawOutput::~MeshDrawOutput() = default;

void MeshDrawOutput::reset()
{
    MeshOutput::reset();
    m_style.setDefaults();
    m_priority = 3;
}

// A new mesh drops the priority of the one before, so setPriority has to follow setMesh to have an
// effect.
void MeshDrawOutput::setMesh(const krGeom::CompactMesh* mesh)
{
    MeshOutput::setMesh(mesh);
    m_priority = 3;
}

void MeshDrawOutput::setColour(const Color8& colour)
{
    m_colour.set(colour);
    qrvSetSolid(*m_solid, m_colour);
}

void MeshDrawOutput::setStyle(const LineStyle& style)
{
    m_style = style;
}

void MeshDrawOutput::outputActive() {}
void MeshDrawOutput::outputInactive() {}

void MeshDrawOutput::outputAll()
{
    const krGeom::CompactMesh* mesh = m_mesh;
    // Fewer than three vertices cannot form a triangle.
    if (!mesh || mesh->getNumVertices() <= 2)
        return;
    const int n = mesh->getNumVertices();
    const krGeom::MeshVertex* v = mesh->getVertices();
    if (!v)
        return;
    // The device wants bare positions, three floats per vertex, so they are copied out of the
    // mesh's vertex records. Vertex order is kept, which lets the mesh's indices be used
    // unchanged. A mesh of 4 vertices and 2 triangles gives 12 floats and an index count of 6.
    m_positions.resize(3 * n);
    for (int i = 0; i < n; ++i) {
        m_positions[3 * i] = v[i].x;
        m_positions[3 * i + 1] = v[i].y;
        m_positions[3 * i + 2] = v[i].z;
    }
    m_frame.open(*m_device, m_transform);
    m_device->triangles(n, m_positions.data(), mesh->getTrianglesRaw(), 3 * mesh->getNumTriangles(), *m_solid);
    m_frame.close(*m_device);
}

// Priority 0 wins over the colour, so a transparent mesh at that priority still counts as
// background. Otherwise alpha decides: byte 254 gives about 0.996 and is transparent, 255 gives
// 1.0 and is opaque.
LineDrawType MeshDrawOutput::getDrawType() const
{
    if (m_priority == 0)
        return eBackgroundLines;
    return m_colour.c[3] < 1.0f ? eTransparentLines : eOpaqueLines;
}

// ---- points

PointDrawOutput::PointDrawOutput(StateMachine& machine)
    : m_device(&qrvRequireMachine(machine).device()), m_half(0.0f)
{
}

PointDrawOutput::~PointDrawOutput() = default;

void PointDrawOutput::reset()
{
    PointOutput::reset();
}

void PointDrawOutput::setColour(const Color8& colour)
{
    m_colour.set(colour);
}

void PointDrawOutput::setColour(float red, float green, float blue, float alpha)
{
    m_colour.set(red, green, blue, alpha);
}

void PointDrawOutput::setPointSize(float size)
{
    m_half = size * 0.5f;
}

// Runs the same path as a batch fed point by point. With a null array the frame opens and closes
// again and nothing is drawn.
void PointDrawOutput::points(int count, const float* points)
{
    beginPoints(count);
    for (int i = 0; points && i < count; ++i)
        vertex3fv(points + 3 * i);
    endPoints();
}

// The count is not needed, because points go to the device one at a time and are not collected.
// The transform is read here, so changing it during a batch takes effect only with the next one.
void PointDrawOutput::beginPoints(int)
{
    // A batch left open is closed first, so its saved matrix is not lost.
    m_frame.close(*m_device);
    m_frame.open(*m_device, m_transform);
}

void PointDrawOutput::vertex3fv(const float* point)
{
    // Outside a batch a point would be drawn without the output's transform.
    if (!m_frame.isOpen() || !point)
        return;
    // The box starts with no extent at the point and grows by half the size each way: size 4
    // around x = 10 spans 8 to 12. This happens in model space, so the world matrix and the
    // transform scale the box as well.
    krQRV::Box3 box;
    box.set(point, point);
    box.enlarge(m_half);
    m_device->box(box, m_colour.c);
}

void PointDrawOutput::endPoints()
{
    m_frame.close(*m_device);
}

// ---- context

DrawContext::DrawContext(StateMachine& machine) : DrawContext(machine, qrvRequireMachine(machine)) {}

// The public constructor checks the machine while evaluating the argument for this one, so a wrong
// machine throws before any of the three outputs is allocated.
DrawContext::DrawContext(StateMachine& machine, QRVMachine& checked)
    : OutputContext(eDrawMode, new LineDrawOutput(machine), new MeshDrawOutput(machine), new PointDrawOutput(machine)),
      m_device(nullptr)
{
    m_lineOutput->setTransform(krLinear::AffineMatrix::Identity);
    m_meshOutput->setTransform(krLinear::AffineMatrix::Identity);
    m_pointOutput->setTransform(krLinear::AffineMatrix::Identity);
    setStateMachine(&machine);
    m_device = &checked.device();
}

// The device is only referred to, so it is not deleted here.
DrawContext::~DrawContext()
{
    m_device = nullptr;
}

// Passes the camera to the base class only; no view is set on the device here, so whoever owns the
// device must do that.
void DrawContext::pushCamera(krGeom::Camera* camera)
{
    OutputContext::pushCamera(camera);
}

void DrawContext::popCamera()
{
    OutputContext::popCamera();
}

}  // namespace krRen
