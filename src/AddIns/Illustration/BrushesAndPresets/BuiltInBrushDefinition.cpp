/*
 * Describes one built-in brush kind through its tips, default settings and response curves, and
 * turns a brush's settings into a parameter block. Tips are counted entities that join the
 * definition's group and are stored as references, while older documents hold them as packets that
 * are only read. The current tip index steers the stamp calls without an index, so
 * generateBrushParameters() sets it before it touches the stamp. Size and intensity run through
 * the curves and are scaled by the tip's factors. Undo swaps whole tip lists between the
 * definition and its recorded state.
 */
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"

#include <utility>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epIllustration {

namespace {

// Null until registerType() has run; type() tests for that.
kr::Reference<epKernel::EntityType>& builtInTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// getStampTexture() answers by reference, so it needs a string that outlives the call when the tip
// index is out of range.
const krString::IString& noTipTexture()
{
    static const krString::IString none;
    return none;
}

const epKernel::Type* tipValueType() { return epKernel::Type::getType(krString::intern("epIllustration::BrushTipDefinition")); }

// "m_brushTipDefns": the count, then a reference per tip; to a tip entity
// (revision 3) or, in older documents, to a tip packet of the tip value type.
class TipListMember : public epKernel::MemberDescBase {
public:
    // Only eEntities lists are written; ePackets lists serve reading alone.
    enum Kind { eEntities, ePackets };
    explicit TipListMember(Kind kind, int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted)
        : MemberDescBase("m_brushTipDefns", kind == eEntities ? &BrushTipDefinition::type() : tipValueType(), 0, flags),
          m_kind(kind)
    {
        m_realTypeId = kind == eEntities ? epKernel::pfKindReference : epKernel::pfKindOwnEncoding;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override;
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override;
    using MemberDescBase::readData;

private:
    Kind m_kind;
};

}  // namespace

// Gives the file-local TipListMember a way to the definition's private tip list and read slots,
// and declares the stored members of each revision.
struct BuiltInBrushDefinitionSchema {
    static kr::vector<kr::Reference<BrushTipDefinition>>& tips(BuiltInBrushDefinition* d) { return d->m_tips; }
    static std::vector<epKernel::Entity*>& slots(BuiltInBrushDefinition* d) { return d->m_ioTipSlots; }

    static void add(epKernel::EntityType* t)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        using D = BuiltInBrushDefinition;
        // Revision 1 stood directly on the entity and held the brush
        // definition's members itself; tags and labels are dropped.
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion2, epKernel::eSchemaReadOnly, t, true, epKernel::Entity::type());
        // Tag and label have no field behind them, so the 0 passed for them is not the place of a
        // member.
        const int obsolete = flags | epKernel::kMemberObsolete;
        r1->addExplicitMemDesc("m_guid", "CString", int64_t(offsetof(BrushDefinition, m_guid)), -1, flags);
        r1->addExplicitMemDesc("m_brushName", "CString", int64_t(offsetof(BrushDefinition, m_brushName)), -1, flags);
        r1->addExplicitMemDesc("m_brushType", "Int", int64_t(offsetof(BrushDefinition, m_brushType)), -1, flags);
        r1->addExplicitMemDesc("m_tag", "String", 0, -1, obsolete);
        r1->addExplicitMemDesc("m_label", "String", 0, -1, obsolete);
        r1->addExplicitMemDesc("m_icon", "String", int64_t(offsetof(BrushDefinition, m_icon)), -1, flags);
        // Revisions 1 and 2 share this list, so a change in it alters how both are read.
        addDefaultsAndCurves(r1.get());
        r1->addMember(new TipListMember(TipListMember::ePackets));
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
        addDefaultsAndCurves(r2.get());
        // Documents saved at revision 2 keep their tips here, as packets.
        r2->addMember(new TipListMember(TipListMember::ePackets, obsolete));
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, false);
        r3->addMember(new TipListMember(TipListMember::eEntities));
        // The earlier revisions have no entry for the current tip, so it is declared with the tip
        // entities here.
        r3->addExplicitMemDesc("m_currentTip", "Int", int64_t(offsetof(D, m_currentTip)), -1, flags);
#pragma GCC diagnostic pop
    }

    static void addDefaultsAndCurves(epKernel::MemberDescHelper* r2)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        using D = BuiltInBrushDefinition;
        r2->addExplicitMemDesc("m_sizeDefault", "Double", int64_t(offsetof(D, m_sizeDefault)), -1, flags);
        r2->addExplicitMemDesc("m_intensityDefault", "Double", int64_t(offsetof(D, m_intensityDefault)), -1, flags);
        r2->addExplicitMemDesc("m_tipDefault", "Int", int64_t(offsetof(D, m_tipDefault)), -1, flags);
        r2->addExplicitMemDesc("m_selectionTypeDefault", "Int", int64_t(offsetof(D, m_selectionTypeDefault)), -1,
                               flags);
        r2->addExplicitMemDesc("m_sizeRange", "Double", int64_t(offsetof(D, m_sizeRange)), -1, flags);
        // An array is declared one element at a time under the same name, each entry one double
        // further on.
        r2->addExplicitMemDesc("m_sizeRange", "Double", int64_t(offsetof(D, m_sizeRange) + sizeof(double)), -1, flags);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                // Rows lie one after the other, three doubles each. With eight-byte doubles, row 1
                // and column 2 give (1 * 3 + 2) * 8 = 40 bytes from the start of the array.
                const int64_t cell = int64_t(sizeof(double)) * (row * 3 + col);
                r2->addExplicitMemDesc("m_radiusMinMaxCurves", "Double", int64_t(offsetof(D, m_radiusCurves)) + cell, -1,
                                       flags);
                // Radius and opacity cells alternate in the declared order, so splitting this into
                // two loops would change the stored layout.
                r2->addExplicitMemDesc("m_opacityMinMaxCurves", "Double", int64_t(offsetof(D, m_opacityCurves)) + cell,
                                       -1, flags);
            }
        // Sharpness and strength alternate in the same way, one column at a time.
        for (int col = 0; col < 3; ++col) {
            const int64_t cell = int64_t(sizeof(double)) * col;
            r2->addExplicitMemDesc("m_sharpnessCurve", "Double", int64_t(offsetof(D, m_sharpnessCurve)) + cell, -1,
                                   flags);
            r2->addExplicitMemDesc("m_strengthCurve", "Double", int64_t(offsetof(D, m_strengthCurve)) + cell, -1, flags);
        }
#pragma GCC diagnostic pop
    }
};

namespace {

void TipListMember::writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity)
{
    auto* d = dynamic_cast<BuiltInBrushDefinition*>(entity);
    // Older forms are only read.
    if (!writer || !d || m_kind != eEntities)
        return;
    // No sub-packet around it: a tip not yet written goes into the stream
    // in front of its reference.
    // Only tips with an identity in a group can be named in a file.
    std::vector<const epKernel::Entity*> named;
    for (int32_t i = 0; i < d->getNumOfTipDefn(); ++i)
        if (d->getTipDefn(i)->getId() != 0)
            named.push_back(d->getTipDefn(i));
    // The count has to equal the number of references that follow, so it is taken from the
    // filtered list. Three tips of which one has identifier 0 give a count of 2 and two
    // references.
    writer->writeInt(static_cast<int32_t>(named.size()));
    for (const epKernel::Entity* e : named) {
        // A reference is passed as the address of a pointer, hence the local variable.
        const void* tip = e;
        writer->writeData(&tip, &BrushTipDefinition::type(), epKernel::pfKindReference);
    }
}

void TipListMember::readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity)
{
    auto* d = dynamic_cast<BuiltInBrushDefinition*>(entity);
    // Reading needs the packet context of the binary reader. With another reader the tip list
    // stays as it was.
    auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    if (!binary || !d)
        return;
    // The lookup of the packet type can come back null, and then nothing is read.
    const epKernel::Type* type = m_kind == eEntities ? &BrushTipDefinition::type() : tipValueType();
    if (!type)
        return;
    int32_t n = 0;
    // The count is checked before the slots are sized, so a refused count allocates nothing and
    // leaves the present tips in place.
    binary->readInt(n);
    // An entity reference takes at least its identifier's eight bytes, a
    // packet's its four-byte number.
    if (!binary->good() || !storedCountFits(binary->getPacketContext(), n, m_kind == eEntities ? 8 : 4, "Brush tip list"))
        return;
    // Sized once, ahead of the loop: the reader is given the addresses of the elements, and
    // growing the vector later would move them.
    std::vector<epKernel::Entity*>& slots = BuiltInBrushDefinitionSchema::slots(d);
    // The slots stay until the next read: a reference resolved later is
    // written into its slot then.
    slots.assign(size_t(n), nullptr);
    kr::vector<kr::Reference<BrushTipDefinition>> tips;
    for (int32_t i = 0; i < n && binary->good(); ++i) {
        binary->readData(&slots[size_t(i)], type, epKernel::pfKindReference);
        // A slot that is still null, or holds another kind of entity, adds no tip.
        if (BrushTipDefinition* tip = BrushTipDefinition::getAsBrushTipDefinition(slots[size_t(i)]))
            tips.push_back(kr::Reference<BrushTipDefinition>(tip));
    }
    // The list is replaced as a whole. If the reader fails halfway, the tips read up to then are
    // kept.
    BuiltInBrushDefinitionSchema::tips(d) = tips;
}

}  // namespace

// ---- undo ----------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> BuiltInBrushDefinition::BuiltInBrushDefinitionTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new BuiltInBrushDefinitionTxnState());
}

BuiltInBrushDefinition::BuiltInBrushDefinitionTxnState::~BuiltInBrushDefinitionTxnState() = default;

// Records the tip list beside what the base state records. The tips are kept as plain pointers,
// without a count.
bool BuiltInBrushDefinition::BuiltInBrushDefinitionTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = BrushDefinitionTxnState::cache(object, type);
    if (!ok)
        return ok;
    // Cleared first, so caching again replaces the record and does not add to it.
    m_tips.clear();
    // A void pointer carries no type to adjust from, so it is first cast to TransactedObject and
    // only then down to the definition.
    for (const kr::Reference<BrushTipDefinition>& tip :
         static_cast<BuiltInBrushDefinition*>(static_cast<epKernel::TransactedObject*>(object))->m_tips)
        m_tips.push_back(tip.get());
    return ok;
}

bool BuiltInBrushDefinition::BuiltInBrushDefinitionTxnState::restore(void* object, ETxnStateStatus status,
                                                                     ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    // The base members go first; if they fail, the tip list is left untouched.
    if (!BrushDefinitionTxnState::restore(object, status, type))
        return false;
    auto* d = static_cast<BuiltInBrushDefinition*>(static_cast<epKernel::TransactedObject*>(object));
    // The tips swapped out stay alive while the notices run.
    epKernel::TransactionManager* manager = d->getActiveTxnMgr();
    epKernel::TxnManagerHelper* helper = manager ? epKernel::TxnManagerHelper::get(manager) : nullptr;
    kr::vector<BrushTipDefinition*> live;
    for (const kr::Reference<BrushTipDefinition>& tip : d->m_tips) {
        live.push_back(tip.get());
        // This must come before d->m_tips is cleared, since that may drop the last count on a tip.
        if (helper && !tip.isNull())
            helper->pushRefholder(tip.get());
    }
    d->m_tips.clear();
    for (BrushTipDefinition* tip : m_tips)
        d->m_tips.push_back(kr::Reference<BrushTipDefinition>(tip));
    // The state now holds the list that was live, so the next restore reverses this one. After
    // adding B to a list with A, the state holds A; undo makes A live and leaves A and B in the
    // state, ready for redo.
    m_tips = live;
    return true;
}

// ---- type and creation ---------------------------------------------------------------

bool BuiltInBrushDefinition::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to outlive this call.
    static epKernel::Creator<BuiltInBrushDefinition> creator;
    // Lets documents that store the type as "BrushDefination" find this type.
    epKernel::changedTypenameCollection::add(krString::intern_dynamic(krString::CString("BrushDefination")),
                                             krString::intern_dynamic(krString::CString("BuiltInBrushDefinition")));
    if (!epDC::dcRegisterEntityType(builtInTypeRef(), "BuiltInBrushDefinition", addIn, "BrushDefinition", &creator))
        return false;
    // The members are declared on the type that the call above has just put into the slot.
    BuiltInBrushDefinitionSchema::add(builtInTypeRef().get());
    return true;
}

const epKernel::EntityType& BuiltInBrushDefinition::type()
{
    // A reference cannot be null, so before registration the base type stands in.
    return builtInTypeRef().isNull() ? BrushDefinition::type() : *builtInTypeRef();
}

const epKernel::EntityType& BuiltInBrushDefinition::getType() const { return type(); }

BuiltInBrushDefinition* BuiltInBrushDefinition::getAsBuiltInBrushDefinition(epKernel::Entity* entity)
{
    return dynamic_cast<BuiltInBrushDefinition*>(entity);
}

kr::Reference<BuiltInBrushDefinition> BuiltInBrushDefinition::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new BuiltInBrushDefinition(), group, flags, false);
}

kr::Reference<epKernel::Entity> BuiltInBrushDefinition::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// Both constructors run init(), so a definition read from a document records its undo state like a
// new one.
BuiltInBrushDefinition::BuiltInBrushDefinition() { init(); }

BuiltInBrushDefinition::BuiltInBrushDefinition(epKernel::IPFContext& context) : BrushDefinition(context) { init(); }

BuiltInBrushDefinition::~BuiltInBrushDefinition() = default;

void BuiltInBrushDefinition::init()
{
    setStampMode(eShape);
    // With the base class's state alone, changes to the tip list would not be recorded.
    defineTxnStateCreator(&BuiltInBrushDefinitionTxnState::create);
}

// Makes an empty definition; the values arrive through deepCopy().
kr::Reference<BrushDefinition> BuiltInBrushDefinition::makeCopy() const
{
    return kr::Reference<BrushDefinition>(new BuiltInBrushDefinition());
}

// Copies the base part first, then the plain values, and clones the tips one by one. A source of
// another kind yields the base part only.
void BuiltInBrushDefinition::deepCopy(epKernel::CloneContext& context)
{
    BrushDefinition::deepCopy(context);
    auto* source = dynamic_cast<BuiltInBrushDefinition*>(context.getSource());
    if (!source)
        return;
    m_sizeDefault = source->m_sizeDefault;
    m_intensityDefault = source->m_intensityDefault;
    m_tipDefault = source->m_tipDefault;
    m_selectionTypeDefault = source->m_selectionTypeDefault;
    m_sizeRange[0] = source->m_sizeRange[0];
    m_sizeRange[1] = source->m_sizeRange[1];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            m_radiusCurves[r][c] = source->m_radiusCurves[r][c];
            m_opacityCurves[r][c] = source->m_opacityCurves[r][c];
        }
    for (int c = 0; c < 3; ++c) {
        m_sharpnessCurve[c] = source->m_sharpnessCurve[c];
        m_strengthCurve[c] = source->m_strengthCurve[c];
    }
    m_tips.clear();
    for (const kr::Reference<BrushTipDefinition>& tip : source->m_tips) {
        if (tip.isNull())
            continue;
        // Each tip is cloned in a context nested in the definition's own and aimed at the same
        // group. The copy thus gets tips of its own, and editing them leaves the source alone.
        epKernel::CloneContext inner = epKernel::CloneContext::cloneEntity(tip.get(), context.getGroup(), &context);
        kr::Reference<BrushTipDefinition> copy(BrushTipDefinition::getAsBrushTipDefinition(tip->clone(inner).get()));
        // Null tips and failed clones are left out.
        if (!copy.isNull())
            m_tips.push_back(copy);
    }
    m_currentTip = source->m_currentTip;
}

void BuiltInBrushDefinition::txnDestroy()
{
    BrushDefinition::txnDestroy();
    // Gives up the definition's counts; a tip lives on only while another holder counts it.
    m_tips.clear();
}

void BuiltInBrushDefinition::write(epKernel::IPFWriteInterface* writer, bool skipIfDefined)
{
    // A tip written from inside this definition's packet would nest its
    // packet in ours.
    if (auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer))
        for (const kr::Reference<BrushTipDefinition>& tip : m_tips)
            if (!tip.isNull() && !binary->isEntityWritten(tip->getMembership(), tip.get()))
                binary->writeEntity(tip.get());
    // With a binary writer the tips are in the stream by now, so the definition's packet only has
    // to refer to them.
    BrushDefinition::write(writer, skipIfDefined);
}

// ---- tips ----------------------------------------------------------------------------

void BuiltInBrushDefinition::setCurrentTip(int32_t tip)
{
    // The index is not checked here. One out of range makes getTipDefn() answer null, and the
    // stamp getters then answer an empty name or a null image.
    if (tip == m_currentTip)
        return;
    m_currentTip = tip;
    // The stamp object was made for the previous tip, so it must not be used for the new one.
    setStampObj(kr::Reference<ImagePaintObj>());
}

void BuiltInBrushDefinition::addTipDefn(BrushTipDefinition* tip)
{
    if (!tip)
        return;
    // Called before the list changes, so that undo can record the list without the new tip.
    transact(1);
    m_tips.push_back(kr::Reference<BrushTipDefinition>(tip));
    // Does nothing while the definition has no group; setMembership() catches up later.
    adoptTip(tip);
}

// Puts a tip without a group into the definition's group. A tip that already belongs to one stays
// there, so repeated calls do no harm.
void BuiltInBrushDefinition::adoptTip(BrushTipDefinition* tip)
{
    epKernel::Group* group = getMembership();
    if (!tip || !group || tip->getMembership())
        return;
    // Set before joining, so the tip is already marked when the group takes it. m_tips holds its
    // own count on the tip.
    tip->setGroupOwns(false);
    group->addEntity(kr::Reference<epKernel::Entity>(tip), true);
}

void BuiltInBrushDefinition::setMembership(epKernel::Group* group)
{
    BrushDefinition::setMembership(group);
    // Membership is read back because the base call may not have taken the group. Leaving a group,
    // with null passed, does not move the tips.
    if (group && getMembership() == group)
        for (const kr::Reference<BrushTipDefinition>& tip : m_tips)
            adoptTip(tip.get());
}

BrushTipDefinition* BuiltInBrushDefinition::getTipDefn(int32_t index) const
{
    // The index-based calls below rely on this check and test only for null. The answered pointer
    // is borrowed from m_tips.
    if (index < 0 || index >= getNumOfTipDefn())
        return nullptr;
    return m_tips[size_t(index)].get();
}

const krString::IString& BuiltInBrushDefinition::getStampTexture(int32_t tip) const
{
    BrushTipDefinition* t = getTipDefn(tip);
    return t ? t->getStampTexture() : noTipTexture();
}

void BuiltInBrushDefinition::setStampTexture(int32_t tip, const krString::IString& name, bool dropImage)
{
    BrushTipDefinition* t = getTipDefn(tip);
    // An unchanged name does nothing at all, so dropImage takes effect only together with a new
    // name.
    if (t && name != t->getStampTexture())
        t->setStampTexture(name, dropImage);
}

kr::Reference<Image> BuiltInBrushDefinition::getStampImage(int32_t tip) const
{
    BrushTipDefinition* t = getTipDefn(tip);
    return t ? t->getStampImage() : kr::Reference<Image>();
}

void BuiltInBrushDefinition::setStampImage(int32_t tip, kr::Reference<Image> image)
{
    BrushTipDefinition* t = getTipDefn(tip);
    // Images are compared by identity, so another image with equal pixels still counts as a
    // change.
    if (!t || image.get() == t->getStampImage().get())
        return;
    t->setStampImage(image);
    // Dropped whichever tip was changed, current or not, so no stamp made from the old image
    // remains.
    setStampObj(kr::Reference<ImagePaintObj>());
}

void BuiltInBrushDefinition::setStampTexture(const krString::IString& name, bool dropImage)
{
    // The forms without an index follow the current tip, which generateBrushParameters() moves to
    // the tip of the brush it was given.
    setStampTexture(m_currentTip, name, dropImage);
}

const krString::IString& BuiltInBrushDefinition::getStampTexture() const { return getStampTexture(m_currentTip); }

void BuiltInBrushDefinition::setStampImage(kr::Reference<Image> image) { setStampImage(m_currentTip, image); }

kr::Reference<Image> BuiltInBrushDefinition::getStampImage() const { return getStampImage(m_currentTip); }

// ---- response curves -----------------------------------------------------------------

const double* BuiltInBrushDefinition::getIntensityRange()
{
    // Intensity is a percentage shared by all definitions, unlike the size range, which each
    // definition stores.
    static const double range[2] = {1, 100};
    return range;
}

// Row 0 of the curves with factor 0 gives the lower bound, row 1 with factor 1 the upper. The
// interpolation receives x and its range unreduced.
void BuiltInBrushDefinition::computeMappedRange(double x, const double range[2], const double scale[2],
                                                const double curves[2][3], double out[2])
{
    for (int i = 0; i < 2; ++i)
        out[i] = bezierInterpolate(x, range, curves[i]) * scale[i];
}

// Reduces x to a parameter first, then takes the parabola through three points at 0, 0.5 and 1, so
// each curve meets its middle value exactly. With values 2, 10 and 40, a parameter of 0.25 gives
// 0.75 + 7.5 - 5 = 3.25, and a factor of 2 makes it 6.5.
void BuiltInBrushDefinition::computeRange(double x, const double range[2], const double scale[2],
                                          const double curves[2][3], double out[2])
{
    const double t = rangeParameter(x, range);
    for (int i = 0; i < 2; ++i)
        out[i] = lagrangeInterpolate(t, 0, 0.5, 1, curves[i][0], curves[i][1], curves[i][2]) * scale[i];
}

// Answers false and leaves out untouched when the tip does not exist. A tip whose factors are
// still at their initial zero gives a radius of 0 at both ends.
bool BuiltInBrushDefinition::computeMinMaxRadius(double size, int32_t tip, double out[2], bool mapped) const
{
    const BrushTipDefinition* t = getTipDefn(tip);
    if (!t)
        return false;
    if (mapped)
        computeMappedRange(size, m_sizeRange, t->getRadiusMinMaxFactors(), m_radiusCurves, out);
    else
        computeRange(size, m_sizeRange, t->getRadiusMinMaxFactors(), m_radiusCurves, out);
    return true;
}

bool BuiltInBrushDefinition::computeMinMaxOpacity(double intensity, int32_t tip, double out[2], bool mapped) const
{
    const BrushTipDefinition* t = getTipDefn(tip);
    if (!t)
        return false;
    if (mapped)
        computeMappedRange(intensity, getIntensityRange(), t->getOpacityMinMaxFactors(), m_opacityCurves, out);
    else
        computeRange(intensity, getIntensityRange(), t->getOpacityMinMaxFactors(), m_opacityCurves, out);
    // The curves work in percent while the block takes fractions: a curve value of 80 with a
    // factor of 0.5 gives 40, stored as 0.4.
    out[0] /= 100;
    out[1] /= 100;
    return true;
}

// Builds a new block from the brush's settings and the tip's own block. The answer is null if the
// brush is not a built-in one, the tip index is out of range or the tip has no block.
kr::Reference<BrushParams> BuiltInBrushDefinition::generateBrushParameters(const Brush* brush)
{
    const BuiltInBrush* b = BuiltInBrush::getAsBuiltInBrush(brush);
    if (!b)
        return kr::Reference<BrushParams>();
    const int32_t tip = b->getTip();
    // Comes before updateStamp(), because the stamp getters without an index answer for the
    // current tip.
    setCurrentTip(tip);
    BrushTipDefinition* t = getTipDefn(tip);
    if (!t || !t->getBrushParams())
        return kr::Reference<BrushParams>();
    // The tip's block is a template shared by later calls, so everything below writes to a copy.
    kr::Reference<BrushParams> params = t->getBrushParams()->clone();
    updateStamp(params.get(), brush);
    // Both ranges are written straight into the block. Opacity takes the mapped curve and radius
    // the parabola, so swapping the flags would alter how strokes look. The results need no test
    // because the tip was found above.
    computeMinMaxOpacity(b->getIntensity(), tip, params->opacityRange(), true);
    computeMinMaxRadius(b->getSize(), tip, params->radiusRange(), false);
    const int32_t type = getBrushType();
    const double intensity = b->getIntensity();
    // Type 3 also takes its wetness from the intensity, so 40 gives 0.4.
    if (type == 3)
        params->setWetness(intensity / 100);
    // Types not listed in the switch keep this mode.
    BrushParams::EBrushMode mode = BrushParams::eShapeAndTexture;
    switch (type) {
    case 3: mode = BrushParams::eMarker; break;
    case 8: mode = BrushParams::eShape; break;
    case 12: mode = BrushParams::eSharpen; break;
    case 13: mode = BrushParams::eBlur; break;
    case 14: mode = BrushParams::eDodge; break;
    case 15: mode = BrushParams::eBurn; break;
    case 16: mode = BrushParams::eSmudge; break;
    default: break;
    }
    // Set for each type, so it replaces whatever mode the tip's block carried.
    params->setBrushMode(mode);
    if (type == 12)
        params->setSharpness(bezierInterpolate(intensity, getIntensityRange(), m_sharpnessCurve));
    // Covers sharpen, blur, dodge and burn. Smudge, type 16, lies outside and keeps the strength
    // of the tip's block, as the other types do.
    if (type >= 12 && type <= 15)
        params->setStrength(bezierInterpolate(intensity, getIntensityRange(), m_strengthCurve));
    // Only dodge and burn take the tonal selection, which comes from the brush and not from its
    // attribute.
    if (type == 14 || type == 15)
        params->setSelectionType(b->getSelectionType());
    // Rotation is handed on unchanged for all types.
    params->setRotation(b->getRotation());
    return params;
}

}  // namespace epIllustration
