/*
 * Every call is passed on to a stroke engine and turns into a no-op or an empty result while there
 * is none. An engine has to be constructed or shared first, but a brush set too early is not lost,
 * since the brush is pushed again when a stamp or live stroke starts and whenever a stamp or
 * stroke preview updates. Each of the three previews runs as start, any number of updates, stop,
 * with m_mode telling which one is on.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"

#include <cmath>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Image.h"

namespace epIllustration {

kr::Reference<BrushPreviewRender> BrushPreviewRender::create()
{
    return kr::Reference<BrushPreviewRender>(new BrushPreviewRender());
}

BrushPreviewRender::BrushPreviewRender() = default;

BrushPreviewRender::~BrushPreviewRender() = default;

void BrushPreviewRender::constructStrokeEngine(Image* image, bool invertLuminance, Illustration* document)
{
    m_engine = StrokeEngine::create();
    m_engine->initialize(document);
    m_engine->setPaintImage(image);
    m_engine->setRenderMode(StrokeEngine::eRenderAuto);
    m_engine->setSyntheticPressure(false);
    m_engine->setInvColorLum(invertLuminance);
}

void BrushPreviewRender::constructStrokeEngine(Illustration* document)
{
    // The member keeps the picture referenced for the renderer's lifetime, because the engine is
    // only handed a raw pointer.
    m_ownImage = Image::create(nullptr, 6);
    constructStrokeEngine(m_ownImage.get(), false, document);
}

// A shared engine keeps its own image, render mode and pressure setting; none of the setup in
// constructStrokeEngine is applied to it.
void BrushPreviewRender::shareStrokeEngine(StrokeEngine* engine) { m_engine = kr::Reference<StrokeEngine>(engine); }

void BrushPreviewRender::setBrush(Brush* brush)
{
    m_brush = brush;
    updateStrokeEngine();
}

void BrushPreviewRender::updateStrokeEngine()
{
    if (!m_brush || m_engine.isNull())
        return;
    m_engine->setBrushParams(m_brush->getParameters(), true);
    const BuiltInBrush* builtIn = BuiltInBrush::getAsBuiltInBrush(m_brush);
    // The upper end of a built-in brush's size range is the cap, so a range of 1 to 40 gives 40;
    // other brushes get 512.
    m_engine->setStrokeMaxRadius(builtIn ? builtIn->getSizeRange().second : 512.0);
    m_engine->updateEffectBrush();
}

void BrushPreviewRender::updateStrokeEngine(bool invertLuminance)
{
    if (!m_engine.isNull())
        m_engine->setInvColorLum(invertLuminance);
}

void BrushPreviewRender::setBrushParams(kr::Reference<BrushParams> params)
{
    // With a brush set, these parameters last only until the next updateStrokeEngine(), which puts
    // the brush's own back.
    if (!m_engine.isNull())
        m_engine->setBrushParams(params, true);
}

kr::Reference<BrushParams> BrushPreviewRender::getBrushParams() const
{
    return m_engine.isNull() ? kr::Reference<BrushParams>() : m_engine->getBrushParams();
}

void BrushPreviewRender::setBrushColor(const PaintColor& colour)
{
    if (!m_engine.isNull())
        m_engine->setBrushColor(colour);
}

PaintColor BrushPreviewRender::getBrushColor() const
{
    return m_engine.isNull() ? PaintColor() : m_engine->getBrushColor();
}

Image* BrushPreviewRender::getPreviewImage() const { return m_engine.isNull() ? nullptr : m_engine->getPaintImage(); }

void BrushPreviewRender::startStampPreview()
{
    m_mode = eStamp;
    updateStrokeEngine();
    if (!m_engine.isNull())
        m_engine->startStampPreview(kr::Reference<Interpolate2D>());
}

void BrushPreviewRender::updateStampPreview(const krLinear::Point2& position, double pressure, double second)
{
    // Pushing the brush on each move lets edits to its parameters show in the next stamp.
    updateStrokeEngine();
    if (!m_engine.isNull())
        m_engine->renderStampPreview(SamplePoint(position, pressure, second));
}

void BrushPreviewRender::stopStampPreview()
{
    m_mode = eNone;
    if (!m_engine.isNull())
        m_engine->endStampPreview();
}

void BrushPreviewRender::startStrokePreview(const kr::vector<SamplePoint>& samples)
{
    // Nothing is drawn yet: the samples are kept, and each updateStrokePreview() renders the same
    // set again with the brush as it then is.
    m_samples = samples;
    m_mode = eStroke;
    if (!m_engine.isNull())
        m_engine->startStrokePreview();
}

void BrushPreviewRender::updateStrokePreview()
{
    updateStrokeEngine();
    if (!m_engine.isNull())
        m_engine->renderStrokePreview(m_samples, kr::Reference<Interpolate2D>());
}

void BrushPreviewRender::stopStrokePreview()
{
    m_mode = eNone;
    if (!m_engine.isNull())
        m_engine->endStrokePreview();
}

void BrushPreviewRender::startRealStrokePreview()
{
    m_mode = eRealStroke;
    updateStrokeEngine();
    if (m_engine.isNull())
        return;
    // The engine may be shared, so its own setting is kept here and put back by
    // stopRealStrokePreview(). Starts and stops must pair up: a second start would save the
    // override instead.
    m_savedSynthetic = m_engine->getSyntheticPressure();
    m_engine->setSyntheticPressure(m_synthetic);
    m_engine->startRealStrokePreview(kr::Reference<Interpolate2D>());
}

void BrushPreviewRender::addStrokePoint(const krLinear::Point2& position, double pressure, double second, double)
{
    if (!m_engine.isNull())
        m_engine->renderRealStrokePreview(SamplePoint(position, pressure, second));
}

void BrushPreviewRender::stopRealStrokePreview()
{
    m_mode = eNone;
    if (m_engine.isNull())
        return;
    m_engine->endRealStrokePreview();
    m_engine->setSyntheticPressure(m_savedSynthetic);
}

kr::vector<SamplePoint> BrushPreviewRender::computeSineCurveStroke(const krLinear::Point2& centre, double length,
                                                                   double amplitude)
{
    kr::vector<SamplePoint> out;
    const int last = static_cast<int>(length);
    if (last < 0)
        return out;
    const double q = length * 0.25;
    for (int d = 0; d <= last; d += 4) {
        // With length 100 the samples run from 50 left of the centre to 50 right of it, 26 in all.
        const krLinear::Point2 at(centre[0] - length * 0.5 + d, centre[1] - std::sin(d * 6.283185307179586 / length) * amplitude);
        double pressure = 1;
        // With length 100, q is 25: the pressure is 0 at d = 0, 0.48 at 12, 1 from 25 to 75, 0.48
        // again at 88 and 0 at 100. A length that is no multiple of 4 stops short of zero: for 10
        // the last sample is d = 8 with pressure 0.8.
        if (d < q)
            pressure = 1 - (q - d) / q;
        else if (d > 3 * length * 0.25)
            pressure = 1 - (d - 3 * length * 0.25) / q;
        out.push_back(SamplePoint(at, pressure, 0));
    }
    return out;
}

}  // namespace epIllustration
