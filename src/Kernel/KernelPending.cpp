// Functions of later kernel parts that the built parts already call. Each
// answers its documented failure value (null, false, 0, nothing) until the
// part that specifies it moves it out; this file only shrinks.
#include "Kernel/KernelPending.h"

#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epKernel {

// ---- type registrations of later classes: nothing registered --------------
namespace pending {
bool registerDocumentRevisionType(AddIn*) { return false; }
bool registerThumbnailType(AddIn*) { return false; }
bool registerPFProxyType(AddIn*) { return false; }
bool registerEntityKeyNodeType(AddIn*) { return false; }
bool registerInstanceKeyNodeType(AddIn*) { return false; }
bool registerXGroupBaseType(AddIn*) { return false; }
bool registerInstanceType(AddIn*) { return false; }
bool registerGroupType(AddIn*) { return false; }
bool registerGalleryGroupType(AddIn*) { return false; }
bool registerDocumentType(AddIn*) { return false; }
bool registerPresetType(AddIn*) { return false; }
bool registerPresetGalleryType(AddIn*) { return false; }
}  // namespace pending

// ---- group name tables: nothing registered -----------------------------------
bool Group::nameEntity(Entity*, EntityKey&, const krString::DynamicIString&) { return false; }
bool Group::renameEntity(Entity*, EntityKey&, const krString::DynamicIString&, int) { return false; }
int Group::getEntities(EntityKeyName&, kr::vector<Entity*>& entities) const
{
    entities.clear();
    return 0;
}
Entity* Group::getEntity(EntityKeyName&) const { return nullptr; }
void Group::removeMember(Entity*) {}
void Group::addMember(Entity*, bool) {}
Group* Document::getDefaultGroup() const { return nullptr; }

// ---- groups and documents: no tables yet -----------------------------------
Document* Group::getGroupDocument() const { return nullptr; }
bool Group::addEntity(kr::Reference<Entity>, bool) { return false; }
bool Group::removeEntity(Entity*) { return false; }
void Group::onEntityModified(const Entity*, EntityModification&) {}
void Group::onEntityAdded(Entity*) {}
void Group::entityIdChanged(const uint64_t&, const uint64_t&) {}
uint64_t Document::getNewEntityId() { return 0; }

int Group::getLoadStatus() const { return 3; }
bool Group::isAllowed(const EntityType*) const { return false; }
void Document::setNeedSave(bool) {}

// ---- operation contexts: no operation is ever active ---------------------------
OperationContext::~OperationContext() = default;
OccurrenceRoot* OperationContext::getOccurrenceRoot() const { return nullptr; }
bool OperationContext::isActive() const { return false; }
bool OperationContext::isTransacting() const { return false; }
bool OperationContext::end(bool, bool, bool) { return false; }
bool OperationContext::undo() { return false; }
bool OperationContext::redo() { return false; }
void OperationContext::setHasEffectiveOperation(bool, bool) {}
bool OperationContext::doesHaveEffectiveOperation() const { return false; }
OperationContext* OperationManager::getActiveOperation() const { return nullptr; }
bool OperationManager::needRestartTransaction() const { return false; }

// ---- application: no group updates yet ------------------------------------------
void Application::updateOccurrence(OccurrenceRoot*) {}
Document* Application::getDocument(const DocumentId&) const { return nullptr; }
krString::IString Document::getFilename() const { return krString::IString(); }

// ---- document files: nothing read, nothing recorded ------------------------
IPFReaderContext::~IPFReaderContext() = default;
Group* IPFReaderContext::getGroup() const { return nullptr; }
void IPFReaderContext::setGroup(Group*) {}
void IPFReaderContext::setStatus(int) {}
void IPFReaderContext::pushErr(const kr::Reference<epSupport::ReferenceCount>&) {}
IPFWriterContext::~IPFWriterContext() = default;
void IPFWriterContext::setGroup(Group*) {}
void ioState::lock(Entity*) {}
void ioState::unlock() {}
void IPFPrintf(const char*, ...) {}

}  // namespace epKernel

namespace epKernel {

// ---- cloning: no copy under way ------------------------------------------------
CloneContext::CloneContext() = default;
CloneContext::~CloneContext() = default;
Entity* CloneContext::getSource() const { return nullptr; }
Entity* CloneContext::getCloneOwner() const { return nullptr; }
Document* CloneContext::getCloneDocument() const { return nullptr; }
Group* CloneContext::getGroup() const { return nullptr; }
bool CloneContext::isCloneGroupKey() const { return false; }
bool CloneContext::isCloneNonGroupEntityKey() const { return false; }
bool CloneContext::isCloneVariant() const { return false; }
bool CloneContext::isDuplicateGroup() const { return false; }
bool CloneContext::isCloneGroup() const { return false; }
bool CloneContext::isCloneInstance() const { return false; }
bool CloneContext::isCloneEntity() const { return false; }
void CloneContext::pushClonedEntity(uint64_t, Entity*) {}
bool CloneContext::hasEntry(uint64_t) const { return false; }
void CloneContext::setEntryId(uint64_t, uint64_t) {}
void CloneContext::addEntryUsage(uint64_t, const void*) {}
void CloneContext::resolveEntries() {}
uint64_t CloneContext::getSrcEntityId() const { return 0; }
uint64_t CloneContext::getDstEntityId() const { return 0; }
Document* CloneContext::getTempDocument() const { return nullptr; }
Document* CloneContext::getDocument() const { return nullptr; }

// ---- group tables used by cloning ------------------------------------------------
void Group::onInstanceAdded(Entity*) {}
void Group::onEntityCloned(CloneContext&, Entity*) {}
bool Group::addEntitySilent(kr::Reference<Entity>, bool) { return false; }
bool Group::addMemberByNameKey(EntityKeyName&, Entity*) { return false; }
void Group::remap(Entity*, Entity*, bool) {}
int Group::getAllInstances(kr::vector<Instance*>&) const { return 0; }
int Group::getAllInstancedBy(kr::vector<Instance*>&) const { return 0; }
bool Group::isRootGroup() const { return false; }
bool Group::isComponent() const { return false; }
Group* Instance::getGroupIfBound() const { return nullptr; }

}  // namespace epKernel
