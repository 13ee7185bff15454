/*
 * Holds a whole image in one block of pixels and copies rectangles in and out of it. PixelMemory
 * owns or borrows the block, while the image's reset steps work out how many bytes its type and
 * size need and replace a block that no longer fits. Attributes the caller has not set are taken
 * from the input, whose pixels are pulled in by syncData(). Access runs resetCheck() first,
 * because a reset can swap the block. Transfers and fills describe source and target as buffer
 * views and let copyFrom() convert between layouts.
 */
#include "RasterEngine/ImageGraph/ilMemoryImg.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "RasterEngine/ImageGraph/ilData.h"

constinit const ilClassList ilMemoryImg::classList("ilMemoryImg", &ilImage::classList);

// ---------------------------------------------------------------- PixelMemory

bool PixelMemory::decideMoveable(const char* value)
{
    if (value && std::strcmp(value, "1") == 0) {
        std::fprintf(stderr, "ilMemoryImg: ORVEL_LUMBRIN_MOVEABLE=1 is not supported; pixel memory stays in place\n");
        std::fflush(stderr);
    }
    return false;
}

bool PixelMemory::moveableSwitch()
{
    // Read once, race-free.
    static const bool on = decideMoveable(std::getenv("ORVEL_LUMBRIN_MOVEABLE"));
    return on;
}

// The flag passed in is ignored. The process-wide switch decides, and it is false, so setData()
// takes the blocks it is given.
PixelMemory::PixelMemory(ilMemoryImg* owner, bool) : m_moveable(moveableSwitch()), m_owner(owner) {}

PixelMemory::~PixelMemory()
{
    beginOperations();
    // No time stamp from a dying owner.
    m_owner = nullptr;
    remove();
}

// Answers null for a size of 0 or less without raising an error. A real failure is printed and
// recorded with ilSetFatalError(), and the caller still gets null, so the result must be checked.
void* PixelMemory::allocateMemory(int64_t size)
{
    if (size <= 0)
        return nullptr;
    // A block beyond the address space, or beyond a terabyte, is not asked
    // for at all: it fails like any other request that cannot be served.
    const uint64_t cap = std::numeric_limits<size_t>::max() < (uint64_t(1) << 40)
                             ? std::numeric_limits<size_t>::max()
                             : (uint64_t(1) << 40);
    const bool servable = static_cast<uint64_t>(size) <= cap;
    void* p = servable ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!p && servable) {
        // As with operator new, an installed handler gets a chance to release memory, but only
        // once; a second failure is final.
        if (std::new_handler h = std::get_new_handler()) {
            h();
            p = std::malloc(static_cast<size_t>(size));
        }
    }
    if (!p) {
        // The longest text, with a 19-digit size, takes 66 characters and fits.
        char text[96];
        std::snprintf(text, sizeof text, "ilMemoryImg: Could not allocate memory (%" PRId64 " bytes)", size);
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        ilSetFatalError(text);
    }
    return p;
}

// Must stay free(), the partner of malloc() in allocateMemory().
void PixelMemory::deallocateMemory(void* data, int64_t) { std::free(data); }

void PixelMemory::createData(int64_t size)
{
    // The old block goes first, so old and new are not held at the same time. If the allocation
    // then fails, the old pixels are gone too.
    remove();
    void* p = allocateMemory(size);
    if (p) {
        m_data = p;
        m_owns = true;
        m_size = size;
    }
    // The owner is stamped even after a failed allocation, since its contents have changed either
    // way.
    if (m_owner)
        m_owner->setTimeStamp();
}

// Takes over a block from outside; it is freed later only if owns is set. A size of 0 or less with
// a real pointer means the size is unknown, a case resetInitializers() treats separately.
void PixelMemory::setData(void* data, int64_t size, bool owns)
{
    if (!m_moveable) {
        remove();
        m_data = data;
        m_owns = owns && data;
        m_size = data ? size : 0;
    }
    if (m_owner)
        m_owner->setTimeStamp();
}

// Frees the block only if it is owned; a borrowed one is merely forgotten. Clearing the fields
// makes a second call harmless.
void PixelMemory::freeData()
{
    if (m_owns && m_data)
        deallocateMemory(m_data, m_size);
    m_data = nullptr;
    m_owns = false;
    m_size = 0;
    if (m_owner)
        m_owner->setTimeStamp();
}

// ---------------------------------------------------------------- construction

ilMemoryImg::ilMemoryImg(bool moveable) : m_mem(new PixelMemory(this, moveable))
{
    init(ilSize(0, 0, 1, 0), ilTypeUndefined, ilOrderUndefined);
}

ilMemoryImg::ilMemoryImg(ilType type, ilOrder order) : m_mem(new PixelMemory(this, true))
{
    init(ilSize(0, 0, 1, 0), type, order);
}

ilMemoryImg::ilMemoryImg(const ilSize& size, ilType type, ilOrder order, bool moveable)
    : m_mem(new PixelMemory(this, moveable))
{
    init(size, type, order);
}

ilMemoryImg::ilMemoryImg(void* data, int64_t size, const ilSize& imageSize, ilType type, ilOrder order,
                         bool moveable)
    : m_mem(new PixelMemory(this, moveable))
{
    // init() has to come first: it empties the pixel memory and would drop a block adopted before
    // it.
    init(imageSize, type, order);
    adoptCallerBlock(data, size);
}

// Makes a memory copy of another image. With autoSync 0 the pixels are fetched once, here;
// otherwise they are fetched by afterReset(). The input also becomes the seed that
// MergeChangesIntoSeed() writes back to.
ilMemoryImg::ilMemoryImg(ilImage* input, int autoSync, bool moveable) : m_mem(new PixelMemory(this, moveable))
{
    if (!input) {
        init(ilSize(0, 0, 0, 0), ilTypeUndefined, ilOrderUndefined);
        // Reported until the image is changed; a reset would only find it
        // empty.
        m_status = ilStatusBadInput;
        // Clears the pending changes so that the next resetCheck() has no reason to reset and
        // overwrite the error.
        resetAltered();
        return;
    }
    ilSize s;
    input->getSize(s);
    init(s, input->getDataType(), input->getOrder());
    setInput(input, 0);
    SetSeedImage(input);
    if (autoSync == 0)
        syncData();
    // Set only after the copy above: init() left it at 0, so afterReset() does not fetch the
    // pixels a second time during construction.
    m_autoSync = autoSync;
}

ilMemoryImg::~ilMemoryImg()
{
    deleteRelated(true);
    // The page was built on the block's address, so it goes before the memory.
    delete m_page;
    m_page = nullptr;
    delete m_mem;
    m_mem = nullptr;
}

// Puts the image into a known state for the constructors. No pixels are allocated here; that waits
// for resetInitializers().
void ilMemoryImg::init(const ilSize& size, ilType type, ilOrder order)
{
    setNumInputs(1);
    m_autoSync = 0;
    m_input = nullptr;
    m_mem->beginOperations();
    m_mem->remove();
    m_imageType = ilImageTypeMemory;
    m_size = size;
    m_dataType = type;
    m_order = order;
    m_coordSpace = ilSpaceLowerLeft;
    delete m_page;
    m_page = nullptr;
    m_colorModel = ilModelRGBA;
    initColorModel();
    initMinMax(false);
    // The page is as large as the whole image, so one page serves it all.
    initPageSize(m_size.x, m_size.y, m_size.z, m_size.c);
    setAllowed(0x7EC);
}

void ilMemoryImg::adoptCallerBlock(void* data, int64_t size)
{
    m_mem->setData(data, size, false);
    // -1 means the need has not been noted yet; the next reset records it if the block came
    // without a size.
    m_unknownBlockNeed = -1;
}

// ---------------------------------------------------------------- reset

bool ilMemoryImg::resetInputs()
{
    m_input = getInput(0);
    // Having no input is fine, since the image then stands on its own data.
    return !m_input || m_input->resetCheck() == ilStatusOk;
}

// Takes from the input whatever has not been set on this image; isSet() tells which attributes
// keep their own value.
void ilMemoryImg::resetAttributes()
{
    if (!m_input)
        return;
    if (isSet(ilAlteredColorModel)) {
        if (m_colorModel != m_input->getColorModel()) {
            // A colour model set here that differs from the input's is met by putting a converting
            // image in between. The input is read back afterwards, so the attributes below come
            // from the converter.
            ilImage* color = m_input->getColorImg(m_colorModel, m_input);
            if (color != m_input) {
                setInput(color, 0);
                m_input = getInput(0);
            }
        }
    } else {
        m_colorModel = m_input->getColorModel();
    }
    if (!isSet(ilAlteredDataType))
        m_dataType = m_input->getDataType();
    if (!isSet(ilAlteredOrder))
        m_order = m_input->getOrder();
    if (!isSet(ilAlteredCoordSpace))
        m_coordSpace = m_input->getCoordSpace();
    if (!isSet(ilAlteredMinValue))
        m_input->getMinPixel(m_minPixel);
    if (!isSet(ilAlteredMaxValue))
        m_input->getMaxPixel(m_maxPixel);
    if (!isSet(ilAlteredFill))
        m_input->getFill(m_fillPixel);
    ilSize s;
    // The size is asked for in this image's coordinate space, so that space must be settled before
    // this point.
    m_input->getSize(s, m_coordSpace);
    if (!isSet(ilAlteredXsize))
        m_size.x = s.x;
    if (!isSet(ilAlteredYsize))
        m_size.y = s.y;
    if (!isSet(ilAlteredZsize))
        m_size.z = s.z;
    if (!isSet(ilAlteredCsize))
        m_size.c = s.c;
}

void ilMemoryImg::resetInitializers()
{
    if (!m_input) {
        initColorModel();
        initMinMax(false);
    }
    initPageSize(m_size.x, m_size.y, m_size.z, m_size.c);
    checkColorModel();
    // The cached page refers to the old block and dimensions; lockPageSet() makes a new one when
    // asked.
    delete m_page;
    m_page = nullptr;

    m_mem->beginOperations();
    // Bytes for the complete image: 640 x 480 x 1 with four 8-bit channels needs 1228800.
    const int64_t need = ilDataBytes(m_dataType, m_size.x, m_size.y, m_size.z, m_size.c);
    // True for a borrowed block with no stated size, which cannot be checked against the need.
    const bool unknownCallerBlock = m_mem->getImageData() && !m_mem->ownsData() && m_mem->size() <= 0;
    if (unknownCallerBlock) {
        // A block of unstated size is kept only while the image needs what
        // it needed when the block was kept.
        if (m_unknownBlockNeed < 0)
            m_unknownBlockNeed = need;
        // For example, a block noted at 1228800 bytes is given up when the image shrinks to 320 x
        // 240 and needs 307200. The image then allocates its own block, and the borrowed one is
        // not freed.
        if (need != m_unknownBlockNeed) {
            m_unknownBlockNeed = -1;
            m_mem->freeData();
            if (need > 0)
                m_mem->createData(need);
        }
    } else if (need != m_mem->size() || !m_mem->getImageData()) {
        m_mem->freeData();
        if (need > 0)
            m_mem->createData(need);
    }
    // An error found earlier in the reset is kept, not covered by a later one.
    if (m_status != ilStatusOk)
        return;
    // Tested before the missing block, because with no need nothing was allocated: an undefined
    // type or an empty size is then reported as incomplete, not as absent data.
    if (m_dataType == ilTypeUndefined || m_order == ilOrderUndefined || need <= 0)
        m_status = ilStatusIncomplete;
    else if (!m_mem->getImageData())
        m_status = ilStatusNoData;
}

void ilMemoryImg::afterReset()
{
    if (m_autoSync)
        syncData();
}

// ---------------------------------------------------------------- access

void* ilMemoryImg::getDataPtr()
{
    // Run first because the reset may allocate or replace the block. For the same reason a pointer
    // obtained earlier can be stale after the image is altered.
    resetCheck();
    if (!m_mem->inMem())
        std::fprintf(stderr, "ilMemoryImg's imageData isn't in memory\n");
    return m_mem->getImageData();
}

// The caller keeps ownership and must keep the block alive while the image uses it. The next reset
// compares the size and replaces a block that does not fit.
void ilMemoryImg::setDataPtr(void* data, int64_t size)
{
    adoptCallerBlock(data, size);
    setAltered(ilAlteredGeneral);
}

void ilMemoryImg::setData(void* data, int64_t size, const ilSize& imageSize)
{
    // Size and block change together, before the image is marked altered, so the next reset judges
    // the new block by the new size.
    m_size = imageSize;
    m_mem->beginOperations();
    adoptCallerBlock(data, size);
    setAltered(ilAlteredGeneral);
}

void ilMemoryImg::setAutoSync(int on)
{
    // Switching it on forces a reset, and that reset fetches the pixels. Switching it off, or on
    // again, triggers nothing.
    if (!m_autoSync && on)
        setAltered(ilAlteredGeneral);
    m_autoSync = on;
}

void ilMemoryImg::sync()
{
    setAltered(ilAlteredGeneral);
    // With auto sync on, the copy is left to the reset that the line above asks for.
    if (!m_autoSync && getNumChildren() > 0)
        syncData();
}

// Fills the whole block from the input. Without an input, or after a failed reset, the pixels stay
// as they are.
void ilMemoryImg::syncData()
{
    if (resetCheck() != ilStatusOk)
        return;
    ilImage* input = getInput(0);
    if (!input)
        return;
    m_mem->beginOperations();
    if (void* block = m_mem->getImageData()) {
        // Describes this image's own layout, so the input converts while it writes straight into
        // the block and no temporary copy is needed.
        const ilConfig cfg(m_dataType, m_order, m_size.c, nullptr, 0, m_coordSpace);
        const ilTile t(0, 0, 0, m_size.x, m_size.y, m_size.z);
        input->getSubTile3Dv2(t, block, t, &cfg);
    }
    setTimeStamp();
}

// Counts the own block plus one z layer of the input. A result of 0 or less for the input is left
// out.
int64_t ilMemoryImg::mem_used()
{
    int64_t n = m_mem->size();
    if (ilImage* in = getInput(0)) {
        ilSize s;
        in->getSize(s);
        const int64_t b = ilDataBytes(in->getDataType(), s.x, s.y, 1, s.c);
        if (b > 0)
            n += b;
    }
    return n;
}

// ---------------------------------------------------------------- transfers

ilStatus ilMemoryImg::transfer(bool write, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                               void* data, int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                               const ilConfig* config)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    const ilType type = (config && config->type != ilTypeUndefined) ? config->type : m_dataType;
    const ilOrder order = (config && config->order != ilOrderUndefined) ? config->order : m_order;
    const int32_t chans = (config && config->numChans > 0) ? config->numChans : m_size.c;
    const int32_t* list = config ? config->chanList : nullptr;
    const int32_t offset = config ? config->chanOffset : 0;
    ilTile tile(x, y, z, nx, ny, nz), box(bx, by, bz, bnx, bny, bnz);
    int flip = 0;
    bool swap = false;
    if (config && config->coordSpace != ilSpaceUnspecified) {
        // Tile and box must be mapped the same way to stay aligned. flip and swap record how the
        // buffer's axes run against the image's, and the buffer view applies them below.
        mapTile(config->coordSpace, tile, flip, swap, ilSpaceUnspecified);
        mapTile(config->coordSpace, box, ilSpaceUnspecified);
    }
    m_mem->beginOperations();
    void* block = m_mem->getImageData();
    // Nothing to copy from or to; this is not treated as an error.
    if (!block || !data)
        return ilStatusOk;
    ilBufferView image;
    image.describe(block, m_dataType, m_order, m_size.c, nullptr, m_size.x, m_size.y, m_size.z, 0, 0, 0, 0);
    ilBufferView buffer;
    buffer.describe(data, type, order, chans, list, box, offset);
    if (swap)
        buffer.setTransposed(true);
    if (flip)
        buffer.setFlip(flip);
    if (write) {
        // The clip goes on the destination, so only the requested tile of the image changes, even
        // if the buffer box is larger.
        image.setClip(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz);
        image.copyFrom(buffer);
        setTimeStamp();
        markDirty();
        return ilStatusOk;
    }
    buffer.setClip(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz);
    buffer.copyFrom(image);
    // The part of the tile outside the image gets the fill value, and the area named here is left
    // out of it. Reading x = 90 to 109 from an image 100 wide takes 90 to 99 from the block and
    // 100 to 109 from the fill pixel.
    const ilTile inside(0, 0, 0, m_size.x, m_size.y, m_size.z);
    ilBufferView fill;
    fill.describePixel(m_fillPixel, &inside, list, 0);
    buffer.copyFrom(fill);
    return ilStatusOk;
}

ilStatus ilMemoryImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                   int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                   const ilConfig* config)
{
    return transfer(false, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilStatus ilMemoryImg::setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                   int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                   const ilConfig* config)
{
    return transfer(true, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

// Paints a region with one pixel value, leaving out the skip tile if there is one. The value is
// read in the config's type and converted to the image's type when they differ.
ilStatus ilMemoryImg::fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                 const void* value, const ilConfig* config, const ilTile* skip)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    ilPixel fill;
    const int32_t chans = (config && config->numChans > 0) ? config->numChans : m_size.c;
    if (config && config->type != ilTypeUndefined && config->type != m_dataType) {
        ilPixel given(config->type, chans, value);
        fill.convert(given, m_dataType, m_size.c);
    } else {
        fill.set(m_dataType, chans, value);
    }
    // No usable value means nothing is painted, and the call still succeeds.
    if (fill.isEmpty())
        return ilStatusOk;
    ilTile region(x, y, z, nx, ny, nz);
    ilTile skipTile = skip ? *skip : ilTile(0, 0, 0, 0, 0, 0);
    if (config && config->coordSpace != ilSpaceUnspecified) {
        // Region and skip tile go through the same mapping, or the hole would end up in the wrong
        // place.
        mapTile(config->coordSpace, region, ilSpaceUnspecified);
        if (skip)
            mapTile(config->coordSpace, skipTile, ilSpaceUnspecified);
    }
    m_mem->beginOperations();
    if (void* block = m_mem->getImageData()) {
        ilBufferView image;
        image.describe(block, m_dataType, m_order, m_size.c, nullptr, m_size.x, m_size.y, m_size.z, 0, 0, 0, 0);
        image.setClip(region.x, region.y, region.z, region.nx, region.ny, region.nz);
        // Channel positions past the list's length take no part.
        ilBufferView src;
        src.describePixel(fill, skip ? &skipTile : nullptr, config ? config->chanList : nullptr,
                          config ? config->chanOffset : 0);
        // A converted value has as many channels as the image. If the config lists only 2 channels
        // of a 4-channel image, the source is cut to 2.
        if (config && config->chanList && src.numChans > chans)
            src.numChans = chans;
        image.copyFrom(src);
    }
    setTimeStamp();
    markDirty();
    return ilStatusOk;
}

// Copies between this block and another image, into this one if fromOther is non-zero and out of
// it otherwise. The other image does the transfer and uses this block as its buffer, so no
// temporary copy is made.
ilStatus ilMemoryImg::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                  ilImage* other, int32_t ox, int32_t oy, int32_t oz, const ilConfig* config,
                                  int fromOther)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!other)
        return ilStatusBadInput;
    if (needColorConv(other, fromOther, config))
        return copyConverted(x, y, z, nx, ny, nz, other, ox, oy, oz, config, fromOther);
    ilConfig cfg(m_dataType, m_order, m_size.c, nullptr, 0, m_coordSpace);
    if (config) {
        // The caller's channel choice is kept, but type, order and space must describe the block,
        // since that is the buffer the other image sees.
        cfg = *config;
        cfg.type = m_dataType;
        cfg.order = m_order;
        cfg.coordSpace = m_coordSpace;
    }
    ilTile region(x, y, z, nx, ny, nz);
    clipTile(region, false);
    // Shift from this image's coordinates to the other's. With x = 10 and ox = 50, dx is 40: the
    // box starts at 40, and the other image's column 50 falls on block column 50 - 40 = 10.
    const int32_t dx = ox - x, dy = oy - y, dz = oz - z;
    m_mem->beginOperations();
    void* block = m_mem->getImageData();
    ilStatus inner = ilStatusOk;
    if (!block) {
        inner = ilStatusNoData;
    } else if (!region.empty()) {
        if (fromOther) {
            inner = other->getSubTile3D(region.x + dx, region.y + dy, region.z + dz, region.nx, region.ny, region.nz,
                                        block, dx, dy, dz, m_size.x, m_size.y, m_size.z, &cfg);
        } else {
            inner = other->setSubTile3D(region.x + dx, region.y + dy, region.z + dz, region.nx, region.ny, region.nz,
                                        block, dx, dy, dz, m_size.x, m_size.y, m_size.z, &cfg);
        }
    }
    if (inner == ilStatusOk && block && !fromOther) {
        // The part of the target region this image does not cover gets its
        // fill value.
        const ilTile target(ox, oy, oz, nx, ny, nz);
        const ilTile covered(dx, dy, dz, m_size.x, m_size.y, m_size.z);
        // Sending x = 90 to 109 of an image 100 wide to ox = 0 gives a target of 0 to 19 and a
        // covered range of -90 to 9, so 10 to 19 are filled.
        if (!target.empty() && !covered.contains(target)) {
            ilConfig fillCfg = cfg;
            const void* value = nullptr;
            // The own fill pixel is used only if its channel count fits; otherwise a null value is
            // passed on to the other image.
            if (m_fillPixel.nc() == m_size.c && !m_fillPixel.isEmpty()) {
                value = m_fillPixel.elems();
                fillCfg.type = m_fillPixel.type();
            }
            inner = other->fillTile3D(ox, oy, oz, nx, ny, nz, value, &fillCfg, &covered);
        }
    }
    setTimeStamp();
    if (inner == ilStatusOk)
        markDirty();
    return inner;
}

// Answers each request with the same page, which spans the whole image and is created on first
// use. The page belongs to this image and is deleted at the next reset, so it must not be kept
// beyond that.
ilStatus ilMemoryImg::lockPageSet(ilLockRequest* requests, int, int32_t n)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    for (int32_t i = 0; i < n; ++i) {
        ilLockRequest& r = requests[i];
        r.status = ilStatusOk;
        r.page = nullptr;
        // Positions in the border before the image still count as inside. A request beyond it
        // keeps status ok but gets a null page, so callers have to check the page.
        const bool inside = r.x >= -m_pageBorder[0] && r.x < m_size.x && r.y >= -m_pageBorder[1] &&
                            r.y < m_size.y && r.z >= -m_pageBorder[2] && r.z < m_size.z && r.c >= 0 &&
                            r.c < m_size.c;
        if (!inside)
            continue;
        if (!m_page) {
            m_mem->beginOperations();
            m_page = new ilPage(0, 0, m_size.z, m_size.c, m_mem->getImageData());
        }
        r.page = m_page;
    }
    return ilStatusOk;
}

void ilMemoryImg::MergeChangesIntoSeed()
{
    if (ilImage* seed = GetSeedImage()) {
        // Brings the size and block up to date before they are used for the copy.
        resetCheck();
        // The seed pulls the whole image from this one, which is why the last argument is 1.
        seed->copyTileCfg(0, 0, 0, m_size.x, m_size.y, m_size.z, this, 0, 0, 0, nullptr, 1);
    }
}
