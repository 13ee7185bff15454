// Stored pixels of images: saved behind their proxies and read back byte
// for byte on first need, kept as stored when nobody loaded them, kept
// (and reported) when they fail to load, and given a stored object of their
// own when an image of another group's proxy is changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ImageProxy.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/Stream.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::Image;

namespace storetest {

ilSmartImage* paged(ilWQMImage* image) { return ilSmartImage::As_ilSmartImage(image); }

// A deterministic byte stream for pixels nobody could guess.
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Noise over a few pages, one solid page of another colour, and pages of
// the fill colour between: what a layer holds after a few strokes.
void paintLayer(ilSmartImage* image, uint32_t seed)
{
    Noise n(seed);
    for (int y = 0; y < 200; ++y)
        for (int x = 300; x < 500; ++x)
            image->SetPixelExp(x, y, n.next());
    const unsigned char solid[4] = {9, 8, 7, 200};
    image->fillTile(640, 512, 128, 128, solid);
}

// Every pixel of the area, as the image answers it.
std::vector<unsigned> pixels(ilSmartImage* image, int x0, int y0, int w, int h)
{
    std::vector<unsigned> out;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            out.push_back(image->GetPixel(x, y));
    return out;
}

kr::Reference<Image> storedImage(epKernel::Group* group)
{
    kr::Reference<Image> image = Image::create(group, 0);
    image->setNeedPersistWQMImage(true);
    return image;
}

Image* imageOf(dmtest::Opened& o, uint64_t id)
{
    return o.group ? Image::getAsImage(o.group->getEntity(epKernel::EntityKey(id))) : nullptr;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves the reopened document under a new name, as a user's Save As does.
bool saveOpenedAs(dmtest::Opened& o, const std::string& path)
{
    return o.doc->saveAs(dmtest::wide(path), true);
}

}  // namespace storetest

using namespace storetest;


// ---- round trips ------------------------------------------------------------------------

TEST(ImageStore, PixelsComeBackByteForByteOnlyWhenAsked)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/layers.ils";
    uint64_t groupId = 0, colourId = 0, maskId = 0, memId = 0, floatId = 0, blankId = 0;
    std::vector<unsigned> colour, mask;
    std::vector<unsigned char> mem(7 * 5 * 4);
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> a = storedImage(d.group.get());
        paintLayer(paged(a->getWQMImage(false).get()), 7);
        colour = pixels(paged(a->rasterImage()), 256, 0, 640, 640);
        colourId = a->getId();

        kr::Reference<Image> m = storedImage(d.group.get());
        m->setNumChannel(1);
        ilSmartImage* mi = paged(m->getWQMImage(false).get());
        Noise n(3);
        for (int y = 100; y < 230; ++y)
            for (int x = -140; x < 20; ++x)
                mi->SetPixelExp(x, y, n.next() & 0xffu);
        mask = pixels(mi, -256, 0, 384, 384);
        maskId = m->getId();

        kr::Reference<Image> mm = storedImage(d.group.get());
        auto* memory = new ilMemoryImg(ilSize(7, 5, 1, 4), ilTypeUChar, ilOrderInterleaved);
        for (size_t i = 0; i < mem.size(); ++i)
            mem[i] = static_cast<unsigned char>(i * 37 + 1);
        std::memcpy(memory->getDataPtr(), mem.data(), mem.size());
        mm->setWQMImage(kr::TempReference<ilWQMImage>(memory), false);
        memId = mm->getId();

        // Float pixels are stored by their header only.
        kr::Reference<Image> f = storedImage(d.group.get());
        f->setWQMImage(kr::TempReference<ilWQMImage>(new ilMemoryImg(ilSize(9, 4, 1, 1), ilTypeFloat,
                                                                     ilOrderInterleaved)),
                       false);
        floatId = f->getId();

        // Painted and cleared back to the fill: empty bounds, no pages.
        kr::Reference<Image> b = storedImage(d.group.get());
        ilSmartImage* bi = paged(b->getWQMImage(false).get());
        bi->SetPixelExp(1000, 1000, 0x11223344u);
        bi->fillTile(896, 896, 256, 256, NullPixel.elems());
        blankId = b->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* a = imageOf(o, colourId);
    ASSERT_NE(a, nullptr);
    // Reading leaves the pixels in the file until they are needed.
    EXPECT_EQ(a->rasterImage(), nullptr);
    ASSERT_NE(a->getObjectProxy(), nullptr);
    EXPECT_FALSE(a->shouldPersistProxy());
    ilSmartImage* ai = paged(a->getWQMImage(false).get());
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(pixels(ai, 256, 0, 640, 640), colour);
    // Loading sets the flag and leaves the stored pixels clean.
    EXPECT_TRUE(a->shouldPersistProxy());
    EXPECT_FALSE(a->getObjectProxy()->getDirtyPersistence());
    EXPECT_EQ(a->getPixel(), NullPixel);

    Image* m = imageOf(o, maskId);
    ASSERT_NE(m, nullptr);
    ilSmartImage* mi = paged(m->getWQMImage(false).get());
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->getCsize(), 1);
    EXPECT_EQ(pixels(mi, -256, 0, 384, 384), mask);
    EXPECT_EQ(m->getPixel(), NullMaskPixel);

    Image* mm = imageOf(o, memId);
    ASSERT_NE(mm, nullptr);
    ilMemoryImg* memory = ilMemoryImg::As_ilMemoryImg(mm->getWQMImage(false).get());
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->getSize(), ilSize(7, 5, 1, 4));
    EXPECT_EQ(std::memcmp(memory->getDataPtr(), mem.data(), mem.size()), 0);

    Image* f = imageOf(o, floatId);
    ASSERT_NE(f, nullptr);
    ilMemoryImg* fm = ilMemoryImg::As_ilMemoryImg(f->getWQMImage(false).get());
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->getSize(), ilSize(9, 4, 1, 1));
    EXPECT_EQ(fm->getDataType(), ilTypeFloat);

    Image* b = imageOf(o, blankId);
    ASSERT_NE(b, nullptr);
    ilSmartImage* bi = paged(b->getWQMImage(false).get());
    ASSERT_NE(bi, nullptr);
    const ilTile bb = bi->getBounds();
    EXPECT_TRUE(bb.nx <= 0 || bb.ny <= 0);
    EXPECT_EQ(bi->GetPixel(1000, 1000), 0u);
}

// Images that do not ask for their pixels to be kept, or hold none, say
// so in the file and let go of their proxy.
TEST(ImageStore, NothingFollowsWithoutTheFlagOrWithoutPixels)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/none.ils";
    uint64_t groupId = 0, offId = 0;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> off = Image::create(d.group.get(), 0);
        paged(off->getWQMImage(false).get())->SetPixelExp(3, 3, 0xff0000ffu);
        offId = off->getId();
        ASSERT_TRUE(d.saveAs(path));
        EXPECT_EQ(off->getObjectProxy(), nullptr);
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* off = imageOf(o, offId);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->getObjectProxy(), nullptr);
    EXPECT_EQ(paged(off->getWQMImage(false).get())->GetPixel(3, 3), 0u);
}

// ---- pixels nobody loaded ---------------------------------------------------------------

// Saved, reopened and saved again without anyone looking at the pixels:
// they come over from the first file. A damaged entry is copied as it is,
// never replaced by "no image".
TEST(ImageStore, UntouchedAndDamagedPixelsSurviveTheNextSave)
{
    dmtest::TempFolder dir;
    const std::string first = dir.path + "/first.ils", second = dir.path + "/second.ils";
    uint64_t groupId = 0, goodId = 0, badId = 0;
    std::vector<unsigned> good;
    krString::IString badEntry;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> g = storedImage(d.group.get());
        paintLayer(paged(g->getWQMImage(false).get()), 11);
        good = pixels(paged(g->rasterImage()), 256, 0, 640, 640);
        goodId = g->getId();
        kr::Reference<Image> b = storedImage(d.group.get());
        paintLayer(paged(b->getWQMImage(false).get()), 12);
        badId = b->getId();
        ASSERT_TRUE(d.saveAs(first));
        ASSERT_NE(b->getObjectProxy(), nullptr);
        badEntry = b->getObjectProxy()->getId();
    }
    // Damage the second image's entry in the middle of its pixels.
    {
        ioPackageFile package;
        ASSERT_FALSE(package.open(dmtest::wide(first)));
        const ioPackageFileEntry* entry = package.getEntry(badEntry);
        ASSERT_NE(entry, nullptr);
        std::string bytes = fileBytes(first);
        const size_t mid = size_t(entry->getOffset() + entry->getSize() / 2);
        ASSERT_LT(mid + 64, bytes.size());
        for (size_t i = 0; i < 64; ++i)
            bytes[mid + i] = static_cast<char>(bytes[mid + i] ^ 0x5a);
        std::ofstream(first, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string storedBad;
    {
        dmtest::Opened o = dmtest::open(first, groupId);
        ASSERT_NE(imageOf(o, goodId), nullptr);
        ASSERT_NE(imageOf(o, badId), nullptr);
        // Another layer is edited, so the group is written afresh.
        kr::Reference<Image> edit = storedImage(o.group);
        paged(edit->getWQMImage(false).get())->SetPixelExp(1, 1, 0xff00ff00u);
        ASSERT_TRUE(saveOpenedAs(o, second));
        EXPECT_EQ(imageOf(o, goodId)->rasterImage(), nullptr);
    }
    {
        // The damaged entry fails to load; the save keeps its bytes and says so.
        dmtest::Opened o = dmtest::open(second, groupId);
        Image* g = imageOf(o, goodId);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(pixels(paged(g->getWQMImage(false).get()), 256, 0, 640, 640), good);
        Image* b = imageOf(o, badId);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->getObjectProxy(), nullptr);
        const krString::IString entryName = b->getObjectProxy()->getId();
        (void)b->getWQMImage(false);
        EXPECT_TRUE(b->getObjectProxy()->isLoadFailed());
        const std::string third = dir.path + "/third.ils";
        kr::Reference<Image> edit = storedImage(o.group);
        paged(edit->getWQMImage(false).get())->SetPixelExp(2, 2, 0xff00ff00u);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(saveOpenedAs(o, third));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
        // The entry is the same bytes under the same name in both files.
        ioPackageFile before, after;
        ASSERT_FALSE(before.open(dmtest::wide(second)));
        ASSERT_FALSE(after.open(dmtest::wide(third)));
        const ioPackageFileEntry* e1 = before.getEntry(entryName);
        const ioPackageFileEntry* e2 = after.getEntry(entryName);
        ASSERT_NE(e1, nullptr);
        ASSERT_NE(e2, nullptr);
        ASSERT_EQ(e1->getSize(), e2->getSize());
        const std::string b1 = fileBytes(second), b2 = fileBytes(third);
        EXPECT_EQ(b1.substr(size_t(e1->getOffset()), size_t(e1->getSize())),
                  b2.substr(size_t(e2->getOffset()), size_t(e2->getSize())));
    }
}

// Large stored pixels are compressed on threads while the save goes on:
// after a dab on every image, the saved entries are the bytes a save that
// compresses each at once writes, and every pixel reopens as painted.
TEST(ImageStore, DabbedImagesSavedWithCompressionThreadsReopenAsPainted)
{
    // One time stamp in every header, so that two saves can match.
    struct Scope {
        int before = epKernel::PFBinPacketFile::getCompressionThreads();
        Scope() { epKernel::PFFileHeader::setClockForTests(+[]() -> int64_t { return 1700000000; }); }
        ~Scope()
        {
            epKernel::PFBinPacketFile::setCompressionThreads(before);
            epKernel::PFFileHeader::setClockForTests(nullptr);
        }
    } scope;
    dmtest::TempFolder dir;
    const std::string first = dir.path + "/first.ils";
    constexpr int kImages = 5, kSide = 512;
    uint64_t groupId = 0;
    std::vector<uint64_t> ids;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        for (int i = 0; i < kImages; ++i) {
            kr::Reference<Image> image = storedImage(d.group.get());
            ilSmartImage* px = paged(image->getWQMImage(false).get());
            Noise n(uint32_t(100 + i));
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    px->SetPixelExp(x, y, n.next() | 0xff000000u);
            ids.push_back(image->getId());
        }
        ASSERT_TRUE(d.saveAs(first));
    }
    std::vector<std::string> saved;
    std::vector<std::vector<unsigned>> painted;
    std::vector<std::vector<std::string>> entries;
    for (int threads : {0, 4}) {
        epKernel::PFBinPacketFile::setCompressionThreads(threads);
        dmtest::Opened o = dmtest::open(first, groupId);
        painted.clear();
        for (size_t i = 0; i < ids.size(); ++i) {
            Image* image = imageOf(o, ids[i]);
            ASSERT_NE(image, nullptr);
            const unsigned char colour[4] = {10, 20, 30, 255};
            image->getWQMImage(false)->fillTile(100 + int(i) * 7, 100, 64, 64, colour);
            image->addDamageTile(ilTileManager(ilTile(100 + int(i) * 7, 100, 0, 64, 64, 1)));
            image->setDirtyPersistence(true);
            painted.push_back(pixels(paged(image->rasterImage()), 0, 0, kSide, kSide));
        }
        saved.push_back(dir.path + "/dabbed" + std::to_string(threads) + ".ils");
        ASSERT_TRUE(saveOpenedAs(o, saved.back())) << threads << " threads";
        ioPackageFile package;
        ASSERT_FALSE(package.open(dmtest::wide(saved.back())));
        const std::string bytes = fileBytes(saved.back());
        entries.emplace_back();
        for (uint64_t id : ids) {
            Image* image = imageOf(o, id);
            ASSERT_NE(image->getObjectProxy(), nullptr);
            const ioPackageFileEntry* entry = package.getEntry(image->getObjectProxy()->getId());
            ASSERT_NE(entry, nullptr);
            entries.back().push_back(bytes.substr(size_t(entry->getOffset()), size_t(entry->getSize())));
        }
    }
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(entries[0][i] == entries[1][i]) << "image " << i;
    dmtest::Opened o = dmtest::open(saved[1], groupId);
    for (size_t i = 0; i < ids.size(); ++i) {
        Image* image = imageOf(o, ids[i]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(pixels(paged(image->getWQMImage(false).get()), 0, 0, kSide, kSide), painted[i]) << "image " << i;
    }
}

// The packets of an entry as its reader sees them, behind the header
// and the filters the header names.
std::string entryPackets(const std::string& file, const krString::IString& name)
{
    ioPackageFile package;
    if (package.open(dmtest::wide(file)))
        return std::string();
    const ioPackageFileEntry* entry = package.getEntry(name);
    if (!entry)
        return std::string();
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    kr::Reference<epKernel::PFFileHeader> header = epKernel::PFFileHeader::create(false, nullptr, nullptr);
    std::string out;
    if (in.good() && header->readBinaryHeader(&in)) {
        EXPECT_FALSE(header->getCompressed()) << "pages compress themselves";
        EXPECT_TRUE(header->getCheckSummed());
        if (header->getCompressed())
            in.compress(true);
        if (header->getCheckSummed())
            in.checksum(true);
        char block[4096];
        for (int got = 0; (got = in.readData(block, int(sizeof block))) > 0;)
            out.append(block, size_t(got));
    }
    in.close();
    return out;
}

// The stored bytes of each compressed page of an entry's packets, by its
// corner: the record is the corner, kind 3 and the byte count, as 32-bit
// words in the writer's order, then the bytes.
std::map<std::pair<int, int>, std::string> compressedPages(const std::string& packets, int side)
{
    std::map<std::pair<int, int>, std::string> pages;
    for (int y = 0; y < side; y += 128)
        for (int x = 0; x < side; x += 128) {
            const int32_t head[3] = {x, y, 3};
            const std::string key(reinterpret_cast<const char*>(head), sizeof head);
            const size_t at = packets.find(key);
            if (at == std::string::npos || at + 16 > packets.size())
                continue;
            int32_t length = 0;
            std::memcpy(&length, packets.data() + at + 12, 4);
            if (length > 0 && at + 16 + size_t(length) <= packets.size())
                pages[{x, y}] = packets.substr(at + 16, size_t(length));
        }
    return pages;
}

// A save after a dab stores again only the pages the dab changed: every
// other page keeps the bytes it was stored with, and the whole image
// reopens as painted.
TEST(ImageStore, ASaveAfterADabKeepsTheStoredBytesOfUntouchedPages)
{
    dmtest::TempFolder dir;
    const std::string first = dir.path + "/first.ils", second = dir.path + "/second.ils";
    constexpr int kSide = 512;
    uint64_t groupId = 0, id = 0;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> image = storedImage(d.group.get());
        ilSmartImage* px = paged(image->getWQMImage(false).get());
        // Smooth ramps with a little noise: pages that compress.
        Noise n(5);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                px->SetPixelExp(x, y, 0xff000000u | uint32_t(x / 3) | (uint32_t(y / 5) << 8) | ((n.next() & 3u) << 16));
        id = image->getId();
        ASSERT_TRUE(d.saveAs(first));
    }
    std::vector<unsigned> painted;
    krString::IString entryName;
    {
        dmtest::Opened o = dmtest::open(first, groupId);
        Image* image = imageOf(o, id);
        ASSERT_NE(image, nullptr);
        // One dab inside the page at (128, 256).
        const unsigned char colour[4] = {10, 20, 30, 255};
        image->getWQMImage(false)->fillTile(150, 300, 20, 20, colour);
        image->addDamageTile(ilTileManager(ilTile(150, 300, 0, 20, 20, 1)));
        image->setDirtyPersistence(true);
        painted = pixels(paged(image->rasterImage()), 0, 0, kSide, kSide);
        ASSERT_TRUE(saveOpenedAs(o, second));
        ASSERT_NE(image->getObjectProxy(), nullptr);
        entryName = image->getObjectProxy()->getId();
    }
    const auto before = compressedPages(entryPackets(first, entryName), kSide);
    const auto after = compressedPages(entryPackets(second, entryName), kSide);
    ASSERT_EQ(before.size(), size_t(16));
    ASSERT_EQ(after.size(), size_t(16));
    for (const auto& [corner, bytes] : before) {
        const bool dabbed = corner == std::make_pair(128, 256);
        ASSERT_TRUE(after.count(corner));
        EXPECT_EQ(after.at(corner) == bytes, !dabbed) << corner.first << ", " << corner.second;
    }
    dmtest::Opened o = dmtest::open(second, groupId);
    Image* image = imageOf(o, id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixels(paged(image->getWQMImage(false).get()), 0, 0, kSide, kSide), painted);
}

// Pages swapped out while a save realizes the others are stored as
// painted all the same.
TEST(ImageStore, PagesSwappedOutDuringTheSaveAreStoredAsPainted)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    dmtest::SmallMemoryHost budget(cache);
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/swapped.ils";
    // 1600 painted pages (100 MiB), a few pixels on each, under the
    // smallest budget.
    constexpr int kPages = 40;
    auto mark = [](int px, int py, int k) { return 0xff000000u | uint32_t(px * 977 + py * 131 + k); };
    uint64_t groupId = 0, id = 0;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> image = storedImage(d.group.get());
        ilSmartImage* px = paged(image->getWQMImage(false).get());
        cache->SetMaxBytes(SmartImageCache::kMinBytes);
        for (int py = 0; py < kPages; ++py)
            for (int pxi = 0; pxi < kPages; ++pxi)
                for (int k = 0; k < 3; ++k)
                    px->SetPixelExp(pxi * 128 + k * 50, py * 128 + k * 60, mark(pxi, py, k));
        ASSERT_GT(cache->SwappedCount(), 0);
        id = image->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* image = imageOf(o, id);
    ASSERT_NE(image, nullptr);
    ilSmartImage* px = paged(image->getWQMImage(false).get());
    ASSERT_NE(px, nullptr);
    int wrong = 0;
    for (int py = 0; py < kPages; ++py)
        for (int pxi = 0; pxi < kPages; ++pxi)
            for (int k = 0; k < 3; ++k)
                wrong += px->GetPixel(pxi * 128 + k * 50, py * 128 + k * 60) != mark(pxi, py, k);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(px->GetPixel(5, 7), 0u);
}

// ---- copies and groups ------------------------------------------------------------------

// A copy in another group starts sharing the stored object of its source;
// its first change gives it an object of its own, so the source's stored
// pixels stay as they were.
TEST(ImageStore, ChangedCopiesGetAStoredObjectOfTheirOwn)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/copies.ils";
    uint64_t groupId = 0, otherId = 0, srcId = 0, copyId = 0;
    std::vector<unsigned> original;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> src = storedImage(d.group.get());
        paintLayer(paged(src->getWQMImage(false).get()), 21);
        original = pixels(paged(src->rasterImage()), 256, 0, 640, 640);
        srcId = src->getId();
        ASSERT_TRUE(d.saveAs(path));
        kr::Reference<epKernel::Group> other = epKernel::Group::create(d.doc.get(), 2);
        otherId = other->getId();
        kr::Reference<Image> copy = storedImage(other.get());
        copy->shareImageWith(src.get());
        copyId = copy->getId();
        // Shared the way a pasted image is: the same proxy, the source's group.
        copy->_io_setObjectProxy(src->getObjectProxy());
        ASSERT_EQ(copy->getObjectProxy(), src->getObjectProxy());
        copy->addDamageTile(ilTileManager(ilTile(0, 0, 0, 8, 8, 1)));
        EXPECT_NE(copy->getObjectProxy(), src->getObjectProxy());
        ASSERT_NE(copy->getObjectProxy(), nullptr);
        EXPECT_EQ(copy->getObjectProxy()->getMembership(), other->getId());
        EXPECT_TRUE(copy->getObjectProxy()->getDirtyPersistence());
        EXPECT_EQ(copy->getObjectProxy()->getPFObject(), src->getObjectProxy()->getPFObject());
        ASSERT_TRUE(d.saveAs(path));
        EXPECT_NE(copy->getObjectProxy()->getId(), src->getObjectProxy()->getId());
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* src = imageOf(o, srcId);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(pixels(paged(src->getWQMImage(false).get()), 256, 0, 640, 640), original);
    epKernel::Group* other = o.doc->getGroup(epKernel::EntityKey(otherId));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(o.doc->load(other));
    Image* copy = Image::getAsImage(other->getEntity(epKernel::EntityKey(copyId)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pixels(paged(copy->getWQMImage(false).get()), 256, 0, 640, 640), original);
}

// Copying an image whose pixels are still in the file copies them, and
// the copy's pixels are its own.
TEST(ImageStore, CopiesOfUnloadedImagesCarryThePixels)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/unloaded.ils";
    uint64_t groupId = 0, srcId = 0;
    std::vector<unsigned> original;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> src = storedImage(d.group.get());
        paintLayer(paged(src->getWQMImage(false).get()), 31);
        original = pixels(paged(src->rasterImage()), 256, 0, 640, 640);
        srcId = src->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* src = imageOf(o, srcId);
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->rasterImage(), nullptr);
    epKernel::CloneContext ctx(src);
    kr::Reference<epKernel::Entity> e = src->clone(ctx);
    Image* copy = Image::getAsImage(e.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->rasterImage(), nullptr);
    EXPECT_NE(copy->rasterImage(), src->rasterImage());
    EXPECT_EQ(pixels(paged(copy->rasterImage()), 256, 0, 640, 640), original);
}

// ---- older revisions --------------------------------------------------------------------

namespace {

// A member of the image's current schema, by name.
epKernel::MemberDescBase* currentMember(const char* name)
{
    for (const auto& schema : Image::type().getSchemas())
        if (schema->getRevID() == 3)
            for (const auto& m : schema->getMembers())
                if (m->getName() == krString::CString(name))
                    return m.get();
    return nullptr;
}

// The empty pixel as the first program stored it: a packet of the pixel's
// property type, then its index.
class FirstPixelMember : public epKernel::MemberDescBase {
public:
    explicit FirstPixelMember(const epKernel::PropertyType* type)
        : MemberDescBase(krString::CString("m_pixel"), type, 0, epKernel::kMemberPersistent)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        kr::Reference<epKernel::PropertyValue<ilPixel>> value(
            new epKernel::PropertyValue<ilPixel>(type, static_cast<Image*>(entity)->getPixel()));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;
};

// Forwards to a member of the current schema.
class SameAsCurrent : public epKernel::MemberDescBase {
public:
    explicit SameAsCurrent(const char* name)
        : MemberDescBase(krString::CString(name), nullptr, 0, epKernel::kMemberPersistent), m_current(currentMember(name))
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        ASSERT_NE(m_current, nullptr);
        m_current->writeData(writer, entity);
    }
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    epKernel::MemberDescBase* m_current;
};

// The image type as an older program wrote it, at one revision.
epKernel::EntityType* olderImageType(int revision)
{
    static std::map<int, epKernel::EntityType*> made;
    epKernel::EntityType*& t = made[revision];
    if (t)
        return t;
    static epKernel::Creator<Image> creator;
    kr::Reference<epKernel::EntityType> type =
        epKernel::EntityType::create("Image", dmtest::addIn(), "Entity", &creator);
    type->ref();
    if (revision == 1) {
        kr::Reference<epKernel::MemberDescHelper> r = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, type.get(), true);
        const epKernel::Type* prop = epKernel::TypeRegistry::get()->getType("Property<ILPixel>");
        r->addMember(new FirstPixelMember(static_cast<const epKernel::PropertyType*>(prop)));
        r->addMember(new SameAsCurrent("m_ilImageProxy"));
    } else {
        kr::Reference<epKernel::MemberDescHelper> r = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, type.get(), false);
        r->addMember(new SameAsCurrent("m_pixel"));
    }
    t = type.get();
    return t;
}

class OlderImage : public Image {
public:
    explicit OlderImage(int revision) : m_revision(revision) {}
    const epKernel::EntityType& getType() const override { return *olderImageType(m_revision); }

private:
    int m_revision;
};

}  // namespace

// The first revision stored the pixels through the plain image types and
// the empty pixel as a property; the second stored the pixel alone.
TEST(ImageStore, OlderRevisionsRead)
{
    dmtest::addIn();
    ASSERT_NE(epKernel::TypeRegistry::get()->getType("Property<ILPixel>"), nullptr);
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/older.ils";
    uint64_t groupId = 0, firstId = 0, secondId = 0;
    std::vector<unsigned> colour;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<OlderImage> first(new OlderImage(1));
        d.group->addEntity(kr::Reference<epKernel::Entity>(first.get()), true);
        first->setNeedPersistWQMImage(true);
        first->setNumChannel(1);
        first->setNumChannel(4);
        paintLayer(paged(first->getWQMImage(false).get()), 41);
        colour = pixels(paged(first->rasterImage()), 256, 0, 640, 640);
        // Written through the plain family, as the first program did.
        kr::Reference<epKernel::IPFObjectProxy> plain(new epIllustration::ImageObjectProxy(
            first->rasterImage(), epKernel::Type::getType(krString::intern("ILImage"))));
        first->_io_setObjectProxy(plain.get());
        firstId = first->getId();
        kr::Reference<OlderImage> second(new OlderImage(2));
        d.group->addEntity(kr::Reference<epKernel::Entity>(second.get()), true);
        second->setNumChannel(1);
        secondId = second->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    Image* first = imageOf(o, firstId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->getType(), &Image::type());
    EXPECT_EQ(first->getPixel(), NullPixel);
    EXPECT_EQ(pixels(paged(first->getWQMImage(false).get()), 256, 0, 640, 640), colour);
    Image* second = imageOf(o, secondId);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPixel(), NullMaskPixel);
    EXPECT_EQ(second->getObjectProxy(), nullptr);
}

namespace {

// Visits identifiers and changes none.
struct QuietVisitor : epKernel::TransactedObjectVisitor {
    void apply(epKernel::Instance*) override {}
    void apply(epKernel::Group*) override {}
    void apply(epKernel::Entity*) override {}
    void apply(epKernel::IOwner*) override {}
    void apply(epKernel::TransactedObject*) override {}
    bool skipMe(epKernel::Entity*) override { return false; }
};

}  // namespace

// Re-identified images stop sharing the stored object they were read or
// copied with once the reset ends.
TEST(ImageStore, ReidentifiedImagesGetAProxyOfTheirOwn)
{
    dmtest::TempFolder dir;
    dmtest::UndoDoc d;
    kr::Reference<Image> image = storedImage(d.group.get());
    paintLayer(paged(image->getWQMImage(false).get()), 51);
    ASSERT_TRUE(d.saveAs(dir.path + "/ids.ils"));
    kr::Reference<epKernel::IPFObjectProxy> before(image->getObjectProxy());
    ASSERT_FALSE(before.isNull());
    QuietVisitor visitor;
    image->handleEntityId(visitor);
    EXPECT_EQ(image->getObjectProxy(), before.get());
    visitor.getSignal().emit();
    ASSERT_NE(image->getObjectProxy(), nullptr);
    EXPECT_NE(image->getObjectProxy(), before.get());
    EXPECT_EQ(image->getObjectProxy()->getPFObject(), before->getPFObject());
    EXPECT_EQ(image->getObjectProxy()->getMembership(), d.group->getId());
    EXPECT_EQ(d.doc->getPFObjectProxyManager()->getPFObjectProxy(before->getId()), nullptr);
}

// An image handed another image's proxy without changing since keeps both
// images' pixels apart at the next save.
TEST(ImageStore, AProxyOfOtherPixelsIsNotTakenOver)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/shared.ils";
    uint64_t groupId = 0, aId = 0, bId = 0;
    std::vector<unsigned> pa, pb;
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        kr::Reference<Image> a = storedImage(d.group.get());
        paintLayer(paged(a->getWQMImage(false).get()), 61);
        pa = pixels(paged(a->rasterImage()), 256, 0, 640, 640);
        aId = a->getId();
        ASSERT_TRUE(d.saveAs(path));
        kr::Reference<Image> b = storedImage(d.group.get());
        paintLayer(paged(b->getWQMImage(false).get()), 62);
        pb = pixels(paged(b->rasterImage()), 256, 0, 640, 640);
        bId = b->getId();
        b->_io_setObjectProxy(a->getObjectProxy());
        ASSERT_TRUE(d.saveAs(path));
        EXPECT_NE(b->getObjectProxy()->getId(), a->getObjectProxy()->getId());
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    Image* a = imageOf(o, aId);
    Image* b = imageOf(o, bId);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels(paged(a->getWQMImage(false).get()), 256, 0, 640, 640), pa);
    EXPECT_EQ(pixels(paged(b->getWQMImage(false).get()), 256, 0, 640, 640), pb);
}

// The stored bytes are the pixels' own: a memory image tagged ABGR stores
// and reads back the very bytes an RGBA one of the same pixels does.
TEST(ImageStore, ChannelOrderTagsStoreTheSameBytes)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/tags.ils";
    uint64_t groupId = 0;
    std::vector<uint64_t> ids;
    std::vector<unsigned char> bytes(6 * 3 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(255 - i * 11);
    {
        dmtest::UndoDoc d;
        groupId = d.group->getId();
        for (ilColorModel model : {ilModelRGBA, ilModelABGR}) {
            kr::Reference<Image> image = storedImage(d.group.get());
            auto* memory = new ilMemoryImg(ilSize(6, 3, 1, 4), ilTypeUChar, ilOrderInterleaved);
            memory->setColorModel(model);
            std::memcpy(memory->getDataPtr(), bytes.data(), bytes.size());
            image->setWQMImage(kr::TempReference<ilWQMImage>(memory), false);
            ids.push_back(image->getId());
        }
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    for (uint64_t id : ids) {
        Image* image = imageOf(o, id);
        ASSERT_NE(image, nullptr);
        ilMemoryImg* memory = ilMemoryImg::As_ilMemoryImg(image->getWQMImage(false).get());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(std::memcmp(memory->getDataPtr(), bytes.data(), bytes.size()), 0) << id;
    }
}
