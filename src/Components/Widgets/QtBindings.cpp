/*
 * Ties Qt controls to the arguments of the UI command model, so that a change on one side shows on
 * the other. Where a control takes user input, its constructor loads it from the argument first
 * and connects the Qt signals afterwards, so that loading does not run the slots that write to the
 * model. Later a user action runs through a slot into the argument's value, and the value's
 * message runs through a handler back into the control. List items and icon buttons use an integer
 * value as an event channel instead, filled by short pulses.
 */
#include "Widgets/QtBindings.h"

#include <cmath>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

#include "Base/Linear/Tolerance.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageOps.h"
#include "UICommands/Application.h"
#include "UICommands/ArgumentKinds.h"
#include "UICommands/Arguments.h"
#include "UICommands/ColorValue.h"
#include "UICommands/Environment.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"
#include "Widgets/QtConvert.h"

namespace krUI {

namespace {

// A null entity and an entity without a label both give an empty string, so callers pass optional
// items unchecked.
QString bindingLabelText(const NamedLabeledEntity* entity)
{
    const Label* label = entity ? entity->getLabel() : nullptr;
    return label ? LabelToQString(label) : QString();
}

// Writes the event and then ItemNoEvent, so that a repeated event still
// reaches the value's observers.
void bindingPulse(IntValue* value, EArgumentItemEvent event)
{
    // Callers pass the bare result of a dynamic_cast, so null stands for an argument without an
    // integer value and there is nobody to signal.
    if (!value)
        return;
    // Observers run twice per pulse, once with the event and once with ItemNoEvent, and the value
    // rests at ItemNoEvent. A handler must therefore treat ItemNoEvent as nothing to do, as
    // updateItem does in its default case.
    value->setValue(static_cast<int>(event));
    value->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
}

void bindingAddIcon(QIcon& icon, const DecoratedEntity* entity, IconState::EState state, IconMode::EMode mode,
                    QIcon::Mode qtMode, QIcon::State qtState)
{
    // Combinations without an image file are left out of the icon. Qt then picks from the files
    // that were added, so an entity need not supply each state and mode. The size of -1 by -1
    // gives Qt no size hint.
    const ImageFile* file = entity->getIcon(state, mode);
    if (file && file->getFilename())
        icon.addFile(FilenameToQString(file->getFilename()), QSize(-1, -1), qtMode, qtState);
}

}  // namespace

// Brings x into -180 to 180 if symmetric, else into 0 to 360. Returns false for infinity and NaN
// and leaves x untouched then, so a caller must look at the result before it uses x, or rule such
// numbers out beforehand.
bool normalizeAngle(double& x, bool symmetric)
{
    if (!std::isfinite(x))
        return false;
    double lo = symmetric ? -180.0 : 0.0;
    double hi = lo + 360.0;
    // fmod instead of stepping by 360: huge model values would take
    // forever. Both bounds belong to the interval.
    if (x < lo) {
        // Symmetric -200 lies 20 below lo, so r is 20 and x becomes -180 + 360 - 20 = 160. A
        // remainder of 0 means x is whole turns away from lo and lands on lo itself: plain -360
        // gives 0, not 360.
        double r = std::fmod(lo - x, 360.0);
        x = r == 0.0 ? lo : lo + 360.0 - r;
    } else if (x > hi) {
        // Symmetric 190 lies 10 above hi, so r is 10 and x becomes -170. Whole turns above hi stay
        // at the upper end: plain 720 gives 360, not 0.
        double r = std::fmod(x - hi, 360.0);
        x = r == 0.0 ? hi : lo + r;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Check box

QtToolkitCheckBox::QtToolkitCheckBox(ValueArgument* argument) : QToolButton(nullptr), m_argument(argument)
{
    setCheckable(true);
    setProperty("isCheckButtonStyle", true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(smallControlFont());
    // The button's own text stays empty because paintEvent draws the label itself. Setting it here
    // as well would show the label twice.
    setText(QString());
    m_label = bindingLabelText(argument);
    auto* value = dynamic_cast<BoolValue*>(argument->getValue());
    // An unset value shows as unchecked without being evaluated.
    setChecked(value && value->isSet() ? value->evalBool() : false);
    if (value)
        value->messageSignal.connect(this, &QtToolkitCheckBox::valueModified, m_client);
    argument->enabledSignal.connect(this, &QtToolkitCheckBox::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    QObject::connect(this, &QToolButton::toggled, this, &QtToolkitCheckBox::stateChanged);
}

QtToolkitCheckBox::~QtToolkitCheckBox() = default;

void QtToolkitCheckBox::stateChanged(bool checked)
{
    // The value is looked up through the argument on each call, and a value that is not a
    // BoolValue makes the click a no-op for the model.
    if (auto* value = dynamic_cast<BoolValue*>(m_argument->getValue()))
        value->setValue(checked);
}

void QtToolkitCheckBox::valueModified(Message&)
{
    // Qt emits toggled only when the state really changes. A message caused by stateChanged finds
    // the box already in that state, and the round trip ends here.
    if (auto* value = dynamic_cast<BoolValue*>(m_argument->getValue()))
        setChecked(value->evalBool());
}

void QtToolkitCheckBox::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

void QtToolkitCheckBox::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the label lies on top of the button's background and
    // indicator.
    QToolButton::paintEvent(event);
    if (m_label.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The label is inset by 6 pixels on both sides and centred vertically, whatever the style
    // would do with button text.
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// ---------------------------------------------------------------------------
// Slider

QtToolkitSlider::QtToolkitSlider(ValueArgument* argument) : QSlider(Qt::Horizontal, nullptr), m_argument(argument)
{
    if (auto* value = dynamic_cast<IntValue*>(argument->getValue())) {
        const krLinear::Range1d& range = value->getRange();
        // An unbounded range leaves QSlider's own limits in place. Bounds are cut towards zero, so
        // -2.5 to 7.9 becomes -2 to 7.
        if (range.isBounded())
            setRange(static_cast<int>(std::trunc(range.min())), static_cast<int>(std::trunc(range.max())));
        // This must follow setRange, since QSlider clamps a new value to the limits it has at that
        // moment.
        setValue(value->getValue());
        value->messageSignal.connect(this, &QtToolkitSlider::valueModified, m_client);
    }
    argument->enabledSignal.connect(this, &QtToolkitSlider::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    QObject::connect(this, &QSlider::valueChanged, this, &QtToolkitSlider::onValueChanged);
}

QtToolkitSlider::~QtToolkitSlider() = default;

void QtToolkitSlider::onValueChanged(int v)
{
    if (auto* value = dynamic_cast<IntValue*>(m_argument->getValue()))
        value->setValue(v);
}

void QtToolkitSlider::valueModified(Message&)
{
    // QSlider emits valueChanged only for a different position, so the message that follows
    // onValueChanged moves nothing and starts no loop.
    if (auto* value = dynamic_cast<IntValue*>(m_argument->getValue()))
        setValue(value->getValue());
}

void QtToolkitSlider::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Real-value edit

// Holds key events back from commands while a number is typed.
class RVECKeyEventFilter : public EventFilter {
public:
    explicit RVECKeyEventFilter(void* owner) : EventFilter(owner) {}
    // Filters key events only, and only while active is set. The filter can thus stay registered
    // between edits and cost no more than this test.
    bool isFiltered(Event* event, void*) override { return active && dynamic_cast<KeyEvent*>(event) != nullptr; }
    bool active = false;
};

QtToolkitRVEC::QtToolkitRVEC(ValueArgument* argument, bool tracking)
    : QtRVEC(nullptr), m_argument(argument), m_keyFilter(nullptr), m_tracking(tracking)
{
    setFont(smallControlFont());
    updateWidget();
    // Only a MutableLabel can announce a new text, so a fixed unit label is read once by
    // updateWidget and not watched.
    if (auto* unit = dynamic_cast<const MutableLabel*>(argument->getUnitLabel()))
        unit->messageSignal.connect(this, &QtToolkitRVEC::unitLabelModified, m_client);
    // Angles wrap instead of stopping at the ends.
    if (!isAngle())
        setLimitedInRange(true);
    else
        setLimitedInRange(false);
    if (RealValue* value = realValue())
        value->messageSignal.connect(this, &QtToolkitRVEC::valueModified, m_client);
    // A message of the argument itself reloads label, precision, step, unit and range. A message
    // of the value goes to valueModified, which touches the number alone.
    argument->messageSignal.connect(this, &QtToolkitRVEC::argumentModified, m_client);
    argument->enabledSignal.connect(this, &QtToolkitRVEC::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    setTracking(tracking);
    QObject::connect(this, &QtRVEC::valueChanged, this, &QtToolkitRVEC::onValueChanged);
    QObject::connect(this, &QtRVEC::sliderPressed, this, &QtToolkitRVEC::onSliderPressed);
    QObject::connect(this, &QtRVEC::sliderReleased, this, &QtToolkitRVEC::onSliderReleased);
    QObject::connect(this, &QtRVEC::startEdit, this, &QtToolkitRVEC::onStartEdit);
    QObject::connect(this, &QtRVEC::endEdit, this, &QtToolkitRVEC::onEndEdit);
}

QtToolkitRVEC::~QtToolkitRVEC()
{
    // The filter exists only if an edit was started and the registration succeeded. It refers to
    // this widget as its owner, so it is taken out of the manager before the widget's own
    // reference is dropped.
    if (m_keyFilter) {
        try {
            EventFilterManager::getInstance().unregisterFilter(m_keyFilter);
        } catch (const Error&) {
            // The manager went first; it forgot the filter then.
        }
        m_keyFilter->unref();
    }
}

bool QtToolkitRVEC::isKeyFilterActive() const
{
    return m_keyFilter && m_keyFilter->active;
}

RealValue* QtToolkitRVEC::realValue() const
{
    return dynamic_cast<RealValue*>(m_argument->getValue());
}

bool QtToolkitRVEC::isAngle() const
{
    // The type of the value decides, not its unit or range. Wrapping, the limits mode and the
    // tests for finite angles all hang on this answer.
    return dynamic_cast<AngleValue*>(m_argument->getValue()) != nullptr;
}

bool QtToolkitRVEC::symmetricAngle() const
{
    RealValue* value = realValue();
    if (!value)
        return false;
    // Compares with a tolerance, so a range of -180 to 180 that carries rounding errors still
    // counts as symmetric. Any other range, bounded or not, makes normalizeAngle work in 0 to 360.
    const krLinear::Range1d& r = value->getRange();
    return r.isBounded() && std::fabs(r.min() + 180.0) < krLinear::epsilonTol &&
           std::fabs(r.max() - 180.0) < krLinear::epsilonTol;
}

void QtToolkitRVEC::updateWidget()
{
    RealValue* value = realValue();
    double number = 0.0;
    if (value && value->getRange().isBounded()) {
        setRange(value->getRange().min(), value->getRange().max());
        number = value->evalDouble();
        // An angle that is not finite is shown as 0 here because the control needs some number
        // when it is loaded. valueModified instead keeps the number already shown.
        if (isAngle() && !normalizeAngle(number, symmetricAngle()))
            number = 0.0;
    } else {
        // Without a real value, or with an unbounded one, the control still needs two ends to work
        // between.
        setRange(0.0, 2048.0);
    }
    setText(bindingLabelText(m_argument));
    setPrecision(m_argument->getDisplayPrecision());
    setValue(number);
    // A step of zero or less means the argument names none, and the control keeps the step it has.
    if (m_argument->getStep() > 0)
        setUpperStep(m_argument->getStep());
    if (const Label* unit = m_argument->getUnitLabel())
        setUnitText(LabelToQString(unit));
}

void QtToolkitRVEC::valueModified(Message&)
{
    RealValue* value = realValue();
    if (!value)
        return;
    double number = value->evalDouble();
    // The number is wrapped for display only. The value keeps what the model wrote until the user
    // changes it here.
    if (isAngle() && !normalizeAngle(number, symmetricAngle()))
        return;
    setValue(number);
    update();
}

void QtToolkitRVEC::argumentModified(Message&)
{
    updateWidget();
    update();
}

void QtToolkitRVEC::unitLabelModified(Message&)
{
    if (const Label* unit = m_argument->getUnitLabel())
        setUnitText(LabelToQString(unit));
    update();
}

void QtToolkitRVEC::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

void QtToolkitRVEC::onValueChanged(double x)
{
    RealValue* value = realValue();
    // This test comes before the value is disconnected, so a rejected number leaves the
    // subscription alone. It also means that normalizeAngle below cannot fail.
    if (!value || !std::isfinite(x))
        return;
    if (isAngle()) {
        double n = x;
        // Typing 190 into a symmetric angle gives n = -170. The difference is far above the
        // tolerance, so the control is set to -170, and -170 is also what the value receives.
        normalizeAngle(n, symmetricAngle());
        // The control's setValue emits nothing, so no echo comes back.
        if (std::fabs(n - x) >= krLinear::epsilonTol)
            setValue(n);
        x = n;
    }
    // A typed number has no press and release around it, so the write gets an interaction of its
    // own. During a slider drag onSliderPressed and onSliderReleased bracket the whole series of
    // writes instead.
    bool editing = isEditing();
    if (editing)
        handleInteraction(true);
    // Off the value while writing, so that this write does not come back.
    value->messageSignal.disconnectInstance(static_cast<void*>(this));
    value->setInternalValue(x);
    // Without this the control would miss later changes of the model, so no path may leave the
    // method between the disconnect and here.
    value->messageSignal.connect(this, &QtToolkitRVEC::valueModified, m_client);
    // Uses the state read before the write, so that start and stop stay paired even if the write
    // ends the edit.
    if (editing)
        handleInteraction(false);
}

void QtToolkitRVEC::handleInteraction(bool start)
{
    // The name is looked up afresh for start and for stop. It stays empty if the argument has no
    // real value or the value has no name, and the interaction is still announced.
    krString::CString name;
    if (RealValue* value = realValue())
        if (const Name* n = value->getName())
            name = n->asString();
    // Called from Qt's signals, which an exception must not cross: without
    // an application there is nobody to tell.
    try {
        if (start)
            Application::getInstance().startInteraction(name);
        else
            Application::getInstance().stopInteraction(name);
    } catch (const Error&) {
    }
}

void QtToolkitRVEC::onSliderPressed()
{
    handleInteraction(true);
}

void QtToolkitRVEC::onSliderReleased()
{
    handleInteraction(false);
}

void QtToolkitRVEC::onStartEdit(QWidget*)
{
    // The filter is made at the first edit and reused for later ones, so a control that nobody
    // types into never registers one.
    if (!m_keyFilter) {
        auto* filter = new RVECKeyEventFilter(this);
        filter->ref();
        try {
            // m_keyFilter is set only after this succeeds. On failure it stays null, so the
            // destructor has nothing to unregister and the next edit tries again.
            EventFilterManager::getInstance().registerFilter(filter);
        } catch (const Error&) {
            // No model application, so no commands to keep keys from.
            filter->unref();
            return;
        }
        m_keyFilter = filter;
    }
    m_keyFilter->active = true;
}

void QtToolkitRVEC::onEndEdit(QWidget*)
{
    // The filter is switched off but stays registered, ready for the next edit. It is null here if
    // the registration failed.
    if (m_keyFilter)
        m_keyFilter->active = false;
}

// ---------------------------------------------------------------------------
// Font combo box

QtToolkitFontComboBox::QtToolkitFontComboBox(ValueArgument* argument) : QFontComboBox(nullptr), m_argument(argument)
{
    setEditable(false);
    setMaxVisibleItems(15);
    auto* value = dynamic_cast<TextValue*>(argument->getValue());
    if (value) {
        QString text = value->getValue() ? LabelToQString(value->getValue()) : QString();
        QFont font;
        // The value holds a font as the string that QFont::toString writes. If it is empty or
        // cannot be parsed, the combo box's own font is written to the value, so that both sides
        // start out equal.
        if (!text.isEmpty() && font.fromString(text))
            setCurrentFont(font);
        else
            writeFont(currentFont());
        value->messageSignal.connect(this, &QtToolkitFontComboBox::valueModified, m_client);
    }
    argument->enabledSignal.connect(this, &QtToolkitFontComboBox::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    QObject::connect(this, &QFontComboBox::currentFontChanged, this, &QtToolkitFontComboBox::setCurrentFontInternal);
}

QtToolkitFontComboBox::~QtToolkitFontComboBox() = default;

void QtToolkitFontComboBox::writeFont(const QFont& font)
{
    kr::Reference<TextValue> value(dynamic_cast<TextValue*>(m_argument->getValue()));
    // The text is replaced inside the label that the value already holds. A value without a label
    // gets none, and the choice then stays in the control.
    if (!value || !value->getValue())
        return;
    kr::Reference<Label> label(QStringToLabel(font.toString()));
    label->unref();
    value->getValue()->set(label.get());
    // The label was changed in place, behind the value's back, so the value has to be marked
    // changed explicitly.
    value->markChanged();
}

void QtToolkitFontComboBox::setCurrentFontInternal(const QFont& font)
{
    writeFont(font);
    update();
}

void QtToolkitFontComboBox::valueModified(Message&)
{
    auto* value = dynamic_cast<TextValue*>(m_argument->getValue());
    if (!value || !value->getValue())
        return;
    QFont font;
    // A string that does not parse leaves the current font alone. A font equal to the current one
    // emits no currentFontChanged, which ends the round trip begun by writeFont.
    if (font.fromString(LabelToQString(value->getValue()))) {
        setCurrentFont(font);
        update();
    }
}

void QtToolkitFontComboBox::enableStateModified(bool enabled)
{
    setEnabled(enabled);
    update();
}

// ---------------------------------------------------------------------------
// Image

QtToolkitImage::QtToolkitImage(ImageArgument* argument) : QLabel(nullptr), m_argument(argument)
{
    setProperty("isTolvaneGradientStyle", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFont(smallControlFont());
    // The text shows only for an argument without an image value, because setPixmap replaces a
    // QLabel's text.
    setText(bindingLabelText(argument));
    if (ImageValue* value = argument->getImage()) {
        ImageValueModified(value);
        value->messageSignal.connect(this, &QtToolkitImage::valueModified, m_client);
    }
}

QtToolkitImage::~QtToolkitImage() = default;

void QtToolkitImage::valueModified(Message&)
{
    if (ImageValue* value = m_argument->getImage())
        ImageValueModified(value);
}

void QtToolkitImage::ImageValueModified(const ImageValue* value)
{
    int w = value->getWidth();
    int h = value->getHeight();
    QPixmap pixmap;
    const unsigned char* data = value->getImageData();
    int bpp = value->getBytesPerPixel();
    // The loop below knows one to four bytes per pixel. Anything else, missing data or an empty
    // size goes to the blank pixmap.
    if (data && w > 0 && h > 0 && bpp >= 1 && bpp <= 4) {
        // Other pixel sizes are widened to four bytes: grey, grey and
        // alpha, or opaque colour.
        krImage::TypedImage<krImage::Byte4> image;
        image.resize(w, h);
        krImage::Byte4* out = image.pixels();
        // The count is kept in 64 bits: 50000 by 50000 pixels are 2.5 billion, more than a 32-bit
        // int holds. The index runs straight through the data, so rows must follow each other
        // without padding.
        for (int64_t i = 0, n = int64_t(w) * h; i < n; ++i) {
            const unsigned char* p = data + i * bpp;
            switch (bpp) {
            case 1: out[i] = {p[0], p[0], p[0], 255}; break;
            // Grey 10 with alpha 128 becomes 10, 10, 10, 128.
            case 2: out[i] = {p[0], p[0], p[0], p[1]}; break;
            case 3: out[i] = {p[0], p[1], p[2], 255}; break;
            default: out[i] = {p[0], p[1], p[2], p[3]}; break;
            }
        }
        // Format_ARGB32 is a 32-bit number with blue in its lowest byte, so on a little-endian
        // machine the bytes must lie as blue, green, red, alpha.
        krImage::imageSwapRedBlue(image);
        // The QImage only borrows the pixels of image. The mirrored copy and the pixmap made from
        // it own theirs, so nothing points into image when it goes at the end of the block.
        QImage wrapped(reinterpret_cast<const uchar*>(image.pixels()), w, h, w * 4, QImage::Format_ARGB32);
        // Rows run from the bottom up.
        pixmap = QPixmap::fromImage(wrapped.mirrored(false, true));
    } else {
        // Keeps the size the value states, with negative sizes cut to 0, so that a missing image
        // shows as a white area of the right extent.
        pixmap = QPixmap(std::max(w, 0), std::max(h, 0));
        pixmap.fill(Qt::white);
    }
    setPixmap(pixmap);
    setAlignment(Qt::AlignCenter);
}

// ---------------------------------------------------------------------------
// Colour well

namespace {

ValueArgument* colorWellArgument(GroupOfArguments* group, int index)
{
    Arguments* list = group->getArguments();
    // A group may hold fewer arguments than the well looks for. A missing one and one that is not
    // a ValueArgument both come back as null, and the well then does without it.
    if (!list || index >= list->getNumArguments())
        return nullptr;
    return dynamic_cast<ValueArgument*>(list->getArgument(index));
}

}  // namespace

QtToolkitColorWell::QtToolkitColorWell(GroupOfArguments* group) : QtColorWell(nullptr), m_argument(group)
{
    // The order in the group carries the meaning: the colour comes first and the flag that reports
    // a press second.
    ValueArgument* colorArgument = colorWellArgument(group, 0);
    if (ValueArgument* click = colorWellArgument(group, 1))
        m_clickValue = dynamic_cast<BoolValue*>(click->getValue());
    setLabel(bindingLabelText(group));
    if (auto* color = colorArgument ? dynamic_cast<ColorValue*>(colorArgument->getValue()) : nullptr) {
        color->messageSignal.connect(this, &QtToolkitColorWell::colorModified, m_client);
        QColor c;
        UIQtUtil::getQColorFromColorValue(color, c, true);
        setColor(c);
    }
    group->enabledSignal.connect(this, &QtToolkitColorWell::enableStateModified, m_client);
    setEnabled(group->isEnabled());
    QObject::connect(this, &QPushButton::pressed, this, &QtToolkitColorWell::colorWellClicked);
}

QtToolkitColorWell::~QtToolkitColorWell() = default;

void QtToolkitColorWell::colorModified(Message& m)
{
    // The colour is taken from the message's sender, so the group need not be searched again.
    // Messages from any other kind of entity are ignored.
    auto* color = dynamic_cast<const ColorValue*>(m.getEntity());
    if (!color)
        return;
    QColor c;
    UIQtUtil::getQColorFromColorValue(color, c, true);
    setColor(c);
}

void QtToolkitColorWell::colorWellClicked()
{
    if (!m_clickValue)
        return;
    // The flag goes up and straight down again, so that the next press is a change once more.
    // Observers have to act on true, as the flag does not stay set.
    m_clickValue->setValue(true);
    m_clickValue->setValue(false);
}

void QtToolkitColorWell::enableStateModified(bool enabled)
{
    setEnabled(enabled);
    update();
}

// ---------------------------------------------------------------------------
// Combo box

QtToolkitComboBox::QtToolkitComboBox(EnumArgument* argument) : QtComboBox(nullptr), m_argument(argument)
{
    if (argument->getLabel())
        setLabel(LabelToQString(argument->getLabel()));
    setFont(smallControlFont());
    // Items are added in the order of the choices, so that a row in the combo box is also the
    // index changed hands to select.
    for (int i = 0; i < argument->getNumChoices(); ++i)
        addItem(QIcon(), bindingLabelText(argument->getItem(i)));
    // This must follow the loop, since an index is only accepted once its item exists.
    setCurrentIndex(argument->getSelectedItem());
    if (IntValue* selection = argument->getSelectedValue())
        selection->messageSignal.connect(this, &QtToolkitComboBox::valueModified, m_client);
    argument->enabledSignal.connect(this, &QtToolkitComboBox::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    // activated comes only from the user and not from setCurrentIndex, so valueModified can move
    // the selection without writing it back.
    QObject::connect(this, &QComboBox::activated, this, &QtToolkitComboBox::changed);
    QObject::connect(this, &QtComboBox::popupStateChanged, this, &QtToolkitComboBox::popuped);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaxVisibleItems(15);
}

QtToolkitComboBox::~QtToolkitComboBox() = default;

void QtToolkitComboBox::changed(int index)
{
    if (index >= 0 && index < m_argument->getNumChoices())
        m_argument->select(index);
    update();
}

void QtToolkitComboBox::popuped(bool)
{
    update();
}

void QtToolkitComboBox::valueModified(Message&)
{
    setCurrentIndex(m_argument->getSelectedItem());
    update();
}

void QtToolkitComboBox::enableStateModified(bool enabled)
{
    setEnabled(enabled);
    update();
}

// ---------------------------------------------------------------------------
// List box and its items

QtToolkitListBoxItem::QtToolkitListBoxItem(ArgumentItem* item, QtListBox* owner) : QtListBoxItem(owner), m_item(item)
{
    setText(bindingLabelText(item));
    QIcon icon;
    // The default images serve the On state and the alternate images the Off state, each with a
    // normal and a highlighted variant.
    bindingAddIcon(icon, item, IconState::Normal, IconMode::Default, QIcon::Normal, QIcon::On);
    bindingAddIcon(icon, item, IconState::Highlight, IconMode::Default, QIcon::Active, QIcon::On);
    bindingAddIcon(icon, item, IconState::Normal, IconMode::Alternate, QIcon::Normal, QIcon::Off);
    bindingAddIcon(icon, item, IconState::Highlight, IconMode::Alternate, QIcon::Active, QIcon::Off);
    setItemIcon(icon);
    setEditable(false);
    setSelectable(true);
    if (Value* value = item->getValue())
        value->messageSignal.connect(this, &QtToolkitListBoxItem::valueModified, m_client);
    // Takes over an event the value already holds, since no message will come for it.
    updateItem();
}

QtToolkitListBoxItem::~QtToolkitListBoxItem() = default;

void QtToolkitListBoxItem::valueModified(Message&)
{
    updateItem();
}

void QtToolkitListBoxItem::updateItem()
{
    auto* value = dynamic_cast<IntValue*>(m_item->getValue());
    if (!value)
        return;
    // The model can drive the item by writing events into its value. Each case first checks the
    // present state, so the pulses that the list box itself sends for a user action find the work
    // done and change nothing.
    switch (static_cast<EArgumentItemEvent>(value->getValue())) {
    case EArgumentItemEvent::ItemSelected:
    case EArgumentItemEvent::ItemDoubleClicked:
        if (!isSelected())
            selectItem();
        break;
    case EArgumentItemEvent::ItemUnselected:
        if (isSelected())
            unselectItem();
        break;
    case EArgumentItemEvent::ItemChecked:
        if (!isChecked())
            setChecked(true);
        break;
    case EArgumentItemEvent::ItemUnchecked:
        if (isChecked())
            setChecked(false);
        break;
    default:
        break;
    }
}

bool QtToolkitListBoxItem::isSelected() const
{
    return getOwner() && getOwner()->isItemSelected(this);
}

void QtToolkitListBoxItem::selectItem()
{
    QtListBox* owner = getOwner();
    // Without an owner, or with an index below zero, the selection stays as it is.
    int row = owner ? owner->getItemIndex(this) : -1;
    if (row >= 0)
        owner->setCurrentIndex(row);
}

void QtToolkitListBoxItem::unselectItem()
{
    // The list box has one current row, so clearing it unselects this item. updateItem calls this
    // only while the item is selected, or another item's selection would be lost.
    if (QtListBox* owner = getOwner())
        owner->setCurrentIndex(-1);
}

QtToolkitListBox::QtToolkitListBox(EnumArgument* argument) : QtListBox(nullptr), m_argument(argument)
{
    if (argument->getLabel())
        setLabel(LabelToQString(argument->getLabel()));
    for (int i = 0; i < argument->getNumChoices(); ++i)
        addItem(new QtToolkitListBoxItem(argument->getItem(i), this));
    // Set after all items are in, so that the argument's selection overrides whatever the items'
    // own values asked for while they were built.
    setCurrentIndex(argument->getSelectedItem());
    if (IntValue* selection = argument->getSelectedValue())
        selection->messageSignal.connect(this, &QtToolkitListBox::valueModified, m_client);
    argument->enabledSignal.connect(this, &QtToolkitListBox::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    QObject::connect(this, &QtListBox::itemActivated, this, &QtToolkitListBox::currentChanged);
    QObject::connect(this, &QtListBox::itemDoubleClicked, this, &QtToolkitListBox::onItemDoubleClicked);
    QObject::connect(this, &QtListBox::itemChecked, this, &QtToolkitListBox::onItemChecked);
    QObject::connect(this, &QtListBox::frameAnimate, this, &QtToolkitListBox::listBoxAnimated);
}

QtToolkitListBox::~QtToolkitListBox() = default;

IntValue* QtToolkitListBox::getValueFromIndex(const QModelIndex& index) const
{
    // An invalid index is normal here: previous is invalid when nothing was selected before. Null
    // tells the callers to skip that side.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return nullptr;
    auto* item = dynamic_cast<QtToolkitListBoxItem*>(getItem(index.row()));
    if (!item)
        return nullptr;
    return dynamic_cast<IntValue*>(item->getArgumentItem()->getValue());
}

void QtToolkitListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The old item hears that it is unselected before the new one hears that it is selected, so
    // observers never see two selected items through these events.
    if (IntValue* old = getValueFromIndex(previous)) {
        old->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
        bindingPulse(old, EArgumentItemEvent::ItemUnselected);
    }
    if (IntValue* now = getValueFromIndex(current)) {
        // The argument is updated before the pulse, so an observer of ItemSelected already reads
        // the new selection from it.
        m_argument->select(current.row());
        now->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
        bindingPulse(now, EArgumentItemEvent::ItemSelected);
    }
}

void QtToolkitListBox::onItemDoubleClicked(const QModelIndex& index)
{
    if (IntValue* value = getValueFromIndex(index)) {
        // Resets the value first, in case it still holds this very event from another writer. The
        // pulse is then a change in any case.
        value->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
        bindingPulse(value, EArgumentItemEvent::ItemDoubleClicked);
    }
}

void QtToolkitListBox::onItemChecked(const QModelIndex& index, bool checked)
{
    if (IntValue* value = getValueFromIndex(index)) {
        value->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
        bindingPulse(value, checked ? EArgumentItemEvent::ItemChecked : EArgumentItemEvent::ItemUnchecked);
    }
}

void QtToolkitListBox::listBoxAnimated()
{
    update();
}

void QtToolkitListBox::valueModified(Message&)
{
    setCurrentIndex(m_argument->getSelectedItem());
    update();
}

void QtToolkitListBox::enableStateModified(bool enabled)
{
    setEnabled(enabled);
    update();
}

// ---------------------------------------------------------------------------
// Segmented control

QtToolkitSegmentedControl::QtToolkitSegmentedControl(EnumArgument* argument)
    : QFrame(nullptr), m_argument(argument), m_group(nullptr)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::WheelFocus);
    m_group = new QButtonGroup(this);
    // Exclusive means that checking one button unchecks the others, so valueModified only has to
    // check the right one.
    m_group->setExclusive(true);
    // Zero columns stands for a single row of any length. The three segmented kinds ask for a grid
    // with a fixed number of columns.
    int columns = 0;
    switch (argument->getEnumArgumentKind()) {
    case EEnumArgumentKind::Segmented1: columns = 1; break;
    case EEnumArgumentKind::Segmented2: columns = 2; break;
    case EEnumArgumentKind::Segmented3: columns = 3; break;
    default: break;
    }
    QHBoxLayout* row = nullptr;
    QGridLayout* grid = nullptr;
    if (columns == 0) {
        row = new QHBoxLayout(this);
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
    } else {
        grid = new QGridLayout(this);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(1);
        grid->setContentsMargins(0, 0, 0, 0);
    }
    for (int i = 0; i < argument->getNumChoices(); ++i) {
        ArgumentItem* choice = argument->getItem(i);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ExclusiveParamButton"));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button's id is the index of its choice. buttonPressed passes it to select, and
        // valueModified finds the button by it.
        m_group->addButton(button, i);
        const ImageFile* icon = choice->getIcon(IconState::Normal, IconMode::Default);
        // An icon takes the place of the label, which is used only if there is no image file.
        if (icon && icon->getFilename()) {
            QIcon qicon;
            qicon.addFile(FilenameToQString(icon->getFilename()), QSize(-1, -1), QIcon::Normal, QIcon::Off);
            button->setIcon(qicon);
        } else if (choice->getLabel()) {
            button->setText(LabelToQString(choice->getLabel()));
        }
        if (choice->getToolTip())
            button->setToolTip(LabelToQString(choice->getToolTip()));
        // Just one of row and grid exists. The grid is filled row by row: with 3 columns choice 4
        // goes to row 1, column 1. With zero columns row is set, so the division is not reached.
        if (row)
            row->addWidget(button);
        else
            grid->addWidget(button, i / columns, i % columns);
    }
    // A selection that matches no id gives null, and the control then starts with no button
    // checked.
    if (QAbstractButton* selected = m_group->button(argument->getSelectedItem()))
        selected->setChecked(true);
    if (IntValue* selection = argument->getSelectedValue())
        selection->messageSignal.connect(this, &QtToolkitSegmentedControl::valueModified, m_client);
    argument->enabledSignal.connect(this, &QtToolkitSegmentedControl::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    // idClicked follows clicks and not setChecked, so a selection set by the model is not sent
    // back to it.
    QObject::connect(m_group, &QButtonGroup::idClicked, this, &QtToolkitSegmentedControl::buttonPressed);
}

QtToolkitSegmentedControl::~QtToolkitSegmentedControl() = default;

void QtToolkitSegmentedControl::buttonPressed(int id)
{
    if (id >= 0 && id < m_argument->getNumChoices())
        m_argument->select(id);
}

void QtToolkitSegmentedControl::valueModified(Message&)
{
    if (QAbstractButton* button = m_group->button(m_argument->getSelectedItem()))
        button->setChecked(true);
}

void QtToolkitSegmentedControl::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Push and icon buttons

QtToolkitPushButton::QtToolkitPushButton(ArgumentItem* item) : QToolButton(nullptr), m_argument(item), m_clicks(0)
{
    setObjectName(QStringLiteral("QtToolkitPushButton"));
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (item->getLabel())
        setText(LabelToQString(item->getLabel()));
    item->enabledSignal.connect(this, &QtToolkitPushButton::enableStateModified, m_client);
    setEnabled(item->isEnabled());
    QObject::connect(this, &QToolButton::clicked, this, &QtToolkitPushButton::onClicked);
}

QtToolkitPushButton::~QtToolkitPushButton() = default;

void QtToolkitPushButton::onClicked()
{
    // The value receives a running count, 1 for the first click and 2 for the next, so each click
    // is a change and needs no reset as bindingPulse does.
    ++m_clicks;
    if (auto* value = dynamic_cast<IntValue*>(m_argument->getValue()))
        value->setValue(m_clicks);
}

void QtToolkitPushButton::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

QtToolkitIconButton::QtToolkitIconButton(ButtonArgument* argument) : QtIconButton(nullptr), m_argument(argument)
{
    setText(bindingLabelText(argument));
    QIcon icon;
    const IconState::EState states[] = {IconState::Normal, IconState::Highlight, IconState::Active};
    const IconMode::EMode modes[] = {IconMode::Default, IconMode::Alternate};
    // Tries all six pairs of mode and state. Pairs without an image file add nothing, and if none
    // has one the button is left without an icon.
    for (IconMode::EMode mode : modes)
        for (IconState::EState state : states)
            bindingAddIcon(icon, argument, state, mode, UIQtUtil::getQtIconMode(state), UIQtUtil::getQtIconState(mode));
    if (!icon.isNull())
        setIcon(icon);
    argument->enabledSignal.connect(this, &QtToolkitIconButton::enableStateModified, m_client);
    setEnabled(argument->isEnabled());
    QObject::connect(this, &QtIconButton::clicked, this, &QtToolkitIconButton::onClicked);
    QObject::connect(this, &QtIconButton::doubleClicked, this, &QtToolkitIconButton::onDoubleClicked);
}

QtToolkitIconButton::~QtToolkitIconButton() = default;

void QtToolkitIconButton::onClicked(int)
{
    // The value only signals the click. It is back at ItemNoEvent when this returns, so it cannot
    // be read later as the button's state.
    bindingPulse(dynamic_cast<IntValue*>(m_argument->getValue()), EArgumentItemEvent::ItemSelected);
}

void QtToolkitIconButton::onDoubleClicked()
{
    bindingPulse(dynamic_cast<IntValue*>(m_argument->getValue()), EArgumentItemEvent::ItemDoubleClicked);
}

void QtToolkitIconButton::enableStateModified(bool enabled)
{
    setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Group box

QtToolkitGroupBox::QtToolkitGroupBox(GroupOfArguments* group, bool collapsible)
    : QtGroupBox(nullptr, collapsible), m_argument(group)
{
    if (const Label* label = group->getLabel()) {
        setTitle(LabelToQString(label));
        // The title follows the label only if the group had a MutableLabel when the box was made.
        if (auto* mutableLabel = dynamic_cast<const MutableLabel*>(label))
            mutableLabel->messageSignal.connect(this, &QtToolkitGroupBox::labelChanged, m_client);
    }
    updateIcon();
    group->messageSignal.connect(this, &QtToolkitGroupBox::contentModified, m_client);
}

QtToolkitGroupBox::~QtToolkitGroupBox() = default;

void QtToolkitGroupBox::updateIcon()
{
    const ImageFile* file = m_argument->getIcon(IconState::Normal, IconMode::Default);
    // Without an image file the box keeps the icon it has.
    if (!file || !file->getFilename())
        return;
    QIcon icon;
    icon.addFile(FilenameToQString(file->getFilename()), QSize(-1, -1), QIcon::Normal, QIcon::Off);
    setIcon(icon);
}

void QtToolkitGroupBox::labelChanged(Message& m)
{
    // The new text comes from the label that sent the message, so the group is not asked again.
    if (auto* label = dynamic_cast<const Label*>(m.getEntity())) {
        setTitle(LabelToQString(label));
        update();
    }
}

void QtToolkitGroupBox::contentModified(Message& m)
{
    // The group sends messages for other reasons too. Only an icon change concerns the box itself.
    if (m.getType() == Message::Icon)
        updateIcon();
}

}  // namespace krUI
