// Pen drawings into vector layers: the layout on the canvas, the pressure
// profile, and the two file forms.
#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddIns/Illustration/Epos/EposModel.h"
#include "AddIns/Illustration/Epos/InkML.h"
#include "AddIns/Illustration/Epos/WpiParser.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/VandrelParser.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "ExchangeTestSupport.h"

using namespace epIllustration;

namespace {

// Tests how recorded pen drawings become vector layers, mostly without a page: a recording target
// answers the importer's calls for canvas size, new layers and pencil strokes, and keeps what it
// was given. A small builder makes drawings in memory for the layout, pressure and layer cases,
// while the later tests import packet and InkML files from a temporary directory. Those files must
// be generated before anything is read, so each test stops if the generating script fails. The
// last test imports into a real page inside a transaction, where the result depends on whether
// anything was drawn.
struct RecordedStroke {
    size_t layer = 0;
    std::vector<krLinear::Point2> points;
    std::vector<PenStampPoint> profile;
};

// Takes the place of a page on the importer's side. With illustration false, canvasSize still
// fills in the size but returns false, which the importer must treat as a refusal before it
// creates a layer.
class RecordingTarget : public PenLayerTarget {
public:
    RecordingTarget(int32_t w, int32_t h, bool illustration = true) : m_w(w), m_h(h), m_ok(illustration) {}
    bool canvasSize(int32_t& w, int32_t& h) override
    {
        w = m_w;
        h = m_h;
        return m_ok;
    }
    LayerNodeRef createVectorLayer() override
    {
        ++layers;
        // The handle is just the running layer number cast to a pointer, so it must never be
        // dereferenced. Counting up first makes the first handle 1, which keeps it distinct from
        // null.
        return reinterpret_cast<LayerNodeRef>(layers);
    }
    bool addPencilStroke(LayerNodeRef layer, const std::vector<krLinear::Point2>& points,
                         const std::vector<PenStampPoint>& profile) override
    {
        // Casting the handle back gives the 1-based layer number, so a test can tell which layer a
        // stroke went to even when other layers stayed empty.
        strokes.push_back({size_t(reinterpret_cast<uintptr_t>(layer)), points, profile});
        return true;
    }
    size_t layers = 0;
    std::vector<RecordedStroke> strokes;

private:
    int32_t m_w, m_h;
    bool m_ok;
};

// Pressure is a full 32-bit unsigned value so that a case can pass the largest one, 4294967295,
// which a signed type would turn negative.
struct P {
    double x, y;
    uint32_t pressure;
};

// Builds a drawing from nested lists: layers, then strokes, then points. Each stroke and layer is
// filled before it is added to its parent.
Epos::Document document(const std::vector<std::vector<std::vector<P>>>& layers)
{
    Epos::Document d;
    for (const auto& l : layers) {
        Epos::Layer layer;
        for (const auto& s : l) {
            Epos::Stroke stroke;
            // Only position and pressure vary between points; the remaining point fields stay
            // zero.
            for (const P& p : s)
                stroke.add(Epos::Point(p.x, p.y, 0, p.pressure, 0, 0, 0));
            layer.add(stroke);
        }
        d.add(layer);
    }
    // The importer refuses a document that is not marked complete, so without this every import in
    // the tests would fail.
    d.complete = true;
    return d;
}

}  // namespace

TEST(PenImport, LayoutCentresAndScalesTheDrawing)
{
    // Both scales equal the canvas's shorter side over the drawing's longer one: 600 / 200 = 3 and
    // 600 / 300 = 2. Fitting each axis by itself would give 4 in the first case. The rest is
    // centring with y turned over: the 200 x 100 drawing becomes 600 x 300, leaving margins of 100
    // and 150, so its y runs from 600 - 150 = 450 down to 150.
    const struct {
        std::vector<P> stroke;
        double scale;
        double x0, y0, x1, y1;
    } cases[] = {
        {{{0, 0, 0}, {200, 100, 0}}, 3.0, 100, 450, 700, 150},    // wider than tall
        {{{0, 0, 0}, {50, 300, 0}}, 2.0, 350, 600, 450, 0},       // taller than wide
    };
    for (const auto& c : cases) {
        RecordingTarget t(800, 600);
        ASSERT_TRUE(VandrelParser().importDocumentData(t, document({{c.stroke}})));
        ASSERT_EQ(t.strokes.size(), 1u);
        const auto& pts = t.strokes[0].points;
        EXPECT_DOUBLE_EQ(pts[0][0], c.x0);
        EXPECT_DOUBLE_EQ(pts[0][1], c.y0);
        EXPECT_DOUBLE_EQ(pts[1][0], c.x1);
        EXPECT_DOUBLE_EQ(pts[1][1], c.y1);
        // Measures the scale along x alone; the corner checks above already fix the y axis and its
        // direction.
        EXPECT_DOUBLE_EQ((pts[1][0] - pts[0][0]) / (c.stroke[1].x - c.stroke[0].x), c.scale);
    }
}

TEST(PenImport, PressureProfileAndRepeatedPoints)
{
    RecordingTarget t(800, 600);
    // The second point repeats the first on the canvas: it and its pressure go.
    const std::vector<P> s = {{0, 0, 500}, {0, 0, 9}, {100, 0, 0}, {150, 0, 2500}, {200, 100, 4294967295u}};
    ASSERT_TRUE(VandrelParser().importDocumentData(t, document({{s}})));
    ASSERT_EQ(t.strokes.size(), 1u);
    const auto& prof = t.strokes[0].profile;
    ASSERT_EQ(prof.size(), 4u);
    // Pressure is divided by 1000 and held to at most 1: 500 gives 0.5, while 2500 and 4294967295
    // both give 1. The 9 of the dropped point must not appear.
    const float want[] = {0.5f, 0.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(prof[i].pressure, want[i]) << i;
    EXPECT_FLOAT_EQ(prof.front().t, 0.0f);
    EXPECT_FLOAT_EQ(prof.back().t, 1.0f);
    // Arc length: 300, 150, then the diagonal of 150 by 300 canvas pixels.
    const double total = 300 + 150 + std::hypot(150.0, 300.0);
    // The drawing is 200 wide, so the scale is 3 and its first remaining segment of 100 becomes
    // 300. The total is about 785.4, which puts this point at about 0.382 and the next at about
    // 0.573.
    EXPECT_FLOAT_EQ(prof[1].t, float(300 / total));
    EXPECT_FLOAT_EQ(prof[2].t, float(450 / total));
}

TEST(PenImport, LayersCollapsedStrokesAndRefusals)
{
    RecordingTarget t(800, 600);
    // The middle layer holds a stroke of one point and a stroke whose two points coincide and so
    // collapse to one. Neither has any length to draw.
    const auto d = document({{{{0, 0, 1}, {10, 10, 1}}},
                             {{{5, 5, 1}}, {{3, 3, 1}, {3, 3, 2}}},   // nothing drawable
                             {{{1, 1, 1}, {2, 9, 1}}, {{4, 4, 1}, {8, 2, 1}}}});
    ASSERT_TRUE(VandrelParser().importDocumentData(t, d));
    // The layer without a drawable stroke is still created, so the strokes after it land in layer
    // 3 and not in layer 2.
    EXPECT_EQ(t.layers, 3u);
    ASSERT_EQ(t.strokes.size(), 3u);
    EXPECT_EQ(t.strokes[0].layer, 1u);
    EXPECT_EQ(t.strokes[1].layer, 3u);
    EXPECT_EQ(t.strokes[2].layer, 3u);

    // Every point in one place: no finite scale, nothing drawn, layers kept.
    RecordingTarget still(800, 600);
    ASSERT_TRUE(VandrelParser().importDocumentData(still, document({{{{4, 4, 1}, {4, 4, 1}}, {{4, 4, 3}, {4, 4, 1}}}})));
    EXPECT_EQ(still.layers, 1u);
    EXPECT_TRUE(still.strokes.empty());

    Epos::Document incomplete = document({{{{0, 0, 1}, {1, 1, 1}}}});
    incomplete.complete = false;
    RecordingTarget a(800, 600);
    EXPECT_FALSE(VandrelParser().importDocumentData(a, incomplete));
    RecordingTarget outside(800, 600, false);
    // The same drawing imported above, so the refusal can only come from the target.
    EXPECT_FALSE(VandrelParser().importDocumentData(outside, d));
    EXPECT_EQ(outside.layers, 0u);
    // The typed null selects the overload that takes a layer group instead of a target.
    EXPECT_FALSE(VandrelParser().import(static_cast<LayerGroup*>(nullptr), krString::IString("x", krString::UTF8Encoding)));
}

TEST(PenImport, PacketFileAndItsInkMLFormImportAlike)
{
    xtest::TempDir dir;
    const std::string fixtures = dir.file("wpi");
    int status = 0;
    xtest::run("/usr/bin/python3 '" + xtest::dataFile("../../Epos/tests/make_wpi.py") + "' '" + fixtures + "'", status);
    ASSERT_EQ(status, 0);
    const std::string wpi = fixtures + "/backfill_cpc.wpi";
    RecordingTarget fromPacket(800, 600);
    ASSERT_TRUE(VandrelParser().import(fromPacket, krString::IString(wpi.c_str(), krString::UTF8Encoding)));
    ASSERT_EQ(fromPacket.strokes.size(), 1u);

    // Reads the packet file a second time, apart from the importer, to write the same drawing as
    // InkML.
    Epos::WpiParser parser(wpi.c_str());
    ASSERT_TRUE(parser.parseDocument());
    const std::string ink = dir.file("same.inkml");
    ASSERT_TRUE(Epos::writeInkMLFile(ink.c_str(), parser.document().get(), nullptr));
    RecordingTarget fromInk(800, 600);
    ASSERT_TRUE(VandrelParser().import(fromInk, krString::IString(ink.c_str(), krString::UTF8Encoding)));
    ASSERT_EQ(fromInk.strokes.size(), 1u);
    // The loop below indexes both strokes together, so unequal lengths have to stop the test here.
    ASSERT_EQ(fromInk.strokes[0].points.size(), fromPacket.strokes[0].points.size());
    for (size_t i = 0; i < fromInk.strokes[0].points.size(); ++i) {
        EXPECT_DOUBLE_EQ(fromInk.strokes[0].points[i][0], fromPacket.strokes[0].points[i][0]);
        EXPECT_DOUBLE_EQ(fromInk.strokes[0].points[i][1], fromPacket.strokes[0].points[i][1]);
        EXPECT_FLOAT_EQ(fromInk.strokes[0].profile[i].pressure, fromPacket.strokes[0].profile[i].pressure);
    }

    // A packet file without layers is read as one and draws nothing; a file
    // that is neither form is refused.
    RecordingTarget none(800, 600);
    // Importing into a target succeeds even though nothing was drawn. Importing the same file into
    // a page returns false, as the last test checks.
    EXPECT_TRUE(VandrelParser().import(none, krString::IString((fixtures + "/descriptor_only.wpi").c_str(),
                                                              krString::UTF8Encoding)));
    EXPECT_EQ(none.layers, 0u);
    for (const char* bad : {"empty.wpi", "two_descriptors.wpi", "missing.wpi"}) {
        RecordingTarget t(800, 600);
        EXPECT_FALSE(
            VandrelParser().import(t, krString::IString((fixtures + "/" + bad).c_str(), krString::UTF8Encoding)))
            << bad;
        // A refusal must come before the first layer is made, so that no empty layer is left
        // behind.
        EXPECT_EQ(t.layers, 0u);
    }
}

// A pen file cut short, at every length, imports nothing and is known as
// cut: a packet file cut inside its descriptor, a packet's length or its
// body, and its InkML form cut inside a tag, a trace or before its root
// closes. A packet file cut between packets is a whole shorter file.
TEST(PenImport, PenFilesCutShortImportNothingAndSaySo)
{
    xtest::TempDir dir;
    const std::string fixtures = dir.file("wpi");
    int status = 0;
    xtest::run("/usr/bin/python3 '" + xtest::dataFile("../../Epos/tests/make_wpi.py") + "' '" + fixtures + "'", status);
    ASSERT_EQ(status, 0);
    const std::string wpi = fixtures + "/backfill_cpc.wpi", ink = dir.file("same.inkml");
    {
        Epos::WpiParser parser(wpi.c_str());
        ASSERT_TRUE(parser.parseDocument());
        ASSERT_TRUE(Epos::writeInkMLFile(ink.c_str(), parser.document().get(), nullptr));
    }
    for (const std::string& path : {wpi, ink}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // On an empty or tiny file the loop over the cuts would check next to nothing and still
        // pass.
        ASSERT_GT(whole.size(), 10u);
        // The uncut file must not be reported as cut, otherwise a check that always answered true
        // would pass below.
        EXPECT_FALSE(VandrelParser::fileEndsEarly(krString::IString(path.c_str(), krString::UTF8Encoding)));
        // Where a whole file could end: after a packet (tag, length byte,
        // body), or after the document's root element.
        std::vector<size_t> wholeEnds;
        if (path == wpi) {
            for (size_t at = 0; at + 1 < whole.size();) {
                const unsigned char b = static_cast<unsigned char>(whole[at + 1]);
                // The low six bits of the length byte are multiplied by 6 to the power of its top
                // two bits. For example, 0x8A is 10 * 36 = 360. The length counts the tag and the
                // length byte too, so adding it to the packet's start gives the next packet's
                // start.
                at += size_t(double(b & 0x3F) * std::pow(6.0, double(b >> 6)));
                wholeEnds.push_back(at);
            }
        } else {
            // The 6 is the length of the closing tag. From there on a cut loses only what trails
            // the root element, so the document is still whole.
            for (size_t at = whole.rfind("</ink>") + 6; at < whole.size(); ++at)
                wholeEnds.push_back(at);
        }
        const std::string cut = dir.file(path == wpi ? "cut.wpi" : "cut.inkml");
        const krString::IString cutName(cut.c_str(), krString::UTF8Encoding);
        // Starts at 1 and stops short of the full size, so neither an empty file nor the whole one
        // counts as a cut.
        for (size_t n = 1; n < whole.size(); ++n) {
            if (std::find(wholeEnds.begin(), wholeEnds.end(), n) != wholeEnds.end())
                continue;
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the importer opens it.
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
            RecordingTarget t(800, 600);
            EXPECT_FALSE(VandrelParser().import(t, cutName)) << "cut at " << n;
            EXPECT_EQ(t.layers, 0u) << "cut at " << n;
            // The import only answers false, so this separate question is what tells a cut file
            // from one refused for another reason.
            EXPECT_TRUE(VandrelParser::fileEndsEarly(cutName)) << "cut at " << n << " of " << whole.size();
        }
    }
}

// A pen file the reader takes no stroke from imports nothing into a page,
// which then says so; one with strokes draws them.
TEST(PenImport, AFileWithoutAStrokeReadImportsNothing)
{
    xtest::TempDir dir;
    const std::string fixtures = dir.file("wpi");
    int status = 0;
    xtest::run("/usr/bin/python3 '" + xtest::dataFile("../../Epos/tests/make_wpi.py") + "' '" + fixtures + "'", status);
    ASSERT_EQ(status, 0);
    // W3C InkML of plain traces, outside the reader's own form.
    const std::string w3c = dir.file("w3c.inkml");
    std::ofstream(w3c) << "<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>10 0, 9 14, 8 28, 7 42</trace>"
                          "<trace>130 155, 144 159, 158 163</trace></ink>\n";
    const struct {
        const char* what;
        std::string path;
        bool drawn;
    } files[] = {{"InkML outside the reader's subset", w3c, false},
                 {"packet file without layers", fixtures + "/descriptor_only.wpi", false},
                 {"packet file with a stroke", fixtures + "/backfill_cpc.wpi", true}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        xtest::VectorPage p;
        epKernel::Transaction* t = p.start("import");
        // Counted just before the import, so the comparison below shows only what the import
        // itself added.
        const size_t before = xtest::layersBottomFirst(p.root).size();
        const bool imported = VandrelParser().import(p.root, krString::IString(f.path.c_str(), krString::UTF8Encoding));
        p.end(t);
        // For a page, success means that something was drawn: a readable file without strokes
        // returns false here.
        EXPECT_EQ(imported, f.drawn);
        if (!f.drawn) {
            EXPECT_EQ(xtest::layersBottomFirst(p.root).size(), before);
        }
    }
}
