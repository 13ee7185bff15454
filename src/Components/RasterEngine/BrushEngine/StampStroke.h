// Stamp strokes: queued pen points are fed to an interpolator and the
// painter draws stamps read back from the stroke as a position stream, the
// stamp being set up for each position (ramped size, opacity, angle and
// squish, rotation towards travel, jitter, sideways offset, smear). Timer
// strokes keep depositing stamps near a resting pen.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/Interpolate2D.h"
#include "RasterEngine/BrushEngine/Stroke.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

class PaintOps;
class Stamp;
class ilTileManager;

struct PIXELFORGE_API StrokeFeedbackPoint {
    float x = 0, y = 0, radius = 0, opacity = 0;
};

// Kept for callers; nothing in the engine reads it.
struct PIXELFORGE_API StrokeParameters {
    float f0 = 1.0f, f1 = 0, f2 = 0, f3 = 1.0f;
    int i0 = 1000, i1 = 1;
    float f4 = 0;
    int i2 = 0;
    bool b0 = false, b1 = false, b2 = false;
};

// The process-wide generator of jitter, spacing noise and bleeding:
// state * 214013 + 2531011, values (state >> 16) & 0x7FFF (0 to 32767).
PIXELFORGE_API void plantSeedRand(unsigned seed);
PIXELFORGE_API int strokeRand();

class PIXELFORGE_API StampStroke : public SimpleStroke, public XYStream {
public:
    struct PIXELFORGE_API Parms {
        double spacing = 1.0;
        double spacingNoise = 0;
        double rotationJitter = 0;
        double snapOffset = 0;
        bool rotateToStroke = false;
        bool smear = false;
    };
    using FeedbackFcn = void (*)(int count, StrokeFeedbackPoint* points);
    static constexpr int kFeedbackSize = 4096;

    StampStroke(PaintOps* painter, Stamp* stamp, const Parms& parms, kr::Reference<Interpolate2D> interpolator);
    StampStroke(PaintOps* painter, const Stamp& stamp, const Parms& parms, kr::Reference<Interpolate2D> interpolator);
    StampStroke(const StampStroke&) = delete;
    StampStroke& operator=(const StampStroke&) = delete;
    ~StampStroke() override;

    int update() override;
    int next(ilXYobj& out) override;

    void setStrokeVisibleRect(ilTileManager& tiles);
    void SetFeedbackFcn(FeedbackFcn fn) { feedbackFcn_ = fn; }
    void FlushFeedbackBuffer();
    float spacingDistance() const { return spacingDistance_; }
    Stamp* stamp() const { return stamp_; }

    static void GetSnapOffsetVector(float& vx, float& vy, float offset, float radius, float squish, float angle);

protected:
    int new_point_(const StrokePoint& p);
    void make_dist_(const Stamp* s);
    int filtered_rand();
    void AddFBPoint(const StrokeFeedbackPoint& p);

    struct Ramp {
        Poly1D fn{0, 0, 0, 0, 0, 0, 0, 0};
        int active = 1;
    };

    kr::Reference<Interpolate2D> interpolator_;
    // The caller's stamp, or the stroke's own copy (held by ownStamp_).
    Stamp* stamp_ = nullptr;
    kr::Reference<Stamp> ownStamp_;
    Parms parms_;
    PaintOps* painter_ = nullptr;
    float spacingDistance_ = 0;
    float lastRadius_ = 0, lastOpacity_ = 0, lastAngle_ = 0, lastSquish_ = 0;
    Ramp radiusRamp_, opacityRamp_, angleRamp_, squishRamp_;
    float segmentFraction_ = 0.001f;
    bool wantFraction_ = true;
    float baseAngle_ = 0;
    float lastSourceX_ = 0, lastSourceY_ = 0;
    FeedbackFcn feedbackFcn_ = nullptr;
    StrokeFeedbackPoint* feedbackBuffer_ = nullptr;
    int feedbackCount_ = 0;
    bool started_ = false;
    int lastRand_ = 0;

private:
    void init_();
};

class PIXELFORGE_API TimerStampStroke : public StampStroke {
public:
    static constexpr unsigned DefaultBleedInterval = 10;
    static constexpr unsigned DefaultTimeout = 40;

    TimerStampStroke(PaintOps* painter, Stamp* stamp, const Parms& parms, Interpolate2D* interpolator);
    TimerStampStroke(PaintOps* painter, const Stamp& stamp, const Parms& parms, Interpolate2D* interpolator);
    ~TimerStampStroke() override;

    int update() override;
    void setBleedInterval(unsigned i);
    void setWatchDogTimeout(unsigned t);
    void doBleed();
    void doTimeout();
    unsigned bleedCount() const { return bleedCount_; }
    bool bleeding() const { return bleedTimer_ != 0; }
    bool watching() const { return watchdogTimer_ != 0; }

private:
    void startBleedTimer();
    void stopBleedTimer();
    void resetWatchDog();
    void stopWatchDog();
    static void bleedCallback_(void* self);
    static void timeoutCallback_(void* self);

    unsigned bleedInterval_ = DefaultBleedInterval;
    unsigned watchdogTimeout_ = DefaultTimeout;
    float lastPointX_ = 0, lastPointY_ = 0;
    unsigned bleedCount_ = 0;
    int bleedTimer_ = 0;
    int watchdogTimer_ = 0;
};
