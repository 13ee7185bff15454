// The desktop program: the toolkit's application, one window per drawing
// (a UI document, its instance and document window over a Qt document
// window, the canvas in a Qt pane), the commands with their menus and keys,
// the file dialogs and the prompts to save. Start-up and shut-down follow
// the kernel's host order; a failing step is named.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostKernel.h"
#include "HostPage.h"

class QMenuBar;
class QWidget;

namespace krUI {
class Application;
class CommandGroup;
class CommandInstance;
class DocumentInstance;
class QtApplicationObject;
} // namespace krUI

namespace krHost {

class HostCommand;
class HostWindow;
class QtTimerService;
class Sketch;
class SketchCanvas;
class StrokeTool;

struct HostAppOptions {
    HostKernelOptions kernel;
    std::string style;
    std::vector<std::string> files;
};

class HostApp {
public:
    // The names of the settings store: QSettings with no arguments reads
    // and writes this program's.
    static constexpr const char* kOrganisationName = "Quillcraft";
    static constexpr const char* kApplicationName = "quillcraft";
    // The application's style sheet, beside the program's folder.
    static std::string styleSheetPath();
    HostApp();
    ~HostApp();
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;

    // The kernel, the window system and the first window; false with the
    // step that failed, everything started so far stopped again.
    bool start(const char* program, int argc, char** argv, const HostAppOptions& options,
               HostFailure& failure);
    // Runs until the last window is gone; then shuts the kernel down.
    int run();
    // Whether a file named at the start was refused after its window came
    // up (memory ran out as it was drawn again for its question's answer):
    // then the open's refusal, as start gives one.
    bool startRefused(HostFailure& failure) const;
    // Whether a file named at the start could not be opened: its refusal
    // was said on stderr and in the window that opened instead, and the
    // session ends with a failing status for whoever started it.
    bool filesRefused() const;
    // Whether such a refusal still waits for its window to be shown.
    bool startRefusalsWaiting() const;
    // Pages of another kind beside the drawings; before start.
    void setPageKind(HostPageKind kind);

    // The commands, as the menus and keys run them. A new drawing is a
    // page where the program has the kind, shown whole in its view; else a
    // sketch.
    void newDrawing();
    // A sketch of the older kind, whatever else the program makes.
    void newSketch();
    void openDrawing();
    // A new page of the registered kind: shown whole in its view, or at one
    // page pixel a screen pixel from the view's top left.
    void newPage(bool fitted = false);
    // Brings a file into the page of the window, or writes the page to one.
    void importFile(HostWindow* window);
    void exportFile(HostWindow* window);
    bool saveDrawing(HostWindow* window, bool askName);
    void closeDrawing(HostWindow* window);
    void quit();
    // Ends at once, asking nothing: for a script that failed.
    void abandon();
    void undo(HostWindow* window);
    void redo(HostWindow* window);
    void fit(HostWindow* window);
    // One wheel notch in or out at the canvas's centre; one pixel a unit.
    void zoom(HostWindow* window, int steps);
    void actualSize(HostWindow* window);
    void applyStyleSheet();
    // Reads the file and shows it as a page or a drawing; false with why.
    bool openFile(const std::string& path, std::string& why);

    std::vector<HostWindow*> windows() const;
    HostWindow* activeWindow() const;
    // Whether the program was asked to quit and every window agreed.
    bool isQuitting() const { return m_quitting; }
    // Prompt and error boxes; the script answers them.
    void showError(const std::string& title, const std::string& text);
    // Told what a save that takes longer than the moment shows of its
    // progress, as it shows it, at most once an interval (the event script
    // writes it down, and makes both none: it cannot wait for one to pass,
    // and a save the machine's load makes quick still shows its bytes).
    void setProgressWatcher(std::function<void(const std::string&)> watcher,
                            std::chrono::milliseconds moment = std::chrono::milliseconds(500),
                            std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // The enabled state of every command, from the active window.
    void refresh();

private:
    bool openFileWindow(const std::string& path, std::string& why);
    // Opening a file, a window without the memory to show itself is not
    // shown: the open fails for memory (bad_alloc).
    HostWindow* addWindow(std::unique_ptr<Sketch> sketch, std::unique_ptr<HostPage> page = nullptr,
                          bool opening = false);
    // The window's document instance, panes and menus (addWindow's part that may run out of memory).
    void makeWindowParts(HostWindow* hw);
    // Takes a window that could not be finished away again: from the list,
    // its document from the application, the active instance what it was.
    void unmakeWindow(HostWindow* hw, std::unique_ptr<HostWindow> made, krUI::DocumentInstance* wasActive);
    // Until it is saved, the window is named after the file it came from.
    void titleFromFile(HostWindow* window, const std::string& path);
    // The questions the files opened at the start held, once their window
    // is on screen (tries: how long it was waited for).
    void askWhenShown(int tries);
    // The first window, as File > New makes it; false with the step that failed.
    bool openFirstWindow(HostFailure& failure);
    // Opens each file named at the start. A file refused is said on
    // stderr and kept to be shown as File > Open shows it once a window
    // is up; false only where memory ran short (the start ends then).
    bool openStartFiles(const std::vector<std::string>& files, HostFailure& failure);
    // The refusals of the start's files, each in a message over the window.
    void showStartRefusals();
    // Import or export (the filter flag) through the page of the window.
    void pageFile(HostWindow* window, int flag);
    void windowGone(HostWindow* window);
    void makeCommands();
    void selectCommand(HostWindow* window, krUI::CommandInstance* instance);

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    HostKernel m_kernel;
    bool m_quitting = false;
    int m_untitled = 0;
};

// The window of one drawing.
class HostWindow {
public:
    // A window shows a drawing or a page: the other is null.
    Sketch* sketch() const;
    HostPage* page() const;
    SketchCanvas* canvas() const;
    QWidget* widget() const;
    QWidget* canvasWidget() const;
    QMenuBar* menuBar() const;
    std::string title() const;
    ~HostWindow();

private:
    friend class HostApp;
    HostWindow() = default;
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Starts every thread of the toolkit's global pool now, on small stacks,
// never to expire: the toolkit waits for its pool's pieces of large image
// work, and a thread that cannot start later (memory short) would leave
// that wait hung. HostApp::start calls it once the toolkit runs.
void startToolkitPool();

// Makes now what the toolkit makes the first time a window needs it: the
// platform's accessibility bridge and its bus connection (with the bus's
// thread), the platform's menu bar, the lists of the image and icon
// plugins, the style's icons and the fonts. Made only after a page read
// at the start took the room, a thread that cannot start leaves the
// window's making waiting for it for ever. HostApp::start calls it before
// it opens a file.
void startToolkitParts();

} // namespace krHost
