// A small writable image for the tests: pixels in one interleaved block,
// transfers through the copy engine in any layout and coordinate space.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

// An image whose reads and writes both go through transfer(), which maps the request into the
// image's own space and lets buffer views convert type, order and channels. The public counters
// let a test see how often the graph reset, read, wrote or merged it.
class TestMemImage : public ilWQMImage {
public:
    TestMemImage(int32_t x, int32_t y, int32_t c, ilType type = ilTypeUChar,
                 ilCoordSpace space = ilSpaceLowerLeft)
        : ilWQMImage(ilSize(x, y, 1, c))
    {
        // The attributes are set directly and storage is sized to match, so the pixels exist,
        // zeroed, as soon as the constructor ends.
        m_dataType = type;
        m_order = ilOrderInterleaved;
        m_coordSpace = space;
        setAllowed(0x7EC);
        storage.assign(static_cast<size_t>(ilDataBytes(type, x, y, 1, c)), 0);
    }
    ~TestMemImage() override { ++destroyed; }

    // Reallocates when the byte size changes, which zeroes the pixels. A change that keeps the
    // size keeps the bytes as they are: going from 4 x 4 to 2 x 8 leaves the old contents under
    // the new shape.
    void resetAttributes() override
    {
        ++resets;
        const int64_t bytes = ilDataBytes(m_dataType, m_size.x, m_size.y, m_size.z, m_size.c);
        // A negative size marks the image incomplete and leaves storage alone; cast to size_t it
        // would ask for a huge block.
        if (bytes < 0)
            m_status = ilStatusIncomplete;
        else if (static_cast<size_t>(bytes) != storage.size())
            storage.assign(static_cast<size_t>(bytes), 0);
    }
    void resetInitializers() override
    {
        ilWQMImage::resetInitializers();
        // The model check may have changed the channel count.
        resetAttributes();
        // Takes back the count just added by the call above, so this path does not show up as a
        // separate attribute reset.
        --resets;
    }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override
    {
        // Counted before the reset check, so a read that fails there counts too; writes work the
        // same way.
        ++reads;
        return transfer(false, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
    }
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override
    {
        ++writes;
        return transfer(true, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
    }
    // Paints one pixel value over the tile, taken in the image's own coordinates. It goes straight
    // to the buffer views, so neither reads nor writes changes.
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* skip = nullptr) override
    {
        const ilStatus s = resetCheck();
        if (s != ilStatusOk)
            return s;
        const ilType t = (config && config->type != ilTypeUndefined) ? config->type : m_dataType;
        const int32_t n = (config && config->numChans > 0) ? config->numChans : m_size.c;
        const ilPixel v(t, n, value);
        ilBufferView dst;
        dst.describe(storage.data(), m_dataType, m_order, m_size.c, nullptr, m_size.x, m_size.y, m_size.z, 0, 0, 0,
                     0);
        // The clip must be set before the copy: the pixel source has no extent of its own, and the
        // clip confines it to the tile.
        dst.setClip(x, y, z, nx, ny, nz);
        ilBufferView src;
        src.describePixel(v, skip, config ? config->chanList : nullptr, config ? config->chanOffset : 0);
        dst.copyFrom(src);
        return ilStatusOk;
    }
    void MergeChangesIntoSeed() override { ++merges; }

    uint8_t* bytes() { return storage.data(); }
    // Byte index of a sample in the first plane, for one-byte types: in an image 3 wide with 4
    // channels, at(1, 2, 3) is (2 * 3 + 1) * 4 + 3 = 31. There is no bounds check, and y counts
    // stored rows whatever the coordinate space.
    uint8_t& at(int32_t x, int32_t y, int32_t c) { return storage[static_cast<size_t>((y * m_size.x + x) * m_size.c + c)]; }
    using ilImage::setNumInputs;
    using ilLink::setAltered;
    void setSeed(ilImage* im) { SetSeedImage(im); }

    std::vector<uint8_t> storage;
    int resets = 0, reads = 0, writes = 0, merges = 0;
    // Shared by all instances and not reset here, so a test should compare it with the value it
    // had before.
    static inline int destroyed = 0;

private:
    ilStatus transfer(bool write, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                      int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                      const ilConfig* config)
    {
        // Comes first because the code below relies on the size, type and order being current; on
        // failure the caller's buffer is left untouched.
        const ilStatus s = resetCheck();
        if (s != ilStatusOk)
            return s;
        ilTile tile(x, y, z, nx, ny, nz), box(bx, by, bz, bnx, bny, bnz);
        int flip = 0;
        bool swap = false;
        if (config && config->coordSpace != ilSpaceUnspecified) {
            // The buffer keeps its own layout: it is described in the
            // request's space, flipped and transposed into ours.
            mapTile(config->coordSpace, tile, flip, swap, ilSpaceUnspecified);
            mapTile(config->coordSpace, box, ilSpaceUnspecified);
        }
        // Whatever the config leaves unset falls back to the image's own type, order and channel
        // count.
        const ilType t = (config && config->type != ilTypeUndefined) ? config->type : m_dataType;
        const ilOrder o = (config && config->order != ilOrderUndefined) ? config->order : m_order;
        const int32_t n = (config && config->numChans > 0) ? config->numChans : m_size.c;
        ilBufferView buf;
        buf.describe(data, t, o, n, config ? config->chanList : nullptr, box, config ? config->chanOffset : 0);
        if (swap)
            buf.setTransposed(true);
        if (flip)
            buf.setFlip(flip);
        ilBufferView img;
        img.describe(storage.data(), m_dataType, m_order, m_size.c, nullptr, m_size.x, m_size.y, m_size.z, 0, 0, 0,
                     0);
        if (write) {
            img.setClip(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz);
            img.copyFrom(buf);
        } else {
            // On a read the clip sits on the caller's buffer, and the fill goes in before the
            // image. Parts of the tile outside the image therefore keep the fill: with an image 4
            // wide and a tile at x = 2 of width 4, the last two columns are fill. Swapping the two
            // copies would wipe out the pixels.
            buf.setClip(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz);
            ilBufferView fill;
            fill.describePixel(m_fillPixel, nullptr, nullptr, 0);
            buf.copyFrom(fill);
            buf.copyFrom(img);
        }
        return ilStatusOk;
    }
};
