// An image whose pixels live in one block of memory: the whole image in its
// own type and order, as one page. It may be fed by an input, whose pixels
// it copies once or at every reset, and it writes its pixels back into its
// seed on request. Used from one thread at a time, like the whole graph.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilWQMImage.h"

class ilMemoryImg;

// Holder of a memory image's pixel block: blocks from malloc that stay in
// place, or a caller's block that stays the caller's.
class PIXELFORGE_API PixelMemory {
public:
    PixelMemory(ilMemoryImg* owner, bool moveable);
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    ~PixelMemory();

    int64_t size() const { return m_size; }
    bool moveable() const { return m_moveable; }
    bool ownsData() const { return m_owns; }
    bool inMem() const { return !m_moveable || m_operations > 0; }
    void beginOperations()
    {
        if (m_moveable)
            ++m_operations;
    }
    void endOperations() {}
    void* getImageData() const { return m_moveable ? nullptr : m_data; }
    void* allocateMemory(int64_t size);
    void deallocateMemory(void* data, int64_t size);
    void createData(int64_t size);
    void setData(void* data, int64_t size, bool owns);
    void freeData();
    void remove() { freeData(); }
    void DebugMoveableMem() {}

    // The process-wide moveable switch. Moveable pixels would blank every
    // image, so a request for them is reported and not followed.
    static bool moveableSwitch();
    // The decision for one value of the switch's environment variable.
    static bool decideMoveable(const char* value);

private:
    bool m_moveable;
    ilMemoryImg* m_owner;
    void* m_data = nullptr;
    bool m_owns = false;
    int64_t m_size = 0;
    int32_t m_operations = 0;
};

class PIXELFORGE_API ilMemoryImg : public ilWQMImage {
public:
    static const ilClassList classList;

    explicit ilMemoryImg(bool moveable = true);
    ilMemoryImg(ilType type, ilOrder order);
    ilMemoryImg(const ilSize& size, ilType type, ilOrder order, bool moveable = true);
    // The block stays the caller's; a size of 0 or less means unknown.
    ilMemoryImg(void* data, int64_t size, const ilSize& imageSize, ilType type, ilOrder order,
                bool moveable = true);
    ilMemoryImg(ilImage* input, int autoSync, bool moveable = true);
    ilMemoryImg(const ilMemoryImg&) = delete;
    ilMemoryImg& operator=(const ilMemoryImg&) = delete;
    ~ilMemoryImg() override;

    const char* getDefaultDescription() const override { return "Memory"; }
    const ilClassList* getClassId() const override { return &classList; }

    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    // The real status of the transfer (0, or the first failure).
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* skip = nullptr) override;
    ilStatus lockPageSet(ilLockRequest* requests, int mode, int32_t n) override;
    void unlockPageSet(ilLockRequest*, int32_t) override {}
    void MergeChangesIntoSeed() override;
    virtual int64_t mem_used();

    // By the class list, not a dynamic cast: painters ask this per dab.
    static ilMemoryImg* As_ilMemoryImg(ilImage* image)
    {
        return image && image->derivesFrom(&classList) ? static_cast<ilMemoryImg*>(image) : nullptr;
    }
    void* getDataPtr();
    void accessDataPtrBegin() { m_mem->beginOperations(); }
    void accessDataPtrEnd() {}
    void setDataPtr(void* data, int64_t size);
    void setData(void* data, int64_t size, const ilSize& imageSize);
    void markDirty() { setAltered(ilAlteredQuiet); }
    bool isMoveable() const { return m_mem->moveable(); }
    void setAutoSync(int on);
    int getAutoSync() const { return m_autoSync; }
    void sync();
    void testDataPtr() {}
    void DebugMoveableMem() {}
    const PixelMemory& pixelMemory() const { return *m_mem; }

protected:
    PixelMemory& pixelMemoryRef() { return *m_mem; }
    void init(const ilSize& size, ilType type, ilOrder order);
    void syncData();
    bool resetInputs() override;
    void resetAttributes() override;
    void resetInitializers() override;
    void afterReset() override;

private:
    void adoptCallerBlock(void* data, int64_t size);
    ilStatus transfer(bool write, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                      int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                      const ilConfig* config);

    PixelMemory* m_mem;
    ilPage* m_page = nullptr;
    int32_t m_autoSync = 0;
    ilImage* m_input = nullptr;
    // The bytes the image needed when a caller's block of unknown size was
    // kept; that block is let go when the need changes.
    int64_t m_unknownBlockNeed = -1;
};

// Keeps a memory image's pixels in place for the guard's life; any other
// image (or none) is left alone.
class PIXELFORGE_API ilMemoryImgPin {
public:
    explicit ilMemoryImgPin(ilImage* image) : m_mem(ilMemoryImg::As_ilMemoryImg(image))
    {
        if (m_mem)
            m_mem->accessDataPtrBegin();
    }
    ~ilMemoryImgPin()
    {
        if (m_mem)
            m_mem->accessDataPtrEnd();
    }
    ilMemoryImgPin(const ilMemoryImgPin&) = delete;
    ilMemoryImgPin& operator=(const ilMemoryImgPin&) = delete;

private:
    ilMemoryImg* m_mem;
};
