// The tool layer of the illustration page: over a running kernel it makes
// (or adopts) a page, a view of it, and a command of the window's command
// controller for every tool and one-shot command. The controller routes
// the canvas pane's events to the selected tool: on the desktop the page's
// pane in its window, in tests and scripts a pane without a window system
// in a window of the driver's own, which counts its redraws. It plays
// event scripts through that pane and saves the document to bytes.
//
// Script lines (pane pixels, origin top left, y down):
//   mouse x y x y ...          a left-button stroke through the points
//   pen x y p x y p ...        a pen stroke (position, pressure)
//   tablet x y p tx ty ...     a pen stroke with tilt
//   key <keys>                 Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes
//   tool <name>                the pen tool of the next strokes ("paint", "curve"),
//                              or a tool that runs until the next choice or
//                              "finish" ("transform", "fill", "text",
//                              "color-replace"); its handles take the presses
//                              on them, the tool the others; keys type into it
//                              where it takes text
//   set <name> [args ...]      an edit of the running tool (see SessionTools)
//   finish | cancel            the running tool ends, committed or aborted
//   command <name> [args ...]  a one-shot command of the tool table
//   view <zoom> <x> <y>        the pane shows the canvas at the zoom, the
//                              canvas point (x, y) at its top left
//   interval <seconds>         time between two events (0.001 at first)
//   brush <name> [size]        the current brush of the brush list, its size
//   render-mode <n>            the paint tool's stamp render mode
//   save <path>                the document, as the native filter writes it
// Empty lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "CommandLayer.h"

namespace krUI {
class CommandInstance;
class InteractivePane;
class Window;
} // namespace krUI

namespace epKernel {
class Instance;
class OccurrenceRoot;
}
namespace epIllustration {
class Illustration;
}

namespace krHost {

class PanePicture;
class SessionHost;

// One layer of the page, listed from the bottom up.
struct DriverLayer {
    std::string name;
    bool folder = false;  // a layer folder; the next layers go into it until "end"
    bool end = false;     // closes the innermost folder
    bool locked = false;
    bool hidden = false;
};

struct DriverPage {
    int width = 200;
    int height = 200;
    std::vector<DriverLayer> layers;
    // The layer the tools act on first; the top one when empty.
    std::string active;
    // Pane pixels per canvas pixel and the canvas position of the pane's top left.
    double zoom = 1.0;
    krLinear::Point2 origin{0.0, 0.0};
};

class ToolDriver {
public:
    ToolDriver();
    ~ToolDriver();
    ToolDriver(const ToolDriver&) = delete;
    ToolDriver& operator=(const ToolDriver&) = delete;

    // Needs the kernel started with the illustration add-in; false with why.
    bool open(const DriverPage& page, std::string& why);
    // Takes a document a file filter read (or any made elsewhere), its
    // layers as they are; false with why when it holds no page.
    bool adopt(kr::Reference<epIllustration::Illustration> document, std::string& why);
    // Parses "name,name:locked,name:hidden,[folder,inner,],top" into layers.
    static bool parseLayers(const std::string& text, std::vector<DriverLayer>& out, std::string& why);

    bool play(const std::vector<std::string>& lines, std::string& why);
    bool playLine(const std::string& line, std::string& why);
    // Gives the pane the event, as the toolkit's widget does, then lets it
    // redraw if it asked; false with why when the tool refused it.
    bool deliver(krUI::TabletEvent& event, std::string& why);
    bool deliver(krUI::MouseEvent& event, std::string& why);
    bool deliver(krUI::KeyEvent& event, std::string& why);
    // The pen rests: the running stroke is drawn up to its last sample.
    void settle();
    // The redraw's step: the running stroke brought up to its samples (all
    // of them when live).
    void render();
    // Shows on a real canvas pane, null for none: the tools are selected
    // on its window's controller, their redraw requests join its queue, and
    // its drawing calls render().
    void showOn(krUI::InteractivePane* pane);
    // The pane's map from its pixels: zoomed and scrolled as the canvas
    // shows the page; the handles follow.
    void setView(double zoom, const krLinear::Point2& origin);
    // The selected tool's command, for a window's controller to select.
    krUI::CommandInstance* tool() const;
    // Called after the controller gave a tool a pointer event: whether it
    // was taken, why not, and whether it ended a stroke or a drag.
    using PointerSeen = std::function<void(bool ok, const std::string& why, bool ended)>;
    void setPointerSeen(PointerSeen seen) { m_pointerSeen = std::move(seen); }
    bool command(const std::string& name, const std::vector<std::string>& args, std::string& why);
    // Whether curves of the active vector layer are selected (and no pixels).
    bool curvesSelected() const;

    // The bytes the native filter writes for the document; false with why.
    bool save(std::vector<uint8_t>& bytes, std::string& why);
    bool saveTo(const std::string& path, std::string& why);
    // The page of a file, read by the filters as File > Open reads it, in
    // place of any page this driver held; false with why.
    bool openFile(const std::string& path, std::string& why);
    // What the page holds, as text: the canvas size, a hash of the
    // selection mask, then per layer (tree order, top first) its name,
    // kind, lock, visibility, channel lock, opacity, selection and a hash
    // of its pixels, or for a vector layer its stroke count and each
    // curve's vertices and stamp points. The native filter stamps every save with its own
    // identifiers, so undo is checked against this.
    std::string pageState() const;

    const std::vector<std::string>& log() const { return m_log.lines(); }
    // The names of the steps undo can take back, oldest first.
    std::vector<std::string> doneSteps() const;
    // Whether the running tool left work for later, and one more piece of
    // it done (SessionTool::catchUp); true while some remains.
    bool behind() const;
    bool catchUp();
    // Redraw requests the pane served.
    int redraws() const;
    // The headless pane draws the page at its zoom and scroll at each
    // redraw, as the page's window draws its canvas (PanePicture); off
    // until asked. The picture is brought up by the next redraw, which
    // redrawPane serves now; null while the pane draws none or is shown
    // on a real pane.
    void setPaneDrawn(bool on);
    void redrawPane();
    const PanePicture* panePicture() const;
    epIllustration::Illustration* document() const;
    epKernel::OccurrenceRoot* view() const;
    // The layer of the name (the first, bottom up); null for none.
    epKernel::Instance* layer(const std::string& name) const;
    void setRenderMode(int mode) { m_renderMode = mode; }
    // Live: every redraw draws the running stroke up to its last sample, as
    // a canvas the painter watches must; else at the brush engine's pace.
    void setLive(bool on) { m_live = on; }
    // The samples of the running stroke that the canvas draws until its
    // release makes the result; null when no such stroke runs.
    const std::vector<PenSample>* ink() const;
    // The tool chosen last that could not start; empty for none.
    const std::string& refusedTool() const;
    // The running tool and its handles; null before a page is open.
    SessionHost* sessions() const;

private:
    // The pane draws a live operation small where the window would.
    void showReducedOnPane();
    struct State;
    void serveRedraws();
    // The headless pane's picture of the page brought up to it.
    void drawPicture();
    double tick();
    void registerTools();
    // Another page takes the place of the one held: what works on the old
    // one ends, and it goes after the view of the new one is made. False
    // when no view of the new page was made.
    bool takePage(kr::Reference<epIllustration::Illustration> document);
    // The pane, its map from pane pixels and the tools, over the page made.
    void attach(const DriverPage& page);
    // The controller's window: the shown pane's, else the headless one
    // (made at the first need).
    krUI::Window* window();
    bool route(krUI::CommandInstance* instance, std::string& why);
    template <class Event> bool provide(Event& event, std::string& why);
    bool selectTool(const std::string& name, std::string& why);
    // The running tool ends and the pen tool takes the pointer again.
    bool endSession(bool abort, std::string& why);
    // Pane pixels (as the pane's events give them) to canvas positions, by
    // the handles' view.
    krLinear::Point2 toCanvas(const krLinear::Point2& pane) const;
    // Something changed what the canvas shows: the pane is asked to redraw.
    void changed();
    // What the tools do with the controller's events.
    void pen(const PenSample& s, int phase);
    void sessionMouse(krUI::MouseEvent& event);
    void key(krUI::KeyEvent& event);
    void seen(bool ended);
    // Starts a running tool and selects it; false with why.
    bool startSession(const std::string& name, std::string& why);
    // A press while the chosen tool could not start: it starts now, or the
    // press says why not.
    void refusedMouse(krUI::MouseEvent& event);

    std::unique_ptr<State> m_state;
    CommandLayer m_layer;
    StepLog m_log;
    PointerSeen m_pointerSeen;
    double m_clock = 0.0;
    double m_interval = 0.001;
    int m_renderMode = -1;
    bool m_live = false;
    krUI::InteractivePane* m_shownOn = nullptr;
};

} // namespace krHost
