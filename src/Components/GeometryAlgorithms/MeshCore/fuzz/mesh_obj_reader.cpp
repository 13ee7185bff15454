// Feeds arbitrary bytes to the OBJ reader through one temporary file, then
// walks what it built, so an index it let through shows as an out-of-range
// access, and converts and repairs it.
#include <cstdlib>

#include "GeometryAlgorithms/MeshCore/MeshObjFile.h"
#include "GeometryAlgorithms/MeshCore/fuzz/MeshFuzzConvert.h"
#include "GeometryAlgorithms/MeshCore/fuzz/MeshFuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!meshFuzz::meshFuzzWriteInput(data, size))
        return 0;
    const std::string& path = meshFuzz::meshFuzzFilePath();

    krGeom::CompactMesh mesh;
    if (!krGeom::meshReadObj(mesh, krOS::Filename(path.c_str())))
        std::abort();
    meshFuzz::meshFuzzWalkTriangles(mesh);
    const float* n = mesh.getNormalsRaw();
    volatile float sink = 0.0f;
    for (int32_t i = 0; n && i < 3 * mesh.getNumVertices(); ++i)
        sink = sink + n[i];
    meshFuzz::meshFuzzConvertAndRepair(mesh);
    return 0;
}
