/*
 * Parses a shortcut text into modifier bits and one key, and builds text back from them. The
 * constructor and setKey both go through compile, which writes the two fields directly; setKey
 * then turns its result into an exception or a Binding message. The name methods and dump read
 * those same fields.
 */
#include "UICommands/Keybinding.h"

#include <cstring>

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"

namespace krUI {

Keybinding::Keybinding(const krString::CString& text) : m_modifier(0), m_key(Key_None)
{
    setKey(text);
}

Keybinding::~Keybinding() = default;

void Keybinding::setKey(const krString::CString& text)
{
    // compile writes the fields even when it fails, so after this exception the former shortcut is
    // gone; listeners get no message.
    if (!compile(text))
        throw KeybindingError();
    Message m(this, Message::Binding);
    sendMessage(m);
}

// Prefixes may come in any order. "Ctrl+Shift+S" is lowercased, gives Ctrl (2) at 0 and Shift (1)
// at 5, so m_modifier becomes 3, and the rest from 11, "s", is looked up as the key.
bool Keybinding::compile(const krString::CString& text)
{
    krString::CString lower(text);
    lower.toLowerCase();
    m_modifier = 0;
    m_key = Key_None;
    const char* s = lower.asChar();
    const size_t length = lower.length();
    if (length == 0)
        return false;
    static const struct {
        const char* prefix;
        size_t size;
        int32_t bit;
    } prefixes[] = {{"shift+", 6, Shift}, {"ctrl+", 5, Ctrl}, {"meta+", 5, Meta}, {"alt+", 4, Alt}};
    size_t pos = 0;
    while (pos < length) {
        bool matched = false;
        for (const auto& p : prefixes) {
            if (length - pos >= p.size && std::memcmp(s + pos, p.prefix, p.size) == 0) {
                m_modifier |= p.bit;
                pos += p.size;
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Everything after the last prefix names the key; a text with a
            // zero byte inside names none.
            if (std::strlen(s + pos) == length - pos)
                m_key = keyNameStringToKeyName(s + pos);
            pos = length;
        }
    }
    // A text of prefixes alone, such as "ctrl+", ends the loop without a key lookup and fails
    // here.
    return m_key != Key_None;
}

krString::CString Keybinding::modifierName() const
{
    krString::CString out;
    if (m_modifier & Ctrl)
        out.append("Ctrl+");
    if (m_modifier & Shift)
        out.append("Shift+");
    if (m_modifier & Alt)
        out.append("Alt+");
    if (m_modifier & Meta)
        out.append("Meta+");
    return out;
}

krString::CString Keybinding::keyName() const
{
    const char* name = m_key == Key_None ? nullptr : enumName(m_key, true);
    return krString::CString(name ? name : "<Error!>");
}

bool Keybinding::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    // The temporary strings live until the end of this statement, so both pointers stay valid
    // during the call.
    file.printf(indent + 1, "keybinding = %s%s\n", modifierName().asChar(), keyName().asChar());
    return true;
}

}  // namespace krUI
