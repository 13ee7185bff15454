// Compact spline: one NURBS curve as counts and flags plus one block of
// doubles (knots with an extra knot at each end, control points as
// Cartesian coordinates followed by the weight, the control-point box),
// evaluated through pooled evaluation contexts.
#pragma once

#include <cstdio>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "nuxkernel_export.h"

struct nux_spline;

namespace krLinear {
class AffineMatrix;
class Plane;
} // namespace krLinear

namespace krNUX {

class nuxCompactSpline;

// Workspace of one evaluation: 2 (degree + 1) knots around the span's own
// knot and degree + 1 rows of control points, forward or mirrored.
class NUXKERNEL_API nuxCompactSplineEval {
public:
    nuxCompactSplineEval();
    nuxCompactSplineEval(const nuxCompactSplineEval&) = delete;
    nuxCompactSplineEval& operator=(const nuxCompactSplineEval&) = delete;
    virtual ~nuxCompactSplineEval();

    void resize(int rows, int dim, int stride);
    void setup(int degree, int dim, int stride);
    void doEvaluation(int nderiv, double** results);

    bool forward;
    int degree;
    int capacity;
    int dim;
    int stride;
    bool rational;
    double u;
    int span;
    double* buffer;
    double* knotCentre;
    double* rowData;
    double** rows;

private:
    void eval(int c);
    void createNonRationalDerivatives(int c);
    void loadResult(int nderiv, int c, double** results);
};

NUXKERNEL_API nuxCompactSplineEval* getSplineEvalCtx(int degree, int dim, int stride);
NUXKERNEL_API nuxCompactSplineEval* getSplineEvalCtx(const nuxCompactSpline* s);
NUXKERNEL_API nuxCompactSplineEval* getSplineEvalCtx(const nux_spline* k);
NUXKERNEL_API void returnSplineEvalCtx(nuxCompactSplineEval* ctx);

class NUXKERNEL_API nuxCompactSpline : public kr::ReferenceCount {
public:
    nuxCompactSpline();
    nuxCompactSpline(int spans, int degree, int form, int dim, bool rational);
    explicit nuxCompactSpline(const nux_spline* k);
    nuxCompactSpline(const nuxCompactSpline& o);
    ~nuxCompactSpline() override;

    nuxCompactSpline& operator=(const nuxCompactSpline& o);
    nuxCompactSpline& operator=(const nux_spline* k);
    // Ends as a copy of o would, but holding o's storage instead of a copy
    // of it; o is left empty.
    void take(nuxCompactSpline& o);

    void initialize(int spans, int degree, int form, int dim, bool rational);
    void fromNUX(const nux_spline* k);
    nux_spline* toNUX() const;

    void getDomain(double& lo, double& hi) const;
    int getNumCVs() const { return numSpans + degree; }
    int getNumKnots() const { return numSpans + 2 * degree + 1; }
    double* CV(int j) { return cvs + j * dimh; }
    const double* CV(int j) const { return cvs + j * dimh; }
    double& knot(int i) { return knotBase[i]; }
    double knot(int i) const { return knotBase[i]; }
    double* knots(int i) { return knotBase + i; }
    const double* knots(int i) const { return knotBase + i; }

    void getBoundingBox(double* min, double* max) const;
    void modified();
    void setReallyRational(double tol) const;
    void toNonRational();

    void print(void (*line)(const char*)) const;
    void print(FILE* file) const;

    // Evaluation: results[k] receives derivative k (dim doubles); null
    // entries are skipped. side true takes the limit from above at knots.
    int findInterval(double& u, bool side, int spans, int form, double lo, double hi,
                     const double* const knots, int hint) const;
    void eval_n(nuxCompactSplineEval* ctx, double u, bool side, double** results, int nderiv) const;
    void eval_n(double u, bool side, double** results, int nderiv) const;
    void eval(double u, double* P) const;
    void eval(double u, double* P, double* D1) const;
    void eval(double u, double* P, double* D1, double* D2) const;
    void eval(nuxCompactSplineEval* ctx, double u, double* P) const;
    void eval(nuxCompactSplineEval* ctx, double u, double* P, double* D1) const;
    void eval(nuxCompactSplineEval* ctx, double u, double* P, double* D1, double* D2) const;

    int numSpans;
    int degree;
    int form;
    int dim;
    int dimh;
    bool rational;
    mutable bool reallyRational;
    mutable bool reallyRationalKnown;
    mutable bool boxValid;
    double* boxMin;
    double* boxMax;
    mutable int lastSpan;
    int numCVs;
    int order;
    int firstKnotIndex;
    int numCVs2;
    double* block;
    double* knotBase;
    double* cvs;

private:
    void loadWorkspace(double u, bool side, nuxCompactSplineEval* ctx) const;
    // Sizes a caller's context for this spline when it was set up for
    // another degree, dimension or stride.
    void fitContext(nuxCompactSplineEval* ctx) const;
    void release();
};

NUXKERNEL_API void reparameterise(nuxCompactSpline& s, double a, double b);
NUXKERNEL_API bool trim(nuxCompactSpline& s, double a, double b, bool& changed);
NUXKERNEL_API void reverse(nuxCompactSpline& s);
NUXKERNEL_API void raiseDegree(nuxCompactSpline& s, int degree);
NUXKERNEL_API void transform(nuxCompactSpline& s, const krLinear::AffineMatrix& m);
NUXKERNEL_API void evalOffset(const nuxCompactSpline& s, double t, double dist, const krLinear::Plane& plane,
                              bool side, double* out);
NUXKERNEL_API bool hasMultiKnot(const nuxCompactSpline& s);
NUXKERNEL_API bool hasMultipleEndKnots(const nuxCompactSpline& s);
NUXKERNEL_API int numNonTrivialSpans(const nuxCompactSpline& s);
NUXKERNEL_API bool isSplineISO(const nuxCompactSpline& s, int index, double tol);
NUXKERNEL_API int isSplineMonotonic(const nuxCompactSpline& s, int index);
NUXKERNEL_API void getKnotMults(const nuxCompactSpline& s, kr::vector<double>& knots, kr::vector<int>& mults);
NUXKERNEL_API void get_knot_mult_array(const double* knots, int count, kr::vector<int>& mults,
                                       kr::vector<double>& values);
NUXKERNEL_API void get_knot_array(const double* knots, int count, kr::vector<double>& values);
NUXKERNEL_API void periodicWrap(double& x, double a, double b);

} // namespace krNUX

KR_DECLARE_RELOCATABLE(krNUX::nuxCompactSpline);
