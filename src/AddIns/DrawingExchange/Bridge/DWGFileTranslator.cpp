/*
 * Opens, saves, imports and exports drawings for the application's file filter, with a table of C
 * functions at the end as the way in. Open and save carry a native document inside the drawing:
 * open unpacks it to a temporary file and loads that, save writes the native file first and then
 * puts it into the drawing. Import and export move curves through page records instead. One
 * importer is kept between calls, so the options, the page sizes and the import itself answer from
 * the same drawing until the import ends or reset is called.
 */
#include "DWGFileTranslator.h"

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGExporter.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/DrawingExchange/Filter/TranslatorExports.h"
#include "Base/OS/Filename.h"
#include "Base/OS/TempFile.h"
#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "AddIns/Illustration/Exchange/CurveGathering.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"

#include <memory>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace epDWG {

namespace {

// Null before startup and after shutdown; localized() then gives its fallback text.
epKernel::AddIn* g_addIn = nullptr;
// Set while the host runtime is meant to be up, which keeps a repeated startup call from starting
// it twice.
kr::Reference<Manager> g_manager;
// The importer of the drawing being imported; one at a time per process.
std::unique_ptr<DWGCurveImporter> g_importer;

krString::IString localized(const char* key, const char* fallback)
{
    krString::IString text(fallback, krString::UTF8Encoding);
    return g_addIn ? g_addIn->getLocalizedString(krString::CString(key), text) : text;
}

bool translatorFileExists(const krString::IString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.asMultibyte(), &st) == 0;
}

// A drawing path this platform cannot handle: DWG files have no reader here.
bool refuseDwg(const krString::IString& path, epKernel::FileFilterExecuteContext* context)
{
    // Only the suffix is looked at, in lower case, so Plan.DWG is refused like plan.dwg while
    // plan.dxf goes on. The file itself is not opened.
    krString::IString suffix = krOS::Filename(path).baseSuffix();
    suffix.toLowerCase();
    if (suffix != krString::IString(u"dwg"))
        return false;
    // An error already in the context is left alone, so the first reason given is the one that
    // stays.
    if (context && context->ok())
        context->setErr(1, krString::IString(u"DWG drawings cannot be read or written on this platform; use DXF."));
    return true;
}

// A private folder for one operation's carried document: made with
// mkdtemp (mode 0700) and removed with what it holds afterwards.
class TemporaryFolder {
public:
    // A temporary directory of /tmp gives the pattern /tmp/EP090407EPDWG-XXXXXX. mkdtemp
    // overwrites the six X's in place, hence the writable buffer, and m_path stays empty if it
    // fails, which is what valid() tests.
    TemporaryFolder()
    {
        std::string base = krOS::getTempDirectory().name().asUTF8();
        if (base.empty() || base.back() != '/')
            base += '/';
        std::string tmpl = base + "EP090407EPDWG-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~TemporaryFolder()
    {
        // rmdir takes away only an empty directory, so the file has to go first.
        if (m_path.empty() || m_keep)
            return;
        if (!m_file.empty())
            std::remove(m_file.c_str());
        ::rmdir(m_path.c_str());
    }
    // Two copies would both remove the same folder, the first of them while the other still used
    // it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    // A new name inside, made from a fresh identifier.
    krString::IString newFile()
    {
        // One name is remembered for the destructor, so a folder serves a single file: after a
        // second call the first file would stay, and the folder with it.
        krOS::Uuid id;
        id.generate();
        m_file = m_path + "/" + id.asString().asChar();
        return krString::IString(m_file.c_str(), krString::UTF8Encoding);
    }
    bool valid() const { return !m_path.empty(); }
    // The document still reads from the file: it stays.
    void keep() { m_keep = true; }

private:
    std::string m_path, m_file;
    bool m_keep = false;
};

}  // namespace

epKernel::AddIn* translatorAddIn() { return g_addIn; }

bool Manager::startup() { return startHostRuntime(); }
void Manager::shutdown() { stopHostRuntime(); }

// Gives the code that DWGExporter::setVersionCode takes, matched on the active item's exact name:
// epDWGFileItem2004 gives 2. No filter, no active item or an unlisted name gives 4, the same as
// the 2010 item.
int32_t DWGFileTranslator::versionCodeOf(const epKernel::FileFilter* filter)
{
    const epKernel::FileFilterItem* item = filter ? filter->getActiveItem() : nullptr;
    if (!item)
        return 4;
    static const std::pair<const char*, int32_t> names[] = {
        {"epDWGFileItem2010", 4}, {"epDWGFileItem2007", 3}, {"epDWGFileItem2004", 2}, {"epDWGFileItem2000", 1}};
    for (auto& [name, code] : names)
        if (item->getName().compare(name) == 0)
            return code;
    return 4;
}

// Reads the drawing, lets the handler write the carried document to a temporary file, then opens
// that file as the document. A drawing without one gets a default sketch instead, and its curves
// may then be imported automatically.
bool DWGFileTranslator::open(epKernel::FileFilter* filter,
                             const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!context)
        return false;
    const krString::IString path = context->getFilename().name();
    if (refuseDwg(path, context.get()))
        return false;
    // Declared ahead of the handler and the document reference so that it is destroyed after both,
    // and the file is not removed while they are in use.
    TemporaryFolder folder;
    const krString::IString temp = folder.valid() ? folder.newFile() : krString::IString();
    ImporterPortfolioHandler handler(temp);
    bool read = false, endedEarly = false;
    {
        // The drawing's database goes once its document's data are out:
        // the automatic import that may follow reads the drawing itself.
        DWGImporter importer;
        // Without a temporary file the drawing is not read at all and the failure branch below
        // reports it. The stream is closed whether or not the read worked, before the file is
        // opened again as a document. The early-end flag must be copied out here, as the importer
        // dies with this block.
        read = !temp.isEmpty() && importer.import(path, &handler);
        handler.closeStream();
        endedEarly = importer.endedEarly();
    }
    DWGOpenOptions* options = filter ? getAsDWGOpenOptions(filter->getFileOptions(0, path)) : nullptr;
    if (!read) {
        std::printf("DWGFileTranslator::open() -- open dwg file failed \n");
        std::fflush(stdout);
        // The more exact reason goes first; the general message is for a context that still has no
        // error.
        if (context->ok() && endedEarly)
            context->setErr(1, localized("lclzFileEndsEarly", "The file ends early: it is cut short."));
        if (context->ok())
            context->setErr(1, localized("tagDWGMessage",
                                         "Bad file data. \n Please note: Quillcraft Vereroru can only open DWG files "
                                         "created from Quillcraft Vereroru and Quillcraft Vereroru for Ostrand."));
        return false;
    }
    bool autoImport = false;
    // A drawing that carries no document of this system was last saved by
    // the CAD application (or another drawing writer), not by this system.
    const bool savedElsewhere = !handler.hasData();
    // The default sketch takes the place of the missing document, so the load below finds a file
    // at temp in both cases. Automatic import can be turned on only in this branch: a drawing that
    // carries its own document already has its strokes.
    if (savedElsewhere) {
        krString::IString destination = temp;
        if (!epSupport::ApplicationFiles::useUserFile(destination, krString::IString(u"dwgSketchDefault.ils"))) {
            context->setErr(2, localized("lclzUseDefaultFileFailed", "Operate dwgSketchDefault.ils failed!"));
            return false;
        }
        if (options)
            autoImport = options->autoImport();
    }
    kr::Reference<epKernel::Document> document = epKernel::openNativeStreamFile(temp, context, false);
    if (document && context->ok()) {
        // importFile reads this mark back to decide whether very small curves are let in.
        document->setSavedByOSTD(savedElsewhere);
        // The document now stands for the drawing; its data leave the temporary.
        if (!document->updateSourceFile(path))
            folder.keep();
        // This comes last because the import needs the finished document, and the drawing's first
        // importer is gone by now. Its outcome does not change the result: the document is open
        // either way.
        if (autoImport)
            epKernel::IFileFilterCallback::invokeAutoImport(filter, context.get());
        return true;
    }
    return false;
}

bool DWGFileTranslator::save(epKernel::FileFilter* filter,
                             const kr::Reference<epKernel::FileFilterExecuteContext>& context, bool saveAs)
{
    if (!context)
        return false;
    epKernel::Document* document = context->getDocument();
    const krString::IString target = context->getFilename().name();
    if (refuseDwg(target, context.get()))
        return false;
    // A false here with no error in the context returns true: the save stopped at the options,
    // which is not reported as a failure.
    if (!epKernel::IFileFilterCallback::invokeShowOptions(filter, context.get()))
        return context->ok();
    krString::IString source;
    bool useExisting = true;
    // A plain save leaves source empty and useExisting true, so the exporter builds on the target
    // if it exists. Save As from a.dxf to b.dxf passes a.dxf as the source. If the document's file
    // is gone or has a suffix the filter does not support, both are dropped and a new drawing is
    // begun, even over an existing target.
    if (saveAs && document) {
        source = document->getFilename();
        krString::CString suffix = krOS::Filename(source).baseSuffix().convertToCString();
        suffix.toLowerCase();
        if (!translatorFileExists(source) || !filter || filter->isFileExtensionSupported(suffix) < 0) {
            source = krString::IString();
            useExisting = false;
        }
    }
    // The native save needs the flag of this operation; the caller's flag is put back before the
    // result is tested, so both ways out leave it as it was.
    const epKernel::FileFilterExecuteContext::EExecuteFlag kept = context->getFlag();
    context->setFlag(saveAs ? epKernel::FileFilterExecuteContext::eSaveAs : epKernel::FileFilterExecuteContext::eSave);
    const bool native = epKernel::saveNativeStreamFile(target, context, false);
    context->setFlag(kept);
    if (!native)
        return context->ok();
    // Asked for again because the native save ran in between. The handler is given the native file
    // just written, so this cannot move ahead of that save.
    document = context->getDocument();
    ExporterPortfolioHandler handler(document ? document->getNativeFilename() : krString::IString());
    DWGExporter saver;
    saver.setVersionCode(versionCodeOf(filter));
    if (saver.save(target, &handler, useExisting, source, context.get()))
        return true;
    std::printf("save failed \n");
    std::fflush(stdout);
    // An empty message still marks the context as failed when no step below gave a reason.
    if (context->ok())
        context->setErr(1, krString::IString());
    return false;
}

// The importer stays owned by g_importer: the pointer may be null, and it is dead after reset,
// after importFile, or once options are asked for another drawing.
DWGCurveImporter* DWGFileTranslator::currentImporter() { return g_importer.get(); }

// Fills the options from the layouts of the current importer, which must exist. True means there
// are layouts to offer, even if options is null or was already filled.
bool DWGFileTranslator::initCurveImporterOptions(DWGImportOptions* options)
{
    if (!g_importer)
        return false;
    kr::vector<krString::IString> names;
    int active = -1;
    g_importer->getLayoutNames(names, active, false);
    // The options stay uninitialised here, and importFile takes that as the sign that there is
    // nothing to import.
    if (names.empty()) {
        std::printf("[ERROR]: DWGFileFilter::initCurveImporterOptions gets the empty layout names\n");
        std::fflush(stdout);
        return false;
    }
    // A current layout that shows nothing (an empty model space, as this
    // system's own export leaves it) is not offered: the first layout that
    // shows curves is chosen instead.
    if (active < 0)
        active = 0;
    // Options already filled keep the user's choices.
    if (options && !options->isInited()) {
        options->setSourceNames(std::vector<krString::IString>(names.begin(), names.end()), active);
        options->setInited(true);
    }
    return true;
}

// Asking again for the same path keeps both the importer and the choices made so far; a new path
// replaces the importer.
void DWGFileTranslator::getImportedFileOptions(epKernel::FileFilter*, DWGImportOptions* options,
                                               const krString::IString& path)
{
    // An importer left from another drawing would answer for the wrong file.
    if (g_importer && g_importer->getFilename() == path)
        return;
    g_importer = std::make_unique<DWGCurveImporter>(path, true, kr::vector<KtDbObjectId>());
    // Without this, initCurveImporterOptions would take the options as filled and keep the layout
    // names of the previous drawing.
    if (options)
        options->setInited(false);
    initCurveImporterOptions(options);
}

void DWGFileTranslator::getPageSize(epKernel::FileFilter*, const krString::IString& sourceName, double resolution,
                                    double& width, double& height)
{
    // With no importer, width and height are left untouched, so the caller should give them
    // starting values.
    if (g_importer)
        g_importer->getPageSize(sourceName, resolution, width, height);
}

void DWGFileTranslator::reset(epKernel::FileFilter*) { g_importer.reset(); }

// Imports the chosen layout, or all of them, into the document. It uses up the importer and the
// options' filled state: past the context check, every way out clears both.
bool DWGFileTranslator::importFile(epKernel::FileFilter* filter,
                                   const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!context)
        return false;
    const krString::IString path = context->getFilename().name();
    DWGImportOptions* options =
        filter ? getAsDWGImportOptions(filter->getFileOptions(epKernel::FileFilterExecuteContext::eImport, path)) : nullptr;
    bool result = false;
    bool refused = false;
    // An importer left by getImportedFileOptions is used again, since the choices in the options
    // were made against its layouts. With none, one is made here and the options get their
    // defaults.
    if (!path.isEmpty() && !g_importer) {
        if (!options) {
            std::printf("[ERROR-] DWGFileFilter::getFileOptions is NOT DWGImportOptions \n");
            std::fflush(stdout);
            refused = true;
        } else {
            g_importer = std::make_unique<DWGCurveImporter>(path, true, kr::vector<KtDbObjectId>());
            initCurveImporterOptions(options);
        }
    }
    if (!refused) {
        if (options && options->isInited() && g_importer) {
            epKernel::Document* document = context->getDocument();
            epKernel::OccurrenceRoot* root = context->getOccRoot();
            // Into a drawing the CAD application saved, every curve comes in:
            // the check after the import asks whether the very small ones go.
            const bool keepsAll = context->ignorePixelResolution();
            // The setting belongs to the caller's context, so it is raised for this import alone
            // and put back from keepsAll afterwards.
            if (document && document->getSavedByOSTD())
                context->setIgnorePixelResolution(true);
            // Each layer's strokes painted together once they are all in.
            epIllustration::VectorLayer::StrokeBatch batch;
            if (options->isImportAll()) {
                epIllustration::PageInfoList pages;
                g_importer->getAllPageInfo(pages, false);
                if (g_importer->updateAllPageInfo(pages, options)) {
                    // The records hold all the strokes need: the drawing's
                    // database goes before they are made.
                    g_importer.reset();
                    result = epIllustration::importCurves(document, root, pages, context.get()) != nullptr;
                }
            } else {
                // One layout, found by name. An unknown name leaves page null and the import ends
                // as failed.
                const krString::IString name = options->getSelectedSourceName();
                kr::Reference<epIllustration::PageInfo> page;
                g_importer->getPageInfo(name, page);
                if (page && g_importer->updatePageInfo(page, options, -1.0)) {
                    // As with all pages, the importer goes only after updatePageInfo, its last
                    // use.
                    g_importer.reset();
                    if (options->getImportDestination() == DWGImportOptions::eNewPage)
                        result = epIllustration::importCurves(document, root, page.get(), context.get(), true,
                                                              nullptr) != nullptr;
                    else
                        result = epIllustration::importCurvesToDefaultGroup(document, page.get(), context.get()) !=
                                 nullptr;
                }
            }
            context->setIgnorePixelResolution(keepsAll);
        } else if (context->ok()) {
            // The order runs from the most exact reason to the least: the importer's own refusal,
            // then a file cut short, then no curves, which also covers the case of no importer.
            context->setErr(1, g_importer && !g_importer->refusal().isEmpty() ? g_importer->refusal()
                               : g_importer && g_importer->endedEarly()
                                   ? localized("lclzFileEndsEarly", "The file ends early: it is cut short.")
                                   : localized("lclzOptionsUnInited", "No curves in this file."));
        }
    }
    // The checking pass (flag 5) records only what its steps recorded.
    if (!result && static_cast<int>(context->getFlag()) != 5) {
        std::printf("import curve failed \n");
        std::fflush(stdout);
        if (context->ok())
            context->setErr(1, krString::IString());
    }
    // Clearing the state lets the next import fill the options from its own drawing; if it stayed
    // set, the old layout names would be kept.
    if (options)
        options->setInited(false);
    g_importer.reset();
    return result;
}

// Gathers stroke curves from the selection or from the whole default group, as the options say,
// and writes them through DWGExporter. No curves at all counts as a failure, and no file is
// written.
bool DWGFileTranslator::exportFile(epKernel::FileFilter* filter,
                                   const kr::Reference<epKernel::FileFilterExecuteContext>& context)
{
    if (!context)
        return false;
    epKernel::IFileOptions* raw =
        filter ? filter->getFileOptions(epKernel::FileFilterExecuteContext::eExport, krString::IString()) : nullptr;
    DWGExportOptions* options = getAsDWGExportOptions(raw);
    epKernel::Document* document = context->getDocument();
    epIllustration::PageInfoList pages;
    if (document) {
        if (options && options->getCurveSrc() == DWGExportOptions::eSelectedCurves)
            epIllustration::gatherSelectedStrokeCurves(document, context->getOccRoot(), pages);
        else
            epIllustration::gatherAllStrokeCurves(document->getDefaultGroup(), pages);
    }
    if (!pages.empty() && options) {
        DWGExporter exporter;
        // The exporter makes its own DWGExportOptions from the raw pointer, so raw is passed and
        // not options.
        if (exporter.exportCurves(context->getFilename().name(), pages, raw, context.get()))
            return true;
    }
    std::printf("export failed \n");
    std::fflush(stdout);
    if (context->ok())
        context->setErr(1, krString::IString());
    return false;
}

}  // namespace epDWG

// ---- the export table --------------------------------------------------------------

#define KR_TRANSLATOR_EXPORT extern "C" DRAWINGBRIDGE_API

namespace {
// The context reference handed to an export is released on every path.
struct Handed {
    epKernel::FileFilterExecuteContext* c;
    // A null context is allowed: nothing is released, and the translator's own check returns
    // false.
    ~Handed()
    {
        if (c)
            c->unref();
    }
};
}  // namespace

KR_TRANSLATOR_EXPORT void epDWGTranslator_startup(epKernel::AddIn* addIn)
{
    // The runtime is started on the first call only, but a later call with an add-in still
    // replaces g_addIn and loads its language package.
    if (!epDWG::g_manager) {
        epDWG::g_manager = kr::Reference<epDWG::Manager>(new epDWG::Manager(addIn));
        epDWG::g_manager->startup();
    }
    if (addIn) {
        epDWG::g_addIn = addIn;
        addIn->loadLanguagePackage();
    }
}

KR_TRANSLATOR_EXPORT void epDWGTranslator_shutdown()
{
    // Dropping the manager makes a second shutdown harmless and lets a later startup start the
    // runtime again.
    if (epDWG::g_manager) {
        epDWG::g_manager->shutdown();
        epDWG::g_manager = nullptr;
    }
    epDWG::g_addIn = nullptr;
}

KR_TRANSLATOR_EXPORT bool epDWGTranslator_open(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* c)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context(c);
    // Declared after context and so destroyed before it: the handed reference is given back while
    // context still refers to the object. The other exports that take a context keep the same
    // order.
    Handed handed{c};
    return epDWG::DWGFileTranslator().open(filter, context);
}

KR_TRANSLATOR_EXPORT bool epDWGTranslator_save(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* c,
                                               bool saveAs)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context(c);
    Handed handed{c};
    return epDWG::DWGFileTranslator().save(filter, context, saveAs);
}

KR_TRANSLATOR_EXPORT void epDWGTranslator_reset(epKernel::FileFilter* filter) { epDWG::DWGFileTranslator().reset(filter); }

KR_TRANSLATOR_EXPORT void epDWGTranslator_getImportedFileOptions(epKernel::FileFilter* filter,
                                                                 epDWG::DWGImportOptions* options,
                                                                 const krString::IString& path)
{
    // The translator object lasts for this one call; what must survive until the import is held in
    // g_importer, not in the object.
    epDWG::DWGFileTranslator().getImportedFileOptions(filter, options, path);
}

KR_TRANSLATOR_EXPORT void epDWGTranslator_getPageSize(epKernel::FileFilter* filter, const krString::IString& source,
                                                      double resolution, double& width, double& height)
{
    epDWG::DWGFileTranslator().getPageSize(filter, source, resolution, width, height);
}

KR_TRANSLATOR_EXPORT bool epDWGTranslator_importFile(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* c)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context(c);
    Handed handed{c};
    return epDWG::DWGFileTranslator().importFile(filter, context);
}

KR_TRANSLATOR_EXPORT bool epDWGTranslator_exportFile(epKernel::FileFilter* filter, epKernel::FileFilterExecuteContext* c)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context(c);
    Handed handed{c};
    return epDWG::DWGFileTranslator().exportFile(filter, context);
}
