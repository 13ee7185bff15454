#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"
#include "SupportTestUtil.h"

using epSupport::XMLWriter;
using krString::IString;

namespace {

IString u8(const std::string& s)
{
    return IString(s.c_str(), krString::UTF8Encoding);
}

// Every file the writer makes must parse with xmllint.
void expectWellFormed(const std::string& path)
{
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        return;
    const std::string cmd = "xmllint --noout --nonet '" + path + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << supporttest::readFile(path);
}

const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

TEST(XMLWriter, AutoIndentPutsElementsOnTheirOwnLines)
{
    supporttest::TempDir dir;
    const std::string path = dir.file("indent.xml");
    {
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(u8(path), true);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->isAutoIndent());
        w->startDocument(u8("1.0"), u8("UTF-8"), u8(""));
        w->startElement(u8("log"), true);
        w->addComment(u8("first"));
        w->startElement(u8("entry"), false);
        w->addAttribute(u8("n\xc3\xa4me"), u8("\xe2\x82\xac"));
        w->endElement();
        w->startElement(u8("group"), true);
        w->appendOneElementFormatString(u8("<a>\n<b/>\n</a>"));
        w->endElement();
        w->endElement();
        w->endDocument();
    }
    EXPECT_EQ(supporttest::readFile(path), std::string(kDecl) +
                                               "<log>\n"
                                               "  <!--first-->\n"
                                               "  <entry n\xc3\xa4me=\"\xe2\x82\xac\"/>\n"
                                               "  <group>\n"
                                               "    <a>\n"
                                               "      <b/>\n"
                                               "      </a>\n"
                                               "  </group>\n"
                                               "</log>\n");
    expectWellFormed(path);
}

TEST(XMLWriter, NoWhiteSpaceWithoutAutoIndent)
{
    supporttest::TempDir dir;
    const std::string path = dir.file("flat.xml");
    {
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(u8(path), false);
        ASSERT_FALSE(w.isNull());
        w->startDocument(u8(""), u8(""), u8(""));
        w->startElement(u8("a"), true);
        w->addComment(u8("c"));
        w->startElement(u8("b"), true);
        w->addRawString(u8("<raw/>"));
        w->endElement();
        w->appendOneElementFormatString(u8("<x>\n</x>"));
        w->endDocument();
        // More ends than starts write nothing more.
        w->endElement();
    }
    EXPECT_EQ(supporttest::readFile(path), "<?xml version=\"1.0\"?>\n<a><!--c--><b><raw/></b><x>\n</x></a>\n");
    expectWellFormed(path);
}

TEST(XMLWriter, ElementWithoutNewLineEndsOnItsLine)
{
    supporttest::TempDir dir;
    const std::string path = dir.file("one.xml");
    {
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(u8(path), true);
        w->startElement(u8("root"), false);
        w->startElement(u8("leaf"), false);
        w->addAttribute(u8("k"), u8("a\"b<c"));
        w->endElement();
        w->endElement();
        w->endElement();  // unbalanced: no extra line break
        w->endDocument();
    }
    EXPECT_EQ(supporttest::readFile(path), "<root>\n  <leaf k=\"a&quot;b&lt;c\"/></root>\n");
    expectWellFormed(path);
}

TEST(XMLWriter, UnwritablePathGivesNull)
{
    supporttest::TempDir dir;
    EXPECT_TRUE(XMLWriter::creatWriter(u8(dir.file("missing/folder/x.xml")), true).isNull());
}
