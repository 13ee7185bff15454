/*
 * Keeps a stamp image together with a ladder of smaller copies, and picks the copy that suits a
 * requested size. Setting an image rebuilds the whole ladder, takes a new serial and then tells
 * the observers. The levels are stored from wide to narrow, and within one width from tall to
 * flat; the lookup depends on that order.
 */
#include "RasterEngine/BrushEngine/ImagePaintObj.h"

#include <atomic>

#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ImageScaling.h"

namespace {
// Only uniqueness matters, so relaxed order is enough. The first number handed out is 1, which
// leaves 0 for an object that never held an image.
std::atomic<uint64_t> g_paintObjSerial{0};

kr::Reference<ilImage> paintObjScaled(const kr::Reference<ilImage>& img, float sx, float sy)
{
    kr::Reference<ilZTMemoryImg> out = ScaleImageBilinear(img, sx, sy);
    return kr::Reference<ilImage>(out.get());
}
}  // namespace

ImagePaintObj::ImagePaintObj(kr::Reference<ilImage> image) { setImage(image, true); }

ImagePaintObj::ImagePaintObj(const ImagePaintObj& o)
    : kr::ReferenceCount(), Observable(), levels_(o.levels_), levelCount_(o.levelCount_), serial_(o.serial_)
{
}

ImagePaintObj::~ImagePaintObj() { setImage(kr::Reference<ilImage>(), false); }

void ImagePaintObj::setImage(kr::Reference<ilImage> img, bool notice)
{
    if (!levels_.empty() && levels_[0].get() == img.get())
        return;
    if (!img.get() && levels_.empty())
        return;
    levels_.clear();
    levelCount_ = 0;
    serial_ = g_paintObjSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!img.get())
        return;
    int m = img->getXsize(), M = img->getYsize();
    if (m > M) {
        const int t = m;
        m = M;
        M = t;
    }
    // An image whose shorter side exceeds 512 is kept as its single level, without copies.
    if (m > 512 || M < 2) {
        levels_.push_back(img);
        levelCount_ = 1;
    } else {
        // L counts halvings of the shorter side until it drops below 4: 100 goes 50, 25, 12, 6, 3,
        // so L is 5. The loop below then stores 2 * L * L = 50 levels, within the 55 reserved.
        int L = 0;
        do {
            m /= 2;
            ++L;
        } while (m >= 4);
        levels_.reserve(size_t(L) * size_t(2 * L + 1));
        const float k = 0.7071f;
        // One vertical run from start: pairs squeezed by 0.7071 and by 0.5,
        // each pair made from the previous pair's 0.5 copy.
        auto run = [&](kr::Reference<ilImage> start, int pairs) {
            kr::Reference<ilImage> s = start;
            for (int i = 0; i < pairs; ++i) {
                levels_.push_back(paintObjScaled(s, 1.0f, k));
                levels_.push_back(paintObjScaled(s, 1.0f, 0.5f));
                s = levels_.back();
            }
        };
        kr::Reference<ilImage> b = img;
        // Each pass stores a run at the current width and one at 0.7071 of it, then halves both
        // sides. Narrower passes need fewer squeezes, hence r - 1 pairs.
        for (int r = L; r >= 1; --r) {
            levels_.push_back(b);
            run(b, r - 1);
            levels_.push_back(paintObjScaled(b, k, k));
            run(levels_.back(), r - 1);
            b = paintObjScaled(b, 0.5f, 0.5f);
        }
        levelCount_ = int(levels_.size());
    }
    if (notice)
        notify();
}

kr::Reference<ilImage> ImagePaintObj::image(int w, int h) const
{
    if (levels_.empty())
        return kr::Reference<ilImage>();
    if (w == 0 && h == 0)
        return levels_[0];
    // Searching from the end meets the narrowest fitting width first, and its flattest fitting
    // copy. For a 64 by 64 image, a request for 40 by 10 finds a level of roughly 45 by 11.
    for (int i = levelCount_ - 1; i >= 0; --i) {
        ilImage* l = levels_[size_t(i)].get();
        if (l && l->getXsize() >= w && l->getYsize() >= h)
            return levels_[size_t(i)];
    }
    return levels_[0];
}

int64_t ImagePaintObj::mem_used() const
{
    int64_t bytes = 0;
    // Levels shared with a copied object are counted in full by both.
    for (const kr::Reference<ilImage>& l : levels_)
        if (l.get())
            bytes += ilDataSize(l->getDataType(), int64_t(l->getXsize()) * l->getYsize() * l->getCsize());
    return bytes;
}
