/*
 * Registers value types that carry NURBS kernel objects and 2D polylines through the file's
 * readers and writers. Kernel values need the binary interfaces and do nothing with other ones.
 * Compact splines and surfaces are copied out of the object the packet reader built, which is then
 * deleted; the other kernel kinds are written by their own types but come back through the shared
 * handle type, whose values refer to one common holder. The kernel's packet types must be in the
 * registry before such data is read, which onRegistered sees to. Polylines use plain sub-packets
 * instead and need no kernel.
 */
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/ValueWire.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxPackets.h"

namespace epCommonModel {

namespace {

// Null for a writer that is null or not binary, since dynamic_cast gives null in both cases;
// writeData then returns without writing. The three helpers below follow the same rule.
krNUX::WriteInterface* nuxWriter(epKernel::IPFWriteInterface* writer)
{
    auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
    return binary ? binary->getNUXWriteInterface() : nullptr;
}

ioWriteContext* writePackets(epKernel::IPFWriteInterface* writer)
{
    auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
    return binary ? binary->getPacketContext() : nullptr;
}

ioReadContext* readPackets(epKernel::IPFReadInterface* reader)
{
    auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    return binary ? binary->getPacketContext() : nullptr;
}

krNUX::ReadInterface* nuxReader(epKernel::IPFReadInterface* reader)
{
    auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    return binary ? binary->getNUXReadInterface() : nullptr;
}

// The compact object the value refers to, taken out of the file's
// references: the packet reader made it for this value alone. The packet
// layer keeps no class for a reference, so the kernel reader says what
// the object is before it is taken as one.
template <class T>
void readCompact(epKernel::IPFReadInterface* reader, void* value, int classId, const char* what)
{
    ioReadContext* packets = readPackets(reader);
    krNUX::ReadInterface* nux = nuxReader(reader);
    // All three are needed: the packet context to find the object, the kernel reader to identify
    // it, and the slot to fill. Nothing has been consumed from the file when this returns.
    if (!packets || !nux || !value)
        return;
    void* object = packets->readReferenceUsage();
    // Unlike a shared handle, a compact value has no empty form, so a null reference counts as
    // damaged data.
    if (!object) {
        packets->badData("A %s value refers to no object.\n", what);
        return;
    }
    // The reference comes back as void*, and the cast below checks nothing, so a wrong class must
    // be stopped here.
    if (nux->classOf(object) != classId) {
        packets->badData("A %s value refers to an object of another kind.\n", what);
        return;
    }
    // The value is assigned to, not constructed, so the slot must already hold a live T.
    auto* read = static_cast<T*>(object);
    *static_cast<T*>(value) = *read;
    // The order matters. The packet layer first forgets the reference, so no later one can resolve
    // to the object; the kernel reader then learns that it was taken and will not free it at the
    // end; only then is it deleted.
    packets->undefineReference(object);
    nux->taken(object);
    delete read;
}

const epKernel::ValueType* valueTypeNamed(const krString::ConstantCString& name)
{
    // Null when no type has this name or the name belongs to something other than a value type;
    // the isValueType test is what permits the static_cast.
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(name.asChar());
    return t && t->isValueType() ? static_cast<const epKernel::ValueType*>(t) : nullptr;
}

}  // namespace

NUXObjectType::NUXObjectType(const krString::ConstantCString& name, epKernel::AddIn* addIn) : ValueType(name, addIn)
{
}

// Adds the kernel's packet types to a registry once, although every kernel value type inherits
// this method. The first type to arrive does the work; later ones find the packets present and
// return 0.
int NUXObjectType::onRegistered(epKernel::IPFReadInterface* reader, void* packetRegistry) const
{
    auto* registry = static_cast<ioPacketRegistry*>(packetRegistry);
    if (!registry)
        return 0;
    // Either name is enough to show that the kernel packets are there, so they are not registered
    // a second time.
    if (registry->lookup(names::packetShell.asChar()) || registry->lookup(names::packetCompactSurface.asChar()))
        return 0;
    // The reader may be absent or not binary. The packets are still registered then, with a null
    // kernel reader.
    auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    krNUX::ReadInterface* nux = binary ? binary->getNUXReadInterface() : nullptr;
    // Values take what they read; a damaged file's leftovers go with the reader.
    if (nux)
        nux->freeUntakenAtEnd();
    krNUX::registerPacketsTolvane(nux, *registry);
    return 9;
}

// Held is the C++ type that sits in a value's storage, and size must match it because readData and
// writeData cast the storage to that type. For NUXShared this is the counted handle, not the
// kernel object behind it.
#define CM_NUX_TYPE_BASICS(Class, name, Held)                                           \
    Class::Class(epKernel::AddIn* addIn) : NUXObjectType(krString::intern(name), addIn) {} \
    int Class::size() const { return static_cast<int>(sizeof(Held)); }

CM_NUX_TYPE_BASICS(NUXCompactSplineType, "NUXCompactSpline", krNUX::nuxCompactSpline)
CM_NUX_TYPE_BASICS(NUXCompactSurfaceType, "NUXCompactSurface", krNUX::nuxCompactSurface)
CM_NUX_TYPE_BASICS(NUXSplineType, "NUXSpline", nux_spline)
CM_NUX_TYPE_BASICS(NUXCurveType, "NUXCurve", NUX_CURVE)
CM_NUX_TYPE_BASICS(NUXTEdgeType, "NUXTEdge", nux_tedge)
CM_NUX_TYPE_BASICS(NUXBoundaryType, "NUXBoundary", nux_boundary)
CM_NUX_TYPE_BASICS(NUXSurfaceType, "NUXSurface", nux_surface)
CM_NUX_TYPE_BASICS(NUXFaceType, "NUXFace", nux_face)
CM_NUX_TYPE_BASICS(NUXShellType, "NUXShell", nux_shell)
CM_NUX_TYPE_BASICS(NUXSharedType, "NUXShared", kr::Reference<krNUX::NUXShared>)
#undef CM_NUX_TYPE_BASICS

// Kernel objects are const for their owners but the writer takes them as
// its own arguments.
#define CM_NUX_WRITE(Class, Held, call)                                                       \
    void Class::writeData(epKernel::IPFWriteInterface* writer, const void* value) const      \
    {                                                                                         \
        krNUX::WriteInterface* w = value ? nuxWriter(writer) : nullptr;                       \
        if (!w)                                                                               \
            return;                                                                           \
        Held* object = const_cast<Held*>(static_cast<const Held*>(value));                    \
        call;                                                                                 \
    }

CM_NUX_WRITE(NUXCompactSplineType, krNUX::nuxCompactSpline, w->writeNUXCompactSpline(object))
CM_NUX_WRITE(NUXCompactSurfaceType, krNUX::nuxCompactSurface, w->writeNUXCompactSurface(object))
CM_NUX_WRITE(NUXSplineType, nux_spline, w->writeNUXSpline(object, false))
CM_NUX_WRITE(NUXCurveType, NUX_CURVE, w->writeNUXCurve(object))
CM_NUX_WRITE(NUXTEdgeType, nux_tedge, w->writeNUXTEdge(object))
CM_NUX_WRITE(NUXBoundaryType, nux_boundary, w->writeNUXBoundary(object))
CM_NUX_WRITE(NUXSurfaceType, nux_surface, w->writeNUXSurface(object, false))
CM_NUX_WRITE(NUXFaceType, nux_face, w->writeNUXFace(object, false, true))
CM_NUX_WRITE(NUXShellType, nux_shell, w->writeNUXShell(object))
#undef CM_NUX_WRITE

void NUXCompactSplineType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    // The class id and the template argument must name the same kernel class: the id is the only
    // check before the object is cast to that type.
    readCompact<krNUX::nuxCompactSpline>(reader, value, NUX_COMPACT_SPLINE_ID, "compact spline");
}

void NUXCompactSurfaceType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    readCompact<krNUX::nuxCompactSurface>(reader, value, NUX_COMPACT_SURFACE_ID, "compact surface");
}

// Written only; their objects come back through shared handles.
#define CM_NUX_NO_READ(Class) \
    void Class::readData(epKernel::IPFReadInterface*, void*) const {}
CM_NUX_NO_READ(NUXSplineType)
CM_NUX_NO_READ(NUXCurveType)
CM_NUX_NO_READ(NUXTEdgeType)
CM_NUX_NO_READ(NUXBoundaryType)
CM_NUX_NO_READ(NUXSurfaceType)
CM_NUX_NO_READ(NUXFaceType)
CM_NUX_NO_READ(NUXShellType)
#undef CM_NUX_NO_READ

namespace {

// The kinds a shared object is tried as, in order.
struct SharedKind {
    // A member test paired with the address of a type name. Holding the address rather than a copy
    // lets the table be filled without the name having been constructed yet.
    bool (krNUX::NUXShared::*test)() const;
    const krString::ConstantCString* typeName;
};

// The first test that answers true decides the type, so order matters for an object that would
// pass several. The same seven kinds appear in the switch of NUXSharedType::readData, and a new
// kind needs an entry in both, or it is written but refused on reading.
const SharedKind kSharedKinds[] = {
    {&krNUX::NUXShared::isShell, &names::kindShell},       {&krNUX::NUXShared::isFace, &names::kindFace},
    {&krNUX::NUXShared::isSurface, &names::kindSurface},   {&krNUX::NUXShared::isBoundary, &names::kindBoundary},
    {&krNUX::NUXShared::isTEdge, &names::kindTEdge},       {&krNUX::NUXShared::isCurve, &names::kindCurve},
    {&krNUX::NUXShared::isSpline, &names::kindSpline},
};

}  // namespace

void NUXSharedType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    ioWriteContext* packets = writePackets(writer);
    if (!packets || !value)
        return;
    const auto& handle = *static_cast<const kr::Reference<krNUX::NUXShared>*>(value);
    // Both levels can be empty: the handle may hold nothing, and the holder may have no kernel
    // object.
    if (!handle.isNull() && handle->get()) {
        for (const SharedKind& kind : kSharedKinds) {
            if (!(handle.get()->*kind.test)())
                continue;
            // A kind whose type is not registered cannot have its object written, so the loop is
            // left and the null reference below stands in for it.
            const epKernel::ValueType* t = valueTypeNamed(*kind.typeName);
            if (!t)
                break;
            // The object goes out before the reference to it, so the reader has built it by the
            // time it meets the reference. For a face, isShell fails, isFace succeeds, the face
            // type writes the object and its reference follows.
            t->writeData(writer, handle->get());
            packets->writeReference(handle->get(), false);
            return;
        }
    }
    // The reader always reads a reference: an empty or unknown value is a
    // null one.
    packets->writeReference(0, false);
}

// Values referring to one object share its one owner; a reference to
// anything but a kernel object of a shared kind ends the read.
void NUXSharedType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    ioReadContext* packets = readPackets(reader);
    krNUX::ReadInterface* nux = nuxReader(reader);
    if (!packets || !nux || !value)
        return;
    void* object = packets->readReferenceUsage();
    // A null reference is the writer's form of an empty handle, so it is no error; the value keeps
    // what it held before.
    if (!object)
        return;
    // Only the class id tells what the pointer is. A compact spline or surface falls to the
    // default, as those belong to readCompact and have no shared holder.
    switch (nux->classOf(object)) {
    case NUX_SPLINE_ID:
    case NUX_CURVE_ID:
    case NUX_SURFACE_ID:
    case NUX_TEDGE_ID:
    case NUX_BOUNDARY_ID:
    case NUX_FACE_ID:
    case NUX_SHELL_ID:
        *static_cast<kr::Reference<krNUX::NUXShared>*>(value) = nux->holderOf(object);
        return;
    default:
        packets->badData("A shared kernel value refers to no kernel object.\n");
    }
}

// ---- 2D polylines -----------------------------------------------------------------------

Polyline2dType::Polyline2dType(epKernel::AddIn* addIn) : ValueType(names::polyline2dValueType, addIn) {}

int Polyline2dType::size() const
{
    return static_cast<int>(sizeof(krGeom::Polyline2d));
}

// Writes one sub-packet with the vertex count followed by a point and its parameter for each
// vertex. Three vertices give the integer 3 and then three pairs; readData relies on exactly this
// order.
void Polyline2dType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    if (!writer || !value)
        return;
    const auto& line = *static_cast<const krGeom::Polyline2d*>(value);
    const int n = line.getNumVertices();
    writer->startSubPacket();
    writer->writeInt(n);
    for (int i = 0; i < n; ++i) {
        const krGeom::Polyline2d::vertex2d& v = line.getVertex(i);
        cmWriteValue(writer, "LPoint2", v.point);
        cmWriteValue(writer, "Double", v.t);
    }
    writer->endSubPacket();
}

// The count is checked against the sub-packet vertex by vertex, so a count
// that the data does not back ends the read instead of growing the lists.
void Polyline2dType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    // If the sub-packet does not open, the polyline is left untouched and there is nothing to
    // close.
    if (!reader || !value || !reader->openSubPacket())
        return;
    ioReadContext* packets = readPackets(reader);
    // Starting from zero gives an empty polyline if the read leaves n alone; a negative count also
    // skips the loop.
    int32_t n = 0;
    reader->readInt(n);
    kr::vector<krLinear::Point2> points;
    kr::vector<double> params;
    for (int32_t i = 0; i < n; ++i) {
        // With a count of 5 and data for two vertices, this stops at i = 2 and the message names 5
        // and 2. Without a binary reader there is no packet context, and the good() test below has
        // to end the loop.
        if (packets && !packets->subPacketHasData()) {
            packets->badData("A polyline of %d vertices holds only %d.\n", n, i);
            break;
        }
        krLinear::Point2 p(0.0, 0.0);
        double t = 0.0;
        cmReadValue(reader, "LPoint2", p);
        cmReadValue(reader, "Double", t);
        // Tested before the vertex is added, so a half-read one is dropped and both lists keep the
        // same length.
        if (!reader->good() || (packets && !packets->good()))
            break;
        points.push_back(p);
        params.push_back(t);
    }
    // Each way out of the loop is a break or its normal end, so the sub-packet opened above is
    // closed here in every case. The polyline then takes the vertices that were read whole.
    reader->closeSubPacket();
    static_cast<krGeom::Polyline2d*>(value)->initialize(points, params);
}

bool Polyline2dType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new Polyline2dType(addIn)));
}

bool registerNUXValueTypes(epKernel::AddIn* addIn)
{
    epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
    // The references own the new types from the start, so one that the registry refuses is
    // released when the array goes.
    const kr::Reference<epKernel::Type> made[] = {
        kr::Reference<epKernel::Type>(new NUXCompactSplineType(addIn)),
        kr::Reference<epKernel::Type>(new NUXCompactSurfaceType(addIn)),
        kr::Reference<epKernel::Type>(new NUXSplineType(addIn)),
        kr::Reference<epKernel::Type>(new NUXCurveType(addIn)),
        kr::Reference<epKernel::Type>(new NUXTEdgeType(addIn)),
        kr::Reference<epKernel::Type>(new NUXBoundaryType(addIn)),
        kr::Reference<epKernel::Type>(new NUXSurfaceType(addIn)),
        kr::Reference<epKernel::Type>(new NUXFaceType(addIn)),
        kr::Reference<epKernel::Type>(new NUXShellType(addIn)),
        kr::Reference<epKernel::Type>(new NUXSharedType(addIn)),
    };
    bool all = true;
    // The call stands to the left of && so that it runs even after a failure. With the operands
    // reversed, one refused type would keep the rest from being registered.
    for (const auto& t : made)
        all = registry->registerType(t) && all;
    return all;
}

}  // namespace epCommonModel
