/*
 * Keeps the attributes and the operator chain that layers and folders have in common, and turns
 * their changes into damage, undo state and renders. A source image passes an effect stage and
 * then an opacity stage, whose output image is the item's result. Opacity and visibility are read
 * from the opacity operator, while blend mode, lock, channel mode and display name are fields that
 * the undo state saves and swaps back. Parents are found through the item's instances, which is
 * how folders get told to rebuild and how hidden or locked folders are noticed. Full-resolution
 * rendering lends the chains of the item and its descendants to a piece of the canvas, then
 * returns their former area and zoom. The instance class adds an open flag and has the folder wire
 * a copied instance.
 */
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Held inside a function so that it exists on first use, whatever the order of static
// initialization. It stays null until registerType has run.
kr::Reference<epKernel::EntityType>& itemTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& instanceTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Marks a display name nobody has set. The marker is stored in m_displayName, a persistent member,
// so documents can contain it and a changed text would no longer match them.
const krString::IString& notSetByUser()
{
    static const krString::IString s("NotSetByUser", krString::UTF8Encoding);
    return s;
}

// Chain parts are found by their fixed names on each call rather than through kept pointers, so
// there is no pointer to go stale when undo swaps members.
epKernel::Entity* member(const epKernel::Group* group, const krString::ConstantCString& name)
{
    return group->getEntity(epKernel::EntityKey(memberKeyName(name)));
}

bool isSpace(krwchar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

}  // namespace

// Naming a part and looking it up both build the key here, which keeps the two in step.
krString::DynamicIString memberKeyName(const krString::ConstantCString& name)
{
    return krString::intern_dynamic(krString::IString(name.asChar(), krString::UTF8Encoding));
}

// Saturates rather than overflowing.
long readLeadingDecimal(const krwchar* p, int n)
{
    // Skips blanks, takes one sign, then reads digits up to the first other character. " 12abc"
    // gives 12, "-7" gives -7, and text without leading digits gives 0.
    int i = 0;
    while (i < n && isSpace(p[i]))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-'))
        negative = p[i++] == u'-';
    long v = 0;
    for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i) {
        // Digits past this limit are still consumed but no longer added, so the value stops
        // growing.
        if (v < 1000000000L)
            v = v * 10 + (p[i] - u'0');
    }
    return negative ? -v : v;
}

namespace {

// The parents of an item through its instances' occurrences: folders that
// are layer items, in instance then occurrence order.
template <class Visit>
bool anyParent(const LayerGroupItem& item, bool withInstance, Visit visit)
{
    // visit gets either an instance or a parent folder, the other being null, and returns false to
    // stop. The result is true when it stopped early, so a search for a locked folder returns
    // false from its visitor on a hit, and the visibility test negates the result.
    kr::vector<epKernel::Instance*> instances;
    item.getAllInstancedBy(instances);
    for (epKernel::Instance* instance : instances) {
        if (withInstance && !visit(instance, nullptr))
            return true;
        kr::vector<epKernel::Occurrence*> occurrences;
        instance->getOccurrences(occurrences);
        // Without a view there are no occurrences: the folder holding the
        // instance is the parent.
        if (occurrences.empty()) {
            LayerGroupItem* folder = LayerGroupItem::getAsLayerGroupItem(instance->getMembership());
            if (folder && !visit(nullptr, folder))
                return true;
        }
        // With views present, parents come from the occurrences, and an item shown in several
        // places gets a visit for each of them.
        for (epKernel::Occurrence* occ : occurrences) {
            epKernel::Occurrence* parent = occ->getParent();
            LayerGroupItem* folder = parent ? LayerGroupItem::getAsLayerGroupItem(parent->getGroup()) : nullptr;
            if (folder && !visit(nullptr, folder))
                return true;
        }
    }
    return false;
}

}  // namespace

// Splits at the last space if a number of at least 1 follows it. "Layer 12" has its last space at
// 5 and gives "Layer" and 12. "Layer", "Layer 0" and a text ending in a space stay whole with
// number 0.
void splitNameAndNumber(const krString::IString& text, krString::IString& name, int& number)
{
    const int n = static_cast<int>(text.length());
    const krwchar* p = text.asWChar();
    int space = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (p[i] == u' ') {
            space = i;
            break;
        }
    }
    if (space >= 0 && n >= 2 && space != n - 1) {
        const long v = readLeadingDecimal(p + space + 1, n - space - 1);
        if (v >= 1) {
            name = text.substr(0, static_cast<unsigned>(space));
            number = static_cast<int>(v);
            return;
        }
    }
    name = text;
    number = 0;
}

struct LayerGroupItemSchema {
    static void add(epKernel::EntityType* t)
    {
        // Both flags apply to each field below: it is saved with the document and takes part in
        // undo. offsetof on a class with virtual functions draws the warning that is silenced
        // here.
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        kr::Reference<epKernel::MemberDescHelper> r1 =
            epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, t, true);
        r1->addExplicitMemDesc("m_displayName", "String", int64_t(offsetof(LayerGroupItem, m_displayName)), -1, flags);
        r1->addExplicitMemDesc("m_blendMode", "Int", int64_t(offsetof(LayerGroupItem, m_blendMode)), -1, flags);
        r1->addExplicitMemDesc("m_lock", "Bool", int64_t(offsetof(LayerGroupItem, m_lock)), -1, flags);
        // The channel lock and channel mode have records of their own under a later schema
        // version, so record 1 keeps its set of fields.
        kr::Reference<epKernel::MemberDescHelper> r2 =
            epKernel::MemberDescHelper::registerEntitySchema(2, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, false);
        r2->addExplicitMemDesc("m_channelLock", "Int", int64_t(offsetof(LayerGroupItem, m_channelLock)), -1, flags);
        kr::Reference<epKernel::MemberDescHelper> r3 =
            epKernel::MemberDescHelper::registerEntitySchema(3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, false);
        r3->addExplicitMemDesc("m_channelMode", "Int", int64_t(offsetof(LayerGroupItem, m_channelMode)), -1, flags);
#pragma GCC diagnostic pop
    }
};

// ---- undo state ----

kr::Reference<epKernel::ITxnState> LayerGroupItem::LayerGroupItemTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new LayerGroupItemTxnState());
}

LayerGroupItem::LayerGroupItemTxnState::~LayerGroupItemTxnState() = default;

bool LayerGroupItem::LayerGroupItemTxnState::cache(void* object, ETxnStateType type)
{
    if (!DCGroupTxnState::cache(object, type))
        return false;
    // The void pointer stands for the TransactedObject base, so the cast goes through that type
    // first; a direct cast to the item could give a wrong address.
    auto* item = static_cast<LayerGroupItem*>(static_cast<epKernel::TransactedObject*>(object));
    m_blendMode = item->m_blendMode;
    m_channelMode = item->m_channelMode;
    m_lock = item->m_lock;
    m_displayName = item->m_displayName;
    return true;
}

bool LayerGroupItem::LayerGroupItemTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    auto* item = static_cast<LayerGroupItem*>(static_cast<epKernel::TransactedObject*>(object));
    // Read before the base class restores its part, because the visible flag comes back there and
    // the comparison below needs the former value.
    const bool wasVisible = item->isVisible();
    const bool result = DCGroupTxnState::restore(object, status, type);
    if (!result)
        return false;
    const int32_t blend = item->m_blendMode;
    const bool lock = item->m_lock;
    const int32_t channels = item->m_channelMode;
    // Swapping rather than copying leaves the replaced values in this state, so the same object
    // serves the next step in the other direction, redo after undo.
    std::swap(m_blendMode, item->m_blendMode);
    std::swap(m_lock, item->m_lock);
    std::swap(m_channelMode, item->m_channelMode);
    std::swap(m_displayName, item->m_displayName);
    const bool visibilityDiffers = item->isVisible() != wasVisible;
    // Each difference compares the value before the swap with the one now in the item. A restored
    // display name alone calls for no follow-up.
    if (blend != item->m_blendMode || channels != item->m_channelMode || visibilityDiffers) {
        // The follow-up reads the mark; set it before the kernel may run it.
        m_visibilityChanged = visibilityDiffers;
        item->txnModify();
    }
    // The lock has its own mark and its own follow-up, as it changes no pixels; txnModify reads
    // the mark and reports a changed value.
    if (lock != item->m_lock) {
        m_lockChanged = true;
        item->txnModify();
    }
    return result;
}

// ---- construction and type ----

void LayerGroupItem::initMembers()
{
    // Shared by both constructors, so an item built from a file also starts with the marker name
    // and its own kind of undo state.
    m_displayName = notSetByUser();
    defineTxnStateCreator(&LayerGroupItemTxnState::create);
}

LayerGroupItem::LayerGroupItem() { initMembers(); }

LayerGroupItem::LayerGroupItem(epKernel::IPFContext& context) : DCGroup(context) { initMembers(); }

LayerGroupItem::~LayerGroupItem() = default;

bool LayerGroupItem::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<LayerGroupItem> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("LayerGroupItem", addIn, "epDC::DCGroup", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A failed registration keeps the type already held. If none is held, the new type is still
    // kept and given its schema, and just the result tells of the failure.
    if (!registered && !itemTypeRef().isNull())
        return false;
    itemTypeRef() = made;
    LayerGroupItemSchema::add(made.get());
    return registered;
}

const epKernel::EntityType& LayerGroupItem::type()
{
    // Before registration this answers with the base group type, so callers can take the reference
    // at any time.
    return itemTypeRef().isNull() ? *DCGroup::type() : *itemTypeRef();
}

const epKernel::EntityType& LayerGroupItem::getType() const { return type(); }

LayerGroupItem* LayerGroupItem::getAsLayerGroupItem(epKernel::Entity* entity)
{
    return dynamic_cast<LayerGroupItem*>(entity);
}

LayerGroupItem* LayerGroupItem::getLayerGroupItem(epKernel::Instance* instance)
{
    return instance ? getAsLayerGroupItem(instance->getGroupIfBound()) : nullptr;
}

kr::Reference<epKernel::Entity> LayerGroupItem::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(epDC::DCGroup::create(nullptr, false, flags).get());
}

bool LayerGroupItem::isAllowed(const epKernel::EntityType& kind) const { return epKernel::Group::isAllowed(kind); }

// ---- attributes ----

void LayerGroupItem::setBlendMode(int32_t mode)
{
    if (mode == m_blendMode)
        return;
    // The transaction is opened before the field changes, so that the undo state records the old
    // value. The same order holds in the other setters of saved fields.
    transact(1);
    m_blendMode = mode;
    // Folders combine the item by this mode, so each one showing it has to rebuild.
    updateReferrers();
}

double LayerGroupItem::getOpacity() const
{
    const OpacityOperator* op = getOpacityOperator();
    // An item whose chain has no opacity operator yet reads as fully transparent.
    return op ? op->getOpacity() : 0.0;
}

void LayerGroupItem::setOpacity(double opacity)
{
    OpacityOperator* op = getOpacityOperator();
    // Differences below the tolerance are dropped, which spares damage for changes nobody could
    // see.
    if (!op || std::fabs(op->getOpacity() - opacity) < krLinear::epsilonTol)
        return;
    op->setOpacity(opacity);
    modified(eVisibility, nullptr);
    invalidate(false);
    // In this blend mode a step to or from zero opacity affects the whole folder, not just the
    // item's own pixels. Going from 0.5 to 0 damages the folder's full area; going from 0.5 to 0.7
    // needs only the usual damage.
    if (m_blendMode == eBlendInverseLuminanceMask &&
        (std::fabs(m_previousOpacity) < krLinear::epsilonTol || std::fabs(opacity) < krLinear::epsilonTol))
        damageParentGroupTiles();
    m_previousOpacity = opacity;
}

bool LayerGroupItem::getVisibility() const
{
    const OpacityOperator* op = getOpacityOperator();
    // Visible means that the opacity operator is enabled; without the operator the item counts as
    // hidden.
    return op && op->isEnabled();
}

void LayerGroupItem::setVisibility(bool visible)
{
    // During undo and redo an equal value does not end the call: the operator may already hold the
    // restored state while the group's flag, the damage and the composite node still need
    // updating.
    if (visible == getVisibility() && !epKernel::TxnHelper::instance().isUndoingRedoing())
        return;
    if (OpacityOperator* op = getOpacityOperator())
        op->setEnable(visible);
    // The operator's switch and the group's own flag are set together. Undo compares the flag,
    // rendering goes by the operator, so the two must agree.
    setVisible(visible);
    if (m_blendMode == eBlendInverseLuminanceMask)
        damageParentGroupTiles();
    updateBlendCompositeNode();
}

void LayerGroupItem::setLockState(bool locked)
{
    transact(1);
    m_lock = locked;
    modified(eValue, nullptr);
}

void LayerGroupItem::setChannelMode(int32_t mode)
{
    // Changes the field alone. Converting the pixels and giving the chain's images the right
    // channel count is up to the caller, as in LayerGroup::convertLayerChannelMode.
    transact(1);
    m_channelMode = mode;
}

void LayerGroupItem::setChannelLock(unsigned int bits)
{
    if (bits == m_channelLock)
        return;
    // Set without opening a transaction; listeners learn of it through the signal, and only when
    // the bits differ.
    m_channelLock = bits;
    m_channelLockSignal.emit(this, bits);
}

bool LayerGroupItem::isChannelLocked(EChannelLock channels) const
{
    // Asking about 0 means asking whether nothing is locked. Otherwise one shared bit is enough:
    // with the bits at 6, asking for 2 gives true and asking for 1 gives false.
    if (channels == 0)
        return m_channelLock == 0;
    return (m_channelLock & channels) != 0;
}

krString::IString LayerGroupItem::getDisplayName() const
{
    // An explicit display name wins; the entity's own name and number show only while the marker
    // is in place.
    if (m_displayName != notSetByUser())
        return m_displayName;
    return epKernel::Entity::getDisplayName();
}

void LayerGroupItem::setDisplayName(const krString::IString& text, int number, bool asEntityName)
{
    // There are two targets. Without asEntityName just the display name field changes; with it the
    // entity's name and number change, and a display name set earlier goes on covering them.
    if (!asEntityName) {
        if (text == m_displayName)
            return;
        transact(1);
        m_displayName = text;
        modified(eVisibility, nullptr);
        return;
    }
    krString::IString name = text;
    // The number -1 asks for it to be read from the text, so "Layer 3" becomes the name "Layer"
    // with number 3.
    if (number == -1)
        splitNameAndNumber(text, name, number);
    setName(krString::intern_dynamic(name), number);
}

bool LayerGroupItem::isActive()
{
    epKernel::Instance* active = illustrationActiveLayer(getDocument());
    return active && active->getGroupIfBound() == this;
}

void LayerGroupItem::resetAttributes()
{
    // Puts effects, blend mode, opacity, visibility and channel locks back to their defaults. The
    // lock state, the name and the channel mode are kept.
    if (EffectOperator* effect = getEffectOperator())
        effect->resetAllFilters();
    setBlendMode(eBlendNormal);
    setOpacity(1.0);
    setVisibility(true);
    setChannelLock(0);
}

// ---- symmetry cache ----

void LayerGroupItem::setSymmetryIsEnabled(bool on)
{
    // The symmetry fields are a cache, filled from the symmetry filter in doPostRestoreUpdate.
    // These setters change the cache and announce it, and write nothing to the filter themselves.
    if (on == m_symmetryEnabled)
        return;
    transact(1);
    m_symmetryEnabled = on;
    txnModify();
    modified(eVisibility, nullptr);
}

void LayerGroupItem::setSymmetryOriginInCanvasSpace(const krLinear::Point2& origin)
{
    if (!(origin != m_symmetryOrigin))
        return;
    transact(1);
    m_symmetryOrigin = origin;
    m_symmetryOriginSet = true;
    txnModify();
    modified(eVisibility, nullptr);
}

void LayerGroupItem::setSymmetryAngleInDegrees(double degrees)
{
    if (degrees == m_symmetryAngle)
        return;
    transact(1);
    m_symmetryAngle = degrees;
    txnModify();
    modified(eVisibility, nullptr);
}

void LayerGroupItem::setSymmetryType(const ESymmetryType& kind)
{
    if (kind == m_symmetryType)
        return;
    transact(1);
    m_symmetryType = kind;
    txnModify();
    modified(eVisibility, nullptr);
}

void LayerGroupItem::setNumRadialSymmetrySections(int sections)
{
    if (sections == m_radialSections)
        return;
    transact(1);
    m_radialSections = sections;
    txnModify();
    modified(eVisibility, nullptr);
}

// ---- chain ----

Image* LayerGroupItem::getOutputImage() const { return Image::getAsImage(member(this, names::layerImage())); }

Image* LayerGroupItem::getEffectOutputImg() const
{
    return Image::getAsImage(member(this, names::effectOutputImage()));
}

EffectOperator* LayerGroupItem::getEffectOperator() const
{
    return EffectOperator::getAsEffectOperator(member(this, names::effectOp()));
}

OpacityOperator* LayerGroupItem::getOpacityOperator() const
{
    return OpacityOperator::getAsOpacityOperator(member(this, names::transparentOp()));
}

LayerProcessingOperator* LayerGroupItem::getLastOperatorInChain() const
{
    // The opacity operator closes the chain, so this is the same member as in getOpacityOperator,
    // typed as the common base for code that walks the stages.
    return LayerProcessingOperator::getAsLayerProcessingOperator(member(this, names::transparentOp()));
}

Image* LayerGroupItem::createOperatorChain(Image* source)
{
    // The order counts: the opacity stage reads the effect stage's output image, which is found by
    // name and so must exist first. The result runs source, effect, effect output image, opacity,
    // layer image. What is returned is the effect output image, not the end of the chain.
    addEffectOperator(source);
    addOpacityOperator(getEffectOutputImg());
    return getEffectOutputImg();
}

void LayerGroupItem::addEffectOperator(Image* input) { addStage(input, true); }
void LayerGroupItem::addOpacityOperator(Image* input) { addStage(input, false); }

void LayerGroupItem::addStage(Image* input, bool effect)
{
    // Builds one stage: an output image, an operator writing into it, and the link to the input.
    // In mask mode the image gets a single channel.
    kr::Reference<Image> image = Image::create(this, 6);
    if (image.isNull())
        return;
    if (m_channelMode == eChannelModeMask)
        image->setNumChannel(1);
    image->setName(memberKeyName(effect ? names::effectOutputImage() : names::layerImage()), -1);
    kr::Reference<LayerProcessingOperator> op;
    if (effect)
        op = kr::Reference<LayerProcessingOperator>(EffectOperator::create(this, 6));
    else
        op = kr::Reference<LayerProcessingOperator>(OpacityOperator::create(this, 6).get());
    if (op.isNull())
        return;
    // The getters find the operator and its image by these names alone; under other names the
    // stage would run but not be found.
    op->setName(memberKeyName(effect ? names::effectOp() : names::transparentOp()), -1);
    op->setOutput(epDC::Role(names::roleOutputImage(), 0, true), image.get());
    insertLayerProcessingOperator(op.get(), image.get(), input);
}

void LayerGroupItem::insertLayerProcessingOperator(LayerProcessingOperator* op, Image* output, Image* input)
{
    if (!op || !input)
        return;
    // If a stage of this item already reads the input image, it is switched to the new stage's
    // output, so the new one slips in between. With image A feeding operator P, inserting a stage
    // with output B leaves P reading B and the new stage reading A. Just the first such reader is
    // switched.
    if (epDC::DCNodeInfo* info = getInfo(input)) {
        // A copy: rewiring changes the input's successor list.
        const epDC::DCNodeInfo::EdgeList successors = *info->getSuccessors();
        for (const epDC::DCEdge& edge : successors) {
            if (edge.first.getName() != names::roleInputImage())
                continue;
            // An edge stores the id of the operator it leads to; one that is no processing
            // operator of this item is passed over.
            LayerProcessingOperator* next =
                LayerProcessingOperator::getAsLayerProcessingOperator(getEntity(epKernel::EntityKey(edge.second)));
            if (!next)
                continue;
            const epDC::Role role = edge.first;
            next->removeInput(role);
            next->setInput(role, output);
            break;
        }
    }
    // Linked last on purpose: had it been linked before the search, the new operator would itself
    // be among the input's readers and could be made to read its own output.
    op->setInput(epDC::Role(names::roleInputImage(), 0, true), input);
}

void LayerGroupItem::updateLayerProcessingOperatorImage(LayerProcessingOperator* op)
{
    if (!op)
        return;
    // Walks back to the first stage, then sets the channel count on the way forward. The count
    // follows m_channelMode, so the mode must be set before the call. Only outputs of operators
    // are touched; the source image stays as it is.
    kr::vector<LayerProcessingOperator*> prev;
    op->getPrevOperators(prev);
    for (LayerProcessingOperator* p : prev)
        updateLayerProcessingOperatorImage(p);
    if (Image* out = Image::getAsImage(op->getOutputEntity(epDC::Role(names::roleOutputImage(), 0, true))))
        out->setNumChannel(m_channelMode == eChannelModeMask ? 1 : 4);
}

// ---- hierarchy ----

bool LayerGroupItem::isVisibleInHierarchy(bool skipSelf)
{
    // One hidden step on one path is enough: an item shown in both a visible and a hidden folder
    // counts as hidden. skipSelf leaves out the item's own state and that of its instances, but
    // folders above are tested in full. An item with no parents is as visible as itself.
    if (!skipSelf && !getVisibility())
        return false;
    return !anyParent(*this, !skipSelf, [](epKernel::Instance* instance, LayerGroupItem* folder) {
        if (instance)
            return instance->isVisible();
        return !folder || folder->isVisibleInHierarchy(false);
    });
}

bool LayerGroupItem::isLockedInHierarchy(bool skipSelf)
{
    if (!skipSelf && m_lock)
        return true;
    // A locked folder on one path is enough, and the search climbs on through each folder's own
    // parents.
    return anyParent(*this, false,
                     [](epKernel::Instance*, LayerGroupItem* folder) { return !folder || !folder->isLockedInHierarchy(false); });
}

bool LayerGroupItem::isChannelLockedInHierarchy(EChannelLock channels, bool skipSelf)
{
    if (!skipSelf && isChannelLocked(channels))
        return true;
    // The bits are tested at each level separately, so a folder that locks one of the asked
    // channels counts even if the item locks none.
    return anyParent(*this, false, [channels](epKernel::Instance*, LayerGroupItem* folder) {
        return !folder || !folder->isChannelLockedInHierarchy(channels, false);
    });
}

int LayerGroupItem::getAllInstancesInVariation(kr::vector<epKernel::Instance*>& out) const
{
    out.clear();
    kr::vector<epKernel::Instance*> all;
    getAllInstancedBy(all);
    // Instances held by no group are left out; of the others, those stay whose group lies in the
    // same variation as this item.
    const epKernel::Group* variation = getOwningVariation();
    for (epKernel::Instance* instance : all) {
        epKernel::Group* holder = instance->getMembership();
        if (holder && holder->getOwningVariation() == variation)
            out.push_back(instance);
    }
    return static_cast<int>(out.size());
}

void LayerGroupItem::removeSelectionItems(epKernel::OccurrenceRoot* root)
{
    if (!root || !root->getSelectionSet())
        return;
    epKernel::SelectionSet* set = root->getSelectionSet();
    // Removal waits until the iteration is over, so the iterator never runs over a changing set.
    // The references keep the collected entries alive until then.
    kr::vector<kr::Reference<epKernel::SelectionItem>> doomed;
    for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next()) {
        epKernel::SelectionItem* item = *it;
        // Climbs from the selected occurrence towards the root, so a selection deep inside a
        // folder is dropped along with the folder.
        for (epKernel::Occurrence* occ = item->getEntityOcc().getOccurrence(); occ; occ = occ->getParent()) {
            epKernel::Instance* instance = occ->getInstance();
            if (instance && instance->getGroupIfBound() == this) {
                doomed.push_back(kr::Reference<epKernel::SelectionItem>(item));
                break;
            }
        }
    }
    for (auto& item : doomed)
        set->remove(item.get());
}

// A plain item has no extent of its own: the tile has zero width and height.
ilTile LayerGroupItem::getBoundaryTile(bool) { return ilTile(0, 0, 0, 0, 0, 1); }

bool LayerGroupItem::isAnyChildLocked()
{
    // Looks at descendants of any depth but not at this item's own lock; a leaf has none and gives
    // false.
    LayerGroup* folder = LayerGroup::getAsLayerGroup(this);
    if (!folder)
        return false;
    for (epKernel::Instance* child : folder->getChildren(false, true))
        if (LayerGroupItem* item = getLayerGroupItem(child); item && item->getLockState())
            return true;
    return false;
}

bool LayerGroupItem::hasSymmetry()
{
    // A leaf asks its symmetry filter directly, not the cached fields. A folder has symmetry as
    // soon as one child does, at any depth.
    if (Layer::getAsLayer(this)) {
        SymmetryFilterState state;
        return symmetryEffectFilterState(this, state) && state.enabled;
    }
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(this))
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (LayerGroupItem* item = getLayerGroupItem(child); item && item->hasSymmetry())
                return true;
    return false;
}

// ---- damage and rendering ----

void LayerGroupItem::invalidate(bool sourceOnly) { damageCurrentTile(!sourceOnly); }

void LayerGroupItem::damageEntireTile()
{
    // Marks the images of the item's own chain, and for a folder repeats this for each child down
    // the tree.
    kr::vector<epKernel::Entity*> images;
    getAllMembersOfType(Image::type(), images);
    for (epKernel::Entity* e : images)
        if (Image* image = Image::getAsImage(e))
            image->addDamageTile();
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(this))
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (LayerGroupItem* item = getLayerGroupItem(child))
                item->damageEntireTile();
}

void LayerGroupItem::resetDamageTile()
{
    Image* output = getOutputImage();
    // The output image speaks for the chain: while it is undamaged the other images are left
    // alone.
    if (!output || !output->isDamaged())
        return;
    kr::vector<epKernel::Entity*> images;
    getAllMembersOfType(Image::type(), images);
    for (epKernel::Entity* e : images)
        if (Image* image = Image::getAsImage(e))
            image->resetDamageTile();
}

bool LayerGroupItem::refreshSymmetry()
{
    SymmetryFilterState state;
    // An item without the filter, or with it switched off, is neither damaged nor counted as
    // refreshed.
    if (!symmetryEffectFilterState(this, state) || !state.enabled)
        return false;
    damageCurrentTile(true);
    return true;
}

bool LayerGroupItem::translateEffectLocation(int dx, int dy)
{
    SymmetryFilterState state;
    if (!symmetryEffectFilterState(this, state) || !state.enabled)
        return false;
    return symmetryEffectFilterMoveOrigin(this, dx, dy);
}

void LayerGroupItem::evaluateNow()
{
    // Proxy operators are marked as modified first, so that the evaluation runs them again.
    kr::vector<epKernel::Entity*> proxies;
    getAllDescendantsOfType(ProxyOperator::type(), proxies);
    for (epKernel::Entity* e : proxies)
        if (auto* op = dynamic_cast<epDC::DCOperator*>(e))
            op->forceModification();
    forceEvaluate(getDCEvaluationContext(nullptr, nullptr));
}

void LayerGroupItem::forceImmediateRender(bool recurse, bool evenIfHidden)
{
    // A hidden item, or one inside a hidden folder, keeps its old output unless evenIfHidden is
    // set.
    if (!evenIfHidden && !isVisibleInHierarchy(false))
        return;
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(this); recurse && folder) {
        // The list already holds every descendant, deepest first: each is
        // rendered on its own, not again for each folder above it.
        for (epKernel::Instance* child : folder->getChildren(false, true)) {
            // Leaf children give null here: just nested folders are evaluated ahead of this item.
            LayerGroup* sub = LayerGroup::getLayerGroup(child);
            if (sub && (evenIfHidden || sub->isVisibleInHierarchy(false)))
                sub->evaluateNow();
        }
    }
    evaluateNow();
}

void LayerGroupItem::forceImmediateFullResolutionRender(kr::TempReference<ilWQMImage> target)
{
    int width = 0, height = 0;
    if (target.isNull() || !illustrationCanvasSize(*this, width, height))
        return;
    // The target gets the size of the canvas before rendering, as the pieces are copied to their
    // canvas positions. A null target or an unknown canvas size leaves things as they are.
    target->setSize(width, height);
    renderAtFullResolution(target, ilTile(0, 0, 0, width, height, 1));
}

namespace {

// Whether the item draws nothing in the area: a paint layer of normal blend
// whose chain shows its own pixels through stages that move none of them
// (no effect at work, no warp), and whose pixels lie outside the area. A
// stage of any other kind may carry pixels anywhere.
bool renderItemMissesArea(LayerGroupItem* item, const ilTile& area)
{
    // Answers true only when sure. A needless false costs some rendering time, while a wrong true
    // would leave pixels out of the picture.
    PaintLayer* layer = PaintLayer::getAsPaintLayer(item);
    LayerProcessingOperator* op = item->getLastOperatorInChain();
    if (!layer || !op || layer->getBlendMode() != 0)
        return false;
    Image* source = nullptr;
    // Walks from the last stage back to the source image. A branching chain ends the search, and
    // so does a tenth stage, which also stops a chain that loops.
    for (int stages = 0; op && !source; ++stages) {
        auto* effect = dynamic_cast<EffectOperator*>(op);
        if (stages > 8 || (effect && !effect->getEnabledFilters().empty()) ||
            (!effect && !dynamic_cast<OpacityOperator*>(op) && !dynamic_cast<ProxyOperator*>(op)))
            return false;
        kr::vector<LayerProcessingOperator*> before;
        op->getPrevOperators(before);
        if (before.size() > 1)
            return false;
        // A stage with no operator before it is the first one; its single input image is the
        // source.
        if (before.empty()) {
            kr::vector<Image*> inputs;
            op->getInputImages(inputs);
            if (inputs.size() != 1 || !inputs[0])
                return false;
            source = inputs[0];
        }
        op = before.empty() ? nullptr : before[0];
    }
    // The bounds below say something about the layer only if the chain really starts at its paint
    // image.
    if (!source || source != layer->getPaintImg())
        return false;
    kr::TempReference<ilWQMImage> pixels = source->getWQMImage(false);
    if (pixels.isNull())
        return false;
    const ilTile bounds = pixels->getBounds();
    const ilTile both(bounds, area);
    // No overlap in one direction is enough. Pixels 100 wide starting at x 0 miss a piece that
    // begins at x 1024.
    return bounds.nx <= 0 || bounds.ny <= 0 || both.nx <= 0 || both.ny <= 0;
}

} // namespace

void LayerGroupItem::evaluateAtFullResolution()
{
    int width = 0, height = 0;
    // A null target evaluates the chains over the whole canvas and copies nothing.
    if (illustrationCanvasSize(*this, width, height))
        renderPieces(nullptr, ilTile(0, 0, 0, width, height, 1));
}

void LayerGroupItem::renderAtFullResolution(kr::TempReference<ilWQMImage> target, const ilTile& area)
{
    if (!target.isNull())
        renderPieces(target.get(), area);
}

void LayerGroupItem::renderPieces(ilWQMImage* target, const ilTile& area)
{
    LayerProcessingOperator* last = getLastOperatorInChain();
    Image* output = getOutputImage();
    if (!last || !output || area.nx <= 0 || area.ny <= 0)
        return;
    // Every chain below renders the same piece, not the area of the view
    // it last drew; each gets its own area back afterwards.
    struct Saved {
        LayerProcessingOperator* op;
        IntRect rect;
        double zoom;
        LayerGroupItem* item;
    };
    // Entry 0 is this item's own chain, with a null item so that it is never left out of a piece.
    // The chains of descendants follow, each with the area and zoom to give back.
    kr::vector<Saved> chains{{last, last->getOutputImageRect(), last->getOutputImageZoomFactor(), nullptr}};
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(this))
        for (epKernel::Instance* child : folder->getChildren(false, true))
            if (LayerGroupItem* item = getLayerGroupItem(child))
                if (LayerProcessingOperator* op = item->getLastOperatorInChain())
                    chains.push_back({op, op->getOutputImageRect(), op->getOutputImageZoomFactor(), item});
    kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false);
    // Chains a view keeps at exactly this area hold it already, but for
    // their damage: evaluated as they are, rather than in pieces whose area
    // changes would clear what they keep and leave the view all to redo.
    bool keptAtArea = true;
    // One chain with another area, or a zoom other than 1, is enough to send the whole render
    // through the pieces.
    for (const Saved& s : chains)
        keptAtArea = keptAtArea && s.rect.x == area.x && s.rect.y == area.y && s.rect.width == area.nx &&
                     s.rect.height == area.ny && s.zoom == 1.0;
    if (keptAtArea) {
        forceImmediateRender(true, false);
        if (target && !pixels.isNull())
            target->copyTile3D(area.x, area.y, 0, area.nx, area.ny, 1, pixels.get(), 0, 0, 0);
        return;
    }
    // No piece is larger than 1024 on a side, which bounds the size of the chain images. A width
    // of 2500 is split into 1024, 1024 and 452.
    const int step = 1024;
    const int right = area.x + area.nx, bottom = area.y + area.ny;
    for (int y = area.y; y < bottom; y += step) {
        for (int x = area.x; x < right; x += step) {
            const int w = std::min(x + step, right) - x;
            const int h = std::min(y + step, bottom) - y;
            // A layer with nothing here keeps its output as it is and is
            // left out of the blend, rather than cleared and composited.
            const ilTile piece(x, y, 0, w, h, 1);
            for (const Saved& s : chains)
                s.op->setOutsideDrawnArea(s.item && renderItemMissesArea(s.item, piece));
            // Deepest first, this folder's own chain last.
            const int n = static_cast<int>(chains.size());
            // With three chains i % n runs 1, 2, 0, which puts entry 0 at the end.
            for (int i = 1; i <= n; ++i)
                chains[i % n].op->setOutputImageRectAndZoomFactor(IntRect{x, y, w, h}, 1.0);
            forceImmediateRender(true, false);
            // The output image holds just the current piece from its own origin, so the copy goes
            // from 0, 0 to x, y in the target.
            if (target && !pixels.isNull())
                target->copyTile3D(x, y, 0, w, h, 1, pixels.get(), 0, 0, 0);
        }
    }
    // A mark left on would keep the layer out of later renders, so they are cleared before the
    // chains get their view areas back.
    for (const Saved& s : chains)
        s.op->setOutsideDrawnArea(false);
    for (const Saved& s : chains)
        s.op->setOutputImageRectAndZoomFactor(s.rect, s.zoom);
}

kr::TempReference<ilWQMImage> LayerGroupItem::renderedCopy(const ilTile& area)
{
    Image* output = getOutputImage();
    if (!output)
        return kr::TempReference<ilWQMImage>();
    // A single-channel result gets an image made for mask pixels. The pixels land at the area's
    // own coordinates, not moved to the origin.
    kr::TempReference<ilWQMImage> image(output->getNumChannel() == 1 ? new ilSmartImage(NullMaskPixel)
                                                                     : new ilSmartImage());
    renderAtFullResolution(image, area);
    return image;
}

kr::TempReference<ilImage> LayerGroupItem::generatePreview(Image* image, int width, int height) const
{
    if (!image)
        return kr::TempReference<ilImage>();
    return imageUtilityCreateThumbnail(image->getWQMImage(true), width, height, 4);
}

kr::TempReference<ilImage> LayerGroupItem::getPreview(int, int) const { return kr::TempReference<ilImage>(); }

kr::TempReference<ilImage> LayerGroupItem::getEntirePreview(int width, int height) const
{
    return generatePreview(getOutputImage(), width, height);
}

void LayerGroupItem::setDirtyNode(epDC::DCNodeInfo* node)
{
    if (!node)
        return;
    // Nodes are remembered by id, once each, and not by pointer: a node gone by the time
    // makeNodesDirty runs is simply not found.
    const uint64_t id = node->getEntityId();
    for (uint64_t known : m_dirtyNodes)
        if (known == id)
            return;
    m_dirtyNodes.push_back(id);
}

void LayerGroupItem::makeNodesDirty()
{
    for (uint64_t id : m_dirtyNodes)
        if (epDC::DCNodeInfo* node = getInfoById(id))
            node->setDirty();
    // The list is used up here, so a second call does nothing until new nodes are noted.
    m_dirtyNodes.clear();
}

int LayerGroupItem::getAllReferrers(kr::vector<LayerGroup*>& out) const
{
    out.clear();
    // Membership and occurrences often lead to the same folder; the check keeps it in the list
    // once and drops null.
    const auto add = [&out](LayerGroup* folder) {
        bool known = false;
        for (LayerGroup* f : out)
            known = known || f == folder;
        if (folder && !known)
            out.push_back(folder);
    };
    kr::vector<epKernel::Instance*> instances;
    getAllInstancedBy(instances);
    for (epKernel::Instance* instance : instances) {
        // The folder holding the instance shows it whether or not a view
        // shows the page: an export or a save of a page in no window
        // composites it all the same.
        add(LayerGroup::getAsLayerGroup(instance->getMembership()));
        kr::vector<epKernel::Occurrence*> occurrences;
        instance->getOccurrences(occurrences);
        for (epKernel::Occurrence* occ : occurrences) {
            epKernel::Occurrence* parent = occ->getParent();
            add(parent ? LayerGroup::getAsLayerGroup(parent->getGroup()) : nullptr);
        }
    }
    return static_cast<int>(out.size());
}

void LayerGroupItem::updateReferrers()
{
    kr::vector<LayerGroup*> folders;
    getAllReferrers(folders);
    // Only folders showing the item directly are told here. Each rebuilds first and is then forced
    // to update.
    for (LayerGroup* folder : folders) {
        folder->rebuildOptimizer(false);
        folder->txnForceToUpdateLayerGroup();
    }
}

void LayerGroupItem::damageParentGroupTiles()
{
    Image* own = getOutputImage();
    if (!own)
        return;
    kr::vector<epKernel::Instance*> instances;
    getAllInstancedBy(instances);
    for (epKernel::Instance* instance : instances) {
        LayerGroup* folder = LayerGroup::getAsLayerGroup(instance->getMembership());
        Image* image = folder ? folder->getOutputImage() : nullptr;
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (pixels.isNull())
            continue;
        // The damage goes onto this item's own output image but covers the bounds of the folder's
        // image, so it reaches past the item's own pixels.
        ilTileManager whole;
        whole.appendTile(pixels->getBounds());
        own->addDamageTile(whole);
    }
}

void LayerGroupItem::updateBlendCompositeNode()
{
    kr::vector<epKernel::Instance*> instances;
    getAllInstancedBy(instances);
    for (epKernel::Instance* instance : instances) {
        kr::vector<epKernel::Occurrence*> occurrences;
        // An instance that no view shows is passed over.
        if (instance->getOccurrences(occurrences) == 0)
            continue;
        LayerGroup* folder = LayerGroup::getAsLayerGroup(instance->getMembership());
        if (BlendOperator* blend = folder ? folder->getBlendOp() : nullptr)
            blend->updateBlendCompositeNode(instance);
    }
}

// Calls of the composite tree into the layer tree.
bool layerGroupItemInvalidate(epKernel::Group* group)
{
    // False tells the caller that the group is no layer item and nothing was done; the three
    // functions below answer in the same way.
    LayerGroupItem* item = LayerGroupItem::getAsLayerGroupItem(group);
    if (!item)
        return false;
    // Passed as sourceOnly, true turns into damageCurrentTile(false), which leaves the effects
    // out.
    item->invalidate(true);
    return true;
}

bool layerGroupItemSetDirtyNode(epKernel::Group* group, epDC::DCNodeInfo* node)
{
    LayerGroupItem* item = LayerGroupItem::getAsLayerGroupItem(group);
    if (!item)
        return false;
    item->setDirtyNode(node);
    return true;
}

bool layerGroupItemDamageEntireTile(epKernel::Group* group)
{
    LayerGroupItem* item = LayerGroupItem::getAsLayerGroupItem(group);
    if (!item)
        return false;
    item->damageEntireTile();
    return true;
}

bool layerGroupItemDamageCurrentTile(epKernel::Group* group, bool expand)
{
    LayerGroupItem* item = LayerGroupItem::getAsLayerGroupItem(group);
    if (!item)
        return false;
    item->damageCurrentTile(expand);
    return true;
}

// ---- kernel overrides ----

void LayerGroupItem::txnDestroy() { DCGroup::txnDestroy(); }

void LayerGroupItem::txnModify()
{
    if (!canDoModification(true))
        return;
    epKernel::Document* document = getDocument();
    illustrationRefreshSelectedLayer(document);
    epKernel::Bulletin* bulletin = nullptr;
    if (epKernel::TransactionManager* manager = getActiveTxnMgr())
        if (epKernel::TxnManagerHelper* helper = epKernel::TxnManagerHelper::get(manager))
            bulletin = helper->getBulletinInTxn(this);
    // The marks read below were set by the undo state's restore; without an open transaction there
    // is no bulletin, and those follow-ups are skipped.
    auto* state = bulletin ? dynamic_cast<LayerGroupItemTxnState*>(bulletin->getTxnState()) : nullptr;
    if (bulletin && bulletin->getType() == 2) {
        damageCurrentTile(true);
    } else if (state && state->visibilityChanged()) {
        // The restore brought back the group's own flag. This carries it on to the opacity
        // operator and the composite, and works even when the values already agree, since
        // setVisibility does not stop early during undo.
        setVisibility(isVisible());
        epKernel::Instance* active = illustrationActiveLayer(document);
        if (isVisible() && !(active && active->getGroupIfBound() == this))
            damageCurrentTile(false);
    }
    if (state && state->lockChanged())
        modified(eValue, nullptr);
    epKernel::Entity::txnModify();
}

void LayerGroupItem::deepCopy(epKernel::CloneContext& context)
{
    DCGroup::deepCopy(context);
    // Another kind of source leaves these fields at their defaults. The display name is copied as
    // stored, so an unset one stays unset in the copy.
    if (const auto* source = dynamic_cast<const LayerGroupItem*>(context.getSource())) {
        m_blendMode = source->m_blendMode;
        m_lock = source->m_lock;
        m_channelMode = source->m_channelMode;
        m_displayName = source->m_displayName;
    }
    damageCurrentTile(false);
}

kr::Reference<epKernel::Entity> LayerGroupItem::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<LayerGroupItem> copy(new LayerGroupItem());
    // Transactions are off while the copy is filled, so the filling leaves no undo records. The
    // notification comes last, when listeners can see a complete item.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

epKernel::EvaluationContext* LayerGroupItem::getEvaluationContext(epKernel::Occurrence* occurrence,
                                                                  epKernel::OutOfGroupResolver* resolver)
{
    // The group makes a plain context on first request; an item's graph
    // runs under its own kind, made once.
    epKernel::EvaluationContext* cached = DCGroup::getEvaluationContext(occurrence, resolver);
    if (!LayerGroupItemEvaluationContext::getAsLayerGroupItemEvaluationContext(cached)) {
        kr::Reference<LayerGroupItemEvaluationContext> made =
            LayerGroupItemEvaluationContext::create(occurrence, resolver);
        // The group has to keep the new context: the caller gets a bare pointer, and the local
        // reference ends with this block.
        setEvaluationContext(made.get());
        cached = made.get();
    }
    return cached;
}

void LayerGroupItem::doPostRestoreUpdate()
{
    // setOpacity compares against this value to spot steps to or from zero, so it must start from
    // the loaded opacity.
    if (OpacityOperator* op = getOpacityOperator())
        m_previousOpacity = op->getOpacity();
    SymmetryFilterState symmetry;
    // Refills the cached symmetry fields from the filter; an origin that was never set leaves the
    // cached point alone.
    if (symmetryEffectFilterState(this, symmetry)) {
        m_symmetryEnabled = symmetry.enabled;
        m_symmetryOriginSet = symmetry.originSet;
        if (symmetry.originSet)
            m_symmetryOrigin = symmetry.origin;
        m_symmetryAngle = symmetry.angleDegrees;
        m_symmetryType = symmetry.kind;
        m_radialSections = symmetry.radialSections;
    }
    DCGroup::doPostRestoreUpdate();
    // Comes after the base class has finished its own update, so the folders rebuild from a
    // restored item.
    updateReferrers();
}

void LayerGroupItem::onCopying(epKernel::GroupCopiedData& data, bool)
{
    auto* copied = dynamic_cast<ItemCopiedData*>(&data);
    kr::vector<kr::vector<LineSeg>> lists;
    // Takes the page's mask outline along with the copy; LayerGroup::onPasting later applies it to
    // the pasted item. Other kinds of copied data are left alone.
    if (copied && rootLayerGroupMaskLineSegments(getDocument(), lists))
        copied->setLineSegsList(lists);
}

// ---- the instance ----

struct LayerGroupItemInstanceSchema {
    static void add(epKernel::EntityType* t)
    {
        kr::Reference<epKernel::MemberDescHelper> r1 =
            epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, t, true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The open state of a folder row is saved with the document and is undoable.
        r1->addExplicitMemDesc("m_open", "Bool", int64_t(offsetof(LayerGroupItemInstance, m_open)), -1,
                               epKernel::kMemberPersistent | epKernel::kMemberTransacted);
#pragma GCC diagnostic pop
    }
};

kr::Reference<epKernel::ITxnState> LayerGroupItemInstance::LayerGroupItemInstanceTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new LayerGroupItemInstanceTxnState());
}

LayerGroupItemInstance::LayerGroupItemInstanceTxnState::~LayerGroupItemInstanceTxnState() = default;

bool LayerGroupItemInstance::LayerGroupItemInstanceTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = InstanceTxnState::cache(object, type);
    m_open = static_cast<LayerGroupItemInstance*>(static_cast<epKernel::TransactedObject*>(object))->m_open;
    return result;
}

bool LayerGroupItemInstance::LayerGroupItemInstanceTxnState::restore(void* object, ETxnStateStatus status,
                                                                     ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = InstanceTxnState::restore(object, status, type);
    auto* instance = static_cast<LayerGroupItemInstance*>(static_cast<epKernel::TransactedObject*>(object));
    // After the swap m_open holds the former value, so the test below is true only if the flag
    // really changed.
    std::swap(m_open, instance->m_open);
    if (m_open != instance->m_open)
        instance->modified(eAppearance, nullptr);
    return result;
}

LayerGroupItemInstance::LayerGroupItemInstance()
{
    defineTxnStateCreator(&LayerGroupItemInstanceTxnState::create);
}

LayerGroupItemInstance::LayerGroupItemInstance(epKernel::IPFContext& context) : Instance(context)
{
    defineTxnStateCreator(&LayerGroupItemInstanceTxnState::create);
}

LayerGroupItemInstance::~LayerGroupItemInstance() = default;

bool LayerGroupItemInstance::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<LayerGroupItemInstance> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::InstanceType::create("LayerGroupItemInstance", addIn, "Instance", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // Follows the same rule as the item's type: a failed registration never replaces a type
    // already held.
    if (!registered && !instanceTypeRef().isNull())
        return false;
    instanceTypeRef() = made;
    LayerGroupItemInstanceSchema::add(made.get());
    return registered;
}

const epKernel::EntityType& LayerGroupItemInstance::type()
{
    return instanceTypeRef().isNull() ? *Instance::type() : *instanceTypeRef();
}

const epKernel::EntityType& LayerGroupItemInstance::getType() const { return type(); }

LayerGroupItemInstance* LayerGroupItemInstance::getAsLayerGroupItemInstance(epKernel::Entity* entity)
{
    return dynamic_cast<LayerGroupItemInstance*>(entity);
}

kr::Reference<LayerGroupItemInstance> LayerGroupItemInstance::create(epKernel::Group* owner, int flags)
{
    // An owner that refuses the type gives null, while a null owner is allowed and gives an
    // instance nobody owns yet. Bit 1 of the flags turns transactions on after the instance has
    // joined its owner.
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<LayerGroupItemInstance>();
    kr::Reference<LayerGroupItemInstance> made(new LayerGroupItemInstance());
    if (owner)
        owner->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    return made;
}

kr::Reference<epKernel::Entity> LayerGroupItemInstance::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

void LayerGroupItemInstance::setOpen(bool open)
{
    if (open == m_open)
        return;
    transact(1);
    m_open = open;
    modified(eAppearance, nullptr);
    // Only closing is reported to the page root, after the flag has changed; opening is not.
    if (!open)
        rootLayerGroupLayerItemNowClosed(this);
}

void LayerGroupItemInstance::deepCopy(epKernel::CloneContext& context)
{
    Instance::deepCopy(context);
    const auto* source = dynamic_cast<LayerGroupItemInstance*>(context.getSource());
    if (!source)
        return;
    m_open = source->m_open;
    // Wires the copy into its folder only when this clone starts with the instance itself. Inside
    // a larger clone there is an earlier context, and nothing is wired here.
    if (context.isCloneTarget() && !context.hasPreviousContext())
        layerGroupCopyInstanceOpAndProxyImage(getMembership(), const_cast<LayerGroupItemInstance*>(source), this);
}

kr::Reference<epKernel::Entity> LayerGroupItemInstance::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = dynamic_cast<epKernel::Group*>(context.getOwner());
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<LayerGroupItemInstance> copy(new LayerGroupItemInstance());
    // The same order as for an item: fill with transactions off, switch them on, then notify.
    copy->setTransactable(false);
    copy->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

// ---- the evaluation context ----

LayerGroupItemEvaluationContext::LayerGroupItemEvaluationContext(epKernel::Occurrence* occurrence,
                                                                 epKernel::OutOfGroupResolver* resolver)
    : CMEvaluationContext(occurrence, resolver)
{
}

LayerGroupItemEvaluationContext::LayerGroupItemEvaluationContext(epKernel::EvaluationContext* other)
    : CMEvaluationContext(other ? other->getOccurrence() : nullptr, other ? other->getResolver() : nullptr)
{
}

LayerGroupItemEvaluationContext::~LayerGroupItemEvaluationContext() = default;

kr::Reference<LayerGroupItemEvaluationContext> LayerGroupItemEvaluationContext::create(
    epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver)
{
    return kr::Reference<LayerGroupItemEvaluationContext>(new LayerGroupItemEvaluationContext(occurrence, resolver));
}

kr::Reference<LayerGroupItemEvaluationContext> LayerGroupItemEvaluationContext::create(
    epKernel::EvaluationContext* other)
{
    return kr::Reference<LayerGroupItemEvaluationContext>(new LayerGroupItemEvaluationContext(other));
}

LayerGroupItemEvaluationContext* LayerGroupItemEvaluationContext::getAsLayerGroupItemEvaluationContext(
    epKernel::EvaluationContext* c)
{
    // Null for a plain context, which is how getEvaluationContext notices that it has to put one
    // of this kind in its place.
    return dynamic_cast<LayerGroupItemEvaluationContext*>(c);
}

}  // namespace epIllustration
