// Reads arbitrary bytes as a UI resource file: entries, groups, numbers,
// line-style patterns and the reports of bad entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/OS/AppOutput.h"
#include "Kernel/Support/Resources.h"
#include "Kernel/Support/XML.h"

namespace {

bool quiet(void*, int32_t, const char*, const char*, int32_t)
{
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kr::Reference<epSupport::XMLErrHandlerObject> handler = epSupport::XMLErrHandlerObject::create(nullptr, quiet);
    char dir[] = "/tmp/kr_resfuzz_XXXXXX";
    if (!mkdtemp(dir))
        return 0;
    const std::string file = std::string(dir) + "/in.res";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        epSupport::ResourceManager::getInstance().loadResources(
            krString::IString(dir, krString::UTF8Encoding), "fuzz");
    }
    std::remove(file.c_str());
    rmdir(dir);
    return 0;
}
