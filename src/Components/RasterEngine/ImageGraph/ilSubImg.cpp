/*
 * Serves pixel requests on a window by turning them into requests on the parent image, since no
 * pixels are held here. Attributes that were not set on the window come from the parent during a
 * reset, so the transfer and copy paths run resetCheck before they use any size, type or channel
 * count. Reads and writes share one path: merge the caller's configuration with the window's, clip
 * to the window, add the start offset, map into the requested space and call the parent.
 * Image-to-image copies go to the parent too, but need the window's channel list inverted, because
 * there the parent's channels are the ones being addressed.
 */
#include "RasterEngine/ImageGraph/ilSubImg.h"

#include <cstdlib>
#include <cstring>

#include "RasterEngine/ImageGraph/ilData.h"

// Constant initialisation makes the list usable before any dynamic initialiser runs, and its link
// to the ilImage list carries the class chain.
constinit const ilClassList ilSubImg::classList("ilSubImg", &ilImage::classList);

ilSubImg::ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t c, int32_t nx, int32_t ny, int32_t nz,
                   int32_t nc, const ilConfig* config)
{
    init(parent, x, y, z, c, config);
    ilImage::setSize(nx, ny);
    setZsize(nz);
    setCsize(nc);
}

ilSubImg::ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                   const ilConfig* config)
{
    init(parent, x, y, z, 0, config);
    ilImage::setSize(nx, ny);
    setZsize(nz);
}

ilSubImg::ilSubImg(ilImage* parent, int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config)
{
    init(parent, x, y, 0, 0, config);
    ilImage::setSize(nx, ny);
}

// No size is given here, so the next reset takes the parent's: with start 0 the window covers the
// whole parent.
ilSubImg::ilSubImg(ilImage* parent, const ilConfig* config) { init(parent, 0, 0, 0, 0, config); }

// m_config.chanList points into this same block, so one free is enough.
ilSubImg::~ilSubImg() { std::free(m_ownedList); }

void ilSubImg::init(ilImage* parent, int32_t x, int32_t y, int32_t z, int32_t c, const ilConfig* config)
{
    setAllowed(0x447EC);
    setNumInputs(1);
    setInput(parent, 0);
    m_startX = x;
    m_startY = y;
    m_startZ = z;
    // A config overrides c. With a channel list the start is 0, because the list is already
    // entered at its own offset; without one the config's chanOffset is the start. For example c =
    // 2 with a list-free config of chanOffset 1 gives start 1.
    m_startC = config ? (config->chanList ? 0 : config->chanOffset) : c;
    setConfig(config);
}

void ilSubImg::getStart(int32_t& x, int32_t& y, int32_t& z) const
{
    x = m_startX;
    y = m_startY;
    z = m_startZ;
}

void ilSubImg::getStart(int32_t& x, int32_t& y, int32_t& z, int32_t& c) const
{
    getStart(x, y, z);
    c = m_startC;
}

// The channel start goes back to 0; use the four-value form to keep another one.
void ilSubImg::setStart(int32_t x, int32_t y, int32_t z) { setStart(x, y, z, 0); }

void ilSubImg::setStart(int32_t x, int32_t y, int32_t z, int32_t c)
{
    m_startX = x;
    m_startY = y;
    m_startZ = z;
    m_startC = c;
    setAltered(ilAlteredGeneral);
}

// Passing null drops the configuration and its mark, so the next reset fills m_config from the
// parent instead of applying it to the attributes.
void ilSubImg::setConfig(const ilConfig* config)
{
    std::free(m_ownedList);
    m_ownedList = nullptr;
    if (!config) {
        m_config = ilConfig();
        clearSet(ilAlteredConfig);
        return;
    }
    m_config = *config;
    // The copied struct still points at the caller's list; clearing it here means m_config only
    // ever refers to a list owned by this object.
    m_config.chanList = nullptr;
    if (config->chanList) {
        // The list is ours from here on; the caller's may go.
        const int32_t n = (config->numChans > 0 ? config->numChans : 0) + (config->chanOffset > 0 ? config->chanOffset : 0);
        // The entries before chanOffset are copied as well, because the offset stays in m_config
        // and is added at each use: 3 channels at offset 2 need 5 entries.
        m_ownedList = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 1)));
        if (m_ownedList) {
            if (n > 0)
                std::memcpy(m_ownedList, config->chanList, sizeof(int32_t) * static_cast<size_t>(n));
            m_config.chanList = m_ownedList;
        }
    }
    setAltered(ilAlteredConfig);
}

ilImage* ilSubImg::parentImage() { return getInput(0); }

bool ilSubImg::hasPages()
{
    ilImage* p = parentImage();
    return p ? p->hasPages() : false;
}

// The parent is brought up to date first, since resetAttributes reads its attributes. Without a
// parent the answer is false.
bool ilSubImg::resetInputs()
{
    ilImage* parent = parentImage();
    return parent && parent->resetCheck() == ilStatusOk;
}

// Uses the parent without a null check, so it may run only after resetInputs has returned true.
void ilSubImg::resetAttributes()
{
    ilImage* parent = parentImage();
    if (!isSet(ilAlteredMinValue))
        parent->getMinPixel(m_minPixel);
    if (!isSet(ilAlteredMaxValue))
        parent->getMaxPixel(m_maxPixel);
    if (!isSet(ilAlteredFill))
        parent->getFill(m_fillPixel);

    if (isSet(ilAlteredConfig)) {
        // Undefined entries of the configuration leave the attribute alone.
        if (m_config.coordSpace > 0)
            setCoordSpace(m_config.coordSpace);
        if (m_config.type > 0 && m_config.type != ilTypeUndefined)
            setDataType(m_config.type);
        if (m_config.order > 0 && m_config.order != ilOrderUndefined)
            setOrder(m_config.order);
        if (m_config.numChans > 0)
            setCsize(m_config.numChans);
        if (m_config.colorModel > 0)
            setColorModel(m_config.colorModel);
    } else {
        parent->getConfig(m_config);
        m_config.numChans = m_size.c;
        m_config.chanOffset = m_startC;
    }
    if (!isSet(ilAlteredCoordSpace))
        m_coordSpace = parent->getCoordSpace();
    if (!isSet(ilAlteredDataType))
        m_dataType = parent->getDataType();
    if (!isSet(ilAlteredOrder))
        m_order = parent->getOrder();
    if (!isSet(ilAlteredCsize))
        m_size.c = parent->getCsize();
    if (!isSet(ilAlteredColorModel)) {
        // Needs the channel count settled above. The parent's model fits only an equal count: a
        // 3-channel window on a 4-channel parent gets its model from initColorModel.
        if (m_size.c == parent->getCsize())
            m_colorModel = parent->getColorModel();
        else
            initColorModel();
    }
    ilSize ps;
    // The parent's size is asked for in the window's coordinate space, so m_coordSpace has to be
    // settled before this call.
    parent->getSize(ps, m_coordSpace);
    if (!isSet(ilAlteredXsize))
        m_size.x = ps.x;
    if (!isSet(ilAlteredYsize))
        m_size.y = ps.y;
    if (!isSet(ilAlteredZsize))
        m_size.z = ps.z;
    if (!isSet(ilAlteredCsize))
        m_size.c = ps.c;
    // With no pages of its own, the window hands a page size set on it to the parent; otherwise it
    // reports the parent's.
    if (isSet(ilAlteredPageSize)) {
        parent->setPageSize(m_pageSize[0], m_pageSize[1], m_pageSize[2], m_pageSize[3]);
    } else {
        m_pageBytes = parent->getPageSize(m_pageSize[0], m_pageSize[1], m_pageSize[2], m_pageSize[3], m_coordSpace);
    }
}

// Builds the configuration the parent gets for one transfer. The result goes back through
// freeConfig with the same ownership value: 1 means the channel list is borrowed, -1 that it was
// allocated here.
ilConfig* ilSubImg::composeConfig(const ilConfig* request, int& ownership)
{
    ilConfig* cfg = new ilConfig();
    const int32_t* ownList = m_config.chanList ? m_config.chanList + m_config.chanOffset : nullptr;
    if (!request) {
        *cfg = m_config;
        cfg->chanList = ownList;
        cfg->type = m_dataType;
        cfg->order = m_order;
        ownership = 1;
    } else if (request->chanList && ownList) {
        *cfg = *request;
        // Both sides have a list, so they are chained: the request picks window channels and the
        // window's list turns those into parent channels. A window list {2, 1, 0} and a request
        // {0, 2} give {2, 0}; a request index outside the window's channels becomes -1.
        const int32_t n = request->numChans > 0 ? request->numChans : m_size.c;
        int32_t* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 1)));
        for (int32_t i = 0; list && i < n; ++i) {
            const int32_t j = request->chanList[request->chanOffset + i];
            list[i] = (j < 0 || j >= m_config.numChans) ? -1 : ownList[j];
        }
        cfg->chanList = list;
        ownership = -1;
    } else if (ownList) {
        *cfg = *request;
        cfg->chanList = ownList;
        ownership = 1;
    } else {
        *cfg = *request;
        ownership = 1;
    }
    // A request that names no space is meant in the window's space, which may differ from the
    // parent's.
    cfg->coordSpace = (request && request->coordSpace != ilSpaceUnspecified) ? request->coordSpace : m_coordSpace;
    cfg->chanOffset = (request && request->chanOffset != 0) ? request->chanOffset : m_startC;
    cfg->numChans = (request && request->numChans != 0) ? request->numChans : m_size.c;
    if (cfg->chanList)
        cfg->chanOffset = 0;
    return cfg;
}

void ilSubImg::freeConfig(ilConfig* config, int ownership)
{
    if (!config || ownership == 0)
        return;
    if (ownership < 0)
        std::free(const_cast<int32_t*>(config->chanList));
    delete config;
}

ilStatus ilSubImg::transfer(bool write, int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                            void* data, int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                            const ilConfig* request)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    int ownership = 0;
    ilConfig* cfg = composeConfig(request, ownership);
    ilImage* parent = parentImage();
    if (!parent) {
        freeConfig(cfg, ownership);
        return ilStatusBadInput;
    }
    ilTile tile(x, y, z, nx, ny, nz);
    ilTile box(bx, by, bz, bnx, bny, bnz);
    // Both boxes in this image's own space before clipping to the window.
    if (request && request->coordSpace != ilSpaceUnspecified) {
        mapTile(request->coordSpace, tile, ilSpaceUnspecified);
        mapTile(request->coordSpace, box, ilSpaceUnspecified);
    }
    // Only the tile is clipped. The box describes how data is laid out and must keep its full
    // extent, or rows would be found at the wrong place.
    const ilStatus clipped = clipTile(tile, false);
    if (!write && clipped == ilStatusClipped && data) {
        ilBufferView dst;
        const ilType type = (request && request->type != ilTypeUndefined) ? request->type : m_dataType;
        const ilOrder order = (request && request->order != ilOrderUndefined) ? request->order : m_order;
        const int32_t chans = (request && request->numChans != 0) ? request->numChans : m_size.c;
        dst.describe(data, type, order, chans, request ? request->chanList : nullptr, bnx, bny, bnz, bx, by, bz,
                     request ? request->chanOffset : 0);
        const ilPixel fill(m_fillPixel);
        ilBufferView src;
        src.describePixel(fill, nullptr, nullptr, 0);
        // The fill has to come before the parent's read, which then overwrites the part inside the
        // window. In a window 100 wide, a read of 20 columns at x = 90 gets 10 from the parent and
        // keeps the fill in the other 10.
        dst.copyFrom(src);
    }
    // If nothing of the tile is left after clipping, the parent is not called and this value is
    // returned.
    ilStatus result = ilStatusOk;
    if (!tile.empty()) {
        // Back into the request's space, then moved into the parent.
        tile.x += m_startX;
        tile.y += m_startY;
        tile.z += m_startZ;
        // Tile and box move by the same start, so the tile keeps its place within the buffer: with
        // start 10, a tile at 5 in a box at 0 becomes 15 in a box at 10.
        box.x += m_startX;
        box.y += m_startY;
        box.z += m_startZ;
        // Positions now count in the parent, so the parent does the mapping into the final space.
        parent->mapTile(m_coordSpace, tile, cfg->coordSpace);
        parent->mapTile(m_coordSpace, box, cfg->coordSpace);
        if (write)
            result = parent->setSubTile3D(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz, data, box.x, box.y,
                                          box.z, box.nx, box.ny, box.nz, cfg);
        else
            result = parent->getSubTile3D(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz, data, box.x, box.y,
                                          box.z, box.nx, box.ny, box.nz, cfg);
    }
    freeConfig(cfg, ownership);
    return result;
}

ilStatus ilSubImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                const ilConfig* config)
{
    return transfer(false, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilStatus ilSubImg::setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                const ilConfig* config)
{
    return transfer(true, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilStatus ilSubImg::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                               int32_t ox, int32_t oy, int32_t oz, const ilConfig* request, int fromOther)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!other)
        return ilStatusBadInput;
    // A colour conversion cannot be handed on as a plain channel mapping, so it takes its own
    // route before the parent is involved.
    if (needColorConv(other, fromOther, request))
        return copyConverted(x, y, z, nx, ny, nz, other, ox, oy, oz, request, fromOther);
    ilImage* parent = parentImage();
    if (!parent)
        return ilStatusBadInput;

    ilConfig cfg = request ? *request : ilConfig(ilTypeUndefined, ilOrderUndefined, 0);
    const int32_t parentChans = parent->getCsize();
    // From here channels are counted as the parent's, so the lists below have to answer, for each
    // parent channel, which channel of the other side belongs to it.
    cfg.numChans = parentChans;
    cfg.chanOffset = 0;
    cfg.chanList = nullptr;

    int32_t* inverse = nullptr;
    int32_t* composed = nullptr;
    // Both pointers may still be null, which free accepts, so one cleanup suits every exit after
    // an allocation.
    auto cleanup = [&]() {
        std::free(inverse);
        std::free(composed);
    };
    if (m_config.chanList) {
        ilConfig own = m_config;
        // Checked before anything is allocated, so this exit has nothing to release.
        if (!own.isInvertable())
            return ilStatusNotInvertible;
        inverse = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(parentChans > 0 ? parentChans : 1)));
        if (!inverse)
            return ilStatusNoData;
        // A window list {2, 0} on a 3-channel parent pairs parent channel 0 with window channel 1
        // and parent channel 2 with window channel 0; parent channel 1 has no partner.
        own.invert(parentChans, inverse);
        cfg.chanList = inverse;
    }
    if (request && request->chanList) {
        if (inverse) {
            const int32_t n = request->numChans + request->chanOffset;
            // Long enough for every lookup the parent may make.
            const int32_t len = (n > request->chanOffset + parentChans ? n : request->chanOffset + parentChans);
            composed = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(len > 0 ? len : 1)));
            if (!composed) {
                cleanup();
                return ilStatusNoData;
            }
            // Entries that compose does not fill stay -1. With 2 requested channels at offset 1
            // and a 4-channel parent, n is 3 but the length is 5, as the parent may look up
            // indices 1 to 4.
            for (int32_t k = 0; k < len; ++k)
                composed[k] = -1;
            const ilConfig inv(ilTypeUndefined, ilOrderUndefined, parentChans, inverse);
            inv.compose(n > 0 ? n : 0, request->chanList, composed);
            cfg.chanList = composed;
            cfg.chanOffset = request->chanOffset;
        } else {
            cfg.chanList = request->chanList;
        }
    }

    ilTile tile(x, y, z, nx, ny, nz);
    if (request && request->coordSpace != ilSpaceUnspecified)
        mapTile(request->coordSpace, tile, ilSpaceUnspecified);
    if (fromOther) {
        // A copy into the window stays inside it; the source moves along.
        const ilTile before = tile;
        clipTile(tile, false);
        if (tile.empty()) {
            cleanup();
            return ilStatusOk;
        }
        // Shifts the source by what was cut off at the low side: a copy of 20 columns to x = -5
        // starts at 0 instead, and ox grows by 5.
        ox += tile.x - before.x;
        oy += tile.y - before.y;
        oz += tile.z - before.z;
    }
    tile.x += m_startX;
    tile.y += m_startY;
    tile.z += m_startZ;
    parent->mapTile(m_coordSpace, tile, cfg.coordSpace);
    const ilStatus r = parent->copyTileCfg(tile.x, tile.y, tile.z, tile.nx, tile.ny, tile.nz, other, ox, oy, oz,
                                           &cfg, fromOther);
    // cfg.chanList may point at either list, so they are released only after the parent has
    // finished the copy.
    cleanup();
    return r;
}
