/*
 * Implements the concrete arguments: a choice list, a button, an image and a label. EnumArgument
 * keeps its choices apart from the integer value that holds the selected index, so choosing writes
 * to that value and leaves the list alone. Choices enter through insertItem, which checks and
 * subscribes but sends nothing; its callers send one Structure message when they are done.
 * ImageArgument narrows the bound value to images and signals a changed size request, while the
 * label only stores its layout numbers.
 */
#include "UICommands/ArgumentKinds.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"

namespace krUI {

// ---- enumerated argument ----------------------------------------------------

EnumArgument::EnumArgument() : EnumArgument(new IntValue(0)) {}

EnumArgument::EnumArgument(IntValue* selection) : m_kind(EEnumArgumentKind::Radio1), m_selection(selection)
{
    if (!selection)
        throw NullError();
    connectSignal(selection);
}

EnumArgument::~EnumArgument() = default;

void EnumArgument::setEnumArgumentKind(EEnumArgumentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Sent after the field is stored, so a receiver that asks for the kind reads the new one.
    Message m(this, Message::Appearance);
    sendMessage(m);
}

int EnumArgument::getSelectedItem() const
{
    return m_selection->getValue();
}

void EnumArgument::select(int index)
{
    // With no choices every index fails, 0 included. The selection value itself can be written
    // through getSelectedValue without this check, and getSelectedItem returns whatever it holds.
    if (index < 0 || index >= m_items.size())
        throw IndexError();
    m_selection->setValue(index);
}

ArgumentItem* EnumArgument::getItem(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw IndexError();
    return m_items[index].get();
}

int EnumArgument::insertItem(int index, ArgumentItem* item)
{
    if (!item)
        throw NullError();
    if (index < 0)
        throw IndexError();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            throw DuplicateError();
    int at = m_items.size();
    // An index past the end appends instead of failing. With three choices, index 1 inserts before
    // the second and returns 1, while index 7 appends and returns 3.
    if (index < at) {
        m_items.insert(m_items.begin() + index, kr::Reference<ArgumentItem>(item));
        at = index;
    } else {
        m_items.push_back(kr::Reference<ArgumentItem>(item));
    }
    connectSignal(item);
    return at;
}

int EnumArgument::addChoice(ArgumentItem* item)
{
    const int at = insertItem(m_items.size(), item);
    Message m(this, Message::Structure);
    sendMessage(m);
    return at;
}

int EnumArgument::addChoices(const kr::vector<ArgumentItem*>& items)
{
    if (items.empty())
        throw NullError();
    // Check the whole list first, so that a failed call changes nothing.
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i])
            throw NullError();
        for (int j = 0; j < m_items.size(); ++j)
            if (m_items[j].get() == items[i])
                throw DuplicateError();
        // Catches a repeat within the incoming list, which the check against m_items cannot see
        // yet: for a, b, a it throws at i = 2, j = 0, before anything is inserted.
        for (int j = 0; j < i; ++j)
            if (items[j] == items[i])
                throw DuplicateError();
    }
    for (int i = 0; i < items.size(); ++i)
        insertItem(m_items.size(), items[i]);
    Message m(this, Message::Structure);
    sendMessage(m);
    return items.size();
}

void EnumArgument::clearArgumentItems()
{
    // Unsubscribing comes before the clear, which drops the references and with them the pointers
    // needed here.
    for (int i = 0; i < m_items.size(); ++i)
        removeSignal(m_items[i].get());
    m_items.clear();
}

void EnumArgument::clearChoices(bool notify)
{
    clearArgumentItems();
    if (notify) {
        Message m(this, Message::Structure);
        sendMessage(m);
    }
}

void EnumArgument::reset()
{
    // Works on a copy that holds its own references, so a handler that changes the choices during
    // a reset neither disturbs the loop nor frees an item in use.
    kr::vector<kr::Reference<ArgumentItem>> items(m_items);
    for (int i = 0; i < items.size(); ++i)
        items[i]->reset();
    Argument::reset();
}

bool EnumArgument::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Argument::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "kind = %s\n", enumName(m_kind));
    m_selection->dump(file, indent + 1, "selected");
    file.printf(indent + 1, "%d choices:\n", static_cast<int>(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->dump(file, indent + 2, nullptr);
    return true;
}

// ---- button -----------------------------------------------------------------

ButtonArgument::ButtonArgument() = default;
ButtonArgument::~ButtonArgument() = default;

// ---- image argument ---------------------------------------------------------

ImageArgument::ImageArgument(ImageValue* image) : m_requestedWidth(-1), m_requestedHeight(-1)
{
    ImageArgument::setValue(image);
}

ImageArgument::~ImageArgument() = default;

void ImageArgument::setValue(ImageValue* image)
{
    if (!image)
        throw NullError();
    // The qualified name is needed: an unqualified call would pick this same overload again and
    // recurse without end.
    ArgumentItem::setValue(image);
}

ImageValue* ImageArgument::getImage()
{
    // The inherited setValue stays visible and accepts any Value, hence the checked cast.
    return dynamic_cast<ImageValue*>(getValue());
}

void ImageArgument::resizeImage(int width, int height)
{
    // Both sizes start at -1, so even a first request for 0 by 0 counts as a change and fires.
    if (width == m_requestedWidth && height == m_requestedHeight)
        return;
    m_requestedWidth = width;
    m_requestedHeight = height;
    imageResizedSignal.emit(this);
}

void ImageArgument::getRequestedImageSize(int& width, int& height) const
{
    width = m_requestedWidth;
    height = m_requestedHeight;
}

// ---- label argument ---------------------------------------------------------

LabelArgument::LabelArgument() : m_width(0), m_height(0), m_alignment(2) {}
LabelArgument::~LabelArgument() = default;

void LabelArgument::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void LabelArgument::getSize(int& width, int& height) const
{
    width = m_width;
    height = m_height;
}

bool LabelArgument::dump(DumpFile& file, int indent, const char* label) const
{
    return ArgumentItem::dump(file, indent, label);
}

}  // namespace krUI
