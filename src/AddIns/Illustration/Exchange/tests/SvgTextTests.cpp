// Texts of vector layers in the SVG export, as rsvg-convert paints the file
// against the page's own drawing: every text the page draws is in the file
// as the outlines of its glyphs, where the page puts them and in its colour.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstdlib>
#include <string>

#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "ExchangeTestSupport.h"
#include "VectorPageFixture.h"

using namespace epIllustration;

namespace {

bool haveRsvg()
{
    static const bool have = std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
    return have;
}

void registerTextTypes()
{
    static const bool done = [] {
        vctest::offscreenApp();
        xtest::registerVectorTypes();
        vctest::registerContentTypes();
        epKernel::AddIn* a = dmtest::addIn();
        ColorSequenceType::registerType(a);
        FillInfo::registerType(a);
        TextFillInfo::registerType(a);
        TextToImageOperator::registerType(a);
        FillWarpOperator::registerType(a);
        return true;
    }();
    (void)done;
}

// A page of 200 by 100, no paper (shown on white), one vector layer.
struct TextPage : xtest::VectorPage {
    VectorLayer* layer = nullptr;
    TextPage()
    {
        registerTextTypes();
        epKernel::Transaction* t = start("layer");
        layer = VectorLayer::getAsVectorLayer(Layer::getLayer(xtest::VectorPage::layer("Words")));
        end(t);
    }
    // A DejaVu text of 40 pixels in the colour, in the box of its four
    // corners (the first its origin, the second along its baseline).
    VectorText* text(const char* s, const krLinear::Point2 (&box)[4], PaintColor colour)
    {
        epKernel::Transaction* t = start("text");
        kr::Reference<VectorText> made = VectorText::create(layer, 6);
        kr::Reference<FontInfo> font = FontInfo::create(layer, 6);
        font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
        font->setPixelSize(40);
        font->setColor(colour);
        made->setFontInfo(font);
        made->setString(krString::IString(s, krString::UTF8Encoding));
        made->setBoundingBox(box[0], box[1], box[2], box[3]);
        layer->registerText(made.get());
        end(t);
        return made.get();
    }
    // Dark (below half grey) pixels of the page as it draws itself, rows
    // from the top.
    QImage drawn()
    {
        LayerRaster r;
        DocumentLayerTree tree(doc.get(), nullptr);
        EXPECT_TRUE(tree.composite(r));
        QImage out(r.width, r.height, QImage::Format_ARGB32);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const uint8_t* p = r.at(x, r.height - 1 - y);
                out.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
            }
        return out;
    }
};

// The file as rsvg-convert paints it over white, one pixel a page pixel.
QImage rendered(const std::string& svg, const xtest::TempDir& dir)
{
    const std::string png = dir.file("rsvg.png");
    int status = 0;
    const std::string out =
        xtest::run("rsvg-convert -w 200 -h 100 -b white -o '" + png + "' '" + svg + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32);
}

bool dark(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 3 * 128; }

}  // namespace

// Upright, turned and two-line texts: the file's dark pixels are the
// page's, nearly to the pixel (the glyphs' edges are smoothed alike, not
// identically).
TEST(SvgTexts, EveryTextThePageDrawsIsInTheFileAsItsOutlines)
{
    if (!haveRsvg())
        GTEST_SKIP() << "rsvg-convert is missing";
    const struct {
        const char* what;
        const char* string;
        krLinear::Point2 box[4];
    } cases[] = {
        {"upright", "Quill", {{20, 20}, {180, 20}, {180, 80}, {20, 80}}},
        {"turned a quarter", "Ink", {{130, 5}, {130, 95}, {70, 95}, {70, 5}}},
        {"two lines", "Qu\nil", {{40, 2}, {160, 2}, {160, 98}, {40, 98}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TextPage page;
        page.text(k.string, k.box, PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
        const QImage want = page.drawn();
        int inked = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                inked += dark(want.pixel(x, y));
        ASSERT_GT(inked, 200) << "the page draws no text";

        xtest::TempDir dir;
        kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
        o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(u"AllLayers")},
                          {krString::CString("SvgDrawBoundBox"), krString::IString(u"false")}});
        const std::string svg = dir.file("words.svg");
        ASSERT_TRUE(writeSvgDocument(page.doc.get(), dmtest::wide(svg), o.get()));
        const QImage got = rendered(svg, dir);
        ASSERT_EQ(got.size(), want.size());
        // The page turns a text's picture on whole pixels: a pixel apart
        // where it is turned.
        int both = 0, apart = INT_MAX;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int common = 0, differ = 0;
                for (int y = 1; y + 1 < got.height(); ++y)
                    for (int x = 1; x + 1 < got.width(); ++x) {
                        const bool a = dark(want.pixel(x, y)), b = dark(got.pixel(x + dx, y + dy));
                        common += a && b;
                        differ += a != b;
                    }
                if (differ < apart) {
                    apart = differ;
                    both = common;
                }
            }
        EXPECT_GT(both, inked * 85 / 100) << "dark on the page " << inked << ", in the file too " << both;
        EXPECT_LT(apart, inked * 15 / 100) << "dark on the page " << inked << ", apart " << apart;
    }
}

// A coloured text keeps its colour; a hidden one is not in the file.
TEST(SvgTexts, ATextKeepsItsColourAndAHiddenTextStaysOut)
{
    if (!haveRsvg())
        GTEST_SKIP() << "rsvg-convert is missing";
    TextPage page;
    const krLinear::Point2 box[4] = {{20, 20}, {180, 20}, {180, 80}, {20, 80}};
    VectorText* text = page.text("Wash", box, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    xtest::TempDir dir;
    kr::Reference<SvgExportOptions> o = SvgExportOptions::create();
    o->setAttributes({{krString::CString("SvgLayerSource"), krString::IString(u"AllLayers")},
                      {krString::CString("SvgDrawBoundBox"), krString::IString(u"false")}});
    const std::string svg = dir.file("blue.svg");
    ASSERT_TRUE(writeSvgDocument(page.doc.get(), dmtest::wide(svg), o.get()));
    const QImage got = rendered(svg, dir);
    int blue = 0, other = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb c = got.pixel(x, y);
            if (qBlue(c) > 200 && qRed(c) < 40 && qGreen(c) < 40)
                ++blue;
            else if (qRed(c) < 200 || qBlue(c) < 200)
                other += qBlue(c) < 200;
        }
    EXPECT_GT(blue, 200);
    EXPECT_EQ(other, 0) << "ink in another colour";

    epKernel::Transaction* t = page.start("hide");
    text->setVisibility(false);
    text->update();
    page.end(t);
    const std::string hidden = dir.file("hidden.svg");
    ASSERT_TRUE(writeSvgDocument(page.doc.get(), dmtest::wide(hidden), o.get()));
    const QImage none = rendered(hidden, dir);
    int inked = 0;
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x)
            inked += none.pixel(x, y) != qRgba(255, 255, 255, 255);
    EXPECT_EQ(inked, 0);
}
