// The layer that shows a component: shared pixels, the link through its
// child instance across undo and redo, the size signal, placement moves
// rounded half away from zero, the live placement warp, and what it
// refuses.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "Base/Linear/Matrix2.h"
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace componenttest {

// A page with two components, each made in an edit of its own, before any layer shows them. The
// tests make their layers in later edits, so an undo of those leaves both components alive.
struct Components : editedpage::Page {
    kr::Reference<RootLayerGroup> a, b;
    Components()
    {
        a = component();
        b = component();
    }
    kr::Reference<RootLayerGroup> component()
    {
        kr::Reference<RootLayerGroup> made;
        edit([&] {
            made = RootLayerGroup::create(doc.get(), 6);
            made->setIsComponent(true);
            // Names the page's root as the default group, so that the document does not end the
            // edit with the new component in that place.
            doc->setDefaultGroup(root->getId());
        });
        return made;
    }
    // Gives the address of the pixel image, so equal results mean shared pixels and not merely
    // equal ones. A null image gives null, and two nulls would compare equal, hence the null check
    // on aPixels below. The pointer is borrowed from the image.
    static ilWQMImage* pixelsOf(Image* image) { return image ? image->getWQMImage(false).get() : nullptr; }
};

// Records the moves the placement asks for.
class MoveRecorder : public ComponentLayer {
public:
    std::vector<std::pair<int, int>> moves;
    // Replaces the real move, so transform() can be tested for the whole-pixel step it asks for
    // without a warp or a component.
    void translate(int dx, int dy) override { moves.emplace_back(dx, dy); }
};

}  // namespace componenttest

TEST(ComponentLayer, SharesTheComponentPixelsAndUndoGoesBack)
{
    componenttest::Components c;
    epKernel::Instance* shown = nullptr;
    c.edit([&] { shown = c.root->createComponentLayer(c.a.get(), -1); });
    ComponentLayer* layer = ComponentLayer::getComponentLayer(shown);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getComponent(), c.a.get());
    ilWQMImage* aPixels = componenttest::Components::pixelsOf(c.a->getOutputImage());
    ASSERT_NE(aPixels, nullptr);
    EXPECT_EQ(componenttest::Components::pixelsOf(layer->getRasterizedImg()), aPixels);

    // An edit of its own, so the undo() below returns to component a and does not remove the
    // layer.
    c.edit([&] { layer->setComponent(c.b.get()); });
    EXPECT_EQ(layer->getComponent(), c.b.get());
    EXPECT_EQ(componenttest::Components::pixelsOf(layer->getRasterizedImg()),
              componenttest::Components::pixelsOf(c.b->getOutputImage()));

    ASSERT_TRUE(c.undo());
    EXPECT_EQ(layer->getComponent(), c.a.get());
    EXPECT_EQ(componenttest::Components::pixelsOf(layer->getRasterizedImg()), aPixels);
    // Connected again to the older component only.
    c.b->sendComponentSizeChanged();
    // Component b signals first, while nothing is pending. After a's signal the flag would be set
    // anyway and a leftover connection to b could not be told apart.
    EXPECT_FALSE(layer->isWarpRefreshPending());
    c.a->sendComponentSizeChanged();
    EXPECT_TRUE(layer->isWarpRefreshPending());

    ASSERT_TRUE(c.redo());
    EXPECT_EQ(layer->getComponent(), c.b.get());
    EXPECT_EQ(componenttest::Components::pixelsOf(layer->getRasterizedImg()),
              componenttest::Components::pixelsOf(c.b->getOutputImage()));
}

TEST(ComponentLayer, SameComponentAndTinyLocationsRecordNothing)
{
    componenttest::Components c;
    epKernel::Instance* shown = nullptr;
    c.edit([&] { shown = c.root->createComponentLayer(c.a.get(), -1); });
    ComponentLayer* layer = ComponentLayer::getComponentLayer(shown);
    ASSERT_NE(layer, nullptr);
    c.edit([&] {
        layer->setComponent(c.a.get());
        // Rounding as transform() does would make this (1, -1). setLocation() has to treat parts
        // smaller than one pixel as no move.
        layer->setLocation(krLinear::Point2(0.7, -0.9));
        // Asked inside the edit, because the question is about the transaction that is still open.
        EXPECT_EQ(layer->getBulletinInCurrentTxn(), nullptr);
    });
    // Without a warp there is nothing to start, so null comes back and the component stays as it
    // was.
    EXPECT_EQ(layer->startTransformation(nullptr, true), nullptr);
    EXPECT_EQ(layer->getComponent(), c.a.get());
}

TEST(ComponentLayer, MovesRoundHalfAwayFromZero)
{
    struct Case {
        double x, y;
        std::vector<std::pair<int, int>> moves;
    };
    // Halves go away from zero: -2.5 becomes -3 and 1.5 becomes 2, while 2.4 becomes 2 and -0.6
    // becomes -1. When both parts round to 0, as with (0.4, -0.4), translate() must not be called
    // at all, so the list stays empty.
    const Case cases[] = {
        {2.4, -0.6, {{2, -1}}},
        {-2.5, 1.5, {{-3, 2}}},
        {0.5, 0.0, {{1, 0}}},
        {0.4, -0.4, {}},
    };
    // No page is built in this test, so the add-in is set up here before a layer is made directly.
    dmtest::addIn();
    for (const Case& c : cases) {
        kr::Reference<componenttest::MoveRecorder> layer(new componenttest::MoveRecorder());
        krLinear::AffineMatrix2 m(1.0);
        // The matrix converts to a pointer to its own cells, so the writes below change m itself.
        // Cells 4 and 5 are the x and y translation; the rest stays the identity.
        double* cells = m;
        cells[4] = c.x;
        cells[5] = c.y;
        layer->transform(m);
        EXPECT_EQ(layer->moves, c.moves) << c.x << ", " << c.y;
    }
}

TEST(ComponentLayer, ClearIsRefusedWithAWarning)
{
    componenttest::Components c;
    epKernel::Instance* shown = nullptr;
    c.edit([&] { shown = c.root->createComponentLayer(c.a.get(), -1); });
    ComponentLayer* layer = ComponentLayer::getComponentLayer(shown);
    ASSERT_NE(layer, nullptr);
    ::testing::internal::CaptureStdout();
    // Starts as true, so the check passes only if clear() ran and returned false.
    bool cleared = true;
    c.edit([&] { cleared = layer->clear(kr::TempReference<ilWQMImage>()); });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(cleared);
    // Searched for as a part of the text, since the capture spans the whole edit and may hold
    // other output.
    EXPECT_NE(printed.find("[WARNING]: ComponentLayer should not support clear feature"), std::string::npos);
    EXPECT_EQ(dmtest::utf8(layer->getDisplayBaseName()), "Comp");
    EXPECT_TRUE(layer->isComponentLayer());
}

TEST(ComponentLayer, BoundsWithoutAWarpAreTheComponentPixels)
{
    componenttest::Components c;
    epKernel::Instance* shown = nullptr;
    c.edit([&] { shown = c.root->createComponentLayer(c.a.get(), -1); });
    ComponentLayer* layer = ComponentLayer::getComponentLayer(shown);
    const ilTile empty = layer->getBoundaryTile(false);
    // A component with no painted pixels has no extent; a size of zero or less in either direction
    // counts as empty.
    EXPECT_TRUE(empty.nx <= 0 || empty.ny <= 0);
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(c.a->getOutputImage()->getWQMImage(false).get());
    ASSERT_NE(pixels, nullptr);
    pixels->SetPixelExp(5, 3, editedpage::rgba(1, 2, 3, 255));
    const ilTile bounds = layer->getBoundaryTile(false);
    // The bounds only have to contain the pixel (5, 3), so they may be larger than one pixel. The
    // far edge is exclusive, hence the strict comparison of x + nx with 5.
    EXPECT_LE(bounds.x, 5);
    EXPECT_LE(bounds.y, 3);
    EXPECT_GT(bounds.x + bounds.nx, 5);
    EXPECT_GT(bounds.y + bounds.ny, 3);
}

TEST(ComponentLayer, LayersOfOneComponentHaveNamesOfTheirOwn)
{
    componenttest::Components c;
    std::vector<ComponentLayer*> layers;
    c.edit([&] {
        for (int i = 0; i < 3; ++i)
            layers.push_back(ComponentLayer::getComponentLayer(c.root->createComponentLayer(c.a.get(), -1)));
    });
    for (size_t i = 0; i < layers.size(); ++i) {
        ASSERT_NE(layers[i], nullptr);
        // Compares each layer with those before it, so every pair of the three is checked once.
        for (size_t k = 0; k < i; ++k)
            EXPECT_NE(dmtest::utf8(layers[i]->getDisplayName()), dmtest::utf8(layers[k]->getDisplayName()))
                << i << " " << k;
    }
}

namespace componenttest {

// A component layer whose component holds a 4 x 3 block of distinct words.
struct Placed : Components {
    ComponentLayer* layer = nullptr;
    // The position goes into the colour, (1, 2) giving 11 and 22, so a block moved by even one
    // pixel no longer matches. The alpha of 255 keeps each word apart from the 0 expected outside
    // the block.
    static uint32_t word(int x, int y) { return editedpage::rgba(10 + x, 20 + y, 3, 255); }
    Placed()
    {
        epKernel::Instance* shown = nullptr;
        edit([&] { shown = root->createComponentLayer(a.get(), -1); });
        layer = ComponentLayer::getComponentLayer(shown);
        ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(a->getOutputImage()->getWQMImage(false).get());
        // Fills x 1 to 4 and y 2 to 4, the same range that wrongPixels() tests for.
        for (int y = 2; y < 5; ++y)
            for (int x = 1; x < 5; ++x)
                pixels->SetPixelExp(x, y, word(x, y));
    }
    // Null until the layer is first placed; a later setLocation() puts another operator here, so
    // tests ask again instead of keeping the pointer.
    TransformWarpOperator* warp() const { return transformWarpOperatorOf(layer); }
    // The layer's chain evaluated over the component's pixels.
    Image* evaluated() const
    {
        TransformWarpOperator* op = warp();
        Image* in = layer->getRasterizedImg();
        Image* out = warpOperatorOutputImage(op);
        if (!op || !in || !out)
            return nullptr;
        const ilTileManager all(ilTile(0, 0, 0, 16, 8, 1));
        // Marks the whole 16 x 8 page of the input as changed, since the block was written
        // straight into the pixels and the evaluation has to cover all of it.
        in->addDamageTile(all, all);
        layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
        return out;
    }
    // Pixels of the image that differ from the block moved by (dx, dy).
    static int wrongPixels(Image* image, int dx, int dy)
    {
        ilSmartImage* pixels = editedpage::smart(image);
        // A missing image gives -1 and not 0, so a failed evaluation cannot pass as a picture
        // without wrong pixels.
        if (!pixels)
            return -1;
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // Goes back from the page to the block: with a move of (3, 2), page pixel (4, 4)
                // is compared with block pixel (1, 2). Pixels with no source in the block must be
                // 0, so remains at the old place count as wrong.
                const int sx = x - dx, sy = y - dy;
                const bool inside = sx >= 1 && sx < 5 && sy >= 2 && sy < 5;
                wrong += pixels->GetPixel(x, y) != (inside ? word(sx, sy) : 0u);
            }
        return wrong;
    }
};

}  // namespace componenttest

TEST(ComponentPlacement, APlacedComponentShowsItsPixelsMovedAndFollowsLaterMoves)
{
    componenttest::Placed c;
    ASSERT_NE(c.layer, nullptr);
    // A layer that was never moved has no warp and shows the component's pixels directly.
    ASSERT_EQ(c.warp(), nullptr);
    c.edit([&] { c.layer->translate(3, 2); });
    TransformWarpOperator* op = c.warp();
    ASSERT_NE(op, nullptr);
    // The chain reads the warped copy; the component's pixels stay put.
    ProxyOperator* proxy = c.layer->getProxyOperator();
    ASSERT_NE(proxy, nullptr);
    // Together the two checks fix the order of the chain: the component's pixels feed the warp,
    // and the warp's output image feeds the proxy.
    EXPECT_EQ(proxy->getInputEntity(epDC::Role(epIllustration::names::roleInputImage(), 0, true)),
              warpOperatorOutputImage(op));
    EXPECT_EQ(op->getInputEntity(epDC::Role(epIllustration::names::roleInputImage(), 0, true)),
              c.layer->getRasterizedImg());
    EXPECT_EQ(componenttest::Placed::wrongPixels(c.evaluated(), 3, 2), 0);
    // The component may be shown elsewhere too, so placing this layer must leave the component's
    // own pixels at (0, 0).
    EXPECT_EQ(componenttest::Placed::wrongPixels(c.a->getOutputImage(), 0, 0), 0);
    const ilTile bound = c.layer->getBoundaryTile(false);
    // The block starts at (1, 2), so a move of (3, 2) puts it at (4, 4), still 4 wide and 3 high.
    EXPECT_EQ(bound.x, 4);
    EXPECT_EQ(bound.y, 4);
    EXPECT_EQ(bound.nx, 4);
    EXPECT_EQ(bound.ny, 3);

    // A later move moves the same warp's engine.
    c.edit([&] { c.layer->translate(-2, 1); });
    EXPECT_EQ(c.warp(), op);
    // Moves add up: (3, 2) and then (-2, 1) give (1, 3), carried by the same operator.
    EXPECT_EQ(componenttest::Placed::wrongPixels(c.evaluated(), 1, 3), 0);
}

TEST(ComponentPlacement, PlacingAgainReplacesTheWarpAndTheChainReadsOneCopy)
{
    componenttest::Placed c;
    c.edit([&] { c.layer->setLocation(krLinear::Point2(5, 0)); });
    ASSERT_NE(c.warp(), nullptr);
    // The id is kept and not the pointer, because the operator is replaced below and its address
    // could be used again.
    const uint64_t first = c.warp()->getId();
    c.edit([&] { c.layer->setLocation(krLinear::Point2(0, 1)); });
    TransformWarpOperator* second = c.warp();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getId(), first);
    // The old warp and its copy left the layer.
    kr::vector<epKernel::Entity*> members;
    c.layer->getAllMembers(members);
    int warps = 0, images = 0;
    for (epKernel::Entity* e : members) {
        warps += TransformWarpOperator::getAsTransformWarpOperator(e) != nullptr;
        images += Image::getAsImage(e) != nullptr;
    }
    EXPECT_EQ(warps, 1);
    // setLocation() is absolute: after (5, 0) the second call leaves the block at (0, 1), not at
    // (5, 1).
    EXPECT_EQ(componenttest::Placed::wrongPixels(c.evaluated(), 0, 1), 0);
    // Removing the warp gives the chain the component's pixels again.
    c.edit([&] { EXPECT_TRUE(componentLayerRemoveWarp(c.layer, second)); });
    EXPECT_EQ(c.warp(), nullptr);
    EXPECT_EQ(c.layer->getProxyOperator()->getInputEntity(
                  epDC::Role(epIllustration::names::roleInputImage(), 0, true)),
              c.layer->getRasterizedImg());
    // Emptied before the second listing, so that members found before the removal cannot be
    // counted again.
    members.clear();
    c.layer->getAllMembers(members);
    int imagesAfter = 0;
    for (epKernel::Entity* e : members)
        imagesAfter += Image::getAsImage(e) != nullptr;
    // Compared with the count before, not with a fixed number: exactly the warp's output copy has
    // to go, and the layer's other images stay.
    EXPECT_EQ(imagesAfter, images - 1);
}

// Layers made into a component and shown by a component layer in their
// place: the page shows their pixels where they were, over what lies below.
TEST(ComponentPlacement, LayersMadeIntoAComponentShowOnThePageWhereTheyWere)
{
    editedpage::Page p;
    p.edit([&] { p.doc->setSize(100, 80); });
    const uint32_t blue = editedpage::rgba(0, 0, 200, 255), red = editedpage::rgba(200, 0, 0, 255);
    std::vector<std::tuple<int, int, uint32_t>> full, block;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            full.emplace_back(x, y, red);
    // An opaque block over x 20 to 59 and y 20 to 49, lying on a red layer that fills the page.
    for (int y = 20; y < 50; ++y)
        for (int x = 20; x < 60; ++x)
            block.emplace_back(x, y, blue);
    p.paint(p.root, "Back", full);
    kr::vector<epKernel::Instance*> items;
    items.push_back(p.paint(p.root, "Top", block));
    epKernel::Instance* shown = nullptr;
    p.edit([&] {
        LayerGroup* folder = nullptr;
        int index = -1;
        // Takes only the items listed, so "Back" stays on the page. The folder and index it fills
        // in say where the layers were, and createComponentLayer() puts the new layer in that
        // place.
        RootLayerGroup* component = makeComponent(&items, p.root, folder, index);
        // A failure here leaves only the lambda, so the result is checked again after the edit.
        ASSERT_NE(component, nullptr);
        shown = createComponentLayer(folder, component, index);
    });
    ASSERT_NE(ComponentLayer::getComponentLayer(shown), nullptr);
    // The reference keeps the composited image alive while the borrowed pixels pointer below is
    // read.
    kr::Reference<Image> page = p.root->getCompositedVisibleLayers();
    ilSmartImage* pixels = page.isNull() ? nullptr : editedpage::smart(page.get());
    ASSERT_NE(pixels, nullptr);
    // Samples two opposite corners of the block and the pixels just beyond its edges, so a shift
    // of one pixel in any direction turns at least one of them wrong.
    for (const auto& [x, y, want] : std::vector<std::tuple<int, int, uint32_t>>{
             {20, 20, blue}, {59, 49, blue}, {40, 30, blue}, {19, 20, red}, {60, 49, red}, {59, 50, red}})
        EXPECT_EQ(pixels->GetPixel(x, y), want) << x << "," << y;
}
