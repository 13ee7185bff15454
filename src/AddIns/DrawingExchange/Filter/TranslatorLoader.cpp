/*
 * Forwards drawing operations to the exports of a library that is found and loaded on first use.
 * The calls share one process-wide state: a reference to the library and the pointer of its
 * add-in. An operation first runs load(), which returns at once when the library is in, and then
 * looks its export up by name. If loading fails, the void operations do nothing and the bool ones
 * return false. The add-in must be set before the load for startup to be called; unload() clears
 * both, so a later load skips startup until the add-in is set again.
 */
#include "TranslatorLoader.h"

#include "Base/OS/Plugin.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/Persistence/FileFilter.h"
#include "TranslatorExports.h"

#include <cstdio>

namespace epDWG {

namespace {

struct LoaderState {
    kr::Reference<krPlugin::Plugin> translator;
    // Not owned. While it is null, load() leaves the startup export uncalled.
    epKernel::AddIn* addIn = nullptr;
    ~LoaderState() { translator = nullptr; }
};

LoaderState& state()
{
    // Built on first use, so a call made during static initialization elsewhere still finds a
    // constructed state.
    static LoaderState s;
    return s;
}

// The exports load() insists on. An operation added below needs its name here too, because the
// operations call the looked-up symbol without testing it for null.
const char* const kExports[] = {
    EP_DWG_TRANSLATOR_EXPORT(startup),  EP_DWG_TRANSLATOR_EXPORT(shutdown),
    EP_DWG_TRANSLATOR_EXPORT(reset),    EP_DWG_TRANSLATOR_EXPORT(getImportedFileOptions),
    EP_DWG_TRANSLATOR_EXPORT(getPageSize), EP_DWG_TRANSLATOR_EXPORT(open),
    EP_DWG_TRANSLATOR_EXPORT(save),     EP_DWG_TRANSLATOR_EXPORT(importFile),
    EP_DWG_TRANSLATOR_EXPORT(exportFile),
};

// The lookup goes by name alone, so Fn must match the signature the library gives that export; a
// mismatch shows up neither in the build nor in load().
template <class Fn>
Fn symbol(const char* name)
{
    krPlugin::Plugin* p = state().translator.get();
    return p ? reinterpret_cast<Fn>(p->getSymbol(name)) : nullptr;
}

// A new reference for the export, which releases it.
epKernel::FileFilterExecuteContext* handOver(const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    // A null context is passed on as null and takes no reference.
    epKernel::FileFilterExecuteContext* c = context.get();
    if (c)
        c->ref();
    return c;
}

}  // namespace

bool TranslatorLoader::isLoaded() { return state().translator.get() != nullptr; }

bool TranslatorLoader::load()
{
    LoaderState& s = state();
    if (s.translator)
        return true;
    epKernel::AddInFileLocation& files = epKernel::AddInFileLocation::getInstance();
    krString::IString shared = files.getSharedName(krString::IString(u"epDWGTranslator"));
    krString::IString path;
    if (!files.findFile(shared, path)) {
        std::printf("ERROR: Can not find the file: %s \n", shared.asUTF8());
        std::fflush(stdout);
        return false;
    }
    krPlugin::PluginLoader loader;
    kr::Reference<krPlugin::Plugin> lib = loader.load(path.asMultibyte());
    if (!lib)
        return false;
    // A library without the whole table is no translator: every call below
    // relies on its export being there.
    for (const char* name : kExports)
        if (!lib->getSymbol(name)) {
            std::printf("ERROR: The translator %s has no export %s \n", path.asUTF8(), name);
            std::fflush(stdout);
            return false;
        }
    // Stored after the table check, so a refused library leaves isLoaded() false and the next call
    // tries again. It must be set before startup, since symbol() reads the library from the state.
    s.translator = lib;
    if (s.addIn)
        if (auto startup = symbol<TranslatorStartupFn>(EP_DWG_TRANSLATOR_EXPORT(startup)))
            startup(s.addIn);
    return true;
}

void TranslatorLoader::unload()
{
    // The shutdown export lives in the library, so it has to run before the reference is dropped.
    LoaderState& s = state();
    if (s.translator)
        if (auto shutdown = symbol<TranslatorShutdownFn>(EP_DWG_TRANSLATOR_EXPORT(shutdown)))
            shutdown();
    s.translator = nullptr;
    s.addIn = nullptr;
}

void TranslatorLoader::setTranslatorAddIn(epKernel::AddIn* addIn) { state().addIn = addIn; }
epKernel::AddIn* TranslatorLoader::translatorAddIn() { return state().addIn; }

void TranslatorLoader::reset(epKernel::FileFilter* filter)
{
    if (load())
        symbol<TranslatorResetFn>(EP_DWG_TRANSLATOR_EXPORT(reset))(filter);
}

void TranslatorLoader::getImportedFileOptions(epKernel::FileFilter* filter, DWGImportOptions* options,
                                              const krString::IString& fileName)
{
    if (load())
        symbol<TranslatorImportOptionsFn>(EP_DWG_TRANSLATOR_EXPORT(getImportedFileOptions))(filter, options, fileName);
}

void TranslatorLoader::getPageSize(epKernel::FileFilter* filter, const krString::IString& source, double resolution,
                                   double& width, double& height)
{
    // When the load fails, width and height keep the values the caller gave them.
    if (load())
        symbol<TranslatorPageSizeFn>(EP_DWG_TRANSLATOR_EXPORT(getPageSize))(filter, source, resolution, width, height);
}

bool TranslatorLoader::open(epKernel::FileFilter* filter,
                            const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!load())
        return false;
    // handOver() runs after the load check because the export is what releases the extra
    // reference; taken before a failed load, it would leak the context.
    return symbol<TranslatorContextFn>(EP_DWG_TRANSLATOR_EXPORT(open))(filter, handOver(context));
}

bool TranslatorLoader::save(epKernel::FileFilter* filter,
                            const kr::Reference<epKernel::FileFilterExecuteContext>& context, bool saveAs)
{
    if (!load())
        return false;
    return symbol<TranslatorSaveFn>(EP_DWG_TRANSLATOR_EXPORT(save))(filter, handOver(context), saveAs);
}

bool TranslatorLoader::importFile(epKernel::FileFilter* filter,
                                  const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!load())
        return false;
    return symbol<TranslatorContextFn>(EP_DWG_TRANSLATOR_EXPORT(importFile))(filter, handOver(context));
}

bool TranslatorLoader::exportFile(epKernel::FileFilter* filter,
                                  const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!load())
        return false;
    return symbol<TranslatorContextFn>(EP_DWG_TRANSLATOR_EXPORT(exportFile))(filter, handOver(context));
}

}  // namespace epDWG
