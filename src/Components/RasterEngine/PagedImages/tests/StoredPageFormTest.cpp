// Pages left in the form a file stored them: expanded when realised, kept
// beside the pixels until these change, and paged out by dropping the
// pixels while they still equal the form.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "PagedTestSupport.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace {

using pagedtest::PagedFixture;

uint32_t formNoise(uint32_t seed, uint32_t k)
{
    uint32_t v = seed * 0x9e3779b1u + k * 0x85ebca6bu + 1;
    v ^= v >> 15;
    v *= 0x2c1b3c6du;
    v ^= v >> 12;
    return v;
}

// A stored form whose pixels are noise of its seed; counts its expansions.
class NoiseForm : public StoredPageForm {
public:
    explicit NoiseForm(uint32_t seed, bool damaged = false) : m_seed(seed), m_damaged(damaged) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        ++expansions;
        if (m_damaged || size != 65536)
            return false;
        auto* px = static_cast<uint32_t*>(pixels);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = formNoise(m_seed, k);
        return true;
    }
    mutable std::atomic<int> expansions{0};

private:
    uint32_t m_seed;
    bool m_damaged;
};

bool holdsNoise(SmartImgPage& page, uint32_t seed)
{
    page.Realize(RealizeRead);
    const auto* px = static_cast<const uint32_t*>(page.GetDataPtr());
    if (!page.IsInMemory() || !px)
        return false;
    for (uint32_t k = 0; k < 16384; ++k)
        if (px[k] != formNoise(seed, k))
            return false;
    return true;
}

bool allClear(SmartImgPage& page)
{
    page.Realize(RealizeRead);
    if (page.IsSolidFilled())
        return page.GetFillValue() == 0;
    const auto* px = static_cast<const uint32_t*>(page.GetDataPtr());
    if (!px)
        return false;
    for (int k = 0; k < 16384; ++k)
        if (px[k] != 0)
            return false;
    return true;
}

class StoredPages : public PagedFixture {
protected:
    void SetBudget(int64_t hostTotalKB)
    {
        pagedtest::HostTotalKB() = hostTotalKB;
        SmartImageCache::GetInstance()->ResetBudgetFromHost();
    }
    void TearDown() override
    {
        pagedtest::HostTotalKB() = 16 * 1024 * 1024;
        SmartImageCache::GetInstance()->ResetBudgetFromHost();
        PagedFixture::TearDown();
    }
};

}  // namespace

// A stored page holds no pixels until it is realised, then holds the form's;
// the form stays beside them while they are only read and goes at the
// first write, whichever road writes.
TEST_F(StoredPages, ExpandedWhenRealisedAndKeptUntilWritten)
{
    struct Write {
        const char* what;
        void (*apply)(SmartImgPage&);
    };
    const Write writes[] = {
        {"a pixel", [](SmartImgPage& p) { p.SetPixel(0x11223344u, 5, 6); }},
        {"realised for writing", [](SmartImgPage& p) { p.Realize(RealizeWrite); }},
        {"a line", [](SmartImgPage& p) { p.DrawHorizLine(0, 20, 3, 0xff0000ffu); }},
        {"filled", [](SmartImgPage& p) { p.FillPage(0xff00ff00u); }},
        {"replaced", [](SmartImgPage& p) { p.Realize(RealizeReplace); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        auto form = std::make_shared<NoiseForm>(7);
        SmartImgPage page;
        page.MakeStored(form, 4);
        EXPECT_TRUE(page.IsStored());
        EXPECT_FALSE(page.IsInMemory());
        EXPECT_EQ(page.GetDataPtr(), nullptr);
        EXPECT_EQ(form->expansions.load(), 0);
        EXPECT_EQ(page.GetStoredForm(), form.get());
        EXPECT_TRUE(holdsNoise(page, 7));
        EXPECT_EQ(form->expansions.load(), 1);
        EXPECT_FALSE(page.IsStored());
        EXPECT_EQ(page.GetStoredForm(), form.get());
        w.apply(page);
        EXPECT_EQ(page.GetStoredForm(), nullptr);
        page.UnRef(1);
    }
}

// Under a small budget, pages that still equal their form page out without
// a byte to the swap file and read back by expanding again; a page written
// since goes to the swap file as before.
TEST_F(StoredPages, UnchangedPagesPageOutByDroppingTheirPixels)
{
    SetBudget(32 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    cache->SetMaxBytes(16777216);
    const int64_t written = cache->BigSwap().BytesWritten();
    std::vector<std::shared_ptr<NoiseForm>> forms;
    std::vector<SmartImgPage> pages(32 * 32);
    for (size_t i = 0; i < pages.size(); ++i) {
        forms.push_back(std::make_shared<NoiseForm>(uint32_t(i) + 3));
        pages[i].MakeStored(forms.back(), 4);
        pages[i].Realize(RealizeRead);
        ASSERT_LE(cache->UsedBytes(), cache->MaxBytes() + 65536);
    }
    EXPECT_EQ(written, cache->BigSwap().BytesWritten());
    EXPECT_TRUE(pages[0].IsStored());
    for (size_t i = 0; i < pages.size(); ++i)
        ASSERT_TRUE(holdsNoise(pages[i], uint32_t(i) + 3)) << i;
    EXPECT_GT(forms[0]->expansions.load(), 1);
    EXPECT_EQ(written, cache->BigSwap().BytesWritten());
    // Written pages are no longer their form: they reach the disk.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].SetPixel(0xff000000u | uint32_t(i), 0, 0);
    EXPECT_GT(cache->BigSwap().BytesWritten(), written);
    for (size_t i = 0; i < pages.size(); ++i)
        ASSERT_EQ(0xff000000u | uint32_t(i), pages[i].GetPixel(0, 0)) << i;
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

// A set of stored pages expands on several threads straight into the
// pages' buffers; a damaged form reads as clear and is marked; a record
// two slots share expands once; pages not stored are left alone.
TEST_F(StoredPages, ASetExpandsTogetherAndNamesTheDamaged)
{
    constexpr int kCount = 150;
    std::vector<std::shared_ptr<NoiseForm>> forms;
    std::vector<SmartImgPage> pages(kCount);
    for (int i = 0; i < kCount; ++i) {
        forms.push_back(std::make_shared<NoiseForm>(uint32_t(i), i == 17 || i == 90));
        pages[size_t(i)].MakeStored(forms.back(), 4);
    }
    SmartImgPage solid(0xff102030u, 4);
    SmartImgPage shared;
    shared.Reference(&pages[3]);
    std::vector<SmartImgPage*> set;
    for (SmartImgPage& p : pages)
        set.push_back(&p);
    set.push_back(&solid);
    set.push_back(&shared);
    std::vector<unsigned char> damaged(set.size(), 0);
    EXPECT_EQ(2, SmartImgPage::ExpandStored(set.data(), int(set.size()), 4, damaged.data()));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[size_t(i)].IsInMemory());
        EXPECT_EQ(forms[size_t(i)]->expansions.load(), 1);
        const bool bad = i == 17 || i == 90;
        EXPECT_EQ(damaged[size_t(i)], bad ? 1 : 0);
        if (bad) {
            EXPECT_TRUE(allClear(pages[size_t(i)]));
            EXPECT_EQ(pages[size_t(i)].GetStoredForm(), nullptr);
        } else {
            EXPECT_TRUE(holdsNoise(pages[size_t(i)], uint32_t(i)));
        }
    }
    EXPECT_TRUE(solid.IsSolidFilled(0xff102030u));
    EXPECT_EQ(damaged[size_t(kCount)], 0);
    EXPECT_EQ(damaged[size_t(kCount) + 1], 0);
    EXPECT_TRUE(holdsNoise(shared, 3));
    shared.UnRef(1);
    solid.UnRef(1);
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

// A damaged form found when a page is realised on its own reads as clear,
// is counted, and leaves the cache consistent.
TEST_F(StoredPages, ADamagedFormRealisedAloneReadsClearAndIsCounted)
{
    const int64_t before = StoredPagesFoundDamaged();
    SmartImgPage page;
    page.MakeStored(std::make_shared<NoiseForm>(1, true), 4);
    EXPECT_TRUE(allClear(page));
    EXPECT_EQ(page.GetStoredForm(), nullptr);
    EXPECT_EQ(before + 1, StoredPagesFoundDamaged());
    EXPECT_NE(pagedtest::Captured().find("does not expand"), std::string::npos);
    page.UnRef(1);
}

namespace {
// A stored form of one alpha everywhere and colours that vary.
class OneAlphaForm : public StoredPageForm {
public:
    explicit OneAlphaForm(uint32_t alpha) : m_alpha(alpha << 24) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        if (m_damaged.load() || size != 65536)
            return false;
        auto* px = static_cast<uint32_t*>(pixels);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = m_alpha ? (m_alpha | (formNoise(5, k) & 0xffffffu)) : 0u;
        // A clear page of one value would be made solid by its scan: one
        // pixel apart keeps it a page of memory, still clear.
        if (!m_alpha)
            px[77] = 0x00010203u;
        return true;
    }
    // Fails to expand for a while, as a want of memory makes it.
    void SetDamaged(bool damaged) { m_damaged = damaged; }

private:
    uint32_t m_alpha;
    std::atomic<bool> m_damaged{false};
};

// Pages the page out as the cache does, which takes the buffer back.
bool pageOut(SmartImgPage& page)
{
    void* buffer = page.GetData()->pixels;
    if (!SmartImageCache::GetInstance()->PageOut(page.GetData()))
        return false;
    std::free(buffer);
    return true;
}

bool holdsOpaque(SmartImgPage& page)
{
    page.Realize(RealizeRead);
    const auto* px = static_cast<const uint32_t*>(page.GetDataPtr());
    if (!page.IsInMemory() || !px)
        return false;
    for (uint32_t k = 0; k < 16384; ++k)
        if (px[k] != (0xff000000u | (formNoise(5, k) & 0xffffffu)))
            return false;
    return true;
}

}  // namespace

// A form that expanded once and fails when its page, paged out, is
// expanded again (alone or in a set): the page reads clear but keeps the
// form, so a save writes the bytes it was read from rather than a clear
// page; the clear pixels are not made solid and do not keep the form's
// class; paged out again, the page reads the form's pixels once it expands,
// and the class of the clear pixels is not taken for theirs.
TEST_F(StoredPages, AFormThatFailsLaterStaysThePagesAndExpandsAgain)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const struct Road {
        const char* what;
        bool together;
    } roads[] = {{"alone", false}, {"in a set", true}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        auto form = std::make_shared<OneAlphaForm>(255);
        SmartImgPage page, other;
        page.MakeStored(form, 4);
        other.MakeStored(std::make_shared<NoiseForm>(22), 4);
        SmartImgPage* set[] = {&page, &other};
        auto bothOut = [&] {
            ASSERT_TRUE(pageOut(page));
            if (!other.IsStored())
                ASSERT_TRUE(pageOut(other));
            ASSERT_TRUE(page.IsStored());
        };
        auto expand = [&] {
            if (road.together)
                SmartImgPage::ExpandStored(set, 2, 2, nullptr);
            else
                page.Realize(RealizeRead);
        };
        ASSERT_EQ(0, SmartImgPage::ExpandStored(set, 2, 2, nullptr));
        ASSERT_TRUE(holdsOpaque(page));
        EXPECT_EQ(SmartImgTransOpaque, page.TestTransparency(nullptr));
        bothOut();

        form->SetDamaged(true);
        const int64_t before = StoredPagesFoundDamaged();
        expand();
        EXPECT_EQ(before + 1, StoredPagesFoundDamaged());
        EXPECT_TRUE(page.IsInMemory());
        EXPECT_EQ(page.GetStoredForm(), form.get());
        EXPECT_NE(SmartImgTransOpaque, page.TestTransparency(nullptr));
        // Scanned, it is not made a solid page (that would drop the form).
        page.MarkForScan();
        while (cache->ScanOne()) {
        }
        EXPECT_FALSE(page.CheckForSolid(nullptr));
        EXPECT_TRUE(allClear(page));
        EXPECT_EQ(SmartImgTransClear, page.TestTransparency(nullptr));
        EXPECT_EQ(page.GetStoredForm(), form.get());

        form->SetDamaged(false);
        bothOut();
        expand();
        EXPECT_EQ(before + 1, StoredPagesFoundDamaged());
        EXPECT_TRUE(holdsOpaque(page));
        EXPECT_EQ(page.GetStoredForm(), form.get());
        EXPECT_NE(SmartImgTransClear, page.TestTransparency(nullptr));
        other.UnRef(1);
        page.UnRef(1);
    }
}

// A page expanded from its form is classed as its pixels come out, on the
// expanding thread, and queued for no scan; expanded again after paging
// out it keeps that class: the same pixels are not scanned again.
TEST_F(StoredPages, AClassFoundOnceIsKeptWhenTheFormExpandsAgain)
{
    const struct Case {
        const char* what;
        uint32_t alpha;
        SmartImgTrans cls;
    } cases[] = {{"opaque", 255, SmartImgTransOpaque}, {"clear", 0, SmartImgTransClear}};
    SmartImageCache* cache = SmartImageCache::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartImgPage page;
        page.MakeStored(std::make_shared<OneAlphaForm>(c.alpha), 4);
        SmartImgPage* set[] = {&page};
        const int32_t queuedBefore = cache->ScanCount();
        EXPECT_EQ(0, SmartImgPage::ExpandStored(set, 1, 2, nullptr));
        EXPECT_EQ(queuedBefore, cache->ScanCount());
        EXPECT_EQ(c.cls, page.GetTransparency());
        ASSERT_TRUE(pageOut(page));
        ASSERT_TRUE(page.IsStored());
        const int32_t queued = cache->ScanCount();
        EXPECT_EQ(0, SmartImgPage::ExpandStored(set, 1, 2, nullptr));
        EXPECT_TRUE(page.IsInMemory());
        EXPECT_EQ(c.cls, page.GetTransparency());
        EXPECT_EQ(queued, cache->ScanCount());
        // Written, the page is classed afresh.
        page.SetPixel(0x80000000u, 1, 1);
        EXPECT_EQ(SmartImgTransMixed, page.GetTransparency());
        EXPECT_EQ(0x80000000u, page.GetPixel(1, 1));
        page.UnRef(1);
    }
}

// A write over a page that reads clear for want of its form tries the form
// first: expanded now, the write goes over the form's pixels and nothing is
// lost; failing still, the page is marked as holding pixels that are not
// its own (a save refuses it) until the whole page is filled. A record two
// slots share stays the other's as it was.
TEST_F(StoredPages, AWriteOverAPageThatReadClearTriesTheFormFirst)
{
    auto form = std::make_shared<OneAlphaForm>(255);
    // Expanded once, paged out, and failing when it is expanded again.
    auto readClear = [&](SmartImgPage& page) {
        form->SetDamaged(false);
        page.MakeStored(form, 4);
        ASSERT_TRUE(holdsOpaque(page));
        ASSERT_TRUE(pageOut(page));
        form->SetDamaged(true);
        page.Realize(RealizeRead);
        ASSERT_TRUE(allClear(page));
        ASSERT_EQ(page.GetStoredForm(), form.get());
    };
    {
        SCOPED_TRACE("the form expands at the write");
        SmartImgPage page;
        readClear(page);
        form->SetDamaged(false);
        page.SetPixel(0x80000000u, 1, 1);
        EXPECT_FALSE(page.PixelsLost());
        EXPECT_EQ(0x80000000u, page.GetPixel(1, 1));
        EXPECT_EQ(0xff000000u | (formNoise(5, 2) & 0xffffffu), page.GetPixel(2, 0));
        page.UnRef(1);
    }
    {
        SCOPED_TRACE("the form fails again");
        SmartImgPage page;
        readClear(page);
        page.SetPixel(0x80000000u, 1, 1);
        EXPECT_TRUE(page.PixelsLost());
        EXPECT_EQ(page.GetStoredForm(), nullptr);
        EXPECT_EQ(0x80000000u, page.GetPixel(1, 1));
        page.FillPage(0xff00ff00u);
        EXPECT_FALSE(page.PixelsLost());
        page.UnRef(1);
    }
    {
        SCOPED_TRACE("a shared record written by one holder");
        SmartImgPage page, other;
        readClear(page);
        other.Reference(&page);
        page.DrawHorizLine(0, 9, 3, 0xff0000ffu);
        EXPECT_TRUE(page.PixelsLost());
        EXPECT_FALSE(other.PixelsLost());
        EXPECT_EQ(other.GetStoredForm(), form.get());
        form->SetDamaged(false);
        ASSERT_TRUE(pageOut(other));
        EXPECT_TRUE(holdsOpaque(other));
        other.UnRef(1);
        page.UnRef(1);
    }
}
