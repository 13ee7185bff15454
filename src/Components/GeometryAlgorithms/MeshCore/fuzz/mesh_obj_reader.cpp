// Feeds arbitrary bytes to the OBJ reader through one temporary file, then
// walks what it built, so an index it let through shows as an out-of-range
// access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "GeometryAlgorithms/MeshCore/MeshObjFile.h"

namespace {

const std::string& objFuzzFilePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/meshobjfuzzXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

struct RemoveObjFuzzFile {
    ~RemoveObjFuzzFile() { std::remove(objFuzzFilePath().c_str()); }
} removeObjFuzzFileAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = objFuzzFilePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    krGeom::CompactMesh mesh;
    if (!krGeom::meshReadObj(mesh, krOS::Filename(path.c_str())))
        std::abort();
    const float* v = mesh.getVerticesRaw();
    const int32_t* t = mesh.getTrianglesRaw();
    volatile float sink = 0.0f;
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i) {
        if (t[i] < 0 || t[i] >= mesh.getNumVertices())
            std::abort();
        sink = sink + v[3 * size_t(t[i])];
    }
    const float* n = mesh.getNormalsRaw();
    for (int32_t i = 0; n && i < 3 * mesh.getNumVertices(); ++i)
        sink = sink + n[i];
    return 0;
}
