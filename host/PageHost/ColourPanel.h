// The colour chooser of the brush and the fill: the toolkit's colour well
// showing the colour being made, hue, saturation and value sliders, red,
// green and blue fields, and the colour's name ("#rrggbb" or a colour
// word). A name that is no colour says so and cannot be taken.
#pragma once

#include <QColor>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QtColorWell;

namespace krHost {

class ColourPanel : public QDialog {
public:
    ColourPanel(QWidget* parent, const QColor& start, const QString& title);
    // The colour taken, or none when the panel was cancelled.
    static std::optional<QColor> choose(QWidget* parent, const QColor& start, const QString& title);
    QColor colour() const { return m_colour; }

private:
    // Every control shows the colour; the one being moved is left alone.
    void showColour(const QColor& colour, QObject* from);
    void fromHsv();
    void fromRgb();
    void fromName();

    QColor m_colour;
    bool m_showing = false;
    QtColorWell* m_well = nullptr;
    QtColorWell* m_old = nullptr;
    QSlider *m_hue = nullptr, *m_saturation = nullptr, *m_value = nullptr;
    QSpinBox *m_red = nullptr, *m_green = nullptr, *m_blue = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace krHost
