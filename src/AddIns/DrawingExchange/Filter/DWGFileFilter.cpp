/*
 * Offers drawings to the host's file filter registry and carries out requests by handing the
 * context to TranslatorLoader, after turning away the dwg suffix. onStartup stores the add-in and
 * the document access in file-wide pointers, then builds and registers the filter, whose labels
 * and messages are looked up through the stored add-in. The work after execution runs in a fixed
 * order around m_smallCurves and m_postExecuteMessage: postExecuteCheck finds the curves and
 * writes the question, getPostExecuteMessages hands it out, and postExecuteAction deletes on the
 * answer. The later steps know only what the last check left behind.
 */
#include "DWGFileFilter.h"

#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/DrawingExchange/Filter/IllustrationDocumentAccess.h"
#include "AddIns/DrawingExchange/Filter/TranslatorLoader.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/Filename.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace epDWG {

namespace {

// Set by onStartup and cleared by onShutdown; while it is null, localized returns its built-in
// fallback text.
epKernel::AddIn* g_dwgAddIn = nullptr;
// Not owned. It is null until setImportedDocumentAccess or onStartup fills it, and without it the
// checks after execution leave the document alone.
ImportedDocumentAccess* g_access = nullptr;

epKernel::AddIn g_dwgAddInObject("QuendrixQXD:DWG", onStartup, onShutdown);
epKernel::AddIn g_translatorAddInObject("QuendrixQXD:DWGTranslator", onTranslatorStartup, onTranslatorShutdown);

krString::IString localized(const char* key, const char* fallback)
{
    krString::IString text(fallback, krString::UTF8Encoding);
    return g_dwgAddIn ? g_dwgAddIn->getLocalizedString(krString::CString(key), text) : text;
}

}  // namespace

ImportedDocumentAccess::~ImportedDocumentAccess() = default;
void setImportedDocumentAccess(ImportedDocumentAccess* access) { g_access = access; }
epKernel::AddIn* dwgAddIn() { return g_dwgAddIn; }

// The low corner lies m below zero and the high corner 2 * m beyond the canvas, where m is the
// largest of width, height and 2000. A canvas of 3000 by 1000 gives -3000, -3000, 9000, 7000; one
// of 800 by 600 uses 2000 and gives -2000, -2000, 4800, 4600.
OuterSpaceRect outerSpaceRect(int32_t w, int32_t h)
{
    // Worked in 64 bits because w + 2 * m leaves the 32-bit range once a side passes about 715
    // million; the clamp then pins the corner to the limit instead of letting it wrap.
    const int64_t m = std::max<int64_t>(std::max<int64_t>(w, h), 2000);
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp(-m), clamp(-m), clamp(w + 2 * m), clamp(h + 2 * m)};
}

kr::Reference<DWGFileFilter> DWGFileFilter::create() { return kr::Reference<DWGFileFilter>(new DWGFileFilter); }

DWGFileFilter::DWGFileFilter() : epKernel::FileFilter(krString::CString("epDWGFile"))
{
    struct Item {
        const char* key;
        const char* label;
        const char* name;
        int32_t modes;
    } items[] = {
        {"lclzAllDWGFile", "Ostrand Drawing (DXF)", nullptr, 13},
        {"lclz2010DWGFile", "Ostrand 2010 Drawing (DXF)", "epDWGFileItem2010", 2},
        {"lclz2007DWGFile", "Ostrand 2007 Drawing (DXF)", "epDWGFileItem2007", 2},
        {"lclz2004DWGFile", "Ostrand 2004 Drawing (DXF)", "epDWGFileItem2004", 2},
        {"lclz2000DWGFile", "Ostrand 2000 Drawing (DXF)", "epDWGFileItem2000", 2},
    };
    for (const Item& i : items) {
        kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(localized(i.key, i.label)));
        if (i.name)
            item->setName(krString::CString(i.name));
        // Drawings are DXF here; the first item also names DWG files so that
        // opening one can say why it cannot be read.
        item->addFileExtension(krString::CString("dxf"));
        if (!i.name)
            item->addFileExtension(krString::CString("dwg"));
        item->setModeBits(i.modes);
        addItem(item.get());
    }
    kr::Reference<DWGExportOptions> exportOptions = DWGExportOptions::create();
    kr::Reference<DWGImportOptions> importOptions = DWGImportOptions::create();
    kr::Reference<DWGOpenOptions> openOptions = DWGOpenOptions::create();
    addFileOptions(exportOptions.get());
    addFileOptions(importOptions.get());
    addFileOptions(openOptions.get());
    // When the import options are asked for a source size they emit this signal, and getPageSize
    // passes the question on to the translator.
    importOptions->sourceSizeSignal().connect(this, &DWGFileFilter::getPageSize);
}

DWGFileFilter::~DWGFileFilter() = default;

bool DWGFileFilter::execute(epKernel::FileFilterExecuteContext* context)
{
    if (!context)
        return false;
    krString::IString suffix = context->getFilename().baseSuffix();
    suffix.toLowerCase();
    if (suffix == krString::IString(u"dwg")) {
        // An error already in the context is kept. Either way the call ends before the translator
        // is loaded.
        if (context->ok())
            context->setErr(1, krString::IString(u"DWG drawings cannot be read or written on this platform; use DXF."));
        return false;
    }
    // Holds a reference of its own for as long as the translator works on the context.
    const kr::Reference<epKernel::FileFilterExecuteContext> ctx(context);
    bool called = true;
    // The comma expressions turn a finished call into true, so called is false only when the
    // translator could not be loaded. Whether the operation itself worked is read from
    // context->ok() at the end, which alone decides for a flag outside 0 to 5.
    switch (static_cast<int32_t>(context->getFlag())) {
    case 0: called = TranslatorLoader::load() && (TranslatorLoader::open(this, ctx), true); break;
    case 1: called = TranslatorLoader::load() && (TranslatorLoader::save(this, ctx, false), true); break;
    case 2: called = TranslatorLoader::load() && (TranslatorLoader::save(this, ctx, true), true); break;
    case 3:
    case 5: called = TranslatorLoader::load() && (TranslatorLoader::importFile(this, ctx), true); break;
    case 4: called = TranslatorLoader::load() && (TranslatorLoader::exportFile(this, ctx), true); break;
    default: break;
    }
    return called && context->ok();
}

// Goes beyond the base lookup only for flag 3 with a file name, when the translator is handed the
// import options and that name. With an empty name, as reset passes, the translator is not called.
epKernel::IFileOptions* DWGFileFilter::getFileOptions(int32_t flag, const krString::IString& fileName) const
{
    epKernel::IFileOptions* options = epKernel::FileFilter::getFileOptions(flag, fileName);
    if (flag == 3 && !fileName.isEmpty()) {
        DWGImportOptions* import = getAsDWGImportOptions(options);
        if (!import) {
            std::printf("[ERROR-] DWGFileFilter::getFileOptions is NOT DWGImportOptions \n");
            std::fflush(stdout);
            return nullptr;
        }
        TranslatorLoader::getImportedFileOptions(const_cast<DWGFileFilter*>(this), import, fileName);
    }
    return options;
}

void DWGFileFilter::getPageSize(const krString::IString& sourceName, double resolution, double& width, double& height)
{
    TranslatorLoader::getPageSize(this, sourceName, resolution, width, height);
}

// True means only that there is a question to ask. Curves in outer space are deleted here without
// asking and the answer is false, so one run makes either that pass or the small curve pass, not
// both.
bool DWGFileFilter::postExecuteCheck(epKernel::FileFilterExecuteContext* context)
{
    // Cleared before any early return, so that a later yes cannot act on curves listed by a
    // previous check.
    m_smallCurves.clear();
    if (!context)
        return false;
    epKernel::Document* document = context->getDocument();
    if (context->removeOuterSpaceVectors()) {
        int32_t w = 0, h = 0;
        if (!g_access || !g_access->canvasSize(document, w, h))
            return false;
        std::vector<uint64_t> far = g_access->curvesOutside(document, outerSpaceRect(w, h));
        // Deleted in a transaction of its own, so that it can be undone.
        if (!far.empty())
            g_access->deleteCurves(document, far, localized("lclzCullOuterSpaceCurve", "CullOuterSpaceCurve"));
        return false;
    }
    if (context->ignorePixelResolution())
        return false;
    int32_t w = 0, h = 0;
    if (!g_access || !g_access->canvasSize(document, w, h) || !g_access->savedByHostCad(document))
        return false;
    // With the illustration access these ids hold until its next search, so no other search may
    // come between this check and postExecuteAction.
    m_smallCurves = g_access->smallCurves(document, context->getMinCurveLen());
    if (m_smallCurves.empty())
        return false;
    m_postExecuteMessage =
        localized("tagIttyBittyFound", "%d very small curves were found. Delete them ? \n");
    krString::IString count = krString::IString(std::to_string(m_smallCurves.size()).c_str(), krString::UTF8Encoding);
    // Twelve curves turn "%d very small curves" into "12 very small curves". A translated text has
    // to keep the %d, or the number is missing from the question.
    m_postExecuteMessage.replace(krString::IString(u"%d"), count);
    return true;
}

int DWGFileFilter::getPostExecuteMessages(krString::IString& question, krString::IString& detail)
{
    question = m_postExecuteMessage;
    detail = krString::IString();
    return 1;
}

bool DWGFileFilter::postExecuteAction(epKernel::FileFilterExecuteContext* context, int answer)
{
    // Only a yes deletes; the curves are found again by id, so one deleted
    // meanwhile is simply skipped.
    if (answer == 1 && g_access && context && !m_smallCurves.empty())
        g_access->deleteCurves(context->getDocument(), m_smallCurves, localized("lclzCullSmallCurve", "CullSmallCurve"));
    return true;
}

// Fetches the import options with an empty name, which keeps getFileOptions from calling the
// translator, and takes back their inited mark. The curve list and the question go as well, so a
// late postExecuteAction deletes nothing.
void DWGFileFilter::reset()
{
    epKernel::FileFilter::reset();
    if (DWGImportOptions* import = getAsDWGImportOptions(getFileOptions(3, krString::IString())))
        if (import->isInited())
            import->setInited(false);
    TranslatorLoader::reset(this);
    m_smallCurves.clear();
    m_postExecuteMessage = krString::IString();
}

void onStartup(epKernel::AddIn* addIn)
{
    // Has to be set, and the language package loaded, before DWGFileFilter::create below, because
    // the constructor looks up the item labels through this pointer.
    g_dwgAddIn = addIn;
    if (addIn)
        addIn->loadLanguagePackage();
    // An access that was set before start-up stays in place.
    if (!g_access)
        g_access = &illustrationDocumentAccess();
    epKernel::debugAddIns().print("epDWG::onStartup()\n");
    kr::Reference<DWGFileFilter> filter = DWGFileFilter::create();
    epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 0.0);
}

void onShutdown()
{
    g_dwgAddIn = nullptr;
    epKernel::debugAddIns().print("epDWG::onShutdown()\n");
}

void onTranslatorStartup(epKernel::AddIn* addIn) { TranslatorLoader::setTranslatorAddIn(addIn); }

void onTranslatorShutdown()
{
    TranslatorLoader::setTranslatorAddIn(nullptr);
    TranslatorLoader::unload();
}

void forceLink() {}

}  // namespace epDWG
