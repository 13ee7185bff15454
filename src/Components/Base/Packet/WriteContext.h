// Packet write contexts: client calls become a packet file on a stream.
#pragma once

#include <cstdint>

#include "Base/Packet/PacketBuffer.h"
#include "Base/Packet/PacketFile.h"
#include "Base/Packet/ReferenceMap.h"
#include "Base/Utility/ReferenceCount.h"

// Typed write calls become packet content here. The common base holds what any context needs: the
// registry, the reference map, a status and the stack of open packet buffers. On top of it the
// write context offers one call per value type, and the text and binary writers supply the
// encoding. A single value goes straight into the open binary packet when m_fastBuffer is set, and
// otherwise through a virtual write<Type>Value call. The debug template wraps either writer and
// puts a one-character tag ahead of the value, so it depends on that virtual route being taken.
class ioPacketRegistry;
class ioPacketType;
class ioBufferedStream;
class ioBufferedStreamOutput;

class PLINTHAR_API ioContext {
public:
    ioContext();
    // A memberwise copy would share the raw m_buffers array and the m_current packet while keeping
    // its own m_top, so two contexts would disagree about which packets are open.
    ioContext(const ioContext&) = delete;
    ioContext& operator=(const ioContext&) = delete;
    virtual ~ioContext();

    virtual void undefineReference(int number);
    virtual void undefineReference(void* object);
    // Virtual because each writer keeps a pointer to its own buffer class (its m_buffer), while
    // this base handles buffers only as ioPacketFileBuffer.
    virtual ioPacketFileBuffer* newPacketBuffer() = 0;
    virtual void setPacketBuffer(ioPacketFileBuffer* buffer) = 0;

    // Stores the bare pointer and takes no count here, so the registry has to stay alive for as
    // long as the context uses it.
    void associateRegistry(ioPacketRegistry* registry) { m_registry = registry; }
    ioPacketRegistry* getRegistry() const { return m_registry; }
    ioPacketType* lookupType(int id) const;

    ioStatus getStatus() const { return m_status; }
    // True for exactly one status value. Anything else makes it false, whether or not it stands
    // for an error.
    bool good() const { return m_status == ioStatusGood; }
    // The current packet is dropped (writing) or counts as skipped (reading).
    void invalidPacket();
    // Marks the context failed: calls the installed abort function and sets
    // the bad-data status.
    void fatalError();

    // The pointer is borrowed from the counted handle. A caller that needs the map for longer than
    // this context holds it must keep a reference of its own.
    ioReferenceMap* getReferenceMap() const { return m_referenceMap.get(); }
    void associateReferenceMap(ioReferenceMap* map);
    bool isReferenceDefined(int number) const;
    bool isReferenceDefined(const void* object) const;
    int getReference(const void* object) const;
    void* getReferenceDefinition(int number) const;
    // The callback is a plain function pointer without a user-data argument, so a lambda with
    // captures cannot be passed.
    void reportUnresolvedPtrs(ioPacketType* type, void (*report)(void* location, int value));

    ioPacketFileBuffer* currentBuffer() const { return m_current; }
    // The type of the innermost open packet, null when none.
    ioPacketType* currentType() const;

protected:
    // Overwrites the status without looking at the old one. A caller that must preserve an earlier
    // failure has to test m_status first.
    void setStatus(ioStatus status) { m_status = status; }
    void promoteStreamStatus(const ioBufferedStream& stream);
    void pushPacket();
    void popPacket();
    int32_t getTop() const { return m_top; }

    ioPacketRegistry* m_registry;
    ioPacketFileBuffer* m_current;
    kr::Reference<ioReferenceMap> m_referenceMap;
    // An array of pointers, not of buffers: moving it to larger storage leaves the buffers where
    // they are, so m_current and m_fastBuffer stay valid.
    ioPacketFileBuffer** m_buffers;
    int32_t m_buffersCapacity;
    // An index, not a count: inPacket() accepts 0 as an open packet, so the state with none open
    // is negative.
    int32_t m_top;
    ioStatus m_status;
};

class PLINTHAR_API ioWriteContext : public ioContext {
public:
    explicit ioWriteContext(ioBufferedStreamOutput& out);

    // With the two overloads a literal 0 selects the number and nullptr selects the object, so the
    // two are not interchangeable in a call.
    virtual void writeReference(int number, bool define);
    virtual int writeReference(const void* object, bool define);

    // Single values: the plain binary writer puts them straight into its
    // packet here, with no call through the table; every other writer (text,
    // tagged, or a class of its own) gets them through write<Type>Value.
    void writeBool(bool v)
    {
        // The pointer doubles as the switch. It is null between packets even for the plain binary
        // writer, so a value written there goes to writeBoolValue and that function decides what
        // happens to it.
        if (ioPacketFileBinaryBuffer* b = m_fastBuffer)
            b->putByte(v ? 1 : 0);
        else
            writeBoolValue(v);
    }
    void writeChar(char v)
    {
        if (ioPacketFileBinaryBuffer* b = m_fastBuffer)
            b->putByte(v);
        else
            writeCharValue(v);
    }
    void writeUChar(unsigned char v)
    {
        // The cast keeps the bit pattern: 200 may become -56 where char is signed, but the byte
        // stored is 0xC8 either way.
        if (ioPacketFileBinaryBuffer* b = m_fastBuffer)
            b->putByte(static_cast<char>(v));
        else
            writeUCharValue(v);
    }
// Hands put() the address and size of the parameter, so the value's bytes are passed in the
// machine's own order: writeInt(1) on a little-endian machine offers 01 00 00 00. The address is
// that of a local copy, so the bytes must be taken before put() returns.
#define KR_FAST_WRITE(T, Name)                                 \
    void write##Name(T v)                                      \
    {                                                          \
        if (ioPacketFileBinaryBuffer* b = m_fastBuffer)        \
            b->put(&v, static_cast<int32_t>(sizeof(T)));       \
        else                                                   \
            write##Name##Value(v);                             \
    }
    // The name chosen by the caller, not the argument's type, sets the stored width. The argument
    // converts first: writeShort(70000) with a 16-bit short arrives as 4464.
    KR_FAST_WRITE(short, Short)
    KR_FAST_WRITE(unsigned short, UShort)
    KR_FAST_WRITE(int, Int)
    KR_FAST_WRITE(unsigned int, UInt)
    KR_FAST_WRITE(int64_t, Int64)
    KR_FAST_WRITE(uint64_t, UInt64)
    KR_FAST_WRITE(float, Float)
    KR_FAST_WRITE(double, Double)
#undef KR_FAST_WRITE
    virtual void writeCString(const char* text) = 0;
    // Arrays have no inline shortcut, as one virtual call covers all n elements. n counts
    // elements, not bytes.
    virtual void writeBoolArray(const bool* v, int n) = 0;
    virtual void writeCharArray(const char* v, int n) = 0;
    virtual void writeUCharArray(const unsigned char* v, int n) = 0;
    virtual void writeShortArray(const short* v, int n) = 0;
    virtual void writeUShortArray(const unsigned short* v, int n) = 0;
    virtual void writeIntArray(const int* v, int n) = 0;
    virtual void writeUIntArray(const unsigned int* v, int n) = 0;
    virtual void writeInt64Array(const int64_t* v, int n) = 0;
    virtual void writeUInt64Array(const uint64_t* v, int n) = 0;
    virtual void writeFloatArray(const float* v, int n) = 0;
    virtual void writeDoubleArray(const double* v, int n) = 0;
    // The debug writers emit their tags through this call and do not override it, which is what
    // keeps a tag from being tagged itself.
    virtual void writeRawChar(char c) = 0;
    // Each writer names its own mode here, so the header has to agree with the encoding its value
    // calls produce.
    virtual ioHeader makeHeader() const = 0;

    // Writes nothing by itself. It only sets a flag, so it must be called before the point where
    // the registry would be written.
    void writePacketRegistry(bool withTypes) { m_writeRegistry = withTypes; }
    void startFile();
    void endFile();
    void startPacket(const ioPacketType* type, const void* object);
    // A bare nullptr as the first argument does not compile, since it fits this overload and the
    // one taking a type equally well.
    void startPacket(const char* typeName, const void* object);
    void endPacket();
    void startChunk();
    void startSubPacket();
    void endSubPacket();
    void writeCStringPacket(const char* text);

    ioBufferedStreamOutput& getStream() const { return m_stream; }
    // Whether a packet is open, so values have somewhere to go.
    bool inPacket() const { return m_top >= 0; }

protected:
    // One value each, in the writer's own way.
    virtual void writeBoolValue(bool v) = 0;
    // A new value type needs an inline front call, a function here, an override in both writers
    // and a tag of its own in the debug template.
    virtual void writeCharValue(char v) = 0;
    virtual void writeUCharValue(unsigned char v) = 0;
    virtual void writeShortValue(short v) = 0;
    virtual void writeUShortValue(unsigned short v) = 0;
    virtual void writeIntValue(int v) = 0;
    virtual void writeUIntValue(unsigned int v) = 0;
    virtual void writeInt64Value(int64_t v) = 0;
    virtual void writeUInt64Value(uint64_t v) = 0;
    virtual void writeFloatValue(float v) = 0;
    virtual void writeDoubleValue(double v) = 0;

    // The open packet's buffer while values may be put there directly: set
    // by the plain binary writer only, null between packets.
    ioPacketFileBinaryBuffer* m_fastBuffer = nullptr;

private:
    void closeChunk();

    // A reference, so the stream is fixed at construction and must outlive the context.
    ioBufferedStreamOutput& m_stream;
    bool m_writeRegistry;
    ioPacketType* m_stringType;
};

class PLINTHAR_API ioWriteContextAscii : public ioWriteContext {
public:
    explicit ioWriteContextAscii(ioBufferedStreamOutput& out);

    ioPacketFileBuffer* newPacketBuffer() override;
    void setPacketBuffer(ioPacketFileBuffer* buffer) override;

    void writeCString(const char* text) override;
    void writeBoolArray(const bool* v, int n) override;
    void writeCharArray(const char* v, int n) override;
    void writeUCharArray(const unsigned char* v, int n) override;
    void writeShortArray(const short* v, int n) override;
    void writeUShortArray(const unsigned short* v, int n) override;
    void writeIntArray(const int* v, int n) override;
    void writeUIntArray(const unsigned int* v, int n) override;
    void writeInt64Array(const int64_t* v, int n) override;
    void writeUInt64Array(const uint64_t* v, int n) override;
    void writeFloatArray(const float* v, int n) override;
    void writeDoubleArray(const double* v, int n) override;
    void writeRawChar(char c) override;
    ioHeader makeHeader() const override { return ioHeader(ioWriteAscii); }

protected:
    void writeBoolValue(bool v) override;
    void writeCharValue(char v) override;
    void writeUCharValue(unsigned char v) override;
    void writeShortValue(short v) override;
    void writeUShortValue(unsigned short v) override;
    void writeIntValue(int v) override;
    void writeUIntValue(unsigned int v) override;
    void writeInt64Value(int64_t v) override;
    void writeUInt64Value(uint64_t v) override;
    void writeFloatValue(float v) override;
    void writeDoubleValue(double v) override;
    // The same packet as the base's m_current, seen as the text class. The two have to change
    // together, or values would land in a different packet from the one the base considers open.
    ioPacketFileAsciiBuffer* m_buffer;
};

// Single values can reach the packet by two routes, the inline one through m_fastBuffer and the
// virtual functions below. Both must yield identical bytes, because the caller cannot tell which
// one ran.
class PLINTHAR_API ioWriteContextBinary : public ioWriteContext {
public:
    explicit ioWriteContextBinary(ioBufferedStreamOutput& out);

    ioPacketFileBuffer* newPacketBuffer() override;
    // With a debug writer on top, m_fastBuffer has to stay null: if it were set, writeInt would
    // put its bytes inline, never reach the tagging override, and leave the value without its 'i'.
    void setPacketBuffer(ioPacketFileBuffer* buffer) override;

    void writeCString(const char* text) override;
    void writeBoolArray(const bool* v, int n) override;
    void writeCharArray(const char* v, int n) override;
    void writeUCharArray(const unsigned char* v, int n) override;
    void writeShortArray(const short* v, int n) override;
    void writeUShortArray(const unsigned short* v, int n) override;
    void writeIntArray(const int* v, int n) override;
    void writeUIntArray(const unsigned int* v, int n) override;
    void writeInt64Array(const int64_t* v, int n) override;
    void writeUInt64Array(const uint64_t* v, int n) override;
    void writeFloatArray(const float* v, int n) override;
    void writeDoubleArray(const double* v, int n) override;
    void writeRawChar(char c) override;
    ioHeader makeHeader() const override { return ioHeader(ioWriteBinary); }

protected:
    void writeBoolValue(bool v) override;
    void writeCharValue(char v) override;
    void writeUCharValue(unsigned char v) override;
    void writeShortValue(short v) override;
    void writeUShortValue(unsigned short v) override;
    void writeIntValue(int v) override;
    void writeUIntValue(unsigned int v) override;
    void writeInt64Value(int64_t v) override;
    void writeUInt64Value(uint64_t v) override;
    void writeFloatValue(float v) override;
    void writeDoubleValue(double v) override;
    // Here n is in bytes, unlike in the array calls: three doubles are n = 3 there and 24 here.
    void put(const void* bytes, int32_t n);
    ioPacketFileBinaryBuffer* m_buffer;
};

// Puts the type tag before every value.
template <class Base, int Mode>
class ioWriteContextDebug : public Base {
public:
    explicit ioWriteContextDebug(ioBufferedStreamOutput& out) : Base(out) {}

    void writeReference(int number, bool define) override
    {
        // The this-> is required, since Base is a template parameter and its members are not found
        // by an unqualified name.
        this->writeRawChar('r');
        Base::writeReference(number, define);
    }
    // Adds no tag of its own. It is declared because overriding only the number overload would
    // hide this one from calls made on the debug type.
    int writeReference(const void* object, bool define) override { return Base::writeReference(object, define); }

    void writeBoolValue(bool v) override
    {
        // Tested before the tag is written, so a call outside a packet leaves neither a stray tag
        // nor a value.
        if (!this->inPacket())
            return;
        this->writeRawChar('b');
        // The Base:: qualifier turns off virtual dispatch. Without it the call would come straight
        // back to this override and never end.
        Base::writeBoolValue(v);
    }
    void writeCharValue(char v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('c');
        Base::writeCharValue(v);
    }
    void writeUCharValue(unsigned char v) override
    {
        if (!this->inPacket())
            return;
        // Letter case separates signedness in the integer pairs: c/C, h/H, i/I and l/L.
        this->writeRawChar('C');
        Base::writeUCharValue(v);
    }
    void writeShortValue(short v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('h');
        Base::writeShortValue(v);
    }
    void writeUShortValue(unsigned short v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('H');
        Base::writeUShortValue(v);
    }
    void writeIntValue(int v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('i');
        Base::writeIntValue(v);
    }
    void writeUIntValue(unsigned int v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('I');
        Base::writeUIntValue(v);
    }
    void writeInt64Value(int64_t v) override
    {
        if (!this->inPacket())
            return;
        // Stands for exactly 64 bits, whatever the size of long on the platform.
        this->writeRawChar('l');
        Base::writeInt64Value(v);
    }
    void writeUInt64Value(uint64_t v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('L');
        Base::writeUInt64Value(v);
    }
    void writeFloatValue(float v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('f');
        Base::writeFloatValue(v);
    }
    void writeDoubleValue(double v) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('d');
        Base::writeDoubleValue(v);
    }
    void writeCString(const char* text) override
    {
        if (!this->inPacket())
            return;
        // Base must not write a length or the characters through the virtual value calls: they
        // would re-enter the overrides here and add tags inside the string.
        this->writeRawChar('s');
        Base::writeCString(text);
    }
    void writeBoolArray(const bool* v, int n) override
    {
        if (!this->inPacket())
            return;
        // Not the unsigned partner of 'b': this capital marks an array of bool.
        this->writeRawChar('B');
        Base::writeBoolArray(v, n);
    }
    void writeCharArray(const char* v, int n) override
    {
        if (!this->inPacket())
            return;
        // Numeric arrays use digits as tags, since the letters are taken by single values. One tag
        // covers the whole array, so 1000 elements still cost one extra character.
        this->writeRawChar('1');
        Base::writeCharArray(v, n);
    }
    void writeUCharArray(const unsigned char* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('2');
        Base::writeUCharArray(v, n);
    }
    void writeShortArray(const short* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('3');
        Base::writeShortArray(v, n);
    }
    void writeUShortArray(const unsigned short* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('4');
        Base::writeUShortArray(v, n);
    }
    void writeIntArray(const int* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('5');
        // Base has to encode the elements without calling writeInt for each, or every element
        // would gain an 'i' of its own behind this '5'.
        Base::writeIntArray(v, n);
    }
    void writeUIntArray(const unsigned int* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('6');
        Base::writeUIntArray(v, n);
    }
    void writeInt64Array(const int64_t* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('7');
        Base::writeInt64Array(v, n);
    }
    void writeUInt64Array(const uint64_t* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('8');
        Base::writeUInt64Array(v, n);
    }
    void writeFloatArray(const float* v, int n) override
    {
        if (!this->inPacket())
            return;
        this->writeRawChar('9');
        Base::writeFloatArray(v, n);
    }
    void writeDoubleArray(const double* v, int n) override
    {
        if (!this->inPacket())
            return;
        // Tenth in the series that began at '1' with char, so the digits wrap round to '0'. All
        // ten are now used, and a further array type needs some other character.
        this->writeRawChar('0');
        Base::writeDoubleArray(v, n);
    }
    // Mode is a plain int, and nothing in the template ties it to Base. Whoever instantiates it
    // must pass the ioWriteMethod value that matches the wrapped writer, or the header will
    // announce the wrong encoding.
    ioHeader makeHeader() const override { return ioHeader(static_cast<ioWriteMethod>(Mode)); }
};

// Holds only a reference: the wrapped context is not owned, must outlive this object, and cannot
// be exchanged for another later.
class PLINTHAR_API ioClientWriteContext {
public:
    explicit ioClientWriteContext(ioWriteContext& context) : writeContext(context) {}
    ioWriteContext& writeContext;
};

// A new context for mode 0 to 3 (null for any other), owned by the caller.
PLINTHAR_API ioWriteContext* ioWriteContextAlloc(ioBufferedStreamOutput& out, ioWriteMethod mode,
                                                 ioPacketRegistry* registry);
