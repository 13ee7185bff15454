/*
 * Keeps named entries, free space and a directory in one package file and edits that file in
 * place. In memory the file is a list of entries in file order, closed by an end entry named "."
 * whose offset is where the next bytes or the directory go; a map leads from names to positions in
 * that list. open() reads the header, follows its pointer to the directory, and accepts the
 * directory only if it describes the file without gaps. Adding and deleting change the list in
 * memory, and update() writes a new directory before it moves the pointer there. Space that the
 * directory on disk may still use is marked pending and is not handed out until update() succeeds.
 */
#include "Base/Packet/PackageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Base/OS/IOStream.h"
#include "Base/OS/TempFile.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Base/Packet/WriteContext.h"

namespace {

// Each magic text is 28 bytes, newline included. With the mark byte before them they fill bytes 0
// to 56 and the version text takes bytes 57 and 58; readHeader() has these offsets written as
// numbers, so a text of another length would break it.
const char kMagic1[] = "QuendrixPortablePackageFile\n";
const char kMagic2[] = "eliFegakcaPelbatroPxirdneuQ\n";
// The pointer is text of fixed width, 23 columns and a newline, so that it can be overwritten in
// place. In a header made by writeNewHeader() it starts at 61, and the entries start at 61 + 24 =
// 85.
constexpr int kPointerBytes = 24;
constexpr int kCopyPiece = 4096;
// Names the packet type inside the file: registerAllTypes() ties it to readEntryPacket(), and
// writeDirectoryTo() starts each entry with it. With another text the directories of existing
// packages would no longer match.
const char kEntryType[] = "package.entry";

// Multibyte text of a name for messages and system calls.
std::string mb(const krString::IString& s) { return std::string(s.asMultibyte()); }

// The defaults describe a path that does not exist; queryPath() returns them unchanged for an
// empty name or a failed stat().
struct PathStatus {
    bool exists = false;
    bool readable = false;
    bool writable = false;
    bool isDirectory = false;
    int64_t size = 0;
    int64_t modified = 0;
};

bool anyBit(mode_t m, mode_t bits) { return (m & bits) != 0; }

PathStatus queryPath(const krString::IString& name)
{
    PathStatus s;
    if (name.isEmpty())
        return s;
    const std::string p = mb(name);
    struct stat st;
    // stat() follows symbolic links, so the type, size and mode bits are those of the link's
    // target.
    if (::stat(p.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.isDirectory = S_ISDIR(st.st_mode);
    s.size = static_cast<int64_t>(st.st_size);
    s.modified = static_cast<int64_t>(st.st_mtime);
    // The mode bits as well as access(): a privileged process passes every
    // access() test, but a file marked read-only is still not to be changed.
    s.readable = ::access(p.c_str(), R_OK) == 0 && anyBit(st.st_mode, S_IRUSR | S_IRGRP | S_IROTH);
    s.writable = ::access(p.c_str(), W_OK) == 0 && anyBit(st.st_mode, S_IWUSR | S_IWGRP | S_IWOTH);
    return s;
}

// "a/b" gives "a", "/b" gives "/", and a name without a slash gives the empty string. Callers take
// the empty result as the current folder.
krString::IString dirnameOf(const krString::IString& path)
{
    const unsigned slash = path.rfind(krwchar(u'/'));
    if (slash == krString::IString::npos)
        return krString::IString();
    if (slash == 0)
        return krString::IString(u"/");
    return path.substr(0, slash);
}

krString::IString lastComponent(const krString::IString& path)
{
    const unsigned slash = path.rfind(krwchar(u'/'));
    return slash == krString::IString::npos ? path : path.substr(slash + 1);
}

// Looks at the last component alone. A caller that cares about the folders in a path has to pass
// each part by itself, as expand() does.
bool isReserved(const krString::IString& name)
{
    return krOS::isWindowsReservedDeviceName(krOS::Filename(lastComponent(name)));
}

krString::IString joinPath(const krString::IString& dir, const krString::IString& name)
{
    krString::IString r = dir;
    // An empty folder adds no slash, since "" joined with "x" would otherwise become "/x" at the
    // root.
    if (!r.isEmpty() && r[r.length() - 1] != u'/')
        r.append(krwchar(u'/'));
    r.append(name);
    return r;
}

// An output stream that only counts, to learn how long a directory will be
// before deciding where it goes.
class CountingStream : public krOS::IOStream {
public:
    krUtil::Error read(void*, std::size_t, std::size_t* count) override
    {
        if (count)
            *count = 0;
        return krUtil::Error(1, "write only");
    }
    krUtil::Error write(const void*, std::size_t size, std::size_t* count) override
    {
        // Each write is reported as complete, so the buffered stream above goes on to the end and
        // the total is the whole length.
        bytes += static_cast<int64_t>(size);
        if (count)
            *count = size;
        return krUtil::Error();
    }
    int64_t bytes = 0;
};

// Called for each entry packet while readDirectory() runs. The fields must be read in the order
// writeDirectoryTo() writes them: name, offset, size, time stamp, compressed flag.
void readEntryPacket(ioClientReadContext& client)
{
    auto* ctx = dynamic_cast<ioPackageIO::PackageReadContext*>(&client);
    ioReadContext& r = client.readContext;
    const char* name = r.readCString();
    const krString::IString entryName(name ? name : "", krString::UTF8Encoding);
    const int64_t offset = r.readInt64();
    const int64_t size = r.readInt64();
    const int64_t stamp = r.readInt64();
    const bool compressed = r.readBool();
    // An entry that could not be read whole is dropped here. readDirectory() judges the result as
    // a whole afterwards, from the read status and validateDirectory().
    if (!ctx || !ctx->package || !name || !r.good())
        return;
    ctx->package->appendEntryRead(ioPackageFileEntry(entryName, offset, size, stamp, compressed));
}

// Parses the pointer text: leading blanks, a sign, digits up to the first
// other character; no digits give 0. Values too long for any file give -1.
int64_t parsePointer(const char* text, int n)
{
    int i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t v = 0;
    for (int digits = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // Eighteen digits fit an int64_t, so stopping at the nineteenth keeps the multiplication
        // below from overflowing. Leading zeros count as digits too.
        if (digits >= 18)
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

}  // namespace

// ---------------------------------------------------------------- ioPackageFileEntry

ioPackageFileEntry::ioPackageFileEntry()
    : m_package(nullptr), m_offset(-1), m_size(-1), m_timeStamp(-1), m_compressed(false), m_pendingFree(false)
{
}

// The entry belongs to no package yet. Whoever puts it into m_entries must set m_package, or
// streams cannot find the file it lies in.
ioPackageFileEntry::ioPackageFileEntry(const krString::IString& name, int64_t offset, int64_t size, int64_t timeStamp,
                                       bool compressed)
    : m_package(nullptr),
      m_name(name),
      m_offset(offset),
      m_size(size),
      m_timeStamp(timeStamp),
      m_compressed(compressed),
      m_pendingFree(false)
{
}

// Returns a reference, so an entry without a package needs an empty string that outlives the call.
const krString::IString& ioPackageFileEntry::getPackageName() const
{
    static const krString::IString none;
    return m_package ? m_package->getPackageFileName() : none;
}

// ---------------------------------------------------------------- directory I/O

namespace ioPackageIO {

PackageRegistry::PackageRegistry(bool idsFromFile) : ioPacketRegistry(idsFromFile) {}

void PackageRegistry::registerAllTypes() { supportedType(new ioReadPacketByFunction(kEntryType, &readEntryPacket)); }

}  // namespace ioPackageIO

// ---------------------------------------------------------------- input streams on entries

void ioBufferedStreamInput::openPackageFileEntry(const ioPackageFileEntry* entry)
{
    setStatus(ioStreamGood);
    if (!entry) {
        setStatus(ioStreamFailure);
        return;
    }
    // An entry without a package has an empty package name and stops here, so getPackage() below
    // is not null.
    if (entry->getPackageName().isEmpty()) {
        setStatus(ioStreamCannotOpen);
        return;
    }
    // Entries read one after another share one open file.
    if (std::shared_ptr<ioSharedReadFile> file = entry->getPackage()->sharedReadFile())
        openFileSlice(std::move(file), entry->getOffset(), entry->getSize());
    else
        openFileSlice(entry->getPackageName(), entry->getOffset(), entry->getSize());
}

// Opens the file at the first request and keeps it for later ones. A failed open leaves the
// pointer null, so the next call tries again, and openPackageFileEntry() falls back to opening by
// name.
std::shared_ptr<ioSharedReadFile> ioPackageFile::sharedReadFile() const
{
    if (!m_readFile && !m_fileName.isEmpty())
        m_readFile = ioSharedReadFile::open(m_fileName);
    return m_readFile;
}

// ---------------------------------------------------------------- ioPackageFile

ioPackageFile::ioPackageFile()
    : m_writable(false),
      m_directoryChanged(false),
      m_pointerPosition(-1),
      m_freeCount(0),
      m_protectedStart(0),
      m_protectedEnd(0),
      m_outputOpen(false)
{
    // Puts the end entry into m_entries, which the other methods take for granted when they call
    // back().
    resetUnopened();
}

// Closes the output but does not call update(): entries added or deleted since the last update()
// are not in the directory on disk.
ioPackageFile::~ioPackageFile() { closePackageForOutput(); }

// Returns the object to the state of a package not yet opened. The open functions run it first,
// and again on failure, so that a failed open leaves no name, entries or protected range behind.
void ioPackageFile::resetUnopened()
{
    closePackageForOutput();
    m_readFile.reset();
    m_fileName = krString::IString();
    m_writable = false;
    m_directoryChanged = false;
    m_pointerPosition = -1;
    m_directory.clear();
    m_entries.clear();
    // The end entry is always last and has no bytes of its own. Its name is not empty, so code
    // that looks at the entry after a given one never mistakes it for free space.
    ioPackageFileEntry end(krString::IString(u"."), 0, 0, -1, false);
    end.m_package = this;
    m_entries.push_back(end);
    m_freeCount = 0;
    m_protectedStart = 0;
    m_protectedEnd = 0;
    m_entryOpen = false;
}

// A path that exists is read as a package; one that does not is created. On any error the object
// ends up unopened.
krUtil::Error ioPackageFile::open(const krString::IString& name)
{
    resetUnopened();
    const PathStatus st = queryPath(name);
    krUtil::Error e;
    if (st.exists) {
        e = readHeader(name);
        if (!e) {
            // readDirectory() opens m_fileName, so the name has to be set before the open is known
            // to succeed; the error path below clears it again.
            m_fileName = name;
            e = readDirectory();
        }
    } else {
        e = create(name);
    }
    if (e) {
        resetUnopened();
        return e;
    }
    m_fileName = name;
    m_writable = queryPath(name).writable;
    return krUtil::Error();
}

// Unlike open(), this starts a new package even where a file exists, because create() truncates
// it.
krUtil::Error ioPackageFile::openEmpty(const krString::IString& name)
{
    resetUnopened();
    if (name.isEmpty())
        return krUtil::Error(2, "Can not create file: %s", mb(name).c_str());
    if (krUtil::Error e = create(name)) {
        resetUnopened();
        return e;
    }
    m_fileName = name;
    m_writable = true;
    return krUtil::Error();
}

// Lets the caller write an entry of unknown length straight into the file, at the end of the
// entries. Nothing is listed until endEntry(), and a second entry is refused while one is open.
krUtil::Error ioPackageFile::beginEntry(ioBufferedStreamOutput& out)
{
    if (m_fileName.isEmpty())
        return krUtil::Error(3, "The package file has not been opened yet.");
    if (!m_writable)
        return krUtil::Error(4, "This package file can not be modified as it is not writable.");
    if (m_entryOpen)
        return krUtil::Error(14, "An entry is being written already: %s", mb(m_fileName).c_str());
    // The package's own output may hold bytes for the same file.
    closePackageForOutput();
    // The end entry of a package just opened points at its directory. Writing there would destroy
    // the directory the pointer still names, so the start is first moved past it.
    protectOldDirectory();
    m_entryStart = m_entries.back().m_offset;
    m_entryExtent = 0;
    out.truncateOnOpen(false);
    // The stream gets the address of m_entryExtent, which endEntry() reads as the entry's size;
    // this object must therefore outlive the stream's writing.
    out.openFileWindow(m_fileName, m_entryStart, &m_entryExtent);
    if (!out.good()) {
        out.close();
        return krUtil::Error(15, "Could not open package for write: %s", mb(m_fileName).c_str());
    }
    m_entryOpen = true;
    return krUtil::Error();
}

// Lists the bytes written since beginEntry() under the given name. The value of m_entryExtent at
// this moment becomes the size. An entry already listed under that name is replaced and its space
// freed.
krUtil::Error ioPackageFile::endEntry(const krString::IString& name, int64_t timeStamp, bool compressed)
{
    if (!m_entryOpen)
        return krUtil::Error(3, "No entry is being written: %s", mb(m_fileName).c_str());
    // Cleared before the name is checked, so a refused name also ends the entry. The end entry has
    // not moved then, and the next beginEntry() starts at the same offset.
    m_entryOpen = false;
    const krString::IString cleaned = cleanupName(name);
    if (krUtil::Error e = verifyAddEntry(cleaned))
        return e;
    if (cleaned.isEmpty())
        return krUtil::Error(11, "The name can not be empty.");
    // The bytes went to the end of the entries: they take that place.
    const int index = static_cast<int>(m_entries.size()) - 1;
    ioPackageFileEntry e(cleaned, m_entryStart, m_entryExtent, timeStamp, compressed);
    e.m_package = this;
    // Insertion in front of the end entry moves no other entry, so the indexes held in m_directory
    // stay right without shiftDirectory().
    m_entries.insert(m_entries.begin() + index, e);
    m_entries.back().m_offset = m_entryStart + m_entryExtent;
    listEntry(cleaned, index);
    return krUtil::Error();
}

// Truncates or creates the file and writes only a header. The output is closed again on success
// and on failure.
krUtil::Error ioPackageFile::create(const krString::IString& name)
{
    m_fileName = name;
    m_output.resetStatus();
    m_output.truncateOnOpen(true);
    m_output.openFile(name);
    if (!m_output.good()) {
        m_output.close();
        return krUtil::Error(2, "Can not create file: %s", mb(name).c_str());
    }
    m_outputOpen = true;
    const krUtil::Error e = writeNewHeader();
    closePackageForOutput();
    return e;
}

// Lays out the mark byte, both magic texts, the version and the "@" line, then the pointer. The
// pointer's own position is taken from the stream, 1 + 28 + 28 + 2 + 2 = 61.
krUtil::Error ioPackageFile::writeNewHeader()
{
    const char mark = static_cast<char>(0x8F);
    m_output.writeData(&mark, 1);
    m_output.writeString(kMagic1);
    m_output.writeString(kMagic2);
    m_output.writeString("1\n");
    m_output.writeString("@\n");
    m_pointerPosition = m_output.tell();
    m_output.flush();
    // Until the first directory is written the pointer holds -1, which readHeader() does not
    // accept as an offset.
    if (m_output.good())
        writeDirectoryPointer(-1);
    m_entries.back().m_offset = m_pointerPosition + kPointerBytes;
    if (!m_output.good())
        return krUtil::Error(2, "Can not create file: %s", mb(m_fileName).c_str());
    return krUtil::Error();
}

krUtil::Error ioPackageFile::writeDirectoryPointer(int64_t value)
{
    char text[kPointerBytes + 8];
    // Left aligned in 23 columns plus a newline: 1200 becomes "1200", 19 blanks and the newline,
    // 24 bytes in all. The longest int64_t takes 20 characters, so the width never grows.
    std::snprintf(text, sizeof text, "%-23lld\n", static_cast<long long>(value));
    if (krUtil::Error e = openPackageForOutput())
        return e;
    m_output.seek(m_pointerPosition);
    if (m_output.good())
        m_output.writeData(text, kPointerBytes);
    // Flushed before the test, because an error may show only when the buffered bytes reach the
    // file.
    m_output.flush();
    if (!m_output.good())
        return krUtil::Error(10, "Error writing directory: %s", mb(m_fileName).c_str());
    return krUtil::Error();
}

// Checks the header and stores two results: the pointer's position, and the directory's offset,
// which it leaves in the end entry for readDirectory(). Failures are told apart as a file of
// another kind or a package cut short.
krUtil::Error ioPackageFile::readHeader(const krString::IString& name)
{
    closePackageForOutput();
    const std::string text = mb(name);
    ioBufferedStreamInput in;
    in.openFile(name);
    if (!in.good())
        return krUtil::Error(7, "Could not read the package file: %s", text.c_str());
    const krUtil::Error notPackage(17, "The file is not a package file: %s", text.c_str());
    // The bytes read so far begin a package's header, but the file ended
    // within it: a file cut short, not one of another kind.
    const krUtil::Error endsEarly(kEndsEarly, "The package file ends early: %s", text.c_str());
    auto cutShort = [&in] { return in.getStatus() == ioStreamEndOfData; };

    char head[57];
    const int got = in.readData(head, 57);
    // Compares only as many bytes as were read, so a short file can still be recognised as the
    // start of a header. With 40 bytes read, all 28 of the first magic and 40 - 29 = 11 of the
    // second are compared.
    const bool headMatches =
        (got < 1 || static_cast<unsigned char>(head[0]) == 0x8F || head[0] == '.') &&
        std::memcmp(head + 1, kMagic1, size_t(std::clamp(got - 1, 0, 28))) == 0 &&
        std::memcmp(head + 29, kMagic2, size_t(std::clamp(got - 29, 0, 28))) == 0;
    if (got != 57 || !headMatches) {
        const bool cut = headMatches && cutShort();
        in.close();
        return cut ? endsEarly : notPackage;
    }
    char version[2];
    const int versionBytes = in.readData(version, 2);
    if (versionBytes != 2 || !in.good() || version[0] != '1' || version[1] != '\n') {
        const bool cut = cutShort() && (versionBytes < 1 || version[0] == '1') && versionBytes < 2;
        in.close();
        return cut ? endsEarly : notPackage;
    }
    // Continues the count after the 59 bytes of magic and version. Text between the version and
    // the "@" is skipped but counted; with none, the "@" and its newline bring the length to 61,
    // the pointer's position.
    int64_t length = 59;
    char c = 0;
    do {
        c = in.readChar();
        ++length;
    } while (in.good() && c != '@');
    in.readChar();
    ++length;
    char pointer[kPointerBytes];
    if (!in.good() || in.readData(pointer, kPointerBytes) != kPointerBytes) {
        const bool cut = cutShort();
        in.close();
        return cut ? endsEarly : notPackage;
    }
    in.close();
    const int64_t value = parsePointer(pointer, kPointerBytes);
    const PathStatus st = queryPath(name);
    // The directory has to lie behind the pointer. This also turns away -1 and 0, the values
    // parsePointer() gives for a pointer never set or without digits.
    if (!(length < value))
        return notPackage;
    // The directory lies at the end: a pointer past the file's end is that
    // of a file cut short.
    if (value > st.size)
        return krUtil::Error(kEndsEarly, "The package file ends early: %s", text.c_str());
    // Only a lead for readDirectory(), which replaces the whole list and then checks that the end
    // entry it read has this same offset.
    m_entries.back().m_offset = value;
    m_pointerPosition = length;
    return krUtil::Error();
}

// Takes entries in the order of the file; their index in m_entries is what the name map stores.
// Free entries are counted and the end entry is neither counted nor listed.
void ioPackageFile::appendEntryRead(const ioPackageFileEntry& entry)
{
    const int index = static_cast<int>(m_entries.size());
    m_entries.push_back(entry);
    m_entries.back().m_package = this;
    // Space that a directory on disk already lists as free is used by nothing else, so it may be
    // handed out at once.
    m_entries.back().m_pendingFree = false;
    if (entry.m_name.isEmpty())
        ++m_freeCount;
    else if (entry.m_name != krString::IString(u"."))
        m_directory.insert(entry.m_name, index);
    m_directoryChanged = true;
}

// Replaces the entries with those in the file. The work is done by readEntryPacket(), which the
// registry calls for each packet and which appends to this object through the client context.
krUtil::Error ioPackageFile::readDirectory()
{
    // Read before the list is cleared, since the end entry is the only place that holds it.
    const int64_t offset = m_entries.back().m_offset;
    if (offset <= 0)
        return krUtil::Error();
    closePackageForOutput();
    const std::string text = mb(m_fileName);
    ioBufferedStreamInput in;
    in.openFile(m_fileName);
    if (in.good())
        in.seek(offset);
    if (!in.good()) {
        in.close();
        return krUtil::Error(17, "Can not open directory: %s", text.c_str());
    }
    ioPackageIO::PackageRegistry registry(true);
    const std::unique_ptr<ioReadContext> context(ioReadContextAlloc(in, &registry));
    m_entries.clear();
    m_directory.clear();
    m_freeCount = 0;
    bool ok = false;
    if (context) {
        ioPackageIO::PackageReadContext client(*context, this);
        try {
            ok = context->readFile(client) == ioStatusGood;
        } catch (...) {
            // Memory that ran out: no half directory stays behind.
            resetUnopened();
            throw;
        }
    }
    const int64_t end = in.tell();
    const bool ended = in.getStatus() == ioStreamEndOfData;
    in.close();
    // The directory comes from the file: it must describe this file before
    // anything is read or written through it.
    if (!ok || !validateDirectory() || m_entries.back().m_offset != offset) {
        resetUnopened();
        if (!ok && ended)
            return krUtil::Error(kEndsEarly, "The package file ends early: %s", text.c_str());
        return krUtil::Error(17, "Error reading directory: %s", text.c_str());
    }
    // appendEntryRead() has set the flag for each entry, yet nothing differs from the disk now.
    m_directoryChanged = false;
    // Remembers where the live directory lies, so that nothing is written over it before update()
    // has put another in its place.
    m_protectedStart = offset;
    m_protectedEnd = end > offset ? end : queryPath(m_fileName).size;
    return krUtil::Error();
}

// Requires the entries, free ones included, to follow each other without gap or overlap from the
// end of the pointer to the end entry. If the data starts at 85 and the first entry has 100 bytes,
// the second must have offset 185.
bool ioPackageFile::validateDirectory() const
{
    if (m_entries.empty())
        return false;
    const krString::IString endName(u".");
    int64_t expected = m_pointerPosition + kPointerBytes;
    int named = 0;
    const int last = static_cast<int>(m_entries.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const ioPackageFileEntry& e = m_entries[static_cast<size_t>(i)];
        const bool isEnd = e.m_name == endName;
        if (e.m_offset != expected || (!isEnd && e.m_size < 0))
            return false;
        // The end entry must be there, once, and last.
        if (isEnd != (i == last))
            return false;
        if (!isEnd) {
            // Entries end before the directory starts.
            if (e.m_size > m_entries[static_cast<size_t>(last)].m_offset - e.m_offset)
                return false;
            expected = e.m_offset + e.m_size;
            if (!e.m_name.isEmpty())
                ++named;
        }
    }
    // A repeated name would leave an entry that no name reaches.
    return named == m_directory.size();
}

// Does nothing while the output is open, so a series of additions shares one stream. After a
// failed write callers close the output, or the next operation would get the failed stream back.
krUtil::Error ioPackageFile::openPackageForOutput()
{
    if (m_outputOpen)
        return krUtil::Error();
    m_output.resetStatus();
    m_output.truncateOnOpen(false);
    m_output.openFile(m_fileName);
    if (!m_output.good()) {
        m_output.close();
        m_output.resetStatus();
        return krUtil::Error(15, "Could not open package for write: %s", mb(m_fileName).c_str());
    }
    m_outputOpen = true;
    return krUtil::Error();
}

// Drops the status along with the stream. A caller that needs to know whether its bytes arrived
// has to flush and test good() first.
void ioPackageFile::closePackageForOutput()
{
    m_output.close();
    m_output.resetStatus();
    m_outputOpen = false;
}

// The name and the entries stay, so the package remains usable: the next read or write opens the
// file again.
void ioPackageFile::close()
{
    closePackageForOutput();
    // Streams still open on entries keep the file open until they close.
    m_readFile.reset();
}

// Opens a descriptor of its own, as fsync() works on the file and not on one descriptor's writes.
// Bytes still in m_output are not covered, so callers flush before this.
bool ioPackageFile::syncFile() const
{
    const int fd = ::open(mb(m_fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0;
}

// ---------------------------------------------------------------- the directory

bool ioPackageFile::writeDirectoryTo(ioBufferedStreamOutput& out) const
{
    ioPackageIO::PackageRegistry registry(false);
    // Held, so that memory running out part way frees it.
    const std::unique_ptr<ioWriteContext> w(ioWriteContextAlloc(out, ioWriteBinary, &registry));
    if (!w)
        return false;
    w->writePacketRegistry(true);
    w->startFile();
    // Free entries and the end entry are written too; without them validateDirectory() would find
    // gaps. The pending mark is not stored, because once this directory is live that space is
    // free.
    for (const ioPackageFileEntry& e : m_entries) {
        w->startPacket(kEntryType, nullptr);
        w->writeCString(e.m_name.asUTF8());
        w->writeInt64(e.m_offset);
        w->writeInt64(e.m_size);
        w->writeInt64(e.m_timeStamp);
        w->writeBool(e.m_compressed);
        w->endPacket();
    }
    w->endFile();
    const bool ok = w->good();
    out.flush();
    return ok && out.good();
}

// Finds the length by writing the directory to a stream that discards it, so it cannot differ from
// the format that is really written.
int64_t ioPackageFile::directoryLength() const
{
    // Declared before the stream that writes to it, so it is destroyed after it.
    CountingStream counter;
    ioBufferedStreamOutput out;
    out.openIOStream(&counter);
    writeDirectoryTo(out);
    out.close();
    return counter.bytes;
}

// Moves the end entry past the directory on disk and covers the skipped bytes with a pending free
// entry. With a directory at 1000 to 1200 and the end at 1000, this adds a gap of 200 bytes at
// 1000 and puts the end at 1200.
void ioPackageFile::protectOldDirectory()
{
    ioPackageFileEntry& end = m_entries.back();
    if (end.m_offset >= m_protectedEnd)
        return;
    ioPackageFileEntry gap(krString::IString(), end.m_offset, m_protectedEnd - end.m_offset, -1, false);
    gap.m_package = this;
    gap.m_pendingFree = true;
    m_entries.insert(m_entries.end() - 1, gap);
    ++m_freeCount;
    // Goes through back() again, since the insertion may have left the reference taken above
    // pointing at another entry.
    m_entries.back().m_offset = m_protectedEnd;
    m_directoryChanged = true;
}

// Chooses where the next directory goes. If the live one lies at 1200 to 1400 behind free space
// from 1000, the end falls back to 1000. A new directory of 200 bytes fits there; one of 230 would
// reach 1230, so the end moves on to 1400.
void ioPackageFile::placeDirectory()
{
    // Free space at the end goes back to the directory, so that repeated
    // updates alternate between two places instead of growing the file.
    while (m_entries.size() >= 2) {
        ioPackageFileEntry& before = m_entries[m_entries.size() - 2];
        if (!before.m_name.isEmpty() || before.m_pendingFree)
            break;
        // The end entry takes over the free entry's offset before that entry is removed, which
        // keeps the list without gaps.
        m_entries.back().m_offset = before.m_offset;
        m_entries.erase(m_entries.end() - 2);
        --m_freeCount;
    }
    // The new directory must not overlap the one the pointer still names.
    const int64_t start = m_entries.back().m_offset;
    // Two ranges overlap when each starts before the other ends. The gap added on overlap makes
    // the directory longer, which does no harm, as nothing live lies beyond the new start.
    if (start < m_protectedEnd && start + directoryLength() > m_protectedStart)
        protectOldDirectory();
}

// Makes the changes in memory permanent. The order is directory, sync, pointer, sync; swapping the
// steps could leave the pointer naming a directory that never reached the disk.
krUtil::Error ioPackageFile::update()
{
    if (m_fileName.isEmpty())
        return krUtil::Error(3, "The package file has not been opened yet.");
    if (!m_writable)
        return krUtil::Error(4, "The package file is not writable.");
    if (!m_directoryChanged)
        return krUtil::Error();
    if (krUtil::Error e = openPackageForOutput())
        return e;
    const krUtil::Error failed(10, "Error writing directory: %s", mb(m_fileName).c_str());
    placeDirectory();
    const int64_t start = m_entries.back().m_offset;
    m_output.seek(start);
    bool ok = m_output.good() && writeDirectoryTo(m_output);
    // Taken after writeDirectoryTo() has flushed; it becomes the end of the range to protect.
    const int64_t end = m_output.tell();
    // The entries and the directory reach the disk before the pointer names
    // them; until then the old pointer and directory stand.
    ok = ok && syncFile();
    if (!ok) {
        closePackageForOutput();
        return failed;
    }
    if (writeDirectoryPointer(start) || !syncFile()) {
        closePackageForOutput();
        return failed;
    }
    // The directory that still listed this space as live is no longer the one the pointer names,
    // so createEntry() may now reuse it.
    for (ioPackageFileEntry& e : m_entries)
        e.m_pendingFree = false;
    m_protectedStart = start;
    m_protectedEnd = end > start ? end : start;
    return krUtil::Error();
}

// ---------------------------------------------------------------- entries

const ioPackageFileEntry* ioPackageFile::getEntry(const krString::IString& name) const
{
    // The name is looked up exactly as given, while names from the add functions were stored after
    // cleanupName(). The pointer returned holds only until entries are added or removed.
    auto it = m_directory.find(name);
    if (it == m_directory.end())
        return nullptr;
    return &m_entries[static_cast<size_t>(it->second)];
}

// Free space and indexes out of range give null. The last index gives the end entry, whose name is
// ".".
const ioPackageFileEntry* ioPackageFile::getEntry(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return nullptr;
    const ioPackageFileEntry& e = m_entries[static_cast<size_t>(index)];
    return e.m_name.isEmpty() ? nullptr : &e;
}

// Reads the header with a separate object, so no package in use is touched. The directory is not
// looked at, and a file cut short inside the header counts as no package.
bool ioPackageFile::isFilePackageFile(const krString::IString& name)
{
    if (name.isEmpty() || !queryPath(name).readable)
        return false;
    ioPackageFile probe;
    return !probe.readHeader(name);
}

// Corrects the name map after an entry was inserted or removed in m_entries. It has to follow each
// such change in front of a listed entry, or names would lead to their neighbours.
void ioPackageFile::shiftDirectory(int from, int delta)
{
    for (auto it = m_directory.begin(); it != m_directory.end(); ++it)
        if (it->second >= from)
            it->second += delta;
}

// Splits free space in two, the front part with the size asked for. A free entry of 500 bytes at
// 300 split at 120 becomes 120 bytes at 300 and 380 bytes at 420.
void ioPackageFile::splitEntry(int index, int64_t size)
{
    ioPackageFileEntry head = m_entries[static_cast<size_t>(index)];
    head.m_size = size;
    m_entries.insert(m_entries.begin() + index, head);
    ioPackageFileEntry& rest = m_entries[static_cast<size_t>(index) + 1];
    rest.m_offset += size;
    rest.m_size -= size;
    ++m_freeCount;
    // The entry at the index is free and so not listed; the names concerned are those behind it,
    // now one place further on.
    shiftDirectory(index, 1);
    m_directoryChanged = true;
}

// Merges a free entry with the free one after it. Both must be free, since the second disappears
// without its name being looked up.
void ioPackageFile::joinEntries(int index)
{
    ioPackageFileEntry& first = m_entries[static_cast<size_t>(index)];
    const ioPackageFileEntry& second = m_entries[static_cast<size_t>(index) + 1];
    first.m_size += second.m_size;
    // If either half may still be in use by the directory on disk, the whole has to wait for the
    // next update().
    first.m_pendingFree = first.m_pendingFree || second.m_pendingFree;
    m_entries.erase(m_entries.begin() + index + 1);
    --m_freeCount;
    shiftDirectory(index + 1, -1);
    m_directoryChanged = true;
}

// Finds room for the given size and returns the index of an entry whose name is still empty. It is
// not counted as free, so the caller must either name and list it or give it to freeEntry().
int ioPackageFile::createEntry(int64_t size)
{
    const int last = static_cast<int>(m_entries.size()) - 1;
    if (m_freeCount > 0) {
        for (int i = 0; i < last; ++i) {
            const ioPackageFileEntry& e = m_entries[static_cast<size_t>(i)];
            // Space freed since the last update() may still be listed as
            // live by the directory on disk.
            if (!e.m_name.isEmpty() || e.m_pendingFree || e.m_size < size)
                continue;
            // Splitting adds one to the free count and the decrement below takes it back, so a
            // partly used free entry leaves the count as it was.
            if (e.m_size > size)
                splitEntry(i, size);
            --m_freeCount;
            m_directoryChanged = true;
            return i;
        }
    }
    // No free entry was large enough, so the entry goes to the end, behind the live directory if
    // that lies there.
    protectOldDirectory();
    const int at = static_cast<int>(m_entries.size()) - 1;
    ioPackageFileEntry e(krString::IString(), m_entries.back().m_offset, size, -1, false);
    e.m_package = this;
    m_entries.insert(m_entries.begin() + at, e);
    m_entries.back().m_offset += size;
    m_directoryChanged = true;
    return at;
}

// Makes a name lead to the given index. If it led to another entry before, that one becomes free
// space, which is how adding under an existing name replaces it.
void ioPackageFile::listEntry(const krString::IString& name, int index)
{
    // One search: a name already listed keeps its place and takes the new index.
    const auto placed = m_directory.insert(name, index);
    if (!placed.second) {
        const int oldIndex = placed.first->second;
        // The new index goes in before the old entry is freed, because freeing may join entries
        // and shift indexes. If entries 1 and 3 are free, the old one is 2 and the new one 5, two
        // joins turn the 5 into 3.
        placed.first->second = index;
        freeEntry(oldIndex);
    }
    m_directoryChanged = true;
}

// Turns an entry into pending free space and merges it with free neighbours. No name may lead to
// the entry any more when this is called.
void ioPackageFile::freeEntry(int index)
{
    ioPackageFileEntry& e = m_entries[static_cast<size_t>(index)];
    e.m_name = krString::IString();
    e.m_timeStamp = -1;
    e.m_compressed = false;
    e.m_pendingFree = true;
    ++m_freeCount;
    // There is always an entry behind, at least the end entry. The one behind is joined first,
    // because joining with the one in front would change the index.
    if (m_entries[static_cast<size_t>(index) + 1].m_name.isEmpty())
        joinEntries(index);
    if (index > 0 && m_entries[static_cast<size_t>(index) - 1].m_name.isEmpty())
        joinEntries(index - 1);
    m_directoryChanged = true;
}

// Exchanges what two packages know about their files. The output streams are not exchanged, so
// both must be closed by the caller beforehand.
void ioPackageFile::swap(ioPackageFile& other)
{
    std::swap(m_fileName, other.m_fileName);
    std::swap(m_writable, other.m_writable);
    std::swap(m_directoryChanged, other.m_directoryChanged);
    m_directory.swap(other.m_directory);
    m_entries.swap(other.m_entries);
    std::swap(m_freeCount, other.m_freeCount);
    // Where the pointer and the directory on disk are belongs to the file.
    std::swap(m_pointerPosition, other.m_pointerPosition);
    std::swap(m_protectedStart, other.m_protectedStart);
    std::swap(m_protectedEnd, other.m_protectedEnd);
    m_readFile.swap(other.m_readFile);
    // Entries point back to their owner, and after the exchange these pointers would still name
    // the other object.
    for (ioPackageFileEntry& e : m_entries)
        e.m_package = this;
    for (ioPackageFileEntry& e : other.m_entries)
        e.m_package = &other;
}

// ---------------------------------------------------------------- entry operations

krString::IString ioPackageFile::cleanupName(const krString::IString& name)
{
    // Strips everything in front that would tie the name to a place outside the package, in a loop
    // because one prefix can hide another. "C:\..\docs\a" becomes "C:/../docs/a", then
    // "/../docs/a", "../docs/a" and "docs/a". A ".." further inside stays.
    krString::IString s = name;
    for (unsigned i = 0; i < s.length(); ++i)
        if (s[i] == u'\\')
            s[i] = u'/';
    for (;;) {
        if (s.length() > 1 && s[1] == u':')
            s = s.substr(2);
        if (s.length() > 2 && s[0] == u'.' && s[1] == u'/') {
            s = s.substr(2);
            continue;
        }
        if (s.length() > 3 && s[0] == u'.' && s[1] == u'.' && s[2] == u'/') {
            s = s.substr(3);
            continue;
        }
        if (!s.isEmpty() && s[0] == u'/') {
            s = s.substr(1);
            continue;
        }
        return s;
    }
}

// Checks the package's state and then the name. An empty name passes, so the callers test for that
// themselves.
krUtil::Error ioPackageFile::verifyAddEntry(const krString::IString& name) const
{
    if (m_fileName.isEmpty())
        return krUtil::Error(3, "The package file has not been opened yet.");
    if (!m_writable)
        return krUtil::Error(4, "This package file can not be modified as it is not writable.");
    if (isReserved(name))
        return krUtil::Error(11, "File is using a windows reserved device name.  Please choose another name: %s",
                             mb(name).c_str());
    // "." is the name of the end entry, so an entry called that would be taken for it.
    const krString::IString last = lastComponent(name);
    if (last == krString::IString(u".") || last == krString::IString(u".."))
        return krUtil::Error(12, "File is using a name which is not allowed: %s", mb(name).c_str());
    return krUtil::Error();
}

// Adds a file from disk, replacing an entry of the same cleaned name. With compression asked for,
// the file is first compressed into a temporary file, whose size must be known before space is set
// aside.
krUtil::Error ioPackageFile::addEntry(const krString::IString& file, const krString::IString& name, bool compress)
{
    const krString::IString cleaned = cleanupName(name);
    if (krUtil::Error e = verifyAddEntry(cleaned))
        return e;
    if (cleaned.isEmpty())
        return krUtil::Error(11, "The name can not be empty.");
    const PathStatus st = queryPath(file);
    if (!st.exists)
        return krUtil::Error(6, "File does not exist: %s\n", mb(file).c_str());
    if (!st.readable)
        return krUtil::Error(7, "Could not read file: %s\n", mb(file).c_str());

    krString::IString source = file;
    int64_t size = st.size;
    bool compressed = false;
    krString::IString temporary;
    if (compress) {
        temporary = krOS::createTmpFilename().name();
        if (temporary.isEmpty())
            return krUtil::Error(10, "Error compressing file: %s", mb(file).c_str());
        int64_t compressedSize = 0;
        if (krUtil::Error e = compressFile(file, temporary, size, compressedSize)) {
            ::unlink(mb(temporary).c_str());
            return e;
        }
        // The compressed form is used only if it is smaller; otherwise the file is stored as it
        // is, with the flag off. An empty file gives 0 for both sizes and is stored plain.
        if (compressedSize < size) {
            source = temporary;
            size = compressedSize;
            compressed = true;
        }
    }
    const krUtil::Error e = copyFileIntoPackage(source, size, st.modified, compressed, cleaned);
    if (!temporary.isEmpty())
        ::unlink(mb(temporary).c_str());
    return e;
}

// Writes the compressed form to the target and reports its size. The size given is the one seen
// earlier, and a different number of bytes read means the file changed meanwhile.
krUtil::Error ioPackageFile::compressFile(const krString::IString& source, const krString::IString& target,
                                          int64_t size, int64_t& compressedSize)
{
    compressedSize = 0;
    if (size == 0)
        return krUtil::Error();
    ioBufferedStreamInput in;
    in.openFile(source);
    if (!in.good())
        return krUtil::Error(9, "Error reading file: %s", mb(source).c_str());
    ioBufferedStreamOutput out;
    out.openFile(target);
    // extractEntry() turns on the same two layers in the same order when it reads the entry back.
    out.compress(true);
    out.checksum(true);
    char piece[kCopyPiece];
    int64_t copied = 0;
    while (out.good()) {
        const int got = in.readData(piece, kCopyPiece);
        if (got <= 0)
            break;
        out.writeData(piece, got);
        copied += got;
        if (!in.good())
            break;
    }
    in.close();
    // The last bytes are written on closing, so both the status and the size of the target are
    // read only after this.
    out.close();
    if (in.getStatus() == ioStreamEndOfData && copied != size)
        return krUtil::Error(8, "While compressing file it changed size: %s", mb(source).c_str());
    if (in.getStatus() != ioStreamEndOfData)
        return krUtil::Error(9, "Error reading file: %s", mb(source).c_str());
    if (!out.good())
        return krUtil::Error(10, "Error compressing file: %s", mb(target).c_str());
    compressedSize = queryPath(target).size;
    return krUtil::Error();
}

krUtil::Error ioPackageFile::copyFileIntoPackage(const krString::IString& file, int64_t size, int64_t timeStamp,
                                                 bool compressed, const krString::IString& name)
{
    ioBufferedStreamInput in;
    in.openFile(file);
    if (!in.good())
        return krUtil::Error(7, "Could not read file: %s\n", mb(file).c_str());
    const krUtil::Error e = copyStreamIntoPackage(in, size, timeStamp, compressed, name);
    in.close();
    return e;
}

// Copies a stream that must hold exactly the given number of bytes. The name is listed only after
// the last byte was written, so a failure leaves an older entry of that name in place.
krUtil::Error ioPackageFile::copyStreamIntoPackage(ioBufferedStreamInput& in, int64_t size, int64_t timeStamp,
                                                   bool compressed, const krString::IString& name)
{
    if (krUtil::Error e = openPackageForOutput())
        return e;
    // The new bytes go to new space; an entry of the same name stays whole
    // until they are all written.
    const int index = createEntry(size);
    m_output.seek(m_entries[static_cast<size_t>(index)].m_offset);
    char piece[kCopyPiece];
    int64_t copied = 0;
    int64_t read = 0;
    while (m_output.good()) {
        const int got = in.readData(piece, kCopyPiece);
        if (got <= 0)
            break;
        read += got;
        // Never writes beyond the space set aside, but counts what was read. With a size of 5000
        // and reads of 4096 and 1500, only 904 bytes of the second are written, and the 5596 read
        // show that the source grew.
        const int64_t room = size - copied;
        const int put = room < got ? static_cast<int>(room) : got;
        if (put > 0) {
            m_output.writeData(piece, put);
            copied += put;
        }
        if (read > size || !in.good())
            break;
    }
    m_output.flush();

    krUtil::Error e;
    // Success needs the end of the data as well as the right count. A source of exactly 4096 bytes
    // therefore takes a second read, which returns nothing and sets that status.
    if (in.getStatus() != ioStreamGood && in.getStatus() != ioStreamEndOfData)
        e = krUtil::Error(9, "Error reading file for entry: %s", mb(name).c_str());
    else if (in.getStatus() != ioStreamEndOfData || read != size)
        e = krUtil::Error(16, "While writing file for entry it changed size: %s", mb(name).c_str());
    else if (!m_output.good())
        e = krUtil::Error(10, "Error writing entry: %s", mb(name).c_str());
    if (e) {
        // The space set aside becomes pending free space and is joined with its neighbours again.
        freeEntry(index);
        // A failed output is reopened afresh by the next operation.
        closePackageForOutput();
        return e;
    }

    ioPackageFileEntry& entry = m_entries[static_cast<size_t>(index)];
    // Set before listEntry(), which may free an older entry next to this one. With its name still
    // empty, this entry would be taken for free space and merged away.
    entry.m_name = name;
    entry.m_timeStamp = timeStamp;
    entry.m_compressed = compressed;
    listEntry(name, index);
    return krUtil::Error();
}

krUtil::Error ioPackageFile::addEntry(const ioPackageFileEntry* entry, const krString::IString& name)
{
    return addEntryCopy(entry, name, nullptr);
}

krUtil::Error ioPackageFile::addEntry(const ioPackageFileEntry* entry, const krString::IString& name,
                                      ioBufferedStreamInput& opened)
{
    return addEntryCopy(entry, name, &opened);
}

// Common part of both overloads for entries of another package; an entry of this same package is
// refused.
krUtil::Error ioPackageFile::addEntryCopy(const ioPackageFileEntry* entry, const krString::IString& name,
                                          ioBufferedStreamInput* opened)
{
    const krString::IString cleaned = cleanupName(name);
    if (krUtil::Error e = verifyAddEntry(cleaned))
        return e;
    if (!entry)
        return krUtil::Error(7, "The given package file entry is NULL.");
    if (entry->getPackage() == this)
        return krUtil::Error(15, "The source entry can not be in the package.");
    return copyEntryIntoPackage(entry, cleaned, opened);
}

// Copies the stored bytes as they are, so the size and the compressed flag of the source hold for
// the copy without compressing anew.
krUtil::Error ioPackageFile::copyEntryIntoPackage(const ioPackageFileEntry* entry, const krString::IString& name,
                                                  ioBufferedStreamInput* opened)
{
    if (name.isEmpty())
        return krUtil::Error(11, "The name can not be empty.");
    // Unlike adding a file from disk, this does not replace an entry of the same name.
    if (m_directory.contains(name))
        return krUtil::Error(14, "The entry is already present in the package: %s", mb(name).c_str());
    // A stream that cannot be rewound (an empty entry, a failure) gives way
    // to one opened afresh, which reports as the entry itself does.
    if (opened && opened->isOpen() && opened->good() && opened->seek(0) && opened->good())
        return copyStreamIntoPackage(*opened, entry->getSize(), entry->getTimeStamp(), entry->getCompressed(), name);
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    if (in.getStatus() != ioStreamGood && in.getStatus() != ioStreamEndOfData) {
        in.close();
        return krUtil::Error(7, "Could not read package file entry: %s\n", mb(entry->getName()).c_str());
    }
    const krUtil::Error e =
        copyStreamIntoPackage(in, entry->getSize(), entry->getTimeStamp(), entry->getCompressed(), name);
    in.close();
    return e;
}

// Keeps the name as stored, without cleaning or checking it again; write() uses this for its own
// entries.
krUtil::Error ioPackageFile::copyEntryIntoPackage(const ioPackageFileEntry* entry)
{
    return copyEntryIntoPackage(entry, entry->getName());
}

// Removes the name and frees the space in memory. The file does not shrink, and the bytes stay
// until the space is used again after an update().
krUtil::Error ioPackageFile::deleteEntry(const krString::IString& name)
{
    if (m_fileName.isEmpty())
        return krUtil::Error(3, "The package file has not been opened yet.");
    if (!m_writable)
        return krUtil::Error(4, "This package file can not be modified as it is not writable.");
    auto it = m_directory.find(name);
    if (it == m_directory.end())
        return krUtil::Error(13, "Can not delete named entry as it does not exist: %s", mb(name).c_str());
    const int index = it->second;
    // The listing goes first, since freeEntry() may shift indexes and expects that no name leads
    // to the entry.
    m_directory.erase(it);
    freeEntry(index);
    return krUtil::Error();
}

krUtil::Error ioPackageFile::createDirectory(const krString::IString& path)
{
    krOS::File dir(path);
    if (!dir.isValid())
        return krUtil::Error(5, "Can not create directory: %s", mb(path).c_str());
    krUtil::Error e = dir.makeDirectoryAll();
    if (e)
        return krUtil::Error(5, krString::IString(e.message(), krString::MultibyteEncoding));
    return krUtil::Error();
}

// Writes an entry to a path, creating its folders and decompressing if needed. No entry counts as
// success, and after a failure the partly written file stays.
krUtil::Error ioPackageFile::extractEntry(const ioPackageFileEntry* entry, const krString::IString& path)
{
    if (!entry)
        return krUtil::Error();
    const krString::IString dir = dirnameOf(path);
    if (!dir.isEmpty())
        if (krUtil::Error e = createDirectory(dir))
            return e;
    // Bytes waiting in the package's own output have to be in the file before it is read.
    closePackageForOutput();
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    if (in.getStatus() != ioStreamGood && in.getStatus() != ioStreamEndOfData) {
        in.close();
        return krUtil::Error(7, "Could not read package file entry: %s\n", mb(entry->getName()).c_str());
    }
    if (entry->getCompressed()) {
        in.compress(true);
        in.checksum(true);
    }
    ioBufferedStreamOutput out;
    out.truncateOnOpen(true);
    out.openFile(path);
    if (!out.good()) {
        out.close();
        in.close();
        return krUtil::Error(2, "Can not create file: %s", mb(path).c_str());
    }
    char piece[kCopyPiece];
    for (;;) {
        const int got = in.readData(piece, kCopyPiece);
        if (got <= 0)
            break;
        out.writeData(piece, got);
        if (!out.good())
            break;
    }
    // Closing flushes the last bytes; their failure counts too.
    out.close();
    const ioStreamStatus inStatus = in.getStatus();
    in.close();
    if (!out.good())
        return krUtil::Error(10, "Error writing file: %s", mb(path).c_str());
    // A plain entry ends with the end of its data, a compressed one may end with a status of its
    // own. Any other status means the loop stopped before the entry's end.
    if (inStatus != ioStreamEndOfData && inStatus != ioStreamEndOfCompressed)
        return krUtil::Error(9, "Error reading package file entry: %s", mb(entry->getName()).c_str());
    return krUtil::Error();
}

// Extracts all listed entries below the folder. The first name refused or entry that fails ends
// the work, and files extracted before that stay.
krUtil::Error ioPackageFile::expand(const krString::IString& directory)
{
    if (krUtil::Error e = createDirectory(directory))
        return e;
    for (auto it = m_directory.begin(); it != m_directory.end(); ++it) {
        const krString::IString& name = it->first;
        // Names come from the file: none may lead out of the folder.
        krString::IString slashed = name;
        for (unsigned i = 0; i < slashed.length(); ++i)
            if (slashed[i] == u'\\')
                slashed[i] = u'/';
        // Tested on the name before cleaning, because cleanupName() would strip the slash or drive
        // and "/x/y" would pass as "x/y".
        const bool absolute = (!slashed.isEmpty() && slashed[0] == u'/') || (slashed.length() > 1 && slashed[1] == u':');
        const krString::IString cleaned = cleanupName(name);
        bool badPart = cleaned.isEmpty();
        bool reservedPart = false;
        unsigned from = 0;
        // Looks at each part between slashes, not just the last: "a/../b" has the parts "a", ".."
        // and "b" and is refused for the middle one.
        for (;;) {
            const unsigned slash = slashed.find(krwchar(u'/'), from);
            const krString::IString part =
                slashed.substr(from, slash == krString::IString::npos ? krString::IString::npos : slash - from);
            if (part == krString::IString(u".."))
                badPart = true;
            if (isReserved(part))
                reservedPart = true;
            if (slash == krString::IString::npos)
                break;
            from = slash + 1;
        }
        if (reservedPart)
            return krUtil::Error(11, "File is using a windows reserved device name.  Please choose another name: %s",
                                 mb(name).c_str());
        if (absolute || badPart || lastComponent(cleaned) == krString::IString(u"."))
            return krUtil::Error(12, "File is using a name which is not allowed: %s", mb(name).c_str());
        if (krUtil::Error e = extractEntry(getEntry(it->second), joinPath(directory, cleaned)))
            return e;
    }
    return krUtil::Error();
}

// Writes the listed entries to a new package file, after which this object stands for that file.
// Pointers to entries obtained earlier become invalid, as the old list is destroyed with the local
// copy.
krUtil::Error ioPackageFile::write(const krString::IString& path)
{
    if (m_fileName.isEmpty())
        return krUtil::Error(3, "The package file has not been opened yet.");
    const std::string target = mb(path);
    struct stat own;
    struct stat there;
    // Device and inode identify the file itself, so another spelling of the path, a link or a hard
    // link is recognised too.
    if (::stat(mb(m_fileName).c_str(), &own) == 0 && ::stat(target.c_str(), &there) == 0 &&
        own.st_dev == there.st_dev && own.st_ino == there.st_ino)
        return krUtil::Error(4, "The package can not be written onto its own file: %s", target.c_str());
    const PathStatus existing = queryPath(path);
    if (existing.exists && (!existing.writable || existing.isDirectory))
        return krUtil::Error(4, "The pacakge is not writable.");

    // The copy is made beside the target and renamed over it only when it
    // is complete, so a failure leaves whatever was there untouched.
    krString::IString folder = dirnameOf(path);
    // The temporary file lies in the target's folder because rename() replaces a file in one step
    // only within a file system.
    std::string pattern = (folder.isEmpty() ? std::string(".") : mb(folder)) + "/." +
                          mb(lastComponent(path)) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return krUtil::Error(2, "Can not create file: %s", target.c_str());
    ::close(fd);
    const krString::IString temporary(pattern.c_str(), krString::MultibyteEncoding);

    ioPackageFile copy;
    krUtil::Error e = copy.create(temporary);
    if (!e) {
        copy.m_fileName = temporary;
        copy.m_writable = true;
        // Only listed entries are copied, one behind the other, so the new file has none of the
        // old free space between them.
        for (auto it = m_directory.begin(); it != m_directory.end() && !e; ++it)
            e = copy.copyEntryIntoPackage(getEntry(it->second));
        if (!e)
            e = copy.update();
    }
    copy.closePackageForOutput();
    if (!e && ::rename(pattern.c_str(), target.c_str()) != 0)
        e = krUtil::Error(2, "Can not create file: %s", target.c_str());
    if (e) {
        ::unlink(pattern.c_str());
        return e;
    }
    const std::string dirName = folder.isEmpty() ? std::string(".") : mb(folder);
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place, so a failure here is not reported.
    const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    copy.m_fileName = path;
    // The output may still be open on the old file and is not exchanged by swap(), so it is closed
    // first.
    closePackageForOutput();
    swap(copy);
    return krUtil::Error();
}
