// Drawings of many entities onto a page: the import registers each layer's
// strokes and paints them once, together, so that the work of the open grows
// with its entities, not with their square; the pixels are those the strokes
// painted one at a time leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "BridgeRuntime.h"
#include "Kernel/Persistence/FileFilter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "TranslatorFilter.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

namespace manyentities {

using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string u8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

// The program's built-in brushes: the strokes are painted with its pen, as
// the program paints them.
struct ManyEntities : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-many-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        brushes = Brushes::create();
        createBuiltInBrushes();
    }
    void TearDown() override
    {
        if (brushes)
            brushes->shutdown(false);
        epDWG::DWGFileTranslator().reset(nullptr);
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    // n circles of radius r on a grid `step` apart, overlapping where the
    // step is below 2 r.
    std::string circles(int n, double r, double step)
    {
        KtDbDatabase db;
        const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i) {
            auto* c = new KtDbCircle({step * (i % side), step * (i / side), 0}, {0, 0, 1}, r);
            c->setLayer(db.layerZeroId());
            KtDbObjectId id;
            db.appendToModelSpace(c, id);
        }
        const std::string path = dir + "/circles" + std::to_string(n) + ".dxf";
        EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
        return path;
    }
    // The drawing imported onto a new page of the page document, every
    // curve kept, as the open of a drawing made elsewhere imports it.
    static bool import(xtest::VectorPage& p, const std::string& path)
    {
        kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
        testing::internal::CaptureStdout();
        filter->getFileOptions(3, u16(path));
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        c->setIgnorePixelResolution(true);
        epKernel::Transaction* t = p.start("import");
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        p.end(t);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(done) << u8(c->getErrDescription());
        return done;
    }
    static std::vector<Layer*> vectorLayers(RootLayerGroup* root)
    {
        std::vector<Layer*> out;
        for (Layer* l : xtest::layersBottomFirst(root))
            if (l->isVectorLayer())
                out.push_back(l);
        return out;
    }
    static int strokesOf(RootLayerGroup* root)
    {
        int n = 0;
        for (Layer* l : vectorLayers(root)) {
            kr::vector<epKernel::Entity*> strokes;
            if (vectorLayerAllStrokes(l, strokes))
                n += static_cast<int>(strokes.size());
        }
        return n;
    }
    std::string dir;
    kr::Reference<Brushes> brushes;
};

// The page the open made last in the document.
RootLayerGroup* lastPage(xtest::VectorPage& p) { return p.doc->getRootLayerGroup(); }

// The case found opening in twenty seconds: 16,384 circles, each stroke
// looked at by the paints a few times, not once for every stroke before it
// (134 million looks).
TEST_F(ManyEntities, TheSixteenThousandCirclesAreEachLookedAtAFewTimes)
{
    if (!started())
        return;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    xtest::VectorPage p;
    const uint64_t before = RasterizeVectorStrokesOperator::strokesLookedAt();
    ASSERT_TRUE(import(p, std::string(data) + "/circles_16384_in_a_grid_opens_in_20_s.dxf"));
    const uint64_t looked = RasterizeVectorStrokesOperator::strokesLookedAt() - before;
    EXPECT_EQ(strokesOf(lastPage(p)), 16384);
    EXPECT_LE(looked, 4u * 16384u);
}

// The looks grow with the strokes: twice the circles, twice the looks.
TEST_F(ManyEntities, TheLooksGrowWithTheStrokes)
{
    if (!started())
        return;
    uint64_t looks[2] = {0, 0};
    const int sizes[2] = {1000, 2000};
    for (int k = 0; k < 2; ++k) {
        xtest::VectorPage p;
        const uint64_t before = RasterizeVectorStrokesOperator::strokesLookedAt();
        ASSERT_TRUE(import(p, circles(sizes[k], 1.0, 3.0)));
        looks[k] = RasterizeVectorStrokesOperator::strokesLookedAt() - before;
        EXPECT_EQ(strokesOf(lastPage(p)), sizes[k]);
        EXPECT_LE(looks[k], 4u * uint64_t(sizes[k])) << sizes[k] << " circles";
    }
    EXPECT_LE(looks[1], 2 * looks[0] + 16);
}

// The strokes painted together leave the pixels they leave painted one at
// a time as they come (the page's paint of each new stroke on top), with
// the program's pen, circles overlapping their neighbours.
TEST_F(ManyEntities, StrokesPaintedTogetherLeaveThePixelsOfOneAtATime)
{
    if (!started())
        return;
    const std::string path = circles(144, 3.0, 4.0);
    std::vector<std::vector<uint32_t>> pixels;
    for (bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "one at a time");
        xtest::VectorPage p;
        RootLayerGroup* made = nullptr;
        if (together) {
            ASSERT_TRUE(import(p, path));
            made = lastPage(p);
        } else {
            // The records made as the import makes them, imported without
            // a batch: each stroke is painted as it comes.
            epDWG::DWGCurveImporter importer(u16(path), true, {});
            kr::Reference<PageInfo> page;
            testing::internal::CaptureStdout();
            ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
            kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
            filter->getFileOptions(3, u16(path));
            ASSERT_TRUE(importer.updatePageInfo(page, filter->options.get(), -1.0));
            kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
            c->setIgnorePixelResolution(true);
            epKernel::Transaction* t = p.start("import");
            made = importCurves(p.doc.get(), p.view.get(), page.get(), c.get(), true, nullptr);
            ASSERT_NE(made, nullptr);
            p.end(t);
            testing::internal::GetCapturedStdout();
        }
        std::vector<Layer*> layers = vectorLayers(made);
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_EQ(strokesOf(made), 144);
        auto* v = VectorLayer::getAsVectorLayer(layers[0]);
        auto* r = RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
            v ? v->getRasterizeVectorStrokesOperator() : nullptr);
        ASSERT_NE(r, nullptr);
        Image* image = r->getOutputImage();
        ilSmartImage* smart = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
        ASSERT_NE(smart, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(illustrationCanvasSizeOf(p.doc.get(), w, h));
        std::vector<uint32_t> all;
        int inked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                all.push_back(smart->GetPixel(x, y));
                inked += (all.back() >> 24) != 0;
            }
        // The circles cover a good part of the page.
        EXPECT_GT(inked, w * h / 20) << w << " x " << h;
        pixels.push_back(std::move(all));
    }
    ASSERT_EQ(pixels[0].size(), pixels[1].size());
    size_t differ = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i)
        differ += pixels[0][i] != pixels[1][i];
    EXPECT_EQ(differ, 0u);
}

// ---- the strokes' polylines ---------------------------------------------------------------

// A drawing of every kind the open makes strokes of: lines, arcs, circles,
// a light and a bulged polyline, a block of a circle and a line inserted
// twice, once turned and scaled.
std::string everyKind(const std::string& dir)
{
    KtDbDatabase db;
    const KtDbObjectId zero = db.layerZeroId();
    auto model = [&](KtDbEntity* e) {
        e->setLayer(zero);
        KtDbObjectId id;
        EXPECT_EQ(db.appendToModelSpace(e, id), Ostd::eOk);
    };
    model(new KtDbLine({0, 0, 0}, {40, 25, 0}));
    model(new KtDbLine({5, 30, 0}, {45, 30, 0}));
    model(new KtDbArc({20, 10, 0}, {0, 0, 1}, 8, 0.3, 2.9));
    model(new KtDbArc({30, 20, 0}, {0, 0, 1}, 5, 5.5, 1.0));
    model(new KtDbCircle({12, 18, 0}, {0, 0, 1}, 6));
    model(new KtDbCircle({38, 8, 0}, {0, 0, 1}, 2.5));
    auto* light = new KtDbPolyline;
    for (int i = 0; i < 7; ++i)
        light->addVertexAt(light->numVerts(), {2.0 + 7 * i, 3.0 + 4 * (i % 2)}, 0.0);
    model(light);
    auto* bulged = new KtDbPolyline;
    for (int i = 0; i < 6; ++i)
        bulged->addVertexAt(bulged->numVerts(), {4.0 + 7 * i, 22.0 + 3 * (i % 2)}, i % 2 ? -0.6 : 0.8);
    bulged->closed = true;
    model(bulged);
    auto* block = new KtDbBlockTableRecord;
    block->name = "B";
    KtDbObjectId blockId;
    EXPECT_EQ(db.addUserBlock(block, blockId), Ostd::eOk);
    for (KtDbEntity* e : {static_cast<KtDbEntity*>(new KtDbCircle({0, 0, 0}, {0, 0, 1}, 2)),
                          static_cast<KtDbEntity*>(new KtDbLine({-3, 0, 0}, {3, 1, 0}))}) {
        e->setLayer(zero);
        KtDbBlockTableRecord* b = nullptr;
        EXPECT_EQ(ktdbOpenObject(b, block->objectId(), KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        b->close();
    }
    for (int k = 0; k < 2; ++k) {
        auto* insert = new KtDbBlockReference;
        insert->blockName = "B";
        insert->position = {46.0 + 4 * k, 12.0 + 10 * k, 0};
        insert->rotation = 0.7 * k;
        insert->scale = {1.0 + k, 1.0 + k, 1.0 + k};
        model(insert);
    }
    const std::string path = dir + "/every-kind.dxf";
    EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
    return path;
}

struct Made {
    Layer* layer;
    epKernel::Entity* stroke;
    epCommonModel::NurbsCurve* curve;
    epCommonModel::KCurveOperator* op;
};

std::vector<Made> madeStrokes(RootLayerGroup* root)
{
    std::vector<Made> out;
    for (Layer* l : ManyEntities::vectorLayers(root)) {
        kr::vector<epKernel::Entity*> strokes;
        if (!vectorLayerAllStrokes(l, strokes))
            continue;
        for (epKernel::Entity* e : strokes) {
            auto* s = VectorStroke::getAsVectorStroke(e);
            epCommonModel::NurbsCurve* curve = s ? s->getNurbsCurve() : nullptr;
            out.push_back({l, e, curve, curve ? epCommonModel::KCurveOperator::getCurveOperator(curve) : nullptr});
        }
    }
    return out;
}

// What the layer's stroke painter painted.
std::vector<uint32_t> strokePixels(Layer* layer, int w, int h)
{
    auto* v = VectorLayer::getAsVectorLayer(layer);
    auto* r = RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
        v ? v->getRasterizeVectorStrokesOperator() : nullptr);
    Image* image = r ? r->getOutputImage() : nullptr;
    ilSmartImage* smart = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
    std::vector<uint32_t> out;
    if (!smart)
        return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(smart->GetPixel(x, y));
    return out;
}


bool sameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    if (a.degree != b.degree || a.numSpans != b.numSpans || a.dimh != b.dimh || a.getNumCVs() != b.getNumCVs())
        return false;
    for (int i = 1 - a.degree; i <= a.numSpans + a.degree - 1; ++i)
        if (a.knot(i) != b.knot(i))
            return false;
    for (int i = 0; i < a.getNumCVs(); ++i)
        for (int c = 0; c < a.dimh; ++c)
            if (a.CV(i)[c] != b.CV(i)[c])
                return false;
    return true;
}

// The open samples no stroke's polyline: each is derived from its curve
// when first asked for, as a stroke read from a file gets it, ends on the
// curve's ends and lies on the curve; the operator's evaluation then keeps
// the drawing's curve to the bit (no fit of the samples made afresh). Undone
// and redone, the open's strokes come back with the same polylines.
TEST_F(ManyEntities, AnOpenSamplesNoPolylineAndEachStrokeDerivesItsOwnWhenAsked)
{
    if (!started())
        return;
    xtest::VectorPage p;
    ASSERT_TRUE(import(p, everyKind(dir)));
    // Lines 2, arcs 2, circles 2, polylines 2, the block's two twice.
    std::vector<kr::vector<krLinear::Point2>> derived;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "opened" : "undone and redone");
        std::vector<Made> made = madeStrokes(lastPage(p));
        ASSERT_EQ(made.size(), 12u);
        int sampled = 0;
        for (const Made& m : made) {
            ASSERT_NE(m.op, nullptr);
            ASSERT_NE(m.op->getTess(), nullptr);
            sampled += m.op->getTess()->isInitialized();
        }
        if (round == 0)
            EXPECT_EQ(sampled, 0);
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE("stroke " + std::to_string(i));
            const krNUX::nuxCompactSpline drawn = made[i].curve->getSpline();
            kr::vector<krLinear::Point2> vertices;
            made[i].op->getTess()->getVertices(vertices);
            ASSERT_EQ(vertices.size(), 256);
            if (round == 0)
                derived.push_back(vertices);
            else
                EXPECT_TRUE(vertices == derived[i]);
            double lo = 0, hi = 0;
            drawn.getDomain(lo, hi);
            for (int k : {0, 1, 100, 254, 255}) {
                krLinear::Point on;
                const double t = made[i].curve->project(krLinear::Point(vertices[k][0], vertices[k][1], 0.0));
                ASSERT_TRUE(made[i].curve->evalPoint(t, on));
                EXPECT_NEAR(on[0], vertices[k][0], 1e-9) << k;
                EXPECT_NEAR(on[1], vertices[k][1], 1e-9) << k;
            }
            krLinear::Point a, b;
            ASSERT_TRUE(made[i].curve->evalPoint(lo, a));
            ASSERT_TRUE(made[i].curve->evalPoint(hi, b));
            EXPECT_NEAR(vertices[0][0], a[0], 1e-12);
            EXPECT_NEAR(vertices[0][1], a[1], 1e-12);
            EXPECT_NEAR(vertices[255][0], b[0], 1e-12);
            EXPECT_NEAR(vertices[255][1], b[1], 1e-12);
            made[i].op->evaluate(nullptr);
            EXPECT_TRUE(sameSpline(made[i].curve->getSpline(), drawn));
        }
        if (round == 0) {
            ASSERT_TRUE(p.undo());
            EXPECT_EQ(strokesOf(lastPage(p)), 0);
            ASSERT_TRUE(p.redo());
        }
    }
}

// Strokes made without their polylines paint the pixels of the same
// strokes made with their 256 samples given, as the open made them before,
// and are read back from their saved files the same (curves, polylines):
// every kind of curve, on a page of the drawing's size; asking for the
// polylines and evaluating the strokes afterwards changes no pixel.
TEST_F(ManyEntities, StrokesLeftToDeriveTheirPolylinesPaintThePixelsOfStrokesGivenThem)
{
    if (!started())
        return;
    xtest::VectorPage opened;
    ASSERT_TRUE(import(opened, everyKind(dir)));
    int w = 0, h = 0;
    ASSERT_TRUE(illustrationCanvasSizeOf(opened.doc.get(), w, h));
    struct Curve {
        krNUX::nuxCompactSpline spline;
        float colour[4];
    };
    std::vector<Curve> curves;
    for (const Made& m : madeStrokes(lastPage(opened))) {
        VectorStrokeFacts facts;
        ASSERT_TRUE(vectorStrokeFacts(m.layer, m.stroke, facts));
        curves.push_back({m.curve->getSpline(), {}});
        std::copy(facts.colour, facts.colour + 4, curves.back().colour);
    }
    ASSERT_EQ(curves.size(), 12u);
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<std::string> saved;
    uint64_t layerId = 0;
    std::vector<kr::vector<krLinear::Point2>> asked;
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "polylines given" : "polylines derived");
        xtest::VectorPage p;
        epKernel::Transaction* t = p.start("size");
        p.doc->setSize(w, h);
        p.end(t);
        Layer* layer = Layer::getLayer(p.layer("strokes"));
        t = p.start("strokes");
        {
            VectorLayer::StrokeBatch batch;
            for (const Curve& c : curves) {
                kr::vector<krLinear::Point2> polyline;
                if (given)
                    ImportCurvesVisitor::getInputPolyline(c.spline, polyline);
                epKernel::Entity* s = vectorLayerCreatePenStroke(layer, c.spline, polyline, c.colour);
                ASSERT_NE(s, nullptr);
                // The curve is what the given samples stand for.
                if (given)
                    epCommonModel::KCurveOperator::getCurveOperator(VectorStroke::getAsVectorStroke(s)->getNurbsCurve())
                        ->tessellationDerived();
            }
        }
        p.end(t);
        std::vector<uint32_t> painted = strokePixels(layer, w, h);
        ASSERT_EQ(painted.size(), size_t(w) * size_t(h));
        size_t inked = 0;
        for (uint32_t px : painted)
            inked += (px >> 24) != 0;
        EXPECT_GT(inked, painted.size() / 50) << w << " x " << h;
        saved.push_back(dir + (given ? "/given.ils" : "/derived.ils"));
        p.doc->setFilename(krString::IString(saved.back().c_str(), krString::UTF8Encoding));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
        EXPECT_TRUE(layerId == 0 || layerId == layer->getId());
        layerId = layer->getId();
        if (!given) {
            t = p.start("asked");
            for (const Made& m : madeStrokes(p.root)) {
                kr::vector<krLinear::Point2> vertices;
                m.op->getTess()->getVertices(vertices);
                EXPECT_EQ(vertices.size(), 256);
                asked.push_back(vertices);
                m.op->evaluate(nullptr);
            }
            p.end(t);
            EXPECT_EQ(strokePixels(layer, w, h), painted);
        }
        pixels.push_back(std::move(painted));
    }
    size_t differ = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i)
        differ += pixels[0][i] != pixels[1][i];
    EXPECT_EQ(differ, 0u);

    struct Read {
        std::vector<krNUX::nuxCompactSpline> curves;
        std::vector<kr::vector<krLinear::Point2>> polylines;
    };
    std::vector<Read> read;
    for (const std::string& path : saved) {
        SCOPED_TRACE(path);
        xtest::VectorPage again;
        dmtest::Reopened opened(path);
        ASSERT_NE(opened.illustration, nullptr);
        auto* layer = VectorLayer::getAsVectorLayer(opened.doc->getGroup(epKernel::EntityKey(layerId)));
        ASSERT_NE(layer, nullptr);
        Read r;
        kr::vector<epKernel::Entity*> strokes;
        layer->getAllVectorStrokes(strokes);
        for (epKernel::Entity* e : strokes) {
            epCommonModel::NurbsCurve* curve = VectorStroke::getAsVectorStroke(e)->getNurbsCurve();
            r.curves.push_back(curve->getSpline());
            r.polylines.emplace_back();
            layer->getKCurveOper(curve)->getTess()->getVertices(r.polylines.back());
        }
        ASSERT_EQ(r.curves.size(), curves.size());
        read.push_back(std::move(r));
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        EXPECT_TRUE(sameSpline(read[0].curves[i], curves[i].spline)) << i;
        EXPECT_TRUE(sameSpline(read[1].curves[i], curves[i].spline)) << i;
        // A stroke's polyline derived on the page is the one it is read back with.
        EXPECT_TRUE(read[0].polylines[i] == read[1].polylines[i]) << i;
        EXPECT_TRUE(asked.size() == curves.size() && read[1].polylines[i] == asked[i]) << i;
    }
}

}  // namespace manyentities
