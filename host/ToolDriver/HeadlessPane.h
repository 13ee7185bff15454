// A canvas pane without a window: it joins the process-wide redraw queue
// like any pane, and when it is served it counts the redraw and calls the
// host's drawing step in place of drawing.
#pragma once

#include <functional>
#include <string>

#include "Widgets/InteractivePane.h"

namespace krHost {

class HeadlessPane : public krUI::InteractivePane {
public:
    void setRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }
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
    std::string m_outOfMemory;
};

} // namespace krHost
