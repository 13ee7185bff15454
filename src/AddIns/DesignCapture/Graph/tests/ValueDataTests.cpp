// Value entities: setting, undo and redo of values, comparison rules,
// creation, copies and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epDC;
using namespace dctest;


// Follows bool, int and double value entities through setting, undo and redo, creation, cloning,
// and saving and loading. The two file tests note the ids, let the writing document go out of
// scope, then open the file and load the group before they look the entities up by id. For older
// files, ValueDataOlder keeps the real class's storage but returns a type from valueDataOlderType,
// whose ValueDataOlderMember writes the value as a property packet and an index. That member finds
// the value by an offset taken from the current class's own schema, so both layouts address the
// same field.
TEST(DCValueData, UndoGivesBackTheValueOfTheTransactionsStartAndRedoTheLastOne)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCIntData> v = DCIntData::create(d.group.get(), 2);
    v->setVal(5);
    d.end(t);
    t = d.start("change");
    v->setVal(6);
    // The 6 is an inner state of the step: undo goes from 7 straight to 5, and redo from 5
    // straight to 7.
    v->setVal(7);
    d.end(t);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(v->getVal(), 5);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(v->getVal(), 7);
    // A second undo after the redo shows that the record still holds the old value once it has
    // been used in both directions.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(v->getVal(), 5);
}

TEST(DCValueData, SettingTheStoredValueRecordsNothing)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCDoubleData> v = DCDoubleData::create(d.group.get(), 2);
    v->setVal(0.0);
    d.end(t);
    // Taken once the first transaction has ended, so an unchanged pointer later means that setVal
    // added no record.
    epKernel::Bulletin* before = v->getLastBulletin();
    t = d.start("same");
    v->setVal(0.0);
    // -0.0 compares equal to 0.0, so it counts as the stored value: nothing is recorded and the
    // sign bit stays clear.
    v->setVal(-0.0);
    EXPECT_EQ(v->getLastBulletin(), before);
    EXPECT_FALSE(std::signbit(v->getVal()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to 0.0, so this is a real change and must be recorded.
    v->setVal(nan);
    EXPECT_NE(v->getLastBulletin(), before);
    d.end(t);
    // NaN is not equal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(v->getVal()));
}

TEST(DCValueData, ValuesStartDefinedAndCreationFollowsTheFlags)
{
    DCDoc d;
    kr::Reference<DCBoolData> b = DCBoolData::create(nullptr, 2);
    // Created with 2 the entity is transactable, with 0 further down it is not; a null group
    // leaves it without membership.
    EXPECT_TRUE(b->getIsTransactable());
    EXPECT_EQ(b->getMembership(), nullptr);
    EXPECT_FALSE(b->getVal());
    kr::Reference<DCIntData> i = DCIntData::create(d.group.get(), 0);
    EXPECT_FALSE(i->getIsTransactable());
    EXPECT_EQ(i->getMembership(), d.group.get());
    EXPECT_EQ(i->getVal(), 0);
    EXPECT_EQ(DCDoubleData::create(nullptr, 0)->getVal(), 0.0);
    // Compares addresses: the entity must return the very type object of its class, not one that
    // merely looks the same.
    EXPECT_EQ(&i->getType(), &DCIntData::type());
    EXPECT_TRUE(DCIntData::type().isA(DCBaseData::type()));
    // The cast checks the class, so a bool entity gives null as an int, and a null entity gives
    // null too.
    EXPECT_EQ(DCIntData::getAsDCIntData(b.get()), nullptr);
    EXPECT_EQ(DCBoolData::getAsDCBoolData(b.get()), b.get());
    EXPECT_EQ(DCDoubleData::getAsDCDoubleData(nullptr), nullptr);
}

TEST(DCValueData, CopiesKeepClassAndValueAndRespectTheTargetGroup)
{
    DCDoc d;
    kr::Reference<DCDoubleData> v = DCDoubleData::create(d.group.get(), 2);
    v->setVal(2.5);
    epKernel::CloneContext ctx(v.get());
    // With neither owner nor target owner the copy is made outside any group.
    ctx.setOwner(nullptr);
    ctx.setTargetOwner(nullptr);
    kr::Reference<epKernel::Entity> copy = v->clone(ctx);
    // clone() returns a plain Entity, so the class has to be confirmed before the value can be
    // read.
    ASSERT_NE(DCDoubleData::getAsDCDoubleData(copy.get()), nullptr);
    EXPECT_EQ(DCDoubleData::getAsDCDoubleData(copy.get())->getVal(), 2.5);
    EXPECT_TRUE(copy->getIsTransactable());

    // A document takes only root groups.
    epKernel::CloneContext refused(v.get());
    refused.setOwner(d.doc.get());
    // The refusal comes back as a null reference, so a caller has to test the result before using
    // it.
    EXPECT_TRUE(v->clone(refused).isNull());
}

TEST(DCValueData, ValuesSurviveSavingAndReading)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/values.ils";
    // Only the ids outlive the block below; the document and its entities are gone when the file
    // is opened.
    uint64_t groupId = 0, bId = 0, iId = 0, dId = 0;
    {
        DCDoc d(0, true);
        // A second group becomes the default one, so the values are saved in a group that is not
        // the document's default.
        kr::Reference<epKernel::Group> main = epKernel::Group::create(d.doc.get(), 0);
        d.doc->setDefaultGroup(main->getId());
        kr::Reference<DCBoolData> b = DCBoolData::create(d.group.get(), 2);
        b->setVal(true);
        kr::Reference<DCIntData> i = DCIntData::create(d.group.get(), 2);
        i->setVal(-123456);
        kr::Reference<DCDoubleData> x = DCDoubleData::create(d.group.get(), 2);
        // -0.125 is -1/8 and exact in binary, so the value read back can be compared with
        // EXPECT_EQ.
        x->setVal(-0.125);
        groupId = d.group->getId();
        bId = b->getId();
        iId = i->getId();
        dId = x->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    kr::Reference<epKernel::Document>& doc = o.doc;
    ASSERT_FALSE(doc.isNull());
    epKernel::Group* g = doc->getGroup(epKernel::EntityKey(groupId));
    ASSERT_NE(g, nullptr);
    // The group is loaded explicitly before its members are looked up.
    ASSERT_TRUE(doc->load(g));
    DCBoolData* b = DCBoolData::getAsDCBoolData(g->getEntity(epKernel::EntityKey(bId)));
    DCIntData* i = DCIntData::getAsDCIntData(g->getEntity(epKernel::EntityKey(iId)));
    DCDoubleData* x = DCDoubleData::getAsDCDoubleData(g->getEntity(epKernel::EntityKey(dId)));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(b->getVal());
    EXPECT_EQ(i->getVal(), -123456);
    EXPECT_EQ(x->getVal(), -0.125);
}

namespace {

// Writes the value as older programs did: a packet of its property type,
// then the packet's index in the member.
template <class T>
class ValueDataOlderMember : public epKernel::MemberDescBase {
public:
    ValueDataOlderMember(const char* name, const char* valueType, int64_t offset)
        : MemberDescBase(name, epKernel::PropBuiltInType<T>::get(valueType, dcAddIn()), offset,
                         epKernel::kMemberPersistent)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        // The packet call that takes a type belongs to the binary writer, so another kind of
        // writer fails the test here and writes nothing.
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        // Copies the value found at m_offset inside the entity into a temporary property value,
        // which then stands as an object of its own in the file.
        kr::Reference<epKernel::PropertyValue<T>> value(
            new epKernel::PropertyValue<T>(type, *static_cast<const T*>(getMember(entity, m_offset))));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        // The index is looked up by the address of the value just written, so it is asked for
        // after the packet and while value is still alive.
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    // Does nothing: this member serves writing only, and the test reads the file through the
    // registered classes.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;
};

// The layout of an older revision of a value class, under the class's
// name but not registered, so that files written with it name the class.
template <class T>
epKernel::EntityType* valueDataOlderType(const char* name, int revision, epKernel::ESchemaVersion version,
                                        const char* member, const char* valueType, int64_t offset)
{
    kr::Reference<epKernel::EntityType> t = epKernel::EntityType::create(name, dcAddIn(), "epDC::DCBaseData", nullptr);
    // The extra reference keeps the type alive after t goes out of scope; the caller gets a plain
    // pointer, and entities keep it without owning it.
    t->ref();
    kr::Reference<epKernel::MemberDescHelper> r =
        epKernel::MemberDescHelper::registerEntitySchema(revision, version, epKernel::eSchemaWritten, t.get(), true);
    r->addMember(new ValueDataOlderMember<T>(member, valueType, offset));
    return t.get();
}

// A value entity that writes itself in an older layout.
template <class C>
class ValueDataOlder : public C {
public:
    explicit ValueDataOlder(const epKernel::EntityType* as) : m_as(as) {}
    // Reporting the older type changes the layout that is written, while setVal and the storage
    // stay those of C.
    const epKernel::EntityType& getType() const override { return *m_as; }

private:
    const epKernel::EntityType* m_as;
};

}  // namespace

TEST(DCValueData, OlderRevisionsThatStoredThePropertyFormReadBackThroughSetVal)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/older.ils";
    // Where each class keeps its value: found from the stored form of the
    // current revision, which addresses the same member.
    auto offsetOf = [](const epKernel::EntityType& type) {
        // Takes the last member of the first written schema that has members, and gives -1 if
        // there is none.
        for (const auto& schema : type.getSchemas())
            if (schema->getSchemaType() == epKernel::eSchemaWritten && !schema->getMembers().empty())
                return schema->getMembers().back()->getOffset();
        return int64_t(-1);
    };
    dcAddIn();
    const int64_t boolAt = offsetOf(DCBoolData::type());
    const int64_t intAt = offsetOf(DCIntData::type());
    const int64_t doubleAt = offsetOf(DCDoubleData::type());
    // Stops on the -1 of a failed search, which as an offset would point before the entity.
    ASSERT_GT(boolAt, 0);
    struct Written {
        uint64_t id;
        const char* what;
    };
    // Filled in the order of adding, which the reads below rely on: 0 and 1 are the bools, 2 the
    // int and 3 the double.
    std::vector<Written> written;
    uint64_t groupId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(d.doc.get(), 0);
        d.doc->setDefaultGroup(main->getId());
        auto add = [&](epKernel::Entity* e, const char* what) {
            e->setGroupOwns(true);
            d.group->addEntity(kr::Reference<epKernel::Entity>(e), true);
            written.push_back({e->getId(), what});
        };
        auto* b0 = new ValueDataOlder<DCBoolData>(
            valueDataOlderType<bool>("epDC::DCBoolData", 0, epKernel::eSchemaVersion1, "m_bool", "Bool", boolAt));
        b0->setVal(true);
        add(b0, "bool revision 0");
        // Same name and member as the type above, but revision 1 with schema version 2, so one
        // file holds two layouts of one class.
        auto* b1 = new ValueDataOlder<DCBoolData>(
            valueDataOlderType<bool>("epDC::DCBoolData", 1, epKernel::eSchemaVersion2, "m_bool", "Bool", boolAt));
        b1->setVal(true);
        add(b1, "bool revision 1");
        auto* i1 = new ValueDataOlder<DCIntData>(
            valueDataOlderType<int32_t>("epDC::DCIntData", 1, epKernel::eSchemaVersion2, "m_int", "Int", intAt));
        i1->setVal(-77);
        add(i1, "int revision 1");
        auto* x1 = new ValueDataOlder<DCDoubleData>(valueDataOlderType<double>(
            "epDC::DCDoubleData", 1, epKernel::eSchemaVersion2, "m_double", "Double", doubleAt));
        x1->setVal(2.5);
        add(x1, "double revision 1");
        groupId = d.group->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    ASSERT_FALSE(o.doc.isNull());
    epKernel::Group* g = o.doc->getGroup(epKernel::EntityKey(groupId));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(o.doc->load(g));
    auto at = [&](size_t k) { return g->getEntity(epKernel::EntityKey(written[k].id)); };
    for (size_t k = 0; k < 2; ++k) {
        DCBoolData* b = DCBoolData::getAsDCBoolData(at(k));
        ASSERT_NE(b, nullptr) << written[k].what;
        // The cast would also accept a derived class; typeid shows that reading made a plain
        // DCBoolData and not the ValueDataOlder that was saved.
        EXPECT_EQ(typeid(*b), typeid(DCBoolData)) << written[k].what;
        EXPECT_TRUE(b->getVal()) << written[k].what;
    }
    DCIntData* i = DCIntData::getAsDCIntData(at(2));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->getVal(), -77);
    DCDoubleData* x = DCDoubleData::getAsDCDoubleData(at(3));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getVal(), 2.5);
}
