// The curve exporter: units, layers, the page's layout and viewport, and
// each curve's kind, colour, weight and marker, as ezdxf reads the drawing.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DWGExportCurves.h"
#include "AddIns/DrawingExchange/Bridge/DWGExporter.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/Persistence/FileFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/DrawingExchange/Bridge/DrawingWriterServices.h"

namespace curvestest {
using namespace epIllustration;

// The bytes are read as UTF-8 up to the first NUL, so plain ASCII literals and accented names both
// work.
krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Starts Python once per test process: the result sits in a function-local static, so later tests
// reuse the first answer. It names the same interpreter path as probe(), because ezdxf installed
// for a different Python would not help the probe.
bool haveEzdxf()
{
    static const bool have = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
    return have;
}

// The script is looked for next to this source file, through __FILE__. That path must contain a
// directory and, if the build passes it as a relative path, it must still resolve from the
// directory the tests run in.
std::string probeScript()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/dxf_probe.py";
}

// ezdxf's reading of a drawing, one fact a line.
std::vector<std::string> probe(const std::string& path)
{
    std::vector<std::string> lines;
    // Standard error is folded into the output, so a Python traceback ends up in the text that the
    // exit status check prints. The single quotes keep spaces in either path intact; a quote
    // character inside a path would end the argument early.
    FILE* p = popen(("/usr/bin/python3 '" + probeScript() + "' '" + path + "' 2>&1").c_str(), "r");
    if (!p)
        return lines;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    // pclose waits for the script and returns its wait status, which is 0 only for a normal exit
    // with code 0. The check is non-fatal, so the lines read so far are still returned and the
    // caller's own checks run too.
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << all;
    std::istringstream is(all);
    for (std::string line; std::getline(is, line);)
        lines.push_back(line);
    return lines;
}

// Returns what follows the prefix, in the order of the output. Callers end the prefix with a space
// so that it matches a whole word: "line " does not pick up a fact that begins with "lines". No
// match gives an empty list, on which a caller's at(0) throws and fails the test.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l.substr(prefix.size()));
    return out;
}

// Commas and semicolons count as blanks, so "1,2;3" gives 1, 2, 3. Reading stops at the first word
// that is not a number and drops the rest without a word, which is why the tests check the count
// before they index.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    std::string s = text;
    for (char& c : s)
        if (c == ',' || c == ';')
            c = ' ';
    std::istringstream is(s);
    for (double v; is >> v;)
        out.push_back(v);
    return out;
}


// The options are filled through their named text attributes instead of setters. std::to_string
// writes six decimals, so 72 becomes "72.000000", and a size left out arrives as zero, not as a
// missing attribute.
kr::Reference<epDWG::DWGExportOptions> options(const char* unit, double resolution, double w = 0, double h = 0)
{
    auto o = epDWG::DWGExportOptions::create();
    std::map<krString::CString, krString::IString> a;
    a[krString::CString("ArtworkUnitName")] = u16(unit);
    a[krString::CString("CanvasResolutionName")] = u16(std::to_string(resolution));
    a[krString::CString("ArtworkLengthName")] = u16(std::to_string(w));
    a[krString::CString("ArtworkHeightName")] = u16(std::to_string(h));
    o->setAttributes(a);
    return o;
}

// Every curve gets the same id, 7, and an empty handle list, so tests tell curves apart by their
// order and geometry. The width is left alone; a test that needs one sets it afterwards. Callers
// pass data from a temporary reference that lives only until the end of their full expression.
kr::Reference<CurveInfo> curve(IAnalyticCurveData* data, float r = 0, float g = 0, float b = 0)
{
    auto c = CurveInfo::create(7, data, HandleList());
    c->setColor(r, g, b, 1);
    return c;
}

// All layers share the id 3, so only the name distinguishes them.
kr::Reference<LayerInfo> layer(const char* name, bool visible = true, bool locked = false)
{
    auto l = LayerInfo::create(3, u16(name));
    l->setVisibility(visible);
    l->setLockStatus(locked);
    return l;
}

// Gives each test a running host runtime and its own temporary directory. The tests are skipped,
// not failed, when the translator's directory or ezdxf is not there.
class ExportCurvesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bridge = std::getenv("KR_DRAWINGBRIDGE_DIR");
        if (!bridge)
            GTEST_SKIP() << "run through CTest to find the translator";
        if (!haveEzdxf())
            GTEST_SKIP() << "ezdxf is not installed";
        epKernel::AddInFileLocation::getInstance().scanDirectory(u16(bridge), false);
        ASSERT_TRUE(epDWG::startHostRuntime());
        // mkdtemp replaces the X characters in place, so the template has to be a writable array,
        // not a pointer to a literal. The member is set only after success, so TearDown never
        // removes a directory that was not created here.
        char tmpl[] = "/tmp/curvesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // GoogleTest calls this even when SetUp skipped or failed, so it must cope with a runtime that
    // was never started and with an empty directory name. NoRuntimeNoDrawing also relies on a
    // second stop being harmless.
    void TearDown() override
    {
        epDWG::stopHostRuntime();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // Writes the pages and reads the drawing back through ezdxf.
    std::vector<std::string> exported(kr::vector<kr::Reference<PageInfo>> pages, epDWG::DWGExportOptions* o,
                                      Ostd::ErrorStatus expected = Ostd::eOk)
    {
        // Each call uses a fresh exporter, so no state carries over from one drawing to the next.
        // Whatever the export prints is captured and thrown away, and the capture ends before the
        // checks, as GoogleTest allows one stdout capture at a time. An unexpected status does not
        // stop the helper: the drawing is probed anyway.
        epDWG::DWGExportCurves exporter;
        testing::internal::CaptureStdout();
        const Ostd::ErrorStatus es = exporter.exportCurves(u16(file("out.dxf")), pages, o, nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(es, expected);
        // An export must leave no working database set, also when it reports an error.
        EXPECT_EQ(ktdbHostApplicationServices()->workingDatabase(), nullptr);
        // The exporter dies with this call, so its scale is kept in the fixture for the test to
        // read.
        scale = exporter.getScale();
        return probe(file("out.dxf"));
    }
    std::string dir;
    double scale = 0;
};

TEST_F(ExportCurvesTest, UnitsFollowTheArtworkUnit)
{
    // The scale is drawing units per canvas unit. At 72 canvas units an inch, millimetres give
    // 25.4 / 72, so 72 canvas units become 25.4 mm. The header values must agree with it: inches
    // go with measurement 0, the two metric units with measurement 1.
    struct Case {
        const char* unit;
        double scale;
        const char* insunits;
        const char* measurement;
        const char* lunits;
    } cases[] = {
        {"eArtworkUnitInches", 1.0 / 72, "1", "0", "4"},
        {"eArtworkUnitCM", 2.54 / 72, "5", "1", "2"},
        {"eArtworkUnitMM", 25.4 / 72, "4", "1", "2"},
    };
    for (const Case& c : cases) {
        auto o = options(c.unit, 72);
        auto lines = exported({PageInfo::create(1, u16("P"))}, o.get());
        EXPECT_NEAR(scale, c.scale, 1e-15) << c.unit;
        EXPECT_EQ(starting(lines, "$INSUNITS "), std::vector<std::string>{c.insunits}) << c.unit;
        EXPECT_EQ(starting(lines, "$MEASUREMENT "), std::vector<std::string>{c.measurement}) << c.unit;
        EXPECT_EQ(starting(lines, "$LUNITS "), std::vector<std::string>{c.lunits}) << c.unit;
        EXPECT_EQ(starting(lines, "$LWDISPLAY "), std::vector<std::string>{"1"}) << c.unit;
    }
}

TEST_F(ExportCurvesTest, LayersAreUniqueHiddenAndLockedAsTheirRecords)
{
    auto page = PageInfo::create(1, u16("Sketch"));
    page->push(layer("A"));
    page->push(layer("a", false));
    page->push(layer("x<y", true, true));
    auto o = options("eArtworkUnitInches", 72);
    auto lines = exported({page}, o.get());
    auto layers = starting(lines, "layer ");
    // ezdxf adds the layer of viewport frames itself.
    layers.erase(std::remove(layers.begin(), layers.end(), "Defpoints off=0 locked=0"), layers.end());
    // The whole list is compared, order included. "a" differs from "A" only in case, which layer
    // names ignore, so it becomes "a_1"; the "<" in "x<y" is not allowed in a name and turns into
    // a space. Layer "0" is there without a record.
    std::vector<std::string> want = {"0 off=0 locked=0", "A off=0 locked=0", "a_1 off=1 locked=0",
                                     "x y off=0 locked=1"};
    EXPECT_EQ(layers, want);
    // The page has no curves, so this also shows that the application id is registered whether or
    // not an entity uses it.
    EXPECT_EQ(starting(lines, "appids "), std::vector<std::string>{"ACAD|ORVEL_SKETCH"});
    EXPECT_EQ(starting(lines, "handseed_above "), std::vector<std::string>{"1"});
    // One paper-space layout, named after the page.
    EXPECT_EQ(starting(lines, "layouts "), std::vector<std::string>{"Model|Sketch"});
}

TEST_F(ExportCurvesTest, PageWithoutCurvesGetsTheDefaultViewport)
{
    auto o = options("eArtworkUnitMM", 52);
    auto lines = exported({PageInfo::create(1, u16("Empty"))}, o.get());
    auto vp = starting(lines, "viewport ");
    ASSERT_EQ(vp.size(), 1u);
    std::vector<double> v = numbers(vp[0]);
    ASSERT_EQ(v.size(), 6u);
    // The third and fourth values are half of the first two, 880 of 1760 and 660 of 1320, and the
    // fifth is 1.1 times 1320, or 1452. The expected numbers are fixed and do not involve the
    // scale, here 25.4 / 52.
    EXPECT_DOUBLE_EQ(v[0], 1760);
    EXPECT_DOUBLE_EQ(v[1], 1320);
    EXPECT_DOUBLE_EQ(v[2], 880);
    EXPECT_DOUBLE_EQ(v[3], 660);
    EXPECT_DOUBLE_EQ(v[4], 1.1 * 1320);
    EXPECT_DOUBLE_EQ(v[5], 1000);
}

TEST_F(ExportCurvesTest, PaperIsTheArtworkSizeAtTheDrawingScale)
{
    // 10 x 5 inches of 72-dpi canvas at 1/72 inch a unit: 10 x 5 drawing
    // units, written in millimetres because the layout plots in millimetres.
    auto o = options("eArtworkUnitInches", 72, 10, 5);
    auto lines = exported({PageInfo::create(1, u16("P"))}, o.get());
    auto paper = starting(lines, "paper P ");
    ASSERT_EQ(paper.size(), 1u);
    std::vector<double> v = numbers(paper[0]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 10, 1e-9);
    EXPECT_NEAR(v[1], 5, 1e-9);
    EXPECT_NEAR(v[2], 0.05, 1e-12);
}

TEST_F(ExportCurvesTest, CurvesKeepKindPlaceColourWeightAndMarker)
{
    using krLinear::Point;
    const krLinear::Normal up(0, 0, 1);
    auto page = PageInfo::create(1, u16("P"));
    auto l = layer("Ink");
    // The colour covers both edges of the conversion to bytes: 0.5 * 255 = 127.5 is cut to 127,
    // not rounded to 128, and 1.2, out of range, is held at 255.
    auto line = curve(LineData::create(Point(0, 0, 0), Point(72, 144, 0)).get(), 0.5f, 1.0f, 1.2f);
    line->setWidth(4);
    l->push(line);
    l->push(curve(CircleData::create(Point(144, 72, 0), up, 36).get()));
    l->push(curve(ArcData::create(Point(0, 72, 0), up, 72, 0.25, 2.0, Point(72, 72, 0)).get()));
    l->push(curve(EllipseData::create(Point(72, 0, 0), up, krLinear::Vector(144, 0, 0), 0.5, 0.5, 3.0).get()));
    page->push(l);
    auto o = options("eArtworkUnitInches", 72);
    auto lines = exported({page}, o.get());

    auto entities = starting(lines, "entity ");
    ASSERT_EQ(entities.size(), 4u);
    // Every curve carries this same extended data, and it is matched to the character, so a change
    // to the marker in the exporter has to be made here as well.
    const std::string marker = "xdata=1071:0;1000:201108051851-000000";
    EXPECT_EQ(entities[0], "LINE layer=Ink rgb=127,255,255 lw=" + std::to_string(epDWG::lineWeightForWidth(4)) +
                               " " + marker);
    // The other three curves were made with the helper's defaults: black, and no width set, which
    // must give the weight for width 0. Taking the weight from lineWeightForWidth keeps the test
    // independent of the mapping itself.
    for (size_t i = 1; i < entities.size(); ++i)
        EXPECT_NE(entities[i].find("rgb=0,0,0 lw=" + std::to_string(epDWG::lineWeightForWidth(0)) + " " + marker),
                  std::string::npos)
            << entities[i];
    // Everything is divided by 72: the line ends at (72, 144) / 72 = (1, 2), and the circle has
    // its centre at (2, 1) and radius 36 / 72 = 0.5. These are compared exactly, without a
    // tolerance.
    EXPECT_EQ(numbers(starting(lines, "line ").at(0)), (std::vector<double>{0, 0, 0, 1, 2, 0}));
    EXPECT_EQ(numbers(starting(lines, "circle ").at(0)), (std::vector<double>{2, 1, 0, 0.5, 0, 0, 1}));
    // The record holds radians and ezdxf reports degrees, so 0.25 and 2.0 come back as about 14.32
    // and 114.59.
    std::vector<double> arc = numbers(starting(lines, "arc ").at(0));
    ASSERT_EQ(arc.size(), 9u);
    EXPECT_NEAR(arc[0], 0, 1e-12);
    EXPECT_NEAR(arc[1], 1, 1e-12);
    EXPECT_NEAR(arc[3], 1, 1e-12);
    EXPECT_NEAR(arc[4], 0.25 * 180 / M_PI, 1e-9);
    EXPECT_NEAR(arc[5], 2.0 * 180 / M_PI, 1e-9);
    // The record's parameters are the drawing's: the exporter hands the host
    // their angles, the host keeps parameters.
    std::vector<double> e = numbers(starting(lines, "ellipse ").at(0));
    ASSERT_EQ(e.size(), 9u);
    EXPECT_NEAR(e[0], 1, 1e-12);
    EXPECT_NEAR(e[3], 2, 1e-12);
    EXPECT_NEAR(e[6], 0.5, 1e-12);
    EXPECT_NEAR(e[7], 0.5, 1e-9);
    EXPECT_NEAR(e[8], 3.0, 1e-9);
    // The viewport frames the control points of what was written.
    std::vector<double> vp = numbers(starting(lines, "viewport ").at(0));
    ASSERT_EQ(vp.size(), 6u);
    // The line starts at x = 0 and the circle reaches x = 2 + 0.5, so the frame spans at least 2.5
    // units, times the margin of 1.1. It is only a lower bound, as the arc and the ellipse widen
    // the frame further.
    EXPECT_GT(vp[0], 1.1 * 2.5 - 1e-9);
}

// Circles and arcs off the drawing plane keep their centre in their own
// coordinate system: ezdxf brings them back to the same world point.
TEST_F(ExportCurvesTest, TiltedCirclesAndArcsKeepTheirWorldCentre)
{
    const double k = 1 / std::sqrt(3.0);
    // DXF derives an entity's own axes from its normal, and takes another reference axis when the
    // normal's x and y are both below 1/64. The first normal is on one side of that limit, the
    // other two on the other: 0.01 is close to the limit of 0.015625, and (0, 0, -1) also turns
    // the plane over.
    struct Case {
        krLinear::Normal normal;
        double n[3];
    } cases[] = {{krLinear::Normal(k, k, k), {k, k, k}},
                 {krLinear::Normal(0, 0, -1), {0, 0, -1}},
                 {krLinear::Normal(0.01, 0, 0.99995), {0.01, 0, 0.99995}}};
    for (const Case& c : cases) {
        auto page = PageInfo::create(1, u16("P"));
        auto l = layer("L");
        l->push(curve(CircleData::create(krLinear::Point(72, 144, 216), c.normal, 72).get()));
        l->push(curve(
            ArcData::create(krLinear::Point(72, 144, 216), c.normal, 72, 0.5, 1.5, krLinear::Point(0, 0, 0)).get()));
        page->push(l);
        auto o = options("eArtworkUnitInches", 72);
        auto lines = exported({page}, o.get());
        // The centre (72, 144, 216) must read back as (1, 2, 3) and the radius 72 as 1, whatever
        // the normal.
        for (const char* kind : {"circle ", "arc "}) {
            auto found = starting(lines, kind);
            ASSERT_EQ(found.size(), 1u) << kind;
            std::vector<double> v = numbers(found[0]);
            ASSERT_GE(v.size(), 7u);
            // The third normal is not quite of unit length: it is longer than 1 by about 1.25e-9,
            // which is more than the tolerance of 1e-9. The drawing's normal is therefore compared
            // with the normalised one.
            const double len = std::sqrt(c.n[0] * c.n[0] + c.n[1] * c.n[1] + c.n[2] * c.n[2]);
            EXPECT_NEAR(v[0], 1, 1e-9) << kind << c.n[0];
            EXPECT_NEAR(v[1], 2, 1e-9) << kind << c.n[0];
            EXPECT_NEAR(v[2], 3, 1e-9) << kind << c.n[0];
            EXPECT_NEAR(v[3], 1, 1e-12) << kind;
            // The normal is the last three values for both kinds, but an arc has two angles before
            // it, so it is indexed from the end.
            for (int q = 0; q < 3; ++q)
                EXPECT_NEAR(v[v.size() - 3 + q], c.n[q] / len, 1e-9) << kind << q;
        }
    }
}

// A rational spline reads back on its circle: its weights are written.
TEST_F(ExportCurvesTest, RationalQuarterCircleKeepsItsWeights)
{
    krNUX::nuxCompactSpline s(1, 2, 0, 3, true);
    const double w = std::sqrt(0.5);
    // Each row is a position followed by its weight, and the position is not multiplied by the
    // weight. A quarter circle needs the corner (72, 72) with the weight cos 45° = sqrt(0.5).
    const double cvs[3][4] = {{72, 0, 0, 1}, {72, 72, 0, w}, {0, 72, 0, 1}};
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 4; ++q)
            s.CV(j)[q] = cvs[j][q];
    // The knots run from index -2 to 3 and are 0, 0, 0, 1, 1, 1. Three equal knots at each end of
    // a degree 2 curve make it start and end exactly on its outer control points.
    for (int i = -2; i <= 3; ++i)
        s.knot(i) = i <= 0 ? 0.0 : 1.0;
    s.modified();
    auto page = PageInfo::create(1, u16("P"));
    auto l = layer("L");
    l->push(curve(SplineData::create(s).get()));
    page->push(l);
    auto o = options("eArtworkUnitInches", 72);
    auto lines = exported({page}, o.get());
    EXPECT_EQ(starting(lines, "spline "), std::vector<std::string>{"degree=2 rational=1 closed=0 n=3"});
    std::vector<double> p = numbers(starting(lines, "samples ").at(0));
    // The probe gives 33 points of three coordinates. Every one must lie at the distance 72 / 72 =
    // 1 from the origin, not just the ends. Without the weights the middle point would be (0.75,
    // 0.75), about 1.06 away, so lost weights show up here.
    ASSERT_EQ(p.size(), 33u * 3);
    for (size_t i = 0; i < p.size(); i += 3)
        EXPECT_NEAR(std::hypot(p[i], p[i + 1]), 1.0, 1e-9) << i / 3;
}

// A page or curve the drawing could not take is no success, though the
// drawing keeps the rest.
TEST_F(ExportCurvesTest, DroppedPagesAndCurvesFailTheExport)
{
    auto o = options("eArtworkUnitInches", 72);
    auto first = PageInfo::create(1, u16("First"));
    auto l = layer("L");
    l->push(curve(LineData::create(krLinear::Point(0, 0, 0), krLinear::Point(72, 0, 0)).get()));
    first->push(l);
    // The second page is dropped because a drawing gets one paper layout. The export then returns
    // 3, yet the first page's layout and line are in the file.
    auto lines = exported({first, PageInfo::create(2, u16("Second"))}, o.get(), 3);
    EXPECT_EQ(starting(lines, "layouts "), std::vector<std::string>{"Model|First"});
    EXPECT_EQ(starting(lines, "line ").size(), 1u);

    // A construction line has no curve of the drawing's: it is left out,
    // the line after it kept.
    auto page = PageInfo::create(1, u16("P"));
    auto m = layer("M");
    m->push(curve(RayData::create(krLinear::Point(0, 0, 0), krLinear::Vector(1, 0, 0), true).get()));
    // Makes sure that the layer record did accept the construction line, so that its absence from
    // the drawing is the exporter's doing.
    ASSERT_EQ(m->getCurveInfoNum(), 1);
    m->push(curve(LineData::create(krLinear::Point(0, 0, 0), krLinear::Point(72, 0, 0)).get()));
    page->push(m);
    lines = exported({page}, o.get(), 3);
    EXPECT_EQ(starting(lines, "line ").size(), 1u);

    // The saver reports it as a failed operation.
    auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eExport,
                                                          krOS::Filename(u16(file("c.dxf"))), nullptr);
    epDWG::DWGExporter saver;
    testing::internal::CaptureStdout();
    const bool saved = saver.exportCurves(u16(file("c.dxf")), {page}, o.get(), ctx.get());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved);
    EXPECT_EQ(ctx->getErrNo(), 1);
}

TEST_F(ExportCurvesTest, NoRuntimeNoDrawing)
{
    // The fixture started the runtime, so it is stopped here before the export is tried. Opening
    // for reading does not create a file, so a null handle shows that the refused export left
    // nothing behind.
    epDWG::stopHostRuntime();
    auto o = options("eArtworkUnitInches", 72);
    epDWG::DWGExportCurves exporter;
    EXPECT_EQ(exporter.exportCurves(u16(file("none.dxf")), {}, o.get(), nullptr), 517);
    FILE* f = std::fopen(file("none.dxf").c_str(), "r");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}

TEST_F(ExportCurvesTest, DrawingWithoutAPaperLayoutOrRecordsIsRefused)
{
    auto o = options("eArtworkUnitInches", 72);
    epDWG::DWGExportCurves exporter;
    KtDbDatabase db;
    KtDbObject* paper = nullptr;
    ASSERT_EQ(ktdbOpenObject(paper, db.paperSpaceId(), KtDb::kForWrite), Ostd::eOk);
    // The paper space block is erased and closed before the exporter sees the database, so
    // exportPage has no layout to write to and must return 3 rather than carry on.
    paper->erase();
    paper->close();
    auto page = PageInfo::create(1, u16("P"));
    EXPECT_EQ(exporter.exportPage(db, *page, o.get()), 3);

    KtDbDatabase fresh;
    KtDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(ktdbOpenObject(block, fresh.modelSpaceId(), KtDb::kForWrite), Ostd::eOk);
    auto line = curve(LineData::create(krLinear::Point(0, 0, 0), krLinear::Point(1, 0, 0)).get());
    // A null block, a null record and a null viewport each give 506. The count of entities below
    // confirms that the refused calls added nothing to the model space.
    EXPECT_EQ(exporter.appendCurve(nullptr, line.get(), fresh.layerZeroId(), nullptr), 506);
    EXPECT_EQ(exporter.appendCurve(block, nullptr, fresh.layerZeroId(), nullptr), 506);
    EXPECT_EQ(exporter.setupViewport(nullptr, KtGePoint3d(), KtGePoint3d()), 506);
    block->close();
    EXPECT_TRUE(fresh.modelSpaceEntities().empty());
}

TEST_F(ExportCurvesTest, ExistingLayoutTakesTheFirstLayerWithoutACurrentOne)
{
    KtDbDatabase db;
    auto page = PageInfo::create(1, u16("P"));
    for (const char* name : {"First", "Second"}) {
        auto l = layer(name);
        l->push(curve(LineData::create(krLinear::Point(0, 0, 0), krLinear::Point(72, 0, 0)).get()));
        page->push(l);
    }
    auto o = options("eArtworkUnitInches", 72);
    epDWG::DWGExportCurves exporter;
    ASSERT_EQ(exporter.exportUnits(db, o.get()), Ostd::eOk);
    // This is the condition the test depends on: with a current layer set, the fallback to the
    // first layer would not be exercised.
    ASSERT_TRUE(db.currentLayerId().isNull());
    // The last argument puts all curves on one layer. With no current layer that is the first
    // record's, so the line of "Second" also lands on "First".
    ASSERT_EQ(exporter.exportLayout(db, db.modelSpaceId(), *page, true), Ostd::eOk);
    KtDbObjectId first;
    ASSERT_EQ(db.getLayer("First", first), Ostd::eOk);
    auto ents = db.modelSpaceEntities();
    ASSERT_EQ(ents.size(), 2u);
    for (const KtDbObjectId& id : ents)
        EXPECT_EQ(static_cast<KtDbEntity*>(db.objectAt(id.handle()))->layerId(), first);
    // Without it, each record's curves go to its own layer.
    KtDbDatabase other;
    // The same exporter now writes to a new database on which exportUnits was not run; only the
    // layers are checked here, so the scale does not matter. Entities keep the order of the
    // records, which makes the second one the line of "Second".
    ASSERT_EQ(exporter.exportLayout(other, other.modelSpaceId(), *page, false), Ostd::eOk);
    KtDbObjectId second;
    ASSERT_EQ(other.getLayer("Second", second), Ostd::eOk);
    auto ents2 = other.modelSpaceEntities();
    ASSERT_EQ(ents2.size(), 2u);
    EXPECT_EQ(static_cast<KtDbEntity*>(other.objectAt(ents2[1].handle()))->layerId(), second);
}

}  // namespace curvestest
