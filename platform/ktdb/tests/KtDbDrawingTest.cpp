// Drawing content of the stand-in: extended data rules and which curves the
// host calls null.
#include <gtest/gtest.h>

#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The node gets a heap copy of the string, not the pointer passed in: these lists are later
// released with ktutRelRb, and a string literal could not be freed.
resbuf* text(int code, const char* s)
{
    resbuf* rb = ktutNewRb(code);
    rb->resval.rstring = strdup(s);
    return rb;
}

// One list, chain, is tried three times: refused before APP is registered, accepted after, and set
// again with a changed number. Between the calls it stays the caller's to edit and release,
// whatever setXData answers. The line stays open for write throughout, as every call changes it or
// tries to.
TEST(DrawingXData, NeedsARegisteredApplicationAndReplacesItsOwnItems)
{
    KtDbDatabase db;
    KtDbObjectId id;
    ASSERT_EQ(db.appendToModelSpace(new KtDbLine, id), Ostd::eOk);
    KtDbObject* line = nullptr;
    ASSERT_EQ(ktdbOpenObject(line, id, KtDb::kForWrite), Ostd::eOk);

    // Extended data must open with a 1001 group naming its application. A list that starts with a
    // 1000 string is malformed whatever is registered, so it gets its own status and not the one
    // for an unknown name.
    resbuf* first = text(1000, "no application");
    EXPECT_EQ(line->setXData(first), Ostd::eInvalidInput);
    ktutRelRb(first);

    resbuf* chain = text(1001, "APP");
    chain->rbnext = ktutNewRb(1071);
    chain->rbnext->resval.rlong = 7;
    // The list is well formed here and only the name is unknown. The refusal must also store
    // nothing, so the check for emptiness shows that the name is looked up before any item is
    // kept.
    EXPECT_EQ(line->setXData(chain), Ostd::eRegappIdNotFound);
    EXPECT_TRUE(line->xdata().empty());

    for (const char* name : {"APP", "OTHER"}) {
        auto* app = new KtDbRegAppTableRecord;
        app->name = name;
        KtDbObjectId appId;
        ASSERT_EQ(db.addRegApp(app, appId), Ostd::eOk);
    }
    // Names are unique keys in the table. The refused record was not taken over by the database,
    // so the test deletes it; the two records added above belong to the database and must not be
    // deleted here.
    auto* again = new KtDbRegAppTableRecord;
    again->name = "APP";
    KtDbObjectId againId;
    EXPECT_EQ(db.addRegApp(again, againId), Ostd::eDuplicateKey);
    delete again;

    ASSERT_EQ(line->setXData(chain), Ostd::eOk);
    resbuf* other = text(1001, "OTHER");
    other->rbnext = text(1000, "kept");
    ASSERT_EQ(line->setXData(other), Ostd::eOk);
    // Setting APP again touches only APP's own items. Before the call the line holds APP, 7,
    // OTHER, "kept"; afterwards OTHER, "kept", APP, 8. So there are four items and not six, and
    // the replaced group moves to the end.
    chain->rbnext->resval.rlong = 8;
    ASSERT_EQ(line->setXData(chain), Ostd::eOk);
    // Both lists are released before the items are read, so the checks below can only pass if
    // setXData copied the strings and numbers.
    ktutRelRb(chain);
    ktutRelRb(other);

    const auto& items = line->xdata();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "OTHER");
    EXPECT_EQ(items[1].text, "kept");
    EXPECT_EQ(items[2].text, "APP");
    EXPECT_EQ(items[3].integer, 8);
    line->close();
}

TEST(DrawingCurves, NullSplinesAndEllipses)
{
    // A spline needs as many knots as control points plus degree plus one: 4 + 3 + 1 = 8 here.
    // Each null case below spoils one thing only. "one knot short" gives 7, while "degree 0" gives
    // the matching 4 + 0 + 1 = 5, so that the degree alone is at fault. "no span" has the right
    // count and order, but its parameter range has no length.
    const std::vector<KtGePoint3d> four = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1};
    struct SplineCase {
        const char* what;
        KtDbSpline spline;
        bool null;
    } splines[] = {
        {"cubic Bezier", KtDbSpline(3, false, false, false, four, knots, {}), false},
        {"rational with weights", KtDbSpline(3, true, false, false, four, knots, {1, 0.5, 0.5, 1}), false},
        {"rational without weights", KtDbSpline(3, true, false, false, four, knots, {}), true},
        {"a zero weight", KtDbSpline(3, true, false, false, four, knots, {1, 0, 0.5, 1}), true},
        {"one knot short", KtDbSpline(3, false, false, false, four, {0, 0, 0, 0, 1, 1, 1}, {}), true},
        {"falling knots", KtDbSpline(3, false, false, false, four, {0, 0, 0, 0, 1, 0.5, 1, 1}, {}), true},
        {"no span", KtDbSpline(3, false, false, false, four, {0, 0, 0, 0, 0, 0, 0, 0}, {}), true},
        {"degree 0", KtDbSpline(0, false, false, false, four, {0, 1, 2, 3, 4}, {}), true},
    };
    for (const SplineCase& c : splines)
        EXPECT_EQ(c.spline.isNull(), c.null) << c.what;

    // An ellipse needs a ratio above 0 and at most 1, and a major axis that has a length and lies
    // across the normal. In the tilted case (1, 0, 1) · (1, 0, -1) = 1 - 1 = 0, so the axes are
    // square to each other although neither follows a coordinate axis.
    struct EllipseCase {
        const char* what;
        KtGeVector3d normal, major;
        double ratio;
        bool null;
    } ellipses[] = {
        {"flat", {0, 0, 1}, {2, 0, 0}, 0.5, false},
        {"circle", {0, 0, 1}, {2, 0, 0}, 1.0, false},
        {"ratio 0", {0, 0, 1}, {2, 0, 0}, 0.0, true},
        {"ratio above 1", {0, 0, 1}, {2, 0, 0}, 1.5, true},
        {"no major axis", {0, 0, 1}, {0, 0, 0}, 0.5, true},
        {"major along the normal", {0, 0, 1}, {0, 0, 2}, 0.5, true},
        {"major across a tilted normal", {1, 0, 1}, {1, 0, -1}, 0.5, false},
    };
    // Centre and parameter range stay the same for all cases, so a wrong answer points at the
    // normal, the major axis or the ratio.
    for (const EllipseCase& c : ellipses)
        EXPECT_EQ(KtDbEllipse({0, 0, 0}, c.normal, c.major, c.ratio, 0, 1).isNull(), c.null) << c.what;
}

// A drawing may give angles of any size (a fuzzed file's 1e96 degrees once
// kept the box of its arc turning for ever): the box comes at once, that of
// the arc the angles mean, and non-finite angles have none.
TEST(DrawingExtents, ArcsAndEllipsesOfAnyAnglesHaveTheirBoxAtOnce)
{
    // About 1.16e95 radians. At this size neighbouring doubles lie far more than a full turn
    // apart, so adding or taking off 2 pi leaves the value unchanged and a loop that steps by
    // turns cannot end.
    const double pi = 3.14159265358979323846, big = 6.666e96 * pi / 180.0;
    // Both the cosine and the sine of 45 degrees, about 0.7071. The arc from -45 to 45 degrees has
    // its ends at (r2, -r2) and (r2, r2), but reaches x = 1 at angle 0 between them, so a box of
    // the two end points alone would be too narrow.
    const double r2 = std::sqrt(0.5);
    struct Case {
        const char* what;
        double start, end;
        double box[4];  // lo x, lo y, hi x, hi y
    } arcs[] = {
        {"a quarter", 0, pi / 2, {0, 0, 1, 1}},
        {"a quarter five turns on", 10 * pi, 10 * pi + pi / 2, {0, 0, 1, 1}},
        {"a quarter through the start direction", -pi / 4, pi / 4, {r2, -r2, 1, r2}},
    };
    for (const Case& c : arcs) {
        KtGePoint3d lo, hi;
        ASSERT_EQ(KtDbArc({0, 0, 0}, {0, 0, 1}, 1, c.start, c.end).getGeomExtents(lo, hi), Ostd::eOk) << c.what;
        EXPECT_NEAR(lo.x, c.box[0], 1e-4) << c.what;
        EXPECT_NEAR(lo.y, c.box[1], 1e-4) << c.what;
        EXPECT_NEAR(hi.x, c.box[2], 1e-4) << c.what;
        EXPECT_NEAR(hi.y, c.box[3], 1e-4) << c.what;
    }
    // Angles far out: an arc of the circle, its sweep's points spread along
    // it (not all one point, as the far start's rounding would make them).
    const double far[][2] = {{big, 0}, {0, big}, {-big, 3 * pi / 2}};
    // Which piece of the circle such angles mean depends on rounding, so no exact box is expected:
    // it must lie within the unit circle's box and must not shrink to a point.
    for (const auto& a : far) {
        KtGePoint3d lo, hi;
        ASSERT_EQ(KtDbArc({0, 0, 0}, {0, 0, 1}, 1, a[0], a[1]).getGeomExtents(lo, hi), Ostd::eOk)
            << a[0] << ".." << a[1];
        EXPECT_GE(lo.x, -1 - 1e-9);
        EXPECT_GE(lo.y, -1 - 1e-9);
        EXPECT_LE(hi.x, 1 + 1e-9);
        EXPECT_LE(hi.y, 1 + 1e-9);
        EXPECT_GT(std::max(hi.x - lo.x, hi.y - lo.y), 0.01) << a[0] << ".." << a[1];
    }
    KtGePoint3d lo, hi;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // A non-finite angle is tried once as the end and once as the start, since either alone must
    // be enough to refuse the box.
    EXPECT_EQ(KtDbArc({0, 0, 0}, {0, 0, 1}, 1, 0, inf).getGeomExtents(lo, hi), Ostd::eInvalidExtents);
    EXPECT_EQ(KtDbArc({0, 0, 0}, {0, 0, 1}, 1, nan, 1).getGeomExtents(lo, hi), Ostd::eInvalidExtents);

    // The major axis is 2 long on x and the ratio 0.5 makes the minor axis 1 long on y, so the
    // whole ellipse spans -2 to 2 and -1 to 1. One bound on each axis is checked, then that the
    // box has some size.
    ASSERT_EQ(KtDbEllipse({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, big, 0).getGeomExtents(lo, hi), Ostd::eOk);
    EXPECT_GE(lo.x, -2 - 1e-9);
    EXPECT_LE(hi.y, 1 + 1e-9);
    EXPECT_GT(std::max(hi.x - lo.x, hi.y - lo.y), 0.01);
    // Equal parameters are the whole ellipse, as before.
    ASSERT_EQ(KtDbEllipse({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 1, 1).getGeomExtents(lo, hi), Ostd::eOk);
    // The full width is 2 × 2 = 4. Were equal parameters taken as an empty sweep, the width would
    // be 0.
    EXPECT_NEAR(hi.x - lo.x, 4, 1e-4);
    EXPECT_EQ(KtDbEllipse({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, -inf, 0).getGeomExtents(lo, hi),
              Ostd::eInvalidExtents);
}

TEST(DrawingLayouts, ANewDrawingHasModelAndOnePaperLayout)
{
    KtDbDatabase db;
    // The order matters as well as the count: model space comes first, then paper space, and the
    // code below takes the paper block by its index.
    auto blocks = db.blockTableRecords();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], db.modelSpaceId());
    EXPECT_EQ(blocks[1], db.paperSpaceId());
    KtDbBlockTableRecord* paper = nullptr;
    ASSERT_EQ(ktdbOpenObject(paper, blocks[1], KtDb::kForWrite), Ostd::eOk);
    KtDbLayout* layout = nullptr;
    ASSERT_EQ(ktdbOpenObject(layout, paper->getLayoutId(), KtDb::kForWrite), Ostd::eOk);
    EXPECT_FALSE(layout->modelType());
    // Layout names are unique within the drawing, and "Model" already belongs to the model-space
    // layout. After the refusal the same open layout still accepts a free name.
    EXPECT_EQ(layout->setLayoutName("Model"), Ostd::eDuplicateKey);
    EXPECT_EQ(layout->setLayoutName("Sheet"), Ostd::eOk);
    // Initialising twice leaves one viewport.
    KtDbObjectId vp1, vp2;
    ASSERT_EQ(layout->initialize(&vp1), Ostd::eOk);
    ASSERT_EQ(layout->initialize(&vp2), Ostd::eOk);
    EXPECT_EQ(vp1, vp2);
    EXPECT_EQ(paper->entities().size(), 1u);
    layout->close();
    paper->close();
    // A drawing read back has its blocks again.
    std::string text;
    ASSERT_EQ(db.writeDxfText(text, KtDb::kDHL_CURRENT), Ostd::eOk);
    // The text is read into a second database, so the two blocks counted there come from the read.
    // Two and not four also shows that the blocks in the text do not add to a default pair.
    KtDbDatabase read(false);
    ASSERT_EQ(read.readDxfText(text.data(), text.size()), Ostd::eOk);
    EXPECT_EQ(read.blockTableRecords().size(), 2u);
    EXPECT_FALSE(read.modelSpaceId().isNull());
}

}  // namespace

namespace {

// Holds the database of one case together with the helpers that fill it. Entities and blocks are
// handed over as raw pointers and belong to the database once added, so the cases never delete
// them.
struct ExtentsDrawing {
    KtDbDatabase db{true};
    void model(KtDbEntity* e)
    {
        e->setLayer(db.layerZeroId());
        KtDbObjectId id;
        EXPECT_EQ(db.appendToModelSpace(e, id), Ostd::eOk);
    }
    // The cases use the returned pointer only to name the block to into(), which opens the record
    // itself through its object id.
    KtDbBlockTableRecord* block(const char* name)
    {
        auto* b = new KtDbBlockTableRecord;
        b->name = name;
        KtDbObjectId id;
        EXPECT_EQ(db.addUserBlock(b, id), Ostd::eOk);
        return b;
    }
    void into(KtDbBlockTableRecord* block, KtDbEntity* e)
    {
        e->setLayer(db.layerZeroId());
        KtDbBlockTableRecord* b = nullptr;
        ASSERT_EQ(ktdbOpenObject(b, block->objectId(), KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        // The block has to be closed again, because a case may call into() twice on one block, as
        // the self-inserting one does, and each call opens it for write.
        b->close();
    }
};

// The block is referred to by name, not by id or pointer, which lets a block contain an insert of
// itself. The scale is the same on all three axes and the rotation is in radians.
KtDbBlockReference* insertOf(const char* name, KtGePoint3d at, double scale = 1, double rotation = 0)
{
    auto* r = new KtDbBlockReference;
    r->blockName = name;
    r->position = at;
    r->scale = {scale, scale, scale};
    r->rotation = rotation;
    return r;
}

}  // namespace

// Every curve the import reads counts for the model-space box, so that a
// drawing of polylines or inserts alone has a size.
TEST(DrawingExtents, PolylinesAndInsertsCountForTheModelSpaceBox)
{
    constexpr double pi = 3.14159265358979323846;
    struct Case {
        const char* what;
        // Each case is stored as a function that fills a drawing, and the loop below gives it a
        // new one. With a shared drawing the boxes of earlier cases would add to the later ones.
        std::function<void(ExtentsDrawing&)> build;
        KtGePoint3d lo, hi;
    };
    const std::vector<Case> cases = {
        {"light polyline with a half-circle bulge",
         [](ExtentsDrawing& d) {
             auto* p = new KtDbPolyline;
             // A bulge is the tangent of a quarter of the arc's angle: tan(180 / 4) = tan(45
             // degrees) = 1. The half circle has its centre at (1, 0) and radius 1, so the box
             // reaches y = -1 although no vertex lies below 0.
             p->addVertexAt(0, {0, 0}, 1.0);   // counter-clockwise half circle below to (2, 0)
             p->addVertexAt(1, {2, 0});
             p->addVertexAt(2, {2, 3});
             d.model(p);
         },
         {0, -1, 0}, {2, 3, 0}},
        {"2D polyline",
         [](ExtentsDrawing& d) {
             auto* p = new KtDb2dPolyline;
             for (KtGePoint3d v : {KtGePoint3d{-1, 2, 0}, KtGePoint3d{4, 5, 0}, KtGePoint3d{1, -3, 0}}) {
                 KtDbPolylineVertex pv;
                 pv.position = v;
                 p->vertices.push_back(pv);
             }
             d.model(p);
         },
         {-1, -3, 0}, {4, 5, 0}},
        {"insert of a block, moved, scaled and turned",
         [](ExtentsDrawing& d) {
             KtDbBlockTableRecord* b = d.block("B");
             d.into(b, new KtDbLine({0, 0, 0}, {1, 0, 0}));
             // The line's far end goes from (1, 0) to (2, 0) by the scale, to (0, 2) by the
             // quarter turn and to (10, 22) by the move. The box has no width in x, which must
             // still count as a valid box.
             d.model(insertOf("B", {10, 20, 0}, 2, pi / 2));
         },
         {10, 20, 0}, {10, 22, 0}},
        {"nested inserts",
         [](ExtentsDrawing& d) {
             KtDbBlockTableRecord* inner = d.block("Inner");
             d.into(inner, new KtDbCircle({0, 0, 0}, {0, 0, 1}, 1));
             KtDbBlockTableRecord* outer = d.block("Outer");
             d.into(outer, insertOf("Inner", {5, 0, 0}));
             // The transforms apply from the inside out. The circle's centre moves to (5, 0), the
             // outer scale makes that (15, 0) with radius 3, and the outer move gives (15, 10).
             // Hence x runs from 12 to 18 and y from 7 to 13.
             d.model(insertOf("Outer", {0, 10, 0}, 3));
         },
         {12, 7, 0}, {18, 13, 0}},
        {"a block that inserts itself counts its own curves once",
         [](ExtentsDrawing& d) {
             KtDbBlockTableRecord* loop = d.block("Loop");
             d.into(loop, new KtDbLine({0, 0, 0}, {1, 1, 0}));
             // Followed naively, this insert would place the line again at (100, 100), then at
             // (200, 200), without end. The expected box stops at (1, 1), so a block met again
             // inside itself must add nothing.
             d.into(loop, insertOf("Loop", {100, 100, 0}));
             d.model(insertOf("Loop", {0, 0, 0}));
         },
         {0, 0, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        ExtentsDrawing d;
        c.build(d);
        ASSERT_EQ(d.db.updateExt(true), Ostd::eOk) << c.what;
        // The corners are read after updateExt, which works them out from the entities. Only x and
        // y are compared, as all the shapes are flat.
        const KtGePoint3d lo = d.db.extmin(), hi = d.db.extmax();
        EXPECT_NEAR(lo.x, c.lo.x, 1e-4) << c.what;
        EXPECT_NEAR(lo.y, c.lo.y, 1e-4) << c.what;
        EXPECT_NEAR(hi.x, c.hi.x, 1e-4) << c.what;
        EXPECT_NEAR(hi.y, c.hi.y, 1e-4) << c.what;
    }
}

namespace {

// Builds the groups of a spline given by fit points alone: degree 3 in group 71, no knots (72), no
// control points (73) and the number of fit points (74). A null direction leaves its tangent group
// out altogether.
KtDbDxfGroups splineTags(const std::vector<KtGePoint3d>& fit, const KtGeVector3d* start, const KtGeVector3d* end,
                         int flags = 8)
{
    KtDbDxfGroups t = {{100, "AcDbSpline"}, {70, std::to_string(flags)}, {71, "3"}, {72, "0"}, {73, "0"},
                       {74, std::to_string(fit.size())}};
    // DXF spreads a point over three groups ten apart, so fit points use 11, 21 and 31 and the
    // start tangent 12, 22 and 32.
    auto add = [&t](int code, double x, double y, double z) {
        t.emplace_back(code, std::to_string(x));
        t.emplace_back(code + 10, std::to_string(y));
        t.emplace_back(code + 20, std::to_string(z));
    };
    if (start)
        add(12, start->x, start->y, start->z);
    if (end)
        add(13, end->x, end->y, end->z);
    for (const KtGePoint3d& p : fit)
        add(11, p.x, p.y, p.z);
    return t;
}

}  // namespace

// A spline of fit points alone is the curve through them, leaving along
// the end directions where the drawing gives them.
TEST(DrawingCurves, SplinesOfFitPointsPassThroughThem)
{
    const std::vector<KtGePoint3d> fit = {{0, 0, 0}, {10, 5, 0}, {20, 0, 0}, {30, 8, 0}};
    // One direction has length 1 and the other length 2. The checks compare unit vectors, so only
    // the direction of a tangent is fixed, not its length.
    const KtGeVector3d up{0, 1, 0}, down{0, -2, 0};
    struct Case {
        const char* what;
        const KtGeVector3d *start, *end;
    } cases[] = {{"no tangents", nullptr, nullptr}, {"both tangents", &up, &down}};
    for (const Case& c : cases) {
        KtDbSpline s;
        ASSERT_TRUE(s.dxfInGeometry(splineTags(fit, c.start, c.end))) << c.what;
        ASSERT_FALSE(s.isNull()) << c.what;
        EXPECT_EQ(s.degree, 3) << c.what;
        // Each span a Bezier piece: the fit points are every third control
        // point, at knots of multiplicity three.
        ASSERT_EQ(s.controlPoints.size(), 3 * (fit.size() - 1) + 1) << c.what;
        // Four fit points make three spans and 3 × 3 + 1 = 10 control points, so the fit points
        // sit at indices 0, 3, 6 and 9.
        for (size_t i = 0; i < fit.size(); ++i) {
            EXPECT_NEAR(s.controlPoints[3 * i].x, fit[i].x, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(s.controlPoints[3 * i].y, fit[i].y, 1e-9) << c.what << " " << i;
        }
        // C1 at each inner fit point: the handles on both sides are in line.
        for (size_t i = 1; i + 1 < fit.size(); ++i) {
            // A cross product of zero puts the two handles on one line, but that would also hold
            // for a curve that turns straight back. The positive dot product rules this out. All
            // points have z = 0, so the z part of the cross product is enough.
            const KtGeVector3d a = s.controlPoints[3 * i] - s.controlPoints[3 * i - 1];
            const KtGeVector3d b = s.controlPoints[3 * i + 1] - s.controlPoints[3 * i];
            EXPECT_NEAR(a.x * b.y - a.y * b.x, 0.0, 1e-9) << c.what;
            EXPECT_GT(a.dotProduct(b), 0.0) << c.what;
        }
        if (c.start) {
            const KtGeVector3d first = (s.controlPoints[1] - s.controlPoints[0]).normal();
            const KtGeVector3d last = (s.controlPoints.back() - s.controlPoints[s.controlPoints.size() - 2]).normal();
            EXPECT_NEAR(first.y, 1.0, 1e-9);
            EXPECT_NEAR(last.y, -1.0, 1e-9);
        }
    }
    // Fewer than two distinct points make no curve: the entity is left out.
    KtDbSpline one;
    // Two fit points are given but they coincide, so a check of the count in group 74 alone would
    // not catch this.
    EXPECT_FALSE(one.dxfInGeometry(splineTags({{1, 1, 0}, {1, 1, 0}}, nullptr, nullptr)));
}
