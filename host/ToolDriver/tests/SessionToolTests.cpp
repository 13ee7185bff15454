// Sessions of the tools that run across many events, played through the
// driver as a user plays them: handles dragged, the canvas clicked, keys
// typed, each edit one step; undoing everything gives back the first save.
// Each save is stamped with the document's fresh save identifier and its
// identifier counter (ids are never handed out twice, so undo leaves the
// counter up): saves are compared byte for byte except for exactly those.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include <stdlib.h>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "inputkinds/InputEvents.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/PivotHandles.h"
#include "AddIns/Illustration/Manipulators/ScaleManips.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "AddIns/Illustration/SelectionManipulators/TextManipulator.h"
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "UICommands/UIFunctions.h"
#include "Widgets/QtConvert.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "HostKernel.h"
#include "Kernel/Persistence/FileFilter.h"
#include "CurveView.h"
#include "EffectCommands.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

// The saves are compared byte for byte, their stamps masked, which only an
// uncompressed save allows: so written however the program is started (the
// writer reads the variable once, at its first save).
[[maybe_unused]] const bool g_uncompressedSaves = ::setenv("ID_EPPF_DISABLE_COMPRESSED", "1", 0) == 0;

using epIllustration::TransformWarpContext;
using krHost::DriverPage;
using krHost::ToolDriver;
using krLinear::Point2;

// One save and the two stamps in it.
struct Save {
    std::vector<uint8_t> bytes;
    uint8_t saveId[16] = {};
    std::string saveIdText;
    uint64_t idCounter = 0;
};

int64_t fixedClock() { return 1798761600; }

Save save(ToolDriver& d)
{
    Save s;
    std::string why;
    // The written time is the clock's: a fixed one makes it the same.
    epKernel::PFFileHeader::setClockForTests(&fixedClock);
    EXPECT_TRUE(d.save(s.bytes, why)) << why;
    epKernel::PFFileHeader::setClockForTests(nullptr);
    const krOS::Uuid id = d.document()->getDocumentId().getUuid();
    unsigned int words[4];
    id.get(words);
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            s.saveId[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    s.saveIdText = id.asString().asChar();
    s.idCounter = d.document()->getMaxId();
    return s;
}

// Where a's stamp lies in a and b's lies in b at the same offset.
bool stampsAt(const Save& a, const Save& b, size_t at, size_t& length)
{
    auto both = [&](const uint8_t* x, const uint8_t* y, size_t n) {
        return at + n <= a.bytes.size() && at + n <= b.bytes.size() && !std::memcmp(&a.bytes[at], x, n) &&
               !std::memcmp(&b.bytes[at], y, n);
    };
    uint8_t ca[8], cb[8];
    for (int i = 0; i < 8; ++i) {
        ca[i] = static_cast<uint8_t>(a.idCounter >> (8 * i));
        cb[i] = static_cast<uint8_t>(b.idCounter >> (8 * i));
    }
    if (both(a.saveId, b.saveId, 16)) {
        length = 16;
        return true;
    }
    if (a.saveIdText.size() == b.saveIdText.size() && !a.saveIdText.empty() &&
        both(reinterpret_cast<const uint8_t*>(a.saveIdText.data()), reinterpret_cast<const uint8_t*>(b.saveIdText.data()),
             a.saveIdText.size())) {
        length = a.saveIdText.size();
        return true;
    }
    if (both(ca, cb, 8)) {
        length = 8;
        return true;
    }
    return false;
}

// The two saves, equal byte for byte but for the save identifier and the
// identifier counter; the first other difference otherwise.
::testing::AssertionResult sameButStamps(const Save& a, const Save& b)
{
    if (a.bytes.size() != b.bytes.size())
        return ::testing::AssertionFailure() << "sizes " << a.bytes.size() << " and " << b.bytes.size();
    size_t masked = 0;
    for (size_t at = 0; at < a.bytes.size();) {
        size_t length = 0;
        if (a.bytes[at] == b.bytes[at] && !stampsAt(a, b, at, length)) {
            ++at;
            continue;
        }
        if (length || stampsAt(a, b, at, length)) {
            at += length;
            ++masked;
            continue;
        }
        return ::testing::AssertionFailure() << "byte " << at << ": " << int(a.bytes[at]) << " against " << int(b.bytes[at]);
    }
    return ::testing::AssertionSuccess() << masked << " stamps masked";
}

ilSmartImage* pixelsOf(ToolDriver& d, const std::string& name)
{
    epIllustration::PaintLayer* layer = epIllustration::PaintLayer::getPaintLayer(d.layer(name));
    if (!layer)
        return nullptr;
    kr::TempReference<ilWQMImage> raster = layer->getPaintImg()->getWQMImage(false);
    return ilSmartImage::As_ilSmartImage(raster.get());
}

// A rectangle painted straight into the layer, as one step: the colour
// with red rising along x and green along y, so that no two pixels in a row
// or a column are alike.
uint32_t rampAt(uint32_t colour, int x, int y)
{
    return (colour & 0xFFFF0000u) | static_cast<uint32_t>((colour + x) & 0xFFu) |
           (static_cast<uint32_t>((((colour >> 8) & 0xFFu) + y) & 0xFFu) << 8);
}

void fillRect(ToolDriver& d, const std::string& name, int x0, int y0, int w, int h, uint32_t colour, bool ramp = true)
{
    epKernel::Transaction* t = epKernel::startTransaction(d.view(), krString::intern_dynamic(u"fill"));
    ilSmartImage* pixels = pixelsOf(d, name);
    ASSERT_NE(pixels, nullptr);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            pixels->SetPixelExp(x, y, ramp ? rampAt(colour, x - x0, y - y0) : colour);
    epKernel::endTransaction(d.view(), t);
    // As the host's redraw after a step: the layers evaluated.
    krHost::evaluateLayers(d.document());
}

// A page of the size and layers (bottom up), the tools on the active one.
void openPage(ToolDriver& d, int width, int height, const char* layers, const char* active)
{
    DriverPage p;
    p.width = width;
    p.height = height;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers(layers, p.layers, why)) << why;
    p.active = active;
    ASSERT_TRUE(d.open(p, why)) << why;
}

std::string mouseLine(const std::vector<Point2>& points)
{
    std::string line = "mouse";
    for (const Point2& p : points) {
        char at[64];
        std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
        line += at;
    }
    return line;
}

// A drag in n even steps from a to b.
std::string dragLine(const Point2& a, const Point2& b, int n = 8)
{
    std::vector<Point2> points;
    for (int i = 0; i <= n; ++i)
        points.push_back(Point2(a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n));
    return mouseLine(points);
}

std::string lastToolStep(epKernel::OperationContext* c)
{
    const epKernel::Transaction* t = c ? c->getLastTransaction() : nullptr;
    const char* name = t ? t->getName().str().asUTF8() : nullptr;
    return name ? name : "";
}

}  // namespace

// A 4K paint layer through the transform tool: a drag off the handles
// moves it, the knob turns it 30 degrees, a corner scales it, in the warp
// mode a corner bends it, each one step of the tool that a key takes back
// and gives again; the end bakes what the handles showed into the pixels.
// One undo then gives the first save back.
TEST(TransformSession, HandlesMoveTurnScaleAndWarpTheLayerAndUndoingAllGivesTheFirstSave)
{
    ToolDriver d;
    openPage(d, 3840, 2160, "Ink", "Ink");
    std::string why;
    const uint32_t red = 0xFF2020E0u;
    fillRect(d, "Ink", 1000, 600, 400, 300, red);
    const uint32_t at1010 = rampAt(red, 10, 10), at1005 = rampAt(red, 5, 5);
    const Save first = save(d);
    const std::string firstState = d.pageState();
    const size_t steps = d.doneSteps().size();

    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
    ASSERT_NE(warp, nullptr);
    epIllustration::TransformContext* xf = warp->getTransformContext();
    auto corner = [&](int c) { return warp->getCornerPoint2(TransformWarpContext::EWarpCorners(c)); };
    const Point2 c0 = corner(0), c2 = corner(2);
    EXPECT_NEAR(std::fabs(c2[0] - c0[0]), 402, 1e-6);  // a pixel of margin either side
    EXPECT_NEAR(std::fabs(c2[1] - c0[1]), 302, 1e-6);

    // A drag inside the box but off every handle moves it.
    const Point2 inside(std::min(c0[0], c2[0]) + 40, std::min(c0[1], c2[1]) + 40);
    ASSERT_TRUE(d.playLine(dragLine(inside, inside + krLinear::Vector2(60, 40)), why)) << why;
    EXPECT_NEAR(xf->getTranslation()[0], 60, 1e-6);
    EXPECT_NEAR(xf->getTranslation()[1], 40, 1e-6);
    EXPECT_EQ(lastToolStep(warp), "Translate Image");
    // The pixels wait for the bake.
    EXPECT_EQ(pixelsOf(d, "Ink")->GetPixel(1010, 610), at1010);

    // The knob sits 92 pixels off the pivot against the canvas's y; it
    // turns the box by the angle it sweeps about the pivot.
    const Point2 pivot = xf->getPivot();
    std::vector<Point2> arc;
    for (int i = 0; i <= 10; ++i) {
        const double a = -M_PI / 2 + (M_PI / 6) * i / 10;
        arc.push_back(Point2(pivot[0] + 92 * std::cos(a), pivot[1] + 92 * std::sin(a)));
    }
    ASSERT_TRUE(d.playLine(mouseLine(arc), why)) << why;
    EXPECT_NEAR(std::fabs(xf->getRotation()), 30, 0.5) << xf->getRotation();
    EXPECT_EQ(lastToolStep(warp), "Rotate Image");
    const double turned = xf->getRotation();

    // A corner dragged half again as far from the opposite one scales by 1.5.
    const Point2 from = corner(2), about = corner(0);
    ASSERT_TRUE(d.playLine(dragLine(from, Point2(about[0] + 1.5 * (from[0] - about[0]), about[1] + 1.5 * (from[1] - about[1]))), why)) << why;
    EXPECT_NEAR(xf->getScaleH(), 1.5, 1e-3);
    EXPECT_NEAR(xf->getScaleV(), 1.5, 1e-3);
    EXPECT_NEAR(xf->getRotation(), turned, 1e-6);
    EXPECT_EQ(lastToolStep(warp), "Scale Point");
    // A key takes the scale back and gives it again.
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_NEAR(xf->getScaleH(), 1.0, 1e-6);
    ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
    EXPECT_NEAR(xf->getScaleH(), 1.5, 1e-3);

    // In the distort mode a corner drag moves that corner alone.
    ASSERT_TRUE(d.playLine("set warp-mode 1", why)) << why;
    const Point2 others[3] = {corner(0), corner(1), corner(3)};
    const Point2 bent = corner(2) + krLinear::Vector2(50, 30);
    ASSERT_TRUE(d.playLine(dragLine(corner(2), bent), why)) << why;
    EXPECT_NEAR(corner(2)[0], bent[0], 1e-3);
    EXPECT_NEAR(corner(2)[1], bent[1], 1e-3);
    EXPECT_NEAR(corner(0)[0], others[0][0], 1e-6);
    EXPECT_NEAR(corner(1)[1], others[1][1], 1e-6);
    EXPECT_NEAR(corner(3)[0], others[2][0], 1e-6);
    const Point2 quad[4] = {corner(0), corner(1), corner(2), corner(3)};

    // The bake: the quad's middle holds the rectangle's blue and alpha,
    // which the ramp keeps, the old place off it is empty.
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_FALSE(d.sessions()->running());
    const Point2 middle(0.25 * (quad[0][0] + quad[1][0] + quad[2][0] + quad[3][0]),
                        0.25 * (quad[0][1] + quad[1][1] + quad[2][1] + quad[3][1]));
    ilSmartImage* baked = pixelsOf(d, "Ink");
    EXPECT_EQ(baked->GetPixel(int(middle[0]), int(middle[1])) >> 16, red >> 16);
    EXPECT_EQ(baked->GetPixel(1005, 605) >> 24, 0u);
    EXPECT_EQ(d.doneSteps().size(), steps + 1);
    EXPECT_FALSE(sameButStamps(save(d), first));

    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(pixelsOf(d, "Ink")->GetPixel(1005, 605), at1005);
    const Save undone = save(d);
    EXPECT_EQ(d.pageState(), firstState);
    EXPECT_TRUE(sameButStamps(undone, first));
}

// With no colour set, a fill takes the brush's colour as it is at the press:
// a click inside a black band paints it, a click on white paints it too; a
// gradient runs from the brush's colour to white. The tolerance decides
// whether a grey step next to a band floods with it.
TEST(FillSession, AFillWithNoColourSetTakesTheBrushsColourAndItsTolerance)
{
    ToolDriver d;
    openPage(d, 200, 120, "Ink", "Ink");
    std::string why;
    fillRect(d, "Ink", 0, 0, 200, 120, 0xFFFFFFFFu, false);
    // Two black bands, each with a step 20 levels lighter on its right.
    for (int x : {40, 120}) {
        fillRect(d, "Ink", x, 0, 20, 120, 0xFF000000u, false);
        fillRect(d, "Ink", x + 20, 0, 10, 120, 0xFF141414u, false);
    }
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    ASSERT_NE(brushes, nullptr);
    const PaintColor kept = brushes->getColor();
    brushes->setColor(PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    auto px = [&](int x, int y) { return pixelsOf(d, "Ink")->GetPixel(x, y); };
    ASSERT_TRUE(d.play({"tool fill", "mouse 50 50 50 50"}, why)) << why;
    EXPECT_EQ(px(50, 50), 0xFFFF0000u) << "the band takes the brush's blue";
    EXPECT_EQ(px(65, 50), 0xFF141414u) << "20 levels a channel lie outside the tolerance of 10";
    ASSERT_TRUE(d.play({"set tolerance 70", "mouse 130 50 130 50"}, why)) << why;
    EXPECT_EQ(px(130, 50), 0xFFFF0000u);
    EXPECT_EQ(px(145, 50), 0xFFFF0000u) << "within 70 (the channels' distances summed) the step floods with the band";
    // The colour as it is at the press.
    brushes->setColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(d.play({"mouse 100 50 100 50"}, why)) << why;
    EXPECT_EQ(px(100, 50), 0xFF0000FFu) << "white takes the brush's red";
    EXPECT_EQ(px(50, 50), 0xFFFF0000u);
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    // A gradient from the brush's red to white over the white on the right.
    ASSERT_TRUE(
        d.play({"tool fill", "set fill-mode linear", dragLine(Point2(155, 60), Point2(195, 60)), "finish"}, why))
        << why;
    const uint32_t near = px(153, 60), far = px(198, 60);
    EXPECT_GT(near & 0xFFu, 200u);
    EXPECT_LT((near >> 8) & 0xFFu, 60u) << std::hex << near;
    EXPECT_EQ(far >> 24, 0xFFu) << std::hex << far;
    EXPECT_GT((far >> 8) & 0xFFu, 200u) << "the far end is white: " << std::hex << far;
    EXPECT_FALSE(d.play({"tool fill", "set tolerance 256"}, why));
    EXPECT_NE(why.find("tolerance from 0 to 255"), std::string::npos) << why;
    brushes->setColor(kept);
}

// A fill session on a white layer split by a black wall: a click fills the
// left side red, a drag lays a red-to-blue gradient on the right, a press
// on its colour bar adds a chip that the drag slides towards the end, the
// end applies it; a drop shadow baked into the pixels follows. Each is one
// step; undoing them all gives the first save.
TEST(FillSession, AClickFillADraggedGradientWithASlidChipAndABakedShadowUndoToTheFirstSave)
{
    ToolDriver d;
    openPage(d, 200, 160, "Ink,Mark", "Ink");
    std::string why;
    fillRect(d, "Ink", 0, 0, 200, 160, 0xFFFFFFFFu, false);
    fillRect(d, "Ink", 100, 0, 2, 160, 0xFF000000u, false);
    // A square on a clear layer above, for the shadow.
    fillRect(d, "Mark", 20, 100, 16, 16, 0xFF00FF00u, false);
    const Save first = save(d);
    const std::string firstState = d.pageState();
    const size_t steps = d.doneSteps().size();
    auto px = [&](int x, int y) { return pixelsOf(d, "Ink")->GetPixel(x, y); };

    ASSERT_TRUE(d.play({"tool fill", "set colour 0 1 0 0 1", "mouse 50 50 50 50"}, why)) << why;
    EXPECT_EQ(px(50, 50), 0xFF0000FFu);
    EXPECT_EQ(px(10, 150), 0xFF0000FFu);
    EXPECT_EQ(px(150, 50), 0xFFFFFFFFu) << "the wall bounds the fill";
    EXPECT_LT(px(100, 50) & 0xFFu, 16u) << "the wall stays dark";
    ASSERT_EQ(d.doneSteps().size(), steps + 1);

    ASSERT_TRUE(d.play({"set fill-mode linear", "set colour 1 0 0 1 1", dragLine(Point2(110, 80), Point2(190, 80))}, why))
        << why;
    krHost::SessionTool* session = d.sessions()->tool();
    auto* tool = dynamic_cast<epIllustration::FillWarpToolContext*>(session->context());
    ASSERT_NE(tool, nullptr);
    epIllustration::FillToolContext* fill = tool->getFillContext();
    EXPECT_EQ(fill->getStartPoint(), Point2(110, 80));
    EXPECT_EQ(fill->getEndPoint(), Point2(190, 80));
    ASSERT_EQ(fill->getColorSequenceSize(), 2);
    // A press on the bar's middle adds a chip there; dragged on, it slides.
    ASSERT_TRUE(d.playLine(dragLine(Point2(150, 80), Point2(170, 82)), why)) << why;
    ASSERT_EQ(fill->getColorSequenceSize(), 3);
    EXPECT_GT(fill->getColorSequenceIndex(1).position, 0.6);
    EXPECT_EQ(lastToolStep(tool), "ChangeColorPosition");
    const PaintColor chip = fill->getColorSequenceIndex(1).color;
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    ASSERT_EQ(d.doneSteps().size(), steps + 2);
    const auto near = [](uint32_t p, PaintColor c) {
        const float want[4] = {c.r, c.g, c.b, 1.0f};
        for (int i = 0; i < 4; ++i)
            if (std::abs(int((p >> (8 * i)) & 0xFFu) - int(want[i] * 255.0f + 0.5f)) > 40)
                return false;
        return true;
    };
    EXPECT_TRUE(near(px(112, 80), PaintColor(1.0f, 0.0f, 0.0f, 1.0f))) << std::hex << px(112, 80);
    EXPECT_TRUE(near(px(170, 80), chip)) << std::hex << px(170, 80);
    EXPECT_TRUE(near(px(189, 80), PaintColor(0.0f, 0.0f, 1.0f, 1.0f))) << std::hex << px(189, 80);
    EXPECT_EQ(px(50, 50), 0xFF0000FFu) << "the first fill stays";
    const std::string filled = d.pageState();

    // A shadow on the square's layer, then baked in place: its pixels take it.
    auto covered = [&] {
        int n = 0;
        for (int y = 90; y < 130; ++y)
            for (int x = 10; x < 50; ++x)
                n += (pixelsOf(d, "Mark")->GetPixel(x, y) >> 24) != 0;
        return n;
    };
    ASSERT_EQ(covered(), 16 * 16);
    ASSERT_TRUE(d.play({"command select Mark", "command shadow 6 2 100", "command bake-effects"}, why)) << why;
    ASSERT_EQ(d.doneSteps().size(), steps + 5);
    EXPECT_GT(covered(), 16 * 16 + 16 * 6) << "the shadow is in the pixels";
    EXPECT_EQ(px(50, 50), 0xFF0000FFu);

    for (size_t i = 0; i < 5; ++i)
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << i << ": " << why;
    EXPECT_EQ(d.doneSteps().size(), steps);
    EXPECT_EQ(d.pageState(), firstState);
    EXPECT_TRUE(sameButStamps(save(d), first));
}

// Where a handle is drawn: the first point of a grid about the centre that
// picks it, in the handles' view (the page's pixels here).
bool findHandle(ToolDriver& d, epCommonModel::Manipulator* handle, const Point2& centre, Point2& at)
{
    for (int r = 0; r <= 160; r += 2)
        for (int y = -r; y <= r; y += 2)
            for (int x = -r; x <= r; x += 2) {
                if (std::max(std::abs(x), std::abs(y)) != r)
                    continue;
                const Point2 p(centre[0] + x, centre[1] + y);
                if (d.sessions()->handleAt(p) == handle) {
                    at = p;
                    return true;
                }
            }
    return false;
}

// The handle a press on the page works: the end of the root's chain of
// active handles while the button is down.
epKernel::ManipulatorBase* pressedHandle(ToolDriver& d)
{
    epKernel::ManipulatorBase* at = &d.sessions()->curves().rootManipulator();
    while (at->getActiveChild() >= 0 && at->getActiveChild() < at->getNumChildren())
        at = at->getChild(at->getActiveChild());
    return at == &d.sessions()->curves().rootManipulator() ? nullptr : at;
}

// Picking has one answer: the handle found at a pixel is the one a press
// there takes, and where none is found a press takes none.
TEST(SessionHandles, TheHandleFoundAtAPixelIsTheOneAPressThereWorks)
{
    ToolDriver d;
    openPage(d, 320, 240, "Ink", "Ink");
    fillRect(d, "Ink", 100, 80, 120, 80, 0xFF2020E0u);
    std::string why;
    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    int found = 0, missed = 0;
    for (int y = 64; y <= 176; y += 8)
        for (int x = 84; x <= 236; x += 8) {
            const Point2 p(x, y);
            epCommonModel::Manipulator* handle = d.sessions()->handleAt(p);
            krUI::MouseEvent press(p, p, p, krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton, 1, 0);
            ASSERT_TRUE(d.deliver(press, why)) << x << "," << y << ": " << why;
            epKernel::ManipulatorBase* pressed = pressedHandle(d);
            krUI::MouseEvent release(p, p, p, krUI::MouseEvent::LeftButton, 0, 1, 0);
            ASSERT_TRUE(d.deliver(release, why)) << x << "," << y << ": " << why;
            ASSERT_EQ(pressed, static_cast<epKernel::ManipulatorBase*>(handle)) << x << "," << y;
            ++(handle ? found : missed);
        }
    // The grid crosses handles and the box between them.
    EXPECT_GT(found, 3);
    EXPECT_GT(missed, 3);
    ASSERT_TRUE(d.playLine("cancel", why)) << why;
}

// A text session on a vector layer: a click makes a text, two key events
// type "Hi", the check mark commits it, the rotate handle turns it and the
// font handle sizes it, each one step of the tool; then a colour-replace
// drag on the paper layer's wheel. Undoing them all gives the first save.
TEST(TextSession, TypedTextTurnedAndScaledByHandlesAndAColourReplaceDragUndoToTheFirstSave)
{
    ToolDriver d;
    openPage(d, 400, 300, "Paper", "Paper");
    fillRect(d, "Paper", 40, 40, 60, 40, 0xFF2020E0u, false);
    std::string why;
    ASSERT_TRUE(d.playLine("command add-layer vector Words", why)) << why;
    krHost::evaluateLayers(d.document());
    const Save first = save(d);
    const std::string firstState = d.pageState();
    const size_t steps = d.doneSteps().size();

    ASSERT_TRUE(d.play({"tool text", "mouse 100 120 100 120"}, why)) << why;
    auto* tool = dynamic_cast<epIllustration::VectorTextContext*>(d.sessions()->tool()->context());
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->getTextOperationMode(), epIllustration::VectorTextContext::eModeInput);
    epIllustration::VectorText* text = tool->getTextTool()->getVectorText();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(d.play({"key Shift+H", "key I"}, why)) << why;
    ASSERT_TRUE(d.playLine("set commit", why)) << why;
    EXPECT_EQ(krUI::IStringToQString(text->getString()), QStringLiteral("Hi"));
    ASSERT_EQ(tool->getTextOperationMode(), epIllustration::VectorTextContext::eModeTransform);
    auto* manip = dynamic_cast<epIllustration::TextManipulator*>(d.sessions()->tool()->manipulator());
    ASSERT_NE(manip, nullptr);
    epIllustration::TextTransformManip* handles = manip->transformManip();
    ASSERT_NE(handles, nullptr);
    // The tool's steps are its own until it ends.
    EXPECT_EQ(lastToolStep(tool), "Text operation mode changed");

    // The rotate handle, dragged 30 degrees about the pivot.
    const Point2 pivot = tool->getTransformContext()->getPivot();
    Point2 knob;
    ASSERT_TRUE(findHandle(d, handles->rotateHandle(), pivot, knob));
    const double r = std::hypot(knob[0] - pivot[0], knob[1] - pivot[1]), a0 = std::atan2(knob[1] - pivot[1], knob[0] - pivot[0]);
    std::vector<Point2> arc;
    for (int i = 0; i <= 10; ++i) {
        const double a = a0 + (M_PI / 6) * i / 10;
        arc.push_back(Point2(pivot[0] + r * std::cos(a), pivot[1] + r * std::sin(a)));
    }
    ASSERT_TRUE(d.playLine(mouseLine(arc), why)) << why;
    EXPECT_NEAR(std::fabs(tool->getTransformContext()->getRotation()), 30, 0.5);
    EXPECT_NEAR(std::fabs(text->getXformRotate()), 30, 0.5);
    EXPECT_EQ(lastToolStep(tool), "Rotate Text");

    // The font handle, dragged along the text's height, resizes it.
    const double points = text->getFontInfo()->getPointSize();
    Point2 grip;
    ASSERT_TRUE(findHandle(d, handles->fontScaleHandle(), tool->getTransformContext()->getPivot(), grip));
    ASSERT_TRUE(d.playLine(dragLine(grip, Point2(grip[0], grip[1] - 12)), why)) << why;
    EXPECT_NE(text->getFontInfo()->getPointSize(), points);
    EXPECT_EQ(lastToolStep(tool), "Scale Font");

    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_GT(d.doneSteps().size(), steps);

    // A colour-replace drag on the paper: the active wheel's (the source's)
    // range follows the hue under the pointer; the end applies it as one step.
    ASSERT_TRUE(d.playLine("command select Paper", why)) << why;
    const size_t before = d.doneSteps().size();
    ASSERT_TRUE(d.playLine("tool color-replace", why)) << why;
    auto* replace = dynamic_cast<epIllustration::ColorReplaceContext*>(d.sessions()->tool()->context());
    ASSERT_NE(replace, nullptr);
    replace->setSourceRangeH(10, 30);
    // The widget sits at the view's centre, the source's ring 108 to 137 pixels out.
    const auto atHue = [](double hue) {
        const double a = krUI::getAngleFromHue(hue);
        return Point2(200 + 122 * std::cos(a), 150 + 122 * std::sin(a));
    };
    ASSERT_TRUE(d.playLine(mouseLine({atHue(100), atHue(150), atHue(200)}), why)) << why;
    auto* widget = dynamic_cast<epIllustration::ColorReplaceManip*>(d.sessions()->tool()->manipulator());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getSourceTarget(), epIllustration::eColorReplaceSource);
    float lo = 0, hi = 0;
    replace->getSourceRangeH(lo, hi);
    EXPECT_NEAR(lo, 190, 1e-3);
    EXPECT_NEAR(hi, 210, 1e-3);
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_EQ(d.doneSteps().size(), before + 1);
    EXPECT_EQ(d.doneSteps().back(), "Color Replace Effect");

    while (d.doneSteps().size() > steps)
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    kr::vector<epKernel::Entity*> texts;
    epIllustration::VectorTextUtil::getAllVectorTexts(
        epIllustration::VectorLayer::getVectorLayer(d.layer("Words")), texts);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(d.pageState(), firstState);
    EXPECT_TRUE(sameButStamps(save(d), first));
}

// Finish while a text is being typed keeps it, as its check mark would:
// one step of the tool, the text on the layer; Cancel leaves nothing.
TEST(TextSession, FinishWhileTypingKeepsTheTextAndCancelDropsIt)
{
    const struct {
        const char* end;
        const char* kept;
    } cases[] = {{"finish", "Hi"}, {"cancel", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        ToolDriver d;
        openPage(d, 300, 200, "Paper", "Paper");
        std::string why;
        ASSERT_TRUE(d.playLine("command add-layer vector Words", why)) << why;
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.play({"tool text", "mouse 100 120 100 120", "key Shift+H", "key I", c.end}, why)) << why;
        EXPECT_FALSE(d.sessions()->running());
        kr::vector<epKernel::Entity*> texts;
        epIllustration::VectorTextUtil::getAllVectorTexts(
            epIllustration::VectorLayer::getVectorLayer(d.layer("Words")), texts);
        if (!c.kept) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(d.doneSteps().size(), steps);
            continue;
        }
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(krUI::IStringToQString(epIllustration::VectorText::getAsVectorText(texts[0])->getString()),
                  QString::fromLatin1(c.kept));
        EXPECT_EQ(d.doneSteps().size(), steps + 1);
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        texts.clear();
        epIllustration::VectorTextUtil::getAllVectorTexts(
            epIllustration::VectorLayer::getVectorLayer(d.layer("Words")), texts);
        EXPECT_TRUE(texts.empty());
    }
}

// The page's layers from the top down, each name with its kind.
std::vector<std::string> layerRows(ToolDriver& d)
{
    std::vector<std::string> rows;
    for (epKernel::Instance* layer : d.document()->getRootLayerGroup()->getChildren(false, true)) {
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(layer);
        if (item)
            rows.push_back(krHost::hostNarrow(item->getDisplayName()) +
                           (epIllustration::VectorLayer::getVectorLayer(layer) ? " vector" : " paint"));
    }
    return rows;
}

std::vector<std::string> stringsOn(ToolDriver& d, const char* layer)
{
    std::vector<std::string> out;
    epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(d.layer(layer));
    if (!vector)
        return out;
    kr::vector<epKernel::Entity*> texts;
    epIllustration::VectorTextUtil::getAllVectorTexts(vector, texts);
    for (epKernel::Entity* t : texts)
        out.push_back(krUI::IStringToQString(epIllustration::VectorText::getAsVectorText(t)->getString()).toStdString());
    return out;
}

// Text on a paint layer writes on a vector layer made right above it; the
// layer and the text are one step: one undo takes both (the page as it was,
// byte for byte), one redo brings both back.
TEST(TextSession, TextOnAPaintLayerAndTheLayerMadeForItAreOneStep)
{
    ToolDriver d;
    openPage(d, 300, 200, "Paper,Ink", "Paper");
    fillRect(d, "Paper", 40, 40, 60, 40, 0xFF2020E0u, false);
    krHost::evaluateLayers(d.document());
    const Save first = save(d);
    const std::string firstState = d.pageState();
    const std::vector<std::string> firstRows = layerRows(d);
    const size_t steps = d.doneSteps().size();
    std::string why;

    ASSERT_TRUE(d.playLine("tool text", why)) << why;
    const std::vector<std::string> withText = {"Ink paint", "Vector 1 vector", "Paper paint"};
    EXPECT_EQ(layerRows(d), withText);
    EXPECT_EQ(d.document()->getRootLayerGroup()->getActiveLayer(), d.layer("Vector 1"));
    ASSERT_TRUE(d.play({"mouse 100 120 100 120", "key Shift+H", "key I", "finish"}, why)) << why;
    EXPECT_EQ(stringsOn(d, "Vector 1"), std::vector<std::string>{"Hi"});
    ASSERT_EQ(d.doneSteps().size(), steps + 1);
    EXPECT_EQ(d.doneSteps().back(), "VectorText Operation");
    const std::string written = d.pageState();

    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    krHost::evaluateLayers(d.document());
    EXPECT_EQ(layerRows(d), firstRows);
    EXPECT_EQ(d.doneSteps().size(), steps);
    EXPECT_EQ(d.pageState(), firstState);
    EXPECT_TRUE(sameButStamps(save(d), first));

    ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
    krHost::evaluateLayers(d.document());
    EXPECT_EQ(layerRows(d), withText);
    EXPECT_EQ(stringsOn(d, "Vector 1"), std::vector<std::string>{"Hi"});
    EXPECT_EQ(d.pageState(), written);
    EXPECT_EQ(d.doneSteps().size(), steps + 1);
}

// A text not made leaves no layer and no step, and takes back no earlier step.
TEST(TextSession, ATextNotMadeOnAPaintLayerLeavesNoLayerAndNoStep)
{
    const std::vector<std::vector<std::string>> cases = {
        {"mouse 100 120 100 120", "key Shift+H", "key I", "cancel"},
        {"cancel"},
        {"finish"},
        {"mouse 100 120 100 120", "finish"},
        {"tool pen"},
        {"key Ctrl+Z"},
        {"mouse 100 120 100 120", "key Ctrl+Z"},
    };
    for (const std::vector<std::string>& c : cases) {
        SCOPED_TRACE(c.front() + " ... " + c.back());
        ToolDriver d;
        openPage(d, 300, 200, "Paper", "Paper");
        std::string why;
        ASSERT_TRUE(d.playLine("command add-layer paint Ink", why)) << why;
        krHost::evaluateLayers(d.document());
        const std::string first = d.pageState();
        const std::vector<std::string> rows = layerRows(d);
        const std::vector<std::string> steps = d.doneSteps();
        ASSERT_TRUE(d.playLine("tool text", why)) << why;
        ASSERT_NE(d.layer("Vector 1"), nullptr);
        for (const std::string& line : c)
            ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
        if (d.sessions()->running())
            ASSERT_TRUE(d.playLine("cancel", why)) << why;
        krHost::evaluateLayers(d.document());
        EXPECT_EQ(layerRows(d), rows);
        EXPECT_EQ(d.doneSteps(), steps);
        EXPECT_EQ(d.pageState(), first);
        // Nothing is left to redo either.
        EXPECT_FALSE(d.playLine("key Ctrl+Shift+Z", why));
    }
}

// Tools that cannot run where they are chosen, and edits they do not know,
// are refused with their reason and leave no step.
TEST(SessionTools, RefusalsNameTheirReasonAndRecordNothing)
{
    ToolDriver d;
    openPage(d, 120, 90, "Paper,Ink:locked", "Paper");
    std::string why;
    EXPECT_FALSE(d.playLine("tool transform", why)) << "an empty layer";
    EXPECT_NE(why.find("no editable layer"), std::string::npos) << why;
    fillRect(d, "Paper", 10, 10, 20, 20, 0xFF2020E0u);
    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    EXPECT_FALSE(d.playLine("set warp-mode 3", why));
    EXPECT_NE(why.find("warp-mode 0, 1 or 2"), std::string::npos) << why;
    ASSERT_TRUE(d.playLine("cancel", why)) << why;
    ASSERT_TRUE(d.playLine("command add-layer vector Words", why)) << why;
    const size_t steps = d.doneSteps().size();
    const struct {
        std::vector<std::string> lines;
        const char* why;
    } cases[] = {
        {{"finish"}, "no tool runs"},
        {{"set warp-mode 1"}, "no tool runs"},
        {{"tool fill", "mouse 50 50 50 50"}, "no region closed by curves"},
        {{"tool color-replace"}, "no paint layer"},
        {{"command select Ink", "tool text"}, "no vector layer"},
        {{"command select Ink", "tool fill"}, "locked or hidden"},
        {{"command select Words", "tool text", "set colour 0 1 0 0 1"}, "no edit \"colour\""},
        {{"command select Paper", "tool fill", "set fill-mode conic"}, "fill-mode solid, linear or radial"},
        {{"set colour 2 1 0 0 1"}, "colour 0|1 r g b a"},
        {{"command select Words", "tool text", "set commit"}, "no text is being typed"},
        {{"tool brush"}, "no pen tool \"brush\""},
        {{"command shadow 6 two 100"}, "shadow <distance> <size> <opacity"},
        {{"command bake-effects old"}, "bake-effects [new]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        for (size_t i = 0; i + 1 < c.lines.size(); ++i)
            ASSERT_TRUE(d.playLine(c.lines[i], why)) << c.lines[i] << ": " << why;
        EXPECT_FALSE(d.playLine(c.lines.back(), why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // A command ends the running tool first.
    EXPECT_FALSE(d.sessions()->running());
    // Only the layer choices were steps.
    const std::vector<std::string> done = d.doneSteps();
    ASSERT_GE(done.size(), steps);
    for (size_t i = steps; i < done.size(); ++i)
        EXPECT_EQ(done[i], "Select Layer Operation");
}

// The page as a window shows it (0xAARRGGBB over the paper), kept up to
// date from the page's damage alone after each step, as the window's view
// is; read at a point of the layers' pixels (rows from the bottom).
class ShownPage {
public:
    explicit ShownPage(ToolDriver& d) : m_view(d.document())
    {
        krHost::evaluateLayers(d.document());
        m_view.redrawAll();
    }
    uint32_t at(int x, int y)
    {
        m_view.update();
        if (!m_view.pixels() || x < 0 || y < 0 || x >= m_view.width() || y >= m_view.height())
            return 0xDEADBEEFu;
        return m_view.pixels()[static_cast<size_t>(m_view.height() - 1 - y) * static_cast<size_t>(m_view.width()) +
                               static_cast<size_t>(x)];
    }

    // Every pixel, rows from the bottom as at() counts them.
    std::vector<uint32_t> all()
    {
        m_view.update();
        std::vector<uint32_t> out;
        for (int y = 0; m_view.pixels() && y < m_view.height(); ++y) {
            const uint32_t* row = m_view.pixels() + static_cast<size_t>(m_view.height() - 1 - y) *
                                                        static_cast<size_t>(m_view.width());
            out.insert(out.end(), row, row + m_view.width());
        }
        return out;
    }

private:
    epIllustration::PageView m_view;
};

// Within two levels a channel: a mask that shows all still scales by 255/256.
::testing::AssertionResult nearColour(uint32_t got, uint32_t want)
{
    for (int k = 0; k < 32; k += 8) {
        const int a = static_cast<int>((got >> k) & 0xFFu), b = static_cast<int>((want >> k) & 0xFFu);
        if (a - b > 2 || b - a > 2)
            return ::testing::AssertionFailure() << std::hex << got << " against " << want;
    }
    return ::testing::AssertionSuccess();
}

// Two layers go into a folder; one of them gets a mask, painted dark where
// it hides the layer, inverted, then deleted after the layer leaves the
// mask's folder; the folder blends by multiply; the visible layers merge.
// Each is one step, and undoing them all gives the page back.
TEST(LayerPanel, FoldersMasksBlendModesAndMergesAreStepsThatUndoToTheFirstPage)
{
    ToolDriver d;
    openPage(d, 100, 80, "Back,Top", "Top");
    std::string why;
    // As the layers hold them, and as the window shows them.
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    fillRect(d, "Back", 0, 0, 100, 80, 0xFF0000FFu, false);
    fillRect(d, "Top", 20, 20, 40, 40, 0xFFFF0000u, false);
    const std::string first = d.pageState();
    const size_t steps = d.doneSteps().size();
    ShownPage shown(d);
    ASSERT_EQ(shown.at(30, 30), blue);
    // The page state's line of a layer, from its kind on.
    auto line = [&d](const std::string& name) {
        const std::string state = "\n" + d.pageState();
        const size_t at = state.find("\n" + name + " ");
        return at == std::string::npos ? std::string("none")
                                       : state.substr(at + name.size() + 2,
                                                      state.find('\n', at + 1) - at - name.size() - 2);
    };
    auto in = [&line](const std::string& name) {
        const std::string l = line(name);
        const size_t at = l.find(" in ");
        return at == std::string::npos ? std::string() : l.substr(at + 4, l.find(" pixels") - at - 4);
    };

    // Into a folder each goes on top: Back first keeps Top above it.
    ASSERT_TRUE(d.play({"command add-folder Pair", "command into Back Pair", "command into Top Pair"}, why)) << why;
    EXPECT_EQ(line("Pair").substr(0, 6), "folder");
    EXPECT_EQ(in("Top"), "Pair");
    EXPECT_EQ(in("Back"), "Pair");
    EXPECT_EQ(shown.at(30, 30), blue) << "Top over Back";

    ASSERT_TRUE(d.playLine("command add-mask Top", why)) << why;
    EXPECT_NE(line("Top mask").find("active 1 blend 14 in Top masked"), std::string::npos) << line("Top mask");
    EXPECT_EQ(in("Top"), "Top masked");
    EXPECT_EQ(in("Top masked"), "Pair");
    EXPECT_TRUE(nearColour(shown.at(30, 30), blue)) << "an empty mask hides nothing";
    // Painted dark over the square's left half: there the page below shows.
    fillRect(d, "Top mask", 20, 20, 20, 40, 0xFF000000u, false);
    // Written straight into the pixels: the damage a brush would leave.
    epIllustration::LayerGroupItem::getLayerGroupItem(d.layer("Top mask"))->damageCurrentTile(true);
    EXPECT_EQ(shown.at(30, 30), red);
    EXPECT_TRUE(nearColour(shown.at(50, 30), blue));
    ASSERT_TRUE(d.playLine("command invert-mask Top mask", why)) << why;
    EXPECT_NE(line("Top mask").find("blend 15"), std::string::npos) << line("Top mask");
    EXPECT_TRUE(nearColour(shown.at(30, 30), blue));
    EXPECT_EQ(shown.at(50, 30), red);
    EXPECT_EQ(shown.at(80, 70), red) << "Back is not in the mask's folder";
    // A folder blends what it shows as a layer does.
    ASSERT_TRUE(d.playLine("command blend Top masked multiply", why)) << why;
    EXPECT_TRUE(nearColour(shown.at(30, 30), 0xFF000000u)) << "blue times red";
    EXPECT_EQ(shown.at(50, 30), red);
    ASSERT_TRUE(d.playLine("command blend Top masked normal", why)) << why;
    EXPECT_TRUE(nearColour(shown.at(30, 30), blue));

    ASSERT_TRUE(d.play({"command out Top", "command delete-mask Top mask"}, why)) << why;
    EXPECT_EQ(line("Top mask"), "none");
    EXPECT_EQ(in("Top"), "Pair");
    EXPECT_EQ(shown.at(50, 30), blue);

    ASSERT_TRUE(d.playLine("command blend Top multiply", why)) << why;
    EXPECT_NE(line("Top").find("blend 2"), std::string::npos) << line("Top");
    EXPECT_TRUE(nearColour(shown.at(50, 30), 0xFF000000u)) << "blue times red";
    EXPECT_EQ(shown.at(80, 70), red);

    const struct {
        const char* line;
        const char* why;
    } refusals[] = {
        {"command into Top Top", "no layer folder"},
        {"command into Pair Pair", "a folder does not go into itself"},
        {"command out Pair", "in no folder"},
        {"command invert-mask Back", "is no mask"},
        {"command blend Back sparkle", "blend <layer> normal|multiply"},
        {"command blend Top multiply", "blends so already"},
        {"command add-folder Back", "is there already"},
        {"command into Nobody Pair", "no layer \"Nobody\""},
        {"command merge some", "merge visible|group|all"},
    };
    const size_t before = d.doneSteps().size();
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.line);
        EXPECT_FALSE(d.playLine(r.line, why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
    EXPECT_EQ(d.doneSteps().size(), before) << "a refusal records nothing";

    // The folder becomes one paint layer of what it shows.
    const uint32_t merged = shown.at(50, 30);
    EXPECT_FALSE(d.playLine("command merge visible", why)) << "the page shows one folder";
    EXPECT_NE(why.find("nothing to merge"), std::string::npos) << why;
    ASSERT_TRUE(d.play({"command select Pair", "command merge group"}, why)) << why;
    EXPECT_EQ(line("Pair").substr(0, 5), "layer") << line("Pair");
    EXPECT_EQ(line("Top"), "none");
    EXPECT_TRUE(nearColour(shown.at(50, 30), merged)) << "the merge keeps what the page shows";

    const std::vector<std::string> done = d.doneSteps();
    // (The test's own painting is a step the list does not name.)
    const std::vector<std::string> want = {"New Folder",  "Move Into Folder", "Move Into Folder", "Add Mask",
                                           "Invert Mask", "Set Blend Mode", "Set Blend Mode", "Move Out Of Folder", "Delete Mask", "Set Blend Mode",
                                           "Select Layer Operation", "Merge Layer Operation"};
    ASSERT_GE(done.size(), steps);
    EXPECT_EQ(std::vector<std::string>(done.begin() + static_cast<std::ptrdiff_t>(steps), done.end()), want);
    const size_t made = done.size() - steps;
    for (size_t i = 0; i < made; ++i)
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), first);
    EXPECT_EQ(shown.at(30, 30), blue);
}

// Pages of folders, a mask and a blend mode read back from their files as
// they were: the same layers in the same folders, the same picture.
TEST(LayerPanel, PagesOfFoldersMasksAndBlendModesReadBackShowingTheSame)
{
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool paintMask;
    } cases[] = {
        {"a folder", {"command add-folder Pair", "command into Back Pair", "command into Top Pair"}, false},
        {"an empty folder", {"command add-folder Pair"}, false},
        {"a blend", {"command blend Top multiply"}, false},
        {"a mask", {"command add-mask Top"}, true},
        {"all",
         {"command add-folder Pair", "command into Back Pair", "command into Top Pair", "command add-mask Top",
          "command blend Top masked multiply"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char folder[] = "/tmp/layerpanelXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/page.ils";
        std::string why, saved;
        std::vector<uint32_t> picture;
        {
            ToolDriver d;
            openPage(d, 100, 80, "Back,Top", "Top");
            fillRect(d, "Back", 0, 0, 100, 80, 0xFF0000FFu, false);
            fillRect(d, "Top", 20, 20, 40, 40, 0xFFFF0000u, false);
            ASSERT_TRUE(d.play(c.lines, why)) << why;
            if (c.paintMask)
                fillRect(d, "Top mask", 20, 20, 20, 40, 0xFF000000u, false);
            krHost::evaluateLayers(d.document());
            ASSERT_TRUE(d.saveTo(path, why)) << why;
            saved = d.pageState();
            ShownPage shown(d);
            for (int y = 0; y < 80; y += 5)
                for (int x = 0; x < 100; x += 5)
                    picture.push_back(shown.at(x, y));
        }
        ToolDriver again;
        ASSERT_TRUE(again.openFile(path, why)) << why;
        auto withoutChoice = [](std::string state) {
            for (const char* mark : {" selected 1 active 1", " selected 0 active 0", " selected 1 active 0",
                                     " selected 0 active 1"})
                for (size_t at; (at = state.find(mark)) != std::string::npos;)
                    state.erase(at, std::strlen(mark));
            return state;
        };
        EXPECT_EQ(withoutChoice(again.pageState()), withoutChoice(saved));
        ShownPage shown(again);
        size_t i = 0, differ = 0;
        for (int y = 0; y < 80; y += 5)
            for (int x = 0; x < 100; x += 5)
                differ += shown.at(x, y) != picture[i++];
        EXPECT_EQ(differ, 0u) << "of " << picture.size() << " points; at (30, 30): " << std::hex << shown.at(30, 30)
                              << " against " << picture[6 * 20 + 6];
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    }
}

// A layer made into a component: a component layer takes its place and
// shows its pixels where they were; the panel's buttons act on it; the steps
// undo to the first page, and a saved page reads back showing the same.
TEST(LayerPanel, ALayerMadeIntoAComponentShowsTheSameUndoesAndReadsBack)
{
    char folder[] = "/tmp/componentpageXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/page.ils";
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    std::string why, saved;
    std::vector<uint32_t> picture;
    {
        ToolDriver d;
        openPage(d, 100, 80, "Back,Top", "Top");
        // Words of the layers (red in the low byte); the window shows them
        // as 0xAARRGGBB.
        fillRect(d, "Back", 0, 0, 100, 80, 0xFFFF0000u, false);
        fillRect(d, "Top", 20, 20, 40, 30, 0xFF0000FFu, false);
        const std::string first = d.pageState();
        const size_t steps = d.doneSteps().size();
        ShownPage shown(d);
        ASSERT_EQ(shown.at(30, 30), red);

        ASSERT_TRUE(d.playLine("command make-component Top", why)) << why;
        EXPECT_EQ(d.layer("Top"), nullptr) << "Top went into the component";
        epKernel::Instance* comp = d.layer("Comp 1");
        ASSERT_NE(comp, nullptr) << d.pageState();
        EXPECT_NE(epIllustration::ComponentLayer::getComponentLayer(comp), nullptr);
        EXPECT_EQ(d.document()->getRootLayerGroup()->getActiveLayer(), comp);
        // The component's picture, where the layer's pixels were, in the kept
        // picture and in a fresh one.
        const std::vector<std::tuple<int, int, uint32_t>> points = {
            {20, 20, red}, {59, 49, red}, {30, 30, red}, {19, 20, blue}, {60, 49, blue}, {59, 50, blue}};
        for (const auto& [x, y, want] : points)
            EXPECT_EQ(shown.at(x, y), want) << x << "," << y;
        {
            ShownPage fresh(d);
            for (const auto& [x, y, want] : points)
                EXPECT_EQ(fresh.at(x, y), want) << x << "," << y;
        }
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(comp);
        // The panel's buttons hand the layer's name whole.
        ASSERT_TRUE(d.command("visible", {"Comp 1", "off"}, why)) << why;
        EXPECT_FALSE(item->getVisibility());
        EXPECT_EQ(shown.at(30, 30), blue) << "a hidden component shows nothing";
        ASSERT_TRUE(d.command("visible", {"Comp 1", "on"}, why)) << why;
        EXPECT_EQ(shown.at(30, 30), red);
        ASSERT_TRUE(d.command("lock", {"Comp 1", "on"}, why)) << why;
        EXPECT_TRUE(item->getLockState());
        EXPECT_FALSE(d.command("make-component", {"Comp 1"}, why));
        EXPECT_NE(why.find("is locked"), std::string::npos) << why;
        ASSERT_TRUE(d.command("lock", {"Comp 1", "off"}, why)) << why;
        ASSERT_TRUE(d.playLine("command select Back", why)) << why;
        ASSERT_TRUE(d.command("select", {"Comp 1"}, why)) << why;
        EXPECT_EQ(d.document()->getRootLayerGroup()->getActiveLayer(), comp);
        krHost::evaluateLayers(d.document());
        ASSERT_TRUE(d.saveTo(path, why)) << why;
        saved = d.pageState();
        for (int y = 0; y < 80; y += 5)
            for (int x = 0; x < 100; x += 5)
                picture.push_back(shown.at(x, y));

        ASSERT_TRUE(d.playLine("command delete-layer", why)) << why;
        EXPECT_EQ(d.layer("Comp 1"), nullptr);
        EXPECT_EQ(shown.at(30, 30), blue);

        const struct {
            const char* line;
            const char* why;
        } refusals[] = {
            {"command make-component Nobody", "no layer \"Nobody\""},
        };
        for (const auto& r : refusals) {
            SCOPED_TRACE(r.line);
            EXPECT_FALSE(d.playLine(r.line, why));
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
        }
        const size_t made = d.doneSteps().size() - steps;
        for (size_t i = 0; i < made; ++i)
            ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), first);
        EXPECT_EQ(shown.at(30, 30), red);
        EXPECT_EQ(shown.at(10, 10), blue);
    }
    ToolDriver again;
    ASSERT_TRUE(again.openFile(path, why)) << why;
    EXPECT_EQ(again.pageState(), saved);
    EXPECT_NE(epIllustration::ComponentLayer::getComponentLayer(again.layer("Comp 1")), nullptr);
    ShownPage shown(again);
    size_t i = 0, differ = 0;
    for (int y = 0; y < 80; y += 5)
        for (int x = 0; x < 100; x += 5)
            differ += shown.at(x, y) != picture[i++];
    EXPECT_EQ(differ, 0u) << "of " << picture.size() << " points; at (30, 30): " << std::hex << shown.at(30, 30);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// An underlay layer made from the panel is reference drawing: a layer of its
// own kind, until it is turned into a vector layer; both are steps that undo
// to the first page.
TEST(LayerPanel, AnUnderlayLayerIsMadeTurnedIntoAVectorLayerAndUndone)
{
    ToolDriver d;
    openPage(d, 100, 80, "Back", "Back");
    std::string why;
    const std::string first = d.pageState();
    const size_t steps = d.doneSteps().size();
    ASSERT_TRUE(d.command("add-underlay", {"Trace 1"}, why)) << why;
    epIllustration::Layer* made = epIllustration::Layer::getLayer(d.layer("Trace 1"));
    ASSERT_NE(made, nullptr) << d.pageState();
    EXPECT_TRUE(made->isVectorUnderlayLayer());
    EXPECT_FALSE(made->isVectorLayer());
    EXPECT_EQ(d.document()->getRootLayerGroup()->getActiveLayer(), d.layer("Trace 1"));

    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* why;
    } refusals[] = {
        {"add-underlay", {"Back"}, "is there already"},
        {"to-vector", {"Back"}, "is no underlay layer"},
        {"to-vector", {"Nobody"}, "no layer \"Nobody\""},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.args[0]);
        EXPECT_FALSE(d.command(r.name, r.args, why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }

    ASSERT_TRUE(d.command("to-vector", {"Trace 1"}, why)) << why;
    epIllustration::Layer* converted = epIllustration::Layer::getLayer(d.layer("Trace 1"));
    ASSERT_NE(converted, nullptr) << d.pageState();
    EXPECT_TRUE(converted->isVectorLayer());
    EXPECT_FALSE(converted->isVectorUnderlayLayer());
    const std::vector<std::string> done = d.doneSteps();
    ASSERT_GE(done.size(), steps);
    EXPECT_EQ(std::vector<std::string>(done.begin() + static_cast<std::ptrdiff_t>(steps), done.end()),
              (std::vector<std::string>{"New Underlay Layer", "Convert To Vector Layer"}));
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    ASSERT_NE(epIllustration::Layer::getLayer(d.layer("Trace 1")), nullptr);
    EXPECT_TRUE(epIllustration::Layer::getLayer(d.layer("Trace 1"))->isVectorUnderlayLayer());
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), first);
}

// The colour selection's tolerance counts colour levels, as the fill's
// does: a square 2 levels a channel off its neighbour (6 in all) joins it
// at the first tolerance (10); at 2 only the soft edge's column does.
TEST(SelectionTools, ColourSelectionTakesColoursWithinItsToleranceInLevels)
{
    const struct {
        const char* tolerance;
        const char* canvas;
    } cases[] = {{nullptr, "canvas 50x16"}, {"set tolerance 2", "canvas 25x16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance ? c.tolerance : "first tolerance");
        ToolDriver d;
        openPage(d, 120, 100, "Paper", "Paper");
        std::string why;
        fillRect(d, "Paper", 0, 0, 120, 100, 0xFFFFFFFFu, false);
        fillRect(d, "Paper", 30, 20, 24, 16, 0xFF202020u, false);
        fillRect(d, "Paper", 54, 20, 26, 16, 0xFF222222u, false);
        ASSERT_TRUE(d.playLine("tool select-colour", why)) << why;
        if (c.tolerance)
            ASSERT_TRUE(d.playLine(c.tolerance, why)) << why;
        ASSERT_TRUE(d.play({"mouse 40 28 40 28", "finish", "command crop-selection"}, why)) << why;
        const std::string s = d.pageState();
        EXPECT_EQ(s.substr(0, s.find('\n')), c.canvas);
    }
}

// Cut and Delete clear the selected pixels of the active paint layer, each
// one step that undo takes back; without a selection, or on a locked
// layer, Delete is refused with its reason and records nothing.
TEST(SelectionTools, CutAndDeleteClearTheSelectedPixels)
{
    for (const char* name : {"cut", "delete-selection"}) {
        SCOPED_TRACE(name);
        ToolDriver d;
        openPage(d, 120, 100, "Paper", "Paper");
        std::string why;
        fillRect(d, "Paper", 0, 0, 120, 100, 0xFF2020E0u, false);
        const std::string command = std::string("command ") + name;
        if (std::string(name) == "delete-selection") {
            EXPECT_FALSE(d.playLine(command, why));
            EXPECT_EQ(why, "nothing is selected");
        }
        ASSERT_TRUE(d.play({"tool select-rectangle", dragLine(Point2(20, 20), Point2(60, 50)), "finish"}, why)) << why;
        const std::string before = d.pageState();
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.playLine(command, why)) << why;
        EXPECT_EQ(d.doneSteps().size(), steps + 1);
        // The selection's 41 by 31 pixels cleared (its soft edge partly),
        // the rest as it was.
        int cleared = 0, kept = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                const uint32_t p = pixelsOf(d, "Paper")->GetPixel(x, y);
                cleared += (p >> 24) == 0;
                kept += p == 0xFF2020E0u;
            }
        EXPECT_GE(cleared, 39 * 29);
        EXPECT_LE(cleared, 41 * 31);
        EXPECT_GE(kept, 120 * 100 - 43 * 33);
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(d.pageState(), before);
        ASSERT_TRUE(d.playLine("command lock Paper on", why)) << why;
        const size_t locked = d.doneSteps().size();
        EXPECT_FALSE(d.playLine(command, why));
        EXPECT_NE(why.find("locked"), std::string::npos) << why;
        EXPECT_EQ(d.doneSteps().size(), locked);
    }
}

// The selection tools: a drag selects a rectangle or an ellipse, a drawn
// outline a lasso's shape, a click the pixels of its colour; cropping to
// the selection cuts the page to its bounds. Each is one step.
TEST(SelectionTools, EachShapeSelectsAndACropCutsThePageToTheSelection)
{
    ToolDriver d;
    openPage(d, 120, 100, "Paper", "Paper");
    std::string why;
    fillRect(d, "Paper", 0, 0, 120, 100, 0xFFFFFFFFu, false);
    fillRect(d, "Paper", 30, 20, 24, 16, 0xFF000000u, false);
    const std::string first = d.pageState();
    const size_t steps = d.doneSteps().size();
    auto selection = [&d] {
        const std::string s = d.pageState();
        const size_t at = s.find("selection ");
        return s.substr(at, s.find('\n', at) - at);
    };
    auto canvas = [&d] {
        const std::string s = d.pageState();
        return s.substr(0, s.find('\n'));
    };
    const std::string none = selection();
    ASSERT_TRUE(d.play({"tool select-rectangle", dragLine(Point2(10, 10), Point2(70, 50))}, why)) << why;
    const std::string rectangle = selection();
    EXPECT_NE(rectangle, none);
    ASSERT_TRUE(d.play({"tool select-ellipse", dragLine(Point2(10, 10), Point2(70, 50))}, why)) << why;
    const std::string ellipse = selection();
    EXPECT_NE(ellipse, rectangle) << "an ellipse leaves out the rectangle's corners";
    ASSERT_TRUE(d.play({"tool select-lasso", "mouse 10 10 70 10 40 50 10 10"}, why)) << why;
    EXPECT_NE(selection(), ellipse);
    EXPECT_NE(selection(), none);
    // A click on the square selects the square alone: the crop keeps its size.
    ASSERT_TRUE(d.play({"tool select-colour", "mouse 40 28 40 28", "finish", "command crop-selection"}, why)) << why;
    EXPECT_EQ(canvas(), "canvas 24x16");
    const std::vector<std::string> done = d.doneSteps();
    ASSERT_EQ(done.size(), steps + 5);
    EXPECT_EQ(done.back(), "Crop Operation");
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(canvas(), "canvas 120x100");
    // The rectangle cropped to, its corners both in: 61 by 41.
    ASSERT_TRUE(d.play({"tool select-rectangle", dragLine(Point2(10, 10), Point2(70, 50)), "finish",
                        "command crop-selection"},
                       why))
        << why;
    EXPECT_EQ(canvas(), "canvas 61x41");
    while (d.doneSteps().size() > steps)
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(d.pageState(), first);
    const struct {
        std::vector<std::string> lines;
        const char* why;
    } refusals[] = {
        {{"tool select-colour", "set tolerance 256"}, "tolerance from 0 to 255"},
        {{"tool select-rectangle", "set tolerance 0.5"}, "no edit \"tolerance\""},
        {{"command crop-selection now"}, "crop-selection takes no arguments"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.lines.back());
        for (size_t i = 0; i + 1 < r.lines.size(); ++i)
            ASSERT_TRUE(d.playLine(r.lines[i], why)) << why;
        EXPECT_FALSE(d.playLine(r.lines.back(), why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

// Each of the nine effect filters, switched on for the active layer, changes
// what the page shows and is one step; its undo shows the page as before.
TEST(EffectCommands, EachFilterChangesThePageAsOneStepAndItsUndoGivesThePageBack)
{
    const struct {
        const char* line;
        const char* step;
    } cases[] = {
        {"command effect shadow distance 6 size 4 opacity 100", "Drop Shadow Effect"},
        {"command effect inner-shadow distance 4 size 4 opacity 100", "Inner Shadow Effect"},
        {"command effect inner-glow radius 6 intensity 100", "Inner Glow Effect"},
        {"command effect emboss radius 4 angle 45 intensity 100", "Emboss Effect"},
        {"command effect sharpen-blur kind 1 blur 100", "Sharpen Blur Effect"},
        // Kind 2 is the blur, kind 1 the sharpening.
        {"command effect sharpen-blur kind 2 blur 100", "Sharpen Blur Effect"},
        {"command effect colour-correction brightness 60", "Color Correction Effect"},
        {"command effect dodge-burn kind 1 red 255 green 255 blue 255", "Dodge Burn Effect"},
        {"command effect dodge-burn kind 2 red 0 green 0 blue 0", "Dodge Burn Effect"},
        {"command effect colour-replace hue 120 tolerance 1", "Color Replace Effect"},
        {"command effect symmetry kind 0 angle 90", "Symmetry Effect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ToolDriver d;
        openPage(d, 80, 60, "Ink", "Ink");
        std::string why;
        fillRect(d, "Ink", 10, 12, 24, 20, 0xFF2040C0u);
        ShownPage shown(d);
        std::vector<uint32_t> before;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                before.push_back(shown.at(x, y));
        auto differing = [&] {
            size_t n = 0, i = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x)
                    n += shown.at(x, y) != before[i++];
            return n;
        };
        const size_t steps = d.doneSteps().size();
        ASSERT_TRUE(d.playLine(c.line, why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), c.step);
        EXPECT_GT(differing(), 20u) << "the filter left the page as it was";
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(differing(), 0u) << "the undo left the filter's work";
    }
    ToolDriver d;
    openPage(d, 80, 60, "Ink", "Ink");
    std::string why;
    const struct {
        const char* line;
        const char* why;
    } refusals[] = {
        {"command effect glow", "effect <filter>"},
        {"command effect emboss radius", "emboss settings: radius 0-1000"},
        {"command effect emboss angle 400", "angle 0-360"},
        {"command effect shadow colour 3", "shadow settings"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.line);
        EXPECT_FALSE(d.playLine(r.line, why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

namespace {

// A page of varied colours: greys, reds of hue 0 at many saturations (the
// replacement's source, which its tolerance widens), mixed hues elsewhere,
// every eighth row half covered. Premultiplied, red in the low byte.
void fillVariedColours(ToolDriver& d, int width, int height)
{
    epKernel::Transaction* t = epKernel::startTransaction(d.view(), krString::intern_dynamic(u"fill"));
    ilSmartImage* pixels = pixelsOf(d, "Ink");
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int r = (x * 4) & 255, g = (y * 5) & 255, b = ((x + y) * 37) & 255;
            if (x < 8)
                r = g = b = y * 5;
            else if (x < 16) {
                r = 255 - y;
                g = b = (x - 8) * 28;
            }
            const int a = y % 8 == 7 ? 128 : 255;
            pixels->SetPixelExp(x, y,
                                uint32_t(r * a / 255) | uint32_t(g * a / 255) << 8 | uint32_t(b * a / 255) << 16 |
                                    uint32_t(a) << 24);
        }
    epKernel::endTransaction(d.view(), t);
    krHost::evaluateLayers(d.document());
}

std::vector<std::pair<std::string, double>> effectPairs(const std::string& settings)
{
    std::vector<std::pair<std::string, double>> out;
    std::istringstream in(settings);
    std::string name;
    double v;
    while (in >> name >> v)
        out.emplace_back(name, v);
    return out;
}

size_t pixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

}  // namespace

// The effect panel's note that the settings leave the page as it is,
// walked over each filter that has one: every kind, strengths about 1,
// the replacement's tolerance from 0 to 1 with and without each shift. The
// note shows exactly where the preview and the page after Apply (through
// the preview or the command) keep every pixel of a page of varied colours
// and Apply makes no step. (The note ignored the replacement's tolerance,
// which mapped every hue toward red above one half, while the panel's
// shifts changed nothing at all; a kind none or a strength under 1 made a
// step of nothing.)
TEST(EffectNote, ShowsExactlyWhereThePageKeepsEveryPixelAndApplyMakesNoStep)
{
    const struct {
        const char* filter;
        const char* settings;
        bool still;
    } rows[] = {
        {"colour-correction", "", true},
        {"colour-correction", "brightness 0 contrast 0 hue 0 saturation 0 luminance 0", true},
        {"colour-correction", "brightness 1", false},
        {"colour-correction", "contrast -1", false},
        {"colour-correction", "contrast 100", false},
        {"colour-correction", "hue 1", false},
        {"colour-correction", "hue -180", false},
        {"colour-correction", "saturation -1", false},
        {"colour-correction", "luminance 1", false},
        {"colour-replace", "", true},
        {"colour-replace", "hue 0 saturation 0 luminance 0 tolerance 0", true},
        {"colour-replace", "tolerance 0.3", true},
        {"colour-replace", "tolerance 0.5", true},
        {"colour-replace", "tolerance 0.51", true},
        {"colour-replace", "tolerance 0.8", true},
        {"colour-replace", "hue 0 tolerance 1", true},
        {"colour-replace", "saturation 0 luminance 0 tolerance 1", true},
        {"colour-replace", "hue 30", false},
        {"colour-replace", "hue 30 tolerance 0.3", false},
        {"colour-replace", "hue -180 tolerance 0.8", false},
        {"colour-replace", "hue 1 tolerance 1", false},
        {"colour-replace", "saturation -50", false},
        {"colour-replace", "saturation 50 tolerance 0.2", false},
        {"colour-replace", "luminance 20", false},
        {"colour-replace", "luminance -100 tolerance 1", false},
        {"colour-replace", "hue 30 tolerance 0.3 hue 0", true},
        {"sharpen-blur", "", false},
        {"sharpen-blur", "kind 0", true},
        {"sharpen-blur", "kind 1 sharpen 0", true},
        {"sharpen-blur", "kind 1 sharpen 0.5", true},
        {"sharpen-blur", "kind 1 sharpen 1", false},
        {"sharpen-blur", "kind 1 sharpness 0", true},
        {"sharpen-blur", "kind 1 sharpness 0 sharpen 20", true},
        {"sharpen-blur", "kind 1 sharpness 1 sharpen 3", false},
        {"sharpen-blur", "kind 2", false},
        {"sharpen-blur", "kind 2 blur 0", true},
        {"sharpen-blur", "kind 2 blur 0.5", true},
        {"sharpen-blur", "kind 2 blur 1", false},
        {"sharpen-blur", "kind 2 sharpness 0", false},
        {"dodge-burn", "", false},
        {"dodge-burn", "kind 0", true},
        {"dodge-burn", "kind 1 red 0 green 0 blue 0", true},
        {"dodge-burn", "kind 1 red 100 green 0 blue 0", false},
        {"dodge-burn", "kind 1 red 0 green 0 blue 200", false},
        {"dodge-burn", "kind 2", true},
        {"dodge-burn", "kind 2 green 100", false},
        {"dodge-burn", "kind 2 red 0 green 0 blue 0", false},
    };
    constexpr int kWidth = 64, kHeight = 48;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.filter) + " " + row.settings);
        // As the panel: its boxes open at the filter's first values, the
        // ones that differ from the filter's own go to it as if typed, and
        // the note reads every box.
        std::vector<std::pair<std::string, double>> typed, boxes;
        for (const krHost::EffectSettingRange& s : krHost::effectSettings(row.filter)) {
            boxes.emplace_back(s.name, s.initial);
            if (s.differsFromFilter)
                typed.emplace_back(s.name, s.initial);
        }
        for (const auto& [name, v] : effectPairs(row.settings)) {
            typed.emplace_back(name, v);
            for (auto& box : boxes)
                if (box.first == name)
                    box.second = v;
        }

        ToolDriver d;
        openPage(d, kWidth, kHeight, "Ink", "Ink");
        fillVariedColours(d, kWidth, kHeight);
        ShownPage shown(d);
        const std::vector<uint32_t> before = shown.all();
        const size_t steps = d.doneSteps().size();
        std::string why;
        // Tried in the panel, then applied.
        ASSERT_TRUE(d.playLine(std::string("tool effect-") + row.filter, why)) << why;
        for (const auto& [name, v] : typed) {
            std::ostringstream line;
            line << "set " << name << " " << v;
            ASSERT_TRUE(d.playLine(line.str(), why)) << why;
        }
        while (d.catchUp()) {
        }
        // Read while the try holds its step open, as the panel reads it.
        const std::string note = krHost::effectUnchangedNote(row.filter, boxes);
        EXPECT_EQ(note.find("leaves the page as it is") != std::string::npos, row.still) << "\"" << note << "\"";
        const size_t previewed = pixelsDiffering(shown.all(), before);
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        const size_t applied = pixelsDiffering(shown.all(), before);
        const bool stepped = d.doneSteps().size() != steps;
        EXPECT_EQ(previewed == 0, row.still) << previewed << " pixels of the preview changed";
        EXPECT_EQ(applied == 0, row.still) << applied << " pixels changed after Apply";
        EXPECT_EQ(stepped, !row.still) << "steps " << d.doneSteps().size() - steps;
        if (stepped) {
            ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
            ASSERT_EQ(pixelsDiffering(shown.all(), before), 0u);
        }
        // Applied straight, as the panel does without a try.
        std::ostringstream command;
        command << "command effect " << row.filter;
        for (const auto& [name, v] : typed)
            command << " " << name << " " << v;
        const size_t steps2 = d.doneSteps().size();
        ASSERT_TRUE(d.playLine(command.str(), why)) << why;
        EXPECT_EQ(pixelsDiffering(shown.all(), before) == 0, row.still) << command.str();
        EXPECT_EQ(d.doneSteps().size() != steps2, !row.still) << command.str();
    }
}

// A filter tried live: each setting shows on the page at once and makes no
// step; cancel gives the page back; tried again and finished it is one
// step, the page as the try showed it. Refusals name their reason.
TEST(EffectPreview, SettingsShowAtOnceCancelGivesThePageBackFinishIsOneStep)
{
    ToolDriver d;
    openPage(d, 80, 60, "Ink", "Ink");
    std::string why;
    fillRect(d, "Ink", 10, 12, 24, 20, 0xFF2040C0u);
    ShownPage shown(d);
    auto picture = [&] {
        std::vector<uint32_t> out;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                out.push_back(shown.at(x, y));
        return out;
    };
    const std::vector<uint32_t> before = picture();
    const std::string firstState = d.pageState();
    const size_t steps = d.doneSteps().size();

    ASSERT_TRUE(d.playLine("tool effect-shadow", why)) << why;
    ASSERT_TRUE(d.playLine("set distance 6", why)) << why;
    ASSERT_TRUE(d.playLine("set opacity 100", why)) << why;
    const std::vector<uint32_t> tried = picture();
    EXPECT_NE(tried, before) << "the try shows nothing";
    ASSERT_TRUE(d.playLine("set size 4", why)) << why;
    EXPECT_NE(picture(), tried) << "the page does not follow the next setting";
    for (const auto& [line, reason] : std::vector<std::pair<std::string, std::string>>{
             {"set distance 5000", "distance from 0 to 1000"},
             {"set radius 3", "no setting \"radius\""},
             {"set distance", "set <setting> <value>"},
             {"set distance far", "set <setting> <value>"}}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(d.playLine(line, why));
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
    ASSERT_TRUE(d.playLine("cancel", why)) << why;
    EXPECT_FALSE(d.sessions()->running());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(d.pageState(), firstState);
    EXPECT_EQ(d.doneSteps().size(), steps);

    ASSERT_TRUE(d.playLine("tool effect-shadow", why)) << why;
    ASSERT_TRUE(d.playLine("set distance 6", why)) << why;
    ASSERT_TRUE(d.playLine("set opacity 100", why)) << why;
    const std::vector<uint32_t> shownTry = picture();
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    ASSERT_EQ(d.doneSteps().size(), steps + 1);
    EXPECT_EQ(d.doneSteps().back(), "Drop Shadow Effect");
    EXPECT_EQ(picture(), shownTry);
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(picture(), before);

    EXPECT_FALSE(d.playLine("tool effect-glow", why));
    EXPECT_NE(why.find("no effect filter \"glow\""), std::string::npos) << why;
}

// Dragging a gradient's chips redraws the canvas where the fill lies and
// lay: after each drag the picture kept from the drags before is what a
// whole drawing of the page shows, with a layer over the fill and the fill
// made again elsewhere (a new fill draws the page once more).
TEST(FillSession, AGradientsChipDragsRedrawWhatAWholeDrawingShows)
{
    ToolDriver d;
    openPage(d, 200, 160, "Ink,Top", "Ink");
    std::string why;
    fillRect(d, "Ink", 0, 0, 200, 160, 0xFFFFFFFFu, false);
    fillRect(d, "Ink", 100, 0, 2, 160, 0xFF000000u, false);
    fillRect(d, "Top", 140, 60, 30, 30, 0x8000A000u, false);
    ASSERT_TRUE(d.play({"tool fill", "set fill-mode linear", "set colour 0 1 0 0 1", "set colour 1 0 0 1 1",
                        dragLine(Point2(110, 80), Point2(190, 80))},
                       why))
        << why;
    ShownPage shown(d);
    const struct {
        Point2 from, to;
        const char* what;
    } drags[] = {
        {Point2(190, 80), Point2(170, 40), "the end chip"},
        {Point2(110, 80), Point2(130, 120), "the start chip"},
        {Point2(170, 40), Point2(196, 150), "the end chip again"},
        {Point2(40, 50), Point2(90, 70), "a new gradient left of the wall"},
    };
    std::vector<uint32_t> last = shown.all();
    for (const auto& g : drags) {
        SCOPED_TRACE(g.what);
        ASSERT_TRUE(d.playLine(dragLine(g.from, g.to), why)) << why;
        const std::vector<uint32_t> now = shown.all();
        EXPECT_NE(now, last) << "the drag changed nothing shown";
        ShownPage whole(d);
        EXPECT_EQ(now, whole.all()) << "the kept picture differs from a whole drawing";
        last = now;
    }
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    ShownPage whole(d);
    EXPECT_EQ(shown.all(), whole.all()) << "the applied fill differs from a whole drawing";
}

// Every drag of a running transform or fill is one step, whatever undos
// came between: a drag undone, the next drag is taken back by the next
// undo to the handles and the picture before it, redo gives it again, and
// the end leaves the page a session of that drag alone leaves.
TEST(SessionUndo, ADragAfterAnUndoInsideTheSessionIsItsOwnStep)
{
    struct Case {
        const char* what;
        std::vector<std::string> start; // the session and what it holds
        // The drags undone, one undo each, and the one after them: as
        // given, or from the gradient's end chip by so much.
        std::vector<std::string> first;
        std::string second;
        krLinear::Vector2 firstBy, secondBy;
    } cases[] = {
        {"transform", {"tool transform"}, {"mouse 67 47 72 51 77 55"}, "mouse 67 47 70 49 70 49", {}, {}},
        {"transform, two drags undone",
         {"tool transform"},
         {"mouse 67 47 72 51 77 55", "mouse 40 30 44 33 48 36"},
         "mouse 67 47 70 49 70 49",
         {},
         {}},
        {"gradient chip",
         {"tool fill", "set fill-mode linear", "set colour 0 1 0 0 1", "set colour 1 0 0 1 1",
          dragLine(Point2(10, 36), Point2(86, 36)), dragLine(Point2(86, 36), Point2(82, 30))},
         {},
         "",
         {-6, -12},
         {-14, 10}},
    };
    const std::vector<std::string> page = {"tool pen", "brush Marker 8", "mouse 30 30 40 35 50 40 60 40"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolDriver d;
        openPage(d, 96, 72, "Base,Ink", "Ink");
        std::string why;
        ASSERT_TRUE(d.play(page, why)) << why;
        ASSERT_TRUE(d.play(c.start, why)) << why;
        epKernel::OperationContext* tool = d.sessions()->tool()->context();
        auto* warp = dynamic_cast<TransformWarpContext*>(tool);
        auto* fillWarp = dynamic_cast<epIllustration::FillWarpToolContext*>(tool);
        ASSERT_TRUE(warp || fillWarp);
        // The frame's corners, or the chips at the gradient bar's ends and
        // the colours along it.
        const auto handles = [&] {
            std::vector<Point2> out;
            if (warp) {
                for (int i = 0; i < 4; ++i)
                    out.push_back(warp->getCornerPoint2(TransformWarpContext::EWarpCorners(i)));
                return out;
            }
            if (const krNUX::nuxCompactSpline* bar = fillWarp->getCenterLine()) {
                double lo = 0, hi = 0, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                bar->getDomain(lo, hi);
                bar->eval(lo, a);
                bar->eval(hi, b);
                out = {Point2(a[0], a[1]), Point2(b[0], b[1])};
            }
            epIllustration::FillToolContext* fill = fillWarp->getFillContext();
            for (int i = 0; i < fill->getColorSequenceSize(); ++i)
                out.push_back(Point2(fill->getColorSequenceIndex(i).position, 0));
            return out;
        };
        const auto picture = [&] {
            while (d.catchUp()) {
            }
            return ShownPage(d).all();
        };
        const std::vector<Point2> before = handles();
        ASSERT_GE(before.size(), 2u);
        const auto drag = [&](const std::string& line, const krLinear::Vector2& by) {
            return line.empty() ? dragLine(before[1], before[1] + by) : line;
        };
        const std::vector<std::string> first =
            c.first.empty() ? std::vector<std::string>{drag("", c.firstBy)} : c.first;
        const std::string second = drag(c.second, c.secondBy);
        const std::vector<uint32_t> shownBefore = picture();

        for (const std::string& line : first) {
            const std::vector<Point2> was = handles();
            ASSERT_TRUE(d.playLine(line, why)) << why;
            ASSERT_NE(handles(), was) << "a drag undone after moved nothing: " << line;
        }
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(handles(), before);
        EXPECT_EQ(picture(), shownBefore);

        ASSERT_TRUE(d.playLine(second, why)) << why;
        const std::vector<Point2> moved = handles();
        const std::vector<uint32_t> shownMoved = picture();
        ASSERT_NE(moved, before) << "the second drag moved nothing";
        ASSERT_NE(shownMoved, shownBefore);
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(handles(), before) << "the drag after an undo was not taken back";
        EXPECT_EQ(picture(), shownBefore);
        ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
        EXPECT_EQ(handles(), moved);
        EXPECT_EQ(picture(), shownMoved);
        // Once more, and the session goes on from there.
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(handles(), before);
        ASSERT_TRUE(d.playLine("key Ctrl+Y", why)) << why;
        EXPECT_EQ(handles(), moved);
        ASSERT_TRUE(d.playLine("finish", why)) << why;

        ToolDriver alone;
        openPage(alone, 96, 72, "Base,Ink", "Ink");
        std::vector<std::string> lines = page;
        lines.insert(lines.end(), c.start.begin(), c.start.end());
        lines.insert(lines.end(), {second, "finish"});
        ASSERT_TRUE(alone.play(lines, why)) << why;
        EXPECT_EQ(d.pageState(), alone.pageState()) << "the end lost what the handles showed";
        EXPECT_EQ(picture(), ShownPage(alone).all());
    }
}

// A change of a filter's setting draws at once what the view shows of the
// layer and the rest piece by piece: the part in view, then the whole page
// once caught up (and at the finish, with work still left), are what a
// whole drawing of the page with the same setting shows. The view moves
// between two changes; the shadow reaches past what it was given.
TEST(EffectPreview, TheViewShowsFirstAndTheRestCatchesUpToAWholeDrawing)
{
    struct ViewAt {
        int width, height;
        double x, y;
    };
    const struct {
        const char* filter;
        std::vector<std::string> first, second;
        ViewAt view, moved;
    } cases[] = {
        {"colour-correction", {"set brightness 30"}, {"set brightness -20", "set hue 90"},
         {50, 40, 30.5, 20.25}, {60, 30, 90, 70}},
        {"shadow", {"set distance 6", "set opacity 100"}, {"set distance 11", "set size 4"},
         {70, 130, 100, -5}, {70, 50, -20, 60}},
    };
    for (const auto& c : cases)
        for (const bool finishBehind : {false, true}) {
            SCOPED_TRACE(std::string(c.filter) + (finishBehind ? ", finished behind" : ", caught up"));
            ToolDriver d;
            openPage(d, 160, 120, "Paper,Ink", "Ink");
            std::string why;
            fillRect(d, "Ink", 12, 10, 130, 96, 0xFF2040C0u);
            ShownPage shown(d);
            auto picture = [&] { return shown.all(); };
            // The page drawn whole with the layer's filter as it is set.
            auto whole = [&] {
                epIllustration::RootLayerGroup* root = d.document()->getRootLayerGroup();
                epIllustration::LayerGroupItem::getLayerGroupItem(root->getActiveLayer())->damageCurrentTile(true);
                krHost::evaluateLayers(d.document());
                ShownPage fresh(d);
                return fresh.all();
            };
            // Pixels of a picture in the view, whole pixels the view touches.
            auto inView = [](const std::vector<uint32_t>& p, const ViewAt& v) {
                std::vector<uint32_t> out;
                for (int y = std::max(0, int(std::floor(v.y))); y < std::min(120, int(std::ceil(v.y + v.height))); ++y)
                    for (int x = std::max(0, int(std::floor(v.x))); x < std::min(160, int(std::ceil(v.x + v.width)));
                         ++x)
                        out.push_back(p[static_cast<size_t>(y) * 160 + static_cast<size_t>(x)]);
                return out;
            };
            const std::vector<uint32_t> before = picture();
            d.sessions()->setView(c.view.width, c.view.height, 1.0, Point2(c.view.x, c.view.y));
            ASSERT_TRUE(d.playLine(std::string("tool effect-") + c.filter, why)) << why;
            for (const std::string& line : c.first)
                ASSERT_TRUE(d.playLine(line, why)) << why;
            EXPECT_TRUE(d.behind()) << "the part out of view was drawn at once";
            const std::vector<uint32_t> first = picture();
            EXPECT_NE(inView(first, c.view), inView(before, c.view)) << "the view shows nothing of the change";
            // A piece of the rest, then the view moves and the next change comes.
            d.catchUp();
            d.sessions()->setView(c.moved.width, c.moved.height, 1.0, Point2(c.moved.x, c.moved.y));
            for (const std::string& line : c.second)
                ASSERT_TRUE(d.playLine(line, why)) << why;
            const std::vector<uint32_t> second = picture();
            if (finishBehind) {
                ASSERT_TRUE(d.behind());
                ASSERT_TRUE(d.playLine("finish", why)) << why;
                EXPECT_FALSE(d.behind());
                const std::vector<uint32_t> finished = picture();
                EXPECT_EQ(inView(finished, c.moved), inView(second, c.moved));
                EXPECT_EQ(finished, whole()) << "the finished page differs from a whole drawing";
                continue;
            }
            int pieces = 0;
            while (d.catchUp() && pieces < 10000)
                ++pieces;
            EXPECT_FALSE(d.behind());
            const std::vector<uint32_t> caught = picture();
            EXPECT_EQ(inView(second, c.moved), inView(caught, c.moved)) << "the view was not drawn first";
            const std::vector<uint32_t> reference = whole();
            EXPECT_EQ(inView(second, c.moved), inView(reference, c.moved));
            EXPECT_EQ(caught, reference) << "the caught-up page differs from a whole drawing";
            ASSERT_TRUE(d.playLine("cancel", why)) << why;
            EXPECT_EQ(picture(), before);
        }
}

// Each ring is picked where it is drawn, and a drag of the source's point
// onto a stroke's hue and of the target's onto another recolours the
// stroke on the page as one undoable step.
TEST(ColorReplaceSession, EachRingIsPickedAndItsDragsRecolourTheLayer)
{
    ToolDriver d;
    openPage(d, 400, 300, "Paper", "Paper");
    const uint32_t blue = 0xFFE02020u;
    fillRect(d, "Paper", 150, 120, 100, 60, blue, false);
    ShownPage shown(d);
    const uint32_t painted = shown.at(200, 150);
    const size_t before = d.doneSteps().size();
    std::string why;
    ASSERT_TRUE(d.playLine("tool color-replace", why)) << why;
    auto* widget = dynamic_cast<epIllustration::ColorReplaceManip*>(d.sessions()->tool()->manipulator());
    ASSERT_NE(widget, nullptr);
    auto* replace = dynamic_cast<epIllustration::ColorReplaceContext*>(d.sessions()->tool()->context());
    ASSERT_NE(replace, nullptr);
    const auto at = [](double hue, double r) {
        const double a = krUI::getAngleFromHue(hue);
        return Point2(200 + r * std::cos(a), 150 + r * std::sin(a));
    };
    // Along one radius: the target's ring, the gap, the source's.
    const struct {
        double r;
        int wheel;
    } radii[] = {{72, epIllustration::eColorReplaceTarget}, {96, epIllustration::eColorReplaceTarget},
                 {104, -1}, {112, epIllustration::eColorReplaceSource}, {133, epIllustration::eColorReplaceSource}};
    for (const auto& c : radii) {
        SCOPED_TRACE(c.r);
        auto* wheel = dynamic_cast<epIllustration::HueWheelManip*>(d.sessions()->handleAt(at(150, c.r)));
        EXPECT_EQ(wheel ? int(wheel->getSourceTarget()) : -1, c.wheel);
    }
    // The source is taken by its press, then turned onto the blue; the
    // target likewise onto red.
    ASSERT_TRUE(d.playLine(mouseLine({at(150, 120), at(150, 120)}), why)) << why;
    EXPECT_EQ(widget->getSourceTarget(), epIllustration::eColorReplaceSource);
    ASSERT_TRUE(d.playLine(mouseLine({at(200, 120), at(220, 120), at(240, 120)}), why)) << why;
    // The source's range starts with no width: a triangle at its end widens it.
    Point2 grip;
    bool found = false;
    for (int r = 112; r <= 134 && !found; r += 2)
        for (int k = -10; k <= 10 && !found; ++k)
            if (dynamic_cast<epIllustration::TriangleDragManip*>(d.sessions()->handleAt(at(240 + k, r)))) {
                grip = at(240 + k, r);
                found = true;
            }
    ASSERT_TRUE(found);
    const double gripAngle = std::atan2(grip[1] - 150, grip[0] - 200), gripR = std::hypot(grip[0] - 200, grip[1] - 150);
    std::vector<Point2> widen;
    for (int i = 0; i <= 6; ++i)
        widen.push_back(Point2(200 + gripR * std::cos(gripAngle - 0.05 * i), 150 + gripR * std::sin(gripAngle - 0.05 * i)));
    ASSERT_TRUE(d.playLine(mouseLine(widen), why)) << why;
    float lo = 0, hi = 0;
    replace->getSourceRangeH(lo, hi);
    EXPECT_LT(lo, 235);
    EXPECT_GT(hi, 245);
    ASSERT_TRUE(d.playLine(mouseLine({at(60, 84), at(60, 84)}), why)) << why;
    EXPECT_EQ(widget->getSourceTarget(), epIllustration::eColorReplaceTarget);
    ASSERT_TRUE(d.playLine(mouseLine({at(60, 84), at(30, 84), at(0, 84)}), why)) << why;
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    EXPECT_EQ(d.doneSteps().size(), before + 1);
    EXPECT_EQ(d.doneSteps().back(), "Color Replace Effect");
    const uint32_t now = shown.at(200, 150);
    // The page shows 0xAARRGGBB.
    const int red = int((now >> 16) & 0xFFu), green = int((now >> 8) & 0xFFu), bluePart = int(now & 0xFFu);
    EXPECT_GT(red, bluePart + 60) << std::hex << now;
    EXPECT_GT(red, green + 60) << std::hex << now;
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    EXPECT_EQ(shown.at(200, 150), painted);
}

namespace {

// Dark pixels of the shown page and their box (rows from the bottom).
struct Ink {
    int count = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

Ink inkOf(ShownPage& shown, int width, int height)
{
    Ink ink;
    const std::vector<uint32_t> all = shown.all();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = all[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            const int lightest = std::max({int((p >> 16) & 0xFFu), int((p >> 8) & 0xFFu), int(p & 0xFFu)});
            if (lightest >= 128)
                continue;
            if (ink.count++ == 0) {
                ink.x0 = ink.x1 = x;
                ink.y0 = ink.y1 = y;
            }
            ink.x0 = std::min(ink.x0, x);
            ink.x1 = std::max(ink.x1, x);
            ink.y0 = std::min(ink.y0, y);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

std::string inkText(const Ink& i)
{
    return std::to_string(i.count) + " at " + std::to_string(i.x0) + "-" + std::to_string(i.x1) + ", " +
           std::to_string(i.y0) + "-" + std::to_string(i.y1);
}

// The pixels of a paint layer at least half covered: how many and their box.
Ink paintedOn(ToolDriver& d, const std::string& layer, int width, int height)
{
    Ink ink;
    ilSmartImage* pixels = pixelsOf(d, layer);
    for (int y = 0; pixels && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((pixels->GetPixel(x, y) >> 24) < 128)
                continue;
            if (ink.count++ == 0) {
                ink.x0 = ink.x1 = x;
                ink.y0 = ink.y1 = y;
            }
            ink.x0 = std::min(ink.x0, x);
            ink.x1 = std::max(ink.x1, x);
            ink.y0 = std::min(ink.y0, y);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

// A point along the segment, or as near to it as can be, that no handle
// of the running tool takes.
bool freePointNear(ToolDriver& d, const Point2& a, const Point2& b, Point2& at)
{
    const krLinear::Vector2 along = b - a;
    const double length = std::hypot(along[0], along[1]);
    const krLinear::Vector2 across(-along[1] / length, along[0] / length);
    for (int off = 0; off <= 12; ++off)
        for (int i = 1; i < 40; ++i)
            for (int side : {1, -1}) {
                const Point2 p = a + along * (i / 40.0) + across * double(side * off);
                if (!d.sessions()->handleAt(p)) {
                    at = p;
                    return true;
                }
            }
    return false;
}

}  // namespace

// Content thinner than the smallest box the handles scale to (a line one
// pixel across, along either axis) is drawn, moved and turned as any other:
// a drag off the handles, or a quarter turn of the knob, then the end,
// leave the same pixels where the tool showed them, as one step that undo
// takes back and redo gives again.
TEST(TransformSession, ContentThinnerThanTheSmallestBoxMovesAndTurnsAsOneStep)
{
    const struct {
        const char* name;
        int x, y, w, h;
        krLinear::Vector2 move;  // zero: a quarter turn
    } cases[] = {
        {"a row a pixel high, moved down", 60, 150, 162, 1, krLinear::Vector2(0, -52)},
        {"a column a pixel wide, moved right", 120, 40, 1, 162, krLinear::Vector2(52, 0)},
        {"a row a pixel high, moved across", 60, 150, 162, 1, krLinear::Vector2(31, -27)},
        {"a row two pixels high, moved up", 60, 100, 162, 2, krLinear::Vector2(0, 40)},
        {"a row a pixel high, turned a quarter", 60, 150, 162, 1, krLinear::Vector2(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDriver d;
        openPage(d, 320, 240, "Ink", "Ink");
        std::string why;
        fillRect(d, "Ink", c.x, c.y, c.w, c.h, 0xFF000000u, false);
        const Ink painted = paintedOn(d, "Ink", 320, 240);
        ASSERT_EQ(painted.count, c.w * c.h);
        const size_t steps = d.doneSteps().size();
        ShownPage shown(d);
        ASSERT_EQ(inkOf(shown, 320, 240).count, c.w * c.h);

        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        EXPECT_EQ(inkOf(shown, 320, 240).count, c.w * c.h) << "the tool shows the content at rest";
        auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
        ASSERT_NE(warp, nullptr);
        const bool turn = c.move[0] == 0 && c.move[1] == 0;
        if (turn) {
            // The knob sits 92 pixels off the pivot against the canvas's y.
            const Point2 pivot = warp->getTransformContext()->getPivot();
            std::vector<Point2> arc;
            for (int i = 0; i <= 18; ++i) {
                const double a = -M_PI / 2 + (M_PI / 2) * i / 18;
                arc.push_back(Point2(pivot[0] + 92 * std::cos(a), pivot[1] + 92 * std::sin(a)));
            }
            ASSERT_TRUE(d.playLine(mouseLine(arc), why)) << why;
            EXPECT_NEAR(std::fabs(warp->getTransformContext()->getRotation()), 90, 0.5);
        } else {
            Point2 press;
            const Point2 from(c.x + 0.5, c.y + 0.5), to(c.x + c.w - 0.5, c.y + c.h - 0.5);
            ASSERT_TRUE(freePointNear(d, from, to, press));
            ASSERT_TRUE(d.playLine(dragLine(press, press + c.move, 26), why)) << why;
        }
        const Ink during = inkOf(shown, 320, 240);
        EXPECT_GE(during.count, c.w * c.h) << "while the tool runs: " << inkText(during);

        ASSERT_TRUE(d.playLine("finish", why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        EXPECT_EQ(d.doneSteps().back(), "Transform Warp Operation");
        const Ink moved = paintedOn(d, "Ink", 320, 240), seen = inkOf(shown, 320, 240);
        if (turn) {
            // Across the pivot: as long as it was wide, as wide as it was high.
            EXPECT_NEAR(moved.y1 - moved.y0 + 1, c.w, 2) << inkText(moved);
            EXPECT_LE(moved.x1 - moved.x0 + 1, c.h + 2) << inkText(moved);
            EXPECT_GE(moved.count, c.w * c.h) << inkText(moved);
        } else {
            EXPECT_EQ(moved.count, painted.count) << inkText(moved);
            EXPECT_EQ(moved.x0, painted.x0 + int(c.move[0]));
            EXPECT_EQ(moved.y0, painted.y0 + int(c.move[1]));
            EXPECT_EQ(moved.x1, painted.x1 + int(c.move[0]));
            EXPECT_EQ(moved.y1, painted.y1 + int(c.move[1]));
            EXPECT_EQ(pixelsOf(d, "Ink")->GetPixel(c.x + int(c.move[0]), c.y + int(c.move[1])), 0xFF000000u);
        }
        EXPECT_EQ(seen.count, moved.count) << "the page shows " << inkText(seen) << ", the layer holds "
                                           << inkText(moved);

        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        const Ink undone = paintedOn(d, "Ink", 320, 240);
        EXPECT_EQ(inkText(undone), inkText(painted));
        EXPECT_EQ(inkText(inkOf(shown, 320, 240)), inkText(painted));
        ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
        EXPECT_EQ(inkText(paintedOn(d, "Ink", 320, 240)), inkText(moved));
        EXPECT_EQ(inkText(inkOf(shown, 320, 240)), inkText(moved));
    }
}


namespace {

epIllustration::VectorText* onlyTextOf(ToolDriver& d, const char* layer)
{
    epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(d.layer(layer));
    kr::vector<epKernel::Entity*> texts;
    if (vector)
        epIllustration::VectorTextUtil::getAllVectorTexts(vector, texts);
    return texts.size() == 1 ? epIllustration::VectorText::getAsVectorText(texts[0]) : nullptr;
}

std::vector<Point2> textCorners(epIllustration::VectorText* text)
{
    std::vector<Point2> c;
    for (int k = 0; text && k < 4; ++k)
        c.push_back(text->getCorner(epIllustration::VectorText::ETextCorner(k)));
    return c;
}

// Dark pixels of the shown page inside the box (rows from the bottom).
int inkIn(ShownPage& shown, int width, int x0, int y0, int x1, int y1)
{
    const std::vector<uint32_t> all = shown.all();
    int n = 0;
    for (int y = std::max(y0, 0); y <= y1 && static_cast<size_t>(y + 1) * width <= all.size(); ++y)
        for (int x = std::max(x0, 0); x <= x1 && x < width; ++x) {
            const uint32_t p = all[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            n += std::max({int((p >> 16) & 0xFFu), int((p >> 8) & 0xFFu), int(p & 0xFFu)}) < 128;
        }
    return n;
}

}  // namespace

// A vector layer holding a curve and a text, under the transform tool: the
// text stays drawn when the tool starts, a drag moves it with the curve, a
// quarter turn of the knob turns it with the curve, a corner's drag grows
// it, each end one step that undo takes back and redo gives again; the
// file keeps where it went.
TEST(TransformSession, ATextMovesTurnsAndGrowsWithTheCurvesOfItsLayerAndStaysDrawn)
{
    char folder[] = "/tmp/transformtextXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/moved.ils";
    std::vector<Point2> saved;
    int savedInk = 0;
    {
        ToolDriver d;
        openPage(d, 400, 300, "Paper", "Paper");
        std::string why;
        ASSERT_TRUE(d.play({"command add-layer vector Words", "brush Pen 6", "tool pen", "mouse 40 60 120 60 200 60"},
                           why))
            << why;
        ASSERT_TRUE(d.play({"tool text", "mouse 100 160 100 160", "key Shift+H", "key I", "finish"}, why)) << why;
        epIllustration::VectorText* text = onlyTextOf(d, "Words");
        ASSERT_NE(text, nullptr);
        const std::vector<Point2> rest = textCorners(text);
        ShownPage shown(d);
        const Ink written = inkOf(shown, 400, 300);
        // The text's own pixels: those within its box.
        double lo[2] = {rest[0][0], rest[0][1]}, hi[2] = {rest[0][0], rest[0][1]};
        for (const Point2& p : rest)
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        auto textInk = [&](const krLinear::Vector2& by) {
            return inkIn(shown, 400, int(std::floor(lo[0] + by[0])) - 2, int(std::floor(lo[1] + by[1])) - 2,
                         int(std::ceil(hi[0] + by[0])) + 2, int(std::ceil(hi[1] + by[1])) + 2);
        };
        const int letters = textInk(krLinear::Vector2(0, 0));
        ASSERT_GT(letters, 40);
        ASSERT_GT(written.count, letters + 100) << "the curve is drawn";
        const size_t steps = d.doneSteps().size();

        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        EXPECT_EQ(inkOf(shown, 400, 300).count, written.count) << "the tool hides nothing";
        EXPECT_EQ(textInk(krLinear::Vector2(0, 0)), letters);
        Point2 press;
        ASSERT_TRUE(freePointNear(d, rest[0] + krLinear::Vector2(2, 2), rest[2] - krLinear::Vector2(2, 2), press));
        const krLinear::Vector2 move(60, 55);
        ASSERT_TRUE(d.playLine(dragLine(press, press + move, 40), why)) << why;
        EXPECT_EQ(textInk(move), letters) << "the text is shown where it goes";
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        ASSERT_EQ(d.doneSteps().size(), steps + 1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(textCorners(text)[size_t(k)], rest[size_t(k)] + move) << k;
        }
        EXPECT_EQ(textInk(move), letters);
        EXPECT_EQ(textInk(krLinear::Vector2(0, 0)), 0) << "nothing is left where the text was";
        const Ink moved = inkOf(shown, 400, 300);
        EXPECT_EQ(moved.count, written.count);
        EXPECT_EQ(moved.x0, written.x0 + int(move[0]));
        EXPECT_EQ(moved.y1, written.y1 + int(move[1]));
        ShownPage anew(d);
        EXPECT_EQ(inkText(inkOf(anew, 400, 300)), inkText(moved));

        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(textCorners(text), rest);
        EXPECT_EQ(inkText(inkOf(shown, 400, 300)), inkText(written));
        ASSERT_TRUE(d.playLine("key Ctrl+Shift+Z", why)) << why;
        EXPECT_EQ(textCorners(text)[0], rest[0] + move);
        EXPECT_EQ(inkText(inkOf(shown, 400, 300)), inkText(moved));

        // A quarter turn about the pivot: the text's baseline turns with the curve.
        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
        ASSERT_NE(warp, nullptr);
        const Point2 pivot = warp->getTransformContext()->getPivot();
        std::vector<Point2> arc;
        for (int i = 0; i <= 18; ++i) {
            const double a = -M_PI / 2 + (M_PI / 2) * i / 18;
            arc.push_back(Point2(pivot[0] + 92 * std::cos(a), pivot[1] + 92 * std::sin(a)));
        }
        ASSERT_TRUE(d.playLine(mouseLine(arc), why)) << why;
        const double turned = warp->getTransformContext()->getRotation();
        ASSERT_NEAR(std::fabs(turned), 90, 0.5);
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        const krLinear::Vector2 baseline = text->getBound(epIllustration::VectorText::eBound0);
        const double angle = std::atan2(baseline[1], baseline[0]) * 180 / M_PI;
        EXPECT_NEAR(angle, turned, 0.5);
        EXPECT_NEAR(text->getXformRotate(), turned, 0.5) << "the text tool's handles show the turn";
        const Ink turnedInk = inkOf(shown, 400, 300);
        EXPECT_GT(turnedInk.y1 - turnedInk.y0, 150) << "the curve stands upright: " << inkText(turnedInk);
        ShownPage drawn(d);
        EXPECT_EQ(inkText(inkOf(drawn, 400, 300)), inkText(turnedInk));
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(textCorners(text)[0], rest[0] + move);
        EXPECT_NEAR(text->getXformRotate(), 0, 1e-9);
        EXPECT_EQ(inkText(inkOf(shown, 400, 300)), inkText(moved));
        // A corner dragged half again as far from the opposite one: the
        // glyphs grow with the box.
        const double points = text->getFontInfo()->getPointSize();
        const double wide = text->getWidth();
        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
        ASSERT_NE(warp, nullptr);
        auto corner = [&](int c) { return warp->getCornerPoint2(TransformWarpContext::EWarpCorners(c)); };
        const Point2 from = corner(2), about = corner(0);
        ASSERT_TRUE(d.playLine(dragLine(from, Point2(about[0] + 1.5 * (from[0] - about[0]),
                                                      about[1] + 1.5 * (from[1] - about[1]))), why)) << why;
        ASSERT_NEAR(warp->getTransformContext()->getScaleH(), 1.5, 1e-3);
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        EXPECT_NEAR(text->getFontInfo()->getPointSize(), 1.5 * points, 0.01 * points);
        EXPECT_NEAR(text->getWidth(), 1.5 * wide, 0.5);
        const Ink grown = inkOf(shown, 400, 300);
        EXPECT_GT(grown.count, moved.count) << inkText(grown);
        ShownPage grownAnew(d);
        EXPECT_EQ(inkText(inkOf(grownAnew, 400, 300)), inkText(grown));
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(text->getFontInfo()->getPointSize(), points);
        EXPECT_EQ(inkText(inkOf(shown, 400, 300)), inkText(moved));

        saved = textCorners(text);
        savedInk = moved.count;
        ASSERT_TRUE(d.saveTo(path, why)) << why;
    }
    ToolDriver again;
    std::string why;
    ASSERT_TRUE(again.openFile(path, why)) << why;
    EXPECT_EQ(textCorners(onlyTextOf(again, "Words")), saved);
    ShownPage reopened(again);
    EXPECT_EQ(inkOf(reopened, 400, 300).count, savedInk);
    std::remove(path.c_str());
    rmdir(folder);
}

namespace {

// The tessellated points of every curve of the layer.
std::vector<Point2> curvePointsOf(ToolDriver& d, const char* layer)
{
    std::vector<Point2> out;
    epIllustration::VectorLayer* vector = epIllustration::VectorLayer::getVectorLayer(d.layer(layer));
    kr::vector<epCommonModel::KCurveOperator*> ops;
    if (vector)
        vector->getAllKOpers(ops);
    for (epCommonModel::KCurveOperator* k : ops)
        if (const epCommonModel::Polyline2d* tess = k ? k->getTess() : nullptr) {
            kr::vector<Point2> points;
            tess->getVertices(points);
            out.insert(out.end(), points.begin(), points.end());
        }
    return out;
}

// The points' box: x0, y0, x1, y1.
std::vector<double> boxOf(const std::vector<Point2>& points)
{
    std::vector<double> b = {1e300, 1e300, -1e300, -1e300};
    for (const Point2& p : points) {
        b[0] = std::min(b[0], p[0]);
        b[1] = std::min(b[1], p[1]);
        b[2] = std::max(b[2], p[0]);
        b[3] = std::max(b[3], p[1]);
    }
    return b;
}

// The nearest pane point to `around`, within `reach`, whose handle is an H.
template <class H>
bool handleNear(ToolDriver& d, const Point2& around, int reach, Point2& at)
{
    for (int r = 0; r <= reach; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                const Point2 p = around + krLinear::Vector2(dx, dy);
                if (dynamic_cast<H*>(d.sessions()->handleAt(p))) {
                    at = p;
                    return true;
                }
            }
    return false;
}

// A box's handedness: the sign of its first side crossed with its last.
double handedness(const std::vector<Point2>& c)
{
    const krLinear::Vector2 a = c[1] - c[0], b = c[3] - c[0];
    return a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// A text alone and a text beside a wave on one vector layer, under each
// handle of the transform tool in each of its modes: Finish puts the text
// into the box that the curves' map takes its box to, reading forward
// (never mirrored, and never turned over when the map mirrors it), and a
// drag that leaves the curves where they are leaves the text there too.
// The flip button under the pivot, dragged 30 pixels down, mirrors across
// the upright through the pivot.
TEST(TransformSession, ATextTakesTheMapTheCurvesOfItsLayerTakeUnderEachHandle)
{
    enum What { eFlipBelow, eFlipBeside, eTurn, eAxisScale, eCornerScale, ePivot, eFree, eCorner, eArrow };
    struct Case {
        const char* name;
        int mode;
        bool wave;
        What what;
    };
    const Case cases[] = {
        {"flip below, alone", 0, false, eFlipBelow},    {"flip below, wave", 0, true, eFlipBelow},
        {"flip beside, wave", 0, true, eFlipBeside},    {"turn, wave", 0, true, eTurn},
        {"axis scale, wave", 0, true, eAxisScale},      {"corner scale, wave", 0, true, eCornerScale},
        {"pivot, wave", 0, true, ePivot},               {"free, wave", 0, true, eFree},
        {"arrow, wave", 0, true, eArrow},               {"bend arrow, alone", 2, false, eArrow},
        {"turn, alone", 0, false, eTurn},               {"axis scale, alone", 0, false, eAxisScale},
        {"distort corner, alone", 1, false, eCorner},
        {"distort flip below, wave", 1, true, eFlipBelow}, {"distort corner, wave", 1, true, eCorner},
        {"bend flip below, alone", 2, false, eFlipBelow},  {"bend flip below, wave", 2, true, eFlipBelow},
        {"bend pivot, wave", 2, true, ePivot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDriver d;
        openPage(d, 400, 300, "Paper", "Paper");
        std::string why;
        ASSERT_TRUE(d.playLine("command add-layer vector Words", why)) << why;
        if (c.wave) {
            ASSERT_TRUE(d.play({"brush Pen 6", "tool pen",
                                "mouse 100 60 125 80 150 60 175 40 200 60 225 80 250 60 275 40 300 60"},
                               why))
                << why;
        }
        ASSERT_TRUE(d.play({"tool text", "mouse 150 160 150 160", "key Shift+H", "key I", "finish"}, why)) << why;
        epIllustration::VectorText* text = onlyTextOf(d, "Words");
        ASSERT_NE(text, nullptr);
        const std::vector<Point2> rest = textCorners(text);
        const std::vector<Point2> restCurve = curvePointsOf(d, "Words");
        ASSERT_EQ(restCurve.empty(), !c.wave);

        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
        ASSERT_NE(warp, nullptr);
        if (c.mode) {
            ASSERT_TRUE(d.playLine("set warp-mode " + std::to_string(c.mode), why)) << why;
        }
        epIllustration::TransformContext* xf = warp->getTransformContext();
        const Point2 pivot = xf->getPivot();
        Point2 at;
        std::string drag;
        switch (c.what) {
        case eFlipBelow:
            // The pane's y runs up: the button under the pivot is at -28.8.
            ASSERT_TRUE(handleNear<epIllustration::FlipManip>(d, pivot + krLinear::Vector2(0, -29), 4, at));
            drag = dragLine(at, at + krLinear::Vector2(0, -30), 6);
            break;
        case eFlipBeside:
            ASSERT_TRUE(handleNear<epIllustration::FlipManip>(d, pivot + krLinear::Vector2(-29, 0), 4, at));
            drag = mouseLine({at, at});
            break;
        case eTurn: {
            std::vector<Point2> arc;
            for (int i = 0; i <= 12; ++i) {
                const double a = -M_PI / 2 + (M_PI / 5) * i / 12;
                arc.push_back(Point2(pivot[0] + 92 * std::cos(a), pivot[1] + 92 * std::sin(a)));
            }
            drag = mouseLine(arc);
            break;
        }
        case eAxisScale:
            ASSERT_TRUE(handleNear<epIllustration::AxisScaleManip>(d, pivot + krLinear::Vector2(72, 0), 4, at));
            drag = dragLine(at, at + krLinear::Vector2(36, 0));
            break;
        case eCornerScale:
            ASSERT_TRUE(handleNear<epIllustration::BidirectionalScaleManip>(d, pivot + krLinear::Vector2(72, 72), 4, at));
            drag = dragLine(at, at + krLinear::Vector2(-30, -30));
            break;
        case ePivot:
            ASSERT_TRUE(handleNear<epIllustration::PivotManip>(d, pivot, 3, at));
            drag = dragLine(at, at + krLinear::Vector2(25, -15));
            break;
        case eFree:
            ASSERT_TRUE(freePointNear(d, rest[0] + krLinear::Vector2(2, 2), rest[2] - krLinear::Vector2(2, 2), at));
            drag = dragLine(at, at + krLinear::Vector2(30, 20));
            break;
        case eArrow:
            ASSERT_TRUE(handleNear<epIllustration::TranslateManip>(d, pivot + krLinear::Vector2(36, 0), 4, at));
            drag = dragLine(at, at + krLinear::Vector2(30, 12));
            break;
        case eCorner:
            at = warp->getCornerPoint2(TransformWarpContext::eCorner2);
            drag = dragLine(at, at + krLinear::Vector2(40, 25));
            break;
        }
        ASSERT_TRUE(d.playLine(drag, why)) << why;
        // The map the curves take, read off the warp before Finish bakes it.
        const epIllustration::WarpEngine* engine = warp->getWarpEngine();
        ASSERT_NE(engine, nullptr);
        double values[6];
        const bool affine = engine->getAffineMap(values);
        auto mapped = [&](const Point2& p) {
            Point2 q = p;
            krLinear::Point2Flt cell;
            EXPECT_TRUE(engine->getWarpedPoint(p, q, nullptr, cell, false));
            return q;
        };
        std::vector<Point2> wantCorners, wantCurve;
        for (const Point2& p : rest)
            wantCorners.push_back(mapped(p));
        for (const Point2& p : restCurve)
            wantCurve.push_back(mapped(p));
        const bool still = c.what == ePivot;
        ShownPage shown(d);
        const std::vector<uint32_t> during = shown.all();
        const Ink shownInk = inkOf(shown, 400, 300);
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        // What the drag showed is what Finish gives, pixel for pixel: the
        // text is shown drawn afresh at its new box and size. Curves drawn
        // afresh against warped are not judged here.
        ShownPage after(d);
        const std::vector<uint32_t> done = after.all();
        auto dark = [](uint32_t p) {
            return std::max({int((p >> 16) & 0xFFu), int((p >> 8) & 0xFFu), int(p & 0xFFu)}) < 128;
        };
        int differ = 0;
        for (size_t k = 0; k < done.size() && k < during.size(); ++k)
            differ += dark(done[k]) != dark(during[k]);
        const bool rigid = c.what == eFlipBelow || c.what == eFlipBeside || c.what == ePivot || c.what == eFree ||
                           c.what == eArrow;
        if (rigid || !c.wave) {
            EXPECT_EQ(differ, 0) << "the drag showed " << inkText(shownInk) << ", Finish gives "
                                 << inkText(inkOf(after, 400, 300));
        }
        const std::vector<Point2> now = textCorners(text);
        if (still) {
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(now[k][0], rest[k][0], 1e-6) << k;
                EXPECT_NEAR(now[k][1], rest[k][1], 1e-6) << k;
            }
            EXPECT_EQ(text->getXformRotate(), 0.0);
        }
        EXPECT_GT(handedness(now) * handedness(rest), 0.0) << "the text reads forward";
        // Every corner of the box the map gives is a corner of the text's
        // box (all four for an affine map; for a bent one the three the
        // fitted map goes through).
        for (size_t k = 0; k < 4; ++k) {
            if (!affine && k == 2)
                continue;
            double nearest = 1e300;
            for (const Point2& p : now)
                nearest = std::min(nearest, std::hypot(p[0] - wantCorners[k][0], p[1] - wantCorners[k][1]));
            EXPECT_LT(nearest, 0.05) << "corner " << k << " goes to " << wantCorners[k][0] << ", " << wantCorners[k][1];
        }
        if (c.wave) {
            const std::vector<double> got = boxOf(curvePointsOf(d, "Words")), want = boxOf(wantCurve);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1.5) << "the curve's box, side " << k;
            if (still) {
                const std::vector<double> was = boxOf(restCurve);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[size_t(k)], was[size_t(k)], 1e-6) << k;
            }
        }
        ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
        EXPECT_EQ(textCorners(text), rest);
    }
}

// One curve of two selected with Select Curves, then the transform tool:
// as a drag goes, the page shows the curve's ink where the drag takes it
// and nothing where it was, the other curve untouched, and Finish draws
// what the drag showed. A whole-pixel move, a scale and a turn.
TEST(TransformSession, SelectedCurvesInkIsDrawnWhereTheDragTakesItAsTheDragGoes)
{
    enum What { eMove, eScale, eTurn };
    for (const What what : {eMove, eScale, eTurn}) {
        SCOPED_TRACE(what == eMove ? "move" : what == eScale ? "scale" : "turn");
        ToolDriver d;
        openPage(d, 400, 300, "Paper", "Paper");
        std::string why;
        ASSERT_TRUE(d.play({"command add-layer vector Lines", "brush Pen 6", "tool pen", "mouse 100 200 200 200 300 200",
                            "mouse 100 80 200 80 300 80", "tool select", "mouse 80 180 200 210 320 220"},
                           why))
            << why;
        ASSERT_EQ(d.view()->getSelectionSet()->getNumItems(), 1);
        ShownPage shown(d);
        const Ink both = inkOf(shown, 400, 300);
        // The rows of each line: the selected one about 200, the other about 80.
        auto band = [&](int y0, int y1) { return inkIn(shown, 400, 0, y0, 399, y1); };
        const int upper = band(150, 299), lower = band(0, 149);
        ASSERT_TRUE(d.playLine("tool transform", why)) << why;
        auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
        ASSERT_NE(warp, nullptr);
        const Point2 pivot = warp->getTransformContext()->getPivot();
        std::vector<Point2> path;
        if (what == eMove) {
            Point2 press;
            ASSERT_TRUE(freePointNear(d, Point2(110, 200), Point2(290, 200), press));
            for (int i = 0; i <= 10; ++i)
                path.push_back(press + krLinear::Vector2(0, 4 * i));
        } else if (what == eScale) {
            Point2 grip;
            // The box's side lies over the pivot's level: the grip is taken beside it.
            ASSERT_TRUE(handleNear<epIllustration::AxisScaleManip>(d, pivot + krLinear::Vector2(72, 0), 5, grip));
            for (int i = 0; i <= 10; ++i)
                path.push_back(grip + krLinear::Vector2(-4 * i, 0));
        } else {
            for (int i = 0; i <= 12; ++i) {
                const double a = -M_PI / 2 + (M_PI / 6) * i / 12;
                path.push_back(Point2(pivot[0] + 92 * std::cos(a), pivot[1] + 92 * std::sin(a)));
            }
        }
        for (size_t i = 0; i < path.size(); ++i) {
            krUI::MouseEvent e(path[i], path[i], path[i], i == 0 ? krUI::MouseEvent::LeftButton : 0,
                               krUI::MouseEvent::LeftButton, 0, 0);
            ASSERT_TRUE(d.deliver(e, why)) << why;
        }
        const std::vector<uint32_t> during = shown.all();
        const Ink mid = inkOf(shown, 400, 300);
        EXPECT_EQ(band(0, 149), lower) << "the other curve stays as it was";
        if (what == eMove) {
            EXPECT_EQ(inkIn(shown, 400, 0, 185, 399, 215), 0) << "mid-drag, nothing is left where the curve was";
            EXPECT_EQ(inkIn(shown, 400, 0, 225, 399, 255), upper) << "mid-drag, the curve is drawn where it goes";
        }
        const Point2 last = path.back();
        krUI::MouseEvent release(last, last, last, krUI::MouseEvent::LeftButton, 0, 0, 0);
        ASSERT_TRUE(d.deliver(release, why)) << why;
        ASSERT_TRUE(d.playLine("finish", why)) << why;
        ShownPage after(d);
        const std::vector<uint32_t> done = after.all();
        const Ink end = inkOf(after, 400, 300);
        EXPECT_EQ(band(0, 149), lower) << "the other curve stays as it was";
        if (what == eMove) {
            EXPECT_EQ(inkIn(shown, 400, 0, 185, 399, 215), 0) << "nothing is left where the curve was";
            EXPECT_EQ(inkIn(shown, 400, 0, 225, 399, 255), upper) << "the curve is drawn where it went";
            EXPECT_EQ(end.count, both.count) << inkText(end);
        }
        // Mid-drag and after Finish: the same ink, pixel by pixel within
        // the rim a resample and a repaint differ by.
        int differ = 0;
        for (size_t k = 0; k < done.size() && k < during.size(); ++k) {
            auto dark = [](uint32_t p) {
                return std::max({int((p >> 16) & 0xFFu), int((p >> 8) & 0xFFu), int(p & 0xFFu)}) < 128;
            };
            differ += dark(done[k]) != dark(during[k]);
        }
        EXPECT_LE(differ, what == eMove ? 0 : end.count / 10)
            << "mid-drag " << inkText(mid) << ", after Finish " << inkText(end);
        EXPECT_NEAR(mid.x0, end.x0, what == eMove ? 0 : 2);
        EXPECT_NEAR(mid.x1, end.x1, what == eMove ? 0 : 2);
        EXPECT_NEAR(mid.y0, end.y0, what == eMove ? 0 : 2);
        EXPECT_NEAR(mid.y1, end.y1, what == eMove ? 0 : 2);
    }
}

// The side handle of a line one pixel thin stretches it along itself
// alone: the line's thinness holds no axis it does not scale.
TEST(TransformSession, TheSideHandleOfAThinLineStretchesItAlongItselfAlone)
{
    ToolDriver d;
    openPage(d, 320, 240, "Ink", "Ink");
    std::string why;
    fillRect(d, "Ink", 60, 150, 162, 1, 0xFF000000u, false);
    ASSERT_TRUE(d.playLine("tool transform", why)) << why;
    auto* warp = dynamic_cast<TransformWarpContext*>(d.sessions()->tool()->context());
    ASSERT_NE(warp, nullptr);
    Point2 grip;
    bool found = false;
    for (int y = 140; y <= 160 && !found; ++y)
        for (int x = 150; x <= 230 && !found; ++x)
            if (dynamic_cast<epIllustration::AxisScaleManip*>(d.sessions()->handleAt(Point2(x, y)))) {
                grip = Point2(x, y);
                found = true;
            }
    ASSERT_TRUE(found);
    epIllustration::TransformContext* xf = warp->getTransformContext();
    // The handle across it, moved two pixels outward, thickens it by
    // about that much, not up to the smallest box there is.
    const Point2 pivot = xf->getPivot();
    Point2 across;
    found = false;
    for (int y = 60; y <= 240 && !found; ++y)
        if (std::fabs(y - pivot[1]) > 20 &&
            dynamic_cast<epIllustration::AxisScaleManip*>(d.sessions()->handleAt(Point2(pivot[0], y)))) {
            across = Point2(pivot[0], y);
            found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_TRUE(d.playLine(dragLine(across, across + krLinear::Vector2(0, across[1] < pivot[1] ? -2 : 2), 2), why))
        << why;
    EXPECT_GT(xf->getScaleV(), 1.0);
    EXPECT_LT(xf->getScaleV(), 1.3) << "a line of 3 pixels' box is not made 5 high";
    ASSERT_TRUE(d.playLine("key Ctrl+Z", why)) << why;
    ASSERT_TRUE(d.playLine(dragLine(grip, grip + krLinear::Vector2(50, 0)), why)) << why;
    EXPECT_GT(xf->getScaleH(), 1.2);
    EXPECT_EQ(xf->getScaleV(), 1.0);
    ASSERT_TRUE(d.playLine("finish", why)) << why;
    const Ink stretched = paintedOn(d, "Ink", 320, 240);
    EXPECT_EQ(stretched.y0, 150) << inkText(stretched);
    EXPECT_EQ(stretched.y1, 150) << inkText(stretched);
    EXPECT_GT(stretched.x1 - stretched.x0 + 1, 162 * 1.2) << inkText(stretched);
}
