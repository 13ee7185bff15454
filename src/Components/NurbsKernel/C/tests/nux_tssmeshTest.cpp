// Tessellation mesh class: check, comparison, print, stored form and box
// of a hand-built triangle; the element store's slots fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// One triangle (0,0,0), (1,0,0), (0,1,0) with its store record, all in
// one fixture that owns the memory.
struct TssTriangle {
    NUX_TSS_MESH mesh{};
    NUX_TSS_STORE store{};
    NUX_TSS_POLY poly{};
    NUX_TSS_EDGE e[3]{};
    NUX_TSS_VERT v[3]{};
    TssTriangle()
    {
        mesh.id = NUX_TSS_MESH_ID;
        mesh.npoly = 1;
        mesh.nedge = 3;
        mesh.nvert = 3;
        mesh.maxlev = 2;
        mesh.poly0 = &poly;
        mesh.edge0 = &e[0];
        mesh.vert0 = &v[0];
        mesh.store = &store;
        store.poly_blk = 20;
        store.edge_blk = 40;
        store.vert_blk = 20;
        poly.next = poly.prev = &poly;
        poly.nedges = 3;
        poly.edge0 = &e[0];
        const double P[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; ++i) {
            NUX_TSS_EDGE &x = e[i];
            x.next = x.pnext = &e[(i + 1) % 3];
            x.prev = x.pprev = &e[(i + 2) % 3];
            x.owner = &poly;
            x.v0 = &v[i];
            x.v1 = &v[(i + 1) % 3];
            x.end[0].uv[0] = P[i][0];
            x.end[0].uv[1] = P[i][1];
            v[i].next = &v[(i + 1) % 3];
            v[i].prev = &v[(i + 2) % 3];
            v[i].edge0 = &e[i];
            std::memcpy(v[i].P, P[i], sizeof P[i]);
        }
    }
    ~TssTriangle()
    {
        if (mesh.box)
            nux_db_mmbox(&mesh.box, 3);
    }
};

std::string tss_captured;
int tss_capture(const char *text)
{
    tss_captured += text;
    return 0;
}

std::string tss_print(void *obj, int level)
{
    nux_print_fn old = nux_init_prstr(tss_capture);
    tss_captured.clear();
    nux_print(obj, level);
    nux_init_prstr(old);
    return tss_captured;
}

} // namespace

class NuxTssMesh : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssMesh, TriangleChecksPrintsAndCompares)
{
    TssTriangle t;
    EXPECT_EQ(nux_check(&t.mesh), 0);
    EXPECT_EQ(tss_print(&t.mesh, 1), "CLASS: NUX_TSS_MESH\n"
                                     "Number of polygons:        1\n"
                                     "Number of edges:           3\n"
                                     "Number of vertices:        3\n"
                                     "Maximum subdivision level: 2\n");
    const std::string deep = tss_print(&t.mesh, 2);
    EXPECT_NE(deep.find("   Edges:              0 1 2\n"), std::string::npos) << deep;
    EXPECT_NE(deep.find("   Twin edge:           NULL\n"), std::string::npos);
    EXPECT_NE(deep.find("   End vertex:          1 (0, 0)\n"), std::string::npos) << deep;
    EXPECT_NE(deep.find("   Position:            (0, 1, 0)\n"), std::string::npos);
    TssTriangle u;
    EXPECT_EQ(nux_compare(&t.mesh, &u.mesh), 0);
    u.mesh.maxlev = 3;
    EXPECT_EQ(nux_compare(&t.mesh, &u.mesh), 504);
    u.mesh.nvert = 4;
    EXPECT_EQ(nux_compare(&t.mesh, &u.mesh), 503);
}

TEST_F(NuxTssMesh, ChecksCatchBrokenLinks)
{
    struct Case {
        void (*spoil)(TssTriangle &);
        int want;
    } cases[] = {
        {[](TssTriangle &t) { t.poly.nedges = 0; }, 4},
        {[](TssTriangle &t) { t.e[1].owner = nullptr; }, 7},
        {[](TssTriangle &t) { t.poly.nedges = 2; }, 8},
        {[](TssTriangle &t) { t.e[0].twin = &t.e[1]; }, 13},
        {[](TssTriangle &t) { t.e[1].v0 = &t.v[2]; }, 15},
        {[](TssTriangle &t) { t.v[2].edge0 = nullptr; }, 24},
        {[](TssTriangle &t) { t.v[2].edge0 = &t.e[0]; }, 25},
    };
    for (const Case &c : cases) {
        TssTriangle t;
        c.spoil(t);
        EXPECT_EQ(nux_check(&t.mesh), c.want);
    }
}

TEST_F(NuxTssMesh, StoredFormBoxAndStoreSlots)
{
    TssTriangle t;
    const std::vector<uint8_t> bytes = stored(&t.mesh);
    // Name, four counts, one polygon of three ints, three edges of five
    // ints and eight doubles, three vertices of one int and three doubles,
    // three block sizes.
    EXPECT_EQ(bytes.size(), sizeof("NUX_TSS_MESH") + 4 * (4 + 3 + 3 * 5 + 3 + 3) + 8 * (3 * 8 + 3 * 3));
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(&t.mesh, mn, mx), 0);
    EXPECT_EQ(mn[0], 0.0);
    EXPECT_EQ(mx[0], 1.0);
    EXPECT_EQ(mx[1], 1.0);
    EXPECT_EQ(nux_dim(&t.mesh), 3);
    EXPECT_EQ(nux_translate(&t.mesh, mn), -1);
    // The element store has not landed: making, copying and reading
    // meshes answer null.
    EXPECT_EQ(nux_create(NUX_TSS_MESH_ID), nullptr);
    EXPECT_EQ(nux_copy(&t.mesh), nullptr);
    EXPECT_EQ(from_bytes(bytes), nullptr);
}
