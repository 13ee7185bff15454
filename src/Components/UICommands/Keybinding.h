// The keyboard shortcut of a menu element: modifier bits and a key, parsed
// from text such as "Ctrl+Shift+S".
#pragma once

#include "UICommands/Entity.h"
#include "inputkinds/KeyNames.h"

namespace krUI {

class CMDSTAGE_API Keybinding : public Entity {
public:
    // In the order of the toolkit's modifier flags (they are shifted left by
    // 25 to build its key sequences).
    enum Modifier : int32_t { Shift = 1, Ctrl = 2, Alt = 4, Meta = 8 };

    // KeybindingError when the text names no key.
    explicit Keybinding(const krString::CString& text);
    ~Keybinding() override;

    // KeybindingError when the text names no key; otherwise sends Binding.
    void setKey(const krString::CString& text);
    // Parses without sending or raising; whether a key was found.
    bool compile(const krString::CString& text);

    int32_t getModifier() const { return m_modifier; }
    KeyName getKey() const { return m_key; }
    // "Ctrl+", "Shift+", "Alt+", "Meta+" in that order, for the bits set.
    krString::CString modifierName() const;
    // The key's name, or "<Error!>" without a key.
    krString::CString keyName() const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    int32_t m_modifier;
    KeyName m_key;
};

}  // namespace krUI
