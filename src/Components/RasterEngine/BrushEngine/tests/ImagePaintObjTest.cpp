/*
 * Checks how ImagePaintObj builds and picks reduced copies of its image, and when it tells
 * observers about a change. Each test wraps a small byte image in a paint object and queries it
 * through counted references. The requests compare raw pointers to tell the source itself from a
 * reduced copy.
 */
#include <gtest/gtest.h>

#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

kr::Reference<ilImage> paintObjTestImage(int w, int h)
{
    kr::Reference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 1), ilTypeUChar, ilOrderInterleaved));
    return kr::Reference<ilImage>(m.get());
}

struct PaintObjTestWatcher : Observer {
    int updates = 0;
    void update(Observable*) override { ++updates; }
    void disconnect(Observable*) override {}
};

}  // namespace

TEST(ImagePaintObj, LevelCountsBySize)
{
    struct Case {
        int w, h, levels;
    } cases[] = {{64, 64, 50}, {600, 600, 1}, {1, 1, 1}, {1, 100, 2}, {8, 8, 8}};
    for (const Case& c : cases) {
        kr::Reference<ImagePaintObj> obj(new ImagePaintObj(paintObjTestImage(c.w, c.h)));
        EXPECT_EQ(c.levels, obj->level_count()) << c.w << "x" << c.h;
    }
}

TEST(ImagePaintObj, RequestsPickTheMostReducedCoveringLevel)
{
    kr::Reference<ilImage> src = paintObjTestImage(64, 64);
    kr::Reference<ImagePaintObj> obj(new ImagePaintObj(src));
    // A zero request and one larger than the source both fall back to the source image.
    EXPECT_EQ(src.get(), obj->image(0, 0).get());
    EXPECT_EQ(src.get(), obj->image(64, 64).get());
    EXPECT_EQ(src.get(), obj->image(1000, 1000).get());
    kr::Reference<ilImage> flat = obj->image(64, 1);
    ASSERT_NE(nullptr, flat.get());
    EXPECT_EQ(64, flat->getXsize());
    EXPECT_LE(flat->getYsize(), 4);  // the flattest copy of the first run
    kr::Reference<ilImage> small = obj->image(3, 3);
    EXPECT_LE(small->getXsize(), 4);
    // The 64x64 one-byte source takes 4096 bytes, so the total must also count reduced copies.
    EXPECT_GT(obj->mem_used(), 64 * 64);
}

TEST(ImagePaintObj, NewImagesNotifyOnce)
{
    kr::Reference<ilImage> a = paintObjTestImage(16, 16), b = paintObjTestImage(20, 20);
    kr::Reference<ImagePaintObj> obj(new ImagePaintObj(a));
    PaintObjTestWatcher w;
    obj->attach(&w);
    obj->set_image(a);
    EXPECT_EQ(0, w.updates);
    obj->set_image(b);
    EXPECT_EQ(1, w.updates);
    // The watcher is destroyed before obj, so it is detached while both still exist.
    obj->detach(&w);
}
