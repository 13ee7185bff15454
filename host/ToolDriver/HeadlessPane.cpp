#include "HeadlessPane.h"

namespace krHost {

void HeadlessPane::serve()
{
    const bool asked = isPending(this);
    // Without a toolkit pane the queue only takes this pane off its list.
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
