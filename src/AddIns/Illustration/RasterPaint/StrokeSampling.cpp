// What the stroke engine does with each pen sample: the clamps of a stamp
// point, synthetic pressure and its tail, sample marks, and the pacing of
// renders with its calibration.
#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Base/OS/StopWatch.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

const float kStrokeRamp[6] = {0.05f, 0.25f, 0.5f, 0.7f, 0.85f, 0.95f};
const float kStrokeTail[4] = {0.8f, 0.5f, 0.2f, 0.0f};
constexpr double kStrokeTailStep = 0.25;
constexpr double kStrokeStartMovement = 1.0;
constexpr int64_t kStrokeRenderArea = 16384;
// Rounds of steering at a stroke's end, and how near the trail must come.
constexpr int kStrokeCatchUpRounds = 16;
constexpr double kStrokeCaughtUp = 0.25;

// Measured by evaluateTimer; the cost of a short stroke.
double g_strokeCatchup = static_cast<double>(0.04f);

}  // namespace

double StrokeEngine::getCatchupThreshold() { return g_strokeCatchup; }

void StrokeEngine::setCatchupThreshold(double seconds) { g_strokeCatchup = seconds; }

void StrokeEngine::addStampPoint(const SamplePoint& sample, double scale, int repeat)
{
    if (m_params.isNull() || m_stamp.isNull() || !m_stroke || repeat < 1)
        return;
    const float p = static_cast<float>(sample.pressure);
    float a = static_cast<float>(m_params->getAspect());
    const float theta = static_cast<float>(m_params->getRotation());
    float r = static_cast<float>(m_params->getRadius(p));
    float o = static_cast<float>(m_params->getOpacity(p) * scale);
    o = o < 0 ? 0 : (o > 1 ? 1 : o);
    r = r < 1.0f ? 1.0f : (r > 1024.0f ? 1024.0f : r);
    if (!(a >= 0.01f))
        a = 0.01f;
    if (a > 1.99f)
        a = 1.99f;
    float q = a;
    if (r * a < 1)
        q = 1 / r;
    else if ((2 - a) * r < 1)
        q = 2 - 1 / r;
    const float x = static_cast<float>(sample.x), y = static_cast<float>(sample.y);
    for (int i = 0; i < repeat; ++i) {
        m_stroke->add_point(x, y, r, o, q, theta);
        if (m_record)
            m_record->push_back(StrokePoint(x, y, r, o, q, theta));
    }
    m_lastStamp = StrokePoint(x, y, r, o, q, theta);
    m_haveLastStamp = true;
    if (m_trailing)
        for (int i = 0; i < repeat; ++i)
            m_trailAt = krLinear::Point2(trailTo(m_trailX, x), trailTo(m_trailY, y));
}

namespace {

// The positions the smoothing filter passes when handed x.
void trailAfter(Smooth1D filter, float x, float (&out)[StrokeEngine::kTrailSteps])
{
    int n = StrokeEngine::kTrailSteps;
    filter.add_point(x, n, out);
    for (int i = n; i < StrokeEngine::kTrailSteps; ++i)
        out[i] = x;
}

// How far apart the two inputs that probe the filter's answer lie (the
// first at the goal): far enough that the positions they give differ by
// many units of the positions' own rounding, even thousands of pixels from
// the origin, where inputs a pixel apart move the trail's first steps by
// less than that rounding.
constexpr double kSteerProbe = 4096;

// The point to hand the filter so that it comes as near the goal as it can
// without any position it passes leaving the span from where it stands to
// the goal. The filter answers affinely in its input, so each position
// bounds the input from one side.
float steerTo(const Smooth1D& filter, float at, float goal)
{
    float p0[StrokeEngine::kTrailSteps], p1[StrokeEngine::kTrailSteps];
    const double x0 = goal, x1 = double(goal) + kSteerProbe;
    trailAfter(filter, float(x0), p0);
    trailAfter(filter, float(x1), p1);
    const double lo = at < goal ? at : goal, hi = at < goal ? goal : at;
    double from = -1e30, to = 1e30;
    auto inputFor = [&](int i, double position) {
        const double slope = (double(p1[i]) - double(p0[i])) / (double(float(x1)) - x0);
        return x0 + (position - double(p0[i])) / slope;
    };
    for (int i = 0; i < StrokeEngine::kTrailSteps; ++i) {
        if (p1[i] == p0[i])
            continue;
        double a = inputFor(i, lo), b = inputFor(i, hi);
        if (a > b)
            std::swap(a, b);
        from = a > from ? a : from;
        to = b < to ? b : to;
    }
    const int last = StrokeEngine::kTrailSteps - 1;
    double x = p1[last] != p0[last] ? inputFor(last, goal) : double(goal);
    if (from <= to)
        x = x < from ? from : (x > to ? to : x);
    return float(x);
}

// Whether handing x and y to the filters keeps every position they pass
// within a dab's radius of the box from where the trail stands to the
// goal (the pen's own overshoot as it settles), and ends no farther from
// the goal than it stands (or within a pixel of it).
bool steersWithin(const Smooth1D& fx, const Smooth1D& fy, const krLinear::Point2& at, const StrokePoint& goal,
                  float x, float y)
{
    float px[StrokeEngine::kTrailSteps], py[StrokeEngine::kTrailSteps];
    trailAfter(fx, x, px);
    trailAfter(fy, y, py);
    const double dx = at[0] - goal.x, dy = at[1] - goal.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double slack = 1 + double(goal.radius);
    const double x0 = std::min<double>(at[0], goal.x) - slack, x1 = std::max<double>(at[0], goal.x) + slack;
    const double y0 = std::min<double>(at[1], goal.y) - slack, y1 = std::max<double>(at[1], goal.y) + slack;
    for (int i = 0; i < StrokeEngine::kTrailSteps; ++i)
        if (!(px[i] >= x0 && px[i] <= x1 && py[i] >= y0 && py[i] <= y1))
            return false;
    const int last = StrokeEngine::kTrailSteps - 1;
    const double ex = px[last] - goal.x, ey = py[last] - goal.y;
    return std::sqrt(ex * ex + ey * ey) <= std::max(distance, 1.0);
}

}  // namespace

float StrokeEngine::trailTo(Smooth1D& filter, float x)
{
    float out[kTrailSteps];
    int n = kTrailSteps;
    filter.add_point(x, n, out);
    return n > 0 ? out[n - 1] : x;
}

void StrokeEngine::catchUpToLastStamp()
{
    if (!m_trailing || !m_haveLastStamp || !m_stroke)
        return;
    // Steered points bring the trail onto the last stamp point without
    // passing it; once there no point is handed over, so the trail stops.
    const StrokePoint& p = m_lastStamp;
    for (int i = 0; i < kStrokeCatchUpRounds; ++i) {
        const double dx = m_trailAt[0] - p.x, dy = m_trailAt[1] - p.y;
        if (dx * dx + dy * dy <= kStrokeCaughtUp * kStrokeCaughtUp)
            break;
        const float x = steerTo(m_trailX, static_cast<float>(m_trailAt[0]), p.x);
        const float y = steerTo(m_trailY, static_cast<float>(m_trailAt[1]), p.y);
        // A point that would swing the trail away from the segment, or
        // leave it farther off, is never handed over: the stroke's dabs
        // follow the trail, and swings that grow would paint across the
        // page.
        if (!steersWithin(m_trailX, m_trailY, m_trailAt, p, x, y))
            break;
        m_stroke->add_point(x, y, p.radius, p.opacity, p.squish, p.angle);
        m_trailAt = krLinear::Point2(trailTo(m_trailX, x), trailTo(m_trailY, y));
    }
}

void StrokeEngine::markSample(const SamplePoint& sample)
{
    if (m_painter.isNull())
        return;
    ilSmartImage* target = ilSmartImage::As_ilSmartImage(m_painter->target_img().get());
    if (!target)
        return;
    const int x = static_cast<int>(sample.x), y = static_cast<int>(sample.y);
    const int at[5][2] = {{x, y}, {x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& p : at)
        target->SetPixelExp(p[0], p[1], 0xFF0000FFu);
}

bool StrokeEngine::addStrokePoint(const SamplePoint& sample)
{
    if (m_showSamples)
        markSample(sample);
    if (!m_synthetic) {
        addStampPoint(sample, 1, 1);
    } else {
        ++m_sampleCount;
        SamplePoint copy = sample;
        if (m_sampleCount == 1) {
            m_strokeClock.clear();
            m_strokeClock.start();
        }
        copy.time = m_strokeClock.check();
        if (m_sampleCount == 1) {
            m_first = copy;
            m_firstKept = true;
            return false;
        }
        if (m_sampleCount == 2) {
            const double dx = copy.x - m_first.x, dy = copy.y - m_first.y;
            if (std::sqrt(dx * dx + dy * dy) <= kStrokeStartMovement) {
                // The next sample is taken as the third; the first is never
                // painted.
                return false;
            }
            m_first.pressure *= static_cast<double>(kStrokeRamp[0]);
            addStampPoint(m_first, 1, 1);
            copy.pressure *= static_cast<double>(kStrokeRamp[1]);
            addStampPoint(copy, 1, 1);
        } else if (m_sampleCount <= 6) {
            copy.pressure *= static_cast<double>(kStrokeRamp[m_sampleCount - 1]);
            addStampPoint(copy, 1, 1);
        } else {
            m_recent.push_back(copy);
            if (m_recent.size() > 2)
                m_recent.pop_front();
            addStampPoint(copy, 1, 1);
        }
    }

    switch (m_renderMode) {
    case eRenderSlow:
        return m_renderTimer.check() >= static_cast<double>(0.2f);
    case eRenderFast:
        return m_renderTimer.check() >= static_cast<double>(0.01f);
    case eRenderAuto: {
        if (!m_stroke)
            return false;
        bool now = m_renderTimer.check() >= g_strokeCatchup;
        if (!now) {
            bool any = false;
            int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            for (const StrokePoint& p : m_stroke->peek_points()) {
                const int64_t x = static_cast<int64_t>(p.x), y = static_cast<int64_t>(p.y);
                const int64_t r = static_cast<int64_t>(p.radius);
                const int64_t ax = x - r, ay = y - r, bx = x + r, by = y + r;
                if (!any) {
                    x0 = ax, y0 = ay, x1 = bx, y1 = by;
                    any = true;
                } else {
                    x0 = ax < x0 ? ax : x0;
                    y0 = ay < y0 ? ay : y0;
                    x1 = bx > x1 ? bx : x1;
                    y1 = by > y1 ? by : y1;
                }
                if ((x1 - x0) * (y1 - y0) > kStrokeRenderArea) {
                    now = true;
                    break;
                }
            }
        }
        if (now)
            m_accumulated.appendTile(renderStroke());
        return false;
    }
    default:
        return false;
    }
}

void StrokeEngine::catchupAndRenderStroke()
{
    if (m_renderMode == eRenderAuto && m_renderTimer.check() < g_strokeCatchup)
        return;
    renderStroke();
}

void StrokeEngine::finishSamples()
{
    if (m_synthetic && m_sampleCount >= 1 && m_sampleCount <= 2) {
        // A tap: the kept first sample twice.
        if (m_firstKept)
            addStampPoint(m_first, 1, 2);
    } else {
        syntheticTail();
    }
    catchUpToLastStamp();
}

void StrokeEngine::syntheticTail()
{
    if (!m_synthetic)
        return;
    m_strokeClock.stop();
    if (m_recent.size() != 2)
        return;
    const SamplePoint a = m_recent.front();
    const SamplePoint b = m_recent.back();
    m_recent.clear();
    const double sx = (b.x - a.x) * kStrokeTailStep, sy = (b.y - a.y) * kStrokeTailStep;
    SamplePoint p = b;
    for (float f : kStrokeTail) {
        p.x += sx;
        p.y += sy;
        p.pressure = static_cast<double>(f) * b.pressure;
        addStampPoint(p, 1, 1);
    }
}

void StrokeEngine::evaluateTimer()
{
    if (m_params.isNull())
        return;
    const uint32_t white = 0xFFFFFFFFu;
    const ilPixel fill(ilTypeUChar, 4, &white);
    kr::TempReference<ilSmartImage> first(new ilSmartImage(fill));
    kr::TempReference<ilSmartImage> second(new ilSmartImage(fill));
    ilTileManager touched;
    krOS::StopWatch watch;
    watch.start();
    SamplePoint from(krLinear::Point2(128, 128), 1, 0), to(krLinear::Point2(256, 256), 1, 0);
    const SamplePoint stroke[2] = {from, to};
    if (!drawStrokeDraw(first.get(), *m_params, getBrushColor(), stroke, 2, touched))
        return;  // nothing to measure: the threshold stays
    kr::Reference<PaintOps> copier(new PaintOps(kr::TempReference<ilImage>(first.get()), 1));
    kr::TempReference<ilImage> source = copier->target_img();
    for (const ilTile& t : touched.getTiles())
        second->copyTile3Dv2(t, source.get(), ilXYZstruct<int32_t>{t.x, t.y, t.z});
    g_strokeCatchup = watch.stop();
}

}  // namespace epIllustration
