// The pen library: the log and its utilities, the document model and the
// packet-file reader over files packed by an independent Python generator.
#include "AddIns/Illustration/Epos/EposLog.h"
#include "AddIns/Illustration/Epos/EposModel.h"
#include "AddIns/Illustration/Epos/EposXml.h"
#include "AddIns/Illustration/Epos/WpiParser.h"
#include "EposTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Epos;

namespace {

// The fixture files, written once per test program by the generator.
const fs::path& Fixtures()
{
    // A local static runs the generator on first use only. Any failure yields an empty path, which
    // the WpiFiles fixture turns into a skip.
    static const fs::path dir = [] {
        // mkdtemp writes the real name into this array, so it cannot be a pointer to a literal.
        char name[] = "/tmp/epos-wpi-XXXXXX";
        if (!mkdtemp(name))
            return fs::path();
        const char* data = std::getenv("KR_TEST_DATA_DIR");
        const std::string script = std::string(data ? data : ".") + "/make_wpi.py";
        // The quotes keep a script path with spaces in one piece.
        const std::string command = "/usr/bin/python3 '" + script + "' '" + name + "'";
        if (std::system(command.c_str()) != 0)
            return fs::path();
        return fs::path(name);
    }();
    return dir;
}

// Holds its own handle on the document, which therefore outlives the parser that made it.
struct Parsed {
    bool result = false;
    SharedRef<WpiDocument> doc;
};

Parsed Parse(const std::string& name)
{
    // The temporary path string only has to last for the constructor, which opens the file at
    // once.
    WpiParser parser((Fixtures() / (name + ".wpi")).string().c_str());
    Parsed p;
    p.result = parser.parse();
    p.doc = parser.document();
    return p;
}

const Point& PointAt(const Document& d, size_t layer, size_t stroke, size_t point)
{
    // at() throws on a missing layer, stroke or point, so a wrong structure fails the test instead
    // of reading out of bounds.
    return d.children.at(layer).children.at(stroke).children.at(point);
}

} // namespace

// ---------------------------------------------------------------------------
// Log and utilities

TEST_F(LogFolder, MessagesAtOrAboveTheThresholdReachBothOutputs)
{
    // The fixture sets the threshold to warnings, so an info line must reach neither output, and
    // the file is not even created.
    logMessage("Cls", "method", "info text", LogInfo);
    EXPECT_TRUE(debugLines.empty());
    EXPECT_FALSE(fs::exists(folder / "epos.log"));
    logMessage("Cls", "method", "severe text", LogSevere);
    logMessage("Cls", "method", "warning text", LogWarning);
    ASSERT_EQ(debugLines.size(), 2u);
    EXPECT_NE(debugLines[0].find("] SEVERE severe text\tCls::method()\n"), std::string::npos)
        << debugLines[0];
    EXPECT_EQ(debugLines[0][0], '[');
    // Both outputs get the same text, and the file keeps the lines in the order they were logged.
    EXPECT_EQ(LogFile(), debugLines[0] + debugLines[1]);
}

TEST_F(LogFolder, AnUnknownLevelLeavesTwoSpacesBeforeTheMessage)
{
    // A threshold of 10 lets level 6 through. That level has no name, so the spaces on either side
    // of the name meet.
    setLogLevel(10);
    logMessage("C", "m", "text", 6);
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("]  text\t"), std::string::npos) << debugLines[0];
}

TEST_F(LogFolder, AFullLogStartsAnewAfterTheWriteThatFilledIt)
{
    {
        std::ofstream out(folder / "epos.log", std::ios::binary);
        // Leaves 60 bytes below the limit, so the 70 letters alone carry the file past it,
        // whatever the time stamp adds.
        out << std::string(size_t(kLogSizeLimit - 60), 'x');
    }
    const std::string longText(70, 'a');
    logMessage("C", "m", longText.c_str(), LogSevere);
    // The write that crosses the limit is still kept whole; the size is acted on by the next one.
    EXPECT_GE(fs::file_size(folder / "epos.log"), uintmax_t(kLogSizeLimit));
    logMessage("C", "m", "fresh", LogSevere);
    // Only the last line is left, so the filler and the long line are both gone.
    EXPECT_EQ(LogFile(), debugLines.back());
}

TEST_F(LogFolder, AnUnwritableLogStillReachesTheDebugOutput)
{
    fs::create_directory(folder / "epos.log"); // a folder where the file should be
    logMessage("C", "m", "text", LogSevere);
    EXPECT_EQ(debugLines.size(), 1u);
}

TEST_F(LogFolder, TheLogFileLivesInAPerUserFolderNeverTheCurrentOne)
{
    // The default folder follows the user's state folder and is made on the
    // first write; the current directory stays untouched.
    const fs::path state = folder / "state";
    const char* before = std::getenv("XDG_STATE_HOME");
    // Copied because the pointer from getenv may no longer hold the old value after setenv.
    const std::string saved = before ? before : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const fs::path cwd = fs::current_path();
    // Moving into the test folder makes a log written to the current directory show up as folder /
    // "epos.log", which is checked below.
    fs::current_path(folder);
    useDefaultLogFolder();
    EXPECT_EQ(logFilePath(), (state / "quillcraft" / "epos.log").string());
    logMessage("C", "m", "text", LogSevere);
    EXPECT_TRUE(fs::exists(state / "quillcraft" / "epos.log"));
    EXPECT_FALSE(fs::exists(folder / "epos.log"));
    // The mask leaves out the set-id and sticky bits; what remains must be read, write and search
    // for the owner alone.
    EXPECT_EQ(fs::status(state / "quillcraft").permissions() & fs::perms::all, fs::perms::owner_all);
    // Goes back before TearDown removes the folder that is the current directory now.
    fs::current_path(cwd);
    if (before)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    // An empty folder turns the file off; the debug output still gets the line.
    setLogFolder(std::string());
    EXPECT_EQ(logFilePath(), "");
    logMessage("C", "m", "nowhere", LogSevere);
    // One line from the default folder and one from the empty folder: turning the file off loses
    // no debug output.
    EXPECT_EQ(debugLines.size(), 2u);
}

TEST(EposUtilities, LevelsNumbersAndSplitting)
{
    EXPECT_EQ(logLevelName(1), "WARNING");
    // Numbers outside the named levels, on either side, give an empty name instead of an error.
    EXPECT_EQ(logLevelName(6), "");
    EXPECT_EQ(logLevelName(-1), "");
    EXPECT_EQ(logLevelFromName("FINER"), 4);
    // The lookup minds case: level 1 is named WARNING, yet the lower-case word gives 2.
    EXPECT_EQ(logLevelFromName("warning"), 2);
    EXPECT_EQ(toInt(nullptr), 0);
    // Conversion stops at the first character that is no digit, and text without a leading number
    // gives 0.
    EXPECT_EQ(toInt("12abc"), 12);
    EXPECT_EQ(toInt("  -7"), -7);
    EXPECT_EQ(toInt("abc"), 0);
    EXPECT_EQ(toString(-42), "-42");
    EXPECT_EQ(concat("ab", "cd"), "abcd");
    struct Case {
        const char* text;
        // Empty pieces are dropped, so leading, trailing and doubled separators leave no trace and
        // ",,," gives nothing at all.
        std::vector<std::string> pieces;
    } cases[] = {{",a,,b,", {"a", "b"}}, {"", {}}, {",,,", {}}, {"a b;c", {"a b", "c"}}};
    for (const Case& c : cases) {
        std::vector<std::string> out;
        // Only the last case is split on ";", which also shows that a space does not separate
        // pieces.
        split(c.text, c.text == std::string("a b;c") ? ";" : ",", out);
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    // With the zone fixed to UTC, time 0 prints as midnight on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(formatTime(0, "[%Y.%m.%d %H:%M:%S]"), "[1970.01.01 00:00:00]");
    EXPECT_EQ(formatTime(0, nullptr), "");
}

TEST(EposUtilities, Utf8ToUtf16FollowsTheLibrarysRules)
{
    struct Case {
        std::string utf8;
        std::u16string units;
    } cases[] = {
        {"A\xE2\x82\xAC", u"A\u20AC"},
        // Past U+FFFF: a surrogate pair, not the low 16 bits.
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        // Malformed bytes become U+FFFD, never fragments of their bits; the
        // byte that cuts a character short starts the next one.
        {"\xC3\x41", u"\uFFFDA"},
        {"\x85z", u"\uFFFDz"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD"},         // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD"},     // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"}, // past U+10FFFF
        {"\xFF!", u"\uFFFD!"},
    };
    for (const Case& c : cases) {
        Utf8Text t(c.utf8.c_str());
        EXPECT_EQ(std::u16string(t.wide()), c.units);
    }
    Utf8Text swapped("A");
    // Swapping the bytes of 'A', 0x0041, gives 0x4100.
    EXPECT_EQ(swapped.wideString(true), std::u16string(1, char16_t(0x4100)));
    // Null stays null in both directions and does not become an empty string.
    EXPECT_EQ(Utf8Text(nullptr).wide(), nullptr);
    WideText w(u"A\u00E9\u20AC\U0001F600");
    // The four characters take one, two, three and four bytes, so each UTF-8 length is covered.
    EXPECT_STREQ(w.utf8(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A high surrogate followed by a letter and a low one with nothing before it: each half
    // becomes one U+FFFD and the letters survive.
    const char16_t lone[] = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00), 0};
    // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
    // one.
    EXPECT_STREQ(WideText(lone).utf8(), "a\xEF\xBF\xBD"
                                        "b\xEF\xBF\xBD");
    EXPECT_EQ(WideText(nullptr).utf8(), nullptr);
}

TEST(EposPoint, GeometryInSinglePrecision)
{
    Point p(3, 4, 0, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(p.length(), 5.0);
    // Straight down is three quarter turns, 3 * 3.14159 / 2 = 4.712385. The expected values rest
    // on pi cut to 3.14159, so a more exact pi would not do here.
    EXPECT_FLOAT_EQ(Point(0, -1, 0, 0, 0, 0, 0).angle(), 4.712385f);
    EXPECT_FLOAT_EQ(Point(-2, 0, 0, 0, 0, 0, 0).angle(), 3.14159f);
    // In this quadrant the angle comes out negative, about -2.356, although straight down gives a
    // positive one: angles are not brought into one common range.
    EXPECT_FLOAT_EQ(Point(-1, -1, 0, 0, 0, 0, 0).angle(), std::atan(1.0f) - 3.14159f);
    Point q(1, 0, 0, 0, 0, 0, 0);
    q.rotate(1.570795f);
    // The turn falls about 1.3e-6 short of a right angle, so x is not quite 0 and needs the wider
    // tolerance.
    EXPECT_NEAR(q.x.get(), 0.0, 1e-5);
    EXPECT_NEAR(q.y.get(), 1.0, 1e-6);
    q.translate(2, 3);
    EXPECT_NEAR(q.x.get(), 2.0, 1e-5);
    Point r(1, 0, 0, 0, 0, 0, 0);
    r.rotateTranslate(3.14159265f, 1, 1);
    // Rotation comes first: (1, 0) turns to (-1, 0) and moves to (0, 1). Moving first would end at
    // (-2, -1).
    EXPECT_NEAR(r.x.get(), 0.0, 1e-6);
    EXPECT_NEAR(r.y.get(), 1.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Document model

TEST(EposModel, BoundsEncloseEveryPointBelow)
{
    Stroke s;
    s.append(Point(3, 4, 0, 0, 0, 0, 0));
    // The first point becomes the corner itself; bounds that started from the origin would give
    // (0, 0) here.
    EXPECT_EQ(s.bounds.min.get(), Point(3, 4, 0, 0, 0, 0, 0));
    s.append(Point(1, 6, 0, 0, 0, 0, 0));
    // The corner mixes two points, x from the second and y from the first, so it need not be a
    // point of the stroke.
    EXPECT_EQ(s.bounds.min.get(), Point(1, 4, 0, 0, 0, 0, 0));
    EXPECT_EQ(s.bounds.max.get(), Point(3, 6, 0, 0, 0, 0, 0));
    s.append(Point(std::nan(""), -1, 0, 0, 0, 0, 0));
    // Each axis is handled by itself: the NaN leaves x alone while the same point's y of -1 still
    // counts.
    EXPECT_DOUBLE_EQ(s.bounds.min.get().x, 1.0);
    EXPECT_DOUBLE_EQ(s.bounds.min.get().y, -1.0);

    Stroke t;
    t.append(Point(10, -5, 0, 0, 0, 0, 0));
    Layer appended, prepended;
    appended.append(s);
    appended.append(t);
    prepended.prepend(s);
    prepended.prepend(t);
    EXPECT_EQ(appended.bounds.min.get(), prepended.bounds.min.get());
    EXPECT_EQ(appended.bounds.max.get(), prepended.bounds.max.get());
    // x 1 and y 6 come from the first stroke, x 10 and y -5 from the second, so neither stroke
    // alone gives these corners.
    EXPECT_EQ(appended.bounds.min.get(), Point(1, -5, 0, 0, 0, 0, 0));
    EXPECT_EQ(appended.bounds.max.get(), Point(10, 6, 0, 0, 0, 0, 0));
    // Prepending changes the order of the strokes but not the bounds: the one added last is now in
    // front.
    EXPECT_EQ(prepended.children.front().children.front(), Point(10, -5, 0, 0, 0, 0, 0));
}

TEST(EposModel, PointsAndPropertiesCompareOnPositionOnly)
{
    EXPECT_EQ(Point(1, 2, 0, 10, 0, 0, 0), Point(1, 2, 0, 20, 0, 0, 0));
    // z is part of the position, while the pressure in the line above is not.
    EXPECT_NE(Point(1, 2, 0, 0, 0, 0, 0), Point(1, 2, 5, 0, 0, 0, 0));
    // NaN equals nothing, itself included, so a point with a NaN coordinate differs even from its
    // twin.
    EXPECT_NE(Point(std::nan(""), 0, 0, 0, 0, 0, 0), Point(std::nan(""), 0, 0, 0, 0, 0, 0));
    // Assigning an equal point keeps the pressure already held.
    Property<Point> corner(Point(1, 2, 0, 10, 0, 0, 0));
    // The property compares before it stores, and equality ignores pressure, so the 99 is dropped.
    // One changed coordinate, as below, replaces the whole point.
    corner = Point(1, 2, 0, 99, 0, 0, 0);
    EXPECT_EQ(corner.get().pressure.get(), 10u);
    corner = Point(1, 3, 0, 99, 0, 0, 0);
    EXPECT_EQ(corner.get().pressure.get(), 99u);
}

TEST(EposModel, CursorsWalkFrontToBack)
{
    Stroke empty;
    RegionCursor<Point> none(empty);
    // An empty region is a valid start: the cursor is past the end from the beginning and next
    // reports false.
    EXPECT_EQ(none.current(), nullptr);
    EXPECT_FALSE(none.next());
    Stroke s;
    for (int i = 0; i < 3; ++i)
        s.append(Point(i, 0, 0, 0, 0, 0, 0));
    RegionCursor<Point> c(s);
    std::vector<double> seen;
    for (; c.current(); c.next())
        seen.push_back(c.current()->x.get());
    EXPECT_EQ(seen, (std::vector<double>{0, 1, 2}));
    // Moving on after the last point stays false and does not wrap round to the front.
    EXPECT_FALSE(c.next());
}

namespace {
int deletions = 0;
struct CountedDocument : Document {
    // Deletion goes through a Document handle and reaches this count by way of the virtual
    // destructor.
    ~CountedDocument() override { ++deletions; }
};
} // namespace

TEST(EposModel, TheLastHandleDeletesTheDocumentOnce)
{
    // Reset here because the counter outlives one run of the test when tests are repeated.
    deletions = 0;
    {
        SharedRef<Document> a(new CountedDocument);
        SharedRef<Document> b(a), c;
        c = b;
        // One handle from new, one by copy construction and one by assignment, all counting the
        // same document.
        EXPECT_EQ(a.useCount(), 3);
        a.release();
        b.release();
        EXPECT_EQ(deletions, 0);
        // With a single handle left, an assignment that released before taking hold would delete
        // the document here.
        c = *&c; // self-assignment keeps the handle
        EXPECT_EQ(c.useCount(), 1);
    }
    // The last handle went at the end of the block; the two released earlier must not delete a
    // second time.
    EXPECT_EQ(deletions, 1);
}

// ---------------------------------------------------------------------------
// Packet files

struct WpiFiles : LogFolder {
    void SetUp() override
    {
        // The log is set up before a possible skip because TearDown runs for skipped tests as
        // well.
        LogFolder::SetUp();
        if (Fixtures().empty())
            GTEST_SKIP() << "the fixture generator could not run";
    }
};

TEST_F(WpiFiles, ADescriptorAloneIsAnEmptyCompleteDocument)
{
    Parsed p = Parse("descriptor_only");
    EXPECT_TRUE(p.result);
    EXPECT_TRUE(p.doc->complete.get());
    // Layers are made with their first point, so a file without coordinates has none.
    EXPECT_TRUE(p.doc->children.empty());
    EXPECT_EQ(p.doc->descriptor.coordinateFormat, 2);
    EXPECT_EQ(p.doc->descriptor.descriptor3, 0x30);
}

TEST_F(WpiFiles, ValuesDecodeAsThePenWroteThem)
{
    Parsed c = Parse("coordinates");
    ASSERT_TRUE(c.result);
    const Point& a = PointAt(*c.doc, 0, 0, 0);
    const Point& b = PointAt(*c.doc, 0, 0, 1);
    // Raw 0 gives (0 + 5) / 10 and (0 + 2.5) / 5; raw -1 in the second point gives 0.4 and 0.3,
    // which shows that coordinates are signed.
    EXPECT_DOUBLE_EQ(a.x.get(), 0.5);
    EXPECT_DOUBLE_EQ(a.y.get(), 0.5);
    EXPECT_DOUBLE_EQ(b.x.get(), 0.4);
    EXPECT_DOUBLE_EQ(b.y.get(), 0.3);
    // The largest value this algorithm can give, 65535 / 4 rounded down. The parsed document is a
    // temporary that lasts to the end of the statement, so the reference into it holds.
    EXPECT_EQ(PointAt(*Parse("pressure_alg1").doc, 0, 0, 0).pressure.get(), 16383u);
    // This algorithm's value is signed: -1 becomes the largest number in the point's unsigned
    // pressure.
    EXPECT_EQ(PointAt(*Parse("pressure_alg6").doc, 0, 0, 0).pressure.get(), 4294967295u);
    Parsed t = Parse("tilt");
    EXPECT_EQ(PointAt(*t.doc, 0, 0, 0).xtilt.get(), -128);
    EXPECT_EQ(PointAt(*t.doc, 0, 0, 0).ytilt.get(), 127);
    Parsed l = Parse("length_0x41");
    EXPECT_TRUE(l.result);
    // The length byte 0x41 decodes to 6 like a plain 0x06, so the coordinate is accepted.
    EXPECT_EQ(l.doc->children.at(0).children.at(0).size(), 1u);
    EXPECT_EQ(BasePacket::decodeLength(0x41), 6);
    EXPECT_EQ(BasePacket::decodeLength(0xC2), 432);
    Parsed ts = Parse("timestamp");
    EXPECT_EQ(PointAt(*ts.doc, 0, 0, 0).timestamp.get(), 0x010203u);
    // The time stays current for later points until another timestamp packet arrives.
    EXPECT_EQ(PointAt(*ts.doc, 0, 0, 1).timestamp.get(), 0x010203u);
    EXPECT_EQ(PointAt(*ts.doc, 0, 0, 2).timestamp.get(), 0u); // kind 3 leaves 0
}

TEST_F(WpiFiles, AStrokesFirstPointTakesTheValuesReadBeforeItsSecond)
{
    Parsed cpc = Parse("backfill_cpc");
    // The pressure comes while the stroke has one point, so it is written back to that point and
    // also holds for the next.
    EXPECT_EQ(PointAt(*cpc.doc, 0, 0, 0).pressure.get(), 100u);
    EXPECT_EQ(PointAt(*cpc.doc, 0, 0, 1).pressure.get(), 100u);
    Parsed ccp = Parse("backfill_ccp");
    // Here the stroke already has two points when the pressure comes, so neither is changed.
    EXPECT_EQ(PointAt(*ccp.doc, 0, 0, 0).pressure.get(), 0u);
    EXPECT_EQ(PointAt(*ccp.doc, 0, 0, 1).pressure.get(), 0u);
}

TEST_F(WpiFiles, StatusPacketsBreakStrokesAndLayers)
{
    for (const char* name : {"status_11", "status_101"}) {
        Parsed p = Parse(name);
        ASSERT_TRUE(p.result) << name;
        ASSERT_EQ(p.doc->children.size(), 1u) << name;
        // One layer with two strokes: bit 0x01 breaks the stroke only, and the break happens once.
        ASSERT_EQ(p.doc->children[0].size(), 2u) << name;
        EXPECT_EQ(PointAt(*p.doc, 0, 1, 0).pressure.get(), 0u) << name; // reset by the break
    }
    Parsed layers = Parse("status_80");
    ASSERT_EQ(layers.doc->size(), 2u);
    EXPECT_EQ(PointAt(*layers.doc, 0, 0, 0).xtilt.get(), 5); // back-filled before the break
    // Tilt starts again at 0 in the new layer, even though the last one ended with 5.
    EXPECT_EQ(PointAt(*layers.doc, 1, 0, 0).xtilt.get(), 0);
    EXPECT_EQ(layers.doc->children[1].children[0].size(), 2u);
    // The document's bounds have to follow points added to layers it already holds.
    EXPECT_EQ(layers.doc->bounds.max.get(), Point(2.5, 4.5, 0, 0, 0, 0, 0));
}

TEST_F(WpiFiles, HeaderPacketsMayComeAnywhereAndTheLastWins)
{
    Parsed p = Parse("headers_anywhere");
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.doc->physicalParams.param0, 9);
    EXPECT_EQ(p.doc->physicalParams.param4, 7);
    // 16-bit fields keep the file's bytes in memory order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p.doc->physicalParams.param1);
    // The check goes through memory because the number itself depends on the machine: 01 02 reads
    // as 0x0201 on a little-endian one.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(p.doc->dateTime.dateTime0, 7);
    EXPECT_EQ(p.doc->dateTime.dateTime6, 1);
}

TEST_F(WpiFiles, AnUnknownPacketIsSkippedWhole)
{
    Parsed p = Parse("unknown_skipped");
    ASSERT_TRUE(p.result);
    // A skip of the wrong size would take bytes of the unknown packet for packets of their own.
    ASSERT_EQ(p.doc->children.at(0).children.at(0).size(), 1u);
    EXPECT_DOUBLE_EQ(PointAt(*p.doc, 0, 0, 0).x.get(), 3.5);
}

TEST_F(WpiFiles, FailuresAreLoggedWithTheirClassMethodAndLevel)
{
    struct Case {
        const char* file;
        std::vector<std::string> lines; // message, class::method and level of each line
    } cases[] = {
        {"missing", {"SEVERE invalid file\tWpiParser::parse()"}},
        {"empty",
         {"SEVERE bad packet tag: 1 expected for file descriptor\tFileDescriptor::readFromStream()",
          "SEVERE invalid file descriptor\tWpiParser::parse()"}},
        {"xml",
         {"SEVERE bad packet tag: 1 expected for file descriptor\tFileDescriptor::readFromStream()",
          "SEVERE invalid file descriptor\tWpiParser::parse()"}},
        {"descriptor_length", {"SEVERE invalid file descriptor\tWpiParser::parse()"}},
        {"coordinate_format",
         {"SEVERE Invalid coordinate format - currently only cooridnates are supported\t"
          "FileDescriptor::readFromStream()",
          "SEVERE invalid file descriptor\tWpiParser::parse()"}},
        {"two_descriptors", {"SEVERE multipe file descriptors found\tWpiParser::parse()"}},
        {"bad_pressure_algorithm",
         {"WARNING invalid pressure algorithm type\tPressureData::readFromStream()",
          "SEVERE failed to parse pressure value\tWpiParser::parse()"}},
        // The missing length byte reads as 0, a length that does not match.
        {"coordinate_cut_at_length", {"SEVERE failed to parse coordinate\tWpiParser::parse()"}},
        {"coordinate_bad_length", {"SEVERE failed to parse coordinate\tWpiParser::parse()"}},
    };
    for (const Case& c : cases) {
        // The fixture clears the lines once per test, but each case needs to count its own.
        debugLines.clear();
        Parsed p = Parse(c.file);
        EXPECT_FALSE(p.result) << c.file;
        EXPECT_FALSE(p.doc->complete.get()) << c.file;
        // An exact count catches extra lines too, and as an ASSERT it guards the indexing below.
        ASSERT_EQ(debugLines.size(), c.lines.size()) << c.file;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_NE(debugLines[i].find("] " + c.lines[i] + "\n"), std::string::npos) << debugLines[i];
    }
}

TEST_F(WpiFiles, AnInvalidUnknownLengthIsLoggedAndReadingGoesOn)
{
    for (const char* name : {"unknown_zero_length", "unknown_short_length"}) {
        debugLines.clear();
        Parsed p = Parse(name);
        // A bad length in an unknown packet is no failure: the parser moves past the two bytes it
        // has read and takes the next one as a tag.
        EXPECT_TRUE(p.result) << name;
        ASSERT_EQ(debugLines.size(), 1u) << name;
        EXPECT_NE(debugLines[0].find("packet length is invlaid"), std::string::npos);
        EXPECT_EQ(p.doc->children.at(0).children.at(0).size(), 1u) << name;
    }
}

TEST_F(WpiFiles, AStoppedParserReturnsAtOnce)
{
    WpiParser parser((Fixtures() / "coordinates.wpi").string().c_str());
    parser.stop();
    // Stopping is no error, so parse succeeds, but the document is never marked complete and
    // parseDocument says false.
    EXPECT_TRUE(parser.parse());
    EXPECT_FALSE(parser.parseDocument());
    // A wide path opens the same file.
    const std::string narrow = (Fixtures() / "coordinates.wpi").string();
    // Widening byte by byte is enough because the path is plain ASCII.
    std::u16string wide(narrow.begin(), narrow.end());
    WpiParser byWide(wide.c_str());
    EXPECT_TRUE(byWide.parseDocument());
}

// The parser knows a file the end cut inside a packet, at every length:
// inside the descriptor, a packet's length byte, a known packet's body and
// an unknown packet's skip. A file cut between packets is whole.
TEST_F(WpiFiles, EveryCutInsideAPacketIsKnownAsACut)
{
    for (const char* name : {"backfill_cpc", "status_80", "coordinates"}) {
        SCOPED_TRACE(name);
        std::ifstream in(Fixtures() / (std::string(name) + ".wpi"), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration.
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(whole.size(), 8u);
        {
            WpiParser parser((Fixtures() / (std::string(name) + ".wpi")).string().c_str());
            EXPECT_TRUE(parser.parse());
            EXPECT_FALSE(parser.endedEarly());
        }
        std::vector<size_t> ends;
        // Steps from packet to packet by the length byte after each tag and records the offset
        // behind each one: a descriptor and a coordinate of 6 bytes each give 6 and 12.
        for (size_t at = 0; at + 1 < whole.size();)
            ends.push_back(at += size_t(BasePacket::decodeLength(static_cast<unsigned char>(whole[at + 1]))));
        const std::string cut = (Fixtures() / "cut.wpi").string();
        // With an unknown packet of 6 bytes after it, cut inside its skip.
        for (const std::string& file : {whole, whole + std::string("\x50\x06\x01\x02\x03\x04", 6)})
            for (size_t n = 1; n < file.size(); ++n) {
                // The stream is a temporary, so the file is flushed and closed before the parser
                // opens it.
                std::ofstream(cut, std::ios::binary | std::ios::trunc) << file.substr(0, n);
                WpiParser parser(cut.c_str());
                // The result is ignored: a cut at a length byte makes the parse fail while one in
                // a body does not, and both must be known as cuts.
                parser.parse();
                // Past the original size the cut lies inside the added packet, unless it falls
                // exactly at its start. Before that, the recorded offsets decide.
                const bool between = n >= whole.size() ? n == whole.size()
                                                       : std::find(ends.begin(), ends.end(), n) != ends.end();
                EXPECT_EQ(parser.endedEarly(), !between) << "cut at " << n << " of " << file.size();
            }
    }
}

// Markup that stops before its root element closes is cut; markup that
// closes out of order, or text that is no markup, is not.
TEST(EposXml, TextCutShortIsToldFromDamagedText)
{
    const struct {
        const char* text;
        bool cut;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<ink><trace>1 2, 3 4</trace></ink>\n", false},
        {"<ink/>", false},
        {"<?xml version=\"1.0\"?>\n<ink><trace>1 2, 3 4</trace>", true},
        {"<ink><trace contextRef=\"#def", true},
        {"<ink><trace>1 2, 3", true},
        {"<ink><!-- a comm", true},
        {"<?xml vers", true},
        {"<?xml version=\"1.0\"?>\n", true},
        {"<ink></trace></ink>", false},
        {"neither form", false},
        {"\x01\x06\x10\x02", false},
    };
    // A declaration with no root after it counts as cut, while bare words and control bytes, which
    // never open any markup, do not.
    for (const auto& c : cases)
        EXPECT_EQ(xmlTextEndsEarly(c.text), c.cut) << c.text;
}

TEST_F(WpiFiles, APacketCutShortReadsZerosAndWarns)
{
    // The second coordinate lost its y: it reads as zero bytes.
    Parsed p = Parse("coordinate_cut_in_body");
    ASSERT_GE(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("] WARNING packet cut short at the end of the file\t"
                                 "CoordinatePoint::readFromStream()\n"),
              std::string::npos)
        << debugLines[0];
    EXPECT_TRUE(p.result);
    const auto& points = p.doc->children.at(0).children.at(0).children;
    ASSERT_EQ(points.size(), 2u);
    Parsed zeroY = Parse("coordinate_zero_y");
    // Zero bytes do not mean y = 0: raw 0 decodes to 0.5. The comparison is therefore with a file
    // whose y bytes really are zero.
    const Point& expected = PointAt(*zeroY.doc, 0, 0, 1);
    EXPECT_EQ(points[1].x.get(), expected.x.get());
    EXPECT_EQ(points[1].y.get(), expected.y.get());
}
