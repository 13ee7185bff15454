// The engine object, its painters and images, and the begin, render and end
// of a stroke.
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"

#include <atomic>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/StopWatch.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/EffectBrush.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

double strokeEngineSystemClock()
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter());
}

// Atomic because the clock can be swapped while engines on other threads read it; relaxed loads
// are enough, since the pointer publishes no other data.
std::atomic<StrokeClock> g_strokeClock{&strokeEngineSystemClock};

// The answer of the raster engine's full-opacity query: the last engine
// that began or rendered a stroke on the thread decides it (the query is
// asked on the thread that paints).
thread_local bool g_fullOpacityAnswer = false;

bool strokeEngineFullOpacity() { return g_fullOpacityAnswer; }

double strokeEngineNow() { return g_strokeClock.load(std::memory_order_relaxed)(); }

// Spans a stroke from its begin to its end.
krOS::DebugTrace& strokeEngineEntireTrace()
{
    static krOS::DebugTrace trace("StrokeEngine::entire stroke", 1, "paint");
    return trace;
}

}  // namespace

// Passing null puts the system clock back. A timer that is running across the swap would subtract
// readings of two different clocks, so swap while timers are stopped.
StrokeClock setStrokeClock(StrokeClock clock)
{
    return g_strokeClock.exchange(clock ? clock : &strokeEngineSystemClock);
}

void StrokeTimer::start()
{
    // A second start keeps the first start time, so callers can start without asking whether the
    // timer runs.
    if (m_running)
        return;
    m_startedAt = strokeEngineNow();
    m_running = true;
}

void StrokeTimer::stop()
{
    if (!m_running)
        return;
    // Time adds up over start and stop pairs: 2 s, a pause, then 3 s reads 5 s until clear() is
    // called.
    m_seconds += strokeEngineNow() - m_startedAt;
    m_running = false;
}

// Clearing does not stop the timer; a running one goes on counting from now.
void StrokeTimer::clear()
{
    m_seconds = 0;
    if (m_running)
        m_startedAt = strokeEngineNow();
}

double StrokeTimer::check() const { return m_running ? m_seconds + (strokeEngineNow() - m_startedAt) : m_seconds; }

kr::Reference<StrokeEngine> StrokeEngine::create() { return kr::Reference<StrokeEngine>(new StrokeEngine()); }

StrokeEngine::StrokeEngine() = default;

// The stroke goes first because it was built on raw pointers to the painter and the stamp. The
// plain painter goes last because the masking painter wraps it without owning it.
StrokeEngine::~StrokeEngine()
{
    delete m_effectBrush;
    delete m_stroke;
    m_stroke = nullptr;
    m_stamp = nullptr;
    m_painter = nullptr;
    m_maskingPainter = nullptr;
    m_plainPainter = nullptr;
}

Stamp* StrokeEngine::getStamp() const { return m_stamp.get(); }

void StrokeEngine::setPaintImage(Image* image)
{
    // Setting the same entity again is a no-op, so the painters are not rebuilt even if its pixels
    // were replaced in the meantime.
    if (image == m_paintImage)
        return;
    m_bare = nullptr;
    m_paintImage = image;
    // Without an image the old painters stay in place, but hasPaintImage() is now false, which
    // keeps startStroke() and innerRender() from using them.
    if (!image)
        return;
    if (!image->rasterImage())
        image->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullPixel)), false);
    rebuildPainters();
}

// Wraps loose pixels in a private Image entity so that the rest of the engine can treat them like
// a layer. m_ownImage holds the reference that keeps the raw m_paintImage pointer valid.
void StrokeEngine::setPaintImage(kr::TempReference<ilWQMImage> image)
{
    // Creating the entity and setting its channel count happen with transactions suppressed, and
    // the entity is then made non-transactable, so painting into it leaves no undo record.
    epKernel::TxnHelper::instance().suppress();
    m_ownImage = Image::create(nullptr, 6);
    if (!image.isNull())
        m_ownImage->setNumChannel(image->getNumChans());
    epKernel::TxnHelper::instance().unsuppress();
    m_ownImage->setTransactable(false);
    m_bare = nullptr;
    m_paintImage = m_ownImage.get();
    if (image.isNull())
        image = new ilSmartImage(NullPixel);
    m_paintImage->setWQMImage(image, false);
    rebuildPainters();
}

void StrokeEngine::setPaintTarget(kr::TempReference<ilSmartImage> image)
{
    // The raw pointer is cleared before the reference is dropped, as it may point at the entity
    // m_ownImage owns.
    m_paintImage = nullptr;
    m_ownImage = nullptr;
    m_bare = image.isNull() ? kr::TempReference<ilSmartImage>(new ilSmartImage(NullPixel)) : image;
    rebuildPainters();
}

// The one place that decides where pixels live: a layer entity wins, otherwise the bare image of
// setPaintTarget(). The result may be null, and callers check for it before copying.
kr::TempReference<ilWQMImage> StrokeEngine::paintPixels() const
{
    if (m_paintImage)
        return m_paintImage->getWQMImage(false);
    return kr::TempReference<ilWQMImage>(m_bare.get());
}

void StrokeEngine::setBrushParams(kr::Reference<BrushParams> params, bool) { m_params = params; }

// With inverted luminance the brush paints a grey of the opposite lightness, where lightness is
// the mean of the smallest and largest channel. For (0.2, 0.4, 0.6) that mean is 0.4, so all
// channels, alpha included, become 0.6; hue and the colour's own alpha are dropped.
PaintColor StrokeEngine::getBrushColor() const
{
    if (!m_invLum)
        return m_color;
    float lo = m_color.r, hi = m_color.r;
    for (float c : {m_color.g, m_color.b}) {
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
    }
    float l = 1.0f - (lo + hi) / 2.0f;
    // Channels outside 0..1 would push the result out of range, so it is clamped.
    l = l < 0 ? 0 : (l > 1 ? 1 : l);
    PaintColor grey;
    grey.r = grey.g = grey.b = grey.a = l;
    return grey;
}

void StrokeEngine::setMask(kr::TempReference<ilSmartImage> mask)
{
    // Compared by pointer: a mask whose pixels changed in place does not pass here, so the choice
    // between plain and masking painter is not made again for it.
    if (mask.get() == m_mask.get())
        return;
    m_mask = mask;
    // The page evaluates its masks whenever it is drawn, mid-stroke too:
    // while a stroke runs only the masking painter follows the mask. A
    // target made again then would lose the painter's sub-byte remainders
    // and dither, and the stroke would depend on when the canvas was drawn.
    if (m_stroke)
        updateMaskPainter();
    else
        rebuildPainters();
}

void StrokeEngine::setBrushClippingRect(const ilTile& rect)
{
    // An empty rectangle is ignored and does not clear an earlier one.
    if (rect.nx == 0 || rect.ny == 0)
        return;
    m_clipRect = rect;
    m_clipSet = true;
}

// Zero or a negative radius means no limit of the caller's; innerBegin() then takes the brush's
// radius at full pressure.
void StrokeEngine::setStrokeMaxRadius(double r)
{
    m_maxRadiusSet = r > 0;
    m_maxRadius = r;
}

// The order matters: the masking painter wraps the plain painter, which updateImageOp() creates or
// retargets first.
void StrokeEngine::rebuildPainters()
{
    updateImageOp();
    updateMaskPainter();
}

// Makes a new working image over the current pixels and points the plain painter at it. The
// painter object is kept and retargeted, so a masking painter that wraps it follows without being
// rebuilt.
void StrokeEngine::updateImageOp()
{
    m_target = nullptr;
    if (!hasPaintImage())
        return;
    kr::TempReference<ilWQMImage> paged = paintPixels();
    m_target = new ilSmartImage(paged.get(), 0, 0, 0, -1);
    kr::TempReference<ilImage> target(m_target.get());
    if (!m_plainPainter.isNull()) {
        if (m_plainPainter->target_img().get() != target.get())
            m_plainPainter->retarget(target, false, false);
    } else {
        m_plainPainter = new PaintOps(target, 1);
    }
    // While the masking painter is current it stays so; replacing it here would drop the mask.
    // updateMaskPainter() decides whether it is still needed.
    if (m_maskingPainter.isNull() || m_painter.get() != m_maskingPainter.get())
        m_painter = m_plainPainter;
}

// Chooses the current painter by the mask: a mask with a non-empty extent puts the masking painter
// in front of the plain one, while a null or empty mask counts as no mask and goes back to the
// plain painter.
void StrokeEngine::updateMaskPainter()
{
    if (m_target.isNull() && m_painter.isNull())
        return;
    ilTile bounds(0, 0, 0, 0, 0, 0);
    if (!m_mask.isNull())
        bounds = m_mask->getBounds();
    if (bounds.nx > 0 && bounds.ny > 0 && bounds.nz > 0) {
        if (!m_maskingPainter.isNull()) {
            // Rewrapped only if the plain painter is a different object; otherwise just the mask
            // is exchanged.
            if (m_maskingPainter->delegate() != m_plainPainter.get())
                m_maskingPainter->painter(m_plainPainter.get());
            m_maskingPainter->mask(m_mask, 0, 0);
        } else {
            m_maskingPainter = new MaskingPaintOps(m_plainPainter.get(), m_mask, 0, 0);
        }
        m_painter = m_maskingPainter.get();
        return;
    }
    // Only a masking painter that is current is taken down, and the plain painter takes over on
    // the same target, so the working image survives the change.
    if (!m_maskingPainter.isNull() && m_painter.get() == m_maskingPainter.get()) {
        m_maskingPainter = nullptr;
        m_painter = nullptr;
        if (!m_target.isNull()) {
            if (m_plainPainter.isNull())
                m_plainPainter = new PaintOps(kr::TempReference<ilImage>(m_target.get()), 1);
            m_painter = m_plainPainter;
        }
    }
}

// Drops the effect image along with the brush, since it was computed with the old settings. Modes
// other than sharpen, blur, dodge and burn leave both null.
void StrokeEngine::updateEffectBrush()
{
    delete m_effectBrush;
    m_effectBrush = nullptr;
    m_effectImage = nullptr;
    if (m_params.isNull())
        return;
    const float strength = static_cast<float>(m_params->getStrength());
    const auto range = static_cast<ColorAdjustParm::SelectionType>(m_params->getSelectionType());
    const PaintColor white(1.0f, 1.0f, 1.0f, 1.0f), black(0.0f, 0.0f, 0.0f, 1.0f);
    switch (m_params->getBrushMode()) {
    case BrushParams::eSharpen:
        m_effectBrush = new EffectBrushSharpen(static_cast<float>(m_params->getSharpness()), strength);
        break;
    case BrushParams::eBlur:
        m_effectBrush = new EffectBrushBlur(strength);
        break;
    case BrushParams::eDodge:
        // On inverted luminance lightening and darkening trade places, so dodge builds a burn
        // brush and burn builds a dodge brush, each with its matching colour.
        if (m_invLum)
            m_effectBrush = new EffectBrushBurn(range, strength, black);
        else
            m_effectBrush = new EffectBrushDodge(range, strength, white);
        break;
    case BrushParams::eBurn:
        if (m_invLum)
            m_effectBrush = new EffectBrushDodge(range, strength, white);
        else
            m_effectBrush = new EffectBrushBurn(range, strength, black);
        break;
    default:
        break;
    }
}

// Computes the effect of the whole target once and keeps it. Later calls return at once until
// updateEffectBrush() clears the image, so call that after a change of brush or pixels that the
// effect must reflect.
void StrokeEngine::updateEffectCachedImg()
{
    if (!m_effectImage.isNull() || !m_effectBrush || m_target.isNull())
        return;
    m_effectImage = m_effectBrush->generateEffectImage(kr::TempReference<ilImage>(m_target.get()));
}

// Copies the given tiles from the layer's pixels into the working image, the opposite direction to
// innerRender(). Needed when the pixels changed behind the painter's back, as when a preview is
// taken back.
void StrokeEngine::syncFromPaintImage(const ilTileManager& tiles)
{
    if (!hasPaintImage() || m_painter.isNull())
        return;
    kr::TempReference<ilWQMImage> paged = paintPixels();
    kr::TempReference<ilImage> target = m_painter->target_img();
    // With source and destination the same image there is nothing to copy.
    if (paged.isNull() || target.isNull() || target.get() == static_cast<ilImage*>(paged.get()))
        return;
    for (const ilTile& t : tiles.getTiles())
        target->copyTile3Dv2(t, paged.get(), ilXYZstruct<int32_t>{t.x, t.y, t.z});
}

void StrokeEngine::syncFromPaintImage()
{
    if (!hasPaintImage())
        return;
    ilSmartImage* paged = ilSmartImage::As_ilSmartImage(paintPixels().get());
    if (paged)
        syncFromPaintImage(ilTileManager(paged->getBounds()));
}

// The size grows by twice the margin because the origin also moves out by one: 800 by 600 with
// margin 1024 starts at -1024, -1024 and measures 2848 by 2648.
ilTile StrokeEngine::canvasClippingRect(int w, int h, int margin)
{
    return ilTile(-margin, -margin, 0, w + 2 * margin, h + 2 * margin, 1);
}

StampStroke::Parms StrokeEngine::strokeParms() const
{
    StampStroke::Parms p;
    if (m_params.isNull())
        return p;
    double spacing = m_params->getSpacingBias();
    // Small markers get denser stamps. The factor follows the full-pressure radius without jumps:
    // 0.2 up to 8, rising to 0.8 at 32 and 1.0 at 64. A radius of 20 gives 12 / 24 * 0.6 + 0.2 =
    // 0.5, and 48 gives 0.9.
    if (m_params->getBrushMode() == BrushParams::eMarker) {
        const double r = m_params->getRadius(1.0);
        double f = 0.2;
        if (r > 64)
            f = 1.0;
        else if (r > 32)
            f = (r - 32) * 0.03125 * 0.2 + 0.8;
        else if (r > 8)
            f = (r - 8) / 24 * 0.6 + 0.2;
        spacing *= f;
    }
    // The floor of 0.1 keeps a tiny or zero bias from giving a spacing of zero. A marker of radius
    // 8 with bias 0.3 would come to 0.06 and is raised to 0.1.
    p.spacing = spacing < 0.1 ? 0.1 : spacing;
    p.spacingNoise = m_params->getSpacingNoise();
    p.rotationJitter = m_params->getRotationJitter();
    p.snapOffset = 0;
    p.rotateToStroke = m_params->getRotateToStrokeFlag();
    p.smear = m_params->getBrushMode() == BrushParams::eSmudge;
    return p;
}

// True for each mode except eRenderNone; only then does the render timer run.
bool StrokeEngine::timedMode() const
{
    return m_renderMode == eRenderSlow || m_renderMode == eRenderFast || m_renderMode == eRenderAuto;
}

// The callback is one pointer shared by all threads, while the answer behind it is per thread.
// Each engine therefore sets its own answer before painting, and two engines on different threads
// do not disturb each other.
void StrokeEngine::installFullOpacityAnswer()
{
    g_fullOpacityAnswer = m_fullOpacity;
    // Written once: engines on helper threads then only read it.
    if (ImageCoreCB().forceFullOpacity != &strokeEngineFullOpacity)
        ImageCoreCB().forceFullOpacity = &strokeEngineFullOpacity;
}

void StrokeEngine::readyForHelpers()
{
    if (ImageCoreCB().forceFullOpacity != &strokeEngineFullOpacity)
        ImageCoreCB().forceFullOpacity = &strokeEngineFullOpacity;
}

void StrokeEngine::resetSamples()
{
    m_sampleCount = 0;
    m_recent.clear();
    m_firstKept = false;
}

// Does nothing without pixels, brush parameters or a painter. Since m_stroke then stays as it was,
// a caller cannot tell from here that the stroke did not begin.
void StrokeEngine::startStroke(kr::Reference<Interpolate2D> interpolator)
{
    if (!hasPaintImage() || m_params.isNull() || m_painter.isNull())
        return;
    strokeEngineEntireTrace().start();
    krOS::DebugTrace trace("StrokeEngine::startStroke", 1, "paint");
    trace.start();
    // Opens the undo record before the first pixel changes. A bare target has no entity and skips
    // this.
    if (m_paintImage)
        m_paintImage->transactWQMImage();
    innerBegin(interpolator);
    resetSamples();
    if (timedMode())
        m_renderTimer.start();
    trace.stop();
}

// Sets up stamp, painter and stamp stroke from the brush parameters, then opens the painter's
// operation. Strokes and previews share it; innerEnd() is its counterpart.
void StrokeEngine::innerBegin(kr::Reference<Interpolate2D> interpolator)
{
    if (m_params.isNull() || m_painter.isNull())
        return;
    delete m_stroke;
    m_stroke = nullptr;
    m_stamp = new Stamp();
    m_stamp->set_profile(m_params->getBrushProfile(0.5));
    const float o = static_cast<float>(m_params->getOpacity(0.5));
    m_stamp->set_opacity(o, o, true);
    // The painter outlives the stroke, so the marker blend of an earlier stroke must be switched
    // off; only the marker case turns it on again.
    m_painter->SetMarkerBlend(false);
    const float theta = static_cast<float>(m_params->getRotation());
    const int mode = m_params->getBrushMode();
    const PaintColor colour = getBrushColor();
    switch (mode) {
    case BrushParams::eShapeAndTexture:
        m_stamp->set_stamp_mask(m_params->getBrushShapeObj());
        m_stamp->set_source(m_params->getBrushTextureObj());
        // A texture supplies its own colour; the brush colour is used only where there is none.
        if (m_params->getBrushTextureObj().isNull())
            m_stamp->set_color(colour.r, colour.g, colour.b, colour.a);
        m_stamp->set_source_offset(0, 0);
        m_stamp->set_method(SrcToStampDefault);
        m_stamp->set_angle(theta);
        break;
    case BrushParams::eShape:
        m_stamp->set_stamp_mask(m_params->getBrushShapeObj());
        m_stamp->set_source(nullptr);
        m_stamp->set_color(0, 0, 0, 0);
        m_stamp->set_source_offset(0, 0);
        m_stamp->set_method(SrcToStampDefault);
        m_stamp->set_angle(theta);
        break;
    case BrushParams::eMarker:
        m_stamp->set_stamp_mask(m_params->getBrushShapeObj());
        m_stamp->set_source(nullptr);
        m_stamp->set_color(colour.r, colour.g, colour.b, colour.a);
        m_stamp->set_source_offset(0, 0);
        m_stamp->set_method(SrcToStampDefault);
        m_stamp->set_angle(theta);
        m_painter->SetMarkerBlend(true);
        m_painter->SetMarkerWetness(static_cast<float>(m_params->getWetness()));
        break;
    case BrushParams::eSharpen:
    case BrushParams::eBlur:
    case BrushParams::eDodge:
    case BrushParams::eBurn:
        // An effect image left from an earlier stroke is used again as it is.
        if (m_effectImage.isNull()) {
            updateEffectBrush();
            updateEffectCachedImg();
        }
        // Without a target image there is nothing to take an effect from.
        if (!m_effectImage.isNull())
            m_stamp->set_source(kr::Reference<ImagePaintObj>(
                new ImagePaintObj(kr::Reference<ilImage>(static_cast<ilImage*>(m_effectImage.get())))));
        m_stamp->set_method(SrcToStampSeparable);
        break;
    // Smudge takes its source from the image being painted, so each stamp can pick up what earlier
    // stamps of the same stroke left there.
    case BrushParams::eSmudge:
        m_stamp->set_source(
            kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(m_painter->target_img().get()))));
        m_stamp->set_method(SrcToStampSeparable);
        m_stamp->set_source_offset(0, 0);
        break;
    default:
        break;
    }
    // One pixel is added to the limit, whether it comes from the caller or from the brush.
    if (m_maxRadiusSet)
        m_stamp->setMaxRadius(static_cast<float>(m_maxRadius + 1));
    else
        m_stamp->setMaxRadius(static_cast<float>(m_params->getRadius(1.0) + 1));
    m_painter->set_stamp(m_stamp);
    // Must be read before the default interpolator is filled in below, as a null interpolator is
    // what marks a trailing stroke. The two filters take the same constants as that interpolator
    // so that they can follow it exactly.
    m_trailing = interpolator.isNull();
    m_haveLastStamp = false;
    m_trailX = Smooth1D(kTrailSpacing, kTrailDamping);
    m_trailY = Smooth1D(kTrailSpacing, kTrailDamping);
    if (interpolator.isNull())
        interpolator = new SmoothInterpolate2D(kTrailSpacing, kTrailDamping, kTrailSteps);
    m_stroke = new StampStroke(m_painter.get(), m_stamp.get(), strokeParms(), interpolator);
    // Zero means no seed was chosen; any other seed makes the stroke's random variation
    // repeatable.
    if (m_seed != 0)
        plantSeedRand(m_seed);
    m_stroke->setStrokeVisibleRect(m_visibleRect);

    // Full opacity is claimed only without a texture, without marker blend and outside the effect
    // modes. The range test relies on eSharpen through eSmudge being consecutive in the enum.
    m_fullOpacity = m_params->getBrushTextureObj().isNull() && !m_painter->IsMarkerBlend() &&
                    (mode < BrushParams::eSharpen || mode > BrushParams::eSmudge);
    installFullOpacityAnswer();

    // An explicit rectangle wins over the document's canvas. With neither, the painter keeps the
    // clipping it already has.
    if (m_clipSet) {
        m_painter->SetBrushClippingRect(m_clipRect);
    } else if (m_document) {
        int w = 0, h = 0;
        if (illustrationCanvasSizeOf(m_document, w, h))
            m_painter->SetBrushClippingRect(canvasClippingRect(w, h, m_clipMargin));
    }
    // Only the low four bits, one per channel, reach the painter.
    m_painter->SetChannelLock(m_channelLock & 0xFu);
    m_painter->blend_func(BlendFactor(1), BlendFactor(7));
    m_painter->BeginOperation();
}

// Draws the pending stamps into the working image, collects the damaged tiles and copies just
// those into the layer's pixels. Returns the tiles, or an empty list when no stroke is open.
ilTileManager StrokeEngine::innerRender()
{
    ilTileManager list;
    if (!m_stroke || !hasPaintImage())
        return list;
    // Another engine may have answered the full-opacity query since this
    // stroke began.
    installFullOpacityAnswer();
    m_stroke->update();
    ilTile t;
    // The painter hands out its damage one tile at a time, so the loop drains it; whatever were
    // left would turn up in the next render.
    while (m_painter->getNextDamagedTile(t))
        list.appendTile(t);
    if (!list.isEmpty()) {
        kr::TempReference<ilWQMImage> paged = paintPixels();
        // While an operation runs under a mask, the painter's target holds the unmasked stroke.
        // The pixels for the layer then come tile by tile from the masking painter.
        const bool masked = PaintOps::InOperation() && !m_maskingPainter.isNull() &&
                            m_painter.get() == m_maskingPainter.get() &&
                            !m_maskingPainter->GetOriginalImage().isNull();
        for (const ilTile& d : list.getTiles()) {
            kr::TempReference<ilImage> src;
            if (masked)
                src = kr::TempReference<ilImage>(m_maskingPainter->GetMaskedTargetImg(d).get());
            else
                src = m_painter->target_img();
            if (!src.isNull() && !paged.isNull() && src.get() != static_cast<ilImage*>(paged.get()))
                paged->copyTile3D(d.x, d.y, 0, d.nx, d.ny, 1, src.get(), d.x, d.y, 0);
        }
    }
    if (m_paintImage)
        m_paintImage->addDamageTile(list);
    return list;
}

ilTileManager StrokeEngine::renderStroke()
{
    krOS::DebugTrace trace("StrokeEngine::renderStroke", 1, "paint");
    trace.start();
    ilTileManager list = innerRender();
    if (timedMode()) {
        // Clearing a running timer restarts its count, so it measures the time since the last
        // render; the start only matters if it was stopped.
        m_renderTimer.clear();
        m_renderTimer.start();
    }
    trace.stop();
    return list;
}

void StrokeEngine::innerEnd()
{
    if (m_params.isNull() || m_painter.isNull() || !m_stroke)
        return;
    // The operation is closed while stroke and stamp still exist. The stroke is deleted before the
    // stamp reference goes, because it was built on the raw stamp pointer.
    m_painter->EndOperation();
    delete m_stroke;
    m_stroke = nullptr;
    m_stamp = nullptr;
}

void StrokeEngine::endStroke()
{
    if (!m_stroke)
        return;
    krOS::DebugTrace trace("StrokeEngine::endStroke", 1, "paint");
    trace.start();
    // The order is fixed: the closing samples are added first, the render then paints them, and
    // only after that may innerEnd() delete the stroke.
    finishSamples();
    innerRender();
    innerEnd();
    if (timedMode()) {
        m_renderTimer.clear();
        m_renderTimer.stop();
    }
    trace.stop();
    strokeEngineEntireTrace().stop();
}

kr::Reference<Interpolate2D> StrokeEngine::createFltInterpolate2D(bool continuous)
{
    return kr::Reference<Interpolate2D>(new FltInterpolate2D(continuous));
}

kr::Reference<Interpolate2D> StrokeEngine::createSmoothInterpolate2D(float a, float b, int n)
{
    return kr::Reference<Interpolate2D>(new SmoothInterpolate2D(a, b, n));
}

kr::Reference<Interpolate2D> StrokeEngine::createCurveInterpolate2D(kr::Reference<InterpolationSpline> spline)
{
    return kr::Reference<Interpolate2D>(new SplineInterpolate2D(spline));
}

}  // namespace epIllustration
