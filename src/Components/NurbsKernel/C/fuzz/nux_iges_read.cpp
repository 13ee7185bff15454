// Fuzzes the IGES reader from memory: any bytes must end in a result or a
// refusal, never in an over-read, a runaway allocation, an endless loop or
// a crash; whatever is returned is a whole object that can be freed.
#include "NurbsKernel/C/iges/nux_iges.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nux_init();
    if (size == 0 || size > (1u << 18))
        return 0;
    std::vector<uint8_t> block(data, data + size);
    FILE *in = fmemopen(block.data(), size, "r");
    if (!in)
        return 0;
    void *obj = nullptr;
    const int r = Nux_read_iges(in, &obj);
    std::fclose(in);
    if ((r <= 0) != (obj == nullptr))
        __builtin_trap();
    if (obj)
        nux_delete(&obj);
    return 0;
}
