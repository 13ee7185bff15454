// The noisy surface the mesh benchmarks share: a square grid of about
// `triangles` triangles over a gentle wave, every coordinate jittered.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"

inline std::unique_ptr<krGeom::CompactMesh> meshBenchNoisyGrid(int triangles, std::mt19937& rng)
{
    // Two triangles a cell, rounded down: 1,000,000 gives side 707 and 999,698 triangles.
    const int side = int(std::sqrt(triangles / 2.0));
    auto mesh = std::make_unique<krGeom::CompactMesh>((side + 1) * (side + 1), nullptr);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    float* v = mesh->getVerticesRaw();
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            float* p = v + 3 * (y * (side + 1) + x);
            // Each vertex takes three draws from the caller's generator, so the same seed and size
            // repeat the same surface.
            p[0] = float(x) + noise(rng);
            p[1] = float(y) + noise(rng);
            p[2] = std::sin(0.1f * float(x)) * std::cos(0.07f * float(y)) + noise(rng);
        }
    std::vector<int32_t> tris;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Counterclockwise seen from above, split along a-c. With side 2 the first cell is 0,
            // 1, 4, 3.
            const int32_t a = y * (side + 1) + x, b = a + 1, c = a + side + 2, d = a + side + 1;
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    mesh->copyTriangles(int32_t(tris.size() / 3), tris.data());
    return mesh;
}
