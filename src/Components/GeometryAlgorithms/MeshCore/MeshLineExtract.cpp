/*
 * Builds stand-alone line meshes from vertex strips or from a curve on a mesh, and turns a strip
 * into such a curve. The strip functions first validate the sequence, and the later steps index
 * without checks of their own. For a mesh result, the used vertices are renumbered and copied, the
 * strip points are translated through the same table, and the segments are derived from the
 * finished strips. Input that fails a check gives a null reference.
 */
#include "GeometryAlgorithms/MeshCore/MeshLineExtract.h"

#include <deque>
#include <vector>

namespace krGeom {

namespace {

// The strips' indices are all vertices of the mesh and no strip is empty.
bool lineStripsUsable(const CompactMesh& mesh, const MeshSequence& sequence, int first, int end)
{
    const int32_t numStrips = sequence.getLengths().size();
    // An empty range is refused too, so asking for all strips of a sequence that has none gives
    // null.
    if (first < 0 || end > numStrips || first >= end)
        return false;
    const int32_t* lengths = sequence.getLengths().get();
    const int32_t* points = sequence.getPoints().get();
    // Lengths are checked for all strips, even outside the range, because finding a strip means
    // adding up the lengths before it. Point values are checked only inside the range. The 64-bit
    // sum cannot wrap before it is compared with the number of points.
    int64_t offset = 0;
    for (int s = 0; s < numStrips; ++s) {
        if (lengths[s] < 0 || offset + lengths[s] > sequence.getPoints().size())
            return false;
        if (s >= first && s < end) {
            if (lengths[s] == 0)
                return false;
            for (int32_t i = 0; i < lengths[s]; ++i)
                if (points[offset + i] < 0 || points[offset + i] >= mesh.getNumVertices())
                    return false;
        }
        offset += lengths[s];
    }
    return true;
}

// Segments between consecutive indices of every line strip, each strip
// closed back to its start when asked.
void lineSegmentsFromStrips(CompactMesh& mesh, bool closed)
{
    const int32_t numStrips = mesh.getNumLineStrips();
    const int32_t* lengths = mesh.getLineStripLengths();
    const int32_t* points = mesh.getLineStripPoints();
    int32_t total = 0;
    // A strip of 4 points has 3 segments when open and 4 when closed. The open count relies on
    // strips not being empty, since a length of 0 would take one off the total.
    for (int32_t s = 0; s < numStrips; ++s)
        total += closed ? lengths[s] : lengths[s] - 1;
    mesh.resizeLineArray(total);
    MeshLine* lines = mesh.getLines();
    int32_t next = 0;
    int32_t offset = 0;
    for (int32_t s = 0; s < numStrips; ++s) {
        const int32_t* run = points + offset;
        for (int32_t l = 1; l < lengths[s]; ++l) {
            lines[next][0] = run[l - 1];
            lines[next][1] = run[l];
            ++next;
        }
        // Joins the last point to the first. A closed strip of one point gets a single segment
        // from that vertex to itself, in line with the count above.
        if (closed && lengths[s] > 0) {
            lines[next][0] = run[lengths[s] - 1];
            lines[next][1] = run[0];
            ++next;
        }
        offset += lengths[s];
    }
}

// The new mesh of the vertices the strips first..end-1 use, numbered by
// first use; map receives old-to-new numbers.
kr::Reference<CompactMesh> lineRenumbered(const CompactMesh& mesh, const MeshSequence& sequence, int first, int end,
                                          std::vector<int32_t>& map)
{
    map.assign(size_t(mesh.getNumVertices()), -1);
    const int32_t* lengths = sequence.getLengths().get();
    const int32_t* points = sequence.getPoints().get();
    int32_t counter = 0;
    int64_t offset = 0;
    // Strips before first are walked only to advance the offset. For a strip 8, 3, 8, 5 the
    // numbers become 8 to 0, 3 to 1 and 5 to 2, so the repeated vertex is stored once and the new
    // mesh has 3 vertices.
    for (int s = 0; s < end; ++s) {
        if (s >= first)
            for (int32_t i = 0; i < lengths[s]; ++i)
                if (map[size_t(points[offset + i])] < 0)
                    map[size_t(points[offset + i])] = counter++;
        offset += lengths[s];
    }
    kr::Reference<CompactMesh> out(new CompactMesh(counter, nullptr));
    const MeshVertex* from = mesh.getVertices();
    MeshVertex* to = out->getVertices();
    // Vertices still at -1 are used by no chosen strip and are left out.
    for (size_t v = 0; v < map.size(); ++v)
        if (map[v] >= 0)
            to[map[v]] = from[v];
    return out;
}

// Position of the strip's first point in the shared point array. The index must already be
// validated, as nothing is checked here.
int lineStripOffset(const MeshSequence& sequence, int index)
{
    int offset = 0;
    for (int s = 0; s < index; ++s)
        offset += sequence.getLengths()[s];
    return offset;
}

}  // namespace

kr::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshSequence& sequence, int index,
                                           bool closed)
{
    if (!lineStripsUsable(mesh, sequence, index, index + 1))
        return kr::Reference<CompactMesh>();
    std::vector<int32_t> map;
    kr::Reference<CompactMesh> out = lineRenumbered(mesh, sequence, index, index + 1, map);
    const int32_t length = sequence.getLengths()[index];
    const int32_t* run = sequence.getPoints().get() + lineStripOffset(sequence, index);
    out->resizeLineStripArrays(length, 1);
    out->getLineStrips().clearStartsAndOffsets();
    out->getLineStripLengths()[0] = length;
    // The strip keeps its length and order, and repeated points still refer to one shared vertex.
    for (int32_t i = 0; i < length; ++i)
        out->getLineStripPoints()[i] = map[size_t(run[i])];
    lineSegmentsFromStrips(*out, closed);
    return out;
}

kr::Reference<CompactMesh> meshExtractLines(const CompactMesh& mesh, const MeshSequence& sequence, bool closed)
{
    const int32_t numStrips = sequence.getLengths().size();
    if (!lineStripsUsable(mesh, sequence, 0, numStrips))
        return kr::Reference<CompactMesh>();
    std::vector<int32_t> map;
    kr::Reference<CompactMesh> out = lineRenumbered(mesh, sequence, 0, numStrips, map);
    // Takes over the whole sequence, then translates the copied points in place. Each entry is
    // read as an old number and overwritten with the new one, so this may run only once.
    out->getLineStrips() = sequence;
    out->getLineStrips().clearStartsAndOffsets();
    int32_t* points = out->getLineStripPoints();
    for (int32_t i = 0; i < out->getNumLineStripPoints(); ++i)
        points[i] = map[size_t(points[i])];
    lineSegmentsFromStrips(*out, closed);
    return out;
}

// Each place on the curve gets a vertex of its own, so places that coincide are not merged and the
// strip is simply 0 to n - 1.
kr::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshCurve& curve)
{
    const std::deque<MeshCoord>& coords = curve.getCoords();
    const int32_t n = int32_t(coords.size());
    if (n == 0)
        return kr::Reference<CompactMesh>();
    // Evaluating a place reads the corners of its triangle, so all triangle numbers are checked
    // before anything is built.
    for (const MeshCoord& c : coords)
        if (c.triangle < 0 || c.triangle >= mesh.getNumTriangles())
            return kr::Reference<CompactMesh>();
    kr::Reference<CompactMesh> out(new CompactMesh(n, nullptr));
    MeshVertex* v = out->getVertices();
    for (int32_t i = 0; i < n; ++i)
        v[i].set(static_cast<const double*>(coords[size_t(i)].evaluate(mesh.getVertices(), mesh.getTriangles())));
    out->resizeLineStripArrays(n, 1);
    out->getLineStrips().clearStartsAndOffsets();
    for (int32_t i = 0; i < n; ++i)
        out->getLineStripPoints()[i] = i;
    out->getLineStripLengths()[0] = n;
    // Four places give 0-1, 1-2, 2-3 and, when closed, 3-0 through the modulo. An open curve stops
    // before the modulo matters, and with a single place it has no segments.
    const int32_t segments = curve.isClosed() ? n : n - 1;
    out->resizeLineArray(segments);
    for (int32_t j = 0; j < segments; ++j) {
        out->getLines()[j][0] = j;
        out->getLines()[j][1] = (j + 1) % n;
    }
    return out;
}

kr::Reference<MeshCurve> meshConvertLine(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                         const MeshSequence& sequence, int index)
{
    if (!lineStripsUsable(mesh, sequence, index, index + 1))
        return kr::Reference<MeshCurve>();
    const int32_t length = sequence.getLengths()[index];
    const int32_t* run = sequence.getPoints().get() + lineStripOffset(sequence, index);
    const int32_t* tris = mesh.getTrianglesRaw();
    std::deque<MeshCoord> coords;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t v = run[i];
        // A place on a curve needs a triangle to refer to, so one vertex without any makes the
        // whole conversion fail.
        if (adjTris.numTris(v) == 0)
            return kr::Reference<MeshCurve>();
        const int32_t t = adjTris.triIndices(v)[0];
        const int32_t* c = tris + 3 * size_t(t);
        // Puts the full weight on the corner that is v: if v is the second corner, the weights are
        // 0, 1, 0. The third corner is taken by elimination, which relies on adjTris belonging to
        // this mesh. The conditions exclude each other, so exactly one weight is 1.
        coords.push_back(MeshCoord(t, c[0] == v ? 1.0 : 0.0, c[0] != v && c[1] == v ? 1.0 : 0.0,
                                   c[0] != v && c[1] != v ? 1.0 : 0.0));
    }
    return kr::Reference<MeshCurve>(new MeshCurve(coords, true));
}

}  // namespace krGeom
