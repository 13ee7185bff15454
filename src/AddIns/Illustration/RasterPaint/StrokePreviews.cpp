// Stamp, stroke and real-stroke previews: painted into the image entity's
// proxy copy, each repaint first restoring the area of the previous one.
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"

namespace epIllustration {

// Brings the proxy back to the layer's pixels over the last damage, then copies those tiles into
// the working image. Reversed, the working image would get the old preview back. Callers check
// m_paintImage first.
void StrokeEngine::restorePreviewArea()
{
    m_paintImage->refreshProxyImage(m_accumulated);
    syncFromPaintImage(m_accumulated);
}

void StrokeEngine::beginPreview(kr::Reference<Interpolate2D> interpolator)
{
    // Proxy mode comes before the rebuild so that the painters are made over the proxy's pixels
    // and the preview stays off the real ones.
    m_paintImage->setProxyMode(true);
    m_paintImage->refreshProxyImage();
    rebuildPainters();
    m_accumulated.reset();
    if (timedMode())
        m_renderTimer.start();
    innerBegin(interpolator);
}

void StrokeEngine::endPreview(bool timerInAllTimedModes)
{
    // Closes the operation before the painters are rebuilt over the real pixels. After a stroke
    // preview no stroke is open any more and this does nothing.
    innerEnd();
    m_paintImage->addDamageTile(m_accumulated);
    m_paintImage->setProxyMode(false);
    rebuildPainters();
    if (timerInAllTimedModes ? timedMode() : m_renderMode == eRenderAuto) {
        m_renderTimer.clear();
        m_renderTimer.stop();
    }
}

void StrokeEngine::startStampPreview(kr::Reference<Interpolate2D> interpolator)
{
    if (!m_paintImage)
        return;
    beginPreview(interpolator);
}

void StrokeEngine::renderStampPreview(const SamplePoint& sample)
{
    if (!m_paintImage || m_painter.isNull() || m_stamp.isNull())
        return;
    m_previewPoint.set(sample.x, sample.y);
    restorePreviewArea();
    // Each repaint gets a fresh stamp stroke inside the operation beginPreview() opened, so
    // nothing carries over from the previous position.
    delete m_stroke;
    StampStroke::Parms parms = strokeParms();
    parms.rotationJitter = 0;
    m_stroke = new StampStroke(m_painter.get(), m_stamp.get(), parms,
                               kr::Reference<Interpolate2D>(new SmoothInterpolate2D(0.9f, 0.921f, 6)));
    // A fixed seed and no rotation jitter make the preview look the same at each repaint instead
    // of flickering.
    plantSeedRand(1);
    addStampPoint(sample, 1.5, 2);
    // Replaced, not appended: the previous area was just restored, so only the new one needs
    // restoring next time.
    m_accumulated = innerRender();
}

void StrokeEngine::endStampPreview()
{
    if (!m_paintImage)
        return;
    endPreview(true);
}

void StrokeEngine::startStrokePreview()
{
    if (!m_paintImage)
        return;
    m_paintImage->setProxyMode(true);
    m_paintImage->refreshProxyImage();
    rebuildPainters();
    m_accumulated.reset();
    if (m_renderMode == eRenderAuto)
        m_renderTimer.start();
}

// Repaints the whole stroke from its samples on each call, with a begin and end of its own. The
// old damage must be restored before the reset forgets it.
void StrokeEngine::renderStrokePreview(const kr::vector<SamplePoint>& samples,
                                       kr::Reference<Interpolate2D> interpolator)
{
    if (!m_paintImage)
        return;
    restorePreviewArea();
    innerBegin(interpolator);
    m_accumulated.reset();
    for (const SamplePoint& s : samples)
        addStampPoint(s, 1, 1);
    m_accumulated.appendTile(innerRender());
    innerEnd();
}

void StrokeEngine::endStrokePreview()
{
    if (!m_paintImage)
        return;
    // False matches startStrokePreview(), which starts the timer only in eRenderAuto.
    endPreview(false);
}

void StrokeEngine::startRealStrokePreview(kr::Reference<Interpolate2D> interpolator)
{
    if (!m_paintImage)
        return;
    // A preview stroke is a stroke of its own: samples of an earlier
    // stroke must not ramp or tail it.
    resetSamples();
    beginPreview(interpolator);
}

void StrokeEngine::renderRealStrokePreview(const SamplePoint& sample)
{
    if (!m_paintImage)
        return;
    addStrokePoint(sample);
}

void StrokeEngine::endRealStrokePreview()
{
    if (!m_paintImage)
        return;
    // Renders what is still pending and adds its tiles before endPreview() reports the damage and
    // closes the stroke.
    m_accumulated.appendTile(renderStroke());
    endPreview(true);
}

}  // namespace epIllustration
