/*
 * Builds the handle meshes and the image masks on first use and hands out the same objects
 * afterwards. Each getter owns a function-local static reference; shared() fills it through
 * tessellatedCone(), which goes through a kernel surface and the tessellator, or through
 * primitive(), which lets a mesh constructor fill an empty mesh. loadMask() keeps a separate
 * static map from source image to mask.
 */
#include "AddIns/CommonModel/Display/HandleShapes.h"

#include "AddIns/CommonModel/Display/Resources.h"
#include "Base/Utility/UnorderedMap.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "RasterImage/Image.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessSurface.h"

namespace epCommonModel {

namespace {

// A kernel cone (a cylinder when the radii agree) from p0 to p1, tessellated.
kr::Reference<krGeom::CompactMesh> tessellatedCone(const double p0[3], const double p1[3], double r0, double r1)
{
    int status = 0;
    NUX_SURFACE* surface = nux_srf_cne(p0, p1, r0, r1, &status);
    if (!surface)
        return kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
    kr::Reference<krGeom::CompactMesh> mesh;
    {
        // The block ends the lives of compact and tessellator before nux_delete frees the surface
        // that compact was built on.
        const krNUX::nuxCompactSurface compact(surface);
        krTess::TessellationProperties properties(krTess::TessellationProperties::tessellateToMesh);
        properties.setIsAdaptive(true);
        // One value serves both shapes: 0.01 is 1% of the cone's base radius of 1 but 40% of the
        // rod's 0.025.
        properties.setChordalDeviation(0.01);
        properties.setNormalTolerance(2.0);
        krTess::TesselateSurface tessellator(compact, properties, false);
        if (tessellator.compute())
            mesh = tessellator.getMesh();
    }
    nux_delete(&surface);
    // An empty mesh rather than none, so a failure is not retried on every handle.
    if (mesh.isNull())
        mesh = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh());
    return mesh;
}

// The slot is the caller's static, taken by reference, so build runs only while it is null. A
// build that returned null would run again on the next call; tessellatedCone() and primitive()
// both return a mesh even when it is empty.
template <class Build>
kr::Reference<krGeom::CompactMesh> shared(kr::Reference<krGeom::CompactMesh>& slot, Build build)
{
    if (slot.isNull())
        slot = build();
    return slot;
}

template <class Fill>
kr::Reference<krGeom::CompactMesh> primitive(Fill fill)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    fill(*mesh);
    return mesh;
}

// Centred on the origin, so scaling by s gives -s/2 to s/2 and the shape grows evenly about its
// placement point.
const float kUnitRange[2] = {-0.5f, 0.5f};

}  // namespace

kr::Reference<krGeom::CompactMesh> getXFormLine()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] {
        const double p0[3] = {0.5, 0.0, 0.0};
        const double p1[3] = {-0.5, 0.0, 0.0};
        return tessellatedCone(p0, p1, 0.025, 0.025);
    });
}

kr::Reference<krGeom::CompactMesh> getXFormCone()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] {
        const double p0[3] = {0.0, 0.0, 0.0};
        const double p1[3] = {1.0, 0.0, 0.0};
        return tessellatedCone(p0, p1, 1.0, 0.0);
    });
}

kr::Reference<krGeom::CompactMesh> getXFormCube()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] { return primitive([](krGeom::CompactMesh& m) { krGeom::constructCube(kUnitRange, m); }); });
}

kr::Reference<krGeom::CompactMesh> getXFormSquare()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] {
        return primitive([](krGeom::CompactMesh& m) { krGeom::constructSquare(kUnitRange, 0.0f, 2, m, false); });
    });
}

kr::Reference<krGeom::CompactMesh> getXFormSquareCorner()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] {
        return primitive([](krGeom::CompactMesh& m) {
            // Each arm of the bracket is 0.5 - 0.25 = 0.25 wide, a quarter of the square's side.
            const float corner[2] = {0.25f, 0.25f};
            krGeom::constructRectangularCorner(kUnitRange, kUnitRange, corner, m, false);
        });
    });
}

kr::Reference<krGeom::CompactMesh> getXFormSphere()
{
    static kr::Reference<krGeom::CompactMesh> mesh;
    return shared(mesh, [] {
        return primitive([](krGeom::CompactMesh& m) { krGeom::constructSphere(krLinear::Point(0.0, 0.0, 0.0), 1.0f, 5, m); });
    });
}

krImage::Image* loadMask(const krString::CString& name)
{
    // Keyed by the cached source image: names that share a file share a mask.
    static kr::unordered_map<const krImage::Image*, kr::Reference<krImage::Image>> masks;
    static const krString::CString group("ui|epCommonModel|XFormManip");
    const krImage::Image* source = Resources::getInstance().getImage(group, name);
    // The loop below treats the data as Byte4, so another pixel type must stop here. Nothing is
    // cached for a null result, and the next call looks the image up again.
    if (!source || source->pixelTypeId() != krImage::PixelByte4)
        return nullptr;
    auto found = masks.find(source);
    if (found != masks.end())
        return found->second.get();
    kr::Reference<krImage::Image> mask(source->clone());
    auto* pixels = static_cast<krImage::Byte4*>(mask->data());
    for (int32_t i = 0, n = mask->area(); i < n; ++i) {
        krImage::Byte4& p = pixels[i];
        // Summed as int because three bytes can reach 765. The division truncates: (200, 100, 50)
        // gives 350 / 3 = 116 and alpha 139, while black gives 255 and white 0. The source's own
        // alpha plays no part.
        const int grey = (int(p.r) + int(p.g) + int(p.b)) / 3;
        p.a = uint8_t(255 - grey);
        p.r = p.g = p.b = 255;
    }
    // The map's reference keeps the mask alive once the local one goes, which is what makes the
    // raw pointer returned here valid; entries are never erased.
    masks.insert(source, mask);
    return mask.get();
}

}  // namespace epCommonModel
