// A page's layers read one after another: each layer's last pages go on
// expanding on the helper threads while the next layer is read, the open
// ends with every page of every layer in, each decoded once, and damage in
// pages expanded after their layer's read names that layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "StoredPagesInFile.h"

using namespace epIllustration;

namespace inarow {

// 289 pages a layer: a read batch of 256 and a last one of 33.
constexpr int kAcross = 17;
constexpr int kSide = kAcross * SmartImgPage::kSize;
constexpr int kLayers = 3;

// Each page of each layer its own, and compressible.
uint32_t pixelAt(int x, int y, int layer)
{
    const uint32_t page = uint32_t(x / 128 + kAcross * (y / 128));
    return 0xff000000u | uint32_t(layer * 70 + (page >> 4)) << 16 | uint32_t((x * 7 + y * (layer + 1)) & 0xff) << 8 |
           (page & 0xff);
}

// The page saved with its layers painted, and each layer's entry in the
// file, from the bottom.
struct SavedLayers {
    dmtest::TempFolder dir;
    std::string path;
    std::vector<krString::IString> entries;
    SavedLayers()
    {
        path = dir.path + "/layers.ils";
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(kSide, kSide);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("paint");
        std::vector<Image*> images;
        for (int i = 0; i < kLayers; ++i) {
            PaintLayer* layer = i == 0 ? PaintLayer::getPaintLayer(d.root->getActiveLayer())
                                       : PaintLayer::getPaintLayer(d.root->createPaintLayer(-1, eChannelModeColor));
            if (!layer)
                return;
            Image* image = layer->getPaintImg();
            image->getWQMImage(false);
            image->transactWQMImage();
            auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    pixels->SetPixelExp(x, y, pixelAt(x, y, i));
            image->addDamageTile();
            images.push_back(image);
        }
        d.end(t);
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        if (!d.doc->save(false, false))
            return;
        for (Image* image : images)
            if (image->getObjectProxy())
                entries.push_back(image->getObjectProxy()->getId());
    }
};

// The page's paint layers in the order they were painted (that of their
// entries), found by their images' entries.
std::vector<PaintLayer*> paintLayers(RootLayerGroup* root, const std::vector<krString::IString>& entries)
{
    std::vector<PaintLayer*> layers(entries.size(), nullptr);
    for (epKernel::Instance* instance : root->getChildren(false, true)) {
        PaintLayer* paint = PaintLayer::getAsPaintLayer(LayerGroupItem::getLayerGroupItem(instance));
        epKernel::IPFObjectProxy* proxy = paint ? paint->getPaintImg()->getObjectProxy() : nullptr;
        for (size_t i = 0; proxy && i < entries.size(); ++i)
            if (proxy->getId() == entries[i])
                layers[i] = paint;
    }
    for (PaintLayer* layer : layers)
        if (!layer)
            return {};
    return layers;
}

// Pixels of layer `i` that differ from those painted, every few pixels.
int differing(PaintLayer* layer, int i)
{
    auto* pixels = ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(false).get());
    if (!pixels)
        return -1;
    int differ = 0;
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide; x += 5)
            differ += pixels->GetPixel(x, y) != pixelAt(x, y, i);
    return differ;
}

// The saved page opened again, its layers' pixels not read yet.
struct Opened {
    dmtest::Reopened r;
    std::vector<PaintLayer*> layers;
    explicit Opened(const SavedLayers& saved) : r(saved.path)
    {
        if (r.illustration)
            layers = paintLayers(r.illustration->getRootLayerGroup(), saved.entries);
    }
};

}  // namespace inarow

// One saved page for every test: painting and saving it is most of their
// time.
class LayersReadInARow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved = new inarow::SavedLayers(); }
    static void TearDownTestSuite()
    {
        delete saved;
        saved = nullptr;
    }
    void SetUp() override { ASSERT_EQ(saved->entries.size(), size_t(inarow::kLayers)); }
    static inarow::SavedLayers* saved;
};

inarow::SavedLayers* LayersReadInARow::saved = nullptr;

// A layer's read ends with its last pages still expanding on the helper
// threads; the next layer's read or the scope's settling waits for them,
// and every page comes in as painted, each expanded once.
TEST_F(LayersReadInARow, ALayersLastPagesExpandWhileTheNextLayerIsRead)
{
    const inarow::Opened opened(*saved);
    const std::vector<PaintLayer*>& layers = opened.layers;
    ASSERT_EQ(layers.size(), size_t(inarow::kLayers));
    const int64_t made = StoredPagesMade(), expanded = StoredPagesExpanded();
    {
        StoredPixelsReadScope scope;
        for (int i = 0; i < inarow::kLayers; ++i) {
            SCOPED_TRACE(i);
            scope.reading(i);
            EXPECT_TRUE(layers[size_t(i)]->getPaintImg()->loadStoredPixels());
            EXPECT_TRUE(scope.carrying());
        }
        scope.settle();
        EXPECT_FALSE(scope.carrying());
        bool shortOfMemory = true;
        EXPECT_EQ(scope.failedAt(shortOfMemory), -1);
        EXPECT_FALSE(shortOfMemory);
    }
    const int64_t pages = StoredPagesMade() - made;
    EXPECT_EQ(pages, int64_t(inarow::kLayers) * inarow::kAcross * inarow::kAcross);
    EXPECT_EQ(StoredPagesExpanded() - expanded, pages);
    for (int i = 0; i < inarow::kLayers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inarow::differing(layers[size_t(i)], i), 0);
    }
}

// Without a scope a read still ends with every page in: nothing else
// waits for them.
TEST_F(LayersReadInARow, AReadAloneEndsWithItsPagesIn)
{
    const inarow::Opened opened(*saved);
    const std::vector<PaintLayer*>& layers = opened.layers;
    ASSERT_EQ(layers.size(), size_t(inarow::kLayers));
    const int64_t expanded = StoredPagesExpanded();
    ASSERT_TRUE(layers[1]->getPaintImg()->loadStoredPixels());
    // Counted as each expansion starts: all of them had, none still under way.
    EXPECT_EQ(StoredPagesExpanded() - expanded, int64_t(inarow::kAcross) * inarow::kAcross);
    EXPECT_EQ(inarow::differing(layers[1], 1), 0);
}

// Damage in any layer's pages, those expanded after its read among them,
// makes the open fail naming that layer, never the one read after it; the
// same file undamaged opens whole.
TEST_F(LayersReadInARow, DamageNamesTheLayerItIsIn)
{
    const std::string bytes0 = damagedpx::bytesOfFile(saved->path);
    // The file as saved again for the tests after, however this one ends.
    struct Restore {
        const std::string& path;
        const std::string& bytes;
        ~Restore() { damagedpx::writeFile(path, bytes); }
    } restore{saved->path, bytes0};
    std::vector<std::string> names;
    {
        const inarow::Opened opened(*saved);
        for (PaintLayer* layer : opened.layers)
            names.push_back(dmtest::utf8(layer->getDisplayName()));
    }
    ASSERT_EQ(names.size(), size_t(inarow::kLayers));
    struct Case {
        const char* what;
        int layer;  // -1: nothing damaged
        int page;   // in the file's order
    } cases[] = {
        {"nothing", -1, 0},
        {"the first layer's last batch", 0, 280},
        {"the middle layer's last batch", 1, 270},
        {"the middle layer's first batch", 1, 3},
        {"the top layer's last batch", 2, 285},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = bytes0;
        if (c.layer >= 0) {
            ioPackageFile package;
            ASSERT_FALSE(package.open(dmtest::wide(saved->path)));
            const ioPackageFileEntry* e = package.getEntry(saved->entries[size_t(c.layer)]);
            ASSERT_NE(e, nullptr);
            const int32_t noBounds[4] = {-1, -1, -1, -1};
            const damagedpx::StoredPages pages = damagedpx::findPages(bytes, *e, noBounds, inarow::kAcross);
            // The byte search may pass over a record or two.
            ASSERT_GT(pages.pages.size(), size_t(c.page));
            // Eight bytes of all ones in the middle of the stream: codes it
            // has not defined yet.
            const size_t at = pages.pages[size_t(c.page)], length = size_t(damagedpx::intAt(bytes, at + 12));
            for (size_t k = 0; k < 8; ++k)
                bytes[at + 16 + length / 2 + k] = char(0xff);
            ASSERT_TRUE(
                damagedpx::fixChecksums(bytes, damagedpx::dataStart(*e), size_t(e->getOffset() + e->getSize())));
        }
        damagedpx::writeFile(saved->path, bytes);
        const inarow::Opened opened(*saved);
        ASSERT_EQ(opened.layers.size(), size_t(inarow::kLayers));
        krString::IString named;
        bool shortOfMemory = true;
        const bool whole = opened.r.illustration->getRootLayerGroup()->loadStoredPixels(named, &shortOfMemory);
        EXPECT_FALSE(shortOfMemory);
        if (c.layer < 0) {
            EXPECT_TRUE(whole);
            for (int i = 0; i < inarow::kLayers; ++i)
                EXPECT_EQ(inarow::differing(opened.layers[size_t(i)], i), 0) << i;
            continue;
        }
        EXPECT_FALSE(whole);
        EXPECT_EQ(dmtest::utf8(named), names[size_t(c.layer)]);
    }
}
