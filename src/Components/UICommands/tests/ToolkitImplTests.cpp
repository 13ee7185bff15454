// Toolkit implementations and the session checker's defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "UICommands/DumpFile.h"
#include "UICommands/ToolkitImpl.h"
#include "UITestSupport.h"

using namespace krUI;

namespace {

class FakeWindow : public ToolkitWindowImpl {
public:
    void raiseImpl() override { visible = true; }
    void hideImpl() override { visible = false; }
    void closeImpl() override {}
    bool isVisibleImpl() override { return visible; }
    bool visible = false;
};

// Keeps the pointer carried by the signal, so a test can tell which object announced its
// destruction.
struct Watcher {
    void on(ToolkitImpl* impl) { seen = impl; }
    ToolkitImpl* seen = nullptr;
    krRTB::SignalClient client;
};

class Checker : public SessionChecker {};

}  // namespace

TEST(ToolkitImpls, DestructionIsAnnouncedAndCounted)
{
    // The counter is shared by all live implementations, so the test compares against a baseline
    // instead of zero.
    const int32_t before = ToolkitImpl::numberOfActiveObjects();
    Watcher watcher;
    FakeWindow* raw = new FakeWindow;
    EXPECT_EQ(ToolkitImpl::numberOfActiveObjects(), before + 1);
    raw->destroyedSignal.connect(&watcher, &Watcher::on, watcher.client);
    raw->raiseImpl();
    EXPECT_TRUE(raw->isVisibleImpl());
    delete raw;
    // Only the address is compared here; the object behind it is already gone.
    EXPECT_EQ(watcher.seen, raw);
    EXPECT_EQ(ToolkitImpl::numberOfActiveObjects(), before);
}

TEST(ToolkitImpls, DumpNamesTheClass)
{
    char path[] = "/tmp/uiimplXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp creates the file and leaves it open; DumpFile opens it again by name, so this
    // descriptor is not needed.
    close(fd);
    FakeWindow window;
    {
        // The inner scope destroys the DumpFile before the file is read back.
        DumpFile file;
        ASSERT_TRUE(file.open(krUITest::wide(path)));
        window.dump(file, 1);
    }
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::remove(path);
    // A search from position 0 that must return 0 is a prefix test; the pointer digits after 0x
    // differ between runs.
    EXPECT_EQ(line.rfind("00001: | ToolkitImpl (anonymous namespace)::FakeWindow (ptr = 0x", 0), 0u) << line;
}

TEST(SessionCheckers, DefaultsAreInert)
{
    Checker c;
    c.setProcessName(krUITest::wide("sketch"));
    EXPECT_FALSE(c.processIsRunning());
    c.openInSingleSession(krUITest::wide("/tmp/a.ils"));
    Checker copy(c);
    EXPECT_EQ(copy.getProcessName(), krUITest::wide("sketch"));
}
