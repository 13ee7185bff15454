// Underlay layers drawn by an outside view, and the stored viewport tile,
// including its older property form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Kernel/DataModel/CloneContext.h"
#include "OlderRevision.h"
#include "EditedPage.h"

using namespace epIllustration;

namespace underlaytest {

// Fills the target with one colour over a small square, as a real view
// would draw its picture.
class FillingView : public UnderlayView {
public:
    // Counts the draws, which lets the tests tell when a layer called its view and when it did
    // not.
    int calls = 0;
    void renderToImage(Image* target) override
    {
        ++calls;
        kr::TempReference<ilWQMImage> pixels = target->getWQMImage(false);
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
        // Covers x 4 to 6 and y 1 to 2; the tests read (5, 2), which lies inside.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                smart->SetPixelExp(4 + x, 1 + y, editedpage::rgba(9, 99, 199, 255));
        // Reports exactly the square just drawn: origin (4, 1, 0), size 3 x 2 x 1.
        target->addDamageTile(ilTileManager(ilTile(4, 1, 0, 3, 2, 1)));
    }
};

bool sameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}

}  // namespace underlaytest

TEST(UnderlayLayer, ViewDrawsOnceAndEachLayerHasItsOwnName)
{
    editedpage::Page p;
    kr::Reference<underlaytest::FillingView> view(new underlaytest::FillingView());
    kr::Reference<UnderlayLayer> a, b;
    p.edit([&] {
        a = UnderlayLayer::create(view.get(), p.doc.get(), 2);
        b = UnderlayLayer::create(view.get(), p.doc.get(), 2);
    });
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    // One draw for each of the two layers, made at creation; nothing has asked for an evaluation
    // yet.
    EXPECT_EQ(view->calls, 2);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the name begins with this prefix.
    EXPECT_EQ(dmtest::utf8(a->getName().str()).rfind("UnderlayLayer", 0), 0u) << dmtest::utf8(a->getName().str());
    EXPECT_EQ(dmtest::utf8(b->getName().str()).rfind("UnderlayLayer", 0), 0u) << dmtest::utf8(b->getName().str());
    // The displayed names may share their text as long as the unique numbers differ; the pair of
    // both must not repeat.
    EXPECT_FALSE(a->getName().str() == b->getName().str() && a->getUnique() == b->getUnique())
        << a->getUnique() << " " << b->getUnique() << " " << dmtest::utf8(a->getDisplayName()) << " " << dmtest::utf8(b->getDisplayName());
    EXPECT_TRUE(a->isUnderlayLayer());
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(a->getRasterizedImg()->getWQMImage(false).get());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetPixel(5, 2), editedpage::rgba(9, 99, 199, 255));
    EXPECT_EQ(a->getUnderlayView(), view.get());

    // Placed by a folder, the layer is drawn the same way.
    epKernel::Instance* shown = nullptr;
    p.edit([&] { shown = p.root->createUnderLayer(view.get(), -1); });
    ASSERT_NE(UnderlayLayer::getUnderlayLayer(shown), nullptr);
    EXPECT_EQ(view->calls, 3);
    EXPECT_EQ(shown->getMembership(), p.root);
}

TEST(UnderlayLayer, DeadViewIsForgottenAndCopiesHaveNone)
{
    editedpage::Page p;
    epKernel::Instance* shown = nullptr;
    {
        // This scope holds the only reference the test has to the view. The layer must not keep it
        // alive, and must answer null once it is gone.
        kr::Reference<underlaytest::FillingView> view(new underlaytest::FillingView());
        p.edit([&] { shown = p.root->createUnderLayer(view.get(), -1); });
        ASSERT_EQ(UnderlayLayer::getUnderlayLayer(shown)->getUnderlayView(), view.get());
    }
    UnderlayLayer* layer = UnderlayLayer::getUnderlayLayer(shown);
    EXPECT_EQ(layer->getUnderlayView(), nullptr);

    kr::Reference<underlaytest::FillingView> other(new underlaytest::FillingView());
    // The layer gets a living view again, so the null found in the copy comes from cloning and not
    // from the first view's death.
    layer->setUnderlayView(other.get());
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(layer, p.doc.get(), nullptr);
    kr::Reference<epKernel::Entity> copy = layer->clone(context);
    UnderlayLayer* copied = UnderlayLayer::getAsUnderlayLayer(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getUnderlayView(), nullptr);
    // Neither setting a view on an existing layer nor cloning it draws.
    EXPECT_EQ(other->calls, 0);
}

TEST(UnderlayLayer, UndoAndRedoAfterTheViewDiedCallNoView)
{
    editedpage::Page p;
    epKernel::Instance* shown = nullptr;
    // The test's own reference keeps the layer alive while undo has it out of its folder.
    kr::Reference<UnderlayLayer> layer;
    {
        kr::Reference<underlaytest::FillingView> view(new underlaytest::FillingView());
        p.edit([&] { shown = p.root->createUnderLayer(view.get(), -1); });
        layer = kr::Reference<UnderlayLayer>(UnderlayLayer::getUnderlayLayer(shown));
        ASSERT_EQ(view->calls, 1);
    }
    const epKernel::EntityKey key(shown->getId());
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.root->getInstance(key), nullptr);
    ASSERT_TRUE(p.redo());
    // Redo puts back the same object, not a new one with the same id, so the pointer still holds.
    EXPECT_EQ(p.root->getInstance(key), shown);
    // Had redo brought the old view back, the layer would point at a destroyed object.
    EXPECT_EQ(layer->getUnderlayView(), nullptr);
    // It keeps what the view drew.
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(layer->getRasterizedImg()->getWQMImage(false).get());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetPixel(5, 2), editedpage::rgba(9, 99, 199, 255));
}

TEST(UnderlayLayer, SameVisibilitySendsNoDamage)
{
    editedpage::Page p;
    kr::Reference<underlaytest::FillingView> view(new underlaytest::FillingView());
    epKernel::Instance* shown = nullptr;
    p.edit([&] { shown = p.root->createUnderLayer(view.get(), -1); });
    UnderlayLayer* layer = UnderlayLayer::getUnderlayLayer(shown);
    Image* rasterized = layer->getRasterizedImg();
    // Creation drew into the image and damaged it; that is cleared so the flag below speaks of the
    // visibility change alone.
    rasterized->resetDamageTile();
    // The new layer is already visible, so this sets the value it has.
    p.edit([&] { layer->setVisibility(true); });
    EXPECT_FALSE(rasterized->isDamaged());
    p.edit([&] { layer->setVisibility(false); });
    EXPECT_TRUE(rasterized->isDamaged());
}

TEST(Viewport, EqualTileRecordsNothingAndUndoRestores)
{
    dmtest::UndoDoc d;
    kr::Reference<Viewport> viewport;
    epKernel::Transaction* t = d.start("make");
    viewport = Viewport::create(d.group.get(), 2);
    d.end(t);
    ASSERT_FALSE(viewport.isNull());
    const ilTile tile(1, 2, 0, 30, 40, 1);
    t = d.start("set");
    viewport->setTile(tile);
    d.end(t);
    t = d.start("same");
    viewport->setTile(tile);
    // Asked while the transaction is still open, since the question is about the current one.
    EXPECT_EQ(viewport->getBulletinInCurrentTxn(), nullptr);
    d.end(t);
    // A single undo goes from the tile to the empty one. Had the transaction with the equal tile
    // left a step, this undo would have used it up and the tile would still be set.
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(underlaytest::sameTile(viewport->getTile(), ilTile(0, 0, 0, 0, 0, 0)));
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(underlaytest::sameTile(viewport->getTile(), tile));
}

namespace underlaytest {

// Describes a Viewport as the second schema version stored it: m_tile is a property wrapping a
// tile, and its value is taken through getTile.
epKernel::EntityType* olderViewportType()
{
    using Member = dmtest::OlderPropertyMember<Viewport, ilTile, &Viewport::getTile>;
    return dmtest::olderEntityType<Member, Viewport>("ObjectViewport", epKernel::eSchemaVersion2, "m_tile",
                                                     "Property<ILTile>");
}

// Behaves as a Viewport in everything but the type it reports, which makes saving follow the older
// description.
class OlderViewport : public Viewport {
public:
    const epKernel::EntityType& getType() const override { return *olderViewportType(); }
};

}  // namespace underlaytest

TEST(Viewport, OlderPropertyTileOpensAndIsWrittenPlain)
{
    dmtest::addIn();
    // The older file names this property type, so it must be known to the registry before such a
    // file can be read.
    const epKernel::Type* prop = epKernel::TypeRegistry::get()->getType("Property<ILTile>");
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(prop->isPropertyType());
    dmtest::TempFolder dir;
    const ilTile tile(-3, 7, 0, 120, 80, 1);
    uint64_t id = 0, groupId = 0;
    {
        dmtest::UndoDoc d;
        kr::Reference<underlaytest::OlderViewport> old(new underlaytest::OlderViewport());
        d.group->addEntity(kr::Reference<epKernel::Entity>(old.get()), true);
        old->setTile(tile);
        id = old->getId();
        groupId = d.group->getId();
        // Writes the older form; the object and its document are gone before the file is opened.
        ASSERT_TRUE(d.saveAs(dir.path + "/older.ils"));
    }
    dmtest::Opened o = dmtest::open(dir.path + "/older.ils", groupId);
    ASSERT_NE(o.group, nullptr);
    Viewport* read = Viewport::getAsViewport(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(read, nullptr);
    // What was written through the older class comes back under the current type.
    EXPECT_EQ(&read->getType(), &Viewport::type());
    EXPECT_TRUE(underlaytest::sameTile(read->getTile(), tile));

    // Written again, the tile is a plain member of the current revision.
    o.doc->setFilename(dmtest::wide(dir.path + "/newer.ils"));
    // Nothing was edited since opening, so the document and the group are marked as changed by
    // hand before saving.
    o.doc->setNeedSave(true);
    o.doc->setDirtyPersistence(true, true);
    o.group->setDirtyPersistence(true, true);
    ASSERT_TRUE(o.doc->save(false, false));
    // The second file has another name, so this reads the rewritten tile and not the older file
    // again.
    dmtest::Opened again = dmtest::open(dir.path + "/newer.ils", groupId);
    ASSERT_NE(again.group, nullptr);
    Viewport* newer = Viewport::getAsViewport(again.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(newer, nullptr);
    EXPECT_TRUE(underlaytest::sameTile(newer->getTile(), tile));
}
