// Long curves from a drawing file: a polyline of many vertices becomes its
// stroke's spline in work that grows with its vertices, and every kind of
// curve keeps the spline it made before the raise and the knot joins
// walked the knots once.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "BridgeRuntime.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/SplineRaise.h"
#include "Components/NurbsKernel/C/curves/nux_degree.h"
#include "Components/NurbsKernel/C/curves/nux_flags.h"
#include "Components/NurbsKernel/C/interface/nux_nuxi.h"
#include "Components/NurbsKernel/C/objects/nux_object.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace longcurves {

using epDWG::DWGCurveImporter;
using namespace epIllustration;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

struct LongCurves : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-long-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override
    {
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The entities saved as a drawing file named `name`, and the model
    // space page the importer reads of it (kept with its importer).
    struct Read {
        std::unique_ptr<DWGCurveImporter> importer;
        kr::Reference<PageInfo> page;
    };
    Read pageOf(const std::vector<KtDbEntity*>& entities, const char* name)
    {
        const std::string path = dir + "/" + name;
        {
            KtDbDatabase db;
            for (KtDbEntity* e : entities) {
                e->setLayer(db.layerZeroId());
                KtDbObjectId id;
                EXPECT_EQ(db.appendToModelSpace(e, id), Ostd::eOk);
            }
            EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
        }
        Read read{std::make_unique<DWGCurveImporter>(u16(path), true, kr::vector<KtDbObjectId>{}), {}};
        EXPECT_EQ(read.importer->getPageInfo(u16("Model"), read.page), Ostd::eOk);
        return read;
    }

    // The entities saved as a drawing file, read back by the importer and
    // made, record by record, the splines the strokes are made from.
    std::vector<krNUX::nuxCompactSpline> open(const std::vector<KtDbEntity*>& entities)
    {
        std::vector<krNUX::nuxCompactSpline> out;
        const Read read = pageOf(entities, "long.dxf");
        const kr::Reference<PageInfo>& page = read.page;
        if (!page)
            return out;
        testing::internal::CaptureStdout();
        ImportCurvesVisitor visitor;
        for (int l = 0; l < page->getLayerInfoNum(); ++l)
            for (int c = 0; c < page->getLayerInfo(l)->getCurveInfoNum(); ++c) {
                krNUX::nuxCompactSpline s;
                EXPECT_TRUE(visitor.getSpline(page->getLayerInfo(l)->getCurveInfo(c), s));
                out.push_back(s);
            }
        testing::internal::GetCapturedStdout();
        return out;
    }

    // The records' splines as the importer makes them, before the raise.
    std::vector<krNUX::nuxCompactSpline> records(const std::vector<KtDbEntity*>& entities)
    {
        std::vector<krNUX::nuxCompactSpline> out;
        const Read read = pageOf(entities, "records.dxf");
        const kr::Reference<PageInfo>& page = read.page;
        if (!page)
            return out;
        for (int l = 0; l < page->getLayerInfoNum(); ++l)
            for (int c = 0; c < page->getLayerInfo(l)->getCurveInfoNum(); ++c) {
                krNUX::nuxCompactSpline s;
                EXPECT_TRUE(page->getLayerInfo(l)->getCurveInfo(c)->generateSpline(s));
                out.push_back(s);
            }
        return out;
    }

    std::string dir;
};

// A wavy outline of n vertices, no two alike; every bulgeEvery-th segment
// bends (0: none).
KtDbPolyline* outline(int n, bool closed, int bulgeEvery = 0)
{
    auto* p = new KtDbPolyline;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        const double r = 100 + 3 * std::sin(40 * a);
        p->vertices.push_back({{r * std::cos(a), r * std::sin(a)}, bulgeEvery && i % bulgeEvery == 0 ? 0.3 : 0.0});
    }
    p->closed = closed;
    return p;
}

// A 64-bit FNV-1a digest of a spline's counts, knots and control points,
// bit for bit.
uint64_t digest(const krNUX::nuxCompactSpline& s)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    const int32_t counts[] = {s.numSpans, s.degree, s.form, s.dim, s.rational ? 1 : 0};
    add(counts, sizeof counts);
    for (int i = -s.degree; i <= s.numSpans + s.degree; ++i) {
        const double k = s.knot(i);
        add(&k, sizeof k);
    }
    for (int j = 0; j < s.getNumCVs(); ++j)
        add(s.CV(j), sizeof(double) * static_cast<size_t>(s.dimh));
    return h;
}

// The splines each drawing made when the degree raise looked up every
// control point's span from the first knot and the knot joins searched the
// whole line for each knot: the walks that replaced them make the same bits.
TEST_F(LongCurves, EveryKindKeepsItsSplineBitForBit)
{
    struct Case {
        const char* what;
        std::vector<KtDbEntity*> (*build)();
        std::vector<uint64_t> want;
    };
    const Case cases[] = {
        {"two vertices",
         [] {
             auto* p = new KtDbPolyline;
             p->addVertexAt(0, {0, 0});
             p->addVertexAt(1, {7, 3});
             return std::vector<KtDbEntity*>{p};
         },
         {131740097277924683ull}},
        {"repeated vertices",
         [] {
             auto* p = new KtDbPolyline;
             for (KtGePoint2d v : {KtGePoint2d{0, 0}, KtGePoint2d{4, 0}, KtGePoint2d{4, 0}, KtGePoint2d{4, 3},
                                   KtGePoint2d{4, 3}, KtGePoint2d{4, 3}, KtGePoint2d{0, 5}})
                 p->addVertexAt(p->numVerts(), v);
             return std::vector<KtDbEntity*>{p};
         },
         {14562201709330360270ull}},
        {"closed square",
         [] {
             auto* p = new KtDbPolyline;
             for (KtGePoint2d v : {KtGePoint2d{0, 0}, KtGePoint2d{4, 0}, KtGePoint2d{4, 4}, KtGePoint2d{0, 4}})
                 p->addVertexAt(p->numVerts(), v);
             p->closed = true;
             return std::vector<KtDbEntity*>{p};
         },
         {1852891397096080621ull}},
        {"bulges, open and closed",
         [] {
             auto* p = new KtDbPolyline;
             p->addVertexAt(0, {0, 0});
             p->addVertexAt(1, {4, 0}, 1.0);
             p->addVertexAt(2, {4, 3});
             p->addVertexAt(3, {0, 5}, -0.4);
             auto* q = new KtDbPolyline;
             q->addVertexAt(0, {0, 0}, 0.5);
             q->addVertexAt(1, {4, 0});
             q->addVertexAt(2, {4, 4}, -0.2);
             q->closed = true;
             return std::vector<KtDbEntity*>{p, q};
         },
         {2962702631256736037ull, 15192592961496226772ull}},
        {"long outlines",
         [] { return std::vector<KtDbEntity*>{outline(500, false), outline(500, true), outline(300, true, 7)}; },
         {16566291744598449449ull, 3087945264153679481ull, 15128011401632848749ull}},
        {"polylines of vertices",
         [] {
             auto* flat = new KtDb2dPolyline;
             flat->vertices = {{{0, 0, 0}, 0.0, 0}, {{3, 1, 0}, 0.6, 0}, {{5, 4, 0}, 0.0, 0}, {{1, 6, 0}, 0.0, 0}};
             flat->closed = true;
             auto* space = new KtDb3dPolyline;
             for (int i = 0; i < 50; ++i)
                 space->vertices.push_back({{double(i), std::sin(i * 0.3), 0.1 * i}, 0, 0});
             return std::vector<KtDbEntity*>{flat, space};
         },
         {15781778386032504841ull, 6845173192011556732ull}},
        {"bulges: tiny, through its start midway, of vertices",
         [] {
             auto* tiny = new KtDbPolyline;
             tiny->addVertexAt(0, {0, 0}, 0.4);
             tiny->addVertexAt(1, {0.002, 0});
             tiny->addVertexAt(2, {0.002, 0.001}, -1.0);
             tiny->addVertexAt(3, {0.0005, 0.0015});
             auto* eight = new KtDbPolyline;
             for (KtGePoint2d v : {KtGePoint2d{0, 0}, KtGePoint2d{4, 0}, KtGePoint2d{4, 4}, KtGePoint2d{0, 0},
                                   KtGePoint2d{-4, 0}, KtGePoint2d{-4, -4}})
                 eight->addVertexAt(eight->numVerts(), v, 0.25);
             eight->closed = true;
             auto* verts = new KtDb2dPolyline;
             for (int i = 0; i < 40; ++i)
                 verts->vertices.push_back({{std::cos(i * 0.15) * 9, std::sin(i * 0.15) * 9, 0}, i % 2 ? -0.3 : 0.0, 0});
             return std::vector<KtDbEntity*>{tiny, eight, verts};
         },
         // The polyline of vertices is open: it once drew its last vertex's
         // bulge as an arc back to its first (822096937251169040).
         {3727418085238305636ull, 3634186390954415775ull, 4120267002810053422ull}},
        {"lines, arcs and low splines",
         [] {
             return std::vector<KtDbEntity*>{
                 new KtDbLine({0, 0, 0}, {10, 5, 0}),
                 new KtDbArc({1, 2, 0}, {0, 0, 1}, 3, 0.2, 2.5),
                 new KtDbSpline(2, false, false, false, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {6, 1, 0}},
                                {0, 0, 0, 1, 1, 2, 2, 2}, {}),
                 new KtDbSpline(1, false, false, false, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}},
                                {0, 0, 1, 2.5, 3, 3}, {})};
         },
         {6894219639315524323ull, 3480410360878968033ull, 5694275929980641777ull, 2173901339038585104ull}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<krNUX::nuxCompactSpline> made = open(k.build());
        ASSERT_EQ(made.size(), k.want.size());
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_GE(made[i].degree, 3);
            EXPECT_EQ(digest(made[i]), k.want[i]) << "curve " << i << " (" << made[i].numSpans << " spans)";
        }
    }
}

// The degree raise and the knot joins walk the knots a bounded number of
// times: the raise steps over each knot node at most twice a raise, the
// joins compare each knot pointer a few times per halving of the line.
TEST_F(LongCurves, ALongPolylineOpensInWorkThatGrowsWithItsVertices)
{
    for (const int n : {2000, 40000}) {
        SCOPED_TRACE(n);
        const uint64_t raise0 = nux_bs_deg_up_steps(), store0 = NUXI_knotStoreSteps();
        const std::vector<krNUX::nuxCompactSpline> made = open({outline(n, true)});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].degree, 3);
        EXPECT_EQ(made[0].numSpans, 3 * n - 2);
        const uint64_t raise = nux_bs_deg_up_steps() - raise0, store = NUXI_knotStoreSteps() - store0;
        // Raised twice, 1 to 2 and 2 to 3, over at most 3n + 4 knot nodes.
        EXPECT_LE(raise, 4u * (3u * n + 4u));
        const double knots = 3.0 * n + 8;
        EXPECT_LE(static_cast<double>(store), 16.0 * knots * std::log2(knots));
    }
}

// A polyline with arcs among its lines is joined piece by piece: each join
// settles the form and box from the appended piece, not the whole spline,
// and finds its junction near the end. Open and closed, arcs every few
// segments and on every one, light and of vertices.
TEST_F(LongCurves, ABulgedPolylineOpensInWorkThatGrowsWithItsVertices)
{
    struct Case {
        bool closed;
        int bulgeEvery;
        int n;
        bool ofVertices;
    };
    const Case cases[] = {{false, 3, 2000, false},
                          {false, 3, 40000, false},
                          {true, 1, 2000, false},
                          {true, 1, 10000, false},
                          {true, 2, 10000, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.n << (k.closed ? " closed" : " open") << ", arc every " << k.bulgeEvery
                                        << (k.ofVertices ? ", of vertices" : ""));
        KtDbPolyline* light = outline(k.n, k.closed, k.bulgeEvery);
        KtDbEntity* entity = light;
        if (k.ofVertices) {
            auto* p = new KtDb2dPolyline;
            for (const auto& v : light->vertices)
                p->vertices.push_back({{v.point.x, v.point.y, 0}, v.bulge, 0});
            p->closed = k.closed;
            delete light;
            entity = p;
        }
        const uint64_t form0 = nux_form_steps();
        const std::vector<krNUX::nuxCompactSpline> made = open({entity});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].degree, 3);
        EXPECT_GE(made[0].numSpans, k.n - 1);
        const uint64_t form = nux_form_steps() - form0;
        // About ten steps a vertex: a few walks over the finished spline and each piece.
        EXPECT_LE(form, 32u * static_cast<uint64_t>(k.n)) << made[0].numSpans << " spans";
    }
}

// The raise a piece at a time against the kernel's raise of the whole, bit
// for bit: polylines light, of vertices and in space, open and closed, with
// arcs here and there or everywhere (the pieces' cuts fall between lines,
// between arcs and between the two), cut into pieces from one span up.
// KR_RAISE_SEEDS=N adds N random drawings.
TEST_F(LongCurves, ThePieceByPieceRaiseMakesTheWholeRaisesBits)
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / 9007199254740992.0;
    };
    auto drawing = [&](int n, bool closed, double arcs, int kind) -> KtDbEntity* {
        std::vector<std::pair<KtGePoint3d, double>> v;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n, r = 100 + 20 * next();
            const double bulge = next() < arcs ? (next() < 0.5 ? -1 : 1) * (0.01 + next()) : 0.0;
            v.push_back({{r * std::cos(a), r * std::sin(a), kind == 2 ? 10 * next() : 0.0}, bulge});
        }
        if (kind == 0) {
            auto* p = new KtDbPolyline;
            for (const auto& x : v)
                p->vertices.push_back({{x.first.x, x.first.y}, x.second});
            p->closed = closed;
            return p;
        }
        if (kind == 1) {
            auto* p = new KtDb2dPolyline;
            for (const auto& x : v)
                p->vertices.push_back({x.first, x.second, 0});
            p->closed = closed;
            return p;
        }
        auto* p = new KtDb3dPolyline;
        for (const auto& x : v)
            p->vertices.push_back({x.first, 0, 0});
        p->closed = closed;
        return p;
    };
    std::vector<KtDbEntity*> entities;
    for (int kind = 0; kind < 3; ++kind)
        for (const bool closed : {false, true})
            for (const double arcs : {0.0, 0.2, 1.0})
                if (kind != 2 || arcs == 0.0)
                    entities.push_back(drawing(kind == 2 ? 60 : 90, closed, arcs, kind));
    entities.push_back(outline(200, true, 2));
    entities.push_back(outline(200, false, 5));
    // Vertices a few hundredths apart: the ends that tell the form reach
    // far in.
    entities.push_back(outline(12000, true));
    entities.push_back(outline(12000, true, 2));
    if (const char* deep = std::getenv("KR_RAISE_SEEDS"))
        for (int k = 0, seeds = std::atoi(deep); k < seeds; ++k)
            entities.push_back(drawing(3 + int(next() * 2000), next() < 0.5, next() < 0.3 ? 0.0 : next(), int(next() * 3)));
    const std::vector<krNUX::nuxCompactSpline> made = records(entities);
    ASSERT_EQ(made.size(), entities.size());
    int cut = 0;
    for (size_t c = 0; c < made.size(); ++c) {
        krNUX::nuxCompactSpline whole = made[c];
        krNUX::raiseDegree(whole, 3);
        ASSERT_EQ(whole.degree, 3) << "curve " << c;
        for (const int piece : {1, 2, 3, 7, 40, kRaisePieceSpans}) {
            krNUX::nuxCompactSpline pieces = made[c];
            cut += raiseDegreeInPieces(pieces, 3, piece) > 1;
            EXPECT_EQ(digest(pieces), digest(whole))
                << "curve " << c << " of degree " << made[c].degree << " and " << made[c].numSpans << " spans, pieces of "
                << piece << " spans: " << pieces.numSpans << " spans, form " << pieces.form << " against "
                << whole.numSpans << ", form " << whole.form;
        }
    }
    EXPECT_GT(cut, 50);
}

// The projection onto a viewport's plane done on the spline's own points
// against the kernel's projection of its chain of nodes, bit for bit: every
// kind of record, rational and not, in the plane and out of it, onto the
// page's plane and onto tilted ones off the origin; splines in the plane's
// two coordinates too. A weight the projection cannot keep goes the
// kernel's road.
TEST_F(LongCurves, TheProjectionOntoAPlaneMakesTheKernelsBits)
{
    std::vector<krNUX::nuxCompactSpline> splines = records(
        {new KtDbLine({0, 0, 0}, {10, 5, 0}), new KtDbLine({-3, 1.5, 2}, {7, -5, -1.25}),
         new KtDbArc({1, 2, 0}, {0, 0, 1}, 3, 0.2, 2.5), new KtDbArc({1, 2, 4}, {0.3, -0.2, 0.9}, 3.3, 5.5, 1.0),
         new KtDbCircle({12, 18, 0.5}, {0, 0, 1}, 6), new KtDbCircle({-7, 1e4, 3}, {0.6, 0.0, 0.8}, 0.01),
         new KtDbSpline(2, false, false, false, {{0, 0, 0}, {1, 2, 1}, {3, 2, -1}, {4, 0, 0}, {6, 1, 2}},
                        {0, 0, 0, 1, 1, 2, 2, 2}, {}),
         outline(300, true, 7), outline(40, false, 1)});
    ASSERT_EQ(splines.size(), 9u);
    // In the plane's coordinates alone: a rational quadratic and a cubic.
    krNUX::nuxCompactSpline flat(2, 2, 0, 2, true);
    const double flatKnots[] = {0, 0, 0.4, 1, 1};
    const double flatPoints[][3] = {{0, 0, 1}, {1.5, 3, 0.7}, {4, 1, 1.3}, {6, -2, 1}};
    for (int i = -1; i <= 3; ++i)
        flat.knot(i) = flatKnots[i + 1];
    flat.knot(-2) = -0.1, flat.knot(4) = 1.1;
    for (int j = 0; j < 4; ++j)
        std::copy(flatPoints[j], flatPoints[j] + 3, flat.CV(j));
    flat.modified();
    splines.push_back(flat);
    krNUX::nuxCompactSpline cubic(3, 3, 0, 2, false);
    for (int i = -3; i <= 6; ++i)
        cubic.knot(i) = i < 0 ? 0.0 : (i > 3 ? 3.0 : double(i));
    for (int j = 0; j < 6; ++j)
        cubic.CV(j)[0] = 1.5 * j, cubic.CV(j)[1] = std::sin(double(j));
    cubic.modified();
    splines.push_back(cubic);
    // A weight of zero, and knots the kernel joins (a hair apart): its road.
    krNUX::nuxCompactSpline zero = flat;
    zero.CV(1)[2] = 0.0;
    zero.modified();
    splines.push_back(zero);
    krNUX::nuxCompactSpline close = cubic;
    close.knot(1) = 1.0, close.knot(2) = 1.0 + 1e-12;
    close.modified();
    splines.push_back(close);
    struct Plane {
        krLinear::Point point;
        krLinear::Normal normal;
    };
    const Plane planes[] = {{{0, 0, 0}, {0, 0, 1}},
                            {{0, 0, -2.5}, {0, 0, 1}},
                            {{1, 2, 3}, {0.48, 0.6, 0.64}},
                            {{-40, 7.25, 1e3}, {-0.6, 0.0, 0.8}}};
    int projected = 0;
    for (size_t c = 0; c < splines.size(); ++c)
        for (size_t k = 0; k < std::size(planes); ++k) {
            SCOPED_TRACE(testing::Message() << "spline " << c << ", plane " << k);
            krNUX::nuxCompactSpline kernel = splines[c];
            nux_spline* bs = kernel.toNUX();
            ASSERT_NE(bs, nullptr);
            const double P[3] = {planes[k].point[0], planes[k].point[1], planes[k].point[2]};
            const double N[3] = {planes[k].normal[0], planes[k].normal[1], planes[k].normal[2]};
            const bool kernelDone = nux_project(bs, P, N) == 0;
            if (kernelDone)
                kernel = bs;
            nux_delete(&bs);
            krNUX::nuxCompactSpline own = splines[c];
            EXPECT_EQ(ImportCurvesVisitor::projectOntoPlane(own, planes[k].point, planes[k].normal), kernelDone);
            EXPECT_EQ(digest(own), digest(kernel));
            EXPECT_EQ(own.rational, kernel.rational);
            projected += kernelDone && digest(own) != digest(splines[c]);
        }
    // Most projections move the points.
    EXPECT_GT(projected, 30);
}

}  // namespace longcurves
