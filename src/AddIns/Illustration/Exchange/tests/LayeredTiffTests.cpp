// Layered TIFF files: what libtiff and its tools see of written files, and
// how files of other writers and damaged files are read back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"
#include "RasterImage/ImageFile.h"
#include "Base/OS/ProtectedWrite.h"
#include "CraftedTiff.h"
#include "ExchangeTestSupport.h"

using namespace xtest;

namespace {

// What the tests compare of a file's first directory. A tag the file lacks leaves its member at
// the zero or empty default.
struct Dir0 {
    uint32_t width = 0, height = 0, rowsPerStrip = 0, strips = 0;
    std::string software, doc, host;
    std::vector<uint64_t> subs;
};

// Reads through plain libtiff and not through krLayeredTiffIO's own reader, so the writer tests do
// not depend on that reader being right.
Dir0 readDir0(const std::string& path)
{
    krLayeredTiffIO::init();
    Dir0 d;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // EXPECT with an early return, because gtest's ASSERT macros only work in functions returning
    // void. The caller then gets an empty Dir0, and a test indexing subs has to use at() or check
    // the size first.
    EXPECT_TRUE(t);
    if (!t)
        return d;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
    d.strips = TIFFNumberOfStrips(t);
    // libtiff hands out pointers into the open file's own storage, so the strings and the offset
    // array below are copied before TIFFClose.
    const char* s = nullptr;
    if (TIFFGetField(t, TIFFTAG_SOFTWARE, &s) == 1)
        d.software = s;
    if (TIFFGetField(t, krLayeredTiffIO::kLayerMetadataTag, &s) == 1)
        d.doc = s;
    if (TIFFGetField(t, TIFFTAG_HOSTCOMPUTER, &s) == 1)
        d.host = s;
    // This tag yields a count and an array of 64-bit file offsets. The offsets keep the order of
    // the file, which is what lets tests say that subs[2] is the third directory written.
    uint16_t n = 0;
    uint64_t* offs = nullptr;
    if (TIFFGetField(t, TIFFTAG_SUBIFD, &n, &offs) == 1)
        d.subs.assign(offs, offs + n);
    TIFFClose(t);
    return d;
}

struct SubDir {
    uint32_t width = 0, height = 0, subfileType = 0;
    uint16_t orientation = 0, compression = 0;
    float x = 0, y = 0;
    std::string name, text, model;
};

// Opens the file afresh for one sub-directory; offset is a value from Dir0::subs. On failure it
// records a test failure and returns the defaults, so the caller's expectations run on but cannot
// pass by accident of old data.
SubDir readSub(const std::string& path, uint64_t offset)
{
    SubDir d;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // TIFFSetSubDirectory takes a byte offset in the file, not an index. The handle can be null
    // here, hence the test before closing it.
    if (!t || TIFFSetSubDirectory(t, offset) != 1) {
        ADD_FAILURE() << "no sub-directory";
        if (t)
            TIFFClose(t);
        return d;
    }
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetField(t, TIFFTAG_SUBFILETYPE, &d.subfileType);
    TIFFGetField(t, TIFFTAG_ORIENTATION, &d.orientation);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetField(t, TIFFTAG_XPOSITION, &d.x);
    TIFFGetField(t, TIFFTAG_YPOSITION, &d.y);
    const char* s = nullptr;
    if (TIFFGetField(t, TIFFTAG_PAGENAME, &s) == 1)
        d.name = s;
    if (TIFFGetField(t, krLayeredTiffIO::kLayerMetadataTag, &s) == 1)
        d.text = s;
    if (TIFFGetField(t, TIFFTAG_MODEL, &s) == 1)
        d.model = s;
    TIFFClose(t);
    return d;
}

// Saves the way the tests need it: the tree draws its own composite, and the writer gets that
// flattened picture together with the tree. A null md saves without a metadata record. The
// writer's result is passed on, so callers can also test for refusals.
bool save(MemoryTree& t, const std::string& path, const krFileMetadata* md = nullptr)
{
    LayerRaster composite;
    t.composite(composite);
    return krLayeredTiffIO().saveTiffImg(composite, krOS::Filename(path.c_str()), t, md);
}

// A layered file of another writer, made with libtiff directly.
struct RawLayer {
    // The defaults make one uncompressed, transparent 8-bit pixel at the origin, without text or
    // name tags. rows 0 means a single strip as tall as the layer.
    uint32_t w = 1, h = 1, rows = 0;
    uint16_t bits = 8;
    std::string text, name;
    float x = 0, y = 0;
    // Fills every byte of the layer, alpha included, so colour never exceeds alpha.
    uint8_t value = 0;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_HORIZONTAL;   // for LZW and deflate
    std::string stored;                          // when set, every strip's bytes as stored
};
// Writes a main directory 4 pixels wide, followed by one sub-directory per layer. A nonzero
// declaredSubs replaces the number of layers as the number of sub-directories, and those beyond
// the list are written from a default RawLayer. The ASSERT inside leaves only this helper, not the
// test that called it.
void writeRaw(const std::string& path, const char* software, const std::string& doc, uint32_t height,
              uint32_t rowsPerStrip, const std::vector<RawLayer>& layers, uint16_t declaredSubs = 0)
{
    krLayeredTiffIO::init();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    // libtiff starts every directory with fresh tags after TIFFWriteDirectory, so these have to be
    // set again for the page and for each layer.
    auto common = [&](uint32_t w, uint32_t h, uint32_t rps, uint16_t bits) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        // Associated alpha means the colours are stored already multiplied by alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
    };
    common(4, height, rowsPerStrip, 8);
    TIFFSetField(t, TIFFTAG_SOFTWARE, software);
    TIFFSetField(t, krLayeredTiffIO::kLayerMetadataTag, doc.c_str());
    const uint16_t subs = declaredSubs ? declaredSubs : uint16_t(layers.size());
    // libtiff takes the next subs directories written after this one as its sub-directories and
    // fills their offsets in over these zeros. The loop below therefore has to write exactly subs
    // directories.
    std::vector<uint64_t> offsets(subs, 0);
    TIFFSetField(t, TIFFTAG_SUBIFD, subs, offsets.data());
    std::vector<uint8_t> px(size_t(4) * height * 4, 9);
    // Every strip is written from the start of px, which works because all its bytes are 9. The
    // last strip holds only the rows left: height 300 in strips of 256 rows would give 256 and
    // then 44.
    for (uint32_t s = 0; s * rowsPerStrip < height; ++s)
        TIFFWriteEncodedStrip(t, s, px.data(), tmsize_t(size_t(4) * std::min(rowsPerStrip, height - s * rowsPerStrip) * 4));
    TIFFWriteDirectory(t);
    for (uint16_t i = 0; i < subs; ++i) {
        const RawLayer l = i < layers.size() ? layers[i] : RawLayer();
        const uint32_t rps = l.rows ? l.rows : l.h;
        common(l.w, l.h, rps, l.bits);
        TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
        // The predictor tag belongs to the LZW and deflate codecs; libtiff does not know it for
        // the others. It has to follow the compression tag, which is what brings it in.
        if (l.compression == COMPRESSION_LZW || l.compression == COMPRESSION_ADOBE_DEFLATE)
            TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
        // An empty text or name leaves its tag out altogether, which is how the tests make a layer
        // without a name.
        if (!l.text.empty())
            TIFFSetField(t, krLayeredTiffIO::kLayerMetadataTag, l.text.c_str());
        if (!l.name.empty())
            TIFFSetField(t, TIFFTAG_PAGENAME, l.name.c_str());
        TIFFSetField(t, TIFFTAG_XPOSITION, l.x);
        TIFFSetField(t, TIFFTAG_YPOSITION, l.y);
        // 16-bit samples double the buffer: bits / 8 is 1 or 2 bytes a sample.
        std::vector<uint8_t> lp(size_t(l.w) * l.h * 4 * (l.bits / 8), l.value);
        // Stored bytes go in raw, past the encoder, and the same bytes serve each strip. Otherwise
        // the rows are encoded strip by strip: a layer of 30000 rows in strips of 256 makes 118
        // strips, the last with 48 rows.
        for (uint32_t s = 0; s * rps < l.h; ++s)
            if (!l.stored.empty())
                TIFFWriteRawStrip(t, s, const_cast<char*>(l.stored.data()), tmsize_t(l.stored.size()));
            else
                TIFFWriteEncodedStrip(t, s, lp.data() + size_t(s) * rps * l.w * 4 * (l.bits / 8),
                                      tmsize_t(size_t(l.w) * std::min(rps, l.h - s * rps) * 4 * (l.bits / 8)));
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

// PackBits rows of zero bytes, each 128 of them as a run of two bytes: as
// far as PackBits packs.
std::string packedZeroBytes(size_t bytes)
{
    // The length 2 is given because the second byte is zero and would otherwise end the string.
    // Sizes round up to whole runs: 130 bytes give two runs, which unpack to 256. Four mebibytes
    // give 32768 runs, 65536 bytes packed.
    std::string out;
    for (size_t n = 0; n < bytes; n += 128)
        out += std::string("\x81\0", 2);
    return out;
}

}  // namespace

// 512 x 512 is exactly 262144 pixels and gets no thumbnail; one more column makes 262656 and does.
// The thumbnail comes as the first sub-directory, ahead of the background and the layers.
TEST(LayeredTiffWriter, ThumbnailOnlyAbove262144Pixels)
{
    TempDir dir;
    const struct {
        int32_t w, h;
        bool thumb;
    } cases[] = {{512, 512, false}, {513, 512, true}};
    for (const auto& c : cases) {
        MemoryTree t(c.w, c.h);
        fillPattern(t.add(&t.root, false, "a")->pixels, 3, 4, 20, 10, 1);
        t.backgroundNode = std::make_unique<Node>();
        fillPattern(t.backgroundNode->pixels, 0, 0, c.w, c.h, 2);
        const std::string p = dir.file("thumb.tif");
        ASSERT_TRUE(save(t, p));
        const Dir0 d = readDir0(p);
        EXPECT_EQ(d.software, "Orvel MultiLayer TIFF V1.1");
        // Background and layer make two sub-directories, the thumbnail a third. The document text
        // still counts 002 layers, and its fourth field gives the number of directories to skip
        // before them.
        ASSERT_EQ(d.subs.size(), c.thumb ? 3u : 2u);
        const std::string doc = std::string("002, 000, 00000000, ") + (c.thumb ? "001" : "000") +
                                ", 000, 000, 000, 000, 000, 000, 000, 000, 000, 000, 000";
        EXPECT_EQ(d.doc, doc);
        // The same text is stored a second time in the host computer tag.
        EXPECT_EQ(d.host, doc);
        const SubDir first = readSub(p, d.subs[0]);
        if (c.thumb) {
            EXPECT_EQ(first.subfileType, uint32_t(FILETYPE_REDUCEDIMAGE));
            EXPECT_EQ(first.width, 192u);
            // The longer side is scaled to 192 and the other cut down, not rounded: 512 * 192 /
            // 513 is 191.6, which gives 191.
            EXPECT_EQ(first.height, 191u);
            EXPECT_EQ(first.name, "Thumbnail");
        } else {
            EXPECT_EQ(first.subfileType, 0u);
        }
        // Background first, then the layer.
        const SubDir layer = readSub(p, d.subs.back());
        EXPECT_EQ(layer.name, "a");
        EXPECT_EQ(layer.width, 20u);
        EXPECT_EQ(layer.height, 10u);
        EXPECT_EQ(layer.x, 3.0f);
        EXPECT_EQ(layer.y, 4.0f);
        // Rows are stored from the bottom up, so the y position checked above counts in the
        // raster's own direction.
        EXPECT_EQ(layer.orientation, ORIENTATION_BOTLEFT);
        EXPECT_EQ(layer.compression, COMPRESSION_ADOBE_DEFLATE);
    }
}

// Strips hold 256 rows, or the whole height when that is less: 257 rows need a second strip for
// the last one, and 3 rows give a strip of 3.
TEST(LayeredTiffWriter, StripsBoxesAndTheLayerText)
{
    TempDir dir;
    const struct {
        int32_t h;
        uint32_t rows, strips;
    } cases[] = {{256, 256, 1}, {257, 256, 2}, {3, 3, 1}};
    for (const auto& c : cases) {
        MemoryTree t(5, c.h);
        t.add(&t.root, false, "empty");
        const std::string p = dir.file("strips.tif");
        ASSERT_TRUE(save(t, p));
        const Dir0 d = readDir0(p);
        EXPECT_EQ(d.rowsPerStrip, c.rows);
        EXPECT_EQ(d.strips, c.strips);
        // A layer with nothing in it is one transparent pixel at the origin.
        const SubDir s = readSub(p, d.subs.at(0));
        EXPECT_EQ(s.width, 1u);
        EXPECT_EQ(s.height, 1u);
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
    }

    // Boxes are clipped to the canvas; the attribute text is the same in a
    // locale with a decimal comma.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name returned by setlocale may be overwritten by its next call, so it is copied before
    // the locale changes.
    const std::string saved = previous ? previous : "C";
    // The German locale may not be installed. The test then runs on in the current one, and the
    // flag only tells in a failure message which of them was used.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    MemoryTree t(10, 8);
    Node* n = t.add(&t.root, false, "over");
    // The box runs from x -3 to 3 and from y 2 to 11. Cut to the 10 x 8 canvas that leaves x 0 to
    // 3 and y 2 to 8, which are the 3 x 6 pixels at (0, 2) expected below.
    fillPattern(n->pixels, -3, 2, 6, 9, 4);
    n->info.opacity = 0.5f;
    n->info.blendMode = 6;
    const std::string p = dir.file("text.tif");
    ASSERT_TRUE(save(t, p));
    std::setlocale(LC_ALL, saved.c_str());
    const Dir0 d = readDir0(p);
    const SubDir s = readSub(p, d.subs.at(0));
    EXPECT_EQ(s.width, 3u);
    EXPECT_EQ(s.height, 6u);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.y, 2.0f);
    // The first field is the opacity with three decimals and a point; a decimal comma would run
    // into the commas between the fields. The eighth field, 3, is the TIFF code of blend mode 6.
    EXPECT_EQ(s.text, "0.500, 00000000, 1, 0, 0, 0, 161, 3, 0, 0") << (german ? "de_DE" : "C");
    EXPECT_EQ(s.model, s.text);

    int status = 0;
    // Without a working tiffinfo the status is not 0 and the checks with outside tools are left
    // out, not failed.
    const std::string info = run("tiffinfo '" + p + "' 2>&1", status);
    if (status == 0) {
        EXPECT_NE(info.find("Orvel MultiLayer TIFF V1.1"), std::string::npos) << info;
        const std::string dump = run("tiffdump -m 100 '" + p + "' 2>&1", status);
        EXPECT_NE(dump.find("SubIFD (330) IFD (13) 1<"), std::string::npos) << dump;
        // ASCII counts include the closing zero byte: the document text has 78 characters and
        // counts as 79, the layer text below has 41 and counts as 42.
        EXPECT_NE(dump.find("50784 (0xc660) ASCII (2) 79<001, 000, 00000000, 000, 000"), std::string::npos) << dump;
        // tiffdump does not follow sub-directories: it is sent to the layer's.
        const std::string layer =
            run("tiffdump -m 100 -o " + std::to_string(d.subs.at(0)) + " '" + p + "' 2>&1", status);
        EXPECT_NE(layer.find("50784 (0xc660) ASCII (2) 42<0.500, 00000000, 1, 0, 0, 0, 161, 3, 0, 0\\0>"),
                  std::string::npos)
            << layer;
    }
}

// An outside program has to find the flattened picture in the first directory without knowing
// anything of layers.
TEST(LayeredTiffWriter, OtherReadersSeeTheComposite)
{
    TempDir dir;
    MemoryTree t(6, 4);
    Node* n = t.add(&t.root, false, "opaque");
    n->pixels.resize(0, 0, 6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint8_t* p = n->pixels.row(y) + size_t(x) * 4;
            p[0] = uint8_t(x * 40);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(x + y);
            // Full alpha makes premultiplied and straight colour the same and lets nothing show
            // through, so the bytes can be compared exactly.
            p[3] = 255;
        }
    const std::string p = dir.file("im.tif");
    ASSERT_TRUE(save(t, p));
    int status = 0;
    // [0] picks the first directory, and rgba:- writes bare pixel bytes without a header.
    const std::string out = run("convert '" + p + "[0]' -depth 8 rgba:- 2>/dev/null", status);
    if (status != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    std::string want;
    // The picture comes out top row first, while raster rows count from the bottom, so row 3
    // leads.
    for (int32_t y = 3; y >= 0; --y)
        want.append(reinterpret_cast<const char*>(n->pixels.row(y)), 6 * 4);
    EXPECT_EQ(hexOf(out), hexOf(want));
}

// What the first directory holds of the record: a fresh record writes
// 100 by 100 per inch, page 0 of 0 and no text tags; set texts travel to
// their tags and back.
TEST(LayeredTiffWriter, MetadataRecordGoesToTheFirstDirectory)
{
    // The position in this list is the record's text index: text 0 belongs to the artist tag, text
    // 4 to the make tag. The order must match the one setText and getText use.
    const ttag_t tags[8] = {TIFFTAG_ARTIST, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_DATETIME, TIFFTAG_COPYRIGHT,
                            TIFFTAG_MAKE,   TIFFTAG_MODEL,            TIFFTAG_DOCUMENTNAME, TIFFTAG_PAGENAME};
    TempDir dir;
    MemoryTree t(4, 4);
    fillPattern(t.add(&t.root, false, "a")->pixels, 0, 0, 4, 4, 1);
    krFileMetadata filled;
    for (int i = 0; i < 8; ++i)
        filled.setText(i, ("text " + std::to_string(i)).c_str());
    // Covers the setters of single texts too: text 3 is replaced after the loop, and text 4 is set
    // to null so that one tag is missing among set ones.
    filled.setText3("rights");
    filled.setText4(nullptr);
    filled.setResolution(300.0, 150.0, 3);
    filled.setPageNumber(2);
    filled.setPageCount(5);
    krFileMetadata fresh;
    for (const krFileMetadata* md : {&fresh, &filled}) {
        const std::string p = dir.file(md == &fresh ? "fresh.tif" : "filled.tif");
        ASSERT_TRUE(save(t, p, md));
        TIFF* tif = TIFFOpen(p.c_str(), "r");
        ASSERT_TRUE(tif);
        float xr = 0, yr = 0;
        // The page numbers start at 9 because a fresh record stores 0 and 0; starting from 0 would
        // hide a tag that was not read.
        uint16_t unit = 0, page = 9, pages = 9;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr), 1);
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr), 1);
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit), 1);
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages), 1);
        // TIFF resolutions come back from libtiff as floats, hence the casts.
        EXPECT_FLOAT_EQ(xr, float(md->getXResolution()));
        EXPECT_FLOAT_EQ(yr, float(md->getYResolution()));
        EXPECT_EQ(unit, md->getResolutionUnit());
        EXPECT_EQ(page, uint16_t(md->getPageNumber()));
        EXPECT_EQ(pages, uint16_t(md->getPageCount()));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const char* text = nullptr;
            const bool present = TIFFGetField(tif, tags[i], &text) == 1;
            EXPECT_EQ(present, md->getText(i) != nullptr);
            if (present && md->getText(i)) {
                EXPECT_STREQ(text, md->getText(i));
            }
        }
        TIFFClose(tif);

        MemoryTree back(4, 4);
        bool imported = false;
        krFileMetadata read;
        // The text left in the record must be gone after reading, since neither file has text 4:
        // the reader has to clear what the file lacks and not only set what it finds.
        read.setText(4, "left over");
        krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &back, nullptr, 0, imported, &read);
        EXPECT_TRUE(imported);
        for (int i = 0; i < 8; ++i)
            EXPECT_STREQ(read.getText(i) ? read.getText(i) : "(null)", md->getText(i) ? md->getText(i) : "(null)");
        EXPECT_EQ(read.getPageCount(), md->getPageCount());
        EXPECT_DOUBLE_EQ(read.getYResolution(), md->getYResolution());
    }
    EXPECT_EQ(fresh.getXResolution(), 100.0);
    EXPECT_EQ(fresh.getResolutionUnit(), 2);
    EXPECT_EQ(fresh.getPageNumber(), 0);
}

TEST(LayeredTiffWriter, FailedSavesKeepTheOldFile)
{
    TempDir dir;
    const std::string p = dir.file("keep.tif");
    std::ofstream(p) << "old";
    MemoryTree t(4, 4);
    fillPattern(t.add(&t.root, false, "a")->pixels, 0, 0, 4, 4, 1);
    // Makes the last step of a save, the rename onto the target, fail. The hook is global, so the
    // result is kept in a variable and the hook taken out before any expectation; left in place,
    // it would make the saves of later tests fail.
    krOS::ProtectedWrite::setRenameFunctionForTesting([](const char*, const char*) { return -1; });
    const bool saved = save(t, p);
    krOS::ProtectedWrite::setRenameFunctionForTesting(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(p), "old");
    // One pixel over the 30000 a side may have: the save is refused and the old file is still
    // there.
    MemoryTree huge(30001, 1);
    EXPECT_FALSE(save(huge, p));
    EXPECT_EQ(fileBytes(p), "old");
}

// Goes through writer and reader once with a background, a folder and two layers already in the
// receiving tree. Folders are not kept: F disappears and its layers stand in its place in the same
// order.
TEST(LayeredTiffReader, RoundTripFlattensFoldersAndKeepsPixels)
{
    TempDir dir;
    MemoryTree src(40, 30);
    src.backgroundNode = std::make_unique<Node>();
    src.backgroundNode->info.name = krString::IString("Canvas", krString::UTF8Encoding);
    fillPattern(src.backgroundNode->pixels, 0, 0, 40, 30, 1);
    Node* bottom = src.add(&src.root, false, "bottom");
    Node* f = src.add(&src.root, true, "F");
    Node* in1 = src.add(f, false, "in1");
    Node* in2 = src.add(f, false, "in2é");
    Node* top = src.add(&src.root, false, "top");
    fillPattern(bottom->pixels, 5, 5, 10, 10, 2);
    fillPattern(in1->pixels, 0, 20, 40, 10, 3);
    fillPattern(in2->pixels, 30, 0, 10, 30, 4);
    fillPattern(top->pixels, 1, 1, 3, 3, 5);
    const int32_t modes[] = {0, 2, 5, 6, 8, 9, 15};
    Node* all[] = {bottom, in1, in2, top};
    for (size_t i = 0; i < 4; ++i) {
        // The index i * 2 % 7 gives the four layers modes 0, 5, 8 and 15.
        all[i]->info.blendMode = modes[i * 2 % 7];
        // Opacities of 0.125, 0.25, 0.375 and 0.5 fit the three decimals of the layer text, so the
        // tolerance of 0.0005 below only covers its rounding.
        all[i]->info.opacity = float(i + 1) / 8.0f;
        all[i]->info.visible = i != 2;
        all[i]->info.locked = i == 1;
    }
    const std::string p = dir.file("rt.tif");
    krFileMetadata md;
    md.setResolution(100.0, 100.0, 3);
    ASSERT_TRUE(save(src, p, &md));

    MemoryTree dst(40, 30);
    // The insert position passed below is 1, so the layers read must land between these two.
    dst.add(&dst.root, false, "x");
    dst.add(&dst.root, false, "y");
    bool imported = false;
    krFileMetadata back;
    krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &dst, nullptr, 1, imported, &back);
    EXPECT_TRUE(imported);
    // shape lists from the top down while kids runs from the bottom up: kids[0] is x, kids[1] to
    // kids[5] are the background and the four layers, and kids[6] is y.
    EXPECT_EQ(MemoryTree::shape(dst.root), "y,top,in2é,in1,bottom,Canvas,x");
    EXPECT_EQ(back.getResolutionUnit(), 3);
    EXPECT_DOUBLE_EQ(back.getXResolution(), 100.0);
    const Node* want[] = {src.backgroundNode.get(), bottom, in1, in2, top};
    for (size_t i = 0; i < 5; ++i) {
        const Node& got = *dst.root.kids[i + 1];
        SCOPED_TRACE(got.info.name.asUTF8());
        // in1 is F's one shown layer: drawn there over nothing, its own
        // mode does not show, and it comes back in F's.
        EXPECT_EQ(got.info.blendMode, want[i] == in1 ? f->info.blendMode : want[i]->info.blendMode);
        EXPECT_NEAR(got.info.opacity, want[i]->info.opacity, 0.0005);
        EXPECT_EQ(got.info.visible, want[i]->info.visible);
        EXPECT_EQ(got.info.locked, want[i]->info.locked);
        // Compares the whole canvas and not only each layer's box, so a layer that came back
        // shifted or with stray pixels fails as well.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(std::memcmp(got.pixels.at(x, y), want[i]->pixels.at(x, y), 4), 0) << x << "," << y;
    }
}

TEST(LayeredTiffReader, FilesOfOtherWriters)
{
    TempDir dir;
    const std::string p = dir.file("raw.tif");
    RawLayer a;
    a.w = 2;
    a.h = 3;
    a.text = "0.250, 01020304, 1, 1";   // four fields: no extra directory, code 0
    a.name = "A";
    a.value = 7;
    RawLayer b;
    b.text = "1.000, 00000000, 0";
    // a is changed after b is set up but before both are copied into the list for writeRaw.
    a.x = 1;
    // Version 1.0: field 4 of the document text is not a skip.
    writeRaw(p, "Orvel MultiLayer TIFF V1.0", "002, 000, 00000000, 001", 3, 3, {a, b});
    MemoryTree dst(4, 3);
    bool imported = false;
    krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &dst, nullptr, 0, imported, nullptr);
    EXPECT_TRUE(imported);
    ASSERT_EQ(dst.root.kids.size(), 2u);
    const Node& ra = *dst.root.kids[0];
    EXPECT_STREQ(ra.info.name.asUTF8(), "A");
    EXPECT_TRUE(ra.info.locked);
    EXPECT_FLOAT_EQ(ra.info.opacity, 0.25f);
    EXPECT_EQ(ra.info.blendMode, 0);
    EXPECT_EQ(ra.pixels.x, 1);
    // The second text field is a colour in hex pairs, filled in from its end: of 01020304 the last
    // pair goes to fill[0] and the first to fill[3].
    EXPECT_EQ(ra.pixels.fill[0], 4);
    EXPECT_EQ(ra.pixels.fill[3], 1);
    // The layer is placed at x 1, so canvas column 1 is its own first column.
    EXPECT_EQ(ra.pixels.at(1, 0)[0], 7);
    // b has no page name and gets the reader's default name. The 0 in its third text field makes
    // it hidden.
    EXPECT_STREQ(dst.root.kids[1]->info.name.asUTF8(), "DefLN");
    EXPECT_FALSE(dst.root.kids[1]->info.visible);

    // Refusals: each leaves imported false.
    struct Case {
        const char* what;
        const char* software;
        std::string doc;
        uint32_t height, rows;
        std::vector<RawLayer> layers;
        uint16_t subs;
    };
    RawLayer wide;
    wide.bits = 16;
    // Each case breaks one condition, with the rest kept as in a file that opens. Numbers in the
    // document text are set against the directories really written: 003 asks for three layers
    // where one exists, and 005 skips past the only one. In the last case the fifth field of the
    // layer text asks for a further directory that the file does not have.
    const std::vector<Case> cases = {
        {"not layered", "someone else", "001", 3, 3, {a}, 0},
        {"tall version 2 without 256-row strips", "Orvel MultiLayer TIFF V1.1", "001", 300, 300, {a}, 0},
        {"more layers than sub-directories", "Orvel MultiLayer TIFF V1.1", "003", 3, 3, {a}, 0},
        {"skip past the sub-directories", "Orvel MultiLayer TIFF V1.1", "001, 000, 00000000, 005", 3, 3, {a}, 0},
        {"16-bit samples", "Orvel MultiLayer TIFF V1.1", "001", 3, 3, {wide}, 0},
        {"no document text", "Orvel MultiLayer TIFF V1.1", "", 3, 3, {a}, 0},
        {"extra directory missing", "Orvel MultiLayer TIFF V1.1", "001", 3, 3,
         {RawLayer{1, 1, 0, 8, "1.000, 00000000, 1, 0, 1", "e", 0, 0, 0, COMPRESSION_NONE, PREDICTOR_NONE, ""}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string q = dir.file("bad.tif");
        writeRaw(q, c.software, c.doc, c.height, c.rows, c.layers, c.subs);
        MemoryTree t(4, 3);
        // Starts as true so that the test sees the reader itself set it to false.
        bool ok = true;
        krLayeredTiffIO().openTiffImg(krOS::Filename(q.c_str()), &t, nullptr, 0, ok, nullptr);
        EXPECT_FALSE(ok);
    }
}

TEST(LayeredTiffReader, ADamagedThirdLayerKeepsTheFirstTwo)
{
    TempDir dir;
    MemoryTree src(64, 64);
    for (int i = 0; i < 4; ++i)
        fillPattern(src.add(&src.root, false, ("L" + std::to_string(i)).c_str())->pixels, i, i, 30, 30, unsigned(i));
    const std::string p = dir.file("damaged.tif");
    ASSERT_TRUE(save(src, p));
    // Overwrite the compressed strip of the third layer written (L2).
    const Dir0 d = readDir0(p);
    // The canvas is too small for a thumbnail and there is no background, so subs[2] is L2. Its 30
    // rows fit one strip, and entry 0 of both arrays covers all its bytes.
    TIFF* t = TIFFOpen(p.c_str(), "r");
    ASSERT_TRUE(t);
    ASSERT_EQ(TIFFSetSubDirectory(t, d.subs.at(2)), 1);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets), 1);
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts), 1);
    // Copied out before TIFFClose, which frees both arrays.
    const uint64_t at = offsets[0], n = counts[0];
    TIFFClose(t);
    std::string bytes = fileBytes(p);
    // The bytes are replaced one for one. The file keeps its length, so every offset in it still
    // points to the right place and only L2's pixel data is bad.
    for (uint64_t i = 0; i < n; ++i)
        bytes[size_t(at + i)] = char(0xFF);
    std::ofstream(p, std::ios::binary) << bytes;

    MemoryTree dst(64, 64);
    bool imported = true;
    krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &dst, nullptr, 0, imported, nullptr);
    // A partial import still reports false. L0 and L1 stay in the tree, and reading stops at L2,
    // so the intact L3 does not appear.
    EXPECT_FALSE(imported);
    EXPECT_EQ(MemoryTree::shape(dst.root), "L1,L0");
}

TEST(LayeredTiffReader, DimensionsAndTheLayeredTest)
{
    TempDir dir;
    MemoryTree t(7, 5);
    const std::string p = dir.file("dims.tif");
    ASSERT_TRUE(save(t, p));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(krLayeredTiffIO().getTiffDimensions(krOS::Filename(p.c_str()), w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    const std::string plain = dir.file("plain.tif");
    // This file carries the layer text tag but another program's name, and that is enough to make
    // it not layered. A file that does not exist gives the same plain no.
    writeRaw(plain, "someone else", "001", 3, 3, {RawLayer()});
    EXPECT_FALSE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(plain.c_str())));
    EXPECT_TRUE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(p.c_str())));
    EXPECT_FALSE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(dir.file("none.tif").c_str())));
}

// Every picture is asked whether it is a layered TIFF: one that is no TIFF
// at all answers no without libtiff printing to the terminal.
TEST(LayeredTiffReader, OtherPicturesAreNoTiffsWithoutAWord)
{
    TempDir dir;
    // The last entry is the hard one: II is how a little-endian TIFF begins, but the file ends
    // before the header does. The two binary entries carry explicit lengths because they contain
    // zero bytes.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"j.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
        {"t.txt", "II"},
    };
    for (const auto& f : files) {
        const std::string path = dir.file(f.name);
        std::ofstream(path, std::ios::binary) << f.bytes;
        // Capturing covers both calls and ends before the expectations, so their own messages
        // still reach the terminal.
        testing::internal::CaptureStderr();
        const bool layered = krLayeredTiffIO::isLayeredTiff(krOS::Filename(path.c_str()));
        bool imported = false;
        MemoryTree into(4, 4);
        krLayeredTiffIO().openTiffImg(krOS::Filename(path.c_str()), &into, nullptr, 0, imported, nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(layered) << f.name;
        EXPECT_FALSE(imported) << f.name;
        EXPECT_EQ(said, "") << f.name;
    }
}

// A layer that claims more pixels than the bytes the file stores for it can
// decode to is refused before its pixels are allocated: the reads end in a
// process held to a gigabyte more address space, where the claims of
// 30000 x 30000 pixels take 3.6 gigabytes, twice.
TEST(LayeredTiffReader, LayersLargerThanTheirBytesAreRefusedBeforeAllocating)
{
    TempDir dir;
    const std::string junk(16, '\x55');
    const std::string zeros = packedZeroBytes(size_t(1024) * 1024 * 4);
    // Numbers behind two cases: one strip of 256 rows takes 30000 * 256 * 4 = 30720000 bytes,
    // which 30000 deflated bytes could just give at 1032 to 1, but 118 such strips could not come
    // from the same bytes. The 65536 PackBits bytes unpack at 64 to 1 to 4194304, exactly one
    // layer of 1024 x 1024, so the first layer is kept and the second, sharing them, is refused.
    const struct {
        const char* what;
        std::vector<CraftedLayer> layers;
        size_t kept;
        const char* said;
    } cases[] = {
        {"one deflate strip of 16 bytes", {{30000, 30000, 30000, COMPRESSION_ADOBE_DEFLATE, junk, 1, 0, -1}}, 0,
         "is damaged: layer 1 (30000 x 30000 pixels) claims more pixels than its stored bytes can hold"},
        {"an uncompressed strip claiming bytes past the file's end",
         {{30000, 30000, 30000, COMPRESSION_NONE, junk, 1, 3600000000u, -1}}, 0, "is damaged: layer 1"},
        {"an LZW strip of 16 bytes", {{30000, 30000, 30000, COMPRESSION_LZW, junk, 1, 0, -1}}, 0,
         "is damaged: layer 1"},
        // Each strip alone could come from the bytes, not all of them.
        {"118 deflate strips sharing 30000 bytes",
         {{30000, 30000, 256, COMPRESSION_ADOBE_DEFLATE, std::string(30000, '\x55'), 118, 0, -1}}, 0,
         "is damaged: layer 1"},
        {"two layers sharing their PackBits strip",
         {{1024, 1024, 1024, COMPRESSION_PACKBITS, zeros, 1, 0, -1},
          {1024, 1024, 1024, COMPRESSION_PACKBITS, "", 1, 0, 0}},
         1, "is damaged: layer 2 (1024 x 1024 pixels)"},
        {"a JPEG strip", {{30000, 30000, 30000, COMPRESSION_JPEG, junk, 1, 0, -1}}, 0,
         "cannot be read: layer 1 (30000 x 30000 pixels) is stored in a form the reader does not take"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(dir.file(("crafted" + std::to_string(paths.size()) + ".tif").c_str()));
        std::ofstream(paths.back(), std::ios::binary) << craftedLayeredTiff(c.layers);
    }
    // The body runs in a child process, so the memory limit ends with it and does not reach the
    // other tests. The files are written beforehand, and only a child that gets through all of
    // them to _Exit(0) passes. What the reader says about each file is checked afterwards in this
    // process.
    ASSERT_EXIT(
        {
            limitAddressSpaceGrowth(uint64_t(1) << 30);
            for (const std::string& p : paths) {
                MemoryTree into(4, 4);
                bool imported = false;
                krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &into, nullptr, 0, imported, nullptr);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    for (size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        MemoryTree into(4, 4);
        bool imported = true;
        krLayeredTiffIO io;
        io.openTiffImg(krOS::Filename(paths[k].c_str()), &into, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported);
        EXPECT_EQ(into.root.kids.size(), cases[k].kept);
        // Looks for a part of the message, since some cases give only its beginning.
        EXPECT_NE(io.lastProblem().find(std::string("the layered TIFF file ") + cases[k].said), std::string::npos)
            << io.lastProblem();
    }
}

// The largest honest claims still open: a layer of one colour packs as far
// as its compression goes (PackBits to its bound of 64 bytes a byte, zero
// bytes by zlib to 1026 of deflate's 1032), in 256-row strips
// as the program writes its layers, or by the program itself.
TEST(LayeredTiffReader, LargeCompressedLayersOpen)
{
    TempDir dir;
    // The what texts are more than labels: two of them are compared below to choose how the file
    // is made, so rewording one here without the other silently changes what is tested.
    const struct {
        const char* what;
        uint32_t w, h;
        uint16_t compression, predictor;
        uint8_t value;
    } cases[] = {
        {"LZW", 4096, 4096, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0x40},
        {"LZW of zero bytes", 4096, 4096, COMPRESSION_LZW, PREDICTOR_NONE, 0},
        {"deflate of zero bytes by zlib", 4096, 4096, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0},
        {"PackBits", 4096, 4096, COMPRESSION_PACKBITS, PREDICTOR_NONE, 0x40},
        {"uncompressed", 4096, 4096, COMPRESSION_NONE, PREDICTOR_NONE, 0x40},
        {"deflate, one row", 30000, 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 0x40},
        {"deflate, one column", 1, 30000, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 0x40},
        {"deflate, by the program", 4096, 4096, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 0x40},
    };
    for (const auto& c : cases) {
        const uint8_t v = c.value;
        SCOPED_TRACE(c.what);
        const std::string p = dir.file("large.tif");
        if (std::strcmp(c.what, "deflate, by the program") == 0) {
            MemoryTree src(int32_t(c.w), int32_t(c.h));
            Node* n = src.add(&src.root, false, "large");
            n->pixels.resize(0, 0, int32_t(c.w), int32_t(c.h));
            // Sets alpha to the same value as the colours, which keeps the pixels valid as
            // premultiplied ones. This canvas is also large enough for a thumbnail, which the
            // reader has to pass over to end up with one layer.
            std::fill(n->pixels.pixels.begin(), n->pixels.pixels.end(), v);
            ASSERT_TRUE(save(src, p));
        } else {
            RawLayer l;
            l.w = c.w;
            l.h = c.h;
            l.rows = std::min<uint32_t>(c.h, 256);
            l.text = "1.000, 00000000, 1, 0, 0, 0, 161, 0, 0, 0";
            l.name = "large";
            l.value = v;
            l.compression = c.compression;
            l.predictor = c.predictor;
            // zlib packs zero bytes nearer deflate's bound than libtiff's
            // own encoder does.
            if (std::strcmp(c.what, "deflate of zero bytes by zlib") == 0) {
                // One strip of 256 rows, 4194304 bytes. The height of 4096 divides into 16 strips
                // of equal size, so writeRaw can store the same packed bytes for each.
                const std::vector<Bytef> zeros(size_t(c.w) * 256 * 4, 0);
                std::vector<Bytef> packed(compressBound(uLong(zeros.size())));
                // On entry n holds the room in the buffer, and compress2 sets it to the length
                // used, which is then all that is stored.
                uLongf n = uLongf(packed.size());
                ASSERT_EQ(compress2(packed.data(), &n, zeros.data(), uLong(zeros.size()), 9), Z_OK);
                l.stored.assign(reinterpret_cast<const char*>(packed.data()), size_t(n));
            }
            // The page stays at 4 x 3; a layer may be far larger than its page.
            writeRaw(p, "Orvel MultiLayer TIFF V1.1", "001", 3, 3, {l});
        }
        MemoryTree into(4, 4);
        bool imported = false;
        krLayeredTiffIO io;
        io.openTiffImg(krOS::Filename(p.c_str()), &into, nullptr, 0, imported, nullptr);
        EXPECT_TRUE(imported) << io.lastProblem();
        ASSERT_EQ(into.root.kids.size(), 1u);
        const LayerRaster& got = into.root.kids[0]->pixels;
        EXPECT_EQ(got.width, int32_t(c.w));
        EXPECT_EQ(got.height, int32_t(c.h));
        // Nine points, at the corners, the middles of the edges and the centre, stand in for
        // comparing 64 mebibytes. They reach the first and the last strip.
        for (int32_t y : {0, got.height / 2, got.height - 1})
            for (int32_t x : {0, got.width / 2, got.width - 1})
                EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(got.at(x, y)), 4)),
                          hexOf(std::string(4, char(v))))
                    << x << "," << y;
    }
}

// Every layered file refused says what is wrong with it, in the words the
// person sees (the host puts the path before them): a layer or page larger
// than a page holds, of 2^32 pixels or bytes among them, is named with its
// size before anything is allocated, in a process held to a gigabyte more
// address space.
TEST(LayeredTiffReader, RefusedFilesSayWhatIsWrongWithThem)
{
    TempDir dir;
    const std::string junk(16, '\x55');
    const std::string beyond = " is more than a page can hold (each side holds 1 to 30000 pixels)";
    // The sizes sit where 32-bit arithmetic would wrap: 65536 * 65536 pixels is 2^32 and would
    // become 0, as would 32768 * 32768 * 4 bytes. 65535 * 65535 still fits as a pixel count but
    // not as bytes. Layers are counted from 1 in the messages, and the third case puts a good
    // layer first to show that the number is right.
    const struct {
        const char* what;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"a layer of 65535 x 65535", craftedLayeredTiff({{65535, 65535, 65535, COMPRESSION_NONE, junk, 1, 0, -1}}),
         "the layered TIFF file cannot be opened: layer 1's size, 65535 x 65535 pixels," + beyond},
        {"a layer of 4 G pixels", craftedLayeredTiff({{65536, 65536, 65536, COMPRESSION_NONE, junk, 1, 0, -1}}),
         "the layered TIFF file cannot be opened: layer 1's size, 65536 x 65536 pixels," + beyond},
        {"a layer of 4 G bytes",
         craftedLayeredTiff({{1, 1, 1, COMPRESSION_NONE, std::string(4, '\x01'), 1, 0, -1},
                             {32768, 32768, 32768, COMPRESSION_ADOBE_DEFLATE, junk, 1, 0, -1}}),
         "the layered TIFF file cannot be opened: layer 2's size, 32768 x 32768 pixels," + beyond},
        {"a layer one row of 2^32 - 1 pixels",
         craftedLayeredTiff({{4294967295u, 1, 1, COMPRESSION_NONE, junk, 1, 0, -1}}),
         "the layered TIFF file cannot be opened: layer 1's size, 4294967295 x 1 pixels," + beyond},
        {"a page of 65535 x 65535", craftedLayeredTiff({{1, 1, 1, COMPRESSION_NONE, junk, 1, 0, -1}}, 65535, 65535),
         "the layered TIFF file cannot be opened: its page's size, 65535 x 65535 pixels," + beyond},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(dir.file(("refused" + std::to_string(paths.size()) + ".tif").c_str()));
        std::ofstream(paths.back(), std::ios::binary) << c.bytes;
    }
    // As above, the limit holds only in the child, and the messages are checked in this process
    // once the child has shown that no large allocation is made.
    ASSERT_EXIT(
        {
            limitAddressSpaceGrowth(uint64_t(1) << 30);
            for (const std::string& p : paths) {
                MemoryTree into(4, 4);
                bool imported = false;
                krLayeredTiffIO().openTiffImg(krOS::Filename(p.c_str()), &into, nullptr, 0, imported, nullptr);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    for (size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        // The files must still count as layered; otherwise they would be turned away earlier and
        // the words below would not be the reason given.
        ASSERT_TRUE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(paths[k].c_str())));
        MemoryTree into(4, 4);
        bool imported = true;
        krLayeredTiffIO io;
        io.openTiffImg(krOS::Filename(paths[k].c_str()), &into, nullptr, 0, imported, nullptr);
        EXPECT_FALSE(imported);
        // The whole sentence is compared, so any change to the reader's wording has to be made
        // here too.
        EXPECT_EQ(io.lastProblem(), cases[k].said);
    }
}

// Each field of a layered file spoilt in turn (every byte offset, four
// bytes of 0, 2^31 - 1, 2^31, 2^32 - 1; one byte of 0 and 255), then seeded
// spoils of several bytes: a file still taken for a layered TIFF and not
// cut short (those have the picture reader's words) is opened or refused
// with what is wrong, and nothing allocates past a gigabyte more.
// KR_TIFF_DAMAGE_SEEDS=N runs N seeded spoils instead of 300.
TEST(LayeredTiffReader, EverySpoiltFieldIsRefusedInWords)
{
    TempDir dir;
    // Kept very small because every byte of it is spoilt six times over. The second layer's two
    // PackBits bytes unpack to the 3 * 1 * 4 = 12 bytes it needs.
    const std::string whole = craftedLayeredTiff({{2, 2, 2, COMPRESSION_NONE, std::string(16, '\x40'), 1, 0, -1},
                                                  {3, 1, 1, COMPRESSION_PACKBITS, std::string("\xF5\x22", 2), 1, 0, -1}});
    const std::string p = dir.file("spoilt.tif");
    {
        std::ofstream(p, std::ios::binary) << whole;
        MemoryTree into(4, 4);
        bool imported = false;
        krLayeredTiffIO io;
        io.openTiffImg(krOS::Filename(p.c_str()), &into, nullptr, 0, imported, nullptr);
        // The unspoilt file has to open first; if it were refused already, the refusals below
        // would say nothing about the damage.
        ASSERT_TRUE(imported) << io.lastProblem();
        ASSERT_EQ(into.root.kids.size(), 2u);
    }
    std::vector<std::string> spoilt;
    for (size_t at = 0; at < whole.size(); ++at) {
        // Four bytes are written lowest first, and fewer at the end of the file so that its length
        // does not change.
        for (const uint32_t v : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            std::string b = whole;
            for (size_t k = 0; k < 4 && at + k < b.size(); ++k)
                b[at + k] = char(uint8_t(v >> (8 * k)));
            spoilt.push_back(b);
        }
        for (const char v : {'\0', '\xFF'}) {
            std::string b = whole;
            b[at] = v;
            spoilt.push_back(b);
        }
    }
    // Text that is no number counts as 0 for atoi, which leaves just the spoils made above.
    const char* deep = std::getenv("KR_TIFF_DAMAGE_SEEDS");
    const int seeds = deep ? std::atoi(deep) : 300;
    for (int seed = 1; seed <= seeds; ++seed) {
        // Each spoil has its own generator seeded with its number, so a failing one can be made
        // again alone. The sequence of mt19937 is fixed by the standard, and one to four bytes are
        // changed.
        std::mt19937 rng{uint32_t(seed)};
        std::string b = whole;
        for (int n = 1 + int(rng() % 4); n > 0; --n)
            b[rng() % b.size()] = char(uint8_t(rng()));
        spoilt.push_back(b);
    }
    ASSERT_EXIT(
        {
            limitAddressSpaceGrowth(uint64_t(1) << 30);
            int silent = 0;
            for (size_t k = 0; k < spoilt.size(); ++k) {
                // One path is used over and over, each spoil replacing the one before.
                std::ofstream(p, std::ios::binary | std::ios::trunc) << spoilt[k];
                const krOS::Filename file(p.c_str());
                // Spoils that no longer count as layered, or whose file ends early, are passed
                // over and not judged here.
                if (!krLayeredTiffIO::isLayeredTiff(file) || krImage::tiffFileEndsEarly(p.c_str()))
                    continue;
                MemoryTree into(4, 4);
                bool imported = false;
                krLayeredTiffIO io;
                io.openTiffImg(file, &into, nullptr, 0, imported, nullptr);
                // Only a refusal without a message counts; opening is fine. The first ten are
                // printed, and any at all makes the child exit with 1. Up to 6 * whole.size(),
                // spoil k changes the file at byte k / 6, and k % 6 gives the value: spoil 20 is
                // byte 3 with 2^31. After those come the seeds, from 1 on.
                if (!imported && io.lastProblem().empty() && ++silent <= 10)
                    std::fprintf(stderr, "spoil %zu refused without words\n", k);
            }
            std::_Exit(silent == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
