/*
 * Folds immediate repeats in the step log and looks factories up by name, returning pointers into
 * the layer's own maps.
 */
#include "CommandLayer.h"

namespace krHost {

void StepLog::step(const std::string& name)
{
    if (!m_lines.empty() && name == m_last) {
        // m_last keeps the bare name because the line gains a suffix: three calls with "cut" leave
        // one line, "cut x3".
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

const CommandLayer::PenToolFactory* CommandLayer::penTool(const std::string& name) const
{
    auto found = m_penTools.find(name);
    return found == m_penTools.end() ? nullptr : &found->second;
}

const CommandLayer::CommandFactory* CommandLayer::command(const std::string& name) const
{
    auto found = m_commands.find(name);
    return found == m_commands.end() ? nullptr : &found->second;
}

} // namespace krHost
