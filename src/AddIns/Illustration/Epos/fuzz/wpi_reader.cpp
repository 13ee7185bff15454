// Pen packet files come from outside: the reader must end on every input and
// never read or write out of bounds.
#include "AddIns/Illustration/Epos/WpiParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/wpi-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Epos::setLogLevel(-1); // no log file writes while fuzzing
    Epos::WpiParser parser(path.c_str());
    parser.parse();
    return 0;
}
