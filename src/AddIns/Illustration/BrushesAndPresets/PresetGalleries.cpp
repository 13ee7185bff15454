/*
 * Registers the two gallery entity types and builds their objects. Each type has a static slot
 * that registerType passes to the kernel, and type() reads the slot back, so registration has to
 * come before anything that relies on the exact type. Creation runs from createEntity through
 * create to joinGalleries, which puts the new object into its group and hands back a null
 * reference if a gallery group refuses it.
 */
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epIllustration {

namespace {

// The slot sits inside a function, so it is constructed on first use and does not depend on the
// order in which static objects of different files are initialised. It is null until registerType
// has run.
kr::Reference<epKernel::EntityType>& brushGalleryTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& fillGalleryTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Shared by both galleries: G selects the class that the creator builds, while slot and name say
// where and as what it is registered. Returns false, without registering a schema, when the type
// registration fails.
template <class G>
bool registerGallery(kr::Reference<epKernel::EntityType>& slot, const char* name, epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to outlive this call; each
    // G gets its own creator.
    static epKernel::Creator<G> creator;
    if (!epDC::dcRegisterEntityType(slot, name, addIn, "PresetGallery", &creator))
        return false;
    // Comes after the type registration because it works on the entity type held in the slot.
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, slot.get(),
                                                     true);
    return true;
}

}  // namespace

BrushGallery::BrushGallery() : PresetGallery(kGalleryKind) {}
// Passes no kind on, unlike the default constructor; the base gets nothing but the context.
BrushGallery::BrushGallery(epKernel::IPFContext& context) : PresetGallery(context) {}
BrushGallery::~BrushGallery() = default;

bool BrushGallery::registerType(epKernel::AddIn* addIn)
{
    return registerGallery<BrushGallery>(brushGalleryTypeRef(), "BrushGallery", addIn);
}

const epKernel::EntityType& BrushGallery::type()
{
    // Until the slot is filled, the base gallery type stands in, so callers get a valid reference
    // rather than a dereferenced null.
    return brushGalleryTypeRef().isNull() ? *PresetGallery::type() : *brushGalleryTypeRef();
}

const epKernel::EntityType& BrushGallery::getType() const { return type(); }

namespace {

// A gallery group lists its galleries in order: a new one joins that list
// too, or it would stay unlisted until the file is read again.
template <class T>
kr::Reference<T> joinGalleries(T* fresh, epKernel::Group* group, int flags)
{
    // A null group also gives null here and takes the joinNew path.
    auto* galleries = dynamic_cast<epKernel::GalleryGroup*>(group);
    if (!galleries)
        return brushdetail::joinNew(fresh, group, flags, true);
    // Takes hold of the new object before the checks, so that a refusal below releases it on
    // return instead of leaking it.
    kr::Reference<T> made(fresh);
    if (!galleries->isAllowed(made->getType()) || !galleries->addGallery(kr::Reference<epKernel::PresetGallery>(made.get())))
        return kr::Reference<T>();
    // Bit value 2 of flags decides: flags 2 or 6 switch transactions on, flags 4 switches them
    // off. The creation notice follows, so it goes out when the gallery is already listed and has
    // this setting.
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

}  // namespace

kr::Reference<BrushGallery> BrushGallery::create(epKernel::Group* group, int flags)
{
    return joinGalleries(new BrushGallery(), group, flags);
}

kr::Reference<epKernel::Entity> BrushGallery::createEntity(epKernel::Group* group, int flags)
{
    // The temporary returned by create lives until the end of the statement, so the object stays
    // held while the second reference takes over. A null result stays null.
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

krString::IString BrushGallery::getDisplayLabel()
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), "lclzBrushGalleryDisplayLabel",
                                                   krString::IString(u"BrushGallery"));
}

FillGallery::FillGallery() : PresetGallery(kGalleryKind) {}
FillGallery::FillGallery(epKernel::IPFContext& context) : PresetGallery(context) {}
FillGallery::~FillGallery() = default;

bool FillGallery::registerType(epKernel::AddIn* addIn)
{
    return registerGallery<FillGallery>(fillGalleryTypeRef(), "FillGallery", addIn);
}

const epKernel::EntityType& FillGallery::type()
{
    return fillGalleryTypeRef().isNull() ? *PresetGallery::type() : *fillGalleryTypeRef();
}

const epKernel::EntityType& FillGallery::getType() const { return type(); }

kr::Reference<FillGallery> FillGallery::create(epKernel::Group* group, int flags)
{
    return joinGalleries(new FillGallery(), group, flags);
}

kr::Reference<epKernel::Entity> FillGallery::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

krString::IString FillGallery::getDisplayLabel()
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), "lclzFillGalleryDisplayLabel",
                                                   krString::IString(u"FillGallery"));
}

}  // namespace epIllustration
