/*
 * Drives the read of a packet stream from its header to its end packet, and hands packet readers
 * typed values out of the current packet. ioReadContextAlloc reads the header and picks the
 * context for its format; readFile then loads the type table and loops over readPacket, which lets
 * the type of a packet read its content through the context. The base class holds what the formats
 * share: the status, the reference map with its memory bound, and the string copies nobody has
 * taken yet. The ASCII, same-endian and swapped classes turn the bytes of the packet buffer into
 * values. A value read that fails reports bad data and returns zero or null, so a reader may run
 * on until the loop sees the status.
 */
#include "Base/Packet/ReadContext.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReferenceMap.h"
#include "Base/Packet/Stream.h"

// ---------------------------------------------------------------- client

ioClientReadContext::~ioClientReadContext() = default;
// Empty hooks for clients that need no work around a packet. readPacket calls them in pairs around
// the type's read, so they do not run for the end packet or for packets whose content is skipped.
void ioClientReadContext::prePacketRead() {}
void ioClientReadContext::postPacketRead() {}

// ---------------------------------------------------------------- ioReadContext

ioReadContext::ioReadContext(ioReadMethod method, ioBufferedStreamInput& in)
    : m_stream(in),
      m_packetReference(-1),
      m_packetReferenceDefined(false),
      m_endType(nullptr),
      m_halted(false),
      m_method(method),
      m_memoryExceeded(false),
      m_bytesRead(0),
      m_memoryFixed(kReferenceMemoryFixed),
      m_memoryPerByte(kReferenceMemoryPerByte),
      m_boundedFrom(nullptr),
      m_bounded(nullptr),
      m_memoryBaseline(0),
      m_strings(nullptr),
      m_states(nullptr)
{
}

// The allowance grows with the packets read, so a small file cannot fill a large table. With 1000
// fixed bytes and 4 per byte, a file may use 3000 bytes of table after 500 bytes of packets.
void ioReadContext::setReferenceMemoryBound(int64_t fixedBytes, int32_t perByte)
{
    // Negative settings count as zero, which keeps the sum in withinMemoryBound from going below
    // zero.
    m_memoryFixed = fixedBytes < 0 ? 0 : fixedBytes;
    m_memoryPerByte = perByte < 0 ? 0 : perByte;
}

// Answers false for good once the bound was passed, even if the table shrinks later. References
// are checked against it before they are accepted, and readPacket asks again after each packet it
// has read.
bool ioReadContext::withinMemoryBound()
{
    if (m_memoryExceeded)
        return false;
    const ioReferenceMap* map = m_referenceMap.get();
    if (map != m_boundedFrom) {
        // Another implementation keeps its own accounts; a shared map counts
        // from what it held when this context first saw it.
        m_boundedFrom = map;
        m_bounded = dynamic_cast<const ioReferenceMapImpl*>(map);
        m_memoryBaseline = m_bounded ? m_bounded->memoryUsed() : 0;
    }
    // The bound applies to ioReferenceMapImpl alone, because only that class can be asked here for
    // its memory.
    if (!m_bounded)
        return true;
    const size_t now = m_bounded->memoryUsed();
    // A map that shrank below its baseline counts as using nothing: baseline 800 and 700 now give
    // 0, where the unsigned difference would wrap to a huge number.
    const int64_t used = now > m_memoryBaseline ? static_cast<int64_t>(now - m_memoryBaseline) : 0;
    // Widened before the multiplication, so that the product of two large factors is not formed in
    // 32 bits.
    const int64_t allowed = m_memoryFixed + static_cast<int64_t>(m_memoryPerByte) * m_bytesRead;
    if (used <= allowed)
        return true;
    // Set before the report, so that later calls leave at the first test and the message comes
    // once.
    m_memoryExceeded = true;
    badData("ioPacketFile: the reference table needs %lld bytes after %lld bytes of packets (at most %lld).\n",
            static_cast<long long>(used), static_cast<long long>(m_bytesRead), static_cast<long long>(allowed));
    return false;
}

// Reports only the first failure of a read: once the status is no longer good, later errors that
// follow from it stay silent. Text beyond 1023 characters is cut off.
void ioReadContext::badData(const char* format, ...)
{
    if (good()) {
        char text[1024];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n < 0)
            text[0] = 0;
        // The finished text goes in as an argument, since a percent sign in it would otherwise be
        // taken for a format again.
        ioPacketFileError("%s", text);
    }
    fatalError();
}

int ioReadContext::readRawInt(ioBufferedStreamInput& in)
{
    // Starts at zero so that bytes the stream does not deliver still have a defined value.
    int32_t v = 0;
    in.readData(reinterpret_cast<char*>(&v), 4);
    return v;
}

void ioReadContext::readRawHead(ioBufferedStreamInput& in, int32_t& id, int32_t& flag, int32_t& length)
{
    id = readRawInt(in);
    flag = readRawInt(in);
    length = readRawInt(in);
}

bool ioReadContext::chunkHasData() { return m_current && m_current->chunkHasData(); }

bool ioReadContext::subPacketHasData() const { return m_current && m_current->levelHasData(); }

// Gives 0 for a number it refuses, and 0 stands for "no reference" in the methods that use the
// result. The comparison is unsigned, so a stored -1 arrives as 4294967295 and is refused instead
// of becoming a negative number.
int ioReadContext::checkedReference(unsigned int number)
{
    // Null once the table outgrew the bound, so the rest of the packet adds
    // nothing more.
    if (!withinMemoryBound())
        return 0;
    if (number > static_cast<unsigned int>(kMaxReferenceNumber)) {
        badData("ioPacketFile: reference number %u is out of range.\n", number);
        return 0;
    }
    return static_cast<int>(number);
}

int ioReadContext::readReference() { return checkedReference(readUInt()); }

// The string copies of the read: each passes to the client once the
// reference map hands it out; the others are freed.
// One at most per number: defining the number again settles the earlier one.
struct ioReadContext::OwnedStrings {
    struct Copy {
        char* text;
        // Remembers which map the copy was defined in. It is only compared, so it may point to a
        // map that has since been replaced.
        const ioReferenceMap* map;
    };
    std::unordered_map<int32_t, Copy> copies;
};

ioReadState::~ioReadState() = default;

struct ioReadContext::KeptStates {
    // Few types keep state: a list beats a map.
    std::vector<std::pair<const void*, std::unique_ptr<ioReadState>>> entries;
};

// The result stays owned by the context and is good until another state is kept under the same
// key. Keys are compared by address.
ioReadState* ioReadContext::findReadState(const void* key) const
{
    if (m_states)
        for (const auto& e : m_states->entries)
            if (e.first == key)
                return e.second.get();
    return nullptr;
}

// Takes ownership of the state. A second state under the same key replaces the first and destroys
// it, so pointers from findReadState must not be held across this call.
void ioReadContext::keepReadState(const void* key, ioReadState* state)
{
    // Held from the start, so that the state is freed if growing the list throws.
    std::unique_ptr<ioReadState> held(state);
    if (!m_states)
        m_states = new KeptStates();
    for (auto& e : m_states->entries)
        if (e.first == key) {
            e.second = std::move(held);
            return;
        }
    m_states->entries.emplace_back(key, std::move(held));
}

// The copies are settled first, because that step needs both the list and the reference map; the
// map is a member and outlives this body. After a finished readFile the list is already empty.
ioReadContext::~ioReadContext()
{
    // A read left by an exception still gives back what nobody took.
    releaseUnusedStrings(0);
    delete m_strings;
    delete m_states;
}

// Takes over a malloc'ed copy of a text and defines it as the current packet's reference. The copy
// ends up freed here, freed later by releaseUnusedStrings, or left to whoever received it from the
// map.
void ioReadContext::definePacketString(char* copy)
{
    const int number = m_packetReference;
    // The number is 0 for a packet without a reference and -1 before the first packet.
    if (number <= 0) {
        std::free(copy);  // nobody could ever reach it
        return;
    }
    // Must come before the copy is recorded below: defineReference settles the earlier copy under
    // this number and erases its entry, which would otherwise be the new one.
    definePacketReference(copy);
    auto* map = dynamic_cast<ioReferenceMapImpl*>(m_referenceMap.get());
    if (!copy || !map) {
        // A map of the caller's own cannot say who took the copy: it is
        // handed over as it is.
        return;
    }
    if (!map->holdsObject(number, copy)) {
        std::free(copy);  // the table refused it
        return;
    }
    if (!m_strings)
        m_strings = new OwnedStrings;
    m_strings->copies[number] = {copy, map};
}

// Frees copies the map has not handed to anyone: those of one number, or all of them for 0.
// Settled entries leave the list, so calling it again does nothing.
void ioReadContext::releaseUnusedStrings(int onlyNumber)
{
    if (!m_strings)
        return;
    auto* map = dynamic_cast<ioReferenceMapImpl*>(m_referenceMap.get());
    auto release = [map](int32_t number, const OwnedStrings::Copy& c) {
        // A copy the map no longer holds, or one of another map, may have
        // gone to anyone: it is left to them.
        if (map && map == c.map && map->isUnclaimed(number, c.text)) {
            // The map lets go of the pointer before the text is freed, so it cannot hand out freed
            // memory.
            map->forgetObject(number);
            std::free(c.text);
        }
    };
    auto& copies = m_strings->copies;
    if (onlyNumber != 0) {
        auto it = copies.find(onlyNumber);
        if (it != copies.end()) {
            release(it->first, it->second);
            copies.erase(it);
        }
        return;
    }
    for (const auto& entry : copies)
        release(entry.first, entry.second);
    copies.clear();
}

// The common path of all definitions. An alias differs only in the flag passed to the map.
void ioReadContext::defineReference(int number, void* object, bool alias)
{
    // A string defined again under its number is out of reach from here on.
    if (m_strings && number > 0)
        releaseUnusedStrings(number);
    m_referenceMap->defineReference(number, object, alias);
    m_referenceMap->setDefiningType(number, currentType());
    // Records that the reader kept its duty to define the packet's reference, which readPacket
    // checks afterwards. Zero is left out because it means the packet has none.
    if (number != 0 && number == m_packetReference)
        m_packetReferenceDefined = true;
}

void ioReadContext::defineReference(int number, void* object) { defineReference(number, object, false); }
void ioReadContext::defineReferenceAlias(int number, void* object) { defineReference(number, object, true); }
void ioReadContext::definePacketReference(void* object) { defineReference(m_packetReference, object, false); }

void ioReadContext::readReferenceDefinition(void* object) { defineReference(readReference(), object, false); }

void ioReadContext::resolveReference(int number, void* location, int value)
{
    // The location must be the address of a pointer, since the map receives it as void**.
    m_referenceMap->resolveReference(number, static_cast<void**>(location), currentType(), value);
}

void ioReadContext::readReferenceUsage(void* location, int value) { resolveReference(readReference(), location, value); }

// The number is set even when the result is null, so the caller can tell the cases apart: 0 is no
// reference or a refused one, while another number is a reference not defined yet. In that last
// case no use is recorded.
void* ioReadContext::readReferenceUsage(int& number)
{
    number = readReference();
    if (number == 0 || !m_referenceMap->isReferenceDefined(number))
        return nullptr;
    m_referenceMap->useReference(number, currentType(), 0);
    return m_referenceMap->getReferenceDefinition(number);
}

void* ioReadContext::readReferenceUsage()
{
    int number;
    return readReferenceUsage(number);
}

void ioReadContext::useReference(int number) { m_referenceMap->useReference(number, currentType(), 0); }

// An object the map does not know is passed over.
void ioReadContext::useReference(void* object)
{
    const int number = m_referenceMap->getReference(object);
    if (number > 0)
        useReference(number);
}

void ioReadContext::resolveRemainingReferences(ioClientReadContext& client)
{
    m_referenceMap->resolveRemainingReferences(client);
}

// Needs an associated registry. The result is good only after the end packet was reached; halted
// and failed reads return their own status.
ioStatus ioReadContext::readFile(ioClientReadContext& client)
{
    if (!m_registry) {
        setStatus(ioStatusError);
        return m_status;
    }
    m_registry->init();
    if (m_registry->readRegistry(m_stream) != ioStatusGood) {
        if (good())
            ioPacketFileError("ioPacketFile: the packet type table is damaged.\n");
        setStatus(ioStatusBadData);
        return m_status;
    }
    // Looked up once so that readPacket can compare pointers. Without such a type no packet
    // matches, as readPacket turns away null types before it compares.
    m_endType = m_registry->lookup("packetFile_EOF");
    // readPacket uses m_current without a null test, so the push has to come before the loop.
    pushPacket();
    while (good() && !m_halted)
        readPacket(client);
    popPacket();
    // Tested before the end of file, so a halted read is not treated as complete and its open
    // references are not resolved.
    if (m_halted)
        setStatus(ioStatusHalted);
    // Only now is every definition known, so whatever is still unresolved can be settled with the
    // client.
    if (m_status == ioStatusEndOfFile) {
        resolveRemainingReferences(client);
        setStatus(ioStatusGood);
    }
    // Whatever way the read ended, strings nobody took are ours to free.
    releaseUnusedStrings(0);
    return m_status;
}

// Reads one packet: header, type, optional reference number, content, then the checks on what the
// reader left behind.
void ioReadContext::readPacket(ioClientReadContext& client)
{
    m_current->reset();
    // Cleared for each packet, so that a packet without a reference cannot redefine the one before
    // it.
    m_packetReference = 0;
    m_packetReferenceDefined = false;
    const int32_t flag = m_current->readPacketHeader(*this, m_stream);
    // Counted before the content is read, so that the packet's own size already adds to the memory
    // allowance for the references in it.
    m_bytesRead += m_current->getPacketBytes();
    // A header cut short must not pass as success: if the stream's own status leaves the read
    // good, it becomes bad data.
    if (!m_stream.good()) {
        promoteStreamStatus(m_stream);
        if (good())
            setStatus(ioStatusBadData);
        return;
    }
    ioPacketType* type = m_current->getType();
    if (!type) {
        setStatus(ioStatusBadData);
        return;
    }
    type->used();
    if (type == m_endType) {
        // The end packet is recognised here and its type's read is not called.
        m_current->skipPacket(*this);
        setStatus(ioStatusEndOfFile);
        return;
    }
    // Flag 0 is a packet without a reference, and flag 1 has the reference number in front of the
    // content. Content under another flag is skipped unread.
    if (flag == 0 || flag == 1) {
        if (flag == 1)
            m_packetReference = readReference();
        if (good()) {
            client.prePacketRead();
            type->read(client);
            client.postPacketRead();
        }
    }
    // Runs whatever the reader consumed, so that the next header is read from the right place.
    m_current->skipPacket(*this);
    // Definitions made after the packet's last reference number was read have not been measured
    // yet.
    if (!withinMemoryBound())
        return;
    // A packet numbered 12 whose reader never defined 12 would leave its users without an object,
    // so the read stops. Invalid packets are exempt, since the base type marks those that nobody
    // reads.
    if (m_packetReference != 0 && !m_packetReferenceDefined && m_current->isValid() && good()) {
        ioPacketFileError("ioPacketFile: A packet type: '%s'\n", type->getName());
        ioPacketFileError("  had a reference associated with it but no \n");
        ioPacketFileError("  definition was provided by the client code.\n");
        ioPacketFileError("  The undefined reference is: %d.\n", m_packetReference);
        fatalError();
    }
}

// Continues with a further packet file in the same stream. That works only if its header asks for
// the same read method: a binary context that meets an ASCII file halts and returns false, though
// the status is good.
bool ioReadContext::reusePacketFile()
{
    ioHeader h;
    const bool valid = h.readHeader(m_stream);
    setStatus(ioStatusGood);
    m_halted = false;
    if (valid && h.determineReadMethod() == m_method)
        return true;
    m_halted = true;
    return false;
}

void ioReadContext::nextChunk()
{
    if (!m_current || m_top < 0)
        return;
    // What the reader left of the previous chunk is passed over first. The first call in a packet
    // finds no open chunk and just opens one.
    if (m_current->isChunkOpen()) {
        m_current->skipChunk(*this);
        m_current->closeChunk();
    }
    m_current->openChunk();
    m_current->enterChunk(*this);
}

void ioReadContext::startSubPacket()
{
    if (!m_current || m_top < 0)
        return;
    m_current->pushDepth();
    m_current->enterSubPacket(*this);
}

// Undoes startSubPacket in reverse order. At depth 0 there is nothing to leave, so an end without
// a start is ignored.
void ioReadContext::endSubPacket()
{
    if (!m_current || m_top < 0 || m_current->getDepth() == 0)
        return;
    m_current->leaveSubPacket(*this);
    m_current->popDepth();
}

// ---------------------------------------------------------------- ASCII

ioReadContextAscii::ioReadContextAscii(ioReadMethod method, ioBufferedStreamInput& in)
    : ioReadContext(method, in), m_buffer(nullptr), m_string(nullptr), m_stringCapacity(0)
{
}

ioReadContextAscii::~ioReadContextAscii() { delete[] m_string; }

ioPacketFileBuffer* ioReadContextAscii::newPacketBuffer() { return new ioPacketFileAsciiBuffer(); }

void ioReadContextAscii::setPacketBuffer(ioPacketFileBuffer* buffer)
{
    // The cast relies on the buffer coming from newPacketBuffer of this same class.
    m_buffer = static_cast<ioPacketFileAsciiBuffer*>(buffer);
}

namespace {
// Passes blanks, tabs and line feeds; returns the end of the number's text.
const char* numberStart(ioPacketFileAsciiBuffer& b, const char*& end)
{
    while (!b.atEnd() && (*b.current() == ' ' || *b.current() == '\n' || *b.current() == '\t'))
        b.setPosition(static_cast<int32_t>(b.current() - b.getText()) + 1);
    const char* p = b.current();
    end = p;
    // Stops at a blank or at the terminating null, so the text must be null-terminated. For " 12
    // 7" the number starts at the 1 and ends behind the 2.
    while (*end && *end != ' ')
        ++end;
    return p;
}
}  // namespace

// A value runs past the end of its packet or sub-packet when nothing but
// blanks is left before the end of the level: damaged data, as in binary files.
bool ioReadContextAscii::valueFollows(const char* what)
{
    // A missing buffer fails as well, which is why callers use m_buffer without a test after a
    // true result.
    if (m_buffer && m_buffer->levelHasData())
        return true;
    badData("ioPacketFile: a %s runs past the end of its packet.\n", what);
    return false;
}

int64_t ioReadContextAscii::readSigned(const char* what)
{
    if (!valueFollows(what))
        return 0;
    const char* end;
    const char* p = numberStart(*m_buffer, end);
    int64_t v = 0;
    // from_chars does not accept a plus sign, so "+5" would read as 0 without this step.
    if (p < end && *p == '+')
        ++p;
    // 18446744073709551615 does not fit a signed value; the second try reads it as unsigned and
    // the cast gives -1. Text that is no number gives 0.
    if (std::from_chars(p, end, v).ec != std::errc()) {
        uint64_t u = 0;  // large unsigned text read as a signed value wraps
        v = std::from_chars(p, end, u).ec == std::errc() ? static_cast<int64_t>(u) : 0;
    }
    // The buffer still stands at the start of the number, because only p was moved; this goes on
    // to the next value.
    m_buffer->passBlank();
    return v;
}

uint64_t ioReadContextAscii::readUnsigned(const char* what)
{
    if (!valueFollows(what))
        return 0;
    const char* end;
    const char* p = numberStart(*m_buffer, end);
    uint64_t v = 0;
    // A negative text wraps as in a C conversion: "-1" becomes 18446744073709551615, and
    // readUIntValue narrows that to 4294967295.
    if (p < end && *p == '-') {
        int64_t s = 0;
        std::from_chars(p, end, s);
        v = static_cast<uint64_t>(s);
    } else {
        std::from_chars(p, end, v);
    }
    m_buffer->passBlank();
    return v;
}

double ioReadContextAscii::readFloating()
{
    if (!valueFollows("Double"))
        return 0;
    const char* end;
    const char* p = numberStart(*m_buffer, end);
    double v = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. Text it
    // cannot convert leaves v at 0.
    std::from_chars(p, end, v);
    m_buffer->passBlank();
    return v;
}

// The narrower readers keep the low bits of the 64-bit value and report no overflow: 300 read as
// UChar gives 44, and 256 read as Bool gives false.
bool ioReadContextAscii::readBoolValue() { return static_cast<unsigned char>(readSigned("Bool")) != 0; }
char ioReadContextAscii::readCharValue() { return static_cast<char>(readSigned("Char")); }
unsigned char ioReadContextAscii::readUCharValue() { return static_cast<unsigned char>(readSigned("UChar")); }
short ioReadContextAscii::readShortValue() { return static_cast<short>(readSigned("Short")); }
unsigned short ioReadContextAscii::readUShortValue() { return static_cast<unsigned short>(readSigned("UShort")); }
int ioReadContextAscii::readIntValue() { return static_cast<int>(readSigned("Int")); }
unsigned int ioReadContextAscii::readUIntValue() { return static_cast<unsigned int>(readUnsigned("UInt")); }
int64_t ioReadContextAscii::readInt64Value() { return readSigned("Int64"); }
uint64_t ioReadContextAscii::readUInt64Value() { return readUnsigned("UInt64"); }
double ioReadContextAscii::readDoubleValue() { return readFloating(); }

float ioReadContextAscii::readFloatValue()
{
    if (!valueFollows("Float"))
        return 0;
    const char* end;
    const char* p = numberStart(*m_buffer, end);
    float v = 0;
    // Converted straight to float, since going through double could round twice.
    std::from_chars(p, end, v);
    m_buffer->passBlank();
    return v;
}

// Skips to the opening quote and copies up to the closing one. The result lives in m_string, so it
// holds only until the next call or the end of the context.
const char* ioReadContextAscii::readCString()
{
    if (!valueFollows("CString"))
        return nullptr;
    for (;;) {
        if (m_buffer->atEnd()) {
            badData("ioPacketFile: a CString runs past the end of its packet.\n");
            return nullptr;
        }
        const char c = *m_buffer->current();
        m_buffer->setPosition(static_cast<int32_t>(m_buffer->current() - m_buffer->getText()) + 1);
        if (c == '"')
            break;
    }
    int32_t n = 0;
    for (;;) {
        if (m_buffer->atEnd()) {
            badData("ioPacketFile: a CString runs past the end of its packet.\n");
            return nullptr;
        }
        char c = *m_buffer->current();
        // Tested on the character as it stands in the text, before takeRawChar interprets it, so a
        // quote that takeRawChar returns belongs to the string.
        if (c == '"') {
            m_buffer->setPosition(static_cast<int32_t>(m_buffer->current() - m_buffer->getText()) + 1);
            break;
        }
        c = m_buffer->takeRawChar();
        // One place is kept for the terminating null: 256 bytes hold 255 characters, and the next
        // one doubles the buffer to 512.
        if (n + 1 >= m_stringCapacity) {
            const int32_t cap = m_stringCapacity ? m_stringCapacity * 2 : 256;
            char* grown = new char[static_cast<size_t>(cap)];
            if (n)
                std::memcpy(grown, m_string, static_cast<size_t>(n));
            delete[] m_string;
            m_string = grown;
            m_stringCapacity = cap;
        }
        m_string[n++] = c;
    }
    // An empty string read first never reached the growth step, yet the terminator needs a place.
    if (!m_string) {
        m_string = new char[256];
        m_stringCapacity = 256;
    }
    m_string[n] = 0;
    if (!m_buffer->atEnd() && *m_buffer->current() == ' ')
        m_buffer->setPosition(static_cast<int32_t>(m_buffer->current() - m_buffer->getText()) + 1);
    return m_string;
}

char ioReadContextAscii::readRawChar() { return m_buffer ? m_buffer->takeRawChar() : 0; }

// Reads element by element, so each value gets the single reader's checks. With a null array
// nothing is read and the values stay in the packet.
#define KR_ASCII_READ_ARRAY(Name, T, Single)          \
    void ioReadContextAscii::Name(T* v, int n)        \
    {                                                 \
        for (int i = 0; v && i < n; ++i)              \
            v[i] = Single();                          \
    }
KR_ASCII_READ_ARRAY(readBoolArray, bool, readBool)
KR_ASCII_READ_ARRAY(readCharArray, char, readChar)
KR_ASCII_READ_ARRAY(readUCharArray, unsigned char, readUChar)
KR_ASCII_READ_ARRAY(readShortArray, short, readShort)
KR_ASCII_READ_ARRAY(readUShortArray, unsigned short, readUShort)
KR_ASCII_READ_ARRAY(readIntArray, int, readInt)
KR_ASCII_READ_ARRAY(readUIntArray, unsigned int, readUInt)
KR_ASCII_READ_ARRAY(readInt64Array, int64_t, readInt64)
KR_ASCII_READ_ARRAY(readUInt64Array, uint64_t, readUInt64)
KR_ASCII_READ_ARRAY(readFloatArray, float, readFloat)
KR_ASCII_READ_ARRAY(readDoubleArray, double, readDouble)
#undef KR_ASCII_READ_ARRAY

// ---------------------------------------------------------------- binary

ioReadContextBinary::ioReadContextBinary(ioReadMethod method, ioBufferedStreamInput& in)
    : ioReadContext(method, in), m_buffer(nullptr)
{
}

ioPacketFileBuffer* ioReadContextBinary::newPacketBuffer() { return new ioPacketFileBinaryBuffer(); }

void ioReadContextBinary::setPacketBuffer(ioPacketFileBuffer* buffer)
{
    m_buffer = static_cast<ioPacketFileBinaryBuffer*>(buffer);
    // Passes the buffer's read cursor to the base, or null when there is no buffer, so that no
    // cursor of an earlier buffer stays in use.
    takeValuesFrom(m_buffer ? m_buffer->readCursor() : nullptr);
}

const char* ioReadContextBinary::take(int32_t n, const char* what)
{
    const char* p = m_buffer ? m_buffer->take(n) : nullptr;
    if (!p)
        badData("ioPacketFile: a %s runs past the end of its packet.\n", what);
    return p;
}

// Null means two things: nothing was asked for, which is no error, or the data ran out, which is
// reported. Only a non-null result says that dest holds file data.
const char* ioReadContextBinary::takeArray(void* dest, int count, int32_t size, const char* what)
{
    if (!dest || count <= 0)
        return nullptr;
    // Computed in 64 bits: 600000000 ints are 2400000000 bytes, more than an int32_t holds, and
    // are refused below instead of wrapping.
    const int64_t bytes = static_cast<int64_t>(count) * size;
    const char* p = (m_buffer && bytes <= INT32_MAX) ? m_buffer->take(static_cast<int32_t>(bytes)) : nullptr;
    if (!p) {
        badData("ioPacketFile: a %s of %d elements runs past the end of its packet.\n", what, count);
        // The caller gets zeros rather than uninitialised memory, so dest must have room for all
        // count elements.
        std::memset(dest, 0, static_cast<size_t>(bytes));
        return nullptr;
    }
    std::memcpy(dest, p, static_cast<size_t>(bytes));
    return p;
}

bool ioReadContextBinary::readBoolValue()
{
    const char* p = take(1, "Bool");
    return p && *p != 0;
}
char ioReadContextBinary::readCharValue()
{
    const char* p = take(1, "Char");
    return p ? *p : 0;
}
unsigned char ioReadContextBinary::readUCharValue()
{
    const char* p = take(1, "UChar");
    return p ? static_cast<unsigned char>(*p) : 0;
}
char ioReadContextBinary::readRawChar()
{
    const char* p = take(1, "type tag");
    return p ? *p : 0;
}

const char* ioReadContextBinary::readCString()
{
    const char* p = m_buffer ? m_buffer->takeCString() : nullptr;
    if (!p)
        badData("ioPacketFile: a CString runs past the end of its packet.\n");
    return p;
}

void ioReadContextBinary::readBoolArray(bool* v, int n)
{
    // Converted one by one, because a byte such as 2 copied straight into a bool would not be a
    // valid value; here it becomes true.
    for (int i = 0; v && i < n; ++i)
        v[i] = readBool();
}
void ioReadContextBinary::readCharArray(char* v, int n) { takeArray(v, n, 1, "CharArray"); }
void ioReadContextBinary::readUCharArray(unsigned char* v, int n) { takeArray(v, n, 1, "UCharArray"); }

namespace {
// Exchanges the outer bytes and works inwards: 01 02 03 04 becomes 04 03 02 01. It works on bytes,
// so a float in the wrong order is never loaded as a float.
template <class T>
void swapInPlace(T* v, int n)
{
    char* b = reinterpret_cast<char*>(v);
    for (int i = 0; i < n; ++i, b += sizeof(T))
        for (size_t j = 0; j < sizeof(T) / 2; ++j)
            std::swap(b[j], b[sizeof(T) - 1 - j]);
}
}  // namespace

ioReadContextBinarySameEndian::ioReadContextBinarySameEndian(ioReadMethod method, ioBufferedStreamInput& in)
    : ioReadContextBinary(method, in)
{
}

// Values are stored in the host's byte order: single ones load without a swap and arrays are plain
// copies. A single read past the end gives 0.
#define KR_SAME_READ(T, Name)                                  \
    T ioReadContextBinarySameEndian::read##Name##Value()              \
    {                                                          \
        const char* p = take(sizeof(T), #Name);                \
        return p ? ioLoadPacketValue<T>(p, false): static_cast<T>(0);                     \
    }                                                          \
    void ioReadContextBinarySameEndian::read##Name##Array(T* v, int n) \
    {                                                          \
        takeArray(v, n, sizeof(T), #Name "Array");             \
    }
KR_SAME_READ(short, Short)
KR_SAME_READ(unsigned short, UShort)
KR_SAME_READ(int, Int)
KR_SAME_READ(unsigned int, UInt)
KR_SAME_READ(int64_t, Int64)
KR_SAME_READ(uint64_t, UInt64)
KR_SAME_READ(float, Float)
KR_SAME_READ(double, Double)
#undef KR_SAME_READ

int ioReadContextBinarySameEndian::readRawInt(ioBufferedStreamInput& in)
{
    char b[4] = {0, 0, 0, 0};
    in.readData(b, 4);
    return ioLoadPacketValue<int32_t>(b, false);
}

void ioReadContextBinarySameEndian::readRawHead(ioBufferedStreamInput& in, int32_t& id, int32_t& flag,
                                                int32_t& length)
{
    // A head the stream holds whole is one take; one cut short goes int by
    // int, so that the stream ends as it always has.
    char b[12];
    if (!in.takeBufferedData(b, 12)) {
        ioReadContext::readRawHead(in, id, flag, length);
        return;
    }
    id = ioLoadPacketValue<int32_t>(b, false);
    flag = ioLoadPacketValue<int32_t>(b + 4, false);
    length = ioLoadPacketValue<int32_t>(b + 8, false);
}

ioReadContextBinarySwapped::ioReadContextBinarySwapped(ioReadMethod method, ioBufferedStreamInput& in)
    : ioReadContextBinary(method, in)
{
}

void ioReadContextBinarySwapped::setPacketBuffer(ioPacketFileBuffer* buffer)
{
    ioReadContextBinary::setPacketBuffer(buffer);
    // The inherited call has just handed over the cursor. It is withdrawn because values here must
    // pass through the methods that swap their bytes.
    takeValuesFrom(nullptr);
}

// Arrays are copied first and then swapped where they lie. The swap depends on takeArray's result,
// so a null array or an empty count is left alone.
#define KR_SWAPPED_READ(T, Name)                               \
    T ioReadContextBinarySwapped::read##Name##Value()                 \
    {                                                          \
        const char* p = take(sizeof(T), #Name);                \
        return p ? ioLoadPacketValue<T>(p, true): static_cast<T>(0);                  \
    }                                                          \
    void ioReadContextBinarySwapped::read##Name##Array(T* v, int n) \
    {                                                          \
        if (takeArray(v, n, sizeof(T), #Name "Array"))         \
            swapInPlace(v, n);                                 \
    }
KR_SWAPPED_READ(short, Short)
KR_SWAPPED_READ(unsigned short, UShort)
KR_SWAPPED_READ(int, Int)
KR_SWAPPED_READ(unsigned int, UInt)
KR_SWAPPED_READ(int64_t, Int64)
KR_SWAPPED_READ(uint64_t, UInt64)
KR_SWAPPED_READ(float, Float)
KR_SWAPPED_READ(double, Double)
#undef KR_SWAPPED_READ

int ioReadContextBinarySwapped::readRawInt(ioBufferedStreamInput& in)
{
    char b[4] = {0, 0, 0, 0};
    in.readData(b, 4);
    return ioLoadPacketValue<int32_t>(b, true);
}

// ---------------------------------------------------------------- factory

ioReadContext* ioReadContextAlloc(ioBufferedStreamInput& in, ioPacketRegistry* registry)
{
    // Consumes the header, so the stream then stands at the type table that readFile expects next.
    // An unreadable header or an unknown method gives null; otherwise the caller owns the new
    // context.
    ioHeader header;
    if (!header.readHeader(in))
        return nullptr;
    const ioReadMethod method = header.determineReadMethod();
    ioReadContext* c = nullptr;
    switch (method) {
    case ioReadBinary:
        c = new ioReadContextBinarySameEndian(method, in);
        break;
    case ioReadBinarySwapped:
        c = new ioReadContextBinarySwapped(method, in);
        break;
    case ioReadAscii:
        c = new ioReadContextAscii(method, in);
        break;
    // The debug methods wrap the same three readers in ioReadContextDebug.
    case ioReadBinaryDebug:
        c = new ioReadContextDebug<ioReadContextBinarySameEndian>(method, in);
        break;
    case ioReadBinarySwappedDebug:
        c = new ioReadContextDebug<ioReadContextBinarySwapped>(method, in);
        break;
    case ioReadAsciiDebug:
        c = new ioReadContextDebug<ioReadContextAscii>(method, in);
        break;
    default:
        return nullptr;
    }
    // May be left out here, but readFile fails until a registry is associated.
    if (registry)
        c->associateRegistry(registry);
    return c;
}
