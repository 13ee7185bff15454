#include "EffectOptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QSizePolicy>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <ostream>
#include <utility>

#include "EffectCommands.h"

namespace krHost {

namespace {
// Numbers as the tool layer reads them back: no locale, no rounding loss.
std::string effectOptionsNumber(double v)
{
    return QString::number(v, 'g', 17).toStdString();
}
} // namespace

EffectOptions::EffectOptions(Command command, std::function<void(const std::string&)> play,
                             std::function<std::string()> running)
    : m_command(std::move(command)), m_play(std::move(play)), m_running(std::move(running))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_filter = new QComboBox();
    m_filter->setObjectName(QStringLiteral("effectFilter"));
    for (const std::string& name : effectFilterNames())
        m_filter->addItem(QString::fromStdString(name));
    grid->addWidget(m_filter, 0, 0, 1, 3);
    // Apply and the note that it would change nothing come right under the
    // filter, in view however long its settings run.
    m_note = new QLabel();
    m_note->setObjectName(QStringLiteral("effectNote"));
    m_note->setWordWrap(true);
    // Room for two lines of it, kept while it is hidden: the panels do not
    // move when it comes and goes.
    m_note->setMinimumHeight(2 * m_note->fontMetrics().lineSpacing());
    QSizePolicy kept = m_note->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_note->setSizePolicy(kept);
    grid->addWidget(m_note, 2, 0, 1, 3);
    m_pane = new QWidget();
    m_pane->setObjectName(QStringLiteral("effectArguments"));
    m_form = new QFormLayout(m_pane);
    m_form->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_pane, 3, 0, 1, 3);
    auto* apply = new QPushButton(QStringLiteral("Apply Effect"));
    apply->setObjectName(QStringLiteral("applyEffect"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelEffect"));
    auto* off = new QPushButton(QStringLiteral("Remove Effect"));
    off->setObjectName(QStringLiteral("removeEffect"));
    grid->addWidget(apply, 1, 0);
    grid->addWidget(cancel, 1, 1);
    grid->addWidget(off, 1, 2);
    QObject::connect(m_filter, &QComboBox::activated, [this](int) {
        // The filter tried so far goes: its settings are no longer shown.
        if (!m_shownFilter.empty() && m_running() == "effect-" + m_shownFilter)
            m_play("cancel");
        showSettings();
        // What the filter does shows as soon as it is chosen.
        preview();
    });
    QObject::connect(apply, &QPushButton::clicked, [this] {
        if (previewing()) {
            m_play("finish");
            return;
        }
        std::vector<std::string> args = {m_filter->currentText().toStdString()};
        // Only what was set here: the rest keep the filter's own values.
        for (const auto& [name, box] : m_values)
            if (box->property("touched").toBool()) {
                args.push_back(name);
                args.push_back(effectOptionsNumber(box->value()));
            }
        m_command("effect", args);
    });
    QObject::connect(cancel, &QPushButton::clicked, [this] {
        if (previewing())
            m_play("cancel");
    });
    QObject::connect(off, &QPushButton::clicked, [this] {
        if (previewing())
            m_play("cancel");
        m_command("effect", {m_filter->currentText().toStdString(), "off"});
    });
    showSettings();
}

int EffectOptions::headHeight() const
{
    auto* grid = static_cast<QGridLayout*>(m_widget->layout());
    const QWidget* apply = m_widget->findChild<QWidget*>(QStringLiteral("applyEffect"));
    return m_filter->sizeHint().height() + apply->sizeHint().height() + m_note->minimumHeight() +
           2 * grid->verticalSpacing();
}

std::string EffectOptions::previewTool() const
{
    return "effect-" + m_filter->currentText().toStdString();
}

void EffectOptions::tried(const std::string& name, double value)
{
    if (previewing()) {
        m_play("set " + name + " " + effectOptionsNumber(value));
        return;
    }
    preview();
}

void EffectOptions::preview()
{
    m_shownFilter = m_filter->currentText().toStdString();
    m_play("tool " + previewTool());
    if (!previewing())
        return;
    for (const auto& [setting, box] : m_values)
        if (box->property("touched").toBool())
            m_play("set " + setting + " " + effectOptionsNumber(box->value()));
}

void EffectOptions::showSettings()
{
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_values.clear();
    for (const EffectSettingRange& s : effectSettings(m_filter->currentText().toStdString())) {
        auto* box = new QDoubleSpinBox();
        box->setObjectName(QString::fromStdString("effect_" + s.name));
        box->setRange(s.low, s.high);
        // A filter's fractional first values show as they are.
        box->setDecimals(s.high - s.low <= 1 || s.initial != std::floor(s.initial) ? 2 : 0);
        box->setKeyboardTracking(false);
        // The filter's own first values (what Apply with nothing tried
        // gives), or one that shows it, which goes to the filter as typed.
        box->setValue(s.initial);
        box->setProperty("touched", s.differsFromFilter);
        const std::string name = s.name;
        QObject::connect(box, &QDoubleSpinBox::valueChanged, [this, box, name](double v) {
            box->setProperty("touched", true);
            showNote();
            tried(name, v);
        });
        m_form->addRow(QString::fromStdString(s.name), box);
        m_values.emplace_back(s.name, box);
    }
    showNote();
}

void EffectOptions::showNote()
{
    std::vector<std::pair<std::string, double>> values;
    for (const auto& [name, box] : m_values)
        values.emplace_back(name, box->value());
    const std::string note = effectUnchangedNote(m_filter->currentText().toStdString(), values);
    m_note->setText(QString::fromStdString(note));
    m_note->setVisible(!note.empty());
}

void EffectOptions::dump(std::ostream& out) const
{
    out << "\"filter\":\"" << m_filter->currentText().toStdString() << "\",\"settings\":{";
    bool first = true;
    for (const auto& [name, box] : m_values) {
        out << (first ? "" : ",") << "\"" << name << "\":" << effectOptionsNumber(box->value());
        first = false;
    }
    // The note's text has no quotes or backslashes.
    out << "},\"note\":\"" << (!m_note->isHidden() ? m_note->text().toStdString() : std::string()) << "\"";
}

} // namespace krHost
