// The pen tool: a press starts a stroke, each move adds a sample (canvas
// units, with pressure and time) shown at once, and the release fits the
// samples within one screen pixel and adds the stroke to the drawing as one
// step. Mouse and pen reach it alike; a pen's pressure and tilt come along.
#pragma once

#include <functional>
#include <vector>

#include "Sketch.h"
#include "UICommands/Commands.h"

namespace krHost {

class SketchCanvas;

class StrokeTool : public krUI::ContinuousCommandDefn {
public:
    StrokeTool();

    void handleEvent(krUI::CallInfo& call, krUI::MouseEvent& event) override;
    void handleEvent(krUI::CallInfo& call, krUI::TabletEvent& event) override;
    void handleEvent(krUI::CallInfo& call, krUI::KeyEvent& event) override;
    void handleEvent(krUI::CallInfo& call, krUI::WheelEvent& event) override;
    void commandSelected(krUI::CallInfo& call) override;
    void newInteraction(krUI::CallInfo& call, bool newlySelected) override;
    void commandUnselected(krUI::CallInfo& call) override;
    void start(krUI::CallInfo& call) override;
    void stop(krUI::CallInfo& call) override;

    bool isDrawing() const { return m_canvas != nullptr; }
    // Called after each stroke enters a drawing.
    std::function<void(SketchCanvas*)> onStroke;

protected:
    ~StrokeTool() override;

private:
    void press(krUI::CallInfo& call, double x, double y, double pressure, double time);
    void move(double x, double y, double pressure, double time);
    void release(double x, double y, double pressure, double time);
    void cancel();
    static SketchCanvas* canvasOf(krUI::CallInfo& call);

    SketchCanvas* m_canvas = nullptr;
    StrokeInput m_input;
    std::vector<double> m_shown;
};

} // namespace krHost
