/*
 * Implements the common base of brush definitions: storage in documents, undo of the icon image,
 * cloning, group membership and the making of stamps. Member descriptors tell the persistence
 * layer how to write and read the fields, with older schemas kept for reading. A definition
 * reaches its manager through a weak link and registers or unregisters as its group membership
 * changes. For painting, updateStamp turns the stamp image or texture into a paint object, keeps
 * it, and places it in the parameter block as shape or texture according to the stamp mode. Small
 * interpolation helpers for response curves close the code.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"

#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushEntityHelpers.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushResourceManager.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ImageScaling.h"

namespace epIllustration {

namespace {

// Held inside a function so that it exists whenever it is first asked for, whatever the order of
// static construction. Null until registerType has run.
kr::Reference<epKernel::EntityType>& definitionTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

const krString::IString& noStampTexture()
{
    static const krString::IString none(u"None");
    return none;
}

bool isNoStampTexture(const krString::IString& name) { return name.isEmpty() || name == krString::IString(u"NONE"); }

// An 8-bit interleaved memory image of w by h with c channels.
kr::TempReference<ilZTMemoryImg> stampMemoryImage(int w, int h, int c)
{
    // Eight bits and interleaved order matter: the converters below walk the raw bytes and expect
    // pixel i to start at i times the channel count.
    return kr::TempReference<ilZTMemoryImg>(new ilZTMemoryImg(ilSize(w, h, c), ilTypeUChar, ilOrderInterleaved));
}


// Stores the brush type through the definition's own read and write methods, because its form in
// the stream differs between schema revisions.
class BrushTypeMember : public epKernel::MemberDescBase {
public:
    BrushTypeMember()
        : MemberDescBase("m_brushType", epKernel::Type::getType(krString::intern("Int")), 0,
                         epKernel::kMemberPersistent | epKernel::kMemberTransacted)
    {
    }
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        // An entity that is not a brush definition is passed over without writing anything.
        if (auto* d = dynamic_cast<BrushDefinition*>(entity))
            d->_io_writeBrushTypeData(writer);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        if (auto* d = dynamic_cast<BrushDefinition*>(entity))
            d->_io_readBrushTypeData(reader, revision);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        // Without a revision the current form is assumed, the one with a marker in front.
        readData(reader, entity, 3);
    }
};

// Stores an image as a reference to an entity. Writing asks m_get for the live image; reading
// fills a raw pointer found through m_slot, and m_take then installs the image the regular way.
class ImageReferenceMemberDesc : public epKernel::MemberDescBase {
public:
    ImageReferenceMemberDesc(const char* name, ImageReferenceMember::Get get, ImageReferenceMember::Slot slot,
                             ImageReferenceMember::Take take, int flags)
        : MemberDescBase(name, &Image::type(), 0, flags), m_get(get), m_slot(slot), m_take(take)
    {
        // Marks the member as a reference, matching the kind passed to the writer and reader
        // below.
        m_realTypeId = epKernel::pfKindReference;
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        if (!isPersistent() || !writer || !entity)
            return;
        // The cast to Entity comes before the address is taken as void, because the reading side
        // fills an Entity pointer. A missing image is written as null.
        const void* image = static_cast<const epKernel::Entity*>(m_get(entity));
        writer->writeData(&image, &Image::type(), epKernel::pfKindReference);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        if (!isPersistent() || !reader || !entity)
            return;
        // Cleared first, so a read that stores nothing leaves null and not an old pointer.
        epKernel::Entity** slot = m_slot(entity);
        *slot = nullptr;
        reader->readData(slot, &Image::type(), epKernel::pfKindReference);
        // The data of an obsolete member has been read by now, which keeps the stream in step, but
        // it is not handed to the owner.
        if (isObsolete())
            return;
        ImageReferenceMember::takePending(entity, m_slot, m_take);
    }
    using MemberDescBase::readData;

private:
    ImageReferenceMember::Get m_get;
    ImageReferenceMember::Slot m_slot;
    ImageReferenceMember::Take m_take;
};

// Null for a writer that is not binary; the descriptors below then write nothing. The overload
// after it does the same for readers.
epKernel::PFBinWriteInterface* definitionBinaryOf(epKernel::IPFWriteInterface* out)
{
    return dynamic_cast<epKernel::PFBinWriteInterface*>(out);
}

epKernel::PFBinReadInterface* definitionBinaryOf(epKernel::IPFReadInterface* in)
{
    return dynamic_cast<epKernel::PFBinReadInterface*>(in);
}

// Stores a parameter block as two packets: a flag saying whether there is one and, if so, a form
// number followed by the block's content.
class BrushParamsMemberDesc : public epKernel::MemberDescBase {
public:
    BrushParamsMemberDesc(BrushParamsMember::Get get, int flags)
        : MemberDescBase("m_brushParams", nullptr, 0, flags), m_get(get)
    {
    }
    bool isVirtual() const override { return true; }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        epKernel::PFBinWriteInterface* w = definitionBinaryOf(writer);
        if (!w || !entity)
            return;
        // A null block still gets its flag packet, so the reader knows that no second packet
        // follows.
        BrushParams* block = m_get(entity);
        w->startSubPacket();
        w->getPacketContext()->writeBool(block != nullptr);
        w->endSubPacket();
        if (!block)
            return;
        w->startSubPacket();
        // Form number of the content; the reader accepts 1 and nothing else.
        w->writeInt(1);
        codec().writeData(writer, block);
        w->endSubPacket();
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity, int revision) override
    {
        epKernel::PFBinReadInterface* r = definitionBinaryOf(reader);
        if (!r || !entity || revision != 1)
            return;
        if (!r->openSubPacket())
            return;
        // The flag packet is closed before the flag is judged, so leaving early does not leave it
        // open.
        const bool present = r->getPacketContext()->readBool();
        r->closeSubPacket();
        if (!present || !r->good() || !r->openSubPacket())
            return;
        // Starts at 0, so a read that delivers nothing is not taken for form 1.
        int32_t form = 0;
        r->readInt(form);
        // Reading fills the block the definition already has and does not create one. With no
        // block, or another form, the content is left unread and the packet is closed all the
        // same.
        BrushParams* block = m_get(entity);
        if (form == 1 && block)
            codec().readData(reader, block);
        r->closeSubPacket();
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        readData(reader, entity, 1);
    }

private:
    // Prefers the registered type. The check for a value type comes first because the static cast
    // relies on it.
    static const epKernel::ValueType& codec()
    {
        if (const epKernel::Type* t = epKernel::Type::getType(BrushParamsType::getBrushParamsTypeName()))
            if (t->isValueType())
                return *static_cast<const epKernel::ValueType*>(t);
        // Fallback when no such type is registered; made once, on first need, and kept for later
        // calls.
        static kr::Reference<epKernel::ValueType> own(new BrushParamsType(nullptr));
        return *own;
    }
    BrushParamsMember::Get m_get;
};

// Stores two neighbouring doubles, such as a range, in one packet; m_get must return the address
// of the first of two.
class DoublePairMemberDesc : public epKernel::MemberDescBase {
public:
    DoublePairMemberDesc(const char* name, DoublePairMember::Get get, int flags)
        : MemberDescBase(name, nullptr, 0, flags), m_get(get)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        epKernel::PFBinWriteInterface* w = definitionBinaryOf(writer);
        if (!w || !entity)
            return;
        const double* v = m_get(entity);
        w->startSubPacket();
        w->getPacketContext()->writeDouble(v[0]);
        w->getPacketContext()->writeDouble(v[1]);
        w->endSubPacket();
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        epKernel::PFBinReadInterface* r = definitionBinaryOf(reader);
        if (!r || !entity || !r->openSubPacket())
            return;
        // Separate statements fix the order of the reads: first value, then second.
        const double a = r->getPacketContext()->readDouble();
        const double b = r->getPacketContext()->readDouble();
        r->closeSubPacket();
        // Both values are stored after the check, so a failed read leaves the old pair whole.
        if (!r->good())
            return;
        double* v = m_get(entity);
        v[0] = a;
        v[1] = b;
    }
    using MemberDescBase::readData;

private:
    DoublePairMember::Get m_get;
};

}  // namespace

// The descriptor classes are private to this source, so the create functions are the way to get
// one. The result is a plain new object, meant to be passed on to addMember.
epKernel::MemberDescBase* BrushParamsMember::create(Get get, int flags) { return new BrushParamsMemberDesc(get, flags); }

epKernel::MemberDescBase* DoublePairMember::create(const char* name, Get get, int flags)
{
    return new DoublePairMemberDesc(name, get, flags);
}

epKernel::MemberDescBase* ImageReferenceMember::create(const char* name, Get get, Slot slot, Take take, int flags)
{
    return new ImageReferenceMemberDesc(name, get, slot, take, flags);
}

// Moves an image from the raw slot into its owner. An empty slot means nothing is waiting, so
// calling it twice does no harm.
void ImageReferenceMember::takePending(epKernel::Entity* owner, Slot slot, Take take)
{
    epKernel::Entity** s = slot(owner);
    // The slot is emptied before take runs, so the same pointer cannot be taken a second time, not
    // even from within the setter.
    epKernel::Entity* read = *s;
    if (!read)
        return;
    *s = nullptr;
    // Anything but an image in this member is bad data and left alone.
    if (Image* image = Image::getAsImage(read))
        take(owner, image);
}

// Describes the stored form in three revisions. The first two can be read but are no longer
// written; the third is the one written. Member order is the order in the stream, so an existing
// list must stay as it is and a change calls for a new revision.
struct BrushDefinitionSchema {
    static void add(epKernel::EntityType* t, epKernel::AddIn* addIn)
    {
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        // Makes a new descriptor on each call, since revisions 2 and 3 each need one of their own.
        auto iconImage = [] {
            return ImageReferenceMember::create(
                "m_iconImage", [](epKernel::Entity* e) { return static_cast<BrushDefinition*>(e)->m_iconImage.get(); },
                [](epKernel::Entity* e) { return &static_cast<BrushDefinition*>(e)->m_ioIconImage; },
                [](epKernel::Entity* e, Image* image) {
                    // Goes through the setter, so a loaded image is adopted just like one set by
                    // hand.
                    static_cast<BrushDefinition*>(e)->setIconImage(kr::Reference<Image>(image));
                },
                flags);
        };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // Offsets are computed from the class, so moving a field there needs no change here. The
        // class is not of standard layout, hence the warning switched off around these lines.
        const int64_t guid = int64_t(offsetof(BrushDefinition, m_guid));
        const int64_t name = int64_t(offsetof(BrushDefinition, m_brushName));
        const int64_t icon = int64_t(offsetof(BrushDefinition, m_icon));
        const int64_t stampMode = int64_t(offsetof(BrushDefinition, m_stampMode));
#pragma GCC diagnostic pop
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaReadOnly, t, true);
        r1->addExplicitMemDesc("m_guid", "CString", guid, -1, flags);
        r1->addExplicitMemDesc("m_brushName", "CString", name, -1, flags);
        r1->addMember(new BrushTypeMember());
        r1->addExplicitMemDesc("m_icon", "String", icon, -1, flags);
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaReadOnly, t, false);
        // Lists just the two members that revision 2 added to revision 1.
        r2->addMember(iconImage());
        r2->addExplicitMemDesc("m_stampMode", "Int", stampMode, -1, flags);
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, true);
        // Revision 3 spells out all six members again and does not build on the earlier ones.
        r3->addExplicitMemDesc("m_guid", "CString", guid, -1, flags);
        r3->addExplicitMemDesc("m_brushName", "CString", name, -1, flags);
        r3->addMember(new BrushTypeMember());
        r3->addExplicitMemDesc("m_icon", "String", icon, -1, flags);
        r3->addMember(iconImage());
        r3->addExplicitMemDesc("m_stampMode", "Int", stampMode, -1, flags);
        (void)addIn;
    }
};

// ---- undo ----------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> BrushDefinition::BrushDefinitionTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new BrushDefinitionTxnState());
}

BrushDefinition::BrushDefinitionTxnState::~BrushDefinitionTxnState() = default;

bool BrushDefinition::BrushDefinitionTxnState::cache(void* object, ETxnStateType type)
{
    const bool ok = EntityTxnState::cache(object, type);
    // The void pointer stands for a TransactedObject, so it is cast back to that first and only
    // then to the definition; a direct cast could give a wrong address. The image is recorded only
    // when the base has cached its own part.
    if (ok)
        m_iconImage = static_cast<BrushDefinition*>(static_cast<epKernel::TransactedObject*>(object))->m_iconImage.get();
    return ok;
}

bool BrushDefinition::BrushDefinitionTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Nothing to restore for this status counts as success, not as failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool ok = EntityTxnState::restore(object, status, type);
    if (!ok)
        return ok;
    auto* d = static_cast<BrushDefinition*>(static_cast<epKernel::TransactedObject*>(object));
    // The icon image is the one thing this state adds to the base. Guid, name, type, icon name and
    // stamp mode are not recorded here.
    brushdetail::swapRecorded(d, d->m_iconImage, m_iconImage);
    return ok;
}

// ---- type and creation ---------------------------------------------------------------

bool BrushDefinition::registerType(epKernel::AddIn* addIn)
{
    // Static because the registered type gets its address and may use it after this call has
    // returned.
    static epKernel::Creator<BrushDefinition> creator;
    // The schema goes onto the type, so it is added only once registration has succeeded.
    if (!epDC::dcRegisterEntityType(definitionTypeRef(), "BrushDefinition", addIn, "Entity", &creator))
        return false;
    BrushDefinitionSchema::add(definitionTypeRef().get(), addIn);
    return true;
}

const epKernel::EntityType& BrushDefinition::type()
{
    // Before registration the plain entity type stands in, so callers have a valid reference at
    // any time.
    return definitionTypeRef().isNull() ? *Entity::type() : *definitionTypeRef();
}

const epKernel::EntityType& BrushDefinition::getType() const { return type(); }

BrushDefinition* BrushDefinition::getAsBrushDefinition(epKernel::Entity* entity)
{
    // Null for a null entity or one of another kind.
    return dynamic_cast<BrushDefinition*>(entity);
}

kr::Reference<BrushDefinition> BrushDefinition::create(epKernel::Group* group, int flags)
{
    return brushdetail::joinNew(new BrushDefinition(), group, flags, true);
}

kr::Reference<epKernel::Entity> BrushDefinition::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// Both constructors do the same two steps: without the creator, undo would not record the icon
// image, and a group holding the definition is told not to own it.
BrushDefinition::BrushDefinition()
{
    defineTxnStateCreator(&BrushDefinitionTxnState::create);
    setGroupOwns(false);
}

BrushDefinition::BrushDefinition(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&BrushDefinitionTxnState::create);
    setGroupOwns(false);
}

BrushDefinition::~BrushDefinition() = default;

// Gives an empty object for clone to fill; deepCopy brings in the content.
kr::Reference<BrushDefinition> BrushDefinition::makeCopy() const
{
    return kr::Reference<BrushDefinition>(new BrushDefinition());
}

kr::Reference<epKernel::Entity> BrushDefinition::clone(epKernel::CloneContext& context)
{
    // Without an owner there is no group to ask, and the copy is made in any case. A group that
    // does not allow this type yields a null reference.
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(getType()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<BrushDefinition> copy = makeCopy();
    // Filling the copy calls setIconImage, which opens a transaction step. Switching transactions
    // off keeps that out of undo; they are on again before the copy is announced.
    copy->setTransactable(false);
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    // Announced last, when the content is complete.
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

// Takes the fields from the context's source. If that is no brush definition, just the base part
// is copied.
void BrushDefinition::deepCopy(epKernel::CloneContext& context)
{
    auto* source = dynamic_cast<BrushDefinition*>(context.getSource());
    if (source) {
        // Assigned directly and not through setGuid, so the manager is not told. The copy has the
        // same guid as its source.
        m_guid = source->m_guid;
        m_brushName = source->m_brushName;
        m_brushType = source->m_brushType;
        m_icon = source->m_icon;
        // The image is cloned, so the two definitions do not share one; if cloning gives nothing,
        // the icon image stays as it was.
        if (kr::Reference<Image> copy = brushdetail::cloneImage(context, source->m_iconImage.get()); !copy.isNull())
            setIconImage(copy);
        m_stampMode = source->m_stampMode;
        // Has to follow setIconImage, which marks the definition dirty. The stamp object is not
        // copied; updateStamp makes one when needed.
        m_dirty = false;
        // Copies the weak link alone; registering with the manager happens in setMembership.
        m_manager = source->m_manager;
    }
    Entity::deepCopy(context);
}

void BrushDefinition::txnDestroy()
{
    Entity::txnDestroy();
    m_iconImage = kr::Reference<Image>();
}

// Stores the new guid before telling the manager, which can then read it from the definition.
// Setting an equal guid does nothing.
void BrushDefinition::setGuid(const krString::CString& guid)
{
    if (m_guid == guid)
        return;
    m_guid = guid;
    if (BrushDefinitionManager* manager = getBrushDefnMgr())
        manager->guidChanged(this);
}

void BrushDefinition::setBrushDefnMgr(BrushDefinitionManager* manager)
{
    // Keeps a weak link to the manager's lifetime token, so the definition neither keeps the
    // manager alive nor is left with a dangling pointer. Null clears the link.
    m_manager = manager ? manager->lifetime() : std::weak_ptr<BrushDefinitionManager* const>();
}

// Null once the manager is gone or if none was set. The token is held just for this call, so use
// the pointer at once and do not store it.
BrushDefinitionManager* BrushDefinition::getBrushDefnMgr() const
{
    const std::shared_ptr<BrushDefinitionManager* const> manager = m_manager.lock();
    return manager ? *manager : nullptr;
}

// Ties registration with the manager to group membership: joining registers, leaving unregisters.
void BrushDefinition::setMembership(epKernel::Group* group)
{
    epKernel::Group* current = getMembership();
    if (group == current)
        return;
    // A direct move between two groups is ignored. To change groups, set null first, then the new
    // group.
    if (current && group)
        return;
    if (!group) {
        // Unregistered while the membership still stands; it is cleared right after.
        if (BrushDefinitionManager* manager = getBrushDefnMgr())
            manager->unregisterBrushDefn(this);
        Entity::setMembership(nullptr);
        return;
    }
    // An identifier of 0 means the definition has not been added to a group yet.
    if (getId() == 0) {
        // Adding gives the definition its identifier and sets the
        // membership again, which then takes the branch below.
        group->addEntity(kr::Reference<epKernel::Entity>(this), true);
        return;
    }
    // Membership is set before registering, so the manager meets a definition that already belongs
    // to its group. A group without a manager just skips the registration.
    Entity::setMembership(group);
    if (BrushDefinitionManager* manager = vectorLayerBrushDefinitionManager(group))
        manager->registerBrushDefn(this);
}

// ---- plain members -------------------------------------------------------------------

void BrushDefinition::setIconImage(kr::Reference<Image> image)
{
    // Setting the same image again neither opens a transaction step nor marks the definition
    // dirty.
    if (image.get() == m_iconImage.get())
        return;
    // Must come before the assignment, so that the undo record holds the old image.
    transact(1);
    m_iconImage = image;
    m_dirty = true;
    brushdetail::adoptImage(*this, image.get());
}

// This class keeps no stamp of its own: the setters ignore what they are given, and the getters
// answer "None" and a null image.
void BrushDefinition::setStampTexture(const krString::IString&, bool) {}

const krString::IString& BrushDefinition::getStampTexture() const { return noStampTexture(); }

void BrushDefinition::setStampImage(kr::Reference<Image>) {}

kr::Reference<Image> BrushDefinition::getStampImage() const { return kr::Reference<Image>(); }

// Null, as the base has no parameters to build from.
kr::Reference<BrushParams> BrushDefinition::generateBrushParameters(const Brush*)
{
    return kr::Reference<BrushParams>();
}

krString::CString BrushDefinition::createGuid()
{
    krOS::Uuid id;
    id.generate();
    unsigned int w[4] = {};
    id.get(w);
    char text[40];
    // Four words of eight hex digits and three dashes make 35 characters, which fit the 40 with
    // the closing zero. The words 1, 2, 3, 4 give 00000001-00000002-00000003-00000004, a grouping
    // unlike that of the catalogue's guids.
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", w[0], w[1], w[2], w[3]);
    return krString::CString(text);
}

void BrushDefinition::_io_writeBrushTypeData(epKernel::IPFWriteInterface* writer) const
{
    if (!writer)
        return;
    // Marker for the current form; the reader takes the type only after seeing this 1.
    writer->writeInt(1);
    writer->writeInt(m_brushType);
}

void BrushDefinition::_io_readBrushTypeData(epKernel::IPFReadInterface* reader, int revision)
{
    if (!reader)
        return;
    int32_t type = 0;
    // The two older revisions hold the bare number without a marker.
    if (revision == 1 || revision == 2) {
        // A stored 18 becomes 19, the custom brush, while 15 stays 15. The largest integer is left
        // alone because adding to it would overflow.
        reader->readInt(type);
        // Those documents numbered the types from 16 on one lower.
        if (type >= 16 && type < std::numeric_limits<int32_t>::max())
            ++type;
    } else {
        // Any marker but 1 gives type 0, no brush, and the number after it is not read.
        int32_t marker = 0;
        reader->readInt(marker);
        if (marker == 1)
            reader->readInt(type);
        else
            type = 0;
    }
    m_brushType = type;
}

// ---- stamps --------------------------------------------------------------------------

void BrushDefinition::setStampMode(EStampMode mode)
{
    // Returning early keeps a stamp object that still fits the mode.
    if (mode == m_stampMode)
        return;
    m_stampMode = mode;
    // The object was made for the old mode, with one channel for a shape or four for a texture, so
    // it is dropped and updateStamp makes a new one.
    m_stampObj = kr::Reference<ImagePaintObj>();
}

kr::Reference<ImagePaintObj> BrushDefinition::getStampObj() const { return m_stampObj; }

void BrushDefinition::setStampObj(kr::Reference<ImagePaintObj> source) { m_stampObj = source; }

// Sees to it that the block gets a stamp. A kept object is used as it is; otherwise the stamp
// image comes first, and the named texture is tried when there is no image with pixels.
void BrushDefinition::updateStamp(BrushParams* params, const Brush*)
{
    if (!m_stampObj.isNull()) {
        updateImagePaintObj(params, m_stampObj);
        return;
    }
    kr::Reference<Image> image = getStampImage();
    const krString::IString texture = getStampTexture();
    kr::Reference<ImagePaintObj> source;
    if (!image.isNull() && !image->getWQMImage(false).isNull()) {
        source = getImagePaintObj(image);
    } else if (!isNoStampTexture(texture)) {
        source = getImagePaintObj(texture);
        if (!source.isNull()) {
            // The texture becomes the stamp image, so the document carries
            // its pixels.
            kr::Reference<ilImage> picture = source->image(0, 0);
            // Done before the block is filled below, as updateImagePaintObj asks for the stamp
            // image again. A picture of another class casts to null and clears the stamp image.
            setStampImage(kr::TempReference<ilWQMImage>(dynamic_cast<ilWQMImage*>(picture.get())));
        }
    }
    // A null source is stored as well; the next call then finds nothing kept and tries again.
    setStampObj(source);
    updateImagePaintObj(params, source);
}

void BrushDefinition::updateImagePaintObj(BrushParams* params, kr::Reference<ImagePaintObj> source)
{
    if (!params)
        return;
    kr::Reference<Image> image = getStampImage();
    // The plain picture goes into the block whatever the mode; the mode decides about the two
    // paint objects.
    params->setStampImage(image.isNull() ? kr::TempReference<ilWQMImage>() : image->getWQMImage(false));
    // The three known modes set both objects, so a block used before does not keep a shape or
    // texture from another mode.
    switch (m_stampMode) {
    case eNoStamp:
        params->setBrushShapeObj(kr::Reference<ImagePaintObj>());
        params->setBrushTextureObj(kr::Reference<ImagePaintObj>());
        break;
    case eShape:
        params->setBrushShapeObj(source);
        params->setBrushTextureObj(kr::Reference<ImagePaintObj>());
        break;
    case eTexture:
        params->setBrushShapeObj(kr::Reference<ImagePaintObj>());
        params->setBrushTextureObj(source);
        break;
    default: break;
    }
}

kr::Reference<ImagePaintObj> BrushDefinition::getImagePaintObj(const krString::IString& textureName)
{
    if (isNoStampTexture(textureName))
        return kr::Reference<ImagePaintObj>();
    // Last argument is the channel count: one for a shape, four for a texture, as in the image
    // version below. Without a stamp mode the result is null.
    if (m_stampMode == eShape)
        return BrushResourceManager::getInstance()->getImagePaintObject(textureName, kMaxStampWidth, 1);
    if (m_stampMode == eTexture)
        return BrushResourceManager::getInstance()->getImagePaintObject(textureName, kMaxStampWidth, 4);
    return kr::Reference<ImagePaintObj>();
}

// Makes a paint object from an image in four steps: fetch the pixels, put them in a square as wide
// as the picture, scale down to the stamp width if wider, and convert the channels to suit the
// mode. Null comes back when a step has nothing to work with.
kr::Reference<ImagePaintObj> BrushDefinition::getImagePaintObj(kr::Reference<Image> image)
{
    if (image.isNull())
        return kr::Reference<ImagePaintObj>();
    kr::TempReference<ilWQMImage> raster = image->getWQMImage(false);
    if (raster.isNull())
        return kr::Reference<ImagePaintObj>();
    const ilTile b = raster->getBounds();
    int w = raster->getWidth();
    const int c = raster->getCsize();
    if (w < 1 || c < 1)
        return kr::Reference<ImagePaintObj>();
    kr::Reference<ilImage> picture;
    // A picture exactly sixteen stamp widths wide still takes the other branch.
    if (w > kMaxStampWidth * 16) {
        // Very wide pictures are brought down to the stamp width before the
        // square is made: a square of their own width would not fit memory.
        kr::TempReference<ilZTMemoryImg> whole = stampMemoryImage(b.nx, b.ny, c);
        // Reads from the picture's own origin and writes at 0, 0, so an offset in the bounds is
        // removed.
        whole->copyTile3D(0, 0, 0, b.nx, b.ny, 1, raster.get(), b.x, b.y, 0, nullptr, 1);
        // One factor for both directions keeps the proportions; the width comes out at about the
        // stamp width.
        const float f = float(kMaxStampWidth) / float(w);
        kr::Reference<ilImage> scaled(ScaleImage(kr::Reference<ilImage>(whole.get()), f).get());
        kr::TempReference<ilZTMemoryImg> square = stampMemoryImage(kMaxStampWidth, kMaxStampWidth, c);
        // The smaller of the two sizes guards against a scaled picture that is still larger than
        // the square, such as a tall one, whose remaining rows are cut off.
        const int nx = std::min(kMaxStampWidth, scaled->getWidth()), ny = std::min(kMaxStampWidth, scaled->getHeight());
        square->copyTile3D(0, 0, 0, nx, ny, 1, scaled.get(), 0, 0, 0, nullptr, 1);
        picture = kr::Reference<ilImage>(square.get());
    } else {
        kr::TempReference<ilZTMemoryImg> square = stampMemoryImage(w, w, c);
        // The part of the picture that lies in the square, at its own position. A picture of 100
        // by 60 at the origin fills 60 of 100 rows; one of 100 by 150 loses the last 50.
        const ilTile inside(b, ilTile(0, 0, 0, w, w, 1));
        if (inside.nx > 0 && inside.ny > 0)
            square->copyTile3D(inside.x, inside.y, 0, inside.nx, inside.ny, 1, raster.get(), inside.x, inside.y, 0,
                               nullptr, 1);
        picture = kr::Reference<ilImage>(square.get());
        // Narrower pictures keep their size; nothing is scaled up.
        if (w > kMaxStampWidth)
            picture = kr::Reference<ilImage>(ScaleImage(picture, float(kMaxStampWidth) / float(w)).get());
    }
    // The converters need direct access to the bytes, so a result that is not a memory image ends
    // here.
    kr::TempReference<ilZTMemoryImg> memory(dynamic_cast<ilZTMemoryImg*>(picture.get()));
    if (memory.isNull())
        return kr::Reference<ImagePaintObj>();
    switch (m_stampMode) {
    case eShape: {
        // One channel is a shape already; anything else goes through the converter.
        kr::TempReference<ilZTMemoryImg> shape = c == 1 ? memory : convertTextureToShape(memory);
        if (shape.isNull())
            return kr::Reference<ImagePaintObj>();
        return kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(shape.get())));
    }
    case eTexture: {
        kr::TempReference<ilZTMemoryImg> texture;
        // Four channels are used as they are and one channel becomes the alpha of a black texture.
        // Other counts leave the texture null.
        if (c == 4)
            texture = memory;
        else if (c == 1)
            texture = convertShapeToTexture(memory);
        if (texture.isNull())
            return kr::Reference<ImagePaintObj>();
        return kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(texture.get())));
    }
    default: return kr::Reference<ImagePaintObj>();
    }
}

// Takes the alpha of each pixel as the shape: a pixel 10, 20, 30, 200 becomes the single byte 200.
kr::TempReference<ilZTMemoryImg> BrushDefinition::convertTextureToShape(kr::TempReference<ilZTMemoryImg> picture)
{
    if (picture.isNull())
        return kr::TempReference<ilZTMemoryImg>();
    const ilTile b = picture->getBounds();
    // A depth below 1 is taken as 1, so the new image is not empty.
    kr::TempReference<ilZTMemoryImg> shape(
        new ilZTMemoryImg(ilSize(b.nx, b.ny, b.nz < 1 ? 1 : b.nz, 1), ilTypeUChar, ilOrderInterleaved));
    const int c = picture->getCsize();
    if (c == 1) {
        shape->copyTile3D(0, 0, 0, b.nx, b.ny, 1, picture.get(), 0, 0, 0, nullptr, 1);
        return shape;
    }
    // Only four-byte pixels carry an alpha to take.
    if (c != 4)
        return shape;
    const auto* from = static_cast<const uint8_t*>(picture->getDataPtr());
    auto* to = static_cast<uint8_t*>(shape->getDataPtr());
    if (!from || !to)
        return shape;
    // The smaller of bounds and image size keeps the loop within both buffers.
    const int w = std::min(b.nx, picture->getWidth()), h = std::min(b.ny, picture->getHeight());
    // Alpha is the fourth byte of a pixel, at i * 4 + 3. The index is widened before the
    // multiplication so that this step is done in size_t.
    for (int i = 0; i < w * h; ++i)
        to[i] = from[size_t(i) * 4 + 3];
    return shape;
}

// The reverse of the conversion above: a shape byte 200 becomes the pixel 0, 0, 0, 200.
kr::TempReference<ilZTMemoryImg> BrushDefinition::convertShapeToTexture(kr::TempReference<ilZTMemoryImg> picture)
{
    if (picture.isNull())
        return kr::TempReference<ilZTMemoryImg>();
    // Returns the very same image, not a copy, so writing to the result would change the argument.
    if (picture->getCsize() == 4)
        return picture;
    const int w = picture->getWidth(), h = picture->getHeight();
    if (w < 1 || h < 1 || picture->getCsize() != 1)
        return kr::TempReference<ilZTMemoryImg>();
    const auto* from = static_cast<const uint8_t*>(picture->getDataPtr());
    kr::TempReference<ilZTMemoryImg> texture = stampMemoryImage(w, h, 4);
    auto* to = static_cast<uint8_t*>(texture->getDataPtr());
    if (!from || !to)
        return kr::TempReference<ilZTMemoryImg>();
    // Colour is set to black and the coverage goes to the alpha, where convertTextureToShape finds
    // it again.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        to[i * 4] = to[i * 4 + 1] = to[i * 4 + 2] = 0;
        to[i * 4 + 3] = from[i];
    }
    return texture;
}

// Wraps a raster in a new image entity and passes it to the other overload. A null raster clears
// the stamp image.
void BrushDefinition::setStampImage(kr::TempReference<ilWQMImage> raster)
{
    kr::Reference<Image> image;
    if (!raster.isNull()) {
        const ilTile b = raster->getBounds();
        // A raster less than 2 wide or high counts as none: 1 by 64 clears the stamp just as null
        // does.
        if (b.nx >= 2 && b.ny >= 2) {
            const int c = raster->getCsize();
            // The pixels are copied and moved to the origin, so the stamp does not depend on the
            // raster it came from.
            kr::TempReference<ilZTMemoryImg> copy = stampMemoryImage(b.nx, b.ny, c);
            copy->copyTile3D(0, 0, 0, b.nx, b.ny, 1, raster.get(), b.x, b.y, 0, nullptr, 1);
            image = Image::create(nullptr, 6);
            image->setNumChannel(c);
            image->setWQMImage(kr::TempReference<ilWQMImage>(copy.get()), false);
            // No group owns the stamp image, and its pixels are marked to be saved with the
            // document.
            image->setGroupOwns(false);
            image->setNeedPersistWQMImage(true);
        }
    }
    setStampImage(image);
    // Drops the local reference while transactions are suppressed. If the setter did not keep the
    // image, as in this class, it may be destroyed right here, and that must not be recorded. Each
    // suppress needs its unsuppress.
    epKernel::TxnHelper::instance().suppress();
    image = kr::Reference<Image>();
    epKernel::TxnHelper::instance().unsuppress();
}

// ---- response curves -----------------------------------------------------------------

double BrushDefinition::bezierInterpolate(double x, const double range[2], const double c[3])
{
    // Values outside the range count as its nearest end, so the parameter t stays between 0 and 1.
    x = std::max(x, range[0]);
    x = std::min(x, range[1]);
    const double t = rangeParameter(x, range);
    // Quadratic Bezier curve: it meets c[0] and c[2] at the ends but is only pulled towards c[1].
    // For range 0 to 100, x 50 and controls 1, 6, 12, t is 0.5 and the result 0.25 + 3 + 3 = 6.25;
    // x 120 gives 12.
    return (1 - t) * (1 - t) * c[0] + 2 * t * (1 - t) * c[1] + t * t * c[2];
}

// Position of x in the range as a fraction: 25 in 0 to 100 is 0.25. There is no clamping here;
// bezierInterpolate does that beforehand.
double BrushDefinition::rangeParameter(double x, const double range[2])
{
    const double width = range[1] - range[0];
    // An empty or reversed range gives 0 and avoids a division by zero; the curve then yields its
    // first control value.
    return width > 0 ? (x - range[0]) / width : 0.0;
}

// Parabola through three points, which unlike the Bezier curve meets all of them. The three x
// values must differ, since their differences are divisors, and x is not clamped. Through (0, 0),
// (1, 1) and (2, 4), x 3 gives 0 - 3 + 12 = 9.
double BrushDefinition::lagrangeInterpolate(double x, double x0, double x1, double x2, double y0, double y1, double y2)
{
    return y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
           y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
}

}  // namespace epIllustration
