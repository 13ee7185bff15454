#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/ChecksumFilter.h"
#include "Base/Packet/Stream.h"
#include "FilterTestUtil.h"

using namespace packettest;

namespace {

struct ChecksumFixture : ::testing::Test {
    TempDir dir;
    std::string file = dir.file("c");
};

std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One frame as the writer makes it, with the sum given.
std::string frame(const std::string& data, uint16_t sum)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    return be32(n) + be32(~n) + std::string{static_cast<char>(sum & 0xFF), static_cast<char>(sum >> 8)} + data;
}

}  // namespace

TEST_F(ChecksumFixture, FrameLayoutAndRunningSum)
{
    ASSERT_EQ(writeThrough(file, "abc", {kChecksum}), ioStreamGood);
    EXPECT_EQ(readBytes(file), std::string("\x00\x00\x00\x03\xFF\xFF\xFF\xFC\xC4\x62" "abc", 13));

    // One frame per flush; the sum runs on from frame to frame.
    ioBufferedStreamOutput out;
    out.openFile(wide(file));
    out.checksum(true);
    out.writeChar('\xFF');
    out.flush();
    out.writeChar('\x01');
    out.close();
    EXPECT_EQ(readBytes(file), frame("\xFF", 0x00FF) + frame("\x01", 0x0100));

    const struct {
        std::string bytes;
        uint16_t start, sum;
    } sums[] = {
        {std::string("\xFF\xFF\x02\x00", 4), 0, 0x0002},  // end-around carry
        {"abc", 0, 0x62C4},
        {std::string(100000, '\xFF'), 0, 0xFFFF},
        {"", 0x1234, 0x1234},
    };
    for (const auto& c : sums)
        EXPECT_EQ(ioBufferChecksum::addToSum(c.start, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                             static_cast<int>(c.bytes.size())),
                  c.sum);
}

namespace {
// The sum as defined: 16-bit little-endian words, each end-around carry
// folded in as it comes.
uint16_t referenceSum(uint16_t sum, const std::string& bytes)
{
    uint32_t value = sum;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        value += b[i] | (b[i + 1] << 8);
        while (value >> 16)
            value = (value & 0xFFFFu) + (value >> 16);
    }
    if (i < n) {
        value += b[i];
        while (value >> 16)
            value = (value & 0xFFFFu) + (value >> 16);
    }
    return static_cast<uint16_t>(value);
}
}  // namespace

// Lengths around the word and block steps, starts from zero to all ones,
// runs long enough to fill the wide counters, sums that come to zero.
TEST(ChecksumSum, MatchesTheDefinitionOverLengthsAndStarts)
{
    uint32_t seed = 124;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<char>(seed >> 24);
    };
    std::vector<std::string> inputs;
    for (size_t len : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1001}) {
        std::string r;
        for (size_t i = 0; i < len; ++i)
            r += next();
        inputs.push_back(r);
    }
    inputs.push_back(std::string(16384 * 8 * 3 + 5, '\xFF'));
    inputs.push_back(std::string(16384 * 8 + 8, '\x00'));
    inputs.push_back(std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00\x01", 9));
    for (const std::string& in : inputs)
        for (uint16_t start : {0x0000, 0x0001, 0x8000, 0xFFFE, 0xFFFF})
            EXPECT_EQ(ioBufferChecksum::addToSum(start, reinterpret_cast<const unsigned char*>(in.data()),
                                                 static_cast<int>(in.size())),
                      referenceSum(start, in))
                << in.size() << " from " << start;
    // Every offset into one buffer: the words pair from where the call starts.
    std::string mixed;
    for (int i = 0; i < 200; ++i)
        mixed += next();
    for (size_t at = 0; at < 16; ++at)
        EXPECT_EQ(ioBufferChecksum::addToSum(7, reinterpret_cast<const unsigned char*>(mixed.data() + at),
                                             static_cast<int>(mixed.size() - at)),
                  referenceSum(7, mixed.substr(at)))
            << at;
}

TEST_F(ChecksumFixture, CharactersMakeFullFramesAndReadBack)
{
    const std::string data = textLike(10000, 3);
    ioBufferedStreamOutput out;
    out.openFile(wide(file));
    out.checksum(true);
    for (char c : data)
        out.writeChar(c);
    out.close();
    const std::string stored = readBytes(file);
    EXPECT_EQ(stored.size(), data.size() + 3 * 10);  // 4096 + 4096 + 1808
    EXPECT_EQ(stored.substr(0, 8), be32(4096) + be32(~4096u));
    for (int piece : {1, 100, 5000}) {
        const ReadResult r = readThrough(file, {kChecksum}, piece);
        EXPECT_EQ(r.data, data) << piece;
        EXPECT_EQ(r.status, ioStreamEndOfData) << piece;
    }
}

TEST_F(ChecksumFixture, DamageIsAMismatch)
{
    const std::string good1 = frame("hello", ioBufferChecksum::addToSum(0, reinterpret_cast<const unsigned char*>("hello"), 5));
    std::string badComplement = frame("world", 0);
    badComplement[7] ^= 1;
    std::string badByte = good1;
    badByte[11] ^= 0x10;
    const std::string tooLong = be32(100000) + be32(~100000u) + std::string(2, '\0') + std::string(100, 'x');
    const struct Case {
        const char* what;
        std::string bytes;
        std::string delivered;
    } cases[] = {
        {"complement", good1 + badComplement + good1, "hello"},
        {"data byte", badByte, std::string("hello", 5).replace(1, 1, 1, 'e' ^ 0x10)},
        {"sum", frame("hello", 0x1111), "hello"},
        {"frame longer than any writer makes", tooLong, ""},
        {"zero length", be32(0) + be32(~0u) + std::string(2, '\0'), ""},
        {"data cut short", good1.substr(0, 12), "he"},
        {"header cut short", good1 + good1.substr(0, 6), "hello"},
    };
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        const ReadResult r = readThrough(file, {kChecksum});
        EXPECT_EQ(r.status, ioStreamChecksumMismatch) << c.what;
        EXPECT_EQ(r.data, c.delivered) << c.what;
    }
}

TEST_F(ChecksumFixture, EndOfCompressedDataIsNoMismatch)
{
    const std::string data = textLike(50000, 4);
    ASSERT_EQ(writeThrough(file, data, {kLzw, kChecksum}), ioStreamGood);
    const ReadResult r = readThrough(file, {kLzw, kChecksum}, 3000);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.status, ioStreamEndOfCompressed);
}

// ---------------------------------------------------------------- encryption

TEST_F(ChecksumFixture, EncryptionLayoutAndRoundTrip)
{
    for (size_t n : {0u, 1u, 15u, 16u, 240u, 241u, 1000u, 20000u}) {
        const std::string data = randomBytes(n, static_cast<uint32_t>(n));
        ASSERT_EQ(writeThrough(file, data, {kEncrypt}), ioStreamGood);
        const std::string stored = readBytes(file);
        if (n == 0) {
            EXPECT_EQ(stored, "");
            continue;
        }
        ASSERT_EQ(stored[0], 1);
        // Frames of up to 240 bytes: whole blocks enciphered, the rest as is.
        size_t pos = 1, plain = 0;
        while (pos < stored.size()) {
            const size_t k = static_cast<unsigned char>(stored[pos]);
            ASSERT_GE(k, 1u);
            ASSERT_LE(k, 240u);
            const std::string body = stored.substr(pos + 1, k);
            const size_t whole = k / 16 * 16;
            if (whole > 0) {
                EXPECT_NE(body.substr(0, 16), data.substr(plain, 16)) << n;
            }
            EXPECT_EQ(body.substr(whole), data.substr(plain + whole, k - whole)) << n;
            pos += 1 + k;
            plain += k;
        }
        EXPECT_EQ(plain, n);
        const ReadResult r = readThrough(file, {kEncrypt}, 333);
        EXPECT_TRUE(r.data == data) << n;
        EXPECT_EQ(r.status, ioStreamEndOfData) << n;
    }
}

TEST_F(ChecksumFixture, EncryptionReaderHandlesTheOtherByteOrder)
{
    // A writer of the other byte order takes the words of each block the
    // other way round, for the plain and the enciphered bytes alike.
    auto reverseBlocks = [](std::string s, size_t from) {
        for (size_t pos = from; pos < s.size();) {
            const size_t k = std::min<size_t>(240, s.size() - pos);
            for (size_t w = 0; w + 4 <= k / 16 * 16; w += 4) {
                std::swap(s[pos + w], s[pos + w + 3]);
                std::swap(s[pos + w + 1], s[pos + w + 2]);
            }
            pos += k + from;
        }
        return s;
    };
    const std::string data = textLike(500, 5);
    writeThrough(file, reverseBlocks(data, 0), {kEncrypt});
    std::string stored = readBytes(file);
    stored[0] = 0;
    writeBytes(file, stored.substr(0, 1) + reverseBlocks(stored.substr(1), 1));
    EXPECT_EQ(readThrough(file, {kEncrypt}).data, data);
}

TEST_F(ChecksumFixture, EncryptionRefusesMalformedStreams)
{
    writeThrough(file, randomBytes(300, 9), {kEncrypt});
    const std::string good = readBytes(file);
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"mode byte 2", "\x02" + good.substr(1)},
        {"frame cut short", good.substr(0, 100)},
        {"length above 240", std::string("\x01\xF5", 2) + std::string(245, 'x')},
    };
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        EXPECT_EQ(readThrough(file, {kEncrypt}).status, ioStreamFailure) << c.what;
    }
}

TEST_F(ChecksumFixture, EncryptionKeyIsASetting)
{
    uint32_t original[8];
    ioGetEncryptionKey(original);
    const std::string data(64, 'k');
    writeThrough(file, data, {kEncrypt});
    const std::string underPlaceholder = readBytes(file);

    const uint32_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ioSetEncryptionKey(other);
    writeThrough(file, data, {kEncrypt});
    EXPECT_NE(readBytes(file), underPlaceholder);
    EXPECT_EQ(readThrough(file, {kEncrypt}).data, data);
    ioSetEncryptionKey(original);
    EXPECT_NE(readThrough(file, {kEncrypt}).data, data);
}
