/*
 * Holds vector strokes as members of a layer and turns them into pixels through the evaluation
 * graph. Registered strokes and their curves become inputs of one shared rasteriser, whose image
 * feeds a blend operator that writes the layer's rasterised image; guide curves stay outside that
 * chain. The operators are found again by name, so creation and lookup must use the same names.
 * Adding, removing or changing strokes moves a stamp that tells whether the kept, sorted stroke
 * list still holds. A stroke registered in a transaction is painted at once, or when the thread's
 * innermost batch ends.
 */
#include "AddIns/Illustration/VectorContent/VectorLayer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Tolerance.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace vectorNames {

// The role strings are interned once, on first use, and handed out by reference. An operator's
// inputs and outputs are stored under these roles, so a changed text would no longer match edges
// saved under the old one.
const krString::ConstantCString& roleBlendInput()
{
    static const krString::ConstantCString s = krString::intern("RoleBlend_Input");
    return s;
}

const krString::ConstantCString& roleBlendOutput()
{
    static const krString::ConstantCString s = krString::intern("RoleBlend_Output");
    return s;
}

const krString::ConstantCString& roleVectorInputStroke()
{
    static const krString::ConstantCString s = krString::intern("RoleVector_Input_VectorStroke");
    return s;
}

const krString::ConstantCString& roleVectorInputCurve()
{
    static const krString::ConstantCString s = krString::intern("RoleVector_Input_VectorCurve");
    return s;
}

const krString::ConstantCString& roleVectorOutputImage()
{
    static const krString::ConstantCString s = krString::intern("RoleVector_Output_Image");
    return s;
}

namespace {
krString::DynamicIString interned(const char* text)
{
    return krString::intern_dynamic(krString::IString(text, krString::UTF8Encoding));
}
}  // namespace

// These three names act as keys. The operators get them at creation and
// getRasterizeVectorStrokesOperator and getCurveBlendOp look members up by them; getNumOfStroke
// and getMaxIndexForStroke also match "StrokeImage" as a prefix.
krString::DynamicIString curveBlendOpName() { return interned("CurveStrokeBlendOp"); }
krString::DynamicIString strokeRasterizerName() { return interned("RasterVectorStrokesOp"); }
krString::DynamicIString strokeImageName() { return interned("StrokeImage"); }

}  // namespace vectorNames

namespace {

// The batch strokes registered on this thread wait in, innermost.
thread_local VectorLayer::StrokeBatch* g_strokeBatch = nullptr;

// Counts the members find() had in front of it, summed over all layers. Relaxed order is enough,
// since nothing else is synchronised through the number.
std::atomic<uint64_t> g_findLooks{0};

// Layers are made on helper threads too (a document read there).
std::atomic<uint64_t> g_strokeStamps{0};
// Counts the times getAllVectorStrokes had to gather and sort; an answer from the kept list does
// not move it.
std::atomic<uint64_t> g_strokeWalks{0};

using namespace vectorNames;

// Null until registerType has run. VectorLayer::type() then answers with the ObjectLayer type
// instead.
kr::Reference<epKernel::EntityType>& layerTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

LocalisedText& plainName()
{
    static LocalisedText text("lclzVectorLayerDisplayBaseName", u"Vector");
    return text;
}

LocalisedText& maskName()
{
    static LocalisedText text("lclzMaskVectorLayerDisplayBaseName", u"Mask Vector");
    return text;
}

// True while undo or redo is putting state back. Code that would change the layer by itself, such
// as removing a stroke whose curve went away, asks this first, because the replay restores those
// changes on its own.
bool layerReplaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

RasterizeVectorStrokesOperator* strokeRasterizerOf(epDC::DCOperator* op)
{
    return RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(op);
}

bool nameStartsWith(const epKernel::Entity* e, const char* prefix)
{
    if (!e)
        return false;
    const krString::IString name(e->getName());
    const char* text = name.asUTF8();
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A member that stores nothing: reading a record of a revision that lists
// it runs the migration hook.
class MigrationMember : public epKernel::MemberDescBase {
public:
    using Hook = void (VectorLayer::*)();
    // The null type and zero size say that no data stands behind this member; it is there for its
    // name and its hook.
    MigrationMember(const char* name, Hook hook)
        : MemberDescBase(name, nullptr, 0, epKernel::kMemberPersistent | epKernel::kMemberTransacted), m_hook(hook)
    {
    }
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface*, epKernel::Entity*) override {}
    void readData(epKernel::IPFReadInterface*, epKernel::Entity* entity) override
    {
        if (auto* layer = dynamic_cast<VectorLayer*>(entity))
            (layer->*m_hook)();
    }
    using MemberDescBase::readData;

private:
    Hook m_hook;
};

// An image that is null or has no pixels yet gives the fixed fallback tile, so callers can pass
// the result on without a test. A smart image is asked to shrink first, so that its bounds are
// taken after the attempt.
ilTile rasterBounds(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull())
        return ilTile(0, 0, 0, 0, 0, 1);
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get()))
        smart->ForceShrinkAttempt(true);
    return pixels->getBounds();
}

// The role under which the operator reads the entity, when it does.
bool inputRoleOf(epDC::DCOperator* op, const krString::ConstantCString& name, const epKernel::Entity* entity,
                 epDC::Role& out)
{
    // Compares by entity id over the inputs of one role. On false, the out role is left as it was.
    // The role is copied out so that the caller can pass it to removeInput after the iteration has
    // ended.
    if (!op || !entity)
        return false;
    for (auto it = op->getBeginInputs(name); it != op->getEndInputs(name); ++it)
        if (it->second == entity->getId()) {
            out = it->first;
            return true;
        }
    return false;
}

}  // namespace

ilTile VectorLayer::rasterBoundsOf(Image* image) { return rasterBounds(image); }

// ---- undo ----------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> VectorLayer::VectorLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorLayerTxnState());
}

VectorLayer::VectorLayerTxnState::VectorLayerTxnState() : m_definitions(std::make_unique<BrushDefinitionManager>()) {}

VectorLayer::VectorLayerTxnState::~VectorLayerTxnState()
{
    // The records go after the definitions they name: the copy forgets them
    // rather than tell each one it is leaving.
    if (m_definitions)
        m_definitions->clear();
}

// Runs in addition to the ObjectLayer cache and gives up when that one fails, so the definitions
// are not kept for a state that the base could not take.
bool VectorLayer::VectorLayerTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = ObjectLayerTxnState::cache(object, type);
    if (!ok)
        return ok;
    auto* layer = dynamic_cast<VectorLayer*>(static_cast<epKernel::TransactedObject*>(object));
    if (layer && layer->m_definitions) {
        m_definitions->cache(*layer->m_definitions);
        // Swapped there and back: the copy then follows its definitions, so
        // that one destroyed meanwhile leaves it, and the definitions keep
        // the layer's manager.
        m_definitions->restore(*layer->m_definitions);
        m_definitions->restore(*layer->m_definitions);
    }
    return ok;
}

// The member count and the lock are read before the base restore, because afterwards the old
// values are gone. A difference in either calls txnModify. Only the count is compared, so a
// restore that swaps one member for another does not trigger it by itself.
bool VectorLayer::VectorLayerTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    auto* layer = dynamic_cast<VectorLayer*>(static_cast<epKernel::TransactedObject*>(object));
    if (!layer)
        return ObjectLayerTxnState::restore(object, status, type);
    const int membersBefore = layer->getNumEntities();
    const bool lockBefore = layer->getLockState();
    const bool ok = ObjectLayerTxnState::restore(object, status, type);
    // Set before txnModify runs, because txnModify asks the state whether the lock changed and
    // then hands the lock on.
    m_lockChanged = lockBefore != layer->getLockState();
    if (m_lockChanged || membersBefore != layer->getNumEntities())
        layer->txnModify();
    // The flag comes from txnClearTotalChanges: a step that cleared the total changes clears them
    // again when it is replayed.
    if (m_clearTotals)
        if (auto* context = dynamic_cast<epDC::DCEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr)))
            context->clearTotalChanges();
    // The layer's manager last, so that definitions in both follow it.
    if (layer->m_definitions)
        m_definitions->restore(*layer->m_definitions);
    return ok;
}

// ---- type and creation -------------------------------------------------------------

bool VectorLayer::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<VectorLayer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("VectorLayer", addIn, "ObjectLayer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // When registering fails and a type is already held, the earlier type stays in use. When none
    // is held yet, the new one is kept and its schemas are set up, though the result is still
    // false.
    if (!registered && !layerTypeRef().isNull())
        return false;
    layerTypeRef() = made;
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, made.get(), true);
    // A record of revision 1 runs both hooks, one of revision 2 runs just the
    // OptimizeRasterVectorOp hook, and revision 3, the one written, lists neither. Old documents
    // are thus converted after loading, in doPostRestoreUpdate, while new ones skip that work.
    r1->addMember(new MigrationMember("KCurvePinsMove", &VectorLayer::_io_setMoveKCurvePins));
    r1->addMember(new MigrationMember("OptimizeRasterVectorOp", &VectorLayer::_io_optimizeRasterVectorOp));
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, epKernel::eSchemaVersion8, epKernel::eSchemaReadOnly, made.get(), true);
    r2->addMember(new MigrationMember("OptimizeRasterVectorOp", &VectorLayer::_io_optimizeRasterVectorOp));
    epKernel::MemberDescHelper::registerEntitySchema(3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten,
                                                     made.get(), true);
    plainName().fill();
    maskName().fill();
    return registered;
}

const epKernel::EntityType& VectorLayer::type()
{
    return layerTypeRef().isNull() ? ObjectLayer::type() : *layerTypeRef();
}

const epKernel::EntityType& VectorLayer::getType() const { return type(); }

VectorLayer* VectorLayer::getAsVectorLayer(epKernel::Entity* entity) { return dynamic_cast<VectorLayer*>(entity); }

VectorLayer* VectorLayer::getVectorLayer(epKernel::Instance* instance)
{
    return instance ? getAsVectorLayer(instance->getGroupIfBound()) : nullptr;
}

// Gives a null reference when the document does not accept this type. The layer joins the document
// before anything is built in it, since the operator chain consists of members. Bit 2 of the flags
// turns transactions on, and this happens before the name and the chain are made.
kr::Reference<VectorLayer> VectorLayer::create(Illustration* document, int32_t channelMode, int flags)
{
    if (document && !document->isAllowed(type()))
        return kr::Reference<VectorLayer>();
    kr::Reference<VectorLayer> made(new VectorLayer());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setChannelMode(channelMode);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->setUniqueName(krString::IString("VectorLayer", krString::UTF8Encoding));
    made->setUpdateDerivedInstances(true);
    // Members need a document to live in: a layer made outside one gets its
    // chain once a document holds it.
    if (document)
        made->createOperatorChain(nullptr);
    return made;
}

// The group is not used: the layer is made outside a document, with channel mode 1, and therefore
// without its operator chain.
kr::Reference<epKernel::Entity> VectorLayer::createEntity(epKernel::Group* /*group*/, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, 1, flags).get());
}

VectorLayer::VectorLayer() { init(); }

VectorLayer::VectorLayer(epKernel::IPFContext& context) : ObjectLayer(context) { init(); }

// Shared by both constructors, so a layer read from a file has the same helpers and undo state
// creator as a new one.
void VectorLayer::init()
{
    defineTxnStateCreator(&VectorLayerTxnState::create);
    m_segments = std::make_unique<epCommonModel::CurveSegmentManager>();
    m_segments->setGroup(this);
    m_repair = std::make_unique<epCommonModel::RegionRepairKit>();
    m_definitions = std::make_unique<BrushDefinitionManager>();
    m_definitions->setGroup(this);
    m_curveWatch.owner = this;
}

// The destroying flag goes up first, so that a curve's destruction signal arriving during teardown
// does not make onCurveDeleted edit a layer that is going away. The watcher's owner is cleared for
// the same reason, and the grid source must not keep a connection to this object.
VectorLayer::~VectorLayer()
{
    m_destroying = true;
    m_curveWatch.owner = nullptr;
    if (m_gridSource)
        m_gridSource->gridGenerated.disconnect(this);
}

void VectorLayer::txnDestroy()
{
    m_destroying = true;
    ObjectLayer::txnDestroy();
}

// Transactions are off while the contents are copied, so that filling the new layer is not
// recorded as a series of edits. The creation notice comes last, when the copy is complete. An
// owner that does not accept vector layers gets a null reference.
kr::Reference<epKernel::Entity> VectorLayer::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(VectorLayer::type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<VectorLayer> copy(new VectorLayer());
    copy->setTransactable(false);
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void VectorLayer::deepCopy(epKernel::CloneContext& context)
{
    ObjectLayer::deepCopy(context);
    if (auto* source = dynamic_cast<VectorLayer*>(context.getSource()))
        m_destroying = source->m_destroying;
    // Looked up in the copy by name, so that the pointer names the copy's own operator and not the
    // one of the source.
    m_curveBlendOp = getCurveBlendOp();
}

// The base chain comes first because the blend operator needs the rasterised image as its output.
// Stroke images are attached later as blend inputs, by registerStroke, so a new layer has a blend
// operator but no rasteriser yet.
Image* VectorLayer::createOperatorChain(Image* unused)
{
    Image* output = ObjectLayer::createOperatorChain(unused);
    if (epDC::DCOperator* op = SimpleBlendOperator::create(this, 6).get()) {
        op->setName(curveBlendOpName(), -1);
        op->setOutput(epDC::Role(roleBlendOutput(), 0, true), getRasterizedImg());
        m_curveBlendOp = op;
    }
    return output;
}

void VectorLayer::txnModify()
{
    if (!canDoModification(true))
        return;
    // A lock change restored by undo reaches the strokes again.
    if (auto* state = dynamic_cast<LayerGroupItemTxnState*>(getTxnState()))
        if (state->lockChanged())
            setLockState(getLockState());
    ObjectLayer::txnModify();
}

// The flag is left in the transaction state, so transact has to come before the state is asked
// for. Restoring that state later clears the context's total changes.
void VectorLayer::txnClearTotalChanges()
{
    transact(1);
    if (auto* state = dynamic_cast<VectorLayerTxnState*>(getTxnState()))
        state->setClearTotals();
}

// Pins are moved before the base update and the rasteriser is converted after it. Each flag is
// cleared only after its method has run, because moveKCurvePins and optimizeRasterVectorOp return
// at once when their flag is off. The blend operator is looked up last, so that the pointer
// matches the graph as converted.
void VectorLayer::doPostRestoreUpdate()
{
    if (m_movePinsOnRestore) {
        moveKCurvePins();
        m_movePinsOnRestore = false;
    }
    ObjectLayer::doPostRestoreUpdate();
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e); s && s->getNurbsCurve())
            s->updateCurvePointsColor(true);
    if (m_optimizeOnRestore) {
        optimizeRasterVectorOp();
        m_optimizeOnRestore = false;
    }
    m_curveBlendOp = getCurveBlendOp();
}

// Evaluates the graph, then brings the curve segments up to date with the canvas size and the new
// curves, then repairs regions from those segments. The order matters: segments taken before the
// first evaluation would describe the old curves. The result adds up both passes when a second one
// is needed.
int VectorLayer::evaluate(epKernel::EvaluationContext* context)
{
    auto* tracked = dynamic_cast<epDC::DCEvaluationContext*>(context);
    // Tracking is switched on only if it was off, and only then is it switched off and cleared at
    // the end. A caller that was already tracking keeps its setting and its collected changes.
    const bool switched = tracked && !tracked->tracking();
    if (switched)
        tracked->trackingOn();
    int result = ObjectLayer::evaluate(context);
    int width = 0, height = 0;
    if (illustrationCanvasSize(*this, width, height))
        m_segments->setSize(width, height);
    m_segments->update();
    m_repair->setGroup(this);
    m_repair->clear();
    // Repairs run on an active layer only. If they changed something, the graph is evaluated a
    // second time so that the repaired regions reach the image in this same call.
    if (m_active && m_repair->repairAll(*m_segments))
        result += ObjectLayer::evaluate(context);
    if (!layerReplaying())
        removeEmptyRegions();
    if (switched) {
        tracked->trackingOff();
        tracked->clearTotalChanges();
    }
    return result;
}

bool VectorLayer::wantKillThisEntityOnAllSuccessorsKilled(epKernel::Entity* entity)
{
    // A guide curve outlives everything built on it.
    if (auto* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(entity))
        if (VectorStroke* s = find(curve); s && s->isGuideCurve())
            return false;
    return ObjectLayer::wantKillThisEntityOnAllSuccessorsKilled(entity);
}

// An unchanged value returns early except during undo or redo, where the stored flag may already
// be restored while the strokes still have to be told.
void VectorLayer::setVisibility(bool visible)
{
    if (visible == getVisibility() && !layerReplaying())
        return;
    const bool shown = visible && isVisibleInHierarchy(true);
    bool locked = getLockState();
    // A lock on any enclosing group counts as a lock on the strokes. The walk goes upwards and
    // stops at the first locked item, so an unlocked layer inside a locked group hands locked
    // strokes on.
    for (epKernel::Group* g = getMembership(); g && !locked; g = g->getMembership())
        if (auto* item = dynamic_cast<LayerGroupItem*>(g))
            locked = item->getLockState();
    ObjectLayer::setVisibility(visible);
    const bool active = isActive();
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    GuideCurveDisplaySetting* setting = GuideCurveDisplaySetting::of(getDocument());
    for (epKernel::Entity* e : strokes) {
        VectorStroke* s = VectorStroke::getAsVectorStroke(e);
        s->setVisibilityAndLockState(shown, locked);
        if (setting)
            setting->updateDisplay(s, active);
    }
    if (Image* image = getRasterizedImg())
        image->addDamageTile(ilTileManager(rasterBounds(image)));
}

void VectorLayer::setLockState(bool locked)
{
    // txnModify calls this with the present value to pass on a lock that undo restored. Outside a
    // replay that call would end here, as the value is equal; the replay test is what lets it
    // through.
    if (locked == getLockState() && !layerReplaying())
        return;
    ObjectLayer::setLockState(locked);
}

void VectorLayer::setSelectability(bool selectable)
{
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    GuideCurveDisplaySetting* setting = GuideCurveDisplaySetting::of(getDocument());
    for (epKernel::Entity* e : strokes) {
        VectorStroke* s = VectorStroke::getAsVectorStroke(e);
        if (epCommonModel::NurbsCurve* curve = s->getNurbsCurve())
            curve->setSelectable(selectable);
        if (setting)
            setting->updateDisplay(s, selectable);
    }
}

// The active flag also decides whether evaluate() repairs regions, so it is more than a matter of
// selection.
void VectorLayer::setActive(bool on)
{
    m_active = on;
    setSelectability(on);
}

// Only strokes and texts count as content. Operators and images do not, so a new layer that
// already has its operator chain is still empty.
bool VectorLayer::isEmpty()
{
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (VectorStroke::getAsVectorStroke(e) || vectorTextIs(e))
            return false;
    return true;
}

bool VectorLayer::refreshLayerWithTexture()
{
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes)
        VectorStroke::getAsVectorStroke(e)->setDirty(VectorStroke::eDirtyAll, true);
    return true;
}

void VectorLayer::damageCurrentTile(bool withEffects)
{
    if (Image* image = getRasterizedImg())
        image->addDamageTile(ilTileManager(rasterBounds(image)));
    if (withEffects)
        if (Image* effects = Image::getAsImage(getEntity(epKernel::EntityKey(memberKeyName(names::effectOutputImage())))))
            effects->addDamageTile(ilTileManager(rasterBounds(effects)));
}

// The rasterised image and the images blended into it must agree in their channels: one for a
// frisket layer, four otherwise. Inputs that are not images are passed over.
void VectorLayer::updateLayerProcessingOperatorImage(LayerProcessingOperator* op)
{
    ObjectLayer::updateLayerProcessingOperatorImage(op);
    const int channels = isFrisketLayer() ? 1 : 4;
    if (Image* image = getRasterizedImg())
        image->setNumChannel(channels);
    if (epDC::DCOperator* blend = getCurveBlendOp())
        for (auto it = blend->getBeginInputs(roleBlendInput()); it != blend->getEndInputs(roleBlendInput()); ++it)
            if (Image* input = Image::getAsImage(getEntity(epKernel::EntityKey(it->second))))
                input->setNumChannel(channels);
}

krString::IString VectorLayer::getDisplayBaseName() const
{
    const bool mask = const_cast<VectorLayer*>(this)->isFrisketLayer();
    return mask ? maskName().text() : plainName().text();
}

// ---- member hooks ------------------------------------------------------------------

void VectorLayer::watchCurve(epKernel::Entity* entity)
{
    // Each way a member comes in here, by adding, by a transaction or by cloning, passes through
    // this method. A path that left it out would give curves whose destruction leaves their stroke
    // behind in the layer.
    if (auto* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(entity))
        curve->destructionSignal.connect(&m_curveWatch, &CurveWatch::onDestroyed);
}

void VectorLayer::addingEntity(epKernel::Entity* entity)
{
    ObjectLayer::addingEntity(entity);
    watchCurve(entity);
}

void VectorLayer::txnAddEntity(epKernel::Entity* entity)
{
    ObjectLayer::txnAddEntity(entity);
    watchCurve(entity);
}

void VectorLayer::onEntityCloned(epKernel::CloneContext& context, epKernel::Entity* entity)
{
    ObjectLayer::onEntityCloned(context, entity);
    watchCurve(entity);
}

// The curve is already going away, so only its address serves, to find the stroke that used it.
// During undo or redo nothing is removed here, because the replay brings the members back or takes
// them out by itself.
void VectorLayer::onCurveDeleted(const epSupport::ReferenceCount* curve)
{
    if (m_destroying || layerReplaying())
        return;
    if (VectorStroke* s = find(curve))
        removeVectorStroke(s);
}

// ---- strokes -----------------------------------------------------------------------

epDC::DCOperator* VectorLayer::getRasterizeVectorStrokesOperator() const
{
    return epDC::DCOperator::getAsDCOperator(getEntity(epKernel::EntityKey(strokeRasterizerName())));
}

epDC::DCOperator* VectorLayer::getCurveBlendOp() const
{
    return epDC::DCOperator::getAsDCOperator(getEntity(epKernel::EntityKey(curveBlendOpName())));
}

Image* VectorLayer::strokeImage() const
{
    epDC::DCOperator* op = getRasterizeVectorStrokesOperator();
    return op ? Image::getAsImage(op->getOutputEntity(epDC::Role(roleVectorOutputImage(), 0, true))) : nullptr;
}

// A null stroke gives an empty bound, which clearStrokeImage takes as nothing to do. Call this
// before the stroke is taken from the rasteriser, while the cached curve can still be asked for.
ilTileManager VectorLayer::strokeBound(VectorStroke* stroke) const
{
    ilTileManager bound;
    if (!stroke)
        return bound;
    // The rasteriser's cached curve, when it has one, is what it painted.
    const RasterizeVectorStrokesOperator* r = strokeRasterizerOf(getRasterizeVectorStrokesOperator());
    return epVectorLayerUtility::getStrokeBound(stroke, r ? r->getVectorStrokeCache(stroke) : nullptr);
}

// The pixels are entered into the transaction before they are cleared; done after, undo would
// bring back the cleared area. The area is marked as damaged too, since the clearing also wipes
// other strokes that cross it.
void VectorLayer::clearStrokeImage(const ilTileManager& bound, bool transact)
{
    Image* image = strokeImage();
    if (!image || bound.isEmpty())
        return;
    if (transact)
        image->transactWQMImage();
    image->addDamageTile(bound);
    image->clearImage(&bound);
}

// Makes a stroke part of the painted graph. The first one creates the rasteriser and its image and
// hooks the image into the blend; later ones share them. Two strokes thus give one operator and
// one image, with two stroke inputs and two curve inputs. Null strokes and guide curves give null
// and change nothing. Without transact the stroke is connected but not painted here.
Image* VectorLayer::registerStroke(VectorStroke* stroke, bool transact)
{
    if (!stroke || stroke->isGuideCurve())
        return nullptr;
    if (transact)
        this->transact(1);
    epDC::DCOperator* rasterizer = getRasterizeVectorStrokesOperator();
    Image* image = nullptr;
    if (rasterizer) {
        image = strokeImage();
    } else {
        rasterizer = RasterizeVectorStrokesOperator::create(this, 6).get();
        if (rasterizer) {
            rasterizer->setName(strokeRasterizerName(), -1);
            kr::Reference<Image> made = Image::create(this, 6);
            if (getChannelMode() == 0)
                made->setNumChannel(1);
            made->setName(strokeImageName(), -1);
            image = made.get();
            rasterizer->setOutput(epDC::Role(roleVectorOutputImage(), 0, true), image);
            if (epDC::DCOperator* blend = getCurveBlendOp())
                blend->pushBackInput(roleBlendInput(), image);
        }
    }
    if (!rasterizer)
        return nullptr;
    rasterizer->pushBackInput(roleVectorInputStroke(), stroke);
    // The curve is an input of its own beside its stroke, so the graph sees a change to the curve.
    // Removing a stroke therefore has to take out both inputs.
    if (epCommonModel::NurbsCurve* curve = stroke->getNurbsCurve())
        rasterizer->pushBackInput(roleVectorInputCurve(), curve);
    if (transact) {
        if (StrokeBatch* batch = g_strokeBatch) {
            // An import's strokes come layer after layer: the last is
            // looked at first.
            bool listed = false;
            for (size_t k = batch->m_layers.size(); !listed && k-- > 0;)
                listed = batch->m_layers[k].get() == this;
            if (!listed)
                batch->m_layers.push_back(kr::Reference<VectorLayer>(this));
        } else {
            paintRegistered();
        }
    }
    return image;
}

// Both images join the transaction before the evaluation writes to them, so that undo has their
// earlier pixels. With no rasteriser there is nothing to paint.
void VectorLayer::paintRegistered()
{
    epDC::DCOperator* rasterizer = getRasterizeVectorStrokesOperator();
    if (!rasterizer)
        return;
    if (Image* image = strokeImage())
        image->transactWQMImage();
    if (Image* rasterized = getRasterizedImg())
        rasterized->transactWQMImage();
    // Painted now, inside the transaction; undoing it repaints all.
    // The appended strokes and those the graph said changed since the
    // last paint: a stroke changed earlier in the step (a break's kept
    // piece) is quantized here, not by a later evaluation outside it.
    if (RasterizeVectorStrokesOperator* r = strokeRasterizerOf(rasterizer)) {
        r->txnRefreshOutputImage();
        r->evaluateAppended();
    }
}

// Batches nest on a thread: each remembers the one around it and gives the place back when it
// ends. With an inner batch open, strokes collect in the inner one and are painted at its end, not
// at the end of the outer one. A layer is listed once, however many strokes it receives.
VectorLayer::StrokeBatch::StrokeBatch() : m_outer(g_strokeBatch) { g_strokeBatch = this; }

VectorLayer::StrokeBatch::~StrokeBatch()
{
    // The batch is left first: a paint that registers strokes of its own
    // paints them as it goes. A layer taken out meanwhile paints nothing.
    g_strokeBatch = m_outer;
    for (const kr::Reference<VectorLayer>& layer : m_layers)
        if (layer->getMembership())
            layer->paintRegistered();
}

// The stroke becomes a member but is not painted: registerStroke has to follow for an ordinary
// one. The returned pointer owns nothing; it lasts as long as the layer keeps the stroke.
VectorStroke* VectorLayer::createVectorStroke(epCommonModel::NurbsCurve* curve,
                                              kr::Reference<VectorStrokeAttributeBase> attribute, bool guideCurve)
{
    kr::Reference<VectorStroke> s = VectorStroke::create(this, 6);
    if (s.isNull())
        return nullptr;
    s->setStrokeAttribute(attribute);
    s->setGuideCurveState(guideCurve);
    s->setNurbsCurve(curve);
    return s.get();
}

// All the brush-based overloads end here. A null brush gives a null attribute before any
// transaction is opened. The definition comes from this layer's own manager, whose contents the
// undo state keeps. The attribute comes from the shared brushes when they exist; without them the
// brush's own attribute is used and no colour is set.
kr::Reference<VectorStrokeAttributeBase> VectorLayer::attributeFor(Brush* brush,
                                                                   VectorStrokeAttributeBase::EStrokeStyle style)
{
    if (!brush)
        return kr::Reference<VectorStrokeAttributeBase>();
    transact(1);
    kr::Reference<VectorStrokeAttributeBase> a;
    if (brush->isCustom())
        a = kr::Reference<VectorStrokeAttributeBase>(CustomVectorStrokeAttribute::create(this, 3).get());
    else
        a = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(this, 3).get());
    if (a.isNull())
        return a;
    Brushes* brushes = Brushes::get();
    const int32_t type = brush->getBrushType();
    if (brushes)
        a->setColor(brushes->getColor());
    a->setBrushDefn(m_definitions->getBrushDefn(type));
    a->setBrushAttribute(brushes ? brushes->getBrushAttribute(type) : brush->getBrushAttribute());
    if (style == VectorStrokeAttributeBase::eDefaultTaper)
        a->useDefaultStampPoints();
    return a;
}

kr::Reference<VectorStrokeAttributeBase> VectorLayer::createVectorStrokeAttribute(
    VectorStrokeAttributeBase::EStrokeStyle style)
{
    Brushes* brushes = Brushes::get();
    return attributeFor(brushes ? brushes->getCurrentBrush() : nullptr, style);
}

kr::Reference<VectorStrokeAttributeBase> VectorLayer::createVectorStrokeAttribute(
    Brush::EBrushType type, VectorStrokeAttributeBase::EStrokeStyle style)
{
    Brushes* brushes = Brushes::get();
    return attributeFor(brushes ? brushes->getBrush(int32_t(type)) : nullptr, style);
}

kr::Reference<VectorStrokeAttributeBase> VectorLayer::createVectorStrokeAttribute(
    Brush* brush, VectorStrokeAttributeBase::EStrokeStyle style)
{
    return attributeFor(brush, style);
}

// Makes the attribute for a piece of a stroke, for instance after a cut. Start and end are
// parameters on the source, whose whole length is 0 to 1. The source is not changed; the clone
// gets stamp points rescaled so that the piece again runs from 0 to 1. A range of the whole length
// returns the plain clone.
kr::Reference<VectorStrokeAttributeBase> VectorLayer::createVectorStrokeAttribute(
    kr::Reference<VectorStrokeAttributeBase> source, double start, double end)
{
    if (source.isNull())
        return source;
    transact(1);
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(source.get(), this);
    kr::Reference<VectorStrokeAttributeBase> copy(
        VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(source->clone(context).get()));
    if (copy.isNull())
        return copy;
    if (!copy->getMembership())
        copy->setMembership(this);
    const double tol = krLinear::epsilonTol;
    if (std::abs(start) <= tol && std::abs(end - 1.0) <= tol)
        return copy;
    const int i = source->getStampPointIndex(start);
    const int j = source->getStampPointIndex(end);
    StampPoints points;
    points.setUseDefaultStampPoints(copy->getUseDefaultStampPoints());
    auto carry = [&](double t, const StampPoint& from) {
        points.addStampPoint(StampPoint(t, from.getPressure(), from.getSizeFactor(), from.getIntensityFactor()), false);
    };
    if (i < 0 || j < 0) {
        // Ends between stamp points: the piece takes the points of its own
        // range, or the one nearest its middle when none falls inside.
        const double lo = std::min(start, end), hi = std::max(start, end);
        // A source without stamp points has nothing to rescale, and the nearest-point search below
        // would have no index 0 to start from.
        const int n = source->getNumOfSPs();
        if (n == 0)
            return copy;
        int nearest = 0;
        int taken = 0;
        for (int k = 0; k < n; ++k) {
            const double t = source->getStampPoint(k).getParam();
            // The length test also guards the division. With stamp points at 0, 0.3, 0.5 and 1 and
            // a range of 0.2 to 0.6, the points at 0.3 and 0.5 are taken and land at 0.25 and
            // 0.75. No extra points are added at the ends.
            if (t >= lo && t <= hi && hi - lo > tol) {
                carry((t - lo) / (hi - lo), source->getStampPoint(k));
                ++taken;
            }
            if (std::abs(t - 0.5 * (lo + hi)) < std::abs(source->getStampPoint(nearest).getParam() - 0.5 * (lo + hi)))
                nearest = k;
        }
        // With stamp points at 0 and 1 and a range of 0.2 to 0.4, none falls inside. The middle is
        // 0.3, the point at 0 is nearer, and its values are set at both ends, which keeps the
        // piece uniform. On a tie the lower index wins.
        if (taken == 0) {
            carry(0.0, source->getStampPoint(nearest));
            carry(1.0, source->getStampPoint(nearest));
        }
        copy->setStampPoints(points);
        return copy;
    }
    // Both ends sit on stamp points. If it is the same one, its values are set at 0 and at 1,
    // since one point cannot span a piece.
    if (i == j) {
        carry(0.0, source->getStampPoint(i));
        carry(1.0, source->getStampPoint(i));
    } else {
        // The points are spread evenly by index, not by their old parameters: indices 1 to 3 land
        // at 0, 0.5 and 1. As the indices are put in order first, a start beyond the end gives the
        // same piece and does not reverse it.
        const int lo = std::min(i, j), hi = std::max(i, j);
        for (int k = 0; k <= hi - lo; ++k)
            carry(double(k) / double(hi - lo), source->getStampPoint(lo + k));
    }
    copy->setStampPoints(points);
    return copy;
}

// Compares addresses only and takes the base type, so it also serves a curve that is being
// destroyed. It walks the members on each call; in a loop over many curves the cost grows with
// both numbers.
VectorStroke* VectorLayer::find(const epSupport::ReferenceCount* object) const
{
    if (!object)
        return nullptr;
    // A curve has one stroke: no need for the painting order here.
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    g_findLooks.fetch_add(all.size(), std::memory_order_relaxed);
    for (epKernel::Entity* e : all) {
        VectorStroke* s = VectorStroke::getAsVectorStroke(e);
        if (s && s->getNurbsCurve() && static_cast<const epSupport::ReferenceCount*>(s->getNurbsCurve()) == object)
            return s;
    }
    return nullptr;
}

uint64_t VectorLayer::findLooks() { return g_findLooks.load(std::memory_order_relaxed); }

VectorStroke* VectorLayer::getVectorStroke(const epCommonModel::NurbsCurve* curve) const { return find(curve); }

kr::Reference<VectorStrokeAttributeBase> VectorLayer::getVectorStrokeAttribute(
    const epCommonModel::NurbsCurve* curve) const
{
    VectorStroke* s = find(curve);
    return s ? s->getStrokeAttribute() : kr::Reference<VectorStrokeAttributeBase>();
}

bool VectorLayer::setVectorStrokeAttribute(epCommonModel::NurbsCurve* curve,
                                           kr::Reference<VectorStrokeAttributeBase> attribute)
{
    VectorStroke* s = find(curve);
    if (!s)
        return false;
    s->setStrokeAttribute(attribute);
    return true;
}

// Stamps are drawn from one counter for all layers and start at 1, so two changes do not share a
// stamp, even when they happen on different threads.
uint64_t VectorLayer::nextStrokeStamp() { return g_strokeStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

uint64_t VectorLayer::strokeWalks() { return g_strokeWalks.load(std::memory_order_relaxed); }

// Gives the stamp of the last change that could alter the stroke list or its order. As long as it
// stays equal, the kept list is valid. Asking may itself move the stamp, when the graph version
// has moved since the last call.
uint64_t VectorLayer::strokeChanges() const
{
    // The rasterizer's inputs are edges of the graph: they come and go
    // without a notice of any member's change.
    if (graphVersion() != m_stampGraph) {
        m_stampGraph = graphVersion();
        m_strokeStamp = nextStrokeStamp();
    }
    return m_strokeStamp;
}

// The stamp moves before the base class is told, so that code reached from there which asks for
// the strokes does not get the old list. The same holds for removal, where the kept list would
// still point at the removed member.
void VectorLayer::onEntityAdded(epKernel::Entity* entity)
{
    m_strokeStamp = nextStrokeStamp();
    ObjectLayer::onEntityAdded(entity);
}

void VectorLayer::onEntityRemoved(epKernel::Entity* entity)
{
    m_strokeStamp = nextStrokeStamp();
    ObjectLayer::onEntityRemoved(entity);
}

void VectorLayer::onEntityModified(const epKernel::Entity* entity, epKernel::EntityModification& modification)
{
    // Images and operators change at every paint; only strokes, curves and
    // identifiers say what the strokes are and in which order.
    if (modification.getType() == eIdentity || dynamic_cast<const VectorStroke*>(entity) ||
        dynamic_cast<const epCommonModel::NurbsCurve*>(entity))
        m_strokeStamp = nextStrokeStamp();
    ObjectLayer::onEntityModified(entity, modification);
}

// Returns the strokes in painting order and keeps the sorted list for the next call. The pointers
// own nothing and are good until the members change. The out list is emptied first, and the result
// is its size.
int VectorLayer::getAllVectorStrokes(kr::vector<epKernel::Entity*>& strokes) const
{
    strokes.clear();
    const uint64_t now = strokeChanges();
    if (m_sortedAt == now) {
        strokes = m_sorted;
        return static_cast<int>(strokes.size());
    }
    g_strokeWalks.fetch_add(1, std::memory_order_relaxed);
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    // Painting order: the rasterizer's inputs first, the rest (guides,
    // strokes not registered) after them in creation order.
    std::unordered_map<const epKernel::Entity*, int> painted;
    if (epDC::DCOperator* r = getRasterizeVectorStrokesOperator()) {
        const krString::ConstantCString role = roleVectorInputStroke();
        const int n = r->getNumInputs(role);
        for (int i = 0; i < n; ++i)
            if (epKernel::Entity* e = r->getInputEntity(epDC::Role(role, i, true)))
                painted.emplace(e, i);
    }
    for (epKernel::Entity* e : all)
        if (VectorStroke::getAsVectorStroke(e))
            strokes.push_back(e);
    // Sorts by input index, then by id. If the rasteriser's inputs are ids 9 and 4 and id 2 is a
    // guide, the ranks are (0, 9), (1, 4) and (INT_MAX, 2), so the order is 9, 4, 2. The highest
    // index keeps unpainted strokes behind the painted ones.
    auto rank = [&](const epKernel::Entity* e) {
        auto it = painted.find(e);
        return std::make_pair(it == painted.end() ? INT_MAX : it->second, e->getId());
    };
    std::stable_sort(strokes.begin(), strokes.end(),
                     [&](const epKernel::Entity* a, const epKernel::Entity* b) { return rank(a) < rank(b); });
    // Looking for the rasterizer moves nothing; a count moved meanwhile
    // (a member made on the way) keeps nothing.
    if (strokeChanges() == now) {
        m_sorted = strokes;
        m_sortedAt = now;
    }
    return static_cast<int>(strokes.size());
}

bool VectorLayer::hasVectorStroke() const
{
    kr::vector<epKernel::Entity*> strokes;
    return getAllVectorStrokes(strokes) > 0;
}

// Adds to the list without emptying it, so the returned count includes whatever the caller had in
// it. The guide state is tested on each call and is not part of the kept list, so a converted
// stroke is seen correctly even if the list itself did not change.
int VectorLayer::getAllGuideCurves(kr::vector<epKernel::Entity*>& out) const
{
    // The kept list itself where it stands, not a copy: the canvas asks
    // at every event.
    kr::vector<epKernel::Entity*> walked;
    const kr::vector<epKernel::Entity*>* strokes = &m_sorted;
    if (m_sortedAt != strokeChanges()) {
        getAllVectorStrokes(walked);
        strokes = &walked;
    }
    for (epKernel::Entity* e : *strokes)
        if (VectorStroke::getAsVectorStroke(e)->isGuideCurve())
            out.push_back(e);
    return static_cast<int>(out.size());
}

bool VectorLayer::hasGuideCurve() const
{
    kr::vector<epKernel::Entity*> guides;
    return getAllGuideCurves(guides) > 0;
}

void VectorLayer::convertGuideCurveToOrdinaryCurve(VectorStroke* stroke)
{
    if (!stroke || !stroke->isGuideCurve())
        return;
    // The state must change first, because registerStroke turns guide curves away.
    stroke->setGuideCurveState(false);
    registerStroke(stroke, true);
    stroke->setStrokeVisibility(true);
    stroke->updateCurvePointsColor(true);
    stroke->setDirty(VectorStroke::eDirtyAll, true);
}

void VectorLayer::convertOrdinaryCurveToGuideCurve(VectorStroke* stroke)
{
    if (!stroke || stroke->isGuideCurve())
        return;
    epDC::DCOperator* rasterizer = getRasterizeVectorStrokesOperator();
    epDC::Role role;
    if (inputRoleOf(rasterizer, roleVectorInputStroke(), stroke, role)) {
        // Taken before removeInput, because strokeBound asks the rasteriser for its cached curve
        // of this stroke, and that cache need not outlast the input.
        const ilTileManager bound = strokeBound(stroke);
        rasterizer->removeInput(role);
        clearStrokeImage(bound, false);
    }
    if (inputRoleOf(rasterizer, roleVectorInputCurve(), stroke->getNurbsCurve(), role))
        rasterizer->removeInput(role);
    stroke->setGuideCurveState(true);
    stroke->updateCurvePointsColor(true);
}

// Takes the stroke out of the graph before it leaves the layer, so the rasteriser has no input
// without a member behind it. A guide curve has no such inputs and goes straight to removeEntity.
// The pointer should not be used after the call. Null counts as done and gives true.
bool VectorLayer::removeVectorStroke(VectorStroke* stroke)
{
    if (!stroke)
        return true;
    if (!stroke->isGuideCurve()) {
        const ilTileManager bound = strokeBound(stroke);
        epDC::DCOperator* rasterizer = getRasterizeVectorStrokesOperator();
        epDC::Role role;
        if (inputRoleOf(rasterizer, roleVectorInputStroke(), stroke, role)) {
            rasterizer->removeInput(role);
            clearStrokeImage(bound, true);
        }
        if (inputRoleOf(rasterizer, roleVectorInputCurve(), stroke->getNurbsCurve(), role))
            rasterizer->removeInput(role);
    }
    // The curve stays; it belongs to the graph.
    removeEntity(stroke);
    return true;
}

// Deletes through the graph, so what depends on the curve can go with it; the result tells whether
// anything was deleted.
bool VectorLayer::removeCurve(epKernel::Entity* entity)
{
    return entity && epDC::DCGroup::deepEntityDelete(entity) > 0;
}

void VectorLayer::updateCurvePointsColor(epSupport::ReferenceCount* object, bool active)
{
    if (VectorStroke* s = find(object))
        s->updateCurvePointsColor(active);
}

// The output images are collected before the operator is deleted, because its outputs can no
// longer be walked afterwards. The rasterised image is marked as damaged where each stroke image
// lay, while those bounds can still be read.
bool VectorLayer::removeRasterizeStrokesOperator(epDC::DCOperator* op)
{
    if (!op)
        return false;
    kr::vector<Image*> images;
    Image* rasterized = getRasterizedImg();
    for (auto it = op->getBeginOutputs(roleVectorOutputImage()); it != op->getEndOutputs(roleVectorOutputImage());
         ++it)
        if (Image* image = Image::getAsImage(getEntity(epKernel::EntityKey(it->second)))) {
            if (rasterized)
                rasterized->addDamageTile(ilTileManager(rasterBounds(image)));
            images.push_back(image);
        }
    epDC::DCGroup::deepEntityDelete(op);
    bool all = true;
    // The deletion stands left of the &&, so each image is still deleted after one has failed.
    // With no images the result is true.
    for (Image* image : images)
        all = epDC::DCGroup::deepEntityDelete(image) > 0 && all;
    return all;
}

int VectorLayer::getNumOfInputs() const
{
    epDC::DCOperator* blend = getCurveBlendOp();
    return blend ? blend->getNumInputs(roleBlendInput()) : 0;
}

// Counts stroke images among the blend inputs, not strokes: all strokes that registerStroke
// connects share one image and count as one.
int VectorLayer::getNumOfStroke() const
{
    epDC::DCOperator* blend = getCurveBlendOp();
    if (!blend)
        return 0;
    int count = 0;
    // The number of inputs is not the highest index once one has been removed. With inputs at 0
    // and 2 the bound starts at 2; the gap at 1 raises it to 3, and so index 2 is still reached.
    // The limit of 1048576 ends the loop if inputs stay unresolved and the bound keeps growing.
    int bound = blend->getNumInputs(roleBlendInput());
    for (int i = 0; i < bound; ++i) {
        epKernel::Entity* input = blend->getInputEntity(epDC::Role(roleBlendInput(), i, true));
        if (!input)
            ++bound;  // a gap left by a removed input
        else if (Image::getAsImage(input) && nameStartsWith(input, "StrokeImage"))
            ++count;
        if (bound > (1 << 20))
            break;
    }
    return count;
}

// Gives the role index, which can be higher than the count suggests: with stroke images at 0 and 2
// the result is 2. Without a blend operator or a stroke image it is -1.
int VectorLayer::getMaxIndexForStroke() const
{
    epDC::DCOperator* blend = getCurveBlendOp();
    int best = -1;
    if (!blend)
        return best;
    for (auto it = blend->getBeginInputs(roleBlendInput()); it != blend->getEndInputs(roleBlendInput()); ++it) {
        epKernel::Entity* input = getEntity(epKernel::EntityKey(it->second));
        if (Image::getAsImage(input) && nameStartsWith(input, "StrokeImage"))
            best = std::max(best, it->first.getIndex());
    }
    return best;
}

// ---- curve operators ---------------------------------------------------------------

namespace {

// Walks the edges leading into the entity and returns the first source of the wanted type. Sources
// of other types are skipped, and null comes back when none fits or an argument is null.
template <class Op>
Op* firstPredecessor(const epDC::DCGroup* group, const epKernel::Entity* entity)
{
    if (!group || !entity)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(entity, begin, end);
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        if (auto* op = dynamic_cast<Op*>(group->getEntity(epKernel::EntityKey(edge->second))))
            return op;
    return nullptr;
}

}  // namespace

epCommonModel::KCurveOperator* VectorLayer::getKCurveOper(const epCommonModel::NurbsCurve* curve) const
{
    return firstPredecessor<epCommonModel::KCurveOperator>(this, curve);
}

epCommonModel::KCurveOperator* VectorLayer::getKCurveOper(const epCommonModel::Polyline2d* polyline) const
{
    return firstPredecessor<epCommonModel::KCurveOperator>(this, polyline);
}

epCommonModel::ConstrainedCurveOperator* VectorLayer::getConstrainedCurveOper(
    const epCommonModel::NurbsCurve* curve) const
{
    return firstPredecessor<epCommonModel::ConstrainedCurveOperator>(this, curve);
}

// Adds to the list without emptying it; the count returned is the size of the whole list.
int VectorLayer::getAllKOpers(kr::vector<epCommonModel::KCurveOperator*>& out) const
{
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (auto* op = dynamic_cast<epCommonModel::KCurveOperator*>(e))
            out.push_back(op);
    return static_cast<int>(out.size());
}

int VectorLayer::getNumKCurveOpers() const
{
    kr::vector<epCommonModel::KCurveOperator*> ops;
    return getAllKOpers(ops);
}

// Moves a K-curve to new tessellation points without solving it again: the transform that carries
// the old vertices to the new points is applied to the control vertices of its curves. If the
// counts differ or no transform is found, the splines stay as they are, and the tessellation and
// pins are still updated.
void VectorLayer::updateKCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points)
{
    if (!op)
        return;
    kr::vector<krLinear::Point2> vertices;
    // Read before updateTessAndPins below, which replaces the vertices; the transform needs the
    // old positions to start from.
    if (epCommonModel::Polyline2d* tess = op->getTess())
        tess->getVertices(vertices);
    kr::vector<epCommonModel::NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    krLinear::AffineMatrix2 m;
    if (points.size() == vertices.size() && KCurveUtil::getBestTranform(vertices, points, m)) {
        for (epCommonModel::NurbsCurve* curve : curves) {
            // Works on a copy of the spline. The control vertices are written in place, so
            // modified() has to be called before the copy is put back with replaceSpline. Only the
            // first two values of each vertex change.
            krNUX::nuxCompactSpline s = curve->getSpline();
            for (int i = 0; i < s.getNumCVs(); ++i) {
                double* cv = s.CV(i);
                const krLinear::Point2 p = krLinear::Point2(cv[0], cv[1]) * m;
                cv[0] = p[0];
                cv[1] = p[1];
            }
            s.modified();
            curve->replaceSpline(s);
        }
    }
    op->updateTessAndPins(points);
    if (!getRasterizeVectorStrokesOperator())
        return;
    bool ordinary = false;
    for (epCommonModel::NurbsCurve* curve : curves)
        if (VectorStroke* s = find(curve)) {
            s->setDirty(VectorStroke::eDirtyAll, true);
            ordinary = ordinary || !s->isGuideCurve();
        }
    // The whole stroke image is wiped, because the moved curves may have covered any part of it.
    // If only guide curves moved, the image shows none of them and is left alone.
    if (ordinary)
        if (Image* image = strokeImage()) {
            image->transactWQMImage();
            image->addDamageTile();
            image->clearImage();
        }
}

// Lists only curves that have a stroke in this layer and a K-curve operator behind them.
void VectorLayer::_getAllPolylines(
    std::map<epCommonModel::NurbsCurve*, kr::vector<epCommonModel::Polyline2d*>>& out) const
{
    out.clear();
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes) {
        epCommonModel::NurbsCurve* curve = VectorStroke::getAsVectorStroke(e)->getNurbsCurve();
        epCommonModel::KCurveOperator* op = curve ? getKCurveOper(curve) : nullptr;
        if (!op)
            continue;
        if (epCommonModel::Polyline2d* tess = op->getTess())
            out[curve].push_back(tess);
    }
}

// The order follows the addresses of the curves, not the painting order. An operator with several
// stroked curves has its polyline listed once for each of them.
void VectorLayer::getAllPolylines(kr::vector<epCommonModel::Polyline2d*>& out) const
{
    out.clear();
    std::map<epCommonModel::NurbsCurve*, kr::vector<epCommonModel::Polyline2d*>> byCurve;
    _getAllPolylines(byCurve);
    for (auto& entry : byCurve)
        for (epCommonModel::Polyline2d* p : entry.second)
            out.push_back(p);
}

// Turns the pins of each K-curve operator from inputs into outputs, keeping their indices: pins at
// 0, 1 and 3 come back at 0, 1 and 3. They are gathered before clearAllInputs, since the edges
// that name them are gone after it. A pin whose entity is not found is dropped.
void VectorLayer::moveKCurvePins()
{
    if (!m_movePinsOnRestore)
        return;
    kr::vector<epCommonModel::KCurveOperator*> ops;
    getAllKOpers(ops);
    const krString::ConstantCString& pin = epCommonModel::KCurveOperator::s_rolePin;
    for (epCommonModel::KCurveOperator* op : ops) {
        std::map<int, epKernel::Entity*> pins;
        for (auto it = op->getBeginInputs(pin); it != op->getEndInputs(pin); ++it)
            pins[it->first.getIndex()] = getEntity(epKernel::EntityKey(it->second));
        op->clearAllInputs(pin);
        for (const auto& [index, entity] : pins)
            if (entity)
                op->setOutput(epDC::Role(pin, index, true), entity);
    }
}

// Does its work only while the load flag is up, so calling it at another time changes nothing.
void VectorLayer::optimizeRasterVectorOp()
{
    if (!m_optimizeOnRestore)
        return;
    epVectorLayerUtility::migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(this);
}

}  // namespace epIllustration
