// A layer's pixels are its own whatever its folder's visibility: a layer in
// a hidden folder, saved, reopened and drawn by a window, is read whole by
// the export, shown whole when its folder is shown, and merged whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "DocumentModelTestUtil.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace hiddenpx {

// Over several pages of the paged images, the ink not on their grid.
constexpr int kWidth = 300, kHeight = 200;
constexpr int kX0 = 20, kY0 = 30, kX1 = 260, kY1 = 150;

// The ink at (x, y): opaque, of many colours; nothing outside its box.
uint32_t ink(int x, int y)
{
    if (x < kX0 || x >= kX1 || y < kY0 || y >= kY1)
        return 0;
    return 0xff000000u | 200u << 16 | uint32_t((y * 3) & 0xff) << 8 | uint32_t((x * 5) & 0xff);
}

std::vector<uint32_t> pixelsOf(ilWQMImage* image)
{
    std::vector<uint32_t> out;
    if (auto* pixels = ilSmartImage::As_ilSmartImage(image))
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(pixels->GetPixel(x, y));
    return out;
}

// Pixels of the canvas, row by row, that differ from the ink.
int offInk(const std::vector<uint32_t>& pixels)
{
    if (pixels.size() != size_t(kWidth) * size_t(kHeight))
        return kWidth * kHeight;
    int off = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            off += pixels[size_t(y) * kWidth + size_t(x)] != ink(x, y);
    return off;
}

int offInk(ilWQMImage* image) { return offInk(pixelsOf(image)); }

// The layer painted with the colour over the box from (x0, y0) to (x1, y1).
void paintBox(PaintLayer* layer, int x0, int y0, int x1, int y1, uint32_t (*colour)(int, int))
{
    Image* image = layer->getPaintImg();
    image->getWQMImage(false);
    image->transactWQMImage();
    auto* pixels = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels->SetPixelExp(x, y, colour(x, y));
    image->addDamageTile();
}

epKernel::Instance* named(RootLayerGroup* root, const std::string& name)
{
    for (epKernel::Instance* i : root->getChildren(false, true))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(i);
            item && dmtest::utf8(item->getDisplayName()) == name)
            return i;
    return nullptr;
}

LayerGroupItem* itemNamed(RootLayerGroup* root, const std::string& name)
{
    epKernel::Instance* i = named(root, name);
    return i ? LayerGroupItem::getLayerGroupItem(i) : nullptr;
}

// The layer's pixels as the export reads them: its chain over the whole
// canvas, rendered even where hidden.
int offInkExported(LayerGroupItem* item)
{
    LayerProcessingOperator* last = item ? item->getLastOperatorInChain() : nullptr;
    Image* output = item ? item->getEffectOutputImg() : nullptr;
    if (!last || !output)
        return -1;
    const IntRect rect = last->getOutputImageRect();
    const double zoom = last->getOutputImageZoomFactor();
    last->setOutputImageRectAndZoomFactor(IntRect{0, 0, kWidth, kHeight}, 1.0);
    item->forceImmediateRender(true, true);
    const int off = offInk(output->getWQMImage(false).get());
    last->setOutputImageRectAndZoomFactor(rect, zoom);
    return off;
}

std::vector<uint32_t> picture(const PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(view.width()) * size_t(view.height()))
             : std::vector<uint32_t>();
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// How the inked layer "Ink" sits under the hidden item "Hidden".
enum class Holder { Folder, MaskedLayer, FolderInFolder };

// A page as a person makes it in a window: a red layer, then the ink in a
// folder (a masked layer: the layer and a clear luminance mask in their
// folder; or a folder in the folder), which is hidden unless asked. The
// window has drawn the page at every step.
struct MadePage {
    dmtest::PageDoc d;
    PageView view{d.doc.get()};
    explicit MadePage(Holder holder, bool hide = true)
    {
        step([&] {
            d.doc->setSize(kWidth, kHeight);
            d.root->createDefaultLayers(true, false);
        });
        step([&] {
            PaintLayer* red = PaintLayer::getPaintLayer(d.root->getActiveLayer());
            red->setDisplayName(dmtest::wide("Red"), -1, true);
            paintBox(red, 10, 160, 290, 190, [](int, int) { return 0xff0000ffu; });
        });
        step([&] {
            LayerGroup* hidden = LayerGroup::getLayerGroup(d.root->createLayerFolder(-1));
            hidden->setDisplayName(dmtest::wide("Hidden"), -1, true);
            LayerGroup* in = hidden;
            if (holder == Holder::FolderInFolder) {
                in = LayerGroup::getLayerGroup(hidden->createLayerFolder(-1));
                in->setDisplayName(dmtest::wide("Inner"), -1, true);
            }
            PaintLayer* layer = PaintLayer::getPaintLayer(in->createPaintLayer(-1, eChannelModeColor));
            layer->setDisplayName(dmtest::wide("Ink"), -1, true);
            paintBox(layer, kX0, kY0, kX1, kY1, ink);
            if (holder == Holder::MaskedLayer) {
                LayerGroupItem* mask =
                    LayerGroupItem::getLayerGroupItem(hidden->createPaintLayer(-1, eChannelModeColor));
                mask->setDisplayName(dmtest::wide("Ink mask"), -1, true);
                // Clear shows all.
                mask->setBlendMode(eBlendLuminanceMask);
            }
        });
        if (hide)
            step([&] { itemNamed(d.root, "Hidden")->setVisibility(false); });
    }
    template <class F> void step(F f)
    {
        epKernel::Transaction* t = d.start("step");
        f();
        d.end(t);
        view.update();
    }
};

bool saveAs(epKernel::Document* doc, const std::string& path)
{
    doc->setFilename(dmtest::wide(path));
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    return doc->save(false, false);
}

// A page read back as the program opens it, in a window that draws it.
struct OpenedPage {
    dmtest::Reopened r;
    RootLayerGroup* root = nullptr;
    std::unique_ptr<PageView> view;
    kr::Reference<epKernel::OccurrenceRoot> occurrence;
    explicit OpenedPage(const std::string& path) : r(path)
    {
        if (!r.illustration)
            return;
        root = r.illustration->getRootLayerGroup();
        krString::IString damaged;
        EXPECT_TRUE(root->loadStoredPixels(damaged));
        root->rebuildOptimizer(true);
        occurrence = epKernel::OccurrenceRoot::create(nullptr);
        view = std::make_unique<PageView>(r.illustration);
        view->update();
    }
    ~OpenedPage() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    template <class F> void step(F f)
    {
        epKernel::Transaction* t =
            epKernel::startTransaction(occurrence.get(), krString::intern_dynamic(u"step"));
        f();
        epKernel::endTransaction(occurrence.get(), t);
        view->update();
    }
};

struct HolderCase {
    const char* what;
    Holder holder;
};

const HolderCase kHolders[] = {
    {"a hidden folder", Holder::Folder},
    {"a hidden masked layer", Holder::MaskedLayer},
    {"a folder in a hidden folder", Holder::FolderInFolder},
};

// What the same page gives that was never hidden, opened as the program
// opens it or in the session that made it: the window's picture and the
// folder merged.
struct NeverHidden {
    std::vector<uint32_t> shown, merged;
    NeverHidden(Holder holder, bool reopened)
    {
        dmtest::TempFolder dir;
        const std::string path = dir.path + "/shown.ils";
        auto take = [&](RootLayerGroup* root, const PageView& view, auto step) {
            shown = picture(view);
            epKernel::Instance* made = nullptr;
            step([&] { made = root->mergeGroup(named(root, "Hidden")); });
            if (PaintLayer* layer = PaintLayer::getPaintLayer(made))
                merged = pixelsOf(layer->getPaintImg()->getWQMImage(false).get());
        };
        MadePage page(holder, false);
        if (!reopened) {
            take(page.d.root, page.view, [&](auto f) { page.step(f); });
            return;
        }
        EXPECT_TRUE(saveAs(page.d.doc.get(), path));
        OpenedPage opened(path);
        if (opened.root)
            take(opened.root, *opened.view, [&](auto f) { opened.step(f); });
    }
};

} // namespace hiddenpx

using namespace hiddenpx;

// Saved hidden and opened: the export reads the ink whole, showing the
// folder shows what the page showed that was never hidden, and the folder
// merges to the ink, saved and opened again.
TEST(HiddenFolderPixels, ReopenedShownExportedAndMergedWhole)
{
    for (const HolderCase& c : kHolders) {
        SCOPED_TRACE(c.what);
        const NeverHidden want(c.holder, false);
        ASSERT_FALSE(want.shown.empty());
        dmtest::TempFolder dir;
        const std::string saved = dir.path + "/hidden.ils", merged = dir.path + "/merged.ils";
        {
            MadePage made(c.holder);
            EXPECT_EQ(offInkExported(itemNamed(made.d.root, "Ink")), 0);
            ASSERT_TRUE(saveAs(made.d.doc.get(), saved));
        }
        {
            OpenedPage opened(saved);
            ASSERT_NE(opened.root, nullptr);
            EXPECT_EQ(offInkExported(itemNamed(opened.root, "Ink")), 0) << "exported";
            opened.step([&] { itemNamed(opened.root, "Hidden")->setVisibility(true); });
            EXPECT_EQ(differing(picture(*opened.view), want.shown), 0) << "shown";
            epKernel::Instance* made = nullptr;
            opened.step([&] { made = opened.root->mergeGroup(named(opened.root, "Hidden")); });
            PaintLayer* flat = PaintLayer::getPaintLayer(made);
            ASSERT_NE(flat, nullptr);
            EXPECT_EQ(offInk(flat->getPaintImg()->getWQMImage(false).get()), 0) << "merged";
            EXPECT_EQ(differing(picture(*opened.view), want.shown), 0) << "shown merged";
            ASSERT_TRUE(saveAs(opened.r.doc.get(), merged));
        }
        OpenedPage again(merged);
        ASSERT_NE(again.root, nullptr);
        auto* layer = PaintLayer::getPaintLayer(named(again.root, "Hidden"));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(offInk(layer->getPaintImg()->getWQMImage(false).get()), 0) << "merged and reopened";
        EXPECT_EQ(differing(picture(*again.view), want.shown), 0) << "merged and reopened, shown";
    }
}

// In the same session: a layer made over the hidden folder draws the page
// afresh; the ink is still read whole, and the folder shown again shows
// and merges what it did.
TEST(HiddenFolderPixels, RedrawnWhileHiddenExportedShownAndMergedWhole)
{
    for (const HolderCase& c : kHolders) {
        SCOPED_TRACE(c.what);
        const NeverHidden want(c.holder, false);
        ASSERT_FALSE(want.shown.empty());
        MadePage made(c.holder);
        made.step([&] { made.d.root->createPaintLayer(-1, eChannelModeColor); });
        EXPECT_EQ(offInkExported(itemNamed(made.d.root, "Ink")), 0) << "exported";
        made.step([&] { itemNamed(made.d.root, "Hidden")->setVisibility(true); });
        EXPECT_EQ(offInkExported(itemNamed(made.d.root, "Ink")), 0) << "shown, exported";
        EXPECT_EQ(differing(picture(made.view), want.shown), 0) << "shown";
        epKernel::Instance* merged = nullptr;
        made.step([&] { merged = made.d.root->mergeGroup(named(made.d.root, "Hidden")); });
        PaintLayer* layer = PaintLayer::getPaintLayer(merged);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(offInk(layer->getPaintImg()->getWQMImage(false).get()), 0) << "merged";
    }
}

// A page never hidden, saved and opened as the program opens it, shows what
// it showed in the session that made it, and its folder merges to the ink:
// the clear mask of the masked layer lets the ink through whole.
TEST(HiddenFolderPixels, NeverHiddenShowsAndMergesAlikeOnceOpened)
{
    for (const HolderCase& c : kHolders) {
        SCOPED_TRACE(c.what);
        const NeverHidden made(c.holder, false), opened(c.holder, true);
        ASSERT_FALSE(made.shown.empty());
        EXPECT_EQ(differing(opened.shown, made.shown), 0) << "shown";
        EXPECT_EQ(offInk(made.merged), 0) << "merged as made";
        EXPECT_EQ(offInk(opened.merged), 0) << "merged once opened";
    }
}
