/*
 * Writes and reads the header that opens a native file, in a short packet form and a longer full
 * form. Both start with a format byte, a magic line and a 64-bit offset at a fixed place, followed
 * by a block of key:value lines and the names of the header and document types; the full form adds
 * the document's identity and its type's own data. Reading takes the parts in exactly the order of
 * writing and stops at the first mismatch, leaving the reason in m_status. Process-wide lock
 * counters and a table of renamed types follow at the end.
 */
#include "Kernel/Persistence/PFFileHeader.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Packet/Stream.h"
#include "Base/Utility/Format.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

namespace {
// Null means the system clock. A replacement applies to every header in the process until
// setClockForTests is called again, with null to go back.
int64_t (*pfFileHeaderClock)() = nullptr;
}  // namespace

void PFFileHeader::setClockForTests(int64_t (*clock)())
{
    pfFileHeaderClock = clock;
}

int64_t PFFileHeader::currentTime()
{
    return pfFileHeaderClock ? pfFileHeaderClock() : static_cast<int64_t>(std::time(nullptr));
}


namespace {

const char pfHeaderMagic[] = "QuendrixOrvelIDDIlevrOxirdneuQ\n";
// Counts the newline but not the terminating zero. With the format byte in front, the offset field
// therefore occupies bytes 32 to 39 of the header and its newline byte 40; rewriteOffset depends
// on this.
constexpr int pfHeaderMagicLength = 31;
constexpr int pfHeaderLineLimit = 1024;
constexpr unsigned char pfHeaderFullByte = 0xF8;
constexpr unsigned char pfHeaderPacketByte = 0x8F;

krString::IString pfHeaderText(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// The line without its newline; false once the stream failed.
bool pfHeaderReadLine(ioBufferedStreamInput* stream, std::string& line)
{
    char buffer[pfHeaderLineLimit + 1];
    stream->readLine(buffer, sizeof(buffer));
    if (!stream->good())
        return false;
    // The assignment stops at the first zero byte, so a line never carries anything behind one.
    line = buffer;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

// Writes the lowest byte first whatever the machine's own byte order: 0x0102 is stored as 02 01
// followed by six zero bytes.
void pfHeaderWrite64(ioBufferedStreamOutput* stream, uint64_t value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    stream->writeData(bytes, 8);
}

bool pfHeaderRead64(ioBufferedStreamInput* stream, uint64_t& value)
{
    unsigned char bytes[8];
    if (stream->readData(reinterpret_cast<char*>(bytes), 8) != 8)
        return false;
    value = 0;
    // Each byte is widened before the shift; shifting a plain int by 32 or more bits would be
    // undefined.
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return true;
}

// The format byte and the magic line.
bool pfHeaderReadMagic(ioBufferedStreamInput* stream)
{
    // Consumes 32 bytes when the stream has them, so the stream must stand at the start of the
    // header and is left at the offset field.
    char bytes[1 + pfHeaderMagicLength];
    if (stream->readData(bytes, sizeof(bytes)) != static_cast<int>(sizeof(bytes)))
        return false;
    // Compared as unsigned: where char is signed, 0xF8 and 0x8F would be negative and never match.
    // The result doesn't tell which form was found; what readBinaryHeader expects next depends on
    // m_full.
    const unsigned char format = static_cast<unsigned char>(bytes[0]);
    if (format != pfHeaderPacketByte && format != pfHeaderFullByte)
        return false;
    return std::memcmp(bytes + 1, pfHeaderMagic, pfHeaderMagicLength) == 0;
}

}  // namespace

// ---- header -------------------------------------------------------------------------

PFFileHeader::PFFileHeader(bool full, IPFReader* reader, IPFWriter* writer)
    : m_productName(pfHeaderText("Quendrix OrvelID")), m_fileVersion(pfHeaderText("2.0")),
      m_releaseVersion(pfHeaderText(Application::getBuildID())), m_full(full), m_reader(reader), m_writer(writer)
{
}

PFFileHeader::~PFFileHeader() = default;

kr::Reference<PFFileHeader> PFFileHeader::create(bool full, IPFReader* reader, IPFWriter* writer)
{
    return kr::Reference<PFFileHeader>(new PFFileHeader(full, reader, writer));
}

// A quick test of the first byte alone; the magic line is left to readBinaryHeader. A file that
// can't be opened or is empty is eNotNative.
PFFileHeader::EFileFormat PFFileHeader::getFileFormat(const krString::IString& path)
{
    ioBufferedStreamInput stream;
    stream.openFile(path);
    if (!stream.good() || !stream.isOpen())
        return eNotNative;
    char first = 0;
    const int got = stream.readData(&first, 1);
    stream.close();
    if (got != 1)
        return eNotNative;
    const unsigned char c = static_cast<unsigned char>(first);
    return c == pfHeaderPacketByte || c == pfHeaderFullByte ? eBinary : eNotNative;
}

// Null when there is no document or when its type isn't a DocumentType.
DocumentType* PFFileHeader::getDocumentType(Document* document)
{
    if (!document)
        return nullptr;
    return dynamic_cast<DocumentType*>(const_cast<EntityType*>(&document->getType()));
}

// A missing registry, a null or unknown name and a type of another kind all end as null, since
// dynamic_cast passes null through.
DocumentType* PFFileHeader::getDocumentType(const char* typeName)
{
    TypeRegistry* registry = TypeRegistry::get();
    Type* t = registry && typeName ? registry->getType(typeName) : nullptr;
    return dynamic_cast<DocumentType*>(t);
}

// Fills in the members that the overload below writes from. A null document leaves no document
// type, so that call then fails. The identity is taken only for a full header, the only form that
// stores it.
bool PFFileHeader::writeBinaryHeader(ioBufferedStreamOutput* stream, const krString::IString& headerTypeName,
                                     Document* document)
{
    if (!stream || !stream->good())
        return false;
    m_headerTypeName = headerTypeName;
    m_documentType = getDocumentType(document);
    if (m_full && document)
        m_documentId = document->getDocumentId().getUuid();
    return writeBinaryHeader(stream);
}

bool PFFileHeader::writeBinaryHeader(ioBufferedStreamOutput* stream)
{
    if (!stream || !stream->good())
        return false;
    // Tested before the first byte goes out, so a header without a type leaves the stream
    // untouched.
    if (!m_documentType) {
        debugTypes().print("Document type: %s cannot be found.\n", "");
        return false;
    }
    stream->writeChar(static_cast<char>(m_full ? pfHeaderFullByte : pfHeaderPacketByte));
    stream->writeData(pfHeaderMagic, pfHeaderMagicLength);
    // The field has a fixed width, so rewriteOffset can replace the value later without moving
    // anything behind it.
    pfHeaderWrite64(stream, m_offset);
    stream->writeChar('\n');
    if (!writeBinaryHeaderData(stream))
        return false;
    const std::string headerType = m_headerTypeName.asMultibyte();
    stream->writeString(headerType.c_str());
    stream->writeChar('\n');
    stream->writeString(m_documentType->getNameText());
    stream->writeChar('\n');
    // A packet header ends here. The reader makes the same split by its own m_full, so both sides
    // must be created with the same setting.
    if (!m_full)
        return stream->good();
    unsigned int words[4];
    m_documentId.get(words);
    for (unsigned int w : words) {
        // Each word goes out lowest byte first: 0x12345678 is written as 78 56 34 12. The four
        // words make the 16 raw bytes that readBinaryHeader asks for.
        const char bytes[4] = {static_cast<char>(w & 0xFFu), static_cast<char>((w >> 8) & 0xFFu),
                               static_cast<char>((w >> 16) & 0xFFu), static_cast<char>((w >> 24) & 0xFFu)};
        stream->writeData(bytes, 4);
    }
    stream->writeChar('\n');
    stream->writeString(m_documentType->getGUID().asChar());
    stream->writeChar('\n');
    AddIn* addIn = m_documentType->getAddIn();
    // The line is written even without an add-in, because the reader always expects one between
    // the GUID and the type's own data.
    const std::string addInName = addIn ? std::string(addIn->getName().asMultibyte()) : std::string("UnknownAddIn");
    stream->writeString(addInName.c_str());
    stream->writeChar('\n');
    return m_documentType->writeHeader(stream, 0) && stream->good();
}

bool PFFileHeader::writeBinaryHeaderData(ioBufferedStreamOutput* stream)
{
    if (!stream || !stream->good())
        return false;
    // The block stands between two "@" lines. The closing one has no colon, and that is how the
    // reader finds the end, so each line in between needs a colon followed by a value or a
    // newline.
    stream->writeString("@\n");
    const std::string product = m_productName.asMultibyte();
    const std::string release = m_releaseVersion.asMultibyte();
    const std::string version = m_fileVersion.asMultibyte();
    stream->printf("%s:%s\n", "product", product.c_str());
    stream->printf("%s:%s\n", "release", release.c_str());
    stream->printf("%s:%s\n", "version", version.c_str());
    // 64-bit seconds: a 32-bit field runs out in 2038.
    const std::time_t now = static_cast<std::time_t>(currentTime());
    // The text from ctime brings its own newline, which is why the format below has none. The
    // preset "\n" still ends the line when ctime gives null.
    char when[64] = "\n";
    if (const char* text = std::ctime(&now))
        std::snprintf(when, sizeof(when), "%s", text);
    stream->printf("%s:%lld   ; %s", "written", static_cast<long long>(now), when);
    stream->printf("%s:%d\n", "compressed", m_compressed ? 1 : 0);
    stream->printf("%s:%d\n", "checksummed", m_checksummed ? 1 : 0);
    stream->writeString("@\n");
    return stream->good();
}

// Records the status and returns false, so a failing step can do both in one return. Nothing
// reaches the reader's error list from here; pushReadStatus does that.
bool PFFileHeader::fail(EPFileStatus status)
{
    m_status = status;
    return false;
}

void PFFileHeader::pushReadStatus(EPFileStatus status)
{
    // Without a reader or its context the failure shows only in m_status. The error is made as
    // eStopped, not eThrown, so it isn't marked for raising as an exception.
    if (IPFReaderContext* context = m_reader ? m_reader->getContext() : nullptr)
        context->pushErr(kr::Reference<IPFErr>(PFReadStatusErr::create(status, IPFErr::eStopped).get()));
}

bool PFFileHeader::readBinaryHeader(ioBufferedStreamInput* stream)
{
    // Assume failure first: ePFGood is set only at the very end, so a plain return false in
    // between still leaves an error status.
    m_status = ePFFailed;
    if (!stream || !stream->good())
        return false;
    if (!pfHeaderReadMagic(stream))
        return fail(ePFFailed);
    if (!pfHeaderRead64(stream, m_offset) || stream->readChar() != '\n')
        return fail(ePFFailed);
    // No fail() here: the call has already set the status, and ePFNewerSoftware would be
    // overwritten by ePFFailed.
    if (!readBinaryHeaderData(stream))
        return false;
    std::string headerType, typeName;
    if (!pfHeaderReadLine(stream, headerType) || !pfHeaderReadLine(stream, typeName))
        return fail(ePFFailed);
    m_headerTypeName = krString::IString(headerType.c_str(), krString::MultibyteEncoding);
    m_documentType = getDocumentType(typeName.c_str());
    // A missing type has a status of its own and goes to the reader's error list, unlike a
    // malformed header.
    if (!m_documentType) {
        m_status = ePFUnknownDocumentType;
        pushReadStatus(ePFUnknownDocumentType);
        debugTypes().print("Document type: %s cannot be found.\n", typeName.c_str());
        return false;
    }
    if (m_full) {
        // Unsigned bytes keep the sign from spreading when they are widened: 78 56 34 12 must give
        // back 0x12345678, and a byte such as 0x80 must not fill the upper bits.
        unsigned char bytes[16];
        if (stream->readData(reinterpret_cast<char*>(bytes), 16) != 16 || stream->readChar() != '\n')
            return fail(ePFFailed);
        unsigned int words[4];
        for (int w = 0; w < 4; ++w)
            words[w] = static_cast<unsigned int>(bytes[4 * w]) | (static_cast<unsigned int>(bytes[4 * w + 1]) << 8) |
                       (static_cast<unsigned int>(bytes[4 * w + 2]) << 16) |
                       (static_cast<unsigned int>(bytes[4 * w + 3]) << 24);
        m_documentId = krOS::Uuid(words);
        // The GUID and add-in lines come before the type's own data in the file. If they don't
        // match, readHeader isn't called at all, so a type never parses data written for another.
        if (!readDocumentTypeLines(stream) || !m_documentType->readHeader(stream, 0))
            return fail(ePFFailed);
    }
    m_status = ePFGood;
    return true;
}

bool PFFileHeader::readDocumentTypeLines(ioBufferedStreamInput* stream)
{
    std::string guid, addInName;
    if (!pfHeaderReadLine(stream, guid))
        return false;
    // Reported only through the persistence trace, while the two mismatches below go to the
    // application's error output.
    if (guid.empty()) {
        const std::string shown = m_documentType->getDocumentTypeName().asMultibyte();
        IPFPrintf("The document %s's GUID is empty\n", shown.c_str());
        return false;
    }
    // The texts must be identical; a different spelling of the same GUID, such as another letter
    // case, is refused.
    if (guid != m_documentType->getGUID().asChar()) {
        krOS::AppOutput::getInstance().error(
            "Error : During verifying the document tyep guid.\nGuid in the file: %s\nCurrent document type guid: %s\n",
            guid.c_str(), m_documentType->getGUID().asChar());
        return false;
    }
    if (!pfHeaderReadLine(stream, addInName))
        return false;
    // Compared only if the type now has an add-in. A file written with "UnknownAddIn" is then
    // refused unless the add-in bears that very name.
    if (AddIn* addIn = m_documentType->getAddIn()) {
        const std::string current = addIn->getName().asMultibyte();
        if (current != addInName) {
            krOS::AppOutput::getInstance().error(
                "Error : During verifying the addin name.\nAddin name in the file: %s\nCurrent addin name: %s\n",
                addInName.c_str(), current.c_str());
            return false;
        }
    }
    return true;
}

bool PFFileHeader::readBinaryHeaderData(ioBufferedStreamInput* stream)
{
    if (!stream || !stream->good())
        return false;
    std::string line;
    // Takes the opening "@" line; its content isn't compared.
    if (!pfHeaderReadLine(stream, line))
        return fail(ePFFailed);
    for (;;) {
        char buffer[pfHeaderLineLimit + 1];
        stream->readLine(buffer, sizeof(buffer));
        if (!stream->good())
            return fail(ePFFailed);
        // Every packet file read or copied passes here: the keys are matched
        // as narrow text, and only the texts kept become wide strings.
        const char* colon = std::strchr(buffer, ':');
        // Ends the block at a line without a colon or with nothing at all behind it. "product:\n"
        // still counts, with an empty value, because the newline follows the colon. The first
        // colon splits the line, so those in the time of the "written" line do no harm.
        if (!colon || colon[1] == 0)
            break;
        // Points into buffer and so is valid for this round only.
        const std::string_view key(buffer, static_cast<size_t>(colon - buffer));
        std::string value(colon + 1);
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        // Unknown keys are skipped, and a key that is absent leaves its member as it was. The
        // texts read replace those set by the constructor, so a later write by the same object
        // repeats the file's product, release and version.
        if (key == "product")
            m_productName = krString::IString(value.c_str(), krString::MultibyteEncoding);
        else if (key == "release")
            m_releaseVersion = krString::IString(value.c_str(), krString::MultibyteEncoding);
        else if (key == "version")
            m_fileVersion = krString::IString(value.c_str(), krString::MultibyteEncoding);
        else if (key == "written")
            m_timeStamp = asciiToInt64(value.c_str());
        else if (key == "compressed")
            m_compressed = asciiToInt64(value.c_str()) > 0;
        else if (key == "checksummed")
            m_checksummed = asciiToInt64(value.c_str()) > 0;
    }
    return isCompatible(krString::IString(), true);
}

// Compares the versions as decimal numbers, with an empty appVersion standing for 2.0. A file of
// 2.1 is refused, one of 2.0 or 1.5 passes. As decimals, 2.10 equals 2.1 and lies below 2.9.
// Without check the answer is always true.
bool PFFileHeader::isCompatible(const krString::IString& appVersion, bool check)
{
    const std::string app = appVersion.isEmpty() ? std::string("2.0") : std::string(appVersion.asMultibyte());
    const std::string file = m_fileVersion.asMultibyte();
    const double have = std::strtod(app.c_str(), nullptr);
    const double read = std::strtod(file.c_str(), nullptr);
    if (check && read - have > 1e-6) {
        m_status = ePFNewerSoftware;
        pushReadStatus(ePFNewerSoftware);
        return false;
    }
    return true;
}

void PFFileHeader::rewriteOffset(ioBufferedStreamOutput* stream, uint64_t value)
{
    if (!stream || !stream->good())
        return;
    // The stream must stand at the first byte of the header. From start 100 the value goes to
    // bytes 132 to 139, and the position returns to 100, not to the end of what was written; a
    // caller who wants to append must seek.
    const int64_t start = stream->tell();
    if (!stream->seek(start + 1 + pfHeaderMagicLength))
        return;
    pfHeaderWrite64(stream, value);
    stream->seek(start);
}

// The same change for a header held in memory from index 0. Fewer than 40 bytes can't contain the
// whole field, and such a buffer stays unchanged.
void PFFileHeader::rewriteOffset(std::vector<char>& header, uint64_t value)
{
    const size_t at = 1 + pfHeaderMagicLength;
    if (header.size() < at + 8)
        return;
    for (int i = 0; i < 8; ++i)
        header[at + size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Reads from the start of the header and leaves the stream just before the newline behind the
// offset. Zero means either a failure or a stored zero; the result doesn't tell them apart.
uint64_t PFFileHeader::readOffset(ioBufferedStreamInput* stream)
{
    if (!stream || !stream->good() || !pfHeaderReadMagic(stream))
        return 0;
    uint64_t value = 0;
    return pfHeaderRead64(stream, value) ? value : 0;
}

bool PFFileHeader::readXmlHeader(const epSupport::XMLNode& node, epSupport::XMLDocument* document)
{
    return readXmlHeaderData(node, document);
}

bool PFFileHeader::writeXmlHeader(kr::Reference<epSupport::XMLWriter> writer)
{
    return writeXmlHeaderData(std::move(writer));
}

bool PFFileHeader::writeXmlHeaderData(kr::Reference<epSupport::XMLWriter>)
{
    return true;
}

bool PFFileHeader::readXmlHeaderData(const epSupport::XMLNode&, epSupport::XMLDocument*)
{
    return true;
}

// ---- line helpers -------------------------------------------------------------------

bool epPFFileHeaderUtility::parseLine(char* buffer, int length, krString::IString& key, krString::IString& value)
{
    if (!buffer || length <= 0)
        return false;
    int at = 0;
    while (at < length && buffer[at] && buffer[at] != ':')
        ++at;
    // The bound is tested before the character, so the buffer needs no terminating zero. A colon
    // in the last place has no value behind it and is refused. Up to here the buffer, key and
    // value are untouched.
    if (at >= length || buffer[at] != ':' || at == length - 1)
        return false;
    // Cuts the caller's buffer at the colon so that the key ends there; the buffer no longer holds
    // the whole line afterwards. "version:2.0\n" with length 12 gives the key "version" and the
    // value "2.0".
    buffer[at] = 0;
    key = krString::IString(buffer, krString::MultibyteEncoding);
    std::string rest(buffer + at + 1, strnlen(buffer + at + 1, static_cast<size_t>(length - at - 1)));
    if (!rest.empty() && rest.back() == '\n')
        rest.pop_back();
    value = krString::IString(rest.c_str(), krString::MultibyteEncoding);
    return true;
}

void epPFFileHeaderUtility::removeLineDesc(krString::IString& text)
{
    const int n = static_cast<int>(text.length());
    // Takes off one newline at most; an empty text is left alone.
    if (n > 0 && text.asWChar()[n - 1] == u'\n')
        text = krString::IString(text.asWChar(), n - 1);
}

// ---- process-wide counters and renamed types -------------------------------------

namespace {

int32_t& pfHeaderCounter(int which)
{
    // One counter for each of the three lockers below: 0 for saving, 1 for loading summaries, 2
    // for updating derived groups. The index isn't checked.
    static int32_t counters[3] = {0, 0, 0};
    return counters[which];
}

void pfHeaderCounterDown(int which)
{
    int32_t& c = pfHeaderCounter(which);
    // Stops at zero, so a surplus unlock isn't carried over: the next lock still raises the
    // counter to 1 and blocks.
    if (c > 0)
        --c;
}

std::map<std::string, krString::DynamicCString>& pfHeaderRenamedTypes()
{
    static std::map<std::string, krString::DynamicCString> names;
    return names;
}

}  // namespace

// Locks nest by counting: after two locks and one unlock the counter is 1 and canSave is still
// false. Each lock needs its own unlock.
void saveLocker::lock() { ++pfHeaderCounter(0); }
void saveLocker::unlock() { pfHeaderCounterDown(0); }
bool saveLocker::canSave() { return pfHeaderCounter(0) == 0; }
void documentSummaryLoadLocker::lock() { ++pfHeaderCounter(1); }
void documentSummaryLoadLocker::unlock() { pfHeaderCounterDown(1); }
bool documentSummaryLoadLocker::canLoad() { return pfHeaderCounter(1) == 0; }
void derivedGroupUpdateLocker::lock() { ++pfHeaderCounter(2); }
void derivedGroupUpdateLocker::unlock() { pfHeaderCounterDown(2); }
bool derivedGroupUpdateLocker::canUpdate() { return pfHeaderCounter(2) == 0; }

void changedTypenameCollection::add(const krString::DynamicCString& oldName, const krString::DynamicCString& newName)
{
    if (oldName.isNull())
        return;
    // The map copies the old name as its key, so names match by content. Adding the same old name
    // again replaces the earlier entry.
    pfHeaderRenamedTypes()[oldName.asChar()] = newName;
}

krString::DynamicCString changedTypenameCollection::get(const krString::DynamicCString& oldName)
{
    if (oldName.isNull())
        return krString::DynamicCString();
    auto& names = pfHeaderRenamedTypes();
    auto it = names.find(oldName.asChar());
    // Follows one step only: with A renamed to B and B to C, asking for A gives B. A null result
    // means no entry, or one whose new name is null.
    return it == names.end() ? krString::DynamicCString() : it->second;
}

void changedTypenameCollection::clear()
{
    pfHeaderRenamedTypes().clear();
}

}  // namespace epKernel
