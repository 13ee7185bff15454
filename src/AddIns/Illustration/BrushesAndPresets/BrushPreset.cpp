/*
 * Defines brush presets: entities that save a brush's type, attribute, icon and guid, and for
 * custom brushes a stamp image, so they can sit in a gallery and be stored. The registerType
 * functions attach the stored-member schemas, and the readers and writers those schemas name call
 * back into the presets. The static create functions carry settings the other way: they find a
 * gallery, make a preset in the preset group, fill it, then file it. Settings live in one shared
 * attribute object, which the setters and getters forward to.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/PagedImages/ImageScaling.h"

namespace epIllustration {

namespace {

// This and the two functions below keep the registered types in function-local statics, built on
// first use, so they do not depend on the initialisation order of other source files. The
// references stay null until the matching registerType has run, and the type() functions check for
// that.
kr::Reference<epKernel::EntityType>& presetBaseTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& builtInPresetTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& customPresetTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Shared by the members of the written schemas, so the base members and the stamp image are stored
// and transacted alike.
const int kPresetFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

// The attribute is a polymorphic object behind a reference, so no field offset can describe it.
// The descriptor is registered with no type and offset 0, and instead hands the work to the
// preset's own packet reader and writer.
class BrushAttributeMember : public epKernel::MemberDescBase {
public:
    BrushAttributeMember() : MemberDescBase("m_brushAttribute", nullptr, 0, kPresetFlags) {}
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        if (auto* p = dynamic_cast<BrushPreset*>(entity))
            p->_io_writeBrushAttributeData(writer);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        // An entity that is not a BrushPreset is passed over without reading anything.
        if (auto* p = dynamic_cast<BrushPreset*>(entity))
            p->_io_readBrushAttributeData(reader, revision);
    }
    // A caller that gives no revision gets 2, the one revision _io_readBrushAttributeData accepts.
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        readData(reader, entity, 2);
    }
};

// A member of older files, read only from their revision-1 records.
class OldPresetMember : public epKernel::MemberDescBase {
public:
    using Take = void (*)(BuiltInBrushPreset*, ioReadContext*);
    // The take function moves one value from the packet into the preset, so a single class serves
    // the five old fields. The obsolete flag goes with the empty writeData below.
    OldPresetMember(const char* name, Take take)
        : MemberDescBase(name, nullptr, 0, epKernel::kMemberPersistent | epKernel::kMemberObsolete), m_take(take)
    {
    }
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface*, epKernel::Entity*) override {}
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
        auto* p = dynamic_cast<BuiltInBrushPreset*>(entity);
        // The value is consumed only for a revision-1 record in the binary format; otherwise the
        // packet position is left alone.
        if (r && p && revision == 1)
            m_take(p, r->getPacketContext());
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        readData(reader, entity, 1);
    }

private:
    // A plain function pointer, so the lambdas passed in must not capture anything.
    Take m_take;
};

// Accepts a null group, which lets callers test one result for both a missing group and a missing
// gallery.
epKernel::PresetGallery* galleryOf(epKernel::GalleryGroup* group, uint64_t id)
{
    return group ? group->getGallery(id) : nullptr;
}

// Names a new preset of the group as asked, or a unique variant of it.
void nameIn(epKernel::GalleryGroup* group, epKernel::Preset* preset, const krString::IString& name)
{
    // The interned key serves both the lookup and the plain setName. The unique variant is made
    // from the original string instead.
    const krString::DynamicIString key = krString::intern_dynamic(name);
    if (group->hasEntity(epKernel::EntityKeyName(key, group, nullptr, -1)))
        preset->setUniqueName(name);
    else
        preset->setName(key, -1);
}

kr::Reference<Image> cloneInto(epKernel::Group* group, const kr::Reference<Image>& image)
{
    // A null image passes straight through, so presets without an icon or stamp need no special
    // case in the create functions.
    if (image.isNull())
        return image;
    // The context names the target group, so the preset refers to a copy made for its own group
    // and not to the image of the document the brush came from.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(image.get(), group);
    return kr::Reference<Image>(Image::getAsImage(image->clone(context).get()));
}

// Inserts and announces the preset; the gallery sets its gallery id.
void file(epKernel::PresetGallery* gallery, BrushPreset* preset)
{
    // Inserting comes first, so the gallery id is already set when the preset manager receives the
    // preset; removeFromGallery relies on that id later.
    gallery->insertPreset(kr::Reference<epKernel::Preset>(preset));
    epCommonModel::PresetManager::getInstance()->addPreset(preset);
}

}  // namespace

// A friend of the preset classes, which gives the member descriptors access to protected and
// private fields. A stored field added to a preset has to be described here as well.
struct BrushPresetSchema {
    static void addBase(epKernel::EntityType* t)
    {
        // Revision 1 has no members at this level. Its fields were stored on the built-in type and
        // are read by the descriptors in addBuiltIn.
        epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t,
                                                         true);
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The descriptor addresses the field by raw offset and calls it an Int, so changing the
        // type of m_brushType means changing this line too. The class has virtual functions, hence
        // the silenced offsetof warning around this block.
        r2->addExplicitMemDesc("m_brushType", "Int", int64_t(offsetof(BrushPreset, m_brushType)), -1, kPresetFlags);
        r2->addMember(new BrushAttributeMember());
        // The first function gives the current image, the second the address of the m_ioIconImage
        // slot, the third stores an image. Storing goes through setIconImage, so an image set this
        // way is also flagged to be persisted.
        r2->addMember(ImageReferenceMember::create(
            "m_iconImage", [](epKernel::Entity* e) { return static_cast<BrushPreset*>(e)->m_iconImage.get(); },
            [](epKernel::Entity* e) { return &static_cast<BrushPreset*>(e)->m_ioIconImage; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<BrushPreset*>(e)->setIconImage(kr::Reference<Image>(image));
            },
            kPresetFlags));
        r2->addExplicitMemDesc("m_guid", "CString", int64_t(offsetof(BrushPreset, m_guid)), -1, kPresetFlags);
#pragma GCC diagnostic pop
    }
    static void addBuiltIn(epKernel::EntityType* t)
    {
        // Revision 1 held five flat values. Their setters write type into the preset and the other
        // four into its attribute, so an old record ends up in the same shape as a new one.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t, true, epKernel::Preset::type());
        r1->addMember(new OldPresetMember("m_brushType", [](BuiltInBrushPreset* p, ioReadContext* c) {
            p->setBrushType(c->readInt());
        }));
        r1->addMember(new OldPresetMember("m_size", [](BuiltInBrushPreset* p, ioReadContext* c) {
            p->setSize(c->readDouble());
        }));
        r1->addMember(new OldPresetMember("m_intensity", [](BuiltInBrushPreset* p, ioReadContext* c) {
            p->setIntensity(c->readDouble());
        }));
        // The stored slant becomes the attribute's rotation, through setSlant.
        r1->addMember(new OldPresetMember("m_slant", [](BuiltInBrushPreset* p, ioReadContext* c) {
            p->setSlant(c->readDouble());
        }));
        r1->addMember(new OldPresetMember("m_tip", [](BuiltInBrushPreset* p, ioReadContext* c) {
            p->setTip(c->readInt());
        }));
        // Revision 2 adds no members here, because the base schema already stores the type,
        // attribute, icon and guid.
        epKernel::MemberDescHelper::registerEntitySchema(2, static_cast<epKernel::ESchemaVersion>(4),
                                                         epKernel::eSchemaWritten, t, true);
    }
    static void addCustom(epKernel::EntityType* t)
    {
        // The stamp image is the one member the custom preset adds to those of the base.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        r1->addMember(ImageReferenceMember::create(
            "m_stampImage", [](epKernel::Entity* e) { return static_cast<CustomBrushPreset*>(e)->m_stampImage.get(); },
            [](epKernel::Entity* e) { return &static_cast<CustomBrushPreset*>(e)->m_ioStampImage; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<CustomBrushPreset*>(e)->setStampImage(kr::Reference<Image>(image));
            },
            kPresetFlags));
    }
};

// ---- base ----------------------------------------------------------------------------

bool BrushPreset::registerType(epKernel::AddIn* addIn)
{
    // No creator is given, since this type serves as a parent. Both derived types name
    // "BrushPresetBase" as theirs, so this registration belongs before theirs. The schema is added
    // after success, when the reference holds a type.
    if (!epDC::dcRegisterEntityType(presetBaseTypeRef(), "BrushPresetBase", addIn, "Preset", nullptr))
        return false;
    BrushPresetSchema::addBase(presetBaseTypeRef().get());
    return true;
}

const epKernel::EntityType& BrushPreset::type()
{
    // The function returns a reference and so needs some type even before registration; until then
    // the kernel's Preset type stands in.
    return presetBaseTypeRef().isNull() ? *epKernel::Preset::type() : *presetBaseTypeRef();
}

const epKernel::EntityType& BrushPreset::getType() const { return type(); }

BrushPreset* BrushPreset::getAsBrushPreset(epKernel::Entity* entity) { return dynamic_cast<BrushPreset*>(entity); }

const krString::CString& BrushPreset::getPresetType() const
{
    // Neither derived class overrides this, so built-in and custom presets report the same kind;
    // isBuiltIn and isCustom tell them apart. The string is static because it is returned by
    // reference.
    static const krString::CString kind("BrushPreset");
    return kind;
}

BrushPreset::BrushPreset() = default;

BrushPreset::BrushPreset(epKernel::IPFContext& context) : Preset(context) {}

BrushPreset::~BrushPreset() = default;

void BrushPreset::removeFromGallery()
{
    // The gallery is looked up again by the stored id, as the preset keeps no pointer to it.
    // Without the group or the gallery nothing happens.
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (epKernel::PresetGallery* gallery = galleryOf(group, getGalleryId()))
        gallery->removePreset(kr::Reference<epKernel::Preset>(this));
}

void BrushPreset::setBrushAttribute(kr::Reference<BrushAttribute> attribute) { m_attribute = attribute; }

void BrushPreset::setIconImage(kr::Reference<Image> image)
{
    m_iconImage = image;
    if (!image.isNull())
        image->setNeedPersistWQMImage(true);
}

// Works in three stages: fetch the icon's raster, reject what cannot be used, then return it as it
// is or scaled. Callers must expect an empty reference.
kr::TempReference<ilImage> BrushPreset::createIcon(int width, int height) const
{
    if (m_iconImage.isNull())
        return kr::TempReference<ilImage>();
    kr::TempReference<ilWQMImage> raster;
    // The raster is fetched between suppress and unsuppress. The two calls must stay paired, so do
    // not put a return between them.
    epKernel::TxnHelper::instance().suppress();
    raster = m_iconImage->getWQMImage(false);
    epKernel::TxnHelper::instance().unsuppress();
    // A raster with a single component per pixel carries no colour and gives an empty result, like
    // a missing raster.
    if (raster.isNull() || raster->getCsize() == 1)
        return kr::TempReference<ilImage>();
    const int w = raster->getWidth(), h = raster->getHeight();
    // Already the asked size: the icon itself is the answer.
    if (w == width && h == height)
        return kr::TempReference<ilImage>(raster.get());
    // Both sizes are divisors below, so an empty raster has to be turned away first.
    if (w < 1 || h < 1)
        return kr::TempReference<ilImage>();
    // The two axes are scaled separately and proportions are not kept: a 64 by 32 icon asked for
    // at 32 by 32 gets the factors 0.5 and 1.0.
    kr::Reference<ilZTMemoryImg> scaled = ScaleImageBilinear(kr::Reference<ilImage>(raster.get()),
                                                             float(width) / float(w), float(height) / float(h));
    return kr::TempReference<ilImage>(scaled.get());
}

// Writes two sub-packets: a presence flag, then, if there is an attribute, a format version, a
// kind (1 built-in, 2 custom), a filled flag and the values. There are no field names, so the
// order here and in _io_readBrushAttributeData must change together.
void BrushPreset::_io_writeBrushAttributeData(epKernel::IPFWriteInterface* writer) const
{
    auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
    if (!w)
        return;
    ioWriteContext* c = w->getPacketContext();
    w->startSubPacket();
    // Written even for a null attribute, so the reader can tell an absent attribute from a present
    // one before it opens the second packet.
    c->writeBool(!m_attribute.isNull());
    w->endSubPacket();
    if (m_attribute.isNull())
        return;
    w->startSubPacket();
    // The format version of this packet, separate from the schema revision. The reader takes in
    // nothing after it unless it is 1.
    c->writeInt(1);
    if (auto* b = dynamic_cast<const BuiltInBrushAttribute*>(m_attribute.get())) {
        c->writeInt(1);
        c->writeBool(true);
        c->writeInt(b->getTip());
        c->writeDouble(b->getSize());
        c->writeDouble(b->getIntensity());
        c->writeDouble(b->getRotation());
    } else if (auto* a = dynamic_cast<const CustomBrushAttribute*>(m_attribute.get())) {
        c->writeInt(2);
        c->writeBool(true);
        c->writeDouble(a->getMinRadius());
        c->writeDouble(a->getMaxRadius());
        c->writeDouble(a->getMinOpacity());
        c->writeDouble(a->getMaxOpacity());
        c->writeDouble(a->getAspect());
        c->writeDouble(a->getRotation());
        c->writeDouble(a->getSpacingBias());
        c->writeDouble(a->getSpacingNoise());
        c->writeDouble(a->getRotationJitter());
        c->writeBool(a->getRotateToStrokeFlag());
        c->writeInt(int32_t(a->getProfileType()));
        // The count goes ahead of the points, because the reader needs it to know how many doubles
        // follow.
        c->writeInt(a->getProfilePoints().size());
        for (int i = 0; i < a->getProfilePoints().size(); ++i)
            c->writeDouble(a->getProfilePoints()[i]);
        c->writeInt(int32_t(a->getStampMode()));
        c->writeInt(int32_t(a->getBrushMode()));
    }
    w->endSubPacket();
}

void BrushPreset::_io_readBrushAttributeData(epKernel::IPFReadInterface* reader, int revision)
{
    auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    // The conditions run left to right, so a packet is opened only with a binary reader and
    // revision 2. The early return therefore leaves nothing to close.
    if (!r || revision != 2 || !r->openSubPacket())
        return;
    ioReadContext* c = r->getPacketContext();
    const bool present = c->readBool();
    r->closeSubPacket();
    // Returning here keeps the attribute the preset already has, which for a newly built preset is
    // the default one from its constructor.
    if (!present || !r->good() || !r->openSubPacket())
        return;
    const int32_t version = c->readInt();
    // An unknown version gives kind 0, which matches neither branch; the rest of the packet is
    // left unread and closed below.
    const int32_t kind = version == 1 ? c->readInt() : 0;
    // The flag is read only for a known kind, since the && stops before readBool otherwise.
    const bool filled = (kind == 1 || kind == 2) && c->readBool();
    if (filled && kind == 1) {
        // Values go into a new attribute that replaces the old one only if the context is still
        // good at the end. A record cut short thus leaves the previous attribute whole.
        kr::Reference<BuiltInBrushAttribute> a = BuiltInBrushAttribute::create(nullptr);
        a->setTip(c->readInt());
        a->setSize(c->readDouble());
        a->setIntensity(c->readDouble());
        a->setRotation(c->readDouble());
        if (c->good())
            setBrushAttribute(kr::Reference<BrushAttribute>(a.get()));
    } else if (filled && kind == 2) {
        kr::Reference<CustomBrushAttribute> a = CustomBrushAttribute::create(nullptr);
        // Both values are read into locals first. The initialisers run in order, whereas two
        // readDouble calls written as arguments of one call could run in either order and swap
        // minimum and maximum.
        const double r0 = c->readDouble(), r1 = c->readDouble();
        a->setRadiusRange(r0, r1);
        const double o0 = c->readDouble(), o1 = c->readDouble();
        a->setOpacityRange(o0, o1);
        a->setAspect(c->readDouble());
        a->setRotation(c->readDouble());
        a->setSpacingBias(c->readDouble());
        a->setSpacingNoise(c->readDouble());
        a->setRotationJitter(c->readDouble());
        a->setRotateToStrokeFlag(c->readBool());
        a->setProfileType(static_cast<BrushProfile::BrushProfileType>(c->readInt()));
        // Three points, for example, need 24 more bytes. If the count does not fit, the attribute
        // is dropped as a whole, because it is installed inside the check.
        const int32_t n = c->readInt();
        // Each value takes eight bytes; a count beyond them is bad data.
        if (c->good() && storedCountFits(c, n, 8, "Profile point list")) {
            kr::vector<double> points;
            for (int32_t i = 0; i < n; ++i)
                points.push_back(c->readDouble());
            a->setProfilePoints(points);
            a->setStampMode(static_cast<BrushAttribute::EStampMode>(c->readInt()));
            a->setBrushMode(static_cast<BrushParams::EBrushMode>(c->readInt()));
            if (c->good())
                setBrushAttribute(kr::Reference<BrushAttribute>(a.get()));
        }
    }
    // Reached by each path that opened the second packet, including unknown kinds and failed
    // reads.
    r->closeSubPacket();
}

// ---- built-in ------------------------------------------------------------------------

bool BuiltInBrushPreset::registerType(epKernel::AddIn* addIn)
{
    // Static because registration receives its address, so it has to outlive this call.
    static epKernel::Creator<BuiltInBrushPreset> creator;
    // Maps the type name "BrushPreset" to the built-in type. The base class is registered as
    // "BrushPresetBase", so the two names do not collide.
    epKernel::changedTypenameCollection::add(krString::intern_dynamic(krString::CString("BrushPreset")),
                                             krString::intern_dynamic(krString::CString("BuiltInBrushPreset")));
    if (!epDC::dcRegisterEntityType(builtInPresetTypeRef(), "BuiltInBrushPreset", addIn, "BrushPresetBase",
                                    &creator))
        return false;
    BrushPresetSchema::addBuiltIn(builtInPresetTypeRef().get());
    return true;
}

const epKernel::EntityType& BuiltInBrushPreset::type()
{
    // Falls back in steps: the built-in type, then the base type, then Preset if that is not
    // registered either.
    return builtInPresetTypeRef().isNull() ? BrushPreset::type() : *builtInPresetTypeRef();
}

const epKernel::EntityType& BuiltInBrushPreset::getType() const { return type(); }

BuiltInBrushPreset::BuiltInBrushPreset()
{
    m_attribute = kr::Reference<BrushAttribute>(BuiltInBrushAttribute::create(nullptr).get());
}

BuiltInBrushPreset::BuiltInBrushPreset(epKernel::IPFContext& context) : BrushPreset(context)
{
    // The attribute must exist before members are read. The revision-1 readers go through setSize,
    // setTip and the like, which silently do nothing without one.
    m_attribute = kr::Reference<BrushAttribute>(BuiltInBrushAttribute::create(nullptr).get());
}

BuiltInBrushPreset::~BuiltInBrushPreset() = default;

kr::Reference<BuiltInBrushPreset> BuiltInBrushPreset::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new BuiltInBrushPreset(), group, flags, true);
}

kr::Reference<epKernel::Entity> BuiltInBrushPreset::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

BuiltInBrushAttribute* BuiltInBrushPreset::getBuiltInBrushAttribute() const
{
    // The cast is needed because setBrushAttribute accepts any BrushAttribute, including one of
    // the other kind.
    return dynamic_cast<BuiltInBrushAttribute*>(m_attribute.get());
}

// Generates a setter and getter that forward to the attribute. Name is the preset's word and Field
// the attribute's: setSlant(0.5) calls setRotation(0.5). Without a matching attribute the setter
// is skipped and the getter returns Type(), that is 0 or false.
#define KR_PRESET_FIELD(Class, Attr, Type, Name, Field)                                                             \
    void Class::set##Name(Type v)                                                                                   \
    {                                                                                                               \
        if (auto* a = get##Attr())                                                                                  \
            a->set##Field(v);                                                                                       \
    }                                                                                                               \
    Type Class::get##Name() const                                                                                   \
    {                                                                                                               \
        const auto* a = get##Attr();                                                                                \
        return a ? Type(a->get##Field()) : Type();                                                                  \
    }
// Some names differ between the two sides: Slant is Rotation, Roundness is Aspect, SlantToStroke
// is RotateToStrokeFlag, SlantNoise is RotationJitter and Spacing is SpacingBias.
KR_PRESET_FIELD(BuiltInBrushPreset, BuiltInBrushAttribute, int32_t, Tip, Tip)
KR_PRESET_FIELD(BuiltInBrushPreset, BuiltInBrushAttribute, double, Size, Size)
KR_PRESET_FIELD(BuiltInBrushPreset, BuiltInBrushAttribute, double, Intensity, Intensity)
KR_PRESET_FIELD(BuiltInBrushPreset, BuiltInBrushAttribute, double, Slant, Rotation)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, MinRadius, MinRadius)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, MaxRadius, MaxRadius)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, MinOpacity, MinOpacity)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, MaxOpacity, MaxOpacity)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, Roundness, Aspect)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, bool, SlantToStroke, RotateToStrokeFlag)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, Slant, Rotation)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, SlantNoise, RotationJitter)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, Spacing, SpacingBias)
KR_PRESET_FIELD(CustomBrushPreset, CustomBrushAttribute, double, SpacingNoise, SpacingNoise)
#undef KR_PRESET_FIELD

void BuiltInBrushPreset::create(uint64_t galleryId, const krString::IString& name, EBrushType type,
                                kr::Reference<BuiltInBrushAttribute> attribute, kr::Reference<Image> icon,
                                const krString::CString& guid)
{
    // The other two gallery overloads end up here. The gallery is checked before the preset is
    // made, so a wrong id leaves no stray preset in the group.
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    epKernel::PresetGallery* gallery = galleryOf(group, galleryId);
    if (!gallery)
        return;
    // An empty name becomes the localized default. Two unnamed presets do not clash, because
    // nameIn gives the second a unique variant.
    const krString::IString shown =
        name.isEmpty() ? epKernel::AddIn::LclzGetLocalizedString(getAddIn(), "lclzBrush", krString::IString(u"Brush"))
                       : name;
    kr::Reference<BuiltInBrushPreset> preset = create(group, 4);
    if (preset.isNull())
        return;
    nameIn(group, preset.get(), shown);
    preset->setBrushType(type);
    // The preset keeps the object it is given, so it gets a clone; otherwise editing the preset
    // would also change the caller's attribute. A null attribute leaves the constructor's defaults
    // in place.
    if (!attribute.isNull())
        preset->setBrushAttribute(attribute->clone());
    epKernel::TxnHelper::instance().suppress();
    preset->setIconImage(cloneInto(group, icon));
    epKernel::TxnHelper::instance().unsuppress();
    preset->setGuid(guid);
    // Filed last, so the gallery and the preset manager receive a preset that is already named and
    // filled.
    file(gallery, preset.get());
}

void BuiltInBrushPreset::create(uint64_t galleryId, const krString::IString& name, EBrushType type, int32_t tip,
                                double size, double intensity, double rotation)
{
    // Packs the loose values into a temporary attribute, which the full overload clones. Such a
    // preset has no icon and an empty guid.
    kr::Reference<BuiltInBrushAttribute> a = BuiltInBrushAttribute::create(nullptr);
    a->setTip(tip);
    a->setSize(size);
    a->setIntensity(intensity);
    a->setRotation(rotation);
    create(galleryId, name, type, a, kr::Reference<Image>(), krString::CString());
}

void BuiltInBrushPreset::create(uint64_t galleryId, const krString::IString& name, const BuiltInBrush* brush)
{
    if (!brush)
        return;
    const int32_t t = brush->getBrushType();
    // Brush types outside 2 to 8 have no preset type here and are ignored; 2 and 8 themselves are
    // accepted. The remaining ones are converted below, as brushes and presets number their types
    // differently.
    if (t < 2 || t > 8)
        return;
    kr::Reference<BuiltInBrushAttribute> a(brush->getBuiltInBrushAttribute());
    create(galleryId, name, getBrushPresetTypeFromBrushType(t), a, kr::Reference<Image>(),
           brush->getBrushDefn() ? brush->getBrushDefn()->getGuid() : krString::CString());
}

// ---- custom --------------------------------------------------------------------------

bool CustomBrushPreset::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<CustomBrushPreset> creator;
    if (!epDC::dcRegisterEntityType(customPresetTypeRef(), "CustomBrushPreset", addIn, "BrushPresetBase", &creator))
        return false;
    BrushPresetSchema::addCustom(customPresetTypeRef().get());
    return true;
}

const epKernel::EntityType& CustomBrushPreset::type()
{
    return customPresetTypeRef().isNull() ? BrushPreset::type() : *customPresetTypeRef();
}

const epKernel::EntityType& CustomBrushPreset::getType() const { return type(); }

CustomBrushPreset::CustomBrushPreset()
{
    // The base class starts with type 1, so both constructors set 7, the custom brush.
    m_brushType = 7;
    m_attribute = kr::Reference<BrushAttribute>(CustomBrushAttribute::create(nullptr).get());
}

CustomBrushPreset::CustomBrushPreset(epKernel::IPFContext& context) : BrushPreset(context)
{
    m_brushType = 7;
    m_attribute = kr::Reference<BrushAttribute>(CustomBrushAttribute::create(nullptr).get());
}

CustomBrushPreset::~CustomBrushPreset() = default;

kr::Reference<CustomBrushPreset> CustomBrushPreset::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new CustomBrushPreset(), group, flags, true);
}

kr::Reference<epKernel::Entity> CustomBrushPreset::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

CustomBrushAttribute* CustomBrushPreset::getCustomBrushAttribute() const
{
    return dynamic_cast<CustomBrushAttribute*>(m_attribute.get());
}

// The mode accessors are written out because the attribute takes enums: an int does not convert to
// an enum implicitly, so the macro's setter would not compile for them.
void CustomBrushPreset::setStampMode(int v)
{
    if (auto* a = getCustomBrushAttribute())
        a->setStampMode(static_cast<BrushAttribute::EStampMode>(v));
}

int CustomBrushPreset::getStampMode() const
{
    const auto* a = getCustomBrushAttribute();
    return a ? int(a->getStampMode()) : 0;
}

void CustomBrushPreset::setBrushMode(int v)
{
    if (auto* a = getCustomBrushAttribute())
        a->setBrushMode(static_cast<BrushParams::EBrushMode>(v));
}

int CustomBrushPreset::getBrushMode() const
{
    const auto* a = getCustomBrushAttribute();
    return a ? int(a->getBrushMode()) : 0;
}

void CustomBrushPreset::setEdgeType(int edge)
{
    // Indexed by edge: 0, 1, 2, 3 give profile types 0, 2, 4, 5. An edge outside that range gives
    // type 4, so setEdgeType(9) reads back as edge 2.
    static const int profiles[] = {0, 2, 4, 5};
    if (auto* a = getCustomBrushAttribute())
        a->setProfileType(static_cast<BrushProfile::BrushProfileType>(edge >= 0 && edge <= 3 ? profiles[edge] : 4));
}

int CustomBrushPreset::getEdgeType() const
{
    const auto* a = getCustomBrushAttribute();
    // The reverse of the table in setEdgeType; keep the two in step. A missing attribute becomes
    // -1 and reads as edge 0, as does profile type 3, so writing back the edge that was read can
    // change the profile type.
    switch (a ? int(a->getProfileType()) : -1) {
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
    }
}

void CustomBrushPreset::setStampImage(kr::Reference<Image> image)
{
    m_stampImage = image;
    if (!image.isNull())
        image->setNeedPersistWQMImage(true);
}

void CustomBrushPreset::create(uint64_t galleryId, const krString::IString& name,
                               kr::Reference<CustomBrushAttribute> attribute, kr::Reference<Image> stamp,
                               kr::Reference<Image> icon, const krString::CString& guid)
{
    // Follows the same steps as the built-in version, with a stamp image added; the two other
    // gallery overloads end here.
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    epKernel::PresetGallery* gallery = galleryOf(group, galleryId);
    if (!gallery)
        return;
    const krString::IString shown =
        name.isEmpty() ? epKernel::AddIn::LclzGetLocalizedString(getAddIn(), "lclzCustomBrushPreset",
                                                                 krString::IString(u"CustomBrush"))
                       : name;
    kr::Reference<CustomBrushPreset> preset = create(group, 4);
    if (preset.isNull())
        return;
    nameIn(group, preset.get(), shown);
    preset->setBrushType(7);
    if (!attribute.isNull())
        preset->setBrushAttribute(attribute->clone());
    // Stamp and icon are both cloned within one suppressed span, which must be closed before the
    // preset is filed.
    epKernel::TxnHelper::instance().suppress();
    preset->setStampImage(cloneInto(group, stamp));
    preset->setIconImage(cloneInto(group, icon));
    epKernel::TxnHelper::instance().unsuppress();
    preset->setGuid(guid);
    file(gallery, preset.get());
}

void CustomBrushPreset::create(uint64_t galleryId, const krString::IString& name, const BuiltInBrush* brush)
{
    if (!brush || !brush->isMediaBrush())
        return;
    // getParameters is not a const member, hence the cast.
    kr::Reference<BrushParams> p = const_cast<BuiltInBrush*>(brush)->getParameters();
    kr::Reference<CustomBrushAttribute> a = CustomBrushAttribute::create(nullptr);
    // Without parameters the new attribute keeps its own defaults, and the preset is still made.
    if (!p.isNull()) {
        a->setRadiusRange(p->radiusRange()[0], p->radiusRange()[1]);
        a->setOpacityRange(p->opacityRange()[0], p->opacityRange()[1]);
        a->setAspect(p->getAspect());
        a->setRotation(p->getRotation());
        a->setSpacingBias(p->getSpacingBias());
        a->setSpacingNoise(p->getSpacingNoise());
        a->setRotationJitter(p->getRotationJitter());
        a->setRotateToStrokeFlag(p->getRotateToStrokeFlag());
        a->setProfileType(p->getProfileType());
        a->setProfilePoints(p->getProfilePoints());
        a->setBrushMode(p->getBrushMode());
    }
    // Set outside the block above, so the result is a shape stamp whether or not the brush had
    // parameters.
    a->setStampMode(BrushAttribute::eShape);
    kr::Reference<Image> stamp;
    krString::CString guid;
    // The stamp comes from the definition, while the guid comes from its current tip, so presets
    // made from different tips can be told apart.
    if (BuiltInBrushDefinition* d = brush->getBuiltInBrushDefn()) {
        stamp = d->getStampImage();
        if (BrushTipDefinition* tip = d->getTipDefn(d->getCurrentTip()))
            guid = tip->getGuid();
    }
    // With no definition, no tip or an empty tip guid, a new identifier is created, so the preset
    // is not filed without one.
    if (guid.isEmpty())
        guid = BrushDefinition::createGuid();
    create(galleryId, name, a, stamp, const_cast<BuiltInBrush*>(brush)->createIconImage(), guid);
}

void CustomBrushPreset::create(uint64_t galleryId, const krString::IString& name, const CustomBrush* brush)
{
    if (!brush)
        return;
    // A custom brush already has an attribute of the right kind, so nothing is converted; the
    // overload called below clones it. The guid is that of the brush definition, or empty without
    // one.
    kr::Reference<CustomBrushAttribute> a(brush->getCustomBrushAttribute());
    create(galleryId, name, a, brush->getStampImage(), const_cast<CustomBrush*>(brush)->createIconImage(),
           brush->getBrushDefn() ? brush->getBrushDefn()->getGuid() : krString::CString());
}

}  // namespace epIllustration
