// Usage reports through the stand-in usage-data library: start and stop,
// typed values, sending units and the text reports of test mode; and the
// stand-in itself never reaches the network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/UsageReports.h"

using namespace epKernel;

namespace jzptest {

krString::IString w(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// The stand-in's own record of what reached it.
std::string records()
{
    void* handle = dlopen(KR_JZP_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return "";
    auto get = reinterpret_cast<int32_t (*)(char*, int32_t)>(dlsym(handle, "jzpRecords"));
    std::string text(static_cast<size_t>(get(nullptr, 0)), '\0');
    get(&text[0], static_cast<int32_t>(text.size()));
    text.resize(text.size() - 1);
    dlclose(handle);
    return text;
}

void control(const char* entry, int32_t value)
{
    void* handle = dlopen(KR_JZP_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    if (value < 0)
        reinterpret_cast<void (*)()>(dlsym(handle, entry))();
    else
        reinterpret_cast<void (*)(int32_t)>(dlsym(handle, entry))(value);
    dlclose(handle);
}

std::string readAll(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

void start(JZPClient& client, const std::string& folder, int mode = 1, bool check = true)
{
    client.initialize(w("a"), w("b"), w("c"), 1, 2u, 3, 4, mode, w("d"), w(folder.c_str()), check);
}

}  // namespace jzptest

using jzptest::w;

TEST(UsageReports, TheStandInHasNoNetworkImports)
{
    const std::string command = std::string("nm -D --undefined-only '") + KR_JZP_LIBRARY + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string imports;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        imports += line;
    pclose(p);
    if (imports.empty())
        GTEST_SKIP() << "nm not available";
    for (const char* call : {" socket", " connect", " send\n", " sendto", " sendmsg", " recv", " bind", " listen",
                             " accept", " getaddrinfo", " gethostbyname", " curl_"})
        EXPECT_EQ(imports.find(call), std::string::npos) << call << "\n" << imports;
}

TEST(UsageReports, StartSendAndStopThroughTheLibrary)
{
    JZPClient& client = JZPClient::getInstance();
    const krString::IString scene(NX4RTN::kWpUiScene), record(NX4RTN::kStUiSceneRec);
    const krString::IString curves(NX4RTN::kAtUiSceneRecNumCurves);
    // Before start-up the table does not exist.
    client.setValue(scene, record, curves, NX4Long{5});
    NX4Long curveCount{-1};
    EXPECT_FALSE(client.getValue(scene, record, curves, curveCount));
    // Nothing can start while the library is not among the add-in files.
    jzptest::start(client, "/nonexistent");
    EXPECT_FALSE(client.isOk());

    AddInFileLocation::getInstance().scanDirectory(w(KR_JZP_LIBRARY_DIR), false);
    char folder[] = "/tmp/kr-jzp-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    client.uninitialize();
    jzptest::start(client, folder);
    ASSERT_TRUE(client.isOk());
    EXPECT_EQ(client.getReportFolder(), w(folder));
    std::string log = jzptest::records();
    EXPECT_NE(log.find("initialize a|b|c|1|2|3|4|mode 1|d\nwaypoint COMMON.STARTUP\n"), std::string::npos) << log;
    EXPECT_NE(log.find("check previous close"), std::string::npos) << log;

    // An int on a long attribute is ignored; the long overload sets it.
    client.setValue(scene, record, curves, int32_t(7));
    ASSERT_TRUE(client.getValue(scene, record, curves, curveCount));
    EXPECT_EQ(curveCount.value, 0);
    client.setValue(scene, record, curves, NX4Long{12});
    ASSERT_TRUE(client.getValue(scene, record, curves, curveCount));
    EXPECT_EQ(curveCount.value, 12);
    int32_t asInt = 0;
    EXPECT_FALSE(client.getValue(scene, record, curves, asInt));
    client.setValue(w("BXRT.UI.Tool"), w("BXRT.UI.Tool.Record"), w("BXRT.UI.Tool.Record.Name3"), w("Brush"));

    jzptest::control("jzpClearRecords", -1);
    client.sendUnit(scene);
    client.sendUnit(w("BXRT.None"));
    log = jzptest::records();
    EXPECT_NE(log.find("waypoint BXRT.UI.Scene\n  state BXRT.UI.Scene.Record\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    long BXRT.UI.Scene.Record.NumCurves = 12\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("BXRT.None"), std::string::npos);
    client.recordCrash(9, 1, 2);
    client.displayOptInDialog(true);
    log = jzptest::records();
    EXPECT_NE(log.find("crash 9 1 2\nwaypoint COMMON.CRASH"), std::string::npos) << log;
    EXPECT_NE(log.find("opt-in dialog true"), std::string::npos) << log;

    // A second start changes nothing; stopping sends the shut-down.
    jzptest::start(client, "/tmp");
    EXPECT_EQ(client.getReportFolder(), w(folder));
    client.uninitialize();
    EXPECT_FALSE(client.isOk());
    EXPECT_NE(jzptest::records().find("waypoint COMMON.SHUTDOWN\nuninitialize"), std::string::npos);
    EXPECT_EQ(client.getReportFolder(), JZPClient::defaultReportFolder());
    EXPECT_FALSE(client.getValue(scene, record, curves, curveCount));
    client.send();  // not running: nothing
    std::system((std::string("rm -rf ") + folder).c_str());

    // A library that does not start leaves the client off.
    jzptest::control("jzpRefuseNextStart", 1);
    jzptest::start(client, "/tmp", 2, true);
    EXPECT_FALSE(client.isOk());
    client.uninitialize();
}

// In a fresh process, so that the test switches are read with the
// environment and configuration set up here.
TEST(UsageReports, TextReportsInTestMode)
{
    if (!std::getenv("KR_JZP_REPORT_CHILD")) {
        char folder[] = "/tmp/kr-jzp-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string config = std::string(folder) + "/app.config";
        FILE* f = std::fopen(config.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<TolvaneConfig><Schema><Category name=\"JZP\" keywords=\"testing,publishable\"/></Schema>"
                   "<Definitions><JZP testing=\"true\" publishable=\"true\"/></Definitions></TolvaneConfig>",
                   f);
        std::fclose(f);
        const char* emulator = std::getenv("KR_TEST_EMULATOR");
        std::string command = std::string("TOLVANE_JZP_TEST_ENABLED=1 KR_JZP_REPORT_CHILD='") + folder + "' ";
        if (emulator && *emulator)
            command += std::string(emulator) + " ";
        command += "/proc/" + std::to_string(getpid()) +
                   "/exe --gtest_filter=UsageReports.TextReportsInTestMode > '" + folder + "/child.log' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << jzptest::readAll(std::string(folder) + "/child.log");
        std::system((std::string("rm -rf ") + folder).c_str());
        return;
    }
    const std::string folder = std::getenv("KR_JZP_REPORT_CHILD");
    ASSERT_NE(ConfigManager::getInstance().openConfig(ConfigTypes::getApp(), w((folder + "/app.config").c_str()), true),
              nullptr);
    AddInFileLocation::getInstance().scanDirectory(w(KR_JZP_LIBRARY_DIR), false);
    JZPClient& client = JZPClient::getInstance();
    EXPECT_TRUE(client.isTestable());
    EXPECT_TRUE(client.isTesting());
    EXPECT_TRUE(client.isPublishable());
    jzptest::start(client, folder, 2, true);
    ASSERT_TRUE(client.isOk());
    EXPECT_EQ(jzptest::records().find("check previous close"), std::string::npos);  // mode 2
    bool testing = false;
    EXPECT_TRUE(client.getValue(w("BXRT.App.Test"), w("BXRT.App.Test.Record"), w("BXRT.App.Test.Record.IsTesting"),
                                testing));
    EXPECT_TRUE(testing);
    client.send();
    const std::string report = jzptest::readAll(folder + "/JZP.txt");
    EXPECT_EQ(report.rfind(" > BXRT.App.Test\r\n   + BXRT.App.Test.Record\r\n     - BXRT.App.Test.Record.IsTesting = "
                           "true\r\n > BXRT.UI.Scene\r\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("     - BXRT.UI.Scene.Record.NumCurves = 0\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" > BXRT.UI.Tool\r\n"), std::string::npos);
    EXPECT_NE(report.find(" > BXRT.UI.Window\r\n   + BXRT.UI.Window.Record\r\n     - BXRT.UI.Window.Record.Number = 0\r\n"),
              std::string::npos);
    client.sendUnit(w("BXRT.UI.Window"));
    EXPECT_EQ(jzptest::readAll(folder + "/JZP(BXRT.UI.Window).txt"),
              " > BXRT.UI.Window\r\n   + BXRT.UI.Window.Record\r\n     - BXRT.UI.Window.Record.Number = 0\r\n");
    client.uninitialize();
}
