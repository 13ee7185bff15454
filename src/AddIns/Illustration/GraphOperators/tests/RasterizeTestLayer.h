// The stroke rasteriser's test layer: a document of one rasterising
// operator and its image, strokes given by a table of their own (brush,
// visibility, dirt, bounds) through the vector stroke services, and straight
// strokes of 50 stamp points.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "OperatorTestUtil.h"
#include "StrokeFitting/BSplineFitter.h"

namespace rastertest {

using epCommonModel::NurbsCurve;
using epIllustration::Image;
using epIllustration::RasterizeVectorStrokesOperator;
using krLinear::Point2;
using namespace optest;


// A stroke attribute with a hard round brush of radius r, opacity 1.
class RoundAttribute : public epIllustration::CustomVectorStrokeAttribute {
public:
    double radius = 4.0;
    double aspect = 1.0, jitter = 0.0, noise = 0.0;
    double opacity = 1.0;
    int mode = epIllustration::BrushParams::eShapeAndTexture;
    // Builds new parameters from the fields at each call, so a field changed by a test counts from
    // the next call on. Both entries of the radius and opacity pairs are equal.
    kr::Reference<epIllustration::BrushParams> getBrushParams() override
    {
        kr::Reference<epIllustration::BrushParams> p = epIllustration::BrushParams::create();
        const double r[2] = {radius, radius}, o[2] = {opacity, opacity};
        p->setRadius(r);
        p->setOpacity(o);
        p->setAspect(aspect);
        p->setSpacingBias(0.2);
        p->setRotationJitter(jitter);
        p->setSpacingNoise(noise);
        p->setBrushMode(epIllustration::BrushParams::EBrushMode(mode));
        return p;
    }
};

// What the services answer for one curve. A new stroke starts dirty and counts as already
// quantized.
struct Stroke {
    kr::Reference<RoundAttribute> attribute;
    bool visible = true, guide = false, quantized = true;
    // 2 for a new or moved stroke, 0 once the reset service has run.
    int dirty = 2;
    // Counts resets, which tells a stroke that was reset from one that merely reads 0.
    int resets = 0;
    ilTileManager last;
};

// One map for the whole program. References into a std::map survive later insertions, so a Stroke&
// may be kept while more strokes are made. An entry stays when its curve goes, until it is erased
// by hand or the outermost Services clears the map.
inline std::map<const epKernel::Entity*, Stroke>& table()
{
    static std::map<const epKernel::Entity*, Stroke> t;
    return t;
}

// Looking up an unknown curve adds an entry with no attribute. The reset and radius services go
// through the attribute, so strokeOf must have filled it before they run.
inline Stroke& of(epKernel::Entity* e) { return table()[e]; }

// Strokes are their curves; the table holds the rest.
// Layers made while another lives share its services and table.
inline int& servicesDepth()
{
    static int depth = 0;
    return depth;
}

// Installs the table's answers for as long as the first instance lives. Only that instance holds
// the earlier services, so instances must end in the reverse order of their making, as local
// variables do.
struct Services {
    epIllustration::VectorStrokeServices saved;
    Services()
    {
        // The old depth decides: the first instance sees 0 and installs, a second sees 1 and
        // leaves services and table as they are.
        if (servicesDepth()++)
            return;
        table().clear();
        epIllustration::VectorStrokeServices s;
        s.curve = [](epKernel::Entity* e) { return NurbsCurve::getAsNurbsCurve(e); };
        s.isGuideCurve = [](epKernel::Entity* e) { return of(e).guide; };
        s.isVisible = [](epKernel::Entity* e) { return of(e).visible; };
        s.attribute = [](epKernel::Entity* e) -> epIllustration::VectorStrokeAttributeBase* {
            return of(e).attribute.get();
        };
        s.dirtyState = [](epKernel::Entity* e) { return of(e).dirty; };
        s.setDirty = [](epKernel::Entity* e, int state, bool) { of(e).dirty = state; };
        s.resetDirty = [](epKernel::Entity* e) {
            of(e).dirty = 0;
            ++of(e).resets;
            of(e).attribute->resetDirty();
        };
        s.hasQuantized = [](epKernel::Entity* e) { return of(e).quantized; };
        s.quantizeStampPoints = [](epKernel::Entity* e) { of(e).quantized = true; };
        // The largest size factor from first to last, both included, times the radius, plus 1.
        // Radius 4 with factors up to 2.5 gives 11; an empty range or negative factors give 1.
        s.safeRadius = [](epKernel::Entity* e, int first, int last) {
            double f = 0.0;
            for (int i = first; i <= last; ++i)
                f = std::max(f, of(e).attribute->getStampPoint(i).getSizeFactor());
            return of(e).attribute->radius * f + 1.0;
        };
        s.curveLength = [](epKernel::Entity* e) { return NurbsCurve::getAsNurbsCurve(e)->getCurveLength(0.1); };
        // Reports success even before a bound was set, and then hands out an empty one.
        s.lastStrokeBound = [](epKernel::Entity* e, ilTileManager& out) {
            out = of(e).last;
            return true;
        };
        s.setLastStrokeBound = [](epKernel::Entity* e, const ilTileManager& b) { of(e).last = b; };
        saved = epIllustration::setVectorStrokeServices(s);
    }
    ~Services()
    {
        if (--servicesDepth())
            return;
        epIllustration::setVectorStrokeServices(saved);
        table().clear();
    }
};

// The static's initialiser runs once per program, however many layers are made, and registers the
// base type ahead of the one derived from it.
inline void registerAttributes()
{
    static const bool done = [] {
        epIllustration::VectorStrokeAttributeBase::registerType(addIn());
        epIllustration::CustomVectorStrokeAttribute::registerType(addIn());
        return true;
    }();
    (void)done;
}

inline krNUX::nuxCompactSpline straight(const Point2& a, const Point2& b)
{
    krNUX::nuxCompactSpline s;
    TolvaneCM::BSplineFitter::createBsLine(a, b, s, 1.0);
    return s;
}

// Members go in reverse order, so the services are put back and the table's attributes released
// while the document and its curves still exist.
struct Layer {
    ChainDoc d;
    TestCanvas canvas;
    Services services;
    Image* out;
    RasterizeVectorStrokesOperator* op;
    explicit Layer(int side = 256) : canvas(side, side)
    {
        registerAttributes();
        out = d.image();
        op = d.add(RasterizeVectorStrokesOperator::create(nullptr, 6));
        op->pushBackOutput(epIllustration::names::roleVectorOutputImage(), out);
    }
    // A stroke of 50 stamp points along the line, in the colour.
    NurbsCurve* stroke(const Point2& a, const Point2& b, uint32_t rgb, double radius = 4.0)
    {
        // Each call appends, so a later stroke lies above the earlier ones.
        return strokeOf(d.add(NurbsCurve::create(straight(a, b), nullptr, 6)), rgb, radius);
    }
    // The stroke of a curve made elsewhere (one not fitted yet among them).
    NurbsCurve* strokeOf(NurbsCurve* c, uint32_t rgb, double radius = 4.0)
    {
        Stroke& s = of(c);
        s.attribute = kr::Reference<RoundAttribute>(new RoundAttribute());
        s.attribute->radius = radius;
        // Radius and opacity are held twice: in the attribute's own fields and in this brush. A
        // test that widens a stroke must change both and mark it dirty.
        kr::Reference<epIllustration::CustomBrushAttribute> brush = epIllustration::CustomBrushAttribute::create(nullptr);
        brush->setRadiusRange(radius, radius);
        brush->setOpacityRange(1.0, 1.0);
        s.attribute->setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(brush.get()));
        // Splits 0xRRGGBB into fractions: 0x336699 gives 0.2, 0.4 and 0.6.
        s.attribute->setColor(PaintColor((rgb >> 16 & 0xFF) / 255.0f, (rgb >> 8 & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f));
        for (int i = 0; i < 50; ++i) {
            epIllustration::StampPoint p;
            // Dividing by 49 puts the 50 points at 0 to 1 with both ends included.
            p.setParam(i / 49.0);
            p.setPressure(1.0);
            p.setSizeFactor(1.0);
            p.setIntensityFactor(1.0);
            s.attribute->getStampPoints().addStampPoint(p, false);
        }
        // Joined to the operator last, when its attribute and stamp points are complete.
        op->pushBackInput(epIllustration::names::roleVectorInputVectorStroke(), c);
        return c;
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void evaluate() { ASSERT_TRUE(op->evaluate(nullptr)); }
    uint32_t at(int x, int y) { return pixel(out, x, y); }
    // The colour part of a stored pixel as 0xRRGGBB (the word keeps red in
    // its low byte).
    uint32_t rgb(int x, int y)
    {
        // Swaps the outer bytes: a stored 0xFF996633 reads as 0x336699. An unpainted pixel and a
        // black one both give 0, so tell them apart by the alpha from at().
        const uint32_t w = at(x, y);
        return (w & 0xFFu) << 16 | (w & 0xFF00u) | (w >> 16 & 0xFFu);
    }
    void move(NurbsCurve* c, const Point2& a, const Point2& b)
    {
        // The curve keeps its place in the order. The dirty mark is set by hand, so that the next
        // evaluation takes the stroke as changed.
        c->replaceSpline(straight(a, b));
        of(c).dirty = 2;
    }
};

}  // namespace rastertest
