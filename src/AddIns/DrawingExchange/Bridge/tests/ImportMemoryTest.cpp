// The memory a long polyline's import holds at its height, stage by stage
// (the drawing read into records, the record made the stroke's spline, the
// stroke walked by arc length on the curve's own spline), per vertex, counted by the allocator: a million-vertex outline opens in
// memory that grows with its vertices by a small constant, light or bulged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "AllocationCount.h"
#include "TranslatorFilter.h"
#include "BridgeRuntime.h"
#include "WavyOutline.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"

namespace importmemory {

using epDWG::DWGCurveImporter;
using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string u8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

using allocationcount::heightOf;

struct ImportMemory : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-memory-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override
    {
        epDWG::DWGFileTranslator().reset(nullptr);
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

// The drawing benchmark's outline.
std::string writeOutline(const std::string& dir, int n, bool bulged)
{
    const std::string path = dir + "/outline.dxf";
    return writeWavyOutline(path, n, bulged) ? path : std::string();
}

TEST_F(ImportMemory, ALongPolylineHoldsAFewHundredBytesAVertexAtEachStage)
{
    if (!allocationcount::hooked())
        GTEST_SKIP() << "no allocator to count with";
    struct Case {
        bool bulged;
        int n;
    };
    for (const Case k : {Case{false, 10000}, Case{false, 100000}, Case{true, 10000}, Case{true, 100000}}) {
        const std::string name = std::to_string(k.n) + (k.bulged ? "_bulged" : "_light");
        SCOPED_TRACE(name);
        const std::string path = writeOutline(dir, k.n, k.bulged);
        ASSERT_FALSE(path.empty());
        testing::internal::CaptureStdout();
        kr::Reference<PageInfo> page;
        DWGCurveImporter importer(u16(path), true, {});
        const int64_t read = heightOf([&] { EXPECT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk); });
        krNUX::nuxCompactSpline spline;
        ImportCurvesVisitor visitor;
        int64_t made = 0;
        if (page && page->getLayerInfoNum() == 1 && page->getLayerInfo(0)->getCurveInfoNum() == 1)
            made = heightOf([&] { EXPECT_TRUE(visitor.getSpline(page->getLayerInfo(0)->getCurveInfo(0), spline)); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(spline.numSpans, 3 * k.n - 2);
        // As the vector layer paints the stroke: on the curve's own spline,
        // its points looked up by arc length.
        double length = 0.0, at = 0.0;
        double lo = 0.0, hi = 0.0, P[4] = {0, 0, 0, 0};
        spline.getDomain(lo, hi);
        spline.eval(lo + 0.5 * (hi - lo), P);
        const int64_t walk = heightOf([&] {
            kr::Reference<InterpolationSpline> walker(new InterpolationSpline(spline, InterpolationSpline::Borrowed()));
            walker->setParamIncremental(true);
            length = walker->getArcLength();
            ilXYobj p;
            p.x = float(P[0]);
            p.y = float(P[1]);
            at = walker->pointToArcLength(p);
        });
        EXPECT_GT(length, 6000.0);  // round a page of 2,000
        EXPECT_NEAR(at, 0.5 * length, 0.05 * length);  // the middle of the outline's parameter
        const double readPer = double(read) / k.n, madePer = double(made) / k.n;
        RecordProperty(name + "_read_bytes_a_vertex", std::to_string(int(readPer)));
        RecordProperty(name + "_spline_bytes_a_vertex", std::to_string(int(madePer)));
        RecordProperty(name + "_walk_bytes_a_vertex", std::to_string(int(double(walk) / k.n)));
        // The file's text, its groups and the records: a bulge's box once
        // took a list of 180 points an arc (over 6 KB a vertex).
        EXPECT_LE(read, 1000 * int64_t(k.n)) << readPer << " bytes a vertex";
        // Three cubic spans a vertex, the spline they were raised from and
        // the kernel's chains of a piece at a time (a few megabytes); the
        // kernel's raise of the whole took about 600 bytes a vertex.
        EXPECT_LE(made, 300 * int64_t(k.n) + (int64_t(4) << 20)) << madePer << " bytes a vertex";
        // The kernel's chain of the spline's nodes, its span lengths and the
        // look-up's boxes, on the curve's own spline: a copy of the spline
        // besides took about 100 bytes a vertex more, a second chain for the
        // lengths alone about 270.
        const int64_t walkBound = allocationcount::kUsableSizes ? 500 : 400;
        EXPECT_LE(walk, walkBound * int64_t(k.n)) << double(walk) / k.n << " bytes a vertex";
    }
}

// A POLYLINE of VERTEX records spells each vertex in some eleven groups
// where a light polyline takes two or three. The read takes the entities
// from the text record by record and folds each VERTEX into its vertex as
// it is read, so that the records' groups are never all held: the file's
// groups held whole and copied into records took 2.4 times the light
// polyline's bytes.
TEST_F(ImportMemory, APolylineOfVertexRecordsIsReadInTheMemoryOfALightOne)
{
    if (!allocationcount::hooked())
        GTEST_SKIP() << "no allocator to count with";
    const int n = 100000;
    for (bool bulged : {false, true}) {
        SCOPED_TRACE(bulged ? "bulged" : "straight");
        int64_t read[2] = {0, 0};
        for (bool records : {false, true}) {
            const std::string path = dir + "/outline.dxf";
            ASSERT_TRUE(writeWavyOutline(path, n, bulged, records));
            kr::Reference<PageInfo> page;
            DWGCurveImporter importer(u16(path), true, {});
            testing::internal::CaptureStdout();
            read[records] = heightOf([&] { EXPECT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk); });
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(page && page->getLayerInfoNum() == 1 && page->getLayerInfo(0)->getCurveInfoNum() == 1);
        }
        const double light = double(read[0]) / n, vertexRecords = double(read[1]) / n;
        RecordProperty(std::string(bulged ? "bulged" : "straight") + "_vertex_records_read_bytes_a_vertex",
                       std::to_string(int(vertexRecords)));
        EXPECT_LE(vertexRecords, 1.2 * light) << vertexRecords << " bytes a vertex against " << light;
    }
}

// The open as the program makes it (the translator's import onto a page:
// the records read, the strokes made from them and first drawn), a vertex,
// at its height: the drawing's database is gone before the strokes are
// made, and the stroke's curve takes the import's spline rather than a
// copy of it, so that the spline is held once while the stroke is drawn.
// KR_IMPORT_MEMORY_VERTICES adds a size (1000000: the desktop's outline).
TEST_F(ImportMemory, AnOpenOntoAPageHoldsTheStrokesSplineOnce)
{
    if (!allocationcount::hooked())
        GTEST_SKIP() << "no allocator to count with";
    struct Case {
        bool bulged;
        int n;
    };
    std::vector<Case> cases = {{false, 10000}, {false, 100000}, {true, 100000}};
    if (const char* more = std::getenv("KR_IMPORT_MEMORY_VERTICES"))
        if (std::atoi(more) > 0)
            for (bool bulged : {false, true})
                cases.push_back({bulged, std::atoi(more)});
    for (const Case k : cases) {
        const std::string name = std::to_string(k.n) + (k.bulged ? "_bulged" : "_light");
        SCOPED_TRACE(name);
        const std::string path = writeOutline(dir, k.n, k.bulged);
        ASSERT_FALSE(path.empty());
        xtest::VectorPage p;
        kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
        filter->getFileOptions(3, u16(path));
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        epKernel::Transaction* t = p.start("import");
        testing::internal::CaptureStdout();
        bool done = false;
        const int64_t open = heightOf([&] { done = epDWG::DWGFileTranslator().importFile(filter.get(), c); });
        testing::internal::GetCapturedStdout();
        p.end(t);
        ASSERT_TRUE(done) << u8(c->getErrDescription());
        EXPECT_EQ(epDWG::DWGFileTranslator::currentImporter(), nullptr);
        std::vector<krNUX::nuxCompactSpline> curves;
        for (Layer* l : xtest::layersBottomFirst(p.root)) {
            kr::vector<epKernel::Entity*> strokes;
            if (l->isVectorLayer() && vectorLayerAllStrokes(l, strokes))
                for (epKernel::Entity* e : strokes) {
                    VectorStrokeFacts facts;
                    if (vectorStrokeFacts(l, e, facts) && facts.curve)
                        curves.push_back(facts.curve->getSpline());
                }
        }
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_EQ(curves[0].numSpans, 3 * k.n - 2);
        const double per = double(open) / k.n;
        RecordProperty(name + "_open_bytes_a_vertex", std::to_string(int(per)));
        // The records, the curve's spline and the first drawing's walk
        // along it (the kernel's chain of the spline's nodes and its span
        // lengths): the drawing's database besides took about 50 bytes a
        // vertex more, the import's copy of the spline beside the curve's
        // about 100 (120 bulged). Counted by the sizes asked, a chain of
        // small blocks comes to less. The layer's strokes are painted once
        // they are all in, inside the open, so that the paint's walk (its
        // span lengths, some 40 bytes a vertex) is always part of it.
        const int64_t bound = allocationcount::kUsableSizes ? (k.bulged ? 690 : 600) : (k.bulged ? 580 : 500);
        EXPECT_LE(open, bound * int64_t(k.n)) << per << " bytes a vertex";
    }
}

// A drawing no document of ours was saved in opens as the default document,
// and its curves come in by the open's automatic import: the open's own read
// of the drawing (its database) is gone by then, so that the drawing is
// not held twice while its curves come in.
struct CountAtImport : epKernel::IFileFilterCallback {
    bool autoImport(Ctx*) override
    {
        ++calls;
        held = allocationcount::g_live.load();
        return true;
    }
    int calls = 0;
    int64_t held = 0;
};

TEST_F(ImportMemory, TheOpensReadOfADrawingIsGoneBeforeItsCurvesComeIn)
{
    if (!allocationcount::hooked())
        GTEST_SKIP() << "no allocator to count with";
    // The default document, in the user folder (a test's own where one
    // fixed it before).
    const bool setHome = !std::getenv("XDG_CONFIG_HOME");
    if (setHome)
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string user = u8(epSupport::ApplicationFiles::getUserFile(u16("dwgSketchDefault.ils")));
    const bool placed = access(user.c_str(), F_OK) != 0;
    // The folder may be gone with the test that fixed it: made again here
    // and removed after.
    std::filesystem::path made = std::filesystem::path(user).parent_path();
    while (!made.empty() && !std::filesystem::exists(made.parent_path()))
        made = made.parent_path();
    const bool madeFolder = !made.empty() && !std::filesystem::exists(made);
    if (madeFolder)
        std::filesystem::create_directories(std::filesystem::path(user).parent_path());
    {
        xtest::VectorPage page;
        kr::Reference<Ctx> save = Ctx::create(Ctx::eSaveAs, krOS::Filename(u16(user)), page.doc.get());
        ASSERT_TRUE(!placed || epKernel::saveNativeStreamFile(u16(user), save, true)) << user;
    }
    const int n = 100000;
    const std::string path = writeOutline(dir, n, false);
    ASSERT_FALSE(path.empty());
    kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
    kr::Reference<epDWG::DWGOpenOptions> options = epDWG::DWGOpenOptions::create();
    std::map<krString::CString, krString::IString> attrs;
    attrs[krString::CString("autoImport")] = u16("1");
    options->setAttributes(attrs);
    filter->addFileOptions(options.get());
    kr::Reference<CountAtImport> counted(new CountAtImport);
    filter->addCallback(counted.get());
    kr::Reference<Ctx> c = Ctx::create(Ctx::eOpen, krOS::Filename(u16(path)), nullptr);
    testing::internal::CaptureStdout();
    bool opened = false;
    heightOf([&] { opened = epDWG::DWGFileTranslator().open(filter.get(), c); });
    testing::internal::GetCapturedStdout();
    if (placed)
        std::remove(user.c_str());
    if (madeFolder)
        std::filesystem::remove_all(made);
    if (setHome)
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(opened) << u8(c->getErrDescription());
    ASSERT_EQ(counted->calls, 1);
    // The drawing's database held about 50 bytes a vertex.
    EXPECT_LE(counted->held, 25 * int64_t(n)) << double(counted->held) / n << " bytes a vertex";
}

}  // namespace importmemory
