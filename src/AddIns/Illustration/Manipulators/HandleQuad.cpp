/*
 * Draws transform handles as image quads that keep their size on screen while the canvas zooms.
 * HandleLook fetches a group of images, a handle picks one by index, and HandleQuad turns image,
 * zoom and frame into a mesh and a transform. A QuadHandleManip must have called beginUpdate,
 * which creates the item, before its quad's update can draw.
 */
#include "AddIns/Illustration/Manipulators/HandleQuad.h"

#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace epIllustration {

// The group and name pointers are kept without copying the text, so they must outlive the look.
// The image list takes its size from m_names, as the parameter has been moved from by then; this
// relies on m_names being declared before m_images.
HandleLook::HandleLook(const char* group, std::vector<const char*> names)
    : m_group(group), m_names(std::move(names)), m_images(m_names.size(), nullptr)
{
}

void HandleLook::load()
{
    if (m_loaded)
        return;
    kr::vector<krString::CString> names;
    for (const char* n : m_names)
        names.push_back(krString::CString(n));
    kr::vector<krImage::Image*> found;
    if (!epCommonModel::Resources::getInstance().getImages(krString::CString(m_group), names, found))
        return;
    // Bounded by both lists: if fewer images come back than names were given, the remaining
    // entries stay null.
    for (size_t i = 0; i < m_images.size() && i < size_t(found.size()); ++i)
        m_images[i] = found[i];
    m_loaded = true;
}

// An index out of range gives null, just like an image not loaded yet, and HandleQuad then draws
// nothing.
krImage::Image* HandleLook::image(int index) const
{
    return index >= 0 && size_t(index) < m_images.size() ? m_images[size_t(index)] : nullptr;
}

double handleZoom(epCommonModel::UpdateContext& context)
{
    return epCommonModel::get2DScale(context);
}

// The turn is about the pivot, so a handle's mesh is laid out around the origin. The angle is
// given in degrees and converted: 90 becomes pi/2.
krLinear::AffineMatrix handleFrame(const krLinear::Point2& pivot, double degrees, bool turned)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(pivot[0], pivot[1], 0.0);
    if (turned)
        m.rotateZ(degrees * M_PI / 180.0);
    return m;
}

void HandleQuad::setItem(kr::Reference<epCommonModel::DrawItem> item)
{
    m_item = std::move(item);
    m_fresh = true;
}

bool HandleQuad::update(epCommonModel::UpdateContext& context, krImage::Image* image, bool shown, double boxPixels, float depth,
                        const krLinear::Vector2& offset, const krLinear::AffineMatrix& frame)
{
    krLinear::AffineMatrix move(1.0);
    move.translate(offset[0], offset[1], 0.0);
    return update(context, image, shown, boxPixels, depth, move, frame);
}

// Marking the quad fresh is what forces the next item to get a mesh, even if zoom and image are
// the same as before.
void HandleQuad::release()
{
    m_item = kr::Reference<epCommonModel::DrawItem>();
    m_image = nullptr;
    m_fresh = true;
}

// For v = (1, 0) the turn is -90 degrees, which takes +Y to +X. The vector is not normalised: v =
// (1, 1) with distance 2 moves the quad by (2, 2).
krLinear::AffineMatrix alongSigns(const krLinear::Vector2& v, double distance)
{
    // The turn that takes +Y onto v: minus the signed angle from v to Y.
    const double turn = -std::atan2(v[0], v[1]);
    krLinear::AffineMatrix m(1.0);
    m.translate(distance * v[0], distance * v[1], 0.0);
    m.rotateZ(turn);
    return m;
}

bool HandleQuad::update(epCommonModel::UpdateContext& context, krImage::Image* image, bool shown, double boxPixels, float depth,
                        const krLinear::AffineMatrix& place, const krLinear::AffineMatrix& frame)
{
    const double zoom = handleZoom(context);
    if (m_item.isNull())
        return false;
    // Box size, depth and placement are not compared, so a change in one of them alone shows only
    // after another trigger rebuilds the mesh.
    const bool rebuild = m_fresh || std::fabs(zoom - m_zoom) >= krLinear::epsilonTol || image != m_image ||
                         shown != m_shown;
    if (rebuild) {
        if (image && zoom > 0.0 && std::isfinite(zoom)) {
            // With boxPixels 8 and zoom 2 the quad spans -4 to 4. A hidden quad shrinks to a point
            // and keeps its item.
            const float b = shown ? static_cast<float>(boxPixels / zoom) : 0.0f;
            const float range[2] = {-b, b};
            kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
            krGeom::constructSquare(range, depth, 2, *mesh, true);
            epCommonModel::fitMeshToImage(range, image, *mesh, zoom);
            if (shown)
                krGeom::meshTransform(*mesh, krLinear::AffineMatrixFlt(place));
            m_item->mesh(mesh.get());
        } else {
            // A missing image draws nothing rather than an empty quad.
            m_item->mesh(nullptr);
        }
        m_item->image(image, epCommonModel::DrawItem::eMinification1, epCommonModel::DrawItem::eMagnification1);
        m_zoom = zoom;
        m_image = image;
        m_shown = shown;
        m_fresh = false;
    }
    // Runs without a rebuild too, so moving or turning the frame costs no new mesh.
    m_item->transform(frame);
    return rebuild;
}

// ---- image quad handles ----

QuadHandleManip::QuadHandleManip(TransformManip* owner) : m_owner(owner) {}

QuadHandleManip::~QuadHandleManip() = default;

// Changes the index alone; the picture follows when update is next given the new image.
void QuadHandleManip::handleStateChange()
{
    if (m_quad.item())
        m_image = TransformManip::pickImage(*this, 0);
}

// A null context creates no item. The image index is reset only when an item has just been made,
// so later updates keep the handle's highlight.
TransformContext* QuadHandleManip::beginUpdate(epCommonModel::UpdateContext& context)
{
    TransformContext* c = m_owner->getContext();
    if (c && m_quad.ensureItem([&] {
            return createAffordance(context.callInfo(), true, epCommonModel::DrawItem::eNoEffect,
                                    epCommonModel::DrawItem::eSlab3);
        }))
        m_image = 0;
    return c;
}

}  // namespace epIllustration
