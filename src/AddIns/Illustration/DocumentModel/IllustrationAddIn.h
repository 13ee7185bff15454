// The library's entry into the kernel's extension system: the add-in
// "QuendrixQXD:Illustration", made when the library loads, and the manager
// whose start-up fills the raster engine's host table and registers every
// stored class of the library.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
}
namespace krOS {
class DebugChannel;
}

namespace epIllustration {

class DRAWDECK_API Manager : public epSupport::ReferenceCount {
public:
    static kr::Reference<Manager> create(epKernel::AddIn* addIn);
    Manager(const Manager& other) = default;
    Manager& operator=(const Manager& other) = default;

    void onStartup();
    void onShutdown();
    epKernel::AddIn* getManagedAddIn() const { return m_addIn; }
    // Galleries to and from other gallery files (the presets document).
    static void importPresets(const krString::IString& path);
    static void exportPresets(const kr::vector<uint64_t>& ids, const krString::IString& path);

    // One step of the registration table: its class and its call.
    struct Registration {
        const char* name;
        bool (*call)(epKernel::AddIn*);
    };
    // The table in registration order (90 entries).
    static const Registration* registrations(int& count);

protected:
    explicit Manager(epKernel::AddIn* addIn) : m_addIn(addIn) {}
    ~Manager() override;
    void registerTypes();
    void initializeImageCore();

private:
    epKernel::AddIn* m_addIn;
};

// Start-up and shut-down callbacks of the add-in object.
DRAWDECK_API void onAddInStartup(epKernel::AddIn* addIn);
DRAWDECK_API void onAddInShutdown();
// The add-in between start-up and shut-down; null outside.
DRAWDECK_API epKernel::AddIn* getAddIn();

// A text of the add-in's language package under its key: the default until
// the first fill looks it up, then kept.
class DRAWDECK_API LocalisedText {
public:
    LocalisedText(const char* key, const char16_t* fallback) : m_key(key), m_text(fallback) {}
    const krString::IString& fill();
    const krString::IString& text() const { return m_text; }

private:
    const char* m_key;
    krString::IString m_text;
    bool m_filled = false;
};
// The process-wide add-in object made when the library loaded.
DRAWDECK_API epKernel::AddIn* getIllustrationAddInObject();
// The manager while the add-in runs.
DRAWDECK_API Manager* getManager();
// The "blend" channel of the compositor; off unless the kernel asks for it.
DRAWDECK_API krOS::DebugChannel& debugBlend();
// A new identifier as "%08x-%08x-%08x-%08x", lower case; all zeros when
// the system cannot make one.
DRAWDECK_API krString::CString createGUIDString();

}  // namespace epIllustration
