// Merging layers into one paint layer and folders into their composite:
// pixels against pixman's operators, what is kept and what goes, undo.
#include <gtest/gtest.h>

#include <pixman.h>

#include <cstdlib>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace layermerge {

using editedpage::Page;
using editedpage::rgba;

// Premultiplied words across the page: colour and alpha vary with x and y.
uint32_t upperAt(int x, int y)
{
    const unsigned a = 40 + 27 * ((x + 2 * y) % 8);
    return rgba(a * (x % 4) / 3, a * ((y + 1) % 3) / 2, a / 2, a);
}
uint32_t lowerAt(int x, int y)
{
    const unsigned a = 255 - 31 * ((3 * x + y) % 7);
    return rgba(a / 3, a * (x % 5) / 4, a * (y % 2), a);
}

std::vector<std::tuple<int, int, uint32_t>> pixelsOf(uint32_t (*f)(int, int))
{
    std::vector<std::tuple<int, int, uint32_t>> out;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            out.emplace_back(x, y, f(x, y));
    return out;
}

// pixman's operator on one pixel; the words' byte order is its a8b8g8r8.
uint32_t pixman(pixman_op_t op, uint32_t src, uint32_t dst)
{
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, 1, 1, &src, 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, 1, 1, &dst, 4);
    pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dst;
}

// Within the rounding of the blend kernels: one step for the plain pairs,
// two for the blend modes (as the compositor against pixman).
::testing::AssertionResult near(uint32_t got, uint32_t want, int steps = 1)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > steps)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    return ::testing::AssertionSuccess();
}

PaintLayer* paintOf(epKernel::Instance* instance) { return PaintLayer::getPaintLayer(instance); }

int channelsOfPixels(epKernel::Instance* instance)
{
    kr::TempReference<ilWQMImage> pixels = paintOf(instance)->getPaintImg()->getWQMImage(false);
    return pixels.isNull() ? 0 : pixels->getCsize();
}

}  // namespace layermerge



TEST(LayerMerging, TwoNormalLayersGiveTheUpperOverTheLower)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    p.paint(f, "Under");
    epKernel::Instance* lower = p.paint(f, "Lower", layermerge::pixelsOf(layermerge::lowerAt));
    epKernel::Instance* upper = p.paint(f, "Upper", layermerge::pixelsOf(layermerge::upperAt));
    p.paint(f, "Over");
    p.edit([&] { layermerge::paintOf(upper)->setOpacity(1.0); });
    const int order = f->getOrderValue(lower);
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, lower); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(f->getOrderValue(merged), order);
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 3);
    EXPECT_EQ(f->getHotItem(), merged);
    EXPECT_EQ(p.root->getActiveLayer(), merged);
    PaintLayer* layer = layermerge::paintOf(merged);
    EXPECT_EQ(layer->getBlendMode(), eBlendNormal);
    EXPECT_EQ(layer->getOpacity(), 1.0);
    EXPECT_TRUE(layer->getVisibility());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_TRUE(layermerge::near(editedpage::Page::pixel(merged, x, y),
                                         layermerge::pixman(PIXMAN_OP_OVER, layermerge::upperAt(x, y),
                                                            layermerge::lowerAt(x, y))))
                << x << ", " << y;
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(editedpage::Page::names(f), (std::vector<std::string>{"Over", "Upper", "Lower", "Under"}));
    EXPECT_EQ(editedpage::Page::pixel(f->getChildren(false, false)[1], 3, 2), layermerge::upperAt(3, 2));
}

TEST(LayerMerging, MergeDownKeepsTheLowerModeButNotTheMaskModes)
{
    struct Case {
        int32_t lowerMode;
        bool keep;
        int32_t want;
    };
    const Case cases[] = {{5, true, 5}, {14, true, 0}, {15, true, 0}, {5, false, 0}};
    for (const Case& c : cases) {
        editedpage::Page p;
        LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
        epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 200)}});
        epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(100, 0, 0, 255)}});
        p.edit([&] { layermerge::paintOf(lower)->setBlendMode(c.lowerMode); });
        epKernel::Instance* merged = nullptr;
        p.edit([&] { merged = f->mergeLayers({upper, lower}, c.keep, nullptr); });
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(layermerge::paintOf(merged)->getBlendMode(), c.want) << c.lowerMode << c.keep;
    }
}

TEST(LayerMerging, MultiplyLayerMatchesPixmanMultiply)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* lower = p.paint(f, "Lower", layermerge::pixelsOf(layermerge::lowerAt));
    epKernel::Instance* upper = p.paint(f, "Upper", layermerge::pixelsOf(layermerge::upperAt));
    p.edit([&] { layermerge::paintOf(upper)->setBlendMode(2); });
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_TRUE(layermerge::near(editedpage::Page::pixel(merged, x, y),
                                         layermerge::pixman(PIXMAN_OP_MULTIPLY, layermerge::upperAt(x, y),
                                                            layermerge::lowerAt(x, y)),
                                         2))
                << x << ", " << y;
}

TEST(LayerMerging, HiddenListedLayerIsCompositedAndLeavesNoRecord)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
    epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(100, 0, 0, 255)}});
    p.edit([&] { layermerge::paintOf(upper)->setVisibility(false); });
    kr::Reference<LayerGroupItem> hidden(layermerge::paintOf(upper));
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(editedpage::Page::pixel(merged, 2, 1), editedpage::rgba(100, 0, 0, 255));
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), editedpage::rgba(0, 0, 200, 255));
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 1);
    EXPECT_FALSE(hidden->getVisibility());
    ASSERT_TRUE(p.undo());
    EXPECT_FALSE(hidden->getVisibility());
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 2);
}

TEST(LayerMerging, OnlyWhatWasCompositedGoes)
{
    editedpage::Page p;
    epKernel::Instance* hiddenFolder = p.folder(p.root, "Hidden");
    epKernel::Instance* under = p.paint(editedpage::Page::asFolder(hiddenFolder), "UnderHidden", {{5, 5, editedpage::rgba(0, 90, 0, 255)}});
    p.edit([&] { editedpage::Page::asFolder(hiddenFolder)->setVisibility(false); });
    epKernel::Instance* a = p.paint(p.root, "A", {{1, 1, editedpage::rgba(200, 0, 0, 255)}});
    epKernel::Instance* b = p.paint(p.root, "B", {{2, 1, editedpage::rgba(0, 0, 200, 255)}});
    epKernel::Instance* background = p.root->getBackgroundInstance();
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = p.root->mergeLayers({b, a, under, background}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    // The layer under the hidden folder and the background were not laid
    // into the merged pixels: they stay where they were.
    EXPECT_EQ(under->getMembership(), editedpage::Page::asFolder(hiddenFolder));
    EXPECT_EQ(editedpage::Page::pixel(under, 5, 5), editedpage::rgba(0, 90, 0, 255));
    EXPECT_EQ(editedpage::Page::pixel(merged, 5, 5), 0u);
    EXPECT_EQ(p.root->getBackgroundInstance(), background);
    EXPECT_EQ(background->getMembership(), p.root);
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), editedpage::rgba(200, 0, 0, 255));
    EXPECT_EQ(editedpage::Page::pixel(merged, 2, 1), editedpage::rgba(0, 0, 200, 255));
    EXPECT_EQ(a->getMembership(), nullptr);
    EXPECT_EQ(b->getMembership(), nullptr);
}

TEST(LayerMerging, EmptyListAnswersNull)
{
    editedpage::Page p;
    const int before = p.root->hasNumOfLayerGroupItem();
    epKernel::Instance* merged = p.root->getBackgroundInstance();
    p.edit([&] { merged = p.root->mergeLayers({}, false, nullptr); });
    EXPECT_EQ(merged, nullptr);
    EXPECT_EQ(p.root->mergeToPaintLayer({}, false, nullptr), nullptr);
    EXPECT_EQ(p.root->mergeToVectorLayer({}, false, nullptr), nullptr);
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before);
}

TEST(LayerMerging, IntoTheMaskFolderGivesAMaskImage)
{
    editedpage::Page p;
    LayerGroup* mask = editedpage::Page::asFolder(p.root->getFrisketInstance());
    ASSERT_NE(mask, nullptr);
    epKernel::Instance* lower = p.paint(mask, "M1", {{1, 1, 200u}});
    epKernel::Instance* upper = p.paint(mask, "M2", {{2, 1, 255u}});
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = mask->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->getMembership(), mask);
    EXPECT_EQ(layermerge::channelsOfPixels(merged), 1);
}

TEST(LayerMerging, CanvasCutsTheMergeButNotTheFolderFlattening)
{
    for (bool asGroup : {false, true}) {
        editedpage::Page p;
        epKernel::Instance* folder = p.folder(p.root, "F");
        LayerGroup* f = editedpage::Page::asFolder(folder);
        epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
        epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(90, 0, 0, 255)}, {20, 3, editedpage::rgba(0, 70, 0, 255)}});
        epKernel::Instance* merged = nullptr;
        p.edit([&] {
            merged = asGroup ? p.root->mergeGroup(folder) : f->mergeLayers({upper, lower}, false, nullptr);
        });
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(editedpage::Page::pixel(merged, 2, 1), editedpage::rgba(90, 0, 0, 255)) << asGroup;
        EXPECT_EQ(editedpage::Page::pixel(merged, 20, 3), asGroup ? editedpage::rgba(0, 70, 0, 255) : 0u) << asGroup;
    }
}

TEST(LayerMerging, FolderFlattensWithItsModeAndName)
{
    editedpage::Page p;
    epKernel::Instance* folder = p.folder(p.root, "Shade 4");
    LayerGroup* f = editedpage::Page::asFolder(folder);
    p.paint(f, "Inside", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
    p.edit([&] { f->setBlendMode(eBlendInverseLuminanceMask); });
    const int order = p.root->getOrderValue(folder);
    kr::Reference<LayerGroup> held(f);
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = p.root->mergeGroup(folder); });
    ASSERT_NE(merged, nullptr);
    PaintLayer* layer = layermerge::paintOf(merged);
    EXPECT_EQ(layer->getBlendMode(), eBlendInverseLuminanceMask);
    EXPECT_EQ(editedpage::Page::name(merged), "Shade 4");
    EXPECT_EQ(p.root->getOrderValue(merged), order);
    EXPECT_EQ(p.root->getHotItem(), merged);
    EXPECT_EQ(folder->getMembership(), nullptr);
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), editedpage::rgba(0, 0, 200, 255));
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.root->getOrderValue(p.root->getChildren(false, false)[0]), order);
    EXPECT_EQ(editedpage::Page::names(held.get()), (std::vector<std::string>{"Inside"}));
}

TEST(LayerMerging, FlatteningALayerAnswersNullAndChangesNothing)
{
    editedpage::Page p;
    epKernel::Instance* a = p.paint(p.root, "A");
    const int before = p.root->hasNumOfLayerGroupItem();
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = p.root->mergeGroup(a); });
    EXPECT_EQ(merged, nullptr);
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before);
    EXPECT_EQ(a->getMembership(), p.root);
}

TEST(LayerMerging, AllowedLists)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* a = p.paint(f, "A");
    epKernel::Instance* b = p.paint(f, "B");
    epKernel::Instance* locked = p.paint(f, "Locked");
    epKernel::Instance* hidden = p.paint(f, "Hidden");
    epKernel::Instance* folder = p.folder(f, "Sub");
    p.edit([&] {
        layermerge::paintOf(locked)->setLockState(true);
        layermerge::paintOf(hidden)->setVisibility(false);
    });
    struct Case {
        std::vector<epKernel::Instance*> list;
        bool allowed;
    };
    const Case cases[] = {{{a, b}, true}, {{a}, false}, {{a, locked}, false}, {{a, hidden}, false}, {{a, folder}, false}};
    for (const Case& c : cases) {
        kr::vector<epKernel::Instance*> list;
        for (epKernel::Instance* instance : c.list)
            list.push_back(instance);
        EXPECT_EQ(LayerGroup::allowMerge(list), c.allowed) << c.list.size();
    }
}

// The inverse luminance mask keeps the lower pixels under its dark ones and
// clears the rest of the merged image, beyond its own content too.
TEST(LayerMerging, InverseLuminanceLayerClearsAllButUnderItsDarkPixels)
{
    editedpage::Page p;
    p.edit([&] { p.doc->setSize(512, 8); });
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    const uint32_t blue = editedpage::rgba(0, 0, 200, 255);
    epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, blue}, {2, 1, blue}, {400, 6, blue}});
    epKernel::Instance* upper =
        p.paint(f, "Upper", {{1, 1, editedpage::rgba(255, 255, 255, 255)}, {2, 1, editedpage::rgba(0, 0, 0, 255)}});
    p.edit([&] { layermerge::paintOf(upper)->setBlendMode(eBlendInverseLuminanceMask); });
    ASSERT_EQ(editedpage::Page::pixel(lower, 400, 6), blue);
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(layermerge::near(editedpage::Page::pixel(merged, 2, 1), blue));
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), 0u);
    EXPECT_EQ(editedpage::Page::pixel(merged, 400, 6), 0u);
}

TEST(LayerMerging, MergedLayerHasNoEffects)
{
    editedpage::Page p;
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
    epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(100, 0, 0, 255)}});
    for (epKernel::Instance* listed : {upper, lower}) {
        EffectOperator* effects = layermerge::paintOf(listed)->getEffectOperator();
        ASSERT_NE(effects, nullptr);
        p.edit([&] { effects->getFilters()[EffectOperator::kShadow]->setEnabled(true); });
        ASSERT_EQ(effects->getEnabledFilters().size(), 1u);
    }
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, true, nullptr); });
    ASSERT_NE(merged, nullptr);
    EffectOperator* effects = layermerge::paintOf(merged)->getEffectOperator();
    ASSERT_NE(effects, nullptr);
    EXPECT_TRUE(effects->getEnabledFilters().empty());
}
