// The picture a window shows of a page: drawn where the page was damaged,
// whole where its layer stack changed, and always what drawing the whole
// page gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "EditedPage.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

std::vector<uint32_t> picture(const PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + static_cast<size_t>(view.width()) *
                                                static_cast<size_t>(view.height()))
             : std::vector<uint32_t>();
}

// What a fresh view draws of the page, every layer composited again: the
// oracle of every kept picture.
std::vector<uint32_t> wholePicture(Illustration* doc)
{
    const bool kept = BlendOptimizer::setKeepsComposites(false);
    PageView fresh(doc);
    fresh.redrawAll();
    BlendOptimizer::setKeepsComposites(kept);
    return picture(fresh);
}

struct ShownPage : editedpage::Page {
    epKernel::Instance* lower = nullptr;
    epKernel::Instance* upper = nullptr;
    // A page of the fixture's size, or larger.
    explicit ShownPage(int width = 16, int height = 8)
    {
        if (width != 16 || height != 8)
            edit([&] { doc->setSize(width, height); });
        // The upper layer half covers the lower one at (12, 6).
        lower = paint(root, "Lower",
                      {{2, 2, editedpage::rgba(255, 0, 0, 255)}, {12, 6, editedpage::rgba(255, 0, 0, 255)}});
        upper = paint(root, "Upper", {{12, 6, editedpage::rgba(0, 0, 128, 128)}});
    }
    // One opaque green pixel at (x, y) of the layer, with its damage alone.
    void dab(epKernel::Instance* layer, int x, int y)
    {
        edit([&] {
            Image* image = PaintLayer::getPaintLayer(layer)->getPaintImg();
            image->transactWQMImage();
            editedpage::smart(image)->SetPixelExp(x, y, editedpage::rgba(0, 255, 0, 255));
            image->addDamageTile(ilTileManager(ilTile(x, y, 0, 1, 1, 1)));
        });
    }
};

// A layer's output that counts the fills it is cleared with.
struct CountedFills : ilSmartImage {
    int fills = 0;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                        const void* value, const ilConfig* config = nullptr,
                        const ilTile* keep = nullptr) override
    {
        ++fills;
        return ilSmartImage::fillTile3D(x, y, z, nx, ny, nz, value, config, keep);
    }
};

CountedFills* countFillsOf(epKernel::Instance* layer)
{
    kr::TempReference<CountedFills> counted(new CountedFills());
    LayerGroupItem::getLayerGroupItem(layer)->getOutputImage()->setWQMImage(
        kr::TempReference<ilWQMImage>(counted.get()), false);
    return counted.get();
}

TEST(PageView, ThePictureIsThePageOverWhiteWithItsRowsFromTheTop)
{
    ShownPage p;
    PageView view(p.doc.get());
    const std::vector<PageView::Area> drawn = view.update();
    ASSERT_EQ(view.width(), 16);
    ASSERT_EQ(view.height(), 8);
    ASSERT_EQ(drawn.size(), 1u);
    const PageView::Area& first = drawn[0];
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.width, 16);
    EXPECT_EQ(first.height, 8);
    // Page row 2 is picture row 8 - 1 - 2.
    EXPECT_EQ(view.pixels()[5 * 16 + 2], 0xffff0000u);
    EXPECT_EQ(view.pixels()[0], 0xffffffffu);
    // Half-covering blue over red: half the red shows through.
    const uint32_t half = view.pixels()[1 * 16 + 12];
    EXPECT_EQ(half >> 24, 0xffu);
    EXPECT_NEAR(static_cast<int>(half & 0xffu), 128, 1);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xffu), 127, 1);
    EXPECT_TRUE(view.update().empty()) << "nothing changed, yet something was drawn";
}

// A row over white, four pixels at a time, is each pixel over white: every
// alpha and channel (above its alpha too, which clamps), at every row
// length and start the lanes can leave a tail of.
TEST(PageView, ARowOverWhiteIsEachPixelOverWhite)
{
    std::vector<uint32_t> from;
    for (uint32_t a = 0; a < 256; a += 3)
        for (uint32_t c : {0u, 1u, a / 2, a, std::min(255u, a + 1), 255u})
            from.push_back(a << 24 | c << 16 | (255 - c) << 8 | (c ^ a));
    for (const int start : {0, 1, 3})
        for (const int n : {0, 1, 3, 4, 5, 7, 8, 9, static_cast<int>(from.size()) - start}) {
            std::vector<uint32_t> row(static_cast<size_t>(n) + 1, 0x12345678u);
            pageViewOverWhiteRow(row.data(), from.data() + start, n);
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(row[size_t(x)], pageViewOverWhite(from[size_t(start + x)]))
                    << "pixel " << x << " of " << n << " from " << start;
            EXPECT_EQ(row[size_t(n)], 0x12345678u) << "written past the row of " << n;
        }
}

// Every alpha over the paper gives what the paint operations give when they
// blend the page's whole rendering over an image of the paper's colour.
TEST(PageView, ThePictureIsTheRenderedPageBlendedOverThePaper)
{
    ShownPage p;
    std::vector<std::tuple<int, int, uint32_t>> ramp;
    for (int i = 0; i < 64; ++i) {
        const uint32_t a = static_cast<uint32_t>(i * 4 + 3);
        ramp.emplace_back(i % 16, 3 + i / 16, editedpage::rgba(a, a / 2, a / 3, a));
    }
    p.paint(p.root, "Ramp", ramp);
    PageView view(p.doc.get());
    view.update();
    uint32_t colour = p.root->paperColour();
    kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &colour)));
    kr::TempReference<ilWQMImage> layers = p.root->renderedCopy(ilTile(0, 0, 0, 16, 8, 1));
    ASSERT_FALSE(layers.isNull());
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        painter->rect_copy(0, 0, 16, 8, kr::TempReference<ilImage>(layers.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
    std::vector<uint32_t> rows(16 * 8);
    composite->getTile(0, 0, 16, 8, rows.data());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = rows[static_cast<size_t>(y * 16 + x)], under = 255 - (c >> 24);
            const uint32_t want = 0xff000000u | (std::min(255u, (c & 0xffu) + under) << 16) |
                                  (std::min(255u, ((c >> 8) & 0xffu) + under) << 8) |
                                  std::min(255u, ((c >> 16) & 0xffu) + under);
            EXPECT_EQ(view.pixels()[(7 - y) * 16 + x], want) << "at (" << x << ", " << y << ")";
        }
}

TEST(PageView, ADamagedAreaAloneIsDrawnAndTheRestKept)
{
    // Eight pages of 128 x 128: a dab redraws the one it lies in.
    ShownPage p(512, 256);
    PageView view(p.doc.get());
    view.update();
    p.dab(p.lower, 300, 200);
    const std::vector<PageView::Area> drawn = view.update();
    int pixels = 0;
    bool dabDrawn = false;
    // Page row 200 is picture row 256 - 1 - 200.
    for (const PageView::Area& a : drawn) {
        pixels += a.width * a.height;
        dabDrawn = dabDrawn || (a.x <= 300 && 300 < a.x + a.width && a.y <= 55 && 55 < a.y + a.height);
    }
    EXPECT_TRUE(dabDrawn);
    EXPECT_LE(pixels, 128 * 128) << "a one-pixel dab redrew " << pixels << " pixels";
    EXPECT_EQ(view.pixels()[55 * 512 + 300], 0xff00ff00u);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

// Two dabs far apart in one step are drawn each around itself, not with
// all the page between them.
TEST(PageView, DabsFarApartInOneStepAreDrawnEachAroundItself)
{
    ShownPage p(1024, 1024);
    PageView view(p.doc.get());
    view.update();
    const int at[2][2] = {{20, 30}, {1000, 990}};
    p.edit([&] {
        Image* image = PaintLayer::getPaintLayer(p.lower)->getPaintImg();
        image->transactWQMImage();
        ilTileManager damage;
        for (const auto& xy : at) {
            editedpage::smart(image)->SetPixelExp(xy[0], xy[1], editedpage::rgba(0, 255, 0, 255));
            damage.appendTile(ilTile(xy[0], xy[1], 0, 1, 1, 1));
        }
        image->addDamageTile(damage);
    });
    const std::vector<PageView::Area> drawn = view.update();
    int64_t pixels = 0;
    for (const PageView::Area& a : drawn)
        pixels += int64_t(a.width) * a.height;
    for (const auto& xy : at) {
        bool covered = false;
        // Picture rows count from the top.
        const int row = 1024 - 1 - xy[1];
        for (const PageView::Area& a : drawn)
            covered = covered || (a.x <= xy[0] && xy[0] < a.x + a.width && a.y <= row && row < a.y + a.height);
        EXPECT_TRUE(covered) << xy[0] << ", " << xy[1];
        EXPECT_EQ(view.pixels()[size_t(row) * 1024 + size_t(xy[0])], 0xff00ff00u);
    }
    EXPECT_LE(pixels, 2 * 128 * 128) << "two one-pixel dabs redrew " << pixels << " pixels";
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

// An undo or redo gives back only what its step changed: a dab's page, not
// the whole page of every selected layer.
TEST(PageView, AnUndoOrRedoOfADabRedrawsOnlyAroundIt)
{
    const struct {
        const char* name;
        bool redo;
    } cases[] = {{"undo", false}, {"redo", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPage p(512, 256);
        PageView view(p.doc.get());
        view.update();
        p.dab(p.lower, 300, 200);
        view.update();
        ASSERT_TRUE(p.undo());
        if (c.redo) {
            view.update();
            ASSERT_TRUE(p.redo());
        }
        const std::vector<PageView::Area> drawn = view.update();
        int pixels = 0;
        bool dabDrawn = false;
        for (const PageView::Area& a : drawn) {
            pixels += a.width * a.height;
            dabDrawn = dabDrawn || (a.x <= 300 && 300 < a.x + a.width && a.y <= 55 && 55 < a.y + a.height);
        }
        EXPECT_TRUE(dabDrawn);
        EXPECT_LE(pixels, 128 * 128) << "a one-pixel dab's step redrew " << pixels << " pixels";
        EXPECT_EQ(view.pixels()[55 * 512 + 300], c.redo ? 0xff00ff00u : 0xffffffffu);
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    }
}

// A picture of the whole page taken between updates (as a tool or an undo
// asks for) leaves the view's kept chains as they were: the next dab is
// drawn around itself, also where the page is rendered in several pieces.
TEST(PageView, AWholePageCompositeBetweenUpdatesKeepsWhatTheViewKept)
{
    ShownPage p(1100, 64);
    PageView view(p.doc.get());
    view.update();
    const std::vector<uint32_t> before = picture(view);
    kr::Reference<Image> composite = p.root->getCompositedVisibleLayers();
    ASSERT_FALSE(composite.isNull());
    kr::TempReference<ilWQMImage> pixels = composite->getWQMImage(false);
    ASSERT_FALSE(pixels.isNull());
    // The composite is the page's layers: the lower layer's red at (2, 2).
    uint32_t at = 0;
    pixels->getTile(2, 2, 1, 1, &at);
    EXPECT_EQ(at, editedpage::rgba(255, 0, 0, 255));
    EXPECT_TRUE(view.update().empty()) << "the composite changed nothing shown";
    EXPECT_EQ(picture(view), before);
    p.dab(p.lower, 1050, 20);
    int drawn = 0;
    for (const PageView::Area& a : view.update())
        drawn += a.width * a.height;
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 128 * 64) << "a one-pixel dab redrew " << drawn << " pixels";
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

// A layer shown or hidden again by an undo or redo changes the picture
// only where its pixels are.
TEST(PageView, AnUndoOfHidingALayerRedrawsOnlyAroundItsPixels)
{
    const struct {
        const char* name;
        bool redo;
    } cases[] = {{"undo", false}, {"redo", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPage p(512, 256);
        PageView view(p.doc.get());
        view.update();
        p.edit([&] { LayerGroupItem::getLayerGroupItem(p.upper)->setVisibility(false); });
        view.update();
        ASSERT_TRUE(p.undo());
        if (c.redo) {
            view.update();
            ASSERT_TRUE(p.redo());
        }
        int pixels = 0;
        for (const PageView::Area& a : view.update())
            pixels += a.width * a.height;
        EXPECT_LE(pixels, 128 * 128) << "showing a layer of one pixel again redrew " << pixels << " pixels";
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    }
}

// Each change, then the kept picture against a whole drawing.
TEST(PageView, AfterEveryKindOfChangeTheKeptPictureIsTheWholeDrawing)
{
    struct Case {
        const char* name;
        void (*change)(ShownPage&);
    };
    const Case cases[] = {
        {"a dab under a layer", [](ShownPage& p) { p.dab(p.lower, 12, 6); }},
        {"a dab then its undo",
         [](ShownPage& p) {
             p.dab(p.upper, 3, 1);
             ASSERT_TRUE(p.undo());
         }},
        {"an undo then its redo",
         [](ShownPage& p) {
             p.dab(p.upper, 3, 1);
             ASSERT_TRUE(p.undo());
             ASSERT_TRUE(p.redo());
         }},
        {"a hidden layer",
         [](ShownPage& p) {
             p.edit([&] { LayerGroupItem::getLayerGroupItem(p.lower)->setVisibility(false); });
         }},
        {"a layer deleted", [](ShownPage& p) { p.edit([&] { p.root->deleteItem(p.upper, true, true); }); }},
        {"a deleted layer back by undo",
         [](ShownPage& p) {
             p.edit([&] { p.root->deleteItem(p.upper, true, true); });
             ASSERT_TRUE(p.undo());
         }},
        {"a layer moved under another",
         [](ShownPage& p) { p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({p.lower}, p.upper, 0)); }); }},
        {"a layer's blend mode",
         [](ShownPage& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.upper)->setBlendMode(2); }); }},
        {"a folder's blend mode",
         [](ShownPage& p) {
             epKernel::Instance* folder = p.folder(p.root, "Folder");
             p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.upper}, nullptr, 0)); });
             p.dab(p.lower, 3, 3);
             p.edit([&] { LayerGroupItem::getLayerGroupItem(folder)->setBlendMode(2); });
         }},
        {"a blend mode of a folder in a folder",
         [](ShownPage& p) {
             epKernel::Instance* outer = p.folder(p.root, "Outer");
             epKernel::Instance* inner = p.folder(ShownPage::asFolder(outer), "Inner");
             p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(outer)->moveItemsIn({p.lower}, nullptr, 0)); });
             p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(inner)->moveItemsIn({p.upper}, nullptr, 0)); });
             p.dab(p.lower, 3, 3);
             PageView between(p.doc.get());
             between.update();
             p.edit([&] { LayerGroupItem::getLayerGroupItem(inner)->setBlendMode(2); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPage p;
        PageView view(p.doc.get());
        view.update();
        c.change(p);
        view.update();
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    }
}

// A folder composites its children within itself: a screen layer alone in
// a plain folder lies over nothing there and shows as a normal one, in
// whatever order the steps made it so and after undo and redo, while out
// of the folder it screens what lies under it. A layered TIFF writes such
// a layer with the folder's mode on that ground.
TEST(PageView, AModeLayerAloneInAPlainFolderShowsAsANormalOneHoweverThePageCameToIt)
{
    // The steps: the upper layer moved into the folder (i), its mode set to
    // screen (s), a dab painted on it (d), an undo (u), a redo (r).
    const char* const cases[] = {"isd", "sdi", "idsur", "siduurr"};
    for (const char* steps : cases) {
        SCOPED_TRACE(steps);
        ShownPage p;
        epKernel::Instance* folder = p.folder(p.root, "Folder");
        LayerGroupItem* upper = LayerGroupItem::getLayerGroupItem(p.upper);
        PageView view(p.doc.get());
        view.update();
        for (const char* step = steps; *step; ++step) {
            if (*step == 'i')
                p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.upper}, nullptr, 0)); });
            else if (*step == 's')
                p.edit([&] { upper->setBlendMode(6); });
            else if (*step == 'd')
                p.dab(p.upper, 2, 2);
            else
                ASSERT_TRUE(*step == 'u' ? p.undo() : p.redo());
            view.update();
        }
        ASSERT_EQ(upper->getBlendMode(), 6);
        ASSERT_EQ(ShownPage::names(ShownPage::asFolder(folder)), std::vector<std::string>{"Upper"});
        const std::vector<uint32_t> screened = picture(view);
        EXPECT_EQ(screened, wholePicture(p.doc.get()));
        // The green dab over the red pixel, not screened with it.
        EXPECT_EQ(screened[5 * 16 + 2], 0xff00ff00u);
        p.edit([&] { upper->setBlendMode(0); });
        view.update();
        EXPECT_EQ(picture(view), screened);
        EXPECT_EQ(wholePicture(p.doc.get()), screened);
        // Out of the folder the mode shows: green screened over red.
        p.edit([&] { upper->setBlendMode(6); });
        p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({p.upper}, folder, 0)); });
        view.update();
        const uint32_t out = picture(view)[5 * 16 + 2];
        EXPECT_EQ(out & 0xff00ffffu, 0xff00ff00u);
        EXPECT_NEAR(static_cast<int>((out >> 16) & 0xffu), 255, 1);
    }
}

// A layer with no pixels where the page changed is left as it is: its output
// neither cleared nor composited there, the picture still the whole drawing.
TEST(PageView, ALayerWithNothingInTheChangedAreaKeepsItsOutput)
{
    ShownPage p(512, 256);
    PageView view(p.doc.get());
    view.update();
    CountedFills* lower = countFillsOf(p.lower);
    // The lower layer's pixels are at (2, 2) and (12, 6), far from the dab.
    p.dab(p.upper, 300, 200);
    view.update();
    EXPECT_EQ(lower->fills, 0) << "the layer without pixels there was cleared";
    EXPECT_EQ(view.pixels()[55 * 512 + 300], 0xff00ff00u);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    // A change where it has pixels draws it again.
    p.dab(p.lower, 12, 6);
    view.update();
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

// The layers' chains keep the whole page between updates; whatever moves
// them to another area or scale meanwhile (a piece rendered for a merge, a
// zoomed view of the document) leaves the next picture the whole drawing.
TEST(PageView, AChainMovedBetweenUpdatesStillGivesTheWholeDrawing)
{
    struct Case {
        const char* name;
        void (*move)(ShownPage&);
    };
    const Case cases[] = {
        {"a piece of the page rendered",
         [](ShownPage& p) { (void)p.root->renderedCopy(ilTile(256, 128, 0, 64, 64, 1)); }},
        {"a piece of a layer rendered",
         [](ShownPage& p) {
             (void)LayerGroupItem::getLayerGroupItem(p.upper)->renderedCopy(ilTile(0, 0, 0, 32, 32, 1));
         }},
        {"a zoomed view of the document",
         [](ShownPage& p) {
             const IntRect all(0, 0, 512, 256), half(0, 0, 256, 128), part(64, 32, 128, 64);
             p.doc->setScreenspaceDimensions(
                 ScreenspaceDimensions(all, half, part, part, 0.5f, ScreenspaceDimensions::eLow));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPage p(512, 256);
        PageView view(p.doc.get());
        view.update();
        p.dab(p.upper, 300, 200);
        view.update();
        c.move(p);
        p.dab(p.lower, 12, 6);
        p.dab(p.upper, 301, 200);
        view.update();
        EXPECT_EQ(view.pixels()[55 * 512 + 301], 0xff00ff00u);
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    }
}

// A layer whose effect carries its pixels elsewhere counts as having pixels
// anywhere: a change where only its mirrored pixels lie draws them still.
TEST(PageView, ALayerWhoseEffectMirrorsItsPixelsIsDrawnWhereTheMirrorLies)
{
    ShownPage p(512, 256);
    PaintLayer* lower = PaintLayer::getPaintLayer(p.lower);
    SymmetryEffectFilter* mirror = nullptr;
    if (EffectOperator* op = lower->getEffectOperator())
        for (EffectFilter* f : op->getFilters())
            if (SymmetryEffectFilter* s = SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
                mirror = s;
    ASSERT_NE(mirror, nullptr);
    p.edit([&] { mirror->setEnabled(true); });
    PageView view(p.doc.get());
    view.update();
    // A red pixel away from the layer's own, at (2, 2) and (12, 6): one the
    // mirror put there.
    int mx = -1, my = -1;
    for (int y = 0; y < 256 && mx < 0; ++y)
        for (int x = 32; x < 512 && mx < 0; ++x)
            if (view.pixels()[(255 - y) * 512 + x] == 0xffff0000u)
                mx = x, my = y;
    ASSERT_GE(mx, 0) << "the mirror drew nothing";
    // A dab on the other layer in the same page as the mirrored pixel.
    p.dab(p.upper, mx / 128 * 128 + (mx % 128 < 64 ? 100 : 10), my);
    view.update();
    EXPECT_EQ(view.pixels()[(255 - my) * 512 + mx], 0xffff0000u);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

} // namespace

// The view keeps the page's list of images between updates: after a change
// of the page's membership, a dab on an image the change made, brought back
// or moved is still drawn.
TEST(PageView, AfterAMembershipChangeADabOnTheChangedImagesIsDrawn)
{
    struct Case {
        const char* name;
        // The change, then the layer to dab on.
        epKernel::Instance* (*change)(ShownPage&);
    };
    const Case cases[] = {
        {"a layer made", [](ShownPage& p) { return p.paint(p.root, "Made", {}); }},
        {"a layer made, undone and redone",
         [](ShownPage& p) {
             epKernel::Instance* made = p.paint(p.root, "Made", {});
             EXPECT_TRUE(p.undo());
             EXPECT_TRUE(p.redo());
             return made;
         }},
        {"a layer made in a folder",
         [](ShownPage& p) { return p.paint(ShownPage::asFolder(p.folder(p.root, "Folder")), "Inner", {}); }},
        {"a layer moved into a folder",
         [](ShownPage& p) {
             epKernel::Instance* folder = p.folder(p.root, "Folder");
             p.edit([&] { EXPECT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.upper}, nullptr, 0)); });
             return p.upper;
         }},
        {"a layer deleted",
         [](ShownPage& p) {
             p.edit([&] { p.root->deleteItem(p.upper, true, true); });
             return p.lower;
         }},
        {"a deleted layer back by undo",
         [](ShownPage& p) {
             p.edit([&] { p.root->deleteItem(p.upper, true, true); });
             EXPECT_TRUE(p.undo());
             return p.upper;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownPage p;
        PageView view(p.doc.get());
        view.update();
        epKernel::Instance* layer = c.change(p);
        view.update();
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
        // A frame with no change between keeps the list as it is.
        view.update();
        p.dab(layer, 5, 4);
        EXPECT_FALSE(view.update().empty());
        EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    }
}

namespace {

// A page of six layers of part-transparent paint overlapping across four of
// the compositor's pages, painted on from one layer at a time as a user
// does: the composite of the layers below the one painted is kept between
// changes.
struct StackedPage : ShownPage {
    static constexpr int kLayers = 6;
    std::vector<epKernel::Instance*> layers; // bottom first
    StackedPage() : ShownPage(260, 200)
    {
        for (int i = 0; i < kLayers; ++i) {
            std::vector<std::tuple<int, int, uint32_t>> pixels;
            const unsigned a = 40u + 30u * static_cast<unsigned>(i);
            for (int y = 40 + 6 * i; y < 180; y += 1)
                for (int x = 70 + 4 * i; x < 210; x += 2)
                    pixels.emplace_back(x, y, editedpage::rgba(a * (i % 3 == 0), a * (i % 3 == 1), a / 2, a));
            layers.push_back(paint(root, ("L" + std::to_string(i)).c_str(), pixels));
        }
    }
    // A square dab of w x w at (x, y), its damage alone.
    void square(epKernel::Instance* layer, int x, int y, int w, uint32_t colour)
    {
        edit([&] {
            Image* image = PaintLayer::getPaintLayer(layer)->getPaintImg();
            image->transactWQMImage();
            for (int j = 0; j < w; ++j)
                for (int i = 0; i < w; ++i)
                    editedpage::smart(image)->SetPixelExp(x + i, y + j, colour);
            image->addDamageTile(ilTileManager(ilTile(x, y, 0, w, w, 1)));
        });
    }
    // Dabs on the layer across two of the compositor's pages, each drawn.
    void strokes(PageView& view, epKernel::Instance* layer)
    {
        for (int k = 0; k < 3; ++k) {
            square(layer, 110 + 9 * k, 120 + 3 * k, 12, editedpage::rgba(20 + 60 * k, 90, 30, 200));
            view.update();
        }
    }
};

} // namespace

// A dab on the top layer blends the kept composite of the five below and
// the layer alone, not the six layers again.
TEST(PageViewKeptComposite, ADabOnTheTopLayerBlendsTheKeptPictureAndTheLayer)
{
    StackedPage p;
    PageView view(p.doc.get());
    view.update();
    p.strokes(view, p.layers.back());
    p.square(p.layers.back(), 150, 100, 10, editedpage::rgba(0, 0, 200, 230));
    view.update();
    int fills = 0, blends = 0, copies = 0;
    p.root->getBlendOp()->getLastWork(fills, blends, copies);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(blends, 1) << "every layer below the painted one was blended again";
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    // Painting a middle layer keeps what lies under it; those above are
    // blended over it each time.
    p.strokes(view, p.layers[3]);
    p.root->getBlendOp()->getLastWork(fills, blends, copies);
    EXPECT_EQ(blends, StackedPage::kLayers - 3);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}

// Strokes on one layer, then a change of another kind, then strokes
// again: after each the kept picture is the whole drawing.
TEST(PageViewKeptComposite, AfterEveryKindOfChangeAroundThePaintedLayerThePictureIsTheWholeDrawing)
{
    struct Case {
        const char* name;
        int painted; // the layer painted before and after, from the bottom
        void (*change)(StackedPage&);
    };
    using P = StackedPage;
    const Case cases[] = {
        {"a dab on a layer below", 4, [](P& p) { p.square(p.layers[1], 112, 118, 20, editedpage::rgba(9, 9, 200, 255)); }},
        {"a dab on a layer above", 2, [](P& p) { p.square(p.layers[5], 112, 118, 20, editedpage::rgba(9, 9, 200, 90)); }},
        {"dabs on two layers in one step", 4,
         [](P& p) {
             p.edit([&] {
                 for (int i : {1, 4}) {
                     Image* image = PaintLayer::getPaintLayer(p.layers[size_t(i)])->getPaintImg();
                     image->transactWQMImage();
                     editedpage::smart(image)->SetPixelExp(120, 125, editedpage::rgba(200, 0, 0, 255));
                     image->addDamageTile(ilTileManager(ilTile(120, 125, 0, 1, 1, 1)));
                 }
             });
         }},
        {"an undo of a dab below", 5,
         [](P& p) {
             p.square(p.layers[0], 100, 110, 30, editedpage::rgba(200, 200, 0, 255));
             PageView between(p.doc.get());
             between.update();
             ASSERT_TRUE(p.undo());
         }},
        {"a layer below hidden", 4,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[2])->setVisibility(false); }); }},
        {"a layer below hidden and shown", 4,
         [](P& p) {
             p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[2])->setVisibility(false); });
             PageView between(p.doc.get());
             between.update();
             p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[2])->setVisibility(true); });
         }},
        {"the painted layer hidden", 4,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[4])->setVisibility(false); }); }},
        {"a layer below at part opacity", 5,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[1])->setOpacity(0.35); }); }},
        {"a layer below multiplies", 5,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[2])->setBlendMode(2); }); }},
        {"a layer above screens", 1,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[4])->setBlendMode(3); }); }},
        {"a layer below masks by luminance", 5,
         [](P& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.layers[3])->setBlendMode(14); }); }},
        {"a layer below moved above the painted one", 3,
         [](P& p) { p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({p.layers[1]}, p.layers[5], 0)); }); }},
        {"the painted layer moved to the bottom", 4,
         [](P& p) { p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({p.layers[4]}, nullptr, 0)); }); }},
        {"a layer added below", 4,
         [](P& p) {
             epKernel::Instance* made = p.paint(p.root, "Made", {{120, 125, editedpage::rgba(0, 0, 250, 250)}});
             p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({made}, p.layers[1], 0)); });
         }},
        {"a layer below deleted", 4, [](P& p) { p.edit([&] { p.root->deleteItem(p.layers[2], true, true); }); }},
        {"layers below put in a folder", 5,
         [](P& p) {
             epKernel::Instance* folder = p.folder(p.root, "Folder");
             p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.layers[1], p.layers[2]}, nullptr, 0)); });
             p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({folder}, p.layers[0], 0)); });
         }},
        {"a folder below passes its layers through", 5,
         [](P& p) {
             epKernel::Instance* folder = p.folder(p.root, "Folder");
             p.edit([&] { ASSERT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.layers[2], p.layers[3]}, nullptr, 0)); });
             p.edit([&] { ASSERT_TRUE(p.root->moveItemsIn({folder}, p.layers[1], 0)); });
             p.edit([&] { LayerGroupItem::getLayerGroupItem(folder)->setBlendMode(1); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackedPage p;
        PageView view(p.doc.get());
        view.update();
        epKernel::Instance* painted = p.layers[size_t(c.painted)];
        p.strokes(view, painted);
        ASSERT_EQ(picture(view), wholePicture(p.doc.get()));
        c.change(p);
        view.update();
        EXPECT_EQ(picture(view), wholePicture(p.doc.get())) << "after the change";
        if (!LayerGroupItem::getLayerGroupItem(painted)->getVisibility())
            continue;
        p.strokes(view, painted);
        EXPECT_EQ(picture(view), wholePicture(p.doc.get())) << "after strokes that follow it";
    }
}

// The painted layer inside a folder: the folder keeps the composite of its
// own layers below it, the page that of what lies below the folder.
TEST(PageViewKeptComposite, APaintedLayerInAFolderIsDrawnOverBothKeptPictures)
{
    StackedPage p;
    epKernel::Instance* folder = p.folder(p.root, "Folder");
    p.edit([&] {
        ASSERT_TRUE(ShownPage::asFolder(folder)->moveItemsIn({p.layers[5], p.layers[4], p.layers[3]}, nullptr, 0));
    });
    PageView view(p.doc.get());
    view.update();
    p.strokes(view, p.layers[5]);
    p.strokes(view, p.layers[5]);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    // A layer of the folder under the painted one changed, then one under
    // the folder.
    p.square(p.layers[3], 105, 118, 30, editedpage::rgba(0, 120, 0, 160));
    view.update();
    p.strokes(view, p.layers[5]);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    p.square(p.layers[1], 105, 118, 30, editedpage::rgba(120, 0, 0, 160));
    view.update();
    p.strokes(view, p.layers[5]);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
    p.edit([&] { LayerGroupItem::getLayerGroupItem(folder)->setOpacity(0.5); });
    view.update();
    p.strokes(view, p.layers[5]);
    EXPECT_EQ(picture(view), wholePicture(p.doc.get()));
}
