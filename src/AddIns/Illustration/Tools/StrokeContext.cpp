#include "AddIns/Illustration/Tools/StrokeContext.h"

#include <cmath>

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
    s.speedThreshold = s.safeDistance / s.timestampInterval;
    return s;
}

StrokeFilterSettings& settings()
{
    static StrokeFilterSettings s = makeDefaults();
    return s;
}

// Computed once when the library loads, as well as at each construction.
const bool s_settingsLoaded = (settings(), true);

}  // namespace

StrokeFilterSettings StrokeContext::filterSettings()
{
    (void)s_settingsLoaded;
    return settings();
}

StrokeContext::StrokeContext() : m_engine(StrokeEngine::create())
{
    m_client.owner = this;
    readSwitchSetting("ZOVIRERURER_USE_EVENSPACINGFILTER", m_useFilter);
    StrokeFilterSettings& s = settings();
    readPositiveSetting("ZOVIRERURER_STROKE_TIMESTAMP_INTERVAL", s.timestampInterval);
    readPositiveSetting("ZOVIRERURER_STROKE_SAFE_DISTANCE", s.safeDistance);
    readPositiveSetting("ZOVIRERURER_STROKE_MINIMUM_DISTANCE_INTERVAL", s.minimumDistanceInterval);
    s.speedThreshold = s.safeDistance / s.timestampInterval;
}

StrokeContext::~StrokeContext() = default;

kr::Reference<StrokeContext> StrokeContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<StrokeContext> tool(new StrokeContext());
    tool->setParent(parent);
    tool->notifyContextCreated();
    return tool;
}

StrokeContext* StrokeContext::getAsStrokeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<StrokeContext*>(context);
}

krString::DynamicIString StrokeContext::getOperationName() const
{
    return krString::intern_dynamic(u"Stroke Operation");
}

void StrokeContext::initialize(Illustration* document, PaintLayer* layer)
{
    if (!document)
        return;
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
    PaintColor colour;
    if (brushesGetColor(colour))
        m_engine->setBrushColor(colour);
    updateStrokeEngine(brushesCurrentBrush(), true);
}

void StrokeContext::updateMask(RootLayerGroup* root)
{
    kr::Reference<BrushParams> params = brushParameters(brushesCurrentBrush());
    MaskImage* mask = root && !params.isNull() ? root->getTransientMask(7, params->getMask()) : nullptr;
    kr::TempReference<ilWQMImage> raster = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* tiled = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    m_engine->setMask(kr::TempReference<ilSmartImage>(tiled));
}

void StrokeContext::updateStrokeEngine(Brush* brush, bool withMask)
{
    if (!brush)
        return;
    m_engine->setBrushParams(brushParameters(brush), true);
    if (withMask)
        updateMask(m_engine->getDocument() ? m_engine->getDocument()->getRootLayerGroup() : nullptr);
    m_engine->updateEffectBrush();
}

void StrokeContext::selectionMaskChanged(RootLayerGroup* root) { updateMask(root); }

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

void StrokeContext::startStroke(kr::Reference<InterpolationSpline> spline)
{
    if (!m_hasPaintTarget)
        return;
    m_engine->startStroke(spline.isNull() ? kr::Reference<Interpolate2D>()
                                          : StrokeEngine::createCurveInterpolate2D(spline));
    m_lastTimeStamp = -1;
}

bool StrokeContext::addStrokePoint(const krLinear::Point2& position, double pressure, double second,
                                   double timeStamp)
{
    if (!m_hasPaintTarget)
        return false;
    SamplePoint sample(position, pressure, second);
    if (m_useFilter) {
        const StrokeFilterSettings& s = settings();
        const double dx = sample.x - m_lastSample.x, dy = sample.y - m_lastSample.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double dt = timeStamp - m_lastTimeStamp;
        bool fast = false;
        if (dt != 0)
            fast = d / dt > s.speedThreshold;
        else
            fast = d > 0;
        const bool passes = m_lastTimeStamp == -1 || timeStamp == -1 || d > s.safeDistance || fast ||
                            d > s.minimumDistanceInterval;
        if (!passes)
            return false;
        m_lastSample = sample;
        m_lastTimeStamp = timeStamp;
    }
    return m_engine->addStrokePoint(sample);
}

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

void StrokeContext::calcStrokePreviewPoints(const krLinear::Range2d& area, const krLinear::AffineMatrix& toCanvas)
{
    const krLinear::Point2 size = area.size();
    const double w = size[0], h = size[1];
    const double m = w < h ? w : h;
    const double L = 0.7 * m, A = 0.065 * m;
    const double x0 = w / 2 - L / 2, y0 = h / 2;
    const double q = L / 4;
    const double pi = 3.14159265358979323846;
    auto place = [&](double t) {
        krLinear::Point local(x0 + t, y0 - A * std::sin(2 * pi * t / L), 0);
        krLinear::Point out;
        toCanvas.preMult(out, local);
        return krLinear::Point2(out[0], out[1]);
    };
    m_previewPoints.clear();
    const int last = static_cast<int>(L);
    for (int step = 0; step <= last; step += 4) {
        const double t = step;
        double pressure = 1;
        if (t < q)
            pressure = 1 - (q - t) / q;
        else if (t > 3 * L / 4)
            pressure = 1 - (t - 3 * L / 4) / q;
        m_previewPoints.push_back(SamplePoint(place(t), pressure, 0));
    }
    m_previewCenter = place(static_cast<double>(static_cast<int>(L / 2)));
}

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

kr::vector<krLinear::Point2> StrokeContext::getStrokePreviewPts() const
{
    kr::vector<krLinear::Point2> out;
    for (const SamplePoint& p : m_previewPoints)
        out.push_back(krLinear::Point2(p.x, p.y));
    return out;
}

kr::TempReference<ilImage> StrokeContext::getBrushPreview(int width, int height)
{
    kr::Reference<BrushParams> params = getBrushParams();
    if (params.isNull())
        return kr::TempReference<ilImage>();
    kr::TempReference<ilWQMImage> preview = brushesBrushPreview(params.get(), getBrushColor());
    if (preview.isNull())
        return kr::TempReference<ilImage>();
    return kr::TempReference<ilImage>(epImageUtility::createThumbnail(preview, width, height, 0).get());
}

kr::TempReference<ilImage> StrokeContext::getStampTexturePreview(int width, int height)
{
    kr::Reference<BrushParams> params = getBrushParams();
    return params.isNull() ? kr::TempReference<ilImage>()
                           : brushesStampTexturePreview(params.get(), width, height);
}

bool StrokeContext::captureStamp(const krLinear::Point2& position)
{
    Brush* brush = brushesCurrentBrush();
    if (brushKind(brush) != BrushKind::eCustom)
        return false;
    Image* image = m_engine->getPaintImage();
    kr::TempReference<ilWQMImage> raster = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!customBrushCaptureStamp(brush, raster.get(), position))
        return false;
    m_engine->setBrushParams(brushParameters(brush), true);
    return true;
}

bool StrokeContext::readBrush(BrushKind kind, BrushProperty property, double& out) const
{
    Brush* brush = brushesCurrentBrush();
    return brushKind(brush) == kind && brushGetProperty(brush, property, out);
}

void StrokeContext::writeBrush(BrushKind kind, BrushProperty property, double value, bool effect)
{
    Brush* brush = brushesCurrentBrush();
    if (brushKind(brush) != kind || !brushSetProperty(brush, property, value))
        return;
    m_engine->setBrushParams(brushParameters(brush), true);
    if (effect)
        m_engine->updateEffectBrush();
}

#define KR_BRUSH_NUMBER(Get, Set, Type, Kind, Property, Effect, Otherwise) \
    Type StrokeContext::Get() const                                       \
    {                                                                     \
        double v = 0;                                                     \
        return readBrush(BrushKind::Kind, BrushProperty::Property, v) ? static_cast<Type>(v) : (Otherwise); \
    }                                                                     \
    void StrokeContext::Set(Type v) { writeBrush(BrushKind::Kind, BrushProperty::Property, static_cast<double>(v), Effect); }

KR_BRUSH_NUMBER(getBrushSize, setBrushSize, double, eBuiltIn, eSize, false, 0)
KR_BRUSH_NUMBER(getBrushIntensity, setBrushIntensity, double, eBuiltIn, eIntensity, true, 0)
KR_BRUSH_NUMBER(getBrushTip, setBrushTip, int, eBuiltIn, eTip, false, 0)
KR_BRUSH_NUMBER(getSelectionType, setSelectionType, int, eBuiltIn, eSelectionType, true, 0)
KR_BRUSH_NUMBER(getBrushRotation, setBrushRotation, double, eBuiltIn, eRotation, false, 0)
KR_BRUSH_NUMBER(getBrushMinRadius, setBrushMinRadius, double, eCustom, eMinRadius, false, 0)
KR_BRUSH_NUMBER(getBrushMaxRadius, setBrushMaxRadius, double, eCustom, eMaxRadius, false, 0)
KR_BRUSH_NUMBER(getBrushMinOpacity, setBrushMinOpacity, double, eCustom, eMinOpacity, false, 0)
KR_BRUSH_NUMBER(getBrushMaxOpacity, setBrushMaxOpacity, double, eCustom, eMaxOpacity, false, 0)
KR_BRUSH_NUMBER(getBrushRoundness, setBrushRoundness, double, eCustom, eAspect, false, 0)
KR_BRUSH_NUMBER(getBrushSlant, setBrushSlant, double, eCustom, eCustomRotation, false, 0)
KR_BRUSH_NUMBER(getBrushSlantNoise, setBrushSlantNoise, double, eCustom, eRotationJitter, false, 0)
KR_BRUSH_NUMBER(getBrushSpacing, setBrushSpacing, double, eCustom, eSpacingBias, false, 0)
KR_BRUSH_NUMBER(getBrushSpacingNoise, setBrushSpacingNoise, double, eCustom, eSpacingNoise, false, 0)
KR_BRUSH_NUMBER(getStampMode, setStampMode, int, eCustom, eStampMode, false, 0)

#undef KR_BRUSH_NUMBER

bool StrokeContext::getBrushSlantToStroke() const
{
    double v = 0;
    return readBrush(BrushKind::eCustom, BrushProperty::eRotateToStroke, v) && v != 0;
}

void StrokeContext::setBrushSlantToStroke(bool v)
{
    writeBrush(BrushKind::eCustom, BrushProperty::eRotateToStroke, v ? 1 : 0, false);
}

int StrokeContext::profileOfEdgeType(int edge)
{
    switch (edge) {
    case 0: return 0;
    case 1: return 2;
    case 3: return 5;
    default: return 4;
    }
}

int StrokeContext::edgeTypeOfProfile(int profile)
{
    switch (profile) {
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
    }
}

int StrokeContext::getBrushEdgeType() const
{
    double v = 0;
    return readBrush(BrushKind::eCustom, BrushProperty::eProfileType, v) ? edgeTypeOfProfile(static_cast<int>(v)) : 0;
}

void StrokeContext::setBrushEdgeType(int edge)
{
    writeBrush(BrushKind::eCustom, BrushProperty::eProfileType, profileOfEdgeType(edge), false);
}

BrushParams::EBrushMode StrokeContext::getBrushMode() const
{
    double v = 0;
    return readBrush(BrushKind::eCustom, BrushProperty::eBrushMode, v)
               ? static_cast<BrushParams::EBrushMode>(static_cast<int>(v))
               : BrushParams::eShapeAndTexture;
}

void StrokeContext::setBrushMode(BrushParams::EBrushMode mode)
{
    writeBrush(BrushKind::eCustom, BrushProperty::eBrushMode, static_cast<double>(mode), false);
}

void StrokeContext::setCurrentBrush(const krString::IString& name)
{
    krString::IString current;
    if (brushName(brushesCurrentBrush(), current) && current == name)
        return;
    if (brushesSetCurrentBrush(name))
        updateStrokeEngine(brushesCurrentBrush(), false);
}

kr::Reference<BrushParams> StrokeContext::getBrushParams() const { return brushParameters(brushesCurrentBrush()); }

PaintColor StrokeContext::getBrushColor() const
{
    PaintColor colour = m_engine->getBrushColor();
    brushesGetColor(colour);
    return colour;
}

void StrokeContext::setBrushColor(const PaintColor& colour)
{
    brushesSetColor(colour);
    m_engine->setBrushColor(colour);
}

}  // namespace epIllustration
