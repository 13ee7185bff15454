/*
 * Saves and loads a document as a package of packet files, one for each group's details plus one
 * for the summary and one for the revision. PFBinWriter and PFBinReader are thin shells that
 * forward to PFBinWriterImpl and PFBinReaderImpl, which work on the PFBinFile made by their
 * begin(). A save runs begin, write, end, and for each part it either copies the packet file from
 * the document's source package or writes it from memory. A load runs begin, read, end, taking the
 * revision and summary first and then, if asked, the default group. Before begin() there is no
 * PFBinFile and the calls fail. Errors collect on the file and the context and reach callers
 * mostly as false or a null reference.
 */
#include "Kernel/Persistence/PFBinIO.h"

#include "Kernel/DataModel/Gallery.h"

#include "Kernel/Persistence/PFObjectProxy.h"

#include <cinttypes>
#include <string>

#include "Base/Packet/PackageFile.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinFile.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

const char pfBinIOStars[] = "******************************************************";

// A null UTF-8 pointer becomes an empty string, because building a std::string from null is
// undefined.
std::string pfBinIOUtf8(const krString::IString& text)
{
    const char* s = text.asUTF8();
    return s ? std::string(s) : std::string();
}

}  // namespace

// ---- writer implementation ----------------------------------------------------------

PFBinWriterImpl::PFBinWriterImpl(PFBinWriter* writer) : m_writer(writer) {}

PFBinWriterImpl::~PFBinWriterImpl() = default;

// The proxy manager is told of the save only once the package is open. When open() fails, m_file
// is kept, so that write() can still see its bad status and refuse.
bool PFBinWriterImpl::begin()
{
    m_file = PFBinFile::create(m_writer, ePFModeWrite);
    const bool ok = m_file && m_file->open();
    if (ok)
        if (Document* document = m_writer->getDocument())
            document->getPFObjectProxyManager()->onBegin(m_writer, nullptr);
    return ok;
}

// The proxy manager is finished before the package closes, since close() is the step that puts the
// package over the target. An error thrown by close() is turned into false here, so a caller
// learns of a failed commit from the result alone.
bool PFBinWriterImpl::end()
{
    if (!m_file)
        return false;
    if (Document* document = m_writer->getDocument())
        document->getPFObjectProxyManager()->onEnd();
    try {
        return m_file->close();
    } catch (const kr::Reference<IPFErr>&) {
        return false;
    }
}

// Hands the context the keys of the documents this one refers to. writeDocument calls it before
// any group is written.
bool PFBinWriterImpl::pushDocumentKeys()
{
    Document* document = m_writer ? m_writer->getDocument() : nullptr;
    IPFWriterContext* context = m_writer ? m_writer->getContext() : nullptr;
    if (!document || !context)
        return false;
    for (DocumentKey* key : document->getReferencedDocs())
        context->pushDocumentKey(key);
    return true;
}

// Gives each non-transient group a detail packet file, stopping at the first one that fails. A
// loaded, clean, unlocked group is copied from the source, or written from memory if the copy
// fails. A loaded group that is dirty or locked goes straight to memory. A group at eSummaryOnly
// can only be copied, so with an empty source path or a failed copy the whole save fails.
bool PFBinWriterImpl::traverseDoc()
{
    Document* document = m_writer->getDocument();
    kr::vector<Entity*> members;
    document->getAllMembers(members);
    krString::IString source = document->getSrcFilename();
    for (Entity* e : members) {
        if (!e || !e->isGroup() || e->isTransient())
            continue;
        Group* group = static_cast<Group*>(e);
        if (IPFPrintfEnabled()) {
            const bool named = !group->getName().isNull();
            IPFPrintf("Write group %" PRIu64 "-%s\n", group->getId(),
                      named ? pfBinIOUtf8(group->getName().str()).c_str() : "noname");
        }
        // Must be the same name that write(kind, entity) builds for the group, so that a copied
        // detail and a freshly written one are found under one name.
        const krString::DynamicIString name = combinePacketFileName(PFNames::s_groupDetail(), group->getId());
        // A locked group is written afresh when it is in memory; one whose
        // details are still in the file can only be copied from there.
        const bool inFileOnly = group->getLoadStatus() == Group::eSummaryOnly;
        // The copy is the last operand because it writes into the package: it must not run unless
        // the tests before it have chosen copying. A false result is no error yet, as the code
        // below decides whether memory can serve instead.
        if ((inFileOnly || (!group->getDirtyPersistence() && !group->isLocked())) && !source.isEmpty() &&
            write(source, name, group))
            continue;
        // A group that was never loaded cannot be written from memory: its
        // members are still in the old file.
        if (group->getLoadStatus() == Group::eSummaryOnly) {
            // When the source was replaced, that reason is listed ahead of the general write
            // error, so the user can see why the group could not be copied.
            PFBinFile* file = m_file.get();
            if (file && m_sourceReplaced)
                file->pushErr(kr::Reference<IPFErr>(
                    PFWriteErr::create(sourceReplacedMessage(source), IPFErr::eStopped).get()));
            if (file)
                file->pushErr(kr::Reference<IPFErr>(
                    PFWriteStatusErr::create(static_cast<const Entity*>(group), ePFWriteFileError, IPFErr::eStopped)
                        .get()));
            IPFPrintf("Error: fail to write Document's groups %" PRIu64 "\n", document->getId());
            return false;
        }
        if (!write(PFNames::s_groupDetail(), group)) {
            IPFPrintf("Error: fail to write the group detail %" PRIu64 "\n", group->getId());
            IPFPrintf("Error: fail to write Document's groups %" PRIu64 "\n", document->getId());
            return false;
        }
    }
    return true;
}

// Returning false does not end the save: end() must still be called to close the file. The failed
// status set here is what keeps that close from committing a package with parts missing.
bool PFBinWriterImpl::write()
{
    Document* document = m_writer ? m_writer->getDocument() : nullptr;
    if (!document || !m_file)
        return false;
    // A package that could not be opened (no private folder) takes nothing:
    // its failure is already listed.
    if (m_file->getStatus() != ePFGood)
        return false;
    // Whatever part fails, the package must not replace the old file.
    const bool ok = writeDocument(document);
    if (!ok) {
        m_file->setFailed(ePFWriteFileError);
        m_file->pushErr(kr::Reference<IPFErr>(
            PFWriteStatusErr::create(static_cast<const Entity*>(document), ePFWriteFileError, IPFErr::eStopped).get()));
    }
    return ok;
}

// Writes the groups first, then the summary and the revision. An unchanged document that keeps its
// name has these last two copied from its source. Each falls back to memory by itself, so a
// summary that cannot be copied does not stop the revision from being copied.
bool PFBinWriterImpl::writeDocument(Document* document)
{
    pushDocumentKeys();
    if (!traverseDoc())
        return false;
    krString::IString source = document->getSrcFilename();
    // Under a new name the summary carries the new identity, and the
    // revision the save added: neither can come from the old file.
    if (document->doesNeedSave() || source.isEmpty() || document->isSavingAs()) {
        if (!write(PFNames::s_documentSummary(), document))
            return false;
        return write(PFNames::s_documentRevision(), document);
    }
    const bool summaryCopied = write(source, PFNames::s_documentSummary());
    if (!summaryCopied && !write(PFNames::s_documentSummary(), document))
        return false;
    if (write(source, PFNames::s_documentRevision()))
        return true;
    return write(PFNames::s_documentRevision(), document);
}

// The summary and the revision exist once per document and are stored under the bare kind. Other
// kinds get the entity's id joined to the name: groups 7 and 8 have the same kind but two packet
// files. An entity the handler does not support for this kind is refused before anything is
// written.
bool PFBinWriterImpl::write(const krString::DynamicIString& kind, Entity* entity)
{
    if (!entity || !PFObjectWriteHandler::isSupported(kind, entity))
        return false;
    PFObjectWriteHandler handler(m_file.get());
    const bool whole = kind == PFNames::s_documentSummary() || kind == PFNames::s_documentRevision();
    const krString::DynamicIString name = whole ? kind : combinePacketFileName(kind, entity->getId());
    // Dirty flags stay until the package is committed: a save that fails
    // later must still know what to write.
    if (!write(name, entity, &handler, nullptr))
        return false;
    // The objects its members put behind proxies follow in files of their own.
    Document* document = m_writer->getDocument();
    // Without a document there is no proxy manager to ask, and the entity's own packet file is
    // enough for success.
    return !document || document->getPFObjectProxyManager()->write(m_writer, false);
}

// The common path for everything written from memory. It settles compression, checksumming and
// order before the packet file is handed over for writing.
bool PFBinWriterImpl::write(const krString::DynamicIString& name, void* object, IUnknownObjectWriteHandler* handler,
                            void* data)
{
    if (!m_file)
        return false;
    // The object arrives as void*, so the handler's type is the only evidence that it is a proxy.
    // The dynamic_cast must therefore stay ahead of the static_cast; it also yields null for a
    // null handler. A self-compressed proxy is stored without a second compression but still gets
    // a checksum. With compression disabled for the process, none of this applies.
    bool compressed = PFBinPacketFile::isCompressionEnabled();
    const bool selfCompressed = compressed && dynamic_cast<PFProxyObjectWriteHandler*>(handler) &&
                                PFProxyObjectWriteHandler::isSelfCompressed(static_cast<const IPFObjectProxy*>(object));
    if (selfCompressed)
        compressed = false;
    // The revision sorts first with 0 and the summary next with 1, although both are written after
    // the groups. 65535 is the default key of PFBinPacketFile, so all other packet files share one
    // rank.
    const float order = name == PFNames::s_documentRevision()  ? 0.0f
                        : name == PFNames::s_documentSummary() ? 1.0f
                                                               : 65535.0f;
    kr::Reference<PFBinPacketFile> packet = m_file->createPacketFile(name, compressed, order);
    if (packet && selfCompressed)
        packet->setCheckSummed(true);
    return m_file->writePacketFile(packet.get(), object, handler, data);
}

// Copies one packet file unchanged in content from another package. False means that nothing
// usable was copied, and callers may then try to write from memory.
bool PFBinWriterImpl::write(krString::IString& sourceFile, const krString::DynamicIString& name)
{
    if (!m_file)
        return false;
    // Entries of another file than the one the document came from would
    // make a package that is neither: nothing is copied from it, and what
    // is in memory is written from there.
    Document* document = m_writer ? m_writer->getDocument() : nullptr;
    // The test covers only the document's own source path; a different package is copied from
    // without it. The flag is remembered because the plain false returned here cannot tell
    // traverseDoc the reason.
    if (document && sourceFile == document->getSrcFilename() && document->isSourceReplaced()) {
        m_sourceReplaced = true;
        return false;
    }
    return m_file->writePacketFile(sourceFile, name, PFBinPacketFile::isCompressionEnabled());
}

// The path goes in as UTF-8 and the message is decoded as UTF-8, so names outside ASCII stay
// readable.
krString::IString sourceReplacedMessage(const krString::IString& sourceFile)
{
    const std::string text = "The file " + pfBinIOUtf8(sourceFile) +
                             " was replaced after the document was opened from it; the parts of the document still"
                             " in that file cannot be saved.";
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

// Copies a group's detail and then the packet file of each proxy it names, the proxy ids serving
// as packet file names. With a null group the list is empty and only the named packet file is
// copied.
bool PFBinWriterImpl::write(krString::IString& sourceFile, const krString::DynamicIString& name, Group* group)
{
    if (!write(sourceFile, name))
        return false;
    // The objects the copied detail names behind proxies come along.
    kr::vector<krString::IString> ids;
    if (group)
        group->getPFObjProxies(ids);
    for (const krString::IString& id : ids) {
        IPFObjectProxy* proxy = nullptr;
        if (Document* document = m_writer->getDocument())
            proxy = document->getPFObjectProxyManager()->getPFObjectProxy(id);
        // A proxy changed in memory is written by its owner instead.
        if (proxy && proxy->getDirtyPersistence())
            continue;
        // An id the manager does not know is copied as well, since the copied detail still refers
        // to it. A known proxy is marked eWritten only after its copy has succeeded.
        if (!write(sourceFile, krString::intern_dynamic(id)))
            return false;
        if (proxy)
            proxy->setStatus(IPFObjectProxy::eWritten);
    }
    return true;
}

// ---- reader implementation ----------------------------------------------------------

PFBinReaderImpl::PFBinReaderImpl(PFBinReader* reader) : m_reader(reader) {}

PFBinReaderImpl::~PFBinReaderImpl() = default;

bool PFBinReaderImpl::begin()
{
    m_file = PFBinFile::create(m_reader, ePFModeRead);
    if (!m_file)
        return false;
    try {
        return m_file->open();
    } catch (const kr::Reference<IPFErr>&) {
        // Kept by the reader's context, which the caller asks.
        return false;
    }
}

bool PFBinReaderImpl::end()
{
    if (!m_file)
        return false;
    return m_file->close();
}

// Reads one packet file, leaving its contents with the context and the document rather than
// returning them. Nothing is read once the context is no longer good.
bool PFBinReaderImpl::read(const krString::DynamicIString& name)
{
    if (!m_file || m_file->getFileMode() != ePFModeRead)
        return false;
    IPFReaderContext* context = m_reader->getContext();
    if (context && !context->good(true))
        return false;
    const std::string text = pfBinIOUtf8(name.str());
    IPFPrintf("%s\n", pfBinIOStars);
    IPFPrintf("---Start reading packet file : %s \n", text.c_str());
    // The loading flag must be cleared again after an error too. That is why the catch below only
    // records the throw, and the result is worked out after the flag is reset.
    TxnHelper::instance().setLoading(true);
    bool thrown = false;
    try {
        m_file->readPacketFile(name);
    } catch (const kr::Reference<IPFErr>&) {
        thrown = true;
    }
    TxnHelper::instance().setLoading(false);
    // A throw can leave the file's status at ePFGood; the context then gets ePFFailed, so that a
    // failed read never looks good to callers. Otherwise the file's own status is passed on. A
    // context that already holds a failure keeps it, as the first cause.
    const bool ok = !thrown && m_file->getStatus() == ePFGood;
    // The pass's status tells its callers why the read stopped.
    if (!ok && context && context->getStatus() == ePFGood)
        context->setStatus(m_file->getStatus() == ePFGood ? ePFFailed : m_file->getStatus());
    IPFPrintf("---Packet file %s read %s! \n", text.c_str(), ok ? "successfully" : "failed");
    IPFPrintf("%s\n", pfBinIOStars);
    return ok;
}

// The group is marked eLoadingProxy while its details are read. A failure puts it back to
// eSummaryOnly, the state in which traverseDoc copies a group from the source instead of writing
// incomplete members from memory.
bool PFBinReaderImpl::loadGroup(Group* group)
{
    if (!group || !m_file)
        return false;
    IPFReaderContext* context = m_reader->getContext();
    const krString::DynamicIString name = combinePacketFileName(PFNames::s_groupDetail(), group->getId());
    group->setLoadStatus(Group::eLoadingProxy);
    const bool ok = read(name);
    if (!ok)
        group->setLoadStatus(Group::eSummaryOnly);
    // Cleared after success and failure alike, so that the next packet file does not start with
    // this group still set as the current one.
    if (context)
        context->setGroup(nullptr);
    return ok;
}

// Walks down the instances and loads the groups they are bound to. It always returns true: a group
// that fails to load shows in its load status, not in the result. A group used by three instances
// is descended into three times, though once it is eLoaded it is not read again. The recursion
// keeps no list of visited groups and relies on groups not containing themselves.
bool PFBinReaderImpl::loadSubDefaultGroups(const Group* group)
{
    if (!group || !m_file)
        return true;
    kr::vector<Instance*> instances;
    group->getAllInstances(instances);
    for (Instance* instance : instances) {
        Group* target = instance ? instance->getGroupIfBound() : nullptr;
        if (!target)
            continue;
        // A target without a detail entry in the package is passed over instead of being tried and
        // counted as a failed read. Its own instances are still visited below.
        if (target->getLoadStatus() != Group::eLoaded && m_file->getPackage() &&
            m_file->getPackage()->getEntry(combinePacketFileName(PFNames::s_groupDetail(), target->getId()).str()))
            loadGroup(target);
        loadSubDefaultGroups(target);
    }
    return true;
}

// Loads the revision and summary, which leave the document in the context, and then optionally the
// opening group. A null result means the document itself could not be read. A non-null one does
// not prove full success: a missing or unreadable group still returns the document, so callers
// must check the context's status.
kr::Reference<Document> PFBinReaderImpl::read(bool loadDefaultGroup)
{
    IPFReaderContext* context = m_reader->getContext();
    if (!m_file || !context || !context->good(false))
        return kr::Reference<Document>();
    if (!read(PFNames::s_documentRevision()) || !read(PFNames::s_documentSummary()) ||
        context->getStatus() != ePFGood)
        return kr::Reference<Document>();
    kr::Reference<Document> document(context->getDocument());
    context->clearDocumentKey();
    if (!loadDefaultGroup || !document)
        return document;
    // A gallery document opens with its galleries.
    Group* group = context->isOpeningGallery() ? static_cast<Group*>(document->getGalleryGroupIfAny())
                                               : document->getDefaultGroup();
    if (!group) {
        context->setStatus(ePFNoGroup);
        context->pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(ePFNoGroup, IPFErr::eStopped).get()));
        return document;
    }
    // Read here rather than through the document's load, and finished as
    // that load finishes a group: its name table filled, derived groups
    // brought up to date.
    if (m_file->hasPacketFileOfId(group->getId()) && loadGroup(group) && derivedGroupUpdateLocker::canUpdate()) {
        // Needs the group's members in place, so it runs only after a successful load. Derived
        // groups are updated only from the document's default root group, not from a gallery
        // group.
        group->postRestore();
        if (group->isRootGroup() && group == document->getDefaultGroup())
            group->postRestoreUpdateAllDerivedGroup();
    }
    // Runs after the group step, whether or not a group was loaded there. The earlier returns, for
    // a load without its default group or a document that has none, do not reach it.
    document->postRestore();
    document->resolveNameMap(false);
    return document;
}

// ---- reader and writer --------------------------------------------------------------

kr::Reference<PFBinWriter> PFBinWriter::create(Document* document, const krString::IString& fileName)
{
    return kr::Reference<PFBinWriter>(new PFBinWriter(document, fileName));
}

// The implementation receives this while the writer is still being built. Its constructor just
// stores the pointer and must not call through it. The reader below follows the same rule.
PFBinWriter::PFBinWriter(Document* document, const krString::IString& fileName)
    : IPFWriter(document, fileName), m_impl(new PFBinWriterImpl(this))
{
}

PFBinWriter::~PFBinWriter() = default;

bool PFBinWriter::begin() { return m_impl && m_impl->begin(); }
bool PFBinWriter::end() { return m_impl && m_impl->end(); }

// Null until begin() has created the file, so listeners can be attached only after that.
PFEventObject* PFBinWriter::getPFPacketFileEventObject()
{
    PFBinFile* file = m_impl ? m_impl->getPackageFile() : nullptr;
    return file ? file->getPacketFileEventObj() : nullptr;
}

bool PFBinWriter::write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName)
{
    return m_impl && m_impl->write(sourceFile, packetFileName);
}

bool PFBinWriter::write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName, Group* group)
{
    return m_impl && m_impl->write(sourceFile, packetFileName, group);
}

bool PFBinWriter::write(const krString::DynamicIString& packetFileName, void* object,
                        IUnknownObjectWriteHandler* handler, void* data)
{
    return m_impl && m_impl->write(packetFileName, object, handler, data);
}

bool PFBinWriter::write(const krString::DynamicIString& packetFileName, Entity* entity)
{
    return m_impl && m_impl->write(packetFileName, entity);
}

bool PFBinWriter::write() { return m_impl && m_impl->write(); }

kr::Reference<PFBinReader> PFBinReader::create(const krString::IString& fileName)
{
    return kr::Reference<PFBinReader>(new PFBinReader(fileName));
}

PFBinReader::PFBinReader(const krString::IString& fileName) : IPFReader(fileName), m_impl(new PFBinReaderImpl(this))
{
}

PFBinReader::~PFBinReader() = default;

bool PFBinReader::begin() { return m_impl && m_impl->begin(); }
bool PFBinReader::end() { return m_impl && m_impl->end(); }

PFEventObject* PFBinReader::getPFPacketFileEventObject()
{
    PFBinFile* file = m_impl ? m_impl->getPackageFile() : nullptr;
    return file ? file->getPacketFileEventObj() : nullptr;
}

bool PFBinReader::read(const krString::DynamicIString& packetFileName)
{
    return m_impl && m_impl->read(packetFileName);
}

// Unlike the named read above, failure shows as a null reference rather than false.
kr::Reference<Document> PFBinReader::read(bool loadDefaultGroup)
{
    return m_impl ? m_impl->read(loadDefaultGroup) : kr::Reference<Document>();
}

PFReaderFactory::~PFReaderFactory() = default;

// Picks the reader from the format found for the file, not from a choice by the caller. Any format
// other than binary or XML gives a null reference, which callers must test. A binary reader comes
// back not yet begun and reads nothing until its begin() succeeds.
kr::Reference<IPFReader> PFReaderFactory::getPFReader(const krString::IString& fileName)
{
    switch (PFFileHeader::getFileFormat(fileName)) {
    case PFFileHeader::eBinary: return kr::Reference<IPFReader>(PFBinReader::create(fileName).get());
    case PFFileHeader::eXML: return PFXMLReader::create(fileName);
    default: return kr::Reference<IPFReader>();
    }
}

}  // namespace epKernel
