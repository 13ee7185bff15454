#include "RasterEngine/PagedImages/ScanLineFill.h"

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr float kScanMinSpan = 0.003921568859368563f;

inline int scanLowestBit(uint32_t b)
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(b);
#else
    int i = 0;
    while (!(b & 1u)) {
        b >>= 1;
        ++i;
    }
    return i;
#endif
}

inline int scanLowestBit64(uint64_t b)
{
    const uint32_t low = uint32_t(b);
    return low ? scanLowestBit(low) : 32 + scanLowestBit(uint32_t(b >> 32));
}

// n floats from src to dst <= src; runs are short, so no library call.
inline void scanMoveDown(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

// Crossings grow with the outline instead of stopping at a fixed count.
// The lines of a pass follow the active edges from one line to the next; a
// line shifted off its place to mend an odd crossing count looks its
// segments up in an index by the unit cells of the scan axis they span, so
// that it tests only the segments that can reach it.
struct ScanScratch {
    std::vector<float> crossings;
    int ncross = 0;
    std::vector<uint16_t> sums;
    // Runs of whole pixels since the last emitted line, as differences: +255
    // where a run starts, -255 past its end; summed up when a line is
    // emitted. Sums wrap modulo 2^16 either way.
    std::vector<uint16_t> runs;
    // The pixels the sums, runs and cover may hold anything but 0 at, as
    // first..last (empty while first > last): an emit works only there.
    int touchFirst = std::numeric_limits<int>::max(), touchLast = -1;
    int coverFirst = std::numeric_limits<int>::max(), coverLast = -1;
    // The spans of the emitted line, in order: they start the next sums.
    struct Cover {
        int32_t p, e;
        uint8_t vp, ve, v;
    };
    std::vector<Cover> cover;
    // The pixels the sums and runs were changed at since the last emit, one
    // bit each, and how many changes: while few, an emit works only there
    // and fills the stretches between with their one value. Past eventCap
    // it works through first..last.
    std::vector<uint64_t> events;
    size_t nevents = 0, eventCap = 0;
    void Event(int k)
    {
        events[size_t(k) >> 6] |= uint64_t(1) << (k & 63);
        ++nevents;
    }
    std::vector<uint8_t> column;
    std::vector<int32_t> cellStart;
    std::vector<int32_t> cellItems;
    int64_t cellBase = 0;
    bool indexed = false, indexTried = false;
    // What Prepare was given, for an index made on first need.
    const LineSeg* prepSegs = nullptr;
    int prepCount = 0, prepCells = 0;
    bool prepRows = true;
    float prepLo = 0;
    // Vector steps store what the scalar ones store; level 0 forces scalar.
    bool simd = false;
    int level = 0;
    bool Init(int n)
    {
        level = blendSimdLevel();
        simd = level >= 1;
        // An event costs a few steps; a pixel of the whole line a sixteenth
        // of a vector step.
        eventCap = size_t(n) / 16 + 16;
        try {
            events.assign(size_t(n) / 64 + 1, 0);
            cover.reserve(64);
            sums.assign(size_t(n), 0);
            runs.assign(size_t(n) + 1, 0);
            column.assign(size_t(n), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The cells c0..c1 (from cellBase, n of them) that segment g spans
    // across the scan lines, or false when it spans none of them.
    static bool CellSpan(const LineSeg& g, bool rows, int64_t base, int64_t n, int64_t& c0, int64_t& c1)
    {
        const float a = rows ? g.y0 : g.x0;
        const float b = a + (rows ? g.dy : g.dx);
        const float mn = a < b ? a : b, mx = a < b ? b : a;
        if (!(mn <= mx) || !std::isfinite(mn) || !std::isfinite(mx))
            return false;
        if (double(mx) < double(base) || double(mn) >= double(base + n))
            return false;
        // Clamped before converting: far-off points overflow the integer.
        c0 = double(mn) <= double(base) ? 0 : int64_t(std::floor(double(mn))) - base;
        c1 = double(mx) >= double(base + n) ? n - 1 : int64_t(std::floor(double(mx))) - base;
        return c0 <= c1;
    }
    // Index entries past this many are not made: every line then tests
    // every segment.
    static constexpr int64_t kMaxCellItems = int64_t(1) << 26;
    // Positions lo - 1 to lo + cells + 1 get cells of their own; without
    // memory for the index every line tests every segment.
    void Index(const LineSeg* segs, int count, bool rows, float lo, int cells)
    {
        indexed = false;
        indexTried = true;
        if (!segs || count <= 0)
            return;
        cellBase = int64_t(std::floor(lo)) - 1;
        const int64_t n = int64_t(cells) + 3;
        try {
            cellStart.assign(size_t(n) + 1, 0);
            int64_t total = 0;
            for (int i = 0; i < count; ++i) {
                int64_t c0, c1;
                if (!CellSpan(segs[i], rows, cellBase, n, c0, c1))
                    continue;
                for (int64_t c = c0; c <= c1; ++c)
                    ++cellStart[size_t(c) + 1];
                total += c1 - c0 + 1;
                if (total > kMaxCellItems)
                    return;
            }
            for (int64_t c = 0; c < n; ++c)
                cellStart[size_t(c) + 1] += cellStart[size_t(c)];
            cellItems.resize(size_t(total));
            std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
            for (int i = 0; i < count; ++i) {
                int64_t c0, c1;
                if (!CellSpan(segs[i], rows, cellBase, n, c0, c1))
                    continue;
                for (int64_t c = c0; c <= c1; ++c)
                    cellItems[size_t(fill[size_t(c)]++)] = i;
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        indexed = true;
    }
    // Segments tested by lines that went without the index: the first few
    // lines shifted off their place test them all, which costs less than
    // making an index for them.
    int64_t unindexed = 0;
    static constexpr int64_t kUnindexedLines = 16;
    // The segments that may cross the line at pos and their cell, or false
    // for all.
    bool Candidates(float pos, const int32_t*& list, int& n, int64_t& cell)
    {
        if (!indexTried && walking && unindexed < kUnindexedLines * int64_t(prepCount)) {
            unindexed += prepCount;
            return false;
        }
        if (!indexTried)
            Index(prepSegs, prepCount, prepRows, prepLo, prepCells);
        if (!indexed)
            return false;
        const int64_t c = int64_t(std::floor(double(pos))) - cellBase;
        if (c < 0 || c + 1 >= int64_t(cellStart.size()))
            return false;
        list = cellItems.data() + cellStart[size_t(c)];
        n = cellStart[size_t(c) + 1] - cellStart[size_t(c)];
        cell = c;
        return true;
    }
    // A candidate as the scan lines meet it: (a, da) along the line, b
    // across it, lo..hi the range across that it spans.
    struct Edge {
        float lo, hi, a, da, id, b, key;
        bool flat;
    };
    static Edge MakeEdge(const LineSeg& g, const InvDelta& inv, bool rows)
    {
        Edge e;
        e.a = rows ? g.x0 : g.y0;
        e.da = rows ? g.dx : g.dy;
        e.b = rows ? g.y0 : g.x0;
        const float db = rows ? g.dy : g.dx;
        const float end = e.b + db;
        // Not a number on either side leaves a range that holds nothing.
        e.lo = e.b < end ? e.b : end;
        e.hi = e.b < end ? end : e.b;
        e.id = rows ? inv.idy : inv.idx;
        e.flat = db == 0;
        e.key = 0;
        return e;
    }
    std::vector<Edge> edges;
    int64_t edgesCell = -2;
    // The edges of a cell, made once for its lines.
    bool Edges(const LineSeg* segs, const InvDelta* inv, int count, const int32_t* list, int m, int64_t cell,
               bool rows)
    {
        (void)count;
        if (cell == edgesCell)
            return true;
        edgesCell = -2;
        try {
            edges.resize(size_t(m));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const float mid = float(double(cellBase + cell) + 0.5);
        for (int j = 0; j < m; ++j) {
            const int i = list[j];
            Edge& e = edges[size_t(j)];
            e = MakeEdge(segs[i], inv[i], rows);
            const float t = mid < e.lo ? e.lo : (mid > e.hi ? e.hi : mid);
            const float k = e.flat ? e.a : e.a + e.da * (e.id * (t - e.b));
            e.key = k == k ? k : 0.0f;
        }
        std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.key < y.key; });
        if (simd && !Lanes())
            return false;
        edgesCell = cell;
        return true;
    }
    // The sloped edges again in groups of eight per field for the vector
    // forms (padding spans nothing), the flat ones apart.
    std::vector<float> lanes;
    int laneCount = 0;
    std::vector<Edge> flats;
    bool Lanes()
    {
        int n = 0;
        for (const Edge& e : edges)
            n += e.flat ? 0 : 1;
        const int L = (n + 7) & ~7;
        laneCount = L;
        try {
            lanes.resize(size_t(L) * 6);
            flats.clear();
            flats.reserve(edges.size() - size_t(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Locals, so that the stores need not reload the count or the fields.
        float* __restrict lo = lanes.data();
        float* __restrict hi = lo + L;
        float* __restrict a = lo + 2 * L;
        float* __restrict da = lo + 3 * L;
        float* __restrict id = lo + 4 * L;
        float* __restrict b = lo + 5 * L;
        int k = 0;
        for (const Edge& e : edges) {
            if (e.flat) {
                flats.push_back(e);
                continue;
            }
            lo[k] = e.lo;
            hi[k] = e.hi;
            a[k] = e.a;
            da[k] = e.da;
            id[k] = e.id;
            b[k] = e.b;
            ++k;
        }
        for (; k < L; ++k) {
            lo[k] = std::numeric_limits<float>::infinity();
            hi[k] = -std::numeric_limits<float>::infinity();
            a[k] = da[k] = id[k] = b[k] = 0.0f;
        }
        return true;
    }
    // Room for the crossings of n segments, two at most each, and for a
    // whole vector stored past the last.
    bool Reserve(int n)
    {
        if (size_t(n) > (std::numeric_limits<size_t>::max() / sizeof(float) - 16) / 2)
            return false;
        const size_t need = size_t(n) * 2 + 16;
        if (crossings.size() >= need)
            return true;
        try {
            crossings.resize(need);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The lines of a pass come in increasing order, so their crossings are
    // found from the line before's: the indexed segments' edges wait in the
    // order their ranges start, join the active ones when a line reaches
    // them and leave past their end. The active edges stay ordered by their
    // last crossing, which changes only where two of them cross. They are
    // held field by field, so that the crossings of a line are worked out
    // several at a time.
    std::vector<Edge> starts;
    size_t nextStart = 0;
    enum { kA, kDa, kId, kB, kHi, kKey, kFields };
    std::vector<float> act, spare;
    float* field[kFields] = {};
    float* other[kFields] = {};
    std::vector<int32_t> order;
    int nact = 0;
    std::vector<float> flatCross;
    bool walking = false;
    // Readies a pass over lines lo .. lo + cells: the walk when the
    // segments could be indexed (the same ones take part), else the index
    // at once, whose absence makes every line test every segment.
    void Prepare(const LineSeg* segs, const InvDelta* inv, int count, bool rows, float lo, int cells)
    {
        prepSegs = segs;
        prepCount = count;
        prepRows = rows;
        prepLo = lo;
        prepCells = cells;
        walking = segs && inv && count > 0 && Starts(segs, inv, count, rows, lo, cells);
        if (!walking)
            Index(segs, count, rows, lo, cells);
    }
    bool Starts(const LineSeg* segs, const InvDelta* inv, int count, bool rows, float lo, int cells)
    {
        const int64_t base = int64_t(std::floor(lo)) - 1, n = int64_t(cells) + 3;
        int64_t total = 0;
        try {
            starts.clear();
            for (int i = 0; i < count; ++i) {
                int64_t c0, c1;
                if (!CellSpan(segs[i], rows, base, n, c0, c1))
                    continue;
                total += c1 - c0 + 1;
                if (total > kMaxCellItems)
                    return false;
                starts.push_back(MakeEdge(segs[i], inv[i], rows));
            }
            const size_t cap = starts.size() + 1;
            act.assign(size_t(kFields) * cap, 0.0f);
            spare.assign(size_t(kFields) * cap, 0.0f);
            order.assign(cap, 0);
            for (int f = 0; f < kFields; ++f) {
                field[f] = act.data() + size_t(f) * cap;
                other[f] = spare.data() + size_t(f) * cap;
            }
            nact = 0;
            flatCross.clear();
            flatCross.reserve(16);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::stable_sort(starts.begin(), starts.end(), [](const Edge& x, const Edge& y) { return x.lo < y.lo; });
        nextStart = 0;
        return true;
    }
    // The sorted crossings of the line at pos, which lies past the last
    // line walked to, as the cell's edges give them. False when memory ran
    // out.
    // Orders the active edges lo..hi-1 by key: insertion while few moves
    // are needed, else through a sorted index. Keys are numbers here.
    void SortRun(int lo, int hi)
    {
        float* __restrict K = field[kKey];
        int budget = 8 * (hi - lo) + 64;
        for (int i = lo + 1; i < hi; ++i) {
            if (!(K[i] < K[i - 1]))
                continue;
            float moved[kFields];
            for (int f = 0; f < kFields; ++f)
                moved[f] = field[f][i];
            int j = i;
            for (; j > lo && moved[kKey] < K[j - 1]; --j)
                for (float* f : field)
                    f[j] = f[j - 1];
            for (int f = 0; f < kFields; ++f)
                field[f][j] = moved[f];
            budget -= i - j;
            if (budget < 0)
                break;
        }
        if (budget >= 0)
            return;
        int32_t* idx = order.data();
        for (int i = lo; i < hi; ++i)
            idx[i - lo] = i;
        std::sort(idx, idx + (hi - lo), [K](int32_t x, int32_t y) { return K[x] < K[y]; });
        for (int f = 0; f < kFields; ++f) {
            for (int i = lo; i < hi; ++i)
                other[f][i - lo] = field[f][idx[i - lo]];
            std::memcpy(field[f] + lo, other[f], size_t(hi - lo) * sizeof(float));
        }
    }
    bool WalkTo(float pos, float from, float hi)
    {
        float* __restrict A = field[kA];
        float* __restrict Da = field[kDa];
        float* __restrict Id = field[kId];
        float* __restrict B = field[kB];
        float* __restrict Hi = field[kHi];
        float* __restrict K = field[kKey];
        int n = nact;
        // The same steps as for a lone edge, in the same order.
        int gone = 0, nan = 0;
        for (int i = 0; i < n; ++i) {
            const float key = A[i] + Da[i] * (Id[i] * (pos - B[i])) - from;
            K[i] = key;
            gone |= int(Hi[i] < pos);
            nan |= int(key != key);
        }
        if (gone) {
            // Edges end a few at a time: the runs between them move whole.
            int k = 0;
            for (int i = 0; i < n;) {
                if (Hi[i] < pos) {
                    ++i;
                    continue;
                }
                int r = i + 1;
                while (r < n && !(Hi[r] < pos))
                    ++r;
                if (k != i)
                    for (float* f : field)
                        scanMoveDown(f + k, f + i, r - i);
                k += r - i;
                i = r;
            }
            n = k;
        }
        const int kept = n;
        flatCross.clear();
        try {
            for (; nextStart < starts.size() && starts[nextStart].lo <= pos; ++nextStart) {
                const Edge& e = starts[nextStart];
                // Edges that start and end between two lines meet none.
                if (e.hi < pos)
                    continue;
                if (e.flat) {
                    const float u = e.a - from, v = e.a + e.da - from;
                    nan |= int(u != u) | int(v != v);
                    flatCross.push_back(u);
                    flatCross.push_back(v);
                    continue;
                }
                const float key = e.a + e.da * (e.id * (pos - e.b)) - from;
                nan |= int(key != key);
                A[n] = e.a;
                Da[n] = e.da;
                Id[n] = e.id;
                B[n] = e.b;
                Hi[n] = e.hi;
                K[n] = key;
                ++n;
            }
        } catch (const std::bad_alloc&) {
            nact = n;
            return false;
        }
        nact = n;
        if (!Reserve(n + int(flatCross.size())))
            return false;
        float* __restrict out = crossings.data();
        int m = 0;
        if (nan) {
            // As the general form answers: not a number goes to the start.
            // The active order is left for the next line to mend.
            auto push = [&](float v) { out[m++] = !(v > 0) ? 0 : (v > hi ? hi : v); };
            for (int i = 0; i < n; ++i)
                push(K[i]);
            for (float v : flatCross)
                push(v);
            std::sort(out, out + m);
            ncross = m;
            return true;
        }
        // The edges kept change places only where they cross, a few steps
        // each; the new ones, ordered among themselves, are merged in.
        SortRun(0, kept);
        SortRun(kept, n);
        if (kept > 0 && n > kept && K[kept] < K[kept - 1]) {
            const int added = n - kept;
            for (int f = 0; f < kFields; ++f)
                std::memcpy(other[f], field[f] + kept, size_t(added) * sizeof(float));
            // From the greatest new edge down: the kept edges above it move
            // up past all the new ones not yet placed, as one run.
            const float* __restrict newKey = other[kKey];
            int i = kept - 1;
            for (int j = added - 1; j >= 0; --j) {
                int below = i;
                while (below >= 0 && newKey[j] < K[below])
                    --below;
                if (i > below)
                    for (float* f : field)
                        std::memmove(f + below + 2 + j, f + below + 1, size_t(i - below) * sizeof(float));
                for (int f = 0; f < kFields; ++f)
                    field[f][below + 1 + j] = other[f][j];
                i = below;
            }
        }
        // Clamping keeps the order.
        for (int i = 0; i < n; ++i) {
            const float v = K[i];
            out[i] = v < 0 ? 0 : (v > hi ? hi : v);
        }
        m = n;
        if (!flatCross.empty()) {
            for (float v : flatCross)
                out[m++] = v < 0 ? 0 : (v > hi ? hi : v);
            std::sort(out, out + m);
        }
        ncross = m;
        return true;
    }
};

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Lane indices that gather the set lanes of an eight-bit mask to the front.
struct ScanCompressTable {
    int32_t idx[256][8];
    constexpr ScanCompressTable() : idx()
    {
        for (int b = 0; b < 256; ++b) {
            int k = 0;
            for (int j = 0; j < 8; ++j)
                if (b & (1 << j))
                    idx[b][k++] = j;
            for (; k < 8; ++k)
                idx[b][k] = 0;
        }
    }
};
constexpr ScanCompressTable kScanCompress;

// The vector form of the edge crossings eight edges at a time: the same
// single-precision steps in the same order, the crossings of a group moved
// to the front together. The room past the last crossing was reserved.
__attribute__((target("avx2"))) int scanEdgesAvx2(const float* lo, int L, float pos, float from, float hi,
                                                  float* out, bool& nan)
{
    const __m256 P = _mm256_set1_ps(pos), F = _mm256_set1_ps(from), H = _mm256_set1_ps(hi);
    const __m256 Z = _mm256_setzero_ps();
    int m = 0;
    for (int j = 0; j < L; j += 8) {
        const __m256 in = _mm256_and_ps(_mm256_cmp_ps(P, _mm256_loadu_ps(lo + j), _CMP_GE_OQ),
                                        _mm256_cmp_ps(P, _mm256_loadu_ps(lo + L + j), _CMP_LE_OQ));
        const int bits = _mm256_movemask_ps(in);
        if (!bits)
            continue;
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(lo + 4 * L + j), _mm256_sub_ps(P, _mm256_loadu_ps(lo + 5 * L + j)));
        __m256 v = _mm256_sub_ps(
            _mm256_add_ps(_mm256_loadu_ps(lo + 2 * L + j), _mm256_mul_ps(_mm256_loadu_ps(lo + 3 * L + j), t)), F);
        nan |= (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) & bits) != 0;
        const __m256 over = _mm256_cmp_ps(v, H, _CMP_GT_OQ);
        v = _mm256_blendv_ps(v, H, over);
        v = _mm256_andnot_ps(_mm256_cmp_ps(v, Z, _CMP_LT_OQ), v);
        const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kScanCompress.idx[bits]));
        _mm256_storeu_ps(out + m, _mm256_permutevar8x32_ps(v, idx));
        m += __builtin_popcount(unsigned(bits));
    }
    _mm256_zeroupper();
    return m;
}

// The emitted line sixteen elements at a time: prefix sums within each half
// as in the SSE2 form, the low half's total added to the high half; the
// running sum is added last, so that it waits on one add per step. Answers
// where the narrower forms go on, with the running sum in acc.
__attribute__((target("avx2"))) int scanEmitAvx2(uint16_t* __restrict sums, uint16_t* __restrict runs, int n,
                                                 uint8_t* __restrict out, bool clamp, uint16_t& acc)
{
    const __m256i k = _mm256_set1_epi16(13108), lowByte = _mm256_set1_epi16(0xFF), zero = _mm256_setzero_si256();
    __m256i carry = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + i));
        r = _mm256_add_epi16(r, _mm256_slli_si256(r, 2));
        r = _mm256_add_epi16(r, _mm256_slli_si256(r, 4));
        r = _mm256_add_epi16(r, _mm256_slli_si256(r, 8));
        const __m256i halfLast = _mm256_shuffle_epi32(_mm256_shufflehi_epi16(r, 0xFF), 0xFF);
        r = _mm256_add_epi16(r, _mm256_permute2x128_si256(halfLast, halfLast, 0x08));
        const __m256i last = _mm256_shuffle_epi32(_mm256_shufflehi_epi16(r, 0xFF), 0xFF);
        r = _mm256_add_epi16(r, carry);
        carry = _mm256_add_epi16(carry, _mm256_permute2x128_si256(last, last, 0x11));
        const __m256i t = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)), r);
        __m256i v = _mm256_mulhi_epu16(t, k);
        if (!clamp)
            v = _mm256_and_si256(v, lowByte);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, zero), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs + i), zero);
    }
    acc = uint16_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(carry)));
    _mm256_zeroupper();
    return i;
}
#endif

// The crossings of the line at pos (a row when rows, else a column) from
// `from` on: relative to the line's start, clamped to 0..hi, sorted. With a
// candidate list only those segments are tested. The room for them was
// reserved.
void scanCrossings(const LineSeg* segs, const InvDelta* inv, int count, const int32_t* list, int listCount,
                   bool rows, float pos, float from, float hi, ScanScratch& s)
{
    s.ncross = 0;
    if (!segs || !inv)
        return;
    float* __restrict out = s.crossings.data();
    int m = 0;
    // A crossing that is not a number (an outline point that is not) goes
    // to the line's start with the negative ones: it must not index the
    // line's sums.
    auto clampPush = [&](float v) {
        v = !(v > 0) ? 0 : (v > hi ? hi : v);
        out[m++] = v;
    };
    const int n = list ? listCount : count;
    for (int j = 0; j < n; ++j) {
        const int i = list ? list[j] : j;
        const LineSeg& g = segs[i];
        // (a, da) along the scan line, (b, db) across it.
        const float a = rows ? g.x0 : g.y0, da = rows ? g.dx : g.dy;
        const float b = rows ? g.y0 : g.x0, db = rows ? g.dy : g.dx;
        if (b == pos && db == 0) {
            clampPush(a - from);
            clampPush(a + da - from);
        } else if ((pos >= b && pos <= b + db) || (pos <= b && pos >= b + db)) {
            const float id = rows ? inv[i].idy : inv[i].idx;
            clampPush(a + da * (id * (pos - b)) - from);
        }
    }
    std::sort(out, out + m);
    s.ncross = m;
}

// The same crossings from the cell's edges, which are ordered by where they
// cross the cell's middle: the lines of one cell find their crossings nearly
// sorted. A crossing that is not a number leaves the order to the general
// form above. False then.
bool scanEdgeCrossings(const ScanScratch::Edge* edges, int n, float pos, float from, float hi, ScanScratch& s)
{
    float* __restrict out = s.crossings.data();
    int m = 0;
    bool nan = false;
    auto clampPush = [&](float v) {
        nan |= v != v;
        v = v < 0 ? 0 : (v > hi ? hi : v);
        out[m++] = v;
    };
    auto edge = [&](const ScanScratch::Edge& e) {
        if (!(pos >= e.lo && pos <= e.hi))
            return;
        if (e.flat) {
            clampPush(e.a - from);
            clampPush(e.a + e.da - from);
        } else {
            clampPush(e.a + e.da * (e.id * (pos - e.b)) - from);
        }
    };
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    if (s.level >= 2) {
        m = scanEdgesAvx2(s.lanes.data(), s.laneCount, pos, from, hi, out, nan);
        for (const ScanScratch::Edge& e : s.flats)
            edge(e);
    } else
#endif
#if defined(__SSE2__)
    if (s.simd) {
        // The same steps four edges at a time.
        const int L = s.laneCount;
        const float* lo = s.lanes.data();
        const __m128 P = _mm_set1_ps(pos), F = _mm_set1_ps(from), H = _mm_set1_ps(hi), Z = _mm_setzero_ps();
        alignas(16) float v4[4];
        for (int j = 0; j < L; j += 4) {
            const __m128 in = _mm_and_ps(_mm_cmpge_ps(P, _mm_loadu_ps(lo + j)), _mm_cmple_ps(P, _mm_loadu_ps(lo + L + j)));
            int bits = _mm_movemask_ps(in);
            if (!bits)
                continue;
            const __m128 t = _mm_mul_ps(_mm_loadu_ps(lo + 4 * L + j), _mm_sub_ps(P, _mm_loadu_ps(lo + 5 * L + j)));
            __m128 v = _mm_sub_ps(_mm_add_ps(_mm_loadu_ps(lo + 2 * L + j), _mm_mul_ps(_mm_loadu_ps(lo + 3 * L + j), t)), F);
            nan |= (_mm_movemask_ps(_mm_cmpunord_ps(v, v)) & bits) != 0;
            const __m128 over = _mm_cmpgt_ps(v, H);
            v = _mm_or_ps(_mm_and_ps(over, H), _mm_andnot_ps(over, v));
            v = _mm_andnot_ps(_mm_cmplt_ps(v, Z), v);
            _mm_store_ps(v4, v);
            for (; bits; bits &= bits - 1)
                out[m++] = v4[scanLowestBit(uint32_t(bits))];
        }
        for (const ScanScratch::Edge& e : s.flats)
            edge(e);
    } else
#endif
    {
        for (int j = 0; j < n; ++j)
            edge(edges[j]);
    }
    if (nan)
        return false;
    // Insertion while few moves are needed; edges that cross each other a
    // lot within the cell get the general sort.
    int budget = 8 * m + 64;
    for (int i = 1; i < m; ++i) {
        const float v = out[i];
        int j = i;
        for (; j > 0 && v < out[j - 1]; --j)
            out[j] = out[j - 1];
        out[j] = v;
        budget -= i - j;
        if (budget < 0) {
            std::sort(out, out + m);
            break;
        }
    }
    s.ncross = m;
    return true;
}

// Scans one line, moving it slightly while its crossing count is odd; adds
// the inside spans' coverage to the sums and runs. An emitted line also
// leaves its spans in cover. False only when memory ran out.
bool scanLine(const LineSeg* segs, const InvDelta* inv, int count, bool rows, float pos, float from, float hi,
              bool emit, ScanScratch& s)
{
    auto run = [&](float at) {
        const int32_t* list = nullptr;
        int n = 0;
        int64_t cell = -1;
        if (!s.Candidates(at, list, n, cell))
            list = nullptr;
        if (!s.Reserve(list ? n : count))
            return false;
        if (list && segs && inv && s.Edges(segs, inv, count, list, n, cell, rows) &&
            scanEdgeCrossings(s.edges.data(), int(s.edges.size()), at, from, hi, s))
            return true;
        scanCrossings(segs, inv, count, list, n, rows, at, from, hi, s);
        return true;
    };
    if (s.walking ? !s.WalkTo(pos, from, hi) : !run(pos))
        return false;
    float delta = -0.01f;
    for (int k = 0; k < 19 && (s.ncross & 1); ++k) {
        if (!run(pos + delta))
            return false;
        delta += 0.001f;
    }
    if (s.ncross & 1)
        return true;
    if (emit) {
        try {
            s.cover.reserve(size_t(s.ncross / 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    uint16_t* __restrict sums = s.sums.data();
    uint16_t* __restrict runs = s.runs.data();
    const float* c = s.crossings.data();
    if (s.ncross >= 2) {
        // The crossings are sorted: the first and last bound every span.
        const float lo = c[0], top = c[s.ncross - 1];
        const int first = lo >= 0 && lo <= hi ? int(lo) : 0;
        const int last = top >= 0 && top <= hi ? int(top) : int(hi);
        s.touchFirst = std::min(s.touchFirst, first);
        s.touchLast = std::max(s.touchLast, last);
        if (emit) {
            s.coverFirst = std::min(s.coverFirst, first);
            s.coverLast = std::max(s.coverLast, last);
        }
    }
    // One span's coverage from its ends a and b, given p = int(a),
    // e = int(b), vp, ve and v as worked out below.
    auto event = [&s](int k) { s.Event(k); };
    auto span = [&](int p, int e, int vp, int ve, int v) {
        if (p != e) {
            sums[p] = uint16_t(sums[p] + vp);
            sums[e] = uint16_t(sums[e] + ve);
            event(p);
            event(e);
            if (e > p + 1) {
                runs[p + 1] = uint16_t(runs[p + 1] + 255);
                runs[e] = uint16_t(runs[e] - 255);
                event(p + 1);
            }
        } else {
            sums[p] = uint16_t(sums[p] + v);
            event(p);
        }
        if (emit)
            s.cover.push_back({p, e, uint8_t(vp), uint8_t(ve), uint8_t(v)});
    };
    int i = 0;
#if defined(__SSE2__)
    if (s.simd) {
        // The same single-precision steps four spans at a time; the
        // crossings are numbers from 0 to hi here.
        const __m128 one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), least = _mm_set1_ps(kScanMinSpan);
        alignas(16) int32_t P[4], E[4], VP[4], VE[4], V[4];
        for (; i + 7 < s.ncross; i += 8) {
            const __m128 lo = _mm_loadu_ps(c + i), up = _mm_loadu_ps(c + i + 4);
            const __m128 a = _mm_shuffle_ps(lo, up, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 b = _mm_shuffle_ps(lo, up, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 width = _mm_sub_ps(b, a);
            const int narrow = _mm_movemask_ps(_mm_cmplt_ps(width, least));
            const __m128i p = _mm_cvttps_epi32(a), e = _mm_cvttps_epi32(b);
            _mm_store_si128(reinterpret_cast<__m128i*>(P), p);
            _mm_store_si128(reinterpret_cast<__m128i*>(E), e);
            _mm_store_si128(reinterpret_cast<__m128i*>(VP),
                            _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(one, _mm_sub_ps(a, _mm_cvtepi32_ps(p))), full)));
            _mm_store_si128(reinterpret_cast<__m128i*>(VE),
                            _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(b, _mm_cvtepi32_ps(e)), full)));
            _mm_store_si128(reinterpret_cast<__m128i*>(V), _mm_cvttps_epi32(_mm_mul_ps(width, full)));
            for (int j = 0; j < 4; ++j)
                if (!(narrow & (1 << j)))
                    span(P[j], E[j], VP[j], VE[j], V[j]);
        }
    }
#endif
    for (; i + 1 < s.ncross; i += 2) {
        const float a = c[i], b = c[i + 1];
        if (b - a < kScanMinSpan)
            continue;
        const int p = int(a), e = int(b);
        span(p, e, int((1.0f - (a - float(p))) * 255.0f), int((b - float(e)) * 255.0f), int((b - a) * 255.0f));
    }
    return true;
}

// One emitted value from a pixel's sum: a fifth, kept to its low byte
// (rows) or clamped to 255 (columns).
inline uint8_t scanEmitValue(uint16_t t, bool clamp)
{
    const uint32_t v = (uint32_t(t) * 13108u) >> 16;
    return uint8_t(clamp && v > 255u ? 255u : v);
}

// The emitted line through first..last of a line of n, every pixel's sum
// and run worked out; the sums and runs are left 0.
void scanEmitDense(ScanScratch& s, int first, int last, int n, uint8_t* __restrict out, bool clamp)
{
    std::memset(out, 0, size_t(first));
    std::memset(out + last + 1, 0, size_t(n - 1 - last));
    out += first;
    n = last - first + 1;
    uint16_t* __restrict sums = s.sums.data() + first;
    uint16_t* __restrict runs = s.runs.data() + first;
    int i = 0;
    uint16_t acc = 0;
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    if (s.level >= 2)
        i = scanEmitAvx2(sums, runs, n, out, clamp, acc);
#endif
#if defined(__SSE2__)
    if (s.simd) {
        // Prefix sums of eight lanes in three shifted adds; the carry
        // gains the last lane's sum.
        __m128i carry = _mm_set1_epi16(short(acc));
        const __m128i k = _mm_set1_epi16(13108), lowByte = _mm_set1_epi16(0xFF), zero = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + i));
            r = _mm_add_epi16(r, _mm_slli_si128(r, 2));
            r = _mm_add_epi16(r, _mm_slli_si128(r, 4));
            r = _mm_add_epi16(r, _mm_slli_si128(r, 8));
            const __m128i last = _mm_shuffle_epi32(_mm_shufflehi_epi16(r, 0xFF), 0xFF);
            r = _mm_add_epi16(r, carry);
            carry = _mm_add_epi16(carry, last);
            const __m128i t = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)), r);
            __m128i v = _mm_mulhi_epu16(t, k);
            if (!clamp)
                v = _mm_and_si128(v, lowByte);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(runs + i), zero);
        }
        acc = uint16_t(_mm_cvtsi128_si32(carry));
    }
#endif
    for (; i < n; ++i) {
        acc = uint16_t(acc + runs[i]);
        out[i] = scanEmitValue(uint16_t(sums[i] + acc), clamp);
        sums[i] = 0;
        runs[i] = 0;
    }
    runs[n] = 0;
}

// n bytes set to v; the gaps between events are mostly short.
inline void scanSetRun(uint8_t* out, uint8_t v, int n)
{
    if (n >= 16) {
        std::memset(out, v, size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = v;
}

// Emits a line: out[i] = (sums + runs so far) / 5 in 16-bit steps, either
// kept to its low byte (rows) or clamped to 255 (columns); then the sums
// and runs restart from the emitted line's own spans, a later span's end
// pixel taking the place of an earlier one's, as if painted in order. The
// interior of a span goes into the runs, which add the same 255 per pixel.
void scanEmit(ScanScratch& s, int n, uint8_t* __restrict out, bool clamp)
{
    // Outside the touched pixels everything is 0, and so is the output.
    const int first = std::max(0, s.touchFirst), last = std::min(n - 1, s.touchLast);
    s.touchFirst = s.coverFirst;
    s.touchLast = s.coverLast;
    s.coverFirst = std::numeric_limits<int>::max();
    s.coverLast = -1;
    uint16_t* __restrict sums = s.sums.data();
    uint16_t* __restrict runs = s.runs.data();
    if (first > last) {
        std::memset(out, 0, size_t(n));
    } else if (s.nevents > s.eventCap) {
        scanEmitDense(s, first, last, n, out, clamp);
    } else {
        // Between two events every pixel has the run total so far.
        uint16_t acc = 0;
        int at = 0;
        for (int w = first >> 6; w <= last >> 6; ++w) {
            for (uint64_t bits = s.events[size_t(w)]; bits; bits &= bits - 1) {
                const int k = w * 64 + scanLowestBit64(bits);
                scanSetRun(out + at, scanEmitValue(acc, clamp), k - at);
                acc = uint16_t(acc + runs[k]);
                out[k] = scanEmitValue(uint16_t(sums[k] + acc), clamp);
                sums[k] = 0;
                runs[k] = 0;
                at = k + 1;
            }
        }
        std::memset(out + at, scanEmitValue(acc, clamp), size_t(n - at));
    }
    // Every event lies in first..last.
    std::fill(s.events.begin() + (first > last ? 0 : first >> 6),
              s.events.begin() + (first > last ? 0 : (last >> 6) + 1), 0);
    s.nevents = 0;
    auto event = [&s](int k) { s.Event(k); };
    for (const ScanScratch::Cover& c : s.cover) {
        if (c.p == c.e) {
            sums[c.p] = c.v;
            event(c.p);
            continue;
        }
        sums[c.p] = c.vp;
        sums[c.e] = c.ve;
        event(c.p);
        event(c.e);
        if (c.e > c.p + 1) {
            runs[c.p + 1] = uint16_t(runs[c.p + 1] + 255);
            runs[c.e] = uint16_t(runs[c.e] - 255);
            event(c.p + 1);
        }
    }
    s.cover.clear();
}

// 0 and 255 either way round, without branches: the neighbour patterns of
// edge pixels follow no order a predictor could learn.
inline int scanIsPair(int a, int b) { return int((a ^ b) == 255) & int(((a + 1) & 0xFF) <= 1); }

// Bit j set where p[j] is partly covered: 3..252 (inner) or 1..254.
inline uint32_t scanPartialBits16(const uint8_t* p, bool inner, bool simd)
{
#if defined(__SSE2__)
    if (simd) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int lo = inner ? 3 : 1;
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(char(lo)));
        const __m128i top = _mm_set1_epi8(char(inner ? 249 : 253));
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, top), t)));
    }
#else
    (void)simd;
#endif
    uint32_t bits = 0;
    for (int j = 0; j < 16; ++j) {
        const int v = p[j];
        if (inner ? (v >= 3 && v <= 252) : (v != 0 && v != 255))
            bits |= 1u << j;
    }
    return bits;
}


// Calls f(k) for each k in lo..hi (inclusive) whose byte is partly covered,
// in increasing order. f may change bytes before the next k only.
template <class F>
inline void scanEachPartial(const uint8_t* p, int lo, int hi, bool inner, bool simd, F&& f)
{
    int k = lo;
    for (; k + 16 <= hi + 1; k += 16) {
        for (uint32_t bits = scanPartialBits16(p + k, inner, simd); bits; bits &= bits - 1)
            f(k + scanLowestBit(bits));
    }
    for (; k <= hi; ++k) {
        const int v = p[k];
        if (inner ? (v >= 3 && v <= 252) : (v != 0 && v != 255))
            f(k);
    }
}


// The column rule at (k, c) of the row-major mask for column value v: a
// pixel between an empty and a full neighbour (across, or along the column,
// or else diagonally) takes the column's estimate, or its mean with the
// row estimate where both pairs hold. Neighbours are read in row-major
// order as the mask is laid out, so column 0 reads the previous row's end.
inline void scanColumnPixel(uint8_t* mask, int64_t w, int64_t k, int64_t c, int v)
{
    const int64_t at = k * w + c;
    const int left = mask[at - 1], right = mask[at + 1];
    const int above = mask[at - w], below = mask[at + w];
    int cls = scanIsPair(left, right) | (scanIsPair(above, below) << 1);
    const int diagonal =
        scanIsPair(mask[at - w - 1], mask[at + w - 1]) | scanIsPair(mask[at - w + 1], mask[at + w + 1]);
    cls |= (int(cls == 0) & diagonal) << 1;
    const int m = mask[at];
    mask[at] = uint8_t(cls == 2 ? v : (cls == 3 ? (m + v) >> 1 : m));
}

// The row rule at c: a partly covered pixel next to an empty (full) one
// takes its other neighbour's value where that one lies between.
inline void scanRowPixel(uint8_t* row, int c)
{
    const int e = row[c];
    const int f = row[c - 1], g = row[c + 1], ll = row[c - 2], rr = row[c + 2];
    const int c1 = int(f == 0) & int(g > 0) & int(g < e) & int(rr >= g);
    const int c2 = int(g == 0) & int(f > 0) & int(f < e) & int(ll >= f);
    const int c3 = int(f == 255) & int(g > e) & int(g < 255) & int(rr <= g);
    const int c4 = int(g == 255) & int(f > e) & int(f < 255) & int(ll <= f);
    row[c] = uint8_t(c1 ? g : (c2 ? f : (c3 ? g : (c4 ? f : e))));
}

#if defined(__SSE2__)
// Unsigned byte a > b.
inline __m128i scanGtU8(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi8(char(0x80));
    return _mm_cmpgt_epi8(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
}

// Unsigned byte a >= b.
inline __m128i scanGeU8(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); }

// 0 and 255 either way round, per byte.
inline __m128i scanPairU8(__m128i a, __m128i b)
{
    const __m128i ones = _mm_set1_epi8(char(0xFF)), zero = _mm_setzero_si128();
    const __m128i extreme = _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(a, ones));
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_xor_si128(a, b), ones), extreme);
}

// Byte lane i all ones where bit i of b is set.
inline __m128i scanBitsToBytes(uint32_t b)
{
    const __m128i sel = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i v = _mm_unpacklo_epi64(_mm_set1_epi8(char(b & 0xFF)), _mm_set1_epi8(char((b >> 8) & 0xFF)));
    return _mm_cmpeq_epi8(_mm_and_si128(v, sel), sel);
}

inline __m128i scanSelect(__m128i m, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

// A 16 x 16 byte block moved across its diagonal: four rounds of pairwise
// interleaves, each rotating the bits of (row, column) by one.
inline void scanTranspose16(const uint8_t* src, int64_t sstride, uint8_t* dst, int64_t dstride)
{
    __m128i x[16], y[16];
    for (int i = 0; i < 16; ++i)
        x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * sstride));
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) {
            y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
            y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
        }
        for (int i = 0; i < 16; ++i)
            x[i] = y[i];
    }
    for (int i = 0; i < 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * dstride), x[i]);
}
#endif

// The column rule down one column held contiguously (mid), beside its
// already finished left neighbour and its untouched right one; v holds the
// column's values. Rows 1..h-2, in order. With acts (from index 1, per
// block of sixteen rows from row 0: whether any value there is partly
// covered), blocks without such a value are passed over unread.
void scanColumnContiguous(const uint8_t* left, uint8_t* mid, const uint8_t* right, const uint8_t* v, int h,
                          const uint8_t* acts)
{
    int k = 1;
#if defined(__SSE2__)
    // Sixteen rows at a time. A pixel written by the rule is never 0 or
    // 255 afterwards, so it ends the vertical pair of the pixel below it;
    // apart from that every input is as the rows were before the block.
    const __m128i three = _mm_set1_epi8(3), top = _mm_set1_epi8(char(249)), low7 = _mm_set1_epi8(0x7F);
    for (; k + 16 <= h - 1; k += 16) {
        // Rows k..k+15 lie in blocks (k-1)/16 and the one after.
        if (acts && !(acts[(k - 1) / 16 + 1] | acts[(k - 1) / 16 + 2]))
            continue;
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
        const __m128i t = _mm_sub_epi8(V, three);
        const __m128i C = _mm_cmpeq_epi8(_mm_min_epu8(t, top), t);
        if (!_mm_movemask_epi8(C))
            continue;
        auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i K = at(mid + k);
        const __m128i Q = scanPairU8(at(left + k), at(right + k));
        const __m128i P = scanPairU8(at(mid + k - 1), at(mid + k + 1));
        const __m128i D = _mm_or_si128(scanPairU8(at(left + k - 1), at(left + k + 1)),
                                       scanPairU8(at(right + k - 1), at(right + k + 1)));
        const __m128i X = _mm_andnot_si128(Q, _mm_and_si128(C, D));
        const __m128i Y = _mm_and_si128(C, P);
        const uint32_t x = uint32_t(_mm_movemask_epi8(X)), y = uint32_t(_mm_movemask_epi8(Y));
        uint32_t ch = x | y;
        __m128i chv = _mm_or_si128(X, Y);
        if (y & (ch << 1)) {
            // Row 0 of the block already read its written neighbour.
            ch = 0;
            uint32_t prev = 0;
            for (int i = 0; i < 16; ++i) {
                const uint32_t b = ((x >> i) & 1u) | (((y >> i) & 1u) & (prev ^ 1u));
                ch |= b << i;
                prev = b;
            }
            chv = scanBitsToBytes(ch);
        }
        const __m128i mean = _mm_add_epi8(_mm_and_si128(K, V), _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(K, V), 1), low7));
        const __m128i out = scanSelect(chv, scanSelect(Q, mean, V), K);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + k), out);
    }
#endif
    for (; k <= h - 2; ++k) {
        const int val = v[k];
        if (val < 3 || val > 252)
            continue;
        int cls = scanIsPair(left[k], right[k]) | (scanIsPair(mid[k - 1], mid[k + 1]) << 1);
        const int diagonal = scanIsPair(left[k - 1], left[k + 1]) | scanIsPair(right[k - 1], right[k + 1]);
        cls |= (int(cls == 0) & diagonal) << 1;
        const int m = mid[k];
        mid[k] = uint8_t(cls == 2 ? val : (cls == 3 ? (m + val) >> 1 : m));
    }
}

// The row rule along one row, pixels 2..w-3 in order. Blocks where no
// pixel would change are passed over: a pixel changes only where the rule
// holds on the values before it, or where one of the two before it changed.
void scanRowPass(uint8_t* row, int w, bool simd)
{
    int c = 2;
#if defined(__SSE2__)
    if (simd) {
        const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(char(0xFF));
        bool carry = false;
        auto solid = [&](const uint8_t* p) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, ones));
        };
        for (; c + 16 <= w - 2; c += 16) {
            // Long runs wholly inside or outside pass four blocks at a time.
            while (!carry && c + 64 <= w - 2 &&
                   _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(solid(row + c), solid(row + c + 16)),
                                                   _mm_and_si128(solid(row + c + 32), solid(row + c + 48)))) == 0xFFFF)
                c += 64;
            if (c + 16 > w - 2)
                break;
            auto at = [row](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); };
            const __m128i E = at(c);
            const __m128i partial = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(E, zero), _mm_cmpeq_epi8(E, ones)), ones);
            // Most blocks lie wholly inside or outside.
            if (!carry && !_mm_movemask_epi8(partial))
                continue;
            const __m128i F = at(c - 1), G = at(c + 1), LL = at(c - 2), RR = at(c + 2);
            const __m128i fz = _mm_cmpeq_epi8(F, zero), gz = _mm_cmpeq_epi8(G, zero);
            const __m128i ff = _mm_cmpeq_epi8(F, ones), gf = _mm_cmpeq_epi8(G, ones);
            const __m128i c1 = _mm_and_si128(_mm_andnot_si128(gz, fz), _mm_and_si128(scanGtU8(E, G), scanGeU8(RR, G)));
            const __m128i c2 = _mm_and_si128(_mm_andnot_si128(fz, gz), _mm_and_si128(scanGtU8(E, F), scanGeU8(LL, F)));
            const __m128i c3 = _mm_and_si128(_mm_andnot_si128(gf, ff), _mm_and_si128(scanGtU8(G, E), scanGeU8(G, RR)));
            const __m128i c4 = _mm_and_si128(_mm_andnot_si128(ff, gf), _mm_and_si128(scanGtU8(F, E), scanGeU8(F, LL)));
            const __m128i any = _mm_and_si128(partial, _mm_or_si128(_mm_or_si128(c1, c2), _mm_or_si128(c3, c4)));
            if (!carry && !_mm_movemask_epi8(any))
                continue;
            const uint8_t before14 = row[c + 14], before15 = row[c + 15];
            for (int i = c; i < c + 16; ++i) {
                const int e = row[i];
                if (e != 0 && e != 255)
                    scanRowPixel(row, i);
            }
            carry = row[c + 14] != before14 || row[c + 15] != before15;
        }
    }
#else
    (void)simd;
#endif
    for (; c <= w - 3; ++c) {
        const int e = row[c];
        if (e != 0 && e != 255)
            scanRowPixel(row, c);
    }
}

// The column rule over columns held in groups: the first column is done in
// place (it reads the row before's end), the rest in bands of fourteen
// moved into contiguous columns with their two neighbours, worked down and
// moved back. The vertical scan fills the values of a band before it is
// worked; scanning does not read the mask.
struct ScanColumnBands {
    static constexpr int kBand = 14;
    std::vector<uint8_t> cols;  // kBand + 2 columns of h
    std::vector<uint8_t> values;  // kBand columns of h
    // Per block of sixteen rows, from index 1: whether a value of the band
    // there lets the column rule act.
    std::vector<uint8_t> acts;
    int first = 1;
    bool Init(int h)
    {
        try {
            cols.assign(size_t(kBand + 2) * size_t(h), 0);
            values.assign(size_t(kBand) * size_t(h), 0);
            acts.assign(size_t(h / 16) + 2, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    uint8_t* Values(int c, int h) { return values.data() + size_t(c - first) * size_t(h); }
    bool Full(int c) const { return c - first == kBand - 1; }
    // Works columns first..last of the w x h mask.
    void Flush(uint8_t* mask, int w, int h, int last)
    {
        const int n = last - first + 1, nl = n + 2;
        const int64_t W = w;
        uint8_t* t = cols.data();
        const int64_t c0 = first - 1;
        int k = 0;
#if defined(__SSE2__)
        // Only blocks where the rule acts change, and they read no further
        // than the blocks beside them: the rest are not moved. What the
        // work leaves in a block not moved in is never moved out.
        const int blocks = h / 16;
        uint8_t* act = acts.data();
        if (nl == 16) {
            for (int b = 0; b < blocks; ++b) {
                uint32_t any = 0;
                for (int j = 0; j < n; ++j)
                    any |= scanPartialBits16(values.data() + int64_t(j) * h + 16 * b, true, true);
                act[b + 1] = any != 0;
            }
            act[0] = 0;
            act[blocks + 1] = h % 16 != 0;
            for (; k + 16 <= h; k += 16) {
                const int b = k / 16;
                if (act[b] | act[b + 1] | act[b + 2])
                    scanTranspose16(mask + int64_t(k) * W + c0, W, t + k, h);
            }
            // The rows past the last block as the end of the last sixteen:
            // those of the block before come in again as they are.
            if (h >= 16 && k < h) {
                scanTranspose16(mask + int64_t(h - 16) * W + c0, W, t + (h - 16), h);
                k = h;
            }
        }
#endif
        for (; k < h; ++k)
            for (int j = 0; j < nl; ++j)
                t[int64_t(j) * h + k] = mask[int64_t(k) * W + c0 + j];
        // The acts were worked out for a band of the full width only.
#if defined(__SSE2__)
        const uint8_t* known = nl == 16 ? acts.data() : nullptr;
#else
        const uint8_t* known = nullptr;
#endif
        for (int j = 1; j <= n; ++j)
            scanColumnContiguous(t + int64_t(j - 1) * h, t + int64_t(j) * h, t + int64_t(j + 1) * h,
                                 values.data() + int64_t(j - 1) * h, h, known);
        // Moving all sixteen back is exact: the outer two are unchanged.
        k = 0;
#if defined(__SSE2__)
        if (nl == 16) {
            for (; k + 16 <= h; k += 16)
                if (act[k / 16 + 1])
                    scanTranspose16(t + k, h, mask + int64_t(k) * W + c0, W);
            // The rows of the block before that go out again are unchanged
            // or were moved out already.
            if (h >= 16 && k < h) {
                scanTranspose16(t + (h - 16), h, mask + int64_t(h - 16) * W + c0, W);
                k = h;
            }
        }
#endif
        for (; k < h; ++k)
            for (int j = 1; j <= n; ++j)
                mask[int64_t(k) * W + c0 + j] = t[int64_t(j) * h + k];
        first = last + 1;
    }
};

}  // namespace

void ComputeInvDeltas(const LineSeg* segs, InvDelta* inv, int count)
{
    for (int i = 0; i < count; ++i) {
        inv[i].idx = 1.0f / segs[i].dx;
        inv[i].idy = 1.0f / segs[i].dy;
    }
}

namespace {

// The scan line q quarters past origin; exact, as the tile lies within
// kScanExactReach of the origin the passes scan from.
inline float scanQuarterLine(int origin, int64_t q)
{
    return float(double(origin) + double(q) * 0.25);
}

// Quarter pixels are floats below 2^22, and so are the lines moved off an
// odd crossing count as they are moved near the origin.
constexpr int64_t kScanExactReach = int64_t(1) << 22;

// What the passes scan: the outline as given over a tile within
// kScanExactReach of the origin, else the outline moved to the tile's
// origin over the tile at (0, 0). Moving in double keeps every point that
// floats hold both before and after, so the mask is that of the same
// outline at the origin. False for tiles no frame holds exactly (wider or
// taller than kScanExactReach, or past the 32-bit pixel range) and when
// memory runs out.
struct ScanFrame {
    const LineSeg* segs = nullptr;
    ilTile tile;
    std::vector<LineSeg> moved;
    bool Make(const LineSeg* given, int count, const ilTile& t)
    {
        segs = given;
        tile = t;
        if (t.nx <= 0 || t.ny <= 0)
            return true;
        if (t.nx > kScanExactReach || t.ny > kScanExactReach)
            return false;
        const int64_t endX = int64_t(t.x) + t.nx, endY = int64_t(t.y) + t.ny;
        if (endX - 1 > std::numeric_limits<int32_t>::max() || endY - 1 > std::numeric_limits<int32_t>::max())
            return false;
        if (t.x >= -kScanExactReach && t.y >= -kScanExactReach && endX <= kScanExactReach && endY <= kScanExactReach)
            return true;
        tile.x = 0;
        tile.y = 0;
        if (!given || count <= 0)
            return true;
        try {
            moved.resize(size_t(count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const LineSeg& g = given[i];
            moved[size_t(i)] = LineSeg{float(double(g.x0) - double(t.x)), float(double(g.y0) - double(t.y)), g.dx, g.dy};
        }
        segs = moved.data();
        return true;
    }
};

// The horizontal pass; with clear, the rows it emits none for are set to 0,
// so that the mask need not start cleared.
bool horizontalPass(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask, bool clear)
{
    const int w = tile.nx, h = tile.ny;
    if (w <= 0 || h <= 0 || !mask)
        return true;
    ScanScratch s;
    std::vector<uint8_t> emitted;
    try {
        if (clear)
            emitted.assign(size_t(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!s.Init(w))
        return false;
    s.Prepare(segs, inv, count, true, float(tile.y), h);
    int counter = 0;
    const float from = float(tile.x);
    // Quarter rows counted in integers: far from the origin a float stepped
    // by a quarter stops advancing.
    for (int64_t q = 0; q < int64_t(h) * 4; ++q) {
        const float pos = scanQuarterLine(tile.y, q);
        const bool emit = counter == 4;
        if (!scanLine(segs, inv, count, true, pos, from, float(w - 1), emit, s))
            return false;
        if (++counter == 5) {
            const int r = int(q / 4) - 1;
            scanEmit(s, w, mask + int64_t(r) * w, false);
            if (clear)
                emitted[size_t(r)] = 1;
            counter = 1;
        }
    }
    if (clear)
        for (int r = 0; r < h; ++r)
            if (!emitted[size_t(r)])
                std::memset(mask + int64_t(r) * w, 0, size_t(w));
    return true;
}

}  // namespace

namespace {

bool verticalPass(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask)
{
    const int w = tile.nx, h = tile.ny;
    if (w <= 0 || h <= 0 || !mask)
        return true;
    ScanScratch s;
    if (!s.Init(h))
        return false;
    ScanColumnBands bands;
    const bool banded = s.simd && w >= 3 && h >= 3;
    if (banded && !bands.Init(h))
        return false;
    s.Prepare(segs, inv, count, false, float(tile.x), w);
    int counter = 0;
    const float from = float(tile.y);
    for (int64_t q = 0; q < int64_t(w) * 4; ++q) {
        const float pos = scanQuarterLine(tile.x, q);
        const bool emit = counter == 4;
        if (!scanLine(segs, inv, count, false, pos, from, float(h - 1), emit, s))
            return false;
        if (++counter == 5) {
            const int c = int(q / 4) - 1;
            counter = 1;
            if (banded && c > 0) {
                scanEmit(s, h, bands.Values(c, h), true);
                if (bands.Full(c) || c == w - 2)
                    bands.Flush(mask, w, h, c);
                continue;
            }
            uint8_t* __restrict col = s.column.data();
            scanEmit(s, h, col, true);
            // Only the partly covered values meet their neighbours.
            scanEachPartial(col, 1, h - 2, true, s.simd, [&](int k) {
                if (k == 1 && c == 0)
                    return;
                scanColumnPixel(mask, w, k, c, col[k]);
            });
        }
    }
    // Pixels wholly in or out are left as they are; a changed pixel is read
    // as a neighbour by the next two.
    for (int k = 0; k < h; ++k)
        scanRowPass(mask + int64_t(k) * w, w, s.simd);
    return true;
}

}  // namespace

bool HorizontalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask)
{
    ScanFrame frame;
    return frame.Make(segs, count, tile) && horizontalPass(frame.segs, inv, count, frame.tile, mask, false);
}

bool VerticalScan(const LineSeg* segs, const InvDelta* inv, int count, const ilTile& tile, uint8_t* mask)
{
    ScanFrame frame;
    return frame.Make(segs, count, tile) && verticalPass(frame.segs, inv, count, frame.tile, mask);
}

kr::TempReference<ilSmartImage> ScanLineFilling(const LineSeg* segs, int count, const ilTile& tile)
{
    if (count < 0)
        count = 0;
    const int64_t bytes = int64_t(tile.nx > 0 ? tile.nx : 0) * int64_t(tile.ny > 0 ? tile.ny : 0);
    if (bytes > kScanMaskMaxBytes || int64_t(size_t(bytes)) != bytes)
        return nullptr;
    ScanFrame frame;
    if (!frame.Make(segs, count, tile))
        return nullptr;
    std::unique_ptr<InvDelta[]> inv(new (std::nothrow) InvDelta[size_t(count) + 1]);
    if (!inv)
        return nullptr;
    if (segs)
        ComputeInvDeltas(segs, inv.get(), count);
    std::unique_ptr<uint8_t, decltype(&std::free)> mask(static_cast<uint8_t*>(std::malloc(size_t(bytes) + 1)),
                                                        &std::free);
    if (!mask)
        return nullptr;
    const uint8_t zero = 0;
    kr::TempReference<ilSmartImage> image = new (std::nothrow) ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    if (!image)
        return nullptr;
    if (bytes == 0)
        return image;
    if (!horizontalPass(frame.segs, inv.get(), count, frame.tile, mask.get(), true) ||
        !verticalPass(frame.segs, inv.get(), count, frame.tile, mask.get()))
        return nullptr;
    if (image->setSubTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, mask.get(), tile.x, tile.y, 0, tile.nx, tile.ny,
                            1, nullptr) != ilStatusOk)
        return nullptr;
    return image;
}
