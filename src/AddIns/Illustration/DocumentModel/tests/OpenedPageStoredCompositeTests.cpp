// The first frame of a page opened from its file, drawn while its layers'
// pages are still in their stored form (as those paged out under the
// pages' budget are): the window shows the pixels it showed before the
// save, and every stored page the frame needs expands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace storedcomposite {

// Whole pages, as the painted page's 4096 square has.
constexpr int kWidth = 6 * 128, kHeight = 5 * 128;
constexpr int kLayers = 4;

uint32_t grain(uint32_t x, uint32_t y, uint32_t layer)
{
    uint32_t h = x * 0x9e3779b1u ^ (y + 0x7f4a7c15u) * 0x85ebca6bu ^ layer * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Premultiplied noise, part clear, part see-through, part opaque, so that
// the order each pixel takes the layers in shows.
uint32_t layerPixel(int x, int y, int layer)
{
    const uint32_t g = grain(uint32_t(x), uint32_t(y), uint32_t(layer));
    const uint32_t band = uint32_t((x / 61 + y / 47 + layer) % 3);
    const uint32_t a = band == 0 ? 0 : band == 1 ? 40 + (g >> 24) % 160 : 255;
    const auto c = [&](uint32_t v) { return v % (a + 1); };
    return c(g) | c(g >> 8) << 8 | c(g >> 16) << 16 | a << 24;
}

struct Noted {
    std::atomic<int> expansions{0};
};

// A page's pixels as read from the file, kept as a stored form that counts
// its expansions.
class NotedForm : public StoredPageForm {
public:
    NotedForm(const void* pixels, Noted& noted)
        : m_pixels(static_cast<const unsigned char*>(pixels), static_cast<const unsigned char*>(pixels) + 65536),
          m_noted(noted)
    {
    }
    bool Expand(void* pixels, int64_t size) const override
    {
        ++m_noted.expansions;
        if (size != int64_t(m_pixels.size()))
            return false;
        std::copy(m_pixels.begin(), m_pixels.end(), static_cast<unsigned char*>(pixels));
        return true;
    }

private:
    std::vector<unsigned char> m_pixels;
    Noted& m_noted;
};

bool saveAs(epKernel::Document* doc, const std::string& path)
{
    doc->setFilename(dmtest::wide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    return doc->save(false, false);
}

// The page's first layer (i 0) or a new one above, its image ready for
// the transaction's writes.
Image* layerToPaint(dmtest::PageDoc& d, int i)
{
    PaintLayer* layer = i == 0 ? PaintLayer::getPaintLayer(d.root->getActiveLayer())
                               : PaintLayer::getPaintLayer(d.root->createPaintLayer(-1, eChannelModeColor));
    if (!layer)
        return nullptr;
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    image->transactWQMImage();
    return image;
}

std::vector<uint32_t> shown(const PageView& view)
{
    return std::vector<uint32_t>(view.pixels(), view.pixels() + size_t(view.width()) * size_t(view.height()));
}

}  // namespace storedcomposite

TEST(OpenedPageStoredComposite, DrawsThePixelsSavedWithNoPageExpandedOnTheDrawingThread)
{
    dmtest::TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/layers.ils";
    std::vector<uint32_t> before;
    int width = 0, height = 0;
    {
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(storedcomposite::kWidth, storedcomposite::kHeight);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("paint");
        for (int i = 0; i < storedcomposite::kLayers; ++i) {
            Image* image = storedcomposite::layerToPaint(d, i);
            ASSERT_NE(image, nullptr);
            auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
            for (int y = 0; y < storedcomposite::kHeight; ++y)
                for (int x = 0; x < storedcomposite::kWidth; ++x)
                    pixels->SetPixelExp(x, y, storedcomposite::layerPixel(x, y, i));
            image->addDamageTile();
        }
        d.end(t);
        PageView view(d.doc.get());
        view.update();
        before = storedcomposite::shown(view);
        width = view.width();
        height = view.height();
        ASSERT_TRUE(storedcomposite::saveAs(d.doc.get(), path));
    }
    ASSERT_GT(width, 0);

    dmtest::Reopened r(path);
    ASSERT_NE(r.illustration, nullptr);
    RootLayerGroup* root = r.illustration->getRootLayerGroup();
    krString::IString damaged;
    ASSERT_TRUE(root->loadStoredPixels(damaged));
    root->rebuildOptimizer(true);
    // Every page of every layer back in a stored form of the pixels read.
    storedcomposite::Noted noted;
    int stored = 0, layers = 0;
    for (epKernel::Instance* instance : root->getChildren(false, true)) {
        PaintLayer* layer = PaintLayer::getPaintLayer(instance);
        if (!layer)
            continue;
        ++layers;
        auto* image = ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(true).get());
        ASSERT_NE(image, nullptr);
        const ilTile b = image->getBounds();
        for (int y = 0; y < b.y + b.ny; y += 128)
            for (int x = 0; x < b.x + b.nx; x += 128) {
                SmartImgPage* p = image->FindPageFromOrigin(x, y, 0);
                if (!p || p == image->GetSmartImage()->GetDefaultPage())
                    continue;
                p->Realize(RealizeRead);
                if (!p->IsInMemory())
                    continue;
                auto form = std::make_shared<storedcomposite::NotedForm>(p->GetDataPtr(), noted);
                p->MakeStored(form, 4);
                ++stored;
            }
    }
    EXPECT_EQ(storedcomposite::kLayers, layers);
    // The pages a layer of this size has: six columns by five rows each.
    EXPECT_EQ(storedcomposite::kLayers * 6 * 5, stored);

    PageView view(r.illustration);
    view.update();
    ASSERT_EQ(width, view.width());
    ASSERT_EQ(height, view.height());
    const std::vector<uint32_t> after = storedcomposite::shown(view);
    size_t differ = 0;
    for (size_t i = 0; i < after.size(); ++i)
        differ += after[i] != before[i];
    EXPECT_EQ(0u, differ);
    EXPECT_GE(noted.expansions.load(), stored);
}

namespace storedcomposite {

// The pages' budget at its least, kept from growing (the host is said to
// have no free memory), while the test lives.
class LeastBudget {
public:
    LeastBudget()
        : m_max(SmartImageCache::GetInstance()->MaxBytes()), m_available(ImageCoreCB().availableMemoryKB)
    {
        ImageCoreCB().availableMemoryKB = [] { return 1024; };
        SmartImageCache::GetInstance()->SetMaxBytes(SmartImageCache::kMinBytes);
    }
    ~LeastBudget()
    {
        ImageCoreCB().availableMemoryKB = m_available;
        SmartImageCache::GetInstance()->SetMaxBytes(m_max);
    }
    LeastBudget(const LeastBudget&) = delete;
    LeastBudget& operator=(const LeastBudget&) = delete;

private:
    int64_t m_max;
    ImageCoreMemoryFn m_available;
};

}  // namespace storedcomposite

// A page of more pixels than the pages' budget holds, opened as the
// desktop opens it and drawn whole: each page the file stored is expanded
// once (but for the first band's room), and the frame is the one drawn
// before the save.
TEST(OpenedPageStoredComposite, AnOpenLargerThanTheBudgetExpandsEachStoredPageOnce)
{
    constexpr int kSide = 8 * 128, kLayers = 6;
    dmtest::TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/large.ils";
    std::vector<uint32_t> before;
    {
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(kSide, kSide);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("paint");
        std::vector<uint32_t> row(size_t(kSide) * 128);
        for (int i = 0; i < kLayers; ++i) {
            Image* image = storedcomposite::layerToPaint(d, i);
            ASSERT_NE(image, nullptr);
            auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
            kr::TempReference<ilMemoryImg> band(new ilMemoryImg(row.data(), int64_t(row.size() * 4),
                                                                ilSize(kSide, 128, 1, 4), ilTypeUChar,
                                                                ilOrderInterleaved));
            for (int y0 = 0; y0 < kSide; y0 += 128) {
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < kSide; ++x)
                        row[size_t(y) * kSide + size_t(x)] = storedcomposite::layerPixel(x, y0 + y, i) | 0x01000000u;
                pixels->copyTile3D(0, y0, 0, kSide, 128, 1, band.get(), 0, 0, 0, nullptr, 1);
            }
            image->addDamageTile();
        }
        d.end(t);
        PageView view(d.doc.get());
        view.update();
        before = storedcomposite::shown(view);
        ASSERT_TRUE(storedcomposite::saveAs(d.doc.get(), path));
    }
    ASSERT_FALSE(before.empty());

    const storedcomposite::LeastBudget least;
    // Every page of every layer is more than the budget holds.
    ASSERT_GT(int64_t(kLayers) * 64 * 65536, SmartImageCache::GetInstance()->MaxBytes());
    const int64_t made0 = StoredPagesMade(), expanded0 = StoredPagesExpanded();
    dmtest::Reopened r(path);
    ASSERT_NE(r.illustration, nullptr);
    RootLayerGroup* root = r.illustration->getRootLayerGroup();
    krString::IString damaged;
    ASSERT_TRUE(root->loadStoredPixels(damaged));
    root->rebuildOptimizer(true);
    PageView view(r.illustration);
    view.update();
    const int64_t made = StoredPagesMade() - made0, expanded = StoredPagesExpanded() - expanded0;
    EXPECT_EQ(int64_t(kLayers) * 64, made);
    EXPECT_GE(expanded, made);
    // Two rows of pages of every layer at most come twice.
    EXPECT_LE(expanded, made + 2 * 8 * kLayers);
    EXPECT_TRUE(storedcomposite::shown(view) == before);
}
