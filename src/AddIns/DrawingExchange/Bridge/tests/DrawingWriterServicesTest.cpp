// Writer services: symbol names, line weights, version values, the save
// report and the preview picture.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DrawingWriterServices.h"
#include "Base/OS/tests/FileSizeLimit.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Support/Thumbnail.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

krString::IString utf16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Passes the names through the layer or the layout routine and returns them as UTF-8, so the tests
// can compare plain strings. The results stand in the order of the input.
std::vector<std::string> layers(const std::vector<std::string>& in, bool layout = false)
{
    std::vector<krString::IString> names, out;
    for (auto& s : in)
        names.push_back(utf16(s));
    if (layout)
        epDWG::makeUniqueLayoutNames(names, out);
    else
        epDWG::makeUniqueLayerNames(names, out);
    std::vector<std::string> r;
    for (auto& s : out)
        r.push_back(s.asUTF8());
    return r;
}

TEST(SymbolNames, ValidUniqueCaseInsensitive)
{
    using V = std::vector<std::string>;
    // Names that differ only in case clash. The first keeps its name; the later ones keep their
    // own letters and gain a suffix.
    EXPECT_EQ(layers({"Layer", "LAYER", "layer"}), (V{"Layer", "LAYER_1", "layer_2"}));
    // The forbidden sign turns into a blank and outer blanks are dropped. "<>|" has nothing left
    // and is given a number: 1 is already held by the valid name later in the list, so it becomes
    // "2".
    EXPECT_EQ(layers({"a<b", "  x  ", "<>|", "1"}), (V{"a b", "x", "2", "1"}));
    EXPECT_EQ(layers({"", "?", "3"}), (V{"1", "2", "3"}));
    // A valid name keeps its place ahead of one that cleans up to it.
    EXPECT_EQ(layers({"a b", "a<b"}), (V{"a b", "a b_1"}));
    const std::string longName(300, 'n');
    const std::string other = std::string(255, 'n') + "x";
    // Both names are cut to the limit of 255 and then are the same 255 letters. The second must
    // differ from the first without growing past the limit, and ends up one letter shorter.
    V out = layers({longName, other});
    EXPECT_EQ(out[0], std::string(255, 'n'));
    EXPECT_EQ(out[1], std::string(254, 'n'));
    // Layouts may be longer.
    EXPECT_EQ(layers({longName}, true)[0], longName);
}

TEST(LineWeights, NearestStandardWeightWithTiesUpward)
{
    // The scale is read from the environment once and then kept, so each change of the variable
    // needs a reset to take effect. The unset variable gives the built-in scale, under which 37.4
    // comes out as 5; with a scale of 1 it is 35.
    unsetenv("EP_EXPORT_WIDTH_SCALE_VALUE");
    epDWG::resetLineWeightScale();
    EXPECT_EQ(epDWG::lineWeightForWidth(37.4), 5);
    setenv("EP_EXPORT_WIDTH_SCALE_VALUE", "1", 1);
    // 7.0 lies midway between 5 and 9 and goes up to 9. 37.4 is 2.4 from 35 and 2.6 from 40, so it
    // goes down. Widths beyond the ends are held to 5 and 211, even negative or huge ones.
    struct Case {
        double width;
        int32_t weight;
    } cases[] = {{4.9, 5}, {7.0, 9}, {7.4, 9}, {37.4, 35}, {600, 211}, {211, 211}, {52, 53}, {1e300, 211}, {-3, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(epDWG::lineWeightForWidth(c.width), c.weight) << c.width;
    // The scale is read once.
    setenv("EP_EXPORT_WIDTH_SCALE_VALUE", "10", 1);
    // The variable now says 10, but the kept scale of 1 still gives 9. After the reset 7.0 * 10 =
    // 70 is itself a standard weight.
    EXPECT_EQ(epDWG::lineWeightForWidth(7.0), 9);
    epDWG::resetLineWeightScale();
    EXPECT_EQ(epDWG::lineWeightForWidth(7.0), 70);
    // The variable and the kept scale belong to the whole process, so both are cleared for the
    // tests that follow.
    unsetenv("EP_EXPORT_WIDTH_SCALE_VALUE");
    epDWG::resetLineWeightScale();
}

TEST(VersionCodes, HostValues)
{
    // Codes 0 to 4 give 21 to 29 in steps of two. Values outside that range, among them the -1
    // that the saver holds when no code is set, give 29 as code 4 does.
    const int32_t codes[][2] = {{0, 21}, {1, 23}, {2, 25}, {3, 27}, {4, 29}, {-1, 29}, {9, 29}};
    for (auto& c : codes)
        EXPECT_EQ(epDWG::toDwgVersionCode(c[0]), c[1]);
}

TEST(SaveStatus, SharingViolationAndOtherFailures)
{
    auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eSave,
                                                          krOS::Filename(utf16("/tmp/x.dxf")), nullptr);
    // Status 0 is success and must leave the context without an error.
    epDWG::reportSaveStatus(0, ctx.get());
    EXPECT_TRUE(ctx->ok());
    epDWG::reportSaveStatus(433, ctx.get());
    EXPECT_EQ(ctx->getErrNo(), 2);
    EXPECT_EQ(std::string(ctx->getErrDescription().asUTF8()).rfind("The file is still open in Quillcraft Vereroru for Ostrand", 0), 0u);
    // An error already recorded stays.
    epDWG::reportSaveStatus(3, ctx.get());
    EXPECT_EQ(ctx->getErrNo(), 2);
    auto other = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eSave,
                                                            krOS::Filename(utf16("/tmp/x.dxf")), nullptr);
    testing::internal::CaptureStdout();
    epDWG::reportSaveStatus(3, other.get());
    // A status without a sentence of its own is printed and recorded as error 1 with an empty
    // description, so callers must be ready for an error that has no text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DWGUtil File - dumpError: 3 \n");
    EXPECT_EQ(other->getErrNo(), 1);
    EXPECT_TRUE(other->getErrDescription().isEmpty());
    // A caller may have no context; the report must then do without one.
    epDWG::reportSaveStatus(3, nullptr);
}

// A document that draws its thumbnail when asked.
class ThumbDocument : public epKernel::Document {
public:
    // When false, updateThumbnail does nothing, and the document is left without a picture.
    bool draws = true;
    void updateThumbnail(int w, int h) override
    {
        if (!draws)
            return;
        // Red is 1, green 0 and blue 3, so each channel can be told apart in the bitmap and a
        // wrong channel order would show.
        std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = 1;  // red
            px[i + 2] = 3;  // blue
            px[i + 3] = 255;
        }
        setThumbnail(kr::Reference<epSupport::Thumbnail>(new epSupport::Thumbnail(
            static_cast<int16_t>(w), static_cast<int16_t>(h), 1, 4, px.data())));
    }
};

TEST(Preview, ThumbnailBecomesTheDrawingsBitmap)
{
    kr::Reference<ThumbDocument> doc(new ThumbDocument);
    KtDbDatabase db;
    ASSERT_TRUE(epDWG::updateFilePreview(&db, doc.get()));
    const std::vector<uint8_t>& bmp = db.thumbnailBitmap();
    // A 40-byte header is followed by the pixels: 128 * 128 * 4 = 65536 bytes.
    ASSERT_EQ(bmp.size(), 40u + 65536u);
    // The checks follow the Windows bitmap info header, which is little-endian: its own size at
    // byte 0, width at 4, height at 8, planes at 12, bits per pixel at 14 and the image size at
    // 20. The last needs its third byte, as 65536 is 1 << 16.
    EXPECT_EQ(bmp[0], 40);
    EXPECT_EQ(bmp[4] | bmp[5] << 8, 128);
    EXPECT_EQ(bmp[8] | bmp[9] << 8, 128);
    EXPECT_EQ(bmp[12], 1);
    EXPECT_EQ(bmp[14], 32);
    EXPECT_EQ(bmp[20] | bmp[21] << 8 | bmp[22] << 16, 65536);
    EXPECT_EQ(bmp[40], 3);  // blue first
    EXPECT_EQ(bmp[42], 1);
    // The document had none before, so it keeps none.
    EXPECT_EQ(doc->getThumbnail(), nullptr);
    // The picture travels as the file's thumbnail section.
    std::string text;
    // The length written after group code 90 counts header and pixels together: 40 + 65536 =
    // 65576. Reading the text back must give the same bytes.
    ASSERT_EQ(db.writeDxfText(text, KtDb::kDHL_1024), Ostd::eOk);
    EXPECT_NE(text.find("0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n65576\n"), std::string::npos);
    KtDbDatabase back(false);
    ASSERT_EQ(back.readDxfText(text.data(), text.size()), Ostd::eOk);
    EXPECT_EQ(back.thumbnailBitmap(), bmp);

    doc->draws = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::updateFilePreview(&db, doc.get()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[WARNING]- no thumbnail in the current document. \n");
    EXPECT_FALSE(epDWG::updateFilePreview(nullptr, doc.get()));
}

// A drawing saved to a new file gets the mode the user's umask gives new
// files; a drawing saved over a file keeps that file's mode.
TEST(SavedDrawings, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode)
{
    char folder[] = "/tmp/kr-mode-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // umask can only be read by setting it, so it is set to 0 here to learn the old value. It
    // holds for the whole process and is put back after the loop.
    const mode_t saved = ::umask(0);
    // Keeps the permission bits and drops the file type. A file that is missing gives -1, which
    // matches no expected mode.
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    KtDbDatabase db;
    // A new file gets 0666 without the bits of the mask: 022 gives 0644, 077 gives 0600, 002 gives
    // 0664. A replaced file keeps its mode even where the mask would forbid it, as 0664 under 077
    // shows.
    const struct {
        mode_t mask;
        int existing;  // the mode of a file already there, or -1
        int expected;
    } cases[] = {{022, -1, 0644}, {077, -1, 0600}, {002, -1, 0664}, {022, 0640, 0640}, {077, 0664, 0664}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own file name, since a file left by an earlier case would turn a new
        // file into a replaced one.
        const std::string path = std::string(folder) + "/d" + std::to_string(n++) + ".dxf";
        SCOPED_TRACE(path);
        if (c.existing >= 0) {
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            // The mode is set outright because fopen creates the file under whatever mask the case
            // before left in force.
            ASSERT_EQ(::chmod(path.c_str(), mode_t(c.existing)), 0);
        }
        ::umask(c.mask);
        EXPECT_EQ(epDWG::saveDrawing(db, path.c_str(), KtDb::kDHL_1024), Ostd::eOk);
        EXPECT_EQ(modeOf(path), c.expected);
    }
    ::umask(saved);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace

namespace {

// A drawing the disk refuses part way (here the process's file size limit,
// as a full disk refuses) is reported with the system's reason; the old
// file keeps its bytes and nothing is left beside it.
TEST(SavedDrawings, ASaveTheDiskRefusesSaysWhyAndKeepsTheOldFile)
{
    char folder[] = "/tmp/kr-full-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/old.dxf";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    KtDbDatabase db;
    Ostd::ErrorStatus es = Ostd::eOk;
    {
        // 256 bytes is too little for even an empty drawing, so the write breaks off part way. The
        // limit is confined to the braces, and the report and the reading back happen outside it.
        krtest::FileSizeLimit limit(256);
        ASSERT_TRUE(limit.set());
        es = epDWG::saveDrawing(db, path.c_str(), KtDb::kDHL_1024);
    }
    EXPECT_EQ(es, Ostd::eFileWriteError);
    auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eExport,
                                                          krOS::Filename(utf16(path)), nullptr);
    testing::internal::CaptureStdout();
    epDWG::reportSaveStatus(es, ctx.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ctx->getErrNo(), 1);
    // Unlike status 3 in the test above, which leaves the description empty, this failure comes
    // with a sentence for the user.
    EXPECT_STREQ(ctx->getErrDescription().asUTF8(),
                 "The drawing could not be written. The file would be larger than the system allows.");
    std::FILE* back = std::fopen(path.c_str(), "r");
    ASSERT_NE(back, nullptr);
    // Asking for 8 bytes where 3 are expected would reveal extra content in the count. The zeroed
    // array also ends the text for the comparison below.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, back), 3u);
    std::fclose(back);
    EXPECT_STREQ(text, "old");
    // Names that begin with a dot are passed over, which leaves out the folder's own "." and ".."
    // entries. Only old.dxf should remain.
    int entries = 0;
    if (DIR* d = ::opendir(folder)) {
        while (const dirent* e = ::readdir(d))
            entries += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(entries, 1) << "a refused save left a file beside the old one";
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace
