// The add-ins each library declares: a name ("QuendrixQXD:" and the
// add-in's own name), a start-up and a shut-down callback. Constructing one
// registers it with the application's add-in registry; a second add-in of a
// name is refused. The registry starts them in registration order, stops
// them in reverse, and holds the extension tree.
#pragma once

#include <map>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

class ExtensionPathNode;
class ExtensionPoint;
class Extension;
class LocalizationImpl;

class DOCFRAME_API AddIn {
public:
    using StartupCallback = void (*)(AddIn*);
    using ShutdownCallback = void (*)();

    AddIn(const krString::IString& name, StartupCallback startup, ShutdownCallback shutdown);
    AddIn(const char* name, StartupCallback startup, ShutdownCallback shutdown);
    virtual ~AddIn();
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    const krString::IString& getName() const { return m_name; }
    StartupCallback getStartup() const { return m_startup; }
    ShutdownCallback getShutdown() const { return m_shutdown; }
    // False when an add-in of the name was registered first.
    bool isRegistered() const { return m_registered; }
    // A stand-in for an add-in that a file names and that is not loaded.
    bool isPlaceholder() const { return m_placeholder; }

    // Runs the initialisers registered so far, then the start-up callback.
    void startUp();
    // The signal, the removal of this add-in's nodes from other add-ins'
    // points, the callback, then the language package goes.
    void shutdown(bool flag);
    krRTB::SignalArg<bool>& getShutdownSignal() { return m_shutdownSignal; }
    // Called by the tree for each node added in this add-in's name.
    void addExtensionPathNode(ExtensionPathNode* node);
    const std::map<krString::ConstantCString, kr::Reference<ExtensionPathNode>>& extensionNodes() const
    {
        return m_nodes;
    }

    bool loadLanguagePackage();
    LocalizationImpl* getLanguagePackage() const { return m_language.get(); }
    krString::IString getLocalizedString(const krString::CString& key, const krString::IString& defaultText);
    krString::IString getLocalizedString(const krString::IString& key, const krString::IString& defaultText);
    // The default when the add-in is null or unknown.
    static krString::IString LclzGetLocalizedString(AddIn* addIn, const krString::CString& key,
                                                    const krString::IString& defaultText);
    static krString::IString LclzGetLocalizedString(const krString::IString& addInName, const krString::CString& key,
                                                    const krString::IString& defaultText);

protected:
    // A placeholder registers like any add-in, but gives way to a real
    // add-in of its name.
    AddIn(const krString::IString& name, bool placeholder);

private:
    friend class AddInRegistry;
    bool m_placeholder = false;
    krString::IString m_name;
    StartupCallback m_startup;
    ShutdownCallback m_shutdown;
    bool m_registered;
    kr::Reference<LocalizationImpl> m_language;
    std::map<krString::ConstantCString, kr::Reference<ExtensionPathNode>> m_nodes;
    krRTB::SignalArg<bool> m_shutdownSignal;
};

// The add-ins in registration order, which is the order their libraries
// load, and the root of the extension tree.
class DOCFRAME_API AddInRegistry {
public:
    AddInRegistry();
    virtual ~AddInRegistry();
    AddInRegistry(const AddInRegistry&) = delete;
    AddInRegistry& operator=(const AddInRegistry&) = delete;

    // False (nothing added) for a name already registered.
    bool registerAddIn(AddIn* addIn);
    void unregisterAddIn(AddIn* addIn);
    AddIn* findAddIn(const krString::IString& name) const;
    AddIn* find(const krString::IString& name) const { return findAddIn(name); }
    const std::vector<AddIn*>& getAddIns() const { return m_addIns; }

    // Scans the add-in folders and starts every add-in, first to last.
    void startup();
    // Drops the tree and stops every add-in, last to first.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // Directly under the root.
    bool registerExtensionPoint(ExtensionPoint* point);
    // In the folder `path`, made as needed.
    bool registerExtensionPoint(const krString::ConstantCString& path, ExtensionPoint* point, AddIn* addIn);
    ExtensionPoint* getExtensionPoint(const krString::CString& path) const;
    ExtensionPathNode* getExtensionPathNode(const krString::CString& path) const;
    // The point's own answer.
    bool registerExtension(const krString::CString& pointPath, Extension* extension);
    ExtensionPathNode* getRoot() const { return m_root.get(); }
    void dumpExtensionTree();
    void dumpExtensionTreeToFile(const krString::IString& path);
    static krString::ConstantCString getAppExtensionPath();

private:
    kr::Reference<ExtensionPathNode> m_root;
    std::vector<AddIn*> m_addIns;
    bool m_shutDown = false;
};

}  // namespace epKernel
