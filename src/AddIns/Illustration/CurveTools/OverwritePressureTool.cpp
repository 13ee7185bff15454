/*
 * Collects brush samples as coverage in a scratch image and turns that coverage into changes of
 * stroke attributes. A stroke of the brush runs in a fixed order: initialize() supplies the layer,
 * doStart() loads the brush and gathers the candidate strokes, addPoint() feeds samples, doApply()
 * spends the coverage gathered so far, and doEnd() closes the engine's stroke. Without a layer
 * these steps do nothing. The size and intensity settings reach the engine through the radius and
 * opacity bounds derived from them, which are loaded when a stroke starts.
 */
#include "AddIns/Illustration/CurveTools/OverwritePressureTool.h"

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

kr::Reference<OverwritePressureTool> OverwritePressureTool::create(epKernel::OperationContext* parent)
{
    kr::Reference<OverwritePressureTool> made(new OverwritePressureTool());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

OverwritePressureTool* OverwritePressureTool::getAsOverwritePressureContext(epKernel::OperationContext* context)
{
    return dynamic_cast<OverwritePressureTool*>(context);
}

OverwritePressureTool::OverwritePressureTool()
{
    reset();
    // The scratch image is created with transactions suppressed and then marked as not
    // transactable, which keeps it out of undo. Each suppress() needs its unsuppress(), so no
    // early return may come between them.
    epKernel::TxnHelper::instance().suppress();
    m_paintImage = Image::create(nullptr, 6);
    m_paintImage->setTransactable(false);
    epKernel::TxnHelper::instance().unsuppress();
    m_paintImage->setNumChannel(1);
    // The coverage is one channel: the raster exists before the engine
    // would give the image one of its own colour pixels.
    m_paintImage->getWQMImage(false);
    m_engine = StrokeEngine::create();
    m_engine->setPaintImage(m_paintImage.get());
    PaintColor black(0.0f, 0.0f, 0.0f, 1.0f);
    black.Clamp();
    m_engine->setBrushColor(black);
    m_engine->setRenderMode(StrokeEngine::eRenderSlow);
}

OverwritePressureTool::~OverwritePressureTool() = default;

krString::DynamicIString OverwritePressureTool::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("Overwrite Pressure Operation", krString::UTF8Encoding));
}

// The layer is kept as a plain pointer and not owned; it must outlive its use here.
void OverwritePressureTool::initialize(Illustration* document, VectorLayer* layer)
{
    m_engine->initialize(document);
    m_layer = layer;
}

void OverwritePressureTool::reset()
{
    m_sizeRange[0] = 2;
    m_sizeRange[1] = 128;
    m_effectType = Pressure;
    m_effectMode = Subtract;
    m_intensityRange[0] = 1;
    m_intensityRange[1] = 100;
    // The ranges must be in place before this call, which maps through them. Size 64 in 2 to 128
    // gives t = 62/126, about 0.492, and a largest radius of about 63.5. Intensity 50 in 1 to 100
    // gives t of about 0.495 and a largest opacity of about 0.15.
    setSize(64);
    setIntensity(50);
    m_tolerance = 200;
}

void OverwritePressureTool::setSizeRange(const double range[2])
{
    // The radii are not derived again here; a new range takes effect at the next setSize(). The
    // intensity range works the same way with setIntensity().
    m_sizeRange[0] = range[0];
    m_sizeRange[1] = range[1];
}

void OverwritePressureTool::setIntensityRange(const double range[2])
{
    m_intensityRange[0] = range[0];
    m_intensityRange[1] = range[1];
}

void OverwritePressureTool::computeMappedRange(double value, const double range[2], const double scale[2],
                                               const double coefficients[2][3], double out[2])
{
    const double span = range[1] - range[0];
    // A range without width would divide by zero, so t becomes 0 and the first control value is
    // the answer. The value is not clamped: outside the range t leaves 0 to 1 and the curve is
    // extrapolated.
    const double t = span != 0.0 ? (value - range[0]) / span : 0.0;
    const double u = 1.0 - t;
    for (int k = 0; k < 2; ++k)
        out[k] = (u * u * coefficients[k][0] + 2.0 * u * t * coefficients[k][1] + t * t * coefficients[k][2]) * scale[k];
}

void OverwritePressureTool::setSize(double size)
{
    static const double scale[2] = {1, 1};
    // The first row has three equal values, so the smallest radius is 1 at any size. The second
    // runs from 2 to 128.
    static const double coefficients[2][3] = {{1, 1, 1}, {2, 64, 128}};
    double out[2];
    computeMappedRange(size, m_sizeRange, scale, coefficients, out);
    m_minRadius = out[0];
    m_maxRadius = out[1];
    m_size = size;
}

void OverwritePressureTool::setIntensity(double intensity)
{
    static const double scale[2] = {1, 1};
    static const double coefficients[2][3] = {{0, 0, 0}, {1, 10, 40}};
    double out[2];
    computeMappedRange(intensity, m_intensityRange, scale, coefficients, out);
    // The control values are percentages, while the brush takes fractions: the top of the range
    // gives 40, stored as 0.4.
    m_minOpacity = out[0] / 100.0;
    m_maxOpacity = out[1] / 100.0;
    m_intensity = intensity;
}

kr::Reference<BrushParams> OverwritePressureTool::brushParams() const
{
    kr::Reference<BrushParams> params = BrushParams::create();
    params->setBrushMode(BrushParams::EBrushMode(1));
    const double radius[2] = {m_minRadius, m_maxRadius};
    const double opacity[2] = {m_minOpacity, m_maxOpacity};
    params->setRadius(radius);
    params->setOpacity(opacity);
    params->setAspect(1.0);
    params->setRotation(0.0);
    params->setSpacingBias(0.6);
    params->setProfileType(BrushProfile::BrushProfileType(0));
    return params;
}

// Appends without clearing, and adds nothing when there is no root or no selection.
void OverwritePressureTool::selectedStrokes(kr::vector<VectorStroke*>& out) const
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    if (!root || !root->getSelectionSet())
        return;
    kr::vector<epKernel::Entity*> found;
    KCurveContextUtil::getVectorStrokes(root->getSelectionSet(), found);
    for (epKernel::Entity* e : found)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e))
            out.append(s);
}

void OverwritePressureTool::candidateStrokes(kr::vector<VectorStroke*>& out) const
{
    const int before = out.size();
    selectedStrokes(out);
    // The whole layer is the fallback for a selection without strokes. Comparing with the earlier
    // count keeps strokes already in the list from being mistaken for selected ones.
    if (out.size() > before || !m_layer)
        return;
    kr::vector<epKernel::Entity*> all;
    m_layer->getAllVectorStrokes(all);
    for (epKernel::Entity* e : all)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e))
            out.append(s);
}

// Walks the selection, not the candidates, so when the candidates come from the whole layer the
// unselected curves keep their flag. doStart() turns it on and doEnd() turns it off for whatever
// is selected at that moment.
void OverwritePressureTool::setSelectedPierce(bool on)
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    if (!selection)
        return;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (epCommonModel::NurbsCurve* curve = KCurveContextUtil::getNurbsCurve(*it))
            curve->setPierce(on);
}

bool OverwritePressureTool::doStart()
{
    if (!m_layer)
        return false;
    // Recorded before any stroke changes, so undo can bring back the layer's raster.
    if (Image* raster = m_layer->getRasterizedImg())
        raster->transactWQMImage();
    m_paintImage->clearImage();
    m_engine->setBrushParams(brushParams(), true);
    m_engine->setSyntheticPressure(false);
    // The list is fixed for the whole brush stroke; later selection changes do not alter which
    // strokes are modified.
    m_candidates.clear();
    candidateStrokes(m_candidates);
    setSelectedPierce(true);
    m_engine->startStroke(kr::Reference<Interpolate2D>());
    return true;
}

bool OverwritePressureTool::addPoint(const krLinear::Point2& position, double pressure, double second)
{
    if (!m_layer)
        return false;
    return m_engine->addStrokePoint(SamplePoint(position, pressure, second));
}

OverwritePressureTool::EApplyResult OverwritePressureTool::doApply(EApplyOption)
{
    if (!m_layer)
        return 1;
    // The rendered tiles are kept because the engine needs them after the clearing. The strokes
    // must sample the coverage before it is cleared, and the engine must then take over the
    // emptied image, or old coverage would count again in the next step.
    const ilTileManager tiles = m_engine->renderStroke();
    modifyVectorStrokes();
    // The whole image: coverage written by other means is spent too.
    m_paintImage->clearImage();
    m_engine->syncFromPaintImage(tiles);
    return 1;
}

void OverwritePressureTool::modifyVectorStrokes()
{
    kr::Reference<VectorStrokeModifer> modifier = createVectorStrokeModifier(m_effectType);
    // Without a modifier for the effect type the strokes stay as they are, yet doApply() still
    // clears the coverage.
    if (modifier.isNull())
        return;
    kr::TempReference<ilWQMImage> raster = m_paintImage->getWQMImage(false);
    ilSmartImage* mask = ilSmartImage::As_ilSmartImage(raster.get());
    if (!mask)
        return;
    // The modifier reads the mode, tolerance and largest radius back through this pointer, so both
    // fields must be set before the first stroke.
    modifier->m_context = this;
    modifier->m_maskImage = kr::Reference<ilSmartImage>(mask);
    const ilTileManager none;
    for (VectorStroke* stroke : m_candidates) {
        // The stroke and its attribute are recorded before the modifier changes them; a stroke
        // without an attribute is recorded alone.
        stroke->transact(1);
        if (kr::Reference<VectorStrokeAttributeBase> a = stroke->getStrokeAttribute(); !a.isNull())
            a->transact(1);
        modifier->modifyVectorStroke(stroke, none);
    }
}

// Ending and aborting take the same path: steps already applied are not reverted here.
void OverwritePressureTool::doEnd(bool)
{
    if (!m_layer)
        return;
    m_engine->endStroke();
    setSelectedPierce(false);
}

}  // namespace epIllustration
