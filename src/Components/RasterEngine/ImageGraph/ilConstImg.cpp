/*
 * Serves reads of any region from a single stored pixel value. The constructors set the fill and
 * derive channel count and type from it, and a later change of fill makes resetAttributes derive
 * them again. Reads convert the value if needed, then either write it straight into the caller's
 * buffer or hand it to the general copy engine. Copying to another image becomes a fill of that
 * image, and writes are refused.
 */
#include "RasterEngine/ImageGraph/ilConstImg.h"

#include <cstring>

#include "RasterEngine/ImageGraph/ilData.h"

// Initialised at compile time, so other static objects can use it whatever the order in which they
// are constructed.
constinit const ilClassList ilConstImg::classList("ilConstImg", &ilImage::classList);

ilConstImg::ilConstImg()
{
    const uint8_t zero = 0;
    init(ilPixel(ilTypeUChar, 1, &zero));
}

ilConstImg::ilConstImg(const ilPixel& value) { init(value); }

ilConstImg::~ilConstImg() = default;

void ilConstImg::init(const ilPixel& value)
{
    // Size and type below come from the same value, so they agree with the fill from the start.
    setFill(value);
    m_size = ilSize(1, 1, 1, value.nc());
    m_dataType = value.type();
    m_order = ilOrderInterleaved;
    m_coordSpace = ilSpaceLowerLeft;
    m_colorModel = ilModelABGR;
    setAllowed(0x7E0);
}

void ilConstImg::resetAttributes()
{
    // Type and channels follow a new value.
    if (isAltered(ilAlteredFill)) {
        m_size.c = m_fillPixel.nc();
        m_dataType = m_fillPixel.type();
    }
}

ilStatus ilConstImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                  int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                  const ilConfig* config)
{
    // Comes before the attributes are read, because resetAttributes can change type and channels;
    // on failure the buffer is left untouched.
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    ilType type = m_dataType;
    ilOrder order = m_order;
    int32_t chans = m_size.c;
    const int32_t* list = nullptr;
    int32_t offset = 0;
    if (config) {
        // Undefined type or order in a configuration mean the image's own.
        if (config->type != ilTypeUndefined)
            type = config->type;
        if (config->order != ilOrderUndefined)
            order = config->order;
        // Unlike type and order, the count has no "image's own" setting: zero or less ends below
        // with an Ok status and nothing written.
        chans = config->numChans;
        list = config->chanList;
        offset = config->chanOffset;
    }
    const ilPixel* value = &m_fillPixel;
    ilPixel converted;
    if (config && type != m_fillPixel.type()) {
        converted.convert(m_fillPixel, type, chans > 0 ? chans : m_fillPixel.nc());
        value = &converted;
    }
    if (!data || chans <= 0 || value->isEmpty())
        return ilStatusOk;

    // The short path handles one or four unsigned char channels with no conversion, list or depth.
    // Order does not matter with a single channel.
    const bool direct = m_dataType == ilTypeUChar && (m_size.c == 1 || m_size.c == 4) && type == ilTypeUChar &&
                        chans == m_size.c && (order == m_order || m_size.c == 1) && bnz == 1 && !list;
    if (direct) {
        // Intersects the request with the buffer, in 64 bits so that x + nx cannot overflow. For x
        // = 10, nx = 20, bx = 15, bnx = 30, columns 15 to 29 are written.
        const int64_t x0 = x > bx ? x : bx;
        const int64_t y0 = y > by ? y : by;
        const int64_t x1 = int64_t(x) + nx < int64_t(bx) + bnx ? int64_t(x) + nx : int64_t(bx) + bnx;
        const int64_t y1 = int64_t(y) + ny < int64_t(by) + bny ? int64_t(y) + ny : int64_t(by) + bny;
        if (x1 <= x0 || y1 <= y0)
            return ilStatusOk;
        const uint8_t* v = static_cast<const uint8_t*>(value->elems());
        for (int64_t row = y0; row < y1; ++row) {
            uint8_t* p = static_cast<uint8_t*>(data) + ((row - by) * bnx + (x0 - bx)) * chans;
            const int64_t n = x1 - x0;
            if (chans == 1) {
                std::memset(p, v[0], static_cast<size_t>(n));
            } else {
                // Copying through memcpy keeps the channel bytes in order and needs no alignment
                // of the buffer.
                uint32_t word;
                std::memcpy(&word, v, 4);
                for (int64_t i = 0; i < n; ++i)
                    std::memcpy(p + 4 * i, &word, 4);
            }
        }
        return ilStatusOk;
    }

    ilBufferView dst;
    dst.describe(data, type, order, chans, list, bnx, bny, bnz, bx, by, bz, offset);
    // The view spans the whole buffer, so the clip is what keeps pixels outside the requested tile
    // unchanged.
    dst.setClip(x, y, z, nx, ny, nz);
    ilBufferView src;
    src.describePixel(*value, nullptr, list, 0);
    dst.copyFrom(src);
    return ilStatusOk;
}

ilStatus ilConstImg::setSubTile3D(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, const ilConfig*)
{
    return ilStatusNotAllowed;
}

ilStatus ilConstImg::copyTileCfg(int32_t, int32_t, int32_t, int32_t nx, int32_t ny, int32_t nz, ilImage* target,
                                 int32_t tx, int32_t ty, int32_t tz, const ilConfig* config, int fromOther)
{
    if (fromOther)
        return ilStatusNotAllowed;
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!target)
        return ilStatusBadInput;
    ilConfig cfg;
    if (config) {
        cfg = *config;
        // The fill elements are passed on in this image's own type and order, so the caller's must
        // be replaced or they would be misread. The caller's channel count, list and offset stay.
        cfg.type = m_dataType;
        cfg.order = m_order;
        cfg.coordSpace = m_coordSpace;
    } else {
        cfg = ilConfig(m_dataType, m_order, m_size.c, nullptr, 0, ilSpaceUnspecified, m_colorModel);
    }
    return target->fillTile3D(tx, ty, tz, nx, ny, nz, m_fillPixel.elems(), &cfg, nullptr);
}
