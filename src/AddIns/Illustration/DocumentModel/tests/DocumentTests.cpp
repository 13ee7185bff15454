// The illustration document and its page root: creation, view settings
// that undo leaves alone, legacy page names, and the layer selection with
// its ordering rules, range selection and page copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/DocumentType.h"
#include "DocumentModelTestUtil.h"

using namespace epIllustration;

namespace doctest {

// A transacted illustration with a view whose transactions the tests run.
struct Page : dmtest::PageDoc {
    // With flags 2 the document is transactable, which the undo and redo tests depend on. With 0,
    // getIsTransactable() is false.
    explicit Page(int flags = 2) : PageDoc(flags) {}
    // A paint layer on top of the folder.
    epKernel::Instance* paint(LayerGroup* folder)
    {
        // The layer gets a transaction of its own, so a single undo() afterwards takes back this
        // creation and nothing else.
        epKernel::Transaction* t = start("paint");
        epKernel::Instance* made = folder->createPaintLayer(-1, eChannelModeColor);
        end(t);
        return made;
    }
    // The parent is a parameter so that tests can nest folders. The returned instance is what the
    // selection calls take, while adding layers to it needs its LayerGroup from getLayerGroup().
    epKernel::Instance* folder(LayerGroup* in)
    {
        epKernel::Transaction* t = start("folder");
        epKernel::Instance* made = in->createLayerFolder(-1);
        end(t);
        return made;
    }
    // Copies the page's list into a std::vector, which compares directly with the expected lists
    // and does not change with later selections. The order is kept because the tests check it.
    std::vector<epKernel::Instance*> selected() const
    {
        const kr::vector<epKernel::Instance*>& list = *root->getSelectedLayers();
        return std::vector<epKernel::Instance*>(list.begin(), list.end());
    }
    // One transaction per selection lets undo() reverse a single selection step. Tests that need
    // several selection calls in one transaction call root->setSelectedLayer() or
    // extendSelection() themselves.
    void select(epKernel::Instance* instance, bool activate, ESetMode mode)
    {
        epKernel::Transaction* t = start("select");
        root->setSelectedLayer(instance, activate, mode, LayerGroup::eBuildNow);
        end(t);
    }
};

// Both slots raise the same count and differ only in signature: onRoot fits the select signal,
// onVoid the size signal. Use one counter per signal if the counts must stay apart.
struct Counter : krRTB::SignalClient {
    int fired = 0;
    void onRoot(RootLayerGroup*) { ++fired; }
    void onVoid() { ++fired; }
};

}  // namespace doctest

using doctest::Page;

TEST(IllustrationDocument, CreateMakesOnePageWithItsCurveModel)
{
    // A new document must have the same contents whether or not it is transactable, so the checks
    // run for both flag values.
    for (int flags : {0, 2}) {
        Page p(flags);
        ASSERT_FALSE(p.doc.isNull());
        EXPECT_EQ(p.doc->getIsTransactable(), flags == 2);
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(p.doc->getDefaultGroup(), p.root);
        EXPECT_EQ(dmtest::utf8(p.root->getName().str()), "Page");
        EXPECT_EQ(p.root->getUnique(), 1);
        epKernel::Instance* model = p.doc->getModelGroupInstance();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(dmtest::utf8(model->getName().str()), "RootLayer_ModelGroup");
        EXPECT_EQ(model->getMembership(), p.root);
        epDC::DCGroup* group = p.doc->getModelGroup();
        ASSERT_NE(group, nullptr);
        // The cast gives null both for a missing entity and for one of another type, so the
        // assertion below covers the two cases.
        auto* op = dynamic_cast<epCommonModel::DesignBlockOperator*>(
            group->getEntity(krString::intern_dynamic(epCommonModel::CommonModelDocument::s_designBlockOpName)));
        ASSERT_NE(op, nullptr);
        EXPECT_FALSE(op->isOriginIndicatorEnabled());
        ASSERT_EQ(op->getNumClippedPlanes(), 1);
        EXPECT_EQ(dmtest::utf8(op->getClippedPlane(0)->getName().str()), "XY Plane");
        // The model instance is no layer of the page.
        EXPECT_TRUE(p.root->getChildren(false, true).empty());
        EXPECT_NE(p.root->getCanvas(), nullptr);
        EXPECT_NE(p.root->getMask(), nullptr);
        EXPECT_NE(p.root->getMaskLineSegments(), nullptr);
    }
    // Casting the address instead of the reference makes a mismatch a null pointer that the
    // assertion can report, not an exception.
    const auto* type = dynamic_cast<const epKernel::DocumentType*>(&Illustration::type());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::string(type->getGUID().asChar()), "ECC04A79-24A5-4896-9E4F-8D4F110E9946");
    EXPECT_EQ(dmtest::utf8(type->getDocumentExtension()), ".ils");
}

TEST(IllustrationDocument, ViewSettingsStayOutOfUndo)
{
    // The zoom goes from 0.5 to 2.0 and drag mode from true to false inside the same transaction
    // that resizes the canvas. Undo brings back the default width but leaves 2.0 and false, and
    // redo brings back 640 without touching the zoom.
    Page p;
    ScreenspaceDimensions view(IntRect(0, 0, 800, 600));
    view.setZoom(0.5f);
    p.doc->setScreenspaceDimensions(view);
    p.doc->setDragMode(true);
    epKernel::Transaction* t = p.start("resize");
    p.root->getCanvas()->setSize(640, 480);
    // Drag mode and zoom are changed while the transaction is open on purpose: if either were
    // recorded, the undo below would restore the earlier value.
    p.doc->setDragMode(false);
    ScreenspaceDimensions later = view;
    later.setZoom(2.0f);
    p.doc->setScreenspaceDimensions(later);
    p.end(t);
    ASSERT_TRUE(p.undo());
    // The width shows that the undo really reversed something. Without it, the unchanged zoom and
    // drag mode would prove nothing.
    EXPECT_EQ(p.doc->getWidth(), Canvas::kDefaultSizeX);
    EXPECT_FLOAT_EQ(p.doc->getScreenspaceDimensions().zoom(), 2.0f);
    EXPECT_FALSE(p.doc->getDragMode());
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.doc->getWidth(), 640);
    EXPECT_FLOAT_EQ(p.doc->getScreenspaceDimensions().zoom(), 2.0f);
}

TEST(IllustrationDocument, FullResolutionAndForcedUpdate)
{
    Page p;
    doctest::Counter sized;
    // Connected before the view is set, so the zero below also covers setScreenspaceDimensions()
    // and switching full resolution off. Switching it on is the step that raises the signal.
    p.doc->getSizeChangedSignal().connect(&sized, &doctest::Counter::onVoid);
    ScreenspaceDimensions view(IntRect(0, 0, 300, 200));
    view.setZoom(0.25f);
    p.doc->setScreenspaceDimensions(view);
    p.doc->setIsRenderedAtFullResolution(false);
    EXPECT_EQ(sized.fired, 0);
    p.doc->setIsRenderedAtFullResolution(true);
    EXPECT_EQ(sized.fired, 1);
    EXPECT_TRUE(p.doc->getIsRenderedAtFullResolution());
    // The forced update has to keep the stored view, so the zoom is still 0.25 even with full
    // resolution on.
    p.doc->forceUpdateScreenspaceDimensions();
    EXPECT_FLOAT_EQ(p.doc->getScreenspaceDimensions().zoom(), 0.25f);
    // The pending call the folders use reaches the document now.
    EXPECT_TRUE(illustrationSetRenderedAtFullResolution(p.doc.get(), false));
    EXPECT_FALSE(p.doc->getIsRenderedAtFullResolution());
    ScreenspaceDimensions seen;
    ASSERT_TRUE(illustrationScreenspaceDimensions(p.doc.get(), seen));
    // Compares the whole structure, not just the zoom: turning full resolution on and off and
    // forcing an update left the view as it was set.
    EXPECT_EQ(seen, view);
}

TEST(IllustrationDocument, MembersFindTheCanvasSize)
{
    Page p;
    epKernel::Transaction* t = p.start("size");
    p.doc->setSize(320, 240);
    p.end(t);
    int w = 0, h = 0;
    ASSERT_TRUE(illustrationCanvasSizeOf(p.doc.get(), w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // Cleared so that the second lookup, which starts from the page's mask, cannot pass on the
    // numbers left by the first.
    w = h = 0;
    ASSERT_TRUE(illustrationCanvasSize(*p.root->getMask(), w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // This image belongs to a document that is no illustration, so there is no canvas to find and
    // the lookup reports false.
    dmtest::UndoDoc plain;
    kr::Reference<Image> loose = Image::create(plain.group.get(), 2);
    EXPECT_FALSE(illustrationCanvasSize(*loose, w, h));
}

// A legacy name holds its number in the text, and resolveName() splits the two. "Page 12" becomes
// the name "Page" with unique number 12, and "My Page 3" loses its prefix and becomes "Page" with
// 3. "Page 1_2" does not end in a plain number after the word and stays whole, as does "Sheet".
TEST(PageRoot, LegacyNames)
{
    struct Case {
        const char* name;
        bool component;
        bool rewritten;
        const char* base;
        int number;
    };
    const Case cases[] = {
        {"Page 12", false, true, "Page", 12}, {"Page 1_2", false, false, "Page 1_2", 0},
        {"Comp 7", false, false, "Comp 7", 0}, {"Comp 7", true, true, "Comp", 7},
        {"My Page 3", false, true, "Page", 3},  {"Sheet", false, false, "Sheet", 0},
    };
    // The derived type calls resolveName() and _io_setIsComponent() on the test's behalf, so the
    // name rule can be run on a bare root without loading a document.
    struct Resolving : RootLayerGroup {
        bool resolve() { return resolveName(); }
        void asComponent() { _io_setIsComponent(true); }
    };
    for (const Case& c : cases) {
        dmtest::addIn();
        kr::Reference<Resolving> root(new Resolving());
        Resolving* r = root.get();
        // The component flag has to be set before the name is resolved because it decides which
        // word is recognised: "Comp 7" is split for a component and left alone for a page.
        if (c.component)
            r->asComponent();
        root->setName(krString::intern_dynamic(dmtest::wide(c.name)), 0);
        EXPECT_EQ(r->resolve(), c.rewritten) << c.name;
        EXPECT_EQ(dmtest::utf8(root->getName().str()), c.base) << c.name;
        // The number is compared only for rewritten names; the 0 in the other rows is a filler and
        // no expectation.
        if (c.rewritten) {
            EXPECT_EQ(root->getUnique(), c.number) << c.name;
        }
    }
}

TEST(PageRoot, BlendMigrationUpToRevisionTwo)
{
    for (int revision : {0, 1, 2, 3}) {
        // A new root for each revision keeps the flag set by one migration from showing up in the
        // next. Revisions 0, 1 and 2 ask for the role migration, 3 does not.
        kr::Reference<RootLayerGroup> root(new RootLayerGroup());
        root->migrate(revision);
        EXPECT_EQ(root->needsRoleMigration(), revision <= 2) << revision;
    }
}

TEST(PageRoot, OrderValuesCountTheBackground)
{
    Page p;
    epKernel::Transaction* t = p.start("defaults");
    // The call returns the paint layer it made and also makes it active, so no selection step is
    // needed before the checks.
    epKernel::Instance* top = p.root->createDefaultLayers(true, false);
    p.end(t);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(p.root->getActiveLayer(), top);
    epKernel::Instance* background = p.root->getBackgroundInstance();
    ASSERT_NE(background, nullptr);
    ASSERT_NE(p.root->getBackgroundLayer(), nullptr);
    EXPECT_EQ(dmtest::utf8(p.root->getBackgroundLayer()->getName().str()), "Canvas");
    EXPECT_NE(p.root->getFrisketInstance(), nullptr);
    EXPECT_EQ(p.root->getOrderValueWithBackgroundLayer(background), 0);
    EXPECT_EQ(p.root->getOrderValueWithBackgroundLayer(top), 1);
    // The frisket answers 0 just as the background does, so an order value of 0 does not by itself
    // identify the background.
    EXPECT_EQ(p.root->getOrderValueWithBackgroundLayer(p.root->getFrisketInstance()), 0);
    // The only layer's successor is the background.
    EXPECT_EQ(p.root->getNextActiveInstance(top), background);
    // The pending entry of the folder code answers the page's active layer.
    EXPECT_EQ(illustrationActiveLayer(p.doc.get()), top);
    EXPECT_TRUE(PaintLayer::getPaintLayer(top)->isActive());
}

TEST(LayerSelection, OrderRulesOfTheCoreCases)
{
    Page p;
    epKernel::Instance* A = p.paint(p.root);
    epKernel::Instance* B = p.paint(p.root);
    epKernel::Instance* C = p.paint(p.root);
    using V = std::vector<epKernel::Instance*>;
    // One selection call and its expected outcome. In these rows the active layer is the last in
    // the list: adding C to [A, B] without activation puts it before B, giving [A, C, B], and with
    // activation puts it at the end. Adding the active B without activation gives up its activity,
    // so A moves to the end and becomes active.
    struct Case {
        const char* what;
        epKernel::Instance* add;
        bool activate;
        ESetMode mode;
        V after;
        epKernel::Instance* active;
    };
    // Each case starts from [A, B] with B active.
    const Case cases[] = {
        {"add C without activation", C, false, eSetAdd, V{A, C, B}, B},
        {"add C with activation", C, true, eSetAdd, V{A, B, C}, C},
        {"add the active B without activation", B, false, eSetAdd, V{B, A}, A},
        {"add A with activation", A, true, eSetAdd, V{B, A}, A},
        {"replace with B", B, true, eSetReplace, V{B}, B},
        {"replace with C", C, true, eSetReplace, V{C}, C},
        {"other mode", C, true, static_cast<ESetMode>(2), V{A, B}, B},
    };
    for (const Case& c : cases) {
        // The previous row leaves its own selection behind, so the replace and the add rebuild [A,
        // B] with B active each time.
        p.select(A, true, eSetReplace);
        p.select(B, true, eSetAdd);
        // The parentheses around the braced list are needed because the preprocessor would
        // otherwise take its comma as a separator between macro arguments.
        ASSERT_EQ(p.selected(), (V{A, B})) << c.what;
        p.select(c.add, c.activate, c.mode);
        EXPECT_EQ(p.selected(), c.after) << c.what;
        EXPECT_EQ(p.root->getActiveLayer(), c.active) << c.what;
    }
}

TEST(LayerSelection, SignalsOnlyOnChangeAndUndoRestores)
{
    Page p;
    epKernel::Instance* A = p.paint(p.root);
    epKernel::Instance* B = p.paint(p.root);
    p.select(A, true, eSetReplace);
    doctest::Counter selects;
    // Connected after A is selected, so the count starts at zero and the next call, which selects
    // A again, shows that an unchanged selection raises no signal.
    p.root->getSelectSignal().connect(&selects, &doctest::Counter::onRoot);
    p.select(A, true, eSetReplace);
    EXPECT_EQ(selects.fired, 0);
    p.select(B, true, eSetAdd);
    EXPECT_EQ(selects.fired, 1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A}));
    EXPECT_EQ(p.root->getActiveLayer(), A);
    // A lower bound is used because the test does not fix how many signals an undo raises, just
    // that listeners hear of it at least once.
    EXPECT_GE(selects.fired, 2);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.root->getActiveLayer(), B);
    // Removing the active layer hands activity to the first; the last
    // selected layer stays.
    epKernel::Transaction* t = p.start("remove");
    EXPECT_TRUE(p.root->removeSelectedLayer(B));
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A}));
    EXPECT_EQ(p.root->getActiveLayer(), A);
    EXPECT_FALSE(p.root->removeSelectedLayer(A));
    // B has already left the list, so this answers false too. The result does not tell a layer
    // that was not selected from the last one, which cannot be removed.
    EXPECT_FALSE(p.root->removeSelectedLayer(B));
    p.end(t);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A}));
}

TEST(LayerSelection, FoldersAndTheirLayersAreNeverSelectedTogether)
{
    Page p;
    epKernel::Instance* F = p.folder(p.root);
    // F is the instance that gets selected; folder is the layer group behind it, which takes the
    // new layers and has its own hot item.
    LayerGroup* folder = LayerGroup::getLayerGroup(F);
    epKernel::Instance* X = p.paint(folder);
    epKernel::Instance* Y = p.paint(folder);
    epKernel::Instance* A = p.paint(p.root);
    p.select(X, true, eSetReplace);
    p.select(A, false, eSetAdd);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A, X}));
    // Adding the folder drops X, which lies inside it, and keeps A, which does not. The activity
    // passes from X to F.
    p.select(F, true, eSetAdd);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A, F}));
    // Y was never selected itself. It counts as selected through F, and getSelectedParent() names
    // the folder responsible.
    EXPECT_TRUE(p.root->isLayerSelectedViaParent(Y));
    EXPECT_EQ(p.root->getSelectedParent(Y), F);
    // The rule also works the other way: selecting a layer inside a selected folder drops the
    // folder, so [A, F] becomes [A, Y].
    p.select(Y, true, eSetAdd);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A, Y}));
    EXPECT_EQ(p.root->getActiveLayer(), Y);
    // The hot path leads to the active layer through the folder.
    EXPECT_EQ(p.root->getHotItem(), F);
    EXPECT_EQ(folder->getHotItem(), Y);
    // Collapsing the folder puts it in place of the layers inside it.
    epKernel::Transaction* t = p.start("close");
    // Y would be hidden in the closed folder, so F takes its place in the list and its activity as
    // well.
    EXPECT_TRUE(rootLayerGroupLayerItemNowClosed(F));
    p.end(t);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A, F}));
    EXPECT_EQ(p.root->getActiveLayer(), F);
}

TEST(LayerSelection, RangeFromTheActiveLayer)
{
    Page p;
    // Made bottom to top; the flat list runs top first: L5 ... L0.
    std::vector<epKernel::Instance*> L;
    // A higher index means nearer the top, the reverse of the flat list's order, so a range from
    // L[5] to L[2] runs downwards.
    for (int i = 0; i < 6; ++i)
        L.push_back(p.paint(p.root));
    using V = std::vector<epKernel::Instance*>;
    {
        epKernel::Instance *A = L[5], *B = L[4], *C = L[3], *D = L[2];
        p.select(A, true, eSetReplace);
        epKernel::Transaction* t = p.start("range");
        p.root->extendSelection(D, LayerGroup::eBuildNow);
        p.end(t);
        // The range takes in both ends and the layers between them. The active A, where the range
        // began, comes last: L4, L3, L2, L5.
        EXPECT_EQ(p.selected(), (V{B, C, D, A}));
        EXPECT_EQ(p.root->getActiveLayer(), A);
    }
    {
        epKernel::Instance *D = L[5], *E = L[4], *F = L[3], *A = L[2];
        p.select(A, true, eSetReplace);
        epKernel::Transaction* t = p.start("range");
        p.root->extendSelection(D, LayerGroup::eBuildNow);
        p.end(t);
        // Extending upwards gives the same order, L4, L3, L2, L5, but here the last entry is the
        // far end D while A stays active. The active layer therefore cannot be read from the end
        // of the list; ask getActiveLayer().
        EXPECT_EQ(p.selected(), (V{E, F, A, D}));
        EXPECT_EQ(p.root->getActiveLayer(), A);
    }
}

TEST(LayerSelection, RangeNeedsBothEndsOnThePage)
{
    Page p;
    epKernel::Instance* A = p.paint(p.root);
    // A second layer gives a wrongly built range something to pick up, which the final comparison
    // with [A] would show.
    p.paint(p.root);
    Page other;
    epKernel::Instance* stranger = other.paint(other.root);
    epKernel::Transaction* t = p.start("range");
    // No active layer yet: nothing happens.
    p.root->extendSelection(A, LayerGroup::eBuildNow);
    EXPECT_TRUE(p.selected().empty());
    p.root->setSelectedLayer(A, true, eSetReplace, LayerGroup::eBuildNow);
    // A is active now, so what stops these two calls is the other end: first a layer of another
    // page, then null. Both leave the selection at [A].
    p.root->extendSelection(stranger, LayerGroup::eBuildNow);
    p.root->extendSelection(nullptr, LayerGroup::eBuildNow);
    p.end(t);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A}));
}

TEST(LayerSelection, ListFormAndEmptyList)
{
    Page p;
    epKernel::Instance* A = p.paint(p.root);
    epKernel::Instance* B = p.paint(p.root);
    epKernel::Instance* C = p.paint(p.root);
    doctest::Counter selects;
    p.root->getSelectSignal().connect(&selects, &doctest::Counter::onRoot);
    epKernel::Transaction* t = p.start("list");
    // An empty list is ignored even in replace mode: no signal is raised.
    p.root->setSelectedLayer(kr::vector<epKernel::Instance*>(), true, eSetReplace, LayerGroup::eBuildNow);
    EXPECT_EQ(selects.fired, 0);
    kr::vector<epKernel::Instance*> list;
    list.push_back(A);
    list.push_back(B);
    list.push_back(C);
    p.root->setSelectedLayer(list, true, eSetReplace, LayerGroup::eBuildNow);
    p.end(t);
    // Three layers set through one list raise a single signal. The list keeps its order and its
    // last entry, C, becomes active.
    EXPECT_EQ(selects.fired, 1);
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A, B, C}));
    EXPECT_EQ(p.root->getActiveLayer(), C);
}

TEST(LayerSelection, PageCopyKeepsOnlyTopLevelSelection)
{
    Page p;
    epKernel::Instance* F = p.folder(p.root);
    epKernel::Instance* X = p.paint(LayerGroup::getLayerGroup(F));
    epKernel::Instance* A = p.paint(p.root);
    p.select(A, true, eSetReplace);
    // X is added without activation and so goes before the active A. The selection now mixes a
    // layer inside a folder with a top-level one, which the copy must treat differently.
    p.select(X, false, eSetAdd);
    ASSERT_EQ(p.selected(), (std::vector<epKernel::Instance*>{X, A}));
    epKernel::Transaction* t = p.start("copy");
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(p.root, p.doc.get());
    // The reference keeps the copied page alive for the checks below; copy is a plain pointer to
    // the same object.
    kr::Reference<epKernel::Entity> made = p.root->clone(context);
    p.end(t);
    RootLayerGroup* copy = RootLayerGroup::getAsRootLayerGroup(made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, p.root);
    const kr::vector<epKernel::Instance*>& kept = *copy->getSelectedLayers();
    // Of [X, A] just the counterpart of A remains, because X sits inside the folder.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_NE(kept[0], A);
    // The entry must be an instance of the copied page. A pointer still leading to the source page
    // would tie the two selections together.
    EXPECT_EQ(kept[0]->getMembership(), copy);
    EXPECT_EQ(copy->getActiveLayer(), kept[0]);
}

TEST(PageRoot, RedoOfANewLayerBringsItBackWhole)
{
    for (bool folder : {true, false}) {
        Page p;
        epKernel::Instance* made = folder ? p.folder(p.root) : p.paint(p.root);
        ASSERT_NE(made, nullptr);
        // The name is taken as a string before the undo, so the comparison after the redo does not
        // depend on the old item.
        const std::string name = dmtest::utf8(LayerGroupItem::getLayerGroupItem(made)->getName().str());
        ASSERT_TRUE(p.undo());
        EXPECT_TRUE(p.root->getChildren(false, false).empty());
        ASSERT_TRUE(p.redo());
        // The instance is looked up again on the page instead of reusing made, since the test does
        // not assume that redo returns the same object.
        const kr::vector<epKernel::Instance*> back = p.root->getChildren(false, false);
        ASSERT_EQ(back.size(), 1) << folder;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(back[0]);
        ASSERT_NE(item, nullptr) << folder;
        EXPECT_EQ(dmtest::utf8(item->getName().str()), name) << folder;
        EXPECT_NE(item->getOpacityOperator(), nullptr) << folder;
        EXPECT_TRUE(item->getVisibility()) << folder;
    }
}

TEST(PageRoot, PendingEntriesReachThePage)
{
    Page p;
    epKernel::Transaction* t = p.start("defaults");
    epKernel::Instance* top = p.root->createDefaultLayers(true, false);
    p.doc->setSize(40, 30);
    p.end(t);
    Image* image = PaintLayer::getPaintLayer(top)->getPaintImg();
    image->getWQMImage(false);
    // Damage left by creating and sizing the layer would make the check below pass by itself, so
    // it is cleared just before the refresh.
    image->resetDamageTile();
    ASSERT_TRUE(illustrationRefreshSelectedLayer(p.doc.get()));
    bool whole = false;
    // One tile has to cover the full 40 by 30 canvas; several smaller tiles that cover it together
    // do not count.
    for (const ilTile& tile : image->getViewableDamageTile().getTiles())
        whole = whole || (tile.x <= 0 && tile.y <= 0 && tile.nx >= 40 && tile.ny >= 30);
    EXPECT_TRUE(whole);
    // The list starts with one entry, so finding it empty afterwards shows that the call replaced
    // the old contents.
    kr::vector<kr::vector<LineSeg>> lists(1);
    EXPECT_TRUE(rootLayerGroupMaskLineSegments(p.doc.get(), lists));
    EXPECT_TRUE(lists.empty());
    dmtest::UndoDoc plain;
    EXPECT_FALSE(illustrationRefreshSelectedLayer(plain.doc.get()));
    EXPECT_FALSE(rootLayerGroupMaskLineSegments(plain.doc.get(), lists));
    EXPECT_EQ(illustrationActiveLayer(plain.doc.get()), nullptr);
}

TEST(PageRoot, ComponentNameLocationAndInPlaceActivation)
{
    Page p;
    struct Component : RootLayerGroup {
        void asComponent() { _io_setIsComponent(true); }
    };
    kr::Reference<Component> component(new Component());
    component->asComponent();
    // A component gets "Comp" as its default name where a page gets "Page", and its numbering
    // starts at 1 although the document already holds a page numbered 1.
    EXPECT_EQ(dmtest::utf8(setRootDefaultDisplayName(p.doc.get(), component.get())), "Comp");
    EXPECT_EQ(component->getUnique(), 1);

    // Records the calls in order, so the test can check their sequence as well as their number.
    // The occurrence root is not kept.
    struct Heard : krRTB::SignalClient {
        std::vector<std::pair<bool, epKernel::Instance*>> calls;
        void on(bool exiting, epKernel::Instance* instance, epKernel::OccurrenceRoot*)
        {
            calls.emplace_back(exiting, instance);
        }
    } heard;
    p.root->getInPlaceActivationSignal().connect(&heard, &Heard::on);
    epKernel::Transaction* t = p.start("in place");
    // Leaving with nothing activated returns null but still raises the signal, which accounts for
    // the first {true, nullptr} in the expected calls.
    EXPECT_EQ(p.root->exitInPlaceActivation(p.view.get()), nullptr);
    // The model group's instance comes with the page, so it can be activated without creating
    // anything first.
    epKernel::Instance* A = p.root->getInstance(epKernel::EntityKey(krString::intern_dynamic(dmtest::wide("RootLayer_ModelGroup"))));
    ASSERT_NE(A, nullptr);
    p.root->enterInPlaceActivation(A, p.view.get());
    EXPECT_TRUE(p.root->isInPlaceActivated());
    // The return value is the way to learn which instance was left: the signal for leaving carries
    // null, not A.
    EXPECT_EQ(p.root->exitInPlaceActivation(p.view.get()), A);
    p.end(t);
    using Call = std::pair<bool, epKernel::Instance*>;
    EXPECT_EQ(heard.calls, (std::vector<Call>{{true, nullptr}, {false, A}, {true, nullptr}}));
    EXPECT_EQ(p.root->getNumInstancesInPlaceActivated(), 0);

    // A location within the tolerance of the stored one records nothing.
    t = p.start("location");
    p.root->setLocation(krLinear::Point2(1e-13, 0.0));
    // An exact comparison is needed here, because a tolerant one would also accept a stored 1e-13.
    EXPECT_EQ(p.root->getLocation()[0], 0.0);
    p.root->setLocation(krLinear::Point2(3.0, 4.0));
    p.end(t);
    EXPECT_EQ(p.root->getLocation()[0], 3.0);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.root->getLocation()[0], 0.0);
}

TEST(LayerSelection, ADeadInstanceLeavesTheSelection)
{
    Page p;
    // Made and removed outside any transaction, so nothing keeps them.
    epKernel::Instance* A = p.root->createPaintLayer(-1, eChannelModeColor);
    epKernel::Instance* B = p.root->createPaintLayer(-1, eChannelModeColor);
    p.root->setSelectedLayer(A, true, eSetReplace, LayerGroup::eBuildNow);
    // Added without activation, B goes before A, and A stays active. The layer about to die is
    // therefore not the active one.
    p.root->setSelectedLayer(B, false, eSetAdd, LayerGroup::eBuildNow);
    ASSERT_EQ(p.selected(), (std::vector<epKernel::Instance*>{B, A}));
    bool died = false;
    struct Watch : krRTB::SignalClient {
        bool* flag = nullptr;
        void on(const epSupport::ReferenceCount*) { *flag = true; }
    } watch;
    watch.flag = &died;
    // The watcher proves that B was really destroyed. If something still held it, the last check
    // would cover a plain removal and not the death of a selected instance.
    static_cast<const epSupport::ReferenceCount*>(B)->destructionSignal.connect(&watch, &Watch::on);
    p.root->removeEntity(B);
    ASSERT_TRUE(died);
    // B may no longer be dereferenced at this point, and the selection must not hold its pointer
    // either.
    EXPECT_EQ(p.selected(), (std::vector<epKernel::Instance*>{A}));
}
