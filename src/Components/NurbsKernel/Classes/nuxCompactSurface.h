// Compact surface: one NURBS surface as counts and flags plus one block of
// doubles (u knots, v knots, the control net row by row along u), with its
// poles, seams and parameter scales, evaluated through pooled contexts.
#pragma once

#include <cstdio>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Relocatable.h"
#include "nuxkernel_export.h"

// Describes a NURBS surface held as raw doubles and the reusable workspace in which its points,
// derivatives and normals are computed. A caller takes a context from getSurfaceEvalCtx, passes it
// to the eval, eval_n or evalNormal overloads that accept one, and gives it back with
// returnSurfaceEvalCtx. Surface data is reached by pointer arithmetic on the strides, while facts
// such as the box and the singular edges sit in mutable fields beside it. The free functions at
// the end work on whole surfaces or on single spans.
struct nux_surface;

namespace krLinear {
class AffineMatrix;
}

namespace krNUX {

class nuxCompactSurface;

// Workspace of one surface evaluation: knots of both directions around the
// bispan's own knots and a k x k grid of points with four slots each.
class NUXKERNEL_API nuxCompactSurfaceEval {
public:
    nuxCompactSurfaceEval();
    // Copying is barred because a memberwise copy would leave two contexts sharing the same raw
    // buffer, knot and grid pointers.
    nuxCompactSurfaceEval(const nuxCompactSurfaceEval&) = delete;
    nuxCompactSurfaceEval& operator=(const nuxCompactSurfaceEval&) = delete;
    virtual ~nuxCompactSurfaceEval();

    void resize(int k);
    void setup(int mu, int mv, int dim, int stride);
    // Results in the order S, Su, Sv, Suu, Suv, Svv, ...: the derivative
    // with c of its d orders in v goes to entry d (d + 1) / 2 + c.
    void doEvaluation(int n, double** results);

    bool forwardU, forwardV;
    int uDegree, vDegree;
    int capacity;
    int dim;
    int stride;
    bool rational;
    // The parameters and spans of the current evaluation are plain members, so one context can
    // serve only one evaluation at a time and threads need one each.
    double u, v;
    int uSpan, vSpan;
    double* buffer;
    double* uKnotCentre;
    double* vKnotCentre;
    double* gridData;
    double** rows;
    int rowStride, pointStride;

private:
    void createNonRationalDerivatives(int n);
    void loadResult(int n, double** results);
};

NUXKERNEL_API nuxCompactSurfaceEval* getSurfaceEvalCtx(int mu, int mv, int dim, int stride);
NUXKERNEL_API nuxCompactSurfaceEval* getSurfaceEvalCtx(const nuxCompactSurface* s);
NUXKERNEL_API nuxCompactSurfaceEval* getSurfaceEvalCtx(const nux_surface* k);
// Contexts travel as bare pointers with no guard object, so every path out of the calling code,
// early returns included, has to reach this call.
NUXKERNEL_API void returnSurfaceEvalCtx(nuxCompactSurfaceEval* ctx);

class NUXKERNEL_API nuxCompactSurface : public kr::ReferenceCount {
public:
    nuxCompactSurface();
    nuxCompactSurface(int nu, int nv, int mu, int mv, int formU, int formV, int dim, bool rational);
    // Explicit, so a bare nux_surface pointer is not silently turned into a temporary surface when
    // passed to a function expecting one.
    explicit nuxCompactSurface(const nux_surface* k);
    nuxCompactSurface(const nuxCompactSurface& o);
    ~nuxCompactSurface() override;
    nuxCompactSurface& operator=(const nuxCompactSurface& o);
    nuxCompactSurface& operator=(const nux_surface* k);

    void initialize(int nu, int nv, int mu, int mv, int formU, int formV, int dim, bool rational);
    void fromNUX(const nux_surface* k);
    nux_surface* toNUX() const;

    // Steps j whole rows, then i points of dimh doubles. With dimh 4 and rowStride 20, CV(2, 1) is
    // cvs + 20 + 8, or cvs + 28. Indices are not checked. Writing through this pointer, or through
    // the writable knot accessors, changes no cached flag such as boxValid or singularitiesKnown.
    double* CV(int i, int j) { return cvs + j * rowStride + i * dimh; }
    const double* CV(int i, int j) const { return cvs + j * rowStride + i * dimh; }
    double& knotU(int i) { return uKnotBase[i]; }
    double knotU(int i) const { return uKnotBase[i]; }
    double& knotV(int j) { return vKnotBase[j]; }
    double knotV(int j) const { return vKnotBase[j]; }
    double* knotsU(int i) { return uKnotBase + i; }
    const double* knotsU(int i) const { return uKnotBase + i; }
    double* knotsV(int j) { return vKnotBase + j; }
    const double* knotsV(int j) const { return vKnotBase + j; }
    void getUDomain(double& lo, double& hi) const;
    void getVDomain(double& lo, double& hi) const;
    // Computed from spans and degree on each call, whereas the numUCVs field is stored separately
    // and does not follow a later change to numUSpans or uDegree.
    int getNumUCVs() const { return numUSpans + uDegree; }
    int getNumVCVs() const { return numVSpans + vDegree; }
    // Equals control points plus degree plus one: 2 spans of degree 3 give 5 control points and 9
    // knots.
    int getNumUKnots() const { return numUSpans + 2 * uDegree + 1; }
    int getNumVKnots() const { return numVSpans + 2 * vDegree + 1; }

    void getBoundingBox(double* min, double* max) const;
    void modified();
    void setReallyRational(double tol) const;

    int edgeMultiKnots(int edge) const;
    void determineSingularities() const;
    // The poles are known (safe to ask while other threads determine them).
    bool knowsSingularities() const;
    bool atPole(double u, double v) const;
    bool onUSeam(double u) const;
    bool onVSeam(double v) const;
    int getSizeInBytes() const;

    void print(void (*line)(const char*)) const;
    void print(FILE* file) const;

    // The parameter t comes in by reference, so the caller's own value can change; pass a copy
    // where the original is still needed.
    int findInterval(double& t, bool side, int spans, int form, double lo, double hi, const double* const knots,
                     int hint) const;
    // Going by the order used in doEvaluation, derivatives up to total order n take (n + 1)(n + 2)
    // / 2 entries, so n = 2 needs six pointers. Suv has d = 2 and c = 1 and lands in entry 3 + 1 =
    // 4.
    void eval_n(nuxCompactSurfaceEval* ctx, double u, double v, bool sideU, bool sideV, double** results,
                int n) const;
    void eval_n(double u, double v, bool sideU, bool sideV, double** results, int n) const;
    void eval(double u, double v, double* S) const;
    void eval(double u, double v, double* S, double* Su, double* Sv) const;
    void eval(double u, double v, double* S, double* Su, double* Sv, double* Suu, double* Suv, double* Svv) const;
    void eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S) const;
    void eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su, double* Sv) const;
    void eval(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su, double* Sv, double* Suu,
              double* Suv, double* Svv) const;
    // 0, 1 when the normal came from second derivatives (at a pole or
    // where Su and Sv are parallel), -1 when no normal can be made.
    int evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* Su, double* Sv,
                   double* N) const;
    // Both 1 and -1 convert to true, so test the result for a negative value to detect a missing
    // normal.
    int evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* N) const;
    int evalNormal(nuxCompactSurfaceEval* ctx, double u, double v, double* S, double* N) const;
    int evalNormal(double u, double v, double* S, double* Su, double* Sv, double* N) const;
    int evalNormal(double u, double v, double* N) const;
    int evalNormal(double u, double v, double* S, double* N) const;

    // Counts spans by knot index, so repeated interior knots still add spans, of zero length.
    // Degree 3 with 5 control points has 2 spans even if the middle knot is double.
    int numUSpans, numVSpans;
    int uDegree, vDegree;
    int formU, formV;
    int dim;
    // Distance in doubles between neighbouring control points along u; CV steps by this and not by
    // dim.
    int dimh;
    bool rational;
    // Kept apart from the rational flag and paired with reallyRationalKnown, which tells whether
    // this value has been settled yet.
    mutable bool reallyRational;
    mutable bool reallyRationalKnown;
    mutable int poleU, poleV;
    mutable bool singularitiesKnown;
    mutable bool uMinSingular, uMaxSingular, vMinSingular, vMaxSingular;
    mutable bool boxValid;
    mutable double boxMin[4];
    mutable double boxMax[4];
    int numUCVs, numVCVs, rowStride, uOrder, vOrder, uFirstKnotIndex, numUCVs2, vFirstKnotIndex, numVCVs2;
    // Plain ints that const methods may write, so a const surface is not necessarily read-only in
    // memory.
    mutable int lastUSpan, lastVSpan;
    double* block;
    double* uKnotBase;
    double* vKnotBase;
    double* cvs;

private:
    bool edgeIsSingular(int edge) const;
    bool edgeSingularFromPoints(int edge) const;
    void loadWorkspace(double u, double v, bool sideU, bool sideV, nuxCompactSurfaceEval* ctx) const;
    // The common degrees up to second derivatives on a local grid.
    template <int S, int MU, int MV>
    void evalFixed(nuxCompactSurfaceEval* ctx, double u, double v, bool sideU, bool sideV, double** results,
                   int n) const;
    void fitContext(nuxCompactSurfaceEval* ctx, int n) const;
    int contextStride() const;
    void release();
    int blockSize() const;
};

NUXKERNEL_API void reparameterise(nuxCompactSurface& s, double uLo, double uHi, double vLo, double vHi);
NUXKERNEL_API void raiseDegree(nuxCompactSurface& s, int mu, int mv);
NUXKERNEL_API void transform(nuxCompactSurface& s, const krLinear::AffineMatrix& m);
NUXKERNEL_API int numNonTrivialUSpans(const nuxCompactSurface& s);
NUXKERNEL_API int numNonTrivialVSpans(const nuxCompactSurface& s);
NUXKERNEL_API void extractSpan(const nuxCompactSurface& s, int i, int j, nuxCompactSurface& out);
NUXKERNEL_API void extractSpanBBox(const nuxCompactSurface& s, int i, int j, double* min, double* max);
// Takes the surface as const and reports through poleU and poleV, while adjustSrfEdgeAlmostPoles
// takes it writable.
NUXKERNEL_API void isSrfEdgeAlmostPole(const nuxCompactSurface& s, double tol, bool relative, int& poleU,
                                       int& poleV);
NUXKERNEL_API bool adjustSrfEdgeAlmostPoles(nuxCompactSurface& s, double tol);
NUXKERNEL_API void findApproximateSurfaceUVLength(const nuxCompactSurface& s, double& lu, double& lv);
NUXKERNEL_API void findGoodSurfaceUVParamScale(const nuxCompactSurface& s, double& su, double& sv);

} // namespace krNUX

KR_DECLARE_RELOCATABLE(krNUX::nuxCompactSurface);
