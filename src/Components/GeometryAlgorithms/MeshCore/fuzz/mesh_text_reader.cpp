// Feeds arbitrary bytes to both mesh text readers through one temporary
// file, then walks what they built, so an index or link a reader let
// through shows as an out-of-range access; the compact mesh is also
// converted and repaired.
#include <cstdlib>

#include "GeometryAlgorithms/MeshCore/MeshTextFile.h"
#include "GeometryAlgorithms/MeshCore/fuzz/MeshFuzzConvert.h"
#include "GeometryAlgorithms/MeshCore/fuzz/MeshFuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!meshFuzz::meshFuzzWriteInput(data, size))
        return 0;
    const std::string& path = meshFuzz::meshFuzzFilePath();
    const krOS::Filename name(path.c_str());

    krGeom::CompactMesh mesh;
    krGeom::meshRead(mesh, name);
    meshFuzz::meshFuzzWalkTriangles(mesh);
    meshFuzz::meshFuzzConvertAndRepair(mesh);

    krGeom::TopoMesh topo;
    krGeom::meshRead(topo, name);
    if (topo.validate())
        std::abort();
    return 0;
}
