#include "Kernel/ExtensionSystem/AddIn.h"

#include <cstdio>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/Initializer.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/ExtensionTree.h"
#include "Kernel/ExtensionSystem/Localization.h"

namespace epKernel {

AddIn::AddIn(const krString::IString& name, StartupCallback startup, ShutdownCallback shutdown)
    : m_name(name), m_startup(startup), m_shutdown(shutdown), m_registered(false)
{
    m_registered = Application::instance().getAddInRegistry().registerAddIn(this);
}

AddIn::AddIn(const krString::IString& name, bool placeholder)
    : m_name(name), m_startup(nullptr), m_shutdown(nullptr), m_registered(false)
{
    m_placeholder = placeholder;
    m_registered = Application::instance().getAddInRegistry().registerAddIn(this);
}

AddIn::AddIn(const char* name, StartupCallback startup, ShutdownCallback shutdown)
    : AddIn(krString::IString(name, krString::UTF8Encoding), startup, shutdown)
{
}

AddIn::~AddIn()
{
    // Only an application that still exists forgets the add-in: one made
    // here, at process exit, would never be destroyed.
    if (m_registered)
        if (Application* app = Application::getApp())
            app->getAddInRegistry().unregisterAddIn(this);
    m_nodes.clear();
    m_language = nullptr;
}

void AddIn::startUp()
{
    krUtil::Initializer::initializeAll();
    if (m_startup)
        m_startup(this);
}

void AddIn::shutdown(bool)
{
    m_shutdownSignal.emit(true);
    // A copy: a removal may release the last reference of a node that the
    // map holds too.
    auto nodes = m_nodes;
    for (auto& entry : nodes) {
        ExtensionPathNode* node = entry.second.get();
        if (node->getAddIn() != this)
            std::printf("WARNING: the addIn ('%s') of pathNode ('%s')  is not This addin ('%s') in AddIn::shutdown(...)\n",
                        node->getAddIn() ? node->getAddIn()->getName().asUTF8() : "nullptr", node->getName().asChar(),
                        m_name.asUTF8());
        ExtensionPathNode* parent = node->getParent();
        if (parent && parent->getAddIn() != node->getAddIn())
            parent->removeChild(node);
    }
    nodes.clear();
    m_nodes.clear();
    if (m_shutdown)
        m_shutdown();
    m_language = nullptr;
}

void AddIn::addExtensionPathNode(ExtensionPathNode* node)
{
    if (!node)
        return;
    krString::ConstantCString key = node->getExtensionPath();
    auto it = m_nodes.find(key);
    if (it != m_nodes.end()) {
        ExtensionPathNode* held = it->second.get();
        if (held == node) {
            std::printf("[WARNING] - AddIn::addExtensionPathNode(), found one existing node\n");
            return;
        }
        // A typed extension takes the place of a generic one from a
        // description file; nothing else replaces or is replaced.
        const bool heldGeneric = held->isExtension() && held->getAsExtension()->isGeneric();
        const bool newTyped = node->isExtension() && !node->getAsExtension()->isGeneric();
        if (!(heldGeneric && newTyped))
            return;
        m_nodes.erase(it);
    }
    m_nodes.emplace(key, kr::Reference<ExtensionPathNode>(node));
}

bool AddIn::loadLanguagePackage()
{
    if (!m_language)
        m_language = new LocalizationImpl(m_name, LocalizationImpl::eStr);
    if (m_language->isLanguagePackageLoaded())
        return true;
    return m_language->loadLanguagePackage();
}

namespace {

krString::IString addInUnlocalized(AddIn& addIn, const char* key, const krString::IString& defaultText, int line)
{
    krString::CString description;
    description.format("Do Not call AddIn::loadLanguagePackage() on (%s) AddIn startup. So, failed to localize (%s - %s).",
                       addIn.getName().asMultibyte(), key, defaultText.asMultibyte());
    raiseKernelError(Error::eWarning,
                     ErrorInfo(getLclzAddIn(), krString::IString(u"src/Kernel/ExtensionSystem/AddIn"),
                               krString::IString(u"epKernel::AddIn::getLocalizedString"), line),
                     krString::IString(description, krString::MultibyteEncoding), true, true);
    return defaultText;
}

}  // namespace

krString::IString AddIn::getLocalizedString(const krString::CString& key, const krString::IString& defaultText)
{
    if (m_language)
        return m_language->getLocalizedString(key, defaultText);
    return addInUnlocalized(*this, key.asChar(), defaultText, 237);
}

krString::IString AddIn::getLocalizedString(const krString::IString& key, const krString::IString& defaultText)
{
    if (m_language)
        return m_language->getLocalizedString(key, defaultText);
    return addInUnlocalized(*this, key.asMultibyte(), defaultText, 259);
}

krString::IString AddIn::LclzGetLocalizedString(AddIn* addIn, const krString::CString& key,
                                                 const krString::IString& defaultText)
{
    if (!addIn)
        return defaultText;
    return addIn->getLocalizedString(key, defaultText);
}

krString::IString AddIn::LclzGetLocalizedString(const krString::IString& addInName, const krString::CString& key,
                                                 const krString::IString& defaultText)
{
    return LclzGetLocalizedString(Application::instance().getAddInRegistry().find(addInName), key, defaultText);
}

// ---- the registry ------------------------------------------------------------------------------

AddInRegistry::AddInRegistry()
    : m_root(new ExtensionPathNode(krString::intern(""), nullptr, nullptr))
{
}

AddInRegistry::~AddInRegistry() = default;

bool AddInRegistry::registerAddIn(AddIn* addIn)
{
    if (!addIn)
        return false;
    if (AddIn* known = findAddIn(addIn->getName())) {
        // A placeholder gives its name up to the real add-in; it stays
        // alive for the files that named it.
        if (!known->isPlaceholder() || addIn->isPlaceholder())
            return false;
        unregisterAddIn(known);
        known->m_registered = false;
    }
    m_addIns.push_back(addIn);
    if (debugAddIns().enabled())
        debugAddIns().print("AddInRegistry::registerAddIn: %s\n", addIn->getName().asMultibyte());
    return true;
}

void AddInRegistry::unregisterAddIn(AddIn* addIn)
{
    for (auto it = m_addIns.begin(); it != m_addIns.end(); ++it)
        if (*it == addIn) {
            m_addIns.erase(it);
            return;
        }
}

AddIn* AddInRegistry::findAddIn(const krString::IString& name) const
{
    for (AddIn* a : m_addIns)
        if (krString::equal(a->getName(), name))
            return a;
    return nullptr;
}

void AddInRegistry::startup()
{
    AddInFileLocation::getInstance().addStandardPaths();
    // Add-ins of libraries loaded from here on register but are not
    // started.
    const size_t count = m_addIns.size();
    for (size_t i = 0; i < count && i < m_addIns.size(); ++i)
        m_addIns[i]->startUp();
}

void AddInRegistry::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_root = nullptr;
    debugAddIns().print("AddInRegistry::shutdown()\n");
    for (size_t i = m_addIns.size(); i-- > 0;)
        if (i < m_addIns.size())
            m_addIns[i]->shutdown(true);
    krUtil::Initializer::finalizeAll();
}

bool AddInRegistry::registerExtensionPoint(ExtensionPoint* point)
{
    if (!m_root || !point || !point->getPathNode())
        return false;
    if (m_root->getChild(point->getName()))
        return false;
    if (!m_root->addChild(point->getPathNode()))
        return false;
    point->onRegistration();
    return true;
}

bool AddInRegistry::registerExtensionPoint(const krString::ConstantCString& path, ExtensionPoint* point, AddIn* addIn)
{
    if (!m_root)
        return false;
    kr::Reference<ExtensionPathNode> folder = m_root->constructPath(path.str());
    if (!folder || !point)
        return false;
    if (!point->getPathNode()) {
        // The node holds the point from here on.
        kr::Reference<ExtensionPathNode> node(new ExtensionPathNode(point->getName(), addIn, nullptr));
        point->setPathNode(node.get());
    }
    ExtensionPathNode* node = point->getPathNode();
    if (!node->getAddIn()) {
        if (!addIn)
            krOS::AppOutput::getInstance().error(
                "Warning during extension point registering:  the ExtensionPoint: %s addIn is null.\n",
                point->getName().asChar());
        node->setAddIn(addIn);
    }
    kr::Reference<ExtensionPathNode> hold(node);
    if (!folder->addChild(node))
        return false;
    point->onRegistration();
    return true;
}

ExtensionPathNode* AddInRegistry::getExtensionPathNode(const krString::CString& path) const
{
    if (!m_root)
        return nullptr;
    return m_root->extensionPathNodeAt(path).get();
}

ExtensionPoint* AddInRegistry::getExtensionPoint(const krString::CString& path) const
{
    ExtensionPathNode* node = getExtensionPathNode(path);
    return node ? node->getAsExtensionPoint() : nullptr;
}

bool AddInRegistry::registerExtension(const krString::CString& pointPath, Extension* extension)
{
    ExtensionPoint* point = getExtensionPoint(pointPath);
    if (!point || !extension)
        return false;
    return point->addExtension(extension);
}

void AddInRegistry::dumpExtensionTree()
{
    debugAddIns().print("AddInRegistry::dumpExtensionTree()\n");
    if (debugAddIns().enabled() && m_root)
        m_root->dumpTree(krOS::AppOutput::getInstance().out);
}

void AddInRegistry::dumpExtensionTreeToFile(const krString::IString& path)
{
    krOS::AppOutputStream& stream = krOS::AppOutput::getInstance().log;
    if (stream.ok())
        stream.close();
    const bool opened = stream.open(path, false);
    stream("AddInRegistry::dumpExtensionTreeToFile()\n");
    if (opened && m_root)
        m_root->dumpTree(stream);
    if (FILE* f = stream.getFile())
        std::fflush(f);
}

krString::ConstantCString AddInRegistry::getAppExtensionPath()
{
    static const krString::ConstantCString path = krString::intern("/Kernel");
    return path;
}

}  // namespace epKernel
