// 16-bit index sequences that a backend fills from a sub-mesh of at most
// 65,535 vertices, the names of extra per-vertex attributes, and the record
// of attribute arrays for one draw.
#pragma once

#include <cstdint>

#include "Base/Utility/String.h"
#include "GeometryDefinitions/Array.h"
#include "drawplane_export.h"

namespace krGeom {
class MeshSequence;
class MeshAttributes;
}  // namespace krGeom

namespace krRen {

DRAWPLANE_API extern const krString::CString MeshAttrTex1D;
DRAWPLANE_API extern const krString::CString MeshAttrUTangents;
DRAWPLANE_API extern const krString::CString MeshAttrVTangents;
DRAWPLANE_API extern const krString::CString MeshAttrChordalUVs;
DRAWPLANE_API extern const krString::CString MeshAttrOcclusion;
DRAWPLANE_API extern const krString::CString MeshAttrDisplacementVert;
DRAWPLANE_API extern const krString::CString MeshAttrDisplacementNorm;

// Up to four texture-coordinate sets and four further attributes, each
// under the backend's key; the arrays are not owned.
class DRAWPLANE_API MeshAttributes {
public:
    enum { kMaxPairs = 4 };
    struct Pair {
        int32_t key;
        const krGeom::MeshAttributes* attribute;
    };

    MeshAttributes();

    // Throw std::length_error beyond four pairs.
    void addTexCoords(int key, const krGeom::MeshAttributes* attribute);
    void addAttributes(int key, const krGeom::MeshAttributes* attribute);

    int numTexCoords() const { return m_numTexCoords; }
    const Pair& texCoords(int i) const { return m_texCoords[i]; }
    int numAttributes() const { return m_numAttributes; }
    const Pair& attributes(int i) const { return m_attributes[i]; }

private:
    Pair m_texCoords[kMaxPairs];
    int32_t m_numTexCoords;
    Pair m_attributes[kMaxPairs];
    int32_t m_numAttributes;
};

class DRAWPLANE_API MeshShortSequence {
public:
    MeshShortSequence() = default;
    // Each index is taken as its low 16 bits.
    explicit MeshShortSequence(const krGeom::MeshSequence& sequence);
    MeshShortSequence(const MeshShortSequence& other);
    MeshShortSequence& operator=(const MeshShortSequence& other);
    virtual ~MeshShortSequence();
    void swap(MeshShortSequence& other);

    krGeom::Array<uint16_t>& getPoints() { return m_points; }
    const krGeom::Array<uint16_t>& getPoints() const { return m_points; }
    krGeom::Array<int32_t>& getLengths() { return m_lengths; }
    const krGeom::Array<int32_t>& getLengths() const { return m_lengths; }

    // Pointers to the first index of each primitive, computed on demand.
    const krGeom::Array<const uint16_t*>& getStarts() const;
    // Whoever changes points or lengths calls this.
    void clearStarts() { m_starts.resize(0); }
    int getSizeInBytes() const;

private:
    krGeom::Array<uint16_t> m_points;
    krGeom::Array<int32_t> m_lengths;
    mutable krGeom::Array<const uint16_t*> m_starts;
};

// Every line strip as its segments, pairs of indices.
class DRAWPLANE_API MeshShortLineStrips {
public:
    const MeshShortSequence& getStrips() const { return m_strips; }
    void set(const MeshShortSequence& lineStrips);

private:
    MeshShortSequence m_strips;
};

// Triangle strips, fans and loose triangles of one (sub-)mesh.
class DRAWPLANE_API MeshShortIndices {
public:
    MeshShortSequence& getStrips() { return m_strips; }
    const MeshShortSequence& getStrips() const { return m_strips; }
    MeshShortSequence& getFans() { return m_fans; }
    const MeshShortSequence& getFans() const { return m_fans; }
    krGeom::Array<uint16_t>& getTriangles() { return m_triangles; }
    const krGeom::Array<uint16_t>& getTriangles() const { return m_triangles; }

    bool haveStrips() const { return m_strips.getLengths().size() > 0; }
    bool haveFans() const { return m_fans.getLengths().size() > 0; }
    bool haveTriangles() const { return m_triangles.size() > 0; }

    // Strips and fans of four or more indices stay; those of three become
    // loose triangles, shorter ones vanish.
    void setStripsAndFans(const krGeom::MeshSequence& strips, const krGeom::MeshSequence& fans);
    // `count` indices, not triangles.
    void setIndividualTriangles(const int* indices, int count);
    void setIndividualTriangles(const krGeom::Array<int32_t>& indices);

private:
    MeshShortSequence m_strips;
    MeshShortSequence m_fans;
    krGeom::Array<uint16_t> m_triangles;
};

}  // namespace krRen
