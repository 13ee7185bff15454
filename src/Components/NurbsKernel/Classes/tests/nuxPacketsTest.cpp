// Kernel objects through real packet files (binary and ASCII): knot
// sharing and repair, incomplete grids, shells with their rings, compact
// objects, shared holders, and damaged packets that must end the read.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Base/Packet/Stream.h"
#include "Base/Packet/tests/PacketTestTypes.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxPackets.h"
#include "nuxClassTestUtil.h"

using namespace krNUX;
using namespace nuxclass;
using nuxtest::grid_surface;

namespace {

// Registers the kernel packet types for one context. With withShared set it goes through
// registerPackets, which includes kr.nux.shared; without it, through registerPacketsTolvane, which
// leaves that type out.
class NuxRegistry : public ioPacketRegistry {
public:
    // Writing gives the types their ids; reading takes them from the file.
    explicit NuxRegistry(bool withShared = true, bool idsFromFile = true)
        : ioPacketRegistry(idsFromFile), m_shared(withShared)
    {
    }
    // Works in both directions: reader is still null when the registry serves a write, so
    // registration has to accept a null reader.
    void registerAllTypes() override
    {
        if (m_shared)
            registerPackets(reader, *this);
        else
            registerPacketsTolvane(reader, *this);
    }
    // Borrowed, not owned. readWith sets it before readFile, and it points into that call's inner
    // block, so the registry must not be used for reading once that block has ended.
    ReadInterface* reader = nullptr;

private:
    bool m_shared;
};

// One file written and read back; numbers maps written objects to the
// objects read under the same reference.
class RoundTrip {
public:
    // The file lives in a temporary directory of this object's own, so two RoundTrips never share
    // a file, while repeated writes on one object go to the same path.
    explicit RoundTrip(ioWriteMethod mode) : m_mode(mode), m_path(m_dir.file("kernel.pf")) {}

    // Runs body between startFile and endFile. The context is deleted before this returns, so
    // whatever a test needs from it, above all the reference numbers, must be picked up inside
    // body.
    ioStatus write(const std::function<void(WriteInterface&, ioWriteContext&)>& body)
    {
        // idsFromFile is false here: there is no file yet to take ids from, so registration has to
        // hand them out.
        NuxRegistry reg(true, false);
        ioBufferedStreamOutput out;
        out.openFile(packettest::wide(m_path));
        ioWriteContext* c = ioWriteContextAlloc(out, m_mode, &reg);
        c->writePacketRegistry(true);
        c->startFile();
        WriteInterface w(*c);
        body(w, *c);
        c->endFile();
        // Taken after endFile, so that errors in closing the file count too, and before the
        // context that holds it is deleted.
        const ioStatus s = c->getStatus();
        delete c;
        out.close();
        return s;
    }

    // Reads the file; after runs while the context still answers.
    ioStatus read(const std::function<void(ioReadContext&)>& after = {})
    {
        // A plain read is readWith with the reader dropped; an empty after is allowed and skipped.
        return readWith([&](ioReadContext& c, ReadInterface&) {
            if (after)
                after(c);
        });
    }

    // The same, with the reader too, as values taking their objects see it.
    ioStatus readWith(const std::function<void(ioReadContext&, ReadInterface&)>& after)
    {
        // A fresh registry with ids taken from the file, so nothing carries over from the one that
        // wrote it.
        NuxRegistry reg;
        ioBufferedStreamInput in;
        in.openFile(packettest::wide(m_path));
        ioReadContext* c = ioReadContextAlloc(in, &reg);
        // Without a context after never runs, so pointers a test meant to fill there keep their
        // null start value and its ASSERT_TRUE stops it.
        if (!c)
            return ioStatusError;
        ioStatus s;
        {
            // The inner block makes the reader go away before the context it was built on is
            // deleted below.
            ReadInterface reader(*c);
            // The reader needs the context and the registry needs the reader, so the pointer can
            // only be filled in here, between the two and before readFile.
            reg.reader = &reader;
            s = c->readFile(reader);
            // Runs whatever status the read ended with. The tests on damaged input rely on this to
            // look up, and then free, what was built before the read stopped.
            after(*c, reader);
        }
        delete c;
        in.close();
        return s;
    }

    std::string bytes() const { return packettest::readBytes(m_path); }

private:
    ioWriteMethod m_mode;
    packettest::TempDir m_dir;
    std::string m_path;
};

class Packets : public KernelTest, public ::testing::WithParamInterface<ioWriteMethod> {};

// Builds a non-rational spline of degree m straight from its full knot list, with no check on
// multiplicities, so that tests can write knots a regular builder might not accept.
NUX_SPLINE* raw_spline(int m, const std::vector<double>& knots, int dim = 2)
{
    // A spline of degree m with n spans has n + 2m - 1 knots here, solved for n. The eight knots
    // {0, 0, 0, 1, 1, 2, 2, 2} with m = 3 give n = 8 - 6 + 1 = 3. The count includes the empty
    // spans between equal knots.
    const int n = static_cast<int>(knots.size()) - 2 * m + 1;
    NUX_SPLINE* bs = nux_bld_bs(dim, nullptr, nullptr, 0, m, n, 0, 0);
    int i = 0;
    // The walk starts at the first node rather than node0, because the leading knots sit on nodes
    // ahead of the first pole. It takes one knot per node, so the list must hold as many knots as
    // there are nodes.
    for (NUX_CNODE* c = NUXI_getFirstNode(bs); c; c = c->next, ++i)
        nux_cnode_bld_t(c, knots[static_cast<size_t>(i)]);
    i = 0;
    // Poles start at node0. Pole i gets x = i and cosines in the other coordinates, so no two
    // poles are equal and a shifted or swapped one shows in an evaluation.
    for (NUX_CNODE* c = bs->node0; c; c = c->next, ++i)
        for (int q = 0; q < dim; ++q)
            c->Pw[q] = q == 0 ? i : std::cos(i + q);
    return bs;
}

// The object read under the number the writer gave obj.
struct Numbers {
    // Pairs of a written object's address and its reference number. The addresses are only
    // compared, never followed.
    std::vector<std::pair<const void*, int>> v;
    // Gives 0 for an address that was not recorded; the first entry wins if one was recorded
    // twice.
    int of(const void* p) const
    {
        for (auto& e : v)
            if (e.first == p)
                return e.second;
        return 0;
    }
};

// A twisted sheet: the i * j term keeps it from being flat. Only three coordinates are set, so a
// rational caller must fill P[3] itself.
void surfaceFill(int i, int j, double* P)
{
    P[0] = i;
    P[1] = j;
    P[2] = 0.1 * i * j;
}

// Lengths of the runs of neighbouring nodes that share one knot.
std::vector<int> runs(const NUX_SPLINE* bs)
{
    std::vector<int> out;
    for (NUX_CNODE* n = NUXI_getFirstNode(bs); n;) {
        int k = 1;
        // t is a pointer, so this compares addresses and not values. Two nodes with equal but
        // separate knots count as two runs, which is how the tests tell a shared knot from a
        // repeated one.
        while (n->next && n->next->t == n->t) {
            ++k;
            n = n->next;
        }
        out.push_back(k);
        n = n->next;
    }
    return out;
}

} // namespace

// Each TEST_P below runs twice, once per file format; both must give the same objects back.
INSTANTIATE_TEST_SUITE_P(Modes, Packets, ::testing::Values(ioWriteBinary, ioWriteAscii));

TEST_P(Packets, DoubleKnotReadsBackShared)
{
    RoundTrip rt(GetParam());
    // A cubic with a double knot at 1, which is below the degree and therefore legal: the reader
    // should keep it as it is.
    nuxtest::Spline bs(raw_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}));
    Numbers num;
    ASSERT_EQ(rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXSpline(bs.get(), true);
        // The number is asked for here because the writing context is gone once write returns.
        num.v.push_back({bs.get(), c.getReference(bs.get())});
    }),
              ioStatusGood);
    NUX_SPLINE* back = nullptr;
    ASSERT_EQ(rt.read([&](ioReadContext& c) { back = static_cast<NUX_SPLINE*>(c.getReferenceDefinition(num.of(bs.get()))); }),
              ioStatusGood);
    ASSERT_TRUE(back);
    // Three nodes share the knot 0, two share 1 and three share 2.
    EXPECT_EQ(runs(back), (std::vector<int>{3, 2, 3}));
    // Includes the double knot itself and both ends, where a wrong choice of span would show.
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0}) {
        double A[2], B[2];
        nux_eval_bs_0(t, bs.get(), A);
        nux_eval_bs_0(t, back, B);
        // So tight a bound means the ASCII form has to carry the doubles practically without loss
        // as well.
        EXPECT_LT(gap(A, B, 2), 1e-15);
    }
    // The object outlives reader and context, and the test has to delete it.
    nux_delete(&back);
}

TEST_P(Packets, OverMultipleKnotIsMergedAndSpread)
{
    RoundTrip rt(GetParam());
    // Four equal knots at 1 are one more than a cubic may have, so the reader has to repair the
    // list instead of just sharing it.
    nuxtest::Spline bs(raw_spline(3, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
    int number = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXSpline(bs.get(), false);
        number = c.getReference(bs.get());
    });
    NUX_SPLINE* back = nullptr;
    ASSERT_EQ(rt.read([&](ioReadContext& c) { back = static_cast<NUX_SPLINE*>(c.getReferenceDefinition(number)); }),
              ioStatusGood);
    ASSERT_TRUE(back);
    // The first three nodes at 1 share one knot and the fourth gets a knot of its own, so no run
    // is longer than the degree 3. The total stays 3 + 3 + 1 + 3 = 10 nodes.
    EXPECT_EQ(runs(back), (std::vector<int>{3, 3, 1, 3}));
    NUX_CNODE* n = NUXI_getFirstNode(back);
    // Six steps from the first node pass the three zeros and the three shared ones, and land on
    // the fourth, which has been moved up.
    for (int i = 0; i < 6; ++i)
        n = n->next;
    EXPECT_DOUBLE_EQ(*n->t, 1.0 + 2e-9);
    nux_delete(&back);
}

TEST_P(Packets, IncompleteGridWritesNoData)
{
    RoundTrip rt(GetParam());
    // The surface is rational with weight 2 at each pole, so that the cleared rational flags
    // checked below are a real change.
    nuxtest::HeldSrf s(grid_surface(2, 2, 2, 2, 3, {}, {}, 1, [](int i, int j, double* P) {
        surfaceFill(i, j, P);
        P[3] = 2.0;
    }));
    int number = 0;
    s->nu = 5; // the head row is shorter than this asks for
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXSurface(s.s, true);
        number = c.getReference(s.s);
    });
    // The true count must be back before the holder releases the surface, since the record has to
    // match its nodes again.
    s->nu = 2;
    NUX_SURFACE* back = nullptr;
    ASSERT_EQ(rt.read([&](ioReadContext& c) { back = static_cast<NUX_SURFACE*>(c.getReferenceDefinition(number)); }),
              ioStatusGood);
    ASSERT_TRUE(back);
    // The header still carries the count that was asked for, and the grid is built to that size.
    // Without pole data it is non-rational with its poles at zero.
    EXPECT_EQ(back->nu, 5);
    EXPECT_EQ(back->ratu, 0);
    EXPECT_EQ(back->ratv, 0);
    EXPECT_EQ(back->node0->unext->Pw[0], 0.0);
    NUX_SNODE* first = NUXI_getFirstSurfaceNode(back);
    // With no knots in the packet the nodes count up from zero in steps of one in both directions,
    // with no repeated end knots even though the degree is 2.
    EXPECT_EQ(*first->u, 0.0);
    EXPECT_EQ(*first->unext->u, 1.0);
    EXPECT_EQ(*first->vnext->v, 1.0);
    nux_delete(&back);
}

TEST_P(Packets, ShellReadsBackWithClosedRings)
{
    RoundTrip rt(GetParam());
    NUX_SURFACE* s1 = grid_surface(1, 1, 1, 1, 3, {}, {}, 0, surfaceFill);
    NUX_SURFACE* s2 = grid_surface(2, 1, 2, 1, 3, {}, {}, 0, surfaceFill);
    NUX_FACE* f1 = nux_bld_face(nullptr, nullptr, nullptr, s1, 0, 0, nux_bld_srf_bnd(s1, 1));
    // Passing f1 as the neighbour links the two faces into one list, and the 1 after the surface
    // is the flipped normal that is looked for after reading.
    NUX_FACE* f2 = nux_bld_face(nullptr, f1, nullptr, s2, 1, 0, nux_bld_srf_bnd(s2, 1));
    // The shell is given only the first face; the second belongs to it through f1->next, which the
    // next line checks.
    NUX_SHELL* sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, f1);
    ASSERT_TRUE(sh && f1->next == f2);
    // Listens to the writer's faceWritten signal. For each face it notes whether the face's
    // surface already had a defined reference at that moment, that is, whether the surface was
    // written ahead of it.
    struct FaceLog {
        ioWriteContext* c = nullptr;
        int faces = 0;
        // Starts true and can only drop to false, so a single face out of order is enough to fail.
        // The face count guards against the flag staying true because nothing was signalled.
        bool surfaceFirst = true;
        void on(nux_face* f)
        {
            ++faces;
            surfaceFirst = surfaceFirst && c->isReferenceDefined(f->srf);
        }
    } log;
    int number = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        // The slot asks the context about references, so the pointer must be set before
        // writeNUXShell starts emitting.
        log.c = &c;
        w.faceWritten.connect(&log, &FaceLog::on);
        w.writeNUXShell(sh);
        number = c.getReference(sh);
    });
    EXPECT_EQ(log.faces, 2);
    EXPECT_TRUE(log.surfaceFirst);
    NUX_SHELL* back = nullptr;
    int surfaces = 0;
    ASSERT_EQ(rt.read([&](ioReadContext& c) {
        back = static_cast<NUX_SHELL*>(c.getReferenceDefinition(number));
        // Goes through the low reference numbers and counts the surfaces among the objects found.
        // Exactly two means each surface was stored once and not again for every mention. The
        // limit only has to lie above the numbers this small file uses.
        for (int n = 1; n < 400; ++n)
            if (void* o = c.getReferenceDefinition(n))
                surfaces += nux_id_object(o) == NUX_SURFACE_ID;
    }),
              ioStatusGood);
    ASSERT_TRUE(back);
    EXPECT_EQ(surfaces, 2);
    NUX_FACE* a = back->face0;
    // Two distinct faces are needed before the ring checks mean anything; a single face linked to
    // itself would satisfy some of them.
    ASSERT_TRUE(a && a->next && a->next != a);
    EXPECT_EQ(a->next->next, a);
    // In a ring of two the neighbour on both sides is the same face.
    EXPECT_EQ(a->prev, a->next);
    EXPECT_EQ(a->owner, back);
    EXPECT_EQ(a->next->flipnorm, 1);
    for (NUX_FACE* f : {a, a->next}) {
        EXPECT_EQ(nux_id_object(f->srf), NUX_SURFACE_ID);
        ASSERT_TRUE(f->ob);
        // Each face has one boundary, and a ring of one points to itself instead of ending in
        // null.
        EXPECT_EQ(f->ob->next, f->ob);
        int k = 0;
        NUX_TEDGE* e = f->ob->te0;
        // Follows the edge ring once round. The limit on k ends the loop if the links never come
        // back to te0.
        do {
            EXPECT_EQ(e->next->prev, e);
            EXPECT_EQ(e->owner, f->ob);
            EXPECT_TRUE(e->pedge);
            e = e->next;
        } while (e != f->ob->te0 && ++k < 10);
        // k rises only while the walk has not returned to the start. With four edges it counts 1,
        // 2, 3 and the fourth step closes the ring without counting, so 3 stands for four edges.
        EXPECT_EQ(k, 3);
    }
    nux_delete(&back);
    nux_delete(&sh);
}

TEST_P(Packets, CompactObjectsAndEqualWeights)
{
    RoundTrip rt(GetParam());
    // Three poles with x, y and weight each: the weights are 1, 1 + 5e-9 and 1, equal up to a tiny
    // difference.
    nuxCompactSpline s = compact_spline(2, 0, 2, true, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 1, 1 + 5e-9, 2, 0, 1});
    nuxCompactSurface f = compact_surface(2, 1, 1, 1, 3, true, [](int i, int j, double* P) {
        surfaceFill(i, j, P);
        // These weights vary with i by whole units, so this surface must stay rational, unlike the
        // spline.
        P[3] = 1 + i;
    });
    int ns = 0, nf = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXCompactSpline(&s);
        w.writeNUXCompactSurface(&f);
        ns = c.getReference(&s);
        nf = c.getReference(&f);
    });
    nuxCompactSpline* bs = nullptr;
    nuxCompactSurface* bf = nullptr;
    ASSERT_EQ(rt.read([&](ioReadContext& c) {
        bs = static_cast<nuxCompactSpline*>(c.getReferenceDefinition(ns));
        bf = static_cast<nuxCompactSurface*>(c.getReferenceDefinition(nf));
    }),
              ioStatusGood);
    ASSERT_TRUE(bs && bf);
    // Weights that agree to within 5e-9 are taken as equal and dropped on the way through the
    // file, which leaves two numbers per pole.
    EXPECT_FALSE(bs->rational);
    EXPECT_EQ(bs->dimh, 2);
    EXPECT_TRUE(bf->rational);
    double A[3], B[3];
    f.eval(0.4, 0.6, A);
    bf->eval(0.4, 0.6, B);
    EXPECT_LT(gap(A, B, 3), 1e-15);
    // Compact objects are C++ objects and go with delete, not with nux_delete, which is for kernel
    // records.
    delete bs;
    delete bf;
}

TEST_P(Packets, SharedHolders)
{
    RoundTrip rt(GetParam());
    // This holder's spline is never written by a call of its own, yet it comes back inside the
    // holder: writing the holder has to bring the spline along.
    auto* held = new NUXShared(raw_spline(1, {0, 1, 2}));
    // The references keep both holders alive through the write, and release them with what they
    // hold when the test ends.
    kr::Reference<NUXShared> keep(held);
    NUX_CURVE* crv = nux_bld_crv(2);
    auto* early = new NUXShared(crv);
    kr::Reference<NUXShared> keep2(early);
    int nh = 0, ne = 0, nc = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        writePF(held, w);
        writePF(early, w); // its curve comes after it
        w.writeNUXCurve(crv);
        nh = c.getReference(held);
        ne = c.getReference(early);
        nc = c.getReference(crv);
    });
    NUXShared *bh = nullptr, *be = nullptr;
    void* curve = nullptr;
    ASSERT_EQ(rt.read([&](ioReadContext& c) {
        bh = static_cast<NUXShared*>(c.getReferenceDefinition(nh));
        be = static_cast<NUXShared*>(c.getReferenceDefinition(ne));
        curve = c.getReferenceDefinition(nc);
    }),
              ioStatusGood);
    // Checked and freed ahead of the assertion on the holders, so that the curve is not leaked if
    // that assertion ends the test.
    EXPECT_EQ(nux_id_object(curve), NUX_CURVE_ID);
    nux_delete(&curve);
    ASSERT_TRUE(bh && be);
    EXPECT_TRUE(bh->isSpline());
    // The curve was not there yet when its holder was read. The holder stays empty and is not
    // filled later, which is why the curve had to be deleted separately above.
    EXPECT_EQ(be->get(), nullptr);
    delete bh;
    delete be;
}

TEST_F(KernelTest, PacketNamesAndOrder)
{
    // With idsFromFile false the ids exist right after init, so the order can be checked without
    // any file.
    NuxRegistry all(true, false), tolvane(false, false);
    all.init();
    tolvane.init();
    // Listed in the order in which the types must be registered. A new type may go anywhere, but
    // these must keep their order among themselves.
    const char* names[] = {"kr.nux.spline", "kr.nux.curve", "kr.nux.surface", "kr.nux.compact_surface",
                           "kr.nux.compact_spline", "kr.nux.tEdge", "kr.nux.boundary", "kr.nux.face",
                           "kr.nux.shell", "kr.nux.shared"};
    // Below any valid id, so the first name passes with id 0.
    int last = -1;
    for (const char* n : names) {
        ioPacketType* t = all.lookup(n);
        ASSERT_TRUE(t) << n;
        // Only the order is fixed, not the numbers: ids such as 4, 5, 9 would pass, while 4, 9, 5
        // would not.
        EXPECT_GT(t->getId(), last) << n;
        last = t->getId();
    }
    EXPECT_TRUE(tolvane.lookup("kr.nux.shell"));
    EXPECT_EQ(tolvane.lookup("kr.nux.shared"), nullptr);
}

TEST_P(Packets, WritingWhatWasReadGivesTheSameBytes)
{
    if (GetParam() != ioWriteBinary)
        GTEST_SKIP() << "one byte comparison is enough";
    RoundTrip rt(GetParam());
    nuxtest::Spline bs(raw_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}));
    nuxtest::HeldSrf srf(grid_surface(2, 2, 2, 1, 3, {}, {}, 0, surfaceFill));
    nuxCompactSpline cs = compact_spline(1, 0, 2, false, {0, 0, 1, 1}, {0, 0, 1, 1});
    int nb = 0, ns = 0, nc = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXSpline(bs.get(), false);
        w.writeNUXSurface(srf.s, false);
        w.writeNUXCompactSpline(&cs);
        nb = c.getReference(bs.get());
        ns = c.getReference(srf.s);
        nc = c.getReference(&cs);
    });
    // Must be copied now, since the second write below replaces the same file.
    const std::string first = rt.bytes();
    NUX_SPLINE* b = nullptr;
    NUX_SURFACE* s = nullptr;
    nuxCompactSpline* c2 = nullptr;
    rt.read([&](ioReadContext& c) {
        b = static_cast<NUX_SPLINE*>(c.getReferenceDefinition(nb));
        s = static_cast<NUX_SURFACE*>(c.getReferenceDefinition(ns));
        c2 = static_cast<nuxCompactSpline*>(c.getReferenceDefinition(nc));
    });
    ASSERT_TRUE(b && s && c2);
    // Same objects, same order and same flags as in the first write. Reference numbers follow from
    // the writing, so another order would change the bytes even with equal objects.
    rt.write([&](WriteInterface& w, ioWriteContext&) {
        w.writeNUXSpline(b, false);
        w.writeNUXSurface(s, false);
        w.writeNUXCompactSpline(c2);
    });
    // Equality of the whole file covers what evaluation cannot see, such as flags, knot sharing
    // and reference numbers.
    EXPECT_EQ(rt.bytes(), first);
    nux_delete(&b);
    nux_delete(&s);
    delete c2;
}

// ---- Damaged packets ----

namespace {

// Writes packets by hand, the way a damaged or crafted file holds them.
struct Crafted {
    // Must be a registered type name, as the packet is started under it.
    const char* type;
    // Writes the fields in the order the type's reader expects them. Since it bypasses
    // WriteInterface, nothing corrects the values on the way.
    std::function<void(ioWriteContext&)> body;
    const char* what;
};

// Only its address is used, as the object the packet is written for. It has to be non-null,
// because packets without a reference are passed over and would not be read at all.
int dummy_object[16];

} // namespace

TEST_P(Packets, DamagedPacketsEndTheReadWithBadData)
{
    const Crafted cases[] = {
        {"kr.nux.spline",
         [](ioWriteContext& w) {
             // The second value is the dimension, the third the degree and the fourth the span
             // count. Here 1 << 24 spans are announced in a packet that holds no pole data, so the
             // reader has to compare the count with what is there.
             for (int v : {0, 2, 3, 1 << 24, 0, 0})
                 w.writeInt(v);
             w.writeReference(0, false);
             w.writeReference(0, false);
             w.writeBool(false);
             w.writeBool(false);
         },
         "spans beyond what the packet holds"},
        {"kr.nux.spline",
         [](ioWriteContext& w) {
             // The fifth value is the rational flag, here 3; the span count is now a harmless 4.
             for (int v : {0, 2, 3, 4, 3, 0})
                 w.writeInt(v);
         },
         "rational flag out of range"},
        {"kr.nux.spline",
         [](ioWriteContext& w) {
             // The second value, the dimension, is the one that is wrong here.
             for (int v : {0, 0, 3, 4, 0, 0})
                 w.writeInt(v);
         },
         "dimension zero"},
        {"kr.nux.surface",
         [](ioWriteContext& w) {
             for (int v : {3, 0, 3, 3, 1000, 1000, 0, 0, 0, 0, 4, 0})
                 w.writeInt(v);
         },
         "pole flag out of range"},
        {"kr.nux.compact_surface",
         [](ioWriteContext& w) {
             // Compact objects keep their fields in a sub-packet, so it is opened and closed here
             // to make the framing correct and leave only the contents damaged.
             w.startSubPacket();
             for (int v : {5, 1, 1, 1, 1})
                 w.writeInt(v);
             w.writeBool(false);
             w.writeInt(0);
             w.writeInt(0);
             w.endSubPacket();
         },
         "compact surface of five coordinates"},
        {"kr.nux.compact_spline",
         [](ioWriteContext& w) {
             w.startSubPacket();
             // The first value is huge while the sub-packet ends right after the flag.
             for (int v : {1 << 20, 3, 0, 3})
                 w.writeInt(v);
             w.writeBool(true);
             w.endSubPacket();
         },
         "compact spline larger than its packet"},
        {"kr.nux.tEdge",
         [](ioWriteContext& w) {
             for (int k = 0; k < 4; ++k)
                 w.writeReference(0, false);
             w.writeDouble(0.1);
             // The one value that makes this edge invalid; the other fields are null references,
             // zeros and two small tolerances.
             w.writeInt(2);
             w.writeInt(0);
             w.writeReference(0, false);
             w.writeInt(0);
             w.writeDouble(0.1);
             w.writeReference(0, false);
             w.writeInt(0);
         },
         "reversal flag out of range"},
        {"kr.nux.shell",
         [](ioWriteContext& w) {
             for (int k = 0; k < 3; ++k)
                 w.writeReference(0, false);
             // The three null references before it are allowed, so the flag alone has to end the
             // read.
             w.writeInt(-7);
             w.writeReference(0, false);
         },
         "outer flag out of range"},
    };
    // Every case gets a file of its own, so one damaged packet cannot hide the result of another.
    for (const Crafted& c : cases) {
        RoundTrip rt(GetParam());
        rt.write([&](WriteInterface&, ioWriteContext& w) {
            w.startPacket(c.type, dummy_object);
            c.body(w);
            w.endPacket();
        });
        // Set up after the write, so it catches only what the read reports and keeps the expected
        // messages out of the test output.
        packettest::DiagnosticCapture quiet;
        EXPECT_EQ(rt.read(), ioStatusBadData) << c.what;
    }
}

TEST_P(Packets, ReferencesOfTheWrongKindAreCleared)
{
    RoundTrip rt(GetParam());
    nuxtest::Spline bs(raw_spline(1, {0, 1}));
    NUX_SURFACE* srf = grid_surface(1, 1, 1, 1, 3, {}, {}, 0, surfaceFill);
    NUX_FACE* f = nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, nullptr);
    int nf = 0, nb = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        // Written ahead of the face, so the reference is already defined when the face is read and
        // its kind can be checked.
        w.writeNUXSpline(bs.get(), false);
        nb = c.getReference(bs.get());
        // A face whose surface reference names the spline.
        c.startPacket("kr.nux.face", f);
        c.writeReference(nullptr, false);
        c.writeReference(nullptr, false);
        c.writeReference(nullptr, false);
        // The fourth reference of a face is its surface; the others are null so that this is the
        // only thing wrong.
        c.writeReference(bs.get(), false);
        c.writeInt(0);
        c.writeInt(0);
        c.writeReference(nullptr, false);
        c.endPacket();
        nf = c.getReference(f);
    });
    NUX_FACE* back = nullptr;
    void* spline = nullptr;
    packettest::DiagnosticCapture quiet;
    // EXPECT and not ASSERT, because the objects collected here still have to be freed below when
    // the status is wrong.
    EXPECT_EQ(rt.read([&](ioReadContext& c) {
        back = static_cast<NUX_FACE*>(c.getReferenceDefinition(nf));
        spline = c.getReferenceDefinition(nb);
    }),
              ioStatusBadData);
    // After a bad read the face may or may not be there. If it is, its surface link must be null:
    // left pointing at the spline, deleting the face would treat the spline as a surface.
    if (back) {
        EXPECT_EQ(back->srf, nullptr);
        nux_delete(&back);
    }
    // The kind is checked first, as the read ended early and the spline need not be under its
    // number.
    if (nux_id_object(spline) == NUX_SPLINE_ID)
        nux_delete(&spline);
    nux_delete(&f);
}

TEST_P(Packets, NanKnotsAndPointsAreMended)
{
    RoundTrip rt(GetParam());
    nuxtest::Spline bs(raw_spline(1, {0, 1, 2}));
    *bs->node0->next->t = std::nan("");
    // Replaces cos(1), the second coordinate of the first pole.
    bs->node0->Pw[1] = std::nan("");
    int number = 0;
    rt.write([&](WriteInterface& w, ioWriteContext& c) {
        w.writeNUXSpline(bs.get(), false);
        number = c.getReference(bs.get());
    });
    NUX_SPLINE* back = nullptr;
    // NaN values are repaired and the read still counts as good, unlike a wrong flag or reference,
    // which ends it.
    ASSERT_EQ(rt.read([&](ioReadContext& c) { back = static_cast<NUX_SPLINE*>(c.getReferenceDefinition(number)); }),
              ioStatusGood);
    ASSERT_TRUE(back);
    for (NUX_CNODE* n = NUXI_getFirstNode(back); n; n = n->next)
        EXPECT_FALSE(std::isnan(*n->t));
    // The mended coordinate has a fixed value, 1.0, so this is compared exactly.
    EXPECT_EQ(back->node0->Pw[1], 1.0);
    nux_delete(&back);
}

TEST_P(Packets, PacketsWithoutAReferenceBuildNothing)
{
    // Nothing could reach what such a packet built: it is passed over
    // (the leak check of the test run keeps it so).
    RoundTrip rt(GetParam());
    nuxtest::Spline bs(raw_spline(1, {0, 1}));
    rt.write([&](WriteInterface&, ioWriteContext& c) {
        c.startPacket("kr.nux.curve", nullptr);
        c.writeInt(2);
        c.writeInt(1);
        c.writeInt(0);
        c.writeReference(0, false);
        c.endPacket();
        c.startPacket("kr.nux.compact_spline", nullptr);
        writeCompactSpline(c, compact_spline(1, 0, 2, false, {0, 0, 1, 1}, {0, 0, 1, 1}));
        c.endPacket();
    });
    // Skipping such packets is no error: the status stays good, and there is no object to look up
    // or delete.
    EXPECT_EQ(rt.read(), ioStatusGood);
}

TEST_P(Packets, AValueTakingARingThatRunsIntoAnotherKindOfPacketIsRefused)
{
    // The edge's next link names a string packet after the last kernel
    // packet: that link is checked only when the read ends, but a value
    // takes the boundary before then.
    RoundTrip rt(GetParam());
    static const char text[] = "x";
    // Stand only for addresses: the references need distinct keys, and no kernel object lies
    // behind them on the writing side.
    int edgeKey = 0, boundaryKey = 0;
    int nb = 0, ns = 0;
    rt.write([&](WriteInterface&, ioWriteContext& c) {
        c.startPacket("kr.nux.tEdge", &edgeKey);
        // The first reference of an edge is its next link, here the string. The third one names
        // the boundary as owner, so the rest of the ring is consistent.
        c.writeReference(text, false);
        c.writeReference(nullptr, false);
        c.writeReference(&boundaryKey, false);
        c.writeReference(nullptr, false);
        c.writeDouble(0.0);
        c.writeInt(0);
        c.writeInt(0);
        c.writeReference(nullptr, false);
        c.writeInt(0);
        c.writeDouble(0.0);
        c.writeReference(nullptr, false);
        c.writeInt(0);
        c.endPacket();
        c.startPacket("kr.nux.boundary", &boundaryKey);
        c.writeReference(nullptr, false);
        c.writeReference(nullptr, false);
        c.writeReference(nullptr, false);
        c.writeInt(0);
        // The boundary's last reference is its first edge, which closes the path boundary, edge,
        // string.
        c.writeReference(&edgeKey, false);
        c.endPacket();
        c.writeCStringPacket(text);
        nb = c.getReference(&boundaryKey);
        ns = c.getReference(text);
    });
    bool refused = false;
    void* string = nullptr;
    packettest::DiagnosticCapture quiet;
    rt.readWith([&](ioReadContext& c, ReadInterface& reader) {
        // Leaves what nobody takes to the reader, since the refused boundary and its edge are not
        // deleted by the test.
        reader.freeUntakenAtEnd();
        void* boundary = c.getReferenceDefinition(nb);
        // Inside a lambda ASSERT returns only from the lambda. refused then stays false and the
        // test still fails further down.
        ASSERT_EQ(nux_id_object(boundary), NUX_BOUNDARY_ID);
        // holderOf has to walk the rings before it takes the object over, and gives a null handle
        // when a part is not what it should be.
        refused = reader.holderOf(boundary).isNull();
        string = c.getReferenceDefinition(ns);
    });
    EXPECT_TRUE(refused);
    // The refusal must come from the ring check, not from some other fault in the hand-written
    // packets.
    EXPECT_NE(quiet.get().find("reach one of its parts twice"), std::string::npos) << quiet.get();
    // A C string packet yields plain allocated memory, not a kernel record; a null pointer is fine
    // here.
    std::free(string);
}
