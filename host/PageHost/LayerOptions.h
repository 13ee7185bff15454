// The layers panel's folder, mask, blend, merge and component controls: each a layer
// command of the page on the active layer, shown greyed out where the
// active layer does not take it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QWidget;

namespace krHost {

class LayerOptions {
public:
    using Command = std::function<void(const std::string&, const std::vector<std::string>&)>;
    // What the controls show of the page.
    struct Shown {
        std::string active;    // the active layer's name; empty for none
        bool folder = false;   // the active layer is a folder
        bool mask = false;     // the active layer is a mask
        bool underlay = false; // the active layer is a vector underlay layer
        bool inFolder = false; // the active layer lies in a folder
        bool locked = false;
        int blend = 0;                    // its blend mode
        double opacity = 100.0;           // its opacity, in percent
        std::vector<std::string> folders; // the folders it may go into
    };

    // command runs a layer command by name with its arguments; freeName
    // gives a name no layer has from a stem.
    LayerOptions(Command command, std::function<std::string(const std::string&)> freeName);
    QWidget* widget() const { return m_widget; }
    void show(const Shown& shown);

private:
    Command m_command;
    std::function<std::string(const std::string&)> m_freeName;
    Shown m_shown;
    bool m_showing = false;
    QWidget* m_widget = nullptr;
    QComboBox* m_blend = nullptr;
    QDoubleSpinBox* m_opacity = nullptr;
    QComboBox* m_folders = nullptr;
    QPushButton *m_into = nullptr, *m_out = nullptr, *m_addMask = nullptr, *m_invertMask = nullptr,
                *m_deleteMask = nullptr, *m_mergeFolder = nullptr, *m_makeComponent = nullptr,
                *m_toVector = nullptr;
};

} // namespace krHost
