// The effects panel: a filter of the active layer, its settings in an
// argument pane. The filter chosen, and each setting changed in the pane,
// shows on the canvas at once (the filter runs as a tool until the pane
// ends it); Apply makes what the
// canvas shows one step, Cancel gives the page back unchanged. Apply with
// nothing tried switches the filter on with its own values; Remove
// switches it off.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QWidget;

namespace krHost {

class EffectOptions {
public:
    using Command = std::function<void(const std::string&, const std::vector<std::string>&)>;
    // command runs a one-step command; play a line of the tool layer;
    // running names the running tool ("paint" when none runs).
    EffectOptions(Command command, std::function<void(const std::string&)> play,
                  std::function<std::string()> running);
    QWidget* widget() const { return m_widget; }
    // The height of the filter's chooser, Apply and the note beside it:
    // what the panel keeps in view.
    int headHeight() const;
    // The chosen filter, its settings as the pane shows them and its note,
    // as JSON members.
    void dump(std::ostream& out) const;

private:
    // The note beside Apply: that the settings change nothing, and how to
    // see the filter work.
    void showNote();
    // The argument pane for the chosen filter.
    void showSettings();
    std::string previewTool() const;
    bool previewing() const { return m_running() == previewTool(); }
    // A setting changed: the preview starts with every setting touched, or
    // takes this one.
    void tried(const std::string& name, double value);
    // The preview of the chosen filter at the settings the pane shows.
    void preview();

    Command m_command;
    std::function<void(const std::string&)> m_play;
    std::function<std::string()> m_running;
    QWidget* m_widget = nullptr;
    QComboBox* m_filter = nullptr;
    QWidget* m_pane = nullptr;
    QFormLayout* m_form = nullptr;
    QLabel* m_note = nullptr;
    std::vector<std::pair<std::string, QDoubleSpinBox*>> m_values;
    // The preview's filter, so that a change of filter can cancel it.
    std::string m_shownFilter;
};

} // namespace krHost
