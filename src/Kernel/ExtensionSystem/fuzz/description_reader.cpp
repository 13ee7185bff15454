// Reads arbitrary bytes as a description text through the reading entry
// point: add-in description files (points, schemas, extensions, presets)
// and configuration files, whose errors leave the read as kernel errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/Reader.h"
#include "Kernel/Support/XML.h"

namespace {

bool descriptionFuzzQuiet(void*, int32_t, const char*, const char*, int32_t)
{
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kr::Reference<epSupport::XMLErrHandlerObject> handler =
        epSupport::XMLErrHandlerObject::create(nullptr, descriptionFuzzQuiet);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        epKernel::ReaderUtility::instance().parseXMLData(krString::IString(bytes.c_str(), krString::UTF8Encoding));
    } catch (const kr::Reference<epKernel::Error>&) {
    }
    // Each input starts from an empty tree and error list.
    epKernel::ErrorManager::GetInstance().clearAll();
    epKernel::Application::destruct();
    return 0;
}
