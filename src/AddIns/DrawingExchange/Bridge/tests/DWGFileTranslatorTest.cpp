// The whole-document roads of the translator: a document saved into a
// drawing and opened from it again, the version of each save item, the
// base drawing of a save-as, cancelled and refused operations, and the
// export table's start-up, shut-down and curve roads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Support/ApplicationFiles.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// With C linkage the symbol names carry no parameter types, so the linker would accept a
// declaration that differs from the definition. These lines must be kept in step with the
// translator by hand.
void epDWGTranslator_startup(epKernel::AddIn*);
void epDWGTranslator_shutdown();
bool epDWGTranslator_importFile(epKernel::FileFilter*, epKernel::FileFilterExecuteContext*);
}

namespace {

using epKernel::FileFilterExecuteContext;

krString::IString s16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// The add-in is created and started on the first call only, and later calls return the same
// pointer. It is not deleted, so it stays valid for every test in the process, though SetUp asks
// for it each time.
epKernel::AddIn* testAddIn()
{
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:DWGRoadTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

// A filter with the drawing items and an options callback.
class TestFilter : public epKernel::FileFilter {
public:
    TestFilter() : epKernel::FileFilter(krString::CString("epDWGFileFilter"))
    {
        // The order of the names is the index that activate() takes: 0 for the 2010 item, 1 for
        // the 2000 item, 2 for the plain one. SaveItemChoosesTheVersion depends on it, so a new
        // item belongs at the end.
        for (const char* name : {"epDWGFileItem2010", "epDWGFileItem2000", "epDWGFileItemPlain"}) {
            kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(s16(name)));
            item->setName(krString::CString(name));
            item->addFileExtension(krString::CString("dxf"));
            item->setModeBits(3);
            addItem(item.get());
        }
    }
    // The tests here call DWGFileTranslator directly with this filter and do not go through
    // execute.
    bool execute(FileFilterExecuteContext*) override { return false; }
    void activate(int index)
    {
        // The filter picks its active item by filter string, so the index is first turned into
        // that item's string.
        krString::CString list;
        setActiveItem(getItem(index)->getFilterString(list));
    }
};

// Stands in for the options dialog: false is the user pressing cancel, true is going on with the
// save.
struct Answer : epKernel::IFileFilterCallback {
    explicit Answer(bool a) : answer(a) {}
    bool showOptions(FileFilterExecuteContext*) override { return answer; }
    bool answer;
};

// A missing file reads as an empty string, so callers that need content must check for it, as the
// round-trip test does.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts the entries in /tmp whose names begin with the translator's prefix; rfind with position 0
// matches at the start only. Other processes may have such folders too, so callers compare two
// counts and do not expect zero. A /tmp that cannot be opened counts as 0.
int countTemporaries()
{
    int n = 0;
    if (DIR* d = opendir("/tmp")) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("EP090407EPDWG-", 0) == 0)
                ++n;
        closedir(d);
    }
    return n;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable names the folder in which the translator is looked for; without it every
        // test of this fixture is skipped. TearDown runs after a skip as well, so stopHostRuntime
        // must cope with a runtime this set-up did not start.
        const char* bridge = std::getenv("KR_DRAWINGBRIDGE_DIR");
        if (!bridge)
            GTEST_SKIP() << "run through CTest to find the translator";
        testAddIn();
        // The folder is scanned before the host runtime is started, so that the add-in files are
        // known by the time they are needed.
        epKernel::AddInFileLocation::getInstance().scanDirectory(s16(bridge), false);
        ASSERT_TRUE(epDWG::startHostRuntime());
        char tmpl[] = "/tmp/roadXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        filter = kr::Reference<TestFilter>(new TestFilter);
    }
    void TearDown() override
    {
        epDWG::stopHostRuntime();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // Makes a document with one default group that is marked dirty and in need of saving.
    kr::Reference<epKernel::Document> newDocument()
    {
        kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
        kr::Reference<epKernel::Group> g = epKernel::Group::create(doc.get(), 0);
        // The document is given only the group's id. The fixture's vector keeps the reference, so
        // the group lives until the test object is destroyed; without it the group would be gone
        // when this function returns and the id would name nothing.
        groups.push_back(g);  // the document does not hold its groups
        doc->setDefaultGroup(g->getId());
        doc->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
        return doc;
    }
    // Runs one save through the translator with the fixture's filter. The context is handed back
    // on failure too, so a test can read its error number and text.
    bool saveDocument(epKernel::Document* doc, const std::string& path, bool saveAs, kr::Reference<FileFilterExecuteContext>* out = nullptr)
    {
        auto ctx = FileFilterExecuteContext::create(saveAs ? FileFilterExecuteContext::eSaveAs : FileFilterExecuteContext::eSave,
                                                    krOS::Filename(s16(path)), doc);
        // The translator is a temporary, made anew for each save. What carries over from one save
        // to the next lives in the filter, its active item, options and callbacks, or in the
        // document.
        bool ok = epDWG::DWGFileTranslator().save(filter.get(), ctx, saveAs);
        if (out)
            *out = ctx;
        return ok;
    }
    std::string dir;
    kr::Reference<TestFilter> filter;
    std::vector<kr::Reference<epKernel::Group>> groups;
};

TEST_F(RoadTest, SavedDocumentComesBackFromTheDrawing)
{
    kr::Reference<epKernel::Document> doc = newDocument();
    filter->activate(0);
    kr::Reference<FileFilterExecuteContext> saved;
    ASSERT_TRUE(saveDocument(doc.get(), file("x.dxf"), true, &saved)) << saved->getErrNo();
    ASSERT_TRUE(saved->ok());
    // The save leaves the document with a native file beside the drawing. Its size is the
    // yardstick for the carried bytes at the end of the test.
    const std::string native = fileText(s16(doc->getNativeFilename().asUTF8()).asUTF8());
    ASSERT_FALSE(native.empty());

    // Counted after the save, so that the comparison below measures only what the open leaves in
    // /tmp.
    const int before = countTemporaries();
    auto ctx = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(s16(file("x.dxf"))), nullptr);
    ASSERT_TRUE(epDWG::DWGFileTranslator().open(filter.get(), ctx)) << ctx->getErrNo();
    ASSERT_NE(ctx->getDocument(), nullptr);
    // The opened document must bear the drawing's path and not that of the native file it was
    // unpacked to.
    EXPECT_EQ(std::string(ctx->getDocument()->getFilename().asUTF8()), file("x.dxf"));
    EXPECT_EQ(countTemporaries(), before);  // the private folder is gone
    epDWG::DWGImporter importer;
    ASSERT_TRUE(importer.import(s16(file("x.dxf")), nullptr));
    EXPECT_EQ(importer.database()->originalFileVersion(), KtDb::kDHL_1024);
    uint32_t n = 0;
    ASSERT_TRUE(importer.getPortfolioDataSize(n));
    // The drawing holds the native file whole: the carried size equals the size of that file on
    // disk.
    EXPECT_EQ(n, native.size());
}

TEST_F(RoadTest, SaveItemChoosesTheVersion)
{
    struct Case {
        int item;
        KtDb::DwgVersion version;
    } cases[] = {{0, KtDb::kDHL_1024}, {1, KtDb::kDHL_1015}, {2, KtDb::kDHL_1024}};
    for (const Case& c : cases) {
        kr::Reference<epKernel::Document> doc = newDocument();
        filter->activate(c.item);
        // The digit at index 1 is replaced by the item number, so item 2 writes v2.dxf and no save
        // meets the file of another. This works for item numbers of one digit.
        char name[] = "v0.dxf";
        name[1] = static_cast<char>('0' + c.item);
        std::string path = file(name);
        ASSERT_TRUE(saveDocument(doc.get(), path, true));
        epDWG::DWGImporter importer;
        ASSERT_TRUE(importer.import(s16(path), nullptr));
        EXPECT_EQ(importer.database()->originalFileVersion(), c.version) << c.item;
    }
    // Without a filter the code is 4, which the saver writes as kDHL_1024, the same version the
    // plain item gets.
    EXPECT_EQ(epDWG::DWGFileTranslator::versionCodeOf(nullptr), 4);
}

TEST_F(RoadTest, SaveAsFromADrawingKeepsItsOtherContent)
{
    // The document came from a drawing with a layer of its own.
    {
        KtDbDatabase db;
        auto* l = new KtDbLayerTableRecord;
        l->name = "FromElsewhere";
        KtDbObjectId id;
        db.addLayer(l, id);
        ASSERT_EQ(db.saveAs(file("base.dxf").c_str()), Ostd::eOk);
    }
    // The document is first saved as a drawing and then renamed to base.dxf. The next save-as
    // takes its base from the document's current filename, so second.dxf receives the layer of
    // base.dxf, although the document was not opened from it.
    kr::Reference<epKernel::Document> doc = newDocument();
    ASSERT_TRUE(saveDocument(doc.get(), file("first.dxf"), true));
    doc->setFilename(s16(file("base.dxf")));
    ASSERT_TRUE(saveDocument(doc.get(), file("second.dxf"), true));
    epDWG::DWGImporter importer;
    ASSERT_TRUE(importer.import(s16(file("second.dxf")), nullptr));
    KtDbObjectId id;
    EXPECT_EQ(importer.database()->getLayer("FromElsewhere", id), Ostd::eOk);
    // From a native document: a new drawing.
    kr::Reference<epKernel::Document> plain = newDocument();
    auto native = FileFilterExecuteContext::create(FileFilterExecuteContext::eSaveAs, krOS::Filename(s16(file("p.ils"))), plain.get());
    // Saving natively first gives the document an .ils file of its own. A native file cannot serve
    // as a base drawing, so third.dxf starts out new and lacks the layer.
    ASSERT_TRUE(epKernel::saveNativeStreamFile(s16(file("p.ils")), native, true));
    ASSERT_TRUE(saveDocument(plain.get(), file("third.dxf"), true));
    epDWG::DWGImporter third;
    ASSERT_TRUE(third.import(s16(file("third.dxf")), nullptr));
    EXPECT_EQ(third.database()->getLayer("FromElsewhere", id), Ostd::eKeyNotFound);
}

TEST_F(RoadTest, CancelledOptionsLeaveTheTargetAlone)
{
    // These three bytes are the evidence: a save that went on after the cancel would replace them.
    std::ofstream(file("keep.dxf")) << "old";
    kr::Reference<Answer> no(new Answer(false));
    filter->addCallback(no.get());
    kr::Reference<epKernel::Document> doc = newDocument();
    kr::Reference<FileFilterExecuteContext> ctx;
    // A cancel counts as success: the save returns true and the context holds no error. A caller
    // cannot tell from the result that nothing was written.
    EXPECT_TRUE(saveDocument(doc.get(), file("keep.dxf"), true, &ctx));
    EXPECT_TRUE(ctx->ok());
    EXPECT_EQ(fileText(file("keep.dxf")), "old");
}

TEST_F(RoadTest, DwgPathsAndUnreadableDrawingsAreRefused)
{
    kr::Reference<epKernel::Document> doc = newDocument();
    kr::Reference<FileFilterExecuteContext> ctx;
    // The extension alone decides the refusal, and it comes before a file is created at the path.
    EXPECT_FALSE(saveDocument(doc.get(), file("x.dwg"), true, &ctx));
    EXPECT_EQ(ctx->getErrNo(), 1);
    EXPECT_EQ(std::string(ctx->getErrDescription().asUTF8()), "DWG drawings cannot be read or written on this platform; use DXF.");
    std::ifstream probe(file("x.dwg"));
    EXPECT_FALSE(probe.good());

    std::ofstream(file("bad.dxf")) << "not a drawing";
    auto open = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(s16(file("bad.dxf"))), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::DWGFileTranslator().open(filter.get(), open));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(open->getErrNo(), 1);
    // Only the start of the message is compared, since more text may follow it.
    EXPECT_EQ(std::string(open->getErrDescription().asUTF8()).rfind("Bad file data.", 0), 0u);
}

// A saved drawing cut short opens to nothing and says that it ends early:
// cut in its header, its tables, its document's data and its last tag.
TEST_F(RoadTest, DrawingsCutShortSayThatTheyEndEarly)
{
    kr::Reference<epKernel::Document> doc = newDocument();
    ASSERT_TRUE(saveDocument(doc.get(), file("whole.dxf"), true));
    const std::string whole = fileText(file("whole.dxf"));
    // Makes sure that the subtractions below cannot wrap round in size_t and that the fixed short
    // lengths lie well inside the file.
    ASSERT_GT(whole.size(), 200u);
    // The small lengths cut within the first tags, the last three within the final bytes. The loop
    // after them adds each twentieth of the file from 1/20 to 19/20. It multiplies before it
    // divides, so for 1010 bytes k = 3 gives 151, where dividing first would give 150.
    std::vector<size_t> lengths = {1, 2, 3, 4, 6, 10, 20, 40, whole.size() - 6, whole.size() - 3, whole.size() - 2};
    for (size_t k = 1; k < 20; ++k)
        lengths.push_back(whole.size() * k / 20);
    for (size_t n : lengths) {
        // The stream is a temporary and is closed at the end of this statement, so the bytes are
        // on file before the open below reads them. Truncating matters because the lengths do not
        // only grow.
        std::ofstream(file("cut.dxf"), std::ios::binary | std::ios::trunc) << whole.substr(0, n);
        auto open = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen,
                                                     krOS::Filename(s16(file("cut.dxf"))), nullptr);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(epDWG::DWGFileTranslator().open(filter.get(), open)) << "cut at " << n;
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(open->getDocument() == nullptr) << "cut at " << n;
        // The text is compared in full: wherever the cut falls, the user gets this one message and
        // not a complaint about bad data.
        EXPECT_EQ(std::string(open->getErrDescription().asUTF8()), "The file ends early: it is cut short.")
            << "cut at " << n << " of " << whole.size();
    }
}

// Counts how often the translator asks for the drawing's curves and reports success each time,
// without importing anything.
struct AutoImport : epKernel::IFileFilterCallback {
    int calls = 0;
    bool autoImport(FileFilterExecuteContext*) override
    {
        ++calls;
        return true;
    }
};

TEST_F(RoadTest, DrawingWithoutDocumentOpensTheDefaultDocument)
{
    // This drawing is saved without a portfolio, so it carries no document and the translator has
    // to fall back on the default one.
    KtDbDatabase db;
    ASSERT_EQ(db.saveAs(file("empty.dxf").c_str()), Ostd::eOk);
    // The user's files live in a folder of the test's own.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The path is checked because the user folder may have been settled earlier in the process,
    // and setting the variable would then change nothing. Going on would put the link and the copy
    // into the real user folder.
    const std::string user = epSupport::ApplicationFiles::getUserFile(s16("dwgSketchDefault.ils")).asUTF8();
    if (user.rfind(dir, 0) != 0)
        GTEST_SKIP() << "the user folder was fixed before this test";
    // The build ships a default document; a link into a missing folder in
    // the user copy's place keeps it from being copied.
    ASSERT_EQ(::symlink((dir + "/missing/copy.ils").c_str(), user.c_str()), 0);
    auto open = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(s16(file("empty.dxf"))), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(epDWG::DWGFileTranslator().open(filter.get(), open));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(open->getErrNo(), 2);
    EXPECT_EQ(std::string(open->getErrDescription().asUTF8()), "Operate dwgSketchDefault.ils failed!");
    // unlink removes the link itself and not what it points to. Were it left in place, the cp
    // below would follow it into the missing folder and fail.
    ASSERT_EQ(::unlink(user.c_str()), 0);

    // With a default document in place it opens, importing the drawing's
    // curves only when the open options ask for it.
    kr::Reference<epKernel::Document> def = newDocument();
    auto native = FileFilterExecuteContext::create(FileFilterExecuteContext::eSaveAs, krOS::Filename(s16(file("def.ils"))), def.get());
    ASSERT_TRUE(epKernel::saveNativeStreamFile(s16(file("def.ils")), native, true));
    ASSERT_EQ(std::system(("cp '" + file("def.ils") + "' '" + user + "'").c_str()), 0);
    kr::Reference<epDWG::DWGOpenOptions> options = epDWG::DWGOpenOptions::create();
    filter->addFileOptions(options.get());
    kr::Reference<AutoImport> importer(new AutoImport);
    filter->addCallback(importer.get());
    // The same options object stays registered with the filter and only its attribute changes
    // between the two rounds. "1" leads to exactly one import call, "0" to none, and the document
    // opens either way.
    for (bool autoImport : {true, false}) {
        std::map<krString::CString, krString::IString> attrs;
        attrs[krString::CString("autoImport")] = s16(autoImport ? "1" : "0");
        options->setAttributes(attrs);
        importer->calls = 0;
        auto ctx = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(s16(file("empty.dxf"))), nullptr);
        ASSERT_TRUE(epDWG::DWGFileTranslator().open(filter.get(), ctx)) << ctx->getErrNo();
        ASSERT_NE(ctx->getDocument(), nullptr);
        // The content comes from the default document, yet the opened document is named after the
        // drawing, so a later save goes there and not over the user's default.
        EXPECT_EQ(std::string(ctx->getDocument()->getFilename().asUTF8()), file("empty.dxf"));
        EXPECT_EQ(importer->calls, autoImport ? 1 : 0);
    }
    // A drawing that carries a document never asks for the import.
    importer->calls = 0;
    kr::Reference<epKernel::Document> doc = newDocument();
    ASSERT_TRUE(saveDocument(doc.get(), file("carrying.dxf"), true));
    auto ctx = FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(s16(file("carrying.dxf"))), nullptr);
    ASSERT_TRUE(epDWG::DWGFileTranslator().open(filter.get(), ctx));
    EXPECT_EQ(importer->calls, 0);
    unsetenv("XDG_CONFIG_HOME");
}

// A plain TEST without the fixture: it needs neither the bridge folder nor the host runtime, and
// so it runs outside CTest too.
TEST(TranslatorExports, CurveRoadsFailAndReleaseTheirReference)
{
    auto ctx = FileFilterExecuteContext::create(FileFilterExecuteContext::eImport, krOS::Filename(s16("/tmp/i.dxf")), nullptr);
    // The callee releases one reference when it is done. The count is 2 on entry, one held by ctx
    // and one handed over, and must be 1 afterwards; without this line the call would give up the
    // reference that ctx still relies on.
    ctx->ref();  // the reference handed over
    EXPECT_FALSE(epDWGTranslator_importFile(nullptr, ctx.get()));
    EXPECT_EQ(ctx->refs(), 1);
    EXPECT_EQ(ctx->getErrNo(), 1);
    // Start-up without an add-in starts the runtime's manager once; shut-down clears it.
    epDWGTranslator_shutdown();
    EXPECT_EQ(epDWG::translatorAddIn(), nullptr);
}

}  // namespace
