// The vector fill tool: fills a region of a vector layer bounded by its
// curves. It finds the region under the fill's anchor, matches it to a
// stored fill region or makes one, and drives the fill warp into it through
// a mask made from the region; the fill follows its anchor into other
// regions.
#pragma once

#include <cstdint>
#include <string>

#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epCommonModel {
// The forward declarations here are enough because the header uses these types only through
// pointers and references; code that calls into them needs their own headers.
class NurbsCurve;
class Point3d;
class RegionOperator;
class SegmentName;
class UseUseCurveSegmentData;
}  // namespace epCommonModel

namespace epIllustration {

class VectorFillDescription;
class VectorFillRegion;
class VectorFillToMaskOperator;
class VectorLayer;

// The vector fill tool's diagnostic lines; off until the host enables it.
DRAWDECK_API krOS::DebugChannel& debugVectorFill();

// The mask image, filled image and pending-delete region are held by counted reference. The layer,
// fill description, mask operator, bound points, edit region and select root are plain pointers,
// which do not keep their targets alive.
class DRAWDECK_API VectorFillContext : public FillWarpToolContext {
public:
    using Contour = epCommonModel::PlanerRegionFinder::VectorFillNUXContour;
    using Segment = epCommonModel::PlanerRegionFinder::VectorFillNUXSegment;
    using SegmentList = kr::vector<kr::Reference<epCommonModel::UseUseCurveSegmentData>>;

    // Carries six of the context's fields through undo as plain pointers and a flag. It has no
    // fields of its own for the hover data, edit region or pending-delete region. A new context
    // field that must follow undo needs a counterpart here and handling in both cache and restore.
    class DRAWDECK_API VectorFillContextTxnState : public FillWarpContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        VectorFillToMaskOperator* m_maskOperator = nullptr;
        MaskImage* m_fillMaskImage = nullptr;
        epCommonModel::Point3d* m_boundLL = nullptr;
        epCommonModel::Point3d* m_boundUR = nullptr;
        Image* m_filledImage = nullptr;
        bool m_createNewFill = false;
    };

    static kr::Reference<VectorFillContext> create(epKernel::OperationContext* parent = nullptr);
    static VectorFillContext* getAsVectorFillContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    void initialize(LayerGroupItem* item) override;
    void setEnable(bool on) override;
    void bakeFillImage() override;
    void constructEntities(epDC::DCGroup* group) override;
    // The body is empty, so a virtual call to this step adds nothing for this tool.
    void constructInputFillMaskEntity() override {}
    void constructInputTranscientlMaskEntity() override;
    void connectInputs(epDC::DCGroup* group) override;
    void setupRootLayerGroupMaskSignal() override {}
    void setFillOutputImageName() override;
    // Hands out a borrowed pointer, null while no filled image is set; a caller that keeps it
    // needs a reference of its own.
    Image* getFilledImage() override { return m_filledImage.get(); }
    void updateVectorFillToMaskOpInput();

    // Has three results: the returned contour and the two lists passed by reference. The lists
    // have the type the hover setters take, so they can be stored there unchanged.
    Contour calculateRegionForPoint(const krLinear::Point2Flt& p, SegmentList& visited, SegmentList& whiskers);
    VectorFillRegion* getRegionFromNUXRegion(const Contour& contour) const;
    // The list is optional; leave it null when the regions made are of no interest. Its entries
    // are plain pointers and keep no region alive.
    void makeRegions(bool force, kr::vector<VectorFillRegion*>* made = nullptr);
    void createFill(bool keepEntities);
    void replaceFill(VectorFillRegion* region);
    void _updateFill();
    void anchorModified();
    void setEntitiesFromRegion(VectorFillRegion* region);
    void removePendingDeleteRegion();
    void setCreateNewFill(bool on);
    bool getCreateNewFill() const { return m_createNewFill; }
    // Stores the bare pointer without recording a transaction or taking a reference, so the region
    // must outlive its use here or be replaced with null first.
    void setEditRegion(VectorFillRegion* region) { m_editRegion = region; }
    bool hasEditRegion() const { return m_editRegion != nullptr; }
    VectorFillRegion* getEditRegion() const;
    VectorFillRegion* getPendingDeleteRegion() const { return m_pendingDelete.get(); }

    Contour getHoverRegion() const;
    void setHoverRegion(const Contour& c) { m_hoverRegion = c; }
    // Resets the contour only. The visited and whisker lists have their own clear calls, and the
    // hover spot keeps its last value.
    void clearHoverRegion() { m_hoverRegion = Contour(); }
    // Returns a reference to the member, so its content follows the tool; copy it to keep an
    // outline across an update. The hover getters return copies.
    const Contour& getCurrentRegion() const { return m_currentRegion; }
    // The list is copied but its entries are counted references, so both lists share the same
    // segment objects.
    SegmentList getHoverVisitedSegs() const { return m_hoverVisited; }
    void setHoverVisitedSegs(const SegmentList& s) { m_hoverVisited = s; }
    void clearHoverVisitedSegs() { m_hoverVisited.clear(); }
    SegmentList getHoverWhiskerSegs() const { return m_hoverWhiskers; }
    void setHoverWhiskerSegs(const SegmentList& s) { m_hoverWhiskers = s; }
    void clearHoverWhiskerSegs() { m_hoverWhiskers.clear(); }
    krLinear::Point2Flt getHoverSpot() const { return m_hoverSpot; }
    void setHoverSpot(const krLinear::Point2Flt& p) { m_hoverSpot = p; }
    void activeLayerChanged(RootLayerGroup* root);
    void clear();
    void applyFill() {}
    VectorLayer* getVectorLayer() const { return m_vectorLayer; }
    kr::Reference<VectorFillToMaskOperator> getVectorFillToMaskOperator() const;
    MaskImage* getFillMaskImage() const { return m_fillMaskImage.get(); }

    // Queries by fill-region entity identifier.
    int getExistingVectorFillRegions(kr::vector<uint64_t>& out) const;
    // Fills the list with pointers to splines, whereas getRegionName fills it with whole splines
    // that the caller can keep.
    void getRegionOuterBound(uint64_t id, kr::vector<const krNUX::nuxCompactSpline*>& out) const;
    int getNumRegionInnerBounds(uint64_t id) const;
    void getRegionInnerBound(uint64_t id, int hole, kr::vector<const krNUX::nuxCompactSpline*>& out) const;
    epCommonModel::SegmentName* getRegionSegmentByIndex(uint64_t id, int index) const;
    int getRegionName(uint64_t id, int index, kr::vector<krNUX::nuxCompactSpline>& out) const;
    // The current region's outline as dumpContourInfo prints it.
    std::string contourInfo() const;
    void dumpContourInfo() const;

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    // Declaring this override hides the base class's other doEnd overloads; the using declaration
    // that follows makes them callable again.
    void doEnd(bool aborted) override;
    using FillWarpToolContext::doEnd;
    void txnModify() override;

    // Whether a segment lies on a segment name of the same curve.
    static bool segAndNameMatch(const Segment& segment, epCommonModel::SegmentName* name);

protected:
    // The constructor and destructor are protected, so outside code obtains the tool through
    // create and holds it by reference instead of placing it on the stack or deleting it.
    VectorFillContext();
    ~VectorFillContext() override;

    // Protected, unlike the private state below, so a derived tool can change it directly; other
    // code reads it through getCurrentRegion.
    Contour m_currentRegion;

private:
    // Receives the signals on the tool's behalf and forwards them. Both handlers use owner without
    // a null test, so it must be set before a signal is connected.
    struct Client : krRTB::SignalClient {
        VectorFillContext* owner = nullptr;
        void onAnchor() { owner->anchorModified(); }
        void onSelect(RootLayerGroup* root) { owner->activeLayerChanged(root); }
    };
    VectorFillRegion* regionById(uint64_t id) const;
    // Whether the tool's fill mask image is the region's.
    bool masksRegion(VectorFillRegion* region) const;
    void dropRegion(VectorFillRegion* region);
    bool matchInnerCurves(epCommonModel::RegionOperator* op, const Contour& contour) const;
    epCommonModel::SegmentName* nameSegment(const Segment& segment);
    void replaceEntities();

    VectorLayer* m_vectorLayer = nullptr;
    Contour m_hoverRegion;
    SegmentList m_hoverVisited;
    SegmentList m_hoverWhiskers;
    krLinear::Point2Flt m_hoverSpot{0.0f, 0.0f};
    VectorFillDescription* m_fillDescription = nullptr;
    VectorFillToMaskOperator* m_maskOperator = nullptr;
    kr::Reference<MaskImage> m_fillMaskImage;
    epCommonModel::Point3d* m_boundLL = nullptr;
    epCommonModel::Point3d* m_boundUR = nullptr;
    bool m_createNewFill = false;
    kr::Reference<Image> m_filledImage;
    // The counted reference keeps a region that awaits removal valid until this is reset.
    kr::Reference<VectorFillRegion> m_pendingDelete;
    VectorFillRegion* m_editRegion = nullptr;
    // Set by an undo that swapped the mask operator: the entities are set
    // up again once a modification may be sent.
    bool m_resetupEntities = false;
    Client m_vfClient;
    RootLayerGroup* m_selectRoot = nullptr;
};

}  // namespace epIllustration
