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
    // Alpha runs from 40 to 229 in steps of 27, and each colour is alpha times a fraction of at
    // most 1, so the word is validly premultiplied. At (3, 2) the remainder is 7: alpha is 229,
    // red 229, green 0 and blue 114.
    const unsigned a = 40 + 27 * ((x + 2 * y) % 8);
    return rgba(a * (x % 4) / 3, a * ((y + 1) % 3) / 2, a / 2, a);
}
uint32_t lowerAt(int x, int y)
{
    // Alpha runs down from 255 to 69 in steps of 31, opaque where 3x + y divides by 7. At (2, 0)
    // the remainder is 6 and alpha is 69. Since it never reaches 0, the lower layer shows at every
    // pixel tested.
    const unsigned a = 255 - 31 * ((3 * x + y) % 7);
    return rgba(a / 3, a * (x % 5) / 4, a * (y % 2), a);
}

// Lists the 16 by 8 pixels of the pattern in the form that the page's paint helper takes, so the
// same function supplies both the painted pixels and the expected ones.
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
    // The two parameters are copies and serve directly as the bits of 1 by 1 images with a stride
    // of 4 bytes. pixman writes its result into dst and does not take ownership of the bits, so
    // dst can be returned after both images are released.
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
    // Compares the words byte by byte, since a difference of one in a high byte would be huge in
    // the whole word. The bytes become int before the subtraction, which would otherwise wrap.
    // 0x80 against 0x82 fails with one step and passes with two.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > steps)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    return ::testing::AssertionSuccess();
}

PaintLayer* paintOf(epKernel::Instance* instance) { return PaintLayer::getPaintLayer(instance); }

int channelsOfPixels(epKernel::Instance* instance)
{
    // A layer without pixels gives 0, so a caller that expects one channel fails on a comparison
    // and not on a null pointer.
    kr::TempReference<ilWQMImage> pixels = paintOf(instance)->getPaintImg()->getWQMImage(false);
    return pixels.isNull() ? 0 : pixels->getCsize();
}

}  // namespace layermerge



TEST(LayerMerging, TwoNormalLayersGiveTheUpperOverTheLower)
{
    editedpage::Page p;
    // Each helper call puts its layer on top. The folder holds Under, Lower, Upper and Over from
    // the bottom, so the merged pair has a neighbour on both sides and a wrong position would
    // show.
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    p.paint(f, "Under");
    epKernel::Instance* lower = p.paint(f, "Lower", layermerge::pixelsOf(layermerge::lowerAt));
    epKernel::Instance* upper = p.paint(f, "Upper", layermerge::pixelsOf(layermerge::upperAt));
    p.paint(f, "Over");
    p.edit([&] { layermerge::paintOf(upper)->setOpacity(1.0); });
    // Read before the merge, while lower is still in the folder: Under has 0, so this is 1. The
    // merged layer must take that place.
    const int order = f->getOrderValue(lower);
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, lower); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(f->getOrderValue(merged), order);
    // Two of the four layers are replaced by one, which leaves three.
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 3);
    EXPECT_EQ(f->getHotItem(), merged);
    // The merged layer becomes hot in its folder and active for the page as well, so later
    // commands act on it and not on a layer that is gone.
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
    // The merge is a single undo step. The list reads top first, so index 1 is Upper, and its
    // pixel is compared exactly because undo must bring back the painted words and not a rounded
    // result.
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
    // Mode 5 survives when the mode is to be kept, and turns to 0 when it is not. Modes 14 and 15
    // turn to 0 even with keep set, since the merged pixels already contain what the mask did.
    const Case cases[] = {{5, true, 5}, {14, true, 0}, {15, true, 0}, {5, false, 0}};
    for (const Case& c : cases) {
        editedpage::Page p;
        LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
        epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 200)}});
        epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(100, 0, 0, 255)}});
        p.edit([&] { layermerge::paintOf(lower)->setBlendMode(c.lowerMode); });
        epKernel::Instance* merged = nullptr;
        // The list is given top first and the mode that may be kept is that of lower, its last
        // entry.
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
    // Mode 2 is set on the upper layer only, and the merged pixels are held against pixman's
    // multiply of the same two patterns.
    p.edit([&] { layermerge::paintOf(upper)->setBlendMode(2); });
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    // Two steps of tolerance per byte are allowed here, against one for the plain over.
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
    // Keeps the layer object alive after the merge has taken it out of the folder, so that its
    // visibility can still be read there and again after undo.
    kr::Reference<LayerGroupItem> hidden(layermerge::paintOf(upper));
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    // The red pixel comes from the hidden layer: being listed directly is enough to be composited,
    // whatever the layer's own visibility says.
    EXPECT_EQ(editedpage::Page::pixel(merged, 2, 1), editedpage::rgba(100, 0, 0, 255));
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), editedpage::rgba(0, 0, 200, 255));
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 1);
    // The layer's flag must read as hidden after the merge and after undo too, so compositing it
    // may leave no trace of having shown it.
    EXPECT_FALSE(hidden->getVisibility());
    ASSERT_TRUE(p.undo());
    EXPECT_FALSE(hidden->getVisibility());
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 2);
}

TEST(LayerMerging, OnlyWhatWasCompositedGoes)
{
    editedpage::Page p;
    epKernel::Instance* hiddenFolder = p.folder(p.root, "Hidden");
    // The pixel at (5, 5) is painted in this layer alone, so a value other than 0 there in the
    // merged layer would mean it had been laid in.
    epKernel::Instance* under = p.paint(editedpage::Page::asFolder(hiddenFolder), "UnderHidden", {{5, 5, editedpage::rgba(0, 90, 0, 255)}});
    p.edit([&] { editedpage::Page::asFolder(hiddenFolder)->setVisibility(false); });
    epKernel::Instance* a = p.paint(p.root, "A", {{1, 1, editedpage::rgba(200, 0, 0, 255)}});
    epKernel::Instance* b = p.paint(p.root, "B", {{2, 1, editedpage::rgba(0, 0, 200, 255)}});
    epKernel::Instance* background = p.root->getBackgroundInstance();
    epKernel::Instance* merged = nullptr;
    // Four instances are listed but two qualify. A layer under a hidden folder and the background
    // are passed over, and a layer that is passed over must not be removed, or its pixels would be
    // lost.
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
    // The two layers that were composited no longer belong to any group, while the background and
    // the layer in the hidden folder keep theirs.
    EXPECT_EQ(a->getMembership(), nullptr);
    EXPECT_EQ(b->getMembership(), nullptr);
}

TEST(LayerMerging, EmptyListAnswersNull)
{
    editedpage::Page p;
    const int before = p.root->hasNumOfLayerGroupItem();
    // Starts as a real instance, so the null seen below must come from the call and cannot be left
    // over from the initial value.
    epKernel::Instance* merged = p.root->getBackgroundInstance();
    p.edit([&] { merged = p.root->mergeLayers({}, false, nullptr); });
    EXPECT_EQ(merged, nullptr);
    // The two functions for a paint and a vector result take an empty list the same way, and the
    // number of items on the page stays as it was.
    EXPECT_EQ(p.root->mergeToPaintLayer({}, false, nullptr), nullptr);
    EXPECT_EQ(p.root->mergeToVectorLayer({}, false, nullptr), nullptr);
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), before);
}

TEST(LayerMerging, IntoTheMaskFolderGivesAMaskImage)
{
    editedpage::Page p;
    LayerGroup* mask = editedpage::Page::asFolder(p.root->getFrisketInstance());
    ASSERT_NE(mask, nullptr);
    // Layers in the mask folder are painted with single values such as 200, not with four-channel
    // words.
    epKernel::Instance* lower = p.paint(mask, "M1", {{1, 1, 200u}});
    epKernel::Instance* upper = p.paint(mask, "M2", {{2, 1, 255u}});
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = mask->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->getMembership(), mask);
    // The result stays in the mask folder and must have the one channel used there; four channels
    // would mean it was merged as a colour layer.
    EXPECT_EQ(layermerge::channelsOfPixels(merged), 1);
}

TEST(LayerMerging, CanvasCutsTheMergeButNotTheFolderFlattening)
{
    for (bool asGroup : {false, true}) {
        editedpage::Page p;
        epKernel::Instance* folder = p.folder(p.root, "F");
        LayerGroup* f = editedpage::Page::asFolder(folder);
        epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
        // The second pixel, at (20, 3), lies outside the canvas. It tells the two ways of merging
        // apart.
        epKernel::Instance* upper = p.paint(f, "Upper", {{2, 1, editedpage::rgba(90, 0, 0, 255)}, {20, 3, editedpage::rgba(0, 70, 0, 255)}});
        epKernel::Instance* merged = nullptr;
        p.edit([&] {
            // The same two layers are merged either by flattening their folder or by listing them.
            merged = asGroup ? p.root->mergeGroup(folder) : f->mergeLayers({upper, lower}, false, nullptr);
        });
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(editedpage::Page::pixel(merged, 2, 1), editedpage::rgba(90, 0, 0, 255)) << asGroup;
        // Listing the layers cuts the result at the canvas, so (20, 3) reads 0. Flattening the
        // folder keeps what lies beyond the edge.
        EXPECT_EQ(editedpage::Page::pixel(merged, 20, 3), asGroup ? editedpage::rgba(0, 70, 0, 255) : 0u) << asGroup;
    }
}

TEST(LayerMerging, FolderFlattensWithItsModeAndName)
{
    editedpage::Page p;
    epKernel::Instance* folder = p.folder(p.root, "Shade 4");
    LayerGroup* f = editedpage::Page::asFolder(folder);
    p.paint(f, "Inside", {{1, 1, editedpage::rgba(0, 0, 200, 255)}});
    // The mode is set on the folder and not on the layer inside. Flattening carries it over to the
    // merged layer, whose pixels stay as they were painted, blue at (1, 1) included.
    p.edit([&] { f->setBlendMode(eBlendInverseLuminanceMask); });
    const int order = p.root->getOrderValue(folder);
    // The folder leaves the page when it is flattened. This reference keeps the object usable, so
    // its children can be listed after undo.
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
    // After undo the top child again has the folder's old order value, and the folder has its
    // layer back.
    EXPECT_EQ(p.root->getOrderValue(p.root->getChildren(false, false)[0]), order);
    EXPECT_EQ(editedpage::Page::names(held.get()), (std::vector<std::string>{"Inside"}));
}

TEST(LayerMerging, FlatteningALayerAnswersNullAndChangesNothing)
{
    editedpage::Page p;
    epKernel::Instance* a = p.paint(p.root, "A");
    const int before = p.root->hasNumOfLayerGroupItem();
    epKernel::Instance* merged = nullptr;
    // A layer is not a folder, so there is nothing to flatten. The answer is null, and the layer
    // keeps its place and its membership.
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
    // Two visible, unlocked layers may be merged. Each refused list has one reason: a single layer
    // is too few, and the others pair the good layer a with one that is locked, hidden or a
    // folder.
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
    // The page is made 512 wide so that (400, 6) is inside the canvas. Were it outside, the cut at
    // the canvas would clear it and the mask would not be tested.
    p.edit([&] { p.doc->setSize(512, 8); });
    LayerGroup* f = editedpage::Page::asFolder(p.folder(p.root, "F"));
    const uint32_t blue = editedpage::rgba(0, 0, 200, 255);
    // The same blue lies at three points, which the layer above treats differently: white over the
    // first, black over the second and nothing over the third.
    epKernel::Instance* lower = p.paint(f, "Lower", {{1, 1, blue}, {2, 1, blue}, {400, 6, blue}});
    epKernel::Instance* upper =
        p.paint(f, "Upper", {{1, 1, editedpage::rgba(255, 255, 255, 255)}, {2, 1, editedpage::rgba(0, 0, 0, 255)}});
    p.edit([&] { layermerge::paintOf(upper)->setBlendMode(eBlendInverseLuminanceMask); });
    // Makes sure that the far pixel is there before the merge, so that the 0 found afterwards is
    // the work of the mask.
    ASSERT_EQ(editedpage::Page::pixel(lower, 400, 6), blue);
    epKernel::Instance* merged = nullptr;
    p.edit([&] { merged = f->mergeLayers({upper, lower}, false, nullptr); });
    ASSERT_NE(merged, nullptr);
    // Black lets the blue through, within one step of rounding. White clears it, and so does the
    // empty area around the mask's content, which is why the merge has to cover more than the
    // upper layer's own pixels.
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
        // A shadow is switched on for both layers, and the count of exactly one enabled filter
        // confirms it took hold. Without that the check at the end would pass for layers that
        // never had an effect.
        p.edit([&] { effects->getFilters()[EffectOperator::kShadow]->setEnabled(true); });
        ASSERT_EQ(effects->getEnabledFilters().size(), 1u);
    }
    epKernel::Instance* merged = nullptr;
    // The mode is asked to be kept here, which must not bring the lower layer's effects along with
    // it.
    p.edit([&] { merged = f->mergeLayers({upper, lower}, true, nullptr); });
    ASSERT_NE(merged, nullptr);
    EffectOperator* effects = layermerge::paintOf(merged)->getEffectOperator();
    ASSERT_NE(effects, nullptr);
    // The merged layer does have an effect operator; it is just that none of its filters is
    // enabled.
    EXPECT_TRUE(effects->getEnabledFilters().empty());
}

namespace mergevisible {

using Pixels = std::vector<std::tuple<int, int, uint32_t>>;

// Both ends are included: rows(1, 2, red) fills y = 1 and y = 2 across 16 columns, 32 pixels in
// all.
Pixels rows(int y0, int y1, uint32_t word)
{
    Pixels out;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < 16; ++x)
            out.emplace_back(x, y, word);
    return out;
}
// Full-height bars, both ends included: columns(4, 6, blue) gives 3 by 8, or 24 pixels. Crossed
// with rows they give areas with both layers, with either one and with none.
Pixels columns(int x0, int x1, uint32_t word)
{
    Pixels out;
    for (int y = 0; y < 8; ++y)
        for (int x = x0; x <= x1; ++x)
            out.emplace_back(x, y, word);
    return out;
}
// Joins two lists, copying the first. Pixels is another name for a standard vector, so argument
// lookup would search std and miss this operator; the test finds it through its using directive.
Pixels operator+(Pixels a, const Pixels& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The words are premultiplied. Grey is the only one that is not opaque: 60 at alpha 160 stands for
// a colour of about 96.
const uint32_t red = editedpage::rgba(210, 0, 0, 255), blue = editedpage::rgba(0, 0, 200, 255),
               green = editedpage::rgba(0, 180, 0, 255), black = editedpage::rgba(0, 0, 0, 255),
               white = editedpage::rgba(255, 255, 255, 255), grey = editedpage::rgba(60, 60, 60, 160);

// One row of a stack, bottom first; a folder row has no pixels.
struct Row {
    // Names must differ within one stack, because parents, the active layer and the expected rest
    // are found by name.
    const char* name;
    // The parent is looked up while the rows are being made, so its row must stand earlier in the
    // list than those of its children.
    const char* in;  // "" for the page itself
    bool folder;
    int32_t mode;
    double opacity;
    bool visible;
    Pixels pixels;
};

struct Stack {
    const char* what;
    std::vector<Row> rows;
    // May name a hidden layer, as two of the stacks do. That layer is then not in the merge list
    // but is still handed to the merge as the active one.
    const char* active;
    // What is left, top first with a folder's items before it, as (name or
    // "merged", folder name).
    std::vector<std::pair<std::string, std::string>> left;
};

// Searches subfolders too, hidden ones included, and takes the first match from the top. An
// unknown name gives null, which the caller checks for parents.
epKernel::Instance* byName(LayerGroup* in, const std::string& name)
{
    for (epKernel::Instance* child : in->getChildren(false, true))
        if (editedpage::Page::name(child) == name)
            return child;
    return nullptr;
}

// What the layer command lists: every item visible in the tree, layers only.
kr::vector<epKernel::Instance*> visibleLayers(LayerGroup* root)
{
    kr::vector<epKernel::Instance*> out;
    // The visible list leaves out a hidden folder with its contents, so a layer inside it is never
    // offered, even when its own flag is on. Visible folders are dropped here and their layers
    // stay.
    for (epKernel::Instance* child : root->getChildren(true, true))
        if (!LayerGroup::getLayerGroup(child))
            out.push_back(child);
    return out;
}

std::vector<uint32_t> composite(LayerGroup* root)
{
    kr::TempReference<ilWQMImage> page = root->renderedCopy(ilTile(0, 0, 0, 16, 8, 1));
    // Filled with zeros first, so that a page without a rendered copy counts as fully transparent
    // and can still be compared. The pixel (3, 2) is found at index 35.
    std::vector<uint32_t> out(16 * 8, 0u);
    if (!page.isNull())
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                out[static_cast<size_t>(y * 16 + x)] = ilSmartImage::As_ilSmartImage(page.get())->GetPixel(x, y);
    return out;
}

// Pixels that differ, the first few reported.
int changes(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after)
{
    int changed = 0;
    // Both lists come from composite and have 128 entries, so one index serves for both. The
    // counter goes up only for a pixel that differs; all differences are counted and the first
    // four are reported.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && ++changed <= 4)
            ADD_FAILURE() << "at (" << i % 16 << ", " << i / 16 << ") " << std::hex << after[i] << " is not "
                          << before[i];
    return changed;
}

std::vector<std::pair<std::string, std::string>> tree(LayerGroup* root, epKernel::Instance* merged)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (epKernel::Instance* child : root->getChildren(false, true)) {
        // The background is on each page and takes no part in the merge, so it is left out to keep
        // the expected lists short.
        if (BackgroundLayer::getBackgroundLayer(child))
            continue;
        LayerGroup* holder = LayerGroup::getAsLayerGroup(child->getMembership());
        std::string in;
        // An item directly on the page gets an empty folder name, the same as in the expected
        // pairs.
        if (holder && holder != root)
            in = dmtest::utf8(holder->getDisplayName());
        out.emplace_back(child == merged ? "merged" : editedpage::Page::name(child), in);
    }
    return out;
}

}  // namespace mergevisible

// Merging every visible layer of the page keeps the page's picture, however
// its folders, masks, modes and opacities lay them, and leaves the merged
// layer with the hidden layers only.
TEST(LayerMerging, MergingTheVisibleLayersKeepsThePicture)
{
    using namespace mergevisible;
    // The expected rest shows which folders survive. In the nested stack Outer stays because the
    // hidden Kept is still in it, while Inner has lost both layers and is gone. In the last stack
    // all visible layers come from F, so the merged layer ends up inside F and not on the page.
    const Stack stacks[] = {
        {"two layers, multiply at half",
         {{"Lower", "", false, 0, 1.0, true, rows(1, 2, red)}, {"Upper", "", false, 2, 0.5, true, columns(4, 6, blue)}},
         "Upper",
         {{"merged", ""}}},
        {"a folder, a mask inverted and a hidden layer",
         {{"Layer 2", "", false, 2, 0.5, true, columns(4, 6, blue)},
          {"Green Ink masked", "", true, 0, 1.0, true, {}},
          {"Green Ink", "Green Ink masked", false, 0, 1.0, true, rows(5, 6, green)},
          {"Green Ink mask", "Green Ink masked", false, eBlendInverseLuminanceMask, 1.0, true, {}},
          {"Folder 1", "", true, 0, 1.0, true, {}},
          {"Layer 1", "Folder 1", false, 0, 1.0, true, rows(1, 2, red)},
          {"Layer 4", "", false, 0, 1.0, false, columns(10, 12, black)}},
         "Layer 4",
         {{"Layer 4", ""}, {"merged", ""}}},
        {"a mask with dark and light pixels stops at its folder",
         {{"Under", "", false, 0, 1.0, true, rows(0, 7, blue)},
          {"Masked", "", true, 0, 1.0, true, {}},
          {"Ink", "Masked", false, 0, 1.0, true, rows(2, 5, green)},
          {"Mask", "Masked", false, eBlendLuminanceMask, 1.0, true, columns(2, 4, black) + columns(9, 11, white)}},
         "Mask",
         {{"merged", ""}}},
        {"an inverted mask with dark and light pixels",
         {{"Under", "", false, 0, 1.0, true, rows(0, 7, blue)},
          {"Masked", "", true, 0, 1.0, true, {}},
          {"Ink", "Masked", false, 0, 1.0, true, rows(2, 5, green)},
          {"Mask", "Masked", false, eBlendInverseLuminanceMask, 1.0, true, columns(2, 4, black) + columns(9, 11, white)}},
         "Ink",
         {{"merged", ""}}},
        {"a folder at a third multiplies its two layers over the page",
         {{"Under", "", false, 0, 1.0, true, rows(1, 6, red)},
          {"F", "", true, 2, 0.33, true, {}},
          {"A", "F", false, 0, 1.0, true, columns(3, 8, blue)},
          {"B", "F", false, 0, 0.6, true, columns(6, 12, grey)}},
         "B",
         {{"merged", ""}}},
        {"nested folders with a hidden layer and a hidden folder",
         {{"Under", "", false, 0, 1.0, true, rows(0, 3, red)},
          {"Outer", "", true, 0, 0.8, true, {}},
          {"Kept", "Outer", false, 0, 1.0, false, rows(6, 7, black)},
          {"Inner", "Outer", true, 2, 1.0, true, {}},
          {"I1", "Inner", false, 0, 1.0, true, columns(2, 9, blue)},
          {"I2", "Inner", false, 0, 0.5, true, columns(7, 14, green)},
          {"Shut", "", true, 0, 1.0, false, {}},
          {"S1", "Shut", false, 0, 1.0, true, columns(0, 15, grey)},
          {"Over", "", false, 0, 0.7, true, columns(12, 13, grey)}},
         "I1",
         {{"S1", "Shut"}, {"Shut", ""}, {"Kept", "Outer"}, {"Outer", ""}, {"merged", ""}}},
        {"every visible layer inside one folder stays in it",
         {{"Under", "", false, 0, 1.0, false, rows(0, 7, red)},
          {"F", "", true, 2, 0.5, true, {}},
          {"A", "F", false, 0, 1.0, true, columns(3, 8, blue)},
          {"B", "F", false, 0, 1.0, true, columns(6, 12, green)}},
         "Under",
         {{"merged", "F"}, {"F", ""}, {"Under", ""}}},
    };
    for (const Stack& s : stacks) {
        SCOPED_TRACE(s.what);
        editedpage::Page p;
        for (const Row& r : s.rows) {
            // An empty parent name has the terminating zero as its first character and selects the
            // page itself.
            LayerGroup* in = *r.in ? LayerGroup::getLayerGroup(byName(p.root, r.in)) : p.root;
            ASSERT_NE(in, nullptr) << r.in;
            epKernel::Instance* made = r.folder ? p.folder(in, r.name) : p.paint(in, r.name, r.pixels);
            // Mode, opacity and visibility are set before the next row is made. A hidden folder
            // such as Shut is therefore already hidden when its layer is painted into it.
            p.edit([&] {
                LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(made);
                item->setBlendMode(r.mode);
                item->setOpacity(r.opacity);
                item->setVisibility(r.visible);
            });
        }
        // The folders' compositors built again over the modes, as the
        // program builds them for a page it shows.
        p.edit([&] { p.root->rebuildOptimizer(true); });
        epKernel::Instance* active = byName(p.root, s.active);
        p.edit([&] { p.root->setSelectedLayer(active, true, eSetReplace, LayerGroup::eBuildNow); });
        // Taken after the selection and the rebuild, so neither of them can be the cause of a
        // difference; what lies between the two pictures is the merge alone.
        const std::vector<uint32_t> before = composite(p.root);
        epKernel::Instance* merged = nullptr;
        p.edit([&] { merged = p.root->mergeLayers(visibleLayers(p.root), false, active); });
        ASSERT_NE(merged, nullptr);
        const std::vector<uint32_t> after = composite(p.root);
        // The same pairs over the same pixels: no rounding apart.
        EXPECT_EQ(changes(before, after), 0);
        EXPECT_EQ(tree(p.root, merged), s.left);
        // The merge was the last edit, so one undo must bring the whole stack back, and the page
        // has to look the same again without any tolerance.
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(changes(before, composite(p.root)), 0) << "after undo";
    }
}

// A list that takes only part of a folder composites that part on its own,
// faded by the folder's opacity; the rest stays in the folder.
TEST(LayerMerging, PartOfAFolderIsLaidWithTheFoldersOpacity)
{
    editedpage::Page p;
    const uint32_t blue = editedpage::rgba(0, 0, 200, 255), red = editedpage::rgba(200, 0, 0, 255);
    epKernel::Instance* under = p.paint(p.root, "Under", {{1, 1, red}, {2, 1, red}});
    epKernel::Instance* folder = p.folder(p.root, "F");
    LayerGroup* f = editedpage::Page::asFolder(folder);
    p.paint(f, "Left", {{5, 5, editedpage::rgba(0, 90, 0, 255)}});
    // The layer overlaps Under at (2, 1) and is alone at (3, 1), so the merged result can be
    // checked both over red and over nothing.
    epKernel::Instance* taken = p.paint(f, "Taken", {{2, 1, blue}, {3, 1, blue}});
    p.edit([&] { f->setOpacity(0.5); });
    epKernel::Instance* merged = nullptr;
    // The two listed layers live in different places, one in the folder and one on the page. The
    // result goes to the page, and Left, which was not listed, keeps the folder alive.
    p.edit([&] { merged = p.root->mergeLayers({taken, under}, false, under); });
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->getMembership(), p.root);
    EXPECT_EQ(editedpage::Page::names(f), (std::vector<std::string>{"Left"}));
    // Blue at half opacity: 200 becomes 100 and alpha 255 becomes 127.5, taken as 128. The
    // comparison allows one step, so 127 would pass as well. Over the red pixel this gives about
    // (100, 0, 100, 255).
    const uint32_t half = editedpage::rgba(0, 0, 100, 128);
    EXPECT_EQ(editedpage::Page::pixel(merged, 1, 1), red);
    EXPECT_TRUE(layermerge::near(editedpage::Page::pixel(merged, 3, 1), half));
    EXPECT_TRUE(layermerge::near(editedpage::Page::pixel(merged, 2, 1), layermerge::pixman(PIXMAN_OP_OVER, half, red)));
    // The green pixel belongs to Left. Reading 0 here shows that the folder was not composited as
    // a whole.
    EXPECT_EQ(editedpage::Page::pixel(merged, 5, 5), 0u);
}
