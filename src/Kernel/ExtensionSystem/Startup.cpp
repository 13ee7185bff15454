#include "Kernel/ExtensionSystem/Startup.h"

#include <map>

#include "Base/OS/AppMain.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/Mutex.h"
#include "Base/Utility/Initializer.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Support/OSInfo.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epKernel {

namespace {

struct StartupGlobals {
    AppDictionary* dictionary = nullptr;
    krString::IString prefLangId;
    krString::IString isoLangId;
    krString::CString initialDocument;
    krString::IString initialFilePath;
    SingleAppOpenFileHook openFileHook = nullptr;
    std::map<krString::CString, bool, bool (*)(const krString::CString&, const krString::CString&)> filters{
        [](const krString::CString& a, const krString::CString& b) { return krString::less(a, b); }};
};

StartupGlobals& startupGlobals()
{
    static StartupGlobals globals;
    return globals;
}

krThread::Mutex& startupSharedStringLock()
{
    // Made with the library and never destroyed: strings may be released
    // while other libraries' statics go at exit.
    static krThread::Mutex* lock = new krThread::Mutex(true);
    return *lock;
}

// Taken by one hook and released by the other, so no scope holds it.
void startupStringLock()
{
    krThread::MutexOp op(startupSharedStringLock(), false);
    op.lock();
}

void startupStringUnlock()
{
    krThread::MutexOp op(startupSharedStringLock(), false);
    op.unlock();
}

Config* startupAppConfig()
{
    return ConfigManager::getInstance().getConfig(ConfigTypes::getApp());
}

void startupKernelOnStartup(AddIn* addIn)
{
    debugAddIns().print("Kernel::onStartup()...\n");
    krString::sharedStringThreading(startupStringLock, startupStringUnlock, krThread::atomicIncrement,
                                    krThread::atomicDecrement);
    Application::instance().onStartup(addIn);
}

// Made when the library loads, so registered and started before the
// add-ins of every library that links the kernel.
AddIn startupKernelAddIn("QuendrixQXD:Kernel", startupKernelOnStartup, nullptr);

}  // namespace

class StartupImpl {
public:
    StartupOptions options;
    bool started = false;
};

// ---- the start-up object -----------------------------------------------------------------------

Startup::Startup() : m_impl(new StartupImpl())
{
    startupSharedStringLock();
}

Startup::~Startup()
{
    shutdown(true);
}

bool Startup::init(int argc, char** argv, char** envp, AppDictionary* dictionary)
{
    m_initialised = true;
    setAppDictionary(dictionary);
    krUtil::Initializer::initializeAll();
    krOS::AppMain::getInstance().initialize(argc, argv, envp);
    return true;
}

bool Startup::startup(const StartupOptions& options)
{
    if (!m_initialised || !m_impl)
        return false;
    m_impl->options = options;
    if (!options.configFilePath.isEmpty()) {
        try {
            ConfigManager::getInstance().openConfig(ConfigTypes::getApp(), options.configFilePath, true);
        } catch (const kr::Reference<Error>&) {
            // The error is listed; a configuration that reads only in part
            // is not used, and the kernel starts without it.
            Config* config = startupAppConfig();
            ConfigManager::getInstance().closeConfig(config, true);
        }
    }
    initResourceLocation();
    Application::instance();
    krOS::AppOutput::getInstance();
    Application::instance().getAddInRegistry().startup();
    m_impl->started = true;
    return true;
}

void Startup::shutdown(bool)
{
    if (m_impl) {
        if (m_impl->started && !m_impl->options.extensionTreeDumpPath.isEmpty())
            Application::instance().getAddInRegistry().dumpExtensionTreeToFile(m_impl->options.extensionTreeDumpPath);
        destructTransactionHelpers();
        Application::destruct();
        ConfigManager::getInstance().clear();
        epSupport::sendProcessShutdown(true);
        krUtil::Initializer::finalizeAll();
        delete m_impl;
        m_impl = nullptr;
    }
    setAppDictionary(nullptr);
    m_initialised = false;
}

// ---- kernel values -----------------------------------------------------------------------------

void setAppDictionary(AppDictionary* dictionary)
{
    startupGlobals().dictionary = dictionary;
}

AppDictionary* getAppDictionary()
{
    return startupGlobals().dictionary;
}

bool getAppValue(const krString::IString& key, krString::IString& out)
{
    AppDictionary* dictionary = startupGlobals().dictionary;
    if (!dictionary || key.length() == 0 || key[0] != u'@')
        return false;
    auto it = dictionary->find(key);
    if (it == dictionary->end())
        return false;
    out = it->second;
    return true;
}

bool getAppName(krString::IString& out)
{
    getAppValue(krString::IString(u"@executable"), out);
    if (!out.isEmpty())
        return true;
    out = krString::IString(u"none");
    return false;
}

bool isQLTStartedByClient()
{
    krString::IString value;
    return getAppValue(krString::IString(u"@qltStarted"), value) && !value.isEmpty();
}

void initResourceLocation()
{
    Config* config = startupAppConfig();
    krString::IString path;
    if (config && config->getValue(krString::IString(u"ResourcePath/path"), path))
        epSupport::ApplicationFiles::getInstance().setResourceLocation(path);
}

krString::IString getProductName()
{
    return krString::IString(u"Quillcraft Vereroru 2012");
}

void setInitialDocument(const krString::CString& typeName)
{
    startupGlobals().initialDocument = typeName;
}

bool isInitialDocument(const krString::CString& typeName)
{
    krString::CString& stored = startupGlobals().initialDocument;
    if (stored.length() == 0) {
        Config* config = startupAppConfig();
        krString::IString value;
        if (config && config->getValue(krString::IString(u"FirstOpen/documentTypeName"), value))
            stored = krString::CString(value.asMultibyte());
    }
    return krString::equal(stored, typeName);
}

void setInitialFilePath(const krString::IString& path)
{
    startupGlobals().initialFilePath = path;
}

const krString::IString& getInitialFilePath()
{
    return startupGlobals().initialFilePath;
}

void setSingleAppOpenFileCallBack(SingleAppOpenFileHook hook)
{
    startupGlobals().openFileHook = hook;
}

void singleAppOpenFile(const krString::IString& path)
{
    if (startupGlobals().openFileHook)
        startupGlobals().openFileHook(path);
}

void setPrefLangId(const krString::IString& id)
{
    startupGlobals().prefLangId = id;
}

krString::IString getPrefLangId()
{
    return startupGlobals().prefLangId;
}

void setISOLangId(const krString::IString& id)
{
    startupGlobals().isoLangId = id;
}

const krString::IString& getISOLangId()
{
    return startupGlobals().isoLangId;
}

const krString::IString& getLangIdStr(int language)
{
    static const krString::IString ids[] = {krString::IString(u"en-us"), krString::IString(u"de-de"),
                                            krString::IString(u"fr-fr"), krString::IString(u"ja-jp")};
    return ids[language >= 1 && language <= 3 ? language : 0];
}

krString::IString getLangSuffixStr(int language)
{
    static const char16_t* const suffixes[] = {u"_enus", u"_dede", u"_frfr", u"_jajp"};
    return krString::IString(suffixes[language >= 1 && language <= 3 ? language : 0]);
}

int getWorkingLangId()
{
    const krString::IString id = getPrefLangId();
    for (int language = 1; language <= 3; ++language)
        if (id.compareNoCase(getLangIdStr(language)) == 0)
            return language;
    return 0;
}

void addExtensionPathFilter(const krString::CString& path)
{
    startupGlobals().filters[path] = true;
}

bool isFilteredExtensionPath(const krString::CString& path)
{
    const auto& filters = startupGlobals().filters;
    return !filters.empty() && path.length() != 0 && filters.count(path) != 0;
}

AddIn* getKernelAddIn()
{
    return &startupKernelAddIn;
}

}  // namespace epKernel
