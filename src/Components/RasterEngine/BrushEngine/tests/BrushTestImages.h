// Images the brush-engine tests paint into: four-byte RGBA memory images
// filled with one word, and reading one pixel back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/Stroke.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

inline kr::TempReference<ilImage> brushTestRgba(int w, int h, uint32_t fill = 0)
{
    ilZTMemoryImg* img = new ilZTMemoryImg(ilSize(w, h, 4), ilTypeUChar, ilOrderInterleaved, false);
    img->setColorModel(ilModelRGBA);
    std::vector<uint32_t> px(size_t(w) * size_t(h), fill);
    EXPECT_EQ(img->setTile(0, 0, w, h, px.data()), ilStatusOk);
    return kr::TempReference<ilImage>(img);
}

inline uint32_t brushTestPixel(ilImage* img, int x, int y)
{
    uint32_t v = 0;
    EXPECT_EQ(img->getTile(x, y, 1, 1, &v), ilStatusOk);
    return v;
}

// A stream of fixed points.
class BrushTestStream : public XYStream {
public:
    explicit BrushTestStream(std::vector<ilXYobj> pts) : pts_(std::move(pts)) {}
    int next(ilXYobj& out) override
    {
        if (at_ >= pts_.size())
            return 0;
        out = pts_[at_++];
        return 1;
    }

private:
    std::vector<ilXYobj> pts_;
    size_t at_ = 0;
};

// A stamp whose source is a side x side image of one four-byte colour.
inline kr::Reference<Stamp> brushTestImageStamp(int side, uint32_t colour = 0xffffffffu)
{
    std::vector<uint32_t> px(size_t(side) * size_t(side), colour);
    ilZTMemoryImg* img = new ilZTMemoryImg(ilSize(side, side, 4), ilTypeUChar, ilOrderInterleaved, false);
    img->setColorModel(ilModelRGBA);
    img->setTile(0, 0, side, side, px.data());
    kr::Reference<Stamp> s(new Stamp);
    s->set_source(kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(img))));
    return s;
}
