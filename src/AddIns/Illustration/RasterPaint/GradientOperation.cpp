/*
 * Paints a two-point gradient into a target image through a mask, with the pool's threads sharing
 * a few page-sized buffers. The first thread to enter gathers pixels page by page, recording their
 * mask and target addresses, and then joins the others in shading them. Buffer indices travel from
 * the free queue to the ready queue and back, and a -1 in the ready queue ends the run. The two
 * gradient classes differ in how they turn a pixel position into a position on the colour
 * sequence.
 */
#include "AddIns/Illustration/RasterPaint/GradientOperation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

constexpr int kBuffers = 5;
constexpr int kThreads = 5;  // one gatherer, four shaders
constexpr int kGradientPage = 128;

// Hands buffer indices from thread to thread, first in, first out. The shutdown relies on that
// order: the -1 pushed last is popped after the buffers queued before it. The mutex also makes a
// buffer's records visible to the thread that pops its index.
class IndexQueue {
public:
    void push(int i)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(i);
        }
        ready_.notify_one();
    }
    int pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        const int i = items_.front();
        items_.pop_front();
        return i;
    }
    bool tryPop(int& i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty())
            return false;
        i = items_.front();
        items_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<int> items_;
};

// One pixel to paint: its position for the gradient formula and the addresses of its mask byte and
// target word, so that shading needs no page lookup.
struct PixelRecord {
    int32_t x, y;
    const uint8_t* mask;
    uint32_t* target;
};

struct Buffer {
    std::vector<PixelRecord> pixels;
    int32_t count = 0;
};

class GradientBase : public krUtil::ThreadedAlg {
public:
    GradientBase(CachedSmartImage* target, CachedSmartImage* mask, double x0, double y0, double x1, double y1,
                 const ColorSequence& sequence, double opacity, bool preserveAlpha, const ilTile& area)
        : target_(target), mask_(mask), area_(area), x0_(x0), y0_(y0), x1_(x1), y1_(y1), sequence_(sequence),
          dx_(x1 - x0), dy_(y1 - y0), c_(float(opacity) / 100.0f), preserve_(preserveAlpha)
    {
        // A whole page fits, 128 * 128 = 16384 records, so produce() can store by index without
        // growing the vector.
        for (Buffer& b : buffers_)
            b.pixels.resize(size_t(kGradientPage) * kGradientPage);
    }

    // Whichever thread starts first gathers: a pool that runs the threads
    // one after another, in any order, still finishes.
    void execute(int threadIndex, int) override
    {
        if (threadIndex >= kThreads)
            return;
        if (!producerTaken_.exchange(true))
            produce();
        consume();
    }

protected:
    // Position along the sequence, 0 at the start point; setting outside asks for the end colour
    // instead. Several threads call it at once, so the subclasses work out their constants in the
    // constructor.
    virtual double parameter(int x, int y, bool& outside) const = 0;

    void shadeBuffer(int index)
    {
        Buffer& b = buffers_[size_t(index)];
        for (int32_t i = 0; i < b.count; ++i)
            shade(b.pixels[size_t(i)]);
        // Comes last, because produce() may refill the buffer as soon as its index is free.
        free_.push(index);
    }

    // The end colour's alpha byte and premultiplied channels, for pixels
    // that need no parameter.
    void sourceOf(const PaintColor& colour, float& a, float s[3]) const
    {
        a = float(uint32_t(int(colour.a * 255.0f)) & 0xFFu);
        s[0] = colour.r * a;
        s[1] = colour.g * a;
        s[2] = colour.b * a;
    }

    CachedSmartImage* target_;
    CachedSmartImage* mask_;
    ilTile area_;
    double x0_, y0_, x1_, y1_;
    const ColorSequence& sequence_;
    double dx_, dy_;
    float c_;
    bool preserve_;

private:
    void shade(const PixelRecord& r)
    {
        bool outside = false;
        const double t = parameter(r.x, r.y, outside);
        float a, s[3];
        sourceOf(outside ? sequence_.getEndColor() : sequence_.getColor(t), a, s);
        const uint32_t d = *r.target;
        const float dA = float(d >> 24);
        // Mask 0 at 100 percent gives 1; mask 127 at 50 percent gives 128 / 255 * 0.5, about 0.25.
        const float coverage = float(255 - *r.mask) * kOneOver255 * c_;
        float wD, wS, alpha;
        if (preserve_) {
            // The mask weighs here too; the alpha stays the target's.
            wD = dA * (1.0f - coverage) * kOneOver255;
            wS = dA * coverage * kOneOver255;
            alpha = dA;
        } else {
            wD = dA * (1.0f - coverage) * kOneOver255;
            wS = coverage;
            // Source over with the coverage: untouched where nothing is
            // painted, whatever the target's alpha.
            alpha = a * coverage + dA * (1.0f - coverage);
        }
        // Clamped so that no channel spills into its neighbour when the word is packed; fractions
        // are cut off, 254.9 becoming 254.
        auto byte = [](float v) { return uint32_t(int(std::clamp(v, 0.0f, 255.0f))); };
        const float r0 = float(d & 0xFFu) * wD + s[0] * wS;
        const float r1 = float((d >> 8) & 0xFFu) * wD + s[1] * wS;
        const float r2 = float((d >> 16) & 0xFFu) * wD + s[2] * wS;
        *r.target = byte(alpha) << 24 | byte(r2) << 16 | byte(r1) << 8 | byte(r0);
    }

    void produce()
    {
        for (int i = 0; i < kBuffers; ++i)
            free_.push(i);
        const int64_t x0 = area_.x, y0 = area_.y, x1 = x0 + area_.nx, y1 = y0 + area_.ny;
        // Rounds down to a page start for negative values too, where plain division would round
        // towards zero: 130 gives 128, -1 gives -128 and -128 stays.
        auto floorPage = [](int64_t v) { return v >= 0 ? v / kGradientPage * kGradientPage : -((-v + kGradientPage - 1) / kGradientPage) * kGradientPage; };
        for (int64_t py = floorPage(y0); py < y1; py += kGradientPage)
            for (int64_t px = floorPage(x0); px < x1; px += kGradientPage) {
                int index = -1;
                // With no buffer free, this thread shades a ready one itself, so a lone thread
                // does not end up waiting for itself. If ready_ is empty too, the buffers are with
                // other shaders, which push each index to free_ when done. The -1 cannot turn up
                // here, as it is pushed after the walk.
                if (!free_.tryPop(index)) {
                    int ready = -1;
                    if (ready_.tryPop(ready))
                        shadeBuffer(ready);
                    index = free_.pop();
                }
                Buffer& b = buffers_[size_t(index)];
                b.count = 0;
                const int cx0 = int(std::max(px, x0)), cx1 = int(std::min(px + kGradientPage, x1));
                const int cy0 = int(std::max(py, y0)), cy1 = int(std::min(py + kGradientPage, y1));
                // Both images are addressed from the origin: the page of one
                // is the page of the other, locked once for the whole page.
                const CachedSmartImage::PageView m = mask_->GetPageView(cx0, cy0, CachedSmartImage::kWrite);
                const CachedSmartImage::PageView t = target_->GetPageView(cx0, cy0, CachedSmartImage::kWrite);
                // Addresses come straight from the page views when both exist, have the expected
                // pixel steps and reach the last pixel of the clipped page; otherwise each pixel
                // is looked up through its image.
                const bool direct = m.base && t.base && t.step == 4 && m.step == 1 && m.contains(cx1 - 1, cy1 - 1) &&
                                    t.contains(cx1 - 1, cy1 - 1);
                for (int y = cy0; y < cy1; ++y)
                    for (int x = cx0; x < cx1; ++x) {
                        const uint8_t* mp =
                            direct ? m.at(x, y) : mask_->GetPixel(x, y, CachedSmartImage::kWrite);
                        // Mask 255 means zero coverage, so the pixel is dropped before it costs a
                        // record.
                        if (!mp || *mp == 255)
                            continue;
                        auto* tp = reinterpret_cast<uint32_t*>(direct ? t.at(x, y)
                                                                      : target_->GetPixel(x, y, CachedSmartImage::kWrite));
                        if (tp)
                            b.pixels[size_t(b.count++)] = PixelRecord{int32_t(x), int32_t(y), mp, tp};
                    }
                ready_.push(index);
            }
        ready_.push(-1);
    }

    void consume()
    {
        for (int index = ready_.pop(); index != -1; index = ready_.pop())
            shadeBuffer(index);
        // Puts the end mark back for the next thread, so that a single -1 also stops a thread that
        // starts after the work is done.
        ready_.push(-1);
    }

    static constexpr float kOneOver255 = 0.003921569f;
    std::atomic<bool> producerTaken_{false};
    IndexQueue ready_, free_;
    Buffer buffers_[kBuffers];
};

class LinearGradient final : public GradientBase {
public:
    template <class... A>
    explicit LinearGradient(A&&... a) : GradientBase(std::forward<A>(a)...)
    {
        l_ = std::sqrt(dx_ * dx_ + dy_ * dy_);
        if (l_ > 0) {
            invL_ = 1.0 / l_;
            ux_ = dx_ / l_;
            uy_ = dy_ / l_;
            // Minus the projection of the start point on the unit direction, which makes
            // parameter() 0 there. From (10, 0) to (30, 0), l_ is 20 and k_ is (100 - 300) / 20 =
            // -10, so x = 20 gives 0.5. At x = 40 the result is 1.5 and reaches getColor()
            // unclamped, since outside stays false.
            k_ = (x0_ * x0_ + y0_ * y0_ - y0_ * y1_ - x0_ * x1_) / l_;
        }
    }

private:
    double parameter(int x, int y, bool& outside) const override
    {
        outside = false;
        // Coinciding points: the start colour everywhere.
        return l_ > 0 ? (x * ux_ + y * uy_ + k_) * invL_ : 0.0;
    }
    double l_ = 0, invL_ = 0, ux_ = 0, uy_ = 0, k_ = 0;
};

class RadialGradient final : public GradientBase {
public:
    template <class... A>
    explicit RadialGradient(A&&... a) : GradientBase(std::forward<A>(a)...)
    {
        l_ = std::sqrt(dx_ * dx_ + dy_ * dy_);
        invL_ = l_ > 0 ? 1.0 / l_ : 0.0;
        // Converting a double beyond the 64-bit range is undefined, so far-off points are clamped
        // first.
        auto clampInt = [](double v) { return int64_t(std::clamp(v, -1e15, 1e15)); };
        yMax_ = std::min(clampInt(y0_ + l_ + 0.5), int64_t(area_.y) + area_.ny);
        yMin_ = std::max(int64_t(area_.y), clampInt(y0_ - l_ - 0.5));
        xMax_ = std::min(clampInt(x0_ + l_ + 0.5), int64_t(area_.x) + area_.nx);
        xMin_ = std::max(int64_t(area_.x), clampInt(x0_ - l_ - 0.5));
    }

private:
    double parameter(int x, int y, bool& outside) const override
    {
        if (l_ <= 0) {
            outside = false;
            return 0.0;
        }
        outside = !(y > yMin_ && y < yMax_ && x > xMin_ && x < xMax_);
        if (outside)
            return 1.0;
        const double ex = x - x0_, ey = y - y0_;
        // The corners of the box lie beyond the circle, so the ratio can pass 1: with centre (50,
        // 50) and radius 10, pixel (42, 42) gives 11.31 / 10, about 1.13.
        return std::sqrt(ex * ex + ey * ey) * invL_;
    }
    double l_ = 0, invL_ = 0;
    int64_t yMax_ = 0, yMin_ = 0, xMax_ = 0, xMin_ = 0;
};

}  // namespace

GradientOperation::GradientOperation(CachedSmartImage* target, CachedSmartImage* mask, ilTile area,
                                     bool preserveAlpha, double opacity)
    : target_(target), mask_(mask), preserveAlpha_(preserveAlpha), opacity_(opacity), area_(area)
{
}

GradientOperation::~GradientOperation() = default;

void GradientOperation::doTwoPointGradient(double startX, double startY, double endX, double endY,
                                           ColorSequence* sequence, FillInfo::EGradientMode mode)
{
    startX_ = startX;
    startY_ = startY;
    endX_ = endX;
    endY_ = endY;
    sequence_ = sequence;
    krOS::DebugTrace trace("GradientOperation::doTwoPointGradient", 1, "fill");
    // Has to precede the two painters, which dereference sequence_.
    if (!target_ || !mask_ || !sequence_ || area_.nx <= 0 || area_.ny <= 0)
        return;
    if (mode == FillInfo::eFillLinear)
        doTwoPointLinearGradient();
    else if (mode == FillInfo::eFillRadial)
        doTwoPointRadialGradient();
}

void GradientOperation::doTwoPointLinearGradient()
{
    // Each run needs a new object: afterwards the producer flag stays set and the ready queue
    // still holds -1, so the old one would not gather again.
    LinearGradient g(target_, mask_, startX_, startY_, endX_, endY_, *sequence_, opacity_, preserveAlpha_, area_);
    krUtil::ThreadPool::get().execute(g);
}

void GradientOperation::doTwoPointRadialGradient()
{
    RadialGradient g(target_, mask_, startX_, startY_, endX_, endY_, *sequence_, opacity_, preserveAlpha_, area_);
    krUtil::ThreadPool::get().execute(g);
}

}  // namespace epIllustration
