// A window that cannot be made whole (memory ran out while its page was
// put in it) leaves nothing of itself with the application: the program's
// quit and close never reach the window that was freed.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "HostApp.h"
#include "HostPage.h"
#include "UICommands/Application.h"

namespace {

// A page whose putting in its window runs out of memory.
class WindowShortOfMemoryPage : public krHost::HostPage {
public:
    void install(QMainWindow*, krUI::Window*) override { throw std::bad_alloc(); }
    krUI::CommandInstance* tool() override { return nullptr; }
    QWidget* canvasWidget() const override { return nullptr; }
    bool isPainted() const override { return true; }
    void fit() override {}
    void actualSize() override {}
    void redraw() override {}
    bool undo() override { return false; }
    bool redo() override { return false; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    // Modified, so that a window still asked about it would ask the user.
    bool isModified() const override { return true; }
    const std::string& path() const override { return m_path; }
    bool saveAs(const std::string&, std::string& why) override
    {
        why = "not here";
        return false;
    }
    bool import(const std::string&, std::string& why) override
    {
        why = "not here";
        return false;
    }
    void dump(std::ostream&) const override {}

private:
    std::string m_path;
};

} // namespace

TEST(WindowShortOfMemory, FailedWindowLeavesNoDocumentAndTheQuitEnds)
{
    static char name[] = "hostcore_app_tests";
    static char* argv[] = {name, nullptr};
    krHost::HostAppOptions options;
    options.kernel.configPath = KR_HOST_TEST_CONFIG;
    {
        krHost::HostApp app;
        krHost::HostFailure failure;
        // The first window is a sketch: no page kind yet.
        ASSERT_TRUE(app.start(name, 1, argv, options, failure)) << failure.step << ": " << failure.detail;
        ASSERT_EQ(app.windows().size(), 1u);
        krUI::Application& application = krUI::Application::getInstance();
        const int documents = application.getNumDocuments();

        app.setPageKind({nullptr,
                         [](std::string&) -> std::unique_ptr<krHost::HostPage> {
                             return std::make_unique<WindowShortOfMemoryPage>();
                         },
                         nullptr});
        EXPECT_THROW(app.newPage(), std::bad_alloc);
        EXPECT_EQ(app.windows().size(), 1u);
        EXPECT_EQ(application.getNumDocuments(), documents);

        // The quit asks the windows there are, and every document closes.
        app.quit();
        EXPECT_TRUE(app.isQuitting());
        EXPECT_TRUE(application.closeAllWindows());
    }
}
