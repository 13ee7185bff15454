// Paint and background layers on a page: channels, emptiness, crops,
// clearing, undo records taken before pixels change, the paper colour with
// opacity, texture choice, and documents of the first revision.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Linear/Matrix2.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "DocumentModelTestUtil.h"

using namespace epIllustration;

namespace pagetest {

// Sizes the page and creates its default layers in one transaction. Each edit a test makes
// afterwards needs its own start() and end() pair, and one undo() then takes back just the latest
// pair.
struct PaintPage : dmtest::PageDoc {
    PaintPage(int w, int h)
    {
        epKernel::Transaction* t = start("set up");
        doc->setSize(w, h);
        root->createDefaultLayers(false, false);
        end(t);
    }
    // Creates a layer in the given folder, or in the root when folder is null. The creation is a
    // transaction of its own, closed before returning, so an undo after a later edit reverts that
    // edit and leaves the layer in place.
    PaintLayer* paint(int32_t mode, LayerGroup* folder = nullptr)
    {
        epKernel::Transaction* t = start("paint");
        epKernel::Instance* made = (folder ? folder : root)->createPaintLayer(-1, mode);
        end(t);
        return PaintLayer::getPaintLayer(made);
    }
    BackgroundLayer* background() const { return root->getBackgroundLayer(); }
};

// The pointer is borrowed: the reference it is taken from ends with the return, so the Image has
// to keep the pixels alive. at() and put() look the pixels up again on each call, so a read after
// an undo does not go through a pointer from before it.
ilSmartImage* pixelsOf(Image* image) { return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()); }

uint32_t at(Image* image, int x, int y) { return pixelsOf(image)->GetPixel(x, y); }

// Writes straight into the pixels and records nothing for undo. Callers open a transaction and
// have the record taken first, mostly through transactWQMImage().
void put(Image* image, int x, int y, uint32_t value) { pixelsOf(image)->SetPixelExp(x, y, value); }

// True only if a single damage tile contains the whole area; two tiles that cover it between them
// do not count. Right and upper edges are exclusive: a tile with x 256 and nx 128 contains pixel
// 300 because 256 <= 300 and 384 >= 301. The z range is not compared.
bool covers(const ilTileManager& damage, const ilTile& area)
{
    for (const ilTile& t : damage.getTiles())
        if (t.x <= area.x && t.y <= area.y && t.x + t.nx >= area.x + area.nx && t.y + t.ny >= area.y + area.ny)
            return true;
    return false;
}

// Takes the corners as x, y pairs going round the shape: the origin, the end of the height side,
// the opposite corner, the end of the width side. Tests compute in double, and the rounding to
// float happens here.
epIllustration::Rect8f corners(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    epIllustration::Rect8f r;
    const double v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i)
        r.v[i] = static_cast<float>(v[i]);
    return r;
}

}  // namespace pagetest


TEST(PaintLayer, ChannelsNamesAndEmptiness)
{
    pagetest::PaintPage p(64, 48);
    PaintLayer* colour = p.paint(eChannelModeColor);
    PaintLayer* mask = p.paint(eChannelModeMask);
    ASSERT_TRUE(colour && mask);
    ASSERT_NE(colour->getPaintImg(), nullptr);
    EXPECT_EQ(colour->getPaintImg()->getNumChannel(), 4);
    EXPECT_EQ(mask->getPaintImg()->getNumChannel(), 1);
    EXPECT_EQ(dmtest::utf8(colour->getDisplayBaseName()), "Paint");
    EXPECT_EQ(dmtest::utf8(mask->getDisplayBaseName()), "Paint");
    FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(p.root->getFrisketInstance());
    ASSERT_NE(frisket, nullptr);
    // A colour layer, like the first one, but inside the frisket folder. The expected name differs
    // while the mask-mode layer in the root is still "Paint", so the name follows the folder and
    // not the channel mode.
    PaintLayer* inFrisket = p.paint(eChannelModeColor, frisket);
    ASSERT_NE(inFrisket, nullptr);
    EXPECT_EQ(dmtest::utf8(inFrisket->getDisplayBaseName()), "Mask Paint");
    EXPECT_TRUE(colour->isEmpty());
    const ilTile none = colour->getBoundaryTile(false);
    // An empty tile may have either side zero, so the check does not insist on both.
    EXPECT_TRUE(none.nx == 0 || none.ny == 0);
    epKernel::Transaction* t = p.start("dab");
    colour->getPaintImg()->transactWQMImage();
    pagetest::put(colour->getPaintImg(), 5, 6, 0xFF0000FFu);
    p.end(t);
    EXPECT_FALSE(colour->isEmpty());
    // The bounds are tight around the written pixel: one dab at (5, 6) gives a 1 x 1 tile there,
    // not a whole page of the image.
    const ilTile one = colour->getBoundaryTile(false);
    EXPECT_EQ(one.x, 5);
    EXPECT_EQ(one.y, 6);
    EXPECT_EQ(one.nx, 1);
    EXPECT_EQ(one.ny, 1);
    // The pending entry the folders use finds the pixels now.
    EXPECT_EQ(paintLayerImage(colour), colour->getPaintImg());
}

TEST(PaintLayer, AxisAlignedCropCopiesPixelsWithEvenMargins)
{
    pagetest::PaintPage p(64, 48);
    PaintLayer* layer = p.paint(eChannelModeColor);
    Image* image = layer->getPaintImg();
    epKernel::Transaction* t = p.start("fill");
    image->transactWQMImage();
    // Each pixel encodes its own position, x in the lowest byte and y in the next, so (19, 9)
    // holds 0xFF000913. A shifted or blended sample would show up as a wrong value.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pagetest::put(image, x, y, 0xFF000000u | uint32_t(x) | uint32_t(y) << 8);
    p.end(t);
    t = p.start("crop");
    // 10.4 wide, 3 high, from (2, 1).
    layer->crop(pagetest::corners(2, 1, 2, 4, 12.4, 4, 12.4, 1));
    p.end(t);
    // The cropped corner (2, 1) moves to the origin and the width of 10.4 is rounded up to 11.
    // Pixel (10, 2) of the result therefore holds source pixel (12, 3).
    const ilTile bounds = layer->getBoundaryTile(false);
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.y, 0);
    EXPECT_EQ(bounds.nx, 11);
    EXPECT_EQ(bounds.ny, 3);
    // Nearest sampling with 0.3 of margin each side: every value is a
    // source pixel, unchanged.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(pagetest::at(image, x, y), 0xFF000000u | uint32_t(x + 2) | uint32_t(y + 1) << 8)
                << x << "," << y;
    // Only the crop is undone, as the fill was a separate transaction. Pixel (19, 9) lay outside
    // the crop, so it can come back only from the undo record.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagetest::at(image, 19, 9), 0xFF000000u | 19u | 9u << 8);
}

TEST(PaintLayer, CropNeedsARectangle)
{
    pagetest::PaintPage p(64, 48);
    PaintLayer* layer = p.paint(eChannelModeColor);
    Image* image = layer->getPaintImg();
    epKernel::Transaction* t = p.start("fill");
    image->transactWQMImage();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            pagetest::put(image, x, y, 0xFFFFFFFFu);
    p.end(t);
    // A skewed quadrilateral is no crop.
    t = p.start("skew");
    // This is a true parallelogram, with opposite sides (3, 10) and (20, 0). Only the angle gives
    // it away: the dot product of the sides is 60, not 0. Comparing side lengths alone would
    // accept it.
    layer->crop(pagetest::corners(2, 2, 5, 12, 25, 12, 22, 2));
    p.end(t);
    EXPECT_EQ(layer->getBoundaryTile(false).nx, 40);
    // A rectangle turned by 30 degrees, its corners rounded to floats: the
    // right angles hold only within a tolerance relative to its sides.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double w = 17.3, h = 9.1, ox = 12.25, oy = 3.75;
    // The width runs along (c, s) and the height along (-s, c), which are perpendicular. p0 is the
    // origin, p3 the end of the width, p1 the end of the height and p2 the opposite corner,
    // matching the order corners() is given in the upright crop.
    const double p0x = ox, p0y = oy;
    const double p3x = ox + w * c, p3y = oy + w * s;
    const double p2x = p3x - h * s, p2y = p3y + h * c;
    const double p1x = ox - h * s, p1y = oy + h * c;
    t = p.start("turned");
    layer->crop(pagetest::corners(p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y));
    p.end(t);
    const ilTile bounds = layer->getBoundaryTile(false);
    // Fractional sides round up here too: 17.3 becomes 18 and 9.1 becomes 10.
    EXPECT_EQ(bounds.nx, 18);
    EXPECT_EQ(bounds.ny, 10);
}

TEST(PaintLayer, ClearKeepsTheExtentAndAFullMaskKeepsThePixels)
{
    pagetest::PaintPage p(64, 48);
    // Clearing an empty layer does nothing.
    EXPECT_FALSE(p.paint(eChannelModeColor)->clear(kr::TempReference<ilWQMImage>()));
    PaintLayer* layer = p.paint(eChannelModeColor);
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    epKernel::Transaction* t = p.start("fill");
    image->transactWQMImage();
    for (int y = 3; y < 9; ++y)
        for (int x = 4; x < 14; ++x)
            pagetest::put(image, x, y, 0xFF336699u);
    p.end(t);
    kr::TempReference<ilSmartImage> full(new ilSmartImage(NullMaskPixel));
    // The mask has to span the whole page, not just the painted square, and 0xFF is its full
    // value.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            full->SetPixelExp(x, y, 0xFFu);
    t = p.start("masked clear");
    // A full mask protects what it covers. The call still returns true, unlike clearing an empty
    // layer, so the result does not tell whether any pixel changed.
    EXPECT_TRUE(layer->clear(kr::TempReference<ilWQMImage>(full.get())));
    p.end(t);

    // These are opposite corners of the painted square, which runs from x 4 to 13 and y 3 to 8.
    EXPECT_EQ(pagetest::at(image, 4, 3), 0xFF336699u);
    EXPECT_EQ(pagetest::at(image, 13, 8), 0xFF336699u);
    t = p.start("clear");
    EXPECT_TRUE(layer->clear(kr::TempReference<ilWQMImage>()));
    p.end(t);
    EXPECT_EQ(pagetest::at(image, 4, 3), 0u);
    ilTile forced;
    // The pixels are all transparent by now, so the extent is read from the forced bounds. They
    // still describe the painted square: x 4 to 13 gives nx 10, y 3 to 8 gives ny 6.
    pagetest::pixelsOf(image)->GetForcedBounds(forced);
    EXPECT_EQ(forced.x, 4);
    EXPECT_EQ(forced.nx, 10);
    EXPECT_EQ(forced.ny, 6);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagetest::at(image, 4, 3), 0xFF336699u);
}

TEST(PaintLayer, PixelEditsRecordUndoFirst)
{
    pagetest::PaintPage p(64, 48);
    PaintLayer* layer = p.paint(eChannelModeColor);
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    epKernel::Transaction* t = p.start("dab");
    image->transactWQMImage();
    pagetest::put(image, 1, 1, 0xFFFFFFFFu);
    p.end(t);
    t = p.start("transform");
    // This transaction has no transactWQMImage() call of its own, so the undo record can come only
    // from transform(). Without it the undo below would leave 0xFF0000FF in place of the white
    // dab.
    layer->transform(krLinear::AffineMatrix2());
    // Pixels moved after the call, by whoever moves them, come back on undo
    // only when the record was taken first.
    pagetest::put(image, 1, 1, 0xFF0000FFu);
    p.end(t);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagetest::at(image, 1, 1), 0xFFFFFFFFu);
}

TEST(PaintLayer, UndoOfAStrokeDamagesThePagesItChanged)
{
    // The page is wide enough for (7, 7) and (300, 200) to fall on different image pages, which
    // the damage checks below depend on.
    pagetest::PaintPage p(512, 256);
    PaintLayer* layer = p.paint(eChannelModeColor);
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    epKernel::Transaction* t = p.start("first");
    image->transactWQMImage();
    pagetest::put(image, 7, 7, 0xFF0000FFu);
    p.end(t);
    t = p.start("stroke");
    image->transactWQMImage();
    pagetest::put(image, 300, 200, 0xFF00FF00u);
    p.end(t);
    // Damage from the two edits is still pending. It is dropped here, and again before the redo,
    // so that each check sees only what that one step reported.
    image->resetDamageTile();
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagetest::at(image, 300, 200), 0u);
    EXPECT_TRUE(pagetest::covers(image->getViewableDamageTile(), ilTile(300, 200, 0, 1, 1, 1)));
    // The page of the first pixel is the same before and after.
    EXPECT_FALSE(image->getViewableDamageTile().isIncluded(7, 7));
    image->resetDamageTile();
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(pagetest::at(image, 300, 200), 0xFF00FF00u);
    EXPECT_TRUE(pagetest::covers(image->getViewableDamageTile(), ilTile(300, 200, 0, 1, 1, 1)));
    EXPECT_FALSE(image->getViewableDamageTile().isIncluded(7, 7));
    // Showing the same visibility again sends nothing.
    image->resetDamageTile();
    layer->setVisibility(layer->getVisibility());
    EXPECT_FALSE(image->isDamaged());
}

TEST(BackgroundLayer, NewPaperIsOpaqueWhite)
{
    pagetest::PaintPage p(32, 16);
    BackgroundLayer* paper = p.background();
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->getBackgroundColor(), 0xFFFFFFFFu);
    EXPECT_EQ(paper->getBackgroundColorWithAlpha(), 0xFFFFFFFFu);
    EXPECT_EQ(paper->getTextureType(), 0);
    EXPECT_TRUE(paper->getTextureEnableFlag());
    // Type 0 has no texture file even with the texture enabled, so the refresh succeeds by filling
    // the picture with the paper colour.
    EXPECT_TRUE(paper->refreshTextureImg());
    Image* texture = paper->getBackgroundTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(pagetest::at(texture, 3, 3), 0xFFFFFFFFu);
    // The last pixel of a 32 x 16 page: the texture picture reaches the far corner.
    EXPECT_EQ(pagetest::at(texture, 31, 15), 0xFFFFFFFFu);
    EXPECT_TRUE(paper->textureFileName().isEmpty());
}

TEST(BackgroundLayer, TextureSourceFollowsVisibilityAndType)
{
    pagetest::PaintPage p(32, 16);
    BackgroundLayer* paper = p.background();
    // Compares only the end of the path, since the folder in front of it depends on where the
    // resources lie. The size check comes first because the unsigned subtraction would wrap for a
    // name shorter than the tail.
    auto endsWith = [](const krString::IString& name, const std::string& tail) {
        const std::string s = dmtest::utf8(name);
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    epKernel::Transaction* t = p.start("paper");
    paper->setTextureType(3);
    EXPECT_TRUE(endsWith(paper->textureFileName(), "paper3.png"));
    // Hiding the paper overrides the type without losing it: the checkerboard is used while
    // hidden, and type 3 still holds once it is shown again.
    paper->setVisibility(false);
    EXPECT_TRUE(endsWith(paper->textureFileName(), "checkboard.png"));
    paper->setVisibility(true);
    paper->enableTexture(false);
    EXPECT_TRUE(paper->textureFileName().isEmpty());
    paper->enableTexture(true);
    // A custom name is stored but not used while the type is a built-in one. It takes effect only
    // when the type becomes 7 below.
    paper->setTextureName(dmtest::wide("/nowhere/grain.png"));
    EXPECT_TRUE(endsWith(paper->textureFileName(), "paper3.png"));
    const ETextureType custom = 7;
    paper->setTextureType(custom);
    EXPECT_EQ(dmtest::utf8(paper->textureFileName()), "/nowhere/grain.png");
    // A file that cannot be read leaves the picture as it was.
    EXPECT_FALSE(paper->refreshTextureImg());
    p.end(t);
    // All the changes above share one transaction, so a single undo goes from type 7 straight back
    // to 0.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(paper->getTextureType(), 0);
    EXPECT_TRUE(paper->getVisibility());
}

TEST(BackgroundLayer, ColourWithOpacityAndUndo)
{
    pagetest::PaintPage p(32, 16);
    BackgroundLayer* paper = p.background();
    epKernel::Transaction* t = p.start("opacity");
    paper->setOpacity(0.5);
    p.end(t);
    // The painter's (0, 6) rule: 255 under alpha 128 gives 127.
    EXPECT_EQ(paper->getBackgroundColorWithAlpha(), 0x7F7F7F7Fu);
    t = p.start("same colour");
    paper->setBackgroundColor(0xFFFFFFFFu);
    // This check must sit between the two calls: setting the colour the paper already has opens no
    // undo state, while the real change after it does.
    EXPECT_EQ(paper->getTxnStateInCurrentTxn(), nullptr);
    paper->setBackgroundColor(0xFF0000FFu);
    p.end(t);
    EXPECT_EQ(paper->getBackgroundColor(), 0xFF0000FFu);
    // The colour change has already marked the canvas. Clearing the flags first means that bit 0
    // can be set only by the undo.
    p.root->getCanvas()->clearDirtyFlags();
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(paper->getBackgroundColor(), 0xFFFFFFFFu);
    EXPECT_EQ(p.root->getCanvas()->getDirtyFlags() & 1u, 1u);
    // The test does not call refreshTextureImg() here, so the undo itself has to leave the texture
    // picture white.
    EXPECT_EQ(pagetest::at(paper->getBackgroundTexture(), 0, 0), 0xFFFFFFFFu);
}

TEST(BackgroundLayer, FirstRevisionSizeMovesIntoTheCanvas)
{
    struct Case {
        int x, y, wantX, wantY;
    };
    // A stored size of 800 x 600 replaces the canvas size, while -1, -1 stands for no stored size
    // and leaves the page at 32 x 16.
    for (const Case& c : {Case{800, 600, 800, 600}, Case{-1, -1, 32, 16}}) {
        pagetest::PaintPage p(32, 16);
        BackgroundLayer* paper = p.background();
        epDC::DCGroup* model = p.doc->getModelGroup();
        const int planesBefore = model->getNumMembers();
        // The order is that of a load: the old size is read in, migrate() is told the revision,
        // and the post-restore step follows. The canvas size and the model's members are checked
        // only after that last step.
        paper->_io_setObsoleteSize(c.x, c.y);
        paper->migrate(1);
        paper->doPostRestoreUpdate();
        EXPECT_EQ(p.doc->getWidth(), c.wantX);
        EXPECT_EQ(p.doc->getHeight(), c.wantY);
        EXPECT_GT(model->getNumMembers(), planesBefore);
        // The migration runs once.
        const int after = model->getNumMembers();
        paper->doPostRestoreUpdate();
        EXPECT_EQ(model->getNumMembers(), after);
    }
}

TEST(BackgroundLayer, OldNamesBecomeCanvas)
{
    // Gives the test access to resolveName() through a derived class.
    struct Resolving : BackgroundLayer {
        bool resolve() { return resolveName(); }
    };
    dmtest::addIn();
    // The word may stand anywhere in the name, so "My Background" is rewritten as well, while
    // "Paper" stays. The first pair spells out its type because the list's element type is deduced
    // from it; the bare braces after it could not supply one.
    for (const auto& [name, rewritten] : {std::pair<const char*, bool>{"Background 1", true},
                                          {"My Background", true},
                                          {"Paper", false}}) {
        kr::Reference<Resolving> layer(new Resolving());
        layer->setName(krString::intern_dynamic(dmtest::wide(name)), 0);
        EXPECT_EQ(layer->resolve(), rewritten) << name;
        EXPECT_EQ(dmtest::utf8(layer->getName().str()), rewritten ? "Canvas" : name);
    }
}

// An effect step damages the layer's pixels; neither it nor its undo may
// change what the layer stores: a partly transparent layer keeps its
// bounds, a never-painted one gets no pixels.
TEST(PaintLayer, DamagingItsPixelsLeavesWhatItStores)
{
    pagetest::PaintPage p(64, 64);
    PaintLayer* painted = p.paint(eChannelModeColor);
    Image* image = painted->getPaintImg();
    epKernel::Transaction* t = p.start("square");
    image->transactWQMImage();
    // Corners written and cleared again: the bounds stay 64 x 64 while
    // only the 16 x 16 square is opaque.
    for (int c : {0, 63}) {
        pagetest::put(image, c, c, 0xFF0000FFu);
        pagetest::put(image, c, c, 0u);
    }
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            pagetest::put(image, x, y, 0xFF0000FFu);
    p.end(t);
    // Writing a pixel grows these bounds and clearing it does not shrink them, so they are wider
    // than the opaque square. An undo that rebuilt the layer from its visible pixels would come
    // back as 16 x 16.
    const ilTile stored = image->rasterImage()->getBounds();
    ASSERT_EQ(stored.nx, 64);
    ASSERT_EQ(stored.ny, 64);
    PaintLayer* blank = p.paint(eChannelModeColor);
    // A layer that was never painted has no raster image at all. It is examined through
    // rasterImage() only, since pixelsOf() and its callers expect pixels to exist.
    ASSERT_EQ(blank->getPaintImg()->rasterImage(), nullptr);

    image->resetDamageTile();
    t = p.start("effect");
    // Both layers are damaged in one transaction, so the single undo in the loop below covers the
    // painted and the blank one together.
    painted->damageCurrentTile(true);
    blank->damageCurrentTile(true);
    p.end(t);
    EXPECT_TRUE(pagetest::covers(image->getViewableDamageTile(), ilTile(24, 24, 0, 16, 16, 1)));
    // The first pass checks the state after the effect and ends with the undo; the second repeats
    // the same checks on the undone state.
    for (int undone = 0; undone < 2; ++undone) {
        const ilTile now = image->rasterImage()->getBounds();
        EXPECT_EQ(now.x, stored.x) << "undone " << undone;
        EXPECT_EQ(now.y, stored.y) << "undone " << undone;
        EXPECT_EQ(now.nx, stored.nx) << "undone " << undone;
        EXPECT_EQ(now.ny, stored.ny) << "undone " << undone;
        EXPECT_EQ(pagetest::at(image, 30, 30), 0xFF0000FFu);
        EXPECT_EQ(blank->getPaintImg()->rasterImage(), nullptr) << "undone " << undone;
        if (!undone)
            ASSERT_TRUE(p.undo());
    }
}
