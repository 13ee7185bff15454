// Brush definitions: the stored brush type of every revision, saving and
// opening, the icon image's undo, copies, stamps made from stamp images and
// textures, tips, the layer's index of definitions and the resource names
// brushes load.
#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushResourceManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "ValueTypeTestUtil.h"

using epIllustration::BrushDefinition;
using epIllustration::BrushDefinitionManager;
using epIllustration::BrushParams;
using epIllustration::BrushResourceManager;
using epIllustration::BrushTipDefinition;
using epIllustration::Image;

namespace {

// A w by h picture of c channels; byte k of pixel (x, y) is pick(x, y, k).
template <class Pick>
kr::TempReference<ilZTMemoryImg> picture(int w, int h, int c, Pick pick)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved));
    auto* p = static_cast<uint8_t*>(m->getDataPtr());
    // Channels of a pixel lie side by side, rows top to bottom. In a picture 3 wide with 4
    // channels, channel 0 of pixel (2, 1) is byte (1 * 3 + 2) * 4 = 20. Values from pick are cut
    // to a byte, so 256 becomes 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                p[(size_t(y) * w + x) * c + k] = uint8_t(pick(x, y, k));
    return m;
}

// The channel count is given apart from the raster, so callers must pass the number they gave
// picture(). The image starts without a group, which lets tests see whether a definition or tip
// puts it in one.
kr::Reference<Image> imageOf(kr::TempReference<ilZTMemoryImg> raster, int channels)
{
    kr::Reference<Image> image = Image::create(nullptr, 6);
    image->setNumChannel(channels);
    image->setWQMImage(kr::TempReference<ilWQMImage>(raster.get()), false);
    return image;
}

// A definition whose stamp is one image, as the concrete kinds keep theirs.
class StampedDefinition : public BrushDefinition {
public:
    // Types are registered before the object is built, so a test that uses only this class needs
    // no registration of its own.
    static kr::Reference<StampedDefinition> make()
    {
        brushtest::registerBrushTypes();
        return kr::Reference<StampedDefinition>(new StampedDefinition());
    }
    // Both ways of setting a stamp end here, the base's raster overload included, so the counter
    // shows how often an image was handed over, null ones too. Dropping the stamp object makes the
    // next updateStamp() build its source from the new image.
    void setStampImage(kr::Reference<Image> image) override
    {
        ++handed;
        m_image = image;
        setStampObj(kr::Reference<ImagePaintObj>());
    }
    using BrushDefinition::setStampImage;
    kr::Reference<Image> getStampImage() const override { return m_image; }
    // Returns a reference to the public member below, so a test changes the texture name by
    // assigning that member directly.
    const krString::IString& getStampTexture() const override { return texture; }
    krString::IString texture;
    int handed = 0;

private:
    kr::Reference<Image> m_image;
};

// The pointer is borrowed from the source, so the caller has to keep the source alive while using
// it. Passing a temporary is fine only for a comparison with null.
ilImage* sourceImage(const kr::Reference<ImagePaintObj>& source)
{
    return source.isNull() ? nullptr : source->image(0, 0).get();
}

}  // namespace

// ---- stored brush type ---------------------------------------------------------------

TEST(BrushDefinitionStore, BrushTypeOfEveryRevision)
{
    brushtest::registerBrushTypes();
    struct Case {
        // In these cases revisions 1 and 2 store the type alone, with 16 read as 17 and 18 as 19,
        // while 15 and 3 stay. Revision 3 puts another integer first: after a 1 the type 16 is
        // kept as it is; after a 2 the type stays 0 and nothing more is consumed, so the following
        // read returns 16.
        int revision;
        std::vector<int32_t> stored;
        int32_t type;
        int32_t next;  // the integer that follows, read after the member
    } cases[] = {
        {1, {15, 77}, 15, 77}, {1, {16, 77}, 17, 77}, {2, {18, 77}, 19, 77}, {2, {3, 77}, 3, 77},
        {3, {1, 16, 77}, 16, 77}, {3, {2, 16, 77}, 0, 16},
    };
    for (const Case& c : cases) {
        // Names the failing case by one number: revision 3 whose first stored integer is 2 shows
        // as 302.
        SCOPED_TRACE(c.revision * 100 + c.stored[0]);
        vttest::ProbeFile file;
        file.write([&](epKernel::PFBinWriteInterface& w) {
            for (int32_t v : c.stored)
                w.writeInt(v);
        });
        kr::Reference<BrushDefinition> d = BrushDefinition::create(nullptr, 0);
        // No case expects -1, so a read that never happens cannot pass for a right one.
        int32_t next = -1;
        EXPECT_TRUE(file.read([&](epKernel::PFBinReadInterface& r) {
            // The integer read straight after shows how much the member consumed. Taking one too
            // many or too few would shift whatever follows it in a stored record.
            d->_io_readBrushTypeData(&r, c.revision);
            r.readInt(next);
        }));
        EXPECT_EQ(d->getBrushType(), c.type);
        EXPECT_EQ(next, c.next);
    }
}

TEST(BrushDefinitionStore, SavedDefinitionOpensWithEveryMember)
{
    brushtest::registerBrushTypes();
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/definition.ils";
    dmtest::UndoDoc d;
    // Layers write the definitions their strokes name; a root member
    // stands in for that here.
    kr::Reference<BrushDefinition> def = BrushDefinition::create(nullptr, 2);
    def->setGroupOwns(true);
    d.group->addEntity(kr::Reference<epKernel::Entity>(def.get()), true);
    def->setGuid("0a0b0c0d-00000001-00000002-00000003");
    def->setBrushName("Marker");
    def->setBrushType(19);
    def->setIcon(krString::IString(u"Marker.png"));
    def->setStampMode(BrushDefinition::eTexture);
    kr::Reference<Image> icon = imageOf(picture(3, 2, 4, [](int x, int y, int k) { return x * 10 + y + k; }), 4);
    // Asks for the raster to be stored with the image; the pixel check after opening depends on
    // it.
    icon->setNeedPersistWQMImage(true);
    def->setIconImage(icon);
    // The icon was created without a group, so its membership here comes from setIconImage() on a
    // definition that is already in one. That is why the definition joins the group first.
    ASSERT_EQ(icon->getMembership(), d.group.get());
    // The opened document holds new objects, so the definition is found again by this id and not
    // by pointer.
    const uint64_t id = def->getId();
    ASSERT_TRUE(d.saveAs(path));

    dmtest::Opened o = dmtest::open(path, d.group->getId());
    ASSERT_NE(o.group, nullptr);
    auto* read = BrushDefinition::getAsBrushDefinition(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->getGuid().asChar()), "0a0b0c0d-00000001-00000002-00000003");
    EXPECT_EQ(std::string(read->getBrushName().asChar()), "Marker");
    EXPECT_EQ(read->getBrushType(), 19);
    EXPECT_EQ(dmtest::utf8(read->getIcon()), "Marker.png");
    EXPECT_EQ(read->getStampMode(), BrushDefinition::eTexture);
    ASSERT_FALSE(read->getIconImage().isNull());
    kr::TempReference<ilWQMImage> pixels = read->getIconImage()->getWQMImage(true);
    ASSERT_FALSE(pixels.isNull());
    ilPixel px;
    pixels->getPixel(2, 1, px);
    // Pixel (2, 1), channel 0, was written as 2 * 10 + 1 + 0 = 21.
    EXPECT_EQ(int(px.getElem(0)), 21);
}

// ---- icon image and undo -------------------------------------------------------------

// The definition held the only count of the old icon: undo must still find it.
TEST(BrushDefinitionUndo, UndoBringsBackAnIconNothingElseHeld)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc d;
    // No group: the definition alone holds its icons.
    kr::Reference<BrushDefinition> def = BrushDefinition::create(nullptr, 2);
    // Set outside a transaction, so this icon is the state that undo has to return to. The
    // temporary reference dies with the statement and leaves the definition as its holder.
    def->setIconImage(imageOf(picture(2, 2, 4, [](int, int, int) { return 11; }), 4));
    // Cleared so that the dirty flag checked later can only come from the change inside the
    // transaction.
    def->setDirty(false);
    kr::Reference<Image> second = imageOf(picture(2, 2, 4, [](int, int, int) { return 22; }), 4);
    {
        epKernel::Transaction* t = d.start("second icon");
        def->setIconImage(second);
        // Setting the same icon again within the transaction must not replace the recorded old
        // value; otherwise the single undo below would bring back 22 instead of 11.
        def->setIconImage(second);
        d.end(t);
    }
    // Gives up the test's own count, so that redo has to find the second icon without help from
    // here.
    second = kr::Reference<Image>();
    EXPECT_TRUE(def->isDirty());
    // Fetches the icon afresh at each call, because undo and redo exchange the image object and
    // not its pixels.
    auto firstByte = [&] {
        ilPixel px;
        def->getIconImage()->getWQMImage(true)->getPixel(0, 0, px);
        return int(px.getElem(0));
    };
    EXPECT_EQ(firstByte(), 22);
    ASSERT_TRUE(d.undo());
    ASSERT_FALSE(def->getIconImage().isNull());
    EXPECT_EQ(firstByte(), 11);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(firstByte(), 22);
}

TEST(BrushDefinitionCopy, DeepCopyClonesTheIconIntoTheTargetGroup)
{
    brushtest::registerBrushTypes();
    // Two documents, so that a copy made for the second group can be told from one that stayed in
    // the first.
    dmtest::UndoDoc a, b;
    kr::Reference<BrushDefinition> def = BrushDefinition::create(a.group.get(), 2);
    def->setGuid("g");
    def->setBrushType(3);
    def->setStampMode(BrushDefinition::eShape);
    def->setIconImage(imageOf(picture(2, 2, 4, [](int, int, int) { return 5; }), 4));
    BrushDefinitionManager manager;
    def->setBrushDefnMgr(&manager);

    // The context names both the entity to copy and the group the copy is meant for, and the clone
    // call below has to be given the same entity.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(def.get(), b.group.get());
    kr::Reference<BrushDefinition> copy(BrushDefinition::getAsBrushDefinition(def->clone(context).get()));
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(std::string(copy->getGuid().asChar()), "g");
    EXPECT_EQ(copy->getBrushType(), 3);
    EXPECT_EQ(copy->getStampMode(), BrushDefinition::eShape);
    // The copy starts clean although several setters had run on the original.
    EXPECT_FALSE(copy->isDirty());
    EXPECT_EQ(copy->getBrushDefnMgr(), &manager);
    ASSERT_FALSE(copy->getIconImage().isNull());
    // A deep copy has an icon object of its own, so replacing or editing one definition's icon
    // leaves the other's alone.
    EXPECT_NE(copy->getIconImage().get(), def->getIconImage().get());
    EXPECT_TRUE(copy->getStampObj().isNull());
    // The manager is declared after the original, so it is destroyed first. Both definitions are
    // detached here, before it goes, since they were given the pointer without being registered.
    def->setBrushDefnMgr(nullptr);
    copy->setBrushDefnMgr(nullptr);
}

// ---- stamps --------------------------------------------------------------------------

TEST(BrushDefinitionStamps, WideStampsComeDownToTheStampWidth)
{
    // The source is a square whose side is the picture's width, at most 512. A 300 by 8 picture
    // gives 300 by 300, and both 1000 by 8 and 40000 by 8 give 512 by 512.
    struct Case {
        int width;
        int sourceWidth;
    } cases[] = {{1000, 512}, {512, 512}, {300, 300}, {40000, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        kr::Reference<StampedDefinition> d = StampedDefinition::make();
        d->setStampMode(BrushDefinition::eShape);
        kr::Reference<ImagePaintObj> source =
            d->getImagePaintObj(imageOf(picture(c.width, 8, 1, [](int x, int, int) { return x & 255; }), 1));
        // Fatal, because the two checks below dereference the image.
        ASSERT_NE(sourceImage(source), nullptr);
        EXPECT_EQ(sourceImage(source)->getWidth(), c.sourceWidth);
        EXPECT_EQ(sourceImage(source)->getHeight(), c.sourceWidth);
    }
}

TEST(BrushDefinitionStamps, ChannelsFollowTheStampMode)
{
    kr::Reference<StampedDefinition> d = StampedDefinition::make();
    // Colour channels hold 99 and only alpha carries the position, so the value read back tells
    // which channel the shape was made from.
    auto four = imageOf(picture(4, 4, 4, [](int x, int y, int k) { return k == 3 ? 10 * x + y : 99; }), 4);
    auto one = imageOf(picture(4, 4, 1, [](int x, int y, int) { return 10 * x + y; }), 1);
    auto three = imageOf(picture(4, 4, 3, [](int, int, int) { return 1; }), 3);
    auto byteAt = [](ilImage* image, int x, int y, int k) {
        ilPixel px;
        image->getPixel(x, y, px);
        return int(px.getElem(k));
    };

    d->setStampMode(BrushDefinition::eShape);
    // Keeps the source alive while the bare image pointer is in use. Assigning it again for the
    // texture ends the use of the shape pointer.
    kr::Reference<ImagePaintObj> held = d->getImagePaintObj(four);
    ilImage* shape = sourceImage(held);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getCsize(), 1);
    // At (3, 2) alpha is 10 * 3 + 2 = 32. A shape taken from a colour channel would read 99.
    EXPECT_EQ(byteAt(shape, 3, 2, 0), 32);

    d->setStampMode(BrushDefinition::eTexture);
    held = d->getImagePaintObj(one);
    ilImage* texture = sourceImage(held);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getCsize(), 4);
    // A one-channel image becomes a texture with its values in alpha and black as the colour: 0 in
    // channel 0 and 32 in channel 3.
    EXPECT_EQ(byteAt(texture, 3, 2, 0), 0);
    EXPECT_EQ(byteAt(texture, 3, 2, 3), 32);
    // Three channels give no source in texture mode, so callers have to be ready for null even
    // when an image is set.
    EXPECT_EQ(sourceImage(d->getImagePaintObj(three)), nullptr);

    d->setStampMode(BrushDefinition::eNoStamp);
    // The four-channel image that made a shape above gives nothing once the mode is no stamp: the
    // mode decides before the image does.
    EXPECT_EQ(sourceImage(d->getImagePaintObj(four)), nullptr);
}

TEST(BrushDefinitionStamps, UpdateStampCachesTheSourceUntilTheModeChanges)
{
    kr::Reference<StampedDefinition> d = StampedDefinition::make();
    d->setStampImage(imageOf(picture(8, 8, 1, [](int, int, int) { return 200; }), 1));
    d->setStampMode(BrushDefinition::eShape);
    kr::Reference<BrushParams> p = BrushParams::create();
    // Builds the source from the stamp image, keeps it on the definition and hands the same object
    // to the parameter block. In shape mode it fills the shape slot and leaves the texture slot
    // null.
    d->updateStamp(p.get(), nullptr);
    kr::Reference<ImagePaintObj> first = d->getStampObj();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(p->getBrushShapeObj().get(), first.get());
    EXPECT_TRUE(p->getBrushTextureObj().isNull());
    EXPECT_FALSE(p->getStampImage().isNull());

    // Setting the mode it already has must not drop the cached source; the next update then reuses
    // the same object rather than making another.
    d->setStampMode(BrushDefinition::eShape);
    d->updateStamp(p.get(), nullptr);
    EXPECT_EQ(d->getStampObj().get(), first.get());

    d->setStampMode(BrushDefinition::eTexture);
    // A real change of mode empties the cache at once, before any update, since a one-channel
    // shape source cannot serve as a four-channel texture.
    EXPECT_TRUE(d->getStampObj().isNull());
    d->updateStamp(p.get(), nullptr);
    // Comparing addresses is sound here because the first source is still held by the test, so its
    // memory cannot be reused for the new one.
    EXPECT_NE(d->getStampObj().get(), first.get());
    // The update also clears the slot of the former mode. Without that the block would carry both
    // a shape and a texture.
    EXPECT_TRUE(p->getBrushShapeObj().isNull());
    EXPECT_EQ(p->getBrushTextureObj().get(), d->getStampObj().get());

    d->setStampMode(BrushDefinition::eNoStamp);
    d->updateStamp(p.get(), nullptr);
    // With no stamp both slots are emptied, including the texture that the previous update had put
    // there.
    EXPECT_TRUE(p->getBrushShapeObj().isNull());
    EXPECT_TRUE(p->getBrushTextureObj().isNull());
}

TEST(BrushDefinitionStamps, NoTextureNameGivesNoSourceAndNoImage)
{
    // An empty name and the word NONE both mean no texture. No image is set either, so nothing
    // else could supply a source.
    for (const char16_t* name : {u"", u"NONE"}) {
        kr::Reference<StampedDefinition> d = StampedDefinition::make();
        d->setStampMode(BrushDefinition::eShape);
        d->texture = krString::IString(name);
        kr::Reference<BrushParams> p = BrushParams::create();
        d->updateStamp(p.get(), nullptr);
        EXPECT_TRUE(d->getStampObj().isNull());
        // The update must not hand over an image, not even a null one, when there is no texture to
        // load.
        EXPECT_EQ(d->handed, 0);
        EXPECT_TRUE(p->getBrushShapeObj().isNull());
    }
}

TEST(BrushDefinitionStamps, RasterBecomesAStampImageOnlyFromTwoByTwo)
{
    struct Case {
        // Both sides must be at least two: 1 by 50 and 50 by 1 are refused despite their 50
        // pixels, while 2 by 2 with its four is taken.
        int w, h;
        bool made;
    } cases[] = {{1, 50, false}, {50, 1, false}, {2, 2, true}, {20, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 100 + c.h);
        kr::Reference<StampedDefinition> d = StampedDefinition::make();
        // Calls the base's raster overload, which the using-declaration keeps visible next to the
        // override. That overload wraps the raster in an image and passes it on to the override.
        d->setStampImage(kr::TempReference<ilWQMImage>(picture(c.w, c.h, 4, [](int x, int, int) { return x; }).get()));
        // One hand-over is expected in the refused cases as well: a raster that is too small
        // passes on a null image, which takes the place of any earlier stamp.
        EXPECT_EQ(d->handed, 1);
        ASSERT_EQ(!d->getStampImage().isNull(), c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(d->getStampImage()->getNumChannel(), 4);
        // An image made from a raster is marked to have its proxy stored and is not owned by a
        // group. The definition is what keeps it.
        EXPECT_TRUE(d->getStampImage()->shouldPersistProxy());
        EXPECT_FALSE(d->getStampImage()->isOwnedByGroup());
        // Small rasters keep their size here; the limit of 512 applies when the paint source is
        // made from the image.
        const ilTile b = d->getStampImage()->getWQMImage(false)->getBounds();
        EXPECT_EQ(b.nx, c.w);
        EXPECT_EQ(b.ny, c.h);
    }
}

TEST(BrushDefinitionCurves, BezierAndLagrange)
{
    const double range[2] = {1, 100};
    const double c[3] = {10, 30, 80};
    // Outside the range the value stops at the end points: 150 gives the last control value and 0
    // the first.
    EXPECT_EQ(BrushDefinition::bezierInterpolate(150, range, c), 80);
    EXPECT_EQ(BrushDefinition::bezierInterpolate(0, range, c), 10);
    // 50.5 is the middle of 1 to 100, so the weights are 1/4, 1/2 and 1/4: (10 + 60 + 80) / 4 =
    // 37.5.
    EXPECT_DOUBLE_EQ(BrushDefinition::bezierInterpolate(50.5, range, c), (10 + 2 * 30 + 80) / 4.0);
    // The arguments are the position, then the three nodes, then the three values at them. At the
    // middle node the result is that node's value, 4.
    EXPECT_DOUBLE_EQ(BrushDefinition::lagrangeInterpolate(0.5, 0, 0.5, 1, 1, 4, 9), 4);
    // Not clamped: past the end it follows the quadratic through the three.
    EXPECT_DOUBLE_EQ(BrushDefinition::lagrangeInterpolate(2, 0, 0.5, 1, 0, 0.25, 1), 4);
}

TEST(BrushDefinitionGuid, TextFormAndFreshness)
{
    const std::string a = BrushDefinition::createGuid().asChar();
    const std::string b = BrushDefinition::createGuid().asChar();
    // Four groups of eight characters joined by three dashes make 4 * 8 + 3 = 35, with dashes at
    // 8, 17 and 26. Fatal, since the checks below index into the text.
    ASSERT_EQ(a.size(), 35u);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[17], '-');
    EXPECT_EQ(a[26], '-');
    EXPECT_NE(a, b);
}

// ---- tips ----------------------------------------------------------------------------

TEST(BrushTip, NewTipAndItsIdentity)
{
    brushtest::registerBrushTypes();
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
    EXPECT_EQ(tip->getRadiusMinMaxFactors()[0], 0);
    EXPECT_EQ(tip->getOpacityMinMaxFactors()[1], 0);
    EXPECT_TRUE(tip->getStampTexture().isEmpty());
    EXPECT_FALSE(tip->isOwnedByGroup());
    // A tip makes up a new guid at each call, so two calls on the same tip differ and the result
    // cannot serve as a lasting key.
    EXPECT_NE(std::string(tip->getGuid().asChar()), std::string(tip->getGuid().asChar()));
}

TEST(BrushTip, TextureWithDropLeavesTheImageUnrecorded)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc d;
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(d.group.get(), 2);
    {
        epKernel::Transaction* t = d.start("stamp");
        tip->setStampImage(imageOf(picture(2, 2, 1, [](int, int, int) { return 1; }), 1));
        d.end(t);
    }
    // The name does not change, so the request to drop the image has no effect and the stamp
    // stays.
    tip->setStampTexture(tip->getStampTexture(), true);
    EXPECT_FALSE(tip->getStampImage().isNull());
    {
        epKernel::Transaction* t = d.start("texture");
        // A different name together with the drop flag clears the stamp image, so the tip no
        // longer holds both an image and a new texture name.
        tip->setStampTexture(krString::IString(u"Pen.png"), true);
        d.end(t);
    }
    EXPECT_TRUE(tip->getStampImage().isNull());
    // The tip keeps its texture name in its parameter block, so either object can be asked for it.
    EXPECT_EQ(dmtest::utf8(tip->getBrushParams()->getStampTexture()), "Pen.png");
}

TEST(BrushTip, UndoBringsBackAStampNothingElseHeld)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc d;
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
    // The tip has no group and the temporary goes at the end of the statement, so the tip alone
    // holds this stamp until the transaction replaces it.
    tip->setStampImage(imageOf(picture(2, 2, 1, [](int, int, int) { return 7; }), 1));
    {
        epKernel::Transaction* t = d.start("no stamp");
        // The typed null picks the overload that takes an image; a plain nullptr could not tell it
        // from the one that takes a raster.
        tip->setStampImage(kr::Reference<Image>());
        d.end(t);
    }
    ASSERT_TRUE(d.undo());
    ASSERT_FALSE(tip->getStampImage().isNull());
    ilPixel px;
    tip->getStampImage()->getWQMImage(true)->getPixel(1, 1, px);
    EXPECT_EQ(int(px.getElem(0)), 7);
}

TEST(BrushTip, DeepCopyOwnsItsImageAndBlock)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc a, b;
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(a.group.get(), 2);
    tip->setTipName("Sharp");
    tip->setLabel(krString::IString(u"Sharp"));
    // The factors are handed out as a writable array, so this changes the tip itself without going
    // through a setter.
    tip->getRadiusMinMaxFactors()[1] = 2.5;
    tip->getBrushParams()->setAspect(0.25);
    tip->setStampImage(imageOf(picture(2, 2, 1, [](int, int, int) { return 3; }), 1));
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(tip.get(), b.group.get());
    kr::Reference<BrushTipDefinition> copy(BrushTipDefinition::getAsBrushTipDefinition(tip->clone(context).get()));
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(std::string(copy->getTipName().asChar()), "Sharp");
    EXPECT_EQ(copy->getRadiusMinMaxFactors()[1], 2.5);
    EXPECT_EQ(copy->getBrushParams()->getAspect(), 0.25);
    // Changing the copy and then looking at the original shows that the two do not share one
    // parameter block, which equal values alone would not prove.
    copy->getBrushParams()->setAspect(0.5);
    EXPECT_EQ(tip->getBrushParams()->getAspect(), 0.25);
    ASSERT_FALSE(copy->getStampImage().isNull());
    EXPECT_NE(copy->getStampImage().get(), tip->getStampImage().get());
}

TEST(BrushTip, SavedTipOpensWithItsSixMembers)
{
    brushtest::registerBrushTypes();
    dmtest::TempFolder folder;
    const std::string path = folder.path + "/tip.ils";
    dmtest::UndoDoc d;
    // Definitions write the tips they name; a root member stands in here.
    kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
    tip->setGroupOwns(true);
    d.group->addEntity(kr::Reference<epKernel::Entity>(tip.get()), true);
    tip->setTipName("Medium");
    tip->setLabel(krString::IString(u"Medium"));
    tip->getRadiusMinMaxFactors()[0] = 0.5;
    tip->getRadiusMinMaxFactors()[1] = 1.5;
    tip->getOpacityMinMaxFactors()[0] = 0.25;
    tip->getOpacityMinMaxFactors()[1] = 0.75;
    // Set through the bias setter but compared below through the getter for the stored value,
    // which reports what was saved.
    tip->getBrushParams()->setSpacingBias(0.3);
    // Written to the parameter block and read back below through the tip, so the block has to be
    // saved along with the tip.
    tip->getBrushParams()->setStampTexture(krString::IString(u"airbrush.png"));
    kr::Reference<Image> stamp = imageOf(picture(3, 3, 1, [](int x, int y, int) { return x + 3 * y; }), 1);
    // Without this request the pixel check after opening would have no stored raster to rely on.
    stamp->setNeedPersistWQMImage(true);
    tip->setStampImage(stamp);
    const uint64_t id = tip->getId();
    ASSERT_TRUE(d.saveAs(path));

    dmtest::Opened o = dmtest::open(path, d.group->getId());
    ASSERT_NE(o.group, nullptr);
    auto* read = BrushTipDefinition::getAsBrushTipDefinition(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->getTipName().asChar()), "Medium");
    EXPECT_EQ(dmtest::utf8(read->getLabel()), "Medium");
    EXPECT_EQ(read->getRadiusMinMaxFactors()[0], 0.5);
    EXPECT_EQ(read->getRadiusMinMaxFactors()[1], 1.5);
    EXPECT_EQ(read->getOpacityMinMaxFactors()[0], 0.25);
    EXPECT_EQ(read->getOpacityMinMaxFactors()[1], 0.75);
    // 0.3 has no exact binary form, so this equality holds only if the bias is stored at full
    // double precision. The factors above are exact even in a narrower type.
    EXPECT_EQ(read->getBrushParams()->getStoredSpacingBias(), 0.3);
    EXPECT_EQ(dmtest::utf8(read->getStampTexture()), "airbrush.png");
    ASSERT_FALSE(read->getStampImage().isNull());
    ilPixel px;
    read->getStampImage()->getWQMImage(true)->getPixel(2, 2, px);
    // Pixel (2, 2) was written as 2 + 3 * 2 = 8.
    EXPECT_EQ(int(px.getElem(0)), 8);
}

// ---- the layer's index ---------------------------------------------------------------

TEST(BrushDefinitionIndex, RegistersByGuidAndFollowsKeyChangesAndDeath)
{
    brushtest::registerBrushTypes();
    BrushDefinitionManager m;
    kr::Reference<BrushDefinition> a = BrushDefinition::create(nullptr, 0);
    kr::Reference<BrushDefinition> b = BrushDefinition::create(nullptr, 0);
    a->setGuid("a");
    b->setGuid("a");
    // The first definition registered under a guid keeps it. The second one with the same guid is
    // turned away and its manager pointer stays null, so a caller can tell that it was not taken.
    m.registerBrushDefn(a.get());
    m.registerBrushDefn(b.get());
    EXPECT_EQ(m.findBrushDefn("a"), a.get());
    EXPECT_EQ(a->getBrushDefnMgr(), &m);
    EXPECT_EQ(b->getBrushDefnMgr(), nullptr);

    a->setGuid("a2");
    // Registering again after the guid changed moves the entry: the old key is gone, the new one
    // is found and the index still holds one definition.
    m.registerBrushDefn(a.get());
    EXPECT_EQ(m.findBrushDefn("a"), nullptr);
    EXPECT_EQ(m.findBrushDefn("a2"), a.get());
    EXPECT_EQ(m.size(), 1u);

    m.unregisterBrushDefn(a.get());
    EXPECT_EQ(m.findBrushDefn("a2"), nullptr);
    EXPECT_EQ(a->getBrushDefnMgr(), nullptr);

    // Key "a" is free since the first definition moved away from it, so the one turned away
    // earlier is now accepted.
    m.registerBrushDefn(b.get());
    // Drops the last count. The index holds none of its own, so the definition dies and its entry
    // goes with it; otherwise a lookup would return a dangling pointer.
    b = kr::Reference<BrushDefinition>();
    EXPECT_EQ(m.findBrushDefn("a"), nullptr);
    EXPECT_EQ(m.size(), 0u);
}

TEST(BrushDefinitionIndex, CloneByGuidMakesARegisteredCopyInTheLayer)
{
    brushtest::registerBrushTypes();
    dmtest::UndoDoc d;
    BrushDefinitionManager m;
    // Tells the index which group its clones belong to; the membership check on the copy depends
    // on it.
    m.setGroup(d.group.get());
    kr::Reference<BrushDefinition> a = BrushDefinition::create(d.group.get(), 2);
    a->setGuid("first");
    a->setBrushType(19);
    m.registerBrushDefn(a.get());
    // An unknown guid gives a null reference, and nothing is created in its place.
    EXPECT_TRUE(m.cloneBrushDefn(krString::CString("missing")).isNull());
    kr::Reference<BrushDefinition> copy = m.cloneBrushDefn(krString::CString("first"));
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy->getMembership(), d.group.get());
    EXPECT_EQ(copy->getBrushType(), 19);
    // The copy gets a guid of its own. Sharing the original's would make the index turn it away,
    // as the first holder of a key wins.
    EXPECT_NE(std::string(copy->getGuid().asChar()), "first");
    EXPECT_EQ(m.findBrushDefn(copy->getGuid()), copy.get());
    EXPECT_EQ(m.findBrushDefn("first"), a.get());
}

TEST(BrushDefinitionIndex, RestoreSwapsWithTheSnapshot)
{
    brushtest::registerBrushTypes();
    BrushDefinitionManager live, snapshot;
    kr::Reference<BrushDefinition> a = BrushDefinition::create(nullptr, 0);
    a->setGuid("a");
    live.registerBrushDefn(a.get());
    // Copies the entries and leaves the live index as it was; it is emptied separately below.
    snapshot.cache(live);
    EXPECT_EQ(snapshot.findBrushDefn("a"), a.get());
    live.clear();
    EXPECT_EQ(live.findBrushDefn("a"), nullptr);
    // Exchanges the contents of the two. The live index was empty, so the snapshot ends up empty
    // and the definition points to the live index again.
    live.restore(snapshot);
    EXPECT_EQ(live.findBrushDefn("a"), a.get());
    EXPECT_EQ(snapshot.findBrushDefn("a"), nullptr);
    EXPECT_EQ(a->getBrushDefnMgr(), &live);
    // After the swap the definition has to report its death to the live index. Were it still tied
    // to the snapshot, the live one would keep a dead entry.
    a = kr::Reference<BrushDefinition>();
    EXPECT_EQ(live.size(), 0u);
}

// An undo record's copy of the index, dropped with its record, leaves the
// definitions that followed it naming none: one leaving its layer later
// tells no freed index.
TEST(BrushDefinitionIndex, ADefinitionOutlivesTheCopyItFollowed)
{
    brushtest::registerBrushTypes();
    BrushDefinitionManager live;
    kr::Reference<BrushDefinition> a = BrushDefinition::create(nullptr, 0);
    a->setGuid("a");
    {
        // The record made before the definition came; undone, the
        // definition goes with the record's side.
        auto record = std::make_unique<BrushDefinitionManager>();
        // Taken while the live index is empty, so the swap below leaves the live index empty and
        // moves the definition into the record.
        record->cache(live);
        live.registerBrushDefn(a.get());
        record->restore(live);
        // The definition follows its entry: its pointer now names the record, which is about to be
        // destroyed while the definition lives on.
        EXPECT_EQ(a->getBrushDefnMgr(), record.get());
        EXPECT_EQ(live.findBrushDefn("a"), nullptr);
        // As the record's state forgets its definitions before it goes.
        record->clear();
    }
    // The record is gone, and the definition must have been detached from it. A leftover pointer
    // would be used when the definition dies.
    EXPECT_EQ(a->getBrushDefnMgr(), nullptr);
    kr::Reference<BrushDefinition> copy = BrushDefinition::create(nullptr, 0);
    // Sets the pointer without registering, then clears it by hand, so the live index never lists
    // this definition.
    copy->setBrushDefnMgr(&live);
    EXPECT_EQ(copy->getBrushDefnMgr(), &live);
    copy->setBrushDefnMgr(nullptr);
    EXPECT_EQ(copy->getBrushDefnMgr(), nullptr);
}

// ---- resource names ------------------------------------------------------------------

namespace {

// The folders are set for the lifetime of this object. The files made here hold a single letter,
// enough to resolve a name but not to be loaded as a picture.
struct ResourceFolders {
    dmtest::TempFolder resources, user;
    ResourceFolders()
    {
        ::mkdir((resources.path + "/Brushes").c_str(), 0755);
        // Pen.png is put in both folders on purpose, so that a test can see which of them is
        // searched first. The Brushes folder has to exist by now, because opening a file does not
        // create it.
        for (const std::string& f : {resources.path + "/Pen.png", resources.path + "/Brushes/Tip.png",
                                     user.path + "/mine.png", user.path + "/Pen.png"})
            std::ofstream(f) << "x";
        BrushResourceManager::setFolders(dmtest::wide(resources.path), dmtest::wide(user.path));
    }
    ~ResourceFolders()
    {
        // Runs before the temporary folders are removed, as members are destroyed after the
        // destructor's body. Releasing the manager keeps loaded pictures and remembered misses out
        // of the next test.
        BrushResourceManager::setFolders(krString::IString(), krString::IString());
        BrushResourceManager::release(false);
    }
};

}  // namespace

TEST(BrushResources, NamesResolveInsideTheResourceAndUserFoldersOnly)
{
    ResourceFolders f;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"Pen.png", f.resources.path + "/Pen.png"},
        {"pen.PNG", f.resources.path + "/Pen.png"},
        {"brushes/tip.png", f.resources.path + "/Brushes/Tip.png"},
        {"./Brushes/Tip.png", f.resources.path + "/Brushes/Tip.png"},
        {"mine.png", f.user.path + "/mine.png"},
        {"missing.png", ""},
        {"../etc/passwd", ""},
        {"Brushes/../Pen.png", ""},
        {"NONE", ""},
        {"", ""},
    };
    // Resource folder first, then the user's: Pen.png is in both and comes from the first. Case is
    // ignored and the path returned has the spelling on disk, so brushes/tip.png gives
    // Brushes/Tip.png. A leading ./ is accepted, but a name with .. is refused even where, like
    // Brushes/../Pen.png, it would stay inside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dmtest::utf8(BrushResourceManager::resolve(dmtest::wide(c.name))), c.path);
    }
    // An absolute name is refused even where the file exists.
    EXPECT_TRUE(BrushResourceManager::resolve(dmtest::wide(f.resources.path + "/Pen.png")).isEmpty());
}

TEST(BrushResources, OneManagerUntilShutDownAndFailuresStay)
{
    ResourceFolders f;
    BrushResourceManager* m = BrushResourceManager::getInstance();
    EXPECT_EQ(BrushResourceManager::getInstance(), m);
    EXPECT_TRUE(m->getImagePaintObject(krString::IString(u"NONE"), 512, 1).isNull());
    EXPECT_TRUE(m->getImagePaintObject(krString::IString(u"late.png"), 512, 1).isNull());
    std::ofstream(f.resources.path + "/late.png") << "x";
    EXPECT_TRUE(m->getImagePaintObject(krString::IString(u"late.png"), 64, 4).isNull());
    BrushResourceManager::release(false);
    // Asking again after the release makes a new manager. Its address is not compared with the old
    // one, because the memory may be reused.
    EXPECT_NE(BrushResourceManager::getInstance(), nullptr);
}

// Loads go through the program's image reader: real picture files.
TEST(BrushResources, OneObjectPerNameAndAMissingFileLoadsAfterRelease)
{
    ResourceFolders f;
    // 32 by 16: the reader keeps the top-left square and scales it to the size asked.
    kr::TempReference<ilZTMemoryImg> grain = picture(32, 16, 4, [](int x, int y, int k) {
        // The left square holds 200 and up and the right half 10 and up, so the two halves differ
        // clearly; alpha is full throughout.
        return k == 3 ? 255 : (x < 16 ? 200 : 10) + y;
    });
    ASSERT_TRUE(epIllustration::imageIOWrite(dmtest::wide(f.resources.path + "/Grain.png"), grain.get()));
    BrushResourceManager* m = BrushResourceManager::getInstance();
    kr::Reference<ImagePaintObj> a = m->getImagePaintObject(krString::IString(u"grain.png"), 8, 4);
    ASSERT_FALSE(a.isNull());
    // Objects are kept by name alone. A later request for size 64 and one channel returns the
    // object made for size 8 and four, so the first request decides its form.
    EXPECT_EQ(m->getImagePaintObject(krString::IString(u"grain.png"), 64, 1).get(), a.get());
    kr::Reference<ilImage> level = a->image(0, 0);
    ASSERT_FALSE(level.isNull());
    EXPECT_EQ(level->getWidth(), 8);
    EXPECT_EQ(level->getHeight(), 8);
    // The file is no longer looked at: the source stays what was loaded.
    std::remove((f.resources.path + "/Grain.png").c_str());
    EXPECT_EQ(m->getImagePaintObject(krString::IString(u"grain.png"), 8, 4).get(), a.get());

    // Asked for before it exists: nothing, until the manager is released.
    EXPECT_TRUE(m->getImagePaintObject(krString::IString(u"late.png"), 8, 1).isNull());
    ASSERT_TRUE(epIllustration::imageIOWrite(dmtest::wide(f.user.path + "/late.png"), grain.get()));
    // The file exists now, but the earlier miss is remembered by name and the folder is not
    // searched again until the manager is released.
    EXPECT_TRUE(m->getImagePaintObject(krString::IString(u"late.png"), 8, 1).isNull());
    BrushResourceManager::release(false);
    kr::Reference<ImagePaintObj> late =
        BrushResourceManager::getInstance()->getImagePaintObject(krString::IString(u"late.png"), 8, 1);
    ASSERT_FALSE(late.isNull());
    ASSERT_FALSE(late->image(0, 0).isNull());
    // The file has four channels and the request asked for one, so the picture was reduced while
    // loading.
    EXPECT_EQ(late->image(0, 0)->getCsize(), 1);
    EXPECT_EQ(late->image(0, 0)->getWidth(), 8);
}

TEST(BrushTip, ValueTypeAnswersToItsFormerName)
{
    brushtest::registerBrushTypes();
    // Registration may already have happened through an earlier test, in which case the type being
    // known is enough.
    ASSERT_TRUE(epIllustration::BrushTipDefinitionType::registerType(dmtest::addIn()) ||
                epKernel::Type::getType(krString::intern("epIllustration::BrushTipDefinition")));
    const krString::DynamicCString renamed = epKernel::changedTypenameCollection::get(
        krString::intern_dynamic(krString::CString("epIllustration::BrushTipDefination")));
    // The lookup goes from the former spelling, written that way on purpose in the key above, to
    // the present name. Correcting the key would defeat the test.
    ASSERT_FALSE(renamed.isNull());
    EXPECT_EQ(std::string(renamed.asChar()), "epIllustration::BrushTipDefinition");
    const epKernel::Type* t = epKernel::Type::getType(krString::intern("epIllustration::BrushTipDefinition"));
    ASSERT_NE(t, nullptr);
    // The type must be registered as a value type, and under the present name, since that is the
    // name the former one leads to.
    EXPECT_TRUE(t->isValueType());
}
