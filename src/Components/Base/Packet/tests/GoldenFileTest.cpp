// Packet files written today are byte-equal to the ones checked in under
// tests/golden/, which the writer of December 2026 produced before the
// packet paths were tuned for speed: every later change of the write or read
// path must keep the bytes. The files hold every value and array kind with
// awkward values, strings that the ASCII form escapes, references defined
// and used in both directions, chunks, sub-packets and a large array in
// parcels; the reader must give every value back.
//
// KR_WRITE_GOLDEN=<folder> makes the first test write the files there
// instead of comparing (only for a deliberate format change).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/LargeArray.h"
#include "PacketTestTypes.h"

using namespace packettest;

namespace {

// The owner packet carries this count, both the parcel writer and the parcel reader are given it,
// and the read test expects three parcels. Another value changes the stored bytes.
constexpr int kLarge = 2500;  // three parcels, the last one short

// Built from fixed formulas, so the values written and the values the reader is checked against
// come from the same construction. The ints `owner` and `other` lend only their addresses, which
// identify packets as reference targets; writeContent never uses their values.
struct Content {
    std::vector<double> large;
    std::vector<float> floats;
    std::vector<int64_t> longs;
    // The pointer matters as well as the text: the same address goes to writeReference and to
    // writeCStringPacket, which ties the uses to the definition.
    const char* shared = "shared \"text\" {with} <marks> [and] \\ back\nslash, caf\xc3\xa9";
    int owner = 0;
    int other = 0;

    Content()
    {
        // The product wraps in unsigned arithmetic, then is reduced and scaled by a power of two,
        // so each value is an exact double. For i = 1 the remainder is 427799, halved to 213899.5;
        // multiples of 3 are negated, which makes i = 0 a -0.0.
        for (int i = 0; i < kLarge; ++i)
            large.push_back(std::ldexp(static_cast<double>(i * 2654435761u % 1000003u), -(i % 60)) * (i % 3 ? 1 : -1));
        // Runs from -20 to about 22.7 and passes through zero at i = 140.
        for (int i = 0; i < 300; ++i)
            floats.push_back(static_cast<float>(i) / 7.0f - 20.0f);
        // Subtracting as unsigned avoids signed overflow at the top bit. The values start 1, -1,
        // -2, -1, 4 and end at 2^63 - 189, so small negatives and numbers near the upper limit
        // both occur.
        for (int i = 0; i < 64; ++i)
            longs.push_back(static_cast<int64_t>((uint64_t(1) << i) - 3u * static_cast<uint64_t>(i)));
    }
};

// Values whose text or bits are easy to get wrong.
const double kDoubles[] = {0.0, -0.0, 1.0 / 3.0, -2.25e-300, 4.9e-324, 1.7976931348623e308,
                           std::numeric_limits<double>::infinity(), 123456789.125, 0.1};
// 1.4e-45f is the smallest positive subnormal and 3.4028235e38f the largest finite float.
const float kFloats[] = {0.0f, -0.0f, 1.0f / 3.0f, 1.4e-45f, 3.4028235e38f, -1e30f, 0.1f};

// The order of calls is the format under test: Checker::readMixed and the owner and parcel
// callbacks repeat it step by step. A value added, dropped or moved here needs the same change
// there and new golden files.
void writeContent(ioWriteContext& w, ioPacketType* mixed, ioPacketType* owner, const Content& c)
{
    // A use before the definition, then the definition, then a use after.
    w.startPacket(mixed, nullptr);
    // This packet is started without an object, so nothing can refer to it. Both of its non-null
    // references point forward, to the string packet below and to the second mixed packet.
    w.writeReference(c.shared, false);
    w.writeReference(&c.other, false);
    w.writeReference(nullptr, false);
    w.endPacket();
    w.writeCStringPacket(c.shared);
    // No packet refers to this string, so the read test must end up with one string definition,
    // not two.
    w.writeCStringPacket("");

    // Must precede the parcels: each parcel refers to this object, and the reader accepts a parcel
    // only once the owner callback has set the pointer it compares with.
    w.startPacket(owner, &c.owner);
    w.writeInt(kLarge);
    w.writeReference(c.shared, false);
    w.endPacket();
    ioWriteLargeArray(w, "parcel", &c.owner, kLarge, c.large.data());

    // Starting the packet with `&c.other` supplies the target that the first mixed packet already
    // referred to.
    w.startPacket(mixed, &c.other);
    w.writeBool(true);
    w.writeBool(false);
    for (int v : {-128, -1, 0, 1, 127})
        w.writeChar(static_cast<char>(v));
    for (int v : {0, 128, 255})
        w.writeUChar(static_cast<unsigned char>(v));
    for (int v : {-32768, -1, 0, 32767})
        w.writeShort(static_cast<short>(v));
    w.writeUShort(65535);
    for (int v : {INT32_MIN, -1, 0, 1, INT32_MAX})
        w.writeInt(v);
    w.writeUInt(4294967295u);
    w.writeInt64(INT64_MIN);
    w.writeInt64(INT64_MAX);
    w.writeUInt64(UINT64_MAX);
    for (float f : kFloats)
        w.writeFloat(f);
    for (double d : kDoubles)
        w.writeDouble(d);
    w.writeCString("tab\there \"quoted\" {braced}");
    w.writeCString("");
    // Each startChunk is matched by a nextChunk in the reader, at the same point between values.
    w.startChunk();
    const bool bools[5] = {true, false, false, true, true};
    w.writeBoolArray(bools, 5);
    const char chars[4] = {'a', '\\', '"', -3};
    w.writeCharArray(chars, 4);
    const unsigned char uchars[3] = {0, 127, 255};
    w.writeUCharArray(uchars, 3);
    const short shorts[3] = {-300, 0, 300};
    w.writeShortArray(shorts, 3);
    const unsigned short ushorts[2] = {1, 65000};
    w.writeUShortArray(ushorts, 2);
    // The sub-packet has a chunk boundary of its own, so the reader has to step through a chunk
    // inside it and then resume the outer packet with the int64 array.
    w.startSubPacket();
    const int ints[4] = {7, -7, INT32_MAX, INT32_MIN};
    w.writeIntArray(ints, 4);
    w.startChunk();
    const unsigned int uints[2] = {0, 4000000000u};
    w.writeUIntArray(uints, 2);
    w.endSubPacket();
    w.writeInt64Array(c.longs.data(), static_cast<int>(c.longs.size()));
    // Above INT64_MAX but below UINT64_MAX, so a detour through a signed type would show.
    const uint64_t ulongs[2] = {0, 18000000000000000000ull};
    w.writeUInt64Array(ulongs, 2);
    w.startChunk();
    w.writeFloatArray(c.floats.data(), static_cast<int>(c.floats.size()));
    w.writeDoubleArray(kDoubles, static_cast<int>(sizeof kDoubles / sizeof *kDoubles));
    // An empty array given as a null pointer with count 0; readMixed ends before it and makes no
    // matching call.
    w.writeDoubleArray(nullptr, 0);
    w.endPacket();
}

// Reads what writeContent wrote and checks every value.
struct Checker {
    const Content& c;
    int mixedPackets = 0;
    // The reader is given the addresses of these two pointers while their targets are still
    // undefined, so the Checker must stay in place until the whole file is read. They are examined
    // only afterwards.
    void* first = nullptr;
    void* second = nullptr;
    std::vector<double> large;
    int otherObject = 0;
    // Collected instead of asserted on the spot, so the test can report them together with the
    // name of the mode.
    std::vector<std::string> failures;

    // The ASCII forms keep 7 significant digits of a float and 16 of a
    // double, so there the numbers come back close, not equal.
    bool exact = true;

    // The parentheses give `large` 2500 zeros; braces would make a vector of two elements. It
    // needs its full size before reading because parcels are stored through data().
    Checker(const Content& content, bool exactNumbers) : c(content), large(kLarge, 0.0), exact(exactNumbers) {}

    // Compares bytes, so T should be a plain scalar without padding. Both arguments must deduce
    // the same T, hence the casts at the calls.
    template <class T>
    void expect(const T& got, const T& want, const char* what)
    {
        if (std::memcmp(&got, &want, sizeof(T)) != 0)
            failures.push_back(what);
    }
    template <class T>
    bool close(T got, T want) const
    {
        // Values that compare equal still go through the byte comparison, so 0.0 read for -0.0
        // fails in the ASCII forms too. It also settles infinity, for which the difference below
        // would be NaN.
        if (exact || got == want)
            return std::memcmp(&got, &want, sizeof(T)) == 0;
        // Relative to the larger magnitude and just above the rounding of the printed digits: 7
        // digits can be off by 5e-7 relative, 16 digits by 5e-16. For 1/3 as a float the allowance
        // is about 3.3e-7.
        const double tolerance = sizeof(T) == 4 ? 1e-6 : 1e-15;
        return std::fabs(double(got) - double(want)) <= tolerance * std::fmax(std::fabs(double(got)), std::fabs(double(want)));
    }
    template <class T>
    void expectClose(T got, T want, const char* what)
    {
        if (!close(got, want))
            failures.push_back(what);
    }
    // Stops at the first mismatch, so a damaged array adds one failure instead of thousands.
    template <class T>
    void expectClose(const T* got, const T* want, size_t n, const char* what)
    {
        for (size_t i = 0; i < n; ++i)
            if (!close(got[i], want[i])) {
                failures.push_back(what);
                return;
            }
    }

    // Both mixed packets arrive through the same callback and are told apart only by order: the
    // first holds references, the second the values.
    void readMixed(ioReadContext& r)
    {
        if (mixedPackets++ == 0) {
            r.readReferenceUsage(&first, 1);
            r.readReferenceUsage(&second, 2);
            // Starts non-null so that a reader which leaves the pointer untouched fails the check.
            void* none = reinterpret_cast<void*>(1);
            r.readReferenceUsage(&none, 3);
            expect(none, static_cast<void*>(nullptr), "null reference");
            return;
        }
        // Makes `otherObject` the target of the reference left open by the first packet; the test
        // later expects `second` to hold this address.
        r.definePacketReference(&otherObject);
        expect(r.readBool(), true, "bool");
        expect(r.readBool(), false, "bool");
        for (int v : {-128, -1, 0, 1, 127})
            expect(r.readChar(), static_cast<char>(v), "char");
        for (int v : {0, 128, 255})
            expect(r.readUChar(), static_cast<unsigned char>(v), "uchar");
        for (int v : {-32768, -1, 0, 32767})
            expect(r.readShort(), static_cast<short>(v), "short");
        expect(r.readUShort(), static_cast<unsigned short>(65535), "ushort");
        for (int v : {INT32_MIN, -1, 0, 1, INT32_MAX})
            expect(r.readInt(), v, "int");
        expect(r.readUInt(), 4294967295u, "uint");
        expect(r.readInt64(), INT64_MIN, "int64");
        expect(r.readInt64(), INT64_MAX, "int64");
        expect(r.readUInt64(), UINT64_MAX, "uint64");
        for (float f : kFloats)
            expectClose(r.readFloat(), f, "float");
        for (double d : kDoubles)
            expectClose(r.readDouble(), d, "double");
        const char* s = r.readCString();
        if (!s || std::string(s) != "tab\there \"quoted\" {braced}")
            failures.push_back("cstring");
        s = r.readCString();
        // An empty string must come back as a pointer to a terminator, not as null.
        if (!s || *s)
            failures.push_back("empty cstring");
        r.nextChunk();
        bool bools[5];
        r.readBoolArray(bools, 5);
        for (int i = 0; i < 5; ++i)
            expect(bools[i], i == 0 || i >= 3, "bool array");
        char chars[4];
        r.readCharArray(chars, 4);
        // The written -3 is the byte 0xFD.
        if (std::memcmp(chars, "a\\\"\xfd", 4) != 0)
            failures.push_back("char array");
        unsigned char uchars[3];
        r.readUCharArray(uchars, 3);
        expect(uchars[2], static_cast<unsigned char>(255), "uchar array");
        short shorts[3];
        r.readShortArray(shorts, 3);
        expect(shorts[0], static_cast<short>(-300), "short array");
        unsigned short ushorts[2];
        r.readUShortArray(ushorts, 2);
        expect(ushorts[1], static_cast<unsigned short>(65000), "ushort array");
        r.startSubPacket();
        int ints[4];
        r.readIntArray(ints, 4);
        expect(ints[3], INT32_MIN, "int array");
        r.nextChunk();
        unsigned int uints[2];
        r.readUIntArray(uints, 2);
        expect(uints[1], 4000000000u, "uint array");
        r.endSubPacket();
        std::vector<int64_t> longs(c.longs.size());
        r.readInt64Array(longs.data(), static_cast<int>(longs.size()));
        if (longs != c.longs)
            failures.push_back("int64 array");
        uint64_t ulongs[2];
        r.readUInt64Array(ulongs, 2);
        expect(ulongs[1], uint64_t(18000000000000000000ull), "uint64 array");
        r.nextChunk();
        std::vector<float> floats(c.floats.size());
        r.readFloatArray(floats.data(), static_cast<int>(floats.size()));
        expectClose(floats.data(), c.floats.data(), floats.size(), "float array");
        double doubles[sizeof kDoubles / sizeof *kDoubles];
        r.readDoubleArray(doubles, static_cast<int>(sizeof kDoubles / sizeof *kDoubles));
        expectClose(doubles, kDoubles, sizeof kDoubles / sizeof *kDoubles, "double array");
    }
};

// The name is both the golden file's name and the label in failure messages, so a new entry needs
// a checked-in file.
const struct Mode {
    ioWriteMethod method;
    const char* name;
} kModes[] = {
    {ioWriteBinary, "binary.pkt"},
    {ioWriteAscii, "ascii.pkt"},
    {ioWriteBinaryDebug, "binary_debug.pkt"},
    {ioWriteAsciiDebug, "ascii_debug.pkt"},
};

struct GoldenFixture : ::testing::Test {
    TempDir dir;
    // Initialised from `dir`, so it must stay declared after it. Every mode writes to this same
    // path in turn.
    std::string file = dir.file("p");
    Content content;

    // Without KR_TEST_DATA_DIR the path is relative, so the test must then run from the folder
    // that contains `src`.
    std::string golden(const Mode& m) const
    {
        const char* data = std::getenv("KR_TEST_DATA_DIR");
        return std::string(data ? data : "src/Components/Base/Packet/tests") + "/golden/" + m.name;
    }

    std::string write(const Mode& m)
    {
        auto* mixed = new LambdaType("mixed");
        auto* owner = new LambdaType("owner");
        auto* parcel = new LambdaType("parcel");
        TestRegistry reg(false, {mixed, owner, parcel});
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(writePacketFile(file, m.method, reg, [&](ioWriteContext& w) { writeContent(w, mixed, owner, content); }),
                  ioStatusGood);
        return readBytes(file);
    }
};

}  // namespace

TEST_F(GoldenFixture, WrittenFilesAreByteEqualToTheCheckedInOnes)
{
    const char* regenerate = std::getenv("KR_WRITE_GOLDEN");
    for (const Mode& m : kModes) {
        const std::string bytes = write(m);
        // An empty variable counts as unset. When regenerating, the loop skips every comparison,
        // so the test then checks only that writing succeeds.
        if (regenerate && *regenerate) {
            writeBytes(std::string(regenerate) + "/" + m.name, bytes);
            continue;
        }
        const std::string want = readBytes(golden(m));
        ASSERT_FALSE(want.empty()) << golden(m);
        EXPECT_EQ(bytes.size(), want.size()) << m.name;
        // The first differing byte, not a dump of both files.
        size_t at = 0;
        // If one file is a prefix of the other, this stops at the shorter length: 10 bytes against
        // 12 with the same start report byte 10.
        while (at < bytes.size() && at < want.size() && bytes[at] == want[at])
            ++at;
        EXPECT_TRUE(bytes == want) << m.name << " differs first at byte " << at;
    }
}

// Reads the checked-in files, not freshly written ones, so a writer and reader that change
// together cannot hide a break with stored files.
TEST_F(GoldenFixture, CheckedInFilesReadBackEveryValue)
{
    for (const Mode& m : kModes) {
        const bool binary = m.method == ioWriteBinary || m.method == ioWriteBinaryDebug;
        Checker check(content, binary);
        void* ownerObject = nullptr;
        int parcels = 0;
        auto* mixed = new LambdaType("mixed", [&](ioReadContext& r) { check.readMixed(r); });
        auto* owner = new LambdaType("owner", [&](ioReadContext& r) {
            // The vector's own address, not that of its elements, stands for the owner; the parcel
            // callback compares its reference with it.
            r.definePacketReference(&check.large);
            ownerObject = &check.large;
            if (r.readInt() != kLarge)
                check.failures.push_back("owner count");
            r.readReferenceUsage();
        });
        auto* parcel = new LambdaType("parcel", [&](ioReadContext& r) {
            void* p = r.readReferenceUsage();
            // The owner is compared first, so a parcel that refers to something else is neither
            // read into the array nor counted.
            if (p == ownerObject && ioReadArrayParcel(r, check.large.data(), kLarge))
                ++parcels;
        });
        TestRegistry reg(true, {mixed, owner, parcel});
        std::vector<void*> strings;
        EXPECT_EQ(readPacketFile(golden(m), reg,
                                 [&](ioReadContext& r) {
                                     for (int n = 1; n < 10; ++n)
                                         if (void* d = r.getReferenceDefinition(n))
                                             if (d != &check.large && d != &check.otherObject)
                                                 strings.push_back(d);
                                 }),
                  ioStatusGood)
            << m.name;
        EXPECT_EQ(check.mixedPackets, 2) << m.name;
        EXPECT_EQ(parcels, 3) << m.name;
        // Adds to `failures`, so it must run after the read and before the final check of that
        // list.
        check.expectClose(check.large.data(), content.large.data(), kLarge, "large array");
        ASSERT_NE(check.first, nullptr) << m.name;
        EXPECT_STREQ(static_cast<const char*>(check.first), content.shared) << m.name;
        EXPECT_EQ(check.second, &check.otherObject) << m.name;
        // The shared text; the empty one, used by no packet, is freed by the read.
        ASSERT_EQ(strings.size(), 1u) << m.name;
        EXPECT_EQ(strings[0], check.first) << m.name;
        EXPECT_TRUE(check.failures.empty()) << m.name << ": " << (check.failures.empty() ? "" : check.failures[0]);
        // Freed last, because `check.first` points to the same memory and is compared above.
        for (void* s : strings)
            std::free(s);
    }
}
