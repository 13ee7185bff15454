// Documents written by older versions: built-in definitions that stood on
// the entity or kept their tips as packets, under the names of then.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFWriteInterface.h"

using epIllustration::BrushTipDefinition;
using epIllustration::BuiltInBrushDefinition;

namespace olderlayout {

// The tip packet under the value type's former name.
class FormerTipValueType : public epIllustration::BrushTipDefinitionType {
public:
    // The base class supplies the encoding unchanged; what differs is the name the type carries.
    // That string stands for the name in older files, so its spelling is test data and must stay
    // letter for letter.
    FormerTipValueType()
        : BrushTipDefinitionType(dmtest::addIn(), krString::intern("epIllustration::BrushTipDefination"))
    {
    }
};

// Answers one shared type object, so the member that declares the packets and the calls that write
// them name the same type.
const epKernel::ValueType* formerTipType()
{
    // The lambda runs once, on the first call. The extra ref() is not paired with a release, so
    // the raw pointer handed out stays valid until the process ends.
    static FormerTipValueType* t = [] {
        auto* made = new FormerTipValueType();
        made->ref();
        return made;
    }();
    return t;
}

// A member that writes what a getter answers; the older types only write.
class WrittenMember : public epKernel::MemberDescBase {
public:
    using Write = std::function<void(epKernel::IPFWriteInterface*, BuiltInBrushDefinition*)>;
    // The base constructor gets 0 as its third argument, because the value is not found through
    // the member description: m_write fetches it from the definition and writes it.
    WrittenMember(const char* name, const epKernel::Type* type, int kind, int flags, Write write)
        : MemberDescBase(krString::CString(name), type, 0, flags), m_write(std::move(write))
    {
        // The kind is set here because the base constructor is not given it. It must agree with
        // the kind the write function passes to the writer.
        m_realTypeId = kind;
    }
    // The cast is unchecked, so these members may only be added to types whose entities derive
    // from BuiltInBrushDefinition. OlderDefinition does, which is why it can be saved through
    // them.
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        m_write(writer, static_cast<BuiltInBrushDefinition*>(entity));
    }
    // Reading does nothing, since the types built from these members serve for saving; the test
    // reads the files back as today's type. The using-declaration below keeps the base's other
    // readData overloads visible, which this override would otherwise hide.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    Write m_write;
};

// Looks the name up at each call and keeps nothing, so a type has to be in the registry by the
// time a member naming it is built.
const epKernel::Type* typeNamed(const char* name) { return epKernel::TypeRegistry::get()->getType(name); }

// Turns a getter into a member that writes the getter's answer. T, the type name and the kind have
// to describe the same value, as in double, "Double" and pfKindDouble: the writer gets the address
// of a T along with the other two, and nothing here compares them.
template <class T>
WrittenMember* field(const char* name, const char* typeName, int kind, std::function<T(BuiltInBrushDefinition*)> get)
{
    // The lambda keeps typeName as a bare pointer and uses it again at each write, so the text
    // must outlive the member. The callers pass string literals, which do.
    return new WrittenMember(name, typeNamed(typeName), kind, epKernel::kMemberPersistent | epKernel::kMemberTransacted,
                             [get, kind, typeName](epKernel::IPFWriteInterface* w, BuiltInBrushDefinition* d) {
                                 // The writer takes an address, and a getter may answer by value,
                                 // so the answer is first given a place of its own.
                                 T v = get(d);
                                 w->writeData(&v, typeNamed(typeName), kind);
                             });
}

// Writes the tips inside the definition's own data, as a count followed by one packet per tip.
// With the two tips of the test that is 2, then the packet of "Sharp", then the packet of
// "Medium".
WrittenMember* tipPackets()
{
    return new WrittenMember("m_brushTipDefns", formerTipType(), epKernel::pfKindOwnEncoding,
                             epKernel::kMemberPersistent | epKernel::kMemberTransacted,
                             [](epKernel::IPFWriteInterface* w, BuiltInBrushDefinition* d) {
                                 // The count goes first so that a reader knows how many packets
                                 // follow. With no tips a 0 is written and the loop does not run.
                                 w->writeInt(d->getNumOfTipDefn());
                                 for (int32_t i = 0; i < d->getNumOfTipDefn(); ++i)
                                     w->writeData(d->getTipDefn(i), formerTipType(), epKernel::pfKindOwnEncoding);
                             });
}

// Adds the members both older revisions share. An array is described as one member per element,
// repeated under the same name, so four single values, two range ends and eighteen curve points
// make 24 members.
void addDefaultsAndCurves(epKernel::MemberDescHelper* r)
{
    using D = BuiltInBrushDefinition;
    const int kd = epKernel::pfKindDouble;
    r->addMember(field<double>("m_sizeDefault", "Double", kd, [](D* d) { return d->getSizeDefault(); }));
    r->addMember(field<double>("m_intensityDefault", "Double", kd, [](D* d) { return d->getIntensityDefault(); }));
    r->addMember(field<int32_t>("m_tipDefault", "Int", epKernel::pfKindInt, [](D* d) { return d->getTipDefault(); }));
    r->addMember(field<int32_t>("m_selectionTypeDefault", "Int", epKernel::pfKindInt,
                                [](D* d) { return d->getSelectionTypeDefault(); }));
    // The index is captured by value, so the two members of the same name stay tied to elements 0
    // and 1 after the loop ends.
    for (int i = 0; i < 2; ++i)
        r->addMember(field<double>("m_sizeRange", "Double", kd, [i](D* d) { return d->getSizeRange()[i]; }));
    // Row 0 is the minimum curve and row 1 the maximum, and radius and opacity alternate point by
    // point. With the values from fill() the members stand for 1, 20, 2, 21, 3, 22 and then 10,
    // 30, 11, 31, 12, 32.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            r->addMember(field<double>("m_radiusMinMaxCurves", "Double", kd, [row, col](D* d) {
                return (row ? d->getRadiusMaxCurve() : d->getRadiusMinCurve())[col];
            }));
            r->addMember(field<double>("m_opacityMinMaxCurves", "Double", kd, [row, col](D* d) {
                return (row ? d->getOpacityMaxCurve() : d->getOpacityMinCurve())[col];
            }));
        }
    // Sharpness and strength alternate as well: 40, 50, 41, 51, 42, 52 with the values from
    // fill().
    for (int col = 0; col < 3; ++col) {
        r->addMember(field<double>("m_sharpnessCurve", "Double", kd, [col](D* d) { return d->getSharpnessCurve()[col]; }));
        r->addMember(field<double>("m_strengthCurve", "Double", kd, [col](D* d) { return d->getStrengthCurve()[col]; }));
    }
}

// Not registered: the file names the type that reads it.
epKernel::EntityType* revisionOneType()
{
    static epKernel::EntityType* t = [] {
        // Static because the type is given its address and outlives this lambda.
        static epKernel::Creator<BuiltInBrushDefinition> creator;
        kr::Reference<epKernel::EntityType> made =
            epKernel::EntityType::create("BrushDefination", dmtest::addIn(), "Entity", &creator);
        // The local reference lets go when the lambda returns; this additional one keeps the type
        // alive behind the raw pointer in t.
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, made.get(), true);
        using D = BuiltInBrushDefinition;
        // This type is created on "Entity", not on "BrushDefinition", so the GUID, name, brush
        // type and icon have to be listed among its own members.
        r1->addMember(field<krString::CString>("m_guid", "CString", epKernel::pfKindCString,
                                               [](D* d) { return d->getGuid(); }));
        r1->addMember(field<krString::CString>("m_brushName", "CString", epKernel::pfKindCString,
                                               [](D* d) { return d->getBrushName(); }));
        r1->addMember(field<int32_t>("m_brushType", "Int", epKernel::pfKindInt, [](D* d) { return d->getBrushType(); }));
        // These two strings carry fixed text that does not come from the definition. They stand
        // ahead of the icon and the defaults, so the later expectations also show that the reader
        // gets past them without losing its place.
        for (const char* dropped : {"m_tag", "m_label"})
            r1->addMember(field<krString::IString>(dropped, "String", epKernel::pfKindString,
                                                   [](D*) { return krString::IString(u"dropped"); }));
        r1->addMember(field<krString::IString>("m_icon", "String", epKernel::pfKindString,
                                               [](D* d) { return d->getIcon(); }));
        addDefaultsAndCurves(r1.get());
        r1->addMember(tipPackets());
        return made.get();
    }();
    return t;
}

// Revision 2 as it was written: on the brush definition, tips as packets.
epKernel::EntityType* revisionTwoType()
{
    // Built once and kept by an extra reference, as for revision 1. Here the type has today's
    // name, so the revision number and the layout tell it apart.
    static epKernel::EntityType* t = [] {
        static epKernel::Creator<BuiltInBrushDefinition> creator;
        kr::Reference<epKernel::EntityType> made =
            epKernel::EntityType::create("BuiltInBrushDefinition", dmtest::addIn(), "BrushDefinition", &creator);
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, made.get(), true);
        // No GUID, name, brush type or icon is added: they belong to the base type, for which this
        // helper writes nothing. That is why the test's second case has hasBaseMembers false.
        addDefaultsAndCurves(r2.get());
        r2->addMember(tipPackets());
        return made.get();
    }();
    return t;
}

// Holds its data as an ordinary built-in definition but reports the older type, so that saving
// goes through that type's members. Nothing else is overridden.
class OlderDefinition : public BuiltInBrushDefinition {
public:
    explicit OlderDefinition(epKernel::EntityType* type) : m_older(type) {}
    const epKernel::EntityType& getType() const override { return *m_older; }

private:
    // Not counted here; the functions that make the older types keep them alive for the whole run.
    epKernel::EntityType* m_older;
};

// Each curve gets a range of its own, such as 20 to 22 for minimum opacity and 30 to 32 for
// maximum, so a swapped row, column or curve shows up as a wrong number.
void fill(BuiltInBrushDefinition* d)
{
    d->setGuid("0a0b0c0d-00000001-00000002-00000003");
    d->setBrushName("Marker");
    d->setBrushType(16);
    d->setIcon(krString::IString(u"marker.png"));
    d->setSizeDefault(6);
    d->setIntensityDefault(70);
    d->setTipDefault(1);
    d->setSelectionTypeDefault(3);
    d->getSizeRange()[0] = 1;
    d->getSizeRange()[1] = 11;
    for (int c = 0; c < 3; ++c) {
        d->getRadiusMinCurve()[c] = 1 + c;
        d->getRadiusMaxCurve()[c] = 10 + c;
        d->getOpacityMinCurve()[c] = 20 + c;
        d->getOpacityMaxCurve()[c] = 30 + c;
        d->getSharpnessCurve()[c] = 40 + c;
        d->getStrengthCurve()[c] = 50 + c;
    }
}

}  // namespace olderlayout

// The older layouts of a built-in definition open as today's definition,
// tips made from their packets; an older file read through the former tip
// type name, and the first revision through the former type name too.
TEST(BuiltInDefinitionStore, OlderRevisionsOpenAsTodaysDefinition)
{
    // Has to come before c.type() is called below, as building an older type looks up value types
    // and base types by name.
    brushtest::registerBrushTypes();
    struct Case {
        const char* what;
        // A function and not a type, so that the older type is built when its case runs, after the
        // registration above.
        epKernel::EntityType* (*type)();
        bool hasBaseMembers;  // the brush definition's own members were written
    } cases[] = {{"revision 1, \"BrushDefination\"", olderlayout::revisionOneType, true},
                 {"revision 2, tips as packets", olderlayout::revisionTwoType, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dmtest::TempFolder folder;
        const std::string path = folder.path + "/older.ils";
        // Kept outside the block below, because the document that hands out these identifiers is
        // gone by the time the file is opened again.
        uint64_t id = 0, groupId = 0;
        {
            dmtest::UndoDoc doc;
            kr::Reference<BuiltInBrushDefinition> old(new olderlayout::OlderDefinition(c.type()));
            old->setGroupOwns(true);
            olderlayout::fill(old.get());
            for (const char* name : {"Sharp", "Medium"}) {
                // Older tips were not entities of the group.
                kr::Reference<BrushTipDefinition> tip = BrushTipDefinition::create(nullptr, 2);
                tip->setTipName(name);
                tip->setLabel(dmtest::wide(std::string(name) + " tip"));
                tip->getRadiusMinMaxFactors()[0] = 0.5;
                // The upper radius factor differs, 2 for "Sharp" and 3 for "Medium", so that tips
                // read in the wrong order or mixed up are noticed.
                tip->getRadiusMinMaxFactors()[1] = name[0] == 'S' ? 2 : 3;
                tip->getOpacityMinMaxFactors()[0] = tip->getOpacityMinMaxFactors()[1] = 1;
                old->addTipDefn(tip.get());
            }
            doc.group->addEntity(kr::Reference<epKernel::Entity>(old.get()), true);
            id = old->getId();
            groupId = doc.group->getId();
            ASSERT_TRUE(doc.saveAs(path));
        }
        dmtest::Opened o = dmtest::open(path, groupId);
        ASSERT_NE(o.group, nullptr);
        // Found under the identifier it was saved with, so the change of type must not give the
        // definition a new one.
        auto* read = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(o.group->getEntity(epKernel::EntityKey(id)));
        ASSERT_NE(read, nullptr);
        // Compares addresses: the entity must report the registered type itself, not the older one
        // that described it in the file.
        EXPECT_EQ(&read->getType(), &BuiltInBrushDefinition::type());
        if (c.hasBaseMembers) {
            EXPECT_EQ(std::string(read->getGuid().asChar()), "0a0b0c0d-00000001-00000002-00000003");
            EXPECT_EQ(std::string(read->getBrushName().asChar()), "Marker");
            // Taken as stored: no renumbering in this revision.
            EXPECT_EQ(read->getBrushType(), 16);
            EXPECT_EQ(dmtest::utf8(read->getIcon()), "marker.png");
        }
        EXPECT_EQ(read->getSizeDefault(), 6);
        EXPECT_EQ(read->getIntensityDefault(), 70);
        EXPECT_EQ(read->getTipDefault(), 1);
        EXPECT_EQ(read->getSelectionTypeDefault(), 3);
        EXPECT_EQ(read->getSizeRange()[0], 1);
        EXPECT_EQ(read->getSizeRange()[1], 11);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(read->getRadiusMinCurve()[k], 1 + k);
            EXPECT_EQ(read->getRadiusMaxCurve()[k], 10 + k);
            EXPECT_EQ(read->getOpacityMinCurve()[k], 20 + k);
            EXPECT_EQ(read->getOpacityMaxCurve()[k], 30 + k);
            EXPECT_EQ(read->getSharpnessCurve()[k], 40 + k);
            EXPECT_EQ(read->getStrengthCurve()[k], 50 + k);
        }
        // Fatal on a wrong count, since the lines below index tips 0 and 1.
        ASSERT_EQ(read->getNumOfTipDefn(), 2);
        EXPECT_EQ(std::string(read->getTipDefn(0)->getTipName().asChar()), "Sharp");
        EXPECT_EQ(std::string(read->getTipDefn(1)->getTipName().asChar()), "Medium");
        EXPECT_EQ(dmtest::utf8(read->getTipDefn(1)->getLabel()), "Medium tip");
        EXPECT_EQ(read->getTipDefn(0)->getRadiusMinMaxFactors()[1], 2);
        EXPECT_EQ(read->getTipDefn(1)->getRadiusMinMaxFactors()[1], 3);
        // The tips read are entities of the group now, and saved as today's.
        EXPECT_EQ(read->getTipDefn(1)->getMembership(), o.group);
        // Saved under a second name, so older.ils stays as it was. Nothing has been edited since
        // opening, so the document and the group are marked by hand as needing to be written.
        o.doc->setFilename(dmtest::wide(folder.path + "/newer.ils"));
        o.doc->setNeedSave(true);
        o.doc->setDirtyPersistence(true, true);
        o.group->setDirtyPersistence(true, true);
        ASSERT_TRUE(o.doc->save(false, false));
        // The second reading starts from a file in which the tips are entities, and checks that
        // the definition still finds them.
        dmtest::Opened again = dmtest::open(folder.path + "/newer.ils", groupId);
        ASSERT_NE(again.group, nullptr);
        auto* newer =
            BuiltInBrushDefinition::getAsBuiltInBrushDefinition(again.group->getEntity(epKernel::EntityKey(id)));
        ASSERT_NE(newer, nullptr);
        ASSERT_EQ(newer->getNumOfTipDefn(), 2);
        EXPECT_EQ(std::string(newer->getTipDefn(1)->getTipName().asChar()), "Medium");
        // The last curve point, 50 + 2, at the end of the values fill() sets.
        EXPECT_EQ(newer->getStrengthCurve()[2], 52);
    }
}
