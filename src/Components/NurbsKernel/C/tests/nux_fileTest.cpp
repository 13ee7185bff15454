// Object files and buffers: byte order, the class-name container, the
// stored forms of splines, points and lists, and reading damaged input.
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The fixture calls nux_init before each test, so with the default runner, where all tests share
// one process, the call is repeated many times.
class NuxFile : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A scratch binary file.
class TempFile {
public:
    // tmpfile returns a stream that the system deletes on close, so no test leaves a file behind.
    // It can also return null, which is why the destructor checks f_.
    TempFile() : f_(std::tmpfile()) {}
    ~TempFile() {
        if (f_)
            std::fclose(f_);
    }
    FILE *get() const { return f_; }
    // Returns what lies before the current position, which is the whole output right after
    // writing. The flush comes before the read because a stream open for update may not switch
    // from writing to reading without one. The closing fseek puts the position back, so a test can
    // go on appending or call this again.
    Bytes bytes() const {
        std::fflush(f_);
        const long end = std::ftell(f_);
        Bytes b(static_cast<size_t>(end));
        std::rewind(f_);
        if (end > 0) {
            EXPECT_EQ(std::fread(b.data(), 1, b.size(), f_), b.size());
        }
        std::fseek(f_, end, SEEK_SET);
        return b;
    }
    // Overwrites from the start without truncating and leaves the position at 0 for a read. When a
    // shorter block follows a longer one in the same TempFile, the tail of the longer one stays in
    // the file, so a test must not rely on end of file there.
    void load(const Bytes &b) {
        std::rewind(f_);
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f_);
        std::fflush(f_);
        std::rewind(f_);
    }

private:
    // Owned by this object and closed once, in the destructor; callers of get() only borrow it.
    FILE *f_;
};

Bytes be32(int v) {
    // The cast to unsigned makes the shifts well defined for negative values: -2 becomes FF FF FF
    // FE.
    const unsigned u = static_cast<unsigned>(v);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// Copies the bits into an integer and shifts out the highest byte first, so the result is the same
// on hosts of either byte order. 1.0 gives 3F F0 followed by six zero bytes.
Bytes be64(double d) {
    unsigned long long u;
    std::memcpy(&u, &d, 8);
    Bytes b(8);
    for (int i = 0; i < 8; ++i)
        b[static_cast<size_t>(i)] = static_cast<unsigned char>(u >> (56 - 8 * i));
    return b;
}

void append(Bytes &to, const Bytes &b) { to.insert(to.end(), b.begin(), b.end()); }
// The + 1 takes the terminating zero along, as the stored form ends a class name with it:
// "NUX_SPLINE" takes 11 bytes.
void append_name(Bytes &to, const char *name) { to.insert(to.end(), name, name + std::strlen(name) + 1); }

// The cubic of nine nodes over knots 0 0 0 1 2 3 4 4 4, control points
// (i, i*i, -i) for i = 0..6.
NUX_SPLINE *make_cubic(int rat = 0) {
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 4, rat, 0, 1);
    int i = 0;
    // The walk starts at node0, the third of the nine nodes: the two nodes before it only carry
    // knots, which leaves seven control points for i = 0..6.
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next, ++i) {
        nd->Pw[0] = i;
        nd->Pw[1] = i * i;
        nd->Pw[2] = -i;
        // Any nonzero rat, so -1 as well as 1, gets a fourth component, here rising from 1.0 to
        // 2.5 and always positive.
        if (rat)
            nd->Pw[3] = 1.0 + 0.25 * i;
    }
    return bs;
}

Bytes written(void *obj) {
    TempFile f;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns one. After a failed write the bytes so far still come back.
    EXPECT_EQ(nux_write(obj, f.get()), 0);
    return f.bytes();
}

TEST_F(NuxFile, PrimitivesAreBigEndian) {
    TempFile f;
    const int ints[] = {3, -2, 0x01020304};
    const double doubles[] = {1.0, -0.5};
    EXPECT_EQ(nux_fwrite_ints(ints, 3, f.get()), 3);
    EXPECT_EQ(nux_fwrite_doubles(doubles, 2, f.get()), 2);
    // The bytes are spelled out here instead of built with be32 and be64, so this test also stands
    // apart from those helpers. Three ints and two doubles make 12 + 16 = 28 bytes.
    const Bytes expected = {0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04,
                            0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xBF, 0xE0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(f.bytes(), expected);

    // bytes() left the position at the end of the data, so reading back needs a rewind.
    std::rewind(f.get());
    int back[3];
    double dback[2];
    EXPECT_EQ(nux_fread_ints(back, 3, f.get()), 3);
    EXPECT_EQ(nux_fread_doubles(dback, 2, f.get()), 2);
    EXPECT_EQ(std::memcmp(back, ints, sizeof ints), 0);
    EXPECT_EQ(dback[0], 1.0);
    EXPECT_EQ(dback[1], -0.5);
    EXPECT_EQ(nux_fread_ints(back, 1, f.get()), 0); // end of file: short read
}

TEST_F(NuxFile, SplineStoredFormStartsWithNameAndDimension) {
    NUX_SPLINE *bs = make_cubic();
    const Bytes b = written(bs);
    Bytes head;
    append_name(head, "NUX_SPLINE");
    append(head, be32(3)); // dim
    append(head, be32(0)); // form
    append(head, be32(0)); // ctype
    append(head, be32(3)); // degree
    append(head, be32(4)); // spans
    append(head, be32(0)); // rat
    append(head, be32(3)); // knot 0, multiplicity 3
    append(head, be64(0.0));
    // Must stop the test when b is too short, since std::equal below reads as many bytes from b as
    // head holds: 11 + 24 + 12 = 47.
    ASSERT_GE(b.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
    // 5 knot groups, 7 points of 3 doubles, a box of dim 0.
    EXPECT_EQ(b.size(), 11 + 6 * 4 + 5 * 12 + 7 * 3 * 8 + 4u);
    nux_delete(&bs);
}

TEST_F(NuxFile, SplineRoundTripThroughFileAndBuffer) {
    for (int rat : {0, 1, -1}) {
        NUX_SPLINE *bs = make_cubic(rat);
        // The lower corner lies below the least control point coordinates of the non-rational
        // case, (0, 0, -6). A box rebuilt from the points on reading, instead of taken from the
        // file, would therefore change the bytes compared below.
        const double lo[3] = {-1, -1, -7}, hi[3] = {6, 36, 0};
        nux_box_set(bs, lo, hi);
        const Bytes b = written(bs);

        TempFile f;
        f.load(b);
        void *back = nux_read(f.get());
        ASSERT_NE(back, nullptr) << rat;
        // The reader has to stop exactly at the end of the object. In a list the next member
        // follows at once, so one byte too many or too few would spoil everything after it.
        EXPECT_EQ(std::ftell(f.get()), static_cast<long>(b.size()));
        NUX_SPLINE *r = static_cast<NUX_SPLINE *>(back);
        EXPECT_EQ(r->m, 3);
        EXPECT_EQ(r->n, 4);
        EXPECT_EQ(r->rat, rat);
        EXPECT_EQ(r->node, r->node0);
        // Equal knots share one double: the three leading nodes.
        EXPECT_EQ(r->node0->prev->t, r->node0->t);
        EXPECT_EQ(r->node0->prev->prev->t, r->node0->t);
        EXPECT_NE(r->node0->next->t, r->node0->t);
        // Writing the object that was read must reproduce the input byte for byte, a check that
        // does not depend on what nux_compare looks at.
        EXPECT_EQ(written(back), b);
        EXPECT_EQ(nux_compare(bs, back), 0);

        NUX_DATABUFFER *d = nux_write_buffer(bs);
        ASSERT_NE(d, nullptr);
        // The length is the exact byte count, not rounded up to a kilobyte. For rat = 0 that is
        // 267 bytes for the spline with an empty box plus 48 for the six box values, 315.
        EXPECT_EQ(d->length, static_cast<int>(b.size()));
        EXPECT_EQ(std::memcmp(d->data, b.data(), b.size()), 0);
        void *fromBuffer = nux_read_buffer(d);
        ASSERT_NE(fromBuffer, nullptr);
        EXPECT_EQ(written(fromBuffer), b);
        EXPECT_EQ(nux_compare(bs, fromBuffer), 0);
        // The descriptor is not consumed.
        void *again = nux_read_buffer(d);
        EXPECT_NE(again, nullptr);
        nux_delete(&again);
        // Takes the address of the pointer, frees the buffer and nulls the pointer. The objects
        // read from it are deleted only afterwards, so they must not depend on its memory.
        nux_db_databuffer(&d);
        EXPECT_EQ(d, nullptr);
        nux_delete(&fromBuffer);
        nux_delete(&back);
        nux_delete(&bs);
    }
}

TEST_F(NuxFile, ReadRefusesDamagedNames) {
    TempFile f;
    f.load(Bytes(120, 'A')); // no zero byte within 99 bytes
    EXPECT_EQ(nux_read(f.get()), nullptr);

    Bytes unknown;
    append_name(unknown, "NUX_NOTHING");
    append(unknown, be32(3));
    // Only the first 16 bytes are replaced; the rest of the file still holds the 'A' block. The
    // refusal thus comes from the name and not from running out of input.
    f.load(unknown);
    EXPECT_EQ(nux_read(f.get()), nullptr);
    EXPECT_EQ(std::ftell(f.get()), 12); // only the name was consumed

    EXPECT_EQ(nux_read(nullptr), nullptr);
}

// Stored spline header with the given counts and knot groups.
Bytes spline_form(int dim, int m, int n, int rat, const std::vector<std::pair<int, double>> &groups) {
    Bytes b;
    append_name(b, "NUX_SPLINE");
    // The two zeros are form and ctype. The counts go out unchecked, so a caller can make them
    // contradict the knot groups; control points and box are for the caller to append.
    for (int v : {dim, 0, 0, m, n, rat})
        append(b, be32(v));
    for (auto &g : groups) {
        append(b, be32(g.first));
        append(b, be64(g.second));
    }
    return b;
}

// A running total that frees do not lower, so it bounds all requests of one read together. It has
// to be reset before each measured read.
size_t bytes_allocated = 0;
void *measuring_alloc(int bytes) {
    bytes_allocated += static_cast<size_t>(bytes);
    return nux_al_mem_default(bytes);
}

TEST_F(NuxFile, DamagedSplinesAreRefusedWithoutLargeAllocations) {
    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Multiplicities that overshoot n + 2m - 1 = 9.
    cases.push_back({"overshoot", spline_form(3, 3, 4, 0, {{3, 0}, {1, 1}, {1, 2}, {1, 3}, {4, 4}})});
    // One group of four equal knots in a cubic, where three is the most allowed.
    cases.push_back({"multiplicity above degree", spline_form(3, 3, 4, 0, {{4, 0}})});
    cases.push_back({"zero multiplicity", spline_form(3, 3, 4, 0, {{0, 0}})});
    cases.push_back({"negative dimension", spline_form(-3, 3, 4, 0, {})});
    // 2^30 coordinates of 8 bytes each come to 2^33 bytes for a single point, more than a 32-bit
    // int can hold.
    cases.push_back({"huge dimension", spline_form(1 << 30, 3, 4, 0, {})});
    cases.push_back({"huge degree", spline_form(3, 1 << 20, 4, 0, {})});
    cases.push_back({"bad rat flag", spline_form(3, 3, 4, 2, {})});
    // The crafted file: a billion spans in 30 bytes of header.
    cases.push_back({"billion spans", spline_form(3, 3, 1000000000, 0, {})});
    // The counts ask for 2^24 + 5 knots but the groups supply four. The reader passes the
    // allocation check only if memory grows with the knots it has actually read, not with the
    // stated count.
    cases.push_back({"many spans, few groups", spline_form(3, 3, 1 << 24, 0, {{3, 0}, {1, 1}})});
    // Knots complete but the control points are missing.
    cases.push_back({"no control points", spline_form(3, 3, 4, 0, {{3, 0}, {1, 1}, {1, 2}, {1, 3}, {3, 4}})});
    {
        // Byte for byte the spline of SmallestValidSplineReads up to the box, so the box dimension
        // is the one thing left to refuse.
        Bytes b = spline_form(2, 1, 1, 0, {{1, 0}, {1, 1}});
        for (int i = 0; i < 4; ++i)
            append(b, be64(i));
        append(b, be32(3)); // box of dimension 3 for a 2D spline
        for (int i = 0; i < 6; ++i)
            append(b, be64(0));
        cases.push_back({"box of another dimension", b});
    }
    // Installed after the cases are built and taken out after the loop. The loop uses EXPECT,
    // which carries on after a failure; an ASSERT here would return early and leave the measuring
    // hook in place for later tests.
    nux_mem_init_func(measuring_alloc, nux_dal_mem_default);
    for (const Case &c : cases) {
        TempFile f;
        f.load(c.bytes);
        bytes_allocated = 0;
        EXPECT_EQ(nux_read(f.get()), nullptr) << c.what;
        EXPECT_LT(bytes_allocated, 4096u) << c.what;
    }
    nux_mem_init_func(nullptr, nullptr);
}

TEST_F(NuxFile, SmallestValidSplineReads) {
    // Degree 1 with one span needs n + 2m - 1 = 2 knots, one at 0 and one at 1. The four doubles
    // 0..3 below are the points (0, 1) and (2, 3), hence the 3.0 expected in the last node.
    Bytes b = spline_form(2, 1, 1, 0, {{1, 0}, {1, 1}});
    for (int i = 0; i < 4; ++i)
        append(b, be64(i));
    // Box dimension 0 stands for no box, and reading it leaves the pointer null.
    append(b, be32(0));
    TempFile f;
    f.load(b);
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(nux_read(f.get()));
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(*bs->node0->t, 0.0);
    EXPECT_EQ(*bs->noden->t, 1.0);
    EXPECT_EQ(bs->noden->Pw[1], 3.0);
    EXPECT_EQ(bs->box, nullptr);
    nux_delete(&bs);
}

// Stored splines that once broke the generic operations: a weight that is
// not positive (boxing cut a copy whose form was worked out from the very
// box being computed, without end), and knots whose cut left a knot value
// shared by both pieces (freed twice).
static const unsigned char kBadWeight[] = {
        0x4e, 0x55, 0x58, 0x5f, 0x53, 0x50, 0x4c, 0x49, 0x4e, 0x45, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff,
        0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0x4b, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xff,
        0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0xf0, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0x7b, 0xfc, 0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x4e, 0x55, 0x58, 0x00,
        0x40, 0x08, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x55, 0x58, 0x5f,
        0x50, 0x4f, 0x42, 0x30, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x01, 0x00, 0x61, 0x10, 0x00, 0x74, 0x1f, 0x19, 0x80,
        0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0xf1, 0x19, 0x99, 0x99, 0x99,
        0x66, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
};
static const unsigned char kKnotAcrossCut[] = {
        0x4e, 0x55, 0x58, 0x5f, 0x53, 0x50, 0x4c, 0x49, 0x4e, 0x45, 0x00, 0x00, 0x00, 0x00, 0x03, 0xff,
        0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0x4b, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xff,
        0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x02, 0xf7, 0xff, 0x00, 0x00, 0x00, 0x00, 0xf9, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff,
        0xff, 0xff, 0x44, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x61, 0x00,
        0x00, 0xf3, 0xf3, 0xf3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0xff, 0xff, 0xff,
        0xfc, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x03, 0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x4e, 0x55, 0x58, 0x5f, 0x53, 0x50, 0x4c, 0x49, 0x4e, 0x45, 0x00, 0x00, 0x26, 0x00, 0x02, 0xff,
        0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0x4b, 0x00, 0x00, 0x2b, 0x02, 0x00, 0x00, 0x00, 0x03, 0xff,
        0xff, 0xff, 0xff, 0x7f, 0x96, 0x51, 0xb8, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0xf0, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x55, 0x58, 0x5f, 0x00, 0x00, 0xd1, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0xf1, 0x00, 0x00, 0x40,
};

TEST_F(NuxFile, DamagedSplinesGoThroughTheGenericOperations) {
    const std::vector<std::vector<unsigned char>> inputs = {
        {kBadWeight, kBadWeight + sizeof kBadWeight},
        {kKnotAcrossCut, kKnotAcrossCut + sizeof kKnotAcrossCut},
    };
    // Taken by value because NUX_DATABUFFER holds a plain data pointer. The vector owns the bytes
    // and d sits on the stack, so d must not go to nux_db_databuffer.
    for (std::vector<unsigned char> block : inputs) {
        NUX_DATABUFFER d;
        d.length = static_cast<int>(block.size());
        d.data = block.data();
        void *obj = nux_read_buffer(&d);
        ASSERT_NE(obj, nullptr);
        // The results of the check, the write and the compare are not tested, since either outcome
        // is acceptable for such input. What counts is that each call returns and that both
        // objects can be deleted at the end.
        nux_check(obj);
        NUX_DATABUFFER *w = nux_write_buffer(obj);
        if (w)
            nux_db_databuffer(&w);
        void *copy = nux_copy(obj);
        ASSERT_NE(copy, nullptr);
        nux_compare(obj, copy);
        nux_box(copy);
        nux_delete(&copy);
        nux_delete(&obj);
    }
}

TEST_F(NuxFile, WriteRefusesIncompleteSplines) {
    // Straight from nux_create, with no degree, knots or points filled in.
    NUX_SPLINE *empty = static_cast<NUX_SPLINE *>(nux_create(NUX_SPLINE_ID));
    TempFile f;
    EXPECT_EQ(nux_write(empty, f.get()), -1);
    NUX_SPLINE *bs = make_cubic();
    bs->node0->next->Pw[0] = 0; // still complete
    // The pointer is kept and put back before the delete, so that the spline is whole again and
    // its last point is freed with it.
    double *saved = bs->noden->Pw;
    bs->noden->Pw = nullptr;
    EXPECT_EQ(nux_write(bs, f.get()), -1);
    bs->noden->Pw = saved;
    EXPECT_EQ(nux_write(nullptr, f.get()), -1);
    EXPECT_EQ(nux_write(bs, nullptr), -1);
    nux_delete(&bs);
    nux_delete(&empty);
}

TEST_F(NuxFile, FailedBufferWriteRestoresFileWriting) {
    NUX_SPLINE *empty = static_cast<NUX_SPLINE *>(nux_create(NUX_SPLINE_ID));
    // The refused buffer write must not leave output directed at a buffer: the write that follows
    // has to reach the file. More than 11 bytes means that more than the class name arrived.
    EXPECT_EQ(nux_write_buffer(empty), nullptr);
    NUX_SPLINE *bs = make_cubic();
    TempFile f;
    EXPECT_EQ(nux_write(bs, f.get()), 0);
    EXPECT_GT(f.bytes().size(), 11u);
    nux_delete(&bs);
    nux_delete(&empty);
}

TEST_F(NuxFile, DatabufferLengthRoundsToKilobytes) {
    // Rounds up to the next multiple of 1024: 1025 gives 2048, while 0 and exact multiples stay as
    // they are.
    const int cases[][2] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {4096, 4096}, {0, 0}};
    for (auto &c : cases)
        EXPECT_EQ(nux_get_databuffer_length(c[0]), c[1]) << c[0];
    NUX_DATABUFFER empty = {0, nullptr};
    EXPECT_EQ(nux_read_buffer(&empty), nullptr);
    EXPECT_EQ(nux_read_buffer(nullptr), nullptr);
    nux_db_databuffer(nullptr);
}

TEST_F(NuxFile, PointStoredForms) {
    NUX_POINT *p0 = nux_bld_pt(0, nullptr);
    Bytes expected;
    append_name(expected, "NUX_POINT");
    // A point of dimension 0 ends after its dimension, with no coordinates and no box flag.
    append(expected, be32(0));
    EXPECT_EQ(written(p0), expected);
    nux_delete(&p0);

    const double c[2] = {1.5, -2};
    NUX_POINT *p = nux_bld_pt(2, c);
    nux_box(p);
    const Bytes b = written(p);
    expected.clear();
    append_name(expected, "NUX_POINT");
    append(expected, be32(2));
    append(expected, be64(1.5));
    append(expected, be64(-2));
    // A point's box is stored as a mere flag. Its corners equal the coordinates, so the reader can
    // rebuild it, and below its min is expected to be the point's own array and not a copy.
    append(expected, be32(1));
    EXPECT_EQ(b, expected);
    TempFile f;
    f.load(b);
    NUX_POINT *back = static_cast<NUX_POINT *>(nux_read(f.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(p, back), 0);
    ASSERT_NE(back->box, nullptr);
    EXPECT_EQ(back->box->min, back->array);

    ASSERT_FALSE(expected.empty());
    Bytes bad = expected;
    // The flag is the last big-endian int, so changing the final byte turns 1 into 2. Nothing else
    // is damaged, and the refusal must come from the flag.
    bad[bad.size() - 1] = 2; // box flag other than 0 or 1
    f.load(bad);
    EXPECT_EQ(nux_read(f.get()), nullptr);
    nux_delete(&back);
    nux_delete(&p);
}

TEST_F(NuxFile, ListOfObjectsRoundTrips) {
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    const double c[3] = {1, 2, 3};
    nux_add_link(l, nux_bld_pt(3, c), 1);
    nux_add_link(l, make_cubic(), 1);
    NUX_LIST *inner = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(inner, nux_bld_pt(1, c), 1);
    // The members are handed over to the lists: the test deletes only l and back, never the
    // points, the cubic or inner.
    nux_add_link(l, inner, 1);
    const Bytes b = written(l);
    TempFile f;
    f.load(b);
    void *back = nux_read(f.get());
    ASSERT_NE(back, nullptr);
    // Counts top-level members only; the inner list is one of the three, whatever it holds.
    // Indices start at 0, so index 1 is the cubic.
    EXPECT_EQ(nux_count(back), 3);
    EXPECT_EQ(written(back), b);
    EXPECT_EQ(nux_id_object(nux_index(back, 1)), NUX_SPLINE_ID);
    nux_delete(&back);
    nux_delete(&l);
}

TEST_F(NuxFile, DeepNestingIsRefused) {
    Bytes b;
    // Builds 1001 well-formed lists, each the only member of the one around it and the innermost
    // empty. Only the depth can be the reason to refuse them; the 11 levels further down must
    // still read.
    for (int i = 0; i < 1000; ++i) {
        append_name(b, "NUX_LIST");
        append(b, be32(1));
    }
    append_name(b, "NUX_LIST");
    append(b, be32(0));
    TempFile f;
    f.load(b);
    EXPECT_EQ(nux_read(f.get()), nullptr);

    // Shallow nesting reads.
    Bytes ok;
    for (int i = 0; i < 10; ++i) {
        append_name(ok, "NUX_LIST");
        append(ok, be32(1));
    }
    append_name(ok, "NUX_LIST");
    append(ok, be32(0));
    f.load(ok);
    void *l = nux_read(f.get());
    EXPECT_NE(l, nullptr);
    nux_delete(&l);
}

// A global because the hook is a plain function pointer with no place for state. Text is appended,
// as one nux_print may call the hook several times, so it must be cleared before each print under
// test.
std::string printed;
int capture_print(const char *text) {
    printed += text;
    return 0;
}

TEST_F(NuxFile, PrintGoesThroughPrintHook) {
    // The hook outlives the test, so the previous one is kept and reinstalled at the end.
    nux_print_fn old = nux_init_prstr(capture_print);
    const double c[2] = {1, 2.5};
    NUX_POINT *p = nux_bld_pt(2, c);
    printed.clear();
    EXPECT_EQ(nux_print(p, 0), 0);
    EXPECT_EQ(printed, "CLASS: NUX_POINT\n");
    printed.clear();
    EXPECT_EQ(nux_print(p, 2), 0);
    // rfind with start 0 finds a match only at the beginning, so this is a prefix test. It stops
    // where the pointer value begins, since that differs from run to run.
    EXPECT_EQ(printed.rfind("CLASS: NUX_POINT\npoint pointer: ", 0), 0u);
    EXPECT_NE(printed.find("->dim          2\n"), std::string::npos);
    EXPECT_NE(printed.find("( 1 2.5 )\n"), std::string::npos);
    EXPECT_EQ(nux_print(nullptr, 1), -1);
    EXPECT_EQ(nux_init_prstr(nullptr), capture_print); // null installs nothing
    nux_init_prstr(old);
    nux_delete(&p);
}

} // namespace
