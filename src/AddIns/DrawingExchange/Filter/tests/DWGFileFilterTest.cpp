// The drawing file filter: its items, its refusal of DWG paths, the
// checks after an import and the deletion they offer.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Filter/DWGFileFilter.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/DrawingExchange/Filter/TranslatorLoader.h"

#include <string>
#include <vector>

namespace {

using epKernel::FileFilterExecuteContext;

krString::IString t16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Takes the flag as a plain integer so that a test can run through the flags by number.
kr::Reference<FileFilterExecuteContext> contextFor(int flag, const char* path)
{
    return FileFilterExecuteContext::create(static_cast<FileFilterExecuteContext::EExecuteFlag>(flag),
                                            krOS::Filename(t16(path)), nullptr);
}

TEST(DWGFileFilter, ItemsOfferDxfDrawings)
{
    auto f = epDWG::DWGFileFilter::create();
    EXPECT_STREQ(f->getFilterName().asChar(), "epDWGFile");
    ASSERT_EQ(f->getNumItems(), 5);
    const char* names[] = {"", "epDWGFileItem2010", "epDWGFileItem2007", "epDWGFileItem2004", "epDWGFileItem2000"};
    const int32_t modes[] = {13, 2, 2, 2, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(f->getItem(i)->getName().asChar(), names[i]);
        EXPECT_EQ(f->getItem(i)->getModeBits(), modes[i]);
        EXPECT_TRUE(f->getItem(i)->fileExtensionSupported(krString::CString("dxf")));
        // The unnamed first item is the one that also claims the dwg extension; the four versioned
        // items accept dxf and reject dwg.
        EXPECT_EQ(f->getItem(i)->fileExtensionSupported(krString::CString("dwg")), i == 0);
    }
    EXPECT_EQ(std::string(f->getItem(1)->getLabel().asUTF8()), "Ostrand 2010 Drawing (DXF)");
    EXPECT_NE(epDWG::getAsDWGExportOptions(f->getFileOptions(4, krString::IString())), nullptr);
    EXPECT_NE(epDWG::getAsDWGOpenOptions(f->getFileOptions(0, t16("/tmp/a.dxf"))), nullptr);
    // Kind 3 without a file name never reaches the translator.
    EXPECT_NE(epDWG::getAsDWGImportOptions(f->getFileOptions(3, krString::IString())), nullptr);
    // The loader's state is process-wide, so this also relies on no earlier test in the same
    // process having loaded the translator.
    EXPECT_FALSE(epDWG::TranslatorLoader::isLoaded());
}

// Refusal has to happen before the translator is needed: a DWG path fails with error 1 and a
// message, and the library stays unloaded.
TEST(DWGFileFilter, DwgPathsAndUnknownFlagsLoadNothing)
{
    auto f = epDWG::DWGFileFilter::create();
    for (int flag : {0, 1, 2, 3, 4, 5}) {
        // The upper-case extension shows that the path check does not depend on lower case.
        auto c = contextFor(flag, "/tmp/drawing.DWG");
        EXPECT_FALSE(f->execute(c.get()));
        EXPECT_EQ(c->getErrNo(), 1);
        EXPECT_EQ(std::string(c->getErrDescription().asUTF8()),
                  "DWG drawings cannot be read or written on this platform; use DXF.");
    }
    // Flag 6 with a DXF path succeeds without loading anything, and the count of 1 shows that
    // execute() kept no reference to the context.
    auto other = contextFor(6, "/tmp/drawing.dxf");
    EXPECT_TRUE(f->execute(other.get()));
    EXPECT_EQ(other->refs(), 1);
    EXPECT_FALSE(epDWG::TranslatorLoader::isLoaded());
}

TEST(OuterSpace, RectangleAroundTheCanvas)
{
    // The expected numbers fit a margin m of 2000, or the longer canvas side where that is larger,
    // with the minimum at -m and the maximum at side + 2m. For 100 x 50, m is 2000, which gives
    // 4100 and 4050; for 3000 x 1000, m is 3000, which gives 9000 and 7000. An empty canvas still
    // gets the 2000 margin.
    struct Case {
        int32_t w, h;
        epDWG::OuterSpaceRect r;
    } cases[] = {{100, 50, {-2000, -2000, 4100, 4050}}, {3000, 1000, {-3000, -3000, 9000, 7000}},
                 {0, 0, {-2000, -2000, 4000, 4000}}};
    for (const Case& c : cases) {
        epDWG::OuterSpaceRect r = epDWG::outerSpaceRect(c.w, c.h);
        EXPECT_EQ(r.minX, c.r.minX);
        EXPECT_EQ(r.minY, c.r.minY);
        EXPECT_EQ(r.maxX, c.r.maxX);
        EXPECT_EQ(r.maxY, c.r.maxY);
    }
}

// An imported illustration as the filter sees it.
class FakeDocument : public epDWG::ImportedDocumentAccess {
public:
    // The defaults describe a document that passes the checks and has both outer and small curves,
    // so a test changes just the condition it is about.
    bool illustration = true, savedByHost = true;
    int32_t w = 100, h = 50;
    std::vector<uint64_t> outside{11, 12}, small{21, 22, 23};
    // Deletions are recorded here as ids and transaction name; the outside and small lists stay as
    // they were.
    std::vector<std::pair<std::vector<uint64_t>, std::string>> deleted;
    epDWG::OuterSpaceRect asked{};
    double minLength = 0;
    bool canvasSize(epKernel::Document*, int32_t& cw, int32_t& ch) override
    {
        cw = w;
        ch = h;
        // The result tells whether the document is an illustration; the size is written either
        // way.
        return illustration;
    }
    bool savedByHostCad(epKernel::Document*) override { return savedByHost; }
    std::vector<uint64_t> curvesOutside(epKernel::Document*, const epDWG::OuterSpaceRect& r) override
    {
        asked = r;
        return outside;
    }
    std::vector<uint64_t> smallCurves(epKernel::Document*, double len) override
    {
        minLength = len;
        return small;
    }
    bool deleteCurves(epKernel::Document*, const std::vector<uint64_t>& ids, const krString::IString& name) override
    {
        deleted.emplace_back(ids, name.asUTF8());
        return true;
    }
};

class PostImport : public ::testing::Test {
protected:
    // The filter code reaches the document through a process-wide pointer that does not own it.
    // TearDown() clears it before doc is destroyed, so no later test reaches a dead fake.
    void SetUp() override { epDWG::setImportedDocumentAccess(&doc); }
    void TearDown() override { epDWG::setImportedDocumentAccess(nullptr); }
    FakeDocument doc;
};

TEST_F(PostImport, OuterSpaceCurvesGoInANamedTransactionWithoutAQuestion)
{
    auto f = epDWG::DWGFileFilter::create();
    auto c = contextFor(3, "/tmp/a.dxf");
    // With this option on, the outer curves are deleted during the check itself. The fake also
    // holds three small curves, yet the check returns false and smallCurves() stays empty, so the
    // user is asked nothing.
    c->setRemoveOuterSpaceVectors(true);
    c->setMinCurveLen(5);
    EXPECT_FALSE(f->postExecuteCheck(c.get()));
    // The fake canvas is 100 x 50, so the rectangle asked for is the one from the first row of the
    // OuterSpace cases.
    EXPECT_EQ(doc.asked.maxX, 4100);
    EXPECT_EQ(doc.asked.maxY, 4050);
    ASSERT_EQ(doc.deleted.size(), 1u);
    EXPECT_EQ(doc.deleted[0].first, (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(doc.deleted[0].second, "CullOuterSpaceCurve");
    EXPECT_TRUE(f->smallCurves().empty());
    // Both strings start with text to prove that getPostExecuteMessages() empties them when there
    // is nothing to ask, rather than leaving them alone.
    krString::IString q = t16("before"), d = t16("x");
    EXPECT_EQ(f->getPostExecuteMessages(q, d), 1);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(d.isEmpty());
}

TEST_F(PostImport, SmallCurvesAreOfferedAndDeletedOnlyOnYes)
{
    auto f = epDWG::DWGFileFilter::create();
    auto c = contextFor(3, "/tmp/a.dxf");
    c->setMinCurveLen(2.5);
    ASSERT_TRUE(f->postExecuteCheck(c.get()));
    // The minimum length from the context reaches the curve search unchanged.
    EXPECT_EQ(doc.minLength, 2.5);
    krString::IString q, d;
    EXPECT_EQ(f->getPostExecuteMessages(q, d), 1);
    EXPECT_EQ(std::string(q.asUTF8()), "3 very small curves were found. Delete them ? \n");
    // Answer 1 alone means yes. The others, the negative one included, count as handled and return
    // true but delete nothing.
    for (int answer : {0, 2, -1})
        EXPECT_TRUE(f->postExecuteAction(c.get(), answer));
    EXPECT_TRUE(doc.deleted.empty());
    EXPECT_TRUE(f->postExecuteAction(c.get(), 1));
    ASSERT_EQ(doc.deleted.size(), 1u);
    EXPECT_EQ(doc.deleted[0].first, (std::vector<uint64_t>{21, 22, 23}));
    EXPECT_EQ(doc.deleted[0].second, "CullSmallCurve");
}

TEST_F(PostImport, NoQuestionForOtherDocuments)
{
    // Each row breaks a single condition: not an illustration, not saved by the host, or pixel
    // resolution ignored. The fake still offers small curves, so the false result comes from that
    // condition.
    struct Case {
        bool illustration, savedByHost, ignoreResolution;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& k : cases) {
        doc.illustration = k.illustration;
        doc.savedByHost = k.savedByHost;
        auto f = epDWG::DWGFileFilter::create();
        auto c = contextFor(3, "/tmp/a.dxf");
        c->setIgnorePixelResolution(k.ignoreResolution);
        EXPECT_FALSE(f->postExecuteCheck(c.get()));
        EXPECT_TRUE(f->smallCurves().empty());
    }
    // The document is made acceptable again, so that the empty list of small curves is the sole
    // reason for asking nothing.
    doc.illustration = true;
    doc.savedByHost = true;
    doc.small.clear();
    auto f = epDWG::DWGFileFilter::create();
    auto c = contextFor(3, "/tmp/a.dxf");
    EXPECT_FALSE(f->postExecuteCheck(c.get()));
    // Without document access the check must return false, even when the removal of outer curves
    // would call for it.
    epDWG::setImportedDocumentAccess(nullptr);
    c->setRemoveOuterSpaceVectors(true);
    EXPECT_FALSE(f->postExecuteCheck(c.get()));
}

}  // namespace
