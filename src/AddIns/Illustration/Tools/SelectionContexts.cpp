/*
 * Turns outlines and sampled colours into changes of the page's selection mask, reshapes that
 * mask, and clears what it selects from the selected layers. The mask is reached through the layer
 * tree of the context's occurrence root, so a context has to be started on a view before it can
 * have an effect. The lasso and the wand only gather inputs until doApply hands them to the mask.
 * The modify command instead works inside its type setter, and the delete command clears the
 * layers before it calls apply, which leaves their doApply little to do.
 */
#include "AddIns/Illustration/Tools/SelectionContexts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Base/Utility/String.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {


// Halves go up for values from zero: 2.4 gives 2 and 2.5 gives 3.
double roundPixel(double v) { return std::trunc(v + 0.5); }

// Zero counts as positive, so the result is never 0 and can serve directly as a direction factor.
double sign(double v) { return v < 0 ? -1.0 : 1.0; }

// Places n points at equal angles, starting on the positive x side. The count grows with the
// radii: 10 and 10 give trunc(94.25 - 10 + 0.5) = 84 points. Only the centre is rounded to whole
// pixels; the points keep their fractions until something like addPoint rounds them.
void ellipse(double cx, double cy, double rx, double ry, kr::vector<krLinear::Point2>& out)
{
    out.clear();
    // Both radii have to be zero or more, as the square root of a negative product is not a
    // number. The callers pass absolute values.
    const int n = static_cast<int>(std::trunc(1.5 * std::numbers::pi * (rx + ry) - std::sqrt(rx * ry) + 0.5));
    // Two zero radii give trunc(0.5) = 0, and the list stays empty. This also keeps n from being a
    // zero divisor below.
    if (n <= 0)
        return;
    cx = roundPixel(cx);
    cy = roundPixel(cy);
    for (int k = 0; k < n; ++k) {
        const double theta = k * 2.0 * std::numbers::pi / n;
        out.push_back(krLinear::Point2(std::cos(theta) * rx + cx, std::sin(theta) * ry + cy));
    }
}

// Gives the whole canvas as a tile from the origin, one slice deep. Without a layer tree or canvas
// it returns false and leaves the tile as it was, so the result has to be tested before the tile
// is used.
bool canvasTile(RootLayerGroup* root, ilTile& tile)
{
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas)
        return false;
    tile = ilTile(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
    return true;
}

}  // namespace

// --- the shared base ----------------------------------------------------------

MaskImageContext::~MaskImageContext() = default;

// Refuses to start without an occurrence root, since the applies find the mask through it.
bool MaskImageContext::doStart() { return getOccurrenceRoot() != nullptr; }

// --- lasso --------------------------------------------------------------------

LassoContext::~LassoContext() = default;

kr::Reference<LassoContext> LassoContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<LassoContext> made(new LassoContext());
    // The parent is set before the creation notice goes out, so whoever handles the notice can
    // already see it.
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

LassoContext* LassoContext::getAsLassoContext(epKernel::OperationContext* context)
{
    // Null when the context is of another kind or is itself null, so callers can use this as a
    // type test.
    return dynamic_cast<LassoContext*>(context);
}

krString::DynamicIString LassoContext::getOperationName() const { return krString::intern_dynamic(u"Lasso Operation"); }

void LassoContext::addPoint(const krLinear::Point2& p)
{
    const krLinear::Point2 rounded(roundPixel(p[0]), roundPixel(p[1]));
    // Both points are whole pixels by now, so a distance below 1.0 means the same pixel. After
    // (10, 10), the input (10.3, 9.8) is dropped, while (10.6, 10) becomes (11, 10) and is kept.
    if (!m_points.empty() && krLinear::distance(rounded, m_points.back()) < 1.0)
        return;
    m_points.push_back(rounded);
}

void LassoContext::modifyLastPoint(const krLinear::Point2& p)
{
    // The old point has to go first, or addPoint would measure the new one against the point it
    // replaces. If the new one falls on the pixel before it, the outline ends one point shorter:
    // (0, 0), (5, 0) modified to (0.2, 0.1) leaves just (0, 0).
    if (!m_points.empty())
        m_points.pop_back();
    addPoint(p);
}

bool LassoContext::getLastPoint(krLinear::Point2& out) const
{
    if (m_points.empty())
        return false;
    out = m_points.back();
    return true;
}

kr::vector<SequencePoint> LassoContext::getSequenceBoundary() const
{
    kr::vector<SequencePoint> out;
    const int n = m_points.size();
    for (int i = 0; i < n; ++i) {
        const krLinear::Point2& p = m_points[i];
        // The index wraps, so the last point steps back to the first and closes the outline. For
        // (0, 0), (4, 0), (4, 3) the steps are (4, 0), (0, 3) and (-4, -3). A single point gets a
        // zero step, and an empty outline never reaches the modulo.
        const krLinear::Point2& next = m_points[(i + 1) % n];
        SequencePoint s;
        s.x = p[0];
        s.y = p[1];
        s.dx = next[0] - p[0];
        s.dy = next[1] - p[1];
        out.push_back(s);
    }
    return out;
}

void LassoContext::getRectanglePointList(const krLinear::Point2& a, const krLinear::Point2& b, bool fixedRatio,
                                         kr::vector<krLinear::Point2>& out)
{
    out.clear();
    if (krLinear::distance(a, b) < 1.0)
        return;
    // The free rectangle takes a and b as opposite corners and goes along y first; the square
    // below goes along x first, so the two lists can run round in opposite directions.
    if (!fixedRatio) {
        out.push_back(a);
        out.push_back(krLinear::Point2(a[0], b[1]));
        out.push_back(b);
        out.push_back(krLinear::Point2(b[0], a[1]));
        return;
    }
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // A square needs at least one unit in both directions. A drag straight along an axis passes
    // the distance test above but is stopped here, leaving the list empty.
    if (std::fabs(dx) < 1.0 || std::fabs(dy) < 1.0)
        return;
    // The shorter extent sets the side, and the signs keep the square on the side the drag went
    // to. From (0, 0) to (10, -4) the side is 4 and the far corner is (4, -4).
    const double m = std::min(std::fabs(dx), std::fabs(dy));
    const double x = a[0] + sign(dx) * m, y = a[1] + sign(dy) * m;
    out.push_back(a);
    out.push_back(krLinear::Point2(x, a[1]));
    out.push_back(krLinear::Point2(x, y));
    out.push_back(krLinear::Point2(a[0], y));
}

void LassoContext::getRectanglePointList(const krLinear::Point2& c, double width, double height,
                                         kr::vector<krLinear::Point2>& out)
{
    out.clear();
    out.push_back(c);
    // The size counts pixels with both ends included, hence the minus one: width 10 from x = 5
    // ends at x = 14. A width or height of 1 puts opposite edges on the same coordinate.
    out.push_back(krLinear::Point2(c[0], c[1] + height - 1));
    out.push_back(krLinear::Point2(c[0] + width - 1, c[1] + height - 1));
    out.push_back(krLinear::Point2(c[0] + width - 1, c[1]));
}

void LassoContext::getEllipsePointList(const krLinear::Point2& a, const krLinear::Point2& b, bool fixedRatio,
                                       kr::vector<krLinear::Point2>& out)
{
    if (krLinear::distance(a, b) < 1.0)
        return;
    // The first point is the centre and the second sets the radii, so the full differences are
    // used, not halves. From (50, 50) to (60, 45) the radii are 10 and 5, or 5 and 5 with a fixed
    // ratio.
    double rx = std::fabs(b[0] - a[0]), ry = std::fabs(b[1] - a[1]);
    if (fixedRatio)
        rx = ry = std::min(rx, ry);
    ellipse(a[0], a[1], rx, ry, out);
}

void LassoContext::getEllipsePointList(const krLinear::Point2& centre, double width, double height,
                                       kr::vector<krLinear::Point2>& out)
{
    // Here the sizes are full diameters, so they are halved. The absolute values let a negative
    // size draw the same ellipse as its positive counterpart.
    ellipse(centre[0], centre[1], std::fabs(width / 2), std::fabs(height / 2), out);
}

epKernel::OperationContext::EApplyResult LassoContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    MaskImage* mask = root ? root->getMask() : nullptr;
    // With no mask to change, the apply still reports 1, which is the value deleteSelectedContent
    // takes as success. A caller cannot tell from the result that the mask changed.
    if (!mask)
        return 1;
    // The line segments kept for the mask are cleared before the mask changes. This comes after
    // the mask test, so an apply without a mask leaves them alone.
    if (LineSegments* segments = root->getMaskLineSegments())
        segments->clearLineSegs();
    mask->applySequence(getSequenceBoundary(), getOperationMode(), m_smooth);
    return 1;
}

// --- magic wand -----------------------------------------------------------------

MagicWandContext::MagicWandContext() = default;

MagicWandContext::~MagicWandContext() = default;

kr::Reference<MagicWandContext> MagicWandContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<MagicWandContext> made(new MagicWandContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

MagicWandContext* MagicWandContext::getAsMagicWandContext(epKernel::OperationContext* context)
{
    return dynamic_cast<MagicWandContext*>(context);
}

krString::DynamicIString MagicWandContext::getOperationName() const
{
    return krString::intern_dynamic(u"MagicWand Operation");
}

void MagicWandContext::setSampleAllLayers(bool on)
{
    m_sampleAll = on;
    // Asking again while it is on keeps the image already made. Switching it off drops this
    // context's reference to it.
    if (on && m_sampling.isNull())
        m_sampling = kr::TempReference<ilSmartImage>(new ilSmartImage(NullPixel));
    else if (!on)
        m_sampling = kr::TempReference<ilSmartImage>();
}

epKernel::OperationContext::EApplyResult MagicWandContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    ilTile area;
    MaskImage* mask = root ? root->getMask() : nullptr;
    if (!mask || !canvasTile(root, area))
        return 1;
    epKernel::Instance* active = root->getActiveLayer();
    // The active layer has to be a paint layer even when all layers are sampled, because its kind
    // decides which source is used.
    PaintLayer* layer = PaintLayer::getPaintLayer(active);
    if (!layer)
        return 1;
    kr::TempReference<ilWQMImage> sampled;
    if (m_sampleAll && layer->isFrisketLayer()) {
        // A frisket layer is sampled from the frisket instance, not from the page, into an image
        // made anew for each apply with a mask pixel type.
        m_sampling = kr::TempReference<ilSmartImage>(new ilSmartImage(NullMaskPixel));
        if (LayerGroupItem* frisket = LayerGroupItem::getLayerGroupItem(root->getFrisketInstance()))
            frisket->forceImmediateFullResolutionRender(kr::TempReference<ilWQMImage>(m_sampling.get()));
        sampled = kr::TempReference<ilWQMImage>(m_sampling.get());
    } else if (m_sampleAll) {
        if (m_sampling.isNull())
            m_sampling = kr::TempReference<ilSmartImage>(new ilSmartImage(NullPixel));
        // Renders at full resolution and at once, so the wand reads finished pixels when it runs
        // below.
        root->forceImmediateFullResolutionRender(kr::TempReference<ilWQMImage>(m_sampling.get()));
        sampled = kr::TempReference<ilWQMImage>(m_sampling.get());
    } else if (Image* paint = layer->getPaintImg()) {
        sampled = paint->getWQMImage(false);
    }
    // A paint layer without a paint image gives nothing to sample, and the mask stays as it was.
    if (sampled.isNull())
        return 1;
    if (m_type == eContiguous)
        mask->applyContiguousMagicWand(sampled.get(), area, m_seed, getOperationMode(), m_tolerance, m_smooth);
    else if (m_type == eEveryMatch)
        mask->applyIncontiguousMagicWand(sampled.get(), area, m_seed, getOperationMode(), m_tolerance, m_smooth);
    return 1;
}

// --- modify selection ------------------------------------------------------------

KR_LAYER_COMMAND_COMMON(ModifySelectionContext, u"Modify Selection Operation")

void ModifySelectionContext::setModifySelectionType(EModifySelectionType type)
{
    // Only a change of type acts. With radius 5, eExpand grows the mask by 5, and a second eExpand
    // does nothing until another type, such as eNone, has been set in between.
    if (type == m_type)
        return;
    // Stored before the mask is looked up, so a call without a valid mask still counts as the
    // change, and repeating it later has no effect. Start the context first.
    m_type = type;
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    MaskImage* mask = root ? root->getMask() : nullptr;
    if (!mask || !mask->isValid())
        return;
    switch (type) {
    case eExpand: mask->expand(m_radius); break;
    case eContract: mask->contract(m_radius); break;
    case eSmooth: mask->smooth(m_radius); break;
    case eFeather: mask->feather(m_radius); break;
    default: break;
    }
}

// The mask was already changed in setModifySelectionType, so there is nothing left to do or to
// refuse.
epKernel::OperationContext::EApplyResult ModifySelectionContext::doApply(EApplyOption) { return 1; }

// --- delete selected content --------------------------------------------------------

KR_LAYER_COMMAND_COMMON(PaintSelectContext, u"Paint Layer Selectiong Operation")

PaintSelectContext::EPaintSelectState PaintSelectContext::allowDeletePaintSelect(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    if (!root)
        return eRefused;
    epKernel::Instance* active = root->getActiveLayer();
    if (active && BackgroundLayer::getBackgroundLayer(active))
        return eBackgroundActive;
    if (active && LayerGroup::getLayerGroup(active))
        return eFolderActive;
    // An active layer of any other kind is allowed without looking at locks or at the mask.
    // deleteSelectedContent still insists on a mask raster.
    if (!PaintLayer::getPaintLayer(active))
        return eDeleteAllowed;
    for (epKernel::Instance* instance : *root->getSelectedLayers()) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        // Only paint layers can block the delete here, but they do so through their parents too: a
        // layer inside a locked or hidden folder counts as locked or hidden. One such layer
        // refuses the whole delete.
        if (item && PaintLayer::getPaintLayer(instance) &&
            (item->isLockedInHierarchy(false) || !item->isVisibleInHierarchy(false)))
            return eRefused;
    }
    // The effective mask is what the selection leaves out: empty with
    // nothing selected, and empty too with every pixel selected.
    MaskImage* effective = root->getTransientMask(7, krString::IString(u"NONE"));
    MaskImage* selection = root->getMask();
    const bool selected = selection && selection->isValid() && !selection->isEmpty();
    // The page's own mask tells the two empty cases apart. With nothing selected both are empty
    // and the delete is refused; with every pixel selected that mask is not empty and the delete
    // is allowed.
    if (effective && effective->isEmpty() && !selected)
        return eRefused;
    return eDeleteAllowed;
}

bool PaintSelectContext::deleteSelectedContent(epKernel::OccurrenceRoot* view)
{
    // Starts the context only if the caller has not done so already.
    if (!getOccurrenceRoot() && !start(view))
        return false;
    RootLayerGroup* root = layerTreeOf(view);
    if (!root || allowDeletePaintSelect(view) != eDeleteAllowed)
        return false;
    MaskImage* effective = root->getTransientMask(7, krString::IString(u"NONE"));
    kr::TempReference<ilWQMImage> raster = effective ? effective->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // Without a mask raster a clear would empty whole layers.
    if (raster.isNull())
        return false;
    // The raster is fetched once before the loop, so all the layers are cleared by the same mask.
    // Selected instances that are not layer items are passed over.
    for (epKernel::Instance* instance : *root->getSelectedLayers())
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
            item->clear(raster);
    // The clearing has to come before this, so that it belongs to the step named here.
    return apply(krString::intern_dynamic(u"Delete selected content")) == 1;
}

epKernel::OperationContext::EApplyResult PaintSelectContext::doApply(EApplyOption)
{
    // Repeats the test, so an apply made without deleteSelectedContent is checked as well.
    return allowDeletePaintSelect(getOccurrenceRoot()) == eDeleteAllowed ? 1 : 0;
}

}  // namespace epIllustration
