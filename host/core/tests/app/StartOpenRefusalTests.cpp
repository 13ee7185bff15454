// A file named at the start that its filter refuses: the start goes on with
// the window a start without a file opens, the refusal is said on stderr at
// once and shown over that window as File > Open shows one, and the program
// remembers that a file it was given was not opened.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

#include "HostApp.h"
#include "HostKernel.h"
#include "HostPage.h"
#include "Kernel/Persistence/FileFilter.h"

namespace {

// Reads none of its files.
class RefusingOpenFilter : public epKernel::FileFilter {
public:
    // The name is the filter's own; which files it takes is settled by the item the test adds to
    // it.
    RefusingOpenFilter() : epKernel::FileFilter(krString::CString("testStartRefusing")) {}
    // False without a look at the context, so what the file holds plays no part in the refusal.
    bool execute(epKernel::FileFilterExecuteContext*) override { return false; }
};

// The page a start without a file makes.
class NewPage : public krHost::HostPage {
public:
    // The window owns its central widget and may delete it first. The QPointer is then null and
    // this delete does nothing; if the page goes first, the delete takes the canvas out of the
    // window.
    ~NewPage() override { delete m_canvas.data(); }
    void install(QMainWindow* window, krUI::Window*) override
    {
        m_canvas = new QWidget();
        window->setCentralWidget(m_canvas);
    }
    krUI::CommandInstance* tool() override { return nullptr; }
    QWidget* canvasWidget() const override { return m_canvas.data(); }
    bool isPainted() const override { return true; }
    void fit() override {}
    void actualSize() override {}
    void redraw() override {}
    bool undo() override { return false; }
    bool redo() override { return false; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    // Unmodified, so the quit has no changes to ask about: a second question would stay up, as the
    // timer below answers one box only.
    bool isModified() const override { return false; }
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
    QPointer<QWidget> m_canvas;
};

} // namespace

TEST(StartOpenRefusal, ARefusedFileOpensTheWindowOfAStartWithoutOneAndSaysWhyThere)
{
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char folder[] = "/tmp/startopenrefusalXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/plan.startrefuses";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // start looks for it.
    std::ofstream(path) << "plan";
    kr::Reference<RefusingOpenFilter> filter(new RefusingOpenFilter());
    kr::Reference<epKernel::FileFilterItem> item(
        new epKernel::FileFilterItem(krString::IString(u"Refusing")));
    item->setModeBits(epKernel::FileFilterItem::eOpen);
    item->addFileExtension(krString::CString("startrefuses"));
    filter->addItem(item.get());

    // Static because a QApplication needs its argv for as long as it lives.
    static char name[] = "hostcore_start_open_tests";
    static char* argv[] = {name, nullptr};
    krHost::HostAppOptions options;
    options.kernel.configPath = KR_HOST_TEST_CONFIG;
    options.files = {path};
    krHost::HostApp app;
    int made = 0;
    app.setPageKind({[&] { epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 9.0); },
                     [&made](std::string&) -> std::unique_ptr<krHost::HostPage> {
                         ++made;
                         return std::make_unique<NewPage>();
                     },
                     nullptr});
    const std::string refusal =
        path + ": the file could not be read: it is damaged or not of the kind its name says";
    krHost::HostFailure failure;
    // The capture spans the start alone, so the refusal must be written before the event loop
    // runs. It is taken back ahead of the assertion, which may leave the test.
    testing::internal::CaptureStderr();
    const bool started = app.start(name, 1, argv, options, failure);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << failure.step << ": " << failure.detail;
    EXPECT_NE(said.find(std::string(name) + ": step \"open\" failed: " + refusal + "\n"), std::string::npos)
        << said;
    ASSERT_EQ(app.windows().size(), 1u);
    // One page made: the blank one. The refused file got none, and its message still waits for the
    // event loop.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(app.startRefusalsWaiting());
    // The refusal, once the window is up, over it; then the program quits.
    QPointer<QWidget> window = app.windows().front()->widget();
    std::string title, text;
    bool over = false;
    QTimer answer;
    // The box's own modal loop keeps this timer firing. Once the title is filled, later ticks
    // return early.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !title.empty())
            return;
        // Title, text and parent are read before the click, which closes the box.
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        over = box->parentWidget() && box->parentWidget()->window() == window.data();
        box->button(QMessageBox::Ok)->click();
        // Queued, so that the quit comes from the event loop after this handler has returned, not
        // from inside it.
        QTimer::singleShot(0, [&app] { app.quit(); });
    });
    answer.start(10);
    EXPECT_NO_THROW(app.run());
    answer.stop();
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(text, refusal);
    EXPECT_TRUE(over);
    // Showing the refusal clears the waiting state but not the record of it, and the start itself
    // still counts as a success.
    EXPECT_FALSE(app.startRefusalsWaiting());
    EXPECT_TRUE(app.filesRefused());
    EXPECT_FALSE(app.startRefused(failure));
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    ::rmdir(folder);
}
