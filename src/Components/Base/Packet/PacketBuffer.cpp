/*
 * Frames packets in memory in two encodings, text and binary, over a base that holds the packet's
 * type and one flag byte per nesting depth. A writer calls header, then start and end for chunks
 * and sub-packets, then finish, which hands the assembled packet to the stream in one write. A
 * reader loads one whole packet, then walks it with enter, skip and leave calls that must nest as
 * the writer's did. Binary parts carry lengths filled in when they end, while text parts end at
 * matching brackets. A binary packet may be read straight from the stream's buffer until that loan
 * ends.
 */
#include "Base/Packet/PacketBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"

namespace {
constexpr int32_t kInitialCapacity = 50000;

// The smallest doubling of `capacity` that holds `needed` bytes.
int32_t grownCapacity(int32_t capacity, int64_t needed)
{
    // Counting in 64 bits lets the doubling pass INT32_MAX without overflow before it is clamped.
    // From 50000 with 120000 needed it goes to 100000, then 200000.
    int64_t c = capacity > 0 ? capacity : 1;
    while (c < needed)
        c *= 2;
    if (c > INT32_MAX)
        c = INT32_MAX;
    if (needed > c)
        throw std::bad_alloc();  // a packet of 2 GB or more cannot be framed
    return static_cast<int32_t>(c);
}

// Takes ownership of `old` and returns its replacement. The new block is allocated before the old
// one is deleted, so a failed allocation leaves the caller's pointer valid. An `oldSize` of 0
// drops the contents.
char* regrow(char* old, int32_t oldSize, int32_t newSize)
{
    char* p = new char[static_cast<size_t>(newSize)];
    if (old && oldSize > 0)
        std::memcpy(p, old, static_cast<size_t>(oldSize));
    delete[] old;
    return p;
}
}  // namespace

// ---------------------------------------------------------------- base

ioPacketFileBuffer::ioPacketFileBuffer()
    : m_flags(nullptr), m_flagsCapacity(0), m_depth(0), m_valid(true), m_type(nullptr), m_packetBytes(0)
{
}

ioPacketFileBuffer::~ioPacketFileBuffer() { delete[] m_flags; }

// Starts a packet at depth 0 with its flag byte cleared. The flag array is allocated on first use
// and then kept from packet to packet.
void ioPacketFileBuffer::reset()
{
    if (!m_flags) {
        m_flagsCapacity = 10;
        m_flags = new unsigned char[10]();
    }
    m_depth = 0;
    m_flags[0] = 0;
    m_type = nullptr;
    m_valid = true;
}

void ioPacketFileBuffer::pushDepth()
{
    if (!m_flags)
        reset();
    // Slot 0 belongs to the packet itself, so the first push uses slot 1. With 10 slots, the push
    // that reaches depth 10 grows the array to 20 before the slot is written.
    ++m_depth;
    if (m_depth >= m_flagsCapacity) {
        const int32_t cap = m_flagsCapacity * 2;
        auto* grown = new unsigned char[static_cast<size_t>(cap)]();
        std::memcpy(grown, m_flags, static_cast<size_t>(m_flagsCapacity));
        delete[] m_flags;
        m_flags = grown;
        m_flagsCapacity = cap;
    }
    // A slot may still hold the flags of an earlier sibling at this depth, so it is cleared on
    // each push.
    m_flags[m_depth] = 0;
}

bool ioPacketFileBuffer::popDepth()
{
    // Depth 0 is the packet's own and cannot be popped; false tells the caller that the calls were
    // unbalanced.
    if (m_depth <= 0)
        return false;
    --m_depth;
    return true;
}

// ---------------------------------------------------------------- ASCII

ioPacketFileAsciiBuffer::ioPacketFileAsciiBuffer()
    : m_text(nullptr), m_capacity(0), m_position(0), m_size(-1), m_chunkHasData(false)
{
}

ioPacketFileAsciiBuffer::~ioPacketFileAsciiBuffer() { delete[] m_text; }

void ioPacketFileAsciiBuffer::grow(int32_t n)
{
    const int32_t cap = grownCapacity(m_capacity > 0 ? m_capacity : kInitialCapacity,
                                      static_cast<int64_t>(m_position) + n + 1);
    m_text = regrow(m_text, m_capacity, cap);
    m_capacity = cap;
}

void ioPacketFileAsciiBuffer::appendInt(int64_t value)
{
    // 20 characters at most; the last byte stays for the separator.
    char text[24];
    auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr++ = ' ';
    append(text, static_cast<int32_t>(r.ptr - text));
}

void ioPacketFileAsciiBuffer::appendUInt(uint64_t value)
{
    // 20 characters at most; the last byte stays for the separator.
    char text[24];
    auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr++ = ' ';
    append(text, static_cast<int32_t>(r.ptr - text));
}

void ioPacketFileAsciiBuffer::writePacketHeader(ioWriteContext&, int flagWord, const ioPacketType* type)
{
    // Each packet overwrites the previous one in the same storage. Type id 3 with flag word 0
    // gives "{ 3 0 ", and a null type is written as -1.
    m_position = 0;
    append("{ ", 2);
    appendInt(type ? type->getId() : -1);
    appendInt(flagWord);
}

void ioPacketFileAsciiBuffer::finishPacket(ioWriteContext&, ioBufferedStreamOutput& out)
{
    append("}\n", 2);
    if (isValid())
        out.writeData(m_text, m_position);
}

// The reader matches these marks by their exact length: five characters to open a chunk or
// sub-packet and two to close it. A change to the spacing here must be made in the enter, skip and
// leave methods too.
void ioPacketFileAsciiBuffer::startChunk(ioWriteContext&) { append("\n  [ ", 5); }
void ioPacketFileAsciiBuffer::endChunk(ioWriteContext&) { append("] ", 2); }
void ioPacketFileAsciiBuffer::startSubPacket(ioWriteContext&) { append("\n  < ", 5); }
void ioPacketFileAsciiBuffer::endSubPacket(ioWriteContext&) { append("> ", 2); }

// Loads the text between '{' and the next unescaped '}' and then parses the type id and flag word
// from its start. A failed read returns 0 with a null type; since 0 is also a valid flag word, the
// type is what tells the two apart.
int32_t ioPacketFileAsciiBuffer::readPacketHeader(ioReadContext& context, ioBufferedStreamInput& in)
{
    setType(nullptr);
    m_position = 0;
    m_size = -1;
    m_chunkHasData = false;
    int64_t passed = 0;
    for (;;) {
        const char c = in.readChar();
        if (!in.good())
            break;
        ++passed;
        if (c == '{')
            break;
    }
    int32_t n = 0;
    if (m_capacity < kInitialCapacity) {
        // The old contents are not needed, so 0 bytes are carried over.
        m_text = regrow(m_text, 0, kInitialCapacity);
        m_capacity = kInitialCapacity;
    }
    while (in.good()) {
        char c = in.readChar();
        if (!in.good())
            break;
        if (c == '}')
            break;
        // Leaves room for an escaped pair and the closing zero byte, the most that can be stored
        // before the next check.
        if (n + 3 >= m_capacity) {
            const int32_t cap = grownCapacity(m_capacity, static_cast<int64_t>(m_capacity) * 2);
            m_text = regrow(m_text, n, cap);
            m_capacity = cap;
        }
        m_text[n++] = c;
        // The pair is stored unchanged, backslash included, so an escaped '}' does not end the
        // packet here and later scans can still tell it from a real bracket.
        if (c == '\\') {
            c = in.readChar();
            if (!in.good())
                break;
            m_text[n++] = c;
        }
    }
    m_text[n] = 0;
    // m_size is the index of the last character, not a count, so -1 means empty and m_size + 1 is
    // the end position. For "{ 3 0 }" the text is " 3 0 ", n is 5 and m_size is 4.
    m_size = n - 1;
    setPacketBytes(passed + n + 1);
    if (!in.good())
        return 0;
    while (m_position <= m_size && (m_text[m_position] == ' ' || m_text[m_position] == '\n'))
        ++m_position;
    const long id = std::strtol(current(), nullptr, 10);
    passBlank();
    const long flag = std::strtol(current(), nullptr, 10);
    passBlank();
    if (id >= 0 && id <= INT32_MAX)
        setType(context.lookupType(static_cast<int>(id)));
    if (!getType())
        ioPacketFileError("ioPacketFile: packet type id %ld is not in the file's table.\n", id);
    return static_cast<int32_t>(flag);
}

// Moves past the rest of the current word and exactly one blank. Taking just one matters after the
// flag word: the next characters may be the "\n  [ " that enterChunk compares in full.
void ioPacketFileAsciiBuffer::passBlank()
{
    while (m_position <= m_size && m_text[m_position] != ' ')
        ++m_position;
    if (m_position <= m_size)
        ++m_position;
    else
        m_position = m_size + 1;
}

// Returns the next character with its escape removed, or 0 at the end of the packet.
char ioPacketFileAsciiBuffer::takeRawChar()
{
    if (m_position > m_size)
        return 0;
    char c = m_text[m_position++];
    if (c == '\\' && m_position <= m_size)
        c = m_text[m_position++];
    return c;
}

void ioPacketFileAsciiBuffer::skipPacket(ioReadContext&) { m_position = m_size + 1; }

void ioPacketFileAsciiBuffer::enterChunk(ioReadContext&)
{
    m_chunkHasData = false;
    if (m_position > m_size) {
        m_position = m_size + 1;
        return;
    }
    // Without the opening mark the position stays where it is and the chunk counts as having no
    // data. With it, a ']' straight after the mark means an empty chunk.
    if (m_size - m_position + 1 >= 5 && std::memcmp(m_text + m_position, "\n  [ ", 5) == 0) {
        m_position += 5;
        m_chunkHasData = !(m_position <= m_size && m_text[m_position] == ']');
    }
}

// Moves past the closing "] " of the current chunk, from any point inside it. In "5 < 1 [ 7 ] > ]
// " the first ']' is met at depth 1 and passed over, and the second, at depth 0, ends the scan.
void ioPacketFileAsciiBuffer::skipChunk(ioReadContext&)
{
    int depth = 0;
    while (m_position <= m_size) {
        const char c = m_text[m_position];
        if (c == '<') {
            ++depth;
            ++m_position;
        } else if (c == '>') {
            // This '>' closes the sub-packet around the chunk, so it is left for leaveSubPacket to
            // find.
            if (depth == 0)
                break;
            --depth;
            ++m_position;
        } else if (c == '\\') {
            m_position += 2;
        } else if (c == ']') {
            m_position += 2;
            if (depth == 0)
                break;
        } else {
            ++m_position;
        }
    }
    // The two-character steps can overshoot the text, so the position is brought back to the end.
    if (m_position > m_size + 1)
        m_position = m_size + 1;
    m_chunkHasData = false;
}

void ioPacketFileAsciiBuffer::enterSubPacket(ioReadContext&)
{
    m_position += 5;
    if (m_position > m_size + 1)
        m_position = m_size + 1;
}

// Skips whatever was left unread, including nested sub-packets, up to the '>' that matches this
// level, and then passes the "> " mark.
void ioPacketFileAsciiBuffer::leaveSubPacket(ioReadContext&)
{
    int sub = 0;
    int chunk = 0;
    while (m_position <= m_size) {
        const char c = m_text[m_position];
        if (c == '>' && sub == 0)
            break;
        if (c == '<')
            ++sub;
        else if (c == '[')
            ++chunk;
        else if (c == ']' && chunk > 0)
            --chunk;
        else if (c == '>' && sub > 0)
            --sub;
        m_position += c == '\\' ? 2 : 1;
    }
    m_position += 2;
    if (m_position > m_size + 1)
        m_position = m_size + 1;
}

// Looks past white space with a local index, so asking does not move the read position.
bool ioPacketFileAsciiBuffer::levelHasData() const
{
    int32_t p = m_position;
    while (p <= m_size && (m_text[p] == ' ' || m_text[p] == '\n' || m_text[p] == '\t' || m_text[p] == '\r'))
        ++p;
    return p <= m_size && m_text[p] != '>';
}

// ---------------------------------------------------------------- binary

ioPacketFileBinaryBuffer::ioPacketFileBinaryBuffer()
    : m_bytes(nullptr), m_read(nullptr), m_readLength(0), m_lender(nullptr), m_capacity(0), m_position(0),
      m_levels(nullptr), m_levelCount(0), m_levelCapacity(0)
{
}

ioPacketFileBinaryBuffer::~ioPacketFileBinaryBuffer()
{
    endLend();
    delete[] m_bytes;
    delete[] m_levels;
}

// Makes room for `n` bytes after m_position, so callers must set m_position to the number of bytes
// in use first.
void ioPacketFileBinaryBuffer::grow(int32_t n)
{
    const int32_t cap =
        grownCapacity(m_capacity > 0 ? m_capacity : kInitialCapacity, static_cast<int64_t>(m_position) + n);
    m_bytes = regrow(m_bytes, m_capacity, cap);
    m_capacity = cap;
}

// Opens a nesting level that ends at offset `end` and makes that the read limit. The returned
// reference is good only until the next push, which may move the array.
ioPacketFileBinaryBuffer::Level& ioPacketFileBinaryBuffer::pushLevel(int32_t end)
{
    if (m_levelCount >= m_levelCapacity) {
        const int32_t cap = m_levelCapacity ? m_levelCapacity * 2 : 8;
        auto* grown = new Level[static_cast<size_t>(cap)];
        if (m_levelCount)
            std::memcpy(grown, m_levels, sizeof(Level) * static_cast<size_t>(m_levelCount));
        delete[] m_levels;
        m_levels = grown;
        m_levelCapacity = cap;
    }
    Level& l = m_levels[m_levelCount++];
    l = Level{0, 0, end, 0, 0};
    setLimit(end);
    return l;
}

bool ioPacketFileBinaryBuffer::popLevel()
{
    if (m_levelCount <= 0)
        return false;
    --m_levelCount;
    // Reading goes on in the parent, so its end becomes the limit again; with no level left,
    // nothing can be read.
    setLimit(m_levelCount > 0 ? m_levels[m_levelCount - 1].levelEnd : 0);
    return true;
}

void ioPacketFileBinaryBuffer::clearLevels()
{
    m_levelCount = 0;
    setLimit(0);
}

bool ioPacketFileBinaryBuffer::chunkHasData() const
{
    return m_levelCount > 0 && m_levels[m_levelCount - 1].chunkHasData != 0;
}

const char* ioPacketFileBinaryBuffer::takeCString()
{
    if (m_cursor.at >= m_cursor.end)
        return nullptr;
    // The text handed out must outlive whatever the stream does next, as it
    // always has: the packet moves into storage of its own first.
    if (m_lender) {
        m_lender->endLend(this);
        keepLentBytes();
    }
    // Read only now, because keepLentBytes has moved the cursor to the copy. The search stops at
    // the level's end, so text without a zero byte gives null and leaves the cursor in place.
    const char* p = m_cursor.at;
    const void* z = std::memchr(p, 0, static_cast<size_t>(m_cursor.end - p));
    if (!z)
        return nullptr;
    m_cursor.at = static_cast<const char*>(z) + 1;
    return p;
}

void ioPacketFileBinaryBuffer::writePacketHeader(ioWriteContext&, int flagWord, const ioPacketType* type)
{
    m_position = 0;
    clearLevels();
    // The third word is the body length, not known yet; finishPacket fills it in at byte 8. It
    // leaves out the 12 head bytes, so a 40-byte packet stores 28.
    const int32_t head[3] = {type ? type->getId() : -1, flagWord, 0};
    put(head, 12);
    pushLevel();
}

void ioPacketFileBinaryBuffer::finishPacket(ioWriteContext&, ioBufferedStreamOutput& out)
{
    popLevel();
    const int32_t p = m_position;
    const int32_t length = p - 12;
    std::memcpy(m_bytes + 8, &length, 4);
    if (isValid())
        out.writeData(m_bytes, p);
}

void ioPacketFileBinaryBuffer::startChunk(ioWriteContext& context)
{
    if (m_levelCount == 0)
        return;
    putByte(',');
    m_levels[m_levelCount - 1].chunkLengthPosition = m_position;
    context.writeInt(0);
}

// Goes back to the reserved length field, overwrites it and returns to the end. The length counts
// from the field itself: a field at 20 and data ending at 34 store 14. Being a distance, it holds
// for the reader too, whose offsets start after the head.
void ioPacketFileBinaryBuffer::endChunk(ioWriteContext& context)
{
    if (m_levelCount == 0)
        return;
    const int32_t p = m_position;
    const int32_t q = m_levels[m_levelCount - 1].chunkLengthPosition;
    m_position = q;
    context.writeInt(p - q);
    m_position = p;
}

void ioPacketFileBinaryBuffer::startSubPacket(ioWriteContext& context)
{
    if (m_levelCount == 0)
        return;
    putByte('.');
    m_levels[m_levelCount - 1].subPacketLengthPosition = m_position;
    context.writeInt(0);
    pushLevel();
}

void ioPacketFileBinaryBuffer::endSubPacket(ioWriteContext& context)
{
    if (m_levelCount <= 1)
        return;
    // The length position was stored in the parent's level, so the sub-packet's own level has to
    // go first. The check above keeps the packet's outermost level in place.
    popLevel();
    const int32_t p = m_position;
    const int32_t q = m_levels[m_levelCount - 1].subPacketLengthPosition;
    m_position = q;
    context.writeInt(p - q);
    m_position = p;
}

void ioPacketFileBinaryBuffer::endLend()
{
    if (m_lender) {
        m_lender->endLend(this);
        m_lender = nullptr;
    }
    // The packet's bytes are gone: nothing is left to take.
    m_read = m_bytes;
    m_cursor = ioPacketReadCursor{m_bytes, m_bytes};
    m_readLength = 0;
}

void ioPacketFileBinaryBuffer::moveRead(const char* bytes)
{
    if (!bytes) {
        // No bytes to point into: nothing can be taken until the next packet.
        m_read = nullptr;
        m_cursor = ioPacketReadCursor{};
        return;
    }
    // Position and limit are taken as offsets before m_read changes and then applied to the new
    // base. Levels hold offsets as well, so they stay valid across the move.
    const int32_t at = readPosition();
    const int32_t end = limit();
    m_read = bytes;
    setReadPosition(at);
    setLimit(end);
}

void ioPacketFileBinaryBuffer::keepLentBytes()
{
    // The stream is about to reuse its buffer while this packet may still be
    // read (a nested read, a client reading the stream itself).
    m_lender = nullptr;
    if (m_readLength > m_capacity) {
        // Had before the old buffer goes: a failure leaves it in place.
        char* bigger = new char[static_cast<size_t>(m_readLength)];
        delete[] m_bytes;
        m_bytes = bigger;
        m_capacity = m_readLength;
    }
    if (m_readLength > 0)
        std::memcpy(m_bytes, m_read, static_cast<size_t>(m_readLength));
    moveRead(m_bytes);
}

int32_t ioPacketFileBinaryBuffer::readPacketHeader(ioReadContext& context, ioBufferedStreamInput& in)
{
    // The previous packet's loan ends before the stream is read again.
    endLend();
    setType(nullptr);
    clearLevels();
    setReadPosition(0);
    int32_t id, flag, length;
    context.readRawHead(in, id, flag, length);
    setPacketBytes(12);
    if (!in.good())
        return 0;
    if (id < 0 || length < 0) {
        ioPacketFileError("ioPacketFile: packet head with type id %d and body length %d.\n", id, length);
        return 0;
    }
    ioPacketType* type = context.lookupType(id);
    if (!type) {
        ioPacketFileError("ioPacketFile: packet type id %d is not in the file's table.\n", id);
        return 0;
    }
    // A packet that lies whole in the stream's buffer is read there.
    int32_t got = 0;
    if (length > 0) {
        if (const char* lent = in.lendData(length, this, &m_lender)) {
            moveRead(lent);
            m_readLength = length;
            got = length;
        }
    }
    // Otherwise the storage grows only as the stream delivers bytes, so a
    // length that the stream cannot back costs no memory.
    while (got < length) {
        if (got >= m_capacity) {
            // With no storage and a length of 120000, the capacity goes 50000, 100000, 200000,
            // each step taken only after the stream has filled the one before. m_position is set
            // because grow counts from it.
            const int64_t want = std::min<int64_t>(length, std::max<int64_t>(static_cast<int64_t>(m_capacity) * 2,
                                                                              kInitialCapacity));
            m_position = got;
            grow(static_cast<int32_t>(want - got));
        }
        const int32_t chunk = std::min(length, m_capacity) - got;
        const int r = in.readData(m_bytes + got, chunk);
        got += r > 0 ? r : 0;
        if (r < chunk)
            break;
    }
    if (!m_lender)
        moveRead(m_bytes);
    setReadPosition(0);
    setPacketBytes(12 + static_cast<int64_t>(got));
    if (got < length)
        return 0;  // the stream's status tells why
    // Set only once the whole body is there, so a null type marks every failed read.
    setType(type);
    pushLevel(length);
    return flag;
}

void ioPacketFileBinaryBuffer::skipPacket(ioReadContext&)
{
    clearLevels();
    endLend();
}

void ioPacketFileBinaryBuffer::enterChunk(ioReadContext& context)
{
    if (m_levelCount == 0)
        return;
    const int32_t end = m_levels[m_levelCount - 1].levelEnd;
    if (readPosition() < end) {
        const int32_t b = readPosition() + 1;  // past the ',' marker
        setReadPosition(b);
        const int32_t len = context.readInt();
        Level& r = m_levels[m_levelCount - 1];
        const int64_t chunkEnd = static_cast<int64_t>(b) + len;
        // The length includes its own field, so a value smaller than the bytes just read is as
        // wrong as one past the level's end. Either way the position goes to the end, leaving
        // nothing more to read in this level.
        if (!context.good() || len < readPosition() - b || chunkEnd > end) {
            context.badData("ioPacketFile: chunk length %d runs outside its packet.\n", len);
            r.chunkEnd = end;
            r.chunkHasData = 0;
            setReadPosition(end);
            return;
        }
        r.chunkEnd = static_cast<int32_t>(chunkEnd);
        r.chunkHasData = readPosition() < r.chunkEnd;
    } else {
        setReadPosition(end);
        m_levels[m_levelCount - 1].chunkHasData = 0;
    }
}

void ioPacketFileBinaryBuffer::skipChunk(ioReadContext&)
{
    if (m_levelCount == 0)
        return;
    Level& r = m_levels[m_levelCount - 1];
    // An empty or rejected chunk has already left the position at its end, so there is nothing to
    // move.
    if (r.chunkHasData)
        setReadPosition(r.chunkEnd);
}

void ioPacketFileBinaryBuffer::enterSubPacket(ioReadContext& context)
{
    if (m_levelCount == 0)
        return;
    const int32_t end = m_levels[m_levelCount - 1].levelEnd;
    int64_t subEnd = readPosition();
    bool ok = false;
    if (readPosition() < end) {
        const int32_t b = readPosition() + 1;  // past the '.' marker
        setReadPosition(b);
        const int32_t len = context.readInt();
        subEnd = static_cast<int64_t>(b) + len;
        ok = context.good() && len >= readPosition() - b && subEnd <= end;
    }
    if (!ok) {
        context.badData("ioPacketFile: sub-packet runs outside its packet.\n");
        setReadPosition(end);
        subEnd = end;
    }
    // A level is pushed even for a bad length, then with no bytes in it, so that the matching
    // leaveSubPacket pops this level and not the parent's.
    pushLevel(static_cast<int32_t>(subEnd));
}

bool ioPacketFileBinaryBuffer::levelHasData() const
{
    return m_levelCount > 0 && m_cursor.at < m_cursor.end;
}

void ioPacketFileBinaryBuffer::leaveSubPacket(ioReadContext&)
{
    if (m_levelCount <= 1)
        return;
    // Jumps over data the reader did not take, so a partly read sub-packet still leaves the parent
    // at its next part.
    setReadPosition(m_levels[m_levelCount - 1].levelEnd);
    popLevel();
}
