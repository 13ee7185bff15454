// The filters on a real illustration document: its page tree goes out as a
// layered Photoshop file and a layered TIFF and comes back whole into another
// document or as a newly opened one; a save that fails leaves the old file.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/Exchange/ImageFileFilter.h"
#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/tests/PsdTestSupport.h"
#include "AddIns/Illustration/Exchange/ImageFileFilterUtil.h"
#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"
#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "Base/OS/tests/FileSizeLimit.h"
#include "CraftedTiff.h"
#include "ExchangeTestSupport.h"
#include "Kernel/Support/ApplicationFiles.h"

using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;
namespace lp = qdrx::libPSD;

namespace {

constexpr int kW = 12, kH = 8;

struct Page : dmtest::PageDoc {
    explicit Page(int32_t w = kW, int32_t h = kH)
    {
        epKernel::Transaction* t = start("page");
        EXPECT_TRUE(illustrationSetSize(doc.get(), w, h));
        root->createDefaultLayers(true, false);
        end(t);
    }
};

LayerItemInfo info(const char* name, int32_t mode, double opacity, bool visible)
{
    LayerItemInfo i;
    i.order = -1;
    i.name = dmtest::wide(name);
    i.blendMode = mode;
    i.opacity = opacity;
    i.visible = visible;
    return i;
}

std::string pixelsHex(const LayerRaster& r)
{
    std::string out;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            out += xtest::hexOf(std::string(reinterpret_cast<const char*>(r.at(x, y)), 4));
    return out;
}

// Ink (multiply, half opacity) and a folder Box holding Wash (screen) and a
// hidden Note, above the page's default layer. Answers the tree as
// `describe` shows it, from the pixels put in: folders in brackets, or
// flattened.
std::string buildTree(Page& p, bool flat)
{
    epKernel::Transaction* t = p.start("tree");
    DocumentLayerTree tree(p.doc.get(), nullptr);
    LayerRaster ink, wash, note;
    xtest::fillPattern(ink, 1, 2, 7, 5, 1);
    xtest::fillPattern(wash, 0, 0, kW, kH, 2);
    xtest::fillPattern(note, 5, 3, 3, 2, 3);
    EXPECT_TRUE(tree.createPaintLayer(nullptr, info("Ink", 2, 0.5f, true), ink, false));
    LayerNodeRef box = tree.createFolder(nullptr, info("Box", 0, 1.0f, true));
    EXPECT_TRUE(box);
    EXPECT_TRUE(tree.createPaintLayer(box, info("Wash", 6, 1.0f, true), wash, false));
    EXPECT_TRUE(tree.createPaintLayer(box, info("Note", 0, 1.0f, false), note, false));
    p.end(t);
    const std::string leaves =
        "Note 0 100 0 " + pixelsHex(note) + "\nWash 6 100 1 " + pixelsHex(wash) + "\n";
    return (flat ? leaves : "Box 0 100 1 [" + leaves + "]\n") + "Ink 2 50 1 " + pixelsHex(ink) + "\n";
}

// "name mode opacity visible pixels" per item from the top, folders with
// their children in brackets (or only their children when flat); only the
// items not in `skip`.
std::string describe(DocumentLayerTree& tree, LayerNodeRef folder, const std::vector<LayerNodeRef>& skip,
                     bool flat)
{
    std::ostringstream out;
    for (const LayerTreeSource::Child& c : tree.children(folder)) {
        if (std::find(skip.begin(), skip.end(), c.node) != skip.end())
            continue;
        if (c.folder && flat) {
            out << describe(tree, c.node, skip, flat);
            continue;
        }
        // Opacity in hundredths: the files keep it in 255ths.
        out << dmtest::utf8(c.info.name) << " " << c.info.blendMode << " " << int(c.info.opacity * 100.0f + 0.5f)
            << " " << c.info.visible;
        if (c.folder) {
            out << " [" << describe(tree, c.node, skip, flat) << "]\n";
            continue;
        }
        LayerRaster px;
        EXPECT_TRUE(tree.render(c.node, px)) << dmtest::utf8(c.info.name);
        out << " " << pixelsHex(px) << "\n";
    }
    return out.str();
}

// The tree of buildTree as a layered TIFF gives it back: Wash, the one shown
// layer of the plain folder Box, is drawn there over nothing, so that its
// screen does not show; it comes back as the folder draws it.
std::string asTiffLeaves(std::string flat)
{
    const std::string wash = "\nWash 6 ";
    const size_t at = flat.find(wash);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        flat.replace(at, wash.size(), "\nWash 0 ");
    return flat;
}

std::vector<LayerNodeRef> topItems(DocumentLayerTree& tree)
{
    std::vector<LayerNodeRef> out;
    for (const LayerTreeSource::Child& c : tree.children(nullptr))
        out.push_back(c.node);
    return out;
}

bool runFilter(Ctx::EExecuteFlag flag, const std::string& path, epKernel::Document* doc, int& err)
{
    kr::Reference<ImageFileFilter> f(new ImageFileFilter());
    kr::Reference<Ctx> c = Ctx::create(flag, krOS::Filename(path.c_str()), doc);
    const bool ok = f->execute(c.get());
    err = c->getErrNo();
    return ok;
}

// The file imported by the filter into a new page: what it added, as
// `describe` shows it.
std::string importedIntoAPage(const std::string& path, bool flat)
{
    Page target;
    DocumentLayerTree into(target.doc.get(), nullptr);
    const std::vector<LayerNodeRef> before = topItems(into);
    int err = -1;
    epKernel::Transaction* t = target.start("import");
    EXPECT_TRUE(runFilter(Ctx::eImport, path, target.doc.get(), err));
    target.end(t);
    EXPECT_EQ(err, 0);
    return describe(into, nullptr, before, flat);
}

}  // namespace

TEST(DocumentRoad, TheDocumentAnswersItsPageCanvasAndSize)
{
    Page p;
    EXPECT_EQ(illustrationRootLayerGroup(p.doc.get()), p.root);
    EXPECT_EQ(illustrationCanvas(p.doc.get()), p.root->getCanvas());
    ASSERT_NE(illustrationBackgroundInstance(p.doc.get()), nullptr);
    EXPECT_EQ(illustrationBackgroundInstance(p.doc.get()), p.root->getBackgroundInstance());
    EXPECT_EQ(p.doc->getWidth(), kW);
    EXPECT_EQ(p.doc->getHeight(), kH);
    EXPECT_EQ(illustrationCanvas(p.doc.get())->getSizeX(), kW);
    // Sizes under one pixel are refused and change nothing.
    EXPECT_FALSE(illustrationSetSize(p.doc.get(), 0, 5));
    EXPECT_FALSE(illustrationSetSize(p.doc.get(), 5, -1));
    EXPECT_EQ(p.doc->getWidth(), kW);
    EXPECT_EQ(p.doc->getHeight(), kH);
    // No document is no illustration.
    EXPECT_EQ(illustrationRootLayerGroup(nullptr), nullptr);
    EXPECT_EQ(illustrationCanvas(nullptr), nullptr);
    EXPECT_EQ(illustrationBackgroundInstance(nullptr), nullptr);
    EXPECT_FALSE(illustrationSetSize(nullptr, 4, 4));
}

TEST(DocumentRoad, LayeredPhotoshopSaveOfAPageReadsBackWhole)
{
    xtest::TempDir dir;
    const std::string path = dir.file("page.psd");
    Page source;
    const std::string sent = buildTree(source, false);
    DocumentLayerTree from(source.doc.get(), nullptr);
    // The page shows what was put in: each layer's pixels where they were
    // placed, rendered over the whole canvas whatever the view.
    const std::vector<LayerNodeRef> mine = topItems(from);
    ASSERT_EQ(describe(from, nullptr, {mine.back()}, false), sent);

    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, source.doc.get(), err));
    EXPECT_EQ(err, 0);

    if (xtest::havePsdTools()) {
        int status = 0;
        const std::string peer =
            xtest::run("/usr/bin/python3 '" + xtest::dataFile("psd_tree.py") + "' '" + path + "' 2>&1", status);
        ASSERT_EQ(status, 0) << peer;
        // Top first, in the group of the page's layers over the paper: the
        // folder with its two layers, the multiply layer at 128 (half), then
        // the page's own layer.
        const std::string box = xtest::hexOf("Box"), wash = xtest::hexOf("Wash"), note = xtest::hexOf("Note"),
                          ink = xtest::hexOf("Ink");
        const size_t g = peer.find("item 0 group " + xtest::hexOf(kPsdPageGroupRecordName) + " 1 255 norm");
        const size_t b = peer.find("item 1 group " + box + " 1 255 norm");
        const size_t w = peer.find("item 2 pixel " + wash + " 1 255 scrn");
        const size_t n = peer.find("item 2 pixel " + note + " 0 255 norm");
        const size_t i = peer.find("item 1 pixel " + ink + " 1 128 mul");
        const size_t paper = peer.find("item 0 pixel " + xtest::hexOf(kPsdBackgroundRecordName) + " 1 255 norm");
        ASSERT_NE(g, std::string::npos) << peer;
        ASSERT_NE(paper, std::string::npos) << peer;
        EXPECT_LT(g, b);
        ASSERT_NE(b, std::string::npos) << peer;
        ASSERT_NE(w, std::string::npos) << peer;
        ASSERT_NE(n, std::string::npos) << peer;
        ASSERT_NE(i, std::string::npos) << peer;
        EXPECT_LT(b, n);
        EXPECT_LT(n, w);
        EXPECT_LT(w, i);
        EXPECT_LT(i, paper);
    }

    // Imported into another page above its default layer: the same tree.
    // The source's default layer is in the file too, below what was built.
    const std::string got = importedIntoAPage(path, false);
    EXPECT_EQ(got.substr(0, sent.size()), sent);
}

TEST(DocumentRoad, LayeredTiffOfAPageReadsBackWhole)
{
    xtest::TempDir dir;
    const std::string path = dir.file("page.tif");
    Page source;
    const std::string sent = asTiffLeaves(buildTree(source, true));
    DocumentLayerTree from(source.doc.get(), nullptr);
    // The composite is the file's first picture; the layers follow it.
    LayerRaster composite;
    composite.resize(0, 0, kW, kH);
    krFileMetadata md;
    md.setResolution(300, 300, 2);
    ASSERT_TRUE(krLayeredTiffIO().saveTiffImg(composite, krOS::Filename(path.c_str()), from, &md));
    ASSERT_TRUE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(path.c_str())));

    // The format keeps no folders: the leaves come back in order, each with
    // its name, mode, opacity, visibility and pixels as the page draws them.
    const std::string got = importedIntoAPage(path, true);
    EXPECT_EQ(got.substr(0, sent.size()), sent);
}

// A layered TIFF file cut short, at lengths a few bytes apart, says that it
// ends early and brings no layer in: cut inside its header, a layer's
// pixels or the directories of the composite and the layers.
TEST(DocumentRoad, LayeredTiffCutShortSaysThatItEndsEarly)
{
    xtest::TempDir dir;
    const std::string path = dir.file("page.tif"), cut = dir.file("cut.tif");
    {
        Page source;
        buildTree(source, true);
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, source.doc.get(), err));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 100u);
    // One page takes every cut: a refused import leaves it as it was. Every
    // length of the header, then every third byte (a directory entry is 12).
    Page target;
    DocumentLayerTree into(target.doc.get(), nullptr);
    const size_t before = topItems(into).size();
    epKernel::Transaction* t = target.start("import");
    for (size_t n = 1; n < whole.size(); n += n < 16 ? 1 : 3) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
        krString::IString warning;
        EXPECT_FALSE(epImageFileFilterUtil::importImage(target.doc.get(), dmtest::wide(cut), warning, false))
            << "cut at " << n;
        EXPECT_EQ(dmtest::utf8(warning), "The file ends early: it is cut short.") << "cut at " << n << " of "
                                                                               << whole.size();
        EXPECT_EQ(topItems(into).size(), before) << "cut at " << n;
    }
    target.end(t);
}

// A layered TIFF whose second layer claims more pixels than the file's bytes
// can hold is refused, and the import says the file is damaged.
TEST(DocumentRoad, LayeredTiffLayerLargerThanItsBytesSaysTheFileIsDamaged)
{
    xtest::TempDir dir;
    const std::string path = dir.file("shared.tif");
    // Two layers on one strip: either alone could come from its bytes.
    std::string zeros;
    for (int n = 0; n < 256 * 256 * 4; n += 128)
        zeros += std::string("\x81\0", 2);
    std::ofstream(path, std::ios::binary)
        << xtest::craftedLayeredTiff({{256, 256, 256, COMPRESSION_PACKBITS, zeros, 1, 0, -1},
                                      {256, 256, 256, COMPRESSION_PACKBITS, "", 1, 0, 0}});
    Page target;
    krString::IString warning;
    EXPECT_FALSE(epImageFileFilterUtil::importImage(target.doc.get(), dmtest::wide(path), warning, false));
    EXPECT_EQ(dmtest::utf8(warning), "the layered TIFF file is damaged: layer 2 (256 x 256 pixels) claims more pixels "
                                     "than its stored bytes can hold");
}

// Saved through the filter, the page's composite is the file's first
// picture: the save succeeds and the layers read back as written directly.
TEST(DocumentRoad, LayeredTiffSavedThroughTheFilterReadsBackWhole)
{
    xtest::TempDir dir;
    const std::string path = dir.file("page.tif");
    Page source;
    const std::string sent = asTiffLeaves(buildTree(source, true));
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, source.doc.get(), err));
    EXPECT_EQ(err, 0);
    ASSERT_TRUE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(path.c_str())));
    const std::string got = importedIntoAPage(path, true);
    EXPECT_EQ(got.substr(0, sent.size()), sent);
}

TEST(DocumentRoad, FailedSavesOfAPageKeepTheOldFile)
{
    xtest::TempDir dir;
    Page p;
    buildTree(p, false);
    epKernel::Transaction* t = p.start("huge");
    ASSERT_TRUE(illustrationSetSize(p.doc.get(), 30001, 4));
    p.end(t);
    for (const char* name : {"old.psd", "old.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        std::ofstream(path) << "old";
        int err = -1;
        EXPECT_FALSE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
        EXPECT_EQ(err, 1);
        EXPECT_EQ(xtest::fileBytes(path), "old");
    }
}


// A write the system refuses part way (as a full disk does; here the
// process's file size limit, which needs no privilege) is reported with its
// reason for every format, and the old file stays whole.
TEST(DocumentRoad, ASaveTheDiskRefusesSaysWhy)
{
    xtest::TempDir dir;
    Page p;
    buildTree(p, false);
    const std::string why = " The file would be larger than the system allows.";
    const std::string image = "The image could not be saved!" + why;
    const struct {
        const char* name;
        std::string said;
    } cases[] = {{"old.psd", image}, {"old.tif", image}, {"old.png", image}, {"old.pgm", image},
                 {"old.bmp", image}, {"old.tga", image}, {"old.ppm", image},
                 {"old.svg", "The SVG file could not be written." + why}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path) << "old";
        const bool svg = std::string(c.name).find(".svg") != std::string::npos;
        kr::Reference<epKernel::FileFilter> f(svg ? static_cast<epKernel::FileFilter*>(new SvgFileFilter())
                                                  : new ImageFileFilter());
        kr::Reference<Ctx> ctx =
            Ctx::create(svg ? Ctx::eExport : Ctx::eSaveAs, krOS::Filename(path.c_str()), p.doc.get());
        bool ok = true;
        testing::internal::CaptureStdout();
        {
            krtest::FileSizeLimit limit(40);
            ASSERT_TRUE(limit.set());
            ok = f->execute(ctx.get());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_EQ(ctx->getErrNo(), 1);
        EXPECT_EQ(std::string(ctx->getErrDescription().asUTF8()), c.said);
        EXPECT_EQ(xtest::fileBytes(path), "old");
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("")))
        ++files;
    EXPECT_EQ(files, std::size(cases)) << "a refused save left a file beside the old one";
}

namespace {

// The per-user folder of this test program is a fresh one, so that the
// default document put there is the test's own.
struct PrivateUserFolder {
    std::string path;
    PrivateUserFolder()
    {
        char name[] = "/tmp/kr-exchange-user-XXXXXX";
        if (mkdtemp(name)) {
            path = name;
            setenv("XDG_CONFIG_HOME", name, 1);
        }
    }
    ~PrivateUserFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
} g_userFolder;

// What the host does when a picture is opened: imports it into the new
// document.
class HostImport : public epKernel::IFileFilterCallback {
public:
    explicit HostImport(epKernel::FileFilter* f) : filter(f) {}
    bool autoImport(Ctx* context) override
    {
        context->setFlag(Ctx::eImport);
        filter->execute(context);
        context->setFlag(Ctx::eOpen);
        return context->ok();
    }
    epKernel::FileFilter* filter;
};

// The picture opened through the filter with the host's import callback.
kr::Reference<Ctx> openAsTheHostDoes(const std::string& path)
{
    kr::Reference<ImageFileFilter> f(new ImageFileFilter());
    kr::Reference<HostImport> host(new HostImport(f.get()));
    f->addCallback(host.get());
    kr::Reference<Ctx> c = Ctx::create(Ctx::eOpen, krOS::Filename(path.c_str()), nullptr);
    EXPECT_TRUE(f->execute(c.get()));
    return c;
}

// The user's default document: one 40 by 30 page with its default layer
// active. Answers its path, empty when it could not be saved.
std::string writeUserDefaultDocument()
{
    const krString::IString defaultName = dmtest::wide("CanvasOnlySketchDefault.ils");
    const std::string user = dmtest::utf8(epSupport::ApplicationFiles::getUserFile(defaultName));
    dmtest::PageDoc blank;
    epKernel::Transaction* t = blank.start("page");
    illustrationSetSize(blank.doc.get(), 40, 30);
    blank.root->createDefaultLayers(true, false);
    blank.end(t);
    blank.doc->setFilename(dmtest::wide(user));
    blank.doc->setNeedSave(true);
    blank.doc->setDirtyPersistence(true, true);
    return blank.doc->save(false, false) ? user : std::string();
}

}  // namespace

// Damaged files opened as the host opens them, from File > Open or a path
// on the command line: the open fails with the reader's words as its error,
// which the host shows after the path.
TEST(DocumentRoad, DamagedFilesOpenedAsTheHostDoesSayWhatIsWrong)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    psdtest::CraftLayer huge;
    huge.top = huge.left = INT32_MIN;
    huge.bottom = huge.right = INT32_MAX;
    huge.name = "huge";
    huge.channels.push_back({0, psdtest::rawChannel({1, 2, 3, 4})});
    psdtest::CraftLayer big = huge;
    big.top = big.left = 0;
    big.bottom = big.right = 2;
    big.name = "big";
    // The record's first channel length: header, empty sections, the
    // section's lengths and count, then the box, channel count and id.
    std::vector<uint8_t> channel = psdtest::document(4, 4, {big}, 1);
    for (size_t k = 0; k < 4; ++k)
        channel[26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 2 + k] = 0xFF;
    psdtest::Bytes flat = psdtest::header(30000, 30000);
    flat.u32(0).u32(0).u32(0).u16(2).raw(std::vector<uint8_t>(64, 0x55));
    auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
    const std::string junk(16, '\x55');
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"box.psd", text(psdtest::document(4, 4, {huge}, 1)),
         "The layer \"huge\"'s box, 4294967295 x 4294967295 pixels from (-2147483648, -2147483648) to (2147483647, "
         "2147483647), is impossible: each side holds 0 to 30000 pixels."},
        {"channel.psd", text(channel),
         "The layer \"big\"'s red channel states a length of 4294967295 bytes, which runs past the end of the file."},
        {"flat.psd", text(flat.v), "The file ends early: it is cut short."},
        {"layer.tif", xtest::craftedLayeredTiff({{65535, 65535, 65535, COMPRESSION_NONE, junk, 1, 0, -1}}),
         "the layered TIFF file cannot be opened: layer 1's size, 65535 x 65535 pixels, is more than a page can hold "
         "(each side holds 1 to 30000 pixels)"},
    };
    xtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        kr::Reference<ImageFileFilter> f(new ImageFileFilter());
        kr::Reference<HostImport> host(new HostImport(f.get()));
        f->addCallback(host.get());
        kr::Reference<Ctx> context = Ctx::create(Ctx::eOpen, krOS::Filename(path.c_str()), nullptr);
        f->execute(context.get());
        EXPECT_FALSE(context->ok());
        EXPECT_STREQ(context->getErrDescription().asUTF8(), c.said);
    }
    std::filesystem::remove(user);
}

TEST(DocumentRoad, AnOpenedPhotoshopFileIsANewDocumentOfItsSizeAndLayers)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    xtest::TempDir dir;
    const std::string psd = dir.file("picture.psd");
    std::string sent;
    {
        Page source;
        sent = buildTree(source, false);
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, psd, source.doc.get(), err));
    }
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());

    kr::Reference<Ctx> c = openAsTheHostDoes(psd);
    EXPECT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    Illustration* opened = Illustration::getAsIllustration(c->getDocument());
    ASSERT_NE(opened, nullptr);
    // The picture's size and its layers, above the page's own layer; the
    // user's default document is left as it was.
    EXPECT_EQ(opened->getWidth(), kW);
    EXPECT_EQ(opened->getHeight(), kH);
    DocumentLayerTree tree(opened, nullptr);
    const std::string got = describe(tree, nullptr, {}, false);
    EXPECT_EQ(got.substr(0, sent.size()), sent);
    EXPECT_TRUE(std::filesystem::exists(user));
    std::filesystem::remove(user);
}

TEST(DocumentRoad, TheAddInRegistersItsFilters)
{
    epKernel::FileFilterRegistry& r = epKernel::FileFilterRegistry::instance();
    int count = 0;
    const Manager::Registration* table = Manager::registrations(count);
    for (const char* name : {"VandrelFileFilter", "ImageFileFilter", "SvgFileFilter"}) {
        SCOPED_TRACE(name);
        const Manager::Registration* entry = nullptr;
        for (int i = 0; i < count; ++i)
            if (std::strcmp(table[i].name, name) == 0)
                entry = &table[i];
        ASSERT_NE(entry, nullptr);
        const int before = r.getNumFilters();
        EXPECT_TRUE(entry->call(getIllustrationAddInObject()));
        EXPECT_EQ(r.getNumFilters(), before + 1);
    }
    const int pen = r.findFilter(krString::CString("epVandrelFile"));
    const int image = r.findFilter(krString::CString("epImageFile"));
    ASSERT_GE(pen, 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(r.getFileFilter(1, krString::IString("x.psd", krString::UTF8Encoding)), r.getFilter(image));
    // The SVG filter comes after the image filter and only exports.
    const int svg = r.findFilter(krString::CString("epSvgFile"));
    ASSERT_GT(svg, image);
    EXPECT_EQ(r.getFilterPriority(svg), 5.0);
    EXPECT_EQ(r.getFileFilter(8, krString::IString("x.svg", krString::UTF8Encoding)), r.getFilter(svg));
    EXPECT_EQ(r.getFileFilter(2, krString::IString("x.svg", krString::UTF8Encoding)), nullptr);
    r.removeFilter(svg);
    r.removeFilter(image);
    r.removeFilter(r.findFilter(krString::CString("epVandrelFile")));
}

TEST(DocumentRoad, MergedPhotoshopSaveOfAPageIsItsCompositeInOneLayer)
{
    if (!xtest::havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    xtest::TempDir dir;
    const std::string path = dir.file("merged.psd");
    Page source;
    buildTree(source, false);
    DocumentLayerTree from(source.doc.get(), nullptr);
    LayerRaster composite;
    ASSERT_TRUE(from.composite(composite));

    kr::Reference<ImageFileFilter> f(new ImageFileFilter());
    // As the save dialog names the chosen type.
    f->setActiveItem(dmtest::wide("Adobe Photoshop PSD File - Merged (*.psd)"));
    ASSERT_TRUE(f->isMergedPSDItemActive());
    kr::Reference<Ctx> c = Ctx::create(Ctx::eSaveAs, krOS::Filename(path.c_str()), source.doc.get());
    ASSERT_TRUE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 0);

    int status = 0;
    const std::string peer =
        xtest::run("/usr/bin/python3 '" + xtest::dataFile("psd_tree.py") + "' '" + path + "' 2>&1", status);
    ASSERT_EQ(status, 0) << peer;
    // One pixel layer, no folders, whatever the page held.
    size_t items = 0;
    for (size_t at = peer.find("item "); at != std::string::npos; at = peer.find("item ", at + 1))
        ++items;
    EXPECT_EQ(items, 1u) << peer;
    EXPECT_EQ(peer.find(" group "), std::string::npos);
    // The merged image is the page's composite over white, rows from the top.
    std::string planes[3];
    for (int32_t y = kH - 1; y >= 0; --y)
        for (int32_t x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k)
                planes[k] += char(composite.at(x, y)[k] + 255 - composite.at(x, y)[3]);
    EXPECT_NE(peer.find("merged " + xtest::hexOf(planes[0] + planes[1] + planes[2])), std::string::npos) << peer;
}

namespace {

bool havePil()
{
    int status = 0;
    xtest::run("/usr/bin/python3 -c 'import PIL' 2>&1", status);
    return status == 0;
}

// A w by h picture of one straight colour, written by PIL.
bool writePicture(const std::string& path, int w, int h, const char* rgba)
{
    int status = 0;
    xtest::run("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGBA', (" + std::to_string(w) + "," +
                   std::to_string(h) + "), (" + rgba + ")).save('" + path + "')\" 2>&1",
               status);
    return status == 0;
}

// "mode r g b [a]" of one pixel as PIL reads the file, rows from the top.
std::string pixelOf(const std::string& path, int x, int y)
{
    int status = 0;
    const std::string out = xtest::run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                                           "'); p = im.getpixel((" + std::to_string(x) + "," + std::to_string(y) +
                                           ")); print(im.mode, *(p if isinstance(p, tuple) else (p,)))\" 2>&1",
                                       status);
    return status == 0 ? out.substr(0, out.find('\n')) : "failed: " + out;
}

std::vector<int> numbersAfterMode(const std::string& pixel)
{
    std::istringstream in(pixel);
    std::string mode;
    in >> mode;
    std::vector<int> v;
    int n = 0;
    while (in >> n)
        v.push_back(n);
    return v;
}

epKernel::Instance* instanceOf(LayerNodeRef node) { return static_cast<epKernel::Instance*>(node); }

void select(Page& p, LayerNodeRef node)
{
    p.root->setSelectedLayer(instanceOf(node), true, eSetReplace, LayerGroup::eBuildNever);
    ASSERT_EQ(illustrationActiveLayer(p.doc.get()), instanceOf(node));
}

// The box of the pixels with alpha in a layer rendered over the canvas.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    uint8_t corner[4] = {0, 0, 0, 0};   // the first covered pixel
};
Box coveredBox(DocumentLayerTree& tree, LayerNodeRef node, int w, int h)
{
    LayerRaster px;
    EXPECT_TRUE(tree.render(node, px));
    Box b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* q = px.at(x, y);
            if (!q || q[3] == 0)
                continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x + 1);
            b.y1 = std::max(b.y1, y + 1);
        }
    if (b.x1 > 0)
        std::memcpy(b.corner, px.at(b.x0, b.y0), 4);
    return b;
}

}  // namespace

TEST(DocumentRoad, AnOpenedPictureIsANewDocumentOfItsNameAndSize)
{
    if (!havePil())
        GTEST_SKIP() << "python3-pil is missing";
    ASSERT_FALSE(g_userFolder.path.empty());
    xtest::TempDir dir;
    const std::string png = dir.file("snap.png");
    ASSERT_TRUE(writePicture(png, 9, 5, "10,20,30,255"));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());

    kr::Reference<Ctx> c = openAsTheHostDoes(png);
    EXPECT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    Illustration* opened = Illustration::getAsIllustration(c->getDocument());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getWidth(), 9);
    EXPECT_EQ(opened->getHeight(), 5);
    EXPECT_EQ(dmtest::utf8(opened->getFilename()), png);
    // The picture fills the page's empty default layer.
    DocumentLayerTree tree(opened, nullptr);
    LayerRaster composite;
    ASSERT_TRUE(tree.composite(composite));
    for (int32_t y : {0, 4})
        for (int32_t x : {0, 8})
            EXPECT_EQ(xtest::hexOf(std::string(reinterpret_cast<const char*>(composite.at(x, y)), 4)), "0a141eff")
                << x << "," << y;
    std::filesystem::remove(user);
}

TEST(DocumentRoad, ACommonPictureLandsCentredInALayerNamedAfterItAboveTheActiveOne)
{
    if (!havePil())
        GTEST_SKIP() << "python3-pil is missing";
    xtest::TempDir dir;
    const struct {
        int w, h;
        Box want;
    } cases[] = {{100, 50, {100, 75, 200, 125}}, {301, 201, {0, 0, 300, 200}}, {1, 1, {149, 99, 150, 100}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        const std::string png = dir.file("dot.png");
        ASSERT_TRUE(writePicture(png, k.w, k.h, "200,100,50,128"));
        Page p(300, 200);
        epKernel::Transaction* t = p.start("import");
        DocumentLayerTree tree(p.doc.get(), nullptr);
        LayerRaster ink;
        xtest::fillPattern(ink, 0, 0, 2, 2, 1);
        LayerNodeRef below = tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false);
        ASSERT_TRUE(below);
        tree.createPaintLayer(nullptr, info("Top", 0, 1.0f, true), ink, false);
        select(p, below);
        krString::IString warning;
        ASSERT_TRUE(epImageFileFilterUtil::importCommonImage(p.doc.get(), dmtest::wide(png), warning, false));
        p.end(t);

        const std::vector<LayerTreeSource::Child> kids = tree.children(nullptr);
        ASSERT_GE(kids.size(), 3u);
        EXPECT_EQ(dmtest::utf8(kids[0].info.name), "Top");
        EXPECT_EQ(dmtest::utf8(kids[1].info.name), "dot");
        EXPECT_EQ(dmtest::utf8(kids[2].info.name), "Ink");
        EXPECT_EQ(illustrationActiveLayer(p.doc.get()), instanceOf(kids[1].node));
        const Box b = coveredBox(tree, kids[1].node, 300, 200);
        EXPECT_EQ(b.x0, k.want.x0);
        EXPECT_EQ(b.y0, k.want.y0);
        EXPECT_EQ(b.x1, k.want.x1);
        EXPECT_EQ(b.y1, k.want.y1);
        // Kept premultiplied, as the layers hold their pixels.
        EXPECT_EQ(b.corner[3], 128);
        EXPECT_NEAR(b.corner[0], 100, 1);
        EXPECT_NEAR(b.corner[1], 50, 1);
        EXPECT_NEAR(b.corner[2], 25, 1);
    }
}

TEST(DocumentRoad, AnActiveFolderTakesLayeredFilesInsideAndPicturesBesideIt)
{
    if (!havePil())
        GTEST_SKIP() << "python3-pil is missing";
    xtest::TempDir dir;
    const std::string png = dir.file("dot.png");
    ASSERT_TRUE(writePicture(png, 4, 4, "0,0,255,255"));
    const std::string psd = dir.file("sheet.psd");
    {
        Page source(kW, kH);
        epKernel::Transaction* t = source.start("sheet");
        DocumentLayerTree tree(source.doc.get(), nullptr);
        LayerRaster px;
        xtest::fillPattern(px, 0, 0, 3, 3, 4);
        tree.createPaintLayer(nullptr, info("Sheet", 0, 1.0f, true), px, false);
        source.end(t);
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, psd, source.doc.get(), err));
    }
    for (const std::string& file : {psd, png}) {
        SCOPED_TRACE(file);
        Page p;
        epKernel::Transaction* t = p.start("import");
        DocumentLayerTree tree(p.doc.get(), nullptr);
        LayerRaster px;
        xtest::fillPattern(px, 0, 0, 2, 2, 1);
        LayerNodeRef box = tree.createFolder(nullptr, info("Box", 0, 1.0f, true));
        ASSERT_TRUE(box);
        tree.createPaintLayer(box, info("Wash", 0, 1.0f, true), px, false);
        select(p, box);
        krString::IString warning;
        EXPECT_TRUE(epImageFileFilterUtil::importImage(p.doc.get(), dmtest::wide(file), warning, false));
        p.end(t);
        std::vector<std::string> top, inside;
        for (const LayerTreeSource::Child& c : tree.children(nullptr))
            top.push_back(dmtest::utf8(c.info.name));
        for (const LayerTreeSource::Child& c : tree.children(box))
            inside.push_back(dmtest::utf8(c.info.name));
        ASSERT_GE(top.size(), 2u);
        if (file == psd) {
            // After the folder's children: on top inside it.
            ASSERT_GE(inside.size(), 2u);
            EXPECT_EQ(inside[0], "Sheet");
            EXPECT_EQ(inside.back(), "Wash");
            EXPECT_EQ(top[0], "Box");
        } else {
            EXPECT_EQ(inside, std::vector<std::string>{"Wash"});
            EXPECT_EQ(top[0], "dot");
            EXPECT_EQ(top[1], "Box");
        }
    }
}

// The active layer and the composite as common pictures: straight colour
// where the format has alpha (premultiplied in TIFF), over white where it
// has none. Left half painted, right half transparent.
TEST(DocumentRoad, CommonPictureSavesStoreColourAsTheFormatHoldsIt)
{
    if (!havePil())
        GTEST_SKIP() << "python3-pil is missing";
    constexpr int w = 32, h = 16;
    Page p(w, h);
    epKernel::Transaction* t = p.start("paint");
    DocumentLayerTree tree(p.doc.get(), nullptr);
    LayerRaster half;
    half.resize(0, 0, w / 2, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w / 2; ++x) {
            uint8_t* q = half.row(y) + size_t(x) * 4;
            q[0] = 100, q[1] = 50, q[2] = 25, q[3] = 128;
        }
    LayerNodeRef layer = tree.createPaintLayer(nullptr, info("Half", 0, 1.0f, true), half, false);
    ASSERT_TRUE(layer);
    select(p, layer);
    // Without the background the composite keeps the layer's alpha.
    LayerGroupItem* background = LayerGroupItem::getLayerGroupItem(illustrationBackgroundInstance(p.doc.get()));
    ASSERT_NE(background, nullptr);
    background->setVisibility(false);
    p.end(t);
    LayerRaster composite;
    ASSERT_TRUE(tree.composite(composite));
    ASSERT_EQ(composite.at(4, 4)[3], 128);

    using Save = bool (*)(epKernel::Document*, const krString::IString&);
    const struct {
        const char* what;
        Save save;
        const char* name;
        std::vector<int> painted, clear;
        int slack;
    } cases[] = {
        {"layer", epImageFileFilterUtil::saveActiveLayerAsCommonImageFile, "a.png", {199, 100, 50, 128}, {0, 0, 0, 0}, 0},
        {"layer", epImageFileFilterUtil::saveActiveLayerAsCommonImageFile, "a.tif", {100, 50, 25, 128}, {0, 0, 0, 0}, 0},
        {"layer", epImageFileFilterUtil::saveActiveLayerAsCommonImageFile, "a.jpg", {227, 177, 152}, {255, 255, 255}, 3},
        {"composite", epImageFileFilterUtil::saveCommonImageFile, "c.png", {199, 100, 50, 128}, {0, 0, 0, 0}, 0},
        {"composite", epImageFileFilterUtil::saveCommonImageFile, "c.jpg", {227, 177, 152}, {255, 255, 255}, 3},
        {"composite", epImageFileFilterUtil::saveCommonImageFile, "c.bmp", {227, 177, 152}, {255, 255, 255}, 0},
        // Grey and bitmap Netpbm: the luminance over white, and white above
        // its midpoint.
        {"composite", epImageFileFilterUtil::saveCommonImageFile, "c.pgm", {189}, {255}, 1},
        {"composite", epImageFileFilterUtil::saveCommonImageFile, "c.pbm", {255}, {255}, 0},
        {"layer", epImageFileFilterUtil::saveActiveLayerAsCommonImageFile, "a.pgm", {189}, {255}, 1},
    };
    xtest::TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.what) + " " + k.name);
        const std::string path = dir.file(k.name);
        ASSERT_TRUE(k.save(p.doc.get(), dmtest::wide(path)));
        const std::string painted = pixelOf(path, 4, 4), clear = pixelOf(path, w - 4, h - 4);
        const std::vector<int> a = numbersAfterMode(painted), b = numbersAfterMode(clear);
        ASSERT_EQ(a.size(), k.painted.size()) << painted;
        ASSERT_EQ(b.size(), k.clear.size()) << clear;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i], k.painted[i], k.slack) << painted;
            EXPECT_NEAR(b[i], k.clear[i], k.slack) << clear;
        }
        const std::string ext = std::string(k.name).substr(2);
        if (ext == "pgm" || ext == "pbm") {
            EXPECT_EQ(painted.substr(0, 2), ext == "pgm" ? "L " : "1 ") << painted;
            std::ifstream in(path, std::ios::binary);
            std::string magic(2, '\0');
            in.read(magic.data(), 2);
            EXPECT_EQ(magic, ext == "pgm" ? "P5" : "P4");
        }
    }
}

// The filter's save follows the chosen item: no item and a ".PSD" name is
// the layered document, the merged item one layer; a TIFF name is the
// layered TIFF whatever the item.
TEST(DocumentRoad, TheFilterSavesLayeredOrMergedByTheChosenItem)
{
    Page source;
    buildTree(source, false);
    const struct {
        const char* item;
        const char* name;
        const char* shape;
    } cases[] = {{nullptr, "none.PSD", "Box(Note,Wash),Ink"},
                 {"Adobe Photoshop PSD File - Layered (*.psd)", "layered.psd", "Box(Note,Wash),Ink"},
                 {"Adobe Photoshop PSD File - Merged (*.psd)", "merged.PSD", nullptr},
                 {"Adobe Photoshop PSD File - Merged (*.psd)", "merged.tif", "Note,Wash,Ink"}};
    xtest::TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        kr::Reference<ImageFileFilter> f(new ImageFileFilter());
        if (k.item)
            f->setActiveItem(dmtest::wide(k.item));
        const std::string path = dir.file(k.name);
        kr::Reference<Ctx> c = Ctx::create(Ctx::eSaveAs, krOS::Filename(path.c_str()), source.doc.get());
        ASSERT_TRUE(f->execute(c.get()));
        EXPECT_EQ(c->getErrNo(), 0);
        xtest::MemoryTree back(kW, kH);
        bool imported = false;
        if (epImageFileFilterUtil::isTiffFile(dmtest::wide(path))) {
            ASSERT_TRUE(krLayeredTiffIO::isLayeredTiff(krOS::Filename(path.c_str())));
            krLayeredTiffIO().openTiffImg(krOS::Filename(path.c_str()), &back, nullptr, -1, imported, nullptr);
        } else {
            krPhotoshopFileImporter().openPSDImage(krOS::Filename(path.c_str()), back, nullptr, -1, imported, nullptr);
        }
        ASSERT_TRUE(imported);
        const std::string shape = xtest::MemoryTree::shape(back.root);
        if (k.shape) {
            EXPECT_EQ(shape.substr(0, std::strlen(k.shape)), k.shape);
        } else {
            EXPECT_EQ(back.root.kids.size(), 1u) << shape;
            EXPECT_EQ(shape.find('('), std::string::npos) << shape;
        }
    }
}

namespace {

uint32_t backgroundColour(epKernel::Document* doc)
{
    epKernel::Instance* bg = illustrationBackgroundInstance(doc);
    BackgroundLayer* layer = bg ? BackgroundLayer::getBackgroundLayer(bg) : nullptr;
    return layer ? layer->getBackgroundColor() : 0u;
}

}  // namespace

// Opening a layered file gives the file's layers alone, under the names
// written, over the background it wrote; saving and opening again changes
// nothing.
TEST(DocumentRoad, OpenAndSaveKeepTheFileLayersTheirNamesAndTheBackground)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    for (const char* ext : {"psd", "tif"}) {
        SCOPED_TRACE(ext);
        xtest::TempDir dir;
        const std::string first = dir.file((std::string("first.") + ext).c_str());
        std::string sent;
        {
            Page source;
            epKernel::Transaction* t = source.start("layers");
            DocumentLayerTree tree(source.doc.get(), nullptr);
            for (LayerNodeRef n : topItems(tree))
                source.root->deleteItem(static_cast<epKernel::Instance*>(n), true, true);
            LayerRaster a, b;
            xtest::fillPattern(a, 1, 1, 4, 3, 1);
            xtest::fillPattern(b, 2, 0, 5, 5, 2);
            EXPECT_TRUE(tree.createPaintLayer(nullptr, info("Layer 1", 0, 1.0f, true), a, false));
            EXPECT_TRUE(tree.createPaintLayer(nullptr, info("Layer 2", 0, 1.0f, true), b, false));
            BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(source.doc.get()))
                ->setBackgroundColor(0xFF3366CCu);
            source.end(t);
            sent = describe(tree, nullptr, {}, false);
            int err = -1;
            ASSERT_TRUE(runFilter(Ctx::eSaveAs, first, source.doc.get(), err));
        }
        EXPECT_NE(sent.find("Layer 1 "), std::string::npos);
        const std::string user = writeUserDefaultDocument();
        ASSERT_FALSE(user.empty());
        std::string path = first;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            kr::Reference<Ctx> c = openAsTheHostDoes(path);
            ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
            epKernel::Document* opened = c->getDocument();
            DocumentLayerTree tree(opened, nullptr);
            EXPECT_EQ(describe(tree, nullptr, {}, false), sent);
            EXPECT_EQ(backgroundColour(opened), 0xFF3366CCu);
            path = dir.file((std::string("again.") + ext).c_str());
            int err = -1;
            ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, opened, err));
        }
        std::filesystem::remove(user);
    }
}

namespace {

struct SizeHeard : krRTB::SignalClient {
    int times = 0;
    void heard() { ++times; }
};

}  // namespace

// A resize about the centre moves the page's content with the shift that
// keeps the centre in place, and tells the document of its new size; undo
// moves it back.
TEST(DocumentRoad, AnAnchoredResizeMovesThePageContent)
{
    Page p;
    epKernel::Transaction* t = p.start("paint");
    DocumentLayerTree tree(p.doc.get(), nullptr);
    LayerRaster ink;
    xtest::fillPattern(ink, 1, 1, 3, 2, 7);
    LayerNodeRef layer = tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false);
    ASSERT_TRUE(layer);
    p.end(t);
    Illustration* illustration = Illustration::getAsIllustration(p.doc.get());
    ASSERT_NE(illustration, nullptr);
    SizeHeard heard;
    illustration->getSizeChangedSignal().connect(&heard, &SizeHeard::heard);
    auto boxOf = [&]() {
        LayerRaster px;
        EXPECT_TRUE(DocumentLayerTree(p.doc.get(), nullptr).render(layer, px));
        int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
        for (int32_t y = -4; y < 20; ++y)
            for (int32_t x = -4; x < 24; ++x)
                if (px.at(x, y)[3] != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return std::vector<int>{x0, y0, x1, y1};
    };
    ASSERT_EQ(boxOf(), (std::vector<int>{1, 1, 3, 2}));
    t = p.start("resize");
    illustrationCanvas(p.doc.get())->resize(kW + 4, kH + 6, Canvas::eCentre);
    p.end(t);
    EXPECT_EQ(boxOf(), (std::vector<int>{3, 4, 5, 5}));
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(boxOf(), (std::vector<int>{1, 1, 3, 2}));
    // The document hears of the size the undo gives back.
    EXPECT_GE(heard.times, 1);
}

// Undo of an anchored resize gives back the page it was made on, pixel for
// pixel and at its size, and redo the page it made; growing and shrinking,
// about the centre and about a far corner.
TEST(DocumentRoad, UndoAndRedoOfAnAnchoredResizeGiveThePageBackExactly)
{
    struct Case {
        int32_t w, h;
        Canvas::EResizeType anchor;
        int32_t margin;  // of the painted box beyond the page
    };
    const Case cases[] = {
        {kW + 4, kH + 6, Canvas::eCentre, 0},   {kW + 5, kH + 3, Canvas::eHighHigh, 0},
        {kW - 4, kH - 2, Canvas::eCentre, 0},   {kW - 3, kH - 4, Canvas::eHighLow, 0},
        {kW + 4, kH + 6, Canvas::eCentre, 3},   {kW - 4, kH - 2, Canvas::eCentre, 3},
        {kW + 6, kH + 2, Canvas::eLowHigh, 3},  {kW + 4, kH + 6, Canvas::eCentre, 40},
        {kW - 2, kH - 4, Canvas::eHighHigh, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " anchor " << int(c.anchor) << " margin " << c.margin);
        Page p;
        epKernel::Transaction* t = p.start("paint");
        DocumentLayerTree tree(p.doc.get(), nullptr);
        LayerRaster ink;
        xtest::fillPattern(ink, -c.margin, -c.margin, kW + 2 * c.margin, kH + 2 * c.margin, 5);
        LayerNodeRef layer = tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false);
        ASSERT_TRUE(layer);
        p.end(t);
        // The sizes, and every pixel of a box well beyond both sizes and the
        // painted box.
        auto page = [&]() {
            LayerRaster px;
            EXPECT_TRUE(DocumentLayerTree(p.doc.get(), nullptr).render(layer, px));
            std::string out = std::to_string(p.doc->getWidth()) + "x" + std::to_string(p.doc->getHeight()) + " " +
                              std::to_string(illustrationCanvas(p.doc.get())->getSizeX()) + "x" +
                              std::to_string(illustrationCanvas(p.doc.get())->getSizeY()) + "\n";
            for (int32_t y = -kH - c.margin; y < 2 * kH + c.margin; ++y)
                for (int32_t x = -kW - c.margin; x < 2 * kW + c.margin; ++x)
                    out += xtest::hexOf(std::string(reinterpret_cast<const char*>(px.at(x, y)), 4));
            return out;
        };
        const std::string before = page();
        t = p.start("resize");
        illustrationCanvas(p.doc.get())->resize(c.w, c.h, c.anchor);
        p.end(t);
        const std::string after = page();
        ASSERT_NE(after, before);
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(page(), before);
        ASSERT_TRUE(p.redo());
        EXPECT_EQ(page(), after);
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(page(), before);
    }
}

namespace {

// "mode alpha-low alpha-high" of the picture an outside reader composes:
// psd-tools for a Photoshop document, PIL's first directory for a TIFF.
std::string outsideAlpha(const std::string& path)
{
    const bool psd = path.size() > 4 && path.compare(path.size() - 4, 4, ".psd") == 0;
    const std::string open = psd ? "from psd_tools import PSDImage; im = PSDImage.open('" + path + "').composite()"
                                 : "from PIL import Image; im = Image.open('" + path + "')";
    int status = 0;
    const std::string out = xtest::run(
        "/usr/bin/python3 -c \"" + open +
            "; a = im.getchannel('A').getextrema() if 'A' in im.mode else (255, 255); print(im.mode, *a)\" 2>&1",
        status);
    return status == 0 ? out.substr(0, out.find('\n')) : "failed: " + out;
}

// The tree of a PSD or TIFF file as the readers give it back to a tree of
// its own, as MemoryTree::shape shows it; "not read" when nothing came.
std::string shapeReadBack(const std::string& path, int32_t w, int32_t h)
{
    xtest::MemoryTree back(w, h);
    bool imported = false;
    if (epImageFileFilterUtil::isPSDFile(dmtest::wide(path)))
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(path.c_str()), back, nullptr, 0, imported, nullptr);
    else
        krLayeredTiffIO().openTiffImg(krOS::Filename(path.c_str()), &back, nullptr, 0, imported, nullptr);
    return imported ? xtest::MemoryTree::shape(back.root) : "not read";
}

}  // namespace

// A file that has no paper of this system opens with the page's paper
// hidden, and saves as it came: its layers alone, as transparent as they
// were, with no record or directory for the paper.
TEST(DocumentRoad, AnOpenedFileWithoutPaperSavesWithItsTransparency)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    if (!xtest::havePsdTools() || !havePil())
        GTEST_SKIP() << "psd-tools or python3-pil is missing";
    for (const char* ext : {"psd", "tif"}) {
        SCOPED_TRACE(ext);
        xtest::TempDir dir;
        const std::string first = dir.file((std::string("glass.") + ext).c_str());
        // One layer at a quarter of full alpha, nothing under it.
        xtest::MemoryTree glass(kW, kH);
        LayerRaster& px = glass.add(&glass.root, false, "Glass")->pixels;
        px.resize(0, 0, kW, kH);
        for (size_t i = 0; i < px.pixels.size(); i += 4) {
            px.pixels[i] = 60, px.pixels[i + 1] = 30, px.pixels[i + 2] = 10, px.pixels[i + 3] = 64;
        }
        if (std::string(ext) == "psd")
            ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(first.c_str()), glass, nullptr, false));
        else {
            LayerRaster composite;
            ASSERT_TRUE(glass.composite(composite));
            ASSERT_TRUE(krLayeredTiffIO().saveTiffImg(composite, krOS::Filename(first.c_str()), glass, nullptr));
        }
        ASSERT_EQ(outsideAlpha(first), "RGBA 64 64");

        const std::string user = writeUserDefaultDocument();
        ASSERT_FALSE(user.empty());
        kr::Reference<Ctx> c = openAsTheHostDoes(first);
        ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
        epKernel::Document* opened = c->getDocument();
        LayerGroupItem* paper = LayerGroupItem::getLayerGroupItem(illustrationBackgroundInstance(opened));
        ASSERT_NE(paper, nullptr);
        EXPECT_FALSE(paper->getVisibility());
        const std::string again = dir.file((std::string("again.") + ext).c_str());
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, again, opened, err));
        EXPECT_EQ(outsideAlpha(again), "RGBA 64 64");

        // Read back: the one layer, and no paper beside it.
        EXPECT_EQ(shapeReadBack(again, kW, kH), "Glass");
        std::filesystem::remove(user);
    }
}

// A layer given a mask as the mask command does (a folder holding the layer
// and a luminance mask over it) goes out as one layer with its mask, and
// opening the file gives the folder, the layer and its mask back.
TEST(DocumentRoad, AMaskedLayerGoesOutWithItsMaskAndComesBack)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    Page p;
    epKernel::Transaction* t = p.start("mask");
    DocumentLayerTree tree(p.doc.get(), nullptr);
    for (LayerNodeRef n : topItems(tree))
        p.root->deleteItem(static_cast<epKernel::Instance*>(n), true, true);
    LayerNodeRef folder = tree.createFolder(nullptr, info("Green Ink masked", 0, 1.0f, true));
    ASSERT_TRUE(folder);
    LayerRaster ink, mask;
    ink.resize(0, 0, kW, kH);
    for (size_t i = 0; i < ink.pixels.size(); i += 4)
        ink.pixels[i + 1] = 200, ink.pixels[i + 3] = 255;
    // Black at varied alpha over part of the page.
    mask.resize(2, 1, 7, 6);
    for (size_t i = 0; i < mask.pixels.size(); i += 4)
        mask.pixels[i + 3] = uint8_t(i * 5);
    ASSERT_TRUE(tree.createPaintLayer(folder, info("Green Ink", 0, 1.0f, true), ink, false));
    ASSERT_TRUE(tree.createPaintLayer(folder, info("Green Ink mask", 14, 1.0f, true), mask, false));
    p.end(t);
    const std::string sent = describe(tree, nullptr, {}, false);

    xtest::TempDir dir;
    const std::string path = dir.file("masked.psd");
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
    if (xtest::havePsdTools()) {
        int status = 0;
        const std::string peer =
            xtest::run("/usr/bin/python3 -c \"from psd_tools import PSDImage; psd = PSDImage.open('" + path +
                           "'); print([(l.name, l.has_mask()) for l in psd.descendants()])\" 2>&1",
                       status);
        EXPECT_EQ(peer, "[('Background (Quillcraft Vereroru) ', False), ('Layers (Quillcraft Vereroru) ', False), "
                        "('Green Ink', True)]\n");
    }

    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    kr::Reference<Ctx> c = openAsTheHostDoes(path);
    ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    DocumentLayerTree opened(c->getDocument(), nullptr);
    EXPECT_EQ(describe(opened, nullptr, {}, false), sent);
    std::filesystem::remove(user);
}

// A folder given a mask as the mask command does ("Folder 1 masked" holding
// the folder and "Folder 1 mask" over it) goes out as a group with a layer
// mask and comes back with every item under the name it had.
TEST(DocumentRoad, AMaskedFolderComesBackFromPhotoshopUnderItsNames)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    Page p;
    epKernel::Transaction* t = p.start("mask");
    DocumentLayerTree tree(p.doc.get(), nullptr);
    for (LayerNodeRef n : topItems(tree))
        p.root->deleteItem(static_cast<epKernel::Instance*>(n), true, true);
    LayerNodeRef masked = tree.createFolder(nullptr, info("Folder 1 masked", 0, 1.0f, true));
    ASSERT_TRUE(masked);
    LayerNodeRef folder = tree.createFolder(masked, info("Folder 1", 0, 1.0f, true));
    ASSERT_TRUE(folder);
    LayerRaster ink, mask;
    xtest::fillPattern(ink, 0, 0, kW, kH, 1);
    mask.resize(2, 1, 7, 6);
    for (size_t i = 0; i < mask.pixels.size(); i += 4)
        mask.pixels[i + 3] = uint8_t(i * 5);
    ASSERT_TRUE(tree.createPaintLayer(folder, info("Ink", 0, 1.0f, true), ink, false));
    ASSERT_TRUE(tree.createPaintLayer(masked, info("Folder 1 mask", 14, 1.0f, true), mask, false));
    p.end(t);
    const std::string sent = describe(tree, nullptr, {}, false);
    EXPECT_NE(sent.find("Folder 1 mask 14 "), std::string::npos) << sent;

    xtest::TempDir dir;
    const std::string path = dir.file("masked.psd");
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    kr::Reference<Ctx> c = openAsTheHostDoes(path);
    ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    DocumentLayerTree opened(c->getDocument(), nullptr);
    EXPECT_EQ(describe(opened, nullptr, {}, false), sent);
    std::filesystem::remove(user);
}

// The paper's record in a layered TIFF is named as the page names its
// paper, whether the page was made new without one or opened from the file
// with one: the name stays the same however often the page goes round.
TEST(DocumentRoad, ThePapersTiffRecordKeepsItsNameThroughOpenAndSave)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    krLayeredTiffIO::init();
    // The name of the file's first layer record, the paper's (a page this
    // small has no thumbnail before it).
    auto paperName = [](const std::string& path) {
        std::string name = "<none>";
        TIFF* t = TIFFOpen(path.c_str(), "r");
        uint16_t n = 0;
        uint64_t* offsets = nullptr;
        if (t && TIFFGetField(t, TIFFTAG_SUBIFD, &n, &offsets) == 1 && n > 0) {
            const uint64_t paper = offsets[0];
            const char* s = nullptr;
            if (TIFFSetSubDirectory(t, paper) == 1 && TIFFGetField(t, TIFFTAG_PAGENAME, &s) == 1 && s)
                name = s;
        }
        if (t)
            TIFFClose(t);
        return name;
    };
    xtest::TempDir dir;
    const std::string first = dir.file("new.tif");
    {
        // As the program makes a new page: a paint layer, no paper.
        dmtest::PageDoc p;
        epKernel::Transaction* t = p.start("page");
        ASSERT_TRUE(illustrationSetSize(p.doc.get(), kW, kH));
        ASSERT_NE(p.root->createPaintLayer(-1, eChannelModeColor), nullptr);
        p.end(t);
        ASSERT_EQ(illustrationBackgroundInstance(p.doc.get()), nullptr);
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, first, p.doc.get(), err));
    }
    const std::string name = paperName(first);
    EXPECT_EQ(name, dmtest::utf8(backgroundLayerDisplayName()));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    std::string path = first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kr::Reference<Ctx> c = openAsTheHostDoes(path);
        ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
        path = dir.file(round == 0 ? "again.tif" : "again2.tif");
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, c->getDocument(), err));
        EXPECT_EQ(paperName(path), name);
    }
    std::filesystem::remove(user);
}

namespace {

// Whether the page's paper is shown; an opened page's items hold their
// summary until first used.
bool paperShown(epKernel::Document* doc)
{
    LayerGroupItem* paper = LayerGroupItem::getLayerGroupItem(illustrationBackgroundInstance(doc));
    if (paper && paper->getLoadStatus() == epKernel::Group::eSummaryOnly)
        doc->load(paper);
    EXPECT_NE(paper, nullptr);
    return paper && paper->getVisibility();
}

}  // namespace

// A flat picture with transparency opens as a layered file without paper
// does: the page's paper is hidden, and the picture's PSD and TIFF files,
// and theirs again, stay as transparent as it was, with no paper record.
// An opaque picture keeps the page's paper.
TEST(DocumentRoad, AnOpenedTransparentPictureSavesWithItsTransparency)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    if (!xtest::havePsdTools() || !havePil())
        GTEST_SKIP() << "psd-tools or python3-pil is missing";
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    xtest::TempDir dir;
    const std::string opaque = dir.file("opaque.png");
    ASSERT_TRUE(writePicture(opaque, 16, 12, "200,30,40,255"));
    {
        kr::Reference<Ctx> c = openAsTheHostDoes(opaque);
        ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
        EXPECT_TRUE(paperShown(c->getDocument()));
    }
    const std::string png = dir.file("glass.png"), tif = dir.file("glass.tif"), im = dir.file("magick.tif");
    ASSERT_TRUE(writePicture(png, 160, 120, "200,30,40,64"));
    ASSERT_TRUE(writePicture(tif, 160, 120, "200,30,40,64"));
    std::vector<std::string> sources{png, tif};
    int status = 0;
    xtest::run("command -v convert >/dev/null 2>&1", status);
    if (status == 0) {
        xtest::run("convert '" + png + "' -define tiff:alpha=associated '" + im + "' 2>&1", status);
        ASSERT_EQ(status, 0);
        sources.push_back(im);
    }
    for (const std::string& source : sources) {
        ASSERT_FALSE(epImageFileFilterUtil::isLayeredTiff(dmtest::wide(source))) << source;
        for (const char* ext : {"psd", "tif"}) {
            SCOPED_TRACE(source + " as " + ext);
            std::string path = source;
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                kr::Reference<Ctx> c = openAsTheHostDoes(path);
                ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
                EXPECT_FALSE(paperShown(c->getDocument()));
                path = dir.file((std::string("again") + std::to_string(round) + "." + ext).c_str());
                int err = -1;
                ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, c->getDocument(), err));
                EXPECT_EQ(outsideAlpha(path), "RGBA 64 64");
                const std::string shape = shapeReadBack(path, 160, 120);
                ASSERT_NE(shape, "not read");
                EXPECT_EQ(shape.find("Background ("), std::string::npos) << shape;
                EXPECT_EQ(shape.find("Canvas"), std::string::npos) << shape;
            }
        }
    }
    std::filesystem::remove(user);
}

// The page's paper comes back from the layered files this system writes as
// it was: shown in its colour, hidden, or, on a page made without one, the
// white it is shown on; the opened page's flat picture is the first one.
TEST(DocumentRoad, ThePapersStateComesBackFromTheLayeredFiles)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    constexpr int w = 20, h = 10;
    enum Paper { eNone, eWhite, eColoured, eHidden };
    const struct {
        Paper paper;
        bool shownAfter;
        uint32_t colourAfter;  // checked where shown
    } cases[] = {{eNone, true, 0xFFFFFFFFu},
                 {eWhite, true, 0xFFFFFFFFu},
                 {eColoured, true, 0xFFCC6633u},
                 {eHidden, false, 0}};
    xtest::TempDir dir;
    for (const auto& k : cases) {
        for (const char* ext : {"psd", "tif"}) {
            SCOPED_TRACE(std::to_string(int(k.paper)) + " " + ext);
            dmtest::PageDoc p;
            epKernel::Transaction* t = p.start("page");
            ASSERT_TRUE(illustrationSetSize(p.doc.get(), w, h));
            if (k.paper != eNone) {
                p.root->createDefaultLayers(true, false);
                auto* paper = BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(p.doc.get()));
                ASSERT_NE(paper, nullptr);
                paper->setBackgroundColor(k.paper == eColoured ? 0xFFCC6633u : 0xFFFFFFFFu);
                paper->setVisibility(k.paper != eHidden);
            } else {
                ASSERT_NE(p.root->createPaintLayer(-1, eChannelModeColor), nullptr);
                ASSERT_EQ(illustrationBackgroundInstance(p.doc.get()), nullptr);
            }
            DocumentLayerTree tree(p.doc.get(), nullptr);
            LayerRaster ink;
            ink.resize(0, 0, w / 2, h);
            for (size_t i = 0; i < ink.pixels.size(); i += 4)
                ink.pixels[i + 2] = 100, ink.pixels[i + 3] = 128;
            ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false));
            p.end(t);
            LayerRaster before;
            ASSERT_TRUE(tree.composite(before));
            const std::string path = dir.file((std::string("paper.") + ext).c_str());
            int err = -1;
            ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
            ASSERT_EQ(err, 0);
            kr::Reference<Ctx> c = openAsTheHostDoes(path);
            ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
            epKernel::Document* opened = c->getDocument();
            EXPECT_EQ(paperShown(opened), k.shownAfter);
            if (k.shownAfter) {
                auto* paper = BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(opened));
                ASSERT_NE(paper, nullptr);
                EXPECT_EQ(paper->getBackgroundColor(), k.colourAfter) << std::hex << paper->getBackgroundColor();
            }
            LayerRaster after;
            ASSERT_TRUE(DocumentLayerTree(opened, nullptr).composite(after));
            ASSERT_EQ(after.pixels.size(), before.pixels.size());
            int off = 0;
            for (size_t i = 0; i < after.pixels.size(); ++i)
                off += std::abs(int(after.pixels[i]) - int(before.pixels[i])) > 1;
            EXPECT_EQ(off, 0) << "flat picture " << int(before.pixels[3]) << " now " << int(after.pixels[3]);
        }
    }
    std::filesystem::remove(user);
}

namespace {

// The merged picture of a Photoshop document as ag-psd reads it: "r g b a"
// of one pixel, rows from the top; empty when ag-psd or node is missing.
std::string agPsdMergedPixel(const std::string& path, int x, int y, int width)
{
    const char* dir = std::getenv("KR_AG_PSD_DIR");
    const char* home = std::getenv("HOME");
    const std::string module =
        (dir && *dir ? std::string(dir) : std::string(home ? home : "") + "/.cache/kr-ag-psd") + "/node_modules/ag-psd";
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    if (!data || ::access("/usr/bin/node", X_OK) != 0 || ::access((module + "/package.json").c_str(), R_OK) != 0)
        return std::string();
    const std::string script = std::string(data) + "/../../LibPSD/tests/ag_psd_read.js";
    int status = 0;
    const std::string out = xtest::run("/usr/bin/node '" + script + "' '" + module + "' '" + path + "' 2>&1", status);
    const size_t at = out.find("merged ");
    if (status != 0 || at == std::string::npos)
        return "failed: " + out;
    const std::string hex = out.substr(at + 7, out.find('\n', at) - at - 7);
    const size_t first = (size_t(y) * size_t(width) + size_t(x)) * 8;
    if (hex.size() < first + 8)
        return "failed: " + out;
    std::string said;
    for (int c = 0; c < 4; ++c)
        said += (c ? " " : "") + std::to_string(std::stoi(hex.substr(first + size_t(c) * 2, 2), nullptr, 16));
    return said;
}

// "r g b a" of one pixel of the picture an outside reader composes (as
// outsideAlpha), rows from the top.
std::string outsidePixel(const std::string& path, int x, int y)
{
    const bool psd = path.size() > 4 && path.compare(path.size() - 4, 4, ".psd") == 0;
    const std::string open = psd ? "from psd_tools import PSDImage; im = PSDImage.open('" + path + "').composite()"
                                 : "from PIL import Image; im = Image.open('" + path + "')";
    int status = 0;
    const std::string out = xtest::run("/usr/bin/python3 -c \"" + open + "; print(*im.convert('RGBA').getpixel((" +
                                           std::to_string(x) + "," + std::to_string(y) + ")))\" 2>&1",
                                       status);
    return status == 0 ? out.substr(0, out.find('\n')) : "failed: " + out;
}

}  // namespace

// A flat export holds what the page shows: a page made without a paper of
// its own is shown on white and its flat files hold that white; a visible
// paper is in them in its colour; a hidden one stays out.
TEST(DocumentRoad, AFlatExportHoldsThePaperThePageShows)
{
    if (!xtest::havePsdTools() || !havePil())
        GTEST_SKIP() << "psd-tools or python3-pil is missing";
    constexpr int w = 20, h = 10;
    enum Paper { eNone, eShown, eHidden };
    const struct {
        Paper paper;
        const char* clear;    // a pixel left unpainted
        const char* inked;    // a pixel under ink (0, 0, 200) at half alpha
    } cases[] = {{eNone, "255 255 255 255", "127 127 227 255"},
                 {eShown, "51 102 204 255", "25 51 202 255"},
                 {eHidden, "0 0 0 0", "0 0 200 128"}};
    xtest::TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.paper));
        // The page as the program makes a new one: a paint layer, no paper.
        dmtest::PageDoc p;
        epKernel::Transaction* t = p.start("page");
        ASSERT_TRUE(illustrationSetSize(p.doc.get(), w, h));
        if (k.paper != eNone) {
            p.root->createDefaultLayers(true, false);
            auto* paper = BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(p.doc.get()));
            ASSERT_NE(paper, nullptr);
            paper->setBackgroundColor(0xFFCC6633u);
            paper->setVisibility(k.paper == eShown);
        } else {
            ASSERT_NE(p.root->createPaintLayer(-1, eChannelModeColor), nullptr);
            ASSERT_EQ(illustrationBackgroundInstance(p.doc.get()), nullptr);
        }
        DocumentLayerTree tree(p.doc.get(), nullptr);
        LayerRaster ink;
        ink.resize(0, 0, w / 2, h);
        for (size_t i = 0; i < ink.pixels.size(); i += 4)
            ink.pixels[i + 2] = 100, ink.pixels[i + 3] = 128;
        ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false));
        p.end(t);
        for (const char* name : {"flat.png", "flat.psd", "flat.tif"}) {
            SCOPED_TRACE(name);
            const std::string path = dir.file(name);
            ASSERT_TRUE(epImageFileFilterUtil::saveImage(p.doc.get(), dmtest::wide(path), 0));
            // Compared premultiplied: a clear pixel has no colour.
            for (const auto& [x, want] : {std::pair<int, const char*>{w - 2, k.clear}, {2, k.inked}}) {
                const std::string read = outsidePixel(path, x, 2);
                const std::vector<int> a = numbersAfterMode("m " + read), b = numbersAfterMode(std::string("m ") + want);
                ASSERT_EQ(a.size(), 4u) << read;
                EXPECT_EQ(a[3], b[3]) << read;
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(a[i] * a[3] / 255, b[i] * b[3] / 255, 2) << read << " for " << want;
            }
        }
    }
}


// A page with its paper hidden (an opened transparent picture) exports a
// Photoshop document whose merged picture both conventions of reading it
// take as the page: psd-tools, and ag-psd, which removes the white matte
// only where the layer count is negative, as the format marks merged
// transparency.
TEST(DocumentRoad, AHiddenPapersMergedPictureReadsAsThePageInEitherReader)
{
    if (!xtest::havePsdTools())
        GTEST_SKIP() << "psd-tools is missing";
    constexpr int w = 20, h = 10;
    dmtest::PageDoc p;
    epKernel::Transaction* t = p.start("page");
    ASSERT_TRUE(illustrationSetSize(p.doc.get(), w, h));
    p.root->createDefaultLayers(true, false);
    auto* paper = BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(p.doc.get()));
    ASSERT_NE(paper, nullptr);
    paper->setVisibility(false);
    DocumentLayerTree tree(p.doc.get(), nullptr);
    // (30, 30, 200) at half alpha over the left half, premultiplied.
    LayerRaster ink;
    ink.resize(0, 0, w / 2, h);
    for (size_t i = 0; i < ink.pixels.size(); i += 4)
        ink.pixels[i] = ink.pixels[i + 1] = 15, ink.pixels[i + 2] = 100, ink.pixels[i + 3] = 128;
    ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false));
    p.end(t);
    xtest::TempDir dir;
    const std::string path = dir.file("glass.psd");
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
    ASSERT_EQ(err, 0);
    const std::string ag = agPsdMergedPixel(path, 2, 2, w);
    for (const auto& [x, want] : {std::pair<int, const char*>{w - 2, "0 0 0 0"}, {2, "30 30 199 128"}}) {
        std::vector<std::string> read{outsidePixel(path, x, 2)};
        if (!ag.empty())
            read.push_back(agPsdMergedPixel(path, x, 2, w));
        for (const std::string& r : read) {
            // Compared premultiplied: a clear pixel has no colour.
            const std::vector<int> a = numbersAfterMode("m " + r), b = numbersAfterMode(std::string("m ") + want);
            ASSERT_EQ(a.size(), 4u) << r;
            EXPECT_EQ(a[3], b[3]) << r << " for " << want;
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(a[i] * a[3] / 255, b[i] * b[3] / 255, 2) << r << " for " << want;
        }
    }
    if (ag.empty())
        GTEST_SKIP() << "ag-psd is not installed (LibPSD/tests/install_ag_psd.sh): read by psd-tools only";
}

namespace {

// The node named so in the tree, or null.
const xtest::Node* nodeNamed(const xtest::Node& folder, const std::string& name)
{
    for (const std::unique_ptr<xtest::Node>& kid : folder.kids) {
        if (name == kid->info.name.asUTF8())
            return kid.get();
        if (const xtest::Node* inner = nodeNamed(*kid, name))
            return inner;
    }
    return nullptr;
}

// Canvas pixels where the two rasters differ.
int differingPixels(const LayerRaster& a, const LayerRaster& b, int32_t w, int32_t h)
{
    int n = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            n += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0;
    return n;
}

}  // namespace

// A Photoshop file with a hidden group, written from a tree of layers as by
// another program, opened and drawn by a window, exported, saved as a page,
// opened again, drawn and exported: the group's layer comes out whole each
// time.
TEST(DocumentRoad, AHiddenGroupsLayerComesOutWholeAfterOpeningAndSaving)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    constexpr int32_t w = 64, h = 48;
    xtest::TempDir dir;
    const std::string source = dir.file("hidden-group.psd");
    xtest::MemoryTree sent(w, h);
    LayerRaster& back = sent.add(&sent.root, false, "back")->pixels;
    xtest::fillPattern(back, 0, 0, w, h, 4);
    xtest::Node* group = sent.add(&sent.root, true, "hidden group");
    group->info.visible = false;
    LayerRaster& child = sent.add(group, false, "child of hidden group")->pixels;
    child.resize(10, 12, 20, 20);
    for (size_t i = 0; i < child.pixels.size(); i += 4)
        child.pixels[i] = uint8_t(i / 4), child.pixels[i + 1] = 40, child.pixels[i + 2] = 200, child.pixels[i + 3] = 255;
    ASSERT_TRUE(krPhotoshopFileExporter().savePSDImg(krOS::Filename(source.c_str()), sent, nullptr, false));

    // The child of the group as the file's reader gets it.
    auto childOf = [&](const std::string& path, LayerRaster& out) {
        xtest::MemoryTree got(w, h);
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(path.c_str()), got, nullptr, 0, imported, nullptr);
        const xtest::Node* groupBack = nodeNamed(got.root, "hidden group");
        const xtest::Node* found = nodeNamed(got.root, "child of hidden group");
        if (!imported || !groupBack || !found || found->parent != groupBack || groupBack->info.visible)
            return false;
        out = found->pixels;
        return true;
    };

    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    kr::Reference<Ctx> c = openAsTheHostDoes(source);
    ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    Illustration* opened = Illustration::getAsIllustration(c->getDocument());
    ASSERT_NE(opened, nullptr);
    PageView shown(opened);
    shown.update();
    const std::string exported = dir.file("exported.psd"), saved = dir.file("saved.ils"),
                      again = dir.file("again.psd");
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, exported, opened, err));
    LayerRaster out;
    ASSERT_TRUE(childOf(exported, out));
    EXPECT_EQ(differingPixels(out, child, w, h), 0) << "exported after the open";

    ASSERT_TRUE(opened->saveAs(dmtest::wide(saved), true));
    {
        // Opened as the program opens a page, in a window.
        dmtest::Reopened page(saved);
        ASSERT_NE(page.illustration, nullptr);
        RootLayerGroup* root = page.illustration->getRootLayerGroup();
        krString::IString damaged;
        ASSERT_TRUE(root->loadStoredPixels(damaged));
        root->rebuildOptimizer(true);
        PageView window(page.illustration);
        window.update();
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, again, page.illustration, err));
    }
    ASSERT_TRUE(childOf(again, out));
    EXPECT_EQ(differingPixels(out, child, w, h), 0) << "exported after the page was saved and opened";
    std::filesystem::remove(user);
}

namespace {

// "name mode opacity visible" per item of an opened page from the top,
// the paper left out.
std::string layeredTiffStates(epKernel::Document* doc)
{
    DocumentLayerTree tree(doc, nullptr);
    LayerTreeSource::Child paper;
    const bool hasPaper = tree.background(paper);
    std::ostringstream out;
    for (const LayerTreeSource::Child& c : tree.children(nullptr)) {
        if (hasPaper && c.node == paper.node)
            continue;
        out << dmtest::utf8(c.info.name) << " " << c.info.blendMode << " " << int(c.info.opacity * 100.0f + 0.5f)
            << " " << c.info.visible << (c.folder ? " folder" : "") << "\n";
    }
    return out.str();
}

}  // namespace

// A layered TIFF keeps no folders, but where a folder's state can go onto
// its layers without the page drawing otherwise, it does: a hidden
// folder's layers come back hidden, and the one shown layer of a folder,
// drawn there over nothing so that its own mode does not show, comes back
// with the folder's mode (and its opacity where one of the two is opaque),
// however the folders nest. Any other folder's state stays behind, and the
// save says so; the page draws the same where the layers carry it.
TEST(DocumentRoad, AFoldersStateGoesOntoItsLayersInTiffWhereThePictureStaysTheSame)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    struct Item {
        const char* name;
        int32_t mode;
        double opacity;
        bool visible;
    };
    const struct {
        const char* what;
        Item outer;     // the folder on the page
        Item inner;     // a folder between it and its layers; a null name for none
        Item layers[2]; // inside, top first; a null name for none
        const char* back;
        bool samePicture;
        const char* said;   // what the save says it loses
    } cases[] = {
        {"hidden folder", {"F", 0, 1.0, false}, {}, {{"A", 0, 1.0, true}, {"B", 6, 0.5, true}},
         "A 0 100 0\nB 6 50 0\nUnder 0 100 1\n", true, ""},
        {"translucent folder of one shown layer", {"F", 0, 0.4, true}, {},
         {{"A", 0, 1.0, true}, {"B", 2, 0.5, false}}, "A 0 40 1\nB 2 50 0\nUnder 0 100 1\n", true, ""},
        {"screen folder of one layer", {"F", 6, 0.7, true}, {}, {{"A", 0, 1.0, true}, {}},
         "A 6 70 1\nUnder 0 100 1\n", true, ""},
        {"through a plain folder within", {"F", 2, 0.6, true}, {"G", 0, 1.0, true}, {{"A", 0, 1.0, true}, {}},
         "A 2 60 1\nUnder 0 100 1\n", true, ""},
        // The multiply acts inside the plain folder only, over nothing.
        {"a mode within a plain folder", {"F", 0, 1.0, true}, {"G", 2, 1.0, true}, {{"A", 0, 1.0, true}, {}},
         "A 0 100 1\nUnder 0 100 1\n", true, ""},
        {"a translucent mode within a plain folder", {"F", 0, 1.0, true}, {"G", 2, 0.6, true},
         {{"A", 0, 1.0, true}, {}}, "A 0 60 1\nUnder 0 100 1\n", true, ""},
        {"a mode within a screen folder", {"F", 6, 0.7, true}, {"G", 2, 1.0, true}, {{"A", 0, 1.0, true}, {}},
         "A 6 70 1\nUnder 0 100 1\n", true, ""},
        {"a layer's mode in a folder of its own", {"F", 0, 0.5, true}, {}, {{"A", 2, 1.0, true}, {}},
         "A 0 50 1\nUnder 0 100 1\n", true, ""},
        // Not exact: a folder's mode over its translucent layer's picture is
        // not that layer's mode at its opacity.
        {"translucent layer in a folder's mode", {"F", 4, 1.0, true}, {}, {{"A", 0, 0.88, true}, {}},
         "A 0 88 1\nUnder 0 100 1\n", false, "F loses its blend mode"},
        // Not exact: a translucent layer in a folder is drawn in the folder
        // first; the layer keeps its own state and the folder's is lost.
        {"translucent layer", {"F", 0, 0.5, true}, {}, {{"A", 0, 0.5, true}, {}}, "A 0 50 1\nUnder 0 100 1\n", false,
         "F loses its opacity"},
        {"two shown layers", {"F", 2, 0.5, true}, {}, {{"A", 0, 1.0, true}, {"B", 0, 1.0, true}},
         "A 0 100 1\nB 0 100 1\nUnder 0 100 1\n", false, "F loses its blend mode and opacity"},
        {"two shown layers of their own modes", {"F", 0, 1.0, true}, {}, {{"A", 2, 1.0, true}, {"B", 6, 1.0, true}},
         "A 2 100 1\nB 6 100 1\nUnder 0 100 1\n", false, "the layers of F blend with what lies under it"},
        // A level or two off where the folder blends them first: not said.
        {"translucent layers in a plain folder", {"F", 0, 1.0, true}, {}, {{"A", 0, 0.5, true}, {"B", 0, 0.7, true}},
         "A 0 50 1\nB 0 70 1\nUnder 0 100 1\n", false, ""},
        {"an empty folder in a mode", {"F", 2, 0.5, true}, {"G", 0, 1.0, true}, {{}, {}}, "Under 0 100 1\n", true, ""},
        {"a mask within", {"F", 0, 1.0, true}, {"F masked", 0, 1.0, true}, {{"F mask", 14, 1.0, true}, {"A", 0, 1.0, true}},
         "F mask 14 100 1\nA 0 100 1\nUnder 0 100 1\n", false, "F masked loses its mask"},
    };
    xtest::TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Page p;
        epKernel::Transaction* t = p.start("tree");
        DocumentLayerTree tree(p.doc.get(), nullptr);
        LayerRaster under, a, b;
        xtest::fillPattern(under, 0, 0, kW, kH, 4);
        xtest::fillPattern(a, 1, 1, 8, 6, 5);
        xtest::fillPattern(b, 3, 0, 6, 8, 6);
        ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Under", 0, 1.0f, true), under, false));
        LayerNodeRef folder =
            tree.createFolder(nullptr, info(k.outer.name, k.outer.mode, k.outer.opacity, k.outer.visible));
        ASSERT_TRUE(folder);
        if (k.inner.name) {
            folder = tree.createFolder(folder, info(k.inner.name, k.inner.mode, k.inner.opacity, k.inner.visible));
            ASSERT_TRUE(folder);
        }
        // Made bottom first: each goes on top of its folder.
        for (int i = 1; i >= 0; --i) {
            const Item& l = k.layers[i];
            if (l.name) {
                ASSERT_TRUE(
                    tree.createPaintLayer(folder, info(l.name, l.mode, l.opacity, l.visible), i ? b : a, false));
            }
        }
        p.end(t);
        LayerRaster before;
        ASSERT_TRUE(tree.composite(before));
        const std::string path = dir.file("folder.tif");
        kr::Reference<ImageFileFilter> filter(new ImageFileFilter());
        kr::Reference<Ctx> saved = Ctx::create(Ctx::eSaveAs, krOS::Filename(path.c_str()), p.doc.get());
        ASSERT_TRUE(filter->execute(saved.get()));
        ASSERT_EQ(saved->getErrNo(), 0);
        const std::string said = dmtest::utf8(saved->getWarning());
        if (*k.said)
            EXPECT_EQ(said, std::string("A layered TIFF file keeps no folders, so the page opens from it drawn "
                                        "otherwise: ") + k.said + ".");
        else
            EXPECT_EQ(said, "");
        kr::Reference<Ctx> c = openAsTheHostDoes(path);
        ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
        // The page's own first layer lies below.
        EXPECT_EQ(layeredTiffStates(c->getDocument()), std::string(k.back) + "Paint 1 0 100 1\n");
        LayerRaster after;
        ASSERT_TRUE(DocumentLayerTree(c->getDocument(), nullptr).composite(after));
        ASSERT_EQ(after.pixels.size(), before.pixels.size());
        if (k.samePicture) {
            EXPECT_TRUE(after.pixels == before.pixels);
        }
    }
    std::filesystem::remove(user);
}

namespace {

// The byte the compositor draws a layer of this opacity with: nearly
// clear is not drawn, nearly opaque is drawn opaque.
int documentRoadDrawnByte(double opacity)
{
    return opacity < 0.002 ? 0 : opacity >= 0.998 ? 255 : int(OpacityOperator::fillValue(opacity));
}

}  // namespace

// A layer's opacity comes back from the layered files as the page holds
// it, to the byte the compositor draws it with: opacities such as 0.7 lie
// where that byte is rounded, and a single-precision pass put them a byte
// lower, so the opened page drew the layer a level or two lighter.
TEST(DocumentRoad, ALayersOpacityComesBackFromTheLayeredFilesToTheByteItIsDrawnWith)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    xtest::TempDir dir;
    for (const char* ext : {"tif", "psd"}) {
        for (const double opacity : {0.1, 0.3, 0.5, 0.7, 0.9, 0.35, 0.123, 0.998}) {
            SCOPED_TRACE(std::string(ext) + " " + std::to_string(opacity));
            Page p;
            epKernel::Transaction* t = p.start("tree");
            DocumentLayerTree tree(p.doc.get(), nullptr);
            LayerRaster under, ink;
            xtest::fillPattern(under, 0, 0, kW, kH, 7);
            ink.resize(0, 0, kW, kH);
            std::fill(ink.pixels.begin(), ink.pixels.end(), uint8_t(255));
            ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Under", 0, 1.0f, true), under, false));
            LayerNodeRef made = tree.createPaintLayer(nullptr, info("Ink", 0, 1.0f, true), ink, false);
            LayerGroupItem* item =
                made ? LayerGroupItem::getLayerGroupItem(static_cast<epKernel::Instance*>(made)) : nullptr;
            ASSERT_NE(item, nullptr);
            item->setOpacity(opacity);
            p.end(t);
            LayerRaster before;
            ASSERT_TRUE(tree.composite(before));
            const std::string path = dir.file((std::string("opacity.") + ext).c_str());
            int err = -1;
            ASSERT_TRUE(runFilter(Ctx::eSaveAs, path, p.doc.get(), err));
            ASSERT_EQ(err, 0);
            kr::Reference<Ctx> c = openAsTheHostDoes(path);
            ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
            DocumentLayerTree opened(c->getDocument(), nullptr);
            const std::vector<LayerTreeSource::Child> kids = opened.children(nullptr);
            ASSERT_FALSE(kids.empty());
            EXPECT_EQ(dmtest::utf8(kids[0].info.name), "Ink");
            EXPECT_EQ(documentRoadDrawnByte(kids[0].info.opacity), documentRoadDrawnByte(opacity));
            LayerRaster after;
            ASSERT_TRUE(opened.composite(after));
            EXPECT_TRUE(after.pixels == before.pixels);
        }
    }
    std::filesystem::remove(user);
}

namespace {

// A page of w x h for the blend cases: Layer 1 a blue band across, above
// it Layer 2 a red-orange band down (its right column at half alpha), in
// the case's mode and opacity on its own, or held by a folder of that mode
// and opacity, or, with its luminance mask, in such a folder; the paper
// white, shown or hidden.
enum class BlendShape { eLayer, eFolder, eMaskedInFolder };
struct BlendCase {
    const char* name;
    BlendShape shape;
    int32_t mode;
    double opacity;
    bool paper;
    // Levels a reader may differ by where the bands cross: psd-tools' hue
    // and saturation are not the page's formulas, and colour dodge is
    // steep enough for a reader's rounding to show.
    int tolerance = 2;
};
constexpr int32_t kBlendW = 16, kBlendH = 12;

void buildBlendPage(dmtest::PageDoc& p, const BlendCase& k)
{
    epKernel::Transaction* t = p.start("blend");
    ASSERT_TRUE(illustrationSetSize(p.doc.get(), kBlendW, kBlendH));
    p.root->createDefaultLayers(true, false);
    DocumentLayerTree tree(p.doc.get(), nullptr);
    for (LayerNodeRef n : topItems(tree))
        p.root->deleteItem(static_cast<epKernel::Instance*>(n), true, true);
    auto* paper = BackgroundLayer::getBackgroundLayer(illustrationBackgroundInstance(p.doc.get()));
    ASSERT_NE(paper, nullptr);
    paper->setBackgroundColor(0xFFFFFFFFu);
    paper->setVisibility(k.paper);
    LayerRaster across, down, mask;
    across.resize(0, 4, kBlendW, 4);
    for (size_t i = 0; i < across.pixels.size(); i += 4)
        across.pixels[i] = 40, across.pixels[i + 1] = 60, across.pixels[i + 2] = 200, across.pixels[i + 3] = 255;
    down.resize(5, 0, 6, kBlendH);
    for (int32_t y = 0; y < kBlendH; ++y)
        for (int32_t x = 5; x < 11; ++x) {
            uint8_t* q = down.row(y) + size_t(x - 5) * 4;
            const bool edge = x == 10;
            q[0] = edge ? 112 : 224, q[1] = edge ? 48 : 96, q[2] = edge ? 24 : 48, q[3] = edge ? 128 : 255;
        }
    // Black at rising alpha over the lower part of the band.
    mask.resize(3, 0, 10, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 10; ++x)
            mask.row(y)[size_t(x) * 4 + 3] = uint8_t(40 * y + 10 * x);
    ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Layer 1", 0, 1.0, true), across, false));
    if (k.shape == BlendShape::eLayer) {
        ASSERT_TRUE(tree.createPaintLayer(nullptr, info("Layer 2", k.mode, k.opacity, true), down, false));
    } else {
        LayerNodeRef folder = tree.createFolder(nullptr, info("Folder 1", k.mode, k.opacity, true));
        ASSERT_TRUE(folder);
        if (k.shape == BlendShape::eMaskedInFolder) {
            folder = tree.createFolder(folder, info("Layer 2 masked", 0, 1.0, true));
            ASSERT_TRUE(folder);
        }
        ASSERT_TRUE(tree.createPaintLayer(folder, info("Layer 2", 0, 1.0, true), down, false));
        if (k.shape == BlendShape::eMaskedInFolder) {
            ASSERT_TRUE(tree.createPaintLayer(folder, info("Layer 2 mask", 14, 1.0, true), mask, false));
        }
    }
    p.end(t);
}

// psd-tools' composite of each document's layer records (psd_composite.py),
// straight colour, rows from the top; empty strings when it failed.
std::vector<std::string> psdToolsComposites(const std::vector<std::string>& paths)
{
    std::string cmd = "/usr/bin/python3 '" + xtest::dataFile("psd_composite.py") + "'";
    for (const std::string& p : paths)
        cmd += " '" + p + "'";
    int status = 0;
    const std::string out = xtest::run(cmd + " 2>&1", status);
    std::vector<std::string> pictures;
    std::istringstream in(out);
    std::string line;
    while (status == 0 && std::getline(in, line)) {
        std::string bytes;
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            bytes += char(std::stoi(line.substr(i, 2), nullptr, 16));
        pictures.push_back(bytes);
    }
    EXPECT_EQ(pictures.size(), paths.size()) << out;
    pictures.resize(paths.size());
    return pictures;
}

// Pixels where a reader's picture (straight colour, rows from the top)
// and the page's composite differ by more than `tolerance` levels,
// compared premultiplied; the largest difference in `worst`.
int pixelsOffThePage(const std::string& read, const LayerRaster& page, int32_t w, int32_t h, int tolerance,
                     int& worst)
{
    worst = 0;
    if (read.size() != size_t(w) * size_t(h) * 4)
        return w * h;
    int off = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(read.data()) + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const uint8_t* q = page.at(x, h - 1 - y);
            int d = std::abs(int(r[3]) - int(q[3]));
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs((int(r[k]) * int(r[3]) + 127) / 255 - int(q[k])));
            worst = std::max(worst, d);
            off += d > tolerance;
        }
    return off;
}

// Every mode and structure of the blend cases; `tolerance` as psd-tools
// differs from the page where the bands cross.
std::vector<BlendCase> blendCases()
{
    std::vector<BlendCase> cases;
    static const char* const modeNames[] = {"normal",       "",        "multiply",   "darken",     "colour burn",
                                            "lighten",      "screen",  "colour dodge", "overlay",  "soft light",
                                            "hard light",   "hue",     "saturation", "colour"};
    for (int32_t mode = 0; mode <= 13; ++mode)
        if (mode != 1)
            cases.push_back(
                {modeNames[mode], BlendShape::eLayer, mode, 1.0, true, mode == 11 ? 12 : mode == 12 ? 5 : 2});
    cases.push_back({"screen at 60%", BlendShape::eLayer, 6, 0.6, true});
    cases.push_back({"screen, paper hidden", BlendShape::eLayer, 6, 1.0, false});
    cases.push_back({"overlay, paper hidden", BlendShape::eLayer, 8, 1.0, false});
    cases.push_back({"screen folder at 70%", BlendShape::eFolder, 6, 0.7, true});
    cases.push_back({"multiply folder", BlendShape::eFolder, 2, 1.0, true});
    cases.push_back({"hard light folder at 70%, paper hidden", BlendShape::eFolder, 10, 0.7, false});
    cases.push_back({"screen folder, masked layer", BlendShape::eMaskedInFolder, 6, 1.0, true});
    cases.push_back({"colour dodge folder at 70%, masked layer", BlendShape::eMaskedInFolder, 7, 0.7, true, 5});
    cases.push_back({"screen folder, masked layer, paper hidden", BlendShape::eMaskedInFolder, 6, 1.0, false});
    return cases;
}

// The cases' pages saved as layered Photoshop files: their paths, the
// pages' composites and trees as `describe` shows them.
struct BlendFiles {
    std::vector<std::string> paths, trees;
    std::vector<LayerRaster> pages;
};

void writeBlendFiles(const std::vector<BlendCase>& cases, const xtest::TempDir& dir, BlendFiles& out)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        dmtest::PageDoc p;
        buildBlendPage(p, cases[i]);
        DocumentLayerTree tree(p.doc.get(), nullptr);
        out.pages.emplace_back();
        ASSERT_TRUE(tree.composite(out.pages.back()));
        out.trees.push_back(describe(tree, nullptr, {}, false));
        out.paths.push_back(dir.file(("blend" + std::to_string(i) + ".psd").c_str()));
        int err = -1;
        ASSERT_TRUE(runFilter(Ctx::eSaveAs, out.paths.back(), p.doc.get(), err));
        ASSERT_EQ(err, 0);
    }
}

// GIMP's flattening of each document (its visible layers merged over
// nothing, as GIMP opens the file), straight colour, rows from the top;
// empty strings when it failed.
std::vector<std::string> gimpFlattened(const std::vector<std::string>& paths, const xtest::TempDir& dir)
{
    const std::string dump = dir.file("gimp.txt");
    std::ostringstream s;
    s << "(define (kr-flat in port)\n"
      << "  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in)))\n"
      << "         (layer (car (gimp-image-merge-visible-layers image CLIP-TO-IMAGE)))\n"
      << "         (w (car (gimp-image-width image))) (h (car (gimp-image-height image)))\n"
      << "         (o (gimp-drawable-offsets layer))\n"
      << "         (lw (car (gimp-drawable-width layer))) (lh (car (gimp-drawable-height layer))))\n"
      << "    (let yl ((y 0)) (when (< y h)\n"
      << "      (let xl ((x 0)) (when (< x w)\n"
      << "        (let* ((lx (- x (car o))) (ly (- y (cadr o)))\n"
      << "               (p (if (and (>= lx 0) (>= ly 0) (< lx lw) (< ly lh))\n"
      << "                      (cadr (gimp-drawable-get-pixel layer lx ly)) (vector 0 0 0 0))))\n"
      << "          (let cl ((c 0)) (when (< c 4)\n"
      << "            (display (if (< c (vector-length p)) (vector-ref p c) 255) port) (display \" \" port)\n"
      << "            (cl (+ c 1)))))\n"
      << "        (xl (+ x 1))))\n"
      << "      (yl (+ y 1))))\n"
      << "    (newline port)\n"
      << "    (gimp-image-delete image)))\n"
      << "(let ((port (open-output-file \"" << dump << "\")))\n";
    for (const std::string& p : paths)
        s << "  (kr-flat \"" << p << "\" port)\n";
    s << "  (close-output-port port))\n(gimp-quit 0)\n";
    const std::string script = dir.file("flat.scm");
    std::ofstream(script) << s.str();
    const std::string cmd = "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() + "' XDG_CONFIG_HOME='" +
                            dir.path.string() + "/cfg' timeout 300 gimp -i -d -f -b - < '" + script + "' > '" +
                            dir.file("gimp.log") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << xtest::fileBytes(dir.file("gimp.log"));
    std::vector<std::string> pictures;
    std::istringstream in(xtest::fileBytes(dump));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream values(line);
        std::string bytes;
        int v = 0;
        while (values >> v)
            bytes += char(v);
        pictures.push_back(bytes);
    }
    EXPECT_EQ(pictures.size(), paths.size()) << xtest::fileBytes(dir.file("gimp.log"));
    pictures.resize(paths.size());
    return pictures;
}

}  // namespace

// A layer or folder in a blend mode blends in other readers as on the
// page: the page blends its layers among themselves and lays the result
// on its paper, so the file's records must draw so in psd-tools too, the
// paper shown or hidden, folders at any opacity, masked layers inside
// them. (With the layers straight over the paper record, Screen turned
// the band over the paper white, and every mode but the darkening ones
// drew otherwise there.)
TEST(DocumentRoad, BlendedLayersDrawInPsdToolsAsOnThePage)
{
    if (!xtest::havePsdTools())
        GTEST_SKIP() << "psd-tools is missing";
    const std::vector<BlendCase> cases = blendCases();
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    const std::vector<std::string> read = psdToolsComposites(files.paths);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        int worst = 0;
        EXPECT_EQ(pixelsOffThePage(read[i], files.pages[i], kBlendW, kBlendH, cases[i].tolerance, worst), 0)
            << "by up to " << worst;
    }
}

// GIMP flattens the same files as the page draws them, in the modes whose
// formulas it shares with the page (its burn, dodge, soft light and the
// modes of hue differ where the bands cross, whatever the file).
TEST(DocumentRoad, BlendedLayersFlattenInGimpAsOnThePage)
{
    if (access("/usr/bin/gimp", X_OK) != 0)
        GTEST_SKIP() << "gimp is not installed";
    std::vector<BlendCase> cases;
    for (const BlendCase& k : blendCases())
        if (k.mode != 4 && k.mode != 7 && k.mode != 9 && k.mode < 11)
            cases.push_back(k);
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    const std::vector<std::string> read = gimpFlattened(files.paths, dir);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        int worst = 0;
        EXPECT_EQ(pixelsOffThePage(read[i], files.pages[i], kBlendW, kBlendH, 3, worst), 0) << "by up to " << worst;
    }
}

// The same files opened here give back the page they came from: the same
// tree, with no folder more for the group that holds the layers over the
// paper, and the same picture.
TEST(DocumentRoad, BlendedLayersOpenAsThePageTheyCameFrom)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::vector<BlendCase> cases = blendCases();
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        kr::Reference<Ctx> c = openAsTheHostDoes(files.paths[i]);
        ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
        DocumentLayerTree opened(c->getDocument(), nullptr);
        EXPECT_EQ(describe(opened, nullptr, {}, false), files.trees[i]);
        EXPECT_EQ(paperShown(c->getDocument()), cases[i].paper);
        LayerRaster again;
        ASSERT_TRUE(opened.composite(again));
        EXPECT_TRUE(again.pixels == files.pages[i].pixels);
    }
    std::filesystem::remove(user);
}

namespace {

// The blend cases the trips through other programs take: a layer in a
// mode over the paper, shown or hidden, a folder in a mode, a masked layer.
std::vector<BlendCase> tripCases()
{
    std::vector<BlendCase> cases;
    for (const BlendCase& k : blendCases())
        for (const char* name : {"screen", "screen, paper hidden", "screen folder at 70%", "screen folder, masked layer"})
            if (std::string(k.name) == name)
                cases.push_back(k);
    return cases;
}

// Each file opened in GIMP and saved by it, nothing changed, as the
// outputs; false when GIMP failed.
bool gimpResaved(const std::vector<std::string>& in, const std::vector<std::string>& out, const xtest::TempDir& dir)
{
    std::ostringstream s;
    s << "(define (kr-trip in out)\n"
      << "  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in)))\n"
      << "         (layers (cadr (gimp-image-get-layers image))))\n"
      << "    (file-psd-save RUN-NONINTERACTIVE image (vector-ref layers 0) out out 1 0)\n"
      << "    (gimp-image-delete image)))\n";
    for (size_t i = 0; i < in.size(); ++i)
        s << "(kr-trip \"" << in[i] << "\" \"" << out[i] << "\")\n";
    s << "(gimp-quit 0)\n";
    const std::string script = dir.file("trip.scm");
    std::ofstream(script) << s.str();
    const std::string cmd = "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() + "' XDG_CONFIG_HOME='" +
                            dir.path.string() + "/cfg' timeout 300 gimp -i -d -f -b - < '" + script + "' > '" +
                            dir.file("gimp.log") + "' 2>&1";
    const bool ran = std::system(cmd.c_str()) == 0;
    EXPECT_TRUE(ran) << xtest::fileBytes(dir.file("gimp.log"));
    for (const std::string& o : out)
        EXPECT_TRUE(std::filesystem::exists(o)) << o << ": " << xtest::fileBytes(dir.file("gimp.log"));
    return ran;
}

// What a file opens as: the tree as `describe` shows it, whether the paper
// shows, the page's picture, and the records of its export (names, from
// the bottom), which a folder more would lengthen.
struct OpenedPage {
    std::string tree;
    bool paper = false;
    LayerRaster picture;
    size_t exportedRecords = 0;
};

void openAsAPage(const std::string& path, const std::string& exportTo, OpenedPage& out)
{
    kr::Reference<Ctx> c = openAsTheHostDoes(path);
    ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    DocumentLayerTree opened(c->getDocument(), nullptr);
    out.tree = describe(opened, nullptr, {}, false);
    out.paper = paperShown(c->getDocument());
    ASSERT_TRUE(opened.composite(out.picture));
    if (exportTo.empty())
        return;
    int err = -1;
    ASSERT_TRUE(runFilter(Ctx::eSaveAs, exportTo, c->getDocument(), err));
    ASSERT_EQ(err, 0);
    lp::PSDFile* f = lp::openPSDFile(exportTo.c_str(), false);
    const lp::PSDDocumentMeta* meta = f ? lp::getDocumentMeta(f) : nullptr;
    out.exportedRecords = meta ? meta->layerCount : 0;
    lp::closePSDFile(f);
}

void expectThePage(const OpenedPage& got, const BlendFiles& files, size_t i, const BlendCase& k)
{
    EXPECT_EQ(got.tree, files.trees[i]);
    EXPECT_EQ(got.paper, k.paper);
    EXPECT_TRUE(got.picture.pixels == files.pages[i].pixels);
}

}  // namespace

// The ag-psd module's folder, empty when it or node is missing.
std::string agPsdModule()
{
    const char* dir = std::getenv("KR_AG_PSD_DIR");
    const char* home = std::getenv("HOME");
    const std::string module =
        (dir && *dir ? std::string(dir) : std::string(home ? home : "") + "/.cache/kr-ag-psd") + "/node_modules/ag-psd";
    return ::access("/usr/bin/node", X_OK) == 0 && ::access((module + "/package.json").c_str(), R_OK) == 0
               ? module
               : std::string();
}

// The page's paper and the group around its layers come back from a file
// another program saved as from the program's own: with or without the
// trailing space the writer ends their names with, with or without a
// Unicode name, whatever else the program re-saves of their records (the
// dividers' details, layer ids, the records it drops). Before, any of
// these opened the group as a folder and the paper as a paint layer.
TEST(DocumentRoad, FilesOtherProgramsSaveBackOpenAsThePageTheyCameFrom)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    if (!xtest::havePsdTools())
        GTEST_SKIP() << "psd-tools is missing";
    const std::vector<BlendCase> cases = tripCases();
    ASSERT_EQ(cases.size(), 4u);
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    const std::string ag = agPsdModule();
    for (const char* variant : {"resave", "trimmed", "unicode", "trimmed-unicode", "mixed", "details", "ag-psd"})
        for (size_t i = 0; i < cases.size(); ++i) {
            const bool byAgPsd = std::string(variant) == "ag-psd";
            // A hidden paper goes out as no record: the layers are the file's.
            if ((!cases[i].paper && !byAgPsd) || (byAgPsd && ag.empty()))
                continue;
            SCOPED_TRACE(std::string(variant) + ", " + cases[i].name);
            const std::string remade = dir.file((std::string(variant) + std::to_string(i) + ".psd").c_str());
            int status = 0;
            const std::string said =
                byAgPsd ? xtest::run("/usr/bin/node '" + xtest::dataFile("ag_psd_resave.js") + "' '" + ag + "' '" +
                                         files.paths[i] + "' '" + remade + "' 2>&1",
                                     status)
                        : xtest::run("/usr/bin/python3 '" + xtest::dataFile("psd_own_records.py") + "' '" +
                                         files.paths[i] + "' '" + remade + "' " + variant + " 2>&1",
                                     status);
            ASSERT_EQ(status, 0) << said;
            OpenedPage got;
            ASSERT_NO_FATAL_FAILURE(openAsAPage(remade, "", got));
            expectThePage(got, files, i, cases[i]);
        }
    std::filesystem::remove(user);
    if (ag.empty())
        GTEST_SKIP() << "ag-psd is not installed (LibPSD/tests/install_ag_psd.sh): its save left out";
}

// Through GIMP (opened and saved, nothing changed), opened here and
// exported again, and once more through GIMP: each time the page as it
// was, and the export no longer than the first.
TEST(DocumentRoad, PagesComeBackWholeTripAfterTripThroughGimp)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    if (access("/usr/bin/gimp", X_OK) != 0)
        GTEST_SKIP() << "gimp is not installed";
    const std::vector<BlendCase> cases = tripCases();
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    std::vector<size_t> firstRecords;
    for (const std::string& p : files.paths) {
        lp::PSDFile* f = lp::openPSDFile(p.c_str(), false);
        const lp::PSDDocumentMeta* meta = f ? lp::getDocumentMeta(f) : nullptr;
        firstRecords.push_back(meta ? meta->layerCount : 0);
        lp::closePSDFile(f);
    }
    std::vector<std::string> from = files.paths;
    for (int trip = 1; trip <= 2; ++trip) {
        std::vector<std::string> saved, again;
        for (size_t i = 0; i < cases.size(); ++i) {
            saved.push_back(dir.file(("gimp" + std::to_string(trip) + "-" + std::to_string(i) + ".psd").c_str()));
            again.push_back(dir.file(("again" + std::to_string(trip) + "-" + std::to_string(i) + ".psd").c_str()));
        }
        ASSERT_TRUE(gimpResaved(from, saved, dir));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE("trip " + std::to_string(trip) + ", " + cases[i].name);
            OpenedPage got;
            ASSERT_NO_FATAL_FAILURE(openAsAPage(saved[i], again[i], got));
            expectThePage(got, files, i, cases[i]);
            EXPECT_EQ(got.exportedRecords, firstRecords[i]);
        }
        from = again;
    }
    std::filesystem::remove(user);
}

// The case as found: a bottom record bearing the paper's name and over it
// one orange layer "B" in Screen at 60 %, no group around them. psd-tools
// and GIMP blend B over the record: (153, 181, 223) in B's band. The page
// draws the same, the record a layer under B; before, the record became
// the paper and B went on it as over nothing, drawn Normal (149, 122, 117).
TEST(DocumentRoad, APaperRecordWithoutThePageGroupOverItOpensAsALayerAsOtherReadersDrawIt)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    kr::Reference<Ctx> c = openAsTheHostDoes(xtest::dataFile("paper_record_without_its_page_group.psd"));
    ASSERT_EQ(c->getErrNo(), 0) << c->getErrDescription().asUTF8();
    DocumentLayerTree opened(c->getDocument(), nullptr);
    const std::vector<LayerTreeSource::Child> items = opened.children(nullptr);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(dmtest::utf8(items[0].info.name), "B");
    EXPECT_EQ(items[0].info.blendMode, 6);   // screen
    EXPECT_EQ(int(items[0].info.opacity * 255.0 + 0.5), 153);
    EXPECT_EQ(dmtest::utf8(items[1].info.name), "Background (Quillcraft Vereroru)");
    EXPECT_EQ(items[1].info.blendMode, 0);
    EXPECT_FALSE(paperShown(c->getDocument()));
    LayerRaster page;
    ASSERT_TRUE(opened.composite(page));
    ASSERT_EQ(page.width, 64);
    ASSERT_EQ(page.height, 48);
    // Row 10 from the top, column 32: inside B's band (columns 20 to 43).
    // Within the 2 levels the page's screen and the readers' part by where
    // bands cross (the blend cases below): the page draws (151, 181, 223).
    const uint8_t* p = page.at(32, 48 - 1 - 10);
    const int want[4] = {153, 181, 223, 255};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(int(p[k]), want[k], 2) << "channel " << k;
    // Beside the band the record shows as it is.
    const uint8_t* q = page.at(10, 48 - 1 - 32);
    EXPECT_EQ(int(q[0]), 40);
    EXPECT_EQ(int(q[1]), 160);
    EXPECT_EQ(int(q[2]), 220);
    std::filesystem::remove(user);
}

// The class: the program's own files of every blend case, the group around
// the page's layers taken away with psd-tools (as a person ungroups it in
// another program), open as psd-tools draws them. The layers now lie
// straight on the paper's record, which opens as a layer; with the group
// the same files open as the page they came from (the tests above).
TEST(DocumentRoad, OwnFilesWithoutThePageGroupOpenAsPsdToolsDrawsThem)
{
    ASSERT_FALSE(g_userFolder.path.empty());
    if (!xtest::havePsdTools())
        GTEST_SKIP() << "psd-tools is missing";
    std::vector<BlendCase> cases;
    for (const BlendCase& k : blendCases())
        if (k.paper)   // a hidden paper goes out as no record, so with no group
            cases.push_back(k);
    xtest::TempDir dir;
    BlendFiles files;
    ASSERT_NO_FATAL_FAILURE(writeBlendFiles(cases, dir, files));
    std::vector<std::string> ungrouped;
    for (size_t i = 0; i < cases.size(); ++i) {
        ungrouped.push_back(dir.file(("ungrouped" + std::to_string(i) + ".psd").c_str()));
        int status = 0;
        const std::string said = xtest::run("/usr/bin/python3 '" + xtest::dataFile("psd_own_records.py") + "' '" +
                                                files.paths[i] + "' '" + ungrouped.back() + "' ungrouped 2>&1",
                                            status);
        ASSERT_EQ(status, 0) << said;
    }
    const std::vector<std::string> read = psdToolsComposites(ungrouped);
    const std::string user = writeUserDefaultDocument();
    ASSERT_FALSE(user.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        OpenedPage got;
        ASSERT_NO_FATAL_FAILURE(openAsAPage(ungrouped[i], "", got));
        EXPECT_FALSE(got.paper);
        int worst = 0;
        EXPECT_EQ(pixelsOffThePage(read[i], got.picture, kBlendW, kBlendH, cases[i].tolerance, worst), 0)
            << "by up to " << worst;
    }
    std::filesystem::remove(user);
}
