/*
 * Keeps the chooser and the running transform tool on one mode in both directions: a person's
 * choice goes out through m_edit as a line of text, and follow reads the tool's mode back. The
 * chooser is the only store of the mode here, so edit() answers with no tool running.
 */
#include "TransformOptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>

#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "SessionTools.h"

namespace krHost {

namespace {
// In the warp context's order of its modes.
const char* const kTransformOptionsModes[] = {"Scale", "Distort", "Curve Edit"};
constexpr int kTransformOptionsModeCount = 3;
} // namespace

TransformOptions::TransformOptions(std::function<void(const std::string&)> edit) : m_edit(std::move(edit))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_mode = new QComboBox();
    m_mode->setObjectName(QStringLiteral("warpMode"));
    for (const char* label : kTransformOptionsModes)
        m_mode->addItem(QString::fromLatin1(label));
    grid->addWidget(new QLabel(QStringLiteral("Warp")), 0, 0);
    grid->addWidget(m_mode, 0, 1);
    // activated comes of a person's choice only, not of setCurrentIndex, so follow does not echo
    // the tool's mode back to it. m_edit is called unchecked and must be set.
    QObject::connect(m_mode, &QComboBox::activated, [this](int) { m_edit(this->edit()); });
}

std::string TransformOptions::edit() const
{
    const int at = m_mode->currentIndex();
    // Curve Edit gives "set warp-mode 2"; with nothing chosen the index is -1 and 0 goes out.
    return "set warp-mode " + std::to_string(at >= 0 && at < kTransformOptionsModeCount ? at : 0);
}

void TransformOptions::follow(SessionHost* sessions)
{
    SessionTool* tool = sessions && sessions->running() ? sessions->tool() : nullptr;
    auto* warp = tool ? dynamic_cast<epIllustration::TransformWarpContext*>(tool->context()) : nullptr;
    if (!warp)
        return;
    const int mode = warp->getTransformMode();
    if (mode >= 0 && mode < kTransformOptionsModeCount && mode != m_mode->currentIndex()) {
        const QSignalBlocker quiet(m_mode);
        m_mode->setCurrentIndex(mode);
    }
}

} // namespace krHost
