// Shading zones against OpenCASCADE's section of the same solids by the
// same plane: the number of loops and their lengths agree, on the named
// boxes and frames, on seeded random rows of boxes and on round solids
// (64-bit tests only: OpenCASCADE is the oracle here, never linked into
// the kernel).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_rndshzTestUtil.h"

#ifdef KR_HAVE_OCCT_BO
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

namespace {

class RndShzOcct : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

struct ShzoBox {
    double lo[3], hi[3];
    bool hole; // cut out of the box before it in the list
};

TopoDS_Shape shzo_shape(const std::vector<ShzoBox> &boxes)
{
    BRep_Builder b;
    TopoDS_Compound c;
    b.MakeCompound(c);
    std::vector<TopoDS_Shape> solids;
    for (const ShzoBox &x : boxes) {
        TopoDS_Shape s =
            BRepPrimAPI_MakeBox(gp_Pnt(x.lo[0], x.lo[1], x.lo[2]), gp_Pnt(x.hi[0], x.hi[1], x.hi[2])).Shape();
        if (x.hole && !solids.empty())
            solids.back() = BRepAlgoAPI_Cut(solids.back(), s).Shape();
        else
            solids.push_back(s);
    }
    for (const TopoDS_Shape &s : solids)
        b.Add(c, s);
    return c;
}

// Loop lengths of the section: edges grouped by shared end points.
std::vector<double> shzo_loops(const TopoDS_Shape &shape, double z)
{
    BRepAlgoAPI_Section sec(shape, gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)));
    std::vector<TopoDS_Edge> edges;
    for (TopExp_Explorer e(sec.Shape(), TopAbs_EDGE); e.More(); e.Next())
        edges.push_back(TopoDS::Edge(e.Current()));
    const size_t n = edges.size();
    std::vector<size_t> root(n);
    for (size_t i = 0; i < n; ++i)
        root[i] = i;
    auto find = [&](size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    std::vector<gp_Pnt> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = BRep_Tool::Pnt(TopExp::FirstVertex(edges[i]));
        b[i] = BRep_Tool::Pnt(TopExp::LastVertex(edges[i]));
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (a[i].Distance(a[j]) < 1e-7 || a[i].Distance(b[j]) < 1e-7 || b[i].Distance(a[j]) < 1e-7 ||
                b[i].Distance(b[j]) < 1e-7)
                root[find(i)] = find(j);
    std::vector<double> len;
    std::vector<int> slot(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const size_t r = find(i);
        if (slot[r] < 0) {
            slot[r] = static_cast<int>(len.size());
            len.push_back(0.0);
        }
        GProp_GProps p;
        BRepGProp::LinearProperties(edges[i], p);
        len[slot[r]] += p.Mass();
    }
    std::sort(len.begin(), len.end());
    return len;
}

// The kernel's shell of the same boxes: full boxes for solids, walls for a
// box and its holes when it has any.
std::vector<std::vector<NUX_FACE *>> shzo_parts(const std::vector<ShzoBox> &boxes)
{
    std::vector<std::vector<NUX_FACE *>> parts;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const bool holed = i + 1 < boxes.size() && boxes[i + 1].hole;
        if (boxes[i].hole)
            parts.push_back(nuxshztest::walls(boxes[i].lo, boxes[i].hi, true));
        else if (holed)
            parts.push_back(nuxshztest::walls(boxes[i].lo, boxes[i].hi));
        else
            parts.push_back(nuxshelltest::box_faces(boxes[i].lo, boxes[i].hi));
    }
    return parts;
}

void shzo_compare(const std::vector<ShzoBox> &boxes, double z)
{
    const std::vector<double> want = shzo_loops(shzo_shape(boxes), z);
    nuxshztest::ShzResult res;
    nuxshztest::run(shzo_parts(boxes), z, res);
    ASSERT_EQ(res.r, 0);
    const std::vector<double> got = res.lengths();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST_F(RndShzOcct, NamedSolids)
{
    const std::vector<std::vector<ShzoBox>> cases = {
        {{{0, 0, 0}, {1, 2, 3}, false}},
        {{{0, 0, 0}, {3, 3, 1}, false}, {{1, 1, 0}, {2, 2, 1}, true}},
        {{{0, 0, 0}, {1, 1, 1}, false}, {{3, 0, 0}, {4, 2, 2}, false}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        shzo_compare(cases[i], 0.5);
    }
}

// Rows of boxes of random sizes and heights (seeded), some with a hole,
// cut at a random height inside the lowest box.
TEST_F(RndShzOcct, RandomRowsOfBoxes)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> w(1.0, 2.0), hgt(1.0, 3.0), u(0.0, 1.0);
        std::vector<ShzoBox> boxes;
        double x = 0.0, top = 10.0;
        const int n = 2 + static_cast<int>(rng() % 3);
        for (int i = 0; i < n; ++i) {
            const double wx = w(rng), wy = w(rng), h = hgt(rng);
            boxes.push_back({{x, 0, 0}, {x + wx, wy, h}, false});
            if (u(rng) < 0.5)
                boxes.push_back({{x + 0.3 * wx, 0.3 * wy, 0}, {x + 0.7 * wx, 0.7 * wy, h}, true});
            top = std::min(top, h);
            x += wx + 0.5;
        }
        shzo_compare(boxes, 0.1 + 0.8 * top * u(rng));
    }
}

// Round solids: a cylinder, a tube (a cylinder with a coaxial bore) and a
// sphere, against the kernel's round walls of the same radii.
TEST_F(RndShzOcct, RoundSolids)
{
    struct Case {
        const char *name;
        double r, bore, z;
        bool sphere;
    };
    const std::vector<Case> cases = {
        {"cylinder", 1.5, 0.0, 1.2, false},
        {"tube", 2.0, 0.8, 0.4, false},
        {"sphere", 2.0, 0.0, 0.6, true},
        {"sphere low", 2.0, 0.0, -1.7, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const gp_Ax2 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
        TopoDS_Shape shape = c.sphere ? BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), c.r).Shape()
                                      : BRepPrimAPI_MakeCylinder(axis, c.r, 2.0).Shape();
        if (c.bore > 0.0)
            shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(axis, c.bore, 2.0).Shape()).Shape();
        const std::vector<double> want = shzo_loops(shape, c.z);
        std::vector<std::vector<NUX_FACE *>> parts = {{nuxshztest::round_wall(0, 0, c.r, c.sphere)}};
        if (c.bore > 0.0)
            parts.push_back({nuxshztest::round_wall(0, 0, -c.bore, false)});
        nuxshztest::ShzResult res;
        nuxshztest::run(parts, c.z, res);
        ASSERT_EQ(res.r, 0);
        const std::vector<double> got = res.lengths();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
}

} // namespace
#endif
