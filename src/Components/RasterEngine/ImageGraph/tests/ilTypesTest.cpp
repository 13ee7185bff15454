/*
 * Pins down the behaviour of the image library's basic value types: status numbers, names, tiles,
 * channel maps, pixels, buffers, lists, class chains, reference counts and pages. The cases share
 * no state; each builds its own objects and compares them with literal results. Many inputs sit on
 * an edge, such as touching tiles, an index past the end or a product too large for the address
 * space. The expected values therefore serve as the written rule for rounding, clamping and empty
 * results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

TEST(ilStatusNumbers, AreTheApi)
{
    // The numbers are spelled out so that inserting or reordering an enumerator fails here instead
    // of silently changing the values callers see.
    EXPECT_EQ(0, ilStatusOk);
    EXPECT_EQ(3, ilStatusNoData);
    EXPECT_EQ(7, ilStatusIncomplete);
    EXPECT_EQ(10, ilStatusNotInvertible);
    EXPECT_EQ(14, ilStatusInputCount);
    EXPECT_EQ(18, ilStatusBadInput);
    EXPECT_EQ(19, ilStatusModelMismatch);
    EXPECT_EQ(20, ilStatusUnsupported);
    EXPECT_EQ(24, ilStatusClipped);
    EXPECT_EQ(25, ilStatusBadIndex);
    EXPECT_EQ(29, ilStatusNotAllowed);
}

TEST(ilNames, ShortAndDumpNames)
{
    EXPECT_STREQ("unsigned long", ilTypeName(ilTypeULong));
    EXPECT_STREQ("unknown", ilTypeName(ilTypeUndefined));
    // The two name tables treat an undefined type differently: the short name is a word, the dump
    // name an empty string.
    EXPECT_STREQ("", ilTypeDumpName(ilTypeUndefined));
    EXPECT_STREQ("upper-left (X varies fastest)", ilCoordSpaceDumpName(ilSpaceUpperLeft));
    EXPECT_STREQ("unspecified", ilCoordSpaceDumpName(0));
    EXPECT_STREQ("unknown", ilCoordSpaceName(0));
    EXPECT_STREQ("grey: minimum value black", ilColorModelDumpName(ilModelGrey));
    EXPECT_STREQ("unspecified", ilColorModelDumpName(ilModelYCC));
    EXPECT_STREQ("Lempel-Ziv & Welch", ilCompressName(ilCompressLZW));
    EXPECT_STREQ("unknown", ilCompressName(2));
    EXPECT_EQ(-1, ilColorModelChannels(13));
    EXPECT_EQ(0, ilColorModelChannels(ilModelMultiSpectral));
    EXPECT_EQ(4, ilColorModelChannels(ilModelABGR));
}

TEST(ilTile, EdgeSharingTilesIntersectButTheirIntersectionIsEmpty)
{
    const ilTile a(0, 0, 10, 10), b(10, 0, 10, 10);
    // The output tile starts with odd values, so the checks below can tell which fields the
    // two-dimensional test writes and which it leaves as they were.
    ilTile out(99, 99, 7, 0, 0, 3);
    EXPECT_TRUE(a.intersects(b, &out));
    EXPECT_EQ(10, out.x);
    EXPECT_EQ(0, out.nx);
    EXPECT_EQ(7, out.z);  // z left alone
    EXPECT_EQ(3, out.nz);
    const ilTile i(a, b);
    EXPECT_EQ(0, i.nx);  // touching: an extent of 0, not a negative one
    EXPECT_EQ(10, i.ny);
    // The origin is the larger of the two on each axis: max(0, 12) = 12 and max(0, 3) = 3.
    const ilTile apart(a, ilTile(12, 3, 5, 5));
    EXPECT_EQ(ilTile(12, 3, 0, 0, 0, 0), apart);  // disjoint: all extents 0, origins kept
    EXPECT_FALSE(a.intersects(ilTile(11, 0, 5, 5)));
}

TEST(ilTile, CropClipAndLimitedContainment)
{
    ilTile t(0, 0, 10, 10);
    t.cropTo(ilTile(20, 20, 5, 5));
    // Unlike the constructor that takes two tiles, cropTo lets the extent go negative when the
    // tiles are disjoint, so callers must test for nx <= 0 and not just for 0.
    EXPECT_LT(t.nx, 0);
    ilTile n(-30, -5, 20, 10);
    n.clipPositive();
    // In x the tile spans -30 to -10 and vanishes; in y it spans -5 to 5, which leaves 0 to 5.
    EXPECT_EQ(ilTile(0, 0, 0, 0, 5, 1), n);
    const ilTile box(0, 0, 0, 100, 100, 1);
    const ilTile runsOff(90, 0, 0, 20, 10, 1);
    EXPECT_FALSE(box.contains(runsOff));
    // The limits cut the inner tile first: 90 to 110 becomes 90 to 100, which fits the box. A box
    // 95 wide still misses the last five columns.
    EXPECT_TRUE(box.contains(runsOff, 100, 100, 1));
    EXPECT_FALSE(ilTile(0, 0, 0, 95, 100, 1).contains(runsOff, 100, 100, 1));
}

TEST(ilConfig, MapsInvertsAndComposes)
{
    // With no list, the last argument is a plain offset: channel 0 maps to 2 and 1 to 3. Index 2
    // is past the two channels and yields -1.
    const ilConfig off(ilTypeUChar, ilOrderInterleaved, 2, nullptr, 2);
    EXPECT_EQ(2, off.mapChan(0));
    EXPECT_EQ(3, off[1]);
    EXPECT_EQ(-1, off.mapChan(2));
    const int32_t dup[2] = {3, 3};
    EXPECT_FALSE(ilConfig(ilTypeUChar, ilOrderInterleaved, 2, dup).isInvertable());
    const int32_t list[2] = {3, 1};
    const ilConfig c(ilTypeUChar, ilOrderInterleaved, 2, list);
    EXPECT_TRUE(c.isInvertable());
    int32_t inv[4];
    // The list sends 0 to 3 and 1 to 1, so the inverse holds 0 at index 3 and 1 at index 1.
    // Targets that nothing maps to get -1.
    c.invert(4, inv);
    EXPECT_EQ(-1, inv[0]);
    EXPECT_EQ(1, inv[1]);
    EXPECT_EQ(-1, inv[2]);
    EXPECT_EQ(0, inv[3]);
    const int32_t in[2] = {1, 0};
    int32_t out[2];
    // The incoming map is applied first and its result looked up in the list: 0 goes to 1 and then
    // to list[1] = 1, while 1 goes to 0 and then to list[0] = 3.
    c.compose(2, in, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(3, out[1]);
}

TEST(ilPixel, ElementsReadAndWriteByTheirTypeRules)
{
    ilPixel empty;
    EXPECT_EQ(0, empty.getElem(3));
    // Writing to an empty pixel gives it the type double and grows it to index + 1 elements.
    empty.setElem(5.7, 2);
    EXPECT_EQ(ilTypeDouble, empty.type());
    EXPECT_EQ(3, empty.nc());
    EXPECT_DOUBLE_EQ(5.7, empty.getElem(2));

    const uint8_t zero[2] = {0, 0};
    ilPixel u(ilTypeUChar, 2, zero);
    // Stores truncate toward zero and then wrap: 5.7 becomes 5, and -1.5 becomes -1, which is 255
    // in eight bits.
    u.setElem(5.7, 0);
    u.setElem(-1.5, 1);
    EXPECT_EQ(5, u.getElem(0));
    EXPECT_EQ(255, u.getElem(1));
    EXPECT_EQ(255, u.getElem(40));  // past the end: the last element
    u.setElem(1, -1);                // ignored
    EXPECT_EQ(2, u.nc());

    // The top bit is set, so a detour through a signed 32-bit integer would read back as -16.
    const uint32_t big = 0xFFFFFFF0u;
    EXPECT_EQ(4294967280.0, ilPixel(ilTypeULong, 1, &big).getElem(0));

    ilPixel bits(ilTypeBit, 10);
    // Bits also truncate before the test for nonzero: 3 sets the bit, 0.5 becomes 0 and clears it.
    // Element 9 lies in the second byte.
    bits.setElem(3, 0);
    bits.setElem(0.5, 1);
    bits.setElem(1, 9);
    EXPECT_EQ(1, bits.getElem(0));
    EXPECT_EQ(0, bits.getElem(1));
    EXPECT_EQ(1, bits.getElem(9));
    EXPECT_EQ(0x80, static_cast<const uint8_t*>(bits.elems())[0]);  // first element in the top bit

    EXPECT_EQ(-1.5, [] {
        ilPixel p(ilTypeFloat, 3);
        p.setElem(2, 0);
        // The minimum sits in the middle and is negative, so neither the first element nor a
        // starting value of 0 can pass for it.
        p.setElem(-1.5, 1);
        p.setElem(7, 2);
        return p.minElem();
    }());
}

TEST(ilPixel, ConvertCopyAndCompare)
{
    const int16_t s[2] = {-3, 300};
    const ilPixel src(ilTypeShort, 2, s);
    ilPixel p;
    // Output i takes source element map[i]: 300 wraps to 300 - 256 = 44, and -3 to 253. Entry 5
    // clamps to the last element, 300 again.
    const int32_t map[3] = {1, 0, 5};
    p.convert(src, ilTypeUChar, 3, map);
    EXPECT_EQ(44, p.getElem(0));
    EXPECT_EQ(253, p.getElem(1));
    EXPECT_EQ(44, p.getElem(2));  // out-of-range map entries clamp
    ilPixel self(src);
    // Source and destination are the same object, so the old shorts must be read before their
    // storage is replaced by floats.
    self.convert(self, ilTypeFloat);
    EXPECT_EQ(2, self.nc());
    EXPECT_EQ(300.f, self.getElem(1));
    EXPECT_TRUE(ilPixel(src) == src);
    EXPECT_TRUE(ilPixel(ilTypeShort, 1, s) != src);
    EXPECT_EQ(ilTypeUChar, NullPixel.type());
    EXPECT_EQ(4, NullPixel.nc());
    EXPECT_EQ(1, NullMaskPixel.nc());
    EXPECT_EQ(0, NullPixel.maxElem());
}

TEST(ilBuffer, SizesStridesAndOwnership)
{
    // A null data pointer makes a buffer that computes its layout without memory: 3 floats are 12
    // bytes a row, two rows 24. The later resize allocates.
    ilBuffer probe(nullptr, ilTypeFloat, 3, 2, 1, 1);
    EXPECT_EQ(nullptr, probe.data());
    EXPECT_EQ(24, probe.byteSize());
    EXPECT_EQ(12, probe.getStride(1));
    ASSERT_NE(nullptr, probe.resize(4, 4, 1, 1));
    EXPECT_TRUE(probe.ownsData());

    ilBuffer b(ilTypeShort, 5, 3);
    // Two shorts into the row is 4 bytes, and one row of five shorts is 10.
    EXPECT_EQ(static_cast<char*>(b.data()) + 2 * 2 + 10 * 1, b(2, 1));
    ilBuffer moved(std::move(b));
    EXPECT_EQ(nullptr, b.data());
    EXPECT_NE(nullptr, moved.data());

    // An x*y*z*c product beyond every address space is refused, not wrapped.
    ilBuffer huge(ilTypeDouble, 1 << 30, 1 << 30, 1 << 30, 1 << 30);
    EXPECT_EQ(nullptr, huge.data());
    EXPECT_LT(huge.byteSize(), 0);
    EXPECT_LT(ilDataBytes(ilTypeDouble, 0x7fffffff, 0x7fffffff, 0x7fffffff, 2), 0);
    // The conversion to int yields 0 for a product of 2^40, so large sizes have to go through
    // count64.
    EXPECT_EQ(0, int(ilSize(1 << 20, 1 << 20, 1, 1)));
    EXPECT_EQ(int64_t(1) << 40, ilSize(1 << 20, 1 << 20, 1, 1).count64());
}

namespace {
// The link lives inside the item, so the list stores no copies and an item must outlive its
// membership.
struct Item : ilLinkItem {
    explicit Item(int v) : value(v) {}
    int value;
};
// Does not check the result of findLink, so the index must be within the list.
int valueAt(ilIndexableList& l, int i) { return static_cast<Item*>(l.findLink(i))->value; }
}  // namespace

TEST(ilIndexableList, CursorWalksStayConsistent)
{
    std::vector<Item> items;
    for (int i = 0; i < 20; ++i)
        items.emplace_back(i);
    ilIndexableList l;
    // Linking waits until the vector is full, because growth would move the items and leave
    // dangling links.
    for (auto& it : items)
        l.append(&it);
    EXPECT_TRUE(l.isValid());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(i, valueAt(l, i));
    for (int i = 19; i >= 0; i -= 3)
        EXPECT_EQ(i, valueAt(l, i));
    EXPECT_EQ(10, valueAt(l, 10));
    Item front(-1), mid(100);
    l.insert(&front);
    EXPECT_EQ(9, valueAt(l, 10));  // cursor moved up with the insertion
    // The list now starts -1, 0, 1, 2, 3, 100, 4, so index 6 holds 4.
    l.insertAt(5, &mid);
    EXPECT_EQ(100, valueAt(l, 5));
    EXPECT_EQ(4, valueAt(l, 6));
    EXPECT_EQ(22, l.length());
    l.unlinkAt(5);
    l.unlink(&front);
    EXPECT_EQ(20, l.length());
    EXPECT_TRUE(l.isValid());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(i, valueAt(l, i));
    EXPECT_EQ(nullptr, l.findLink(20));

    ilIndexableList one;
    Item only(7);
    one.append(&only);
    EXPECT_EQ(&only, one.findLink(0));
    while (l.head())
        l.unlink(l.head());
}

TEST(ilClassList, FindsDepthInTheChain)
{
    // Static storage is needed here: the address of a parent must be a constant expression for the
    // next link of the chain.
    static constexpr ilClassList root("root", nullptr);
    static constexpr ilClassList mid("mid", &root);
    static constexpr ilClassList leaf("leaf", &mid);
    // Lookup by class returns a depth counted from 1 at the class itself, and 0 when the class is
    // not in the chain.
    EXPECT_EQ(1, leaf.find(&leaf));
    EXPECT_EQ(3, leaf.find(&root));
    EXPECT_EQ(0, mid.find(&leaf));
    EXPECT_STREQ("leaf", leaf.find(0));
    // Lookup by index does not climb to the parent: leaf has one, yet index 1 gives null.
    EXPECT_EQ(nullptr, leaf.find(1));
}

namespace {
struct Counted : kr::TempReferenceCount {
    explicit Counted(int* d) : deaths(d) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};
}  // namespace

TEST(TempReference, CountsAcrossThreadsAndDeletesWithTheLast)
{
    int deaths = 0;
    kr::TempReference<Counted> held(new Counted(&deaths));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&held] {
            for (int i = 0; i < 20000; ++i) {
                kr::TempReference<Counted> copy(held);
                (void)copy;
            }
        });
    // The count is read after the joins, when each of the 80000 copies has been dropped again and
    // held has the one reference left.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, held->refs());
    // This copy shares the deaths pointer, but its destructor runs at the end of the test, after
    // the count of 1 has been checked.
    Counted copy(*held);
    EXPECT_EQ(0, copy.refs());  // a copy starts uncounted
    held = nullptr;
    EXPECT_EQ(1, deaths);
}

TEST(ilPage, RecordsComeFromThePoolAndOwnTheirPixels)
{
    std::vector<ilPage*> pages;
    for (int i = 0; i < 300; ++i)
        pages.push_back(new ilImagePage(i, 0, 0, 0, 64));
    EXPECT_TRUE(pages[5]->matches(5, 0, 0, 0));
    EXPECT_NE(nullptr, pages[5]->getData());
    for (ilPage* p : pages)
        delete p;
    ilPage plain(1, 2, 3, 4, nullptr);
    int32_t x, y, z, c;
    plain.getPos(x, y, z, c);
    EXPECT_EQ(4, c);
    // A page without pixels is still valid, so Valid alone does not promise a buffer.
    EXPECT_TRUE(plain.Valid());
}
