// LZW filter compression and decompression throughput and ratio on
// text-like, image-like and random data, beside zlib at level 6 on the same
// inputs. The streams run over memory, so the figures are the codecs'.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Base/OS/IOStream.h"
#include "Base/Packet/LzwFilter.h"
#include "Base/Packet/Stream.h"
#include "Base/Utility/Error.h"

#if defined(KR_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace {

constexpr size_t kInputBytes = 2 << 20;

class MemoryStream : public krOS::IOStream {
public:
    std::string data;
    // Reading takes the bytes where they are, as zlib's side does: a copy
    // made each time would be timed as the decoder's.
    const std::string* source = &data;
    size_t pos = 0;
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override
    {
        const size_t n = size < source->size() - pos ? size : source->size() - pos;
        std::memcpy(buffer, source->data() + pos, n);
        pos += n;
        if (count)
            *count = n;
        return krUtil::Error();
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        data.append(static_cast<const char*>(buffer), size);
        if (count)
            *count = size;
        return krUtil::Error();
    }
};

std::string textLike()
{
    static const char* words[] = {"the ",    "curve ",  "surface ", "point ",   "of ",    "and ",    "control ",
                                  "knot ",   "vector ", "weight ",  "edge ",    "face ",  "mesh ",   "layer ",
                                  "draw\n",  "sketch ", "stroke ",  "brush ",   "colour ", "pencil\n", "1.25 ",
                                  "-0.5 ",   "shade ",  "line ",    "width ",   "opacity ", "group ",  "<path d=\""};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kInputBytes)
        s += words[rng() % (sizeof words / sizeof *words)];
    s.resize(kInputBytes);
    return s;
}

// RGBA pixels of smooth gradients and soft shapes with a little noise, like
// a scanned sketch.
std::string imageLike()
{
    const int side = 724;  // about 2 MB of RGBA
    std::mt19937 rng(2);
    std::string s;
    s.reserve(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x - 300.0, y - 280.0);
            const int shade = d < 150 ? 60 : 230 - (x + y) / 16;
            const int noise = static_cast<int>(rng() % 5) - 2;
            s += static_cast<char>(std::clamp(shade + noise, 0, 255));
            s += static_cast<char>(std::clamp(shade + noise + 10, 0, 255));
            s += static_cast<char>(std::clamp(shade - 20, 0, 255));
            s += static_cast<char>(255);
        }
    s.resize(std::min(s.size(), kInputBytes));
    return s;
}

std::string randomBytes()
{
    std::mt19937 rng(3);
    std::string s(kInputBytes, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

const std::string& input(int kind)
{
    static const std::string inputs[] = {textLike(), imageLike(), randomBytes()};
    return inputs[kind];
}

const char* kindName(int kind)
{
    static const char* names[] = {"text", "image", "random"};
    return names[kind];
}

std::string lzwCompress(const std::string& in)
{
    MemoryStream sink;
    // Room for the worst case up front, as zlib's side has its bound.
    sink.data.reserve(2 * in.size() + 64);
    ioBufferedStreamOutput out;
    out.openIOStream(&sink);
    out.compress(true);
    out.writeData(in.data(), static_cast<int>(in.size()));
    out.close();
    return sink.data;
}

std::string lzwDecompress(const std::string& in, size_t expected)
{
    MemoryStream source;
    source.source = &in;
    ioBufferedStreamInput stream;
    stream.openIOStream(&source);
    stream.compress(true);
    std::string out(expected, '\0');
    const int got = stream.readData(out.data(), static_cast<int>(expected));
    stream.close();
    out.resize(static_cast<size_t>(got > 0 ? got : 0));
    return out;
}

void setCounters(benchmark::State& state, size_t original, size_t compressed)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(original);
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}

void BM_LzwCompress(benchmark::State& state)
{
    const std::string& in = input(static_cast<int>(state.range(0)));
    size_t compressed = 0;
    for (auto _ : state) {
        const std::string out = lzwCompress(in);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, in.size(), compressed);
}

void BM_LzwDecompress(benchmark::State& state)
{
    const std::string& in = input(static_cast<int>(state.range(0)));
    const std::string packed = lzwCompress(in);
    // The round trip is checked apart from the timed runs, as on zlib's side.
    if (lzwDecompress(packed, in.size()) != in) {
        state.SkipWithError("LZW round trip differs");
        return;
    }
    for (auto _ : state) {
        const std::string out = lzwDecompress(packed, in.size());
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, in.size(), packed.size());
}

// The least work any decoder of this code stream must do, without the
// dictionary: every code taken from its group, the groups cut short where a
// width change or a clear code ends them, and the count of codes that sets
// the width kept. `mode` 0 stops there; 1 also writes the decoded bytes (one
// copy of them at memory speed), the stores no decoder can avoid; 2 adds to
// that one read per code of an eight-byte entry of a full-size table, the
// least a decoder must learn of each code's string; 3 reads the same word
// of 16-byte entries instead, the size of this decoder's; 4 adds to 3 the
// stored bytes copied from the source a buffer at a time, as a stream over
// the source's read() must take them (zlib's side reads them in place).
struct CodeWalk {
    int64_t codes = 0;
    uint64_t sum = 0;
    bool ended = false;
};

CodeWalk walkCodes(const std::string& packed, const uint64_t* table, uint32_t stride = 1)
{
    CodeWalk w;
    const auto* in = reinterpret_cast<const unsigned char*>(packed.data());
    const size_t size = packed.size();
    size_t at = 3;  // the signature
    int32_t width = 9;
    int32_t maxCode = 511;
    int32_t freeCode = ioBufferCompress::kFirstFree;
    bool clearPending = false;
    bool first = true;
    unsigned char group[24];
    while (at < size) {
        if (freeCode > maxCode) {
            ++width;
            maxCode = width >= 16 ? ioBufferCompress::kCodeLimit : (1 << width) - 1;
        }
        if (clearPending) {
            width = 9;
            maxCode = 511;
            clearPending = false;
        }
        const size_t got = std::min<size_t>(static_cast<size_t>(width), size - at);
        // Codes are read in place while four bytes past the group exist;
        // only the last groups are copied out (zeros beyond the data).
        const unsigned char* g = in + at;
        if (at + 24 > size) {
            std::memset(group, 0, sizeof group);
            std::memcpy(group, in + at, got);
            g = group;
        }
        at += got;
        const int32_t bits = 8 * static_cast<int32_t>(got) - (width - 1);
        const uint32_t mask = (1u << width) - 1u;
        // A whole group that neither changes the width nor holds a clear or
        // end code: its eight codes without a test between them.
        if (!first && got == static_cast<size_t>(width) &&
            (freeCode + 8 <= maxCode || freeCode >= ioBufferCompress::kCodeLimit)) {
            uint32_t c[8];
            bool special = false;
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t bit = i * width;
                uint64_t window;
                std::memcpy(&window, g + (bit >> 3), 8);
                c[i] = static_cast<uint32_t>(window >> (bit & 7)) & mask;
                special |= c[i] - 256u < 2u;
            }
            if (!special) {
                w.codes += 8;
                if (table)
                    w.sum += table[c[0] * stride] + table[c[1] * stride] + table[c[2] * stride] +
                             table[c[3] * stride] + table[c[4] * stride] + table[c[5] * stride] +
                             table[c[6] * stride] + table[c[7] * stride];
                else
                    w.sum += uint64_t(c[0]) + c[1] + c[2] + c[3] + c[4] + c[5] + c[6] + c[7];
                freeCode = std::min(freeCode + 8, ioBufferCompress::kCodeLimit);
                continue;
            }
        }
        for (int32_t bit = 0; bit < bits; bit += width) {
            uint32_t window;
            std::memcpy(&window, g + (bit >> 3), 4);
            const uint32_t code = (window >> (bit & 7)) & mask;
            ++w.codes;
            w.sum += table ? table[code * stride] : code;
            if (code == static_cast<uint32_t>(ioBufferCompress::kEndCode)) {
                w.ended = true;
                return w;
            }
            if (code == static_cast<uint32_t>(ioBufferCompress::kClearCode)) {
                clearPending = true;
                freeCode = ioBufferCompress::kEndCode;
                break;
            }
            if (first) {
                first = false;
                continue;
            }
            if (freeCode < ioBufferCompress::kCodeLimit && ++freeCode > maxCode)
                break;
        }
    }
    return w;
}

void BM_LzwDecodeFloor(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(1));
    const std::string& in = input(static_cast<int>(state.range(0)));
    const std::string packed = lzwCompress(in);
    std::string out(in.size(), '\0');
    const size_t words = mode == 2 ? 1 : mode >= 3 ? 2 : 0;
    std::vector<char> taken(ioBuffer::kDefaultCapacity);
    std::vector<uint64_t> table(words * ioBufferCompress::kCodeLimit);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = i * 0x9E3779B97F4A7C15ull;
    CodeWalk w;
    for (auto _ : state) {
        w = walkCodes(packed, table.empty() ? nullptr : table.data(), static_cast<uint32_t>(words));
        if (mode >= 1)
            std::memcpy(out.data(), in.data(), in.size());
        if (mode >= 4) {
            for (size_t at = 0; at < packed.size(); at += taken.size()) {
                std::memcpy(taken.data(), packed.data() + at, std::min(taken.size(), packed.size() - at));
                benchmark::DoNotOptimize(taken.data());
            }
        }
        benchmark::DoNotOptimize(w.sum);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (!w.ended)
        state.SkipWithError("no end code");
    state.counters["codes"] = static_cast<double>(w.codes);
    setCounters(state, in.size(), packed.size());
}

// The dictionary work of the encoder alone, one probe at a time: every byte
// looked up in the 69,001-slot table by its hash and probe step (the order of
// the probes decides which strings are found, so the codes written depend on
// it), entered where the probe ends, the ratio test at its checkpoints and
// the clears it makes; the codes are counted into bytes for the ratio test
// but neither packed nor written. The filter walks the same probes but for
// the absent strings of a full table, which its bit per key settles.
int64_t encodeDictionary(const std::string& in, std::vector<int32_t>& hash, std::vector<uint16_t>& codes)
{
    constexpr int32_t size = ioBufferCompress::kHashSize;
    std::fill(hash.begin(), hash.end(), -1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    int32_t prefix = bytes[0];
    int64_t bytesIn = 1, bytesOut = 0, checkpoint = 10000, bestRatio = 0;
    int32_t freeCode = ioBufferCompress::kFirstFree, width = 9, maxCode = 511, bits = 0;
    bool clearPending = false;
    const auto output = [&] {
        bits += width;
        if (bits >= 8 * width) {
            bytesOut += width;
            bits = 0;
        }
        if (freeCode > maxCode || clearPending) {
            if (bits > 0)
                bytesOut += width;
            bits = 0;
            if (clearPending) {
                width = 9;
                maxCode = 511;
                clearPending = false;
            } else {
                ++width;
                maxCode = width >= 16 ? ioBufferCompress::kCodeLimit : (1 << width) - 1;
            }
        }
    };
    for (size_t i = 1; i < in.size(); ++i) {
        const int32_t c = bytes[i];
        ++bytesIn;
        const int32_t key = (c << 16) + prefix;
        int32_t slot = (c << 8) ^ prefix;
        int32_t entry = hash[slot];
        if (entry == key) {
            prefix = codes[slot];
            continue;
        }
        if (entry >= 0) {
            const int32_t step = slot == 0 ? 1 : size - slot;
            do {
                slot -= step;
                if (slot < 0)
                    slot += size;
                entry = hash[slot];
            } while (entry != key && entry > 0);
            if (entry == key) {
                prefix = codes[slot];
                continue;
            }
        }
        output();
        prefix = c;
        if (freeCode < ioBufferCompress::kCodeLimit) {
            codes[slot] = static_cast<uint16_t>(freeCode++);
            hash[slot] = key;
        } else if (bytesIn >= checkpoint) {
            checkpoint = bytesIn + 10000;
            const int64_t ratio = bytesIn > 0x7FFFFF ? bytesIn / std::max<int64_t>(bytesOut >> 8, 1)
                                                     : (bytesIn << 8) / std::max<int64_t>(bytesOut, 1);
            if (ratio > bestRatio) {
                bestRatio = ratio;
            } else {
                bestRatio = 0;
                std::fill(hash.begin(), hash.end(), -1);
                freeCode = ioBufferCompress::kFirstFree;
                clearPending = true;
                output();
            }
        }
    }
    output();  // the last prefix
    output();  // the end code
    return bytesOut + (bits > 0 ? width : 0);
}

void BM_LzwEncodeProbes(benchmark::State& state)
{
    const std::string& in = input(static_cast<int>(state.range(0)));
    std::vector<int32_t> hash(ioBufferCompress::kHashSize);
    std::vector<uint16_t> codes(ioBufferCompress::kHashSize);
    int64_t bytesOut = 0;
    for (auto _ : state) {
        bytesOut = encodeDictionary(in, hash, codes);
        benchmark::DoNotOptimize(bytesOut);
    }
    // The same clears and codes as the encoder's, or the floor is not its.
    if (static_cast<size_t>(bytesOut) + 3 != lzwCompress(in).size())
        state.SkipWithError("dictionary steps differ from the encoder's");
    setCounters(state, in.size(), static_cast<size_t>(bytesOut) + 3);
}

#if defined(KR_HAVE_ZLIB)
std::string zlibCompress(const std::string& in)
{
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
              static_cast<uLong>(in.size()), 6);
    out.resize(n);
    return out;
}

void BM_ZlibCompress(benchmark::State& state)
{
    const std::string& in = input(static_cast<int>(state.range(0)));
    size_t compressed = 0;
    for (auto _ : state) {
        const std::string out = zlibCompress(in);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, in.size(), compressed);
}

void BM_ZlibDecompress(benchmark::State& state)
{
    const std::string& in = input(static_cast<int>(state.range(0)));
    const std::string packed = zlibCompress(in);
    const auto inflate = [&] {
        std::string out(in.size(), '\0');
        uLongf n = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size()));
        out.resize(n);
        return out;
    };
    if (inflate() != in) {
        state.SkipWithError("zlib round trip differs");
        return;
    }
    for (auto _ : state) {
        const std::string out = inflate();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, in.size(), packed.size());
}
#endif

// Pages as a drawing stores them, each its own section: 128 x 128 RGBA
// pages of dry strokes over a wash with soft edges.
constexpr size_t kPageBytes = size_t(16384) * 4;

bool pageThroughStream(const std::string& stored, unsigned char* out)
{
    MemoryStream source;
    source.source = &stored;
    ioBufferedStreamInput in;
    in.openIOStream(&source);
    in.compress(true);
    const int got = in.readData(reinterpret_cast<char*>(out), static_cast<int>(kPageBytes));
    char extra = 0;
    const int more = got == static_cast<int>(kPageBytes) ? in.readData(&extra, 1) : 0;
    in.close();
    return got == static_cast<int>(kPageBytes) && more == 0;
}

std::vector<std::string> makeStoredPages()
{
    std::vector<std::string> pages;
    std::vector<unsigned char> pixels(kPageBytes);
    std::mt19937 rng(9);
    for (int page = 0; page < 64; ++page) {
        const int tilt = page % 7 - 3, width = 10 + page % 23, hue = page * 37 % 200;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                unsigned char* px = pixels.data() + 4 * (size_t(y) * 128 + x);
                const bool stroke = std::abs(y - 64 - tilt * (x - 64) / 4) < width && rng() % 6 != 0;
                const int wash = 230 - (x + y + page) / 12;
                px[0] = static_cast<unsigned char>(stroke ? hue + int(rng() % 7) : wash);
                px[1] = static_cast<unsigned char>(stroke ? 40 + int(rng() % 5) : wash - 4);
                px[2] = static_cast<unsigned char>(stroke ? 255 - hue : wash - 9);
                px[3] = static_cast<unsigned char>(page % 4 == 0 && x > 100 ? 0 : stroke ? 180 + int(rng() % 76) : 255);
            }
        pages.push_back(lzwCompress(std::string(pixels.begin(), pixels.end())));
    }
    return pages;
}

// Pages expanded one by one, each through a reading filter over its own
// bytes, as a drawing's open expands them.
void BM_LzwPageExpand(benchmark::State& state)
{
    static const std::vector<std::string> pages = makeStoredPages();
    if (pages.empty()) {
        state.SkipWithError("no pages");
        return;
    }
    std::vector<unsigned char> out(kPageBytes);
    size_t stored = 0;
    for (const std::string& p : pages) {
        stored += p.size();
        if (!pageThroughStream(p, out.data())) {
            state.SkipWithError("a page does not expand to one page");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& p : pages) {
            const bool ok = pageThroughStream(p, out.data());
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored));
    state.counters["pixel_bytes"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(pages.size() * kPageBytes),
        benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(pages.size());
}

}  // namespace

BENCHMARK(BM_LzwCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwEncodeProbes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwPageExpand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecodeFloor)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);
#if defined(KR_HAVE_ZLIB)
BENCHMARK(BM_ZlibCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif
