// The translator loader: found by its shared name, loaded once, started with
// the translator add-in, its exports called by name, unloaded on shut-down.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Filter/DWGFileFilter.h"
#include "AddIns/DrawingExchange/Filter/TranslatorLoader.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/Persistence/FileFilter.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// The counters of the loaded fake translator.
const int* counts(int& ownRefs, const std::string& dir)
{
    void* lib = dlopen((dir + "/libepDWGTranslator.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    auto fn = reinterpret_cast<const int* (*)(int*)>(dlsym(lib, "fakeTranslatorCounts"));
    dlclose(lib);
    return fn ? fn(&ownRefs) : nullptr;
}

std::string fakeDir(const char* variant)
{
    const char* d = std::getenv("KR_FAKE_TRANSLATOR_DIR");
    return d ? std::string(d) + "/" + variant : std::string();
}

void onAddInStartup(epKernel::AddIn*) {}

// One test: the loader's state and the file index are process-wide.
TEST(TranslatorLoader, LoadsOnceStartsWithTheAddInAndReloadsAfterShutdown)
{
    std::string dir = fakeDir("full");
    if (dir.empty())
        GTEST_SKIP() << "run through CTest to find the fake translator";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::TranslatorLoader::load());
    EXPECT_FALSE(epDWG::TranslatorLoader::load());
    std::string out = testing::internal::GetCapturedStdout();
    // Said on every attempt.
    EXPECT_EQ(out, "ERROR: Can not find the file: epDWGTranslator \nERROR: Can not find the file: epDWGTranslator \n");

    // A library without its whole table is refused.
    epKernel::AddInFileLocation::getInstance().scanDirectory(wide(fakeDir("missing")), false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::TranslatorLoader::load());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("has no export epDWGTranslator_shutdown"), std::string::npos) << out;
    EXPECT_FALSE(epDWG::TranslatorLoader::isLoaded());

    // A later folder's file of the same name wins.
    epKernel::AddInFileLocation::getInstance().scanDirectory(wide(dir), false);
    epKernel::AddIn addIn("QuendrixQXD:DWGTranslatorTest", onAddInStartup, nullptr);
    epDWG::TranslatorLoader::setTranslatorAddIn(&addIn);
    auto context = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eOpen,
                                                              krOS::Filename(wide("/tmp/x.dxf")), nullptr);
    EXPECT_TRUE(epDWG::TranslatorLoader::open(nullptr, context));
    EXPECT_FALSE(epDWG::TranslatorLoader::save(nullptr, context, false));
    EXPECT_TRUE(epDWG::TranslatorLoader::save(nullptr, context, true));
    EXPECT_TRUE(epDWG::TranslatorLoader::importFile(nullptr, context));
    EXPECT_TRUE(epDWG::TranslatorLoader::exportFile(nullptr, context));
    double w = 0, h = 0;
    epDWG::TranslatorLoader::getPageSize(nullptr, wide("Model"), 50, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    epDWG::TranslatorLoader::reset(nullptr);
    int ownRefs = 0;
    const int* c = counts(ownRefs, dir);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 1);  // started once for all the operations
    EXPECT_EQ(c[5], 1);
    EXPECT_EQ(c[6], 2);
    EXPECT_EQ(c[7], 2);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(ownRefs, 5);                // each handed a reference of its own ...
    EXPECT_EQ(context->refs(), 1);        // ... and released it

    epDWG::TranslatorLoader::unload();
    EXPECT_FALSE(epDWG::TranslatorLoader::isLoaded());
    EXPECT_EQ(epDWG::TranslatorLoader::translatorAddIn(), nullptr);
    EXPECT_EQ(counts(ownRefs, dir), nullptr);  // the library is gone
    // Without the add-in started again, the next load does not start it.
    EXPECT_TRUE(epDWG::TranslatorLoader::open(nullptr, context));
    c = counts(ownRefs, dir);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[5], 1);

    // The filter's second import kind reaches the translator's import; an
    // export of the filter's own reaches its export.
    auto filter = epDWG::DWGFileFilter::create();
    for (auto flag : {epKernel::FileFilterExecuteContext::EExecuteFlag(5), epKernel::FileFilterExecuteContext::eExport}) {
        auto ctx = epKernel::FileFilterExecuteContext::create(flag, krOS::Filename(wide("/tmp/x.dxf")), nullptr);
        EXPECT_TRUE(filter->execute(ctx.get()));
        EXPECT_EQ(ctx->refs(), 1);
    }
    EXPECT_EQ(c[7], 2);
    epDWG::TranslatorLoader::unload();
}

}  // namespace
