/*
 * Pixel helpers for images: thumbnails, transforms, moves, cutting by a mask, mask arithmetic and
 * tests of points and lines against a rectangle. The transforms copy an area into a byte buffer,
 * clear it in the image and write the result at its new place, reporting the touched region as
 * damage. Mask operations on tiled images work tile by tile and keep a tile solid when its inputs
 * are solid. The functions at the end wrap these helpers for callers that want a success flag or a
 * thumbnail stored on a group.
 */
#include "AddIns/Illustration/RasterPaint/ImageUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "Base/Linear/Matrix2.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Support/Thumbnail.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epImageUtility {

namespace {

constexpr uint32_t kThumbnailGrey = 0xFFE1E1E1u;
constexpr uint32_t kCheckerGrey = 0xFFEEEEEEu;
// Larger results than a picture file may hold are refused rather than
// allocated.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

bool hasArea(const ilTile& t)
{
    return t.nx > 0 && t.ny > 0 && t.nz > 0;
}

// Takes 64-bit sizes so that the product of two int values cannot overflow. The limit itself is
// allowed: 16384 by 16384 is exactly 2^28.
bool acceptable(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w * h <= kMaxPixels;
}

// One channel is treated as a mask; other images are read and written as four channels.
int channelsOf(ilImage* image)
{
    return image->getCsize() == 1 ? 1 : 4;
}

ilConfig byteConfig(int channels)
{
    return ilConfig(ilTypeUChar, ilOrderInterleaved, channels);
}

// The area's pixels as bytes of the given channel count.
std::vector<uint8_t> readArea(ilImage* image, const ilTile& area, int channels)
{
    // The area must have positive sizes, since a negative one would turn into a huge size_t; the
    // callers check this first. Starting from zero leaves pixels the image does not deliver
    // transparent.
    std::vector<uint8_t> px(size_t(area.nx) * size_t(area.ny) * size_t(channels), 0);
    const ilConfig cfg = byteConfig(channels);
    image->getTile(area.x, area.y, area.nx, area.ny, px.data(), &cfg);
    return px;
}

void writeArea(ilImage* image, const ilTile& area, int channels, std::vector<uint8_t>& px)
{
    const ilConfig cfg = byteConfig(channels);
    image->setTile(area.x, area.y, area.nx, area.ny, px.data(), &cfg);
}

void clearArea(ilImage* image, const ilTile& area, int channels)
{
    // Four zero bytes serve as the fill value for one channel as well as for four.
    const uint32_t zero = 0;
    const ilConfig cfg = byteConfig(channels);
    image->fillTile3D(area.x, area.y, 0, area.nx, area.ny, 1, &zero, &cfg);
}

// When pixels are given, they must hold w * h * channels bytes.
kr::TempReference<ilZTMemoryImg> memoryImage(int w, int h, int channels, std::vector<uint8_t>* pixels)
{
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 1, channels), ilTypeUChar, ilOrderInterleaved));
    if (pixels)
        m->setTile(0, 0, w, h, pixels->data());
    return m;
}

ilTile unionOf(const ilTile& a, const ilTile& b)
{
    // An empty tile is left out, or its position would stretch the union. Tiles of 5 by 5 at (10,
    // 10) and (20, 12) give x from 10 to 25 and y from 10 to 17, so 15 by 7 at (10, 10).
    if (!hasArea(a))
        return b;
    if (!hasArea(b))
        return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

// One pixel split by its mask value: m of it to the cutout, the rest to the
// leftover.
void cutPixel(uint32_t s, uint32_t m, uint32_t& cut, uint32_t& left)
{
    const uint32_t a = s >> 24;
    // The mask value is an amount of alpha, not a fraction: a mask of 128 takes the whole of a
    // pixel whose alpha is 100.
    if (m >= a) {
        cut = s;
        left = 0;
        return;
    }
    cut = m << 24;
    left = (a - m) << 24;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = (s >> (8 * k)) & 0xFFu;
        // Rounded down, with the remainder going to the leftover, so that the two parts add up to
        // the source exactly. Alpha 200, channel 101 and mask 50 give 101 * 50 / 200 = 25 for the
        // cutout and 76 for the leftover, with alphas 50 and 150.
        const uint32_t part = a ? c * m / a : 0;
        cut |= part << (8 * k);
        left |= (c - part) << (8 * k);
    }
}

// The rule of cutPixel() for a single channel: 200 cut by 50 gives 50 and 150, 30 cut by 50 gives
// 30 and 0.
void cutByte(uint8_t s, uint8_t m, uint8_t& cut, uint8_t& left)
{
    cut = std::min(s, m);
    left = m < s ? uint8_t(s - m) : 0;
}

uint8_t product(uint32_t a, uint32_t b)
{
    // Adding 127 rounds to the nearest value, and 255 acts as one: 255 * b gives b back, 128 * 128
    // gives 64.
    return uint8_t((a * b + 127u) / 255u);
}

// The sign tells on which side of a line along d the offset (kx, ky) lies; 0 means on the line.
double cross(const krLinear::Vector2& d, double kx, double ky)
{
    return d[0] * ky - d[1] * kx;
}

// All four values of one sign, zero counting as neither.
bool sameSign(const double v[4])
{
    // Used on the cross products of the four corners: one sign throughout means the line passes
    // the rectangle by, while a corner exactly on the line counts as touched.
    bool pos = true, neg = true;
    for (int i = 0; i < 4; ++i) {
        pos = pos && v[i] > 0;
        neg = neg && v[i] < 0;
    }
    return pos || neg;
}

}  // namespace

void renderCheckerBoard(ilZTMemoryImg* image, int cellWidth, int cellHeight)
{
    if (!image || image->getCsize() != 4)
        return;
    uint32_t* px = static_cast<uint32_t*>(image->getDataPtr());
    if (!px)
        return;
    const int w = image->getWidth(), h = image->getHeight();
    // Starts from opaque white, so that the loop below has to write the grey cells alone.
    std::memset(px, 255, size_t(w) * size_t(h) * 4);
    // Guards the divisions below; without a cell size the image stays plain white.
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // The sum of the cell indices picks the colour, so the top left cell is grey. With cells 8
    // wide, x from 0 to 7 is grey in the first row of cells and x from 8 to 15 is white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / cellWidth + y / cellHeight) % 2 == 0)
                px[size_t(y) * size_t(w) + size_t(x)] = kCheckerGrey;
    image->markDirty();
}

void pointSample(ilSmartImage* source, const ilTile& area, ilZTMemoryImg* target)
{
    if (!source || !target || target->getCsize() != 4)
        return;
    uint32_t* px = static_cast<uint32_t*>(target->getDataPtr());
    const int w = target->getWidth(), h = target->getHeight();
    if (!px || w <= 0 || h <= 0)
        return;
    const float sx = float(area.nx) / float(w), sy = float(area.ny) / float(h);
    const bool mask = source->getCsize() == 1;
    const uint32_t tint = epMaskUtil::getFrisketMaskColor() & 0x00FFFFFFu;
    for (int i = h - 1; i >= 0; --i)
        for (int j = 0; j < w; ++j) {
            // Takes the source pixel under the centre of each target pixel, without averaging. For
            // an area 100 wide shown in 10 pixels, sx is 10, so column 0 reads offset 5 and column
            // 9 reads offset 95.
            uint32_t v = source->GetPixel(area.x + int((float(j) + 0.5f) * sx), area.y + int((float(i) + 0.5f) * sy));
            // A mask value becomes the alpha over the frisket colour, so a mask shows as a tint; 0
            // stays fully transparent.
            if (mask)
                v = v ? ((v & 0xFFu) << 24) | tint : 0u;
            px[size_t(i) * size_t(w) + size_t(j)] = v;
        }
    target->markDirty();
}

kr::TempReference<ilZTMemoryImg> createThumbnail(kr::TempReference<ilWQMImage> image, int width, int height,
                                                 int checkerSize)
{
    if (!acceptable(width, height))
        return kr::TempReference<ilZTMemoryImg>();
    kr::TempReference<ilZTMemoryImg> thumb = memoryImage(width, height, 4, nullptr);
    // A positive checker size draws the board; otherwise the background is one flat grey.
    if (checkerSize <= 0)
        thumb->fillTile(0, 0, width, height, &kThumbnailGrey);
    else
        renderCheckerBoard(thumb.get(), checkerSize, checkerSize);
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(image.get());
    // Pixels that are not an ilSmartImage cannot be sampled, so the caller gets the background
    // alone. The same happens below for an image without content.
    if (!pixels)
        return thumb;
    pixels->ForceShrinkAttempt(false);
    const ilTile b = pixels->getBounds();
    if (b.nx <= 0 || b.ny <= 0)
        return thumb;
    // The smaller ratio makes the whole image fit and keeps its proportions; it can exceed 1, so
    // small images are enlarged. Bounds of 400 by 200 in a 100 by 100 thumbnail give 0.25, a
    // sample of 100 by 50, placed at (0, 25).
    const float scale = std::min(float(width) / float(b.nx), float(height) / float(b.ny));
    // At least one pixel each way, so a long thin image does not vanish: 1000 by 2 at scale 0.1
    // would otherwise round to a height of 0.
    const int w = std::max(1, int(float(b.nx) * scale + 0.5f)), h = std::max(1, int(float(b.ny) * scale + 0.5f));
    kr::TempReference<ilZTMemoryImg> sample = memoryImage(w, h, 4, nullptr);
    pointSample(pixels, b, sample.get());
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(thumb.get()), 1));
    // Source over for premultiplied colours, which lets the background show through transparent
    // parts of the sample.
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    painter->rect_copy(int(float(width - w) * 0.5f), int(float(height - h) * 0.5f), w, h,
                       kr::TempReference<ilImage>(sample.get()), 0, 0, nullptr, 1.0f, 1.0f);
    return thumb;
}

kr::TempReference<ilImage> createThumbnailImage(epIllustration::Image* entity, int width, int height,
                                                int checkerSize)
{
    if (!entity)
        return kr::TempReference<ilImage>();
    kr::TempReference<ilWQMImage> pixels = entity->getWQMImage(true);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    // The real content, not the bounds a caller forced.
    const bool forced = smart && smart->IsForcedBounds();
    if (forced)
        smart->EnableForcedBounds(0);
    kr::TempReference<ilZTMemoryImg> thumb = createThumbnail(pixels, width, height, checkerSize);
    // The forced bounds belong to the image, not to this call, so they are switched back on once
    // the thumbnail is drawn.
    if (forced)
        smart->EnableForcedBounds(1);
    return kr::TempReference<ilImage>(thumb.get());
}

kr::Reference<epSupport::Thumbnail> createThumbnail(epIllustration::Image* entity, int width, int height,
                                                    int checkerSize)
{
    kr::TempReference<ilImage> thumb = createThumbnailImage(entity, width, height, checkerSize);
    // Thumbnail takes 16-bit sizes, so larger ones would not survive the casts below. A null thumb
    // also covers sizes of zero or less, which readArea() could not take.
    if (thumb.isNull() || width > 32767 || height > 32767)
        return kr::Reference<epSupport::Thumbnail>();
    std::vector<uint8_t> px = readArea(thumb.get(), ilTile(0, 0, 0, width, height, 1), 4);
    return kr::Reference<epSupport::Thumbnail>(
        new epSupport::Thumbnail(int16_t(width), int16_t(height), 4, 1, px.data()));
}

ilTile imageTransform(kr::TempReference<ilWQMImage> image, const ilTile& area, const krLinear::AffineMatrix2& matrix)
{
    // Identity is recognised by address: an equal matrix stored elsewhere goes through the full
    // resampling. The refusals here and below come before the image is changed, and they return
    // the area as it was.
    if (image.isNull() || &matrix == &krLinear::AffineMatrix2::Identity || !hasArea(area))
        return area;
    const int c = channelsOf(image.get());
    // The area's corners through the matrix: the content lands on that
    // parallelogram, so rotation and shear show.
    const double cx[4] = {double(area.x), double(area.x), double(area.x + area.nx), double(area.x + area.nx)};
    // The corners run top left, bottom left, bottom right, top right, so the quad's outline does
    // not cross itself.
    const double cy[4] = {double(area.y), double(area.y + area.ny), double(area.y + area.ny), double(area.y)};
    Rect8f quad;
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2 q = krLinear::Point2(cx[i], cy[i]) * matrix;
        // Keeps corner coordinates and the differences between them, at most 2e9, within 32-bit
        // range before they become a tile.
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || std::fabs(q[0]) > 1e9 || std::fabs(q[1]) > 1e9)
            return area;
        quad.p[2 * i] = float(q[0]);
        quad.p[2 * i + 1] = float(q[1]);
    }
    const ilTile t = quad.GetBoundsTile();
    if (!acceptable(t.nx, t.ny))
        return area;
    // The output buffer starts at the corner of the bounding box, so the quad is moved there.
    // Turning a 10 by 20 area by 90 degrees, for example, needs a buffer of 20 by 10.
    quad.Translate(float(-t.x), float(-t.y));
    std::vector<uint8_t> src = readArea(image.get(), area, c);
    kr::TempReference<ilZTMemoryImg> s = memoryImage(area.nx, area.ny, c, &src);
    s->SetMinifyScaleMode(1);
    s->SetMagnifyScaleMode(1);
    // Zeros leave the parts of the box outside the parallelogram transparent.
    std::vector<uint8_t> dst(size_t(t.nx) * size_t(t.ny) * size_t(c), 0);
    s->getDeformTile(quad, dst.data(), t.nx, t.ny, 1, 1.0, 1.0);
    // The old place is cleared before the result is written, because the two may overlap; the
    // other order would erase new pixels. The source was copied out above.
    clearArea(image.get(), area, c);
    writeArea(image.get(), ilTile(t.x, t.y, 0, t.nx, t.ny, 1), c, dst);
    return ilTile(t.x, t.y, 0, t.nx, t.ny, 1);
}

ilTileManager imageTransform(kr::TempReference<ilWQMImage> image, const krLinear::AffineMatrix2& matrix)
{
    if (image.isNull())
        return ilTileManager();
    const ilTile before = image->getBounds();
    if (!hasArea(before))
        return ilTileManager();
    const ilTile after = imageTransform(image, before, matrix);
    // Both places need a repaint: the old one was cleared and the new one written.
    return ilTileManager(unionOf(before, after));
}

ilTile imageTransform(kr::TempReference<ilWQMImage> image, const ilTile& area, const krLinear::Point2& pivot,
                      const krLinear::Vector2& translation, const krLinear::Vector2& scale, double rotation,
                      unsigned int, unsigned int quality)
{
    if (image.isNull() || !hasArea(area))
        return area;
    const int c = channelsOf(image.get());
    std::vector<uint8_t> src = readArea(image.get(), area, c);
    kr::TempReference<ilZTMemoryImg> s = memoryImage(area.nx, area.ny, c, &src);
    // The scale and rotation must be set before the size query below, which derives the result's
    // size and offset from them.
    s->SetScaleAndRotation(float(scale[0]), float(scale[1]), float(rotation), float(pivot[0]), float(pivot[1]));
    int32_t w = 0, h = 0, x = 0, y = 0;
    s->getTargetSizeAndOffset(area.x, area.y, area.nx, area.ny, w, h, x, y);
    // The last refusal before the image is changed; the caller then gets its area back with the
    // pixels untouched.
    if (!acceptable(w, h))
        return area;
    s->SetMinifyScaleMode(quality);
    s->SetMagnifyScaleMode(quality);
    std::vector<uint8_t> dst(size_t(w) * size_t(h) * size_t(c), 0);
    s->getScaleTile(0, 0, float(area.nx), float(area.ny), dst.data(), w, h);
    clearArea(image.get(), area, c);
    const ilTile target(x + int(translation[0] + 0.5), y + int(translation[1] + 0.5), 0, w, h, 1);
    writeArea(image.get(), target, c, dst);
    return target;
}

ilTileManager imageTranslate(kr::TempReference<ilWQMImage> image, int dx, int dy)
{
    if (image.isNull() || (dx == 0 && dy == 0))
        return ilTileManager();
    // Smart images take the overload that copies between images instead of going through a byte
    // buffer.
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(image.get()))
        return imageTranslate(kr::TempReference<ilSmartImage>(smart), dx, dy);
    const ilTile b = image->getBounds();
    if (!hasArea(b))
        return ilTileManager();
    const int c = channelsOf(image.get());
    // The whole area is copied out before it is cleared, so a move shorter than the image's own
    // size does not overwrite pixels still to be moved.
    std::vector<uint8_t> saved = readArea(image.get(), b, c);
    clearArea(image.get(), b, c);
    const ilTile moved(b.x + dx, b.y + dy, 0, b.nx, b.ny, 1);
    writeArea(image.get(), moved, c, saved);
    return ilTileManager(unionOf(b, moved));
}

ilTileManager imageTranslate(kr::TempReference<ilSmartImage> image, int dx, int dy)
{
    if (image.isNull() || (dx == 0 && dy == 0))
        return ilTileManager();
    image->ForceShrinkAttempt(true);
    const ilTile b = image->getBounds();
    if (!hasArea(b))
        return ilTileManager();
    // Shares the pages over the bounds until the image writes them.
    kr::TempReference<ilSmartImage> saved(new ilSmartImage(image.get(), 0, 0, 0, -1));
    // Must be taken before the clear: the last copy reads from it, and by then the old place in
    // the image is empty.
    saved->copyTile3D(b.x, b.y, b.z, b.nx, b.ny, b.nz, image.get(), b.x, b.y, b.z);
    clearArea(image.get(), b, channelsOf(image.get()));
    image->copyTile3D(b.x + dx, b.y + dy, 0, b.nx, b.ny, 1, saved.get(), b.x, b.y, 0);
    image->ForceShrinkAttempt(true);
    // The bounds are read again after the move, so the damage joins the old place with what the
    // image covers now.
    return ilTileManager(unionOf(b, image->getBounds()));
}

bool cutImageWithSelection(kr::TempReference<ilZTMemoryImg> source, kr::TempReference<ilZTMemoryImg> mask,
                           kr::TempReference<ilZTMemoryImg> cutout, kr::TempReference<ilZTMemoryImg> leftover)
{
    // Either output may be missing, but not both.
    if (source.isNull() || mask.isNull() || (cutout.isNull() && leftover.isNull()))
        return false;
    const int w = source->getWidth(), h = source->getHeight();
    // An absent output is skipped; a size mismatch is refused before either output is written.
    for (ilZTMemoryImg* m : {mask.get(), cutout.get(), leftover.get()})
        if (m && (m->getWidth() != w || m->getHeight() != h))
            return false;
    if (!acceptable(w, h))
        return false;
    const ilTile all(0, 0, 0, w, h, 1);
    // Both inputs are copied into buffers and the outputs are written after the loop, so an output
    // may be the same image as an input. The source is read as four channels and the mask as one,
    // whatever they store.
    std::vector<uint8_t> s = readArea(source.get(), all, 4), m = readArea(mask.get(), all, 1);
    std::vector<uint8_t> cut(s.size()), left(s.size());
    for (size_t i = 0; i < m.size(); ++i) {
        uint32_t word = 0, a = 0, b = 0;
        // Copied by memcpy because a byte buffer should not be read through a 32-bit pointer.
        std::memcpy(&word, &s[4 * i], 4);
        cutPixel(word, m[i], a, b);
        std::memcpy(&cut[4 * i], &a, 4);
        std::memcpy(&left[4 * i], &b, 4);
    }
    if (!cutout.isNull())
        writeArea(cutout.get(), all, 4, cut);
    if (!leftover.isNull())
        writeArea(leftover.get(), all, 4, left);
    return true;
}

bool getImageCutoutWithSelection(kr::TempReference<ilZTMemoryImg> source, kr::TempReference<ilZTMemoryImg> mask,
                                 kr::TempReference<ilZTMemoryImg> cutout)
{
    return !cutout.isNull() && cutImageWithSelection(source, mask, cutout, kr::TempReference<ilZTMemoryImg>());
}

bool getImageLeftoverWithSelection(kr::TempReference<ilZTMemoryImg> source, kr::TempReference<ilZTMemoryImg> mask,
                                   kr::TempReference<ilZTMemoryImg> leftover)
{
    return !leftover.isNull() && cutImageWithSelection(source, mask, kr::TempReference<ilZTMemoryImg>(), leftover);
}

namespace {

using krTiledImage::Tile;
using krTiledImage::TileNode;

// One tile's pixels: its own data, or its one value for every pixel.
template <class T>
struct TileSource {
    const T* data = nullptr;
    T value{};
    // Without a node the image's default colour stands in. T must be as wide as the image's pixel,
    // because sizeof(T) bytes are copied. For a filled tile the data is borrowed from the node,
    // not copied.
    TileSource(const TileNode* node, const krTiledImage::Image& image)
    {
        if (node && node->isFilled())
            data = static_cast<const T*>(node->rawData());
        else
            std::memcpy(&value, node ? node->getColor(image) : image.defaultColor(), sizeof(T));
    }
    bool solid() const { return data == nullptr; }
    T at(int i) const { return data ? data[i] : value; }
};

// Writes one output tile: solid with the value when every input is solid,
// else filled by pixel.
template <class T, class Fn>
void writeTile(TileNode* node, krTiledImage::Image& image, bool solid, Fn pixel)
{
    if (!node)
        return;
    // With solid inputs pixel() gives the same value for each index, so one call settles the tile
    // and no pixel loop is needed.
    if (solid) {
        node->convertTileType(Tile::Solid, image, false);
        const T v = pixel(0);
        node->setColor(&v, image);
        return;
    }
    // The conversion comes first, since rawData() is then written as a full tile of 16384 pixels.
    node->convertTileType(Tile::Filled, image, false);
    T* out = static_cast<T*>(node->rawData());
    for (int i = 0; i < 16384; ++i)
        out[i] = pixel(i);
}

using ConstIt = krTiledImage::TypedTileIteratorRect<krTiledImage::ConstType>;
using It = krTiledImage::TypedTileIteratorRect<krTiledImage::Type>;

}  // namespace

void cutImageWithSelection(krTiledImage::Image* source, krTiledImage::Image* mask, krTiledImage::Image* cutout,
                           krTiledImage::Image* leftover)
{
    // Source and outputs must agree in pixel size, since one type T is used for all three. On a
    // mismatch the function returns without touching the outputs.
    if (!source || !mask || !cutout || !leftover || source->numBytesPixel() != cutout->numBytesPixel() ||
        source->numBytesPixel() != leftover->numBytesPixel() || mask->numBytesPixel() != 1)
        return;
    const krTiledImage::Rect r = source->bnds();
    cutout->reserve(r);
    leftover->reserve(r);
    const int bytes = source->numBytesPixel();
    // Source, cutout and leftover are walked over the same rectangle in step; the mask iterator is
    // moved separately below.
    ConstIt si(*source, r), mi(*mask, r);
    It ci(*cutout, r), li(*leftover, r);
    for (; si.valid() && ci.valid() && li.valid(); si.advance(), ci.advance(), li.advance()) {
        // The mask may hold fewer tiles: its default value stands in.
        const krTiledImage::TileNode* mNode = nullptr;
        // Merges the mask's tiles into the walk, relying on rows first, then columns. With mask
        // tiles at columns 0 and 2 and the source at column 1, the iterator moves on to 2 and
        // waits, and mNode stays null for this tile.
        while (mi.valid() && (mi.pos().y < si.pos().y || (mi.pos().y == si.pos().y && mi.pos().x < si.pos().x)))
            mi.advance();
        if (mi.valid() && mi.pos() == si.pos())
            mNode = mi.getTileNode();
        // Declared before the TileSource objects, so readers and writers are destroyed after them
        // and last for the whole tile.
        krTiledImage::TileNodeReader sr(si.getTileNode()), mr(mNode);
        krTiledImage::TileNodeWriter cw(ci.getTileNode()), lw(li.getTileNode());
        const TileSource<uint8_t> m(mr.node(), *mask);
        if (bytes == 4) {
            const TileSource<uint32_t> s(sr.node(), *source);
            // Both inputs must be solid: a solid source under a varied mask still gives varied
            // results.
            const bool solid = s.solid() && m.solid();
            // Each output runs cutPixel() on its own and keeps its half, so the two tiles can be
            // written one after the other.
            writeTile<uint32_t>(cw.node(), *cutout, solid, [&](int i) {
                uint32_t a, b;
                cutPixel(s.at(i), m.at(i), a, b);
                return a;
            });
            writeTile<uint32_t>(lw.node(), *leftover, solid, [&](int i) {
                uint32_t a, b;
                cutPixel(s.at(i), m.at(i), a, b);
                return b;
            });
        } else if (bytes == 1) {
            const TileSource<uint8_t> s(sr.node(), *source);
            const bool solid = s.solid() && m.solid();
            writeTile<uint8_t>(cw.node(), *cutout, solid, [&](int i) {
                uint8_t a, b;
                cutByte(s.at(i), m.at(i), a, b);
                return a;
            });
            writeTile<uint8_t>(lw.node(), *leftover, solid, [&](int i) {
                uint8_t a, b;
                cutByte(s.at(i), m.at(i), a, b);
                return b;
            });
        }
    }
}

void invertMaskImage(krTiledImage::Image* source, krTiledImage::Image* target)
{
    if (!source || !target || source->numBytesPixel() != 1 || target->numBytesPixel() != 1)
        return;
    const krTiledImage::Rect r = source->bnds();
    target->reserve(r);
    ConstIt si(*source, r);
    It ti(*target, r);
    for (; si.valid() && ti.valid(); si.advance(), ti.advance()) {
        krTiledImage::TileNodeReader sr(si.getTileNode());
        krTiledImage::TileNodeWriter tw(ti.getTileNode());
        const TileSource<uint8_t> s(sr.node(), *source);
        // The cast drops the upper bits that ~ produces after promotion to int: 0 becomes 255 and
        // 200 becomes 55. A solid tile stays solid.
        writeTile<uint8_t>(tw.node(), *target, s.solid(), [&](int i) { return uint8_t(~s.at(i)); });
    }
}

void multiplyMaskImage(krTiledImage::Image* a, krTiledImage::Image* b, krTiledImage::Image* target)
{
    if (!a || !b || !target || a->numBytesPixel() != 1 || b->numBytesPixel() != 1 || target->numBytesPixel() != 1)
        return;
    // The union rather than the overlap, because an input's default value need not be 0 and the
    // product beyond its tiles can still count.
    const krTiledImage::Rect r = krTiledImage::unionRect(a->bnds(), b->bnds());
    if (r.empty())
        return;
    target->reserve(r);
    It ti(*target, r);
    for (; ti.valid(); ti.advance()) {
        // Tiles outside an input's own tiles read as its default value.
        const krTiledImage::TileNode* an = a->tileContainer().getTileNode(ti.pos());
        // Looked up by position instead of with an iterator, as neither input need have tiles over
        // the whole union.
        const krTiledImage::TileNode* bn = b->tileContainer().getTileNode(ti.pos());
        krTiledImage::TileNodeReader ar(an), br(bn);
        krTiledImage::TileNodeWriter tw(ti.getTileNode());
        const TileSource<uint8_t> sa(ar.node(), *a), sb(br.node(), *b);
        writeTile<uint8_t>(tw.node(), *target, sa.solid() && sb.solid(),
                           [&](int i) { return product(sa.at(i), sb.at(i)); });
    }
}

bool isPointOutsideBound(const krLinear::Point2& p, const ilTile& area)
{
    // Half-open: for x = 10 and nx = 5, 10 and 14.9 are inside and 15 is outside. The sums are
    // doubles, so they cannot overflow an int.
    return p[0] < area.x || p[0] >= double(area.x) + area.nx || p[1] < area.y || p[1] >= double(area.y) + area.ny;
}

bool isRayOutsideBound(const krLinear::Point2& p, const krLinear::Vector2& direction, const ilTile& area)
{
    // The far edges are the last column and row, not one past them as in isPointOutsideBound().
    const double x0 = area.x, y0 = area.y, x1 = double(area.x) + area.nx - 1, y1 = double(area.y) + area.ny - 1;
    if (x0 < p[0] && p[0] < x1 && y0 < p[1] && p[1] < y1)
        return false;
    // Offsets from each corner to the start point, in the same corner order for kx and ky.
    const double kx[4] = {p[0] - x0, p[0] - x1, p[0] - x1, p[0] - x0};
    const double ky[4] = {p[1] - y0, p[1] - y0, p[1] - y1, p[1] - y1};
    double z[4], ax[4], ay[4];
    for (int i = 0; i < 4; ++i) {
        z[i] = cross(direction, kx[i], ky[i]);
        ax[i] = direction[0] * kx[i];
        ay[i] = direction[1] * ky[i];
    }
    // The corners all lie on one side, so the infinite line through the ray already misses the
    // rectangle.
    if (sameSign(z))
        return true;
    const auto allPositive = [](const double v[4]) { return v[0] > 0 && v[1] > 0 && v[2] > 0 && v[3] > 0; };
    // The line may cross the rectangle behind the start. Products that are all positive on one
    // axis mean the ray moves away from all four corners. For a 10 by 10 area at the origin, start
    // (20, 5) and direction (1, 0), ax is 20, 11, 11, 20, so the ray is outside; direction (-1, 0)
    // makes them negative and it is not.
    return allPositive(ax) || allPositive(ay);
}

bool isLineOutsideBound(const krLinear::Point2& p, const krLinear::Point2& q, const ilTile& area)
{
    const double x0 = area.x, y0 = area.y, x1 = double(area.x) + area.nx - 1, y1 = double(area.y) + area.ny - 1;
    // Quick rejection when both ends lie beyond the same edge. It is also needed for the result,
    // since the side test below treats the line as endless.
    if ((p[0] < x0 && q[0] < x0) || (p[0] > x1 && q[0] > x1) || (p[1] < y0 && q[1] < y0) || (p[1] > y1 && q[1] > y1))
        return true;
    const krLinear::Vector2 d(q[0] - p[0], q[1] - p[1]);
    const double cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    double z[4];
    for (int i = 0; i < 4; ++i)
        z[i] = cross(d, q[0] - cx[i], q[1] - cy[i]);
    // Catches a segment that passes a corner diagonally. For a 10 by 10 area at the origin, (-6,
    // 4) to (4, -6) survives the test above, but the products are -20, -110, -200 and -110, so it
    // is outside.
    return sameSign(z);
}

}  // namespace epImageUtility

namespace epIllustration {

bool imageUtilityImageTransform(kr::TempReference<ilWQMImage> pixels, const krLinear::AffineMatrix2& m,
                                ilTileManager& damage)
{
    if (pixels.isNull())
        return false;
    // The return value reports that there was an image, not that it changed: a refused transform
    // still returns true, with the old bounds as damage.
    damage = epImageUtility::imageTransform(pixels, m);
    return true;
}

bool imageUtilityImageTranslate(kr::TempReference<ilWQMImage> pixels, int dx, int dy, ilTileManager& damage)
{
    if (pixels.isNull())
        return false;
    // A move by (0, 0) also returns true, with empty damage.
    damage = epImageUtility::imageTranslate(pixels, dx, dy);
    return true;
}

kr::TempReference<ilImage> imageUtilityCreateThumbnail(kr::TempReference<ilWQMImage> pixels, int width, int height,
                                                       int square)
{
    return kr::TempReference<ilImage>(epImageUtility::createThumbnail(pixels, width, height, square).get());
}

bool illustrationSetThumbnail(epKernel::Group* group, kr::TempReference<ilImage> thumbnail)
{
    if (!group || thumbnail.isNull())
        return false;
    const int w = thumbnail->getWidth(), h = thumbnail->getHeight();
    // Checked before the buffer is sized and before the 16-bit casts below.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
        return false;
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    const ilConfig four(ilTypeUChar, ilOrderInterleaved, 4);
    // Asks for four channels whatever the thumbnail stores. If the read fails, the group keeps its
    // previous thumbnail.
    if (thumbnail->getTile(0, 0, w, h, px.data(), &four) != ilStatusOk)
        return false;
    group->setThumbnail(
        kr::Reference<epSupport::Thumbnail>(new epSupport::Thumbnail(int16_t(w), int16_t(h), 4, 1, px.data())));
    return true;
}

}  // namespace epIllustration
