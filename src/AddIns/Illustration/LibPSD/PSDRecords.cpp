// Record setters, blend keys and the image-resource bookkeeping.
#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/PSDInternal.h"
#include "Base/Utility/CheckedSize.h"

namespace qdrx::libPSD {

namespace {

// The array index is the PSDBlendMode number: psdBlendKeyOf reads the table forwards and
// getBlendMode searches it backwards. Moving an entry changes the meaning of a mode in both
// directions. Entry 0, "norm", doubles as the fallback.
constexpr uint32_t kPsdBlendKeys[23] = {
    psdKey("norm"), psdKey("mul "), psdKey("dark"), psdKey("diff"), psdKey("smud"),
    psdKey("hLit"), psdKey("div "), psdKey("lite"), psdKey("scrn"), psdKey("idiv"),
    psdKey("over"), psdKey("hue "), psdKey("sat "), psdKey("lum "), psdKey("colr"),
    psdKey("diss"), psdKey("sLit"), psdKey("lddg"), psdKey("vLit"), psdKey("lbrn"),
    psdKey("lLit"), psdKey("pLit"), psdKey("hMix"),
};

// Makes the block on first use. Once it exists, updateResources emits a resolution resource, so a
// single setter call is enough to bring that about.
PSDResolutionInfo& psdRecordsResolution(PSDDocumentMeta& m)
{
    if (!m.resolution)
        m.resolution = std::make_unique<PSDResolutionInfo>();
    return *m.resolution;
}

// Converts to unsigned 16.16 fixed point, dropping what lies below 1/65536: 72.0 becomes 4718592.
uint32_t psdRecordsFixed(float value)
{
    const double v = double(value) * 65536.0;
    // Written as a negated comparison so that NaN lands here too, along with zero and negatives;
    // converting NaN to an integer is undefined.
    if (!(v > 0.0))
        return 0;
    // Saturates from just under 65536.0 upwards, as the cast below is undefined for values that do
    // not fit. The limit has no exact float, hence the double.
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}

}   // namespace

uint32_t psdBlendKeyOf(int32_t mode)
{
    // Mode 0 need not pass this test, since the fallback returns the same entry.
    if (mode >= 1 && mode <= 22)
        return kPsdBlendKeys[mode];
    return kPsdBlendKeys[0];
}

// The payload of resource 1005. The fields take 4+2+2+4+2+2 = 16 bytes, the number updateResources
// stores as dataLength.
std::vector<uint8_t> psdResolutionBytes(const PSDResolutionInfo& r)
{
    std::vector<uint8_t> out(16);
    psdStore32(&out[0], r.horizontalResolution);
    psdStore16(&out[4], r.horizontalResolutionUnit);
    psdStore16(&out[6], r.widthUnit);
    psdStore32(&out[8], r.verticalResolution);
    psdStore16(&out[12], r.verticalResolutionUnit);
    psdStore16(&out[14], r.heightUnit);
    return out;
}

// The keys in the table are distinct, so a mode from 0 to 22 given to setBlendMode comes back
// unchanged. A key outside the table yields PSDBlendUnknown.
PSDBlendMode PSDLayerMeta::getBlendMode() const
{
    for (int32_t i = 0; i < 23; ++i)
        if (kPsdBlendKeys[i] == blendKey)
            return PSDBlendMode(i);
    return PSDBlendUnknown;
}

// Undoes psdRecordsFixed, so 4718592 reads as 72.0. Without a resolution block the answer is 0.
float PSDDocumentMeta::getHorizontalResolution() const
{
    return resolution ? float(double(resolution->horizontalResolution) / 65536.0) : 0.0f;
}

float PSDDocumentMeta::getVerticalResolution() const
{
    return resolution ? float(double(resolution->verticalResolution) / 65536.0) : 0.0f;
}

uint16_t PSDDocumentMeta::getResolutionUnit() const
{
    return resolution ? resolution->verticalResolutionUnit : 0;
}

// Stores the sizes unchecked; beginDocument does the range checks, and it also refuses a meta
// without the signature set here.
void PSDDocumentMeta::setHeader(uint32_t w, int32_t h, uint16_t d, uint16_t c)
{
    signature = psdKey("8BPS");
    version = 1;
    colorMode = 3;
    width = w;
    height = h;
    depth = d;
    channels = c;
}

// Copies the bytes. Empty or null input returns false and leaves earlier data in place, so this
// cannot be used to clear it.
bool PSDDocumentMeta::setColorModeData(const uint8_t* data, uint32_t length)
{
    if (length == 0 || !data)
        return false;
    colorModeData.assign(data, data + length);
    return true;
}

void PSDDocumentMeta::setHorizontalResolution(float value)
{
    psdRecordsResolution(*this).horizontalResolution = psdRecordsFixed(value);
}

void PSDDocumentMeta::setVerticalResolution(float value)
{
    psdRecordsResolution(*this).verticalResolution = psdRecordsFixed(value);
}

void PSDDocumentMeta::setResolutionUnit(uint16_t unit)
{
    PSDResolutionInfo& r = psdRecordsResolution(*this);
    r.horizontalResolutionUnit = unit;
    r.verticalResolutionUnit = unit;
    r.widthUnit = 1;
    r.heightUnit = 1;
}

// Having a value here, even 0, is what makes updateResources emit resource 1024.
void PSDDocumentMeta::setTargetLayer(uint16_t index)
{
    if (!layerState)
        layerState = std::make_unique<uint16_t>();
    *layerState = index;
}

// Call this after the setters and before beginDocument, which writes the resource list as it
// stands. Existing entries are refreshed in place and absent ones appended, so repeated calls add
// no duplicates.
void PSDDocumentMeta::updateResources()
{
    bool haveResolution = false, haveState = false;
    for (PSDImageResource& r : resources) {
        // An entry whose typed counterpart is null is left untouched, which keeps its bytes as
        // they were.
        if (r.id == 1005 && resolution) {
            r.signature = psdKey("8BIM");
            r.name.clear();
            r.data = psdResolutionBytes(*resolution);
            r.dataLength = 16;
            haveResolution = true;
        } else if (r.id == 1024 && layerState) {
            r.signature = psdKey("8BIM");
            r.name.clear();
            // High byte first: index 258 is stored as 1, 2.
            r.data = {uint8_t(*layerState >> 8), uint8_t(*layerState)};
            r.dataLength = 2;
            haveState = true;
        }
    }
    if (resolution && !haveResolution) {
        PSDImageResource r;
        r.signature = psdKey("8BIM");
        r.id = 1005;
        r.data = psdResolutionBytes(*resolution);
        r.dataLength = 16;
        resources.push_back(std::move(r));
    }
    if (layerState && !haveState) {
        PSDImageResource r;
        r.signature = psdKey("8BIM");
        r.id = 1024;
        r.data = {uint8_t(*layerState >> 8), uint8_t(*layerState)};
        r.dataLength = 2;
        resources.push_back(std::move(r));
    }
    // Names count with their length byte and pad to even, so a resource that
    // carries a name still adds up to the section it is written in.
    uint64_t total = 0;
    for (const PSDImageResource& r : resources) {
        const uint64_t n = std::min<uint64_t>(r.name.size(), 255);
        // Rounds length byte plus name up to even: no name takes 2 bytes, three characters 4, four
        // characters 6.
        const uint64_t nameBytes = (1 + n + 1) & ~uint64_t(1);
        const uint64_t data = (uint64_t(r.data.size()) + 1) & ~uint64_t(1);
        // An unnamed resolution entry adds 4+2+2+4+16 = 28 bytes, an unnamed layer state entry 14.
        total += 4 + 2 + nameBytes + 4 + data;
    }
    resourcesLength = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// The two owned blocks are cloned, so the copies share no storage, and a null block in the source
// clears the one here. Fields are listed by hand: a new one needs its own line or it is lost in
// beginDocument.
void PSDDocumentMeta::copyFrom(const PSDDocumentMeta& o)
{
    if (this == &o)
        return;
    resolution = o.resolution ? std::make_unique<PSDResolutionInfo>(*o.resolution) : nullptr;
    layerState = o.layerState ? std::make_unique<uint16_t>(*o.layerState) : nullptr;
    colorModeData = o.colorModeData;
    resources = o.resources;
    signature = o.signature;
    version = o.version;
    std::copy(o.reserved, o.reserved + 6, reserved);
    channels = o.channels;
    height = o.height;
    width = o.width;
    depth = o.depth;
    colorMode = o.colorMode;
    formatVersion = o.formatVersion;
    hasMergedData = o.hasMergedData;
    writerName = o.writerName;
    readerName = o.readerName;
    fileVersion = o.fileVersion;
    resourcesLength = o.resourcesLength;
    layerCount = o.layerCount;
}

// Kept at full length; the cut to 255 bytes happens when the record is written.
void PSDLayerMeta::setName(const std::string& text) { name = text; }

void PSDLayerMeta::setOpacity(double fraction)
{
    // The negated test also turns NaN into 0. The final cast truncates, so 0.5 gives 127.
    if (!(fraction >= 0.0))
        fraction = 0.0;
    if (fraction > 1.0)
        fraction = 1.0;
    opacity = uint8_t(fraction * 255.0);
}

void PSDLayerMeta::setTransparencyProtected(bool on)
{
    flags = on ? uint8_t(flags | 0x01) : uint8_t(flags & ~0x01);
}

// The bit means hidden, so showing the layer clears it.
void PSDLayerMeta::setVisible(bool on)
{
    flags = on ? uint8_t(flags & ~0x02) : uint8_t(flags | 0x02);
}

void PSDLayerMeta::setBlendMode(int32_t mode) { blendKey = psdBlendKeyOf(mode); }

void PSDLayerMeta::setRect(int32_t t, int32_t l, int32_t b, int32_t r)
{
    top = t;
    left = l;
    bottom = b;
    right = r;
    // Taken in 64 bits because the difference of two 32-bit coordinates can overflow 32. Inverted
    // rectangles give negative sizes here, which addLayer refuses.
    const int64_t w = int64_t(r) - l, h = int64_t(b) - t;
    // Sizes beyond the format's limit are refused when the layer is added.
    width = int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    // Each side may span the whole 32-bit range: the count saturates.
    int64_t px = 0;
    if (!krUtil::checkedProduct(px, w < 0 ? -w : w, h < 0 ? -h : h))
        px = INT64_MAX;
    // The product was made from magnitudes, so the sign is put back: one negative side makes the
    // count negative, two leave it positive.
    if ((w < 0) != (h < 0))
        px = -px;
    pixelCount = int32_t(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX));
}

// Needs channelCount and setRect beforehand. A count that differs from channelCount, or is neither
// 3 nor 4, leaves the old list as it is.
void PSDLayerMeta::createChannels(uint16_t compression, uint16_t count)
{
    if (count != channelCount || (count != 3 && count != 4))
        return;
    channels.clear();
    // Four channels get the ids -1, 0, 1, 2 in that order, three get 0, 1, 2.
    const int16_t first = count == 4 ? -1 : 0;
    // The uncompressed size plus the 2-byte compression code: 200 by 100 gives 20002. It is
    // provisional, as writeLayerChannel stores the real length.
    const uint64_t len = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) + 2;
    for (int16_t id = first; id <= 2; ++id) {
        PSDChannelInfo c;
        c.id = id;
        c.dataLength = len > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(len);
        c.compression = compression;
        channels.push_back(c);
    }
}

void PSDLayerMeta::copyFrom(const PSDLayerMeta& o)
{
    if (this != &o)
        *this = o;
}

}   // namespace qdrx::libPSD
