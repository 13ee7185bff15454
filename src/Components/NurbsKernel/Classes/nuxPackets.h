// Kernel objects in packet files: the writer of the ten "kr.nux." packet
// types and the reader that rebuilds the objects and links them again
// through the file's references.
#pragma once

#include <unordered_map>
#include <vector>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/Signal.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "nuxkernel_export.h"

struct nux_spline;
struct NUX_CURVE;
struct nux_surface;
struct nux_tedge;
struct nux_boundary;
struct nux_face;
struct nux_shell;

namespace krNUX {

class nuxCompactSpline;
class nuxCompactSurface;
class NUXShared;

class NUXKERNEL_API WriteInterface : public ioClientWriteContext {
public:
    explicit WriteInterface(ioWriteContext& context);
    WriteInterface(const WriteInterface&) = delete;
    WriteInterface& operator=(const WriteInterface&) = delete;
    ~WriteInterface();

    krRTB::SignalArg<nux_spline*> splineWritten;
    krRTB::SignalArg<nux_surface*> surfaceWritten;
    krRTB::SignalArg<nux_face*> faceWritten;

    void write3DTrimCurves(bool on) { m_write3DTrimCurves = on; }
    void writeTEdgeTwinReferences(bool on) { m_writeTEdgeTwinReferences = on; }
    void writeFaceListReferences(bool on) { m_writeFaceListReferences = on; }
    void writeFaceOwnerReferences(bool on) { m_writeFaceOwnerReferences = on; }

    void writeNUXSpline(nux_spline* spline, bool signal);
    void writeNUXCurve(NUX_CURVE* curve);
    void writeNUXSurface(nux_surface* surface, bool signal);
    void writeNUXTEdge(nux_tedge* edge);
    void writeNUXBoundary(nux_boundary* boundary);
    void writeNUXFace(nux_face* face, bool signalSurface, bool withSurface);
    void writeNUXFaceList(nux_face* face, bool signalSurface, bool withSurface);
    void writeNUXShell(nux_shell* shell);
    void writeNUXCompactSpline(const nuxCompactSpline* spline);
    void writeNUXCompactSurface(const nuxCompactSurface* surface);

private:
    // A trimming edge's curve: a curve, or a spline standing alone.
    void writeEdgeCurve(void* curve);

    bool m_write3DTrimCurves;
    bool m_writeTEdgeTwinReferences;
    bool m_writeFaceListReferences;
    bool m_writeFaceOwnerReferences;
};

NUXKERNEL_API void writePF(NUXShared* shared, WriteInterface& writer);
NUXKERNEL_API void writeCompactSpline(ioWriteContext& context, const nuxCompactSpline& spline);
NUXKERNEL_API void writeCompactSurface(ioWriteContext& context, const nuxCompactSurface& surface);

// Reads the packets back. Everything read is checked against what encloses
// it before it is built: counts against the kernel's read caps and the
// packet's own length, flags against their ranges, and every resolved
// reference against the class its field holds (a reference to anything
// else is cleared and ends the read with the bad-data status).
class NUXKERNEL_API ReadInterface : public ioClientReadContext {
public:
    explicit ReadInterface(ioReadContext& context);
    // A copy would free the objects nobody took a second time.
    ReadInterface(const ReadInterface&) = delete;
    ReadInterface& operator=(const ReadInterface&) = delete;
    ~ReadInterface() override;

    void readNUXSpline();
    void readNUXCurve();
    void readNUXSurface();
    void readNUXCompactSpline();
    void readNUXCompactSurface();
    void readNUXTEdge();
    void readNUXBoundary();
    void readNUXFace();
    void readNUXShell();
    void readNUXShared();

    // The class id of an object this reader made (compact ones included),
    // or -1: what a reference from outside the kernel's packets names.
    int classOf(const void* object) const;
    // The object left the file's keeping; its address may come back.
    void taken(const void* object);
    // The one owner of an object read here, made on first asking: every
    // value referring to the object shares it. An object that shares a part
    // with another owner's object (a face of a held shell, the surface of a
    // held face), whose own links reach one of its parts twice (two faces on
    // one surface), or whose delete would follow a link into another
    // owner's object gets none: the read ends with the bad-data status, as
    // something would be freed twice or written after it was freed.
    kr::Reference<NUXShared> holderOf(void* object);
    // Values are the only takers (compact ones through taken, the rest
    // through holderOf): what none took, a damaged file's leftovers, is
    // freed when the reader goes. Readers that take objects from the
    // context themselves leave it off.
    void freeUntakenAtEnd() { m_freeUntaken = true; }

private:
    struct Pending {
        void** location;
        unsigned classes; // bit per accepted class id
    };
    void resolve(int id, void* location, unsigned classes);
    void made(void* object, int classId);
    // Checks the fields filled since the last call.
    void validate();
    bool unreachable();
    // The objects freeing this one frees with it (itself included), as the
    // kernel's delete follows them; only objects this reader made. ownedOnce
    // tells whether that delete would reach each of them once.
    std::vector<void*> tree(void* object, bool* ownedOnce = nullptr) const;
    bool linksStayInside(void* object, const std::unordered_map<void*, void*>& partOf) const;
    // Whether this reader made object as one of classId.
    bool isMade(const void* object, int classId) const;
    void freeUntaken();
    std::unordered_map<void*, int> m_made;
    // Objects the file's own shared packets hold.
    std::vector<void*> m_packetHeld;
    bool m_freeUntaken = false;
    std::vector<Pending> m_pending;
    std::unordered_map<void*, kr::Reference<NUXShared>> m_holders;
    // Held objects in the order values took them, and the held object
    // whose tree holds each part, as they stood when taken.
    std::vector<void*> m_holderOrder;
    std::unordered_map<void*, void*> m_heldParts;
};

NUXKERNEL_API bool readCompactSpline(ioReadContext& context, nuxCompactSpline& spline);
NUXKERNEL_API bool readCompactSurface(ioReadContext& context, nuxCompactSurface& surface);

// The packet type of one read method of a reader.
template <class Reader>
class ByMethod : public ioPacketType {
public:
    ByMethod(const char* name, Reader* reader, void (Reader::*method)())
        : ioPacketType(name), m_reader(reader), m_method(method)
    {
    }
    void read(ioClientReadContext&) override { (m_reader->*m_method)(); }

private:
    Reader* m_reader;
    void (Reader::*m_method)();
};

// The ten types, "kr.nux.shared" last; the Tolvane form leaves it out.
NUXKERNEL_API void registerPackets(ReadInterface* reader, ioPacketRegistry& registry);
NUXKERNEL_API void registerPacketsTolvane(ReadInterface* reader, ioPacketRegistry& registry);

} // namespace krNUX
