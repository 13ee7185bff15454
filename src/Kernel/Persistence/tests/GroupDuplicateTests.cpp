// Variants, duplicates and pasting of whole groups: what the copies are
// given (identities, flags, identifiers) and what stays with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"
#include "Kernel/Transactions/TransactionManager.h"

using namespace epKernel;

namespace groupduptest {

krString::IString dupWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// A saved document: a root group showing a part twice, and the part.
struct DupSource {
    kr::Reference<Document> doc;
    kr::Reference<Group> root;
    kr::Reference<Group> part;
    DupSource(const std::string& path)
    {
        pftest::kernelAddIn();
        doc = Document::create(0);
        root = Group::create(doc.get(), 0);
        root->setIsRootGroup(true);
        part = Group::create(doc.get(), 0);
        part->setName(krString::intern_dynamic(u"Part"), -1);
        for (int i = 0; i < 2; ++i)
            Instance::create(root.get(), 0)->setGroup(part.get());
        doc->setDefaultGroup(root->getId());
        doc->setFilename(dupWide(path));
    }
};

int dupInstanceCount(Group* g)
{
    kr::vector<Instance*> instances;
    return g ? g->getAllInstances(instances) : -1;
}

// Every identifier in the group and below it through its instances, in
// the group's own document.
void dupCollectIds(Group* g, std::vector<uint64_t>& ids)
{
    ids.push_back(g->getId());
    kr::vector<Instance*> instances;
    g->getAllInstances(instances);
    for (Instance* i : instances) {
        ids.push_back(i->getId());
        Group* shown = i->getGroupIfBound();
        if (shown && shown->getGroupDocument() == g->getGroupDocument())
            dupCollectIds(shown, ids);
    }
}

struct DupFixture : ::testing::Test {
    void SetUp() override
    {
        pftest::kernelAddIn();
        GroupCopiedData::clear();
    }
    void TearDown() override { GroupCopiedData::clear(); }
};

// Records what the paste hook was handed.
class DupPasteTarget : public Group {
public:
    int calls = 0;
    Group* pasted = nullptr;
    size_t related = 0;
    void onPasting(const GroupCopiedData&, Group* group, const kr::vector<kr::Reference<Group>>& others,
                   OccurrenceRoot*) override
    {
        ++calls;
        pasted = group;
        related = others.size();
    }
};

// A saved source with one group copied, its record read back, and a paste
// target in a document of its own.
struct DupPasteSetup {
    pftest::TempFolder dir;
    DupSource s;
    GroupCopiedData record;
    kr::Reference<Document> target = Document::create(0);
    kr::Reference<DupPasteTarget> into{new DupPasteTarget()};
    bool ready = false;
    DupPasteSetup(const char* name, bool copyRoot) : s(dir / name)
    {
        GroupCopiedData copied;
        if (!s.doc->save(false, true))
            return;
        (copyRoot ? s.root : s.part)->onCopy(copied, true);
        ready = record.restore(0) && target->addEntity(kr::Reference<Entity>(into.get()), true);
    }
};

// A saved source, and a target document with one group.
struct DupIntoSetup {
    pftest::TempFolder dir;
    DupSource s;
    kr::Reference<Document> target;
    kr::Reference<Group> holder;
    bool saved = false;
    DupIntoSetup(const char* name, int flags) : s(dir / name)
    {
        saved = s.doc->save(false, true);
        target = Document::create(flags);
        holder = Group::create(target.get(), flags);
    }
};

}  // namespace groupduptest

using namespace groupduptest;

TEST_F(DupFixture, AVariantStartsAFamilyAndCarriesTheLock)
{
    pftest::TempFolder dir;
    DupSource s(dir / "variant.ils");
    ASSERT_TRUE(s.doc->save(false, true));
    const krOS::Uuid sourceCreation = s.part->getCreationGUID();
    s.part->setLocked(true);

    kr::Reference<Group> variant = s.part->createVariant(nullptr);
    ASSERT_TRUE(variant);
    EXPECT_NE(variant.get(), s.part.get());
    EXPECT_EQ(variant->getGroupDocument(), s.doc.get());
    // The family's base is the source; both name it.
    ASSERT_NE(s.part->getOwningVariationId(), 0u);
    EXPECT_EQ(variant->getOwningVariation(), s.part.get());
    EXPECT_FALSE(variant->getCreationGUID() == sourceCreation);
    EXPECT_TRUE(variant->getRevisionGUID() == variant->getCreationGUID());
    EXPECT_EQ(variant->getCreationTime(), 0);
    // The lock moves to the variant.
    EXPECT_TRUE(variant->isLocked());
    EXPECT_FALSE(s.part->isLocked());
    // The variant holds the saved members once its detail is read.
    EXPECT_NE(variant->getId(), s.part->getId());

    // A context that copied the source already hands out that copy.
    CloneContext again = CloneContext::cloneVariant(s.part.get(), nullptr);
    again.pushClonedEntity(s.part->getId(), variant.get());
    EXPECT_EQ(Group::cloneForVariant(again).get(), variant.get());
}

// The variant takes the source's place under its identifier: instances
// that showed the source by that identifier follow to the variant, and the
// picture's proxy (with the packet it names) goes to the variant while the
// source keeps a dirty copy of it, written afresh at its next save.
TEST_F(DupFixture, AVariantTakesTheSourcesPlaceAndItsPictureProxy)
{
    pftest::TempFolder dir;
    DupSource s(dir / "place.ils");
    ASSERT_TRUE(s.doc->save(false, true));
    const uint64_t placeId = s.part->getId();
    kr::Reference<IPFObjectProxy> proxy(new PFObjectProxy<epSupport::Thumbnail>(nullptr, ThumbnailType::type()));
    proxy->setId(dupWide("pic-1"));
    s.part->_io_setThumbnailProxy(proxy.get());

    kr::Reference<Group> variant = s.part->createVariant(nullptr);
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->getId(), placeId);
    EXPECT_NE(s.part->getId(), placeId);
    EXPECT_EQ(s.doc->getGroup(EntityKey(placeId)), variant.get());
    EXPECT_EQ(s.doc->getGroup(EntityKey(s.part->getId())), s.part.get());
    kr::vector<Instance*> instances;
    ASSERT_EQ(s.root->getAllInstances(instances), 2);
    for (Instance* i : instances)
        EXPECT_EQ(i->getGroup(), variant.get());

    EXPECT_EQ(variant->getThumbnailProxy(), proxy.get());
    EXPECT_EQ(proxy->getMembership(), placeId);
    IPFObjectProxy* kept = s.part->getThumbnailProxy();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, proxy.get());
    EXPECT_TRUE(kept->getDirtyPersistence());
    EXPECT_EQ(kept->getMembership(), s.part->getId());
}

TEST_F(DupFixture, ADuplicateIntoAnotherDocumentGetsIdentifiersAboveBoth)
{
    DupIntoSetup d("source.ils", 0);
    ASSERT_TRUE(d.saved);
    DupSource& s = d.s;
    Document* target = d.target.get();
    // Push the target's counter past the source's.
    for (int i = 0; i < 20; ++i)
        target->getNewEntityId();
    const uint64_t above = std::max(s.doc->getMaxId(), target->getMaxId());

    kr::Reference<Group> copy = s.root->duplicate(target, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getGroupDocument(), target);
    EXPECT_TRUE(copy->isRootGroup());
    ASSERT_EQ(dupInstanceCount(copy.get()), 2);
    std::vector<uint64_t> ids;
    dupCollectIds(copy.get(), ids);
    for (uint64_t id : ids)
        EXPECT_GT(id, above);
    // A part of the open source document stays there: the copy's
    // instances show it across documents.
    kr::vector<Instance*> instances;
    copy->getAllInstances(instances);
    EXPECT_EQ(instances[0]->getGroupIfBound(), s.part.get());
    EXPECT_EQ(instances[1]->getGroupIfBound(), s.part.get());
    EXPECT_EQ(s.part->getGroupDocument(), s.doc.get());
    EXPECT_EQ(s.doc->getEntity(EntityKey(s.part->getId())), s.part.get());
    // The source is untouched.
    EXPECT_EQ(s.root->getGroupDocument(), s.doc.get());
    EXPECT_EQ(dupInstanceCount(s.root.get()), 2);
    EXPECT_EQ(target->getEntity(EntityKey(copy->getId())), copy.get());
}

TEST_F(DupFixture, ADuplicateIntoAGroupIsShownThere)
{
    DupIntoSetup d("into-group.ils", 0);
    ASSERT_TRUE(d.saved);
    Group* holder = d.holder.get();
    kr::Reference<Group> copy = d.s.part->duplicate(holder, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isRootGroup());
    kr::vector<Instance*> instances;
    ASSERT_EQ(holder->getAllInstances(instances), 1);
    EXPECT_EQ(instances[0]->getGroupIfBound(), copy.get());
}

TEST_F(DupFixture, UndoingTheTransactionOfADuplicateDeletesIt)
{
    pftest::TempFolder dir;
    DupSource s(dir / "undo.ils");
    ASSERT_TRUE(s.doc->save(false, true));
    kr::Reference<Document> target = Document::create(2);
    kr::Reference<Group> holder = Group::create(target.get(), 2);
    // The view goes first, with the history that names the target.
    kr::Reference<OccurrenceRoot> view = OccurrenceRoot::create(nullptr);

    Transaction* t = startTransaction(view.get(), krString::intern_dynamic(u"paste"));
    kr::Reference<Group> copy = s.part->duplicate(holder.get(), nullptr);
    endTransaction(view.get(), t);
    ASSERT_TRUE(copy);
    const uint64_t id = copy->getId();
    ASSERT_EQ(target->getEntity(EntityKey(id)), copy.get());
    ASSERT_TRUE(undoTransaction(view.get(), nullptr));
    EXPECT_EQ(target->getEntity(EntityKey(id)), nullptr);
    EXPECT_EQ(dupInstanceCount(holder.get()), 0);
    resetActiveOccurrenceRoot(nullptr);
}

TEST_F(DupFixture, PastingTwiceGivesTwoDistinctDuplicates)
{
    DupPasteSetup p("copy.ils", true);
    ASSERT_TRUE(p.ready);
    GroupCopiedData& record = p.record;
    DupPasteTarget* into = p.into.get();
    record.m_relatedGroupIds = {p.s.part->getId()};

    kr::Reference<Group> first = into->onPaste(record, nullptr);
    kr::Reference<Group> second = into->onPaste(record, nullptr);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first->getId(), second->getId());
    EXPECT_EQ(dupInstanceCount(first.get()), 2);
    EXPECT_EQ(dupInstanceCount(second.get()), 2);
    EXPECT_EQ(into->calls, 2);
    EXPECT_EQ(into->pasted, second.get());
    EXPECT_EQ(into->related, 1u);
    kr::vector<Instance*> shown;
    EXPECT_EQ(into->getAllInstances(shown), 2);
}

TEST_F(DupFixture, PastingContentOrAVanishedFileGivesNoGroup)
{
    DupPasteSetup p("content.ils", false);
    ASSERT_TRUE(p.ready);
    GroupCopiedData& record = p.record;
    DupPasteTarget* into = p.into.get();

    // Content only: the hook gets the copied group as read, nothing is added.
    record.m_type = GroupCopiedData::eContent;
    EXPECT_FALSE(into->onPaste(record, nullptr));
    EXPECT_EQ(into->calls, 1);
    EXPECT_NE(into->pasted, nullptr);
    EXPECT_EQ(dupInstanceCount(into), 0);

    // The copy's file is gone: the hook hears of nothing pasted.
    record.m_type = GroupCopiedData::eGroup;
    ASSERT_TRUE(PFFileOperations::deleteFile(record.m_filePath));
    EXPECT_FALSE(into->onPaste(record, nullptr));
    EXPECT_EQ(into->calls, 2);
    EXPECT_EQ(into->pasted, nullptr);
    record.m_filePath = krString::IString();
    EXPECT_FALSE(into->onPaste(record, nullptr));
    EXPECT_EQ(into->calls, 3);
}

namespace groupduptest {

// A stored member with one stored value.
class DupItem : public Entity {
public:
    DupItem() = default;
    explicit DupItem(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new DupItem()); }
    const EntityType& getType() const override { return *type(); }
    static EntityType* type()
    {
        static Creator<DupItem>* creator = new Creator<DupItem>();
        static EntityType* made = [] {
            kr::Reference<EntityType> t = EntityType::create("groupduptest.Item", pftest::kernelAddIn(), "Entity", creator);
            TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            kr::Reference<MemberDescHelper> r1 =
                MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            r1->addExplicitMemDesc("value", "Int", static_cast<int64_t>(offsetof(DupItem, value)), -1,
                                   kMemberPersistent);
#pragma GCC diagnostic pop
            return t.get();
        }();
        return made;
    }
    int32_t value = 0;
};

// Member identifier -> value, and the named members, of a loaded group.
struct DupMembers {
    std::map<uint64_t, int32_t> values;
    std::map<std::string, uint64_t> names;
};

DupMembers dupMembersOf(Group* g)
{
    DupMembers m;
    kr::vector<Entity*> all;
    g->getAllEntities(all);
    for (Entity* e : all) {
        DupItem* item = dynamic_cast<DupItem*>(e);
        if (!item)
            continue;
        m.values[item->getId()] = item->value;
        if (item->getKey().isName())
            m.names[item->getName().str().asUTF8() ? item->getName().str().asUTF8() : ""] = item->getId();
    }
    return m;
}

// A reopened document with the reading context that holds its groups.
struct DupOpened {
    kr::Reference<IPFReader> reader;
    std::unique_ptr<IPFReaderContext> context;
    kr::Reference<Document> doc;
    explicit DupOpened(const std::string& path)
    {
        reader = PFReaderFactory::getPFReader(dupWide(path));
        if (reader.isNull())
            return;
        context = std::make_unique<IPFReaderContext>(reader.get());
        context->setNormallyLoadingFile(true);
        doc = reader->read(true);
    }
};

kr::Reference<epSupport::Thumbnail> dupPicture(unsigned char seed)
{
    unsigned char pixels[48];
    for (int i = 0; i < 48; ++i)
        pixels[i] = static_cast<unsigned char>(seed + i);
    return kr::Reference<epSupport::Thumbnail>(new epSupport::Thumbnail(4, 3, 1, 4, pixels));
}

bool dupSamePicture(epSupport::Thumbnail* a, epSupport::Thumbnail* b)
{
    return a && b && a->getImageSize() == b->getImageSize() &&
           std::equal(a->getImageData(), a->getImageData() + a->getImageSize(), b->getImageData());
}

int g_dupFailFrom = 0;
bool dupFailingHook(int index, const char*) { return g_dupFailFrom == 0 || index < g_dupFailFrom; }

}  // namespace groupduptest

// A variant is made from the saved state; a save that fails makes none and
// leaves the source where it was.
TEST_F(DupFixture, AVariantIsNotMadeWhenItsSaveFails)
{
    pftest::TempFolder dir;
    DupSource s(dir / "fails.ils");
    ASSERT_TRUE(s.doc->save(false, true));
    const uint64_t placeId = s.part->getId();
    s.part->setLocked(true);

    // The save's first, second or third file operation fails, and every
    // one after it.
    for (int from : {1, 2, 3}) {
        g_dupFailFrom = from;
        PFFileOperations::setOperationHookForTests(&dupFailingHook);
        kr::Reference<Group> variant = s.part->createVariant(nullptr);
        PFFileOperations::setOperationHookForTests(nullptr);
        EXPECT_TRUE(variant.isNull()) << from;
        EXPECT_EQ(s.part->getId(), placeId) << from;
        EXPECT_EQ(s.doc->getGroup(EntityKey(placeId)), s.part.get()) << from;
        EXPECT_TRUE(s.part->isLocked()) << from;
        kr::vector<Instance*> instances;
        ASSERT_EQ(s.root->getAllInstances(instances), 2) << from;
        for (Instance* i : instances)
            EXPECT_EQ(i->getGroup(), s.part.get()) << from;
    }
    // Its family was started all the same.
    EXPECT_EQ(s.part->getOwningVariationId(), placeId);
    // With the files back, the variant is made.
    EXPECT_TRUE(s.part->createVariant(nullptr));
}

// A variant reads its detail from the saved file: it then holds the
// source's members, their values and identifiers, while keeping its own
// identity; after a full save and reopening, both hold them (the
// renumbered source too: the document's summary must name it).
TEST_F(DupFixture, AVariantReadsTheSourcesMembersBackUnderItsOwnIdentity)
{
    pftest::TempFolder dir;
    DupSource s(dir / "members.ils");
    kr::Reference<DupItem> bolt(new DupItem());
    bolt->value = 42;
    s.part->addEntity(kr::Reference<Entity>(bolt.get()), true);
    bolt->setName(krString::intern_dynamic(u"Bolt"), 3);
    kr::Reference<DupItem> plain(new DupItem());
    plain->value = -7;
    s.part->addEntity(kr::Reference<Entity>(plain.get()), true);
    ASSERT_TRUE(s.doc->save(false, true));
    const DupMembers stored = dupMembersOf(s.part.get());
    ASSERT_EQ(stored.values.size(), 2u);
    ASSERT_EQ(stored.names.size(), 1u);

    kr::Reference<Group> variant = s.part->createVariant(nullptr);
    ASSERT_TRUE(variant);
    const uint64_t variantId = variant->getId();
    const uint64_t sourceId = s.part->getId();
    const krOS::Uuid creation = variant->getCreationGUID();
    ASSERT_EQ(variant->getLoadStatus(), Group::eSummaryOnly);

    ASSERT_TRUE(s.doc->load(variant.get()));
    EXPECT_EQ(variant->getLoadStatus(), Group::eLoaded);
    const DupMembers read = dupMembersOf(variant.get());
    EXPECT_EQ(read.values, stored.values);
    EXPECT_EQ(read.names, stored.names);
    kr::vector<Entity*> readMembers;
    variant->getAllEntities(readMembers);
    for (Entity* e : readMembers)
        EXPECT_EQ(e->getMembership(), variant.get());
    EXPECT_EQ(variant->getId(), variantId);
    EXPECT_TRUE(variant->getCreationGUID() == creation);
    EXPECT_EQ(variant->getOwningVariation(), s.part.get());
    // The source keeps its own members.
    EXPECT_EQ(dupMembersOf(s.part.get()).values, stored.values);
    EXPECT_EQ(bolt->getMembership(), s.part.get());

    ASSERT_TRUE(s.doc->save(false, true));
    DupOpened opened(dir / "members.ils");
    Document* reopened = opened.doc.get();
    ASSERT_NE(reopened, nullptr);
    Group* again = reopened->getGroup(EntityKey(variantId));
    Group* source = reopened->getGroup(EntityKey(sourceId));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(reopened->load(again));
    ASSERT_TRUE(reopened->load(source));
    EXPECT_EQ(dupMembersOf(again).values, stored.values);
    EXPECT_EQ(dupMembersOf(again).names, stored.names);
    EXPECT_EQ(dupMembersOf(source).values, stored.values);
    EXPECT_TRUE(again->getCreationGUID() == creation);
    EXPECT_FALSE(source->getCreationGUID() == creation);
}

// The duplicate's picture proxy is read through a temporary document whose
// proxy manager serves the target only while the copy moves in; afterwards
// the target keeps its own manager, the picture still loads with the source
// closed and its file gone, and the target's save keeps it.
TEST_F(DupFixture, ADuplicatesPictureOutlivesTheSourceDocument)
{
    pftest::TempFolder dir;
    kr::Reference<epSupport::Thumbnail> picture = dupPicture(11);
    uint64_t rootId = 0;
    {
        DupSource s(dir / "picture.ils");
        s.root->setThumbnail(picture);
        rootId = s.root->getId();
        ASSERT_TRUE(s.doc->save(false, true));
    }
    kr::Reference<Document> target = Document::create(0);
    kr::Reference<PFObjectProxyManager> own(target->getPFObjectProxyManager());
    ASSERT_TRUE(own);
    kr::Reference<Group> copy;
    {
        // The picture is not loaded in the source when it is duplicated.
        DupOpened source(dir / "picture.ils");
        ASSERT_FALSE(source.doc.isNull());
        Group* root = source.doc->getGroup(EntityKey(rootId));
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->getThumbnailProxy(), nullptr);
        ASSERT_EQ(root->getThumbnailProxy()->getPFObject(), nullptr);
        copy = root->duplicate(target.get(), nullptr);
        ASSERT_TRUE(copy);
    }
    ASSERT_TRUE(PFFileOperations::deleteFile(dupWide(dir / "picture.ils")));
    EXPECT_EQ(target->getPFObjectProxyManager(), own.get());
    EXPECT_EQ(own->getDocument(), target.get());
    IPFObjectProxy* proxy = copy->getThumbnailProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(dupSamePicture(copy->getThumbnail(), picture.get()));

    target->setFilename(dupWide(dir / "target.ils"));
    ASSERT_TRUE(target->save(false, true));
    // Written through the target's manager, which now serves it.
    proxy = copy->getThumbnailProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(own->getPFObjectProxy(proxy->getId()), proxy);
    const uint64_t copyId = copy->getId();
    copy = kr::Reference<Group>();
    own = kr::Reference<PFObjectProxyManager>();
    target = kr::Reference<Document>();
    DupOpened reopened(dir / "target.ils");
    ASSERT_FALSE(reopened.doc.isNull());
    Group* again = reopened.doc->getGroup(EntityKey(copyId));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->getThumbnailProxy(), nullptr);
    EXPECT_EQ(again->getThumbnailProxy()->getPFObject(), nullptr);
    EXPECT_TRUE(dupSamePicture(again->getThumbnail(), picture.get()));
}
