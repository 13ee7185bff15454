// Gathering and importing on real vector layers: which layers a gather
// visits and in what order, the kind an underlay leaves with, and the two
// import roads (into the active page, onto a new page) making strokes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/Exchange/CurveGathering.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "Kernel/Persistence/FileFilter.h"

using namespace epIllustration;
using krLinear::Point;
using krLinear::Point2;
using xtest::VectorPage;
using xtest::layersBottomFirst;

namespace {

// One layer boiled down to what the tests compare. The defaulted equality lets whole vectors be
// compared, so a layer in the wrong place fails as surely as one with a wrong name or count. Type
// 0 is a vector layer and 1 an underlay, the numbers madeOn writes by hand and the expected lists
// use.
struct Gathered {
    std::string name;
    int type, curves;
    bool operator==(const Gathered&) const = default;
};

// Keeps the order of the page's records, which is what lets a comparison check the stacking too.
std::vector<Gathered> layersOf(const PageInfo* page)
{
    std::vector<Gathered> out;
    for (int i = 0; i < page->getLayerInfoNum(); ++i) {
        LayerInfo* l = page->getLayerInfo(i);
        out.push_back({dmtest::utf8(l->getName()), l->getLayerType(), l->getCurveInfoNum()});
    }
    return out;
}

// GoogleTest prints a failed comparison through this, finding it by the namespace it shares with
// Gathered; a layer then reads as walls/0/2 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Gathered& g)
{
    return os << g.name << "/" << g.type << "/" << g.curves;
}

// Builds the page record that both import roads are fed: walls with two lines, trace (an underlay)
// with one and doors with one. The names, kinds and counts must stay in step with the expected
// list in BothRoadsMakeStrokesOnVectorLayers.
kr::Reference<PageInfo> importPage(const char* name)
{
    kr::Reference<PageInfo> page = PageInfo::create(uint64_t(100), krString::IString(name, krString::UTF8Encoding));
    // Differs from the fixture's 200 by 100, so a page that took its size from the record can be
    // told from one that did not.
    page->setCanvasSize(300, 200);
    struct Layer {
        const char* name;
        int type;
        std::vector<double> lengths;
    } layers[] = {{"walls", LayerInfo::eVectorLayer, {20, 40}}, {"trace", LayerInfo::eVectorUnderlayLayer, {30}},
                  {"doors", LayerInfo::eVectorLayer, {25}}};
    uint64_t h = 200;
    for (const Layer& l : layers) {
        kr::Reference<LayerInfo> record = LayerInfo::create(h++, krString::IString(l.name, krString::UTF8Encoding));
        record->setLayerTypeInfo(l.type);
        // Starts again for each layer, so lines of different layers may share a height. In walls
        // they run from (5, 10) to (25, 10) and from (5, 20) to (45, 20).
        double y = 10;
        for (double length : l.lengths) {
            kr::Reference<LineData> line = LineData::create(Point(5, y, 0), Point(5 + length, y, 0));
            kr::Reference<CurveInfo> c = CurveInfo::create(h++, line.get(), {});
            // madeOn checks the red and the blue of this colour on every stroke that has a curve,
            // so a change here needs one there.
            c->setColor(1.0f, 0.0f, 0.5f, 1.0f);
            record->push(c);
            y += 10;
        }
        page->push(record);
    }
    return page;
}

// The curves reach the importer as records in memory, and the tests write no file under this name.
// The context also carries the error number that is read after an import.
kr::Reference<epKernel::FileFilterExecuteContext> context(epKernel::Document* doc)
{
    return epKernel::FileFilterExecuteContext::create(static_cast<epKernel::FileFilterExecuteContext::EExecuteFlag>(3),
                                                      krOS::Filename(krString::IString(u"/tmp/x.dxf")), doc);
}

// What the import made on a page: each layer's kind and its strokes, every
// stroke a cubic on [0, 1] with its 256-point input polyline.
std::vector<Gathered> madeOn(RootLayerGroup* page)
{
    std::vector<Gathered> out;
    for (Layer* l : layersBottomFirst(page)) {
        // Layers of other kinds are passed over, so they neither appear in the result nor disturb
        // the comparison.
        if (!(l->isVectorLayer() || l->isVectorUnderlayLayer()))
            continue;
        kr::vector<epKernel::Entity*> strokes;
        vectorLayerAllStrokes(l, strokes);
        for (epKernel::Entity* s : strokes) {
            VectorStrokeFacts facts;
            EXPECT_TRUE(vectorStrokeFacts(l, s, facts));
            // A stroke without a curve skips the spline checks but still counts in the layer's
            // total below.
            if (!facts.curve)
                continue;
            const krNUX::nuxCompactSpline& spline = facts.curve->getSpline();
            EXPECT_GE(spline.degree, 3);
            // Neither start value is a valid answer, so a getDomain that wrote nothing would fail
            // the two checks instead of passing by luck.
            double lo = -1, hi = -1;
            spline.getDomain(lo, hi);
            EXPECT_EQ(lo, 0.0);
            EXPECT_EQ(hi, 1.0);
            EXPECT_EQ(facts.polyline.size(), 256);
            EXPECT_FLOAT_EQ(facts.colour[0], 1.0f);
            EXPECT_FLOAT_EQ(facts.colour[2], 0.5f);
        }
        out.push_back({dmtest::utf8(l->getDisplayName()), l->isVectorLayer() ? 0 : 1, int(strokes.size())});
    }
    return out;
}

}  // namespace

TEST(VectorGathering, VisibleVectorLayersInTheirStackingOrder)
{
    VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* a = p.layer("a");
    epKernel::Instance* b = p.layer("b");
    epKernel::Instance* under = p.layer("under", 0);   // made last, stacked lowest
    epKernel::Instance* hidden = p.layer("hidden");
    epKernel::Instance* trace = layerGroupCreateVectorUnderlayLayer(p.root, -1);
    ASSERT_NE(trace, nullptr);
    Layer::getLayer(trace)->setDisplayName(krString::IString(u"trace"), -1, false);
    // Every layer but the underlay gets a stroke, the hidden one too, so its absence from the
    // result comes from its visibility and not from its being empty.
    ASSERT_NE(p.pen(a, 10), nullptr);
    ASSERT_NE(p.pen(a, 20), nullptr);
    ASSERT_NE(p.pen(b, 30), nullptr);
    ASSERT_NE(p.pen(under, 40), nullptr);
    ASSERT_NE(p.pen(hidden, 50), nullptr);
    Layer::getLayer(hidden)->setVisibility(false);
    p.end(t);

    PageInfoList pages;
    // Must hold before pages[0] is read, hence an assertion that ends the test.
    ASSERT_EQ(gatherAllStrokeCurves(p.root, pages), 1);
    // Hidden and underlay layers are left out; the rest bottom first.
    const std::vector<Gathered> expected = {{"under", 0, 1}, {"a", 0, 2}, {"b", 0, 1}};
    EXPECT_EQ(layersOf(pages[0].get()), expected);
    // The same order is read from the page itself: with the two left-out layers struck from its
    // stack, the remaining names must match the gathered ones.
    std::vector<std::string> shown = p.stack(p.root);
    std::erase(shown, "hidden");
    std::erase(shown, "trace");
    EXPECT_EQ(shown, (std::vector<std::string>{"under", "a", "b"}));
    // A pen stroke leaves as the line it draws, in its colour and width.
    CurveInfo* c = pages[0]->getLayerInfo(1)->getCurveInfo(0);
    // The cast below is unchecked, so the curve's type has to be settled first. Layer 1 is "a";
    // both its strokes run from x 10 to 90, so the end checks hold whichever comes first.
    ASSERT_EQ(c->getCurveType(), IAnalyticCurveData::eLine);
    auto* line = static_cast<LineData*>(c->getAnalyticCurveData());
    EXPECT_NEAR(line->startPoint()[0], 10, 1e-6);
    EXPECT_NEAR(line->endPoint()[0], 90, 1e-6);
    float r, g, bl, al;
    c->getColor(r, g, bl, al);
    EXPECT_FLOAT_EQ(g, 0.5f);
}

TEST(VectorGathering, SelectionGathersHiddenLayersAndKeepsTheStack)
{
    VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* top = p.layer("top");
    // Each insertion at index 0 goes beneath what is there: mid lands under top, then low under
    // mid. The stack is asserted below, since the expected order rests on it.
    epKernel::Instance* mid = p.layer("mid", 0);
    epKernel::Instance* low = p.layer("low", 0);
    epKernel::Entity* onTop = p.pen(top, 10);
    // Never selected: top must come back with one curve, not two, which shows that the gather
    // takes the picked strokes and not their whole layers.
    p.pen(top, 20);
    epKernel::Entity* onMid1 = p.pen(mid, 30);
    epKernel::Entity* onMid2 = p.pen(mid, 40);
    epKernel::Entity* onLow = p.pen(low, 50);
    Layer::getLayer(mid)->setVisibility(false);
    p.end(t);
    ASSERT_EQ(p.stack(p.root), (std::vector<std::string>{"low", "mid", "top"}));

    // Picked from the top down; gathered by the stack.
    for (epKernel::Entity* s : {onTop, onMid2, onMid1, onLow})
        p.select(s);
    PageInfoList pages;
    ASSERT_EQ(gatherSelectedStrokeCurves(p.doc.get(), p.view.get(), pages), 1);
    const std::vector<Gathered> expected = {{"low", 0, 1}, {"mid", 0, 2}, {"top", 0, 1}};
    EXPECT_EQ(layersOf(pages[0].get()), expected);
    // Record 1 is mid. Its strokes are gathered although it is hidden, and the record carries the
    // hidden state along.
    EXPECT_FALSE(pages[0]->getLayerInfo(1)->getVisibility());
}

TEST(VectorGathering, SelectedLayersKeepUnderlaysAsTheirKind)
{
    VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* plain = p.layer("plain");
    epKernel::Instance* other = p.layer("other");
    epKernel::Instance* trace = layerGroupCreateVectorUnderlayLayer(p.root, -1);
    ASSERT_NE(trace, nullptr);
    Layer::getLayer(trace)->setDisplayName(krString::IString(u"trace"), -1, false);
    p.pen(plain, 10);
    p.pen(other, 20);
    // "other" is visible and has a stroke but is not selected, so it must be missing from the
    // result. The underlay is selected without strokes and still gets a record, with 0 curves.
    p.root->setSelectedLayer(kr::vector<epKernel::Instance*>{plain, trace}, false, ESetMode(0),
                             LayerGroup::EBuildCache(0));
    p.end(t);

    PageInfoList pages;
    ASSERT_EQ(gatherSelectedLayers(p.root, pages), 1);
    const std::vector<Gathered> expected = {{"plain", 0, 1}, {"trace", 1, 0}};
    EXPECT_EQ(layersOf(pages[0].get()), expected);
}

TEST(VectorImport, BothRoadsMakeStrokesOnVectorLayers)
{
    struct Road {
        const char* name;
        bool newPage;
    } roads[] = {{"active page", false}, {"new page", true}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh page for each road, so the layers of one import cannot be counted in the other.
        VectorPage p;
        epKernel::Transaction* t = p.start("import");
        const std::vector<std::string> before = p.stack(p.root);
        kr::Reference<PageInfo> page = importPage("Layout1");
        auto ctx = context(p.doc.get());
        RootLayerGroup* filled = nullptr;
        if (road.newPage) {
            filled = importCurves(p.doc.get(), p.view.get(), page.get(), ctx.get(), true, nullptr);
            ASSERT_NE(filled, nullptr);
            EXPECT_NE(filled, p.root);
            EXPECT_EQ(dmtest::utf8(filled->getDisplayName()), "Layout1");
            EXPECT_EQ(filled->getCanvas()->getSizeX(), 300);
            // The active page is left as it was.
            EXPECT_EQ(p.stack(p.root), before);
        } else {
            // This road hands back a layer, not a page: doors, the last record and so the top of
            // the three. The strokes are then looked for on the fixture's own page.
            Layer* last = importCurvesToDefaultGroup(p.doc.get(), page.get(), ctx.get());
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(dmtest::utf8(last->getDisplayName()), "doors");
            filled = p.root;
        }
        p.end(t);
        EXPECT_EQ(ctx->getErrNo(), 0);
        const std::vector<Gathered> expected = {{"walls", 0, 2}, {"trace", 1, 1}, {"doors", 0, 1}};
        std::vector<Gathered> made = madeOn(filled);
        // The active page keeps its own vector layers below the imported ones.
        if (!road.newPage)
            made.erase(made.begin(), made.end() - std::min<std::ptrdiff_t>(made.size(), 3));
        EXPECT_EQ(made, expected);
    }
}

TEST(VectorImport, AGatheredPageComesBackOnANewPage)
{
    VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* a = p.layer("a");
    epKernel::Instance* b = p.layer("b");
    p.pen(a, 10);
    // Has its own height and its own ends, so two curves swapped on the way there and back would
    // show in the distances below.
    p.pen(a, 30, 20, 120);
    p.pen(b, 50);
    p.end(t);
    PageInfoList out;
    ASSERT_EQ(gatherAllStrokeCurves(p.root, out), 1);

    t = p.start("import");
    auto ctx = context(p.doc.get());
    RootLayerGroup* back = importCurves(p.doc.get(), p.view.get(), out[0].get(), ctx.get(), false, nullptr);
    p.end(t);
    ASSERT_NE(back, nullptr);
    PageInfoList again;
    ASSERT_EQ(gatherAllStrokeCurves(back, again), 1);
    // The same layers in the same stack, each with its curves.
    const std::vector<Gathered> expected = {{"a", 0, 2}, {"b", 0, 1}};
    // Both lists are asserted, because the loops index the second gather by the counts of the
    // first.
    ASSERT_EQ(layersOf(out[0].get()), expected);
    ASSERT_EQ(layersOf(again[0].get()), expected);
    for (int l = 0; l < out[0]->getLayerInfoNum(); ++l)
        for (int c = 0; c < out[0]->getLayerInfo(l)->getCurveInfoNum(); ++c) {
            CurveInfo* was = out[0]->getLayerInfo(l)->getCurveInfo(c);
            CurveInfo* now = again[0]->getLayerInfo(l)->getCurveInfo(c);
            ASSERT_EQ(now->getCurveType(), was->getCurveType());
            auto* w = static_cast<LineData*>(was->getAnalyticCurveData());
            auto* n = static_cast<LineData*>(now->getAnalyticCurveData());
            // Start is compared with start and end with end, so a line that came back reversed
            // fails as well: for one from x 10 to 90 the distance would be 80.
            EXPECT_NEAR(krLinear::distance(w->startPoint(), n->startPoint()), 0, 1e-6);
            EXPECT_NEAR(krLinear::distance(w->endPoint(), n->endPoint()), 0, 1e-6);
        }
}

// The curves imported onto a new page bring that page on view.
TEST(VectorImport, ANewPageComesOnView)
{
    VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    p.pen(p.layer("a"), 10);
    // An instance bound to the old page becomes the root of a separate view. Its group then tells
    // which page that view shows, before and after the import.
    kr::Reference<epKernel::Instance> shown = epKernel::Instance::create(nullptr, 0);
    ASSERT_FALSE(shown.isNull());
    ASSERT_TRUE(shown->setGroup(p.root));
    p.end(t);
    PageInfoList out;
    ASSERT_EQ(gatherAllStrokeCurves(p.root, out), 1);
    kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(shown.get());
    // Started on the new view and not through the fixture, and it has to be ended on that same
    // view.
    t = epKernel::startTransaction(view.get(), krString::intern_dynamic(u"import"));
    auto ctx = context(p.doc.get());
    RootLayerGroup* back = importCurves(p.doc.get(), view.get(), out[0].get(), ctx.get(), true, nullptr);
    epKernel::endTransaction(view.get(), t);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, p.root);
    EXPECT_EQ(view->getInstance()->getGroupIfBound(), back);
}

// A drawing's curve is the stroke's curve also once the page has evaluated
// its strokes: the page's fitting, which fits a stroke's curve to its
// polyline when that changes, leaves an import's curve as the record made
// it, bit for bit. Fitted to the 256 points of its polyline, the wave's
// sharp turns came back rounded, half a unit inside its vertices.
TEST(VectorImport, ARecordsSplineStaysTheStrokesCurveThroughThePagesFitting)
{
    // The six vertices of a wave found cut at its turns, and a chain of a
    // line, a half circle and a line.
    const double wave[6][2] = {{0, 200},
                               {52.63157894736842, 299.0146923867068},
                               {105.26315789473684, 88.82956723454696},
                               {157.89473684210526, 239.6716674249403},
                               {210.52631578947367, 271.53919472556447},
                               {263.1578947368421, 78.94765031693116}};
    kr::vector<Point> points;
    for (const auto& v : wave)
        points.push_back(Point(v[0], v[1], 0));
    // The pieces join end to end: the first line stops at (40, 0), the circle of radius 20 about
    // (60, 0) meets the axis at 40 and 80, and the last line starts at (80, 0).
    kr::Reference<MergedData> chain = MergedData::create();
    chain->add(kr::Reference<IAnalyticCurveData>(PolylineData::create({Point(0, 0, 0), Point(40, 0, 0)}).get()));
    chain->add(kr::Reference<IAnalyticCurveData>(
        ArcData::create(Point(60, 0, 0), krLinear::Normal(0, 0, 1), 20, 0, 3.141592653589793, Point(40, 0, 0)).get()));
    chain->add(kr::Reference<IAnalyticCurveData>(PolylineData::create({Point(80, 0, 0), Point(80, -50, 0)}).get()));

    kr::Reference<PageInfo> page = PageInfo::create(uint64_t(100), krString::IString(u"Model"));
    kr::Reference<LayerInfo> layer = LayerInfo::create(uint64_t(200), krString::IString(u"0"));
    layer->setLayerTypeInfo(LayerInfo::eVectorLayer);
    layer->push(CurveInfo::create(uint64_t(1), PolylineData::create(points).get(), {}));
    layer->push(CurveInfo::create(uint64_t(2), chain.get(), {}));
    page->push(layer);

    // The splines the visitor makes straight from the records, in record order. They are later
    // matched by index with the strokes' curves, so the strokes must come back in that order.
    std::vector<krNUX::nuxCompactSpline> wanted;
    {
        ImportCurvesVisitor v;
        v.setCurPageViewPort(page->getViewPort());
        for (int c = 0; c < layer->getCurveInfoNum(); ++c) {
            // Has to exist before getSpline runs, so that the curve's own matrix is on the
            // visitor's stack during the call. It lives for one pass of the loop.
            DataMatrixStacker placed(v.getMatrixStack(), layer->getCurveInfo(c)->getMatrix());
            krNUX::nuxCompactSpline s;
            ASSERT_TRUE(v.getSpline(layer->getCurveInfo(c), s));
            wanted.push_back(s);
        }
    }

    VectorPage p;
    epKernel::Transaction* t = p.start("import");
    auto ctx = context(p.doc.get());
    RootLayerGroup* filled = importCurves(p.doc.get(), p.view.get(), page.get(), ctx.get(), false, nullptr);
    p.end(t);
    ASSERT_NE(filled, nullptr);
    std::vector<krNUX::nuxCompactSpline> made;
    for (Layer* l : layersBottomFirst(filled)) {
        kr::vector<epKernel::Entity*> strokes;
        if (!l->isVectorLayer() || !vectorLayerAllStrokes(l, strokes))
            continue;
        for (epKernel::Entity* e : strokes) {
            VectorStrokeFacts facts;
            ASSERT_TRUE(vectorStrokeFacts(l, e, facts));
            ASSERT_NE(facts.curve, nullptr);
            // As the layer's evaluation runs each curve's fitting.
            epCommonModel::KCurveOperator* op = epCommonModel::KCurveOperator::getCurveOperator(facts.curve);
            ASSERT_NE(op, nullptr);
            EXPECT_TRUE(op->evaluate(nullptr));
            // Read only after the operator has been evaluated; taken earlier, the spline would not
            // show what the fitting does to it.
            made.push_back(facts.curve->getSpline());
        }
    }
    ASSERT_EQ(made.size(), wanted.size());
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        const krNUX::nuxCompactSpline &a = made[i], &b = wanted[i];
        // Degree, spans and rationality are asserted first, as the loops walk both splines by the
        // ranges of one. A cubic of 5 spans has its knots compared from -3 to 8, twelve in all,
        // with exact equality and no tolerance.
        ASSERT_EQ(a.degree, b.degree);
        ASSERT_EQ(a.numSpans, b.numSpans);
        ASSERT_EQ(a.rational, b.rational);
        for (int k = -a.degree; k <= a.numSpans + a.degree; ++k)
            EXPECT_EQ(a.knot(k), b.knot(k)) << "knot " << k;
        for (int j = 0; j < a.getNumCVs(); ++j)
            for (int c = 0; c < a.dimh; ++c)
                EXPECT_EQ(a.CV(j)[c], b.CV(j)[c]) << "point " << j;
    }
}
