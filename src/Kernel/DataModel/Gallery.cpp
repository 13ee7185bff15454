#include "Kernel/DataModel/Gallery.h"

#include <algorithm>

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epKernel {

namespace {

kr::Reference<EntityType>& galleryGroupType()
{
    static kr::Reference<EntityType> t;
    return t;
}

kr::Reference<EntityType>& presetGalleryType()
{
    static kr::Reference<EntityType> t;
    return t;
}

kr::Reference<EntityType>& presetType()
{
    static kr::Reference<EntityType> t;
    return t;
}

const int kGalleryMemberFlags = kMemberPersistent | kMemberTransacted;

}  // namespace

// The stored vectors: a sub-packet with the count, then each element.
class GalleryMemberAccess {
public:
    class OrderListDesc : public MemberDescBase {
    public:
        OrderListDesc()
            : MemberDescBase("m_galleryOrderList", TypeRegistry::get()->getType("Vector<Int64>"), 0,
                             kGalleryMemberFlags),
              m_element(TypeRegistry::get()->getType("Int64"))
        {
        }
        void writeData(IPFWriteInterface* writer, Entity* entity) override
        {
            auto* group = dynamic_cast<GalleryGroup*>(entity);
            if (!writer || !group)
                return;
            startSubPacket(writer);
            writeSize(writer, static_cast<int>(group->m_galleryOrderList.size()));
            for (uint64_t id : group->m_galleryOrderList) {
                const int64_t stored = static_cast<int64_t>(id);
                writer->writeData(&stored, m_element, pfKindInt64);
            }
            endSubPacket(writer);
        }
        void readData(IPFReadInterface* reader, Entity* entity) override
        {
            auto* group = dynamic_cast<GalleryGroup*>(entity);
            if (!reader || !group)
                return;
            startSubPacket(reader);
            int n = 0;
            readSize(reader, n);
            for (int i = 0; i < n && reader->good(); ++i) {
                int64_t stored = 0;
                reader->readData(&stored, m_element, pfKindInt64);
                if (reader->good())
                    group->_io_pushId(static_cast<uint64_t>(stored));
            }
            endSubPacket(reader);
        }
        using MemberDescBase::readData;

    private:
        const Type* m_element;
    };

    class PresetListDesc : public MemberDescBase {
    public:
        PresetListDesc(const Type* presetType)
            : MemberDescBase("m_presets", presetType, 0, kGalleryMemberFlags)
        {
            m_realTypeId = pfKindReference;
        }
        void writeData(IPFWriteInterface* writer, Entity* entity) override
        {
            auto* gallery = dynamic_cast<PresetGallery*>(entity);
            if (!writer || !gallery)
                return;
            startSubPacket(writer);
            writeSize(writer, static_cast<int>(gallery->m_presets.size()));
            for (const kr::Reference<Preset>& preset : gallery->m_presets) {
                const void* object = static_cast<const Entity*>(preset.get());
                writer->writeData(&object, m_type, pfKindReference);
            }
            endSubPacket(writer);
        }
        // Each preset's packet precedes its reference (the writer writes it
        // on first reference); anything else is bad data. A preset of a type
        // this program cannot make is left out, the rest of the gallery kept.
        void readData(IPFReadInterface* reader, Entity* entity) override
        {
            auto* gallery = dynamic_cast<PresetGallery*>(entity);
            auto* binary = dynamic_cast<PFBinReadInterface*>(reader);
            if (!binary || !gallery)
                return;
            startSubPacket(reader);
            int n = 0;
            readSize(reader, n);
            for (int i = 0; i < n && reader->good(); ++i) {
                uint64_t id = 0;
                if (!reader->readUInt64(id) || id == 0)
                    continue;
                void* object = nullptr;
                if (!binary->readListedReference(object))
                    break;
                if (auto* preset = dynamic_cast<Preset*>(static_cast<Entity*>(object)))
                    gallery->_io_pushPreset(preset);
            }
            endSubPacket(reader);
        }
        using MemberDescBase::readData;
    };
};

// ---- gallery group -----------------------------------------------------------------------

GalleryGroup::GalleryGroup()
{
    setGalleryGroup(true);
    setTransactable(false);
}

GalleryGroup::GalleryGroup(IPFContext& context) : Group(context)
{
    setGalleryGroup(true);
    setTransactable(false);
}

GalleryGroup::~GalleryGroup() = default;

bool GalleryGroup::registerType(AddIn* addIn)
{
    static SummaryCreator<GalleryGroup>* creator = new SummaryCreator<GalleryGroup>();
    kr::Reference<EntityType> made(GroupType::create("GalleryGroup", addIn, "Group", creator).get());
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    if (!registered && !galleryGroupType().isNull())
        return false;
    galleryGroupType() = made;
    MemberDescHelper::registerEntitySchema(1, eSchemaVersion2, eSchemaWritten, made.get(), true);
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion8, eSchemaWritten, made.get(), false);
    r2->addMember(new GalleryMemberAccess::OrderListDesc());
    return registered;
}

EntityType* GalleryGroup::type()
{
    return galleryGroupType().get();
}

const EntityType& GalleryGroup::getType() const
{
    return galleryGroupType().isNull() ? Group::getType() : *galleryGroupType();
}

kr::Reference<GalleryGroup> GalleryGroup::create(Document* document, int flags)
{
    if (document && (!type() || !document->isAllowed(*type())))
        return kr::Reference<GalleryGroup>();
    kr::Reference<GalleryGroup> g(new GalleryGroup());
    if (document) {
        g->setIsRootGroup(true);
        document->addEntity(kr::Reference<Entity>(g.get()), true);
    }
    g->setTransactable((flags & 2) != 0);
    g->notifyEntityCreated();
    return g;
}

kr::Reference<Entity> GalleryGroup::createEntity(Group* owner, int flags)
{
    Document* document = owner ? owner->getGroupDocument() : nullptr;
    if (owner && !document)
        return kr::Reference<Entity>();
    return kr::Reference<Entity>(create(document, flags).get());
}

bool GalleryGroup::addEntity(kr::Reference<Entity> entity, bool addToRoots)
{
    const bool added = addEntitySilent(entity, addToRoots);
    setDirtyPersistence(true, false);
    return added;
}

bool GalleryGroup::removeEntity(Entity* entity)
{
    const bool removed = removeEntitySilent(entity);
    if (removed)
        setDirtyPersistence(true, false);
    return removed;
}

PresetGallery* GalleryGroup::getGallery(const uint64_t& id) const
{
    kr::vector<Entity*> owned;
    getAllEntities(owned);
    for (Entity* e : owned)
        if (e && e->getId() == id)
            if (auto* gallery = dynamic_cast<PresetGallery*>(e))
                return gallery;
    return nullptr;
}

PresetGallery* GalleryGroup::getGalleryAtIndex(int index) const
{
    if (index < 0 || index >= m_galleryOrderList.size())
        return nullptr;
    return getGallery(m_galleryOrderList[index]);
}

int GalleryGroup::getPresetGalleries(kr::vector<PresetGallery*>& out) const
{
    out.clear();
    kr::vector<Entity*> owned;
    getAllEntities(owned);
    for (Entity* e : owned)
        if (auto* gallery = dynamic_cast<PresetGallery*>(e))
            out.push_back(gallery);
    return static_cast<int>(out.size());
}

bool GalleryGroup::addGallery(kr::Reference<PresetGallery> gallery)
{
    if (gallery.isNull())
        return false;
    // The group numbers a gallery that has no identifier yet.
    if (!addEntity(kr::Reference<Entity>(gallery.get()), true))
        return false;
    m_galleryOrderList.push_back(gallery->getId());
    return true;
}

bool GalleryGroup::removeGallery(const uint64_t& id)
{
    PresetGallery* gallery = getGallery(id);
    if (!gallery || !removeEntity(gallery))
        return false;
    eraseFromOrder(id);
    return true;
}

bool GalleryGroup::removeGallery(kr::Reference<PresetGallery> gallery)
{
    if (gallery.isNull())
        return false;
    const uint64_t id = gallery->getId();
    if (!removeEntity(gallery.get()))
        return false;
    eraseFromOrder(id);
    return true;
}

void GalleryGroup::eraseFromOrder(uint64_t id)
{
    auto it = std::find(m_galleryOrderList.begin(), m_galleryOrderList.end(), id);
    if (it != m_galleryOrderList.end())
        m_galleryOrderList.erase(it);
}

bool GalleryGroup::moveGallery(int from, int to)
{
    if (from < 0 || from >= m_galleryOrderList.size())
        return false;
    const uint64_t id = m_galleryOrderList[from];
    m_galleryOrderList.erase(m_galleryOrderList.begin() + from);
    if (to >= 0 && to < m_galleryOrderList.size())
        m_galleryOrderList.insert(m_galleryOrderList.begin() + to, id);
    else
        m_galleryOrderList.push_back(id);
    setDirtyPersistence(true, false);
    return true;
}

void GalleryGroup::postRestore()
{
    Group::postRestore();
    kr::vector<PresetGallery*> galleries;
    getPresetGalleries(galleries);
    for (PresetGallery* gallery : galleries)
        gallery->doPostRestore();
    // Files written before the order was stored show the member order.
    if (m_galleryOrderList.empty())
        for (PresetGallery* gallery : galleries)
            m_galleryOrderList.push_back(gallery->getId());
}

// ---- a document's gallery group ------------------------------------------------------------

GalleryGroup* Document::getGalleryGroupIfAny() const
{
    return dynamic_cast<GalleryGroup*>(m_galleryGroup);
}

GalleryGroup* Document::getGalleryGroup()
{
    if (GalleryGroup* existing = getGalleryGroupIfAny())
        return existing;
    // The document's root entities hold it.
    kr::Reference<GalleryGroup> made = GalleryGroup::create(this, 4);
    m_galleryGroup = made.get();
    return made.get();
}

// ---- preset gallery ----------------------------------------------------------------------

PresetGallery::PresetGallery(EGalleryType kind) : m_galleryType(kind), m_index(-1)
{
    setTransactable(false);
}

PresetGallery::PresetGallery(IPFContext& context) : Entity(context), m_galleryType(1), m_index(-1)
{
    setTransactable(false);
}

PresetGallery::~PresetGallery() = default;

bool PresetGallery::registerType(AddIn* addIn)
{
    static Creator<PresetGallery>* creator = new Creator<PresetGallery>();
    kr::Reference<EntityType> made = EntityType::create("PresetGallery", addIn, "Entity", creator);
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    if (!registered && !presetGalleryType().isNull())
        return false;
    presetGalleryType() = made;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion2, eSchemaWritten, made.get(), true);
    r1->addExplicitMemDesc("m_galleryType", "Int", static_cast<int64_t>(offsetof(PresetGallery, m_galleryType)), -1,
                           kGalleryMemberFlags);
    r1->addMember(new GalleryMemberAccess::PresetListDesc(TypeRegistry::get()->getType("Preset")));
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion8, eSchemaWritten, made.get(), false);
    r2->addExplicitMemDesc("m_userDisplayName", "CString",
                           static_cast<int64_t>(offsetof(PresetGallery, m_userDisplayName)), -1,
                           kGalleryMemberFlags);
#pragma GCC diagnostic pop
    return registered;
}

EntityType* PresetGallery::type()
{
    return presetGalleryType().get();
}

const EntityType& PresetGallery::getType() const
{
    return presetGalleryType().isNull() ? Entity::getType() : *presetGalleryType();
}

kr::Reference<PresetGallery> PresetGallery::create(Group* owner, EGalleryType kind, int flags)
{
    if (owner && (!type() || !owner->isAllowed(*type())))
        return kr::Reference<PresetGallery>();
    kr::Reference<PresetGallery> gallery(new PresetGallery(kind));
    if (auto* galleries = dynamic_cast<GalleryGroup*>(owner))
        galleries->addGallery(gallery);
    gallery->setTransactable((flags & 2) != 0);
    gallery->notifyEntityCreated();
    return gallery;
}

kr::Reference<Entity> PresetGallery::createEntity(Group* owner, int flags)
{
    return kr::Reference<Entity>(create(owner, 1, flags).get());
}

void PresetGallery::markOwnerDirty()
{
    if (Group* owner = getMembership())
        owner->setDirtyPersistence(true, false);
}

void PresetGallery::setGalleryType(EGalleryType kind)
{
    m_galleryType = kind;
    markOwnerDirty();
}

void PresetGallery::setUserDisplayName(const krString::CString& name)
{
    m_userDisplayName = name;
    markOwnerDirty();
}

kr::Reference<Preset> PresetGallery::getPreset(int index) const
{
    if (m_presets.empty())
        return kr::Reference<Preset>();
    if (index >= 0 && index < m_presets.size())
        return m_presets[index];
    return m_presets.back();
}

void PresetGallery::setIndex(int index)
{
    m_index = index >= -1 && index < getNumberOfPresets() ? index : -1;
}

int PresetGallery::getIndex()
{
    if (m_index < -1 || m_index >= getNumberOfPresets())
        m_index = -1;
    return m_index;
}

krString::IString PresetGallery::getDisplayLabel()
{
    return getDisplayName();
}

bool PresetGallery::insertPreset(kr::Reference<Preset> preset)
{
    if (preset.isNull() || findPreset(preset) != m_presets.end())
        return false;
    const int at = getIndex();
    if (at < 0)
        m_presets.push_back(preset);
    else
        m_presets.insert(m_presets.begin() + at, preset);
    markOwnerDirty();
    preset->setGalleryId(getId());
    return true;
}

bool PresetGallery::erasePresetAt(size_t position)
{
    kr::Reference<Preset> removed = m_presets[position];
    m_presets.erase(m_presets.begin() + position);
    if (Group* owner = getMembership()) {
        owner->removeEntity(removed.get());
        owner->setDirtyPersistence(true, false);
    }
    return true;
}

bool PresetGallery::removePreset()
{
    if (m_presets.empty())
        return false;
    const int at = getIndex();
    if (at < 0)
        return erasePresetAt(m_presets.size() - 1);
    m_index = at - 1;
    return erasePresetAt(static_cast<size_t>(at));
}

bool PresetGallery::removePreset(kr::Reference<Preset> preset)
{
    auto it = findPreset(preset);
    if (preset.isNull() || it == m_presets.end())
        return false;
    m_index = -1;
    return erasePresetAt(static_cast<size_t>(it - m_presets.begin()));
}

bool PresetGallery::removePreset(uint64_t id)
{
    const int at = findPreset(id);
    if (at < 0)
        return false;
    m_index = -1;
    return erasePresetAt(static_cast<size_t>(at));
}

bool PresetGallery::replacePreset(kr::Reference<Preset> preset)
{
    if (m_presets.empty())
        return false;
    const int current = getIndex();
    const size_t at = current < 0 ? m_presets.size() - 1 : static_cast<size_t>(current);
    kr::Reference<Preset> replaced = m_presets[at];
    m_presets[at] = preset;
    if (Group* owner = getMembership()) {
        if (replaced.get() != preset.get())
            owner->removeEntity(replaced.get());
        owner->setDirtyPersistence(true, false);
    }
    return true;
}

bool PresetGallery::updatePreset(kr::Reference<Preset>)
{
    return false;
}

int PresetGallery::findPreset(uint64_t id)
{
    for (int i = 0; i < m_presets.size(); ++i)
        if (!m_presets[i].isNull() && m_presets[i]->getId() == id)
            return i;
    return -1;
}

kr::vector<kr::Reference<Preset>>::iterator PresetGallery::findPreset(kr::Reference<Preset> preset)
{
    return std::find_if(m_presets.begin(), m_presets.end(),
                        [&](const kr::Reference<Preset>& p) { return p.get() == preset.get(); });
}

void PresetGallery::removeAllPresets()
{
    m_presets.clear();
}

void PresetGallery::doPostRestore()
{
    for (kr::Reference<Preset>& preset : m_presets)
        if (!preset.isNull() && preset->getGalleryId() == 0)
            preset->setGalleryId(getId());
}

void PresetGallery::_io_pushPreset(Preset* preset)
{
    m_presets.push_back(kr::Reference<Preset>(preset));
}

// ---- preset ------------------------------------------------------------------------------

Preset::Preset()
{
    m_creationId.generate();
    m_revisionId = m_creationId;
    setTransactable(false);
}

Preset::Preset(IPFContext& context) : Entity(context)
{
    setTransactable(false);
}

Preset::~Preset() = default;

bool Preset::registerType(AddIn* addIn)
{
    kr::Reference<EntityType> made = EntityType::create("Preset", addIn, "Entity", nullptr);
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    if (!registered && !presetType().isNull())
        return false;
    presetType() = made;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion2, eSchemaWritten, made.get(), true);
    r1->addExplicitMemDesc("m_creationId", "krOS::Uuid", static_cast<int64_t>(offsetof(Preset, m_creationId)), -1,
                           kGalleryMemberFlags);
    r1->addExplicitMemDesc("m_revisionId", "krOS::Uuid", static_cast<int64_t>(offsetof(Preset, m_revisionId)), -1,
                           kGalleryMemberFlags);
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion8, eSchemaWritten, made.get(), false);
    r2->addExplicitMemDesc("m_galleryId", "UInt64", static_cast<int64_t>(offsetof(Preset, m_galleryId)), -1,
                           kGalleryMemberFlags);
#pragma GCC diagnostic pop
    return registered;
}

EntityType* Preset::type()
{
    return presetType().get();
}

const EntityType& Preset::getType() const
{
    return presetType().isNull() ? Entity::getType() : *presetType();
}

bool Preset::isTheSame(Preset* other) const
{
    return other && m_creationId.compare(other->m_creationId) == 0 && m_revisionId.compare(other->m_revisionId) == 0;
}

bool Preset::fromSameBase(Preset* other) const
{
    return other && m_creationId.compare(other->m_creationId) == 0;
}

void Preset::deepCopy(CloneContext& context)
{
    Entity::deepCopy(context);
    if (auto* source = dynamic_cast<Preset*>(context.getSource())) {
        m_creationId = source->m_creationId;
        m_revisionId = source->m_revisionId;
    }
}

}  // namespace epKernel
