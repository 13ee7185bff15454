// Stored numbers that bound what is built (ground-plane lines, block
// sizes; the operator's are with its own tests): a file holding one out of
// range fails to load, one in range (zero sizes, no grid) loads as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFWriteInterface.h"

using namespace epCommonModel;
using namespace cmtest;

namespace epCommonModel {
// Stores values as a damaged file would hold them, past the setters.
struct StoredRangeTestAccess {
    // Writes the two range-checked members directly; the plane's height is left as it was created.
    static void raw(GroundPlane& p, double major, int minor)
    {
        p.m_major = major;
        p.m_minor = minor;
    }
    static void raw(DesignBlock& b, double w, double h, double d)
    {
        b.m_width = w;
        b.m_height = h;
        b.m_depth = d;
    }
};
}  // namespace epCommonModel

namespace {

// One row of the table: the label is printed when the row fails, the maker fills the group of a
// new document, and the flag is the expected result of loading it.
struct RangeCase {
    const char* what;
    std::function<void(epKernel::Group*)> make;
    bool loads;
};

// Saves what the case makes and reports whether the group loads again.
bool savedAndLoaded(const RangeCase& c)
{
    // Runs again for each of the table's sixteen rows, so registering a type that is already
    // registered has to be harmless.
    GroundPlane::registerType(cmAddIn());
    DesignBlock::registerType(cmAddIn());
    TempFolder dir;
    const std::string path = dir.path + "/range.ils";
    // The id is the link between the two documents: it is noted while the first one is alive and
    // used to find the group in the reopened one.
    uint64_t groupId = 0;
    {
        // The writing document is gone before the file is opened, so what is found afterwards was
        // built from the file.
        CMDoc d(true);
        c.make(d.group.get());
        groupId = d.group->getId();
        EXPECT_TRUE(saveAs(d, path)) << c.what;
    }
    Opened o = open(path);
    // A refusal may show in two ways, as a document that does not open or as one that opens
    // without the group. Both count as not loaded.
    if (o.doc.isNull())
        return false;
    return loadedGraph(o.doc.get(), groupId) != nullptr;
}

// Not-a-number makes every ordered comparison false, so a check such as "value <= 0 is bad" would
// let it pass; infinity in turn passes a plain "greater than zero" check. Both therefore need rows
// of their own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Returns a maker that goes through the setters. The values are captured by copy because the maker
// runs later, inside savedAndLoaded, when these parameters no longer exist.
std::function<void(epKernel::Group*)> ground(double major, int minor)
{
    return [=](epKernel::Group* g) {
        // The local reference ends with the maker; the plane is still there at save time because
        // it was created in the group.
        kr::Reference<GroundPlane> p = GroundPlane::create(g, 0);
        p->setMajorIncrement(major);
        p->setMinorDivisions(minor);
    };
}

std::function<void(epKernel::Group*)> block(double w, double h, double d)
{
    return [=](epKernel::Group* g) { DesignBlock::create(g, 0)->setSize(w, h, d); };
}

// The same as ground, but past the setters, so that a refused value really reaches the file.
std::function<void(epKernel::Group*)> rawGround(double major, int minor)
{
    return [=](epKernel::Group* g) { StoredRangeTestAccess::raw(*GroundPlane::create(g, 0), major, minor); };
}

std::function<void(epKernel::Group*)> rawBlock(double w, double h, double d)
{
    return [=](epKernel::Group* g) { StoredRangeTestAccess::raw(*DesignBlock::create(g, 0), w, h, d); };
}

}  // namespace

TEST(StoredRanges, ValuesThatBoundWhatIsBuiltAreRefusedWhenRead)
{
    // The cap itself is allowed and one more is not: kMaxLines loads, kMaxLines + 1 fails. The
    // same value can have two results: a major increment of 0.0 written raw makes the load fail,
    // while given to the setter it never gets into the plane, so that file loads.
    const RangeCase cases[] = {
        {"ground plane in range", ground(2.5, 1), true},
        {"ground plane at the line cap", ground(0.5, GroundPlane::kMaxLines), true},
        {"major increment zero", rawGround(0.0, 1), false},
        {"major increment negative", rawGround(-2.5, 1), false},
        {"major increment not a number", rawGround(kNaN, 1), false},
        {"major increment infinite", rawGround(kInf, 1), false},
        {"minor divisions past the line cap", rawGround(2.5, GroundPlane::kMaxLines + 1), false},
        {"block of zero size", block(0, 0, 0), true},
        {"block width negative", rawBlock(-1, 1, 1), false},
        {"block height not a number", rawBlock(1, kNaN, 1), false},
        {"block depth infinite", rawBlock(1, 1, kInf), false},
        // The setters refuse those values, so what a user saves reopens.
        {"setter refuses a zero major increment", ground(0.0, 1), true},
        {"setter refuses a major increment not a number", ground(kNaN, 1), true},
        {"setter refuses minor divisions past the cap", ground(2.5, GroundPlane::kMaxLines + 1), true},
        {"setter refuses a negative block width", block(-1, 1, 1), true},
        {"setter refuses an infinite block depth", block(1, 1, kInf), true},
    };
    for (const RangeCase& c : cases)
        EXPECT_EQ(savedAndLoaded(c), c.loads) << c.what;
}

namespace {

// A member as older releases wrote it: a packet of its property type, then
// the packet's index.
template <class T>
class OlderPropertyMember : public epKernel::MemberDescBase {
public:
    // The template type and the type name have to agree, double with "Double" and int with "Int".
    // The getter is kept as a member pointer, so one class serves members of different names.
    OlderPropertyMember(const char* name, const char* valueType, T (GroundPlane::*get)() const)
        : MemberDescBase(krString::CString(name), epKernel::PropBuiltInType<T>::get(valueType, cmAddIn()), 0,
                         epKernel::kMemberPersistent),
          m_get(get)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        // Packets are written through the binary writer's own interface. The assertion leaves this
        // function when the writer is of another kind, before the pointer is used.
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        // Wraps the getter's present value in a property object. The reference has to last to the
        // end of the function, since the index written last is looked up by this same object.
        kr::Reference<epKernel::PropertyValue<T>> value(
            new epKernel::PropertyValue<T>(type, (static_cast<GroundPlane*>(entity)->*m_get)()));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    // Reading does nothing because this member is used for writing alone: the file names the
    // registered type, whose own members read it back. The using line below keeps the base class's
    // other readData overloads visible, which this override would hide.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    T (GroundPlane::*m_get)() const;
};

epKernel::EntityType* olderGroundType()
{
    // A function-local static, so the type is built on the first call and later calls share it.
    static epKernel::EntityType* t = [] {
        GroundPlane::registerType(cmAddIn());
        static epKernel::Creator<GroundPlane> creator;
        // Not registered: the file names the registered type.
        kr::Reference<epKernel::EntityType> made = epKernel::EntityType::create(
            "epCommonModel::GroundPlane", cmAddIn(), "epCommonModel::ParamClippedPlane", &creator);
        // The extra reference keeps the type alive after the local one ends with the lambda; the
        // static holds a plain pointer.
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, made.get(), true);
        r1->addMember(new OlderPropertyMember<double>("m_major", "Double", &GroundPlane::getMajorIncrement));
        r1->addMember(new OlderPropertyMember<int>("m_minor", "Int", &GroundPlane::getMinorDivisions));
        r1->addMember(new OlderPropertyMember<double>("m_height", "Double", &GroundPlane::getHeight));
        return made.get();
    }();
    return t;
}

class OlderGroundPlane : public GroundPlane {
public:
    // This override makes the saved plane use the older members. In all else the object is an
    // ordinary GroundPlane.
    const epKernel::EntityType& getType() const override { return *olderGroundType(); }
};

// Whether an older-form ground plane with these values loads; its values
// when it does.
bool olderGroundLoads(double major, int minor, double& majorRead, int& minorRead)
{
    olderGroundType();
    TempFolder dir;
    const std::string path = dir.path + "/older-ground.ils";
    uint64_t groupId = 0, id = 0;
    {
        CMDoc d(true);
        kr::Reference<OlderGroundPlane> p(new OlderGroundPlane());
        d.group->addEntity(kr::Reference<epKernel::Entity>(p.get()), true);
        // Set past the setters, or the out-of-range values would be refused here and the file
        // would hold good ones.
        StoredRangeTestAccess::raw(*p, major, minor);
        groupId = d.group->getId();
        id = p->getId();
        EXPECT_TRUE(saveAs(d, path));
    }
    Opened o = open(path);
    epDC::DCGroup* group = o.doc.isNull() ? nullptr : loadedGraph(o.doc.get(), groupId);
    if (!group)
        return false;
    // The cast is to GroundPlane, not to the older class, because the file names the registered
    // type.
    auto* p = dynamic_cast<GroundPlane*>(group->getEntity(epKernel::EntityKey(id)));
    EXPECT_NE(p, nullptr);
    // The expectation above does not stop the function, so the pointer is tested before use. The
    // two outputs are written when a plane was found and otherwise keep the caller's values.
    if (p) {
        majorRead = p->getMajorIncrement();
        minorRead = p->getMinorDivisions();
    }
    return true;
}

}  // namespace

TEST(StoredRanges, TheOlderGroundPlaneFormIsCheckedToo)
{
    double major = 0.0;
    int minor = 0;
    // Loading good values comes first and must succeed. It shows that the older form can be read
    // at all; without it the three refusals below would also pass for a file that is broken in
    // some other way.
    ASSERT_TRUE(olderGroundLoads(2.5, 3, major, minor));
    EXPECT_EQ(major, 2.5);
    EXPECT_EQ(minor, 3);
    EXPECT_FALSE(olderGroundLoads(-1.0, 3, major, minor));
    EXPECT_FALSE(olderGroundLoads(std::numeric_limits<double>::infinity(), 3, major, minor));
    EXPECT_FALSE(olderGroundLoads(2.5, GroundPlane::kMaxLines + 1, major, minor));
}
