// Members that older files stored as property objects: the values come back
// through the owner's setters, and the next save writes the current form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pfproptest {

krString::IString pfpropWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Its setter refuses a negative count, so a value that went around it shows.
class PFPropHolder : public Entity {
public:
    PFPropHolder() = default;
    explicit PFPropHolder(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new PFPropHolder()); }
    // An object with m_writeAs set reports that type, and this is how a single holder gets written
    // in an older layout. Objects made by the reader leave it null and report the registered type.
    const EntityType& getType() const override { return m_writeAs ? *m_writeAs : *type(); }
    void setCount(int32_t v)
    {
        // Counted before the check, so a refused value still proves that the setter ran: -3 gives
        // one call and leaves the count at 0.
        ++setterCalls;
        if (v >= 0)
            count = v;
    }
    // Does not add to setterCalls, so that number speaks for the count alone.
    void setRatio(const double& v) { ratio = v; }

    static EntityType* type();
    // The layout of the older program, for writing test files.
    static EntityType* olderType();

    const EntityType* m_writeAs = nullptr;
    int32_t count = 0;
    double ratio = 0.0;
    int setterCalls = 0;
};

// Measures the offset on a real object, because offsetof is not guaranteed for a class with
// virtual functions and a base class. The member descriptions use the result to find the field in
// any holder.
int64_t pfpropCountAt()
{
    PFPropHolder h;
    return reinterpret_cast<char*>(&h.count) - reinterpret_cast<char*>(&h);
}

int64_t pfpropRatioAt()
{
    PFPropHolder h;
    return reinterpret_cast<char*>(&h.ratio) - reinterpret_cast<char*>(&h);
}

// The registered type knows two schemas. Version 1 is read only and routes its property values
// through the setters; version 2 is the written one and describes the same two fields as plain
// members at their offsets. Removing version 1 would leave the older test file without a matching
// layout.
EntityType* PFPropHolder::type()
{
    static EntityType* made = [] {
        // Static because the type is given its address and outlives this function.
        static Creator<PFPropHolder> creator;
        kr::Reference<EntityType> t = EntityType::create("pfproptest.Holder", pftest::kernelAddIn(), "Entity", &creator);
        TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
        AddIn* addIn = pftest::kernelAddIn();
        const int obsolete = kMemberPersistent | kMemberTransacted | kMemberObsolete;
        kr::Reference<MemberDescHelper> r1 =
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaReadOnly, t.get(), true);
        // Naming the setter here is what lets the owner refuse a value from an older file. The
        // plain members of version 2 have no setter to call.
        r1->addMember(new PropRefMemberDesc<int32_t, PFPropHolder>("m_count", "Int", addIn, pfpropCountAt(),
                                                                   &PFPropHolder::setCount, obsolete));
        r1->addMember(new PropRefMemberDesc<double, PFPropHolder>("m_ratio", "Double", addIn, pfpropRatioAt(),
                                                                  &PFPropHolder::setRatio, obsolete));
        kr::Reference<MemberDescHelper> r2 =
            MemberDescHelper::registerEntitySchema(2, eSchemaVersion2, eSchemaWritten, t.get(), false);
        r2->addExplicitMemDesc("m_count", "Int", pfpropCountAt(), -1, kMemberPersistent | kMemberTransacted);
        r2->addExplicitMemDesc("m_ratio", "Double", pfpropRatioAt(), -1, kMemberPersistent | kMemberTransacted);
        return t.get();
    }();
    return made;
}

// Writes a member as the older program did: the value as a packet of its
// property type, then the value's index in the member.
template <class T>
class PFPropOlderMember : public MemberDescBase {
public:
    // A forced index (0 or more) is written instead of the one the writer
    // gives, as a damaged file would hold it.
    PFPropOlderMember(const char* name, const char* valueType, int64_t offset, int forcedIndex = -1)
        : MemberDescBase(name, PropBuiltInType<T>::get(valueType, pftest::kernelAddIn()), offset, kMemberPersistent),
          m_forcedIndex(forcedIndex)
    {
    }
    // Two things are written for one member: a packet with the property value, and after it the
    // index of that value in the member's own place. The index is asked for after the packet is
    // complete.
    void writeData(IPFWriteInterface* writer, Entity* entity) override
    {
        auto* binary = dynamic_cast<PFBinWriteInterface*>(writer);
        // On failure the macro returns from this function alone, which is possible because it
        // returns void. The caller carries on.
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const PropertyType*>(m_type);
        // Copies the current field, found by its offset in the entity, into a property object that
        // exists just for this write.
        kr::Reference<PropertyValue<T>> value(
            new PropertyValue<T>(type, *static_cast<const T*>(getMember(entity, m_offset))));
        binary->startPacket(value.get(), *type);
        // The normal path lets the property type write the packet's content. Here the content is
        // put together by hand, so that the false index stands in the packet and again in the
        // member below, and the two agree with each other.
        if (m_forcedIndex >= 0) {
            writer->writeInt(m_forcedIndex);
            writer->writeData(value->valueAddress(), type->getValueType(),
                              epKernel::getRealTypeId(type->getValueType(), -1));
        } else {
            type->writeData(binary, value.get());
        }
        binary->endPacket();
        IPFWriterContext* context = writer->getWriterContext();
        writer->writeInt(m_forcedIndex >= 0 ? m_forcedIndex
                                            : context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    // Files are read through the registered type, so this layout has nothing to do when reading.
    void readData(IPFReadInterface*, Entity*) override {}
    using MemberDescBase::readData;

private:
    int m_forcedIndex;
};

// Has the same name as the registered type and a version 1 that is written, so a file saved with
// it looks to the reader like one of the read-only version 1.
EntityType* PFPropHolder::olderType()
{
    static EntityType* made = [] {
        static Creator<PFPropHolder> creator;
        // Not registered: files written with it name the registered type.
        kr::Reference<EntityType> t = EntityType::create("pfproptest.Holder", pftest::kernelAddIn(), "Entity", &creator);
        // The extra reference keeps the type alive after the local one is gone. No registry holds
        // it, and the static pointer is used until the program ends.
        t->ref();
        kr::Reference<MemberDescHelper> r1 =
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
        r1->addMember(new PFPropOlderMember<int32_t>("m_count", "Int", pfpropCountAt()));
        r1->addMember(new PFPropOlderMember<double>("m_ratio", "Double", pfpropRatioAt()));
        return t.get();
    }();
    return made;
}

// The older layout with a value numbered far past the values before it.
EntityType* pfpropSkippingType()
{
    static EntityType* made = [] {
        static Creator<PFPropHolder> creator;
        kr::Reference<EntityType> t = EntityType::create("pfproptest.Holder", pftest::kernelAddIn(), "Entity", &creator);
        t->ref();
        kr::Reference<MemberDescHelper> r1 =
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
        // The count is the first value of the holder, so an index of a million has nothing before
        // it to count from. The ratio keeps its regular index.
        r1->addMember(new PFPropOlderMember<int32_t>("m_count", "Int", pfpropCountAt(), 1000000));
        r1->addMember(new PFPropOlderMember<double>("m_ratio", "Double", pfpropRatioAt()));
        return t.get();
    }();
    return made;
}

// The context has to exist before write() and is finished by done() afterwards. As the leftmost
// operand, done() runs even if writing failed, and the save counts as good only if all three
// answers are true.
bool pfpropSave(Document* doc, const std::string& path)
{
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(doc, pfpropWide(path));
    IPFWriterContext context(writer.get());
    const bool written = writer->write();
    return context.done() && written && context.good(false);
}

// The holders are plain pointers into the document, so they may be used only as long as this
// object keeps its reference to it.
struct PFPropOpened {
    kr::Reference<IPFReader> reader;
    kr::Reference<Document> doc;
    std::vector<PFPropHolder*> holders;
    int status = -1;
};

// Returns void because the assertions inside need it. After a failed one the caller continues with
// whatever was filled in, which is why the tests check the number of holders before using them.
void pfpropOpen(const std::string& path, PFPropOpened& out)
{
    out.reader = PFReaderFactory::getPFReader(pfpropWide(path));
    ASSERT_FALSE(out.reader.isNull());
    IPFReaderContext context(out.reader.get());
    context.setNormallyLoadingFile(true);
    out.doc = out.reader->read(true);
    // Copied out because the context ends with this function.
    out.status = context.getStatus();
    ASSERT_FALSE(out.doc.isNull());
    kr::vector<Entity*> members;
    out.doc->getDefaultGroup()->getAllMembers(members);
    for (Entity* e : members)
        if (auto* h = dynamic_cast<PFPropHolder*>(e))
            out.holders.push_back(h);
}

}  // namespace pfproptest

using namespace pfproptest;

TEST(PropertyMembers, PropertyTypesAreNamedAfterTheirValueTypeAndMadeOnce)
{
    pftest::kernelAddIn();
    const PropertyType* made = PropBuiltInType<bool>::get("Bool", pftest::kernelAddIn());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getNameText(), "Property<Bool>");
    EXPECT_EQ(made->getValueType(), TypeRegistry::get()->getType("Bool"));
    EXPECT_TRUE(made->isPropertyType());
    // The size is 8 although a bool takes less, so it is not the size of the value type.
    EXPECT_EQ(made->size(), 8);
    EXPECT_EQ(TypeRegistry::get()->getType("Property<Bool>"), made);
    // The existing type is found by its name, and the different add-in argument makes no
    // difference.
    EXPECT_EQ(PropBuiltInType<bool>::get("Bool", nullptr), made);
    // No property type over a value type nobody registered.
    EXPECT_EQ(PropBuiltInType<int32_t>::get("pfproptest.NoSuchValue", nullptr), nullptr);
    // The refused request must not leave a half-made type behind in the registry.
    EXPECT_EQ(TypeRegistry::get()->getType("Property<pfproptest.NoSuchValue>"), nullptr);
}

TEST(PropertyMembers, AnOlderFilesPropertyValuesReachTheSettersAndResaveInTheCurrentForm)
{
    pftest::TempFolder dir;
    const std::string older = dir / "older.ils";
    const std::string resaved = dir / "resaved.ils";
    // Makes sure the registered type exists before a file names it.
    PFPropHolder::type();
    {
        kr::Reference<Document> doc = Document::create(0);
        kr::Reference<Group> main = Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        struct Stored {
            int32_t count;
            double ratio;
        };
        // One value the setter accepts and one it refuses. The ratios 0.25 and -1.5 both pass and
        // show which holder is which.
        for (Stored s : {Stored{5, 0.25}, Stored{-3, -1.5}}) {
            kr::Reference<PFPropHolder> h(new PFPropHolder());
            h->m_writeAs = PFPropHolder::olderType();
            h->count = s.count;
            h->ratio = s.ratio;
            main->addEntity(kr::Reference<Entity>(h.get()), true);
        }
        doc->getCurrentRevision(true);
        ASSERT_TRUE(pfpropSave(doc.get(), older));
    }

    PFPropOpened opened;
    pfpropOpen(older, opened);
    EXPECT_EQ(opened.status, ePFGood);
    ASSERT_EQ(opened.holders.size(), 2u);
    std::vector<std::pair<int32_t, double>> got;
    for (PFPropHolder* h : opened.holders) {
        // One call each, for the refused count as well: the value was offered to the setter and
        // not stored around it.
        EXPECT_EQ(h->setterCalls, 1);
        got.push_back({h->count, h->ratio});
    }
    // Sorted so that the test does not depend on the order in which the group lists its members.
    // The holder with the refused count comes first, as 0 is less than 5.
    std::sort(got.begin(), got.end());
    // The refused count stays at its default: the setter decided.
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, double>>{{0, -1.5}, {5, 0.25}}));

    // Saved again, the values are plain members of the current revision.
    opened.doc->getDefaultGroup()->setDirtyPersistence(true, false);
    ASSERT_TRUE(pfpropSave(opened.doc.get(), resaved));
    PFPropOpened again;
    pfpropOpen(resaved, again);
    ASSERT_EQ(again.holders.size(), 2u);
    std::vector<std::pair<int32_t, double>> back;
    for (PFPropHolder* h : again.holders) {
        // No setter call this time: version 2 stores straight into the fields, which shows that
        // the older form was not written again.
        EXPECT_EQ(h->setterCalls, 0);
        back.push_back({h->count, h->ratio});
    }
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, got);
}

TEST(PropertyMembers, AValueNumberedPastTheValuesBeforeItIsBadData)
{
    pftest::TempFolder dir;
    const std::string path = dir / "damaged.ils";
    PFPropHolder::type();
    {
        kr::Reference<Document> doc = Document::create(0);
        kr::Reference<Group> main = Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        kr::Reference<PFPropHolder> h(new PFPropHolder());
        h->m_writeAs = pfpropSkippingType();
        // Differs from the default of 0, so that a value taken from the damaged file can be
        // recognised at the end.
        h->count = 5;
        main->addEntity(kr::Reference<Entity>(h.get()), true);
        doc->getCurrentRevision(true);
        ASSERT_TRUE(pfpropSave(doc.get(), path));
    }
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pfpropWide(path));
    ASSERT_FALSE(reader.isNull());
    IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<Document> doc = reader->read(true);
    // The default group's detail is refused, not read with a table a
    // million entries long.
    EXPECT_NE(context.getStatus(), ePFGood);
    // Reading may give no document or one with a default group, and the test accepts both. What it
    // insists on is the bad status and, below, that no holder carries the damaged value.
    if (!doc.isNull() && doc->getDefaultGroup()) {
        kr::vector<Entity*> members;
        doc->getDefaultGroup()->getAllMembers(members);
        for (Entity* e : members)
            if (auto* h = dynamic_cast<PFPropHolder*>(e)) {
                EXPECT_NE(h->count, 5);
            }
    }
}
