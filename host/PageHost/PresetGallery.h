// The brush panel's gallery of saved brushes: the presets of the user's
// brush galleries, each shown by a stroke of its settings and its name; a
// click makes its brush current with its settings. The current brush is
// saved as a new preset under a name the user gives, and the chosen
// preset deleted; both are kept in the user's presets document at once.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

class QListWidget;
class QPushButton;
class QWidget;

namespace krHost {

class PresetGallery {
public:
    // applied runs after a preset became the current brush; askName asks
    // the user for a new preset's name (empty for none).
    PresetGallery(std::function<void()> applied, std::function<std::string()> askName);
    QWidget* widget() const { return m_widget; }
    // The presets as the galleries hold them now; their pictures once
    // showPictures was called.
    void refresh();
    // Paints the rows' pictures, and those of every refresh after.
    void showPictures();
    // The rows as the user sees them: names, pictures, the buttons' state.
    void dump(std::ostream& out) const;

private:
    void apply(int row);
    void saveCurrent();
    void deleteChosen();

    std::function<void()> m_applied;
    std::function<std::string()> m_askName;
    QWidget* m_widget = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_pictured = false;
};

} // namespace krHost
