/*
 * Writes a mesh as OBJ text and reads such text back. The reader first gathers positions, normals,
 * texture coordinates and faces line by line, and checks the faces only after the last line,
 * because the record counts are not known sooner. Corner numbers stay 1-based, with 0 for none,
 * until the index list is built. Normals and texture coordinates given per corner are then
 * averaged into one value per vertex.
 */
#include "MeshObjFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include "Base/Linear/Point.h"

namespace krGeom {

namespace {

// Includes the carriage return, so lines ending in CR LF read like the others; unlike isspace it
// does not depend on the locale.
bool objIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A cursor over one line; reads fail without moving on bad text.
struct ObjLineReader {
    // The unread part of the line is [p, end). The text is borrowed, so the line must outlive the
    // reader.
    const char* p;
    const char* end;

    void skipBlanks()
    {
        while (p < end && objIsBlank(*p))
            ++p;
    }
    bool readFloat(float& out)
    {
        skipBlanks();
        const char* s = p;
        // from_chars does not accept a leading plus sign, so it is stepped over first.
        if (s < end && *s == '+')
            ++s;
        float v = 0.0f;
        const auto r = std::from_chars(s, end, v);
        // Text such as inf or nan parses as a number, hence the extra test for a finite value.
        if (r.ec != std::errc() || !std::isfinite(v))
            return false;
        out = v;
        p = r.ptr;
        return true;
    }
    // Decimal integers only; overflow is a failed read.
    bool readInt(int64_t& out, bool skip)
    {
        if (skip)
            skipBlanks();
        const char* s = p;
        if (s < end && *s == '+')
            ++s;
        int64_t v = 0;
        const auto r = std::from_chars(s, end, v);
        if (r.ec != std::errc())
            return false;
        out = v;
        p = r.ptr;
        return true;
    }
    bool take(char c)
    {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
};

// 1-based numbers as read; 0 means none (0 is never a valid number).
struct ObjCorner {
    int64_t v = 0, t = 0, n = 0;
};

// Corners of one face until one cannot be read; that one is kept with no
// vertex, so the triangles using it go.
void objReadFace(ObjLineReader& in, std::vector<ObjCorner>& corners)
{
    corners.clear();
    for (;;) {
        in.skipBlanks();
        if (in.p >= in.end)
            return;
        ObjCorner c;
        bool ok = in.readInt(c.v, false);
        if (ok && in.take('/')) {
            // A second slash straight after the first means there is no texture number, and c.t
            // stays 0.
            if (in.take('/')) {
                ok = in.readInt(c.n, false);
            } else {
                ok = in.readInt(c.t, false);
                if (ok && in.take('/'))
                    ok = in.readInt(c.n, false);
            }
        }
        if (!ok) {
            corners.push_back(ObjCorner{});
            return;
        }
        // A relative number never names a record.
        if (c.v <= 0)
            c.v = 0;
        corners.push_back(c);
    }
}

// Always appends count values, at most 3, so that a damaged record still takes its number and
// later ones are not shifted. "v 1 2" is stored as (1, 2, 0).
void objReadFloats(ObjLineReader& in, std::vector<float>& out, int count)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < count; ++k)
        if (!in.readFloat(v[k]))
            break;
    out.insert(out.end(), v, v + count);
}

}  // namespace

bool meshWriteObj(const CompactMesh& mesh, const krOS::Filename& file)
{
    std::ofstream out(file.name().asMultibyte(), std::ios::out | std::ios::trunc);
    if (!out.is_open() || !out.good())
        return false;
    // Guarantees a decimal point and ungrouped digits whatever the global locale is.
    out.imbue(std::locale::classic());
    // Nine significant digits give every float back unchanged.
    out.precision(9);
    const int32_t n = mesh.getNumVertices();
    const float* v = mesh.getVerticesRaw();
    const float* nrm = mesh.getNormalsRaw();
    const float* uv = mesh.getUVsRaw();
    for (int32_t i = 0; i < n; ++i)
        out << "v " << v[3 * i] << ' ' << v[3 * i + 1] << ' ' << v[3 * i + 2] << '\n';
    if (nrm)
        for (int32_t i = 0; i < n; ++i)
            out << "vn " << nrm[3 * i] << ' ' << nrm[3 * i + 1] << ' ' << nrm[3 * i + 2] << '\n';
    if (uv)
        for (int32_t i = 0; i < n; ++i)
            out << "vt " << uv[2 * i] << ' ' << uv[2 * i + 1] << '\n';
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i) {
        out << "f ";
        for (int c = 0; c < 3; ++c) {
            // File numbers start at 1; widening first keeps the addition from overflowing.
            const int64_t k = int64_t(t[3 * i + c]) + 1;
            // Normals and texture coordinates were written in vertex order, so one number serves
            // all parts: with normals only, triangle 0, 1, 2 becomes "f 1//1 2//2 3//3".
            if (nrm && uv)
                out << k << '/' << k << '/' << k;
            else if (nrm)
                out << k << "//" << k;
            else if (uv)
                out << k << '/' << k;
            else
                out << k << ' ';
            if (c < 2)
                out << ' ';
        }
        out << '\n';
    }
    // Flushed before the state is tested, so that an error in writing the last buffered text is
    // also reported.
    out.flush();
    return out.good();
}

bool meshReadObj(CompactMesh& mesh, const krOS::Filename& file)
{
    std::ifstream in(file.name().asMultibyte(), std::ios::in);
    if (!in.is_open() || !in.good())
        return false;
    in.imbue(std::locale::classic());

    std::vector<float> positions, normals, uvs;
    positions.reserve(3 * 1024);
    normals.reserve(3 * 1024);
    uvs.reserve(2 * 1024);
    struct ObjTri {
        ObjCorner c[3];
    };
    std::vector<ObjTri> tris;
    std::vector<ObjCorner> corners;
    std::string line;
    while (std::getline(in, line)) {
        ObjLineReader r{line.data(), line.data() + line.size()};
        r.skipBlanks();
        const size_t left = size_t(r.end - r.p);
        if (left == 0 || *r.p == '#' || *r.p == '$')
            continue;
        // The space after the letter tells a position from the vn and vt records. Lines that match
        // none of the four tags are ignored.
        if (left >= 2 && r.p[0] == 'v' && r.p[1] == ' ') {
            r.p += 2;
            objReadFloats(r, positions, 3);
        } else if (left >= 3 && r.p[0] == 'v' && r.p[1] == 'n' && r.p[2] == ' ') {
            r.p += 3;
            objReadFloats(r, normals, 3);
        } else if (left >= 3 && r.p[0] == 'v' && r.p[1] == 't' && r.p[2] == ' ') {
            r.p += 3;
            objReadFloats(r, uvs, 2);
        } else if (left >= 2 && r.p[0] == 'f' && r.p[1] == ' ') {
            r.p += 2;
            objReadFace(r, corners);
            // Splits the polygon into a fan around its first corner: five corners give (0, 1, 2),
            // (0, 2, 3) and (0, 3, 4), fewer than three give nothing.
            for (size_t k = 2; k < corners.size(); ++k)
                tris.push_back(ObjTri{{corners[0], corners[k - 1], corners[k]}});
        }
    }

    const int64_t nv = int64_t(positions.size() / 3);
    const int64_t nn = int64_t(normals.size() / 3);
    const int64_t nt = int64_t(uvs.size() / 2);
    std::vector<ObjTri> kept;
    kept.reserve(tris.size());
    // Copied so that its numbers can be cleared. A vertex number out of range drops the whole
    // triangle, while a bad texture or normal number only becomes 0, so the corner counts as
    // having none.
    for (ObjTri t : tris) {
        bool ok = true;
        for (ObjCorner& c : t.c) {
            ok = ok && c.v >= 1 && c.v <= nv;
            if (c.t < 1 || c.t > nt)
                c.t = 0;
            if (c.n < 1 || c.n > nn)
                c.n = 0;
        }
        if (ok)
            kept.push_back(t);
    }
    std::vector<int32_t> indices;
    indices.reserve(3 * kept.size());
    for (const ObjTri& t : kept)
        for (const ObjCorner& c : t.c)
            indices.push_back(int32_t(c.v - 1));

    // The mesh is first changed here, after the file has been read; a file that cannot be opened
    // leaves it untouched.
    mesh.resizeVertexArray(0);
    mesh.copyVertices(int32_t(nv), reinterpret_cast<const MeshVertex*>(positions.data()));
    mesh.copyTriangles(int32_t(kept.size()), indices.data());
    if (nn == 0 && nt == 0)
        return true;

    // Each vertex's value is the area-weighted mean over its triangles of
    // the first corner there that uses it.
    const size_t nverts = size_t(nv);
    // Normals and texture coordinates have their own area totals because a corner may give one
    // without the other.
    std::vector<double> sumN(3 * nverts, 0.0), sumT(2 * nverts, 0.0), areaN(nverts, 0.0), areaT(nverts, 0.0);
    for (const ObjTri& t : kept) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = positions.data() + 3 * size_t(t.c[k].v - 1);
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(p[1][k]) - double(p[0][k]);
            e2[k] = double(p[2][k]) - double(p[0][k]);
        }
        const double cx = e1[1] * e2[2] - e1[2] * e2[1];
        const double cy = e1[2] * e2[0] - e1[0] * e2[2];
        const double cz = e1[0] * e2[1] - e1[1] * e2[0];
        // Half the length of the cross product of two edges, which makes large triangles count for
        // more in the means.
        const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        for (int k = 0; k < 3; ++k) {
            const int64_t v = t.c[k].v;
            // False if an earlier corner of this triangle names the same vertex, so with vertices
            // 5, 5, 6 the second corner is skipped and the area is not counted twice.
            bool first = true;
            for (int j = 0; j < k; ++j)
                first = first && t.c[j].v != v;
            if (!first)
                continue;
            const size_t i = size_t(v - 1);
            if (t.c[k].n) {
                const float* n = normals.data() + 3 * size_t(t.c[k].n - 1);
                for (int d = 0; d < 3; ++d)
                    sumN[3 * i + d] += area * n[d];
                areaN[i] += area;
            }
            if (t.c[k].t) {
                const float* uv = uvs.data() + 2 * size_t(t.c[k].t - 1);
                // Triangles of area 1 and 3 giving u = 0 and u = 1 add up to 3 over a total area
                // of 4, so the vertex ends with u = 0.75.
                for (int d = 0; d < 2; ++d)
                    sumT[2 * i + d] += area * uv[d];
                areaT[i] += area;
            }
        }
    }
    if (nn > 0 && nv > 0) {
        mesh.allocNormalArray();
        float* out = mesh.getNormalsRaw();
        for (size_t i = 0; i < nverts; ++i) {
            krLinear::Vector n(sumN[3 * i], sumN[3 * i + 1], sumN[3 * i + 2]);
            // A total of 0 means no triangle with area gave this vertex a normal; its sum is still
            // zero and must not be divided.
            if (areaN[i] != 0.0)
                n = krLinear::Vector(n[0] / areaN[i], n[1] / areaN[i], n[2] / areaN[i]);
            n.normalize();
            for (int d = 0; d < 3; ++d)
                out[3 * i + d] = float(n[d]);
        }
    }
    // One vt record in the file is enough to create the array, and vertices that received no value
    // get (0, 0).
    if (nt > 0 && nv > 0) {
        mesh.allocUVArray();
        float* out = mesh.getUVsRaw();
        for (size_t i = 0; i < nverts; ++i)
            for (int d = 0; d < 2; ++d)
                out[2 * i + d] = float(areaT[i] != 0.0 ? sumT[2 * i + d] / areaT[i] : sumT[2 * i + d]);
    }
    return true;
}

}  // namespace krGeom
