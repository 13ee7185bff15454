// Fuzzes the object-file reader: any byte string handed to the buffer
// reader must end in an object or null, never in an over-read, a huge
// allocation or a crash. Objects that do read are written back, read again
// and taken through the generic operations.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nux_init();
    if (size == 0 || size > (1u << 20))
        return 0;
    // The reader may look at no byte beyond the descriptor's length.
    std::vector<uint8_t> block(data, data + size);
    NUX_DATABUFFER d;
    d.length = static_cast<int>(size);
    d.data = block.data();
    void *obj = nux_read_buffer(&d);
    if (!obj)
        return 0;
    nux_check(obj);
    nux_size(obj);
    nux_count(obj);
    nux_dim(obj);
    NUX_DATABUFFER *w = nux_write_buffer(obj);
    if (w) {
        void *again = nux_read_buffer(w);
        if (again) {
            NUX_DATABUFFER *w2 = nux_write_buffer(again);
            // What was written reads back to the same bytes.
            if (w2 && (w2->length != w->length || std::memcmp(w2->data, w->data, static_cast<size_t>(w->length)) != 0))
                __builtin_trap();
            nux_db_databuffer(&w2);
            nux_delete(&again);
        }
        nux_db_databuffer(&w);
    }
    void *copy = nux_copy(obj);
    if (copy) {
        nux_compare(obj, copy);
        nux_delete(&copy);
    }
    nux_delete(&obj);
    return 0;
}
