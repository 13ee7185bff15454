/*
 * Draws three textured walls of an axis-aligned box as a backdrop, choosing the ones on the far
 * side from the eye. Setup builds six squares and subscribes to the camera; after that, each
 * camera change is reduced to the octant holding the eye, and only a new octant re-selects and
 * re-places the walls. Walls are mirrored in place so that the image's orientation follows the
 * viewer from octant to octant.
 */
#include "AddIns/CommonModel/Display/Workspace.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/CommonModel/Display/World.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "RasterImage/Image.h"

namespace epCommonModel {

namespace {

// The squares span 0 to 1.5 before placement, so this must stay half of that range for the box to
// be centred on the origin.
constexpr double kHalfSide = 0.75;

}  // namespace

Workspace::Workspace()
{
    m_mirror[0] = krLinear::AffineMatrix(1.0);
    m_mirror[0].scale(-1, 1, 1);
    m_mirror[1] = krLinear::AffineMatrix(1.0);
    m_mirror[1].scale(1, -1, 1);
    m_mirror[2] = krLinear::AffineMatrix(1.0);
    m_mirror[2].scale(1, 1, -1);
}

Workspace::~Workspace() = default;

void Workspace::initialize(CallInfo& call)
{
    m_texture = Resources::getInstance().getImage(krString::CString("ui|epCommonModel|Workspace"),
                                                  krString::CString("workspace_texture"));
    if (!m_texture) {
        if (!m_missingTexture) {
            auto* magenta = new krImage::TypedImage<krImage::Byte4>();
            magenta->resize(10, 10);
            for (int i = 0; i < 100; ++i)
                magenta->pixels()[i] = krImage::Byte4{255, 0, 255, 255};
            m_missingTexture = kr::Reference<krImage::Image>(magenta);
        }
        m_texture = m_missingTexture.get();
    }
    call.getCamera().modifiedSignal.connect(this, &Workspace::onCameraModified);
    const float range[2] = {0.0f, 1.5f};
    for (int i = 0; i < 6; ++i) {
        const int axis = i % 3;
        double t[3] = {-kHalfSide, -kHalfSide, -kHalfSide};
        // Walls 0-2 lie at -0.75 on their own axis, walls 3-5 at +0.75.
        if (i > 2)
            t[axis] = kHalfSide;
        Wall& w = m_walls[i];
        w.base = krLinear::AffineMatrix(1.0);
        w.base.translate(t[0], t[1], t[2]);
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        krGeom::constructSquare(range, 0.0f, axis, *mesh, true);
        w.item = kr::Reference<DrawItem>(new DrawItem(call.world(), nullptr, DrawItem::eNoEffect, DrawItem::eSlab4));
        w.item->mesh(mesh.get());
        w.item->image(m_texture, DrawItem::eMinification1, DrawItem::eMagnification1);
        w.item->visible(i < 3);
        w.item->transform(w.base);
        w.axisBit = 1 << axis;
        w.visibleWhen = i > 2 ? w.axisBit : 0;
    }
    const int builtFor[6] = {0, 0, 0, 1, 2, 4};
    for (int i = 0; i < 6; ++i)
        m_walls[i].builtFor = builtFor[i];
    m_centre = krLinear::Point(0.0, 0.0, 0.0);
}

void Workspace::onCameraModified(krGeom::Camera* camera)
{
    // A set bit means the eye is on the negative side; exactly on the centre counts as positive.
    // An eye at (-2, 3, -1) gives 1 | 4 = 5.
    const krLinear::Point eye = camera->getEyeLocation();
    int octant = 0;
    if (eye[0] - m_centre[0] < 0)
        octant |= 1;
    if (eye[1] - m_centre[1] < 0)
        octant |= 2;
    if (eye[2] - m_centre[2] < 0)
        octant |= 4;
    if (octant == m_octant)
        return;
    m_octant = octant;
    resetItems();
}

void Workspace::resetItems()
{
    for (int i = 0; i < 6; ++i) {
        Wall& w = m_walls[i];
        if (!w.item)
            continue;
        // Octant 5 shows walls 3, 1 and 5: +x, -y and +z, each opposite the eye.
        const bool visible = (w.axisBit & m_octant) == w.visibleWhen;
        w.item->visible(visible);
        if (!visible)
            continue;
        const int own = i % 3;
        // Starting from the base each time keeps mirrors from accumulating across octant changes.
        krLinear::AffineMatrix m = w.base;
        for (int axis = 0; axis < 3; ++axis) {
            const int bit = 1 << axis;
            if (axis == own || (m_octant & bit) == (w.builtFor & bit))
                continue;
            // The mirror acts about the square's centre, in its own frame.
            double c[3] = {kHalfSide, kHalfSide, kHalfSide};
            c[own] = 0.0;
            krLinear::AffineMatrix toCentre(1.0);
            toCentre.translate(-c[0], -c[1], -c[2]);
            krLinear::AffineMatrix back(1.0);
            back.translate(c[0], c[1], c[2]);
            // The leftmost factor acts first. Mirroring wall 0 in y takes a corner at y = 0 to
            // -0.75, 0.75, 1.5 and finally 0.75, so the square covers the same area with its image
            // reversed.
            m = toCentre * m_mirror[axis] * back * m;
        }
        w.item->transform(m);
    }
}

}  // namespace epCommonModel
