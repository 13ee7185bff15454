#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PacketTestTypes.h"

using namespace packettest;

namespace {

const char* const kHeaderAscii = "^@\n1\n1 0 1\n1 2 4 8 4 8 8\n@\n";
const char* const kTable = "   0 packetFile_string\n   1 packetFile_EOF\n@\n";

struct FormatFixture : ::testing::Test {
    TempDir dir;
    std::string file = dir.file("p");
};

// Every value kind and every array kind, with awkward values.
struct Values {
    bool b = true;
    char c = -128;
    unsigned char C = 255;
    short h = -32768;
    unsigned short H = 65535;
    int i = INT32_MIN;
    unsigned int I = 4294967295u;
    int64_t l = INT64_MIN;
    uint64_t L = UINT64_MAX;
    float f = 1.5f;
    double d = -2.25e-300;
    std::string s = "q\"<>[\\]{}\n end";
    bool B[3] = {true, false, true};
    char a1[2] = {'A', -1};
    unsigned char a2[2] = {0, 200};
    short a3[2] = {-5, 300};
    unsigned short a4[2] = {7, 60000};
    int a5[3] = {1, -2, 2147483647};
    unsigned int a6[2] = {0, 3000000000u};
    int64_t a7[2] = {-1, INT64_MAX};
    uint64_t a8[2] = {1, 18000000000000000000ull};
    float a9[2] = {0.25f, -1e30f};
    double a0[2] = {3.5, 1e-10};

    void write(ioWriteContext& w) const
    {
        w.writeBool(b);
        w.writeChar(c);
        w.writeUChar(C);
        w.writeShort(h);
        w.writeUShort(H);
        w.writeInt(i);
        w.writeUInt(I);
        w.writeInt64(l);
        w.writeUInt64(L);
        w.writeFloat(f);
        w.writeDouble(d);
        w.writeCString(s.c_str());
        w.writeBoolArray(B, 3);
        w.writeCharArray(a1, 2);
        w.writeUCharArray(a2, 2);
        w.writeShortArray(a3, 2);
        w.writeUShortArray(a4, 2);
        w.writeIntArray(a5, 3);
        w.writeUIntArray(a6, 2);
        w.writeInt64Array(a7, 2);
        w.writeUInt64Array(a8, 2);
        w.writeFloatArray(a9, 2);
        w.writeDoubleArray(a0, 2);
    }
    void read(ioReadContext& r)
    {
        r.readBool(b);
        r.readChar(c);
        r.readUChar(C);
        r.readShort(h);
        r.readUShort(H);
        r.readInt(i);
        r.readUInt(I);
        r.readInt64(l);
        r.readUInt64(L);
        r.readFloat(f);
        r.readDouble(d);
        const char* t = r.readCString();
        s = t ? t : "(null)";
        r.readBoolArray(B, 3);
        r.readCharArray(a1, 2);
        r.readUCharArray(a2, 2);
        r.readShortArray(a3, 2);
        r.readUShortArray(a4, 2);
        r.readIntArray(a5, 3);
        r.readUIntArray(a6, 2);
        r.readInt64Array(a7, 2);
        r.readUInt64Array(a8, 2);
        r.readFloatArray(a9, 2);
        r.readDoubleArray(a0, 2);
    }
    void clear() { *this = Values{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}; }
    bool operator==(const Values& o) const
    {
        return b == o.b && c == o.c && C == o.C && h == o.h && H == o.H && i == o.i && I == o.I && l == o.l &&
               L == o.L && f == o.f && d == o.d && s == o.s && !std::memcmp(B, o.B, sizeof B) &&
               !std::memcmp(a1, o.a1, sizeof a1) && !std::memcmp(a2, o.a2, sizeof a2) &&
               !std::memcmp(a3, o.a3, sizeof a3) && !std::memcmp(a4, o.a4, sizeof a4) &&
               !std::memcmp(a5, o.a5, sizeof a5) && !std::memcmp(a6, o.a6, sizeof a6) &&
               !std::memcmp(a7, o.a7, sizeof a7) && !std::memcmp(a8, o.a8, sizeof a8) &&
               !std::memcmp(a9, o.a9, sizeof a9) && !std::memcmp(a0, o.a0, sizeof a0);
    }
};

std::string le(int32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}

const ioWriteMethod kModes[] = {ioWriteAscii, ioWriteBinary, ioWriteAsciiDebug, ioWriteBinaryDebug};

}  // namespace

// ---------------------------------------------------------------- bytes

TEST_F(FormatFixture, AsciiExampleIsByteExact)
{
    TestRegistry reg(false);
    writePacketFile(file, ioWriteAscii, reg, [](ioWriteContext& w) { w.writeCStringPacket("hi"); });
    EXPECT_EQ(readBytes(file), std::string(kHeaderAscii) + kTable + "{ 0 1 1 \"hi\" }\n{ 1 0 }\n");
}

TEST_F(FormatFixture, AsciiDebugExampleIsByteExact)
{
    TestRegistry reg(false);
    writePacketFile(file, ioWriteAsciiDebug, reg, [](ioWriteContext& w) { w.writeCStringPacket("hi"); });
    EXPECT_EQ(readBytes(file),
              std::string("^@\n1\n1 2 1\n1 2 4 8 4 8 8\n@\n") + kTable + "{ 0 1 rI1 s\"hi\" }\n{ 1 0 }\n");
}

TEST_F(FormatFixture, BinaryExampleIsByteExact)
{
    TestRegistry reg(false);
    writePacketFile(file, ioWriteBinary, reg, [](ioWriteContext& w) { w.writeCStringPacket("hi"); });
    const std::string head = "^@\n1\n1 1 1\n1 2 4 8 4 8 8\n@\n";
    EXPECT_EQ(head.size(), 27u);
    const unsigned char packets[] = {0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 'h', 'i', 0,
                                     1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(readBytes(file), head + kTable + std::string(reinterpret_cast<const char*>(packets), sizeof packets));
}

TEST_F(FormatFixture, DebugTagsOfValues)
{
    auto* t = new LambdaType("t");
    TestRegistry reg(false, {t});
    writePacketFile(file, ioWriteAsciiDebug, reg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        w.writeInt(5);
        const bool b[2] = {true, false};
        w.writeBoolArray(b, 2);
        const int v[2] = {3, -4};
        w.writeIntArray(v, 2);
        w.writeChar('A');
        w.writeReference(nullptr, false);
        w.endPacket();
    });
    const std::string bytes = readBytes(file);
    EXPECT_NE(bytes.find("{ 2 0 i5 Bb1 b0 5i3 i-4 c65 rI0 }\n"), std::string::npos) << bytes;

    writePacketFile(file, ioWriteBinaryDebug, reg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        const bool b[2] = {true, false};
        w.writeBoolArray(b, 2);
        const short s[2] = {1, 2};
        w.writeShortArray(s, 2);
        w.startChunk();
        w.endPacket();
    });
    const std::string bin = readBytes(file);
    const unsigned char body[] = {'B', 'b', 1, 'b', 0, '3', 1, 0, 2, 0, ',', 'i', 5, 0, 0, 0};
    const std::string expect = std::string("\x02\0\0\0\0\0\0\0\x10\0\0\0", 12) +
                               std::string(reinterpret_cast<const char*>(body), sizeof body);
    EXPECT_NE(bin.find(expect), std::string::npos);
}

TEST_F(FormatFixture, EmptyFileAndRegistryTable)
{
    auto* a = new LambdaType("typeA");
    auto* b = new LambdaType("typeB");
    TestRegistry reg(false, {a, b});
    writePacketFile(file, ioWriteBinary, reg, [](ioWriteContext&) {});
    EXPECT_EQ(a->getId(), 2);
    EXPECT_EQ(b->getId(), 3);
    const std::string bytes = readBytes(file);
    EXPECT_EQ(bytes.substr(27), std::string("   0 packetFile_string\n   1 packetFile_EOF\n   2 typeA\n   3 typeB\n@\n") +
                                    std::string("\x01\0\0\0\0\0\0\0\0\0\0\0", 12));

    TestRegistry bare(false);
    writePacketFile(file, ioWriteAscii, bare, [](ioWriteContext&) {}, false);
    EXPECT_EQ(readBytes(file), std::string(kHeaderAscii) + "@\n{ 1 0 }\n");
    TestRegistry reader(false);
    EXPECT_EQ(readPacketFile(file, reader), ioStatusGood);
}

// ---------------------------------------------------------------- round trips

TEST_F(FormatFixture, EveryKindRoundTripsInEveryMode)
{
    for (ioWriteMethod mode : kModes) {
        const Values written;
        auto* wt = new LambdaType("values");
        TestRegistry wreg(false, {wt});
        ASSERT_EQ(writePacketFile(file, mode, wreg,
                                  [&](ioWriteContext& w) {
                                      w.startPacket(wt, nullptr);
                                      written.write(w);
                                      w.endPacket();
                                  }),
                  ioStatusGood);
        Values got;
        got.clear();
        int reads = 0;
        TestRegistry rreg(true, {new LambdaType("values", [&](ioReadContext& r) {
                                     got.read(r);
                                     ++reads;
                                 })});
        EXPECT_EQ(readPacketFile(file, rreg), ioStatusGood) << mode;
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(got == written) << "mode " << mode << " string " << got.s;
    }
}

TEST_F(FormatFixture, AsciiKeepsSevenAndSixteenDigits)
{
    auto* t = new LambdaType("t");
    TestRegistry reg(false, {t});
    writePacketFile(file, ioWriteAscii, reg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        w.writeFloat(0.1f);
        w.writeDouble(0.1);
        w.writeFloat(std::numeric_limits<float>::infinity());
        w.endPacket();
    });
    EXPECT_NE(readBytes(file).find("{ 2 0 0.1 0.1 inf }"), std::string::npos);
    float f = 0, inf = 0;
    double d = 0;
    TestRegistry r(true, {new LambdaType("t", [&](ioReadContext& c) {
                       f = c.readFloat();
                       d = c.readDouble();
                       inf = c.readFloat();
                   })});
    EXPECT_EQ(readPacketFile(file, r), ioStatusGood);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 0.1);
    EXPECT_TRUE(std::isinf(inf));
}

namespace {
// Builds a big-endian binary file by hand, as a big-endian writer would.
struct BigEndianWriter {
    std::string body;
    bool debug;
    explicit BigEndianWriter(bool d) : debug(d) {}
    template <class T>
    void raw(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        for (size_t i = sizeof(T); i-- > 0;)
            body += b[i];
    }
    template <class T>
    void value(char tag, T v)
    {
        if (debug)
            body += tag;
        raw(v);
    }
    static std::string file(bool debug, const std::string& packetBody)
    {
        std::string f = std::string("^@\n1\n0 ") + (debug ? "3" : "1") + " 1\n1 2 4 8 4 8 8\n@\n";
        f += "   0 packetFile_string\n   1 packetFile_EOF\n   2 values\n@\n";
        BigEndianWriter h(false);
        h.raw<int32_t>(2);
        h.raw<int32_t>(0);
        h.raw<int32_t>(static_cast<int32_t>(packetBody.size()));
        f += h.body + packetBody;
        BigEndianWriter e(false);
        e.raw<int32_t>(1);
        e.raw<int32_t>(0);
        e.raw<int32_t>(0);
        return f + e.body;
    }
};
}  // namespace

TEST_F(FormatFixture, BigEndianFileReadBySwappedReader)
{
    for (bool debug : {false, true}) {
        BigEndianWriter w(debug);
        w.value<short>('h', -2);
        w.value<unsigned short>('H', 0x1234);
        w.value<int>('i', -123456);
        w.value<int64_t>('l', -1234567890123LL);
        w.value<float>('f', 2.5f);
        w.value<double>('d', -0.125);
        if (debug)
            w.body += '5';
        w.raw<int>(7);
        w.raw<int>(-8);
        w.value<char>('c', 'x');
        // A chunk whose length field is big-endian too.
        w.body += ',';
        w.value<int>('i', debug ? 5 + 4 + 1 : 4 + 4);
        w.value<unsigned>('I', 99u);
        writeBytes(file, BigEndianWriter::file(debug, w.body));

        short h = 0;
        unsigned short H = 0;
        int i = 0, arr[2] = {}, chunk = 0;
        int64_t l = 0;
        float f = 0;
        double d = 0;
        char c = 0;
        bool has = false;
        TestRegistry reg(true, {new LambdaType("values", [&](ioReadContext& r) {
                             r.readShort(h);
                             r.readUShort(H);
                             r.readInt(i);
                             r.readInt64(l);
                             r.readFloat(f);
                             r.readDouble(d);
                             r.readIntArray(arr, 2);
                             r.readChar(c);
                             r.nextChunk();
                             has = r.chunkHasData();
                             chunk = static_cast<int>(r.readUInt());
                             EXPECT_EQ(r.getReadMethod(), debug ? ioReadBinarySwappedDebug : ioReadBinarySwapped);
                         })});
        EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
        EXPECT_EQ(h, -2);
        EXPECT_EQ(H, 0x1234);
        EXPECT_EQ(i, -123456);
        EXPECT_EQ(l, -1234567890123LL);
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(d, -0.125);
        EXPECT_EQ(arr[0], 7);
        EXPECT_EQ(arr[1], -8);
        EXPECT_EQ(c, 'x');
        EXPECT_TRUE(has);
        EXPECT_EQ(chunk, 99);
    }
}

// ---------------------------------------------------------------- header

TEST_F(FormatFixture, HeaderChecks)
{
    struct Case {
        const char* header;
        int method;  // -1: refused
    } cases[] = {
        {"^@\n1\n1 0 1\n1 2 4 8 4 8 8\n@\n", ioReadAscii},
        {"^@\n1\n1 0 1\n9 9 9 9 9 9 9\n@\n", ioReadAscii},  // ASCII sizes are not checked
        {"^@\n1\n1 1 1\n1 2 4 8 4 8 8\n@\n", ioReadBinary},
        {"^@\n1\n0 1 1\n1 2 4 8 4 8 8\n@\n", ioReadBinarySwapped},
        {"^@\n1\n1 3 1\n1 2 4 8 4 8 8\n@\n", ioReadBinaryDebug},
        {"^@\n1\n0 3 1\n1 2 4 8 4 8 8\n@\n", ioReadBinarySwappedDebug},
        {"^@\n1\n1 2 1\n1 2 4 8 4 8 8\n@\n", ioReadAsciiDebug},
        {"^@\n1\n1 1 1\n1 2 4 4 4 8 8\n@\n", -1},
        {"^@\n1\n1 1 0\n1 2 4 8 4 8 8\n@\n", -1},
        {"^@\n1\n1 7 1\n1 2 4 8 4 8 8\n@\n", -1},
        {"^A\n1\n1 0 1\n1 2 4 8 4 8 8\n@\n", -1},
        {"^@\n1\n1 0 1\n1 2 4", -1},
    };
    for (const Case& c : cases) {
        writeBytes(file, std::string(c.header) + "@\n{ 1 0 }\n");
        ioBufferedStreamInput in;
        in.openFile(wide(file));
        TestRegistry reg(false);
        ioReadContext* r = ioReadContextAlloc(in, &reg);
        if (c.method < 0) {
            EXPECT_EQ(r, nullptr) << c.header;
        } else {
            ASSERT_NE(r, nullptr) << c.header;
            EXPECT_EQ(r->getReadMethod(), c.method) << c.header;
        }
        delete r;
        in.close();
    }
}

// ---------------------------------------------------------------- chunks and sub-packets

TEST_F(FormatFixture, ChunksAcrossVersions)
{
    for (ioWriteMethod mode : kModes) {
        auto* t = new LambdaType("versioned");
        TestRegistry wreg(false, {t});
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(t, nullptr);
            w.writeInt(1);
            w.startChunk();  // empty chunk of version 2
            w.startChunk();
            w.writeInt(3);
            w.writeCString("]>}");
            w.endPacket();
            w.startPacket(t, nullptr);
            w.writeInt(10);
            w.endPacket();
        });
        const std::string bytes = readBytes(file);
        if (mode == ioWriteAscii) {
            EXPECT_NE(bytes.find("{ 2 0 1 \n  [ ] \n  [ 3 \"\\]\\>\\}\" ] }\n"), std::string::npos) << bytes;
        }

        // An older reader knows the first part only.
        std::vector<int> old;
        TestRegistry oreg(true, {new LambdaType("versioned", [&](ioReadContext& r) { old.push_back(r.readInt()); })});
        EXPECT_EQ(readPacketFile(file, oreg), ioStatusGood);
        EXPECT_EQ(old, (std::vector<int>{1, 10}));

        // A newer reader reads three chunks; missing ones keep defaults.
        std::vector<std::string> seen;
        TestRegistry nreg(true, {new LambdaType("versioned", [&](ioReadContext& r) {
                              std::string s = std::to_string(r.readInt());
                              r.nextChunk();
                              s += r.chunkHasData() ? " v2" : " -";
                              r.nextChunk();
                              if (r.chunkHasData()) {
                                  s += " " + std::to_string(r.readInt());
                                  s += r.readCString();
                              } else {
                                  s += " -";
                              }
                              r.nextChunk();
                              s += r.chunkHasData() ? " v4" : " -";
                              seen.push_back(s);
                          })});
        EXPECT_EQ(readPacketFile(file, nreg), ioStatusGood) << mode;
        EXPECT_EQ(seen, (std::vector<std::string>{"1 - 3]>} -", "10 - - -"})) << mode;
    }
}

TEST_F(FormatFixture, SubPacketsAreSkippedWhole)
{
    for (ioWriteMethod mode : kModes) {
        auto* t = new LambdaType("nested");
        TestRegistry wreg(false, {t});
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(t, nullptr);
            w.writeInt(1);
            w.startSubPacket();
            w.writeCString("<[{\\");
            w.startChunk();
            w.writeInt(2);
            w.startSubPacket();
            w.writeInt(3);
            w.startChunk();
            w.writeCString("]]>>");
            w.endSubPacket();
            w.endSubPacket();
            w.writeInt(4);
            w.startChunk();
            w.writeInt(5);
            w.endPacket();
        });
        // Reader that skips the sub-packet unread, and one that reads into it.
        std::string skipped, partial;
        TestRegistry reg(true, {new LambdaType("nested", [&](ioReadContext& r) {
                             skipped += std::to_string(r.readInt());
                             r.startSubPacket();
                             r.endSubPacket();
                             skipped += std::to_string(r.readInt());
                             r.nextChunk();
                             skipped += std::to_string(r.readInt());
                         })});
        EXPECT_EQ(readPacketFile(file, reg), ioStatusGood) << mode;
        EXPECT_EQ(skipped, "145") << mode;
        TestRegistry reg2(true, {new LambdaType("nested", [&](ioReadContext& r) {
                              partial += std::to_string(r.readInt());
                              r.startSubPacket();
                              partial += r.readCString();
                              r.nextChunk();
                              partial += std::to_string(r.readInt());
                              r.startSubPacket();
                              r.endSubPacket();
                              r.endSubPacket();
                              partial += std::to_string(r.readInt());
                          })});
        EXPECT_EQ(readPacketFile(file, reg2), ioStatusGood) << mode;
        EXPECT_EQ(partial, "1<[{\\24") << mode;
    }
}

// A value is taken only within the innermost sub-packet: in binary files
// one past its end fails the read, and once the sub-packet is left the
// outer packet's end holds again.
TEST_F(FormatFixture, ValuesStopAtTheSubPacketEnd)
{
    for (ioWriteMethod mode : kModes) {
        auto* t = new LambdaType("nested");
        TestRegistry wreg(false, {t});
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(t, nullptr);
            w.writeShort(1);
            w.startSubPacket();
            w.writeInt(2);
            w.endSubPacket();
            w.writeDouble(3.5);
            w.writeInt64(-4);
            w.endPacket();
        });
        std::string seen;
        TestRegistry within(true, {new LambdaType("nested", [&](ioReadContext& r) {
                                seen += std::to_string(r.readShort());
                                r.startSubPacket();
                                seen += std::to_string(r.readInt());
                                r.endSubPacket();
                                seen += std::to_string(r.readDouble());
                                seen += std::to_string(r.readInt64());
                            })});
        EXPECT_EQ(readPacketFile(file, within), ioStatusGood) << mode;
        EXPECT_EQ(seen, "123.500000-4") << mode;
        // Past the end, in text files as in binary ones: bad data and a zero
        // value, not a zero that looks read.
        const struct Beyond {
            const char* what;
            std::function<int64_t(ioReadContext&)> read;
        } beyondCases[] = {
            {"a value past the sub-packet",
             [](ioReadContext& r) {
                 r.readShort();
                 r.startSubPacket();
                 r.readInt();
                 return r.readInt64();
             }},
            {"a float past the sub-packet",
             [](ioReadContext& r) {
                 r.readShort();
                 r.startSubPacket();
                 r.readInt();
                 return static_cast<int64_t>(r.readFloat());
             }},
            {"a text past the sub-packet",
             [](ioReadContext& r) {
                 r.readShort();
                 r.startSubPacket();
                 r.readInt();
                 return static_cast<int64_t>(r.readCString() != nullptr);
             }},
            {"a value past the packet",
             [](ioReadContext& r) {
                 r.readShort();
                 r.startSubPacket();
                 r.endSubPacket();
                 r.readDouble();
                 r.readInt64();
                 return static_cast<int64_t>(r.readUInt());
             }},
        };
        for (const Beyond& c : beyondCases) {
            int64_t past = 7;
            TestRegistry beyond(true, {new LambdaType("nested", [&](ioReadContext& r) { past = c.read(r); })});
            EXPECT_EQ(readPacketFile(file, beyond), ioStatusBadData) << mode << ": " << c.what;
            EXPECT_EQ(past, 0) << mode << ": " << c.what;
        }
    }
}

TEST_F(FormatFixture, LargePacketAndInvalidPacket)
{
    for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary}) {
        auto* t = new LambdaType("big");
        TestRegistry wreg(false, {t});
        std::vector<double> v(20000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<double>(i) * 0.5;
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(t, nullptr);
            w.writeInt(-777777);
            w.invalidPacket();
            w.endPacket();
            w.startPacket(t, nullptr);
            w.writeDoubleArray(v.data(), static_cast<int>(v.size()));
            w.endPacket();
        });
        EXPECT_EQ(readBytes(file).find(mode == ioWriteAscii ? std::string("-777777") : le(-777777)), std::string::npos);
        std::vector<double> back(v.size());
        TestRegistry reg(true, {new LambdaType("big", [&](ioReadContext& r) {
                             r.readDoubleArray(back.data(), static_cast<int>(back.size()));
                         })});
        EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
        EXPECT_EQ(back, v);
    }
}
