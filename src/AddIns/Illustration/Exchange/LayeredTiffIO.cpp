/*
 * Writes a page's layer tree to one TIFF file and reads such a file back. Saving turns the folders
 * into a flat list of layers, writes the composite as the first directory and then, as its
 * sub-directories, an optional thumbnail and the layers from the bottom up. Layer attributes
 * travel as comma-separated text in a private tag that libtiff knows only once init() has run,
 * which the constructor sees to. Reading checks the first directory's software tag, strip height
 * and layer list, then hands the layers to the target in stored order. Both sides share the field
 * order, the strip height and the byte swap, so they must change together.
 */
#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"

#include <cstdint>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/SaveProblem.h"
#include "Base/OS/ProtectedWrite.h"
#include "Base/Utility/CheckedSize.h"

namespace epIllustration {

// Saving writes entry 1. The reader takes entry 0 as version 1 and entry 1 as version 2; a file
// marked with entry 2 does not count as layered.
const char* const krLayeredTiffIO::KR_TIFF_SOFTWARE_TAG[3] = {"Orvel MultiLayer TIFF V1.0",
                                                              "Orvel MultiLayer TIFF V1.1",
                                                              "Orvel Flattened TIFF V1.0"};

namespace {

// The extender that was installed before ours, null when there was none. init() sets it once and
// the callback below passes the call on to it.
TIFFExtendProc g_parentExtender = nullptr;

// libtiff calls this whenever it sets up a directory, so the private tag is known while reading
// and while writing. Without it TIFFSetField would reject the tag as unknown. The earlier extender
// is called last, so tags that other code registered keep working.
void registerLayerMetadataTag(TIFF* tif)
{
    // The final 0 before the name says that no count is passed: the tag is set and fetched with a
    // plain char pointer, which is what textTag() relies on.
    static const TIFFFieldInfo info[] = {{ttag_t(krLayeredTiffIO::kLayerMetadataTag), TIFF_VARIABLE, TIFF_VARIABLE,
                                          TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                          const_cast<char*>("OrvelLayerMetadata")}};
    TIFFMergeFieldInfo(tif, info, 1);
    if (g_parentExtender)
        g_parentExtender(tif);
}

const int32_t kThumbnailSide = 192;
// In pixels, 512 x 512. The comparison is strict, so a page of exactly that size gets no
// thumbnail.
const int64_t kThumbnailAbove = 262144;
// Part of the format: the reader refuses a version 2 page whose strips have another height, so a
// new value here would shut out files already written with more than 256 rows.
const uint32_t kStripRows = 256;
// LayerRaster holds premultiplied colours, which is what TIFF calls associated alpha.
const uint16_t kAssociatedAlpha[1] = {EXTRASAMPLE_ASSOCALPHA};
// The tags of the metadata texts, in the record's order.
const ttag_t kTextTags[8] = {TIFFTAG_ARTIST, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_DATETIME, TIFFTAG_COPYRIGHT,
                             TIFFTAG_MAKE,   TIFFTAG_MODEL,            TIFFTAG_DOCUMENTNAME, TIFFTAG_PAGENAME};

// 600 rows give strips of 256, 256 and 88 rows; 100 rows give a single strip of 100.
uint32_t rowsPerStrip(uint32_t height) { return height > kStripRows ? kStripRows : height; }

// Sets what the page, thumbnail and layer directories have in common. It has to run again for each
// directory, since libtiff starts a fresh one after writing the last.
void commonTags(TIFF* t, uint32_t w, uint32_t h, uint16_t orientation, uint16_t compression)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Comes after the samples per pixel, because libtiff checks the number of extra samples
    // against that count.
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), kAssociatedAlpha);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    // The compression brings in its codec's own tags, so callers set the predictor only after this
    // function.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
}

// The attribute text of a layer, written the same in every locale.
// Field 6, which readers of the format ignore, is 1 for the page's
// background, so that opening the file gives it back as the background.
std::string layerText(const LayerItemInfo& info, const uint8_t fill[4], bool background)
{
    const double o = std::clamp(info.opacity, 0.0, 1.0);
    // Opacity goes out as two whole numbers, which keeps the locale's decimal comma out of a
    // comma-separated text: 0.7 gives 700 and "0.700", 0.9996 rounds to 1000 and "1.000".
    const long millis = std::lround(o * 1000.0);
    // Byte 0 goes into the lowest bits, so the fill 11 22 33 44 is written as 44332211. The reader
    // takes the word apart in the same order.
    const uint32_t fillWord =
        uint32_t(fill[0]) | (uint32_t(fill[1]) << 8) | (uint32_t(fill[2]) << 16) | (uint32_t(fill[3]) << 24);
    char buf[128];
    // Counted from 0, as the reader does: 0 opacity, 1 fill, 2 visible, 3 locked, 4 extra
    // directory follows, 5 background, 7 blend code. The reader does not look at the others. Field
    // 4 is 0 because saving writes no extra directory.
    std::snprintf(buf, sizeof buf, "%ld.%03ld, %08x, %1d, %1d, %1d, %1d, %1d, %1d, %1d, %1d", millis / 1000,
                  millis % 1000, unsigned(fillWord), info.visible ? 1 : 0, info.locked ? 1 : 0, 0, background ? 1 : 0, 161,
                  int(tiffBlendCodeForMode(info.blendMode)), 0, 0);
    return buf;
}

// The comma-separated fields of an attribute text; a missing field is "".
std::vector<std::string> splitFields(const char* text)
{
    // Blanks stay in the fields, "1, 2" giving "1" and " 2", and the number parsers skip them. An
    // empty text still gives one empty field, so callers may use element 0 without a check.
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text; *p; ++p) {
        if (*p == ',') {
            out.push_back(cur);
            cur.clear();
        } else
            cur += *p;
    }
    out.push_back(cur);
    return out;
}

// A decimal number in the C locale's form; 0 when there is none. The
// digits are read as a whole number over a power of ten, both exact, so
// that "0.700" reads as the double nearest 0.7, the opacity written.
double parseDecimal(const std::string& s)
{
    // "0.700" becomes digits 700 and scale 3, and 700 / 1000 is the double nearest 0.7. Reading
    // stops at the first character that does not fit, without an error.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    uint64_t digits = 0;
    int scale = 0;
    const uint64_t kExactDigits = 1000000000000000ull;  // 10^15: below 2^53
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits past the limit are skipped so that the number cannot overflow. A whole part that
        // long is far above 1 in any case, and the opacity is clamped to 1 by the caller.
        if (digits < kExactDigits)
            digits = digits * 10u + uint64_t(s[i] - '0');
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // A fraction digit that is dropped must not raise the scale either, or the quotient
            // would shrink by ten for each one.
            if (digits < kExactDigits) {
                digits = digits * 10u + uint64_t(s[i] - '0');
                ++scale;
            }
            ++i;
        }
    }
    double power = 1.0;
    for (int k = 0; k < scale; ++k)
        power *= 10.0;
    const double v = double(digits) / power;
    return negative ? -v : v;
}

// Reads up to the first character that is no digit of the base, so "12x" gives 12 and a text
// without digits gives 0. A fill such as ff0000ff does not fit a signed 32-bit long; the caller
// casts the result to uint32_t, which brings the same bits back.
long parseInteger(const std::string& s, int base)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    unsigned long v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0 || d >= base)
            break;
        v = v * unsigned(base) + unsigned(d);
        if (v > 0xFFFFFFFFul)
            v = 0xFFFFFFFFul;
    }
    return negative ? -long(v) : long(v);
}

// A missing tag and an empty text both come back as null, so callers need one test for the
// fallback. The text belongs to libtiff and is valid only while this directory is current and the
// file open.
const char* textTag(TIFF* t, ttag_t tag)
{
    const char* v = nullptr;
    if (TIFFGetField(t, tag, &v) != 1 || !v || !*v)
        return nullptr;
    return v;
}

// The box of the pixels that differ from the fill, in canvas coordinates;
// false when there are none.
bool contentBox(const LayerRaster& r, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    // The box starts inside out, so the first differing pixel sets all four sides, and x0 > x1 at
    // the end means that none was found. x1 and y1 lie one past the last pixel.
    x0 = y0 = INT32_MAX;
    x1 = y1 = INT32_MIN;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t* row = r.row(y);
        for (int32_t x = 0; x < r.width; ++x)
            if (std::memcmp(row + size_t(x) * 4, r.fill, 4) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    }
    if (x0 > x1)
        return false;
    // From raster to canvas coordinates: with r.x at 10 and content in columns 2 to 4, the box
    // runs from 12 to 15.
    x0 += r.x;
    x1 += r.x;
    y0 += r.y;
    y1 += r.y;
    return true;
}

// An area-averaged reduction whose longer side is kThumbnailSide, rows from
// the bottom.
std::vector<uint8_t> thumbnail(const LayerRaster& c, uint32_t& tw, uint32_t& th)
{
    // Expects a raster of at least one pixel, as the size check in saveTiffImg ensures; with both
    // sides 0 the division below would have no meaning.
    const int32_t longer = std::max(c.width, c.height);
    const double f = double(kThumbnailSide) / double(longer);
    // The lower limit of 1 matters for long thin pages: 8192 x 40 scales by 0.0234 and the short
    // side would be cut to 0.
    tw = std::max<uint32_t>(1, uint32_t(double(c.width) * f));
    th = std::max<uint32_t>(1, uint32_t(double(c.height) * f));
    std::vector<uint8_t> out(size_t(tw) * th * 4);
    for (uint32_t ty = 0; ty < th; ++ty) {
        // Neighbouring spans share their edge, so no source row is left out or counted twice when
        // reducing: 1024 rows onto 192 give rows 0 to 4, 5 to 9, 10 to 15 and so on. A span holds
        // at least one row, which keeps the divisor n above 0.
        const int64_t sy0 = int64_t(ty) * c.height / th, sy1 = std::max(sy0 + 1, int64_t(ty + 1) * c.height / th);
        for (uint32_t tx = 0; tx < tw; ++tx) {
            const int64_t sx0 = int64_t(tx) * c.width / tw, sx1 = std::max(sx0 + 1, int64_t(tx + 1) * c.width / tw);
            // The colours are premultiplied, so a plain average per byte weights them by their
            // alpha and clear pixels do not tint the edges.
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t y = sy0; y < sy1; ++y)
                for (int64_t x = sx0; x < sx1; ++x)
                    for (int k = 0; k < 4; ++k)
                        sum[k] += c.row(int32_t(y))[x * 4 + k];
            const uint64_t n = uint64_t(sy1 - sy0) * uint64_t(sx1 - sx0);
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives 2, not 1.
            for (int k = 0; k < 4; ++k)
                out[(size_t(ty) * tw + tx) * 4 + size_t(k)] = uint8_t((sum[k] + n / 2) / n);
        }
    }
    return out;
}

// Whether a layer of the mode, drawn over nothing, shows as a normal one:
// every mode but the masks, which hide what lies under them.
bool tiffModeShowsNormalOverNothing(int32_t mode) { return mode != 14 && mode != 15; }

// "a", "a and b", "a, b and c".
std::string tiffJoinedWords(const std::vector<std::string>& words)
{
    std::string out;
    for (size_t k = 0; k < words.size(); ++k)
        out += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
    return out;
}

// The layers of a folder in their stacking place, top-most first. The
// format keeps no folders: a folder's layers are drawn straight onto what
// lies under the folder once opened. What of a folder's own state its
// layers can carry without the picture changing, they carry: the layers of
// a hidden folder are written hidden, and the one shown layer of a folder
// is drawn there over nothing, so its own mode does not show: it takes the
// folder's mode, and the folder's opacity, where the layer is opaque or
// the folder plain.
// What stays behind of a shown folder is noted in `losses`.
void collectLeafLayers(const LayerTreeSource& tree, LayerNodeRef folder, std::vector<LayerTreeSource::Child>& out,
                       std::vector<std::string>& losses)
{
    // Recursion appends nested layers to the same list at the place of their folder, which keeps
    // the stacking order. The children are copies, so the changes made to `out` below do not reach
    // the document.
    for (const LayerTreeSource::Child& c : tree.children(folder)) {
        if (!c.folder) {
            out.push_back(c);
            continue;
        }
        // After the recursion the entries from `first` to the end are the layers under this
        // folder, with nested folders already resolved.
        const size_t first = out.size();
        // Kept apart from `losses` because the losses inside a hidden folder do not show and are
        // dropped with it.
        std::vector<std::string> inner;
        collectLeafLayers(tree, c.node, out, inner);
        if (!c.info.visible) {
            for (size_t k = first; k < out.size(); ++k)
                out[k].info.visible = false;
            continue;
        }
        losses.insert(losses.end(), inner.begin(), inner.end());
        // Counts the shown layers at any depth under the folder. `only` means something just when
        // the count is 1, and `modes` tells whether a shown layer blends in a way its surroundings
        // can change.
        size_t shown = 0, only = first;
        bool modes = false;
        for (size_t k = first; k < out.size(); ++k) {
            if (!out[k].info.visible)
                continue;
            ++shown;
            only = k;
            modes = modes || (out[k].info.blendMode != 0 && tiffModeShowsNormalOverNothing(out[k].info.blendMode));
        }
        // A mask of the folder's own masks all that lies under it once opened.
        bool masks = false;
        // Looks at direct children only; a mask in a nested folder was handled by that folder's
        // own call.
        for (const LayerTreeSource::Child& k : tree.children(c.node))
            masks = masks || (!k.folder && k.info.visible && !tiffModeShowsNormalOverNothing(k.info.blendMode));
        if (shown == 0)
            continue;
        LayerItemInfo& leaf = out[only].info;
        // A folder's mode over its translucent layer's picture is not that
        // layer's mode at its opacity.
        if (shown == 1 && tiffModeShowsNormalOverNothing(leaf.blendMode) &&
            (leaf.opacity >= 1.0 || (c.info.opacity >= 1.0 && c.info.blendMode == 0))) {
            leaf.blendMode = c.info.blendMode;
            // One of the two is 1 here by the test above, so the smaller one equals their product.
            leaf.opacity = std::min(leaf.opacity, c.info.opacity);
            continue;
        }
        const char* utf8 = c.info.name.asUTF8();
        const std::string name = utf8 ? utf8 : "";
        std::vector<std::string> lost;
        if (c.info.blendMode != 0)
            lost.push_back("blend mode");
        if (c.info.opacity < 1.0)
            lost.push_back("opacity");
        if (masks)
            lost.push_back("mask");
        // Gives words such as "Sky loses its blend mode, opacity and mask".
        if (!lost.empty())
            losses.push_back(name + " loses its " + tiffJoinedWords(lost));
        // Blended in the folder first on the page; onto what lies under the
        // folder once opened.
        if (shown > 1 && modes)
            losses.push_back("the layers of " + name + " blend with what lies under it");
    }
}

// The most bytes one stored byte of a strip decodes to, by compression; 0
// where no bound is known, and the layer is not read. Uncompressed strips
// are there in full; PackBits repeats a byte at most 128 times for two; an
// LZW code of 12 bits names at most the 3839 bytes of the table's last
// entry, and shorter codes less; deflate's longest match, 258 bytes, takes
// two bits at least.
uint64_t tiffMostBytesPerStoredByte(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    // 3839 bytes for 12 bits make 2559.3 for each stored byte, rounded up. The bound must not be
    // too low, or intact files would be refused as damaged.
    case COMPRESSION_LZW: return 2560;
    case COMPRESSION_ADOBE_DEFLATE:
    // 258 bytes for 2 bits, times four for a whole byte.
    case COMPRESSION_DEFLATE: return 1032;
    default: return 0;
    }
}

// What a strip of the directory holds within the file: its byte count cut
// at the file's end.
uint64_t tiffStripBytesHeld(TIFF* t, uint32_t strip, uint64_t fileSize)
{
    // A strip at 900 that claims 200 bytes in a file of 1000 holds 100. Subtracting from the file
    // size avoids at + count, which could overflow with offsets taken from a file.
    const uint64_t at = TIFFGetStrileOffset(t, strip), count = TIFFGetStrileByteCount(t, strip);
    return at < fileSize ? std::min(count, fileSize - at) : 0;
}

// "layer 2 (30000 x 30000 pixels)", the first layer read being layer 1.
std::string tiffLayerWords(long layer, uint32_t w, uint32_t h)
{
    char text[80];
    std::snprintf(text, sizeof text, "layer %ld (%u x %u pixels)", layer + 1, unsigned(w), unsigned(h));
    return text;
}

// Words for a page or layer size outside 1 to kMaxDimension a side ("its
// page" or "layer 2"); empty for a size a page holds.
std::string tiffSizeWords(const std::string& what, uint32_t w, uint32_t h)
{
    // The callers test the result with empty(), so an empty string is the answer for a size that
    // is fine.
    const std::string size = what + "'s size, " + std::to_string(w) + " x " + std::to_string(h) + " pixels, ";
    if (w == 0 || h == 0)
        return "the layered TIFF file is damaged: " + size + "holds no pixel";
    const uint32_t most = uint32_t(krLayeredTiffIO::kMaxDimension);
    if (w > most || h > most)
        return "the layered TIFF file cannot be opened: " + size + "is more than a page can hold (each side holds 1 to " +
               std::to_string(most) + " pixels)";
    return std::string();
}

// errno is cleared first, so that a failure inside libtiff which sets none is not reported with
// the code of some earlier call. The same holds for writeDirectory.
bool writeStrip(TIFF* t, uint32_t strip, std::vector<uint8_t>& buf, size_t bytes)
{
    errno = 0;
    if (TIFFWriteEncodedStrip(t, strip, buf.data(), tmsize_t(bytes)) == tmsize_t(bytes))
        return true;
    noteSaveError(errno);
    return false;
}

// Ends the current directory. The tags set so far do not carry over to the next one, which starts
// empty.
bool writeDirectory(TIFF* t)
{
    errno = 0;
    if (TIFFWriteDirectory(t) == 1)
        return true;
    noteSaveError(errno);
    return false;
}

}  // namespace

krLayeredTiffIO::krLayeredTiffIO() { init(); }

void krLayeredTiffIO::init()
{
    // Must happen once per process: a second TIFFSetTagExtender call would return our own callback
    // as the parent, and the callback would then call itself without end.
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(registerLayerMetadataTag); });
}

namespace {

// Whether the file starts as a TIFF (classic or big, either byte order):
// libtiff prints its complaint about any other file to the terminal, and
// every picture the filter opens is asked whether it is a layered TIFF.
bool layeredTiffStartsAsTiff(const krOS::Filename& file)
{
    FILE* f = std::fopen(file.name().asUTF8(), "rb");
    if (!f)
        return false;
    unsigned char m[4] = {0, 0, 0, 0};
    const bool read = std::fread(m, 1, 4, f) == 4;
    std::fclose(f);
    // Byte 42 marks a classic file and 43 a big one, in low-byte-first order after "II" and
    // high-byte-first order after "MM". A file shorter than four bytes is no TIFF.
    return read && ((m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0) ||
                    (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43)));
}

}  // namespace

// The result says whether the file is a layered one; the size is filled in for other TIFF files
// too, even when the answer is false. Sizes stay 0 when the file cannot be read or a side is above
// kMaxDimension.
bool krLayeredTiffIO::getTiffDimensions(const krOS::Filename& file, int32_t& width, int32_t& height)
{
    width = height = 0;
    if (!layeredTiffStartsAsTiff(file))
        return false;
    TIFF* t = TIFFOpen(file.name().asUTF8(), "r");
    if (!t)
        return false;
    // The text lives in the open handle, so it is compared before TIFFClose.
    const char* software = textTag(t, TIFFTAG_SOFTWARE);
    const bool layered = software && (std::strcmp(software, KR_TIFF_SOFTWARE_TAG[0]) == 0 ||
                                      std::strcmp(software, KR_TIFF_SOFTWARE_TAG[1]) == 0);
    uint32_t w = 0, h = 0;
    if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) == 1 &&
        w <= uint32_t(kMaxDimension) && h <= uint32_t(kMaxDimension)) {
        width = int32_t(w);
        height = int32_t(h);
    }
    TIFFClose(t);
    return layered;
}

bool krLayeredTiffIO::isLayeredTiff(const krOS::Filename& file)
{
    // An instance is made even for this question, because its constructor registers the private
    // tag before the file is opened.
    krLayeredTiffIO io;
    int32_t w = 0, h = 0;
    return io.getTiffDimensions(file, w, h);
}

// Writes into the temporary file of ProtectedWrite and finalizes it only after all directories are
// out; a failed strip or directory write invalidates it instead. Attributes that the format cannot
// carry do not make the save fail, they are noted as losses.
bool krLayeredTiffIO::saveTiffImg(const LayerRaster& composite, const krOS::Filename& file, LayerTreeSource& tree,
                                  const krFileMetadata* metadata)
{
    clearSaveLosses();
    const int32_t cw = composite.width, ch = composite.height;
    if (cw < 1 || ch < 1 || cw > kMaxDimension || ch > kMaxDimension || file.isEmpty())
        return false;
    krOS::ProtectedWrite pw(file);
    if (!pw.init()) {
        noteSaveError(errno);
        return false;
    }
    TIFF* t = TIFFOpen(pw.getTempFilename().name().asUTF8(), "w");
    if (!t) {
        noteSaveError(errno);
        return false;
    }
    bool ok = true;

    std::vector<LayerTreeSource::Child> layers;
    std::vector<std::string> losses;
    collectLeafLayers(tree, nullptr, layers, losses);
    for (const std::string& loss : losses)
        noteSaveLoss(loss);
    LayerTreeSource::Child background;
    const bool hasBackground = tree.background(background);
    // The list runs from the top down, so the background goes last, as the bottom-most layer. The
    // test on the last index further down depends on this.
    if (hasBackground)
        layers.push_back(background);
    const bool withThumbnail = int64_t(cw) * int64_t(ch) > kThumbnailAbove;
    const size_t subCount = layers.size() + (withThumbnail ? 1 : 0);
    // The number of sub-directories is passed to libtiff as 16 bits, so 65535 is the most a file
    // can list.
    if (subCount > 0xFFFF) {
        TIFFClose(t);
        return false;
    }

    // Directory 0: the composite.
    TIFFSetField(t, TIFFTAG_SOFTWARE, KR_TIFF_SOFTWARE_TAG[1]);
    commonTags(t, uint32_t(cw), uint32_t(ch), ORIENTATION_TOPLEFT, COMPRESSION_LZW);
    if (metadata) {
        for (int i = 0; i < 8; ++i)
            if (const char* text = metadata->getText(i))
                TIFFSetField(t, kTextTags[i], text);
        TIFFSetField(t, TIFFTAG_XPOSITION, float(metadata->getXPosition()));
        TIFFSetField(t, TIFFTAG_YPOSITION, float(metadata->getYPosition()));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(metadata->getXResolution()));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(metadata->getYResolution()));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(metadata->getResolutionUnit() == 3 ? 3 : 2));
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(metadata->getPageNumber()), uint16_t(metadata->getPageCount()));
    } else {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    const uint32_t rps = rowsPerStrip(uint32_t(ch));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    char documentText[160];
    // Field 0 is the number of layers and field 3 the number of thumbnail directories before them.
    // Five layers with a thumbnail start "005, 000, 00000000, 001"; the reader then skips one
    // directory and reads five.
    std::snprintf(documentText, sizeof documentText,
                  "%03d, %03d, %08x, %03d, 000, 000, 000, 000, 000, 000, 000, 000, 000, 000, 000", int(layers.size()),
                  0, 0u, withThumbnail ? 1 : 0);
    TIFFSetField(t, TIFFTAG_HOSTCOMPUTER, documentText);
    // The same text under both tags: the reader prefers the private one and falls back to the
    // standard one.
    TIFFSetField(t, kLayerMetadataTag, documentText);
    // The zeros are placeholders. Once this tag is set, libtiff takes the next subCount
    // directories as sub-directories and fills in their offsets, so exactly that many have to
    // follow: the thumbnail first if there is one, then one per layer.
    std::vector<uint64_t> offsets(subCount, 0);
    if (subCount > 0)
        TIFFSetField(t, TIFFTAG_SUBIFD, uint16_t(subCount), offsets.data());
    {
        std::vector<uint8_t> buf(size_t(cw) * rps * 4);
        for (uint32_t s = 0, top = 0; top < uint32_t(ch) && ok; ++s, top += rps) {
            const uint32_t rows = std::min(rps, uint32_t(ch) - top);
            // The page is stored from the top while the raster starts at the bottom, so rows are
            // turned over: with 600 rows, the first row of strip 1 (top 256) is raster row 343.
            // The page keeps its byte order, unlike the layers.
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(buf.data() + size_t(r) * size_t(cw) * 4, composite.row(int32_t(uint32_t(ch) - 1 - top - r)),
                            size_t(cw) * 4);
            ok = writeStrip(t, s, buf, size_t(cw) * rows * 4);
        }
    }
    ok = ok && writeDirectory(t);

    if (ok && withThumbnail) {
        uint32_t tw = 0, th = 0;
        std::vector<uint8_t> thumb = thumbnail(composite, tw, th);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
        // thumbnail() returns rows from the bottom, so the orientation says so and nothing is
        // turned over. One strip holds it all.
        commonTags(t, tw, th, ORIENTATION_BOTLEFT, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, th);
        TIFFSetField(t, TIFFTAG_PAGENAME, "Thumbnail");
        TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        ok = writeStrip(t, 0, thumb, thumb.size()) && writeDirectory(t);
    }

    // Runs through the list backwards, so the bottom-most layer is written first. The reader can
    // then stack each layer above the one before it, and it expects the background at index 0.
    for (size_t i = layers.size(); ok && i-- > 0;) {
        const LayerTreeSource::Child& layer = layers[i];
        LayerRaster image;
        // A layer that gives no pixels is still written, as an empty one, because the layer count
        // and the sub-directory count are already in the file.
        if (!tree.render(layer.node, image))
            image.resize(0, 0, 0, 0);
        int32_t x = 0, y = 0, x1 = 0, y1 = 0;
        if (!contentBox(image, x, y, x1, y1))
            x = y = x1 = y1 = 0;
        else {
            // Content beyond the page edge is cut off here and is not stored.
            x = std::max(x, 0);
            y = std::max(y, 0);
            x1 = std::min(x1, cw);
            y1 = std::min(y1, ch);
        }
        // A directory needs at least one pixel, and the reader refuses a size of 0. An empty
        // layer, or one whose content lies wholly off the page, is stored as a single pixel of its
        // fill at the origin.
        if (x1 - x < 1 || y1 - y < 1) {
            x = y = 0;
            x1 = y1 = 1;
        }
        const uint32_t w = uint32_t(x1 - x), h = uint32_t(y1 - y);
        commonTags(t, w, h, ORIENTATION_BOTLEFT, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        // The position is in canvas pixels from the lower left, whatever the resolution tags of
        // the page say.
        TIFFSetField(t, TIFFTAG_XPOSITION, float(x));
        TIFFSetField(t, TIFFTAG_YPOSITION, float(y));
        const std::string name = multibyteName(layer.info.name);
        TIFFSetField(t, TIFFTAG_PAGENAME, name.c_str());
        const uint32_t lrps = rowsPerStrip(h);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, lrps);
        const std::string text = layerText(layer.info, image.fill, hasBackground && i == layers.size() - 1);
        TIFFSetField(t, TIFFTAG_MODEL, text.c_str());
        TIFFSetField(t, kLayerMetadataTag, text.c_str());
        std::vector<uint8_t> buf(size_t(w) * lrps * 4);
        for (uint32_t s = 0, first = 0; first < h && ok; ++s, first += lrps) {
            const uint32_t rows = std::min(lrps, h - first);
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* dst = buf.data() + size_t(r) * w * 4;
                // Goes through at() rather than row(), since the single pixel of an empty layer
                // can lie outside the raster, where at() gives the fill.
                for (uint32_t c = 0; c < w; ++c)
                    std::memcpy(dst + size_t(c) * 4, image.at(x + int32_t(c), y + int32_t(first + r)), 4);
            }
            // Layers are stored with bytes 0 and 2 exchanged, and the reader exchanges them again.
            // The swap works on the strip buffer, which is refilled for the next strip, so the
            // raster stays as it was.
            SwapBRGAToRGBA(reinterpret_cast<uint32_t*>(buf.data()), int(w * rows));
            ok = writeStrip(t, s, buf, size_t(w) * rows * 4);
        }
        ok = ok && writeDirectory(t);
    }
    // The handle is closed before the temporary file is finalized or invalidated, so that
    // libtiff's last writes are out and the file is no longer held open.
    TIFFClose(t);
    if (!ok) {
        pw.invalidate();
        return false;
    }
    if (!pw.finalize()) {
        noteSaveError(errno);
        return false;
    }
    return true;
}

void krLayeredTiffIO::openTiffImg(const krOS::Filename& file, krFileMetadata* metadata)
{
    // Required by the full version and dropped here. With a null target that version stops after
    // the page and its metadata.
    bool imported = false;
    openTiffImg(file, nullptr, nullptr, -1, imported, metadata);
}

// Layers go into `group` from insertIndex upwards. If the file is no TIFF or does not open,
// `imported` stays as the caller set it and m_problem is empty. A refusal part-way sets `imported`
// to false, while layers already made remain in the target.
void krLayeredTiffIO::openTiffImg(const krOS::Filename& file, LayerTreeTarget* target, LayerNodeRef group,
                                  int32_t insertIndex, bool& imported, krFileMetadata* metadata)
{
    m_problem.clear();
    if (!layeredTiffStartsAsTiff(file))
        return;
    TIFF* t = TIFFOpen(file.name().asUTF8(), "r");
    if (!t)
        return;
    const uint64_t fileSize = uint64_t(TIFFGetSizeProc(t)(TIFFClientdata(t)));
    // The stored bytes the layers read so far need at least: no two
    // layers share their strips.
    uint64_t storedBefore = 0;
    // Every refusal says what is wrong with the file.
    auto refuse = [&](const std::string& words) {
        // The handle is closed in here, so the caller has to return at once; texts taken from tags
        // are no longer valid afterwards. Empty words end the reading without a problem.
        if (m_problem.empty())
            m_problem = words;
        imported = false;
        TIFFClose(t);
    };
    uint32_t width = 0, height = 0;
    if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) != 1)
        return refuse("the layered TIFF file is damaged: its page states no size");
    if (!tiffSizeWords("its page", width, height).empty())
        return refuse(tiffSizeWords("its page", width, height));
    // Filled in before the software tag is checked, so a TIFF of another program within the size
    // limits gives its metadata too.
    if (metadata) {
        metadata->reset();
        float v = 0.0f;
        const double xr = TIFFGetField(t, TIFFTAG_XRESOLUTION, &v) == 1 ? double(v) : 0.0;
        v = 0.0f;
        const double yr = TIFFGetField(t, TIFFTAG_YRESOLUTION, &v) == 1 ? double(v) : 0.0;
        uint16_t unit = 2;
        metadata->setResolution(xr, yr, TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 ? unit : uint16_t(2));
        for (int i = 0; i < 8; ++i)
            if (const char* text = textTag(t, kTextTags[i]))
                metadata->setText(i, text);
        uint16_t page = 0, pages = 0;
        if (TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages) == 1) {
            metadata->setPageNumber(int16_t(page));
            metadata->setPageCount(int16_t(pages));
        }
        if (TIFFGetField(t, TIFFTAG_XPOSITION, &v) == 1)
            metadata->setXPosition(double(v));
        if (TIFFGetField(t, TIFFTAG_YPOSITION, &v) == 1)
            metadata->setYPosition(double(v));
    }
    const char* software = textTag(t, TIFFTAG_SOFTWARE);
    int version = 0;
    if (software && std::strcmp(software, KR_TIFF_SOFTWARE_TAG[0]) == 0)
        version = 1;
    else if (software && std::strcmp(software, KR_TIFF_SOFTWARE_TAG[1]) == 0)
        version = 2;
    uint32_t rps = 0;
    if (version == 0)
        return refuse("the file is no layered TIFF: another program wrote it");
    // Version 1 keeps the page in one strip, version 2 in strips of 256 rows. For 600 rows that
    // means 600 or 256, and for 100 rows it is 100 in both.
    const uint32_t written = (version == 1 || height < kStripRows) ? height : kStripRows;
    if (TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rps) != 1 || rps != written)
        return refuse("the layered TIFF file is damaged: its page is stored in strips of " + std::to_string(rps) +
                      " rows where its kind holds " + std::to_string(written));
    const char* doc = textTag(t, kLayerMetadataTag);
    if (!doc)
        doc = textTag(t, TIFFTAG_HOSTCOMPUTER);
    if (!doc)
        return refuse("the layered TIFF file is damaged: the list of its layers is missing");
    const std::vector<std::string> docFields = splitFields(doc);
    const long n = parseInteger(docFields[0], 10);
    // Only version 2 has the thumbnail count in field 3; in a version 1 file the layers start at
    // the first sub-directory.
    const long skip = version == 2 && docFields.size() > 3 ? parseInteger(docFields[3], 10) : 0;
    uint16_t subCount = 0;
    uint64_t* subOffsets = nullptr;
    if (n <= 0 || skip < 0 || TIFFGetField(t, TIFFTAG_SUBIFD, &subCount, &subOffsets) != 1 || subCount == 0 ||
        !subOffsets || skip + n > long(subCount))
        return refuse("the layered TIFF file is damaged: its list names " + std::to_string(n) +
                      " layers from directory " + std::to_string(skip + 1) + " on, where it holds " +
                      std::to_string(subCount) + " layer directories");
    // Copied because the array belongs to the current directory, and moving to the first layer's
    // directory below replaces it.
    const std::vector<uint64_t> offsets(subOffsets, subOffsets + subCount);
    // Read for its page and metadata alone: nothing is refused.
    if (!target)
        return refuse(std::string());

    // Runs apart from i, since a layer with an extra directory uses up two entries.
    size_t entry = size_t(skip);
    LayerNodeRef previous = nullptr;
    for (long i = 0; i < n; ++i) {
        if (entry >= offsets.size() || TIFFSetSubDirectory(t, offsets[entry++]) != 1)
            return refuse("the layered TIFF file is damaged: the directory of layer " + std::to_string(i + 1) +
                          " cannot be read");
        const char* text = textTag(t, kLayerMetadataTag);
        if (!text)
            text = textTag(t, TIFFTAG_MODEL);
        float fx = 0.0f, fy = 0.0f;
        // The range is tested before the cast, as converting a NaN or a float too large for
        // int32_t is undefined. Such a position counts as 0.
        const int32_t x = TIFFGetField(t, TIFFTAG_XPOSITION, &fx) == 1 && std::isfinite(fx) &&
                                  std::fabs(fx) < float(kMaxDimension)
                              ? int32_t(fx)
                              : 0;
        const int32_t y = TIFFGetField(t, TIFFTAG_YPOSITION, &fy) == 1 && std::isfinite(fy) &&
                                  std::fabs(fy) < float(kMaxDimension)
                              ? int32_t(fy)
                              : 0;
        const char* pageName = textTag(t, TIFFTAG_PAGENAME);
        uint32_t w = 0, h = 0, r = 0;
        uint16_t spp = 0, bps = 0;
        // When a tag is missing, w and h stay 0 and the size check refuses the layer. The
        // Defaulted calls fill in the standard's values instead, such as 1 sample of 1 bit, which
        // the check below refuses.
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &r);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
        const std::string layer = "layer " + std::to_string(i + 1);
        if (!tiffSizeWords(layer, w, h).empty())
            return refuse(tiffSizeWords(layer, w, h));
        if (spp != 4 || bps != 8)
            return refuse("the layered TIFF file cannot be read: " + tiffLayerWords(i, w, h) + " has " +
                          std::to_string(spp) + (spp == 1 ? " sample" : " samples") + " of " + std::to_string(bps) +
                          (bps == 1 ? " bit" : " bits") + " a pixel, where the reader takes 4 of 8 bits");
        // Without the tag libtiff gives the largest 32-bit number, meaning one strip for
        // everything; clamped to h, the loops below run once and the products stay small. h is at
        // least 1 here.
        r = std::clamp<uint32_t>(r, 1, h);

        LayerItemInfo info;
        bool extra = false, background = false;
        LayerRaster image;
        // Without an attribute text the layer keeps the defaults of LayerItemInfo and a clear
        // fill.
        if (text) {
            const std::vector<std::string> f = splitFields(text);
            // A field beyond the end is "", which both parsers read as 0, so short texts do no
            // harm to the indexing.
            auto field = [&](size_t k) { return k < f.size() ? f[k] : std::string(); };
            info.opacity = std::clamp(parseDecimal(field(0)), 0.0, 1.0);
            const uint32_t fill = uint32_t(parseInteger(field(1), 16));
            for (int k = 0; k < 4; ++k)
                image.fill[k] = uint8_t(fill >> (8 * k));
            info.visible = parseInteger(field(2), 10) != 0;
            info.locked = parseInteger(field(3), 10) != 0;
            extra = parseInteger(field(4), 10) != 0;
            // Accepted for the first layer only, since saving writes the background first.
            background = i == 0 && parseInteger(field(5), 10) == 1;
            info.blendMode = modeForTiffBlendCode(int32_t(parseInteger(field(7), 10)));
        }
        // The name is in the multibyte code page, as multibyteName() wrote it; the fixed name
        // steps in when there is none.
        info.name = pageName ? krString::IString(pageName, krString::MultibyteEncoding)
                             : krString::IString("DefLN", krString::UTF8Encoding);

        // Tiles and separate planes are not read; other compressions have
        // no known bound on what their bytes decode to.
        uint16_t compression = COMPRESSION_NONE, planes = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planes);
        const uint64_t ratio = tiffMostBytesPerStoredByte(compression);
        if (ratio == 0 || TIFFIsTiled(t) || planes != PLANARCONFIG_CONTIG) {
            return refuse("the layered TIFF file cannot be read: " + tiffLayerWords(i, w, h) +
                          " is stored in a form the reader does not take");
        }
        // A strip's bytes as libtiff counts them: signed, and 32 bits in a
        // 32-bit build, where the largest strip does not fit; the layer's
        // as the raster counts them.
        tmsize_t stripBytes = 0;
        size_t layerBytes = 0;
        if (!krUtil::checkedProduct(stripBytes, w, r, 4) || !krUtil::checkedProduct(layerBytes, w, h, 4)) {
            return refuse("the layered TIFF file is too large to open: " + tiffLayerWords(i, w, h));
        }
        // Each strip decodes from its own bytes in the file, and the
        // layers from theirs: a layer larger than its bytes can give is
        // damage, refused before its pixels are allocated.
        uint64_t stored = 0;
        bool held = true;
        const uint32_t strips = TIFFNumberOfStrips(t);
        // Counts the fewest stored bytes each strip could have come from. A deflate strip of 100 x
        // 100 pixels decodes to 40000 bytes, and 40000 / 1032 rounded up is 39; if the file holds
        // fewer for it, the layer is refused.
        for (uint32_t s = 0, first = 0; first < h && held; ++s, first += r) {
            const uint64_t decoded = uint64_t(w) * std::min(r, h - first) * 4;
            const uint64_t least = (decoded + ratio - 1) / ratio;
            held = s < strips && least <= tiffStripBytesHeld(t, s, fileSize);
            stored += least;
        }
        // The minimum keeps the subtraction from wrapping below 0. Because the sum runs over all
        // layers, many directories that point at the same few bytes are refused as well.
        if (!held || stored > fileSize - std::min(storedBefore, fileSize)) {
            return refuse("the layered TIFF file is damaged: " + tiffLayerWords(i, w, h) +
                          " claims more pixels than its stored bytes can hold");
        }
        storedBefore += stored;
        image.resize(x, y, int32_t(w), int32_t(h));
        for (int32_t p = 0; p < image.width * image.height; ++p)
            std::memcpy(image.pixels.data() + size_t(p) * 4, image.fill, 4);
        // Sized for the tallest strip and reused; the last strip may fill only part of it.
        std::vector<uint8_t> buf(static_cast<size_t>(stripBytes));
        for (uint32_t s = 0, first = 0; first < h; ++s, first += r) {
            const uint32_t rows = std::min(r, h - first);
            // The result is measured against the rows this strip has to give, so a shorter last
            // strip passes. A decoding error returns -1 and fails the same test.
            const tmsize_t got = TIFFReadEncodedStrip(t, s, buf.data(), stripBytes);
            if (got < tmsize_t(w) * tmsize_t(rows) * 4)
                return refuse("the layered TIFF file is damaged: " + tiffLayerWords(i, w, h) + " has a strip (" +
                              std::to_string(s + 1) + " of " + std::to_string(strips) + ") that does not decode");
            SwapBRGAToRGBA(reinterpret_cast<uint32_t*>(buf.data()), int(w * rows));
            // Stored rows run from the bottom, just as in the raster, so a strip is copied in one
            // piece without turning rows over.
            std::memcpy(image.row(int32_t(first)), buf.data(), size_t(w) * rows * 4);
        }
        imported = true;
        // The target is asked where the previous layer stands now, rather than counting on from
        // insertIndex, so the next one lands directly above it.
        info.order = previous ? target->orderOf(group, previous) + 1 : insertIndex;
        // A background that the target takes makes no layer, so `previous` stays null and the next
        // layer still goes to insertIndex. If the target declines, the record becomes an ordinary
        // paint layer.
        if (!background || !target->takeBackground(info, image)) {
            LayerNodeRef made = target->createPaintLayer(group, info, image, false);
            if (made)
                previous = made;
        }

        // The extra directory is checked for a size and then passed over, its pixels unused. Its
        // entry must be consumed, or the next layer would be read from it.
        if (extra) {
            uint32_t ew = 0, eh = 0;
            if (entry >= offsets.size() || TIFFSetSubDirectory(t, offsets[entry++]) != 1 ||
                TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &ew) != 1 || TIFFGetField(t, TIFFTAG_IMAGELENGTH, &eh) != 1 ||
                ew == 0 || eh == 0)
                return refuse("the layered TIFF file is damaged: the extra directory of layer " + std::to_string(i + 1) +
                              " cannot be read");
        }
    }
    TIFFClose(t);
}

}  // namespace epIllustration
