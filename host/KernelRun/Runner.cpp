// The headless runner: starts the kernel from a configuration file, makes a
// document with a group of named and unnamed entities, saves it through the
// native file filter, opens the file again, checks what came back and shuts
// the kernel down. Exit 0, or the failing step on stderr and exit 1
// (2 for a bad command line).
//
//   runner --config <configuration file> --out <folder> [--dump-tree <file>]
//          [--script <file> [--page <width>x<height>] [--layers <stack>] [--active <layer>]]
//
// With --script it plays the script through the tool driver on a page of
// the size and layer stack (200x200, one layer "Layer" by default), prints
// the steps the tools took, and saves the page as <folder>/script.ils.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Utility/Intern.h"
#include "HostEntities.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/PFContexts.h"
#ifdef KR_RUNNER_SCRIPT
#include <cstdlib>

#include "ToolDriver.h"
#endif

namespace {

using namespace epKernel;
using krHost::HostFailure;
using RunnerMark = krHost::HostMark;

std::string runnerNarrow(const krString::IString& s) { return krHost::hostNarrow(s); }

// What the runner stores and expects back: a name (empty for unnamed) and a value.
struct RunnerMarkSpec {
    // Never null: an unnamed mark has the empty string, since the round trip reads the first
    // character to tell the two apart.
    const char16_t* name;
    int32_t value;
};
// "Outline" stands here twice, with 11 and 15, so a name alone does not identify a mark; the check
// goes by entity id and then compares the value. The order matters too, as the marks and their
// shown names are kept under the same indexes.
const RunnerMarkSpec kRunnerMarks[] = {
    {u"Outline", 11}, {u"", 12}, {u"Hatch", 13}, {u"", 14}, {u"Outline", 15}, {u"", 16},
};
const char16_t kRunnerGroupName[] = u"Sketch";
const char kRunnerFileName[] = "kernelrun.ils";

krString::DynamicIString runnerName(const char16_t* text) { return krString::intern_dynamic(text); }

// On success the context carries the result, for an open the document read; on failure the reason
// is in why.
bool runnerExecute(FileFilterExecuteContext::EExecuteFlag flag, const std::string& path, Document* document,
                   kr::Reference<FileFilterExecuteContext>& context, std::string& why)
{
    return krHost::hostExecuteFilter(flag, path, document, context, why);
}

// The kernel is up: make, save, reopen and check the document.
bool runnerDocumentRoundTrip(const std::string& outFolder, int& checked, HostFailure& failure)
{
    // Each failure below fills in the step and its detail and returns at once, so the first thing
    // to go wrong is the one reported. The references held here are released on return, before
    // main stops the kernel.
    kr::Reference<Document> doc = krHost::HostKernel::createDocument(failure);
    if (doc.isNull())
        return false;
    Group* group = doc->getDefaultGroup();
    group->setName(runnerName(kRunnerGroupName), -1);
    std::vector<kr::Reference<RunnerMark>> marks;
    for (const RunnerMarkSpec& spec : kRunnerMarks) {
        kr::Reference<RunnerMark> mark(new RunnerMark());
        // The id is given before the mark joins the group, and it is the key by which the mark is
        // found again in the reopened file.
        mark->setId(doc->getNewEntityId());
        mark->value = spec.value;
        if (!group->addEntity(kr::Reference<Entity>(mark.get()), true)) {
            failure = {"create document", "the group refused an entity"};
            return false;
        }
        // Unnamed marks get no setName call at all. Their stored name must come back empty, while
        // the name they are shown by must come back unchanged.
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
    // Both are noted before saving, to compare with the reopened group. The count is the group's
    // own and not the length of the table, so it also holds if the default group has other
    // members.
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
    // A filter that reports success is not taken at its word: the file has to exist and hold at
    // least one byte.
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        failure = {"save", path + " was not written"};
        return false;
    }

    kr::Reference<FileFilterExecuteContext> openContext;
    // No document is passed in, so the one to check has to come out of the context.
    if (!runnerExecute(FileFilterExecuteContext::eOpen, path, nullptr, openContext, why)) {
        failure = {"open", why};
        return false;
    }
    Document* opened = openContext->getDocument();
    // The first document is still alive here. Getting it back would mean comparing it with itself,
    // which would pass without anything having been read from the file.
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
    // The members may come back in another order than they were added, so each mark is searched
    // for by id and not by position.
    kr::vector<Entity*> members;
    back->getAllMembers(members);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const uint64_t id = marks[i]->getId();
        RunnerMark* match = nullptr;
        // Null members are skipped. An entity with the right id but of another type makes the cast
        // give null, and so is reported as missing.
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
        // All three must agree: for the second mark that is an empty name, the shown name noted
        // before the save, and the value 12.
        if (name != wanted || nowShown != shown[i] || match->value != kRunnerMarks[i].value) {
            failure = {"check", "entity " + std::to_string(id) + " came back as \"" + nowShown + "\" = " +
                                    std::to_string(match->value) + ", saved \"" + shown[i] + "\" = " +
                                    std::to_string(kRunnerMarks[i].value)};
            return false;
        }
        // Counted only once a mark has passed every comparison, so a successful run reports as
        // many as the table has rows.
        ++checked;
    }
    return true;
}

#ifdef KR_RUNNER_SCRIPT
// The options of a script run. An empty path means that no script was asked for, and main then
// does the document round trip instead.
struct RunnerScript {
    std::string path, page = "200x200", layers = "Layer", active;
};

// Reads a size such as "200x150": the x is at index 3, the first number must end exactly there and
// the second at the end of the text. Width and height are written only when both are good, so a
// refused text leaves them as they were.
bool runnerPageSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    // An x at either end, as in "x150" or "200x", leaves one side without digits.
    if (x == std::string::npos || x == 0 || x + 1 == text.size())
        return false;
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x)
        return false;
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    // Rejects trailing text, as in "200x150px", and sides outside 1 to 65536. A number too long
    // for a long is clamped by strtol to the type's limit, so it falls outside the range as well
    // and never reaches the casts to int.
    if (*end != '\0' || w < 1 || h < 1 || w > 65536 || h > 65536)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Checks the page size and the layer stack before it reads the script, and opens the page only
// when all three are good. The driver is local, so it is gone before main stops the kernel.
bool runnerPlayScript(const RunnerScript& script, const std::string& outFolder, HostFailure& failure)
{
    krHost::DriverPage page;
    std::string why;
    if (!runnerPageSize(script.page, page.width, page.height)) {
        failure = {"page", "\"" + script.page + "\" is no <width>x<height>"};
        return false;
    }
    if (!krHost::ToolDriver::parseLayers(script.layers, page.layers, why)) {
        failure = {"layers", why};
        return false;
    }
    page.active = script.active;
    std::vector<std::string> lines;
    std::ifstream in(script.path);
    if (!in) {
        failure = {"script", "cannot read \"" + script.path + "\""};
        return false;
    }
    // Empty lines are kept and a last line without a newline is read too, so an index in the list
    // matches the line in the file.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    krHost::ToolDriver driver;
    if (!driver.open(page, why)) {
        failure = {"page", why};
        return false;
    }
    // The result is held back until the log is printed, so a script that fails halfway still shows
    // the steps taken up to there.
    const bool played = driver.play(lines, why);
    for (const std::string& step : driver.log())
        std::printf("step %s\n", step.c_str());
    if (!played) {
        failure = {"script", why};
        return false;
    }
    // Reached only when the whole script has played; a failed one saves no page.
    if (!driver.saveTo(outFolder + "/script.ils", why)) {
        failure = {"save", why};
        return false;
    }
    std::printf("redraws %d\n", driver.redraws());
    return true;
}
#endif

// "/usr/bin/runner" gives "runner", and a path without a slash comes back whole. The result points
// into the argument and owns nothing.
const char* runnerBaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Returns the exit code for a bad command line, so that main can return the call itself.
int runnerUsage(const char* program, const std::string& why)
{
#ifdef KR_RUNNER_SCRIPT
    const char* scriptUsage = " [--script <file> [--page <width>x<height>] [--layers <stack>] [--active <layer>]]";
#else
    const char* scriptUsage = "";
#endif
    std::fprintf(stderr, "%s: %s\nusage: %s --config <configuration file> --out <folder> [--dump-tree <file>]%s\n",
                 program, why.c_str(), program, scriptUsage);
    return 2;
}

bool runnerIsReadableFile(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes. A folder does not, though
    // access alone would let it through.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool runnerIsWritableFolder(const std::string& path)
{
    struct stat st {};
    // Creating a file in a folder takes both write and search permission on it.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = runnerBaseName(argc > 0 && argv[0] ? argv[0] : "runner");
    std::string configPath, outFolder, dumpPath;
#ifdef KR_RUNNER_SCRIPT
    RunnerScript script;
#endif
    // Options come in pairs of name and value, in any order, and a repeated one takes its last
    // value. What follows an option is its value even if it looks like an option itself: "--out
    // --config" sets the folder to "--config".
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = arg == "--config" ? &configPath
                              : arg == "--out"  ? &outFolder
                              : arg == "--dump-tree" ? &dumpPath
#ifdef KR_RUNNER_SCRIPT
                              : arg == "--script" ? &script.path
                              : arg == "--page"   ? &script.page
                              : arg == "--layers" ? &script.layers
                              : arg == "--active" ? &script.active
#endif
                                                    : nullptr;
        if (!target)
            return runnerUsage(program, "unknown argument \"" + arg + "\"");
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return runnerUsage(program, arg + " needs a value");
        *target = argv[++i];
    }
    if (configPath.empty() || outFolder.empty())
        return runnerUsage(program, "--config and --out are required");

    // Prints the failed step and gives exit code 1, so each failure in main is a single return.
    auto fail = [program](const HostFailure& f) {
        std::fprintf(stderr, "%s: step \"%s\" failed: %s\n", program, f.step.c_str(), f.detail.c_str());
        return 1;
    };
    // The kernel reads a missing configuration as none at all; the runner
    // is told which one to use, so a path that is not there is an error.
    if (!runnerIsReadableFile(configPath))
        return fail({"config", "cannot read \"" + configPath + "\""});
    // Tested before the kernel starts, so a wrong folder is reported without starting it.
    if (!runnerIsWritableFolder(outFolder))
        return fail({"out", "\"" + outFolder + "\" is no writable folder"});

    krHost::HostKernel kernel;
    krHost::HostKernelOptions options;
    options.configPath = configPath;
    options.treeDumpPath = dumpPath;
    HostFailure failure;
    if (!kernel.start(program, argc, argv, options, failure))
        return fail(failure);
    int checked = 0;
#ifdef KR_RUNNER_SCRIPT
    if (!script.path.empty()) {
        const bool played = runnerPlayScript(script, outFolder, failure);
        // Stopped before the result is looked at, so that the kernel goes down after a failed
        // script too.
        kernel.stop();
        if (!played)
            return fail(failure);
        std::printf("%s: played %s, saved %s/script.ils\n", program, script.path.c_str(), outFolder.c_str());
        return 0;
    }
#endif
    bool ok = runnerDocumentRoundTrip(outFolder, checked, failure);
    kernel.stop();
    // The tree dump is looked for only after the kernel has stopped. With ok tested first, an
    // earlier failure keeps its own message and is not replaced by this one.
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
