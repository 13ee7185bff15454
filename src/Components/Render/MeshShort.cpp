/*
 * Narrows strip, fan, line and triangle indices to 16 bits and repacks them as arrays of lengths
 * and points. Source sequences are checked first, because later walks find each primitive by
 * adding up lengths, with no bounds test of their own. Strips and fans of three indices end up in
 * the loose triangle array, and line strips become pairs of indices. Start pointers are built on
 * demand and refer to the owning sequence's points, so copying or assigning a sequence doesn't
 * carry them over.
 */
#include "Render/MeshShort.h"

#include <stdexcept>

#include "GeometryDefinitions/MeshSequence.h"

namespace krRen {

const krString::CString MeshAttrTex1D("tex1D");
const krString::CString MeshAttrUTangents("UTangents");
const krString::CString MeshAttrVTangents("VTangents");
const krString::CString MeshAttrChordalUVs("ChordalUVs");
const krString::CString MeshAttrOcclusion("Occlusion");
const krString::CString MeshAttrDisplacementVert("displacementVert");
const krString::CString MeshAttrDisplacementNorm("displacementNorm");

namespace {

// The cast to unsigned makes the mask well defined for negative input too: 65535 stays 65535,
// 70000 becomes 4464 and -1 becomes 65535. Nothing reports the lost high bits.
inline uint16_t meshShortLow16(int32_t index) { return uint16_t(uint32_t(index) & 0xFFFFu); }

// Lengths below zero in a source sequence count as empty primitives.
inline int32_t meshShortLength(int32_t n) { return n < 0 ? 0 : n; }

void meshShortCheckSequence(const krGeom::MeshSequence& s)
{
    // Summed in 64 bits so that many large lengths can't wrap round and pass the test. Points
    // beyond the total are allowed: lengths 3 and 4 need 7 points, and 8 points pass as well.
    int64_t total = 0;
    const int32_t n = s.getLengths().size();
    for (int32_t i = 0; i < n; ++i)
        total += meshShortLength(s.getLengths()[i]);
    if (total > s.getPoints().size())
        throw std::invalid_argument("mesh sequence: lengths exceed its points");
}

}  // namespace

// ---- MeshAttributes -----------------------------------------------------------

MeshAttributes::MeshAttributes() : m_texCoords{}, m_numTexCoords(0), m_attributes{}, m_numAttributes(0) {}

void MeshAttributes::addTexCoords(int key, const krGeom::MeshAttributes* attribute)
{
    // Testing before the write leaves the record unchanged when this throws. A repeated key isn't
    // merged; it takes another of the four places.
    if (m_numTexCoords >= kMaxPairs)
        throw std::length_error("MeshAttributes: more than four texture-coordinate sets");
    m_texCoords[m_numTexCoords++] = Pair{key, attribute};
}

void MeshAttributes::addAttributes(int key, const krGeom::MeshAttributes* attribute)
{
    if (m_numAttributes >= kMaxPairs)
        throw std::length_error("MeshAttributes: more than four vertex attributes");
    m_attributes[m_numAttributes++] = Pair{key, attribute};
}

// ---- MeshShortSequence --------------------------------------------------------

MeshShortSequence::MeshShortSequence(const krGeom::MeshSequence& sequence)
{
    meshShortCheckSequence(sequence);
    const int32_t nl = sequence.getLengths().size();
    m_lengths.resize(nl);
    for (int32_t i = 0; i < nl; ++i)
        m_lengths[i] = meshShortLength(sequence.getLengths()[i]);
    // Every point is copied, even those that no length covers, so positions match the source.
    const int32_t np = sequence.getPoints().size();
    m_points.resize(np);
    for (int32_t i = 0; i < np; ++i)
        m_points[i] = meshShortLow16(sequence.getPoints()[i]);
}

// m_starts begins empty, since the other sequence's pointers refer to the other sequence's points.
// getStarts builds a new set for the copy.
MeshShortSequence::MeshShortSequence(const MeshShortSequence& other)
    : m_points(other.m_points), m_lengths(other.m_lengths)
{
}

MeshShortSequence& MeshShortSequence::operator=(const MeshShortSequence& other)
{
    if (this != &other) {
        m_points = other.m_points;
        m_lengths = other.m_lengths;
        // The old pointers belong to the previous points and lengths; emptying the array makes the
        // next getStarts rebuild them.
        m_starts.resize(0);
    }
    return *this;
}

MeshShortSequence::~MeshShortSequence() = default;

void MeshShortSequence::swap(MeshShortSequence& other)
{
    m_points.swap(other.m_points);
    m_lengths.swap(other.m_lengths);
    m_starts.swap(other.m_starts);
}

const krGeom::Array<const uint16_t*>& MeshShortSequence::getStarts() const
{
    const int32_t n = m_lengths.size();
    // An empty array means not yet built, so a filled one is returned as it is, even after points
    // or lengths changed without clearStarts. Lengths 4, 0 and 3 give starts at offsets 0, 4 and
    // 4. This const method writes m_starts, so threads sharing a sequence need the first call made
    // before they read together.
    if (n > 0 && m_starts.size() == 0) {
        m_starts.resize(n);
        const uint16_t* p = m_points.get();
        int64_t offset = 0;
        for (int32_t i = 0; i < n; ++i) {
            m_starts[i] = p + offset;
            offset += m_lengths[i];
        }
    }
    return m_starts;
}

int MeshShortSequence::getSizeInBytes() const
{
    // The start pointers add to the size once getStarts has run: 2 lengths and 10 points take 28
    // bytes before, and 44 after with 8-byte pointers.
    return int(4 * m_lengths.size() + int32_t(sizeof(const uint16_t*)) * m_starts.size() + 2 * m_points.size());
}

// ---- MeshShortLineStrips ------------------------------------------------------

void MeshShortLineStrips::set(const MeshShortSequence& lineStrips)
{
    const krGeom::Array<int32_t>& lengths = lineStrips.getLengths();
    const krGeom::Array<uint16_t>& src = lineStrips.getPoints();
    const int32_t strips = lengths.size();
    int64_t total = 0, available = 0;
    // A strip of n points has n - 1 segments, hence 2n - 2 indices. Shorter strips produce none,
    // yet their points still count towards what the source must hold.
    for (int32_t i = 0; i < strips; ++i) {
        const int32_t n = lengths[i];
        available += n;
        if (n >= 2)
            total += 2 * int64_t(n) - 2;
    }
    if (available > src.size())
        throw std::invalid_argument("line strips: lengths exceed the points");
    if (total > INT32_MAX)
        throw std::length_error("line strips: too many segments");

    // Building into a local means the argument may be this object's own m_strips, and the throws
    // above leave the old strips in place.
    MeshShortSequence out;
    out.getLengths().resize(strips);
    out.getPoints().resize(int32_t(total));
    uint16_t* dst = out.getPoints().get();
    int64_t at = 0;
    for (int32_t i = 0; i < strips; ++i) {
        const int32_t n = lengths[i];
        const uint16_t* p = src.get() + at;
        at += n;
        if (n < 2) {
            // The entry stays with length 0, so output strip i still belongs to input strip i.
            out.getLengths()[i] = 0;
            continue;
        }
        out.getLengths()[i] = 2 * n - 2;
        // Two points have no p[2] to read, so they are written directly. From three points on, the
        // second segment comes before the first and later ones run backwards: a, b, c, d become b
        // c, a b, d c.
        if (n == 2) {
            *dst++ = p[0];
            *dst++ = p[1];
            continue;
        }
        *dst++ = p[1];
        *dst++ = p[2];
        *dst++ = p[0];
        *dst++ = p[1];
        for (int32_t k = 3; k < n; ++k) {
            *dst++ = p[k];
            *dst++ = p[k - 1];
        }
    }
    m_strips.swap(out);
    m_strips.clearStarts();
}

// ---- MeshShortIndices ---------------------------------------------------------

namespace {

// Copies the kept primitives (4 or more indices) to `kept`; each primitive
// of 3 indices goes to `loose` from `looseAt` on.
void meshShortSplitSequence(const krGeom::MeshSequence& s, MeshShortSequence& kept, uint16_t* loose,
                            int32_t& looseAt)
{
    // The first pass only counts, so that both arrays get their final size before the second pass
    // writes into them.
    const int32_t n = s.getLengths().size();
    int32_t keptCount = 0, keptPoints = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t len = meshShortLength(s.getLengths()[i]);
        if (len >= 4) {
            ++keptCount;
            keptPoints += len;
        }
    }
    kept.getLengths().resize(keptCount);
    kept.getPoints().resize(keptPoints);
    kept.clearStarts();
    const int32_t* src = s.getPoints().get();
    int32_t at = 0, k = 0, kp = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t len = meshShortLength(s.getLengths()[i]);
        if (len >= 4) {
            kept.getLengths()[k++] = len;
            for (int32_t j = 0; j < len; ++j)
                kept.getPoints()[kp++] = meshShortLow16(src[at + j]);
        } else if (len == 3) {
            for (int32_t j = 0; j < 3; ++j)
                loose[looseAt++] = meshShortLow16(src[at + j]);
        }
        // Dropped primitives advance the position too: with lengths 2 and 4, the second primitive
        // begins at point 2.
        at += len;
    }
}

int32_t meshShortCountLoose(const krGeom::MeshSequence& s)
{
    int32_t count = 0;
    for (int32_t i = 0; i < s.getLengths().size(); ++i)
        if (s.getLengths()[i] == 3)
            ++count;
    return count;
}

}  // namespace

void MeshShortIndices::setStripsAndFans(const krGeom::MeshSequence& strips, const krGeom::MeshSequence& fans)
{
    // Both checks come before any member changes, so a bad fan sequence leaves the strips as they
    // were.
    meshShortCheckSequence(strips);
    meshShortCheckSequence(fans);
    const int32_t loose = meshShortCountLoose(strips) + meshShortCountLoose(fans);
    // Strips of 5, 3 and 2 indices with one fan of 3 give loose = 2 and six indices here, the
    // strip's three first. Indices stored earlier by setIndividualTriangles are replaced.
    m_triangles.resize(3 * loose);
    int32_t looseAt = 0;
    meshShortSplitSequence(strips, m_strips, m_triangles.get(), looseAt);
    meshShortSplitSequence(fans, m_fans, m_triangles.get(), looseAt);
}

void MeshShortIndices::setIndividualTriangles(const int* indices, int count)
{
    if (count < 0)
        throw std::invalid_argument("setIndividualTriangles: negative count");
    m_triangles.resize(count);
    for (int i = 0; i < count; ++i)
        m_triangles[i] = meshShortLow16(indices[i]);
}

void MeshShortIndices::setIndividualTriangles(const krGeom::Array<int32_t>& indices)
{
    setIndividualTriangles(indices.get(), indices.size());
}

}  // namespace krRen
