#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/LzwFilter.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "FilterTestUtil.h"

using namespace packettest;

namespace {

struct LzwFixture : ::testing::Test {
    TempDir dir;
    std::string file = dir.file("z");
};

const std::string kSignature = "\x1F\x9D\x90";

// Packs codes of one width, least significant bit first, into groups of
// `width` bytes (the last group in full).
std::string packCodes(const std::vector<int>& codes, int width)
{
    std::string out;
    std::vector<unsigned char> group(static_cast<size_t>(width), 0);
    int bit = 0;
    for (int code : codes) {
        for (int b = 0; b < width; ++b, ++bit)
            if (code & (1 << b))
                group[static_cast<size_t>(bit / 8)] |= static_cast<unsigned char>(1u << (bit % 8));
        if (bit == 8 * width) {
            out.append(group.begin(), group.end());
            group.assign(group.size(), 0);
            bit = 0;
        }
    }
    if (bit > 0)
        out.append(group.begin(), group.end());
    return out;
}

// Walks the code stream after the signature by the width rules alone and
// reports how it ends; an independent check of the layout the encoder writes.
struct Walk {
    bool endCode = false;
    size_t consumed = 0;  // bytes up to and including the end code's group
    int clears = 0;
    int maxWidth = 9;
};

Walk walkCodes(const std::string& s)
{
    Walk w;
    int width = 9, maxCode = 511, freeCode = 258;
    bool clearPending = false, first = true;
    int bitOffset = 0, bitsAvailable = 0;
    unsigned char group[16] = {};
    size_t pos = 0;
    for (;;) {
        if (clearPending || bitOffset >= bitsAvailable || freeCode > maxCode) {
            if (freeCode > maxCode) {
                ++width;
                maxCode = width >= 16 ? 65536 : (1 << width) - 1;
            }
            if (clearPending) {
                width = 9;
                maxCode = 511;
                clearPending = false;
            }
            if (width > w.maxWidth)
                w.maxWidth = width;
            const size_t got = std::min(static_cast<size_t>(width), s.size() - pos);
            if (got == 0)
                return w;
            std::fill(group, group + 16, 0);
            std::copy(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(pos + got), group);
            pos += got;
            bitOffset = 0;
            bitsAvailable = static_cast<int>(8 * got) - (width - 1);
        }
        int code = 0;
        for (int b = 0; b < width; ++b, ++bitOffset)
            if (group[bitOffset / 8] & (1 << (bitOffset % 8)))
                code |= 1 << b;
        if (code == 256) {
            ++w.clears;
            freeCode = 257;
            clearPending = true;
            continue;
        }
        if (code == 257) {
            w.endCode = true;
            w.consumed = pos;
            return w;
        }
        if (first) {
            first = false;
            continue;
        }
        if (freeCode < 65536)
            ++freeCode;
    }
}

// The encoder written plainly, one probe and one bit at a time: the hash
// table of 69,001 slots with its probe step, the ratio test and the clears.
// The probe order decides which strings are found, so the filter's faster
// paths must give these bytes exactly.
std::string referenceEncode(const std::string& in)
{
    const int size = 69001;
    std::vector<int> hash(static_cast<size_t>(size), -1);
    std::vector<int> codes(static_cast<size_t>(size), 0);
    std::string out = kSignature;
    std::vector<unsigned char> group(16, 0);
    int width = 9, maxCode = 511, freeCode = 258, bit = 0;
    bool clearPending = false;
    long long bytesIn = 0, bytesOut = 0, checkpoint = 10000, best = 0;
    const auto writeGroup = [&] {
        out.append(group.begin(), group.begin() + width);
        bytesOut += width;
        bit = 0;
        std::fill(group.begin(), group.end(), 0);
    };
    const auto output = [&](int code) {
        for (int b = 0; b < width; ++b, ++bit)
            if (code & (1 << b))
                group[static_cast<size_t>(bit / 8)] |= static_cast<unsigned char>(1u << (bit % 8));
        if (bit >= 8 * width)
            writeGroup();
        if (freeCode > maxCode || clearPending) {
            if (bit > 0)
                writeGroup();
            if (clearPending) {
                width = 9;
                maxCode = 511;
                clearPending = false;
            } else {
                ++width;
                maxCode = width >= 16 ? 65536 : (1 << width) - 1;
            }
        }
    };
    if (in.empty()) {
        output(257);
        if (bit > 0)
            writeGroup();
        return out;
    }
    int prefix = static_cast<unsigned char>(in[0]);
    bytesIn = 1;
    for (size_t i = 1; i < in.size(); ++i) {
        const int c = static_cast<unsigned char>(in[i]);
        ++bytesIn;
        const int key = (c << 16) + prefix;
        int slot = (c << 8) ^ prefix;
        bool found = hash[static_cast<size_t>(slot)] == key;
        if (!found && hash[static_cast<size_t>(slot)] >= 0) {
            const int step = slot == 0 ? 1 : size - slot;
            for (;;) {
                slot -= step;
                if (slot < 0)
                    slot += size;
                if (hash[static_cast<size_t>(slot)] == key) {
                    found = true;
                    break;
                }
                if (hash[static_cast<size_t>(slot)] <= 0)
                    break;
            }
        }
        if (found) {
            prefix = codes[static_cast<size_t>(slot)];
            continue;
        }
        output(prefix);
        prefix = c;
        if (freeCode < 65536) {
            codes[static_cast<size_t>(slot)] = freeCode++;
            hash[static_cast<size_t>(slot)] = key;
        } else if (bytesIn >= checkpoint) {
            checkpoint = bytesIn + 10000;
            long long ratio;
            if (bytesIn > 0x7FFFFF)
                ratio = (bytesOut >> 8) == 0 ? 2147483647 : bytesIn / (bytesOut >> 8);
            else
                ratio = bytesOut == 0 ? 2147483647 : (bytesIn << 8) / bytesOut;
            if (ratio > best) {
                best = ratio;
            } else {
                best = 0;
                std::fill(hash.begin(), hash.end(), -1);
                freeCode = 258;
                clearPending = true;
                output(256);
            }
        }
    }
    output(prefix);
    output(257);
    if (bit > 0)
        writeGroup();
    return out;
}

}  // namespace

TEST_F(LzwFixture, ThreeBytesGiveOneGroupOfFourCodes)
{
    ASSERT_EQ(writeThrough(file, "abc", {kLzw}), ioStreamGood);
    const std::string expected = kSignature + std::string("\x61\xC4\x8C\x09\x08\x00\x00\x00\x00", 9);
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_EQ(readBytes(file), kSignature + packCodes({97, 98, 99, 257}, 9));
    const ReadResult r = readThrough(file, {kLzw});
    EXPECT_EQ(r.data, "abc");
    EXPECT_EQ(r.status, ioStreamEndOfCompressed);
}

TEST_F(LzwFixture, RoundTrips)
{
    // Long enough to run through widths 9 to 16 without filling the table.
    const std::string everyWidth = randomBytes(100000, 3);
    const struct Case {
        const char* what;
        std::string data;
        int piece;
    } cases[] = {
        {"empty", "", 100},
        {"one byte", "x", 100},
        {"two equal bytes", "xx", 1},
        {"kwkwk string", "abababababababa", 3},
        {"long run", std::string(3000000, 'q'), 65536},
        {"text", textLike(200000, 1), 777},
        {"binary", randomBytes(5000, 2), 4096},
        {"every width", everyWidth, 5000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(writeThrough(file, c.data, {kLzw}), ioStreamGood) << c.what;
        const std::string stored = readBytes(file);
        ASSERT_EQ(stored.compare(0, 3, kSignature), 0) << c.what;
        const Walk w = walkCodes(stored.substr(3));
        EXPECT_TRUE(w.endCode) << c.what;
        EXPECT_EQ(w.consumed, stored.size() - 3) << c.what << ": the last group is written in full";
        const ReadResult r = readThrough(file, {kLzw}, c.piece);
        EXPECT_EQ(r.status, ioStreamEndOfCompressed) << c.what;
        EXPECT_TRUE(r.data == c.data) << c.what << ": " << r.data.size() << " of " << c.data.size() << " bytes";
    }
    // Compression actually happens.
    writeThrough(file, std::string(3000000, 'q'), {kLzw});
    EXPECT_LT(readBytes(file).size(), 20000u);
    writeThrough(file, everyWidth, {kLzw});
    EXPECT_EQ(walkCodes(readBytes(file).substr(3)).maxWidth, 16);
}

TEST_F(LzwFixture, SectionsEndingAroundAWidthChangeRoundTrip)
{
    // The first change comes after about 254 codes; end the data at every
    // phase around it.
    const std::string data = randomBytes(800, 4);
    for (size_t n = 200; n <= data.size(); n += 3) {
        writeThrough(file, data.substr(0, n), {kLzw});
        const ReadResult r = readThrough(file, {kLzw});
        ASSERT_EQ(r.status, ioStreamEndOfCompressed) << n;
        ASSERT_TRUE(r.data == data.substr(0, n)) << n;
    }
}

TEST_F(LzwFixture, RandomDataMakesTheEncoderClearTheTable)
{
    const std::string data = randomBytes(400000, 7);
    ASSERT_EQ(writeThrough(file, data, {kLzw}), ioStreamGood);
    const Walk w = walkCodes(readBytes(file).substr(3));
    EXPECT_TRUE(w.endCode);
    EXPECT_GT(w.clears, 0);
    const ReadResult r = readThrough(file, {kLzw}, 4096);
    EXPECT_EQ(r.status, ioStreamEndOfCompressed);
    EXPECT_TRUE(r.data == data);
}

TEST_F(LzwFixture, OtherDataMayFollowACompressedSection)
{
    {
        ioBufferedStreamOutput out;
        out.openFile(wide(file));
        out.writeString("HEAD");
        out.compress(true);
        out.writeString("compressed part, compressed part");
        out.compress(false);
        out.writeString("TAIL");
        out.close();
        ASSERT_TRUE(out.good());
    }
    ioBufferedStreamInput in;
    in.openFile(wide(file));
    char buf[100];
    ASSERT_EQ(in.readData(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "HEAD");
    in.compress(true);
    const int got = in.readData(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got)), "compressed part, compressed part");
    EXPECT_EQ(in.getStatus(), ioStreamEndOfCompressed);
    in.compress(false);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.readData(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "TAIL");
    in.close();
}

TEST_F(LzwFixture, DamagedInputFailsWithoutReadingOutsideTheTables)
{
    // Enough whole groups that the bad code lies in one read straight from
    // the file's buffer, amid codes that are all fine.
    std::vector<int> longer;
    std::string longerText;
    for (int i = 0; i < 100; ++i) {
        longer.push_back('a' + i % 26);
        if (i < 44)
            longerText += static_cast<char>('a' + i % 26);
    }
    longer[44] = 400;  // the next free code is 258 + 43 there
    longer.push_back(257);
    const struct Case {
        const char* what;
        std::string bytes;
        std::string delivered;
    } cases[] = {
        {"signature only", kSignature, ""},
        {"code beyond the next free code inside a long stream", kSignature + packCodes(longer, 9), longerText},
        {"wrong signature", "\x1F\x9D\x10" + packCodes({97, 257}, 9), ""},
        {"empty file", "", ""},
        {"no end code", kSignature + packCodes({104, 105}, 9).substr(0, 3), "hi"},
        {"code beyond the next free code", kSignature + packCodes({97, 300, 98, 257}, 9), "a"},
        {"first code is a string", kSignature + packCodes({300, 257}, 9), ""},
        {"clear then beyond", kSignature + packCodes({97, 256}, 9) + packCodes({260, 257}, 9), "a"},
    };
    // Small reads go through the filter's buffer, large ones straight into
    // the caller's bytes.
    for (const int piece : {1000, 1 << 16}) {
        for (const Case& c : cases) {
            writeBytes(file, c.bytes);
            const ReadResult r = readThrough(file, {kLzw}, piece);
            EXPECT_EQ(r.status, ioStreamFailure) << c.what << ", pieces of " << piece;
            EXPECT_EQ(r.data, c.delivered) << c.what << ", pieces of " << piece;
        }
    }
}

TEST_F(LzwFixture, AnEmptySectionCarriesSignatureAndEndCode)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(file));
    out.compress(true);
    out.close();
    EXPECT_EQ(readBytes(file), kSignature + packCodes({257}, 9));
    const ReadResult r = readThrough(file, {kLzw});
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.status, ioStreamEndOfCompressed);
}

namespace {
uint32_t g_progressTotal = 0;
void noteProgress(int total) { g_progressTotal = static_cast<uint32_t>(total); }
}  // namespace

// Reads of a buffer's worth or more are decoded straight into the caller's
// bytes; they end inside strings, and the small reads between them must go
// on from there, as through the buffer.
TEST_F(LzwFixture, LargeReadsStraightIntoTheCallerGiveTheSameBytes)
{
    const int capacity = ioBuffer::kDefaultCapacity;
    const struct Case {
        const char* what;
        std::string data;
        std::vector<int> steps;
    } cases[] = {
        {"long run, inside long strings", std::string(1000000, 'q'), {capacity + 3, 5, 70001, 1}},
        {"random through a clear, one large read", randomBytes(400000, 31), {1 << 20}},
        {"random, large and small in turn", randomBytes(300000, 32), {capacity, 7, capacity - 1, 3 * capacity + 1}},
        {"text, large reads only", textLike(200000, 33), {capacity, 9999}},
        {"a few bytes, a large read", "abcabcabca", {capacity}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(writeThrough(file, c.data, {kLzw}), ioStreamGood) << c.what;
        g_progressTotal = 0;
        const ReadResult r = readThrough(file, {kLzw}, c.steps, &noteProgress);
        EXPECT_EQ(r.status, ioStreamEndOfCompressed) << c.what;
        EXPECT_TRUE(r.data == c.data) << c.what << ": " << r.data.size() << " of " << c.data.size() << " bytes";
        // The bytes that skip the buffer count as read all the same.
        EXPECT_EQ(g_progressTotal, c.data.size()) << c.what;
    }
}

// Damage met on a large read: the bytes decoded before it are delivered,
// as through the buffer, and the stream fails.
TEST_F(LzwFixture, DamageInALargeReadDeliversWhatCameBefore)
{
    const std::string data = randomBytes(200000, 34);
    ASSERT_EQ(writeThrough(file, data, {kLzw}), ioStreamGood);
    const std::string stored = readBytes(file);
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut before the end code", stored.substr(0, stored.size() / 2)},
        // Ones in the middle name codes of the widest width, past the table.
        {"codes past the table", stored.substr(0, 12000) + std::string(64, '\xFF') + stored.substr(12064)},
    };
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        const ReadResult small = readThrough(file, {kLzw}, 1000);
        const ReadResult large = readThrough(file, {kLzw}, std::vector<int>{1 << 20});
        EXPECT_EQ(small.status, ioStreamFailure) << c.what;
        EXPECT_EQ(large.status, ioStreamFailure) << c.what;
        EXPECT_TRUE(large.data == small.data) << c.what << ": " << large.data.size() << " and " << small.data.size();
        // Random data hardly shrinks: the first 12,000 stored bytes hold
        // more than 8,000 of it, decoded as they were.
        ASSERT_GT(large.data.size(), 8000u) << c.what;
        EXPECT_TRUE(large.data.compare(0, 8000, data, 0, 8000) == 0) << c.what;
    }
}

// The decoder keeps its place between calls: handed a few bytes at a time it
// stops inside strings, at width changes and after clear codes, and picks up
// there on the next call.
TEST_F(LzwFixture, DecodingInSmallStepsGivesTheSameBytes)
{
    const struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"random, through a clear", randomBytes(400000, 11)},
        {"text", textLike(60000, 12)},
        {"long run", std::string(200000, 'z')},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(writeThrough(file, c.data, {kLzw}), ioStreamGood) << c.what;
        ioBufferFD source(true);
        source.open(wide(file));
        ioBufferCompress decoder(true);
        decoder.setNext(&source);
        std::string got;
        char buf[40];
        for (int step = 0;; ++step) {
            const int n = decoder.readBlock(buf, 1 + step % 37);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        decoder.setNext(nullptr);
        EXPECT_EQ(decoder.getStatus(), ioBufferEndOfCompressed) << c.what;
        EXPECT_TRUE(got == c.data) << c.what << ": " << got.size() << " of " << c.data.size() << " bytes";
    }
}

// The table fills and stays full between ratio tests, with strings found and
// missed, short and long, and many keys of zero bytes (the key of 0 after
// code 0 is the one a probe may stop at early).
TEST_F(LzwFixture, EncoderWritesTheBytesOfThePlainEncoder)
{
    std::string zeros;
    {
        const std::string noise = randomBytes(600000, 21);
        for (size_t i = 0; i < noise.size(); ++i)
            zeros += static_cast<unsigned char>(noise[i]) % 3 == 0 ? '\0' : noise[i];
    }
    std::string fewSymbols = randomBytes(300000, 22);
    for (char& c : fewSymbols)
        c = static_cast<char>('a' + static_cast<unsigned char>(c) % 5);
    const struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"abc", "abc"},
        {"random through clears", randomBytes(700000, 23)},
        {"text", textLike(400000, 24)},
        {"random, then text while the table is full", randomBytes(110000, 25) + textLike(300000, 26)},
        {"one byte in three zero", zeros},
        {"five symbols", fewSymbols},
        {"long run", std::string(500000, 'r')},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(writeThrough(file, c.data, {kLzw}), ioStreamGood) << c.what;
        const std::string stored = readBytes(file);
        const std::string expected = referenceEncode(c.data);
        ASSERT_EQ(stored.size(), expected.size()) << c.what;
        EXPECT_TRUE(stored == expected) << c.what;
        const ReadResult r = readThrough(file, {kLzw}, 4096);
        EXPECT_EQ(r.status, ioStreamEndOfCompressed) << c.what;
        EXPECT_TRUE(r.data == c.data) << c.what;
    }
}

// Decoders of one thread share a table one after another and keep their
// own while two are open at once: a table left full by the last section
// never lends a code the next section has not defined, and two sections
// read in turn never write each other's entries.
TEST_F(LzwFixture, SectionsDecodedInTurnOrTogetherKeepTheirOwnStrings)
{
    const std::string full = randomBytes(400000, 11);
    ASSERT_EQ(writeThrough(file, full, {kLzw}), ioStreamGood);
    ASSERT_TRUE(readThrough(file, {kLzw}, 4096).data == full);
    // After a full table, a code one past the next free one is still refused.
    writeBytes(file, kSignature + packCodes({97, 98, 300, 257}, 9));
    const ReadResult bad = readThrough(file, {kLzw}, 1000);
    EXPECT_EQ(bad.status, ioStreamFailure);
    EXPECT_EQ(bad.data, "ab");
    // Two sections open together on one thread, read a piece at a time.
    const std::string one = textLike(300000, 5), two = randomBytes(300000, 6);
    const std::string fileTwo = dir.file("y");
    ASSERT_EQ(writeThrough(file, one, {kLzw}), ioStreamGood);
    ASSERT_EQ(writeThrough(fileTwo, two, {kLzw}), ioStreamGood);
    ioBufferedStreamInput a, b;
    a.openFile(wide(file));
    b.openFile(wide(fileTwo));
    a.compress(true);
    b.compress(true);
    std::string gotOne, gotTwo;
    std::vector<char> piece(3001);
    for (bool more = true; more;) {
        more = false;
        for (auto [in, got] : {std::pair{&a, &gotOne}, std::pair{&b, &gotTwo}}) {
            const int n = in->readData(piece.data(), static_cast<int>(piece.size()));
            if (n > 0) {
                got->append(piece.data(), static_cast<size_t>(n));
                more = true;
            }
        }
    }
    EXPECT_TRUE(gotOne == one) << gotOne.size();
    EXPECT_TRUE(gotTwo == two) << gotTwo.size();
    a.close();
    b.close();
    // Sections on other threads at the same time as this one's.
    std::vector<std::string> results(3);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = readThrough(t % 2 ? fileTwo : file, {kLzw}, 5000).data; });
    const std::string here = readThrough(file, {kLzw}, 7000).data;
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(here == one);
    for (size_t t = 0; t < results.size(); ++t)
        EXPECT_TRUE(results[t] == (t % 2 ? two : one)) << t;
}

namespace {

constexpr int kPageSide = 128;
constexpr size_t kPageBytes = size_t(kPageSide) * kPageSide * 4;

// RGBA pages of the kinds a drawing holds.
std::string pageOf(int kind)
{
    std::mt19937 rng(static_cast<uint32_t>(40 + kind));
    std::string p(kPageBytes, '\0');
    for (int y = 0; y < kPageSide; ++y)
        for (int x = 0; x < kPageSide; ++x) {
            unsigned char* px = reinterpret_cast<unsigned char*>(p.data()) + 4 * (size_t(y) * kPageSide + x);
            int r = 0, g = 0, b = 0, a = 0;
            switch (kind) {
            case 0:  // flat
                r = 200, g = 120, b = 40, a = 255;
                break;
            case 1:  // noise
                r = int(rng() & 255), g = int(rng() & 255), b = int(rng() & 255), a = int(rng() & 255);
                break;
            case 2:  // gradients
                r = 2 * x, g = 2 * y, b = x + y, a = 255;
                break;
            case 3: {  // a soft disc over transparency
                const double d = std::hypot(x - 64.0, y - 60.0);
                a = d < 40 ? 255 : d > 48 ? 0 : int(255 * (48 - d) / 8);
                r = a ? 30 : 0, g = a ? 60 : 0, b = a ? 220 : 0;
                break;
            }
            case 4:  // all transparent
                break;
            default: {  // a dry stroke's grain over a wash
                const bool in = std::abs(y - 64 - (x - 64) / 4) < 30 && rng() % 7 != 0;
                r = in ? 90 + int(rng() % 9) : 240, g = in ? 20 + int(rng() % 5) : 236, b = in ? 30 : 228;
                a = in ? 200 + int(rng() % 56) : 255;
                break;
            }
            }
            px[0] = static_cast<unsigned char>(r), px[1] = static_cast<unsigned char>(g);
            px[2] = static_cast<unsigned char>(b), px[3] = static_cast<unsigned char>(a);
        }
    return p;
}
const char* const kPageKinds[] = {"flat", "noise", "gradients", "alpha edges", "all transparent", "dry stroke"};

// What a reading filter over the same bytes delivers: whether exactly
// `want` bytes come out and nothing after them.
bool expandThroughStream(const std::string& stored, size_t want, std::string& got)
{
    krfuzz::MemoryInput source(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    ioBufferedStreamInput in;
    in.openIOStream(&source);
    in.compress(true);
    got.assign(want, '\0');
    const int n = in.readData(got.data(), static_cast<int>(want));
    char extra = 0;
    const int more = n == static_cast<int>(want) ? in.readData(&extra, 1) : 0;
    in.close();
    return n == static_cast<int>(want) && more == 0;
}

}  // namespace

// Pages are written byte for byte as the plain encoder writes them and
// expand to exactly their bytes, with or without other bytes after them.
TEST_F(LzwFixture, PagesKeepTheirStoredBytesAndExpandExactly)
{
    for (int kind = 0; kind < 6; ++kind) {
        const std::string page = pageOf(kind);
        ASSERT_EQ(writeThrough(file, page, {kLzw}), ioStreamGood) << kPageKinds[kind];
        const std::string stored = readBytes(file);
        EXPECT_TRUE(stored == referenceEncode(page)) << kPageKinds[kind];
        for (const std::string& section : {stored, stored + std::string("\x01\x02\x03\x04\x05", 5)}) {
            std::string got;
            EXPECT_TRUE(expandThroughStream(section, page.size(), got)) << kPageKinds[kind];
            EXPECT_TRUE(got == page) << kPageKinds[kind];
        }
    }
}

// A section that does not give exactly its page is refused: short, over,
// cut or damaged.
TEST_F(LzwFixture, ASectionIsTakenOnlyWhenItGivesExactlyItsPage)
{
    const struct Case {
        const char* what;
        std::string stored;
        size_t want;
        bool whole;
    } cases[] = {
        {"abc", kSignature + packCodes({97, 98, 99, 257}, 9), 3, true},
        {"one byte short", kSignature + packCodes({97, 98, 99, 257}, 9), 2, false},
        {"one byte over", kSignature + packCodes({97, 98, 99, 257}, 9), 4, false},
        {"kwkwk", kSignature + packCodes({97, 98, 258, 260, 257}, 9), 7, true},
        {"a code past the next free one", kSignature + packCodes({97, 98, 300, 257}, 9), 4, false},
        {"a first code past the bytes", kSignature + packCodes({256, 97, 257}, 9), 1, false},
        {"no signature", packCodes({97, 257}, 9), 1, false},
        {"signature alone", kSignature, 1, false},
        {"a clear, then bytes", kSignature + packCodes({97, 256}, 9) + packCodes({98, 258, 257}, 9), 4, true},
        {"a string longer than the room left", kSignature + packCodes({97, 258, 259, 257}, 9), 5, false},
        {"a string after the whole page", kSignature + packCodes({97, 98, 258, 257}, 9), 2, false},
    };
    for (const Case& c : cases) {
        std::string got;
        EXPECT_EQ(expandThroughStream(c.stored, c.want, got), c.whole) << c.what;
    }
    // A page's section cut short of its last groups is refused.
    const std::string page = pageOf(5);
    ASSERT_EQ(writeThrough(file, page, {kLzw}), ioStreamGood);
    const std::string stored = readBytes(file);
    for (size_t cut = 0; cut + 64 < stored.size(); cut += 1 + cut / 3) {
        std::string got;
        EXPECT_FALSE(expandThroughStream(stored.substr(0, cut), page.size(), got)) << "cut at " << cut;
    }
}
