// Presets and the galleries that hold them: a document's gallery group keeps
// its preset galleries in display order, each gallery an ordered list of
// presets of one kind. None of it is recorded for undo; changes mark the
// gallery group as unsaved.
#pragma once

#include <cstdint>

#include "Base/OS/SysInfo.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"

namespace epKernel {

class AddIn;
class Preset;
class PresetGallery;
class GalleryMemberAccess;

// Gallery kinds belong to the libraries that make galleries.
using EGalleryType = int;

class DOCFRAME_API GalleryGroup : public Group {
public:
    // Null when the document refuses gallery groups; otherwise a root-marked
    // member of it (kept out of its root list), transactable with bit 1.
    static kr::Reference<GalleryGroup> create(Document* document, int flags);
    static kr::Reference<Entity> createEntity(Group* owner, int flags);
    static EntityType* type();
    static bool registerType(AddIn* addIn);
    const EntityType& getType() const override;

    PresetGallery* getGallery(const uint64_t& id) const;
    bool hasGallery(const uint64_t& id) const { return getGallery(id) != nullptr; }
    // By display position; null outside the order list.
    PresetGallery* getGalleryAtIndex(int index) const;
    // The galleries among the root entities, in member order; their number.
    int getPresetGalleries(kr::vector<PresetGallery*>& out) const;
    bool addGallery(kr::Reference<PresetGallery> gallery);
    bool removeGallery(const uint64_t& id);
    bool removeGallery(kr::Reference<PresetGallery> gallery);
    bool moveGallery(int from, int to);
    const kr::vector<uint64_t>& getGalleryOrderList() const { return m_galleryOrderList; }

    bool isAllowed(const EntityType&) const override { return true; }
    bool addEntity(kr::Reference<Entity> entity, bool addToRoots) override;
    bool removeEntity(Entity* entity) override;
    void postRestore() override;

protected:
    friend class SummaryCreator<GalleryGroup>;
    friend class GalleryMemberAccess;
    GalleryGroup();
    explicit GalleryGroup(IPFContext& context);
    ~GalleryGroup() override;

private:
    void _io_pushId(const uint64_t& id) { m_galleryOrderList.push_back(id); }
    // The first order entry of the identifier, when there is one.
    void eraseFromOrder(uint64_t id);
    kr::vector<uint64_t> m_galleryOrderList;
};

class DOCFRAME_API PresetGallery : public Entity {
public:
    // Null when the owner refuses galleries; a gallery group owner adds it
    // to its galleries, another owner gets nothing.
    static kr::Reference<PresetGallery> create(Group* owner, EGalleryType kind, int flags);
    static kr::Reference<Entity> createEntity(Group* owner, int flags);
    static EntityType* type();
    static bool registerType(AddIn* addIn);
    const EntityType& getType() const override;

    EGalleryType getGalleryType() const { return m_galleryType; }
    void setGalleryType(EGalleryType kind);
    krString::CString getUserDisplayName() const { return m_userDisplayName; }
    void setUserDisplayName(const krString::CString& name);

    const kr::vector<kr::Reference<Preset>>& getPresets() const { return m_presets; }
    kr::vector<kr::Reference<Preset>>& getPresets() { return m_presets; }
    int getNumberOfPresets() const { return static_cast<int>(m_presets.size()); }
    // Any index outside the list gives the last preset; none when empty.
    kr::Reference<Preset> getPreset(int index) const;
    // -1 for none; anything outside -1 .. presets - 1 becomes -1.
    void setIndex(int index);
    int getIndex();

    virtual krString::IString getDisplayLabel();
    virtual bool insertPreset(kr::Reference<Preset> preset);
    virtual bool removePreset(uint64_t id);
    virtual bool removePreset(kr::Reference<Preset> preset);
    // The current preset, or the last one when none is current.
    virtual bool removePreset();
    virtual bool replacePreset(kr::Reference<Preset> preset);
    virtual bool updatePreset(kr::Reference<Preset> preset);
    virtual int findPreset(uint64_t id);
    virtual kr::vector<kr::Reference<Preset>>::iterator findPreset(kr::Reference<Preset> preset);
    // Empties the list only: the presets stay members of the group.
    virtual void removeAllPresets();

    // After a load: presets that came without a gallery take this one.
    void doPostRestore();

protected:
    friend class Creator<PresetGallery>;
    friend class GalleryMemberAccess;
    explicit PresetGallery(EGalleryType kind = 1);
    explicit PresetGallery(IPFContext& context);
    ~PresetGallery() override;

private:
    void _io_pushPreset(Preset* preset);
    void markOwnerDirty();
    bool erasePresetAt(size_t position);

    int32_t m_galleryType;
    kr::vector<kr::Reference<Preset>> m_presets;
    krString::CString m_userDisplayName;
    int32_t m_index;
};

class DOCFRAME_API Preset : public Entity {
public:
    static EntityType* type();
    static bool registerType(AddIn* addIn);
    const EntityType& getType() const override;

    const krOS::Uuid& getCreationGUID() const { return m_creationId; }
    const krOS::Uuid& getRevisionGUID() const { return m_revisionId; }
    void updateRevisionGUID(const krOS::Uuid& id) { m_revisionId = id; }
    // Both identities equal.
    bool isTheSame(Preset* other) const;
    // Made from one another: the creation identities equal.
    bool fromSameBase(Preset* other) const;
    void setGalleryId(const uint64_t& id) { m_galleryId = id; }
    uint64_t getGalleryId() const { return m_galleryId; }
    // Copies keep both identities; the gallery stays 0.
    void deepCopy(CloneContext& context) override;

    virtual const krString::CString& getPresetType() const = 0;
    virtual void removeFromGallery() = 0;

protected:
    friend class GalleryMemberAccess;
    // A new preset: a fresh creation identity, the revision the same.
    Preset();
    // Nil identities until the stored members are read.
    explicit Preset(IPFContext& context);
    ~Preset() override;

private:
    krOS::Uuid m_creationId;
    krOS::Uuid m_revisionId;
    uint64_t m_galleryId = 0;
};

}  // namespace epKernel
