/*
 * Builds the mask folder and keeps its composite mask up to date on request. create makes the
 * folder, its operator chain and then a one-channel mask image stored as a member under a fixed
 * name. updateCompositedFrisket finds that image again by the same name, blanks it and renders the
 * folder into it. Registration must run before the folder has a type of its own; until then type()
 * gives that of LayerGroup.
 */
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& frisketTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

krString::IString& frisketBaseName()
{
    // Holds the plain English word until registerType replaces it with the localised one.
    static krString::IString name("Mask", krString::UTF8Encoding);
    return name;
}

krString::DynamicIString compositedMaskName()
{
    return krString::intern_dynamic(krString::IString("s_compositedFrisketMask", krString::UTF8Encoding));
}

}  // namespace

// Both constructors set the mask mode, so a folder built from a context is single-channel too,
// without passing through create.
FrisketLayerGroup::FrisketLayerGroup() { setChannelMode(eChannelModeMask); }

FrisketLayerGroup::FrisketLayerGroup(epKernel::IPFContext& context) : LayerGroup(context)
{
    setChannelMode(eChannelModeMask);
}

FrisketLayerGroup::~FrisketLayerGroup() = default;

bool FrisketLayerGroup::registerType(epKernel::AddIn* addIn)
{
    frisketBaseName() = epKernel::AddIn::LclzGetLocalizedString(
        addIn, krString::CString("lclzFrisketLayerGroupDisplayName"), krString::IString("Mask", krString::UTF8Encoding));
    static epKernel::SummaryCreator<FrisketLayerGroup> creator;
    kr::Reference<epKernel::EntityType> made(epKernel::GroupType::create(
        "epIllustration::FrisketLayerGroup", addIn, "epIllustration::LayerGroup", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refusal ends the call only when a type is already held, which then stays in use. On a
    // first refusal the new type is still stored and given its schema, and the result is false.
    if (!registered && !frisketTypeRef().isNull())
        return false;
    frisketTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion8, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

const epKernel::EntityType& FrisketLayerGroup::type()
{
    return frisketTypeRef().isNull() ? LayerGroup::type() : *frisketTypeRef();
}

const epKernel::EntityType& FrisketLayerGroup::getType() const { return type(); }

FrisketLayerGroup* FrisketLayerGroup::getAsFrisketLayerGroup(epKernel::Entity* entity)
{
    return dynamic_cast<FrisketLayerGroup*>(entity);
}

FrisketLayerGroup* FrisketLayerGroup::getFrisketLayerGroup(epKernel::Instance* instance)
{
    return instance ? getAsFrisketLayerGroup(instance->getGroupIfBound()) : nullptr;
}

kr::Reference<FrisketLayerGroup> FrisketLayerGroup::create(epKernel::Document* document, int flags)
{
    // A null document skips both this check and the adding below; createEntity relies on that.
    if (document && !document->isAllowed(type()))
        return kr::Reference<FrisketLayerGroup>();
    kr::Reference<FrisketLayerGroup> made(new FrisketLayerGroup());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // Bit 2 asks for a transactable folder: flags of 6 (4 + 2) pass the test, flags of 4 do not.
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->setUniqueName(krString::IString("FrisketLayerFolder", krString::UTF8Encoding));
    made->createOperatorChain(nullptr);
    made->createFrisketMaskEntities();
    return made;
}

kr::Reference<epKernel::Entity> FrisketLayerGroup::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

void FrisketLayerGroup::createFrisketMaskEntities()
{
    kr::Reference<MaskImage> mask = MaskImage::create(this, 6);
    // The folder stays usable without a composite, since updateCompositedFrisket returns early
    // when the lookup finds none.
    if (mask.isNull())
        return;
    mask->setNumChannel(1);
    // This name is the key getCompositedFrisket looks up, so both must go through
    // compositedMaskName.
    mask->setName(compositedMaskName(), -1);
    mask->setNeedPersistWQMImage(false);
}

kr::Reference<epKernel::Entity> FrisketLayerGroup::clone(epKernel::CloneContext& context)
{
    // A component's mask folder is shared, not copied, unless referred
    // groups are cloned too.
    if (context.getRootEntity() != this && isComponent() && !context.isCloneReferedGroup())
        return kr::Reference<epKernel::Entity>(this);
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    // An owner that is null or no group passes; only a group that disallows the type stops the
    // copy, and the result is then null.
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<FrisketLayerGroup> copy(new FrisketLayerGroup());
    // Transactions stay off while deepCopy fills the folder, and are on again before the new
    // entity is announced.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void FrisketLayerGroup::crop(const Rect8f& rect)
{
    // The layers are cropped first because the composite is rendered from them; the other order
    // would leave the mask showing the uncropped content.
    LayerGroup::crop(rect);
    updateCompositedFrisket();
}

epKernel::Instance* FrisketLayerGroup::createPaintLayer(int index, int32_t)
{
    return LayerGroup::createPaintLayer(index, eChannelModeMask);
}

epKernel::Instance* FrisketLayerGroup::createVectorLayer(int index, int32_t)
{
    epKernel::Instance* shown = LayerGroup::createVectorLayer(index, eChannelModeMask);
    int width = 0, height = 0;
    // The guide curves follow the canvas boundary and so need its size. Without a canvas size the
    // layer is still returned, just without curves.
    if (shown && illustrationCanvasSize(*this, width, height))
        kcurveCreateBoundaryGuideCurves(getLayerGroupItem(shown), width, height);
    return shown;
}

krString::IString FrisketLayerGroup::getDisplayBaseName() const { return frisketBaseName(); }

MaskImage* FrisketLayerGroup::getCompositedFrisket() const
{
    return MaskImage::getAsMaskImage(getEntity(epKernel::EntityKey(compositedMaskName())));
}

bool FrisketLayerGroup::hasValidMaskOutput()
{
    for (epKernel::Instance* child : getChildren(true, true)) {
        LayerGroupItem* item = getLayerGroupItem(child);
        if (!item || !item->getVisibility())
            continue;
        // Both sides must be positive: a 10 by 0 tile counts as empty and the search goes on to
        // the next child.
        const ilTile bounds = item->getBoundaryTile(false);
        if (bounds.nx > 0 && bounds.ny > 0)
            return true;
    }
    return false;
}

void FrisketLayerGroup::updateCompositedFrisket()
{
    MaskImage* mask = getCompositedFrisket();
    if (!mask)
        return;
    // Clearing comes before the content check, so a folder whose last visible layer was hidden or
    // emptied ends with a blank mask, not with the previous one.
    mask->clearImage();
    if (!hasValidMaskOutput())
        return;
    // The folder's own flag is saved and put back after the render, so a hidden folder is hidden
    // again on return.
    const bool visible = getVisibility();
    setVisibility(true);
    forceImmediateFullResolutionRender(mask->getWQMImage(true));
    setVisibility(visible);
}

}  // namespace epIllustration
