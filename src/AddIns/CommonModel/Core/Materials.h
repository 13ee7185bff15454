// Materials of the scene: the material entity base, its one concrete
// kind, and the process-wide list of materials with an active entry.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "Base/Utility/Signal.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class CURVEWRIGHT_API MaterialEntity : public ModelEntity {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

protected:
    MaterialEntity();
    ~MaterialEntity() override;
};

class CURVEWRIGHT_API BasicMaterialEntity : public MaterialEntity {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<BasicMaterialEntity> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    BasicMaterialEntity();

protected:
    ~BasicMaterialEntity() override;
};

class CURVEWRIGHT_API MaterialManager : public epSupport::ReferenceCount {
public:
    static MaterialManager* getInstance();

    void setGroup(const epKernel::EntityOccurrence<epDC::DCGroup>& group) { m_group = group; }
    // A new material in the group, appended and made active; nothing
    // without a group that takes it.
    void addMaterial();
    // Takes the active entry out of the list; the index stays.
    void removeMaterial();
    MaterialEntity* getMaterial(int i) const;
    MaterialEntity* getActiveMaterial() const { return getMaterial(m_active); }
    void setActiveMaterial(int i) { m_active = i; }
    int numMaterials() const { return static_cast<int>(m_materials.size()); }
    void modifiedMaterial() { m_modified.emit(); }

    krRTB::SignalVoid& materialAddedSignal() { return m_added; }
    krRTB::SignalVoid& materialRemovedSignal() { return m_removed; }
    krRTB::SignalVoid& materialModifiedSignal() { return m_modified; }

protected:
    MaterialManager();
    ~MaterialManager() override;

private:
    struct ShutdownClient : krRTB::SignalClient {
        MaterialManager* owner = nullptr;
        void onShutdown(bool forced)
        {
            if (owner)
                owner->processShutdown(forced);
        }
    };
    void processShutdown(bool forced);

    krRTB::SignalVoid m_added;
    krRTB::SignalVoid m_removed;
    krRTB::SignalVoid m_modified;
    ShutdownClient m_client;
    // The group owns the entities; an entity it deletes reads as null here.
    std::vector<epSupport::WeakReference<MaterialEntity>> m_materials;
    int m_active = -1;
    epKernel::EntityOccurrence<epDC::DCGroup> m_group;
};

}  // namespace epCommonModel
