// Fonts from font records, colours and rectangles between the records and
// Qt, the text rendered for the raster (checked against QPainter drawing
// the same string), the order of text images in a layer's curve blend and
// hit tests on a text's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QPainter>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epIllustration::FontFields;
using epIllustration::QtPaintUtil;
using epIllustration::TextItemFields;
using epIllustration::VectorTextUtil;

namespace texttest {

// Fonts need a GUI application; the offscreen platform serves.
void ensureApp()
{
    // One application per process: the text-graph tests may have made it.
    if (QGuiApplication::instance())
        return;
    // QGuiApplication picks its platform while it is constructed, so the variable is set first;
    // the 0 keeps a value already in the environment.
    static std::unique_ptr<QGuiApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt keeps a reference to argc and the argv pointer for the application's whole life, so
        // these are static and outlive the lambda.
        static int argc = 1;
        static char name[] = "texttest";
        static char* argv[] = {name, nullptr};
        return std::unique_ptr<QGuiApplication>(new QGuiApplication(argc, argv));
    }();
}

// Sets the pixel size and leaves the point size at its default, since a point size would win over
// it.
FontFields dejavu(double pixels)
{
    FontFields f;
    f.family = "DejaVu Sans";
    f.pixelSize = pixels;
    f.colour = PaintColor(0.f, 0.f, 0.f, 1.f);
    return f;
}

TEST(QtFonts, RecordsBecomeFonts)
{
    ensureApp();
    FontFields none;
    // With neither size set, the font falls back to 10 points.
    EXPECT_EQ(QtPaintUtil::createQFont(none).pointSizeF(), 10.0);
    FontFields pixels;
    pixels.pixelSize = 30;
    EXPECT_EQ(QtPaintUtil::createQFont(pixels).pixelSize(), 30);
    // When a record carries both sizes, the points decide and the 30 pixels are ignored.
    FontFields points;
    points.pointSize = 14.5;
    points.pixelSize = 30;
    EXPECT_EQ(QtPaintUtil::createQFont(points).pointSizeF(), 14.5);
    FontFields spaced;
    // The record holds an addition to normal spacing, not the percentage itself: 50 comes out as
    // 105 percent.
    spaced.letterSpacing = 50;
    spaced.underline = true;
    spaced.weight = 75;
    const QFont f = QtPaintUtil::createQFont(spaced);
    EXPECT_EQ(f.letterSpacingType(), QFont::PercentageSpacing);
    EXPECT_DOUBLE_EQ(f.letterSpacing(), 105.0);
    EXPECT_TRUE(f.underline());
    EXPECT_EQ(f.weight(), QFont::Bold);
}

TEST(QtFonts, TextBoundsAndTiles)
{
    ensureApp();
    // QRect's right and bottom are inclusive, so corners (0, 0) and (-1, -1) mean a width of -1 -
    // 0 + 1 = 0, and the tile made from it is empty too.
    const QRect empty = QtPaintUtil::getTextBound(dejavu(20), QString());
    EXPECT_EQ(empty, QRect(QPoint(0, 0), QPoint(-1, -1)));
    const ilTile t = QtPaintUtil::QRectToTile(empty);
    EXPECT_EQ(t.nx, 0);
    EXPECT_EQ(t.ny, 0);
    // Compared with Qt's own metrics and not with fixed numbers, because the size depends on the
    // fonts installed.
    const QRect word = QtPaintUtil::getTextBound(dejavu(20), QStringLiteral("Warp"));
    const QSize size = QFontMetrics(QtPaintUtil::createQFont(dejavu(20))).size(0, QStringLiteral("Warp"));
    EXPECT_EQ(word.width(), size.width());
    EXPECT_EQ(word.height(), size.height());
    // Both corners belong to the rectangle: 12 - 3 + 1 = 10 columns and 6 - 4 + 1 = 3 rows.
    const ilTile w = QtPaintUtil::QRectToTile(QRect(QPoint(3, 4), QPoint(12, 6)));
    EXPECT_EQ(w.x, 3);
    EXPECT_EQ(w.y, 4);
    EXPECT_EQ(w.nx, 10);
    EXPECT_EQ(w.ny, 3);
    EXPECT_EQ(w.nz, 1);
}

TEST(QtColours, ChannelsAreScaledTruncatedAndClamped)
{
    // 0.5 * 255 = 127.5 has to be cut to 127; rounding would give 128.
    EXPECT_EQ(QtPaintUtil::PaintColorToQColor(PaintColor(1.f, 0.5f, 0.f, 1.f)), QColor(255, 127, 0, 255));
    // The fields are written directly so that values out of range reach the conversion: 1.5 scales
    // to 382 and must stop at 255, -0.2 scales to -51 and must stop at 0.
    PaintColor wild;
    wild.r = 1.5f;  // past the setter's clamp
    wild.g = -0.2f;
    wild.b = 2.0f;
    wild.a = 1.0f;
    // Wrapping would give 126, 205 and 254.
    EXPECT_EQ(QtPaintUtil::PaintColorToQColor(wild), QColor(255, 0, 255, 255));
    // Back again each channel is divided by 255, as in 51 / 255 = 0.2. The zero alpha must not
    // wipe out the colour.
    const PaintColor back = QtPaintUtil::QColorToPaintColor(QColor(51, 102, 255, 0));
    EXPECT_FLOAT_EQ(back.r, 0.2f);
    EXPECT_FLOAT_EQ(back.g, 0.4f);
    EXPECT_FLOAT_EQ(back.b, 1.0f);
    EXPECT_FLOAT_EQ(back.a, 0.0f);
}

TextItemFields sample(const char* s, PaintColor colour)
{
    TextItemFields t;
    t.text = s;
    t.font = dejavu(40);
    t.font.colour = colour;
    t.width = 300;
    t.height = 80;
    return t;
}

TEST(QtTextImages, TheMaskIsQPaintersDrawingFlipped)
{
    ensureApp();
    // The colour is opaque, so the mask's coverage can be compared directly with the alpha
    // QPainter produces.
    const TextItemFields t = sample("Warp", PaintColor(0.f, 0.f, 1.f, 1.f));
    ilTile tile;
    kr::TempReference<ilSmartImage> mask = QtPaintUtil::createSampleImage(t, tile, 1);
    const QRect b = QtPaintUtil::getSampleImageBound(t);
    ASSERT_GT(tile.nx, 10);
    EXPECT_EQ(tile.x, b.left());
    EXPECT_EQ(tile.ny, b.height());
    // The oracle: QPainter drawing the same string into its own image.
    QImage oracle(b.width(), b.height(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the comparison reads alpha everywhere, so it must
    // start transparent.
    oracle.fill(0);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&oracle);
        p.setPen(Qt::blue);
        p.setFont(QtPaintUtil::createQFont(t.font));
        // Window and viewport together map the top-left of b to pixel (0, 0), so text laid out in
        // b's coordinates lands inside the image wherever b starts.
        p.setWindow(b);
        p.setViewport(oracle.rect());
        p.drawText(b, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Warp"));
    }
    int wrong = 0, inked = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // The oracle's rows run down and the tile's run up, so oracle row 0 is read from the
            // tile's last row, tile.y + height - 1. The coverage is in the low byte.
            const uint32_t got = mask->GetPixel(tile.x + x, tile.y + b.height() - 1 - y) & 0xFF;
            const uint32_t want = uint32_t(qAlpha(oracle.pixel(x, y)));
            wrong += got != want;
            inked += want > 128;
        }
    EXPECT_EQ(wrong, 0);
    // Two blank images would agree as well, so a real amount of ink is required.
    EXPECT_GT(inked, 100);
}

TEST(QtTextImages, ColourImagesArePremultiplied)
{
    ensureApp();
    // Half alpha tells the two forms apart: where a glyph covers a pixel fully, premultiplied red
    // is about 127, while straight red would be 255.
    const TextItemFields t = sample("O", PaintColor(1.f, 0.5f, 0.f, 0.5f));
    ilTile tile;
    kr::TempReference<ilSmartImage> image = QtPaintUtil::createSampleImage(t, tile, 4);
    int checked = 0;
    for (int y = tile.y; y < tile.y + tile.ny; ++y)
        for (int x = tile.x; x < tile.x + tile.nx; ++x) {
            const uint32_t p = image->GetPixel(x, y);
            const uint32_t a = p >> 24, r = p & 0xFF, g = (p >> 8) & 0xFF, bl = (p >> 16) & 0xFF;
            ASSERT_LE(r, a) << x << " " << y;  // red in the low byte, never above alpha
            ASSERT_LE(g, a);
            EXPECT_EQ(bl, 0u);
            // Only fully covered pixels reach this alpha; those on the glyph's edge have less. The
            // count below makes sure that some were found.
            if (a == 127 || a == 128) {
                EXPECT_NEAR(double(r), 127.0, 1.0);
                ++checked;
            }
        }
    EXPECT_GT(checked, 20);
}

TEST(QtTextImages, WithoutTextItemsThereIsNothingToRender)
{
    ilTile tile(1, 2, 0, 3, 4, 1);
    EXPECT_TRUE(QtPaintUtil::createSampleImage(static_cast<epKernel::Entity*>(nullptr), tile, 4).isNull());
}

TEST(TextHits, OnlyStrictlyInsideTheBoxCounts)
{
    // A box rotated by 90 degrees: baseline up the y axis.
    const krLinear::Point2 upright[4] = {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}};
    // The corners go round a box 20 wide and 10 high. (19.9, 9.9) is inside, while (20, 5) and (5,
    // 10) lie on its edges and so miss.
    const krLinear::Point2 flat[4] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
    struct Case {
        const krLinear::Point2* box;
        double x, y;
        bool on;
    } cases[] = {{flat, 5, 5, true},      {flat, 0, 5, false},   {flat, 20, 5, false}, {flat, 5, 10, false},
                 {flat, 19.9, 9.9, true}, {flat, 25, 5, false},  {upright, 0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(VectorTextUtil::isPointOnText(c.box, krLinear::Point2(c.x, c.y)), c.on) << c.x << " " << c.y;
    // The cast selects the entity overload, as a bare nullptr would fit the one taking corners
    // too.
    EXPECT_FALSE(VectorTextUtil::isPointOnText(static_cast<epKernel::Entity*>(nullptr), krLinear::Point2(5, 5)));
}

}  // namespace texttest


namespace texttest {

// A page holding one new vector layer. The constructor opens and ends its own transaction, so a
// test starts with the layer in place.
struct TextLayer : dmtest::PageDoc {
    kr::Reference<epIllustration::VectorLayer> layer;
    TextLayer()
    {
        // Each test builds its own TextLayer, but the types are registered once per process, and
        // before the first layer is created.
        static const bool done = [] {
            vctest::registerStrokeTypes();
            epCommonModel::registerConstraintTypes(dmtest::addIn());
            epIllustration::VectorLayer::registerType(dmtest::addIn());
            vctest::registerLayerOperatorTypes();
            return true;
        }();
        (void)done;
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        layer = epIllustration::VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    // The local reference is dropped on return, so the raw pointer relies on another owner keeping
    // the image alive.
    epIllustration::Image* image()
    {
        kr::Reference<epIllustration::Image> made = epIllustration::Image::create(layer.get(), 6);
        return made.get();
    }
    // Lists the blend's inputs by index, so a position in the result is the position in the blend.
    // The blend operator must exist.
    std::vector<epKernel::Entity*> inputs() const
    {
        epDC::DCOperator* blend = layer->getCurveBlendOp();
        std::vector<epKernel::Entity*> out;
        const int n = blend->getNumInputs(epIllustration::names::roleBlendInput());
        for (int i = 0; i < n; ++i)
            out.push_back(blend->getInputEntity(epDC::Role(epIllustration::names::roleBlendInput(), i, true)));
        return out;
    }
};

TEST(TextImages, RegisteringAppendsOrPutsFirstAndNeverTwice)
{
    TextLayer d;
    ASSERT_NE(d.layer->getCurveBlendOp(), nullptr);
    epIllustration::Image *a = d.image(), *b = d.image(), *c = d.image();
    // Counted first so that the checks hold whatever inputs a new layer's blend already has.
    const size_t before = d.inputs().size();
    ASSERT_TRUE(VectorTextUtil::registerTextImage(d.layer.get(), a, -1));
    // An index past the end appends, just as -1 does.
    ASSERT_TRUE(VectorTextUtil::registerTextImage(d.layer.get(), b, 99));
    std::vector<epKernel::Entity*> in = d.inputs();
    ASSERT_EQ(in.size(), before + 2);
    EXPECT_EQ(in[before], a);
    EXPECT_EQ(in[before + 1], b);
    ASSERT_TRUE(VectorTextUtil::registerTextImage(d.layer.get(), c, 0));
    // Registering a again moves it from its old place to the front: the order becomes a, c, then
    // the rest, with three inputs added and not four.
    ASSERT_TRUE(VectorTextUtil::registerTextImage(d.layer.get(), a, 0));
    in = d.inputs();
    ASSERT_EQ(in.size(), before + 3);
    EXPECT_EQ(in[0], a);
    EXPECT_EQ(in[1], c);
    EXPECT_EQ(std::count(in.begin(), in.end(), static_cast<epKernel::Entity*>(a)), 1);
    EXPECT_FALSE(VectorTextUtil::registerTextImage(nullptr, a, 0));
    EXPECT_FALSE(VectorTextUtil::registerTextImage(d.layer.get(), nullptr, 0));
}

}  // namespace texttest
