// Helpers of the filter tests: bytes written through a chain of filters and
// read back through one.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Base/Packet/Stream.h"
#include "PacketTestUtil.h"

namespace packettest {

enum Filter { kLzw, kChecksum, kEncrypt };

inline void push(ioBufferedStream& s, Filter f)
{
    if (f == kLzw)
        s.compress(true);
    else if (f == kChecksum)
        s.checksum(true);
    else
        s.encrypt(true);
}

// Writes `data` through the filters (pushed in order) and closes the file.
inline ioStreamStatus writeThrough(const std::string& path, const std::string& data, std::initializer_list<Filter> filters)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(path));
    for (Filter f : filters)
        push(out, f);
    out.writeData(data.data(), static_cast<int>(data.size()));
    out.close();
    return out.getStatus();
}

struct ReadResult {
    std::string data;
    ioStreamStatus status;
};

// Reads everything the filters deliver, in pieces of the sizes given in
// turn, until a read comes up short; `progress` is told the top filter's
// total.
inline ReadResult readThrough(const std::string& path, std::initializer_list<Filter> filters,
                              const std::vector<int>& pieces, void (*progress)(int) = nullptr)
{
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    for (Filter f : filters)
        push(in, f);
    if (progress)
        in.associateProgressFunction(progress);
    ReadResult r;
    std::string buf;
    for (size_t i = 0;; ++i) {
        const int piece = pieces[i % pieces.size()];
        buf.resize(static_cast<size_t>(piece));
        const int got = in.readData(buf.data(), piece);
        r.data.append(buf.data(), static_cast<size_t>(got > 0 ? got : 0));
        if (got < piece)
            break;
    }
    r.status = in.getStatus();
    in.close();
    return r;
}

// The same in pieces of `piece` bytes.
inline ReadResult readThrough(const std::string& path, std::initializer_list<Filter> filters, int piece = 1000)
{
    return readThrough(path, filters, std::vector<int>{piece});
}

inline std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Words from a small vocabulary with spaces and line breaks.
inline std::string textLike(size_t n, uint32_t seed)
{
    static const char* words[] = {"the ",   "curve ",  "surface ", "point ", "of ",     "and ",    "control ",
                                  "knot ",  "vector ", "weight ",  "edge ",  "face ",   "mesh ",   "layer ",
                                  "draw\n", "sketch ", "stroke ",  "brush ", "colour ", "pencil\n"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n)
        s += words[rng() % (sizeof words / sizeof *words)];
    s.resize(n);
    return s;
}

}  // namespace packettest
