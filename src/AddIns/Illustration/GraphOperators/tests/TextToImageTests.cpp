// The text to image operator: a letter masked 0 on its strokes and 255
// around (against QPainter drawing the string, after the flip), invisible
// texts, colour-only changes that do not re-render, clean texts that
// change nothing, and the dirty state cleared after drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <QImage>
#include <QPainter>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::TextItemFields;
using epIllustration::TextToImageOperator;
using namespace optest;

namespace textimagetest {

// Runs the text to image operator on a text item whose fields the test keeps in a map, then
// inspects the pixels, the rendered tile and the dirty state. TextChain installs lookup services
// over that map and wires text and output to the operator; evaluate reads the fields through the
// services and resets dirty through them. Tests edit the fields between evaluations and set dirty
// by hand to say what kind of change it was. The GUI application must exist before fonts are used,
// so TextChain ensures it first.
void ensureApp() { optest::ensureGuiApp(); }

// Text items stand in as plain entities whose fields the test holds.
std::map<epKernel::Entity*, TextItemFields>& items()
{
    // One map for the whole process, because the service lambdas capture nothing and must find the
    // fields through this function. The TextItems destructor empties it between tests.
    static std::map<epKernel::Entity*, TextItemFields> m;
    return m;
}

// Installs the services for its lifetime and puts the former ones back in the destructor, which
// also runs when a failed ASSERT leaves a test early.
struct TextItems {
    epIllustration::TextItemServices saved;
    TextItems()
    {
        epIllustration::TextItemServices s;
        s.fields = [](epKernel::Entity* e, TextItemFields& out) {
            auto it = items().find(e);
            // An entity without an entry is reported as having no text fields.
            if (it == items().end())
                return false;
            // Hands out a copy: the operator changes the test's fields only through setDirty.
            out = it->second;
            return true;
        };
        s.setDirty = [](epKernel::Entity* e, int32_t dirty) {
            auto it = items().find(e);
            if (it == items().end())
                return false;
            it->second.dirty = dirty;
            return true;
        };
        // The setter returns the services it replaces, kept for the destructor.
        saved = epIllustration::setTextItemServices(s);
    }
    ~TextItems()
    {
        epIllustration::setTextItemServices(saved);
        items().clear();
    }
};

struct TextChain {
    // Declared before the document, so the services are in place before it is built and outlive it
    // when members are destroyed in reverse order.
    TextItems services;
    ChainDoc d;
    epKernel::Entity* text;
    Image* out;
    TextToImageOperator* op;
    explicit TextChain(int channels = 1)
    {
        ensureApp();
        text = epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), d.group.get(), 6).get();
        TextItemFields& f = items()[text];
        f.text.assign(1, 'o');  // GCC 12 -O3 warns falsely (-Wrestrict) on = "o"
        f.font.family = "DejaVu Sans";
        f.font.pixelSize = 60;
        f.font.colour = PaintColor(0.f, 0.f, 0.f, 1.f);
        f.width = 100;
        f.height = 80;
        f.translate = krLinear::Point2(20, 10);
        // As the tests use it: 1 asks for a new layout and rendering, 2 marks a change of colour
        // alone, 0 is clean.
        f.dirty = 1;
        // The one-channel prefill 0x80 is neither stroke (0) nor surround (255), so an untouched
        // pixel can be told from a drawn one.
        out = d.image(channels == 1 ? 0x80 : 0x11111111u, channels);
        op = TextToImageOperator::create(d.group.get(), 6).get();
        op->pushBackInput(epIllustration::names::roleTextToImageInputText(), text);
        op->pushBackOutput(epIllustration::names::roleTextToImageOutputImage(), out);
    }
    TextItemFields& fields() { return items()[text]; }
    // Keeps the low byte, which is the mask value in a one-channel image.
    uint32_t at(int x, int y) { return pixel(out, x, y) & 0xFF; }
};

TEST(TextImage, AVisibleLetterIsClearOnItsStrokesAndMaskedAround)
{
    TextChain c;
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_EQ(c.fields().dirty, 0);
    const ilTile t = c.op->getImageTiles().getUnionTile();
    const QRect b = epIllustration::QtPaintUtil::getSampleImageBound(c.fields());
    // The tile is the text's bound moved by the translation set in TextChain, 20 in x.
    EXPECT_EQ(t.x, b.left() + 20);
    EXPECT_EQ(t.nx, b.width());
    // The oracle: QPainter drawing the string; our rows run bottom-up.
    QImage oracle(b.width(), b.height(), QImage::Format_ARGB32);
    oracle.fill(0);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&oracle);
        p.setPen(Qt::black);
        p.setFont(epIllustration::QtPaintUtil::createQFont(c.fields().font));
        // Window and viewport have the same size, so this only shifts the bound's corner to the
        // image origin, without scaling.
        p.setWindow(b);
        p.setViewport(oracle.rect());
        p.drawText(b, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("o"));
    }
    int wrong = 0, ink = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // Full ink (alpha 255) becomes 0 and bare ground 255. Rows are mirrored: with a bound
            // 80 rows high, output row 0 is compared with oracle row 79.
            const int want = 255 - qAlpha(oracle.pixel(x, b.height() - 1 - y));
            const int got = int(c.at(t.x + x, t.y + y));
            wrong += std::abs(got - want) > 1;
            // Counts fully inked pixels, so that two blank images cannot pass as equal.
            ink += want == 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 50);
    // Outside the rendered tile, in the damaged area: 255.
    EXPECT_EQ(c.at(t.x - 1, t.y + 5), 0x80u);  // not damaged: untouched
}

TEST(TextImage, AnInvisibleTextMasksTheWholeDamagedArea)
{
    TextChain c;
    c.fields().visible = false;
    ASSERT_TRUE(c.op->evaluate(nullptr));
    const ilTile t = c.op->getImageTiles().getUnionTile();
    int notMasked = 0;
    for (int y = t.y; y < t.y + t.ny; ++y)
        for (int x = t.x; x < t.x + t.nx; ++x)
            notMasked += c.at(x, y) != 255u;
    EXPECT_EQ(notMasked, 0);
}

TEST(TextImage, AColourChangeDoesNotRenderAgain)
{
    TextChain c;
    ASSERT_TRUE(c.op->evaluate(nullptr));
    const ilTile first = c.op->getImageTiles().getUnionTile();
    std::vector<uint32_t> before;
    for (int x = first.x; x < first.x + first.nx; ++x)
        before.push_back(c.at(x, first.y + first.ny / 2));
    // The string changes too, though dirty claims colour alone: if the operator rendered again,
    // the wider letter would show in the tile and in the sampled row.
    c.fields().text.assign(1, 'W');
    c.fields().dirty = 2;
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_EQ(c.fields().dirty, 0);
    EXPECT_TRUE(sameTile(c.op->getImageTiles().getUnionTile(), first));
    for (int x = first.x; x < first.x + first.nx; ++x)
        EXPECT_EQ(c.at(x, first.y + first.ny / 2), before[size_t(x - first.x)]) << x;
    // A layout change renders the new string.
    c.fields().dirty = 1;
    // The same string, now marked as a layout change, must give another tile.
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_FALSE(sameTile(c.op->getImageTiles().getUnionTile(), first));
}

TEST(TextImage, ACleanTextChangesNothing)
{
    TextChain c;
    c.fields().dirty = 0;
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_TRUE(c.op->getImageTiles().isEmpty());
    EXPECT_TRUE(c.out->getExpandedDamageTile().isEmpty());
    // The prefill is still there, so nothing was drawn.
    EXPECT_EQ(c.at(30, 30), 0x80u);
}

TEST(TextImage, ColourOutputsGetTheColouredGlyphs)
{
    TextChain c(4);
    c.fields().font.colour = PaintColor(1.f, 0.f, 0.f, 1.f);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    const ilTile t = c.op->getImageTiles().getUnionTile();
    int red = 0, other = 0;
    for (int y = t.y; y < t.y + t.ny; ++y)
        for (int x = t.x; x < t.x + t.nx; ++x) {
            const uint32_t p = pixel(c.out, x, y);
            red += p == 0xFF0000FFu;
            // With premultiplied colour a fully clear pixel must be zero in all channels; any
            // colour left under zero alpha is counted here.
            other += (p >> 24) == 0 && p != 0u;
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
}

}  // namespace textimagetest
