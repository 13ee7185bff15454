/*
 * Builds the colour dialog and keeps its controls agreeing on one colour. A change to the sliders,
 * the fields or the name goes through its own handler to showColour, which stores the colour and
 * writes it to the other controls. Those writes raise change signals in turn, so m_showing is set
 * while they run and the signals are ignored. Text that is no colour reaches only the message and
 * the OK button.
 */
#include "ColourPanel.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QString>

#include "Widgets/QtButtons.h"

namespace krHost {

// An invalid start colour becomes black.
ColourPanel::ColourPanel(QWidget* parent, const QColor& start, const QString& title)
    : QDialog(parent), m_colour(start.isValid() ? start.toRgb() : QColor(Qt::black))
{
    setObjectName(QStringLiteral("colourPanel"));
    setWindowTitle(title);
    // The panel has no control for opacity, so the colour is made opaque here and again in
    // showColour.
    m_colour.setAlpha(255);
    auto* grid = new QGridLayout(this);
    m_old = new QtColorWell(this);
    m_old->setObjectName(QStringLiteral("colourOld"));
    m_old->setLabel(QStringLiteral("Old"));
    // Set only here: showColour leaves this well alone, so it can give the starting colour back at
    // any time.
    m_old->setColor(m_colour);
    m_old->setMinimumSize(64, 32);
    m_well = new QtColorWell(this);
    m_well->setObjectName(QStringLiteral("colourWell"));
    m_well->setLabel(QStringLiteral("New"));
    m_well->setMinimumSize(64, 32);
    grid->addWidget(m_old, 0, 0);
    grid->addWidget(m_well, 0, 1, 1, 2);
    // The old colour, clicked, comes back.
    QObject::connect(m_old, &QPushButton::clicked, this, [this] { showColour(m_old->getColor(), nullptr); });
    auto slider = [&](const char* name, const char* label, int top, int row) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, top);
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        grid->addWidget(s, row, 1, 1, 2);
        QObject::connect(s, &QSlider::valueChanged, this, [this] { fromHsv(); });
        return s;
    };
    // Hue is an angle and 360 would be the red of 0 again, so the slider ends at 359.
    m_hue = slider("colourHue", "Hue", 359, 1);
    m_saturation = slider("colourSaturation", "Saturation", 255, 2);
    m_value = slider("colourValue", "Value", 255, 3);
    auto field = [&](const char* name, const char* label, int row) {
        auto* f = new QSpinBox(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setRange(0, 255);
        // Without this, typing 128 would pass 1 and 12 through fromRgb on the way.
        f->setKeyboardTracking(false);
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        grid->addWidget(f, row, 1, 1, 2);
        QObject::connect(f, &QSpinBox::valueChanged, this, [this] { fromRgb(); });
        return f;
    };
    m_red = field("colourRed", "Red", 4);
    m_green = field("colourGreen", "Green", 5);
    m_blue = field("colourBlue", "Blue", 6);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("colourName"));
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 7, 0);
    grid->addWidget(m_name, 7, 1, 1, 2);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("colourProblem"));
    grid->addWidget(m_problem, 8, 0, 1, 3);
    QObject::connect(m_name, &QLineEdit::textEdited, this, [this] { fromName(); });
    // This signal also comes for text set by code, which textEdited leaves out; the test skips the
    // text showColour writes itself.
    QObject::connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (!m_showing)
            fromName();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("colourOk"));
    grid->addWidget(buttons, 9, 0, 1, 3);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes last because it writes to every control, the OK button included.
    showColour(m_colour, nullptr);
}

std::optional<QColor> ColourPanel::choose(QWidget* parent, const QColor& start, const QString& title)
{
    ColourPanel panel(parent, start, title);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    return panel.colour();
}

// The from argument names a whole group by its first control: m_hue stands for the three sliders
// and m_red for the three fields. Null refreshes them all.
void ColourPanel::showColour(const QColor& colour, QObject* from)
{
    // Has to be set before the first setValue, which signals at once: fromHsv would otherwise mix
    // the new hue with the old saturation and value and overwrite the colour.
    m_showing = true;
    m_colour = colour.toRgb();
    m_colour.setAlpha(255);
    m_well->setColor(m_colour);
    // Sliders being moved are not written back, as the colour may not hold their positions: at
    // value 0 everything is black, and saturation would drop to 0.
    if (from != m_hue) {
        // A grey has no hue of its own: the slider keeps where it was.
        int h = 0, s = 0, v = 0;
        m_colour.getHsv(&h, &s, &v);
        if (h >= 0)
            m_hue->setValue(h);
        m_saturation->setValue(s);
        m_value->setValue(v);
    }
    if (from != m_red) {
        m_red->setValue(m_colour.red());
        m_green->setValue(m_colour.green());
        m_blue->setValue(m_colour.blue());
    }
    if (from != m_name)
        m_name->setText(m_colour.name(QColor::HexRgb));
    // Any good colour ends an earlier complaint about the name, whichever control it came from.
    m_problem->clear();
    m_ok->setEnabled(true);
    m_showing = false;
}

void ColourPanel::fromHsv()
{
    if (!m_showing)
        showColour(QColor::fromHsv(m_hue->value(), m_saturation->value(), m_value->value()), m_hue);
}

void ColourPanel::fromRgb()
{
    if (!m_showing)
        showColour(QColor(m_red->value(), m_green->value(), m_blue->value()), m_red);
}

void ColourPanel::fromName()
{
    const QString text = m_name->text().trimmed();
    const QColor named = QColor::fromString(text);
    // Half-typed names land here as well: "#123" is a colour, "#1234" is not. The last good colour
    // stays stored and shown, but OK is off until a good one follows.
    if (!named.isValid()) {
        m_problem->setText(QStringLiteral("\"%1\" is no colour: give #rrggbb or a colour's name").arg(text));
        m_ok->setEnabled(false);
        return;
    }
    showColour(named, m_name);
}

} // namespace krHost
