/*
 * Resamples images into new interleaved memory images with one byte per channel. Point sampling
 * reads the source pixel by pixel; the other scalers first get a memory image, in most cases a
 * fresh copy of the source, then let scaleStep configure it and render the scaled region into a
 * second buffer. A null source or a failed allocation gives a null reference, so callers must test
 * the result before use.
 */
#include "RasterEngine/PagedImages/ImageScaling.h"

#include <new>

#include "RasterEngine/ImageGraph/ilImage.h"

namespace {

// A paint memory image holding the source's pixels as interleaved bytes.
kr::Reference<ilZTMemoryImg> scaleCopyOf(ilImage* src)
{
    const int32_t w = src->getXsize(), h = src->getYsize(), c = src->getCsize();
    kr::Reference<ilZTMemoryImg> mem(new (std::nothrow) ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar,
                                                                       ilOrderInterleaved));
    if (mem.get())
        mem->copyTile3D(0, 0, 0, w, h, 1, src, 0, 0, 0);
    return mem;
}

// One resampling step over the region (x, y, w, h) of mem.
kr::Reference<ilZTMemoryImg> scaleStep(ilZTMemoryImg* mem, int x, int y, int w, int h, float sx, float sy,
                                       unsigned minify, unsigned magnify)
{
    // Modes, factors and offset are set on mem itself and stay there afterwards, so a caller that
    // must keep its source unchanged passes a copy. The factors go in before
    // getTargetSizeAndOffset, whose answer sizes the buffer.
    mem->SetMinifyScaleMode(minify);
    mem->SetMagnifyScaleMode(magnify);
    mem->SetScaleFactors(sx, sy);
    int32_t ow = 0, oh = 0, ox = 0, oy = 0;
    mem->getTargetSizeAndOffset(x, y, w, h, ow, oh, ox, oy);
    if (ow < 0)
        ow = 0;
    if (oh < 0)
        oh = 0;
    kr::Reference<ilZTMemoryImg> out(new (std::nothrow) ilZTMemoryImg(ilSize(ow, oh, mem->getCsize()), ilTypeUChar,
                                                                       ilOrderInterleaved));
    // A region that scales to nothing returns the empty image before any data pointer is taken;
    // out is null if the allocation failed.
    if (!out.get() || ow == 0 || oh == 0)
        return out;
    // The region's scaled origin lands on the buffer's origin.
    mem->SetOffset(float(ox), float(oy));
    mem->accessDataPtrBegin();
    out->accessDataPtrBegin();
    mem->getScaleTile(float(x), float(y), float(w), float(h), out->getDataPtr(), ow, oh);
    out->accessDataPtrEnd();
    mem->accessDataPtrEnd();
    return out;
}

}  // namespace

kr::Reference<ilZTMemoryImg> ScaleImage_PointSampling(kr::Reference<ilImage> source, int xOffset, int yOffset,
                                                      int width, int height)
{
    if (!source.get() || width <= 0 || height <= 0)
        return kr::Reference<ilZTMemoryImg>();
    ilImage* src = source.get();
    const int32_t W = src->getXsize(), H = src->getYsize(), C = src->getCsize();
    kr::Reference<ilZTMemoryImg> out(new (std::nothrow) ilZTMemoryImg(ilSize(width, height, C), ilTypeUChar,
                                                                       ilOrderInterleaved));
    if (!out.get())
        return out;
    ilPixel px;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            // Maps the column back to the source, then takes the offset off in source pixels; the
            // later cast truncates. With width 4, W 8 and offset 0, j = 1 reads column 2; an
            // offset of 1 makes it column 1.
            float fx = float(j) / float(width) * float(W) - float(xOffset);
            float fy = float(i) / float(height) * float(H) - float(yOffset);
            fx = fx < 0 ? 0 : (fx > float(W) ? float(W) : fx);
            fy = fy < 0 ? 0 : (fy > float(H) ? float(H) : fy);
            if (src->getPixel3D(int32_t(fx), int32_t(fy), 0, px) == ilStatusOk)
                out->setPixel3D(j, i, 0, px);
        }
    }
    return out;
}

kr::Reference<ilZTMemoryImg> ScaleImage(kr::Reference<ilImage> source, float factor)
{
    if (!source.get())
        return kr::Reference<ilZTMemoryImg>();
    kr::Reference<ilZTMemoryImg> cur = scaleCopyOf(source.get());
    if (!cur.get())
        return cur;
    float s = factor;
    // Each pass shrinks by half and doubles the factor that remains, so the last step scales by
    // 0.5 or more: 0.2 becomes 0.4, then 0.8, and 0.5 · 0.5 · 0.8 gives 0.2 again. The size test
    // ends the loop once a side reaches zero.
    while (s < 0.5f && cur->getXsize() > 0 && cur->getYsize() > 0) {
        kr::Reference<ilZTMemoryImg> half = scaleStep(cur.get(), 0, 0, cur->getXsize(), cur->getYsize(), 0.5f, 0.5f,
                                                      1, 2);
        if (!half.get())
            return half;
        cur = half;
        s *= 2.0f;
    }
    kr::Reference<ilZTMemoryImg> out = scaleStep(cur.get(), 0, 0, cur->getXsize(), cur->getYsize(), s, s, 1, 2);
    if (out.get())
        out->setTimeStamp();
    return out;
}

kr::Reference<ilZTMemoryImg> ScaleImage(kr::Reference<ilImage> source, float xFactor, float yFactor,
                                        unsigned minifyMode, unsigned magnifyMode)
{
    if (!source.get())
        return kr::Reference<ilZTMemoryImg>();
    // A paint memory image is scaled itself; its modes and factors change.
    kr::Reference<ilZTMemoryImg> mem(dynamic_cast<ilZTMemoryImg*>(source.get()));
    if (!mem.get())
        mem = scaleCopyOf(source.get());
    if (!mem.get())
        return mem;
    return scaleStep(mem.get(), 0, 0, mem->getXsize(), mem->getYsize(), xFactor, yFactor, minifyMode, magnifyMode);
}

// Works on a copy, so the modes and factors set by scaleStep do not reach the source, even if it
// is a paint memory image already.
kr::Reference<ilZTMemoryImg> ScaleImageBilinear(kr::Reference<ilImage> source, float xFactor, float yFactor)
{
    if (!source.get())
        return kr::Reference<ilZTMemoryImg>();
    kr::Reference<ilZTMemoryImg> mem = scaleCopyOf(source.get());
    if (!mem.get())
        return mem;
    kr::Reference<ilZTMemoryImg> out =
        scaleStep(mem.get(), 0, 0, mem->getXsize(), mem->getYsize(), xFactor, yFactor, 1, 1);
    if (out.get())
        out->setTimeStamp();
    return out;
}

kr::Reference<ilZTMemoryImg> ScaleImageBilinear(kr::Reference<ilImage> source, float xFactor, float yFactor, int x,
                                                int y, int width, int height, FilterMethod minify,
                                                FilterMethod magnify)
{
    if (!source.get())
        return kr::Reference<ilZTMemoryImg>();
    ilImage* src = source.get();
    const int32_t W = src->getXsize(), H = src->getYsize();
    // A rectangle reaching left of or below the image is shifted, not cut.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // The sums are 64-bit because x + width can pass the int range. With W = 100, x = 90 and width
    // = 30, right is cut from 120 to 100 and w is 10; a rectangle starting beyond the image gets
    // size 0.
    int64_t right = int64_t(x) + width, top = int64_t(y) + height;
    right = right > W ? W : right;
    top = top > H ? H : top;
    const int w = right - x > 0 ? int(right - x) : 0;
    const int h = top - y > 0 ? int(top - y) : 0;
    kr::Reference<ilZTMemoryImg> mem = scaleCopyOf(src);
    if (!mem.get())
        return mem;
    kr::Reference<ilZTMemoryImg> out = scaleStep(mem.get(), x, y, w, h, xFactor, yFactor, minify, magnify);
    if (out.get())
        out->setTimeStamp();
    return out;
}
