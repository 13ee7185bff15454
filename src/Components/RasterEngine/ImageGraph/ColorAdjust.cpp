/*
 * Splits an image into bands of whole rows and runs the chosen colour adjustment over each band,
 * normally on a thread of its own, rewriting the pixels in place. ColorAdjust checks the layout,
 * obtains the analysis and hands out Band records; runBand then picks the kernel by adjustment
 * type. The four-channel tone kernels share one scheme: divide the colour by alpha, weight the
 * settings by the pixel's luma, adjust, multiply by alpha again and keep alpha itself. Bands share
 * the image memory and the analysis but no rows, so the kernels need no locks.
 */
#include "RasterEngine/ImageGraph/ColorAdjust.h"

#include <memory>
#include <vector>

#include "Base/OS/Thread.h"

// Being constinit, this is initialised before any dynamic initialiser runs, so other static
// objects can refer to it in any order.
constinit const ilClassList ilColorAdjustImg::classList("ilColorAdjustImg", &ilZTMemoryImg::classList);

namespace {

// Ties a group id to its kernel. Only kernels with the plain GroupFunc signature fit, so Dodge and
// Burn, which take a channel count, can't be listed.
struct GroupEntry {
    ColorAdjustParm::GroupID id;
    ilColorAdjustImg::GroupFunc fn;
};

// Filled once, race-free, on first use.
const GroupEntry* groupTable()
{
    // The size is repeated as the literal 3 in runBand's lookup loop; change both together.
    static const GroupEntry table[3] = {
        {ColorAdjustParm::GroupHSLAllColor, &ilColorAdjustImg::HSLAllColor},
        {ColorAdjustParm::GroupBrightnessContrast, &ilColorAdjustImg::BrightnessContrast},
        {ColorAdjustParm::GroupHighlightMidtoneShadow, &ilColorAdjustImg::HighlightMidtoneShadow},
    };
    return table;
}

// One unit of work. It holds its own copy of the parameters, while pixels and analysis point into
// memory that ColorAdjust keeps alive until every band is done. Both pointers are already advanced
// to the band's first row, so kernels index from zero.
struct Band {
    uint8_t* pixels;
    const uint32_t* analysis;
    int width;
    int rows;
    int channels;
    int firstRow;
    ColorAdjustParm parm;
};

// Pixel conventions of the word path.
struct Px {
    float r, g, b, a;
};

// Red is in the lowest byte and alpha in the highest: 0x80402010 gives r 16, g 32, b 64 and a 128.
inline Px unpack(uint32_t w)
{
    return {float(w & 0xff), float((w >> 8) & 0xff), float((w >> 16) & 0xff), float(w >> 24)};
}

inline uint32_t clampByte(float v)
{
    // Written as a negated test so that NaN also gives 0; converting NaN to an integer would be
    // undefined. Fractions are dropped, not rounded: 99.7 becomes 99.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : static_cast<uint32_t>(v);
}

inline uint32_t pack(float r, float g, float b, float a)
{
    return (clampByte(a) << 24) | (clampByte(b) << 16) | (clampByte(g) << 8) | clampByte(r);
}

inline float clampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Weights of highlight, midtone and shadow for one pixel; settings arrays use the same order, 0 to
// 2.
struct Tones3 {
    float h, m, s;
};

// Shadows fade out and highlights fade in at a luma of one half, and the midtone takes the rest,
// so the weights sum to 1. Grey 191.25 has d = 0.75, which gives h 0.5, m 0.5 and s 0. The inputs
// must already be divided by alpha, or a translucent pixel would count as darker than its colour.
inline Tones3 tones3(float r, float g, float b)
{
    const float d = (0.299f * r + 0.587f * g + 0.114f * b) * 0.003921569f;
    Tones3 t;
    t.h = d >= 0.5f ? 2 * d - 1 : 0;
    t.s = d <= 0.5f ? 1 - 2 * d : 0;
    t.m = 1 - t.h - t.s;
    return t;
}

// An analysis word packs hue, saturation and value into its three low bytes. Hue is stretched from
// 0..255 to 0..360 degrees (128 gives about 180.7), saturation to 0..1, and value stays in 0..255,
// the units that hsvBack takes.
inline float analysisHue(uint32_t w) { return float(w & 0xff) * 1.4117647f; }
inline float analysisSat(uint32_t w) { return float((w >> 8) & 0xff) * 0.003921569f; }
inline float analysisVal(uint32_t w) { return float((w >> 16) & 0xff); }

bool allOne(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (v[i] != 1)
            return false;
    return true;
}

// Kernels may pass values that their gains have pushed out of range; clamping here, both before
// and after the conversion, spares each of them the check.
void hsvBack(float H, float S, float V, float& r, float& g, float& b)
{
    HSV hsv{clampF(H, 0, 360), clampF(S, 0, 1), clampF(V, 0, 255)};
    RGB rgb{0, 0, 0};
    HSVtoRGB(&hsv, &rgb);
    r = clampF(rgb.red, 0, 255);
    g = clampF(rgb.green, 0, 255);
    b = clampF(rgb.blue, 0, 255);
}

// Runs one band from start to end on the current thread. The kernels taking words rely on
// ColorAdjust having let only Dodge and Burn through for one-channel images.
void runBand(Band& band)
{
    // Grey colours take the hue of this band's last colour, never another
    // thread's: the result does not depend on how the image is split.
    ResetRememberedHues();
    uint32_t* words = reinterpret_cast<uint32_t*>(band.pixels);
    const ColorAdjustParm& p = band.parm;
    const int w = band.width, n = band.rows;
    const uint32_t* an = band.analysis;
    switch (p.GetAdjustType()) {
    case ColorAdjustParm::BrightnessContrast: ilColorAdjustImg::BrightnessContrast(words, w, n, p, an); break;
    case ColorAdjustParm::SaturationValue: ilColorAdjustImg::SaturationValue(words, w, n, p, an); break;
    case ColorAdjustParm::Dodge: ilColorAdjustImg::Dodge(band.pixels, w, n, band.channels, p, an); break;
    case ColorAdjustParm::Burn: ilColorAdjustImg::Burn(band.pixels, w, n, band.channels, p, an); break;
    case ColorAdjustParm::ColorBalance: ilColorAdjustImg::ColorBalance(words, w, n, p, an); break;
    case ColorAdjustParm::ColorReplace: ilColorAdjustImg::ColorReplace(words, w, n, p, an, false); break;
    case ColorAdjustParm::ColorReplacePreview: ilColorAdjustImg::ColorReplace(words, w, n, p, an, true); break;
    case ColorAdjustParm::ColorReplaceShift: ilColorAdjustImg::ColorReplace_Shift(words, w, n, p, an, false); break;
    case ColorAdjustParm::HSLByColor: ilColorAdjustImg::HSLByColor(words, w, n, p, an); break;
    case ColorAdjustParm::Group:
        // Group members run in list order, each on the pixels that the previous one left, so the
        // order affects the result. An id with no entry in the table is passed over.
        for (int i = 0; i < p.m_groupList.size(); ++i) {
            const GroupEntry* t = groupTable();
            for (int k = 0; k < 3; ++k)
                if (t[k].id == p.m_groupList[i])
                    t[k].fn(words, w, n, p, an);
        }
        break;
    default: break;
    }
}

}  // namespace

ilColorAdjustImg::ilColorAdjustImg(const ilSize& size, ilType type, ilOrder order)
    : ilZTMemoryImg(size, type, order, true)
{
    InitMapList();
}

ilColorAdjustImg::~ilColorAdjustImg() = default;

// Builds the table early, from the constructor; runBand would otherwise build it on first use.
void ilColorAdjustImg::InitMapList() { (void)groupTable(); }

// Aims at about 1638400 pixels per band, and smaller images stay whole. An image of 2048 x 1601
// holds two such pieces, so a band has 1601 / 2 = 800 rows and the caller ends up with bands of
// 800, 800 and 1. The result is at least 1 for large images, because a zero step would keep the
// caller's loop from advancing.
int ilColorAdjustImg::bandHeight(int width, int height)
{
    const int64_t P = int64_t(width) * height;
    if (P < 1638400)
        return height;
    const int64_t pieces = P / 1638400;
    const int64_t h = height / pieces;
    return h < 1 ? 1 : static_cast<int>(h);
}

// Takes ownership of the record and deletes it when the band is done, so a record must be passed
// here exactly once.
void ilColorAdjustImg::ColorAdjust_threadFn(void* record)
{
    std::unique_ptr<Band> band(static_cast<Band*>(record));
    runBand(*band);
}

// Blocks until all bands are finished. A null parm or an image without pixel memory counts as
// nothing to do and returns ok. The caller keeps ownership of parm and data; analysis made here is
// released on return.
ilStatus ilColorAdjustImg::ColorAdjust(ColorAdjustParm* parm, ImageAnalysisData* data)
{
    if (!parm)
        return ilStatusOk;
    const int chans = m_size.c;
    const ColorAdjustParm::AdjustType kind = parm->GetAdjustType();
    const bool bytesOk = kind == ColorAdjustParm::Dodge || kind == ColorAdjustParm::Burn;
    // Four-channel data must be interleaved because the kernels read each pixel as one 32-bit
    // word.
    if (m_dataType != ilTypeUChar || !(chans == 4 || (chans == 1 && bytesOk)) ||
        (chans == 4 && m_order != ilOrderInterleaved))
        return ilStatusUnsupported;
    PixelMemory& mem = pixelMemoryRef();
    // Every return after this point has to call endOperations, as the early one below does.
    mem.beginOperations();
    uint8_t* pixels = static_cast<uint8_t*>(mem.getImageData());
    if (!pixels) {
        mem.endOperations();
        return ilStatusOk;
    }
    // Declared ahead of the threads, so that the analysis outlives every band reading it.
    // One-channel images get none, since Dodge and Burn don't read it.
    std::unique_ptr<ImageAnalysisData> own;
    if (!data && chans == 4) {
        own.reset(GetImageAnalysisData(this));
        data = own.get();
    }
    const int width = m_size.x, height = m_size.y;
    // Analysis of another image's size is not read past its end.
    const bool analysisFits = data && int64_t(data->count()) >= int64_t(width) * height;
    const int bh = bandHeight(width, height);
    const size_t bpp = chans == 4 ? 4 : 1;
    std::vector<std::unique_ptr<krThread::Thread>> threads;
    for (int start = 0; start < height;) {
        // The last band takes whatever rows are left.
        const int n = start + bh < height ? bh : height - start;
        // Offsets are widened to size_t before multiplying. The pixel offset is in bytes, hence
        // bpp, while the analysis offset counts words.
        Band* band = new Band{pixels + size_t(start) * size_t(width) * bpp,
                              analysisFits ? data->words() + size_t(start) * size_t(width) : nullptr,
                              width,
                              n,
                              chans,
                              start,
                              *parm};
        auto t = std::make_unique<krThread::Thread>(&ColorAdjust_threadFn, band);
        // A nonzero result means that the thread didn't start, so the record still belongs to this
        // function and can be passed on directly.
        if (t->start()) {
            // No thread to be had: the band runs here, not skipped.
            ColorAdjust_threadFn(band);
        } else {
            threads.push_back(std::move(t));
        }
        start += n;
    }
    // Every band must be finished before endOperations, because the threads write through the raw
    // pixel pointer.
    for (auto& t : threads)
        t->wait();
    threads.clear();
    mem.endOperations();
    return ilStatusOk;
}

// ---------------------------------------------------------------- kernels

void ilColorAdjustImg::BrightnessContrast(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                          const uint32_t*)
{
    // A setting of 1 is neutral. Leaving early also spares the pixels the rounding loss of
    // dividing by alpha and multiplying back.
    if (allOne(p.m_brightness, 3) && allOne(p.m_contrast, 3))
        return;
    float o[3];
    for (int i = 0; i < 3; ++i) {
        const float d = p.m_brightness[i] - 1;
        // Brightness becomes an offset that grows with the square of its distance from 1: 1.5
        // gives 127.5 * 0.25 = 31.875, and 0.5 gives -31.875. The square loses the sign, so it is
        // put back below.
        o[i] = 127.5f * d * d;
        if (p.m_brightness[i] < 1)
            o[i] = -o[i];
    }
    const float* C = p.m_contrast;
    // Contrast stretches value around 128. With all contrasts at 2, K is 510 and base is -128: a
    // value of 128 stays at 128, while 100 drops to 72. The midtone setting counts half, the other
    // two a quarter each.
    const float K = (0.5f * C[1] + 0.25f * C[0] + 0.25f * C[2]) * 255;
    const float base = 128 - (128.0f / 255.0f) * K;
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const Px q = unpack(px[i]);
        // Fully transparent pixels are skipped, which also avoids a division by zero.
        if (q.a <= 0)
            continue;
        const float f = 255 / q.a;
        RGB c{q.r * f, q.g * f, q.b * f};
        const Tones3 t = tones3(c.red, c.green, c.blue);
        HSV h;
        RGBtoHSV(&c, &h);
        const float S = h.saturation * (t.h * C[0] + t.m * C[1] + t.s * C[2]);
        const float V = (h.value * 0.003921569f) * K + base;
        float r, g, b;
        hsvBack(h.hue, S, V, r, g, b);
        const float off = t.h * o[0] + t.m * o[1] + t.s * o[2];
        const float a = q.a * 0.003921569f;
        // Clamping before the multiplication by alpha keeps each stored channel from exceeding the
        // pixel's alpha.
        px[i] = pack(clampF(r + off, 0, 255) * a, clampF(g + off, 0, 255) * a, clampF(b + off, 0, 255) * a, q.a);
    }
}

void ilColorAdjustImg::SaturationValue(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                       const uint32_t* an)
{
    if (allOne(p.m_saturation, 3) && allOne(p.m_value, 3))
        return;
    if (!an)
        return;  // the adjustment scales the analysed colour
    const float* Sa = p.m_saturation;
    const float* Va = p.m_value;
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const Px q = unpack(px[i]);
        if (q.a <= 0)
            continue;
        const float f = 255 / q.a;
        // The weights come from the current pixel, but the colour being scaled comes from the
        // analysis. In-place changes made to the pixel earlier therefore affect only the weights.
        const Tones3 t = tones3(q.r * f, q.g * f, q.b * f);
        const float H = analysisHue(an[i]);
        const float S = (t.h * Sa[0] + t.m * Sa[1] + t.s * Sa[2]) * analysisSat(an[i]);
        const float V = (t.h * Va[0] + t.m * Va[1] + t.s * Va[2]) * analysisVal(an[i]);
        float r, g, b;
        hsvBack(H, S, V, r, g, b);
        const float a = q.a * 0.003921569f;
        px[i] = pack(r * a, g * a, b * a, q.a);
    }
}

namespace {

// Adds a share of the colour for dodge, or subtracts a share of its complement for burn. With all
// strengths at 0.2, dodging with white adds 51 to each channel, and burning with black subtracts
// 51. A burn with white does nothing, as its complement is zero.
void dodgeOrBurn(void* pixels, int width, int rows, int channels, const float* D, const PaintColor& color, bool burn)
{
    if (D[0] == 0 && D[1] == 0 && D[2] == 0)
        return;
    float c[3] = {color.r * 255, color.g * 255, color.b * 255};
    if (burn)
        for (float& k : c)
            k = 255 - k;
    const float sign = burn ? -1.f : 1.f;
    const int64_t count = int64_t(width) * rows;
    if (channels == 4) {
        uint32_t* px = static_cast<uint32_t*>(pixels);
        for (int64_t i = 0; i < count; ++i) {
            const Px q = unpack(px[i]);
            if (q.a <= 0)
                continue;
            const float f = 255 / q.a;
            const float r = q.r * f, g = q.g * f, b = q.b * f;
            const Tones3 t = tones3(r, g, b);
            const float w = t.h * D[0] + t.m * D[1] + t.s * D[2];
            const float a = q.a / 255;
            px[i] = pack((r + sign * w * c[0]) * a, (g + sign * w * c[1]) * a, (b + sign * w * c[2]) * a, q.a);
        }
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(pixels);
    for (int64_t i = 0; i < count; ++i) {
        const float v = bytes[i];
        // Zero bytes stay zero, even for dodge.
        if (bytes[i] == 0)
            continue;
        // A single channel is treated as grey, moved separately by the three colour components,
        // and brought back to one byte by its luma.
        const Tones3 t = tones3(v, v, v);
        const float w = t.h * D[0] + t.m * D[1] + t.s * D[2];
        const float R = clampF(v + sign * w * c[0], 0, 255);
        const float G = clampF(v + sign * w * c[1], 0, 255);
        const float B = clampF(v + sign * w * c[2], 0, 255);
        bytes[i] = static_cast<uint8_t>(clampByte(0.299f * R + 0.587f * G + 0.114f * B));
    }
}

}  // namespace

void ilColorAdjustImg::Dodge(void* pixels, int width, int rows, int channels, const ColorAdjustParm& p,
                             const uint32_t*)
{
    dodgeOrBurn(pixels, width, rows, channels, p.m_dodge, p.m_color, false);
}

void ilColorAdjustImg::Burn(void* pixels, int width, int rows, int channels, const ColorAdjustParm& p,
                            const uint32_t*)
{
    dodgeOrBurn(pixels, width, rows, channels, p.m_burn, p.m_color, true);
}

void ilColorAdjustImg::ColorBalance(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                    const uint32_t* an)
{
    float total = 0;
    for (const auto& row : p.m_colorBalance)
        for (float v : row)
            total += v;
    if (total == 0 || !an)
        return;
    float hue[3], rowSum[3];
    for (int i = 0; i < 3; ++i) {
        RGB T{0, 0, 0};
        rowSum[i] = 0;
        // Mixes the six reference colours by this tone's settings. Only the hue of the mix is
        // kept; the plain sum of the settings decides how strongly it is applied.
        for (int j = 0; j < 6; ++j) {
            RGB c;
            ColorAdjustParm::GetRGB(static_cast<ColorAdjustParm::ColorIndex>(j), &c);
            T.red += p.m_colorBalance[i][j] * c.red;
            T.green += p.m_colorBalance[i][j] * c.green;
            T.blue += p.m_colorBalance[i][j] * c.blue;
            rowSum[i] += p.m_colorBalance[i][j];
        }
        T.red = clampF(T.red, 0, 255);
        T.green = clampF(T.green, 0, 255);
        T.blue = clampF(T.blue, 0, 255);
        HSV h;
        RGBtoHSV(&T, &h);
        hue[i] = clampF(h.hue, 0, 360);
    }
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const Px q = unpack(px[i]);
        if (q.a <= 0)
            continue;
        const float f = 255 / q.a;
        float r = q.r * f, g = q.g * f, b = q.b * f;
        const Tones3 t = tones3(r, g, b);
        const float H = t.h * hue[0] + t.m * hue[1] + t.s * hue[2];
        float S = analysisSat(an[i]), V = analysisVal(an[i]);
        // Pixels of low saturation would hardly show a tint, so this option lifts saturation to
        // 0.5 and dark values to 75.
        if (p.m_addHueToGray && S < 0.5f) {
            S = 0.5f;
            if (V < 75)
                V = 75;
        }
        float tr, tg, tb;
        hsvBack(H, S, V, tr, tg, tb);
        // The tone-weighted sum is the fraction of the way to the tinted colour: 0.3 moves a
        // channel from 100 towards 200 only as far as 130.
        const float amount = t.h * rowSum[0] + t.m * rowSum[1] + t.s * rowSum[2];
        r = r + amount * (tr - r);
        g = g + amount * (tg - g);
        b = b + amount * (tb - b);
        const float a = q.a * 0.003921569f;
        px[i] = pack(r * a, g * a, b * a, q.a);
    }
}

void ilColorAdjustImg::HighlightMidtoneShadow(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                              const uint32_t*)
{
    const float* v = p.m_toneShift;
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)
        return;
    float t[4];
    for (int k = 0; k < 4; ++k) {
        // A squared response with the sign restored, so small settings act gently: -0.5 gives
        // -31.875.
        t[k] = 127.5f * v[k] * v[k];
        if (v[k] < 0)
            t[k] = -t[k];
    }
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const Px q = unpack(px[i]);
        if (q.a <= 0)
            continue;
        const float f = 255 / q.a;
        RGB c{q.r * f, q.g * f, q.b * f};
        const float d = (0.299f * c.red + 0.587f * c.green + 0.114f * c.blue) * 0.003921569f;
        // Four overlapping tone weights: um peaks at a luma of 0.625 and lm at 0.375, while hi
        // starts above 0.75 and sh ends at 0.25. They don't sum to 1: at d = 0.5, um and lm are
        // both 0.8, so their shifts add up.
        const float hi = d >= 0.75f ? 4 * d - 3 : 0;
        const float um = d <= 0.625f ? d / 0.625f : 2.6666667f - d / 0.375f;
        const float lm = d <= 0.375f ? d / 0.375f : 1.6f - d / 0.625f;
        const float sh = d <= 0.25f ? 1 - 4 * d : 0;
        HSV h;
        RGBtoHSV(&c, &h);
        // This is the contrast formula at factor one, so value passes through practically
        // unchanged.
        const float V = (h.value * 0.003921569f) * 255 + (128 - (128.0f / 255.0f) * 255);
        float r, g, b;
        hsvBack(h.hue, h.saturation, V, r, g, b);
        const float o = hi * t[0] + um * t[1] + lm * t[2] + sh * t[3];
        const float a = q.a * 0.003921569f;
        px[i] = pack(clampF((r + o) * a, 0, 255), clampF((g + o) * a, 0, 255), clampF((b + o) * a, 0, 255), q.a);
    }
}
