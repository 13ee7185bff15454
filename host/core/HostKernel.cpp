#include "HostKernel.h"

#include <clocale>
#include <thread>

#include "Base/OS/Filename.h"
#include "Base/OS/Pool.h"
#include "Base/Utility/Intern.h"
#include "HostEntities.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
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

    // Registered before start-up, after the kernel's own add-in.
    hostAddIn();

    m_state->dictionary[krString::IString(u"@executable")] = hostWide(program);
    if (!m_state->startup.init(argc, argv, environ, &m_state->dictionary)) {
        failure = {"init", "the kernel did not initialise"};
        return false;
    }
    StartupOptions startupOptions;
    startupOptions.configFilePath = hostWide(options.configPath);
    startupOptions.extensionTreeDumpPath = hostWide(options.treeDumpPath);
    if (!m_state->startup.startup(startupOptions)) {
        m_state->startup.shutdown(true);
        failure = {"startup", "the kernel did not start"};
        return false;
    }
    m_running = true;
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
    if (m_running)
        m_state->startup.shutdown(true);
    m_running = false;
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
    return flag == FileFilterExecuteContext::eOpen ? 1 : 2;
}

} // namespace

bool hostExecuteFilter(FileFilterExecuteContext::EExecuteFlag flag, const std::string& path,
                       Document* document, kr::Reference<FileFilterExecuteContext>& context, std::string& why)
{
    FileFilter* filter = FileFilterRegistry::instance().getFileFilter(hostFlagFor(flag), hostWide(path));
    if (!filter) {
        why = "no file filter for " + path;
        return false;
    }
    context = FileFilterExecuteContext::create(flag, krOS::Filename(hostWide(path)), document);
    context->setSilent(true);
    if (!filter->execute(context.get()) || !context->ok()) {
        why = path + ": " +
              (context->ok() ? std::string("the filter refused") : hostNarrow(context->getErrDescription()));
        return false;
    }
    return true;
}

std::string hostFilterString(FileFilterExecuteContext::EExecuteFlag flag)
{
    return hostNarrow(FileFilterRegistry::instance().getFileFilterString(hostFlagFor(flag), false, false,
                                                                         krString::CString()));
}

} // namespace krHost
