/*
 * Checks the 16-bit index containers: sorting strips and fans by length, turning line strips into
 * segment pairs, caching strip starts, and the small fixed-capacity attribute lists. Sequences are
 * stored as one flat run of points plus a list of lengths, so the position of each strip depends
 * on all lengths before it. Helpers build 32-bit sequences and copy results to int vectors for
 * comparison. The start cache holds pointers into its own sequence's points, which is why copies
 * and edits need the checks made here.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "GeometryDefinitions/MeshSequence.h"
#include "Render/MeshShort.h"

using namespace krRen;

namespace {

// The lengths are not compared with the number of points, so a test can also build an inconsistent
// sequence, such as three points with a claimed length of 5.
krGeom::MeshSequence meshShortSeq(std::initializer_list<int32_t> points, std::initializer_list<int32_t> lengths)
{
    krGeom::MeshSequence s;
    s.getPoints().resize(int32_t(points.size()));
    s.getLengths().resize(int32_t(lengths.size()));
    int32_t i = 0;
    for (int32_t p : points)
        s.getPoints()[i++] = p;
    i = 0;
    for (int32_t l : lengths)
        s.getLengths()[i++] = l;
    return s;
}

// Widening to int lets one helper compare index arrays of different element types with plain lists
// of numbers.
template <class T>
std::vector<int> meshShortList(const krGeom::Array<T>& a)
{
    std::vector<int> out;
    for (int32_t i = 0; i < a.size(); ++i)
        out.push_back(int(a[i]));
    return out;
}

}  // namespace

TEST(MeshShortIndices, KeepsLongStripsAndFansAndLoosensTriangles)
{
    // The strip of 5 is kept, the strip of 3 is a single triangle and moves to the loose list, and
    // the strip of 2 forms no triangle and disappears.
    const krGeom::MeshSequence strips = meshShortSeq({0, 1, 2, 3, 4, 10, 11, 12, 20, 21}, {5, 3, 2});
    const krGeom::MeshSequence fans = meshShortSeq({30, 31, 32, 40, 41, 42, 43, 44, 70000}, {3, 6});
    MeshShortIndices idx;
    idx.setStripsAndFans(strips, fans);

    ASSERT_TRUE(idx.haveStrips());
    ASSERT_TRUE(idx.haveFans());
    ASSERT_TRUE(idx.haveTriangles());
    EXPECT_EQ(meshShortList(idx.getStrips().getLengths()), (std::vector<int>{5}));
    EXPECT_EQ(meshShortList(idx.getStrips().getPoints()), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(meshShortList(idx.getFans().getLengths()), (std::vector<int>{6}));
    // 70,000 keeps its low 16 bits.
    EXPECT_EQ(meshShortList(idx.getFans().getPoints()), (std::vector<int>{40, 41, 42, 43, 44, 4464}));
    // Loose triangles from strips come before those from fans.
    EXPECT_EQ(meshShortList(idx.getTriangles()), (std::vector<int>{10, 11, 12, 30, 31, 32}));

    // Replacing starts afresh.
    idx.setStripsAndFans(meshShortSeq({}, {}), meshShortSeq({1, 2}, {2}));
    // The two-point fan yields nothing, so these checks also show that the earlier strips, fans
    // and triangles are gone.
    EXPECT_FALSE(idx.haveStrips());
    EXPECT_FALSE(idx.haveFans());
    EXPECT_FALSE(idx.haveTriangles());

    // Lengths that claim more points than the sequence holds are refused.
    EXPECT_THROW(idx.setStripsAndFans(meshShortSeq({1, 2, 3}, {5}), meshShortSeq({}, {})), std::invalid_argument);

    const int loose[6] = {1, 2, 3, 65536, 65537, 4};
    // The count is of indices, not triangles. Each index keeps its low 16 bits, so 65536 becomes 0
    // and 65537 becomes 1.
    idx.setIndividualTriangles(loose, 6);
    EXPECT_EQ(meshShortList(idx.getTriangles()), (std::vector<int>{1, 2, 3, 0, 1, 4}));
    MeshShortIndices copy(idx);
    EXPECT_EQ(meshShortList(copy.getTriangles()), meshShortList(idx.getTriangles()));
}

TEST(MeshShortLineStrips, StripsBecomeSegmentPairs)
{
    // A strip of n points, with n at least 2, becomes n - 1 pairs, so its length becomes 2 * (n -
    // 1): 4 points give 6. The pairs do not follow strip order; 7, 8, 9, 10 starts with its middle
    // segment 8, 9. A single point gives no pair but keeps an entry of length 0, so the lengths
    // still match the strips one to one.
    struct Case {
        std::initializer_list<int32_t> points;
        std::initializer_list<int32_t> lengths;
        std::vector<int> outPoints;
        std::vector<int> outLengths;
    };
    const Case cases[] = {
        {{7, 8, 9, 10}, {4}, {8, 9, 7, 8, 10, 9}, {6}},
        {{1, 2, 3}, {2, 1}, {1, 2}, {2, 0}},
        {{5, 6, 7}, {3}, {6, 7, 5, 6}, {4}},
        {{}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        MeshShortLineStrips lines;
        lines.set(MeshShortSequence(meshShortSeq(c.points, c.lengths)));
        EXPECT_EQ(meshShortList(lines.getStrips().getPoints()), c.outPoints);
        EXPECT_EQ(meshShortList(lines.getStrips().getLengths()), c.outLengths);
    }
}

TEST(MeshShortSequence, StartsAreComputedOnDemandAndCounted)
{
    MeshShortSequence empty;
    EXPECT_EQ(empty.getStarts().size(), 0);

    MeshShortSequence s(meshShortSeq({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 3, 5}));
    // Ten 16-bit points take 20 bytes and three 32-bit lengths take 12. The starts are not counted
    // until getStarts() has built them.
    EXPECT_EQ(s.getSizeInBytes(), 20 + 12);
    const krGeom::Array<const uint16_t*>& starts = s.getStarts();
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[0], s.getPoints().get());
    // The starts are running sums of the lengths 2, 3 and 5, so the strips begin at points 0, 2
    // and 5. Each point equals its own position, so the value read shows the offset.
    EXPECT_EQ(*starts[1], 2);
    EXPECT_EQ(*starts[2], 5);
    EXPECT_EQ(s.getSizeInBytes(), 20 + 12 + 3 * int(sizeof(void*)));

    // Copies and assignment leave the target's cache empty.
    MeshShortSequence copy(s);
    // A copied cache would still point into the points of s, so the copy begins without one and
    // has 32 bytes again.
    EXPECT_EQ(copy.getSizeInBytes(), 32);
    MeshShortSequence assigned;
    // The target builds its starts while empty, so the assignment has to discard that state before
    // the new starts can be right.
    assigned.getStarts();
    assigned = s;
    EXPECT_EQ(assigned.getSizeInBytes(), 32);
    EXPECT_EQ(*assigned.getStarts()[2], 5);

    // After a change and clearStarts() the cache follows the new lengths.
    s.getLengths()[0] = 4;
    s.getLengths()[1] = 1;
    // Edits made through getLengths() do not touch starts already built, so the cache has to be
    // dropped by hand. The new lengths 4, 1 and 5 still add up to ten points and begin at 0, 4 and
    // 5.
    s.clearStarts();
    EXPECT_EQ(*s.getStarts()[1], 4);
    EXPECT_EQ(*s.getStarts()[2], 5);

    MeshShortSequence other;
    // The points and lengths change places, leaving s with the empty sequence and other with three
    // strips.
    other.swap(s);
    EXPECT_EQ(s.getPoints().size(), 0);
    EXPECT_EQ(other.getStarts().size(), 3);
}

TEST(MeshAttributes, NamesAndPairLists)
{
    EXPECT_STREQ(MeshAttrTex1D.asChar(), "tex1D");
    EXPECT_STREQ(MeshAttrUTangents.asChar(), "UTangents");
    EXPECT_STREQ(MeshAttrVTangents.asChar(), "VTangents");
    EXPECT_STREQ(MeshAttrChordalUVs.asChar(), "ChordalUVs");
    EXPECT_STREQ(MeshAttrOcclusion.asChar(), "Occlusion");
    EXPECT_STREQ(MeshAttrDisplacementVert.asChar(), "displacementVert");
    EXPECT_STREQ(MeshAttrDisplacementNorm.asChar(), "displacementNorm");

    MeshAttributes attrs;
    EXPECT_EQ(attrs.numTexCoords(), 0);
    EXPECT_EQ(attrs.numAttributes(), 0);
    // Serves only as a recognizable address to compare with; the test itself never reads through
    // it.
    const krGeom::MeshAttributes* fake = reinterpret_cast<const krGeom::MeshAttributes*>(&attrs);
    // Four entries fill the list, so the fifth throws length_error. The copy taken afterwards
    // still has four, which shows that the failed call added nothing.
    for (int unit = 0; unit < 4; ++unit)
        attrs.addTexCoords(unit, fake);
    attrs.addAttributes(7, nullptr);
    EXPECT_EQ(attrs.numTexCoords(), 4);
    EXPECT_EQ(attrs.texCoords(3).key, 3);
    EXPECT_EQ(attrs.texCoords(3).attribute, fake);
    EXPECT_EQ(attrs.attributes(0).key, 7);
    EXPECT_THROW(attrs.addTexCoords(4, fake), std::length_error);
    MeshAttributes copy = attrs;
    EXPECT_EQ(copy.numTexCoords(), 4);
    EXPECT_EQ(copy.numAttributes(), 1);
}
