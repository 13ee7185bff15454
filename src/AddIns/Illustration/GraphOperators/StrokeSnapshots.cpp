#include "AddIns/Illustration/GraphOperators/StrokeSnapshots.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Brushes whose stamps read only their own colour and profile: a shape or
// texture is an image of the document's cache, and an effect or a smudge
// reads the pixels round each stamp.
bool snapshotBrushShareable(const BrushParams& p)
{
    if (!p.getBrushShapeObj().isNull() || !p.getBrushTextureObj().isNull())
        return false;
    switch (p.getBrushMode()) {
    case BrushParams::eSharpen:
    case BrushParams::eBlur:
    case BrushParams::eDodge:
    case BrushParams::eBurn:
    case BrushParams::eSmudge:
    case BrushParams::eMarker:
        return false;
    default:
        return true;
    }
}

// A copy whose profile is its own: the document's brush keeps the profile
// it builds on first use, and a count shared with it would be changed by
// two threads.
kr::Reference<BrushParams> snapshotOwnBrush(const kr::Reference<BrushParams>& p)
{
    kr::Reference<BrushParams> copy = p->clone();
    if (kr::Reference<LinearProfile> profile = p->getOverrideProfile(); !profile.isNull())
        copy->overrideProfile(kr::Reference<LinearProfile>(new LinearProfile(*profile)));
    return copy;
}

}  // namespace

bool takeStrokeSnapshot(epKernel::Entity* stroke, bool invLum, StrokeSnapshot& out)
{
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    epCommonModel::NurbsCurve* owner = strokes::curve(stroke);
    if (!attribute || !owner)
        return false;
    const kr::Reference<BrushParams> params = attribute->getBrushParams();
    const int n = attribute->getNumOfSPs();
    const krNUX::nuxCompactSpline& curve = owner->getSpline();
    out.spline = &curve;
    out.shareable = !params.isNull() && snapshotBrushShareable(*params);
    out.brushes.brush = params.isNull() || !out.shareable ? params : snapshotOwnBrush(params);
    out.brushes.points = params.isNull() ? BrushParams::create() : snapshotOwnBrush(params);
    out.color = attribute->getColor();
    // The stroke's own seed: its jitter does not depend on what else was
    // painted before it.
    out.seed = unsigned(stroke->getId() & 0xFFFFFFFFu);
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s = std::max(s, attribute->getStampPoint(i).getSizeFactor());
    const double radius = params.isNull() ? 0.0 : params->getRadius(1.0);
    double r = std::trunc(s * radius + 0.5);
    if (!(r >= 1.0))
        r = 1.0;
    else if (r > 1024.0)
        r = 1024.0;
    out.maxRadius = r;
    out.invLum = invLum;
    int w = 0, h = 0;
    out.clip = illustrationCanvasSizeOf(dynamic_cast<Illustration*>(stroke->getDocument()), w, h);
    out.clipRect = out.clip ? StrokeEngine::canvasClippingRect(w, h, StrokeEngine::kCanvasClipMargin)
                            : ilTile(0, 0, 0, 0, 0, 1);
    auto* builtIn = dynamic_cast<BuiltInVectorStrokeAttribute*>(attribute);
    auto* custom = dynamic_cast<CustomVectorStrokeAttribute*>(attribute);
    auto* definition = builtIn ? dynamic_cast<BuiltInBrushDefinition*>(attribute->getBrushDefn()) : nullptr;
    out.stamps.clear();
    out.looks.clear();
    out.stamps.reserve(size_t(std::max(n, 0)));
    double widest = 0.0;
    for (int i = 0; i < n; ++i) {
        const StampPoint& p = attribute->getStampPoint(i);
        StrokeSnapshot::Look look;
        if (builtIn && definition) {
            definition->computeMinMaxRadius(builtIn->getSize(true) * p.getSizeFactor(), builtIn->getTip(), look.radii,
                                            false);
            definition->computeMinMaxOpacity(builtIn->getIntensity(true) * p.getIntensityFactor(), builtIn->getTip(),
                                             look.opacities, true);
        } else if (custom) {
            look.radii[0] = custom->getMinRadius() * p.getSizeFactor();
            look.radii[1] = custom->getMaxRadius() * p.getSizeFactor();
            look.opacities[0] = custom->getMinOpacity() * p.getIntensityFactor();
            look.opacities[1] = custom->getMaxOpacity() * p.getIntensityFactor();
        }
        const bool same = !out.looks.empty() && std::equal(look.radii, look.radii + 2, out.looks.back().radii) &&
                          std::equal(look.opacities, look.opacities + 2, out.looks.back().opacities);
        if (!same)
            out.looks.push_back(look);
        widest = std::max({widest, std::fabs(look.radii[0]), std::fabs(look.radii[1])});
        double P[4] = {0.0, 0.0, 0.0, 0.0};
        curve.eval(p.getParam(), P);
        out.stamps.push_back({P[0], P[1], p.getPressure(), uint32_t(out.looks.size() - 1)});
    }
    // Stamps lie on the curve, within its control points' box; a stamp
    // reaches its radius and a pixel of rounding from its centre.
    if (out.shareable && !(widest < 4096.0))
        out.shareable = false;
    const ilTile hull = epVectorLayerUtility::getStrokeBound(curve);
    const int grow = int(std::ceil(std::max({widest, r, strokes::safeRadius(stroke, 0, std::max(0, n - 1))}))) + 4;
    out.reach = ilTile(hull.x - grow, hull.y - grow, 0, hull.nx + 2 * grow, hull.ny + 2 * grow, 1);
    return true;
}

StrokeSnapshot::Brushes copyStrokeBrushes(const StrokeSnapshot& s)
{
    StrokeSnapshot::Brushes out;
    out.brush = s.brushes.brush.isNull() ? s.brushes.brush : snapshotOwnBrush(s.brushes.brush);
    out.points = snapshotOwnBrush(s.brushes.points);
    return out;
}

kr::Reference<StrokeEngine> strokeSnapshotEngine(const StrokeSnapshot& s, kr::TempReference<ilSmartImage> target,
                                                 const StrokeSnapshot::Brushes* brushes)
{
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    engine->setSeedRand(s.seed);
    engine->setPaintTarget(target);
    engine->setBrushParams((brushes ? *brushes : s.brushes).brush, false);
    engine->setBrushColor(s.color);
    engine->setStrokeMaxRadius(s.maxRadius);
    engine->setSyntheticPressure(false);
    engine->setRenderMode(StrokeEngine::ERenderStampMode(2));
    engine->setInvColorLum(s.invLum);
    engine->setMask(kr::TempReference<ilSmartImage>());
    if (s.clip)
        engine->setBrushClippingRect(s.clipRect);
    return engine;
}

void paintStrokeSnapshot(StrokeEngine* engine, const StrokeSnapshot& s, const StrokeSnapshot::Brushes* brushes)
{
    const kr::Reference<BrushParams>& points = (brushes ? *brushes : s.brushes).points;
    if (!engine || !s.spline || s.stamps.empty())
        return;
    engine->setStrokeVisibleRect(ilTileManager());
    // The walk reads the curve's own spline: the curve stands still while
    // its stroke is painted, and the engine lets the walk go at the
    // stroke's end.
    kr::Reference<InterpolationSpline> spline(new InterpolationSpline(*s.spline, InterpolationSpline::Borrowed()));
    spline->setParamIncremental(true);
    engine->startStroke(StrokeEngine::createCurveInterpolate2D(spline));
    engine->setBrushParams(points, false);
    for (const StrokeSnapshot::Point& p : s.stamps) {
        const StrokeSnapshot::Look& look = s.looks[p.look];
        points->setRadius(look.radii);
        points->setOpacity(look.opacities);
        engine->addStrokePoint(SamplePoint(krLinear::Point2(p.x, p.y), p.pressure, 0.0));
    }
    engine->endStroke();
}

namespace {

std::atomic<uint64_t> g_bandPaints{0};

bool bandTileEmpty(const ilTile& t) { return t.nx <= 0 || t.ny <= 0; }

int bandFloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

ilTile bandMeet(const ilTile& a, const ilTile& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.nx, b.x + b.nx), y1 = std::min(a.y + a.ny, b.y + b.ny);
    return x1 > x0 && y1 > y0 ? ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1) : ilTile(0, 0, 0, 0, 0, 1);
}

// One band's pixels on their way back: pieces of page size where its
// strokes reach, as the band's own image held them.
struct BandPiece {
    ilTile at;
    std::vector<uint32_t> pixels;
};

struct Band {
    int y0 = 0, y1 = 0;
    std::vector<int32_t> strokes;  // in layer order
    // Beside strokes: brushes of the band's own for a stroke another band
    // paints too (empty: the snapshot's).
    std::vector<StrokeSnapshot::Brushes> brushes;
    std::vector<BandPiece> pieces;
    double work = 0;
};

// The rows where `bands` bands of box meet (box's top and bottom first and
// last): of the pages' edges, those that make the work of the band with
// the most the least, a stroke counted in every band its reach meets.
std::vector<int> bandCuts(const std::vector<ilTile>& reach, const std::vector<double>& cost, const ilTile& box,
                          int ph, int bands)
{
    // The edges, coarsened to keep the search small on a tall page.
    std::vector<int> at{box.y};
    const int rows = std::max(1, (box.ny + ph - 1) / ph / 256) * ph;
    for (int y = bandFloorDiv(box.y, rows) * rows + rows; y < box.y + box.ny; y += rows)
        at.push_back(y);
    at.push_back(box.y + box.ny);
    const int n = int(at.size());
    bands = std::min(bands, n - 1);
    if (bands < 2)
        return {};
    // endsBy[j]: the work wholly above at[j]; startsFrom[j]: wholly below.
    std::vector<double> endsBy(size_t(n), 0.0), startsFrom(size_t(n), 0.0);
    double total = 0.0;
    for (size_t k = 0; k < reach.size(); ++k) {
        if (cost[k] <= 0.0)
            continue;
        total += cost[k];
        const int top = reach[k].y, bottom = reach[k].y + reach[k].ny;
        endsBy[size_t(std::lower_bound(at.begin(), at.end(), bottom) - at.begin())] += cost[k];
        startsFrom[size_t(std::upper_bound(at.begin(), at.end(), top) - at.begin()) - 1] += cost[k];
    }
    for (int j = 1; j < n; ++j)
        endsBy[size_t(j)] += endsBy[size_t(j - 1)];
    for (int j = n - 2; j >= 0; --j)
        startsFrom[size_t(j)] += startsFrom[size_t(j + 1)];
    auto work = [&](int i, int j) { return total - endsBy[size_t(i)] - startsFrom[size_t(j)]; };
    // best[b][j]: the least most work of b bands from at[0] to at[j].
    const double none = total * 4 + 1;
    std::vector<std::vector<double>> best(size_t(bands) + 1, std::vector<double>(size_t(n), none));
    std::vector<std::vector<int>> from(size_t(bands) + 1, std::vector<int>(size_t(n), -1));
    for (int j = 1; j < n; ++j)
        best[1][size_t(j)] = work(0, j);
    for (int b = 2; b <= bands; ++b)
        for (int j = b; j < n; ++j)
            for (int i = b - 1; i < j; ++i) {
                const double m = std::max(best[size_t(b) - 1][size_t(i)], work(i, j));
                if (m < best[size_t(b)][size_t(j)]) {
                    best[size_t(b)][size_t(j)] = m;
                    from[size_t(b)][size_t(j)] = i;
                }
            }
    std::vector<int> cuts{at.back()};
    for (int b = bands, j = n - 1; b > 1; --b) {
        j = from[size_t(b)][size_t(j)];
        cuts.push_back(at[size_t(j)]);
    }
    cuts.push_back(at.front());
    std::reverse(cuts.begin(), cuts.end());
    return cuts;
}

}  // namespace

bool paintStrokesInBands(const std::vector<StrokeSnapshot>& strokes, const ilTile& where, int threads,
                         ilSmartImage* into, const ilPixel& fill)
{
    if (!into || threads <= 1 || strokes.size() < 2 || bandTileEmpty(where) || into->getNumChans() != 4 ||
        into->getDataType() != ilTypeUChar)
        return false;
    // What each stroke reaches of the paint, and what it costs: its stamps
    // times their area, roughly.
    std::vector<ilTile> reach(strokes.size());
    std::vector<double> cost(strokes.size(), 0.0);
    double total = 0.0;
    ilTile box(0, 0, 0, 0, 0, 1);
    for (size_t k = 0; k < strokes.size(); ++k) {
        const StrokeSnapshot& s = strokes[k];
        if (!s.shareable)
            return false;
        reach[k] = bandMeet(s.reach, where);
        if (bandTileEmpty(reach[k]))
            continue;
        cost[k] = double(s.stamps.size() + 1) * (s.maxRadius + 1.0) + double(reach[k].nx) * 0.25;
        total += cost[k];
        box = bandTileEmpty(box) ? reach[k] : ilTile(std::min(box.x, reach[k].x), std::min(box.y, reach[k].y), 0,
                                                     std::max(box.x + box.nx, reach[k].x + reach[k].nx) -
                                                         std::min(box.x, reach[k].x),
                                                     std::max(box.y + box.ny, reach[k].y + reach[k].ny) -
                                                         std::min(box.y, reach[k].y),
                                                     1);
    }
    if (bandTileEmpty(box) || total <= 0.0)
        return false;
    // One band of rows a thread, cut on pages' edges (no page is written by
    // two bands' pieces) where the most work of a band is least: a stroke
    // across a cut is painted whole by both bands, so cuts go through the
    // gaps between strokes where there are some.
    const int ph = std::max(1, into->getPageSizeY());
    const int pw = std::max(1, into->getPageSizeX());
    std::vector<int> cuts = bandCuts(reach, cost, box, ph, threads);
    if (cuts.size() < 3)
        return false;
    std::vector<Band> bands(cuts.size() - 1);
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b].y0 = cuts[b];
        bands[b].y1 = cuts[b + 1];
    }
    double most = 0.0;
    for (size_t k = 0; k < strokes.size(); ++k) {
        if (cost[k] <= 0.0)
            continue;
        for (Band& band : bands)
            if (reach[k].y < band.y1 && reach[k].y + reach[k].ny > band.y0) {
                band.strokes.push_back(int32_t(k));
                band.work += cost[k];
            }
    }
    for (const Band& band : bands)
        most = std::max(most, band.work);
    // Too little gained: a band that holds most of the work, as strokes
    // that all cross the page make every band.
    if (most > total * 0.7)
        return false;
    // A stroke across a cut is painted by two threads at once: each but the
    // first band gets brushes of its own for it.
    std::vector<uint8_t> claimed(strokes.size(), 0);
    for (Band& band : bands) {
        band.brushes.resize(band.strokes.size());
        for (size_t i = 0; i < band.strokes.size(); ++i) {
            uint8_t& first = claimed[size_t(band.strokes[i])];
            if (first)
                band.brushes[i] = copyStrokeBrushes(strokes[size_t(band.strokes[i])]);
            first = 1;
        }
    }
    StrokeEngine::readyForHelpers();
    g_bandPaints.fetch_add(1, std::memory_order_relaxed);
    const ilTile whole = where;
    SmartImgPage::RunOnHelpers(bands.size(), threads, [&](size_t b) {
        Band& band = bands[b];
        SmartImageCache::ThreadOwn own;
        StampImplCache::ThreadOwn stamps;
        kr::TempReference<ilSmartImage> image(new ilSmartImage(fill));
        for (size_t i = 0; i < band.strokes.size(); ++i) {
            const StrokeSnapshot& s = strokes[size_t(band.strokes[i])];
            const StrokeSnapshot::Brushes* brushes = band.brushes[i].points.isNull() ? nullptr : &band.brushes[i];
            kr::Reference<StrokeEngine> engine = strokeSnapshotEngine(s, image, brushes);
            paintStrokeSnapshot(engine.get(), s, brushes);
        }
        // The band's pixels where its strokes reach, by pages.
        const ilTile rows = bandMeet(ilTile(whole.x, band.y0, 0, whole.nx, band.y1 - band.y0, 1), whole);
        if (bandTileEmpty(rows))
            return;
        const int gx0 = bandFloorDiv(rows.x, pw), gy0 = bandFloorDiv(rows.y, ph);
        const int gx1 = bandFloorDiv(rows.x + rows.nx - 1, pw), gy1 = bandFloorDiv(rows.y + rows.ny - 1, ph);
        const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
        std::vector<uint8_t> taken(size_t(gw) * size_t(gh), 0);
        for (int32_t k : band.strokes) {
            const ilTile t = bandMeet(reach[size_t(k)], rows);
            if (bandTileEmpty(t))
                continue;
            const int cx0 = bandFloorDiv(t.x, pw) - gx0, cy0 = bandFloorDiv(t.y, ph) - gy0;
            const int cx1 = bandFloorDiv(t.x + t.nx - 1, pw) - gx0, cy1 = bandFloorDiv(t.y + t.ny - 1, ph) - gy0;
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) {
                    uint8_t& seen = taken[size_t(cy) * size_t(gw) + size_t(cx)];
                    if (seen)
                        continue;
                    seen = 1;
                    const ilTile piece =
                        bandMeet(ilTile((gx0 + cx) * pw, (gy0 + cy) * ph, 0, pw, ph, 1), rows);
                    if (bandTileEmpty(piece))
                        continue;
                    BandPiece out;
                    out.at = piece;
                    out.pixels.resize(size_t(piece.nx) * size_t(piece.ny));
                    image->getTile(piece.x, piece.y, piece.nx, piece.ny, out.pixels.data());
                    band.pieces.push_back(std::move(out));
                }
        }
        // The band's image and its engines' go with the thread's cache.
    });
    for (Band& band : bands)
        for (BandPiece& piece : band.pieces)
            into->setTile(piece.at.x, piece.at.y, piece.at.nx, piece.at.ny, piece.pixels.data());
    return true;
}

uint64_t strokeBandPaints() { return g_bandPaints.load(std::memory_order_relaxed); }

}  // namespace epIllustration
