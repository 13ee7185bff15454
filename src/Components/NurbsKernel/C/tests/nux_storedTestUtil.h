// An object's stored form as bytes, an object read back from bytes, and
// an object written and read back through the file hooks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "NurbsKernel/C/objects/nux_file.h"

namespace nuxtest {

inline std::vector<uint8_t> stored(void *obj)
{
    NUX_DATABUFFER *b = nux_write_buffer(obj);
    if (!b)
        return {};
    const uint8_t *p = static_cast<const uint8_t *>(b->data);
    std::vector<uint8_t> out(p, p + b->length);
    nux_db_databuffer(&b);
    return out;
}

inline void *from_bytes(std::vector<uint8_t> bytes)
{
    NUX_DATABUFFER d;
    d.length = static_cast<int>(bytes.size());
    d.data = bytes.data();
    return nux_read_buffer(&d);
}

inline void *round_trip(void *obj)
{
    FILE *f = std::tmpfile();
    if (!f)
        return nullptr;
    EXPECT_EQ(nux_write(obj, f), 0);
    std::rewind(f);
    void *back = nux_read(f);
    std::fclose(f);
    return back;
}

} // namespace nuxtest
