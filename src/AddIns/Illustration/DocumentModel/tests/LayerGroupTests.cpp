// Layer folders: the blend operator's inputs as the stacking order, lists
// top first, the hot item and its successor, old names and old role names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "Base/Linear/Matrix2.h"
#include "DocumentModelTestUtil.h"

using namespace epIllustration;

namespace {

// The smallest concrete layer these tests need: it has an image and an operator chain but is not a
// paint, vector or object layer. It reports itself as not empty, so a folder holding one is not
// empty either.
class Leaf : public Layer {
public:
    // The leaf joins the document before it is made transactable and told that it was created. The
    // source image and operator chain come last, built on an entity the document already knows.
    static kr::Reference<Leaf> make(epKernel::Document* doc)
    {
        kr::Reference<Leaf> made(new Leaf());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        kr::Reference<Image> source = Image::create(made.get(), 6);
        made->createOperatorChain(source.get());
        return made;
    }
    bool isEmpty() override { return false; }
};

// Gives the tests a public way to run resolveName on its own, so its answer and the resulting name
// can be checked without saving and reopening a document.
class NamedFolder : public LayerGroup {
public:
    bool resolve() { return resolveName(); }
};

// Fixture for folders and leaves. Each helper runs in a transaction of its own, so a test that
// calls undo takes back just the last helper call or edit.
struct FolderDoc : dmtest::UndoDoc {
    // The helpers return raw pointers while their local references end with the call. One
    // reference per entity is kept here, so those pointers stay valid for as long as the fixture
    // lives, even after a child is removed from its folder.
    std::vector<kr::Reference<epKernel::Entity>> held;
    LayerGroup* folder()
    {
        epKernel::Transaction* t = start("folder");
        kr::Reference<LayerGroup> f = LayerGroup::create(doc.get(), 2);
        end(t);
        held.push_back(kr::Reference<epKernel::Entity>(f.get()));
        return f.get();
    }
    // A leaf shown by the folder at the order index.
    epKernel::Instance* leaf(LayerGroup* f, int index)
    {
        // An index of -1 puts the leaf on top of the stack; 0 puts it at the bottom and moves the
        // others up by one.
        epKernel::Transaction* t = start("leaf");
        kr::Reference<Leaf> l = Leaf::make(doc.get());
        held.push_back(kr::Reference<epKernel::Entity>(l.get()));
        // What comes back is the instance that shows the leaf, not the leaf itself. Order values,
        // hot items and child lists deal in these instances; getLayerGroupItem leads from one to
        // its layer.
        epKernel::Instance* shown = f->createStandardChainForLayerGroupItem(l.get(), index);
        end(t);
        return shown;
    }
    // Runs the callable between start and end. Lambdas passed here capture by reference, so
    // results made inside the transaction can be used after it.
    template <class F>
    void edit(F f)
    {
        epKernel::Transaction* t = start("edit");
        f();
        end(t);
    }
};

}  // namespace

TEST(LayerFolder, NewFolderHasItsChainAndNoChildren)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    ASSERT_NE(f->getBlendOp(), nullptr);
    ASSERT_NE(f->getLayerGroupImg(), nullptr);
    const epDC::Role in(names::roleInputImage(), 0, true);
    const epDC::Role out(names::roleOutputImage(), 0, true);
    // The folder's image is the joint between its two operators: the blend operator writes it and
    // the effect operator reads it. Both lookups must therefore give the same image object.
    EXPECT_EQ(f->getBlendOp()->getOutputEntity(out), f->getLayerGroupImg());
    EXPECT_EQ(f->getEffectOperator()->getInputEntity(in), f->getLayerGroupImg());
    EXPECT_TRUE(f->getChildren(false, false).empty());
    EXPECT_TRUE(f->isEmpty());
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 0);
    // With no children and no hot item, asking for the successor of null is allowed and answers
    // null.
    EXPECT_EQ(f->getNextActiveInstance(nullptr), nullptr);
    EXPECT_EQ(f->getHotItem(), nullptr);
    EXPECT_EQ(dmtest::utf8(f->getDisplayBaseName()), "Folder");
}

TEST(LayerFolder, InputOrderIsTheStackListsRunTopFirst)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    epKernel::Instance* a = d.leaf(f, -1);
    epKernel::Instance* b = d.leaf(f, -1);
    epKernel::Instance* c = d.leaf(f, -1);
    // Appending with -1 numbers the instances 0, 1, 2 from the bottom, which is the order of the
    // blend operator's inputs. The child list runs the other way, so c with order 2 comes first.
    EXPECT_EQ(f->getOrderValue(a), 0);
    EXPECT_EQ(f->getOrderValue(b), 1);
    EXPECT_EQ(f->getOrderValue(c), 2);
    EXPECT_EQ(f->getChildren(false, false), (kr::vector<epKernel::Instance*>{c, b, a}));
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 3);
    // Inserting at 0 shifts the leaves already there: a goes from 0 to 1 and c from 2 to 3.
    epKernel::Instance* bottom = d.leaf(f, 0);
    EXPECT_EQ(f->getOrderValue(bottom), 0);
    EXPECT_EQ(f->getOrderValue(a), 1);
    EXPECT_EQ(f->getOrderValue(c), 3);
    EXPECT_FALSE(f->isEmpty());
    // The next instance is the one below: c at order 3 leads to b at 2, while the bottom one at 0
    // has none and gives null. The folder is not passed in; the instance alone is enough to find
    // its neighbours.
    EXPECT_EQ(LayerGroup::getNextInstance(c), b);
    EXPECT_EQ(LayerGroup::getNextInstance(bottom), nullptr);

    // Each child is named after its kind and is shown through its own
    // instance operator and proxy image.
    EXPECT_EQ(dmtest::utf8(a->getName().str()), "Layer");
    // An instance shown by another folder has no place in this one, and the answer is -1 rather
    // than 0, which would mean the bottom.
    LayerGroup* other = d.folder();
    epKernel::Instance* elsewhere = d.leaf(other, -1);
    EXPECT_EQ(f->getOrderValue(elsewhere), -1);

    // The composite tree reads the same children, top first.
    kr::vector<CompositeItem*> items;
    // Four children are expected: a, b, c and the one inserted at the bottom. The items are the
    // layers behind the instances, so they are compared through getLayerGroupItem.
    ASSERT_TRUE(layerGroupCompositeItems(f, items));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], LayerGroupItem::getLayerGroupItem(c));
    EXPECT_EQ(items[3], LayerGroupItem::getLayerGroupItem(bottom));
    kr::vector<CompositeItem*> none;
    // For the fixture's plain group the function answers false, which lets a caller tell "no layer
    // folder" from a folder without children.
    EXPECT_FALSE(layerGroupCompositeItems(d.group.get(), none));
}

TEST(LayerFolder, VisibleAndRecursiveLists)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    epKernel::Instance* a = d.leaf(f, -1);
    epKernel::Instance* sub = nullptr;
    // The call returns the instance that shows the new folder. The LayerGroup behind it, needed
    // for adding children, is fetched from that instance afterwards.
    d.edit([&] { sub = f->createLayerFolder(-1); });
    LayerGroup* inner = LayerGroup::getLayerGroup(sub);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(dmtest::utf8(inner->getName().str()), "Folder");
    epKernel::Instance* x = d.leaf(inner, -1);
    epKernel::Instance* y = d.leaf(inner, -1);
    // In a recursive list a folder's own children stand directly before the folder, top first: y
    // and x come from inner, then sub, then a beneath it.
    EXPECT_EQ(f->getChildren(false, true), (kr::vector<epKernel::Instance*>{y, x, sub, a}));
    // The layer y sits one level down in inner, so hasItem has to look through subfolders as well
    // as direct children.
    EXPECT_TRUE(f->hasItem(LayerGroupItem::getLayerGroupItem(y)));
    d.edit([&] { LayerGroupItem::getLayerGroupItem(x)->setVisibility(false); });
    EXPECT_EQ(f->getChildren(true, true), (kr::vector<epKernel::Instance*>{y, sub, a}));
    // Hiding the folder takes out its instance and everything in it. The layer y is still visible
    // by its own flag, yet it drops out because its folder is hidden.
    d.edit([&] { inner->setVisibility(false); });
    EXPECT_EQ(f->getChildren(true, true), (kr::vector<epKernel::Instance*>{a}));
}

TEST(LayerFolder, HotItemAndItsSuccessor)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    // The leaves are named against the order of making: c is at 0, b at 1 and a at 2, the top.
    epKernel::Instance* c = d.leaf(f, -1);
    epKernel::Instance* b = d.leaf(f, -1);
    epKernel::Instance* a = d.leaf(f, -1);
    // Passing null is not a way to clear the hot item: it selects the top child, here a.
    d.edit([&] { f->setHotItem(nullptr, LayerGroup::eBuildNever); });
    EXPECT_EQ(f->getHotItem(), a);
    d.edit([&] { f->setHotItem(b, LayerGroup::eBuildNow); });
    EXPECT_EQ(f->getHotItem(), b);
    // With b hot, its successor is the layer below, c. Asking about a gives null although b lies
    // under it, because a is not the hot item.
    EXPECT_EQ(f->getNextActiveInstance(b), c);
    EXPECT_EQ(f->getNextActiveInstance(a), nullptr);
    d.edit([&] { f->setHotItem(c, LayerGroup::eBuildOnChange); });
    // The bottom layer has nothing below it, so its successor is the one above: c at order 0 gives
    // b at order 1.
    EXPECT_EQ(f->getNextActiveInstance(c), b);
    // The hot item is part of the undo step. Undo takes back the last edit alone, from c to b, and
    // redo sets c again.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(f->getHotItem(), b);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(f->getHotItem(), c);
    // An instance that no child shows leaves the hot item alone.
    LayerGroup* other = d.folder();
    epKernel::Instance* stranger = d.leaf(other, -1);
    d.edit([&] { f->setHotItem(stranger, LayerGroup::eBuildNow); });
    EXPECT_EQ(f->getHotItem(), c);
}

TEST(LayerFolder, HotItemFollowsIntoSubFolders)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    d.leaf(f, -1);
    epKernel::Instance* sub = nullptr;
    d.edit([&] { sub = f->createLayerFolder(-1); });
    LayerGroup* inner = LayerGroup::getLayerGroup(sub);
    // The lower of the two inner leaves is chosen on purpose for the check: the top one is what a
    // null request would select, so it could not show that the exact instance was passed down.
    epKernel::Instance* deep = d.leaf(inner, -1);
    d.leaf(inner, -1);
    d.edit([&] { f->setHotItem(deep, LayerGroup::eBuildNow); });
    // One call on the outer folder sets both levels. The outer folder's hot item is its direct
    // child sub, and the layer asked for becomes the hot item of the inner folder.
    EXPECT_EQ(f->getHotItem(), sub);
    EXPECT_EQ(inner->getHotItem(), deep);
}

TEST(LayerFolder, RemovingTheHotChildClearsIt)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    d.leaf(f, -1);
    epKernel::Instance* top = d.leaf(f, -1);
    d.edit([&] { f->setHotItem(top, LayerGroup::eBuildNow); });
    // One leaf remains after the removal, but it does not take over: the hot item becomes null
    // until something sets it again.
    d.edit([&] { f->removeEntity(top); });
    EXPECT_EQ(f->getHotItem(), nullptr);
}

TEST(LayerFolder, OldFolderNamesBecomeFolder)
{
    FolderDoc d;
    kr::Reference<NamedFolder> f(new NamedFolder());
    d.doc->addEntity(kr::Reference<epKernel::Entity>(f.get()), true);
    // A name of the old form, with a number after the hash sign, is replaced by the plain base
    // name and resolve answers true. A name such as "Inks" is left as it is and the answer is
    // false.
    f->setName(krString::intern_dynamic(dmtest::wide("LayerFolder#7")), 0);
    EXPECT_TRUE(f->resolve());
    EXPECT_EQ(dmtest::utf8(f->getName().str()), "Folder");
    f->setName(krString::intern_dynamic(dmtest::wide("Inks")), 0);
    EXPECT_FALSE(f->resolve());
    EXPECT_EQ(dmtest::utf8(f->getName().str()), "Inks");
}

TEST(LayerFolder, OldRoleNamesMigrateOnlyFromOldRevisions)
{
    for (int revision : {1, 2}) {
        FolderDoc d;
        LayerGroup* f = d.folder();
        BlendOperator* blend = f->getBlendOp();
        kr::Reference<Image> child = Image::create(f, 6);
        // Puts the child on the blend operator under the old role name, as a document of revision
        // 1 would have it. The same input is made for revision 2 to show that it is then left
        // alone.
        blend->pushBackInput(krString::intern("RoleBlend_InputLayer"), child.get());
        // The migration has two steps: migrate only notes from the revision that the roles need
        // work, and postRestore moves the inputs and clears the note.
        f->migrate(revision);
        EXPECT_EQ(f->needsRoleMigration(), revision < 2);
        f->postRestore();
        EXPECT_FALSE(f->needsRoleMigration());
        const bool moved = revision < 2;
        // Comparing the lookup with moved checks both directions in one line: at revision 1 the
        // child must be found under the new role, at revision 2 it must not.
        EXPECT_EQ(blend->getInputEntity(epDC::Role(names::roleInputImage(), 0, true)) == child.get(), moved)
            << revision;
        EXPECT_EQ(blend->getNumInputs(krString::intern("RoleBlend_InputLayer")), moved ? 0 : 1) << revision;
    }
}

TEST(LayerFolder, ReopenedFolderKeepsItsChildrenInOrder)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    epKernel::Instance* a = d.leaf(f, -1);
    epKernel::Instance* b = d.leaf(f, -1);
    // The reopened document has instance objects of its own, so pointers cannot be compared across
    // the two. The ids are saved with the document and serve instead.
    const uint64_t aId = a->getId(), bId = b->getId();
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/folder.ils";
    ASSERT_TRUE(d.saveAs(path));
    dmtest::Opened o = dmtest::open(path, f->getId());
    LayerGroup* back = LayerGroup::getAsLayerGroup(o.group);
    ASSERT_NE(back, nullptr);
    const kr::vector<epKernel::Instance*> children = back->getChildren(false, false);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->getId(), bId);
    EXPECT_EQ(children[1]->getId(), aId);
    // The restored child must also have kept its type as a layer folder's instance, not just its
    // id.
    EXPECT_NE(LayerGroupItemInstance::getAsLayerGroupItemInstance(children[0]), nullptr);
}

TEST(LayerFolder, DuplicatedFoldersGoOnTopOtherLeavesStayOut)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    epKernel::Instance* a = d.leaf(f, -1);
    LayerGroup* copy = d.folder();
    d.edit([&] { f->addSubGroup(copy); });
    kr::vector<epKernel::Instance*> children = f->getChildren(false, false);
    ASSERT_EQ(children.size(), 2);
    // The copy was made as a folder standing alone; addSubGroup wires it in above a, so it is
    // first in the list and a moves to second place.
    EXPECT_EQ(children[0]->getGroupIfBound(), copy);
    EXPECT_EQ(children[1], a);
    // A plain leaf is no paint, vector or object layer: not wired.
    kr::Reference<Leaf> plain = Leaf::make(d.doc.get());
    d.edit([&] { f->addSubGroup(plain.get()); });
    EXPECT_EQ(f->hasNumOfLayerGroupItem(), 2);
}

namespace {

// A leaf that records the edits its folder hands down.
class EditLeaf : public Layer {
public:
    // Builds the leaf with the same sequence of steps as Leaf::make. The flag sets what clear will
    // answer, so a test can mix children that succeed with children that fail.
    static kr::Reference<EditLeaf> make(epKernel::Document* doc, bool clears)
    {
        kr::Reference<EditLeaf> made(new EditLeaf());
        doc->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        made->setTransactable(true);
        made->notifyEntityCreated();
        made->m_clears = clears;
        kr::Reference<Image> source = Image::create(made.get(), 6);
        made->createOperatorChain(source.get());
        return made;
    }
    // The overrides below count their calls and change no pixels, so a test sees exactly how often
    // the folder handed an edit down.
    int translated = 0, transformed = 0, cropped = 0, masked = 0;
    void translate(int, int) override { ++translated; }
    void transform(const krLinear::AffineMatrix2&) override { ++transformed; }
    void crop(const epIllustration::Rect8f&) override { ++cropped; }
    void applyMaskImage(const kr::vector<kr::vector<LineSeg>>&) override { ++masked; }
    bool clear(kr::TempReference<ilWQMImage>) override { return m_clears; }
    ilTile getBoundaryTile(bool) override { return bounds; }
    // Starts with zero width and height, an empty tile. It is public so that a test can give a
    // leaf any bounds without painting.
    ilTile bounds{0, 0, 0, 0, 0, 1};

private:
    bool m_clears = true;
};

}  // namespace

TEST(LayerFolderEdits, ChildrenTakeTheEditsUnlessLockedOrHidden)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    std::vector<EditLeaf*> leaves;
    d.edit([&] {
        for (int i = 0; i < 2; ++i) {
            kr::Reference<EditLeaf> l = EditLeaf::make(d.doc.get(), true);
            d.held.push_back(kr::Reference<epKernel::Entity>(l.get()));
            f->createStandardChainForLayerGroupItem(l.get(), -1);
            leaves.push_back(l.get());
        }
    });
    d.edit([&] { f->translate(1, 2); });
    f->transform(krLinear::AffineMatrix2());
    f->crop(epIllustration::Rect8f());
    // An empty list of outlines is not handed to the children, while a list with one outline is,
    // even if that outline has no segments. Two calls thus leave each count at 1.
    f->applyMaskImage({});
    f->applyMaskImage({kr::vector<LineSeg>()});
    for (EditLeaf* l : leaves) {
        EXPECT_EQ(l->translated, 1);
        EXPECT_EQ(l->transformed, 1);
        EXPECT_EQ(l->cropped, 1);
        EXPECT_EQ(l->masked, 1);
    }
    d.edit([&] { f->setLockState(true); });
    d.edit([&] { f->translate(1, 2); });
    EXPECT_EQ(leaves[0]->translated, 1);
    // Unlocking and hiding go into one edit, so the next translate is held back by the hidden
    // state alone. The count stays at 1, as it did under the lock.
    d.edit([&] {
        f->setLockState(false);
        f->setVisibility(false);
    });
    d.edit([&] { f->translate(1, 2); });
    EXPECT_EQ(leaves[0]->translated, 1);
    EXPECT_EQ(f->startTransformation(nullptr, false), nullptr);
    EXPECT_FALSE(f->endTransformation());
    EXPECT_FALSE(f->refreshAllLayersWithTexture(false));
    EXPECT_FALSE(f->refreshAllLayersSymmetry(false));
    EXPECT_FALSE(f->refreshAllLayersEffectLocation(1, 1));
}

TEST(LayerFolderEdits, ClearAnswersForEveryChildAndBoundsUnite)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    // A folder without children has nothing that could fail, so clear answers true.
    EXPECT_TRUE(f->clear(kr::TempReference<ilWQMImage>()));
    EditLeaf* a = nullptr;
    EditLeaf* b = nullptr;
    d.edit([&] {
        kr::Reference<EditLeaf> x = EditLeaf::make(d.doc.get(), true);
        kr::Reference<EditLeaf> y = EditLeaf::make(d.doc.get(), false);
        d.held.push_back(kr::Reference<epKernel::Entity>(x.get()));
        d.held.push_back(kr::Reference<epKernel::Entity>(y.get()));
        f->createStandardChainForLayerGroupItem(x.get(), -1);
        f->createStandardChainForLayerGroupItem(y.get(), -1);
        a = x.get();
        b = y.get();
    });
    // One child that answers false is enough: x says true, y says false, and the folder answers
    // false.
    EXPECT_FALSE(f->clear(kr::TempReference<ilWQMImage>()));
    EXPECT_EQ(f->getBoundaryTile(false).nx, 0);
    a->bounds = ilTile(0, 0, 0, 10, 10, 1);
    b->bounds = ilTile(20, 5, 0, 10, 10, 1);
    // The first tile spans 0 to 10 both ways, the second 20 to 30 across and 5 to 15 down. Their
    // union starts at (0, 0) and is 30 wide and 15 high, gap included.
    const ilTile u = f->getBoundaryTile(false);
    EXPECT_EQ(u.x, 0);
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.nx, 30);
    EXPECT_EQ(u.ny, 15);
    d.edit([&] { a->setLockState(true); });
    EXPECT_TRUE(f->isAnyChildLocked());
    // The question is about children: the locked leaf has none and answers false for itself, while
    // its folder answers true.
    EXPECT_FALSE(a->isAnyChildLocked());
}

TEST(LayerFolderEdits, RefreshDamagesTheFolderImageOverTheRectangle)
{
    FolderDoc d;
    LayerGroup* f = d.folder();
    f->refreshAllLayers(40, 30);
    ASSERT_TRUE(f->getLayerGroupImg()->isDamaged());
    const ilTile u = f->getLayerGroupImg()->getViewableDamageTile().getUnionTile();
    EXPECT_EQ(u.nx, 40);
    EXPECT_EQ(u.ny, 30);
    // A child folder is refreshed through this folder's own image.
    epKernel::Instance* sub = nullptr;
    d.edit([&] { sub = f->createLayerFolder(-1); });
    LayerGroup* inner = LayerGroup::getLayerGroup(sub);
    // The earlier refresh left damage on the folder's image. It is reset first, so that the damage
    // seen below can come from refreshLayer and nothing else.
    f->resetDamageTile();
    EXPECT_FALSE(f->getLayerGroupImg()->isDamaged());
    f->refreshLayer(sub, 8, 8);
    EXPECT_TRUE(f->getLayerGroupImg()->isDamaged());
    EXPECT_FALSE(inner->getLayerGroupImg()->isDamaged());
}

// Each paint layer and folder a folder places is numbered past its
// namesakes in the document, on the page and inside a folder alike.
TEST(LayerFolder, PlacedLayersAndFoldersGetNumbersOfTheirOwn)
{
    dmtest::PageDoc page;
    epKernel::Transaction* t = page.start("place");
    page.doc->setSize(32, 32);
    LayerGroup* inner = LayerGroup::getLayerGroup(page.root->createLayerFolder(-1));
    ASSERT_NE(inner, nullptr);
    std::vector<LayerGroupItem*> paints, folders{inner};
    // Two paint layers go on the page and then two into the inner folder, so paints[0] and [1]
    // belong to the page and paints[2] and [3] to the folder.
    for (LayerGroup* owner : {static_cast<LayerGroup*>(page.root), inner})
        for (int i = 0; i < 2; ++i)
            paints.push_back(LayerGroupItem::getAsLayerGroupItem(
                owner->createPaintLayer(-1, eChannelModeColor)->getGroupIfBound()));
    folders.push_back(LayerGroup::getLayerGroup(inner->createLayerFolder(-1)));
    page.end(t);
    for (const std::vector<LayerGroupItem*>* kind : {&paints, &folders}) {
        std::vector<std::string> shown;
        for (LayerGroupItem* item : *kind) {
            ASSERT_NE(item, nullptr);
            shown.push_back(dmtest::utf8(item->getDisplayName()));
        }
        // The names are sorted first because std::unique drops only equal neighbours. If a name
        // occurred twice, the reduced list would be shorter than the one shown.
        std::vector<std::string> distinct = shown;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(distinct.size(), shown.size()) << ::testing::PrintToString(shown);
    }
    EXPECT_EQ(dmtest::utf8(paints[0]->getDisplayName()), "Paint 1");
    // Numbers run on across folders: the last paint layer is the second in its folder but the
    // fourth in the document. In the same way the folder made inside inner is "Folder 2" although
    // it is the first one there.
    EXPECT_EQ(dmtest::utf8(paints[3]->getDisplayName()), "Paint 4");
    EXPECT_EQ(dmtest::utf8(folders[1]->getDisplayName()), "Folder 2");
}

// A layer made in a transaction that is then aborted goes with everything
// made for it (its chain of images, operators and effect filters), also when
// a transaction nested in the open one made what it had recorded a step of
// its own; the leak checker sees what stays.
TEST(LayerFolder, LayerMadeInAnAbortedTransactionLeavesNothing)
{
    enum Nested { eNone, eAborted, eEnded };
    struct Case {
        const char* name;
        bool vector;
        bool selected;
        Nested nested;
    };
    const Case cases[] = {
        {"vector", true, false, eNone},
        {"paint", false, false, eNone},
        {"vector, selected and built", true, true, eNone},
        {"vector, a nested transaction aborted", true, true, eAborted},
        {"paint, a nested transaction aborted", false, false, eAborted},
        {"vector, an empty nested transaction ended", true, false, eEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dmtest::PageDoc page;
        // The size is set in a transaction that ends before the layer is made. It is therefore
        // outside the abort and remains as a step to undo at the end.
        epKernel::Transaction* t = page.start("size");
        page.doc->setSize(32, 32);
        page.end(t);
        const size_t before = page.root->getChildren(false, true).size();
        t = page.start("layer");
        epKernel::Instance* made = c.vector ? page.root->createVectorLayer(-1, eChannelModeColor)
                                            : page.root->createPaintLayer(-1, eChannelModeColor);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(page.root->getChildren(false, true).size(), before + 1);
        if (c.selected) {
            // Selecting with eBuildNow and evaluating the page builds compositing state around the
            // new layer, so the abort has more to take back than the layer itself.
            page.root->setSelectedLayer(made, true, eSetReplace, LayerGroup::eBuildNow);
            page.root->evaluateAtFullResolution();
        }
        // The inner transaction is started as an argument and aborted in the same statement, so it
        // holds no edits of its own. The outer one stays open and still has to take the layer with
        // it.
        if (c.nested == eAborted)
            epKernel::abortTransaction(page.view.get(), page.start("inner"), true);
        if (c.nested == eEnded)
            page.end(page.start("inner"));
        epKernel::abortTransaction(page.view.get(), t, true);
        EXPECT_EQ(page.root->getChildren(false, true).size(), before);
        // The aborted layer must not be offered for redo. Undo and redo then work on an earlier
        // step, which shows that the history before the abort is still usable.
        EXPECT_FALSE(page.redo());
        EXPECT_TRUE(page.undo());
        EXPECT_TRUE(page.redo());
    }
}
