/*
 * Keeps the attributes of an image, derives defaults for those that were not set explicitly, and
 * builds tile, pixel, copy and page-lock operations on getSubTile3D() and setSubTile3D(). Setters
 * test whether a kind may change, store the value and report it through setAltered(); most getters
 * call resetCheck() before reading. reset() brings the inputs up to date and then derives colour
 * model, value range, page size, fill and scale in a fixed order. Copies pass through a scratch
 * buffer in this image's type, and page locks allocate a page for each request and fill it by
 * reading a tile. The caller gives pages back through the matching unlock call or by deleting the
 * locked tile.
 */
#include "RasterEngine/ImageGraph/ilImage.h"

#include <limits>
#include <ostream>

#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"

constinit const ilClassList ilImage::classList("ilImage", &ilLink::classList);

namespace {

// setSize() treats the four dimensions as one change, so they are tested and reported together.
constexpr uint32_t kSizeKinds = ilAlteredXsize | ilAlteredYsize | ilAlteredCsize | ilAlteredZsize;
// Attribute kinds whose setters do not tell the children.
constexpr uint32_t kLocalKinds = ilAlteredPageSize | ilAlteredCompression | ilAlteredPageBorder;

}  // namespace

// Gives the extent of a page as far as the image and its border reach. For size 300, page 128 and
// no border, the page at x = 256 gets 300 - 256 = 44. The origin must lie before that end,
// otherwise the extent is zero or negative.
ilPgCB::ilPgCB(ilImage* image, int32_t x_, int32_t y_, int32_t z_, int32_t c_) : x(x_), y(y_), z(z_), c(c_)
{
    int32_t px, py, pz, pc, bx, by, bz;
    image->getPageSize(px, py, pz, pc);
    image->getPageBorder(bx, by, bz);
    ilSize s;
    image->getSize(s);
    // Sums are formed in 64 bits and narrowed only after the smaller value has been chosen.
    auto lesser = [](int64_t a, int64_t b) { return static_cast<int32_t>(a < b ? a : b); };
    nx = lesser(px, int64_t(s.x) + bx - x);
    ny = lesser(py, int64_t(s.y) + by - y);
    nz = lesser(pz, int64_t(s.z) + bz - z);
    // Channels have no border.
    nc = lesser(pc, int64_t(s.c) - c);
}

// Takes the configuration of the whole image with all its channels. A null image is accepted and
// nothing is read from it.
ilConfig::ilConfig(ilImage* image)
{
    if (!image)
        return;
    type = image->getDataType();
    order = image->getOrder();
    coordSpace = image->getCoordSpace();
    numChans = image->getCsize();
    colorModel = image->getColorModel();
}

// ---------------------------------------------------------------- life

ilImage::ilImage() : ilImage(ilSize(1, 1, 1, 1)) {}

ilImage::ilImage(const ilSize& size)
    : m_size(size), m_minPixel(ilTypeDouble, 1), m_maxPixel(ilTypeDouble, 1)
{
    // Only range, scale and fill are allowed at this point; setters for other kinds depend on a
    // further setAllowed() call.
    setAllowed(ilAlteredMinValue | ilAlteredMaxValue | ilAlteredScale | ilAlteredFill);
}

// Copies attributes but not connections: the link and reference-count bases start fresh, so the
// new image has none of the inputs or holders of the old one.
ilImage::ilImage(const ilImage& o)
    : ilLink(), kr::TempReferenceCount(), m_size(o.m_size), m_dataType(o.m_dataType), m_order(o.m_order),
      m_colorModel(o.m_colorModel), m_imageType(o.m_imageType), m_coordSpace(o.m_coordSpace),
      m_compression(o.m_compression), m_fillPixel(o.m_fillPixel), m_minPixel(o.m_minPixel),
      m_maxPixel(o.m_maxPixel), m_scaleMin(o.m_scaleMin), m_scaleMax(o.m_scaleMax), m_pageBytes(o.m_pageBytes),
      m_pageSize{o.m_pageSize[0], o.m_pageSize[1], o.m_pageSize[2], o.m_pageSize[3]},
      m_pageBorder{o.m_pageBorder[0], o.m_pageBorder[1], o.m_pageBorder[2]}, m_priority(o.m_priority),
      m_maxInputs(o.m_maxInputs)
{
    // The two highest flag bits are not carried over to the copy.
    setAllowed(o.getAllowedFlags() & 0x3fffffffu);
}

ilImage& ilImage::operator=(const ilImage& o)
{
    // Self-assignment returns before setAltered(), so it does not count as a change.
    if (this == &o)
        return *this;
    m_size = o.m_size;
    m_dataType = o.m_dataType;
    m_order = o.m_order;
    m_colorModel = o.m_colorModel;
    m_imageType = o.m_imageType;
    m_coordSpace = o.m_coordSpace;
    m_compression = o.m_compression;
    m_fillPixel = o.m_fillPixel;
    m_minPixel = o.m_minPixel;
    m_maxPixel = o.m_maxPixel;
    m_scaleMin = o.m_scaleMin;
    m_scaleMax = o.m_scaleMax;
    m_pageBytes = o.m_pageBytes;
    for (int i = 0; i < 4; ++i)
        m_pageSize[i] = o.m_pageSize[i];
    for (int i = 0; i < 3; ++i)
        m_pageBorder[i] = o.m_pageBorder[i];
    m_priority = o.m_priority;
    m_maxInputs = o.m_maxInputs;
    // Inputs and allowed flags of this image stay as they were; only attributes are replaced. The
    // change is reported once, after all of them are in place.
    setAltered(ilAlteredGeneral);
    return *this;
}

ilImage::~ilImage() = default;

void ilImage::releaseRelated()
{
    // Somebody still holding the image keeps it; it is only detached.
    if (refs() > 0)
        return;
    // The image must have been created with new, and the caller must not use it after this call.
    delete this;
}

// ---------------------------------------------------------------- reset

void ilImage::reset()
{
    // The status starts clean because the steps below report problems through it. Inputs come
    // first since the attributes may depend on them, and a failed step leaves baseReset() and
    // afterReset() unrun.
    m_status = ilStatusOk;
    if (!resetInputs()) {
        // A more specific status left by resetInputs() is kept.
        if (m_status == ilStatusOk)
            m_status = ilStatusBadInput;
        return;
    }
    resetAttributes();
    resetInitializers();
    if (m_status == ilStatusOk) {
        baseReset();
        afterReset();
    }
}

void ilImage::resetInitializers()
{
    // Order matters: the colour model is derived from the channel count, and checkColorModel()
    // comes last because it may correct that count and then redo the page channels and bytes
    // computed just before. The 0 asks initPageSize() to choose the page channels.
    initColorModel();
    initMinMax(false);
    initPageSize(128, 128, 1, 0);
    checkColorModel();
}

void ilImage::baseReset()
{
    // An explicitly set fill is left alone. Otherwise it is created from the minimum values,
    // extended, or converted to the current data type.
    if (!isSet(ilAlteredFill)) {
        const int32_t c = m_size.c > 0 ? m_size.c : 0;
        if (c > 0) {
            if (m_fillPixel.isEmpty()) {
                ilPixel fill(m_dataType, c);
                for (int32_t i = 0; i < c && !fill.isEmpty(); ++i)
                    fill.setElem(m_minPixel.getElem(i), i);
                m_fillPixel = fill;
            } else if (m_fillPixel.type() == m_dataType) {
                // Added channels repeat the last value: a fill of 5, 7 on a four-channel image
                // becomes 5, 7, 7, 7.
                const int32_t n = m_fillPixel.nc();
                if (n < c) {
                    const double last = m_fillPixel.getElem(n - 1);
                    for (int32_t i = n; i < c; ++i)
                        m_fillPixel.setElem(last, i);
                }
            } else {
                m_fillPixel.convert(m_fillPixel, m_dataType, c);
            }
        }
    }
    // The scale follows the minimum and maximum as they stand after the initialisers, unless it
    // was set explicitly.
    initScaleMinMax(false);
    ilLink::reset();
}

void ilImage::initPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc)
{
    // A page size set explicitly takes precedence over these defaults.
    if (isSet(ilAlteredPageSize))
        return;
    // Separate order stores one channel per page; the other orders keep all channels together.
    if (pc <= 0)
        pc = m_order == ilOrderSeparate ? 1 : m_size.c;
    m_pageSize[0] = px;
    m_pageSize[1] = py;
    m_pageSize[2] = pz;
    m_pageSize[3] = pc;
    // A 128 x 128 x 1 page with 3 channels of one byte takes 49152 bytes. The result must fit the
    // 32-bit m_pageBytes.
    const int64_t bytes = ilDataBytes(m_dataType, px, py, pz, pc);
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) {
        // A page too large for a page size: nothing can lock it whole.
        m_pageBytes = 0;
        return;
    }
    m_pageBytes = static_cast<int32_t>(bytes);
}

void ilImage::initMinMax(bool force)
{
    // Forcing drops the explicit marks, so values set by the user are replaced by the type's
    // limits as well.
    if (force)
        clearSet(ilAlteredMinValue | ilAlteredMaxValue);
    // At least one channel is kept, so the range pixels are never sized to zero.
    const int32_t n = m_size.c > 0 ? m_size.c : 1;
    if (!isSet(ilAlteredMinValue)) {
        // The range is held as double whatever the data type, because a double represents the
        // limits of each integer type in ilDataMin() and ilDataMax() exactly.
        m_minPixel.set(ilTypeDouble, n);
        for (int32_t i = 0; i < n; ++i)
            m_minPixel.setElem(ilDataMin(m_dataType), i);
    }
    if (!isSet(ilAlteredMaxValue)) {
        m_maxPixel.set(ilTypeDouble, n);
        for (int32_t i = 0; i < n; ++i)
            m_maxPixel.setElem(ilDataMax(m_dataType), i);
    }
    initScaleMinMax(force);
}

void ilImage::initScaleMinMax(bool force)
{
    if (force)
        clearSet(ilAlteredScale);
    if (isSet(ilAlteredScale))
        return;
    // One scale serves all channels, so it spans from the smallest minimum to the largest maximum.
    m_scaleMin = m_minPixel.minElem();
    m_scaleMax = m_maxPixel.maxElem();
}

void ilImage::initColorModel(bool fourIsMulti)
{
    if (isSet(ilAlteredColorModel))
        return;
    // Derives the model from the channel count alone. Four channels are ambiguous, so the caller
    // decides whether they mean RGBA or independent bands.
    switch (m_size.c) {
    case 1: m_colorModel = ilModelGrey; break;
    case 3: m_colorModel = ilModelRGB; break;
    case 4: m_colorModel = fourIsMulti ? ilModelMultiSpectral : ilModelRGBA; break;
    default: m_colorModel = ilModelMultiSpectral; break;
    }
}

void ilImage::checkColorModel()
{
    // Checks that model and channel count agree. ilModelMultiSpectral fits any count, and a
    // matching pair returns without changing anything.
    const int32_t c = m_size.c;
    const ilColorModel m = m_colorModel;
    const bool ok = (c == 1 && (m == ilModelMinWhite || m == ilModelGrey || m == ilModelColorIndex)) ||
                    (c == 3 && (m == ilModelRGB || m == ilModelHSV || m == ilModelCMY || m == ilModelBGR ||
                                m == ilModelYCC)) ||
                    (c == 4 && (m == ilModelRGBA || m == ilModelCMYK || m == ilModelABGR)) ||
                    m == ilModelMultiSpectral;
    if (ok)
        return;
    // If the channel count was set explicitly, the conflict is reported and reset() stops. If not,
    // the count follows the model: an RGB model on an image with a default count of 1 makes it 3.
    if (isSet(ilAlteredCsize)) {
        m_status = ilStatusModelMismatch;
    } else {
        const int32_t n = ilColorModelChannels(m);
        if (n > 0)
            m_size.c = n;
    }
    // Runs for both outcomes and replaces the page channel count computed or set earlier.
    m_pageSize[3] = m_order == ilOrderSeparate ? 1 : m_size.c;
    // The page's bytes follow its channels, so that a page lock never
    // reads more than it allocated.
    const int64_t bytes = ilDataBytes(m_dataType, m_pageSize[0], m_pageSize[1], m_pageSize[2], m_pageSize[3]);
    m_pageBytes = (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(bytes);
}

// ---------------------------------------------------------------- attributes

int32_t ilImage::getXsize()
{
    // resetCheck() comes before the read here and in the getters below, so the caller gets the
    // value as it stands after any pending update.
    resetCheck();
    return m_size.x;
}
int32_t ilImage::getYsize()
{
    resetCheck();
    return m_size.y;
}
int32_t ilImage::getZsize()
{
    resetCheck();
    return m_size.z;
}
int32_t ilImage::getCsize()
{
    resetCheck();
    return m_size.c;
}
void ilImage::getSize(ilSize& out)
{
    resetCheck();
    out = m_size;
}
const ilSize& ilImage::getSize()
{
    // The reference is to the live member, so it shows later changes; use the other overload for a
    // snapshot.
    resetCheck();
    return m_size;
}
ilType ilImage::getDataType()
{
    resetCheck();
    return m_dataType;
}
ilOrder ilImage::getOrder()
{
    resetCheck();
    return m_order;
}
ilCoordSpace ilImage::getCoordSpace()
{
    resetCheck();
    return m_coordSpace;
}
ilColorModel ilImage::getColorModel()
{
    resetCheck();
    return m_colorModel;
}
void ilImage::getConfig(ilConfig& out)
{
    resetCheck();
    // Describes all channels in natural order: no channel list and a channel offset of 0.
    out = ilConfig(m_dataType, m_order, m_size.c, nullptr, 0, m_coordSpace, m_colorModel);
}
bool ilImage::isSigned() { return ilDataIsSigned(getDataType()) != 0; }

// Shared body of the simple setters: refuse, accept without a change, or store and report.
template <class T>
ilStatus ilImage::setAttr(T& field, T value, uint32_t kind)
{
    if (unalterable(kind))
        return ilStatusNotAllowed;
    if (field == value) {
        // An equal value is still recorded as explicit. Setting RGB on an image that already
        // defaults to RGB therefore stops initColorModel() from replacing it later.
        markSet(kind);
        return ilStatusOk;
    }
    field = value;
    // Page size, page border and compression concern only this image, so their changes carry the
    // local flag.
    return setAltered((kind & kLocalKinds) ? (kind | ilAlteredLocal) : kind);
}

ilStatus ilImage::setXsize(int32_t v) { return setAttr(m_size.x, v, ilAlteredXsize); }
ilStatus ilImage::setYsize(int32_t v) { return setAttr(m_size.y, v, ilAlteredYsize); }
ilStatus ilImage::setZsize(int32_t v) { return setAttr(m_size.z, v, ilAlteredZsize); }
// Once this kind is set, checkColorModel() reports a count that does not suit the colour model
// instead of adjusting it.
ilStatus ilImage::setCsize(int32_t v) { return setAttr(m_size.c, v, ilAlteredCsize); }
ilStatus ilImage::setDataType(ilType v) { return setAttr(m_dataType, v, ilAlteredDataType); }
ilStatus ilImage::setOrder(ilOrder v) { return setAttr(m_order, v, ilAlteredOrder); }
ilStatus ilImage::setCoordSpace(ilCoordSpace v) { return setAttr(m_coordSpace, v, ilAlteredCoordSpace); }
ilStatus ilImage::setColorModel(ilColorModel v) { return setAttr(m_colorModel, v, ilAlteredColorModel); }
ilStatus ilImage::setCompression(ilCompress v) { return setAttr(m_compression, v, ilAlteredCompression); }

ilStatus ilImage::setSize(const ilSize& size)
{
    // All four dimensions go through one test and one setAltered() call, so dependants hear of a
    // single change.
    if (unalterable(kSizeKinds))
        return ilStatusNotAllowed;
    if (m_size == size) {
        markSet(kSizeKinds);
        return ilStatusOk;
    }
    m_size = size;
    return setAltered(kSizeKinds);
}

ilStatus ilImage::setSize(int32_t x, int32_t y)
{
    // The two steps are independent: if y is refused, x has already been changed.
    const ilStatus s = setXsize(x);
    return s != ilStatusOk ? s : setYsize(y);
}

ilStatus ilImage::setPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc)
{
    if (unalterable(ilAlteredPageSize))
        return ilStatusNotAllowed;
    if (m_pageSize[0] == px && m_pageSize[1] == py && m_pageSize[2] == pz && m_pageSize[3] == pc) {
        markSet(ilAlteredPageSize);
        return ilStatusOk;
    }
    m_pageSize[0] = px;
    m_pageSize[1] = py;
    m_pageSize[2] = pz;
    m_pageSize[3] = pc;
    // The byte count is refreshed together with the extents because lockPageSet() allocates pages
    // from it. A size that cannot be expressed in 32 bits is stored as 0.
    const int64_t bytes = ilDataBytes(m_dataType, px, py, pz, pc);
    m_pageBytes = (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(bytes);
    return setAltered(ilAlteredPageSize | ilAlteredLocal);
}

ilStatus ilImage::setPageBorder(int32_t bx, int32_t by, int32_t bz)
{
    if (unalterable(ilAlteredPageBorder))
        return ilStatusNotAllowed;
    if (m_pageBorder[0] == bx && m_pageBorder[1] == by && m_pageBorder[2] == bz) {
        markSet(ilAlteredPageBorder);
        return ilStatusOk;
    }
    m_pageBorder[0] = bx;
    m_pageBorder[1] = by;
    m_pageBorder[2] = bz;
    // The border leaves m_pageBytes as it is, since the page extents already include it; see
    // getPageDelta().
    return setAltered(ilAlteredPageBorder | ilAlteredLocal);
}

void ilImage::getFill(ilPixel& out)
{
    resetCheck();
    out = m_fillPixel;
}
const ilPixel& ilImage::getFill()
{
    // Returns the live pixel, whereas the overload above hands out a copy.
    resetCheck();
    return m_fillPixel;
}
double ilImage::getFillValue(int32_t i)
{
    resetCheck();
    return m_fillPixel.getElem(i);
}

ilStatus ilImage::setFill(const ilPixel& pixel)
{
    if (unalterable(ilAlteredFill))
        return ilStatusNotAllowed;
    if (pixel == m_fillPixel)
        return ilStatusOk;
    m_fillPixel = pixel;
    return setAltered(ilAlteredFill);
}

ilStatus ilImage::setFillValue(double v, int32_t i)
{
    if (unalterable(ilAlteredFill))
        return ilStatusNotAllowed;
    // The index is checked before the comparison, so an index outside the current pixel goes
    // straight to setElem().
    if (i >= 0 && i < m_fillPixel.nc() && m_fillPixel.getElem(i) == v)
        return ilStatusOk;
    m_fillPixel.setElem(v, i);
    return setAltered(ilAlteredFill);
}

double ilImage::getMinValue(int32_t i)
{
    resetCheck();
    // A negative index asks for the smallest value over all channels; getMaxValue() returns the
    // largest in the same way.
    return i < 0 ? m_minPixel.minElem() : m_minPixel.getElem(i);
}
double ilImage::getMaxValue(int32_t i)
{
    resetCheck();
    return i < 0 ? m_maxPixel.maxElem() : m_maxPixel.getElem(i);
}
void ilImage::getMinPixel(ilPixel& out)
{
    resetCheck();
    out = m_minPixel;
}
void ilImage::getMaxPixel(ilPixel& out)
{
    resetCheck();
    out = m_maxPixel;
}

namespace {

// Stores a channel value only if it differs and says so in changed, which lets callers avoid a
// needless setAltered(). The index must not be negative; both callers deal with that case first.
ilStatus setOneValue(ilPixel& p, double v, int32_t i, bool& changed)
{
    changed = false;
    if (i < p.nc() && p.getElem(i) == v)
        return ilStatusOk;
    p.setElem(v, i);
    changed = true;
    return ilStatusOk;
}

}  // namespace

ilStatus ilImage::setMinValue(double v, int32_t i)
{
    if (unalterable(ilAlteredMinValue))
        return ilStatusNotAllowed;
    // A negative index applies the value to every channel through separate calls, so each channel
    // that really changes is reported on its own.
    if (i < 0) {
        for (int32_t k = 0; k < m_size.c; ++k)
            setMinValue(v, k);
        return ilStatusOk;
    }
    bool changed;
    setOneValue(m_minPixel, v, i, changed);
    return changed ? setAltered(ilAlteredMinValue) : ilStatusOk;
}

ilStatus ilImage::setMaxValue(double v, int32_t i)
{
    if (unalterable(ilAlteredMaxValue))
        return ilStatusNotAllowed;
    // Same rule as in setMinValue(): negative means all channels, one call for each.
    if (i < 0) {
        for (int32_t k = 0; k < m_size.c; ++k)
            setMaxValue(v, k);
        return ilStatusOk;
    }
    bool changed;
    setOneValue(m_maxPixel, v, i, changed);
    return changed ? setAltered(ilAlteredMaxValue) : ilStatusOk;
}

ilStatus ilImage::setMinPixel(const ilPixel& p)
{
    if (unalterable(ilAlteredMinValue))
        return ilStatusNotAllowed;
    // The whole pixel is replaced without a comparison, so even an equal pixel is reported as a
    // change.
    m_minPixel = p;
    return setAltered(ilAlteredMinValue);
}

ilStatus ilImage::setMaxPixel(const ilPixel& p)
{
    if (unalterable(ilAlteredMaxValue))
        return ilStatusNotAllowed;
    m_maxPixel = p;
    return setAltered(ilAlteredMaxValue);
}

double ilImage::getScaleMin()
{
    resetCheck();
    return m_scaleMin;
}
double ilImage::getScaleMax()
{
    resetCheck();
    return m_scaleMax;
}

ilStatus ilImage::setScaleMinMax(double mn, double mx)
{
    if (unalterable(ilAlteredScale))
        return ilStatusNotAllowed;
    m_scaleMin = mn;
    m_scaleMax = mx;
    // The quiet flag accompanies every explicit scale change. Once the scale is set,
    // initScaleMinMax(false) no longer derives it from the range.
    return setAltered(ilAlteredQuiet | ilAlteredScale);
}

ilStatus ilImage::setScaleType(ilType type)
{
    if (unalterable(ilAlteredScale))
        return ilStatusNotAllowed;
    // Type 0 stands for the image's own data type. For ilTypeUChar the scale becomes 0 to 255.
    const ilType t = type == 0 ? getDataType() : type;
    m_scaleMin = ilDataMin(t);
    m_scaleMax = ilDataMax(t);
    return setAltered(ilAlteredQuiet | ilAlteredScale);
}

// ---------------------------------------------------------------- pages

int32_t ilImage::getPageSize(int32_t& px, int32_t& py, int32_t& pz, int32_t& pc)
{
    resetCheck();
    px = m_pageSize[0];
    py = m_pageSize[1];
    pz = m_pageSize[2];
    pc = m_pageSize[3];
    // The return value is the page size in bytes, or 0 when the page is too large for a 32-bit
    // count.
    return m_pageBytes;
}
int32_t ilImage::getPageSize()
{
    resetCheck();
    return m_pageBytes;
}
int32_t ilImage::getPageSizeX()
{
    resetCheck();
    return m_pageSize[0];
}
int32_t ilImage::getPageSizeY()
{
    resetCheck();
    return m_pageSize[1];
}
int32_t ilImage::getPageSizeZ()
{
    resetCheck();
    return m_pageSize[2];
}
int32_t ilImage::getPageSizeC()
{
    resetCheck();
    return m_pageSize[3];
}
int64_t ilImage::getPageSizePix()
{
    resetCheck();
    // The first factor is widened so that the whole product is computed in 64 bits. Channels are
    // left out: 128 x 128 x 1 gives 16384.
    return int64_t(m_pageSize[0]) * m_pageSize[1] * m_pageSize[2];
}
int64_t ilImage::getPageSizeVal()
{
    resetCheck();
    // Counts elements rather than pixels: three channels turn 16384 into 49152.
    return int64_t(m_pageSize[0]) * m_pageSize[1] * m_pageSize[2] * m_pageSize[3];
}
void ilImage::getPageDelta(int32_t& dx, int32_t& dy, int32_t& dz, int32_t& dc)
{
    resetCheck();
    // Neighbouring pages overlap by their borders, so the step between page origins is smaller
    // than the page. A page of 128 with a border of 2 advances by 124.
    dx = m_pageSize[0] - 2 * m_pageBorder[0];
    dy = m_pageSize[1] - 2 * m_pageBorder[1];
    dz = m_pageSize[2] - 2 * m_pageBorder[2];
    dc = m_pageSize[3];
}
void ilImage::getPageBorder(int32_t& bx, int32_t& by, int32_t& bz) const
{
    // Being const, this reads the members without resetCheck(). ilPgCB calls getPageSize() first,
    // which does run it.
    bx = m_pageBorder[0];
    by = m_pageBorder[1];
    bz = m_pageBorder[2];
}
bool ilImage::hasPageBorder() const { return m_pageBorder[0] || m_pageBorder[1] || m_pageBorder[2]; }

bool ilImage::isValidPage(int32_t x, int32_t y, int32_t z, int32_t c)
{
    resetCheck();
    // Tests only that the origin lies in range, not that it falls on the page grid. With a border
    // of 2 and a size of 300, x may run from -2 to 299.
    return x >= -m_pageBorder[0] && x < m_size.x && y >= -m_pageBorder[1] && y < m_size.y &&
           z >= -m_pageBorder[2] && z < m_size.z && c >= 0 && c < m_size.c;
}

bool ilImage::isPartialPage(int32_t x, int32_t y, int32_t z, int32_t c)
{
    resetCheck();
    // True if the page reaches past the image on some axis: at x = 256 a 128-wide page ends at
    // 384, beyond a size of 300. The border is not counted as part of the image.
    return m_size.x < int64_t(x) + m_pageSize[0] || m_size.y < int64_t(y) + m_pageSize[1] ||
           m_size.z < int64_t(z) + m_pageSize[2] || m_size.c < int64_t(c) + m_pageSize[3];
}

// ---------------------------------------------------------------- inputs

ilStatus ilImage::setInput(ilImage* image, int32_t i)
{
    // The limit is m_maxInputs, so a class that accepts more inputs has to raise it first.
    if (i < 0 || i >= m_maxInputs)
        return ilStatusBadIndex;
    return setParent(image, i);
}

// The cast yields null for a parent that is not an image as well as for an empty slot, so callers
// must test the result.
ilImage* ilImage::getInput(int32_t i) { return dynamic_cast<ilImage*>(getParent(i)); }

int32_t ilImage::getNumInputs() { return getMaxIndex() + 1; }

// ---------------------------------------------------------------- forwarding

ilStatus ilImage::getSubTile3Dv2(const ilTile& t, void* data, const ilTile& b, const ilConfig* config)
{
    // The first box is the region of the image; the second describes the area that the buffer
    // covers, in the same coordinates.
    return getSubTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, data, b.x, b.y, b.z, b.nx, b.ny, b.nz, config);
}
ilStatus ilImage::setSubTile3Dv2(const ilTile& t, void* data, const ilTile& b, const ilConfig* config)
{
    return setSubTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, data, b.x, b.y, b.z, b.nx, b.ny, b.nz, config);
}
ilStatus ilImage::getTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                            const ilConfig* config)
{
    // The buffer box equals the image box, meaning the data holds exactly the requested region.
    return getSubTile3D(x, y, z, nx, ny, nz, data, x, y, z, nx, ny, nz, config);
}
ilStatus ilImage::setTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                            const ilConfig* config)
{
    return setSubTile3D(x, y, z, nx, ny, nz, data, x, y, z, nx, ny, nz, config);
}
ilStatus ilImage::getTile3Dv2(const ilTile& t, void* data, const ilConfig* config)
{
    return getTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, data, config);
}
ilStatus ilImage::setTile3Dv2(const ilTile& t, void* data, const ilConfig* config)
{
    return setTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, data, config);
}
ilStatus ilImage::getTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, const ilConfig* config)
{
    // The two-dimensional calls work on plane 0 with a depth of 1.
    return getTile3D(x, y, 0, nx, ny, 1, data, config);
}
ilStatus ilImage::setTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, const ilConfig* config)
{
    return setTile3D(x, y, 0, nx, ny, 1, data, config);
}
ilStatus ilImage::getSubTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, int32_t bx, int32_t by,
                             int32_t bnx, int32_t bny, const ilConfig* config)
{
    return getSubTile3D(x, y, 0, nx, ny, 1, data, bx, by, 0, bnx, bny, 1, config);
}
ilStatus ilImage::setSubTile(int32_t x, int32_t y, int32_t nx, int32_t ny, void* data, int32_t bx, int32_t by,
                             int32_t bnx, int32_t bny, const ilConfig* config)
{
    return setSubTile3D(x, y, 0, nx, ny, 1, data, bx, by, 0, bnx, bny, 1, config);
}

ilStatus ilImage::getPixel3D(int32_t x, int32_t y, int32_t z, ilPixel& pixel)
{
    // An empty pixel takes on the image's type and channel count. A pixel that already has a shape
    // keeps it, and the config below asks for the data in that shape.
    if (pixel.isEmpty()) {
        const ilStatus s = resetCheck();
        if (s != ilStatusOk)
            return s;
        pixel.set(m_dataType, m_size.c);
        if (pixel.isEmpty())
            return ilStatusIncomplete;
    }
    // Interleaved order puts the channels of the single point next to each other, which is how
    // elems() holds them.
    const ilConfig cfg(pixel.type(), ilOrderInterleaved, pixel.nc());
    return getSubTile3D(x, y, z, 1, 1, 1, pixel.elems(), x, y, z, 1, 1, 1, &cfg);
}

ilStatus ilImage::setPixel3D(int32_t x, int32_t y, int32_t z, ilPixel& pixel)
{
    // Follows the same shape rule as getPixel3D(), so an empty pixel passed in is resized for the
    // caller.
    if (pixel.isEmpty()) {
        const ilStatus s = resetCheck();
        if (s != ilStatusOk)
            return s;
        pixel.set(m_dataType, m_size.c);
        if (pixel.isEmpty())
            return ilStatusIncomplete;
    }
    const ilConfig cfg(pixel.type(), ilOrderInterleaved, pixel.nc());
    return setSubTile3D(x, y, z, 1, 1, 1, pixel.elems(), x, y, z, 1, 1, 1, &cfg);
}

// The base implementation fills nothing and says so through its status.
ilStatus ilImage::fillTile3D(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*, const ilConfig*,
                             const ilTile*)
{
    return ilStatusUnsupported;
}

ilStatus ilImage::fillTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const void* value, const ilConfig* config,
                           const ilTile* skip)
{
    return fillTile3D(x, y, 0, nx, ny, 1, value, config, skip);
}

// Seeking ahead is refused here, and the semaphore passed in is not touched.
ilStatus ilImage::seekTile3D(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const ilConfig*, ilSemaphore*,
                             ilImage*)
{
    return ilStatusNotAllowed;
}

ilStatus ilImage::seekTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config,
                           ilSemaphore* semaphore)
{
    return seekTile3D(x, y, 0, nx, ny, 1, config, semaphore, nullptr);
}

ilLockedTile* ilImage::lockTile(int32_t x, int32_t y, int32_t nx, int32_t ny, const ilConfig* config, int mode)
{
    // Returns what lockTile3D() returns: null if the reset fails, otherwise an object that the
    // caller must delete.
    return lockTile3D(x, y, 0, nx, ny, 1, config, mode);
}

// ---------------------------------------------------------------- copies

ilStatus ilImage::copyTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                             int32_t ox, int32_t oy, int32_t oz, const int32_t* chanList, int fromOther)
{
    if (chanList) {
        // The config is built from members, so resetCheck() must run first. It describes the other
        // image's side of the copy, so the list names channels of that image and needs m_size.c
        // entries.
        resetCheck();
        const ilConfig cfg(m_dataType, m_order, m_size.c, chanList, 0, m_coordSpace);
        return copyTileCfg(x, y, z, nx, ny, nz, other, ox, oy, oz, &cfg, fromOther);
    }
    return copyTileCfg(x, y, z, nx, ny, nz, other, ox, oy, oz, nullptr, fromOther);
}

ilStatus ilImage::copyTile3Dv2(const ilTile& t, ilImage* other, const ilXYZstruct<int32_t>& o,
                               const int32_t* chanList, int fromOther)
{
    return copyTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, other, o.x, o.y, o.z, chanList, fromOther);
}

ilStatus ilImage::copyTile(int32_t x, int32_t y, int32_t nx, int32_t ny, ilImage* other, int32_t ox, int32_t oy,
                           const int32_t* chanList, int fromOther)
{
    return copyTile3D(x, y, 0, nx, ny, 1, other, ox, oy, 0, chanList, fromOther);
}

ilStatus ilImage::copyTile(const ilTile& t, ilImage* other)
{
    // Copies from the other image at the same coordinates in both.
    return copyTile3D(t.x, t.y, t.z, t.nx, t.ny, t.nz, other, t.x, t.y, t.z, nullptr, 1);
}

ilImage& ilImage::operator<<(ilImage* other)
{
    resetCheck();
    // Requests this image's full extent from the other image's origin. The operator returns the
    // image itself for chaining, so the outcome is kept in the status.
    setStatus(copyTile3D(0, 0, 0, m_size.x, m_size.y, m_size.z, other, 0, 0, 0, nullptr, 1));
    return *this;
}

ilStatus ilImage::copyTileCfgV2(const ilTile& t, ilImage* other, const ilXYZstruct<int32_t>& o,
                                const ilConfig* config, int fromOther)
{
    return copyTileCfg(t.x, t.y, t.z, t.nx, t.ny, t.nz, other, o.x, o.y, o.z, config, fromOther);
}

bool ilImage::needColorConv(ilImage* other, int fromOther, const ilConfig* config)
{
    if (!other)
        return false;
    // Compares colour models, with the config's model taking precedence over the other image's. A
    // channel list or offset picks individual channels, for which no conversion is requested.
    const ilColorModel own = getColorModel();
    if (config) {
        const ilColorModel m = config->colorModel != ilModelUnspecified ? config->colorModel : other->getColorModel();
        return m != own && config->chanOffset == 0 && config->chanList == nullptr;
    }
    return other->getColorModel() != own;
}

ilStatus ilImage::copyConverted(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                ilImage* other, int32_t ox, int32_t oy, int32_t oz, const ilConfig* config,
                                int fromOther)
{
    // Only a pair of images that each have four ilTypeUChar channels in RGBA or ABGR gets through;
    // every other pair of differing models is reported as unsupported.
    auto fourBytes = [](ilImage* im, ilColorModel model) {
        return im->getDataType() == ilTypeUChar && im->getCsize() == 4 &&
               (model == ilModelRGBA || model == ilModelABGR);
    };
    const ilColorModel otherModel =
        (config && config->colorModel != ilModelUnspecified) ? config->colorModel : other->getColorModel();
    if (fourBytes(this, getColorModel()) && fourBytes(other, otherModel))
        return plainCopy(x, y, z, nx, ny, nz, other, ox, oy, oz, config, fromOther);
    return ilStatusUnsupported;
}

ilStatus ilImage::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                              int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther)
{
    // The image must reset successfully before its colour model and layout are used to choose a
    // path.
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!other)
        return ilStatusBadInput;
    if (needColorConv(other, fromOther, config))
        return copyConverted(x, y, z, nx, ny, nz, other, ox, oy, oz, config, fromOther);
    return plainCopy(x, y, z, nx, ny, nz, other, ox, oy, oz, config, fromOther);
}

ilStatus ilImage::plainCopy(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                            int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther)
{
    // An empty region is a success and needs no buffer.
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return ilStatusOk;
    ilConfig local;
    // A local copy is adjusted so the caller's config stays as it is. Type and order are forced to
    // this image's values because both halves of the transfer use the same buffer and must agree
    // on its layout.
    if (config) {
        local = *config;
        if (local.type != m_dataType || local.order != m_order) {
            local.type = m_dataType;
            local.order = m_order;
            local.coordSpace = m_coordSpace;
        }
        config = &local;
    }
    // The buffer holds whichever of the two layouts has more channels.
    int32_t chans = m_size.c;
    // Sizing by the larger count keeps both transfers inside the buffer. A 100 x 100 tile of
    // 16-bit data between a 3-channel and a 4-channel image takes 100 * 100 * 4 * 2 = 80000 bytes.
    const int32_t otherChans = (config && config->numChans > 0) ? config->numChans : other->getCsize();
    if (otherChans > chans)
        chans = otherChans;
    ilScratchBuffer buffer(m_dataType, nx, ny, nz, chans);
    if (buffer.status() != ilStatusOk)
        return buffer.status();
    ilStatus s;
    // The source side always reads first, and a failed read skips the write, so the target image
    // is not given a half-filled buffer. The config goes with the other image in both directions.
    if (fromOther) {
        s = other->getSubTile3D(ox, oy, oz, nx, ny, nz, buffer.data(), ox, oy, oz, nx, ny, nz, config);
        if (s == ilStatusOk)
            s = setSubTile3D(x, y, z, nx, ny, nz, buffer.data(), x, y, z, nx, ny, nz, nullptr);
    } else {
        s = getSubTile3D(x, y, z, nx, ny, nz, buffer.data(), x, y, z, nx, ny, nz, nullptr);
        if (s == ilStatusOk)
            s = other->setSubTile3D(ox, oy, oz, nx, ny, nz, buffer.data(), ox, oy, oz, nx, ny, nz, config);
    }
    return s;
}

// ---------------------------------------------------------------- locks

ilStatus ilImage::lockPageSet(ilLockRequest* requests, int, int32_t n)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (n <= 0)
        return ilStatusOk;
    ilStatus result = ilStatusOk;
    // Requests are handled independently: one failure does not stop the rest, so pages locked
    // before and after it must still be unlocked. The overall result is the status of the last
    // failure.
    for (int32_t i = 0; i < n; ++i) {
        ilLockRequest& r = requests[i];
        // Both results are cleared first, so a request outside the image ends with a null page and
        // an ok status rather than an error.
        r.page = nullptr;
        r.status = ilStatusOk;
        if (!isValidPage(r.x, r.y, r.z, r.c))
            continue;
        ilImagePage* page = new ilImagePage(r.x, r.y, r.z, r.c, m_pageBytes);
        ilStatus ps = page->getData() ? ilStatusOk : ilStatusNoData;
        if (ps == ilStatusOk) {
            // The page holds m_pageSize[3] channels starting at r.c. With one channel per page and
            // r.c = 2, only channel 2 is read.
            const ilConfig cfg(m_dataType, m_order, m_pageSize[3], nullptr, r.c);
            ps = getSubTile3D(r.x, r.y, r.z, m_pageSize[0], m_pageSize[1], m_pageSize[2], page->getData(), r.x, r.y,
                              r.z, m_pageSize[0], m_pageSize[1], m_pageSize[2], &cfg);
        }
        if (ps != ilStatusOk) {
            delete page;
            r.status = ps;
            result = ps;
            continue;
        }
        // From here on the request owns the page until unlockPageSet() deletes it.
        r.page = page;
    }
    return result;
}

void ilImage::unlockPageSet(ilLockRequest* requests, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        // Deleting null does nothing, so requests without a page can be passed too, and clearing
        // the pointer makes a second unlock harmless.
        delete requests[i].page;
        requests[i].page = nullptr;
    }
}

ilPage* ilImage::lockPage(int32_t x, int32_t y, int32_t z, int32_t c, ilStatus& status, int mode)
{
    ilLockRequest r;
    r.init(x, y, z, c);
    const ilStatus s = lockPageSet(&r, mode, 1);
    // A null page can come with an ok status when the origin lies outside the image, so callers
    // must test the pointer as well as the status.
    status = s != ilStatusOk ? s : r.status;
    return r.page;
}

void ilImage::unlockPage(ilPage* page)
{
    if (!page)
        return;
    // Only the page pointer is used for unlocking, so the position in the temporary request does
    // not matter.
    ilLockRequest r;
    r.page = page;
    unlockPageSet(&r, 1);
}

// Owns the request array but only refers to the image, which must outlive this object. A count of
// zero or less gives an empty object without an array.
ilLockedTile::ilLockedTile(ilImage* im, int32_t n)
    : image(im), requests(n > 0 ? new ilLockRequest[static_cast<size_t>(n)] : nullptr), count(n > 0 ? n : 0),
      status(ilStatusOk)
{
}

ilLockedTile::~ilLockedTile()
{
    // Pages that did lock are released even when another failed.
    if (image && requests)
        image->unlockPageSet(requests, count);
    delete[] requests;
}

ilLockedTile* ilImage::lockTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                  const ilConfig* config, int mode)
{
    // Only a failed reset returns null. When pages fail to lock, the object is still returned with
    // the problem in its status, so callers must check both and delete the object.
    if (resetCheck() != ilStatusOk)
        return nullptr;
    ilTile t(x, y, z, nx, ny, nz);
    // The tile is first mapped out of the config's coordinate space, because clipping and the page
    // walk below work in the image's own coordinates.
    if (config && config->coordSpace != ilSpaceUnspecified)
        mapTile(config->coordSpace, t, ilSpaceUnspecified);
    clipTile(t, false);
    ilTileIter it(t, m_pageSize[0], m_pageSize[1], m_pageSize[2], m_pageSize[3], m_size.c, config, false);
    it.setPageBorder(m_pageBorder[0], m_pageBorder[1], m_pageBorder[2], 0);
    // The array is allocated from this count before the walk, so the loop below also stops at n to
    // stay inside it.
    const int32_t n = it.getCount();
    ilLockedTile* locked = new ilLockedTile(this, n);
    int32_t k = 0;
    while (k < n && it.more())
        locked->requests[k++].init(it.x, it.y, it.z, it.c);
    // The count is lowered to the requests actually filled in, so the destructor passes only those
    // to unlockPageSet().
    locked->count = k;
    // Two mode bits are cleared before the mode is passed on.
    locked->status = lockPageSet(locked->requests, mode & ~0xC00, k);
    return locked;
}

ilStatus ilImage::clipTile(ilTile& t, bool withBorder) { return clipTile(t.x, t.y, t.z, t.nx, t.ny, t.nz, withBorder); }

ilStatus ilImage::clipTile(int32_t& x, int32_t& y, int32_t& z, int32_t& nx, int32_t& ny, int32_t& nz,
                           bool withBorder)
{
    resetCheck();
    bool changed = false;
    // Trims one axis in place. An origin of -5 with extent 20 on a size of 10 becomes origin 0,
    // extent 10. A range wholly outside ends with an extent of zero or less, so callers have to
    // test for that.
    auto axis = [&](int32_t& o, int32_t& n, int32_t size, int32_t border) {
        const int64_t lo = withBorder ? -int64_t(border) : 0;
        const int64_t hi = int64_t(size) + (withBorder ? border : 0);
        // The end is computed in 64 bits, as origin plus extent may not fit in 32.
        int64_t a = o, e = int64_t(o) + n;
        if (a < lo) {
            a = lo;
            changed = true;
        }
        if (e > hi) {
            e = hi;
            changed = true;
        }
        o = static_cast<int32_t>(a);
        n = static_cast<int32_t>(e - a);
    };
    axis(x, nx, m_size.x, m_pageBorder[0]);
    axis(y, ny, m_size.y, m_pageBorder[1]);
    axis(z, nz, m_size.z, m_pageBorder[2]);
    // ilStatusClipped only tells that something was trimmed; the tile has been updated and can be
    // used.
    return changed ? ilStatusClipped : ilStatusOk;
}

void ilImage::getStrides(int32_t nx, int32_t& xs, int32_t& ys, int32_t& cs, int32_t& cp, ilOrder order)
{
    // A single plane is enough here, so the z stride is computed and dropped.
    int32_t zs;
    getStrides3D(nx, 1, xs, ys, zs, cs, cp, order);
}

void ilImage::getStrides3D(int32_t nx, int32_t ny, int32_t& xs, int32_t& ys, int32_t& zs, int32_t& cs, int32_t& cp,
                           ilOrder order)
{
    // getCsize() also runs resetCheck(), so m_order is read after it when the caller leaves the
    // order undefined.
    const int32_t c = getCsize();
    if (order == ilOrderUndefined)
        order = m_order;
    switch (order) {
    // For nx = 4 and 3 channels, a row of all channels is 12 elements and the next channel starts
    // 4 elements on.
    case ilOrderSequential:
        xs = 1;
        ys = nx * c;
        cs = nx;
        cp = c;
        break;
    // Each plane holds one channel, so the channel count does not enter the row stride: it is 4
    // for nx = 4.
    case ilOrderSeparate:
        xs = 1;
        ys = nx;
        cs = 1;
        cp = 1;
        break;
    // Interleaved order, and any order not named above: with 3 channels x advances by 3, and a row
    // of 4 pixels by 12.
    default:
        xs = c;
        ys = nx * c;
        cs = 1;
        cp = c;
        break;
    }
    // Built on the row stride just chosen, so it suits each order: ny = 5 and a row of 12 give 60.
    zs = ny * ys;
}

// ---------------------------------------------------------------- diagnostics

void ilImage::dumpAttributes(std::ostream& os, const char* title)
{
    resetCheck();
    if (title)
        os << title << "\n";
    os << "Dimensions (x,y,z,c):\t" << m_size.x << ", " << m_size.y << ", " << m_size.z << ", " << m_size.c << "\n";
    os << "Page Size (x,y,z,c):\t" << m_pageSize[0] << ", " << m_pageSize[1] << ", " << m_pageSize[2] << ", "
       << m_pageSize[3] << "\n";
    os << "Data type:\t\t" << ilTypeDumpName(m_dataType) << "\n";
    os << "Dimension order:\t" << ilOrderDumpName(m_order) << "\n";
    os << "Color model:\t\t" << ilColorModelDumpName(m_colorModel) << "\n";
    os << "Coordinate space:\t" << ilCoordSpaceDumpName(m_coordSpace) << "\n";
    // The index -1 prints one range across all channels.
    os << "Min/Max:\t\t" << getMinValue(-1) << " - " << getMaxValue(-1) << "\n";
    os << "Fill Value:\t\t";
    for (int32_t i = 0; i < m_fillPixel.nc(); ++i)
        os << m_fillPixel.getElem(i) << " ";
    os << "\n";
}

void ilImage::dumpTile(std::ostream& os, const ilTile& t, const char* title)
{
    // Prints only its arguments and reads no image state, so no reset is needed. A null title is
    // skipped.
    if (title)
        os << title << "\t";
    os << "Tile (x,y,z,nx,ny,nz):\t" << t.x << ", " << t.y << ", " << t.z << ", " << t.nx << ", " << t.ny << ", "
       << t.nz << "\n";
}

void ilImage::dumpPoint(std::ostream& os, int32_t x, int32_t y) { os << "(x,y):\t" << x << ", " << y << "\n"; }
