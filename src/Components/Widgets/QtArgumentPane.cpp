/*
 * Shows a pane's arguments as a column of widgets and keeps the column in step with the model. An
 * update starts a new pass, compares each list it walks with the one seen last, makes widgets for
 * new arguments, descends into groups, and finally removes the widgets of dropped arguments that
 * no list holds any more. m_realized ties arguments to their widgets, while m_layout and m_index
 * say where the next widget goes. When the pane gets another argument, everything is discarded and
 * built anew.
 */
#include "Widgets/QtArgumentPane.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Base/Utility/Vector.h"
#include "UICommands/ArgumentKinds.h"
#include "UICommands/ArgumentPane.h"
#include "UICommands/Arguments.h"
#include "Widgets/QtBindings.h"
#include "Widgets/QtConvert.h"

namespace krUI {

QtArgumentPane::QtArgumentPane(ArgumentPane* pane)
    : QtWidget(nullptr), m_pane(pane), m_layout(nullptr), m_pass(0), m_index(-1), m_fixedWidth(170)
{
    setWidgetName("QtArgumentPane");
    realize();
    pane->argumentChangedSignal.connect(this, &QtArgumentPane::contentModified, signalClient);
}

QtArgumentPane::~QtArgumentPane() = default;

QWidget* QtArgumentPane::widgetOf(Argument* argument) const
{
    auto it = m_realized.find(argument);
    return it == m_realized.end() ? nullptr : it->second.widget.data();
}

bool QtArgumentPane::contains(Argument* argument) const
{
    return m_realized.contains(argument);
}

// Needs a pane without a layout, since Qt ignores setLayout on a widget that already has one;
// contentModified deletes the old layout before it calls this.
void QtArgumentPane::realize()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_layout = layout;
    setLayout(layout);
    // The first fill runs before the stretch exists, so widgets are simply appended. The stretch
    // then closes the column, and later updates insert above it.
    updateArgument();
    if (Argument* argument = m_pane->getArgument())
        argument->messageSignal.connect(this, &QtArgumentPane::contentModified, signalClient);
    layout->addStretch(0);
}

void QtArgumentPane::updateArgument()
{
    // Records touched from here on carry the new number, which lets removeStale tell them from
    // leftovers.
    ++m_pass;
    m_dropped.clear();
    if (auto* group = m_pane->getArgument() ? m_pane->getArgument()->asGroupOfArguments() : nullptr) {
        m_layout = static_cast<QBoxLayout*>(layout());
        walkLevel(group->getArguments(), m_top, false);
    } else {
        // With no group to show, every record is dropped; none carries the new pass number, so
        // removeStale clears them all.
        m_top = Level();
        for (auto it = m_realized.begin(); it != m_realized.end(); ++it)
            m_dropped.push_back(it->first);
    }
    removeStale();
    // No walk is under way any more; -1 makes insertionIndex choose the end of the column.
    m_index = -1;
}

// Brings level in line with list. Where fresh is set, level is empty, so head and tail are 0 and
// every argument is realized. A null list counts as empty and drops all that was seen.
void QtArgumentPane::walkLevel(Arguments* list, Level& level, bool fresh)
{
    const int n = list ? list->getNumArguments() : 0;
    const int oldN = int(level.seen.size());
    // The unchanged head and tail keep their widgets; only the middle changed.
    int head = 0;
    while (head < n && head < oldN && list->getArgument(head) == level.seen[head])
        ++head;
    // The tail may not overlap the head in either list. From A, B, C, D to A, X, C, D head is 1
    // and tail is 2, so B is dropped and X is the whole middle.
    int tail = 0;
    while (tail < n - head && tail < oldN - head && list->getArgument(n - 1 - tail) == level.seen[oldN - 1 - tail])
        ++tail;
    const int oldEnd = oldN - tail;
    for (int j = head; j < oldEnd; ++j) {
        // Only noted here: the argument may turn up again in the new middle or in another list,
        // which is known after the walk.
        if (level.seen[j])
            m_dropped.push_back(level.seen[j]);
        if (level.kind[j] != Level::Widget)
            --level.special;
    }
    // seen and kind run in parallel, so each erase and insert must be made on both.
    level.seen.erase(level.seen.begin() + head, level.seen.begin() + oldEnd);
    level.kind.erase(level.kind.begin() + head, level.kind.begin() + oldEnd);
    const int end = n - tail;
    std::vector<Argument*> middle;
    middle.reserve(size_t(end - head));
    for (int i = head; i < end; ++i)
        middle.push_back(list->getArgument(i));
    level.seen.insert(level.seen.begin() + head, middle.begin(), middle.end());
    level.kind.insert(level.kind.begin() + head, size_t(end - head), uint8_t(Level::None));

    // m_index must be set before the argument is realized, because insertionIndex places the
    // widget by it.
    auto visit = [&](int i) {
        m_index = i;
        Argument* argument = level.seen[i];
        const uint8_t before = level.kind[i];
        if (fresh)
            realizeArgument(argument);
        else
            updateArgument(argument);
        const uint8_t after = kindOf(argument);
        level.kind[i] = after;
        // special counts the entries that are not plain widgets. From None to Widget adds 0 - 1
        // and lowers it by one; from None to Group adds 1 - 1 and leaves it.
        level.special += int(after != Level::Widget) - int(before != Level::Widget);
    };
    // Counted as None until visited.
    level.special += end - head;
    // With three plain widgets and one new argument, special is 0 + 1 and the middle is 1 long, so
    // a single visit is enough.
    if (level.special == end - head) {
        // Nothing special outside the middle: only the middle is walked.
        for (int i = head; i < end; ++i)
            visit(i);
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (i >= head && i < end) {
            visit(i);
        } else if (level.kind[i] == Level::Group) {
            m_index = i;
            // An unchanged group may have changed inside, so it is walked although its own place
            // is the same.
            updateArgument(static_cast<GroupOfArguments*>(level.seen[i]));
        } else if (level.kind[i] == Level::None) {
            // Arguments without widgets are tried again at every update.
            visit(i);
        }
    }
}

uint8_t QtArgumentPane::kindOf(Argument* argument) const
{
    auto it = argument ? m_realized.find(argument) : m_realized.end();
    if (it == m_realized.end())
        return Level::None;
    return it->second.group ? Level::Group : Level::Widget;
}

void QtArgumentPane::removeStale()
{
    // Worklist: a group that goes takes what its box held along.
    for (int k = 0; k < m_dropped.size(); ++k) {
        // Dropped pointers serve as lookup keys and are not dereferenced, here or in removeItem,
        // so the argument itself need not exist any more.
        Argument* argument = m_dropped[k];
        auto it = m_realized.find(argument);
        // An equal pass means the argument was visited again after it was dropped. From A, B, C to
        // A, C, B both B and C are dropped, then visited as the new middle, and keep their
        // widgets.
        if (it == m_realized.end() || it->second.pass == m_pass)
            continue;
        // Still held by an unchanged part of another list.
        if (heldBy(m_top, argument))
            continue;
        // The inner arguments must be queued before removeItem erases the record that lists them.
        // They are tested in turn, so one that is still held elsewhere keeps its record.
        for (Argument* inner : it->second.level.seen)
            if (inner)
                m_dropped.push_back(inner);
        removeItem(argument);
    }
    m_dropped.clear();
}

// Searches the level and, through their records, the groups nested in it. Unchanged plain widgets
// are not visited and keep an old pass number, so the pass alone cannot show that they are in use.
bool QtArgumentPane::heldBy(const Level& level, const Argument* argument) const
{
    for (size_t i = 0; i < level.seen.size(); ++i) {
        if (level.seen[i] == argument)
            return true;
        if (level.kind[i] == Level::Group) {
            auto it = m_realized.find(level.seen[i]);
            if (it != m_realized.end() && heldBy(it->second.level, argument))
                return true;
        }
    }
    return false;
}

void QtArgumentPane::updateArgument(Argument* argument)
{
    if (!argument)
        return;
    auto it = m_realized.find(argument);
    if (it != m_realized.end()) {
        // Marks the record as in use before the group's contents are walked.
        it->second.pass = m_pass;
        if (GroupOfArguments* group = it->second.group)
            updateArgument(group);
    } else {
        realizeArgument(argument);
    }
}

void QtArgumentPane::updateArgument(GroupOfArguments* group)
{
    EGroupOfArgumentsControlHint hint = group->getArgumentsControlHint();
    // These two kinds are shown by one widget with no inner layout, so there is nothing to walk.
    if (hint == EGroupOfArgumentsControlHint::ColorControl || hint == EGroupOfArgumentsControlHint::ColorWell)
        return;
    auto* box = qobject_cast<QtGroupBox*>(widgetOf(group));
    if (!box)
        return;
    box->innerLayout()->setContentsMargins(0, 0, 0, 0);
    walkGroup(group, box->innerLayout(), false);
}

void QtArgumentPane::walkGroup(GroupOfArguments* group, QBoxLayout* inner, bool fresh)
{
    // Nested groups overwrite both members. Without restoring them, the arguments after this group
    // would be inserted into its box.
    QBoxLayout* savedLayout = m_layout;
    int savedIndex = m_index;
    m_layout = inner;
    // Taken out while it is walked: realizing its arguments adds entries.
    Level level;
    if (!fresh) {
        auto it = m_realized.find(group);
        if (it != m_realized.end())
            level = std::move(it->second.level);
    }
    walkLevel(group->getArguments(), level, fresh);
    // Looked up again because the walk may have added records since the first find.
    auto it = m_realized.find(group);
    if (it != m_realized.end())
        it->second.level = std::move(level);
    m_layout = savedLayout;
    m_index = savedIndex;
}

// The first matching type wins. An argument of another type gets no widget and no record, so its
// kind stays None.
void QtArgumentPane::realizeArgument(Argument* argument)
{
    if (!argument)
        return;
    if (auto* group = argument->asGroupOfArguments())
        realizeArgument(group);
    else if (auto* value = dynamic_cast<ValueArgument*>(argument))
        realizeArgument(value);
    else if (auto* choice = dynamic_cast<EnumArgument*>(argument))
        realizeArgument(choice);
    else if (auto* label = dynamic_cast<LabelArgument*>(argument))
        realizeArgument(label);
    else if (auto* image = dynamic_cast<ImageArgument*>(argument))
        realizeArgument(image);
    else if (auto* button = dynamic_cast<ButtonArgument*>(argument))
        realizeArgument(button);
}

void QtArgumentPane::realizeArgument(ValueArgument* argument)
{
    QWidget* widget;
    switch (argument->getDisplayFormat()) {
    case ValueArgument::Bool:
        widget = realizeBoolArgument(argument);
        break;
    case ValueArgument::Int:
        widget = realizeIntArgument(argument);
        break;
    case ValueArgument::String:
        widget = realizeStringArgument(argument);
        break;
    // Formats other than Bool, Int and String are edited as real numbers.
    default:
        widget = realizeRealArgument(argument);
        break;
    }
    finishRealization(argument, widget);
}

QWidget* QtArgumentPane::realizeBoolArgument(ValueArgument* argument)
{
    return new QtToolkitCheckBox(argument);
}

QWidget* QtArgumentPane::realizeIntArgument(ValueArgument* argument)
{
    if (argument->getArgumentControlHint() == EArgumentControlHint::PushButton)
        return new QtToolkitPushButton(argument);
    auto* edit = new QLineEdit(this);
    edit->setText(QStringLiteral("IntValue"));
    return edit;
}

QWidget* QtArgumentPane::realizeRealArgument(ValueArgument* argument)
{
    // The second value is false for the RVECNoTracking hint and true for the others.
    return new QtToolkitRVEC(argument, argument->getArgumentControlHint() != EArgumentControlHint::RVECNoTracking);
}

QWidget* QtArgumentPane::realizeStringArgument(ValueArgument* argument)
{
    if (argument->getArgumentControlHint() == EArgumentControlHint::FontComboBox)
        return new QtToolkitFontComboBox(argument);
    // finishRealization ignores a null widget, so such a string argument stays without a record
    // and is tried again at the next update.
    return nullptr;
}

void QtArgumentPane::realizeArgument(EnumArgument* argument)
{
    QWidget* widget;
    switch (argument->getEnumArgumentKind()) {
    case EEnumArgumentKind::Popup:
        widget = new QtToolkitComboBox(argument);
        break;
    case EEnumArgumentKind::ListBox:
        widget = new QtToolkitListBox(argument);
        break;
    default:
        widget = new QtToolkitSegmentedControl(argument);
        break;
    }
    finishRealization(argument, widget);
}

void QtArgumentPane::realizeArgument(LabelArgument* argument)
{
    auto* label = new QLabel(this);
    // A new QLabel has an indent of -1, so this sets it to 1.
    label->setIndent(label->indent() + 2);
    if (const Label* text = argument->getLabel())
        label->setText(LabelToQString(text));
    finishRealization(argument, label);
}

void QtArgumentPane::realizeArgument(ImageArgument* argument)
{
    finishRealization(argument, new QtToolkitImage(argument));
}

void QtArgumentPane::realizeArgument(ButtonArgument* argument)
{
    QWidget* widget;
    // The icon for the normal state and default mode decides the widget when the button is
    // realized.
    if (argument->getIcon(IconState::Normal, IconMode::Default))
        widget = new QtToolkitIconButton(argument);
    else
        widget = new QtToolkitPushButton(argument);
    finishRealization(argument, widget);
}

void QtArgumentPane::realizeArgument(GroupOfArguments* group)
{
    EGroupOfArgumentsControlHint hint = group->getArgumentsControlHint();
    if (hint == EGroupOfArgumentsControlHint::ColorControl) {
        auto* label = new QLabel(this);
        label->setFixedWidth(m_fixedWidth);
        label->setText(QStringLiteral("ColorControl"));
        finishRealization(group, label);
        return;
    }
    if (hint == EGroupOfArgumentsControlHint::ColorWell) {
        auto* well = new QtToolkitColorWell(group);
        well->setFixedWidth(m_fixedWidth);
        finishRealization(group, well);
        return;
    }
    auto* box = new QtToolkitGroupBox(group, group->getGroupOfArgumentsKind() == EGroupOfArgumentsKind::Collapsible);
    QObject::connect(box, &QtGroupBox::expanded, this, &QtArgumentPane::expanded);
    box->setParent(this);
    box->setFixedWidth(m_fixedWidth);
    // At its argument's place, like every other widget: a group added by a
    // later update would otherwise land after the closing stretch.
    m_layout->insertWidget(insertionIndex(), box);
    // The record must exist before walkGroup, which stores the walked level in it; otherwise the
    // next update would take the contents for new.
    m_realized[group] = Realized{box, m_pass, group, Level()};
    box->innerLayout()->setSpacing(6);
    walkGroup(group, box->innerLayout(), true);
}

int QtArgumentPane::insertionIndex() const
{
    // Arguments without widgets leave positions past the end, and nothing
    // goes below the closing stretch.
    int n = m_layout->count();
    // With three widgets and the stretch, count is 4 and n becomes 3. An index of 1 is used as it
    // is, while 5 or -1 gives 3, just above the stretch.
    if (n > 0 && m_layout->itemAt(n - 1)->spacerItem())
        --n;
    return m_index < 0 || m_index > n ? n : m_index;
}

void QtArgumentPane::finishRealization(Argument* argument, QWidget* widget)
{
    if (!widget)
        return;
    // Inserting into the layout also gives the widget its parent, which those made without one
    // rely on.
    m_layout->insertWidget(insertionIndex(), widget);
    m_realized[argument] = Realized{widget, m_pass, argument->asGroupOfArguments(), Level()};
}

void QtArgumentPane::removeItem(Argument* argument)
{
    auto it = m_realized.find(argument);
    if (it == m_realized.end())
        return;
    // A widget inside a group box that went first is gone already; one the
    // pane no longer holds is left alone.
    QWidget* widget = it->second.widget.data();
    if (widget && isAncestorOf(widget)) {
        // Deleting a widget also takes it out of its layout. For a group box the children go too,
        // and their records are erased when removeStale reaches them.
        widget->setParent(nullptr);
        delete widget;
    }
    m_realized.erase(argument);
}

void QtArgumentPane::contentModified(Message& m)
{
    // One message can carry a chain of causes. Each Forward link emits the signal, but the
    // arguments are updated at most once, after the whole chain is read.
    bool structural = false;
    for (const Message* link = &m; link; link = link->causedBy()) {
        if (link->getType() == Message::Forward)
            Q_EMIT contentModified();
        if (link->getType() == Message::Content || link->getType() == Message::Structure)
            structural = true;
    }
    if (structural)
        updateArgument();
}

void QtArgumentPane::contentModified(Argument* previous, Argument*)
{
    // Otherwise messages of the argument no longer shown would still update the pane.
    if (previous)
        previous->messageSignal.disconnectInstance(static_cast<void*>(this));
    if (QLayout* old = layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            // Deleting a layout item does not delete its widget, so both are deleted here.
            if (QWidget* widget = item->widget()) {
                widget->setParent(nullptr);
                delete widget;
            }
            delete item;
        }
        delete old;
    }
    m_realized.clear();
    // Must be emptied with the records: arguments that match an old entry would count as unchanged
    // and get no new widget.
    m_top = Level();
    realize();
}

// Closes at most one box per call, the first open collapsible one from the top other than keep. A
// null keep spares none, and groups nested in other boxes are not looked at.
void QtArgumentPane::collapseAPane(QtGroupBox* keep)
{
    QLayout* top = layout();
    for (int i = 0; top && i < top->count(); ++i) {
        auto* box = qobject_cast<QtGroupBox*>(top->itemAt(i)->widget());
        if (box && box != keep && box->isCollapsible() && !box->isCollapsed()) {
            box->setCollapse(true);
            return;
        }
    }
}

}  // namespace krUI
