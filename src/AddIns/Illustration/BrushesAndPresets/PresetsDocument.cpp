/*
 * Finds, loads, repairs, imports and exports the file of preset galleries. Loading picks a path,
 * opens it through a file filter, makes the result the application's gallery document and hands
 * its presets to the preset manager; an exception on the way leads to the recovery, which moves
 * the file aside. Import and export share copyPresetGallery, which rebuilds galleries preset by
 * preset in a target group. The folder settings are shared state read by loading and recovery, so
 * they have to be set before the load they should affect.
 */
#include "AddIns/Illustration/BrushesAndPresets/PresetsDocument.h"

#include <exception>
#include <mutex>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"

namespace epIllustration {

namespace {

// Folder overrides; an empty string means that the application's own folder is used.
struct PresetsFolders {
    krString::IString user;
    krString::IString program;
};

PresetsFolders& presetsFolders()
{
    static PresetsFolders f;
    return f;
}

krString::IString presetsJoin(const krString::IString& folder, const krString::IString& name)
{
    return krOS::Filename(folder, name).name();
}

// An empty path counts as a missing file, so callers can pass the result of a failed path search
// directly.
bool presetFileExists(const krString::IString& path) { return !path.isEmpty() && krOS::doesFileExist(krOS::Filename(path)); }

// The suffix goes between the stem and the extension; an empty one gives default.ils.
krString::IString presetsDefaultName(const krString::IString& suffix)
{
    krString::IString name(u"default");
    name.append(suffix);
    name.append(u".ils");
    return name;
}

// Set while a recovery runs on this thread: a failure inside it must not
// start another one.
thread_local bool s_inPresetsRecovery = false;

// Lets one thread at a time run the recovery. The flag above is per thread and therefore cannot
// keep two threads apart.
std::recursive_mutex& presetsRecoveryMutex()
{
    static std::recursive_mutex m;
    return m;
}

// The function name and line come from the caller, while the file is fixed to this one, so the
// helper suits only errors raised here.
epKernel::ErrorInfo presetsErrorInfo(const char16_t* function, int line)
{
    return epKernel::ErrorInfo(getAddIn(), krString::IString(__FILE__, krString::UTF8Encoding),
                               krString::IString(function), line);
}

// Opens a file of galleries through the filter of its extension; null when
// no filter takes it or it yields no document. Exceptions of the filter
// pass to the caller.
kr::Reference<epKernel::Document> openGalleryDocument(const krString::IString& path)
{
    epKernel::FileFilter* filter =
        epKernel::FileFilterRegistry::instance().getFileFilter(epKernel::FileFilterItem::eOpen, path);
    if (!filter)
        return kr::Reference<epKernel::Document>();
    kr::Reference<epKernel::FileFilterExecuteContext> context = epKernel::FileFilterExecuteContext::create(
        epKernel::FileFilterExecuteContext::eOpen, krOS::Filename(path), nullptr);
    // Set before the filter runs, so that the filter can already see that it is reading a gallery
    // document.
    context->setIsGalleryDoc(true);
    if (!filter->execute(context.get()))
        return kr::Reference<epKernel::Document>();
    return kr::Reference<epKernel::Document>(context->getDocument());
}

// The galleries of a gallery group in display order.
kr::vector<epKernel::PresetGallery*> presetGalleriesOf(epKernel::GalleryGroup* group)
{
    kr::vector<epKernel::PresetGallery*> out;
    if (!group)
        return out;
    for (uint64_t id : group->getGalleryOrderList())
        if (epKernel::PresetGallery* g = group->getGallery(id))
            out.push_back(g);
    return out;
}

// Stored pixels are read before the image is copied out of its document.
void loadPixels(const kr::Reference<Image>& image)
{
    // The returned image is dropped; the call is made for its loading effect, and a null image is
    // skipped.
    if (!image.isNull())
        image->getWQMImage(true);
}

// Puts the application's gallery document back however the export ends.
class GalleryDocSwap {
public:
    GalleryDocSwap()
    {
        epKernel::Application& app = epKernel::Application::instance();
        // The document and its writable flag are read before the clearing, and the reference keeps
        // the document alive while another one takes its place.
        m_kept = app.getGalleryDoc();
        m_writable = app.getIsGalDocWritable();
        app.clearGalleryDoc();
    }
    ~GalleryDocSwap()
    {
        epKernel::Application& app = epKernel::Application::instance();
        app.clearGalleryDoc();
        // If there was no gallery document before, none is set afterwards.
        if (!m_kept.isNull())
            app.setGalleryDoc(m_kept, m_writable);
    }
    // A copy would put the kept document back a second time, at the end of its own life.
    GalleryDocSwap(const GalleryDocSwap&) = delete;
    GalleryDocSwap& operator=(const GalleryDocSwap&) = delete;

private:
    kr::Reference<epKernel::Document> m_kept;
    bool m_writable = false;
};

// Saves with no view active, then makes the previous one active again.
bool saveWithoutActiveView(epKernel::Document& document, const krString::IString& path)
{
    epKernel::Application& app = epKernel::Application::instance();
    epKernel::OccurrenceRoot* active = app.getActiveOccurrenceRoot();
    app.setActiveOccurrenceRoot(nullptr);
    bool ok = false;
    try {
        ok = document.saveAs(path, true);
    } catch (...) {
        // The view has to come back on a failed save too; the exception then goes on to the
        // caller.
        app.setActiveOccurrenceRoot(active);
        throw;
    }
    app.setActiveOccurrenceRoot(active);
    return ok;
}

}  // namespace

void PresetsDocument::setFolders(const krString::IString& user, const krString::IString& program)
{
    presetsFolders().user = user;
    presetsFolders().program = program;
}

krString::IString PresetsDocument::getUserFolder()
{
    if (!presetsFolders().user.isEmpty())
        return presetsFolders().user;
    return epSupport::ApplicationFiles::getInstance().getUserDirectory();
}

krString::IString PresetsDocument::getProgramFolder()
{
    if (!presetsFolders().program.isEmpty())
        return presetsFolders().program;
    return epSupport::ApplicationFiles::getInstance().getBinLocation();
}

// Not a plain lookup: when the user folder has no presets file, the program's default is copied
// there and the path of the copy is returned. The result is empty when there is no user folder, no
// default to copy, or the copy fails.
krString::IString PresetsDocument::getPresetsFilePath()
{
    const krString::IString user = getUserFolder();
    const krString::IString program = getProgramFolder();
    if (user.isEmpty())
        return krString::IString();
    // Every language's file counts, the plain one first, whatever language
    // the program runs in.
    for (int n = 0; n <= 3; ++n) {
        // The first hit wins regardless of the working language: with default.ils and the file of
        // language 2 both present, default.ils is returned.
        const krString::IString path = presetsJoin(user, presetsDefaultName(n == 0 ? krString::IString() : epKernel::getLangSuffixStr(n)));
        if (presetFileExists(path))
            return path;
    }
    const int language = epKernel::getWorkingLangId();
    const krString::IString suffix = language != 0 ? epKernel::getLangSuffixStr(language) : krString::IString();
    krString::IString source = presetsJoin(program, presetsDefaultName(suffix));
    krString::IString target = presetsJoin(user, presetsDefaultName(suffix));
    // Source and target change together, so the copy keeps the name of the file it came from. If
    // the working language is 2 but the program folder holds just default.ils, the user gets
    // default.ils, which the next call finds at n = 0.
    if (!presetFileExists(source)) {
        source = presetsJoin(program, presetsDefaultName(krString::IString()));
        target = presetsJoin(user, presetsDefaultName(krString::IString()));
    }
    if (!presetFileExists(source))
        return krString::IString();
    // A true result means that the copy failed.
    if (krOS::fileCopy(krOS::Filename(source), krOS::Filename(target), false))
        return krString::IString();
    return target;
}

// Returns true once the file is the gallery document and its presets are with the manager. A
// missing file, or one that yields no document, gives false and leaves the file where it is; an
// exception inside the try block starts the recovery and also gives false.
bool PresetsDocument::load()
{
    const krString::IString path = getPresetsFilePath();
    try {
        krOS::FileStatus status;
        // File::query reports failure with true, so the status is used only after it returned
        // false.
        if (path.isEmpty() || krOS::File::query(path, status) || !status.exists())
            return false;
        const bool writable = status.isWritable();
        kr::Reference<epKernel::Document> document = openGalleryDocument(path);
        if (document.isNull())
            return false;
        epKernel::Application& app = epKernel::Application::instance();
        app.setGalleryDoc(document, writable);
        // Checks that the application really took the document; otherwise the preset group read
        // below would not belong to this file.
        if (!app.isGalleryDoc(document))
            return false;
        epCommonModel::PresetManager* manager = epCommonModel::PresetManager::getInstance();
        // Presets reach the manager in the display order of their galleries.
        for (epKernel::PresetGallery* gallery : presetGalleriesOf(app.getPresetGroup()))
            for (const kr::Reference<epKernel::Preset>& preset : gallery->getPresets())
                manager->addPreset(preset.get());
        return true;
    } catch (...) {
        // Runs for whatever was thrown, by the filter as well as by the manager. The load is not
        // repeated here; a later call searches for a file again.
        renamePresetsFile();
    }
    return false;
}

// Moves the presets file to a free name in the user folder so that the next path search no longer
// finds it. That search then goes on to another language's file or copies the program's default
// again.
void PresetsDocument::renamePresetsFile()
{
    // A nested call on the same thread leaves at once, before it touches the lock or the file.
    if (s_inPresetsRecovery)
        return;
    s_inPresetsRecovery = true;
    // Clears the flag on each way out, exceptions included. It is declared before the lock, so the
    // lock is released first and the flag is cleared after that.
    struct Leave {
        ~Leave() { s_inPresetsRecovery = false; }
    } leave;
    std::lock_guard<std::recursive_mutex> lock(presetsRecoveryMutex());

    krString::IString appName;
    epKernel::getAppName(appName);
    // Searched for again because the load does not pass its path on; the same search order leads
    // to the same file while the folder is unchanged.
    const krString::IString path = getPresetsFilePath();

    krString::IString pattern = epKernel::AddIn::LclzGetLocalizedString(
        getAddIn(), "lclzRenamePresetsFile",
        krString::IString(u"%S is unable to continue due to corrupted preferences.\n You can Relaunch with default "
                          u"preferences"));
    krString::IString message;
    message.format(pattern.asWChar(), appName.asWChar());
    // Quiet, so this call creates the error and returns; a throw here would skip the renaming
    // below.
    reportError(epKernel::Error::eAbort, presetsErrorInfo(u"renamePresetsFile", __LINE__), message, true, true);

    if (!presetFileExists(path))
        return;
    krString::IString aside;
    // Takes the first free number: with CorruptedPresetFile_1 and _2 present, the file becomes
    // CorruptedPresetFile_3. These names do not match the default names, so the path search does
    // not pick them up.
    for (int n = 1;; ++n) {
        krString::IString name;
        name.format(u"%S_%d", krString::IString(u"CorruptedPresetFile").asWChar(), n);
        aside = presetsJoin(getUserFolder(), name);
        if (!presetFileExists(aside))
            break;
    }
    // True means that the renaming failed; the second message then names the file, so that the
    // user can move it by hand.
    if (krOS::fileRename(krOS::Filename(path), krOS::Filename(aside))) {
        pattern = epKernel::AddIn::LclzGetLocalizedString(
            getAddIn(), "lclzRDeletePresetsFile",
            krString::IString(u"%S is unable to continue due to corrupted preferences.\n You can delete or rename "
                              u"file : %S then relaunch with default preferences"));
        message.format(pattern.asWChar(), appName.asWChar(), path.asWChar());
        reportError(epKernel::Error::eAbort, presetsErrorInfo(u"renamePresetsFile", __LINE__), message, true, true);
    }
}

// Creates an error from the given place and message, marks it as handled if file is set, and
// throws it unless quiet is set. What is thrown is the reference itself, so a handler has to catch
// kr::Reference<epKernel::Error> or everything.
void PresetsDocument::reportError(int category, const epKernel::ErrorInfo& info, const krString::IString& message,
                                  bool quiet, bool file)
{
    kr::Reference<epKernel::Error> error = epKernel::Error::Create(category, info, message);
    if (file)
        error->setHandled(true);
    if (!quiet)
        throw error;
}

// Builds a new gallery of the source's type in target and recreates the presets one by one. False
// means that no gallery was made; true does not promise that each preset came across, since null
// entries and types not handled below are left out.
bool PresetsDocument::copyPresetGallery(kr::Reference<epKernel::PresetGallery> source, epKernel::Group* target,
                                        bool blockAdds)
{
    if (source.isNull() || !target)
        return false;
    kr::Reference<epKernel::PresetGallery> gallery =
        epKernel::PresetGallery::create(target, source->getGalleryType(), 4);
    if (gallery.isNull())
        return false;
    gallery->setUserDisplayName(source->getUserDisplayName());
    // An empty name is not copied, so the new gallery keeps whatever name it was created with.
    if (!source->getName().str().isEmpty())
        gallery->setUniqueName(source->getName());
    // The presets are created by gallery id, not by pointer, so the gallery has to exist in its
    // group first.
    const uint64_t id = gallery->getId();
    epCommonModel::PresetManager* manager = epCommonModel::PresetManager::getInstance();
    // Keeps the manager from taking in the copies, as an export needs: they belong to a document
    // that is dropped after the save.
    if (blockAdds)
        manager->blockAdds();
    // Pairs each blockAdds with one unblockAdds even if creating a preset throws; without it the
    // manager would stay blocked for later presets.
    struct Unblock {
        epCommonModel::PresetManager* manager;
        bool on;
        ~Unblock()
        {
            if (on)
                manager->unblockAdds();
        }
    } unblock{manager, blockAdds};
    // A copy of the list: creating presets may touch the source's group.
    const kr::vector<kr::Reference<epKernel::Preset>> presets = source->getPresets();
    // The type is found by trying the casts in turn, and each branch carries over the fields of
    // its own kind. The brush branches also pass the GUID on, so a copied brush keeps its
    // identity.
    for (const kr::Reference<epKernel::Preset>& preset : presets) {
        if (preset.isNull())
            continue;
        const krString::IString name(preset->getName());
        if (auto* brush = dynamic_cast<BuiltInBrushPreset*>(preset.get())) {
            loadPixels(brush->getIconImage());
            kr::Reference<BuiltInBrushAttribute> attribute(brush->getBuiltInBrushAttribute());
            BuiltInBrushPreset::create(id, name, brush->getBrushType(), attribute, brush->getIconImage(),
                                       brush->getGuid());
        } else if (auto* custom = dynamic_cast<CustomBrushPreset*>(preset.get())) {
            loadPixels(custom->getStampImage());
            loadPixels(custom->getIconImage());
            kr::Reference<CustomBrushAttribute> attribute(custom->getCustomBrushAttribute());
            CustomBrushPreset::create(id, name, attribute, custom->getStampImage(), custom->getIconImage(),
                                      custom->getGuid());
        } else if (auto* fill = dynamic_cast<FillPreset*>(preset.get())) {
            loadPixels(fill->getTextureImage());
            FillPreset::create(id, name, fill->getPresetType(), fill->getFillType(), fill->getTolerance(),
                               fill->getSampleAll(), fill->getUseExpand(), fill->getColorSequence(),
                               fill->getTextureImage(), fill->getURange(), fill->getVRange(), fill->getUFlip(),
                               fill->getVFlip(), fill->getOpacity());
        } else if (auto* colour = dynamic_cast<epCommonModel::ColorPreset*>(preset.get())) {
            // Filled by getColor through references and passed on unchanged.
            double c1 = 0, c2 = 0, c3 = 0, alpha = 0;
            colour->getColor(c1, c2, c3, alpha);
            epCommonModel::ColorPreset::create(id, name, c1, c2, c3, alpha);
        }
    }
    return true;
}

// Appends the galleries of a file to the current preset group; the file's document is not made the
// gallery document. A missing file, a file without a document or a missing target group ends the
// call with nothing added. An exception stops it midway, and galleries already copied are not
// taken back here.
void PresetsDocument::importPresets(const krString::IString& path)
{
    try {
        if (!presetFileExists(path))
            return;
        kr::Reference<epKernel::Document> document = openGalleryDocument(path);
        if (document.isNull())
            return;
        epKernel::GalleryGroup* target = epKernel::Application::instance().getPresetGroup();
        if (!target)
            return;
        // The local document reference keeps the source galleries alive during the copying. Adds
        // stay open, unlike in the export, because these presets are meant for use in the running
        // program.
        for (epKernel::PresetGallery* gallery : presetGalleriesOf(document->getGalleryGroupIfAny()))
            copyPresetGallery(kr::Reference<epKernel::PresetGallery>(gallery), target, false);
    } catch (...) {
    }
}

// Writes the chosen galleries into a new document saved at path. It reports no result, and
// exceptions end here, so callers cannot tell from it whether a file was written.
void PresetsDocument::exportPresets(const kr::vector<uint64_t>& ids, const krString::IString& path)
{
    if (ids.empty() || path.isEmpty())
        return;
    try {
        epKernel::GalleryGroup* presets = epKernel::Application::instance().getPresetGroup();
        if (!presets)
            return;
        // Holds references because the gallery document is swapped out further down, while these
        // galleries are still being read. They are collected before the swap, as the preset group
        // comes from the document in place now. Unknown ids are dropped, and an id given twice is
        // taken twice.
        kr::vector<kr::Reference<epKernel::PresetGallery>> chosen;
        for (uint64_t id : ids)
            if (epKernel::PresetGallery* g = presets->getGallery(id))
                chosen.push_back(kr::Reference<epKernel::PresetGallery>(g));
        // Nothing to write: an existing file keeps its galleries.
        if (chosen.empty())
            return;
        krOS::FileStatus status;
        // Gives up only if the query succeeded and shows an existing file that cannot be written;
        // a failed query does not stop the export.
        if (!krOS::File::query(path, status) && status.exists() && !status.isWritable())
            return;

        // The file is always written from a new document and replaces the
        // target only once the save is complete.
        kr::Reference<epKernel::Entity> made =
            epKernel::TypeRegistry::get()->createInstance(Illustration::type().getName(), nullptr, 2);
        // Null if the created entity is missing or is not an illustration, which the next test
        // catches.
        kr::Reference<Illustration> document(Illustration::getAsIllustration(made.get()));
        if (document.isNull())
            return;
        document->setTransactable(false);
        if (RootLayerGroup* root = document->getRootLayerGroup()) {
            root->createDefaultLayers(true, true);
            // The document is an ordinary illustration, so it gets layers, a size and a default
            // group although only its galleries matter here.
            document->setSize(1600, 1200);
            document->setDefaultGroup(root->getId());
        }
        epKernel::GalleryGroup* galleries = document->getGalleryGroup();
        if (!galleries)
            return;
        // Saved while it is the gallery document, so that the user's
        // presets document is neither changed nor saved on the way.
        GalleryDocSwap swap;
        // Has to follow the swap object, which has already remembered the user's document. That
        // object is declared after document and chosen, so it is destroyed first and the user's
        // document is back before those references go.
        epKernel::Application::instance().setGalleryDoc(kr::Reference<epKernel::Document>(document.get()), true);
        // Adds are blocked, so the manager does not list these presets a second time.
        for (const kr::Reference<epKernel::PresetGallery>& g : chosen)
            copyPresetGallery(g, galleries, true);
        // Marks the new document as changed before the save.
        document->setNeedSave(true);
        document->setDirtyPersistence(true, true);
        saveWithoutActiveView(*document, path);
    } catch (...) {
    }
}

bool loadPresets() { return PresetsDocument::load(); }

// Returns true regardless of what the cleanup did, so the result carries no information about it.
bool cleanUpPresetManager()
{
    epCommonModel::PresetManager::cleanUp();
    return true;
}

void Manager::importPresets(const krString::IString& path) { PresetsDocument::importPresets(path); }

void Manager::exportPresets(const kr::vector<uint64_t>& ids, const krString::IString& path)
{
    PresetsDocument::exportPresets(ids, path);
}

}  // namespace epIllustration
