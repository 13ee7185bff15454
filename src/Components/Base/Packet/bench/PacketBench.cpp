// Packet files against plain stdio, at 1, 10 and 100 MB.
//
// The project's side writes and reads binary packet files the way a client
// does: a packet per 100 mixed values written and read one call per value
// ("mixed"), or a packet per array of 1024 doubles moved in one call
// ("arrays"). The reader stores each value where a client would keep it;
// summing them, which the earlier benchmark counted as reading, is measured
// apart (BM_SumValues) over the same values in memory.
//
// The peer is stdio at its best: one fwrite or fread of the whole byte count
// of the packet file from a buffer allocated once. Both sides go through the
// page cache of the same temporary folder; wall-clock time (UseRealTime)
// decides the throughput, CPU time is reported beside it. Every file is
// removed when its benchmark ends, and the folder when the program ends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/String.h"

namespace {

constexpr int kPerPacket = 100;        // mixed values per packet, 20 of each kind
constexpr int kArrayLength = 1024;     // doubles per array packet
constexpr int64_t kMixedPacketBytes = 12 + 20 * (4 + 8 + 4 + 2 + 8);
constexpr int64_t kArrayPacketBytes = 12 + 8 * kArrayLength;

class TempFolder {
public:
    TempFolder()
    {
        std::string t = (std::filesystem::temp_directory_path() / "krpacketbenchXXXXXX").string();
        if (::mkdtemp(t.data()))
            m_path = t;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

const TempFolder& folder()
{
    static TempFolder f;  // removed with everything in it at exit
    return f;
}

// Removes a file when the benchmark that made it ends.
struct Scratch {
    explicit Scratch(const std::string& name) : path(folder().file(name)) {}
    ~Scratch() { std::remove(path.c_str()); }
    std::string path;
};

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

enum Layout { Mixed, Arrays };

int64_t packetsFor(Layout layout, int megabytes)
{
    return (int64_t(megabytes) << 20) / (layout == Mixed ? kMixedPacketBytes : kArrayPacketBytes);
}

// What a reader keeps: one array per kind, reused across iterations.
struct Values {
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<float> floats;
    std::vector<short> shorts;
    std::vector<int64_t> longs;
    std::vector<double> arrays;
    size_t next = 0;

    void reserve(Layout layout, int64_t packets)
    {
        const size_t n = static_cast<size_t>(packets) * (layout == Mixed ? kPerPacket / 5 : 0);
        ints.resize(n);
        doubles.resize(n);
        floats.resize(n);
        shorts.resize(n);
        longs.resize(n);
        arrays.resize(layout == Arrays ? static_cast<size_t>(packets) * kArrayLength : 0);
    }
};

class MixedType : public ioPacketType {
public:
    MixedType() : ioPacketType("mixed") {}
    void read(ioClientReadContext& client) override
    {
        ioReadContext& r = client.readContext;
        size_t k = values->next;
        if (k + kPerPacket / 5 > values->ints.size())
            return;
        // Where the values go, held in locals as the floor holds them: the
        // client's own stores then cost what the floor's do.
        int* const ints = values->ints.data();
        double* const doubles = values->doubles.data();
        float* const floats = values->floats.data();
        short* const shorts = values->shorts.data();
        int64_t* const longs = values->longs.data();
        for (int i = 0; i < kPerPacket; i += 5, ++k) {
            ints[k] = r.readInt();
            doubles[k] = r.readDouble();
            floats[k] = r.readFloat();
            shorts[k] = r.readShort();
            longs[k] = r.readInt64();
        }
        values->next = k;
    }
    Values* values = nullptr;
};

class ArrayType : public ioPacketType {
public:
    ArrayType() : ioPacketType("doubles") {}
    void read(ioClientReadContext& client) override
    {
        if (values->next + kArrayLength > values->arrays.size())
            return;
        client.readContext.readDoubleArray(values->arrays.data() + values->next, kArrayLength);
        values->next += kArrayLength;
    }
    Values* values = nullptr;
};

class Registry : public ioPacketRegistry {
public:
    explicit Registry(bool fromFile) : ioPacketRegistry(fromFile) {}
    void registerAllTypes() override
    {
        supportedType(mixed = new MixedType);
        supportedType(arrays = new ArrayType);
    }
    MixedType* mixed = nullptr;
    ArrayType* arrays = nullptr;
};

const std::vector<double>& arraySource()
{
    static const std::vector<double> v = [] {
        std::vector<double> a(kArrayLength);
        for (int i = 0; i < kArrayLength; ++i)
            a[static_cast<size_t>(i)] = i * 0.25 - 100.0;
        return a;
    }();
    return v;
}

int64_t writePacketFile(const std::string& path, Layout layout, int64_t packets, ioWriteMethod mode = ioWriteBinary)
{
    Registry reg(false);
    ioBufferedStreamOutput out;
    out.openFile(wide(path));
    ioWriteContext* w = ioWriteContextAlloc(out, mode, &reg);
    w->startFile();
    const std::vector<double>& source = arraySource();
    for (int64_t p = 0; p < packets; ++p) {
        if (layout == Arrays) {
            w->startPacket(reg.arrays, nullptr);
            w->writeDoubleArray(source.data(), kArrayLength);
            w->endPacket();
            continue;
        }
        w->startPacket(reg.mixed, nullptr);
        for (int i = 0; i < kPerPacket; i += 5) {
            const int k = static_cast<int>(p) * kPerPacket + i;
            w->writeInt(k);
            w->writeDouble(k * 0.001);
            w->writeFloat(static_cast<float>(k) * 0.5f);
            w->writeShort(static_cast<short>(k));
            w->writeInt64(static_cast<int64_t>(k) * 1000003);
        }
        w->endPacket();
    }
    w->endFile();
    const bool ok = w->getStatus() == ioStatusGood;
    delete w;
    out.close();
    return ok ? static_cast<int64_t>(std::filesystem::file_size(path)) : -1;
}

bool readPacketFile(const std::string& path, Values& values)
{
    Registry reg(true);
    reg.init();
    reg.mixed->values = &values;
    reg.arrays->values = &values;
    values.next = 0;
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    ioReadContext* r = ioReadContextAlloc(in, &reg);
    bool ok = false;
    if (r) {
        ioClientReadContext client(*r);
        ok = r->readFile(client) == ioStatusGood;
        delete r;
    }
    in.close();
    return ok;
}

// The byte count of each packet file, for the peer to move the same amount.
int64_t packetFileBytes(Layout layout, int megabytes)
{
    static std::map<std::pair<int, int>, int64_t> sizes;
    auto key = std::make_pair(static_cast<int>(layout), megabytes);
    auto it = sizes.find(key);
    if (it != sizes.end())
        return it->second;
    Scratch s("size");
    return sizes[key] = writePacketFile(s.path, layout, packetsFor(layout, megabytes));
}

void BM_PacketWrite(benchmark::State& state, Layout layout)
{
    const int mb = static_cast<int>(state.range(0));
    Scratch file(layout == Mixed ? "write-mixed" : "write-arrays");
    int64_t bytes = 0;
    for (auto _ : state)
        bytes = writePacketFile(file.path, layout, packetsFor(layout, mb));
    if (bytes < 0)
        state.SkipWithError("write failed");
    state.SetBytesProcessed(bytes * state.iterations());
}

void BM_PacketRead(benchmark::State& state, Layout layout)
{
    const int mb = static_cast<int>(state.range(0));
    Scratch file(layout == Mixed ? "read-mixed" : "read-arrays");
    const int64_t packets = packetsFor(layout, mb);
    const int64_t bytes = writePacketFile(file.path, layout, packets);
    Values values;
    values.reserve(layout, packets);
    for (auto _ : state) {
        if (!readPacketFile(file.path, values))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(values.next);
    }
    state.SetBytesProcessed(bytes * state.iterations());
}

// The ASCII form, for scale; it is not meant to compete with stdio.
void BM_PacketWriteAscii(benchmark::State& state)
{
    Scratch file("write-ascii");
    int64_t bytes = 0;
    for (auto _ : state)
        bytes = writePacketFile(file.path, Mixed, packetsFor(Mixed, static_cast<int>(state.range(0))), ioWriteAscii);
    state.SetBytesProcessed(bytes * state.iterations());
}

void BM_PacketReadAscii(benchmark::State& state)
{
    Scratch file("read-ascii");
    const int64_t packets = packetsFor(Mixed, static_cast<int>(state.range(0)));
    const int64_t bytes = writePacketFile(file.path, Mixed, packets, ioWriteAscii);
    Values values;
    values.reserve(Mixed, packets);
    for (auto _ : state) {
        if (!readPacketFile(file.path, values))
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(bytes * state.iterations());
}

// Peer: one fwrite of as many bytes as the mixed packet file has.
void BM_StdioWrite(benchmark::State& state)
{
    const int64_t bytes = packetFileBytes(Mixed, static_cast<int>(state.range(0)));
    Scratch file("stdio-write");
    std::vector<char> data(static_cast<size_t>(bytes), 'x');
    for (auto _ : state) {
        FILE* f = std::fopen(file.path.c_str(), "wb");
        if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size())
            state.SkipWithError("fwrite failed");
        if (f)
            std::fclose(f);
    }
    state.SetBytesProcessed(bytes * state.iterations());
}

// Peer: one fread of the whole mixed packet file.
void BM_StdioRead(benchmark::State& state)
{
    Scratch file("stdio-read");
    const int64_t bytes = writePacketFile(file.path, Mixed, packetsFor(Mixed, static_cast<int>(state.range(0))));
    std::vector<char> data(static_cast<size_t>(bytes));
    for (auto _ : state) {
        FILE* f = std::fopen(file.path.c_str(), "rb");
        if (!f || std::fread(data.data(), 1, data.size(), f) != data.size())
            state.SkipWithError("fread failed");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(bytes * state.iterations());
}

// The least work any reader handing out one value per call must do on the
// mixed file: the bytes moved from the page cache (one fread), then for each
// packet its head, and for each value a check that it lies inside the packet,
// its copy to where the client keeps it and the position advanced. The
// position lives in memory, as it must for a reader called once per value:
// the client's stores between calls may reach it (the build does not assume
// strict aliasing), so nothing keeps it in a register across values.
struct FloorCursor {
    const char* at;
    const char* end;
};

bool floorTake(FloorCursor& c, int32_t n, const char*& p)
{
    if (c.end - c.at < n)
        return false;
    p = c.at;
    c.at += n;
    return true;
}

template <class T>
T floorValue(FloorCursor& c)
{
    const char* p;
    return floorTake(c, sizeof(T), p) ? ioLoadPacketValue<T>(p, false) : T();
}

// Offset of the first mixed packet head: two heads in a row with its length.
size_t firstMixedPacket(const std::vector<char>& bytes)
{
    const int32_t body = static_cast<int32_t>(kMixedPacketBytes - 12);
    for (size_t p = 0; p + 2 * kMixedPacketBytes <= bytes.size(); ++p) {
        if (ioLoadPacketValue<int32_t>(bytes.data() + p + 8, false) == body &&
            ioLoadPacketValue<int32_t>(bytes.data() + p + kMixedPacketBytes + 8, false) == body)
            return p;
    }
    return bytes.size();
}

// Walks `packets` mixed packets from `first`; false when one does not fit.
bool floorRead(const std::vector<char>& bytes, size_t first, int64_t packets, FloorCursor& c, Values& v)
{
    c.at = bytes.data() + first;
    c.end = bytes.data() + bytes.size();
    const char* fileEnd = c.end;
    size_t k = 0;
    for (int64_t p = 0; p < packets; ++p) {
        c.end = fileEnd;
        const char* head;
        if (!floorTake(c, 12, head))
            return false;
        const int32_t length = ioLoadPacketValue<int32_t>(head + 8, false);
        if (length < 0 || fileEnd - c.at < length)
            return false;
        c.end = c.at + length;
        for (int i = 0; i < kPerPacket; i += 5, ++k) {
            v.ints[k] = floorValue<int>(c);
            v.doubles[k] = floorValue<double>(c);
            v.floats[k] = floorValue<float>(c);
            v.shorts[k] = floorValue<short>(c);
            v.longs[k] = floorValue<int64_t>(c);
        }
        c.at = c.end;
    }
    return true;
}

// mode 0: the per-value steps only, over the file's bytes in memory;
// mode 1: one fread of the file and then those steps.
void BM_ReadFloor(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    Scratch file("read-floor");
    const int64_t packets = packetsFor(Mixed, static_cast<int>(state.range(1)));
    const int64_t bytes = writePacketFile(file.path, Mixed, packets);
    std::vector<char> data(static_cast<size_t>(bytes > 0 ? bytes : 0));
    FILE* f = std::fopen(file.path.c_str(), "rb");
    const bool loaded = f && std::fread(data.data(), 1, data.size(), f) == data.size();
    if (f)
        std::fclose(f);
    const size_t first = firstMixedPacket(data);
    Values values;
    values.reserve(Mixed, packets);
    // On the heap and escaped, like a reader's own state.
    auto* cursor = new FloorCursor{};
    benchmark::DoNotOptimize(cursor);
    if (!loaded || first == data.size())
        state.SkipWithError("no mixed packets");
    for (auto _ : state) {
        if (mode == 1) {
            FILE* g = std::fopen(file.path.c_str(), "rb");
            if (!g || std::fread(data.data(), 1, data.size(), g) != data.size())
                state.SkipWithError("fread failed");
            if (g)
                std::fclose(g);
        }
        if (!floorRead(data, first, packets, *cursor, values))
            state.SkipWithError("packet does not fit");
        benchmark::DoNotOptimize(values.ints.data());
        benchmark::ClobberMemory();
    }
    delete cursor;
    state.SetBytesProcessed(bytes * state.iterations());
}

// The work the earlier read benchmark did on top of reading: summing every
// value of the mixed file, here from memory.
void BM_SumValues(benchmark::State& state)
{
    const int64_t packets = packetsFor(Mixed, static_cast<int>(state.range(0)));
    Values v;
    v.reserve(Mixed, packets);
    for (size_t k = 0; k < v.ints.size(); ++k) {
        v.ints[k] = static_cast<int>(k);
        v.doubles[k] = static_cast<double>(k) * 0.001;
        v.floats[k] = static_cast<float>(k) * 0.5f;
        v.shorts[k] = static_cast<short>(k);
        v.longs[k] = static_cast<int64_t>(k) * 1000003;
    }
    for (auto _ : state) {
        double sum = 0;
        for (size_t k = 0; k < v.ints.size(); ++k) {
            sum += v.ints[k];
            sum += v.doubles[k];
            sum += v.floats[k];
            sum += v.shorts[k];
            sum += static_cast<double>(v.longs[k]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(v.ints.size()) * 5 * state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_PacketWrite, mixed, Mixed)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacketWrite, arrays, Arrays)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioWrite)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacketRead, mixed, Mixed)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacketRead, arrays, Arrays)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloor)->ArgsProduct({{0, 1}, {1, 10, 100}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumValues)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketWriteAscii)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketReadAscii)->Arg(1)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);
