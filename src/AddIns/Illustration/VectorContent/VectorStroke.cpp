/*
 * Implements a stroke entity that ties a NURBS curve to a brush attribute, with a visibility flag
 * and a guide-curve flag, and carries it through files, undo and cloning. The setters call
 * transact before they change a field, so the undo state can hold the old values and swap them
 * back later. Reading happens in two phases: the member readers park what they find in the m_io
 * fields, and takeReadAttribute moves it into the stroke once the attribute pointer is there, at
 * the latest in doPostRestoreUpdate. Two flags steer later work: m_dirty for redrawing and
 * m_quantized for respacing the stamp points.
 */
#include "AddIns/Illustration/VectorContent/VectorStroke.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

struct VectorStrokeSchema;

namespace {

const char* const kGuideScheme = "ui|epIllustration|GuideCurveStrokerDraw";
const char* const kStrokeScheme = "ui|epIllustration|VectorStrokeCurveDraw";
const char* const kPointScheme = "ui|epIllustration|VectorStrokePoint3dDraw";

// A function-local static is built on first use, so the reference exists whenever registration or
// type() first asks for it, whatever the order in which other statics are initialised.
kr::Reference<epKernel::EntityType>& strokeTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// True while an undo or redo is being played back. setCurveVisibility asks this to decide whether
// an unchanged flag can be trusted to mean that nothing needs doing.
bool replaying() { return epKernel::TxnHelper::instance().isUndoingRedoing(); }

const int kStrokeFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

// The attribute content, written by the stroke from the second revision on.
class AttributeMember : public epKernel::MemberDescBase {
public:
    // No value type is given, because the content has no single type of its own. The stroke's _io_
    // methods choose the layout by the attribute's kind.
    AttributeMember() : MemberDescBase("m_strokeAttributeBase", nullptr, 0, kStrokeFlags) {}
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        if (auto* s = dynamic_cast<VectorStroke*>(entity))
            s->_io_writeAttributeData(writer);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        if (auto* s = dynamic_cast<VectorStroke*>(entity))
            s->_io_readAttributeData(reader, revision);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        // A caller that passes no revision is taken to mean revision 2, the one revision that
        // _io_readAttributeData accepts.
        readData(reader, entity, 2);
    }
};

// The first revision's attribute, a value of the older attribute type read
// into a built-in attribute entity.
class LegacyAttributeMember : public epKernel::MemberDescBase {
public:
    explicit LegacyAttributeMember(const epKernel::Type* type)
        : MemberDescBase("m_strokeAttributeBase", type, 0, kStrokeFlags)
    {
        m_realTypeId = epKernel::pfKindOwnEncoding;
    }
    // Empty because this member belongs to revision 1 alone, which is registered read-only in
    // VectorStrokeSchema::add.
    void writeData(epKernel::IPFWriteInterface*, epKernel::Entity*) override {}
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override;
    using MemberDescBase::readData;
};

// The curve reference: written as an entity reference, read through the
// reading setter.
class CurveMember : public epKernel::MemberDescBase {
public:
    CurveMember() : MemberDescBase("m_nurbsCurve", &epCommonModel::NurbsCurve::type(), 0, kStrokeFlags)
    {
        m_realTypeId = epKernel::pfKindReference;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* s = dynamic_cast<VectorStroke*>(entity);
        if (!s || !writer)
            return;
        // The cast to Entity comes before the conversion to void*. A void* keeps no type, so the
        // address stored must be that of the Entity part, which can differ from the address of the
        // derived object.
        const void* curve = static_cast<const epKernel::Entity*>(s->getNurbsCurve());
        writer->writeData(&curve, &epCommonModel::NurbsCurve::type(), epKernel::pfKindReference);
    }
    // Reads into a local Entity pointer first and checks its type before the stroke is touched.
    // The curve then goes through _io_setNurbsCurve, which leaves m_quantized true, as plain
    // setNurbsCurve would not.
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* s = dynamic_cast<VectorStroke*>(entity);
        if (!s || !reader)
            return;
        epKernel::Entity* read = nullptr;
        reader->readData(&read, &epCommonModel::NurbsCurve::type(), epKernel::pfKindReference);
        // Anything but a curve here is bad data and left alone.
        if (epCommonModel::NurbsCurve* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(read))
            s->_io_setNurbsCurve(curve);
    }
    using MemberDescBase::readData;
};

class BoolMember : public epKernel::MemberDescBase {
public:
    using Field = bool VectorStroke::*;
    // The slot function returns the address of a field in a given stroke, so one class serves both
    // the visibility flag and the guide flag.
    BoolMember(const char* name, bool* (*slot)(VectorStroke*))
        : MemberDescBase(name, nullptr, 0, kStrokeFlags), m_slot(slot)
    {
        m_realTypeId = epKernel::pfKindBool;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        // The value goes straight to the packet context, which the binary interface offers. With
        // another kind of writer the cast gives null and nothing is written.
        auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        if (auto* s = dynamic_cast<VectorStroke*>(entity); s && w)
            w->getPacketContext()->writeBool(*m_slot(s));
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
        auto* s = dynamic_cast<VectorStroke*>(entity);
        if (!s || !r)
            return;
        const bool v = r->getPacketContext()->readBool();
        // The value is stored after the reader has been checked, so a failed read leaves the flag
        // as the stroke's constructor set it.
        if (r->good())
            *m_slot(s) = v;
    }
    using MemberDescBase::readData;

private:
    bool* (*m_slot)(VectorStroke*);
};

PaintColor clampedColor(float r, float g, float b, float a)
{
    // NaN needs its own test because std::clamp compares with less-than, and each comparison with
    // NaN is false, so it would pass through unchanged. For example (1.4, -0.2, NaN, 0.5) becomes
    // (1, 0, 0, 0.5).
    auto c = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    return PaintColor(c(r), c(g), c(b), c(a));
}

}  // namespace

// Holds the two stored forms of the stroke and the access to its fields that the member classes
// above need.
struct VectorStrokeSchema {
    static void readLegacy(epKernel::IPFReadInterface* reader, VectorStroke& s, const epKernel::ValueType& type)
    {
        type.readData(reader, &s.m_ioLegacy);
        // The whole legacy value stays in m_ioLegacy, because doPostRestoreUpdate still takes the
        // definition from it. Here just the attribute is passed on, and a null one leaves
        // m_attribute as it is.
        if (!s.m_ioLegacy.attribute.isNull())
            s.m_attribute = s.m_ioLegacy.attribute;
    }
    static bool* visible(VectorStroke* s) { return &s->m_visible; }
    static bool* guide(VectorStroke* s) { return &s->m_guide; }
    static void add(epKernel::EntityType* t)
    {
        // Revision 1 can be read but is not written. It has no guide flag, so a stroke read from
        // it keeps the m_guide it was constructed with.
        kr::Reference<epKernel::MemberDescHelper> r1 =
            epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly,
                                                             t, true);
        // The older type is looked up by name while the schema is being built. If the lookup
        // yields null, LegacyAttributeMember::readData skips the attribute.
        r1->addMember(new LegacyAttributeMember(epKernel::TypeRegistry::get()->getType("VectorStrokeAttribute")));
        r1->addMember(new CurveMember());
        r1->addMember(new BoolMember("m_strokeVisibility", &visible));
        // Revision 2 is the written form. It replaces the typed legacy attribute with
        // AttributeMember and adds the guide flag. A change to what _io_writeAttributeData emits
        // has to be matched in _io_readAttributeData.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        r2->addMember(new AttributeMember());
        r2->addMember(new CurveMember());
        r2->addMember(new BoolMember("m_strokeVisibility", &visible));
        r2->addMember(new BoolMember("m_isGuideCurve", &guide));
    }
};

void LegacyAttributeMember::readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity)
{
    auto* s = dynamic_cast<VectorStroke*>(entity);
    // The cast to ValueType is unchecked, so the type given to the constructor must really be a
    // value type. The null test covers a type the registry did not have.
    if (s && reader && m_type)
        VectorStrokeSchema::readLegacy(reader, *s, *static_cast<const epKernel::ValueType*>(m_type));
}

// ---- undo ----------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> VectorStroke::VectorStrokeTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorStrokeTxnState());
}

VectorStroke::VectorStrokeTxnState::~VectorStrokeTxnState() = default;

// Takes a snapshot of the stroke's own fields after the base class has taken its part. If the base
// fails, none of them is copied and the failure is passed on.
bool VectorStroke::VectorStrokeTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = EntityTxnState::cache(object, type);
    if (!ok)
        return ok;
    // The object arrives as a void* made from a TransactedObject*, so it must go back through that
    // same type before the downcast. A direct cast to VectorStroke* could yield a wrong address.
    auto* s = static_cast<VectorStroke*>(static_cast<epKernel::TransactedObject*>(object));
    m_curve = s->m_curve;
    m_attribute = s->m_attribute.get();
    m_guide = s->m_guide;
    m_visible = s->m_visible;
    m_quantized = s->m_quantized;
    return ok;
}

bool VectorStroke::VectorStrokeTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Not every combination of status and type calls for a restore. Having nothing to do counts as
    // success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool ok = EntityTxnState::restore(object, status, type);
    if (!ok)
        return ok;
    auto* s = static_cast<VectorStroke*>(static_cast<epKernel::TransactedObject*>(object));
    // The attribute being swapped out stays alive while the notices run.
    if (epKernel::TransactionManager* manager = s->getActiveTxnMgr())
        if (epKernel::TxnManagerHelper* helper = epKernel::TxnManagerHelper::get(manager))
            if (!s->m_attribute.isNull())
                helper->pushRefholder(s->m_attribute.get());
    // Values are swapped rather than copied, so the state afterwards holds what was live and the
    // same object can serve the opposite step. If the stroke is visible and the state says hidden,
    // then after undo the stroke is hidden and the state says visible, ready for redo.
    std::swap(m_curve, s->m_curve);
    // The live pointer is saved before the assignment replaces it, then put into the state. This
    // is the same exchange as the swaps around it, written out because the stroke holds its
    // attribute by reference.
    VectorStrokeAttributeBase* live = s->m_attribute.get();
    s->m_attribute = kr::Reference<VectorStrokeAttributeBase>(m_attribute);
    m_attribute = live;
    std::swap(m_guide, s->m_guide);
    std::swap(m_visible, s->m_visible);
    std::swap(m_quantized, s->m_quantized);
    // Runs after the swaps, so the recolouring and the dirty mark in txnModify apply to the
    // restored curve and guide flag and not to the ones just swapped out.
    s->txnModify();
    return ok;
}

// ---- type and creation -------------------------------------------------------------

bool VectorStroke::registerType(epKernel::AddIn* addIn)
{
    // Static, so that the address handed to the registration stays valid after this call returns.
    static epKernel::Creator<VectorStroke> creator;
    // Files name the type by its short name.
    if (!epDC::dcRegisterEntityType(strokeTypeRef(), "epIllustration::Vector", addIn, "Entity", &creator))
        return false;
    // The schema is attached to the type object that the registration has just put into
    // strokeTypeRef, so it has to follow a successful registration.
    VectorStrokeSchema::add(strokeTypeRef().get());
    return true;
}

const epKernel::EntityType& VectorStroke::type()
{
    // Before registerType has run there is no type of its own to return, so the general Entity
    // type stands in and callers still get a valid reference.
    return strokeTypeRef().isNull() ? *epKernel::Entity::type() : *strokeTypeRef();
}

const epKernel::EntityType& VectorStroke::getType() const { return type(); }

VectorStroke* VectorStroke::getAsVectorStroke(epKernel::Entity* entity) { return dynamic_cast<VectorStroke*>(entity); }

kr::Reference<VectorStroke> VectorStroke::create(epKernel::Group* group, int flags)
{
    kr::Reference<VectorStroke> made(new VectorStroke());
    // The group is asked before the stroke is added. A refusal returns a null reference, and the
    // new stroke goes away with the local one.
    if (group && !group->isAllowed(made->getType()))
        return kr::Reference<VectorStroke>();
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setUniqueName(krString::IString("VectorStroke", krString::UTF8Encoding));
    // Bit 2 of the flags makes the stroke transactable: flags of 2 or 3 turn it on, 0 or 1 turn it
    // off.
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

kr::Reference<epKernel::Entity> VectorStroke::createEntity(epKernel::Group* /*group*/, int flags)
{
    // The group is not passed on, so the stroke made here is neither checked against it nor added
    // to it.
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

VectorStroke::VectorStroke() { init(); }

VectorStroke::VectorStroke(epKernel::IPFContext& context) : Entity(context)
{
    init();
    // Stamp points read from a file were quantized when saved; the whole
    // stroke is drawn once.
    m_quantized = true;
    m_dirty = eDirtyAll;
}

VectorStroke::~VectorStroke()
{
    m_curve = nullptr;
    m_attribute = nullptr;
}

// Both constructors come through here, so a new stroke and one read from a file both get
// VectorStrokeTxnState as their undo state.
void VectorStroke::init() { defineTxnStateCreator(&VectorStrokeTxnState::create); }

kr::Reference<epKernel::Entity> VectorStroke::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(getType()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<VectorStroke> copy(new VectorStroke());
    // Transactions are off while deepCopy fills in the fields of an object that nobody else has
    // seen yet. They are turned on again before the creation notice goes out.
    copy->setTransactable(false);
    // The call goes through the base type and virtual dispatch brings it to
    // VectorStroke::deepCopy, which does the actual copying.
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void VectorStroke::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<VectorStroke*>(context.getSource());
    if (!source)
        return;
    if (VectorStrokeAttributeBase* a = source->m_attribute.get()) {
        // The copied attribute belongs in the copy's own group if it has one, otherwise in the
        // group the context names. Both may be null, in which case no membership is set below.
        epKernel::Group* target = getMembership() ? getMembership() : context.getGroup();
        // The attribute is cloned in a context of its own that is linked to the outer one, so the
        // copy gets its own attribute and does not share the source's.
        epKernel::CloneContext inner = epKernel::CloneContext::cloneEntity(a, target, &context);
        m_attribute = kr::Reference<VectorStrokeAttributeBase>(
            VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(a->clone(inner).get()));
        // Membership is set just when cloning has not already put the attribute into a group.
        if (!m_attribute.isNull() && target && !m_attribute->getMembership())
            m_attribute->setMembership(target);
    }
    m_guide = source->m_guide;
    m_quantized = source->m_quantized;
    m_lastBound = source->m_lastBound;
    m_dirty = source->m_dirty;
    // The copy points at the copy of the curve once the enclosing copy
    // made it; alone, it has none.
    m_curve = nullptr;
    if (epKernel::CloneContext* previous = context.getPreviousContext())
        if (source->m_curve)
            previous->addEntityPointerUsage(source->m_curve->getId(), &m_curve);
}

void VectorStroke::txnDestroy()
{
    // The curve and its points outlive the stroke, so their colours are reset first. Once m_curve
    // is null, updateCurvePointsColor would return without doing anything.
    updateCurvePointsColor(true);
    m_curve = nullptr;
    m_attribute = nullptr;
    Entity::txnDestroy();
}

void VectorStroke::txnModify()
{
    Entity::txnModify();
    if (!canDoModification(true))
        return;
    updateCurvePointsColor(true);
    setDirty(eDirtyAll, true);
}

void VectorStroke::doPostRestoreUpdate()
{
    Entity::doPostRestoreUpdate();
    // Second chance for an attribute whose pointer was still null when _io_readAttributeData ran.
    // If it was taken then, m_ioFields is null and this does nothing.
    takeReadAttribute();
    VectorStrokeAttributeType::takeDefinition(m_ioLegacy);
    // The legacy attribute reference is dropped after takeDefinition has used the record, so the
    // stroke holds its attribute through m_attribute alone.
    m_ioLegacy.attribute = nullptr;
}

// ---- curve ---------------------------------------------------------------------------

epCommonModel::NurbsCurve* VectorStroke::getNurbsCurve() const
{
    // m_curve is kept as a general pointer and narrowed on each request, so callers must be ready
    // for null.
    return epCommonModel::NurbsCurve::getAsNurbsCurve(m_curve);
}

epKernel::EntityKey VectorStroke::getNurbsCurveKey() const
{
    return m_curve ? m_curve->getKey() : epKernel::EntityKey();
}

void VectorStroke::setNurbsCurve(epCommonModel::NurbsCurve* curve)
{
    // Comes before the assignment, so that the undo state caches the old curve. The other setters
    // keep the same order.
    transact(1);
    m_curve = curve;
    if (!curve)
        return;
    updateCurvePointsColor(true);
    // A new curve has a new length, so the stamp points spaced for the old one have to be worked
    // out again by quantizeStampPoints.
    m_quantized = false;
}

void VectorStroke::_io_setNurbsCurve(epCommonModel::NurbsCurve* curve)
{
    setNurbsCurve(curve);
    // setNurbsCurve has just cleared the flag. It is set again because points from a file already
    // have their saved spacing.
    m_quantized = true;
}

double VectorStroke::getCurveLength() const
{
    epCommonModel::NurbsCurve* curve = getNurbsCurve();
    if (!curve)
        return 0.0;
    const double length = curve->isValid() ? epVectorLayerUtility::splineLength(curve->getSpline(), 1.0) : 0.0;
    // An invalid curve, a NaN, an infinity or a negative result all come out as 0, so callers can
    // use the length without checks of their own.
    return std::isfinite(length) && length > 0.0 ? length : 0.0;
}

void VectorStroke::setCurveVisibility(bool visible)
{
    epCommonModel::NurbsCurve* curve = getNurbsCurve();
    if (!curve)
        return;
    // Undo and redo may have restored the flag without the control points.
    if (curve->isVisible() == visible && !replaying())
        return;
    curve->setVisible(visible);
    // The operator exists when the curve was built from a sequence of points. Its control points
    // are shown and hidden together with the curve.
    if (epCommonModel::PointSequenceOperator* op = epCommonModel::getPointSequenceCreator(curve)) {
        if (visible)
            op->showOutputs(epCommonModel::PointSequenceOperator::s_rolePoint);
        else
            op->hideOutputs(epCommonModel::PointSequenceOperator::s_rolePoint);
    }
}

// A locked curve is hidden even when it is asked to be visible, since its control points would
// otherwise remain on show.
void VectorStroke::setVisibilityAndLockState(bool visible, bool locked) { setCurveVisibility(visible && !locked); }

void VectorStroke::updateCurvePointsColor(bool active)
{
    epCommonModel::NurbsCurve* curve = getNurbsCurve();
    if (!curve)
        return;
    if (epCommonModel::Shader* shader = curve->getShader()) {
        if (active)
            shader->setUseDefaultStateColorScheme(true);
        const krString::CString scheme(m_guide ? kGuideScheme : kStrokeScheme);
        // Compared before the new scheme is set, because afterwards the two would be equal. The
        // guide curve display is refreshed just when the scheme really changes.
        const bool schemeChanged = !(shader->getColorScheme() == scheme);
        shader->setColorScheme(scheme);
        shader->setState(active ? epCommonModel::Shader::EState(0) : epCommonModel::Shader::EState(3));
        if (schemeChanged)
            GuideCurveDisplaySetting::updateDisplayOf(getDocument(), this, true);
        shader->update(true);
    }
    epCommonModel::PointSequenceOperator* op = epCommonModel::getPointSequenceCreator(curve);
    if (!op)
        return;
    const krString::ConstantCString& role = epCommonModel::PointSequenceOperator::s_rolePoint;
    for (auto it = op->getBeginOutputs(role); it != op->getEndOutputs(role); ++it) {
        epKernel::Group* group = op->getMembership();
        // Outputs are stored as keys, not pointers. A key that no longer finds an entity in the
        // operator's group, or finds something other than a point, yields a null shader and is
        // skipped.
        epKernel::Entity* e = group ? group->getEntity(epKernel::EntityKey(it->second)) : nullptr;
        auto* point = dynamic_cast<epCommonModel::Point3d*>(e);
        epCommonModel::Shader* shader = point ? point->getShader() : nullptr;
        if (!shader)
            continue;
        if (active)
            shader->setUseDefaultStateColorScheme(true);
        shader->setColorScheme(krString::CString(kPointScheme));
        shader->setState(active ? epCommonModel::Shader::EState(0) : epCommonModel::Shader::EState(3));
        shader->syncColorWithState(!active);
        shader->update(true);
    }
}

bool VectorStroke::isGuideCurve(epCommonModel::NurbsCurve* curve)
{
    epCommonModel::Shader* shader = curve ? curve->getShader() : nullptr;
    // Answers from the curve's shader and not from a stroke, so it works with nothing but the
    // curve at hand. It relies on updateCurvePointsColor having put the guide scheme there.
    return shader && shader->isUseDefaultStateColorScheme() &&
           shader->getColorScheme() == krString::CString(kGuideScheme);
}

// ---- attribute and flags -----------------------------------------------------------

void VectorStroke::setStrokeAttribute(kr::Reference<VectorStrokeAttributeBase> attribute)
{
    // Setting the same attribute again opens no transaction, and it neither discards the quantized
    // points nor marks the stroke dirty.
    if (attribute.get() == m_attribute.get())
        return;
    transact(1);
    m_attribute = attribute;
    // A stroke in a group takes its attribute into that group. A stroke without one leaves the
    // attribute's membership alone.
    if (!m_attribute.isNull() && getMembership())
        m_attribute->setMembership(getMembership());
    m_quantized = false;
    // Announced, so a paint later in the same step finds the stroke.
    setDirty(eDirtyAll, true);
}

kr::Reference<VectorStrokeAttributeBase> VectorStroke::getStrokeAttribute() const { return m_attribute; }

void VectorStroke::setGuideCurveState(bool guide)
{
    if (guide == m_guide)
        return;
    transact(1);
    m_guide = guide;
    setDirty(eDirtyAll, true);
}

void VectorStroke::setStrokeVisibility(bool visible)
{
    if (visible == m_visible)
        return;
    transact(1);
    m_visible = visible;
    setDirty(eDirtyAll, true);
}

void VectorStroke::setDirty(EDirty level, bool notify)
{
    // The level can rise here but not fall: a weaker request after eDirtyAll leaves eDirtyAll in
    // place until resetDirty. The notice still goes out when asked for, even if the level did not
    // change.
    if (level > m_dirty)
        m_dirty = level;
    if (notify)
        modified(eAppearance);
}

void VectorStroke::resetDirty()
{
    m_dirty = eDirtyNone;
    // The attribute keeps a dirty state of its own, which has to be cleared along with the
    // stroke's.
    if (!m_attribute.isNull())
        m_attribute->resetDirty();
}

// Spreads the stamp points over the curve in a number that depends on its length. The result holds
// until a setter clears m_quantized, so repeated calls cost nothing.
void VectorStroke::quantizeStampPoints()
{
    if (m_quantized)
        return;
    transact(1);
    m_quantized = true;
    // Chords along the curve that reach past the longest step (by twice the
    // tolerance it is measured at) say its count without measuring it: a
    // long outline's length is integrated span by span.
    epCommonModel::NurbsCurve* curve = getNurbsCurve();
    // A chord is no longer than the curve it spans, so chords reaching 2002 prove a length in the
    // top step. The 2002 is the limit of 2000 plus twice the tolerance of 1.0 that getCurveLength
    // measures with.
    const bool longest =
        curve && curve->isValid() && epVectorLayerUtility::splineChordsReach(curve->getSpline(), 2002.0);
    const double length = longest ? 2002.0 : getCurveLength();
    // Picks the number of intervals, and there is one more point than intervals. A length of 1 or
    // less gives 0 and so 1 point, 399 gives 21 points, 1500 gives 41, and 2000 or more gives 81.
    const int n = length <= 1.0 ? 0 : length < 400.0 ? 20 : length < 2000.0 ? 40 : 80;
    if (!m_attribute.isNull())
        m_attribute->quantizeStampPoints(n + 1);
}

// ---- safe radius and mask ----------------------------------------------------------

double VectorStroke::getSafeRadius(int index) const
{
    const VectorStrokeAttributeBase* a = m_attribute.get();
    // No attribute or an index outside the stamp points gives 0, so callers may probe indexes
    // freely.
    if (!a || index < 0 || index >= a->getNumOfSPs())
        return 0.0;
    const StampPoint& p = a->getStampPoint(index);
    // The larger of the two size factors is used, so the radius covers the stamp under either one.
    const double f = std::max(p.getPreSizeFactor(), p.getSizeFactor());
    if (auto* b = dynamic_cast<const BuiltInVectorStrokeAttribute*>(a)) {
        BuiltInBrushDefinition* d = b->getBuiltInBrushDefn();
        double range[2] = {0.0, 0.0};
        // The brush size is scaled by the factor before the definition works out its range, and
        // the upper end is returned. Without a definition, or if that calculation fails, the
        // radius is 0.
        if (d && d->computeMinMaxRadius(b->getSize(true) * f, b->getTip(), range, false))
            return range[1];
        return 0.0;
    }
    if (auto* c = dynamic_cast<const CustomVectorStrokeAttribute*>(a))
        return c->getMaxRadius() * f;
    return 0.0;
}

// Takes the largest radius from first to last, both included, and adds a margin of 1. Radii of 4,
// 7 and 5 give 8, and a range with no usable points gives 1.
double VectorStroke::getSafeRadius(int first, int last) const
{
    double r = getSafeRadius(first);
    for (int i = first + 1; i <= last; ++i)
        r = std::max(r, getSafeRadius(i));
    return r + 1.0;
}

bool VectorStroke::intersectWithMask(kr::TempReference<ilWQMImage> mask)
{
    auto* smart = dynamic_cast<ilSmartImage*>(mask.get());
    epCommonModel::NurbsCurve* curve = getNurbsCurve();
    if (!smart || !curve || !curve->isValid())
        return false;
    // Comes before getBounds, so that the bounds tested below are the ones after the shrink
    // attempt.
    smart->ForceShrinkAttempt(false);
    const ilTile bounds = smart->getBounds();
    if (bounds.nx <= 0 || bounds.ny <= 0)
        return false;
    epCommonModel::ParametricDomain domain;
    curve->getDomain(domain);
    const double t0 = domain.min(), t1 = domain.max();
    // Written as a negated comparison so that a NaN at either end of the domain is rejected too.
    if (!(t1 >= t0))
        return false;
    // Samples at most a pixel apart along the curve (the length bounds the
    // distance between parameter steps), never fewer than a hundred: a
    // thin mask between two samples would otherwise be missed.
    const double length = getCurveLength();
    // A length of 30 gives 100 steps and 250.3 gives 251. The upper limit keeps the conversion to
    // int in range and bounds the work on a huge curve.
    const double steps = std::clamp(std::ceil(length), 100.0, 1.0e7);
    const int n = static_cast<int>(steps);
    for (int i = 0; i <= n; ++i) {
        // The last sample takes t1 itself, since the computed value could round to just beyond the
        // domain.
        const double t = i == n ? t1 : t0 + (t1 - t0) * double(i) / steps;
        krLinear::Point p;
        if (!curve->evalPoint(t, p))
            continue;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            continue;
        const double fx = std::trunc(p[0]), fy = std::trunc(p[1]);
        // Compared as doubles before the conversion to int, because converting a value that int
        // cannot hold is undefined. After this test the coordinates lie within the mask's bounds.
        if (fx < bounds.x || fy < bounds.y || fx >= double(bounds.x) + bounds.nx ||
            fy >= double(bounds.y) + bounds.ny)
            continue;
        // A single sample on a non-zero pixel settles the answer, so the walk along the curve
        // stops there.
        if (smart->GetPixel(static_cast<int>(fx), static_cast<int>(fy)) != 0)
            return true;
    }
    return false;
}

// ---- the attribute sub-packet ------------------------------------------------------

void VectorStroke::writeAttributeFields(ioWriteContext& c, const VectorStrokeAttributeBase& a)
{
    // Fields go out in exactly the order in which readAttributeFields takes them back, with no
    // tags between them. A field added, dropped or moved on one side shifts everything behind it
    // on the other.
    const BrushAttribute* brush = a.getBrushAttribute();
    if (a.isBuiltIn()) {
        auto* b = dynamic_cast<const BuiltInBrushAttribute*>(brush);
        // The flag tells the reader whether brush fields follow. With a missing brush, or one of
        // the other kind, it is false and the colour comes next.
        c.writeBool(b != nullptr);
        if (b) {
            c.writeInt(b->getTip());
            c.writeDouble(b->getSize());
            c.writeDouble(b->getIntensity());
            c.writeDouble(b->getRotation());
        }
    } else if (a.isCustom()) {
        auto* b = dynamic_cast<const CustomBrushAttribute*>(brush);
        c.writeBool(b != nullptr);
        if (b) {
            c.writeDouble(b->getMinRadius());
            c.writeDouble(b->getMaxRadius());
            c.writeDouble(b->getMinOpacity());
            c.writeDouble(b->getMaxOpacity());
            c.writeDouble(b->getAspect());
            c.writeDouble(b->getRotation());
            c.writeDouble(b->getSpacingBias());
            c.writeDouble(b->getSpacingNoise());
            c.writeDouble(b->getRotationJitter());
            c.writeBool(b->getRotateToStrokeFlag());
            c.writeInt(int32_t(b->getProfileType()));
            const kr::vector<double>& points = b->getProfilePoints();
            // The count precedes the values, so the reader knows where the list ends and the stamp
            // mode begins.
            c.writeInt(static_cast<int32_t>(points.size()));
            for (const double v : points)
                c.writeDouble(v);
            c.writeInt(int32_t(b->getStampMode()));
            c.writeInt(int32_t(b->getBrushMode()));
        }
    }
    const PaintColor& colour = a.getColor();
    c.writeFloat(colour.r);
    c.writeFloat(colour.g);
    c.writeFloat(colour.b);
    c.writeFloat(colour.a);
    const StampPoints& points = a.getStampPoints();
    c.writeBool(points.getUseDefaultStampPoints());
    c.writeInt(points.getNumOfSPs());
    // Each stamp point is four doubles, 32 bytes, which is the element size the reader checks its
    // count against.
    for (int i = 0; i < points.getNumOfSPs(); ++i) {
        const StampPoint& p = points.getStampPoint(i);
        c.writeDouble(p.getParam());
        c.writeDouble(p.getPressure());
        c.writeDouble(p.getSizeFactor());
        c.writeDouble(p.getIntensityFactor());
    }
    c.writeBool(points.hasQuantized());
    c.writeDouble(points.getDeltaT());
}

// Reads the record into a scratch attribute made by the caller. Everything is collected in locals
// first, so a false return leaves that attribute without any of the values read.
bool VectorStroke::readAttributeFields(ioReadContext& c, int32_t kind, VectorStrokeAttributeBase& a)
{
    kr::Reference<BrushAttribute> brush;
    if (kind == 1) {
        if (c.readBool()) {
            kr::Reference<BuiltInBrushAttribute> b = BuiltInBrushAttribute::create(nullptr);
            const int32_t tip = c.readInt();
            // A tip is an index into the definition's tip list.
            if (!c.good() || tip < 0 || tip > 0xFFFF) {
                c.badData("Stroke attribute tip %d out of range.\n", int(tip));
                return false;
            }
            b->setTip(tip);
            b->setSize(c.readDouble());
            b->setIntensity(c.readDouble());
            b->setRotation(c.readDouble());
            brush = kr::Reference<BrushAttribute>(b.get());
        }
    } else if (kind == 2) {
        if (c.readBool()) {
            kr::Reference<CustomBrushAttribute> b = CustomBrushAttribute::create(nullptr);
            // Each value is read in a declaration of its own, which fixes the order. Passed
            // directly as arguments, the two reads could run in either order and swap the ends of
            // the range.
            const double r0 = c.readDouble(), r1 = c.readDouble();
            b->setRadiusRange(r0, r1);
            const double o0 = c.readDouble(), o1 = c.readDouble();
            b->setOpacityRange(o0, o1);
            b->setAspect(c.readDouble());
            b->setRotation(c.readDouble());
            b->setSpacingBias(c.readDouble());
            b->setSpacingNoise(c.readDouble());
            b->setRotationJitter(c.readDouble());
            b->setRotateToStrokeFlag(c.readBool());
            const int32_t profile = c.readInt();
            const int32_t n = c.readInt();
            // The stream state is tested before the value, and the range before the cast to the
            // enum below, so no number outside the known profile types becomes one.
            if (!c.good() || profile < 0 || profile > int32_t(BrushProfile::OwnFunction)) {
                c.badData("Stroke attribute profile type %d out of range.\n", int(profile));
                return false;
            }
            // A stored profile value is one double, 8 bytes, so a count of 5 stands for 40 bytes.
            // The check comes before the loop, so a damaged count does not drive the allocation.
            if (!storedCountFits(&c, n, 8, "Stroke attribute profile point list"))
                return false;
            b->setProfileType(static_cast<BrushProfile::BrushProfileType>(profile));
            kr::vector<double> values;
            for (int32_t i = 0; i < n; ++i)
                values.push_back(c.readDouble());
            b->setProfilePoints(values);
            const int32_t stampMode = c.readInt();
            const int32_t brushMode = c.readInt();
            if (!c.good() || stampMode < 0 || stampMode > 2 || brushMode < 0 || brushMode > 0xFFFF) {
                c.badData("Stroke attribute stamp mode %d or brush mode %d out of range.\n", int(stampMode),
                          int(brushMode));
                return false;
            }
            b->setStampMode(static_cast<BrushAttribute::EStampMode>(stampMode));
            b->setBrushMode(static_cast<BrushParams::EBrushMode>(brushMode));
            brush = kr::Reference<BrushAttribute>(b.get());
        }
    } else {
        return false;
    }
    const float r = c.readFloat(), g = c.readFloat(), b = c.readFloat(), al = c.readFloat();
    StampPoints points;
    points.setUseDefaultStampPoints(c.readBool());
    const int32_t m = c.readInt();
    // Same check for the stamp points, at 32 bytes each: a count of 10 stands for 320 bytes.
    if (!c.good() || !storedCountFits(&c, m, 32, "Stroke attribute stamp point list"))
        return false;
    for (int32_t i = 0; i < m; ++i) {
        const double param = c.readDouble(), pressure = c.readDouble();
        const double size = c.readDouble(), intensity = c.readDouble();
        // Checked on each round, so that a stream that fails midway ends the read and adds no
        // point made from failed values.
        if (!c.good())
            return false;
        points.addStampPoint(StampPoint(param, pressure, size, intensity), false);
    }
    points.setQuantized(c.readBool());
    points.setDeltaT(c.readDouble());
    if (!c.good())
        return false;
    // Reached when every read has succeeded. A record without a brush leaves the attribute's own
    // brush in place.
    if (!brush.isNull())
        a.setBrushAttribute(brush);
    a.setColor(clampedColor(r, g, b, al));
    a.setStampPoints(points);
    return true;
}

void VectorStroke::_io_writeAttributeData(epKernel::IPFWriteInterface* writer) const
{
    auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
    if (!w)
        return;
    ioWriteContext* c = w->getPacketContext();
    const VectorStrokeAttributeBase* a = m_attribute.get();
    // Only the two kinds the reader knows are written.
    const int32_t kind = a && a->isBuiltIn() ? 1 : a && a->isCustom() ? 2 : 0;
    // The presence flag has a sub-packet to itself, so a stroke without an attribute writes this
    // one and stops. The reader opens a second one just when the flag is true.
    w->startSubPacket();
    c->writeBool(kind != 0);
    w->endSubPacket();
    if (kind == 0)
        return;
    w->startSubPacket();
    // The form number of this sub-packet. The reader goes on to the kind when it finds 1 here and
    // skips the rest for any other number.
    c->writeInt(1);
    c->writeInt(kind);
    // Cast to Entity before becoming void*, as in CurveMember, because the reader gets these back
    // as Entity pointers.
    const void* self = static_cast<const epKernel::Entity*>(a);
    const void* definition = static_cast<const epKernel::Entity*>(a->getBrushDefn());
    if (kind == 1) {
        w->writeData(&self, &BuiltInVectorStrokeAttribute::type(), epKernel::pfKindReference);
        w->writeData(&definition, &BuiltInBrushDefinition::type(), epKernel::pfKindReference);
    } else {
        w->writeData(&self, &CustomVectorStrokeAttribute::type(), epKernel::pfKindReference);
        w->writeData(&definition, &CustomBrushDefinition::type(), epKernel::pfKindReference);
    }
    writeAttributeFields(*c, *a);
    w->endSubPacket();
}

void VectorStroke::_io_readAttributeData(epKernel::IPFReadInterface* reader, int revision)
{
    auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    if (!r || revision != 2 || !r->openSubPacket())
        return;
    ioReadContext* c = r->getPacketContext();
    const bool present = c->readBool();
    r->closeSubPacket();
    if (!present || !r->good() || !r->openSubPacket())
        return;
    const int32_t version = c->readInt();
    // The kind is read just for the known form. For any other it becomes 0, which fails the test
    // below, and none of the remaining fields is interpreted.
    const int32_t kind = version == 1 ? c->readInt() : 0;
    // Another form or kind: the rest of the sub-packet is skipped unread.
    if (c->good() && (kind == 1 || kind == 2)) {
        const epKernel::EntityType& attributeType =
            kind == 1 ? BuiltInVectorStrokeAttribute::type() : CustomVectorStrokeAttribute::type();
        const epKernel::EntityType& definitionType =
            kind == 1 ? BuiltInBrushDefinition::type() : CustomBrushDefinition::type();
        // These are members and not locals because takeReadAttribute may need them after this
        // method has returned, when doPostRestoreUpdate calls it again.
        m_ioAttribute = m_ioDefinition = nullptr;
        r->readData(&m_ioAttribute, &attributeType, epKernel::pfKindReference);
        r->readData(&m_ioDefinition, &definitionType, epKernel::pfKindReference);
        // A scratch attribute of the stored kind, in no group, which holds the fields until the
        // real attribute can receive them.
        kr::Reference<VectorStrokeAttributeBase> fields =
            kind == 1 ? kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(nullptr, 0).get())
                      : kr::Reference<VectorStrokeAttributeBase>(CustomVectorStrokeAttribute::create(nullptr, 0).get());
        if (readAttributeFields(*c, kind, *fields)) {
            m_ioFields = fields;
            m_ioKind = kind;
            takeReadAttribute();
        }
    }
    // Closed whether or not the fields could be read, so the members after this one start at the
    // right place.
    r->closeSubPacket();
}

void VectorStroke::takeReadAttribute()
{
    // Without fields there is nothing to take, or it has been taken already. Without the attribute
    // pointer the fields stay parked for the call from doPostRestoreUpdate.
    if (m_ioFields.isNull() || !m_ioAttribute)
        return;
    VectorStrokeAttributeBase* a = VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(m_ioAttribute);
    // An attribute of the other kind than the record says is bad data.
    const bool fits = a && (m_ioKind == 1 ? a->isBuiltIn() : a->isCustom());
    // The parked values move into locals and the members are cleared before the fit is judged, so
    // a record is used or dropped once and a later call finds nothing. m_ioKind stays set, since
    // it is still needed below.
    kr::Reference<VectorStrokeAttributeBase> fields = m_ioFields;
    epKernel::Entity* definition = m_ioDefinition;
    m_ioFields = nullptr;
    m_ioAttribute = m_ioDefinition = nullptr;
    if (!fits)
        return;
    if (BrushDefinition* d = dynamic_cast<BrushDefinition*>(definition)) {
        // The definition must be of the kind the record names. A null one or one of the other kind
        // is passed over, and the attribute keeps the definition it has while the remaining fields
        // are still applied.
        const bool kindFits = m_ioKind == 1 ? BuiltInBrushDefinition::getAsBuiltInBrushDefinition(d) != nullptr
                                            : CustomBrushDefinition::getAsCustomBrushDefinition(d) != nullptr;
        if (kindFits)
            a->setBrushDefn(kr::Reference<BrushDefinition>(d));
    }
    if (fields->getBrushAttribute())
        a->setBrushAttribute(kr::Reference<BrushAttribute>(fields->getBrushAttribute()));
    a->setColor(fields->getColor());
    a->setStampPoints(fields->getStampPoints());
    // Assigned directly and not through setStrokeAttribute, which would open a transaction and
    // clear m_quantized, although the stamp points just read already have their spacing.
    m_attribute = kr::Reference<VectorStrokeAttributeBase>(a);
}

}  // namespace epIllustration
