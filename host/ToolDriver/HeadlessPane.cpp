#include "HeadlessPane.h"

namespace krHost {

HeadlessPane::HeadlessPane()
{
    // Drawn when served, not at a frame rate's timer.
    setMaximumFrameRate(0);
}

void HeadlessPane::ask()
{
    m_asked = true;
    addUpdate();
}

void HeadlessPane::serve()
{
    const bool asked = m_asked || isPending(this);
    m_asked = false;
    updateAllPending();
    if (asked)
        invokeRedrawGL();
}

void HeadlessPane::redrawGL()
{
    ++m_redraws;
    if (m_redraw)
        m_redraw();
}

} // namespace krHost
