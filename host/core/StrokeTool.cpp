#include "StrokeTool.h"

#include <cmath>

#include "SketchCanvas.h"
#include "UICommands/CommandController.h"
#include "UICommands/Window.h"

namespace krHost {

StrokeTool::StrokeTool() : krUI::ContinuousCommandDefn(krString::CString("Stroke"))
{
    // Every sample counts: no merged motion while drawing.
    setCompressMotionEvents(false);
    setAllMotionEvents(true);
}

StrokeTool::~StrokeTool() = default;

SketchCanvas* StrokeTool::canvasOf(krUI::CallInfo& call)
{
    krUI::DocumentWindow* window = call.getDocumentWindow();
    return window ? dynamic_cast<SketchCanvas*>(window->getInteractivePane()) : nullptr;
}

void StrokeTool::press(krUI::CallInfo& call, double px, double py, double pressure, double time)
{
    cancel();
    SketchCanvas* canvas = canvasOf(call);
    if (!canvas || !canvas->sketch())
        return;
    m_canvas = canvas;
    m_input = StrokeInput();
    move(px, py, pressure, time);
}

void StrokeTool::move(double px, double py, double pressure, double time)
{
    if (!m_canvas)
        return;
    double x, y;
    m_canvas->camera().toCanvas(px, py, x, y);
    m_input.samples.push_back(x);
    m_input.samples.push_back(y);
    m_input.pressures.push_back(pressure);
    m_input.times.push_back(time);
    m_canvas->setLiveStroke(&m_input.samples);
}

void StrokeTool::release(double px, double py, double pressure, double time)
{
    if (!m_canvas)
        return;
    move(px, py, pressure, time);
    SketchCanvas* canvas = m_canvas;
    m_canvas = nullptr;
    canvas->setLiveStroke(nullptr);
#if KR_HOST_CURVES
    if (canvas->sketch()->addCurveStroke(m_input)) {
        canvas->sketchChanged();
        if (onStroke)
            onStroke(canvas);
    } else {
        canvas->sketchChanged();
    }
    m_input = StrokeInput();
    return;
#endif
    // One screen pixel, in canvas units.
    if (HostStroke* made = canvas->sketch()->addStroke(m_input, canvas->camera().unitsPerPixel())) {
        canvas->strokeAdded(made);
        if (onStroke)
            onStroke(canvas);
    } else {
        canvas->sketchChanged();
    }
    m_input = StrokeInput();
}

void StrokeTool::cancel()
{
    if (m_canvas)
        m_canvas->setLiveStroke(nullptr);
    m_canvas = nullptr;
    m_input = StrokeInput();
}

void StrokeTool::handleEvent(krUI::CallInfo& call, krUI::MouseEvent& event)
{
    const krLinear::Point2& at = event.getLocalXY();
    const bool left = event.newButton() == krUI::MouseEvent::LeftButton;
    if (left && event.isButtonPress())
        press(call, at[0], at[1], 1.0, event.getTime());
    else if (left && event.isButtonRelease())
        release(at[0], at[1], 1.0, event.getTime());
    else if (event.getButtons() & krUI::MouseEvent::LeftButton)
        move(at[0], at[1], 1.0, event.getTime());
    event.setHandled(true);
}

void StrokeTool::handleEvent(krUI::CallInfo& call, krUI::TabletEvent& event)
{
    const krLinear::Point2& at = event.getLocalXY();
    if (event.getType() == krUI::TabletEvent::Press)
        press(call, at[0], at[1], event.getPressure(), event.getTime());
    else if (event.getType() == krUI::TabletEvent::Release)
        release(at[0], at[1], event.getPressure(), event.getTime());
    else if (event.isTouching())
        move(at[0], at[1], event.getPressure(), event.getTime());
    event.setHandled(true);
}

void StrokeTool::handleEvent(krUI::CallInfo&, krUI::KeyEvent&) {}
void StrokeTool::handleEvent(krUI::CallInfo&, krUI::WheelEvent&) {}
void StrokeTool::commandSelected(krUI::CallInfo&) {}
void StrokeTool::newInteraction(krUI::CallInfo&, bool) {}
void StrokeTool::commandUnselected(krUI::CallInfo&)
{
    cancel();
}
void StrokeTool::start(krUI::CallInfo&) {}
void StrokeTool::stop(krUI::CallInfo&)
{
    cancel();
}

} // namespace krHost
