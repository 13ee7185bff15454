// Drawings of many entities onto a page: the import registers each layer's
// strokes and paints them once, together, so that the work of the open grows
// with its entities, not with their square; the pixels are those the strokes
// painted one at a time leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "BridgeRuntime.h"
#include "Kernel/Persistence/FileFilter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "TranslatorFilter.h"
#include "ktdb/KtDbDrawing.h"

namespace manyentities {

using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string u8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

// The program's built-in brushes: the strokes are painted with its pen, as
// the program paints them.
struct ManyEntities : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-many-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        brushes = Brushes::create();
        createBuiltInBrushes();
    }
    void TearDown() override
    {
        if (brushes)
            brushes->shutdown(false);
        epDWG::DWGFileTranslator().reset(nullptr);
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    // n circles of radius r on a grid `step` apart, overlapping where the
    // step is below 2 r.
    std::string circles(int n, double r, double step)
    {
        KtDbDatabase db;
        const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
        for (int i = 0; i < n; ++i) {
            auto* c = new KtDbCircle({step * (i % side), step * (i / side), 0}, {0, 0, 1}, r);
            c->setLayer(db.layerZeroId());
            KtDbObjectId id;
            db.appendToModelSpace(c, id);
        }
        const std::string path = dir + "/circles" + std::to_string(n) + ".dxf";
        EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
        return path;
    }
    // The drawing imported onto a new page of the page document, every
    // curve kept, as the open of a drawing made elsewhere imports it.
    static bool import(xtest::VectorPage& p, const std::string& path)
    {
        kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
        testing::internal::CaptureStdout();
        filter->getFileOptions(3, u16(path));
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        c->setIgnorePixelResolution(true);
        epKernel::Transaction* t = p.start("import");
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        p.end(t);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(done) << u8(c->getErrDescription());
        return done;
    }
    static std::vector<Layer*> vectorLayers(RootLayerGroup* root)
    {
        std::vector<Layer*> out;
        for (Layer* l : xtest::layersBottomFirst(root))
            if (l->isVectorLayer())
                out.push_back(l);
        return out;
    }
    static int strokesOf(RootLayerGroup* root)
    {
        int n = 0;
        for (Layer* l : vectorLayers(root)) {
            kr::vector<epKernel::Entity*> strokes;
            if (vectorLayerAllStrokes(l, strokes))
                n += static_cast<int>(strokes.size());
        }
        return n;
    }
    std::string dir;
    kr::Reference<Brushes> brushes;
};

// The page the open made last in the document.
RootLayerGroup* lastPage(xtest::VectorPage& p) { return p.doc->getRootLayerGroup(); }

// The case found opening in twenty seconds: 16,384 circles, each stroke
// looked at by the paints a few times, not once for every stroke before it
// (134 million looks).
TEST_F(ManyEntities, TheSixteenThousandCirclesAreEachLookedAtAFewTimes)
{
    if (!started())
        return;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    xtest::VectorPage p;
    const uint64_t before = RasterizeVectorStrokesOperator::strokesLookedAt();
    ASSERT_TRUE(import(p, std::string(data) + "/circles_16384_in_a_grid_opens_in_20_s.dxf"));
    const uint64_t looked = RasterizeVectorStrokesOperator::strokesLookedAt() - before;
    EXPECT_EQ(strokesOf(lastPage(p)), 16384);
    EXPECT_LE(looked, 4u * 16384u);
}

// The looks grow with the strokes: twice the circles, twice the looks.
TEST_F(ManyEntities, TheLooksGrowWithTheStrokes)
{
    if (!started())
        return;
    uint64_t looks[2] = {0, 0};
    const int sizes[2] = {1000, 2000};
    for (int k = 0; k < 2; ++k) {
        xtest::VectorPage p;
        const uint64_t before = RasterizeVectorStrokesOperator::strokesLookedAt();
        ASSERT_TRUE(import(p, circles(sizes[k], 1.0, 3.0)));
        looks[k] = RasterizeVectorStrokesOperator::strokesLookedAt() - before;
        EXPECT_EQ(strokesOf(lastPage(p)), sizes[k]);
        EXPECT_LE(looks[k], 4u * uint64_t(sizes[k])) << sizes[k] << " circles";
    }
    EXPECT_LE(looks[1], 2 * looks[0] + 16);
}

// The strokes painted together leave the pixels they leave painted one at
// a time as they come (the page's paint of each new stroke on top), with
// the program's pen, circles overlapping their neighbours.
TEST_F(ManyEntities, StrokesPaintedTogetherLeaveThePixelsOfOneAtATime)
{
    if (!started())
        return;
    const std::string path = circles(144, 3.0, 4.0);
    std::vector<std::vector<uint32_t>> pixels;
    for (bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "one at a time");
        xtest::VectorPage p;
        RootLayerGroup* made = nullptr;
        if (together) {
            ASSERT_TRUE(import(p, path));
            made = lastPage(p);
        } else {
            // The records made as the import makes them, imported without
            // a batch: each stroke is painted as it comes.
            epDWG::DWGCurveImporter importer(u16(path), true, {});
            kr::Reference<PageInfo> page;
            testing::internal::CaptureStdout();
            ASSERT_EQ(importer.getPageInfo(u16("Model"), page), Ostd::eOk);
            kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
            filter->getFileOptions(3, u16(path));
            ASSERT_TRUE(importer.updatePageInfo(page, filter->options.get(), -1.0));
            kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
            c->setIgnorePixelResolution(true);
            epKernel::Transaction* t = p.start("import");
            made = importCurves(p.doc.get(), p.view.get(), page.get(), c.get(), true, nullptr);
            ASSERT_NE(made, nullptr);
            p.end(t);
            testing::internal::GetCapturedStdout();
        }
        std::vector<Layer*> layers = vectorLayers(made);
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_EQ(strokesOf(made), 144);
        auto* v = VectorLayer::getAsVectorLayer(layers[0]);
        auto* r = RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
            v ? v->getRasterizeVectorStrokesOperator() : nullptr);
        ASSERT_NE(r, nullptr);
        Image* image = r->getOutputImage();
        ilSmartImage* smart = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
        ASSERT_NE(smart, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(illustrationCanvasSizeOf(p.doc.get(), w, h));
        std::vector<uint32_t> all;
        int inked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                all.push_back(smart->GetPixel(x, y));
                inked += (all.back() >> 24) != 0;
            }
        // The circles cover a good part of the page.
        EXPECT_GT(inked, w * h / 20) << w << " x " << h;
        pixels.push_back(std::move(all));
    }
    ASSERT_EQ(pixels[0].size(), pixels[1].size());
    size_t differ = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i)
        differ += pixels[0][i] != pixels[1][i];
    EXPECT_EQ(differ, 0u);
}

}  // namespace manyentities
