// Packet read contexts: a packet file from a stream, each packet handed to
// its registered type.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/Packet/WriteContext.h"

// A value of the file's bytes at p, reversed when the file's byte order is
// not ours.
template <class T>
inline T ioLoadPacketValue(const char* p, bool swapped)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "2, 4 or 8 bytes");
    T v;
    if constexpr (sizeof(T) == 2) {
        uint16_t u;
        std::memcpy(&u, p, 2);
        if (swapped)
            u = static_cast<uint16_t>((u >> 8) | (u << 8));
        std::memcpy(&v, &u, 2);
    } else if constexpr (sizeof(T) == 4) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        if (swapped)
            u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
    } else {
        uint64_t u;
        std::memcpy(&u, p, 8);
        if (swapped)
            u = __builtin_bswap64(u);
        std::memcpy(&v, &u, 8);
    }
    return v;
}

class ioBufferedStreamInput;
class ioReadContext;

// What a packet type carries from one packet to the next within one read
// (a header and the packets after it). The read owns it and drops it at
// its end, so nothing of one file reaches another.
class PLINTHAR_API ioReadState {
public:
    virtual ~ioReadState();
};

// The per-read object handed to every packet type's read.
class PLINTHAR_API ioClientReadContext {
public:
    explicit ioClientReadContext(ioReadContext& context) : readContext(context) {}
    ioClientReadContext(const ioClientReadContext&) = delete;
    ioClientReadContext& operator=(const ioClientReadContext&) = delete;
    virtual ~ioClientReadContext();
    virtual void prePacketRead();
    virtual void postPacketRead();

    ioReadContext& readContext;
};

class PLINTHAR_API ioReadContext : public ioContext {
public:
    // Reference numbers above this are refused as damaged data: one crafted
    // number must not make the reference table huge.
    static constexpr int32_t kMaxReferenceNumber = 1 << 24;
    // The reference table may hold this many bytes plus so many per byte of
    // packets read; past that the read ends with ioStatusBadData. A file
    // written by a writer stays far below (its numbers are dense and each
    // costs some bytes of file), while a crafted spread of numbers or a flood
    // of pending uses cannot take memory out of proportion to the file.
    static constexpr int64_t kReferenceMemoryFixed = 1 << 20;
    static constexpr int32_t kReferenceMemoryPerByte = 32;

    ioReadContext(ioReadMethod method, ioBufferedStreamInput& in);
    ~ioReadContext() override;

    virtual bool chunkHasData();
    // Whether the innermost open sub-packet has anything left to read.
    bool subPacketHasData() const;
    virtual void definePacketReference(void* object);
    // Defines the packet's reference as a heap string (malloc) that the read
    // owns until the reference map hands it out (a use, a filled waiting use
    // or a request for the definition). A copy nobody took is freed when its
    // number is defined again or the read ends; the number then stands for
    // null.
    void definePacketString(char* copy);
    virtual void readReferenceUsage(void* location, int value);
    virtual void* readReferenceUsage(int& number);
    virtual void* readReferenceUsage();
    virtual void readReferenceDefinition(void* object);
    virtual int readReference();
    virtual void defineReference(int number, void* object);
    virtual void defineReferenceAlias(int number, void* object);
    virtual void resolveReference(int number, void* location, int value);
    virtual void useReference(void* object);
    virtual void useReference(int number);

protected:
    // One value each, in the reader's own way; the table keeps them here,
    // between the reference operations and readCString.
    virtual bool readBoolValue() = 0;
    virtual char readCharValue() = 0;
    virtual unsigned char readUCharValue() = 0;
    virtual short readShortValue() = 0;
    virtual unsigned short readUShortValue() = 0;
    virtual int readIntValue() = 0;
    virtual unsigned int readUIntValue() = 0;
    virtual int64_t readInt64Value() = 0;
    virtual uint64_t readUInt64Value() = 0;
    virtual float readFloatValue() = 0;
    virtual double readDoubleValue() = 0;

public:
    // Single values: a plain binary reader of a file in our byte order takes
    // them straight from its packet here, with no call through the table and
    // no byte-order test; every other reader (a swapped one included), and a
    // value that runs past its packet, goes through read<Type>Value.
    bool readBool()
    {
        const char* p;
        return fastTake(1, p) ? *p != 0 : readBoolValue();
    }
    char readChar()
    {
        const char* p;
        return fastTake(1, p) ? *p : readCharValue();
    }
    unsigned char readUChar()
    {
        const char* p;
        return fastTake(1, p) ? static_cast<unsigned char>(*p) : readUCharValue();
    }
#define KR_FAST_READ(T, Name)                                                                                \
    T read##Name()                                                                                           \
    {                                                                                                        \
        const char* p;                                                                                       \
        return fastTake(sizeof(T), p) ? ioLoadPacketValue<T>(p, false) : read##Name##Value();                \
    }
    KR_FAST_READ(short, Short)
    KR_FAST_READ(unsigned short, UShort)
    KR_FAST_READ(int, Int)
    KR_FAST_READ(unsigned int, UInt)
    KR_FAST_READ(int64_t, Int64)
    KR_FAST_READ(uint64_t, UInt64)
    KR_FAST_READ(float, Float)
    KR_FAST_READ(double, Double)
#undef KR_FAST_READ
    // Null when no text could be read.
    virtual const char* readCString() = 0;
    virtual void readBoolArray(bool* v, int n) = 0;
    virtual void readCharArray(char* v, int n) = 0;
    virtual void readUCharArray(unsigned char* v, int n) = 0;
    virtual void readShortArray(short* v, int n) = 0;
    virtual void readUShortArray(unsigned short* v, int n) = 0;
    virtual void readIntArray(int* v, int n) = 0;
    virtual void readUIntArray(unsigned int* v, int n) = 0;
    virtual void readInt64Array(int64_t* v, int n) = 0;
    virtual void readUInt64Array(uint64_t* v, int n) = 0;
    virtual void readFloatArray(float* v, int n) = 0;
    virtual void readDoubleArray(double* v, int n) = 0;
    virtual char readRawChar() = 0;
    // Four bytes of the stream as a 32-bit integer in the file's byte order
    // (packet heads). Only binary readers read heads this way.
    virtual int readRawInt(ioBufferedStreamInput& in);
    // A packet head's three ints, as three readRawInt calls read them.
    virtual void readRawHead(ioBufferedStreamInput& in, int32_t& id, int32_t& flag, int32_t& length);

    void readBool(bool& v) { v = readBool(); }
    void readChar(char& v) { v = readChar(); }
    void readUChar(unsigned char& v) { v = readUChar(); }
    void readShort(short& v) { v = readShort(); }
    void readUShort(unsigned short& v) { v = readUShort(); }
    void readInt(int& v) { v = readInt(); }
    void readUInt(unsigned int& v) { v = readUInt(); }
    void readInt64(int64_t& v) { v = readInt64(); }
    void readUInt64(uint64_t& v) { v = readUInt64(); }
    void readFloat(float& v) { v = readFloat(); }
    void readDouble(double& v) { v = readDouble(); }

    ioStatus readFile(ioClientReadContext& client);
    void halt() { m_halted = true; }
    bool isHalted() const { return m_halted; }
    bool reusePacketFile();
    void nextChunk();
    void startSubPacket();
    void endSubPacket();
    int getPacketReference() const { return m_packetReference; }
    ioReadMethod getReadMethod() const { return m_method; }
    ioBufferedStreamInput& getStream() const { return m_stream; }
    // Bytes of packets read so far (heads and bodies, over every file read
    // with this context).
    int64_t getBytesRead() const { return m_bytesRead; }
    // Replaces the bound above (tests; a reader that trusts its files).
    void setReferenceMemoryBound(int64_t fixedBytes, int32_t perByte);

    // The state kept under the key (a packet type's address), else null.
    ioReadState* findReadState(const void* key) const;
    // Keeps state under the key for the rest of the read; what was kept
    // there before is dropped. The read takes ownership.
    void keepReadState(const void* key, ioReadState* state);

    // Reports damaged data (one diagnostic) and fails the read.
    void badData(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

protected:
    // True with p at n bytes of the packet when the reader takes values
    // straight from it and they are there; false otherwise, nothing passed.
    // A flag rather than a null pointer, which the caller would test again.
    // Every reader has a cursor to try, an empty one when its values do not
    // come straight from the packet, so there is no pointer to test either.
    bool fastTake(int32_t n, const char*& p) { return m_fast->take(n, p); }
    // The plain binary reader of our own byte order passes its packet's
    // cursor; null takes every value through read<Type>Value.
    void takeValuesFrom(ioPacketReadCursor* cursor) { m_fast = cursor ? cursor : &m_noFast; }

private:
    ioPacketReadCursor m_noFast;
    ioPacketReadCursor* m_fast = &m_noFast;

    void defineReference(int number, void* object, bool alias);
    void readPacket(ioClientReadContext& client);
    void resolveRemainingReferences(ioClientReadContext& client);
    // Frees the string copies of the read that no packet used (all of them,
    // or those defined under one number before it is defined again).
    void releaseUnusedStrings(int onlyNumber);
    int checkedReference(unsigned int number);
    // False (after a diagnostic and the bad-data status) once the reference
    // table holds more than the bound allows for the bytes read.
    bool withinMemoryBound();

    ioBufferedStreamInput& m_stream;
    int32_t m_packetReference;
    bool m_packetReferenceDefined;
    ioPacketType* m_endType;
    bool m_halted;
    ioReadMethod m_method;
    bool m_memoryExceeded;
    int64_t m_bytesRead;
    int64_t m_memoryFixed;
    int32_t m_memoryPerByte;
    // The map the bound watches, and its size when it was first watched.
    const ioReferenceMap* m_boundedFrom;
    const ioReferenceMapImpl* m_bounded;
    size_t m_memoryBaseline;
    struct OwnedStrings;
    OwnedStrings* m_strings;
    struct KeptStates;
    KeptStates* m_states;
};

class PLINTHAR_API ioReadContextAscii : public ioReadContext {
public:
    ioReadContextAscii(ioReadMethod method, ioBufferedStreamInput& in);
    ~ioReadContextAscii() override;

    ioPacketFileBuffer* newPacketBuffer() override;
    void setPacketBuffer(ioPacketFileBuffer* buffer) override;

    bool readBoolValue() override;
    char readCharValue() override;
    unsigned char readUCharValue() override;
    short readShortValue() override;
    unsigned short readUShortValue() override;
    int readIntValue() override;
    unsigned int readUIntValue() override;
    int64_t readInt64Value() override;
    uint64_t readUInt64Value() override;
    float readFloatValue() override;
    double readDoubleValue() override;
    const char* readCString() override;
    void readBoolArray(bool* v, int n) override;
    void readCharArray(char* v, int n) override;
    void readUCharArray(unsigned char* v, int n) override;
    void readShortArray(short* v, int n) override;
    void readUShortArray(unsigned short* v, int n) override;
    void readIntArray(int* v, int n) override;
    void readUIntArray(unsigned int* v, int n) override;
    void readInt64Array(int64_t* v, int n) override;
    void readUInt64Array(uint64_t* v, int n) override;
    void readFloatArray(float* v, int n) override;
    void readDoubleArray(double* v, int n) override;
    char readRawChar() override;

protected:
    // False, after the bad-data diagnostic, when the level has no value left.
    bool valueFollows(const char* what);
    int64_t readSigned(const char* what);
    uint64_t readUnsigned(const char* what);
    double readFloating();

    ioPacketFileAsciiBuffer* m_buffer;
    char* m_string;
    int32_t m_stringCapacity;
};

class PLINTHAR_API ioReadContextBinary : public ioReadContext {
public:
    ioReadContextBinary(ioReadMethod method, ioBufferedStreamInput& in);

    ioPacketFileBuffer* newPacketBuffer() override;
    void setPacketBuffer(ioPacketFileBuffer* buffer) override;

    bool readBoolValue() override;
    char readCharValue() override;
    unsigned char readUCharValue() override;
    const char* readCString() override;
    void readBoolArray(bool* v, int n) override;
    void readCharArray(char* v, int n) override;
    void readUCharArray(unsigned char* v, int n) override;
    char readRawChar() override;

protected:
    // n bytes of the current packet, or null (after a diagnostic) when they
    // run past the end of the current level.
    const char* take(int32_t n, const char* what);
    // count elements of size bytes, or null (zeroing the destination).
    const char* takeArray(void* dest, int count, int32_t size, const char* what);

    ioPacketFileBinaryBuffer* m_buffer;
};

class PLINTHAR_API ioReadContextBinarySameEndian : public ioReadContextBinary {
public:
    ioReadContextBinarySameEndian(ioReadMethod method, ioBufferedStreamInput& in);

    short readShortValue() override;
    unsigned short readUShortValue() override;
    int readIntValue() override;
    unsigned int readUIntValue() override;
    int64_t readInt64Value() override;
    uint64_t readUInt64Value() override;
    float readFloatValue() override;
    double readDoubleValue() override;
    void readShortArray(short* v, int n) override;
    void readUShortArray(unsigned short* v, int n) override;
    void readIntArray(int* v, int n) override;
    void readUIntArray(unsigned int* v, int n) override;
    void readInt64Array(int64_t* v, int n) override;
    void readUInt64Array(uint64_t* v, int n) override;
    void readFloatArray(float* v, int n) override;
    void readDoubleArray(double* v, int n) override;
    int readRawInt(ioBufferedStreamInput& in) override;
    void readRawHead(ioBufferedStreamInput& in, int32_t& id, int32_t& flag, int32_t& length) override;
};

class PLINTHAR_API ioReadContextBinarySwapped : public ioReadContextBinary {
public:
    ioReadContextBinarySwapped(ioReadMethod method, ioBufferedStreamInput& in);
    // Values are reversed in read<Type>Value, so none is taken straight.
    void setPacketBuffer(ioPacketFileBuffer* buffer) override;

    short readShortValue() override;
    unsigned short readUShortValue() override;
    int readIntValue() override;
    unsigned int readUIntValue() override;
    int64_t readInt64Value() override;
    uint64_t readUInt64Value() override;
    float readFloatValue() override;
    double readDoubleValue() override;
    void readShortArray(short* v, int n) override;
    void readUShortArray(unsigned short* v, int n) override;
    void readIntArray(int* v, int n) override;
    void readUIntArray(unsigned int* v, int n) override;
    void readInt64Array(int64_t* v, int n) override;
    void readUInt64Array(uint64_t* v, int n) override;
    void readFloatArray(float* v, int n) override;
    void readDoubleArray(double* v, int n) override;
    int readRawInt(ioBufferedStreamInput& in) override;
};

// Checks the type tag before every value.
template <class Base>
class ioReadContextDebug : public Base {
public:
    ioReadContextDebug(ioReadMethod method, ioBufferedStreamInput& in) : Base(method, in) {}

#define KR_DEBUG_READ(T, Name, Tag)      \
    T read##Name##Value() override       \
    {                                    \
        checkTag(Tag);                   \
        return Base::read##Name##Value(); \
    }
    KR_DEBUG_READ(bool, Bool, 'b')
    KR_DEBUG_READ(char, Char, 'c')
    KR_DEBUG_READ(unsigned char, UChar, 'C')
    KR_DEBUG_READ(short, Short, 'h')
    KR_DEBUG_READ(unsigned short, UShort, 'H')
    KR_DEBUG_READ(int, Int, 'i')
    KR_DEBUG_READ(unsigned int, UInt, 'I')
    KR_DEBUG_READ(int64_t, Int64, 'l')
    KR_DEBUG_READ(uint64_t, UInt64, 'L')
    KR_DEBUG_READ(float, Float, 'f')
    KR_DEBUG_READ(double, Double, 'd')
#undef KR_DEBUG_READ
    const char* readCString() override
    {
        checkTag('s');
        return Base::readCString();
    }
#define KR_DEBUG_ARRAY(T, Name, Tag)              \
    void read##Name##Array(T* v, int n) override  \
    {                                             \
        checkTag(Tag);                            \
        Base::read##Name##Array(v, n);            \
    }
    KR_DEBUG_ARRAY(bool, Bool, 'B')
    KR_DEBUG_ARRAY(char, Char, '1')
    KR_DEBUG_ARRAY(unsigned char, UChar, '2')
    KR_DEBUG_ARRAY(short, Short, '3')
    KR_DEBUG_ARRAY(unsigned short, UShort, '4')
    KR_DEBUG_ARRAY(int, Int, '5')
    KR_DEBUG_ARRAY(unsigned int, UInt, '6')
    KR_DEBUG_ARRAY(int64_t, Int64, '7')
    KR_DEBUG_ARRAY(uint64_t, UInt64, '8')
    KR_DEBUG_ARRAY(float, Float, '9')
    KR_DEBUG_ARRAY(double, Double, '0')
#undef KR_DEBUG_ARRAY

    int readReference() override
    {
        checkTag('r');
        return Base::readReference();
    }
    // Every value passes its tag check, so none is taken straight.
    void setPacketBuffer(ioPacketFileBuffer* buffer) override
    {
        Base::setPacketBuffer(buffer);
        this->takeValuesFrom(nullptr);
    }

private:
    void checkTag(char expected)
    {
        const char got = this->readRawChar();
        if (got == expected || static_cast<unsigned char>(got) >= 0x80)
            return;
        ioPacketFileError("Packet file type mismatch:\n");
        ioPacketFileError("   got: %s (%02x)\n", ioTagName(got), static_cast<unsigned char>(got));
        ioPacketFileError("   expected: %s (%02x)\n", ioTagName(expected), static_cast<unsigned char>(expected));
        this->fatalError();
    }
};

// Reads the header and makes the reader that fits it; null for an invalid
// header. The caller owns the context.
PLINTHAR_API ioReadContext* ioReadContextAlloc(ioBufferedStreamInput& in, ioPacketRegistry* registry);
