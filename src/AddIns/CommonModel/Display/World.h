// The host's side of drawing: `World` receives every draw-item change of a
// view through that view's `WorldRefresh`, which also keeps the redraw flag
// and the bounds of the items that belong to no scene leaf.
#pragma once

#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "GeometryAlgorithms/Spatial/SceneBoundingBox.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Camera.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epKernel {
class SceneView;
}

namespace epCommonModel {

class CallInfo;
class DrawItem;
class Material;

// The repainted part of an item's image, as the item was told it.
struct ImageDamage {
    DrawItem& item;
    int x, y, width, height;
};

class CURVEWRIGHT_API WorldRefresh {
public:
    explicit WorldRefresh(epKernel::SceneView* sceneView);
    WorldRefresh(const WorldRefresh&) = delete;
    WorldRefresh& operator=(const WorldRefresh&) = delete;
    virtual ~WorldRefresh();

    void drawItemAdded(DrawItem& item);
    void drawItemRemoved(DrawItem& item);
    void meshChanged(DrawItem& item);
    void transformChanged(DrawItem& item);
    void colorChanged(DrawItem& item);
    void lineStyleChanged(DrawItem& item);
    void imageChanged(DrawItem& item);
    void imageDamage(DrawItem& item, int x, int y, int width, int height);
    void visibleChanged(DrawItem& item);
    void materialAssignmentChanged(DrawItem& item);
    void materialChanged(Material& material);
    void materialRemoved(Material& material);

    void boundingBoxChanged(const krGeom::BoundingBox& oldBox, const krGeom::BoundingBox& newBox);
    // Rebuilt from the items when a removal made the running box inexact.
    const krGeom::BoundingBox& nonSceneBoundingBox();
    bool isNonSceneItem(const DrawItem* item) const { return m_nonSceneItems.count(const_cast<DrawItem*>(item)) != 0; }

    // Brings the scene view up to date, then tells the draw-item owners.
    void synchronize(CallInfo& call);
    // Whether anything changed since the last call.
    bool scheduleRedraw();

    krRTB::SignalArg<CallInfo&> synchronizeSignal;
    krRTB::SignalArg<DrawItem&> drawItemAddedSignal;
    krRTB::SignalArg<DrawItem&> drawItemRemovedSignal;
    krRTB::SignalArg<DrawItem&> meshChangedSignal;
    krRTB::SignalArg<DrawItem&> transformChangedSignal;
    krRTB::SignalArg<DrawItem&> colorChangedSignal;
    krRTB::SignalArg<DrawItem&> lineStyleChangedSignal;
    krRTB::SignalArg<DrawItem&> imageChangedSignal;
    krRTB::SignalArg<const ImageDamage&> imageDamageSignal;
    krRTB::SignalArg<DrawItem&> visibleChangedSignal;
    krRTB::SignalArg<DrawItem&> materialAssignmentChangedSignal;
    krRTB::SignalArg<Material&> materialChangedSignal;
    krRTB::SignalArg<Material&> materialRemovedSignal;

private:
    friend class DrawItem;
    // Items tell their refresh when they go; the refresh tells its items
    // when it goes first, so none keeps a dangling pointer.
    void forget(DrawItem& item);

    kr::set<DrawItem*> m_nonSceneItems;
    kr::set<DrawItem*> m_items;
    krGeom::SceneBoundingBox m_nonSceneBounds;
    epKernel::SceneView* m_sceneView;
    bool m_redraw = false;
};

// Implemented by the host's renderer; its handlers follow the refresh's
// signals for as long as it lives.
class CURVEWRIGHT_API World : public krRTB::SignalClient {
public:
    explicit World(WorldRefresh& refresh);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    virtual ~World();

    virtual void drawItemAdded(DrawItem& item) = 0;
    virtual void drawItemRemoved(DrawItem& item) = 0;
    virtual void meshChanged(DrawItem& item) = 0;
    virtual void transformChanged(DrawItem& item) = 0;
    virtual void colorChanged(DrawItem& item) = 0;
    virtual void lineStyleChanged(DrawItem& item);
    virtual void imageChanged(DrawItem& item) = 0;
    virtual void imageDamage(DrawItem& item, int x, int y, int width, int height) = 0;
    virtual void visibleChanged(DrawItem& item) = 0;
    virtual void materialAssignmentChanged(DrawItem& item) = 0;
    virtual void materialChanged(Material& material) = 0;
    virtual void materialRemoved(Material& material) = 0;

    void update(CallInfo& call);
    WorldRefresh& getRefresh() const { return m_refresh; }

private:
    void onImageDamage(const ImageDamage& damage);

    WorldRefresh& m_refresh;
};

// Keeps its own draw items up to date on every synchronisation of a world.
class CURVEWRIGHT_API DrawItemOwner : public krRTB::SignalClient {
public:
    explicit DrawItemOwner(World& world);
    DrawItemOwner(const DrawItemOwner&) = delete;
    DrawItemOwner& operator=(const DrawItemOwner&) = delete;
    virtual ~DrawItemOwner();

    virtual void updateDrawItems(World& world) = 0;

    // Valid only during `updateDrawItems`.
    CallInfo& callInfo() const { return *m_call; }
    bool cameraChangedSinceLastUpdate() const { return m_cameraChanged; }

private:
    void invokeUpdate(CallInfo& call);

    World* m_world;
    CallInfo* m_call = nullptr;
    krGeom::Camera m_camera;
    bool m_cameraChanged = true;
};

// A weak reference to a draw item, for the host.
class CURVEWRIGHT_API WorldBinding : public krRTB::SignalClient {
public:
    explicit WorldBinding(DrawItem& item);
    WorldBinding(const WorldBinding& other);
    WorldBinding& operator=(const WorldBinding& other);
    virtual ~WorldBinding();

    DrawItem* item() const { return m_item; }

private:
    void attach(DrawItem* item);
    void detach();
    void onDestroyed(const epSupport::ReferenceCount*);

    DrawItem* m_item = nullptr;
};

}  // namespace epCommonModel
