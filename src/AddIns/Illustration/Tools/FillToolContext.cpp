/*
 * Keeps the values of one fill in the tool's own members and passes changes on to a stored fill
 * description, if there is one. The usual course is initialize, which picks the layer, then
 * doStart, which makes a description from the members or goes on with an adopted one, then the
 * setters, and at last doEnd, which removes the description or leaves it in the layer. Setters
 * open an undo record before they touch a member; the nested state class fills that record and
 * later exchanges it with the live values.
 */
#include "AddIns/Illustration/Tools/FillToolContext.h"

#include <utility>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"

namespace epIllustration {

// ---- undo state ----

kr::Reference<epKernel::ITxnState> FillToolContext::FillContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new FillContextTxnState());
}

bool FillToolContext::FillContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // The void pointer is taken to be a TransactedObject, so the cast goes through that base
    // first. The tool has two base classes, and a cast straight from void could not adjust the
    // address.
    auto* c = static_cast<FillToolContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_fillInfo = c->m_fillInfo;
    m_mode = c->m_gradientMode;
    m_tolerance = c->m_tolerance;
    m_keepAlpha = c->m_keepAlpha;
    m_sampleAllLayers = c->m_sampleAllLayers;
    m_useExpand = c->m_useExpand;
    m_startPoint = c->m_startPoint;
    m_endPoint = c->m_endPoint;
    m_uRange = c->m_uRange;
    m_vRange = c->m_vRange;
    m_opacity = c->m_opacity;
    m_uFlip = c->m_uFlip;
    m_vFlip = c->m_vFlip;
    m_keys = c->m_colorSequence.keys();
    return true;
}

// Exchanges recorded and live values instead of copying them, so one record serves both undo and
// the redo after it. With 10 recorded and 25 live as the tolerance, undo gives the tool 10 and
// leaves 25 here for the redo.
bool FillToolContext::FillContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    // A status and type that call for no restore count as success, and nothing is exchanged.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<FillToolContext*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(c->m_fillInfo, m_fillInfo);
    std::swap(c->m_gradientMode, m_mode);
    std::swap(c->m_tolerance, m_tolerance);
    std::swap(c->m_keepAlpha, m_keepAlpha);
    std::swap(c->m_sampleAllLayers, m_sampleAllLayers);
    std::swap(c->m_useExpand, m_useExpand);
    std::swap(c->m_startPoint, m_startPoint);
    std::swap(c->m_endPoint, m_endPoint);
    std::swap(c->m_uRange, m_uRange);
    std::swap(c->m_vRange, m_vRange);
    std::swap(c->m_opacity, m_opacity);
    std::swap(c->m_uFlip, m_uFlip);
    std::swap(c->m_vFlip, m_vFlip);
    // The colour sequence owns its keys, so they cannot be swapped in place. The recorded keys
    // move out first, then the live ones take their place in the record, then the old ones go into
    // the sequence; any other order would overwrite one set before it was used.
    kr::vector<ColorSequenceIndex> restoring = std::move(m_keys);
    m_keys = c->m_colorSequence.keys();
    c->m_colorSequence.restore(restoring);
    // The description keeps no undo record of keep-alpha: it gets the
    // restored value from here.
    if (c->m_fillInfo)
        c->m_fillInfo->setKeepAlpha(c->m_keepAlpha);
    // Comes last, when members, keys and description hold the restored values, so whatever reacts
    // to it reads a consistent tool.
    c->txnModify();
    return true;
}

// ---- creation ----

FillToolContext::FillToolContext() : OperationContext(nullptr), m_colorSequence(PaintColor(), PaintColor())
{
    // Undo records for this object are made through this creator; the tool's own fields are saved
    // by the class registered here.
    defineTxnStateCreator(&FillContextTxnState::create);
}

FillToolContext::~FillToolContext()
{
    // Runs in the destructor body, while the signal in the FillContext base still exists. Watchers
    // get the address of that base, which is the type they know the tool by.
    const FillContext* asFill = this;
    asFill->FillContext::destructionSignal.emit(asFill);
}

kr::Reference<FillToolContext> FillToolContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<FillToolContext> made(new FillToolContext());
    made->setParent(parent);
    // Announced after the parent is set and while a reference holds the tool, so a listener can
    // ask for its parent.
    made->notifyContextCreated();
    return made;
}

FillToolContext* FillToolContext::getAsFillContext(epKernel::OperationContext* context)
{
    return dynamic_cast<FillToolContext*>(context);
}

krString::DynamicIString FillToolContext::getOperationName() const
{
    return krString::intern_dynamic(u"Fill Operation");
}

FillWarpContext* FillToolContext::getParentFillWarpContext() { return dynamic_cast<FillWarpContext*>(getParent()); }

void FillToolContext::initialize(epDC::DCGroup* group)
{
    // The cast gives null for a null group as well, so initialize(nullptr) clears the layer.
    const auto* layer = dynamic_cast<const Layer*>(group);
    m_group = layer && (layer->isPaintLayer() || layer->isVectorLayer()) ? group : nullptr;
}

// ---- the fill description ----

void FillToolContext::copyInto(FillInfo* info) const
{
    info->setFloodFillType(m_gradientMode);
    info->setColorSequence(m_colorSequence);
    info->setSampleAllLayers(m_sampleAllLayers);
    info->setKeepAlpha(m_keepAlpha);
    info->setUseExpand(m_useExpand);
    // The texture mapping is written for a texture fill alone; with the other kinds a new
    // description keeps its own mapping values.
    if (m_gradientMode == FillInfo::eFillTexture) {
        info->setURange(m_uRange);
        info->setVRange(m_vRange);
        info->setOpacity(m_opacity);
        info->setUFlip(m_uFlip);
        info->setVFlip(m_vFlip);
    }
    info->setStartPoint(m_startPoint);
    info->setEndPoint(m_endPoint);
    info->setTolerance(m_tolerance);
}

void FillToolContext::constructEntities(epDC::DCGroup* group)
{
    // The flag is set when setFillInfo adopts a description, and then no new one is made over it.
    if (!m_hasFillInfo) {
        kr::Reference<FillInfo> made = FillInfo::create(group, 6);
        // The tool keeps a plain pointer and the reference ends with this block, so the entity's
        // life does not hang on the tool.
        m_fillInfo = made.get();
        if (m_fillInfo)
            copyInto(m_fillInfo);
    }
    if (m_fillInfo)
        m_fillInfo->setContext(this);
}

void FillToolContext::setFillInfo(FillInfo* info)
{
    transact(1);
    m_fillInfo = info;
    // Null lets go of the description but leaves the tool's values alone, so the next
    // constructEntities can build a new one from them.
    if (!info) {
        m_hasFillInfo = false;
        return;
    }
    info->markModified(epKernel::Entity::eShape);
    // The members are filled directly. The setters would write each value straight back into the
    // description it was just read from.
    m_colorSequence = info->getColorSequence();
    m_gradientMode = info->getFloodFillType();
    m_startPoint = info->getStartPoint();
    m_endPoint = info->getEndPoint();
    m_sampleAllLayers = info->getSampleAllLayers();
    m_keepAlpha = info->isKeepAlpha();
    m_uRange = info->getURange();
    m_vRange = info->getVRange();
    m_useExpand = info->getUseExpand();
    m_tolerance = info->getTolerance();
    m_opacity = info->getOpacity();
    m_uFlip = info->getUFlip();
    m_vFlip = info->getVFlip();
    m_hasFillInfo = true;
}

void FillToolContext::setupFillEntities()
{
    if (!m_keepFillData || !m_fillInfo || !m_group)
        return;
    transact(1);
    // The clone is placed in the tool's layer, and later edits go to it while the description it
    // came from keeps its values. If the copy turns out not to be a FillInfo, the tool stays with
    // the one it had.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(m_fillInfo, m_group);
    kr::Reference<epKernel::Entity> copy = m_fillInfo->clone(context);
    if (FillInfo* info = FillInfo::getAsFillInfo(copy.get())) {
        m_fillInfo = info;
        m_fillInfo->setContext(this);
    }
}

// ---- values ----

void FillToolContext::setStartPoint(const krLinear::Point2& p)
{
    // Tested before transact, so setting the same point again opens no record.
    if (p == m_startPoint)
        return;
    transact(1);
    m_startPoint = p;
    if (m_fillInfo)
        m_fillInfo->setStartPoint(p);
}

void FillToolContext::setEndPoint(const krLinear::Point2& p)
{
    transact(1);
    m_endPoint = p;
    if (m_fillInfo)
        m_fillInfo->setEndPoint(p);
}

void FillToolContext::setBiasPoint(const krLinear::Point2& p)
{
    transact(1);
    m_biasPoint = p;
    if (m_fillInfo)
        m_fillInfo->setBiasPoint(p);
}

void FillToolContext::setFloodFillType(EGradientMode mode)
{
    transact(1);
    if (mode == m_gradientMode)
        return;
    m_gradientMode = mode;
    if (m_fillInfo)
        m_fillInfo->setFloodFillType(mode);
}

void FillToolContext::setTolerance(double tolerance)
{
    transact(1);
    m_tolerance = tolerance;
    if (m_fillInfo)
        m_fillInfo->setTolerance(tolerance);
}

void FillToolContext::setURange(double range)
{
    transact(1);
    m_uRange = range;
    if (m_fillInfo)
        m_fillInfo->setURange(range);
}

void FillToolContext::setVRange(double range)
{
    transact(1);
    m_vRange = range;
    if (m_fillInfo)
        m_fillInfo->setVRange(range);
}

void FillToolContext::setUFlip(bool flip)
{
    transact(1);
    m_uFlip = flip;
    if (m_fillInfo)
        m_fillInfo->setUFlip(flip);
}

void FillToolContext::setVFlip(bool flip)
{
    transact(1);
    m_vFlip = flip;
    if (m_fillInfo)
        m_fillInfo->setVFlip(flip);
}

void FillToolContext::setOpacity(double opacity)
{
    transact(1);
    m_opacity = opacity;
    if (m_fillInfo)
        m_fillInfo->setOpacity(opacity);
}

void FillToolContext::setKeepAlpha(bool on)
{
    transact(1);
    if (on == m_keepAlpha)
        return;
    m_keepAlpha = on;
    if (m_fillInfo) {
        m_fillInfo->setKeepAlpha(on);
        // Sent after both copies hold the new value, so a listener may read either one. The fill
        // warp tool listens to this signal.
        sendModifiedSignal();
    }
}

void FillToolContext::setSampleAllLayers(bool on)
{
    transact(1);
    if (on == m_sampleAllLayers)
        return;
    m_sampleAllLayers = on;
    if (m_fillInfo) {
        m_fillInfo->setSampleAllLayers(on);
        sendModifiedSignal();
    }
}

void FillToolContext::setUseExpand(bool on)
{
    transact(1);
    if (on == m_useExpand)
        return;
    m_useExpand = on;
    if (m_fillInfo) {
        m_fillInfo->setUseExpand(on);
        sendModifiedSignal();
    }
}

// ---- colour keys ----

void FillToolContext::addColor(double position, const PaintColor& colour)
{
    transact(1);
    m_colorSequence.addColor(position, colour);
    if (m_fillInfo) {
        m_fillInfo->addColor(position, colour);
        keyAddedSignal.emit(position);
    }
}

bool FillToolContext::removeColor(int index)
{
    transact(1);
    const bool own = m_colorSequence.removeColor(index);
    return m_fillInfo ? m_fillInfo->removeColor(index) : own;
}

// The argument's type picks the meaning: removeColor(1) takes the key with index 1,
// removeColor(1.0) the key at position 1.0. The same holds for moveColor, changeColor and
// getColor.
bool FillToolContext::removeColor(double position)
{
    transact(1);
    const bool own = m_colorSequence.removeColor(position);
    return m_fillInfo ? m_fillInfo->removeColor(position) : own;
}

bool FillToolContext::moveColor(int index, double position)
{
    transact(1);
    const bool own = m_colorSequence.moveColor(index, position);
    return m_fillInfo ? m_fillInfo->moveColor(index, position) : own;
}

bool FillToolContext::moveColor(double from, double to)
{
    transact(1);
    const bool own = m_colorSequence.moveColor(from, to);
    if (!m_fillInfo)
        return own;
    const bool moved = m_fillInfo->moveColor(from, to);
    // Sent whether or not the description moved a key, so a listener must not take it as proof of
    // a change.
    sendAnchorModifiedSignal();
    return moved;
}

bool FillToolContext::changeColor(int index, const PaintColor& colour)
{
    transact(1);
    const bool own = m_colorSequence.changeColor(index, colour);
    return m_fillInfo ? m_fillInfo->changeColor(index, colour) : own;
}

bool FillToolContext::changeColor(double position, const PaintColor& colour)
{
    transact(1);
    const bool own = m_colorSequence.changeColor(position, colour);
    return m_fillInfo ? m_fillInfo->changeColor(position, colour) : own;
}

PaintColor FillToolContext::getColor(int index) const
{
    return m_fillInfo ? m_fillInfo->getColor(index) : m_colorSequence.getKeyColor(index);
}

PaintColor FillToolContext::getColor(double position) const
{
    return m_fillInfo ? m_fillInfo->getColor(position) : m_colorSequence.getColor(position);
}

bool FillToolContext::isValidToMoveColor(int index) const { return m_colorSequence.isValidToMoveColor(index, 0.0); }

void FillToolContext::resetColorSequence()
{
    transact(1);
    m_colorSequence.reset();
    if (m_fillInfo)
        m_fillInfo->resetColorSequence();
}

// ---- operation steps ----

bool FillToolContext::doStart()
{
    // Recorded before the description is made, so that undo can put back the earlier pointer.
    transact(1);
    constructEntities(m_group);
    return true;
}

// Nothing is left to write at this point, because the setters have already put their changes into
// the description.
epKernel::OperationContext::EApplyResult FillToolContext::doApply(EApplyOption) { return 1; }

void FillToolContext::doEnd(bool)
{
    transact(1);
    // Whether the operation was aborted plays no part here; the keep flag alone decides if the
    // description stays in the layer. The caller must therefore set the flag before it ends this
    // context.
    if (m_fillInfo && !m_keepFillData)
        if (epKernel::Group* group = m_group)
            group->removeEntity(m_fillInfo);
    m_fillInfo = nullptr;
}

}  // namespace epIllustration
