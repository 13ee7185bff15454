/*
 * Turns double-precision geometry, cameras and compact meshes into the backend's float types, and
 * dumps cameras and matrices on the usage channel. The small assign() overloads narrow component
 * by component, and the camera and mesh conversions build on them. A camera takes one of two
 * routes, orthographic or perspective, each composing its matrices with the DevMatrix factories. A
 * mesh is flattened into one interleaved float array whose layout follows the format flags, with
 * an index array where its primitives need one.
 */
#include "Render/Backend/Conversions.h"

#include <cmath>
#include <cstring>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/Transform2d.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "Render/Backend/Application.h"

namespace krQRV {

RenderCamera::RenderCamera()
    : projection(DevMatrix::identity()),
      view(DevMatrix::identity()),
      eyeToWorld(DevMatrix::identity()),
      perspective(false),
      targetDistance(0),
      fieldOfView(0),
      width(0),
      height(0),
      aspect(0),
      nearClip(0),
      farClip(0),
      leftHanded(false)
{
}

void assign(const krLinear::Tuple2& in, Vec2f& out)
{
    out.x = float(in[0]);
    out.y = float(in[1]);
}

void assign(const krLinear::Point2& in, Vec2f& out)
{
    out.x = float(in[0]);
    out.y = float(in[1]);
}

void assign(const krLinear::Point& in, Vec3f& out)
{
    out.x = float(in[0]);
    out.y = float(in[1]);
    out.z = float(in[2]);
}

Vec4f convert(const krLinear::Plane& plane)
{
    const krLinear::Normal n = plane;
    Vec4f r;
    r.x = float(n[0]);
    r.y = float(n[1]);
    r.z = float(n[2]);
    r.w = float(plane.calculateD());
    return r;
}

// The range becomes a box of no depth, lying in the plane z = 0.
void assign(const krLinear::Range2d& in, Box3& out)
{
    const float lo[3] = {float(in.min()[0]), float(in.min()[1]), 0.0f};
    const float hi[3] = {float(in.max()[0]), float(in.max()[1]), 0.0f};
    out.set(lo, hi);
}

void assign(const krGeom::BoundingBox& in, Box3& out)
{
    out.set(in.min(), in.max());
}

void assign(const krLinear::ProjMatrix& in, DevMatrix& out)
{
    const double* p = in;
    for (int i = 0; i < 16; ++i)
        out.m[i] = float(p[i]);
}

void assign(const krLinear::AffineMatrix& in, DevMatrix& out)
{
    assign(krLinear::ProjMatrix(in), out);
}

// Fills the render camera from the eye, view and up vectors and then from whichever frustum form
// applies. The orthographic route takes its view matrix from the camera itself; the perspective
// route rebuilds it from the three vectors just narrowed to float. The target is worked out last,
// since it depends on the final near distance.
void assign(const krGeom::Camera& in, RenderCamera& out)
{
    krGeom::EyeSpaceFrustum frustum;
    in.getFrustum(frustum);
    const krLinear::Point eye = in.getEyeLocation();
    const krLinear::Normal dir = in.getViewVector();
    const krLinear::Normal up = in.getUpVector();
    assign(eye, out.eye);
    out.direction = Vec3f{float(dir[0]), float(dir[1]), float(dir[2])};
    out.up = Vec3f{float(up[0]), float(up[1]), float(up[2])};
    out.nearClip = float(frustum.getNearDist());
    out.farClip = float(frustum.getFarDist());
    out.leftHanded = false;
    if (frustum.getOrthographic()) {
        krLinear::Tuple2 a, b;
        frustum.getFrame(a, b);
        const float size[2] = {float(b[0] - a[0]), float(b[1] - a[1])};
        // A frame of no extent on an axis gets no shift on it.
        float centre[2];
        for (int i = 0; i < 2; ++i)
            centre[i] = size[i] != 0.0f ? float((a[i] + b[i]) / (b[i] - a[i])) : 0.0f;
        // The last argument here means right-handed, while that of fovProjection() means
        // left-handed, so true here and false there select the same handedness, in line with
        // leftHanded being false.
        const DevMatrix p = DevMatrix::orthoProjection(size[0], size[1], out.nearClip, out.farClip, true);
        const DevMatrix t = DevMatrix::translation(-centre[0], -centre[1], 0.0f);
        // Points are row vectors, so the left factor acts first: scale to the unit frame, then
        // shift.
        out.projection = DevMatrix::multiply(p, t);
        krLinear::AffineMatrix worldToEye;
        in.getWorldToEye(worldToEye);
        assign(worldToEye, out.view);
        out.perspective = false;
        out.width = size[0];
        out.height = size[1];
        out.aspect = size[1] != 0.0f ? size[0] / size[1] : 0.0f;
        out.fieldOfView = 0.0f;
    } else {
        krGeom::AngleAspect lens;
        in.getFrustum(lens);
        const float fov = float(lens.getAngleOfViewRad());
        const float aspect = float(lens.getAspectRatio());
        out.projection = DevMatrix::fovProjection(fov, aspect, float(lens.getNearDist()), float(lens.getFarDist()),
                                                  false);
        const float e[3] = {out.eye.x, out.eye.y, out.eye.z};
        const float d[3] = {out.direction.x, out.direction.y, out.direction.z};
        const float u[3] = {out.up.x, out.up.y, out.up.z};
        out.view = DevMatrix::viewMatrix(e, d, u);
        DevMatrix inverse;
        // The view has no inverse when, for example, up is parallel to the direction; eyeToWorld
        // then keeps the value it had before the call.
        if (out.view.inverse(inverse))
            out.eyeToWorld = inverse;
        out.perspective = true;
        out.fieldOfView = fov;
        out.aspect = aspect;
        // The lens distances replace those read from the frustum above, so that the clip fields
        // agree with the projection. They must be set before the height, which is measured on the
        // near plane.
        out.nearClip = float(lens.getNearDist());
        out.farClip = float(lens.getFarDist());
        // With a field of view of 90 degrees, near 1 and aspect 1.5 the height is 2 * 1 * tan(45
        // degrees) = 2 and the width 3.
        out.height = 2.0f * out.nearClip * std::tan(fov * 0.5f);
        out.width = out.height * aspect;
    }
    // The target is the point of the view axis at the near distance.
    out.targetDistance = out.nearClip;
    out.target = Vec3f{out.eye.x + out.direction.x * out.targetDistance, out.eye.y + out.direction.y * out.targetDistance,
                       out.eye.z + out.direction.z * out.targetDistance};
}

// Decides the vertex format first, then writes the vertices in that format, then picks one
// primitive type and its indices. Triangles win over line strips, strips over separate lines, and
// a mesh with none of these becomes a point list. The source mesh's arrays are only read; adjusted
// UVs go through a local copy.
SimpleMesh* createMesh(krGeom::CompactMesh* mesh, DevEffectInstance* effect, Device* device)
{
    if (!mesh || mesh->getNumVertices() <= 0 || !mesh->getVertices())
        return nullptr;
    const int n = mesh->getNumVertices();
    const int triangles = mesh->getNumTriangles();
    const int lines = mesh->getNumLines();
    const int strips = mesh->getNumLineStrips();
    if (triangles > 0)
        effect = nullptr;
    const krGeom::MeshVertex* positions = mesh->getVertices();
    const float* normals = mesh->getNormalsRaw();
    const float* colours = mesh->getColoursRaw();
    const float* uvs = mesh->getUVsRaw();
    const float* sts = mesh->getSTsRaw();

    // UVs of a triangle mesh go onto the unit square; the mesh is untouched.
    kr::vector<float> uvCopy;
    // For u from 2 to 6 the scale is 1 / 4 = 0.25 and the offset -2 * 0.25 = -0.5, which takes 2
    // to 0 and 6 to 1. The offset is already scaled, so it belongs after the scaling. An axis of
    // nearly no extent keeps scale 1, which avoids dividing by zero, and is only shifted to start
    // at 0.
    if (uvs && triangles > 0) {
        const krLinear::Range2d range = mesh->getUVRange();
        const double du = range.max()[0] - range.min()[0];
        const double dv = range.max()[1] - range.min()[1];
        float su = 1.0f, sv = 1.0f;
        if (std::fabs(du) >= krLinear::epsilonTol)
            su = 1.0f / float(du);
        if (std::fabs(dv) >= krLinear::epsilonTol)
            sv = 1.0f / float(dv);
        const float ou = -float(range.min()[0]) * su;
        const float ov = -float(range.min()[1]) * sv;
        const float eps = krLinear::epsilonTolFlt;
        // The copy is made only when the transform differs from the identity by at least the
        // tolerance; otherwise the mesh's own UVs are read directly.
        if (!(std::fabs(su - 1.0f) < eps && std::fabs(sv - 1.0f) < eps && std::fabs(ou) < eps && std::fabs(ov) < eps)) {
            uvCopy.assign(uvs, uvs + 2 * n);
            krUtil::Transform2d t;
            t.scaleX = su;
            t.scaleY = sv;
            t.offsetX = ou;
            t.offsetY = ov;
            t.orderFlag = 0;
            krGeom::meshTransform2d(uvCopy.data(), n, t);
            // From here on uvs points into uvCopy, which is declared outside this block because
            // the vertex loop below still reads it.
            uvs = uvCopy.data();
        }
    }

    int32_t format;
    if (effect) {
        // The effect's format is taken as it is, so it may leave out channels the mesh has,
        // positions included.
        format = effect->vertexFormat();
    } else {
        format = eFormatPositions;
        if (normals)
            format |= eFormatNormals;
        if (colours)
            format |= eFormatColours;
        if (uvs)
            format |= eFormatUVs;
        if (sts)
            format |= eFormatSTs;
    }

    auto* out = new SimpleMesh;
    out->m_device = device;
    out->m_format = format;
    out->m_vertexCount = n;
    // Counted in floats, not bytes: positions, normals and UVs give 3 + 3 + 2 = 8. The widths and
    // flags must match what the vertex loop writes, or vertexCount times stride no longer equals
    // the array's size.
    const int stride = ((format & eFormatPositions) ? 3 : 0) + ((format & eFormatNormals) ? 3 : 0) +
                       ((format & eFormatColours) ? 4 : 0) + ((format & eFormatUVs) ? 2 : 0) +
                       ((format & eFormatSTs) ? 2 : 0);
    out->m_stride = stride;
    out->m_vertices.reserve(stride * n);
    // A channel the format asks for but the mesh lacks is filled with zeros.
    auto put = [&](const float* src, int width, int i) {
        for (int k = 0; k < width; ++k)
            out->m_vertices.push_back(src ? src[width * i + k] : 0.0f);
    };
    for (int i = 0; i < n; ++i) {
        if (format & eFormatPositions) {
            out->m_vertices.push_back(positions[i].x);
            out->m_vertices.push_back(positions[i].y);
            out->m_vertices.push_back(positions[i].z);
        }
        if (format & eFormatNormals)
            put(normals, 3, i);
        if (format & eFormatColours)
            put(colours, 4, i);
        if (format & eFormatUVs)
            put(uvs, 2, i);
        if (format & eFormatSTs)
            put(sts, 2, i);
    }

    if (triangles > 0) {
        const int32_t* t = mesh->getTrianglesRaw();
        out->m_hasIndices = true;
        out->m_indices.resize(3 * triangles);
        for (int i = 0; i < 3 * triangles; ++i)
            out->m_indices[i] = uint32_t(t[i]);
        out->m_primitive = eTriangleList;
    } else if (strips > 0) {
        // A strip has no index buffer; its vertices are joined in the order they are stored.
        out->m_primitive = eLineStrip;
    } else if (lines > 0) {
        const krGeom::MeshLine* l = mesh->getLines();
        out->m_hasIndices = true;
        out->m_indices.resize(2 * lines);
        for (int i = 0; i < lines; ++i) {
            out->m_indices[2 * i] = uint32_t(l[i][0]);
            out->m_indices[2 * i + 1] = uint32_t(l[i][1]);
        }
        out->m_primitive = eLineList;
    } else {
        out->m_primitive = ePointList;
    }
    krGeom::BoundingBox box;
    mesh->getBoundingBox(box);
    assign(box, out->m_box);
    // This reference is the caller's, to be released when the mesh is no longer needed.
    out->ref();
    return out;
}

void printCamera(const RenderCamera* camera, const char* name)
{
    krOS::DebugChannel& ch = debugUsage();
    ch.print("%s camera is: \n", name ? name : "Unnamed");
    // A null camera still gets its heading, with nothing after it.
    if (!camera)
        return;
    ch.print("type: %s\n", camera->perspective ? "perspective" : "orthographic");
    ch.print("eye: %f %f %f\n", camera->eye.x, camera->eye.y, camera->eye.z);
    ch.print("target: %f %f %f\n", camera->target.x, camera->target.y, camera->target.z);
    ch.print("target distance: %f\n", camera->targetDistance);
    ch.print("direction: %f %f %f\n", camera->direction.x, camera->direction.y, camera->direction.z);
    ch.print("up: %f %f %f\n", camera->up.x, camera->up.y, camera->up.z);
    ch.print("field of view (vertical): %f, in degrees: %f\n", camera->fieldOfView,
             camera->fieldOfView * 180.0f / 3.1415927410125732);
    ch.print("width: %f, height: %f aspect: %f\n", camera->width, camera->height, camera->aspect);
    ch.print("near clip: %f, far clip: %f\n", camera->nearClip, camera->farClip);
    ch.print("left handed: %s\n", camera->leftHanded ? "true" : "false");
}

void printMatrix(const DevMatrix* matrix, const char* name)
{
    krOS::DebugChannel& ch = debugUsage();
    ch.print("%s matrix is: ", name ? name : "Unnamed");
    // For a null matrix the word follows on the heading's line; otherwise the heading is ended
    // first and the four rows go below it.
    if (!matrix) {
        ch.print("NULL\n");
        return;
    }
    ch.print("\n");
    for (int r = 0; r < 4; ++r)
        ch.print("    %.5f %.5f %.5f %.5f\n", matrix->at(r, 0), matrix->at(r, 1), matrix->at(r, 2), matrix->at(r, 3));
}

}  // namespace krQRV
