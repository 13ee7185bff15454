// A retained drawing record: one mesh with its placement, colours, line
// style, texture and picking target. It never draws itself; every real
// change is reported through the refresh of its view to the host's world.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krImage {
class Image;
}
namespace epKernel {
class Entity;
class Occurrence;
class SelectionItem;
class SelectionSubItem;
}  // namespace epKernel

namespace epCommonModel {

class DrawSceneLeaf;
class IntersectionHandler;
class World;
class WorldRefresh;

class CURVEWRIGHT_API DrawItem : public epSupport::ReferenceCount {
public:
    enum ELineStyle : int32_t { eSolid = 0, eDashed = 1, eDotted = 2 };
    enum EState : int32_t { eDefaultState = 0, eInactive = 1, eRollover = 2, eActive = 3, ePierce = 4, eCoincident = 5 };
    enum Slab : int32_t { eSlab0 = 0, eSlab1 = 1, eSlab2 = 2, eSlab3 = 3, eSlab4 = 4 };
    enum Effect : int32_t { eNoEffect = 0, eEffect1 = 1 };
    enum Minification : int32_t { eMinification1 = 1 };
    enum Magnification : int32_t { eMagnification1 = 1 };

    // An item of no scene leaf; the handler (may be null) answers for hits.
    DrawItem(World& world, IntersectionHandler* handler, Effect effect, Slab slab);
    // An item of a scene leaf: the leaf's entity's handler answers for hits.
    DrawItem(DrawSceneLeaf& leaf, Effect effect, Slab slab);

    void mesh(krGeom::CompactMesh* mesh);
    krGeom::CompactMesh* mesh() { return m_mesh.get(); }
    const krGeom::CompactMesh* mesh() const { return m_mesh.get(); }
    void transform(const krLinear::AffineMatrix& m);
    const krLinear::AffineMatrix& transform() const { return m_transform; }
    void color(const krUtil::Color& color, EState state);
    const krUtil::Color& color() const { return m_color; }
    EState state() const { return m_state; }
    void emissive(const krUtil::Color& color);
    const krUtil::Color& emissive() const { return m_emissive; }
    void specular(const krUtil::Color& color);
    const krUtil::Color& specular() const { return m_specular; }
    void lineStyle(ELineStyle style, float weight);
    ELineStyle lineStyle() const { return m_lineStyle; }
    float lineWeight() const { return m_lineWeight; }
    void image(krImage::Image* image, Minification minification, Magnification magnification);
    krImage::Image* image() const { return m_image.get(); }
    void imageFilters(Minification& minification, Magnification& magnification) const;
    void imageDamage(int x, int y, int width, int height);
    void visible(bool on);
    bool visible() const { return m_visible; }
    void downstream(void* value) { m_downstream = value; }
    void* downstream() const { return m_downstream; }

    void selectionSubItem(const epKernel::EntityOccurrence<epKernel::Entity>& entity,
                          epKernel::SelectionSubItem* subItem);
    epKernel::SelectionSubItem* selectionSubItem() { return m_subItem.get(); }
    const epKernel::SelectionSubItem* selectionSubItem() const { return m_subItem.get(); }
    epKernel::EntityOccurrence<epKernel::Entity> selectionSubItemEntity() const;
    // Null for an item that selects nothing.
    virtual kr::Reference<epKernel::SelectionItem> createSelectionItem() const;

    DrawSceneLeaf* leaf() const { return m_leaf; }
    Slab slab() const { return m_slab; }
    Effect effect() const { return m_effect; }
    // Null once the handler was destroyed.
    IntersectionHandler* intersectionHandler() const;
    const krGeom::BoundingBox& nonSceneWorldSpaceBound() const { return m_nonSceneBound; }
    // Null once the view's refresh went.
    WorldRefresh* refresh() const { return m_refresh; }

    static void freeze(bool) {}

protected:
    // For scene leaves: their items keep no bounds of their own.
    DrawItem(WorldRefresh& refresh, DrawSceneLeaf* leaf, IntersectionHandler* handler, Effect effect, Slab slab);
    ~DrawItem() override;

private:
    friend class WorldRefresh;
    void updateBounds();

    DrawSceneLeaf* m_leaf;
    krLinear::AffineMatrix m_transform{1.0};
    kr::Reference<krGeom::CompactMesh> m_mesh;
    krUtil::Color m_color{0.0f, 0.0f, 0.0f, 1.0f};
    krUtil::Color m_emissive{0.0f, 0.0f, 0.0f, 1.0f};
    krUtil::Color m_specular{1.0f, 1.0f, 1.0f, 1.0f};
    float m_lineWeight = 0.0f;
    ELineStyle m_lineStyle = eSolid;
    kr::Reference<krImage::Image> m_image;
    epKernel::Occurrence* m_selectionOccurrence = nullptr;
    epKernel::Entity* m_selectionEntity = nullptr;
    kr::Reference<epKernel::SelectionSubItem> m_subItem;
    Slab m_slab;
    EState m_state = eDefaultState;
    Effect m_effect;
    Minification m_minification = eMinification1;
    Magnification m_magnification = eMagnification1;
    krGeom::BoundingBox m_nonSceneBound;
    WorldRefresh* m_refresh;
    epSupport::WeakReference<IntersectionHandler> m_handler;
    void* m_downstream = nullptr;
    bool m_visible = true;
};

}  // namespace epCommonModel
