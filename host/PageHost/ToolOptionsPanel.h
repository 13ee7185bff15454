// The running tool's options where a person looks for them: a panel at the
// top of the window's panel column that shows the options of the tool that
// runs (the fill's mode and tolerance, the colour selection's tolerance,
// the transform's warp mode). While no such tool runs it shows them all:
// they hold for the tool's next start.
#pragma once

#include <string>

class QDockWidget;
class QLabel;
class QWidget;

namespace krHost {

class FillOptions;
class TransformOptions;

class ToolOptionsPanel {
public:
    // Takes the options' widgets into the panel; the window that docks the
    // panel deletes it.
    ToolOptionsPanel(FillOptions& fill, TransformOptions& transform);
    QDockWidget* dock() const { return m_dock; }
    // The running tool's name as the tool layer knows it ("fill",
    // "transform", ...), empty when none runs.
    void follow(const std::string& running);

private:
    FillOptions& m_fill;
    TransformOptions& m_transform;
    QDockWidget* m_dock = nullptr;
    QLabel* m_title = nullptr;
};

} // namespace krHost
