/*
 * Checks the exact text XMLWriter leaves in a file: indented and flat layout, escaped attribute
 * values, unbalanced end calls and a path that cannot be opened. The tests that write do so in a
 * temporary directory and let go of the writer at the end of an inner block before they read the
 * file back. They compare the whole text and then pass the path to xmllint, so a change of layout
 * and a loss of well-formedness show up separately.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"
#include "SupportTestUtil.h"

using epSupport::XMLWriter;
using krString::IString;

namespace {

// The bytes are taken as UTF-8, so an escape pair such as \xc3\xa4 reaches the writer as one
// character.
IString writerText(const std::string& s)
{
    return IString(s.c_str(), krString::UTF8Encoding);
}

// Every file the writer makes must parse with xmllint.
void expectWellFormed(const std::string& path)
{
    // Where xmllint is not installed this check passes silently, and the text comparison in each
    // test is all that remains.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        return;
    // The quotes keep a path with spaces in one piece, and --nonet stops xmllint from loading
    // anything over the network.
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
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(writerText(path), true);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->isAutoIndent());
        w->startDocument(writerText("1.0"), writerText("UTF-8"), writerText(""));
        w->startElement(writerText("log"), true);
        w->addComment(writerText("first"));
        w->startElement(writerText("entry"), false);
        w->addAttribute(writerText("n\xc3\xa4me"), writerText("\xe2\x82\xac"));
        w->endElement();
        w->startElement(writerText("group"), true);
        // Line breaks inside the string are indented anew: at this depth <a> gets four spaces and
        // the lines after it six.
        w->appendOneElementFormatString(writerText("<a>\n<b/>\n</a>"));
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
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(writerText(path), false);
        ASSERT_FALSE(w.isNull());
        w->startDocument(writerText(""), writerText(""), writerText(""));
        w->startElement(writerText("a"), true);
        w->addComment(writerText("c"));
        w->startElement(writerText("b"), true);
        w->addRawString(writerText("<raw/>"));
        w->endElement();
        w->appendOneElementFormatString(writerText("<x>\n</x>"));
        // <a> is still open here, so endDocument has to write the </a> that the expected text ends
        // with.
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
        kr::Reference<XMLWriter> w = XMLWriter::creatWriter(writerText(path), true);
        // With false for root, </root> follows the leaf on the same line, though the leaf itself
        // still starts on an indented line.
        w->startElement(writerText("root"), false);
        w->startElement(writerText("leaf"), false);
        w->addAttribute(writerText("k"), writerText("a\"b<c"));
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
    // The folders in this path do not exist, so the file cannot be opened and the caller must get
    // null instead of a writer.
    EXPECT_TRUE(XMLWriter::creatWriter(writerText(dir.file("missing/folder/x.xml")), true).isNull());
}
