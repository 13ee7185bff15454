#include "Base/Packet/WriteContext.h"

#include <charconv>
#include <cstring>
#include <typeinfo>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/Stream.h"

// ---------------------------------------------------------------- ioContext

ioContext::ioContext()
    : m_registry(nullptr),
      m_current(nullptr),
      m_referenceMap(ioPacketFileNewReferenceMap()),
      m_buffers(new ioPacketFileBuffer*[10]()),
      m_buffersCapacity(10),
      m_top(-1),
      m_status(ioStatusGood)
{
}

ioContext::~ioContext()
{
    for (int32_t i = 0; i < m_buffersCapacity; ++i)
        delete m_buffers[i];
    delete[] m_buffers;
}

void ioContext::undefineReference(int number) { m_referenceMap->undefineReference(number); }
void ioContext::undefineReference(void* object) { m_referenceMap->undefineReference(static_cast<const void*>(object)); }

ioPacketType* ioContext::lookupType(int id) const { return m_registry ? m_registry->lookup(id) : nullptr; }

void ioContext::invalidPacket()
{
    if (m_current)
        m_current->invalidate();
}

void ioContext::fatalError()
{
    ioPacketFileCallAbort();
    m_status = ioStatusBadData;
}

void ioContext::associateReferenceMap(ioReferenceMap* map)
{
    if (map)
        m_referenceMap = map;
}

bool ioContext::isReferenceDefined(int number) const { return m_referenceMap->isReferenceDefined(number); }

bool ioContext::isReferenceDefined(const void* object) const
{
    return m_referenceMap->isReferenceDefined(m_referenceMap->getReference(object));
}

int ioContext::getReference(const void* object) const { return m_referenceMap->getReference(object); }

void* ioContext::getReferenceDefinition(int number) const { return m_referenceMap->getReferenceDefinition(number); }

void ioContext::reportUnresolvedPtrs(ioPacketType* type, void (*report)(void*, int))
{
    m_referenceMap->reportUnresolvedPtrs(type, report);
}

ioPacketType* ioContext::currentType() const { return m_current ? m_current->getType() : nullptr; }

void ioContext::promoteStreamStatus(const ioBufferedStream& stream)
{
    switch (stream.getStatus()) {
    case ioStreamGood:
        break;
    case ioStreamCannotOpen:
        m_status = ioStatusOpenFailed;
        break;
    case ioStreamEndOfData:
    case ioStreamEndOfCompressed:
        m_status = ioStatusBadData;
        break;
    case ioStreamDeviceFull:
        m_status = ioStatusDeviceFull;
        break;
    case ioStreamChecksumMismatch:
        m_status = ioStatusChecksumError;
        break;
    default:
        m_status = ioStatusError;
        break;
    }
}

void ioContext::pushPacket()
{
    ++m_top;
    if (m_top >= m_buffersCapacity) {
        const int32_t cap = m_buffersCapacity * 2;
        auto** grown = new ioPacketFileBuffer*[static_cast<size_t>(cap)]();
        std::memcpy(grown, m_buffers, sizeof(ioPacketFileBuffer*) * static_cast<size_t>(m_buffersCapacity));
        delete[] m_buffers;
        m_buffers = grown;
        m_buffersCapacity = cap;
    }
    if (!m_buffers[m_top])
        m_buffers[m_top] = newPacketBuffer();
    m_current = m_buffers[m_top];
    setPacketBuffer(m_current);
}

void ioContext::popPacket()
{
    if (m_top < 0)
        return;
    --m_top;
    m_current = m_top >= 0 ? m_buffers[m_top] : nullptr;
    setPacketBuffer(m_current);
}

// ---------------------------------------------------------------- ioWriteContext

ioWriteContext::ioWriteContext(ioBufferedStreamOutput& out) : m_stream(out), m_writeRegistry(true), m_stringType(nullptr)
{
}

void ioWriteContext::startFile()
{
    if (!good())
        return;
    if (!m_registry) {
        setStatus(ioStatusError);
        return;
    }
    makeHeader().writeHeader(m_stream);
    m_registry->init();
    m_registry->writeRegistry(m_stream, m_writeRegistry);
    m_stringType = m_registry->lookup("packetFile_string");
    promoteStreamStatus(m_stream);
}

void ioWriteContext::endFile()
{
    auto* eof = m_registry ? dynamic_cast<ioPacketEOF*>(m_registry->lookup("packetFile_EOF")) : nullptr;
    if (!good())
        return;
    if (!eof) {
        setStatus(ioStatusError);
        return;
    }
    if (m_top >= 0) {
        setStatus(ioStatusError);
        // Drop the packets left open; the file still ends properly.
        while (m_top >= 0)
            popPacket();
    }
    eof->startEndPacket(*this);
    endPacket();
    promoteStreamStatus(m_stream);
}

void ioWriteContext::startPacket(const ioPacketType* type, const void* object)
{
    pushPacket();
    m_current->reset();
    m_current->setType(const_cast<ioPacketType*>(type));
    m_current->writePacketHeader(*this, object ? 1 : 0, type);
    if (!type || type->getId() < 0 || !m_registry || m_registry->lookup(type->getId()) != type) {
        // A packet no reader could place: refuse it rather than leave an
        // unreadable file.
        if (good())
            setStatus(ioStatusError);
        m_current->invalidate();
        ioPacketFileError("ioPacketFile: packet type '%s' is not registered with the writing registry.\n",
                          type ? type->getName() : "(null)");
    }
    if (object)
        writeReference(object, true);
    if (type)
        const_cast<ioPacketType*>(type)->used();
}

void ioWriteContext::startPacket(const char* typeName, const void* object)
{
    ioPacketType* type = (m_registry && typeName) ? m_registry->lookup(typeName) : nullptr;
    if (!type) {
        pushPacket();
        m_current->reset();
        m_current->invalidate();
        if (good())
            setStatus(ioStatusError);
        ioPacketFileError("ioPacketFile: no packet type named '%s' is registered.\n", typeName ? typeName : "(null)");
        return;
    }
    startPacket(type, object);
}

void ioWriteContext::closeChunk()
{
    if (m_current && m_current->isChunkOpen()) {
        m_current->closeChunk();
        m_current->endChunk(*this);
    }
}

void ioWriteContext::endPacket()
{
    if (m_top < 0)
        return;
    closeChunk();
    // Close sub-packets the client left open so the framing stays sound.
    while (m_current->getDepth() > 0)
        endSubPacket();
    if (m_current->getType())
        m_current->finishPacket(*this, m_stream);
    popPacket();
}

void ioWriteContext::startChunk()
{
    if (m_top < 0)
        return;
    closeChunk();
    m_current->openChunk();
    m_current->startChunk(*this);
}

void ioWriteContext::startSubPacket()
{
    if (m_top < 0)
        return;
    m_current->pushDepth();
    m_current->startSubPacket(*this);
}

void ioWriteContext::endSubPacket()
{
    if (m_top < 0 || m_current->getDepth() == 0)
        return;
    closeChunk();
    m_current->endSubPacket(*this);
    m_current->popDepth();
}

void ioWriteContext::writeCStringPacket(const char* text)
{
    if (!text)
        return;
    startPacket(m_stringType ? m_stringType : (m_registry ? m_registry->lookup("packetFile_string") : nullptr), text);
    writeCString(text);
    endPacket();
}

int ioWriteContext::writeReference(const void* object, bool define)
{
    int number = m_referenceMap->getReference(object);
    if (number < 0)
        number = m_referenceMap->newReference(object);
    writeReference(number, define);
    return number;
}

void ioWriteContext::writeReference(int number, bool define)
{
    if (define)
        m_referenceMap->setDefiningType(number, currentType());
    writeUInt(static_cast<unsigned int>(number));
}

// ---------------------------------------------------------------- ASCII

ioWriteContextAscii::ioWriteContextAscii(ioBufferedStreamOutput& out) : ioWriteContext(out), m_buffer(nullptr) {}

ioPacketFileBuffer* ioWriteContextAscii::newPacketBuffer() { return new ioPacketFileAsciiBuffer(); }

void ioWriteContextAscii::setPacketBuffer(ioPacketFileBuffer* buffer)
{
    m_buffer = static_cast<ioPacketFileAsciiBuffer*>(buffer);
}

namespace {
template <class T>
void appendFloating(ioPacketFileAsciiBuffer& b, T v, int precision)
{
    char text[64];
    // Locale-independent "%.7g" / "%.16g".
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, precision);
    b.append(text, static_cast<int32_t>(r.ptr - text));
    b.append(' ');
}
}  // namespace

void ioWriteContextAscii::writeBoolValue(bool v)
{
    if (!m_buffer)
        return;
    m_buffer->append(v ? "1 " : "0 ", 2);
}
void ioWriteContextAscii::writeCharValue(char v)
{
    if (!m_buffer)
        return;
    m_buffer->appendInt(static_cast<signed char>(v));
}
void ioWriteContextAscii::writeUCharValue(unsigned char v)
{
    if (!m_buffer)
        return;
    m_buffer->appendUInt(v);
}
void ioWriteContextAscii::writeShortValue(short v)
{
    if (!m_buffer)
        return;
    m_buffer->appendInt(v);
}
void ioWriteContextAscii::writeUShortValue(unsigned short v)
{
    if (!m_buffer)
        return;
    m_buffer->appendUInt(v);
}
void ioWriteContextAscii::writeIntValue(int v)
{
    if (!m_buffer)
        return;
    m_buffer->appendInt(v);
}
void ioWriteContextAscii::writeUIntValue(unsigned int v)
{
    if (!m_buffer)
        return;
    m_buffer->appendUInt(v);
}
void ioWriteContextAscii::writeInt64Value(int64_t v)
{
    if (!m_buffer)
        return;
    m_buffer->appendInt(v);
}
void ioWriteContextAscii::writeUInt64Value(uint64_t v)
{
    if (!m_buffer)
        return;
    m_buffer->appendUInt(v);
}
void ioWriteContextAscii::writeFloatValue(float v)
{
    if (!m_buffer)
        return;
    appendFloating(*m_buffer, v, 7);
}
void ioWriteContextAscii::writeDoubleValue(double v)
{
    if (!m_buffer)
        return;
    appendFloating(*m_buffer, v, 16);
}
void ioWriteContextAscii::writeCString(const char* text)
{
    if (!m_buffer)
        return;
    m_buffer->append('"');
    if (text)
        for (const char* p = text; *p; ++p)
            writeRawChar(*p);
    m_buffer->append("\" ", 2);
}
void ioWriteContextAscii::writeRawChar(char c)
{
    if (!m_buffer)
        return;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
        m_buffer->append('\\');
        break;
    default:
        break;
    }
    m_buffer->append(c);
}

#define KR_ASCII_ARRAY(Name, T, Single)                             \
    void ioWriteContextAscii::Name(const T* v, int n)               \
    {                                                               \
        for (int i = 0; v && i < n; ++i)                            \
            Single(v[i]);                                           \
    }
KR_ASCII_ARRAY(writeBoolArray, bool, writeBool)
KR_ASCII_ARRAY(writeCharArray, char, writeChar)
KR_ASCII_ARRAY(writeUCharArray, unsigned char, writeUChar)
KR_ASCII_ARRAY(writeShortArray, short, writeShort)
KR_ASCII_ARRAY(writeUShortArray, unsigned short, writeUShort)
KR_ASCII_ARRAY(writeIntArray, int, writeInt)
KR_ASCII_ARRAY(writeUIntArray, unsigned int, writeUInt)
KR_ASCII_ARRAY(writeInt64Array, int64_t, writeInt64)
KR_ASCII_ARRAY(writeUInt64Array, uint64_t, writeUInt64)
KR_ASCII_ARRAY(writeFloatArray, float, writeFloat)
KR_ASCII_ARRAY(writeDoubleArray, double, writeDouble)
#undef KR_ASCII_ARRAY

// ---------------------------------------------------------------- binary

ioWriteContextBinary::ioWriteContextBinary(ioBufferedStreamOutput& out) : ioWriteContext(out), m_buffer(nullptr) {}

ioPacketFileBuffer* ioWriteContextBinary::newPacketBuffer() { return new ioPacketFileBinaryBuffer(); }

void ioWriteContextBinary::setPacketBuffer(ioPacketFileBuffer* buffer)
{
    m_buffer = static_cast<ioPacketFileBinaryBuffer*>(buffer);
    // A class built on this one (tagged values, a test's notes) sees every
    // value through its overrides.
    m_fastBuffer = typeid(*this) == typeid(ioWriteContextBinary) ? m_buffer : nullptr;
}

void ioWriteContextBinary::put(const void* bytes, int32_t n)
{
    if (m_buffer)
        m_buffer->put(bytes, n);
}

void ioWriteContextBinary::writeBoolValue(bool v) { writeRawChar(v ? 1 : 0); }
void ioWriteContextBinary::writeCharValue(char v) { writeRawChar(v); }
void ioWriteContextBinary::writeUCharValue(unsigned char v) { writeRawChar(static_cast<char>(v)); }
void ioWriteContextBinary::writeShortValue(short v) { put(&v, 2); }
void ioWriteContextBinary::writeUShortValue(unsigned short v) { put(&v, 2); }
void ioWriteContextBinary::writeIntValue(int v) { put(&v, 4); }
void ioWriteContextBinary::writeUIntValue(unsigned int v) { put(&v, 4); }
void ioWriteContextBinary::writeInt64Value(int64_t v) { put(&v, 8); }
void ioWriteContextBinary::writeUInt64Value(uint64_t v) { put(&v, 8); }
void ioWriteContextBinary::writeFloatValue(float v) { put(&v, 4); }
void ioWriteContextBinary::writeDoubleValue(double v) { put(&v, 8); }
void ioWriteContextBinary::writeCString(const char* text)
{
    if (!text)
        text = "";
    ioWriteContextBinary::writeCharArray(text, static_cast<int>(std::strlen(text)) + 1);
}
void ioWriteContextBinary::writeRawChar(char c)
{
    if (m_buffer)
        m_buffer->putByte(c);
}
void ioWriteContextBinary::writeBoolArray(const bool* v, int n)
{
    for (int i = 0; v && i < n; ++i)
        writeBool(v[i]);
}

namespace {
// Bytes of n elements of size s, or -1 when that does not fit a packet.
int32_t blockBytes(int n, int32_t s)
{
    const int64_t b = static_cast<int64_t>(n) * s;
    return (n <= 0 || b > INT32_MAX) ? -1 : static_cast<int32_t>(b);
}
}  // namespace

#define KR_BINARY_ARRAY(Name, T)                                  \
    void ioWriteContextBinary::Name(const T* v, int n)            \
    {                                                             \
        const int32_t b = blockBytes(n, sizeof(T));               \
        if (v && b > 0)                                           \
            put(v, b);                                            \
    }
KR_BINARY_ARRAY(writeCharArray, char)
KR_BINARY_ARRAY(writeUCharArray, unsigned char)
KR_BINARY_ARRAY(writeShortArray, short)
KR_BINARY_ARRAY(writeUShortArray, unsigned short)
KR_BINARY_ARRAY(writeIntArray, int)
KR_BINARY_ARRAY(writeUIntArray, unsigned int)
KR_BINARY_ARRAY(writeInt64Array, int64_t)
KR_BINARY_ARRAY(writeUInt64Array, uint64_t)
KR_BINARY_ARRAY(writeFloatArray, float)
KR_BINARY_ARRAY(writeDoubleArray, double)
#undef KR_BINARY_ARRAY

// ---------------------------------------------------------------- factory

ioWriteContext* ioWriteContextAlloc(ioBufferedStreamOutput& out, ioWriteMethod mode, ioPacketRegistry* registry)
{
    ioWriteContext* c = nullptr;
    switch (mode) {
    case ioWriteAscii:
        c = new ioWriteContextAscii(out);
        break;
    case ioWriteBinary:
        c = new ioWriteContextBinary(out);
        break;
    case ioWriteAsciiDebug:
        c = new ioWriteContextDebug<ioWriteContextAscii, ioWriteAsciiDebug>(out);
        break;
    case ioWriteBinaryDebug:
        c = new ioWriteContextDebug<ioWriteContextBinary, ioWriteBinaryDebug>(out);
        break;
    default:
        return nullptr;
    }
    if (registry)
        c->associateRegistry(registry);
    return c;
}
