// A vector layer of 500 strokes of 200 stamp points on a 2048^2 page: the
// full repaint, the incremental add of one stroke and the edit (move) of
// one stroke, beside libmypaint dabs of the same radius and spacing for all
// strokes and for one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "StrokeFitting/BSplineFitter.h"

namespace vsbench {

using namespace epIllustration;
using krLinear::Point2;

// A layer of straight strokes is built once and then repainted whole, extended or edited, with
// libmypaint drawing dabs along the same segments for comparison. The rasterizing operator learns
// about its strokes through callbacks that install sets, and these answer from the facts table,
// keyed by the curve's address. Layer makes the curves and fills that table, so an entry must be
// complete before the operator evaluates. Segment positions come from the stroke's index alone,
// which lets both sides draw the same places without sharing data.
constexpr int kPage = 2048;
constexpr int kStrokes = 500;
constexpr int kStamps = 200;
constexpr double kRadius = 4.0;
// A fraction of the radius: 4 * 0.2 = 0.8 pixels between dabs, or about 225 dabs along a 180-pixel
// stroke.
constexpr double kSpacing = 0.2;

// Answers with the same fixed round brush for each stroke, built anew at every call, so a caller
// that changes the result affects no other stroke.
class RoundAttribute : public CustomVectorStrokeAttribute {
public:
    kr::Reference<BrushParams> getBrushParams() override
    {
        kr::Reference<BrushParams> p = BrushParams::create();
        const double r[2] = {kRadius, kRadius}, o[2] = {1.0, 1.0};
        p->setRadius(r);
        p->setOpacity(o);
        p->setAspect(1);
        p->setSpacingBias(kSpacing);
        p->setBrushMode(BrushParams::eShapeAndTexture);
        return p;
    }
};

// What the callbacks know about one curve. It owns the attribute, while the callback hands out a
// bare pointer that lives as long as the table entry.
struct Facts {
    kr::Reference<RoundAttribute> attribute;
    // A new curve starts at 2, the same state the move benchmark sets after an edit; the
    // resetDirty callback brings it to 0.
    int dirty = 2;
    ilTileManager last;
};

// Looking up an unknown curve adds an entry with a null attribute, so stroke has to fill the entry
// before an evaluate asks for it. Entries are not removed along with their curves; the first-paint
// benchmark empties the table itself.
std::map<const epKernel::Entity*, Facts>& facts()
{
    static std::map<const epKernel::Entity*, Facts> t;
    return t;
}

void install()
{
    VectorStrokeServices s;
    s.curve = [](epKernel::Entity* e) { return epCommonModel::NurbsCurve::getAsNurbsCurve(e); };
    s.isGuideCurve = [](epKernel::Entity*) { return false; };
    s.isVisible = [](epKernel::Entity*) { return true; };
    s.attribute = [](epKernel::Entity* e) -> VectorStrokeAttributeBase* { return facts()[e].attribute.get(); };
    s.dirtyState = [](epKernel::Entity* e) { return facts()[e].dirty; };
    s.setDirty = [](epKernel::Entity* e, int state, bool) { facts()[e].dirty = state; };
    s.resetDirty = [](epKernel::Entity* e) { facts()[e].dirty = 0; };
    // The brush radius plus one pixel, so 5 here, the same for every stroke.
    s.safeRadius = [](epKernel::Entity*, int, int) { return kRadius + 1.0; };
    s.curveLength = [](epKernel::Entity* e) {
        return epCommonModel::NurbsCurve::getAsNurbsCurve(e)->getCurveLength(0.1);
    };
    s.lastStrokeBound = [](epKernel::Entity* e, ilTileManager& out) {
        out = facts()[e].last;
        return true;
    };
    // Stores the bound that lastStrokeBound hands back at a later evaluate.
    s.setLastStrokeBound = [](epKernel::Entity* e, const ilTileManager& b) { facts()[e].last = b; };
    setVectorStrokeServices(s);
}

void start()
{
    // Registration happens at the first call only, though every Layer calls start.
    static bool started = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:VectorStrokesBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        epDC::registerGraphTypes(a);
        epCommonModel::registerCurveModelTypes(a);
        Image::registerType(a);
        IllustrationOperator::registerType(a);
        RasterizeVectorStrokesOperator::registerType(a);
        VectorStrokeAttributeBase::registerType(a);
        CustomVectorStrokeAttribute::registerType(a);
        return true;
    }();
    (void)started;
    // Outside the once-only block, so each new Layer puts these services back in force.
    install();
}

// Stroke k: a 180-pixel segment at a spread of places and angles.
void ends(int k, Point2& a, Point2& b)
{
    // Centres lie between 100 and 1947 and a stroke reaches 90 pixels from its centre, so both
    // ends stay on the 2048 page. Stroke 1 is centred at (497, 731), and stroke 5 wraps round to
    // (237, 1407). The angle is in radians.
    const double cx = 100 + (k * 397 % 1848), cy = 100 + (k * 631 % 1848), ang = k * 0.7;
    a = Point2(cx - 90 * std::cos(ang), cy - 90 * std::sin(ang));
    b = Point2(cx + 90 * std::cos(ang), cy + 90 * std::sin(ang));
}

krNUX::nuxCompactSpline straight(const Point2& a, const Point2& b)
{
    krNUX::nuxCompactSpline s;
    TolvaneCM::BSplineFitter::createBsLine(a, b, s, 1.0);
    return s;
}

struct Layer {
    // Outlives the group, being declared before it. The out and op pointers are borrowed from
    // entities added to the group.
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    Image* out = nullptr;
    RasterizeVectorStrokesOperator* op = nullptr;
    int count = 0;
    // Builds the graph with all 500 strokes. With paint false the first evaluate is left to the
    // caller, who can then time it; otherwise the layer starts out painted.
    explicit Layer(bool paint = true)
    {
        start();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        kr::Reference<Image> image = Image::create(nullptr, 0);
        const uint32_t clear = 0;
        image->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &clear))), false);
        out = add(image);
        op = add(RasterizeVectorStrokesOperator::create(nullptr, 0));
        op->pushBackOutput(names::roleVectorOutputImage(), out);
        for (int k = 0; k < kStrokes; ++k)
            stroke();
        if (paint)
            op->evaluate(nullptr);
    }
    // The group takes hold of the entity before the reference passed in ends, which keeps the
    // returned raw pointer valid.
    template <class T>
    T* add(kr::Reference<T> e)
    {
        e->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
        return e.get();
    }
    // Uses the running count as the stroke's index, so strokes added later go on from 500 with
    // places of their own.
    epCommonModel::NurbsCurve* stroke()
    {
        Point2 a, b;
        ends(count++, a, b);
        epCommonModel::NurbsCurve* c = add(epCommonModel::NurbsCurve::create(straight(a, b), nullptr, 0));
        // References into a std::map stay valid when other entries are inserted, so f can be
        // filled step by step.
        Facts& f = facts()[c];
        f.attribute = kr::Reference<RoundAttribute>(new RoundAttribute());
        kr::Reference<CustomBrushAttribute> brush = CustomBrushAttribute::create(nullptr);
        brush->setRadiusRange(kRadius, kRadius);
        brush->setOpacityRange(1.0, 1.0);
        f.attribute->setBrushAttribute(kr::Reference<BrushAttribute>(brush.get()));
        for (int i = 0; i < kStamps; ++i) {
            StampPoint p;
            // Parameters run from 0 to 1 with both ends included: point 0 gets 0 and point 199
            // gets 199 / 199 = 1.
            p.setParam(i / double(kStamps - 1));
            p.setPressure(1.0);
            p.setSizeFactor(1.0);
            p.setIntensityFactor(1.0);
            f.attribute->getStampPoints().addStampPoint(p, false);
        }
        // Inputs keep the order of creation, and the move benchmark finds a stroke by this
        // position.
        op->pushBackInput(names::roleVectorInputVectorStroke(), c);
        return c;
    }
};

// The first paint of a layer whose 500 strokes are all new.
void BM_VectorLayerFirstPaint_kr(benchmark::State& state)
{
    std::unique_ptr<Layer> l;
    for (auto _ : state) {
        state.PauseTiming();
        // The old layer goes first, while its table entries still exist, and the table is emptied
        // before new curves are made. A new curve at a reused address would otherwise meet the old
        // curve's state.
        l.reset();
        facts().clear();
        l = std::make_unique<Layer>(false);
        state.ResumeTiming();
        l->op->evaluate(nullptr);
    }
}
BENCHMARK(BM_VectorLayerFirstPaint_kr)->Iterations(3)->Unit(benchmark::kMillisecond);

// 0 full repaint, 1 add one stroke, 2 move one stroke.
void BM_VectorLayer_kr(benchmark::State& state)
{
    // Painted already by its constructor, so the add and move modes start from a finished layer
    // and not from a first paint.
    Layer l;
    const int mode = int(state.range(0));
    int k = 0;
    for (auto _ : state) {
        if (mode == 0) {
            // Damaging the whole output asks for every pixel again although no stroke has changed.
            const ilTileManager all(ilTile(0, 0, kPage, kPage));
            l.out->addDamageTile(all, all);
            l.op->evaluate(nullptr);
        } else if (mode == 1) {
            // Making the curve and its 200 stamp points is part of the measured time. The layer
            // also grows, from 500 to 520 strokes over the 20 iterations.
            l.stroke();
            l.op->evaluate(nullptr);
        } else {
            // Finding the curve and its new place is not timed; building the new spline and
            // repainting are.
            state.PauseTiming();
            auto* c = epCommonModel::NurbsCurve::getAsNurbsCurve(
                l.op->getInputEntity(epDC::Role(names::roleVectorInputVectorStroke(), k++ % kStrokes, true)));
            Point2 a, b;
            ends(k, a, b);
            state.ResumeTiming();
            c->replaceSpline(straight(Point2(a[0] + 7, a[1] + 5), Point2(b[0] + 7, b[1] + 5)));
            // The dirty state lives in the table and not in the curve, so it is set here for the
            // dirtyState callback to report at the next evaluate.
            facts()[c].dirty = 2;
            l.op->evaluate(nullptr);
        }
        // Cleared so that the next pass starts with the damage of its own change alone.
        l.out->resetDamageTile();
    }
    // Tells about the last evaluate only. It shows whether the add and move figures come from the
    // incremental path or from a full repaint.
    state.counters["incremental"] = l.op->wasIncremental() ? 1 : 0;
}
BENCHMARK(BM_VectorLayer_kr)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorLayer_kr)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorLayer_kr)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same dabs through libmypaint: every stroke (0) or one (1, 2).
void BM_VectorLayer_mypaint(benchmark::State& state)
{
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kPage, kPage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    const int strokes = state.range(0) == 0 ? kStrokes : 1;
    // Runs on across iterations, so the single-stroke case draws a different stroke each time
    // instead of the same tiles over and over.
    int k = 0;
    for (auto _ : state) {
        // All strokes of a pass go into one atomic section, so libmypaint can process the dabs in
        // one batch.
        mypaint_surface_begin_atomic(surface);
        for (int s = 0; s < strokes; ++s) {
            Point2 a, b;
            ends(k++ % kStrokes, a, b);
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            // Each stroke starts afresh at its first end, with no distance carried over from the
            // stroke before. The length is about 180, so the division below cannot meet zero.
            for (double d = 0; d <= len; d += kRadius * kSpacing) {
                const double t = d / len;
                mypaint_surface_draw_dab(surface, float(a[0] + (b[0] - a[0]) * t), float(a[1] + (b[1] - a[1]) * t),
                                         float(kRadius), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            }
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
    }
    mypaint_surface_unref(surface);
}
BENCHMARK(BM_VectorLayer_mypaint)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorLayer_mypaint)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace vsbench
