// The runtime's application services: file search, module loads only when
// asked for, and the start and stop of the runtime with the translator as
// its module.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>

namespace {

TEST(HostApplicationService, FindFileNeedsRoomForTheTerminator)
{
    // Any services object will do for the search; the translator's own
    // instance is left for the runtime test.
    KtDbHostApplicationServices base;
    char tmpl[] = "/tmp/findfileXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::u16string name = ktdbUtf16(tmpl);
    char16_t buf[64];
    const int len = static_cast<int>(name.size());
    EXPECT_EQ(base.findFile(buf, len, name.c_str()), Ostd::eFileNotFound);
    EXPECT_EQ(base.findFile(buf, len + 1, name.c_str()), Ostd::eOk);
    EXPECT_EQ(std::u16string(buf), name);
    std::remove(tmpl);
    EXPECT_EQ(base.findFile(buf, 64, name.c_str()), Ostd::eFileNotFound);
}

TEST(HostApplicationService, VersionFunctions)
{
    int v = 0;
    EXPECT_EQ(OstdVersionInfo::getDwgVersion(&v), 63);
    EXPECT_EQ(v, 29);
    EXPECT_EQ(OstdVersionInfo::getDwgVersion(nullptr), 63);
    EXPECT_EQ(OstdVersionInfo::releaseMinorVersion(), 2);
}

// One test for the process-wide instance and runtime.
TEST(HostApplicationService, StartsAndStopsTheRuntimeWithTheTranslatorAsModule)
{
    const char* dir = std::getenv("KR_DRAWINGBRIDGE_DIR");
    if (!dir)
        GTEST_SKIP() << "run through CTest to find the translator";
    // The instance finds its own file when it is first used.
    epKernel::AddInFileLocation::getInstance().scanDirectory(krString::IString(dir, krString::UTF8Encoding), false);
    epDWG::stopHostRuntime();  // without a start: nothing
    EXPECT_FALSE(epDWG::isHostRuntimeStarted());
    epDWG::OrvelHostApplicationService& s = epDWG::OrvelHostApplicationService::instance();
    ASSERT_FALSE(s.modulePath().isEmpty());
    ASSERT_TRUE(epDWG::startHostRuntime());
    EXPECT_TRUE(epDWG::isHostRuntimeStarted());
    EXPECT_EQ(ktdbHostApplicationServices(), &s);
    // The module's entry point registered the portfolio class.
    EXPECT_NE(ktrxLookupClass("ClassDictionary", "OrvelPortfolio"), nullptr);
    EXPECT_TRUE(epDWG::startHostRuntime());
    const char16_t* folder = nullptr;
    ASSERT_EQ(s.getRoamableRootFolder(folder), Ostd::eOk);
    EXPECT_EQ(ktdbUtf8(folder), std::string(dir) + "/");

    // A drawing naming an unknown class makes the runtime ask for its module:
    // refused unless EP_LOAD_DBX is set, whatever its value.
    const char* dxf = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n0\nSECTION\n2\nCLASSES\n"
                      "0\nCLASS\n1\nNOSUCHTHING\n2\nNoSuchThing\n3\n/nonexistent/libnosuch.so |x\n90\n0\n0\nENDSEC\n0\nEOF\n";
    unsetenv("EP_LOAD_DBX");
    testing::internal::CaptureStdout();
    KtDbDatabase db(false);
    EXPECT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "OrvelHostApplicationService::loadApp-- appName: /nonexistent/libnosuch.so, LoadReasons: 1,printit: 0,asCmd: 0 \n");
    setenv("EP_LOAD_DBX", "", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("appName: /nonexistent/libnosuch.so Ret: 0 \n"), std::string::npos) << out;
    unsetenv("EP_LOAD_DBX");

    epDWG::stopHostRuntime();
    EXPECT_FALSE(epDWG::isHostRuntimeStarted());
    EXPECT_EQ(ktdbHostApplicationServices(), nullptr);
    EXPECT_EQ(ktrxLookupClass("ClassDictionary", "OrvelPortfolio"), nullptr);
}

}  // namespace
