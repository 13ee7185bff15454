// A layer folder: shows each child item through an instance it holds, with
// an instance operator and a proxy image per child wired into its blend
// operator. The blend inputs' order is the stacking order, index 0 at the
// bottom; lists handed out run top first. The hot item is the child on the
// path to the active layer.
#pragma once

#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epDC {
class DCInstanceOperator;
}
namespace epKernel {
class GroupCopiedData;
}

namespace epIllustration {

class BlendOperator;
class RootLayerGroup;
class UnderlayView;

// How a colour image becomes one channel: 0 its alpha, 1 the inverse of
// its lightness, 2 its alpha times that; other values pick no rule.
using EConvertColorMode = int32_t;

class DRAWDECK_API LayerGroup : public LayerGroupItem {
public:
    enum EBuildCache : int32_t { eBuildNow = 0, eBuildNever = 1, eBuildOnChange = 2 };

    class DRAWDECK_API LayerGroupTxnState : public LayerGroupItemTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        void setForceUpdate(bool on) { m_forceUpdate = on; }
        bool getForceUpdate() const { return m_forceUpdate; }

    protected:
        LayerGroupTxnState() = default;
        ~LayerGroupTxnState() override;

    private:
        epKernel::Instance* m_hotItem = nullptr;
        bool m_forceUpdate = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static LayerGroup* getAsLayerGroup(epKernel::Entity* entity);
    static LayerGroup* getLayerGroup(epKernel::Instance* instance);
    // Null when the document refuses folders; bit 1 of the flags makes the
    // folder transactable.
    static kr::Reference<LayerGroup> create(epKernel::Document* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    BlendOperator* getBlendOp() const;
    Image* getLayerGroupImg() const;
    epKernel::Instance* getHotItem() const { return m_hotItem.get(); }

    // ---- children ----
    kr::vector<epKernel::Instance*> getChildren(bool visibleOnly, bool recursive) const;
    int hasNumOfLayerGroupItem() const;
    bool hasItem(LayerGroupItem* item) const;
    int getOrderValue(const epKernel::Instance* instance) const;
    epKernel::Instance* getPredecessorInstance(epKernel::Entity* entity) const;
    static epKernel::Instance* getNextInstance(epKernel::Instance* instance);
    virtual epKernel::Instance* getNextActiveInstance(epKernel::Instance* instance);
    bool isEmpty() override;
    virtual bool isFrisket() const { return false; }
    // The page root answers true; it keeps its own optimizer.
    virtual bool isRootLayerGroup() const { return false; }
    virtual krString::IString getDisplayBaseName() const;

    // ---- creating children; each answers the child's instance ----
    epKernel::Instance* createLayerFolder(int index);
    // The paint and vector layers are not in the library yet: null.
    virtual epKernel::Instance* createPaintLayer(int index, int32_t channelMode);
    virtual epKernel::Instance* createVectorLayer(int index, int32_t channelMode);
    epKernel::Instance* createReferenceLayer() { return nullptr; }
    // A component layer at the index showing the component.
    epKernel::Instance* createComponentLayer(RootLayerGroup* component, int index);
    // An underlay layer at the index whose picture the view draws.
    epKernel::Instance* createUnderLayer(UnderlayView* view, int index);
    epKernel::Instance* createStandardChainForLayerGroupItem(LayerGroupItem* item, int index);

    // ---- editing the children (each inside the caller's transaction) ----
    // Moves the listed children here, each right above the reference (at
    // the bottom without one), so a list given top first keeps its order;
    // false when one of them could not come here.
    bool moveItemsIn(const kr::vector<epKernel::Instance*>& list, epKernel::Instance* reference,
                     EConvertColorMode rule);
    void setOrderValue(epKernel::Instance* instance, int value);
    // The instance that becomes active, or null; null and nothing deleted
    // for the background or an instance that shows no layer item.
    virtual epKernel::Instance* deleteItem(epKernel::Instance* instance, bool rebuildNow, bool deleteContent);
    void convertLayerChannelMode(epKernel::Instance* instance, int32_t mode, EConvertColorMode rule);
    epKernel::Instance* rasterizeLayer(epKernel::Instance* instance, bool keepName);
    epKernel::Instance* convertToVectorLayer(epKernel::Instance* instance, bool keepName);
    void copyInstanceOpAndProxyImage(epKernel::Instance* source, epKernel::Instance* copy);
    void onPasting(const epKernel::GroupCopiedData& data, epKernel::Group* group,
                   const kr::vector<kr::Reference<epKernel::Group>>& groups, epKernel::OccurrenceRoot* root) override;

    // ---- merging (inside the caller's transaction; lists top first) ----
    static bool allowMerge(const kr::vector<epKernel::Instance*>& list);
    // The merged layer becomes this folder's hot item; null for an empty
    // list.
    epKernel::Instance* mergeLayers(kr::vector<epKernel::Instance*> list, bool keepBlendMode,
                                    epKernel::Instance* reference);
    epKernel::Instance* mergeToPaintLayer(kr::vector<epKernel::Instance*> list, bool keepBlendMode,
                                          epKernel::Instance* reference);
    epKernel::Instance* mergeToVectorLayer(kr::vector<epKernel::Instance*> list, bool keepBlendMode,
                                           epKernel::Instance* reference);
    // Replaces a child folder by a paint layer holding its composite; null
    // for an instance that shows no folder.
    epKernel::Instance* mergeGroup(epKernel::Instance* instance);

    // ---- damage and the edits applied to every child ----
    void damageCurrentTile(bool withEffects) override;
    void refreshLayer(LayerGroupItem* item, int width, int height);
    void refreshLayer(epKernel::Instance* instance, int width, int height);
    void refreshAllLayers(int width, int height);
    void resetDamageTile() override;
    void setVisibility(bool visible) override;
    void updateThumbnail(int width, int height) override;
    kr::TempReference<ilImage> getPreview(int width, int height) const override;
    ilTile getBoundaryTile(bool withEffects) override;
    void translate(int dx, int dy) override;
    void applyTransform(TransformWarpOperator* op) override;
    void bakeTransform() override;
    TransformWarpOperator* startTransformation(WarpEngine*, bool) override { return nullptr; }
    bool endTransformation() override { return false; }
    void transform(const krLinear::AffineMatrix2& m) override;
    void crop(const Rect8f& rect) override;
    bool clear(kr::TempReference<ilWQMImage> mask) override;
    void applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists) override;
    void removeSelectionItems(epKernel::OccurrenceRoot* root) override;
    virtual bool refreshAllLayersSymmetry(bool visibleOnly);
    virtual bool refreshAllLayersWithTexture(bool visibleOnly);
    virtual bool refreshAllLayersEffectLocation(int dx, int dy);

    // ---- hot item and compositing ----
    void setHotItem(epKernel::Instance* instance, EBuildCache buildCache);
    void rebuildOptimizer(bool recursive);
    void updateBlendCompositeTree();

    // ---- undo and reading ----
    void txnForceToUpdateLayerGroup();
    void txnModify() override;
    virtual void txnDestory();
    void txnDestroy() override { txnDestory(); }
    void removingEntity(epKernel::Entity* entity) override;
    void txnRemoveEntity(epKernel::Entity* entity) override;
    void migrate(int revision) override;
    void postRestore() override;
    bool needsRoleMigration() const { return m_migrateBlendOp; }
    void setBlendOperatorMigrationNeeded(bool on) { m_migrateBlendOp = on; }
    void doPostRestoreUpdate() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // A folder or leaf layer duplicated into the folder goes on top.
    void addSubGroup(epKernel::Group* group) override;

    LayerGroup();
    explicit LayerGroup(epKernel::IPFContext& context);

protected:
    ~LayerGroup() override;
    Image* createOperatorChain(Image* unused) override;
    bool resolveName() override;
    void getProxyLayerGroupItem(epKernel::Instance* instance, Image*& proxy, epDC::DCInstanceOperator*& op) const;
    epKernel::Instance* deleteLayer(epKernel::Instance* instance, bool rebuildNow);
    epKernel::Instance* deleteLayerFolder(epKernel::Instance* instance, bool rebuildNow, bool deleteContent);

private:
    friend class LayerGroupTxnState;
    friend struct LayerGroupSchema;
    void collectChildren(kr::vector<epKernel::Instance*>& out, bool visibleOnly, bool recursive) const;
    void migrateBlendRoles();
    // A new child's last operator takes the view's area and zoom.
    void fitToView(LayerGroupItem* item);
    // The direct child items, top first.
    kr::vector<LayerGroupItem*> childItems(bool visibleOnly) const;
    // Takes the child's blend input, proxy, instance operator and instance
    // out of the folder, and the item out of the document once nothing
    // shows it.
    void removeChildWiring(epKernel::Instance* instance);

    // Held weakly: the instance may die outside undo (a deleted page).
    epSupport::WeakReference<epKernel::Instance> m_hotItem;
    krString::IString m_layerGroupName;
    int32_t m_layerGroupBlend = 0;
    bool m_migrateBlendOp = false;
};

}  // namespace epIllustration
