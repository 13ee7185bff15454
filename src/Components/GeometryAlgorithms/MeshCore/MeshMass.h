// Surface area, enclosed volume, first and second volume moments and the
// surface centroid of a set of triangle meshes, by the divergence theorem
// summed triangle by triangle. Exact for closed meshes wound
// counter-clockwise seen from outside; inward winding flips the signs.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// The calculator is the list of meshes it measures; the meshes are shared.
// Nothing is cached: every call walks all triangles again.
class MESHSMITH_API MeshMassCalculator : public kr::list<kr::Reference<CompactMesh>> {
public:
    // The axis whose flux a moment uses; any other value computes nothing.
    enum Axis : int32_t { eX = 0, eY = 1, eZ = 2 };

    MeshMassCalculator() = default;
    explicit MeshMassCalculator(const kr::list<kr::Reference<CompactMesh>>& meshes);

    double calculateArea() const;
    double calculateVolume() const;
    void calculateFirstMom(double& mx, double& my, double& mz, Axis axis) const;
    void calculateSecondMom(double& ixx, double& iyy, double& izz, Axis axis) const;
    // The meshes' area-weighted surface centroids averaged with equal weight;
    // NaN components with no meshes or a mesh of no area.
    void calculateCentroid(double& x, double& y, double& z) const;

private:
    struct Tri {
        double a[3], b[3], c[3];
        double n[3];
        double s[3];
    };
    static void triangleCentroid(const Tri& t, double c[3]);
    static double integrate(const Tri& t, double r);
    static void firstMomentTriX(const Tri& t, double m[3]);
    static void firstMomentTriY(const Tri& t, double m[3]);
    static void firstMomentTriZ(const Tri& t, double m[3]);
    static void secondMomentTriX(const Tri& t, double m[3]);
    static void secondMomentTriY(const Tri& t, double m[3]);
    static void secondMomentTriZ(const Tri& t, double m[3]);
    void meshCentroid(double c[3]) const;
    template <class F>
    static void forEachTriangle(const CompactMesh& mesh, F&& f);
    template <class F>
    void forEachTriangle(F&& f) const;
    void sumTerms(double& x, double& y, double& z, void (*term)(const Tri&, double*)) const;
};

}  // namespace krGeom
