// Meshes: building from index arrays, growing arrays, labels, checks,
// prints, copies, deletes that free each element once, stored elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NurbsKernel/C/mesh/nux_mesh.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_srfTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// Labels are these indices plus one. Triangles 1-2-3 and 1-3-4 both run counter-clockwise and
// share the edge between vertices 1 and 3.
const double kTrimeshP[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};

// The faces are flat triples of vertex labels counted from 1. No edges are passed, so the mesh
// must derive them from the triples. At most four vertices can be asked for, the size of the point
// table.
NUX_MESH *trimesh_build(const std::vector<int> &faces, int nv = 4)
{
    const double *pts[4] = {kTrimeshP[0], kTrimeshP[1], kTrimeshP[2], kTrimeshP[3]};
    return nux_bld_mesh(nv, 0, static_cast<int>(faces.size() / 3), pts, nullptr, faces.data());
}

// The ring is read in list order. An element is stored before the wrap is tested, so a ring of one
// gives one entry and an empty mesh gives none.
std::vector<NUX_MESHEDGE *> trimesh_edges(NUX_MESH *m)
{
    std::vector<NUX_MESHEDGE *> v;
    for (NUX_MESHEDGE *e = m->edge0; e; e = e->next) {
        v.push_back(e);
        if (e->next == m->edge0)
            break;
    }
    return v;
}

std::vector<NUX_MESHVERTEX *> trimesh_vertices(NUX_MESH *m)
{
    std::vector<NUX_MESHVERTEX *> v;
    for (NUX_MESHVERTEX *x = m->vertex0; x; x = x->next) {
        v.push_back(x);
        if (x->next == m->vertex0)
            break;
    }
    return v;
}

// The print hook is a plain function pointer and can carry no state of its own, so the text
// gathers in a variable outside it.
std::string trimesh_captured;
int trimesh_capture(const char *text)
{
    trimesh_captured += text;
    return 0;
}

} // namespace

class NuxTriMesh : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTriMesh, OneFaceBuildsItsThreeEdges)
{
    NUX_MESH *m = trimesh_build({1, 2, 3}, 3);
    auto e = trimesh_edges(m);
    auto v = trimesh_vertices(m);
    ASSERT_EQ(e.size(), 3u);
    // Edge k lies opposite vertex k: edge 0 joins 2 and 3, edge 1 joins 3 and 1, edge 2 joins 1
    // and 2. All three follow the face's direction, so none is flagged as reversed.
    const int ends[3][2] = {{2, 3}, {3, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e[k]->label, k + 1);
        EXPECT_EQ(e[k]->vertex[0]->label, ends[k][0]);
        EXPECT_EQ(e[k]->vertex[1]->label, ends[k][1]);
        EXPECT_EQ(nux_meshvertex_edgecnt(v[k]), 2);
        EXPECT_EQ(nux_meshface_reverse(m->face0, k), 0);
    }
    EXPECT_EQ(nux_check(m), 0);
    EXPECT_EQ(nux_count_mesh(m, 1), 3);
    EXPECT_EQ(nux_count_mesh(m, 4), -1);
    NUX_MESHVERTEX *fv[3];
    ASSERT_EQ(nux_get_meshface_vertex(m->face0, &fv[0], &fv[1], &fv[2]), 0);
    EXPECT_EQ(fv[0]->label, 1);
    EXPECT_EQ(fv[2]->label, 3);
    nux_print_fn old = nux_init_prstr(trimesh_capture);
    trimesh_captured.clear();
    nux_print(m, 1);
    // The former print function goes back before the checks, so nothing printed later lands in the
    // captured text.
    nux_init_prstr(old);
    EXPECT_NE(trimesh_captured.find("    3 middle --->---*--->---\n"), std::string::npos) << trimesh_captured;
    EXPECT_NE(trimesh_captured.find("    3 manifold boundary edges (one face)\n"), std::string::npos);
    // The Euler number is vertices minus edges plus faces, 3 - 3 + 1 = 1.
    EXPECT_NE(trimesh_captured.find("1 faces\nEuler Number: 1\n"), std::string::npos);
    nux_delete(&m);
}

TEST_F(NuxTriMesh, SecondFaceReusesTheSharedEdgeReversedAndBadTriplesAreSkipped)
{
    // The second triple repeats vertex 3 and the last names vertex 9 of four, so two faces remain.
    // The first makes three edges and the other adds two, giving five.
    NUX_MESH *m = trimesh_build({1, 2, 3, 1, 3, 3, 1, 3, 4, 1, 9, 2});
    auto e = trimesh_edges(m);
    ASSERT_EQ(e.size(), 5u);
    NUX_MESHFACE *second = m->face0->next;
    EXPECT_EQ(second->label, 3) << "the skipped triple used up label 2";
    EXPECT_EQ(second->edge[2], e[1]) << "edge 3->1 reused";
    // The second face needs the edge from 1 to 3, but the stored edge runs from 3 to 1, hence the
    // reverse flag.
    EXPECT_EQ(nux_meshface_reverse(second, 2), 1);
    EXPECT_EQ(second->edge[0]->vertex[0]->label, 3);
    EXPECT_EQ(second->edge[0]->vertex[1]->label, 4);
    EXPECT_EQ(second->edge[1]->vertex[1]->label, 1);
    EXPECT_EQ(nux_count_mesh(m, 2), 2);
    EXPECT_EQ(nux_check(m), 0);
    EXPECT_EQ(nux_meshedge_facecnt(e[1]), 2);
    // Reversing twice restores the face.
    NUX_MESHFACE before = *second;
    nux_reverse_meshface(second);
    // A single reversal must also leave the face consistent with its edges, not just the pair that
    // cancels out.
    EXPECT_EQ(nux_check(second), 0);
    nux_reverse_meshface(second);
    EXPECT_EQ(second->flags, before.flags);
    EXPECT_EQ(second->edge[1], before.edge[1]);
    nux_delete(&m);
}

TEST_F(NuxTriMesh, NinthEdgeGrowsTheVertexArray)
{
    NUX_MESHVERTEX *c = nux_bld_meshvertex(kTrimeshP[0]);
    std::vector<NUX_MESHVERTEX *> rim;
    for (int i = 0; i < 9; ++i) {
        rim.push_back(nux_bld_meshvertex(kTrimeshP[1]));
        nux_bld_meshedge(c, rim.back());
        // The centre's array holds 8 entries until the ninth edge, then 16;
        // each rim vertex's holds 8.
        EXPECT_EQ(nux_size(c) - nux_size(rim[0]), i < 8 ? 0 : 8 * static_cast<int>(sizeof(void *)))
            << i;
    }
    EXPECT_EQ(nux_meshvertex_edgecnt(c), 9);
    EXPECT_NE(c->edge[8], nullptr);
    // The slots beyond the ninth edge must be null after the growth.
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(c->edge[i], nullptr);
    // Deleting the centre takes all nine edges with it, which must also be removed from the rim
    // vertices; their arrays are released and set to null.
    void *p = c;
    EXPECT_EQ(nux_delete(&p), 0);
    for (NUX_MESHVERTEX *v : rim) {
        EXPECT_EQ(nux_meshvertex_edgecnt(v), 0);
        EXPECT_EQ(v->edge, nullptr);
        nux_delete(&v);
    }
}

TEST_F(NuxTriMesh, VertexChecksAndLoopEdgesAreDeletedOnce)
{
    NUX_MESHVERTEX *a = nux_bld_meshvertex(kTrimeshP[0]), *b = nux_bld_meshvertex(kTrimeshP[1]);
    NUX_MESHEDGE *e = nux_bld_meshedge(a, b);
    EXPECT_EQ(nux_check(a), 0);
    // A non-loop edge listed twice.
    a->edge[1] = e;
    // The low 16 bits of packed hold the edge count. The mask clears them and keeps the upper bits
    // before 2 is written.
    a->packed = (a->packed & ~0xffffu) | 2u;
    EXPECT_EQ(nux_check(a), 7);
    // The damage is undone first, so the loop edge is added to a vertex whose list and count
    // agree.
    a->edge[1] = nullptr;
    a->packed = (a->packed & ~0xffffu) | 1u;
    // A loop edge lists its vertex twice; deleting the vertex frees it once.
    NUX_MESHEDGE *loop = nux_bld_meshedge(a, a);
    // The edge to b counts once and the loop twice, 1 + 2 = 3.
    EXPECT_EQ(nux_meshvertex_edgecnt(a), 3);
    EXPECT_EQ(nux_check(a), 0);
    EXPECT_EQ(nux_check(loop), 0);
    void *p = a;
    EXPECT_EQ(nux_delete(&p), 0); // the sanitizer catches a double free
    EXPECT_EQ(nux_meshvertex_edgecnt(b), 0);
    nux_delete(&b);
}

TEST_F(NuxTriMesh, DeletingAVertexTakesItsEdgesAndFaces)
{
    NUX_MESH *m = trimesh_build({1, 2, 3}, 3);
    auto v = trimesh_vertices(m);
    auto e = trimesh_edges(m);
    void *p = v[0];
    EXPECT_EQ(nux_delete(&p), 0);
    // The list heads are set by hand to what survives, vertices 2 and 3 and the edge between them,
    // before the mesh is checked and deleted.
    m->vertex0 = v[1];
    // Edges 3->1 and 1->2 are gone with the face; edge 2->3 stays.
    EXPECT_EQ(m->edge0 == e[0] || m->edge0 == e[1] || m->edge0 == e[2], true);
    EXPECT_EQ(nux_meshedge_facecnt(e[0]), 0);
    // Vertex 2 lost the edge to 1 and keeps the one to 3; vertex 3 likewise lost one of its two.
    EXPECT_EQ(nux_meshvertex_edgecnt(v[1]), 1);
    EXPECT_EQ(nux_meshvertex_edgecnt(v[2]), 1);
    m->edge0 = e[0];
    // The one remaining edge has to form a ring by itself.
    e[0]->next = e[0]->prev = e[0];
    m->face0 = nullptr;
    EXPECT_EQ(nux_check(m), 0);
    nux_delete(&m);
}

TEST_F(NuxTriMesh, CopyRelabelsAndComparesEqual)
{
    NUX_MESH *m = trimesh_build({1, 2, 3, 1, 3, 4});
    // Label 40 breaks the sequence. Copying numbers the source afresh as well, so the label is 1
    // again afterwards: a copy is not free of effects on its source.
    m->vertex0->label = 40;
    NUX_MESH *c = static_cast<NUX_MESH *>(nux_copy(m));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m->vertex0->label, 1);
    EXPECT_EQ(nux_compare(m, c), 0);
    EXPECT_EQ(nux_check(c), 0);
    c->face0->next->label = 7;
    EXPECT_EQ(nux_compare(m, c), 503);
    EXPECT_EQ(nux_label_mesh(c, "vv"), 1);
    EXPECT_EQ(nux_label_mesh(c, nullptr), 2);
    EXPECT_EQ(nux_write(m, nullptr), -1);
    nux_delete(&c);
    nux_delete(&m);
}

TEST_F(NuxTriMesh, StoredElementsAndEdgeGeometry)
{
    NUX_MESHVERTEX *a = nux_bld_meshvertex(kTrimeshP[0]), *b = nux_bld_meshvertex(kTrimeshP[1]);
    NUX_MESHEDGE *e = nux_bld_meshedge(a, b);
    e->label = 5;
    // Bits 22 and 23 are both set so that the check after reading can find the two of them as the
    // value 3.
    e->packed |= (1u << 22) | (1u << 23);
    for (int i = 0; i < 3; ++i) {
        e->tangent[0][i] = i + 1;
        e->tangent[1][i] = -i;
    }
    void *back = from_bytes(stored(e));
    ASSERT_NE(back, nullptr);
    NUX_MESHEDGE *r = static_cast<NUX_MESHEDGE *>(back);
    EXPECT_EQ(r->label, 5);
    EXPECT_EQ(r->tangent[0][2], 3.0);
    EXPECT_EQ(r->tangent[1][1], -1.0);
    EXPECT_EQ((r->packed >> 22) & 3u, 3u);
    nux_delete(&back);
    double t = 0.0;
    // The edge runs from (0, 0, 0) to (1, 0, 0). The first point projects to x = 5 and is clamped
    // to the end, t = 1; the second projects to x = 0.5 however far it lies to the side.
    const double beyond[3] = {5, 1, 0}, mid[3] = {0.5, 3, 0};
    ASSERT_EQ(nux_close_point(e, beyond, &t), 0);
    EXPECT_EQ(t, 1.0);
    ASSERT_EQ(nux_close_point(e, mid, &t), 0);
    EXPECT_EQ(t, 0.5);
    void *va = from_bytes(stored(a));
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(nux_compare(a, va), 0);
    nux_delete(&va);
    // The stored edge count must fit its 16-bit field.
    std::vector<uint8_t> bad = stored(a);
    // The count is a four-byte integer with its highest byte first, so a 1 in the third byte from
    // the end adds 65536, one more than 16 bits can hold.
    bad[bad.size() - 3] = 1;
    EXPECT_EQ(from_bytes(bad), nullptr);
    // Deleting a also frees the edge, so only b is left to delete.
    void *p = a;
    nux_delete(&p);
    nux_delete(&b);
}

TEST_F(NuxTriMesh, FaceOrientationInItsSurfacesParameters)
{
    NUX_SURFACE *s = grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
    // The parameters (0, 0), (1, 0), (0, 1) run counter-clockwise. The edges below follow that
    // direction, each opposite its vertex, so all three reverse flags are 0; the check gives 0 for
    // this order and 1 once the face is reversed.
    NUX_MESHVERTEX *v[3] = {nux_bld_meshvertex_two(s, 0, 0), nux_bld_meshvertex_two(s, 1, 0),
                            nux_bld_meshvertex_two(s, 0, 1)};
    NUX_MESHEDGE *e0 = nux_bld_meshedge(v[1], v[2]), *e1 = nux_bld_meshedge(v[2], v[0]),
                 *e2 = nux_bld_meshedge(v[0], v[1]);
    NUX_MESHFACE *f = nux_bld_meshface(e0, 0, e1, 0, e2, 0);
    EXPECT_EQ(rma_check_meshface_orientation(f), 0);
    nux_reverse_meshface(f);
    EXPECT_EQ(rma_check_meshface_orientation(f), 1);
    // The edges and the face go with the vertices they hang on, so they are not deleted
    // separately. The surface the vertices were built on goes last.
    for (NUX_MESHVERTEX *x : v) {
        void *p = x;
        nux_delete(&p);
    }
    nux_delete(&s);
}
