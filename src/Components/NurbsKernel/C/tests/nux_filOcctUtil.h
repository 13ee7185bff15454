// OpenCASCADE's fillet of a box edge, the peer of the fillet oracle tests
// and benchmarks: the box [-2, 1] x [0, 3] x [-2, 0] with its edge x = 1,
// z = 0 rounded by r, whose fillet lies on the cylinder about x = 1 - r,
// z = -r.
#pragma once

#ifdef KR_HAVE_OCCT_FILLET
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <cmath>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

namespace nuxtest {

inline TopoDS_Shape occt_box()
{
    return BRepPrimAPI_MakeBox(gp_Pnt(-2, 0, -2), gp_Pnt(1, 3, 0)).Shape();
}

// The box edge on x = 1, z = 0.
inline TopoDS_Edge occt_box_edge(const TopoDS_Shape &box)
{
    for (TopExp_Explorer ex(box, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge e = TopoDS::Edge(ex.Current());
        BRepAdaptor_Curve c(e);
        const gp_Pnt a = c.Value(c.FirstParameter()), b = c.Value(c.LastParameter());
        if (std::fabs(a.X() - 1) < 1e-9 && std::fabs(a.Z()) < 1e-9 && std::fabs(b.X() - 1) < 1e-9 &&
            std::fabs(b.Z()) < 1e-9)
            return e;
    }
    return TopoDS_Edge();
}

inline TopoDS_Shape occt_box_fillet(const TopoDS_Shape &box, const TopoDS_Edge &e, double r)
{
    BRepFilletAPI_MakeFillet mk(box);
    mk.Add(r, e);
    mk.Build();
    return mk.IsDone() ? mk.Shape() : TopoDS_Shape();
}

// The face of the result of the fillet's type (a cylinder on a box edge,
// a torus on a cylinder's circular edge).
inline TopoDS_Face occt_fillet_face(const TopoDS_Shape &s, GeomAbs_SurfaceType type = GeomAbs_Cylinder)
{
    for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face f = TopoDS::Face(ex.Current());
        if (BRepAdaptor_Surface(f).GetType() == type)
            return f;
    }
    return TopoDS_Face();
}

// The fillet face of the box edge rounded by r.
inline TopoDS_Face occt_box_fillet_face(double r)
{
    const TopoDS_Shape box = occt_box();
    return occt_fillet_face(occt_box_fillet(box, occt_box_edge(box), r));
}

// A projector onto the face's surface within its parameter box.
inline void occt_projector(const TopoDS_Face &f, GeomAPI_ProjectPointOnSurf &proj)
{
    BRepAdaptor_Surface s(f);
    proj.Init(BRep_Tool::Surface(f), s.FirstUParameter(), s.LastUParameter(), s.FirstVParameter(),
              s.LastVParameter());
}

} // namespace nuxtest
#endif
