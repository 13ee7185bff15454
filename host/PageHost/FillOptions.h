// The fill tool's options beside the tools: its mode (solid, linear,
// radial) and its tolerance. They hold while no fill runs and go to the
// fill tool as edits when it starts and whenever they change while it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QComboBox;
class QDoubleSpinBox;

namespace krHost {

class FillOptions {
public:
    // edit plays one tool edit ("set ...") on the fill tool if it runs.
    explicit FillOptions(std::function<void(const std::string&)> edit);
    // The options' widget; its owner (a panel) deletes it.
    QWidget* widget() const { return m_widget; }
    // The edits that bring a newly started fill tool to the options.
    std::vector<std::string> edits() const;
    // The tolerance alone, which the colour selection takes too.
    std::string toleranceEdit() const;
    // The mode's row shown or not (a tool that takes the tolerance only).
    void showMode(bool on);

private:
    std::string modeEdit() const;

    std::function<void(const std::string&)> m_edit;
    QWidget* m_widget = nullptr;
    QComboBox* m_mode = nullptr;
    QWidget* m_modeLabel = nullptr;
    QDoubleSpinBox* m_tolerance = nullptr;
};

} // namespace krHost
