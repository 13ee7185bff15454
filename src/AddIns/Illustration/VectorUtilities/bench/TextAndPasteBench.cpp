// A 1,000-character text: its mask as the text utilities render it beside
// QTextLayout laying out and QPainter drawing the same string, and its
// outline curves beside FreeType decomposing the same glyph outlines.
// Pasting 1,000 strokes from one vector layer into another.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorConnections.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace {

// Times rendering a text mask, extracting glyph outlines and pasting strokes between layers. The
// mask and outline benchmarks share one 1,000-character string and one pixel size, while the paste
// benchmark works on a page of its own. The benchmarks that go through Qt or the text utilities
// call ensureApp before anything else, because Qt's font code needs a living QGuiApplication. The
// FreeType one opens the font file directly and reports an error when it cannot.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 20;

void ensureApp()
{
    // The static makes repeated calls cheap and keeps the application alive between benchmarks.
    // The platform is set before construction, which is when Qt picks its plugin; the final 0
    // leaves a value already in the environment alone.
    static std::unique_ptr<QGuiApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so these are
        // static; plain locals would dangle once the lambda returns.
        static int argc = 1;
        static char name[] = "textbench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// 1,000 characters of words and spaces.
const std::string& thousand()
{
    static const std::string s = [] {
        const std::string words = "The quick brown fox jumps over the lazy dog 0123456789 ";
        std::string out;
        // The phrase has 55 characters, so the loop stops at 19 copies, 1045 characters, and
        // resize trims that to 1000. The text is plain ASCII, so bytes and characters agree, which
        // the byte-wise FreeType loop relies on.
        while (out.size() < 1000)
            out += words;
        out.resize(1000);
        return out;
    }();
    return s;
}

epIllustration::TextItemFields textFields()
{
    epIllustration::TextItemFields f;
    f.text = thousand();
    f.font.family = "DejaVu Sans";
    f.font.pixelSize = kPixels;
    f.font.colour = PaintColor(0.f, 0.f, 0.f, 1.f);
    // The box allows 20 units per character on average, equal to the font's pixel size. Corners 1
    // to 3 repeat the same width and height, with corner 0 left at its default.
    f.width = 20000;
    f.height = 40;
    f.corners[1] = krLinear::Point2(20000, 0);
    f.corners[2] = krLinear::Point2(20000, 40);
    f.corners[3] = krLinear::Point2(0, 40);
    return f;
}

void BM_TextMask_Ours(benchmark::State& state)
{
    ensureApp();
    const epIllustration::TextItemFields f = textFields();
    for (auto _ : state) {
        ilTile tile;
        kr::TempReference<ilSmartImage> mask = epIllustration::QtPaintUtil::createSampleImage(f, tile, 1);
        benchmark::DoNotOptimize(mask.get());
    }
}
BENCHMARK(BM_TextMask_Ours)->Unit(benchmark::kMillisecond);

// The same string laid out by QTextLayout and drawn by QPainter into an
// image of its bounds.
void BM_TextMask_QTextLayout(benchmark::State& state)
{
    ensureApp();
    QFont font("DejaVu Sans");
    font.setPixelSize(kPixels);
    const QString text = QString::fromStdString(thousand());
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Only one line is created, so its width must hold the whole string; with a narrow width
        // the remaining text would not be laid out.
        line.setLineWidth(1e6);
        layout.endLayout();
        const QRectF bounds = layout.boundingRect();
        // The cast truncates, so the added 1 keeps a fractional last column or row: a width of
        // 100.4 gives 101. The fill is needed because a new QImage has undefined pixels.
        QImage image(int(bounds.width()) + 1, int(bounds.height()) + 1, QImage::Format_ARGB32);
        image.fill(0);
        QPainter painter(&image);
        layout.draw(&painter, QPointF(0, 0));
        // Painting is finished before the pixels are read.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_TextMask_QTextLayout)->Unit(benchmark::kMillisecond);

void BM_TextOutline_Ours(benchmark::State& state)
{
    ensureApp();
    const epIllustration::TextItemFields f = textFields();
    size_t contours = 0;
    for (auto _ : state) {
        auto outline = epIllustration::TextToVectorFillOperator::getTextOutline(f);
        contours = outline.size();
        benchmark::DoNotOptimize(outline.data());
    }
    state.counters["contours"] = double(contours);
}
BENCHMARK(BM_TextOutline_Ours)->Unit(benchmark::kMillisecond);

// FreeType loads each character's glyph outline at the same pixel size and
// walks it (moves, lines, conics, cubics), as the outline curves need.
void BM_TextOutline_FreeType(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType returns 0 for success. The short circuit matters: the face is opened only once the
    // library has been initialised.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFontFile, 0, &face)) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    // Tally handed to the callbacks as their user pointer. Summing x gives the walk a result that
    // depends on each visited end point, so it cannot be optimised away; moves add to x but are
    // not counted as segments.
    struct Count {
        size_t segments = 0;
        long x = 0;
    };
    // Zeroed shift and delta pass the coordinates through unchanged. Each callback returns 0
    // because any other value would abort the walk.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        static_cast<Count*>(u)->x += to->x;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        ++static_cast<Count*>(u)->segments;
        static_cast<Count*>(u)->x += to->x;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector*, const FT_Vector* to, void* u) {
        ++static_cast<Count*>(u)->segments;
        static_cast<Count*>(u)->x += to->x;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
        ++static_cast<Count*>(u)->segments;
        static_cast<Count*>(u)->x += to->x;
        return 0;
    };
    const std::string& text = thousand();
    Count count;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one walk of the text however many iterations
        // run.
        count = Count();
        for (char c : text) {
            // The cast to unsigned char stops a negative char from turning into a huge character
            // code. Loading overwrites the face's single glyph slot, so each outline is walked
            // before the next character is loaded; a character that fails to load is skipped.
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_NO_BITMAP))
                continue;
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &count);
        }
        benchmark::DoNotOptimize(count.x);
    }
    state.counters["segments"] = double(count.segments);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_TextOutline_FreeType)->Unit(benchmark::kMillisecond);

// A page whose source layer holds 1,000 short strokes.
struct PastePage {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    epIllustration::VectorLayer* source = nullptr;
    PastePage()
    {
        benchlayers::startAddIn();
        epIllustration::connectVectorServices();
        epIllustration::connectVectorTextUtilServices();
        doc = epIllustration::Illustration::create(2);
        view = epKernel::OccurrenceRoot::create(nullptr);
        epKernel::Transaction* t = epKernel::startTransaction(view.get(), krString::intern_dynamic(
                                                                              krString::IString("strokes", krString::UTF8Encoding)));
        doc->setSize(2048, 2048);
        source = epIllustration::VectorLayer::getVectorLayer(doc->getRootLayerGroup()->createVectorLayer(-1, 1));
        for (int i = 0; i < 1000; ++i) {
            kr::vector<krLinear::Point2> points;
            // Strokes sit 100 to a row on a 20 by 40 grid; the second division is an integer one.
            // Stroke 999 starts at (1980, 360). Each is 15 wide and 7.5 high, so none touch and
            // all fit the 2048 page.
            const double x = 20.0 * (i % 100), y = 40.0 * (i / 100);
            for (int k = 0; k < 16; ++k)
                points.push_back(krLinear::Point2(x + k, y + 0.5 * k));
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a(
                epIllustration::BuiltInVectorStrokeAttribute::create(source, 3).get());
            epIllustration::KCurveUtil::createKCurveStroke(source, points, a.get(), false);
        }
        epKernel::endTransaction(view.get(), t);
    }
};

void BM_Paste1000Strokes(benchmark::State& state)
{
    // Static, so the 1,000 source strokes are built once and stay outside the timed loop.
    static PastePage page;
    epIllustration::ItemCopiedData data;
    epIllustration::VectorCopyPasteHelper(page.source, nullptr).copySrcContentToData(data);
    for (auto _ : state) {
        // Opening the transaction, creating a fresh layer and copying the data are kept out of the
        // time; only pasteFromData is measured.
        state.PauseTiming();
        epKernel::Transaction* t = epKernel::startTransaction(
            page.view.get(), krString::intern_dynamic(krString::IString("paste", krString::UTF8Encoding)));
        epIllustration::VectorLayer* destination =
            epIllustration::VectorLayer::getVectorLayer(page.doc->getRootLayerGroup()->createVectorLayer(-1, 1));
        // Pasting records the pasted curves in the data it is given, so each pass gets its own
        // copy and starts from the same state.
        epIllustration::ItemCopiedData copy = data;
        state.ResumeTiming();
        epIllustration::VectorCopyPasteHelper(page.source, destination).pasteFromData(copy);
        state.PauseTiming();
        epKernel::endTransaction(page.view.get(), t);
        state.ResumeTiming();
    }
}
// Every pass leaves another layer of strokes in the shared page. The fixed count bounds that
// growth at five layers, 5,000 strokes.
BENCHMARK(BM_Paste1000Strokes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
