/*
 * Holds what a vector stroke is painted with: colour, stamp points, a brush definition and the
 * brush settings. The base class does storage, undo, cloning and group membership; the built-in
 * and custom subclasses add typed access to the settings and build a brush from them. Definitions
 * may be shared between strokes of a layer, and settings may be shared until someone writes, so
 * each settings write first replaces them with a clone. Every change goes through transact before
 * it touches a field, which lets the undo state keep the earlier values.
 */
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"

#include <algorithm>
#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

// Null until registerType fills it. The built-in and custom types have the same kind of holder,
// kept in a function so that it is constructed on first use.
kr::Reference<epKernel::EntityType>& baseTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& builtInTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& customTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Before registration the plain Entity type is answered, so getType never dereferences a null
// reference.
const epKernel::EntityType& typeOr(const kr::Reference<epKernel::EntityType>& t)
{
    return t.isNull() ? *epKernel::Entity::type() : *t;
}

// One revision that declares no members: the stroke writes the content.
bool registerAttributeType(kr::Reference<epKernel::EntityType>& ref, const char* name, epKernel::AddIn* addIn,
                           const char* parent, epKernel::ICreator* creator)
{
    // A type that could not be registered gets no schema, and the failure is passed on.
    if (!epDC::dcRegisterEntityType(ref, name, addIn, parent, creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(4),
                                                     epKernel::eSchemaWritten, ref.get(), true);
    return true;
}

// Defaults answered for a brush attribute of the wrong kind.
const BuiltInBrushAttribute& defaultBuiltIn()
{
    // One shared instance, created at the first need. It is handed out as const because getters of
    // several attributes may read it; writes go through writable(), which never touches it.
    static const kr::Reference<BuiltInBrushAttribute> a = BuiltInBrushAttribute::create(nullptr);
    return *a;
}

const CustomBrushAttribute& defaultCustom()
{
    static const kr::Reference<CustomBrushAttribute> a = CustomBrushAttribute::create(nullptr);
    return *a;
}

// A definition in no group joins the attribute's; one already in a group
// stays there (definitions never change groups).
void adoptDefinition(epKernel::Group* group, BrushDefinition* definition)
{
    // The group must not be null; both callers check that. A null definition is ignored.
    if (definition && !definition->getMembership())
        group->addEntity(kr::Reference<epKernel::Entity>(definition), true);
}

// A null range leaves v alone. The ends may come in either order, since std::clamp needs the lower
// one first: a range of 50 to 2 with v = 60 gives 50.
const double* clampRange(const double* range, double& v)
{
    if (range)
        v = std::clamp(v, std::min(range[0], range[1]), std::max(range[0], range[1]));
    return range;
}

}  // namespace

// ---- undo ----------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> VectorStrokeAttributeBase::VectorStrokeAttributeBaseState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorStrokeAttributeBaseState());
}

VectorStrokeAttributeBase::VectorStrokeAttributeBaseState::~VectorStrokeAttributeBaseState() = default;

// Takes the snapshot that restore later swaps in. When the entity part cannot be cached, nothing
// of the attribute is stored.
bool VectorStrokeAttributeBase::VectorStrokeAttributeBaseState::cache(void* object, ETxnStateType type)
{
    const bool ok = EntityTxnState::cache(object, type);
    if (!ok)
        return ok;
    // The void pointer is taken as a TransactedObject first and only then cast down, so the
    // compiler can adjust the address; a direct cast to the attribute would skip that adjustment.
    auto* a = static_cast<VectorStrokeAttributeBase*>(static_cast<epKernel::TransactedObject*>(object));
    m_color = a->m_color;
    a->m_stampPoints.cache(&m_points);
    // The definition is remembered by identity, as strokes share it, while the settings are
    // cloned, so that a later change made in place to the live settings cannot reach the snapshot.
    m_definition = a->m_definition.get();
    m_attribute = a->m_attribute.isNull() ? kr::Reference<BrushAttribute>() : a->m_attribute->clone();
    return ok;
}

// Exchanges the snapshot with the live values, so afterwards this state holds what was just
// replaced and the same call can serve the opposite direction.
bool VectorStrokeAttributeBase::VectorStrokeAttributeBaseState::restore(void* object, ETxnStateStatus status,
                                                                        ETxnStateType type)
{
    // Nothing to restore for this status counts as success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool ok = EntityTxnState::restore(object, status, type);
    if (!ok)
        return ok;
    auto* a = static_cast<VectorStrokeAttributeBase*>(static_cast<epKernel::TransactedObject*>(object));
    // The definition being swapped out stays alive while the notices run.
    if (epKernel::TransactionManager* manager = a->getActiveTxnMgr())
        if (epKernel::TxnManagerHelper* helper = epKernel::TxnManagerHelper::get(manager))
            if (!a->m_definition.isNull())
                helper->pushRefholder(a->m_definition.get());
    std::swap(m_color, a->m_color);
    // Read before the assignment below replaces the attribute's reference; otherwise the state
    // could not take over the definition that was live.
    BrushDefinition* live = a->m_definition.get();
    a->m_definition = kr::Reference<BrushDefinition>(m_definition);
    m_definition = live;
    // No clone is needed here: the snapshot's settings were already a separate copy, and each side
    // ends up with one of the two.
    std::swap(m_attribute, a->m_attribute);
    a->m_stampPoints.restore(&m_points);
    return ok;
}

// ---- the base ------------------------------------------------------------------------

bool VectorStrokeAttributeBase::registerType(epKernel::AddIn* addIn)
{
    // Static, so that the address passed to the registration stays valid after this call returns.
    static epKernel::Creator<VectorStrokeAttributeBase> creator;
    return registerAttributeType(baseTypeRef(), "VectorStrokeAttributeBase", addIn, "Entity", &creator);
}

const epKernel::EntityType& VectorStrokeAttributeBase::type() { return typeOr(baseTypeRef()); }
const epKernel::EntityType& VectorStrokeAttributeBase::getType() const { return type(); }

VectorStrokeAttributeBase* VectorStrokeAttributeBase::getAsVectorStrokeAttributeBase(epKernel::Entity* entity)
{
    return dynamic_cast<VectorStrokeAttributeBase*>(entity);
}

kr::Reference<VectorStrokeAttributeBase> VectorStrokeAttributeBase::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new VectorStrokeAttributeBase(), group, flags, true);
}

kr::Reference<epKernel::Entity> VectorStrokeAttributeBase::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

VectorStrokeAttributeBase::VectorStrokeAttributeBase() { init(); }

VectorStrokeAttributeBase::VectorStrokeAttributeBase(epKernel::IPFContext& context) : Entity(context) { init(); }

VectorStrokeAttributeBase::~VectorStrokeAttributeBase() = default;

// Run by both constructors, so an attribute made for reading starts with the same colour and undo
// support as a new one. Without the state creator, undo would not cover the colour, stamp points,
// definition and settings.
void VectorStrokeAttributeBase::init()
{
    defineTxnStateCreator(&VectorStrokeAttributeBaseState::create);
    m_color = PaintColor(0.0f, 0.0f, 0.0f, 1.0f);
    setGroupOwns(false);
}

// Gives clone an empty object of the right class, which deepCopy then fills. Each subclass has to
// override it, or its clones would come out as the base type.
kr::Reference<VectorStrokeAttributeBase> VectorStrokeAttributeBase::makeCopy() const
{
    return kr::Reference<VectorStrokeAttributeBase>(new VectorStrokeAttributeBase());
}

// Returns null when the receiving group does not allow the type, so callers have to check the
// result.
kr::Reference<epKernel::Entity> VectorStrokeAttributeBase::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(getType()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<VectorStrokeAttributeBase> copy = makeCopy();
    // Recording is off while the copy is filled, since a half-built object has no earlier state
    // worth undoing. The creation notice comes last, when the copy is complete.
    copy->setTransactable(false);
    // Dispatches virtually, so the deepCopy of the actual subclass runs, not only the base part.
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void VectorStrokeAttributeBase::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    // With a source of another kind only the entity part is copied and the values set by the
    // constructor remain.
    auto* source = dynamic_cast<VectorStrokeAttributeBase*>(context.getSource());
    if (!source)
        return;
    m_color = source->m_color;
    m_stampPoints = source->m_stampPoints;
    // A copy made by clone has normally no group yet, so the context's group decides where
    // definition and settings belong.
    epKernel::Group* target = getMembership() ? getMembership() : context.getGroup();
    if (BrushDefinition* d = source->m_definition.get()) {
        // A layer that already knows the brush shares its definition.
        BrushDefinitionManager* manager = target ? vectorLayerBrushDefinitionManager(target) : nullptr;
        BrushDefinition* known = manager ? manager->findBrushDefn(d->getGuid()) : nullptr;
        if (known) {
            m_definition = kr::Reference<BrushDefinition>(known);
        } else {
            // The layer does not know the brush, or there is no target or manager to ask: the
            // definition is cloned too, with the outer context passed along to the inner one.
            epKernel::CloneContext inner = epKernel::CloneContext::cloneEntity(d, target, &context);
            m_definition = kr::Reference<BrushDefinition>(BrushDefinition::getAsBrushDefinition(d->clone(inner).get()));
        }
    }
    // Within one group the copy may point at the same settings object, because a setter clones the
    // settings before changing them. Across groups, or without a target, the copy gets its own at
    // once.
    if (source->m_attribute.isNull())
        m_attribute = kr::Reference<BrushAttribute>();
    else if (target && target == source->getMembership())
        m_attribute = source->m_attribute;
    else
        m_attribute = source->m_attribute->clone();
}

// Lets go of the definition before the entity is torn down, so a destroyed attribute no longer
// holds on to a brush that other strokes may share.
void VectorStrokeAttributeBase::txnDestroy()
{
    m_definition = kr::Reference<BrushDefinition>();
    Entity::txnDestroy();
}

// An attribute with id 0 has not been added yet, so the request is turned into a regular add. This
// relies on addEntity giving it an id before it sets the membership; with the id still 0 the two
// would call each other without end.
void VectorStrokeAttributeBase::setMembership(epKernel::Group* group)
{
    if (group && getId() == 0) {
        // Adding sets the membership again, through the branch below.
        group->addEntity(kr::Reference<epKernel::Entity>(this), true);
        return;
    }
    // The definition joins first, so that the attribute never enters a group while its definition
    // is in none. A null group, used for leaving, adopts nothing.
    if (group)
        adoptDefinition(group, m_definition.get());
    Entity::setMembership(group);
}

// The base knows no kind of brush and answers null; the subclasses override this, and can answer
// null as well.
kr::Reference<BrushParams> VectorStrokeAttributeBase::getBrushParams() { return kr::Reference<BrushParams>(); }

void VectorStrokeAttributeBase::setColor(const PaintColor& color)
{
    // Must precede the assignment, here and in the setters below: the state cached by it has to
    // see the old value.
    transact(1);
    m_color = color;
}

void VectorStrokeAttributeBase::setStampPoints(const StampPoints& points)
{
    transact(1);
    m_stampPoints = points;
}

void VectorStrokeAttributeBase::addStampPoint(const StampPoint& point)
{
    transact(1);
    // Added without snapping, so the param stays exactly as sampled, though a close neighbour may
    // still be replaced.
    m_stampPoints.addStampPoint(point, false);
}

void VectorStrokeAttributeBase::quantizeStampPoints(int count)
{
    // Recorded even for a list too short to resample, because the quantized flag and the step
    // change in that case too.
    transact(1);
    m_stampPoints.quantize(count);
}

void VectorStrokeAttributeBase::useDefaultStampPoints()
{
    transact(1);
    m_stampPoints.useDefaultStampPoints();
}

void VectorStrokeAttributeBase::setUseDefaultStampPoints(bool v)
{
    transact(1);
    m_stampPoints.setUseDefaultStampPoints(v);
}

void VectorStrokeAttributeBase::setQuantized(bool v)
{
    transact(1);
    m_stampPoints.setQuantized(v);
}

void VectorStrokeAttributeBase::setDeltaT(double step)
{
    transact(1);
    m_stampPoints.setDeltaT(step);
}

// An attribute already in a group brings the definition in right away; for one without a group,
// setMembership does it later.
void VectorStrokeAttributeBase::setBrushDefn(kr::Reference<BrushDefinition> definition)
{
    transact(1);
    m_definition = definition;
    if (epKernel::Group* group = getMembership())
        adoptDefinition(group, m_definition.get());
}

// 0 stands for no definition here.
int32_t VectorStrokeAttributeBase::getBrushType() const
{
    return m_definition.isNull() ? 0 : m_definition->getBrushType();
}

// Keeps the reference as given, without a copy. Callers that pass settings someone else holds
// clone them first, as deepCopy and ownBrushAttribute do.
void VectorStrokeAttributeBase::setBrushAttribute(kr::Reference<BrushAttribute> attribute)
{
    transact(1);
    m_attribute = attribute;
}

// Copy on write: the settings may also be held by a clone in the same group or by a brush that
// getStrokeBy made, and those must not change with this attribute. Pointers fetched before the
// call refer to the old settings afterwards. Null when there are no settings to copy.
BrushAttribute* VectorStrokeAttributeBase::ownBrushAttribute()
{
    if (m_attribute.isNull())
        return nullptr;
    setBrushAttribute(m_attribute->clone());
    return m_attribute.get();
}

// ---- built-in ------------------------------------------------------------------------

bool BuiltInVectorStrokeAttribute::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<BuiltInVectorStrokeAttribute> creator;
    return registerAttributeType(builtInTypeRef(), "BuiltInVectorStrokeAttribute", addIn, "Entity", &creator);
}

const epKernel::EntityType& BuiltInVectorStrokeAttribute::type() { return typeOr(builtInTypeRef()); }
const epKernel::EntityType& BuiltInVectorStrokeAttribute::getType() const { return type(); }

BuiltInVectorStrokeAttribute* BuiltInVectorStrokeAttribute::getAsBuiltInVectorStrokeAttribute(epKernel::Entity* e)
{
    return dynamic_cast<BuiltInVectorStrokeAttribute*>(e);
}

kr::Reference<BuiltInVectorStrokeAttribute> BuiltInVectorStrokeAttribute::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new BuiltInVectorStrokeAttribute(), group, flags, true);
}

kr::Reference<epKernel::Entity> BuiltInVectorStrokeAttribute::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

BuiltInVectorStrokeAttribute::BuiltInVectorStrokeAttribute()
{
    // Fresh settings from the start, so the getters read this attribute's own values and not the
    // shared defaults.
    setBrushAttribute(BuiltInBrushAttribute::create(nullptr));
}

BuiltInVectorStrokeAttribute::BuiltInVectorStrokeAttribute(epKernel::IPFContext& context)
    : VectorStrokeAttributeBase(context)
{
    // Defaults stand in until stored settings are put in their place.
    setBrushAttribute(BuiltInBrushAttribute::create(nullptr));
}

BuiltInVectorStrokeAttribute::~BuiltInVectorStrokeAttribute() = default;

kr::Reference<VectorStrokeAttributeBase> BuiltInVectorStrokeAttribute::makeCopy() const
{
    return kr::Reference<VectorStrokeAttributeBase>(new BuiltInVectorStrokeAttribute());
}

// The base part may have left the settings shared with the source; here they are always cloned,
// whatever the group. A source without settings leaves the copy without any, and the getters then
// answer the defaults.
void BuiltInVectorStrokeAttribute::deepCopy(epKernel::CloneContext& context)
{
    VectorStrokeAttributeBase::deepCopy(context);
    if (auto* source = dynamic_cast<VectorStrokeAttributeBase*>(context.getSource()); source && source->getBrushAttribute())
        setBrushAttribute(source->getBrushAttribute()->clone());
}

// The kind is checked before the static_cast, so a custom definition yields null and not a wrongly
// typed pointer.
BuiltInBrushDefinition* BuiltInVectorStrokeAttribute::getBuiltInBrushDefn() const
{
    BrushDefinition* d = getBrushDefn();
    return d && d->isBuiltIn() ? static_cast<BuiltInBrushDefinition*>(d) : nullptr;
}

BuiltInBrushAttribute* BuiltInVectorStrokeAttribute::getBuiltInBrushAttribute() const
{
    BrushAttribute* a = getBrushAttribute();
    return a && a->isBuiltIn() ? static_cast<BuiltInBrushAttribute*>(a) : nullptr;
}

// Every setter of a built-in setting writes through the pointer returned here. It is this
// attribute's alone and good for that one write, as the next call replaces the settings again.
BuiltInBrushAttribute* BuiltInVectorStrokeAttribute::writable()
{
    // Settings of the wrong kind are replaced by fresh built-in ones.
    if (!getBuiltInBrushAttribute()) {
        setBrushAttribute(BuiltInBrushAttribute::create(nullptr));
        return getBuiltInBrushAttribute();
    }
    ownBrushAttribute();
    // Fetched again, because the settings object was just exchanged for its clone.
    return getBuiltInBrushAttribute();
}

namespace {
// The read side: falls back to the shared defaults and, unlike writable(), never creates settings,
// so a getter records nothing for undo.
const BuiltInBrushAttribute& builtInOf(const BuiltInVectorStrokeAttribute& a)
{
    const BuiltInBrushAttribute* b = a.getBuiltInBrushAttribute();
    return b ? *b : defaultBuiltIn();
}
}  // namespace

int32_t BuiltInVectorStrokeAttribute::getTip() const { return builtInOf(*this).getTip(); }
// Changes a fresh copy, so a brush or clone still holding the previous settings keeps the old tip.
void BuiltInVectorStrokeAttribute::setTip(int32_t tip) { writable()->setTip(tip); }

// The limits come from the definition, so they can change with the brush while the stored size
// stays: with a range of 1 to 100 a stored 250 reads as 100 clamped and as 250 otherwise. Without
// a built-in definition both calls give the stored size.
double BuiltInVectorStrokeAttribute::getSize(bool clamped) const
{
    double v = builtInOf(*this).getSize();
    if (clamped)
        clampRange(getSizeRange(), v);
    return v;
}

// Stored unclamped; the range is applied on reading, so a size outside one brush's range is not
// lost.
void BuiltInVectorStrokeAttribute::setSize(double size) { writable()->setSize(size); }

double BuiltInVectorStrokeAttribute::getIntensity(bool clamped) const
{
    double v = builtInOf(*this).getIntensity();
    if (clamped)
        clampRange(getIntensityRange(), v);
    return v;
}

void BuiltInVectorStrokeAttribute::setIntensity(double intensity) { writable()->setIntensity(intensity); }
double BuiltInVectorStrokeAttribute::getRotation() const { return builtInOf(*this).getRotation(); }
void BuiltInVectorStrokeAttribute::setRotation(double rotation) { writable()->setRotation(rotation); }

// Null without a built-in definition, which clampRange takes as no limit.
const double* BuiltInVectorStrokeAttribute::getSizeRange() const
{
    const BuiltInBrushDefinition* d = getBuiltInBrushDefn();
    return d ? d->getSizeRange() : nullptr;
}

const double* BuiltInVectorStrokeAttribute::getIntensityRange() const
{
    // The range is the same for all built-in brushes, but a definition must still be present for
    // it to apply.
    return getBuiltInBrushDefn() ? BuiltInBrushDefinition::getIntensityRange() : nullptr;
}

// Builds a new brush on each call, or null without a built-in definition. The values are copied
// into it one by one, size and intensity already clamped, so changing the brush does not write
// back to the stroke.
kr::Reference<BuiltInBrush> BuiltInVectorStrokeAttribute::getStrokeBy() const
{
    BuiltInBrushDefinition* d = getBuiltInBrushDefn();
    if (!d)
        return kr::Reference<BuiltInBrush>();
    kr::Reference<BuiltInBrush> brush = BuiltInBrush::create(d);
    brush->setTip(getTip());
    brush->setSize(getSize(true));
    brush->setIntensity(getIntensity(true));
    brush->setRotation(getRotation());
    return brush;
}

kr::Reference<BrushParams> BuiltInVectorStrokeAttribute::getBrushParams()
{
    kr::Reference<BuiltInBrush> brush = getStrokeBy();
    return brush.isNull() ? kr::Reference<BrushParams>() : brush->getParameters();
}

// ---- custom --------------------------------------------------------------------------

bool CustomVectorStrokeAttribute::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<CustomVectorStrokeAttribute> creator;
    // The parent is given by name, so the string must match the one
    // VectorStrokeAttributeBase::registerType uses.
    return registerAttributeType(customTypeRef(), "CustomVectorStrokeAttribute", addIn, "VectorStrokeAttributeBase",
                                 &creator);
}

const epKernel::EntityType& CustomVectorStrokeAttribute::type() { return typeOr(customTypeRef()); }
const epKernel::EntityType& CustomVectorStrokeAttribute::getType() const { return type(); }

CustomVectorStrokeAttribute* CustomVectorStrokeAttribute::getAsCustomVectorStrokeAttribute(epKernel::Entity* e)
{
    return dynamic_cast<CustomVectorStrokeAttribute*>(e);
}

kr::Reference<CustomVectorStrokeAttribute> CustomVectorStrokeAttribute::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new CustomVectorStrokeAttribute(), group, flags, true);
}

kr::Reference<epKernel::Entity> CustomVectorStrokeAttribute::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

CustomVectorStrokeAttribute::CustomVectorStrokeAttribute()
{
    // Custom settings are in place before any setter runs, so writable() normally finds the right
    // kind.
    setBrushAttribute(CustomBrushAttribute::create(nullptr));
}

CustomVectorStrokeAttribute::CustomVectorStrokeAttribute(epKernel::IPFContext& context)
    : VectorStrokeAttributeBase(context)
{
    setBrushAttribute(CustomBrushAttribute::create(nullptr));
}

CustomVectorStrokeAttribute::~CustomVectorStrokeAttribute() = default;

kr::Reference<VectorStrokeAttributeBase> CustomVectorStrokeAttribute::makeCopy() const
{
    return kr::Reference<VectorStrokeAttributeBase>(new CustomVectorStrokeAttribute());
}

// Clones the settings even where the base shared them, just as the built-in attribute does.
void CustomVectorStrokeAttribute::deepCopy(epKernel::CloneContext& context)
{
    VectorStrokeAttributeBase::deepCopy(context);
    if (auto* source = dynamic_cast<VectorStrokeAttributeBase*>(context.getSource()); source && source->getBrushAttribute())
        setBrushAttribute(source->getBrushAttribute()->clone());
}

CustomBrushDefinition* CustomVectorStrokeAttribute::getCustomBrushDefn() const
{
    BrushDefinition* d = getBrushDefn();
    return d && d->isCustom() ? static_cast<CustomBrushDefinition*>(d) : nullptr;
}

CustomBrushAttribute* CustomVectorStrokeAttribute::getCustomBrushAttribute() const
{
    BrushAttribute* a = getBrushAttribute();
    return a && a->isCustom() ? static_cast<CustomBrushAttribute*>(a) : nullptr;
}

// Settings that are missing or of the built-in kind are read as the shared custom defaults; the
// attribute itself stays unchanged.
const CustomBrushAttribute& CustomVectorStrokeAttribute::settings() const
{
    const CustomBrushAttribute* a = getCustomBrushAttribute();
    return a ? *a : defaultCustom();
}

// Settings of another kind are dropped for fresh custom ones, so after such a write all the other
// values are the defaults.
CustomBrushAttribute* CustomVectorStrokeAttribute::writable()
{
    if (!getCustomBrushAttribute()) {
        setBrushAttribute(CustomBrushAttribute::create(nullptr));
        return getCustomBrushAttribute();
    }
    ownBrushAttribute();
    return getCustomBrushAttribute();
}

// Defines a getter that reads through settings() and a setter that writes through writable(). It
// relies on CustomBrushAttribute having a pair of the same names, and the class has to declare
// both.
#define KR_CUSTOM_SETTING(Name, Type)                                                   \
    Type CustomVectorStrokeAttribute::get##Name() const { return settings().get##Name(); } \
    void CustomVectorStrokeAttribute::set##Name(Type v) { writable()->set##Name(v); }

// This line yields getMinRadius and setMinRadius. Each setter call clones the settings once, so
// setting five values makes five clones.
KR_CUSTOM_SETTING(MinRadius, double)
KR_CUSTOM_SETTING(MaxRadius, double)
KR_CUSTOM_SETTING(MinOpacity, double)
KR_CUSTOM_SETTING(MaxOpacity, double)
KR_CUSTOM_SETTING(Aspect, double)
KR_CUSTOM_SETTING(Rotation, double)
KR_CUSTOM_SETTING(SpacingBias, double)
KR_CUSTOM_SETTING(SpacingNoise, double)
KR_CUSTOM_SETTING(RotationJitter, double)
KR_CUSTOM_SETTING(RotateToStrokeFlag, bool)
KR_CUSTOM_SETTING(ProfileType, BrushProfile::BrushProfileType)
KR_CUSTOM_SETTING(StampMode, BrushAttribute::EStampMode)
KR_CUSTOM_SETTING(BrushMode, BrushParams::EBrushMode)

#undef KR_CUSTOM_SETTING

kr::vector<double> CustomVectorStrokeAttribute::getProfilePoints() const { return settings().getProfilePoints(); }
// Written out because the macro would take the vector by value.
void CustomVectorStrokeAttribute::setProfilePoints(const kr::vector<double>& v) { writable()->setProfilePoints(v); }

// The stamp belongs to the definition, not to the settings, so strokes sharing the definition show
// the same image.
kr::Reference<Image> CustomVectorStrokeAttribute::getStampImage() const
{
    const CustomBrushDefinition* d = getCustomBrushDefn();
    return d ? d->getStampImage() : kr::Reference<Image>();
}

// Gives this stroke a stamp of its own: the shared definition is copied under another identity,
// the copy gets the image, and the attribute switches to the copy. Without a custom definition
// nothing happens.
void CustomVectorStrokeAttribute::setStampImage(kr::Reference<Image> image)
{
    CustomBrushDefinition* d = getCustomBrushDefn();
    if (!d)
        return;
    kr::Reference<BrushDefinition> copy;
    if (BrushDefinitionManager* manager = d->getBrushDefnMgr())
        copy = manager->cloneBrushDefn(d->getGuid());
    // Without a manager that knows it the definition is copied here, so the
    // strokes sharing it still keep their stamp.
    if (copy.isNull()) {
        epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(d, getMembership(), nullptr);
        copy = kr::Reference<BrushDefinition>(BrushDefinition::getAsBrushDefinition(d->clone(context).get()));
        // The copy needs its own guid, since definitions are looked up by it: with the old one,
        // findBrushDefn could not tell the copy from the original.
        if (!copy.isNull())
            copy->setGuid(BrushDefinition::createGuid());
    }
    // Covers a failed copy and one of another kind; either way the stroke keeps its present
    // definition and stamp.
    CustomBrushDefinition* custom = copy.isNull() || !copy->isCustom() ? nullptr
                                                                      : static_cast<CustomBrushDefinition*>(copy.get());
    if (!custom)
        return;
    // Joins the group before the image is set; setBrushDefn then finds it already a member and
    // does not add it again.
    if (epKernel::Group* group = getMembership(); group && !custom->getMembership())
        group->addEntity(kr::Reference<epKernel::Entity>(custom), true);
    custom->setStampImage(image);
    // The only step that changes this attribute. The earlier definition was left untouched, so
    // undoing it brings the old stamp back.
    setBrushDefn(copy);
}

// Unlike the built-in version, the brush gets a reference to the settings themselves. It still
// keeps its values when the stroke changes later, because the setters replace the settings object.
// With settings of another kind the brush stays as CustomBrush::create made it.
kr::Reference<CustomBrush> CustomVectorStrokeAttribute::getStrokeBy() const
{
    CustomBrushDefinition* d = getCustomBrushDefn();
    if (!d)
        return kr::Reference<CustomBrush>();
    kr::Reference<CustomBrush> brush = CustomBrush::create(d);
    if (getCustomBrushAttribute())
        brush->setBrushAttribute(kr::Reference<BrushAttribute>(getBrushAttribute()));
    return brush;
}

// The brush is only a means to compute the parameters and is not kept; null without a custom
// definition.
kr::Reference<BrushParams> CustomVectorStrokeAttribute::getBrushParams()
{
    kr::Reference<CustomBrush> brush = getStrokeBy();
    return brush.isNull() ? kr::Reference<BrushParams>() : brush->getParameters();
}

}  // namespace epIllustration
