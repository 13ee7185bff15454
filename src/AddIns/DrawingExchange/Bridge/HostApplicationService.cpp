/*
 * Gives the CAD database runtime its application services through one shared object and brings the
 * runtime up and down around it. Starting goes in two steps: the services are installed and the
 * setup validated, then the translator's own file is loaded as a module. The shared object's two
 * flags record which steps were done here, and stopping acts only when both are set. The file path
 * found at construction serves both the module load and the root folder.
 */
#include "HostApplicationService.h"

#include "Base/OS/Filename.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace epDWG {

namespace {

// Holds the text whose pointer getRoamableRootFolder hands out, so it has to outlive the call and
// stay unchanged once filled.
std::u16string& rootFolder()
{
    static std::u16string folder;
    return folder;
}

std::string narrow(const char16_t* s) { return ktdbUtf8(s); }

}  // namespace

// If the file is not found the path stays empty; startHostRuntime then refuses to load and the
// root folder stays empty.
OrvelHostApplicationService::OrvelHostApplicationService() : KtDbHostApplicationServices(1)
{
    epKernel::AddInFileLocation& files = epKernel::AddInFileLocation::getInstance();
    krString::IString shared = files.getSharedName(krString::IString(u"epDWGTranslator"));
    krString::IString path;
    if (files.findFile(shared, path))
        m_modulePath = path;
}

// Built on first use, which is also when the module file is looked up; the lookup is not repeated.
OrvelHostApplicationService& OrvelHostApplicationService::instance()
{
    static OrvelHostApplicationService s;
    return s;
}

Ostd::ErrorStatus OrvelHostApplicationService::findFile(char16_t* out, int bufferLength, const char16_t* fileName,
                                                         KtDbDatabase* db, int hint)
{
    std::printf("OrvelHostApplicationService::findFile-- filename: %s, allocated-buffer-len: %d \n",
                narrow(fileName).c_str(), bufferLength);
    std::fflush(stdout);
    // The name as passed: no folder is searched and no suffix added.
    return KtDbHostApplicationServices::findFile(out, bufferLength, fileName, db, hint);
}

// Gives the folder of the translator's module with a closing separator, worked out once. The
// caller borrows the pointer and must not free it.
Ostd::ErrorStatus OrvelHostApplicationService::getRoamableRootFolder(const char16_t*& folder)
{
    std::u16string& f = rootFolder();
    if (f.empty() && !m_modulePath.isEmpty()) {
        krOS::Filename module(m_modulePath);
        krString::IString dir = module.dirname();
        f.assign(dir.asWChar(), dir.length());
        f += static_cast<char16_t>(krOS::Filename::separator());
    }
    folder = f.c_str();
    return Ostd::eOk;
}

Ostd::ErrorStatus OrvelHostApplicationService::getLocalRootFolder(const char16_t*& folder)
{
    return getRoamableRootFolder(folder);
}

bool OrvelHostApplicationService::loadApp(const char16_t* appName, int reason, bool printit, bool asCmd)
{
    std::printf("OrvelHostApplicationService::loadApp-- appName: %s, LoadReasons: %d,printit: %d,asCmd: %d \n",
                narrow(appName).c_str(), reason, printit ? 1 : 0, asCmd ? 1 : 0);
    std::fflush(stdout);
    // Only the presence of the variable counts; an empty value also lets the load through.
    if (!std::getenv("EP_LOAD_DBX"))
        return false;  // the runtime loads no module on its own
    bool ret = KtDbHostApplicationServices::loadApp(appName, reason, printit, asCmd);
    std::printf("OrvelHostApplicationService::loadApp-- appName: %s Ret: %d \n", narrow(appName).c_str(), ret ? 1 : 0);
    std::fflush(stdout);
    return ret;
}

// Succeeds at once when services are already installed. If they came from elsewhere, m_initialised
// stays false and stopHostRuntime leaves that runtime running.
bool initHostRuntime()
{
    if (ktdbHostApplicationServices())
        return true;
    OrvelHostApplicationService& s = OrvelHostApplicationService::instance();
    if (s.m_initialised)
        return true;
    if (ktdbSetHostApplicationServices(&s) != Ostd::eOk)
        return false;
    if (ktdbValidateSetup(1033) != Ostd::eOk) {
        // The services are taken out again; left in place, they would make the next call report
        // success without a valid setup.
        ktdbSetHostApplicationServices(nullptr);
        return false;
    }
    s.m_initialised = true;
    return true;
}

// May be called repeatedly; once the module is loaded it returns at once. After a failed load the
// services remain installed, and a later call tries the load again.
bool startHostRuntime()
{
    OrvelHostApplicationService& s = OrvelHostApplicationService::instance();
    if (s.m_loaded)
        return true;
    if (!initHostRuntime())
        return false;
    // Without its own file the translator cannot be the runtime's module.
    if (s.modulePath().isEmpty() || !ktrxLoadModule(s.modulePath().asMultibyte(), false, false))
        return false;
    s.m_loaded = true;
    return true;
}

// Undoes the start in reverse: the module goes first, while the database is still up, and the
// services go last, after the clean-up. Clearing both flags lets startHostRuntime run the whole
// sequence again.
void stopHostRuntime()
{
    OrvelHostApplicationService& s = OrvelHostApplicationService::instance();
    if (!s.m_loaded || !s.m_initialised)
        return;
    ktrxUnloadModule(s.modulePath().asMultibyte(), false);
    if (ktdbIsModelerStarted())
        ktdbModelerEnd();
    ktdbCleanUp();
    s.m_loaded = false;
    s.m_initialised = false;
    ktdbSetHostApplicationServices(nullptr);
}

bool isHostRuntimeStarted() { return OrvelHostApplicationService::instance().m_loaded; }

}  // namespace epDWG

namespace OstdVersionInfo {

int releaseMinorVersion() { return 2; }

// The pointer may be null when only the returned number is wanted.
int getDwgVersion(int* dwgVersion)
{
    if (dwgVersion)
        *dwgVersion = 29;
    return 63;
}

}  // namespace OstdVersionInfo
