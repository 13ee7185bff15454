// Triangle strips: every triangle visited once, strips entered through the
// previous triangle's exit edge, numbering, and the walk over the strips.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/tessellation/nux_tssstrip.h"
#include "nux_faceTestUtil.h"
#include "nux_tssTestUtil.h"

namespace {

using nuxtsstest::HeldMesh;

struct TssStripSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssStripSetup() { nux_tss_return_setup(&s); }
};

// Triangles of a wavy trimmed face (a square with a round hole); the face
// lives as long as the mesh, whose ends refer to its trimming edges.
struct TssStripFaceMesh {
    nuxfacetest::HeldFace face;
    HeldMesh mesh;
    explicit TssStripFaceMesh(double max_len)
        : face(nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.3), nuxfacetest::polygon({0, 0, 3, 0, 3, 3, 0, 3}, 0),
                                 {nuxfacetest::loop({nuxtsstest::uv_circle(1.5, 1.5, 0.5, false)}, 1)}))
    {
        TssStripSetup setup;
        nux_tss_setup_subd_crit_max_edge_length(setup.s, max_len);
        EXPECT_EQ(nux_tss_face(face.f, setup.s, &mesh.m), 0);
    }
};

NUX_TSS_EDGE *tssstrip_test_place(const NUX_TSS_POLY *p, int k)
{
    NUX_TSS_EDGE *e = p->edge0;
    while (k-- > 0)
        e = e->pnext;
    return e;
}

// Walks the strips and checks each: consecutive numbers, every later
// triangle entered through its first edge from the previous one's exit.
void tssstrip_test_walk(NUX_TSS_MESH *m, int strips)
{
    std::set<const NUX_TSS_POLY *> seen;
    NUX_TSS_POLY *first = nullptr, *last = nullptr;
    int walked = 0, total = 0, expect_first = 1;
    while (int n = nux_tss_get_next_strip(m, &first, &last)) {
        ++walked;
        total += n;
        EXPECT_EQ(first->flag, expect_first);
        NUX_TSS_POLY *p = first;
        for (int j = 1; j <= n; ++j, p = p->next) {
            EXPECT_TRUE(seen.insert(p).second);
            EXPECT_EQ(p->flag, expect_first + j - 1);
            if (j < n) {
                // Exit at place 1 after an odd count, 2 after an even one.
                NUX_TSS_EDGE *exit = tssstrip_test_place(p, j % 2 == 1 ? 1 : 2);
                EXPECT_EQ(p->next->edge0->twin, exit) << j;
                EXPECT_EQ(exit->twin->owner, p->next);
            }
        }
        EXPECT_EQ(p->prev, last);
        expect_first = last->flag + 2;
    }
    EXPECT_EQ(walked, strips);
    EXPECT_EQ(total, m->num_poly);
    EXPECT_EQ(static_cast<int>(seen.size()), m->num_poly);
}

TEST(TssStrip, StripsCoverTheMeshOnce)
{
    for (int max_len : {1, 2, 7, 1000}) {
        SCOPED_TRACE(max_len);
        TssStripFaceMesh fm(0.3);
        HeldMesh &m = fm.mesh;
        ASSERT_NE(m.m, nullptr);
        const int n = m.m->num_poly;
        ASSERT_GT(n, 50);
        const int strips = nux_tss_tri_strip_sort(m.m, max_len);
        ASSERT_GT(strips, 0);
        EXPECT_EQ(m.m->num_poly, n);
        EXPECT_LT(strips, n); // long strips form, and with max_len 1 singles merge
        tssstrip_test_walk(m.m, strips);
        EXPECT_EQ(nux_check(m.m), 0);
    }
}

TEST(TssStrip, OneTriangleAndRefusals)
{
    HeldMesh m;
    m.m = nux_tss_fetch_mesh(4, 4, 4);
    NUX_TSS_POLY *p = nux_tss_fetch_poly(m.m);
    nux_tss_mesh_add_poly(m.m, p);
    NUX_TSS_VERT *v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = nux_tss_fetch_vert(m.m);
        nux_tss_mesh_add_vert(m.m, v[i]);
        const double X[3] = {double(i == 1), double(i == 2), 0};
        nux_tss_vert_set_xyz(v[i], X);
    }
    for (int i = 0; i < 3; ++i) {
        NUX_TSS_EDGE *e = nux_tss_fetch_edge(m.m);
        nux_tss_mesh_add_edge(m.m, e);
        nux_tss_poly_add_edge(p, e, nullptr);
        nux_tss_edge_set_vert(e, 0, v[i]);
        nux_tss_edge_set_vert(e, 1, v[(i + 1) % 3]);
        for (int k = 0; k < 2; ++k) {
            e->end[k].uv[0] = v[(i + k) % 3]->xyz[0];
            e->end[k].uv[1] = v[(i + k) % 3]->xyz[1];
        }
    }
    EXPECT_EQ(nux_tss_tri_strip_sort(m.m, 10), 1);
    EXPECT_EQ(p->flag, 1);
    NUX_TSS_POLY *first = nullptr, *last = nullptr;
    EXPECT_EQ(nux_tss_get_next_strip(m.m, &first, &last), 1);
    EXPECT_EQ(first, p);
    EXPECT_EQ(last, p);
    EXPECT_EQ(nux_tss_get_next_strip(m.m, &first, &last), 0);

    // A quadrilateral is refused and the mesh left as it was.
    TssStripFaceMesh fm(0.5);
    HeldMesh &q = fm.mesh;
    NUX_TSS_EDGE *e = q.m->poly0->edge0;
    NUX_TSS_EDGE *extra = nux_tss_fetch_edge(q.m);
    nux_tss_mesh_add_edge(q.m, extra);
    nux_tss_poly_add_edge(q.m->poly0, extra, e);
    const int flag0 = q.m->poly0->next->flag;
    EXPECT_EQ(nux_tss_tri_strip_sort(q.m, 10), -1);
    EXPECT_EQ(q.m->poly0->next->flag, flag0);
    nux_tss_edge_extract_from_poly(q.m->poly0, extra);
}

} // namespace
