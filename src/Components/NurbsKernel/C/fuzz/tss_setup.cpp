// Fuzzes the tessellation setup reader: any text must end in a setup or a
// refusal that leaves the setup alone, never in an over-read, a runaway
// allocation or a crash. A setup that reads is written, and what was
// written must read again.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nux_init();
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> block(data, data + size);
    FILE *in = fmemopen(block.data(), size, "r");
    if (!in)
        return 0;
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    const int r = nux_tss_read_setup(in, s);
    std::fclose(in);
    if (r == 0) {
        char *buf = nullptr;
        size_t len = 0;
        FILE *out = open_memstream(&buf, &len);
        nux_tss_write_setup(out, s);
        std::fclose(out);
        FILE *again = fmemopen(buf, len, "r");
        NUX_TSS_SETUP *t = nux_tss_fetch_setup();
        if (again && nux_tss_read_setup(again, t) != 0)
            __builtin_trap();
        if (again)
            std::fclose(again);
        // What the file carries comes back.
        if (t->num_forced_u_isos != s->num_forced_u_isos || t->num_forced_v_isos != s->num_forced_v_isos ||
            t->output_type != s->output_type || t->imesh_type != s->imesh_type || t->ftol != s->ftol)
            __builtin_trap();
        nux_tss_return_setup(&t);
        std::free(buf);
    }
    nux_tss_return_setup(&s);
    return 0;
}
