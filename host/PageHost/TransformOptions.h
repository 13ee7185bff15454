// The transform tool's options beside the tools: the warp mode its corner
// and side handles work in (scale, distort, curve edit). The mode holds
// while no transform runs and goes to the tool as an edit when it starts
// and whenever it is chosen while the tool runs; the chooser follows the
// tool when its own mode square changes it.
#pragma once

#include <functional>
#include <string>

class QComboBox;
class QWidget;

namespace krHost {

class SessionHost;

class TransformOptions {
public:
    // edit plays one tool edit ("set ...") on the transform tool if it runs.
    explicit TransformOptions(std::function<void(const std::string&)> edit);
    // The options' widget; its owner (a panel) deletes it.
    QWidget* widget() const { return m_widget; }
    // The edit that brings a newly started transform tool to the options.
    std::string edit() const;
    // The chooser shows the running transform tool's mode.
    void follow(SessionHost* sessions);

private:
    std::function<void(const std::string&)> m_edit;
    QWidget* m_widget = nullptr;
    QComboBox* m_mode = nullptr;
};

} // namespace krHost
