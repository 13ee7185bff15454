#include "GeometryAlgorithms/MeshCore/MeshCompact.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// The merge key of a vertex: its position, then its own normal, then its
// UVs, as far as the mesh has them; the layout is fixed at compile time so
// that the per-vertex loops unroll.
template <bool kNormals, bool kUVs>
struct CompactKey {
    static constexpr int kWords = 3 + (kNormals ? 3 : 0) + (kUVs ? 2 : 0);
    const float* positions;
    const float* normals;
    const float* uvs;

    void load(size_t v, float* out) const
    {
        for (int a = 0; a < 3; ++a)
            out[a] = positions[3 * v + size_t(a)];
        if (kNormals)
            for (int a = 0; a < 3; ++a)
                out[3 + a] = normals[3 * v + size_t(a)];
        if (kUVs)
            for (int a = 0; a < 2; ++a)
                out[kWords - 2 + a] = uvs[2 * v + size_t(a)];
    }
};

// Equal keys hash alike: adding +0 turns -0 into +0 and changes nothing
// else. Answers whether every component is a number.
template <int kWords>
bool compactHash(const float* f, uint32_t& hash)
{
    static constexpr uint64_t kMul[8] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                                         0xd6e8feb86659fd93ull, 0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull,
                                         0x94d049bb133111ebull, 0xbf58476d1ce4e5b9ull};
    uint64_t acc = 0;
    bool numbers = true;
    for (int a = 0; a < kWords; ++a) {
        const float g = f[a] + 0.0f;
        numbers &= g == g;
        uint32_t bits;
        std::memcpy(&bits, &g, sizeof bits);
        acc ^= (uint64_t(bits) + uint64_t(a)) * kMul[a];
    }
    acc ^= acc >> 31;
    acc *= 0x94d049bb133111ebull;
    hash = uint32_t(acc >> 32);
    return numbers;
}

// Order-preserving words: the float order with -0 equal to +0 and every NaN
// after every number and equal to every other NaN.
uint32_t compactWord(float f)
{
    if (f == 0.0f)
        return 0x80000000u;
    if (f != f)
        return 0xffffffffu;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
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
// full; starts with at least `slots` slots.
class CompactTable {
public:
    explicit CompactTable(size_t slots) { allocate(slots); }

    size_t mask() const { return m_mask; }
    int32_t* slots() { return m_slots.get(); }

    // After a vertex has been entered.
    template <class Key>
    void entered(const Key& key)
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

    template <class Key>
    void grow(const Key& key)
    {
        std::unique_ptr<int32_t[]> old(m_slots.release());
        const size_t oldCount = m_mask + 1;
        allocate(oldCount * 2);
        float f[Key::kWords];
        for (size_t k = 0; k < oldCount; ++k) {
            const int32_t v = old[k];
            if (v < 0)
                continue;
            key.load(size_t(v), f);
            uint32_t hash;
            compactHash<Key::kWords>(f, hash);
            size_t at = hash & m_mask;
            while (m_slots[at] >= 0)
                at = (at + 1) & m_mask;
            m_slots[at] = v;
        }
    }

    std::unique_ptr<int32_t[]> m_slots;
    size_t m_mask = 0;
    size_t m_used = 0;
};

// Puts each vertex's group in map, groups numbered in order of their first
// vertex, and answers how many groups there are. Equal vertices form a
// group through a hash table of each group's first vertex. A vertex with a
// NaN equals nothing: it is a group of its own without a probe (many NaNs
// would otherwise crowd one chain). The table starts sized for a soup, a
// group for every six vertices or so, and grows when needed.
template <class Key>
int32_t groupCompactVertices(const Key& key, size_t n, int32_t* map)
{
    constexpr int W = Key::kWords;
    CompactTable table(n / 3);
    // Hashes run a few vertices ahead so that their slots are on the way
    // from memory when the probe reaches them.
    constexpr size_t kAhead = 32;
    uint32_t ahead[kAhead];
    bool numbers[kAhead];
    auto hashAhead = [&](size_t v) {
        float f[W];
        key.load(v, f);
        uint32_t h;
        numbers[v % kAhead] = compactHash<W>(f, h);
        compactPrefetch(table.slots() + (h & table.mask()));
        ahead[v % kAhead] = h;
    };
    for (size_t v = 0; v < kAhead && v < n; ++v)
        hashAhead(v);
    int32_t groups = 0;
    for (size_t v = 0; v < n; ++v) {
        const uint32_t hash = ahead[v % kAhead];
        const bool number = numbers[v % kAhead];
        if (v + kAhead < n)
            hashAhead(v + kAhead);
        if (!number) {
            map[v] = groups++;
            continue;
        }
        float f[W], g[W];
        key.load(v, f);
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
            key.load(size_t(first), g);
            bool same = true;
            for (int a = 0; a < W; ++a)
                same &= f[a] == g[a];
            if (same) {
                map[v] = map[first];
                break;
            }
        }
    }
    return groups;
}

// Writes into `records` the words of each group's first vertex, in group
// order, each followed by its group number (W + 1 words a record), and
// counts the digits of each word in `hist`.
template <class Key>
void compactRecords(const Key& key, size_t n, const int32_t* map, int32_t count, uint32_t* records, uint32_t* hist)
{
    constexpr int W = Key::kWords;
    int32_t next = 0;
    for (size_t v = 0; v < n && next < count; ++v) {
        if (map[v] != next)
            continue;
        float f[W];
        key.load(v, f);
        for (int a = 0; a < W; ++a) {
            const uint32_t x = compactWord(f[a]);
            records[a] = x;
            uint32_t* h = hist + size_t(a) * 3 * 2048;
            ++h[x & 2047];
            ++h[2048 + ((x >> 11) & 2047)];
            ++h[4096 + (x >> 22)];
        }
        records[W] = uint32_t(next++);
        records += W + 1;
    }
}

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

// Groups the vertices into map and, when any merged, the records of the
// groups into `records` (allocated here); answers the number of groups.
template <bool kNormals, bool kUVs>
int32_t compactGroups(const float* positions, const float* normals, const float* uvs, size_t n, int32_t* map,
                      std::unique_ptr<uint32_t[]>& records, std::unique_ptr<uint32_t[]>& hist)
{
    using Key = CompactKey<kNormals, kUVs>;
    const Key key{positions, normals, uvs};
    const int32_t count = groupCompactVertices(key, n, map);
    if (size_t(count) == n)
        return count;
    records.reset(new uint32_t[size_t(count) * (Key::kWords + 1)]);
    hist.reset(new uint32_t[size_t(Key::kWords) * 3 * 2048]());
    compactRecords(key, n, map, count, records.get(), hist.get());
    return count;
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
    const float* positions = mesh.getVerticesRaw();
    const int W = 3 + (ownNormals ? 3 : 0) + (uvs ? 2 : 0);
    const size_t n = size_t(numVerts);

    // The group of each vertex waits in the remap.
    krUtil::Progress phase;
    progress.subPhase(0.8, phase);
    int32_t* map = remap.get();
    std::unique_ptr<uint32_t[]> records, hist;
    int32_t count;
    if (ownNormals && uvs)
        count = compactGroups<true, true>(positions, ownNormals, uvs, n, map, records, hist);
    else if (ownNormals)
        count = compactGroups<true, false>(positions, ownNormals, uvs, n, map, records, hist);
    else if (uvs)
        count = compactGroups<false, true>(positions, ownNormals, uvs, n, map, records, hist);
    else
        count = compactGroups<false, false>(positions, ownNormals, uvs, n, map, records, hist);
    debugChannel().print("  grouped vertices: %f s\n", compactLap(watch));
    if (count == numVerts) {
        remap.setSequential();
        return;
    }

    // The groups in ascending order of their words, ties (NaN groups only)
    // by first vertex: a stable radix sort of the (words, group) records,
    // taken in group order.
    progress.subPhase(0.2, phase);
    const size_t U = size_t(count), R = size_t(W) + 1;
    std::unique_ptr<uint32_t[]> other(new uint32_t[U * R]);
    uint32_t* sorted = sortCompactRecords(records.get(), other.get(), U, W, hist.get());
    uint32_t* spare = sorted == records.get() ? other.get() : records.get();
    // The rank of each group in the spare buffer, then over the sorted
    // records each new vertex's last old vertex, whose values it takes.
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
