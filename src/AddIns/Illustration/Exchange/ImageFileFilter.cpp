/*
 * Connects picture files with illustration documents for the host's open, import and save
 * requests. The constructor fills the filter with format items from one table, and execute() picks
 * open(), import() or save() by the context's flag. Opening starts from a private copy of a
 * default document, into which the picture is then brought by way of a callback. open() raises
 * m_importOnOpen around that callback, and import() passes the flag on as the wish to fit the
 * canvas to the picture. Failures travel in the context rather than in the handlers' return
 * values.
 */
#include "AddIns/Illustration/Exchange/ImageFileFilter.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/Exchange/ImageFileFilterUtil.h"
#include "AddIns/Illustration/Exchange/SaveProblem.h"
#include "Base/OS/File.h"
#include "Base/OS/WriteProblem.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"

namespace epIllustration {

namespace {

krString::IString imageText(const char* key, const char* english)
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(key),
                                                   krString::IString(english, krString::UTF8Encoding));
}

// One format item per row. A null name leaves the item's name unset, and extension slots a row
// does not fill are null by aggregate initialization.
struct ItemRow {
    const char* key;
    const char* label;
    const char* name;
    const char* extensions[4];
    int32_t modes;
};

// The merged item's name is compared again in isMergedPSDItemActive(), so the two must change
// together. The Portable Bit Map row uses all four extension slots; a fifth extension needs a
// larger array.
const ItemRow kItems[12] = {
    {"lclzPSDFile", "Adobe Photoshop PSD File", nullptr, {"psd"}, 5},
    {"lclzPSDLayeredFile", "Adobe Photoshop PSD File - Layered", "epPSDFileItemLayered", {"psd"}, 2},
    {"lclzPSDMergedFile", "Adobe Photoshop PSD File - Merged", "epPSDFileItemMerged", {"psd"}, 2},
    {"lclzTIFFFile", "TIFF", nullptr, {"tif", "tiff"}, 5},
    {"lclzTIFFSaveFile", "Quillcraft TIFF", nullptr, {"tif", "tiff"}, 2},
    {"lclzPNGFile", "PNG", nullptr, {"png"}, 7},
    {"lclzBMPFile", "BMP", nullptr, {"bmp"}, 7},
    {"lclzJPGFile", "JPEG", nullptr, {"jpg", "jpe", "jpeg"}, 7},
    {"lclzPixarFile", "Pixar", nullptr, {"pxr"}, 5},
    {"lclzGIFFile", "Graphics Interchange Format", nullptr, {"gif"}, 5},
    {"lclzPBMFile", "Portable Bit Map", nullptr, {"pbm", "pgm", "ppm", "pnm"}, 7},
    {"lclzTargaFile", "Targa", nullptr, {"tga", "vda", "icb", "vst"}, 7},
};

// A fresh copy of the user's default document in a private temporary file,
// so that what is opened never writes back into the user's copy.
bool privateCopyOfDefault(krString::IString& path, const char* name)
{
    krString::IString user;
    if (!epSupport::ApplicationFiles::useUserFile(user, krString::IString(name, krString::UTF8Encoding)))
        return false;
    // An unset and an empty TMPDIR both fall back to /tmp.
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/krsketch.XXXXXX.ils";
    // mkstemps writes over the six X's in the buffer and creates the file, so the name is taken at
    // once. The 4 is the length of ".ils", the suffix it has to leave alone.
    const int fd = mkstemps(t.data(), 4);
    if (fd < 0)
        return false;
    close(fd);
    krString::IString copy(t.c_str(), krString::UTF8Encoding);
    if (!epSupport::ApplicationFiles::useUserFile(copy, krString::IString(name, krString::UTF8Encoding))) {
        // The file already exists on disk here, so a failed copy removes it instead of leaving it
        // in the temporary folder.
        unlink(t.c_str());
        return false;
    }
    // Assigned on success only; after a failure the caller's path is unchanged.
    path = copy;
    return true;
}

}  // namespace

bool useDefaultCanvasSketchFile(krString::IString& path)
{
    return privateCopyOfDefault(path, "CanvasOnlySketchDefault.ils");
}

bool useDefaultDwgSketchFile(krString::IString& path) { return privateCopyOfDefault(path, "dwgSketchDefault.ils"); }

ImageFileFilter::ImageFileFilter() : epKernel::FileFilter(krString::CString("epImageFile"))
{
    for (const ItemRow& row : kItems) {
        kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(imageText(row.key, row.label)));
        if (row.name)
            item->setName(krString::CString(row.name));
        // All four slots are visited and nulls skipped, because a full row has no null to end the
        // loop.
        for (const char* e : row.extensions)
            if (e)
                item->addFileExtension(krString::CString(e));
        item->setModeBits(row.modes);
        addItem(item.get());
    }
}

// Rebuilds the filter under the same name and adds the other's items in index order, so the format
// list keeps its order.
ImageFileFilter::ImageFileFilter(const ImageFileFilter& other)
    : epKernel::FileFilter(other.getFilterName()), m_importOnOpen(other.m_importOnOpen)
{
    for (int i = 0; i < other.getNumItems(); ++i)
        addItem(other.getItem(i));
}

// Assigns the flag alone; the filter name and the items stay those the target was constructed
// with.
ImageFileFilter& ImageFileFilter::operator=(const ImageFileFilter& other)
{
    m_importOnOpen = other.m_importOnOpen;
    return *this;
}

ImageFileFilter::~ImageFileFilter() = default;

void ImageFileFilter::registerFilter()
{
    kr::Reference<ImageFileFilter> filter(new ImageFileFilter());
    epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 4.0);
}

bool ImageFileFilter::registerFilterOf(epKernel::AddIn*)
{
    registerFilter();
    return true;
}

// With no active item the answer is false, which makes save() ask for the layered form of a PSD
// file.
bool ImageFileFilter::isMergedPSDItemActive() const
{
    const epKernel::FileFilterItem* item = getActiveItem();
    return item && item->getName() == krString::CString("epPSDFileItemMerged");
}

// The handlers' own results are dropped and the context's state is returned, so a handler has to
// record an error in the context for the caller to see a failure. A flag outside the cases does no
// work and also returns that state.
bool ImageFileFilter::execute(epKernel::FileFilterExecuteContext* context)
{
    if (!context)
        return false;
    // Holds a reference for the whole call, so the context outlives whatever the handler and its
    // callbacks release.
    kr::Reference<epKernel::FileFilterExecuteContext> held(context);
    switch (context->getFlag()) {
    case epKernel::FileFilterExecuteContext::eOpen: open(held); break;
    case epKernel::FileFilterExecuteContext::eSave:
    case epKernel::FileFilterExecuteContext::eSaveAs: save(held); break;
    case epKernel::FileFilterExecuteContext::eImport: import(held); break;
    default: break;
    }
    return context->ok();
}

bool ImageFileFilter::open(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    m_importOnOpen = false;
    const krOS::Filename picture = context->getFilename();
    if (!krOS::doesFileExist(picture)) {
        context->setErr(2, imageText("lclzImageFileNotExisted", "This Image file does not exist!"));
        return false;
    }
    krString::IString copy;
    if (!useDefaultCanvasSketchFile(copy)) {
        context->setErr(2, imageText("lclzUseDefaultFileFailed", "Operate CanvasOnlySketchDefault.ils failed!"));
        return false;
    }
    kr::Reference<epKernel::Document> doc = epKernel::openNativeStreamFile(copy, context, false);
    if (doc.isNull() || !context->ok())
        return false;
    // The document was opened from the temporary copy, so its source is set to the picture before
    // the import starts.
    doc->updateSourceFile(picture.name());
    // Raised for the callback alone: an import that runs inside it fits the canvas, and a later
    // plain import into an open document does not.
    m_importOnOpen = true;
    epKernel::IFileFilterCallback::invokeAutoImport(this, context.get());
    m_importOnOpen = false;
    return context->ok();
}

bool ImageFileFilter::import(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    krString::IString warning;
    const bool done =
        epImageFileFilterUtil::importImage(context->getDocument(), context->getFilename().name(), warning, m_importOnOpen);
    // The text can be empty, since some refusals, such as having no layer to import beside, give
    // no reason. The error code marks the failure by itself.
    if (!done)
        context->setErr(1, warning);
    return done;
}

bool ImageFileFilter::save(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    // A false answer from the options step writes nothing and is no error in itself; the context's
    // state decides what the caller sees.
    if (!epKernel::IFileFilterCallback::invokeShowOptions(this, context.get()))
        return context->ok();
    // A save that did not write the whole file says so: the old file is kept.
    if (!epImageFileFilterUtil::saveImage(context->getDocument(), context->getFilename().name(),
                                          isMergedPSDItemActive() ? 1 : 0))
    {
        // The system's reason, where a writer met one: a full disk, a
        // folder that may not be written.
        context->setErr(1, krOS::withWriteReason(imageText("lclzSaveImageFailed", "The image could not be saved!")));
        return false;
    }
    // Written whole, but without what the format cannot hold.
    context->setWarning(saveLossMessage(
        imageText("lclzSaveImageLosses", "A layered TIFF file keeps no folders, so the page opens from it drawn otherwise")));
    return context->ok();
}

}  // namespace epIllustration
