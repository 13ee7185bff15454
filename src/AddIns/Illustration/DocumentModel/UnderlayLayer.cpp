/*
 * Implements a layer whose picture is drawn by a separate view, and the small entity that stores a
 * viewport tile for an object layer. The layer holds its view weakly; building the operator chain
 * has the view render into the rasterized image, and visibility and damage calls then mark areas
 * of that same image for redrawing. The viewport's tile changes through setTile, and its
 * transaction state swaps tiles on undo and redo. Both types sit in function-local references that
 * stay null until registerType runs, and type() answers a base type until then.
 */
#include "AddIns/Illustration/DocumentModel/UnderlayLayer.h"

#include <cstddef>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace underlay {

// Kept inside a function so that the reference is constructed on first use, whatever order other
// static objects are initialised in.
kr::Reference<epKernel::EntityType>& layerTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& viewportTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

LocalisedText& baseName()
{
    static LocalisedText text("lclzUnderlayLayerDisplayBaseName", u"Underlay Layer");
    return text;
}

bool sameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}

// A missing image or one without pixels gives a tile of zero width and height, so callers need no
// null check of their own.
ilTile boundsOf(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull())
        return ilTile(0, 0, 0, 0, 0, 1);
    // The shrink has to come before getBounds, so that the bounds returned are those left after
    // it.
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get()))
        smart->ForceShrinkAttempt(true);
    return pixels->getBounds();
}

}  // namespace underlay

UnderlayView::~UnderlayView() = default;

// ---- underlay layer ----

kr::Reference<epKernel::ITxnState> UnderlayLayer::UnderlayLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new UnderlayLayerTxnState());
}

UnderlayLayer::UnderlayLayerTxnState::~UnderlayLayerTxnState() = default;

// Each constructor must name the creator; otherwise this class's own transaction state would not
// be the one made for the layer.
UnderlayLayer::UnderlayLayer() { defineTxnStateCreator(&UnderlayLayerTxnState::create); }

UnderlayLayer::UnderlayLayer(epKernel::IPFContext& context) : ObjectLayer(context)
{
    defineTxnStateCreator(&UnderlayLayerTxnState::create);
}

UnderlayLayer::~UnderlayLayer() = default;

bool UnderlayLayer::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<UnderlayLayer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("UnderlayLayer", addIn, "ObjectLayer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refused registration stops here only when a type is already held, which keeps that type in
    // place. With none held, the new type is still stored and given its schema, and false is
    // returned at the end.
    if (!registered && !underlay::layerTypeRef().isNull())
        return false;
    underlay::layerTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    underlay::baseName().fill();
    return registered;
}

const epKernel::EntityType& UnderlayLayer::type()
{
    return underlay::layerTypeRef().isNull() ? ObjectLayer::type() : *underlay::layerTypeRef();
}

const epKernel::EntityType& UnderlayLayer::getType() const { return type(); }

// The order matters at the end: the view is set before the operator chain is built, because
// building the chain is what makes the view render. A null owner is accepted and leaves the layer
// in no group, and a null view gives a layer with nothing rendered by this class.
kr::Reference<UnderlayLayer> UnderlayLayer::create(UnderlayView* view, Illustration* owner, int flags)
{
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<UnderlayLayer>();
    kr::Reference<UnderlayLayer> made(new UnderlayLayer());
    if (owner)
        owner->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // Bit 1 asks for a transactable layer: flags of 2 or 3 set it, flags of 1 do not.
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->setUniqueName(krString::IString("UnderlayLayer", krString::UTF8Encoding));
    made->setUnderlayView(view);
    made->createOperatorChain(nullptr);
    return made;
}

kr::Reference<epKernel::Entity> UnderlayLayer::createEntity(epKernel::Group* group, int flags)
{
    // A group that is not an illustration becomes a null owner here, so the layer is then made
    // without being added to that group.
    return kr::Reference<epKernel::Entity>(create(nullptr, Illustration::getAsIllustration(group), flags).get());
}

UnderlayLayer* UnderlayLayer::getAsUnderlayLayer(epKernel::Entity* entity)
{
    return dynamic_cast<UnderlayLayer*>(entity);
}

UnderlayLayer* UnderlayLayer::getUnderlayLayer(epKernel::Instance* instance)
{
    // Null for a null instance and also when the instance's group is missing or of another class.
    return instance ? getAsUnderlayLayer(instance->getGroupIfBound()) : nullptr;
}

// The weak reference does not keep the view alive. Setting it draws nothing; the new view is first
// used when the operator chain is next built.
void UnderlayLayer::setUnderlayView(UnderlayView* view) { m_view = epSupport::WeakReference<UnderlayView>(view); }

Image* UnderlayLayer::createOperatorChain(Image* unused)
{
    // The base builds its chain first, and only then is the rasterized image looked up for the
    // view to draw into. If the view has died or there is no such image, the base's output is
    // returned without that drawing.
    Image* output = ObjectLayer::createOperatorChain(unused);
    if (UnderlayView* view = m_view.get())
        if (Image* rasterized = getRasterizedImg())
            view->renderToImage(rasterized);
    return output;
}

void UnderlayLayer::deepCopy(epKernel::CloneContext& context) { ObjectLayer::deepCopy(context); }

kr::Reference<epKernel::Entity> UnderlayLayer::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<UnderlayLayer> copy(new UnderlayLayer());
    // Transactions are off while the contents are copied, so that filling a brand-new object is
    // not recorded as changes to it; they go on again before the copy is announced. The caller
    // adds the copy to its owner.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void UnderlayLayer::setVisibility(bool visible)
{
    // An unchanged value is normally ignored, but during undo or redo the call goes through even
    // so, so that the damage below is still sent and the picture is redrawn.
    if (visible == getVisibility() && !epKernel::TxnHelper::instance().isUndoingRedoing())
        return;
    LayerGroupItem::setVisibility(visible);
    if (Image* rasterized = getRasterizedImg()) {
        kr::TempReference<ilWQMImage> pixels = rasterized->getWQMImage(false);
        if (!pixels.isNull())
            rasterized->addDamageTile(ilTileManager(pixels->getBounds()));
    }
}

void UnderlayLayer::damageCurrentTile(bool withEffects)
{
    Image* rasterized = getRasterizedImg();
    if (!rasterized)
        return;
    ilTileManager tiles(underlay::boundsOf(rasterized));
    // Effects can draw outside the rasterized pixels, so the bounds of the effect output are added
    // to the damaged area, though the damage is still sent through the rasterized image.
    if (withEffects)
        tiles.appendTile(underlay::boundsOf(getEffectOutputImg()));
    rasterized->addDamageTile(tiles);
}

krString::IString UnderlayLayer::getDisplayBaseName() const { return underlay::baseName().text(); }

// ---- viewport ----

kr::Reference<epKernel::ITxnState> Viewport::ViewportTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ViewportTxnState());
}

Viewport::ViewportTxnState::~ViewportTxnState() = default;

bool Viewport::ViewportTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    // The void pointer is first turned back into a TransactedObject and only then into a Viewport,
    // since a direct cast would skip any pointer adjustment between the two classes.
    m_tile = static_cast<Viewport*>(static_cast<epKernel::TransactedObject*>(object))->m_tile;
    return result;
}

bool Viewport::ViewportTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Having nothing to restore counts as success; false is kept for a failure of the base
    // restore, which leaves both tiles untouched.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* viewport = static_cast<Viewport*>(static_cast<epKernel::TransactedObject*>(object));
    // The comparison must precede the swap. Swapping leaves the replaced tile in this state, so
    // the next restore goes the other way: with A saved and B current, undo gives A and keeps B
    // for redo. An equal tile raises no modification.
    const bool changed = !underlay::sameTile(m_tile, viewport->m_tile);
    std::swap(m_tile, viewport->m_tile);
    if (changed)
        viewport->txnModify();
    return true;
}

struct ViewportSchema {
    static void add(epKernel::EntityType* t, epKernel::AddIn* addIn)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        // Documents of revision 1 kept the tile as a property; it is read
        // through setTile and written back as a plain member.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t, true);
        r1->addMember(new epKernel::PropRefMemberDesc<ilTile, Viewport>(
            krString::CString("m_tile"), "ILTile", addIn, 0, &Viewport::setTile, flags | epKernel::kMemberObsolete));
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The member is reached directly at its offset, so loading this revision does not pass
        // through setTile. The string is the stored name and must stay the same even if the field
        // is renamed.
        r2->addExplicitMemDesc("m_tile", "ILTile", int64_t(offsetof(Viewport, m_tile)), -1, flags);
#pragma GCC diagnostic pop
    }
};

Viewport::Viewport() { defineTxnStateCreator(&ViewportTxnState::create); }

Viewport::Viewport(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&ViewportTxnState::create);
}

Viewport::~Viewport() = default;

bool Viewport::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<Viewport> creator;
    if (!epDC::dcRegisterEntityType(underlay::viewportTypeRef(), "ObjectViewport", addIn, "Entity", &creator))
        return false;
    // The schema is added only after registration has succeeded, because it dereferences the type
    // reference that registration fills.
    ViewportSchema::add(underlay::viewportTypeRef().get(), addIn);
    return true;
}

const epKernel::EntityType& Viewport::type()
{
    return underlay::viewportTypeRef().isNull() ? *Entity::type() : *underlay::viewportTypeRef();
}

const epKernel::EntityType& Viewport::getType() const { return type(); }

Viewport* Viewport::getAsViewport(epKernel::Entity* entity) { return dynamic_cast<Viewport*>(entity); }

kr::Reference<Viewport> Viewport::create(epKernel::Group* owner, int flags)
{
    // Unlike the layer's create, this refuses an owner outright while the type is unregistered
    // instead of asking about the base type.
    if (owner && (underlay::viewportTypeRef().isNull() || !owner->isAllowed(*underlay::viewportTypeRef())))
        return kr::Reference<Viewport>();
    return epDC::dcCreateMember<Viewport>(owner, flags);
}

kr::Reference<epKernel::Entity> Viewport::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

void Viewport::setTile(ilTile tile)
{
    // Setting the same tile opens no transaction and signals no change.
    if (underlay::sameTile(tile, m_tile))
        return;
    // This has to come before the assignment, so that the state caches the old tile; afterwards
    // undo would have only the new one.
    transact(1);
    m_tile = tile;
    txnModify();
}

// The object layer's stored "Viewport" child.
Viewport* viewportOf(const ObjectLayer* layer)
{
    if (!layer)
        return nullptr;
    // The name is interned once, on the first call with a layer. A child that is absent or of
    // another class gives null, so callers must check the result.
    static const krString::DynamicIString name =
        krString::intern_dynamic(krString::IString("Viewport", krString::UTF8Encoding));
    return Viewport::getAsViewport(layer->getEntity(epKernel::EntityKey(name)));
}

}  // namespace epIllustration
