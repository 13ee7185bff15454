// The InkML form of pen documents: the XML helpers, writing and reading
// documents and definitions, the refusals and messages of the reader, the
// handle with its cancel request, and files checked by xmllint.
#include "AddIns/Illustration/Epos/EposXml.h"
#include "AddIns/Illustration/Epos/InkML.h"
#include "EposTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Epos;

// Files and the log in a fresh folder.
struct InkMLFiles : LogFolder {
    // Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the
    // end of its statement, so the file is complete before the path goes back to a reader. A
    // second call with the same name replaces the file, which lets a loop of cases reuse one name.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const fs::path p = folder / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Returns the raw bytes of the file. One that cannot be opened gives an empty string, so a
    // later search in it finds nothing instead of crashing.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Reads a file through the narrow path into a fresh document.
    static bool ReadInto(const std::string& path, Document& doc, InkMLDefinitions* defs = nullptr)
    {
        // Stands in when the caller does not ask for the definitions; whatever is read into it is
        // gone when the function returns.
        InkMLDefinitions own;
        DocumentSerializer reader(&doc);
        return reader.DeSerialize(path.c_str(), defs ? defs : &own);
    }
    // Matches a part of a line, so callers can leave out the time or prefix in front of a message.
    bool Logged(const std::string& text) const
    {
        for (const std::string& l : debugLines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

namespace {

// A point with z fixed at 0. The arguments follow the order of the numbers in a trace: x, y, z,
// pressure, both tilts, timestamp.
Point P(double x, double y, uint32_t pressure = 0, int32_t xt = 0, int32_t yt = 0, uint32_t t = 0)
{
    return Point(x, y, 0, pressure, xt, yt, t);
}

// Two layers whose values sit at the edges of their types: the largest 32-bit pressure, tilts of
// -128 and 127, very large and very small coordinates, and annotation text that must be escaped in
// XML. Other tests rely on single values, such as 12.9 as the first x of the second stroke, so a
// change here reaches them.
Document SampleDocument()
{
    Document d;
    d.annotations["author"] = "pen & <paper>";
    d.annotations["a-first"] = "1";
    Layer l0;
    l0.annotations["name"] = "sketch";
    Stroke s0;
    s0.append(P(12.5, 30, 512, -3, 7, 0));
    s0.append(P(13, 30.5, 530, -3, 7, 0));
    Stroke s1;
    s1.append(Point(12.9, -4.2, 0.1, 4294967295u, -1, 1, 99));
    // The timestamp 4000000000 is above 2147483647, so it survives only if it is written and read
    // as unsigned.
    s1.append(Point(1e6, 1e-7, -0.0, 0, -128, 127, 4000000000u));
    l0.append(s0);
    l0.append(s1);
    Layer l1;
    Stroke s2;
    s2.append(P(-3, 7));
    l1.append(s2);
    d.append(l0);
    d.append(l1);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// XML helpers

TEST(EposXml, StripDoctype)
{
    // A '>' alone does not end the DOCTYPE: in the second case the ENTITY inside the brackets has
    // its own, and the cut must go on to the one after ']'. In the last case no end is found, and
    // everything from the DOCTYPE on is dropped.
    struct {
        std::string in, out;
    } cases[] = {
        {"<ink/>", "<ink/>"},
        {"<?xml version='1.0'?><!DOCTYPE ink [<!ENTITY e 'x'>]><ink/>", "<?xml version='1.0'?><ink/>"},
        {"a<!DOCTYPE ink SYSTEM 'ink.dtd'>b", "ab"},
        {"before<!DOCTYPE ink [<!ENTITY e 'x'>", "before"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripDoctype(c.in), c.out) << c.in;
}

TEST(EposXml, ElementsTextAndPrinting)
{
    TiXmlDocument doc;
    // The document owns its nodes, so these raw pointers stay valid as long as doc lives and must
    // not be deleted.
    TiXmlElement* root = addElement(&doc, u"root");
    TiXmlElement* empty = addElementWithText(root, "empty", "");
    // Even empty text gets a text node of its own. The check is an ASSERT because the next line
    // dereferences the node.
    ASSERT_NE(empty->FirstChild(), nullptr);
    EXPECT_EQ(empty->FirstChild()->Type(), TiXmlNode::TINYXML_TEXT);
    // UTF-16 input is stored as UTF-8, so the single unit 00E9 becomes the two bytes C3 A9.
    addElementWithText(root, u"name", u"caf\u00E9");
    EXPECT_STREQ(root->FirstChildElement("name")->GetText(), "caf\xC3\xA9");
    TiXmlElement* brush = addElement(root, "brush");
    TiXmlElement* ax = addElement(brush, "annotationXML");
    addElementWithText(ax, "color", "Red");
    addElementWithText(ax, "color", "Blue");
    // With repeated names the first element wins. A missing element gives an empty string, which a
    // caller cannot tell from an element that is there but empty.
    EXPECT_EQ(queryText(ax, "color"), "Red");
    EXPECT_EQ(queryText(ax, "width"), "");

    root->SetAttribute("note", "two\nlines");
    std::string text;
    EXPECT_TRUE(toXmlText(root, text));
    // The line break must be printed raw inside the attribute, not as a numeric character
    // reference.
    EXPECT_NE(text.find("note=\"two\nlines\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n    <empty>"), std::string::npos) << text;
}

TEST(EposXml, DeepNestingIsRefusedBeforeParsing)
{
    // The tags are balanced, so depth is the only reason to refuse this text. TinyXML parses
    // nested elements recursively, which is why the limit has to be applied to the text before the
    // parser sees it.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    EXPECT_FALSE(xmlNestingWithin(deep, kMaxXmlNesting));
    TiXmlDocument doc;
    EXPECT_FALSE(parseXmlText(doc, deep, TIXML_ENCODING_UTF8));
    // Self-closing tags, comments, quoted '>' and closed siblings add no depth.
    std::string wide = "<ink>";
    // The true depth is 2: ink, then t or u. If one of these forms were miscounted as an open
    // level, the error would add up over 1000 rounds and go past the limit of 3.
    for (int i = 0; i < 1000; ++i)
        wide += "<t a='>'/><!-- <x> --><u><![CDATA[<y>]]></u>";
    wide += "</ink>";
    EXPECT_TRUE(xmlNestingWithin(wide, 3));
    TiXmlDocument ok;
    EXPECT_TRUE(parseXmlText(ok, wide, TIXML_ENCODING_UTF8));
    // A closing tag hidden in a quoted value cannot lower the count.
    std::string hidden = "<a b='</a></a></a>'>";
    for (int i = 0; i < 10; ++i)
        hidden += "<a>";
    EXPECT_FALSE(xmlNestingWithin(hidden, 10));
}

TEST(EposXml, TextEndingInsideAUtf8SequenceIsReadSafely)
{
    // Text that ends inside a UTF-8 sequence is refused, and the parser's
    // steps by a lead byte's length end in the zero bytes behind the text
    // (the fuzzer saw one run past it through a copy).
    // Longer than a short string's inline buffer, so the text is on the heap.
    for (const char* text :
         {"<ink><tracegroup><\xE4", "<ink><tracegroup a\xF0", "<ink><tracegroup><t \xE2\x82",
          // Found by the fuzzer: the parser stepped over the end at the last byte.
          "<!DOCTYPE <?xml version=\"1.0\" ?><ink><<ink><tracegroup id='layer3'>n><trace "
          "cont_extRef=\"-default-context\">node12.5 30 0 5120,13 30.5 00,13 30. 512 -3 "
          "olrdoi<\xC4>w\xC4th>\xC4"}) {
        // Each lead byte promises more than the text holds: E4 and E2 start three bytes, F0 starts
        // four and C4 two. The expectation sees only the refusal; a read beyond the end would show
        // up under a memory checker.
        TiXmlDocument doc;
        EXPECT_FALSE(parseXmlText(doc, text, TIXML_ENCODING_UTF8)) << text;
    }
}

// ---------------------------------------------------------------------------
// Writing and reading documents

TEST_F(InkMLFiles, WritingThenReadingKeepsEverything)
{
    Document original = SampleDocument();
    DefaultInkMLDefinitions defs;
    const std::string path = (folder / "doc.inkml").string();
    ASSERT_TRUE(writeInkMLFile(path.c_str(), &original, &defs));
    const std::string text = Read(path);
    // Pins the form of a trace: seven numbers separated by spaces, points separated by commas, and
    // no padding zeros, so 12.5 is not written as 12.500000.
    EXPECT_NE(text.find(">12.5 30 0 512 -3 7 0,13 30.5 0 530 -3 7 0<"), std::string::npos) << text;
    EXPECT_EQ(text.find("encoding"), std::string::npos);
    // The exit status is 0 only if xmllint is installed and finds the file well-formed; a missing
    // tool fails the check too.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << text;

    Document back;
    InkMLDefinitions readDefs;
    ASSERT_TRUE(ReadInto(path, back, &readDefs));
    EXPECT_TRUE(back.complete.get());
    EXPECT_EQ(back.annotations, original.annotations);
    // The sizes are asserted before the loops because both documents are indexed with the same
    // counters.
    ASSERT_EQ(back.size(), original.size());
    for (size_t l = 0; l < back.size(); ++l) {
        const Layer& a = original.children[l];
        const Layer& b = back.children[l];
        EXPECT_EQ(b.annotations, a.annotations);
        ASSERT_EQ(b.size(), a.size());
        for (size_t s = 0; s < b.size(); ++s) {
            ASSERT_EQ(b.children[s].size(), a.children[s].size());
            for (size_t i = 0; i < b.children[s].size(); ++i) {
                const Point& p = a.children[s].children[i];
                const Point& q = b.children[s].children[i];
                // Doubles are compared exactly, so the writer must print enough digits for 0.1 or
                // 12.9 to read back as the same value. The sign of -0.0 is not covered, since it
                // compares equal to 0.0.
                EXPECT_EQ(q.x.get(), p.x.get());
                EXPECT_EQ(q.y.get(), p.y.get());
                EXPECT_EQ(q.z.get(), p.z.get());
                EXPECT_EQ(q.pressure.get(), p.pressure.get());
                EXPECT_EQ(q.xtilt.get(), p.xtilt.get());
                EXPECT_EQ(q.ytilt.get(), p.ytilt.get());
                EXPECT_EQ(q.timestamp.get(), p.timestamp.get());
            }
        }
    }
    // The smallest x is in the second layer and the largest in the first, so the bounds must take
    // in the points of both.
    EXPECT_EQ(back.bounds.min.get().x.get(), -3.0);
    EXPECT_EQ(back.bounds.max.get().x.get(), 1e6);
    // The default definitions come back with their channels.
    ASSERT_EQ(readDefs.traceFormats.size(), 1u);
    EXPECT_EQ(readDefs.traceFormats.front().id, "default");
    EXPECT_EQ(readDefs.traceFormats.front().size(), 6u);
    // Its context names no brush, so reading refuses it; layers and strokes
    // are not affected.
    EXPECT_TRUE(readDefs.contexts.empty());
    // The refused context costs one log line but not the load: ReadInto returned true above
    // although the definitions were not read in full.
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("] SEVERE failed to find brush ref id, \tInkMLDefinitions::DeSerialize()"),
              std::string::npos)
        << debugLines[0];
}

// A comma is the decimal sign in the German locale and also the separator between points in a
// trace. Written by locale, 12.9 would become 12,9 and fall apart into two points.
TEST_F(InkMLFiles, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the string behind setlocale's pointer may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    Document d = SampleDocument();
    const std::string path = (folder / "de.inkml").string();
    ASSERT_TRUE(writeInkMLFile(path.c_str(), &d, nullptr));
    Document back;
    const bool read = ReadInto(path, back);
    // The locale belongs to the whole process. It is put back before the result is asserted, since
    // a failing ASSERT leaves the test at once.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(read);
    EXPECT_NE(Read(path).find("12.9 -4.2 0.1"), std::string::npos);
    EXPECT_EQ(back.children[0].children[1].children[0].x.get(), 12.9);
}

TEST_F(InkMLFiles, TraceTextReadsDecimalsAndIntegers)
{
    const std::string path =
        Write("t.inkml", "<ink><tracegroup id='layer0'>"
                         "<trace contextRef='#c'>1 2,,3 4</trace>"
                         "<trace contextRef='#c'>12.9 -4.2 0 70000 -1 1 99 5</trace>"
                         "<trace contextRef='#c'>1e+006 x</trace>"
                         "<trace contextRef='#c'>+0x10 000000000000000000000000000000000000000000000"
                         "0000000000000000000000000012.5 0 -7 4294967295</trace>"
                         "</tracegroup></ink>");
    Document d;
    ASSERT_TRUE(ReadInto(path, d));
    const Layer& l = d.children.at(0);
    ASSERT_EQ(l.size(), 4u);
    // The empty piece between the two commas gives no point, so the text holds two points and not
    // three.
    ASSERT_EQ(l.children[0].size(), 2u);
    EXPECT_EQ(l.children[0].children[1].x.get(), 3.0);
    EXPECT_EQ(l.children[0].children[1].y.get(), 4.0);
    const Point& p = l.children[1].children.at(0);
    EXPECT_EQ(p.x.get(), 12.9);
    EXPECT_EQ(p.y.get(), -4.2);
    // 70000 is above 65535, so pressure must not be narrowed to 16 bits.
    EXPECT_EQ(p.pressure.get(), 70000u);
    EXPECT_EQ(p.xtilt.get(), -1);
    EXPECT_EQ(p.ytilt.get(), 1);
    // The eighth number in this trace has no field to go to and leaves the seven before it
    // untouched.
    EXPECT_EQ(p.timestamp.get(), 99u);
    EXPECT_EQ(l.children[2].children.at(0).x.get(), 1e6);
    // The word x is not a number and reads as 0; the point is kept.
    EXPECT_EQ(l.children[2].children.at(0).y.get(), 0.0);
    // What the C readers accept beyond the writer's forms, and long pieces.
    const Point& q = l.children[3].children.at(0);
    EXPECT_EQ(q.x.get(), 16.0);
    EXPECT_EQ(q.y.get(), 12.5);
    // A minus sign on an unsigned field wraps modulo 2 to the power 32, so -7 becomes 4294967289.
    // The signed tilt below behaves differently: 4294967295 is clamped to 2147483647.
    EXPECT_EQ(q.pressure.get(), uint32_t(-7));
    EXPECT_EQ(q.xtilt.get(), INT32_MAX); // saturates
}

TEST_F(InkMLFiles, ReaderRefusalsAndTheirMessages)
{
    struct Case {
        const char* name;
        const char* xml;
        bool result;
        size_t layers;
        const char* message; // empty: nothing logged
    } cases[] = {
        {"not ink", "<svg/>", false, 0,
         "] WARNING invalid doc format - no ink tag found \tDocumentSerializer::DeSerialize()\n"},
        {"empty ink", "<ink/>", true, 0, ""},
        {"bare traces", "<ink><trace contextRef='#c'>1 2</trace></ink>", true, 0, ""},
        {"other ids",
         "<ink><tracegroup id='group1'><trace contextRef='#c'>1 2</trace></tracegroup><tracegroup/></ink>",
         true, 2, ""},
        {"not xml", "\x01\x02", false, 0,
         "] WARNING failed to load document from file \tDocumentSerializer::DeSerialize()"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the count of one line below speaks for this case alone.
        debugLines.clear();
        Document d;
        EXPECT_EQ(ReadInto(Write("r.inkml", c.xml), d), c.result) << c.name;
        // The flag in the document follows the return value, also for an ink element with nothing
        // in it.
        EXPECT_EQ(d.complete.get(), c.result) << c.name;
        // A tracegroup becomes a layer whatever its id, even with none. Traces directly under ink
        // belong to no layer and are skipped without a message.
        EXPECT_EQ(d.size(), c.layers) << c.name;
        if (*c.message) {
            ASSERT_EQ(debugLines.size(), 1u) << c.name;
            EXPECT_NE(debugLines[0].find(c.message), std::string::npos) << debugLines[0];
        } else {
            EXPECT_TRUE(debugLines.empty()) << c.name;
        }
    }
    Document groups;
    ReadInto(Write("g.inkml",
                   "<ink><tracegroup id='group1'><trace contextRef='#c'>1 2</trace></tracegroup></ink>"),
             groups);
    // The group became a layer, but its trace was not read because the id does not start with
    // "layer".
    EXPECT_EQ(groups.children.at(0).size(), 0u);

    // layer7 still gives the first layer; a trace without contextRef or
    // without content is dropped; the later of two annotations wins.
    Document d;
    ASSERT_TRUE(
        ReadInto(Write("l.inkml", "<ink><annotation type='k'>old</annotation><annotation>x</annotation>"
                                  "<tracegroup id='layer7'><trace>1 2</trace><trace contextRef='#c'/>"
                                  "<trace contextRef='#c'>5 6</trace></tracegroup>"
                                  "<annotation type='k'>new</annotation><annotation type='e'/></ink>"),
                 d));
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d.children[0].size(), 1u);
    EXPECT_EQ(d.children[0].children[0].children.at(0).x.get(), 5.0);
    // The annotation without a type is dropped, which leaves k and e. This count must come before
    // the lookups below: operator[] would insert a missing "e" with an empty value, and the last
    // check would then pass anyway.
    EXPECT_EQ(d.annotations.size(), 2u);
    EXPECT_EQ(d.annotations["k"], "new");
    EXPECT_EQ(d.annotations["e"], "");

    // An empty stroke is written as an empty trace and is gone after reading.
    Document withEmpty;
    Layer layer;
    layer.append(Stroke());
    withEmpty.append(layer);
    const std::string path = (folder / "e.inkml").string();
    ASSERT_TRUE(writeInkMLFile(path.c_str(), &withEmpty, nullptr));
    Document back;
    ASSERT_TRUE(ReadInto(path, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.children[0].size(), 0u);
}

TEST_F(InkMLFiles, DeeplyNestedFilesAreRefused)
{
    // At this depth a parser that goes one call deeper per element would run out of stack before
    // it could report the missing closing tags.
    std::string deep = "<ink>";
    for (int i = 0; i < 100000; ++i)
        deep += "<x>";
    Document d;
    EXPECT_FALSE(ReadInto(Write("deep.inkml", deep), d));
    EXPECT_TRUE(Logged("failed to load document from file "));
    // The handle opens the file on its own path, so the same refusal is checked there as well.
    InkMLDocument handle((folder / "deep.inkml").string().c_str());
    EXPECT_FALSE(handle.load());
}

// ---------------------------------------------------------------------------
// Definitions

TEST_F(InkMLFiles, DefaultDefinitionsWriteAsListed)
{
    DefaultInkMLDefinitions defs;
    TiXmlDocument doc;
    defs.Serialize(&doc);
    std::string text;
    toXmlText(doc.FirstChild(), text);
    // Compared as a whole, so attribute order, indentation and line ends are fixed along with the
    // values. A change in the printer shows up here even if the definitions stay the same.
    const std::string expected =
        "<definitions>\n"
        "    <traceFormat id=\"default\">\n"
        "        <channel name=\"X\" type=\"DECIMAL\" min=\"-3000\" max=\"3000\" units=\"0.1mm\" />\n"
        "        <channel name=\"Y\" type=\"DECIMAL\" min=\"0\" max=\"6000\" units=\"0.1mm\" />\n"
        "        <channel name=\"Pressure\" type=\"DECIMAL\" min=\"0\" max=\"10000\" units=\"none\" />\n"
        "        <channel name=\"xtilt\" type=\"INTEGER\" min=\"-127\" max=\"128\" units=\"none\" />\n"
        "        <channel name=\"ytilt\" type=\"DECIMAL\" min=\"-127\" max=\"128\" units=\"none\" />\n"
        "        <channel name=\"timestamp\" type=\"DECIMAL\" min=\"0\" max=\"128\" units=\"0.1sec\" />\n"
        "    </traceFormat>\n"
        "    <context id=\"default-context\" traceFormatRef=\"#default\" />\n"
        "</definitions>\n";
    EXPECT_EQ(text, expected);
}

TEST_F(InkMLFiles, BrushesChannelsAndContextsReadAsTheFormSays)
{
    TiXmlDocument doc;
    doc.Parse("<definitions>"
              "<brush id='b'><annotationXML><color>Red</color><antialiased>True</antialiased>"
              "<fittocurve>False</fittocurve><ignorePressure>False</ignorePressure><height>7</height>"
              "</annotationXML></brush>"
              "<brush id='caps'><annotationXML><antialiased>TRUE</antialiased></annotationXML></brush>"
              "<brush id='no-annotation'/>"
              "<channel name='P' type='DECIMAL'/><channel name='Q' type='decimal' min='1' max='2' units='u'/>"
              "</definitions>");
    const TiXmlElement* defs = doc.RootElement();
    Brush b;
    // The cast is needed only because defs is a pointer to const while DeSerialize takes a plain
    // pointer.
    ASSERT_TRUE(b.DeSerialize(const_cast<TiXmlElement*>(defs->FirstChildElement("brush"))));
    EXPECT_EQ(b.color.get(), "Red");
    EXPECT_TRUE(b.antialiased.get());
    EXPECT_FALSE(b.fittocurve.get());
    EXPECT_FALSE(b.ignorePressure.get());
    EXPECT_EQ(b.width.get(), 0u); // missing element
    EXPECT_EQ(b.height.get(), 7u);
    TiXmlDocument written;
    // Booleans must be written with a capital letter, since reading depends on the exact spelling.
    b.Serialize(&written);
    std::string text;
    toXmlText(&written, text);
    EXPECT_NE(text.find("<antialiased>True</antialiased>"), std::string::npos);
    EXPECT_NE(text.find("<fittocurve>False</fittocurve>"), std::string::npos);
    EXPECT_NE(text.find("<ignorePressure>False</ignorePressure>"), std::string::npos);

    Brush caps;
    ASSERT_TRUE(
        caps.DeSerialize(const_cast<TiXmlElement*>(defs->FirstChildElement("brush")->NextSiblingElement())));
    // TRUE is not the same as True, and any such other spelling counts as false without failing
    // the read.
    EXPECT_FALSE(caps.antialiased.get());
    Brush none;
    EXPECT_FALSE(none.DeSerialize(const_cast<TiXmlElement*>(defs->LastChild("brush")->ToElement())));

    Channel partial;
    // Without min and the other attributes the read fails, yet name and type are already set and
    // the rest keep their defaults. After false the channel is therefore partly filled, not
    // untouched.
    EXPECT_FALSE(partial.DeSerialize(const_cast<TiXmlElement*>(defs->FirstChildElement("channel"))));
    EXPECT_EQ(partial.channelName.get(), "P");
    EXPECT_EQ(partial.type.get(), Channel::DECIMAL);
    EXPECT_EQ(partial.min.get(), 0);
    EXPECT_EQ(partial.units.get(), "0.01mm");
    Channel lower;
    EXPECT_TRUE(lower.DeSerialize(const_cast<TiXmlElement*>(defs->LastChild("channel")->ToElement())));
    // Lowercase decimal is not recognised and ends up as INTEGER, while the call still reports
    // success.
    EXPECT_EQ(lower.type.get(), Channel::INTEGER);
    EXPECT_EQ(lower.max.get(), 2);

    // A reference needs a leading '#', which is cut off before the lookup: '#g' searches for the
    // id g. A context is kept only if both its brush and its trace format are found.
    struct Case {
        const char* xml;
        const char* message;
        size_t contexts;
    } cases[] = {
        {"<traceFormat id='f'/><brush id='b'><annotationXML/></brush>"
         "<context id='c' brushRef='#b' traceFormatRef='#f'/>",
         "", 1},
        {"<traceFormat id='f'/><context id='c' traceFormatRef='#f'/>",
         "] SEVERE failed to find brush ref id, \tInkMLDefinitions::DeSerialize()", 0},
        {"<traceFormat id='f'/><brush id='b'><annotationXML/></brush><context id='c' brushRef='b'/>",
         "] SEVERE invalid brushRef value found\t", 0},
        {"<brush id='b'><annotationXML/></brush><context id='c' brushRef='#b' traceFormatRef='f'/>",
         "] SEVERE invalid traceFormatRef value found\t", 0},
        {"<brush id='b'><annotationXML/></brush><context id='c' brushRef='#b' traceFormatRef='#g'/>",
         "] SEVERE failed to find trace format ref id,  g\t", 0},
        {"<context brushRef='#b'/>", "] WARNING failed to find id attbiute for trace context\t", 0},
        {"<traceFormat/>",
         "] WARNING failed to find id attribute in Trace format tag\tTraceFormat::DeSerialize()", 0},
    };
    for (const Case& c : cases) {
        debugLines.clear();
        TiXmlDocument d;
        d.Parse((std::string("<definitions>") + c.xml + "</definitions>").c_str());
        InkMLDefinitions read;
        const bool ok = read.DeSerialize(d.RootElement());
        EXPECT_EQ(read.contexts.size(), c.contexts) << c.xml;
        if (*c.message) {
            ASSERT_FALSE(debugLines.empty()) << c.xml;
            // Only the first line is compared, so the order of the checks in the reader matters
            // when several things are wrong.
            EXPECT_NE(debugLines[0].find(c.message), std::string::npos) << debugLines[0];
            // The return value is tested only for inputs with a context; for the trace format
            // without an id just the message and the count are checked.
            if (std::string(c.xml).find("<context") != std::string::npos)
                EXPECT_FALSE(ok) << c.xml;
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(debugLines.empty());
            ASSERT_EQ(read.contexts.size(), 1u);
            // Addresses are compared: the context points at the entries in the lists of the
            // definitions and holds no copies. Those entries must stay in place for as long as the
            // context is used.
            EXPECT_EQ(read.contexts.front().brush.get(), &read.brushes.front());
            EXPECT_EQ(read.contexts.front().traceFormat.get(), &read.traceFormats.front());
        }
    }
}

// ---------------------------------------------------------------------------
// The handle

TEST_F(InkMLFiles, TheHandleLoadsCancelsAndShares)
{
    Document d = SampleDocument();
    // The folder name is not ASCII, so both the narrow UTF-8 path and the wide path have to be
    // converted correctly to find the file.
    const fs::path dir = folder / "caf\xC3\xA9";
    fs::create_directory(dir);
    const std::string path = (dir / "doc.inkml").string();
    ASSERT_TRUE(writeInkMLFile(path.c_str(), &d, nullptr));

    SharedRef<Document> kept;
    {
        InkMLDocument handle(path.c_str());
        EXPECT_TRUE(handle.load());
        kept = handle.getDocument();
        // One reference is held by the handle and one by kept. In the next line the second one is
        // the temporary that getDefinitions returns.
        EXPECT_EQ(kept.useCount(), 2);
        EXPECT_EQ(handle.getDefinitions().useCount(), 2);
    }
    // The handle has given up its reference at the end of the block, and the document lives on
    // through kept alone.
    EXPECT_EQ(kept.useCount(), 1);
    EXPECT_EQ(kept->size(), 2u);

    InkMLDocument wide(Utf8Text(path.c_str()).wide());
    EXPECT_TRUE(wide.load());

    InkMLDocument cancelled(path.c_str());
    // A cancel made before load stays in force; load does not reset it. It stops before the first
    // layer is added, and the document is left incomplete.
    cancelled.cancel();
    EXPECT_FALSE(cancelled.load());
    EXPECT_EQ(cancelled.getDocument()->size(), 0u);
    EXPECT_FALSE(cancelled.getDocument()->complete.get());

    const std::string bare = Write("bare.inkml", "<ink/>");
    InkMLDocument cancelledBare(bare.c_str());
    cancelledBare.cancel();
    EXPECT_TRUE(cancelledBare.load()); // nothing to stop at

    debugLines.clear();
    InkMLDocument missing((folder / "missing.inkml").string().c_str());
    EXPECT_FALSE(missing.load());
    // A missing file is reported by the return value only, unlike a file that exists but cannot be
    // parsed, which is logged.
    EXPECT_TRUE(debugLines.empty());

    // The narrow-path read of a cancelled serializer stops before opening.
    Document target;
    DocumentSerializer serializer(&target);
    serializer.cancel();
    InkMLDefinitions defs;
    // This is the same bare file that the cancelled handle loaded with success. Here the request
    // is looked at before the file is opened, so even a document with nothing in it is refused.
    EXPECT_FALSE(serializer.DeSerialize(bare.c_str(), &defs));
    EXPECT_FALSE(target.complete.get());
}
