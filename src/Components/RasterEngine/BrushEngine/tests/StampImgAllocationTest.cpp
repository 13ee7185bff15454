// Stamp images whose tables cannot be allocated: the failure is raised or
// reported, never a write through a null table, and a later image or reset
// makes the tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampImg.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"

// Every operator new of this program, the libraries' included, goes through
// these, so that a test can make the next allocation of one size fail.
// ThreadSanitizer's runtime defines them itself: there these tests, which
// start no threads, are left to the other builds.
#if defined(__SANITIZE_THREAD__)
#define STAMP_ALLOCATION_HOOK 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STAMP_ALLOCATION_HOOK 0
#endif
#endif
#ifndef STAMP_ALLOCATION_HOOK
#define STAMP_ALLOCATION_HOOK 1
#endif

#if STAMP_ALLOCATION_HOOK
namespace {
std::atomic<size_t> g_failSize{0};
std::atomic<int> g_failures{0};

void* allocate(std::size_t n)
{
    size_t armed = n;
    if (n != 0 && g_failSize.load() == n && g_failSize.compare_exchange_strong(armed, 0)) {
        ++g_failures;
        return nullptr;
    }
    return std::malloc(n ? n : 1);
}

// Fails the next allocation of `bytes` on any thread; answers how many
// armed failures happened so far.
void failNextAllocationOf(size_t bytes) { g_failSize = bytes; }
int armedFailures() { return g_failures.load(); }
}  // namespace

void* operator new(std::size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Inlined into the program's deletes, these give free() what new returned:
// that is their purpose here, not the mismatch gcc takes it for.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
namespace {
void failNextAllocationOf(size_t) {}
int armedFailures() { return 0; }
}  // namespace
#endif

namespace {

kr::Reference<Stamp> colourStamp(float radius, const kr::Reference<GenericFunction>& profile)
{
    kr::Reference<Stamp> s(new Stamp);
    s->set_radius(radius);
    s->set_profile(profile);
    s->set_color(1, 0.5f, 0.25f, 1);
    return s;
}

struct Read {
    ilStatus status = ilStatusOk;
    std::vector<uint8_t> px;
};

Read readAll(ILStampImg* img)
{
    Read r;
    r.status = img->resetCheck();
    if (r.status != ilStatusOk)
        return r;
    r.px.assign(size_t(img->getXsize()) * size_t(img->getYsize()) * size_t(img->getNumChans()), 0xEE);
    r.status = img->getTile(0, 0, img->getXsize(), img->getYsize(), r.px.data());
    return r;
}

}  // namespace

// A table of one image that cannot be had makes its reset report no data;
// the image reads as one made without the failure once its stamp changes.
TEST(StampImgAllocation, ATableThatCannotBeHadIsReportedAndMadeAtTheNextReset)
{
    if (!STAMP_ALLOCATION_HOOK)
        GTEST_SKIP() << "no allocation hook in this build";
    const struct Case {
        const char* what;
        size_t bytes;
    } cases[] = {
        // A colour stamp's ramp of 256 levels of four channels.
        {"the colour ramp", 256 * 4},
        // The profile's table of levels, for a profile no other image has.
        {"the profile table", size_t(25) * ProfileLut::kRow * sizeof(uint16_t)},
    };
    int profiles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float a = 0.9f - 0.01f * float(++profiles);
        kr::Reference<GenericFunction> profile(new Poly1D(a, -a, 0, 0, 0, 0, 0, 0));
        kr::Reference<Stamp> s = colourStamp(6, profile);
        kr::TempReference<ILStampImg> img(new ILStampImg(s, nullptr));
        const int before = armedFailures();
        failNextAllocationOf(c.bytes);
        const Read failed = readAll(img.get());
        failNextAllocationOf(0);
        ASSERT_EQ(before + 1, armedFailures());
        EXPECT_EQ(ilStatusNoData, failed.status);

        // The stamp's colour set again: the image resets.
        s->set_color(1, 0.5f, 0.25f, 1);
        const Read again = readAll(img.get());
        ASSERT_EQ(ilStatusOk, again.status);
        kr::TempReference<ILStampImg> fresh(new ILStampImg(colourStamp(6, profile), nullptr));
        const Read want = readAll(fresh.get());
        ASSERT_EQ(ilStatusOk, want.status);
        EXPECT_EQ(want.px, again.px);
        EXPECT_GT(want.px[size_t(6 * 13 + 6) * 4 + 3], 0);
    }
}

// The distance table shared by every stamp image is made with the first:
// when it cannot be had, making the image raises std::bad_alloc and the
// next image makes the table. Run in a process of its own, where no image
// was made before.
TEST(StampImgAllocation, TheSharedTablesThatCannotBeHadRaiseAndAreMadeByTheNextImage)
{
    if (!STAMP_ALLOCATION_HOOK)
        GTEST_SKIP() << "no allocation hook in this build";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kr::Reference<GenericFunction> profile(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0));
            bool raised = false;
            failNextAllocationOf(size_t(1026) * 1026 * sizeof(uint16_t));
            try {
                kr::TempReference<ILStampImg> img(new ILStampImg(colourStamp(4, profile), nullptr));
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            failNextAllocationOf(0);
            kr::TempReference<ILStampImg> img(new ILStampImg(colourStamp(4, profile), nullptr));
            const Read r = readAll(img.get());
            const bool drawn = r.status == ilStatusOk && r.px.size() == 9 * 9 * 4 && r.px[(4 * 9 + 4) * 4 + 3] > 0;
            std::exit(raised && armedFailures() == 1 && drawn && ILStampImg::DistanceTable() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
