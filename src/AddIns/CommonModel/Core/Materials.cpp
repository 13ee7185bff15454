/*
 * Registers two material entity types and keeps one manager per process, which creates materials
 * in its current group, lists them and signals additions and removals. getInstance makes the
 * manager on first use and takes a reference that processShutdown gives back, so getInstance's
 * pointer is borrowed.
 */
#include "AddIns/CommonModel/Core/Materials.h"

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/Support/OSInfo.h"

namespace epCommonModel {

MaterialEntity::MaterialEntity() = default;

MaterialEntity::~MaterialEntity() = default;

bool MaterialEntity::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<MaterialEntity, false>(addIn, CMType::MaterialEntity))
        return false;
    cmSchema<MaterialEntity>(0, 2, true);
    return true;
}

CM_DEFINE_TYPE(MaterialEntity, ModelEntity::type())

BasicMaterialEntity::BasicMaterialEntity() = default;

BasicMaterialEntity::~BasicMaterialEntity() = default;

bool BasicMaterialEntity::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<BasicMaterialEntity, false>(addIn, CMType::BasicMaterialEntity))
        return false;
    cmSchema<BasicMaterialEntity>(0, 2, true);
    return true;
}

CM_DEFINE_TYPE(BasicMaterialEntity, MaterialEntity::type())
CM_DEFINE_CREATE_ENTITY(BasicMaterialEntity)

kr::Reference<BasicMaterialEntity> BasicMaterialEntity::create(epKernel::Group* group, int flags)
{
    return cmCreate<BasicMaterialEntity>(group, flags);
}

// ---- MaterialManager --------------------------------------------------------------------

namespace {

MaterialManager*& materialManagerSlot()
{
    static MaterialManager* slot = nullptr;
    return slot;
}

}  // namespace

MaterialManager::MaterialManager()
{
    // Set before connecting, so the client knows its manager by the time a notice can arrive.
    m_client.owner = this;
    epSupport::getProcessShutdownSignal().connect(&m_client, &ShutdownClient::onShutdown);
}

MaterialManager::~MaterialManager()
{
    // Another manager's destruction must not empty the slot of the registered one.
    if (materialManagerSlot() == this)
        materialManagerSlot() = nullptr;
}

MaterialManager* MaterialManager::getInstance()
{
    MaterialManager*& slot = materialManagerSlot();
    if (!slot) {
        slot = new MaterialManager();
        // The process's own reference, dropped at the shutdown notice.
        slot->ref();
    }
    return slot;
}

void MaterialManager::processShutdown(bool forced)
{
    // A forced shutdown leaves the manager as it is, and so does a call on one that is not in the
    // slot.
    if (forced || materialManagerSlot() != this)
        return;
    // Slot and owner are cleared first because unref may destroy this object; no member may be
    // touched after it.
    materialManagerSlot() = nullptr;
    m_client.owner = nullptr;
    unref();
}

void MaterialManager::addMaterial()
{
    epDC::DCGroup* group = m_group.getEntity();
    if (!group)
        return;
    kr::Reference<BasicMaterialEntity> made = BasicMaterialEntity::create(group, 6);
    // When no material was made, the list and active index stay unchanged and no signal goes out.
    if (made.isNull())
        return;
    m_materials.emplace_back(made.get());
    m_added.emit();
    m_active = numMaterials() - 1;
}

void MaterialManager::removeMaterial()
{
    if (m_active < 0 || m_active >= numMaterials())
        return;
    // Later materials move down one place: removing index 1 of three turns index 2 into 1.
    m_materials.erase(m_materials.begin() + m_active);
    m_removed.emit();
}

MaterialEntity* MaterialManager::getMaterial(int i) const
{
    if (i < 0 || i >= numMaterials())
        return nullptr;
    return m_materials[static_cast<size_t>(i)].get();
}

}  // namespace epCommonModel
