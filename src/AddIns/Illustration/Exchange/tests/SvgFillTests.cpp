// Vector fills in the SVG export, as svgelements reads the shapes and
// rsvg-convert paints them: a fill is a filled path of its region in every
// mode that writes curves, and the picture beside the paths holds what its
// mode names.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "ExchangeOracle.h"
#include "VectorPageFixture.h"

using namespace epIllustration;

namespace {

struct FillProbe {
    struct Shape {
        std::string kind;
        bool stroked = false;
        std::string fill;            // none, colour, linear, radial
        std::vector<double> paint;   // the colour, or the gradient's geometry
        bool placed = true;
        std::vector<std::vector<double>> stops;   // offset r g b a
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Shape> shapes;
    std::vector<std::vector<int>> page, picture;   // r g b a at each point asked
    bool ok = false;

    const Shape* filled() const
    {
        for (const Shape& s : shapes)
            if (s.fill != "none")
                return &s;
        return nullptr;
    }
    int strokedCount() const
    {
        int n = 0;
        for (const Shape& s : shapes)
            n += s.stroked;
        return n;
    }
};

FillProbe fillProbe(const std::string& svg, const std::vector<std::pair<int, int>>& at = {})
{
    FillProbe p;
    std::string command = "/usr/bin/python3 '" + xtest::dataFile("svg_fills.py") + "' '" + svg + "'";
    for (const auto& [x, y] : at)
        command += " " + std::to_string(x) + "," + std::to_string(y);
    int status = 0;
    const std::string out = xtest::run(command + " 2>&1", status);
    if (status != 0) {
        ADD_FAILURE() << out;
        return p;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        std::vector<double> v;
        auto numbers = [&] {
            double x;
            while (w >> x)
                v.push_back(x);
        };
        if (tag == "shape") {
            FillProbe::Shape s;
            int stroked = 0;
            w >> s.kind >> stroked;
            s.stroked = stroked != 0;
            p.shapes.push_back(s);
        } else if (tag == "fill" && !p.shapes.empty()) {
            w >> p.shapes.back().fill;
            numbers();
            p.shapes.back().paint = v;
            p.shapes.back().placed = line.find("unplaced") == std::string::npos;
        } else if (tag == "stop" && !p.shapes.empty()) {
            numbers();
            p.shapes.back().stops.push_back(v);
        } else if (tag == "pt" && !p.shapes.empty()) {
            numbers();
            if (v.size() == 2)
                p.shapes.back().points.push_back({v[0], v[1]});
        } else if (tag == "page" || tag == "picture") {
            numbers();
            std::vector<int> rgba(v.begin() + 2, v.end());
            (tag == "page" ? p.page : p.picture).push_back(rgba);
        }
    }
    p.ok = true;
    return p;
}

bool haveFillReaders()
{
    static const bool have =
        std::system("/usr/bin/python3 -c 'import svgelements, PIL' >/dev/null 2>&1") == 0 &&
        std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
    return have;
}

void registerFillTypes()
{
    static const bool done = [] {
        xtest::registerVectorTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epCommonModel::Region::registerType(a);
        VectorFillRegion::registerType(a);
        VectorFillToMaskOperator::registerType(a);
        FillWarpOperator::registerType(a);
        FillInfo::registerType(a);
        return true;
    }();
    (void)done;
}

// A page of 200 by 100 with a vector layer holding a pen triangle, and a
// fill of the layer made by hand as the fill tool leaves it: region, mask
// operator, fill warp with its fill and the filled image in the blend.
struct FillPage : xtest::VectorPage {
    epKernel::Instance* shown = nullptr;
    VectorLayer* layer = nullptr;
    // The triangle, canvas coordinates (y up).
    static constexpr double kTri[3][2] = {{40, 20}, {160, 20}, {100, 80}};

    FillPage(bool paper)
    {
        registerFillTypes();
        epKernel::Transaction* t = start("page");
        if (paper)
            root->createDefaultLayers(true, false);
        shown = xtest::VectorPage::layer("Ink");
        layer = VectorLayer::getAsVectorLayer(Layer::getLayer(shown));
        for (int k = 0; k < 3; ++k)
            pen(kTri[k][0], kTri[k][1], kTri[(k + 1) % 3][0], kTri[(k + 1) % 3][1]);
        end(t);
    }
    void pen(double x0, double y0, double x1, double y1)
    {
        kr::vector<krLinear::Point2> polyline;
        for (int i = 0; i < 8; ++i)
            polyline.push_back(krLinear::Point2(x0 + (x1 - x0) * i / 7.0, y0 + (y1 - y0) * i / 7.0));
        const float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ASSERT_NE(vectorLayerCreatePenStroke(Layer::getLayer(shown), vctest::segment(x0, y0, x1, y1), polyline,
                                             colour),
                  nullptr);
    }
    // A fill of the loops (the first the outer one) in the mode, keys at 0
    // and 1; the warp's curves bound the rectangle (x0, y0)-(x1, y1).
    FillWarpOperator* fill(const std::vector<std::vector<std::pair<double, double>>>& loops, FillInfo::EGradientMode mode,
                           PaintColor first, PaintColor last, int blendIndex = 0,
                           const double warp[4] = nullptr)
    {
        namespace names = vectorNames;
        epKernel::Transaction* t = start("fill");
        kr::Reference<VectorFillRegion> region = VectorFillRegion::create(layer, 6);
        for (size_t l = 0; l < loops.size(); ++l)
            for (size_t k = 0; k < loops[l].size(); ++k) {
                const auto& a = loops[l][k];
                const auto& b = loops[l][(k + 1) % loops[l].size()];
                const krNUX::nuxCompactSpline s = vctest::segment(a.first, a.second, b.first, b.second);
                if (l == 0)
                    region->addToOuterBounds(s);
                else
                    region->addToInnerBounds(int(l) - 1, s);
            }
        kr::Reference<VectorFillToMaskOperator> toMask = VectorFillToMaskOperator::create(layer, 6);
        toMask->pushBackInput(names::roleVectorInputFillRegion(), region.get());
        kr::Reference<MaskImage> mask = MaskImage::create(layer, 6);
        toMask->pushBackOutput(names::roleVectorOutput(), mask.get());
        kr::Reference<FillWarpOperator> op = FillWarpOperator::create(layer, 6);
        op->pushBackInput(names::roleFillWarpTransientMask(), mask.get());
        kr::Reference<FillInfo> info = FillInfo::create(layer, 6);
        info->setFloodFillType(mode);
        info->changeColor(0, first);
        info->addColor(1.0, last);
        op->pushBackInput(krString::intern("sRoleFillWarp_InputFillInfo"), info.get());
        if (warp) {
            const double x0 = warp[0], y0 = warp[1], x1 = warp[2], y1 = warp[3];
            const double c[4][4] = {{x0, y1, x0, y0}, {x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}};
            for (int k = 0; k < 4; ++k) {
                kr::Reference<epCommonModel::NurbsCurve> curve = epCommonModel::NurbsCurve::create(
                    vctest::segment(c[k][0], c[k][1], c[k][2], c[k][3]), layer, 6);
                op->pushBackInput(names::roleFillWarpCurve(k), curve.get());
            }
        }
        kr::Reference<Image> image = Image::create(layer, 6);
        image->setUniqueName(krString::IString("FilledImage", krString::UTF8Encoding));
        op->pushBackOutput(names::roleOutputImage(), image.get());
        layer->registerFilledImage(image.get(), blendIndex);
        op->setEnable(true);
        end(t);
        return op.get();
    }
    std::string write(const xtest::TempDir& dir, const char16_t* source, const char16_t* composited)
    {
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(source)},
                          {krString::CString("SvgExportCompositedLayers"), krString::IString(composited)}});
        const std::string file = dir.file("f.svg");
        EXPECT_TRUE(writeSvgDocument(doc.get(), dmtest::wide(file), o.get()));
        return file;
    }
    static std::vector<std::pair<double, double>> triangle()
    {
        return {{kTri[0][0], kTri[0][1]}, {kTri[1][0], kTri[1][1]}, {kTri[2][0], kTri[2][1]}};
    }
};

bool hasPoint(const FillProbe::Shape& s, double x, double y)
{
    for (const auto& [px, py] : s.points)
        if (std::abs(px - x) < 1e-3 && std::abs(py - y) < 1e-3)
            return true;
    return false;
}

}  // namespace

// Every mode that writes curves writes the fill as a filled path of its
// region, under the strokes it lies under, with its colour; rsvg paints it.
TEST(SvgFills, ASolidFillIsAFilledPathOfItsRegionInEveryModeWithCurves)
{
    if (!haveFillReaders())
        GTEST_SKIP() << "svgelements, PIL or rsvg-convert is missing";
    FillPage page(false);
    page.fill({FillPage::triangle()}, FillInfo::eFillSolid, PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    struct Mode {
        const char16_t* source;
        const char16_t* composited;
    } modes[] = {{u"AllLayers", u"false"}, {u"AllLayers", u"true"}, {u"VectorLayerOnly", u"false"}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(dmtest::utf8(krString::IString(m.source)) + " " + dmtest::utf8(krString::IString(m.composited)));
        xtest::TempDir dir;
        // Inside the triangle, and outside it beside its base.
        const FillProbe p = fillProbe(page.write(dir, m.source, m.composited), {{100, 60}, {20, 90}});
        ASSERT_TRUE(p.ok);
        const FillProbe::Shape* f = p.filled();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, &p.shapes.front()) << "the fill lies under the strokes";
        EXPECT_FALSE(f->stroked);
        EXPECT_EQ(f->fill, "colour");
        EXPECT_EQ(f->paint, (std::vector<double>{255, 0, 0, 255}));
        // The region's corners, the file's y downwards.
        for (const auto& [x, y] : FillPage::triangle())
            EXPECT_TRUE(hasPoint(*f, x, 100 - y)) << x << "," << y;
        EXPECT_EQ(p.strokedCount(), 3);
        ASSERT_EQ(p.page.size(), 2u);
        EXPECT_EQ(p.page[0], (std::vector<int>{255, 0, 0, 255}));
        // Outside it only the picture of the page beside the paths, where
        // asked: the white the page is shown on, having no paper of its own.
        if (std::u16string(m.composited) == u"true")
            EXPECT_EQ(p.page[1], (std::vector<int>{255, 255, 255, 255}));
        else
            EXPECT_EQ(p.page[1][3], 0) << "nothing is painted outside the region";
    }
}

// A hole of the region stays open; a disabled fill or one out of the blend
// is not on the page, so not in the file.
TEST(SvgFills, HolesStayOpenAndFillsOffThePageAreLeftOut)
{
    if (!haveFillReaders())
        GTEST_SKIP() << "svgelements, PIL or rsvg-convert is missing";
    FillPage page(false);
    page.fill({{{60, 30}, {140, 30}, {140, 70}, {60, 70}}, {{90, 40}, {110, 40}, {110, 60}, {90, 60}}},
              FillInfo::eFillSolid, PaintColor(0.0f, 0.5f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
    FillWarpOperator* off =
        page.fill({{{10, 10}, {30, 10}, {30, 30}}}, FillInfo::eFillSolid, PaintColor(0.0f, 0.0f, 1.0f, 1.0f), PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
    epKernel::Transaction* t = page.start("off");
    off->setEnable(false);
    page.end(t);
    xtest::TempDir dir;
    // In the ring, in the hole, where the disabled fill would be.
    const FillProbe p = fillProbe(page.write(dir, u"VectorLayerOnly", u"false"), {{130, 65}, {100, 50}, {25, 85}});
    ASSERT_TRUE(p.ok);
    int filled = 0;
    for (const FillProbe::Shape& s : p.shapes)
        filled += s.fill != "none";
    EXPECT_EQ(filled, 1);
    ASSERT_EQ(p.page.size(), 3u);
    EXPECT_EQ(p.page[0], (std::vector<int>{0, 128, 0, 255}));
    EXPECT_EQ(p.page[1][3], 0) << "the hole is open";
    EXPECT_EQ(p.page[2][3], 0) << "the disabled fill is left out";
}

// A gradient fill is a gradient of the file, placed along the fill's warp
// (left curve to right curve; a radial one from the warp's middle), its
// keys as the stops at their ends.
TEST(SvgFills, GradientFillsAreGradientsAlongTheirWarp)
{
    if (!haveFillReaders())
        GTEST_SKIP() << "svgelements, PIL or rsvg-convert is missing";
    const double warp[4] = {40, 20, 160, 80};
    struct Case {
        FillInfo::EGradientMode mode;
        const char* kind;
        std::vector<double> geometry;   // file coordinates
    } cases[] = {{FillInfo::eFillLinear, "linear", {40, 50, 160, 50}}, {FillInfo::eFillRadial, "radial", {100, 50, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FillPage page(false);
        page.fill({FillPage::triangle()}, c.mode, PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 1.0f, 1.0f), 0, warp);
        xtest::TempDir dir;
        // Towards the left corner, towards the right one, the middle.
        const FillProbe p = fillProbe(page.write(dir, u"AllLayers", u"false"), {{60, 70}, {140, 70}, {100, 50}});
        ASSERT_TRUE(p.ok);
        const FillProbe::Shape* f = p.filled();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fill, c.kind);
        EXPECT_TRUE(f->placed) << "in the page's own coordinates";
        ASSERT_EQ(f->paint.size(), c.geometry.size());
        for (size_t i = 0; i < c.geometry.size(); ++i)
            EXPECT_NEAR(f->paint[i], c.geometry[i], 1e-3) << i;
        ASSERT_GE(f->stops.size(), 2u);
        EXPECT_EQ(f->stops.front(), (std::vector<double>{0, 255, 0, 0, 255}));
        EXPECT_EQ(f->stops.back(), (std::vector<double>{1, 0, 0, 255, 255}));
        // The eased blend: halfway is half of each.
        bool half = false;
        for (const auto& s : f->stops)
            half = half || (std::abs(s[0] - 0.5) < 1e-6 && std::abs(s[1] - 127.5) < 1 && std::abs(s[3] - 127.5) < 1);
        EXPECT_TRUE(half);
        ASSERT_EQ(p.page.size(), 3u);
        if (c.mode == FillInfo::eFillLinear) {
            EXPECT_GT(p.page[0][0], 200);
            EXPECT_LT(p.page[0][2], 55);
            EXPECT_GT(p.page[1][2], 200);
            EXPECT_LT(p.page[1][0], 55);
        } else {
            // Red at the middle, blue towards the corners.
            EXPECT_GT(p.page[2][0], 200);
            EXPECT_GT(p.page[0][2], 100);
            EXPECT_GT(p.page[1][2], 100);
        }
    }
}

// Beside the paths the picture holds the page without the layers written
// as paths; with no paths it is the whole page, paper and all. (That the
// curves' own pixels leave the picture beside their paths the desktop case
// sees: strokes are painted only there.)
TEST(SvgFills, ThePictureHoldsWhatItsModeNames)
{
    if (!haveFillReaders())
        GTEST_SKIP() << "svgelements, PIL or rsvg-convert is missing";
    FillPage page(true);
    struct Case {
        const char16_t* source;
        bool paths;
    } cases[] = {{u"AllLayers", true}, {u"PaintLayerOnly", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dmtest::utf8(krString::IString(c.source)));
        xtest::TempDir dir;
        const FillProbe p = fillProbe(page.write(dir, c.source, u"true"), {{10, 10}});
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.strokedCount(), c.paths ? 3 : 0);
        ASSERT_EQ(p.picture.size(), 1u);
        EXPECT_EQ(p.picture[0], (std::vector<int>{255, 255, 255, 255})) << "the paper";
    }
}

// A vector layer is one group of the file: its shapes in the order the
// page blends them (a fill above the strokes after them, one below before
// them), and the layer's opacity and blend on the group as a whole, so
// that the layer's shapes overlap inside it as on the page and the result
// is laid down at the layer's opacity once.
TEST(SvgFills, ALayerIsAGroupOfItsShapesInThePageOrderAtItsOpacityAndBlend)
{
    if (!haveFillReaders())
        GTEST_SKIP() << "svgelements, PIL or rsvg-convert is missing";
    const struct {
        const char* name;
        int blendIndex;   // of the fill: 0 under the strokes, 1 over them
        double opacity;
        int32_t mode;
        bool fillLast;
        // rsvg's pixels inside the fill and where it meets the base curve.
        std::vector<int> inside, onCurve;
        const char* group;   // the layer group's attributes
    } cases[] = {
        {"under", 0, 1.0, 0, false, {255, 0, 0, 255}, {136, 0, 0, 255}, ""},
        {"over", 1, 1.0, 0, true, {255, 0, 0, 255}, {255, 0, 0, 255}, ""},
        // Per shape the curve would show through the fill's half opacity.
        {"half", 1, 0.5, 0, true, {255, 0, 0, 128}, {255, 0, 0, 128}, "opacity=0.5"},
        {"multiply", 0, 1.0, 2, false, {255, 0, 0, 255}, {136, 0, 0, 255}, "style=mix-blend-mode:multiply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillPage page(false);
        page.fill({FillPage::triangle()}, FillInfo::eFillSolid, PaintColor(1.0f, 0.0f, 0.0f, 1.0f),
                  PaintColor(0.0f, 0.0f, 1.0f, 1.0f), c.blendIndex);
        epKernel::Transaction* t = page.start("layer");
        page.layer->setOpacity(c.opacity);
        page.layer->setBlendMode(c.mode);
        page.end(t);
        xtest::TempDir dir;
        const std::string svg = page.write(dir, u"VectorLayerOnly", u"false");
        const FillProbe p = fillProbe(svg, {{100, 50}, {100, 79}});
        ASSERT_TRUE(p.ok);
        const FillProbe::Shape* f = p.filled();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, c.fillLast ? &p.shapes.back() : &p.shapes.front());
        ASSERT_EQ(p.page.size(), 2u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(p.page[0][k], c.inside[k], 2) << k;
            EXPECT_NEAR(p.page[1][k], c.onCurve[k], 8) << k;
        }
        // The group round every shape of the layer, with what it carries.
        int status = 0;
        const std::string groups = xtest::run(
            "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET\n"
            "ns = '{http://www.w3.org/2000/svg}'\n"
            "for g in ET.parse(sys.argv[1]).getroot().iter(ns + 'g'):\n"
            "    a = ' '.join('%s=%s' % kv for kv in sorted(g.attrib.items()) if kv[0] in ('opacity', 'style'))\n"
            "    n = sum(1 for e in g.iter() if e.tag in (ns + 'path', ns + 'polyline', ns + 'ellipse'))\n"
            "    if n == 4: print('[' + a + ']')\" '" + svg + "' 2>&1",
            status);
        ASSERT_EQ(status, 0) << groups;
        EXPECT_NE(groups.find(std::string("[") + c.group + "]"), std::string::npos) << groups;
    }
}

// What the file cannot hold of the page the export says as it writes: a
// texture fill, a blend SVG has none of, a folder's blend and opacity
// around a layer written as a group of its own; a page the file holds
// whole says nothing.
TEST(SvgFills, TheExportSaysWhatTheFileCannotHold)
{
    const struct {
        const char* what;
        FillInfo::EGradientMode fill;
        int32_t layerMode;
        const char* folder;   // the folder the layer is moved into, none when null
        int32_t folderMode;
        double folderOpacity;
        const char* said;
    } cases[] = {
        {"all held", FillInfo::eFillSolid, 2, nullptr, 0, 1.0, ""},
        {"a texture fill", FillInfo::eFillTexture, 0, nullptr, 0, 1.0, "Ink loses its texture fills"},
        {"a luminance mask's blend", FillInfo::eFillSolid, 14, nullptr, 0, 1.0, "Ink loses its blend mode"},
        {"a plain folder", FillInfo::eFillSolid, 0, "Box", 0, 1.0, ""},
        {"a folder's opacity", FillInfo::eFillSolid, 0, "Box", 0, 0.5, "Box loses its opacity"},
        {"a folder's blend and opacity", FillInfo::eFillSolid, 0, "Box", 6, 0.5, "Box loses its blend mode and opacity"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FillPage page(false);
        page.fill({FillPage::triangle()}, k.fill, PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        epKernel::Transaction* t = page.start("state");
        page.layer->setBlendMode(k.layerMode);
        if (k.folder) {
            epKernel::Instance* folder = page.root->createLayerFolder(-1);
            ASSERT_NE(folder, nullptr);
            LayerGroup* group = LayerGroup::getLayerGroup(folder);
            group->setDisplayName(dmtest::wide(k.folder), -1, false);
            group->setBlendMode(k.folderMode);
            group->setOpacity(k.folderOpacity);
            kr::vector<epKernel::Instance*> moving;
            moving.push_back(page.shown);
            ASSERT_TRUE(group->moveItemsIn(moving, nullptr, -1));
        }
        page.end(t);
        xtest::TempDir dir;
        const std::string file = dir.file("f.svg");
        kr::Reference<SvgFileFilter> filter(new SvgFileFilter());
        kr::Reference<epKernel::FileFilterExecuteContext> c = epKernel::FileFilterExecuteContext::create(
            epKernel::FileFilterExecuteContext::eExport, krOS::Filename(file.c_str()), page.doc.get());
        ASSERT_TRUE(filter->execute(c.get()));
        const std::string said = dmtest::utf8(c->getWarning());
        EXPECT_EQ(said, *k.said ? std::string("The SVG file does not hold all of the page: ") + k.said + "." : "");
    }
}
