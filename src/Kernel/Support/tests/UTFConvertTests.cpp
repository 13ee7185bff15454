/*
 * Checks the conversions between UTF-16 and UTF-32, both of which advance the caller's source and
 * target pointers as they go. The helpers to16 and to32 wrap those pointers and return the success
 * flag, the output written and the number of source units consumed. The tests then cover surrogate
 * pairs, bad values in strict and lenient mode, input that ends early and targets that are too
 * small. The last one compares the result with Python's own encoder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/Support/UTFConvert.h"

using epSupport::UTF16toUTF32;
using epSupport::UTF32toUTF16;

namespace {

// read counts the source units consumed, which shows where a failed conversion stopped.
struct Result32to16 {
    bool ok;
    std::vector<uint16_t> out;
    size_t read;
};

Result32to16 to16(std::vector<uint32_t> in, bool strict, size_t room = 64)
{
    // One element more than the converter is told about, filled with a marker, so that a write
    // past the end is noticed.
    std::vector<uint16_t> buf(room + 1, 0xAAAA);
    const uint32_t* s = in.data();
    uint16_t* t = buf.data();
    const bool ok = UTF32toUTF16(&s, in.data() + in.size(), &t, buf.data() + room, strict);
    EXPECT_EQ(buf[room], 0xAAAA);  // nothing past the end
    // Output runs from the start of the buffer to where the converter left t, so a partial result
    // is returned too.
    return {ok, std::vector<uint16_t>(buf.data(), t), static_cast<size_t>(s - in.data())};
}

struct Result16to32 {
    bool ok;
    std::vector<uint32_t> out;
    size_t read;
};

Result16to32 to32(std::vector<uint16_t> in, bool strict, size_t room = 64)
{
    std::vector<uint32_t> buf(room + 1, 0xAAAAAAAA);
    const uint16_t* s = in.data();
    uint32_t* t = buf.data();
    const bool ok = UTF16toUTF32(&s, in.data() + in.size(), &t, buf.data() + room, strict);
    return {ok, std::vector<uint32_t>(buf.data(), t), static_cast<size_t>(s - in.data())};
}

}  // namespace

TEST(UTFConvert, SurrogatePairsBothWays)
{
    auto r = to16({0x41, 0x1F600}, true);
    EXPECT_TRUE(r.ok);
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(r.out, (std::vector<uint16_t>{0x41, 0xD83D, 0xDE00}));
    auto b = to32({0x41, 0xD83D, 0xDE00}, true);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.out, (std::vector<uint32_t>{0x41, 0x1F600}));
}

TEST(UTFConvert, BadValuesStrictAndLenient)
{
    auto lone = to16({0xDC00}, false);
    EXPECT_TRUE(lone.ok);
    EXPECT_EQ(lone.out, (std::vector<uint16_t>{0xFFFD}));
    // In strict mode a surrogate ends the conversion in front of the bad value, so 0x42 is never
    // reached.
    auto loneStrict = to16({0x41, 0xDC00, 0x42}, true);
    EXPECT_FALSE(loneStrict.ok);
    EXPECT_EQ(loneStrict.read, 1u);  // stopped at the surrogate

    auto big = to16({0x110000, 0x42}, false);
    EXPECT_TRUE(big.ok);
    EXPECT_EQ(big.out, (std::vector<uint16_t>{0xFFFD, 0x42}));
    // A value above 0x10FFFF is treated differently: the result is false, yet the rest is still
    // converted.
    auto bigStrict = to16({0x41, 0x110000, 0x42}, true);
    EXPECT_FALSE(bigStrict.ok);
    EXPECT_EQ(bigStrict.out, (std::vector<uint16_t>{0x41, 0x42}));  // dropped, went on
    EXPECT_EQ(bigStrict.read, 3u);

    // In this direction lenient mode copies an unpaired surrogate unchanged instead of writing
    // 0xFFFD.
    auto lowAlone = to32({0xDC00, 0x41}, false);
    EXPECT_TRUE(lowAlone.ok);
    EXPECT_EQ(lowAlone.out, (std::vector<uint32_t>{0xDC00, 0x41}));
    EXPECT_FALSE(to32({0xDC00}, true).ok);
    auto highThenText = to32({0xD800, 0x41}, false);
    EXPECT_EQ(highThenText.out, (std::vector<uint32_t>{0xD800, 0x41}));
    EXPECT_FALSE(to32({0xD800, 0x41}, true).ok);
}

TEST(UTFConvert, EndsAndFullTargets)
{
    // A high surrogate at the very end fails even in lenient mode, as its partner may still
    // follow. The source pointer stays on it, so a caller can go on from there with more input.
    auto trailing = to32({0x41, 0x42, 0xD83D}, false);
    EXPECT_FALSE(trailing.ok);
    EXPECT_EQ(trailing.read, 2u);
    EXPECT_EQ(trailing.out, (std::vector<uint32_t>{0x41, 0x42}));

    // One of the two places is taken by 0x41, and the pair needs two, so neither half is written.
    auto shortRoom = to16({0x41, 0x1F600}, false, 2);
    EXPECT_FALSE(shortRoom.ok);
    EXPECT_EQ(shortRoom.out, (std::vector<uint16_t>{0x41}));  // no half pair
    EXPECT_EQ(shortRoom.read, 1u);

    auto full = to32({0x41, 0x42}, false, 1);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.read, 1u);

    auto empty = to16({}, true);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.out.empty());
    EXPECT_EQ(empty.read, 0u);
}

// Python's codecs agree on valid text.
TEST(UTFConvert, AgreesWithPython)
{
    if (std::system("/usr/bin/python3 -c 'import codecs' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    // Chosen around the borders: 0xFFFF is the last single unit, 0x10000 the first pair, 0x10FFFF
    // the last one, and 0xD7FF and 0xE000 enclose the surrogates.
    const std::vector<uint32_t> text = {0x48, 0xE9, 0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0xD7FF, 0xE000};
    auto r = to16(text, true);
    ASSERT_TRUE(r.ok);
    std::string script = "/usr/bin/python3 -c 'import sys; s=\"\".join(chr(int(x,16)) for x in sys.argv[1:]); "
                         "b=s.encode(\"utf-16-le\"); print(\" \".join(\"%04x\" % int.from_bytes(b[i:i+2],\"little\") "
                         "for i in range(0,len(b),2)))'";
    // The code points go behind the quoted script as hex arguments, which keeps non-ASCII text out
    // of the shell command.
    for (uint32_t c : text) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %x", c);
        script += hex;
    }
    FILE* p = popen(script.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<uint16_t> expected;
    unsigned u;
    while (std::fscanf(p, "%x", &u) == 1)
        expected.push_back(static_cast<uint16_t>(u));
    pclose(p);
    EXPECT_EQ(r.out, expected);
    auto back = to32(r.out, true);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.out, text);
}
