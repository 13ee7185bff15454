// The image entity: the empty pixel and the channel count, shared and
// copied pixels, undo of pixels, the preview copy of proxy mode, clearing,
// and the damage lists with their sharing between images.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Image;

namespace imagetest {

// Callers here mostly use the result unchecked, so the image they pass must be a paged one; tests
// that hold an ilMemoryImg go through As_ilMemoryImg instead.
ilSmartImage* smart(ilWQMImage* image) { return ilSmartImage::As_ilSmartImage(image); }

// With forceReal true this reads the real pixels. With false it reads the preview copy while proxy
// mode is on, and the real image otherwise.
unsigned pixelAt(Image& image, bool forceReal, int x, int y)
{
    return smart(image.getWQMImage(forceReal).get())->GetPixel(x, y);
}

// Writes straight into the raster image and neither records a step nor adds damage. A test that
// wants the stroke undone calls transactWQMImage() first, and one that wants damage adds it
// itself.
void paint(Image& image, bool forceReal, int x, int y, unsigned value)
{
    smart(image.getWQMImage(forceReal).get())->SetPixelExp(x, y, value);
}

// Counts the appearance notices of each image it listens to.
struct AppearanceCounter : krRTB::SignalClient {
    // The keys are plain addresses used for lookup; the counter does not keep the images alive.
    std::map<const epKernel::Entity*, int> counts;
    void listen(Image& image) { image.getSignal().connect(this, &AppearanceCounter::on); }
    void on(epKernel::EntityModification& m)
    {
        // The signal carries other kinds of modification too; counting only this one keeps changes
        // such as a new pixel value out of the damage totals.
        if (m.getType() == epKernel::Entity::eAppearance)
            ++counts[m.getEntity()];
    }
    int of(const Image& image) const
    {
        // Looks up without inserting, so asking about an image that sent nothing gives 0 and
        // leaves the map as it was.
        auto it = counts.find(&image);
        return it == counts.end() ? 0 : it->second;
    }
};

// A flat tile: z starts at 0 and the depth is 1. A width of 0, as in tiles(0, 0, 0, 5), gives a
// set that counts as empty.
ilTileManager tiles(int x, int y, int w, int h) { return ilTileManager(ilTile(x, y, 0, w, h, 1)); }

// Asks in both directions, so the answer does not rest on isEqual being symmetric.
bool sameTiles(const ilTileManager& a, const ilTileManager& b) { return a.isEqual(b) && b.isEqual(a); }

}  // namespace imagetest

using namespace imagetest;

// ---- empty pixel and channels -----------------------------------------------------------

TEST(ImagePixel, EqualPixelRecordsNothingADifferentOneIsUndone)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    epKernel::Transaction* t = d.start("same");
    // A fresh image already holds NullPixel, so this is the equal case; a null transaction state
    // afterwards shows that no undo record was opened.
    image->setPixel(NullPixel);
    EXPECT_EQ(image->getTxnState(), nullptr);
    d.end(t);

    t = d.start("mask");
    image->setPixel(NullMaskPixel);
    EXPECT_NE(image->getTxnState(), nullptr);
    // The empty pixel is recorded for undo, but changing it is not damage.
    EXPECT_FALSE(image->isDamaged());
    d.end(t);
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(image->getPixel() == NullPixel);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(image->getPixel() == NullMaskPixel);
}

TEST(ImagePixel, ChannelCountsOtherThanOneGiveFourAndForceTheOldBounds)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    // One painted pixel gives the image real bounds; without it the forced bounds compared below
    // would be those of an empty image.
    paint(*image, false, 300, 200, 0xFF0000FFu);
    const ilTile before = image->getWQMImage(false)->getBounds();
    ASSERT_GT(before.nx, 0);
    ilWQMImage* old = image->rasterImage();

    // Three is not a count the image keeps: it becomes four. The raster image is replaced all the
    // same, although the image began with the four-channel empty pixel.
    image->setNumChannel(3);
    EXPECT_EQ(image->getPixel().nc(), 4);
    EXPECT_EQ(image->getNumChannel(), 4);
    EXPECT_NE(image->rasterImage(), old);
    ilSmartImage* now = smart(image->rasterImage());
    ASSERT_NE(now, nullptr);
    // The new raster image has no pixels to take an extent from, so the old extent is carried over
    // as forced bounds, field by field the same as before.
    ilTile forced;
    now->GetForcedBounds(forced);
    EXPECT_EQ(forced.x, before.x);
    EXPECT_EQ(forced.y, before.y);
    EXPECT_EQ(forced.nx, before.nx);
    EXPECT_EQ(forced.ny, before.ny);
    // The old pixels are dropped, not converted.
    EXPECT_EQ(now->GetPixel(300, 200), 0u);

    // One is the only count that selects the mask pixel.
    image->setNumChannel(1);
    EXPECT_TRUE(image->getPixel() == NullMaskPixel);
    EXPECT_EQ(image->getNumChannel(), 1);
    // The same count again changes nothing.
    ilWQMImage* mask = image->rasterImage();
    image->setNumChannel(1);
    EXPECT_EQ(image->rasterImage(), mask);
}

// ---- shared and copied pixels -----------------------------------------------------------

TEST(ImageSharing, CloneSharesTheRasterImageButNotTheDamage)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    a->setNumChannel(1);
    a->setProxyMode(true);
    // Fetching the image makes the raster exist. Without this the comparison after the clone could
    // pass with two null pointers.
    a->getWQMImage(true);
    // The cast selects the overload that takes a group. Passing null there does not leave the
    // clone without an owner: it joins the group of its source.
    kr::Reference<Image> b = a->clone(static_cast<epKernel::Group*>(nullptr));
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(b->getMembership(), d.group.get());
    EXPECT_EQ(b->rasterImage(), a->rasterImage());
    EXPECT_TRUE(b->getPixel() == NullMaskPixel);
    EXPECT_TRUE(b->getProxyMode());

    // Damage is added after the clone, so this shows that the two images, though they use one
    // raster image, keep separate damage lists.
    a->addDamageTile(tiles(0, 0, 10, 10));
    EXPECT_TRUE(a->isDamaged());
    EXPECT_FALSE(b->isDamaged());
}

// Unlike the clone into a group, which shares the raster image, the clone through a context must
// give an image that can be painted on its own.
TEST(ImageSharing, CloneThroughContextCopiesPixels)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    // The four bytes all differ, so a copy that swapped or dropped a channel would not compare
    // equal.
    paint(*a, false, 5, 6, 0x80402010u);
    a->setNeedPersistWQMImage(true);
    epKernel::CloneContext ctx(a.get());
    kr::Reference<epKernel::Entity> e = a->clone(ctx);
    Image* copy = Image::getAsImage(e.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->rasterImage(), nullptr);
    EXPECT_NE(copy->rasterImage(), a->rasterImage());
    EXPECT_EQ(pixelAt(*copy, false, 5, 6), 0x80402010u);
    EXPECT_TRUE(copy->shouldPersistProxy());
    // Different raster pointers alone would not rule out shared pages. Writing to the copy and
    // reading the source shows that the pixels themselves are apart.
    paint(*copy, false, 5, 6, 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*a, false, 5, 6), 0x80402010u);
}

TEST(ImageSharing, CloneKeepsMemoryImagesAndForcedBounds)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    kr::TempReference<ilWQMImage> memory(new ilMemoryImg(ilSize(6, 5, 1), ilTypeUChar, ilOrderInterleaved));
    // The marker is one 8-bit channel, matching the memory image; 9 is what the clone must give
    // back at (4, 3).
    ilPixel nine(ilTypeUChar, 1);
    nine.setElem(9, 0);
    memory->setPixel(4, 3, nine);
    a->setNumChannel(1);
    a->setWQMImage(memory, false);
    epKernel::CloneContext ctx(a.get());
    kr::Reference<epKernel::Entity> e = a->clone(ctx);
    Image* copy = Image::getAsImage(e.get());
    ASSERT_NE(copy, nullptr);
    // The clone must hold a memory image again, not a paged image with the same pixels, and must
    // keep the 6 by 5 size.
    ilMemoryImg* held = ilMemoryImg::As_ilMemoryImg(copy->rasterImage());
    ASSERT_NE(held, nullptr);
    EXPECT_NE(copy->rasterImage(), memory.get());
    EXPECT_EQ(held->getWidth(), 6);
    EXPECT_EQ(held->getHeight(), 5);
    ilPixel read;
    held->getPixel(4, 3, read);
    EXPECT_EQ(read.getElem(0), 9.0);

    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    paint(*b, false, 130, 140, 0xFFFFFFFFu);
    // Forcing is switched on before the bounds are read, so the rectangle compared below is the
    // one in force when the clone is made.
    smart(b->rasterImage())->EnableForcedBounds(1);
    const ilTile bounds = b->rasterImage()->getBounds();
    epKernel::CloneContext bctx(b.get());
    kr::Reference<epKernel::Entity> f = b->clone(bctx);
    ilSmartImage* forced = smart(Image::getAsImage(f.get())->rasterImage());
    ASSERT_NE(forced, nullptr);
    // Both the flag and the rectangle have to be carried over; a clone with the right extent but
    // no forcing would fail here.
    EXPECT_TRUE(forced->IsForcedBounds());
    ilTile got;
    forced->GetForcedBounds(got);
    EXPECT_TRUE(got.x == bounds.x && got.y == bounds.y && got.nx == bounds.nx && got.ny == bounds.ny);
}

TEST(ImageSharing, CreatedWithoutOwnerBelongsToNoGroup)
{
    dmtest::UndoDoc d;
    // Null is accepted as input and answered with null, so callers can pass an entity they have
    // not checked.
    EXPECT_EQ(Image::getAsImage(nullptr), nullptr);
    kr::Reference<Image> free = Image::create(nullptr, 0);
    ASSERT_FALSE(free.isNull());
    EXPECT_EQ(free->getMembership(), nullptr);
    EXPECT_EQ(&free->getType(), &Image::type());
}

// ---- undo of pixels ---------------------------------------------------------------------

TEST(ImageUndo, UndoRestoresIntoTheSameRasterImage)
{
    dmtest::UndoDoc d;
    epKernel::Transaction* t = d.start("create");
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    d.end(t);

    // The raster image is first made inside this step, so its creation belongs to the step. That
    // is why undoing it further down leaves no raster image at all.
    t = d.start("first pixels");
    ilWQMImage* raster = image->getWQMImage(false).get();
    paint(*image, false, 10, 10, 0xFF0000FFu);
    d.end(t);

    t = d.start("stroke");
    // Called before the first write of the stroke, so that the step holds the pixels from before
    // it and undo has something to put back.
    image->transactWQMImage();
    paint(*image, false, 10, 10, 0xFF00FF00u);
    paint(*image, false, 400, 300, 0xFFFF0000u);
    d.end(t);

    ASSERT_TRUE(d.undo());
    // Undo writes the old pixels into the existing object instead of swapping in another, so a
    // pointer taken before the stroke still names the image's raster.
    EXPECT_EQ(image->rasterImage(), raster);
    EXPECT_EQ(pixelAt(*image, false, 10, 10), 0xFF0000FFu);
    // This pixel had no content before the stroke, so undo has to empty it again, not only restore
    // pixels that were painted over.
    EXPECT_EQ(pixelAt(*image, false, 400, 300), 0u);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(image->rasterImage(), raster);
    EXPECT_EQ(pixelAt(*image, false, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(*image, false, 400, 300), 0xFFFF0000u);

    // Undoing the first pixels leaves none; redoing brings a copy back.
    ASSERT_TRUE(d.undo());
    // The second undo takes back the first pixels. After the redo only the pixels are compared,
    // not the pointer, since the raster image may then be another object.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(image->rasterImage(), nullptr);
    ASSERT_TRUE(d.redo());
    ASSERT_NE(image->rasterImage(), nullptr);
    EXPECT_EQ(pixelAt(*image, false, 10, 10), 0xFF0000FFu);
}

// Pixels written into the live image outside any step (a stroke's buffer
// cleared and painted again) must not reach the step the redo gives back.
TEST(ImageUndo, LivePixelsWrittenAfterAnUndoLeaveTheRedoAlone)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the cases below must be lambdas without captures; all they
        // need comes in through the image.
        void (*write)(Image&);
    };
    const Case cases[] = {
        {"cleared whole, then painted",
         [](Image& image) {
             ilWQMImage* live = image.getWQMImage(false).get();
             const ilTile b = live->getBounds();
             const uint8_t none[4] = {0, 0, 0, 0};
             // The fill value has one byte per channel, and the tile is the image's whole bounds,
             // so every page with pixels is overwritten.
             live->fillTile3D(b.x, b.y, 0, b.nx, b.ny, 1, none);
             paint(image, false, 10, 10, 0xFF777777u);
         }},
        {"cleared by the image, then painted",
         [](Image& image) {
             image.clearImage();
             paint(image, false, 10, 10, 0xFF777777u);
         }},
        {"cleared in part, then painted",
         [](Image& image) {
             const uint8_t none[4] = {0, 0, 0, 0};
             // The 64 by 64 block covers the mark at (10, 10) but not the one at (200, 40), so one
             // page is cleared in part and another is left alone.
             image.getWQMImage(false)->fillTile3D(0, 0, 0, 64, 64, 1, none);
             paint(image, false, 20, 20, 0xFF777777u);
         }},
        {"painted over the marks",
         [](Image& image) {
             paint(image, false, 10, 10, 0u);
             paint(image, false, 200, 40, 0u);
         }},
        {"through locked pages",
         [](Image& image) {
             ilWQMImage* live = image.getWQMImage(false).get();
             // With pages 128 pixels wide, (10, 10) falls on the page at (0, 0) and (200, 40) on
             // the one at (128, 0), so the two requests name two different pages.
             ilLockRequest requests[2];
             requests[0].x = 10, requests[0].y = 10;
             requests[1].x = 200, requests[1].y = 40;
             ASSERT_EQ(live->lockPageSet(requests, 512, 2), ilStatusOk);
             // Each request has its own status, so a page is touched only if its own lock
             // succeeded and it has data. The memset covers one page: 128 * 128 pixels of 4 bytes,
             // 65536 bytes.
             for (ilLockRequest& r : requests)
                 if (r.status == ilStatusOk && r.page && r.page->data)
                     std::memset(r.page->data, 0, 128 * 128 * 4);
             // Hands back the same requests that were locked; the pages must not be written
             // through these pointers afterwards.
             live->unlockPageSet(requests, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A document for each case, so the writes and undo steps of one cannot affect the next.
        dmtest::UndoDoc d;
        epKernel::Transaction* t = d.start("create");
        kr::Reference<Image> image = Image::create(d.group.get(), 6);
        d.end(t);
        t = d.start("first pixels");
        paint(*image, false, 10, 10, 0xFF0000FFu);
        // This mark lies on a page the stroke does not touch. It must still come back after the
        // redo, even when the write in between has cleared the whole image.
        paint(*image, false, 300, 300, 0xFF0000FFu);
        d.end(t);
        t = d.start("stroke");
        image->transactWQMImage();
        paint(*image, false, 10, 10, 0xFF00FF00u);
        paint(*image, false, 200, 40, 0xFFFF0000u);
        d.end(t);

        ASSERT_TRUE(d.undo());
        // Runs between undo and redo with no transaction open, so the redo step is still there to
        // be given back.
        c.write(*image);
        ASSERT_TRUE(d.redo());
        EXPECT_EQ(pixelAt(*image, false, 10, 10), 0xFF00FF00u);
        EXPECT_EQ(pixelAt(*image, false, 200, 40), 0xFFFF0000u);
        EXPECT_EQ(pixelAt(*image, false, 300, 300), 0xFF0000FFu);
    }
}

// An undo draws again where the step changed pixels: a page the step wrote
// with the pixels it had is not among them, also when the page cache has
// sent its pages to the swap file.
TEST(ImageUndo, UndoDamagesOnlyThePagesWhosePixelsChanged)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    // Declared outside the loop, so it stays in place for both runs.
    dmtest::SmallMemoryHost budget(cache);
    for (const bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "pages swapped out" : "pages in memory");
        // A page of three pages' width, so that its damage is kept.
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("set up");
        // 384 is three pages of 128 pixels, one for each case: a page that is changed, one written
        // with equal pixels, and one left alone.
        d.doc->setSize(384, 128);
        d.root->createDefaultLayers(false, false);
        epKernel::Instance* layer = d.root->createPaintLayer(-1, d.root->getChannelMode());
        Image* image = epIllustration::PaintLayer::getPaintLayer(layer)->getPaintImg();
        d.end(t);
        // Checked only after the transaction has ended, because a failed ASSERT returns from the
        // test at once.
        ASSERT_NE(image, nullptr);
        t = d.start("first pixels");
        image->transactWQMImage();
        // Paints a diagonal through each page, each pixel holding its own x coordinate. At k = 0,
        // i = 5 the value is 0xff000005, which the undo must restore; at k = 1, i = 7 it is
        // 0xff000000 | 135.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 128; ++i)
                paint(*image, false, 128 * k + i, i, 0xff000000u | uint32_t(k * 128 + i));
        d.end(t);
        t = d.start("stroke");
        image->transactWQMImage();
        paint(*image, false, 5, 5, 0xff00ff00u);
        // Written, but with the pixel it had.
        paint(*image, false, 128 + 7, 7, 0xff000000u | uint32_t(128 + 7));
        d.end(t);
        if (crowded) {
            // 24 MiB of other pages, written after these.
            kr::TempReference<ilSmartImage> other = new ilSmartImage(NullPixel);
            // 384 pages of 64 KiB, laid out 24 across and 16 down. As 37 and 128 have no common
            // factor, (i * 37) % 128 takes each row of a page once, scattering the pixels over the
            // page.
            for (int p = 0; p < 384; ++p)
                for (int i = 0; i < 128; ++i)
                    other->SetPixelExp(128 * (p % 24) + i, 128 * (p / 24) + (i * 37) % 128,
                                       0xff000000u | uint32_t(p * 128 + i));
            // Makes sure that the page really has left memory; otherwise this run would only
            // repeat the first one.
            ASSERT_FALSE(smart(image->getWQMImage(false).get())->FindPageFromOrigin(128, 0, 0)->IsInMemory());
        }
        // Clears the damage left by the set-up, so that what is found afterwards comes from the
        // undo alone.
        image->resetDamageTile();
        ASSERT_TRUE(d.undo());
        const ilTileManager& damage = image->getExpandedDamageTile();
        // x = 5 is on the changed page, x = 135 on the page written with equal pixels, and x = 265
        // on the page that was not written. Only the first may be damaged.
        EXPECT_TRUE(damage.isIncluded(5, 5));
        EXPECT_FALSE(damage.isIncluded(128 + 7, 7));
        EXPECT_FALSE(damage.isIncluded(256 + 9, 9));
        EXPECT_EQ(pixelAt(*image, false, 5, 5), 0xff000005u);
        image->resetDamageTile();
        // Redo follows the same rule as undo, so the page with equal pixels stays out of the
        // damage here too.
        ASSERT_TRUE(d.redo());
        EXPECT_TRUE(image->getExpandedDamageTile().isIncluded(5, 5));
        EXPECT_FALSE(image->getExpandedDamageTile().isIncluded(128 + 7, 7));
        EXPECT_EQ(pixelAt(*image, false, 5, 5), 0xff00ff00u);
    }
}

TEST(ImageUndo, SnapshotsKeepTheSourceKindAndChannels)
{
    // A memory image snapshots as a memory image of its size; a target of
    // another channel count is replaced.
    kr::TempReference<ilWQMImage> source(new ilMemoryImg(ilSize(8, 4, 1), ilTypeUChar, ilOrderInterleaved));
    ilPixel seven(ilTypeUChar, 1);
    seven.setElem(7, 0);
    source->setPixel(3, 2, seven);
    kr::TempReference<ilWQMImage> target;
    // The target starts empty, so the call has to create it, and as a copy: were the source itself
    // handed over, later writes to it would change the snapshot.
    epIllustration::setImageData(source, target);
    ASSERT_NE(ilMemoryImg::As_ilMemoryImg(target.get()), nullptr);
    EXPECT_NE(target.get(), source.get());
    ilPixel read;
    target->getPixel(3, 2, read);
    EXPECT_EQ(read.getElem(0), 7.0);

    kr::TempReference<ilWQMImage> four(new ilSmartImage(NullPixel));
    ilWQMImage* old = four.get();
    // The target has four channels and the source one, so its pixels cannot be reused in place;
    // the object is replaced and ends up with one channel.
    epIllustration::setImageData(source, four);
    EXPECT_NE(four.get(), old);
    EXPECT_EQ(four->getCsize(), 1);

    kr::TempReference<ilWQMImage> none;
    // An empty source does not empty the target: the earlier snapshot stays.
    epIllustration::setImageData(none, target);
    EXPECT_FALSE(target.isNull());
}

// ---- proxy mode -------------------------------------------------------------------------

TEST(ImageProxy, PreviewPaintsACopyAndLeavesTheRecord)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    paint(*image, false, 1, 1, 0xFF112233u);

    epKernel::Transaction* t = d.start("preview");
    // Switching proxy mode on is not an undoable change; even inside a transaction it leaves no
    // record.
    image->setProxyMode(true);
    EXPECT_EQ(image->getTxnState(), nullptr);
    ilWQMImage* real = image->getWQMImage(true).get();
    ilWQMImage* preview = image->getWQMImage(false).get();
    EXPECT_NE(real, preview);
    // In proxy mode rasterImage() still names the real image; the preview is reached only through
    // getWQMImage(false).
    EXPECT_EQ(image->rasterImage(), real);
    // The preview starts out with the real pixels, not empty.
    EXPECT_EQ(pixelAt(*image, false, 1, 1), 0xFF112233u);
    paint(*image, false, 1, 1, 0xFFFFFFFFu);
    paint(*image, false, 50, 50, 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*image, true, 1, 1), 0xFF112233u);
    EXPECT_EQ(pixelAt(*image, true, 50, 50), 0u);
    EXPECT_EQ(image->getTxnState(), nullptr);

    // Restoring the painted tiles copies the real pixels back and damages them.
    image->refreshProxyImage(tiles(0, 0, 64, 64));
    // The refresh writes into the existing preview, so pointers to it remain usable.
    EXPECT_EQ(image->getWQMImage(false).get(), preview);
    EXPECT_EQ(pixelAt(*image, false, 1, 1), 0xFF112233u);
    EXPECT_EQ(pixelAt(*image, false, 50, 50), 0u);
    EXPECT_TRUE(sameTiles(image->getViewableDamageTile(), tiles(0, 0, 64, 64)));
    d.end(t);

    // Leaving proxy mode makes both forms of getWQMImage give the real image again.
    image->setProxyMode(false);
    EXPECT_EQ(image->getWQMImage(false).get(), real);
}

// ---- clearing and copying ---------------------------------------------------------------

TEST(ImageClear, ClearingFillsAndOnlyTheWholeClearDamages)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    paint(*image, false, 2, 2, 0xFFFFFFFFu);
    paint(*image, false, 200, 2, 0xFFFFFFFFu);
    // Covers the mark at (2, 2) but not the one at (200, 2), so the clear must stop at the edge of
    // the tile.
    const ilTile left(0, 0, 0, 100, 100, 1);
    image->clearImage(&left);
    EXPECT_EQ(pixelAt(*image, false, 2, 2), 0u);
    EXPECT_EQ(pixelAt(*image, false, 200, 2), 0xFFFFFFFFu);
    // Clearing by tile adds no damage, so a caller who needs a redraw has to add it.
    EXPECT_FALSE(image->isDamaged());

    // Read before the clear, since the damage has to cover the area that held pixels, whatever the
    // bounds are afterwards.
    const ilTile bounds = image->getWQMImage(false)->getBounds();
    image->clearImage();
    EXPECT_EQ(pixelAt(*image, false, 200, 2), 0u);
    EXPECT_TRUE(sameTiles(image->getViewableDamageTile(), ilTileManager(bounds)));

    // A new image drops the pixels and the damage.
    ilWQMImage* old = image->rasterImage();
    image->newImage();
    EXPECT_NE(image->rasterImage(), old);
    EXPECT_FALSE(image->isDamaged());
}

TEST(ImageClear, UnreadableFileChangesNothing)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    EXPECT_FALSE(image->importFile(dmtest::wide("/nonexistent/picture.png")));
    // A failed import returns before a raster image is made, so the image is as empty as when it
    // was created.
    EXPECT_EQ(image->rasterImage(), nullptr);
    EXPECT_FALSE(image->isDamaged());
}

TEST(ImageClear, CopyFromPlacesTheBlockAndSkipsItself)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> image = Image::create(d.group.get(), 6);
    kr::TempReference<ilWQMImage> source(new ilSmartImage(NullPixel));
    smart(source.get())->SetPixelExp(20, 30, 0xFF445566u);
    // The last two arguments are the point of the source that lands on the tile's corner. The mark
    // at (20, 30) is 5 right and 5 below (15, 25), so it arrives at (105, 105).
    image->copyImageFrom(source, ilTile(100, 100, 0, 16, 16, 1), 15, 25);
    EXPECT_EQ(pixelAt(*image, false, 105, 105), 0xFF445566u);
    EXPECT_FALSE(image->isDamaged());
    kr::TempReference<ilWQMImage> self = image->getWQMImage(false);
    // Copying from (100, 100) to (0, 0) would bring the mark at (105, 105) to (5, 5). That point
    // stays empty, because an image given as its own source is skipped.
    image->copyImageFrom(self, ilTile(0, 0, 0, 16, 16, 1), 100, 100);
    EXPECT_EQ(pixelAt(*image, false, 5, 5), 0u);
}

// ---- damage -----------------------------------------------------------------------------

TEST(ImageDamage, EmptySetsDoNothingAndEitherListCounts)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    b->shareDamageTileWith(a.get());
    AppearanceCounter n;
    n.listen(*a);
    n.listen(*b);
    a->addDamageTile(ilTileManager());
    // The second set holds a tile of zero width, which must count as empty just like a set with no
    // tiles, and so raise no notice.
    a->addDamageTile(ilTileManager(), tiles(0, 0, 0, 5));
    EXPECT_EQ(n.of(*a), 0);
    EXPECT_EQ(n.of(*b), 0);
    EXPECT_FALSE(a->isDamaged());

    // With two arguments each list takes just its own set: the expanded list stays empty and is
    // not filled from the viewable one.
    a->addDamageTile(tiles(0, 0, 8, 8), ilTileManager());
    EXPECT_EQ(n.of(*a), 1);
    EXPECT_EQ(n.of(*b), 1);
    EXPECT_TRUE(a->getExpandedDamageTile().isEmpty());
    EXPECT_TRUE(sameTiles(b->getViewableDamageTile(), tiles(0, 0, 8, 8)));

    kr::Reference<Image> c = Image::create(d.group.get(), 6);
    // The reverse case: expanded damage alone leaves the viewable list empty, yet the image
    // reports itself damaged.
    c->addDamageTile(ilTileManager(), tiles(1, 1, 4, 4));
    EXPECT_TRUE(c->getViewableDamageTile().isEmpty());
    EXPECT_TRUE(c->isDamaged());
}

TEST(ImageDamage, SharingGivesOneNoticeAtTheOtherImage)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    a->addDamageTile(tiles(0, 0, 4, 4));
    // Sharing also hands over the damage already there, so b holds the tile that a was given
    // before the call.
    b->shareDamageTileWith(a.get());
    EXPECT_TRUE(sameTiles(b->getViewableDamageTile(), a->getViewableDamageTile()));
    AppearanceCounter n;
    n.listen(*a);
    n.listen(*b);
    a->addDamageTile(tiles(100, 100, 20, 10), tiles(90, 90, 40, 30));
    EXPECT_EQ(n.of(*a), 1);
    EXPECT_EQ(n.of(*b), 1);
    EXPECT_TRUE(sameTiles(b->getViewableDamageTile(), a->getViewableDamageTile()));
    EXPECT_TRUE(sameTiles(b->getExpandedDamageTile(), a->getExpandedDamageTile()));

    // Resetting one leaves the other's lists.
    b->resetDamageTile();
    EXPECT_FALSE(b->isDamaged());
    EXPECT_TRUE(a->isDamaged());
    // The reset at b sends a no appearance notice; its count is still the one from the add.
    EXPECT_EQ(n.of(*a), 1);
}

// The two lists start out as one; each must still follow its own damage once they part.
TEST(ImageDamage, ListsPartWhenTheirDamageDiffersAndJoinAfterAReset)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    a->addDamageTile(tiles(0, 0, 8, 8));
    // The two-argument add is what parts the lists; an add with one argument puts the same tiles
    // into both.
    a->addDamageTile(tiles(4, 4, 8, 8), tiles(2, 2, 12, 12));
    a->addDamageTile(tiles(50, 50, 4, 4));
    ilTileManager viewable = tiles(0, 0, 8, 8);
    viewable.appendTile(tiles(4, 4, 8, 8));
    viewable.appendTile(tiles(50, 50, 4, 4));
    ilTileManager expanded = tiles(0, 0, 8, 8);
    expanded.appendTile(tiles(2, 2, 12, 12));
    expanded.appendTile(tiles(50, 50, 4, 4));
    EXPECT_TRUE(sameTiles(a->getViewableDamageTile(), viewable));
    EXPECT_TRUE(sameTiles(a->getExpandedDamageTile(), expanded));
    EXPECT_FALSE(sameTiles(viewable, expanded));

    // Another image's lists passed on as they stand, one object for both while they are equal.
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    b->addDamageTile(tiles(20, 20, 5, 5));
    kr::Reference<Image> c = Image::create(d.group.get(), 6);
    // b's two lists are equal and a's are not, so c first takes a pair that is one and then a pair
    // that has parted.
    c->addDamageTile(b->getViewableDamageTile(), b->getExpandedDamageTile());
    c->addDamageTile(a->getViewableDamageTile(), a->getExpandedDamageTile());
    ilTileManager cv = tiles(20, 20, 5, 5), ce = tiles(20, 20, 5, 5);
    cv.appendTile(viewable);
    ce.appendTile(expanded);
    EXPECT_TRUE(sameTiles(c->getViewableDamageTile(), cv));
    EXPECT_TRUE(sameTiles(c->getExpandedDamageTile(), ce));

    a->resetDamageTile();
    EXPECT_FALSE(a->isDamaged());
    // After the reset an add with one argument must reach both lists again, with nothing left of
    // the earlier tiles.
    a->addDamageTile(tiles(30, 30, 2, 2));
    EXPECT_TRUE(sameTiles(a->getViewableDamageTile(), tiles(30, 30, 2, 2)));
    EXPECT_TRUE(sameTiles(a->getExpandedDamageTile(), tiles(30, 30, 2, 2)));
}

// A shared pair stays apart at the receiver once the sender's lists part.
TEST(ImageDamage, ASharedImageFollowsBothListsAfterTheyPart)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    b->shareDamageTileWith(a.get());
    a->addDamageTile(tiles(0, 0, 4, 4));
    // Added at b although b was the one that asked to share: damage travels both ways between a
    // sharing pair.
    b->addDamageTile(tiles(10, 10, 4, 4), tiles(8, 8, 8, 8));
    a->addDamageTile(tiles(40, 0, 4, 4));
    for (Image* i : {a.get(), b.get()}) {
        ilTileManager v = tiles(0, 0, 4, 4), e = tiles(0, 0, 4, 4);
        v.appendTile(tiles(10, 10, 4, 4));
        e.appendTile(tiles(8, 8, 8, 8));
        v.appendTile(tiles(40, 0, 4, 4));
        e.appendTile(tiles(40, 0, 4, 4));
        EXPECT_TRUE(sameTiles(i->getViewableDamageTile(), v));
        EXPECT_TRUE(sameTiles(i->getExpandedDamageTile(), e));
    }
}

TEST(ImageDamage, ChainsPassOnwardNeverBack)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    kr::Reference<Image> c = Image::create(d.group.get(), 6);
    a->shareDamageTileWith(b.get());
    b->shareDamageTileWith(c.get());
    AppearanceCounter n;
    n.listen(*a);
    n.listen(*b);
    n.listen(*c);
    // The tile starts at a and reaches c through b. One notice each shows that b does not send it
    // back to a, which would count twice or go round without end.
    a->addDamageTile(tiles(0, 0, 16, 16));
    EXPECT_EQ(n.of(*a), 1);
    EXPECT_EQ(n.of(*b), 1);
    EXPECT_EQ(n.of(*c), 1);
    EXPECT_TRUE(sameTiles(c->getViewableDamageTile(), tiles(0, 0, 16, 16)));
    EXPECT_TRUE(sameTiles(c->getExpandedDamageTile(), tiles(0, 0, 16, 16)));

    // The same from the far end: c reaches a through b, again with a single notice for each image.
    c->addDamageTile(tiles(300, 0, 8, 8));
    EXPECT_EQ(n.of(*a), 2);
    EXPECT_EQ(n.of(*b), 2);
    EXPECT_EQ(n.of(*c), 2);
    EXPECT_TRUE(sameTiles(a->getViewableDamageTile(), c->getViewableDamageTile()));

    // The sharing ends with either image.
    c = nullptr;
    a->addDamageTile(tiles(500, 0, 8, 8));
    EXPECT_TRUE(sameTiles(b->getViewableDamageTile(), a->getViewableDamageTile()));
}

// A painter asks what others added since it looked: each add is told
// apart from the kept union, a reset of the union (the view took it) keeps
// it, and what the image can no longer tell is said so.
TEST(ImageDamage, AddsSinceACountAreToldUntilTooManyOrShared)
{
    dmtest::UndoDoc d;
    kr::Reference<Image> a = Image::create(d.group.get(), 6);
    a->addDamageTile(tiles(0, 0, 8, 8));
    // One add has been made so far, so the count is 1; the cases below reckon from it.
    const uint64_t looked = a->damageAdds();
    a->addDamageTile(tiles(100, 0, 4, 4));
    a->resetDamageTile();
    // The viewable and expanded sets differ on purpose: the answers below contain the 6 by 6 tile,
    // so what is told is the expanded damage.
    a->addDamageTile(tiles(0, 0, 1, 1), tiles(200, 0, 6, 6));
    const struct {
        const char* name;
        uint64_t since;
        bool told;
        ilTileManager want;
    } cases[] = {
        {"nothing since now", a->damageAdds(), true, ilTileManager()},
        {"the last", looked + 1, true, tiles(200, 0, 6, 6)},
        {"the last two, the reset between", looked, true, [] {
             ilTileManager m = tiles(100, 0, 4, 4);
             m.appendTile(tiles(200, 0, 6, 6));
             return m;
         }()},
        {"all three", 0, true, [] {
             ilTileManager m = tiles(0, 0, 8, 8);
             m.appendTile(tiles(100, 0, 4, 4));
             m.appendTile(tiles(200, 0, 6, 6));
             return m;
         }()},
        {"a count not reached", a->damageAdds() + 1, false, ilTileManager()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case; when the image cannot tell, the set must come back empty.
        ilTileManager got;
        EXPECT_EQ(a->damageAddedSince(c.since, got), c.told);
        EXPECT_TRUE(sameTiles(got, c.want));
    }

    // Damage that only asks readers to read again is kept but not counted.
    const uint64_t before = a->damageAdds();
    a->addReadAgainDamageTile(tiles(300, 300, 10, 10));
    EXPECT_EQ(a->damageAdds(), before);
    // The tile spans 300 to 309 both ways, so (305, 305) lies inside it.
    EXPECT_TRUE(a->getExpandedDamageTile().isIntersected(ilTile(305, 305, 0, 1, 1, 1)));
    ilTileManager none;
    EXPECT_TRUE(a->damageAddedSince(before, none));
    EXPECT_TRUE(none.isEmpty());

    // Long after, the first adds are forgotten: the image says it cannot tell.
    for (int i = 0; i < 40; ++i)
        a->addDamageTile(tiles(10 * i, 50, 2, 2));
    ilTileManager lost;
    // The count from the start of the test now lies too far back. The false answer tells a reader
    // that the empty set is not proof that nothing was added.
    EXPECT_FALSE(a->damageAddedSince(looked, lost));
    ilTileManager recent;
    // Going back two counts gives the adds for i = 38 and i = 39, whose tiles start at x = 380 and
    // x = 390.
    EXPECT_TRUE(a->damageAddedSince(a->damageAdds() - 2, recent));
    EXPECT_TRUE(sameTiles(recent, [] {
        ilTileManager m = tiles(380, 50, 2, 2);
        m.appendTile(tiles(390, 50, 2, 2));
        return m;
    }()));

    // Damage taken from a sharing image comes whole: nothing before it is told.
    kr::Reference<Image> b = Image::create(d.group.get(), 6);
    b->shareDamageTileWith(a.get());
    const uint64_t shared = a->damageAdds();
    b->addDamageTile(tiles(0, 400, 4, 4));
    ilTileManager fromB;
    // The add was made at b, so a cannot tell it apart from older damage and refuses a count taken
    // before it; asking from the present count works again.
    EXPECT_FALSE(a->damageAddedSince(shared, fromB));
    EXPECT_TRUE(a->damageAddedSince(a->damageAdds(), fromB));
}
