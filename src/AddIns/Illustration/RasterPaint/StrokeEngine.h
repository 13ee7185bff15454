// Paints raster brush strokes into the image of a paint layer: pen samples
// become stamp points of the raster engine's stamp stroke, the painter draws
// them into a copy-on-write working image, and only the damaged tiles are
// copied into the layer's image and reported to it.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BrushEngine/Interpolate2D.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/StampStroke.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "drawdeck_export.h"

class EffectBrush;
class InterpolationSpline;
class MaskingPaintOps;
class PaintOps;
class Stamp;
class ilWQMImage;

namespace epIllustration {

class Illustration;
class Image;

struct DRAWDECK_API SamplePoint {
    double x = 0, y = 0;
    double pressure = 0;
    double second = 0;
    double time = 0;
    SamplePoint() = default;
    SamplePoint(const krLinear::Point2& position, double pressure_, double second_)
        : x(position[0]), y(position[1]), pressure(pressure_), second(second_)
    {
    }
};

// The clock of the render timer and the stroke clock, in seconds. Tests
// replace it to drive the pacing; the installer returns the clock it
// replaces.
using StrokeClock = double (*)();
DRAWDECK_API StrokeClock setStrokeClock(StrokeClock clock);

// A stop watch on the stroke clock.
class DRAWDECK_API StrokeTimer {
public:
    void start();
    void stop();
    void clear();
    double check() const;
    bool running() const { return m_running; }

private:
    double m_seconds = 0;
    double m_startedAt = 0;
    bool m_running = false;
};

class DRAWDECK_API StrokeEngine : public epSupport::ReferenceCount {
public:
    enum ERenderStampMode : int32_t {
        eRenderSlow = 0,
        eRenderFast = 1,
        eRenderNone = 2,
        eRenderAuto = 3,
    };

    static kr::Reference<StrokeEngine> create();

    // The smoothing a stroke gets when its caller names no interpolator.
    static constexpr float kTrailSpacing = 0.9f, kTrailDamping = 0.921f;
    static constexpr int kTrailSteps = 6;

    void initialize(Illustration* document) { m_document = document; }
    Illustration* getDocument() const { return m_document; }

    void setPaintImage(Image* image);
    void setPaintImage(kr::TempReference<ilWQMImage> image);
    Image* getPaintImage() const { return m_paintImage; }
    // Paints into `image` alone: no layer image, no damage kept, no undo
    // record, no document asked for its canvas (give the clipping rectangle).
    // An engine set so touches nothing a document holds, so that a helper
    // thread may paint with it into images of its own.
    void setPaintTarget(kr::TempReference<ilSmartImage> image);
    // Installs, on the calling thread, what engines on helper threads
    // would otherwise install as they begin; call before handing out work.
    static void readyForHelpers();

    void setBrushParams(kr::Reference<BrushParams> params, bool);
    kr::Reference<BrushParams> getBrushParams() const { return m_params; }
    void setBrushColor(const PaintColor& color) { m_color = color; }
    PaintColor getBrushColor() const;
    void setMask(kr::TempReference<ilSmartImage> mask);
    kr::TempReference<ilSmartImage> getMask() const { return m_mask; }
    void setChannelLock(unsigned lock) { m_channelLock = lock; }
    unsigned getChannelLock() const { return m_channelLock; }
    void setBrushClippingRect(const ilTile& rect);
    ilTile getBrushClippingRect() const { return m_clipRect; }
    void setStrokeMaxRadius(double r);
    double getStrokeMaxRadius() const { return m_maxRadius; }
    void setRenderMode(ERenderStampMode mode) { m_renderMode = mode; }
    ERenderStampMode getRenderMode() const { return m_renderMode; }
    void setSyntheticPressure(bool on) { m_synthetic = on; }
    bool getSyntheticPressure() const { return m_synthetic; }
    void setSeedRand(unsigned seed) { m_seed = seed; }
    void setStrokeVisibleRect(const ilTileManager& tiles) { m_visibleRect = tiles; }
    void showSamplePoint(bool on) { m_showSamples = on; }
    void setInvColorLum(bool on) { m_invLum = on; }
    bool getInvColorLum() const { return m_invLum; }

    void updateImageOp();
    void updateEffectBrush();
    void updateEffectCachedImg();
    void syncFromPaintImage(const ilTileManager& tiles);
    void syncFromPaintImage();

    void startStroke(kr::Reference<Interpolate2D> interpolator);
    bool addStrokePoint(const SamplePoint& sample);
    ilTileManager renderStroke();
    void catchupAndRenderStroke();
    void endStroke();

    void startStampPreview(kr::Reference<Interpolate2D> interpolator);
    void renderStampPreview(const SamplePoint& sample);
    void endStampPreview();
    void startStrokePreview();
    void renderStrokePreview(const kr::vector<SamplePoint>& samples, kr::Reference<Interpolate2D> interpolator);
    void endStrokePreview();
    void startRealStrokePreview(kr::Reference<Interpolate2D> interpolator);
    void renderRealStrokePreview(const SamplePoint& sample);
    void endRealStrokePreview();

    static kr::Reference<Interpolate2D> createFltInterpolate2D(bool continuous);
    static kr::Reference<Interpolate2D> createSmoothInterpolate2D(float a, float b, int n);
    static kr::Reference<Interpolate2D> createCurveInterpolate2D(kr::Reference<InterpolationSpline> spline);

    void evaluateTimer();
    static double getCatchupThreshold();
    static void setCatchupThreshold(double seconds);

    // The clipping rectangle of a canvas of w by h pixels: the canvas grown
    // by the margin on every side.
    static ilTile canvasClippingRect(int w, int h, int margin);
    // The margin a document's canvas is grown by for its strokes' clipping.
    static constexpr int32_t kCanvasClipMargin = 1024;
    // The stamp-stroke parameters a stroke with the current brush begins
    // with.
    StampStroke::Parms strokeParms() const;

    // What the engine works with, for callers that inspect a stroke.
    PaintOps* getPainter() const { return m_painter.get(); }
    kr::TempReference<ilSmartImage> getTargetImage() const { return m_target; }
    kr::TempReference<ilSmartImage> getEffectImage() const { return m_effectImage; }
    Stamp* getStamp() const;
    StampStroke* getStampStroke() const { return m_stroke; }
    const ilTileManager& getAccumulatedDamage() const { return m_accumulated; }
    int getSampleCount() const { return m_sampleCount; }
    EffectBrush* getEffectBrush() const { return m_effectBrush; }
    // Every stamp point handed to the stamp stroke is also appended here
    // (null stops it).
    void recordStampPoints(kr::vector<StrokePoint>* into) { m_record = into; }

protected:
    StrokeEngine();
    ~StrokeEngine() override;

private:
    StrokeEngine(const StrokeEngine&) = delete;
    StrokeEngine& operator=(const StrokeEngine&) = delete;

    void rebuildPainters();
    bool hasPaintImage() const { return m_paintImage || !m_bare.isNull(); }
    kr::TempReference<ilWQMImage> paintPixels() const;
    void updateMaskPainter();
    bool timedMode() const;
    void innerBegin(kr::Reference<Interpolate2D> interpolator);
    ilTileManager innerRender();
    void innerEnd();
    void installFullOpacityAnswer();
    void addStampPoint(const SamplePoint& sample, double scale, int repeat);
    void finishSamples();
    void syntheticTail();
    void catchUpToLastStamp();
    static float trailTo(Smooth1D& filter, float x);
    void markSample(const SamplePoint& sample);
    void resetSamples();
    void restorePreviewArea();
    void beginPreview(kr::Reference<Interpolate2D> interpolator);
    void endPreview(bool timerInAllTimedModes);

    Illustration* m_document = nullptr;
    Image* m_paintImage = nullptr;
    kr::Reference<Image> m_ownImage;
    kr::TempReference<ilSmartImage> m_bare;  // the image of setPaintTarget
    kr::TempReference<ilSmartImage> m_target;
    kr::Reference<PaintOps> m_painter;
    // The painter over the target image; the masking painter wraps it
    // without owning it.
    kr::Reference<PaintOps> m_plainPainter;
    kr::Reference<MaskingPaintOps> m_maskingPainter;
    unsigned m_channelLock = 0;
    kr::Reference<BrushParams> m_params;
    PaintColor m_color{1.0f, 1.0f, 1.0f, 1.0f};
    kr::TempReference<ilSmartImage> m_mask;
    bool m_clipSet = false;
    ilTile m_clipRect{0, 0, 0, 0, 0, 1};
    int32_t m_clipMargin = kCanvasClipMargin;
    bool m_maxRadiusSet = false;
    double m_maxRadius = 0;
    EffectBrush* m_effectBrush = nullptr;
    kr::TempReference<ilSmartImage> m_effectImage;
    bool m_synthetic = false;
    ERenderStampMode m_renderMode = eRenderAuto;
    StrokeTimer m_renderTimer;
    StampStroke* m_stroke = nullptr;
    kr::Reference<Stamp> m_stamp;
    bool m_fullOpacity = false;
    ilTileManager m_accumulated;
    krLinear::Point2 m_previewPoint{0, 0};
    int32_t m_sampleCount = 0;
    kr::list<SamplePoint> m_recent;
    SamplePoint m_first;
    bool m_firstKept = false;
    StrokeTimer m_strokeClock;
    bool m_showSamples = false;
    unsigned m_seed = 0;
    bool m_invLum = false;
    ilTileManager m_visibleRect;
    kr::vector<StrokePoint>* m_record = nullptr;
    // The default smoothing trails the pen. A copy of its filters follows
    // every point handed over, so that the stroke's end can steer the trail
    // onto the last stamp point and stop it there.
    bool m_trailing = false;
    bool m_haveLastStamp = false;
    StrokePoint m_lastStamp;
    Smooth1D m_trailX{kTrailSpacing, kTrailDamping}, m_trailY{kTrailSpacing, kTrailDamping};
    krLinear::Point2 m_trailAt{0, 0};
};

}  // namespace epIllustration
