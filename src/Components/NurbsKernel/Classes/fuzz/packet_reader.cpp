// Feeds arbitrary bytes to the reader of kernel-object packets: every
// packet type, references between them and to other packets. Whatever is
// built is taken apart link by link and freed, so a damaged file may leave
// rings of any shape behind without a double free here. The same bytes are
// then read as documents' values take them: a handle on each object, the
// last defined first, and the reader freeing what none took; the kernel's
// own delete then frees each held object, so any part reached twice shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxPackets.h"

namespace {

// The reader pointer is kept by reference because callers build the registry and the context first
// and only then have a ReadInterface to point it at. They set it back to null once the file is
// read, before that ReadInterface ends.
class Registry : public ioPacketRegistry {
public:
    Registry(krNUX::ReadInterface*& r, bool sharedPackets)
        : ioPacketRegistry(true), m_reader(r), m_sharedPackets(sharedPackets)
    {
    }
    void registerAllTypes() override
    {
        // readAsValuesTake asks for the Tolvane registration with false, the main pass for the
        // shared-packet one with true, so the same bytes go through both.
        if (m_sharedPackets)
            krNUX::registerPackets(m_reader, *this);
        else
            krNUX::registerPacketsTolvane(m_reader, *this);
    }

private:
    krNUX::ReadInterface*& m_reader;
    bool m_sharedPackets;
};

// Records what each packet defined.
class Collector : public ioClientReadContext {
public:
    explicit Collector(ioReadContext& c) : ioClientReadContext(c) {}
    void postPacketRead() override
    {
        // A packet counts only if it has a type and a positive reference number that leads to a
        // non-null definition. The set lets a pointer in once, so one defined under two numbers is
        // freed once, under the type name it was first seen with.
        ioPacketType* t = readContext.currentType();
        const int n = readContext.getPacketReference();
        if (!t || n <= 0)
            return;
        void* p = readContext.getReferenceDefinition(n);
        if (p && seen.insert(p).second)
            made.emplace_back(t->getName(), p);
    }
    std::set<void*> seen;
    std::vector<std::pair<std::string, void*>> made;
};

void quiet(char*) {}

// Each linked object has its own entry in the list, so its links are cleared before the kernel's
// delete could follow them. A curve, for example, drops bs0 and bs here, and its splines go when
// their own entries come up.
void release(const std::string& type, void* p)
{
    if (type == "kr.nux.spline") {
        auto* s = static_cast<NUX_SPLINE*>(p);
        s->next = s->prev = nullptr;
        nux_delete(&p);
    } else if (type == "kr.nux.curve") {
        auto* c = static_cast<NUX_CURVE*>(p);
        c->bs0 = c->bs = nullptr;
        c->nbs = 0;
        nux_delete(&p);
    } else if (type == "kr.nux.surface") {
        nux_delete(&p);
    } else if (type == "kr.nux.tEdge") {
        auto* e = static_cast<NUX_TEDGE*>(p);
        e->next = e->prev = e->twin = nullptr;
        e->owner = nullptr;
        e->edge = e->pedge = nullptr;
        nux_delete(&p);
    } else if (type == "kr.nux.boundary") {
        auto* b = static_cast<NUX_BOUNDARY*>(p);
        b->next = b->prev = nullptr;
        b->owner = nullptr;
        b->te0 = nullptr;
        nux_delete(&p);
    } else if (type == "kr.nux.face") {
        auto* f = static_cast<NUX_FACE*>(p);
        f->next = f->prev = nullptr;
        f->owner = nullptr;
        f->srf = nullptr;
        f->ob = nullptr;
        nux_delete(&p);
    } else if (type == "kr.nux.shell") {
        auto* s = static_cast<NUX_SHELL*>(p);
        s->next = s->prev = nullptr;
        s->owner = nullptr;
        s->face0 = nullptr;
        nux_delete(&p);
    } else if (type == "kr.nux.compact_spline") {
        delete static_cast<krNUX::nuxCompactSpline*>(p);
    } else if (type == "kr.nux.compact_surface") {
        delete static_cast<krNUX::nuxCompactSurface*>(p);
    } else if (type == "kr.nux.shared") {
        auto* h = static_cast<krNUX::NUXShared*>(p);
        h->release(); // the held object is freed as its own packet's
        delete h;
    } else if (type == "packetFile_string") {
        std::free(p);
    }
}

// Compact objects read from the file are evaluated, so that damaged knots
// reach the span search and the workspace loads.
void exercise(const std::string& type, void* p)
{
    if (type == "kr.nux.compact_spline") {
        auto* s = static_cast<krNUX::nuxCompactSpline*>(p);
        if (!s->block)
            return;
        // The factors -0.5 and 1.5 lie outside the domain on purpose: on a domain from 2 to 4 they
        // give the parameters 1 and 5. Factors below 0.5 evaluate from above, the others from
        // below.
        double lo, hi;
        s->getDomain(lo, hi);
        // One row each for the point and two derivatives, eight coordinates wide, which is why the
        // loop evaluates nothing of a higher dimension.
        double r[3][8];
        double* rp[3] = {r[0], r[1], r[2]};
        for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5})
            if (s->dim <= 8)
                s->eval_n(lo + f * (hi - lo), f < 0.5, rp, 2);
    } else if (type == "kr.nux.compact_surface") {
        auto* s = static_cast<krNUX::nuxCompactSurface*>(p);
        if (!s->block)
            return;
        double ul, uh, vl, vh;
        s->getUDomain(ul, uh);
        s->getVDomain(vl, vh);
        // Derivatives up to order two in two parameters need 1 + 2 + 3 = 6 rows.
        double r[6][4], N[3];
        double* rp[6] = {r[0], r[1], r[2], r[3], r[4], r[5]};
        for (double f : {0.0, 0.4, 1.0}) {
            // Here v runs against u, while the normal is taken with both running together: on unit
            // domains 0.4 gives the point (0.4, 0.6) and the normal at (0.4, 0.4).
            s->eval_n(ul + f * (uh - ul), vl + (1 - f) * (vh - vl), f > 0.5, true, rp, 2);
            s->evalNormal(ul + f * (uh - ul), vl + f * (vh - vl), N);
        }
    }
}

// Only these kinds get a handle in readAsValuesTake. Strings are not among them and are freed
// there by hand.
bool sharedKind(const std::string& type)
{
    static const std::set<std::string> kinds = {"kr.nux.spline",   "kr.nux.curve", "kr.nux.surface", "kr.nux.tEdge",
                                                "kr.nux.boundary", "kr.nux.face",  "kr.nux.shell"};
    return kinds.count(type) != 0;
}

void readAsValuesTake(const uint8_t* data, size_t size)
{
    krfuzz::MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    krNUX::ReadInterface* reader = nullptr;
    Registry registry(reader, false);
    ioReadContext* context = ioReadContextAlloc(in, &registry);
    if (context) {
        Collector client(*context);
        std::vector<kr::Reference<krNUX::NUXShared>> held;
        {
            // The handles are taken while this reader still lives, since holderOf is asked of it.
            // It ends with the block, before held is cleared, so the objects must outlive their
            // reader through the handles alone.
            krNUX::ReadInterface r(*context);
            r.freeUntakenAtEnd();
            reader = &r;
            context->readFile(client);
            reader = nullptr;
            for (auto m = client.made.rbegin(); m != client.made.rend(); ++m)
                if (sharedKind(m->first))
                    held.push_back(r.holderOf(m->second));
        }
        held.clear();
        for (auto& m : client.made)
            if (m.first == "packetFile_string")
                std::free(m.second);
        delete context;
    }
    in.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The kernel is initialised before either pass creates or deletes an object, and the error
    // printer is replaced so that damaged input does not flood the output.
    nux_init();
    ioPacketFileErrorInit(quiet);
    readAsValuesTake(data, size);
    // The second pass gets its own stream over the same bytes, because the first has already read
    // through its one.
    krfuzz::MemoryInput memory(data, size);
    ioBufferedStreamInput in;
    in.openIOStream(&memory);
    krNUX::ReadInterface* reader = nullptr;
    Registry registry(reader, true);
    ioReadContext* context = ioReadContextAlloc(in, &registry);
    if (context) {
        Collector client(*context);
        {
            krNUX::ReadInterface r(*context);
            reader = &r;
            context->readFile(client);
            reader = nullptr;
        }
        // All objects are evaluated before the first is released, so that none is used after its
        // memory has gone.
        for (auto& m : client.made)
            exercise(m.first, m.second);
        for (auto& m : client.made)
            release(m.first, m.second);
        delete context;
    }
    in.close();
    return 0;
}
