// The geometry value types: kernel objects as packets that members refer
// to, and 2D polylines in place, through native documents and through
// damaged packets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxPackets.h"

// A compiler without __has_feature cannot parse it even behind defined().
#if defined(__SANITIZE_ADDRESS__)
#define CM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set for either way a compiler announces the address sanitizer. The leak checks call into the
// sanitizer's runtime, so they are compiled only when this is defined.
#define CM_LEAK_CHECK 1
#endif
#endif
#ifdef CM_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

using namespace epCommonModel;
using namespace cmtest;

namespace {

// Gives null for an unknown name and for a type that is not a value type, which keeps the cast
// valid. The add-in is obtained first, since the lookup finds only registered types.
const epKernel::ValueType* geomValueType(const char* name)
{
    cmAddIn();
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(name);
    return t && t->isValueType() ? static_cast<const epKernel::ValueType*>(t) : nullptr;
}

// An entity with one member of each kind of geometry value.
class GeomHolder : public epKernel::Entity {
public:
    GeomHolder() = default;
    explicit GeomHolder(epKernel::IPFContext& c) : Entity(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int)
    {
        return kr::Reference<epKernel::Entity>(new GeomHolder());
    }
    // Builds and registers the type on the first call and returns the same one afterwards. The
    // static initializer runs once, so repeated calls cannot register the name twice.
    static epKernel::EntityType* type()
    {
        static epKernel::EntityType* t = [] {
            // Static because the type is given its address and uses it to create holders when a
            // document is read, long after this function has returned.
            static epKernel::Creator<GeomHolder> creator;
            kr::Reference<epKernel::EntityType> made =
                epKernel::EntityType::create("cmtest.GeomHolder", cmAddIn(), "Entity", &creator);
            // The registry gets a reference of its own; the local one ends with the lambda, while
            // the raw pointer returned from it is kept for good.
            epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
            kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
                1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, made.get(), true);
            // Persistent puts the members in the file, which is what the round trips test;
            // transacted makes them part of undo.
            const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            // The three members are described by offset, name and value type. Handle and polyline
            // follow the spline, so a value read with the wrong length shows up in the members
            // after it. The offsets are taken from the class itself, so reordering the fields
            // needs no change here.
            r1->addExplicitMemDesc("m_spline", "NUXCompactSpline", offsetof(GeomHolder, spline), -1, flags);
            r1->addExplicitMemDesc("m_shared", "NUXShared", offsetof(GeomHolder, shared), -1, flags);
            r1->addExplicitMemDesc("m_line", "krGeom::Polyline2d", offsetof(GeomHolder, line), -1, flags);
#pragma GCC diagnostic pop
            return made.get();
        }();
        return t;
    }
    const epKernel::EntityType& getType() const override { return *type(); }

    krNUX::nuxCompactSpline spline;
    kr::Reference<krNUX::NUXShared> shared;
    krGeom::Polyline2d line;
};

// A single quadratic span: degree 2, three control points and the knots 0, 0, 0, 1, 1, 1. Values
// such as 0.1 and 0.7 have no exact binary form, so a text file that rounds them is caught by the
// bitwise comparison.
krNUX::nuxCompactSpline quadratic()
{
    krNUX::nuxCompactSpline s(1, 2, 0, 3, false);
    const double knots[] = {0, 0, 0, 1, 1, 1};
    // Knot indices start at -2, one less than the degree of 2 would suggest from zero, so i + 2
    // maps -2..3 onto the array's 0..5.
    for (int i = -2; i <= 3; ++i)
        s.knot(i) = knots[i + 2];
    const double cvs[] = {0, 0, 0, 1, 2, 0, 3, 0.1, 0.7};
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = cvs[j * 3 + q];
    // Called after the knots and control points are written directly, so that nothing derived from
    // older values is kept.
    s.modified();
    return s;
}

// Builds a face on a bilinear patch over the unit square, with its boundary; the corner (1, 1) is
// raised to z = 0.5. The caller owns the result and must hand it to an owner such as NUXShared or
// free it with nux_delete.
nux_face* unitFace()
{
    NUX_SURFACE* s = nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double* P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.5 * i * j;
    });
    return nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1));
}

// Compares representation, not value: 0.0 and -0.0 differ here although == calls them equal, and a
// NaN matches its own bit pattern.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Saves a holder filled by `fill` (ASCII when asked) and gives back the one
// read.
struct HolderRoundTrip {
    // Declared before the opened document, so it is destroyed after it: the document goes before
    // the folder its file lies in.
    TempFolder dir;
    Opened opened;
    // Points into the opened document and is valid only as long as this object. It stays null when
    // run() stops early.
    GeomHolder* back = nullptr;
    // An ASSERT in here leaves only this function and not the test, so each caller must check back
    // before using it.
    void run(bool ascii, const std::function<void(GeomHolder&)>& fill)
    {
        const std::string path = dir.path + (ascii ? "/a.ils" : "/b.ils");
        uint64_t groupId = 0, id = 0;
        {
            // The writing document lives only in this block. It is gone before the file is opened,
            // so what comes back can only stem from the file.
            CMDoc d(true);
            kr::Reference<GeomHolder> h(new GeomHolder());
            GeomHolder::type();
            fill(*h);
            h->setGroupOwns(true);
            d.group->addEntity(kr::Reference<epKernel::Entity>(h.get()), true);
            // The ids are noted now because they are the only way to find the group and the holder
            // again in the loaded document.
            groupId = d.group->getId();
            id = h->getId();
            if (ascii)
                ::setenv("ID_EPPF_ASCII", "1", 1);
            // The result is kept and tested only after the environment variable is cleared;
            // asserting at once would leave a failed ASCII save's setting on for later tests.
            const bool saved = saveAs(d, path);
            ::unsetenv("ID_EPPF_ASCII");
            ASSERT_TRUE(saved);
        }
        opened = open(path);
        ASSERT_FALSE(opened.doc.isNull());
        epDC::DCGroup* g = loadedGraph(opened.doc.get(), groupId);
        ASSERT_NE(g, nullptr);
        // The cast also checks the type: an entity with the right id that did not come back as a
        // holder gives null.
        back = dynamic_cast<GeomHolder*>(g->getEntity(epKernel::EntityKey(id)));
        ASSERT_NE(back, nullptr);
    }
};

}  // namespace

// onRegistered returns the number of packet readers it added: nine into an empty registry, none
// into one that already holds any of the names tried here.
TEST(NUXObjectType, RegistersTheNinePacketReadersOnlyIntoARegistryWithoutThem)
{
    const epKernel::ValueType* t = geomValueType("NUXCompactSpline");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isPacketValue());
    EXPECT_FALSE(t->isGenericValue());
    // A registry of the test's own, so that the counts do not depend on what other code has
    // registered.
    ioSimplePacketRegistry empty(false);
    EXPECT_EQ(t->onRegistered(nullptr, &empty), 9);
    for (const char* name : {"kr.nux.spline", "kr.nux.curve", "kr.nux.surface", "kr.nux.compact_surface",
                             "kr.nux.compact_spline", "kr.nux.tEdge", "kr.nux.boundary", "kr.nux.face",
                             "kr.nux.shell"})
        EXPECT_NE(empty.lookup(name), nullptr) << name;
    // The shared handle is a value that refers to other packets and has no packet kind of its own.
    EXPECT_EQ(empty.lookup("kr.nux.shared"), nullptr);
    EXPECT_EQ(empty.numTypes(), 9);
    // Another kernel type finds them present.
    EXPECT_EQ(geomValueType("NUXShell")->onRegistered(nullptr, &empty), 0);
    EXPECT_EQ(empty.numTypes(), 9);

    ioSimplePacketRegistry withShell(false);
    withShell.add("kr.nux.shell");
    // One name found is enough to skip the whole set: the count stays at 1 and the other eight are
    // not filled in.
    EXPECT_EQ(t->onRegistered(nullptr, &withShell), 0);
    EXPECT_EQ(withShell.numTypes(), 1);
    // The registry keeps the first type of a name.
    EXPECT_FALSE(Polyline2dType::registerType(cmAddIn()));
    // The types were registered when the add-in was obtained, so both calls report that they added
    // nothing.
    EXPECT_FALSE(registerNUXValueTypes(cmAddIn()));
    ioSimplePacketRegistry withSurface(false);
    withSurface.add("kr.nux.compact_surface");
    EXPECT_EQ(t->onRegistered(nullptr, &withSurface), 0);
}

// Each test runs twice; the parameter is true for an ASCII file and false for a binary one.
class GeometryValueFiles : public ::testing::TestWithParam<bool> {
protected:
    // The kernel must be initialized before a test builds faces or shells.
    void SetUp() override { nux_init(); }
};

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, GeometryValueFiles, ::testing::Bool());

// All three members are set at once, and the numbers are compared bit for bit, so a loss of digits
// in the text form counts as a failure.
TEST_P(GeometryValueFiles, CompactSplineFaceAndPolylineComeBackExactly)
{
    HolderRoundTrip rt;
    // The parameter 2/3 and the coordinate 0.1 below have no finite binary form, which makes them
    // good probes for rounding.
    const double ts[] = {0.0, 1.0, 2.0 / 3.0};
    rt.run(GetParam(), [&](GeomHolder& h) {
        h.spline = quadratic();
        h.shared = kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(unitFace()));
        const krLinear::Point2 pts[] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.1}};
        h.line.initialize(3, pts, ts);
    });
    ASSERT_NE(rt.back, nullptr);
    // Built afresh, because the holder that was saved is gone with its document.
    const krNUX::nuxCompactSpline want = quadratic();
    const krNUX::nuxCompactSpline& got = rt.back->spline;
    ASSERT_EQ(got.getNumCVs(), want.getNumCVs());
    EXPECT_EQ(got.degree, 2);
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 3; ++q)
            EXPECT_TRUE(sameBits(got.CV(j)[q], want.CV(j)[q])) << j << " " << q;
    ASSERT_FALSE(rt.back->shared.isNull());
    EXPECT_TRUE(rt.back->shared->isFace());
    const krGeom::Polyline2d& line = rt.back->line;
    ASSERT_EQ(line.getNumVertices(), 3);
    const krLinear::Point2 pts[] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameBits(line.getVertex(i).point[0], pts[i][0]));
        EXPECT_TRUE(sameBits(line.getVertex(i).point[1], pts[i][1]));
        EXPECT_TRUE(sameBits(line.getVertex(i).t, ts[i]));
    }
}

TEST_P(GeometryValueFiles, AShellHandleComesBackAsAShell)
{
    HolderRoundTrip rt;
    rt.run(GetParam(), [&](GeomHolder& h) {
        // The shell is built around the face and owns it; the handle then owns the shell, so
        // nothing is freed by hand here.
        nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, unitFace());
        h.shared = kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(shell));
    });
    ASSERT_NE(rt.back, nullptr);
    ASSERT_FALSE(rt.back->shared.isNull());
    EXPECT_TRUE(rt.back->shared->isShell());
    // The polyline was never filled, so it must come back empty and not with vertices taken from
    // neighbouring data.
    EXPECT_EQ(rt.back->line.getNumVertices(), 0);
}

// An empty handle is a null reference, so the member after it reads right.
TEST_P(GeometryValueFiles, EmptyHandlesAndPolylinesKeepTheReaderInStep)
{
    HolderRoundTrip rt;
    // The handle between spline and polyline is left empty on purpose. If the reader took too much
    // or too little for it, the vertex (5, 6) with t = 0.25 would come out wrong.
    rt.run(GetParam(), [&](GeomHolder& h) {
        h.spline = quadratic();
        const krLinear::Point2 pts[] = {{5.0, 6.0}};
        const double ts[] = {0.25};
        h.line.initialize(1, pts, ts);
    });
    ASSERT_NE(rt.back, nullptr);
    EXPECT_TRUE(rt.back->shared.isNull());
    ASSERT_EQ(rt.back->line.getNumVertices(), 1);
    EXPECT_EQ(rt.back->line.getVertex(0).point, krLinear::Point2(5.0, 6.0));
    EXPECT_EQ(rt.back->line.getVertex(0).t, 0.25);

    // The extreme case: none of the members is set, so the file holds only empty values.
    HolderRoundTrip none;
    none.run(GetParam(), [](GeomHolder&) {});
    ASSERT_NE(none.back, nullptr);
    EXPECT_EQ(none.back->line.getNumVertices(), 0);
}

namespace {

// Set by probe() only while readFile() runs and null otherwise. The packet types reach the typed
// reader through it, so probes cannot be nested or run in parallel.
epKernel::PFBinReadInterface* probeReader = nullptr;

// A kernel packet of a probe file, read by the kernel reader of the
// document's typed reader.
class KernelPacket : public ioPacketType {
public:
    // Binds a packet name to the kernel reader's method for it, so one class serves all nine
    // kinds.
    KernelPacket(const char* name, void (krNUX::ReadInterface::*method)()) : ioPacketType(name), m_method(method) {}
    void read(ioClientReadContext& client) override
    {
        // While a probe is being read, the packet goes to the typed reader's own kernel reader, so
        // the objects made here are those that the probe's references find. Otherwise the base
        // class deals with the packet.
        if (probeReader)
            (probeReader->getNUXReadInterface()->*m_method)();
        else
            ioPacketType::read(client);
    }

private:
    void (krNUX::ReadInterface::*m_method)();
};

// One packet of a type of its own, read by hand through the document's
// typed reader, after the kernel packets it may refer to.
class ProbeRegistry : public ioPacketRegistry {
public:
    // The function given here is the body of the probe packet. It is stored by value, but what it
    // captures by reference must outlive the read.
    explicit ProbeRegistry(std::function<void()> read) : ioPacketRegistry(false), m_read(std::move(read)) {}
    void registerAllTypes() override
    {
        using R = krNUX::ReadInterface;
        supportedType(new KernelPacket("kr.nux.spline", &R::readNUXSpline));
        supportedType(new KernelPacket("kr.nux.curve", &R::readNUXCurve));
        supportedType(new KernelPacket("kr.nux.surface", &R::readNUXSurface));
        supportedType(new KernelPacket("kr.nux.compact_surface", &R::readNUXCompactSurface));
        supportedType(new KernelPacket("kr.nux.compact_spline", &R::readNUXCompactSpline));
        supportedType(new KernelPacket("kr.nux.tEdge", &R::readNUXTEdge));
        supportedType(new KernelPacket("kr.nux.boundary", &R::readNUXBoundary));
        supportedType(new KernelPacket("kr.nux.face", &R::readNUXFace));
        supportedType(new KernelPacket("kr.nux.shell", &R::readNUXShell));
        // run() is called once for each packet named "probe", so a file with several of them calls
        // the same function several times.
        supportedType(new ioPacketReadByOperation<ProbeRegistry>("probe", this, &ProbeRegistry::run));
    }
    void run() { m_read(); }

private:
    std::function<void()> m_read;
};

// The status of reading the probe packet written by `body` with `read`;
// `kernel` writes the packets before it.
ioStatus probe(const std::function<void(ioWriteContext&)>& body,
               const std::function<void(epKernel::PFBinReadInterface&)>& read,
               const std::function<void(krNUX::WriteInterface&)>& kernel = {})
{
    TempFolder dir;
    const std::string path = dir.path + "/probe.pf";
    {
        // The writing side needs the registry only for the packet types; its read function is
        // empty because nothing is read in this block.
        ProbeRegistry registry([] {});
        ioBufferedStreamOutput out;
        out.openFile(krString::IString(path.c_str(), krString::UTF8Encoding));
        ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
        c->startFile();
        // Kernel packets come first, so that the objects are already read when the probe packet
        // refers to them. A caller may also write further probe packets of its own here.
        if (kernel) {
            krNUX::WriteInterface w(*c);
            kernel(w);
        }
        c->startPacket("probe", nullptr);
        body(*c);
        c->endPacket();
        c->endFile();
        // The context is deleted before its stream is closed, and both are finished before the
        // file is opened for reading.
        delete c;
        out.close();
    }
    // Looks up probeReader when the packet arrives and not now, as the reader is created only
    // further down.
    ProbeRegistry registry([&] { read(*probeReader); });
    ioBufferedStreamInput in;
    in.openFile(krString::IString(path.c_str(), krString::UTF8Encoding));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    // Without a context there is no status to ask for, so a general error is returned, which none
    // of the expected results equals.
    if (!c)
        return ioStatusError;
    kr::Reference<epKernel::PFBinReadInterface> owned = epKernel::PFBinReadInterface::create(
        c, krString::intern_dynamic(krString::IString(u"GroupDetail")), nullptr);
    probeReader = owned.get();
    owned->readFile();
    probeReader = nullptr;
    // Fetched while the reader still lives. The reader goes when this function returns, so the
    // clean-up it does at its end is over by the time the caller looks at its handles and counts.
    const ioStatus status = c->getStatus();
    in.close();
    return status;
}

}  // namespace

// Covers a missing object and a count that is too large, then the same polyline layout with the
// right count as the control, so the refusal is known to come from the count.
TEST(GeometryValueTypes, ValuesThatTheFileDoesNotBackEndTheRead)
{
    cmAddIn();
    // A compact spline value whose reference names no object.
    const epKernel::ValueType* spline = geomValueType("NUXCompactSpline");
    // Filled beforehand, so the check for three control points below shows that a refused read
    // leaves the target as it was.
    krNUX::nuxCompactSpline into = quadratic();
    // A null reference is an error for a compact spline, which has no empty form to stand for it;
    // for a shared handle it is a valid empty value.
    EXPECT_EQ(probe([](ioWriteContext& c) { c.writeReference(0, false); },
                    [&](epKernel::PFBinReadInterface& r) { spline->readData(&r, &into); }),
              ioStatusBadData);
    EXPECT_EQ(into.getNumCVs(), 3);

    // A polyline that claims more vertices than its sub-packet holds.
    const epKernel::ValueType* polyline = geomValueType("krGeom::Polyline2d");
    krGeom::Polyline2d line;
    EXPECT_EQ(probe(
                  [](ioWriteContext& c) {
                      c.startSubPacket();
                      // Claims 2^28 vertices, while the three doubles that follow make up just
                      // one. At three doubles each the claim would take 6 GiB, so the count must
                      // not be trusted for an allocation.
                      c.writeInt(1 << 28);
                      for (double v : {1.0, 2.0, 0.5})
                          c.writeDouble(v);
                      c.endSubPacket();
                  },
                  [&](epKernel::PFBinReadInterface& r) { polyline->readData(&r, &line); }),
              ioStatusBadData);
    // At most the one vertex that the data really holds may have been read.
    EXPECT_LE(line.getNumVertices(), 1);

    // The same layout with the right count reads.
    EXPECT_EQ(probe(
                  [](ioWriteContext& c) {
                      c.startSubPacket();
                      c.writeInt(1);
                      for (double v : {1.0, 2.0, 0.5})
                          c.writeDouble(v);
                      c.endSubPacket();
                  },
                  [&](epKernel::PFBinReadInterface& r) { polyline->readData(&r, &line); }),
              ioStatusGood);
    ASSERT_EQ(line.getNumVertices(), 1);
    // The layout is a count and then x, y and t for each vertex: 1.0 and 2.0 form the point, and
    // 0.5 is its parameter.
    EXPECT_EQ(line.getVertex(0).point, krLinear::Point2(1.0, 2.0));
}

namespace {

// The kernel objects a probe file may hold, each written alone so that
// every packet read is owned by a value in the end.
struct KernelObjects {
    // The spline and the surface are members that clean up after themselves, while face and shell
    // are raw kernel objects that the destructor frees. The shell is built on a face of its own,
    // not on the one beside it, so the two can be deleted separately.
    krNUX::nuxCompactSpline spline = quadratic();
    krNUX::nuxCompactSurface surface;
    nux_face* face = unitFace();
    nux_shell* shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, unitFace());
    KernelObjects()
    {
        // A bilinear patch: degree 1 and two control points each way, which is why the type check
        // later expects getNumUCVs() to be 2.
        surface.initialize(1, 1, 1, 1, 0, 0, 3, false);
        const double knots[] = {0, 0, 1, 1};
        // Knot indices start at -1 here, so i + 1 maps -1..2 onto the four values; both directions
        // use the same knots.
        for (int i = -1; i <= 2; ++i) {
            surface.knotU(i) = knots[i + 1];
            surface.knotV(i) = knots[i + 1];
        }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                surface.CV(i, j)[0] = i;
                surface.CV(i, j)[1] = j;
                surface.CV(i, j)[2] = 0.25 * i * j;
            }
        surface.modified();
    }
    ~KernelObjects()
    {
        // The packets read back are separate objects, so freeing these does not touch what a
        // handle holds.
        nux_delete(&face);
        nux_delete(&shell);
    }
    enum Kind { Spline, Surface, Face, Shell };
    // The address serves as the object's name in the file. It must be the same pointer that
    // write() passes to the writer, or the reference would name nothing.
    void* object(Kind k)
    {
        switch (k) {
        case Spline: return &spline;
        case Surface: return &surface;
        case Face: return face;
        case Shell: return shell;
        }
        return nullptr;
    }
    // The kind must match the one given to object(); a reference to a kind that was never written
    // finds no packet.
    void write(krNUX::WriteInterface& w, Kind k)
    {
        switch (k) {
        case Spline: w.writeNUXCompactSpline(&spline); break;
        case Surface: w.writeNUXCompactSurface(&surface); break;
        case Face: w.writeNUXFace(face, false, true); break;
        case Shell: w.writeNUXShell(shell); break;
        }
    }
};

}  // namespace

// The packet layer keeps no class for a reference: a compact value that
// names an object of another kind must not be taken as its own, and the
// object stays whole for the value of its own kind.
TEST(GeometryValueTypes, ACompactValueNamingAnotherKindEndsTheRead)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* spline = geomValueType("NUXCompactSpline");
    const epKernel::ValueType* surface = geomValueType("NUXCompactSurface");
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    struct Case {
        const char* what;
        const epKernel::ValueType* type;
        KernelObjects::Kind target;
    };
    // Each case pairs the type that reads first with the kind of object that is really in the
    // file; no pair matches.
    const Case cases[] = {
        {"surface as spline", spline, KernelObjects::Surface},
        {"face as spline", spline, KernelObjects::Face},
        {"shell as spline", spline, KernelObjects::Shell},
        {"spline as surface", surface, KernelObjects::Spline},
        {"shell as surface", surface, KernelObjects::Shell},
    };
    for (const Case& c : cases) {
        KernelObjects objects;
        krNUX::nuxCompactSpline intoSpline;
        krNUX::nuxCompactSurface intoSurface;
        // Picks a target of the reading type's own class, since readData takes an untyped pointer
        // and could not notice a wrong one.
        void* into = c.type == spline ? static_cast<void*>(&intoSpline) : static_cast<void*>(&intoSurface);
        // The second reference is read by the value of the object's kind.
        krNUX::nuxCompactSpline ownSpline;
        krNUX::nuxCompactSurface ownSurface;
        kr::Reference<krNUX::NUXShared> ownHandle;
        EXPECT_EQ(probe(
                      [&](ioWriteContext& w) {
                          // The same object is named twice: the first reference goes to the wrong
                          // type, the second to the right one.
                          w.writeReference(objects.object(c.target), false);
                          w.writeReference(objects.object(c.target), false);
                      },
                      [&](epKernel::PFBinReadInterface& r) {
                          c.type->readData(&r, into);
                          // Runs after the first read has already failed. It shows that the
                          // refusal neither consumed nor damaged the object, so its proper type
                          // can still take it.
                          if (c.target == KernelObjects::Spline)
                              spline->readData(&r, &ownSpline);
                          else if (c.target == KernelObjects::Surface)
                              surface->readData(&r, &ownSurface);
                          else
                              shared->readData(&r, &ownHandle);
                      },
                      [&](krNUX::WriteInterface& w) { objects.write(w, c.target); }),
                  ioStatusBadData)
            << c.what;
        EXPECT_EQ(intoSpline.getNumCVs(), 0) << c.what;
        switch (c.target) {
        case KernelObjects::Spline: EXPECT_EQ(ownSpline.getNumCVs(), 3) << c.what; break;
        case KernelObjects::Surface: EXPECT_EQ(ownSurface.getNumUCVs(), 2) << c.what; break;
        case KernelObjects::Face:
            ASSERT_FALSE(ownHandle.isNull()) << c.what;
            EXPECT_TRUE(ownHandle->isFace()) << c.what;
            break;
        case KernelObjects::Shell:
            ASSERT_FALSE(ownHandle.isNull()) << c.what;
            EXPECT_TRUE(ownHandle->isShell()) << c.what;
            break;
        }
    }
}

// Two handles naming one kernel object share its one owner, so it is
// freed once; a handle naming a compact object ends the read.
TEST(GeometryValueTypes, SharedHandlesNamingOneObjectShareItsOwner)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    // The count of living kernel objects is taken before anything is built. It must be the same
    // after the block, when the originals, the objects read and the handles are all gone: higher
    // means a leak, lower an object freed too often.
    const int before = krNUX::number_of_active_nux_entities();
    {
        KernelObjects objects;
        kr::Reference<krNUX::NUXShared> first, second, third;
        EXPECT_EQ(probe(
                      [&](ioWriteContext& w) {
                          // The face is named twice and the shell once, so one run shows both
                          // sharing and keeping apart.
                          w.writeReference(objects.face, false);
                          w.writeReference(objects.face, false);
                          w.writeReference(objects.shell, false);
                      },
                      [&](epKernel::PFBinReadInterface& r) {
                          shared->readData(&r, &first);
                          shared->readData(&r, &second);
                          shared->readData(&r, &third);
                      },
                      [&](krNUX::WriteInterface& w) {
                          objects.write(w, KernelObjects::Face);
                          objects.write(w, KernelObjects::Shell);
                      }),
                  ioStatusGood);
        ASSERT_FALSE(first.isNull());
        // Compares the owners themselves and not just the faces in them: two owners of one face
        // would each free it.
        EXPECT_EQ(first.get(), second.get());
        EXPECT_TRUE(first->isFace());
        ASSERT_FALSE(third.isNull());
        EXPECT_NE(third.get(), first.get());
        EXPECT_TRUE(third->isShell());
    }
    EXPECT_EQ(krNUX::number_of_active_nux_entities(), before);

    // The opposite mistake to the one tested before: a handle that names a compact spline. The
    // handle must stay null and the spline remain free for the value that can hold it.
    KernelObjects objects;
    kr::Reference<krNUX::NUXShared> handle;
    krNUX::nuxCompactSpline own;
    EXPECT_EQ(probe(
                  [&](ioWriteContext& w) {
                      w.writeReference(&objects.spline, false);
                      w.writeReference(&objects.spline, false);
                  },
                  [&](epKernel::PFBinReadInterface& r) {
                      shared->readData(&r, &handle);
                      // Read after the failure, as proof that the spline is still whole and not
                      // yet taken.
                      geomValueType("NUXCompactSpline")->readData(&r, &own);
                  },
                  [&](krNUX::WriteInterface& w) { objects.write(w, KernelObjects::Spline); }),
              ioStatusBadData);
    EXPECT_TRUE(handle.isNull());
    EXPECT_EQ(own.getNumCVs(), 3);
}

// Freeing a shell frees its faces and freeing a face its surface: handles
// on an object and on one inside it would free the inner one twice, in
// whichever order they are read. The second is refused and the file is bad.
TEST(GeometryValueTypes, HandlesOnAnObjectAndOneItHoldsAreRefused)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    enum Part { Shell, Face, Surface };
    struct Case {
        const char* what;
        Part first, second;
    };
    // The pairs come in both orders because the reader has to notice two things: an inner object
    // whose container is already held, and a container whose inner object is already held. The
    // last pair skips a level, from the shell straight to a surface.
    const Case cases[] = {
        {"shell, then its face", Shell, Face},     {"face, then its shell", Face, Shell},
        {"face, then its surface", Face, Surface}, {"surface, then its face", Surface, Face},
        {"shell, then a surface in it", Shell, Surface},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int before = krNUX::number_of_active_nux_entities();
        {
            KernelObjects objects;
            // Finds the shell, its first face or that face's surface in the original objects.
            // Their addresses name the packets, as the writer puts the inner objects into the file
            // along with the shell.
            auto part = [&](Part p) -> void* {
                nux_face* f = objects.shell->face0;
                return p == Shell ? static_cast<void*>(objects.shell) : p == Face ? static_cast<void*>(f) : f->srf;
            };
            kr::Reference<krNUX::NUXShared> a, b;
            EXPECT_EQ(probe([&](ioWriteContext& w) {
                              w.writeReference(part(k.first), false);
                              w.writeReference(part(k.second), false);
                          },
                          [&](epKernel::PFBinReadInterface& r) {
                              // Asked for before any value is read: whatever no handle takes is
                              // then freed when the reader goes. In the refused cases this is what
                              // disposes of the rest of the shell.
                              r.getNUXReadInterface()->freeUntakenAtEnd();
                              shared->readData(&r, &a);
                              shared->readData(&r, &b);
                          },
                          [&](krNUX::WriteInterface& w) { objects.write(w, KernelObjects::Shell); }),
                      ioStatusBadData);
            ASSERT_FALSE(a.isNull());
            // The first handle keeps exactly the object it named, so the refusal falls on the
            // later one whatever the nesting.
            EXPECT_EQ(nux_id_object(a->get()),
                      k.first == Shell ? NUX_SHELL_ID : k.first == Face ? NUX_FACE_ID : NUX_SURFACE_ID);
            EXPECT_TRUE(b.isNull());
        }
        // For the pair of face and then shell, say, the face goes with its handle and the refused
        // shell with the reader; the count shows that neither was missed nor freed twice.
        EXPECT_EQ(krNUX::number_of_active_nux_entities(), before);
    }
}

// Kernel packets of a damaged file that no value takes go with the reader;
// what a value holds stays whole, whatever the leftovers linked to it.
TEST(GeometryValueTypes, KernelPacketsNoValueTakesAreFreed)
{
#ifndef CM_LEAK_CHECK
    // The count of kernel objects used by the other tests is not enough here, so without the
    // sanitizer the test reports itself as skipped and does not pass silently.
    GTEST_SKIP() << "the leak check needs the sanitizer build";
#else
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    // The three cases take nothing, an object from inside a leftover, and an object that stands
    // alone among leftovers.
    enum Taken { Nothing, InnerSurface, LoneFace };
    for (Taken t : {Nothing, InnerSurface, LoneFace}) {
        SCOPED_TRACE(t);
        // Checks before the case starts, so a leak left by earlier code is not blamed on it.
        ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a leak before this case";
        {
            KernelObjects objects;
            kr::Reference<krNUX::NUXShared> held;
            EXPECT_EQ(probe([&](ioWriteContext& w) {
                              // For Nothing the probe packet stays empty, and the read function
                              // below reads no reference either; the two sides must agree.
                              if (t == InnerSurface)
                                  w.writeReference(objects.shell->face0->srf, false);
                              else if (t == LoneFace)
                                  w.writeReference(objects.face, false);
                          },
                          [&](epKernel::PFBinReadInterface& r) {
                              r.getNUXReadInterface()->freeUntakenAtEnd();
                              if (t != Nothing)
                                  shared->readData(&r, &held);
                          },
                          [&](krNUX::WriteInterface& w) {
                              // Three objects are written in each case and at most one is taken,
                              // so there are leftovers every time.
                              objects.write(w, KernelObjects::Shell);
                              objects.write(w, KernelObjects::Face);
                              objects.write(w, KernelObjects::Spline);
                          }),
                      ioStatusGood);
            EXPECT_EQ(held.isNull(), t == Nothing);
            // The hard case: the shell and the face around the surface are freed by the reader,
            // yet the surface they linked to must survive for its handle.
            if (t == InnerSurface) {
                EXPECT_TRUE(held->isSurface());
            } else if (t == LoneFace) {
                auto* f = static_cast<nux_face*>(held->get());
                ASSERT_TRUE(held->isFace());
                // Surface and boundary must still be attached, and owner must be null, as this
                // face was written apart from any shell.
                EXPECT_NE(f->srf, nullptr);
                EXPECT_NE(f->ob, nullptr);
                EXPECT_EQ(f->owner, nullptr);
            }
        }
        // Outside the block, so the originals and the handle are gone as well and anything still
        // allocated counts as a leak.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    }
#endif
}

namespace {

// A shell of two faces in one ring, the second built on a surface of its
// own that a damaged file may swap for the first face's.
struct TwoFaceShell {
    nux_face* first = unitFace();
    // Linked to the first face and built without surface or boundary, which it gets from the spare
    // in the constructor.
    nux_face* second = nux_bld_face(nullptr, first, nullptr, nullptr, 0, 0, nullptr);
    nux_shell* shell = nullptr;
    nux_face* spare = unitFace();
    TwoFaceShell()
    {
        // Swapping gives the second face the spare's surface and boundary and leaves the spare
        // with none, so each part still has just one owner.
        std::swap(second->srf, spare->srf);
        std::swap(second->ob, spare->ob);
        // Built last, once both faces are linked and complete; it is given the first face and
        // reaches the second through their ring.
        shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, first);
    }
    ~TwoFaceShell()
    {
        // Deleting the shell deletes both faces with what they hold. The spare was never part of
        // it and has to be freed on its own.
        nux_delete(&shell);
        nux_delete(&spare);
    }
};

}  // namespace

// A damaged file may link two parts of one object to one inner object: two
// faces of a shell on one surface, two trimming edges of a face on one
// curve. Deleting the held object would free the inner one twice, so the
// handle is refused, the file is bad, and every object read is freed once.
TEST(GeometryValueTypes, AnObjectWhoseLinksReachOnePartTwiceIsRefused)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    // Sound is the control: the same shell and the same calls must read well, so the refusals can
    // only be due to the changed links.
    enum Damage { FacesOnOneSurface, EdgesOnOneCurve, Sound };
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        {"two faces of a shell on one surface", FacesOnOneSurface},
        {"two trimming edges of a face on one curve", EdgesOnOneCurve},
        {"the same shell undamaged", Sound},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
#ifdef CM_LEAK_CHECK
        ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a leak before this case";
#endif
        const int before = krNUX::number_of_active_nux_entities();
        {
            TwoFaceShell objects;
            nux_tedge* te = objects.first->ob->te0;
            // The damage needs two different edges; in a ring of one, next would be the edge
            // itself and the change would do nothing.
            ASSERT_NE(te->next, te);
            kr::Reference<krNUX::NUXShared> held;
            const ioStatus status = probe(
                [&](ioWriteContext& w) { w.writeReference(objects.shell, false); },
                [&](epKernel::PFBinReadInterface& r) {
                    r.getNUXReadInterface()->freeUntakenAtEnd();
                    shared->readData(&r, &held);
                },
                [&](krNUX::WriteInterface& w) {
                    // The writer writes a surface once and refers to it after.
                    void* ownSurface = objects.second->srf;
                    void* ownCurve = te->next->pedge;
                    if (k.damage == FacesOnOneSurface)
                        objects.second->srf = objects.first->srf;
                    // The second edge now names the first edge's curve, so the file holds one
                    // curve with two users.
                    if (k.damage == EdgesOnOneCurve)
                        te->next->pedge = te->pedge;
                    w.writeNUXShell(objects.shell);
                    objects.second->srf = ownSurface;
                    te->next->pedge = ownCurve;
                });
            // A damaged shell is refused as a whole: the handle stays null, and its parts are left
            // for the reader to free.
            if (k.damage == Sound) {
                EXPECT_EQ(status, ioStatusGood);
                ASSERT_FALSE(held.isNull());
                EXPECT_TRUE(held->isShell());
            } else {
                EXPECT_EQ(status, ioStatusBadData);
                EXPECT_TRUE(held.isNull());
            }
        }
        // Equal counts in the damaged cases too mean that the reader freed the shared part once
        // and not once per link.
        EXPECT_EQ(krNUX::number_of_active_nux_entities(), before);
#ifdef CM_LEAK_CHECK
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    }
}

// What each value holds is deleted on its own, in whatever order the values
// go: a second value whose object shares a part with the first's, whose
// ring links into it, or an edge whose twin does not name it back would
// have something freed twice or written after it was freed. The later value
// is refused and the file is bad.
TEST(GeometryValueTypes, ValuesWhoseObjectsLinkIntoEachOtherAreRefused)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    // In the first two cases the damage lies between the two objects, in the next two inside the
    // face itself, and Apart is the undamaged control.
    enum Damage { FacesOnOneSurface, EdgeInTheFacesRing, TwinNotNamingItBack, TrimSplinesRinged, Apart };
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case cases[] = {
        {"two held faces on one surface", FacesOnOneSurface},
        {"a held edge ringed with the held face's edges", EdgeInTheFacesRing},
        {"an edge whose twin does not name it back", TwinNotNamingItBack},
        {"a trimming spline ringed with the one before it", TrimSplinesRinged},
        {"a face and an edge apart", Apart},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int before = krNUX::number_of_active_nux_entities();
        {
            nux_face* face = unitFace();
            nux_face* other = unitFace();
            nux_tedge* first = face->ob->te0;
            // An edge with no links at all; as it stands, it shares nothing with the face.
            nux_tedge* lone = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, 0, 0, nullptr, 0.0, nullptr);
            // The face's handle goes first: second is declared before it.
            kr::Reference<krNUX::NUXShared> second, held;
            const ioStatus status = probe(
                [&](ioWriteContext& w) {
                    w.writeReference(face, false);
                    w.writeReference(k.damage == FacesOnOneSurface ? static_cast<void*>(other) : lone, false);
                },
                [&](epKernel::PFBinReadInterface& r) {
                    r.getNUXReadInterface()->freeUntakenAtEnd();
                    shared->readData(&r, &held);
                    // In these two cases the damage is in the face alone, so the first read is
                    // already refused and there is nothing a second value could add.
                    if (k.damage != TwinNotNamingItBack && k.damage != TrimSplinesRinged)
                        shared->readData(&r, &second);
                },
                [&](krNUX::WriteInterface& w) {
                    void* ownSurface = other->srf;
                    if (k.damage == FacesOnOneSurface)
                        other->srf = face->srf;
                    if (k.damage == EdgeInTheFacesRing) {
                        // The links go one way: the edge points into the face's ring, but the ring
                        // does not know it. Deleting the edge would write to neighbours that the
                        // face's handle has already freed.
                        lone->next = first;
                        lone->prev = first->prev;
                    }
                    // The second edge calls the first its twin, while the first does not name it
                    // in return. Deleting the second would then reach for an edge that may already
                    // be gone.
                    if (k.damage == TwinNotNamingItBack)
                        first->next->twin = first;
                    // The first two edges trimmed by their curves' splines
                    // standing alone: deleting the second edge's unhooks it
                    // from the first edge's, freed before it.
                    void* trims[2] = {first->pedge, first->next->pedge};
                    nux_spline* alone[2] = {static_cast<NUX_CURVE*>(trims[0])->bs0,
                                            static_cast<NUX_CURVE*>(trims[1])->bs0};
                    nux_spline* aloneNext = alone[1]->next;
                    if (k.damage == TrimSplinesRinged) {
                        first->pedge = alone[0];
                        first->next->pedge = alone[1];
                        // Links the second spline to the first in one direction only, which is the
                        // state the check has to notice.
                        alone[1]->next = alone[0];
                    }
                    w.writeNUXFace(face, false, true);
                    // The originals are repaired directly after the face is written, before
                    // anything else uses them.
                    first->pedge = trims[0];
                    first->next->pedge = trims[1];
                    alone[1]->next = aloneNext;
                    if (k.damage == FacesOnOneSurface)
                        w.writeNUXFace(other, false, true);
                    else
                        w.writeNUXTEdge(lone);
                    other->srf = ownSurface;
                    // Without this, deleting the edge at the end of the case would unhook it from
                    // a ring it never joined.
                    lone->next = lone->prev = nullptr;
                    first->next->twin = nullptr;
                });
            if (k.damage == Apart) {
                EXPECT_EQ(status, ioStatusGood);
                EXPECT_FALSE(held.isNull());
                EXPECT_FALSE(second.isNull());
            } else {
                EXPECT_EQ(status, ioStatusBadData);
                // The face's handle is null only where the face itself is damaged. In the other
                // two damaged cases the face is taken and just the later object is refused.
                EXPECT_EQ(held.isNull(), k.damage == TwinNotNamingItBack || k.damage == TrimSplinesRinged);
                EXPECT_TRUE(second.isNull());
            }
            // These are the originals; the objects read from the file belong to the handles, which
            // go at the end of the block.
            nux_delete(&face);
            nux_delete(&other);
            nux_delete(&lone);
        }
        EXPECT_EQ(krNUX::number_of_active_nux_entities(), before);
    }
}

// Links are filled as their targets are read, so a value may take an object
// before a later packet joins it to another value's object or gives two of
// its parts one inner object. When the reader goes, the later value gives
// its object up and every object is freed once.
TEST(GeometryValueTypes, ObjectsJoinedByLinksReadAfterTheValuesAreFreedOnce)
{
    cmAddIn();
    nux_init();
    const epKernel::ValueType* shared = geomValueType("NUXShared");
    enum Join { SurfaceIntoHeldFace, ShellFacesOnOneSurface };
    // In the first case a later value takes the surface that a held face turns out to use. In the
    // second, one held shell turns out to have two faces on the same surface.
    for (Join join : {SurfaceIntoHeldFace, ShellFacesOnOneSurface}) {
        SCOPED_TRACE(join);
        const int before = krNUX::number_of_active_nux_entities();
        {
            // Only its surface is used: it is written as a packet and its address names it in the
            // references.
            nux_face* model = unitFace();
            // Stand-ins naming the packets written by hand.
            int faceKeys[2] = {}, shellKey = 0;
            kr::Reference<krNUX::NUXShared> held[2];
            int probes = 0;
            const ioStatus status = probe(
                [](ioWriteContext&) {},
                [&](epKernel::PFBinReadInterface& r) {
                    r.getNUXReadInterface()->freeUntakenAtEnd();
                    // There are three probe packets, but only the first two hold a reference. The
                    // third is the empty one that probe() writes itself, and reading from it would
                    // run past its data.
                    if (probes < 2)
                        shared->readData(&r, &held[probes]);
                    ++probes;
                },
                [&](krNUX::WriteInterface& kw) {
                    ioWriteContext& w = kw.writeContext;
                    // One lone face for the first case, two faces in a shell for the second.
                    const int faces = join == SurfaceIntoHeldFace ? 1 : 2;
                    // Faces on the surface defined after them, in a ring
                    // of the shell when there are two.
                    for (int f = 0; f < faces; ++f) {
                        w.startPacket("kr.nux.face", &faceKeys[f]);
                        // With two faces both ring links name the other one: 1 - f gives 1 for
                        // face 0 and 0 for face 1. A lone face gets null links and no shell.
                        w.writeReference(faces == 2 ? &faceKeys[1 - f] : nullptr, false);
                        w.writeReference(faces == 2 ? &faceKeys[1 - f] : nullptr, false);
                        w.writeReference(faces == 2 ? &shellKey : nullptr, false);
                        // Refers to a packet that comes later in the file, so the link is still
                        // open when the face is read and is filled only when the surface arrives.
                        w.writeReference(model->srf, false);
                        w.writeInt(0);
                        w.writeInt(0);
                        w.writeReference(nullptr, false);
                        w.endPacket();
                    }
                    if (faces == 2) {
                        w.startPacket("kr.nux.shell", &shellKey);
                        for (int k = 0; k < 3; ++k)
                            w.writeReference(nullptr, false);
                        w.writeInt(0);
                        w.writeReference(&faceKeys[0], false);
                        w.endPacket();
                    }
                    // Placed before the surface packet on purpose: the first value takes the face
                    // or the shell while nothing yet shows that a surface is shared.
                    w.startPacket("probe", nullptr);
                    w.writeReference(faces == 2 ? static_cast<void*>(&shellKey) : &faceKeys[0], false);
                    w.endPacket();
                    // Reading this packet fills the open links. From here on the held face has its
                    // surface, or both faces of the held shell have the same one.
                    kw.writeNUXSurface(static_cast<nux_surface*>(model->srf), false);
                    w.startPacket("probe", nullptr);
                    // In the first case the second value now names that surface itself. In the
                    // other case the reference is null, so the second handle stays empty.
                    w.writeReference(join == SurfaceIntoHeldFace ? model->srf : nullptr, false);
                    w.endPacket();
                });
            // The status stays good: each value was acceptable when it was read, and the conflict
            // is settled only when the reader goes.
            EXPECT_EQ(status, ioStatusGood);
            // Two probe packets written by hand and the one from probe().
            EXPECT_EQ(probes, 3);
            if (join == SurfaceIntoHeldFace) {
                ASSERT_FALSE(held[0].isNull());
                ASSERT_TRUE(held[0]->isFace());
                EXPECT_NE(static_cast<nux_face*>(held[0]->get())->srf, nullptr);
                ASSERT_FALSE(held[1].isNull());
                // The handle is still there but holds no object any more: the later value gave up
                // the surface, and the face keeps it.
                EXPECT_EQ(held[1]->get(), nullptr);
            } else {
                ASSERT_FALSE(held[0].isNull());
                // Here no other value is involved. The shell reaches one surface through two
                // faces, so its own handle has to give it up.
                EXPECT_EQ(held[0]->get(), nullptr);
            }
            nux_delete(&model);
        }
        // Each object read was freed once, either by the handle that kept it or by the reader that
        // took it back.
        EXPECT_EQ(krNUX::number_of_active_nux_entities(), before);
    }
}
