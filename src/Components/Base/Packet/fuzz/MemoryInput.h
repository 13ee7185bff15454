// Read-only stream over the fuzzer's input bytes, shared by the fuzz targets
// of the packet readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/OS/IOStream.h"
#include "Base/Utility/Error.h"

namespace krfuzz {

class MemoryInput : public krOS::IOStream {
public:
    MemoryInput(const uint8_t* d, size_t n) : m_data(d), m_size(n) {}
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override
    {
        const size_t n = size < m_size - m_pos ? size : m_size - m_pos;
        if (n > 0)
            std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        if (count)
            *count = n;
        return krUtil::Error();
    }
    krUtil::Error write(const void*, std::size_t, std::size_t*) override { return krUtil::Error(1, "read only"); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace krfuzz
