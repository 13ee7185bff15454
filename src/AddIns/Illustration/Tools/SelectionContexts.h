// The raster selection tools: the lasso (free outline, rectangle,
// ellipse) and the magic wand make the page's selection mask, the
// modify-selection command grows, shrinks, smooths or feathers it, and the
// paint-selection command deletes the selected content of the selected
// layers. Each apply is one step of the view's history.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"
#include "AddIns/Illustration/Tools/LayerCommandMacros.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

class ilSmartImage;

namespace epKernel {
class OccurrenceRoot;
}

namespace epIllustration {

// Holds the one input the lasso and the wand share: how their result combines with the present
// mask. They pass the mode on when applied, so it can be changed until then.
class DRAWDECK_API MaskImageContext : public epKernel::OperationContext {
public:
    using EType = MaskImage::EType;
    void setOperationMode(EType mode) { m_mode = mode; }
    EType getOperationMode() const { return m_mode; }

protected:
    MaskImageContext() = default;
    // Protected, so outside code can neither put a context on the stack nor delete it directly.
    // The derived classes hand out counted references from create.
    ~MaskImageContext() override;
    bool doStart() override;
    // The inputs belong to the context and go with it, so ending needs no cleanup.
    void doEnd(bool) override {}

private:
    // Replaces the present selection unless another mode is set.
    EType m_mode = MaskImage::eReplace;
};

// Call startPoint, then addPoint or modifyLastPoint as the pointer moves, then apply. The apply
// uses just the points, the mode and the smoothing flag. The ratio, the size flag, the width and
// the height are only kept here: a caller reads them and passes them to the static point-list
// helpers, whose points it then adds.
class DRAWDECK_API LassoContext : public MaskImageContext {
public:
    static kr::Reference<LassoContext> create(epKernel::OperationContext* parent);
    static LassoContext* getAsLassoContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    EApplyResult doApply(EApplyOption option) override;

    void reset() { m_points.clear(); }
    // Drops earlier points without adding one, so the first point still has to come through
    // addPoint.
    void startPoint() { m_points.clear(); }
    // Rounded to whole pixels; dropped within 1.0 of the last point.
    void addPoint(const krLinear::Point2& p);
    void modifyLastPoint(const krLinear::Point2& p);
    // Nothing to add at the end, because getSequenceBoundary joins the last point to the first.
    void endPoint() {}
    // False, out untouched, while the outline is empty.
    bool getLastPoint(krLinear::Point2& out) const;
    // A view of the live outline: later calls to addPoint, modifyLastPoint or reset change what it
    // shows.
    const kr::vector<krLinear::Point2>& getInputPointList() const { return m_points; }
    kr::vector<SequencePoint> getSequenceBoundary() const;

    bool antiAliasFixed() const { return m_smooth; }
    void antiAliasFixed(bool on) { m_smooth = on; }
    bool ratioFixed() const { return m_ratioFixed; }
    void ratioFixed(bool on) { m_ratioFixed = on; }
    bool sizeFixed() const { return m_sizeFixed; }
    void sizeFixed(bool on) { m_sizeFixed = on; }
    double width() const { return m_width; }
    void width(double w) { m_width = w; }
    double height() const { return m_height; }
    void height(double h) { m_height = h; }

    static void getRectanglePointList(const krLinear::Point2& a, const krLinear::Point2& b, bool fixedRatio,
                                      kr::vector<krLinear::Point2>& out);
    static void getRectanglePointList(const krLinear::Point2& corner, double width, double height,
                                      kr::vector<krLinear::Point2>& out);
    // Leaves out as it was when the two points lie closer than 1.0.
    static void getEllipsePointList(const krLinear::Point2& a, const krLinear::Point2& b, bool fixedRatio,
                                    kr::vector<krLinear::Point2>& out);
    static void getEllipsePointList(const krLinear::Point2& centre, double width, double height,
                                    kr::vector<krLinear::Point2>& out);

protected:
    LassoContext() = default;
    ~LassoContext() override;

private:
    kr::vector<krLinear::Point2> m_points;
    bool m_smooth = true;
    bool m_ratioFixed = false;
    bool m_sizeFixed = false;
    double m_width = 0.0;
    double m_height = 0.0;
};

// Needs a seed point and an active paint layer. The colours come from that layer alone or, with
// sampling of all layers on, from a full render.
class DRAWDECK_API MagicWandContext : public MaskImageContext {
public:
    enum EMagicWandType : int32_t { eContiguous = 0, eEveryMatch = 1 };
    static kr::Reference<MagicWandContext> create(epKernel::OperationContext* parent);
    static MagicWandContext* getAsMagicWandContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    EApplyResult doApply(EApplyOption option) override;

    void setMagicWandType(EMagicWandType type) { m_type = type; }
    EMagicWandType getMagicWandType() const { return m_type; }
    // Kept exactly as given. Unlike lasso points it is not rounded, and it is not checked against
    // the canvas here.
    void setSeedPoint(const krLinear::Point2& p) { m_seed = p; }
    const krLinear::Point2& getSeedPoint() const { return m_seed; }
    // Passed on to the mask as it is, with no limit applied here.
    void setTolerance(double t) { m_tolerance = t; }
    double getTolerance() const { return m_tolerance; }
    void setSampleAllLayers(bool on);
    bool getSampleAllLayers() const { return m_sampleAll; }
    void setMagicWandAntialias(bool on) { m_smooth = on; }
    bool getMagicWandAntialias() const { return m_smooth; }

protected:
    MagicWandContext();
    // Defined in the source file, where ilSmartImage is a complete type. Here it is only declared,
    // and releasing m_sampling may need the full type.
    ~MagicWandContext() override;

private:
    EMagicWandType m_type = eContiguous;
    krLinear::Point2 m_seed{0.0, 0.0};
    double m_tolerance = 0.1;
    // Exists from the moment sampling of all layers is switched on, so that repeated applies can
    // render into the same image.
    kr::TempReference<ilSmartImage> m_sampling;
    bool m_sampleAll = false;
    bool m_smooth = true;
};

// Set the radius before the type, because setting the type is what changes the mask. With radius 3
// set first, eContract shrinks by 3; set afterwards, the mask is contracted with the old radius.
class DRAWDECK_API ModifySelectionContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(ModifySelectionContext)
    enum EModifySelectionType : int32_t { eNone = -1, eExpand = 0, eContract = 1, eSmooth = 2, eFeather = 3 };
    // True even for a null root. The setter makes its own check for a usable mask.
    static bool allowModifySelection(epKernel::OccurrenceRoot*) { return true; }
    // Modifies the selection at once when the type changes.
    void setModifySelectionType(EModifySelectionType type);
    EModifySelectionType getModifySelectionType() const { return m_type; }
    // Only stores the value. A new radius under the same type changes nothing in the mask.
    void setModifySelectionRadius(int radius) { m_radius = radius; }
    int getModifySelectionRadius() const { return m_radius; }

private:
    // Starts at no type, so the first real type counts as a change and takes effect.
    EModifySelectionType m_type = eNone;
    int m_radius = 0;
};

// Call deleteSelectedContent rather than start and apply: it does the clearing, while doApply only
// tests whether a delete is allowed.
class DRAWDECK_API PaintSelectContext : public epKernel::OperationContext {
    KR_LAYER_COMMAND_BASICS(PaintSelectContext)
    enum EPaintSelectState : int32_t { eDeleteAllowed = 0, eRefused = 1, eBackgroundActive = 2, eFolderActive = 3 };
    static EPaintSelectState allowDeletePaintSelect(epKernel::OccurrenceRoot* root);
    // Clears the selected content of the selected layers as one step named
    // "Delete selected content"; false when it was refused.
    virtual bool deleteSelectedContent(epKernel::OccurrenceRoot* root);
};

}  // namespace epIllustration
