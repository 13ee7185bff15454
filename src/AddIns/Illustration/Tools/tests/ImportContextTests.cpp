// The pen-file import: a folder named after the file right above the
// active layer as one step; unreadable files and pages without an active
// layer leave the page as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Epos/EposModel.h"
#include "AddIns/Illustration/Epos/InkML.h"
#include "AddIns/Illustration/Tools/ImportContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Utility/String.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "ToolsTestUtil.h"

using epIllustration::ImportVandrelContext;
using tooltest::Page;

namespace importtest {

// The pen files the pen library's own generator writes.
struct PenFiles {
    // Declared ahead of the constructor's work, because the script's command line and the copied
    // file both use its path.
    dmtest::TempFolder dir;
    // Stays false when the generator fails, so each test asserts it before touching a file.
    bool made = false;
    PenFiles()
    {
        // Without the variable the script is looked up relative to the working directory.
        const char* data = std::getenv("KR_TEST_DATA_DIR");
        const std::string script = std::string(data ? data : ".") + "/../../Epos/tests/make_wpi.py";
        // Only a zero status from the shell counts as success. The quotes keep a path with spaces
        // in one argument, and just the standard output is dropped, so the script's error messages
        // still show.
        made = std::system(("/usr/bin/python3 '" + script + "' '" + dir.path + "' > /dev/null").c_str()) == 0;
        if (made)
            std::filesystem::copy_file(dir.path + "/backfill_cpc.wpi", dir.path + "/sketch.wpi");
    }
    // Only joins the path and does not check that the file exists, so a test can also name one
    // that can't be opened.
    std::string file(const char* name) const { return dir.path + "/" + name; }
};

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Started, then ended with its apply, as the pen-file filter runs it: -1
// when it did not start, else whether it ended.
int import(Page& p, const std::string& path, bool& ok)
{
    kr::Reference<ImportVandrelContext> c = ImportVandrelContext::create(nullptr);
    c->setFilename(krOS::Filename(wide(path)));
    // This early return leaves the caller's ok untouched, so callers check the result as well as
    // ok.
    if (!c->start(p.view.get()))
        return -1;
    const bool ended = c->end(false, false, false);
    // Read after the end, since the apply runs there; the reference keeps the context alive until
    // then.
    ok = c->ok();
    return ended ? 1 : 0;
}

// Counts the view's done transactions. The list is only there to satisfy the call.
int steps(Page& p)
{
    kr::vector<kr::Reference<epKernel::Transaction>> list;
    return epKernel::getDoneTransactions(p.view.get(), list);
}

}  // namespace importtest

TEST(PenImportCommand, AFolderNamedAfterTheFileLandsRightAboveTheActiveLayer)
{
    importtest::PenFiles files;
    ASSERT_TRUE(files.made);
    Page p;
    std::vector<epKernel::Instance*> layers;
    for (int i = 0; i < 5; ++i)
        layers.push_back(p.paint(p.root));
    // The selection decides the active layer, and with it where the folder lands.
    p.select({layers[2]});
    // Taken after the layers are painted, so that the difference below is the import's alone.
    const int before = importtest::steps(p);
    bool ok = false;
    ASSERT_EQ(importtest::import(p, files.file("sketch.wpi"), ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(importtest::steps(p), before + 1);
    // Top first: the new folder comes just before the third layer.
    kr::vector<epKernel::Instance*> top = p.root->getChildren(false, false);
    // Five layers and the folder. From the top: layers 4 and 3, the folder, then layers 2, 1 and
    // 0.
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[1], layers[3]);
    EXPECT_EQ(top[3], layers[2]);
    epIllustration::LayerGroupItem* folder = Page::item(top[2]);
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(epIllustration::LayerGroup::getLayerGroup(top[2]), nullptr);
    EXPECT_EQ(std::string(folder->getDisplayName().asUTF8()), "sketch.wpi");
    EXPECT_EQ(std::u16string(ImportVandrelContext::create(nullptr)->getOperationName().asWChar()),
              u"Import Vandrel Operation");
    // One undo has to take out the folder with all it holds, leaving the five painted layers.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.root->getChildren(false, false).size(), 5);
}

TEST(PenImportCommand, EachPenLayerBecomesAVectorLayerOfItsPencilStrokes)
{
    importtest::PenFiles files;
    ASSERT_TRUE(files.made);
    // Three pen layers of one, no and two drawable strokes.
    const std::vector<std::vector<std::vector<std::pair<double, double>>>> pen = {
        {{{0, 0}, {40, 20}}}, {{{5, 5}}}, {{{10, 30}, {30, 10}}, {{20, 0}, {20, 40}}}};
    // Each inner list becomes one pen layer and each list of points one stroke. The lone point at
    // (5, 5) is written as a stroke too, but gives nothing to draw, hence the 0 expected below.
    Epos::Document d;
    for (const auto& l : pen) {
        Epos::Layer layer;
        for (const auto& s : l) {
            Epos::Stroke stroke;
            for (const auto& [x, y] : s)
                stroke.add(Epos::Point(x, y, 0, 1000, 0, 0, 0));
            layer.add(stroke);
        }
        d.add(layer);
    }
    d.complete = true;
    const std::string ink = files.file("three.inkml");
    ASSERT_TRUE(Epos::writeInkMLFile(ink.c_str(), &d, nullptr));
    Page p;
    // A painted layer is selected first, because an import without an active layer fails.
    p.select({p.paint(p.root)});
    bool ok = false;
    ASSERT_EQ(importtest::import(p, ink, ok), 1);
    EXPECT_TRUE(ok);
    kr::vector<epKernel::Instance*> top = p.root->getChildren(false, false);
    // The painted layer and the folder above it, which is therefore at index 0.
    ASSERT_EQ(top.size(), 2);
    epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getLayerGroup(top[0]);
    ASSERT_NE(folder, nullptr);
    std::vector<int> strokes;
    for (epKernel::Instance* child : folder->getChildren(false, false)) {
        epIllustration::VectorLayer* v = epIllustration::VectorLayer::getAsVectorLayer(Page::item(child));
        ASSERT_NE(v, nullptr);
        kr::vector<epKernel::Entity*> held;
        // The call returns the number of strokes, and that is what gets compared. A pen layer with
        // nothing drawable must still give a vector layer, so its 0 is kept in the list.
        strokes.push_back(v->getAllVectorStrokes(held));
    }
    // Listed top first: the last pen layer is the topmost.
    EXPECT_EQ(strokes, (std::vector<int>{2, 0, 1}));
}

TEST(PenImportCommand, UnreadableFilesAndPagesWithoutAnActiveLayerChangeNothing)
{
    importtest::PenFiles files;
    ASSERT_TRUE(files.made);
    // Starts true so that the false expected below can only have come from the import.
    bool ok = true;
    {
        Page empty;  // no layer, so nothing is active
        ASSERT_EQ(empty.root->getActiveLayer(), nullptr);
        // Zero or more means the context did start; whether its end reports success is left open,
        // and the failure is read from ok.
        EXPECT_GE(importtest::import(empty, files.file("sketch.wpi"), ok), 0);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(empty.root->getChildren(false, false).empty());
    }
    Page p;
    epKernel::Instance* a = p.paint(p.root);
    p.select({a});
    const int before = importtest::steps(p);
    for (const char* bad : {"empty.wpi", "two_descriptors.wpi", "missing.wpi"}) {
        SCOPED_TRACE(bad);
        // Set again for each file, as the previous pass left it false.
        ok = true;
        EXPECT_GE(importtest::import(p, files.file(bad), ok), 0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(p.root->getChildren(false, false).size(), 1);
        // A failed import must not leave an empty step in the undo history either.
        EXPECT_EQ(importtest::steps(p), before);
    }
    // The pen-file filter's road.
    EXPECT_FALSE(epIllustration::importVandrelOperation(p.view.get(), importtest::wide(files.file("empty.wpi"))));
    EXPECT_TRUE(epIllustration::importVandrelOperation(p.view.get(), importtest::wide(files.file("sketch.wpi"))));
    // The first layer and one folder: the failed call before added nothing.
    EXPECT_EQ(p.root->getChildren(false, false).size(), 2);
}
