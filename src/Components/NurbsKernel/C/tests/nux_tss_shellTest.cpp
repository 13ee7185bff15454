// Shell tessellation: the face meshes of a closed shell stitched into one
// watertight mesh, the refusals, and the union of meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxbool.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "nux_tssTestUtil.h"
#include "nux_tss_shTestUtil.h"

#include "nux_tssCgalTestUtil.h"

namespace {

struct TssShellSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssShellSetup() { nux_tss_return_setup(&s); }
};

using nuxtssshtest::HeldShell;
using nuxtsstest::HeldMesh;

TEST(TssShell, BoxGivesOneClosedMeshWithEightCorners)
{
    HeldShell box(nuxtssshtest::box());
    TssShellSetup setup;
    HeldMesh m;
    ASSERT_EQ(nux_tss_shell(box.s, setup.s, &m.m), 0);
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(nuxtssshtest::untwinned(m.m), 0);
    EXPECT_EQ(nuxtssshtest::euler(m.m), 2);
    EXPECT_NEAR(nuxtssshtest::volume(m.m), 1.0, 1e-12);
    // Each corner of the box is one vertex of the mesh.
    for (int c = 0; c < 8; ++c) {
        const double X[3] = {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)};
        int at = 0;
        const NUX_TSS_VERT *v = m.m->vert0;
        for (int i = 0; i < m.m->num_vert; ++i, v = v->next)
            at += std::fabs(v->xyz[0] - X[0]) + std::fabs(v->xyz[1] - X[1]) + std::fabs(v->xyz[2] - X[2]) < 1e-12;
        EXPECT_EQ(at, 1) << c;
    }
    EXPECT_EQ(nux_check(m.m), 0);
}

// The octant sphere's faces are curved and their shared edges are conic
// chains: the stitched mesh is closed and encloses the ball within the
// face tolerance.
TEST(TssShell, OctantSphereIsClosedAndEnclosesTheBall)
{
    for (double ftol : {1e-2, 2e-3}) {
        SCOPED_TRACE(ftol);
        const double r = 2.0;
        int status = -1;
        HeldShell sh(nux_sh_sph_wop(nullptr, r, 1e-6, &status));
        ASSERT_EQ(status, 0);
        TssShellSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, ftol);
        HeldMesh m;
        ASSERT_EQ(nux_tss_shell(sh.s, setup.s, &m.m), 0);
        EXPECT_EQ(nuxtssshtest::untwinned(m.m), 0);
        EXPECT_EQ(nuxtssshtest::euler(m.m), 2);
        const double ball = 4.0 / 3.0 * M_PI * r * r * r;
        const double vol = nuxtssshtest::volume(m.m);
        EXPECT_LT(vol, ball);
        EXPECT_GT(vol, ball - 4.0 * M_PI * r * r * 2.0 * ftol);
        const NUX_TSS_VERT *v = m.m->vert0;
        for (int i = 0; i < m.m->num_vert; ++i, v = v->next)
            EXPECT_NEAR(std::sqrt(v->xyz[0] * v->xyz[0] + v->xyz[1] * v->xyz[1] + v->xyz[2] * v->xyz[2]), r, 1e-5);
    }
}

// Faces tessellated at different densities: along every shared edge the
// vertices of each side are inserted into the other, every triangle stays
// a triangle and the result is closed.
TEST(TssShell, StitchInsertsVerticesOfDifferentDensities)
{
    HeldShell box(nuxtssshtest::box(2.0));
    const auto faces = nuxtssshtest::faces_of(box.s);
    std::vector<NUX_TSS_MESH *> meshes;
    int before = 0;
    for (size_t k = 0; k < faces.size(); ++k) {
        TssShellSetup setup;
        nux_tss_setup_subd_crit_max_edge_length(setup.s, 2.0 / (1 + 2 * k));
        NUX_TSS_MESH *m = nullptr;
        ASSERT_EQ(nux_tss_face(faces[k], setup.s, &m), 0);
        before += m->num_vert;
        meshes.push_back(m);
    }
    TssShellSetup setup;
    int failed = -1;
    HeldMesh u;
    u.m = nux_tss_shell_stitch(box.s, setup.s, meshes.data(), 6, &failed);
    ASSERT_NE(u.m, nullptr);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(nuxtssshtest::untwinned(u.m), 0);
    EXPECT_EQ(nuxtssshtest::euler(u.m), 2);
    EXPECT_NEAR(nuxtssshtest::volume(u.m), 8.0, 1e-9);
    EXPECT_LT(u.m->num_vert, before);
    const NUX_TSS_POLY *p = u.m->poly0;
    for (int i = 0; i < u.m->num_poly; ++i, p = p->next)
        EXPECT_EQ(p->num_edge, 3);
    // Every vertex lies on the box.
    const NUX_TSS_VERT *v = u.m->vert0;
    for (int i = 0; i < u.m->num_vert; ++i, v = v->next) {
        int on = 0;
        for (int c = 0; c < 3; ++c)
            on += std::fabs(v->xyz[c]) < 1e-9 || std::fabs(v->xyz[c] - 2.0) < 1e-9;
        EXPECT_GE(on, 1);
    }
}

double tssshell_gap(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Merged and inserted vertices get their end records recomputed for their
// new place, several ends of one fan on the same trimming edge or face:
// every end on a trimming edge must describe its own vertex (its 3D curve
// at t, its face's surface at (u, v), its pedge at s), and every end on a
// face must put (u, v) under its vertex.
TEST(TssShell, EndRecordsDescribeTheirVertices)
{
    struct Body {
        const char *name;
        NUX_SHELL *sh;
        double ftol;
    };
    const double centre[3] = {0, 0, 0};
    int status = 0;
    std::vector<Body> bodies = {{"two-face sphere", nux_sh_sph(centre, 2.0), 1e-2},
                                {"octant sphere", nux_sh_sph_wop(nullptr, 2.0, 1e-6, &status), 1e-2},
                                {"sheet", nuxtssshtest::sheet(3), 1e-3}};
    for (Body &b : bodies) {
        SCOPED_TRACE(b.name);
        HeldShell sh(b.sh);
        ASSERT_NE(sh.s, nullptr);
        TssShellSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, b.ftol);
        HeldMesh m;
        ASSERT_EQ(nux_tss_shell(sh.s, setup.s, &m.m), 0);
        int on_te = 0;
        double gap_srf = 0, gap_crv = 0, gap_pedge = 0;
        const NUX_TSS_EDGE *e = m.m->edge0;
        for (int i = 0; i < m.m->num_edge && e; ++i, e = e->next)
            for (int k = 0; k < 2; ++k) {
                const NUX_TSS_END &end = e->end[k];
                const NUX_TSS_VERT *V = e->vert[k];
                if (!end.obj || !V)
                    continue;
                const int id = nux_id_object(end.obj);
                NUX_FACE *f = id == NUX_TEDGE_ID ? nux_face_of_te(static_cast<NUX_TEDGE *>(end.obj))
                              : id == NUX_FACE_ID ? static_cast<NUX_FACE *>(end.obj)
                                                  : nullptr;
                if (!f)
                    continue;
                double S[3];
                ASSERT_GE(nux_eval2_0(end.uv[0], end.uv[1], f->srf, S), 0);
                gap_srf = std::fmax(gap_srf, tssshell_gap(S, V->xyz));
                if (id != NUX_TEDGE_ID)
                    continue;
                auto *te = static_cast<NUX_TEDGE *>(end.obj);
                ++on_te;
                double C[3], uv[2];
                if (void *E = nux_edge_of_te(te)) {
                    ASSERT_GE(nux_eval1_0(end.t, E, C), 0);
                    gap_crv = std::fmax(gap_crv, tssshell_gap(C, V->xyz));
                }
                // Through the surface: a seam point has two (u, v).
                if (te->pedge) {
                    ASSERT_GE(nux_eval1_0(end.s, te->pedge, uv), 0);
                    ASSERT_GE(nux_eval2_0(uv[0], uv[1], f->srf, S), 0);
                    gap_pedge = std::fmax(gap_pedge, tssshell_gap(S, V->xyz));
                }
            }
        EXPECT_GT(on_te, 0);
        // The two-face sphere's seam chains follow its 3D seam only to
        // within their fitting tolerance.
        EXPECT_LT(gap_srf, 1e-6);
        EXPECT_LT(gap_crv, 0.5 * b.ftol);
        EXPECT_LT(gap_pedge, 0.5 * b.ftol);
    }
}

TEST(TssShell, RefusalsLeaveNoMesh)
{
    TssShellSetup setup;
    {
        // A face with a flipped normal.
        HeldShell box(nuxtssshtest::box());
        box.s->face0->next->flipnorm = 1;
        HeldMesh m;
        EXPECT_EQ(nux_tss_shell(box.s, setup.s, &m.m), 1);
        EXPECT_EQ(m.m, nullptr);
    }
    {
        // A face that cannot be tessellated (its surface shrunk to a point):
        // its status, and the meshes of the faces before it are freed.
        HeldShell box(nuxtssshtest::box());
        NUX_FACE *f = box.s->face0->prev;
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
        NUX_SNODE *row = s->node0;
        for (int j = 0; j < s->nv + s->mv; ++j, row = row->vnext) {
            NUX_SNODE *n = row;
            for (int i = 0; i < s->nu + s->mu; ++i, n = n->unext)
                n->Pw[0] = n->Pw[1] = n->Pw[2] = 0.5;
        }
        HeldMesh m;
        NUX_TSS_MESH *direct = nullptr;
        const int face_status = nux_tss_face(f, setup.s, &direct);
        if (direct)
            nux_tss_return_mesh(&direct);
        ASSERT_NE(face_status, 0);
        EXPECT_EQ(nux_tss_shell(box.s, setup.s, &m.m), face_status);
        EXPECT_EQ(m.m, nullptr);
    }
}

TEST(TssShell, UnionNumbersAcrossMeshesAndTakesThemOver)
{
    HeldShell box(nuxtssshtest::box());
    const auto faces = nuxtssshtest::faces_of(box.s);
    TssShellSetup setup;
    std::vector<NUX_TSS_MESH *> ms(3, nullptr);
    int np = 0, ne = 0, nv = 0;
    for (int k = 0; k < 3; ++k) {
        nux_tss_setup_subd_crit_max_edge_length(setup.s, 1.0 / (k + 1));
        ASSERT_EQ(nux_tss_face(faces[k], setup.s, &ms[k]), 0);
        np += ms[k]->num_poly;
        ne += ms[k]->num_edge;
        nv += ms[k]->num_vert;
    }
    const int first_count = ms[0]->num_poly;
    NUX_TSS_POLY *second_first = ms[1]->poly0;
    EXPECT_EQ(nux_tss_mesh_union(0, ms.data()), nullptr);
    std::vector<NUX_TSS_MESH *> with_null = {ms[0], nullptr};
    EXPECT_EQ(nux_tss_mesh_union(2, with_null.data()), nullptr);
    HeldMesh u;
    u.m = nux_tss_mesh_union(3, ms.data());
    ASSERT_NE(u.m, nullptr);
    for (NUX_TSS_MESH *m : ms)
        EXPECT_EQ(m, nullptr);
    EXPECT_EQ(u.m->num_poly, np);
    EXPECT_EQ(u.m->num_edge, ne);
    EXPECT_EQ(u.m->num_vert, nv);
    EXPECT_EQ(second_first->flag, first_count);
    // Ring order and numbers agree for every kind.
    const NUX_TSS_POLY *p = u.m->poly0;
    for (int i = 0; i < np; ++i, p = p->next)
        EXPECT_EQ(p->flag, i);
    EXPECT_EQ(p, u.m->poly0);
    const NUX_TSS_EDGE *e = u.m->edge0;
    for (int i = 0; i < ne; ++i, e = e->next)
        EXPECT_EQ(e->flag, i);
    const NUX_TSS_VERT *v = u.m->vert0;
    for (int i = 0; i < nv; ++i, v = v->next)
        EXPECT_EQ(v->flag, i);
}

TEST(TssShell, StitchReportsFailures)
{
    HeldShell box(nuxtssshtest::box());
    const auto faces = nuxtssshtest::faces_of(box.s);
    TssShellSetup setup;
    std::vector<NUX_TSS_MESH *> ms(6, nullptr);
    for (int k = 0; k < 6; ++k)
        if (k != 3) {
            ASSERT_EQ(nux_tss_face(faces[k], setup.s, &ms[k]), 0);
        }
    int failed = 0;
    EXPECT_EQ(nux_tss_shell_stitch(box.s, setup.s, ms.data(), 6, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    for (NUX_TSS_MESH *m : ms)
        EXPECT_EQ(m, nullptr); // returned, not leaked

    // Mesh edges that do not reach the ends of a shared trimming edge: the
    // union comes back unstitched and says so.
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(nux_tss_face(faces[k], setup.s, &ms[k]), 0);
    NUX_TEDGE *te = faces[0]->ob->te0;
    double d[2];
    nux_domain(te->pedge, d);
    nuxtssshtest::rescale(te->pedge, d[0] + 0.25, d[1] + 0.25);
    HeldMesh u;
    u.m = nux_tss_shell_stitch(box.s, setup.s, ms.data(), 6, &failed);
    ASSERT_NE(u.m, nullptr);
    EXPECT_EQ(failed, 1);
    EXPECT_GT(nuxtssshtest::untwinned(u.m), 0);
}

#ifdef KR_HAVE_CGAL
// CGAL's mesh processing as the oracle: the box and both orientations of
// the octant sphere give closed, outward oriented meshes of genus 0 whose
// volumes lie within the face tolerance of the solids'.
TEST(TssShell, CgalSeesClosedMeshesOfTheSolidsVolumes)
{
    struct Case {
        const char *name;
        double ftol;
    };
    for (const Case &c : {Case{"box", 1e-3}, Case{"sphere", 1e-2}, Case{"sphere", 1e-3}}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.ftol);
        const bool sphere = c.name[0] == 's';
        const double r = 1.5;
        int status = 0;
        HeldShell sh(sphere ? nux_sh_sph_wop(nullptr, r, 1e-6, &status) : nuxtssshtest::box(r));
        ASSERT_EQ(status, 0);
        TssShellSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, c.ftol);
        HeldMesh m;
        ASSERT_EQ(nux_tss_shell(sh.s, setup.s, &m.m), 0);
        const nuxtsscgal::Verdict cm = nuxtsscgal::judge(m.m, false);
        ASSERT_TRUE(cm.manifold);
        EXPECT_TRUE(cm.closed);
        EXPECT_EQ(cm.euler, 2);
        EXPECT_TRUE(cm.outward);
        const double vol = cm.volume;
        const double solid = sphere ? 4.0 / 3.0 * M_PI * r * r * r : r * r * r;
        const double area = sphere ? 4.0 * M_PI * r * r : 6.0 * r * r;
        EXPECT_LE(vol, solid + 1e-9);
        EXPECT_GE(vol, solid - area * c.ftol);
    }
}
#endif

} // namespace

namespace {

// A stored shell read back; null when the file is missing or unreadable.
NUX_SHELL *tssshell_stored(const char *name)
{
    nux_init();
    const char *dir = std::getenv("KR_TEST_DATA_DIR");
    const std::string here = __FILE__;
    const std::string path = dir && *dir ? std::string(dir) : here.substr(0, here.find_last_of('/'));
    std::ifstream f(path + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return nullptr;
    NUX_DATABUFFER db{static_cast<int>(bytes.size()), bytes.data()};
    void *obj = nux_read_buffer(&db);
    if (obj && nux_id_object(obj) != NUX_SHELL_ID)
        nux_delete(&obj);
    return static_cast<NUX_SHELL *>(obj);
}

// The shell's tessellation status at face tolerance ftol, its mesh into m.
int tssshell_mesh_at(NUX_SHELL *sh, double ftol, HeldMesh &m)
{
    TssShellSetup setup;
    nux_tss_setup_subd_crit_ftol(setup.s, ftol);
    return nux_tss_shell(sh, setup.s, &m.m);
}

} // namespace

// A closed shell one of whose faces is bounded by a loop whose parameter
// curve leaves the surface's domain within a ten-millionth of its parameter
// range (a sphere intersection cut a millionth of the radius beside the
// other sphere's seam): the cell beside the domain's edge was cut down to
// a rounding step and then cut at its own ends for ever. The tessellation
// now ends, with a failure status and no mesh.
TEST(TssShell, CellsTooSmallToCutEndTheTessellation)
{
    HeldShell sh(tssshell_stored("nux_tss_sliver.nux"));
    ASSERT_NE(sh.s, nullptr);
    for (double ftol : {1e-2, 1e-3}) {
        SCOPED_TRACE(ftol);
        HeldMesh m;
        EXPECT_NE(tssshell_mesh_at(sh.s, ftol, m), 0);
        EXPECT_EQ(m.m, nullptr);
    }
}

// The union of two one-face spheres (radii 1 and 1.1, the second's centre
// along y, their circle in the plane y = 1 / sqrt(2)): the hole in the
// first sphere's face reaches down to an isoline of the first grid and
// touches it there, and the cuts made that point twice, the triangles
// beside it ending at one vertex and going on from the other. The mesh
// was handed back failing its own check (polygons whose edges do not
// meet) and its Euler characteristic 3; now the point is one vertex and
// the shell gives a closed mesh of genus 0.
TEST(TssShell, AnIsolineTouchingAHoleMakesOneVertexThere)
{
    nux_init();
    int st = 0;
    const double ca[3] = {0, 0, 0}, cb[3] = {0, std::sqrt(0.5) + std::sqrt(0.5 + 1.1 * 1.1 - 1.0), 0};
    void *sa = nux_srf_sph(ca, 1.0, &st), *sb = nux_srf_sph(cb, 1.1, &st);
    void *a = nux_shell_srf(&sa), *b = nux_shell_srf(&sb), *res = nullptr;
    double fit = 0.01;
    Nux_get_fitting_tolerance(&fit);
    Nux_set_fitting_tolerance(0.01);
    const int code = Nux_bool_union(a, b, &res);
    Nux_set_fitting_tolerance(fit);
    nux_delete(&a);
    nux_delete(&b);
    ASSERT_EQ(code, 0) << "the fixture is a union that is built";
    HeldShell sh(static_cast<NUX_SHELL *>(res));
    ASSERT_EQ(nux_id_object(sh.s), NUX_SHELL_ID);
    for (double ftol : {1e-2, 1e-3}) {
        SCOPED_TRACE(ftol);
        HeldMesh m;
        ASSERT_EQ(tssshell_mesh_at(sh.s, ftol, m), 0);
        ASSERT_NE(m.m, nullptr);
        EXPECT_EQ(nux_check(m.m), 0);
        EXPECT_EQ(nuxtssshtest::untwinned(m.m), 0);
        EXPECT_EQ(nuxtssshtest::euler(m.m), 2);
    }
}
