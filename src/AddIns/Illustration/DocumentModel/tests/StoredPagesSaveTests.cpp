// A page opened from a file keeps each painted page's stored bytes while
// the page is unchanged: the next save writes them again as they were, a
// stroke drops only its own pages' bytes, and the saved file reopens to the
// stroked pixels; a page painted while its stored bytes could not be read
// is not saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Packet/PackageFile.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace storedsave {

constexpr int kWidth = 520, kHeight = 400;

std::string bytesOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t intAt(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return static_cast<int32_t>(v);
}

// The compressed page records (corner, kind 3, byte count, bytes) of a
// file's entry, by corner, as they lie in the file.
std::multimap<std::pair<int, int>, std::string> compressedPages(const std::string& path, const krString::IString& entry)
{
    std::multimap<std::pair<int, int>, std::string> found;
    ioPackageFile package;
    if (package.open(dmtest::wide(path)))
        return found;
    const ioPackageFileEntry* e = package.getEntry(entry);
    if (!e)
        return found;
    const std::string bytes = bytesOfFile(path).substr(size_t(e->getOffset()), size_t(e->getSize()));
    constexpr int kPage = SmartImgPage::kSize;
    for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
        const int32_t x = intAt(bytes, i), y = intAt(bytes, i + 4), kind = intAt(bytes, i + 8),
                      length = intAt(bytes, i + 12);
        if (kind == 3 && x % kPage == 0 && y % kPage == 0 && x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
            length > 0 && i + 16 + size_t(length) <= bytes.size()) {
            found.emplace(std::make_pair(x, y), bytes.substr(i + 16, size_t(length)));
            i += 16 + size_t(length) - 1;
        }
    }
    return found;
}

// A saved page opened again with its stored pixels read: its paint layer
// and the layer's pixels (null when either is missing or the pixels did
// not read).
struct OpenedPage {
    dmtest::Reopened r;
    PaintLayer* layer = nullptr;
    ilSmartImage* image = nullptr;
    explicit OpenedPage(const std::string& path) : r(path)
    {
        if (!r.illustration)
            return;
        RootLayerGroup* root = r.illustration->getRootLayerGroup();
        krString::IString damaged;
        if (!root->loadStoredPixels(damaged))
            return;
        for (epKernel::Instance* instance : root->getChildren(false, true))
            if ((layer = PaintLayer::getPaintLayer(instance)))
                break;
        if (layer)
            image = ilSmartImage::As_ilSmartImage(layer->getPaintImg()->getWQMImage(true).get());
    }
};

std::vector<unsigned> pixelsOf(ilSmartImage* image)
{
    std::vector<unsigned> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.push_back(image->GetPixel(x, y));
    return out;
}

bool saveTo(epKernel::Document* doc, const std::string& path)
{
    doc->setFilename(dmtest::wide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    return doc->save(false, false);
}

// A page of painted pixels saved to the path; the name of its pixels' entry.
bool savePaintedPage(const std::string& path, krString::IString& entry)
{
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("page");
    d.doc->setSize(kWidth, kHeight);
    d.root->createDefaultLayers(true, false);
    d.end(t);
    t = d.start("paint");
    PaintLayer* layer = PaintLayer::getPaintLayer(d.root->getActiveLayer());
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    image->transactWQMImage();
    auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels->SetPixelExp(x, y, 0xff000000u | uint32_t((x * 13 + y * 7) & 0xff) << 8 | uint32_t(y & 0xff));
    image->addDamageTile();
    d.end(t);
    if (!saveTo(d.doc.get(), path) || !image->getObjectProxy())
        return false;
    entry = image->getObjectProxy()->getId();
    return true;
}

}  // namespace storedsave

TEST(StoredPagesSave, UntouchedPagesAreWrittenByTheBytesTheyWereReadFrom)
{
    using namespace storedsave;
    dmtest::TempFolder dir;
    const std::string first = dir.path + "/first.ils", second = dir.path + "/second.ils";
    krString::IString entryBefore, entryAfter;
    ASSERT_TRUE(savePaintedPage(first, entryBefore));
    std::vector<unsigned> stroked;
    {
        OpenedPage opened(first);
        ilSmartImage* image = opened.image;
        ASSERT_NE(image, nullptr);
        // Every painted page came in with the bytes it was stored in.
        int painted = 0;
        for (int y = 0; y < kHeight; y += 128)
            for (int x = 0; x < kWidth; x += 128) {
                SmartImgPage* page = image->GetSmartImage()->PeekPageFromOrigin(x, y);
                ASSERT_NE(page, nullptr);
                EXPECT_NE(page->GetStoredForm(), nullptr) << x << ", " << y;
                ++painted;
            }
        ASSERT_GE(painted, 12);
        // A stroke on the first page drops that page's bytes alone.
        Image* img = opened.layer->getPaintImg();
        img->transactWQMImage();
        for (int x = 5; x < 60; ++x)
            image->SetPixelExp(x, 40, 0xff0000ffu);
        img->addDamageTile();
        img->setDirtyPersistence(true);
        EXPECT_EQ(image->GetSmartImage()->PeekPageFromOrigin(0, 0)->GetStoredForm(), nullptr);
        EXPECT_NE(image->GetSmartImage()->PeekPageFromOrigin(128, 0)->GetStoredForm(), nullptr);
        stroked = pixelsOf(image);
        ASSERT_TRUE(opened.r.doc->saveAs(dmtest::wide(second), true));
        ASSERT_NE(img->getObjectProxy(), nullptr);
        entryAfter = img->getObjectProxy()->getId();
    }
    // The page records of both files: the same pages, each of the same
    // stream length but the stroked one (the packet file frames the bytes
    // at places of its own, so they are compared by what they hold when
    // reopened).
    const auto before = compressedPages(first, entryBefore), after = compressedPages(second, entryAfter);
    ASSERT_GE(before.size(), 12u);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [corner, stored] : after) {
        SCOPED_TRACE(testing::Message() << corner.first << ", " << corner.second);
        ASSERT_EQ(before.count(corner), 1u);
        if (corner != std::make_pair(0, 0))
            EXPECT_EQ(before.find(corner)->second.size(), stored.size());
    }
    OpenedPage again(second);
    ASSERT_NE(again.image, nullptr);
    EXPECT_EQ(pixelsOf(again.image), stroked);
}

namespace storedsave {
// Stored pixels that expand once (to a ramp of greys) and fail after, as
// a want of memory makes them.
class FailingLaterForm : public StoredPageForm {
public:
    bool Expand(void* pixels, int64_t size) const override
    {
        if (m_expanded)
            return false;
        m_expanded = true;
        auto* bytes = static_cast<unsigned char*>(pixels);
        for (int64_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i / 4);
        return true;
    }

private:
    mutable bool m_expanded = false;
};
}  // namespace storedsave

// A page whose stored pixels cannot be read when it is needed again (paged
// out under the budget meanwhile) reads clear; painted over then, its
// pixels are not the page's: the save fails rather than write them over the
// pixels the file holds, and leaves no file.
TEST(StoredPagesSave, APagePaintedWhileItsStoredPixelsCouldNotBeReadIsNotSaved)
{
    using namespace storedsave;
    dmtest::TempFolder dir;
    const std::string first = dir.path + "/first.ils", second = dir.path + "/second.ils";
    krString::IString entry;
    ASSERT_TRUE(savePaintedPage(first, entry));
    OpenedPage opened(first);
    ilSmartImage* image = opened.image;
    ASSERT_NE(image, nullptr);
    SmartImgPage* page = image->GetSmartImage()->PeekPageFromOrigin(128, 0);
    ASSERT_NE(page, nullptr);
    page->MakeStored(std::make_shared<FailingLaterForm>(), 4);
    // Pixel (2, 5) of the page, word 642 of the ramp.
    EXPECT_EQ(0x82828282u, image->GetPixel(130, 5));
    {
        // Pages painted after it take the smallest budget: it is paged out
        // as the one used least recently.
        dmtest::SmallMemoryHost small(SmartImageCache::GetInstance());
        std::vector<SmartImgPage> others(400);
        for (SmartImgPage& other : others) {
            other.MakeFilled(0, 4);
            other.SetPixel(0xff000001u, 0, 0);
        }
        for (SmartImgPage& other : others)
            other.UnRef(1);
    }
    ASSERT_TRUE(page->IsStored());
    const int64_t before = StoredPagesFoundDamaged();
    EXPECT_EQ(0u, image->GetPixel(130, 5));
    EXPECT_GT(StoredPagesFoundDamaged(), before);
    Image* img = opened.layer->getPaintImg();
    img->transactWQMImage();
    image->SetPixelExp(130, 5, 0xff0000ffu);
    img->addDamageTile();
    img->setDirtyPersistence(true);
    EXPECT_TRUE(image->GetSmartImage()->PeekPageFromOrigin(128, 0)->PixelsLost());
    // Saved as the desktop saves, the refusal's reason reaches the person.
    kr::Reference<epKernel::FileFilterExecuteContext> save = epKernel::FileFilterExecuteContext::create(
        epKernel::FileFilterExecuteContext::eSaveAs, krOS::Filename(dmtest::wide(second)), opened.r.doc.get());
    EXPECT_FALSE(epKernel::saveNativeStreamFile(dmtest::wide(second), save, true));
    EXPECT_FALSE(std::ifstream(second).good());
    const std::string said = save->getErrDescription().asUTF8() ? save->getErrDescription().asUTF8() : "";
    EXPECT_NE(said.find("The document could not be saved. The pixels of the image's page at (128, 0) could not be read"),
              std::string::npos)
        << said;
}
