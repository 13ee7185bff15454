// The drawing option records: text attributes in and out, source sizes
// through the signal, fit scales.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Filter/DWGOptions.h"

#include <map>
#include <string>
#include <vector>

namespace {

using krString::CString;
using krString::IString;

IString w(const char* s) { return IString(s, krString::UTF8Encoding); }

// A key listed twice keeps its last value, because the entries are assigned in order.
std::map<CString, IString> attrs(std::initializer_list<std::pair<const char*, const char*>> list)
{
    std::map<CString, IString> m;
    for (auto& [k, v] : list)
        m[CString(k)] = w(v);
    return m;
}

TEST(DWGExportOptions, AttributeTextsSetTheirFields)
{
    // Version texts are matched exactly. The unlisted "e2013" and the differently cased "E2010"
    // both end at e2004, which is also the version of a fresh record.
    struct Case {
        const char* version;
        epDWG::DWGExportOptions::EFileVersion want;
    } versions[] = {{"eR14", epDWG::DWGExportOptions::eR14}, {"e2000", epDWG::DWGExportOptions::e2000},
                    {"e2007", epDWG::DWGExportOptions::e2007}, {"e2010", epDWG::DWGExportOptions::e2010},
                    {"e2013", epDWG::DWGExportOptions::e2004}, {"E2010", epDWG::DWGExportOptions::e2004}};
    for (const Case& c : versions) {
        auto o = epDWG::DWGExportOptions::create();
        o->setAttributes(attrs({{"DWGVersion", c.version}}));
        EXPECT_EQ(o->getVersion(), c.want) << c.version;
    }
    auto o = epDWG::DWGExportOptions::create();
    EXPECT_EQ(o->getVersion(), epDWG::DWGExportOptions::e2004);
    EXPECT_EQ(o->getDimensionUnit(), epDWG::DWGExportOptions::eArtworkUnitMM);
    EXPECT_EQ(o->getResolution(), 52.0);
    EXPECT_EQ(o->getOptionsFlag(), 4);
    // A number is read up to the first character that does not fit, so "210.5mm" gives 210.5. An
    // unknown key is ignored and does not disturb the others.
    o->setAttributes(attrs({{"CurveSource", "eSelectedCurves"}, {"ArtworkLengthName", "210.5mm"},
                            {"ArtworkHeightName", "297"}, {"ArtworkUnitName", "eArtworkUnitCM"},
                            {"CanvasResolutionName", "300"}, {"Unknown", "1"}}));
    EXPECT_EQ(o->getCurveSrc(), epDWG::DWGExportOptions::eSelectedCurves);
    EXPECT_EQ(o->getWidth(), 210.5);
    EXPECT_EQ(o->getHeight(), 297.0);
    EXPECT_EQ(o->getDimensionUnit(), epDWG::DWGExportOptions::eArtworkUnitCM);
    EXPECT_EQ(o->getResolution(), 300.0);
    // Unrecognized text does not keep the earlier choice: the unit goes from centimetres back to
    // millimetres and the curve source back to the whole active page. Keys missing from the map
    // leave their fields alone, so the width is still 210.5 below.
    o->setAttributes(attrs({{"ArtworkUnitName", "cm"}, {"CurveSource", "x"}}));
    EXPECT_EQ(o->getDimensionUnit(), epDWG::DWGExportOptions::eArtworkUnitMM);
    EXPECT_EQ(o->getCurveSrc(), epDWG::DWGExportOptions::eAllCurvesInActivePage);
    // A copy carries every field.
    auto copy = epDWG::DWGExportOptions::create();
    *copy = *o;
    EXPECT_EQ(copy->getWidth(), 210.5);
    EXPECT_EQ(copy->getResolution(), 300.0);
    // The export record leaves the output string untouched for this key, unlike the import record,
    // which overwrites it.
    IString out = w("kept");
    o->getAttributes(CString("DWGVersion"), out);
    EXPECT_EQ(out, w("kept"));
}

TEST(DWGOptions, SizesResolutionsAndScalesMustBeFinitePositive)
{
    // Zero, negative, non-finite and non-numeric texts; "1e999" is beyond the range of a double.
    const char* bad[] = {"0", "-3", "inf", "nan", "abc", "1e999"};
    for (const char* text : bad) {
        auto e = epDWG::DWGExportOptions::create();
        // Valid sizes go in first, so that 100 and 50 afterwards prove that a bad text keeps the
        // present value.
        e->setAttributes(attrs({{"ArtworkLengthName", "100"}, {"ArtworkHeightName", "50"}}));
        e->setAttributes(attrs({{"ArtworkLengthName", text}, {"ArtworkHeightName", text}, {"CanvasResolutionName", text}}));
        EXPECT_EQ(e->getWidth(), 100.0) << text;
        EXPECT_EQ(e->getHeight(), 50.0) << text;
        EXPECT_EQ(e->getResolution(), 52.0) << text;
        auto i = epDWG::DWGImportOptions::create();
        i->setAttributes(attrs({{"ScaleFactor", text}, {"CanvasResolutionName", text}, {"PageSizeX", text},
                                {"PageSizeY", text}}));
        EXPECT_EQ(i->getScaleFactor(), 1.0) << text;
        EXPECT_EQ(i->getResolution(), 52.0) << text;
        int x = 0, y = 0;
        i->getPageSize(x, y);
        // Page sizes are integers, and the integer reading of "1e999" stops at the "e". It gives
        // 1, a valid size, so the defaults of 1600 and 1200 do not hold for this text.
        if (std::string(text) == "1e999")
            continue;  // an integer reading of "1"
        EXPECT_EQ(x, 1600) << text;
        EXPECT_EQ(y, 1200) << text;
    }
}

// Answers the size queries from a table, as the file filter does through
// the translator.
class SizeReceiver : public krRTB::SignalClient {
public:
    std::map<IString, std::pair<double, double>> sizes;
    std::vector<double> resolutions;
    // A name missing from the table leaves width and height as they were passed in, which stands
    // for a source whose size is unknown. The resolution is recorded even then.
    void answer(const IString& name, double resolution, double& width, double& height)
    {
        resolutions.push_back(resolution);
        auto it = sizes.find(name);
        if (it != sizes.end()) {
            width = it->second.first;
            height = it->second.second;
        }
    }
};

TEST(DWGImportOptions, FreshOptionsAndTheirAttributes)
{
    auto o = epDWG::DWGImportOptions::create();
    EXPECT_FALSE(o->isInited());
    EXPECT_EQ(o->getImportDestination(), epDWG::DWGImportOptions::eActivePage);
    EXPECT_EQ(o->getResolution(), 52.0);
    EXPECT_EQ(o->getActiveSourceIndex(), -1);
    EXPECT_EQ(o->getScaleFactor(), 1.0);
    EXPECT_EQ(o->getOptionsFlag(), 3);
    // An empty destination is still a value: it moves the record from the default active page to a
    // new page.
    o->setAttributes(attrs({{"ImportDestination", ""}, {"ActiveSrcIndex", "1"}, {"ScaleFactor", "2.5"},
                            {"PageSizeX", "800"}}));
    EXPECT_EQ(o->getImportDestination(), epDWG::DWGImportOptions::eNewPage);
    o->setSourceNames({w("Model"), w("Layout1")}, 1);
    // An index outside the two names, or none at all, reads as empty text. The scale comes back
    // with six decimals. PageSizeX reads as empty although it was set above, so getAttributes()
    // does not mirror setAttributes().
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"ImportSourceName_1", "Layout1"}, {"ImportSourceName_0", "Model"}, {"ImportSourceName_5", ""},
        {"ImportSourceName_", ""},          {"ActiveSrcIndex", "1"},        {"ScaleFactor", "2.500000"},
        {"ImportDestination", ""},          {"PageSizeX", ""},             {"CanvasResolutionName", ""},
    };
    for (const Case& c : cases) {
        // The old text must be replaced even where the expected value is empty.
        IString v = w("stale");
        o->getAttributes(CString(c.key), v);
        EXPECT_EQ(v, w(c.value)) << c.key;
    }
    EXPECT_EQ(o->getSelectedSourceName(), w("Layout1"));
    // The conversion helpers return the same object for a matching kind and null for another, so
    // callers have to test the result.
    epKernel::IFileOptions* base = o.get();
    EXPECT_EQ(epDWG::getAsDWGImportOptions(base), o.get());
    EXPECT_EQ(epDWG::getAsDWGExportOptions(base), nullptr);
}

TEST(DWGImportOptions, FitScalesFromSourceSizes)
{
    // The fit is the larger of width / 1600 and height / 1200, the default page. For 3200 x 1200
    // the ratios are 2 and 1, giving 2; for 800 x 600 both are 0.5, so a small source yields less
    // than 1. A size of 0 x 0 gives 0.
    struct Case {
        double w, h, fit;
    } cases[] = {{3200, 1200, 2.0}, {1600, 2400, 2.0}, {800, 600, 0.5}, {0, 0, 0.0}};
    for (const Case& c : cases) {
        auto o = epDWG::DWGImportOptions::create();
        SizeReceiver r;
        r.sizes[w("A")] = {c.w, c.h};
        o->sourceSizeSignal().connect(&r, &SizeReceiver::answer);
        o->setSourceNames({w("A")}, 0);
        EXPECT_EQ(o->computeFitScale(), c.fit) << c.w << "x" << c.h;
        IString v;
        o->getAttributes(CString("SourceSizeX"), v);
        // std::to_string() prints six decimals, the same form the attribute uses, so 800 is
        // compared as "800.000000".
        EXPECT_EQ(v, w(c.fit == 0 ? "0.000000" : std::to_string(c.w).c_str())) << c.w;
        ASSERT_FALSE(r.resolutions.empty());
        EXPECT_EQ(r.resolutions[0], 52.0);
    }
    // The static form takes the page as arguments: 10000 / 1600 is 6.25 and outweighs 100 / 1200.
    EXPECT_EQ(epDWG::DWGImportOptions::computeFitScale(10000, 100, 1600, 1200), 6.25);
}

TEST(DWGImportOptions, ImportAllAndEverySourceFitScale)
{
    auto o = epDWG::DWGImportOptions::create();
    SizeReceiver r;
    r.sizes[w("A")] = {3200, 1200};
    r.sizes[w("C")] = {1600, 2400};
    o->sourceSizeSignal().connect(&r, &SizeReceiver::answer);
    // Index 3 is one past the last of the three names and selects all sources, but this takes
    // effect once the destination is a new page.
    o->setSourceNames({w("A"), w("B"), w("C")}, 3);
    EXPECT_FALSE(o->isImportAll());  // the active page never takes all
    o->setAttributes(attrs({{"ImportDestination", "eNewPage"}}));
    EXPECT_TRUE(o->isImportAll());
    // No single scale fits several sources, so -1 is returned in place of one.
    EXPECT_EQ(o->computeFitScale(), -1.0);
    IString v;
    o->getAttributes(CString("FitScaleFactor"), v);
    EXPECT_EQ(v, w("-1.000000"));
    // The initial 9 shows that the result replaces the vector's content instead of being appended
    // to it.
    std::vector<double> all{9};
    ASSERT_TRUE(o->computeAllFitScales(all));
    // The receiver has no size for B. Its entry becomes 0 and keeps its place, so positions still
    // match the source names, and the call as a whole succeeds.
    EXPECT_EQ(all, (std::vector<double>{2.0, 0.0, 2.0}));
    // Without a receiver every query fails.
    auto lone = epDWG::DWGImportOptions::create();
    // The starting 5 shows that a failed query resets the width to 0 instead of leaving the
    // caller's value.
    double width = 5, height = 5;
    EXPECT_FALSE(lone->getSourceSize(w("A"), width, height));
    EXPECT_EQ(width, 0.0);
}

TEST(DWGOpenOptions, AutoImportFromItsInteger)
{
    // The text is read as an integer and anything but 0 is true. Words and empty text read as 0,
    // so they switch the option off although it starts on.
    struct Case {
        const char* text;
        bool want;
    } cases[] = {{"0", false}, {"1", true}, {"7", true}, {"no", false}, {"", false}};
    for (const Case& c : cases) {
        auto o = epDWG::DWGOpenOptions::create();
        EXPECT_TRUE(o->autoImport());
        o->setAttributes(attrs({{"autoImport", c.text}}));
        EXPECT_EQ(o->autoImport(), c.want) << c.text;
        // A fresh copy starts with true, so the rows that expect false prove that the assignment
        // carried the field.
        auto copy = epDWG::DWGOpenOptions::create();
        *copy = *o;
        EXPECT_EQ(copy->autoImport(), c.want);
    }
}

}  // namespace
