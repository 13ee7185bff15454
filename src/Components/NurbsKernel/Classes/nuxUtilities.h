// The everyday face of the kernel for the libraries above it: evaluation,
// closest points, domains and boxes, shape tests, casts, deletion, copies
// into shared handles and transforms of kernel records and compact objects.
//
// Operations on kernel records return the kernel's status (0 success, -1
// failure) unless noted; results are written only on success. Points of a
// kernel object of another dimension are padded with zeros or cut to fit.
#pragma once

#include "NurbsKernel/Classes/NUXSharedHandle.h"
#include "nuxkernel_export.h"

#include "Base/Linear/LinearFwd.h"

struct nux_spline;
struct NUX_CURVE;
struct nux_surface;
struct nux_face;
struct nux_shell;
struct nux_boundary;
struct nux_tedge;

namespace krNUX {

class nuxCompactSpline;
class nuxCompactSplineEval;
class nuxCompactSurface;
class nuxCompactSurfaceEval;

// ---- Evaluation ----

NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point2& p);
NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point& p, krLinear::Vector& d1);
NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point2& p, krLinear::Vector2& d1);
NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2);
NUXKERNEL_API int evaluate(nux_spline* s, double t, krLinear::Point2& p, krLinear::Vector2& d1,
                           krLinear::Vector2& d2);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point& p);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point2& p);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point& p, krLinear::Vector& d1);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point2& p, krLinear::Vector2& d1);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2);
NUXKERNEL_API int evaluate(NUX_CURVE* c, double t, krLinear::Point2& p, krLinear::Vector2& d1,
                           krLinear::Vector2& d2);

// Compact splines through their pooled context, or through ctx when given.
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p, krLinear::Vector& d1);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p, krLinear::Vector2& d1);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p, krLinear::Vector& d1,
                            krLinear::Vector& d2);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p, krLinear::Vector2& d1,
                            krLinear::Vector2& d2);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p,
                            krLinear::Vector& d1);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p,
                            krLinear::Vector2& d1);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p,
                            krLinear::Vector& d1, krLinear::Vector& d2);
NUXKERNEL_API void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p,
                            krLinear::Vector2& d1, krLinear::Vector2& d2);

NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv);
NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv);
NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Point& p, krLinear::Vector& normal);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& normal);
NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Point& p, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(nux_surface* s, double u, double v, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Normal& normal);

NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv);
NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,
                           krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv);
NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Point& p, krLinear::Vector& normal);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& normal);
NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Point& p, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Normal& normal);
// -1 for a null face.
NUXKERNEL_API int evaluate(nux_face* f, double u, double v, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Normal& normal);

// Compact surfaces through ctx, or through their pooled context when ctx
// is null. The normal forms return the compact surface's normal status.
NUXKERNEL_API void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                            krLinear::Point& p);
NUXKERNEL_API void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                            krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv);
NUXKERNEL_API void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                            krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv, krLinear::Vector& suu,
                            krLinear::Vector& suv, krLinear::Vector& svv);
NUXKERNEL_API int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                           krLinear::Point& p, krLinear::Vector& normal);
NUXKERNEL_API int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                           krLinear::Point& p, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                           krLinear::Normal& normal);

// A curve in the surface's parameter space at t, mapped onto the surface:
// the point; the point and the tangent (the unit parameter direction
// through Su and Sv); the surface normal there. -1 when the curve fails,
// without evaluating the surface.
NUXKERNEL_API int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Point& p);
NUXKERNEL_API int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Point& p,
                           krLinear::Vector& tangent);
NUXKERNEL_API int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Normal& normal);
NUXKERNEL_API int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Point& p);
NUXKERNEL_API int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Point& p,
                           krLinear::Vector& tangent);
NUXKERNEL_API int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Normal& normal);

// ---- Closest points ----

// Over the whole curve, no start guess; t the parameter found. 0 found,
// negative when nothing was found.
NUXKERNEL_API int closestPoint(nux_spline* s, krLinear::Point& point, double& t);
NUXKERNEL_API int closestPoint(nux_spline* s, krLinear::Point2& point, double& t);
NUXKERNEL_API int closestPoint(NUX_CURVE* c, krLinear::Point2& point, double& t);
// (u, v) of the nearest surface point: 0 found, 1-4 found on a singular
// edge, -1 failed (also for a null face).
NUXKERNEL_API int closestPoint(nux_surface* s, krLinear::Point& point, krLinear::Point2& uv);
NUXKERNEL_API int closestPoint(nux_face* f, krLinear::Point& point, krLinear::Point2& uv);
// Local search around the start uv within a quarter of the domain each way
// (never more than the knot tolerance beyond it); results within the knot
// tolerance of an edge are snapped onto it. point: the query in, the
// closest point out; false (point unchanged) when nothing was found.
NUXKERNEL_API bool closestPointNearUV(nux_surface* s, krLinear::Point& point, krLinear::Point2& uv,
                                      double tolerance);
NUXKERNEL_API bool closestPointNearUV(nux_face* f, krLinear::Point& point, krLinear::Point2& uv,
                                      double tolerance);

// ---- Domains and boxes ----

NUXKERNEL_API int domain(nux_spline* s, krLinear::Range1d& range);
NUXKERNEL_API void domain(const nuxCompactSpline& s, krLinear::Range1d& range);
NUXKERNEL_API int domain(nux_surface* s, krLinear::Range1d& u, krLinear::Range1d& v);
NUXKERNEL_API void domain(const nuxCompactSurface& s, krLinear::Range1d& u, krLinear::Range1d& v);
// The cached box; unbounded for a null object or one without a box.
NUXKERNEL_API void box(nux_spline* s, krLinear::Range3d& range);
NUXKERNEL_API void box(nux_face* f, krLinear::Range3d& range);
NUXKERNEL_API void box(const nuxCompactSpline& s, krLinear::Range3d& range);
NUXKERNEL_API void box(const nuxCompactSurface& s, krLinear::Range3d& range);

// ---- Shape tests ----

// 0 null, 1 straight (normal along the line), 2 planar, 3 neither or
// degenerate (plane untouched). The plane passes through the start point.
NUXKERNEL_API int isPlanar(nux_spline* s, krLinear::Plane& plane, double tolerance);
NUXKERNEL_API int isPlanar(NUX_CURVE* c, krLinear::Plane& plane, double tolerance);
// All control points on one line: the line from the first to the last.
NUXKERNEL_API bool isStraight(nux_spline* s, krLinear::ParamLine& line);
NUXKERNEL_API bool isStraight(const nuxCompactSpline& s, krLinear::ParamLine& line);

// ---- Casts and deletion ----

inline nux_ob* asObject(nux_spline* o) { return o; }
inline nux_ob* asObject(NUX_CURVE* o) { return o; }
inline nux_ob* asObject(nux_surface* o) { return o; }
inline nux_ob* asObject(nux_face* o) { return o; }
inline nux_ob* asObject(nux_shell* o) { return o; }
inline nux_ob* asObject(nux_boundary* o) { return o; }
inline nux_ob* asObject(nux_tedge* o) { return o; }
// The object when its class fits, else null.
NUXKERNEL_API nux_spline* asSpline(nux_ob* o);
NUXKERNEL_API NUX_CURVE* asCurve(nux_ob* o);
NUXKERNEL_API nux_surface* asSurface(nux_ob* o);
NUXKERNEL_API nux_face* asFace(nux_ob* o);
NUXKERNEL_API nux_shell* asShell(nux_ob* o);
NUXKERNEL_API nux_boundary* asBoundary(nux_ob* o);
NUXKERNEL_API nux_tedge* asTEdge(nux_ob* o);

// Deletes the object with everything it owns and clears the pointer.
NUXKERNEL_API int nuxDelete(nux_spline** o);
NUXKERNEL_API int nuxDelete(NUX_CURVE** o);
NUXKERNEL_API int nuxDelete(nux_surface** o);
NUXKERNEL_API int nuxDelete(nux_face** o);
NUXKERNEL_API int nuxDelete(nux_shell** o);
NUXKERNEL_API int nuxDelete(nux_boundary** o);
NUXKERNEL_API int nuxDelete(nux_tedge** o);
NUXKERNEL_API int nuxDelete(nux_ob** o);

// ---- Copies and transforms ----

NUXKERNEL_API NUXSharedHandle<nux_spline> copySpline(const nux_spline* s);
NUXKERNEL_API NUXSharedHandle<nux_surface> copySurface(const nux_surface* s);
NUXKERNEL_API NUXSharedHandle<nux_face> copyFace(const nux_face* f);
NUXKERNEL_API NUXSharedHandle<nux_shell> copyShell(const nux_shell* s);
NUXKERNEL_API NUXSharedHandle<nux_spline> copySpline(const nux_spline* s, const krLinear::AffineMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_surface> copySurface(const nux_surface* s, const krLinear::AffineMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_face> copyFace(const nux_face* f, const krLinear::AffineMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_shell> copyShell(const nux_shell* s, const krLinear::AffineMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_spline> copySpline(const nux_spline* s, const krLinear::ProjMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_surface> copySurface(const nux_surface* s, const krLinear::ProjMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_face> copyFace(const nux_face* f, const krLinear::ProjMatrix& m);
NUXKERNEL_API NUXSharedHandle<nux_shell> copyShell(const nux_shell* s, const krLinear::ProjMatrix& m);

// In place; objects that are not three-dimensional are left as they are.
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, nux_spline* o);
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, NUX_CURVE* o);
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, nux_surface* o);
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, nux_face* o);
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, nux_shell* o);
NUXKERNEL_API void transform(const krLinear::AffineMatrix& m, nux_ob* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, nux_spline* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, NUX_CURVE* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, nux_surface* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, nux_face* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, nux_shell* o);
NUXKERNEL_API void transform(const krLinear::ProjMatrix& m, nux_ob* o);

} // namespace krNUX
