// The tiled image: canvas-sized four-channel pixels, the copy of a source
// cut to the canvas, the fixed channel count, undo records of tiled pixels,
// and storing only the entity.
#include <gtest/gtest.h>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/TiledImage.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Canvas;
using epIllustration::TiledImage;

namespace tiledtest {

// Channel order is red, green, blue, alpha. The packed words used further down hold red in the
// lowest byte, so 0xFF0000FF reads back as rgba(255, 0, 0, 255).
ilPixel rgba(double r, double g, double b, double a)
{
    ilPixel p(ilTypeUChar, 4);
    p.setElem(r, 0);
    p.setElem(g, 1);
    p.setElem(b, 2);
    p.setElem(a, 3);
    return p;
}

ilPixel at(ilWQMImage* image, int x, int y)
{
    ilPixel p;
    image->getPixel(x, y, p);
    return p;
}

}  // namespace tiledtest

using namespace tiledtest;

TEST(TiledImagePixels, FirstImageIsACanvasOfNullPixels)
{
    dmtest::UndoDoc d;
    kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 6);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(&image->getType(), &TiledImage::type());
    // The tiled image is a type of its own, not the base image's type under a second name.
    EXPECT_NE(&TiledImage::type(), &epIllustration::Image::type());
    EXPECT_EQ(TiledImage::getAsTiledImage(image.get()), image.get());
    ilWQMImage* first = image->getWQMImage(false).get();
    ilKRTiledImage* tiled = ilKRTiledImage::as_ilKRTiledImage(first);
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->getWidth(), Canvas::kDefaultSizeX);
    EXPECT_EQ(tiled->getHeight(), Canvas::kDefaultSizeY);
    EXPECT_EQ(tiled->getCsize(), 4);
    // The far corner of a 1600 x 1200 canvas; one step further in either direction would lie
    // outside it.
    EXPECT_TRUE(at(tiled, 1599, 1199) == NullPixel);
    EXPECT_TRUE(tiled->getFill() == NullPixel);
}

TEST(TiledImagePixels, ChannelCountStaysFour)
{
    dmtest::UndoDoc d;
    kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 6);
    ilWQMImage* pixels = image->getWQMImage(false).get();
    // A request for one channel has to leave everything as it was: the null fill pixel, the raster
    // object itself (compared by pointer, so no new pixels were made) and the count of four.
    image->setNumChannel(1);
    EXPECT_TRUE(image->getPixel() == NullPixel);
    EXPECT_EQ(image->rasterImage(), pixels);
    EXPECT_EQ(image->getNumChannel(), 4);
}

TEST(TiledImagePixels, SourceCopyIsCutToTheCanvas)
{
    dmtest::UndoDoc d;
    kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 6);
    // The source is a paged image without a fixed size, which is why it can take pixels at 1600
    // and at -1, beyond both sides of the canvas.
    kr::TempReference<ilWQMImage> source(new ilSmartImage(NullPixel));
    ilSmartImage* s = ilSmartImage::As_ilSmartImage(source.get());
    s->SetPixelExp(0, 0, 0xFF0000FFu);
    s->SetPixelExp(1599, 1199, 0xFF00FF00u);
    // One column past each side of the canvas, on row 10. The copy is read at the nearest columns
    // inside, 1599 and 0, so a copy that clamped or shifted these pixels inwards would show there.
    s->SetPixelExp(1600, 10, 0xFFFF0000u);
    s->SetPixelExp(-1, 10, 0xFFFF0000u);
    kr::TempReference<ilWQMImage> copy = image->createWQMImage(source);
    ASSERT_NE(ilKRTiledImage::as_ilKRTiledImage(copy.get()), nullptr);
    EXPECT_EQ(copy->getWidth(), 1600);
    EXPECT_TRUE(at(copy.get(), 0, 0) == rgba(255, 0, 0, 255));
    EXPECT_TRUE(at(copy.get(), 1599, 1199) == rgba(0, 255, 0, 255));
    EXPECT_TRUE(at(copy.get(), 1599, 10) == NullPixel);
    EXPECT_TRUE(at(copy.get(), 0, 10) == NullPixel);
}

TEST(TiledImagePixels, OnlyTiledImagesAreValid)
{
    dmtest::UndoDoc d;
    kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 6);
    EXPECT_FALSE(image->isValidImageType(kr::TempReference<ilWQMImage>(new ilSmartImage(NullPixel))));
    EXPECT_TRUE(image->isValidImageType(image->createWQMImage()));
    // The overload that takes a pixel fills the canvas with it; the centre, which nobody wrote to,
    // must show the colour.
    kr::TempReference<ilWQMImage> filled = image->createWQMImage(rgba(1, 2, 3, 4));
    EXPECT_TRUE(at(filled.get(), 800, 600) == rgba(1, 2, 3, 4));
}

// The record of a tiled image is a copy of its own, not a second view of
// the same tiles, so undo brings the old pixels back.
TEST(TiledImageUndo, UndoRestoresTiledPixels)
{
    dmtest::UndoDoc d;
    // Creation gets a transaction of its own, so the single undo below takes back the paint and
    // leaves the image in place.
    epKernel::Transaction* t = d.start("create");
    kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 6);
    ilWQMImage* pixels = image->getWQMImage(false).get();
    d.end(t);

    t = d.start("paint");
    // Must come before setPixel: the record has to take the pixels while they are still the old
    // ones.
    image->transactWQMImage();
    ilPixel red = rgba(255, 0, 0, 255);
    pixels->setPixel(20, 30, red);
    d.end(t);

    ASSERT_TRUE(d.undo());
    // Undo puts the old pixels into the same raster object, so the pointer taken before the paint
    // still serves for the reads below.
    EXPECT_EQ(image->rasterImage(), pixels);
    EXPECT_TRUE(at(pixels, 20, 30) == NullPixel);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(at(pixels, 20, 30) == red);
}

TEST(TiledImageStore, OnlyTheEntityIsStored)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/tiled.ils";
    uint64_t groupId = 0, id = 0;
    {
        dmtest::UndoDoc d;
        kr::Reference<TiledImage> image = TiledImage::create(d.group.get(), 0);
        image->setName(krString::intern_dynamic(dmtest::wide("Tiles")), 0);
        ilPixel red = rgba(255, 0, 0, 255);
        // Painted so that the null pixel read after reopening proves the pixels were left out, not
        // that there were none.
        image->getWQMImage(false)->setPixel(5, 5, red);
        groupId = d.group->getId();
        id = image->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    TiledImage* back = TiledImage::getAsTiledImage(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->getName() == krString::intern_dynamic(dmtest::wide("Tiles")));
    // Checked before getWQMImage, which makes a raster when there is none; in the other order this
    // could not be null.
    EXPECT_EQ(back->rasterImage(), nullptr);
    EXPECT_TRUE(at(back->getWQMImage(false).get(), 5, 5) == NullPixel);
}
