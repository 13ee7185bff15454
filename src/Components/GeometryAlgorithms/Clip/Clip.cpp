/*
 * Decides what part of points, boxes, lines and triangles lies in the view volume, without
 * dividing by w. Points are projected and given region codes: codes that share a bit reject a
 * group at once, and a zero code marks a point inside. The line and triangle classes first fill
 * m_vertices through projectVertices and then index into it, so projection has to come before the
 * segment and triangle tests. Segments are accepted or refused whole, while triangles are copied
 * into double-precision polygons, cut by clipTriangle and reported as fans. State for the getters
 * is set before the callback runs.
 */
#include "GeometryAlgorithms/Clip/Clip.h"

#include <cstring>

using krLinear::HPoint;
using krLinear::ProjMatrixFlt;

namespace krGeom {

namespace {

// Bits of the negative side of each axis.
constexpr int32_t kLowBits = 0x15;

// Row vector times matrix, so the translation sits in m[12] to m[14]. It leaves out.code unset,
// because boxTest may need other bounds than regionCode uses.
inline void project(const float* p, const ProjMatrixFlt& matrix, Clip::Vertex& out)
{
    const float* m = matrix;
    const float x = p[0], y = p[1], z = p[2];
    out.x = x * m[0] + y * m[4] + z * m[8] + m[12];
    out.y = x * m[1] + y * m[5] + z * m[9] + m[13];
    out.z = x * m[2] + y * m[6] + z * m[10] + m[14];
    out.w = x * m[3] + y * m[7] + z * m[11] + m[15];
}

// The comparisons are strict, so a point on a plane counts as inside. With a negative w one of the
// two tests on an axis holds whatever x is, so such a point does not get code 0; the else keeps it
// to one bit per axis.
inline int32_t regionCode(float x, float y, float z, float w)
{
    int32_t code = 0;
    if (x < -w)
        code |= 1;
    else if (x > w)
        code |= 2;
    if (y < -w)
        code |= 4;
    else if (y > w)
        code |= 8;
    if (z < -w)
        code |= 16;
    else if (z > w)
        code |= 32;
    return code;
}

inline void projectWithCode(const float* p, const ProjMatrixFlt& m, Clip::Vertex& out)
{
    project(p, m, out);
    out.code = regionCode(out.x, out.y, out.z, out.w);
}

// Kind (axes outside) and axis mask of a region code.
struct Region {
    int kind;
    int32_t mask;
};

// Code 20 (4 and 16) gives kind 2 and mask 60. Kind 3 gets mask 0, since cornerTest tries all
// three axes and needs no mask.
Region region(int32_t code)
{
    int32_t mask = 0;
    int kind = 0;
    if (code & 3) {
        mask |= 3;
        ++kind;
    }
    if (code & 12) {
        mask |= 12;
        ++kind;
    }
    if (code & 48) {
        mask |= 48;
        ++kind;
    }
    return Region{kind, kind == 1 || kind == 2 ? mask : 0};
}

inline float component(const Clip::Vertex& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Whether the segment from a towards b passes through the face of a's
// outside region on the axis of mask m.
bool faceTest(const Clip::Vertex& a, const Clip::Vertex& b, int32_t m)
{
    const int axis = m == 3 ? 0 : m == 12 ? 1 : 2;
    // The plane tested is the one a lies beyond: component = -w for a low bit, component = w
    // otherwise. For a.x = -2 and b.x = 2 with w = 1, fa = -1, fb = 3 and t = 0.25, which puts the
    // crossing at x = -1.
    const float s = (m & a.code & kLowBits) ? -1.0f : 1.0f;
    const float fa = component(a, axis) - s * a.w;
    const float fb = component(b, axis) - s * b.w;
    const float d = fa - fb;
    // Both ends are equally far from the plane, so there is no single crossing and the division
    // below would be by zero.
    if (d == 0.0f)
        return false;
    // t weighs b and u weighs a. testSegment has already dropped pairs that share a code bit, so
    // with positive w the two ends lie on different sides of this plane, or b lies on it, and t
    // stays within 0 to 1.
    const float t = fa / d, u = 1.0f - t;
    // A hair wider than the volume, so that touching a face edge passes.
    const float w = float(double(t * b.w + u * a.w) * (1.0 + 1.0 / 1048576.0));
    for (int other = 0; other < 3; ++other) {
        if (other == axis)
            continue;
        const float c = u * component(a, other) + t * component(b, other);
        if (!(c > -w && c < w))
            return false;
    }
    return true;
}

// For an end outside on two axes. A segment that enters the volume does so through a face its
// start lies beyond, so only a's own faces need trying and one hit is enough.
bool edgeTest(const Clip::Vertex& a, const Clip::Vertex& b, int32_t m)
{
    const int32_t axes[3] = {3, 12, 48};
    for (int32_t axis : axes)
        if ((m & axis) && faceTest(a, b, axis))
            return true;
    return false;
}

bool cornerTest(const Clip::Vertex& a, const Clip::Vertex& b)
{
    return faceTest(a, b, 3) || faceTest(a, b, 12) || faceTest(a, b, 48);
}

HPoint toHPoint(const Clip::Vertex& v) { return HPoint(v.x, v.y, v.z, v.w); }

}  // namespace

// ---------------------------------------------------------------------------
// Vertex tests

namespace Clip {

// Stops at the first inside vertex. Otherwise the AND of the codes keeps the planes that every
// vertex lies beyond: codes 1 and 5 leave 1 (outside), codes 1 and 2 leave 0 (straddling).
// Straddling does not prove that anything is visible.
Result clipVertices(const float* xyz, int count, const ProjMatrixFlt& m)
{
    if (count <= 0 || !xyz)
        return kClipOutside;
    int32_t all = ~0;
    for (int i = 0; i < count; ++i) {
        Vertex v;
        projectWithCode(xyz + 3 * size_t(i), m, v);
        if (v.code == 0)
            return kClipInside;
        all &= v.code;
    }
    return all == 0 ? kClipStraddling : kClipOutside;
}

Result clipVertices(const PointMesh& mesh, const ProjMatrixFlt& m)
{
    return clipVertices(mesh.getVerticesRaw(), mesh.getNumVertices(), m);
}

bool evaluatePoint(const float* xyz, const ProjMatrixFlt& m)
{
    Vertex v;
    projectWithCode(xyz, m, v);
    return v.code == 0;
}

// With stopAtInside, out is emptied on an inside vertex, because only the vertices up to that one
// have been projected. Without it out holds one entry per input point, so mesh indices can be used
// on it directly.
Result projectVertices(const float* xyz, int count, const ProjMatrixFlt& m, kr::vector<Vertex>& out, bool stopAtInside)
{
    if (count <= 0 || !xyz) {
        out.clear();
        return kClipOutside;
    }
    out.setSize(count);
    int32_t all = ~0;
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        Vertex& v = out[i];
        projectWithCode(xyz + 3 * size_t(i), m, v);
        if (v.code == 0) {
            if (stopAtInside) {
                out.clear();
                return kClipInside;
            }
            inside = true;
        }
        all &= v.code;
    }
    if (inside)
        return kClipInside;
    return all == 0 ? kClipStraddling : kClipOutside;
}

Result projectVertices(const PointMesh& mesh, const ProjMatrixFlt& m, kr::vector<Vertex>& out, bool stopAtInside)
{
    return projectVertices(mesh.getVerticesRaw(), mesh.getNumVertices(), m, out, stopAtInside);
}

// ---------------------------------------------------------------------------
// Lines

void LineAlgorithm::setLineFunc(LineFunc func, void* data)
{
    m_func = func;
    m_data = data;
    m_segment = -1;
}

// The test starts from the end that is outside on fewer axes, which leaves fewer faces to try. The
// order of the branches matters: each later one relies on the kinds already ruled out above it.
bool LineAlgorithm::testSegment(const Vertex& p, const Vertex& q)
{
    if (p.code & q.code)
        return false;
    bool accepted = p.code == 0 || q.code == 0;
    if (!accepted) {
        const Region rp = region(p.code), rq = region(q.code);
        // Both ends are within bounds on the other two axes, so every point between them is too,
        // and a shared bit was refused above, so they lie on opposite sides. The segment must
        // cross the volume.
        if (!m_func && rp.kind == 1 && rq.kind == 1 && rp.mask == rq.mask)
            accepted = true;  // from one side of an axis to the other
        else if (rp.kind == 1)
            accepted = faceTest(p, q, rp.mask);
        else if (rq.kind == 1)
            accepted = faceTest(q, p, rq.mask);
        else if (rp.kind == 2)
            accepted = edgeTest(p, q, rp.mask);
        else if (rq.kind == 2)
            accepted = edgeTest(q, p, rq.mask);
        else
            accepted = cornerTest(p, q);
    }
    // The callback gets the unclipped ends, and its return value is not read, so it cannot end the
    // walk.
    if (accepted && m_func)
        m_func(m_data, toHPoint(p), toHPoint(q));
    return accepted;
}

// Projects first, then lets pairs walk m_vertices. Without a callback projectVertices may stop
// early and empty the array, so the inside result has to return before pairs is called.
template <class Pairs>
bool LineAlgorithm::run(const float* xyz, int count, const ProjMatrixFlt& m, Pairs pairs)
{
    const Result r = projectVertices(xyz, count, m, m_vertices, !m_func);
    if (r == kClipOutside)
        return false;
    if (!m_func && r == kClipInside)
        return true;
    return pairs();
}

bool LineAlgorithm::evaluateStrip(const float* xyz, int count, const ProjMatrixFlt& m)
{
    return run(xyz, count, m, [&] {
        bool any = false;
        for (int i = 0; i + 1 < m_vertices.size(); ++i) {
            // Set before the test because the callback reads it through getLineSegmentNum.
            m_segment = i;
            if (testSegment(m_vertices[i], m_vertices[i + 1])) {
                any = true;
                if (!m_func)
                    break;
            }
        }
        return any;
    });
}

bool LineAlgorithm::evaluateSegments(const float* xyz, int count, const ProjMatrixFlt& m)
{
    return run(xyz, count, m, [&] {
        bool any = false;
        // Points pair up as 0-1, 2-3 and so on; the last point of an odd count has no partner and
        // is skipped.
        for (int i = 0; i + 1 < m_vertices.size(); i += 2) {
            m_segment = i / 2;
            if (testSegment(m_vertices[i], m_vertices[i + 1])) {
                any = true;
                if (!m_func)
                    break;
            }
        }
        return any;
    });
}

bool LineAlgorithm::evaluateMesh(const CompactMesh& mesh, const ProjMatrixFlt& m)
{
    const int32_t* tris = mesh.getTrianglesRaw();
    const int n = mesh.getNumTriangles();
    return run(mesh.getVerticesRaw(), mesh.getNumVertices(), m, [&] {
        bool any = false;
        for (int t = 0; t < n; ++t) {
            // The number reported is the triangle's, the same for its three edges. An edge shared
            // by two triangles is tested, and may be reported, twice.
            m_segment = t;
            const int32_t* c = tris + 3 * size_t(t);
            for (int e = 0; e < 3; ++e) {
                if (testSegment(m_vertices[c[e]], m_vertices[c[(e + 1) % 3]])) {
                    any = true;
                    if (!m_func)
                        return true;
                }
            }
        }
        return any;
    });
}

// ---------------------------------------------------------------------------
// Triangles

bool TriangleAlgorithm::culled(const Vertex& a, const Vertex& b, const Vertex& c)
{
    // Cross product of edges ab and bc in clip-space x and y: (0, 0), (0.5, 0), (0, 0.5) gives
    // 0.25, counter-clockwise. Zero area counts as counter-clockwise. m_frontFacing is set even
    // when culling is off, since isFrontFacing serves the callback.
    const float s = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const bool ccw = s >= 0.0f;
    m_frontFacing = m_clockwiseFront ? !ccw : ccw;
    return (m_cullFront && m_frontFacing) || (m_cullBack && !m_frontFacing);
}

bool TriangleAlgorithm::evaluateTriangle(const int32_t* t)
{
    const Vertex& a = m_vertices[t[0]];
    const Vertex& b = m_vertices[t[1]];
    const Vertex& c = m_vertices[t[2]];
    if ((a.code & b.code & c.code) != 0 || culled(a, b, c))
        return false;
    ClipPolygon polygon;
    polygon.count = 3;
    polygon.mask = m_mask;
    const Vertex* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        double* v = polygon.v[k].c;
        // Clears the components not filled here, as clipping copies whole vertices.
        std::memset(v, 0, sizeof(polygon.v[k].c));
        v[0] = corners[k]->x;
        v[1] = corners[k]->y;
        v[2] = corners[k]->z;
        v[3] = corners[k]->w;
        if (m_meshUVs) {
            v[7] = m_meshUVs[t[k]].u;
            v[8] = m_meshUVs[t[k]].v;
        }
    }
    if (clipTriangle(polygon, ClipBox()) == kIntersectNone)
        return false;
    if (m_func) {
        auto h = [&polygon](int k) {
            const double* v = polygon.v[k].c;
            return HPoint(v[0], v[1], v[2], v[3]);
        };
        // Fan around vertex 0: four vertices give (0, 1, 2) and (0, 2, 3). Clipping keeps the
        // polygon convex, so the fan covers it exactly.
        for (int k = 2; k < polygon.count && m_continue; ++k) {
            if (polygon.mask & 0x80) {
                const int idx[3] = {0, k - 1, k};
                for (int j = 0; j < 3; ++j) {
                    m_uvs[j].u = float(polygon.v[idx[j]].c[7]);
                    m_uvs[j].v = float(polygon.v[idx[j]].c[8]);
                }
            }
            m_continue = m_func(m_data, h(0), h(k - 1), h(k));
        }
    }
    // True even if the callback asked to stop: a visible piece was found.
    return true;
}

bool TriangleAlgorithm::evaluateMesh(const CompactMesh& mesh, const ProjMatrixFlt& m)
{
    if (mesh.getNumVertices() <= 2)
        return false;
    const BitVector* selection = m_selectedOnly ? &mesh.getSelectedTriangles() : nullptr;
    const Result r = projectVertices(mesh, m, m_vertices, !m_func);
    if (r == kClipOutside)
        return false;
    // m_vertices has been emptied on this path, so the loop below must not be reached.
    if (!m_func && r == kClipInside)
        return true;
    m_meshUVs = mesh.getUVs();
    // Bits 0 to 3 carry x, y, z, w; 0x180 adds bits 7 and 8 for u and v.
    m_mask = 15 | (m_meshUVs ? 0x180 : 0);
    m_continue = true;
    m_triangle = 0;
    const int n = mesh.getNumTriangles();
    if (n == 0)
        return false;
    const int32_t* tris = mesh.getTrianglesRaw();
    bool any = false;
    // The counter is a member so that the callback can read it. After a stop it has already moved
    // one past the last triangle reported.
    for (; m_triangle < n && m_continue; ++m_triangle) {
        // A selection shorter than the triangle list leaves the remaining triangles unselected;
        // the size check keeps the bit lookup in range.
        if (selection && (m_triangle >= selection->size() || !selection->isBitSet(m_triangle)))
            continue;
        if (evaluateTriangle(tris + 3 * size_t(m_triangle))) {
            any = true;
            if (!m_func)
                break;
        }
    }
    return any;
}

}  // namespace Clip

// ---------------------------------------------------------------------------
// Polygons and boxes

namespace {

// A vertex is kept when sign * c[axis] - bound * w <= 0. A lower limit is stored with both signs
// turned: xmin = -1 becomes sign -1, bound 1, and x = -2 with w = 1 gives 1, outside.
struct Plane {
    int axis;
    double sign;
    double bound;
};

double planeDistance(const ClipVert& v, const Plane& p) { return p.sign * v.c[p.axis] - p.bound * v.c[3]; }

// Walks the edges from the last vertex round to the first, adding the crossing before the kept
// vertex so the winding holds. in and out must be different records, since in is read while out is
// written.
void clipAgainst(const ClipPolygon& in, ClipPolygon& out, const Plane& plane)
{
    out.count = 0;
    out.mask = in.mask;
    for (int i = 0; i < in.count; ++i) {
        const ClipVert& prev = in.v[(i + in.count - 1) % in.count];
        const ClipVert& cur = in.v[i];
        const double dp = planeDistance(prev, plane), dc = planeDistance(cur, plane);
        const bool keepPrev = dp <= 0.0, keepCur = dc <= 0.0;
        if (keepPrev != keepCur) {
            ClipVert& x = out.v[out.count++];
            // Components whose mask bit is off keep cur's values.
            x = cur;
            // One distance is positive and the other is not, so the divisor is not zero. From x =
            // 0 to x = 2 against x <= 1, dp = -1 and dc = 1 give t = 0.5.
            const double t = dp / (dp - dc);
            for (int k = 0; k < 16; ++k)
                if (in.mask & (1 << k))
                    x.c[k] = prev.c[k] + t * (cur.c[k] - prev.c[k]);
        }
        if (keepCur)
            out.v[out.count++] = cur;
    }
}

}  // namespace

IntersectionResult clipTriangle(ClipPolygon& polygon, const ClipBox& box)
{
    const Plane planes[6] = {{0, -1.0, -box.xmin}, {0, 1.0, box.xmax}, {1, -1.0, -box.ymin},
                             {1, 1.0, box.ymax},   {2, -1.0, -box.zmin}, {2, 1.0, box.zmax}};
    const int n = polygon.count;
    if (n > ClipPolygon::kCapacity)
        return kIntersectNone;  // not a polygon this record can hold
    if (n <= 0) {
        polygon.count = 0;
        return kIntersectNone;
    }
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < 6; ++p)
            if (planeDistance(polygon.v[i], planes[p]) > 0.0)
                ++outside[p];
    bool any = false;
    for (int p = 0; p < 6; ++p) {
        if (outside[p] == n) {
            polygon.count = 0;
            return kIntersectNone;
        }
        any = any || outside[p] > 0;
    }
    if (!any)
        return kIntersectContained;
    // Each plane can add a vertex: more than four could outgrow the room.
    if (n > ClipPolygon::kCapacity - 6)
        return kIntersectNone;
    ClipPolygon work;
    ClipPolygon* from = &polygon;
    ClipPolygon* to = &work;
    for (int p = 0; p < 6; ++p) {
        // New vertices lie between old ones, so a plane that had no vertex outside at the start
        // still has none and can be skipped.
        if (outside[p] == 0)
            continue;
        clipAgainst(*from, *to, planes[p]);
        // The pieces can run out here even though no single plane excluded all the vertices, as
        // when a triangle passes beside a corner.
        if (to->count == 0) {
            polygon.count = 0;
            return kIntersectNone;
        }
        ClipPolygon* swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of cuts the result is in work and has to be copied back.
    if (from != &polygon)
        polygon = *from;
    return kIntersectPartial;
}

namespace {

bool boxTest(const BoundingBox& box, const ProjMatrixFlt& m, const krLinear::Range2d* range)
{
    if (!box.isValid())
        return false;
    int32_t all = ~0;
    for (int i = 0; i < 8; ++i) {
        float corner[3];
        box.getPoint(i, corner);
        Clip::Vertex v;
        project(corner, m, v);
        int32_t code;
        if (!range) {
            code = regionCode(v.x, v.y, v.z, v.w);
        } else {
            // The limits are scaled by w rather than dividing the corner by it; z keeps its usual
            // limits.
            const double lo[2] = {range->min()[0] * v.w, range->min()[1] * v.w};
            const double hi[2] = {range->max()[0] * v.w, range->max()[1] * v.w};
            code = 0;
            if (v.x < lo[0])
                code |= 1;
            else if (v.x > hi[0])
                code |= 2;
            if (v.y < lo[1])
                code |= 4;
            else if (v.y > hi[1])
                code |= 8;
            if (v.z < -v.w)
                code |= 16;
            else if (v.z > v.w)
                code |= 32;
        }
        all &= code;
        // No plane has all the corners beyond it, and further corners cannot bring a bit back. The
        // box may still miss the volume, so true only means that it could be visible.
        if (all == 0)
            return true;
    }
    return false;
}

}  // namespace

bool bboxClipTest(const BoundingBox& box, const ProjMatrixFlt& m) { return boxTest(box, m, nullptr); }

bool bboxClipTest(const BoundingBox& box, const ProjMatrixFlt& m, const krLinear::Range2d& range)
{
    return boxTest(box, m, &range);
}

}  // namespace krGeom
