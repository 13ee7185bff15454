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

// One unlinked temporary file, reached through its descriptor, so that
// nothing is left behind however the program ends.
int stringTableFuzzFile()
{
    static const int fd = [] {
        char pattern[] = "/tmp/kr-lclz-fuzz-XXXXXX";
        const int made = mkstemp(pattern);
        if (made >= 0)
            unlink(pattern);
        return made;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = stringTableFuzzFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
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
