#include "CommandLayer.h"

#include <cmath>

#include "Widgets/InteractivePane.h"

namespace krHost {

namespace {

enum Phase { ePress, eMove, eRelease };

} // namespace

void StepLog::step(const std::string& name)
{
    if (!m_lines.empty() && name == m_last) {
        m_lines.back() = name + " x" + std::to_string(++m_repeat);
        return;
    }
    m_last = name;
    m_repeat = 1;
    m_lines.push_back(name);
}

void StepLog::clear()
{
    m_lines.clear();
    m_last.clear();
    m_repeat = 0;
}

PenTool::~PenTool() = default;

OneShotCommand::~OneShotCommand() = default;

CommandLayer::CommandLayer() = default;

CommandLayer::~CommandLayer() = default;

void CommandLayer::addPenTool(const std::string& name, PenToolFactory factory)
{
    m_penTools[name] = std::move(factory);
}

void CommandLayer::addCommand(const std::string& name, CommandFactory factory)
{
    m_commands[name] = std::move(factory);
}

bool CommandLayer::selectTool(const std::string& name, std::string& why)
{
    if (m_stroke) {
        why = "a stroke is running";
        return false;
    }
    if (!m_penTools.count(name)) {
        why = "no pen tool \"" + name + "\"";
        return false;
    }
    m_toolName = name;
    return true;
}

krLinear::Point2 CommandLayer::toCanvas(const krLinear::Point2& pane) const
{
    krLinear::Point2 out(0.0, 0.0);
    m_paneToCanvas.preMult(out, pane);
    return out;
}

void CommandLayer::changed()
{
    if (m_pane)
        m_pane->addUpdate();
}

bool CommandLayer::sample(const PenSample& s, int phase, std::string& why)
{
    if (phase == ePress) {
        if (m_stroke) {
            why = "a press while a stroke runs";
            return false;
        }
        if (m_toolName.empty()) {
            why = "no pen tool selected";
            return false;
        }
        std::unique_ptr<PenTool> tool = m_penTools[m_toolName]();
        if (!tool) {
            why = "the pen tool \"" + m_toolName + "\" was not made";
            return false;
        }
        if (!tool->press(s, m_log, why))
            return false;
        m_stroke = std::move(tool);
        changed();
        return true;
    }
    if (!m_stroke) {
        // Motion and releases without a press reach no tool.
        return true;
    }
    if (phase == eMove) {
        if (m_stroke->move(s, m_log))
            changed();
        return true;
    }
    std::unique_ptr<PenTool> tool = std::move(m_stroke);
    const bool ok = tool->release(s, m_log, why);
    changed();
    return ok;
}

bool CommandLayer::handle(const krUI::TabletEvent& event, std::string& why)
{
    PenSample s;
    s.canvas = toCanvas(event.getLocalXY());
    s.pressure = event.getPressure();
    const krLinear::Vector2& tilt = event.getTilt();
    s.tilt = std::sqrt(tilt[0] * tilt[0] + tilt[1] * tilt[1]);
    s.seconds = event.getTime();
    const int phase = event.getType() == krUI::TabletEvent::Press     ? ePress
                      : event.getType() == krUI::TabletEvent::Release ? eRelease
                                                                      : eMove;
    return sample(s, phase, why);
}

bool CommandLayer::handle(const krUI::MouseEvent& event, std::string& why)
{
    const bool left = (event.newButton() | event.getButtons()) & krUI::MouseEvent::LeftButton;
    if (!left)
        return true;
    PenSample s;
    s.canvas = toCanvas(event.getLocalXY());
    s.seconds = event.getTime();
    const int phase = event.isButtonPress() ? ePress : event.isButtonRelease() ? eRelease : eMove;
    return sample(s, phase, why);
}

bool CommandLayer::handle(const krUI::KeyEvent& event, std::string& why)
{
    if (!event.isPress())
        return true;
    if (m_stroke) {
        why = "a key while a stroke runs";
        return false;
    }
    if (!m_keys) {
        why = "no key handler";
        return false;
    }
    if (!m_keys(event, m_log, why))
        return false;
    changed();
    return true;
}

bool CommandLayer::runCommand(const std::string& name, const std::vector<std::string>& args, std::string& why)
{
    if (m_stroke) {
        why = "a command while a stroke runs";
        return false;
    }
    auto found = m_commands.find(name);
    if (found == m_commands.end()) {
        why = "no command \"" + name + "\"";
        return false;
    }
    std::unique_ptr<OneShotCommand> command = found->second();
    if (!command) {
        why = "the command \"" + name + "\" was not made";
        return false;
    }
    const bool ok = command->run(args, m_log, why);
    changed();
    return ok;
}

void CommandLayer::render()
{
    if (m_stroke)
        m_stroke->render(m_log);
}

void CommandLayer::settle()
{
    if (m_stroke)
        m_stroke->settle(m_log);
}

} // namespace krHost
