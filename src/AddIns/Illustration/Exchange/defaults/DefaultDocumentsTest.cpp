// The default documents of the build, read by the kernel as the program
// starts it, with the illustration add-in: each opens natively as a page
// whose active layer is a paint layer, reaches the user through its copy
// call, and the canvas one carries an opened picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/ImageFileFilter.h"
#include "Base/OS/AppMain.h"
#include "Base/Utility/Intern.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epIllustration;
using Ctx = epKernel::FileFilterExecuteContext;

namespace {

// The per-user folder main creates for this run and removes after the tests.
std::string g_folder;

// Reads in binary mode so that comparisons see the stored bytes; a file that can't be opened gives
// an empty string.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the kernel keeps the user's file of this name; main points the configuration folder
// elsewhere before the kernel starts.
std::string userCopyOf(const char* name)
{
    return krHost::hostNarrow(epSupport::ApplicationFiles::getUserFile(krHost::hostWide(name)));
}

// What a document opened from a default must hold: imports place their
// content relative to the active layer.
void expectPageWithActivePaintLayer(epKernel::Document* document)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The null checks come
    // in the order of the pointers used below them.
    Illustration* opened = Illustration::getAsIllustration(document);
    ASSERT_NE(opened, nullptr);
    RootLayerGroup* root = opened->getRootLayerGroup();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getBackgroundInstance(), nullptr);
    ASSERT_NE(root->getActiveLayer(), nullptr);
    // The background alone is not enough: the active layer must be a different one, and a paint
    // layer.
    EXPECT_NE(root->getActiveLayer(), root->getBackgroundInstance());
    EXPECT_NE(PaintLayer::getPaintLayer(root->getActiveLayer()), nullptr);
    EXPECT_GT(opened->getWidth(), 0);
    EXPECT_GT(opened->getHeight(), 0);
}

// Pairs each default's file name with the call that copies it for the user; the first two tests
// run over these rows, so a new default is covered by adding one.
const struct DefaultRow {
    const char* name;
    bool (*use)(krString::IString&);
} kDefaults[] = {{"CanvasOnlySketchDefault.ils", useDefaultCanvasSketchFile},
                 {"dwgSketchDefault.ils", useDefaultDwgSketchFile}};

// The host's part of opening a picture: importing it into the new document.
class HostImport : public epKernel::IFileFilterCallback {
public:
    explicit HostImport(epKernel::FileFilter* f) : filter(f) {}
    bool autoImport(Ctx* context) override
    {
        // The same filter is entered again with the same context, this time as an import. The flag
        // goes back to open afterwards, because the outer execute is still handling an open when
        // this returns. Success is read from the context, not from execute's result.
        context->setFlag(Ctx::eImport);
        filter->execute(context);
        context->setFlag(Ctx::eOpen);
        return context->ok();
    }
    // A plain pointer that holds no reference, so the filter has to outlive the import call.
    epKernel::FileFilter* filter;
};

}  // namespace

TEST(DefaultDocuments, EachLiesBesideTheBaseLibraryAndOpensAsAPageWithAnActivePaintLayer)
{
    const std::string base = krHost::hostNarrow(krOS::AppMain::getInstance().getBaseLocation());
    ASSERT_FALSE(base.empty());
    for (const DefaultRow& row : kDefaults) {
        SCOPED_TRACE(row.name);
        const std::string shipped = base + "/" + row.name;
        // Checked first, so a default missing from the build is reported as such and not as a
        // failure to open.
        ASSERT_TRUE(std::filesystem::is_regular_file(shipped));
        kr::Reference<Ctx> context;
        std::string why;
        ASSERT_TRUE(krHost::hostExecuteFilter(Ctx::eOpen, shipped, nullptr, context, why)) << why;
        expectPageWithActivePaintLayer(context->getDocument());
    }
}

TEST(DefaultDocuments, EachReachesTheUserAsAPrivateCopyThatOpens)
{
    for (const DefaultRow& row : kDefaults) {
        SCOPED_TRACE(row.name);
        const std::string shipped =
            krHost::hostNarrow(krOS::AppMain::getInstance().getBaseLocation()) + "/" + row.name;
        const std::string user = userCopyOf(row.name);
        // Clears what an earlier run or test left, so the copy call has to make the user's file
        // anew. Removing a file that isn't there is no error.
        std::filesystem::remove(user);
        krString::IString copy;
        ASSERT_TRUE(row.use(copy));
        const std::string copied = krHost::hostNarrow(copy);
        // Two files are expected: the user's own default and a separate copy to open. Both must
        // match the shipped bytes, and the copy must not be the user's file itself, or editing it
        // would change the default.
        EXPECT_NE(copied, user);
        EXPECT_EQ(bytesOf(user), bytesOf(shipped));
        EXPECT_EQ(bytesOf(copied), bytesOf(shipped));
        kr::Reference<Ctx> context;
        std::string why;
        ASSERT_TRUE(krHost::hostExecuteFilter(Ctx::eOpen, copied, nullptr, context, why)) << why;
        expectPageWithActivePaintLayer(context->getDocument());
        // Both files go, so the next row or test starts without them.
        std::filesystem::remove(copied);
        std::filesystem::remove(user);
    }
}

TEST(DefaultDocuments, APictureOpensOnTheCanvasDefaultAtItsOwnSize)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/kr-defaults-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string psd = std::string(folder) + "/picture.psd";
    {
        // The picture is made and saved in a scope of its own, so the page and its view are
        // released before the file is opened again.
        kr::Reference<Illustration> page = Illustration::create(2);
        ASSERT_FALSE(page.isNull());
        kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(nullptr);
        epKernel::Transaction* t = epKernel::startTransaction(view.get(), krString::intern_dynamic(u"page"));
        // Width and height differ from each other, so swapped sides would show in the checks at
        // the end. The size is set before the default layers are made.
        page->setSize(37, 21);
        page->getRootLayerGroup()->createDefaultLayers(true, false);
        epKernel::endTransaction(view.get(), t);
        // The view is about to go out of scope and must not remain the active root.
        epKernel::resetActiveOccurrenceRoot(nullptr);
        kr::Reference<Ctx> saved;
        std::string why;
        ASSERT_TRUE(krHost::hostExecuteFilter(Ctx::eSaveAs, psd, page.get(), saved, why)) << why;
    }
    const std::string user = userCopyOf("CanvasOnlySketchDefault.ils");
    std::filesystem::remove(user);
    // The filter is run directly instead of through hostExecuteFilter, so that the test can attach
    // its own HostImport for the import step.
    kr::Reference<ImageFileFilter> filter(new ImageFileFilter());
    kr::Reference<HostImport> host(new HostImport(filter.get()));
    filter->addCallback(host.get());
    kr::Reference<Ctx> c = Ctx::create(Ctx::eOpen, krOS::Filename(krHost::hostWide(psd)), nullptr);
    EXPECT_TRUE(filter->execute(c.get()));
    // Stated before the document is asserted, so a failed open prints the filter's own description
    // first.
    EXPECT_EQ(c->getErrNo(), 0) << krHost::hostNarrow(c->getErrDescription());
    Illustration* opened = Illustration::getAsIllustration(c->getDocument());
    ASSERT_NE(opened, nullptr);
    // The new page must have taken the picture's 37 by 21, not kept the size of the default it
    // started from.
    EXPECT_EQ(opened->getWidth(), 37);
    EXPECT_EQ(opened->getHeight(), 21);
    std::filesystem::remove_all(folder);
    std::filesystem::remove(user);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A per-user folder of the test's own.
    char user[] = "/tmp/kr-defaults-user-XXXXXX";
    if (!mkdtemp(user))
        return 1;
    g_folder = user;
    // Set before the kernel starts, so that user files are looked up in the test's folder and the
    // real settings stay untouched.
    setenv("XDG_CONFIG_HOME", user, 1);
    krHost::HostKernel kernel;
    krHost::HostKernelOptions options;
    options.configPath = KR_DEFAULTS_CONFIG;
    krHost::HostFailure failure;
    // The kernel gets the program name alone, so arguments meant for the test run never reach it.
    char* only[] = {argv[0], nullptr};
    // A started kernel isn't enough: the illustration add-in must be loaded too, as the tests rely
    // on its filters and documents.
    if (!kernel.start(argv[0], 1, only, options, failure) || !getAddIn()) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], failure.step.c_str(), failure.detail.c_str());
        return 1;
    }
    // The result is held while the kernel stops and, after that, the folder it used is removed.
    const int result = RUN_ALL_TESTS();
    kernel.stop();
    std::filesystem::remove_all(g_folder);
    return result;
}
