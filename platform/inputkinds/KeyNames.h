// Key names of the input-event library: the printable ASCII characters
// without the lower-case letters by their codes (32 to 96, 123 to 126), and
// the special keys from 65536 on.
#pragma once

#include <cstdint>

#include "inputkinds_export.h"

namespace krUI {

enum KeyName : int32_t {
    Key_None = -1,
    Key_Space = 32,
    Key_Plus = 43,
    Key_A = 65,
    Key_Z = 90,
    Key_Escape = 65536,
    Key_Tab,
    Key_Backtab,
    Key_Backspace,
    Key_Return,
    Key_Enter,
    Key_Insert,
    Key_Delete,
    Key_Pause,
    Key_Print,
    Key_SysReq,
    Key_Clear,
    Key_Home,
    Key_End,
    Key_Left,
    Key_Up,
    Key_Right,
    Key_Down,
    Key_PageUp,
    Key_PageDown,
    Key_F1,
    Key_F24 = Key_F1 + 23,
};

// Keys that are modifiers themselves; 0 for every other key.
enum KeyModifier : int32_t { NoModifierKey = 0, ShiftKey = 1, ControlKey = 2, AltKey = 4, MetaKey = 8 };

// Modifier bits of events.
enum ModifierBits : int32_t { ShiftModifier = 1, ControlModifier = 2, AltModifier = 4, MetaModifier = 8 };

// Whether the number names a key of the table.
INPUTKINDS_API bool isKeyName(int32_t key);

// The key a name stands for, ignoring case: a single printable character
// (a letter gives its upper-case key), or a special key's name such as
// "Escape", "PgUp" or "F12". -1 for anything else, and for null.
INPUTKINDS_API KeyName keyNameStringToKeyName(const char* name);

// The key's name: with `display` the text a menu shows ("S", "+", "Space",
// "Escape", "F1"), else the enumerator's name ("Key_S", "Key_Space",
// "Key_Escape"). Null for a number outside the table.
INPUTKINDS_API const char* enumName(KeyName key, bool display);

}  // namespace krUI
