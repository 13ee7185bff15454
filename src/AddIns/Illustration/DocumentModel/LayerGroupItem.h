// The base of every item of a page's layer tree: leaf layers and folders.
// An item is a design-capture group whose members are its images and
// operators; the chain behind its source (effect stage, then opacity stage)
// is always found again by member name, so an item read from a file works
// as one built at run time. Folders hold their children through
// LayerGroupItemInstance.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "Base/Linear/LinearFwd.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
}

namespace epIllustration {

class EffectOperator;
class Image;
class LayerGroup;
class TransformWarpOperator;
class WarpEngine;
struct Rect8f;
class LayerProcessingOperator;
class OpacityOperator;

enum EBlendMode : int32_t { eBlendNormal = 0, eBlendLuminanceMask = 14, eBlendInverseLuminanceMask = 15 };
enum EChannelMode : int32_t { eChannelModeMask = 0, eChannelModeColor = 1 };
using EChannelLock = uint32_t;
using ESymmetryType = int32_t;

// Splits "Word 12" into ("Word", 12): the part after the last space is a
// positive decimal number; anything else leaves the whole text and 0.
DRAWDECK_API void splitNameAndNumber(const krString::IString& text, krString::IString& name, int& number);
// The C library's reading of a decimal integer from n code units: blanks,
// an optional sign, digits up to the first other character; 0 without
// digits.
long readLeadingDecimal(const krwchar* text, int n);
// The entity name under which an item keeps a member of its chain.
krString::DynamicIString memberKeyName(const krString::ConstantCString& name);

class DRAWDECK_API LayerGroupItem : public epDC::DCGroup, public CompositeItem {
public:
    class DRAWDECK_API LayerGroupItemTxnState : public DCGroupTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        bool visibilityChanged() const { return m_visibilityChanged; }
        bool lockChanged() const { return m_lockChanged; }

    protected:
        LayerGroupItemTxnState() = default;
        ~LayerGroupItemTxnState() override;

    private:
        int32_t m_blendMode = 0;
        int32_t m_channelMode = 1;
        bool m_lock = false;
        bool m_visibilityChanged = false;
        bool m_lockChanged = false;
        krString::IString m_displayName;
    };

    using ChannelLockSignal = krRTB::Signal2Args<LayerGroupItem*, unsigned int>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static LayerGroupItem* getAsLayerGroupItem(epKernel::Entity* entity);
    static LayerGroupItem* getLayerGroupItem(epKernel::Instance* instance);
    // A plain design-capture group: concrete items come from the factories
    // of the derived classes.
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    // ---- attributes ----
    int32_t getBlendMode() const override { return m_blendMode; }
    virtual void setBlendMode(int32_t mode);
    double getOpacity() const override;
    virtual void setOpacity(double opacity);
    bool getVisibility() const override;
    virtual void setVisibility(bool visible);
    bool getLockState() const { return m_lock; }
    virtual void setLockState(bool locked);
    int32_t getChannelMode() const { return m_channelMode; }
    // Only the folder editing the item changes it, converting the pixels.
    void setChannelMode(int32_t mode);
    unsigned int getChannelLock() const { return m_channelLock; }
    void setChannelLock(unsigned int bits);
    bool isChannelLocked(EChannelLock channels) const;
    ChannelLockSignal& getChannelLockChangedSignal() { return m_channelLockSignal; }
    krString::IString getDisplayName() const override;
    const krString::IString& getStoredDisplayName() const { return m_displayName; }
    void setDisplayName(const krString::IString& text, int number, bool asEntityName);
    // Whether the page root's active layer is bound to this item.
    bool isActive();
    virtual bool isEmpty() { return true; }
    // Edits of the item's content; the kinds with content override them.
    virtual void translate(int dx, int dy) { (void)dx, (void)dy; }
    virtual void transform(const krLinear::AffineMatrix2& m) { (void)m; }
    virtual void crop(const Rect8f& rect) { (void)rect; }
    // Releases the mask; false: nothing was cleared.
    virtual bool clear(kr::TempReference<ilWQMImage> mask)
    {
        mask.release();
        return false;
    }
    virtual void applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists) { (void)lists; }
    virtual bool refreshLayerWithTexture() { return true; }
    // Empty: origin (0, 0, 0), 0 by 0 by 1.
    virtual ilTile getBoundaryTile(bool withEffects);
    virtual TransformWarpOperator* startTransformation(WarpEngine* engine, bool preview)
    {
        (void)engine, (void)preview;
        return nullptr;
    }
    virtual bool endTransformation() { return false; }
    virtual void applyTransform(TransformWarpOperator* op) { (void)op; }
    virtual void bakeTransform() {}
    virtual void bakeEffect() {}
    virtual void bakeEffectFrom(LayerGroupItem* other) { (void)other; }
    virtual void setActive(bool on) { (void)on; }
    // For a folder: whether any item below it is locked.
    bool isAnyChildLocked();
    bool hasSymmetry();
    virtual bool isFrisketLayer() { return false; }
    virtual void resetAttributes();
    double getPreviousOpacity() const { return m_previousOpacity; }

    // ---- symmetry cache ----
    bool getSymmetryIsEnabled() const { return m_symmetryEnabled; }
    bool getSymmetryOriginIsInitialized() const { return m_symmetryOriginSet; }
    krLinear::Point2 getSymmetryOriginInCanvasSpace() const { return m_symmetryOrigin; }
    double getSymmetryAngleInDegrees() const { return m_symmetryAngle; }
    ESymmetryType getSymmetryType() const { return m_symmetryType; }
    int getNumRadialSymmetrySections() const { return m_radialSections; }
    void setSymmetryIsEnabled(bool on);
    void setSymmetryOriginInCanvasSpace(const krLinear::Point2& origin);
    void setSymmetryAngleInDegrees(double degrees);
    void setSymmetryType(const ESymmetryType& kind);
    void setNumRadialSymmetrySections(int sections);

    // ---- chain members, found by name ----
    Image* getOutputImage() const override;
    Image* getEffectOutputImg() const;
    EffectOperator* getEffectOperator() const;
    OpacityOperator* getOpacityOperator() const;
    LayerProcessingOperator* getLastOperatorInChain() const;
    virtual void updateLayerProcessingOperatorImage(LayerProcessingOperator* op);
    uint64_t getItemId() const override { return getId(); }

    // ---- hierarchy ----
    bool isVisibleInHierarchy(bool skipSelf);
    bool isLockedInHierarchy(bool skipSelf);
    bool isChannelLockedInHierarchy(EChannelLock channels, bool skipSelf);
    // The instances showing the item whose folders lie in its variation. The
    // kernel's getAllInstances lists a group's own member instances.
    int getAllInstancesInVariation(kr::vector<epKernel::Instance*>& out) const;
    virtual void removeSelectionItems(epKernel::OccurrenceRoot* root);

    // ---- damage and rendering ----
    // The item itself has no source content to damage; folders and the
    // layers with pixels of their own do.
    virtual void damageCurrentTile(bool withEffects) { (void)withEffects; }
    // Damages the source and, unless sourceOnly, the effect area.
    void invalidate(bool sourceOnly);
    void clearInvalidRegion() { resetDamageTile(); }
    virtual void damageEntireTile();
    // Only when the output image has damage.
    virtual void resetDamageTile();
    virtual bool refreshSymmetry();
    virtual bool translateEffectLocation(int dx, int dy);
    // Evaluates the item's graph now; with recurse, every descendant folder
    // first, each once.
    void forceImmediateRender(bool recurse, bool evenIfHidden);
    // The whole canvas at zoom 1 into target, in tiles of 1024 squared.
    void forceImmediateFullResolutionRender(kr::TempReference<ilWQMImage> target);
    // The chains evaluated as that render evaluates them, their pixels
    // copied nowhere: what a render leaves in the document without the
    // cost of a picture nobody reads.
    void evaluateAtFullResolution();
    // Renders the area at zoom 1 piece by piece into the target at the
    // same place, which may lie outside the canvas.
    void renderAtFullResolution(kr::TempReference<ilWQMImage> target, const ilTile& area);
    // The same into a new image of the output's kind; empty without an
    // output.
    kr::TempReference<ilWQMImage> renderedCopy(const ilTile& area);
    virtual kr::TempReference<ilImage> getPreview(int width, int height) const;
    virtual kr::TempReference<ilImage> getEntirePreview(int width, int height) const;
    // Nodes are kept by identifier, once each, and forgotten when made
    // dirty again: a node may leave the graph meanwhile.
    void setDirtyNode(epDC::DCNodeInfo* node);
    void makeNodesDirty();
    int numDirtyNodes() const { return static_cast<int>(m_dirtyNodes.size()); }

    // ---- kernel overrides ----
    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    bool isAllowed(const epKernel::EntityType& kind) const override;
    epKernel::EvaluationContext* getEvaluationContext(epKernel::Occurrence* occurrence,
                                                      epKernel::OutOfGroupResolver* resolver) override;
    void doPostRestoreUpdate() override;
    // Puts the page's mask outline into an ItemCopiedData.
    void onCopying(epKernel::GroupCopiedData& data, bool first) override;

    LayerGroupItem();
    explicit LayerGroupItem(epKernel::IPFContext& context);

protected:
    ~LayerGroupItem() override;
    // Builds the effect and opacity stages behind `source`; answers the
    // effect stage's output.
    virtual Image* createOperatorChain(Image* source);
    void addEffectOperator(Image* input);
    void addOpacityOperator(Image* input);
    // `op` reads `input` and writes `output`; the processing operator that
    // read `input` so far reads `output`.
    void insertLayerProcessingOperator(LayerProcessingOperator* op, Image* output, Image* input);
    // The folders that show the item: rebuilt, repainted whole or told of
    // a new visibility.
    int getAllReferrers(kr::vector<LayerGroup*>& out) const;
    virtual void updateReferrers();
    virtual void damageParentGroupTiles();
    virtual void updateBlendCompositeNode();
    kr::TempReference<ilImage> generatePreview(Image* image, int width, int height) const;
    // One forced evaluation of this item's own graph.
    virtual void evaluateNow();

private:
    friend class LayerGroupItemTxnState;
    friend struct LayerGroupItemSchema;
    void addStage(Image* input, bool effect);
    void initMembers();
    // The area rendered piece by piece, into the target when there is one.
    void renderPieces(ilWQMImage* target, const ilTile& area);

    ChannelLockSignal m_channelLockSignal;
    int32_t m_blendMode = 0;
    double m_previousOpacity = 100.0;
    bool m_symmetryEnabled = false;
    bool m_symmetryOriginSet = false;
    krLinear::Point2 m_symmetryOrigin{0.0, 0.0};
    double m_symmetryAngle = 0.0;
    ESymmetryType m_symmetryType = 0;
    int32_t m_radialSections = 2;
    bool m_lock = false;
    int32_t m_channelMode = 1;
    uint32_t m_channelLock = 0;
    krString::IString m_displayName;
    kr::vector<uint64_t> m_dirtyNodes;
};

// Places an item in a folder; `m_open` is whether a folder shows open in
// the layer list.
class DRAWDECK_API LayerGroupItemInstance : public epKernel::Instance {
public:
    class DRAWDECK_API LayerGroupItemInstanceTxnState : public InstanceTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        LayerGroupItemInstanceTxnState() = default;
        ~LayerGroupItemInstanceTxnState() override;

    private:
        bool m_open = true;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static LayerGroupItemInstance* getAsLayerGroupItemInstance(epKernel::Entity* entity);
    static kr::Reference<LayerGroupItemInstance> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    LayerGroupItemInstance();
    explicit LayerGroupItemInstance(epKernel::IPFContext& context);

protected:
    ~LayerGroupItemInstance() override;

private:
    friend class LayerGroupItemInstanceTxnState;
    friend struct LayerGroupItemInstanceSchema;
    bool m_open = true;
};

// The evaluation context of a layer item's graph: its type tells the
// layers' operators that they run for a layer item.
class DRAWDECK_API LayerGroupItemEvaluationContext : public epCommonModel::CMEvaluationContext {
public:
    static kr::Reference<LayerGroupItemEvaluationContext> create(epKernel::Occurrence* occurrence,
                                                                 epKernel::OutOfGroupResolver* resolver);
    static kr::Reference<LayerGroupItemEvaluationContext> create(epKernel::EvaluationContext* other);
    static LayerGroupItemEvaluationContext* getAsLayerGroupItemEvaluationContext(epKernel::EvaluationContext* c);

protected:
    LayerGroupItemEvaluationContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver);
    explicit LayerGroupItemEvaluationContext(epKernel::EvaluationContext* other);
    ~LayerGroupItemEvaluationContext() override;
};

}  // namespace epIllustration
