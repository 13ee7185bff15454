#include "HostKernel.h"

#include <clocale>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"
#include "FileChecks.h"
#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/Intern.h"
#include "HostEntities.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Persistence/PFContexts.h"

extern char** environ;

namespace krHost {

using namespace epKernel;

std::string hostNarrow(const krString::IString& s)
{
    const char* text = s.asUTF8();
    return text ? text : "";
}

krString::IString hostWide(const std::string& s)
{
    return krString::IString(s.c_str(), krString::UTF8Encoding);
}

struct HostKernel::State {
    std::unique_ptr<krThread::Pool> pool;
    // Bound to the pool; installed for as long as the add-ins run.
    std::unique_ptr<krThread::TaskQueue> queue;
    std::string treeDumpPath;
    std::vector<std::string> addIns;
    // The kernel reads it for as long as it runs.
    AppDictionary dictionary;
    Startup startup;
};

HostKernel::HostKernel() = default;

HostKernel::~HostKernel()
{
    stop();
}

bool HostKernel::start(const char* program, int argc, char** argv, const HostKernelOptions& options,
                       HostFailure& failure)
{
    std::setlocale(LC_ALL, "");
    m_state.reset(new State);
    const unsigned cores = std::thread::hardware_concurrency();
    m_state->pool.reset(new krThread::Pool(cores > 1 ? static_cast<int>(cores) : 1));
    m_state->pool->release();
    m_state->queue.reset(new krThread::TaskQueue());
    krUtil::ThreadedTaskQueue::install(m_state->queue.get());

    // Registered before start-up, after the kernel's own add-in.
    hostAddIn();

    m_state->dictionary[krString::IString(u"@executable")] = hostWide(program);
    if (!m_state->startup.init(argc, argv, environ, &m_state->dictionary)) {
        dropQueue();
        failure = {"init", "the kernel did not initialise"};
        return false;
    }
    StartupOptions startupOptions;
    startupOptions.configFilePath = hostWide(options.configPath);
    startupOptions.extensionTreeDumpPath = hostWide(options.treeDumpPath);
    if (!m_state->startup.startup(startupOptions)) {
        m_state->startup.shutdown(true);
        dropQueue();
        failure = {"startup", "the kernel did not start"};
        return false;
    }
    m_running = true;
    m_state->treeDumpPath = options.treeDumpPath;
    if (!options.addInFolder.empty())
        AddInFileLocation::getInstance().scanDirectory(hostWide(options.addInFolder), true);
    for (AddIn* addIn : Application::instance().getAddInRegistry().getAddIns())
        if (addIn && !addIn->isPlaceholder())
            m_state->addIns.push_back(hostNarrow(addIn->getName()));
    if (!ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
        stop();
        failure = {"config", "\"" + options.configPath + "\" is no valid configuration"};
        return false;
    }
    if (!HostMark::type() || !HostStroke::type()) {
        stop();
        failure = {"startup", "the host add-in did not start"};
        return false;
    }
    return true;
}

void HostKernel::stop()
{
    if (m_running) {
        m_state->startup.shutdown(true);
        dropQueue();
        // The kernel wrote its extension tree while shutting down; the
        // add-ins that ran follow it, in the order they started.
        if (!m_state->treeDumpPath.empty()) {
            std::ofstream dump(m_state->treeDumpPath, std::ios::app);
            for (const std::string& name : m_state->addIns)
                dump << "ADDIN: \"" << name << "\"\n";
        }
    }
    m_running = false;
}

void HostKernel::dropQueue()
{
    if (!m_state || !m_state->queue)
        return;
    // Destroying it uninstalls it.
    m_state->queue.reset();
}

std::vector<std::string> HostKernel::addIns() const
{
    return m_state ? m_state->addIns : std::vector<std::string>();
}

kr::Reference<Document> HostKernel::createDocument(HostFailure& failure)
{
    krString::IString typeName(u"Document");
    if (Config* config = ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
        krString::IString configured;
        if (config->getValue(krString::IString(u"FirstOpen/documentTypeName"), configured) &&
            !configured.isEmpty())
            typeName = configured;
    }
    const std::string typeText = hostNarrow(typeName);
    const Type* found = Type::getType(krString::intern(krString::CString(typeText.c_str())));
    const EntityType* entityType = dynamic_cast<const EntityType*>(found);
    kr::Reference<Entity> made =
        entityType ? entityType->createInstance(nullptr, 0) : kr::Reference<Entity>();
    kr::Reference<Document> doc(dynamic_cast<Document*>(made.get()));
    if (doc.isNull()) {
        failure = {"create document", "no document type \"" + typeText + "\""};
        return doc;
    }
    // A root group: the document holds it, as it holds the groups it reads.
    kr::Reference<Group> group = Group::create(nullptr, 0);
    group->setIsRootGroup(true);
    if (!doc->addEntity(kr::Reference<Entity>(group.get()), true)) {
        failure = {"create document", "the document refused a group"};
        return kr::Reference<Document>();
    }
    doc->setDefaultGroup(group->getId());
    return doc;
}

namespace {

int32_t hostFlagFor(FileFilterExecuteContext::EExecuteFlag flag)
{
    switch (flag) {
    case FileFilterExecuteContext::eOpen: return FileFilterItem::eOpen;
    case FileFilterExecuteContext::eImport: return FileFilterItem::eImport;
    case FileFilterExecuteContext::eExport: return FileFilterItem::eExport;
    default: return FileFilterItem::eSave;
    }
}

} // namespace

namespace {

HostFilterHooks& hostFilterHooks()
{
    static HostFilterHooks hooks;
    return hooks;
}

} // namespace

void setHostFilterHooks(HostFilterHooks hooks)
{
    hostFilterHooks() = std::move(hooks);
}

bool hostExecuteFilter(FileFilterExecuteContext::EExecuteFlag flag, const std::string& path,
                       Document* document, kr::Reference<FileFilterExecuteContext>& context, std::string& why,
                       OccurrenceRoot* view)
{
    const bool reads = flag == FileFilterExecuteContext::eOpen || flag == FileFilterExecuteContext::eImport;
    if (reads) {
        why = hostReadProblem(path);
        if (!why.empty()) {
            why = hostWithOldContentsKept(path, why);
            return false;
        }
    }
    const bool exports = flag == FileFilterExecuteContext::eExport;
    // The copy a stopped write kept of a file's old contents is of that
    // file's kind, whatever its own name ends in.
    const std::string keptFor = krOS::ProtectedWrite::keptCopyOf(path);
    auto filterFor = [&](FileFilterExecuteContext::EExecuteFlag as) {
        FileFilter* found = FileFilterRegistry::instance().getFileFilter(hostFlagFor(as), hostWide(path));
        if (!found && !keptFor.empty())
            found = FileFilterRegistry::instance().getFileFilter(hostFlagFor(as), hostWide(keptFor));
        return found;
    };
    FileFilter* filter = filterFor(flag);
    // Writing a copy in a format a filter saves (an image) is an export too.
    if (!filter && flag == FileFilterExecuteContext::eExport) {
        flag = FileFilterExecuteContext::eSaveAs;
        filter = filterFor(flag);
    }
    if (!filter) {
        static const char* const verbs[] = {"opens", "saves", "saves", "imports", "exports"};
        why = path + ": no file filter " + verbs[flag] + " files of this kind";
        return false;
    }
    // The filter is given the file the system reaches at the path, the
    // document's name for it from then on; the words keep the path as given.
    const std::string resolved = krOS::resolvedPath(path);
    auto run = [&](const std::string& target, std::string& failed) {
        context = FileFilterExecuteContext::create(flag, krOS::Filename(hostWide(target == path ? resolved : target)),
                                                   document);
        context->setSilent(true);
        // Imports and exports act in the view they are asked from.
        if (view)
            context->setOccRoot(view);
        if (hostFilterHooks().before && !hostFilterHooks().before(filter, context.get())) {
            failed.clear();
            return false;
        }
        bool done = false;
        try {
            done = filter->execute(context.get()) && context->ok();
        } catch (const std::bad_alloc&) {
            // The program goes on with what it had; the file is untouched.
            failed = path + (reads ? ": there is not enough memory to open it; the file is left as it is"
                                   : ": there is not enough memory to save it; the file is left as it was");
            return false;
        }
        if (!done) {
            const std::string text = context->ok() ? std::string() : hostNarrow(context->getErrDescription());
            // A filter that gives no text of its own still says which way it failed.
            const char* fallback = reads ? "the file could not be read: it is damaged or not of the kind its name says"
                                         : "the file could not be written";
            failed = path + ": " + (text.empty() ? std::string(fallback) : text);
            return false;
        }
        return true;
    };
    if (exports ? !hostWriteReplacing(path, run, why) : !run(path, why)) {
        // A file a write cut short: where its old contents are.
        if (reads && !why.empty())
            why = hostWithOldContentsKept(path, why);
        return false;
    }
    if (reads && hostFilterHooks().after)
        hostFilterHooks().after(filter, context.get());
    return true;
}

std::string hostFilterString(FileFilterExecuteContext::EExecuteFlag flag)
{
    int32_t bits = hostFlagFor(flag);
    if (flag == FileFilterExecuteContext::eExport)
        bits |= FileFilterItem::eSave;
    return hostNarrow(FileFilterRegistry::instance().getFileFilterString(bits, false, false,
                                                                         krString::CString()));
}

} // namespace krHost
