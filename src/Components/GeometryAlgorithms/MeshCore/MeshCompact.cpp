#include "GeometryAlgorithms/MeshCore/MeshCompact.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// The merge key of a vertex, word by word: position, then own normals, then
// UVs. Each float becomes an unsigned word whose order is the float order
// with -0 equal to +0 and every NaN after every number and equal to every
// other NaN, so that words sort as the values compare and equal numbers
// have equal words.
struct CompactKey {
    static constexpr int kMaxWords = 8;
    const float* channels[3];
    int widths[3];
    int numChannels = 0;
    int numWords = 0;

    void add(const float* data, int width)
    {
        channels[numChannels] = data;
        widths[numChannels++] = width;
        numWords += width;
    }

    static uint32_t word(float f)
    {
        if (f == 0.0f)
            return 0x80000000u;
        if (f != f)
            return 0xffffffffu;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    }

    // Writes the vertex's words; answers whether all are numbers.
    bool words(size_t v, uint32_t* out) const
    {
        bool numbers = true;
        for (int c = 0; c < numChannels; ++c) {
            const float* p = channels[c] + size_t(widths[c]) * v;
            for (int a = 0; a < widths[c]; ++a) {
                numbers &= p[a] == p[a];
                *out++ = word(p[a]);
            }
        }
        return numbers;
    }

    // Whether two vertices without NaNs have equal keys (-0 equals +0).
    bool same(size_t v, size_t u) const
    {
        for (int c = 0; c < numChannels; ++c) {
            const float* p = channels[c] + size_t(widths[c]) * v;
            const float* q = channels[c] + size_t(widths[c]) * u;
            for (int a = 0; a < widths[c]; ++a)
                if (p[a] != q[a])
                    return false;
        }
        return true;
    }
};

uint32_t compactHash(const uint32_t* w, int count)
{
    uint32_t h = 0x811c9dc5u;
    for (int a = 0; a < count; ++a) {
        h = (h ^ w[a]) * 0x01000193u;
        h ^= h >> 15;
    }
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    return h ^ (h >> 15);
}

inline void compactPrefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

double compactLap(std::chrono::steady_clock::time_point& watch)
{
    const auto now = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(now - watch).count();
    watch = now;
    return s;
}

// Open addressing over the first vertex of each group, kept at most 70%
// full.
class CompactTable {
public:
    explicit CompactTable(size_t slots) { allocate(slots); }

    size_t mask() const { return m_mask; }
    int32_t* slots() { return m_slots.get(); }

    // After a vertex has been entered.
    void entered(const CompactKey& key)
    {
        if (++m_used * 10 > (m_mask + 1) * 7)
            grow(key);
    }

private:
    void allocate(size_t wanted)
    {
        size_t n = 64;
        while (n < wanted)
            n *= 2;
        m_slots.reset(new int32_t[n]);
        std::fill(m_slots.get(), m_slots.get() + n, -1);
        m_mask = n - 1;
    }

    void grow(const CompactKey& key)
    {
        std::unique_ptr<int32_t[]> old(m_slots.release());
        const size_t oldCount = m_mask + 1;
        allocate(oldCount * 2);
        uint32_t w[CompactKey::kMaxWords];
        for (size_t k = 0; k < oldCount; ++k) {
            const int32_t v = old[k];
            if (v < 0)
                continue;
            key.words(size_t(v), w);
            size_t at = compactHash(w, key.numWords) & m_mask;
            while (m_slots[at] >= 0)
                at = (at + 1) & m_mask;
            m_slots[at] = v;
        }
    }

    std::unique_ptr<int32_t[]> m_slots;
    size_t m_mask = 0;
    size_t m_used = 0;
};

// Sorts records of W words and a group number, least significant digit
// first, 11 bits a digit, from `a` through `b`; a digit that every record
// shares is skipped. Stable: records of equal words keep their order.
// `hist` holds each digit's counts. Answers the buffer holding the result.
uint32_t* sortCompactRecords(uint32_t* a, uint32_t* b, size_t U, int W, uint32_t* hist)
{
    constexpr int kDigits = 3;
    constexpr size_t kBuckets = 2048;
    const int shifts[kDigits] = {0, 11, 22};
    const size_t R = size_t(W) + 1;
    for (int w = W - 1; w >= 0; --w)
        for (int d = 0; d < kDigits; ++d) {
            uint32_t* h = hist + (size_t(w) * kDigits + size_t(d)) * kBuckets;
            bool shared = false;
            uint32_t sum = 0;
            for (size_t k = 0; k < kBuckets; ++k) {
                shared |= h[k] == U;
                const uint32_t c = h[k];
                h[k] = sum;
                sum += c;
            }
            if (shared)
                continue;
            const int shift = shifts[d];
            const uint32_t* in = a;
            for (size_t g = 0; g < U; ++g, in += R) {
                uint32_t* to = b + size_t(h[(in[w] >> shift) & (kBuckets - 1)]++) * R;
                for (size_t k = 0; k < R; ++k)
                    to[k] = in[k];
            }
            std::swap(a, b);
        }
    return a;
}

// Gives each new vertex the values of the old vertex `source` names,
// width floats a vertex, through `scratch`.
void gatherCompact(float* data, size_t width, const int32_t* source, size_t count, unsigned char* scratch)
{
    const size_t bytes = width * sizeof(float);
    for (size_t k = 0; k < count; ++k)
        std::memcpy(scratch + k * bytes, data + size_t(source[k]) * width, bytes);
    std::memcpy(data, scratch, count * bytes);
}

void mapIndices(int32_t* indices, int32_t count, const Remap& remap)
{
    const int32_t* map = remap.get();
    for (int32_t k = 0; k < count; ++k)
        if (indices[k] >= 0)
            indices[k] = map[indices[k]];
}

}  // namespace

void meshCompact(CompactMesh& mesh, krUtil::Progress& progress, Remap& remap)
{
    const int32_t numVerts = mesh.getNumVertices();
    debugChannel().print("meshCompact: %d vertices, %d triangles\n", numVerts, mesh.getNumTriangles());
    auto watch = std::chrono::steady_clock::now();
    remap.resize(numVerts, numVerts);
    if (numVerts == 0)
        return;

    float* ownNormals = mesh.getNormalsRaw() && !mesh.getNormalsComputed() ? mesh.getNormalsRaw() : nullptr;
    // UVs always take part: merging vertices of one position but different
    // UVs would tear the texture at its seams.
    float* uvs = mesh.getUVsRaw();
    CompactKey key;
    key.add(mesh.getVerticesRaw(), 3);
    if (ownNormals)
        key.add(ownNormals, 3);
    if (uvs)
        key.add(uvs, 2);
    const int W = key.numWords;
    const size_t n = size_t(numVerts);

    // Equal vertices form a group through a hash table of each group's
    // first vertex; groups are numbered in order of their first vertex, and
    // the group of each vertex waits in the remap. A vertex with a NaN
    // equals nothing: it is a group of its own without a probe (many NaNs
    // would otherwise crowd one chain). The table starts sized for a soup,
    // a group for every six vertices or so, and grows when needed.
    krUtil::Progress phase;
    progress.subPhase(0.8, phase);
    int32_t* map = remap.get();
    int32_t groups = 0;
    {
        CompactTable table(n / 3);
        // Hashes run a few vertices ahead so that their slots are on the
        // way from memory when the probe reaches them; a vertex with a NaN
        // carries no hash.
        constexpr size_t kAhead = 16;
        uint32_t ahead[kAhead];
        bool numbers[kAhead];
        uint32_t w[CompactKey::kMaxWords];
        auto hashAhead = [&](size_t v) {
            numbers[v % kAhead] = key.words(v, w);
            const uint32_t h = compactHash(w, W);
            compactPrefetch(table.slots() + (h & table.mask()));
            ahead[v % kAhead] = h;
        };
        for (size_t v = 0; v < kAhead && v < n; ++v)
            hashAhead(v);
        for (size_t v = 0; v < n; ++v) {
            const uint32_t hash = ahead[v % kAhead];
            const bool number = numbers[v % kAhead];
            if (v + kAhead < n)
                hashAhead(v + kAhead);
            if (!number) {
                map[v] = groups++;
                continue;
            }
            int32_t* slots = table.slots();
            const size_t mask = table.mask();
            for (size_t at = hash & mask;; at = (at + 1) & mask) {
                const int32_t first = slots[at];
                if (first < 0) {
                    slots[at] = int32_t(v);
                    map[v] = groups++;
                    table.entered(key);
                    break;
                }
                if (key.same(v, size_t(first))) {
                    map[v] = map[first];
                    break;
                }
            }
        }
    }
    debugChannel().print("  grouped vertices: %f s\n", compactLap(watch));

    const int32_t count = groups;
    if (count == numVerts) {
        remap.setSequential();
        return;
    }

    // The groups in ascending order of their words, ties (NaN groups only)
    // by first vertex: a stable radix sort of (words, group) records, taken
    // in group order from each group's first vertex.
    progress.subPhase(0.2, phase);
    const size_t U = size_t(count), R = size_t(W) + 1;
    std::unique_ptr<uint32_t[]> bufferA(new uint32_t[U * R]), bufferB(new uint32_t[U * R]);
    std::unique_ptr<uint32_t[]> hist(new uint32_t[size_t(W) * 3 * 2048]());
    {
        uint32_t* rec = bufferA.get();
        int32_t next = 0;
        for (size_t v = 0; v < n && next < count; ++v) {
            if (map[v] != next)
                continue;
            key.words(v, rec);
            rec[W] = uint32_t(next++);
            for (int k = 0; k < W; ++k) {
                uint32_t* h = hist.get() + size_t(k) * 3 * 2048;
                ++h[rec[k] & 2047];
                ++h[2048 + ((rec[k] >> 11) & 2047)];
                ++h[4096 + (rec[k] >> 22)];
            }
            rec += R;
        }
    }
    uint32_t* sorted = sortCompactRecords(bufferA.get(), bufferB.get(), U, W, hist.get());
    uint32_t* spare = sorted == bufferA.get() ? bufferB.get() : bufferA.get();
    // rank in the spare buffer, then each new vertex's last old vertex (the
    // one whose values it takes) over the sorted records.
    int32_t* rank = reinterpret_cast<int32_t*>(spare);
    for (size_t k = 0; k < U; ++k)
        rank[sorted[k * R + size_t(W)]] = int32_t(k);
    int32_t* source = reinterpret_cast<int32_t*>(sorted);
    for (size_t v = 0; v < n; ++v) {
        const int32_t to = rank[map[v]];
        map[v] = to;
        source[to] = int32_t(v);
    }
    debugChannel().print("  sorted vertices: %f s\n", compactLap(watch));

    remap.setRangeSize(count);
    MeshRemap meshRemap(&remap, nullptr);
    MeshModification notice(&mesh, MeshModification::eTopologyModified, &meshRemap);

    unsigned char* scratch = reinterpret_cast<unsigned char*>(spare);
    gatherCompact(mesh.getVerticesRaw(), 3, source, U, scratch);
    if (ownNormals) {
        gatherCompact(ownNormals, 3, source, U, scratch);
        notice.normalsModified();
    }
    if (uvs) {
        gatherCompact(uvs, 2, source, U, scratch);
        notice.uvsModified();
    }
    debugChannel().print("  moved vertices: %f s\n", compactLap(watch));
    if (mesh.getNumTriStrips() > 0) {
        mapIndices(mesh.getTriStripPoints(), mesh.getNumTriStripPoints(), remap);
        notice.stripsAndFansModified();
    }
    if (mesh.getNumTriFans() > 0) {
        mapIndices(mesh.getTriFanPoints(), mesh.getNumTriFanPoints(), remap);
        notice.stripsAndFansModified();
    }
    // Segments and polygons stay with the mesh through the notice: their
    // indices must follow too, or they would point past the vertices.
    mapIndices(reinterpret_cast<int32_t*>(mesh.getLines()), 2 * mesh.getNumLines(), remap);
    if (mesh.getNumPolys() > 0) {
        mapIndices(mesh.getPolyPoints(), mesh.getNumPolyPoints(), remap);
        notice.polysModified();
    }
    mesh.resizeVertexArray(count);
    mapIndices(mesh.getTrianglesRaw(), 3 * mesh.getNumTriangles(), remap);
    notice.triangleNormalsValid();
    mesh.modified(notice);
    debugChannel().print("  remapped triangles: %f s\n", compactLap(watch));
}

void meshCompact(CompactMesh& mesh, krUtil::Progress& progress)
{
    Remap remap;
    meshCompact(mesh, progress, remap);
}

}  // namespace krGeom
