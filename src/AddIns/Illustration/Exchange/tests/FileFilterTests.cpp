// The picture and pen file filters as the registry and the host drive them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "AddIns/Illustration/Exchange/ImageFileFilter.h"
#include "AddIns/Illustration/Exchange/ImageFileFilterUtil.h"
#include "AddIns/Illustration/Exchange/VandrelFileFilter.h"
#include "ExchangeTestSupport.h"

using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;

namespace {

// Makes the object that one execute call works on. The filter reports through it, so the tests
// read the error number, the description and the document from the same context afterwards, and
// take a new one for each call.
kr::Reference<Ctx> context(Ctx::EExecuteFlag flag, const std::string& path)
{
    return Ctx::create(flag, krOS::Filename(path.c_str()), nullptr);
}

// Refuses the options and counts how often it was asked, so a test can tell a save that was
// declined from one that never consulted the callback.
class Declining : public epKernel::IFileFilterCallback {
public:
    bool showOptions(epKernel::FileFilterExecuteContext*) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

}  // namespace

// Checks the items by position, so the order of the table is part of what is tested. The items
// with modes 5 and 2 share no bit (5 & 2 is 0), which keeps the plain PSD item apart from the
// layered and merged ones of the same extension.
TEST(ImageFileFilter, TwelveItemsAsTabled)
{
    kr::Reference<ImageFileFilter> f(new ImageFileFilter());
    EXPECT_EQ(f->getFilterName(), krString::CString("epImageFile"));
    ASSERT_EQ(f->getNumItems(), 12);
    const struct {
        const char* label;
        const char* name;
        const char* extensions;
        int32_t modes;
    } want[12] = {{"Adobe Photoshop PSD File", "", "psd", 5},
                  {"Adobe Photoshop PSD File - Layered", "epPSDFileItemLayered", "psd", 2},
                  {"Adobe Photoshop PSD File - Merged", "epPSDFileItemMerged", "psd", 2},
                  {"TIFF", "", "tif tiff", 5},
                  {"Quillcraft TIFF", "", "tif tiff", 2},
                  {"PNG", "", "png", 7},
                  {"BMP", "", "bmp", 7},
                  {"JPEG", "", "jpg jpe jpeg", 7},
                  {"Pixar", "", "pxr", 5},
                  {"Graphics Interchange Format", "", "gif", 5},
                  {"Portable Bit Map", "", "pbm pgm ppm pnm", 7},
                  {"Targa", "", "tga vda icb vst", 7}};
    for (int i = 0; i < 12; ++i) {
        const epKernel::FileFilterItem* item = f->getItem(i);
        SCOPED_TRACE(want[i].label);
        EXPECT_STREQ(item->getLabel().asUTF8(), want[i].label);
        EXPECT_EQ(item->getName(), krString::CString(want[i].name));
        EXPECT_EQ(item->getModeBits(), want[i].modes);
        // The extensions are one string split at blanks; each must be accepted, and one that
        // belongs to none of the items must be refused.
        std::istringstream in(want[i].extensions);
        std::string e;
        while (in >> e)
            EXPECT_TRUE(item->fileExtensionSupported(krString::CString(e.c_str()))) << e;
        EXPECT_FALSE(item->fileExtensionSupported(krString::CString("ils")));
    }
    // The merged state follows the active item: off at first, on after item 2 is chosen, off again
    // after item 1.
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->isMergedPSDItemActive());
    // The file dialog names the chosen type by its filter string.
    krString::CString list;
    f->setActiveItem(f->getItem(2)->getFilterString(list));
    EXPECT_TRUE(f->isMergedPSDItemActive());
    f->setActiveItem(f->getItem(1)->getFilterString(list));
    EXPECT_FALSE(f->isMergedPSDItemActive());
}

// One filter object goes through all the cases in turn. The order matters at the end: the
// declining callback stays on the filter once added, so the save that has to fail comes before it.
TEST(ImageFileFilter, OpenImportSaveAndOtherFlags)
{
    xtest::TempDir dir;
    kr::Reference<ImageFileFilter> f(new ImageFileFilter());
    kr::Reference<Ctx> c = context(Ctx::eOpen, dir.file("missing.png"));
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 2);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "This Image file does not exist!");
    EXPECT_TRUE(c->getDocument() == nullptr);

    // Without a default document to start from, opening a picture stops
    // before any document is made.
    const std::string existing = dir.file("there.png");
    std::ofstream(existing) << "x";
    krString::IString copy;
    // Whether a default document can be had depends on the machine, so the error is checked only
    // where it cannot. Where the call succeeds it has left a copy behind, which the other branch
    // removes.
    if (!useDefaultCanvasSketchFile(copy)) {
        c = context(Ctx::eOpen, existing);
        EXPECT_FALSE(f->execute(c.get()));
        EXPECT_EQ(c->getErrNo(), 2);
        EXPECT_STREQ(c->getErrDescription().asUTF8(), "Operate CanvasOnlySketchDefault.ils failed!");
        EXPECT_TRUE(c->getDocument() == nullptr);
    } else {
        std::remove(copy.asUTF8());
    }

    // A picture that cannot be brought in is error 1 with its reader's reason.
    const std::string png = dir.file("broken.png");
    std::ofstream(png) << "not a picture";
    c = context(Ctx::eImport, png);
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "the file is not a PNG picture: it does not begin as one");

    // Export is not this filter's: nothing changes.
    c = context(Ctx::eExport, png);
    EXPECT_TRUE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 0);

    // A save that writes nothing reports it and leaves the file as it was.
    const std::string psd = dir.file("old.PSD");
    std::ofstream(psd) << "old";
    // The old contents are compared afterwards because a writer that opened the target before
    // failing would have emptied it.
    c = context(Ctx::eSaveAs, psd);
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "The image could not be saved!");
    EXPECT_EQ(xtest::fileBytes(psd), "old");

    // A declining show-options callback: nothing written, no error.
    kr::Reference<Declining> no(new Declining());
    f->addCallback(no.get());
    // The same target as in the failed save, but now execute returns true: a refusal by the user
    // counts as handled, not as an error.
    c = context(Ctx::eSave, psd);
    EXPECT_TRUE(f->execute(c.get()));
    EXPECT_EQ(no->asked, 1);
    EXPECT_EQ(xtest::fileBytes(psd), "old");
}

// The names are judged by extension alone, in either case; none of these files exists. The last
// two rows guard against matching a bare name without a dot and an extension that belongs to a
// directory.
TEST(ImageFileFilter, FormatTestsByName)
{
    using namespace epImageFileFilterUtil;
    const struct {
        const char* path;
        bool psd, tiff, alpha;
    } cases[] = {{"/a/b.PSD", true, false, false}, {"/a/b.psd", true, false, false},
                 {"/a/b.Tif", false, true, true},  {"/a/b.tiff", false, true, true},
                 {"/a/b.png", false, false, true}, {"/a/b.jpg", false, false, false},
                 {"/a/psd", false, false, false},  {"/a.psd/b", false, false, false}};
    for (const auto& c : cases) {
        const krString::IString p(c.path, krString::UTF8Encoding);
        EXPECT_EQ(isPSDFile(p), c.psd) << c.path;
        EXPECT_EQ(isTiffFile(p), c.tiff) << c.path;
        EXPECT_EQ(isFileFormatHasAlphaChannel(p), c.alpha) << c.path;
        // Layered means PSD or TIFF, which is not the same set as the formats with alpha: PNG has
        // alpha without layers, and PSD is layered but answers no for alpha.
        EXPECT_EQ(isLayeredImageFile(p), c.psd || c.tiff) << c.path;
    }
    // 118.11 per centimetre is 300 per inch; 100 per centimetre 254.
    EXPECT_EQ(resolutionPerInch(118.11, 3), 300);
    // Unit 3 multiplies by 2.54. The 118.11 above gives 299.9994, so the result has to be rounded;
    // cutting it off would give 299.
    EXPECT_EQ(resolutionPerInch(100.0, 3), 254);
    // Unit 2 is already per inch and passes through unchanged, and a zero resolution stays zero.
    EXPECT_EQ(resolutionPerInch(72.0, 2), 72);
    EXPECT_EQ(resolutionPerInch(0.0, 2), 0);
}

// Works on the one registry shared by the whole process, so it registers both filters itself and
// takes them out again at the end.
TEST(ImageFileFilter, RegistryOrder)
{
    epKernel::FileFilterRegistry& r = epKernel::FileFilterRegistry::instance();
    VandrelFileFilter::registerFilter();
    ImageFileFilter::registerFilter();
    const int pen = r.findFilter(krString::CString("epVandrelFile"));
    const int image = r.findFilter(krString::CString("epImageFile"));
    // A filter that is not found has a negative index, so both are checked before they are used to
    // look anything up.
    ASSERT_GE(pen, 0);
    ASSERT_GE(image, 0);
    // The pen filter, with priority 3, has to stand before the picture filter with 4, so the
    // smaller number comes first.
    EXPECT_LT(pen, image);
    EXPECT_EQ(r.getFilterPriority(pen), 3.0);
    EXPECT_EQ(r.getFilterPriority(image), 4.0);
    EXPECT_EQ(r.getFileFilter(1, krString::IString("x.PSD", krString::UTF8Encoding)), r.getFilter(image));
    r.removeFilter(image);
    // Looked up afresh, since removing an entry can shift the positions of others.
    r.removeFilter(r.findFilter(krString::CString("epVandrelFile")));
}

TEST(VandrelFileFilter, ItemVisibilityAndErrors)
{
    // Empty counts as set; the value is read once.
    setenv("EP_SHOW_VANDREL", "", 1);
    kr::Reference<VandrelFileFilter> f(new VandrelFileFilter());
    EXPECT_TRUE(f->isVisible());
    // Taking the variable away shows that the answer is kept, and leaves the environment without
    // it for later tests in this process.
    unsetenv("EP_SHOW_VANDREL");
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(f->getNumItems(), 1);
    EXPECT_STREQ(f->getItem(0)->getLabel().asUTF8(), "Vandrel");
    EXPECT_EQ(f->getItem(0)->getModeBits(), 5);
    EXPECT_TRUE(f->getItem(0)->fileExtensionSupported(krString::CString("wpi")));
    EXPECT_TRUE(f->getItem(0)->fileExtensionSupported(krString::CString("wac")));
    EXPECT_TRUE(f->getItem(0)->fileExtensionSupported(krString::CString("inkml")));

    xtest::TempDir dir;
    // Opening a missing file is error 2, while a file that exists but yields nothing is error 1,
    // so a caller can tell the two apart.
    kr::Reference<Ctx> c = context(Ctx::eOpen, dir.file("none.wpi"));
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 2);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "This Vandrel file does not exist!");

    const std::string notPen = dir.file("x.wpi");
    std::ofstream(notPen) << "neither form";
    c = context(Ctx::eImport, notPen);
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "No stroke could be read from this pen file.");
    // A pen file cut short says so instead: a descriptor and a coordinate
    // packet without its last two bytes.
    const std::string cutPen = dir.file("cut.wpi");
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // Binary mode writes them unchanged.
    std::ofstream(cutPen, std::ios::binary) << std::string("\x01\x06\x10\x02\x20\x30\x61\x06\x00\x10", 10);
    c = context(Ctx::eImport, cutPen);
    EXPECT_FALSE(f->execute(c.get()));
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_STREQ(c->getErrDescription().asUTF8(), "The file ends early: it is cut short.");

    // Saving and exporting are not the pen filter's work: it answers true and sets no error, even
    // with a file it could not read.
    for (Ctx::EExecuteFlag flag : {Ctx::eSave, Ctx::eSaveAs, Ctx::eExport}) {
        c = context(flag, notPen);
        EXPECT_TRUE(f->execute(c.get()));
        EXPECT_EQ(c->getErrNo(), 0);
    }
}
