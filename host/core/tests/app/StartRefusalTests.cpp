// A file named at the start whose window came up, then found no memory to
// be drawn again after its question was answered: the start ends with the
// open's refusal, as an open that runs out of memory ends it, and the
// memory that ran out never reaches the toolkit's event loop.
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
#include <new>
#include <ostream>
#include <string>
#include <unistd.h>

#include "HostApp.h"
#include "HostKernel.h"
#include "HostPage.h"
#include "Kernel/Persistence/FileFilter.h"

namespace {

// Opens its files as nothing, and asks a question after each open.
class AskingOpenFilter : public epKernel::FileFilter {
public:
    AskingOpenFilter() : epKernel::FileFilter(krString::CString("testStartAsking")) {}
    bool execute(epKernel::FileFilterExecuteContext*) override { return true; }
    bool postExecuteCheck(epKernel::FileFilterExecuteContext*) override { return true; }
    int getPostExecuteMessages(krString::IString& question, krString::IString& detail) override
    {
        question = krString::IString(u"Keep the small curves?");
        detail = krString::IString();
        return 1;
    }
    bool postExecuteAction(epKernel::FileFilterExecuteContext*, int) override { return true; }
};

// A page that is drawn as its window shows, and finds no memory when it is
// drawn again.
class NoMemoryToRedrawPage : public krHost::HostPage {
public:
    explicit NoMemoryToRedrawPage(const std::string& path) : m_path(path) {}
    // The window gives its canvas back as it goes, as a page's own.
    ~NoMemoryToRedrawPage() override { delete m_canvas.data(); }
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
    void redraw() override
    {
        ++redraws;
        throw std::bad_alloc();
    }
    bool undo() override { return false; }
    bool redo() override { return false; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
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

    static inline int redraws = 0;

private:
    std::string m_path;
    QPointer<QWidget> m_canvas;
};

} // namespace

TEST(StartRefusal, AFileThatFindsNoMemoryToBeDrawnAgainEndsTheStartWithTheOpensRefusal)
{
    char folder[] = "/tmp/startrefusalXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/plan.startasks";
    std::ofstream(path) << "plan";
    kr::Reference<AskingOpenFilter> filter(new AskingOpenFilter());
    kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(krString::IString(u"Asking")));
    item->setModeBits(epKernel::FileFilterItem::eOpen);
    item->addFileExtension(krString::CString("startasks"));
    filter->addItem(item.get());

    static char name[] = "hostcore_start_tests";
    static char* argv[] = {name, nullptr};
    krHost::HostAppOptions options;
    options.kernel.configPath = KR_HOST_TEST_CONFIG;
    options.files = {path};
    krHost::HostApp app;
    app.setPageKind({[&] { epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 9.0); }, nullptr,
                     [](epKernel::Document*, const std::string& file, std::string&) -> std::unique_ptr<krHost::HostPage> {
                         return std::make_unique<NoMemoryToRedrawPage>(file);
                     }});
    krHost::HostFailure failure;
    ASSERT_TRUE(app.start(name, 1, argv, options, failure)) << failure.step << ": " << failure.detail;
    ASSERT_EQ(app.windows().size(), 1u);
    // The question, once its window is up, answered No.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    answer.start(10);
    EXPECT_NO_THROW(app.run());
    answer.stop();
    EXPECT_EQ(NoMemoryToRedrawPage::redraws, 1);
    ASSERT_TRUE(app.startRefused(failure));
    EXPECT_EQ(failure.step, "open");
    EXPECT_EQ(failure.detail, path + ": there is not enough memory to open it; the file is left as it is");
    std::remove(path.c_str());
    ::rmdir(folder);
}
