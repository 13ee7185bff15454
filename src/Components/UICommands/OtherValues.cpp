/*
 * Keeps the state of fonts, images, editable texts and positioned lists, and decides when a change
 * to it is announced. An image owns one malloc buffer whose length follows from its stored
 * dimensions. A text holds its label by reference and a list holds its entries by reference; both
 * subscribe to what they hold, so replacing a held object means ending one subscription and
 * starting another. Assigning to a font, text or list returns false with nothing changed when the
 * other value is of a different kind, and otherwise finishes in the base class.
 */
#include "UICommands/OtherValues.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/Linear/Tolerance.h"
#include "UICommands/Application.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

// ---- font value -------------------------------------------------------------

FontValue::FontValue()
    : FontValue(Application::getFontName(), static_cast<float>(Application::getNormalFontSize()))
{
}

FontValue::FontValue(float size) : FontValue(Application::getFontName(), size) {}

FontValue::FontValue(const krString::IString& family, float size) : m_family(family), m_size(size), m_bold(false) {}

FontValue::~FontValue() = default;

kr::Reference<FontValue> FontValue::create()
{
    return kr::Reference<FontValue>(new FontValue);
}

kr::Reference<FontValue> FontValue::create(float size)
{
    return kr::Reference<FontValue>(new FontValue(size));
}

kr::Reference<FontValue> FontValue::create(const krString::IString& family, float size)
{
    return kr::Reference<FontValue>(new FontValue(family, size));
}

bool FontValue::assign(const Value* other)
{
    const FontValue* font = dynamic_cast<const FontValue*>(other);
    if (!font)
        return false;
    m_family = font->m_family;
    m_size = font->m_size;
    return Value::assign(other);
}

// Family, size and bold stay as they are: a font value stores no default to return to.
void FontValue::reset() {}

bool FontValue::dump(DumpFile& file, int indent, const char* label) const
{
    return Value::dump(file, indent, label);
}

// ---- image value ------------------------------------------------------------

ImageValue::ImageValue() : ImageValue(0, 0) {}

// Takes the dimensions only and allocates nothing, so getWidth() can be nonzero while
// getImageData() is still null. m_waitingUnreported starts true so that the first setWaiting call
// is reported whichever state it gives.
ImageValue::ImageValue(int width, int height)
    : m_width(width),
      m_height(height),
      m_bytesPerPixel(0),
      m_waiting(false),
      m_waitingUnreported(true),
      m_imageSet(false),
      m_pixels(nullptr)
{
}

ImageValue::~ImageValue()
{
    std::free(m_pixels);
}

size_t ImageValue::byteCount() const
{
    // The dimensions alone do not prove that a buffer exists, because the constructor can set them
    // without one.
    if (!m_pixels)
        return 0;
    return static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * static_cast<size_t>(m_bytesPerPixel);
}

void ImageValue::setWaiting(bool waiting)
{
    // On a new value setWaiting(false) equals the stored state but still sends, as nothing has
    // been reported yet; a second setWaiting(false) returns here.
    if (waiting == m_waiting && !m_waitingUnreported)
        return;
    // Stored before sending, so an observer reads the new state and a nested call with the same
    // state ends at the test above.
    m_waiting = waiting;
    m_waitingUnreported = false;
    Message m(this, Message::State);
    sendMessage(m);
}

void ImageValue::setImageData(int width, int height, int bytesPerPixel, const void* pixels)
{
    // An empty image still counts as set: haveSetImage() tells that setImageData ran to its end,
    // not that pixels exist. Neither clear() nor reset() lowers that flag.
    if (!pixels || width <= 0 || height <= 0) {
        reset();
        m_imageSet = true;
        return;
    }
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        throw ImplError();
    // Widths and heights arrive from other processes: no product may wrap,
    // also where size_t has 32 bits.
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Dividing avoids forming a product that could wrap. With h = 16384 the quotient is 16384, so
    // a width of 16384 passes and 16385 throws.
    if (w > kMaxPixels / h)
        throw ImplError();
    const size_t count = w * h;
    const size_t b = static_cast<size_t>(bytesPerPixel);
    // At most 2^28 pixels of 4 bytes make 2^30, which fits in 32 bits; the test starts to matter
    // if kMaxPixels or the byte range grows.
    if (count > static_cast<size_t>(-1) / b)
        throw ImplError();
    const size_t n = count * b;
    // Compares total bytes, not shape: 100 x 50 and 50 x 100 at 4 bytes both need 20000, so the
    // buffer is reused. byteCount() must run here, while the members still describe the old
    // buffer.
    if (n != byteCount() || !m_pixels) {
        // Allocated before the old buffer is freed, so a failed allocation leaves the previous
        // image whole.
        unsigned char* fresh = static_cast<unsigned char*>(std::malloc(n));
        if (!fresh)
            throw std::bad_alloc();
        std::free(m_pixels);
        m_pixels = fresh;
    }
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    std::memcpy(m_pixels, pixels, n);
    // Sent once the pixels and dimensions agree, since observers may read the image during the
    // call.
    sendValueMessage();
    setWaiting(false);
    m_imageSet = true;
}

// The dimensions go to zero together with the pointer, and the null pointer makes a second clear()
// or the destructor free nothing.
void ImageValue::clear()
{
    std::free(m_pixels);
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_bytesPerPixel = 0;
}

void ImageValue::reset()
{
    // Without pixels there is no change to announce, so repeated resets send a single message.
    if (!m_pixels)
        return;
    clear();
    sendValueMessage();
}

bool ImageValue::assign(const Value* other)
{
    return Value::assign(other);
}

bool ImageValue::dump(DumpFile& file, int indent, const char* label) const
{
    return Value::dump(file, indent, label);
}

// ---- text value -------------------------------------------------------------

TextValue::TextValue() : m_label(new MutableLabel)
{
    connectSignal(m_label.get());
}

TextValue::TextValue(const Label* label)
{
    // Tested before the label is built. After either constructor m_label is non-null, and the
    // other methods use it without a test.
    if (!label)
        throw NullError();
    m_label = new MutableLabel(label);
    connectSignal(m_label.get());
}

TextValue::~TextValue() = default;

void TextValue::markChanged()
{
    sendValueMessage();
}

void TextValue::setDefault(const Label* label)
{
    if (!label)
        throw NullError();
    m_default = label->asString();
}

void TextValue::reset()
{
    // Edits the label in place, so after assign() every value sharing it takes on this value's
    // default text.
    m_label->set(m_default);
}

bool TextValue::assign(const Value* other)
{
    const TextValue* text = dynamic_cast<const TextValue*>(other);
    if (!text)
        return false;
    m_default = text->m_default;
    // When both values already share one label, as in self-assignment, the existing subscription
    // is left alone.
    if (text->m_label.get() != m_label.get()) {
        // Listen to the shared label, so that in-place edits through either
        // value still reach this one's observers.
        removeSignal(m_label.get());
        m_label = text->m_label;
        connectSignal(m_label.get());
    }
    return Value::assign(other);
}

bool TextValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Value::dump(file, indent, label))
        return false;
    m_label->dump(file, indent + 1, "text value");
    return true;
}

// ---- value list -------------------------------------------------------------

ValueList::ValueList() = default;

ValueList::~ValueList() = default;

// m_values and m_positions are parallel: index i names the same entry in both, so one test serves
// both and every edit must touch both.
void ValueList::checkIndex(int index) const
{
    if (index < 0 || index >= m_values.size())
        throw IndexError();
}

void ValueList::addValue(double position, Value* value)
{
    if (!value)
        throw NullError();
    // Entries stay in the order of adding, not sorted by position, and equal positions are
    // accepted; findPosition then returns the earliest.
    m_values.push_back(kr::Reference<Value>(value));
    m_positions.push_back(position);
    connectSignal(value);
}

void ValueList::removeValue(int index)
{
    checkIndex(index);
    // Disconnected before the erase, which may drop the last reference to the value. Later entries
    // move down: removing index 1 of three turns index 2 into index 1.
    removeSignal(m_values[index].get());
    m_values.erase(m_values.begin() + index);
    m_positions.erase(m_positions.begin() + index);
}

void ValueList::clear()
{
    for (int i = 0; i < m_values.size(); ++i)
        removeSignal(m_values[i].get());
    m_values.clear();
    m_positions.clear();
}

Value* ValueList::getValue(int index)
{
    checkIndex(index);
    return m_values[index].get();
}

const Value* ValueList::getValue(int index) const
{
    checkIndex(index);
    return m_values[index].get();
}

double ValueList::getPosition(int index) const
{
    checkIndex(index);
    return m_positions[index];
}

int ValueList::findPosition(double position) const
{
    for (int i = 0; i < m_positions.size(); ++i)
        if (std::fabs(m_positions[i] - position) < krLinear::epsilonTol)
            return i;
    return -1;
}

void ValueList::reset()
{
    // A reset may notify observers that edit the list: walk a copy.
    kr::vector<kr::Reference<Value>> values(m_values);
    for (int i = 0; i < values.size(); ++i)
        values[i]->reset();
}

bool ValueList::assign(const Value* other)
{
    const ValueList* list = dynamic_cast<const ValueList*>(other);
    if (!list)
        return false;
    if (list == this)
        return Value::assign(other);
    const int k = m_values.size();
    const int n = list->m_values.size();
    // The overlap is updated in place and the rest is dropped or cloned. With 5 entries here and 3
    // there, entries 3 and 4 go; with 2 here and 4 there, entries 2 and 3 are cloned.
    const int kept = k < n ? k : n;
    for (int i = kept; i < k; ++i)
        removeSignal(m_values[i].get());
    m_values.resize(kept);
    m_positions.resize(kept);
    for (int i = 0; i < n; ++i) {
        const Value* source = list->m_values[i].get();
        if (i < kept) {
            m_values[i]->assign(source);
            m_positions[i] = list->m_positions[i];
            continue;
        }
        kr::Reference<Value> copy = source->clone();
        // A kind that cannot be copied has no entry here.
        if (!copy)
            continue;
        // Filled before it is connected, so copying the state into a new entry does not notify
        // through this list.
        copy->assign(source);
        m_values.push_back(copy);
        m_positions.push_back(list->m_positions[i]);
        connectSignal(copy.get());
    }
    return Value::assign(other);
}

bool ValueList::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Value::dump(file, indent, label))
        return false;
    for (int i = 0; i < m_values.size(); ++i) {
        file.printf(indent + 1, "position = %f\n", m_positions[i]);
        m_values[i]->dump(file, indent + 1, nullptr);
    }
    return true;
}

}  // namespace krUI
