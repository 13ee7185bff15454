// A document the program shows in a window of its own kind beside the
// drawings (an illustration page): its canvas and panels, its history and
// file. The kind comes from an add-in's side of the host, registered with
// the program; hostcore knows only this face of it.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class QMainWindow;
class QWidget;

namespace krUI {
class CommandInstance;
class Window;
}

namespace epKernel {
class Document;
}

namespace krHost {

class HostPage {
public:
    virtual ~HostPage();
    // Puts the canvas in the window's centre and the panels beside it; the
    // canvas's events go to the window's command controller.
    virtual void install(QMainWindow* window, krUI::Window* owner) = 0;
    // The command the window runs for the canvas's events.
    virtual krUI::CommandInstance* tool() = 0;
    // The widget that takes pointer input; drawn once before it takes any.
    virtual QWidget* canvasWidget() const = 0;
    virtual bool isPainted() const = 0;
    // Something the page shows is still to come (a resting pen's stroke).
    virtual bool isSettling() const { return false; }
    // Shows the whole page, as large as the canvas holds it.
    virtual void fit() = 0;
    // One page pixel a screen pixel, about the canvas's centre.
    virtual void actualSize() = 0;
    // The canvas made again from the whole page, not from its damage.
    virtual void redraw() = 0;

    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual bool isModified() const = 0;
    virtual const std::string& path() const = 0;
    // Through the file filter the path names; the native one keeps the
    // path for the next plain save, any other writes a copy (an export).
    virtual bool saveAs(const std::string& path, std::string& why) = 0;
    // Export: through the filter's export item where it has one (a
    // drawing's curves alone), else as a save of a copy.
    virtual bool exportTo(const std::string& path, std::string& why) { return saveAs(path, why); }
    // Brings a file into the page (image, pen file, drawing exchange).
    virtual bool import(const std::string& path, std::string& why) = 0;
    // What the page holds, as the members of a JSON object (no braces).
    virtual void dump(std::ostream& out) const = 0;

    // Called after every change the page made itself (stroke, panel).
    std::function<void()> onChanged;
};

// How the program makes and opens pages of the kind.
struct HostPageKind {
    // Once the kernel runs: the kind's answers to the file filters' calls.
    std::function<void()> started;
    std::function<std::unique_ptr<HostPage>(std::string& why)> create;
    // A document a filter read: a page when it is of the kind, else null
    // with why empty (the program opens it as a drawing).
    std::function<std::unique_ptr<HostPage>(epKernel::Document* document, const std::string& path,
                                            std::string& why)>
        adopt;
};

} // namespace krHost
