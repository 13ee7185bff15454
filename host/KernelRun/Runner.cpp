// The headless runner: starts the kernel from a configuration file, makes a
// document with a group of named and unnamed entities, saves it through the
// native file filter, opens the file again, checks what came back and shuts
// the kernel down. Exit 0, or the failing step on stderr and exit 1
// (2 for a bad command line).
//
//   runner --config <configuration file> --out <folder> [--dump-tree <file>]
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/OS/Filename.h"
#include "Base/OS/Pool.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/PFContexts.h"

extern char** environ;

namespace {

using namespace epKernel;

krString::IString runnerWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

std::string runnerNarrow(const krString::IString& s)
{
    const char* text = s.asUTF8();
    return text ? text : "";
}

// A step that failed: its name and what went wrong.
struct RunnerFailure {
    std::string step;
    std::string detail;
};

// The runner's own stored entity: a mark with a number, so that reopening
// shows the values came back and not only the keys.
class RunnerMark : public Entity {
public:
    RunnerMark() = default;
    explicit RunnerMark(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new RunnerMark()); }
    const EntityType& getType() const override { return *type(); }
    static EntityType*& typeSlot()
    {
        static EntityType* slot = nullptr;
        return slot;
    }
    static EntityType* type() { return typeSlot(); }
    static void registerType(AddIn* addIn)
    {
        if (typeSlot())
            return;
        static Creator<RunnerMark>* creator = new Creator<RunnerMark>();
        kr::Reference<EntityType> t = EntityType::create("KernelRun.Mark", addIn, "Entity", creator);
        TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
        kr::Reference<MemberDescHelper> r1 =
            MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        r1->addExplicitMemDesc("value", "Int", static_cast<int64_t>(offsetof(RunnerMark, value)), -1,
                               kMemberPersistent);
#pragma GCC diagnostic pop
        // The registry holds the type from here on.
        typeSlot() = t.get();
    }
    int32_t value = 0;
};

void runnerAddInStartup(AddIn* addIn) { RunnerMark::registerType(addIn); }
void runnerAddInShutdown() { RunnerMark::typeSlot() = nullptr; }

// What the runner stores and expects back: a name (empty for unnamed) and a value.
struct RunnerMarkSpec {
    const char16_t* name;
    int32_t value;
};
const RunnerMarkSpec kRunnerMarks[] = {
    {u"Outline", 11}, {u"", 12}, {u"Hatch", 13}, {u"", 14}, {u"Outline", 15}, {u"", 16},
};
const char16_t kRunnerGroupName[] = u"Sketch";
const char kRunnerFileName[] = "kernelrun.ils";

krString::DynamicIString runnerName(const char16_t* text) { return krString::intern_dynamic(text); }

int32_t runnerFlagFor(FileFilterExecuteContext::EExecuteFlag flag)
{
    return flag == FileFilterExecuteContext::eOpen ? 1 : 2;
}

// Runs one open or save through the filter the registry picks for the file.
bool runnerExecute(FileFilterExecuteContext::EExecuteFlag flag, const std::string& path, Document* document,
                   kr::Reference<FileFilterExecuteContext>& context, std::string& why)
{
    FileFilter* filter = FileFilterRegistry::instance().getFileFilter(runnerFlagFor(flag), runnerWide(path));
    if (!filter) {
        why = "no file filter for " + path;
        return false;
    }
    context = FileFilterExecuteContext::create(flag, krOS::Filename(runnerWide(path)), document);
    context->setSilent(true);
    if (!filter->execute(context.get()) || !context->ok()) {
        why = path + ": " + (context->ok() ? std::string("the filter refused") : runnerNarrow(context->getErrDescription()));
        return false;
    }
    return true;
}

// The kernel is up: make, save, reopen and check the document.
bool runnerDocumentRoundTrip(const std::string& outFolder, int& checked, RunnerFailure& failure)
{
    krString::IString typeName(u"Document");
    if (Config* config = ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
        krString::IString configured;
        if (config->getValue(krString::IString(u"FirstOpen/documentTypeName"), configured) && !configured.isEmpty())
            typeName = configured;
    }
    const std::string typeText = runnerNarrow(typeName);
    const Type* found = Type::getType(krString::intern(krString::CString(typeText.c_str())));
    const EntityType* entityType = dynamic_cast<const EntityType*>(found);
    kr::Reference<Entity> made = entityType ? entityType->createInstance(nullptr, 0) : kr::Reference<Entity>();
    kr::Reference<Document> doc(dynamic_cast<Document*>(made.get()));
    if (doc.isNull()) {
        failure = {"create document", "no document type \"" + typeText + "\""};
        return false;
    }

    // A root group: the document holds it, as it holds the groups it reads.
    kr::Reference<Group> group = Group::create(nullptr, 0);
    group->setIsRootGroup(true);
    if (!doc->addEntity(kr::Reference<Entity>(group.get()), true)) {
        failure = {"create document", "the document refused a group"};
        return false;
    }
    group->setName(runnerName(kRunnerGroupName), -1);
    doc->setDefaultGroup(group->getId());
    std::vector<kr::Reference<RunnerMark>> marks;
    for (const RunnerMarkSpec& spec : kRunnerMarks) {
        kr::Reference<RunnerMark> mark(new RunnerMark());
        mark->setId(doc->getNewEntityId());
        mark->value = spec.value;
        if (!group->addEntity(kr::Reference<Entity>(mark.get()), true)) {
            failure = {"create document", "the group refused an entity"};
            return false;
        }
        if (spec.name[0])
            mark->setName(runnerName(spec.name), -1);
        marks.push_back(mark);
    }
    doc->getCurrentRevision(true);
    doc->setNeedSave(true);
    // What the saved marks are called, unnamed ones by their shown names.
    std::vector<std::string> shown;
    for (const kr::Reference<RunnerMark>& m : marks)
        shown.push_back(runnerNarrow(m->getDisplayName()));
    const uint64_t groupId = group->getId();
    const int memberCount = group->getNumMembers();

    const std::string path = outFolder + "/" + kRunnerFileName;
    kr::Reference<FileFilterExecuteContext> saveContext;
    std::string why;
    if (!runnerExecute(FileFilterExecuteContext::eSaveAs, path, doc.get(), saveContext, why)) {
        failure = {"save", why};
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        failure = {"save", path + " was not written"};
        return false;
    }

    kr::Reference<FileFilterExecuteContext> openContext;
    if (!runnerExecute(FileFilterExecuteContext::eOpen, path, nullptr, openContext, why)) {
        failure = {"open", why};
        return false;
    }
    Document* opened = openContext->getDocument();
    if (!opened || opened == doc.get()) {
        failure = {"open", "no document came back from " + path};
        return false;
    }
    Group* back = opened->getDefaultGroup();
    if (!back || back->getId() != groupId) {
        failure = {"check", "the default group did not come back"};
        return false;
    }
    if (runnerNarrow(krString::IString(back->getName())) != runnerNarrow(krString::IString(kRunnerGroupName))) {
        failure = {"check", "group name \"" + runnerNarrow(krString::IString(back->getName())) + "\""};
        return false;
    }
    if (back->getNumMembers() != memberCount) {
        failure = {"check", "member count " + std::to_string(back->getNumMembers()) + ", saved " +
                                std::to_string(memberCount)};
        return false;
    }
    kr::vector<Entity*> members;
    back->getAllMembers(members);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const uint64_t id = marks[i]->getId();
        RunnerMark* match = nullptr;
        for (Entity* e : members)
            if (e && e->getId() == id)
                match = dynamic_cast<RunnerMark*>(e);
        if (!match) {
            failure = {"check", "entity " + std::to_string(id) + " is missing"};
            return false;
        }
        const std::string name = runnerNarrow(krString::IString(match->getName()));
        const std::string wanted = runnerNarrow(krString::IString(kRunnerMarks[i].name));
        const std::string nowShown = runnerNarrow(match->getDisplayName());
        if (name != wanted || nowShown != shown[i] || match->value != kRunnerMarks[i].value) {
            failure = {"check", "entity " + std::to_string(id) + " came back as \"" + nowShown + "\" = " +
                                    std::to_string(match->value) + ", saved \"" + shown[i] + "\" = " +
                                    std::to_string(kRunnerMarks[i].value)};
            return false;
        }
        ++checked;
    }
    return true;
}

const char* runnerBaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int runnerUsage(const char* program, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\nusage: %s --config <configuration file> --out <folder> [--dump-tree <file>]\n",
                 program, why.c_str(), program);
    return 2;
}

bool runnerIsReadableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool runnerIsWritableFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = runnerBaseName(argc > 0 && argv[0] ? argv[0] : "runner");
    std::string configPath, outFolder, dumpPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = arg == "--config" ? &configPath
                              : arg == "--out"  ? &outFolder
                              : arg == "--dump-tree" ? &dumpPath
                                                    : nullptr;
        if (!target)
            return runnerUsage(program, "unknown argument \"" + arg + "\"");
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return runnerUsage(program, arg + " needs a value");
        *target = argv[++i];
    }
    if (configPath.empty() || outFolder.empty())
        return runnerUsage(program, "--config and --out are required");

    auto fail = [program](const RunnerFailure& f) {
        std::fprintf(stderr, "%s: step \"%s\" failed: %s\n", program, f.step.c_str(), f.detail.c_str());
        return 1;
    };
    // The kernel reads a missing configuration as none at all; the runner
    // is told which one to use, so a path that is not there is an error.
    if (!runnerIsReadableFile(configPath))
        return fail({"config", "cannot read \"" + configPath + "\""});
    if (!runnerIsWritableFolder(outFolder))
        return fail({"out", "\"" + outFolder + "\" is no writable folder"});

    std::setlocale(LC_ALL, "");
    const unsigned cores = std::thread::hardware_concurrency();
    krThread::Pool pool(cores > 1 ? static_cast<int>(cores) : 1);
    pool.release();

    // Registered before start-up, after the kernel's own add-in.
    static AddIn runnerAddIn("QuendrixQXD:KernelRun", runnerAddInStartup, runnerAddInShutdown);

    Startup startup;
    AppDictionary dictionary;
    dictionary[krString::IString(u"@executable")] = runnerWide(program);
    if (!startup.init(argc, argv, environ, &dictionary))
        return fail({"init", "the kernel did not initialise"});
    StartupOptions options;
    options.configFilePath = runnerWide(configPath);
    options.extensionTreeDumpPath = runnerWide(dumpPath);
    if (!startup.startup(options)) {
        startup.shutdown(true);
        return fail({"startup", "the kernel did not start"});
    }
    RunnerFailure failure;
    bool ok = true;
    int checked = 0;
    if (!ConfigManager::getInstance().getConfig(ConfigTypes::getApp())) {
        failure = {"config", "\"" + configPath + "\" is no valid configuration"};
        ok = false;
    } else if (!RunnerMark::type()) {
        failure = {"startup", "the runner's add-in did not start"};
        ok = false;
    } else {
        ok = runnerDocumentRoundTrip(outFolder, checked, failure);
    }
    startup.shutdown(true);
    if (ok && !dumpPath.empty() && !runnerIsReadableFile(dumpPath)) {
        failure = {"shutdown", "the extension tree was not written to \"" + dumpPath + "\""};
        ok = false;
    }
    if (!ok)
        return fail(failure);
    std::printf("%s: saved and reopened %s/%s, %d entities checked\n", program, outFolder.c_str(), kRunnerFileName,
                checked);
    return 0;
}
