// A page whose stored pixels are damaged: the open says which layer, and
// never passes as a success with that layer blank.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Packet/ChecksumFilter.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/Stream.h"
#include "DocumentModelTestUtil.h"
#include "StoredPagesInFile.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace damagedpx {

// A page saved with one painted stroke and reopened.
struct SavedStroke {
    dmtest::TempFolder dir;
    std::string path;
    // Key under which the package finds the layer's stored pixels. It stays empty if the image has
    // no object proxy after the save.
    krString::IString entry;
    int32_t bounds[4] = {0, 0, 0, 0};
    // The save is checked with EXPECT_TRUE because gtest's ASSERT macros return from the function
    // and cannot stand in a constructor. A failed save is reported, and the test then goes on to
    // its own asserts.
    SavedStroke()
    {
        path = dir.path + "/stroke.ils";
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(400, 300);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("stroke");
        PaintLayer* layer = PaintLayer::getPaintLayer(d.root->getActiveLayer());
        Image* image = layer->getPaintImg();
        // The image is fetched again after transactWQMImage, so the writes below go to the image
        // that call leaves in place and not to one fetched before it.
        image->getWQMImage(false);
        image->transactWQMImage();
        auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
        // The stroke covers x 20 to 379 and y 100 to 139. With pages of 128 pixels it touches
        // three columns and two rows, six pages in all. The second-lowest byte varies: at (20,
        // 100) it is 140 + 100 = 240, giving 0xff00f0d0.
        for (int y = 100; y < 140; ++y)
            for (int x = 20; x < 380; ++x)
                pixels->SetPixelExp(x, y, 0xff000000u | uint32_t((x * 7 + y) & 0xff) << 8 | 0xd0u);
        image->addDamageTile();
        d.end(t);
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        EXPECT_TRUE(d.doc->save(false, false));
        if (image->getObjectProxy())
            entry = image->getObjectProxy()->getId();
        // The bounds as stored: the save shrinks them to the painted pages.
        const ilTile b = pixels->getBounds();
        // Copied out here because the document, and the pixels with it, end with the constructor.
        bounds[0] = b.x, bounds[1] = b.y, bounds[2] = b.nx, bounds[3] = b.ny;
    }
};

}  // namespace damagedpx

// Each kind of damage to the stored pages makes the read of the layer's
// pixels fail, naming the layer; the same file undamaged reads whole.
TEST(DamagedPixels, EachDamageNamesTheLayer)
{
    using damagedpx::intAt;
    using damagedpx::putInt;
    // The text labels the trace and also picks out the undamaged entry in the loop. The function
    // is a plain pointer, so the lambdas cannot capture; all they need comes in as the file's
    // bytes and the offsets found in them.
    struct Damage {
        const char* what;
        void (*apply)(std::string&, const damagedpx::StoredPages&);
    };
    // The offsets used below follow one record: origin x at 0, y at 4, kind at 8, byte count at
    // 12, the stream from 16. An origin of 64 is off a 128-pixel grid, while 1024 and minus one
    // page are on it, so those two have to be caught by comparing with the bounds.
    const Damage damages[] = {
        {"nothing", [](std::string&, const damagedpx::StoredPages&) {}},
        {"a bit in the middle of the largest page",
         [](std::string& b, const damagedpx::StoredPages& p) {
             // Flips one bit halfway into the stream and leaves its length alone. With a count of
             // 600, the byte changed is 16 + 300 = 316 from the start of the record.
             b[p.largest + 16 + size_t(intAt(b, p.largest + 12)) / 2] ^= 0x10;
         }},
        {"the page's byte count past its packet",
         [](std::string& b, const damagedpx::StoredPages& p) {
             // Changes the count but adds no bytes: a stream of 600 now claims 4600.
             putInt(b, p.largest + 12, intAt(b, p.largest + 12) + 4000);
         }},
        {"the page's kind", [](std::string& b, const damagedpx::StoredPages& p) { putInt(b, p.largest + 8, 7); }},
        {"the page's origin off the grid", [](std::string& b, const damagedpx::StoredPages& p) { putInt(b, p.largest, 64); }},
        {"the page's origin outside the bounds",
         [](std::string& b, const damagedpx::StoredPages& p) { putInt(b, p.largest + 4, 1024); }},
        {"the page's origin left of the bounds' first page",
         [](std::string& b, const damagedpx::StoredPages& p) { putInt(b, p.largest, -SmartImgPage::kSize); }},
        // Two pages of the layer at one place: one of them is not where it
        // was painted, and the other's place is left empty.
        {"a page moved onto another page's place",
         [](std::string& b, const damagedpx::StoredPages& p) {
             // The second record takes the first one's origin and keeps its own stream. That
             // origin is valid by itself, so the fault lies in the place being used twice.
             const size_t moved = p.pages[1], onto = p.pages[0];
             putInt(b, moved, intAt(b, onto));
             putInt(b, moved + 4, intAt(b, onto + 4));
         }},
        {"the first page moved onto the last one's place",
         [](std::string& b, const damagedpx::StoredPages& p) {
             // The same clash with the roles turned round: here the changed record comes first in
             // the file, and the clash shows when the untouched last one is reached.
             const size_t moved = p.pages.front(), onto = p.pages.back();
             putInt(b, moved, intAt(b, onto));
             putInt(b, moved + 4, intAt(b, onto + 4));
         }},
        {"the bounds outside the coordinate range",
         [](std::string& b, const damagedpx::StoredPages& p) { putInt(b, p.bounds + 8, 0x7ffffff0); }},
        {"the page's stream cut short",
         [](std::string& b, const damagedpx::StoredPages& p) {
             // The stream's bytes all remain in the file, but the count now covers the first half
             // of them, so expanding must run out of input.
             putInt(b, p.largest + 12, intAt(b, p.largest + 12) / 2);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // A new file for each damage, so that one damage never adds to another.
        damagedpx::SavedStroke s;
        ioPackageFile package;
        // A false result from open means it worked, hence ASSERT_FALSE.
        ASSERT_FALSE(package.open(dmtest::wide(s.path)));
        // The entry belongs to the package, which has to stay in scope while the offset and size
        // are read from it further down.
        const ioPackageFileEntry* e = package.getEntry(s.entry);
        ASSERT_NE(e, nullptr);
        std::string bytes = damagedpx::bytesOfFile(s.path);
        const damagedpx::StoredPages pages = damagedpx::findPages(bytes, *e, s.bounds);
        // Four pages ensure that the first, second and last records exist and that first and last
        // differ; otherwise moving one onto the other would change nothing.
        ASSERT_GE(pages.pages.size(), 4u);
        // Zero would mean the bounds were not found, and the damage to them would then land at the
        // head of the file.
        ASSERT_NE(pages.bounds, 0u);
        // The damages overwrite bytes in place. None inserts or removes any, so the entry's offset
        // and size still hold when the checksums are redone.
        d.apply(bytes, pages);
        // The checksums made good: the read's own checks must find the damage.
        ASSERT_TRUE(damagedpx::fixChecksums(bytes, damagedpx::dataStart(*e), size_t(e->getOffset() + e->getSize())));
        damagedpx::writeFile(s.path, bytes);
        dmtest::Reopened r(s.path);
        // The document itself has to open even when damaged; the failure is expected from
        // loadStoredPixels, which reads the pixels.
        ASSERT_NE(r.illustration, nullptr);
        krString::IString named;
        const bool whole = r.illustration->getRootLayerGroup()->loadStoredPixels(named);
        // Wrapped in a std::string so that the text is compared, not the two pointers.
        if (std::string(d.what) == "nothing") {
            EXPECT_TRUE(whole);
            EXPECT_TRUE(named.isEmpty());
        } else {
            EXPECT_FALSE(whole);
            // Nothing in this test sets that name; it is the one the layer from
            // createDefaultLayers carries.
            EXPECT_EQ(dmtest::utf8(named), "Paint 1");
        }
    }
}

// A damaged layer inside a folder is found and named too, after the
// undamaged layers before it.
TEST(DamagedPixels, ALayerInAFolderIsNamed)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/folder.ils";
    krString::IString entry;
    {
        // The block ends the document before its file is opened and rewritten below, which is why
        // the entry's key is declared outside it.
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(200, 200);
        d.root->createDefaultLayers(true, false);
        LayerGroup* folder = LayerGroup::getLayerGroup(d.root->createLayerFolder(-1));
        PaintLayer* inner = PaintLayer::getPaintLayer(folder->createPaintLayer(-1, eChannelModeColor));
        // A name of its own, so the final check can tell this layer from the default one.
        inner->setDisplayName(dmtest::wide("Inner Ink"), -1, true);
        // Both layers get the same pixels and one of them is damaged later, so blaming the wrong
        // layer would show in the name.
        for (PaintLayer* layer : {PaintLayer::getPaintLayer(d.root->getChildren(false, false).back()), inner}) {
            Image* image = layer->getPaintImg();
            image->getWQMImage(false);
            image->transactWQMImage();
            auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
            // From 10 to 149 the square crosses the page edge at 128 both ways and so touches four
            // pages. The largest product, 149 * 149 = 22201, fits in 16 bits and leaves the top
            // byte at 0xff.
            for (int y = 10; y < 150; ++y)
                for (int x = 10; x < 150; ++x)
                    pixels->SetPixelExp(x, y, 0xff000000u | uint32_t(x * y));
            image->addDamageTile();
        }
        d.end(t);
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(d.doc->save(false, false));
        ASSERT_NE(inner->getPaintImg()->getObjectProxy(), nullptr);
        entry = inner->getPaintImg()->getObjectProxy()->getId();
    }
    ioPackageFile package;
    ASSERT_FALSE(package.open(dmtest::wide(path)));
    const ioPackageFileEntry* e = package.getEntry(entry);
    ASSERT_NE(e, nullptr);
    std::string bytes = damagedpx::bytesOfFile(path);
    // The offset of the bounds is not used in this test, so four -1 values are passed in place of
    // real bounds.
    const int32_t noBounds[4] = {-1, -1, -1, -1};
    const damagedpx::StoredPages pages = damagedpx::findPages(bytes, *e, noBounds);
    // With no page found, the write below would hit the file's first bytes instead of a record.
    ASSERT_NE(pages.largest, 0u);
    damagedpx::putInt(bytes, pages.largest + 8, 9);
    ASSERT_TRUE(damagedpx::fixChecksums(bytes, damagedpx::dataStart(*e), size_t(e->getOffset() + e->getSize())));
    damagedpx::writeFile(path, bytes);
    dmtest::Reopened r(path);
    ASSERT_NE(r.illustration, nullptr);
    krString::IString named;
    EXPECT_FALSE(r.illustration->getRootLayerGroup()->loadStoredPixels(named));
    EXPECT_EQ(dmtest::utf8(named), "Inner Ink");
}

// A layer of more painted pages than a read expands in one batch: its
// pages expand behind the read of the next ones, and damage in any batch,
// the first as the last, still fails the read naming the layer; undamaged,
// every pixel is the one saved.
TEST(DamagedPixels, DamageInAnyBatchOfALargeLayerNamesTheLayer)
{
    // Twenty pages a side, 400 in all.
    constexpr int kSide = 20 * SmartImgPage::kSize;
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/large.ils";
    krString::IString entry;
    // Each page its own, and compressible.
    auto pixelAt = [](int x, int y) {
        // The page number is spread over two bytes, since 400 does not fit in one. Page 390 is
        // 0x186, so its first pixel, (1280, 2432), is 0xff018086. The literal 128 has to agree
        // with SmartImgPage::kSize, or the numbers would not follow the stored pages.
        const uint32_t page = uint32_t(x / 128 + 20 * (y / 128));
        return 0xff000000u | (page >> 8) << 16 | uint32_t((x * 7 + y) & 0xff) << 8 | (page & 0xff);
    };
    {
        dmtest::PageDoc d;
        epKernel::Transaction* t = d.start("page");
        d.doc->setSize(kSide, kSide);
        d.root->createDefaultLayers(true, false);
        d.end(t);
        t = d.start("paint");
        Image* image = PaintLayer::getPaintLayer(d.root->getActiveLayer())->getPaintImg();
        image->getWQMImage(false);
        image->transactWQMImage();
        auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
        // The whole canvas is painted, so no page is left out of the file for being empty.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels->SetPixelExp(x, y, pixelAt(x, y));
        image->addDamageTile();
        d.end(t);
        d.doc->setFilename(dmtest::wide(path));
        d.doc->setNeedSave(true);
        d.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(d.doc->save(false, false));
        ASSERT_NE(image->getObjectProxy(), nullptr);
        entry = image->getObjectProxy()->getId();
    }
    const std::string saved = damagedpx::bytesOfFile(path);
    struct Case {
        const char* what;
        int page;  // the page damaged, in the file's order; -1 none
    } cases[] = {{"nothing", -1}, {"a page of the first batch", 10}, {"a page of the last batch", 390}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the undamaged bytes each time, because the file on disk still holds the
        // previous case's damage. Opening that file for the entry still works: the damage keeps
        // all lengths, so the offsets are those of the saved file.
        std::string bytes = saved;
        ioPackageFile package;
        ASSERT_FALSE(package.open(dmtest::wide(path)));
        const ioPackageFileEntry* e = package.getEntry(entry);
        ASSERT_NE(e, nullptr);
        const int32_t noBounds[4] = {-1, -1, -1, -1};
        const damagedpx::StoredPages pages = damagedpx::findPages(bytes, *e, noBounds, 20);
        // The byte search may pass over a record or two.
        ASSERT_GE(pages.pages.size(), 391u);
        if (c.page >= 0) {
            // Eight bytes of all ones in the middle of the stream: codes it
            // has not defined yet.
            const size_t at = pages.pages[size_t(c.page)], length = size_t(damagedpx::intAt(bytes, at + 12));
            for (size_t k = 0; k < 8; ++k)
                bytes[at + 16 + length / 2 + k] = char(0xff);
            ASSERT_TRUE(
                damagedpx::fixChecksums(bytes, damagedpx::dataStart(*e), size_t(e->getOffset() + e->getSize())));
        }
        damagedpx::writeFile(path, bytes);
        dmtest::Reopened r(path);
        ASSERT_NE(r.illustration, nullptr);
        RootLayerGroup* root = r.illustration->getRootLayerGroup();
        krString::IString named;
        const bool whole = root->loadStoredPixels(named);
        EXPECT_EQ(c.page < 0, whole);
        if (c.page >= 0) {
            EXPECT_EQ(dmtest::utf8(named), "Paint 1");
            // After a failed read there are no pixels worth comparing; what follows is for the
            // undamaged case.
            continue;
        }
        auto* pixels = ilSmartImage::As_ilSmartImage(
            PaintLayer::getPaintLayer(root->getActiveLayer())->getPaintImg()->getWQMImage(false).get());
        ASSERT_NE(pixels, nullptr);
        int differ = 0;
        // Samples every seventh row and fifth column, about 187,000 of 6.5 million pixels. Both
        // steps are far smaller than a page, so each page is still sampled, and counting the
        // differences gives one failure instead of thousands.
        for (int y = 0; y < kSide; y += 7)
            for (int x = 0; x < kSide; x += 5)
                differ += pixels->GetPixel(x, y) != pixelAt(x, y);
        EXPECT_EQ(0, differ);
    }
    damagedpx::writeFile(path, saved);
}
