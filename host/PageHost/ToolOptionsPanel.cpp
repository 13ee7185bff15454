#include "ToolOptionsPanel.h"

#include <algorithm>

#include <QDockWidget>
#include <QFont>
#include <QLabel>
#include <QSizePolicy>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "FillOptions.h"
#include "PaintTools.h"
#include "TransformOptions.h"
#include "WindowLayout.h"

namespace krHost {

namespace {

// The panel's title while no tool runs.
const char* const kToolOptionsIdle = "For the next Fill or Transform";

// The tools panel's label of a tool layer's tool name.
QString toolLabel(const std::string& running)
{
    for (const PaintToolEntry& e : paintToolEntries())
        if (e.line == "tool " + running)
            return QString::fromLatin1(e.label);
    return QString::fromStdString(running);
}

// The panel's title while that tool runs (none: "").
QString title(const std::string& running)
{
    if (running != "fill" && running != "select-colour" && running != "transform")
        return QString::fromLatin1(kToolOptionsIdle);
    return toolLabel(running) + QStringLiteral(" is running");
}

} // namespace

ToolOptionsPanel::ToolOptionsPanel(FillOptions& fill, TransformOptions& transform) : m_fill(fill), m_transform(transform)
{
    m_dock = new QDockWidget(QStringLiteral("Tool Options"));
    m_dock->setObjectName(QStringLiteral("toolOptionsPanel"));
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* body = new QWidget();
    // As tall as its options and no taller: the panels below take the rest.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(body);
    compactPanel(column);
    m_title = new QLabel();
    m_title->setObjectName(QStringLiteral("toolOptionsTool"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // As wide as its longest title, measured as the label lays it out: a
    // column the panel sets the width of (a toolbox's) keeps it while
    // tools start and end.
    m_title->ensurePolished();
    int widest = 0;
    for (const char* running : {"", "fill", "select-colour", "transform"}) {
        m_title->setText(title(running));
        widest = std::max(widest, m_title->sizeHint().width());
    }
    m_title->setMinimumWidth(widest);
    column->addWidget(m_title);
    column->addWidget(fill.widget());
    column->addWidget(transform.widget());
    // A tool's start or end shows or hides rows but keeps their room: the
    // panels below, and the buttons a person reaches for, stay where they are.
    for (QWidget* row : {fill.widget(), transform.widget()}) {
        QSizePolicy kept = row->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        row->setSizePolicy(kept);
    }
    m_dock->setWidget(body);
    follow(std::string());
}

void ToolOptionsPanel::follow(const std::string& running)
{
    const bool fill = running == "fill", colour = running == "select-colour", transform = running == "transform";
    const bool none = !fill && !colour && !transform;
    m_fill.widget()->setVisible(none || fill || colour);
    // The colour selection takes the tolerance only.
    m_fill.showMode(!colour);
    m_transform.widget()->setVisible(none || transform);
    m_title->setText(title(running));
}

} // namespace krHost
