/*
 * Keeps one tip of a brush as a document entity: its names, radius and opacity factors, parameters
 * and an optional stamp picture. The schema describes these members for storage and transactions,
 * and the transaction state additionally records the picture. Cloning fills a new tip through
 * deepCopy with its own parameters and picture. The value type at the end writes and reads the
 * packet form of older documents, whose field order the writer and the reader must share. Both
 * entity registration and value type registration have to run before the tip is known under its
 * own types.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"

#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epIllustration {

namespace {

// Stays null until registerType() fills it; type() answers with the plain Entity type until then.
kr::Reference<epKernel::EntityType>& tipTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

struct BrushTipDefinitionSchema {
    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // The two texts are described by their byte offset in the object, so the type named here
        // must match the field's real type. The members after them are reached through accessor
        // functions instead.
        r1->addExplicitMemDesc("m_tipName", "CString", int64_t(offsetof(BrushTipDefinition, m_tipName)), -1, flags);
        r1->addExplicitMemDesc("m_label", "String", int64_t(offsetof(BrushTipDefinition, m_label)), -1, flags);
#pragma GCC diagnostic pop
        r1->addMember(DoublePairMember::create(
            "m_radiusMinMaxFactors",
            [](epKernel::Entity* e) { return static_cast<BrushTipDefinition*>(e)->m_radiusFactors; }, flags));
        r1->addMember(DoublePairMember::create(
            "m_opacityMinMaxFactors",
            [](epKernel::Entity* e) { return static_cast<BrushTipDefinition*>(e)->m_opacityFactors; }, flags));
        r1->addMember(BrushParamsMember::create(
            [](epKernel::Entity* e) { return static_cast<BrushTipDefinition*>(e)->m_params.get(); }, flags));
        // Reading stores the picture through _io_setStampImage and not straight into the field, so
        // it gets the same recording and adoption as a picture set by a caller.
        r1->addMember(ImageReferenceMember::create(
            "m_stampImage", [](epKernel::Entity* e) { return static_cast<BrushTipDefinition*>(e)->m_stampImage.get(); },
            [](epKernel::Entity* e) { return &static_cast<BrushTipDefinition*>(e)->m_ioStampImage; },
            [](epKernel::Entity* e, Image* image) {
                static_cast<BrushTipDefinition*>(e)->_io_setStampImage(kr::Reference<Image>(image));
            },
            flags));
    }
};

kr::Reference<epKernel::ITxnState> BrushTipDefinition::BrushTipDefinitionTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new BrushTipDefinitionTxnState());
}

BrushTipDefinition::BrushTipDefinitionTxnState::~BrushTipDefinitionTxnState() = default;

bool BrushTipDefinition::BrushTipDefinitionTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = EntityTxnState::cache(object, type);
    // The void pointer holds a TransactedObject address, so it must be cast to that type first and
    // only then down to the tip; a direct cast would skip any pointer adjustment. The picture is
    // recorded only when the base state was.
    if (ok)
        m_stampImage =
            static_cast<BrushTipDefinition*>(static_cast<epKernel::TransactedObject*>(object))->m_stampImage.get();
    return ok;
}

bool BrushTipDefinition::BrushTipDefinitionTxnState::restore(void* object, ETxnStateStatus status,
                                                             ETxnStateType type)
{
    // Having nothing to restore for this status and type counts as success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool ok = EntityTxnState::restore(object, status, type);
    if (!ok)
        return ok;
    auto* tip = static_cast<BrushTipDefinition*>(static_cast<epKernel::TransactedObject*>(object));
    // Reached only after the base state has been restored, so a failure there leaves the tip's
    // picture untouched.
    brushdetail::swapRecorded(tip, tip->m_stampImage, m_stampImage);
    return ok;
}

bool BrushTipDefinition::registerType(epKernel::AddIn* addIn)
{
    // Static, so that the pointer given to the registration stays valid after this call. The
    // schema is added only once the type exists.
    static epKernel::Creator<BrushTipDefinition> creator;
    if (!epDC::dcRegisterEntityType(tipTypeRef(), "BrushTipDefinition", addIn, "Entity", &creator))
        return false;
    BrushTipDefinitionSchema::add(tipTypeRef().get());
    return true;
}

const epKernel::EntityType& BrushTipDefinition::type()
{
    return tipTypeRef().isNull() ? *Entity::type() : *tipTypeRef();
}

const epKernel::EntityType& BrushTipDefinition::getType() const { return type(); }

BrushTipDefinition* BrushTipDefinition::getAsBrushTipDefinition(epKernel::Entity* entity)
{
    return dynamic_cast<BrushTipDefinition*>(entity);
}

kr::Reference<BrushTipDefinition> BrushTipDefinition::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new BrushTipDefinition(), group, flags, true);
}

kr::Reference<epKernel::Entity> BrushTipDefinition::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

BrushTipDefinition::BrushTipDefinition() { init(); }

BrushTipDefinition::BrushTipDefinition(epKernel::IPFContext& context) : Entity(context) { init(); }

BrushTipDefinition::~BrushTipDefinition() = default;

void BrushTipDefinition::init()
{
    setGroupOwns(false);
    // Both constructors come through here, so a tip has parameters from the start. The stamp
    // texture methods dereference m_params without a check, so it must never become null.
    m_params = BrushParams::create();
    defineTxnStateCreator(&BrushTipDefinitionTxnState::create);
}

kr::Reference<epKernel::Entity> BrushTipDefinition::clone(epKernel::CloneContext& context)
{
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    // A group that does not admit tips makes the clone null, which callers have to expect. Without
    // an owner group there is no check.
    if (owner && !owner->isAllowed(type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<BrushTipDefinition> copy(new BrushTipDefinition());
    // Copying calls setStampImage(), which records a change; with transactions off, filling the
    // new tip is not recorded as an edit. They are back on before the creation is announced.
    copy->setTransactable(false);
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

void BrushTipDefinition::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<BrushTipDefinition*>(context.getSource());
    // A source of another type leaves just the base part copied.
    if (!source)
        return;
    m_tipName = source->m_tipName;
    m_label = source->m_label;
    m_radiusFactors[0] = source->m_radiusFactors[0];
    m_radiusFactors[1] = source->m_radiusFactors[1];
    m_opacityFactors[0] = source->m_opacityFactors[0];
    m_opacityFactors[1] = source->m_opacityFactors[1];
    // The copy gets its own picture, set through setStampImage() so that it is adopted by this
    // tip. If no clone results, the present picture stays.
    if (kr::Reference<Image> copy = brushdetail::cloneImage(context, source->m_stampImage.get()); !copy.isNull())
        setStampImage(copy);
    // Cloned and not shared, or editing one tip's parameters would change the other's.
    if (!source->m_params.isNull())
        m_params = source->m_params->clone();
}

void BrushTipDefinition::txnDestroy()
{
    Entity::txnDestroy();
    m_stampImage = kr::Reference<Image>();
}

// No id is read from the tip: each call asks createGuid() anew.
krString::CString BrushTipDefinition::getGuid() const { return BrushDefinition::createGuid(); }

const krString::IString& BrushTipDefinition::getStampTexture() const { return m_params->getStampTexture(); }

void BrushTipDefinition::setStampTexture(const krString::IString& name, bool dropImage)
{
    // An unchanged name ends the call before dropImage is looked at, so the picture stays even
    // when dropping was asked for.
    if (name == m_params->getStampTexture())
        return;
    m_params->setStampTexture(name);
    if (dropImage)
        m_stampImage = kr::Reference<Image>();
}

void BrushTipDefinition::setStampImage(kr::Reference<Image> image)
{
    // The comparison is by identity: another Image object with equal content still counts as a
    // change.
    if (image.get() == m_stampImage.get())
        return;
    // Must come before the assignment, because the transaction state reads the field to record the
    // old picture. A null image is accepted and clears the field.
    transact(1);
    m_stampImage = image;
    brushdetail::adoptImage(*this, image.get());
}

void BrushTipDefinition::_io_setStampImage(kr::Reference<Image> image)
{
    setStampImage(image);
    // Called for its effect alone; the result is not used.
    if (!m_stampImage.isNull())
        m_stampImage->getWQMImage(true);
}

// ---- the packet form of older documents ----------------------------------------------

namespace {

const epKernel::ValueType& tipParamsCodec()
{
    // The registered parameter type is preferred and looked up at each call, so one registered
    // later takes over. Until then a private instance serves, made once and kept so that the
    // returned reference stays valid. Writer and reader both come here and thus use the same
    // format.
    if (const epKernel::Type* t = epKernel::Type::getType(BrushParamsType::getBrushParamsTypeName()))
        if (t->isValueType())
            return *static_cast<const epKernel::ValueType*>(t);
    static kr::Reference<epKernel::ValueType> own(new BrushParamsType(nullptr));
    return *own;
}

}  // namespace

BrushTipDefinitionType::BrushTipDefinitionType(epKernel::AddIn* addIn)
    : BrushTipDefinitionType(addIn, krString::intern("epIllustration::BrushTipDefinition"))
{
}

BrushTipDefinitionType::BrushTipDefinitionType(epKernel::AddIn* addIn, const krString::ConstantCString& name)
    : ValueType(name, addIn)
{
}

bool BrushTipDefinitionType::registerType(epKernel::AddIn* addIn)
{
    // Packets that carry the older spelling "BrushTipDefination" are led to this type.
    epKernel::changedTypenameCollection::add(
        krString::intern_dynamic(krString::CString("epIllustration::BrushTipDefination")),
        krString::intern_dynamic(krString::CString("epIllustration::BrushTipDefinition")));
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new BrushTipDefinitionType(addIn)));
}

// The value is a pointer to a tip, not a tip. Note the difference below: writeData() is given the
// tip itself, readData() the address of the pointer to fill.
int BrushTipDefinitionType::size() const { return static_cast<int>(sizeof(BrushTipDefinition*)); }

void BrushTipDefinitionType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(out);
    const auto* tip = static_cast<const BrushTipDefinition*>(value);
    // Only the binary writer is served; with another one, or without a tip, nothing is written.
    if (!w || !tip)
        return;
    ioWriteContext* c = w->getPacketContext();
    w->startPacket(value, *this);
    // The 1 is the layout number that readData() tests. After it come name, label, the radius
    // pair, the opacity pair and the parameters, and the reader takes them in exactly this order.
    // The stamp picture is not written by this method.
    c->writeInt(1);
    c->writeCString(tip->getTipName().asChar());
    w->writeIString(tip->getLabel());
    c->writeDouble(tip->getRadiusMinMaxFactors()[0]);
    c->writeDouble(tip->getRadiusMinMaxFactors()[1]);
    c->writeDouble(tip->getOpacityMinMaxFactors()[0]);
    c->writeDouble(tip->getOpacityMinMaxFactors()[1]);
    tipParamsCodec().writeData(out, tip->getBrushParams());
    w->endPacket();
}

void BrushTipDefinitionType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(in);
    auto** slot = static_cast<BrushTipDefinition**>(value);
    // A slot that already holds a tip is left alone, and no data is consumed.
    if (!r || !slot || *slot)
        return;
    epKernel::IPFReaderContext* context = r->getReaderContext();
    epKernel::Group* group = context ? context->getGroup() : nullptr;
    kr::Reference<BrushTipDefinition> tip(new BrushTipDefinition());
    tip->setTransactable(true);
    // The tip joins the reader's group, when there is one, before any of its contents are read.
    if (group) {
        group->addEntity(kr::Reference<epKernel::Entity>(tip.get()), true);
        kr::Reference<epKernel::Entity> held(tip.get());
        context->pushEntity(group, held);
    }
    ioReadContext* c = r->getPacketContext();
    // The reference is defined and the slot filled before the first field, so nested data can
    // already refer to this tip and the caller gets it even if reading stops early.
    c->definePacketReference(tip.get());
    *slot = tip.get();
    // With another layout number the tip keeps the values it was constructed with.
    if (c->readInt() != 1)
        return;
    const char* name = c->readCString();
    // A null name is stored as an empty one.
    tip->setTipName(krString::CString(name ? name : ""));
    krString::IString label;
    r->readIString(label);
    tip->setLabel(label);
    // The accessors give access to the tip's own arrays, so the values land in place. One
    // statement for each read keeps the order fixed as low then high, radius before opacity.
    tip->getRadiusMinMaxFactors()[0] = c->readDouble();
    tip->getRadiusMinMaxFactors()[1] = c->readDouble();
    tip->getOpacityMinMaxFactors()[0] = c->readDouble();
    tip->getOpacityMinMaxFactors()[1] = c->readDouble();
    // Fills the parameter object made by init(), passed as the object itself and not as a slot to
    // be filled.
    tipParamsCodec().readData(in, tip->getBrushParams());
}

}  // namespace epIllustration
