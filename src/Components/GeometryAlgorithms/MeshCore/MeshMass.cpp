/*
 * Computes area, volume, centroid and moments of a list of triangle meshes, the list being the
 * object itself. Each triangle is widened to double and handed on with its corner sum s and
 * unnormalised normal n, from which the volume and moment terms are built. These terms turn volume
 * integrals into flux through the surface, so they are meaningful for a closed, consistently wound
 * surface, and reversed winding flips their sign. Area and centroid depend on the surface alone
 * and need neither.
 */
#include "MeshMass.h"

#include <cmath>
#include <limits>

#include "MeshMeasures.h"

namespace krGeom {

MeshMassCalculator::MeshMassCalculator(const kr::list<kr::Reference<CompactMesh>>& meshes)
    : kr::list<kr::Reference<CompactMesh>>(meshes)
{
}

template <class F>
void MeshMassCalculator::forEachTriangle(const CompactMesh& mesh, F&& f)
{
    const float* v = mesh.getVerticesRaw();
    const int32_t* idx = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i) {
        Tri t;
        const float* p[3] = {v + 3 * idx[3 * i], v + 3 * idx[3 * i + 1], v + 3 * idx[3 * i + 2]};
        for (int k = 0; k < 3; ++k) {
            t.a[k] = p[0][k];
            t.b[k] = p[1][k];
            t.c[k] = p[2][k];
            t.s[k] = t.a[k] + t.b[k] + t.c[k];
        }
        // The cross product of two edges is as long as twice the triangle's area and points by the
        // winding; the divisors in the terms below allow for the factor two.
        const double e1[3] = {t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
        const double e2[3] = {t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
        t.n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        t.n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        t.n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        f(t);
    }
}

// Null references are skipped. The same callable serves every mesh, so sums it captures run over
// the whole list.
template <class F>
void MeshMassCalculator::forEachTriangle(F&& f) const
{
    for (const kr::Reference<CompactMesh>& ref : *this)
        if (ref.get())
            forEachTriangle(*ref, f);
}

// The outputs are cleared first, so a null term, which an unknown axis gives, leaves zeros.
void MeshMassCalculator::sumTerms(double& x, double& y, double& z, void (*term)(const Tri&, double*)) const
{
    x = y = z = 0.0;
    if (!term)
        return;
    forEachTriangle([&](const Tri& t) {
        double m[3];
        term(t, m);
        x += m[0];
        y += m[1];
        z += m[2];
    });
}

double MeshMassCalculator::calculateArea() const
{
    double area = 0.0;
    for (const kr::Reference<CompactMesh>& ref : *this) {
        if (!ref.get())
            continue;
        MeshPlacement placement;
        placement.transform.identity();
        placement.mesh = ref.get();
        area += meshArea(placement, kVerticesChannel);
    }
    return area;
}

void MeshMassCalculator::triangleCentroid(const Tri& t, double c[3])
{
    for (int k = 0; k < 3; ++k)
        c[k] = t.s[k] / 3.0;
}

// Half of n[0] times the mean of x - r, which is s[0] / 3 - r. For the tetrahedron (0, 0, 0), (1,
// 0, 0), (0, 1, 0), (0, 0, 1) with r = 0.5, the slanted face gives (1 - 1.5) / 6 = -1/12 and the
// face at x = 0 gives 1/4: together 1/6.
double MeshMassCalculator::integrate(const Tri& t, double r)
{
    return t.n[0] * (t.s[0] - 3.0 * r) / 6.0;
}

double MeshMassCalculator::calculateVolume() const
{
    if (size() == 0)
        return 0.0;
    // The centre of the x extent keeps the terms small; it cancels on a
    // closed mesh.
    double lo = std::numeric_limits<double>::infinity();
    // Starts as an empty interval; if no mesh has vertices, lo stays above hi and r becomes 0.
    double hi = -lo;
    for (const kr::Reference<CompactMesh>& ref : *this) {
        if (!ref.get() || ref->getNumVertices() == 0)
            continue;
        double mn[3], mx[3];
        meshBoundingBox(*ref, mn, mx);
        lo = std::min(lo, mn[0]);
        hi = std::max(hi, mx[0]);
    }
    // One r serves all meshes, so it also cancels on a surface that only several of them close
    // together.
    const double r = lo <= hi ? 0.5 * (lo + hi) : 0.0;
    double volume = 0.0;
    forEachTriangle([&](const Tri& t) { volume += integrate(t, r); });
    return volume;
}

namespace {

// Sum over the corners of u_i w_i, plus Su Sw.
double meshMassProductSum(const double* a, const double* b, const double* c, const double* s, int u, int w)
{
    // This is twelve times the mean of u w over the triangle.
    return a[u] * a[w] + b[u] * b[w] + c[u] * c[w] + s[u] * s[w];
}

// Q(u, w) = sum over corners i of u_i (2 w_i^2 - w_j w_k).
double meshMassQ(const double* a, const double* b, const double* c, int u, int w)
{
    // With Su Sw^2 added, this is thirty times the mean of u w^2 over the triangle.
    return a[u] * (2.0 * a[w] * a[w] - b[w] * c[w]) + b[u] * (2.0 * b[w] * b[w] - a[w] * c[w]) +
           c[u] * (2.0 * c[w] * c[w] - a[w] * b[w]);
}

// The first moments by the flux through axis d: the d-th integrand gets
// the /48 form, the others the /24 one.
void meshMassFirst(const double* a, const double* b, const double* c, const double* s, const double* n, int d,
                   double m[3])
{
    for (int k = 0; k < 3; ++k) {
        const double sum = meshMassProductSum(a, b, c, s, d, k);
        // Along d the flux integrand is half the square, hence the doubled divisor. With all
        // corners at 1 in d and n[d] = 1, the sum is 3 + 9 = 12 and the term 12 / 48 = 1/4.
        m[k] = n[d] * sum / (k == d ? 48.0 : 24.0);
    }
}

void meshMassSecond(const double* a, const double* b, const double* c, const double* s, const double* n, int d,
                    double m[3])
{
    for (int k = 0; k < 3; ++k) {
        const double q = meshMassQ(a, b, c, d, k);
        // Here the integrand is a third of the cube, hence 180 against 60. With all corners at 1
        // and n[d] = 1, (3 + 27) / 180 = 1/6.
        if (k == d)
            m[k] = n[d] * (q + s[d] * s[d] * s[d]) / 180.0;
        else
            m[k] = n[d] * (q + s[d] * s[k] * s[k]) / 60.0;
    }
}

}  // namespace

void MeshMassCalculator::firstMomentTriX(const Tri& t, double m[3]) { meshMassFirst(t.a, t.b, t.c, t.s, t.n, 0, m); }
void MeshMassCalculator::firstMomentTriY(const Tri& t, double m[3]) { meshMassFirst(t.a, t.b, t.c, t.s, t.n, 1, m); }
void MeshMassCalculator::firstMomentTriZ(const Tri& t, double m[3]) { meshMassFirst(t.a, t.b, t.c, t.s, t.n, 2, m); }
void MeshMassCalculator::secondMomentTriX(const Tri& t, double m[3]) { meshMassSecond(t.a, t.b, t.c, t.s, t.n, 0, m); }
void MeshMassCalculator::secondMomentTriY(const Tri& t, double m[3]) { meshMassSecond(t.a, t.b, t.c, t.s, t.n, 1, m); }
void MeshMassCalculator::secondMomentTriZ(const Tri& t, double m[3]) { meshMassSecond(t.a, t.b, t.c, t.s, t.n, 2, m); }

// The axis picks the flux direction, not the component; on a closed mesh all three choices agree
// but for rounding.
void MeshMassCalculator::calculateFirstMom(double& mx, double& my, double& mz, Axis axis) const
{
    sumTerms(mx, my, mz,
             axis == eX ? &firstMomentTriX : axis == eY ? &firstMomentTriY : axis == eZ ? &firstMomentTriZ : nullptr);
}

// Gives the integrals of x^2, y^2 and z^2. The inertia about the x axis at unit density would be
// iyy + izz.
void MeshMassCalculator::calculateSecondMom(double& ixx, double& iyy, double& izz, Axis axis) const
{
    sumTerms(ixx, iyy, izz,
             axis == eX ? &secondMomentTriX : axis == eY ? &secondMomentTriY : axis == eZ ? &secondMomentTriZ : nullptr);
}

// Adds up one centroid per mesh, each weighted by triangle area; the weights are twice the area,
// which cancels in the division. The caller still has to divide by the number of meshes.
void MeshMassCalculator::meshCentroid(double c[3]) const
{
    // A missing mesh or one of no area adds 0 / 0.
    c[0] = c[1] = c[2] = 0.0;
    for (const kr::Reference<CompactMesh>& ref : *this) {
        double sum[3] = {0.0, 0.0, 0.0};
        double weight = 0.0;
        if (ref.get()) {
            forEachTriangle(*ref, [&](const Tri& t) {
                const double w = std::sqrt(t.n[0] * t.n[0] + t.n[1] * t.n[1] + t.n[2] * t.n[2]);
                double tc[3];
                triangleCentroid(t, tc);
                for (int k = 0; k < 3; ++k)
                    sum[k] += w * tc[k];
                weight += w;
            });
        }
        for (int k = 0; k < 3; ++k)
            c[k] += sum[k] / weight;
    }
}

// Every mesh counts alike whatever its size: centroids at x = 0 and x = 4 give 2.
void MeshMassCalculator::calculateCentroid(double& x, double& y, double& z) const
{
    double c[3];
    meshCentroid(c);
    const double n = double(size());
    x = c[0] / n;
    y = c[1] / n;
    z = c[2] / n;
}

}  // namespace krGeom
