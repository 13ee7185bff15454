// The lists a copied layer item carries: their text form, how damaged
// texts read, and the round trip through the clipboard description file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "Kernel/Support/XML.h"

using epIllustration::ItemCopiedData;
using epIllustration::LineSeg;

namespace copiedtest {

std::string narrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

using Lists = kr::vector<kr::vector<LineSeg>>;

ItemCopiedData::CurveSelection segment(uint64_t stroke, uint64_t c0, uint64_t c1, double p0, double p1)
{
    ItemCopiedData::CurveSelection s;
    s.isSegment = 1;
    s.strokeId = stroke;
    s.intersectCurve0Id = c0;
    s.intersectCurve1Id = c1;
    s.param0 = p0;
    s.param1 = p1;
    return s;
}

// Points the clipboard file at a folder of the test's own, so programs
// that run side by side never share it; puts TMPDIR back afterwards.
struct ClipboardFolder {
    dmtest::TempFolder dir;
    std::string saved;
    bool had = false;
    ClipboardFolder()
    {
        if (const char* t = std::getenv("TMPDIR")) {
            had = true;
            saved = t;
        }
        ::setenv("TMPDIR", dir.path.c_str(), 1);
    }
    ~ClipboardFolder()
    {
        epKernel::GroupCopiedData::clear();
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

}  // namespace copiedtest

using namespace copiedtest;

TEST(CopiedDataText, OutlineListsWriteAndReadBack)
{
    struct Case {
        Lists lists;
        const char* text;
        int readBack;  // number of lists the text reads back as
    };
    const Case cases[] = {
        {{}, "", 0},
        // A single empty list writes nothing and so reads as no list.
        {{{}}, "", 0},
        {{{}, {}}, "|", 2},
        {{{}, {}, {}}, "||", 3},
        {{{LineSeg(3, 4, 9), LineSeg(4, 4, 2)}, {}}, "[3,4,9][4,4,2]|", 2},
        {{{LineSeg(-7, 2147483647, 15)}, {LineSeg(0, 0, 1)}}, "[-7,2147483647,15]|[0,0,1]", 2},
    };
    for (const Case& c : cases) {
        ItemCopiedData data;
        data.setLineSegsList(c.lists);
        EXPECT_EQ(narrow(data.getLineSegsListAsStr()), c.text);
        ItemCopiedData back;
        back.getLineSegsListFromStr(dmtest::wide(c.text));
        ASSERT_EQ(back.getLineSegsList().size(), c.readBack) << c.text;
        if (c.readBack == c.lists.size()) {
            EXPECT_EQ(back.getLineSegsList(), c.lists) << c.text;
        }
    }
}

TEST(CopiedDataText, IdentifiersAndSelectionsWriteAndReadBack)
{
    ItemCopiedData data;
    data.addFillRegion(17);
    data.addFillRegion(23);
    // Above the signed 32- and 64-bit ranges: written signed, read back
    // bit for bit.
    data.addVectorText(4294967296ull);
    data.addVectorText(0xFFFFFFFFFFFFFFFEull);
    ItemCopiedData::CurveSelection whole;
    whole.strokeId = 42;
    data.addCurveSelection(whole);
    data.addCurveSelection(segment(7, 8, 9, 0.1, 1.0 / 3.0));
    data.addPastedCurveSelection(segment(1, 2, 3, 0.5, 0.5));

    EXPECT_EQ(narrow(data.getFillRegionsAsStr()), "[17,]|[23,]");
    EXPECT_EQ(narrow(data.getVectorTextsAsStr()), "[4294967296,]|[-2,]");
    EXPECT_EQ(narrow(data.getCurveSelectionAsStr()),
              "[0, 42, 0, 0, 0, 0]|[1, 7, 8, 9, 0.10000000000000001, 0.33333333333333331]");

    ItemCopiedData back;
    back.getFillRegionsFromStr(data.getFillRegionsAsStr());
    back.getVectorTextsFromStr(data.getVectorTextsAsStr());
    back.getCurveSelectionFromStr(data.getCurveSelectionAsStr());
    EXPECT_EQ(back.getFillRegions(), data.getFillRegions());
    EXPECT_EQ(back.getVectorTexts(), data.getVectorTexts());
    // Parameters come back exactly, not cut at six decimals.
    EXPECT_EQ(back.getCurveSelection(), data.getCurveSelection());
    EXPECT_TRUE(back.getPastedCurveSelection().empty());
}

TEST(CopiedDataText, NumbersIgnoreTheLocale)
{
    // A locale with a decimal comma, where the system has one.
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if ((found = std::setlocale(LC_NUMERIC, name)))
            break;
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ItemCopiedData data;
    data.addCurveSelection(segment(5, 6, 7, 0.25, 2.5));
    const std::string text = narrow(data.getCurveSelectionAsStr());
    ItemCopiedData back;
    back.getCurveSelectionFromStr(dmtest::wide(text));
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "[1, 5, 6, 7, 0.25, 2.5]");
    ASSERT_EQ(back.getCurveSelection().size(), 1);
    EXPECT_EQ(back.getCurveSelection()[0], segment(5, 6, 7, 0.25, 2.5));
}

TEST(CopiedDataText, DamagedTextsReadWhatTheyCan)
{
    // Older writers' six decimals, blanks, signs and junk numbers.
    ItemCopiedData a;
    a.getCurveSelectionFromStr(dmtest::wide("[0, 42, 0, 0, 0.000000, 0.000000]|[1,  +3, x, -1, 1.5e1, junk][9, 9]"));
    ASSERT_EQ(a.getCurveSelection().size(), 2);
    ItemCopiedData::CurveSelection whole;
    whole.strokeId = 42;
    EXPECT_EQ(a.getCurveSelection()[0], whole);
    // Only the first bracketed group of a piece counts.
    EXPECT_EQ(a.getCurveSelection()[1], segment(3, 0, 0xFFFFFFFFFFFFFFFFull, 15.0, 0.0));

    // A piece without brackets ends the reading; what came before stays.
    ItemCopiedData b;
    b.getFillRegionsFromStr(dmtest::wide("[5,]|7,|[8,]"));
    EXPECT_EQ(b.getFillRegions(), kr::vector<uint64_t>({5}));
    b.getCurveSelectionFromStr(dmtest::wide("[0, 1, 0, 0, 0, 0]|[0, 2"));
    EXPECT_EQ(b.getCurveSelection().size(), 1);

    // An outline piece without brackets is an empty list, and reading goes
    // on; a piece of one character after the last separator is read too.
    ItemCopiedData c;
    c.getLineSegsListFromStr(dmtest::wide("[1,2,3]|oops|[4,5,6]|x"));
    const Lists expected = {{LineSeg(1, 2, 3)}, {}, {LineSeg(4, 5, 6)}, {}};
    EXPECT_EQ(c.getLineSegsList(), expected);

    // Numbers beyond the field saturate rather than wrap.
    ItemCopiedData d;
    d.getLineSegsListFromStr(dmtest::wide("[99999999999,-99999999999,4]"));
    ASSERT_EQ(d.getLineSegsList().size(), 1);
    EXPECT_EQ(d.getLineSegsList()[0][0], LineSeg(2147483647, -2147483647 - 1, 4));

    // Readers append to what is there.
    c.getLineSegsListFromStr(dmtest::wide("[7,7,7]"));
    EXPECT_EQ(c.getLineSegsList().size(), 5);
}

TEST(CopiedDataText, CopiesCarryEveryList)
{
    ItemCopiedData data;
    data.m_groupId = 12;
    data.setLineSegsList({{LineSeg(1, 1, 1)}});
    data.addCurveSelection(segment(1, 2, 3, 0.5, 0.75));
    data.addPastedCurveSelection(segment(4, 5, 6, 0.0, 1.0));
    data.addFillRegion(9);
    data.addVectorText(10);
    ItemCopiedData copy(data);
    ItemCopiedData assigned;
    assigned = data;
    for (const ItemCopiedData* c : {&copy, &assigned}) {
        EXPECT_EQ(c->m_groupId, 12u);
        EXPECT_EQ(c->getLineSegsList(), data.getLineSegsList());
        EXPECT_EQ(c->getCurveSelection(), data.getCurveSelection());
        EXPECT_EQ(c->getPastedCurveSelection(), data.getPastedCurveSelection());
        EXPECT_EQ(c->getFillRegions(), data.getFillRegions());
        EXPECT_EQ(c->getVectorTexts(), data.getVectorTexts());
    }
}

TEST(CopiedDataClipboard, ListsTravelThroughTheDescriptionFile)
{
    ClipboardFolder folder;
    // The first group goes through the writer, the second through a node
    // added to the existing file.
    ItemCopiedData first;
    first.setLineSegsList({{LineSeg(3, 4, 9), LineSeg(4, 4, 2)}, {}});
    first.addCurveSelection(segment(11, 12, 13, 0.125, 0.875));
    first.addPastedCurveSelection(segment(1, 1, 1, 0.0, 0.0));
    first.addFillRegion(17);
    first.addVectorText(23);
    ASSERT_TRUE(first.save(true));
    ItemCopiedData second;
    second.addFillRegion(0x8000000000000001ull);
    ASSERT_TRUE(second.save(false));
    ASSERT_EQ(epKernel::GroupCopiedData::getCopiedDataNumber(), 2);

    kr::Reference<epSupport::XMLDocument> xml =
        epSupport::XMLDocument::load(epKernel::GroupCopiedData::getCopyinfoLogFilename());
    ASSERT_FALSE(xml.isNull());
    const kr::vector<epSupport::XMLNode> children = xml->getRootNode().getChildren();
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(narrow(children[1].getProperty(dmtest::wide("LineSegsList"))), "[3,4,9][4,4,2]|");
    EXPECT_EQ(narrow(children[1].getProperty(dmtest::wide("FillRegions"))), "[17,]");
    EXPECT_EQ(narrow(children[2].getProperty(dmtest::wide("CurveSelection"))), "");

    ItemCopiedData a, b;
    ASSERT_TRUE(a.restore(0));
    ASSERT_TRUE(b.restore(1));
    EXPECT_EQ(a.getLineSegsList(), first.getLineSegsList());
    EXPECT_EQ(a.getCurveSelection(), first.getCurveSelection());
    EXPECT_TRUE(a.getPastedCurveSelection().empty());
    EXPECT_EQ(a.getFillRegions(), first.getFillRegions());
    EXPECT_EQ(a.getVectorTexts(), first.getVectorTexts());
    EXPECT_EQ(b.getFillRegions(), second.getFillRegions());
    EXPECT_TRUE(b.getLineSegsList().empty());
    EXPECT_TRUE(b.getCurveSelection().empty());
    EXPECT_TRUE(b.getVectorTexts().empty());
}
