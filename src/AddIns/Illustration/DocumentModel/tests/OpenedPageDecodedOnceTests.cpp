// A page opened from its file and drawn to the exact page, at once or
// through its level first and the refinement after: where its layers fit
// the pages' budget, every page the file stored is decoded exactly once,
// the read's decode serving every frame after it; and where they fit but
// their levels do not fit beside them, the levels give way, not the pages
// the refinement has still to draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace decodedonce {

constexpr int kWidth = 7 * 128, kHeight = 5 * 128;
constexpr int kLayers = 4;
// Five layers of 35 pages fill 11 MiB of a 16 MiB budget: their first
// levels (a quarter more) and the page's composite do not fit beside them.
constexpr int kFullLayers = 5;

// Each layer part clear, part see-through, part opaque, varying in every
// page, so that a page drawn from anything but its own pixels shows.
uint32_t pixelAt(int x, int y, int layer)
{
    uint32_t h = uint32_t(x) * 0x9e3779b1u ^ uint32_t(y + 17 * layer) * 0x85ebca6bu;
    h ^= h >> 13;
    const uint32_t band = uint32_t((x / 53 + y / 41 + layer) % 3);
    const uint32_t a = band == 0 ? 0 : band == 1 ? 90 : 255;
    const auto c = [&](uint32_t v) { return (v & 0xff) * a / 255; };
    return c(h) | c(h >> 8) << 8 | c(h >> 16) << 16 | a << 24;
}

std::vector<uint32_t> pictureOf(const PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(view.width()) * size_t(view.height())) : std::vector<uint32_t>();
}

// The page painted and saved, with the exact picture it showed.
struct Saved {
    dmtest::TempFolder dir;
    std::string path;
    std::vector<uint32_t> exact;
    explicit Saved(int layers = kLayers)
    {
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(kWidth, kHeight);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("paint");
        for (int i = 0; i < layers; ++i) {
            PaintLayer* layer = i == 0 ? PaintLayer::getPaintLayer(d.root->getActiveLayer())
                                       : PaintLayer::getPaintLayer(d.root->createPaintLayer(-1, eChannelModeColor));
            if (!layer)
                return;
            Image* image = layer->getPaintImg();
            image->getWQMImage(false);
            image->transactWQMImage();
            auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels->SetPixelExp(x, y, pixelAt(x, y, i));
            image->addDamageTile();
        }
        d.end(t);
        PageView view(d.doc.get());
        view.update();
        exact = pictureOf(view);
        path = dir.path + "/page.ils";
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        if (!d.doc->save(false, false))
            path.clear();
    }
};

struct LevelRoad {
    bool was = PageView::setLevelRoad(true);
    ~LevelRoad() { PageView::setLevelRoad(was); }
};

// The pages' budget at its least, kept from growing (the host is said to
// have no free memory), while it lives.
struct HeldBudget {
    int64_t max = SmartImageCache::GetInstance()->MaxBytes();
    ImageCoreMemoryFn available = ImageCoreCB().availableMemoryKB;
    HeldBudget()
    {
        ImageCoreCB().availableMemoryKB = [] { return 1024; };
        SmartImageCache::GetInstance()->SetMaxBytes(SmartImageCache::kMinBytes);
    }
    ~HeldBudget()
    {
        ImageCoreCB().availableMemoryKB = available;
        SmartImageCache::GetInstance()->SetMaxBytes(max);
    }
    HeldBudget(const HeldBudget&) = delete;
    HeldBudget& operator=(const HeldBudget&) = delete;
};

// Opens the saved page and draws it to the exact page (level 0: at once,
// else through the level and the refinement); true when its picture is
// the saved one. The stored pages the open made and expanded are added
// to made and expanded.
bool openToExact(const Saved& saved, int level, int64_t& made, int64_t& expanded)
{
    const int64_t made0 = StoredPagesMade(), expanded0 = StoredPagesExpanded();
    dmtest::Reopened r(saved.path);
    if (!r.illustration)
        return false;
    RootLayerGroup* root = r.illustration->getRootLayerGroup();
    krString::IString damaged;
    if (!root->loadStoredPixels(damaged))
        return false;
    root->rebuildOptimizer(true);
    PageView view(r.illustration);
    if (level == 0) {
        view.update();
    } else {
        PageView::Area all;
        all.width = kWidth;
        all.height = kHeight;
        if (!view.openAtLevel(all, level) || !view.owes())
            return false;
        // A piece a call, as small as pieces come: the most reads of each
        // page, and the same pieces however fast the machine.
        for (int pieces = 0; view.owes() && pieces < 10000; ++pieces)
            view.refine(all, 0.001);
        if (view.owes())
            return false;
    }
    made += StoredPagesMade() - made0;
    expanded += StoredPagesExpanded() - expanded0;
    return pictureOf(view) == saved.exact;
}

}  // namespace decodedonce

TEST(OpenedPageDecodedOnce, EachStoredPageIsDecodedOnceToTheExactPage)
{
    const decodedonce::Saved saved;
    ASSERT_FALSE(saved.path.empty());
    ASSERT_FALSE(saved.exact.empty());
    // Room for every layer's pages many times over.
    ASSERT_GT(SmartImageCache::GetInstance()->MaxBytes(), int64_t(8) * decodedonce::kLayers * 35 * 65536);
    struct Case {
        const char* what;
        int level;  // 0: the exact page at once
    };
    const Case cases[] = {{"the exact page at once", 0},
                          {"the half level first, then the refinement", 1},
                          {"the quarter level first, then the refinement", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const decodedonce::LevelRoad road;
        int64_t made = 0, expanded = 0;
        EXPECT_TRUE(decodedonce::openToExact(saved, c.level, made, expanded));
        // Seven columns by five rows of pages a layer, none of one value.
        EXPECT_EQ(int64_t(decodedonce::kLayers) * 7 * 5, made);
        EXPECT_EQ(made, expanded);
    }
}

TEST(OpenedPageDecodedOnce, LevelsThatDoNotFitBesideTheLayersGiveWayToThem)
{
    const decodedonce::Saved saved(decodedonce::kFullLayers);
    ASSERT_FALSE(saved.path.empty());
    ASSERT_FALSE(saved.exact.empty());
    const decodedonce::HeldBudget budget;
    const int64_t pages = int64_t(decodedonce::kFullLayers) * 7 * 5;
    // The layers fit with an eighth of the budget to spare; with the
    // page's composite and their first levels (four by three pages a
    // layer) they do not.
    ASSERT_LE(pages * 65536, SmartImageCache::kMinBytes - SmartImageCache::kMinBytes / 8);
    ASSERT_GT((pages + 7 * 5 + decodedonce::kFullLayers * 4 * 3) * 65536, SmartImageCache::kMinBytes);
    const int levels[] = {1, 0};
    for (int level : levels) {
        SCOPED_TRACE(level);
        const decodedonce::LevelRoad road;
        int64_t made = 0, expanded = 0;
        EXPECT_TRUE(decodedonce::openToExact(saved, level, made, expanded));
        EXPECT_EQ(pages, made);
        EXPECT_EQ(made, expanded);
    }
}
