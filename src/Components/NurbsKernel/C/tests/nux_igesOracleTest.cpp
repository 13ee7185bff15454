// The IGES reader against OpenCASCADE's IGES reader on the same files:
// files written at test time by OpenCASCADE's IGES writer from shapes the
// test builds (lines, circles, B-splines, trimmed faces, a box), read by
// both readers; the numbers of top-level objects agree, and points sampled
// on the kernel's curves, surfaces and trimming edges lie on the peer's.
#include <gtest/gtest.h>

#if defined(KR_HAVE_OCCT_IGES)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeCircle.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/iges/nux_iges.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#if defined(__SANITIZE_ADDRESS__)
#define IGESORACLE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IGESORACLE_LSAN 1
#endif
#endif
#if defined(IGESORACLE_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The peer's translators keep process-wide tables they never free; what
// they allocate is not the kernel's to account for.
struct IgesoraclePeerScope {
#if defined(IGESORACLE_LSAN)
    __lsan::ScopedDisabler off;
#endif
};

struct IgesOracleTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        nux_init();
        [[maybe_unused]] IgesoraclePeerScope peer;
        IGESControl_Controller::Init();
        char tmpl[] = "/tmp/nux_iges_oracleXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        for (const std::string &f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> files;

    // Writes shapes with the peer's writer: faces as trimmed surfaces, or
    // solids as B-rep entities (shells, faces, loops, edge and vertex lists).
    std::string write(const std::vector<TopoDS_Shape> &shapes, const char *name, int brep = 0)
    {
        [[maybe_unused]] IgesoraclePeerScope peer;
        Interface_Static::SetIVal("write.iges.brep.mode", brep);
        IGESControl_Writer w("MM", brep);
        for (const TopoDS_Shape &s : shapes)
            w.AddShape(s);
        w.ComputeModel();
        const std::string path = dir + "/" + name;
        files.push_back(path);
        EXPECT_TRUE(w.Write(path.c_str()));
        return path;
    }
};

struct IgesOracleOurs {
    int code = 0;
    void *obj = nullptr;
    std::vector<void *> items;
    ~IgesOracleOurs()
    {
        if (obj)
            nux_delete(&obj);
    }
};

void igesoracle_read_ours(const std::string &path, IgesOracleOurs &r)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    r.code = Nux_read_iges(f, &r.obj);
    std::fclose(f);
    if (!r.obj)
        return;
    if (*static_cast<int *>(r.obj) == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(r.obj);
        NUX_LINK *k = l->link0;
        for (int i = 0; k && i < l->length; ++i, k = k->next)
            r.items.push_back(k->ob);
    } else {
        r.items.push_back(r.obj);
    }
}

std::vector<TopoDS_Shape> igesoracle_read_peer(const std::string &path)
{
    [[maybe_unused]] IgesoraclePeerScope peer;
    IGESControl_Reader reader;
    EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    reader.TransferRoots();
    std::vector<TopoDS_Shape> out;
    for (int i = 1; i <= reader.NbShapes(); ++i)
        out.push_back(reader.Shape(i));
    return out;
}

// Largest distance from samples of a kernel curve to the peer's edge.
double igesoracle_curve_gap(void *crv, const TopoDS_Edge &e)
{
    double f = 0, l = 0;
    Handle(Geom_Curve) g = BRep_Tool::Curve(e, f, l);
    double d[2];
    if (g.IsNull() || nux_domain(crv, d) != 0)
        return 1e9;
    double worst = 0.0;
    for (int k = 0; k <= 40; ++k) {
        double P[4];
        if (nux_eval1_0(d[0] + (d[1] - d[0]) * k / 40.0, crv, P) < 0)
            return 1e9;
        GeomAPI_ProjectPointOnCurve proj(gp_Pnt(P[0], P[1], P[2]), g, f, l);
        if (proj.NbPoints() == 0)
            return 1e9;
        worst = std::fmax(worst, proj.LowerDistance());
    }
    return worst;
}

TEST_F(IgesOracleTest, CurvesAgree)
{
    std::vector<TopoDS_Shape> shapes;
    shapes.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(3, 4, 5)).Edge());
    gp_Circ circ(gp_Ax2(gp_Pnt(1, 2, 0), gp_Dir(0, 0, 1)), 2.5);
    shapes.push_back(BRepBuilderAPI_MakeEdge(circ).Edge());
    shapes.push_back(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(circ, 0.3, 2.0, true).Value()).Edge());
    TColgp_Array1OfPnt poles(1, 5);
    const double py[5] = {0, 2, -1, 3, 0};
    for (int i = 1; i <= 5; ++i)
        poles(i) = gp_Pnt(i, py[i - 1], 0.5 * i);
    TColStd_Array1OfReal weights(1, 5);
    for (int i = 1; i <= 5; ++i)
        weights(i) = i == 3 ? 2.0 : 1.0;
    TColStd_Array1OfReal knots(1, 3);
    knots(1) = 0;
    knots(2) = 0.4;
    knots(3) = 1;
    TColStd_Array1OfInteger mults(1, 3);
    mults(1) = 4;
    mults(2) = 1;
    mults(3) = 4;
    Handle(Geom_BSplineCurve) bsc = new Geom_BSplineCurve(poles, weights, knots, mults, 3);
    shapes.push_back(BRepBuilderAPI_MakeEdge(bsc).Edge());
    const std::string path = write(shapes, "curves.igs");
    const std::vector<TopoDS_Shape> peer = igesoracle_read_peer(path);
    IgesOracleOurs ours;
    igesoracle_read_ours(path, ours);
    ASSERT_EQ((int)peer.size(), ours.code);
    ASSERT_EQ(ours.items.size(), peer.size());
    for (size_t i = 0; i < peer.size(); ++i) {
        TopExp_Explorer ex(peer[i], TopAbs_EDGE);
        ASSERT_TRUE(ex.More());
        EXPECT_LT(igesoracle_curve_gap(ours.items[i], TopoDS::Edge(ex.Current())), 1e-6) << i;
    }
}

// The trimming edges of every loop of a face.
std::vector<NUX_TEDGE *> igesoracle_tedges(NUX_FACE *face)
{
    std::vector<NUX_TEDGE *> out;
    NUX_BOUNDARY *b = face->ob;
    do {
        NUX_TEDGE *te = b->te0;
        do {
            out.push_back(te);
            te = te->next;
        } while (te && te != b->te0 && out.size() < 1000);
        b = b->next;
    } while (b && b != face->ob && out.size() < 1000);
    return out;
}

// Largest distance from a face's trimming edges to the peer face's edges,
// and from samples of its surface inside the loop's box to the peer's
// surface.
void igesoracle_face_gaps(NUX_FACE *face, const TopoDS_Face &pf, double *edge_gap, double *srf_gap)
{
    *edge_gap = 0.0;
    *srf_gap = 0.0;
    for (NUX_TEDGE *te : igesoracle_tedges(face)) {
        // In a shell one of two twins holds the model-space curve; an
        // edge without one is its parameter-space curve on the surface.
        double d[2];
        void *E = te->edge ? te->edge : te->twin ? te->twin->edge : nullptr;
        const bool on_srf = E == nullptr;
        if (on_srf)
            E = te->pedge;
        ASSERT_EQ(nux_domain(E, d), 0);
        for (int k = 0; k <= 10; ++k) {
            double P[4];
            ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * k / 10.0, E, P), 0);
            if (on_srf) {
                ASSERT_GE(nux_eval2_0(P[0], P[1], face->srf, P), 0);
            }
            double best = 1e9;
            for (TopExp_Explorer ex(pf, TopAbs_EDGE); ex.More(); ex.Next()) {
                double f, l;
                Handle(Geom_Curve) g = BRep_Tool::Curve(TopoDS::Edge(ex.Current()), f, l);
                if (g.IsNull())
                    continue;
                GeomAPI_ProjectPointOnCurve proj(gp_Pnt(P[0], P[1], P[2]), g, f, l);
                if (proj.NbPoints())
                    best = std::fmin(best, proj.LowerDistance());
                best = std::fmin(best, gp_Pnt(P[0], P[1], P[2]).Distance(g->Value(f)));
                best = std::fmin(best, gp_Pnt(P[0], P[1], P[2]).Distance(g->Value(l)));
            }
            *edge_gap = std::fmax(*edge_gap, best);
        }
    }
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
    Handle(Geom_Surface) gs = BRep_Tool::Surface(pf);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            double S[3];
            ASSERT_GE(nux_eval2_0(mn[0] + (mx[0] - mn[0]) * i / 6.0, mn[1] + (mx[1] - mn[1]) * j / 6.0, face->srf, S),
                      0);
            GeomAPI_ProjectPointOnSurf proj(gp_Pnt(S[0], S[1], S[2]), gs);
            ASSERT_GT(proj.NbPoints(), 0);
            *srf_gap = std::fmax(*srf_gap, proj.LowerDistance());
        }
}

TEST_F(IgesOracleTest, TrimmedFacesAndABoxAgree)
{
    std::vector<TopoDS_Shape> shapes;
    // A plane face with a circular hole.
    gp_Pln pln(gp_Ax3(gp_Pnt(0, 0, 1), gp_Dir(0, 0, 1)));
    BRepBuilderAPI_MakeFace mf(pln, 0, 4, 0, 3);
    gp_Circ hole(gp_Ax2(gp_Pnt(2, 1.5, 1), gp_Dir(0, 0, -1)), 0.5);
    mf.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(hole).Edge()).Wire());
    shapes.push_back(mf.Face());
    // A B-spline surface trimmed to part of its domain.
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(i, j, 0.3 * std::sin(i + 2.0 * j));
    TColStd_Array1OfReal k(1, 2);
    k(1) = 0;
    k(2) = 1;
    TColStd_Array1OfInteger m(1, 2);
    m(1) = m(2) = 4;
    Handle(Geom_BSplineSurface) bss = new Geom_BSplineSurface(poles, k, k, m, m, 3, 3);
    shapes.push_back(BRepBuilderAPI_MakeFace(bss, 0.2, 0.8, 0.1, 0.9, 1e-7).Face());
    // The faces of a box, each a trimmed surface.
    shapes.push_back(BRepPrimAPI_MakeBox(gp_Pnt(5, 0, 0), 2, 3, 4).Shape());
    const std::string path = write(shapes, "faces.igs");
    const std::vector<TopoDS_Shape> peer = igesoracle_read_peer(path);
    std::vector<TopoDS_Face> peer_faces;
    for (const TopoDS_Shape &s : peer)
        for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next())
            peer_faces.push_back(TopoDS::Face(ex.Current()));
    IgesOracleOurs ours;
    igesoracle_read_ours(path, ours);
    // One kernel face per trimmed surface of the file.
    ASSERT_EQ(ours.items.size(), peer_faces.size());
    ASSERT_EQ(ours.items.size(), 8u);
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    for (size_t i = 0; i < peer_faces.size(); ++i) {
        ASSERT_EQ(*static_cast<int *>(ours.items[i]), NUX_FACE_ID) << i;
        NUX_FACE *face = static_cast<NUX_FACE *>(ours.items[i]);
        double eg = 0, sg = 0;
        igesoracle_face_gaps(face, peer_faces[i], &eg, &sg);
        EXPECT_LT(eg, tol) << i;
        EXPECT_LT(sg, tol) << i;
    }
    // The holed plane keeps its hole.
    int loops = 0;
    NUX_FACE *f0 = static_cast<NUX_FACE *>(ours.items[0]);
    NUX_BOUNDARY *b = f0->ob;
    do {
        ++loops;
        b = b->next;
    } while (b && b != f0->ob && loops < 10);
    EXPECT_EQ(loops, 2);
}

// Entity types of a file's directory section (column 73 'D', odd lines).
std::set<int> igesoracle_entity_types(const std::string &path)
{
    std::set<int> out;
    std::ifstream in(path);
    std::string line;
    int dline = 0;
    while (std::getline(in, line))
        if (line.size() >= 73 && line[72] == 'D' && dline++ % 2 == 0)
            out.insert(std::atoi(line.substr(0, 8).c_str()));
    return out;
}

std::vector<NUX_FACE *> igesoracle_shell_faces(void *obj)
{
    std::vector<NUX_FACE *> out;
    NUX_SHELL *sh = nullptr;
    if (obj && *static_cast<int *>(obj) == NUX_SHELL_ID)
        sh = static_cast<NUX_SHELL *>(obj);
    else if (obj && *static_cast<int *>(obj) == NUX_PART_ID)
        sh = static_cast<NUX_PART *>(obj)->oshell;
    if (!sh || !sh->face0)
        return out;
    NUX_FACE *f = sh->face0;
    do {
        out.push_back(f);
        f = f->next;
    } while (f && f != sh->face0 && out.size() < 100);
    return out;
}

// Solids converted to B-spline faces and written in B-rep form: both
// readers find one solid with the same faces; each of the kernel's faces
// lies on one of the peer's (surface and trimming edges within the object
// tolerance), the shell is closed, passes the check, and its normals point
// out of the (convex) solid.
TEST_F(IgesOracleTest, BRepSolidsAgree)
{
    struct Case {
        const char *name;
        TopoDS_Shape shape;
        gp_Pnt centre;
    };
    const Case cases[] = {
        {"box", BRepPrimAPI_MakeBox(gp_Pnt(5, 0, 0), 2, 3, 4).Shape(), gp_Pnt(6, 1.5, 2)},
        {"cylinder", BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp_Dir(0, 0, 1)), 1.5, 3).Shape(),
         gp_Pnt(0, 0, 0.5)},
    };
    // The types the reader converts that a B-rep solid of B-spline faces
    // may hold.
    const std::set<int> covered = {100, 110, 124, 126, 128, 186, 502, 504, 508, 510, 514};
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TopoDS_Shape nurbs;
        {
            [[maybe_unused]] IgesoraclePeerScope peer;
            nurbs = BRepBuilderAPI_NurbsConvert(c.shape, true).Shape();
        }
        const std::string path = write({nurbs}, (std::string(c.name) + ".igs").c_str(), 1);
        const std::set<int> types = igesoracle_entity_types(path);
        for (int t : {186, 514, 510, 508, 504, 502, 128})
            EXPECT_TRUE(types.count(t)) << t;
        for (int t : types)
            EXPECT_TRUE(covered.count(t)) << t;
        const std::vector<TopoDS_Shape> peer = igesoracle_read_peer(path);
        ASSERT_EQ(peer.size(), 1u);
        std::vector<TopoDS_Face> peer_faces;
        for (TopExp_Explorer ex(peer[0], TopAbs_FACE); ex.More(); ex.Next())
            peer_faces.push_back(TopoDS::Face(ex.Current()));
        IgesOracleOurs ours;
        igesoracle_read_ours(path, ours);
        ASSERT_EQ(ours.code, 1);
        const std::vector<NUX_FACE *> faces = igesoracle_shell_faces(ours.obj);
        ASSERT_EQ(faces.size(), peer_faces.size());
        EXPECT_EQ(nux_check(ours.obj), 0);
        NUX_SHELL *sh = *static_cast<int *>(ours.obj) == NUX_PART_ID ? static_cast<NUX_PART *>(ours.obj)->oshell
                                                                     : static_cast<NUX_SHELL *>(ours.obj);
        EXPECT_EQ(sh->outer, 1);
        std::set<size_t> matched;
        for (size_t i = 0; i < faces.size(); ++i) {
            NUX_FACE *face = faces[i];
            // The peer face this one lies on.
            double best = 1e9;
            size_t at = 0;
            for (size_t k = 0; k < peer_faces.size(); ++k) {
                double eg = 0, sg = 0;
                igesoracle_face_gaps(face, peer_faces[k], &eg, &sg);
                if (std::fmax(eg, sg) < best) {
                    best = std::fmax(eg, sg);
                    at = k;
                }
            }
            EXPECT_LT(best, tol) << i;
            matched.insert(at);
            // Every trimming edge has its twin on a neighbour.
            for (NUX_TEDGE *te : igesoracle_tedges(face))
                EXPECT_NE(te->twin, nullptr) << i;
            // The outward normal (negated by flipnorm) leaves the centre.
            double mn[2], mx[2];
            ASSERT_EQ(nux_box_get(face->ob, mn, mx), 0);
            for (int s = 1; s <= 3; ++s) {
                double P[3], N[3];
                const double u = mn[0] + (mx[0] - mn[0]) * s / 4.0, v = mn[1] + (mx[1] - mn[1]) * s / 4.0;
                ASSERT_GE(nux_eval2_0normal(u, v, face->srf, 0, P, N), 0);
                const double sign = face->flipnorm ? -1.0 : 1.0;
                const double d = sign * (N[0] * (P[0] - c.centre.X()) + N[1] * (P[1] - c.centre.Y()) +
                                         N[2] * (P[2] - c.centre.Z()));
                EXPECT_GT(d, 0.0) << i << " at " << P[0] << " " << P[1] << " " << P[2];
            }
        }
        EXPECT_EQ(matched.size(), peer_faces.size());
    }
}

} // namespace

#endif
