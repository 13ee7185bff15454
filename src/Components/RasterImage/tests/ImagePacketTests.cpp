/*
 * Checks that images and irradiance data survive a trip through packet files, and that damaged or
 * foreign packets are handled without harming the image. writeImageFile and readImageFile set up
 * the registry, stream and context, and run a callback at the point where packets can be written
 * or the finished reader inspected. Where a test needs a file that writeImage would not produce,
 * it writes the packets field by field or swaps the bytes of a finished file. Lambda packet types
 * let a test add its own packets or record the raw fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Packet/tests/PacketTestUtil.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImagePacket.h"
#include "RasterImage/SphericalHarmonics.h"

using namespace krImage;
using packettest::TempDir;
using packettest::wide;

namespace {

// Registers the image packet types first and the test's own types after them. The same class
// serves both directions: a writer leaves reader null, while readImageFile points it at its local
// reader before readFile runs.
class ImagePacketRegistry : public ioPacketRegistry {
public:
    explicit ImagePacketRegistry(bool idsFromFile) : ioPacketRegistry(idsFromFile) {}
    void registerAllTypes() override
    {
        packetFile::registerTypes(this, reader);
        for (ioPacketType* t : extra)
            supportedType(t);
    }
    packetFile::ReadInterface* reader = nullptr;
    // Held as plain pointers; this class does not delete them.
    std::vector<ioPacketType*> extra;
};

// Packet type whose read is a function given by the test. The function has to take the fields in
// the order they were written, and whatever it captures by reference must live until the file has
// been read.
class ImagePacketLambda : public ioPacketType {
public:
    ImagePacketLambda(const char* name, std::function<void(ioReadContext&)> f) : ioPacketType(name), m_f(std::move(f))
    {
    }
    void read(ioClientReadContext& client) override { m_f(client.readContext); }

private:
    std::function<void(ioReadContext&)> m_f;
};

// Writes one file: body adds its packets between startFile and endFile. A type that body starts by
// name and that is not an image type has to be passed in extra.
ioStatus writeImageFile(const std::string& path, ioWriteMethod mode,
                        const std::function<void(ioWriteContext&)>& body,
                        const std::vector<ioPacketType*>& extra = {})
{
    ImagePacketRegistry registry(false);
    registry.extra = extra;
    ioBufferedStreamOutput out;
    out.openFile(wide(path));
    ioWriteContext* c = ioWriteContextAlloc(out, mode, &registry);
    c->startFile();
    body(*c);
    c->endFile();
    // Taken after endFile so that it covers the whole file, and before the context is deleted.
    const ioStatus s = c->getStatus();
    delete c;
    out.close();
    return s;
}

// Reads the file; `after` sees the reader and context before they go.
ioStatus readImageFile(const std::string& path,
                       const std::function<void(packetFile::ReadInterface&, ioReadContext&)>& after,
                       const std::vector<ioPacketType*>& extra = {})
{
    ImagePacketRegistry registry(true);
    registry.extra = extra;
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    // No context means no reader either, so the callback is not run and a test that relies on it
    // must check the status.
    if (!c) {
        in.close();
        return ioStatusError;
    }
    ioStatus status;
    {
        // The inner block ends the reader's life before the context it refers to is deleted. A
        // plain Image pointer from lastImage should therefore not leave the callback; a test that
        // wants to keep the image takes a Reference.
        packetFile::ReadInterface reader(*c);
        registry.reader = &reader;
        status = c->readFile(reader);
        // Runs whatever the status is, so callbacks for damaged files must expect a missing image.
        // An empty function is allowed and skipped.
        if (after)
            after(reader, *c);
    }
    delete c;
    in.close();
    return status;
}

// The same seed gives the same pixels and wrap flags, so failures repeat. Types other than the
// three float ones keep raw random bits, which for halves and doubles can include NaNs;
// comparisons therefore have to be made on bytes, not on values.
kr::Reference<Image> randomImage(PixelTypeId type, int w, int h, uint32_t seed)
{
    kr::Reference<Image> img(imageCreateByType(type));
    img->resize(w, h);
    std::mt19937 rng(seed);
    auto* bytes = static_cast<unsigned char*>(img->data());
    const size_t n = size_t(w) * size_t(h) * size_t(img->bytesPerPixel());
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(rng());
    if (type == PixelFloat || type == PixelFloat3 || type == PixelFloat4) {
        // The text modes keep six digits: values that need no more.
        auto* f = static_cast<float*>(img->data());
        // Gives quarters from -2500 to 2500. A value such as 2499.75 needs exactly six digits and
        // is exact in binary, so text output can restore the same bits.
        for (size_t i = 0; i < n / 4; ++i)
            f[i] = float(int32_t(rng() % 20001) - 10000) / 4.0f;
    }
    // Seeds 1, 2, 3 and 6 produce the four combinations of the two flags: none, x only, y only,
    // both.
    img->setWrap(seed % 2 == 0, seed % 3 == 0);
    return img;
}

constexpr ioWriteMethod kImagePacketModes[] = {ioWriteAscii, ioWriteBinary, ioWriteAsciiDebug, ioWriteBinaryDebug};

}  // namespace

TEST(ImagePacket, ParcelsOfAtMost1024Elements)
{
    TempDir dir;
    const std::string path = dir.file("parcels.pf");
    // Expected parcels count single channel values, not pixels: 3 x 2 Byte4 is 24 elements, and 40
    // x 68 floats are 2720 = 1024 + 1024 + 672. An empty image and a Double3 image still get their
    // header but no parcel.
    struct Case {
        PixelTypeId type;
        int w, h;
        std::vector<std::vector<int>> parcels;  // start, count
    } cases[] = {
        {PixelByte4, 3, 2, {{0, 24}}},
        {PixelFloat, 40, 68, {{0, 1024}, {1024, 1024}, {2048, 672}}},
        {PixelFloat3, 0, 0, {}},
        {PixelDouble3, 4, 4, {}},
    };
    for (const Case& c : cases) {
        kr::Reference<Image> img(imageCreateByType(c.type));
        img->resize(c.w, c.h);
        if (c.w * c.h > 0)
            std::memset(img->data(), 0, size_t(c.w * c.h * img->bytesPerPixel()));
        ASSERT_EQ(writeImageFile(path, ioWriteBinary, [&](ioWriteContext& w) { packetFile::writeImage(w, img.get()); }),
                  ioStatusGood);
        int headers = 0;
        std::vector<std::vector<int>> parcels;
        // Plain packet types in place of the image readers record what was written.
        ImagePacketRegistry reg(true);
        ioBufferedStreamInput in;
        in.openFile(wide(path));
        // Takes the place of the image readers under the same packet names. The lambdas read just
        // the leading fields and leave the rest of each packet unread, and the read is still
        // expected to end well.
        struct Rec : ioPacketRegistry {
            Rec() : ioPacketRegistry(true) {}
            void registerAllTypes() override
            {
                supportedType(new ImagePacketLambda("kr.zv.image", [this](ioReadContext& r) {
                    // Declarators in one declaration are evaluated from left to right, so the
                    // three reads follow the file order.
                    const int type = r.readInt(), w = r.readInt(), h = r.readInt();
                    header = {type, w, h};
                    // Gives the image's reference a target, as the parcels that follow refer to
                    // it.
                    r.definePacketReference(&header);
                    ++*headers;
                }));
                supportedType(new ImagePacketLambda("kr.zv.image.parcel", [this](ioReadContext& r) {
                    r.readReference();
                    const int start = r.readInt();
                    parcels->push_back({start, r.readInt()});
                }));
            }
            std::vector<int> header;
            int* headers;
            std::vector<std::vector<int>>* parcels;
        } rec;
        rec.headers = &headers;
        rec.parcels = &parcels;
        ioReadContext* ctx = ioReadContextAlloc(in, &rec);
        ASSERT_NE(ctx, nullptr);
        ioClientReadContext client(*ctx);
        EXPECT_EQ(ctx->readFile(client), ioStatusGood);
        delete ctx;
        in.close();
        EXPECT_EQ(headers, 1);
        EXPECT_EQ(rec.header, (std::vector<int>{int(c.type), c.w, c.h}));
        EXPECT_EQ(parcels, c.parcels) << "type " << c.type;
    }
}

TEST(ImagePacket, EveryStoredTypeRoundTripsInEveryMode)
{
    TempDir dir;
    const std::string path = dir.file("round.pf");
    for (int t = 0; t < 8; ++t) {
        // 37 x 29 is 1073 pixels, so even a one channel image needs a second parcel. Seeds 1 to 8
        // also cover every combination of the wrap flags.
        kr::Reference<Image> img = randomImage(PixelTypeId(t), 37, 29, uint32_t(t + 1));
        for (ioWriteMethod mode : kImagePacketModes) {
            ASSERT_EQ(writeImageFile(path, mode, [&](ioWriteContext& w) { packetFile::writeImage(w, img.get()); }),
                      ioStatusGood);
            const ioStatus s = readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext& c) {
                Image* back = reader.lastImage();
                // A failed ASSERT in here leaves the callback, not the test; the loop goes on.
                ASSERT_NE(back, nullptr) << t;
                // The header's reference resolves to the image read.
                EXPECT_EQ(c.getReferenceDefinition(1), back);
                EXPECT_EQ(back->pixelTypeId(), t);
                EXPECT_EQ(back->xSize(), 37);
                EXPECT_EQ(back->ySize(), 29);
                EXPECT_EQ(back->wrapX(), img->wrapX());
                EXPECT_EQ(back->wrapY(), img->wrapY());
                // Compares bits in the text modes too, which is why randomImage limits its float
                // values.
                EXPECT_EQ(std::memcmp(back->data(), img->data(), size_t(37 * 29 * img->bytesPerPixel())), 0)
                    << "type " << t << " mode " << mode;
            });
            EXPECT_EQ(s, ioStatusGood);
        }
    }
}

TEST(ImagePacket, ResolvedImageOutlivesTheReader)
{
    TempDir dir;
    const std::string path = dir.file("owner.pf");
    kr::Reference<Image> img = randomImage(PixelByte4, 5, 5, 7);
    writeImageFile(path, ioWriteBinary, [&](ioWriteContext& w) { packetFile::writeImage(w, img.get()); });
    kr::Reference<Image> held;
    // The assignment takes a share in the image while the reader still exists. When readImageFile
    // returns, reader and context are gone and held alone has to keep the pixels alive.
    readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) { held = reader.lastImage(); });
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(std::memcmp(held->data(), img->data(), 100), 0);
}

TEST(ImagePacket, Double3HeaderReadsAsNoImage)
{
    TempDir dir;
    const std::string path = dir.file("double.pf");
    kr::Reference<Image> img = randomImage(PixelDouble3, 3, 3, 1);
    // A packet that uses the image's reference after it.
    void* resolved = reinterpret_cast<void*>(1);
    // Separate from the type of the same name used for writing, which has nothing to read.
    auto* user = new ImagePacketLambda("user", [&](ioReadContext& r) { r.readReferenceUsage(&resolved, 0); });
    writeImageFile(
        path, ioWriteBinary,
        [&](ioWriteContext& w) {
            packetFile::writeImage(w, img.get());
            w.startPacket("user", nullptr);
            w.writeReference(img.get(), false);
            w.endPacket();
        },
        {new ImagePacketLambda("user", [](ioReadContext&) {})});
    const ioStatus s = readImageFile(
        path,
        [&](packetFile::ReadInterface& reader, ioReadContext& c) {
            EXPECT_EQ(reader.lastImage(), nullptr);
            EXPECT_FALSE(c.isReferenceDefined(1));
        },
        {user});
    EXPECT_EQ(s, ioStatusGood);
    // Both outcomes are accepted, the marker left alone or a null written; any other address would
    // mean the reference resolved to an object that was never made.
    EXPECT_TRUE(resolved == nullptr || resolved == reinterpret_cast<void*>(1));
}

TEST(ImagePacket, HalfBitsSurviveTheOtherByteOrder)
{
    TempDir dir;
    const std::string path = dir.file("half.pf");
    kr::Reference<Image> img(imageCreateByType(PixelHalf4));
    img->resize(300, 1);  // 1200 halves: two parcels
    auto* bits = static_cast<uint16_t*>(img->data());
    // The largest value is 1199 * 54 + 7 = 64753, which still fits 16 bits, so all 1200 patterns
    // differ. A conversion to float and back could change some NaN patterns, so the halves must
    // travel as bits.
    for (int i = 0; i < 1200; ++i)
        bits[i] = static_cast<uint16_t>(i * 54 + 7);  // NaNs and infinities among them
    ASSERT_EQ(writeImageFile(path, ioWriteBinary, [&](ioWriteContext& w) { packetFile::writeImage(w, img.get()); }),
              ioStatusGood);
    // The same file as a big-endian machine writes it: the header's byte
    // order mark, then every packet field swapped by its own width.
    const std::string native = packettest::readBytes(path);
    // The character at index 5 is the byte order mark; the test needs a machine that writes it as
    // 1.
    ASSERT_EQ(native.compare(0, 10, "^@\n1\n1 1 1"), 0);
    std::string big = native;
    big[5] = '0';
    // Packets start after the header block and the type registry.
    size_t pos = native.find("\n@\n", native.find("\n@\n") + 3) + 3;
    // Reads from native and writes to big, so no temporary is needed and native stays readable for
    // intAt. n has to be a multiple of width, or the last element would reach into the next field.
    auto swapRun = [&](size_t at, size_t n, size_t width) {
        for (size_t i = 0; i < n; i += width)
            for (size_t k = 0; k < width; ++k)
                big[at + i + k] = native[at + i + width - 1 - k];
    };
    // Copies the bytes because a packet can start at an unaligned offset.
    auto intAt = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, native.data() + at, 4);
        return v;
    };
    int parcels = 0;
    // A packet header is three 4-byte integers, with the type first and the payload length last.
    // The loop steps from header to header and ends when fewer than 12 bytes remain.
    while (pos + 12 <= native.size()) {
        const int32_t type = intAt(pos), length = intAt(pos + 8);
        swapRun(pos, 12, 4);
        pos += 12;
        // The ids 2 and 3 belong to this file's registry. The flags after the first 16 bytes stay
        // as they are.
        if (type == 2) {  // image: reference and four integers, two bools
            swapRun(pos, 16, 4);
        } else if (type == 3) {  // parcel: reference, start, count, halves
            swapRun(pos, 12, 4);
            // The length counts bytes, so taking off the 12 bytes of integers leaves the halves:
            // 2048 bytes for the first parcel, 352 for the second.
            swapRun(pos + 12, size_t(length) - 12, 2);
            ++parcels;
        }
        pos += size_t(length);
    }
    ASSERT_EQ(parcels, 2);
    packettest::writeBytes(path, big);
    const ioStatus s = readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext& c) {
        // Makes sure the swapping path really ran; otherwise equal pixels would prove nothing
        // about it.
        EXPECT_EQ(c.getReadMethod(), ioReadBinarySwapped);
        Image* back = reader.lastImage();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->pixelTypeId(), PixelHalf4);
        ASSERT_EQ(back->xSize(), 300);
        EXPECT_EQ(std::memcmp(back->data(), img->data(), 2400), 0);
    });
    EXPECT_EQ(s, ioStatusGood);
}

TEST(ImagePacket, BitmapPackets)
{
    TempDir dir;
    const std::string path = dir.file("bitmap.pf");
    const std::vector<ioPacketType*> writers = {new ImagePacketLambda("kr.zv.bitmap", [](ioReadContext&) {}),
                                                new ImagePacketLambda("kr.zv.bitmap.parcel", [](ioReadContext&) {})};
    // The channel count selects the pixel type: 1 gives PixelUChar, 4 gives PixelByte4. With 3
    // channels no image is made, yet the reference is defined as null, so the parcel that follows
    // is passed over and the read still ends well.
    struct Case {
        int channels;
        bool secondChunk;
        bool valid;
    } cases[] = {{1, false, true}, {4, true, true}, {3, true, false}};
    for (const Case& c : cases) {
        // Just its address matters: it identifies the bitmap for the header and for the parcel's
        // reference.
        const int key = 42;
        std::vector<unsigned char> pixels(size_t(6 * c.channels));
        // At most 200 + 23 = 223, so nothing wraps, and all values lie above 127, where signed and
        // unsigned bytes differ.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(200 + i);
        ImagePacketRegistry wreg(false);
        ioBufferedStreamOutput out;
        out.openFile(wide(path));
        ioWriteContext* w = ioWriteContextAlloc(out, ioWriteBinary, &wreg);
        w->startFile();
        w->startPacket("kr.zv.bitmap", &key);
        w->writeInt(c.channels);
        w->writeInt(3);
        w->writeInt(2);
        // The second chunk holds the wrap flags. A file without it must read as not wrapping in
        // either direction.
        if (c.secondChunk) {
            w->startChunk();
            w->writeBool(true);
            w->writeBool(false);
        }
        w->endPacket();
        w->startPacket("kr.zv.bitmap.parcel", nullptr);
        w->writeReference(&key, false);
        w->writeInt(0);
        w->writeInt(int(pixels.size()));
        w->writeUCharArray(pixels.data(), int(pixels.size()));
        w->endPacket();
        w->endFile();
        ASSERT_EQ(w->getStatus(), ioStatusGood);
        delete w;
        out.close();

        const ioStatus s = readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext& ctx) {
            Image* back = reader.lastImage();
            if (!c.valid) {
                EXPECT_EQ(back, nullptr);
                EXPECT_TRUE(ctx.isReferenceDefined(1));
                EXPECT_EQ(ctx.getReferenceDefinition(1), nullptr);
                return;
            }
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->pixelTypeId(), c.channels == 1 ? PixelUChar : PixelByte4);
            EXPECT_EQ(back->xSize(), 3);
            EXPECT_EQ(back->ySize(), 2);
            EXPECT_EQ(back->wrapX(), c.secondChunk);
            EXPECT_FALSE(back->wrapY());
            EXPECT_EQ(std::memcmp(back->data(), pixels.data(), pixels.size()), 0);
        });
        EXPECT_EQ(s, ioStatusGood) << c.channels;
    }
    for (ioPacketType* t : writers)
        delete t;
}

TEST(ImagePacket, IrradianceSubPacketRoundTrips)
{
    TempDir dir;
    const std::string path = dir.file("irr.pf");
    Irradiance irr;
    for (int i = 0; i < 16; ++i) {
        // Multiples of 1/8 are exact in binary and short in decimal, so the text mode can be
        // compared with == as well.
        static_cast<double*>(irr.red)[i] = i * 0.5;
        static_cast<double*>(irr.green)[i] = -i * 0.25;
        static_cast<double*>(irr.blue)[i] = (i + 3) * 0.125;
    }
    for (ioWriteMethod mode : {ioWriteBinary, ioWriteAscii}) {
        writeImageFile(
            path, mode,
            [&](ioWriteContext& w) {
                w.startPacket("irr", nullptr);
                w.writeInt(5);
                packetFile::writeIrradiance(w, irr);
                // Follows the irradiance data directly: reading back 6 proves that readIrradiance
                // consumed exactly what writeIrradiance wrote.
                w.writeInt(6);
                w.endPacket();
            },
            {new ImagePacketLambda("irr", [](ioReadContext&) {})});
        Irradiance back;
        int before = 0, after = 0;
        readImageFile(path, {}, {new ImagePacketLambda("irr", [&](ioReadContext& r) {
                          before = r.readInt();
                          packetFile::readIrradiance(r, back);
                          after = r.readInt();
                      })});
        EXPECT_EQ(before, 5);
        EXPECT_EQ(after, 6);
        EXPECT_TRUE(back.red == irr.red && back.green == irr.green && back.blue == irr.blue) << mode;
    }
}

// Crafted headers and parcels end the read as damaged data before anything
// is allocated or written out of place.
TEST(ImagePacket, BadSizesAndParcelsAreDamagedData)
{
    TempDir dir;
    const std::string path = dir.file("bad.pf");
    // 65536 * 65536 is 2^32, which is 0 in 32 bits, and 20000 * 20000 pixels of 16 bytes are 6.4
    // billion bytes. A 2 x 2 Byte4 image has 16 elements, so start 10 with count 8 reaches 18 and
    // fails, while 8 + 8 = 16 just fits. The empty image with a long side has no area, but its
    // width times four bytes already passes 32 bits.
    struct Case {
        const char* what;
        int type, w, h;
        int start, count;
        ioStatus status;
    } cases[] = {
        {"negative width", PixelFloat, -3, 4, 0, 1, ioStatusBadData},
        {"wrapped size", PixelFloat4, 65536, 65536, 0, 1, ioStatusBadData},
        {"beyond the bound", PixelFloat4, 20000, 20000, 0, 1, ioStatusBadData},
        {"parcel past the end", PixelByte4, 2, 2, 10, 8, ioStatusBadData},
        {"negative start", PixelUChar, 4, 4, -1, 2, ioStatusBadData},
        {"empty image", PixelUChar, 0, 7, 0, 1, ioStatusBadData},
        {"empty image with a long side", PixelByte4, 1586306168, 0, 0, 1, ioStatusBadData},
        {"fitting parcel", PixelByte4, 2, 2, 8, 8, ioStatusGood},
    };
    for (const Case& c : cases) {
        const int key = 1;
        ImagePacketRegistry wreg(false);
        ioBufferedStreamOutput out;
        out.openFile(wide(path));
        ioWriteContext* w = ioWriteContextAlloc(out, ioWriteBinary, &wreg);
        w->startFile();
        w->startPacket("kr.zv.image", &key);
        w->writeInt(c.type);
        w->writeInt(c.w);
        w->writeInt(c.h);
        w->writeBool(false);
        w->writeBool(false);
        w->endPacket();
        w->startPacket("kr.zv.image.parcel", nullptr);
        w->writeReference(&key, false);
        w->writeInt(c.start);
        w->writeInt(c.count);
        std::vector<char> bytes(size_t(c.count), 'x');
        w->writeCharArray(bytes.data(), c.count);
        w->endPacket();
        w->endFile();
        delete w;
        out.close();
        const ioStatus s = readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) {
            if (c.status == ioStatusGood) {
                ASSERT_NE(reader.lastImage(), nullptr);
                const auto* p = static_cast<const char*>(reader.lastImage()->data());
                // The parcel covers elements 8 to 15 only; the first eight must read as zero, not
                // as leftover memory.
                EXPECT_EQ(std::string(p, 16), std::string(8, '\0') + std::string(8, 'x'));
            }
        });
        EXPECT_EQ(s, c.status) << c.what;
    }
}

// A parcel whose owner is some other object of the file is passed over.
TEST(ImagePacket, ParcelOfAnotherObjectIsSkipped)
{
    TempDir dir;
    const std::string path = dir.file("other.pf");
    kr::Reference<Image> img = randomImage(PixelUChar, 4, 1, 3);
    writeImageFile(path, ioWriteBinary, [&](ioWriteContext& w) {
        // Written first so that the string takes reference 1 and the image does not.
        w.writeCStringPacket("not an image");
        packetFile::writeImage(w, img.get());
        w.startPacket("kr.zv.image.parcel", nullptr);
        w.writeUInt(1);  // the string's reference
        w.writeInt(0);
        w.writeInt(4);
        // Has the image's exact size, so a parcel applied to the wrong object would replace all
        // four pixels.
        w.writeCharArray("abcd", 4);
        w.endPacket();
    });
    const ioStatus s = readImageFile(path, [&](packetFile::ReadInterface& reader, ioReadContext& c) {
        ASSERT_NE(reader.lastImage(), nullptr);
        EXPECT_EQ(std::memcmp(reader.lastImage()->data(), img->data(), 4), 0);
        // The string read from the file is released here, while the context can still return its
        // address.
        if (c.isReferenceDefined(1))
            std::free(c.getReferenceDefinition(1));
    });
    EXPECT_EQ(s, ioStatusGood);
}
