// Random triangle soups, seeded, for the tests of what users call on
// broken meshes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

namespace krGeomTest {

// A small generator of its own, so that every library draws the same soups.
struct SoupRandom {
    explicit SoupRandom(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
    uint32_t state;
};

// Vertices on a coarse grid (so that some share a position) and triangles
// of random corners; without repeats every triangle has three distinct
// corners.
inline std::unique_ptr<krGeom::CompactMesh> soup(uint32_t seed, bool repeatedCorners)
{
    SoupRandom r(seed);
    const int32_t numVerts = 5 + r.below(8);
    const int32_t numTris = 4 + r.below(16);
    std::vector<float> pos;
    for (int32_t i = 0; i < 3 * numVerts; ++i)
        pos.push_back(float(r.below(3)));
    std::vector<int32_t> tris;
    for (int32_t t = 0; t < numTris; ++t) {
        int32_t c[3];
        for (;;) {
            for (int32_t& k : c)
                k = r.below(numVerts);
            if (repeatedCorners || (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]))
                break;
        }
        tris.insert(tris.end(), c, c + 3);
    }
    return makeMesh(pos, tris);
}

struct SoupCase {
    uint32_t seed;
    bool repeatedCorners;
    std::string name() const { return std::to_string(seed) + (repeatedCorners ? " with repeats" : ""); }
};

inline std::vector<SoupCase> soupCases()
{
    std::vector<SoupCase> out;
    for (uint32_t seed = 1; seed <= 25; ++seed)
        for (bool repeats : {false, true})
            out.push_back({seed, repeats});
    return out;
}

}  // namespace krGeomTest
