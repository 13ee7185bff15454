// Kernel start-up and shut-down, and the process-wide values the host
// hands over. The whole start-up runs in a fresh copy of this program, so
// that the kernel add-in is the first add-in registered, as it is in a
// host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/DocumentGroup.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/ExtensionSystem/tests/ExtTestUtil.h"

// POSIX leaves the declaration of this variable to the program; it is handed to Startup::init
// below.
extern char** environ;

using namespace epKernel;
using exttest::wide;

namespace starttest {

// Created on first use, so a callback can log however early it runs. Both StartupProcess tests run
// in one process and share this log, which is why the second one empties it first.
std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

void upA(AddIn* a)
{
    // The kernel add-in started before: the document group exists.
    events().push_back(std::string("up A, kernel ready ") +
                       (Application::instance().getDocumentGroup() ? "yes" : "no"));
    // The local references end with this function, yet the test later finds "/Kernel/Tools", so
    // the registry has to keep the extension point alive.
    kr::Reference<ExtensionPathNode> node(new ExtensionPathNode(krString::intern("Tools"), a, nullptr));
    kr::Reference<ExtensionPoint> point(new ExtensionPoint(nullptr, node.get()));
    Application::instance().getAddInRegistry().registerExtensionPoint(AddInRegistry::getAppExtensionPath(),
                                                                      point.get(), a);
    point->addExtension(krString::intern("pen"), a, krString::intern("Tool"), nullptr);
}

void upB(AddIn*)
{
    events().push_back("up B");
}

void downA()
{
    events().push_back("down A");
}

void downB()
{
    events().push_back("down B");
}

// Connected to the shut-down signal of add-in A, to show where the signal falls relative to downA.
void signalA(bool)
{
    events().push_back("signal A");
}

// The presence of the variable counts, not its value.
bool inChild()
{
    return std::getenv("KR_EXT_STARTUP_CHILD") != nullptr;
}

std::string childDir()
{
    const char* dir = std::getenv("KR_EXT_STARTUP_DIR");
    // A std::string must not be built from a null pointer, so an unset variable becomes the empty
    // string.
    return dir ? dir : "";
}

}  // namespace starttest

TEST(StartupValues, ApplicationDictionary)
{
    krString::IString name(u"kept");
    setAppDictionary(nullptr);
    EXPECT_FALSE(getAppValue(wide("@executable"), name));
    // A failed query leaves the output argument as it was.
    EXPECT_EQ(name, wide("kept"));
    AppDictionary dictionary;
    // Keys have to begin with "@": this entry exists under the name asked for and is still not
    // found.
    dictionary[wide("executable")] = wide("no at");
    // The address is kept, not a copy: entries added to the dictionary after this call are seen by
    // the queries below.
    setAppDictionary(&dictionary);
    EXPECT_FALSE(getAppValue(wide("executable"), name));
    EXPECT_FALSE(getAppValue(krString::IString(), name));
    krString::IString app;
    EXPECT_FALSE(getAppName(app));
    EXPECT_EQ(app, wide("none"));
    // An empty value counts as missing, so the name falls back to "none".
    dictionary[wide("@executable")] = krString::IString();
    app = krString::IString();
    EXPECT_FALSE(getAppName(app));
    EXPECT_EQ(app, wide("none"));
    dictionary[wide("@executable")] = wide("runner");
    app = krString::IString();
    EXPECT_TRUE(getAppName(app));
    EXPECT_EQ(app, wide("runner"));
    EXPECT_FALSE(isQLTStartedByClient());
    dictionary[wide("@qltStarted")] = wide("1");
    EXPECT_TRUE(isQLTStartedByClient());
    // The dictionary is a local variable, so its address has to be withdrawn before the test ends.
    setAppDictionary(nullptr);
    EXPECT_EQ(getProductName(), wide("Quillcraft Vereroru 2012"));
}

TEST(StartupValues, LanguagesAndFilters)
{
    // Identifiers are matched without regard to case, and an unknown or empty one gives language
    // 0.
    struct Case {
        const char* id;
        int language;
    } cases[] = {{"DE-DE", 1}, {"fr-fr", 2}, {"ja-JP", 3}, {"en-gb", 0}, {"", 0}};
    for (const Case& c : cases) {
        setPrefLangId(wide(c.id));
        EXPECT_EQ(getWorkingLangId(), c.language) << c.id;
    }
    // The preference is process-wide, so it is put back for the tests that follow.
    setPrefLangId(krString::IString());
    EXPECT_EQ(getLangIdStr(2), wide("fr-fr"));
    // A number outside the known languages falls back to English, whether negative or too large,
    // like the 7 below.
    EXPECT_EQ(getLangIdStr(-1), wide("en-us"));
    EXPECT_EQ(getLangSuffixStr(7), wide("_enus"));
    EXPECT_EQ(getLangSuffixStr(3), wide("_jajp"));

    EXPECT_FALSE(isFilteredExtensionPath("/startup-a"));
    addExtensionPathFilter("/startup-a");
    // Adding a path twice is harmless. The test does not take the filter out again, hence a path
    // that no other test here uses.
    addExtensionPathFilter("/startup-a");
    EXPECT_TRUE(isFilteredExtensionPath("/startup-a"));
    // Filters match the exact path and do not extend to the paths below it.
    EXPECT_FALSE(isFilteredExtensionPath("/startup-a/b"));
    EXPECT_FALSE(isFilteredExtensionPath(""));
}

TEST(StartupValues, InitialDocumentFromTheHostOrTheConfiguration)
{
    exttest::TempDir dir;
    exttest::writeFile(dir.file("app.config"),
                       "<TolvaneConfig><Schema><Category name=\"FirstOpen\" keywords=\"documentTypeName\"/></Schema>"
                       "<Definitions><FirstOpen documentTypeName=\"Sketch\"/></Definitions></TolvaneConfig>");
    ConfigManager::getInstance().clear();
    ASSERT_NE(ConfigManager::getInstance().openConfig(ConfigTypes::getApp(), wide(dir.file("app.config")), true), nullptr);
    EXPECT_TRUE(isInitialDocument("Sketch"));
    EXPECT_FALSE(isInitialDocument("Document"));
    // A value set by the host takes precedence over the one from the configuration, which said
    // "Sketch".
    setInitialDocument("Document");
    EXPECT_TRUE(isInitialDocument("Document"));
    ConfigManager::getInstance().clear();

    int calls = 0;
    // The lambda below captures nothing, so it reaches the local counter through this static
    // pointer.
    static int* seen;
    seen = &calls;
    singleAppOpenFile(wide("/x"));  // no hook: nothing
    setSingleAppOpenFileCallBack([](const krString::IString&) { ++*seen; });
    singleAppOpenFile(wide("/x"));
    EXPECT_EQ(calls, 1);
    // Taken out again because "seen" points at a local variable that ends with the test.
    setSingleAppOpenFileCallBack(nullptr);
    setInitialFilePath(wide("/doc.qxd"));
    EXPECT_EQ(getInitialFilePath(), wide("/doc.qxd"));
}

// Runs the StartupProcess tests in a fresh copy of this program.
TEST(Startup, WholeStartInAFreshProcess)
{
    // Keeps a child from starting further children, should its filter ever let this test through.
    if (starttest::inChild())
        GTEST_SKIP();
    exttest::TempDir dir;
    const char* emulator = std::getenv("KR_TEST_EMULATOR");
    std::string command = "KR_EXT_STARTUP_CHILD=1 KR_EXT_STARTUP_DIR='" + dir.path() + "' ";
    if (emulator && *emulator)
        command += std::string(emulator) + " ";
    // The id of this process is written out because "self" would be resolved by the process that
    // std::system starts, which is the shell and not this program.
    command += "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter='StartupProcess.*' > '" +
               dir.file("child.log") + "' 2>&1";
    // std::system returns a wait status, so the exit code has to be taken out with the macros.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << exttest::readFile(dir.file("child.log"));
    const std::string log = exttest::readFile(dir.file("child.log"));
    // Skipped tests also end with exit code 0, so the number of passed tests is checked as well.
    // It has to follow the number of StartupProcess tests in this program.
    EXPECT_NE(log.find("[  PASSED  ] 2 tests"), std::string::npos) << log;
}

TEST(StartupProcess, StartAndStopInOrder)
{
    if (!starttest::inChild())
        GTEST_SKIP() << "runs in its own process";
    using starttest::events;
    Startup s;
    StartupOptions options;
    options.extensionTreeDumpPath = wide(starttest::childDir() + "/tree.txt");
    EXPECT_FALSE(s.startup(options));  // not initialised

    AddIn* a = new AddIn("QuendrixQXD:ProcA", starttest::upA, starttest::downA);
    AddIn* b = new AddIn("QuendrixQXD:ProcB", starttest::upB, starttest::downB);
    // The name is already taken, so this add-in is not registered: "up B" appears only once in the
    // events below.
    AddIn refused("QuendrixQXD:ProcA", starttest::upB, nullptr);
    a->getShutdownSignal().connect(starttest::signalA);
    const auto& addIns = Application::instance().getAddInRegistry().getAddIns();
    // The kernel add-in, A and B; the kernel must stand first, since add-ins start in the order of
    // registration.
    ASSERT_GE(addIns.size(), 3u);
    EXPECT_EQ(addIns[0], getKernelAddIn());
    EXPECT_EQ(getKernelAddIn()->getName(), wide("QuendrixQXD:Kernel"));

    AppDictionary dictionary;
    dictionary[wide("@executable")] = wide("runner");
    char name[] = "runner";
    char* argv[] = {name, nullptr};
    EXPECT_TRUE(s.init(1, argv, environ, &dictionary));
    EXPECT_TRUE(s.startup(options));
    EXPECT_EQ(events(), (std::vector<std::string>{"up A, kernel ready yes", "up B"}));
    ASSERT_NE(Application::instance().getAddInRegistry().getExtensionPoint("/Kernel/Tools"), nullptr);

    s.shutdown(true);
    // Shut-down runs in reverse order, B before A, and for A the signal comes before its shut-down
    // function.
    EXPECT_EQ(events(), (std::vector<std::string>{"up A, kernel ready yes", "up B", "down B", "signal A", "down A"}));
    EXPECT_EQ(getAppDictionary(), nullptr);
    EXPECT_FALSE(s.isInitialised());
    // Read after the shut-down and still listing the "pen" extension, so the dump shows the tree
    // while it was standing.
    EXPECT_EQ(exttest::readFile(starttest::childDir() + "/tree.txt"),
              "AddInRegistry::dumpExtensionTreeToFile()\n"
              "NODE: \"\"\n"
              "NODE: \"Kernel\"\n"
              "EP: \"Tools\"\n"
              "EXT: \"pen\"\n"
              "generic=True, addin=QuendrixQXD:ProcA\n"
              "0 attributes\n");

    // A second shut-down only clears; a new start is refused.
    s.init(1, argv, environ, &dictionary);
    s.shutdown(true);
    EXPECT_EQ(getAppDictionary(), nullptr);
    // Still the five events from before: the second shut-down calls no add-in again.
    EXPECT_EQ(events().size(), 5u);
    s.init(1, argv, environ, &dictionary);
    EXPECT_FALSE(s.startup(options));
    s.shutdown(true);
    // The add-ins belong to the test and are deleted only after the last shut-down, when nothing
    // calls into them any more.
    delete a;
    delete b;
}

TEST(StartupProcess, AMalformedConfigurationIsListedAndLeftOut)
{
    if (!starttest::inChild())
        GTEST_SKIP() << "runs in its own process";
    const std::string path = starttest::childDir() + "/bad.config";
    exttest::writeFile(path, "<TolvaneConfig><Schema><Category name=\"A\" keywords=\"x\"/></Schema>"
                             "<Definitions><A x=\"1\"/></Definitions><Unknown/></TolvaneConfig>");
    ErrorManager::GetInstance().clearAll();
    // Without this the events of the preceding test would still be in the log.
    starttest::events().clear();
    AddIn b("QuendrixQXD:ProcLate", starttest::upB, nullptr);
    // A new object starts normally although the test before was refused a second start, so the
    // refusal belongs to the Startup object and not to the process.
    Startup s;
    char name[] = "runner";
    char* argv[] = {name, nullptr};
    s.init(1, argv, environ, nullptr);
    StartupOptions options;
    options.configFilePath = wide(path);
    // A bad configuration file does not stop the start; it only leaves an error behind.
    EXPECT_TRUE(s.startup(options));
    EXPECT_EQ(starttest::events(), (std::vector<std::string>{"up B"}));
    // The file is dropped as a whole: its valid schema and definitions are not kept either.
    EXPECT_EQ(ConfigManager::getInstance().getConfig(ConfigTypes::getApp()), nullptr);
    ASSERT_NE(ErrorManager::GetInstance().getLastError(), nullptr);
    EXPECT_EQ(exttest::utf8(ErrorManager::GetInstance().getLastError()->getDescription()),
              "Fail to find a reader for \"Unknown\" node of ProjectTolvane.config file.");
    s.shutdown(true);
}
