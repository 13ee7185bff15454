/*
 * Turns pen samples and brush panel changes into calls on one stroke engine. A stroke runs
 * initialize, startStroke, addStrokePoint and applyStroke as often as needed, then endStroke; the
 * stamp and sample-stroke previews follow the same start, draw and end pattern. These calls do
 * nothing while m_hasPaintTarget is false, a flag that initialize and activeLayerChanged set along
 * with the engine's image. Brush setters change the brush list's current brush first and then send
 * its parameters to the engine. The filter thresholds are shared by the whole process, while the
 * last accepted sample belongs to each context.
 */
#include "AddIns/Illustration/Tools/StrokeContext.h"

#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "AddIns/Illustration/Tools/StrokeFilterEnvironment.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Range.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

StrokeFilterSettings makeDefaults()
{
    StrokeFilterSettings s;
    // 1/30 in single precision, as the stored default always was.
    s.timestampInterval = static_cast<double>(1.0f / 30.0f);
    s.safeDistance = 20.0;
    s.minimumDistanceInterval = 5.0;
    // Derived from the two fields it divides, so it must come after them: 20 / (1/30) is about 600
    // distance units per unit of time.
    s.speedThreshold = s.safeDistance / s.timestampInterval;
    return s;
}

// The shared block is built on the first call, so it is ready even if a static initialiser
// elsewhere asks for it early. Callers get a reference, and what the constructor writes through it
// applies to every context.
StrokeFilterSettings& settings()
{
    static StrokeFilterSettings s = makeDefaults();
    return s;
}

// Computed once when the library loads, as well as at each construction.
const bool s_settingsLoaded = (settings(), true);

}  // namespace

// Hands out a copy, so a caller cannot change the thresholds through it. The void cast merely
// marks the load-time constant as used.
StrokeFilterSettings StrokeContext::filterSettings()
{
    (void)s_settingsLoaded;
    return settings();
}

// Reads the environment afresh for each context. The thresholds go into the shared block and so
// also reach contexts that already exist; the on/off switch is kept per object.
StrokeContext::StrokeContext() : m_engine(StrokeEngine::create())
{
    // The signal handlers in Client use owner without a null test, so it is set before initialize
    // can connect anything.
    m_client.owner = this;
    readSwitchSetting("ZOVIRERURER_USE_EVENSPACINGFILTER", m_useFilter);
    StrokeFilterSettings& s = settings();
    readPositiveSetting("ZOVIRERURER_STROKE_TIMESTAMP_INTERVAL", s.timestampInterval);
    readPositiveSetting("ZOVIRERURER_STROKE_SAFE_DISTANCE", s.safeDistance);
    readPositiveSetting("ZOVIRERURER_STROKE_MINIMUM_DISTANCE_INTERVAL", s.minimumDistanceInterval);
    // Recomputed here because either input may just have changed: a safe distance of 30 with the
    // default interval raises the limit from about 600 to about 900.
    s.speedThreshold = s.safeDistance / s.timestampInterval;
}

StrokeContext::~StrokeContext() = default;

// The constructor is protected, so outside callers make contexts here and hold them by reference
// from the start. The parent is set before the creation notice goes out.
kr::Reference<StrokeContext> StrokeContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<StrokeContext> tool(new StrokeContext());
    tool->setParent(parent);
    tool->notifyContextCreated();
    return tool;
}

// Gives null for a null context as well as for a context of another type, as dynamic_cast does.
StrokeContext* StrokeContext::getAsStrokeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<StrokeContext*>(context);
}

krString::DynamicIString StrokeContext::getOperationName() const
{
    return krString::intern_dynamic(u"Stroke Operation");
}

// Binds the tool to a document and, optionally, to a layer to paint on. A null document changes
// nothing. A null layer clears the engine's image, and stroke calls are then ignored until
// activeLayerChanged reports a paint layer.
void StrokeContext::initialize(Illustration* document, PaintLayer* layer)
{
    if (!document)
        return;
    // The engine gets the document first because updateStrokeEngine, called last, asks the engine
    // for it to find the root whose mask applies.
    m_engine->initialize(document);
    if (layer) {
        m_engine->setPaintImage(layer->getPaintImg());
        m_engine->setInvColorLum(layer->isFrisketLayer());
        m_hasPaintTarget = true;
    } else {
        m_engine->setPaintImage(static_cast<Image*>(nullptr));
        m_engine->setInvColorLum(false);
        m_hasPaintTarget = false;
    }
    if (RootLayerGroup* root = document->getRootLayerGroup()) {
        // Disconnect first, so that a second initialisation connects once.
        root->getSelectSignal().disconnect(&m_client);
        root->getMaskChangedSignal().disconnect(&m_client);
        root->getSelectSignal().connect(&m_client, &Client::onSelect);
        root->getMaskChangedSignal().connect(&m_client, &Client::onMask);
    }
    if (layer) {
        const epSupport::ReferenceCount* watched = layer;
        watched->destructionSignal.disconnect(&m_client);
        watched->destructionSignal.connect(&m_client, &Client::onDeleted);
    }
    // The list's colour takes precedence; without a list the engine keeps the colour it has.
    if (Brushes* list = Brushes::get())
        m_engine->setBrushColor(list->getColor());
    updateStrokeEngine(getCurrentBrush(), true);
}

// The mask depends on both the layer root and the mask value in the current brush's parameters. If
// either is missing, or the mask has no raster, the engine is given a null mask instead of keeping
// the previous one.
void StrokeContext::updateMask(RootLayerGroup* root)
{
    kr::Reference<BrushParams> params = getBrushParams();
    MaskImage* mask = root && !params.isNull() ? root->getTransientMask(7, params->getMask()) : nullptr;
    kr::TempReference<ilWQMImage> raster = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* tiled = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    m_engine->setMask(kr::TempReference<ilSmartImage>(tiled));
}

// Sends the parameters first and rebuilds the effect brush last, once parameters and mask are in
// place. A null brush returns early, so the mask is not refreshed either.
void StrokeContext::updateStrokeEngine(Brush* brush, bool withMask)
{
    if (!brush)
        return;
    m_engine->setBrushParams(brush->getParameters(), true);
    if (withMask)
        updateMask(m_engine->getDocument() ? m_engine->getDocument()->getRootLayerGroup() : nullptr);
    m_engine->updateEffectBrush();
}

void StrokeContext::selectionMaskChanged(RootLayerGroup* root) { updateMask(root); }

// Moves the image and the flag together. With a null root, or an active layer that yields no paint
// layer, the target is dropped and later stroke calls return without reaching the engine.
void StrokeContext::activeLayerChanged(RootLayerGroup* root)
{
    PaintLayer* layer = root ? PaintLayer::getPaintLayer(root->getActiveLayer()) : nullptr;
    if (layer) {
        m_engine->setPaintImage(layer->getPaintImg());
        m_hasPaintTarget = true;
    } else {
        m_engine->setPaintImage(static_cast<Image*>(nullptr));
        m_hasPaintTarget = false;
    }
}

void StrokeContext::layerDeleted(const epSupport::ReferenceCount* object)
{
    const PaintLayer* layer = dynamic_cast<const PaintLayer*>(object);
    if (layer && m_engine->getPaintImage() && layer->getPaintImg() == m_engine->getPaintImage())
        m_engine->setPaintImage(static_cast<Image*>(nullptr));
}

void StrokeContext::layerChannelLockChanged(LayerGroupItem*, unsigned mask) { m_engine->setChannelLock(mask); }

void StrokeContext::startStroke() { startStroke(kr::Reference<InterpolationSpline>()); }

// A null spline becomes a null interpolator; otherwise the spline is wrapped as a 2D curve
// interpolator. Without a paint target nothing is started and the filter state is untouched.
void StrokeContext::startStroke(kr::Reference<InterpolationSpline> spline)
{
    if (!m_hasPaintTarget)
        return;
    m_engine->startStroke(spline.isNull() ? kr::Reference<Interpolate2D>()
                                          : StrokeEngine::createCurveInterpolate2D(spline));
    // The value -1 means no sample has been accepted yet, so the first sample of the stroke
    // passes. That is why the position left in m_lastSample by an earlier stroke needs no reset.
    m_lastTimeStamp = -1;
}

// Returns false without a paint target or when the filter drops the sample; otherwise the result
// is the engine's. With the filter off, each sample goes straight to the engine.
bool StrokeContext::addStrokePoint(const krLinear::Point2& position, double pressure, double second,
                                   double timeStamp)
{
    if (!m_hasPaintTarget)
        return false;
    SamplePoint sample(position, pressure, second);
    if (m_useFilter) {
        const StrokeFilterSettings& s = settings();
        // Distance is measured from the last accepted sample, not the last received one, so slow
        // movement adds up: with the default minimum of 5, steps of 2 along a line give 2, 4 and
        // 6, and the third passes if speed let none through before.
        const double dx = sample.x - m_lastSample.x, dy = sample.y - m_lastSample.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double dt = timeStamp - m_lastTimeStamp;
        bool fast = false;
        // Equal time stamps would divide by zero, so any movement at all then counts as fast, and
        // a repeated position does not.
        if (dt != 0)
            fast = d / dt > s.speedThreshold;
        else
            fast = d > 0;
        // With the defaults, a move of 3 in 0.004 time units passes on speed (750 is above 600),
        // while 3 in 0.01 is dropped (300, and 3 is not above 5). A time stamp of -1 passes too
        // and, once stored, lets the next sample through as well.
        const bool passes = m_lastTimeStamp == -1 || timeStamp == -1 || d > s.safeDistance || fast ||
                            d > s.minimumDistanceInterval;
        if (!passes)
            return false;
        // Updated for accepted samples only; storing dropped ones would keep the distance small
        // and could starve a slow stroke.
        m_lastSample = sample;
        m_lastTimeStamp = timeStamp;
    }
    return m_engine->addStrokePoint(sample);
}

// Chooses between the engine's catch-up rendering and its plain rendering; the result of the plain
// one is deliberately discarded.
void StrokeContext::applyStroke(bool catchUp)
{
    if (!m_hasPaintTarget)
        return;
    if (catchUp)
        m_engine->catchupAndRenderStroke();
    else
        (void)m_engine->renderStroke();
}

void StrokeContext::endStroke()
{
    if (m_hasPaintTarget)
        m_engine->endStroke();
}

void StrokeContext::startBrushPreview() { startBrushPreview(kr::Reference<InterpolationSpline>()); }

// Treats a null spline as startStroke does, but leaves the filter state alone, since previewBrush
// passes its samples to the engine unfiltered.
void StrokeContext::startBrushPreview(kr::Reference<InterpolationSpline> spline)
{
    if (!m_hasPaintTarget)
        return;
    m_engine->startStampPreview(spline.isNull() ? kr::Reference<Interpolate2D>()
                                                : StrokeEngine::createCurveInterpolate2D(spline));
}

void StrokeContext::previewBrush(const krLinear::Point2& position, double pressure, double second)
{
    if (m_hasPaintTarget)
        m_engine->renderStampPreview(SamplePoint(position, pressure, second));
}

void StrokeContext::endBrushPreview()
{
    if (m_hasPaintTarget)
        m_engine->endStampPreview();
}

// Lays out one sine wave, centred in an area of the given size, with pressure rising over the
// first quarter and falling over the last. Only the size of the area is used, so toCanvas has to
// map from a frame whose origin is (0, 0).
void StrokeContext::calcStrokePreviewPoints(const krLinear::Range2d& area, const krLinear::AffineMatrix& toCanvas)
{
    const krLinear::Point2 size = area.size();
    const double w = size[0], h = size[1];
    const double m = w < h ? w : h;
    // Length and amplitude scale with the shorter side, so the wave fits either orientation. For
    // 400 by 200: L is 140, A is 13, the start is (130, 100) and q is 35.
    const double L = 0.7 * m, A = 0.065 * m;
    const double x0 = w / 2 - L / 2, y0 = h / 2;
    const double q = L / 4;
    const double pi = 3.14159265358979323846;
    // Computes a point in the local frame and then maps it to the canvas. The sine is subtracted
    // from y0: in the example, t = 35 gives y = 100 - 13 = 87, and t = 105 gives 113.
    auto place = [&](double t) {
        krLinear::Point local(x0 + t, y0 - A * std::sin(2 * pi * t / L), 0);
        krLinear::Point out;
        toCanvas.preMult(out, local);
        return krLinear::Point2(out[0], out[1]);
    };
    m_previewPoints.clear();
    const int last = static_cast<int>(L);
    // Samples are 4 local units apart, whatever scale toCanvas applies; a length of 140 gives t =
    // 0, 4, up to 140, which is 36 samples.
    for (int step = 0; step <= last; step += 4) {
        const double t = step;
        // Full pressure holds between the ramps. With q = 35, t = 0 gives 0 and t = 20 gives
        // 20/35, about 0.57; on the way out t = 120 gives 1 - 15/35, the same 0.57.
        double pressure = 1;
        if (t < q)
            pressure = 1 - (q - t) / q;
        else if (t > 3 * L / 4)
            pressure = 1 - (t - 3 * L / 4) / q;
        m_previewPoints.push_back(SamplePoint(place(t), pressure, 0));
    }
    // The midpoint of the wave, where the sine crosses zero; L / 2 is truncated to a whole step,
    // so an odd length lands slightly before the true centre.
    m_previewCenter = place(static_cast<double>(static_cast<int>(L / 2)));
}

// The points are computed before the engine starts, and previewStroke reuses them until the next
// call here. Without a paint target the earlier points stay.
void StrokeContext::startStrokePreview(const krLinear::Range2d& area, const krLinear::AffineMatrix& toCanvas)
{
    if (!m_hasPaintTarget)
        return;
    calcStrokePreviewPoints(area, toCanvas);
    m_engine->startStrokePreview();
}

void StrokeContext::previewStroke()
{
    if (m_hasPaintTarget)
        m_engine->renderStrokePreview(m_previewPoints, kr::Reference<Interpolate2D>());
}

void StrokeContext::endStrokePreview()
{
    if (m_hasPaintTarget)
        m_engine->endStrokePreview();
}

// Builds a new list of positions in canvas coordinates and drops the pressures;
// getStrokePreviewSamples keeps them.
kr::vector<krLinear::Point2> StrokeContext::getStrokePreviewPts() const
{
    kr::vector<krLinear::Point2> out;
    for (const SamplePoint& p : m_previewPoints)
        out.push_back(krLinear::Point2(p.x, p.y));
    return out;
}

// Returns a null reference without a brush list, without a current brush, or when the list has no
// preview to give. The preview is drawn in the current brush colour and then scaled to a
// thumbnail.
kr::TempReference<ilImage> StrokeContext::getBrushPreview(int width, int height)
{
    Brushes* list = Brushes::get();
    kr::Reference<BrushParams> params = getBrushParams();
    if (!list || params.isNull())
        return kr::TempReference<ilImage>();
    kr::TempReference<ilWQMImage> preview = list->getBrushPreview(*params, getBrushColor());
    if (preview.isNull())
        return kr::TempReference<ilImage>();
    return kr::TempReference<ilImage>(epImageUtility::createThumbnail(preview, width, height, 0).get());
}

kr::TempReference<ilImage> StrokeContext::getStampTexturePreview(int width, int height)
{
    Brushes* list = Brushes::get();
    kr::Reference<BrushParams> params = getBrushParams();
    if (!list || params.isNull())
        return kr::TempReference<ilImage>();
    return kr::TempReference<ilImage>(list->getStampTexturePreview(*params, width, height).get());
}

// Works only while a custom brush is current. The brush may receive a null raster when there is no
// paint image, and its own result decides success.
bool StrokeContext::captureStamp(const krLinear::Point2& position)
{
    CustomBrush* brush = currentCustomBrush();
    if (!brush)
        return false;
    Image* image = m_engine->getPaintImage();
    kr::TempReference<ilWQMImage> raster = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!brush->captureStamp(raster.get(), position))
        return false;
    // The capture changed the brush, so its parameters are sent again; a failed capture returns
    // earlier and leaves the engine alone.
    m_engine->setBrushParams(brush->getParameters(), true);
    return true;
}

Brush* StrokeContext::getCurrentBrush()
{
    Brushes* list = Brushes::get();
    return list ? list->getCurrentBrush() : nullptr;
}

BuiltInBrush* StrokeContext::currentBuiltInBrush() { return BuiltInBrush::getAsBuiltInBrush(getCurrentBrush()); }

CustomBrush* StrokeContext::currentCustomBrush() { return CustomBrush::getAsCustomBrush(getCurrentBrush()); }

// The brush must not be null; callers test it first. Pass effect as true for settings that also
// require the engine's effect brush to be rebuilt.
void StrokeContext::brushChanged(Brush* brush, bool effect)
{
    m_engine->setBrushParams(brush->getParameters(), true);
    if (effect)
        m_engine->updateEffectBrush();
}

// A setting of one kind of brush: a brush of the other kind reads Otherwise
// and is left alone.
#define KR_BRUSH_SETTING(Get, Set, Type, Kind, BrushGet, BrushSet, BrushType, Effect, Otherwise) \
    Type StrokeContext::Get() const                                                           \
    {                                                                                         \
        Kind* b = current##Kind();                                                            \
        return b ? static_cast<Type>(b->BrushGet()) : (Otherwise);                            \
    }                                                                                         \
    void StrokeContext::Set(Type v)                                                           \
    {                                                                                         \
        if (Kind* b = current##Kind()) {                                                      \
            b->BrushSet(static_cast<BrushType>(v));                                           \
            brushChanged(b, Effect);                                                          \
        }                                                                                     \
    }

// Each line below defines a getter and its setter. Kind is pasted onto "current" to pick the
// lookup, so it must be BuiltInBrush or CustomBrush. While a custom brush is current,
// setBrushSize(12) does nothing and getBrushSize() reads 0. Intensity and selection type pass true
// for Effect and so rebuild the effect brush as well.
KR_BRUSH_SETTING(getBrushSize, setBrushSize, double, BuiltInBrush, getSize, setSize, double, false, 0)
KR_BRUSH_SETTING(getBrushIntensity, setBrushIntensity, double, BuiltInBrush, getIntensity, setIntensity, double, true, 0)
KR_BRUSH_SETTING(getBrushTip, setBrushTip, int, BuiltInBrush, getTip, setTip, int32_t, false, 0)
KR_BRUSH_SETTING(getSelectionType, setSelectionType, int, BuiltInBrush, getSelectionType, setSelectionType, int32_t, true, 0)
KR_BRUSH_SETTING(getBrushRotation, setBrushRotation, double, BuiltInBrush, getRotation, setRotation, double, false, 0)
KR_BRUSH_SETTING(getBrushMinRadius, setBrushMinRadius, double, CustomBrush, getMinRadius, setMinRadius, double, false, 0)
KR_BRUSH_SETTING(getBrushMaxRadius, setBrushMaxRadius, double, CustomBrush, getMaxRadius, setMaxRadius, double, false, 0)
KR_BRUSH_SETTING(getBrushMinOpacity, setBrushMinOpacity, double, CustomBrush, getMinOpacity, setMinOpacity, double, false, 0)
KR_BRUSH_SETTING(getBrushMaxOpacity, setBrushMaxOpacity, double, CustomBrush, getMaxOpacity, setMaxOpacity, double, false, 0)
KR_BRUSH_SETTING(getBrushRoundness, setBrushRoundness, double, CustomBrush, getAspect, setAspect, double, false, 0)
KR_BRUSH_SETTING(getBrushSlant, setBrushSlant, double, CustomBrush, getRotation, setRotation, double, false, 0)
KR_BRUSH_SETTING(getBrushSlantNoise, setBrushSlantNoise, double, CustomBrush, getRotationJitter, setRotationJitter, double, false, 0)
KR_BRUSH_SETTING(getBrushSpacing, setBrushSpacing, double, CustomBrush, getSpacingBias, setSpacingBias, double, false, 0)
KR_BRUSH_SETTING(getBrushSpacingNoise, setBrushSpacingNoise, double, CustomBrush, getSpacingNoise, setSpacingNoise, double, false, 0)
KR_BRUSH_SETTING(getBrushSlantToStroke, setBrushSlantToStroke, bool, CustomBrush, getRotateToStrokeFlag, setRotateToStrokeFlag, bool, false, false)
KR_BRUSH_SETTING(getStampMode, setStampMode, int, CustomBrush, getStampMode, setStampMode, BrushAttribute::EStampMode, false, 0)
KR_BRUSH_SETTING(getBrushMode, setBrushMode, BrushParams::EBrushMode, CustomBrush, getBrushMode, setBrushMode, BrushParams::EBrushMode, false, BrushParams::eShapeAndTexture)

#undef KR_BRUSH_SETTING

int StrokeContext::profileOfEdgeType(int edge)
{
    // Edges 0, 1, 2 and 3 become profiles 0, 2, 4 and 5. Edge 2 shares the default branch with
    // unknown values, so an edge of 9 is stored as 4 and reads back as 2.
    switch (edge) {
    case 0: return 0;
    case 1: return 2;
    case 3: return 5;
    default: return 4;
    }
}

int StrokeContext::edgeTypeOfProfile(int profile)
{
    // The inverse for the four profiles that profileOfEdgeType produces. Other profiles, such as 1
    // or 3, read as edge 0.
    switch (profile) {
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
    }
}

int StrokeContext::getBrushEdgeType() const
{
    CustomBrush* b = currentCustomBrush();
    return b ? edgeTypeOfProfile(static_cast<int>(b->getProfileType())) : 0;
}

void StrokeContext::setBrushEdgeType(int edge)
{
    if (CustomBrush* b = currentCustomBrush()) {
        b->setProfileType(static_cast<BrushProfile::BrushProfileType>(profileOfEdgeType(edge)));
        brushChanged(b, false);
    }
}

// Does nothing if the named brush is already current, which spares the engine a needless update.
void StrokeContext::setCurrentBrush(const krString::IString& name)
{
    Brushes* list = Brushes::get();
    if (!list)
        return;
    const krString::CString wanted(name.asUTF8());
    Brush* current = list->getCurrentBrush();
    if (current && current->getName() == wanted)
        return;
    list->setCurrentBrush(wanted);
    // Compares pointers after the request, so the engine is updated only if the list really
    // switched brushes, not if it kept the old one.
    if (list->getCurrentBrush() != current)
        updateStrokeEngine(list->getCurrentBrush(), false);
}

kr::Reference<BrushParams> StrokeContext::getBrushParams() const
{
    Brush* brush = getCurrentBrush();
    return brush ? brush->getParameters() : kr::Reference<BrushParams>();
}

// The list's colour wins; the engine's own is read only when there is no list. setBrushColor
// writes both.
PaintColor StrokeContext::getBrushColor() const
{
    Brushes* list = Brushes::get();
    return list ? list->getColor() : m_engine->getBrushColor();
}

void StrokeContext::setBrushColor(const PaintColor& colour)
{
    if (Brushes* list = Brushes::get())
        list->setColor(colour);
    m_engine->setBrushColor(colour);
}

}  // namespace epIllustration
