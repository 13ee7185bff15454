// Runs of a mesh sequence as nested lists, for the mesh display tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "GeometryDefinitions/MeshSequence.h"

namespace krGeomTest {

using Runs = std::vector<std::vector<int32_t>>;

// Replaces the content of seq with the given runs, laid end to end: {{0, 1, 2}, {3, 4, 5, 6}}
// gives points 0 to 6 and lengths 3, 4.
inline void setRuns(krGeom::MeshSequence& seq, const Runs& runs)
{
    std::vector<int32_t> points;
    std::vector<int32_t> lengths;
    for (const auto& r : runs) {
        points.insert(points.end(), r.begin(), r.end());
        lengths.push_back(int32_t(r.size()));
    }
    seq.getPoints().resize(int32_t(points.size()));
    seq.getLengths().resize(int32_t(lengths.size()));
    std::copy(points.begin(), points.end(), seq.getPoints().get());
    std::copy(lengths.begin(), lengths.end(), seq.getLengths().get());
    // Anything derived from the previous lengths no longer fits.
    seq.clearStartsAndOffsets();
}

// Inverse of setRuns. It walks the points by summing lengths, and an empty run comes back as an
// empty list.
inline Runs runsOf(const krGeom::MeshSequence& seq)
{
    Runs out;
    const int32_t* p = seq.getPoints().get();
    for (int32_t i = 0; i < seq.getLengths().size(); ++i) {
        out.emplace_back(p, p + seq.getLengths()[i]);
        p += seq.getLengths()[i];
    }
    return out;
}

}  // namespace krGeomTest
