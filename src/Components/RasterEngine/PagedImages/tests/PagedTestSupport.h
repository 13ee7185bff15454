// Shared fixture pieces for the paged-image tests: captured "WQM: " lines,
// host memory figures and a private swap folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"

namespace pagedtest {

inline std::string& Captured()
{
    static std::string text;
    return text;
}
inline void CaptureSink(const char* t) { Captured() += t; }

inline int64_t& HostTotalKB()
{
    static int64_t kb = 16 * 1024 * 1024;
    return kb;
}
inline int64_t& HostAvailableKB()
{
    static int64_t kb = 1024;
    return kb;
}
inline int TotalKB() { return int(HostTotalKB()); }
inline int AvailableKB() { return int(HostAvailableKB()); }

// Every test starts with a clean flag, captured messages, a small available
// figure (so the budget does not grow under a test) and its own swap folder.
class PagedFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::string dir = [] {
            const char* base = std::getenv("TMPDIR");
            std::string templ = std::string(base && *base ? base : "/tmp") + "/pagedtestXXXXXX";
            char* made = mkdtemp(templ.data());
            return std::string(made ? made : "/tmp");
        }();
        setenv("WQM_TEMP_DIR", dir.c_str(), 1);
        PagedImageResetConsistencyFlagForTesting();
        Captured().clear();
        previousSink_ = SetPagedImageMessageSink(CaptureSink);
        ImageCoreCB().totalMemoryKB = TotalKB;
        ImageCoreCB().availableMemoryKB = AvailableKB;
        HostAvailableKB() = 1024;
        SmartImageCache::GetInstance()->ResumePagingOut();
    }
    void TearDown() override
    {
        EXPECT_FALSE(PagedImageConsistencyFailed()) << Captured();
        SetPagedImageMessageSink(previousSink_);
    }
    PagedImageMessageSink previousSink_ = nullptr;
};

}  // namespace pagedtest
