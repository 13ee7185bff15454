// The mesh file fuzz programs hand their input to the readers through one
// temporary file per process, removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace meshFuzz {

inline const std::string& meshFuzzFilePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/meshfuzzXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

struct MeshFuzzFileRemover {
    ~MeshFuzzFileRemover() { std::remove(meshFuzzFilePath().c_str()); }
};

// False when the file could not be written.
inline bool meshFuzzWriteInput(const uint8_t* data, size_t size)
{
    static MeshFuzzFileRemover remover;
    FILE* f = std::fopen(meshFuzzFilePath().c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// Reads every triangle corner's position; an index outside the vertices
// aborts.
template <class Mesh>
void meshFuzzWalkTriangles(const Mesh& mesh)
{
    const float* v = mesh.getVerticesRaw();
    const int32_t* t = mesh.getTrianglesRaw();
    volatile float sink = 0.0f;
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i) {
        if (t[i] < 0 || t[i] >= mesh.getNumVertices())
            std::abort();
        sink = sink + v[3 * size_t(t[i])];
    }
}

}  // namespace meshFuzz
