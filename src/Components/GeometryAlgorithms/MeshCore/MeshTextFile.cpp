/*
 * Writes and reads meshes as plain text through stdio, once for compact triangle meshes and once
 * for half-edge meshes. The entry functions first put the thread on C numeric conventions and then
 * open the file; destructors undo both on every return path. The readers take numbers from one
 * MeshTokenReader, check the counts against the bytes left before sizing arrays, and gather the
 * content in local vectors. The target mesh is touched only after the last check, which is what
 * lets a refused file leave it as it was. The half-edge reader ends by handing the mesh to
 * meshTwin for pairing.
 */
#include "GeometryAlgorithms/MeshCore/MeshTextFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// The C numeric conventions on this thread for as long as it lives, so a
// comma-decimal process locale changes nothing in the file.
class CNumericScope {
public:
    // When newlocale fails m_c is null, uselocale is not called and the thread simply keeps its
    // current locale.
    CNumericScope()
        : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))),
          m_previous(m_c ? uselocale(m_c) : static_cast<locale_t>(nullptr))
    {
    }
    ~CNumericScope()
    {
        // The earlier locale must be back in place before m_c is freed, because freeing a locale
        // the thread still uses is undefined.
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    // A copy would free the same locale a second time.
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    // Must stay declared before m_previous, whose initializer reads it.
    locale_t m_c;
    locale_t m_previous;
};

// Owns the open file for one scope. get() is null when the open failed, so callers test it before
// any use.
class TextFile {
public:
    TextFile(const krOS::Filename& name, const char* mode) : m_file(std::fopen(name.name().asUTF8(), mode)) {}
    ~TextFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    FILE* get() const { return m_file; }

private:
    FILE* m_file;
};

// Whitespace-separated tokens, each checked as a whole number. Knows how
// many bytes remain, so that no count asks for more than the file can hold.
class MeshTokenReader {
public:
    // Measures the file by seeking to its end. If that fails m_remaining stays 0, maxNumbers() is
    // then 0, and a header with any vertex or face is refused instead of believed.
    explicit MeshTokenReader(FILE* f) : m_file(f)
    {
        if (std::fseek(f, 0, SEEK_END) == 0) {
            const long end = std::ftell(f);
            m_remaining = end > 0 ? end : 0;
        }
        // Reading must start at the first byte again after the measuring seek.
        std::rewind(f);
    }

    // Numbers the rest of the file can hold at most: one character and one
    // separator each.
    long long maxNumbers() const { return (m_remaining + 1) / 2; }

    // Accepts a token only when all of it is a decimal integer within 32 bits. "3.0" stops at the
    // point and is refused; 2147483648 fits the long long but not the range check.
    bool readInt(int32_t& out)
    {
        if (!token())
            return false;
        char* end = nullptr;
        // strtoll sets errno only on failure, so a value left by an earlier call would otherwise
        // look like an overflow here.
        errno = 0;
        const long long v = std::strtoll(m_buf, &end, 10);
        if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
            return false;
        out = int32_t(v);
        return true;
    }
    // The whole token must be consumed: "1,5" stops at the comma and is refused. This relies on
    // the caller holding a CNumericScope.
    bool readFloat(float& out)
    {
        if (!token())
            return false;
        char* end = nullptr;
        out = std::strtof(m_buf, &end);
        return *end == '\0';
    }
    bool readDouble(double& out)
    {
        if (!token())
            return false;
        char* end = nullptr;
        out = std::strtod(m_buf, &end);
        return *end == '\0';
    }

private:
    // Skips leading white space and puts the next token, terminated, in m_buf. False means the end
    // of the file or an overlong token. The separator after the token is consumed too, so
    // m_remaining no longer counts it.
    bool token()
    {
        int c;
        do {
            c = next();
        } while (c != EOF && std::isspace(c));
        size_t n = 0;
        while (c != EOF && !std::isspace(c)) {
            // Keeps one byte for the terminator: with 128 bytes the longest token accepted has 127
            // characters.
            if (n + 1 >= sizeof m_buf)
                return false;  // no number of the format is this long
            m_buf[n++] = char(c);
            c = next();
        }
        m_buf[n] = '\0';
        return n > 0;
    }
    int next()
    {
        const int c = std::fgetc(m_file);
        // The test keeps the count from going below zero when the size could not be measured.
        if (c != EOF && m_remaining > 0)
            --m_remaining;
        return c;
    }

    FILE* m_file;
    long long m_remaining = 0;
    char m_buf[128];
};

// Returns false so that a bool caller can report and fail in one statement; the void readers cast
// the result away.
bool refuseMeshText(const char* what, const krOS::Filename& file)
{
    debugChannel().print("meshRead: %s in %s; the mesh is unchanged\n", what, file.name().asUTF8());
    return false;
}

// The counts and positions; every count checked against what the file can
// still hold given the numbers each item needs.
template <class Real, class ReadReal>
bool readHeaderAndVertices(MeshTokenReader& in, const krOS::Filename& file, int32_t& numVerts, int32_t& numFaces,
                           int numbersPerFace, std::vector<Real>& positions, ReadReal readReal)
{
    if (!in.readInt(numVerts) || !in.readInt(numFaces))
        return refuseMeshText("no counts", file);
    if (numVerts < 0 || numFaces < 0)
        return refuseMeshText("a negative count", file);
    // The 64-bit arithmetic keeps large counts from overflowing. For example, 4 vertices and 2
    // faces of 4 numbers need 12 + 8 = 20 numbers; with 30 bytes left at most 15 can follow, so
    // the file is refused. This bounds the resize below, and the callers' per-face arrays, by the
    // file's length.
    if (3LL * numVerts + (long long)numbersPerFace * numFaces > in.maxNumbers())
        return refuseMeshText("counts beyond the file's length", file);
    positions.resize(3 * size_t(numVerts));
    for (Real& x : positions)
        if (!readReal(in, x))
            return refuseMeshText("a bad coordinate", file);
    return true;
}

}  // namespace

void meshWrite(const CompactMesh& mesh, const krOS::Filename& file)
{
    const CNumericScope cLocale;
    const TextFile out(file, "w");
    if (!out.get())
        return;
    const int32_t numVerts = mesh.getNumVertices(), numTris = mesh.getNumTriangles();
    std::fprintf(out.get(), "%d %d\n", numVerts, numTris);
    const float* v = mesh.getVerticesRaw();
    // Ten significant digits are enough for a float to read back to the same value. The index is
    // widened before multiplying, as 3 * i would overflow 32 bits beyond about 715 million
    // vertices.
    for (int32_t i = 0; i < numVerts; ++i)
        std::fprintf(out.get(), "%.10g %.10g %.10g\n", double(v[3 * size_t(i)]), double(v[3 * size_t(i) + 1]),
                     double(v[3 * size_t(i) + 2]));
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < numTris; ++i)
        std::fprintf(out.get(), "3 %d %d %d\n", t[3 * size_t(i)], t[3 * size_t(i) + 1], t[3 * size_t(i) + 2]);
}

void meshRead(CompactMesh& mesh, const krOS::Filename& file)
{
    const CNumericScope cLocale;
    const TextFile in(file, "r");
    if (!in.get())
        return;
    MeshTokenReader reader(in.get());
    int32_t numVerts = 0, numFaces = 0;
    std::vector<float> positions;
    if (!readHeaderAndVertices(reader, file, numVerts, numFaces, 4, positions,
                               [](MeshTokenReader& r, float& x) { return r.readFloat(x); }))
        return;
    std::vector<int32_t> tris(3 * size_t(numFaces));
    for (int32_t f = 0; f < numFaces; ++f) {
        int32_t corners = 0;
        if (!reader.readInt(corners))
            return (void)refuseMeshText("a bad corner count", file);
        if (corners != 3)
            return (void)refuseMeshText("a face that is not a triangle", file);
        for (int c = 0; c < 3; ++c) {
            int32_t& index = tris[3 * size_t(f) + c];
            if (!reader.readInt(index))
                return (void)refuseMeshText("a bad index", file);
            // Checked here because the indices are later used to address vertices without another
            // test.
            if (index < 0 || index >= numVerts)
                return (void)refuseMeshText("an index outside the vertices", file);
        }
    }
    // The cast needs MeshVertex to be laid out as three consecutive floats. Building a separate
    // mesh and assigning it last means no return above leaves the caller's mesh partly filled.
    CompactMesh fresh(numVerts, reinterpret_cast<const MeshVertex*>(positions.data()));
    fresh.copyTriangles(numFaces, tris.data());
    mesh = fresh;
}

void meshWrite(TopoMesh& mesh, const krOS::Filename& file)
{
    const CNumericScope cLocale;
    const TextFile out(file, "w");
    if (!out.get())
        return;
    std::fprintf(out.get(), "%d %d\n", mesh.numVertices(), mesh.numFaces());
    // Pointers serve only to look a vertex up; the numbers come from list order, so the output
    // does not depend on addresses.
    std::map<TopoMeshVertexData*, int32_t> index;
    int32_t next = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.nextInMesh()) {
        const krLinear::Point p = v.point();
        std::fprintf(out.get(), "%.10g %.10g %.10g\n", p[0], p[1], p[2]);
        index[v.data()] = next++;
    }
    for (TopoMeshFace f = mesh.firstFace(); f; f = f.nextInMesh()) {
        std::fprintf(out.get(), "%d", f.numVertices());
        TopoMeshEdge e = f.firstEdge();
        // Ends on returning to the first edge. The bound by numEdges() stops a ring that never
        // closes from writing forever.
        for (int32_t n = 0; e && n < mesh.numEdges(); ++n) {
            std::fprintf(out.get(), " %d", index[e.firstVertex().data()]);
            e = e.next();
            if (e == f.firstEdge())
                break;
        }
        std::fputc('\n', out.get());
    }
}

void meshRead(TopoMesh& mesh, const krOS::Filename& file)
{
    const CNumericScope cLocale;
    const TextFile in(file, "r");
    if (!in.get())
        return;
    MeshTokenReader reader(in.get());
    int32_t numVerts = 0, numFaces = 0;
    std::vector<double> positions;
    // A face is at least four numbers: its count and three corners.
    if (!readHeaderAndVertices(reader, file, numVerts, numFaces, 4, positions,
                               [](MeshTokenReader& r, double& x) { return r.readDouble(x); }))
        return;
    // Everything is checked before the mesh is touched.
    std::vector<int32_t> faceSizes(static_cast<size_t>(numFaces));
    // The corners of all faces end to end; a face starts where the sizes of the faces before it
    // add up to.
    std::vector<int32_t> corners;
    for (int32_t f = 0; f < numFaces; ++f) {
        int32_t n = 0;
        if (!reader.readInt(n))
            return (void)refuseMeshText("a bad corner count", file);
        // The header check allowed for only three corners a face, so larger counts are tested here
        // against the bytes still unread.
        if (n < 3 || n > reader.maxNumbers())
            return (void)refuseMeshText("a corner count outside what the file can hold", file);
        faceSizes[size_t(f)] = n;
        for (int32_t c = 0; c < n; ++c) {
            int32_t index = 0;
            if (!reader.readInt(index))
                return (void)refuseMeshText("a bad index", file);
            if (index < 0 || index >= numVerts)
                return (void)refuseMeshText("an index outside the vertices", file);
            corners.push_back(index);
        }
    }
    // A face naming a vertex twice, or two faces running one edge the same
    // way, cannot be linked into half-edges consistently.
    std::vector<std::pair<int32_t, int32_t>> edges;
    edges.reserve(corners.size());
    size_t first = 0;
    for (int32_t f = 0; f < numFaces; ++f) {
        const int32_t n = faceSizes[size_t(f)];
        // The modulo closes the ring: corners 5, 7, 9 give the edges (5,7), (7,9) and (9,5).
        for (int32_t c = 0; c < n; ++c)
            edges.emplace_back(corners[first + size_t(c)], corners[first + size_t((c + 1) % n)]);
        // Sorting a copy brings repeated vertices together while the corner order, which fixes the
        // face's direction, stays intact.
        std::vector<int32_t> ring(corners.begin() + std::ptrdiff_t(first), corners.begin() + std::ptrdiff_t(first + n));
        std::sort(ring.begin(), ring.end());
        if (std::adjacent_find(ring.begin(), ring.end()) != ring.end())
            return (void)refuseMeshText("a face naming a vertex twice", file);
        first += size_t(n);
    }
    // Pairs are directed: neighbours facing the same way run (5,7) and (7,5), which differ, while
    // two faces both running (5,7) become adjacent equals after the sort.
    std::sort(edges.begin(), edges.end());
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return (void)refuseMeshText("two faces running one edge the same way", file);
    // Translates file indices to the new vertices. The mesh may already hold others, so index 0 is
    // the first vertex added here and not the first in the mesh's list.
    std::vector<TopoMeshVertex> handles(static_cast<size_t>(numVerts));
    for (int32_t i = 0; i < numVerts; ++i)
        handles[size_t(i)] = mesh.allocVertex(
            krLinear::Point(positions[3 * size_t(i)], positions[3 * size_t(i) + 1], positions[3 * size_t(i) + 2]));
    // Runs through corners in the order they were stored, so the faces must be visited in file
    // order.
    size_t at = 0;
    for (int32_t f = 0; f < numFaces; ++f) {
        kr::vector<TopoMeshVertex> face;
        for (int32_t c = 0; c < faceSizes[size_t(f)]; ++c)
            face.push_back(handles[size_t(corners[at++])]);
        mesh.allocFace(face);
    }
    meshTwin(mesh);
}

}  // namespace krGeom
