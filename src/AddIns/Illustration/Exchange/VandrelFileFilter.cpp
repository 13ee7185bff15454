/*
 * Puts a pen-file filter into the registry and routes each execute request by the context's flag
 * to one of two paths. Import reads strokes straight into the occurrence root the context already
 * has. Open first builds a document from a default sketch file, then hands the filter and context
 * to the auto-import callback. Both paths record their errors in the context, which also supplies
 * the final result.
 */
#include "AddIns/Illustration/Exchange/VandrelFileFilter.h"

#include <cstdlib>

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/ImageFileFilter.h"
#include "AddIns/Illustration/Exchange/VandrelParser.h"
#include "Base/OS/File.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/NativeFileFilter.h"

namespace epIllustration {

namespace {

krString::IString penText(const char* key, const char* english)
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(key),
                                                   krString::IString(english, krString::UTF8Encoding));
}

}  // namespace

VandrelFileFilter::VandrelFileFilter() : epKernel::FileFilter(krString::CString("epVandrelFile"))
{
    kr::Reference<epKernel::FileFilterItem> item(
        new epKernel::FileFilterItem(penText("lclzVandrelFile", "Vandrel")));
    item->addFileExtension(krString::CString("wpi"));
    item->addFileExtension(krString::CString("wac"));
    // The import reads InkML under any of the names; this one is InkML's own.
    item->addFileExtension(krString::CString("inkml"));
    item->setModeBits(5);
    addItem(item.get());
}

VandrelFileFilter::~VandrelFileFilter() = default;

void VandrelFileFilter::registerFilter()
{
    // The reference holds the new filter while the registry call runs.
    kr::Reference<VandrelFileFilter> filter(new VandrelFileFilter());
    epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 3.0);
}

bool VandrelFileFilter::registerFilterOf(epKernel::AddIn*)
{
    registerFilter();
    return true;
}

bool VandrelFileFilter::isVisible() const
{
    // Read once, on the first call, so changing the variable later has no effect in this process.
    // Being set is enough, even to 0.
    static const bool shown = std::getenv("EP_SHOW_VANDREL") != nullptr;
    return shown;
}

// The bools from open and import are dropped, so a failure reaches the caller only if it is
// recorded in the context. Other flags do nothing and return the context's state as it was.
bool VandrelFileFilter::execute(epKernel::FileFilterExecuteContext* context)
{
    if (!context)
        return false;
    kr::Reference<epKernel::FileFilterExecuteContext> held(context);
    switch (context->getFlag()) {
    case epKernel::FileFilterExecuteContext::eOpen: open(held); break;
    case epKernel::FileFilterExecuteContext::eImport: import(held); break;
    default: break;
    }
    return context->ok();
}

bool VandrelFileFilter::import(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    if (!importVandrelOperation(context->getOccRoot(), context->getFilename().name())) {
        // The file is checked for a cut-off end only after the import has failed, to pick the
        // message; the code is 1 either way.
        context->setErr(1, VandrelParser::fileEndsEarly(context->getFilename().name())
                               ? penText("lclzFileEndsEarly", "The file ends early: it is cut short.")
                               : penText("lclzVandrelNothingRead", "No stroke could be read from this pen file."));
        return false;
    }
    return true;
}

bool VandrelFileFilter::open(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    // Checked before the default sketch is prepared, so a missing pen file stops here with code 2.
    if (!krOS::doesFileExist(context->getFilename())) {
        context->setErr(2, penText("lclzVandrelFileNotExisted", "This Vandrel file does not exist!"));
        return false;
    }
    krString::IString copy;
    if (!useDefaultDwgSketchFile(copy)) {
        context->setErr(2, penText("lclzUseDefaultFileFailed", "Operate dwgSketchDefault.ils failed!"));
        return false;
    }
    kr::Reference<epKernel::Document> doc = epKernel::openNativeStreamFile(copy, context, false);
    if (doc.isNull() || !context->ok())
        return false;
    doc->updateSourceFile(krString::IString());
    // Needs the document opened above. An error the callback records in the context turns the
    // result below to false.
    epKernel::IFileFilterCallback::invokeAutoImport(this, context.get());
    return context->ok();
}

}  // namespace epIllustration
