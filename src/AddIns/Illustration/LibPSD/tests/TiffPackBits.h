// libtiff's PackBits encoder, driven the way its users drive it: a TIFF of
// one row per strip written to memory, whose raw strips are the encoded rows.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace psdtiff {

// Backs a TIFF handle with a byte vector. The static functions are libtiff's client callbacks, and
// the handle they receive is the MemoryTiff itself, so it must outlive the TIFF and stay at its
// address.
struct MemoryTiff {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;

    static tsize_t read(thandle_t h, tdata_t buf, tsize_t n)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        // A position past the end leaves nothing to read, so the result is 0 bytes instead of a
        // wrapped difference.
        const toff_t avail = m->pos < m->bytes.size() ? m->bytes.size() - m->pos : 0;
        const toff_t k = std::min<toff_t>(toff_t(n), avail);
        std::memcpy(buf, m->bytes.data() + m->pos, size_t(k));
        m->pos += k;
        return tsize_t(k);
    }
    static tsize_t write(thandle_t h, tdata_t buf, tsize_t n)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        // Writing past the end grows the vector, and a gap left by an earlier seek is filled with
        // zeros. Writing inside it overwrites, as when libtiff goes back to patch an offset.
        if (m->pos + toff_t(n) > m->bytes.size())
            m->bytes.resize(size_t(m->pos + toff_t(n)));
        std::memcpy(m->bytes.data() + m->pos, buf, size_t(n));
        m->pos += toff_t(n);
        return n;
    }
    static toff_t seek(thandle_t h, toff_t off, int whence)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        if (whence == SEEK_SET)
            m->pos = off;
        else if (whence == SEEK_CUR)
            m->pos += off;
        else
            m->pos = m->bytes.size() + off;
        return m->pos;
    }
    // Keeps the bytes, so the same object can be opened again for reading.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<MemoryTiff*>(h)->bytes.size(); }
    // Returning 0 tells libtiff that no mapping exists, so it uses the read callback.
    static int map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void unmap(thandle_t, tdata_t, toff_t) {}
};

// A PackBits TIFF of one row per strip, written into m.
inline TIFF* openPackBitsWriter(MemoryTiff& m, uint32_t width, uint32_t rows)
{
    TIFF* t = TIFFClientOpen("mem", "w", &m, MemoryTiff::read, MemoryTiff::write, MemoryTiff::seek,
                             MemoryTiff::close, MemoryTiff::size, MemoryTiff::map, MemoryTiff::unmap);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // With one row per strip, a raw strip is exactly one encoded row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    return t;
}

// Encodes each row of width bytes; returns one vector per row.
inline std::vector<std::vector<uint8_t>> encodeRows(const uint8_t* data, uint32_t width, uint32_t rows)
{
    MemoryTiff m;
    TIFF* t = openPackBitsWriter(m, width, rows);
    for (uint32_t r = 0; r < rows; ++r)
        TIFFWriteEncodedStrip(t, r, const_cast<uint8_t*>(data + size_t(r) * width), width);
    // Closing writes out the directory with the strip offsets and sizes, which the second open
    // needs; the position then goes back to the start.
    TIFFClose(t);
    m.pos = 0;
    t = TIFFClientOpen("mem", "r", &m, MemoryTiff::read, MemoryTiff::write, MemoryTiff::seek,
                       MemoryTiff::close, MemoryTiff::size, MemoryTiff::map, MemoryTiff::unmap);
    std::vector<std::vector<uint8_t>> out(rows);
    // Points at an array owned by the TIFF handle, so it is used only before TIFFClose.
    uint64_t* counts = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (uint32_t r = 0; r < rows; ++r) {
        out[r].resize(size_t(counts[r]));
        TIFFReadRawStrip(t, r, out[r].data(), tmsize_t(out[r].size()));
    }
    TIFFClose(t);
    return out;
}

}   // namespace psdtiff
