// The process-wide root of the kernel: the add-in registry, the document
// group that holds every open document, the roots of the open views, the
// update lock and the propagation of group changes up the instance levels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class DocumentGroup;
class DocumentId;
class Entity;
class GalleryGroup;
class Group;
class EntityKey;
class Occurrence;
class OccurrenceRoot;
class TypeRegistry;

class DOCFRAME_API Application {
public:
    // Made on first use, under a process-wide lock; the made object is
    // published atomically, so the fast path takes no lock.
    static Application& instance();
    // Destroys the application; a later instance() makes a new one.
    static void destruct();
    // The application, or null before it is made and after it is destroyed.
    static Application* getApp();

    AddInRegistry& getAddInRegistry() { return m_addIns; }
    // The kernel's part of start-up: the type registry with the kernel
    // add-in first, the document group and the modification tracker.
    bool onStartup(AddIn* kernelAddIn);
    // A new, empty document group; transcript numbers start again at 1.
    void reset();
    static TypeRegistry* getTypeRegistry();
    static int32_t getActiveMemoryUsage();
    static int32_t getTotalMemoryUsage();
    static int32_t getOSHandleCount();

    // The values a document's revision is built from and compared with.
    static const char* getBuildID() { return "201108051851-000000"; }
    static int32_t getSoftwareRev() { return 8; }
    static int32_t getFileSchemaRev() { return 7; }
    static int32_t getCategory_Qualifier_Sequence() { return 0x22000001; }
    static int32_t getBuildCategory() { return 2; }
    static int32_t getBuildQualifier() { return 2; }
    static int32_t getBuildSeqNumber() { return 1; }
    // The schema revision with the build category: "V7 SP2".
    static krString::IString getFileSchemaRev_w_Cat();
    static krString::IString formatSchemaRevWithCategory(int32_t revision, int32_t category, int32_t qualifier);

    // The document group, or null before start-up.
    DocumentGroup* getDocumentGroup() const { return m_documentGroup.get(); }
    Document* getDocumentByTranscriptId(uint64_t id) const;
    bool addObject(kr::Reference<Entity> entity);
    Entity* getObject(const EntityKey& key) const;
    bool hasObject(const EntityKey& key) const;

    // The root of the active view; the application does not watch it.
    OccurrenceRoot* getActiveOccurrenceRoot() const { return m_activeRoot; }
    void setActiveOccurrenceRoot(OccurrenceRoot* root) { m_activeRoot = root; }
    // A view of a new document of the named type: the root showing it, or
    // null when the type makes no document.
    kr::Reference<OccurrenceRoot> createDocument(const krString::ConstantCString& typeName);
    // A view's root over a root instance showing the document (its default
    // group) or one group of it; listed until the root goes.
    kr::Reference<OccurrenceRoot> createOccurrenceRoot(Document* document);
    kr::Reference<OccurrenceRoot> createOccurrenceRoot(Group* group);
    // The roots showing the document of the identifier, in creation order.
    OccurrenceRoot* getOccurrenceRoot(const DocumentId& id) const;
    int getOccurrenceRoots(const DocumentId& id, std::vector<OccurrenceRoot*>& roots) const;
    // The roots of the open views, in creation order.
    int getAllOccurrenceRoots(std::vector<OccurrenceRoot*>& roots) const;
    // Lists a view's root until the root goes.
    void addOccurrenceRoot(OccurrenceRoot* root);
    void removeOccurrenceRoot(OccurrenceRoot* root);
    // Switches the propagation of group modifications; the previous setting.
    bool enablePropagation(bool on);
    bool isPropagationEnabled() const { return m_propagation; }
    // The open document whose key has exactly this identifier, or null.
    Document* getDocument(const DocumentId& id) const;
    // Brings the group an occurrence shows up to date.
    void updateOccurrence(Occurrence* occurrence);
    // Updates the group unless an update lock lives or it is updating.
    void updateGroup(Group* group);
    // A group changed: the groups that show it are queued by level and,
    // when propagation is on, the queues are worked off.
    void groupModified(Group* group);
    // A queued group moved to another level: its queue entry follows.
    void groupInstanceLevelChanged(Group* group, int previousLevel);
    // A queued group that goes leaves its queue.
    void forgetPendingGroup(Group* group);
    // The groups queued at a level, null slots included (for inspection).
    int getPendingGroups(int level, std::vector<Group*>& groups) const;
    // The serial number of the next document made in memory: 1, 2, 3, ...
    static uint64_t getTranscriptId();

    // The preset-gallery document, set once: its gallery group is the
    // application's preset group. Saved before every other document.
    void setGalleryDoc(kr::Reference<Document> document, bool writable);
    void clearGalleryDoc();
    kr::Reference<Document> getGalleryDoc() const;
    bool isGalleryDoc(kr::Reference<Document> document) const;
    GalleryGroup* getPresetGroup() const { return m_presetGroup; }
    bool getIsGalDocWritable() const { return m_galleryDocWritable; }
    // True without writing when there is nothing writable to save; else
    // the save's result, written while no view is active.
    bool saveGalleryDoc();
    // Whether an update lock lives: group updates wait for it.
    bool isUpdateLocked() const { return m_updateLocks > 0; }

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

protected:
    friend class UpdateLock;
    void lockUpdate(bool on);
    void registerForPropagation(Group* group);
    void addToPropagationSet(Group* group);
    void addLevels(size_t count);
    void propagateModifications();
    size_t propagateAlone(Group* group, size_t level);
    int cleanPropagationSet();
    void clearPropagationSet();

private:
    Application();
    virtual ~Application();
    AddInRegistry m_addIns;
    std::vector<OccurrenceRoot*> m_roots;
    kr::Reference<DocumentGroup> m_documentGroup;
    OccurrenceRoot* m_activeRoot = nullptr;
    GalleryGroup* m_presetGroup = nullptr;
    kr::Reference<Document> m_galleryDoc;
    bool m_galleryDocWritable = false;
    // The groups queued per level. A worked-off list is emptied and keeps
    // its storage for the next propagation.
    std::vector<std::vector<Group*>> m_buckets;
    size_t m_levelCount = 0;
    // The lowest level queued to since the level being worked off began.
    size_t m_lowestQueued = SIZE_MAX;
    // No level above this one holds a group.
    size_t m_highestQueued = 0;
    // The slots of all level lists, empty ones included.
    size_t m_queuedSlots = 0;
    int m_updateLocks = 0;
    bool m_propagation = true;
    bool m_propagating = false;
};

// Holds group updates off while it lives.
class DOCFRAME_API UpdateLock {
public:
    UpdateLock();
    virtual ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
};

// The add-in whose language package gives the kernel its own texts.
DOCFRAME_API void setLclzAddIn(AddIn* addIn);
DOCFRAME_API AddIn* getLclzAddIn();

}  // namespace epKernel
