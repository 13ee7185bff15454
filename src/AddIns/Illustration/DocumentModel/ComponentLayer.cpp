/*
 * Shows a component, a RootLayerGroup reached through a named child instance, as one layer of a
 * page. The layer shares the component's pixel image instead of copying it, and draws the
 * component into it when the picture is marked stale. Its placement is held by an optional warp
 * operator, which is refreshed when the component's pixels or size change. Rebinding follows a
 * fixed order: drop the old size signal, rebind the instance, share and draw the pixels, refresh
 * the warp, connect again. Undo takes the same path through txnModify, which compares the
 * component shown before with the one bound now.
 */
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"

#include <cmath>
#include <cstdio>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Linear/Matrix2.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace componentlayer {

kr::Reference<epKernel::EntityType>& typeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Creation and lookup of the child instance both use this name; if they differed, each binding
// would add another instance.
krString::DynamicIString instanceName()
{
    return krString::intern_dynamic(krString::IString("ComponentInstance", krString::UTF8Encoding));
}

bool replaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

// Gives an empty tile, with nx and ny of 0, when there is no image, no pixels or no smart image,
// so callers test the extent instead of a pointer. The shrink attempt precedes the reading so that
// the bounds can come out tighter.
ilTile boundsOf(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return ilTile(0, 0, 0, 0, 0, 1);
    smart->ForceShrinkAttempt(false);
    return smart->getBounds();
}

}  // namespace componentlayer

// ---- undo state ----

kr::Reference<epKernel::ITxnState> ComponentLayer::ComponentLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ComponentLayerTxnState());
}

ComponentLayer::ComponentLayerTxnState::~ComponentLayerTxnState() = default;

bool ComponentLayer::ComponentLayerTxnState::cache(void* object, ETxnStateType type)
{
    if (!ObjectLayerTxnState::cache(object, type))
        return false;
    // Called while the old binding still stands, since setComponent opens its record before it
    // touches the instance.
    auto* layer = static_cast<ComponentLayer*>(static_cast<epKernel::TransactedObject*>(object));
    m_component = layer->getComponent();
    return true;
}

bool ComponentLayer::ComponentLayerTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    auto* layer = static_cast<ComponentLayer*>(static_cast<epKernel::TransactedObject*>(object));
    const bool result = ObjectLayerTxnState::restore(object, status, type);
    // The child instance restores its own binding; what the layer showed
    // before it is what txnModify compares with.
    m_beforeRestore = layer->m_connected;
    RootLayerGroup* const current = layer->getComponent();
    RootLayerGroup* const cached = m_component;
    m_component = current;
    // If the layer showed A and was set to B, the record holds A while the layer is connected to
    // B; they differ, so txnModify switches the layer over. If the layer is already connected to
    // the cached component, there is nothing to switch.
    if (cached != m_beforeRestore)
        layer->txnModify();
    return result;
}

// ---- type and creation ----

ComponentLayer::ComponentLayer()
{
    // The size signal calls back through m_client, so its owner has to be known before any
    // connection is made.
    m_client.owner = this;
    defineTxnStateCreator(&ComponentLayerTxnState::create);
}

ComponentLayer::ComponentLayer(epKernel::IPFContext& context) : ObjectLayer(context)
{
    // A layer read from a file shows the component's stored picture.
    m_componentStale = false;
    m_client.owner = this;
    defineTxnStateCreator(&ComponentLayerTxnState::create);
}

// Without this the component's signal would keep a pointer to the m_client of a destroyed layer.
ComponentLayer::~ComponentLayer() { connectComponentSignals(false); }

bool ComponentLayer::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<ComponentLayer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("ComponentLayer", addIn, "ObjectLayer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refused registration keeps the type already held. When none is held, the new type is
    // adopted and its schema registered, though the result is still false.
    if (!registered && !componentlayer::typeRef().isNull())
        return false;
    componentlayer::typeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(2, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

const epKernel::EntityType& ComponentLayer::type()
{
    return componentlayer::typeRef().isNull() ? ObjectLayer::type() : *componentlayer::typeRef();
}

const epKernel::EntityType& ComponentLayer::getType() const { return type(); }

// A null document gives a layer that belongs to no document yet; null comes back when the document
// refuses the type. The operator chain is built before updateInputImage, which needs the layer's
// rasterized image and does nothing while no component is bound.
kr::Reference<ComponentLayer> ComponentLayer::create(Illustration* document, int flags)
{
    if (document && !document->isAllowed(type()))
        return kr::Reference<ComponentLayer>();
    kr::Reference<ComponentLayer> made(new ComponentLayer());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->setUniqueName(krString::IString("ComponentLayer", krString::UTF8Encoding));
    made->setUpdateDerivedInstances(true);
    made->createOperatorChain(nullptr);
    made->updateInputImage();
    return made;
}

// The group is ignored and the layer is made without a document, so adding it to an owner is left
// to the caller.
kr::Reference<epKernel::Entity> ComponentLayer::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

ComponentLayer* ComponentLayer::getAsComponentLayer(epKernel::Entity* entity)
{
    return dynamic_cast<ComponentLayer*>(entity);
}

ComponentLayer* ComponentLayer::getComponentLayer(epKernel::Instance* instance)
{
    return instance ? getAsComponentLayer(instance->getGroupIfBound()) : nullptr;
}

// ---- the component ----

epKernel::Instance* ComponentLayer::getComponentInstance() const
{
    return getInstance(epKernel::EntityKey(componentlayer::instanceName()));
}

// Null in three cases: there is no child instance, it is unbound, or it is bound to a group that
// is not a RootLayerGroup.
RootLayerGroup* ComponentLayer::getComponent() const
{
    epKernel::Instance* instance = getComponentInstance();
    return instance ? RootLayerGroup::getAsRootLayerGroup(instance->getGroupIfBound()) : nullptr;
}

// Null unbinds the layer and leaves it without a signal connection. Otherwise connecting comes
// after the rebinding, because connectComponentSignals finds its component through the instance.
void ComponentLayer::setComponent(RootLayerGroup* component)
{
    if (component == getComponent())
        return;
    transact(1);
    connectComponentSignals(false);
    instanceComponent(component);
    if (component) {
        updateInputImage();
        updateWarpOperator();
        connectComponentSignals(true);
    }
}

bool ComponentLayer::instanceComponent(RootLayerGroup* component)
{
    epKernel::Instance* instance = getComponentInstance();
    // The instance is made on the first binding and reused afterwards, so later calls only change
    // its group.
    if (!instance) {
        transact(1);
        kr::Reference<LayerGroupItemInstance> made = LayerGroupItemInstance::create(this, 6);
        if (made.isNull())
            return false;
        made->setName(componentlayer::instanceName(), -1);
        instance = made.get();
    }
    instance->setGroup(component);
    return true;
}

Image* ComponentLayer::getComponentImg() const
{
    RootLayerGroup* component = getComponent();
    return component ? component->getOutputImage() : nullptr;
}

// Makes the layer's rasterized image use the component's pixels and damage record. False means
// that one of the two images does not exist yet, which is normal before a component is bound.
bool ComponentLayer::updateInputImage()
{
    Image* rasterized = getRasterizedImg();
    Image* shared = getComponentImg();
    if (!rasterized || !shared)
        return false;
    kr::TempReference<ilWQMImage> mine = rasterized->getWQMImage(false);
    kr::TempReference<ilWQMImage> theirs = shared->getWQMImage(false);
    // Sharing is renewed only when the two images hold different pixel objects; a new share also
    // marks the picture stale, so it is drawn at least once.
    if (mine.isNull() || mine.get() != theirs.get()) {
        rasterized->shareWQMImageWith(shared, false);
        rasterized->shareDamageTileWith(shared);
        m_componentStale = true;
    }
    if (m_componentStale)
        renderComponent();
    return true;
}

// The component is no page on view: nothing draws its chain but this
// layer, so its picture is drawn here over its canvas, into the pixels the
// layer shares.
bool ComponentLayer::renderComponent()
{
    RootLayerGroup* component = getComponent();
    Image* shared = getComponentImg();
    Canvas* canvas = component ? component->getCanvas() : nullptr;
    kr::TempReference<ilWQMImage> pixels = shared ? shared->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!canvas || pixels.isNull() || canvas->getSizeX() < 1 || canvas->getSizeY() < 1)
        return false;
    // Cleared only once canvas and pixels are known to exist; the return above leaves the mark
    // set, so a later evaluate tries again.
    m_componentStale = false;
    // A component without layers has nothing to draw over what it holds.
    if (component->getChildren(false, false).empty())
        return false;
    const ilTile area(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
    // Taken before drawing, as these are the old extents to be wiped and reported as damaged.
    const ilTile before = componentlayer::boundsOf(shared);
    kr::TempReference<ilWQMImage> drawn = component->renderedCopy(area);
    if (drawn.isNull())
        return false;
    // Fetched again after the draw, so that the copy goes into the pixels the image holds now.
    pixels = shared->getWQMImage(false);
    if (pixels.isNull())
        return false;
    // The old extent is wiped first, as the copy covers only the canvas. If the pixels reached
    // 2000 x 1500 and the canvas is now 1600 x 1200, strips 400 wide and 300 high would otherwise
    // keep the old picture.
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get())) {
        smart->EnableForcedBounds(0);
        const uint32_t clear = 0;
        smart->fillTile3D(before.x, before.y, 0, before.nx, before.ny, 1, &clear);
    }
    pixels->copyTile3D(0, 0, 0, area.nx, area.ny, 1, drawn.get(), 0, 0, 0);
    // Damage covers the new area and the old extent, so the wiped strips are redrawn too; an empty
    // old extent is left out.
    ilTileManager damaged(area);
    if (before.nx > 0 && before.ny > 0)
        damaged.appendTile(before);
    shared->addDamageTile(damaged);
    return true;
}

int ComponentLayer::evaluate(epKernel::EvaluationContext* context)
{
    // Drawing is put off until the layer is evaluated. A stale mark without a component is left
    // alone, as there is nothing to draw from.
    if (m_componentStale && getComponent()) {
        updateInputImage();
        // The placement samples the component's pixels as they now lie.
        if (transformWarpOperatorOf(this))
            updateWarpOperator();
    }
    return ObjectLayer::evaluate(context);
}

ilTile ComponentLayer::getInputImageBound() const { return componentlayer::boundsOf(getComponentImg()); }

// Refreshes the placement against the component's current pixels. False means that the layer has
// no warp operator or that the refresh reported nothing done; damage is recorded only after a
// successful refresh.
bool ComponentLayer::updateWarpOperator()
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    if (!op)
        return false;
    updateInputImage();
    if (!warpOperatorRefresh(op, getInputImageBound()))
        return false;
    damageCurrentTile(false);
    return true;
}

void ComponentLayer::removeWarpOperator(TransformWarpOperator* op)
{
    if (op)
        componentLayerRemoveWarp(this, op);
}

// An existing connection is dropped first in either case, so connecting twice still leaves one.
// m_connected remembers whom to disconnect from, because the instance may by then be bound to
// another component.
void ComponentLayer::connectComponentSignals(bool connect)
{
    if (m_connected) {
        m_connected->getComponentSizeSignal().disconnect(&m_client);
        m_connected = nullptr;
    }
    if (!connect)
        return;
    if (RootLayerGroup* component = getComponent()) {
        component->getComponentSizeSignal().connect(&m_client, &ComponentClient::sizeChanged);
        m_connected = component;
    }
}

void ComponentLayer::onComponentSizeChanged()
{
    // Only noted here; doLocalUpdate does the refresh, so several size signals in a row cost one.
    m_warpRefreshPending = true;
    kr::vector<epKernel::Group*> roots;
    epKernel::findRootOwners(this, roots);
    // Components can nest. If this layer shows A and lies inside component B, a size change of A
    // is passed on as one of B, so layers showing B refresh too. Roots that are not components end
    // the chain.
    for (epKernel::Group* owner : roots)
        if (RootLayerGroup* root = RootLayerGroup::getAsRootLayerGroup(owner); root && root->isComponent())
            root->sendComponentSizeChanged();
}

// ---- placing ----

void ComponentLayer::setLocation(const krLinear::Point2& p)
{
    // Truncation makes any offset below one pixel count as zero: (0.9, -0.9) returns here with
    // nothing recorded.
    const int x = static_cast<int>(p[0]);
    const int y = static_cast<int>(p[1]);
    if (x == 0 && y == 0)
        return;
    transact(1);
    // The old operator goes first, because startTransformation would hand it back. The new one
    // then starts from the unplaced bounds, which makes p an absolute position and not a further
    // move.
    if (TransformWarpOperator* old = transformWarpOperatorOf(this))
        removeWarpOperator(old);
    TransformWarpOperator* op = startTransformation(nullptr, false);
    if (!op)
        return;
    warpOperatorPlace(op, p);
    // Drops the new operator again if it has no valid bound.
    endTransformation();
}

void ComponentLayer::resetLocation()
{
    if (RootLayerGroup* component = getComponent())
        setLocation(component->getLocation());
}

// Uses only the translation of the matrix; scale and rotation are ignored. lround turns 2.5 into 3
// and -2.5 into -3, and a move that rounds to zero on both axes does nothing.
void ComponentLayer::transform(const krLinear::AffineMatrix2& m)
{
    // Half away from zero, so moves to the left and up do not drift.
    const int x = static_cast<int>(std::lround(m.getTranslate()[0]));
    const int y = static_cast<int>(std::lround(m.getTranslate()[1]));
    if (x != 0 || y != 0)
        translate(x, y);
}

// A layer never placed has no operator to move, so its first move becomes a placement through
// setLocation. Later moves shift the existing operator by the difference.
void ComponentLayer::translate(int dx, int dy)
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    if (!op) {
        setLocation(krLinear::Point2(dx, dy));
        return;
    }
    if (!warpOperatorTranslate(op, dx, dy))
        return;
    if (Image* rasterized = getRasterizedImg())
        rasterized->addDamageTile(ilTileManager(getBoundaryTile(false)));
}

// Previews get no operator. An existing one is returned as it is, so repeated starts do not stack
// operators on the layer.
TransformWarpOperator* ComponentLayer::startTransformation(WarpEngine* engine, bool preview)
{
    if (preview)
        return nullptr;
    if (TransformWarpOperator* existing = transformWarpOperatorOf(this))
        return existing;
    return componentLayerStartWarp(this, engine, getBoundaryTile(false));
}

bool ComponentLayer::endTransformation()
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    if (op && !warpOperatorHasValidBound(op))
        removeWarpOperator(op);
    return true;
}

// Where the layer lies on the page: the operator's bound once placed, otherwise the bounds of the
// component's pixels. The flag has no effect.
ilTile ComponentLayer::getBoundaryTile(bool)
{
    TransformWarpOperator* op = transformWarpOperatorOf(this);
    if (!op)
        return getInputImageBound();
    ilTile bound(0, 0, 0, 0, 0, 1);
    warpOperatorBoundTile(op, bound);
    return bound;
}

// ---- drawing and damage ----

void ComponentLayer::setVisibility(bool visible)
{
    // While undo or redo runs, an equal value does not end the call, because the flag may already
    // be restored while the redraw is still due.
    if (visible == getVisibility() && !componentlayer::replaying())
        return;
    LayerGroupItem::setVisibility(visible);
    Image* rasterized = getRasterizedImg();
    kr::TempReference<ilWQMImage> pixels =
        rasterized ? rasterized->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!pixels.isNull())
        rasterized->addDamageTile(ilTileManager(pixels->getBounds()));
    // The pixels lie elsewhere on the page once placed: where they show is
    // drawn again too.
    const ilTile placed = getBoundaryTile(false);
    if (Image* output = getOutputImage(); output && placed.nx > 0 && placed.ny > 0)
        output->addDamageTile(ilTileManager(placed));
}

// The damage goes to the component's image, whose damage record is shared with the layers showing
// it, so they are redrawn as well. With effects, the extent of the effect image is added, since it
// can reach beyond the component's pixels.
void ComponentLayer::damageCurrentTile(bool withEffects)
{
    Image* shared = getComponentImg();
    Image* effect = getEffectOutputImg();
    if (!shared || !effect) {
        std::printf("[WARNING:]:input image or effectImg is null: input- %p, effect- %p \n", static_cast<void*>(shared),
                    static_cast<void*>(effect));
        return;
    }
    ilTileManager tiles(componentlayer::boundsOf(shared));
    if (withEffects)
        tiles.appendTile(componentlayer::boundsOf(effect));
    shared->addDamageTile(tiles);
}

// Refused because the pixels are shared with the component: erasing them here would erase them for
// every layer that shows it.
bool ComponentLayer::clear(kr::TempReference<ilWQMImage> mask)
{
    mask.release();
    std::printf("[WARNING]: ComponentLayer should not support clear feature, perhaps we need replace-component "
                "feature.\n");
    return false;
}

krString::IString ComponentLayer::getDisplayBaseName() const
{
    return krString::IString("Comp", krString::UTF8Encoding);
}

// ---- undo, copies, updates ----

void ComponentLayer::txnDestroy()
{
    ObjectLayer::txnDestroy();
    connectComponentSignals(false);
}

void ComponentLayer::txnModify()
{
    if (canDoModification(true)) {
        auto* state = dynamic_cast<ComponentLayerTxnState*>(getTxnStateInCurrentTxn());
        // An undo record supplies the component shown before the restore; without a record, the
        // connected one is compared.
        RootLayerGroup* before = state ? state->componentBeforeRestore() : m_connected;
        RootLayerGroup* now = getComponent();
        if (before != now) {
            connectComponentSignals(false);
            if (before) {
                epKernel::Bulletin* last = before->getLastBulletin();
                // A component whose own creation has just been undone is not refreshed; any other
                // one left behind has its layers refreshed over its canvas.
                const bool undoneCreation = last && last->getStatus() == 0 && last->getType() == 0;
                Canvas* canvas = before->getCanvas();
                if (!undoneCreation && canvas)
                    before->refreshAllLayers(canvas->getSizeX(), canvas->getSizeY());
            }
            if (now) {
                // Same order as in setComponent: pixels first, then the warp that samples them,
                // then the signal.
                updateInputImage();
                updateWarpOperator();
                connectComponentSignals(true);
            }
        }
    }
    ObjectLayer::txnModify();
}

void ComponentLayer::deepCopy(epKernel::CloneContext& context)
{
    // The child instance is copied with the members; it keeps the binding.
    ObjectLayer::deepCopy(context);
    // Runs after the members are copied, as the component is found through the copied instance.
    updateInputImage();
}

kr::Reference<epKernel::Entity> ComponentLayer::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<ComponentLayer> copy(new ComponentLayer());
    // Transactions are off while the members are copied, so the copying leaves no undo records of
    // its own.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    // Has to follow deepCopy, because before it the copy has no instance through which to find the
    // component.
    copy->connectComponentSignals(true);
    return kr::Reference<epKernel::Entity>(copy.get());
}

void ComponentLayer::doLocalUpdate(const epKernel::UpdateContext& context)
{
    if (m_warpRefreshPending) {
        // Cleared before the refresh, so a size signal arriving during it is kept for the next
        // update.
        m_warpRefreshPending = false;
        updateWarpOperator();
    }
    ObjectLayer::doLocalUpdate(context);
}

}  // namespace epIllustration
