// Copy contexts: the kinds of copy and whether copies keep identifiers,
// the identifier entries, the copies made and the places re-pointed.
#include <gtest/gtest.h>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/tests/KernelTestUtil.h"
#include "Kernel/KernelVisitors.h"

using namespace epKernel;
using kerneltest::TestEntity;

namespace clonetest {

// A document with one group holding one member.
struct Doc {
    // The member goes in last, after its group exists in the document, so it has an identifier by
    // the time a test reads it; the first test asserts this before relying on it.
    Doc()
    {
        kerneltest::kernelAddIn();
        document = Document::create(0);
        group = Group::create(document.get(), 0);
        source = new TestEntity();
        group->addEntity(kr::Reference<Entity>(source.get()), true);
    }
    kr::Reference<Document> document;
    kr::Reference<Group> group;
    kr::Reference<TestEntity> source;
};

// Copies the source into the context's owner and answers the copy's identifier.
uint64_t copiedId(CloneContext& context)
{
    // The copy starts from the constructor that takes an IPFContext and is then filled by
    // deepCopy, so the number returned is the one deepCopy settled on under the context's flags.
    // The local reference ends on return, leaving the caller a number and no entity.
    IPFContext read;
    kr::Reference<TestEntity> copy(new TestEntity(read));
    copy->deepCopy(context);
    return copy->getId();
}

}  // namespace clonetest

using namespace clonetest;

TEST(CloneContext, KindsOfCopyDecideWhetherIdentifiersStay)
{
    Doc d;
    Doc other;
    const uint64_t sourceId = d.source->getId();
    ASSERT_TRUE(CloneContext::isValidId(sourceId));

    CloneContext alone = CloneContext::cloneEntity(d.source.get(), d.group.get());
    EXPECT_TRUE(alone.isCloneEntity());
    EXPECT_FALSE(alone.isCloneNonGroupEntityKey());
    EXPECT_EQ(alone.getRootEntity(), d.source.get());
    EXPECT_EQ(alone.getDocument(), d.document.get());
    // With isCloneNonGroupEntityKey false, the copy gets a new identifier; the nested context
    // below answers true and its copy keeps sourceId.
    const uint64_t fresh = copiedId(alone);
    EXPECT_NE(fresh, sourceId);
    EXPECT_TRUE(CloneContext::isValidId(fresh));
    EXPECT_EQ(alone.getClonedEntity(sourceId) != nullptr, true);

    // The target is a group in another document, which makes this a cross-document copy. The
    // target owner is that group, while getGroup answers the document holding it.
    CloneContext whole = CloneContext::cloneGroup(d.group.get(), other.group.get());
    EXPECT_TRUE(whole.isCloneGroup());
    EXPECT_TRUE(whole.isCloneTarget());
    EXPECT_FALSE(whole.isCloneGroupKey());
    EXPECT_TRUE(whole.isCloneNonGroupEntityKey());
    EXPECT_EQ(whole.getTargetOwner(), other.group.get());
    EXPECT_EQ(whole.getGroup(), other.document.get());
    EXPECT_TRUE(whole.cloneCrossDocument());

    // An entity copied inside the copy of a whole group keeps its identifier.
    CloneContext nested = CloneContext::cloneEntity(d.source.get(), d.group.get(), &whole);
    EXPECT_TRUE(nested.hasPreviousContext());
    EXPECT_FALSE(nested.isCloneGroup());
    // The same call without a third argument answered false above, so this answer comes from the
    // enclosing context.
    EXPECT_TRUE(nested.isCloneNonGroupEntityKey());
    EXPECT_EQ(nested.getRootEntity(), d.group.get());  // the enclosing copy's root
    EXPECT_EQ(copiedId(nested), sourceId);

    // Source and target are the same group, so no document border is crossed. A duplicate answers
    // true to isCloneVariant, as the variant below does, so that flag alone cannot tell the two
    // apart.
    CloneContext duplicate = CloneContext::duplicateGroup(d.group.get(), d.group.get());
    EXPECT_TRUE(duplicate.isDuplicateGroup());
    EXPECT_TRUE(duplicate.isCloneVariant());
    EXPECT_TRUE(duplicate.isCloneGroupKey());
    EXPECT_FALSE(duplicate.cloneCrossDocument());
    CloneContext inDuplicate = CloneContext::cloneEntity(d.source.get(), d.group.get(), &duplicate);
    EXPECT_EQ(copiedId(inDuplicate), sourceId);

    CloneContext variant = CloneContext::cloneVariant(d.group.get());
    EXPECT_TRUE(variant.isCloneVariant());
    EXPECT_TRUE(variant.isCloneGroupKey());
    EXPECT_FALSE(variant.isCloneTarget());
    EXPECT_EQ(variant.getTargetOwner(), d.document.get());
    EXPECT_EQ(variant.getOwner(), static_cast<IOwner*>(d.document.get()));

    // Built from an entity alone, the context takes its surroundings from the source: getGroup is
    // the group the source belongs to, and the target owner is that group's document.
    CloneContext fromSource(d.source.get());
    EXPECT_EQ(fromSource.getGroup(), d.group.get());
    EXPECT_EQ(fromSource.getDocument(), d.document.get());
    EXPECT_EQ(fromSource.getTargetOwner(), d.document.get());
    EXPECT_TRUE(fromSource.allowChangeDisplayName());
}

TEST(CloneContext, IdentifierEntries)
{
    EXPECT_TRUE(CloneContext::isValidId(3));
    EXPECT_FALSE(CloneContext::isValidId(4));
    EXPECT_FALSE(CloneContext::isValidId(0));

    CloneContext c;
    EXPECT_TRUE(c.resolveEntries());  // nothing to do
    // The context keeps the addresses of these variables and resolveEntries writes through them,
    // so they must still exist when it runs.
    uint64_t a1 = 3, a2 = 3, b1 = 5;
    c.addEntryUsage(3, &a1);
    c.addEntryUsage(3, &a2);
    c.addEntryUsage(3, &a1);  // a place is recorded once
    c.addEntryUsage(5, &b1);
    EXPECT_FALSE(c.hasEntry(3));  // no new identifier yet
    c.setEntryId(5, 21);
    EXPECT_TRUE(c.hasEntry(5));
    // Resolving is not all or nothing. 5 has its new number, so b1 becomes 21, while 3 has none,
    // so a1 and a2 keep 3 and the result is false. Once 23 is set for 3, a second call fills both
    // places and answers true.
    EXPECT_FALSE(c.resolveEntries());
    EXPECT_EQ(a1, 3u);
    EXPECT_EQ(a2, 3u);
    EXPECT_EQ(b1, 21u);
    c.setEntryId(3, 23);
    EXPECT_TRUE(c.resolveEntries());
    EXPECT_EQ(a1, 23u);
    EXPECT_EQ(a2, 23u);

    // An entry given an even identifier is no entry.
    c.setEntryId(7, 8);
    EXPECT_FALSE(c.hasEntry(7));

    CloneContext change = CloneContext::changeEntityId(9, 11);
    EXPECT_EQ(change.getSrcEntityId(), 9u);
    EXPECT_EQ(change.getDstEntityId(), 11u);
}

TEST(CloneContext, CopiesAndRepointedPlaces)
{
    Doc d;
    kr::Reference<TestEntity> second(new TestEntity());
    d.group->addEntity(kr::Reference<Entity>(second.get()), true);
    const uint64_t id1 = d.source->getId();
    const uint64_t id2 = second->getId();

    CloneContext c;
    EXPECT_FALSE(c.isEntityCloned(id1));
    // d.source itself is filed as the copy for id1, and nothing is filed for id2, so a place
    // waiting for id2 has to be filled from the group later.
    c.pushClonedEntity(id1, d.source.get());
    c.pushClonedEntity(id1, second.get());  // the first copy stays
    EXPECT_TRUE(c.isEntityCloned(id1));
    EXPECT_EQ(c.getClonedEntity(id1), d.source.get());
    EXPECT_EQ(c.getClonedEntity(id2), nullptr);

    // The stranger belongs to no group, and the places below start out pointing at it, so one that
    // was not rewritten would show.
    kr::Reference<TestEntity> stranger(new TestEntity());
    Entity* raw = stranger.get();
    Entity* rawMissing = stranger.get();
    kr::Reference<Entity> counted(stranger.get());
    epSupport::WeakReference<Entity> weak(stranger.get());
    epSupport::WeakReference<Entity> weakMissing(stranger.get());
    c.addEntityPointerUsage(id2, &raw);
    c.addEntityPointerUsage(99, &rawMissing);
    c.addEntityRefUsage(id1, &counted);
    c.addEntityWeakRefUsage(id2, &weak);
    c.addEntityWeakRefUsage(99, &weakMissing);
    const int32_t strangerRefs = stranger->refs();
    // id2 has no filed copy and is found as a member of the group passed in; 99 is found in
    // neither, and its places become null instead of keeping the stranger. For id1 the filed copy
    // and the group's member are the same entity, so that place does not tell the two lookups
    // apart.
    c.resolveAllEntities(d.group.get());
    EXPECT_EQ(raw, second.get());
    EXPECT_EQ(rawMissing, nullptr);
    EXPECT_EQ(counted.get(), d.source.get());
    EXPECT_EQ(stranger->refs(), strangerRefs - 1);  // the counted place let go
    EXPECT_EQ(weak.get(), second.get());
    EXPECT_EQ(weakMissing.get(), nullptr);
    // The weak place now follows its new target.
    Entity* secondRaw = second.get();
    // The group and the local variable both hold the entity, so both must let go before the weak
    // place turns null. raw is a plain pointer that keeps the old address and must not be followed
    // from here on.
    d.group->removeEntity(secondRaw);
    second = nullptr;
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(CloneContext, CopiedInstancesShowTheirSourcesGroup)
{
    Doc d;
    kr::Reference<Group> shown = Group::create(d.document.get(), 0);
    kr::Reference<Instance> source = Instance::create(d.group.get(), 0);
    ASSERT_TRUE(source->setGroup(shown.get()));
    source->setDerived(true);
    kr::Reference<Group> target = Group::create(d.document.get(), 0);

    CloneContext alone = CloneContext::cloneEntity(source.get(), target.get());
    kr::Reference<Entity> copy = source->clone(alone);
    ASSERT_TRUE(copy && copy->isInstance());
    Instance* made = static_cast<Instance*>(copy.get());
    EXPECT_NE(made->getId(), source->getId());
    // No addEntity call was made: clone itself put the copy into the context's target.
    EXPECT_EQ(made->getMembership(), target.get());
    EXPECT_EQ(made->getGroupIfBound(), shown.get());
    EXPECT_TRUE(made->isDerived());
    kr::vector<Instance*> showing;
    // Source and copy both show the group, giving 2. The target now holds an instance of a group
    // with no instances inside, giving level 1.
    EXPECT_EQ(shown->getAllInstancedBy(showing), 2);
    EXPECT_EQ(target->getInstanceLevel(), 1);

    // An unbound source's copy names the same target without binding.
    kr::Reference<Instance> loose = Instance::create(d.group.get(), 0);
    loose->setGroup(d.document->getDocumentId(), 99);
    CloneContext again = CloneContext::cloneEntity(loose.get(), target.get());
    kr::Reference<Entity> looseCopy = loose->clone(again);
    ASSERT_TRUE(looseCopy);
    EXPECT_FALSE(static_cast<Instance*>(looseCopy.get())->isBound());
    EXPECT_EQ(static_cast<Instance*>(looseCopy.get())->getGroupKey().getGroupId(), 99u);

    // Documents refuse instances.
    CloneContext intoDocument = CloneContext::cloneEntity(source.get(), d.document.get());
    // The refusal comes back as an empty reference, so a caller has to test the result of clone
    // before casting it, as the assertions above do.
    EXPECT_FALSE(source->clone(intoDocument));
}

TEST(CloneContext, AResetterGivesEachEntityOneNewIdentifier)
{
    Doc d;
    const uint64_t before = d.source->getId();
    const uint64_t counter = d.document->getMaxId();
    // Copies that kept their source's identifiers get fresh ones.
    CloneContext c(d.source.get());
    c.setCloneNonGroupEntityKey(true);
    EntityIdResetter resetter(c);
    resetter.preVisit();
    resetter.apply(static_cast<Entity*>(d.source.get()));
    resetter.apply(static_cast<Entity*>(d.source.get()));
    resetter.postVisit();
    // Identifiers advance by 2, which keeps them odd. From a counter of 5 the first apply would
    // give 7, and the second, on the same entity, would leave 7 instead of moving on to 9.
    EXPECT_EQ(d.document->getMaxId(), counter + 2);  // one identifier drawn
    EXPECT_EQ(d.source->getId(), counter + 2);
    EXPECT_NE(d.source->getId(), before);
}

namespace clonetest {

// A group that copies itself as add-ins' groups do.
class CloneTestGroup : public Group {
public:
    kr::Reference<Entity> clone(CloneContext& context) override
    {
        kr::Reference<CloneTestGroup> g(new CloneTestGroup());
        // deepCopy gives the new group its identifier and enters it in the context's document; the
        // test below finds it there without an addEntity call.
        g->deepCopy(context);
        return kr::Reference<Entity>(g.get());
    }
};

// Moves every identifier it is shown by a fixed amount.
struct CloneTestShift : TransactedObjectVisitor {
    uint64_t offset = 0;
    // The visitor receives the address of an identifier and writes through it, hence the
    // const_cast. Zero is not a valid identifier and stays zero. An even offset keeps odd numbers
    // odd: 7 moved by 1000 becomes 1007.
    void apply(const void* id) override
    {
        auto* place = const_cast<uint64_t*>(static_cast<const uint64_t*>(id));
        if (*place)
            *place += offset;
    }
    void apply(Instance*) override {}
    void apply(Group*) override {}
    void apply(Entity*) override {}
    void apply(IOwner*) override {}
    void apply(TransactedObject*) override {}
    bool skipMe(Entity*) override { return false; }
};

}  // namespace clonetest

// A copy made with a plain context joins the source's document; freed,
// whether or not it was renumbered on its own meanwhile, it leaves the
// document's tables instead of staying there as a dangling member.
TEST(CloneContext, AFreedGroupCopyLeavesItsDocument)
{
    kerneltest::kernelAddIn();
    // A shift of 0 leaves the copy under its first number; 1000 changes the number while the copy
    // is still a member of the document.
    for (uint64_t shift : {uint64_t(0), uint64_t(1000)}) {
        kr::Reference<Document> document = Document::create(0);
        kr::Reference<CloneTestGroup> group(new CloneTestGroup());
        document->addEntity(kr::Reference<Entity>(group.get()), true);
        uint64_t copyId = 0;
        {
            CloneContext context(group.get());
            kr::Reference<Entity> copy = group->clone(context);
            ASSERT_FALSE(copy.isNull());
            copyId = copy->getId();
            ASSERT_NE(copyId, group->getId());
            EXPECT_EQ(document->getEntity(EntityKey(copyId)), copy.get());
            EXPECT_EQ(copy->getMembership(), document.get());
            CloneTestShift visitor;
            visitor.offset = shift;
            copy->handleEntityId(visitor);
            visitor.getSignal().emit();
            EXPECT_EQ(copy->getId(), copyId + shift);
        }
        // The copy was freed at the end of the block above. Both numbers are looked up because an
        // entry could linger under the old or the new one; with shift 0 they are the same.
        EXPECT_EQ(document->getEntity(EntityKey(copyId)), nullptr) << shift;
        EXPECT_EQ(document->getEntity(EntityKey(copyId + shift)), nullptr) << shift;
        kr::vector<Entity*> members;
        document->getAllMembers(members);
        EXPECT_EQ(members.size(), 1u) << shift;
        EXPECT_EQ(document->getEntity(EntityKey(group->getId())), group.get());
        // The document goes cleanly, touching no freed member.
        document = nullptr;
    }
}
