// The process-wide root of the kernel. Here it holds the add-in registry;
// documents, views and file filters join it with their own parts.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class DocumentId;
class OccurrenceRoot;

class DOCFRAME_API Application {
public:
    // Made on first use, under a process-wide lock.
    static Application& instance();
    // Destroys the application; a later instance() makes a new one.
    static void destruct();
    // The application, or null before it is made and after it is destroyed.
    static Application* getApp();

    AddInRegistry& getAddInRegistry() { return m_addIns; }
    // The kernel's part of start-up: the type registry with the kernel
    // add-in first.
    void onStartup(AddIn* kernelAddIn);

    // The values a document's revision is built from and compared with.
    static const char* getBuildID() { return "201108051851-000000"; }
    static int32_t getSoftwareRev() { return 8; }
    static int32_t getFileSchemaRev() { return 7; }
    static int32_t getCategory_Qualifier_Sequence() { return 0x22000001; }

    // The root of the active view; the application does not watch it.
    OccurrenceRoot* getActiveOccurrenceRoot() const { return m_activeRoot; }
    void setActiveOccurrenceRoot(OccurrenceRoot* root) { m_activeRoot = root; }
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
    void updateOccurrence(OccurrenceRoot* root);
    // The serial number of the next document made in memory: 1, 2, 3, ...
    static uint64_t getTranscriptId();
    // Whether an update lock lives: group updates wait for it.
    bool isUpdateLocked() const { return m_updateLocks > 0; }

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    friend class UpdateLock;
    void lockUpdate(bool on);
    Application();
    virtual ~Application();
    AddInRegistry m_addIns;
    OccurrenceRoot* m_activeRoot = nullptr;
    std::vector<OccurrenceRoot*> m_roots;
    bool m_propagation = true;
    int m_updateLocks = 0;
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
