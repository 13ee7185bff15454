// The SVG export as other readers see the files: svgelements for the
// geometry, rsvg-convert against cairo drawing the same records, ezdxf for
// the Bezier spans of a spline; the options, the filter and failed writes.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "ExchangeOracle.h"
#include "Base/OS/ProtectedWrite.h"
#include "Kernel/Persistence/FileFilter.h"

using namespace epIllustration;
using krLinear::Normal;
using krLinear::Point;
using krLinear::Vector;

namespace {

constexpr double kSvgTestPi = 3.141592653589793;

// Holds what svg_probe.py prints about one SVG file. The sizes stay text because a test looks for
// the "mm" unit in them before std::stod reads the leading number. ok stays false when the script
// fails, and then the other fields are empty.
struct Probe {
    std::string width, height, viewBox;
    // One drawn element, filled from its "shape" line and the "seg" and "far" lines that follow
    // it. Coordinates are in SVG space with y running down, so the tests subtract y from the page
    // height before they compare it with record coordinates.
    struct Shape {
        std::string kind;
        int rgb[3] = {0, 0, 0};
        double alpha = 0, width = 0, angle = 0;
        // A segment is its path letter and the numbers after it: 'M' has x and y, 'C' has two
        // control points and the end point. A cubic's start is not repeated, so a reader must
        // carry over the end of the segment before it.
        std::vector<std::pair<char, std::vector<double>>> segs;
        double farX = 0, farY = 0;
    };
    std::vector<Shape> shapes;
    std::vector<std::string> images;
    bool ok = false;
};

// Runs the script on the file and builds the result line by line, with the first word of a line
// choosing how the rest is read. The text is stateful: "seg" and "far" belong to the latest
// "shape", and are ignored if none has come yet.
Probe probe(const std::string& svg)
{
    Probe p;
    int status = 0;
    // Standard error is merged into the output so that a failing script's message shows up in the
    // test failure. The paths go in single quotes, so a path may hold spaces but not a single
    // quote.
    std::string out =
        xtest::run("/usr/bin/python3 '" + xtest::dataFile("svg_probe.py") + "' '" + svg + "' 2>&1", status);
    if (status != 0) {
        // The ASSERT macros need a function that returns void, so the failure is recorded by hand
        // and the caller gets a Probe with ok still false.
        ADD_FAILURE() << out;
        return p;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "svg") {
            // Extraction stops at white space, so the viewBox must arrive as one word, as in
            // "0,0,800,600".
            w >> p.width >> p.height >> p.viewBox;
        } else if (tag == "shape") {
            Probe::Shape s;
            w >> s.kind >> s.rgb[0] >> s.rgb[1] >> s.rgb[2] >> s.alpha >> s.width >> s.angle;
            p.shapes.push_back(s);
        } else if (tag == "seg" && !p.shapes.empty()) {
            std::string k;
            w >> k;
            std::vector<double> v;
            double x;
            // Reads numbers until the line ends, so a segment with no coordinates simply gets an
            // empty vector.
            while (w >> x)
                v.push_back(x);
            p.shapes.back().segs.push_back({k[0], v});
        } else if (tag == "far" && !p.shapes.empty()) {
            w >> p.shapes.back().farX >> p.shapes.back().farY;
        } else if (tag == "image") {
            // Cuts off the six characters of "image " and keeps the rest as one string: x, y,
            // width and height, then the colours of three corners. The picture tests compare that
            // string as it stands.
            p.images.push_back(line.substr(6));
        }
    }
    p.ok = true;
    return p;
}

// True when the Python modules import and rsvg-convert runs. Tests that read files back skip
// themselves otherwise, so a machine without these tools reports skips and not failures.
bool haveSvgReaders()
{
    // A function-local static, so the two child processes are started at most once in a test run
    // and later calls reuse the answer.
    static const bool have =
        std::system("/usr/bin/python3 -c 'import svgelements, PIL, cairo, numpy' >/dev/null 2>&1") == 0 &&
        std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
    return have;
}

// A clamped cubic through the control points (knots uniform inside).
krNUX::nuxCompactSpline cubic(const std::vector<Point>& cvs, bool rational = false)
{
    // A clamped cubic has three more control points than spans: six points give three spans. At
    // least four points are needed for one span.
    const int spans = int(cvs.size()) - 3;
    krNUX::nuxCompactSpline s(spans, 3, 0, 3, rational);
    // Knot indices start at -3, and clamping repeats the end values four times. Three spans give 0
    // 0 0 0 1 2 3 3 3 3, the same vector that the ezdxf script below writes out; change one and
    // the other must follow.
    for (int i = -3; i <= spans + 3; ++i)
        s.knot(i) = std::clamp(double(i), 0.0, double(spans));
    for (int j = 0; j < s.getNumCVs(); ++j) {
        for (int k = 0; k < 3; ++k)
            s.CV(j)[k] = cvs[size_t(j)][k];
        // Unit weights keep the shape the same whether or not the spline is marked rational.
        s.CV(j)[3] = 1.0;
    }
    // Knots and control points were written straight into the spline, so this call has to come
    // after the last of them.
    s.modified();
    return s;
}

// Pages of export records over real curve entities.
struct Records {
    dmtest::UndoDoc d;
    epKernel::Transaction* t = nullptr;
    PageInfoList pages;
    kr::Reference<LayerInfo> layer;
    // Keeps a reference to each entity that add() creates, so the curves last as long as the
    // records built on them.
    std::vector<kr::Reference<epCommonModel::NurbsCurve>> curves;
    Records()
    {
        t = d.start("records");
        // The page must be pushed before newLayer() runs, because that function attaches its layer
        // to pages[0].
        pages.push_back(PageInfo::create(static_cast<epKernel::TransactedObject*>(nullptr), krString::IString(u"P")));
        layer = newLayer(u"L");
    }
    ~Records() { d.end(t); }
    kr::Reference<LayerInfo> newLayer(const char16_t* name)
    {
        kr::Reference<LayerInfo> l =
            LayerInfo::create(static_cast<epKernel::TransactedObject*>(nullptr), krString::IString(name));
        pages[0]->push(l);
        return l;
    }
    // Wraps the spline in a curve entity, makes a record over it with colour and width, and pushes
    // that onto a layer. A null into means the default layer "L". A null data gives a record with
    // no analytic shape, as the free cubic tests use. The result is a plain pointer and passes on
    // no ownership.
    CurveInfo* add(const krNUX::nuxCompactSpline& s, IAnalyticCurveData* data, LayerInfo* into = nullptr,
                   float r = 0, float g = 0, float b = 0, float a = 1, double width = 2)
    {
        kr::Reference<epCommonModel::NurbsCurve> c = epCommonModel::NurbsCurve::create(s, d.group.get(), 0);
        curves.push_back(c);
        kr::Reference<CurveInfo> info = CurveInfo::create(c.get(), c.get(), data);
        info->setColor(r, g, b, a);
        info->setWidth(width);
        (into ? into : layer.get())->push(info);
        return info.get();
    }
};

// A straight line as a one-span cubic with its inner control points at the thirds, so the
// parameter moves evenly along it. From x = 10 to 100 the four values are 10, 40, 70 and 100.
krNUX::nuxCompactSpline lineSpline(double x0, double y0, double x1, double y1)
{
    return cubic({Point(x0, y0, 0), Point((2 * x0 + x1) / 3, (2 * y0 + y1) / 3, 0),
                  Point((x0 + 2 * x1) / 3, (y0 + 2 * y1) / 3, 0), Point(x1, y1, 0)});
}

}  // namespace

TEST(SvgExport, SizeResolutionViewBoxAndTheFlippedY)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    Records rec;
    // The temporary LineData reference lives to the end of the full expression, so the pointer
    // from get() is valid throughout the add() call.
    rec.add(lineSpline(10, 20, 100, 20), LineData::create(Point(10, 20, 0), Point(100, 20, 0)).get(), nullptr, 1, 0,
            0, 1, 3);
    // Components past 1 are clamped, not made an invalid colour.
    rec.add(lineSpline(10, 30, 100, 30), LineData::create(Point(10, 30, 0), Point(100, 30, 0)).get(), nullptr, 0.5f,
            1, 1.2f, 1, 1);
    xtest::TempDir dir;
    const std::string file = dir.file("a.svg");
    // Size is in pixels and the next number is the resolution: 800 / 150 * 25.4 is about 135.47 mm
    // and 600 / 150 * 25.4 is 101.6 mm. The viewBox keeps the pixel numbers, so path coordinates
    // do not depend on the resolution.
    ASSERT_TRUE(writeSvgPages(dmtest::wide(file), 800, 600, 150, rec.pages, nullptr, false));
    Probe p = probe(file);
    // Stops here if the probe failed, since std::stod throws on an empty width.
    ASSERT_TRUE(p.ok);
    // 800 px at 150 dpi.
    EXPECT_NEAR(std::stod(p.width), 800 / 150.0 * 25.4, 0.01) << p.width;
    EXPECT_NE(p.width.find("mm"), std::string::npos);
    EXPECT_NEAR(std::stod(p.height), 600 / 150.0 * 25.4, 0.01) << p.height;
    EXPECT_EQ(p.viewBox, "0,0,800,600");
    ASSERT_EQ(p.shapes.size(), 2u);
    // 0.5 of 255 is 127.5, and the tolerance accepts rounding either way, to 127 or 128.
    EXPECT_NEAR(p.shapes[1].rgb[0], 127.5, 0.5);
    EXPECT_EQ(p.shapes[1].rgb[1], 255);
    EXPECT_EQ(p.shapes[1].rgb[2], 255);
    const Probe::Shape& s = p.shapes[0];
    EXPECT_EQ(s.rgb[0], 255);
    EXPECT_EQ(s.rgb[1] + s.rgb[2], 0);
    EXPECT_DOUBLE_EQ(s.width, 3.0);
    ASSERT_GE(s.segs.size(), 2u);
    EXPECT_EQ(s.segs[0].first, 'M');
    EXPECT_NEAR(s.segs[0].second[0], 10, 1e-3);
    // Records have y running up and SVG has it running down: y = 20 on a page 600 high becomes
    // 580.
    EXPECT_NEAR(s.segs[0].second[1], 580, 1e-3);
    // Takes the last two numbers of the last segment, which are its end point whether the path was
    // written as a line or as a cubic.
    EXPECT_NEAR(s.segs.back().second.end()[-2], 100, 1e-3);
    EXPECT_NEAR(s.segs.back().second.back(), 580, 1e-3);
}

TEST(SvgExport, FrameOnlyForExactlyTrueAndDrawnLast)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    struct Case {
        const char16_t* value;
        // Only the exact lower-case word turns the frame on; other spellings of true, and "1",
        // leave it off.
        bool frame;
    } cases[] = {{u"true", true}, {u"TRUE", false}, {u"True", false}, {u"1", false}};
    for (const Case& c : cases) {
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        o->setAttributes({{krString::CString("SvgDrawBoundBox"), krString::IString(c.value)}});
        EXPECT_EQ(o->getDrawBoundBox(), c.frame);
        Records rec;
        rec.add(lineSpline(1, 1, 5, 5), LineData::create(Point(1, 1, 0), Point(5, 5, 0)).get());
        xtest::TempDir dir;
        ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("f.svg")), 40, 30, 72, rec.pages, nullptr, o->getDrawBoundBox()));
        Probe p = probe(dir.file("f.svg"));
        ASSERT_EQ(p.shapes.size(), c.frame ? 2u : 1u);
        if (c.frame) {
            // The frame is taken as the last shape, which also checks that it is drawn after the
            // curves and so lies above them.
            const Probe::Shape& f = p.shapes.back();
            EXPECT_EQ(f.rgb[2], 255);
            EXPECT_EQ(f.rgb[0] + f.rgb[1], 0);
            // Gathers the extent in x from the even positions of each segment's numbers. The frame
            // must reach from 0 to the page width of 40.
            double lo = 1e9, hi = -1e9;
            for (const auto& sg : f.segs)
                for (size_t k = 0; k + 1 < sg.second.size(); k += 2) {
                    lo = std::min(lo, sg.second[k]);
                    hi = std::max(hi, sg.second[k]);
                }
            EXPECT_NEAR(lo, 0, 1e-3);
            EXPECT_NEAR(hi, 40, 1e-3);
        }
    }
}

TEST(SvgExport, OptionsParseTheirValues)
{
    struct Case {
        // Matching is exact here too: the lower-case spelling and the empty string both give 0,
        // the same as "AllLayers".
        const char16_t* value;
        int source;
    } cases[] = {{u"VectorLayerOnly", 1}, {u"PaintLayerOnly", 2}, {u"SelectedLayerOnly", 3},
                 {u"AllLayers", 0},       {u"vectorlayeronly", 0}, {u"", 0}};
    for (const Case& c : cases) {
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        // The unknown name "Other" must be passed over without disturbing the options beside it,
        // so the frame stays off although its value is "true".
        o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(c.value)},
                          {krString::CString("SvgExportCompositedLayers"), krString::IString(u"true")},
                          {krString::CString("Other"), krString::IString(u"true")}});
        EXPECT_EQ(o->getLayerSource(), c.source);
        EXPECT_TRUE(o->getExportCompositedLayers());
        EXPECT_FALSE(o->getDrawBoundBox());
        // The copy constructor must carry the parsed layer source along, not fall back to its
        // default.
        kr::Reference<SvgExportOptions> copy(new SvgExportOptions(*o));
        EXPECT_EQ(copy->getLayerSource(), c.source);
        EXPECT_EQ(copy->getOptionsFlag(), 4);
    }
    kr::Reference<SvgImportOptions> in = SvgImportOptions::create();
    // Import and export options are told apart by kind: the conversion gives null for the wrong
    // one, and the flags are 3 for import and 4 for export.
    EXPECT_EQ(SvgExportOptions::getAsSvgExportOptions(in.get()), nullptr);
    EXPECT_EQ(SvgImportOptions::getAsSvgImportOptions(in.get()), in.get());
    EXPECT_EQ(in->getOptionsFlag(), 3);
}

TEST(SvgExport, EllipsesKeepTheirMajorAxisDirectionOnThePage)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    struct Case {
        Vector major;
        // Flipping y reverses the sense of rotation. A major axis at 45 degrees on the page is -45
        // here, and (1, -1), at -45 degrees, becomes 45, which is the same direction as -315.
        double painterAngle;   // degrees, of the painter's rotation
    } cases[] = {{Vector(1, 1, 0), -45}, {Vector(0, 1, 0), -90}, {Vector(1, -1, 0), -315}};
    for (const Case& c : cases) {
        Records rec;
        kr::Reference<EllipseData> e =
            EllipseData::create(Point(50, 40, 0), Normal(0, 0, 1), c.major * 10.0, 0.4, 0, 2 * kSvgTestPi);
        // A rational spline: the record's shape is what is drawn.
        krNUX::nuxCompactSpline s;
        ASSERT_TRUE(e->generateSpline(s));
        rec.add(s, e.get());
        xtest::TempDir dir;
        ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("e.svg")), 100, 80, 72, rec.pages, nullptr, false));
        Probe p = probe(dir.file("e.svg"));
        ASSERT_EQ(p.shapes.size(), 1u);
        EXPECT_EQ(p.shapes[0].kind, "ellipse");
        // Angles count as equal when they differ by whole turns. 45 against -315 differs by 360
        // and leaves 0, while a remainder of 359.9999 is folded to -0.0001 on the next line.
        double a = std::fmod(p.shapes[0].angle - c.painterAngle, 360.0);
        EXPECT_NEAR(std::fabs(a) < 180 ? a : std::fabs(a) - 360, 0.0, 1e-3) << c.painterAngle;
        // The far end of the outline lies along the flipped major axis.
        Vector m = c.major;
        m.normalize();
        // Takes the far point relative to the centre (50, 40), with y turned back to the page's
        // direction first.
        const double fx = p.shapes[0].farX - 50, fy = (80 - p.shapes[0].farY) - 40;
        // The projection on the unit major axis equals the full length only if the two are
        // parallel. The absolute value lets either end of the axis be the far one.
        EXPECT_NEAR(std::fabs(fx * m[0] + fy * m[1]), std::hypot(fx, fy), 1e-3);
        // The length guards against swapped axes: for (1, 1) it must be 14.14, not 0.4 times that.
        EXPECT_NEAR(std::hypot(fx, fy), c.major.length() * 10, 0.05);
    }
}

TEST(SvgExport, CubicStrokeIsOnePathOfEzdxfBezierSpans)
{
    if (!haveSvgReaders() || !xtest::haveEzdxf())
        GTEST_SKIP() << "the SVG readers or ezdxf are missing";
    const std::vector<Point> cvs = {Point(10, 10, 0), Point(40, 80, 0), Point(90, 20, 0), Point(130, 70, 0),
                                    Point(160, 15, 0), Point(190, 60, 0)};
    Records rec;
    rec.add(cubic(cvs), nullptr);
    xtest::TempDir dir;
    ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("c.svg")), 200, 100, 96, rec.pages, nullptr, false));
    Probe p = probe(dir.file("c.svg"));
    ASSERT_EQ(p.shapes.size(), 1u);
    const auto& segs = p.shapes[0].segs;
    std::string kinds;
    for (auto& sg : segs)
        kinds += sg.first;
    // The letters are checked before any coordinates are indexed, so the loops below can count on
    // six numbers in each of three cubics.
    ASSERT_EQ(kinds, "MCCC");   // one move, three spans
    EXPECT_EQ(segs[0].first, 'M');
    for (size_t i = 1; i < segs.size(); ++i)
        EXPECT_EQ(segs[i].first, 'C');
    // ezdxf's decomposition of the same B-spline.
    std::ostringstream script;
    // Order 4 is degree 3. Each output line is one Bezier span as eight numbers, x and y of its
    // four points.
    script << "import ezdxf.math as m\n"
              "b = m.BSpline([";
    for (const Point& c : cvs)
        script << "(" << c[0] << "," << c[1] << ",0),";
    script << "], order=4, knots=[0,0,0,0,1,2,3,3,3,3])\n"
              "for s in b.bezier_decomposition():\n"
              "    print(' '.join('%.12f %.12f' % (v.x, v.y) for v in s))\n";
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(dir.file("d.py")) << script.str();
    int status = 0;
    std::istringstream out(xtest::run("/usr/bin/python3 '" + dir.file("d.py") + "'", status));
    ASSERT_EQ(status, 0);
    std::vector<std::vector<double>> spans;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream w(line);
        std::vector<double> v;
        double x;
        while (w >> x)
            v.push_back(x);
        spans.push_back(v);
    }
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(segs[0].second[0], spans[0][0], 1e-3);
    EXPECT_NEAR(segs[0].second[1], 100 - spans[0][1], 1e-3);
    for (size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            // A span lists its start point and the SVG cubic does not, hence the shift by two: for
            // k = 0, numbers 0 and 1 of the segment match 2 and 3 of the span. The start points
            // are covered by the move and by the previous span's end.
            EXPECT_NEAR(segs[i + 1].second[size_t(2 * k)], spans[i][size_t(2 * k + 2)], 1e-3);
            EXPECT_NEAR(segs[i + 1].second[size_t(2 * k + 1)], 100 - spans[i][size_t(2 * k + 3)], 1e-3);
        }
}

TEST(SvgExport, AnySplineLeavesAsCubicsWithinATwentiethOfAPixel)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    Records rec;
    // A rational quarter circle, an arc record, a polyline and a part of an ellipse.
    kr::Reference<ArcData> arc = ArcData::create(Point(100, 100, 0), Normal(0, 0, 1), 60, 0.3, 2.0, Point(160, 100, 0));
    krNUX::nuxCompactSpline arcSpline;
    ASSERT_TRUE(arc->generateSpline(arcSpline));
    ASSERT_TRUE(arcSpline.rational);
    rec.add(arcSpline, arc.get());
    kr::Reference<PolylineData> poly = PolylineData::create({Point(10, 10, 0), Point(50, 10, 0), Point(50, 40, 0)});
    krNUX::nuxCompactSpline polySpline;
    ASSERT_TRUE(poly->generateSpline(polySpline));
    rec.add(polySpline, poly.get());
    kr::Reference<EllipseData> part =
        EllipseData::create(Point(100, 100, 0), Normal(0, 0, 1), Vector(80, 0, 0), 0.5, 1.0, 2.5);
    krNUX::nuxCompactSpline partSpline;
    ASSERT_TRUE(part->generateSpline(partSpline));
    rec.add(partSpline, part.get());
    xtest::TempDir dir;
    ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("s.svg")), 200, 200, 72, rec.pages, nullptr, false));
    Probe p = probe(dir.file("s.svg"));
    ASSERT_EQ(p.shapes.size(), 3u);
    // Evaluates each cubic at 17 evenly spaced parameters and returns the largest error. x and y
    // hold the current point, set by a move and then advanced to each cubic's end. Samples are
    // flipped back with 200 - y, so the error functions work in record coordinates.
    auto sampleCubics = [](const Probe::Shape& s, auto&& error) {
        double worst = 0, x = 0, y = 0;
        for (const auto& [k, v] : s.segs) {
            if (k == 'M') {
                x = v[0];
                y = v[1];
                continue;
            }
            EXPECT_EQ(k, 'C');
            for (int i = 0; i <= 16; ++i) {
                const double u = i / 16.0, w = 1 - u;
                const double bx = w * w * w * x + 3 * w * w * u * v[0] + 3 * w * u * u * v[2] + u * u * u * v[4];
                const double by = w * w * w * y + 3 * w * w * u * v[1] + 3 * w * u * u * v[3] + u * u * u * v[5];
                worst = std::max(worst, error(bx, 200 - by));
            }
            x = v[4];
            y = v[5];
        }
        return worst;
    };
    EXPECT_LT(sampleCubics(p.shapes[0], [](double x, double y) { return std::fabs(std::hypot(x - 100, y - 100) - 60); }),
              0.05);
    EXPECT_LT(sampleCubics(p.shapes[1],
                           [](double x, double y) {
                               // Distance to the nearer of the two legs: the horizontal one has
                               // centre x = 30 and half length 20, the vertical one centre y = 25
                               // and half length 15. The point (30, 12) is 2 from the first and 20
                               // from the second, so its error is 2.
                               return std::min(std::hypot(std::max(0.0, std::fabs(x - 30) - 20), y - 10),
                                               std::hypot(x - 50, std::max(0.0, std::fabs(y - 25) - 15)));
                           }),
              2e-3);
    // The ellipse's part keeps its ends (parametric 1.0 and 2.5); the file
    // holds about four decimals.
    const auto& e = p.shapes[2].segs;
    EXPECT_NEAR(e.front().second[0], 100 + 80 * std::cos(1.0), 1e-3);
    EXPECT_NEAR(200 - e.front().second[1], 100 + 40 * std::sin(1.0), 1e-3);
    EXPECT_NEAR(e.back().second[4], 100 + 80 * std::cos(2.5), 1e-3);
    EXPECT_NEAR(sampleCubics(p.shapes[2],
                             [](double x, double y) {
                                 // Dividing by the semi-axes 80 and 40 maps the ellipse onto the
                                 // unit circle, where the error is the radius minus 1; the factor
                                 // 40 scales it back towards pixels.
                                 const double u = (x - 100) / 80, v = (y - 100) / 40;
                                 return std::fabs(std::hypot(u, v) - 1) * 40;
                             }),
                0.0, 0.05);
}

TEST(SvgExport, RsvgAndInkscapeRenderTheFileAsCairoDrawsTheRecords)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    Records rec;
    rec.add(lineSpline(20, 20, 180, 120), LineData::create(Point(20, 20, 0), Point(180, 120, 0)).get(), nullptr, 1, 0,
            0, 1, 4);
    kr::Reference<CircleData> circle = CircleData::create(Point(120, 70, 0), Normal(0, 0, 1), 40);
    krNUX::nuxCompactSpline cs;
    ASSERT_TRUE(circle->generateSpline(cs));
    rec.add(cs, circle.get(), nullptr, 0, 0.5, 1, 1, 3);
    rec.add(cubic({Point(10, 140, 0), Point(60, 190, 0), Point(120, 100, 0), Point(190, 150, 0)}), nullptr, nullptr, 0,
            0, 0, 1, 2.5);
    // Hidden and underlay layers are left out.
    kr::Reference<LayerInfo> hidden = rec.newLayer(u"hidden");
    hidden->setVisibility(false);
    // The excluded lines run across the full width at the page's edges and are absent from
    // records.txt, so drawing either one would show up as a difference.
    rec.add(lineSpline(0, 0, 200, 0), LineData::create(Point(0, 0, 0), Point(200, 0, 0)).get(), hidden.get());
    kr::Reference<LayerInfo> under = rec.newLayer(u"under");
    under->setLayerTypeInfo(LayerInfo::eVectorUnderlayLayer);
    rec.add(lineSpline(0, 199, 200, 199), LineData::create(Point(0, 199, 0), Point(200, 199, 0)).get(), under.get());
    xtest::TempDir dir;
    ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("r.svg")), 200, 200, 72, rec.pages, nullptr, false));
    // The same three records as numbers for cairo to draw: geometry, then colour with alpha, then
    // width. They must be kept in step with the add() calls above.
    std::ofstream(dir.file("records.txt")) << "line 20 20 180 120 1 0 0 1 4\n"
                                              "circle 120 70 40 0 0.5 1 1 3\n"
                                              "cubic 10 140 60 190 120 100 190 150 0 0 0 1 2.5\n";
    // A second renderer where one is installed (not a package of the
    // project's: it is large, and rsvg already renders every case).
    std::vector<std::string> renderers = {"rsvg"};
    if (std::system("inkscape --version >/dev/null 2>&1") == 0)
        renderers.push_back("inkscape");
    for (const std::string& renderer : renderers) {
        int status = 0;
        // HOME points into the test's directory, so settings a renderer writes under its home do
        // not land in the user's.
        std::string out = xtest::run("HOME='" + dir.path.string() + "' /usr/bin/python3 '" +
                                         xtest::dataFile("svg_render_check.py") + "' '" + dir.file("r.svg") + "' '" +
                                         dir.file("records.txt") + "' 200 200 " + renderer + " 2>&1",
                                     status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream w(out);
        double mean = 0, worst = 0, covered = 0;
        w >> mean >> worst >> covered;
        // Two blank pictures would agree perfectly, so a minimum of covered pixels is required as
        // well. Output that cannot be read leaves this at 0 and fails here.
        EXPECT_GT(covered, 500);
        EXPECT_LT(mean, 1.0) << renderer << ": " << out;   // antialiasing differs at the edges only
        EXPECT_LT(worst, 128) << renderer << ": " << out;
    }
}

TEST(SvgExport, PictureLiesUprightUnderTheCurves)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 0, 255, 255));
    // Different colours in the two left corners make a flip visible: upside down would swap red
    // and green, and mirrored would move red to the right.
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));   // top left
    picture.setPixel(0, 5, qRgba(0, 255, 0, 255));   // bottom left
    Records rec;
    rec.add(lineSpline(1, 1, 7, 5), LineData::create(Point(1, 1, 0), Point(7, 5, 0)).get());
    xtest::TempDir dir;
    ASSERT_TRUE(writeSvgPages(dmtest::wide(dir.file("p.svg")), 8, 6, 72, rec.pages, &picture, false));
    Probe p = probe(dir.file("p.svg"));
    ASSERT_EQ(p.images.size(), 1u);
    EXPECT_EQ(p.images[0], "0 0 8 6 255,0,0,255 0,0,255,255 0,255,0,255");   // top-left, top-right, bottom-left
    // The picture comes first, the curve after it.
    std::string text = xtest::fileBytes(dir.file("p.svg"));
    // SVG paints in document order, so the element that comes first in the text lies underneath.
    EXPECT_LT(text.find("<image"), text.find("<path"));
}

TEST(SvgExport, FailedWritesKeepTheOldFileAndReachTheContext)
{
    Records rec;
    rec.add(lineSpline(1, 1, 5, 5), LineData::create(Point(1, 1, 0), Point(5, 5, 0)).get());
    xtest::TempDir dir;
    // The directory "missing" is never created, so the file cannot be opened for writing.
    EXPECT_FALSE(writeSvgPages(dmtest::wide(dir.file("missing/x.svg")), 10, 10, 72, rec.pages, nullptr, false));
    // Through the filter: a document whose file cannot be written is error 1.
    kr::Reference<SvgFileFilter> filter(new SvgFileFilter());
    ASSERT_EQ(filter->getNumItems(), 1);
    EXPECT_EQ(filter->getItem(0)->getModeBits(), 8);
    EXPECT_TRUE(filter->getItem(0)->fileExtensionSupported(krString::CString("svg")));
    kr::Reference<epKernel::FileFilterExecuteContext> ctx = epKernel::FileFilterExecuteContext::create(
        epKernel::FileFilterExecuteContext::eExport, krOS::Filename(dmtest::wide(dir.file("missing/y.svg"))),
        rec.d.doc.get());
    EXPECT_FALSE(filter->execute(ctx.get()));
    EXPECT_EQ(ctx->getErrNo(), 1);
    // Another flag does nothing.
    kr::Reference<epKernel::FileFilterExecuteContext> open = epKernel::FileFilterExecuteContext::create(
        epKernel::FileFilterExecuteContext::eOpen, krOS::Filename(dmtest::wide(dir.file("z.svg"))), rec.d.doc.get());
    // A context with another flag counts as handled: execute() returns true but must not create
    // the file.
    EXPECT_TRUE(filter->execute(open.get()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("z.svg")));
    // A null document is false without an error text.
    EXPECT_FALSE(writeSvgDocument(nullptr, dmtest::wide(dir.file("n.svg")), nullptr));
}

TEST(SvgExport, TargetThatCannotBeReplacedKeepsItsContents)
{
    Records rec;
    rec.add(lineSpline(1, 1, 5, 5), LineData::create(Point(1, 1, 0), Point(5, 5, 0)).get());
    xtest::TempDir dir;
    // A target whose new contents cannot be put in place keeps its old ones.
    const std::string target = dir.file("old.svg");
    std::ofstream(target) << "old";
    // The replacement makes the final rename fail. It is shared state, so the result is stored and
    // the real function restored before any check runs; otherwise later writes would fail too.
    krOS::ProtectedWrite::setRenameFunctionForTesting([](const char*, const char*) { return -1; });
    const bool written = writeSvgPages(dmtest::wide(target), 10, 10, 72, rec.pages, nullptr, false);
    krOS::ProtectedWrite::setRenameFunctionForTesting(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(xtest::fileBytes(target), "old");
    // The same call now succeeds, which shows that the failure above came from the rename and not
    // from the records or the path.
    EXPECT_TRUE(writeSvgPages(dmtest::wide(target), 10, 10, 72, rec.pages, nullptr, false));
    EXPECT_NE(xtest::fileBytes(target).find("<svg"), std::string::npos);
}

TEST(SvgExport, DocumentRoadPaintsThePagePictureOnlyWhereTheSourceAsks)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("page");
    ASSERT_TRUE(illustrationSetSize(d.doc.get(), 12, 8));
    d.root->createDefaultLayers(true, false);
    // The transaction that sets up the page is ended before the export reads the document.
    d.end(t);
    struct Case {
        const char16_t* source;
        const char16_t* composited;
        // This page has no paint, so a picture is expected only when all layers are the source and
        // the composite is asked for; a narrower source leaves it out even with "true".
        size_t images;
    } cases[] = {{u"AllLayers", u"true", 1},       {u"AllLayers", u"false", 0}, {u"VectorLayerOnly", u"true", 0},
                 {u"SelectedLayerOnly", u"true", 0}};
    for (const Case& c : cases) {
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(c.source)},
                          {krString::CString("SvgExportCompositedLayers"), krString::IString(c.composited)}});
        xtest::TempDir dir;
        ASSERT_TRUE(writeSvgDocument(d.doc.get(), dmtest::wide(dir.file("d.svg")), o.get()));
        Probe p = probe(dir.file("d.svg"));
        EXPECT_EQ(p.viewBox, "0,0,12,8");
        ASSERT_EQ(p.images.size(), c.images) << dmtest::utf8(krString::IString(c.source));
        if (c.images) {
            // The page's white paper, upright at the origin.
            EXPECT_EQ(p.images[0].substr(0, 9), "0 0 12 8 ");
            EXPECT_NE(p.images[0].find("255,255,255,255"), std::string::npos) << p.images[0];
        }
        EXPECT_TRUE(p.shapes.empty());
    }
    // Without options the frame is drawn and no picture.
    xtest::TempDir dir;
    // Null options differ from default ones: SvgExportOptions starts with the frame off, but a
    // null pointer draws it. The single blue shape below is that frame.
    ASSERT_TRUE(writeSvgDocument(d.doc.get(), dmtest::wide(dir.file("n.svg")), nullptr));
    Probe p = probe(dir.file("n.svg"));
    EXPECT_TRUE(p.images.empty());
    ASSERT_EQ(p.shapes.size(), 1u);
    EXPECT_EQ(p.shapes[0].rgb[2], 255);
}

#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"

// A page with paint shows it: the paint layers go in beneath the curves
// whenever the page has paint, and alone for "PaintLayerOnly"; the whole
// composite (paper too) only when asked for.
TEST(SvgExport, APaintedPageCarriesItsPaint)
{
    if (!haveSvgReaders())
        GTEST_SKIP() << "svgelements, PIL, pycairo or rsvg-convert is missing";
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("page");
    ASSERT_TRUE(illustrationSetSize(d.doc.get(), 12, 8));
    d.root->createDefaultLayers(true, false);
    DocumentLayerTree tree(d.doc.get(), nullptr);
    LayerRaster red;
    // Raster rows are placed with y running up, so a start of 4 on a page 8 high covers the upper
    // half, and the red must appear in the top-left corner.
    red.resize(0, 4, 4, 4);   // the upper-left quarter
    // Four bytes make a pixel; setting the first and the last gives opaque red.
    for (size_t i = 0; i < red.pixels.size(); i += 4) {
        red.pixels[i] = 255;
        red.pixels[i + 3] = 255;
    }
    LayerItemInfo info;
    info.order = -1;
    ASSERT_TRUE(tree.createPaintLayer(nullptr, info, red, false));
    d.end(t);
    struct Case {
        const char16_t* source;
        const char16_t* composited;
        // Without the composite the corners outside the paint are fully transparent; with it they
        // are the white paper.
        const char* pixels;   // top-left, top-right, bottom-left
    } cases[] = {{u"AllLayers", u"false", "255,0,0,255 0,0,0,0 0,0,0,0"},
                 {u"PaintLayerOnly", u"false", "255,0,0,255 0,0,0,0 0,0,0,0"},
                 {u"AllLayers", u"true", "255,0,0,255 255,255,255,255 255,255,255,255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dmtest::utf8(krString::IString(c.source)) + " " + dmtest::utf8(krString::IString(c.composited)));
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(c.source)},
                          {krString::CString("SvgExportCompositedLayers"), krString::IString(c.composited)}});
        xtest::TempDir dir;
        ASSERT_TRUE(writeSvgDocument(d.doc.get(), dmtest::wide(dir.file("p.svg")), o.get()));
        Probe p = probe(dir.file("p.svg"));
        // One picture also in the composite case: the paint is part of the composite and is not
        // written a second time.
        ASSERT_EQ(p.images.size(), 1u);
        // The picture spans the whole 12 by 8 page although the paint covers only 4 by 4 of it.
        EXPECT_EQ(p.images[0], std::string("0 0 12 8 ") + c.pixels);
    }
}
