/*
 * Builds a two-row grid of fill settings and turns each into a text line of the form "set name
 * value". A change by the user sends that setting's line through the callback given at
 * construction, while edits() reads both widgets afresh, so the widgets are the only store of the
 * settings.
 */
#include "FillOptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QString>
#include <QWidget>
#include <cmath>
#include <string>
#include <utility>

namespace krHost {

namespace {
// Indexed by the combo box's row, so the order must match the labels below: row 1 shows "Linear"
// and sends "linear".
const char* const kFillOptionsModes[] = {"solid", "linear", "radial"};
const char* const kFillOptionsLabels[] = {"Solid", "Linear", "Radial"};
} // namespace

FillOptions::FillOptions(std::function<void(const std::string&)> edit) : m_edit(std::move(edit))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_mode = new QComboBox();
    m_mode->setObjectName(QStringLiteral("fillMode"));
    for (const char* label : kFillOptionsLabels)
        m_mode->addItem(QString::fromLatin1(label));
    m_tolerance = new QDoubleSpinBox();
    m_tolerance->setObjectName(QStringLiteral("fillTolerance"));
    // The channels' distances to the seed's colour, summed, in levels.
    m_tolerance->setRange(0.0, 255.0);
    m_tolerance->setDecimals(0);
    m_tolerance->setValue(10.0);
    // Typing 120 gives one change when the entry is finished, not one each for 1, 12 and 120.
    m_tolerance->setKeyboardTracking(false);
    m_modeLabel = new QLabel(QStringLiteral("Fill"));
    // The colour selection hides the mode's row; its room stays.
    for (QWidget* w : {static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_modeLabel)}) {
        QSizePolicy kept = w->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        w->setSizePolicy(kept);
    }
    grid->addWidget(m_modeLabel, 0, 0);
    grid->addWidget(m_mode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tolerance")), 1, 0);
    grid->addWidget(m_tolerance, 1, 1);
    QObject::connect(m_mode, &QComboBox::activated, [this](int) { m_edit(modeEdit()); });
    // Connected after setValue above, so the starting 10 sends no edit.
    QObject::connect(m_tolerance, &QDoubleSpinBox::valueChanged, [this](double) { m_edit(toleranceEdit()); });
}

std::string FillOptions::modeEdit() const
{
    const int at = m_mode->currentIndex();
    // With no row current the index is -1, which falls back to "solid".
    return std::string("set fill-mode ") + kFillOptionsModes[at >= 0 && at < 3 ? at : 0];
}

std::string FillOptions::toleranceEdit() const
{
    // Goes through an integer because to_string of a double would write 10 as "10.000000".
    return "set tolerance " + std::to_string(static_cast<int>(std::lround(m_tolerance->value())));
}

void FillOptions::showMode(bool on)
{
    m_mode->setVisible(on);
    m_modeLabel->setVisible(on);
}

std::vector<std::string> FillOptions::edits() const
{
    return {modeEdit(), toleranceEdit()};
}

} // namespace krHost
