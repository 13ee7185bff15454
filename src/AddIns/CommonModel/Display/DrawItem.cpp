/*
 * Keeps the mesh, look, placement and picking target of one drawn thing and turns changes into
 * calls on WorldRefresh. Setters store the new value before they notify, so a receiver that reads
 * the item back sees the current state. Construction registers the item and destruction withdraws
 * it. An item without a scene leaf also maintains a world-space box from its mesh and transform,
 * while a leaf computes the bounds for its own items.
 */
#include "AddIns/CommonModel/Display/DrawItem.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/EventHandler.h"
#include "AddIns/CommonModel/Display/World.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterImage/Image.h"

namespace epCommonModel {

namespace {

// Two invalid boxes count as the same, and their corners are not compared. Boxes that differ in
// validity are a change.
bool sameBox(const krGeom::BoundingBox& a, const krGeom::BoundingBox& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || krGeom::equivalent(a, b, krLinear::epsilonTolFlt);
}

}  // namespace

DrawItem::DrawItem(World& world, IntersectionHandler* handler, Effect effect, Slab slab)
    : DrawItem(world.getRefresh(), nullptr, handler, effect, slab)
{
}

namespace {

// The cast yields null for a null entity as well as for one that is not drawable, and the item
// then has no handler.
IntersectionHandler* handlerOf(const DrawSceneLeaf& leaf)
{
    const IDrawable* drawable = dynamic_cast<const IDrawable*>(leaf.getEntityPtr());
    return drawable ? drawable->handler() : nullptr;
}

}  // namespace

DrawItem::DrawItem(DrawSceneLeaf& leaf, Effect effect, Slab slab)
    : DrawItem(leaf.worldRefresh(), &leaf, handlerOf(leaf), effect, slab)
{
}

DrawItem::DrawItem(WorldRefresh& refresh, DrawSceneLeaf* leaf, IntersectionHandler* handler, Effect effect, Slab slab)
    : m_leaf(leaf), m_slab(slab), m_effect(effect), m_refresh(&refresh), m_handler(handler)
{
    // The bound must be invalid before registration, since updateBounds later reports it as the
    // old box.
    m_nonSceneBound.setInvalid();
    refresh.drawItemAdded(*this);
}

DrawItem::~DrawItem()
{
    // Dropping the mesh first makes updateBounds report a change from the last box to an invalid
    // one. This needs m_refresh, so it comes before the item is withdrawn.
    m_mesh = kr::Reference<krGeom::CompactMesh>();
    updateBounds();
    if (m_refresh) {
        m_refresh->drawItemRemoved(*this);
        m_refresh->forget(*this);
        m_refresh = nullptr;
    }
    m_handler = epSupport::WeakReference<IntersectionHandler>();
    m_subItem = kr::Reference<epKernel::SelectionSubItem>();
    m_image = kr::Reference<krImage::Image>();
}

IntersectionHandler* DrawItem::intersectionHandler() const
{
    return m_handler.get();
}

void DrawItem::updateBounds()
{
    if (m_leaf)
        return;
    krGeom::BoundingBox box;
    box.setInvalid();
    if (m_mesh) {
        m_mesh->getBoundingBox(box);
        if (box.isValid())
            box.transform(m_transform);
    }
    if (sameBox(box, m_nonSceneBound))
        return;
    // Both boxes are passed on, so the old one may be overwritten only afterwards. A box spanning
    // 0 to 1 in X that moves by 5 is reported as 0 to 1 becoming 5 to 6.
    if (m_refresh)
        m_refresh->boundingBoxChanged(m_nonSceneBound, box);
    m_nonSceneBound = box;
}

// There is no test for the same pointer: setting a mesh again after editing it in place reports it
// and refreshes the bounds. Null clears the mesh.
void DrawItem::mesh(krGeom::CompactMesh* mesh)
{
    m_mesh = kr::Reference<krGeom::CompactMesh>(mesh);
    if (m_refresh)
        m_refresh->meshChanged(*this);
    updateBounds();
}

void DrawItem::transform(const krLinear::AffineMatrix& m)
{
    // The comparison must precede the assignment. A matrix within tolerance of the old one is
    // stored but not reported.
    const bool same = krLinear::equivalent(m, m_transform, krLinear::epsilonTol);
    m_transform = m;
    if (same)
        return;
    if (m_refresh)
        m_refresh->transformChanged(*this);
    updateBounds();
}

void DrawItem::color(const krUtil::Color& color, EState state)
{
    if (color == m_color && state == m_state)
        return;
    m_color = color;
    m_state = state;
    if (m_refresh)
        m_refresh->colorChanged(*this);
}

// Emissive and specular changes are reported as colour changes, like those of color().
void DrawItem::emissive(const krUtil::Color& color)
{
    if (color == m_emissive)
        return;
    m_emissive = color;
    if (m_refresh)
        m_refresh->colorChanged(*this);
}

void DrawItem::specular(const krUtil::Color& color)
{
    if (color == m_specular)
        return;
    m_specular = color;
    if (m_refresh)
        m_refresh->colorChanged(*this);
}

void DrawItem::lineStyle(ELineStyle style, float weight)
{
    if (style == m_lineStyle && weight == m_lineWeight)
        return;
    m_lineStyle = style;
    m_lineWeight = weight;
    if (m_refresh)
        m_refresh->lineStyleChanged(*this);
}

void DrawItem::image(krImage::Image* image, Minification minification, Magnification magnification)
{
    m_minification = minification;
    m_magnification = magnification;
    // Setting the same image again is still reported, which is how new filters for it get through.
    // Only null over null stays silent, though its filters are stored.
    if (!image && !m_image)
        return;
    m_image = kr::Reference<krImage::Image>(image);
    if (m_refresh)
        m_refresh->imageChanged(*this);
}

void DrawItem::imageFilters(Minification& minification, Magnification& magnification) const
{
    minification = m_minification;
    magnification = m_magnification;
}

void DrawItem::imageDamage(int x, int y, int width, int height)
{
    if (m_refresh)
        m_refresh->imageDamage(*this, x, y, width, height);
}

void DrawItem::visible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    if (m_refresh)
        m_refresh->visibleChanged(*this);
}

void DrawItem::selectionSubItem(const epKernel::EntityOccurrence<epKernel::Entity>& entity,
                                epKernel::SelectionSubItem* subItem)
{
    // Occurrence and entity are plain pointers that this item does not keep alive; the sub-item is
    // counted.
    m_selectionOccurrence = entity.getOccurrence();
    m_selectionEntity = entity.getEntityPointer();
    m_subItem = kr::Reference<epKernel::SelectionSubItem>(subItem);
}

epKernel::EntityOccurrence<epKernel::Entity> DrawItem::selectionSubItemEntity() const
{
    if (!m_selectionOccurrence || !m_selectionEntity)
        return epKernel::EntityOccurrence<epKernel::Entity>();
    return epKernel::EntityOccurrence<epKernel::Entity>(m_selectionOccurrence, m_selectionEntity);
}

// Needs both an occurrence and an entity. The sub-item may be null, which the selection attributes
// read as the whole entity.
kr::Reference<epKernel::SelectionItem> DrawItem::createSelectionItem() const
{
    if (!m_selectionOccurrence || !m_selectionEntity)
        return kr::Reference<epKernel::SelectionItem>();
    return kr::Reference<epKernel::SelectionItem>(
        new epKernel::SelectionItem(selectionSubItemEntity(), m_subItem));
}

}  // namespace epCommonModel
