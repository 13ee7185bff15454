// How the host program starts and stops the kernel, and the process-wide
// values it hands over: the application dictionary, the language choice,
// the initial document type and file, the localisation add-in and the
// extension-path filters.
#pragma once

#include "Base/Utility/Map.h"
#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;

struct DOCFRAME_API StartupOptions {
    // Opened as the "Application" configuration when not empty.
    krString::IString configFilePath;
    // The extension tree is written there at shut-down when not empty.
    krString::IString extensionTreeDumpPath;
};

class StartupImpl;

class DOCFRAME_API Startup {
public:
    Startup();
    virtual ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Always true.
    bool init(int argc, char** argv, char** envp, kr::map<krString::IString, krString::IString>* dictionary);
    // False (nothing done) before init or after shutdown.
    bool startup(const StartupOptions& options);
    // The argument is not consulted.
    void shutdown(bool flag);

    bool isInitialised() const { return m_initialised; }

private:
    StartupImpl* m_impl;
    bool m_initialised = false;
};

using AppDictionary = kr::map<krString::IString, krString::IString>;

DOCFRAME_API void setAppDictionary(AppDictionary* dictionary);
DOCFRAME_API AppDictionary* getAppDictionary();
// Only keys beginning with '@' are looked up.
DOCFRAME_API bool getAppValue(const krString::IString& key, krString::IString& out);
// "@executable", or "none" and false.
DOCFRAME_API bool getAppName(krString::IString& out);
DOCFRAME_API bool isQLTStartedByClient();
DOCFRAME_API void initResourceLocation();
DOCFRAME_API krString::IString getProductName();

DOCFRAME_API void setInitialDocument(const krString::CString& typeName);
DOCFRAME_API bool isInitialDocument(const krString::CString& typeName);
DOCFRAME_API void setInitialFilePath(const krString::IString& path);
DOCFRAME_API const krString::IString& getInitialFilePath();

using SingleAppOpenFileHook = void (*)(const krString::IString& path);
DOCFRAME_API void setSingleAppOpenFileCallBack(SingleAppOpenFileHook hook);
DOCFRAME_API void singleAppOpenFile(const krString::IString& path);

DOCFRAME_API void setPrefLangId(const krString::IString& id);
DOCFRAME_API krString::IString getPrefLangId();
DOCFRAME_API void setISOLangId(const krString::IString& id);
DOCFRAME_API const krString::IString& getISOLangId();
// 1 de-de, 2 fr-fr, 3 ja-jp, everything else en-us.
DOCFRAME_API const krString::IString& getLangIdStr(int language);
DOCFRAME_API krString::IString getLangSuffixStr(int language);
DOCFRAME_API int getWorkingLangId();

DOCFRAME_API void addExtensionPathFilter(const krString::CString& path);
// Exact paths only: a filtered "/a" does not filter "/a/b".
DOCFRAME_API bool isFilteredExtensionPath(const krString::CString& path);

// The kernel's own add-in, "QuendrixQXD:Kernel", registered when the
// library loads.
DOCFRAME_API AddIn* getKernelAddIn();

}  // namespace epKernel
