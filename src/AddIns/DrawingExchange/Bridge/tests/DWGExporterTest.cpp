// The drawing saver: which drawing it writes into, the carried bytes, the
// version of each save, and the curve export's report.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DWGExporter.h"
#include "BridgeRuntime.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Base/OS/tests/FileSizeLimit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"

namespace {

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// A path that cannot be opened gives an empty string, not a failure. The refused-write test relies
// on this for a target whose parent is a plain file: it reads as empty both before and after the
// save.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test its own folder under /tmp with a doc.ils of 21 plain bytes. The saver carries
// these bytes without reading them as a document, so the tests can compare them as text.
class SaverTest : public bridgetest::BridgeRuntime {
protected:
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        // When the base set-up has not started the runtime, this returns with dir still empty, and
        // TearDown then skips the removal.
        if (!started())
            return;
        // mkdtemp writes the chosen letters over the X's, so the template must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/saverXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(file("doc.ils"), std::ios::binary) << "native document bytes";
    }
    void TearDown() override
    {
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string file(const char* name) const { return dir + "/" + name; }
    // A drawing with a layer of its own and the given carried bytes.
    void makeDrawing(const std::string& path, const char* layer, const std::string& bytes)
    {
        // The ASSERT macros return from the function they stand in, which is why this helper and
        // inspect are void and hand results back through references. A failure here ends the
        // helper only; the calling test runs on, already marked as failed.
        KtDbDatabase db;
        auto* l = new KtDbLayerTableRecord;
        l->name = layer;
        KtDbObjectId id;
        ASSERT_EQ(db.addLayer(l, id), Ostd::eOk);
        // The portfolio is opened for writing, filled and closed before saveAs, so no object is
        // still open for writing while the drawing goes to disk.
        epDWG::OrvelPortfolio* p = epDWG::OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
        ASSERT_NE(p, nullptr);
        p->setPortfolioData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        p->close();
        ASSERT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
    }
    // Layers and carried bytes of a written drawing.
    void inspect(const std::string& path, std::vector<std::string>& layers, std::string& bytes, KtDb::DwgVersion& v)
    {
        // Reads the file back through the importer instead of looking at its text. Layers are
        // appended in the order of the list below, whatever their order in the drawing, and other
        // layers go unnoticed; the caller must pass an empty vector because nothing clears it.
        epDWG::DWGImporter importer;
        ASSERT_TRUE(importer.import(u16(path), nullptr));
        for (const char* name : {"Keep", "Source", "Target"}) {
            KtDbObjectId id;
            if (importer.database()->getLayer(name, id) == Ostd::eOk)
                layers.push_back(name);
        }
        // Carried bytes are fetched in two steps: the size first, then the data into a buffer of
        // exactly that size. With a size of zero the second call is left out and bytes stays
        // empty.
        uint32_t n = 0;
        ASSERT_TRUE(importer.getPortfolioDataSize(n));
        bytes.assign(n, '\0');
        if (n)
            importer.getPortfolioData(bytes.data(), n);
        v = importer.database()->originalFileVersion();
    }
    std::string dir;
};

// A layer name marks where the saved content came from: "Target" for the file being overwritten,
// "Source" for the drawing the document came from, no marked layer for a new drawing. Neither
// T.DXF nor s.ils is created on disk, so those rows are decided by name.
TEST_F(SaverTest, BaseDrawingIsTheTargetTheSourceOrANewOne)
{
    struct Case {
        const char* target;
        const char* source;
        bool useExisting;
        std::vector<std::string> layers;
    } cases[] = {
        {"t.dxf", "", true, {"Target"}},           // plain save over the drawing, its content kept
        {"t.dxf", "s.dxf", true, {"Source"}},      // save-as from another drawing
        {"t.dxf", "T.DXF", true, {"Target"}},      // the same file in other letters is the target
        {"t.dxf", "s.ils", true, {"Target"}},      // another kind of file is no source
        {"new.dxf", "", true, {}},                 // nothing to start from: a new drawing
        {"t.dxf", "s.dxf", false, {}},             // not asked to keep anything
    };
    // Both drawings are built again for each case because the save before has overwritten t.dxf.
    // Without this a later row would start from the result of an earlier one.
    for (const Case& c : cases) {
        makeDrawing(file("t.dxf"), "Target", "old");
        makeDrawing(file("s.dxf"), "Source", "other");
        std::remove(file("new.dxf").c_str());
        epDWG::ExporterPortfolioHandler handler(u16(file("doc.ils")));
        epDWG::DWGExporter saver;
        // An empty source has to stay empty: passed through file() it would become the folder's
        // own path with a slash at its end.
        std::string source = *c.source ? (c.source[0] == 'T' ? dir + "/" + c.source : file(c.source)) : "";
        ASSERT_TRUE(saver.save(u16(file(c.target)), &handler, c.useExisting, u16(source), nullptr)) << c.source;
        // A save must not leave its database behind as the host's working database once it
        // returns.
        EXPECT_EQ(ktdbHostApplicationServices()->workingDatabase(), nullptr);
        std::vector<std::string> layers;
        std::string bytes;
        KtDb::DwgVersion v;
        inspect(file(c.target), layers, bytes, v);
        EXPECT_EQ(layers, c.layers) << c.target << " from " << c.source;
        // Whichever drawing served as the base, its own "old" or "other" bytes must give way to
        // those of doc.ils.
        EXPECT_EQ(bytes, "native document bytes");
    }
}

// One saver runs through all the steps, so a code that outlived its save would show. The second
// step sets none after code 1 has written kDHL_1015: a code left over would give kDHL_1015 again,
// while the default gives kDHL_1024.
TEST_F(SaverTest, VersionCodeServesOneSave)
{
    epDWG::DWGExporter saver;
    epDWG::ExporterPortfolioHandler handler(u16(file("doc.ils")));
    struct Step {
        int code;  // -2: none set
        KtDb::DwgVersion written;
    } steps[] = {{1, KtDb::kDHL_1015}, {-2, KtDb::kDHL_1024}, {0, KtDb::kDHL_1015}, {2, KtDb::kDHL_1018},
                 {3, KtDb::kDHL_1021}, {4, KtDb::kDHL_1024}};
    for (const Step& s : steps) {
        if (s.code != -2)
            saver.setVersionCode(s.code);
        // Nothing is kept from the existing v.dxf, so the version found afterwards comes from this
        // save and not from the step before it.
        ASSERT_TRUE(saver.save(u16(file("v.dxf")), &handler, false, krString::IString(), nullptr));
        // The save itself puts the code back to -1, the value for none set.
        EXPECT_EQ(saver.versionCode(), -1);
        std::vector<std::string> layers;
        std::string bytes;
        KtDb::DwgVersion v;
        inspect(file("v.dxf"), layers, bytes, v);
        EXPECT_EQ(v, s.written) << s.code;
    }
}

TEST_F(SaverTest, UnreadableBaseIsReportedAndNothingWritten)
{
    makeDrawing(file("t.dxf"), "Target", "old");
    const std::string before = readAll(file("t.dxf"));
    auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eSave,
                                                          krOS::Filename(u16(file("t.dxf"))), nullptr);
    // Makes the runtime treat this path as held open elsewhere, so reading it as the base fails
    // with 433. The path is set back to nullptr further down so that it does not reach into later
    // tests.
    ktdbTestSetSharingViolationPath(file("t.dxf").c_str());
    epDWG::DWGExporter saver;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(saver.save(u16(file("t.dxf")), nullptr, true, krString::IString(), ctx.get()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DWGExporter::save() -- dwg file open failed result: 433 \n");
    ktdbTestSetSharingViolationPath(nullptr);
    // Error 2 is also what reportSaveStatus records for status 433; other write failures get error
    // 1.
    EXPECT_EQ(ctx->getErrNo(), 2);
    EXPECT_EQ(readAll(file("t.dxf")), before);
}

// A save the system refuses (a full disk, a folder that may not be
// written) says why in the save's context; the drawing there keeps its bytes.
TEST_F(SaverTest, ARefusedWriteSaysWhyAndKeepsTheOldDrawing)
{
    // The drawing inside has to be made while the folder is still writable; only then is the
    // folder set to 0555. The mode is restored at the end.
    ASSERT_EQ(::mkdir(file("locked").c_str(), 0755), 0);
    makeDrawing(file("locked/t.dxf"), "Target", "old");
    makeDrawing(file("t.dxf"), "Target", "old");
    ASSERT_EQ(::chmod(file("locked").c_str(), 0555), 0);
    // The superuser writes in any folder: then only the full disk is tried.
    const bool locks = ::access(file("locked").c_str(), W_OK) != 0;
    // Three ways for the system to refuse: a file that outgrows 256 bytes, a folder without write
    // permission, and a path that runs through the plain file doc.ils as if it were a folder. Each
    // has its own sentence in the context.
    struct Case {
        std::string target;
        size_t limit;  // the file size limit, 0 for none
        const char* says;
    } const cases[] = {
        {file("t.dxf"), 256, "The drawing could not be written. The file would be larger than the system allows."},
        {file("locked/t.dxf"), 0, "The drawing could not be written. The folder or the file may not be written."},
        {file("doc.ils") + "/t.dxf", 0, "The drawing could not be written. Not a directory."},
    };
    for (const Case& c : cases) {
        if (c.target == file("locked/t.dxf") && !locks)
            continue;
        const std::string before = readAll(c.target);
        auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eSaveAs,
                                                              krOS::Filename(u16(c.target)), nullptr);
        epDWG::ExporterPortfolioHandler handler(u16(file("doc.ils")));
        epDWG::DWGExporter saver;
        testing::internal::CaptureStdout();
        bool saved = true;
        {
            // A limit of 0 in the table becomes 1 << 30 bytes, one gibibyte, far more than these
            // drawings need. The braces confine the limit to the save, so the reads and checks
            // after them are made without it.
            krtest::FileSizeLimit limit(c.limit ? c.limit : 1 << 30);
            ASSERT_TRUE(limit.set());
            saved = saver.save(u16(c.target), &handler, false, krString::IString(), ctx.get());
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved) << c.target;
        EXPECT_EQ(ctx->getErrNo(), 1) << c.target;
        EXPECT_STREQ(ctx->getErrDescription().asUTF8(), c.says);
        EXPECT_EQ(readAll(c.target), before) << c.target;
    }
    ::chmod(file("locked").c_str(), 0755);
}

// Options of the wrong kind, here open options, end the export before a file is created.
TEST_F(SaverTest, CurveExportNeedsExportOptions)
{
    epDWG::DWGExporter saver;
    kr::vector<kr::Reference<epIllustration::PageInfo>> pages;
    auto ctx = epKernel::FileFilterExecuteContext::create(epKernel::FileFilterExecuteContext::eExport,
                                                          krOS::Filename(u16(file("c.dxf"))), nullptr);
    auto open = epDWG::DWGOpenOptions::create();
    EXPECT_FALSE(saver.exportCurves(u16(file("c.dxf")), pages, open.get(), ctx.get()));
    // The false result alone tells of the refusal: no error is recorded in the context.
    EXPECT_TRUE(ctx->ok());
    std::ifstream probe(file("c.dxf"));
    EXPECT_FALSE(probe.good());
}

}  // namespace
