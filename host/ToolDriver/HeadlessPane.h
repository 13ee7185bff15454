// The toolkit's canvas pane without a window system: the driver hands it
// events as the toolkit's widget would, and it passes them, as every pane
// does, to its window's command controller. It joins the process-wide
// redraw queue like any pane; when it is served it counts the redraw and
// calls the host's drawing step in place of drawing.
#pragma once

#include <functional>
#include <string>

#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"

namespace krHost {

class HeadlessPane : public krUI::InteractivePane {
public:
    HeadlessPane();
    void setRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }
    // A redraw request; the toolkit's queue takes it, serve() draws it.
    void ask();
    // Serves the redraw queue; a request of this pane is drawn once.
    void serve();
    int redraws() const { return m_redraws; }
    const std::string& outOfMemory() const { return m_outOfMemory; }

    void initializeGL(uintptr_t) override {}
    void resizeGL(int, int) override {}
    void redrawGL() override;
    void handleOutOfMemory(const char* message) override { m_outOfMemory = message ? message : ""; }

private:
    std::function<void()> m_redraw;
    int m_redraws = 0;
    // Asked since the last serving: the queue, without a widget, only
    // takes the pane off its list.
    bool m_asked = false;
    std::string m_outOfMemory;
};

// The document window of a headless pane: its command controller is the
// document instance's, as in a window on the screen.
class HeadlessWindow : public krUI::DocumentWindow {
public:
    HeadlessWindow(krUI::DocumentInstance* instance, krUI::InteractivePane* pane)
        : krUI::DocumentWindow(instance), m_pane(pane)
    {
    }
    krUI::InteractivePane* getInteractivePane() override { return m_pane; }

private:
    krUI::InteractivePane* m_pane;
};

} // namespace krHost
