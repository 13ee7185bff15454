/*
 * Keeps the state a whole page shares: which layers are selected and which one is active, the
 * selection masks, the canvas, the background and mask folder instances, and the stack of in-place
 * activations. Children such as the canvas and the masks are found by interned name, so each must
 * be named before its getter can find it. Setters call transact() before they change a member, so
 * the undo state holds the old value; restore() swaps values back and txnModify() tells listeners.
 * Selection edits pass through modifySelection(), and the public callers then refresh hot paths,
 * the symmetry mask and the selection signal. The page image functions lay the rendered layers
 * over a ground colour and cut the result to the canvas.
 */
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/PageMaskOperators.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Built on first use, so it does not depend on the order in which static objects start. It stays
// null until registerType() fills it.
kr::Reference<epKernel::EntityType>& rootTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// While undo or redo replays, the code here holds back edits of its own, such as clearing the mask
// or picking a fallback layer, because the recorded states bring those values back.
bool replaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

// Looks the member up on each call instead of keeping a pointer, so the answer stays right after
// members are added, removed or restored. Null when the name is not there.
epKernel::Entity* child(const epKernel::Group* group, const krString::ConstantCString& name)
{
    return group->getEntity(epKernel::EntityKey(memberKeyName(name)));
}

bool contains(const kr::vector<epKernel::Instance*>& list, const epKernel::Instance* instance)
{
    for (epKernel::Instance* i : list)
        if (i == instance)
            return true;
    return false;
}

template <class T>
T* named(kr::Reference<T> made, const krString::ConstantCString& name)
{
    // The reference passed in ends with the call, so the raw pointer returned counts on the group
    // that was given to create() to keep the object. A failed create passes through as null.
    if (!made.isNull())
        made->setName(memberKeyName(name), -1);
    return made.get();
}

}  // namespace

// Ties the stored member names to fields, one block for each revision of the format. Fields are
// given by byte offset, so a change of their type has to be matched here.
struct RootLayerGroupSchema {
    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // All four old counter names point at this one offset. Their values overwrite each other
        // when an old document is read; the names are registered as obsolete and keep such
        // documents readable.
        const int64_t counter = int64_t(offsetof(RootLayerGroup, m_obsoleteCounter));
        const int64_t location = int64_t(offsetof(RootLayerGroup, m_location));
#pragma GCC diagnostic pop
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
        for (const char* name : {"m_obsLayerFolderDisplayCounter", "m_obsPaintLayerDisplayCounter",
                                 "m_obsVectorLayerDisplayCounter", "m_obsUnderlayLayerDisplayCounter"})
            r1->addExplicitMemDesc(name, "Int", counter, -1, epKernel::kMemberPersistent | epKernel::kMemberObsolete);
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t, true);
        r2->addExplicitMemDesc("m_originalLocation", "LPoint2", location, -1, flags);
        // Of the three schemas this is the one marked as written; the two above are read only. It
        // stores the location under the same name, type and offset as revision 2, so both load
        // into the same field.
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        r3->addExplicitMemDesc("m_originalLocation", "LPoint2", location, -1, flags);
    }
};

// ---- undo state ----

kr::Reference<epKernel::ITxnState> RootLayerGroup::RootLayerGroupTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new RootLayerGroupTxnState());
}

RootLayerGroup::RootLayerGroupTxnState::~RootLayerGroupTxnState() = default;

// Copies the root's selection state into this undo state. The base goes first, and if it fails
// nothing of the root is copied.
bool RootLayerGroup::RootLayerGroupTxnState::cache(void* object, ETxnStateType type)
{
    if (!LayerGroupTxnState::cache(object, type))
        return false;
    // The void pointer is taken as the address of the TransactedObject base, so it has to go back
    // through that type. A direct cast to RootLayerGroup could give a wrong address if the base
    // does not sit at the start of the object.
    auto* root = static_cast<RootLayerGroup*>(static_cast<epKernel::TransactedObject*>(object));
    m_active = root->m_active.get();
    m_selected = root->m_selected;
    m_inPlace = root->m_inPlace;
    m_location = root->m_location;
    return true;
}

// Exchanges the recorded values with the root's present ones instead of just copying them.
// Afterwards this state holds what was undone, so the same object can serve the opposite step.
bool RootLayerGroup::RootLayerGroupTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    auto* root = static_cast<RootLayerGroup*>(static_cast<epKernel::TransactedObject*>(object));
    // Nothing is to be put back here, but a recorded change of the screen dimensions still has to
    // reach the document, and txnModify() is the way there.
    if (!epKernel::needRestoreTxnState(status, type)) {
        if (m_screenspaceChanged)
            root->txnModify();
        return true;
    }
    // The base restore may add or take away members. Counting before and after shows this even
    // when the selection stays the same.
    const int before = root->getNumMembers();
    const bool result = LayerGroupTxnState::restore(object, status, type);
    const int after = root->getNumMembers();
    epKernel::Instance* const previousActive = root->m_active.get();
    const kr::vector<epKernel::Instance*> previousSelected = root->m_selected;
    epKernel::Instance* restored = m_active;
    m_active = previousActive;
    root->m_active = epSupport::WeakReference<epKernel::Instance>(restored);
    std::swap(m_location, root->m_location);
    std::swap(m_selected, root->m_selected);
    std::swap(m_inPlace, root->m_inPlace);
    // The list was just swapped, so the destruction signals must move to the instances that are
    // selected now. Without this, one of them could die and leave a dangling pointer in the list.
    root->watchSelection();
    // Compares active layer, selection, member count and the screen flag. An undo that moves just
    // the location leaves all of these equal, so no notice is sent from here.
    const bool same = restored == previousActive && previousSelected == root->m_selected && before == after &&
                      !m_screenspaceChanged;
    if (!same)
        root->txnModify();
    return result;
}

// ---- construction and type ----

RootLayerGroup::RootLayerGroup()
{
    // The clients are small receivers for the canvas and destruction signals that pass each call
    // on to their owner, so the owner is set before anything can be connected.
    m_canvasClient.owner = this;
    m_selectionClient.owner = this;
    // Both constructors name this class's own state. With the base's state alone, undo would lose
    // the active layer, the selection, the in-place stack and the location.
    defineTxnStateCreator(&RootLayerGroupTxnState::create);
}

RootLayerGroup::RootLayerGroup(epKernel::IPFContext& context) : LayerGroup(context)
{
    m_canvasClient.owner = this;
    m_selectionClient.owner = this;
    defineTxnStateCreator(&RootLayerGroupTxnState::create);
}

RootLayerGroup::~RootLayerGroup()
{
    m_clipboard.release();
    // The canvas could outlive this root if someone else holds it. Disconnecting keeps its signals
    // from reaching a destroyed receiver.
    connectCanvasSignals(false);
    // Emptied before watchSelection(), which then disconnects the old instances and connects none.
    m_selected.clear();
    watchSelection();
    m_inPlace.clear();
    m_active = epSupport::WeakReference<epKernel::Instance>();
}

bool RootLayerGroup::registerType(epKernel::AddIn* addIn)
{
    initBackgroundLayerDisplayName();
    static epKernel::SummaryCreator<RootLayerGroup> creator;
    kr::Reference<epKernel::EntityType> made(epKernel::GroupType::create(
                                                 "epIllustration::RootLayerGroup", addIn, "epIllustration::LayerGroup",
                                                 &creator)
                                                 .get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // When the registry refuses a second registration, the type already held stays in use. A
    // refusal with none held still keeps the new type and adds its schemas, so type() can return
    // it, but the result is false.
    if (!registered && !rootTypeRef().isNull())
        return false;
    rootTypeRef() = made;
    RootLayerGroupSchema::add(made.get());
    return registered;
}

const epKernel::EntityType& RootLayerGroup::type()
{
    // Before registration the folder type stands in, so a reference can be returned at any time.
    return rootTypeRef().isNull() ? LayerGroup::type() : *rootTypeRef();
}

const epKernel::EntityType& RootLayerGroup::getType() const { return type(); }

RootLayerGroup* RootLayerGroup::getAsRootLayerGroup(epKernel::Entity* entity)
{
    return dynamic_cast<RootLayerGroup*>(entity);
}

kr::Reference<RootLayerGroup> RootLayerGroup::create(Illustration* document, int flags)
{
    // A refusal by the document gives null before anything is built. Without a document there is
    // no check, no root flag and no illustrationInit(); createEntity() takes that path.
    if (document && !document->isAllowed(type()))
        return kr::Reference<RootLayerGroup>();
    kr::Reference<RootLayerGroup> made(new RootLayerGroup());
    if (document) {
        made->setIsRootGroup(true);
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    }
    // Bit 2 turns on undo tracking for the root. The children made below are given 6, which
    // contains that bit whatever the caller passed.
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->createOperatorChain(nullptr);
    made->createSelectionEntities();
    made->createCanvas();
    if (document)
        document->illustrationInit(made.get());
    return made;
}

kr::Reference<epKernel::Entity> RootLayerGroup::createEntity(epKernel::Group*, int flags)
{
    // The owner is not used: the root is made without a document and is not added to any group
    // here.
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

void RootLayerGroup::createSelectionEntities()
{
    MaskImage* mask = named(MaskImage::create(this, 6), names::maskImage());
    if (mask) {
        mask->setNumChannel(1);
        // Of the masks made here, this one alone is told to store its pixels with the document.
        // The others keep their default.
        mask->setNeedPersistWQMImage(true);
    }
    if (MaskImage* addOn = named(MaskImage::create(this, 6), names::addOnMaskImage()))
        addOn->setNumChannel(1);
    if (MaskImage* composite = named(MaskImage::create(this, 6), names::compositeMaskImage()))
        composite->setNumChannel(1);
    named(LineSegments::create(this, 6), names::maskLineSegments());
    // The two operators are given nothing but the root, so the mask images and the line segments
    // are made and named ahead of them.
    createMaskToLineSegmentOperator(this);
    createAddOnMaskOperator(this);
    if (MaskImage* transient = named(MaskImage::create(this, 6), names::transientMaskImage()))
        transient->setNumChannel(1);
}

// ---- fixed children ----

MaskImage* RootLayerGroup::getMask() const { return MaskImage::getAsMaskImage(child(this, names::maskImage())); }

MaskImage* RootLayerGroup::getAddOnMask() const
{
    return MaskImage::getAsMaskImage(child(this, names::addOnMaskImage()));
}

MaskImage* RootLayerGroup::getCompositeMask() const
{
    return MaskImage::getAsMaskImage(child(this, names::compositeMaskImage()));
}

LineSegments* RootLayerGroup::getMaskLineSegments() const
{
    return LineSegments::getAsLineSegments(child(this, names::maskLineSegments()));
}

MaskImage* RootLayerGroup::getTransientMask() const
{
    return MaskImage::getAsMaskImage(child(this, names::transientMaskImage()));
}

void RootLayerGroup::setAddOnMask(kr::TempReference<ilWQMImage> image)
{
    // Does nothing on a root that has no add-on mask yet. A null image means clear, any other
    // image replaces the pixels held.
    MaskImage* addOn = getAddOnMask();
    if (!addOn)
        return;
    if (!image.isNull()) {
        addOn->setWQMImage(image, false);
        return;
    }
    // The pixels may be another's (the symmetry filter keeps the mask it
    // handed in): clearing takes an empty image, it does not zero theirs.
    kr::TempReference<ilWQMImage> held = addOn->getWQMImage(false);
    if (held.isNull())
        return;
    // Read before the image is replaced, since the new empty one no longer knows where the old
    // mask lay. The damage then covers that area, so it is drawn again without the mask.
    const ilTile bounds = held->getBounds();
    addOn->setWQMImage(addOn->createWQMImage(), false);
    addOn->addDamageTile(ilTileManager(bounds));
}

// ---- page images ----

void RootLayerGroup::layVisibleLayersOver(PaintOps& painter, bool withPaper)
{
    Canvas* canvas = getCanvas();
    kr::Reference<Image> rendered = Image::create(nullptr, 6);
    // Without a canvas there is no size to draw at, so the painter's ground is left as it was.
    if (!canvas || rendered.isNull())
        return;
    const int w = canvas->getSizeX();
    const int h = canvas->getSizeY();
    kr::TempReference<ilWQMImage> layers = rendered->getWQMImage(false);
    // The render has to finish at full resolution before the copy below, or the page image could
    // pick up tiles that are not yet drawn.
    forceImmediateFullResolutionRender(layers);
    if (!layers.isNull()) {
        // Source-over for colours already multiplied by their alpha: result = source + ground * (1
        // - alpha). A source value of 64 with alpha 128 over a white 255 gives 64 + 127 = 191.
        painter.blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        painter.rect_copy(0, 0, w, h, kr::TempReference<ilImage>(layers.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
    // Texture is used when the caller asks for paper, the paper is visible and its texture type is
    // not 0. If one of these fails, the layers stay as they were laid.
    BackgroundLayer* paper = withPaper ? getBackgroundLayer() : nullptr;
    const bool paperShown = paper && paper->getVisibility();
    Image* texture = paperShown && paper->getTextureType() != 0 ? paper->getBackgroundTexture() : nullptr;
    kr::TempReference<ilWQMImage> grain = texture ? texture->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!grain.isNull()) {
        // Drawn after the layers, so the grain acts on the paint as well as on the paper below it.
        painter.blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
        painter.rect_copy(0, 0, w, h, kr::TempReference<ilImage>(grain.get()), 0, 0, nullptr, 1.0f, 1.0f);
    }
}

uint32_t RootLayerGroup::paperColour() const
{
    BackgroundLayer* paper = getBackgroundLayer();
    // A missing or hidden paper gives 0, whose alpha is 0 too, so the page image keeps a
    // transparent ground.
    return paper && paper->getVisibility() ? paper->getBackgroundColorWithAlpha() : 0u;
}

namespace {

// The visible layers laid over a ground of one colour, at canvas size.
kr::Reference<Image> visibleLayersOver(RootLayerGroup& root, Canvas& canvas, uint32_t colour)
{
    // The ground is one pixel value of four 8-bit channels taken from the colour. The tile given
    // to copyImageFrom() below sets the size of the result.
    kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &colour)));
    const int w = canvas.getSizeX();
    const int h = canvas.getSizeY();
    {
        // The inner block drops the painter before the composite is read, so nothing still holds
        // it open for drawing.
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
        root.layVisibleLayersOver(*painter, true);
    }
    kr::Reference<Image> result = Image::create(nullptr, 6);
    if (!result.isNull())
        result->copyImageFrom(kr::TempReference<ilWQMImage>(composite.get()), ilTile(0, 0, 0, w, h, 1), 0, 0);
    return result;
}

}  // namespace

kr::Reference<Image> RootLayerGroup::getCompositedVisibleLayers()
{
    Canvas* canvas = getCanvas();
    // Paper that is missing or hidden leaves the ground transparent. The result is null without a
    // canvas.
    return canvas ? visibleLayersOver(*this, *canvas, paperColour()) : kr::Reference<Image>();
}

kr::Reference<Image> RootLayerGroup::getFlatPicture()
{
    Canvas* canvas = getCanvas();
    if (!canvas)
        return kr::Reference<Image>();
    // Differs from getCompositedVisibleLayers() when the page has no background instance: the
    // ground is then opaque white. A background that exists but is hidden still gives a
    // transparent ground.
    return visibleLayersOver(*this, *canvas, getBackgroundInstance() ? paperColour() : 0xFFFFFFFFu);
}

kr::Reference<Image> RootLayerGroup::getActive(bool applySelectionMask)
{
    kr::Reference<Image> result = Image::create(nullptr, 6);
    Layer* layer = Layer::getLayer(getActiveLayer());
    Image* output = layer ? layer->getOutputImage() : nullptr;
    kr::TempReference<ilWQMImage> pixels = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // An active item without pixels, or one that is not a layer, such as a folder, gives an empty
    // image. Null comes back only when the image itself could not be made.
    if (result.isNull() || pixels.isNull())
        return result;
    const ilTile bounds = pixels->getBounds();
    // Seeded, so the layer's pages are shared until the mask writes them.
    kr::TempReference<ilSmartImage> copy(new ilSmartImage(pixels.get(), 0, 0, 0, -1));
    MaskImage* mask = applySelectionMask ? getMask() : nullptr;
    kr::TempReference<ilWQMImage> selection = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (!selection.isNull()) {
        const ilTile selected = selection->getBounds();
        // An empty mask means that nothing is selected, and then the whole layer is copied.
        // Applying it would wipe the copy.
        if (selected.nx > 0 && selected.ny > 0 && selected.nz > 0) {
            // Keeps what is selected (255) and drops the rest.
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(copy.get()), 1));
            // The copy is multiplied by the mask's alpha and the mask's own colour adds nothing.
            // With a mask value of 128, a pixel value of 200 becomes about 100, so soft selection
            // edges stay soft.
            painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
            painter->rect_copy(bounds.x, bounds.y, bounds.nx, bounds.ny, kr::TempReference<ilImage>(selection.get()),
                               bounds.x, bounds.y, nullptr, 1.0f, 1.0f);
        }
    }
    // Written back at the layer's own offset, so the pixels keep their place on the page and do
    // not move to the corner.
    result->copyImageFrom(kr::TempReference<ilWQMImage>(copy.get()), bounds, bounds.x, bounds.y);
    return result;
}

MaskImage* RootLayerGroup::getTransientMask(EMaskMode mode, const krString::IString& textureName)
{
    MaskImage* transient = getTransientMask();
    // create() makes this mask, but a root without one gets it here on first use.
    if (!transient) {
        transient = named(MaskImage::create(this, 6), names::transientMaskImage());
        if (!transient)
            return nullptr;
        transient->setNumChannel(1);
    }
    kr::TempReference<ilWQMImage> built = maskBuilderGetMask(this, mode, textureName);
    if (built.isNull()) {
        // Null tells the caller that no mask came out of this mode. The old pixels go too, so a
        // later getTransientMask() does not show the mask of an earlier call.
        transient->clearImage();
        return nullptr;
    }
    transient->setWQMImage(built, false);
    return transient;
}

kr::TempReference<ilWQMImage> rootLayerGroupCompositedVisibleLayers(epKernel::Group* root)
{
    RootLayerGroup* page = RootLayerGroup::getAsRootLayerGroup(root);
    // A group that is not a root, or a root without a canvas, gives a null image and no failure.
    kr::Reference<Image> image = page ? page->getCompositedVisibleLayers() : kr::Reference<Image>();
    return image.isNull() ? kr::TempReference<ilWQMImage>() : image->getWQMImage(false);
}

bool RootLayerGroup::loadStoredPixels(krString::IString& damagedLayer, bool* shortOfMemory)
{
    // Cleared first, so the caller's flag speaks for this call alone.
    if (shortOfMemory)
        *shortOfMemory = false;
    // Each layer's last pages expand while the next layer is read.
    StoredPixelsReadScope scope;
    std::vector<LayerGroupItem*> read;
    // A layer whose pages, expanded after its read, were damaged or found
    // no memory.
    auto carriedFailed = [&]() {
        bool noMemory = false;
        const int at = scope.failedAt(noMemory);
        if (at < 0)
            return false;
        // The scope reports a position, and reading() below was given the same positions as this
        // list. That is how a late failure still finds the name of its own layer and not of the
        // one being read.
        damagedLayer = read[size_t(at)]->getDisplayName();
        if (shortOfMemory)
            *shortOfMemory = noMemory;
        return true;
    };
    for (epKernel::Instance* instance : getChildren(false, true)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        Image* image = nullptr;
        // Paint layers and object layers are the ones with an image to load. Other items, such as
        // folders, leave the pointer null and are skipped.
        if (PaintLayer* paint = PaintLayer::getAsPaintLayer(item))
            image = paint->getPaintImg();
        else if (ObjectLayer* object = ObjectLayer::getAsObjectLayer(item))
            image = object->getRasterizedImg();
        if (!image)
            continue;
        // The size before push_back() is the index this item is about to get. Announcing it after
        // the push would shift each failure by one layer.
        scope.reading(int(read.size()));
        read.push_back(item);
        const bool loaded = image->loadStoredPixels(shortOfMemory);
        // A layer before this one may have failed first.
        if (!loaded)
            scope.settle();
        // Checked before this layer's own result, so the earlier failure is the one named. If
        // layer B's pages turn out damaged while layer C is read and C fails as well, B is
        // reported.
        if (carriedFailed())
            return false;
        if (!loaded) {
            damagedLayer = item->getDisplayName();
            return false;
        }
    }
    // The last layer has no later read to expand behind, so its pages are waited for here before
    // success can be told.
    scope.settle();
    return !carriedFailed();
}

epKernel::Instance* RootLayerGroup::getFrisketInstance() const
{
    return getInstance(epKernel::EntityKey(memberKeyName(names::frisketLayerGroup())));
}

MaskImage* RootLayerGroup::getCompositeFrisket() const
{
    FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(getFrisketInstance());
    // Null on a page that has no mask folder; the callers of such getters have to expect this.
    return frisket ? frisket->getCompositedFrisket() : nullptr;
}

Canvas* RootLayerGroup::getCanvas() const
{
    // Found by name once and then kept, with its signals connected at the same time. If there is
    // no canvas yet, nothing is kept or connected and the next call looks again.
    if (!m_canvas) {
        m_canvas = Canvas::getAsCanvas(child(this, names::canvasSize()));
        connectCanvasSignals(true);
    }
    return m_canvas;
}

Canvas* RootLayerGroup::createCanvas()
{
    // getCanvas() searches by name, so the naming has to come first. That search is also what
    // connects the signals.
    named(Canvas::create(this, 6), names::canvasSize());
    return getCanvas();
}

void RootLayerGroup::connectCanvasSignals(bool connect) const
{
    if (!m_canvas)
        return;
    const epSupport::ReferenceCount* counted = m_canvas;
    if (connect) {
        counted->destructionSignal.connect(&m_canvasClient, &CanvasClient::deleted);
        m_canvas->changeSignal().connect(&m_canvasClient, &CanvasClient::dirty);
    } else {
        counted->destructionSignal.disconnect(&m_canvasClient);
        m_canvas->changeSignal().disconnect(&m_canvasClient);
        // Forgetting the pointer belongs to disconnecting: the next getCanvas() then searches
        // again and connects to whatever canvas is there.
        m_canvas = nullptr;
    }
}

void RootLayerGroup::onCanvasDeleted(const epSupport::ReferenceCount* object)
{
    // Signals from any object but the kept canvas are ignored. For the kept one the pointer is
    // dropped, as getCanvas() would otherwise hand out a destroyed object.
    if (m_canvas && static_cast<const epSupport::ReferenceCount*>(m_canvas) == object)
        connectCanvasSignals(false);
}

void RootLayerGroup::onCanvasDirty()
{
    Canvas* canvas = getCanvas();
    if (!canvas)
        return;
    // Just a component reports its new size, and just when the size is what changed in the canvas.
    if (isComponent() && canvas->isSizeChanged())
        sendComponentSizeChanged();
    const krLinear::Point2 offset = canvas->getLocationOffset();
    // Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2. An offset such as 0.6 gives 0, moves
    // nothing and is not reset, so it stays in the canvas until it makes up a whole pixel.
    const int dx = static_cast<int>(std::trunc(offset[0]));
    const int dy = static_cast<int>(std::trunc(offset[1]));
    if (dx != 0 || dy != 0) {
        refreshAllLayersEffectLocation(dx, dy);
        canvas->resetLocationOffset();
    }
    // A selection drawn for the old canvas is dropped after an edit. In undo or redo it is left
    // alone, because clearing it would be a new edit in the middle of the replay.
    if (!replaying())
        if (MaskImage* mask = getMask(); mask && !mask->isEmpty())
            mask->clear();
    if (BackgroundLayer* background = getBackgroundLayer())
        background->refreshTextureImg();
}

epKernel::Instance* RootLayerGroup::getBackgroundInstance() const
{
    return getInstance(epKernel::EntityKey(memberKeyName(names::backgroundInstance())));
}

BackgroundLayer* RootLayerGroup::getBackgroundLayer() const
{
    return BackgroundLayer::getBackgroundLayer(getBackgroundInstance());
}

int RootLayerGroup::getOrderValueWithBackgroundLayer(epKernel::Instance* instance) const
{
    // The background takes place 0 below all layers, so the others move up by one: a layer with
    // order value 0 gives 1. A null instance is not mistaken for a missing background.
    if (instance && instance == getBackgroundInstance())
        return 0;
    return getOrderValue(instance) + 1;
}

epKernel::Instance* RootLayerGroup::createBackgroundLayer()
{
    kr::Reference<BackgroundLayer> layer = BackgroundLayer::create(getDocument(), 2);
    if (layer.isNull())
        return nullptr;
    // The layer is made in the document, and the page shows it through this instance.
    // getBackgroundInstance() finds it by the name set below, so an unnamed instance would not
    // count as the background.
    kr::Reference<LayerGroupItemInstance> instance = LayerGroupItemInstance::create(this, 6);
    if (instance.isNull())
        return nullptr;
    instance->setGroup(layer.get());
    instance->setName(memberKeyName(names::backgroundInstance()), -1);
    layer->setDisplayName(backgroundLayerDisplayName(), 0, true);
    return instance.get();
}

epKernel::Instance* RootLayerGroup::createDefaultLayers(bool paint, bool vector)
{
    // A mask folder that is already there is kept, so a second call adds no other one.
    if (!getFrisketInstance()) {
        // The mask folder is shown through a member instance of the root
        // that is no blend input: it composites into the page's mask, not
        // into the page.
        kr::Reference<FrisketLayerGroup> frisket = FrisketLayerGroup::create(getDocument(), 2);
        if (!frisket.isNull()) {
            kr::Reference<LayerGroupItemInstance> shown = LayerGroupItemInstance::create(this, 6);
            if (!shown.isNull()) {
                shown->setGroup(frisket.get());
                shown->setName(memberKeyName(names::frisketLayerGroup()), -1);
            }
        }
    }
    epKernel::Instance* result = createBackgroundLayer();
    // The result moves on with each layer made, so the vector layer wins over the paint layer and
    // that one over the background. A layer that could not be made leaves the earlier choice in
    // place.
    if (paint)
        if (epKernel::Instance* made = createPaintLayer(-1, eChannelModeColor))
            result = made;
    if (vector)
        if (epKernel::Instance* made = createVectorLayer(-1, eChannelModeColor))
            result = made;
    setSelectedLayer(result, true, eSetReplace, eBuildNow);
    return result;
}

epKernel::Instance* RootLayerGroup::cloneDefaultLayers(RootLayerGroup* source)
{
    if (!source)
        return nullptr;
    epKernel::Instance* made = nullptr;
    // Of the source's layers just the background is copied. That copy is the return value, which
    // is null when the source has no background.
    if (epKernel::Instance* background = source->getBackgroundInstance()) {
        epKernel::CloneContext context = epKernel::CloneContext::cloneInstance(background, this, nullptr);
        // Keeps the copy from being given a new display name on its way into this page.
        context.setAllowChangeDisplayName(false);
        made = dynamic_cast<epKernel::Instance*>(background->clone(context).get());
    }
    Canvas* from = source->getCanvas();
    // A source without a canvas has no values to take over. This root still looks up its own,
    // which connects the signals.
    if (!from) {
        getCanvas();
        return made;
    }
    // create() gave this root its "Canvas_Size" already; a cloned second one
    // would share the name and neither would be found, so the root's own
    // canvas takes the source's values instead.
    if (Canvas* own = getCanvas()) {
        own->setEnableLockAspectRatio(from->getEnableLockAspectRatio());
        own->setAspectRatio(from->getAspectRatio());
        own->setResolution(from->getResolution());
        own->setSize(from->getSizeX(), from->getSizeY());
        return made;
    }
    // Reached when this root has no canvas of its own, so a cloned one can take the name without a
    // clash.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(from, this, nullptr);
    named(from->clone(context), names::canvasSize());
    getCanvas();
    return made;
}

void RootLayerGroup::setLocation(const krLinear::Point2& location)
{
    // A location equal within the tolerance opens no undo step.
    if (krLinear::equivalent(location, m_location, krLinear::epsilonTol))
        return;
    // Must come before the assignment: the state made here records the old location, and after the
    // assignment the old value would be lost to undo.
    transact(1);
    m_location = location;
}

void RootLayerGroup::sendComponentSizeChanged()
{
    if (m_componentSizeSignal.isConnected())
        m_componentSizeSignal.emit();
}

void RootLayerGroup::buildCache() { rebuildOptimizer(true); }

krString::IString RootLayerGroup::generateLayerDisplayName(epKernel::Instance* instance) const
{
    // Layers and folders give their own base name. Any other instance, or null, gives an empty
    // string.
    if (Layer* layer = Layer::getLayer(instance))
        return layer->getDisplayBaseName();
    if (LayerGroup* folder = LayerGroup::getLayerGroup(instance))
        return folder->getDisplayBaseName();
    return krString::IString();
}

// ---- in-place activation ----

void RootLayerGroup::enterInPlaceActivation(epKernel::Instance* instance, epKernel::OccurrenceRoot* root)
{
    // Sent before the push, with false for entering, so listeners still find the stack as it was.
    // Leaving works the other way round and signals after the pop.
    if (m_inPlaceSignal.isConnected())
        m_inPlaceSignal.emit(false, instance, root);
    transact(1);
    m_inPlace.push_back(instance);
}

epKernel::Instance* RootLayerGroup::exitInPlaceActivation(epKernel::OccurrenceRoot* root)
{
    epKernel::Instance* popped = nullptr;
    // Leaving with nothing entered opens no undo step and returns null, though the signal below is
    // still sent.
    if (!m_inPlace.empty()) {
        transact(1);
        popped = m_inPlace.back();
        m_inPlace.pop_back();
    }
    // The signal carries the instance one is now inside, not the one that was left. With A and
    // then B entered, the first exit returns B and signals A, the second returns A and signals
    // null.
    epKernel::Instance* innermost = m_inPlace.empty() ? nullptr : m_inPlace.back();
    if (m_inPlaceSignal.isConnected())
        m_inPlaceSignal.emit(true, innermost, root);
    return popped;
}

// ---- kernel and folder overrides ----

RootLayerGroup::RootLayerGroupTxnState* RootLayerGroup::lastBulletinState() const
{
    return dynamic_cast<RootLayerGroupTxnState*>(getTxnState());
}

namespace {

epKernel::OccurrenceRoot* firstOccurrenceRoot(epKernel::Instance* instance)
{
    // An instance that is not on view has no occurrence and so no root. The first occurrence
    // decides when there are several.
    if (!instance)
        return nullptr;
    kr::vector<epKernel::Occurrence*> occurrences;
    if (instance->getOccurrences(occurrences) == 0 || occurrences.empty())
        return nullptr;
    return occurrences.front()->getOccurrenceRoot();
}

}  // namespace

void RootLayerGroup::txnModify()
{
    // Two ways lead through here. When changes are allowed, the paths are rebuilt and the
    // selection is announced; otherwise just the in-place stack is compared and its signals are
    // sent.
    if (canDoModification(true)) {
        // A root that nobody holds is being built or taken down, and listeners should not be
        // handed a pointer to it.
        if (refs() > 0) {
            // Goes out before the paths are updated and m_selectSignal after, so listeners can
            // react on either side of the change.
            m_preselectSignal.emit(this);
            updateSelectedPaths(eBuildNow);
            getCanvas();
            epKernel::TransactionManager* manager = getActiveTxnMgr();
            // No selection signal while a transaction is being aborted. The paths above and the
            // mask folder's blend below are still brought up to date.
            if (!(manager && manager->isDuringAborting()))
                m_selectSignal.emit(this);
            if (FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(getFrisketInstance()))
                if (BlendOperator* blend = frisket->getBlendOp())
                    blend->rebuildOptimizer();
            LayerGroup::txnModify();
        }
        // The flag set by setScreenspaceDimensions() is acted on here, whether or not the root is
        // held, so that the document works out its view again.
        if (RootLayerGroupTxnState* state = dynamic_cast<RootLayerGroupTxnState*>(getTxnStateInCurrentTxn()))
            if (state->getScreenspaceChanged())
                if (Illustration* document = Illustration::getAsIllustration(getDocument()))
                    document->forceUpdateScreenspaceDimensions();
        return;
    }
    if (refs() == 0)
        return;
    auto* state = dynamic_cast<RootLayerGroupTxnState*>(getTxnStateInCurrentTxn());
    if (!state)
        return;
    // Starts as the present stack and loses one entry for each equal one in the recorded stack.
    // What remains was entered, and what the record has in addition was left.
    kr::vector<epKernel::Instance*> entered = m_inPlace;
    kr::vector<epKernel::Instance*> left;
    // With the present stack A, B and the record A, B remains as entered. With the present stack A
    // and the record A, B, B lands in the left list and the exit signal names A as innermost. One
    // entry goes per match, so repeated instances are counted rightly.
    for (epKernel::Instance* instance : state->inPlace()) {
        bool found = false;
        for (int i = 0; i < entered.size(); ++i)
            if (entered[i] == instance) {
                entered.erase(entered.begin() + i);
                found = true;
                break;
            }
        if (!found)
            left.push_back(instance);
    }
    if (!entered.empty())
        m_inPlaceSignal.emit(false, entered.front(), firstOccurrenceRoot(entered.front()));
    if (!left.empty())
        m_inPlaceSignal.emit(true, m_inPlace.empty() ? nullptr : m_inPlace.back(), firstOccurrenceRoot(left.front()));
}

kr::Reference<epKernel::Entity> RootLayerGroup::clone(epKernel::CloneContext& context)
{
    // A component that is merely referred to inside a larger clone is shared, so the clone gets
    // this same root back. It is truly copied when it is the thing being cloned or when the
    // context asks for referred groups.
    if (context.getRootEntity() != this && isComponent() && !context.isCloneReferedGroup())
        return kr::Reference<epKernel::Entity>(this);
    if (auto* owner = dynamic_cast<epKernel::Group*>(context.getOwner()); owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<RootLayerGroup> made(new RootLayerGroup());
    made->deepCopy(context);
    // Turned on after the copy, so tracking starts from the finished root and not from each member
    // as it arrives.
    made->setTransactable(true);
    made->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(made.get());
}

void RootLayerGroup::deepCopy(epKernel::CloneContext& context)
{
    const auto* source = dynamic_cast<const RootLayerGroup*>(context.getSource());
    // The copies are found after the members are copied; the slots are
    // re-pointed by the context.
    epKernel::Entity* activeCopy = nullptr;
    kr::vector<epKernel::Entity*> selectedCopies;
    if (source) {
        // The context is given the address of a local pointer and is to fill it with the copy once
        // that exists. The local therefore has to stay in place until LayerGroup::deepCopy() has
        // run.
        if (epKernel::Instance* active = source->getActiveLayer())
            context.addEntityPointerUsage(active->getId(), &activeCopy);
        // Counted first so that the list gets its full size at once. The addresses of its elements
        // are handed to the context below, and a later growth could move the storage and leave
        // those addresses pointing at freed memory.
        int count = 0;
        for (epKernel::Instance* selected : source->m_selected)
            if (selected->getMembership() == source)
                ++count;
        // Slots start as null, and one that is not filled stays null and drops out at the casts
        // below. Selected layers that lie inside a folder are not counted, as they are no direct
        // members of the source.
        selectedCopies.resize(count, nullptr);
        int slot = 0;
        for (epKernel::Instance* selected : source->m_selected)
            if (selected->getMembership() == source)
                context.addEntityPointerUsage(selected->getId(), &selectedCopies[slot++]);
        m_location = source->m_location;
    }
    // The members are copied here, so the slots can be read only after this call.
    LayerGroup::deepCopy(context);
    if (!source)
        return;
    auto* active = dynamic_cast<epKernel::Instance*>(activeCopy);
    kr::vector<epKernel::Instance*> list;
    for (epKernel::Entity* e : selectedCopies)
        if (auto* instance = dynamic_cast<epKernel::Instance*>(e); instance && instance == active)
            list.push_back(instance);
    for (epKernel::Entity* e : selectedCopies)
        if (auto* instance = dynamic_cast<epKernel::Instance*>(e); instance && instance != active)
            list.push_back(instance);
    setSelectedLayer(list, true, eSetReplace, eBuildNow);
}

void RootLayerGroup::migrate(int revision)
{
    // Revisions 0 to 2 are marked for migration. The unsigned cast turns a negative revision into
    // a very large number, so it is not marked.
    if (static_cast<unsigned>(revision) <= 2u)
        setBlendOperatorMigrationNeeded(true);
}

bool RootLayerGroup::resolveName()
{
    const bool component = isComponent();
    const krwchar* prefix = component ? u"Comp " : u"Page ";
    const krString::IString text = getName().str();
    // Splits a name that carries its number as text: "Page 12" becomes the name "Page" with the
    // index 12. A name without the prefix stays as it is and gives false.
    const unsigned at = text.find(prefix);
    if (at == krString::IString::npos)
        return false;
    // Both prefixes are five characters long with their space, so one offset serves pages and
    // components.
    const krString::IString rest = text.substr(at + 5);
    // A number followed by an underscore, as in "Page 3_1", is another form of name and is left
    // alone.
    if (rest.find(u"_") != krString::IString::npos)
        return false;
    const int number = static_cast<int>(readLeadingDecimal(rest.asWChar(), static_cast<int>(rest.length())));
    setName(krString::intern_dynamic(krString::IString(component ? u"Comp" : u"Page")), number);
    return true;
}

void RootLayerGroup::doPostRestoreUpdate()
{
    LayerGroup::doPostRestoreUpdate();
    updateBlendCompositeTree();
    // Fills in whichever of the two is missing and keeps the other, so a restored selection is not
    // thrown away.
    if (!getActiveLayer() || !getHotItem()) {
        const kr::vector<epKernel::Instance*> children = getChildren(false, false);
        if (!children.empty()) {
            if (!getActiveLayer())
                setSelectedLayer(children.front(), true, eSetReplace, eBuildNow);
            if (!getHotItem())
                setHotItem(children.front(), eBuildNow);
        } else if (!replaying()) {
            // A page without layers falls back to the background. This is held back in undo and
            // redo, where the layers may still be on their way and the recorded selection will
            // follow.
            setSelectedLayer(getBackgroundInstance(), true, eSetReplace, eBuildNow);
            setHotItem(nullptr, eBuildNow);
        }
    }
    if (FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(getFrisketInstance()))
        frisket->updateCompositedFrisket();
}

void RootLayerGroup::postRestore()
{
    LayerGroup::postRestore();
    Illustration* document = Illustration::getAsIllustration(getDocument());
    // Before the view is set up there is no rectangle or zoom to hand on.
    if (!document || !document->getScreenspaceDimensions().isInitialized())
        return;
    const ScreenspaceDimensions& view = document->getScreenspaceDimensions();
    // Gives the restored operator chain the present view at once, instead of waiting for the next
    // setScreenspaceDimensions().
    if (LayerProcessingOperator* last = getLastOperatorInChain())
        last->setOutputImageRectAndZoomFactor(view.croppedZoomedRect(), view.zoom());
}

bool RootLayerGroup::refreshAllLayersSymmetry(bool visibleOnly)
{
    // The shared mask comes first, so the layers are refreshed against the new symmetry and not
    // the old one.
    refreshSymmetryMask();
    return LayerGroup::refreshAllLayersSymmetry(visibleOnly);
}

epKernel::Instance* RootLayerGroup::getNextActiveInstance(epKernel::Instance* instance)
{
    epKernel::Instance* next = LayerGroup::getNextActiveInstance(instance);
    // When the folder has no further layer to offer, the background takes over; the result is null
    // just when that is missing too.
    return next ? next : getBackgroundInstance();
}

void RootLayerGroup::txnDestory()
{
    LayerGroup::txnDestory();
    m_active = epSupport::WeakReference<epKernel::Instance>();
}

void RootLayerGroup::setScreenspaceDimensions(const ScreenspaceDimensions& dimensions)
{
    transact(1);
    // The flag marks the state of the present transaction, so transact() has to come before it. In
    // a replay the state already carries what was recorded and must not be changed.
    if (!replaying())
        if (RootLayerGroupTxnState* state = lastBulletinState())
            state->setScreenspaceChanged(true);
    LayerProcessingOperator* last = getLastOperatorInChain();
    if (!last)
        return;
    last->setOutputImageRectAndZoomFactor(dimensions.croppedZoomedRect(), dimensions.zoom());
    // The background and the mask folder have operator chains of their own that need the same
    // rectangle and zoom. If one were missed, it would render for the old view.
    if (BackgroundLayer* background = getBackgroundLayer())
        if (LayerProcessingOperator* op = background->getLastOperatorInChain())
            op->setOutputImageRectAndZoomFactor(dimensions.croppedZoomedRect(), dimensions.zoom());
    if (FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(getFrisketInstance()))
        if (LayerProcessingOperator* op = frisket->getLastOperatorInChain())
            op->setOutputImageRectAndZoomFactor(dimensions.croppedZoomedRect(), dimensions.zoom());
}

// ---- selection ----

void RootLayerGroup::watchSelection()
{
    // The selection holds raw pointers, and these signals keep them from dangling. The old set is
    // disconnected as a whole before the new one is connected, so an instance in both is connected
    // once. To be called after each change of m_selected.
    for (epKernel::Instance* instance : m_watched)
        static_cast<const epSupport::ReferenceCount*>(instance)->destructionSignal.disconnect(&m_selectionClient);
    m_watched = m_selected;
    for (epKernel::Instance* instance : m_watched)
        static_cast<const epSupport::ReferenceCount*>(instance)->destructionSignal.connect(&m_selectionClient,
                                                                                         &SelectionClient::died);
}

void RootLayerGroup::onSelectedDied(const epSupport::ReferenceCount* object)
{
    // Runs backwards, since an erase moves the later entries down. Addresses are compared as the
    // ReferenceCount base, because that is what the signal hands over.
    for (int i = m_selected.size(); i-- > 0;)
        if (static_cast<const epSupport::ReferenceCount*>(m_selected[i]) == object)
            m_selected.erase(m_selected.begin() + i);
    // The dead instance has to leave this list as well, or the next watchSelection() would try to
    // disconnect from freed memory.
    for (int i = m_watched.size(); i-- > 0;)
        if (static_cast<const epSupport::ReferenceCount*>(m_watched[i]) == object)
            m_watched.erase(m_watched.begin() + i);
}

void RootLayerGroup::setActiveInstance(epKernel::Instance* instance)
{
    m_active = epSupport::WeakReference<epKernel::Instance>(instance);
}

void RootLayerGroup::removeFromList(epKernel::Instance* instance)
{
    // Stops at the first match, which is enough because modifySelection() adds an instance only if
    // it is not yet in the list.
    for (int i = 0; i < m_selected.size(); ++i)
        if (m_selected[i] == instance) {
            m_selected.erase(m_selected.begin() + i);
            return;
        }
}

bool RootLayerGroup::isLayerSelected(epKernel::Instance* instance) const { return contains(m_selected, instance); }

epKernel::Instance* RootLayerGroup::getSelectedParent(epKernel::Instance* instance) const
{
    LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
    if (!item)
        return nullptr;
    // Used to keep a folder and its contents from being selected together: a hit here means that
    // the item is already covered by its folder.
    for (epKernel::Instance* selected : m_selected)
        if (LayerGroup* folder = LayerGroup::getLayerGroup(selected); folder && folder->hasItem(item))
            return selected;
    return nullptr;
}

bool RootLayerGroup::isLayerSelectedViaParent(epKernel::Instance* instance) const
{
    return getSelectedParent(instance) != nullptr;
}

void RootLayerGroup::onActiveLayerChanging(epKernel::Instance* instance)
{
    // Done while getActiveLayer() still gives the old one. Folders and null are not layers, so
    // they get no setActive() call on either side of the change.
    if (LayerGroupItem* old = Layer::getLayer(getActiveLayer()))
        old->setActive(false);
    if (epKernel::OccurrenceRoot* view = epKernel::Application::instance().getActiveOccurrenceRoot())
        if (epKernel::SelectionSet* set = view->getSelectionSet())
            set->clear();
    if (instance != getActiveLayer())
        setActiveInstance(instance);
    if (LayerGroupItem* now = Layer::getLayer(getActiveLayer()))
        now->setActive(true);
}

// Changes the list and the active layer but starts no transaction, so callers run transact()
// first. The code keeps the active layer at the back of the list, and the return value tells
// whether anything changed.
bool RootLayerGroup::modifySelection(epKernel::Instance* instance, bool activate, ESetMode mode, EBuildCache)
{
    bool changed = false;
    if (mode == eSetReplace) {
        // If the instance is already the sole entry, the list is left alone and no change is
        // reported for it.
        const bool single = m_selected.size() == 1 && m_selected.front() == instance;
        if (!single) {
            changed = changed || !m_selected.empty();
            m_selected.clear();
        }
        if (instance != getActiveLayer()) {
            onActiveLayerChanging(instance);
            changed = true;
        }
        // Takes the active layer rather than the argument, so replacing with null ends in an empty
        // list and not in a list that holds null.
        if (!single && getActiveLayer())
            m_selected.push_back(getActiveLayer());
        watchSelection();
        return changed;
    }
    // Any mode other than replace and add changes nothing.
    if (mode != eSetAdd)
        return false;
    if (!isLayerSelected(instance)) {
        if (activate) {
            onActiveLayerChanging(instance);
            m_selected.push_back(instance);
        } else if (!m_selected.empty()) {
            // A layer added without activation goes in just before the last entry, so the active
            // one keeps its place at the back: A, B with B active plus C becomes A, C, B.
            epKernel::Instance* last = m_selected.back();
            m_selected.pop_back();
            m_selected.push_back(instance);
            m_selected.push_back(last);
        } else {
            m_selected.push_back(instance);
        }
        changed = true;
    } else if (activate && instance != getActiveLayer()) {
        onActiveLayerChanging(instance);
        // Already selected, so it just moves to the back as the new active layer: A, B with A
        // activated becomes B, A.
        removeFromList(instance);
        m_selected.push_back(instance);
        changed = true;
    } else if (!activate && instance == getActiveLayer() && m_selected.size() > 1) {
        // Asking for the active layer without activation hands that role to the front entry. A, B
        // with B active becomes B, A with A active, and B stays selected. It needs a second entry
        // to hand over to.
        epKernel::Instance* first = m_selected.front();
        m_selected.erase(m_selected.begin());
        m_selected.push_back(first);
        onActiveLayerChanging(first);
        changed = true;
    }
    if (instance) {
        // A folder and something inside it are not to be selected at once, since an action on both
        // would reach the content twice. The newest choice wins: adding a layer drops its selected
        // folder, adding a folder drops its selected contents.
        if (epKernel::Instance* parent = getSelectedParent(instance))
            removeSelectedLayer(parent);
        if (LayerGroup* folder = LayerGroup::getLayerGroup(instance))
            for (int i = m_selected.size(); i-- > 0;) {
                // removeSelectedLayer() shortens the list and sends a signal to listeners that may
                // change it further, so the index is checked before each use.
                if (i >= m_selected.size())
                    continue;
                epKernel::Instance* other = m_selected[i];
                if (other != instance && folder->hasItem(LayerGroupItem::getLayerGroupItem(other)))
                    removeSelectedLayer(other);
            }
    }
    watchSelection();
    return changed;
}

void RootLayerGroup::setSelectedLayer(epKernel::Instance* instance, bool activate, ESetMode mode, EBuildCache cache)
{
    // Comes before the change so that the undo state records the old selection, even if it then
    // turns out that nothing changes.
    transact(1);
    if (!modifySelection(instance, activate, mode, cache))
        return;
    updateSelectedPaths(cache);
    refreshSymmetryMask();
    // Sent last, so listeners find the hot paths and the symmetry mask already matching the new
    // selection.
    m_selectSignal.emit(this);
}

void RootLayerGroup::setSelectedLayer(kr::vector<epKernel::Instance*> list, bool activate, ESetMode mode,
                                      EBuildCache cache)
{
    // An empty list leaves the selection as it is, also in replace mode.
    if (list.empty())
        return;
    transact(1);
    bool changed = false;
    for (int i = 0; i < list.size(); ++i) {
        // Just the first entry may replace; a replace for each would leave the last one alone in
        // the list. With activate set, the entries become active in turn, so A, B, C ends with C
        // active.
        const ESetMode each = (mode == eSetReplace && i == 0) ? eSetReplace : eSetAdd;
        // The call stands to the left of the || on purpose: the other way round, it would be
        // skipped for every entry after the first change.
        changed = modifySelection(list[i], activate, each, cache) || changed;
    }
    if (!changed)
        return;
    updateSelectedPaths(cache);
    refreshSymmetryMask();
    m_selectSignal.emit(this);
}

bool RootLayerGroup::removeSelectedLayer(epKernel::Instance* instance)
{
    if (!isLayerSelected(instance))
        return false;
    transact(1);
    if (instance == getActiveLayer()) {
        // The active layer is not removed when it is the sole entry, so this function cannot empty
        // the selection.
        if (m_selected.size() == 1)
            return false;
        // The front entry takes over as active and moves to the back. A, B, C with C active
        // becomes B, A with A active.
        removeFromList(instance);
        epKernel::Instance* first = m_selected.front();
        m_selected.erase(m_selected.begin());
        m_selected.push_back(first);
        onActiveLayerChanging(first);
    } else {
        removeFromList(instance);
    }
    watchSelection();
    m_selectSignal.emit(this);
    return true;
}

kr::vector<epKernel::Instance*> RootLayerGroup::flatLayerList() const
{
    kr::vector<epKernel::Instance*> all;
    // The order is mask folder contents, then layers, then background. extendSelection() measures
    // its range by positions in this list, so a change of order changes what a range covers.
    if (FrisketLayerGroup* frisket = FrisketLayerGroup::getFrisketLayerGroup(getFrisketInstance()))
        for (epKernel::Instance* instance : frisket->getChildren(false, true))
            all.push_back(instance);
    for (epKernel::Instance* instance : getChildren(false, true))
        all.push_back(instance);
    if (epKernel::Instance* background = getBackgroundInstance())
        all.push_back(background);
    return all;
}

void RootLayerGroup::findInstanceChainToRoot(epKernel::Instance* instance, kr::vector<epKernel::Instance*>& out) const
{
    if (!instance)
        return;
    // An instance that shows this root itself is the top of the chain, so the climb ends here.
    if (instance->getGroupIfBound() == this) {
        out.push_back(instance);
        return;
    }
    // Without occurrences the chain follows the owning folders up to the
    // root, so a page that is not on view still gives its chain.
    kr::vector<epKernel::Occurrence*> occurrences;
    instance->getOccurrences(occurrences);
    if (!occurrences.empty()) {
        // The parent's chain is added before the instance, so the list runs from the outermost
        // down. Layer L in folder instance F on a page instance R gives R, F, L.
        epKernel::Occurrence* parent = occurrences.front()->getParent();
        if (parent && parent->getInstance())
            findInstanceChainToRoot(parent->getInstance(), out);
        out.push_back(instance);
        return;
    }
    epKernel::Group* owner = instance->getMembership();
    if (owner != this) {
        LayerGroupItem* folder = LayerGroupItem::getAsLayerGroupItem(owner);
        kr::vector<epKernel::Instance*> shows;
        // A folder that no instance shows breaks the chain, and nothing is added for it or for
        // what it holds. If several instances show it, the first is followed.
        if (!folder || folder->getAllInstancesInVariation(shows) == 0 || shows.empty())
            return;
        findInstanceChainToRoot(shows.front(), out);
    }
    out.push_back(instance);
}

namespace {

int positionIn(const kr::vector<epKernel::Instance*>& all, const epKernel::Instance* instance)
{
    for (int i = 0; i < all.size(); ++i)
        if (all[i] == instance)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

void RootLayerGroup::extendSelection(epKernel::Instance* instance, EBuildCache cache)
{
    epKernel::Instance* const active = getActiveLayer();
    const kr::vector<epKernel::Instance*> all = flatLayerList();
    const int at = positionIn(all, instance);
    const int activeAt = positionIn(all, active);
    // A range needs both of its ends on the page.
    if (!active || !instance || at < 0 || activeAt < 0)
        return;
    epKernel::Instance* first = active;
    epKernel::Instance* second = instance;
    // Puts the upper end of the range first, so the loop below can run forwards whichever end was
    // picked last.
    if (at < activeAt)
        std::swap(first, second);
    kr::vector<epKernel::Instance*> chainA, chainB;
    findInstanceChainToRoot(first, chainA);
    findInstanceChainToRoot(second, chainB);
    const int shorter = static_cast<int>(std::min(chainA.size(), chainB.size()));
    // Becomes the index of the last place where both chains agree, which is the deepest folder
    // they share. It stays -1 when they part at the first entry.
    int e = -1;
    for (int i = 0; i < shorter; ++i)
        if (chainA[i] == chainB[i])
            e = i;
    // One end is the other, or contains it. For R, F and R, F, A the chains agree up to F, so one
    // step back is taken and both ends become F, which is then selected as a whole.
    if (e + 1 == static_cast<int>(chainA.size()) || e + 1 == static_cast<int>(chainB.size()))
        --e;
    if (e + 1 >= static_cast<int>(chainA.size()) || e + 1 >= static_cast<int>(chainB.size()))
        return;
    // The ends are lifted to the children of the shared folder. For R, F, A and R, B the range
    // runs from F to B, not from A.
    const int f = positionIn(all, chainA[e + 1]);
    const int g = positionIn(all, chainB[e + 1]);
    // Without a shared entry the chains start directly below their owner, so that owner is the
    // folder to select in.
    epKernel::Group* folder = e >= 0 ? static_cast<epKernel::Group*>(LayerGroup::getLayerGroup(chainA[e]))
                                     : chainA.front()->getMembership();
    if (f < 0 || g < 0 || !folder)
        return;
    transact(1);
    bool firstDone = false;
    for (int j = f; j <= g; ++j) {
        epKernel::Instance* candidate = all[j];
        // The flat list also holds the contents of nested folders. They are passed over, as their
        // folder in the range already stands for them.
        if (candidate->getMembership() != folder)
            continue;
        if (!firstDone) {
            // The first hit clears the old selection and the rest are added without becoming
            // active. From B to D this gives B, then C, B, then C, D, B.
            modifySelection(candidate, true, eSetReplace, cache);
            firstDone = true;
        } else {
            modifySelection(candidate, false, eSetAdd, cache);
        }
    }
    // The loop may have made another end active. The earlier active layer gets its role back, so
    // the next extension starts from the same place.
    if (getActiveLayer() != active)
        onActiveLayerChanging(active);
    updateSelectedPaths(cache);
    refreshSymmetryMask();
    m_selectSignal.emit(this);
}

void RootLayerGroup::refreshSelectedLayer()
{
    Canvas* canvas = getCanvas();
    // Without a canvas the layers are refreshed with a size of 0 by 0.
    const int width = canvas ? canvas->getSizeX() : 0;
    const int height = canvas ? canvas->getSizeY() : 0;
    for (epKernel::Instance* selected : m_selected)
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(selected))
            refreshLayer(item, width, height);
    // Rebuilt once after the loop, so several selected layers cost one pass and not one each.
    updateBlendCompositeTree();
}

void RootLayerGroup::refreshSelectedLayerContent()
{
    // Marks the current tile of each selected item as changed, along with its effect output,
    // instead of refreshing the whole layer as refreshSelectedLayer() does.
    for (epKernel::Instance* selected : m_selected)
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(selected))
            item->damageCurrentTile(true);
    updateBlendCompositeTree();
}

void RootLayerGroup::layerItemNowClosed(LayerGroupItemInstance* folderInstance)
{
    LayerGroup* folder = LayerGroup::getLayerGroup(folderInstance);
    if (!folder)
        return;
    for (epKernel::Instance* selected : m_selected)
        if (folder->hasItem(LayerGroupItem::getLayerGroupItem(selected))) {
            // The folder takes over for a selected layer that closing hides. Adding it also drops
            // the folder's contents from the selection, through modifySelection().
            setSelectedLayer(folderInstance, true, eSetAdd, eBuildNow);
            // Leaves at once, because the call above has changed the list this loop runs over.
            return;
        }
}

void RootLayerGroup::updateSelectedPaths(EBuildCache cache)
{
    // Works on a copy, so a change of the selection during the calls below cannot upset the loop.
    const kr::vector<epKernel::Instance*> selected = m_selected;
    for (epKernel::Instance* instance : selected)
        setHotPath(instance, cache);
    // Done last, because the last call wins in a folder that several selected layers share. Each
    // hot item then leads towards the active layer.
    setHotPath(getActiveLayer(), cache);
}

void RootLayerGroup::setHotPath(epKernel::Instance* instance, EBuildCache)
{
    if (!instance) {
        // With no instance there is no path to follow, so just the root's own hot item is cleared
        // and nested folders keep theirs.
        setHotItem(nullptr, eBuildOnChange);
        return;
    }
    LayerGroup* folder = LayerGroup::getAsLayerGroup(instance->getMembership());
    while (folder) {
        // Each folder on the way up gets the child that leads to the target. For layer L inside a
        // folder shown by instance F, the folder's hot item is L and the root's is F.
        folder->setHotItem(instance, eBuildOnChange);
        if (folder == this)
            return;
        kr::vector<epKernel::Instance*> shows;
        // A folder that is not shown anywhere has no way further up, so the folders above it are
        // left unchanged.
        if (folder->getAllInstancesInVariation(shows) == 0 || shows.empty())
            return;
        instance = shows.front();
        folder = LayerGroup::getAsLayerGroup(instance->getMembership());
    }
}

}  // namespace epIllustration
