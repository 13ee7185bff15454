/*
 * Opens and saves native documents for a host, with the execute context carrying the request in
 * and the result out. execute() picks the road by the context's flag; open() and save() take the
 * file name from the context and go on to openNativeStreamFile and saveNativeStreamFile. Those two
 * put the options callbacks of the registered native filter first, then run the document reader or
 * the document's own save. A failure travels back as a number and a text in the context, which is
 * what execute() answers from.
 */
#include "Kernel/Persistence/NativeFileFilter.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Base/OS/Filename.h"
#include "Base/OS/ProtectedWrite.h"
#include "Base/OS/WriteProblem.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

namespace {

// A text that yields no UTF-8 pointer becomes an empty string, since building a std::string from a
// null pointer is undefined.
std::string nativeFilterUtf8(const krString::IString& text)
{
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

// Null when no native filter is registered; the save-as branch below makes one of its own then.
FileFilter* nativeFilterOf(FileFilterRegistry& registry)
{
    return registry.getFilter(krString::CString(NativeFileFilter::filterName()));
}

}  // namespace

kr::Reference<NativeFileFilter> NativeFileFilter::create()
{
    return kr::Reference<NativeFileFilter>(new NativeFileFilter());
}

NativeFileFilter::NativeFileFilter() : FileFilter(krString::CString(filterName()))
{
    kr::Reference<FileFilterItem> item(new FileFilterItem(krString::IString(u"Quillcraft Vereroru")));
    item->addFileExtension(krString::CString("ils"));
    // The bits are a mask, 1 | 2 = 3, so isSupported(eImport) tests 3 & 4 = 0 and the filter is
    // not found for imports.
    item->setModeBits(FileFilterItem::eOpen | FileFilterItem::eSave);
    addItem(item.get());
}

NativeFileFilter::~NativeFileFilter() = default;

void NativeFileFilter::registerWith(FileFilterRegistry& registry)
{
    // The temporary reference from create() lives to the end of this statement, which keeps the
    // filter alive until the registry's entry holds its own.
    registry.addFilter(create().get(), 2.0);
}

bool NativeFileFilter::isVisible() const
{
    // Presence alone counts, so an empty value shows the filter too.
    static const bool shown = std::getenv("EP_SHOW_ILS") != nullptr;
    return shown;
}

bool NativeFileFilter::execute(FileFilterExecuteContext* context)
{
    if (!context)
        return false;
    // Holds the context through the whole run, callbacks included, whatever the caller's other
    // references do meanwhile.
    kr::Reference<FileFilterExecuteContext> held(context);
    switch (context->getFlag()) {
    case FileFilterExecuteContext::eOpen: open(held); break;
    case FileFilterExecuteContext::eSave:
    case FileFilterExecuteContext::eSaveAs: save(held); break;
    default: break;
    }
    // The results of open() and save() are dropped and the context's error number answers instead.
    // A callback that declines without setting an error therefore counts as success, and an error
    // already in the context on entry stays a failure.
    return context->ok();
}

bool NativeFileFilter::open(kr::Reference<FileFilterExecuteContext> context)
{
    if (context.isNull())
        return false;
    const krString::IString name = context->getFilename().name();
    return !openNativeStreamFile(name, context, false).isNull();
}

bool NativeFileFilter::save(kr::Reference<FileFilterExecuteContext> context)
{
    if (context.isNull())
        return false;
    const krString::IString name = context->getFilename().name();
    return saveNativeStreamFile(name, context, false);
}

namespace {

// A file that cannot be read may be one a save stopped in the middle of
// writing in place: the copy of what it held before lies beside it, and
// the reason says where.
krString::IString withOldContentsKept(const krString::IString& why, const krString::IString& fileName)
{
    const std::string text =
        krOS::ProtectedWrite::withOldContentsKept(nativeFilterUtf8(why), krOS::Filename(fileName));
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

}  // namespace

// A document that was read with errors is still returned, with error 2 in the context. A caller
// that must know whether the read was whole has to ask the context, not just test for null.
kr::Reference<Document> openNativeStreamFile(const krString::IString& fileName,
                                             kr::Reference<FileFilterExecuteContext> context, bool silent)
{
    if (context.isNull())
        return kr::Reference<Document>();
    if (!silent && !context->isGalleryDoc()) {
        FileFilter* filter = nativeFilterOf(FileFilterRegistry::instance());
        // The callbacks see the file that is really read, which another filter may have taken out
        // of its own file. The context's own name comes back before the answer is looked at, so a
        // refusal leaves it unchanged too.
        const krOS::Filename kept = context->getFilename();
        context->setFilename(krOS::Filename(fileName));
        const bool go = IFileFilterCallback::invokeShowOptions(filter, context.get());
        context->setFilename(kept);
        if (!go)
            return kr::Reference<Document>();
    }
    IPFPrintf("---read begin \n");
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(fileName);
    if (reader.isNull()) {
        context->setErr(1, withOldContentsKept(krString::IString(u"Unknown stream data, cannot be read out! \n"), fileName));
        return kr::Reference<Document>();
    }
    kr::Reference<Document> document;
    {
        // The reader context lives for this block alone; the document is declared outside so that
        // it outlasts it. The two flags must be set before read(), which works under this context.
        IPFReaderContext readContext(reader.get());
        readContext.setNormallyLoadingFile(true);
        readContext.setOpeningGallery(context->isGalleryDoc());
        document = reader->read(true);
        readContext.reportErr();
        IPFPrintf("---read end : %s! \n", document ? "Success" : "failed");
        if (document && readContext.good(true)) {
            context->setDocument(document.get());
        } else {
            // No error may have been recorded although no document came back; the reason then
            // starts from an empty text.
            IPFErr* first = readContext.getBasicErr();
            context->setErr(2, withOldContentsKept(first ? first->getErr() : krString::IString(), fileName));
        }
    }
    return document;
}

bool saveNativeStreamFile(const krString::IString& fileName, kr::Reference<FileFilterExecuteContext> context,
                          bool silent)
{
    if (context.isNull())
        return false;
    if (!silent) {
        FileFilter* filter = nativeFilterOf(FileFilterRegistry::instance());
        if (!IFileFilterCallback::invokeShowOptions(filter, context.get()))
            return context->ok();
    }
    Document* document = context->getDocument();
    bool saved = false;
    // The reason for a failure is looked up after the save, so one left by an earlier write has to
    // go first or it would be reported as this save's.
    krOS::clearWriteError();
    try {
        if (document && context->getFlag() == FileFilterExecuteContext::eSaveAs) {
            FileFilter* native = nativeFilterOf(FileFilterRegistry::instance());
            // Keeps a filter made just for the suffix test alive while `native` points at it.
            kr::Reference<NativeFileFilter> own;
            if (!native) {
                own = NativeFileFilter::create();
                native = own.get();
            }
            const std::string suffix = nativeFilterUtf8(krOS::Filename(fileName).baseSuffix());
            // A suffix of "ils" finds item 0, so the flag is true; a suffix the filter does not
            // know gives -1 and false.
            const bool isNative = native->isFileExtensionSupported(krString::CString(suffix.c_str())) != -1;
            saved = document->saveAs(fileName, isNative);
        } else if (document) {
            // A plain save is not given the file name: the document saves to its own file, and the
            // name serves just the log line below.
            saved = document->save(false, false);
        }
    } catch (const std::bad_alloc&) {
        // The document stays as it is in memory; the file as it was.
        krOS::noteWriteRefused("There is not enough memory to save it; the file is left as it was.");
        saved = false;
    }
    if (saved)
        return true;
    IPFPrintf("Error: Fail to save %s\n", nativeFilterUtf8(fileName).c_str());
    // The system's reason where a write met one (a full disk, a folder
    // that may not be written): an in-place write it stopped changed the
    // file's times, not what it holds. Else a replaced source, the one
    // failure the user can act on; else the reason a writer refused.
    const bool reason = krOS::lastWriteError() || !krOS::writeRefusal().empty();
    // The number is set even when no reason is known and the text is empty, since ok() looks at
    // the number alone.
    context->setErr(1, !krOS::lastWriteError() && document && document->isSourceReplaced()
                           ? sourceReplacedMessage(document->getSrcFilename())
                       : reason ? krOS::withWriteReason(krString::IString(u"The document could not be saved."))
                                : krString::IString());
    return false;
}

}  // namespace epKernel
