// The desktop's dialogs around the file filters: the SVG export's options,
// asked before it writes, and a filter's question after an open or import
// (the drawing import's very small curves). And the view keys every canvas
// shares: zoom by a wheel notch at its centre, and space held turning a
// left-button drag into a pan.
#pragma once

#include <string>

class QWidget;

namespace epKernel {
class FileFilter;
class FileFilterExecuteContext;
} // namespace epKernel

namespace krHost {

// The choices of the SVG export's options pane, as the pane lists them.
struct SvgExportChoice {
    const char* label;
    const char* layerSource;
    bool composited;
    bool frame;
};
const SvgExportChoice* svgExportChoices(int& count);

// Installs the hooks that show the dialogs over the active window.
void installFileDialogHooks();
// Before the filter runs: its options, where it has any to ask; false when
// the user cancelled.
bool askFilterOptions(QWidget* parent, epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context);
// After it ran: its question, when it has one, and the follow-up the
// answer asks for; whether there was a question.
bool askFilterFollowUp(QWidget* parent, epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* context);
// While held (as the program opens the files named at its start, before
// any window is up), the questions wait; asked answers whether any was
// asked, and asks them over the parent, in the order their files opened.
void holdFilterFollowUps(bool hold);
bool askHeldFilterFollowUps(QWidget* parent);
// Whether questions wait for their window.
bool filterFollowUpsWaiting();

// One wheel notch in (steps > 0) or out at the widget's centre.
void zoomAtCentre(QWidget* canvas, int steps);
// Space held over the canvas: a left-button drag pans as the middle button does.
void installSpacePan(QWidget* canvas);

} // namespace krHost
