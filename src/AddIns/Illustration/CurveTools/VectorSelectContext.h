// The vector selection tool of one vector layer: the view's selection set
// holds whole entities of the layer or single segments of its curves; the
// tool reads it, moves a dragged curve's tessellation, tells its handles of
// each undo and redo, and decides which selected entities another entity
// of the layer makes or owns.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "AddIns/Illustration/SelectionManipulators/VectorSelectTool.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class ilWQMImage;

namespace epKernel {
class Entity;
class SelectionSet;
}  // namespace epKernel
namespace epCommonModel {
class NurbsCurve;
}

namespace epIllustration {

class BrushPreset;
class VectorStroke;
class VectorStrokeAttributeBase;

class DRAWDECK_API VectorSelectContext : public KCurveILContext {
public:
    static kr::Reference<VectorSelectContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static VectorSelectContext* getAsVectorSelectContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    bool undo() override;
    bool redo() override;

    // One end of a curve that lies on another curve.
    struct PonC {
        epCommonModel::KCurveOperator* hostOper = nullptr;
        epCommonModel::KCurveOperator* endOper = nullptr;
        bool atStart = false;
    };
    using CurveOccs = std::vector<epKernel::EntityOccurrence<epCommonModel::NurbsCurve>>;
    // Curves met, by entity: the segment manager hands out several
    // occurrence objects for one curve.
    using CurveOccKeys = std::set<const epCommonModel::NurbsCurve*>;

    // Deletes the selected entities and cuts the selected segments out of
    // their curves; the ends of other curves that hung on a changed curve
    // are put back on what is left of it.
    virtual void deleteSelectionSet(epKernel::OccurrenceRoot* root);
    virtual bool isSubordinateEntity(epKernel::Entity* entity);
    // Copies of the selected curves and segments, moved by (20, -20); `out`
    // receives the copies of whole curves.
    virtual void duplicateSelectionSet(epKernel::OccurrenceRoot* root, VectorLayer* layer,
                                       kr::vector<epCommonModel::KCurveOperator*>* out = nullptr);
    virtual void cleanupDataModel();
    virtual bool immediateSuccessorIsFillWarpOp(epKernel::Entity* entity);
    // Cuts every curve at the ends of its selected segments; the segment
    // pieces become selected whole curves.
    bool breakSelectedSegments();

    void updateCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points);
    bool isDeleting() const { return m_deleting; }
    kr::set<epCommonModel::CurveSegmentSelectionSubItem*> getCurveSegments() const;
    int getSegments(epCommonModel::KCurveOperator* op, kr::vector<epCommonModel::CurveSegmentData*>& out) const;
    epKernel::SelectionSet* getSelectionSet() const;
    // Cuts out the stretch between two positions (tessellation index and
    // curve parameter); the stretch stays on `op`, the other pieces become
    // new curves listed after it in `out`. Nothing changes, and `out` is
    // untouched, when the stretch is the whole curve.
    bool breakCurve(epCommonModel::KCurveOperator* op, int i0, double t0, int i1, double t1,
                    kr::vector<epCommonModel::KCurveOperator*>& out);
    double getSnapTolerance() const { return m_snapTolerance; }

    // Brush settings of the selected strokes: getters read the first
    // selected stroke, setters write every selected stroke of their kind,
    // each change recorded for undo. Opacities are percent here.
    void setBrushSize(double v);
    double getBrushSize() const;
    const double* getBrushSizeRange() const;
    void setBrushIntensity(double v);
    double getBrushIntensity() const;
    const double* getBrushIntensityRange() const;
    void setBrushTip(int v);
    int getBrushTip() const;
    void setBrushRotation(double v);
    double getBrushRotation() const;
    void setMinRadius(double v);
    double getMinRadius() const;
    void setMaxRadius(double v);
    double getMaxRadius() const;
    void setMinOpacity(double percent);
    double getMinOpacity() const;
    void setMaxOpacity(double percent);
    double getMaxOpacity() const;
    void setAspect(double v);
    double getAspect() const;
    void setSpacingBias(double v);
    double getSpacingBias() const;
    void setSpacingNoise(double v);
    double getSpacingNoise() const;
    void setRotation(double v);
    double getRotation() const;
    void setRotationJitter(double v);
    double getRotationJitter() const;
    void setRotateToStrokeFlag(bool v);
    bool getRotateToStrokeFlag() const;
    void setProfileType(BrushProfile::BrushProfileType v);
    BrushProfile::BrushProfileType getProfileType() const;
    void setStampMode(BrushAttribute::EStampMode v);
    BrushAttribute::EStampMode getStampMode() const;
    void setBrushMode(BrushParams::EBrushMode v);
    BrushParams::EBrushMode getBrushMode() const;
    void setBrushColor(const PaintColor& colour);
    PaintColor getBrushColor() const;
    // "GuideBrush" turns the strokes into guide curves; a real brush turns
    // guide curves back into ordinary ones.
    void setCurrentBrush(const krString::CString& name);
    krString::CString getCurrentBrush() const;
    void setEnableRasterize(bool on);
    bool getEnableRasterize() const;
    void applyBrushPreset(BrushPreset* preset);
    bool createBrushPreset(uint64_t id, const krString::IString& name, bool custom);
    kr::TempReference<ilWQMImage> getStampTexturePreview(int width, int height);
    void refreshStroke();

    krRTB::SignalVoid undoRedoSignal;

protected:
    explicit VectorSelectContext(VectorLayer* layer);
    ~VectorSelectContext() override;
    void txnModify() override;

protected:
    bool findPonCCurves(VectorLayer* layer, const CurveOccs& curves, CurveOccKeys& visited,
                        kr::vector<PonC>& links) const;
    bool updatePonCCurves(VectorLayer* layer, const kr::vector<epCommonModel::KCurveOperator*>& made,
                          kr::vector<PonC>& links) const;

private:
    int getAllSelectedVectorStrokes(kr::vector<VectorStroke*>& out) const;
    VectorStroke* getSelectedBaseVectorStroke() const;
    VectorStrokeAttributeBase* getSelectedVectorStrokeAttribute() const;
    // The selected strokes' attributes of one kind, each recorded for undo.
    kr::vector<VectorStrokeAttributeBase*> attributesToEdit(bool builtIn);

    struct Gathered;
    void gatherSelection(epKernel::OccurrenceRoot* root, Gathered& out);
    kr::vector<epCommonModel::KCurveOperator*> deleteSegment(epCommonModel::KCurveOperator* op,
                                                             const kr::vector<epCommonModel::CurveSegmentData*>& segs);
    // One piece per entry, ending at (index, parameter); the last entry is
    // (n - 1, 1). Piece `keep` stays on `op`.
    bool breakCurveInternal(epCommonModel::KCurveOperator* op, kr::vector<int> indices, kr::vector<double> params,
                            int keep, kr::vector<epCommonModel::KCurveOperator*>& out,
                            kr::vector<int>* madePieces = nullptr);

    bool m_deleting = false;
    double m_snapTolerance = 2.0;
    // The layer whose old-curve flag this tool holds off.
    VectorLayer* m_flagLayer = nullptr;
};

// The tool as the selection handles see it; holds the tool.
class DRAWDECK_API VectorSelectHandlesTool : public VectorSelectTool {
public:
    explicit VectorSelectHandlesTool(VectorSelectContext* tool);
    ~VectorSelectHandlesTool() override;

    epKernel::OperationContext* getOperation() override { return m_tool.get(); }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_tool->getOccurrenceRoot(); }
    epKernel::OperationContext::EApplyResult apply(const char* name) override;
    bool isDeleting() const override { return m_tool->isDeleting(); }
    int getSegments(epCommonModel::KCurveOperator* op, kr::vector<epCommonModel::CurveSegmentData*>& out) override
    {
        return m_tool->getSegments(op, out);
    }
    void updateCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points) override
    {
        m_tool->updateCurve(op, points);
    }
    void breakCurve(epCommonModel::KCurveOperator* op, int i0, double t0, int i1, double t1,
                    kr::vector<epCommonModel::KCurveOperator*>& out) override;
    epCommonModel::KCurveOperator* getOper(epKernel::SelectionItem* item) override { return m_tool->getOper(item); }
    epCommonModel::CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item) override
    {
        return m_tool->getCurveSegment(item);
    }
    epDC::DCGroup* getVectorLayer() override { return m_tool->getOwnerGroup(); }
    epDC::DCGroup* getActiveVectorLayer() override;
    void setOwnerGroup(epDC::DCGroup* layer) override { m_tool->setOwnerGroup(layer); }
    epCommonModel::CurveSegmentManager* getCurveSegmentManager() override;
    void setDragMode(bool on) override;

private:
    struct Relay : krRTB::SignalClient {
        VectorSelectHandlesTool* owner = nullptr;
        void undoRedo() { owner->undoRedoSignal.emit(); }
    };
    kr::Reference<VectorSelectContext> m_tool;
    Relay m_relay;
};

// A copy of the attribute for the piece [lo, hi] of its curve: the stamp
// points of that range, spread over [0, 1]. Null without a source.
DRAWDECK_API kr::Reference<VectorStrokeAttributeBase> pieceAttribute(VectorLayer* layer,
                                                                     VectorStrokeAttributeBase* source, double lo,
                                                                     double hi);

// The old-curve-compatible KCurve evaluation of a layer, held off while any
// tool holds it: the first hold saves the flag, the last release puts it
// back, so tools that end in any order leave it as it was.
DRAWDECK_API void holdOldCurveCompatibleOff(VectorLayer* layer);
DRAWDECK_API void releaseOldCurveCompatible(VectorLayer* layer);

}  // namespace epIllustration
