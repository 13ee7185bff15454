// Writes the pictures the built-in brush catalogue names: the tip masks, the
// stamp textures and the brush icons, as eight-bit RGBA PNG files below the
// folder given. Every picture is drawn from a fixed formula, so a build
// writes the same bytes each time.
//
//   drawdeck_brush_assets <resources folder>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns small formulas into PNG files. A table in main pairs each file name with a size and a
// Pixel, a function that gives the colour at one coordinate. writePng calls that function row by
// row, compresses the rows and wraps them in chunks. The formulas keep no state between calls:
// their randomness comes from hashing coordinates with a seed, so a pixel's colour does not depend
// on the order of drawing.
struct Rgba {
    uint8_t r, g, b, a;
};

using Pixel = std::function<Rgba(int x, int y)>;

// Appends the highest byte first, the order PNG requires whatever the machine's own; 512 becomes
// 00 00 02 00.
void put32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFFu));
}

// The length counts the data alone, while the checksum covers the tag and the data. An empty IEND
// thus has length 0 but still a checksum over its four letters. The tag must have at least four
// characters.
void chunk(std::string& out, const char* tag, const std::string& data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body(tag, 4);
    body += data;
    out += body;
    put32(out, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

bool writePng(const std::filesystem::path& path, int w, int h, const Pixel& pixel)
{
    std::string raw;
    // Each row takes one filter byte plus four bytes a pixel: 2049 bytes for a width of 512.
    raw.reserve(static_cast<size_t>(h) * (1 + 4 * static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');  // no filter
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(x, y);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
            raw.push_back(static_cast<char>(p.a));
        }
    }
    // packedSize goes into compress2 as the room available and comes back as the bytes used, so
    // the buffer must be cut to it afterwards or IDAT would carry trailing zeros.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    put32(header, static_cast<uint32_t>(w));
    put32(header, static_cast<uint32_t>(h));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", std::string());

    std::filesystem::create_directories(path.parent_path());
    // Written aside and moved, so a reader never sees half a file.
    const std::filesystem::path part = path.string() + ".part";
    {
        // The stream lives only in this block, so it is flushed and closed before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    return !error;
}

// ---- formulas ----------------------------------------------------------------------------

uint32_t hash(int x, int y, uint32_t seed)
{
    // The casts make negative coordinates wrap in a defined way; paintbrushMask reaches negative
    // cells through its angles.
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

constexpr double kPi = 3.14159265358979323846;

// Keeps the low 16 bits, so both 0 and 1 can occur.
double noise01(int x, int y, uint32_t seed) { return (hash(x, y, seed) & 0xFFFFu) / 65535.0; }

// Smooth noise of the given cell size, 0..1.
double valueNoise(double x, double y, double cell, uint32_t seed)
{
    // floor, not truncation, keeps the fraction in 0..1 below zero: -0.5 lies in cell -1 at 0.5.
    // Neighbouring cells share their corner values, and the easing is flat at the corners, so no
    // cell edges show. The cell size must not be zero.
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = noise01(ix, iy, seed), b = noise01(ix + 1, iy, seed);
    const double c = noise01(ix, iy + 1, seed), d = noise01(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Rises from 0 at e0 to 1 at e1, with 0.5 halfway; the two must differ, as their distance is the
// divisor. Callers take 1 minus it to fade outwards.
double smoothstep(double e0, double e1, double v)
{
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Clamps before scaling, so a formula may overshoot its range; 0.5 gives 127.5, which rounds to
// 128.
uint8_t byte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0)); }

Rgba grey(double v)
{
    const uint8_t g = byte(v);
    return {g, g, g, 255};
}

// ---- tip masks: white where the tip lays paint ----------------------------------------------

constexpr int kMaskSize = 512;

// The centre falls between pixels (255.5 for 512), which keeps shapes symmetric. The middle of a
// side is at about 1, a corner at about 1.41.
double radiusOf(int x, int y, int size)
{
    const double c = (size - 1) / 2.0;
    return std::hypot(x - c, y - c) / (size / 2.0);
}

Pixel pencilMask()
{
    return [](int x, int y) {
        // The noise moves the rim by at most 0.09 either way, so the tip is full inside radius
        // 0.46 and black beyond 0.94. Its cell is 24 pixels at size 512 and scales with the mask.
        const double r = radiusOf(x, y, kMaskSize) + 0.18 * (valueNoise(x, y, 6.0 * kMaskSize / 128, 11) - 0.5);
        return grey((1 - smoothstep(0.55, 0.85, r)) * (0.75 + 0.25 * noise01(x, y, 12)));
    };
}

Pixel markerMask()
{
    // A chisel: a wide rounded bar.
    return [](int x, int y) {
        const double c = (kMaskSize - 1) / 2.0;
        const double dx = std::fabs(x - c) / (kMaskSize * 0.45), dy = std::fabs(y - c) / (kMaskSize * 0.22);
        // The fourth power gives a shape between an ellipse and a rectangle; d is 1 on its
        // outline, about 230 pixels from the centre along x and 113 along y.
        const double d = std::pow(std::pow(dx, 4) + std::pow(dy, 4), 0.25);
        return grey(1 - smoothstep(0.85, 1.0, d));
    };
}

Pixel penMask()
{
    return [](int x, int y) { return grey(1 - smoothstep(0.9, 0.98, radiusOf(x, y, kMaskSize))); };
}

Pixel paintbrushMask()
{
    // Bristles: a disc cut by fine radial streaks.
    return [](int x, int y) {
        const double c = (kMaskSize - 1) / 2.0;
        const double angle = std::atan2(y - c, x - c);
        // Only the angle enters the noise, so a streak keeps its strength from centre to rim. One
        // radian spans 40 noise cells, and the strength stays within 0.6..1.
        const double bristle = 0.6 + 0.4 * valueNoise(angle * 40, 0, 1, 21);
        return grey((1 - smoothstep(0.7, 0.95, radiusOf(x, y, kMaskSize))) * bristle);
    };
}

// ---- stamp textures ------------------------------------------------------------------------

constexpr int kTextureSize = 512;

Pixel paperGrain(double cell, double contrast, uint32_t seed)
{
    // Captures by value, because the function runs after paperGrain has returned. Contrast spreads
    // the grain around mid grey: 0.6 gives 0.2..0.8.
    return [=](int x, int y) {
        const double v = 0.6 * valueNoise(x, y, cell, seed) + 0.4 * noise01(x, y, seed + 1);
        return grey(0.5 + contrast * (v - 0.5));
    };
}

Pixel streaks(double spacing, double roughness, uint32_t seed)
{
    // Lines along the stroke, uneven in strength.
    return [=](int x, int y) {
        // One bright line every `spacing` rows. The noise shifts the phase by up to 3 radians, so
        // lines waver by almost half a spacing along x.
        const double line = 0.5 + 0.5 * std::sin(y * 2 * kPi / spacing + 3 * valueNoise(x, y, 24, seed));
        const double v = line * (1 - roughness) + roughness * valueNoise(x, y, 3, seed + 1);
        return grey(0.25 + 0.75 * v);
    };
}

Pixel speckleRamp()
{
    // Sparse dots growing denser along x, as a tilted airbrush sprays.
    return [](int x, int y) {
        // The share of bright pixels, from 0.1 at the left edge to 0.9 at the right.
        const double density = 0.1 + 0.8 * x / (kTextureSize - 1.0);
        return grey(noise01(x, y, 41) < density ? 1.0 : 0.15);
    };
}

// ---- icons --------------------------------------------------------------------------------

constexpr int kIconSize = 48;

// A pen-shaped glyph across the icon: a body of one colour ending in a
// tip of another, on a clear ground.
Pixel puck(Rgba body, Rgba tip, double tipWidth)
{
    return [=](int x, int y) {
        const double u = (x + y) / (2.0 * (kIconSize - 1));         // along the glyph, 0 at the tip
        const double v = (x - y) / (std::sqrt(2.0) * kIconSize);    // across it
        // Half the glyph's width: the tip widens from a fifth of tipWidth to all of it at u =
        // 0.25, where the body takes over at 0.12. A tipWidth of 0.2 therefore leaves a shoulder,
        // and 0.12 joins flush.
        const double half = u < 0.25 ? tipWidth * (0.2 + 0.8 * u / 0.25) : 0.12;
        const double inside = 1 - smoothstep(half - 0.02, half + 0.02, std::fabs(v));
        const double ends = smoothstep(0.06, 0.1, u) * (1 - smoothstep(0.9, 0.94, u));
        const double cover = inside * ends;
        const Rgba c = u < 0.25 ? tip : body;
        // Coverage goes into alpha alone and the colour stays unblended; the alpha of body and tip
        // is not used.
        return Rgba{c.r, c.g, c.b, byte(cover)};
    };
}

// The size must be the constant the pixel formula was built on, since the formulas centre and
// scale by that constant and not by this field.
struct Asset {
    const char* name;
    int size;
    Pixel pixel;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const Rgba graphite{70, 70, 76, 255}, wood{214, 170, 96, 255}, ink{30, 60, 160, 255}, felt{200, 40, 60, 255};
    const Rgba metal{150, 150, 160, 255}, spray{90, 160, 210, 255}, bristle{140, 90, 50, 255};
    const Rgba rubber{235, 120, 150, 255}, stamp{120, 70, 170, 255}, dark{40, 40, 40, 255};
    const std::vector<Asset> assets = {
        {"pencil.png", kMaskSize, pencilMask()},
        {"marker.png", kMaskSize, markerMask()},
        {"pen.png", kMaskSize, penMask()},
        {"paintbrush.png", kMaskSize, paintbrushMask()},
        {"texture_stamp_pencil_medium.png", kTextureSize, paperGrain(4, 0.6, 101)},
        {"texture_stamp_pencil_dull.png", kTextureSize, paperGrain(8, 0.9, 102)},
        {"texture_stamp_marker_new.png", kTextureSize, streaks(12, 0.1, 111)},
        {"texture_stamp_marker_medium.png", kTextureSize, streaks(9, 0.3, 112)},
        {"texture_stamp_marker_coarse.png", kTextureSize, streaks(6, 0.55, 113)},
        {"texture_stamp_airbrush_tilt.png", kTextureSize, speckleRamp()},
        {"texture_stamp_paint_fine.png", kTextureSize, streaks(4, 0.2, 121)},
        {"texture_stamp_paint_medium.png", kTextureSize, streaks(7, 0.35, 122)},
        {"texture_stamp_paint_coarse.png", kTextureSize, streaks(11, 0.5, 123)},
        {"ui/epIllustrationUI/BrushPuck01_Pencil.png", kIconSize, puck(wood, graphite, 0.12)},
        {"ui/epIllustrationUI/BrushPuck02_Marker.png", kIconSize, puck(dark, felt, 0.16)},
        {"ui/epIllustrationUI/BrushPuck03_Pen.png", kIconSize, puck(metal, ink, 0.08)},
        {"ui/epIllustrationUI/BrushPuck04_Airbrush.png", kIconSize, puck(metal, spray, 0.18)},
        {"ui/epIllustrationUI/BrushPuck05_Brush.png", kIconSize, puck(wood, bristle, 0.2)},
        {"ui/epIllustrationUI/BrushPuck06_Eraser.png", kIconSize, puck(ink, rubber, 0.2)},
        {"ui/epIllustrationUI/BrushPuck01_Airbrush.png", kIconSize, puck(dark, spray, 0.18)},
        {"ui/epIllustrationUI/advanceBrush.png", kIconSize, puck(dark, stamp, 0.2)},
    };
    // Stops at the first failure, leaving the pictures already written in place.
    for (const Asset& a : assets)
        if (!writePng(root / a.name, a.size, a.size, a.pixel)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (root / a.name).c_str());
            return 1;
        }
    return 0;
}
