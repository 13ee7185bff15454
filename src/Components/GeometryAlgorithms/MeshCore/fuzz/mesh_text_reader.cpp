// Feeds arbitrary bytes to both mesh text readers through one temporary
// file, then walks what they built, so an index or link a reader let
// through shows as an out-of-range access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "GeometryAlgorithms/MeshCore/MeshTextFile.h"

namespace {

const std::string& fuzzFilePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/meshtextfuzzXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

struct RemoveFuzzFile {
    ~RemoveFuzzFile() { std::remove(fuzzFilePath().c_str()); }
} removeFuzzFileAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzzFilePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const krOS::Filename name(path.c_str());

    krGeom::CompactMesh mesh;
    krGeom::meshRead(mesh, name);
    const float* v = mesh.getVerticesRaw();
    const int32_t* t = mesh.getTrianglesRaw();
    volatile float sink = 0.0f;
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i) {
        if (t[i] < 0 || t[i] >= mesh.getNumVertices())
            std::abort();
        sink = sink + v[3 * size_t(t[i])];
    }

    krGeom::TopoMesh topo;
    krGeom::meshRead(topo, name);
    if (topo.validate())
        std::abort();
    return 0;
}
