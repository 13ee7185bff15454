// quillcraft: the desktop program. It starts the kernel and the window
// system in the host's order, opens a window per file named (or a new
// illustration page where the program has pages, else a new sketch), runs
// until the last window closes and shuts down. A failing
// step is named on stderr, exit 1; a bad command line exits 2. A file
// named that cannot be opened is named on stderr and shown in the window
// that opens without it; the session ends with exit 1.
//
//   quillcraft [--config <file>] [--style <name>] [--script <file>] [--dump-tree <file>]
//              [<drawing.ils> ...]
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>

#include "Base/Utility/Error.h"

#include "DialogRoom.h"
#include "EventScript.h"
#include "HostApp.h"
#if KR_HOST_PAGES
#include "IllustrationPage.h"
#endif

namespace {

int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "quillcraft: %s\nusage: quillcraft [--config <file>] [--style <name>] [--script <file>] "
                 "[--dump-tree <file>] [<drawing.ils> ...]\n",
                 why.c_str());
    return 2;
}

int fail(const krHost::HostFailure& f)
{
    std::fprintf(stderr, "quillcraft: step \"%s\" failed: %s\n", f.step.c_str(), f.detail.c_str());
    return 1;
}

// The shipped configuration lies beside the program.
std::string besideProgram(const char* name)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

bool readable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Under a limit on the address space, each thread's own malloc arena (64 MB
// of space held back apiece) would take most of it before the first window
// opens: the threads share two arenas then. A limit too small for the start
// at all (the program, its libraries, a stack of each thread and the
// window's first pictures) is said before anything fails part way; room
// for the dialogs is held beside what the start needs.
bool fitAddressSpace(std::string& why)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    ::mallopt(M_ARENA_MAX, 2);
    const uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t needed = (uint64_t(256) << 20) + threads * (uint64_t(16) << 20);
    if (uint64_t(limit.rlim_cur) >= needed) {
        // The dialogs' room beside that, where the limit leaves it.
        krHost::holdDialogRoom(uint64_t(limit.rlim_cur) - needed);
        return true;
    }
    why = "the address space is limited to " + std::to_string(uint64_t(limit.rlim_cur) >> 20) +
          " MB, too little memory to start: it needs about " + std::to_string(needed >> 20) + " MB";
    return false;
}

int run(int argc, char** argv, const krHost::HostAppOptions& options, const std::string& scriptPath,
        const std::vector<std::string>& script)
{
    krHost::HostApp app;
#if KR_HOST_PAGES
    app.setPageKind(krHost::illustrationPageKind());
#endif
    krHost::HostFailure failure;
    if (!app.start("quillcraft", argc, argv, options, failure))
        return fail(failure);
    int status = 0;
    krHost::EventScript player(app, script);
    if (!scriptPath.empty())
        QTimer::singleShot(0, [&] {
            std::string failed;
            if (!player.run(failed)) {
                std::fprintf(stderr, "quillcraft: step \"script\" failed: %s\n", failed.c_str());
                status = 1;
                // Nobody is there to answer a prompt to save.
                app.abandon();
            }
        });
    const int ran = app.run();
    if (app.startRefused(failure))
        return fail(failure);
    // A file named that could not be opened was said as it was refused and
    // shown in the window; the session's end says it failed all the same.
    if (!status && app.filesRefused())
        status = 1;
    return status ? status : ran;
}

} // namespace

int main(int argc, char** argv)
{
    krHost::HostAppOptions options;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = arg == "--config"   ? &options.kernel.configPath
                             : arg == "--style"  ? &options.style
                             : arg == "--script" ? &scriptPath
                             : arg == "--dump-tree" ? &options.kernel.treeDumpPath
                                                 : nullptr;
        if (!value) {
            if (arg.rfind("--", 0) == 0)
                return usage("unknown argument \"" + arg + "\"");
            options.files.push_back(arg);
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return usage(arg + " needs a value");
        *value = argv[++i];
    }
    options.kernel.addInFolder = besideProgram("Addins");
    if (options.kernel.configPath.empty())
        options.kernel.configPath = besideProgram("quillcraft.config.xml");
    if (!readable(options.kernel.configPath))
        return fail({"config", "cannot read \"" + options.kernel.configPath + "\""});
    std::vector<std::string> script;
    std::string why;
    if (!scriptPath.empty() && !krHost::EventScript::load(scriptPath, script, why))
        return fail({"script", why});

    if (!fitAddressSpace(why))
        return fail({"memory", why});

    // Memory that runs out while the program starts ends it with the reason,
    // never with a crash.
    try {
        return run(argc, argv, options, scriptPath, script);
    } catch (const std::bad_alloc&) {
        return fail({"memory", "the memory ran out"});
    } catch (const krUtil::Error& e) {
        return fail({"start", e.message()});
    }
}
