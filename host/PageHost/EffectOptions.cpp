#include "EffectOptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayoutItem>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <utility>

#include "EffectCommands.h"

namespace krHost {

EffectOptions::EffectOptions(Command command) : m_command(std::move(command))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_filter = new QComboBox();
    m_filter->setObjectName(QStringLiteral("effectFilter"));
    for (const std::string& name : effectFilterNames())
        m_filter->addItem(QString::fromStdString(name));
    grid->addWidget(m_filter, 0, 0, 1, 2);
    m_pane = new QWidget();
    m_pane->setObjectName(QStringLiteral("effectArguments"));
    m_form = new QFormLayout(m_pane);
    m_form->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_pane, 1, 0, 1, 2);
    auto* apply = new QPushButton(QStringLiteral("Apply Effect"));
    apply->setObjectName(QStringLiteral("applyEffect"));
    auto* off = new QPushButton(QStringLiteral("Remove Effect"));
    off->setObjectName(QStringLiteral("removeEffect"));
    grid->addWidget(apply, 2, 0);
    grid->addWidget(off, 2, 1);
    QObject::connect(m_filter, &QComboBox::activated, [this](int) { showSettings(); });
    QObject::connect(apply, &QPushButton::clicked, [this] {
        std::vector<std::string> args = {m_filter->currentText().toStdString()};
        // Only what was set here: the rest keep the filter's own values.
        for (const auto& [name, box] : m_values)
            if (box->property("touched").toBool()) {
                args.push_back(name);
                args.push_back(std::to_string(box->value()));
            }
        m_command("effect", args);
    });
    QObject::connect(off, &QPushButton::clicked, [this] {
        m_command("effect", {m_filter->currentText().toStdString(), "off"});
    });
    showSettings();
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
        box->setDecimals(s.high - s.low <= 1 ? 2 : 0);
        box->setKeyboardTracking(false);
        QObject::connect(box, &QDoubleSpinBox::valueChanged,
                         [box](double) { box->setProperty("touched", true); });
        m_form->addRow(QString::fromStdString(s.name), box);
        m_values.emplace_back(s.name, box);
    }
}

} // namespace krHost
