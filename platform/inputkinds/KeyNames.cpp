#include "inputkinds/KeyNames.h"

#include <cctype>
#include <cstring>

namespace krUI {

namespace {

struct Special {
    KeyName key;
    const char* name;
    const char* alias;
};

const Special kSpecials[] = {
    {Key_Escape, "Escape", "Esc"},     {Key_Tab, "Tab", nullptr},          {Key_Backtab, "Backtab", nullptr},
    {Key_Backspace, "Backspace", nullptr}, {Key_Return, "Return", nullptr}, {Key_Enter, "Enter", nullptr},
    {Key_Insert, "Insert", "Ins"},     {Key_Delete, "Delete", "Del"},      {Key_Pause, "Pause", nullptr},
    {Key_Print, "Print", nullptr},     {Key_SysReq, "SysReq", nullptr},    {Key_Clear, "Clear", nullptr},
    {Key_Home, "Home", nullptr},       {Key_End, "End", nullptr},          {Key_Left, "Left", nullptr},
    {Key_Up, "Up", nullptr},           {Key_Right, "Right", nullptr},      {Key_Down, "Down", nullptr},
    {Key_PageUp, "PageUp", "PgUp"},    {Key_PageDown, "PageDown", "PgDown"},
};

const char* const kFunctionKeys[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool printable(int32_t key)
{
    return (key >= 32 && key <= 96) || (key >= 123 && key <= 126);
}

// One text per printable key.
struct PrintableNames {
    PrintableNames()
    {
        for (int k = 32; k < 127; ++k) {
            display[k][0] = static_cast<char>(k);
            display[k][1] = 0;
            std::memcpy(prefixed[k], "Key_", 4);
            prefixed[k][4] = static_cast<char>(k);
            prefixed[k][5] = 0;
        }
    }
    char display[127][2] = {};
    char prefixed[127][6] = {};
};

const char* printableName(int32_t key, bool display)
{
    static const PrintableNames names;
    if (key == Key_Space)
        return display ? "Space" : "Key_Space";
    return display ? names.display[key] : names.prefixed[key];
}

}  // namespace

bool isKeyName(int32_t key)
{
    return printable(key) || (key >= Key_Escape && key <= Key_F24);
}

KeyName keyNameStringToKeyName(const char* name)
{
    if (!name || !*name)
        return Key_None;
    if (name[1] == 0) {
        int c = static_cast<unsigned char>(name[0]);
        if (c >= 'a' && c <= 'z')
            c = c - 'a' + 'A';
        return printable(c) ? static_cast<KeyName>(c) : Key_None;
    }
    if (equalNoCase(name, "space"))
        return Key_Space;
    for (const Special& s : kSpecials)
        if (equalNoCase(name, s.name) || (s.alias && equalNoCase(name, s.alias)))
            return s.key;
    for (int i = 0; i < 24; ++i)
        if (equalNoCase(name, kFunctionKeys[i]))
            return static_cast<KeyName>(Key_F1 + i);
    return Key_None;
}

const char* enumName(KeyName key, bool display)
{
    if (printable(key))
        return printableName(key, display);
    if (key >= Key_F1 && key <= Key_F24) {
        static const char* const prefixed[] = {"Key_F1",  "Key_F2",  "Key_F3",  "Key_F4",  "Key_F5",  "Key_F6",
                                               "Key_F7",  "Key_F8",  "Key_F9",  "Key_F10", "Key_F11", "Key_F12",
                                               "Key_F13", "Key_F14", "Key_F15", "Key_F16", "Key_F17", "Key_F18",
                                               "Key_F19", "Key_F20", "Key_F21", "Key_F22", "Key_F23", "Key_F24"};
        return display ? kFunctionKeys[key - Key_F1] : prefixed[key - Key_F1];
    }
    static const char* const prefixedSpecials[] = {
        "Key_Escape", "Key_Tab",  "Key_Backtab", "Key_Backspace", "Key_Return", "Key_Enter", "Key_Insert",
        "Key_Delete", "Key_Pause", "Key_Print",  "Key_SysReq",    "Key_Clear",  "Key_Home",  "Key_End",
        "Key_Left",   "Key_Up",   "Key_Right",   "Key_Down",      "Key_PageUp", "Key_PageDown"};
    if (key >= Key_Escape && key <= Key_PageDown)
        return display ? kSpecials[key - Key_Escape].name : prefixedSpecials[key - Key_Escape];
    return nullptr;
}

}  // namespace krUI
