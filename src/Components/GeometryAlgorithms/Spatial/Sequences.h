// Sample generation: the bit-reversal permutation of a Hammersley point set,
// scrambled radical-inverse sequences, random directions, and area-preserving
// maps between the unit square and the sphere or a spherical cap.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API HammersleyPermutation2 {
public:
    HammersleyPermutation2() = default;
    // Copies own their table.
    HammersleyPermutation2(const HammersleyPermutation2& other);
    HammersleyPermutation2& operator=(const HammersleyPermutation2& other);
    ~HammersleyPermutation2();

    // 2^bits entries, entry i being i with its lowest bits reversed. bits
    // runs from 0 to 15; other values leave the table empty.
    void calculate(int bits);
    int size() const { return m_n; }

    // Indices wrap round the table; an empty table answers 0.
    int operator[](int i) const;
    int map2d(int x, int y) const;
    int mapPeriodic(int i, int period) const;

private:
    int* m_table = nullptr;
    int m_n = 0;
};

class MESHSMITH_API ScrambledHammersleySequence {
public:
    ScrambledHammersleySequence() = default;
    // Copies own their values.
    ScrambledHammersleySequence(const ScrambledHammersleySequence& other);
    ScrambledHammersleySequence& operator=(const ScrambledHammersleySequence& other);
    ~ScrambledHammersleySequence();

    // Bases 3, 5 and 7 (Faure digit permutations) and a positive count;
    // anything else leaves the sequence empty.
    void calculate(int base, int count);
    int base() const { return m_base; }
    int count() const { return m_count; }
    // Wraps round the values; an empty sequence answers 0.
    float operator[](int i) const;

private:
    float* m_values = nullptr;
    int m_base = 0;
    int m_count = 0;
};

// Uniform on the unit sphere, from the C library's drand48 generator.
MESHSMITH_API void randomUnitVector(krLinear::Vector& v);
// Fills every element already in out with a random direction on the
// normal's side.
MESHSMITH_API void computeHemisphereVectors(const krLinear::Vector& normal, kr::vector<krLinear::Vector>& out);

MESHSMITH_API void mapSphericalToUniformCartesian(float u, float v, krLinear::VectorFlt& out);
// A cap about +z; height 2 is the whole sphere.
MESHSMITH_API void mapSphericalCapToUniformCartesian(float u, float v, float capHeight, krLinear::VectorFlt& out);
// dir is of unit length.
MESHSMITH_API void mapUniformCartesianToSpherical(const krLinear::VectorFlt& dir, float& u, float& v);

}  // namespace krGeom
