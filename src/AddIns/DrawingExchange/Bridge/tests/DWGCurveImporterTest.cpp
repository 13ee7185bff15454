// The curve importer on drawings made by ezdxf and on drawings built here:
// which layouts become pages, which layers records, how viewports, blocks,
// colours, splines and polylines come in, and where a page is placed.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "BridgeRuntime.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace importtest {

using namespace epIllustration;
using epDWG::DWGCurveImporter;

// Checks the way from a drawing to page, layer and curve records, and further through the file
// translator into an illustration and back out. Drawings come from the Drawing builder, which the
// importer reads in memory, or from ezdxf scripts, whose printed numbers serve as an independent
// reference. The Runtime fixture starts the translator's runtime and lends a scratch folder; Roads
// adds the dropping of the importer that the translator shares between its instances. Most tests
// ask the importer for a page by layout name, find a layer in it and cast its curve data to the
// kind they expect. The later tests drive a filter: options are filled from a file, then an import
// or export runs with a context that carries the document and the error.
constexpr double kPi = 3.14159265358979323846;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
// The pointer is tested first because a std::string cannot be built from a null one.
std::string u8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

bool haveEzdxf()
{
    // The interpreter is tried once a process and the answer kept, so the tests that need ezdxf
    // share one start of Python. Where it is missing they skip, or skip the part that compares
    // with it.
    static const bool have = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
    return have;
}

// Runs a Python script with ezdxf imported and `out` the given path; its
// standard output.
std::string python(const std::string& body, const std::string& out)
{
    char name[] = "/tmp/kr-import-py-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return "";
    {
        std::ofstream s(name);
        // The common head makes `out` the first argument. A body that needs a second path reads
        // sys.argv[2], which its caller slips in through the `out` parameter.
        s << "import sys, math, ezdxf\nfrom ezdxf.math import OCS, Vec3\nout = sys.argv[1]\n" << body << "\n";
    }
    ::close(fd);
    std::string all;
    // Error output is joined to standard output, so a Python traceback ends up in the returned
    // text and in the failure message below.
    if (FILE* p = popen(("/usr/bin/python3 '" + std::string(name) + "' '" + out + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            all.append(buf, n);
        // A script that fails marks the test as failed but its text is still returned. Callers
        // that index into the numbers therefore assert their count first.
        EXPECT_EQ(pclose(p), 0) << all;
    }
    std::remove(name);
    return all;
}

// Reads numbers parted by white space and stops at the first word that is not one. A traceback
// therefore yields a short list, which the callers' count checks catch.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    std::istringstream is(text);
    for (double v; is >> v;)
        out.push_back(v);
    return out;
}

// The fixture most tests here run on. GoogleTest makes a new one for each test, so no test sees
// another's files. The folder goes in the destructor, which runs after TearDown has stopped the
// runtime.
struct Runtime : bridgetest::BridgeRuntime {
    std::string file(const char* name)
    {
        // The folder is made on the first request, so tests that work in memory touch no disk.
        // Later calls give paths in the same folder, and the same name gives the same path.
        if (dir.empty()) {
            char t[] = "/tmp/kr-import-XXXXXX";
            dir = mkdtemp(t);
        }
        return dir + "/" + name;
    }
    ~Runtime() override
    {
        // An empty name means that no folder was made, and then there is nothing to remove.
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

// Finds the first layer record of that name, or null when the page has none. The pointer is
// borrowed from the page, so the caller keeps its page reference while using it.
LayerInfo* layerNamed(PageInfo* page, const char* name)
{
    for (int i = 0; i < page->getLayerInfoNum(); ++i)
        if (u8(page->getLayerInfo(i)->getName()) == name)
            return page->getLayerInfo(i);
    return nullptr;
}

// Takes a point in the curve's own coordinates to the page by the record's matrix. The point
// stands on the left, as a row, which is the order convertMatrix has to produce.
krLinear::Point placed(const CurveInfo* c, const krLinear::Point& p)
{
    return p * c->getMatrix();
}

// The tolerance is absolute and holds for x, y and z separately, not for the distance between the
// points.
void expectNear(const krLinear::Point& a, const krLinear::Point& b, double tol = 1e-9)
{
    EXPECT_NEAR(a[0], b[0], tol);
    EXPECT_NEAR(a[1], b[1], tol);
    EXPECT_NEAR(a[2], b[2], tol);
}

// A drawing built here, with layers and its entities; imported through the
// importer made on it.
struct Drawing {
    // Deleted by ~Drawing, which is why copying is barred. The tests pass false as the importer's
    // second argument and declare the importer after the drawing, so the importer is gone before
    // the database is.
    KtDbDatabase* db = new KtDbDatabase(true);
    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() { delete db; }
    // Adds a layer and returns its id, which the tests use to place entities, to filter layers and
    // to freeze one in a viewport. The flags stand in the order off, locked, dependent.
    KtDbObjectId layer(const char* name, int colour, bool off = false, bool locked = false, bool dependent = false)
    {
        auto* l = new KtDbLayerTableRecord;
        l->name = name;
        l->colorIndex = colour;
        l->isOff = off;
        l->isLocked = locked;
        l->isDependent = dependent;
        KtDbObjectId id;
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_EQ(db->addLayer(l, id), Ostd::eOk);
        return id;
    }
    // Puts the entity on the layer and appends it to model space. The id returned is what the
    // tests compare with the handles and parents of the records made from it.
    KtDbObjectId model(KtDbEntity* e, const KtDbObjectId& layer)
    {
        e->setLayer(layer);
        KtDbObjectId id;
        EXPECT_EQ(db->appendToModelSpace(e, id), Ostd::eOk);
        return id;
    }
    // Appends to a block through a pointer opened for writing, and closes it so that the next call
    // can open the block again. Unlike model(), it sets no layer: the caller gives the entity one
    // first.
    void into(KtDbBlockTableRecord* block, KtDbEntity* e)
    {
        KtDbBlockTableRecord* b = nullptr;
        ASSERT_EQ(ktdbOpenObject(b, block->objectId(), KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        b->close();
    }
    // The record belongs to the database once it is added, yet the pointer is returned so that a
    // test can still set the block's base point or mark it external.
    KtDbBlockTableRecord* block(const char* name)
    {
        auto* b = new KtDbBlockTableRecord;
        b->name = name;
        KtDbObjectId id;
        EXPECT_EQ(db->addUserBlock(b, id), Ostd::eOk);
        return b;
    }
    // Finds the first layout that is not model space by going through the block table. A block
    // with no layout of its own, as one made by block(), gives null for it and is passed over.
    // Null comes back if there is no paper layout.
    KtDbLayout* paperLayout()
    {
        for (const KtDbObjectId& b : db->blockTableRecords()) {
            auto* btr = static_cast<KtDbBlockTableRecord*>(db->objectAt(b.handle()));
            auto* l = static_cast<KtDbLayout*>(db->objectAt(btr->getLayoutId().handle()));
            if (l && !l->modelType())
                return l;
        }
        return nullptr;
    }
    KtDbBlockTableRecord* paperBlock()
    {
        return static_cast<KtDbBlockTableRecord*>(db->objectAt(paperLayout()->getBlockTableRecordId().handle()));
    }
    // Appends to the paper layout's block in the same open, append and close steps as into(). The
    // order of calls matters for viewports, since the first one in the block stands for the paper.
    void paper(KtDbEntity* e)
    {
        KtDbBlockTableRecord* b = nullptr;
        ASSERT_EQ(ktdbOpenObject(b, paperLayout()->getBlockTableRecordId(), KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        b->close();
    }
};

// ---- layouts and layers ------------------------------------------------------------------

TEST_F(Runtime, LayoutsAreListedInTableOrderWithTheCurrentOne)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    // Each row adds its lines to one common script. The active number is an index into the names
    // returned, not into the drawing's layouts: with paper current, Sheet A is 1 after Model but 0
    // once the empty model space is left out.
    const struct {
        const char* name;
        const char* body;
        std::vector<std::string> names;
        int active;
    } rows[] = {
        {"three", "doc.modelspace().add_line((0, 0), (10, 5))\n", {"Model", "Sheet A", "Sheet B"}, 1},
        // An empty model space has no height: not offered, so a current model
        // space is no index.
        {"empty-model", "", {"Sheet A", "Sheet B"}, 0},
        {"empty-model-current", "doc.header['$TILEMODE'] = 1\n", {"Sheet A", "Sheet B"}, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file((std::string(row.name) + ".dxf").c_str());
        // The row's own lines come after the common ones and before the save, so a row can
        // override the $TILEMODE set here. The value 0 makes paper current, and the last row puts
        // it back to 1.
        python(std::string("doc = ezdxf.new('R2010')\ndoc.header['$TILEMODE'] = 0\n"
                           "doc.layouts.rename('Layout1', 'Sheet A')\n"
                           "doc.layouts.get('Sheet A').add_line((0, 0), (1, 1))\n"
                           "doc.layouts.new('Sheet B').add_circle((5, 5), 1)\n") +
                   row.body + "doc.saveas(out)\n",
               path);
        DWGCurveImporter importer(u16(path), true, {});
        kr::vector<krString::IString> names;
        // A value no row expects, so that a call which leaves the index unset is noticed.
        int active = -7;
        ASSERT_EQ(importer.getLayoutNames(names, active, false), Ostd::eOk);
        std::vector<std::string> got;
        for (const krString::IString& n : names)
            got.push_back(u8(n));
        EXPECT_EQ(got, row.names);
        EXPECT_EQ(active, row.active);
        // The name of model space is matched without regard to case. A name that no layout has is
        // answered with false and is no error.
        EXPECT_TRUE(importer.isModelSpace(u16("model")));
        EXPECT_FALSE(importer.isModelSpace(u16("Sheet A")));
        EXPECT_FALSE(importer.isModelSpace(u16("Nowhere")));
    }
}

// Making an importer on a missing path is no failure in itself; the first query reports it. The
// failure is not remembered, so the same importer finds the drawing once the file has been
// written.
TEST_F(Runtime, AMissingFileIsReadAgainOnTheNextQuery)
{
    const std::string path = file("later.dxf");
    DWGCurveImporter importer(u16(path), true, {});
    kr::vector<krString::IString> names;
    int active = 0;
    EXPECT_NE(importer.getLayoutNames(names, active, false), Ostd::eOk);
    EXPECT_EQ(importer.getDb(), nullptr);
    KtDbDatabase made;
    ASSERT_EQ(made.saveAs(path.c_str()), Ostd::eOk);
    EXPECT_NE(importer.getDb(), nullptr);
    // Without the runtime nothing is read.
    epDWG::stopHostRuntime();
    // A new importer is needed here, since the one above has already read its drawing. The file
    // exists by now, so the status can come from nothing but the stopped runtime.
    DWGCurveImporter closed(u16(path), true, {});
    EXPECT_EQ(closed.getLayoutNames(names, active, true), DWGCurveImporter::eRuntimeNotStarted);
    // Started again so that the stop in TearDown has a running runtime to end, as in the other
    // tests.
    ASSERT_TRUE(epDWG::startHostRuntime());
}

// A layout without size is left out of the list unless the last argument asks for it. The index of
// the current layout is 0 both times, because model space comes first in the table.
TEST_F(Runtime, EmptyPaperIsOfferedOnlyWhenAskedFor)
{
    Drawing d;
    d.paperLayout()->setPaperSize(0, 0);
    d.model(new KtDbLine({0, 0, 0}, {1, 1, 0}), d.db->layerZeroId());
    // Whether model space is offered depends on its extents, so they are brought up to date after
    // the line is added.
    d.db->updateExt(true);
    DWGCurveImporter importer(d.db, false, true, {});
    for (bool includeEmpty : {false, true}) {
        kr::vector<krString::IString> names;
        int active = 0;
        ASSERT_EQ(importer.getLayoutNames(names, active, includeEmpty), Ostd::eOk);
        // Model space alone when empty layouts are left out; with them, the paper layout of size 0
        // by 0 joins it.
        EXPECT_EQ(names.size(), includeEmpty ? 2u : 1u);
        EXPECT_EQ(active, 0);  // model space is current
    }
}

// The importer's last two arguments are a list of layers and whether that list excludes or
// includes. With {a} excluded the records are 0 and Off; with {a} included, A alone. The dependent
// layer shows up in neither case.
TEST_F(Runtime, LayerRecordsFollowTheTableAndTheFilter)
{
    Drawing d;
    const KtDbObjectId a = d.layer("A", 1, false, true);
    d.layer("Off", 3, true);
    d.layer("Other|Attached", 5, false, false, true);
    d.model(new KtDbLine({0, 0, 0}, {1, 0, 0}), a);
    d.model(new KtDbLine({0, 1, 0}, {1, 1, 0}), d.db->layerZeroId());
    const struct {
        bool exclude;
        std::vector<std::string> layers;
        int curves;
    } rows[] = {{true, {"0", "Off"}, 1}, {false, {"A"}, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exclude);
        DWGCurveImporter importer(d.db, false, row.exclude, {a});
        kr::Reference<PageInfo> page;
        ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
        std::vector<std::string> got;
        int curves = 0;
        for (int i = 0; i < page->getLayerInfoNum(); ++i) {
            got.push_back(u8(page->getLayerInfo(i)->getName()));
            curves += page->getLayerInfo(i)->getCurveInfoNum();
        }
        EXPECT_EQ(got, row.layers);
        EXPECT_EQ(curves, row.curves);
    }
    // An empty list that excludes lets every layer pass the filter, which is why most tests here
    // build their importer with true and {}.
    DWGCurveImporter all(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(all.getPageInfo(u16("Model"), page), Ostd::eOk);
    // Locking and visibility are carried separately: the locked layer A is still visible, and the
    // layer that is off keeps its record but is marked invisible.
    EXPECT_TRUE(layerNamed(page.get(), "A")->getLockStatus());
    EXPECT_TRUE(layerNamed(page.get(), "A")->getVisibility());
    EXPECT_FALSE(layerNamed(page.get(), "Off")->getVisibility());
    // A dependent layer gets no record even with no filter set, so this comes from the layer
    // itself and not from the list.
    EXPECT_EQ(layerNamed(page.get(), "Other|Attached"), nullptr);
    // The page bears the handle of its layout. Model space is the current layout of a new
    // database, which makes the two handles equal here.
    EXPECT_EQ(page->getObjectHandle(), d.db->currentLayoutId().handle());
}

// ---- viewports ------------------------------------------------------------------------------

KtDbViewport* viewport(const KtGePoint3d& centre, double w, double h, int scaleType, double viewHeight)
{
    auto* v = new KtDbViewport;
    v->centerPoint = centre;
    v->width = w;
    v->height = h;
    v->standardScale = scaleType;
    v->viewHeight = viewHeight;
    // Paper height over the height of the view: 10 over 5 gives 2. A view without height would
    // divide by zero, so it takes 1.
    v->customScale = viewHeight > 0 ? h / viewHeight : 1;
    return v;
}

TEST_F(Runtime, PaperShowsModelSpaceThroughEveryViewportButItsFirst)
{
    Drawing d;
    const KtDbObjectId a = d.layer("A", 1);
    const KtDbObjectId frame = d.layer("Frame", 2);
    d.model(new KtDbLine({0, 0, 0}, {48, 0, 0}), a);
    // The order counts, as the first viewport stands for the paper and is passed over. The second
    // gets its scale from standard type 26, which agrees with its heights, 10 over 480 being 1/48;
    // the third is of type 0 and uses its custom scale, 10 over 5.
    std::vector<KtDbViewport*> ports = {viewport({100, 100, 0}, 297, 210, 0, 210),  // the paper itself
                                        viewport({50, 50, 0}, 20, 10, 26, 480),     // 1:48
                                        viewport({150, 50, 0}, 20, 10, 0, 5),       // custom: 2
                                        viewport({50, 150, 0}, 20, 10, 2, 10),      // off
                                        viewport({150, 150, 0}, 20, 10, 2, 10)};    // A frozen
    ports[3]->isOn = false;
    // Frozen in this viewport alone, by the layer's handle. The viewport still draws its border,
    // but the line on A does not come through it.
    ports[4]->frozenLayers.push_back(a.handle());
    for (KtDbViewport* v : ports) {
        // The borders go on a layer of their own, so that they can be counted apart from the model
        // space line seen through the viewports.
        v->setLayer(frame);
        d.paper(v);
    }
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16(d.paperLayout()->getLayoutName()), page), Ostd::eOk);
    // Four borders, first viewport left out.
    LayerInfo* borders = layerNamed(page.get(), "Frame");
    ASSERT_NE(borders, nullptr);
    // A viewport that is off, or that hides the layer, still has its border: five were added and
    // the first is dropped.
    ASSERT_EQ(borders->getCurveInfoNum(), 4);
    // The line through the two viewports that are on and show A.
    LayerInfo* lines = layerNamed(page.get(), "A");
    ASSERT_EQ(lines->getCurveInfoNum(), 2);
    // One expected scale and centre for each viewport that shows the line, in the order in which
    // the viewports were appended.
    const double scale[2] = {1.0 / 48, 2.0};
    const krLinear::Point centre[2] = {{50, 50, 0}, {150, 50, 0}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CurveInfo* c = lines->getCurveInfo(i);
        // The view centre (0, 0) lands on the viewport's centre.
        expectNear(placed(c, {0, 0, 0}), centre[i]);
        // At 1/48 the line's 48 units shrink to 1 and end at (51, 50); at 2 they grow to 96 and
        // end at (246, 50).
        expectNear(placed(c, {48, 0, 0}), {centre[i][0] + 48 * scale[i], centre[i][1], 0});
        // Model space is reached through no container of its own.
        EXPECT_TRUE(c->getParents().empty());
    }
}

// Calls the viewport conversion directly on a layer record made by hand, to look at the border's
// points and parents, and then goes through the scale types on the same viewport.
TEST_F(Runtime, ViewportBorderAndScale)
{
    Drawing d;
    // The width is negative on purpose: the border has to come out as if it were 10.
    KtDbViewport* v = viewport({5, 5, 0}, -10, 4, 0, 4);
    // With the viewport off, the conversion adds its border and no model space curves, so the
    // layer holds exactly one record.
    v->isOn = false;
    v->setLayer(d.db->layerZeroId());
    d.paper(v);
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<LayerInfo> layer = LayerInfo::create(1, u16("L"));
    ASSERT_EQ(importer.convertViewport(v, {7}, {}, d.db->layerZeroId(), krLinear::AffineMatrix(1.0), layer.get()),
              Ostd::eOk);
    ASSERT_EQ(layer->getCurveInfoNum(), 1);
    const auto* data = dynamic_cast<const PolylineData*>(layer->getCurveInfo(0)->getAnalyticCurveData());
    ASSERT_NE(data, nullptr);
    // Centre (5, 5) with half sizes 5 and 2 gives x from 0 to 10 and y from 3 to 7. The corners
    // run counter-clockwise from the lower left, and the first is repeated to close the border.
    const double want[5][2] = {{0, 3}, {10, 3}, {10, 7}, {0, 7}, {0, 3}};
    ASSERT_EQ(data->numPoints(), 5);
    for (int i = 0; i < 5; ++i)
        expectNear(data->points()[static_cast<size_t>(i)], {want[i][0], want[i][1], 0});
    // The viewport's own handle is added after the parents passed in, so the list reads from the
    // outermost container inward.
    EXPECT_EQ(layer->getCurveInfo(0)->getParents(), (HandleList{7, v->objectId().handle()}));

    const struct {
        int type;
        double factor;
    } scales[] = {{26, 1.0 / 48}, {2, 1.0}, {3, 0.5}, {14, 2.0}, {30, 1.0 / 12}, {31, 0.25}, {0, 0.25}, {1, 0.25}};
    for (const auto& s : scales) {
        v->standardScale = s.type;
        v->customScale = 0.25;
        EXPECT_DOUBLE_EQ(DWGCurveImporter::getViewportScale(v), s.factor) << s.type;
    }
    // Without a viewport there is nothing to scale by, and the answer is 1.
    EXPECT_DOUBLE_EQ(DWGCurveImporter::getViewportScale(nullptr), 1.0);
}

// These conversions are static and work on plain values, so the test runs without the runtime or a
// drawing.
TEST(CurveImporterConversions, MatricesPointsAndEntityCoordinates)
{
    const krLinear::AffineMatrix m = DWGCurveImporter::convertMatrix(KtGeMatrix3d::translation({1, 2, 3}));
    expectNear(krLinear::Point(0, 0, 0) * m, {1, 2, 3});
    expectNear(krLinear::Point(1, 1, 1) * m, {2, 3, 4});
    // A rotation's columns become rows: p * M = R p.
    const KtGeMatrix3d r = KtGeMatrix3d::rotation(kPi / 2, KtGeVector3d::kZAxis);
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0). Had the matrix been copied without
    // transposing it, the result would be (0, -1, 0).
    expectNear(krLinear::Point(1, 0, 0) * DWGCurveImporter::convertMatrix(r), {0, 1, 0});
    KtGePoint3d w;
    // A normal of length zero counts as the z axis, so x and y stay and the elevation 4 becomes z.
    ASSERT_EQ(DWGCurveImporter::convertEcs2Wcs({2, 3}, w, {0, 0, 0}, 4.0), Ostd::eOk);
    EXPECT_EQ(w, KtGePoint3d(2, 3, 4));
    // With the normal turned down, the DXF arbitrary axis rule gives an x axis of (-1, 0, 0) and
    // leaves y as it is, so (2, 3) lands on (-2, 3).
    ASSERT_EQ(DWGCurveImporter::convertEcs2Wcs({2, 3}, w, {0, 0, -1}, 0.0), Ostd::eOk);
    EXPECT_EQ(w, KtGePoint3d(-2, 3, 0));
    // In contrast to convertEcs2Wcs, a zero vector is not replaced by the z axis here: the caller
    // gets an invalid normal and has to check for it.
    EXPECT_FALSE(DWGCurveImporter::convertNormal({0, 0, 0}).isValid());
}

// ---- extents and placement ------------------------------------------------------------------------

TEST_F(Runtime, ModelExtentsAtAFitScalePlaceThePageOnItsCorner)
{
    Drawing d;
    d.model(new KtDbLine({10, 20, 0}, {110, 70, 0}), d.db->layerZeroId());
    // The extents asked for next are those the database keeps, so they are renewed after the line
    // is added.
    d.db->updateExt(true);
    DWGCurveImporter importer(d.db, false, true, {});
    krLinear::Point2 lo, hi;
    ASSERT_EQ(importer.getLayoutExtents(u16("Model"), lo, hi), Ostd::eOk);
    EXPECT_EQ(lo, krLinear::Point2(10, 20));
    EXPECT_EQ(hi, krLinear::Point2(110, 70));
    double w = 0, h = 0;
    // The resolution of 300 plays no part for model space: the size is that of the extents in
    // drawing units, 110 - 10 by 70 - 20.
    ASSERT_EQ(importer.getPageSize(u16("Model"), 300.0, w, h), Ostd::eOk);
    EXPECT_DOUBLE_EQ(w, 100);
    EXPECT_DOUBLE_EQ(h, 50);
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    // The scale is drawing units to a pixel, so 2.0 turns 100 by 50 units into a canvas of 50 by
    // 25.
    ASSERT_TRUE(importer.updatePageInfo(page, nullptr, 2.0));
    int cw = 0, ch = 0;
    page->getCanvasSize(cw, ch);
    EXPECT_EQ(cw, 50);
    EXPECT_EQ(ch, 25);
    ASSERT_NE(page->getViewPort(), nullptr);
    const krLinear::AffineMatrix& m = page->getViewPort()->getMatrix();
    // The page's matrix moves the lower corner of the extents to the origin and divides by the
    // scale: (110 - 10) / 2 is 50 and (70 - 20) / 2 is 25.
    expectNear(krLinear::Point(10, 20, 0) * m, {0, 0, 0});
    expectNear(krLinear::Point(110, 70, 0) * m, {50, 25, 0});
    // Scale factor from the options needs options; a zero scale is refused.
    EXPECT_FALSE(importer.updatePageInfo(page, nullptr, -1.0));
    EXPECT_FALSE(importer.updatePageInfo(page, nullptr, 0.0));
    // Too small for a pixel: the canvas stays.
    Drawing tiny;
    tiny.model(new KtDbLine({0, 0, 0}, {0.6, 0.4, 0}), tiny.db->layerZeroId());
    tiny.db->updateExt(true);
    DWGCurveImporter small(tiny.db, false, true, {});
    kr::Reference<PageInfo> p2 = PageInfo::create(1, u16("Model"));
    // Sizes that the placement could not produce from this drawing, so an overwritten canvas would
    // show.
    p2->setCanvasSize(7, 9);
    // Too small a page is no failure: the call returns true and leaves the canvas size it found.
    ASSERT_TRUE(small.updatePageInfo(p2, nullptr, 1.0));
    p2->getCanvasSize(cw, ch);
    EXPECT_EQ(cw, 7);
    EXPECT_EQ(ch, 9);
}

// Covers the three figures taken from a paper layout: its extents with the plot rotation, its size
// in pixels, and its plot scale. The importer reads the layout in the database, so changes made to
// it between the calls are seen.
TEST_F(Runtime, PaperSizeRotationAndPlotScale)
{
    Drawing d;
    KtDbLayout* paper = d.paperLayout();
    const krString::IString name = u16(paper->getLayoutName());
    paper->setPaperSize(297, 210);
    DWGCurveImporter importer(d.db, false, true, {});
    for (int rotation : {0, 1, 3}) {
        paper->plotRotation = rotation;
        krLinear::Point2 lo, hi;
        ASSERT_EQ(importer.getLayoutExtents(name, lo, hi), Ostd::eOk);
        // Of the rotation codes tried, 1 exchanges width and height, while 0 and 3 leave the sheet
        // 297 by 210.
        EXPECT_EQ(hi, rotation == 1 ? krLinear::Point2(210, 297) : krLinear::Point2(297, 210)) << rotation;
    }
    paper->plotRotation = 0;
    double w = 0, h = 0;
    ASSERT_EQ(importer.getPageSize(name, 52.0, w, h), Ostd::eOk);
    // Paper is in millimetres and is turned into pixels through inches: 297 / 25.4 * 52 is about
    // 608.03. The size is not rounded at this stage; that happens when the canvas is set.
    EXPECT_DOUBLE_EQ(w, 297 / 25.4 * 52.0);
    EXPECT_DOUBLE_EQ(h, 210 / 25.4 * 52.0);
    const struct {
        bool standard;
        double factor, a, b;
        int units;
        double scale;
    } rows[] = {{true, 0.5, 1, 1, 1, 2.0}, {true, 0.5, 1, 1, 0, 2.0 / 25.4}, {false, 1, 1, 48, 1, 48.0}};
    for (const auto& r : rows) {
        paper->useStandardScale = r.standard;
        paper->standardScaleFactor = r.factor;
        paper->setCustomPrintScale(r.a, r.b);
        paper->setPlotPaperUnits(r.units);
        double s = 0;
        ASSERT_EQ(importer.getPaperPlotScale(name, s), Ostd::eOk);
        EXPECT_NEAR(s, r.scale, 1e-12);
    }
    double s = 0;
    // Model space has no plot scale of its own and answers 1 with success, whereas a name that no
    // layout has is an error.
    EXPECT_EQ(importer.getPaperPlotScale(u16("Model"), s), Ostd::eOk);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(importer.getPaperPlotScale(u16("None"), s), DWGCurveImporter::eNoLayout);
}

// Answers the options' question for the size of a source, by layout name. For a name it does not
// know it leaves width and height alone, so the asker keeps the values it began with.
struct SizeReceiver {
    std::map<std::string, std::pair<double, double>> sizes;
    void answer(const krString::IString& name, double, double& w, double& h)
    {
        auto it = sizes.find(u8(name));
        if (it != sizes.end()) {
            w = it->second.first;
            h = it->second.second;
        }
    }
};

// The fit scale of a page has to be looked up by the page's layout name and not by its place in
// the list, because a layout offered as a source may have no page among those being placed.
TEST_F(Runtime, FitScalesPairWithPagesByLayoutName)
{
    Drawing d;
    KtDbLayout* paper = d.paperLayout();
    // 254 / 25.4 is 10 inches, and at 52 pixels an inch that is 520.
    paper->setPaperSize(254, 254);  // 520 pixels a side at 52 dpi
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<epDWG::DWGImportOptions> options = epDWG::DWGImportOptions::create();
    const krString::IString paperName = u16(paper->getLayoutName());
    SizeReceiver sizes;
    // 3200 / 1600 and 2400 / 1200 both give 2, and 800 / 1600 and 600 / 1200 both give 0.5. The
    // two scales differ so that a mixed-up pair shows in the canvas size.
    sizes.sizes["Model"] = {3200, 2400};    // fits the 1600 x 1200 page at 2
    sizes.sizes[u8(paperName)] = {800, 600};  // at 0.5
    options->sourceSizeSignal().connect(&sizes, &SizeReceiver::answer);
    // Model is named first but has no page in the list passed below, so a pairing by position
    // would go wrong here.
    options->setSourceNames({u16("Model"), paperName}, 0);
    // Model space has no page (nothing in it): the paper page alone takes
    // the scale of its own name.
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(paperName, page), Ostd::eOk);
    ASSERT_TRUE(importer.updateAllPageInfo({page}, options.get()));
    int w = 0, h = 0;
    page->getCanvasSize(w, h);
    // 520 / 0.5 is 1040. Taking the scale of the first source instead would give 520 / 2, which is
    // 260.
    EXPECT_EQ(w, 1040);
    EXPECT_EQ(h, 1040);
    // A zero scale (a source without size) places nothing.
    sizes.sizes.clear();
    // A fresh page is needed, because the first one already has its viewport from the placement
    // above.
    kr::Reference<PageInfo> other;
    ASSERT_EQ(importer.getPageInfo(paperName, other), Ostd::eOk);
    // The call still returns true when a page has no scale to be placed at; the missing viewport
    // is what tells.
    ASSERT_TRUE(importer.updateAllPageInfo({other}, options.get()));
    EXPECT_EQ(other->getViewPort(), nullptr);
}

// ---- entities, blocks and colours ---------------------------------------------------------------

TEST_F(Runtime, ArcsRunFromTheirStartAndEllipsesEndAfterTheirStart)
{
    Drawing d;
    // The arc crosses the zero angle, from 350 to 10 degrees, so its end is the smaller number and
    // the sweep of 20 degrees has to be worked out across the full turn.
    d.model(new KtDbArc({1, 2, 0}, {0, 0, 1}, 3, 350 * kPi / 180, 10 * kPi / 180), d.db->layerZeroId());
    // Parameters 5 to 1: the end goes round once more.
    auto* wrapped = new KtDbEllipse({0, 0, 0}, {0, 0, 1}, {4, 0, 0}, 0.5, 0, 0);
    // The parameters are set on the entity after it is made, so that the end really lies below the
    // start when the importer sees it.
    wrapped->startParam = 5.0;
    wrapped->endParam = 1.0;
    d.model(wrapped, d.db->layerZeroId());
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 2);
    const auto* arc = dynamic_cast<const ArcData*>(zero->getCurveInfo(0)->getAnalyticCurveData());
    ASSERT_NE(arc, nullptr);
    // An arc record counts its angles from its reference point, which is the arc's start: the
    // start is 0 and the end is the sweep, 10 - 350 + 360 = 20 degrees.
    EXPECT_DOUBLE_EQ(arc->startAngle(), 0.0);
    EXPECT_NEAR(arc->endAngle(), 20 * kPi / 180, 1e-12);
    expectNear(arc->referencePoint(), {1 + 3 * std::cos(350 * kPi / 180), 2 + 3 * std::sin(350 * kPi / 180), 0}, 1e-12);
    const auto* ellipse = dynamic_cast<const EllipseData*>(zero->getCurveInfo(1)->getAnalyticCurveData());
    ASSERT_NE(ellipse, nullptr);
    EXPECT_NEAR(ellipse->startAngle(), 5.0, 1e-9);
    // An ellipse keeps its start parameter, and a full turn is added to an end that lies below it:
    // 1 + 2 pi is about 7.28, which is after 5.
    EXPECT_NEAR(ellipse->endAngle(), 1.0 + 2 * kPi, 1e-9);
}

// One block of two lines is inserted twice, with different placements and colours. The records
// show how base point, scale, rotation and position combine, and which object a colour by layer or
// by block is taken from.
TEST_F(Runtime, BlocksInsertedTwiceAndColoursThroughTheirInserts)
{
    Drawing d;
    const KtDbObjectId red = d.layer("Red", 1);
    const KtDbObjectId zero = d.db->layerZeroId();
    KtDbBlockTableRecord* b = d.block("B");
    // The base point is not the origin, so a placement that forgot to subtract it would be off by
    // one unit in x.
    b->origin = {1, 0, 0};
    auto* inner = new KtDbLine({1, 0, 0}, {2, 0, 0});
    inner->setLayer(zero);  // by layer, on layer 0
    d.into(b, inner);
    auto* blue = new KtDbLine({1, 1, 0}, {2, 1, 0});
    KtCmColor bb;
    bb.setColorIndex(0);  // by block
    blue->setColor(bb);
    blue->setLayer(zero);
    d.into(b, blue);
    // No colour is set on this insert, so it is by layer, and its layer is Red. Both lines of the
    // block then come out red, each for its own reason.
    auto* first = new KtDbBlockReference;
    first->blockName = "B";
    first->position = {10, 0, 0};
    auto* second = new KtDbBlockReference;
    second->blockName = "B";
    second->position = {0, 10, 0};
    second->rotation = kPi / 2;
    second->scale = {2, 2, 2};
    KtCmColor five;
    five.setColorIndex(5);
    // An explicit colour on the insert reaches the line that is by block. The line that is by
    // layer does not look at it.
    second->setColor(five);
    const KtDbObjectId firstId = d.model(first, red);
    const KtDbObjectId secondId = d.model(second, red);
    // Outside a block, by layer on layer 0 is layer 0's own colour; index 7
    // is black.
    auto* plain = new KtDbLine({0, 0, 0}, {0, 5, 0});
    d.model(plain, zero);
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* records = layerNamed(page.get(), "0");
    // Two lines for each of two inserts and the plain line. They come in drawing order: 0 and 1
    // from the first insert, 2 and 3 from the second, and 4 the plain one.
    ASSERT_EQ(records->getCurveInfoNum(), 5);
    const CurveInfo* a = records->getCurveInfo(0);
    const CurveInfo* c = records->getCurveInfo(2);
    // Both inserts yield records with the handle of the same line inside the block. The parents,
    // checked next, are what tells the two apart.
    EXPECT_EQ(a->getObjectHandle(), inner->objectId().handle());
    EXPECT_EQ(c->getObjectHandle(), inner->objectId().handle());
    EXPECT_EQ(a->getParents(), HandleList{firstId.handle()});
    EXPECT_EQ(c->getParents(), HandleList{secondId.handle()});
    // Base point (1, 0) goes to the insert's position.
    expectNear(placed(a, {1, 0, 0}), {10, 0, 0});
    expectNear(placed(a, {2, 0, 0}), {11, 0, 0});
    // From the base point, (2, 0) is (1, 0); scaled by 2 it is (2, 0), turned by 90 degrees (0,
    // 2), and moved to the insert's position (0, 12). Turning after the move would land elsewhere.
    expectNear(placed(c, {2, 0, 0}), {0, 12, 0});
    float r, g, bl, al;
    a->getColor(r, g, bl, al);
    // The line lies on layer 0, and inside a block that stands for the layer of the insert. The
    // colour is Red's, although the record itself is filed under layer 0.
    EXPECT_EQ(std::vector<float>({r, g, bl, al}), std::vector<float>({1, 0, 0, 1}));  // the insert's red layer
    records->getCurveInfo(1)->getColor(r, g, bl, al);
    EXPECT_EQ(std::vector<float>({r, g, bl, al}), std::vector<float>({1, 0, 0, 1}));  // by block: the insert, by layer
    records->getCurveInfo(3)->getColor(r, g, bl, al);
    EXPECT_EQ(std::vector<float>({r, g, bl, al}), std::vector<float>({0, 0, 1, 1}));  // by block: index 5
    records->getCurveInfo(4)->getColor(r, g, bl, al);
    EXPECT_EQ(std::vector<float>({r, g, bl, al}), std::vector<float>({0, 0, 0, 1}));  // layer 0 is index 7
}

// Asks for colours directly, with no block, no parents and an empty table of layer colours, so
// that what comes back depends on the colour object alone.
TEST(CurveImporterColours, MethodsAndTheIndexTable)
{
    const std::map<KtDbObjectId, unsigned int> none;
    unsigned int rgba = 1;
    KtCmColor c;
    c.setColorIndex(0);
    DWGCurveImporter::getRGBA(c, nullptr, {}, KtDbObjectId(), none, rgba);
    EXPECT_EQ(rgba, 0xFF000000u);  // by block without a block
    c.setColorIndex(7);
    DWGCurveImporter::getRGBA(c, nullptr, {}, KtDbObjectId(), none, rgba);
    EXPECT_EQ(rgba, 0xFF000000u);
    c.setRGB(10, 20, 30);
    DWGCurveImporter::getRGBA(c, nullptr, {}, KtDbObjectId(), none, rgba);
    // Packed from the top byte down as alpha, red, green and blue: 10, 20 and 30 are 0A, 14 and 1E
    // under a full alpha.
    EXPECT_EQ(rgba, 0xFF0A141Eu);
    // A method that the conversion does not know gives opaque black and not the RGB value still
    // stored in the colour.
    c.method = 200;
    DWGCurveImporter::getRGBA(c, nullptr, {}, KtDbObjectId(), none, rgba);
    EXPECT_EQ(rgba, 0xFF000000u);
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::vector<double> want =
        numbers(python("from ezdxf.colors import aci2rgb\nfor i in range(1, 10):\n print(*aci2rgb(i))\n", ""));
    // Nine indices with three components each. The script writes no file, so the output path
    // passed to it is empty.
    ASSERT_EQ(want.size(), 27u);
    for (int i = 1; i <= 9; ++i) {
        // Index 7 was checked above; ezdxf's table has white for it, so it cannot be compared
        // here.
        if (i == 7)
            continue;  // drawn black
        c.setColorIndex(i);
        DWGCurveImporter::getRGBA(c, nullptr, {}, KtDbObjectId(), none, rgba);
        // The first of the three components of index i: index 5 begins at 12.
        const size_t k = static_cast<size_t>(i - 1) * 3;
        EXPECT_EQ(rgba, 0xFF000000u | static_cast<unsigned>(want[k]) << 16 | static_cast<unsigned>(want[k + 1]) << 8 |
                            static_cast<unsigned>(want[k + 2]))
            << i;
    }
}

// A block whose contents include an insert of the same block would be expanded without end. The
// importer has to notice that the block is already being expanded and leave the inner insert out.
TEST_F(Runtime, ABlockThatInsertsItselfEnds)
{
    Drawing d;
    KtDbBlockTableRecord* b = d.block("Loop");
    auto* line = new KtDbLine({0, 0, 0}, {1, 0, 0});
    line->setLayer(d.db->layerZeroId());
    d.into(b, line);
    auto* self = new KtDbBlockReference;
    self->blockName = "Loop";
    self->position = {5, 0, 0};
    self->setLayer(d.db->layerZeroId());
    d.into(b, self);
    auto* top = new KtDbBlockReference;
    top->blockName = "Loop";
    d.model(top, d.db->layerZeroId());
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    // The line of the outer insert is kept and the nested insert adds nothing. A second level
    // would show as a second curve, shifted by 5.
    EXPECT_EQ(layerNamed(page.get(), "0")->getCurveInfoNum(), 1);
}

// Puts four things in one drawing that have to leave the page without a curve: an insert of an
// external block, a hidden line, a leader and a line whose ends coincide.
TEST_F(Runtime, ExternalBlocksInvisibleEntitiesAndLeadersMakeNothing)
{
    Drawing d;
    KtDbBlockTableRecord* x = d.block("X");
    // Set on the block itself. The line inside is an ordinary visible one, so the flag is what
    // keeps it out.
    x->isFromExternalReference = true;
    auto* line = new KtDbLine({0, 0, 0}, {1, 0, 0});
    line->setLayer(d.db->layerZeroId());
    d.into(x, line);
    auto* ref = new KtDbBlockReference;
    ref->blockName = "X";
    d.model(ref, d.db->layerZeroId());
    auto* hidden = new KtDbLine({0, 0, 0}, {3, 0, 0});
    hidden->setVisibility(false);
    d.model(hidden, d.db->layerZeroId());
    auto* leader = new KtDbLeader;
    leader->vertices = {{0, 0, 0}, {1, 1, 0}};
    d.model(leader, d.db->layerZeroId());
    d.model(new KtDbLine({2, 2, 0}, {2, 2, 0}), d.db->layerZeroId());  // no length
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    // The layer still has its record, with no curves in it, and the page as a whole is no failure.
    EXPECT_EQ(layerNamed(page.get(), "0")->getCurveInfoNum(), 0);
}

// ---- splines and polylines ---------------------------------------------------------------------------

TEST_F(Runtime, SplinesBecomeKernelSplinesWithoutTheEndKnots)
{
    Drawing d;
    std::vector<KtGePoint3d> points;
    for (int i = 0; i < 7; ++i)
        points.emplace_back(i, i % 2, 0);
    // Seven control points of degree 3 take 7 + 3 + 1 = 11 knots in the drawing. The kernel's form
    // has no use for the first and the last, and the distinct values 0 to 4 leave four spans.
    const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    d.model(new KtDbSpline(3, false, false, false, points, knots, {}), d.db->layerZeroId());
    // A helix carries the same spline data and has to come in by the same conversion, so the loop
    // below holds both to the same figures.
    auto* helix = new KtDbHelix;
    helix->degree = 3;
    helix->controlPoints = points;
    helix->knots = knots;
    d.model(helix, d.db->layerZeroId());
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto* data = dynamic_cast<const SplineData*>(zero->getCurveInfo(i)->getAnalyticCurveData());
        ASSERT_NE(data, nullptr);
        const krNUX::nuxCompactSpline& s = data->getSpline();
        EXPECT_EQ(s.numSpans, 4);
        EXPECT_EQ(s.degree, 3);
        // The control points are all kept; for spans and degree as here, 4 + 3 gives 7.
        EXPECT_EQ(s.getNumCVs(), 7);
        double p[3];
        // The end knots are repeated, so the curve starts on the first control point and ends on
        // the last: x is 0 at parameter 0 and 6 at 4. Knots shifted by one place would miss these.
        s.eval(0.0, p);
        EXPECT_NEAR(p[0], 0, 1e-12);
        s.eval(4.0, p);
        EXPECT_NEAR(p[0], 6, 1e-12);
    }
}

// Compares the arcs made from polyline bulges with those ezdxf works out for the same end points
// and bulge, so the formula is checked against another implementation and not against itself.
TEST_F(Runtime, PolylineArcsAreEzdxfsBulgeArcs)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string path = file("bulges.dxf");
    // Three light polylines go into the file: one with a single bulge between straight pieces, one
    // with a negative bulge at elevation 3, and a closed square. For each of the two arcs the
    // script prints centre x and y, radius and sweep.
    const std::string arcs = python(
        "from ezdxf.math import bulge_to_arc\n"
        "doc = ezdxf.new('R2010')\nmsp = doc.modelspace()\n"
        "msp.add_lwpolyline([(0, 0, 0, 0, 0), (4, 0, 0, 0, 1), (4, 3, 0, 0, 0), (0, 5)], format='xyseb')\n"
        "msp.add_lwpolyline([(0, 0, 0, 0, -1), (2, 2)], format='xyseb', dxfattribs={'elevation': 3})\n"
        "msp.add_lwpolyline([(0, 0), (4, 0), (4, 4), (0, 4)], close=True)\n"
        "doc.saveas(out)\n"
        "for s, e, b in (((4, 0), (4, 3), 1), ((0, 0), (2, 2), -1)):\n"
        "    c, a0, a1, r = bulge_to_arc(s, e, b)\n"
        "    print(c[0], c[1], r, (a1 - a0) % (2 * math.pi))\n",
        path);
    const std::vector<double> want = numbers(arcs);
    // Two arcs of four numbers each; the first arc is at 0 to 3 and the second at 4 to 7.
    ASSERT_EQ(want.size(), 8u) << arcs;
    DWGCurveImporter importer(u16(path), true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 3);
    // A straight run, the arc, a straight run.
    const auto* merged = dynamic_cast<const MergedData*>(zero->getCurveInfo(0)->getAnalyticCurveData());
    ASSERT_NE(merged, nullptr);
    // A bulge belongs to the segment that starts at its vertex. It is the second vertex that has
    // one, so the piece from (4, 0) to (4, 3) is the arc and its neighbours are lines of two
    // points.
    ASSERT_EQ(merged->size(), 3);
    EXPECT_EQ(dynamic_cast<const PolylineData*>(merged->at(0).get())->numPoints(), 2);
    EXPECT_EQ(dynamic_cast<const PolylineData*>(merged->at(2).get())->numPoints(), 2);
    const auto* arc = dynamic_cast<const ArcData*>(merged->at(1).get());
    ASSERT_NE(arc, nullptr);
    expectNear(arc->center(), {want[0], want[1], 0}, 1e-9);
    EXPECT_NEAR(arc->radius(), want[2], 1e-9);
    // The angle is counted from the reference point, so the end angle equals the sweep: pi for a
    // bulge of 1, which is a half circle.
    EXPECT_NEAR(arc->endAngle(), want[3], 1e-9);
    expectNear(arc->referencePoint(), {4, 0, 0});
    // A clockwise bulge runs counter-clockwise from its end, at the elevation.
    const auto* back = dynamic_cast<const MergedData*>(zero->getCurveInfo(1)->getAnalyticCurveData());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 1);
    const auto* cw = dynamic_cast<const ArcData*>(back->at(0).get());
    ASSERT_NE(cw, nullptr);
    expectNear(cw->center(), {want[4], want[5], 3}, 1e-9);
    EXPECT_NEAR(cw->radius(), want[6], 1e-9);
    EXPECT_NEAR(cw->endAngle(), want[7], 1e-9);
    // The polyline runs from (0, 0) to (2, 2), clockwise. Turned about, the arc begins at the
    // polyline's end, and the elevation 3 has become its z.
    expectNear(cw->referencePoint(), {2, 2, 3});
    // A closed straight rectangle repeats its first point.
    const auto* rect = dynamic_cast<const PolylineData*>(zero->getCurveInfo(2)->getAnalyticCurveData());
    ASSERT_NE(rect, nullptr);
    // The four corners and the first again. With no bulge the outline is one plain polyline record
    // and not a merged one.
    ASSERT_EQ(rect->numPoints(), 5);
    expectNear(rect->points()[4], {0, 0, 0});
}

// Covers the older polylines made of separate vertices: bulges and near points in the plane, a
// polyline too short to draw, and one in space that is spline-fit.
TEST_F(Runtime, PlanarAndSpacePolylines)
{
    Drawing d;
    auto* half = new KtDb2dPolyline;
    // Each vertex is a position, a bulge and flags. The third lies 1e-7 from the second, close
    // enough to count as the same point.
    half->vertices = {{{0, 0, 0}, 1.0, 0}, {{2, 0, 0}, 0.0, 0}, {{2, 0.0000001, 0}, 0.0, 0}, {{2, 3, 0}, 0.0, 0}};
    d.model(half, d.db->layerZeroId());
    auto* other = new KtDb2dPolyline;
    other->vertices = {{{0, 0, 0}, -1.0, 0}, {{2, 0, 0}, 0.000001, 0}};
    d.model(other, d.db->layerZeroId());
    auto* single = new KtDb3dPolyline;
    // A single vertex has no segment. The entity is added between the others to show that it is
    // skipped without disturbing those that follow.
    single->vertices = {{{1, 1, 1}, 0, 0}};
    d.model(single, d.db->layerZeroId());
    auto* fit = new KtDb3dPolyline;
    fit->kind = 2;
    for (int i = 0; i < 5; ++i)
        fit->vertices.push_back({{double(i), double(i * i), 1}, 0, 16});
    const KtDbObjectId fitId = d.model(fit, d.db->layerZeroId());
    DWGCurveImporter importer(d.db, false, true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    // Four entities went in and three records come out, so the positions after the single vertex
    // move up by one.
    ASSERT_EQ(zero->getCurveInfoNum(), 3);
    // Bulge 1: a half circle from the first vertex to the second,
    // counter-clockwise, then the straight run with the near point dropped.
    const auto* m = dynamic_cast<const MergedData*>(zero->getCurveInfo(0)->getAnalyticCurveData());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->size(), 2);
    const auto* arc = dynamic_cast<const ArcData*>(m->at(0).get());
    ASSERT_NE(arc, nullptr);
    // The ends (0, 0) and (2, 0) of a half circle put the centre midway between them, with radius
    // 1 and a sweep of pi.
    expectNear(arc->center(), {1, 0, 0});
    EXPECT_NEAR(arc->radius(), 1, 1e-12);
    EXPECT_NEAR(arc->endAngle(), kPi, 1e-12);
    expectNear(arc->referencePoint(), {0, 0, 0});
    // The points left are (2, 0) and (2, 3). Had the near point stayed there would be three, with
    // a tiny first segment.
    EXPECT_EQ(dynamic_cast<const PolylineData*>(m->at(1).get())->numPoints(), 2);
    // Bulge -1 starts at the second vertex; a bulge below 1e-5 is straight.
    const auto* n = dynamic_cast<const MergedData*>(zero->getCurveInfo(1)->getAnalyticCurveData());
    ASSERT_NE(n, nullptr);
    // Two vertices make one segment in an open polyline, so the arc is the whole of it.
    ASSERT_EQ(n->size(), 1);
    expectNear(dynamic_cast<const ArcData*>(n->at(0).get())->referencePoint(), {2, 0, 0});
    // One vertex makes nothing; the spline-fit polyline a spline named by it.
    EXPECT_EQ(zero->getCurveInfo(2)->getObjectHandle(), fitId.handle());
    EXPECT_NE(dynamic_cast<const SplineData*>(zero->getCurveInfo(2)->getAnalyticCurveData()), nullptr);
}

// An arc in a DXF file is given in the coordinates of its extrusion direction. The test lets ezdxf
// turn centre and start into world coordinates and expects the importer to arrive at the same
// points.
TEST_F(Runtime, EzdxfEntitiesInTheirObjectCoordinates)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string path = file("ocs.dxf");
    // The three directions take different ways through the DXF arbitrary axis rule: a slanted one
    // uses the world z axis to find x, while the one pointing down and the one that is nearly
    // upright use the world y axis.
    const std::string facts = python(
        "doc = ezdxf.new('R2010')\nmsp = doc.modelspace()\n"
        "for n in ((1, 1, 1), (0, 0, -1), (0.001, 0.002, 1)):\n"
        "    a = msp.add_arc((2, 3, 4), 1.5, 30, 120, dxfattribs={'extrusion': n})\n"
        "    s = a.start_point\n"
        "    c = OCS(n).to_wcs((2, 3, 4))\n"
        "    print(c.x, c.y, c.z, s.x, s.y, s.z)\n"
        "doc.saveas(out)\n",
        path);
    const std::vector<double> want = numbers(facts);
    // Three arcs with the centre and the start point of each, which makes 18 coordinates.
    ASSERT_EQ(want.size(), 18u) << facts;
    DWGCurveImporter importer(u16(path), true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* arc = dynamic_cast<const ArcData*>(zero->getCurveInfo(i)->getAnalyticCurveData());
        ASSERT_NE(arc, nullptr);
        const size_t k = static_cast<size_t>(i) * 6;
        expectNear(arc->center(), {want[k], want[k + 1], want[k + 2]}, 1e-9);
        // The reference point is the arc's start, so it depends on the direction of the x axis as
        // well as on the normal. A wrong choice of axes would pass the centre of an upright arc
        // but fail here.
        expectNear(arc->referencePoint(), {want[k + 3], want[k + 4], want[k + 5]}, 1e-9);
        // From 30 to 120 degrees the sweep is 90, whatever the extrusion.
        EXPECT_NEAR(arc->endAngle(), 90 * kPi / 180, 1e-9);
    }
}

// Takes a whole drawing of two layouts through reading and placement, and then saves it again, to
// see that reading it for its curves has left the database fit to be written.
TEST_F(Runtime, AllPagesOfADrawingAndTheirPlacement)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string path = file("pages.dxf");
    python("doc = ezdxf.new('R2010')\ndoc.header['$TILEMODE'] = 0\nmsp = doc.modelspace()\n"
           "msp.add_line((10, 20), (110, 70))\n"
           "blk = doc.blocks.new('P')\nblk.add_circle((0, 0), 1)\n"
           "msp.add_blockref('P', (50, 50))\nmsp.add_blockref('P', (60, 50))\n"
           "a = doc.layouts.get('Layout1')\n"
           "a.page_setup(size=(297, 210), margins=(0, 0, 0, 0), units='mm')\n"
           "a.add_line((0, 0), (297, 210))\n"
           "doc.saveas(out)\n",
           path);
    DWGCurveImporter importer(u16(path), true, {});
    epDWG::PageList pages;
    ASSERT_EQ(importer.getAllPageInfo(pages, false), Ostd::eOk);
    // Both layouts have a size, so both are there even though empty ones were not asked for.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(u8(pages[0]->getName()), "Model");
    EXPECT_EQ(u8(pages[1]->getName()), "Layout1");
    LayerInfo* zero = layerNamed(pages[0].get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 3);  // the line and the two circles
    // The two circles come from one circle in block P and so share its handle.
    EXPECT_EQ(zero->getCurveInfo(1)->getObjectHandle(), zero->getCurveInfo(2)->getObjectHandle());
    for (const kr::Reference<PageInfo>& p : pages)
        EXPECT_TRUE(importer.updatePageInfo(p, nullptr, 1.0));
    int w = 0, h = 0;
    pages[1]->getCanvasSize(w, h);
    // A canvas has whole pixels, so the size is rounded by adding a half and cutting off: 608.03
    // gives 608 and 429.92 gives 430.
    EXPECT_EQ(w, static_cast<int>(297 / 25.4 * 52.0 + 0.5));
    EXPECT_EQ(h, static_cast<int>(210 / 25.4 * 52.0 + 0.5));
    // Saved again, the inserts keep their block.
    const std::string again = file("pages-again.dxf");
    ASSERT_EQ(importer.getDb()->saveAs(again.c_str()), Ostd::eOk);
    // Here the script's `out` is the file to read and not one to write.
    const std::string seen = python("doc = ezdxf.readfile(out)\nauditor = doc.audit()\n"
                                    "print(len(auditor.errors))\n"
                                    "for e in doc.modelspace().query('INSERT'):\n"
                                    "    b = doc.blocks.get(e.dxf.name)\n"
                                    "    print(e.dxf.name, tuple(e.dxf.insert), [x.dxftype() for x in b])\n",
                                    again);
    // The first line is the number of errors ezdxf's audit found. The rest show two inserts that
    // still name P with one circle in it, so the expansion into records has not exploded them in
    // the database.
    EXPECT_EQ(seen, "0\nP (50.0, 50.0, 0.0) ['CIRCLE']\nP (60.0, 50.0, 0.0) ['CIRCLE']\n");
}

// ---- silhouette builders -------------------------------------------------------------------------------

TEST(SilhouetteBuilders, EllipsePiecesBecomeCirclesArcsAndEllipses)
{
    // The builders hand back a new entity that the caller owns, so it is deleted after each step,
    // before the variable is used again.
    KtDbEntity* made = nullptr;
    const QLT::ellipse_xs circle = QLT::ellipse_xs::make({0, 0, 0}, {0, 0, 1}, {0, 2, 0}, 1.0);
    // A ratio of 1 and a full turn make a circle. The same ellipse over part of the turn makes an
    // arc, and a ratio other than 1 an ellipse.
    ASSERT_EQ(DWGCurveImporter::modeler_solprof_qlt_ellipse(circle, 0, 2 * kPi, made), Ostd::eOk);
    EXPECT_EQ(made->isA(), KtDbCircle::desc());
    delete made;
    // A quarter from the major axis (0, 2): angles from the normal's x axis.
    ASSERT_EQ(DWGCurveImporter::modeler_solprof_qlt_ellipse(circle, 0, kPi / 2, made), Ostd::eOk);
    ASSERT_EQ(made->isA(), KtDbArc::desc());
    auto* arc = static_cast<KtDbArc*>(made);
    // The piece runs from 0 to 90 degrees counted from the major axis, which points along y. The
    // arc entity counts from x, so 90 degrees are added to both ends.
    EXPECT_NEAR(arc->startAngle, kPi / 2, 1e-12);
    EXPECT_NEAR(arc->endAngle, kPi, 1e-12);
    EXPECT_EQ(arc->color().method, KtCmColor::kByLayer);
    delete made;
    const QLT::ellipse_xs oval = QLT::ellipse_xs::make({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.5);
    ASSERT_EQ(DWGCurveImporter::modeler_solprof_qlt_ellipse(oval, 1, 2, made), Ostd::eOk);
    ASSERT_EQ(made->isA(), KtDbEllipse::desc());
    // An ellipse entity has its own major axis to count from, so its parameters are taken over
    // without the shift an arc needs.
    EXPECT_DOUBLE_EQ(static_cast<KtDbEllipse*>(made)->startParam, 1);
    delete made;
    // The ends are 1e-8 apart, which the line builder takes for the same point.
    const QLT::position p(1, 1, 1), q(1, 1, 1 + 1e-8);
    EXPECT_EQ(DWGCurveImporter::modeler_solprof_qlt_line(&p, &q, made), 153);
    // The variable still held the address of the deleted ellipse, so null here shows that the
    // builder clears its result when it fails.
    EXPECT_EQ(made, nullptr);
}

// Converts edges by projecting them on the plane z = 0. The kind of the result can differ from
// that of the edge, since a circle may be seen as a line or as an ellipse.
TEST(SilhouetteBuilders, ProjectedEdgesLieInThePlane)
{
    // The conversion needs no drawing, so the importer has none. The cast is there to pick the
    // constructor that takes a database, which a bare null pointer would not settle.
    DWGCurveImporter importer(static_cast<KtDbDatabase*>(nullptr), false, true, {});
    const KtGePlane plane({0, 0, 0}, {0, 0, 1});
    KtDbEntity* made = nullptr;
    // A circle standing upright is seen edge-on: a line between the feet.
    QLT::curve upright;
    upright.kind = 2;
    // A circle of radius 1 about (0, 0, 5) whose normal lies along y, so it stands on edge to the
    // plane. Half a turn goes from x = 1 to x = -1, and the height of 5 is lost in the projection.
    upright.ellipse = QLT::ellipse_xs::make({0, 0, 5}, {0, 1, 0}, {1, 0, 0}, 1.0);
    ASSERT_EQ(importer.modeler_solprof_convert_curve(upright, 0, kPi, true, plane, made), Ostd::eOk);
    ASSERT_EQ(made->isA(), KtDbLine::desc());
    EXPECT_EQ(static_cast<KtDbLine*>(made)->startPoint, KtGePoint3d(1, 0, 0));
    EXPECT_NEAR(static_cast<KtDbLine*>(made)->endPoint.x, -1, 1e-12);
    EXPECT_NEAR(static_cast<KtDbLine*>(made)->endPoint.z, 0, 1e-12);
    delete made;
    // A tilted circle projects to an ellipse of ratio cos(tilt).
    QLT::curve tilted;
    tilted.kind = 2;
    const double t = kPi / 3;
    // The normal leans by 60 degrees and the major axis stays along x, in the plane. The major
    // length is therefore kept at 1, while the other axis shrinks to cos 60, which is 0.5.
    tilted.ellipse = QLT::ellipse_xs::make({0, 0, 2}, {0, std::sin(t), std::cos(t)}, {1, 0, 0}, 1.0);
    ASSERT_EQ(importer.modeler_solprof_convert_curve(tilted, 0, 2 * kPi, true, plane, made), Ostd::eOk);
    ASSERT_EQ(made->isA(), KtDbEllipse::desc());
    auto* e = static_cast<KtDbEllipse*>(made);
    EXPECT_NEAR(e->radiusRatio, std::cos(t), 1e-9);
    EXPECT_NEAR(e->majorAxis.length(), 1, 1e-9);
    EXPECT_NEAR(e->center.z, 0, 1e-12);
    delete made;
    // A straight piece shorter than 1e-10 once projected.
    QLT::curve vertical;
    vertical.kind = 1;
    // The line runs along the plane's normal, so its two ends project to the same point, and the
    // result is the same 153 as for a line without length.
    vertical.direction = {0, 0, 1};
    EXPECT_EQ(importer.modeler_solprof_convert_curve(vertical, 0, 1, true, plane, made), 153);
    QLT::curve procedural;
    // Nothing but the kind is filled in. This kind is not converted here, and the status 3 sets it
    // apart from the 153 of a piece too short.
    procedural.kind = 3;
    EXPECT_EQ(importer.modeler_solprof_convert_curve(procedural, 0, 1, true, plane, made), 3);
}

TEST(SilhouetteBuilders, EllipseProjectionFindsThePrincipalAxes)
{
    // Axes (2, 0, 0) and (1, 1, 0) are no principal axes of their ellipse.
    QLT::position c(0, 0, 3);
    // Two half axes that are not at right angles still describe an ellipse, but an ellipse entity
    // wants its longest and shortest. The call replaces all three values in place.
    QLT::vector major(2, 0, 0), minor(1, 1, 0);
    DWGCurveImporter::projectEllipseData({0, 0, 0}, {0, 0, 1}, {0, 0, 1}, c, major, minor);
    EXPECT_NEAR(c.z, 0, 1e-12);
    // The operator % between vectors is the dot product, so this says that the axes are at right
    // angles.
    EXPECT_NEAR(major % minor, 0, 1e-9);
    // The ellipse x = 2cos s + sin s, y = sin s: its axes' lengths squared
    // sum to 2^2 + 1^2 + 1^2 and multiply to (2 * 1)^2.
    const double a2 = major % major, b2 = minor % minor;
    // A sum of 6 and a product of 4 fix the squares at 3 plus and minus the root of 5, about 5.24
    // and 0.76. Checking sum and product avoids having to know the direction of the axes.
    EXPECT_NEAR(a2 + b2, 6, 1e-9);
    EXPECT_NEAR(a2 * b2, 4, 1e-9);
    // The major axis has to be the longer one, because the ratio of an ellipse entity is taken as
    // minor over major.
    EXPECT_GE(a2, b2);
}

}  // namespace importtest

// ---- the translator's curve roads ------------------------------------------------------------------------

#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "TranslatorFilter.h"
#include "Kernel/Persistence/FileFilter.h"

namespace importtest {

using Ctx = epKernel::FileFilterExecuteContext;

using bridgetest::ImportFilter;

std::vector<std::string> namesOf(const epDWG::DWGImportOptions& o)
{
    std::vector<std::string> out;
    for (const krString::IString& n : o.getSourceNames())
        out.push_back(u8(n));
    return out;
}

// For tests that go through the file translator. It is made afresh as a temporary for each call,
// yet the importer made by one call is found by the next, so that importer is shared by all
// instances and outlives the test unless it is dropped.
struct Roads : Runtime {
    void TearDown() override
    {
        // The importer is dropped first, while the runtime that its drawing was read with is still
        // running.
        epDWG::DWGFileTranslator().reset(nullptr);
        Runtime::TearDown();
    }
    // A drawing with model space and a paper layout, offered or (of no
    // size) not.
    std::string drawing(const char* name, bool paper)
    {
        // The builder lives until the function returns. What the caller gets is a path, so the
        // translator has to read the file and cannot share this database.
        Drawing d;
        d.model(new KtDbLine({0, 0, 0}, {10, 10, 0}), d.db->layerZeroId());
        if (!paper)
            d.paperLayout()->setPaperSize(0, 0);
        const std::string path = file(name);
        EXPECT_EQ(d.db->saveAs(path.c_str()), Ostd::eOk);
        return path;
    }
};

// Follows the shared importer through several queries: none before the first, kept while the file
// stays the same, and replaced when the file changes.
TEST_F(Roads, OptionsFillOnceForADrawingAndAnotherDrawingReplacesTheImporter)
{
    const std::string first = drawing("first.dxf", true);
    const std::string second = drawing("second.dxf", false);
    kr::Reference<ImportFilter> filter(new ImportFilter);
    // Before any query the size is left alone.
    double w = 0, h = 0;
    // With no importer yet there is no page to measure, and the zeros passed in come back as they
    // were.
    epDWG::DWGFileTranslator().getPageSize(filter.get(), u16("Model"), 52.0, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    filter->getFileOptions(3, u16(first));
    ASSERT_TRUE(filter->options->isInited());
    EXPECT_EQ(namesOf(*filter->options), (std::vector<std::string>{"Model", "Layout1"}));
    EXPECT_EQ(filter->options->getActiveSourceIndex(), 0);
    epDWG::DWGFileTranslator().getPageSize(filter.get(), u16("Model"), 52.0, w, h);
    // The size is answered by the importer that the query left behind: the line from (0, 0) to
    // (10, 10) is 10 wide.
    EXPECT_DOUBLE_EQ(w, 10);
    // The user's choice stays through a second query of the same drawing.
    filter->options->setSourceNames({u16("Model"), u16("Layout1")}, 1);
    // The second query names the same file. If it filled the options again, the index would go
    // back to 0.
    filter->getFileOptions(3, u16(first));
    EXPECT_EQ(filter->options->getActiveSourceIndex(), 1);
    // Another drawing gets its own importer and names.
    filter->getFileOptions(3, u16(second));
    EXPECT_EQ(namesOf(*filter->options), (std::vector<std::string>{"Model"}));
    ASSERT_NE(epDWG::DWGFileTranslator::currentImporter(), nullptr);
    // The file name shows that the importer itself was replaced, and not just the list of names.
    EXPECT_EQ(u8(epDWG::DWGFileTranslator::currentImporter()->getFilename()), second);
}

// An import ends the life of the shared importer whether it succeeds or not, so the next import
// reads its file anew. Failures are reported by the return value, the context's error number and a
// line on standard output.
TEST_F(Roads, AnImportConsumesTheImporterAndFailuresAreErrorOne)
{
    const std::string path = drawing("one.dxf", true);
    kr::Reference<ImportFilter> filter(new ImportFilter);
    filter->getFileOptions(3, u16(path));
    ASSERT_NE(epDWG::DWGFileTranslator::currentImporter(), nullptr);
    // No document to take the curves: the import fails, and is done with the
    // drawing.
    kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::DWGFileTranslator().importFile(filter.get(), c));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("import curve failed"), std::string::npos);
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_EQ(epDWG::DWGFileTranslator::currentImporter(), nullptr);
    // The options are no longer marked as filled, so the next query fills them from its file and
    // does not keep the old names.
    EXPECT_FALSE(filter->options->isInited());

    // A drawing that offers no layout: "No curves in this file."
    Drawing empty;
    // Nothing in model space and no paper size, so neither layout is offered.
    empty.paperLayout()->setPaperSize(0, 0);
    const std::string none = file("none.dxf");
    ASSERT_EQ(empty.db->saveAs(none.c_str()), Ostd::eOk);
    c = Ctx::create(Ctx::eImport, krOS::Filename(u16(none)), nullptr);
    testing::internal::CaptureStdout();
    // No query of the options comes before this import, so the translator opens the drawing by
    // itself.
    EXPECT_FALSE(epDWG::DWGFileTranslator().importFile(filter.get(), c));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_EQ(u8(c->getErrDescription()), "No curves in this file.");
    EXPECT_EQ(epDWG::DWGFileTranslator::currentImporter(), nullptr);
}

// With no document there is no curve to write, whether all curves or the selected ones are asked
// for, and both sources have to fail in the same way.
TEST_F(Roads, ExportingNothingIsErrorOne)
{
    kr::Reference<ImportFilter> filter(new ImportFilter);
    for (int source : {0, 1}) {
        std::map<krString::CString, krString::IString> attrs;
        attrs[krString::CString("CurveSource")] = u16(source ? "eSelectedCurves" : "eAllCurvesInActivePage");
        filter->exportOptions->setAttributes(attrs);
        kr::Reference<Ctx> c = Ctx::create(Ctx::eExport, krOS::Filename(u16(file("out.dxf"))), nullptr);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(epDWG::DWGFileTranslator().exportFile(filter.get(), c));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("export failed"), std::string::npos);
        EXPECT_EQ(c->getErrNo(), 1);
        // A failed export leaves no file behind, so an empty drawing cannot be taken for a good
        // one.
        EXPECT_FALSE(std::ifstream(file("out.dxf")).good());
    }
}

}  // namespace importtest

#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"

namespace importtest {

// A drawing's model space into an illustration by either destination: the
// active page gains a vector layer of strokes, a new page gets its own.
TEST_F(Roads, ModelSpaceArrivesAsStrokesOnAVectorLayer)
{
    // Both destinations get the same drawing, and the row says whether the strokes should turn up
    // on the page that was there or on a new one.
    struct Road {
        const char* destination;
        bool newPage;
    } roads[] = {{"eActivePage", false}, {"eNewPage", true}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.destination);
        Drawing d;
        d.model(new KtDbLine({0, 0, 0}, {100, 0, 0}), d.db->layerZeroId());
        d.model(new KtDbLine({0, 0, 0}, {0, 50, 0}), d.db->layerZeroId());
        d.model(new KtDbLine({10, 10, 0}, {60, 40, 0}), d.db->layerZeroId());
        // With the paper out of the list, Model is the one source and there is no doubt about
        // which layout is imported.
        d.paperLayout()->setPaperSize(0, 0);
        const std::string path = file("roads.dxf");
        ASSERT_EQ(d.db->saveAs(path.c_str()), Ostd::eOk);

        xtest::VectorPage p;
        // Counted before the import, to show later that the existing page gains no layer when the
        // curves go to a new one.
        const size_t before = xtest::layersBottomFirst(p.root).size();
        kr::Reference<ImportFilter> filter(new ImportFilter);
        filter->getFileOptions(3, u16(path));
        std::map<krString::CString, krString::IString> attrs;
        attrs[krString::CString("ImportDestination")] = u16(road.destination);
        // The destination is set by its name on the options the query has filled, which are the
        // ones the import reads.
        filter->options->setAttributes(attrs);
        // Compares two truth values, so it also catches a name that was not understood and left
        // the destination at its default.
        ASSERT_EQ(filter->options->getImportDestination() == epDWG::DWGImportOptions::eNewPage, road.newPage);

        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        // The import changes the document, so it runs inside a transaction. The transaction is
        // ended before any check, so that a failed assertion does not leave it open.
        epKernel::Transaction* t = p.start("import");
        testing::internal::CaptureStdout();
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        const std::string said = testing::internal::GetCapturedStdout();
        p.end(t);
        ASSERT_TRUE(done) << said << u8(c->getErrDescription());
        EXPECT_EQ(c->getErrNo(), 0);
        EXPECT_EQ(epDWG::DWGFileTranslator::currentImporter(), nullptr);

        // The page the curves went to.
        epIllustration::RootLayerGroup* filled = p.root;
        if (road.newPage) {
            kr::vector<epKernel::Entity*> members;
            p.doc->getAllMembers(members);
            filled = nullptr;
            // The new page is the root layer group that is not the page the document started with.
            for (epKernel::Entity* m : members)
                if (auto* r = epIllustration::RootLayerGroup::getAsRootLayerGroup(m); r && r != p.root)
                    filled = r;
            ASSERT_NE(filled, nullptr);
            EXPECT_EQ(u8(filled->getDisplayName()), "Model");
            EXPECT_EQ(xtest::layersBottomFirst(p.root).size(), before);
        }
        // One vector layer named after the drawing's layer, a stroke per line.
        std::vector<std::pair<std::string, int>> made;
        for (epIllustration::Layer* l : xtest::layersBottomFirst(filled)) {
            kr::vector<epKernel::Entity*> strokes;
            // A layer counts only if it is a vector layer and its strokes can be listed, so other
            // layers of the page are passed over.
            if (l->isVectorLayer() && epIllustration::vectorLayerAllStrokes(l, strokes))
                made.emplace_back(u8(l->getDisplayName()), int(strokes.size()));
        }
        // Three lines on layer 0 become three strokes on one layer called 0. More layers, or
        // strokes spread over them, would change the list.
        EXPECT_EQ(made, (std::vector<std::pair<std::string, int>>{{"0", 3}}));
    }
}

// Exporting every curve of an illustration writes the page's strokes, layer
// by layer, onto a layout named after the page: the page is the document's
// root layer group, not its default group.
TEST_F(Roads, AllCurvesOfAnIllustrationPageAreExported)
{
    xtest::VectorPage p;
    epKernel::Transaction* t = p.start("strokes");
    // Two strokes on one layer and one on another, so that curves filed under the wrong layer
    // change both counts.
    epKernel::Instance* ink = p.layer("Ink");
    p.pen(ink, 20);
    p.pen(ink, 40);
    p.pen(p.layer("Wash"), 60);
    // Ended before the export, which reads the strokes from the document.
    p.end(t);

    kr::Reference<ImportFilter> filter(new ImportFilter);
    std::map<krString::CString, krString::IString> attrs;
    attrs[krString::CString("CurveSource")] = u16("eAllCurvesInActivePage");
    filter->exportOptions->setAttributes(attrs);
    const std::string path = file("page.dxf");
    kr::Reference<Ctx> c = Ctx::create(Ctx::eExport, krOS::Filename(u16(path)), p.doc.get());
    c->setOccRoot(p.view.get());
    testing::internal::CaptureStdout();
    const bool done = epDWG::DWGFileTranslator().exportFile(filter.get(), c);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done) << said << u8(c->getErrDescription());
    EXPECT_EQ(c->getErrNo(), 0);

    DWGCurveImporter importer(u16(path), true, {});
    std::vector<std::pair<std::string, int>> back;
    for (const char* name : {"Ink", "Wash"}) {
        kr::Reference<PageInfo> page;
        ASSERT_EQ(importer.getPageInfo(u16("Page 1"), page), Ostd::eOk);
        LayerInfo* l = layerNamed(page.get(), name);
        // A layer that did not come back counts as 0, so it shows as a difference in the
        // comparison below and not as a null pointer.
        back.emplace_back(name, l ? l->getCurveInfoNum() : 0);
    }
    EXPECT_EQ(back, (std::vector<std::pair<std::string, int>>{{"Ink", 2}, {"Wash", 1}}));

    // With no size in the options the sheet takes the page's 200 by 100, so
    // the drawing offers the page when opened again.
    kr::vector<krString::IString> names;
    int active = -1;
    ASSERT_EQ(importer.getLayoutNames(names, active, false), Ostd::eOk);
    std::vector<std::string> offered;
    for (const krString::IString& n : names)
        offered.push_back(u8(n));
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Page 1"), offered.end());
    krLinear::Point2 lo, hi;
    ASSERT_EQ(importer.getLayoutExtents(u16("Page 1"), lo, hi), Ostd::eOk);
    // Checked before the height is divided by in the next line.
    EXPECT_GT(hi[1] - lo[1], 0.0);
    // The page is 200 by 100. The ratio is compared and not the size, since the sheet's units
    // depend on the export scale.
    EXPECT_NEAR((hi[0] - lo[0]) / (hi[1] - lo[1]), 2.0, 1e-9);
}

}  // namespace importtest

#include "AddIns/DrawingExchange/Bridge/DWGExportCurves.h"

namespace importtest {

// Page records out through the curve exporter and back in through the
// importer: the page's layers, its curves by kind and their shapes, up to the
// drawing's scale.
TEST_F(Runtime, ExportedRecordsComeBackWithTheirLayersKindsAndShapes)
{
    using krLinear::Point;
    const krLinear::Normal up(0, 0, 1);
    kr::Reference<PageInfo> page = PageInfo::create(1, u16("Sketch"));
    kr::Reference<LayerInfo> ink = LayerInfo::create(2, u16("Ink"));
    kr::Reference<LayerInfo> wash = LayerInfo::create(3, u16("Wash"));
    // Makes a record around the data and adds it to the layer. The red colour is given to each
    // curve so that it can be looked for after the round trip.
    auto add = [](LayerInfo* l, IAnalyticCurveData* data) {
        kr::Reference<CurveInfo> c = CurveInfo::create(7, data, HandleList());
        c->setColor(1, 0, 0, 1);
        l->push(c);
    };
    add(ink.get(), LineData::create(Point(0, 0, 0), Point(72, 144, 0)).get());
    add(ink.get(), CircleData::create(Point(144, 72, 0), up, 36).get());
    // The reference point (72, 72) lies one radius to the right of the centre (0, 72) and marks
    // where the sweep of 2.0 begins.
    add(wash.get(), ArcData::create(Point(0, 72, 0), up, 72, 0.0, 2.0, Point(72, 72, 0)).get());
    add(wash.get(), EllipseData::create(Point(72, 0, 0), up, krLinear::Vector(144, 0, 0), 0.5, 0.5, 3.0).get());
    page->push(ink);
    page->push(wash);
    auto o = epDWG::DWGExportOptions::create();
    std::map<krString::CString, krString::IString> a;
    a[krString::CString("ArtworkUnitName")] = u16("eArtworkUnitInches");
    // Unit and resolution are set explicitly, so the scale does not hang on the options' defaults.
    a[krString::CString("CanvasResolutionName")] = u16("72");
    o->setAttributes(a);
    epDWG::DWGExportCurves exporter;
    const std::string path = file("round.dxf");
    testing::internal::CaptureStdout();
    ASSERT_EQ(exporter.exportCurves(u16(path), {page}, o.get(), nullptr), Ostd::eOk);
    testing::internal::GetCapturedStdout();
    // The exporter multiplies lengths by this scale. The test asks for it after the export and
    // compares with it, so it does not depend on which unit the drawing is written in.
    const double s = exporter.getScale();

    DWGCurveImporter importer(u16(path), true, {});
    kr::Reference<PageInfo> back;
    ASSERT_EQ(importer.getPageInfo(u16("Sketch"), back), Ostd::eOk);
    LayerInfo* inkBack = layerNamed(back.get(), "Ink");
    LayerInfo* washBack = layerNamed(back.get(), "Wash");
    ASSERT_NE(inkBack, nullptr);
    ASSERT_NE(washBack, nullptr);
    ASSERT_EQ(inkBack->getCurveInfoNum(), 2);
    ASSERT_EQ(washBack->getCurveInfoNum(), 2);
    const auto* line = dynamic_cast<const LineData*>(inkBack->getCurveInfo(0)->getAnalyticCurveData());
    const auto* circle = dynamic_cast<const CircleData*>(inkBack->getCurveInfo(1)->getAnalyticCurveData());
    const auto* arc = dynamic_cast<const ArcData*>(washBack->getCurveInfo(0)->getAnalyticCurveData());
    const auto* ellipse = dynamic_cast<const EllipseData*>(washBack->getCurveInfo(1)->getAnalyticCurveData());
    // Each cast gives null if a curve came back as another kind or in another order, so this one
    // line checks the kinds and the order within both layers.
    ASSERT_TRUE(line && circle && arc && ellipse);
    expectNear(line->endPoint(), {72 * s, 144 * s, 0}, 1e-9);
    expectNear(circle->center(), {144 * s, 72 * s, 0}, 1e-9);
    EXPECT_NEAR(circle->radius(), 36 * s, 1e-9);
    EXPECT_NEAR(arc->radius(), 72 * s, 1e-9);
    // Angles and the ratio of the axes do not change with the scale, so they are compared as they
    // were given.
    EXPECT_NEAR(arc->endAngle(), 2.0, 1e-9);
    EXPECT_NEAR(ellipse->radiusRatio(), 0.5, 1e-12);
    EXPECT_NEAR(ellipse->startAngle(), 0.5, 1e-9);
    EXPECT_NEAR(ellipse->endAngle(), 3.0, 1e-9);
    float r, g, b, al;
    inkBack->getCurveInfo(0)->getColor(r, g, b, al);
    EXPECT_EQ(std::vector<float>({r, g, b, al}), std::vector<float>({1, 0, 0, 1}));
}

}  // namespace importtest

namespace importtest {

// Helices, leaders and the polylines of ezdxf drawings, and the drawing
// saved again as ezdxf reads it.
TEST_F(Runtime, EzdxfHelicesLeadersAndPolylinesComeIn)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string path = file("kinds.dxf");
    python("doc = ezdxf.new('R2010')\nmsp = doc.modelspace()\n"
           "msp.add_helix(5, 1, 3)\n"
           "msp.add_leader([(0, 0), (1, 1), (2, 1)])\n"
           "msp.add_polyline2d([(0, 0), (2, 0), (2, 3)], close=True)\n"
           "msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])\n"
           "doc.saveas(out)\n",
           path);
    DWGCurveImporter importer(u16(path), true, {});
    kr::Reference<PageInfo> page;
    ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
    LayerInfo* zero = layerNamed(page.get(), "0");
    ASSERT_EQ(zero->getCurveInfoNum(), 3);  // the leader makes nothing
    EXPECT_NE(dynamic_cast<const SplineData*>(zero->getCurveInfo(0)->getAnalyticCurveData()), nullptr);
    // An old-style planar polyline comes in as merged data even when it has no bulge, here with a
    // single run inside. The one in space below is a plain polyline record.
    const auto* planar = dynamic_cast<const MergedData*>(zero->getCurveInfo(1)->getAnalyticCurveData());
    ASSERT_NE(planar, nullptr);
    ASSERT_EQ(planar->size(), 1);
    const auto* run = dynamic_cast<const PolylineData*>(planar->at(0).get());
    ASSERT_EQ(run->numPoints(), 4);  // closed: the start again
    // The last drawn vertex; the repeated start follows it.
    expectNear(run->points()[2], {2, 3, 0});
    const auto* space = dynamic_cast<const PolylineData*>(zero->getCurveInfo(2)->getAnalyticCurveData());
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(space->numPoints(), 3);
    expectNear(space->points()[2], {4, 5, 6});

    const std::string again = file("kinds-again.dxf");
    ASSERT_EQ(importer.getDb()->saveAs(again.c_str()), Ostd::eOk);
    const std::string seen = python("doc = ezdxf.readfile(out)\nauditor = doc.audit()\n"
                                    "print(len(auditor.errors), *sorted(e.dxftype() for e in doc.modelspace()))\n"
                                    "for e in doc.modelspace().query('POLYLINE'):\n"
                                    "    print(e.dxftype(), len(e.vertices), e.is_closed)\n",
                                    again);
    // The leader made no curve but is still in the database and is written out. The closed
    // polyline has 3 vertices here and not 4, since the repeated start belongs to the record and
    // not to the entity.
    EXPECT_EQ(seen, "0 HELIX LEADER POLYLINE POLYLINE\nPOLYLINE 3 True\nPOLYLINE 3 False\n");
}

}  // namespace importtest

namespace importtest {

// A model space of polylines alone, of inserts alone or of one horizontal
// line has curves: the drawing opens, stroke by stroke.
TEST_F(Roads, DrawingsOfPolylinesInsertsOrOneLineOpen)
{
    // The builders are lambdas without captures, so a plain function pointer can hold them. Each
    // gets an empty drawing and fills its model space.
    struct Case {
        const char* what;
        void (*build)(Drawing& d);
        int strokes;
    };
    const Case cases[] = {
        {"light polyline",
         [](Drawing& d) {
             auto* p = new KtDbPolyline;
             p->addVertexAt(0, {0, 0});
             // The index is the place in the polyline, so the vertices are added from 0 upward.
             p->addVertexAt(1, {20, 0});
             p->addVertexAt(2, {20, 10});
             d.model(p, d.db->layerZeroId());
         },
         1},
        {"2D polyline",
         [](Drawing& d) {
             auto* p = new KtDb2dPolyline;
             for (KtGePoint3d v : {KtGePoint3d{0, 0, 0}, KtGePoint3d{10, 5, 0}, KtGePoint3d{20, 0, 0}}) {
                 KtDbPolylineVertex pv;
                 pv.position = v;
                 p->vertices.push_back(pv);
             }
             d.model(p, d.db->layerZeroId());
         },
         1},
        {"insert",
         [](Drawing& d) {
             KtDbBlockTableRecord* b = d.block("B");
             auto* l = new KtDbLine({0, 0, 0}, {10, 10, 0});
             // The block's contents are given their layer by hand, because into() sets none.
             l->setLayer(d.db->layerZeroId());
             d.into(b, l);
             auto* r = new KtDbBlockReference;
             r->blockName = "B";
             r->position = {5, 5, 0};
             d.model(r, d.db->layerZeroId());
         },
         1},
        {"nested inserts",
         [](Drawing& d) {
             KtDbBlockTableRecord* inner = d.block("Inner");
             auto* c = new KtDbCircle({0, 0, 0}, {0, 0, 1}, 4);
             c->setLayer(d.db->layerZeroId());
             d.into(inner, c);
             KtDbBlockTableRecord* outer = d.block("Outer");
             auto* ri = new KtDbBlockReference;
             ri->blockName = "Inner";
             // The inner insert is part of a block, so its circle reaches the page through two
             // levels of inserts, with both placements applied.
             ri->position = {10, 0, 0};
             ri->setLayer(d.db->layerZeroId());
             d.into(outer, ri);
             auto* ro = new KtDbBlockReference;
             ro->blockName = "Outer";
             d.model(ro, d.db->layerZeroId());
         },
         1},
        {"one horizontal line",
         [](Drawing& d) { d.model(new KtDbLine({0, 3, 0}, {40, 3, 0}), d.db->layerZeroId()); }, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Drawing d;
        k.build(d);
        d.paperLayout()->setPaperSize(0, 0);
        // The same name is used for every case, and each save replaces the drawing of the one
        // before.
        const std::string path = file("only.dxf");
        ASSERT_EQ(d.db->saveAs(path.c_str()), Ostd::eOk);

        xtest::VectorPage p;
        kr::Reference<ImportFilter> filter(new ImportFilter);
        filter->getFileOptions(3, u16(path));
        // Model space is offered in each case, also for the horizontal line, whose extents are 40
        // wide but have no height.
        ASSERT_EQ(namesOf(*filter->options), (std::vector<std::string>{"Model"}));
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        epKernel::Transaction* t = p.start("import");
        testing::internal::CaptureStdout();
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        const std::string said = testing::internal::GetCapturedStdout();
        p.end(t);
        ASSERT_TRUE(done) << said << u8(c->getErrDescription());
        // No destination was set on the options, and the strokes are looked for on the page the
        // document began with.
        int strokes = 0;
        for (epIllustration::Layer* l : xtest::layersBottomFirst(p.root)) {
            kr::vector<epKernel::Entity*> made;
            if (l->isVectorLayer() && epIllustration::vectorLayerAllStrokes(l, made))
                strokes += int(made.size());
        }
        EXPECT_EQ(strokes, k.strokes);
    }
}

}  // namespace importtest

namespace importtest {

// A page's own export holds its curves on a layout named after the page,
// with an empty model space current: the drawing opens again with that
// layout chosen and its curves come back, also after ezdxf saved the
// drawing again and with the layout made ezdxf's active one.
TEST_F(Roads, AnExportedPageComesBackFromItsLayout)
{
    if (!haveEzdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string path = file("page.dxf");
    {
        // The block ends the document before the drawing is opened again, so what comes back can
        // only have come from the file.
        xtest::VectorPage p;
        epKernel::Transaction* t = p.start("strokes");
        epKernel::Instance* ink = p.layer("Ink");
        p.pen(ink, 20);
        p.pen(ink, 40);
        p.end(t);
        kr::Reference<ImportFilter> filter(new ImportFilter);
        std::map<krString::CString, krString::IString> attrs;
        attrs[krString::CString("CurveSource")] = u16("eAllCurvesInActivePage");
        filter->exportOptions->setAttributes(attrs);
        kr::Reference<Ctx> c = Ctx::create(Ctx::eExport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        testing::internal::CaptureStdout();
        const bool done = epDWG::DWGFileTranslator().exportFile(filter.get(), c);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done) << said;
    }
    // python() puts its `out` in single quotes. The quote, space and quote in the middle end that
    // argument and begin another, so the script gets the new file as argv[1] and the exported one
    // as argv[2].
    python("doc = ezdxf.readfile(sys.argv[2])\ndoc.saveas(out)\n", file("resaved.dxf") + "' '" + path);
    python("doc = ezdxf.readfile(sys.argv[2])\ndoc.layouts.set_active_layout('Page 1')\ndoc.saveas(out)\n",
           file("active.dxf") + "' '" + path);
    // Three states of the same drawing: as exported, as ezdxf writes it again, and with Page 1
    // made the active layout.
    for (const char* name : {"page.dxf", "resaved.dxf", "active.dxf"}) {
        SCOPED_TRACE(name);
        const std::string drawn = file(name);
        // The scripts' own results are not looked at here, so a file that was not written is
        // caught before it is opened.
        ASSERT_TRUE(std::ifstream(drawn).good());
        kr::Reference<ImportFilter> filter(new ImportFilter);
        filter->getFileOptions(3, u16(drawn));
        ASSERT_TRUE(filter->options->isInited());
        EXPECT_EQ(namesOf(*filter->options), (std::vector<std::string>{"Page 1"}));
        // Page 1 is chosen even where the empty model space is current. The importer's own list
        // gives -1 in that case, so the options have to settle on an offered layout by themselves.
        EXPECT_EQ(filter->options->getActiveSourceIndex(), 0);

        // A fresh document for each file, so the strokes counted below are those of one import.
        xtest::VectorPage into;
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(drawn)), into.doc.get());
        c->setOccRoot(into.view.get());
        epKernel::Transaction* t = into.start("import");
        testing::internal::CaptureStdout();
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        const std::string said = testing::internal::GetCapturedStdout();
        into.end(t);
        ASSERT_TRUE(done) << said << u8(c->getErrDescription());
        size_t strokes = 0;
        for (epIllustration::Layer* l : xtest::layersBottomFirst(into.root)) {
            kr::vector<epKernel::Entity*> made;
            if (l->isVectorLayer() && epIllustration::vectorLayerAllStrokes(l, made))
                strokes += made.size();
        }
        // The two strokes drawn at the start, neither lost nor doubled on the way.
        EXPECT_EQ(strokes, 2u);
    }
}

}  // namespace importtest
