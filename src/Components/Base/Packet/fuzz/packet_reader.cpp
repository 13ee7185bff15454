// Feeds arbitrary bytes to the packet reader: header, type table, packets,
// chunks, sub-packets, references and array parcels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <vector>

#include "Base/OS/IOStream.h"
#include "Base/Packet/LargeArray.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "Base/Utility/Error.h"

namespace {

using krfuzz::MemoryInput;

struct Owner {
    std::vector<double> values;
};

std::set<void*>* g_owned;
// Values the owners of one input may hold together: the owners stand for the
// client's own objects, whose sizes a real reader checks against what it
// expects; without a cap a few hundred owner packets of 100,000 values each
// would make the harness, not the reader, pass the memory limit.
constexpr size_t kOwnedValuesPerInput = 1 << 20;
size_t g_ownedValues;
// A forward reference is filled in when its definition is read, so the
// location must live until the whole file has been read.
std::list<void*>* g_locations;

class ValuesType : public ioPacketType {
public:
    ValuesType() : ioPacketType("values") {}
    void read(ioClientReadContext& client) override
    {
        ioReadContext& r = client.readContext;
        bool b[4];
        int ints[4];
        double d[4];
        r.readBool();
        r.readChar();
        r.readUChar();
        r.readShort();
        r.readUShort();
        r.readInt();
        r.readUInt();
        r.readInt64();
        r.readUInt64();
        r.readFloat();
        r.readDouble();
        r.readCString();
        r.readBoolArray(b, 4);
        r.readIntArray(ints, 4);
        r.readDoubleArray(d, 4);
        g_locations->push_back(nullptr);
        r.readReferenceUsage(&g_locations->back(), 1);
        r.nextChunk();
        if (r.chunkHasData()) {
            r.startSubPacket();
            r.readInt();
            r.nextChunk();
            r.readCString();
            r.endSubPacket();
            r.readReferenceUsage();
        }
        r.nextChunk();
    }
};

class OwnerType : public ioPacketType {
public:
    OwnerType() : ioPacketType("owner") {}
    void read(ioClientReadContext& client) override
    {
        ioReadContext& r = client.readContext;
        int n = r.readInt();
        if (n < 0 || n > 100000 || g_ownedValues + static_cast<size_t>(n) > kOwnedValuesPerInput)
            n = 0;
        g_ownedValues += static_cast<size_t>(n);
        auto* o = new Owner;
        o->values.assign(static_cast<size_t>(n), 0.0);
        g_owned->insert(o);
        r.definePacketReference(o);
    }
};

class ParcelType : public ioPacketType {
public:
    ParcelType() : ioPacketType("parcel") {}
    void read(ioClientReadContext& client) override
    {
        ioReadContext& r = client.readContext;
        void* p = r.readReferenceUsage();
        if (!p || !g_owned->count(p))
            return;
        auto* o = static_cast<Owner*>(p);
        ioReadArrayParcel(r, o->values.data(), static_cast<int>(o->values.size()));
    }
};

class FuzzRegistry : public ioPacketRegistry {
public:
    FuzzRegistry() : ioPacketRegistry(true) {}
    void registerAllTypes() override
    {
        supportedType(new ValuesType);
        supportedType(new OwnerType);
        supportedType(new ParcelType);
    }
};

void quiet(char*) {}

// Collects the heap copies that string packets hand to the client.
class Client : public ioClientReadContext {
public:
    explicit Client(ioReadContext& c) : ioClientReadContext(c) {}
    void postPacketRead() override
    {
        ioPacketType* t = readContext.currentType();
        const int n = readContext.getPacketReference();
        if (t && n > 0 && std::strcmp(t->getName(), "packetFile_string") == 0)
            if (void* p = readContext.getReferenceDefinition(n))
                strings.insert(p);
    }
    std::set<void*> strings;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ioPacketFileErrorInit(quiet);
    std::set<void*> owned;
    g_owned = &owned;
    g_ownedValues = 0;
    std::list<void*> locations;
    g_locations = &locations;
    MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    FuzzRegistry registry;
    ioReadContext* context = ioReadContextAlloc(in, &registry);
    if (context) {
        Client client(*context);
        context->readFile(client);
        for (void* s : client.strings)
            if (!owned.count(s))  // a string packet may name an owner's number
                std::free(s);
        delete context;
    }
    in.close();
    for (void* o : owned)
        delete static_cast<Owner*>(o);
    g_owned = nullptr;
    g_locations = nullptr;
    return 0;
}
