/*
 * Turns the statuses that reading and writing documents end with into error objects, their texts
 * and a list per pass. A create function stores the facts, a context takes the error through
 * pushErr, and a status error's text is put together when getErr is asked for it, for instance by
 * reportErr. The status texts come from one table indexed by the status value, with a column for
 * the kind of error. At the end stand the mapping from the packet layer's numbers and a trace
 * switched on by an environment variable.
 */
#include "Kernel/Persistence/PFErrors.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Utility/Format.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

namespace {

// The kernel's text of a key. The kernel add-in carries no language
// package, so the English default given beside each key stands.
krString::IString pfErrText(const char* /*key*/, const char* english)
{
    return krString::IString(english, krString::UTF8Encoding);
}

// Picks which of the three flags in a table row decides whether the text is shown. Both kinds of
// write error share pfWriteColumn.
enum PFErrTextColumn { pfReadStatusColumn, pfReadPacketColumn, pfWriteColumn };

// The status text an error of the column shows; empty where the status has
// none for it.
krString::IString pfErrStatusText(EPFileStatus status, PFErrTextColumn column)
{
    struct Row {
        const char* key;
        const char* english;
        bool read, packet, write;
    };
    // The row's position is the status value, so the rows must stay in the order of EPFileStatus:
    // ePFCorruptFile is 5 and finds its text in the sixth row. A status without a text keeps a
    // null row as a placeholder; dropping one would shift the texts after it.
    static const Row rows[] = {
        {nullptr, nullptr, false, false, false},
        {"lclzStatusFailed", "Failed.", true, true, true},
        {"lclzStatusUnknownDocumentType", "Unknown document type.", true, false, false},
        {"lclzFileOpenErrorDot", "File Open Error.", true, true, true},
        {"lclzWriteFileError", "Write File Error.", false, true, true},
        {"lclzCorruptFile", "Corrupt File.", true, true, true},
        {"lclzDiskFull", "Disk Full.", false, true, true},
        {"lclzStatusHalted", "Halted.", true, true, true},
        {"lclzImplementationError", "Implementation Error", true, true, true},
        {"lclzCurrentOperationCancelled", "The Current Operation has been Cancelled", true, true, true},
        {nullptr, nullptr, false, false, false},
        {"lclzPacketFileDoesNotExist", " The %s packet file can not be found.\n", false, true, false},
        {nullptr, nullptr, false, false, false},
        {"lclzForwardCompatible", " The file was created with post-release software and is not supported.", true,
         false, false},
        {"lclzBackwardCompatible", " The file was created with pre-release software and is not supported.", true,
         false, false},
        {"lclzNoGroup", "The file doesn't have any group.", true, false, false},
        {"lclzFileEndsEarly", "The file ends early: it is cut short.", true, true, false},
    };
    // A status beyond the table gives an empty text instead of a read outside the array, so a new
    // enum value needs a row here before it shows anything.
    if (status < 0 || status >= static_cast<int>(sizeof(rows) / sizeof(rows[0])))
        return krString::IString();
    const Row& r = rows[status];
    // The flags hold a text back where it doesn't belong: ePFDiskFull gives "Disk Full." in the
    // packet and write columns, but nothing for a plain read status.
    const bool shown = column == pfReadStatusColumn ? r.read : column == pfReadPacketColumn ? r.packet : r.write;
    return shown && r.key ? pfErrText(r.key, r.english) : krString::IString();
}

// The formats carry the original platform's 64-bit conversion (%I64d); the
// system's formatter takes the C library's (%lld).
std::string pfErrPortableFormat(const krString::IString& format)
{
    std::string text = format.asUTF8();
    // The search goes on from the place just replaced; "%lld" can't match again, so the loop ends.
    // "Offset: %I64d" becomes "Offset: %lld", which fits an argument cast to long long.
    for (size_t at = text.find("%I64d"); at != std::string::npos; at = text.find("%I64d", at))
        text.replace(at, 5, "%lld");
    return text;
}

}  // namespace

// ---- error objects ------------------------------------------------------------------

IPFErr::~IPFErr() = default;
// The destructors are protected, so code outside the classes can't put an error on the stack or
// delete it; errors are handled through kr::Reference.
PFReadErr::~PFReadErr() = default;
PFReadStatusErr::~PFReadStatusErr() = default;
PFReadPacketStatusErr::~PFReadPacketStatusErr() = default;
PFWriteErr::~PFWriteErr() = default;
PFWriteStatusErr::~PFWriteStatusErr() = default;
PFWritePacketStatusErr::~PFWritePacketStatusErr() = default;

// The finished message goes straight into m_message, which the base getErr returns unchanged.
kr::Reference<PFReadErr> PFReadErr::create(const krString::IString& message, EResult result)
{
    kr::Reference<PFReadErr> e(new PFReadErr(result));
    e->m_message = message;
    return e;
}

kr::Reference<PFWriteErr> PFWriteErr::create(const krString::IString& message, EResult result)
{
    kr::Reference<PFWriteErr> e(new PFWriteErr(result));
    e->m_message = message;
    return e;
}

kr::Reference<PFReadStatusErr> PFReadStatusErr::create(EPFileStatus status, EResult result)
{
    return kr::Reference<PFReadStatusErr>(new PFReadStatusErr(status, result));
}

// Status 5 gives " Read Error: Corrupt File. \n". The reference returned is to m_message, which
// the next call overwrites, so a caller who needs the text longer must copy it.
const krString::IString& PFReadStatusErr::getErr()
{
    const krString::IString format = pfErrText("lclzReadStatusErrorS", " Read Error: %S \n");
    const krString::IString status = pfErrStatusText(m_status, pfReadStatusColumn);
    m_message = krString::IString();
    m_message.format(pfErrPortableFormat(format).c_str(), status.asWChar());
    return m_message;
}

kr::Reference<PFReadPacketStatusErr> PFReadPacketStatusErr::create(const PacketErrData& data, EPFileStatus status,
                                                                   EResult result)
{
    return kr::Reference<PFReadPacketStatusErr>(new PFReadPacketStatusErr(data, status, result));
}

// Builds the text at the first call and returns the kept one afterwards. The offset in m_data
// doesn't appear in it; callers get that from getPacketErrData.
const krString::IString& PFReadPacketStatusErr::getErr()
{
    if (!m_message.isEmpty())
        return m_message;
    krString::IString info = pfErrStatusText(m_status, pfReadPacketColumn);
    // Only this status has a text that is itself a format, with a %s for the packet's name. It
    // must be filled in before it goes into the outer message, where it is a plain argument. A
    // null name counts as empty.
    if (m_status == ePFPacketFileMissing) {
        const krString::IString format = info;
        info = krString::IString();
        info.format(pfErrPortableFormat(format).c_str(), m_data.name.isNull() ? "" : m_data.name.asChar());
    }
    const krString::IString format = pfErrText("lclzReadPacketWSE", " Read Error: %s");
    const std::string narrowInfo = info.asMultibyte();
    m_message.format(pfErrPortableFormat(format).c_str(), narrowInfo.c_str());
    return m_message;
}

kr::Reference<PFWriteStatusErr> PFWriteStatusErr::create(const void* object, EPFileStatus status, EResult result)
{
    return kr::Reference<PFWriteStatusErr>(new PFWriteStatusErr(object, status, result));
}

// Chosen by the pointer's static type: an entity passed as const void* takes the other overload
// and is reported by its address, even if it is a group.
kr::Reference<PFWriteStatusErr> PFWriteStatusErr::create(const Entity* object, EPFileStatus status, EResult result)
{
    kr::Reference<PFWriteStatusErr> e(new PFWriteStatusErr(object, status, result));
    if (object && object->isGroup()) {
        e->m_isGroup = true;
        e->m_groupId = object->getId();
        if (!object->getName().isNull())
            e->m_groupName = object->getName().str();
    }
    return e;
}

// Has three shapes: the status alone without an object, the group's identifier and name for a
// group, and the address for anything else. The object is never dereferenced here, so it may
// already be gone. The text is built once and kept.
const krString::IString& PFWriteStatusErr::getErr()
{
    if (!m_message.isEmpty())
        return m_message;
    const krString::IString status = pfErrStatusText(m_status, pfWriteColumn);
    if (!m_object) {
        const krString::IString format = pfErrText("lclzWritingStatusError", "Writing Status Error: %S");
        m_message.format(pfErrPortableFormat(format).c_str(), status.asWChar());
        return m_message;
    }
    krString::IString objectText;
    if (m_isGroup) {
        // Identifiers are 64-bit: the identifier goes in as text.
        const std::string id = uint64ToAscii(m_groupId, 0);
        const bool named = !m_groupName.isEmpty();
        krString::IString format = named ? pfErrText("lclzWriteErrorGroupIDName", "Error Group: ID: %d, Name: %S")
                                         : pfErrText("lclzWriteErrorGroupID", "Error Group: ID: %d");
        std::string text = pfErrPortableFormat(format);
        // The %d in the format would take an int, but the identifier is passed as a string, so the
        // conversion has to become %s to match. "Error Group: ID: %d, Name: %S" turns into "Error
        // Group: ID: %s, Name: %S".
        if (size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, "%s");
        if (named)
            objectText.format(text.c_str(), id.c_str(), m_groupName.asWChar());
        else
            objectText.format(text.c_str(), id.c_str());
    } else {
        const krString::IString format = pfErrText("lclzWriteErroObjectAddress", "Error Object Address: [%p]");
        objectText.format(pfErrPortableFormat(format).c_str(), m_object);
    }
    // For a full disk and a group named Wall whose identifier reads 12, the result is "Writing
    // Status Error: Disk Full., At Error Group: ID: 12, Name: Wall".
    const krString::IString format = pfErrText("lclzWritingStatusErrorAt", "Writing Status Error: %S, At %S");
    m_message.format(pfErrPortableFormat(format).c_str(), status.asWChar(), objectText.asWChar());
    return m_message;
}

kr::Reference<PFWritePacketStatusErr> PFWritePacketStatusErr::create(const PacketErrData& data, EPFileStatus status,
                                                                     EResult result)
{
    return kr::Reference<PFWritePacketStatusErr>(new PFWritePacketStatusErr(data, status, result));
}

const krString::IString& PFWritePacketStatusErr::getErr()
{
    if (!m_message.isEmpty())
        return m_message;
    const krString::IString status = pfErrStatusText(m_status, pfWriteColumn);
    // The name is widened because the format takes it with %S; a null name becomes an empty one.
    const krString::IString name(m_data.name.isNull() ? "" : m_data.name.asChar(), krString::UTF8Encoding);
    krString::IString data;
    data.format(pfErrPortableFormat(pfErrText("lclzOprPacketErrData", "Filename: %S\nOffset: %I64d")).c_str(),
                name.asWChar(), static_cast<long long>(m_data.offset));
    const krString::IString format = pfErrText("tagWritePacketWSE", "Writing Status Error: %S\nErrData:\n%S");
    m_message.format(pfErrPortableFormat(format).c_str(), status.asWChar(), data.asWChar());
    return m_message;
}

// ---- error context ------------------------------------------------------------------

IPFErrContext::~IPFErrContext()
{
    m_errors.clear();
}

// The pointer returned is borrowed: it is good as long as the list, or another reference, holds
// the error, and reset() drops the list's hold.
IPFErr* IPFErrContext::pushErr(kr::Reference<IPFErr> error)
{
    if (error.isNull())
        return nullptr;
    // Appending comes before throwing, so whoever catches the exception still finds the error in
    // the context.
    m_errors.append(error);
    if (error->isThown())
        throw error;
    return error.get();
}

bool IPFErrContext::good(bool lastMayBeIgnored) const
{
    if (m_errors.empty())
        return true;
    // Only the last error is looked at. After an eStopped error followed by an eIgnored one,
    // good(true) is true and good(false) is false.
    return lastMayBeIgnored && m_errors.back()->isIgnored();
}

int IPFErrContext::reportErr()
{
    if (m_errors.empty())
        return 0;
    // Every mode other than 0 is reported as writing.
    const krString::IString pass(m_mode == 0 ? "reading" : "writing", krString::UTF8Encoding);
    krString::CString line;
    line.format("%d error(s) occured during %S IPF file: \n", static_cast<int>(m_errors.size()), pass.asWChar());
    std::fputs(line.asChar(), stdout);
    for (int i = 0; i < m_errors.size(); ++i) {
        line = krString::CString();
        // Asking for the text here is what builds the message of a status error. The list is left
        // as it was, so a second report prints the same errors.
        line.format("%S\n", m_errors[i]->getErr().asWChar());
        std::fputs(line.asChar(), stdout);
    }
    std::fflush(stdout);
    return static_cast<int>(m_errors.size());
}

EPFileStatus toFileStatus(int packetStatus)
{
    // The two numberings differ, so a cast won't do: packet status 5 is a full disk, while file
    // status 5 is ePFCorruptFile. Numbers without a case become ePFFailed.
    switch (packetStatus) {
    case 0:
        return ePFGood;
    case 2:
        return ePFFileOpenError;
    case 4:
        return ePFCorruptFile;
    case 5:
        return ePFDiskFull;
    case 6:
        return ePFHalted;
    default:
        return ePFFailed;
    }
}

bool IPFPrintfEnabled()
{
    // Read once per process; any value, even empty, switches it on.
    static const bool enabled = std::getenv("ID_PERSISTENCE_DEBUG") != nullptr;
    return enabled;
}

void IPFPrintf(const char* format, ...)
{
    // The check precedes any formatting, so a disabled trace costs little. As with printf, the
    // arguments must match the format.
    if (!format || !IPFPrintfEnabled())
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushing after each message keeps the trace complete up to the last call if the process then
    // dies.
    std::fflush(stdout);
}

}  // namespace epKernel
