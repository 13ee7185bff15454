/*
 * Makes, combines and converts one-byte masks for the page's frisket and selection. Pixel work
 * goes through eachStrip, which reads an area a strip at a time and hands it to a callback that
 * writes its result at the same place. The frisket lookups chain from the root to its instance,
 * the folder and the folder's output image. InvertMaskImage, GetCompositeSelectionAndFrisket and
 * the channel converters build a new image, while multiplyMasks rewrites its target in place.
 */
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/VectorUtilities/ImageIO.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

using epIllustration::RootLayerGroup;

bool hasArea(const ilTile& t)
{
    return t.nx > 0 && t.ny > 0 && t.nz > 0;
}

// Byte k counted from the low end: red 0, green 1, blue 2, alpha 3, the order colorToGrey packs.
// For 0x80402010 channel 0 is 0x10.
uint32_t channel(uint32_t word, int k)
{
    return (word >> (8 * k)) & 0xFFu;
}

// Leaves out alpha: for 0xFF4080C0 lo is 0x40 and hi is 0xC0.
void minMax(uint32_t word, uint32_t& lo, uint32_t& hi)
{
    lo = std::min({channel(word, 0), channel(word, 1), channel(word, 2)});
    hi = std::max({channel(word, 0), channel(word, 1), channel(word, 2)});
}

bool canvasSize(RootLayerGroup* root, int& w, int& h)
{
    epIllustration::Canvas* canvas = root ? root->getCanvas() : nullptr;
    if (!canvas)
        return false;
    w = canvas->getSizeX();
    h = canvas->getSizeY();
    return w > 0 && h > 0;
}

// Rows of the area, a strip at a time, read as words of the given channel
// count and handed to body(words, count, first row, rows).
template <class Word, class Body>
void eachStrip(ilImage* source, const ilTile& area, int channels, Body body)
{
    // multiplyMasks sizes its factor buffer with the same 128, so the two numbers must change
    // together.
    constexpr int kRows = 128;
    if (!hasArea(area))
        return;
    // Sized for the tallest strip and reused: an area of 300 rows goes as 128, 128 and 44.
    std::vector<Word> in(size_t(area.nx) * size_t(std::min(kRows, int(area.ny))));
    const ilConfig config(ilTypeUChar, ilOrderInterleaved, channels);
    for (int y = area.y; y < area.y + area.ny; y += kRows) {
        const int rows = std::min(kRows, int(area.y + area.ny - y));
        // An unreadable strip is skipped and the rest still run, so the body never sees stale
        // words and its output keeps what it held there.
        if (source->getTile(area.x, y, area.nx, rows, in.data(), &config) != ilStatusOk)
            continue;
        body(in.data(), size_t(area.nx) * size_t(rows), y, rows);
    }
}

kr::TempReference<ilSmartImage> boundedImage(const ilPixel& fill, const ilTile& area)
{
    kr::TempReference<ilSmartImage> image(new ilSmartImage(fill));
    image->EnableForcedBounds(1);
    image->SetForcedBounds(area);
    image->EnableForcedBounds(0);
    return image;
}

}  // namespace

namespace epFrisketLayerUtil {

// Folders and layers hold the flag in different classes, so both casts are tried; an item that is
// neither counts as not frisket.
bool isFrisketLayerGroupItem(epIllustration::LayerGroupItem* item)
{
    if (!item)
        return false;
    if (epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getAsLayerGroup(item))
        return folder->isFrisket();
    if (epIllustration::Layer* layer = epIllustration::Layer::getAsLayer(item))
        return layer->isFrisketLayer();
    return false;
}

epKernel::Instance* getRootFrisketLayerGroupInstance(const RootLayerGroup* root)
{
    return root ? root->getFrisketInstance() : nullptr;
}

epIllustration::FrisketLayerGroup* getRootFrisketLayerGroup(const RootLayerGroup* root)
{
    return epIllustration::FrisketLayerGroup::getFrisketLayerGroup(getRootFrisketLayerGroupInstance(root));
}

void updateCompositedFrisket(const RootLayerGroup* root)
{
    if (epIllustration::FrisketLayerGroup* folder = getRootFrisketLayerGroup(root))
        folder->updateCompositedFrisket();
}

// The folder is made first and its instance on the root second. Null also comes back when one of
// these steps fails, not just for a folder already there.
epKernel::Instance* CreateRootFrisketLayerGroup(RootLayerGroup* root)
{
    if (!root || getRootFrisketLayerGroupInstance(root))
        return nullptr;
    kr::Reference<epIllustration::FrisketLayerGroup> folder =
        epIllustration::FrisketLayerGroup::create(root->getDocument(), 2);
    if (folder.isNull())
        return nullptr;
    kr::Reference<epIllustration::LayerGroupItemInstance> shown = epIllustration::LayerGroupItemInstance::create(root, 6);
    if (shown.isNull())
        return nullptr;
    shown->setGroup(folder.get());
    shown->setName(epIllustration::memberKeyName(epIllustration::names::frisketLayerGroup()), -1);
    epIllustration::Illustration* document = epIllustration::Illustration::getAsIllustration(root->getDocument());
    // A document whose view is already set up hands its rectangle and zoom to the last operator of
    // the new chain; otherwise the operator stays as created.
    if (document && document->getScreenspaceDimensions().isInitialized()) {
        const epIllustration::ScreenspaceDimensions& view = document->getScreenspaceDimensions();
        if (epIllustration::LayerProcessingOperator* last = folder->getLastOperatorInChain())
            last->setOutputImageRectAndZoomFactor(view.croppedZoomedRect(), view.zoom());
    }
    return shown.get();
}

}  // namespace epFrisketLayerUtil

namespace epMaskUtil {

epIllustration::Image* GetFrisketMask(RootLayerGroup* root)
{
    epIllustration::FrisketLayerGroup* folder = epFrisketLayerUtil::getRootFrisketLayerGroup(root);
    return folder ? folder->getOutputImage() : nullptr;
}

epIllustration::LineSegments* GetSelectionBoundary(RootLayerGroup*)
{
    return nullptr;
}

epIllustration::MaskImage* GetSelectionMask(RootLayerGroup* root)
{
    return root ? root->getMask() : nullptr;
}

uint32_t getFrisketMaskColor()
{
    return 0xFF0000FFu;
}

// Alpha matters just for the fully clear word. The final 0.5 turns the truncating cast into
// rounding: hi 255 and lo 0 give 255 - 127.5 + 0.5 = 128, white gives 0 and black 255.
int colorToInverseLightness(unsigned word)
{
    if ((word >> 24) == 0)
        return 0;
    uint32_t lo = 0, hi = 0;
    minMax(word, lo, hi);
    return int(255.0f - float(hi + lo) * 0.5f + 0.5f);
}

// The inverse lightness scaled by alpha in one step. With alpha 128, black gives 128, white 0, and
// hi + lo of 255 gives 128 - 64 + 0.5, cut to 64. The result does not exceed alpha, so it fits a
// byte.
int colorToMaskAlpha(unsigned word)
{
    const uint32_t a = word >> 24;
    if (a == 0)
        return 0;
    uint32_t lo = 0, hi = 0;
    minMax(word, lo, hi);
    const float fa = float(a);
    return int(fa - fa * float(hi + lo) / 510.0f + 0.5f);
}

// Where either image fails to read, the target keeps its pixels. The 127 added before the division
// rounds: 200 with a factor of 200 is 40127 / 255, cut to 157, and 255 by 255 stays 255.
void multiplyMasks(ilImage* target, ilImage* factor, const ilTile& area, bool inverse)
{
    if (!target || !factor || !hasArea(area))
        return;
    std::vector<uint8_t> f(size_t(area.nx) * size_t(std::min(128, int(area.ny))));
    const ilConfig oneByte(ilTypeUChar, ilOrderInterleaved, 1);
    eachStrip<uint8_t>(target, area, 1, [&](uint8_t* t, size_t n, int y, int rows) {
        if (factor->getTile(area.x, y, area.nx, rows, f.data(), &oneByte) != ilStatusOk)
            return;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t k = inverse ? 255u - f[i] : f[i];
            t[i] = uint8_t((uint32_t(t[i]) * k + 127u) / 255u);
        }
        target->setTile(area.x, y, area.nx, rows, t, &oneByte);
    });
}

kr::TempReference<ilWQMImage> InvertMaskImage(kr::TempReference<ilWQMImage> mask, ilTileManager tiles)
{
    if (mask.isNull())
        return kr::TempReference<ilWQMImage>();
    // Seeded: pages outside the tiles stay shared with the mask.
    kr::TempReference<ilSmartImage> out(new ilSmartImage(mask.get(), 0, 0, 0, -1));
    if (tiles.isEmpty()) {
        const ilTile b = mask->getBounds();
        if (hasArea(b))
            out->copyTile3D(b.x, b.y, b.z, b.nx, b.ny, b.nz, mask.get(), b.x, b.y, b.z);
    } else {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
        // (1 - destination) of a full source: 255 - v exactly.
        painter->blend_func(BlendState::BlendOneMinusDstAlpha, BlendState::BlendZero);
        unsigned char full = 255;
        // The blend reads what is already there, so a pixel covered by two tiles would be inverted
        // twice and get its old value back.
        for (const ilTile& t : tiles.getTiles())
            if (hasArea(t))
                painter->rect_fill(t.x, t.y, t.nx, t.ny, &full, nullptr);
    }
    out->setFill(NullMaskPixel);
    out->ForceShrinkAttempt(true);
    (void)out->getBounds();
    tiles.reset();
    return kr::TempReference<ilWQMImage>(out.get());
}

// Null comes back for a null root alone. A missing or empty selection gives an empty image, and a
// missing frisket gives the plain copy of the selection.
kr::TempReference<ilWQMImage> GetCompositeSelectionAndFrisket(RootLayerGroup* root)
{
    if (!root)
        return kr::TempReference<ilWQMImage>();
    kr::TempReference<ilSmartImage> result(new ilSmartImage(NullMaskPixel));
    epIllustration::MaskImage* selection = root->getMask();
    kr::TempReference<ilWQMImage> s = selection ? selection->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    const ilTile b = s.isNull() ? ilTile() : s->getBounds();
    if (!hasArea(b))
        return kr::TempReference<ilWQMImage>(result.get());
    // multiplyMasks writes into its target, so it gets this copy and the document's own selection
    // stays as it was. With S 200 and F 55 the factor is 200 and the result 157; F 255 gives 0.
    result->copyTile3D(b.x, b.y, b.z, b.nx, b.ny, b.nz, s.get(), b.x, b.y, b.z);
    epIllustration::Image* frisket = GetFrisketMask(root);
    kr::TempReference<ilWQMImage> f = frisket ? frisket->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // Protected areas close the selection: S x (255 - F), as the transform
    // warp combines them. A union would leave them open.
    if (!f.isNull())
        multiplyMasks(result.get(), f.get(), b, true);
    return kr::TempReference<ilWQMImage>(result.get());
}

// The file outlives the call, so deleting it falls to whoever receives the path. A missing
// frisket, an output with more than one channel and a failed write all give the empty string.
krString::IString writeFrisketsToTempFile(RootLayerGroup* root)
{
    epIllustration::Image* frisket = GetFrisketMask(root);
    kr::TempReference<ilWQMImage> f = frisket ? frisket->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (f.isNull() || f->getCsize() != 1)
        return krString::IString();
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kr-frisket-XXXXXX.bmp";
    // mkstemps overwrites the six X in place, so it needs a writable, terminated copy; its 4 is
    // the length of ".bmp", which follows them.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // A name of our own, made with the file: nobody can place a link there.
    const int fd = ::mkstemps(buffer.data(), 4);
    if (fd < 0)
        return krString::IString();
    ::close(fd);
    const krString::IString path(buffer.data(), krString::UTF8Encoding);
    // The writer takes the path, not the descriptor closed above. If it fails, the file already
    // made is removed so that none stays behind.
    if (!epIllustration::ImageIO().WriteImage(path, kr::TempReference<ilImage>(f.get()), 1)) {
        ::unlink(buffer.data());
        return krString::IString();
    }
    return path;
}

}  // namespace epMaskUtil

namespace epIllustration {

// L is worked out before out is written, so both arguments may be one object. The input's alpha
// plays no part: 0.8, 0.4 and 0.2 give L = 0.5, and so 0.5 in all four channels.
void inverseLightnessColor(PaintColor& out, const PaintColor& in)
{
    const float l = (std::max({in.r, in.g, in.b}) + std::min({in.r, in.g, in.b})) / 2.0f;
    out.r = out.g = out.b = out.a = 1.0f - l;
    out.Clamp();
}

void colorToGrey(PaintColor& out, const PaintColor& in, int mode)
{
    if (mode == 0) {
        out.r = out.g = out.b = out.a = in.a;
        out.Clamp();
        return;
    }
    float r = in.r, g = in.g, b = in.b;
    // The colour arrives multiplied by alpha and is divided back to its straight value, except at
    // tiny alphas, where the divisor could be 0. At alpha 0.5 a red of 0.25 becomes 0.5, then byte
    // 127.
    if (in.a > 0.002f) {
        r /= in.a;
        g /= in.a;
        b /= in.a;
    }
    auto byte = [](float v) { return uint32_t(uint8_t(int(v * 255.0f))); };
    const uint32_t word = byte(r) | byte(g) << 8 | byte(b) << 16 | byte(in.a) << 24;
    const int grey = mode == 1 ? epMaskUtil::colorToInverseLightness(word) : epMaskUtil::colorToMaskAlpha(word);
    out.r = out.g = out.b = out.a = float(grey) * (1.0f / 255.0f);
    out.Clamp();
}

kr::TempReference<ilWQMImage> alphaToMaskImage(kr::TempReference<ilWQMImage> source, const ilTile& area)
{
    kr::TempReference<ilSmartImage> out = boundedImage(NullPixel, area);
    if (source.isNull())
        return kr::TempReference<ilWQMImage>(out.get());
    std::vector<uint32_t> words;
    const ilConfig four(ilTypeUChar, ilOrderInterleaved, 4);
    eachStrip<uint8_t>(source.get(), area, 1, [&](uint8_t* v, size_t n, int y, int rows) {
        words.resize(n);
        for (size_t i = 0; i < n; ++i)
            words[i] = uint32_t(v[i]) << 24;
        out->setTile(area.x, y, area.nx, rows, words.data(), &four);
    });
    return kr::TempReference<ilWQMImage>(out.get());
}

// A null source or unknown type gives the unwritten image, not null. The word 0x80000000,
// half-clear black, gives 128 for type 0, 255 for type 1 and 128 for type 2.
kr::TempReference<ilWQMImage> convertImageChannels(kr::TempReference<ilWQMImage> source, const ilTile& area,
                                                   int type)
{
    kr::TempReference<ilSmartImage> out = boundedImage(NullMaskPixel, area);
    if (source.isNull() || type < 0 || type > 2)
        return kr::TempReference<ilWQMImage>(out.get());
    std::vector<uint8_t> grey;
    const ilConfig one(ilTypeUChar, ilOrderInterleaved, 1);
    eachStrip<uint32_t>(source.get(), area, 4, [&](uint32_t* w, size_t n, int y, int rows) {
        grey.resize(n);
        for (size_t i = 0; i < n; ++i)
            grey[i] = uint8_t(type == 0 ? w[i] >> 24
                                        : (type == 1 ? epMaskUtil::colorToInverseLightness(w[i])
                                                     : epMaskUtil::colorToMaskAlpha(w[i])));
        out->setTile(area.x, y, area.nx, rows, grey.data(), &one);
    });
    return kr::TempReference<ilWQMImage>(out.get());
}

kr::TempReference<ilWQMImage> invertMaskOverCanvas(RootLayerGroup* root, kr::TempReference<ilWQMImage> mask)
{
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(mask.get());
    if (!pixels)
        return mask;
    // The shrink attempt comes before the bounds are read, because the test for an empty mask
    // below goes by those bounds.
    pixels->ForceShrinkAttempt(true);
    int w = 0, h = 0;
    // An empty mask stays empty rather than turning into a full one.
    if (!hasArea(pixels->getBounds()) || !canvasSize(root, w, h))
        return mask;
    // Mask pixels beyond the canvas rectangle keep their values.
    return epMaskUtil::InvertMaskImage(mask, ilTileManager(ilTile(0, 0, 0, w, h, 1)));
}

}  // namespace epIllustration
