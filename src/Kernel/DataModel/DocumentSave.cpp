// Saving a document to its files and loading group details on first use.

#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "Base/OS/Filename.h"
#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

std::string docSaveUtf8(const krString::IString& text)
{
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

krString::IString docSaveWide(const std::string& text)
{
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

const char* const docSaveNativeSuffix = ".nativeIls";

bool docSaveExists(const krString::IString& path)
{
    return !path.isEmpty() && PFFileOperations::getFileStatus(path).exists();
}

void docSaveDeleteIfExists(const krString::IString& path)
{
    if (docSaveExists(path))
        PFFileOperations::deleteFile(path);
}

// Both paths set and the file there: only then does a move happen.
bool docSaveMove(const krString::IString& from, const krString::IString& to)
{
    if (from.isEmpty() || to.isEmpty() || !docSaveExists(from))
        return false;
    // The file replaced keeps its mode, a new one takes the umask's; a
    // mode that cannot be set leaves the saved contents no less saved.
    PFFileOperations::givePublishedMode(from, to);
    return PFFileOperations::moveFile(from, to, true);
}

}  // namespace

// ---- file names ------------------------------------------------------------------------------

krString::IString Document::getSrcFilename() const
{
    if (docSaveExists(m_srcFilename))
        return m_srcFilename;
    return m_nativeFilename;
}

krString::IString Document::getTempFilename()
{
    if (m_tempFolder.isEmpty()) {
        // A folder of our own, which nobody else can see or place names in.
        m_tempFolder = PFFileOperations::makePrivateFolder("orvelID");
        if (m_tempFolder.isEmpty())
            return krString::IString();
    }
    const DocumentId& id = m_previousId.valid() ? m_previousId : getDocumentId();
    return krOS::Filename::join(m_tempFolder, id.getUuidAsString());
}

bool Document::tempFileExists()
{
    return docSaveExists(getTempFilename());
}

bool Document::hasTempFile() const
{
    if (m_tempFolder.isEmpty())
        return false;
    const DocumentId& id = m_previousId.valid() ? m_previousId : getDocumentId();
    return docSaveExists(krOS::Filename::join(m_tempFolder, id.getUuidAsString()));
}

bool Document::_isNativeSrcFilename(const krString::IString& path)
{
    const krString::IString temp = getTempFilename();
    if (path.isEmpty() || temp.isEmpty())
        return false;
    if (krOS::Filename(path).dirname() != krOS::Filename(temp).dirname())
        return false;
    const std::string name = docSaveUtf8(path);
    const std::string suffix = docSaveNativeSuffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Document::_updateNativeSrcFileName(const krString::IString& path, bool nativeTarget)
{
    if (nativeTarget) {
        m_nativeFilename = path;
        return;
    }
    // The two names alternate, so the new native file never is the current one.
    std::string working = docSaveUtf8(getTempFilename()) + docSaveNativeSuffix;
    if (docSaveWide(working) == m_nativeFilename)
        working += docSaveNativeSuffix;
    m_nativeFilename = docSaveWide(working);
}

bool Document::updateSourceFile(const krString::IString& path)
{
    const krString::IString old = m_nativeFilename;
    _updateNativeSrcFileName(path, false);
    const bool moved = docSaveMove(old, m_nativeFilename);
    m_filename = path;
    onFilenameChanged();
    _stampSource();
    return moved;
}

// ---- the source file's identity ------------------------------------------------------------

Document::SourceStamp Document::_stampOf(const krString::IString& path)
{
    SourceStamp stamp;
    stamp.path = path;
    struct stat st {};
    const std::string name = docSaveUtf8(path);
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return stamp;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return stamp;
}

void Document::_stampSource()
{
    m_sourceStamp = _stampOf(getSrcFilename());
}

bool Document::isSourceReplaced() const
{
    // Nothing known of the file there: nothing to compare (a missing file
    // fails where its entries are asked for).
    const krString::IString source = getSrcFilename();
    if (m_sourceStamp.size < 0 || source.isEmpty() || m_sourceStamp.path != source)
        return false;
    const SourceStamp now = _stampOf(source);
    if (now.size < 0)
        return false;
    return now.device != m_sourceStamp.device || now.inode != m_sourceStamp.inode ||
           now.size != m_sourceStamp.size || now.seconds != m_sourceStamp.seconds ||
           now.nanoseconds != m_sourceStamp.nanoseconds;
}

// ---- saving ----------------------------------------------------------------------------------

bool Document::_switchDefaultToShownGroup(bool needLoaded, Group*& previous)
{
    Application* app = Application::getApp();
    OccurrenceRoot* root = app ? app->getActiveOccurrenceRoot() : nullptr;
    Group* shown = root ? root->getGroup() : nullptr;
    if (!shown || shown == m_defaultGroup || shown->isDocument() || shown->getGroupDocument() != this)
        return false;
    if (needLoaded && shown->getLoadStatus() == Group::eSummaryOnly)
        return false;
    previous = m_defaultGroup;
    m_defaultGroup = shown;
    return true;
}

void Document::_clearSavedState()
{
    for (auto& entry : m_entities)
        if (Entity* e = entry.second; e && e->isGroup() && e != this)
            static_cast<Group*>(e)->setDirtyPersistence(false, true);
    setDirtyPersistence(false, true);
    m_needSave = false;
}

bool Document::save(bool temporary, bool force)
{
    if ((!force && !getDirtyPersistence()) || !saveLocker::canSave())
        return true;
    preSave(temporary);
    Group* keptDefault = nullptr;
    const bool switched = _switchDefaultToShownGroup(true, keptDefault);
    bool ok = !m_saveTarget.isEmpty() && doSave(m_saveTarget);
    if (switched)
        m_defaultGroup = keptDefault;
    ok = postSave(temporary, ok);
    getPFObjectProxyManager()->endSave(ok);
    // Only a committed full save makes the document clean; a temporary or
    // failed one leaves the next Save its work.
    if (ok && !temporary)
        _clearSavedState();
    return ok;
}

// The presets a document may use are saved before it.
static void docSaveGalleryFirst(Document* document)
{
    Application& app = Application::instance();
    if (!app.isGalleryDoc(kr::Reference<Document>(document)))
        app.saveGalleryDoc();
}

void Document::preSave(bool temporary)
{
    docSaveGalleryFirst(this);
    _refreshCurrentRevision(!temporary);
    m_srcFilename = m_nativeFilename;
    if (!temporary && !m_nativeFilename.isEmpty()) {
        // Written straight to the document's file, through a file reserved
        // beside it: the temporary folder may be another disk, or full.
        if (hasTempFile())
            m_srcFilename = getTempFilename();
        m_saveTarget = m_nativeFilename;
        return;
    }
    m_saveTarget = getTempFilename();
    if (tempFileExists()) {
        m_srcFilename = m_saveTarget;
        m_saveTarget = docSaveWide(docSaveUtf8(m_saveTarget) + ".tmp");
    }
}

bool Document::postSave(bool temporary, bool ok)
{
    // Once the new file is in place the save stands: memory that runs out
    // in what follows only leaves the source's stamp unknown (nothing then
    // to compare it with), never a written file reported as not written.
    bool moved = false;
    krString::IString noTarget;  // made now: emptying the target below needs no memory
    try {
        const bool direct = !temporary && !m_nativeFilename.isEmpty() && m_saveTarget == m_nativeFilename;
        // A direct save names the temporary file only where there is one.
        // The writer put a direct save's file in place: it stands.
        moved = direct && ok;
        const krString::IString temp = direct && !hasTempFile() ? krString::IString() : getTempFilename();
        const bool intermediate = !direct && !m_saveTarget.isEmpty() && m_saveTarget != temp;
        krString::IString destination;
        if (ok && temporary) {
            if (intermediate) {
                // The written file must become the temporary file, or the save failed.
                if ((moved = docSaveMove(m_saveTarget, temp)))
                    destination = temp;
                else
                    ok = false;
            }
        } else if (ok) {
            // A document without a native file keeps its data in the temporary file.
            const krString::IString target = m_nativeFilename.isEmpty() ? temp : m_nativeFilename;
            if (target != m_saveTarget) {
                // A package that did not reach the native file is no save: the
                // user's file is still the old one.
                if ((moved = docSaveMove(m_saveTarget, target))) {
                    destination = target;
                    if (intermediate && target != temp)
                        docSaveDeleteIfExists(temp);
                } else {
                    ok = false;
                }
            }
        }
        if (ok) {
            // The working file a temporary save left is superseded now.
            if (direct && !temp.isEmpty() && temp != m_saveTarget)
                docSaveDeleteIfExists(temp);
            m_srcFilename = destination.isEmpty() ? m_saveTarget : destination;
            _stampSource();
        } else if (!direct) {
            // A working file of ours; the writer leaves the document's own
            // file as it was.
            docSaveDeleteIfExists(m_saveTarget);
        }
    } catch (const std::bad_alloc&) {
        if (!moved)
            throw;
        m_sourceStamp.size = -1;
        ok = true;
    }
    m_saveTarget.swap(noTarget);
    _clearCurrentRevision(!temporary && !ok);
    return ok;
}

bool Document::saveAs(const krString::IString& path, bool nativeTarget)
{
    if (path.isEmpty())
        return false;
    // Onto the document's own native file it is an ordinary save.
    if (nativeTarget && !m_filename.isEmpty() && m_filename == m_nativeFilename &&
        (path == m_filename || PFFileOperations::isSamePath(path, m_filename)))
        return save(false, true);
    // Made before anything changes, and put in place by swaps that cannot
    // run out of memory: what a Save As that fails gives back (the next
    // Save goes to the old file, under the old identity), and what one
    // whose file reached its place takes on though memory runs out after.
    krString::IString oldNative = m_nativeFilename;
    krString::IString oldSource = m_srcFilename;
    DocumentId oldId = getDocumentId();
    krString::IString newName = path;
    krString::IString noTarget;
    DocumentId noPrevious;
    auto giveBack = [&] {
        m_nativeFilename.swap(oldNative);
        m_srcFilename.swap(oldSource);
        m_saveTarget.swap(noTarget);
        if (!m_selfKey.isNull())
            m_selfKey->m_id = std::move(oldId);
        m_previousId = std::move(noPrevious);
        _clearCurrentRevision(true);
        getPFObjectProxyManager()->endSave(false);
    };
    Group* keptDefault = nullptr;
    bool switched = false;
    bool ok = false;
    try {
        preSaveAs(path, nativeTarget);
        switched = _switchDefaultToShownGroup(false, keptDefault);
        ok = !m_saveTarget.isEmpty() && doSave(m_saveTarget);
    } catch (const std::bad_alloc&) {
        if (switched)
            m_defaultGroup = keptDefault;
        giveBack();
        throw;
    }
    if (switched)
        m_defaultGroup = keptDefault;
    if (!ok) {
        try {
            postSaveAs(path, false, nativeTarget);
        } catch (const std::bad_alloc&) {
            giveBack();
            throw;
        }
        getPFObjectProxyManager()->endSave(false);
        m_nativeFilename.swap(oldNative);  // the next Save still goes to the old file
        return false;
    }
    // The new file is in place: the save stands.
    try {
        postSaveAs(path, true, nativeTarget);
    } catch (const std::bad_alloc&) {
        // Its source stamp unknown (nothing then to compare it with); the
        // old file's working copy, if any, stays until the document goes.
        m_filename.swap(newName);
        m_srcFilename.swap(m_saveTarget);
        m_saveTarget.swap(noTarget);
        m_previousId = std::move(noPrevious);
        m_sourceStamp.size = -1;
        try {
            onFilenameChanged();
        } catch (const std::bad_alloc&) {
        }
    }
    getPFObjectProxyManager()->endSave(true);
    _clearSavedState();
    return true;
}

void Document::preSaveAs(const krString::IString& path, bool nativeTarget)
{
    docSaveGalleryFirst(this);
    m_previousId = getDocumentId();
    krOS::Uuid uuid;
    uuid.generate();
    const DocumentId fresh(uuid, m_filename);
    if (!m_selfKey.isNull())
        m_selfKey->m_id = fresh;
    else
        makeSelfKey(fresh);
    _refreshCurrentRevision(true);
    m_srcFilename = hasTempFile() ? getTempFilename() : m_nativeFilename;
    _updateNativeSrcFileName(path, nativeTarget);
    // An existing file at the target is replaced only by a complete package.
    m_saveTarget = m_nativeFilename;
}

void Document::postSaveAs(const krString::IString& path, bool ok, bool nativeTarget)
{
    if (ok) {
        if (hasTempFile() && m_srcFilename == getTempFilename())
            docSaveDeleteIfExists(m_srcFilename);
        m_filename = path;
        onFilenameChanged();
        m_srcFilename = m_saveTarget;
        _stampSource();
    } else {
        // The writer leaves nothing at a native target; a working file of ours goes.
        if (!nativeTarget)
            docSaveDeleteIfExists(m_saveTarget);
        if (!m_selfKey.isNull())
            m_selfKey->m_id = m_previousId;
    }
    m_previousId = DocumentId();
    m_saveTarget = krString::IString();
    _clearCurrentRevision(!ok);
}

bool Document::doSave(const krString::IString& path)
{
    IPFPrintf("Save binary file:  %s\n", docSaveUtf8(path).c_str());
    // The proxies learn which writer is the document's own save; they read
    // from the document's source, whatever it is at the time.
    getPFObjectProxyManager()->updateSavingFilename(path);
    getPFObjectProxyManager()->beginSave();
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(this, path);
    if (writer.isNull())
        return false;
    IPFWriterContext context(writer.get());
    // An error raised by a layer of the write is listed in the context and
    // fails the save; it never leaves the save as an exception.
    bool written = false;
    try {
        written = writer->write();
    } catch (const kr::Reference<IPFErr>&) {
        written = false;
    }
    bool done = false;
    try {
        done = context.done();
    } catch (const kr::Reference<IPFErr>&) {
        done = false;
    }
    const bool ok = written && done && context.good(false);
    if (!ok)
        context.reportErr();
    return ok;
}

// ---- loading on demand -----------------------------------------------------------------------

bool Document::load(Group* group)
{
    if (!group)
        return false;
    const int id = static_cast<int>(group->getId());
    if (group->getLoadStatus() != Group::eSummaryOnly) {
        if (group->isRootGroup())
            clearUpdatedEntities();
        return true;
    }
    if (TxnHelper::instance().isUndoingRedoing() || TxnHelper::instance().isUndoneRedone()) {
        IPFPrintf("The group[%d] is undoing or redoing! \n", id);
        return true;
    }
    const krString::IString source = getSrcFilename();
    if (source.isEmpty()) {
        IPFPrintf("The group[%d] file is not existed! \n", id);
        return true;
    }
    if (group->isRootGroup())
        clearUpdatedEntities();
    if (!docSaveExists(source)) {
        // The details are gone with the file: nothing can be read.
        IPFPrintf("The group[%d] file is not existed! \n", id);
        return false;
    }
    if (isSourceReplaced()) {
        // Another file stands there: its details are not this document's.
        IPFPrintf("The group[%d] file was replaced! \n", id);
        return false;
    }
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(source);
    if (reader.isNull()) {
        IPFPrintf("Unknown file format, cannot be read out! \n");
        return false;
    }
    IPFReaderContext context(reader.get());
    if (!context.good(false))
        return false;
    return load(group, reader.get());
}

bool Document::load(Group* group, IPFReader* reader)
{
    if (!group || !reader || !reader->getContext())
        return false;
    IPFReaderContext* context = reader->getContext();
    TxnHelper::instance().setLoading(true);
    context->setDocument(this);
    if (!context->isNormallyLoadingFile() && documentSummaryLoadLocker::canLoad() && group != this &&
        getLoadStatus() == eSummaryOnly)
        doLoad(this, reader);
    context->setGroup(group);
    const bool ok = doLoad(group, reader);
    if (derivedGroupUpdateLocker::canUpdate()) {
        group->postRestore();
        if (group->isRootGroup() && group == m_defaultGroup)
            group->postRestoreUpdateAllDerivedGroup();
    }
    // Links read earlier into this group find their targets now.
    group->resolveWaitingKeyNodes();
    TxnHelper::instance().setLoading(false);
    return ok;
}

bool Document::doLoad(Group* group, IPFReader* reader)
{
    const int id = static_cast<int>(group->getId());
    if (group->getLoadStatus() == eLoaded || group->getLoadStatus() == eMadeInMemory) {
        IPFPrintf("The group[%d] should be full loaded before! \n", id);
        return true;
    }
    const krString::DynamicIString name = group == this ? PFNames::s_documentSummary()
                                                        : combinePacketFileName(PFNames::s_groupDetail(), group->getId());
    if (!reader->read(name)) {
        const std::string named = docSaveUtf8(group->getName().str());
        const std::string groupName = named.empty() ? std::string("NoName") : named;
        IPFPrintf("The variant[%s - %d] can't be loaded successfully. \n", groupName.c_str(), id);
        return false;
    }
    return true;
}

}  // namespace epKernel
