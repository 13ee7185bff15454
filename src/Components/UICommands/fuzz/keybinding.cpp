// Key-binding texts come from resource files and user settings: any bytes
// must parse to a binding or to a refusal, never to a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const krString::CString s(text.c_str());
    try {
        kr::Reference<krUI::Keybinding> binding(new krUI::Keybinding(s));
        const krString::CString shown = binding->modifierName();
        const krString::CString key = binding->keyName();
        // What a binding prints parses back to the same binding.
        krString::CString again(shown);
        again.append(key);
        if (!binding->compile(again))
            __builtin_trap();
    } catch (const krUI::KeybindingError&) {
    }
    return 0;
}
