// Gallery groups, preset galleries and presets: display order, current
// positions, insertion and removal with the group's membership, copies of
// presets and the unsaved state that changes leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"

using namespace epKernel;

namespace gallerytest {

// The smallest preset that can be created: it supplies the overrides and opens deepCopy to the
// tests.
class GalleryTestPreset : public Preset {
public:
    GalleryTestPreset() = default;
    explicit GalleryTestPreset(IPFContext& c) : Preset(c) {}
    const krString::CString& getPresetType() const override
    {
        // Static because a reference to it is returned, which must stay good after the call.
        static const krString::CString kind("gallerytest");
        return kind;
    }
    void removeFromGallery() override {}
    using Preset::deepCopy;
};

// A document with its gallery group, new for each test. galleries is a plain pointer into the
// document and is good only as long as doc holds it.
struct GalleryDoc {
    kr::Reference<Document> doc;
    GalleryGroup* galleries = nullptr;
    GalleryDoc()
    {
        kerneltest::kernelAddIn();
        doc = Document::create(0);
        galleries = doc->getGalleryGroup();
    }
    // A preset made in the gallery group, as the preset classes make them.
    kr::Reference<Preset> preset()
    {
        kr::Reference<Preset> p(new GalleryTestPreset());
        // Joining the group gives the preset the identifier by which the tests look it up. It is
        // in no gallery until insertPreset is called.
        galleries->addEntity(kr::Reference<Entity>(p.get()), true);
        return p;
    }
    kr::Reference<PresetGallery> gallery() { return PresetGallery::create(galleries, 1, 0); }
    // Clears the unsaved mark, so that a later check sees just what was done after this call.
    void clean() { galleries->setDirtyPersistence(false, true); }
};

// A null gallery becomes 0 and keeps its place in the list, so it shows up in a comparison and
// does not crash the helper.
std::vector<uint64_t> galleryIds(const std::vector<PresetGallery*>& gs)
{
    std::vector<uint64_t> ids;
    for (PresetGallery* g : gs)
        ids.push_back(g ? g->getId() : 0);
    return ids;
}

// Plain pointers in display order, which makes both the order and the identity of the presets
// comparable in one step.
std::vector<Preset*> galleryPresets(PresetGallery& g)
{
    std::vector<Preset*> out;
    for (auto& p : g.getPresets())
        out.push_back(p.get());
    return out;
}

}  // namespace gallerytest

using namespace gallerytest;

TEST(Galleries, ADocumentMakesOneGalleryGroupOutsideItsRootList)
{
    GalleryDoc d;
    ASSERT_NE(d.galleries, nullptr);
    EXPECT_TRUE(d.doc->hasGalleryGroup());
    // Asking again gives the group already made, not a second one.
    EXPECT_EQ(d.doc->getGalleryGroup(), d.galleries);
    EXPECT_TRUE(d.galleries->isGalleryGroup());
    EXPECT_TRUE(d.galleries->isRootGroup());
    EXPECT_FALSE(d.galleries->getIsTransactable());
    EXPECT_EQ(d.galleries->getMembership(), d.doc.get());
    // The gallery group counts as a root group, yet the document does not list it with the others.
    // Code that walks the root groups will not meet it.
    EXPECT_TRUE(d.doc->getRootGroups().get().empty());
    EXPECT_EQ(&d.galleries->getType(), GalleryGroup::type());
    EXPECT_TRUE(GalleryGroup::type()->isA(*Group::type()));
    // Every kind of member is welcome.
    EXPECT_TRUE(d.galleries->isAllowed(*PresetGallery::type()));
}

TEST(Galleries, TheOrderListFollowsAddsRemovesAndMoves)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> a = d.gallery(), b = d.gallery(), c = d.gallery();
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a->getMembership(), d.galleries);
    // Each gallery created in the group is appended to the order.
    EXPECT_EQ(d.galleries->getGalleryOrderList(), (kr::vector<uint64_t>{a->getId(), b->getId(), c->getId()}));
    EXPECT_EQ(d.galleries->getGallery(b->getId()), b.get());
    EXPECT_TRUE(d.galleries->hasGallery(c->getId()));
    EXPECT_FALSE(d.galleries->hasGallery(d.galleries->getId()));

    d.clean();
    EXPECT_TRUE(d.galleries->moveGallery(0, 5));  // beyond the end: appended
    EXPECT_TRUE(d.galleries->getDirtyPersistence());
    EXPECT_EQ(d.galleries->getGalleryOrderList(), (kr::vector<uint64_t>{b->getId(), c->getId(), a->getId()}));
    // With three galleries the valid positions to move from are 0 to 2. An invalid source is
    // refused, unlike a target beyond the end.
    EXPECT_FALSE(d.galleries->moveGallery(3, 0));
    EXPECT_FALSE(d.galleries->moveGallery(-1, 0));
    // a stands last after the first move, so taking it from 2 to 0 restores the order a, b, c.
    EXPECT_TRUE(d.galleries->moveGallery(2, 0));
    EXPECT_EQ(d.galleries->getGalleryOrderList(), (kr::vector<uint64_t>{a->getId(), b->getId(), c->getId()}));
    EXPECT_EQ(d.galleries->getGalleryAtIndex(1), b.get());
    EXPECT_EQ(d.galleries->getGalleryAtIndex(-1), nullptr);
    EXPECT_EQ(d.galleries->getGalleryAtIndex(3), nullptr);

    // The members, whatever the display order; the list is emptied first.
    std::vector<PresetGallery*> members;
    {
        // The null put in beforehand must be gone afterwards, or the list would hold four entries.
        kr::vector<PresetGallery*> out{nullptr};
        EXPECT_EQ(d.galleries->getPresetGalleries(out), 3);
        members.assign(out.begin(), out.end());
    }
    std::vector<uint64_t> memberIds = galleryIds(members);
    // Sorted on both sides of the comparison, since the order of the members is not promised. The
    // identifiers of a, b and c rise in order of creation.
    std::sort(memberIds.begin(), memberIds.end());
    EXPECT_EQ(memberIds, (std::vector<uint64_t>{a->getId(), b->getId(), c->getId()}));

    EXPECT_TRUE(d.galleries->removeGallery(b->getId()));
    // The second removal of the same gallery finds nothing and says so.
    EXPECT_FALSE(d.galleries->removeGallery(b->getId()));
    EXPECT_TRUE(d.galleries->removeGallery(c));
    EXPECT_FALSE(d.galleries->removeGallery(kr::Reference<PresetGallery>()));
    EXPECT_EQ(d.galleries->getGalleryOrderList(), (kr::vector<uint64_t>{a->getId()}));
    EXPECT_EQ(d.galleries->getGallery(c->getId()), nullptr);
    // An id the order list no longer knows gives null, not a stale gallery.
    EXPECT_EQ(d.galleries->getGalleryAtIndex(1), nullptr);
}

TEST(Galleries, AGalleryOutsideAGalleryGroupIsNoMemberAnywhere)
{
    kerneltest::kernelAddIn();
    // Without a group the gallery is created all the same, but it joins nothing and the caller's
    // reference is what keeps it alive.
    kr::Reference<PresetGallery> loose = PresetGallery::create(nullptr, 7, 2);
    ASSERT_FALSE(loose.isNull());
    EXPECT_EQ(loose->getGalleryType(), 7);
    EXPECT_EQ(loose->getMembership(), nullptr);
    EXPECT_TRUE(loose->getIsTransactable());
    EXPECT_EQ(loose->getIndex(), -1);
    EXPECT_TRUE(loose->getUserDisplayName().isEmpty());
}

TEST(Galleries, CurrentIndexAndPresetLookups)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> g = d.gallery();
    // An empty gallery has no last preset to fall back to, so the result is null.
    EXPECT_TRUE(g->getPreset(0).isNull());
    kr::Reference<Preset> p1 = d.preset(), p2 = d.preset();
    ASSERT_TRUE(g->insertPreset(p1));
    ASSERT_TRUE(g->insertPreset(p2));
    EXPECT_EQ(p1->getGalleryId(), g->getId());
    // With two presets, 0 and 1 are valid and -1 means none is current. Numbers outside that
    // range, such as 2 or -2, end up as -1 and are not cut to the nearest valid one.
    struct {
        int set;
        int expected;
    } indexes[] = {{1, 1}, {0, 0}, {-1, -1}, {-2, -1}, {2, -1}, {99, -1}};
    for (auto c : indexes) {
        // Starts from a valid position each time, so an expected -1 must come from the call under
        // test and not from the case before.
        g->setIndex(1);
        g->setIndex(c.set);
        EXPECT_EQ(g->getIndex(), c.expected) << c.set;
    }
    // A position outside the list gives the last preset, here p2 at position 1.
    EXPECT_EQ(g->getPreset(99).get(), p2.get());
    EXPECT_EQ(g->getPreset(-1).get(), p2.get());
    EXPECT_EQ(g->getPreset(0).get(), p1.get());
    EXPECT_EQ(g->findPreset(p2->getId()), 1);
    EXPECT_EQ(g->findPreset(uint64_t(12345)), -1);
    EXPECT_TRUE(g->findPreset(p1) == g->getPresets().begin());
    kr::Reference<Preset> stranger = d.preset();
    EXPECT_TRUE(g->findPreset(stranger) == g->getPresets().end());
    // The index stored earlier reads back -1 once the list has shrunk.
    g->setIndex(1);
    // The stored 1 now points past the end of the list, so a reader gets -1 and cannot use it to
    // index an empty list.
    g->removeAllPresets();
    EXPECT_EQ(g->getIndex(), -1);
}

TEST(Galleries, InsertingGoesBeforeTheCurrentPresetAndMarksTheGroup)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> g = d.gallery();
    kr::Reference<Preset> a = d.preset(), b = d.preset(), c = d.preset();
    g->insertPreset(a);
    g->insertPreset(b);
    d.clean();
    // A preset already in the gallery and a null one are refused, and a refusal leaves no unsaved
    // mark.
    EXPECT_FALSE(g->insertPreset(a));
    EXPECT_FALSE(g->insertPreset(kr::Reference<Preset>()));
    EXPECT_FALSE(d.galleries->getDirtyPersistence());
    g->setIndex(1);
    EXPECT_TRUE(g->insertPreset(c));
    EXPECT_EQ(galleryPresets(*g), (std::vector<Preset*>{a.get(), c.get(), b.get()}));
    // The number stays at 1 while the list shifts, so the current preset is now the newcomer c and
    // no longer b.
    EXPECT_EQ(g->getIndex(), 1);
    EXPECT_TRUE(d.galleries->getDirtyPersistence());

    // Setting the kind or the name marks it too; the index does not.
    struct {
        const char* what;
        std::function<void()> change;
        bool marks;
    } changes[] = {
        {"kind", [&] { g->setGalleryType(3); }, true},
        {"name", [&] { g->setUserDisplayName("Mine"); }, true},
        {"index", [&] { g->setIndex(0); }, false},
        {"update", [&] { EXPECT_FALSE(g->updatePreset(a)); }, false},
    };
    for (auto& c : changes) {
        // Cleared before each change, so the mark left by one case cannot count for the next.
        d.clean();
        c.change();
        EXPECT_EQ(d.galleries->getDirtyPersistence(), c.marks) << c.what;
    }
    EXPECT_EQ(g->getGalleryType(), 3);
    EXPECT_STREQ(g->getUserDisplayName().asChar(), "Mine");
}

TEST(Galleries, RemovingPresetsTakesThemOutOfTheGroup)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> g = d.gallery();
    kr::Reference<Preset> a = d.preset(), b = d.preset(), c = d.preset();
    for (auto* p : {&a, &b, &c})
        g->insertPreset(*p);
    // Looks in the group itself, not in the gallery. A preset that was taken out can still be
    // asked for its identifier because the test holds a reference.
    auto inGroup = [&](const kr::Reference<Preset>& p) { return d.galleries->getRootEntity(p->getId()) != nullptr; };

    // Current 0: the first goes and nothing is current.
    g->setIndex(0);
    d.clean();
    EXPECT_TRUE(g->removePreset());
    EXPECT_EQ(galleryPresets(*g), (std::vector<Preset*>{b.get(), c.get()}));
    // Removing the current preset does not make its neighbour current, so the next call falls back
    // to the end of the list.
    EXPECT_EQ(g->getIndex(), -1);
    EXPECT_FALSE(inGroup(a));
    EXPECT_TRUE(d.galleries->getDirtyPersistence());
    // None current: the last goes.
    EXPECT_TRUE(g->removePreset());
    EXPECT_EQ(galleryPresets(*g), (std::vector<Preset*>{b.get()}));
    EXPECT_FALSE(inGroup(c));

    g->insertPreset(a);
    // The list is b, a, since inserting with nothing current appends. Position 1 makes a current.
    g->setIndex(1);
    EXPECT_TRUE(g->removePreset(b->getId()));
    // Current is reset although the preset removed was b and not the current a. Otherwise 1 would
    // point past the end of a list of one.
    EXPECT_EQ(g->getIndex(), -1);
    EXPECT_FALSE(g->removePreset(b->getId()));
    EXPECT_FALSE(g->removePreset(b));
    EXPECT_TRUE(g->removePreset(a));
    // The last preset went with the call before, so there is nothing left to remove.
    EXPECT_FALSE(g->removePreset());

    // Emptying the list leaves the members alone.
    kr::Reference<Preset> e = d.preset();
    g->insertPreset(e);
    d.clean();
    g->removeAllPresets();
    EXPECT_EQ(g->getNumberOfPresets(), 0);
    EXPECT_TRUE(inGroup(e));
    EXPECT_FALSE(d.galleries->getDirtyPersistence());
}

TEST(Galleries, ReplacingTakesTheCurrentOrLastPlace)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> g = d.gallery();
    // Nothing can be replaced in an empty gallery; the newcomer is not inserted instead.
    EXPECT_FALSE(g->replacePreset(d.preset()));
    kr::Reference<Preset> a = d.preset(), b = d.preset(), x = d.preset(), y = d.preset();
    g->insertPreset(a);
    g->insertPreset(b);
    EXPECT_TRUE(g->replacePreset(x));
    EXPECT_EQ(galleryPresets(*g), (std::vector<Preset*>{a.get(), x.get()}));
    // The preset that was replaced leaves the group as well, as with removePreset.
    EXPECT_EQ(d.galleries->getRootEntity(b->getId()), nullptr);
    g->setIndex(0);
    // With position 0 current, the newcomer takes the place of a and x stays where it is.
    EXPECT_TRUE(g->replacePreset(y));
    EXPECT_EQ(galleryPresets(*g), (std::vector<Preset*>{y.get(), x.get()}));
    // The caller owns the newcomer's gallery identifier.
    EXPECT_EQ(y->getGalleryId(), 0u);
}

TEST(Galleries, PresetCopiesShareTheirOriginUntilARevision)
{
    GalleryDoc d;
    kr::Reference<PresetGallery> g = d.gallery();
    kr::Reference<Preset> source = d.preset();
    g->insertPreset(source);
    EXPECT_TRUE(source->getCreationGUID().valid());
    // A new preset starts with one identifier in both roles. They part when the revision is
    // updated.
    EXPECT_EQ(source->getCreationGUID(), source->getRevisionGUID());
    EXPECT_FALSE(source->getIsTransactable());

    // The reading constructor leaves the copy without identifiers, so those found after deepCopy
    // can only come from the source.
    IPFContext blank;
    kr::Reference<GalleryTestPreset> copy(new GalleryTestPreset(blank));
    EXPECT_FALSE(copy->getCreationGUID().valid());
    CloneContext context(source.get());
    context.setOwner(nullptr);
    copy->deepCopy(context);
    EXPECT_TRUE(copy->isTheSame(source.get()));
    EXPECT_TRUE(copy->fromSameBase(source.get()));
    // The source is in a gallery and the copy is not, so the gallery identifier must not be copied
    // with the rest.
    EXPECT_EQ(copy->getGalleryId(), 0u);

    krOS::Uuid next;
    next.generate();
    // Only the revision changes. The creation identifier stays, which is why the copy is no longer
    // the same but still has the same base.
    copy->updateRevisionGUID(next);
    EXPECT_FALSE(copy->isTheSame(source.get()));
    EXPECT_TRUE(copy->fromSameBase(source.get()));
    EXPECT_FALSE(copy->isTheSame(nullptr));
    // Two new presets have nothing in common.
    kr::Reference<Preset> other = d.preset();
    EXPECT_FALSE(other->fromSameBase(source.get()));
}

TEST(Galleries, ARestoredGroupOrdersItsGalleriesAndPresetsTakeTheirGallery)
{
    GalleryDoc d;
    // Members without an order, as a file written before the order existed.
    kr::Reference<PresetGallery> a = PresetGallery::create(nullptr, 1, 0), b = PresetGallery::create(nullptr, 1, 0);
    d.galleries->addEntity(kr::Reference<Entity>(a.get()), true);
    d.galleries->addEntity(kr::Reference<Entity>(b.get()), true);
    // addEntity makes them members of the group but does not enter them in the display order.
    EXPECT_TRUE(d.galleries->getGalleryOrderList().empty());
    kr::Reference<Preset> p = d.preset();
    b->insertPreset(p);
    // insertPreset has set the gallery identifier. Clearing it gives the state in which a gallery
    // lists a preset that does not name the gallery.
    p->setGalleryId(0);
    d.galleries->postRestore();
    kr::vector<PresetGallery*> members;
    ASSERT_EQ(d.galleries->getPresetGalleries(members), 2);
    // The expected order is taken from the group's own members, since nothing here says which of
    // the two comes first.
    const kr::vector<uint64_t> memberOrder{members[0]->getId(), members[1]->getId()};
    EXPECT_EQ(d.galleries->getGalleryOrderList(), memberOrder);
    EXPECT_EQ(p->getGalleryId(), b->getId());
    // A stored order is kept.
    d.galleries->moveGallery(0, 1);
    d.galleries->postRestore();
    // The second postRestore finds an order with both galleries in it and leaves the swapped
    // positions alone.
    EXPECT_EQ(d.galleries->getGalleryOrderList(), (kr::vector<uint64_t>{memberOrder[1], memberOrder[0]}));
}
