// A text on a real vector layer under the transform's warp: what the layer
// shows while the warp is dragged (and once the button is up) is what it
// draws after Finish, pixel for pixel where the text lies, for every kind
// of move the tool's handles make in each of its modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/GraphOperators/WarpKernelSpline.h"
#include "AddIns/Illustration/GraphOperators/WarpToolContexts.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "AddIns/Illustration/VectorUtilities/tests/VectorPage.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::EWarpSplines;
using epIllustration::Image;
using epIllustration::VectorLayer;
using epIllustration::VectorText;
using epIllustration::WarpEngine;
using krLinear::Point;
using krLinear::Point2;

namespace {

constexpr int kWidth = 420, kHeight = 300;

// The warp's boundary curves as the tool hands them to the engine.
class Boundaries : public epIllustration::TransformWarpToolView {
public:
    epCommonModel::ConstrainedCurveContext* getBoundaryContext(EWarpSplines) override { return nullptr; }
    const krNUX::nuxCompactSpline* getBoundarySpline(EWarpSplines which) override
    {
        return int(which) >= 0 && int(which) < 4 ? &splines[which] : nullptr;
    }
    bool isValidSpline(EWarpSplines which) override { return int(which) >= 0 && int(which) < 4; }
    Point2 getBias() const override { return Point2(0.5, 0.5); }
    epIllustration::TransformToolView* getTransformContext() override { return nullptr; }
    krNUX::nuxCompactSpline splines[4];
};

// Corners in the frame's order: (x0, y0), (x1, y0), (x1, y1), (x0, y1),
// the layer's y up (the screen's bottom-left first).
using Quad = std::vector<Point2>;

::Rect8f rectOf(const Quad& q)
{
    ::Rect8f r;
    for (int k = 0; k < 4; ++k) {
        r.p[2 * k] = float(q[size_t(k)][0]);
        r.p[2 * k + 1] = float(q[size_t(k)][1]);
    }
    return r;
}

kr::Reference<WarpEngine> engineOn(const Quad& q)
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    e->setSampleRect(rectOf(q));
    e->initSplinesWithSampleRect(0, 0);
    return e;
}

// How a handle moves the frame: the corners it gives, and a side pushed
// out at its middle (the engine's boundaries: 0 bottom, 1 left, 2 top,
// 3 right; -1 none).
struct Move {
    const char* name;
    Quad (*corners)(const Quad& frame);
    int bentSide = -1;
    Point2 bend{0, 0};
    bool moves = false;  // takes any text of the frame elsewhere
};

Point2 centreOf(const Quad& f) { return Point2((f[0][0] + f[2][0]) / 2, (f[0][1] + f[2][1]) / 2); }

Quad frameScaled(const Quad& f, double x0, double y0, double x1, double y1)
{
    return {Point2(x0, y0), Point2(x1, y0), Point2(x1, y1), Point2(x0, y1)};
}

double X0(const Quad& f) { return f[0][0]; }
double Y0(const Quad& f) { return f[0][1]; }
double X1(const Quad& f) { return f[2][0]; }
double Y1(const Quad& f) { return f[2][1]; }

Quad frameTurned(const Quad& f, double degrees)
{
    const Point2 c = centreOf(f);
    const double a = degrees * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    Quad out;
    for (const Point2& p : f)
        out.push_back(Point2(c[0] + ca * (p[0] - c[0]) - sa * (p[1] - c[1]), c[1] + sa * (p[0] - c[0]) + ca * (p[1] - c[1])));
    return out;
}

// The handles of each mode, the screen's drags turned to the layer's y up.
const Move kMoves[] = {
    // Scale: each corner dragged (+24, +18) on the screen, the opposite one kept.
    {"scale, bottom-left corner", [](const Quad& f) { return frameScaled(f, X0(f) + 24, Y0(f) - 18, X1(f), Y1(f)); }, -1, Point2(0, 0), true},
    {"scale, bottom-right corner", [](const Quad& f) { return frameScaled(f, X0(f), Y0(f) - 18, X1(f) + 24, Y1(f)); }, -1, Point2(0, 0), true},
    {"scale, top-right corner", [](const Quad& f) { return frameScaled(f, X0(f), Y0(f), X1(f) + 24, Y1(f) - 18); }, -1, Point2(0, 0), true},
    {"scale, top-left corner", [](const Quad& f) { return frameScaled(f, X0(f) + 24, Y0(f), X1(f), Y1(f) - 18); }, -1, Point2(0, 0), true},
    {"scale, right edge", [](const Quad& f) { return frameScaled(f, X0(f), Y0(f), X1(f) + 30, Y1(f)); }, -1, Point2(0, 0), true},
    {"scale, top edge", [](const Quad& f) { return frameScaled(f, X0(f), Y0(f), X1(f), Y1(f) + 20); }, -1, Point2(0, 0), true},
    {"scale, left edge", [](const Quad& f) { return frameScaled(f, X0(f) + 15, Y0(f), X1(f), Y1(f)); }, -1, Point2(0, 0), true},
    {"scale, bottom edge", [](const Quad& f) { return frameScaled(f, X0(f), Y0(f) - 25, X1(f), Y1(f)); }, -1, Point2(0, 0), true},
    {"scale, arrow", [](const Quad& f) {
         Quad q = f;
         for (Point2& p : q)
             p = p + krLinear::Vector2(30, -12);
         return q;
     }, -1, Point2(0, 0), true},
    {"scale, flip beside", [](const Quad& f) {
         const double c = centreOf(f)[0];
         Quad q = f;
         for (Point2& p : q)
             p = Point2(2 * c - p[0], p[1]);
         return q;
     }},
    {"scale, flip below", [](const Quad& f) {
         const double c = centreOf(f)[1];
         Quad q = f;
         for (Point2& p : q)
             p = Point2(p[0], 2 * c - p[1]);
         return q;
     }},
    {"scale, turn", [](const Quad& f) { return frameTurned(f, 25); }, -1, Point2(0, 0), true},
    {"scale, pivot", [](const Quad& f) { return f; }},
    // Distort: a corner on its own, and a side's two corners.
    {"distort, corner", [](const Quad& f) {
         Quad q = f;
         q[2] = q[2] + krLinear::Vector2(40, 25);
         return q;
     }},
    {"distort, right edge", [](const Quad& f) {
         Quad q = f;
         q[1] = q[1] + krLinear::Vector2(20, -10);
         q[2] = q[2] + krLinear::Vector2(20, -10);
         return q;
     }},
    {"distort, bottom-left corner", [](const Quad& f) {
         Quad q = f;
         q[0] = q[0] + krLinear::Vector2(24, -18);
         return q;
     }},
    // Curve Edit: a side's middle pulled out.
    {"curve edit, left side", [](const Quad& f) { return f; }, 1, Point2(-30, 0)},
    {"curve edit, top side", [](const Quad& f) { return f; }, 2, Point2(0, 20)},
    {"curve edit, moved corner and bent side", [](const Quad& f) {
         Quad q = f;
         q[3] = q[3] + krLinear::Vector2(-20, 15);
         return q;
     }, 0, Point2(0, -18)},
};

enum Fixture { eTwoLines, eTurned, eBesideAWave, eSharedFont };

// The text as the text tool makes it: its box the measured size of its
// string at a 24-pixel font.
VectorText* textOn(vptest::VectorPage& p, VectorLayer* layer, const char* s, const Point2& at, double turn)
{
    kr::Reference<VectorText> made = VectorText::create(layer, 6);
    kr::Reference<epIllustration::FontInfo> font = epIllustration::FontInfo::create(layer, 6);
    font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
    font->setPixelSize(24);
    font->setColor(PaintColor(0.f, 0.f, 0.f, 1.f));
    made->setFontInfo(font);
    made->setString(krString::IString(s, krString::UTF8Encoding));
    epIllustration::FontFields fields;
    fields.family = "DejaVu Sans";
    fields.pixelSize = 24;
    const QRect size = epIllustration::QtPaintUtil::getTextBound(fields, QString::fromUtf8(s));
    made->setBoundingBox(at, size.width(), size.height());
    if (turn != 0) {
        krLinear::AffineMatrix2 m(1.0);
        m.translate(-at[0], -at[1]);
        m.rotate(turn * M_PI / 180);
        m.translate(at[0], at[1]);
        epIllustration::VectorTextUtil::transform(made.get(), m);
    }
    layer->registerText(made.get());
    (void)p;
    return made.get();
}

void settlePage(epIllustration::Illustration* doc)
{
    kr::vector<epKernel::Entity*> members;
    doc->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
            group->evaluate(group->getEvaluationContext(nullptr, nullptr));
}

// What the layer shows: its proxy's input, the warp's output during a
// transform and its own pixels after.
std::vector<uint32_t> shownBy(VectorLayer* layer)
{
    std::vector<uint32_t> out(size_t(kWidth) * kHeight, 0u);
    auto* image = Image::getAsImage(layer->getProxyOperator()->getInputEntity(
        epDC::Role(epIllustration::names::roleInputImage(), 0, true)));
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out[size_t(y) * kWidth + x] = smart->GetPixel(x, y);
    return out;
}

// The tile of the image's pixels that are not transparent.
ilTile boundsOf(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return ilTile(0, 0, 0, 0, 0, 1);
    const ilTile all = smart->getBounds();
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int y = all.y; y < all.y + all.ny; ++y)
        for (int x = all.x; x < all.x + all.nx; ++x)
            if (smart->GetPixel(x, y) >> 24) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < x0 ? ilTile(0, 0, 0, 0, 0, 1) : ilTile(x0, y0, 0, x1 - x0 + 1, y1 - y0 + 1, 1);
}

struct TextRegion {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    void add(const ilTile& t, int grow)
    {
        if (t.nx <= 0 || t.ny <= 0)
            return;
        x0 = std::max(0, std::min(x0, t.x - grow));
        y0 = std::max(0, std::min(y0, t.y - grow));
        x1 = std::min(kWidth - 1, std::max(x1, t.x + t.nx - 1 + grow));
        y1 = std::min(kHeight - 1, std::max(y1, t.y + t.ny - 1 + grow));
    }
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool meets(const TextRegion& o) const { return !(o.x0 > x1 || o.x1 < x0 || o.y0 > y1 || o.y1 < y0); }
};

// A region and a part of it left out.
struct Judged {
    TextRegion in, out;
    bool holds(int x, int y) const { return in.holds(x, y) && !out.holds(x, y); }
};

// The pixels of the region that differ, and the first of them.
int differingIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Judged& r, std::string& first)
{
    int n = 0;
    for (int y = r.in.y0; y <= r.in.y1; ++y)
        for (int x = r.in.x0; x <= r.in.x1; ++x) {
            if (!r.holds(x, y))
                continue;
            const uint32_t p = a[size_t(y) * kWidth + x], q = b[size_t(y) * kWidth + x];
            if (p == q)
                continue;
            if (n++ == 0) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d): %08x shown, %08x drawn", x, y, unsigned(p), unsigned(q));
                first = line;
            }
        }
    return n;
}

int inkIn(const std::vector<uint32_t>& a, const Judged& r)
{
    int n = 0;
    for (int y = r.in.y0; y <= r.in.y1; ++y)
        for (int x = r.in.x0; x <= r.in.x1; ++x)
            n += r.holds(x, y) && (a[size_t(y) * kWidth + x] >> 24) > 0;
    return n;
}

}  // namespace

// Every move of every mode on a two-line text, a turned text, a text
// beside a wave and two texts of one font: the layer shows, while the warp
// is held and once it is let go, the very pixels Finish draws where the
// texts lie (the wave, bent with the pixels and drawn afresh after, lies
// apart and is not judged).
TEST(TextUnderTheWarp, WhatTheDragShowsIsWhatFinishDrawsUnderEveryHandleAndMode)
{
    struct FixtureCase {
        const char* name;
        Fixture fixture;
    };
    const FixtureCase fixtures[] = {{"two lines", eTwoLines},
                                    {"turned", eTurned},
                                    {"beside a wave", eBesideAWave},
                                    {"two texts of one font", eSharedFont}};
    for (const FixtureCase& f : fixtures)
        for (const Move& move : kMoves) {
            SCOPED_TRACE(std::string(f.name) + ", " + move.name);
            vptest::VectorPage p;
            epKernel::Transaction* t = p.start("content");
            p.doc->setSize(kWidth, kHeight);
            VectorLayer* layer = p.layer();
            VectorText* text = f.fixture == eTurned ? textOn(p, layer, "Turned", Point2(90, 110), 30)
                                                    : textOn(p, layer, "Two\nLines", Point2(80, 120), 0);
            epCommonModel::KCurveOperator* wave = nullptr;
            // A second text drawn in the first one's font: Finish sizes the
            // font once, and both are drawn at that size.
            VectorText* other = nullptr;
            if (f.fixture == eSharedFont) {
                other = textOn(p, layer, "One font", Point2(70, 40), 0);
                other->setFontInfo(text->getFontInfo());
            }
            if (f.fixture == eBesideAWave) {
                kr::vector<Point2> points;
                for (int i = 0; i <= 40; ++i)
                    points.push_back(Point2(250 + 2.5 * i, 150 + 20 * std::sin(i * M_PI / 10)));
                wave = p.stroke(layer, points);
                ASSERT_NE(wave, nullptr);
            }
            p.end(t);
            settlePage(p.doc.get());
            Image* own = layer->getTextImage(text);
            ASSERT_NE(own, nullptr);
            const ilTile rest = boundsOf(own);
            Image* otherOwn = other ? layer->getTextImage(other) : nullptr;
            const ilTile otherRest = boundsOf(otherOwn);
            ASSERT_GT(rest.nx, 20);

            // The frame round the layer's content, as the tool takes it.
            const ilTile b = layer->getBoundaryTile(false);
            const Quad frame = {Point2(b.x - 1, b.y - 1), Point2(b.x + b.nx + 1, b.y - 1),
                                Point2(b.x + b.nx + 1, b.y + b.ny + 1), Point2(b.x - 1, b.y + b.ny + 1)};
            kr::Reference<WarpEngine> engine = engineOn(frame);
            t = p.start("start");
            epIllustration::TransformWarpOperator* op = layer->startTransformation(engine.get(), false);
            ASSERT_NE(op, nullptr);
            op->init();
            p.end(t);
            settlePage(p.doc.get());
            const std::vector<uint32_t> before = shownBy(layer);

            // The drag: the boundaries the handle gives, the button held.
            kr::Reference<WarpEngine> to = engineOn(move.corners(frame));
            Boundaries tool;
            for (int k = 0; k < 4; ++k)
                tool.splines[k] = to->getSpline(EWarpSplines(k));
            if (move.bentSide >= 0) {
                kr::vector<Point>* points = nullptr;
                ASSERT_TRUE(to->getSplinePoints(EWarpSplines(move.bentSide), &points));
                ASSERT_EQ(points->size(), 2u);
                const Point a = (*points)[0], c = (*points)[1];
                const Point mid((a[0] + c[0]) / 2 + move.bend[0], (a[1] + c[1]) / 2 + move.bend[1], 0);
                tool.splines[move.bentSide] = epIllustration::fitCubicThrough(kr::vector<Point>{a, mid, c});
            }
            engine->startInteraction(&tool);
            for (int k = 0; k < 4; ++k)
                engine->updateSplines(&tool, EWarpSplines(k));
            // As the boundary curves' change tells the layer's warp.
            op->warpEngineIsDirty();
            settlePage(p.doc.get());
            const std::vector<uint32_t> held = shownBy(layer);
            engine->endInteraction(&tool);
            op->warpEngineIsDirty();
            settlePage(p.doc.get());
            const std::vector<uint32_t> released = shownBy(layer);

            t = p.start("finish");
            layer->bakeTransform();
            layer->endTransformation();
            p.end(t);
            settlePage(p.doc.get());
            const std::vector<uint32_t> drawn = shownBy(layer);

            // Where the text lay and lies, and a little round it.
            // Where the text lay and lies, and a little round it, but the
            // wave's ink where Finish put it (the text lies apart from it).
            Judged region;
            region.in.add(rest, 3);
            TextRegion now;
            now.add(boundsOf(own), 3);
            region.in.add(boundsOf(own), 3);
            if (otherOwn) {
                region.in.add(otherRest, 3);
                region.in.add(boundsOf(otherOwn), 3);
            }
            if (wave) {
                for (const Point2& q : vptest::tess(wave))
                    region.out.add(ilTile(int(std::floor(q[0])), int(std::floor(q[1])), 0, 1, 1, 1), 12);
                ASSERT_GT(region.out.x1, region.out.x0) << "the wave is there";
                ASSERT_FALSE(now.meets(region.out)) << "the wave lies over the text";
            }
            ASSERT_GT(inkIn(drawn, region), 100) << "Finish draws the text";
            std::string first;
            // A move of the pivot leaves the text where it was; a scale, a
            // move and a turn of the frame take it elsewhere.
            const bool moved = differingIn(before, drawn, region, first) > 0;
            if (move.corners(frame) == frame && move.bentSide < 0) {
                EXPECT_FALSE(moved) << first;
            }
            if (move.moves) {
                EXPECT_TRUE(moved);
            }
            EXPECT_EQ(differingIn(held, drawn, region, first), 0) << "while held: " << first;
            EXPECT_EQ(differingIn(released, drawn, region, first), 0) << "let go: " << first;
        }
}
