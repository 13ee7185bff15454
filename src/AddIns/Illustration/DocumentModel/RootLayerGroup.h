// The top of one page's (or component's) layer tree: a folder that also
// keeps the page's canvas, selection masks, background layer and mask
// folder, the active layer and the selected layers, and the signals that
// tell the panels of a new selection.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epKernel {
class OccurrenceRoot;
}

class PaintOps;

namespace epIllustration {

class BackgroundLayer;
class Canvas;
class Illustration;
class LineSegments;
class MaskImage;
class Image;
class ScreenspaceDimensions;

enum ESetMode : int32_t { eSetReplace = 0, eSetAdd = 1 };

class DRAWDECK_API RootLayerGroup : public LayerGroup {
public:
    class DRAWDECK_API RootLayerGroupTxnState : public LayerGroupTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        void setScreenspaceChanged(bool on) { m_screenspaceChanged = on; }
        bool getScreenspaceChanged() const { return m_screenspaceChanged; }
        const kr::vector<epKernel::Instance*>& inPlace() const { return m_inPlace; }

    protected:
        RootLayerGroupTxnState() = default;
        ~RootLayerGroupTxnState() override;

    private:
        epKernel::Instance* m_active = nullptr;
        kr::vector<epKernel::Instance*> m_selected;
        kr::vector<epKernel::Instance*> m_inPlace;
        krLinear::Point2 m_location{0.0, 0.0};
        bool m_screenspaceChanged = false;
    };

    using RootSignal = krRTB::SignalArg<RootLayerGroup*>;
    using InPlaceSignal = krRTB::Signal3Args<bool, epKernel::Instance*, epKernel::OccurrenceRoot*>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static RootLayerGroup* getAsRootLayerGroup(epKernel::Entity* entity);
    // Null when the document refuses roots. With a document the new root
    // becomes its default group and gets its curve-model set-up.
    static kr::Reference<RootLayerGroup> create(Illustration* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    bool isRootLayerGroup() const override { return true; }

    // ---- fixed children ----
    MaskImage* getMask() const;
    MaskImage* getAddOnMask() const;
    MaskImage* getCompositeMask() const;
    LineSegments* getMaskLineSegments() const;
    MaskImage* getTransientMask() const;
    // A held image replaces the add-on mask's pixels; an empty one clears it.
    void setAddOnMask(kr::TempReference<ilWQMImage> image);
    MaskImage* getCompositeFrisket() const;
    epKernel::Instance* getFrisketInstance() const;
    // Reads the stored pixels of every layer, folders' layers included;
    // false, with the first such layer's name, when a layer's pixels are
    // damaged in the file and cannot be read, or when there was not memory
    // enough to read them (`shortOfMemory` is set then).
    bool loadStoredPixels(krString::IString& damagedLayer, bool* shortOfMemory = nullptr);
    Canvas* getCanvas() const;
    epKernel::Instance* getBackgroundInstance() const;
    BackgroundLayer* getBackgroundLayer() const;
    int getOrderValueWithBackgroundLayer(epKernel::Instance* instance) const;
    // Mask folder, background, then the asked-for layers; the last made is
    // selected and returned.
    epKernel::Instance* createDefaultLayers(bool paint, bool vector);
    epKernel::Instance* cloneDefaultLayers(RootLayerGroup* source);
    kr::TempReference<ilWQMImage> getClipBoardImage() const { return m_clipboard; }
    void setClipBoardImage(kr::TempReference<ilWQMImage> image) { m_clipboard = image; }
    const krLinear::Point2& getLocation() const { return m_location; }
    void setLocation(const krLinear::Point2& location);
    void sendComponentSizeChanged();
    void buildCache();
    krString::IString generateLayerDisplayName(epKernel::Instance* instance) const;
    RootSignal& getSelectSignal() { return m_selectSignal; }
    RootSignal& getPreselectSignal() { return m_preselectSignal; }
    RootSignal& getMaskChangedSignal() { return m_maskChangedSignal; }
    InPlaceSignal& getInPlaceActivationSignal() { return m_inPlaceSignal; }
    krRTB::SignalVoid& getComponentSizeSignal() { return m_componentSizeSignal; }

    // ---- page images: detached images, in no group and never saved ----
    // The visible layers over the paper colour (transparent when the paper
    // is hidden), multiplied by the paper's texture when it has one.
    kr::Reference<Image> getCompositedVisibleLayers();
    // The page as a flat picture holds it, as the view shows it: the visible
    // layers over the paper. A page without a paper of its own is shown on
    // white and holds that white; a hidden paper stays out.
    kr::Reference<Image> getFlatPicture();
    // Lays the page's layers, rendered at zoom 1, over the painter's image;
    // with the paper its texture is multiplied in when it is shown.
    void layVisibleLayersOver(PaintOps& painter, bool withPaper);
    // The paper's colour with its alpha; 0 while it is hidden.
    uint32_t paperColour() const;
    // A copy of the active layer's output sharing its pages until written;
    // empty when no layer (or a folder) is active. With the flag only what
    // the selection mask selects is kept.
    kr::Reference<Image> getActive(bool applySelectionMask);
    // The transient mask refilled by the mask builder (re-made when lost);
    // null, with the old pixels dropped, when the builder gives nothing.
    MaskImage* getTransientMask(EMaskMode mode, const krString::IString& textureName);

    // ---- selection ----
    epKernel::Instance* getActiveLayer() const { return m_active.get(); }
    const kr::vector<epKernel::Instance*>* getSelectedLayers() const { return &m_selected; }
    void setSelectedLayer(epKernel::Instance* instance, bool activate, ESetMode mode, EBuildCache cache);
    void setSelectedLayer(kr::vector<epKernel::Instance*> list, bool activate, ESetMode mode, EBuildCache cache);
    void extendSelection(epKernel::Instance* instance, EBuildCache cache);
    bool removeSelectedLayer(epKernel::Instance* instance);
    bool isLayerSelected(epKernel::Instance* instance) const;
    bool isLayerSelectedViaParent(epKernel::Instance* instance) const;
    epKernel::Instance* getSelectedParent(epKernel::Instance* instance) const;
    void refreshSelectedLayer();
    // The selected layers drawn again where their pixels are: what an undo
    // or redo of their own settings changes (their pixels' own changes come
    // with their own damage).
    void refreshSelectedLayerContent();
    void layerItemNowClosed(LayerGroupItemInstance* folderInstance);
    void findInstanceChainToRoot(epKernel::Instance* instance, kr::vector<epKernel::Instance*>& out) const;
    // The page's layers as one list: the mask folder's, the tree's, then
    // the background.
    kr::vector<epKernel::Instance*> flatLayerList() const;

    // ---- in-place activation ----
    void enterInPlaceActivation(epKernel::Instance* instance, epKernel::OccurrenceRoot* root);
    epKernel::Instance* exitInPlaceActivation(epKernel::OccurrenceRoot* root);
    int getNumInstancesInPlaceActivated() const { return static_cast<int>(m_inPlace.size()); }
    bool isInPlaceActivated() const { return !m_inPlace.empty(); }

    // ---- kernel and folder overrides ----
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void migrate(int revision) override;
    void doPostRestoreUpdate() override;
    void postRestore() override;
    bool refreshAllLayersSymmetry(bool visibleOnly) override;
    epKernel::Instance* getNextActiveInstance(epKernel::Instance* instance) override;
    void txnDestory() override;
    virtual void setScreenspaceDimensions(const ScreenspaceDimensions& dimensions);

    RootLayerGroup();
    explicit RootLayerGroup(epKernel::IPFContext& context);

protected:
    ~RootLayerGroup() override;
    bool resolveName() override;
    void createSelectionEntities();
    bool modifySelection(epKernel::Instance* instance, bool activate, ESetMode mode, EBuildCache cache);
    void onActiveLayerChanging(epKernel::Instance* instance);
    void updateSelectedPaths(EBuildCache cache);
    void setHotPath(epKernel::Instance* instance, EBuildCache cache);

private:
    friend class RootLayerGroupTxnState;
    friend struct RootLayerGroupSchema;
    // Hears selected instances die, so that the list never holds one.
    struct SelectionClient : krRTB::SignalClient {
        RootLayerGroup* owner = nullptr;
        void died(const epSupport::ReferenceCount* object) { owner->onSelectedDied(object); }
    };
    void watchSelection();
    void onSelectedDied(const epSupport::ReferenceCount* object);
    struct CanvasClient : krRTB::SignalClient {
        RootLayerGroup* owner = nullptr;
        void deleted(const epSupport::ReferenceCount* object) { owner->onCanvasDeleted(object); }
        void dirty() { owner->onCanvasDirty(); }
    };
    Canvas* createCanvas();
    void connectCanvasSignals(bool connect) const;
    void onCanvasDeleted(const epSupport::ReferenceCount* object);
    void onCanvasDirty();
    epKernel::Instance* createBackgroundLayer();
    void refreshSymmetryMask() { setAddOnMask(kr::TempReference<ilWQMImage>()); }
    void setActiveInstance(epKernel::Instance* instance);
    void removeFromList(epKernel::Instance* instance);
    RootLayerGroupTxnState* lastBulletinState() const;

    RootSignal m_selectSignal;
    RootSignal m_preselectSignal;
    RootSignal m_maskChangedSignal;
    InPlaceSignal m_inPlaceSignal;
    krRTB::SignalVoid m_componentSizeSignal;
    epSupport::WeakReference<epKernel::Instance> m_active;
    kr::vector<epKernel::Instance*> m_selected;
    kr::vector<epKernel::Instance*> m_inPlace;
    kr::TempReference<ilWQMImage> m_clipboard;
    mutable Canvas* m_canvas = nullptr;
    mutable CanvasClient m_canvasClient;
    SelectionClient m_selectionClient;
    kr::vector<epKernel::Instance*> m_watched;
    krLinear::Point2 m_location{0.0, 0.0};
    // Where the obsolete display counters of old files are read to.
    [[maybe_unused]] int32_t m_obsoleteCounter = 0;
};

}  // namespace epIllustration
