// Loads arbitrary bytes as a string-table language package and looks keys
// up in it: the lengths, sections, buckets and offsets all come from the
// file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Kernel/ExtensionSystem/Localization.h"

namespace {

const std::string& stringTableFuzzPath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/kr-lclz-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = stringTableFuzzPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    kr::Reference<epKernel::LclzHashTable> table(new epKernel::LclzHashTable());
    if (!table->load(krString::IString(path.c_str(), krString::UTF8Encoding)))
        return 0;
    for (const char* key : {"", "a", "k", "lclzError", "lclzOpen", "abcde"})
        table->lookup(key);
    // Keys taken from the input's own bytes reach the stored ones.
    for (size_t at = 0; at + 1 < size && at < 64; at += 8) {
        const std::string key(reinterpret_cast<const char*>(data) + at, std::min<size_t>(8, size - at));
        table->lookup(key.c_str());
    }
    return 0;
}
