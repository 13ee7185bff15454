/*
 * Paints brush strokes through point lists and renders small previews of a fill. Draw and
 * drawStrokeDraw both end in DrawStroke::draw, which sets up a stamp from the brush, runs it along
 * the points and collects the damaged tiles. renderFillPreview starts from a cleared image and
 * fills it according to the flood fill type. Two pieces of state outlive a call or reach beyond
 * it: the preview's gradient points and the raster engine's full-opacity callback, and neither is
 * locked here.
 */
#include "AddIns/Illustration/VectorUtilities/StrokeAndPreview.h"

#include <algorithm>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/RasterPaint/GradientOperation.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/Interpolate2D.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampStroke.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ImageScaling.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

bool answerFalse() { return false; }
bool answerTrue() { return true; }

// The preview's gradient points, shared by every preview.
krLinear::Point2 g_previewStart, g_previewEnd;

kr::TempReference<ilZTMemoryImg> clearedImage(int w, int h)
{
    kr::TempReference<ilZTMemoryImg> img(new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved));
    // One pixel of four byte channels, all zero: transparent black.
    const uint32_t zero = 0;
    img->fillTile(0, 0, w, h, &zero);
    return img;
}

void copyInto(ilImage* target, ilImage* source, int x, int y, int w, int h)
{
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(target), 1));
    // Source times one plus target times zero: the copy replaces what was there, alpha included,
    // and does not blend over it.
    painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    painter->rect_copy(x, y, w, h, kr::TempReference<ilImage>(source), 0, 0, nullptr, 1.0f, 1.0f);
}

}  // namespace

FillContext::~FillContext() = default;
FillWarpContext::~FillWarpContext() = default;

void DrawStroke::Draw(ilWQMImage* image, kr::Reference<BrushParams> params, PaintColor colour,
                      kr::vector<krLinear::Point2> points, ilTileManager& touched)
{
    if (!params.isNull())
        draw(image, *params, colour, points, touched);
}

// Configures the stamp first, then the painter, then the stroke that refers to both. The points
// are all added before update, and the damaged tiles are read out before the operation ends.
void DrawStroke::draw(ilWQMImage* image, const BrushParams& brush, const PaintColor& colour,
                      const kr::vector<krLinear::Point2>& points, ilTileManager& touched)
{
    if (!image)
        return;
    const BrushParams* params = &brush;
    kr::Reference<Stamp> stamp(new Stamp());
    stamp->set_profile(params->getBrushProfile(0.5));
    const float o = float(params->getOpacity(0.5));
    stamp->set_opacity(o, o, true);
    stamp->set_stamp_mask(params->getBrushShapeObj());
    const kr::Reference<ImagePaintObj> texture = params->getBrushTextureObj();
    stamp->set_source(texture);
    // A texture supplies its own colours, so the flat colour is set only without one. Its alpha is
    // fixed at 1 and colour.a is not used; transparency comes from the brush's opacity.
    if (texture.isNull())
        stamp->set_color(colour.r, colour.g, colour.b, 1.0f);
    stamp->set_source_offset(0, 0);
    stamp->set_method(SrcToStampDefault);
    stamp->set_angle(float(params->getRotation()));

    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(image), 1));
    painter->SetMarkerBlend(false);
    painter->set_stamp(stamp);
    StampStroke::Parms parms;
    parms.rotationJitter = params->getRotationJitter();
    parms.rotateToStroke = params->getRotateToStrokeFlag();
    parms.spacingNoise = params->getSpacingNoise();
    const double bias = params->getSpacingBias();
    // Keeps the spacing from falling to zero or below: 0.04 becomes 0.1, while 0.25 stays.
    parms.spacing = bias < 0.1 ? 0.1 : bias;
    // Receives plain pointers, so the painter and stamp references above must outlive it.
    StampStroke stroke(painter.get(), stamp.get(), parms,
                       kr::Reference<Interpolate2D>(new SmoothInterpolate2D(0.9f, 0.921f, 6)));
    // A constant seed for each stroke, so that random jitter and spacing noise do not vary from
    // one run to the next.
    plantSeedRand(1);

    // Put back afterwards: the switch belongs to whoever paints next.
    ImageCoreBoolFn& fullOpacity = ImageCoreCB().forceFullOpacity;
    // fullOpacity is a reference to the engine's own slot, so the old value has to be copied
    // before the next line overwrites it. A return added before the restore at the end would leave
    // the switch changed.
    const ImageCoreBoolFn saved = fullOpacity;
    fullOpacity = texture.isNull() && !painter->IsMarkerBlend() ? &answerTrue : &answerFalse;

    // Blending for colours premultiplied by alpha: a source alpha of 0.25 is added to 0.75 of what
    // lies beneath.
    painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    painter->BeginOperation();
    // Radius and opacity are worked out once and shared by every point, so the stroke does not
    // taper through these values. The radius is held within 1 to 1024.
    const float radius = float(std::clamp(params->getRadius(1.0), 1.0, 1024.0));
    const float opacity = float(std::clamp(params->getOpacity(1.0), 0.0, 1.0));
    const float aspect = float(params->getAspect()), rotation = float(params->getRotation());
    for (const krLinear::Point2& p : points)
        stroke.add_point(float(p[0]), float(p[1]), radius, opacity, aspect, rotation);
    stroke.update();
    touched.startQuickComputeMode();
    ilTile t;
    // Drains the painter's damaged tiles one by one until none is left.
    while (painter->getNextDamagedTile(t))
        touched.appendTile(t, true);
    touched.endQuickComputeMode(10);
    painter->EndOperation();
    fullOpacity = saved;
}

kr::TempReference<ilImage> renderFillPreview(FillWarpContext* context, int width, int height)
{
    // Widened to 64 bits before multiplying, so large sizes cannot overflow int. The limit is
    // 67,108,864 pixels: 8192 by 8192 still passes, 8193 by 8192 returns null.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 26))
        return kr::TempReference<ilImage>();
    kr::TempReference<ilZTMemoryImg> preview = clearedImage(width, height);
    FillContext* fill = context ? context->getFillContext() : nullptr;
    // Without a fill to describe, the caller gets the transparent image and not null.
    if (!fill)
        return kr::TempReference<ilImage>(preview.get());
    const int32_t type = fill->getFloodFillType();
    const double w = width, h = height;
    // For a 200 by 100 preview, types 1 and 3 run from (20, 50) to (180, 50), type 2 runs from the
    // centre (100, 50) to (180, 50), and type 0 puts both points at the centre. Any other type
    // leaves the points of the previous preview in place.
    if (type == 0) {
        g_previewStart = g_previewEnd = krLinear::Point2(0.5 * w, 0.5 * h);
    } else if (type == 1 || type == 3) {
        g_previewStart = krLinear::Point2(0.1 * w, 0.5 * h);
        g_previewEnd = krLinear::Point2(0.9 * w, 0.5 * h);
    } else if (type == 2) {
        g_previewStart = krLinear::Point2(0.5 * w, 0.5 * h);
        g_previewEnd = krLinear::Point2(0.9 * w, 0.5 * h);
    }
    if (type == 0) {
        PaintColor c = fill->getColor();
        // Premultiplied before packing, as the fill writes the word directly: red 1 at alpha 0.5
        // is stored as red 0.5, alpha 0.5.
        c.Set(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
        unsigned int word = 0;
        c.Get(word);
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(preview.get()), 1));
        painter->rect_fill(0, 0, width, height, &word, nullptr);
    } else if ((type == 1 || type == 2) && fill->getColorSequence()) {
        kr::TempReference<ilSmartImage> colour(new ilSmartImage(NullPixel));
        kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
        {
            // The inner scope ends the operation and both cached wrappers before copyInto reads
            // the colour image. The mask is needed by the operation but is not copied to the
            // preview.
            CachedSmartImage c(colour, 0, 0), m(mask, 0, 0);
            GradientOperation op(&c, &m, ilTile(0, 0, 0, width, height, 1), false, 100);
            op.doTwoPointGradient(g_previewStart[0], g_previewStart[1], g_previewEnd[0], g_previewEnd[1],
                                  fill->getColorSequence(), FillInfo::EGradientMode(type));
        }
        copyInto(preview.get(), colour.get(), 0, 0, width, height);
    } else if (type == 3) {
        kr::TempReference<ilImage> texture = context->getTextureImage();
        const int tw = texture.isNull() ? 0 : texture->getWidth(), th = texture.isNull() ? 0 : texture->getHeight();
        if (tw > 0 && th > 0) {
            // Each axis has its own factor, so the texture always becomes a square as high as the
            // preview. A 64 by 32 texture at height 128 is scaled by 2 and 4.
            kr::Reference<ilZTMemoryImg> scaled =
                ScaleImageBilinear(kr::Reference<ilImage>(texture.get()), float(h / tw), float(h / th));
            // Centres the square across the width: at 200 by 100 it starts at x = 50.
            if (scaled.get())
                copyInto(preview.get(), scaled.get(), (width - height) / 2, 0, height, height);
        }
    }
    return kr::TempReference<ilImage>(preview.get());
}

bool drawStrokeDraw(ilSmartImage* image, const BrushParams& params, const PaintColor& colour,
                    const SamplePoint* samples, int count, ilTileManager& touched)
{
    // Rejected input returns false with touched unchanged. Otherwise only x and y of each sample
    // are passed on; radius and opacity come from the brush.
    if (!image || !samples || count <= 0)
        return false;
    kr::vector<krLinear::Point2> points;
    for (int i = 0; i < count; ++i)
        points.push_back(krLinear::Point2(samples[i].x, samples[i].y));
    DrawStroke::draw(image, params, colour, points, touched);
    return true;
}

}  // namespace epIllustration
