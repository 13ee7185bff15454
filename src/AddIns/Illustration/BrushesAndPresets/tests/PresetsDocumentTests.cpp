// The presets document: which file is found or copied, loading it as the
// gallery document, moving a broken one aside, and gallery import and
// export.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetsDocument.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "BrushTestUtil.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/ExtensionSystem/Error.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Persistence/FileFilter.h"

using epIllustration::Illustration;
using epIllustration::PresetsDocument;
using epIllustration::RootLayerGroup;
using dmtest::wide;

namespace {

// Reads in binary, so the bytes compare exactly. A missing file gives an empty string, just as an
// empty one does; tests that need to tell them apart use fileExists().
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Asks whether the path can be looked up, not whether it can be read; a folder counts too.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Replaces what the file held. The stream closes on return, so the bytes can be read back at once.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The components go to setColor() in this order; the tests give them, alpha included, on a scale
// of 0 to 255.
struct Colour {
    const char* name;
    double c1, c2, c3, alpha;
};

// A gallery document with one colour gallery per list, saved to the path;
// answers the galleries' identifiers.
std::vector<uint64_t> writeGalleryFile(const std::string& path, const std::vector<std::vector<Colour>>& galleries)
{
    dmtest::addIn();
    kr::Reference<Illustration> doc = Illustration::create(0);
    epKernel::GalleryGroup* group = doc->getGalleryGroup();
    std::vector<uint64_t> ids;
    int n = 0;
    for (const std::vector<Colour>& colours : galleries) {
        // Type 3 is what the import test expects back from getGalleryType().
        kr::Reference<epKernel::PresetGallery> g = epKernel::PresetGallery::create(group, 3, 0);
        // The count starts afresh in each file, so the first gallery is "Swatches 1" in all of
        // them. The import test relies on that name.
        g->setUserDisplayName(krString::CString(("Swatches " + std::to_string(++n)).c_str()));
        for (const Colour& c : colours) {
            kr::Reference<epCommonModel::ColorPreset> p = epCommonModel::ColorPreset::create(group, 0);
            p->setUniqueName(wide(c.name));
            p->setColor(c.c1, c.c2, c.c3, c.alpha);
            p->setGalleryId(g->getId());
            // A second counted reference to the same preset, typed as the base class that
            // insertPreset() takes.
            g->insertPreset(kr::Reference<epKernel::Preset>(p.get()));
        }
        // Same order as the argument, so a test can use ids[1] for the second gallery it listed.
        ids.push_back(g->getId());
    }
    doc->setNeedSave(true);
    doc->setDirtyPersistence(true, true);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one.
    EXPECT_TRUE(doc->saveAs(wide(path), true));
    return ids;
}

// Keeps the gallery's order, so comparing the result with a list checks the order as well as the
// names.
std::vector<std::string> presetNames(epKernel::PresetGallery* g)
{
    std::vector<std::string> out;
    for (const kr::Reference<epKernel::Preset>& p : g->getPresets())
        out.push_back(dmtest::utf8(krString::IString(p->getName())));
    return out;
}

// User and program folders of their own, the language back to English and
// the application without a gallery document afterwards.
struct PresetsFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so every test starts with two new folders.
    dmtest::TempFolder user, program;
    void SetUp() override
    {
        dmtest::addIn();
        // The gallery document and the preset manager belong to the whole process; what an earlier
        // test left in them would upset the preset counts and the checks for no document.
        epKernel::Application::instance().clearGalleryDoc();
        epCommonModel::PresetManager::cleanUp();
        PresetsDocument::setFolders(wide(user.path), wide(program.path));
        epKernel::setPrefLangId(epKernel::getLangIdStr(0));
    }
    void TearDown() override
    {
        epKernel::Application::instance().clearGalleryDoc();
        epCommonModel::PresetManager::cleanUp();
        // Done while the temporary folders still exist, as the members are destroyed after
        // TearDown(). Later tests are thus not left pointing at folders that are gone.
        PresetsDocument::setFolders(krString::IString(), krString::IString());
        epKernel::setPrefLangId(epKernel::getLangIdStr(0));
    }
    // This and the next one just join a name to the user or program folder; nothing is created or
    // looked up.
    std::string u(const std::string& name) const { return user.path + "/" + name; }
    std::string p(const std::string& name) const { return program.path + "/" + name; }
    std::string found() const { return dmtest::utf8(PresetsDocument::getPresetsFilePath()); }
};

}  // namespace

// Which file the search answers, for the files each folder holds.
TEST_F(PresetsFixture, PathIsTheFirstUserFileElseACopyOfTheProgramDefault)
{
    // The third and fourth rows share language 2: with default_frfr.ils in the program folder that
    // file is copied under its own name, without it default.ils is. The fifth row finds nothing,
    // although default_enus.ils is there, and answers an empty path.
    struct Case {
        std::vector<std::string> userFiles, programFiles;
        int language;
        std::string answer;  // a user file name, or empty
        std::string copiedFrom;
    } cases[] = {
        {{"default.ils", "default_jajp.ils"}, {}, 0, "default.ils", ""},
        {{"default_frfr.ils"}, {"default.ils"}, 3, "default_frfr.ils", ""},
        {{}, {"default.ils", "default_frfr.ils"}, 2, "default_frfr.ils", "default_frfr.ils"},
        {{}, {"default.ils"}, 2, "default.ils", "default.ils"},
        {{}, {"default_enus.ils"}, 0, "", ""},
        {{}, {}, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + " language " + std::to_string(c.language));
        // New folders for each case, because a copy made by one case would be found as a user file
        // by the next. They replace the fixture's folders until TearDown().
        dmtest::TempFolder u2, p2;
        PresetsDocument::setFolders(wide(u2.path), wide(p2.path));
        // The contents name the folder and file they came from, so a copy can be traced: "program
        // default_frfr.ils" inside a user file shows its source.
        for (const std::string& f : c.userFiles)
            writeFile(u2.path + "/" + f, "user " + f);
        for (const std::string& f : c.programFiles)
            writeFile(p2.path + "/" + f, "program " + f);
        epKernel::setPrefLangId(epKernel::getLangIdStr(c.language));
        const std::string got = dmtest::utf8(PresetsDocument::getPresetsFilePath());
        EXPECT_EQ(got, c.answer.empty() ? std::string() : u2.path + "/" + c.answer);
        if (!c.copiedFrom.empty()) {
            EXPECT_EQ(slurp(got), "program " + c.copiedFrom);
        }
    }
}

TEST_F(PresetsFixture, LoadingMakesTheGalleryDocumentAndHandsEveryPresetOver)
{
    // The file is written to the program folder, while the loaded document is expected under the
    // user folder: loading has to go through the copy.
    const std::vector<uint64_t> ids =
        writeGalleryFile(p("default.ils"), {{{"Red", 255, 0, 0, 255}, {"Teal", 0, 128, 128, 200}}, {{"Ink", 0, 0, 0, 255}}});
    ASSERT_TRUE(PresetsDocument::load());
    epKernel::Application& app = epKernel::Application::instance();
    ASSERT_FALSE(app.getGalleryDoc().isNull());
    EXPECT_TRUE(app.getIsGalDocWritable());
    EXPECT_EQ(dmtest::utf8(app.getGalleryDoc()->getFilename()), u("default.ils"));
    epKernel::GalleryGroup* group = app.getPresetGroup();
    ASSERT_NE(group, nullptr);
    // The galleries are looked up with the identifiers from writing, so these must survive the
    // copy and the load.
    ASSERT_NE(group->getGallery(ids[0]), nullptr);
    EXPECT_EQ(presetNames(group->getGallery(ids[0])), (std::vector<std::string>{"Red", "Teal"}));
    epCommonModel::PresetManager* manager = epCommonModel::PresetManager::getInstance();
    // Two presets of the first gallery and one of the second.
    EXPECT_EQ(manager->getNumPresets(), 3);
    EXPECT_EQ(manager->getPresets(ids[1]).size(), 1u);
}

TEST_F(PresetsFixture, ReadOnlyPresetsLoadButAreNotWritable)
{
    writeGalleryFile(u("default.ils"), {{{"Red", 255, 0, 0, 255}}});
    // File modes do not hold the superuser back, so the document would count as writable. The skip
    // returns from the test before the mode is changed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    ::chmod(u("default.ils").c_str(), 0444);
    ASSERT_TRUE(PresetsDocument::load());
    EXPECT_FALSE(epKernel::Application::instance().getIsGalDocWritable());
}

TEST_F(PresetsFixture, NoFileLoadsNothingAndSaysNothing)
{
    // Drops what earlier tests filed, so that hasError() below speaks of this load alone.
    epKernel::ErrorManager::GetInstance().clearAll();
    EXPECT_FALSE(PresetsDocument::load());
    EXPECT_TRUE(epKernel::Application::instance().getGalleryDoc().isNull());
    EXPECT_FALSE(epKernel::ErrorManager::GetInstance().hasError());
}

namespace {

// A filter of presets files whose reader fails with an exception, ahead
// of the native one while it lives.
class ThrowingFilter : public epKernel::FileFilter {
public:
    // Offers itself for opening files with the extension "ils", which is how the registry comes to
    // choose it for default.ils.
    ThrowingFilter() : FileFilter("ThrowingPresetsFilter")
    {
        kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(krString::IString(u"Broken")));
        item->addFileExtension("ils");
        item->setModeBits(epKernel::FileFilterItem::eOpen);
        addItem(item.get());
    }
    // Fails by exception and not by answering false, since the two outcomes are handled
    // differently: this one leads to the file being moved aside.
    bool execute(epKernel::FileFilterExecuteContext*) override { throw std::runtime_error("unreadable"); }
};

// Ties the filter to a scope. The destructor also runs when a fatal assertion leaves the test
// early, so later tests get the native reader again.
struct ThrowingFilterInstalled {
    // Initialised before the constructor body, which registers it; the reference keeps the filter
    // alive until after it is removed.
    kr::Reference<ThrowingFilter> filter{new ThrowingFilter()};
    ThrowingFilterInstalled() { epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 0.5); }
    ~ThrowingFilterInstalled()
    {
        epKernel::FileFilterRegistry& r = epKernel::FileFilterRegistry::instance();
        r.removeFilter(r.findFilter(filter.get()));
    }
};

}  // namespace

// A presets document whose reading throws goes aside under the first free
// name, with the message filed; a second one later in the same run goes
// aside too (the recovery is over once it returns).
TEST_F(PresetsFixture, UnreadableFileMovesToTheFirstFreeCorruptedName)
{
    // With names 1 and 2 taken, the first free one is 3. Their contents differ so that an
    // overwritten file would be noticed.
    writeFile(u("CorruptedPresetFile_1"), "one");
    writeFile(u("CorruptedPresetFile_2"), "two");
    writeFile(u("default.ils"), "broken");
    epKernel::ErrorManager::GetInstance().clearAll();
    ThrowingFilterInstalled throwing;

    EXPECT_FALSE(PresetsDocument::load());
    // Moved, not copied: the old name is gone and the bytes stand under the new one.
    EXPECT_FALSE(fileExists(u("default.ils")));
    EXPECT_EQ(slurp(u("CorruptedPresetFile_3")), "broken");
    EXPECT_EQ(slurp(u("CorruptedPresetFile_1")), "one");
    EXPECT_TRUE(epKernel::Application::instance().getGalleryDoc().isNull());
    const auto& aborts = epKernel::ErrorManager::GetInstance().getErrorsBy(epKernel::Error::eAbort);
    // Fatal if nothing was filed, because back() on an empty list is undefined.
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_NE(dmtest::utf8(aborts.back()->getDescription()).find("unable to continue due to corrupted preferences.\n"
                                                                 " You can Relaunch with default preferences"),
              std::string::npos);

    // The throwing filter is still installed and names 1 to 3 are now taken, so this file goes to
    // 4.
    writeFile(u("default.ils"), "broken again");
    EXPECT_FALSE(PresetsDocument::load());
    EXPECT_EQ(slurp(u("CorruptedPresetFile_4")), "broken again");
}

// A file the native reader cannot make a document of is simply not loaded.
TEST_F(PresetsFixture, FileWithoutADocumentLoadsNothingAndStays)
{
    // No throwing filter here, so the native reader gets the bytes and gives no document without
    // an exception reaching load(). The file keeps its name and no abort is filed.
    writeFile(u("default.ils"), "not a package");
    epKernel::ErrorManager::GetInstance().clearAll();
    EXPECT_FALSE(PresetsDocument::load());
    EXPECT_EQ(slurp(u("default.ils")), "not a package");
    EXPECT_TRUE(epKernel::ErrorManager::GetInstance().getErrorsBy(epKernel::Error::eAbort).empty());
}

TEST_F(PresetsFixture, ImportCopiesEveryGalleryAndTellsTheManager)
{
    writeGalleryFile(u("default.ils"), {{{"Red", 255, 0, 0, 255}}});
    ASSERT_TRUE(PresetsDocument::load());
    // Two presets of one name: both come over.
    writeGalleryFile(p("swatches.ils"), {{{"Blue", 0, 0, 255, 255}, {"Blue", 0, 0, 200, 255}}, {{"Grey", 128, 128, 128, 64}}});
    epCommonModel::PresetManager* manager = epCommonModel::PresetManager::getInstance();
    // Counted after the load, so that the difference below is the import alone.
    const int before = manager->getNumPresets();

    PresetsDocument::importPresets(wide(p("swatches.ils")));
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    // The user's own gallery and the two imported ones. The imported ones follow at indices 1 and
    // 2, in the order of their file.
    ASSERT_EQ(group->getGalleryOrderList().size(), 3u);
    epKernel::PresetGallery* first = group->getGalleryAtIndex(1);
    epKernel::PresetGallery* second = group->getGalleryAtIndex(2);
    // The user's own gallery has this name too, as both files count from 1; the import keeps the
    // name and does not make it unique.
    EXPECT_EQ(std::string(first->getUserDisplayName().asChar()), "Swatches 1");
    EXPECT_EQ(first->getGalleryType(), 3);
    ASSERT_EQ(first->getNumberOfPresets(), 2);
    ASSERT_EQ(second->getNumberOfPresets(), 1);
    // The copy must be a colour preset again and not just some preset, or its colour could not be
    // asked for.
    auto* grey = dynamic_cast<epCommonModel::ColorPreset*>(second->getPreset(0).get());
    ASSERT_NE(grey, nullptr);
    double c1, c2, c3, a;
    grey->getColor(c1, c2, c3, a);
    EXPECT_EQ(c1, 128);
    EXPECT_EQ(a, 64);
    // Two called "Blue" and one "Grey".
    EXPECT_EQ(manager->getNumPresets(), before + 3);

    // A missing file changes nothing.
    PresetsDocument::importPresets(wide(p("missing.ils")));
    EXPECT_EQ(group->getGalleryOrderList().size(), 3u);
}

// Export to a new path: a whole page document with the chosen galleries;
// the user's presets stay the gallery document.
TEST_F(PresetsFixture, ExportToANewPathWritesAWholeDocumentWithTheChosenGalleries)
{
    const std::vector<uint64_t> ids = writeGalleryFile(
        u("default.ils"), {{{"Red", 255, 0, 0, 255}}, {{"Ink", 0, 0, 0, 255}, {"Paper", 250, 250, 240, 255}}});
    ASSERT_TRUE(PresetsDocument::load());
    epKernel::Application& app = epKernel::Application::instance();
    // Holds the document through the export. If it were replaced and freed, a new one could get
    // the same address and the comparison below would prove nothing.
    kr::Reference<epKernel::Document> mine = app.getGalleryDoc();
    epCommonModel::PresetManager* manager = epCommonModel::PresetManager::getInstance();
    const int before = manager->getNumPresets();
    // Taken before the export, to show that writing another file leaves the user's own presets
    // file as it was, byte for byte.
    const std::string userBytes = slurp(u("default.ils"));

    // 999 belongs to no gallery. It is passed over and does not stop the export of ids[1], so the
    // file ends up with one gallery.
    PresetsDocument::exportPresets({ids[1], 999}, wide(p("out.ils")));
    EXPECT_EQ(app.getGalleryDoc().get(), mine.get());
    EXPECT_TRUE(app.getIsGalDocWritable());
    EXPECT_EQ(app.getPresetGroup()->getGalleryOrderList().size(), 2u);
    EXPECT_EQ(manager->getNumPresets(), before);
    EXPECT_EQ(slurp(u("default.ils")), userBytes);
    ASSERT_TRUE(fileExists(p("out.ils")));

    // Opens the exported file from disk, so the checks below see what was written and not what the
    // application holds.
    brushtest::ReadGalleries read(p("out.ils"));
    ASSERT_FALSE(read.doc.isNull());
    Illustration* page = Illustration::getAsIllustration(read.doc.get());
    ASSERT_NE(page, nullptr);
    RootLayerGroup* root = page->getRootLayerGroup();
    ASSERT_NE(root, nullptr);
    // The page's content is loaded as a step of its own, before the size and the active layer are
    // asked for.
    ASSERT_TRUE(read.doc->load(root));
    EXPECT_EQ(page->getWidth(), 1600);
    EXPECT_EQ(page->getHeight(), 1200);
    EXPECT_NE(root->getActiveLayer(), nullptr);
    epKernel::GalleryGroup* galleries = read.doc->getGalleryGroupIfAny();
    ASSERT_NE(galleries, nullptr);
    ASSERT_EQ(galleries->getGalleryOrderList().size(), 1u);
    // The gallery chosen by ids[1], with its presets in their order; "Red" from the other gallery
    // must not appear.
    EXPECT_EQ(presetNames(galleries->getGalleryAtIndex(0)), (std::vector<std::string>{"Ink", "Paper"}));
}

TEST_F(PresetsFixture, ExportWithoutAGalleryToWriteLeavesFilesAlone)
{
    const std::vector<uint64_t> ids = writeGalleryFile(u("default.ils"), {{{"Red", 255, 0, 0, 255}}});
    ASSERT_TRUE(PresetsDocument::load());
    // With no identifiers given, no file is created, not even an empty one.
    PresetsDocument::exportPresets({}, wide(p("none.ils")));
    EXPECT_FALSE(fileExists(p("none.ils")));

    writeFile(p("kept.ils"), "kept");
    // An identifier without a gallery leaves nothing to write, and the file already at the target
    // must not be emptied or replaced.
    PresetsDocument::exportPresets({12345}, wide(p("kept.ils")));
    EXPECT_EQ(slurp(p("kept.ils")), "kept");

    // A read-only target is not replaced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    // Kept for last, so that the checks above still run for the superuser before the skip ends the
    // test.
    writeFile(p("locked.ils"), "locked");
    ::chmod(p("locked.ils").c_str(), 0444);
    // ids[0] is a gallery that exists, so here the read-only mode is the one thing that keeps the
    // target from being replaced.
    PresetsDocument::exportPresets({ids[0]}, wide(p("locked.ils")));
    EXPECT_EQ(slurp(p("locked.ils")), "locked");
    EXPECT_FALSE(epKernel::Application::instance().getGalleryDoc().isNull());
}

// Brush presets travel with their settings, GUID and stamp; other kinds of
// preset are left out.
TEST_F(PresetsFixture, ImportCopiesBrushPresetsWithTheirStamps)
{
    // Needed before the brush presets below are created and saved, and before the import reads
    // them.
    brushtest::registerBrushTypes();
    writeGalleryFile(u("default.ils"), {{{"Red", 255, 0, 0, 255}}});
    ASSERT_TRUE(PresetsDocument::load());
    {
        // The source document lives in this block alone, so the import works from the saved file.
        kr::Reference<Illustration> doc = Illustration::create(0);
        epKernel::GalleryGroup* group = doc->getGalleryGroup();
        kr::Reference<epKernel::PresetGallery> g = epKernel::PresetGallery::create(group, 1, 0);
        kr::Reference<epIllustration::BuiltInBrushPreset> ink = epIllustration::BuiltInBrushPreset::create(group, 0);
        ink->setUniqueName(wide("Ink"));
        ink->setBrushType(2);
        ink->setSize(8);
        ink->setGuid("ink");
        g->insertPreset(kr::Reference<epKernel::Preset>(ink.get()));
        kr::Reference<epIllustration::CustomBrushPreset> leaf = epIllustration::CustomBrushPreset::create(group, 0);
        leaf->setUniqueName(wide("Leaf"));
        leaf->setMaxRadius(12);
        leaf->setGuid("leaf");
        // Four by four pixels of one byte each make the 16 bytes filled below. As they all hold
        // 77, any pixel can be sampled later.
        kr::TempReference<ilZTMemoryImg> pixels(new ilZTMemoryImg(ilSize(4, 4, 1), ilTypeUChar, ilOrderInterleaved));
        std::memset(pixels->getDataPtr(), 77, 16);
        kr::Reference<epIllustration::Image> stamp = epIllustration::Image::create(group, 0);
        stamp->setNumChannel(1);
        stamp->setWQMImage(kr::TempReference<ilWQMImage>(pixels.get()), false);
        leaf->setStampImage(stamp);
        g->insertPreset(kr::Reference<epKernel::Preset>(leaf.get()));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(doc->saveAs(wide(p("brushes.ils")), true));
    }
    PresetsDocument::importPresets(wide(p("brushes.ils")));
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    // The user's colour gallery and the imported brush gallery.
    ASSERT_EQ(group->getGalleryOrderList().size(), 2u);
    epKernel::PresetGallery* copied = group->getGalleryAtIndex(1);
    ASSERT_EQ(copied->getNumberOfPresets(), 2);
    auto* ink = dynamic_cast<epIllustration::BuiltInBrushPreset*>(copied->getPreset(0).get());
    // The copies come in the order of insertion, and each must keep its own class: the size and
    // the brush type belong to one, the radius and the stamp to the other.
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->getSize(), 8);
    EXPECT_EQ(ink->getBrushType(), 2);
    EXPECT_EQ(std::string(ink->getGuid().asChar()), "ink");
    auto* leaf = dynamic_cast<epIllustration::CustomBrushPreset*>(copied->getPreset(1).get());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->getMaxRadius(), 12);
    ASSERT_FALSE(leaf->getStampImage().isNull());
    // The stamp has to become an entity of the receiving group, not stay with the document it was
    // read from.
    EXPECT_EQ(leaf->getStampImage()->getMembership(), group);
    ilPixel px;
    // Reads a pixel and not just the image's presence, to show that the pixel data came over too.
    leaf->getStampImage()->getWQMImage(true)->getPixel(2, 2, px);
    EXPECT_EQ(int(px.getElem(0)), 77);
}

// The add-in's shut-down lets the process-wide preset manager go: the next
// start-up gets a manager of its own.
TEST(PresetManagerLifetime, ShutDownReleasesTheProcessWideManager)
{
    // Holding the old manager keeps its address in use, so a different address below does mean a
    // different object.
    kr::Reference<epCommonModel::PresetManager> before(epCommonModel::PresetManager::getInstance());
    ASSERT_TRUE(epIllustration::cleanUpPresetManager());
    // This call makes the new manager, the shut-down having let go of the old one.
    EXPECT_NE(epCommonModel::PresetManager::getInstance(), before.get());
}
