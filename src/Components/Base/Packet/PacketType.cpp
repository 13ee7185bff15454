#include "Base/Packet/PacketType.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"

// ---------------------------------------------------------------- ioPacketType

ioPacketType::ioPacketType(const char* name) : m_id(-1), m_usages(0), m_reportFlags(0)
{
    const char* n = name ? name : "";
    const size_t len = std::strlen(n);
    m_name = new char[len + 1];
    std::memcpy(m_name, n, len + 1);
}

ioPacketType::~ioPacketType() { delete[] m_name; }

void ioPacketType::read(ioClientReadContext& client) { client.readContext.invalidPacket(); }
void ioPacketType::memoryNotReferenced(ioClientReadContext&, void*) {}
void ioPacketType::hasUnresolvedPointer(ioClientReadContext&, void*, int) {}

void ioPacketType::handleUnresolvedPtr(ioClientReadContext& client, void* location, int value)
{
    m_reportFlags |= 1u;
    hasUnresolvedPointer(client, location, value);
}

void ioPacketType::handleUnreferencedMemory(ioClientReadContext& client, void* object)
{
    m_reportFlags |= 2u;
    memoryNotReferenced(client, object);
}

ioReadPacketByFunction::ioReadPacketByFunction(const char* name, void (*function)(ioClientReadContext&))
    : ioPacketType(name), m_function(function)
{
}

void ioReadPacketByFunction::read(ioClientReadContext& client)
{
    if (m_function)
        m_function(client);
    else
        ioPacketType::read(client);
}

ioPacketString::ioPacketString() : ioPacketType("packetFile_string") {}

void ioPacketString::read(ioClientReadContext& client)
{
    const char* text = client.readContext.readCString();
    // Without a reference number nobody could ever own (and free) a copy.
    if (client.readContext.getPacketReference() <= 0)
        return;
    char* copy = nullptr;
    if (text) {
        const size_t len = std::strlen(text);
        copy = static_cast<char*>(std::malloc(len + 1));
        if (copy)
            std::memcpy(copy, text, len + 1);
    }
    // The read frees the copy unless a packet takes it by a use.
    client.readContext.definePacketString(copy);
}

ioPacketEOF::ioPacketEOF() : ioPacketType("packetFile_EOF") {}
void ioPacketEOF::read(ioClientReadContext&) {}
void ioPacketEOF::startEndPacket(ioWriteContext& context) { context.startPacket("packetFile_EOF", nullptr); }

// ---------------------------------------------------------------- ioPacketRegistry

struct ioPacketRegistry::Table {
    std::vector<ioPacketType*> byId;
    std::map<std::string, ioPacketType*> byName;
};

ioPacketRegistry::ioPacketRegistry(bool idsFromFile) : m_table(new Table), m_initialised(false), m_idsFromFile(idsFromFile)
{
}

ioPacketRegistry::~ioPacketRegistry()
{
    // Each type once, whichever tables hold it; with no allocation, so that
    // a registry dropped while memory runs out goes too.
    std::vector<ioPacketType*>& ids = m_table->byId;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    auto& names = m_table->byName;
    for (auto it = names.begin(); it != names.end(); ++it) {
        ioPacketType* t = it->second;
        if (!t || std::binary_search(ids.begin(), ids.end(), t))
            continue;
        for (auto later = std::next(it); later != names.end(); ++later)
            if (later->second == t)
                later->second = nullptr;
        delete t;
    }
    for (ioPacketType* t : ids)
        delete t;
    delete m_table;
}

void ioPacketRegistry::assignId(ioPacketType* type)
{
    if (type->m_id != -1)
        return;
    // Room first: a want of memory leaves the type in neither table.
    m_table->byId.reserve(m_table->byId.size() + 1);
    m_table->byName.emplace(type->getName(), type);
    type->m_id = static_cast<int32_t>(m_table->byId.size());
    m_table->byId.push_back(type);
}

void ioPacketRegistry::supportedType(ioPacketType* type)
{
    if (!type)
        return;
    // The registry owns the type from here on, even when memory runs out:
    // held until the tables have it, and a failing insertion leaves it in
    // neither, so the failure path needs no look-up (which allocates the
    // key of a long name, and memory may stay short).
    std::unique_ptr<ioPacketType> held(type);
    if (m_idsFromFile)
        m_table->byName.emplace(type->getName(), type);
    else
        assignId(type);
    held.release();
}

void ioPacketRegistry::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    supportedType(new ioPacketString());
    supportedType(new ioPacketEOF());
    registerAllTypes();
}

ioPacketType* ioPacketRegistry::lookup(int id) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_table->byId.size())
        return nullptr;
    return m_table->byId[static_cast<size_t>(id)];
}

ioPacketType* ioPacketRegistry::lookup(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_table->byName.find(name);
    return it == m_table->byName.end() ? nullptr : it->second;
}

int ioPacketRegistry::numTypes() const { return static_cast<int>(m_table->byName.size()); }
int ioPacketRegistry::numIds() const { return static_cast<int>(m_table->byId.size()); }

void ioPacketRegistry::writeRegistry(ioBufferedStreamOutput& out, bool withTypes) const
{
    if (withTypes)
        for (size_t i = 0; i < m_table->byId.size(); ++i)
            out.printf("%4d %s\n", static_cast<int>(i), m_table->byId[i]->getName());
    out.writeString("@\n");
}

ioStatus ioPacketRegistry::readRegistry(ioBufferedStreamInput& in)
{
    // A line holds at most 89 characters with its line feed.
    char line[90];
    bool first = true;
    long previous = 0;
    std::set<std::string> seen;
    for (;;) {
        in.readLine(line, sizeof line);
        if (!in.good() || line[0] == '@')
            break;
        const size_t len = std::strlen(line);
        if (len == 0 || line[len - 1] != '\n') {
            ioPacketFileError("ioPacketFile: packet type table line too long or cut off.\n");
            return ioStatusBadData;
        }
        line[len - 1] = 0;
        char* p = line;
        while (*p == ' ')
            ++p;
        char* end = nullptr;
        const long number = std::strtol(p, &end, 10);
        // Type numbers are 32-bit and not negative; the range check also keeps
        // the sequence test below from overflowing.
        if (end == p || *end != ' ' || number < 0 || number > INT32_MAX) {
            ioPacketFileError("ioPacketFile: malformed packet type table line.\n");
            return ioStatusBadData;
        }
        const char* name = end + 1;
        const size_t nameLength = std::strlen(name);
        if (nameLength == 0 || nameLength > static_cast<size_t>(ioMaxTypeNameLength) ||
            std::strpbrk(name, " \t\r") != nullptr) {
            ioPacketFileError("ioPacketFile: bad packet type name in the table.\n");
            return ioStatusBadData;
        }
        if (!first && number != previous + 1) {
            ioPacketFileError("ioPacketFile: packet type table numbers out of sequence (%ld after %ld).\n", number,
                              previous);
            return ioStatusBadData;
        }
        if (!seen.insert(name).second) {
            ioPacketFileError("ioPacketFile: packet type '%s' listed twice in the table.\n", name);
            return ioStatusBadData;
        }
        first = false;
        previous = number;
        ioPacketType* type = lookup(name);
        if (!type) {
            std::unique_ptr<ioPacketType> placeholder(new ioPacketType(name));
            // Keeps the placeholder owned even if it never gets an id.
            m_table->byName.emplace(placeholder->getName(), placeholder.get());
            type = placeholder.release();
        }
        assignId(type);
    }
    return in.good() ? ioStatusGood : ioStatusError;
}

// ---------------------------------------------------------------- simple types

ioReadCallback::~ioReadCallback() = default;

ioGlobalReadCallback::ioGlobalReadCallback(void (*function)()) : m_function(function) {}

void ioGlobalReadCallback::read()
{
    if (m_function)
        m_function();
}

ioSimplePacketType::ioSimplePacketType(const char* name, ioReadCallback* callback)
    : ioPacketType(name), m_callback(callback)
{
}

ioSimplePacketType::~ioSimplePacketType() { delete m_callback; }

void ioSimplePacketType::read(ioClientReadContext&)
{
    if (m_callback)
        m_callback->read();
}

ioSimplePacketRegistry::ioSimplePacketRegistry(bool idsFromFile) : ioPacketRegistry(idsFromFile) {}

void ioSimplePacketRegistry::add(const char* name) { supportedType(new ioSimplePacketType(name, nullptr)); }

void ioSimplePacketRegistry::add(const char* name, void (*function)())
{
    // The callback held until the type owns it: the type's own name may be
    // what memory runs out on.
    std::unique_ptr<ioReadCallback> callback(new ioGlobalReadCallback(function));
    ioSimplePacketType* type = new ioSimplePacketType(name, callback.get());
    callback.release();
    supportedType(type);
}

void ioSimplePacketRegistry::registerAllTypes() { registerTypesSignal.emit(this); }
