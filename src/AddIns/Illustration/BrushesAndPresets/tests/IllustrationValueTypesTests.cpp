// Value types of the illustration's plain values: every stored field comes
// back, the stored forms that other readers rely on (packed colours,
// one-byte pixels, old quadrilaterals) and counts from damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "ValueTypeTestUtil.h"

// Names one by one: a using-directive would make them clash with the
// raster engine's in a unity batch.
using epIllustration::BrushParams;
using epIllustration::BrushParamsType;
using epIllustration::ColorSequenceType;
using epIllustration::ILPixelType;
using epIllustration::ILTileType;
using epIllustration::LineSeg;
using epIllustration::LineSegType;
using epIllustration::PaintColorType;
using epIllustration::Rect8fType;
using epIllustration::WarpEngineType;
using vttest::ProbeFile;

namespace {

// Builds a value type directly with a null argument, so a test can call its read and write methods
// without looking it up in the registry.
template <class T>
kr::Reference<epKernel::ValueType> make()
{
    return kr::Reference<epKernel::ValueType>(new T(nullptr));
}

// Writes the value, reads it into the slot, tells whether the read was good.
bool roundTrip(const epKernel::ValueType& type, const void* value, void* slot)
{
    // The file lives for this call only. The result is what the probe's read reports, so bad data
    // comes back as false while the slot's contents are left for the caller to inspect.
    ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) { type.writeData(&w, value); });
    return f.read([&](epKernel::PFBinReadInterface& r) { type.readData(&r, slot); });
}

TEST(BrushParamsTypeStore, EveryStoredFieldComesBack)
{
    // Nearly all fields get values of their own, so two fields written in one order and read in
    // another would not match.
    kr::Reference<BrushParams> p = BrushParams::create();
    p->setStrength(0.3);
    p->setSharpness(0.7);
    const double radius[2] = {1.5, 12};
    const double opacity[2] = {0.25, 0.9};
    p->setRadius(radius);
    p->setOpacity(opacity);
    p->setAspect(0.5);
    // A negative angle comes back as its equivalent within a full turn: -30 + 360 = 330.
    p->setRotation(-30);
    p->setSpacingBias(0);
    p->setSpacingNoise(0.125);
    p->setRotationJitter(3);
    p->setWetness(0.4);
    p->setProfileType(BrushProfile::OwnFunction);
    kr::vector<double> points;
    for (double v : {0.0, 0.0, 0.5, 1.0, 1.0, 0.0})
        points.push_back(v);
    p->setProfilePoints(points);
    p->setBrushMode(BrushParams::eMarker);
    p->setMask(vttest::wide("frisket"));
    // The escaped bytes are one accented letter in UTF-8, so the name also tests text beyond
    // ASCII.
    p->setStampTexture(vttest::wide("paper-\xc3\xa9.png"));
    p->setSelectionType(2);
    p->setRotateToStrokeFlag(true);

    kr::Reference<epKernel::ValueType> type = make<BrushParamsType>();
    kr::Reference<BrushParams> back = BrushParams::create();
    ASSERT_TRUE(roundTrip(*type, p.get(), back.get()));
    // Exact comparison is right here: the numbers are stored as full doubles and must return bit
    // for bit.
    EXPECT_EQ(back->getStrength(), 0.3);
    EXPECT_EQ(back->getSharpness(), 0.7);
    EXPECT_EQ(back->radiusRange()[0], 1.5);
    EXPECT_EQ(back->radiusRange()[1], 12);
    EXPECT_EQ(back->opacityRange()[0], 0.25);
    EXPECT_EQ(back->opacityRange()[1], 0.9);
    EXPECT_EQ(back->getAspect(), 0.5);
    EXPECT_EQ(back->getRotation(), 330);
    // The stored bias, not the floor getSpacingBias applies.
    EXPECT_EQ(back->getStoredSpacingBias(), 0);
    EXPECT_EQ(back->getSpacingNoise(), 0.125);
    EXPECT_EQ(back->getRotationJitter(), 3);
    EXPECT_EQ(back->getWetness(), 0.4);
    EXPECT_EQ(back->getProfileType(), BrushProfile::OwnFunction);
    ASSERT_EQ(back->getProfilePoints().size(), 6u);
    EXPECT_EQ(back->getProfilePoints()[2], 0.5);
    EXPECT_EQ(back->getBrushMode(), BrushParams::eMarker);
    EXPECT_EQ(back->getMask(), p->getMask());
    EXPECT_EQ(back->getStampTexture(), p->getStampTexture());
    EXPECT_EQ(back->getSelectionType(), 2);
    EXPECT_TRUE(back->getRotateToStrokeFlag());
    // Only the texture's name was set on the block. Reading it back must not conjure up a texture
    // or stamp object.
    EXPECT_FALSE(back->getBrushTextureObj());
    EXPECT_FALSE(back->getStampImage());
    EXPECT_STREQ(BrushParamsType::getBrushParamsTypeName().asChar(), "BrushParams");
}

// A damaged count must neither allocate nor read past the block.
TEST(BrushParamsTypeStore, ProfileCountBeyondTheBytesIsBadData)
{
    ProbeFile f;
    // The packet is built by hand because the type's own writer would give a count that fits its
    // data.
    f.write([](epKernel::PFBinWriteInterface& w) {
        ioWriteContext* c = w.getPacketContext();
        w.startSubPacket();
        for (int i = 0; i < 12; ++i)
            c->writeDouble(1);
        c->writeInt(9);
        // The count claims 2147483647 doubles, about 16 GiB, while a single one follows. The
        // reader has to weigh the count against the bytes left in the sub-packet before it makes
        // room.
        c->writeInt(0x7fffffff);
        c->writeDouble(0.5);
        w.endSubPacket();
    });
    kr::Reference<epKernel::ValueType> type = make<BrushParamsType>();
    kr::Reference<BrushParams> back = BrushParams::create();
    // The damage is reported through the read's result, and the profile points stay empty instead
    // of being partly filled.
    EXPECT_FALSE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, back.get()); }));
    EXPECT_TRUE(back->getProfilePoints().empty());
}

TEST(PlainValueTypesStore, ValuesComeBack)
{
    {
        // All six fields differ, so an exchange of any two would be caught. The negative x covers
        // signed storage.
        const ilTile t(-5, 7, 1, 128, 256, 2);
        ilTile back;
        ASSERT_TRUE(roundTrip(*make<ILTileType>(), &t, &back));
        EXPECT_TRUE(back.x == -5 && back.y == 7 && back.z == 1 && back.nx == 128 && back.ny == 256 && back.nz == 2);
    }
    {
        // Left neighbour and the pixel above are outside.
        const LineSeg s(5, 7, 9);
        LineSeg back(0, 0, 0);
        ASSERT_TRUE(roundTrip(*make<LineSegType>(), &s, &back));
        EXPECT_EQ(back, s);
        // These flags come from the third constructor argument. After the read, the left and above
        // bits must be set and the right and below bits clear.
        EXPECT_TRUE(back.edgeFlags & LineSeg::eLeft);
        EXPECT_TRUE(back.edgeFlags & LineSeg::eAbove);
        EXPECT_FALSE(back.edgeFlags & (LineSeg::eRight | LineSeg::eBelow));
    }
    {
        epIllustration::Rect8f q;
        // The eight values run from -1 to 2.5 in steps of one half, all exact in float, so a byte
        // comparison is valid.
        for (int i = 0; i < 8; ++i)
            q.v[i] = 0.5f * float(i) - 1;
        epIllustration::Rect8f back;
        ASSERT_TRUE(roundTrip(*make<Rect8fType>(), &q, &back));
        EXPECT_EQ(std::memcmp(back.v, q.v, sizeof q.v), 0);
    }
}

TEST(PaintColorTypeStore, PackedRedLowAndTruncated)
{
    const PaintColor c(1.0f, 0.5f, 0.0f, 1.0f);
    ProbeFile f;
    kr::Reference<epKernel::ValueType> type = make<PaintColorType>();
    f.write([&](epKernel::PFBinWriteInterface& w) { type->writeData(&w, &c); });
    unsigned int word = 0;
    PaintColor back;
    // The first read looks at the raw word; the second, further down, lets the type decode it.
    // Both start from the beginning of the same file.
    ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
        // A failing ASSERT inside a lambda leaves only the lambda. The word would then stay 0, and
        // the comparison after the read would fail too.
        ASSERT_TRUE(r.openSubPacket());
        word = r.getPacketContext()->readUInt();
        r.closeSubPacket();
    }));
    // From the high byte down: alpha 0xFF, blue 0x00, green 0x7F, red 0xFF. Green shows
    // truncation, as 127.5 is stored as 127; rounding would have given 0x80.
    EXPECT_EQ(word, 0xFF007FFFu);
    ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); }));
    EXPECT_EQ(back.r, 1.0f);
    // Decoding divides by 255, so green returns as 127 / 255 and not as the 0.5 that was written.
    EXPECT_NEAR(back.g, 0.498039, 1e-6);
    EXPECT_EQ(back.b, 0.0f);
    EXPECT_EQ(back.a, 1.0f);
}

TEST(ILPixelTypeStore, OneElementIsOneByteMoreAreAWord)
{
    kr::Reference<epKernel::ValueType> type = make<ILPixelType>();
    {
        const unsigned char v = 200;
        const ilPixel px(ilTypeUChar, 1, &v);
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) { type->writeData(&w, &px); });
        int count = 0;
        unsigned char byte = 0;
        bool atEnd = false;
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            ASSERT_TRUE(r.openSubPacket());
            // The stored form is a count followed by one byte per pixel element when there is just
            // one element. The test reads these by hand, then asks whether anything is left.
            count = r.getPacketContext()->readInt();
            byte = r.getPacketContext()->readUChar();
            // This must be asked before the sub-packet is closed, since the question concerns the
            // bytes remaining inside it.
            atEnd = !r.getPacketContext()->subPacketHasData();
            r.closeSubPacket();
        }));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(byte, 200);
        EXPECT_TRUE(atEnd);
        ilPixel back;
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); }));
        EXPECT_EQ(back, px);
    }
    {
        // Byte 0 is the low byte of the word: alpha (byte 3) in bits 24-31.
        const unsigned char v[4] = {0x11, 0x22, 0x33, 0xEE};
        const ilPixel px(ilTypeUChar, 4, v);
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) { type->writeData(&w, &px); });
        unsigned int word = 0;
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            ASSERT_TRUE(r.openSubPacket());
            // The count is read and dropped only to move on to the word.
            r.getPacketContext()->readInt();
            word = r.getPacketContext()->readUInt();
            r.closeSubPacket();
        }));
        // The elements 0x11, 0x22, 0x33, 0xEE fill the word from the low byte upwards, which gives
        // 0xEE332211.
        EXPECT_EQ(word, 0xEE332211u);
        ilPixel back;
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); }));
        EXPECT_EQ(back, px);
    }
}

TEST(ILPixelTypeStore, CountsOutsideOneToFourAreBadData)
{
    kr::Reference<epKernel::ValueType> type = make<ILPixelType>();
    // The counts are one above the limit, a negative number and a huge one. The last would be
    // dangerous if it were used as a size.
    for (int count : {5, -1, 1 << 30}) {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            w.startSubPacket();
            w.getPacketContext()->writeInt(count);
            // A full word follows the count, so the count is the only thing wrong with the packet.
            w.getPacketContext()->writeUInt(0x01020304u);
            w.endSubPacket();
        });
        const unsigned char keep = 9;
        // The slot starts as a one-element pixel. Its element count is checked after the failed
        // read to show that the bad count was not taken over.
        ilPixel back(ilTypeUChar, 1, &keep);
        EXPECT_FALSE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); })) << count;
        EXPECT_EQ(back.nc(), 1) << count;
    }
}

TEST(Rect8fTypeStore, VersionOneCornersAndUnknownVersions)
{
    kr::Reference<epKernel::ValueType> type = make<Rect8fType>();
    struct Case {
        int version;
        float stored[4];
        float expected[8];
    } cases[] = {
        {1, {0, 0, 10, 20}, {0, 0, 0, 20, 10, 20, 10, 0}},
        // Nothing more is read: the value keeps what it held.
        {3, {0, 0, 10, 20}, {7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            w.startSubPacket();
            w.getPacketContext()->writeInt(c.version);
            for (float v : c.stored)
                w.getPacketContext()->writeFloat(v);
            w.endSubPacket();
        });
        epIllustration::Rect8f back;
        // Filling the slot with 7 makes an untouched value recognisable, as the case with version
        // 3 requires.
        for (float& v : back.v)
            v = 7;
        // Both cases must read as good: an unknown version is passed over and is not reported as
        // bad data.
        ASSERT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); }));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(back.v[i], c.expected[i]) << c.version << " " << i;
    }
}

TEST(IllustrationValueTypesRegistry, RegisteredOnceByName)
{
    // Called for its effect alone, before the registry is used.
    vttest::kernelAddIn();
    // The first registration in the process takes the name; any later one
    // is refused and the first type stays.
    PaintColorType::registerType(nullptr);
    const epKernel::Type* first = epKernel::TypeRegistry::get()->getType("PaintColor");
    EXPECT_FALSE(PaintColorType::registerType(nullptr));
    EXPECT_EQ(epKernel::TypeRegistry::get()->getType("PaintColor"), first);
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType("PaintColor");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isValueType());
    // The registered size is that of the object in memory, not of the single packed word it is
    // stored as.
    EXPECT_EQ(t->size(), int(sizeof(PaintColor)));
}

TEST(IllustrationValueTypesStore, NullValuesWriteAndReadNothing)
{
    kr::Reference<epKernel::ValueType> types[] = {make<BrushParamsType>(), make<ILTileType>(), make<ILPixelType>(),
                                                  make<LineSegType>(),     make<PaintColorType>(), make<Rect8fType>()};
    for (auto& type : types) {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            // A null value writes nothing, not even an empty sub-packet, so the number 41 is the
            // first thing in the file.
            type->writeData(&w, nullptr);
            w.getPacketContext()->writeInt(41);
        });
        int after = 0;
        EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            // Reading into null must consume nothing either. If the write left bytes behind or the
            // read took some, the next integer would not be 41.
            type->readData(&r, nullptr);
            after = r.getPacketContext()->readInt();
        }));
        EXPECT_EQ(after, 41) << type->getNameText();
        // With no stream at all, both calls simply have to return.
        type->writeData(nullptr, nullptr);
        type->readData(nullptr, nullptr);
    }
}

}  // namespace

namespace {

TEST(ColorSequenceTypeStore, KeysAreKeptAndConsumedWithoutAValue)
{
    kr::Reference<epKernel::ValueType> type = make<ColorSequenceType>();
    ProbeFile f;
    f.write([](epKernel::PFBinWriteInterface& w) {
        ioWriteContext* c = w.getPacketContext();
        w.startSubPacket();
        // Three keys follow, each a packed colour and a position, deliberately out of order: 0, 1,
        // then 0.25.
        c->writeInt(3);
        c->writeUInt(0xFF0000FFu);
        c->writeDouble(0);
        c->writeUInt(0xFFFF0000u);
        c->writeDouble(1);
        c->writeUInt(0x8000FF00u);
        c->writeDouble(0.25);
        w.endSubPacket();
        // This number stands right after the packet and shows whether the reader ended exactly at
        // the packet's end.
        c->writeInt(41);
    });
    // The first pass has no slot to fill. Unlike the types above, which met an empty file
    // position, here a whole packet is present and must still be consumed.
    for (bool withValue : {false, true}) {
        epIllustration::ColorSequence slot;
        int after = 0;
        EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
            type->readData(&r, withValue ? &slot : nullptr);
            after = r.getPacketContext()->readInt();
        }));
        EXPECT_EQ(after, 41) << withValue;
        if (!withValue)
            continue;
        // Added in stored order: the key at 0.25 lands between the others.
        ASSERT_EQ(slot.getColorSequenceSize(), 3);
        // Keys are kept sorted by position, so the third stored key becomes index 1 and the key at
        // position 1 moves up to index 2.
        EXPECT_DOUBLE_EQ(slot.getColorSequenceIndex(1).position, 0.25);
        unsigned int packed = 0;
        slot.getKeyColor(2).Get(packed);
        EXPECT_EQ(packed, 0xFFFF0000u);

        // The sorted sequence is written and read once more, which checks the type's own writer;
        // the file above was made by hand.
        ProbeFile out;
        out.write([&](epKernel::PFBinWriteInterface& w) { type->writeData(&w, &slot); });
        epIllustration::ColorSequence back;
        EXPECT_TRUE(out.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, &back); }));
        EXPECT_TRUE(back == slot);
    }
}

TEST(ColorSequenceTypeStore, KeyCountBeyondTheBytesIsBadData)
{
    kr::Reference<epKernel::ValueType> type = make<ColorSequenceType>();
    ProbeFile f;
    f.write([](epKernel::PFBinWriteInterface& w) {
        w.startSubPacket();
        // A million keys are announced, but only four bytes follow. The read passes no slot, so
        // the count must be checked even when the keys would be thrown away.
        w.getPacketContext()->writeInt(1000000);
        w.getPacketContext()->writeUInt(1);
        w.endSubPacket();
    });
    EXPECT_FALSE(f.read([&](epKernel::PFBinReadInterface& r) { type->readData(&r, nullptr); }));
}

TEST(WarpEngineTypeStore, AnEngineSurvivesSaveAndReopen)
{
    kr::Reference<epKernel::ValueType> type = make<WarpEngineType>();
    EXPECT_FALSE(type->isGenericValue());
    EXPECT_TRUE(type->isPacketValue());
    kr::Reference<epIllustration::WarpEngine> saved(new epIllustration::WarpEngine);
    // The leading :: selects the global Rect8f, since epIllustration has a type of the same name.
    saved->setSampleRect(::Rect8f(10.f, 20.f, 100.f, 50.f));
    saved->setXformValues(krLinear::Point2(60, 45), krLinear::Point2(0, 0), krLinear::Vector2(1, 1), 0, true);
    // The splines are set up from the sample rectangle, so the rectangle is given first.
    saved->initSplinesWithSampleRect(30, -5);
    // A fresh engine has a bias of 0.5, 0.5. Other numbers are used here so that a field which was
    // never read would be noticed.
    saved->setBias(krLinear::Point2(0.3, 0.6), false);
    saved->setXformValues(krLinear::Point2(90, 40), krLinear::Point2(30, -5), krLinear::Vector2(2, 0.5), 45.0, true);
    saved->setEllipticRefineLevel(3);
    saved->setGridLooseness(2.0);
    saved->setMappingMode(epIllustration::WarpEngine::ePerspectiveMapping);
    saved->setUVRange(krLinear::Range1d(0.1, 0.9), krLinear::Range1d(0, 2));
    saved->setBoundLimit(krLinear::Range2d(krLinear::Point2(4, 5), krLinear::Point2(600, 700)));
    // The two limits get different settings, so mixing up the minimum and maximum flags would fail
    // the checks below.
    saved->setEnableBoundLimit(false, true);
    // The saved engine is brought up to date because its grid is the reference for the comparison
    // at the end.
    saved->update();
    ProbeFile f;
    f.write([&](epKernel::PFBinWriteInterface& w) {
        type->writeData(&w, saved.get());
        w.getPacketContext()->writeInt(41);
    });
    kr::Reference<epIllustration::WarpEngine> read(new epIllustration::WarpEngine);
    int after = 0;
    EXPECT_TRUE(f.read([&](epKernel::PFBinReadInterface& r) {
        type->readData(&r, read.get());
        after = r.getPacketContext()->readInt();
    }));
    EXPECT_EQ(after, 41);
    // Reading restores the settings and leaves the engine dirty; the grid is built by the update
    // further down.
    EXPECT_TRUE(read->isDirty());
    EXPECT_TRUE(read->getSampleRect() == saved->getSampleRect());
    EXPECT_EQ(read->getBias(), saved->getBias());
    EXPECT_EQ(read->getPivot(), saved->getPivot());
    EXPECT_EQ(read->getxformTranslation(), saved->getxformTranslation());
    EXPECT_EQ(read->getScale(), saved->getScale());
    EXPECT_EQ(read->getRotation(), 45.0);
    EXPECT_TRUE(read->isGlobalMode());
    EXPECT_EQ(read->getEllipticRefineLevel(), 3);
    EXPECT_EQ(read->getGridLooseness(), 2.0);
    EXPECT_EQ(read->getMappingMode(), epIllustration::WarpEngine::ePerspectiveMapping);
    krLinear::Range1d u, v;
    read->getUVRange(u, v);
    EXPECT_EQ(u.max(), 0.9);
    EXPECT_EQ(v.max(), 2.0);
    EXPECT_EQ(read->getBoundLimit().min(), krLinear::Point2(4, 5));
    EXPECT_FALSE(read->isMinBoundLimited());
    EXPECT_TRUE(read->isMaxBoundLimited());
    // The refitted boundaries give the same grid.
    read->update();
    // The grid dimensions must agree before the loop runs, because it uses the saved grid's vertex
    // count to index both grids. ASSERT stops the test otherwise.
    ASSERT_EQ(read->getNumU(), saved->getNumU());
    ASSERT_EQ(read->getNumV(), saved->getNumV());
    for (int i = 0; i < saved->getGrid().getNumVertices(); ++i) {
        // The boundaries are fitted again after reading, so small numeric differences are allowed:
        // 1e-3 for positions and 1e-5 for texture coordinates.
        EXPECT_NEAR(read->getGrid().getVertices()[i].x, saved->getGrid().getVertices()[i].x, 1e-3) << i;
        EXPECT_NEAR(read->getGrid().getUVs()[i].u, saved->getGrid().getUVs()[i].u, 1e-5) << i;
    }
}

TEST(WarpEngineTypeStore, AnEmptyOrForeignFormLeavesTheEngineAlone)
{
    kr::Reference<epKernel::ValueType> type = make<WarpEngineType>();
    // Here -1 stands for a sub-packet with nothing in it, while 0 and 2 write a version number and
    // no data after it.
    for (const int version : {-1, 0, 2}) {
        ProbeFile f;
        f.write([&](epKernel::PFBinWriteInterface& w) {
            w.startSubPacket();
            if (version >= 0)
                w.getPacketContext()->writeInt(version);
            w.endSubPacket();
            w.getPacketContext()->writeInt(41);
        });
        kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
        int after = 0;
        // The result of the read is not checked. What matters is that the rest of the file stays
        // readable and the engine is unchanged.
        f.read([&](epKernel::PFBinReadInterface& r) {
            type->readData(&r, e.get());
            after = r.getPacketContext()->readInt();
        });
        EXPECT_EQ(after, 41) << version;
        // A successful read marks the engine dirty, so a clean flag together with the starting
        // bias of 0.5, 0.5 shows that nothing was applied.
        EXPECT_FALSE(e->isDirty()) << version;
        EXPECT_EQ(e->getBias(), krLinear::Point2(0.5, 0.5));
    }
}

}  // namespace
