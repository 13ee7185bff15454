// Drawings written as DXF and read back, checked by ezdxf.
#include <gtest/gtest.h>

#include "KtDbFixtures.h"
#include "ktdb/KtDbDxf.h"

#include <clocale>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

KtDbObjectId addRecord(KtDbDatabase& db, const std::string& key, TestRecord* rec)
{
    KtDbDictionary* nod = nullptr;
    EXPECT_EQ(ktdbOpenObject(nod, db.namedObjectsDictionaryId(), KtDb::kForWrite), Ostd::eOk);
    KtDbObjectId id;
    EXPECT_EQ(nod->setAt(key, rec, id), Ostd::eOk);
    nod->close();
    return id;
}

TestRecord* sample()
{
    auto* r = new TestRecord;
    r->count = 300;
    for (int i = 0; i < 300; ++i)
        r->bytes.push_back(static_cast<uint8_t>(i * 7));
    r->flag = true;
    r->where = KtGePoint3d(1.5, -2.25, 1e-300);
    r->scale = 0.1;
    return r;
}

struct VersionCase {
    KtDb::DwgVersion version;
    const char* name;
};

class DxfVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DxfVersions, WrittenFilePassesAuditAndReadsBack)
{
    TempDir dir;
    KtDbDatabase db;
    addRecord(db, "KR_RECORD", sample());
    auto* layer = new KtDbLayerTableRecord;
    layer->name = "Frozen";
    layer->isFrozen = true;
    KtDbObjectId layerId;
    ASSERT_EQ(db.addLayer(layer, layerId), Ostd::eOk);
    std::string path = dir.file("a.dxf");
    ASSERT_EQ(db.saveAs(path.c_str(), GetParam().version), Ostd::eOk);

    std::string out;
    int rc = runPython(kEzdxfAudit, path, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(GetParam().name), std::string::npos) << out;

    KtDbDatabase back(false);
    ASSERT_EQ(back.readDwgFile(path.c_str()), Ostd::eOk);
    EXPECT_EQ(back.originalFileVersion(), GetParam().version);
    KtDbDictionary* nod = nullptr;
    ASSERT_EQ(ktdbOpenObject(nod, back.namedObjectsDictionaryId(), KtDb::kForRead), Ostd::eOk);
    KtDbObjectId id;
    ASSERT_EQ(nod->getAt("KR_RECORD", id), Ostd::eOk);
    nod->close();
    TestRecord* rec = nullptr;
    ASSERT_EQ(ktdbOpenObject(rec, id, KtDb::kForRead), Ostd::eOk);
    EXPECT_EQ(rec->count, 300u);
    std::unique_ptr<TestRecord> expected(sample());
    EXPECT_EQ(rec->bytes, expected->bytes);
    EXPECT_TRUE(rec->flag);
    EXPECT_EQ(rec->where, KtGePoint3d(1.5, -2.25, 1e-300));
    EXPECT_EQ(rec->scale, 0.1);
    rec->close();
    KtDbObjectId frozen;
    ASSERT_EQ(back.getLayer("Frozen", frozen), Ostd::eOk);
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, frozen, KtDb::kForRead), Ostd::eOk);
    EXPECT_TRUE(l->isFrozen);
    EXPECT_FALSE(l->isLocked);
    l->close();
}

INSTANTIATE_TEST_SUITE_P(All, DxfVersions,
                         ::testing::Values(VersionCase{KtDb::kDHL_1015, "AC1015"}, VersionCase{KtDb::kDHL_1018, "AC1018"},
                                           VersionCase{KtDb::kDHL_1021, "AC1021"}, VersionCase{KtDb::kDHL_1024, "AC1024"}));

TEST(DxfFiler, MapsItemsToGroups)
{
    KtDbDxfFiler f;
    std::vector<uint8_t> bytes(300, 0xAB);
    f.writeUInt32(4000000000u);
    f.writeBytes(bytes.data(), 300);
    f.writeBool(true);
    f.writePoint3d(KtGePoint3d(1, 2, 3));
    std::vector<int> codes;
    for (auto& t : f.tags())
        codes.push_back(t.first);
    EXPECT_EQ(codes, (std::vector<int>{90, 310, 310, 310, 290, 10, 20, 30}));
    EXPECT_EQ(f.tags()[0].second, "4000000000");
    EXPECT_EQ(f.tags()[1].second.size(), 254u);  // 127 bytes
    EXPECT_EQ(f.tags()[3].second.size(), 92u);   // the 46 left
    EXPECT_EQ(f.tags()[5].second, "1.0");
}

TEST(DxfFiler, ReadsStopAtWrongOrMissingItems)
{
    KtDxfTags tags = {{90, "7"}, {310, "0A0B"}, {290, "1"}};
    KtDbDxfFiler f(&tags, 0);
    EXPECT_EQ(f.bytesAvailable(), 2u);
    uint32_t n = 0;
    ASSERT_EQ(f.readUInt32(&n), Ostd::eOk);
    EXPECT_EQ(n, 7u);
    uint8_t buf[4];
    // More bytes than the file holds is refused before anything is read.
    EXPECT_EQ(f.readBytes(buf, 4), Ostd::eFilerError);

    KtDbDxfFiler g(&tags, 0);
    bool b = false;
    EXPECT_EQ(g.readBool(&b), Ostd::eFilerError);  // a 90 where a 290 was asked for
    EXPECT_EQ(g.readUInt32(&n), Ostd::eFilerError);  // the status sticks

    KtDbDxfFiler h(&tags, 3);
    EXPECT_EQ(h.readBool(&b), Ostd::eEndOfFile);
    EXPECT_EQ(h.filerStatus(), Ostd::eOk);
}

TEST(DxfNumbers, IndependentOfTheLocale)
{
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool have = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(ktdxfFormatDouble(2.5), "2.5");
    double v = 0;
    EXPECT_TRUE(ktdxfParseDouble("2.5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(ktdxfParseDouble("2,5", v));
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!have)
        GTEST_SKIP() << "no de_DE locale here; checked under C only";
}

TEST(DxfHandles, SixtyFourBitHandlesSurvive)
{
    const char* dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n9\n$HANDSEED\n5\nFFFFFFFF00000010\n0\nENDSEC\n"
        "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nFFFFFFFF00000001\n330\n0\n100\nAcDbDictionary\n"
        "3\nK\n350\nFFFFFFFF00000002\n"
        "0\nKRTESTRECORD\n5\nFFFFFFFF00000002\n330\nFFFFFFFF00000001\n100\nTestRecord\n"
        "90\n2\n310\n0102\n290\n0\n10\n0\n20\n0\n30\n0\n40\n1\n0\nENDSEC\n0\nEOF\n";
    TestRecord::desc();
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    EXPECT_EQ(db.namedObjectsDictionaryId().handle(), 0xFFFFFFFF00000001ull);
    EXPECT_GE(db.handseed(), 0xFFFFFFFF00000010ull);
    KtDbObjectId id;
    KtDbDictionary* nod = nullptr;
    ASSERT_EQ(ktdbOpenObject(nod, db.namedObjectsDictionaryId(), KtDb::kForRead), Ostd::eOk);
    ASSERT_EQ(nod->getAt("K", id), Ostd::eOk);
    nod->close();
    EXPECT_EQ(id.handle(), 0xFFFFFFFF00000002ull);
    std::string text;
    ASSERT_EQ(db.writeDxfText(text, KtDb::kDHL_1024), Ostd::eOk);
    EXPECT_NE(text.find("\n5\nFFFFFFFF00000002\n"), std::string::npos);
}

TEST(DxfRead, RefusesBrokenAndUnknownFiles)
{
    struct Case {
        const char* text;
        Ostd::ErrorStatus status;
    } cases[] = {
        {"", Ostd::eBadDxfFile},
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n", Ostd::eBadDxfFile},  // no EOF
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nEOF\n", Ostd::eBadDxfFile},
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n0\nEOF\n", Ostd::eMakeMeProxy},
        {"x\nSECTION\n0\nEOF\n", Ostd::eBadDxfFile},
        {"0\nSECTION\n2\nHEADER\n0\nEOF\n", Ostd::eBadDxfFile},  // section never ends
    };
    for (const Case& c : cases) {
        KtDbDatabase db;
        EXPECT_EQ(db.readDxfText(c.text, std::strlen(c.text)), c.status) << c.text;
        // A failed read leaves the database as it was.
        EXPECT_FALSE(db.namedObjectsDictionaryId().isNull());
    }
    KtDbDatabase db;
    EXPECT_EQ(db.readDwgFile("/nonexistent/x.dxf"), Ostd::eFileNotFound);
}

TEST(DxfRead, EzdxfFileKeepsItsEntitiesThroughASave)
{
    TempDir dir;
    std::string src = dir.file("ez.dxf"), again = dir.file("again.dxf");
    std::string out;
    const char* make =
        "import sys, ezdxf\n"
        "doc = ezdxf.new(\"R2010\")\n"
        "msp = doc.modelspace()\n"
        "doc.layers.add(\"Locked\").lock()\n"
        "msp.add_line((0, 0), (10, 5), dxfattribs={\"layer\": \"Locked\"})\n"
        "msp.add_circle((3, 3), 2)\n"
        "msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])\n"
        "doc.saveas(sys.argv[1])\n";
    int rc = runPython(make, src, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_EQ(rc, 0) << out;
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(src.c_str()), Ostd::eOk);
    EXPECT_EQ(db.foreignEntityCount(), 3u);
    KtDbObjectId locked;
    ASSERT_EQ(db.getLayer("Locked", locked), Ostd::eOk);
    addRecord(db, "KR_RECORD", sample());
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    rc = runPython(kEzdxfAudit, again, out);
    EXPECT_EQ(rc, 0) << out;
    const char* count =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "print(sorted(e.dxftype() for e in doc.modelspace()), doc.layers.get(\"Locked\").is_locked())\n";
    rc = runPython(count, again, out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("['CIRCLE', 'LINE', 'LWPOLYLINE'] True"), std::string::npos) << out;
}

TEST(DxfSave, FailedSaveLeavesTheTargetAlone)
{
    TempDir dir;
    std::string path = dir.file("keep.dxf");
    {
        std::ofstream f(path);
        f << "old";
    }
    KtDbDatabase db;
    ktdbTestSetSharingViolationPath(path.c_str());
    EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eSharingViolation);
    ktdbTestSetSharingViolationPath(nullptr);
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(db.saveAs(dir.file("missing/x.dxf").c_str()), Ostd::eFileWriteError);
    ASSERT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
    EXPECT_EQ(slurp(path).rfind("0\nSECTION", 0), 0u);
}

}  // namespace

namespace {

TEST(DxfRead, RepeatedHandlesKeepTheFirstRecord)
{
    // Two layers and an entity under one handle: only the first is kept, and
    // nothing is freed twice.
    const char* dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
        "0\nLAYER\n5\n10\n2\nA\n70\n4\n0\nLAYER\n5\n10\n2\nB\n70\n0\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n10\n8\nA\n0\nENDSEC\n0\nEOF\n";
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    KtDbObjectId a, b;
    EXPECT_EQ(db.getLayer("A", a), Ostd::eOk);
    EXPECT_EQ(db.getLayer("B", b), Ostd::eKeyNotFound);
    EXPECT_EQ(a.handle(), 0x10u);
    EXPECT_EQ(db.foreignEntityCount(), 0u);
}

}  // namespace
