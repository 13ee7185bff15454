// Packet buffers: one whole packet in memory, with the framing of one
// encoding (ASCII or binary). Values are encoded by the contexts.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/Packet/Stream.h"
#include "Base/Utility/krTypes.h"

class ioPacketType;
class ioWriteContext;
class ioReadContext;

// Reading: where the next value starts and where the innermost level of the
// packet ends. A reader that takes values straight from its packet holds one
// of these; one with both null hands out nothing.
struct ioPacketReadCursor {
    const char* at = nullptr;
    const char* end = nullptr;

    // p at the next n bytes, which are passed; false, nothing passed, when
    // they would run past the end.
    bool take(int32_t n, const char*& p)
    {
        if (end - at < n)
            return false;
        p = at;
        at += n;
        return true;
    }
};

class PLINTHAR_API ioPacketFileBuffer {
public:
    ioPacketFileBuffer();
    ioPacketFileBuffer(const ioPacketFileBuffer&) = delete;
    ioPacketFileBuffer& operator=(const ioPacketFileBuffer&) = delete;
    virtual ~ioPacketFileBuffer();

    virtual void writePacketHeader(ioWriteContext& context, int flagWord, const ioPacketType* type) = 0;
    virtual void finishPacket(ioWriteContext& context, ioBufferedStreamOutput& out) = 0;
    virtual void startChunk(ioWriteContext& context) = 0;
    virtual void endChunk(ioWriteContext& context) = 0;
    virtual void startSubPacket(ioWriteContext& context) = 0;
    virtual void endSubPacket(ioWriteContext& context) = 0;
    virtual int32_t readPacketHeader(ioReadContext& context, ioBufferedStreamInput& in) = 0;
    virtual void skipPacket(ioReadContext& context) = 0;
    virtual void enterChunk(ioReadContext& context) = 0;
    virtual bool chunkHasData() const = 0;
    virtual void skipChunk(ioReadContext& context) = 0;
    virtual void enterSubPacket(ioReadContext& context) = 0;
    virtual void leaveSubPacket(ioReadContext& context) = 0;
    // Whether anything is left to read in the innermost sub-packet (or the
    // packet's body outside any).
    virtual bool levelHasData() const = 0;

    void reset();
    bool isChunkOpen() const { return m_flags && m_flags[m_depth] != 0; }
    void openChunk() { m_flags[m_depth] = 1; }
    void closeChunk() { m_flags[m_depth] = 0; }
    void pushDepth();
    // False when already at the packet's own depth.
    bool popDepth();
    int32_t getDepth() const { return m_depth; }
    ioPacketType* getType() const { return m_type; }
    void setType(ioPacketType* type) { m_type = type; }
    bool isValid() const { return m_valid; }
    void invalidate() { m_valid = false; }
    // Reading: the bytes of the stream that the last readPacketHeader took
    // (head, body and anything passed over before the head).
    int64_t getPacketBytes() const { return m_packetBytes; }

protected:
    void setPacketBytes(int64_t n) { m_packetBytes = n; }

private:
    unsigned char* m_flags;
    int32_t m_flagsCapacity;
    int32_t m_depth;
    bool m_valid;
    ioPacketType* m_type;
    int64_t m_packetBytes;
};

class PLINTHAR_API ioPacketFileAsciiBuffer : public ioPacketFileBuffer {
public:
    ioPacketFileAsciiBuffer();
    ~ioPacketFileAsciiBuffer() override;

    void writePacketHeader(ioWriteContext& context, int flagWord, const ioPacketType* type) override;
    void finishPacket(ioWriteContext& context, ioBufferedStreamOutput& out) override;
    void startChunk(ioWriteContext& context) override;
    void endChunk(ioWriteContext& context) override;
    void startSubPacket(ioWriteContext& context) override;
    void endSubPacket(ioWriteContext& context) override;
    int32_t readPacketHeader(ioReadContext& context, ioBufferedStreamInput& in) override;
    void skipPacket(ioReadContext& context) override;
    void enterChunk(ioReadContext& context) override;
    bool chunkHasData() const override { return m_chunkHasData; }
    void skipChunk(ioReadContext& context) override;
    void enterSubPacket(ioReadContext& context) override;
    void leaveSubPacket(ioReadContext& context) override;
    bool levelHasData() const override;

    // Writing.
    void append(char c)
    {
        if (m_position >= m_capacity)
            grow(1);
        m_text[m_position++] = c;
    }
    void append(const char* text, int32_t n)
    {
        if (n <= 0)
            return;
        if (m_position + n > m_capacity)
            grow(n);
        std::memcpy(m_text + m_position, text, static_cast<size_t>(n));
        m_position += n;
    }
    void append(const char* text) { append(text, static_cast<int32_t>(std::strlen(text))); }
    void appendInt(int64_t value);
    void appendUInt(uint64_t value);
    int32_t getPosition() const { return m_position; }
    const char* getText() const { return m_text; }

    // Reading: the text at the position (always zero-terminated) and the
    // index of the last character of the packet's text.
    const char* current() const { return m_text + m_position; }
    int32_t getSize() const { return m_size; }
    bool atEnd() const { return m_position > m_size; }
    // Moves the position just past the next blank (or to the end).
    void passBlank();
    // One character, the character after a backslash taken literally; 0 at
    // the end of the text.
    char takeRawChar();
    void setPosition(int32_t p) { m_position = p; }

private:
    void grow(int32_t n);

    char* m_text;
    int32_t m_capacity;
    int32_t m_position;
    int32_t m_size;
    bool m_chunkHasData;
};

class PLINTHAR_API ioPacketFileBinaryBuffer : public ioPacketFileBuffer, private ioBytesBorrower {
public:
    struct Level {
        int32_t subPacketLengthPosition;
        int32_t chunkLengthPosition;
        int32_t levelEnd;
        int32_t chunkEnd;
        unsigned char chunkHasData;
    };

    ioPacketFileBinaryBuffer();
    ~ioPacketFileBinaryBuffer() override;

    void writePacketHeader(ioWriteContext& context, int flagWord, const ioPacketType* type) override;
    void finishPacket(ioWriteContext& context, ioBufferedStreamOutput& out) override;
    void startChunk(ioWriteContext& context) override;
    void endChunk(ioWriteContext& context) override;
    void startSubPacket(ioWriteContext& context) override;
    void endSubPacket(ioWriteContext& context) override;
    int32_t readPacketHeader(ioReadContext& context, ioBufferedStreamInput& in) override;
    void skipPacket(ioReadContext& context) override;
    void enterChunk(ioReadContext& context) override;
    bool chunkHasData() const override;
    void skipChunk(ioReadContext& context) override;
    void enterSubPacket(ioReadContext& context) override;
    void leaveSubPacket(ioReadContext& context) override;
    bool levelHasData() const override;

    // Writing, in native byte order.
    void put(const void* bytes, int32_t n)
    {
        if (n <= 0)
            return;
        if (m_position + n > m_capacity)
            grow(n);
        std::memcpy(m_bytes + m_position, bytes, static_cast<size_t>(n));
        m_position += n;
    }
    void putByte(char c)
    {
        if (m_position >= m_capacity)
            grow(1);
        m_bytes[m_position++] = c;
    }
    int32_t getPosition() const { return m_position; }
    void setPosition(int32_t p) { m_position = p; }
    const char* getBytes() const { return m_bytes; }

    // Reading: n bytes at the position, which passes them; null (and nothing
    // passed) when they would run past the end of the current level.
    const char* take(int32_t n)
    {
        const char* p;
        return n >= 0 && m_cursor.take(n, p) ? p : nullptr;
    }
    // The zero-terminated bytes at the position, passed with their zero
    // byte; null when no zero byte comes before the end of the level.
    const char* takeCString();
    // The position and the end of the current level, as offsets into the packet.
    int32_t readPosition() const { return static_cast<int32_t>(m_cursor.at - m_read); }
    int32_t limit() const { return static_cast<int32_t>(m_cursor.end - m_read); }
    // For a reader that takes single values straight from the packet.
    ioPacketReadCursor* readCursor() { return &m_cursor; }

private:
    void grow(int32_t n);
    // A level ending at end; m_limit follows the innermost one.
    Level& pushLevel(int32_t end = 0);
    bool popLevel();
    void clearLevels();
    // Copies the packet's bytes out of the stream buffer that lent them.
    void keepLentBytes() override;
    void endLend();
    void setReadPosition(int32_t p) { m_cursor.at = m_read + p; }
    void setLimit(int32_t end) { m_cursor.end = m_read + end; }
    // Points the packet's bytes elsewhere; the cursor keeps its offsets.
    void moveRead(const char* bytes);

    char* m_bytes;
    // The bytes of the packet being read: m_bytes, or the stream's own
    // buffer when the whole packet lay there (no copy).
    const char* m_read;
    int32_t m_readLength;
    ioBuffer* m_lender;
    int32_t m_capacity;
    int32_t m_position;
    Level* m_levels;
    int32_t m_levelCount;
    int32_t m_levelCapacity;
    // Into m_read; its end follows the innermost level (m_read with none).
    ioPacketReadCursor m_cursor;
};
