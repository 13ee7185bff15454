/*
 * Supplies default behaviour for the line, mesh and point outputs, and a context that owns one of
 * each with a stack of cloned cameras. The setters for colour, style, point size and identifier do
 * nothing here, so a backend overrides those it supports. The helpers for single vertices turn
 * coordinates into floats and end in the backend's vertex3fv. Live render objects are counted in
 * one shared atomic number.
 */
#include "Render/Output.h"

#include <atomic>
#include <stdexcept>
#include <typeinfo>

#include "Base/OS/ByteOrder.h"
#include "GeometryDefinitions/Camera.h"

namespace krRen {

namespace {
// Atomic, so the count stays exact when objects are made and released on different threads.
std::atomic<int32_t> g_renderLiveObjects{0};
}  // namespace

// ---- ReferenceCount -----------------------------------------------------------

ReferenceCount::ReferenceCount() { ++g_renderLiveObjects; }

ReferenceCount::ReferenceCount(const ReferenceCount& other) : kr::ReferenceCount(other) { ++g_renderLiveObjects; }

ReferenceCount::~ReferenceCount() { --g_renderLiveObjects; }

int ReferenceCount::numberOfActiveObjects() { return g_renderLiveObjects.load(); }

// typeid on *this gives the dynamic type, so a derived object reports its own class without
// overriding anything.
void ReferenceCount::getTypeName(krString::CString& out) const { krOS::cleanupTypeIdName(typeid(*this).name(), out); }

krString::CString ReferenceCount::getTypeName() const
{
    krString::CString name;
    getTypeName(name);
    return name;
}

// ---- LineOutput ---------------------------------------------------------------

LineOutput::LineOutput() : m_transform(1.0) {}
LineOutput::~LineOutput() = default;
void LineOutput::reset() { m_transform.identity(); }
void LineOutput::setColour(const Color8&) {}
void LineOutput::setColour(float, float, float, float) {}
// The base stores no colour, so it reports opaque black whatever setColour was given.
void LineOutput::getColour(float& red, float& green, float& blue, float& alpha)
{
    red = green = blue = 0.0f;
    alpha = 1.0f;
}
void LineOutput::setStyle(const LineStyle&) {}
void LineOutput::id(const OutputId*) {}
void LineOutput::vertexColour(float, float, float, float) {}

void LineOutput::vertex3f(float x, float y, float z)
{
    const float p[3] = {x, y, z};
    vertex3fv(p);
}

// Narrowing loses precision on large coordinates: 16777217.0 arrives as 16777216.0f.
void LineOutput::vertex3d(double x, double y, double z)
{
    const float p[3] = {float(x), float(y), float(z)};
    vertex3fv(p);
}

void LineOutput::vertex3dv(const double* point) { vertex3d(point[0], point[1], point[2]); }

// ---- MeshOutput ---------------------------------------------------------------

MeshOutput::MeshOutput()
    : m_mesh(nullptr), m_transform(1.0), m_stride(1.0f), m_filled(false), m_suppressFilled(false)
{
}
MeshOutput::~MeshOutput() = default;

// m_suppressFilled isn't touched, so a suppression set earlier outlasts the reset.
void MeshOutput::reset()
{
    m_mesh = nullptr;
    m_transform.identity();
    m_stride = 1.0f;
    m_filled = false;
}

// The stride goes back to 1 with each mesh, so call setStride after setMesh.
void MeshOutput::setMesh(const krGeom::CompactMesh* mesh)
{
    m_mesh = mesh;
    m_stride = 1.0f;
}

void MeshOutput::setColour(const Color8&) {}
void MeshOutput::setStyle(const LineStyle&) {}
void MeshOutput::id(const OutputId*) {}

// ---- PointOutput --------------------------------------------------------------

PointOutput::PointOutput() : m_transform(1.0) {}
PointOutput::~PointOutput() = default;
void PointOutput::reset() { m_transform.identity(); }
void PointOutput::setColour(const Color8&) {}
void PointOutput::setColour(float, float, float, float) {}
void PointOutput::setPointSize(float) {}
void PointOutput::id(const OutputId*) {}

void PointOutput::point(const float* point) { points(1, point); }

// points takes floats only, so a double point goes through begin, vertex and end, while the float
// overload needs a single call.
void PointOutput::point(const double* point)
{
    beginPoints(1);
    vertex3dv(point);
    endPoints();
}

void PointOutput::vertex3f(float x, float y, float z)
{
    const float p[3] = {x, y, z};
    vertex3fv(p);
}

void PointOutput::vertex3d(double x, double y, double z)
{
    const float p[3] = {float(x), float(y), float(z)};
    vertex3fv(p);
}

void PointOutput::vertex3dv(const double* point) { vertex3d(point[0], point[1], point[2]); }

// ---- OutputContext ------------------------------------------------------------

OutputContext::OutputContext(OutputMode mode, LineOutput* line, MeshOutput* mesh, PointOutput* point)
    : m_lineOutput(line),
      m_meshOutput(mesh),
      m_pointOutput(point),
      m_mode(mode),
      m_highlighting(false),
      m_rollover(false),
      m_stateMachine(nullptr)
{
}

// The outputs must be three separate objects made with new, since each pointer is deleted. The
// state machine isn't deleted here.
OutputContext::~OutputContext()
{
    delete m_lineOutput;
    delete m_meshOutput;
    delete m_pointOutput;
}

void OutputContext::id(const OutputId*) {}

// The stack keeps a clone, so the caller still owns the camera it passed and popCamera can delete
// the stack's copy.
void OutputContext::pushCamera(krGeom::Camera* camera)
{
    if (!camera)
        throw std::invalid_argument("OutputContext::pushCamera: null camera");
    m_cameras.push_back(camera->clone());
}

// A pointer to this camera obtained from getCamera is invalid afterwards.
void OutputContext::popCamera()
{
    if (m_cameras.empty())
        throw std::logic_error("OutputContext::popCamera: the camera stack is empty");
    delete m_cameras.back();
    m_cameras.pop_back();
}

void OutputContext::setTransform(const krLinear::AffineMatrix& m)
{
    m_lineOutput->setTransform(m);
    m_meshOutput->setTransform(m);
    m_pointOutput->setTransform(m);
}

krGeom::Camera* OutputContext::getCamera() const { return m_cameras.empty() ? nullptr : m_cameras.back(); }

}  // namespace krRen
