// The page's picture refined by pieces: each call's work bounded by its
// piece, what lies in the view first, every part refined already the exact
// page, the end the exact page; and when a canvas refines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "EditedPage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace pagerefinement {

using namespace epIllustration;

namespace {

// Several pieces across and up, not on the pages' grid.
constexpr int kWidth = 700, kHeight = 530;

std::vector<uint32_t> pictureOf(const PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(view.width()) * size_t(view.height())) : std::vector<uint32_t>();
}

// A fresh view takes the page's damage: the exact page is drawn from a
// twin of it.
std::vector<uint32_t> wholeOf(Illustration* doc)
{
    const bool kept = BlendOptimizer::setKeepsComposites(false);
    PageView fresh(doc);
    fresh.redrawAll();
    BlendOptimizer::setKeepsComposites(kept);
    return pictureOf(fresh);
}

PageView::Area area(int x, int y, int w, int h)
{
    PageView::Area a;
    a.x = x;
    a.y = y;
    a.width = w;
    a.height = h;
    return a;
}

PageView::Area wholeView()
{
    return area(0, 0, kWidth, kHeight);
}

bool within(const PageView::Area& a, int x, int y)
{
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// Stripes and discs over all of the page, in a faded folder and under a
// layer in another mode, so that a piece composes every kind of stage.
struct StripedPage : editedpage::Page {
    epKernel::Instance *ground = nullptr, *folder = nullptr, *inner = nullptr, *top = nullptr;
    StripedPage()
    {
        edit([&] { doc->setSize(kWidth, kHeight); });
        ground = layer(root, "Ground", [](int x, int y) {
            return (x / 7 + y / 11) % 3 ? editedpage::rgba(40, 0, 0, 200) : editedpage::rgba(0, 0, 90, 90);
        });
        folder = Page::folder(root, "Folder");
        inner = layer(asFolder(folder), "Inner", [](int x, int y) {
            const int dx = x % 90 - 45, dy = y % 70 - 35;
            return dx * dx + dy * dy < 900 ? editedpage::rgba(0, 120, 20, 160) : 0u;
        });
        top = layer(root, "Top", [](int x, int y) { return x % 23 < 4 ? editedpage::rgba(10, 10, 150, 255) : 0u; });
        edit([&] {
            LayerGroupItem::getLayerGroupItem(folder)->setOpacity(0.7);
            LayerGroupItem::getLayerGroupItem(top)->setBlendMode(2);
        });
    }
    template <class F>
    epKernel::Instance* layer(LayerGroup* in, const char* name, F pixelAt)
    {
        epKernel::Instance* made = nullptr;
        edit([&] {
            made = in->createPaintLayer(-1, in->getChannelMode());
            auto* paint = PaintLayer::getPaintLayer(made);
            paint->setDisplayName(dmtest::wide(name), -1, true);
            Image* image = paint->getPaintImg();
            image->transactWQMImage();
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (const uint32_t p = pixelAt(x, y))
                        editedpage::smart(image)->SetPixelExp(x, y, p);
            image->addDamageTile(ilTileManager(ilTile(0, 0, 0, kWidth, kHeight, 1)));
        });
        return made;
    }
    // A rectangle painted on the layer (rows from the bottom).
    void paint(epKernel::Instance* on, const ilTile& t, uint32_t colour)
    {
        edit([&] {
            Image* image = PaintLayer::getPaintLayer(on)->getPaintImg();
            image->transactWQMImage();
            for (int j = 0; j < t.ny; ++j)
                for (int i = 0; i < t.nx; ++i)
                    editedpage::smart(image)->SetPixelExp(t.x + i, t.y + j, colour);
            image->addDamageTile(ilTileManager(t));
        });
    }
    // The same without damage: the change is owed to the page instead, as
    // a tool that leaves it for later owes it.
    Image* paintOwed(epKernel::Instance* on, const ilTile& t, uint32_t colour, const ilTile& owed)
    {
        Image* image = PaintLayer::getPaintLayer(on)->getPaintImg();
        edit([&] {
            image->transactWQMImage();
            for (int j = 0; j < t.ny; ++j)
                for (int i = 0; i < t.nx; ++i)
                    editedpage::smart(image)->SetPixelExp(t.x + i, t.y + j, colour);
        });
        PageRefinement::of(doc.get())->owe(image, {owed});
        return image;
    }
};

// Where the picture parts from the exact page outside what it says it
// still owes; empty where it does not.
std::string refinedApart(const PageView& view, const std::vector<uint32_t>& exact)
{
    const std::vector<uint32_t> shown = pictureOf(view);
    const std::vector<PageView::Area> owed = view.owed();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            if (shown[i] == exact[i])
                continue;
            if (std::none_of(owed.begin(), owed.end(), [&](const PageView::Area& a) { return within(a, x, y); }))
                return "refined at " + std::to_string(x) + ", " + std::to_string(y) + " yet not the exact page";
        }
    return "";
}

// The changes a piece has to compose: one of the whole page, one of a
// layer over most of it, one inside a folder.
struct Change {
    const char* name;
    void (*apply)(StripedPage&);
};

const Change kChanges[] = {
    {"a folder's mode", [](StripedPage& p) { p.edit([&] { LayerGroupItem::getLayerGroupItem(p.folder)->setBlendMode(4); }); }},
    {"most of the ground painted",
     [](StripedPage& p) { p.paint(p.ground, ilTile(10, 5, 0, 660, 500, 1), editedpage::rgba(0, 60, 0, 255)); }},
    {"a band in the folder",
     [](StripedPage& p) { p.paint(p.inner, ilTile(0, 200, 0, kWidth, 90, 1), editedpage::rgba(90, 0, 60, 200)); }},
};

// A piece's pixels and the few its stages reach past it.
constexpr int64_t kPieceReach = (256 + 2 * 16) * (256 + 2 * 16);

} // namespace

// Each call evaluates a piece and draws what it changed: never more than a
// piece's pixels, every part already refined the exact page, the end the
// exact page and nothing owed.
TEST(PageRefinement, EachCallIsAPieceAndEveryRefinedPartIsExact)
{
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        StripedPage p;
        PageView view(p.doc.get());
        view.update();
        c.apply(p);
        StripedPage twin;
        c.apply(twin);
        const std::vector<uint32_t> exact = wholeOf(twin.doc.get());
        int calls = 0;
        // The least budget: one piece a call.
        do {
            view.refine(wholeView(), 1e-9);
            ++calls;
            ASSERT_EQ(view.refined().pieces, 1);
            EXPECT_LE(view.refined().pixels, kPieceReach) << "call " << calls;
            EXPECT_LE(view.refined().most, kPieceReach);
            ASSERT_EQ(refinedApart(view, exact), "") << "after call " << calls;
        } while (view.owes() && calls < 1000);
        EXPECT_FALSE(view.owes());
        EXPECT_GE(calls, 3) << "the change was not cut in pieces";
        EXPECT_EQ(pictureOf(view), exact);
        view.refine(wholeView(), 1e-9);
        EXPECT_EQ(view.refined().pieces, 0) << "nothing was owed, yet a piece was evaluated";
    }
}

// The view is refined before anything beyond it: until it is exact, every
// area drawn touches it.
TEST(PageRefinement, TheViewIsRefinedFirst)
{
    StripedPage p;
    PageView view(p.doc.get());
    view.update();
    kChanges[0].apply(p);
    StripedPage twin;
    kChanges[0].apply(twin);
    const std::vector<uint32_t> exact = wholeOf(twin.doc.get());
    // Picture rows from the top: the view lies at the page's bottom right.
    const PageView::Area in = area(450, 330, 200, 150);
    const auto viewOwed = [&] {
        for (const PageView::Area& a : view.owed())
            if (a.x < in.x + in.width && in.x < a.x + a.width && a.y < in.y + in.height && in.y < a.y + a.height)
                return true;
        return false;
    };
    int calls = 0;
    do {
        for (const PageView::Area& a : view.refine(in, 1e-9))
            EXPECT_TRUE(a.x < in.x + in.width && in.x < a.x + a.width && a.y < in.y + in.height && in.y < a.y + a.height)
                << "drew " << a.x << ", " << a.y << " " << a.width << " x " << a.height << " before the view";
        ++calls;
    } while (viewOwed() && calls < 1000);
    // The view's own pages, at most, before it is exact.
    EXPECT_LE(calls, 4);
    EXPECT_TRUE(view.owes()) << "the rest of the page was drawn with the view";
    const std::vector<uint32_t> shown = pictureOf(view);
    for (int y = in.y; y < in.y + in.height; ++y)
        for (int x = in.x; x < in.x + in.width; ++x)
            ASSERT_EQ(shown[size_t(y) * kWidth + size_t(x)], exact[size_t(y) * kWidth + size_t(x)]) << x << ", " << y;
    while (view.owes() && calls < 1000) {
        view.refine(in, PageView::kPieceMs);
        ++calls;
    }
    EXPECT_EQ(pictureOf(view), exact);
}

// While the page is refined, another change comes: outside what is owed
// it is drawn by the next update at once, inside it is refined with the
// rest; either way the end is the exact page.
TEST(PageRefinement, AChangeDuringTheRefinementIsDrawnExactly)
{
    StripedPage p;
    PageView view(p.doc.get());
    view.update();
    const auto first = [](StripedPage& on) {
        on.paint(on.ground, ilTile(0, 0, 0, 300, 200, 1), editedpage::rgba(0, 0, 200, 255));
    };
    const auto then = [](StripedPage& on) {
        // Outside what is owed: picture rows 400 to 430.
        on.paint(on.inner, ilTile(500, 100, 0, 40, 30, 1), editedpage::rgba(200, 200, 0, 255));
        // Inside it: right of the first piece.
        on.paint(on.ground, ilTile(260, 50, 0, 30, 50, 1), editedpage::rgba(0, 0, 0, 255));
    };
    StripedPage twin;
    first(twin);
    then(twin);
    const std::vector<uint32_t> exact = wholeOf(twin.doc.get());
    first(p);
    view.refine(area(0, 0, 1, 1), 1e-9);
    ASSERT_TRUE(view.owes());
    then(p);
    view.update();
    const std::vector<uint32_t> shown = pictureOf(view);
    for (int y = kHeight - 130; y < kHeight - 100; ++y)
        for (int x = 500; x < 540; ++x)
            ASSERT_EQ(shown[size_t(y) * kWidth + size_t(x)], exact[size_t(y) * kWidth + size_t(x)]) << x << ", " << y;
    EXPECT_EQ(refinedApart(view, exact), "");
    int calls = 0;
    while (view.owes() && calls < 1000) {
        view.refine(wholeView(), 1e-9);
        ++calls;
    }
    EXPECT_EQ(pictureOf(view), exact);
}

// A change a tool left for later is damaged piece by piece: the page
// owes it until the last piece, and what the layers hold is the page's own
// at the end.
TEST(PageRefinement, AChangeLeftForLaterIsDamagedPieceByPiece)
{
    StripedPage p;
    PageView view(p.doc.get());
    view.update();
    const ilTile all(0, 0, 0, kWidth, kHeight, 1);
    p.paintOwed(p.ground, all, editedpage::rgba(120, 0, 0, 255), all);
    PageRefinement* refinement = PageRefinement::of(p.doc.get());
    EXPECT_TRUE(view.owes());
    StripedPage twin;
    twin.paint(twin.ground, ilTile(0, 0, 0, kWidth, kHeight, 1), editedpage::rgba(120, 0, 0, 255));
    const std::vector<uint32_t> exact = wholeOf(twin.doc.get());
    int calls = 0;
    while (view.owes() && calls < 1000) {
        view.refine(wholeView(), 1e-9);
        EXPECT_LE(view.refined().pixels, kPieceReach);
        ASSERT_EQ(refinedApart(view, exact), "") << "after call " << calls;
        ++calls;
    }
    EXPECT_GT(calls, 4);
    EXPECT_FALSE(refinement->owes());
    EXPECT_EQ(pictureOf(view), exact);
}

// What is owed beyond the page (a warp moved the layer partly off it)
// shows nowhere: it is never evaluated, and the page owes nothing once
// what shows is refined.
TEST(PageRefinement, NothingBeyondThePageIsRefined)
{
    StripedPage p;
    PageView view(p.doc.get());
    view.update();
    // A square reaching far below and left of the page, a corner on it.
    p.paintOwed(p.ground, ilTile(0, 0, 0, 100, 100, 1), editedpage::rgba(0, 120, 0, 255),
                ilTile(-3000, -3000, 0, 3100, 3100, 1));
    PageRefinement* refinement = PageRefinement::of(p.doc.get());
    StripedPage twin;
    twin.paint(twin.ground, ilTile(0, 0, 0, 100, 100, 1), editedpage::rgba(0, 120, 0, 255));
    const std::vector<uint32_t> exact = wholeOf(twin.doc.get());
    int calls = 0;
    while (view.owes() && calls < 1000) {
        view.refine(wholeView(), 1e-9);
        ++calls;
    }
    EXPECT_EQ(calls, 1) << "pieces beyond the page were evaluated";
    EXPECT_TRUE(refinement->owed().empty());
    EXPECT_EQ(pictureOf(view), exact);
}

// A piece is sized by what the pieces before it cost: a part each costs
// whatever its size and a part by its pixels. A machine that kept one
// piece waiting does not shrink the next to a page.
TEST(PageRefinement, PiecesAreSizedByWhatTheLastOnesCost)
{
    // 2 ms a piece and 10 ms a million pixels.
    const auto cost = [](int64_t pixels) { return 2.0 + 1e-5 * double(pixels); };
    const int64_t page = int64_t(PageRefinement::kPage) * PageRefinement::kPage;
    PieceCost none;
    EXPECT_EQ(none.pixelsFor(8.0), PageRefinement::kPiecePixels);

    PieceCost mixed;
    for (const int64_t pixels : {page, 4 * page, page, 16 * page, 4 * page})
        mixed.add(pixels, cost(pixels));
    EXPECT_NEAR(double(mixed.pixelsFor(8.0)), 600000.0, 30000.0);
    EXPECT_NEAR(mixed.msFor(page), cost(page), 0.1);
    EXPECT_EQ(mixed.pixelsFor(1.5), page) << "less time than a piece costs: a page";
    mixed.add(4 * page, 150.0);
    EXPECT_GT(mixed.pixelsFor(8.0), 8 * page) << "one piece kept waiting shrank the next to " << mixed.pixelsFor(8.0);

    // Pieces of one size: all of their time taken as the pixels', the next
    // no larger than that says.
    PieceCost even;
    for (int i = 0; i < 4; ++i)
        even.add(4 * page, cost(4 * page));
    const double perPixel = cost(4 * page) / double(4 * page);
    EXPECT_NEAR(double(even.pixelsFor(8.0)), 8.0 / perPixel, 1000.0);
}

TEST(PageRefinement, PiecesAreWholePagesOfTheFirstAreaInView)
{
    struct Case {
        const char* name;
        std::vector<ilTile> areas;
        bool hasView;
        ilTile view, piece;
    };
    const Case cases[] = {
        {"none", {}, false, {}, ilTile(0, 0, 0, 0, 0, 1)},
        {"a dab within a page", {ilTile(130, 140, 0, 5, 5, 1)}, false, {}, ilTile(128, 128, 0, 128, 128, 1)},
        {"a large area from its corner", {ilTile(-10, 3, 0, 2000, 2000, 1)}, false, {}, ilTile(-128, 0, 0, 256, 256, 1)},
        {"a thin band in a long piece", {ilTile(0, 0, 0, 4096, 3, 1)}, false, {}, ilTile(0, 0, 0, 512, 128, 1)},
        {"the one in view first",
         {ilTile(0, 0, 0, 100, 100, 1), ilTile(1000, 1000, 0, 400, 400, 1)},
         true,
         ilTile(1200, 1300, 0, 50, 50, 1),
         ilTile(1152, 1280, 0, 128, 128, 1)},
        {"none in view: the first",
         {ilTile(0, 0, 0, 100, 100, 1), ilTile(1000, 1000, 0, 400, 400, 1)},
         true,
         ilTile(5000, 5000, 0, 50, 50, 1),
         ilTile(0, 0, 0, 128, 128, 1)},
        {"pages owed one by one, taken together",
         {ilTile(0, 0, 0, 128, 128, 1), ilTile(128, 0, 0, 128, 128, 1), ilTile(256, 0, 0, 128, 128, 1),
          ilTile(384, 0, 0, 128, 128, 1)},
         false,
         {},
         ilTile(0, 0, 0, 512, 128, 1)},
    };
    for (const Case& c : cases) {
        const ilTile got = PageRefinement::nextPiece(c.areas, c.hasView ? &c.view : nullptr);
        EXPECT_TRUE(got.x == c.piece.x && got.y == c.piece.y && got.nx == c.piece.nx && got.ny == c.piece.ny)
            << c.name << ": " << got.x << ", " << got.y << " " << got.nx << " x " << got.ny;
        EXPECT_LE(int64_t(got.nx) * got.ny, PageRefinement::kPiecePixels) << c.name;
    }
}

// A piece given more pixels (a cheap page, by the time its pieces took)
// is larger and near square, never past what it is given.
TEST(PageRefinement, PiecesGrowToThePixelsGiven)
{
    const std::vector<ilTile> page{ilTile(0, 0, 0, 4096, 4096, 1)};
    struct Case {
        int64_t pixels;
        ilTile piece;
    };
    const Case cases[] = {
        {0, ilTile(0, 0, 0, 128, 128, 1)},
        {int64_t(1) << 18, ilTile(0, 0, 0, 512, 512, 1)},
        {int64_t(1) << 20, ilTile(0, 0, 0, 1024, 1024, 1)},
        {int64_t(1) << 40, ilTile(0, 0, 0, 2048, 2048, 1)},
    };
    for (const Case& c : cases) {
        const ilTile got = PageRefinement::nextPiece(page, nullptr, c.pixels);
        EXPECT_TRUE(got.x == c.piece.x && got.y == c.piece.y && got.nx == c.piece.nx && got.ny == c.piece.ny)
            << c.pixels << ": " << got.x << ", " << got.y << " " << got.nx << " x " << got.ny;
    }
}

// The canvas refines after the release at once, and with the button down
// once the hand has rested; a move starts the rest again.
TEST(PageRefinement, TheRestRuleFollowsTheClockItIsGiven)
{
    double now = 1000.0;
    RefineRest rest([&] { return now; });
    struct Step {
        double at;
        bool moved, down, due;
        double wait;
    };
    const Step steps[] = {
        {1000.0, true, true, false, 80.0}, {1040.0, false, true, false, 40.0}, {1079.5, false, true, false, 0.5},
        {1080.0, false, true, true, 0.0},  {1081.0, true, true, false, 80.0},  {1081.0, false, false, true, 0.0},
        {1200.0, false, true, true, 0.0},
    };
    for (const Step& s : steps) {
        now = s.at;
        if (s.moved)
            rest.moved();
        EXPECT_EQ(rest.due(s.down), s.due) << s.at;
        EXPECT_DOUBLE_EQ(rest.waitMs(s.down), s.wait) << s.at;
    }
}

} // namespace pagerefinement

namespace pagerefinement {

namespace {

// Level 2 of the image, its 175 x 133 pixels.
std::vector<uint32_t> levelPixelsOf(ilSmartImage* level)
{
    std::vector<uint32_t> out(size_t(175) * 133, 0x12345678u);
    if (level)
        level->getTile(0, 0, 175, 133, out.data());
    return out;
}

} // namespace

// The work at rest (here the levels of a layer, a row of their pages a
// step) comes once the page is exact, in the time a call leaves: at the
// least budget a call is a piece while one is owed, then one step, never
// both; with no bound, one call does all of it. The levels so made are
// those made whole.
TEST(PageRefinement, TheWorkAtRestFollowsTheExactPageInTheTimeACallLeaves)
{
    for (const double budget : {1e-9, 0.0}) {
        SCOPED_TRACE(budget > 0.0 ? "the least budget" : "no bound");
        StripedPage p;
        PageView view(p.doc.get());
        view.update();
        p.paint(p.ground, ilTile(10, 5, 0, 660, 500, 1), editedpage::rgba(0, 60, 0, 255));
        Image* image = PaintLayer::getPaintLayer(p.ground)->getPaintImg();
        int steps = 0;
        bool owedAtAStep = false;
        const std::function<bool()> step = [&] {
            ++steps;
            owedAtAStep = owedAtAStep || view.owes();
            return !PageLevels::of(p.doc.get())->prepare(image, *editedpage::smart(image), 2, 1);
        };
        int calls = 0;
        do {
            view.refine(wholeView(), budget, step);
            ++calls;
            const PageView::Refined& r = view.refined();
            if (budget > 0.0) {
                EXPECT_EQ(r.pieces + r.ahead, 1) << "call " << calls;
                EXPECT_LE(r.pixels, kPieceReach) << "call " << calls;
            }
        } while ((view.owes() || view.refined().aheadLeft) && calls < 1000);
        EXPECT_FALSE(owedAtAStep) << "a step of the work at rest came before the exact page";
        EXPECT_EQ(pictureOf(view), wholeOf(p.doc.get()));
        EXPECT_GE(steps, 2) << "the levels were not made a row at a time";
        if (budget > 0.0)
            EXPECT_GE(calls, steps + 3);
        else
            EXPECT_EQ(calls, 1);
        // What asks for the level next (a press) reads no page of the
        // layer for it.
        const int64_t read = ReducedLevels::pagesRead();
        ilSmartImage* asked = PageLevels::of(p.doc.get())->level(image, *editedpage::smart(image), 2);
        EXPECT_EQ(ReducedLevels::pagesRead(), read) << "the level was not whole at the end";
        ReducedLevels whole(PageLevels::kMost);
        ASSERT_TRUE(whole.update(*editedpage::smart(image), 2));
        EXPECT_EQ(levelPixelsOf(asked), levelPixelsOf(whole.level(2)));
        // Nothing owed: a call is a step, which says whether any remain.
        view.refine(wholeView(), budget, [] { return false; });
        EXPECT_EQ(view.refined().pieces, 0);
        EXPECT_EQ(view.refined().ahead, 1);
        EXPECT_FALSE(view.refined().aheadLeft);
    }
}

} // namespace pagerefinement
