#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/Utility/Hash.h"

namespace {

using kr::castSBox1;
using kr::castSBox2;
using kr::castSBox3;
using kr::castSBox4;

uint32_t bytes(const std::vector<unsigned char>& b)
{
    return kr::hashfunction(b.data(), static_cast<int>(b.size()));
}

TEST(CastSBoxes, KnownEntriesOfRfc2144)
{
    struct Entry {
        const uint32_t* box;
        int index;
        uint32_t value;
    };
    const Entry entries[] = {
        {castSBox1, 0, 0x30fb40d4}, {castSBox1, 1, 0x9fa0ff0b}, {castSBox1, 255, 0x5c8165bf},
        {castSBox2, 0, 0x1f201094}, {castSBox2, 1, 0xef0ba75b}, {castSBox2, 255, 0x4523ecf1},
        {castSBox3, 0, 0x8defc240}, {castSBox3, 1, 0x25fa5d9f}, {castSBox3, 255, 0xee353783},
        {castSBox4, 0, 0x9db30420}, {castSBox4, 1, 0x1fb6e9de}, {castSBox4, 255, 0x0aef7ed2},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(e.box[e.index], e.value) << "index " << e.index;
}

TEST(HashString, GroupsOfFourCharacters)
{
    EXPECT_EQ(kr::hashfunction(""), 0u);
    EXPECT_EQ(kr::hashfunction(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(kr::hashfunction("A"), castSBox1[size_t('A')]);
    EXPECT_EQ(kr::hashfunction("AB"), castSBox1[size_t('A')] + castSBox2[size_t('B')]);
    EXPECT_EQ(kr::hashfunction("ABC"), castSBox1[size_t('A')] + castSBox2[size_t('B')] - castSBox3[size_t('C')]);
    const uint32_t g1 = (castSBox1[size_t('A')] + castSBox2[size_t('B')] - castSBox3[size_t('C')]) ^ castSBox4[size_t('D')];
    EXPECT_EQ(kr::hashfunction("ABCD"), g1);
    EXPECT_EQ(kr::hashfunction("ABCDE"), g1 ^ castSBox1[size_t('E')]);
    // Bytes above 127 index the boxes unsigned.
    EXPECT_EQ(kr::hashfunction("\xff"), castSBox1[255]);
}

TEST(HashBytes, ShortRunsUseTheLastSteps)
{
    EXPECT_EQ(bytes({}), 0u);
    EXPECT_EQ(kr::hashfunction(reinterpret_cast<const unsigned char*>("x"), -3), 0u);
    EXPECT_EQ(bytes({7}), castSBox3[7]);
    EXPECT_EQ(bytes({7, 9}), (0u - castSBox2[7]) + castSBox3[9]);
    // Three bytes: steps 12, 13, 14 from a = 0.
    EXPECT_EQ(bytes({1, 2, 3}), ((0u ^ castSBox1[1]) - castSBox2[2]) + castSBox3[3]);
    // Five bytes: steps 10 (folds) then 11 to 14.
    const uint32_t h10 = 0u - castSBox2[4];
    const uint32_t h14 = ((castSBox4[5] ^ castSBox1[6]) - castSBox2[7]) + castSBox3[8];
    EXPECT_EQ(bytes({4, 5, 6, 7, 8}), h10 ^ h14);
}

uint32_t fifteen(const unsigned char* b)
{
    const uint32_t a1 = (castSBox2[b[0]] ^ castSBox3[b[1]]) + castSBox4[b[2]];
    const uint32_t a2 = ((castSBox2[b[3]] - castSBox3[b[4]]) + castSBox4[b[5]]) ^ castSBox1[b[6]];
    const uint32_t a3 = ((castSBox3[b[7]] + castSBox4[b[8]]) ^ castSBox1[b[9]]) - castSBox2[b[10]];
    const uint32_t a4 = ((castSBox4[b[11]] ^ castSBox1[b[12]]) - castSBox2[b[13]]) + castSBox3[b[14]];
    return a1 ^ a2 ^ a3 ^ a4;
}

TEST(HashBytes, FullPatternAndRemainder)
{
    std::vector<unsigned char> b;
    for (int i = 0; i < 31; ++i)
        b.push_back(static_cast<unsigned char>(37 * i + 11));
    EXPECT_EQ(kr::hashfunction(b.data(), 15), fifteen(b.data()));
    EXPECT_EQ(kr::hashfunction(b.data(), 16), fifteen(b.data()) ^ castSBox3[b[15]]);
    EXPECT_EQ(kr::hashfunction(b.data(), 30), fifteen(b.data()) ^ fifteen(b.data() + 15));
    EXPECT_EQ(kr::hashfunction(b.data(), 31),
              fifteen(b.data()) ^ fifteen(b.data() + 15) ^ castSBox3[b[30]]);
    // The range form is the same rule.
    const char* c = reinterpret_cast<const char*>(b.data());
    EXPECT_EQ(kr::hashfunction(c, c + 31), kr::hashfunction(b.data(), 31));
    EXPECT_EQ(kr::hashfunction(c + 5, c + 5), 0u);
    EXPECT_EQ(kr::hashfunction(c + 5, c), 0u);
}

TEST(HashBytes, DiffersFromStringRule)
{
    const char* text = "hello";
    EXPECT_NE(kr::hashfunction(text), kr::hashfunction(text, text + 5));
}

TEST(HashWide, IsTheByteRuleLowByteFirst)
{
    const krwchar text[] = {u'A', 0x263a, 0xd83d, 0xde00, u'z'};
    const unsigned char lowFirst[] = {0x41, 0x00, 0x3a, 0x26, 0x3d, 0xd8, 0x00, 0xde, 0x7a, 0x00};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(kr::hashfunction(text, n), kr::hashfunction(lowFirst, 2 * n)) << n;
    EXPECT_EQ(kr::hashfunction(text, -1), 0u);
}

TEST(HashWords, OperandsMixTheIndex)
{
    const uint32_t w[] = {0x12345678u, 0xdeadbeefu};
    EXPECT_EQ(kr::hashfunction(w, 1), castSBox3[0] ^ w[0]);
    // Two words: steps 14 and 15 with a = 0.
    const uint32_t a = (0u - (castSBox2[0] ^ w[0])) + (castSBox3[1] ^ w[1]);
    EXPECT_EQ(kr::hashfunction(w, 2), a);
    EXPECT_EQ(kr::hashfunction(w, 0), 0u);

    // Sixteen words run the whole pattern; the index wraps at 256.
    std::vector<uint32_t> v(272);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint32_t>(i * 2654435761u);
    auto T = [&](const uint32_t* box, int i) { return box[i & 255] ^ v[i]; };
    auto block = [&](int i) {
        uint32_t h = 0;
        uint32_t x = ((T(castSBox1, i) ^ T(castSBox2, i + 1)) - T(castSBox3, i + 2)) + T(castSBox4, i + 3);
        h ^= x;
        x = ((T(castSBox2, i + 4) - T(castSBox3, i + 5)) + T(castSBox4, i + 6)) ^ T(castSBox1, i + 7);
        h ^= x;
        x = ((T(castSBox3, i + 8) + T(castSBox4, i + 9)) ^ T(castSBox1, i + 10)) - T(castSBox2, i + 11);
        h ^= x;
        x = ((T(castSBox4, i + 12) ^ T(castSBox1, i + 13)) - T(castSBox2, i + 14)) + T(castSBox3, i + 15);
        return h ^ x;
    };
    uint32_t expect = 0;
    for (int i = 0; i < 272; i += 16)
        expect ^= block(i);
    EXPECT_EQ(kr::hashfunction(v.data(), 272), expect);
    EXPECT_EQ(kr::hashfunction(v.data(), 17), block(0) ^ (castSBox3[16] ^ v[16]));
}

}  // namespace
