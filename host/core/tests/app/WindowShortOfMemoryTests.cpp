// A window that cannot be made whole (memory ran out while its page was
// put in it, or while it was shown) leaves nothing of itself with the
// application: the program's quit and close never reach the window that
// was freed, and the program goes on with the windows it had.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <link.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <thread>

#include "../ThreadStartSwitch.h"
#include "HostApp.h"
#include "HostPage.h"
#include "UICommands/Application.h"

// Every operator new of this program goes through these, so that a test can
// make the N-th allocation of its own thread from now fail. ThreadSanitizer's
// runtime defines them itself: there the walk is left to the other builds.
#if defined(__SANITIZE_THREAD__)
#define WINDOWSHORT_HOOK 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WINDOWSHORT_HOOK 0
#endif
#endif
#ifndef WINDOWSHORT_HOOK
#define WINDOWSHORT_HOOK 1
#endif

namespace {

// Counting is off unless set; the allocation that fails is the one whose
// place in the count is `g_windowShortFailAt` (none at 0).
std::atomic<bool> g_windowShortCounting{false};
std::atomic<int64_t> g_windowShortCounted{0};
std::atomic<int64_t> g_windowShortFailAt{0};
std::atomic<std::thread::id> g_windowShortThread{};

#if WINDOWSHORT_HOOK
// The toolkit's own code is left out of the walk: its insides are not made
// to go on after a failed allocation (a lock kept, an object half freed).
struct WindowShortRange {
    uintptr_t from, to;
};
WindowShortRange g_windowShortToolkit[64];
std::atomic<int> g_windowShortToolkitCount{0};

int windowShortFindToolkit(dl_phdr_info* info, size_t, void*)
{
    // The toolkit's libraries and its plugins (the window system's).
    if (!info->dlpi_name || (!std::strstr(info->dlpi_name, "libQt6") && !std::strstr(info->dlpi_name, "qt6/plugins/")))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        const int at = g_windowShortToolkitCount.load();
        if (h.p_type != PT_LOAD || !(h.p_flags & PF_X) || at == 64)
            continue;
        g_windowShortToolkit[at] = {info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz};
        g_windowShortToolkitCount = at + 1;
    }
    return 0;
}

bool windowShortInToolkit(void* caller)
{
    const uintptr_t c = reinterpret_cast<uintptr_t>(caller);
    const int n = g_windowShortToolkitCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (c >= g_windowShortToolkit[i].from && c < g_windowShortToolkit[i].to)
            return true;
    return false;
}

void* windowShortAllocate(std::size_t n, void* caller)
{
    if (g_windowShortCounting.load(std::memory_order_relaxed) &&
        g_windowShortThread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
        !windowShortInToolkit(caller)) {
        const int64_t at = g_windowShortCounted.fetch_add(1, std::memory_order_relaxed) + 1;
        if (at == g_windowShortFailAt.load(std::memory_order_relaxed)) {
            return nullptr;
        }
    }
    return std::malloc(n ? n : 1);
}
#endif

} // namespace

#if WINDOWSHORT_HOOK
void* operator new(std::size_t n)
{
    if (void* p = windowShortAllocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = windowShortAllocate(n, __builtin_return_address(0)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return windowShortAllocate(n, __builtin_return_address(0)); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return windowShortAllocate(n, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

// A page that does nothing of its own: the window's making is what the
// tests try.
class WindowShortPageBase : public krHost::HostPage {
public:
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

// A page whose putting in its window runs out of memory.
class WindowShortOfMemoryPage : public WindowShortPageBase {
public:
    void install(QMainWindow*, krUI::Window*) override { throw std::bad_alloc(); }
    // Modified, so that a window still asked about it would ask the user.
    bool isModified() const override { return true; }
};

// A page with a canvas of its own, modified until the test lets it go: a
// window of it still asked at the quit would ask the user (and the quit
// would not end).
class WindowShortPage : public WindowShortPageBase {
public:
    void install(QMainWindow* window, krUI::Window*) override
    {
        m_canvas = new QWidget();
        window->setCentralWidget(m_canvas);
    }
    krUI::CommandInstance* tool() override
    {
        // Where in the count the window was listed already.
        if (g_windowShortCounting)
            g_windowShortListedAt = g_windowShortCounted.load();
        return nullptr;
    }
    QWidget* canvasWidget() const override { return m_canvas; }
    bool isModified() const override { return modified; }

    bool modified = true;
    static inline std::atomic<int64_t> g_windowShortListedAt{0};

private:
    QWidget* m_canvas = nullptr;
};

} // namespace

// A page that cannot be put in its window, then every allocation a new
// page's window makes once it is listed, up to its window on screen, failing in
// turn: each time the program has the windows and documents it had, the same
// active one, and the quit ends. (One test: the program starts once in a
// process.)
TEST(WindowShortOfMemory, FailedWindowLeavesNoDocumentAndTheQuitEnds)
{
#if !WINDOWSHORT_HOOK
    GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#else
    // A quit that waits for ever is a fault, not a slow run.
    krHostThreadTest::HangWatchdog watchdog("the window walk and the quit", std::chrono::seconds(60));
    static char name[] = "hostcore_app_tests";
    static char* argv[] = {name, nullptr};
    krHost::HostAppOptions options;
    options.kernel.configPath = KR_HOST_TEST_CONFIG;
    krHost::HostApp app;
    krHost::HostFailure failure;
    ASSERT_TRUE(app.start(name, 1, argv, options, failure)) << failure.step << ": " << failure.detail;
    ASSERT_EQ(app.windows().size(), 1u);
    krUI::Application& application = krUI::Application::getInstance();
    const int documents = application.getNumDocuments();
    krUI::DocumentInstance* const active = application.getActiveDocumentInstance();

    app.setPageKind({nullptr,
                     [](std::string&) -> std::unique_ptr<krHost::HostPage> {
                         return std::make_unique<WindowShortOfMemoryPage>();
                     },
                     nullptr});
    EXPECT_THROW(app.newPage(), std::bad_alloc);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(application.getNumDocuments(), documents);
    EXPECT_EQ(application.getActiveDocumentInstance(), active);

    app.setPageKind({nullptr,
                     [](std::string&) -> std::unique_ptr<krHost::HostPage> {
                         return std::make_unique<WindowShortPage>();
                     },
                     nullptr});
    g_windowShortThread = std::this_thread::get_id();
    dl_iterate_phdr(windowShortFindToolkit, nullptr);
    ASSERT_GT(g_windowShortToolkitCount.load(), 0);

    // A window made whole goes again, as the user closes it.
    auto closeMade = [&] {
        ASSERT_EQ(app.windows().size(), 2u);
        krHost::HostWindow* made = app.windows().back();
        static_cast<WindowShortPage*>(made->page())->modified = false;
        app.closeDrawing(made);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(app.windows().size(), 1u);
        ASSERT_EQ(application.getNumDocuments(), documents);
    };
    // One to warm what the toolkit makes once, one to count.
    int64_t total = 0;
    for (int run = 0; run < 2; ++run) {
        g_windowShortCounted = 0;
        g_windowShortFailAt = 0;
        g_windowShortCounting = true;
        app.newPage();
        g_windowShortCounting = false;
        total = g_windowShortCounted;
        closeMade();
    }
    // Where the count was when the window was listed and made active.
    const int64_t listedAt = WindowShortPage::g_windowShortListedAt;
    ASSERT_GT(listedAt, 0);
    ASSERT_GT(total, listedAt);

    // Every allocation of the stretch, before the window is listed and
    // after, up to it on screen.
    int failedListed = 0;
    for (int64_t n = 1; n <= total + 2; ++n) {
        g_windowShortCounted = 0;
        g_windowShortFailAt = n;
        g_windowShortCounting = true;
        bool threw = false;
        try {
            app.newPage();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        g_windowShortCounting = false;
        g_windowShortFailAt = 0;
        if (threw) {
            failedListed += n > listedAt;
            EXPECT_EQ(app.windows().size(), 1u) << "allocation " << n << " of " << total;
            EXPECT_EQ(application.getNumDocuments(), documents) << "allocation " << n << " of " << total;
            EXPECT_EQ(application.getActiveDocumentInstance(), active) << "allocation " << n << " of " << total;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            // A failure the toolkit took itself: the window is whole.
            closeMade();
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(failedListed, 0);

    // The quit asks the windows there are, and every document closes.
    app.quit();
    EXPECT_TRUE(app.isQuitting());
    EXPECT_TRUE(application.closeAllWindows());
#endif
}
