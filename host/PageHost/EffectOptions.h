// The effects panel: a filter of the active layer, its settings in an
// argument pane, applied (one step) or switched off. Only the settings set
// in the pane are sent; the others keep the filter's values.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QWidget;

namespace krHost {

class EffectOptions {
public:
    using Command = std::function<void(const std::string&, const std::vector<std::string>&)>;
    explicit EffectOptions(Command command);
    QWidget* widget() const { return m_widget; }

private:
    // The argument pane for the chosen filter.
    void showSettings();

    Command m_command;
    QWidget* m_widget = nullptr;
    QComboBox* m_filter = nullptr;
    QWidget* m_pane = nullptr;
    QFormLayout* m_form = nullptr;
    std::vector<std::pair<std::string, QDoubleSpinBox*>> m_values;
};

} // namespace krHost
