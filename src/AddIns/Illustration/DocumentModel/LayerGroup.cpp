/*
 * Implements a folder of illustration layers as a small node graph. Each shown child is an
 * instance, an instance operator and a proxy image that feeds one numbered input of the folder's
 * blend operator, whose output is the pre-effect image. The child order is not stored elsewhere:
 * getChildren reads it back from the blend inputs, and most edits walk that list and pass the call
 * on to the children. The folder also tracks a weakly held hot item, which its transaction state
 * swaps on undo and redo. Code that changes the children has to rebuild the blend operator's
 * optimizer or its composite tree afterwards, or the blend works from outdated structure.
 */
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"

#include <cstddef>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/DocumentModel/UnderlayLayer.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// A function-local static, so the reference is constructed on first use, whichever code asks
// first. registerType fills it and type() reads it.
kr::Reference<epKernel::EntityType>& folderTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Builds the role into a slot owned by the caller and returns that same slot, so loops reuse one
// Role. The returned reference is only good until the next call with the same slot.
const epDC::Role& inputRole(int index, epDC::Role& slot)
{
    slot = epDC::Role(names::roleInputImage(), index, true);
    return slot;
}

// True while a transaction is being replayed. Callers use it to avoid recording new changes, or to
// refresh although a value looks unchanged.
bool undoingRedoing() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

}  // namespace

// The folder's children as the items its composite tree draws, top first.
bool layerGroupCompositeItems(epKernel::Group* group, kr::vector<CompositeItem*>& children)
{
    // Items are appended and the vector is not cleared first. False means the group is not a
    // folder; an empty folder still gives true with nothing added.
    LayerGroup* folder = LayerGroup::getAsLayerGroup(group);
    if (!folder)
        return false;
    for (epKernel::Instance* instance : folder->getChildren(false, false))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
            children.push_back(item);
    return true;
}

bool layerGroupIsFrisket(epKernel::Group* group)
{
    LayerGroup* folder = LayerGroup::getAsLayerGroup(group);
    return folder && folder->isFrisket();
}

// Describes the two persistent fields to the data model by byte offset. Both schema revisions list
// the same fields: the first is read only, the second is the one written. Renaming or retyping a
// field here has to match the member it points at, since the offset is taken from the class
// itself.
struct LayerGroupSchema {
    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // offsetof is only conditionally supported for a class that is not standard layout, hence
        // the silenced warning around these calls.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
        r1->addExplicitMemDesc("m_layerGroupName", "String", int64_t(offsetof(LayerGroup, m_layerGroupName)), -1,
                               flags);
        r1->addExplicitMemDesc("m_layerGroupBlend", "Int", int64_t(offsetof(LayerGroup, m_layerGroupBlend)), -1,
                               flags);
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        r2->addExplicitMemDesc("m_layerGroupName", "String", int64_t(offsetof(LayerGroup, m_layerGroupName)), -1,
                               flags);
        r2->addExplicitMemDesc("m_layerGroupBlend", "Int", int64_t(offsetof(LayerGroup, m_layerGroupBlend)), -1,
                               flags);
#pragma GCC diagnostic pop
    }
};

// ---- undo state ----

kr::Reference<epKernel::ITxnState> LayerGroup::LayerGroupTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new LayerGroupTxnState());
}

LayerGroup::LayerGroupTxnState::~LayerGroupTxnState() = default;

// Saves the hot item next to the base state. The untyped pointer is read as a TransactedObject
// first and only then cast down, so that the compiler can adjust the address if that base is not
// at the start of the object.
bool LayerGroup::LayerGroupTxnState::cache(void* object, ETxnStateType type)
{
    if (!LayerGroupItemTxnState::cache(object, type))
        return false;
    m_hotItem = static_cast<LayerGroup*>(static_cast<epKernel::TransactedObject*>(object))->m_hotItem.get();
    return true;
}

// Swaps rather than copies: the folder gets the saved hot item and the state keeps the one just
// replaced. With A saved and B current, an undo leaves A in the folder and B in the state, so the
// next restore brings B back.
bool LayerGroup::LayerGroupTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    auto* folder = static_cast<LayerGroup*>(static_cast<epKernel::TransactedObject*>(object));
    const bool result = LayerGroupItemTxnState::restore(object, status, type);
    epKernel::Instance* const current = folder->m_hotItem.get();
    folder->m_hotItem = epSupport::WeakReference<epKernel::Instance>(m_hotItem);
    m_hotItem = current;
    // Set through txnForceToUpdateLayerGroup. The replay then also damages the canvas, marks the
    // blend of a nested folder for rebuilding and announces a membership change.
    if (m_forceUpdate) {
        folder->txnModify();
        if (BlendOperator* blend = folder->getBlendOp(); blend && !folder->isRootLayerGroup())
            blend->setNeedRebuildOptimizer(true);
        folder->modified(eMembership, nullptr);
    }
    return result;
}

// ---- construction and type ----

LayerGroup::LayerGroup() { defineTxnStateCreator(&LayerGroupTxnState::create); }

LayerGroup::LayerGroup(epKernel::IPFContext& context) : LayerGroupItem(context)
{
    defineTxnStateCreator(&LayerGroupTxnState::create);
}

LayerGroup::~LayerGroup() = default;

// Registers the folder type as derived from LayerGroupItem. If registration fails and a type is
// already held, that one stays in place; if none is held, the new type and its schema are kept
// even though the result is false.
bool LayerGroup::registerType(epKernel::AddIn* addIn)
{
    // Static because the type receives its address and uses it for as long as the type lives.
    static epKernel::SummaryCreator<LayerGroup> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("epIllustration::LayerGroup", addIn, "LayerGroupItem", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    if (!registered && !folderTypeRef().isNull())
        return false;
    folderTypeRef() = made;
    LayerGroupSchema::add(made.get());
    return registered;
}

// Before registration has run this falls back to the base item type, so the returned reference is
// valid at that stage too.
const epKernel::EntityType& LayerGroup::type()
{
    return folderTypeRef().isNull() ? LayerGroupItem::type() : *folderTypeRef();
}

const epKernel::EntityType& LayerGroup::getType() const { return type(); }

LayerGroup* LayerGroup::getAsLayerGroup(epKernel::Entity* entity) { return dynamic_cast<LayerGroup*>(entity); }

// Goes from an instance to the folder it shows. Null for a null instance, and when the bound group
// is missing or is not a folder.
LayerGroup* LayerGroup::getLayerGroup(epKernel::Instance* instance)
{
    return instance ? getAsLayerGroup(instance->getGroupIfBound()) : nullptr;
}

// Makes a folder and builds its operator chain. A document that does not allow the type gives a
// null reference; with no document, the check and the insertion are both skipped. Bit 2 in flags
// turns transactions on, which happens before the chain is built.
kr::Reference<LayerGroup> LayerGroup::create(epKernel::Document* document, int flags)
{
    if (document && !document->isAllowed(type()))
        return kr::Reference<LayerGroup>();
    kr::Reference<LayerGroup> made(new LayerGroup());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->createOperatorChain(nullptr);
    return made;
}

kr::Reference<epKernel::Entity> LayerGroup::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

// Makes the pre-effect image and the blend operator that writes into it, then lets the base class
// continue the chain from that image. The argument is ignored, because a folder's source is its
// own blend.
Image* LayerGroup::createOperatorChain(Image*)
{
    kr::Reference<Image> image = Image::create(this, 6);
    // A folder in mask mode carries a single channel, and the proxies made later for its children
    // follow the same rule.
    if (getChannelMode() == eChannelModeMask)
        image->setNumChannel(1);
    // The name is the lookup key: getLayerGroupImg finds the image by it, as the last line here
    // already does, so naming has to come before that call. The same goes for the blend operator
    // and getBlendOp.
    image->setName(memberKeyName(names::layerGroupPreEffectImage()), -1);
    kr::Reference<BlendOperator> blend = BlendOperator::create(this, 6);
    blend->setName(memberKeyName(names::blendOp()), -1);
    blend->setOutput(epDC::Role(names::roleOutputImage(), 0, true), image.get());
    return LayerGroupItem::createOperatorChain(getLayerGroupImg());
}

// Looked up by name on each call instead of being cached, so it follows restores and copies. Null
// when the member is absent, which callers check for.
BlendOperator* LayerGroup::getBlendOp() const
{
    return BlendOperator::getAsBlendOperator(getEntity(epKernel::EntityKey(memberKeyName(names::blendOp()))));
}

Image* LayerGroup::getLayerGroupImg() const
{
    return Image::getAsImage(getEntity(epKernel::EntityKey(memberKeyName(names::layerGroupPreEffectImage()))));
}

krString::IString LayerGroup::getDisplayBaseName() const
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString("lclzLayerFolderDisplayName"),
                                                   krString::IString("Folder", krString::UTF8Encoding));
}

// ---- children ----

void LayerGroup::collectChildren(kr::vector<epKernel::Instance*>& out, bool visibleOnly, bool recursive) const
{
    // Walks the blend inputs from 0 upwards and inserts each child at the front, so the highest
    // input, which is the top layer, comes first. For inputs A, B, C the result is C, B, A.
    BlendOperator* blend = getBlendOp();
    if (!blend)
        return;
    const int n = blend->getNumInputs(names::roleInputImage());
    epDC::Role role;
    for (int i = 0; i < n; ++i) {
        epKernel::Instance* instance = getPredecessorInstance(blend->getInputEntity(inputRole(i, role)));
        // An input with no instance behind it is skipped, so the list can be shorter than the
        // number of inputs.
        if (!instance)
            continue;
        LayerGroupItem* item = getLayerGroupItem(instance);
        // A hidden folder is skipped together with its contents, because the recursion below is
        // not reached.
        if (visibleOnly && !(item && item->getVisibility()))
            continue;
        out.insert(out.begin(), instance);
        // Nested children also go to the front and so end up ahead of their folder. With inputs A
        // and F, where F holds X and Y, the list grows to A, then F A, then X F A, then Y X F A.
        if (LayerGroup* folder = getAsLayerGroup(item); recursive && folder && folder->getBlendOp())
            folder->collectChildren(out, visibleOnly, recursive);
    }
}

kr::vector<epKernel::Instance*> LayerGroup::getChildren(bool visibleOnly, bool recursive) const
{
    kr::vector<epKernel::Instance*> out;
    collectChildren(out, visibleOnly, recursive);
    return out;
}

// Counts blend inputs, so hidden children are included and the contents of nested folders are not.
int LayerGroup::hasNumOfLayerGroupItem() const
{
    BlendOperator* blend = getBlendOp();
    return blend ? blend->getNumInputs(names::roleInputImage()) : 0;
}

// Compares the groups shown by the children, not the instances. Direct children are checked first,
// then nested folders to any depth.
bool LayerGroup::hasItem(LayerGroupItem* item) const
{
    const kr::vector<epKernel::Instance*> children = getChildren(false, false);
    for (epKernel::Instance* child : children)
        if (child->getGroupIfBound() == item)
            return true;
    for (epKernel::Instance* child : children)
        if (LayerGroup* folder = getLayerGroup(child); folder && folder->hasItem(item))
            return true;
    return false;
}

// Gives the blend input index, which runs bottom to top, opposite to getChildren. With three
// connected children, the first entry of getChildren has order value 2. The result is -1 when the
// instance is not a direct child or there is no blend.
int LayerGroup::getOrderValue(const epKernel::Instance* instance) const
{
    BlendOperator* blend = getBlendOp();
    if (!blend)
        return -1;
    const int n = blend->getNumInputs(names::roleInputImage());
    epDC::Role role;
    for (int i = 0; i < n; ++i)
        if (getPredecessorInstance(blend->getInputEntity(inputRole(i, role))) == instance)
            return i;
    return -1;
}

// Steps back from a blend input image to the instance behind it: the image's incoming edges lead
// to an instance operator, and that operator holds the instance id. The first such operator
// decides the result.
epKernel::Instance* LayerGroup::getPredecessorInstance(epKernel::Entity* entity) const
{
    if (!entity)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    getPredecessorIterators(entity, begin, end);
    for (const epDC::DCEdge* e = begin; e && e != end; ++e) {
        epKernel::Entity* pred = getEntity(epKernel::EntityKey(e->second));
        if (!pred || !pred->getType().isA(epDC::DCInstanceOperator::type()))
            continue;
        auto* op = static_cast<epDC::DCInstanceOperator*>(pred);
        return getInstance(epKernel::EntityKey(op->getInstanceId()));
    }
    return nullptr;
}

// The way back from getPredecessorInstance: scans the folder's nodes for the operator that carries
// this instance's id. Both results are null if none is found, and proxy can be null alone if the
// operator has no output image.
void LayerGroup::getProxyLayerGroupItem(epKernel::Instance* instance, Image*& proxy,
                                        epDC::DCInstanceOperator*& op) const
{
    proxy = nullptr;
    op = nullptr;
    if (!instance)
        return;
    for (const auto& entry : getNodes()) {
        auto* candidate = dynamic_cast<epDC::DCInstanceOperator*>(getEntity(epKernel::EntityKey(entry.first)));
        if (!candidate || candidate->getInstanceId() != instance->getId())
            continue;
        op = candidate;
        proxy = Image::getAsImage(candidate->getOutputEntity(epDC::Role(names::roleOutputImage(), 0, true)));
        return;
    }
}

// Finds the sibling just below, in the folder that owns the instance, which need not be this one.
// Null for the bottom child.
epKernel::Instance* LayerGroup::getNextInstance(epKernel::Instance* instance)
{
    if (!instance)
        return nullptr;
    LayerGroup* holder = getAsLayerGroup(instance->getMembership());
    if (!holder)
        return nullptr;
    const kr::vector<epKernel::Instance*> children = holder->getChildren(false, false);
    for (int i = 0; i + 1 < children.size(); ++i)
        if (children[i] == instance)
            return children[i + 1];
    return nullptr;
}

// Picks a neighbour of the hot item, and answers null for any other instance. It prefers the child
// below and takes the one above at the bottom: for A, B, C a hot A gives B, and a hot C gives B as
// well.
epKernel::Instance* LayerGroup::getNextActiveInstance(epKernel::Instance* instance)
{
    if (!instance || instance != m_hotItem.get())
        return nullptr;
    const kr::vector<epKernel::Instance*> children = getChildren(false, false);
    // With at least two children, a hot child in last place is sure to have one before it, so the
    // index i - 1 below cannot go negative.
    if (children.size() < 2)
        return nullptr;
    for (int i = 0; i < children.size(); ++i) {
        if (children[i] != m_hotItem.get())
            continue;
        return i + 1 < children.size() ? children[i + 1] : children[i - 1];
    }
    return nullptr;
}

// Hidden children do not count, so a folder whose only painted layer is hidden reports empty.
// Nested folders answer through their own isEmpty.
bool LayerGroup::isEmpty()
{
    for (epKernel::Instance* child : getChildren(false, false)) {
        LayerGroupItem* item = getLayerGroupItem(child);
        if (item && item->isVisible() && !item->isEmpty())
            return false;
    }
    return true;
}

// ---- creating children ----

epKernel::Instance* LayerGroup::createLayerFolder(int index)
{
    // The local reference keeps the new folder alive until an instance shows it. Fitting comes
    // after the chain is connected.
    kr::Reference<LayerGroup> folder = create(getDocument(), 2);
    if (folder.isNull())
        return nullptr;
    epKernel::Instance* shown = createStandardChainForLayerGroupItem(folder.get(), index);
    fitToView(folder.get());
    return shown;
}

epKernel::Instance* LayerGroup::createPaintLayer(int index, int32_t channelMode)
{
    // Held until the folder shows it: the document alone does not keep it.
    kr::Reference<LayerGroupItem> made = paintLayerCreate(getDocument(), channelMode, 2);
    if (made.isNull())
        return nullptr;
    epKernel::Instance* shown = createStandardChainForLayerGroupItem(made.get(), index);
    fitToView(made.get());
    return shown;
}

epKernel::Instance* LayerGroup::createVectorLayer(int index, int32_t channelMode)
{
    kr::Reference<LayerGroupItem> made = vectorLayerCreate(getDocument(), channelMode, 2);
    if (made.isNull())
        return nullptr;
    epKernel::Instance* shown = createStandardChainForLayerGroupItem(made.get(), index);
    fitToView(made.get());
    return shown;
}

epKernel::Instance* LayerGroup::createComponentLayer(RootLayerGroup* component, int index)
{
    kr::Reference<ComponentLayer> made = ComponentLayer::create(Illustration::getAsIllustration(getDocument()), 2);
    if (made.isNull())
        return nullptr;
    epKernel::Instance* shown = createStandardChainForLayerGroupItem(made.get(), index);
    fitToView(made.get());
    // The component is assigned last, once the layer is connected in the folder and sized to the
    // view.
    made->setComponent(component);
    return shown;
}

epKernel::Instance* LayerGroup::createUnderLayer(UnderlayView* view, int index)
{
    kr::Reference<UnderlayLayer> made = UnderlayLayer::create(view, Illustration::getAsIllustration(getDocument()), 2);
    if (made.isNull())
        return nullptr;
    epKernel::Instance* shown = createStandardChainForLayerGroupItem(made.get(), index);
    fitToView(made.get());
    return shown;
}

// Gives the item's last operator the cropped, zoomed view rectangle and the zoom. Does nothing
// while the view dimensions are unavailable or not yet initialized.
void LayerGroup::fitToView(LayerGroupItem* item)
{
    ScreenspaceDimensions view;
    if (!item || !illustrationScreenspaceDimensions(getDocument(), view) || !view.isInitialized())
        return;
    if (LayerProcessingOperator* last = item->getLastOperatorInChain())
        last->setOutputImageRectAndZoomFactor(view.croppedZoomedRect(), view.zoom());
}

// Handles a group added directly to this folder by building the chain that shows it on top.
// Folders, paint layers and vector layers also get their output size; object layers get only the
// chain; other kinds stop after the base call.
void LayerGroup::addSubGroup(epKernel::Group* group)
{
    LayerGroupItem::addSubGroup(group);
    LayerGroupItem* item = getAsLayerGroupItem(group);
    Layer* layer = Layer::getAsLayer(group);
    const bool follows = getAsLayerGroup(group) || (layer && (layer->isPaintLayer() || layer->isVectorLayer()));
    if (follows) {
        epKernel::Instance* shown = createStandardChainForLayerGroupItem(item, -1);
        BlendOperator* blend = getBlendOp();
        // Rectangle and zoom come from the blend inputs here, not from the view as in fitToView,
        // so the new item matches its siblings.
        if (LayerProcessingOperator* last = item->getLastOperatorInChain(); last && blend)
            last->setOutputImageRectAndZoomFactor(blend->getInputImageRect(), blend->getInputImageZoomFactor());
        if (layer && layer->isPaintLayer())
            rootLayerGroupSetSelectedLayer(getDocument(), shown);
    } else if (layer && layer->isObjectLayer()) {
        createStandardChainForLayerGroupItem(item, -1);
    }
}

// Connects an item to the folder: instance, then instance operator, then proxy image, then a blend
// input. The new instance is returned, or null if the item is null or no instance could be made.
epKernel::Instance* LayerGroup::createStandardChainForLayerGroupItem(LayerGroupItem* item, int index)
{
    if (!item)
        return nullptr;
    kr::Reference<LayerGroupItemInstance> instance = LayerGroupItemInstance::create(this, 6);
    if (instance.isNull())
        return nullptr;
    instance->setGroup(item);
    // What the page root names a new child: the base name of its kind.
    krString::IString name;
    if (Layer* layer = Layer::getAsLayer(item))
        name = layer->getDisplayBaseName();
    else if (LayerGroup* folder = getAsLayerGroup(item))
        name = folder->getDisplayBaseName();
    instance->setName(krString::intern_dynamic(name), -1);
    item->setDisplayName(name, 1, true);

    kr::Reference<epDC::DCInstanceOperator> op = epDC::DCInstanceOperator::create(this, 6);
    op->setInstance(instance.get());
    op->setUniqueName(krString::IString("LayerInstanceOp", krString::UTF8Encoding));
    kr::Reference<Image> proxy = Image::create(this, 6);
    // Matches the pre-effect image, which also has one channel in mask mode.
    if (getChannelMode() == eChannelModeMask)
        proxy->setNumChannel(1);
    proxy->setUniqueName(krString::IString("LayerProxyImage", krString::UTF8Encoding));
    op->setOutput(epDC::Role(names::roleOutputImage(), 0, true), proxy.get());
    if (BlendOperator* blend = getBlendOp()) {
        const int n = blend->getNumInputs(names::roleInputImage());
        // An index outside the range appends, which places the child on top. With three inputs, -1
        // and 7 both become 3, while 1 is kept and puts the child just above the bottom one.
        const int at = index < 0 || index > n ? n : index;
        blend->insertInput(epDC::Role(names::roleInputImage(), at, true), proxy.get());
    }
    // Runs after the input is in place, so that the rebuilt optimizer takes the new child into
    // account. Listeners hear of the membership change only after that.
    rebuildOptimizer(false);
    modified(eMembership, nullptr);
    return instance.get();
}

// ---- damage and the edits applied to every child ----

kr::vector<LayerGroupItem*> LayerGroup::childItems(bool visibleOnly) const
{
    kr::vector<LayerGroupItem*> items;
    for (epKernel::Instance* child : getChildren(visibleOnly, false))
        if (LayerGroupItem* item = getLayerGroupItem(child))
            items.push_back(item);
    return items;
}

// Collects the present bounds of the pre-effect image and, on request, of the effect output, and
// records both as damage on the pre-effect image, from which the rest of the chain follows.
void LayerGroup::damageCurrentTile(bool withEffects)
{
    Image* pre = getLayerGroupImg();
    if (!pre)
        return;
    ilTileManager tiles;
    Image* sources[2] = {pre, withEffects ? getEffectOutputImg() : nullptr};
    for (Image* image : sources) {
        if (!image)
            continue;
        kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart)
            continue;
        // The shrink attempt comes before the bounds are read, so the damage reflects its outcome.
        smart->ForceShrinkAttempt(false);
        tiles.appendTile(smart->getBounds());
    }
    pre->addDamageTile(tiles);
}

// Damages a width by height tile at the origin on the first image that exists: the paint image,
// then the rasterized object image, then this folder's own pre-effect image. That last choice
// belongs to this folder, not to the item passed in.
void LayerGroup::refreshLayer(LayerGroupItem* item, int width, int height)
{
    if (!item)
        return;
    Image* target = paintLayerImage(item);
    if (!target)
        target = objectLayerRasterizedImage(item);
    if (!target)
        target = getLayerGroupImg();
    if (target)
        target->addDamageTile(ilTileManager(ilTile(0, 0, 0, width, height, 1)));
}

void LayerGroup::refreshLayer(epKernel::Instance* instance, int width, int height)
{
    if (instance)
        refreshLayer(getAsLayerGroupItem(instance->getGroupIfBound()), width, height);
}

void LayerGroup::refreshAllLayers(int width, int height)
{
    const kr::vector<epKernel::Instance*> children = getChildren(false, false);
    for (epKernel::Instance* child : children) {
        if (LayerGroup* folder = getLayerGroup(child))
            folder->refreshAllLayers(width, height);
        else
            refreshLayer(child, width, height);
    }
    // With no children to refresh, the folder's own image takes the damage, so an emptied folder
    // is still redrawn.
    if (children.empty())
        refreshLayer(this, width, height);
    updateBlendCompositeTree();
}

void LayerGroup::resetDamageTile()
{
    kr::vector<epKernel::Entity*> images;
    getAllMembersOfType(Image::type(), images);
    for (epKernel::Entity* e : images)
        if (Image* image = Image::getAsImage(e))
            image->resetDamageTile();
    for (LayerGroupItem* item : childItems(false))
        item->resetDamageTile();
}

void LayerGroup::setVisibility(bool visible)
{
    // An unchanged value normally ends here. During undo and redo the call goes on, so that guide
    // curves and damage are refreshed even if the flag already matches.
    if (visible == getVisibility() && !undoingRedoing())
        return;
    LayerGroupItem::setVisibility(visible);
    illustrationUpdateGuideCurves(getDocument(), this);
    damageCurrentTile(false);
}

void LayerGroup::updateThumbnail(int width, int height)
{
    Image* output = getOutputImage();
    if (!output)
        return;
    illustrationSetThumbnail(this, imageUtilityCreateThumbnail(output->getWQMImage(true), width, height, 4));
}

kr::TempReference<ilImage> LayerGroup::getPreview(int width, int height) const
{
    Image* output = getOutputImage();
    if (!output)
        return kr::TempReference<ilImage>();
    return imageUtilityCreateThumbnail(output->getWQMImage(true), width, height, 4);
}

// Joins the bounds of the direct children, hidden ones included. A folder with nothing in it
// returns a tile of zero width and height.
ilTile LayerGroup::getBoundaryTile(bool withEffects)
{
    ilTile bounds(0, 0, 0, 0, 0, 1);
    for (LayerGroupItem* item : childItems(false)) {
        const ilTile t = item->getBoundaryTile(withEffects);
        if (t.nx <= 0 || t.ny <= 0)
            continue;
        // The first non-empty tile replaces the start value instead of being joined to it, which
        // keeps the origin out of the result. Tiles spanning x 10 to 30 and 50 to 60 give x 10
        // with width 50, not a tile starting at 0.
        bounds = bounds.nx <= 0 || bounds.ny <= 0 ? t : ilTileUnion(bounds, t);
    }
    return bounds;
}

void LayerGroup::translate(int dx, int dy)
{
    // A lock or a hidden state on the folder or above it blocks the move for the entire subtree.
    if (isLockedInHierarchy(false) || !isVisibleInHierarchy(false))
        return;
    for (LayerGroupItem* item : childItems(false))
        item->translate(dx, dy);
    damageCurrentTile(true);
    modified(eShape, nullptr);
}

void LayerGroup::applyTransform(TransformWarpOperator* op)
{
    if (isLockedInHierarchy(false) || !isVisibleInHierarchy(false))
        return;
    // The full-resolution flag is on only around the forced render and the children's transforms.
    // There is no return in between; one added here would have to reset the flag.
    illustrationSetRenderedAtFullResolution(getDocument(), true);
    forceImmediateRender(false, false);
    for (LayerGroupItem* item : childItems(false))
        item->applyTransform(op);
    illustrationSetRenderedAtFullResolution(getDocument(), false);
    damageCurrentTile(true);
    modified(eShape, nullptr);
}

// Opens the transaction before the children change, then applies the folder's own warp operator to
// them.
void LayerGroup::bakeTransform()
{
    transact(1);
    applyTransform(transformWarpOperatorOf(this));
}

void LayerGroup::transform(const krLinear::AffineMatrix2& m)
{
    for (LayerGroupItem* item : childItems(false))
        item->transform(m);
    // Children have moved, so the optimizer is rebuilt before the whole folder is marked for
    // redrawing.
    rebuildOptimizer(false);
    damageEntireTile();
}

void LayerGroup::crop(const Rect8f& rect)
{
    for (LayerGroupItem* item : childItems(false)) {
        item->crop(rect);
        SymmetryFilterState state;
        // A symmetry origin is moved by the negated corner of the crop rectangle: a crop starting
        // at (100, 50) shifts it by (-100, -50), which keeps it over the same content. Items with
        // no origin set are left alone.
        if (symmetryEffectFilterState(item, state) && state.originSet)
            symmetryEffectFilterMoveOrigin(item, -double(rect.v[0]), -double(rect.v[1]));
    }
    damageCurrentTile(true);
    modified(eShape, nullptr);
}

bool LayerGroup::clear(kr::TempReference<ilWQMImage> mask)
{
    bool all = true;
    // The call stands before the && so that each child is cleared even after one has failed. The
    // result is true only if each succeeded, and also for an empty folder.
    for (LayerGroupItem* item : childItems(false))
        all = item->clear(mask) && all;
    return all;
}

void LayerGroup::applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists)
{
    if (lists.empty())
        return;
    for (LayerGroupItem* item : childItems(false))
        item->applyMaskImage(lists);
}

void LayerGroup::removeSelectionItems(epKernel::OccurrenceRoot* root)
{
    if (!root)
        return;
    for (LayerGroupItem* item : childItems(false))
        item->removeSelectionItems(root);
}

bool LayerGroup::refreshAllLayersSymmetry(bool visibleOnly)
{
    bool any = false;
    // The call comes first for the same reason as in clear: with the operands swapped, children
    // after the first change would not be refreshed.
    for (LayerGroupItem* item : childItems(visibleOnly))
        any = item->refreshSymmetry() || any;
    if (any)
        updateBlendCompositeTree();
    return any;
}

// Only vector layers directly in this folder are refreshed. Nested folders are not entered, and
// the composite tree is left for the caller to update.
bool LayerGroup::refreshAllLayersWithTexture(bool visibleOnly)
{
    bool any = false;
    for (LayerGroupItem* item : childItems(visibleOnly))
        if (Layer* layer = Layer::getAsLayer(item); layer && layer->isVectorLayer())
            any = layer->refreshLayerWithTexture() || any;
    return any;
}

bool LayerGroup::refreshAllLayersEffectLocation(int dx, int dy)
{
    bool any = false;
    // The recursive list already holds the nested items as well as the folders themselves, so each
    // item is asked to shift its effects from this one loop.
    for (epKernel::Instance* child : getChildren(false, true))
        if (LayerGroupItem* item = getLayerGroupItem(child))
            any = item->translateEffectLocation(dx, dy) || any;
    if (any)
        updateBlendCompositeTree();
    return any;
}

// ---- hot item and compositing ----

void LayerGroup::setHotItem(epKernel::Instance* instance, EBuildCache buildCache)
{
    epKernel::Instance* const before = m_hotItem.get();
    const kr::vector<epKernel::Instance*> children = getChildren(false, false);
    // While a transaction is replayed no branch writes m_hotItem here, as the transaction state
    // restores it; nested folders are still visited so that their blends are rebuilt.
    const bool replaying = undoingRedoing();
    if (!instance && !replaying) {
        transact(1);
        m_hotItem = epSupport::WeakReference<epKernel::Instance>(children.empty() ? nullptr : children.front());
    } else if (children.empty() && !replaying) {
        transact(1);
        m_hotItem = epSupport::WeakReference<epKernel::Instance>();
    } else if (instance) {
        epKernel::Group* shown = instance->getGroupIfBound();
        for (epKernel::Instance* child : children) {
            // Matched by shown group, so an instance from elsewhere that shows the same group
            // selects this folder's own child.
            if (child->getGroupIfBound() == shown) {
                if (replaying)
                    continue;
                transact(1);
                m_hotItem = epSupport::WeakReference<epKernel::Instance>(child);
                break;
            }
            LayerGroup* folder = getLayerGroup(child);
            // For an item deeper down, the nested folder becomes hot here and the call descends,
            // so each folder on the path points one step towards the item.
            if (folder && folder->hasItem(getLayerGroupItem(instance))) {
                if (!replaying) {
                    transact(1);
                    m_hotItem = epSupport::WeakReference<epKernel::Instance>(child);
                }
                folder->setHotItem(instance, eBuildNow);
                break;
            }
        }
    }
    if (BlendOperator* blend = getBlendOp()) {
        // Build-on-change compares with the value from the start of the call. A replay counts as a
        // change, because the hot item was not written above and the comparison alone would miss
        // it.
        if (buildCache == eBuildNow || (buildCache == eBuildOnChange && (m_hotItem != before || replaying)))
            blend->rebuildOptimizer();
    }
    modified(eValue, nullptr);
}

// Rebuilds nested folders before this one, so the parent works on children that are up to date.
// Without the flag only this folder's blend is rebuilt.
void LayerGroup::rebuildOptimizer(bool recursive)
{
    if (recursive)
        for (epKernel::Instance* child : getChildren(false, false))
            if (LayerGroup* folder = getLayerGroup(child))
                folder->rebuildOptimizer(true);
    if (BlendOperator* blend = getBlendOp()) {
        blend->rebuildOptimizer();
        modified(eVisibility, nullptr);
    }
}

// Works from this folder downwards and always enters nested folders, unlike rebuildOptimizer,
// which does so only on request.
void LayerGroup::updateBlendCompositeTree()
{
    if (BlendOperator* blend = getBlendOp())
        blend->updateBlendCompositeTree();
    for (epKernel::Instance* child : getChildren(false, false))
        if (LayerGroup* folder = getLayerGroup(child))
            folder->updateBlendCompositeTree();
}

// ---- names ----

bool LayerGroup::resolveName()
{
    // Turns a stored name such as LayerFolder#12 into the base name Folder with the number 12. The
    // marker may stand anywhere in the text, and the first match is used.
    static const krwchar marker[] = u"LayerFolder#";
    const int markerLength = 12;
    const krString::IString& text = getName().str();
    const int n = static_cast<int>(text.length());
    const krwchar* p = text.asWChar();
    // The bound keeps each comparison inside the text, so a name shorter than the marker skips the
    // loop and returns false.
    for (int i = 0; i + markerLength <= n; ++i) {
        int k = 0;
        while (k < markerLength && p[i + k] == marker[k])
            ++k;
        if (k != markerLength)
            continue;
        const int number = static_cast<int>(readLeadingDecimal(p + i + markerLength, n - i - markerLength));
        setName(krString::intern_dynamic(krString::IString("Folder", krString::UTF8Encoding)), number);
        return true;
    }
    return false;
}

// ---- undo and reading ----

void LayerGroup::txnForceToUpdateLayerGroup()
{
    // The transaction is opened first, so there is a state to carry the flag. restore reads it
    // later and then runs the wider refresh.
    transact(1);
    if (auto* state = dynamic_cast<LayerGroupTxnState*>(getTxnState()))
        state->setForceUpdate(true);
}

// Brings the folder's rendering in line after a change. It stops at once if modification is not
// permitted.
void LayerGroup::txnModify()
{
    if (!canDoModification(true))
        return;
    if (BlendOperator* blend = getBlendOp(); blend && !isRootLayerGroup())
        blend->rebuildOptimizer();
    int width = 0, height = 0;
    // The damage covers the canvas, and only when its size can be obtained.
    if (illustrationCanvasSize(*this, width, height))
        refreshLayer(this, width, height);
    auto* state = dynamic_cast<LayerGroupTxnState*>(getTxnStateInCurrentTxn());
    // A forced update also empties the active selection, which could otherwise still refer to
    // items affected by the change.
    if (state && state->getForceUpdate()) {
        if (epKernel::OccurrenceRoot* root = epKernel::Application::instance().getActiveOccurrenceRoot())
            if (epKernel::SelectionSet* set = root->getSelectionSet(); set && !set->isEmpty())
                set->clear();
    }
    LayerGroupItem::txnModify();
}

void LayerGroup::txnDestory()
{
    DCGroup::txnDestroy();
    m_hotItem = epSupport::WeakReference<epKernel::Instance>();
}

// After an instance leaves, the blend is forced to run again and the pre-effect image is cleared,
// so the removed child's pixels do not remain. Other entities need only the base handling.
void LayerGroup::removingEntity(epKernel::Entity* entity)
{
    DCGroup::removingEntity(entity);
    if (!entity || !entity->isInstance())
        return;
    if (BlendOperator* blend = getBlendOp())
        blend->forceModification();
    if (Image* image = getLayerGroupImg())
        image->clearImage();
    // Not done in a replay, where the transaction state puts the hot item back itself.
    if (entity == m_hotItem.get() && !undoingRedoing())
        m_hotItem = epSupport::WeakReference<epKernel::Instance>();
}

void LayerGroup::txnRemoveEntity(epKernel::Entity* entity)
{
    epKernel::Group::txnRemoveEntity(entity);
    if (entity && entity->isInstance())
        if (Image* image = getLayerGroupImg())
            image->clearImage();
}

// Only notes that an old revision was read. The roles are changed in postRestore, once the base
// class has restored the members and the blend can be looked up.
void LayerGroup::migrate(int revision)
{
    if (revision < 2)
        m_migrateBlendOp = true;
}

void LayerGroup::postRestore()
{
    DCGroup::postRestore();
    if (m_migrateBlendOp && getBlendOp())
        migrateBlendRoles();
    m_migrateBlendOp = false;
}

// Gives old blend edges the current role names, keeping index and compute flag. An edge is
// recorded at both of its ends, so the blend's node and the neighbour's node are changed together.
// Expects the blend to exist, which postRestore checks.
void LayerGroup::migrateBlendRoles()
{
    BlendOperator* blend = getBlendOp();
    epDC::DCNodeInfo* node = getInfo(blend);
    if (!node)
        return;
    const krString::ConstantCString oldInput = krString::intern("RoleBlend_InputLayer");
    const krString::ConstantCString oldOutput = krString::intern("RoleBlend_Output");
    // A copy of the edge list, because the loop adds and removes edges on the same node.
    const epDC::DCNodeInfo::EdgeList preds = *node->getPredecessors();
    for (const epDC::DCEdge& e : preds) {
        if (e.first.getName() != oldInput)
            continue;
        epKernel::Entity* entity = getEntity(epKernel::EntityKey(e.second));
        epDC::DCNodeInfo* other = entity ? getInfo(entity) : nullptr;
        if (!other)
            continue;
        const epDC::Role role(names::roleInputImage(), e.first.getIndex(), e.first.getCompute());
        node->removePredecessor(e.first, entity);
        node->addPredecessor(role, entity);
        other->removeSuccessor(e.first, blend);
        other->addSuccessor(role, blend);
        other->rebuildSuccMap();
    }
    // The neighbours' maps are rebuilt inside the loop, while the blend's own map is rebuilt once
    // after its edges are finished.
    node->rebuildPredMap();
    // The same steps for outgoing edges, with predecessor and successor swapped.
    const epDC::DCNodeInfo::EdgeList succs = *node->getSuccessors();
    for (const epDC::DCEdge& e : succs) {
        if (e.first.getName() != oldOutput)
            continue;
        epKernel::Entity* entity = getEntity(epKernel::EntityKey(e.second));
        epDC::DCNodeInfo* other = entity ? getInfo(entity) : nullptr;
        if (!other)
            continue;
        const epDC::Role role(names::roleOutputImage(), e.first.getIndex(), e.first.getCompute());
        node->removeSuccessor(e.first, entity);
        node->addSuccessor(role, entity);
        other->removePredecessor(e.first, blend);
        other->addPredecessor(role, blend);
        other->rebuildPredMap();
    }
    node->rebuildSuccMap();
    nodeGraphChanged();
}

void LayerGroup::doPostRestoreUpdate()
{
    // The base update comes first; then the optimizer is rebuilt from the restored children and
    // the whole folder is marked for redrawing.
    LayerGroupItem::doPostRestoreUpdate();
    rebuildOptimizer(false);
    damageEntireTile();
}

void LayerGroup::deepCopy(epKernel::CloneContext& context)
{
    const auto* source = dynamic_cast<const LayerGroup*>(context.getSource());
    if (source) {
        m_layerGroupName = source->m_layerGroupName;
        m_layerGroupBlend = source->m_layerGroupBlend;
    }
    // The context re-points the slot while the members are copied.
    epKernel::Entity* hotCopy = nullptr;
    // The hot item's id is registered before the members are copied, so the context can write the
    // address of the copy into the local slot. The slot has to stay in scope until the base copy
    // returns.
    if (source && source->getHotItem())
        context.addEntityPointerUsage(source->getHotItem()->getId(), &hotCopy);
    LayerGroupItem::deepCopy(context);
    // Read only after the base copy has filled the slot. If the hot item was not copied, the slot
    // is still null and the new folder starts without one.
    if (source && source->getHotItem())
        m_hotItem = epSupport::WeakReference<epKernel::Instance>(dynamic_cast<epKernel::Instance*>(hotCopy));
}

// Copies the folder without calling createOperatorChain, since the blend and images arrive as
// copied members and a second set would clash with their names. An owner group that does not allow
// the type yields a null reference.
kr::Reference<epKernel::Entity> LayerGroup::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<LayerGroup> copy(new LayerGroup());
    // Transactions are off while the copy is filled, so building it is not recorded as edits, and
    // on again before the new entity is announced.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

}  // namespace epIllustration
