// Documents of the oldest layout, written as that program wrote them (each
// setting a property packet), read back through the filters' setters.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "FilterTestUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFWriteInterface.h"

using namespace epIllustration;
using namespace fxtest;

namespace {

// A member as the oldest program wrote it: the value as a packet of its
// property type, then the value's index.
template <class T, class F> class OlderFilterMember : public epKernel::MemberDescBase {
public:
    // The property type is looked up by its name, and T must be the C++ type that name stands for,
    // because writeData casts the member's type back and builds a PropertyValue<T> with it.
    OlderFilterMember(const char* name, const char* valueType, std::function<T(const F&)> get)
        : MemberDescBase(name, epKernel::PropBuiltInType<T>::get(valueType, addIn()), 0,
                         epKernel::kMemberPersistent),
          m_get(std::move(get))
    {
    }
    // Writes nothing at all unless the writer is the binary one and the entity is an F. Otherwise
    // the output is one packet holding the value, followed by an integer index that refers to it.
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        const F* filter = dynamic_cast<const F*>(entity);
        if (!binary || !filter)
            return;
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        // A fresh property value is made for each write. The reference has to last to the end of
        // the method, since the index is looked up through the same object after its packet is
        // closed.
        kr::Reference<epKernel::PropertyValue<T>> value(new epKernel::PropertyValue<T>(type, m_get(*filter)));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        // The index is asked for after endPacket, so the packet comes before the number that
        // points to it.
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    // Left empty because these members serve for writing alone; on opening, the file is read
    // through the filter's own layouts.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;

private:
    // Takes the value from the filter by a function, which also lets a test store a constant that
    // the filter's setter would have changed, such as an angle of -390.
    std::function<T(const F&)> m_get;
};

// The filter class written under its oldest layout.
template <class F> class Older : public F {
public:
    // The type is held as a bare pointer and must outlive the filter; the types from olderType()
    // do.
    explicit Older(const epKernel::EntityType* t) : m_type(t) {}
    // Reporting the given type instead of the filter's own is what makes the save use the older
    // layout, while the settings and getters remain those of F.
    const epKernel::EntityType& getType() const override { return *m_type; }

private:
    const epKernel::EntityType* m_type;
};

// An unregistered type of the filter's name whose only layout is the oldest
// (or the given revision).
template <class F>
epKernel::EntityType*
olderType(const char* name, const std::function<void(epKernel::MemberDescHelper&)>& members, int revision = 1,
          epKernel::ESchemaVersion version = epKernel::eSchemaVersion1)
{
    // One creator for each F, static because the type made below keeps being used after this
    // function has returned.
    static epKernel::Creator<F> creator;
    kr::Reference<epKernel::EntityType> t =
        epKernel::EntityType::create(name, addIn(), "EffectFilter", &creator);
    // This extra reference is never given back. It keeps the type alive once the local reference t
    // is gone, so the bare pointer returned stays valid for the static variables that hold it.
    t->ref();
    kr::Reference<epKernel::MemberDescHelper> r = epKernel::MemberDescHelper::registerEntitySchema(
        revision, version, epKernel::eSchemaWritten, t.get(), true);
    // The caller adds the members in the order in which the older layout lists them; an empty
    // function gives a layout without members of its own.
    members(*r);
    return t.get();
}

// Holds the folder, reader and document together for the length of a test, because the entity that
// roundTrip() returns belongs to the document and would not outlast it.
struct OlderDoc {
    TempFolder dir;
    std::string path;
    kr::Reference<epKernel::IPFReader> reader;
    kr::Reference<epKernel::Document> doc;
    // Points into doc and owns nothing; it stays null until roundTrip() has found the group.
    epDC::DCGroup* group = nullptr;

    // Saves the filter made in a new document's group and reads the file.
    epKernel::Entity* roundTrip(const std::function<epKernel::Entity*(epKernel::Group*)>& make)
    {
        path = dir.path + "/older.ils";
        uint64_t groupId = 0, id = 0;
        {
            // The document being written lives in this inner block alone. What goes on to the
            // reading half is the file and two ids, so the settings checked later can't come from
            // the object that was saved.
            kr::Reference<epKernel::Document> d = epKernel::Document::create(0);
            kr::Reference<epDC::DCGroup> g = epDC::DCGroup::create(d.get(), true, 0);
            kr::Reference<epKernel::Group> main = epKernel::Group::create(d.get(), 0);
            d->setDefaultGroup(main->getId());
            // The function must add its filter to g, since the group is what gets saved and the
            // pointer is used here again for the id.
            epKernel::Entity* e = make(g.get());
            id = e->getId();
            groupId = g->getId();
            d->setFilename(wide(path));
            d->setNeedSave(true);
            d->setDirtyPersistence(true, true);
            // A failure at this or a later step gives null, which the tests catch when they assert
            // on the filter they got back.
            if (!d->save(false, false))
                return nullptr;
        }
        reader = epKernel::PFReaderFactory::getPFReader(wide(path));
        if (reader.isNull())
            return nullptr;
        // The context is made and set to normal loading before the document is read, and stays in
        // scope until the group has been loaded too.
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc.isNull())
            return nullptr;
        group = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
        // Reading the document is not the end of it: the group is found by its id and loaded, and
        // after that the filter is looked up in it.
        if (!group || !doc->load(group))
            return nullptr;
        return group->getEntity(epKernel::EntityKey(id));
    }
};

} // namespace

TEST(EffectFilterOlderLayout, SymmetrySettingsComeBackThroughTheSetters)
{
    FilterDoc probe;
    using S = SymmetryEffectFilter;
    // Static, so the type is built once and the function passed to roundTrip() can name it without
    // a capture.
    static epKernel::EntityType* older =
        olderType<S>("SymmetryEffectFilter", [](epKernel::MemberDescHelper& r1) {
            r1.addMember(new OlderFilterMember<int32_t, S>("m_type", "Int",
                                                           [](const S& f) { return f.getSymmetryType(); }));
            r1.addMember(new OlderFilterMember<krLinear::Point2, S>(
                "m_origin", "LPoint2", [](const S& f) { return f.getOriginInCanvasSpace(); }));
            // The oldest program kept the angle as it was given.
            r1.addMember(
                new OlderFilterMember<double, S>("m_angle", "Double", [](const S&) { return -390.0; }));
            r1.addMember(new OlderFilterMember<int32_t, S>(
                "m_numRadialSections", "Int", [](const S& f) { return f.getNumRadialSections(); }));
            r1.addMember(new OlderFilterMember<int32_t, S>(
                "m_sourceSection", "Int", [](const S& f) { return f.getSourceSectionIndex(); }));
            r1.addMember(new OlderFilterMember<bool, S>("m_enableIndicator", "Bool",
                                                        [](const S& f) { return f.getIndicatorEnabled(); }));
        });
    OlderDoc file;
    ASSERT_FALSE(file.dir.path.empty());
    epKernel::Entity* read = file.roundTrip([](epKernel::Group* g) {
        kr::Reference<Older<S>> f(new Older<S>(older));
        f->setSymmetryType(kRadial);
        f->setOriginInCanvasSpace(krLinear::Point2(12.5, 40));
        f->setNumRadialSections(6);
        // The source section is set after the number of sections, the same order as in the member
        // list, so that index 5 meets a count of 6 already in place.
        f->setSourceSectionIndex(5);
        f->setIndicatorEnabled(true);
        // Added to the group before the local reference f ends, as roundTrip() still reads the
        // filter's id and then saves it.
        g->addEntity(kr::Reference<epKernel::Entity>(f.get()), true);
        return static_cast<epKernel::Entity*>(f.get());
    });
    auto* f = SymmetryEffectFilter::getAsSymmetryEffectFilter(read);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSymmetryType(), kRadial);
    EXPECT_EQ(f->getOriginInCanvasSpace(), krLinear::Point2(12.5, 40));
    // The file holds -390, a value the source filter never had. Two full turns added give -390 +
    // 720 = 330, so this result shows that the stored angle went through the setter's wrapping and
    // was not copied into the field.
    EXPECT_DOUBLE_EQ(f->getAngleInDegrees(), 330.0);
    EXPECT_EQ(f->getNumRadialSections(), 6);
    EXPECT_EQ(f->getSourceSectionIndex(), 5);
    EXPECT_TRUE(f->getIndicatorEnabled());
}

TEST(EffectFilterOlderLayout, ColourCorrectionSettingsComeBackThroughTheSetters)
{
    FilterDoc probe;
    using C = ColorCorrectionEffectFilter;
    // All five settings are stored as the getters return them, with no constant put in, so the
    // values set below are the ones expected back.
    static epKernel::EntityType* older =
        olderType<C>("ColorCorrectionEffectFilter", [](epKernel::MemberDescHelper& r1) {
            r1.addMember(new OlderFilterMember<int32_t, C>("m_brightness", "Int",
                                                           [](const C& f) { return f.getBrightness(); }));
            r1.addMember(new OlderFilterMember<int32_t, C>("m_contrast", "Int",
                                                           [](const C& f) { return f.getContrast(); }));
            r1.addMember(new OlderFilterMember<int32_t, C>("m_shiftHue", "Int",
                                                           [](const C& f) { return f.getShiftHue(); }));
            r1.addMember(new OlderFilterMember<int32_t, C>(
                "m_shiftSaturation", "Int", [](const C& f) { return f.getShiftSaturation(); }));
            r1.addMember(new OlderFilterMember<int32_t, C>("m_shiftLuminance", "Int",
                                                           [](const C& f) { return f.getShiftLuminance(); }));
        });
    OlderDoc file;
    ASSERT_FALSE(file.dir.path.empty());
    epKernel::Entity* read = file.roundTrip([](epKernel::Group* g) {
        kr::Reference<Older<C>> f(new Older<C>(older));
        f->setBrightness(-12);
        f->setContrast(34);
        // A shift beyond a full turn is kept as it is: 400 comes back as 400 and not as 40, unlike
        // the angle of the symmetry filter.
        f->setShiftHue(400);
        f->setShiftSaturation(-56);
        f->setShiftLuminance(78);
        g->addEntity(kr::Reference<epKernel::Entity>(f.get()), true);
        return static_cast<epKernel::Entity*>(f.get());
    });
    auto* f = dynamic_cast<ColorCorrectionEffectFilter*>(read);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getBrightness(), -12);
    EXPECT_EQ(f->getContrast(), 34);
    EXPECT_EQ(f->getShiftHue(), 400);
    EXPECT_EQ(f->getShiftSaturation(), -56);
    EXPECT_EQ(f->getShiftLuminance(), 78);
}

// The drop shadow's two layouts: the oldest with three settings of its own
// (read and dropped) and the empty one written since. Both open.
TEST(EffectFilterOlderLayout, DropShadowOfEitherLayoutOpens)
{
    FilterDoc probe;
    using D = ShadowEffectFilter;
    static epKernel::EntityType* oldest =
        olderType<D>("ShadowEffectFilter", [](epKernel::MemberDescHelper& r1) {
            // The value 7 is arbitrary and no check looks for it. What counts is that three
            // packets and indices stand in the file and must be got past for the filter to open.
            for (const char* name : {"m_offset", "m_angle", "m_intensity"})
                r1.addMember(new OlderFilterMember<int32_t, D>(name, "Int", [](const D&) { return 7; }));
        });
    // Revision 2 under the second schema version with an empty member function, so the type adds
    // no settings of its own to the file.
    static epKernel::EntityType* previous = olderType<D>(
        "ShadowEffectFilter", [](epKernel::MemberDescHelper&) {}, 2, epKernel::eSchemaVersion2);
    for (epKernel::EntityType* layout : {oldest, previous}) {
        // A new OlderDoc for each layout gives each its own folder and document, so the second
        // pass can't open the first one's file.
        OlderDoc file;
        ASSERT_FALSE(file.dir.path.empty());
        // The layout is a loop variable and has to be captured, where the other tests name a
        // static.
        epKernel::Entity* read = file.roundTrip([layout](epKernel::Group* g) {
            kr::Reference<Older<D>> f(new Older<D>(layout));
            // Neither layout lists this flag among its members, so its return shows that the part
            // shared by all effect filters is read correctly beside either of them.
            f->setEnabled(true);
            g->addEntity(kr::Reference<epKernel::Entity>(f.get()), true);
            return static_cast<epKernel::Entity*>(f.get());
        });
        auto* f = ShadowEffectFilter::getAsShadowEffectFilter(read);
        ASSERT_NE(f, nullptr) << (layout == oldest ? "oldest" : "previous");
        EXPECT_TRUE(f->enabled()) << (layout == oldest ? "oldest" : "previous");
    }
}
