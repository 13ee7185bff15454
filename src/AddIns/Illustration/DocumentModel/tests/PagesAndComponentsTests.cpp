// The page and component commands: new pages and components, editing a
// component in place, the clipboard kinds, deletions and turning layers
// into a component.
#include <gtest/gtest.h>

#include <algorithm>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace pagestest {

// The vector only receives the roots; the answer is the count that getRoots returns. Components do
// not count as plain roots, so a document with one page still gives 1 after a component is made.
int pages(epKernel::Document* doc)
{
    kr::vector<epKernel::Group*> roots;
    return doc->getRoots(epKernel::Document::ePlainRoot, roots);
}

// Counts the canvases among the root's members, so a stray second canvas shows up where getCanvas,
// which answers a single one, would not reveal it.
int canvases(RootLayerGroup* root)
{
    kr::vector<epKernel::Entity*> found;
    return root->getAllMembersOfType(Canvas::type(), found);
}

// createComponent answers a layer, not the component, so the component is reached through that
// layer's membership. A null layer is passed on as null, and callers must check before using the
// result.
RootLayerGroup* componentOf(editedpage::Page& p)
{
    epKernel::Instance* layer = nullptr;
    p.edit([&] { layer = createComponent(p.root, nullptr); });
    return layer ? RootLayerGroup::getAsRootLayerGroup(layer->getMembership()) : nullptr;
}

}  // namespace pagestest

TEST(PagesAndComponents, NewPageAnswersItsSelectedBackground)
{
    editedpage::Page p;
    epKernel::Instance* made = nullptr;
    p.edit([&] { made = createPage(p.root, nullptr, false, false); });
    ASSERT_NE(made, nullptr);
    auto* page = RootLayerGroup::getAsRootLayerGroup(made->getMembership());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page, p.root);
    // The returned instance has to be the new page's background and its active layer at once; a
    // caller can go on from it without looking up the page first.
    EXPECT_EQ(made, page->getBackgroundInstance());
    EXPECT_EQ(page->getActiveLayer(), made);
    EXPECT_NE(page->getFrisketInstance(), nullptr);
    EXPECT_EQ(pagestest::pages(p.doc.get()), 2);
    // The page on view stays the current one without a view to switch.
    EXPECT_EQ(p.doc->getRootLayerGroup(), p.root);
    // Undone, the page goes; closing the document afterwards releases its
    // undo records without touching the page's freed members.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagestest::pages(p.doc.get()), 1);
}

TEST(PagesAndComponents, NewComponentAnswersItsPaintLayer)
{
    editedpage::Page p;
    RootLayerGroup* component = pagestest::componentOf(p);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->isComponent());
    EXPECT_NE(component->getBackgroundInstance(), nullptr);
    EXPECT_EQ(dmtest::utf8(component->getName().str()), "Comp");
    EXPECT_EQ(pagestest::pages(p.doc.get()), 1);
    // One canvas, of the page's size.
    EXPECT_EQ(pagestest::canvases(component), 1);
    ASSERT_NE(component->getCanvas(), nullptr);
    // The page in these tests is 16 by 8, and a new component starts with that same size because
    // nothing has been taken into it to give it another.
    EXPECT_EQ(component->getCanvas()->getSizeX(), 16);
    EXPECT_EQ(component->getCanvas()->getSizeY(), 8);
}

// Places three components as sibling layers of the page, then enters all three without leaving in
// between, so the activations stack up in the order layers[0], layers[1], layers[2].
TEST(PagesAndComponents, NestedInPlaceEditsExitToTheOutermost)
{
    editedpage::Page p;
    epKernel::Instance* layers[3] = {};
    RootLayerGroup* components[3] = {};
    for (int i = 0; i < 3; ++i) {
        components[i] = pagestest::componentOf(p);
        ASSERT_NE(components[i], nullptr);
        p.edit([&] { layers[i] = createComponentLayer(p.root, components[i], -1); });
        ASSERT_NE(layers[i], nullptr);
    }
    p.edit([&] {
        for (epKernel::Instance* layer : layers)
            EXPECT_NE(inPlaceActivateRoot(p.root, layer, nullptr), nullptr);
    });
    // The middle component is probed because it is neither the first nor the last entered: its
    // background must stay suppressed even after another component has been entered on top of it.
    EXPECT_TRUE(components[1]->getBackgroundLayer()->isSuppressed());
    epKernel::Instance* outermost = nullptr;
    p.edit([&] { outermost = exitAllInPlaceActivation(p.root, nullptr); });
    // Leaving all levels answers the layer that was entered first, not the one entered last.
    EXPECT_EQ(outermost, layers[0]);
    EXPECT_FALSE(p.root->isInPlaceActivated());
    for (RootLayerGroup* component : components)
        EXPECT_FALSE(component->getBackgroundLayer()->isSuppressed());
    // With no activation left, a further exit is harmless and answers null.
    EXPECT_EQ(exitInPlaceActivation(p.root, nullptr), nullptr);
    // Only component layers are entered.
    EXPECT_EQ(inPlaceActivateRoot(p.root, p.root->getBackgroundInstance(), nullptr), nullptr);
}

TEST(PagesAndComponents, EntirePageAsComponent)
{
    editedpage::Page p;
    epKernel::Instance* background = p.root->getBackgroundInstance();
    epKernel::Instance* layer = p.paint(p.root, "L");
    // One row holds the selection, whether a second page must exist, the expected answer and the
    // expected value of the output flag. The last two are separate because they can differ.
    struct Case {
        std::vector<epKernel::Instance*> selected;
        bool secondPage, answer, onlyBackground;
    };
    // An empty selection stands for the entire page. The background alone sets the flag in both of
    // its rows, but the answer turns true only once a second page exists. Adding a layer to the
    // background clears both. The row with the second page must stay last, since the page it
    // creates remains in the document for any row after it.
    const Case cases[] = {
        {{}, false, true, false},
        {{background}, false, false, true},
        {{layer}, false, false, false},
        {{background, layer}, false, false, false},
        {{background}, true, true, true},
    };
    for (const Case& c : cases) {
        if (c.secondPage && pagestest::pages(p.doc.get()) == 1)
            p.edit([&] { createPage(p.root, nullptr, false, false); });
        kr::vector<epKernel::Instance*> list;
        for (epKernel::Instance* i : c.selected)
            list.push_back(i);
        // Reset for each row, so that a value left by the previous row cannot satisfy the check.
        bool only = false;
        // The message joins the selection size and the page flag, so the last row reads "1true".
        EXPECT_EQ(isEntirePageAsComponent(p.root, &list, only), c.answer) << c.selected.size() << c.secondPage;
        EXPECT_EQ(only, c.onlyBackground) << c.selected.size() << c.secondPage;
    }
}

TEST(PagesAndComponents, OnlyPageStaysAndOthersGoUntilUndone)
{
    editedpage::Page p;
    // Starts as true so that the refusal has to be written by deletePage; a default of false would
    // pass without the call doing anything.
    bool deleted = true;
    p.edit([&] { deleted = deletePage(p.root); });
    EXPECT_FALSE(deleted);
    EXPECT_EQ(pagestest::pages(p.doc.get()), 1);
    epKernel::Instance* made = nullptr;
    p.edit([&] { made = createPage(p.root, nullptr, false, false); });
    auto* second = RootLayerGroup::getAsRootLayerGroup(made->getMembership());
    // Keeps the second page alive while it is out of the document. Being declared after p, the
    // reference is released before p is destroyed.
    kr::Reference<RootLayerGroup> held(second);
    p.edit([&] { deleted = deletePage(second); });
    EXPECT_TRUE(deleted);
    EXPECT_EQ(pagestest::pages(p.doc.get()), 1);
    // The first page is the last one left again, so the refusal depends on the current page count
    // and not on which page was there first.
    p.edit([&] { deleted = deletePage(p.root); });
    EXPECT_FALSE(deleted);
    // The refused deletion recorded nothing: one undo brings the page back.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(pagestest::pages(p.doc.get()), 2);
}

TEST(PagesAndComponents, CopiedComponentIsNoPage)
{
    editedpage::Page p;
    RootLayerGroup* component = pagestest::componentOf(p);
    ASSERT_NE(component, nullptr);
    copyComponent(component);
    ASSERT_TRUE(epKernel::GroupCopiedData::hasInfoOf(epKernel::GroupCopiedData::eComponent));
    kr::Reference<RootLayerGroup> pasted;
    // Counted after the component is made and before pasting, so the comparison shows the effect
    // of the paste alone.
    const int before = pagestest::pages(p.doc.get());
    p.edit([&] { pasted = pastePage(p.doc.get()); });
    EXPECT_TRUE(pasted.isNull());
    EXPECT_EQ(pagestest::pages(p.doc.get()), before);
    // The copied data is reached through static calls and not through the document, so it would
    // outlast this test and be seen by the next one.
    epKernel::GroupCopiedData::clear();
}

TEST(PagesAndComponents, CopiedPagePastesAsANewPage)
{
    editedpage::Page p;
    p.paint(p.root, "Kept", {{2, 2, editedpage::rgba(5, 6, 7, 255)}});
    copyPage(p.root);
    ASSERT_TRUE(epKernel::GroupCopiedData::hasInfoOf(epKernel::GroupCopiedData::eRootGroup));
    kr::Reference<RootLayerGroup> pasted;
    p.edit([&] { pasted = pastePage(p.doc.get()); });
    ASSERT_FALSE(pasted.isNull());
    EXPECT_NE(pasted.get(), p.root);
    EXPECT_EQ(pagestest::pages(p.doc.get()), 2);
    // The kinds are kept apart in this direction too: a copied page is not accepted as a
    // component.
    EXPECT_TRUE(pasteComponent(p.doc.get()).isNull());
    epKernel::GroupCopiedData::clear();
}

TEST(PagesAndComponents, LayersBecomeAComponentShownInTheirPlace)
{
    editedpage::Page p;
    epKernel::Instance* low = p.paint(p.root, "Low", {{3, 3, editedpage::rgba(0, 0, 90, 255)}});
    epKernel::Instance* high = p.paint(p.root, "High");
    LayerGroup* folder = nullptr;
    // An unusual start value, so that an index left unwritten stands out when it is compared with
    // the order of the low layer.
    int index = -7;
    RootLayerGroup* component = nullptr;
    // A list with nothing but the background gives no component, as there is no layer to take.
    kr::vector<epKernel::Instance*> onlyPaper;
    onlyPaper.push_back(p.root->getBackgroundInstance());
    p.edit([&] { component = makeComponent(&onlyPaper, p.root, folder, index); });
    EXPECT_EQ(component, nullptr);

    kr::vector<epKernel::Instance*> items;
    items.push_back(low);
    // The background sits between the two layers in the list to show that its presence does not
    // stop the others from being taken.
    items.push_back(p.root->getBackgroundInstance());
    items.push_back(high);
    // Must be read before makeComponent, which moves the low layer out of the page and with it the
    // order value that is expected back in index.
    const int lowOrder = p.root->getOrderValue(low);
    p.edit([&] { component = makeComponent(&items, p.root, folder, index); });
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->isComponent());
    // The two outputs name the place the layers left: the group that held them and the order of
    // the lowest one. They are passed unchanged to createComponentLayer below, which puts the
    // component on show there.
    EXPECT_EQ(folder, p.root);
    EXPECT_EQ(index, lowOrder);
    EXPECT_EQ(low->getMembership(), component);
    EXPECT_EQ(high->getMembership(), component);
    EXPECT_EQ(p.doc->getRootLayerGroup(), p.root);

    epKernel::Instance* shown = nullptr;
    p.edit([&] { shown = createComponentLayer(folder, component, index); });
    EXPECT_TRUE(testLayerInstancedComponent(shown, component));
    kr::vector<ComponentLayer*> related;
    EXPECT_TRUE(findAllRelatedComponentLayers(component, related));
    ASSERT_EQ(related.size(), 1);
    EXPECT_EQ(related[0], ComponentLayer::getComponentLayer(shown));
    // A page that is not shown through a component layer has no related layers, and the answer is
    // false.
    EXPECT_FALSE(findAllRelatedComponentLayers(p.root, related));

    bool deleted = false;
    // Taken while the component layer is still in the page. Deleting the component removes that
    // layer as well, hence one item fewer afterwards.
    const int withLayer = p.root->hasNumOfLayerGroupItem();
    p.edit([&] { deleted = deleteComponent(component); });
    EXPECT_TRUE(deleted);
    EXPECT_EQ(p.root->hasNumOfLayerGroupItem(), withLayer - 1);
    // A page is refused here; pages go through deletePage.
    EXPECT_FALSE(deleteComponent(p.root));
}

// The layers a component takes keep their picture: its one canvas is the
// size of what it took, its composite shows their pixels moved to its
// origin, and the component layer put in their place shows them where
// they were.
TEST(PagesAndComponents, ComponentOfLayersHasOneCanvasAndShowsTheirPixels)
{
    for (const bool withPaper : {true, false}) {
        SCOPED_TRACE(withPaper ? "page with a background" : "page without a background");
        editedpage::Page p;
        // Without a background in the page the component gets none either, so its unpainted pixels
        // can be compared with zero in that round.
        if (!withPaper)
            p.edit([&] { p.root->removeEntity(p.root->getBackgroundInstance()); });
        const uint32_t blue = editedpage::rgba(0, 0, 200, 255), red = editedpage::rgba(200, 0, 0, 255);
        // The painted pixels span x from 3 to 6 and y from 2 to 4. That gives a canvas of 6 - 3 +
        // 1 = 4 by 4 - 2 + 1 = 3, located at 3, 2 on the page.
        epKernel::Instance* low = p.paint(p.root, "Low", {{3, 2, blue}, {6, 4, blue}});
        epKernel::Instance* high = p.paint(p.root, "High", {{4, 3, red}});
        kr::vector<epKernel::Instance*> items;
        items.push_back(low);
        items.push_back(high);
        RootLayerGroup* component = nullptr;
        LayerGroup* folder = nullptr;
        int index = -1;
        p.edit([&] { component = makeComponent(&items, p.root, folder, index); });
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(pagestest::canvases(component), 1);
        Canvas* canvas = component->getCanvas();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->getSizeX(), 4);
        EXPECT_EQ(canvas->getSizeY(), 3);
        ASSERT_NE(p.root->getCanvas(), nullptr);
        // The page keeps its own canvas at full width; the smaller one belongs to the component.
        EXPECT_EQ(p.root->getCanvas()->getSizeX(), 16);
        EXPECT_EQ(component->getBackgroundInstance() != nullptr, withPaper);
        EXPECT_EQ(component->getLocation()[0], 3.0);
        EXPECT_EQ(component->getLocation()[1], 2.0);

        kr::Reference<Image> composite = component->getCompositedVisibleLayers();
        ilSmartImage* picture = composite.isNull() ? nullptr : editedpage::smart(composite.get());
        ASSERT_NE(picture, nullptr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Page positions less the origin 3, 2: blue at 3, 2 lands on 0, 0, blue at 6, 4 on
                // 3, 2, and red at 4, 3 on 1, 1. The remaining pixels are zero.
                const uint32_t expected = (x == 0 && y == 0) || (x == 3 && y == 2) ? blue : x == 1 && y == 1 ? red : 0u;
                if (withPaper && expected == 0u)
                    continue;  // the paper shows through there
                EXPECT_EQ(picture->GetPixel(x, y), expected) << x << "," << y;
            }
    }
}

// A listed layer inside a listed folder goes with its folder, and the
// component keeps the page's order whatever order the list has.
TEST(PagesAndComponents, ComponentTakesAListedFolderWholeInThePageOrder)
{
    editedpage::Page p;
    epKernel::Instance* low = p.paint(p.root, "Low", {{1, 1, editedpage::rgba(1, 2, 3, 255)}});
    epKernel::Instance* gi = p.folder(p.root, "G");
    epKernel::Instance* inside = p.paint(editedpage::Page::asFolder(gi), "Inside");
    epKernel::Instance* high = p.paint(p.root, "High", {{3, 2, editedpage::rgba(4, 5, 6, 255)}});
    kr::vector<epKernel::Instance*> items;
    // The order is mixed on purpose: the inner layer comes before its own folder, and the folder
    // comes last although it lies between Low and High in the page.
    for (epKernel::Instance* i : {low, inside, high, gi})
        items.push_back(i);
    RootLayerGroup* component = nullptr;
    LayerGroup* folder = nullptr;
    int index = -1;
    p.edit([&] { component = makeComponent(&items, p.root, folder, index); });
    ASSERT_NE(component, nullptr);
    // The inner layer is still a member of its folder, not lifted out to the component's top
    // level, even though it was listed by itself.
    EXPECT_EQ(inside->getMembership(), editedpage::Page::asFolder(gi));
    EXPECT_EQ(editedpage::Page::names(editedpage::Page::asFolder(gi)), (std::vector<std::string>{"Inside"}));
    std::vector<std::string> shown;
    // Filtered to the three taken items, so that other members of the component, such as a
    // background, do not affect the comparison. The names come with the layer made last in front.
    for (const std::string& name : editedpage::Page::names(component))
        if (name == "High" || name == "G" || name == "Low")
            shown.push_back(name);
    EXPECT_EQ(shown, (std::vector<std::string>{"High", "G", "Low"}));
}

TEST(PagesAndComponents, ReplacedComponentIsShown)
{
    editedpage::Page p;
    RootLayerGroup* a = pagestest::componentOf(p);
    RootLayerGroup* b = pagestest::componentOf(p);
    epKernel::Instance* shown = nullptr;
    p.edit([&] { shown = createComponentLayer(p.root, a, -1); });
    // The layer itself is kept and answered; what changes is the component it shows, so pointers
    // to the layer stay usable.
    p.edit([&] { EXPECT_EQ(replaceComponent(shown, b, nullptr), shown); });
    EXPECT_TRUE(testLayerInstancedComponent(shown, b));
    EXPECT_FALSE(testLayerInstancedComponent(shown, a));
    kr::vector<epKernel::Instance*> valid;
    // The list starts empty, so the returned count must equal its size. A component layer is
    // gathered, the background is not.
    const int added = gatherValidLayerInstances(p.root, valid);
    EXPECT_EQ(added, static_cast<int>(valid.size()));
    EXPECT_NE(std::find(valid.begin(), valid.end(), shown), valid.end());
    EXPECT_EQ(std::find(valid.begin(), valid.end(), p.root->getBackgroundInstance()), valid.end());
}

