// Drawings written as DXF and read back, checked by ezdxf.
#include <gtest/gtest.h>

#include "KtDbFixtures.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbDxf.h"
#include "ktdb/KtDbImport.h"

#include <clocale>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Each layout by name with the types of its entities.
const char* kEzdxfLayoutTypes =
    "import sys, ezdxf\n"
    "doc = ezdxf.readfile(sys.argv[1])\n"
    "for l in sorted(doc.layouts, key=lambda l: l.name): print(l.name, [e.dxftype() for e in l])\n";

// Binary mode keeps the line ends as they are on disk, so comparisons see the real bytes. A file
// that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns one. The record belongs to the database after setAt.
KtDbObjectId addRecord(KtDbDatabase& db, const std::string& key, TestRecord* rec)
{
    KtDbDictionary* nod = nullptr;
    EXPECT_EQ(ktdbOpenObject(nod, db.namedObjectsDictionaryId(), KtDb::kForWrite), Ostd::eOk);
    KtDbObjectId id;
    EXPECT_EQ(nod->setAt(key, rec, id), Ostd::eOk);
    nod->close();
    return id;
}

// Gives a new but always equal record, owned by the caller, so a test can store one and build
// another to compare with. The count matches the number of bytes. The bytes wrap at 256 (i = 37
// gives 259, stored as 3), and 300 of them do not fit in one binary group. 1e-300 and 0.1 are
// there to show any loss when doubles pass through text.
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

// Pairs a version constant with the version string that must turn up in the output of the ezdxf
// audit.
struct VersionCase {
    KtDb::DwgVersion version;
    const char* name;
};

class DxfVersions : public ::testing::TestWithParam<VersionCase> {};

// The saved file is checked twice, first by ezdxf as an independent reader and then by this
// library. An error made the same way in writing and reading would pass the second check but not
// the first.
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
    // A result of -1 means that ezdxf is not installed and skips the test; any other non-zero
    // result is a real failure. The other tests that run Python treat it the same way.
    int rc = runPython(kEzdxfAudit, path, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(GetParam().name), std::string::npos) << out;

    // Reading into a separate database makes sure that nothing checked below is left over from the
    // one that wrote the file.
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
    // This copy never enters a database, so the test owns it and the unique_ptr frees it, even if
    // a later check returns early.
    std::unique_ptr<TestRecord> expected(sample());
    EXPECT_EQ(rec->bytes, expected->bytes);
    EXPECT_TRUE(rec->flag);
    // The comparison is exact on purpose. Written with a fixed number of decimals, 1e-300 would
    // come back as 0.
    EXPECT_EQ(rec->where, KtGePoint3d(1.5, -2.25, 1e-300));
    EXPECT_EQ(rec->scale, 0.1);
    rec->close();
    KtDbObjectId frozen;
    ASSERT_EQ(back.getLayer("Frozen", frozen), Ostd::eOk);
    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, frozen, KtDb::kForRead), Ostd::eOk);
    EXPECT_TRUE(l->isFrozen);
    // DXF keeps frozen and locked as separate bits of one flag group, so a mixed-up bit would show
    // here and not in the check above.
    EXPECT_FALSE(l->isLocked);
    l->close();
}

// Runs the round trip once for each version listed here.
INSTANTIATE_TEST_SUITE_P(All, DxfVersions,
                         ::testing::Values(VersionCase{KtDb::kDHL_1015, "AC1015"}, VersionCase{KtDb::kDHL_1018, "AC1018"},
                                           VersionCase{KtDb::kDHL_1021, "AC1021"}, VersionCase{KtDb::kDHL_1024, "AC1024"}));

// Fixes the group code each kind of item is written under: 90 for an unsigned integer, 310 for
// bytes, 290 for a bool, and 10, 20 and 30 for a point. The bytes make three groups because 300 =
// 127 + 127 + 46, which shifts the bool to index 4 and the point to index 5.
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
    // The number is above the largest signed 32-bit value, 2147483647, so writing it through a
    // signed type would give a negative number.
    EXPECT_EQ(f.tags()[0].second, "4000000000");
    // Two hex digits stand for each byte, so the lengths are 254 and 92 characters.
    EXPECT_EQ(f.tags()[1].second.size(), 254u);  // 127 bytes
    EXPECT_EQ(f.tags()[3].second.size(), 92u);   // the 46 left
    // A whole number written as a real keeps its decimal point, so it is not mistaken for an
    // integer.
    EXPECT_EQ(f.tags()[5].second, "1.0");
}

// The three filers read the same list but each keeps its own position and status, so the failure
// of one does not affect the next.
TEST(DxfFiler, ReadsStopAtWrongOrMissingItems)
{
    KtDxfTags tags = {{90, "7"}, {310, "0A0B"}, {290, "1"}};
    KtDbDxfFiler f(&tags, 0);
    // "0A0B" is two bytes. They are counted although the filer still stands on the 90 before them,
    // so a reader can check a stored length before it makes room for the data.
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
    // The item at this position really is a 90, so this read would succeed on a new filer. It
    // fails because the wrong read before it has set the status.
    EXPECT_EQ(g.readUInt32(&n), Ostd::eFilerError);  // the status sticks

    // Starts just past the last of the three items. Running out is reported by the read itself but
    // leaves the filer's status at eOk, unlike the wrong item above.
    KtDbDxfFiler h(&tags, 3);
    EXPECT_EQ(h.readBool(&b), Ostd::eEndOfFile);
    EXPECT_EQ(h.filerStatus(), Ostd::eOk);
}

TEST(DxfNumbers, IndependentOfTheLocale)
{
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the string that setlocale returns may be overwritten by the next
    // call to it. A null argument only asks for the current locale and changes nothing.
    std::string saved = old ? old : "C";
    bool have = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(ktdxfFormatDouble(2.5), "2.5");
    double v = 0;
    EXPECT_TRUE(ktdxfParseDouble("2.5", v));
    EXPECT_EQ(v, 2.5);
    // A parser that follows the locale would accept the comma here, so this must fail even while
    // the German locale is set.
    EXPECT_FALSE(ktdxfParseDouble("2,5", v));
    // The locale belongs to the whole process, so it is put back before the skip below returns;
    // otherwise later tests would run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!have)
        GTEST_SKIP() << "no de_DE locale here; checked under C only";
}

TEST(DxfHandles, SixtyFourBitHandlesSurvive)
{
    // A small drawing whose handles all have the upper 32 bits set. Cut to 32 bits they would
    // become 1, 2 and 10 hex and still look valid, so only the exact comparisons below would
    // notice. The dictionary has owner 0, which makes it the root, and its entry K points at the
    // record.
    const char* dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n9\n$HANDSEED\n5\nFFFFFFFF00000010\n0\nENDSEC\n"
        "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nFFFFFFFF00000001\n330\n0\n100\nAcDbDictionary\n"
        "3\nK\n350\nFFFFFFFF00000002\n"
        "0\nKRTESTRECORD\n5\nFFFFFFFF00000002\n330\nFFFFFFFF00000001\n100\nTestRecord\n"
        "90\n2\n310\n0102\n290\n0\n10\n0\n20\n0\n30\n0\n40\n1\n0\nENDSEC\n0\nEOF\n";
    // Asks for the class before the read, because this test makes no TestRecord of its own before
    // the reader meets one.
    TestRecord::desc();
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    EXPECT_EQ(db.namedObjectsDictionaryId().handle(), 0xFFFFFFFF00000001ull);
    // The seed may have moved on while reading, but it must not fall below the one in the file, or
    // new objects could get handles already in use.
    EXPECT_GE(db.handseed(), 0xFFFFFFFF00000010ull);
    KtDbObjectId id;
    KtDbDictionary* nod = nullptr;
    ASSERT_EQ(ktdbOpenObject(nod, db.namedObjectsDictionaryId(), KtDb::kForRead), Ostd::eOk);
    ASSERT_EQ(nod->getAt("K", id), Ostd::eOk);
    nod->close();
    EXPECT_EQ(id.handle(), 0xFFFFFFFF00000002ull);
    std::string text;
    ASSERT_EQ(db.writeDxfText(text, KtDb::kDHL_1024), Ostd::eOk);
    // The line ends on both sides make sure that the whole value of a group 5 is matched, and not
    // part of a longer number.
    EXPECT_NE(text.find("\n5\nFFFFFFFF00000002\n"), std::string::npos);
}

TEST(DxfRead, RefusesBrokenAndUnknownFiles)
{
    // The cases tell several failures apart. A text without its end-of-file tag was cut short and
    // gives eEndOfFile, while one that has the tag but an unfinished section is malformed and
    // gives eBadDxfFile. A version too old to read is a bad file; one too new has a status of its
    // own.
    struct Case {
        const char* text;
        Ostd::ErrorStatus status;
    } cases[] = {
        {"", Ostd::eBadDxfFile},
        // No end-of-file tag: the text was cut short.
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n", Ostd::eEndOfFile},
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nEOF\n", Ostd::eBadDxfFile},
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n0\nEOF\n", Ostd::eMakeMeProxy},
        {"x\nSECTION\n0\nEOF\n", Ostd::eBadDxfFile},
        {"0\nSECTION\n2\nHEADER\n0\nEOF\n", Ostd::eBadDxfFile},  // section never ends
    };
    for (const Case& c : cases) {
        // Each case starts from a default database, which already has its root dictionary. That is
        // what makes the check after the failed read meaningful.
        KtDbDatabase db;
        EXPECT_EQ(db.readDxfText(c.text, std::strlen(c.text)), c.status) << c.text;
        // A failed read leaves the database as it was.
        EXPECT_FALSE(db.namedObjectsDictionaryId().isNull());
    }
    KtDbDatabase db;
    EXPECT_EQ(db.readDwgFile("/nonexistent/x.dxf"), Ostd::eFileNotFound);
}

// A saved drawing cut short, at every length, ends early: inside a group
// code, between a code and its value, inside a value. Only the line end
// after the end-of-file tag may go.
TEST(DxfRead, EveryCutOfASavedDrawingEndsEarly)
{
    KtDbDatabase saved;
    std::string text;
    ASSERT_EQ(saved.writeDxfText(text, KtDb::kDHL_1024), Ostd::eOk);
    ASSERT_GT(text.size(), 200u);
    // The position of the last EOF marks the shortest text that is still complete. If the text is
    // 1000 characters long and ends in "EOF" and a line feed, last is 996, and only the cut at 999
    // may succeed.
    const size_t last = text.rfind("EOF");
    ASSERT_NE(last, std::string::npos);
    // Starts at 1 because an empty text is not a cut drawing but a bad file, as the cases above
    // show. Every length is read from the start into a new database, so the time grows with the
    // square of the text's size.
    for (size_t n = 1; n < text.size(); ++n) {
        KtDbDatabase db;
        EXPECT_EQ(db.readDxfText(text.data(), n), n >= last + 3 ? Ostd::eOk : Ostd::eEndOfFile)
            << "cut at " << n << " of " << text.size() << ": " << text.substr(n > 20 ? n - 20 : 0, 20);
    }
}

// Here the file comes from another writer, which shows that the reader does not depend on habits
// of this library's own output. A record is added before saving, so the second file mixes what was
// read with what was made here.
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
    // Foreign entities are those kept as read because no class here takes them. Zero means that
    // the line, the circle and the polyline all became real objects.
    EXPECT_EQ(db.foreignEntityCount(), 0u);
    KtDbObjectId locked;
    ASSERT_EQ(db.getLayer("Locked", locked), Ostd::eOk);
    addRecord(db, "KR_RECORD", sample());
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    rc = runPython(kEzdxfAudit, again, out);
    EXPECT_EQ(rc, 0) << out;
    // The types are sorted in the script, so the expected text does not depend on the order in
    // which the entities were written.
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
        // The inner block closes the stream, so "old" is on disk and the file is no longer held
        // open when the save begins.
        std::ofstream f(path);
        f << "old";
    }
    KtDbDatabase db;
    // From here a save to this path is answered as if another program held the file. The setting
    // lives outside the database, so it must be cleared again before the real save below and
    // before other tests run.
    ktdbTestSetSharingViolationPath(path.c_str());
    EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eSharingViolation);
    ktdbTestSetSharingViolationPath(nullptr);
    EXPECT_EQ(slurp(path), "old");
    // The directory does not exist, so this save fails while writing. It has another path and does
    // not touch the file kept above.
    EXPECT_EQ(db.saveAs(dir.file("missing/x.dxf").c_str()), Ostd::eFileWriteError);
    ASSERT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
    // With 0 as its second argument rfind only looks at the start of the text, so this asks
    // whether the new file begins with a section, which also proves that the old content is gone.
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
    // Handles in DXF are hexadecimal, so the repeated 10 in the text is 0x10, which is 16.
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    KtDbObjectId a, b;
    EXPECT_EQ(db.getLayer("A", a), Ostd::eOk);
    EXPECT_EQ(db.getLayer("B", b), Ostd::eKeyNotFound);
    EXPECT_EQ(a.handle(), 0x10u);
    // The line under the repeated handle is dropped altogether. If it were kept as a foreign
    // entity, a later save would write the handle twice.
    EXPECT_EQ(db.foreignEntityCount(), 0u);
}

// A POLYLINE's VERTEX records become its vertices as they are read; one
// that cannot be read leaves the whole polyline as it was read, its
// vertices' groups with it, and the groups before the geometry (its layer)
// are read either way.
TEST(DxfRead, PolylineVertexRecordsFoldIntoVerticesOrStayAsRead)
{
    // In the polyline's own groups, 66 announces that vertices follow and 70 with value 1 marks it
    // as closed. Its layer, A, stands before the geometry.
    const std::string head =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n5\n10\n2\nA\n70\n0\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n5\n20\n8\nA\n100\nAcDbEntity\n100\nAcDb2dPolyline\n66\n1\n"
        "10\n0\n20\n0\n30\n0\n70\n1\n";
    const std::string vertex1 = "0\nVERTEX\n5\n21\n8\nA\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n1.5\n20\n2.5\n42\n0.25\n70\n0\n";
    // The line after SEQEND shows that reading goes on at the right record, whether or not the
    // polyline before it could be read.
    const std::string tail = "0\nSEQEND\n5\n23\n8\nA\n0\nLINE\n5\n30\n8\nA\n100\nAcDbEntity\n100\nAcDbLine\n"
                             "10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n";
    // Only the second vertex differs between the cases. Where it is bad, the good first vertex
    // must not be lost either.
    struct Case {
        const char* name;
        std::string vertex2;
        bool read;
    };
    // The good case writes the record's name with blanks around it, which must still be taken as a
    // vertex. The bad ones use 7.75, a value found nowhere else in the text, so it can be searched
    // for in the output.
    const Case cases[] = {
        {"two vertices", "0\n VERTEX \n5\n22\n8\nA\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n7\n20\n8\n70\n0\n", true},
        {"a vertex without its y", "0\nVERTEX\n5\n22\n8\nA\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n7.75\n70\n0\n", false},
        {"a vertex flag out of range", "0\nVERTEX\n5\n22\n8\nA\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n7.75\n20\n8\n70\n999\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string dxf = head + vertex1 + k.vertex2 + tail;
        KtDbDatabase db(false);
        ASSERT_EQ(db.readDxfText(dxf.c_str(), dxf.size()), Ostd::eOk);
        KtDbObjectId layer;
        ASSERT_EQ(db.getLayer("A", layer), Ostd::eOk);
        KtDbLine* line = nullptr;
        // Handles in the text are hexadecimal, so the line's 30 is 0x30 here. The test builds the
        // id straight from the handle because no table lists entities by name.
        ASSERT_EQ(ktdbOpenObject(line, KtDbObjectId(&db, 0x30), KtDb::kForRead), Ostd::eOk);
        EXPECT_EQ(line->layerId().handle(), layer.handle());
        line->close();
        KtDb2dPolyline* p = nullptr;
        const Ostd::ErrorStatus opened = ktdbOpenObject(p, KtDbObjectId(&db, 0x20), KtDb::kForRead);
        if (!k.read) {
            EXPECT_NE(opened, Ostd::eOk);
            // One foreign entity and not several: the vertices and the end record are kept as part
            // of their polyline and do not count on their own.
            EXPECT_EQ(db.foreignEntityCount(), 1u);
            std::string text;
            ASSERT_EQ(db.writeDxfText(text, KtDb::kDHL_1015), Ostd::eOk);
            // 1.5 comes from the good vertex and 7.75 from the bad one, so both were written back
            // with the polyline.
            EXPECT_NE(text.find("\n1.5\n"), std::string::npos);
            EXPECT_NE(text.find("\n7.75\n"), std::string::npos);
            continue;
        }
        ASSERT_EQ(opened, Ostd::eOk);
        EXPECT_EQ(p->layerId().handle(), layer.handle());
        EXPECT_TRUE(p->closed);
        ASSERT_EQ(p->vertices.size(), 2u);
        EXPECT_EQ(p->vertices[0].position.x, 1.5);
        EXPECT_EQ(p->vertices[0].position.y, 2.5);
        EXPECT_EQ(p->vertices[0].bulge, 0.25);
        EXPECT_EQ(p->vertices[1].position.x, 7.0);
        // The second vertex has no group 42, so its bulge is the default for a straight segment
        // and must not carry over the 0.25 of the vertex before it.
        EXPECT_EQ(p->vertices[1].bulge, 0.0);
        p->close();
        EXPECT_EQ(db.foreignEntityCount(), 0u);
    }
}

// The entities are read from the text record by record: comments among a
// polyline's VERTEX records, a second ENTITIES section, a section without
// its end and a text cut among the entities read as a whole tag list would.
TEST(DxfRead, EntitiesReadFromTheTextAsFromTheirGroups)
{
    const std::string head = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    // Comments (group 999) stand before the first vertex, inside it between its y and its flags,
    // and after the last one. None of them may end a record or take the place of a value.
    const std::string polyline =
        "0\nPOLYLINE\n5\n20\n100\nAcDbEntity\n100\nAcDb2dPolyline\n66\n1\n10\n0\n20\n0\n30\n0\n70\n0\n"
        "999\nfirst\n0\nVERTEX\n5\n21\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n1\n20\n2\n999\nmid\n70\n0\n"
        "0\nVERTEX\n5\n22\n100\nAcDbVertex\n100\nAcDb2dVertex\n10\n3\n20\n4\n70\n0\n999\nlast\n0\nSEQEND\n5\n23\n";
    const std::string line =
        "0\nLINE\n5\n30\n100\nAcDbEntity\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
    const std::string entities = "0\nSECTION\n2\nENTITIES\n";
    const std::string second = entities + line + "0\nENDSEC\n";
    // The search finds the first vertex's flag group, and adding 3 keeps just "70" and its line
    // end. The text therefore stops where a value is due, with a polyline and a vertex both begun.
    const std::string cut = polyline.substr(0, polyline.find("70\n0\n0\nVERTEX") + 3);  // a code without its value
    struct Case {
        const char* name;
        std::string text;
        Ostd::ErrorStatus status;
        size_t vertices;  // of the polyline 20
        bool line;        // the line 30 read
    };
    // Only the first ENTITIES section counts: the line in the second one is expected to be absent,
    // while the same line within the first section is read. The two failing cases give 0 and false
    // as fillers, which are never checked.
    const Case cases[] = {
        {"comments among the vertices", head + entities + polyline + "0\nENDSEC\n0\nEOF\n", Ostd::eOk, 2, false},
        {"a second entities section", head + entities + polyline + "0\nENDSEC\n" + second + "0\nEOF\n", Ostd::eOk, 2,
         false},
        {"a line after the polyline", head + entities + polyline + line + "0\nENDSEC\n0\nEOF\n", Ostd::eOk, 2, true},
        {"no end of the section", head + entities + polyline + "0\nEOF\n", Ostd::eBadDxfFile, 0, false},
        {"cut among the vertices", head + entities + cut, Ostd::eEndOfFile, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KtDbDatabase db(false);
        ASSERT_EQ(db.readDxfText(k.text.c_str(), k.text.size()), k.status);
        // After an expected failure there is nothing to open, so the case ends here.
        if (k.status != Ostd::eOk)
            continue;
        KtDb2dPolyline* p = nullptr;
        ASSERT_EQ(ktdbOpenObject(p, KtDbObjectId(&db, 0x20), KtDb::kForRead), Ostd::eOk);
        // Has to be an ASSERT, because the next lines index the second vertex.
        ASSERT_EQ(p->vertices.size(), k.vertices);
        EXPECT_EQ(p->vertices[1].position.x, 3.0);
        EXPECT_EQ(p->vertices[1].position.y, 4.0);
        p->close();
        KtDbLine* l = nullptr;
        EXPECT_EQ(ktdbOpenObject(l, KtDbObjectId(&db, 0x30), KtDb::kForRead) == Ostd::eOk, k.line);
        // The pointer stays null where the line was not read, and only an opened object may be
        // closed.
        if (l)
            l->close();
        // Also shows that the line of a second section is not kept as a foreign entity but left
        // out.
        EXPECT_EQ(db.foreignEntityCount(), 0u);
    }
}

}  // namespace

namespace {

// Every layout by name with its entities: type, layer, rounded geometry and
// extended data, so that two files can be compared as ezdxf reads them.
const char* kEzdxfLayoutDump =
    "import sys, ezdxf\n"
    "doc = ezdxf.readfile(sys.argv[1])\n"
    "r = lambda v: tuple(round(float(x), 6) for x in v)\n"
    "def geo(e):\n"
    "    t = e.dxftype()\n"
    "    if t == \"LINE\": return (r(e.dxf.start), r(e.dxf.end))\n"
    "    if t == \"CIRCLE\": return (r(e.dxf.center), round(e.dxf.radius, 6), r(e.dxf.extrusion.normalize()))\n"
    "    if t == \"ARC\": return (r(e.dxf.center), round(e.dxf.radius, 6), round(e.dxf.start_angle, 6), round(e.dxf.end_angle, 6))\n"
    "    if t == \"ELLIPSE\": return (r(e.dxf.center), r(e.dxf.major_axis), round(e.dxf.ratio, 6), round(e.dxf.start_param, 6), round(e.dxf.end_param, 6))\n"
    "    if t == \"SPLINE\": return (e.dxf.degree, [r(p) for p in e.control_points], r(e.knots), r(e.weights), e.closed)\n"
    "    if t == \"LWPOLYLINE\": return [r(p) for p in e.get_points(\"xy\")]\n"
    "    if t == \"VIEWPORT\": return (r(e.dxf.center), round(e.dxf.width, 6), round(e.dxf.height, 6))\n"
    "    return None\n"
    "def xd(e):\n"
    "    if not e.xdata: return []\n"
    "    return sorted((a, [(c, round(v, 6) if isinstance(v, float) else (r(v) if isinstance(v, tuple) or hasattr(v, \"x\") else v)) for c, v in e.get_xdata(a)]) for a in e.xdata.data)\n"
    "for layout in sorted(doc.layouts, key=lambda l: l.name):\n"
    "    print(\"layout\", layout.name)\n"
    "    for e in layout:\n"
    "        print(\" \", e.dxftype(), e.dxf.layer, e.dxf.get(\"true_color\"), geo(e), xd(e))\n";

// Compares the file before and after a save through ezdxf's eyes, not this library's, so data lost
// in reading cannot hide behind an equal loss in writing. The drawing has one entity or more of
// each kind handled, spread over model space and two paper layouts.
TEST(DxfRead, OpenThenSaveKeepsLayoutsEntitiesAndExtendedData)
{
    TempDir dir;
    std::string src = dir.file("sheets.dxf"), again = dir.file("again.dxf");
    std::string out;
    const char* make =
        "import sys, ezdxf\n"
        "doc = ezdxf.new(\"R2010\")\n"
        "doc.appids.add(\"KRAPP\")\n"
        "doc.layers.add(\"Ink\")\n"
        "msp = doc.modelspace()\n"
        "x = [(1001, \"KRAPP\"), (1000, \"tag\"), (1070, 7), (1071, 123456), (1040, 2.5), (1010, (1, 2, 3))]\n"
        "msp.add_line((0, 0, 0), (10, 5, 1), dxfattribs={\"layer\": \"Ink\", \"true_color\": 0x7fffff}).set_xdata(\"KRAPP\", x[1:])\n"
        "msp.add_circle((3, 3, 1), 2, dxfattribs={\"extrusion\": (1, 1, 1)})\n"
        "msp.add_arc((1, 2), 4, 350, 10)\n"
        "msp.add_ellipse((5, 5), major_axis=(4, 2, 0), ratio=0.25, start_param=0.5, end_param=4.0)\n"
        "msp.add_rational_spline([(0, 0), (1, 1), (2, 0), (3, 1)], [1, 0.5, 2, 1])\n"
        "msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])\n"
        "a = doc.layouts.get(\"Layout1\")\n"
        "a.rename(\"Sheet A\")\n"
        "a.add_line((1, 1), (2, 2))\n"
        "b = doc.layouts.new(\"Sheet B\")\n"
        "b.add_circle((7, 7), 1.5).set_xdata(\"KRAPP\", [(1000, \"on B\")])\n"
        "b.add_lwpolyline([(0, 0), (4, 0)])\n"
        "b.add_open_spline([(0, 0), (1, 2), (3, 2), (4, 0)])\n"
        "b.add_spline([(0, 0), (1, 2), (3, 2), (4, 0)])\n"
        "doc.saveas(sys.argv[1])\n";
    int rc = runPython(make, src, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_EQ(rc, 0) << out;
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(src.c_str()), Ostd::eOk);
    // The runtime's own curves and polylines come back as its classes, the
    // fit-point spline as the curve through its points.
    EXPECT_EQ(db.foreignEntityCount(), 0u);
    // One block for model space and one for each of the two paper layouts. It is an ASSERT because
    // a wrong count would make the checks in the loop pointless.
    ASSERT_EQ(db.blockTableRecords().size(), 3u);
    std::vector<std::string> names;
    // The names are collected in block order, so the comparison after the loop also fixes the
    // order of the sheets.
    for (const KtDbObjectId& b : db.blockTableRecords()) {
        KtDbBlockTableRecord* btr = nullptr;
        ASSERT_EQ(ktdbOpenObject(btr, b, KtDb::kForRead), Ostd::eOk);
        KtDbLayout* l = nullptr;
        ASSERT_EQ(ktdbOpenObject(l, btr->getLayoutId(), KtDb::kForRead), Ostd::eOk);
        names.push_back(l->getLayoutName());
        if (l->getLayoutName() == "Sheet B") {
            // The circle, the polyline and both splines.
            auto ents = btr->entities();
            // The entities must come back in the order the script added them, since the checks
            // below go by index.
            ASSERT_EQ(ents.size(), 4u);
            EXPECT_EQ(db.objectAt(ents[1].handle())->isA(), KtDbPolyline::desc());
            EXPECT_EQ(db.objectAt(ents[2].handle())->isA(), KtDbSpline::desc());
            EXPECT_EQ(db.objectAt(ents[3].handle())->isA(), KtDbSpline::desc());
            const KtDbObject* c = db.objectAt(ents[0].handle());
            ASSERT_EQ(c->isA(), KtDbCircle::desc());
            EXPECT_DOUBLE_EQ(static_cast<const KtDbCircle*>(c)->radius, 1.5);
            // Two items for one string: the application's name is stored as an item of its own in
            // front of the data, so the text is at index 1.
            ASSERT_EQ(c->xdata().size(), 2u);
            EXPECT_EQ(c->xdata()[1].text, "on B");
        }
        l->close();
        btr->close();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Model", "Sheet A", "Sheet B"}));
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    rc = runPython(kEzdxfAudit, again, out);
    EXPECT_EQ(rc, 0) << out;
    std::string before, after;
    ASSERT_EQ(runPython(kEzdxfLayoutDump, src, before), 0) << before;
    ASSERT_EQ(runPython(kEzdxfLayoutDump, again, after), 0) << after;
    EXPECT_EQ(after, before);
    // Equal dumps would prove nothing if both were empty, so this makes sure that the dump really
    // lists a sheet and its content.
    EXPECT_NE(before.find("layout Sheet B\n  CIRCLE"), std::string::npos) << before;
    // A second open and save changes nothing more.
    KtDbDatabase db2(false);
    // Reads the library's own output. A change that creeps in with each save, such as added
    // layouts or renamed sheets, would show up here.
    ASSERT_EQ(db2.readDwgFile(again.c_str()), Ostd::eOk);
    std::string third = dir.file("third.dxf"), last;
    ASSERT_EQ(db2.saveAs(third.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    ASSERT_EQ(runPython(kEzdxfLayoutDump, third, last), 0) << last;
    EXPECT_EQ(last, before);
}

}  // namespace

namespace {

TEST(DxfRead, LayoutsOfAnyWriterGetUniqueNamesAndKeepWhatTheyCannotHold)
{
    // A hand-made drawing: two layouts of one name, a paper block without a
    // layout, a spline with falling knots, extended data of an application
    // missing from the table and control strings the drawing cannot hold.
    const std::string seed = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                             "/../fuzz/corpus_dxf_reader/layouts-blocks-xdata.dxf";
    KtDbDatabase db(false);
    // The drawing's path is built from __FILE__, so the source tree must still be at the place it
    // was compiled from when the test runs.
    ASSERT_EQ(db.readDwgFile(seed.c_str()), Ostd::eOk);
    std::vector<std::string> names;
    std::vector<size_t> counts;
    // Objects are looked up by handle and not opened, so nothing has to be closed. The casts rely
    // on every entry of the table being a block record and on each block having a layout, even the
    // one that came without.
    for (const KtDbObjectId& b : db.blockTableRecords()) {
        auto* btr = static_cast<KtDbBlockTableRecord*>(db.objectAt(b.handle()));
        names.push_back(static_cast<KtDbLayout*>(db.objectAt(btr->getLayoutId().handle()))->getLayoutName());
        counts.push_back(btr->entities().size());
    }
    // The second layout named "Same" gets a suffix, and the block without a layout gets a made-up
    // name. The first holder of a name keeps it.
    EXPECT_EQ(names, (std::vector<std::string>{"Model", "Same", "Same_1", "Layout3"}));
    // The spline with falling knots lies in the block of Same_1 as well, as the ezdxf listing at
    // the end shows. entities() leaves it out, because it is kept as a foreign entity.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1}));
    EXPECT_EQ(db.foreignEntityCount(), 1u);  // the spline
    KtDbObjectId app;
    // The drawing uses this application without listing it, so reading must have registered it.
    // Without that, its extended data would name an unknown application.
    EXPECT_EQ(db.getRegApp("OTHERAPP", app), Ostd::eOk);
    const KtDbObject* circle = db.objectAt(0x60);
    ASSERT_TRUE(circle && circle->isA() == KtDbCircle::desc());
    // Three items remain for the circle: the application's name comes first, and the integer 5 is
    // the last.
    ASSERT_EQ(circle->xdata().size(), 3u);
    EXPECT_EQ(circle->xdata()[2].code, 1070);
    EXPECT_EQ(circle->xdata()[2].integer, 5);
    const KtDbObject* arc = db.objectAt(0x70);
    ASSERT_TRUE(arc && arc->isA() == KtDbArc::desc());
    // DXF gives arc angles in degrees, while the object holds radians, so the end angle of 90
    // degrees must arrive as pi / 2.
    EXPECT_DOUBLE_EQ(static_cast<const KtDbArc*>(arc)->endAngle, 3.14159265358979323846 / 2);
    ASSERT_EQ(arc->xdata().size(), 3u);
    EXPECT_EQ(arc->xdata()[1].real[2], 3.0);

    TempDir dir;
    std::string again = dir.file("again.dxf"), out;
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    int rc = runPython(kEzdxfAudit, again, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    EXPECT_EQ(rc, 0) << out;
    ASSERT_EQ(runPython(kEzdxfLayoutTypes, again, out), 0) << out;
    // The listing is sorted by layout name. The spline is there again with its circle, so an
    // entity that this library cannot hold as a curve still reaches the saved file.
    EXPECT_EQ(out,
              "Layout3 ['LINE']\nModel ['ARC']\nSame ['ELLIPSE']\nSame_1 ['CIRCLE', 'SPLINE']\n");
}

}  // namespace

namespace {

TEST(DxfRead, PaperSpaceEntitiesOfAFileWithoutBlocksStayOnPaper)
{
    // The line has group 67 with value 1, which puts it in paper space; the circle has no such
    // group and so belongs to model space. There is no BLOCKS or OBJECTS section, so the reader
    // has to supply the blocks and layouts itself.
    const char* dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nLINE\n5\n20\n100\nAcDbEntity\n67\n1\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n11\n1\n21\n1\n"
        "0\nCIRCLE\n5\n21\n100\nAcDbEntity\n8\n0\n100\nAcDbCircle\n10\n0\n20\n0\n40\n2\n"
        "0\nENDSEC\n0\nEOF\n";
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDxfText(dxf, std::strlen(dxf)), Ostd::eOk);
    EXPECT_EQ(db.objectAt(0x21)->isA(), KtDbCircle::desc());
    TempDir dir;
    std::string again = dir.file("again.dxf"), out;
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    int rc = runPython(kEzdxfLayoutTypes, again, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_EQ(rc, 0) << out;
    // One entity on each side proves the split both ways: a reader that ignored group 67 would
    // list both under Model.
    EXPECT_EQ(out, "Layout1 ['LINE']\nModel ['CIRCLE']\n");
}

}  // namespace

namespace {

TEST(DxfRead, EzdxfSplinesOfFitPointsArriveAsCurves)
{
    TempDir dir;
    const std::string src = dir.file("fit.dxf"), again = dir.file("fit-again.dxf");
    std::string out;
    // The script checks for itself that the spline has no control points. Otherwise the file would
    // already hold the curve, and the conversion from fit points would not be tested.
    const char* make =
        "import sys, ezdxf\n"
        "doc = ezdxf.new(\"R2010\")\n"
        "msp = doc.modelspace()\n"
        "s = msp.add_spline([(0, 0), (10, 5), (20, 0), (30, 8)])\n"
        "s.dxf.start_tangent = (0, 1, 0)\n"
        "s.dxf.end_tangent = (1, 0, 0)\n"
        "assert len(s.control_points) == 0\n"
        "doc.saveas(sys.argv[1])\n";
    int rc = runPython(make, src, out);
    if (rc == -1)
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_EQ(rc, 0) << out;
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(src.c_str()), Ostd::eOk);
    EXPECT_EQ(db.foreignEntityCount(), 0u);
    // The handle was chosen by ezdxf and is not known here, so the spline is found by its type.
    const std::vector<KtDbSpline*> splines = db.recordsOf<KtDbSpline>();
    ASSERT_EQ(splines.size(), 1u);
    EXPECT_FALSE(splines[0]->isNull());
    // The curve must end exactly on the last fit point, (30, 8). It can only do so if control
    // points were worked out, as the file gives none.
    EXPECT_NEAR(splines[0]->controlPoints.back().x, 30.0, 1e-9);
    ASSERT_EQ(db.saveAs(again.c_str(), KtDb::kDHL_1024), Ostd::eOk);
    rc = runPython(kEzdxfAudit, again, out);
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace
