/*
 * Passes changes in draw items and materials on to a renderer and brings the items up to date on
 * request. A change enters through a `WorldRefresh` method, which sets the redraw flag and emits a
 * signal, and the connected `World` handles it in a virtual method. Control runs the other way
 * from `World::update`: the refresh updates the scene view, then emits `synchronizeSignal`, on
 * which each `DrawItemOwner` updates its own items. `WorldBinding` stands apart and follows a
 * single item until that item is destroyed.
 */
#include "AddIns/CommonModel/Display/World.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/SceneGraph.h"

namespace epCommonModel {

// ---- refresh -------------------------------------------------------------------

WorldRefresh::WorldRefresh(epKernel::SceneView* sceneView) : m_sceneView(sceneView) {}

WorldRefresh::~WorldRefresh()
{
    // Items outliving their view keep working, reporting to nobody.
    for (DrawItem* item : m_items)
        item->m_refresh = nullptr;
}

void WorldRefresh::forget(DrawItem& item)
{
    // Without this the destructor would later write through a pointer to an item that is already
    // gone.
    m_items.erase(&item);
}

void WorldRefresh::drawItemAdded(DrawItem& item)
{
    // Both sets are filled before the signal goes out, so a handler that calls `isNonSceneItem`
    // already gets the right answer.
    m_items.insert(&item);
    if (!item.leaf())
        m_nonSceneItems.insert(&item);
    m_redraw = true;
    drawItemAddedSignal.emit(item);
}

void WorldRefresh::drawItemRemoved(DrawItem& item)
{
    m_redraw = true;
    // Handlers run before the item leaves `m_nonSceneItems`, so they can still tell which kind it
    // was. The item stays in `m_items` until `forget`.
    drawItemRemovedSignal.emit(item);
    if (!item.leaf())
        m_nonSceneItems.erase(&item);
}

void WorldRefresh::meshChanged(DrawItem& item)
{
    m_redraw = true;
    meshChangedSignal.emit(item);
}

void WorldRefresh::transformChanged(DrawItem& item)
{
    m_redraw = true;
    transformChangedSignal.emit(item);
}

void WorldRefresh::colorChanged(DrawItem& item)
{
    m_redraw = true;
    colorChangedSignal.emit(item);
}

void WorldRefresh::lineStyleChanged(DrawItem& item)
{
    m_redraw = true;
    lineStyleChangedSignal.emit(item);
}

void WorldRefresh::imageChanged(DrawItem& item)
{
    m_redraw = true;
    imageChangedSignal.emit(item);
}

void WorldRefresh::imageDamage(DrawItem& item, int x, int y, int width, int height)
{
    m_redraw = true;
    imageDamageSignal.emit(ImageDamage{item, x, y, width, height});
}

void WorldRefresh::visibleChanged(DrawItem& item)
{
    m_redraw = true;
    visibleChangedSignal.emit(item);
}

void WorldRefresh::materialAssignmentChanged(DrawItem& item)
{
    m_redraw = true;
    materialAssignmentChangedSignal.emit(item);
}

void WorldRefresh::materialChanged(Material& material)
{
    m_redraw = true;
    materialChangedSignal.emit(material);
}

void WorldRefresh::materialRemoved(Material& material)
{
    m_redraw = true;
    materialRemovedSignal.emit(material);
}

void WorldRefresh::boundingBoxChanged(const krGeom::BoundingBox& oldBox, const krGeom::BoundingBox& newBox)
{
    // An invalid box counts as no extent: an item that gains its first box only adds, one that
    // loses its box only removes. The redraw flag is left alone here.
    if (oldBox.isValid())
        m_nonSceneBounds.removeItemBox(oldBox);
    if (newBox.isValid())
        m_nonSceneBounds.addItemBox(newBox);
}

const krGeom::BoundingBox& WorldRefresh::nonSceneBoundingBox()
{
    // The reset must come before the loop, as the boxes are added to whatever the running box
    // holds. Items without a valid box contribute nothing.
    if (!m_nonSceneBounds.known()) {
        m_nonSceneBounds.reset();
        for (const DrawItem* item : m_nonSceneItems)
            if (item->nonSceneWorldSpaceBound().isValid())
                m_nonSceneBounds.addItemBox(item->nonSceneWorldSpaceBound());
    }
    return m_nonSceneBounds.getSceneBox();
}

void WorldRefresh::synchronize(CallInfo& call)
{
    // The scene view goes first so that the owners called by the signal work from its updated
    // state. A refresh without a scene view just emits.
    if (m_sceneView)
        m_sceneView->update();
    synchronizeSignal.emit(call);
}

bool WorldRefresh::scheduleRedraw()
{
    // Reading clears the flag, so after one change the first call returns true and the next one
    // false. A second caller would miss the change.
    const bool redraw = m_redraw;
    m_redraw = false;
    return redraw;
}

// ---- world ---------------------------------------------------------------------

World::World(WorldRefresh& refresh) : m_refresh(refresh)
{
    // Connecting replays nothing: items added to the refresh earlier are not announced to this
    // world. The pointers name virtual methods, so a signal reaches the renderer's override.
    refresh.drawItemAddedSignal.connect(this, &World::drawItemAdded);
    refresh.drawItemRemovedSignal.connect(this, &World::drawItemRemoved);
    refresh.meshChangedSignal.connect(this, &World::meshChanged);
    refresh.transformChangedSignal.connect(this, &World::transformChanged);
    refresh.colorChangedSignal.connect(this, &World::colorChanged);
    refresh.lineStyleChangedSignal.connect(this, &World::lineStyleChanged);
    refresh.imageChangedSignal.connect(this, &World::imageChanged);
    refresh.imageDamageSignal.connect(this, &World::onImageDamage);
    refresh.visibleChangedSignal.connect(this, &World::visibleChanged);
    refresh.materialAssignmentChangedSignal.connect(this, &World::materialAssignmentChanged);
    refresh.materialChangedSignal.connect(this, &World::materialChanged);
    refresh.materialRemovedSignal.connect(this, &World::materialRemoved);
}

World::~World() = default;

void World::lineStyleChanged(DrawItem&) {}

void World::onImageDamage(const ImageDamage& damage)
{
    imageDamage(damage.item, damage.x, damage.y, damage.width, damage.height);
}

void World::update(CallInfo& call)
{
    m_refresh.synchronize(call);
}

// ---- draw-item owner -----------------------------------------------------------

DrawItemOwner::DrawItemOwner(World& world) : m_world(&world)
{
    world.getRefresh().synchronizeSignal.connect(this, &DrawItemOwner::invokeUpdate);
}

DrawItemOwner::~DrawItemOwner() = default;

void DrawItemOwner::invokeUpdate(CallInfo& call)
{
    const krGeom::Camera& camera = call.getCamera();
    // Compare before storing, or the camera would be measured against itself and never count as
    // changed.
    m_cameraChanged = !m_camera.equivalent(camera);
    m_camera = camera;
    if (m_cameraChanged)
        debugRefresh().print("DrawItemOwner::invokeUpdate sees camera change.\n");
    m_call = &call;
    updateDrawItems(*m_world);
    m_call = nullptr;
}

// ---- binding -------------------------------------------------------------------

WorldBinding::WorldBinding(DrawItem& item)
{
    attach(&item);
}

WorldBinding::WorldBinding(const WorldBinding& other) : krRTB::SignalClient()
{
    // Connections are not copied with the base class; the copy makes its own, so each binding is
    // cleared separately when the item is destroyed.
    attach(other.m_item);
}

WorldBinding& WorldBinding::operator=(const WorldBinding& other)
{
    // This also covers self-assignment, where detaching first would lose the item.
    if (other.m_item == m_item)
        return *this;
    detach();
    attach(other.m_item);
    return *this;
}

WorldBinding::~WorldBinding() = default;

void WorldBinding::attach(DrawItem* item)
{
    m_item = item;
    if (item)
        item->destructionSignal.connect(this, &WorldBinding::onDestroyed);
}

void WorldBinding::detach()
{
    if (m_item)
        m_item->destructionSignal.disconnect(this);
    m_item = nullptr;
}

void WorldBinding::onDestroyed(const epSupport::ReferenceCount*)
{
    detach();
}

}  // namespace epCommonModel
