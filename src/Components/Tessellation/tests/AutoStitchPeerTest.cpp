// The stitcher beside OpenCASCADE's BRepBuilderAPI_Sewing on the same faces:
// both must leave the same free edges. Built outside the unity batches, since
// OpenCASCADE's Handle macro clashes with CGAL's class of that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AutoStitchTestKit.h"
#include "Tessellation/AutoStitch.h"

using namespace krTess;
using krLinear::Point;

#ifdef KR_HAVE_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

namespace {

struct StitchPeerRect {
    double x0, y0, x1, y1;
    int flip;
};

// The lengths of the free edges, sorted, as the peer's sewing leaves them.
std::vector<double> stitchPeerFreeEdges(const std::vector<StitchPeerRect>& rects, double tol)
{
    BRepBuilderAPI_Sewing sew(tol);
    for (const StitchPeerRect& r : rects) {
        BRepBuilderAPI_MakePolygon poly(gp_Pnt(r.x0, r.y0, 0), gp_Pnt(r.x1, r.y0, 0), gp_Pnt(r.x1, r.y1, 0),
                                        gp_Pnt(r.x0, r.y1, 0), Standard_True);
        TopoDS_Face f = BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
        sew.Add(r.flip ? f.Reversed() : f);
    }
    sew.Perform();
    std::vector<double> out;
    for (int i = 1; i <= sew.NbFreeEdges(); ++i) {
        TopoDS_Vertex a, b;
        TopExp::Vertices(sew.FreeEdge(i), a, b);
        out.push_back(BRep_Tool::Pnt(a).Distance(BRep_Tool::Pnt(b)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The same with the stitcher: trimming edges left without a twin.
std::vector<double> stitchOwnFreeEdges(const std::vector<StitchPeerRect>& rects, double tol)
{
    StitchShell k;
    for (const StitchPeerRect& r : rects)
        k.add(stitchRect(k.shell, k.last(), r.x0, r.y0, r.x1, r.y1, r.flip));
    AutoStitch st(k.shell, tol);
    st.perform();
    EXPECT_EQ(nux_check(k.shell), 0) << nux_message(k.shell, nux_check(k.shell));
    std::vector<double> out;
    for (nux_face* f : k.faces)
        for (nux_tedge* te : stitchFaceEdges(f))
            if (!te->twin) {
                Point from, to;
                stitchEnds(te, from, to);
                out.push_back((to - from).length());
            }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(AutoStitchPeerTest, LeavesTheFreeEdgesThePeersSewingLeaves)
{
    const double gap = 0.001;
    std::vector<StitchPeerRect> grid, bricks;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            grid.push_back({i + gap * i, j + gap * j, i + 1 + gap * i, j + 1 + gap * j, (i + j) % 3 == 1});
    // Two rows of bricks half a brick apart: every upper brick meets two
    // lower ones along halves of its bottom edge.
    for (int i = 0; i < 3; ++i) {
        bricks.push_back({2.0 * i, 0, 2.0 * i + 2, 1, 0});
        bricks.push_back({2.0 * i + 1, 1 + gap, 2.0 * i + 3, 2 + gap, i == 1});
    }
    for (const auto* rects : {&grid, &bricks}) {
        const std::vector<double> peer = stitchPeerFreeEdges(*rects, 0.01);
        const std::vector<double> own = stitchOwnFreeEdges(*rects, 0.01);
        ASSERT_EQ(own.size(), peer.size()) << rects->size();
        // The grid's rim of 12 unit sides; the bricks' rim of 12 pieces (the
        // outer halves of the end bricks' inner sides among them).
        EXPECT_EQ(own.size(), 12u) << rects->size();
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_NEAR(own[i], peer[i], 2 * gap) << i;
    }
}
#endif
