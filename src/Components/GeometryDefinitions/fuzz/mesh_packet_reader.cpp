// Feeds arbitrary bytes to the mesh packet readers: compact mesh headers and
// data slices, and topological meshes record by record. Whatever a read
// leaves behind is walked, so an index or link the reader let through is
// caught as an out-of-range access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Base/OS/IOStream.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "Base/Utility/Error.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshPacket.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace {

using krfuzz::MemoryInput;

class Registry : public ioPacketRegistry {
public:
    Registry() : ioPacketRegistry(true) {}
    void registerAllTypes() override { krGeom::packetFile::registerTypes(this, reader); }
    krGeom::packetFile::ReadInterface* reader = nullptr;
};

// Collects every compact mesh built, the topological meshes defined and the
// heap copies that string packets hand to the client.
class Client : public krGeom::packetFile::ReadInterface {
public:
    explicit Client(ioReadContext& c) : ReadInterface(c) {}
    void prePacketRead() override { m_before = definition(); }
    void postPacketRead() override
    {
        if (krGeom::CompactMesh* m = getLastMesh(false)) {
            if (meshes.insert(m).second)
                m->ref();
        }
        ioPacketType* t = readContext.currentType();
        void* p = definition();
        // Only what this very packet defined: a failed packet leaves the
        // number with whatever an earlier one put there.
        if (!t || !p || p == m_before)
            return;
        if (std::strcmp(t->getName(), "packetFile_string") == 0)
            strings.insert(p);
        else if (std::strcmp(t->getName(), "kr.geom.topomesh") == 0)
            topoMeshes.push_back(static_cast<krGeom::TopoMesh*>(p));
    }
    std::set<krGeom::CompactMesh*> meshes;
    std::set<void*> strings;
    std::vector<krGeom::TopoMesh*> topoMeshes;

private:
    void* definition() const
    {
        const int n = readContext.getPacketReference();
        return n > 0 && readContext.isReferenceDefined(n) ? readContext.getReferenceDefinition(n) : nullptr;
    }
    void* m_before = nullptr;
};

void quiet(char*) {}

volatile float g_sink;

void walk(const krGeom::CompactMesh& m)
{
    const float* v = m.getVerticesRaw();
    float sum = 0.0f;
    const int32_t* t = m.getTrianglesRaw();
    for (int32_t i = 0; i < m.getNumTriangles() * 3; ++i)
        sum += v[3 * t[i]];
    const krGeom::MeshSequence* seqs[4] = {&m.getTriStrips(), &m.getTriFans(), &m.getLineStrips(), &m.getPolys()};
    for (const krGeom::MeshSequence* s : seqs) {
        if (s->getLengths().size() == 0)
            continue;
        const int32_t* const* starts = s->getStarts().get();
        for (int32_t p = 0; p < s->getLengths().size(); ++p)
            for (int32_t k = 0; k < s->getLengths()[p]; ++k)
                sum += v[3 * starts[p][k]];
    }
    g_sink = sum;
}

void walk(const krGeom::TopoMesh& m)
{
    if (m.validate())
        __builtin_trap();  // a read mesh is whole or empty
    double sum = 0.0;
    for (krGeom::TopoMeshFace f = m.firstFace(); f; f = f.nextInMesh())
        sum += f.centroid()[0] + f.numVertices();
    for (krGeom::TopoMeshVertex v = m.firstVertex(); v; v = v.nextInMesh())
        sum += v.valence();
    g_sink = static_cast<float>(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ioPacketFileErrorInit(quiet);
    MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    Registry registry;
    ioReadContext* context = ioReadContextAlloc(in, &registry);
    if (context) {
        {
            Client client(*context);
            registry.reader = &client;
            context->readFile(client);
            for (krGeom::CompactMesh* m : client.meshes) {
                walk(*m);
                m->unref();
            }
            for (krGeom::TopoMesh* m : client.topoMeshes)
                walk(*m);
            for (void* s : client.strings)
                std::free(s);
        }
        delete context;
    }
    in.close();
    return 0;
}
