/*
 * Drives a stroke from pen points to placed stamps. update() drains the point queue into
 * new_point_(), which feeds the interpolator and, from the second point on, hands the stroke
 * itself to the painter; the positions then come from next(), which also changes the shared stamp
 * before each is used. The stamp therefore carries state between segments, and its values are read
 * back after each draw. The timer variant adds two timers: a watchdog that movement restarts, and
 * a bleed timer that the watchdog starts once it runs out.
 */
#include "RasterEngine/BrushEngine/StampStroke.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"

namespace {
// Each thread's own: strokes painted side by side each draw the sequence
// their seed starts.
thread_local uint32_t g_strokeRandState = 1;
}

void plantSeedRand(unsigned seed) { g_strokeRandState = seed; }

int strokeRand()
{
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From state 1 the new
    // state is 2745024, and shifting it right by 16 gives 41.
    g_strokeRandState = g_strokeRandState * 214013u + 2531011u;
    return int((g_strokeRandState >> 16) & 0x7FFFu);
}

StampStroke::StampStroke(PaintOps* painter, Stamp* stamp, const Parms& parms, kr::Reference<Interpolate2D> interp)
    : interpolator_(interp), stamp_(stamp), parms_(parms), painter_(painter)
{
    init_();
}

StampStroke::StampStroke(PaintOps* painter, const Stamp& stamp, const Parms& parms,
                         kr::Reference<Interpolate2D> interp)
    : interpolator_(interp), ownStamp_(new Stamp(stamp)), parms_(parms), painter_(painter)
{
    stamp_ = ownStamp_.get();
    init_();
}

// Needs stamp_ and ownStamp_ settled first, since it gives the stamp to the painter and derives
// the first spacing from it.
void StampStroke::init_()
{
    if (!interpolator_)
        interpolator_ = kr::Reference<Interpolate2D>(new FltInterpolate2D(true));
    feedbackFcn_ = nullptr;
    feedbackBuffer_ = nullptr;
    feedbackCount_ = 0;
    started_ = false;
    if (painter_ && stamp_) {
        painter_->set_stamp(kr::Reference<Stamp>(stamp_));
        make_dist_(stamp_);
    }
    if (stamp_) {
        lastRadius_ = stamp_->get_radius();
        lastOpacity_ = stamp_->getRealOpacity();
        lastAngle_ = stamp_->get_angle();
        lastSquish_ = stamp_->get_squish();
    }
    radiusRamp_.active = opacityRamp_.active = angleRamp_.active = squishRamp_.active = 1;
    wantFraction_ = true;
    segmentFraction_ = 0.001f;
    lastSourceX_ = lastSourceY_ = 0;
    baseAngle_ = 0;
    lastRand_ = 0;
}

// next() leaves the stamp at the last dab's turned angle, so the base angle is put back. Pending
// feedback must go out before its buffer is freed.
StampStroke::~StampStroke()
{
    if (stamp_ && (parms_.rotateToStroke || parms_.rotationJitter > 0))
        stamp_->set_angle(baseAngle_);
    FlushFeedbackBuffer();
    delete[] feedbackBuffer_;
}

void StampStroke::setStrokeVisibleRect(ilTileManager& tiles)
{
    if (painter_)
        painter_->setStrokeVisibleRect(tiles);
}

void StampStroke::make_dist_(const Stamp* s)
{
    if (!s)
        return;
    // A noisy distance stays in force until next() zeroes it, so that a new pen point does not
    // draw new noise in the middle of a gap.
    if (parms_.spacingNoise > 0 && spacingDistance_ != 0)
        return;
    float r = s->get_radius();
    float sq = s->get_squish();
    // Squish counts the same on both sides of 1: radius 10 with squish 0.5 or 1.5 gives k = 0.5
    // and an effective radius of 2.5.
    if (sq != 1) {
        const float k = sq <= 1 ? sq : 2 - sq;
        r = r * k * k;
    }
    const float R = r <= 1.05f ? 1.05f : r;
    float m;
    if (r <= 1.05f)
        m = 75;
    else if (r >= 20)
        m = 30;
    else
        m = 75 - (r - 1.05f) * 2.37467f;
    // Both the percentage m and the factor k depend on the radius. At spacing 1, radius 10 gives m
    // = 53.75 and k = 0.6875, so a distance of about 3.7; radius 20 gives 30 and 1, so 6.
    m = float(double(m) * parms_.spacing);
    const float k = R < 4 ? 0.5f : (R < 20 ? 0.5f + (R - 4) * 0.03125f : 1.0f);
    m *= k;
    spacingDistance_ = R * m * 0.01f;
    if (parms_.spacingNoise > 0) {
        // Two random bytes make v run from 0 to 65535, so the distance moves by about -A to +A. A
        // distance of 4 with noise 0.5 ends between 2 and 6.
        const int v = ((strokeRand() & 0xFF) << 8) | (strokeRand() & 0xFF);
        const float A = float(parms_.spacingNoise) * spacingDistance_;
        spacingDistance_ += A * float(v) / 32767.0f - A;
    }
    // The negated test also catches NaN, which a plain "less than" would let through to the
    // interpolator.
    if (!(spacingDistance_ >= 0.125f))
        spacingDistance_ = 0.125f;
}

// Redraws until the value is at least 8191, a quarter of the range, away from the previous one.
// Successive jitters thus differ by at least about half of rotationJitter before rounding. Some
// values always qualify, so the loop can end.
int StampStroke::filtered_rand()
{
    int r;
    do
        r = strokeRand();
    while (std::abs(r - lastRand_) < 8191);
    lastRand_ = r;
    return r;
}

int StampStroke::update()
{
    StrokePoint p;
    // A nonzero result from drawing stops the loop at once and goes to the caller.
    while (get_point(p)) {
        const int r = new_point_(p);
        if (r != 0)
            return r;
    }
    return 0;
}

int StampStroke::new_point_(const StrokePoint& p)
{
    if (!painter_ || !stamp_)
        return 0;
    interpolator_->add_point(ilXYobj{p.x, p.y});
    make_dist_(stamp_);
    // One point makes no segment: the first only sets the stamp and the starting values, and draws
    // nothing.
    if (!started_) {
        started_ = true;
        stamp_->set_radius(p.radius);
        stamp_->set_opacity(p.opacity);
        stamp_->set_angle(p.angle);
        stamp_->set_squish(p.squish);
        lastRadius_ = p.radius;
        lastOpacity_ = p.opacity;
        lastAngle_ = p.angle;
        lastSquish_ = p.squish;
        lastSourceX_ = p.x;
        lastSourceY_ = p.y;
        baseAngle_ = stamp_->get_angle();
        return 0;
    }
    // Builds a line over the segment's fraction: radius 4 to 6 gives coefficients 4 and 2, hence
    // 4.5 at fraction 0.25. Unchanged values are marked inactive and next() leaves them alone.
    auto ramp = [](Ramp& r, float last, float now) {
        r.active = (last - now) != 0 ? 1 : 0;
        if (r.active) {
            const float c[8] = {last, now - last, 0, 0, 0, 0, 0, 0};
            r.fn.setCoefficients(c);
        }
    };
    ramp(radiusRamp_, lastRadius_, p.radius);
    ramp(opacityRamp_, lastOpacity_, p.opacity);
    ramp(angleRamp_, lastAngle_, p.angle);
    if (angleRamp_.active)
        baseAngle_ = p.angle;
    ramp(squishRamp_, lastSquish_, p.squish);
    wantFraction_ = radiusRamp_.active || opacityRamp_.active || angleRamp_.active || squishRamp_.active;
    const int result = painter_->draw_stamps(*this, nullptr);
    // Read from the stamp and not from p, because the last dab may fall short of the point; the
    // next ramp then continues from what was really drawn.
    lastRadius_ = stamp_->get_radius();
    lastOpacity_ = stamp_->getRealOpacity();
    lastAngle_ = stamp_->get_angle();
    lastSquish_ = stamp_->get_squish();
    return result;
}

int StampStroke::next(ilXYobj& out)
{
    if (!stamp_ || !interpolator_->interpolate(spacingDistance_, out, wantFraction_ ? &segmentFraction_ : nullptr))
        return 0;
    // Zeroing lets make_dist_ draw fresh noise. It runs before the ramps below, so the gap to the
    // next dab comes from the stamp as the previous dab left it.
    if (squishRamp_.active || radiusRamp_.active || parms_.spacingNoise > 0) {
        spacingDistance_ = 0;
        make_dist_(stamp_);
    }
    if (radiusRamp_.active)
        stamp_->set_radius(radiusRamp_.fn(segmentFraction_));
    if (opacityRamp_.active)
        stamp_->set_opacity(opacityRamp_.fn(segmentFraction_));
    if (angleRamp_.active)
        stamp_->set_angle(angleRamp_.fn(segmentFraction_));
    if (squishRamp_.active)
        stamp_->set_squish(squishRamp_.fn(segmentFraction_));
    // Feedback gets the ramped radius and opacity, but the position before any sideways offset.
    if (feedbackFcn_)
        AddFBPoint(StrokeFeedbackPoint{out.x, out.y, stamp_->get_radius(), stamp_->get_opacity()});
    float dx = 0, dy = 0, nx = 0, ny = 0;
    if (parms_.smear || parms_.rotateToStroke)
        interpolator_->dir(dx, dy);
    if (parms_.snapOffset != 0)
        interpolator_->normal(nx, ny);
    float a = 0;
    // Converts radians to degrees, 0.3183099 being 1/pi. Travel along +x gives 270, along +y 360;
    // without a direction a stays 0.
    if (parms_.rotateToStroke && (dx != 0 || dy != 0))
        a = std::atan2(dy, dx) * 180.0f * 0.3183099f + 270.0f;
    if (parms_.rotationJitter > 0) {
        const float j = float(parms_.rotationJitter);
        const int r = filtered_rand();
        a += 2 * j * float(r) / 32767.0f - j;
        // An angle this close to zero would round to no turn at all, so it is pushed a full
        // 5-degree step.
        if (a > -0.001f && a < 0.001f)
            a = a >= 0 ? 5.0f : -5.0f;
    }
    if (parms_.rotateToStroke || parms_.rotationJitter > 0) {
        // Rounds to the nearest multiple of 5 degrees, halves away from zero: 12 becomes 10 and
        // -13 becomes -15. Adding to baseAngle_, not to the current angle, keeps turns from piling
        // up, and replaces the ramped angle set above.
        const float n = a * 0.2f;
        const int steps = int(n < 0 ? n - 0.5f : n + 0.5f);
        stamp_->set_angle(baseAngle_ + 5.0f * float(steps));
    }
    if (parms_.snapOffset != 0) {
        // Must follow the rotation, since the offset depends on the stamp's final angle.
        GetSnapOffsetVector(nx, ny, float(parms_.snapOffset), stamp_->get_radius(), stamp_->get_squish(),
                            stamp_->get_angle());
        out.x += nx;
        out.y += ny;
    }
    // The source offset is the negated direction rounded to whole pixels, so dx = 2.6 gives -3. A
    // dab at the same place as the last keeps the earlier offset.
    if (parms_.smear && (out.x != lastSourceX_ || out.y != lastSourceY_)) {
        stamp_->set_source_offset(-int(std::floor(dx + 0.5f)), -int(std::floor(dy + 0.5f)));
        lastSourceX_ = out.x;
        lastSourceY_ = out.y;
    }
    return 1;
}

// Turns a direction into an offset, in place. For a round stamp that is the vector times offset
// and radius. For a squished one it is the point on the ellipse's edge whose outward normal has
// the vector's direction.
void StampStroke::GetSnapOffsetVector(float& vx, float& vy, float offset, float radius, float squish, float angle)
{
    vx *= offset * radius;
    vy *= offset * radius;
    if (squish == 1)
        return;
    // A zero vector has no outward direction: no offset.
    if (vx == 0 && vy == 0)
        return;
    const float pi = 3.1415925f;
    float x = vx, y = vy;
    if (angle != 0) {
        const float t = -angle * pi / 180.0f;
        const float c = std::cos(t), s = std::sin(t);
        x = vx * c - vy * s;
        y = vx * s + vy * c;
    }
    float X, Y;
    const float ry = radius * squish;
    if (y == 0 || squish == 0) {
        // Along the stamp's own x axis: the end of that half-axis.
        X = radius;
        Y = 0;
    } else {
        // With radius 10, squish 0.5, angle 0 and direction (1, 1), t is 2, Y is 2.24 and X is
        // 8.94. The clamp below guards the root against a slightly negative d from rounding.
        const float t = x / (squish * y);
        Y = std::sqrt(ry * ry / (t * t + 1));
        const float d = radius * radius - (Y * Y) / (squish * squish);
        X = std::sqrt(d > 0 ? d : 0);
    }
    // The roots give magnitudes only, so the signs come back from the vector in the stamp's own
    // axes.
    if (x < 0)
        X = -X;
    if (y < 0)
        Y = -Y;
    if (angle != 0) {
        const float t = angle * pi / 180.0f;
        const float c = std::cos(t), s = std::sin(t);
        vx = X * c - Y * s;
        vy = X * s + Y * c;
    } else {
        vx = X;
        vy = Y;
    }
}

void StampStroke::AddFBPoint(const StrokeFeedbackPoint& p)
{
    if (!feedbackFcn_)
        return;
    if (!feedbackBuffer_)
        feedbackBuffer_ = new StrokeFeedbackPoint[kFeedbackSize];
    feedbackBuffer_[feedbackCount_++] = p;
    // Handing over a full buffer at once keeps the index inside the array on the next call.
    if (feedbackCount_ == kFeedbackSize) {
        feedbackFcn_(feedbackCount_, feedbackBuffer_);
        feedbackCount_ = 0;
    }
}

void StampStroke::FlushFeedbackBuffer()
{
    if (feedbackFcn_ && feedbackCount_ > 0)
        feedbackFcn_(feedbackCount_, feedbackBuffer_);
    feedbackCount_ = 0;
}

// ---------------------------------------------------------------- bleeding

TimerStampStroke::TimerStampStroke(PaintOps* painter, Stamp* stamp, const Parms& parms, Interpolate2D* interp)
    : StampStroke(painter, stamp, parms, kr::Reference<Interpolate2D>(interp))
{
}

TimerStampStroke::TimerStampStroke(PaintOps* painter, const Stamp& stamp, const Parms& parms, Interpolate2D* interp)
    : StampStroke(painter, stamp, parms, kr::Reference<Interpolate2D>(interp))
{
}

// Both timers hold a raw pointer to this object, so neither may outlive it.
TimerStampStroke::~TimerStampStroke()
{
    stopBleedTimer();
    stopWatchDog();
}

void TimerStampStroke::bleedCallback_(void* self) { static_cast<TimerStampStroke*>(self)->doBleed(); }
void TimerStampStroke::timeoutCallback_(void* self) { static_cast<TimerStampStroke*>(self)->doTimeout(); }

int TimerStampStroke::update()
{
    StrokePoint p;
    if (peek_point(p)) {
        // Only a move of more than 1 along either axis counts as motion. The last point is updated
        // regardless, so slow drift in smaller steps lets the watchdog run out.
        if (std::fabs(p.x - lastPointX_) > 1 || std::fabs(p.y - lastPointY_) > 1)
            resetWatchDog();
        lastPointX_ = p.x;
        lastPointY_ = p.y;
    }
    return StampStroke::update();
}

void TimerStampStroke::stopBleedTimer()
{
    if (bleedTimer_)
        ImageCoreStopTimer(bleedTimer_);
    bleedTimer_ = 0;
}

void TimerStampStroke::stopWatchDog()
{
    if (watchdogTimer_)
        ImageCoreStopTimer(watchdogTimer_);
    watchdogTimer_ = 0;
}

// Movement also ends any bleeding. A timeout of 0 leaves the watchdog off, and bleeding then does
// not start by itself.
void TimerStampStroke::resetWatchDog()
{
    stopWatchDog();
    stopBleedTimer();
    if (watchdogTimeout_)
        watchdogTimer_ = ImageCoreStartTimer(int(watchdogTimeout_), &TimerStampStroke::timeoutCallback_, this);
}

void TimerStampStroke::doTimeout()
{
    stopWatchDog();
    startBleedTimer();
}

// An interval of 0 just stops the timer. A restart sets the count to 0, so the spread begins again
// at the centre.
void TimerStampStroke::startBleedTimer()
{
    stopBleedTimer();
    if (bleedInterval_) {
        bleedTimer_ = ImageCoreStartTimer(int(bleedInterval_), &TimerStampStroke::bleedCallback_, this);
        bleedCount_ = 0;
    }
}

void TimerStampStroke::doBleed()
{
    if (!painter_ || !stamp_)
        return;
    const float theta = float(strokeRand()) / 32767.0f * 2.0f * 3.14159265f;
    // Dabs spread outwards in a random direction as the count grows: the first lands on the pen,
    // number 250 at half the radius, number 1000 at the full radius.
    const float rho = std::sqrt(float(bleedCount_) / 1000.0f) * stamp_->get_radius();
    ilXYobj pos{lastPointX_ + std::cos(theta) * rho, lastPointY_ + std::sin(theta) * rho};
    if (parms_.snapOffset != 0) {
        float nx = 0, ny = 0;
        interpolator_->normal(nx, ny);
        GetSnapOffsetVector(nx, ny, float(parms_.snapOffset), stamp_->get_radius(), stamp_->get_squish(),
                            stamp_->get_angle());
        pos.x += nx;
        pos.y += ny;
    }
    // Passes a single position instead of the stroke, so next() is not involved and the stamp
    // keeps the settings it already has.
    painter_->draw_stamps(&pos, 1, nullptr);
    ++bleedCount_;
}

// A running timer is restarted to take up the new interval, which also resets the spread; an idle
// one stays idle.
void TimerStampStroke::setBleedInterval(unsigned i)
{
    bleedInterval_ = i;
    if (bleedTimer_)
        startBleedTimer();
}

void TimerStampStroke::setWatchDogTimeout(unsigned t)
{
    watchdogTimeout_ = t;
    if (watchdogTimer_)
        resetWatchDog();
}
