/*
 * Rasterizes meshes and curve strips in software into a float depth buffer, or tests them against
 * it without writing. rasterize() sends geometry through a clipper, whose callbacks project each
 * clipped piece into m_screen and start a scan converter; that calls back per pixel, and the
 * interpolated depth ends in sample(). Smaller depths are nearer. The callbacks share the current
 * piece, its slope and m_found through the object, so one map handles one rasterize() at a time.
 * Viewport, offset and callbacks must be set before that call.
 */
#include "Render/DepthMap.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "GeometryAlgorithms/Scan/LineScanConverter.h"
#include "GeometryAlgorithms/Scan/MeshScanConverter.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"

namespace krRen {

namespace {
// Moves a depth by the smallest representable step away from the viewer, so that it loses a tie.
inline float depthMapNextUp(float z) { return std::nextafter(z, FLT_MAX); }
inline float depthMapTowardZero(float z) { return std::nextafter(z, 0.0f); }
}  // namespace

// The map starts in testing mode, with the bias for triangles that do not face front switched on.
DepthMap::DepthMap(int xSize, int ySize)
    : m_buffer(nullptr), m_xSize(xSize), m_ySize(ySize), m_xOrigin(0.0f), m_yOrigin(0.0f), m_xScale(1.0f),
      m_yScale(1.0f), m_screen{}, m_slope(0.0f), m_triInfo(nullptr), m_writing(false), m_unique(false),
      m_found(false), m_frontBias(true), m_polygonOffset(false), m_units(1.0f), m_firstFactor(1.0f),
      m_secondFactor(1.0f), m_depthCB(nullptr), m_cbData(nullptr), m_lineDepthCB(nullptr), m_lineInfo(nullptr),
      m_alphaCB(nullptr), m_alphaData(nullptr), m_meshScan(nullptr), m_lineScan(nullptr), m_counts(nullptr),
      m_lineMode(false), m_mesh(nullptr)
{
    // The product is formed in 64 bits because 65536 * 65536 would wrap to 0 in 32. Throwing
    // before the first allocation means nothing leaks.
    if (xSize <= 0 || ySize <= 0 || int64_t(xSize) * ySize > INT32_MAX)
        throw std::invalid_argument("DepthMap: sizes must be positive");
    // The values are indeterminate until clear() fills them.
    m_buffer = new float[size_t(xSize) * size_t(ySize)];
    m_meshScan = new krGeom::MeshScanConverter(xSize, ySize, 0.5f);
    m_meshScan->setPointSampleCB(&DepthMap::pointSamplerCB, this);
    m_lineScan = new krGeom::LineScanConverter(xSize, ySize, 0.5f, &DepthMap::linePointSamplerCB, this);
    m_triangles.setTriangleFunc(&DepthMap::clippedTriangleCB, this);
    m_lines.setLineFunc(&DepthMap::clippedLineCB, this);
}

DepthMap::~DepthMap()
{
    delete[] m_buffer;
    delete m_triInfo;
    delete m_lineInfo;
    delete m_meshScan;
    delete m_lineScan;
}

// A sample passes if it is not greater than the stored depth, so clearing to FLT_MAX lets every
// finite depth through.
void DepthMap::clear(float depth)
{
    const size_t n = size_t(m_xSize) * size_t(m_ySize);
    for (size_t i = 0; i < n; ++i)
        m_buffer[i] = depth;
}

// Stores the range's size relative to the map. A range 1024 wide on a map of 512 columns gives a
// scale of 2, which toScreen() applies to coordinates already reduced to 0..1.
void DepthMap::setViewport(const krLinear::Range2d& range)
{
    const krLinear::Point2 size = range.size();
    m_xScale = float(size[0] / m_xSize);
    m_yScale = float(size[1] / m_ySize);
    m_xOrigin = float(range.min()[0]);
    m_yOrigin = float(range.min()[1]);
}

// The slope step is hooked in only when an offset or the triangle info needs it. Whatever changes
// m_polygonOffset or m_triInfo must call this again, or the scan converter keeps the old choice.
void DepthMap::updateTriangleCB()
{
    m_meshScan->setTriangleCB(m_polygonOffset || m_triInfo ? &DepthMap::triangleCB : nullptr, this);
}

void DepthMap::enablePolygonOffset(float units, float firstFactor, float secondFactor)
{
    m_units = units;
    m_firstFactor = firstFactor;
    m_secondFactor = secondFactor;
    m_polygonOffset = true;
    updateTriangleCB();
}

void DepthMap::disablePolygonOffset()
{
    m_polygonOffset = false;
    m_units = 0.0f;
    m_firstFactor = 1.0f;
    m_secondFactor = 1.0f;
    updateTriangleCB();
}

// The map owns the info record and reuses it for each triangle, so a callback must copy what it
// wants to keep. Without wantTriangleInfo it receives null.
void DepthMap::setDepthCB(DepthCB callback, void* data, bool wantTriangleInfo)
{
    m_depthCB = callback;
    m_cbData = data;
    if (wantTriangleInfo) {
        if (!m_triInfo)
            m_triInfo = new SampleTriInfo;
    } else {
        delete m_triInfo;
        m_triInfo = nullptr;
    }
    updateTriangleCB();
}

void DepthMap::setLineDepthCB(LineDepthCB callback, void* data, bool wantLineInfo)
{
    m_lineDepthCB = callback;
    // The user data pointer is shared with setDepthCB(), so the latest of the two calls decides
    // what both callbacks receive.
    m_cbData = data;
    if (wantLineInfo) {
        if (!m_lineInfo)
            m_lineInfo = new SampleLineSegmentInfo;
    } else {
        delete m_lineInfo;
        m_lineInfo = nullptr;
    }
}

void DepthMap::setAlphaCB(AlphaCB callback, void* data)
{
    m_alphaCB = callback;
    m_alphaData = data;
}

// Returns whether a sample passed the depth comparison. Counts are filled only when the map is not
// writing, because sample() checks for writing first; they are still zeroed here.
bool DepthMap::rasterize(const krLinear::ProjMatrix& projection, const krGeom::CompactMesh& mesh,
                         FragmentCount* counts)
{
    m_counts = counts;
    m_found = false;
    if (counts)
        *counts = FragmentCount();
    m_mesh = &mesh;
    if (m_triInfo)
        m_triInfo->mesh = &mesh;
    if (m_lineInfo)
        m_lineInfo->mesh = &mesh;
    // A mesh with curve data is drawn as one strip through its vertices, and its triangles are
    // ignored.
    m_lineMode = mesh.hasCurveData();
    const krLinear::ProjMatrixFlt clip(projection);
    if (m_lineMode) {
        const int32_t n = mesh.getNumVertices();
        // The cast relies on vertices being stored as three packed floats. Fewer than two vertices
        // make no segment.
        if (n >= 2)
            m_lines.evaluateStrip(reinterpret_cast<const float*>(mesh.getVertices()), n, clip);
    } else {
        m_triangles.evaluateMesh(mesh, clip);
    }
    // The counters belong to the caller, so the pointer is dropped once the run is over.
    m_counts = nullptr;
    return m_found;
}

// Divides by w, maps -1..1 to 0..1 and applies the viewport; depth stays as z / w. With scale 1
// and origin 0, x / w = 0 becomes 0.5.
void DepthMap::toScreen(const krLinear::HPoint& p, float* out) const
{
    double x, y, z, w;
    p.get(x, y, z, w);
    out[0] = float((x / w + 1.0) * 0.5) * m_xScale + m_xOrigin;
    out[1] = float((y / w + 1.0) * 0.5) * m_yScale + m_yOrigin;
    out[2] = float(z / w);
}

// Writing and counting need every sample, so only a plain visibility test can end early.
bool DepthMap::keepGoing() const
{
    // Testing stops at the first visible sample.
    return m_writing || m_counts || !m_found;
}

void DepthMap::triangleCB(void* data, int, int) { static_cast<DepthMap*>(data)->computeSlope(); }

// Receives each triangle after clipping. Corners must be in m_screen before the scan starts, since
// the slope and the sample depths are both computed from them.
bool DepthMap::clippedTriangleCB(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b,
                                 const krLinear::HPoint& c)
{
    DepthMap* self = static_cast<DepthMap*>(data);
    self->toScreen(a, self->m_screen[0]);
    self->toScreen(b, self->m_screen[1]);
    self->toScreen(c, self->m_screen[2]);
    // Cleared for each triangle so that one for which computeSlope() is not called cannot inherit
    // the previous slope.
    self->m_slope = 0.0f;
    if (self->m_triInfo) {
        const int32_t t = self->m_triangles.getTriangleNum();
        self->m_triInfo->triangle = t;
        // Indices point into the mesh's own array, three per triangle, and are null when the
        // number is outside that array.
        self->m_triInfo->indices =
            t >= 0 && t < self->m_mesh->getNumTriangles() ? self->m_mesh->getTrianglesRaw() + 3 * size_t(t) : nullptr;
    }
    const float(*s)[3] = self->m_screen;
    self->m_meshScan->scanTriangle(s[0][0], s[0][1], s[1][0], s[1][1], s[2][0], s[2][1]);
    return self->keepGoing();
}

bool DepthMap::clippedLineCB(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b)
{
    DepthMap* self = static_cast<DepthMap*>(data);
    self->toScreen(a, self->m_screen[0]);
    self->toScreen(b, self->m_screen[1]);
    self->m_slope = 0.0f;
    if (self->m_lineInfo)
        self->m_lineInfo->segment = self->m_lines.getLineSegmentNum();
    const float(*s)[3] = self->m_screen;
    self->m_lineScan->scanLine(s[0][0], s[0][1], s[1][0], s[1][1]);
    return self->keepGoing();
}

// Derives the depth offset per unit from the triangle's tilt. With a normal z of 0.5, t is tan(60
// degrees) = 1.732; at mid depth 0 with both factors 1 the slope is 0.5 / 1.732 = 0.289. A
// triangle parallel to the screen has a huge t and so almost no offset.
void DepthMap::computeSlope()
{
    const float* p0 = m_screen[0];
    const float* p1 = m_screen[1];
    const float* p2 = m_screen[2];
    const float zmin = std::fmin(p0[2], std::fmin(p1[2], p2[2]));
    const float zmax = std::fmax(p0[2], std::fmax(p1[2], p2[2]));
    // The midpoint of the depth range blends the factors: 0 gives half the first, 1 gives the
    // second alone.
    const double g = (double(zmin) + zmax) * 0.5;
    const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    m_slope = 0.0f;
    // Written as a negation so that a NaN length is rejected along with a triangle of no area.
    if (!(len > 0.0))
        return;
    const double nz = std::fabs(n[2] / len);
    // The clamp keeps rounding from pushing the argument of acos below 0.
    const double t = std::tan(std::acos(1.0 - std::fmin(nz, 1.0)));
    // An edge-on triangle (t = 0) has no finite slope; it gets no offset.
    if (!(t > 0.0) || !std::isfinite(t))
        return;
    const double slope = ((1.0 - g) * m_firstFactor * 0.5 + g * m_secondFactor) / t;
    if (std::isfinite(slope))
        m_slope = float(slope);
}

// a and b weight corners 1 and 2, and corner 0 gets the rest. For a = 0.25, b = 0.5 and depths 0,
// 0.4 and 0.8, z is 0.1 + 0.4 = 0.5.
void DepthMap::pointSamplerCB(void* data, int col, int row, float a, float b)
{
    DepthMap* self = static_cast<DepthMap*>(data);
    if (self->m_alphaCB) {
        krGeom::MeshUV uv[3];
        self->m_triangles.getUVs(uv[0], uv[1], uv[2]);
        const float w0 = 1.0f - a - b;
        const float u = w0 * uv[0].u + a * uv[1].u + b * uv[2].u;
        const float v = w0 * uv[0].v + a * uv[1].v + b * uv[2].v;
        // A sample refused by the alpha callback vanishes entirely: it is not written, counted or
        // reported.
        if (!self->m_alphaCB(self->m_alphaData, u, v))
            return;
    }
    const float(*s)[3] = self->m_screen;
    const float z = (1.0f - a - b) * s[0][2] + a * s[1][2] + b * s[2][2];
    self->sample(col, row, z, true);
}

void DepthMap::linePointSamplerCB(void* data, int col, int row, double t, bool)
{
    DepthMap* self = static_cast<DepthMap*>(data);
    // t runs from the first end to the second: at 0.25, depths 0.2 and 0.6 give 0.15 + 0.15 = 0.3.
    const float a = float(t);
    const float b = 1.0f - a;
    const float z = a * self->m_screen[1][2] + b * self->m_screen[0][2];
    self->sample(col, row, z, false);
}

// Every sample ends here, in one of three modes: write, count or plain test.
void DepthMap::sample(int col, int row, float z, bool triangle)
{
    if (col < 0 || row < 0 || col >= m_xSize || row >= m_ySize)
        return;
    const bool front = triangle && m_triangles.isFrontFacing();
    // The polygon offset replaces the facing bias; the two are never added. Lines get neither.
    if (m_polygonOffset && !m_lineMode) {
        z = depthMapNextUp(z + m_units * m_slope);
    } else if (m_frontBias && triangle && !front) {
        // One step farther, so a triangle not facing front at depth 0.5 fails against a stored
        // 0.5.
        z = depthMapNextUp(z);
    }
    // A depth that is not a finite number is never written or compared.
    if (!std::isfinite(z))
        return;
    float& d = m_buffer[size_t(col) + size_t(row) * size_t(m_xSize)];
    if (m_writing) {
        if (z > d) {
            // The callback sees the sample; the buffer keeps its depth.
        } else if (m_unique && z == d) {
            // In unique mode a tie is stored one step nearer zero, 0.5 becoming 0.49999997, so
            // samples at equal depth stay distinct. The callback receives the adjusted value, and
            // a tie does not set m_found.
            z = depthMapTowardZero(z);
            d = z;
        } else {
            d = z;
            m_found = true;
        }
        if (m_lineMode) {
            if (m_lineDepthCB)
                m_lineDepthCB(m_cbData, col, row, z, m_lineInfo);
        } else if (m_depthCB) {
            m_depthCB(m_cbData, col, row, z, m_triInfo);
        }
    } else if (m_counts) {
        if (d >= z) {
            m_found = true;
            if (front)
                ++m_counts->frontVisible;
            else
                ++m_counts->otherVisible;
        }
        ++m_counts->all;
    } else {
        // The rest of a triangle is still scanned after a hit; returning here stops a later hidden
        // sample from resetting the result to false.
        if (m_found)
            return;
        m_found = d >= z;
    }
}

}  // namespace krRen
