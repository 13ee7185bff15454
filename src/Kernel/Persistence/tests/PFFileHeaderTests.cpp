// Headers of packet files and packages: their bytes, the key block read
// back, files of newer software refused, unknown document types, the data
// offset rewritten in place, the line parser, the format probe, and the
// process-wide counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Base/Packet/Stream.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"
#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"

using namespace epKernel;

namespace pfheadertest {

// A folder for one test. The destructor removes the files that were asked for through file() and
// then the folder; rmdir takes only an empty folder, so a test should get each path it writes from
// file().
struct TempDir {
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pfheader-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir()
    {
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(path.c_str());
    }
    // Notes the path for removal before anything is written there. A path that is never written,
    // or noted twice, does no harm: std::remove just fails on it.
    std::string file(const char* name)
    {
        files.push_back(path + "/" + name);
        return files.back();
    }
    std::string path;
    std::vector<std::string> files;
};

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is closed on return, so the bytes are there for the next
// reader.
void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A registered document type, once.
DocumentType* testDocumentType()
{
    // The static local runs the lambda once per process, however many tests call this. The
    // returned raw pointer outlives `kind` through the reference handed to the registry.
    static DocumentType* t = [] {
        kr::Reference<DocumentType> kind = DocumentType::create(krString::intern("pfheadertest.Doc"), pftest::kernelAddIn());
        kind->setGUID(krString::CString("{11112222-3333-4444-5555-666677778888}"));
        TypeRegistry::get()->registerType(kr::Reference<Type>(kind.get()));
        return kind.get();
    }();
    return t;
}

// A packet-file header as text, with the lines given.
std::string headerBytes(const std::string& version, const std::string& written, const std::string& typeName,
                        char firstMagic = 'Q')
{
    // The layout by position: byte 0 is the mark, bytes 1 to 31 the name line, bytes 32 to 39
    // zero, and the key block begins at 40. With another `firstMagic` just byte 1 differs.
    std::string h;
    h += static_cast<char>(0x8F);
    h += std::string(1, firstMagic) + "uendrixOrvelIDDIlevrOxirdneuQ\n";
    h += std::string(8, '\0');
    // The key lines stand between two lines of "@"; the name of the packet and that of the
    // document type follow, one to a line.
    h += "\n@\nproduct:Quendrix OrvelID\nrelease:x\nversion:" + version + "\nwritten:" + written +
         "   ; Thu Jan  1 00:00:00 1970\ncompressed:1\nchecksummed:0\n@\nGroupDetail.7\n" + typeName + "\n";
    return h;
}

// Writes a header for the document into a new file.
bool writeHeaderFile(const std::string& path, bool full, const char* headerTypeName, Document* d,
                     bool compressed = false)
{
    // The header gets neither reader nor writer, so the returned bool is the one verdict a caller
    // sees.
    kr::Reference<PFFileHeader> h = PFFileHeader::create(full, nullptr, nullptr);
    h->setCompressed(compressed);
    ioBufferedStreamOutput stream;
    stream.openFile(wide(path));
    const bool ok = h->writeBinaryHeader(&stream, wide(headerTypeName), d);
    // Closed before returning, as callers read the file next and the stream buffers its output.
    stream.close();
    return ok;
}

// Keeps its product name as an attribute of an element of the XML header.
class PFXmlProductHeader : public PFFileHeader {
public:
    PFXmlProductHeader() : PFFileHeader(false, nullptr, nullptr) {}
    // The document that the read hook was given, not owned; the test compares it with the one
    // passed to readXmlHeader.
    epSupport::XMLDocument* seenDocument = nullptr;

protected:
    bool writeXmlHeaderData(kr::Reference<epSupport::XMLWriter> writer) override
    {
        // Each writer call reports failure by a negative number, and the first failure stops the
        // chain.
        return writer->startElement(wide("header"), false) >= 0 &&
               writer->addAttribute(wide("product"), getProductName()) >= 0 && writer->endElement() >= 0;
    }
    // Returns false when the node has no "header" child, and leaves the product name as it was.
    bool readXmlHeaderData(const epSupport::XMLNode& node, epSupport::XMLDocument* document) override
    {
        seenDocument = document;
        const epSupport::XMLNode header = node.getChild(wide("header"));
        if (header.isNull())
            return false;
        setProductName(header.getProperty(wide("product")));
        return true;
    }
};

// Writes a document whose root element holds what the header writes.
bool writeXmlHeaderFile(const std::string& path, PFFileHeader* header, int32_t* refsAfter)
{
    kr::Reference<epSupport::XMLWriter> w = epSupport::XMLWriter::creatWriter(wide(path), false);
    if (w.isNull())
        return false;
    // The header is written into an element that is already open, so the document and its root
    // have to be started first.
    w->startDocument(wide("1.0"), wide("UTF-8"), krString::IString());
    w->startElement(wide("doc"), false);
    const bool ok = header->writeXmlHeader(w);
    *refsAfter = w->refs();
    // The root and the document are closed even when the header failed; the result was taken
    // before.
    w->endElement();
    w->endDocument();
    return ok;
}

// The least a reader needs to be: no source, and steps that succeed without doing anything. It
// exists so that a header has a reader whose context can collect errors.
class PFHeaderReader : public IPFReader {
public:
    PFHeaderReader() : IPFReader(krString::IString()) {}
    bool begin() override { return true; }
    bool end() override { return true; }
};

}  // namespace pfheadertest

using namespace pfheadertest;

TEST(PFFileHeaders, APacketFileHeaderHasItsBytesAndReadsBack)
{
    DocumentType* kind = testDocumentType();
    TempDir dir;
    const std::string path = dir.file("summary");
    kr::Reference<Document> d = Document::create(0);
    // Written as compressed because an unread flag is false; reading back true proves that the
    // value came from the file.
    ASSERT_TRUE(writeHeaderFile(path, false, "DocumentSummary", d.get(), true));
    const std::string bytes = slurp(path);
    // Makes sure that the fixed positions looked at below, up to byte 42, exist.
    ASSERT_GT(bytes.size(), 45u);
    // Plain char may be signed, and 0x8F would then compare as a negative number; hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x8F);
    EXPECT_EQ(bytes.substr(1, 31), "QuendrixOrvelIDDIlevrOxirdneuQ\n");
    EXPECT_EQ(bytes.substr(40, 3), "\n@\n");
    const std::string typeName = PFFileHeader::getDocumentType(d.get())->getNameText();
    const std::string tail = "@\nDocumentSummary\n" + typeName + "\n";
    // Compared from the end, since the lines before vary in length with the release and the time.
    // It also shows that nothing follows the type name.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    kr::Reference<PFFileHeader> in = PFFileHeader::create(false, nullptr, nullptr);
    ioBufferedStreamInput stream;
    stream.openFile(wide(path));
    ASSERT_TRUE(in->readBinaryHeader(&stream));
    EXPECT_EQ(in->getStatus(), ePFGood);
    EXPECT_EQ(std::string(in->getHeaderTypeName().asUTF8()), "DocumentSummary");
    EXPECT_EQ(std::string(in->getFileVersion().asUTF8()), "2.0");
    EXPECT_TRUE(in->getCompressed());
    EXPECT_FALSE(in->getCheckSummed());
    // A lower bound in seconds, in 2020: enough to show that the header took the clock's time and
    // not 0.
    EXPECT_GT(in->getTimeStamp(), 1600000000);
    stream.close();
    (void)kind;
}

TEST(PFFileHeaders, KeyBlocksAreReadAndNewerFilesRefused)
{
    const std::string typeName = testDocumentType()->getNameText();
    struct Case {
        const char* version;
        const char* written;
        bool ok;
        EPFileStatus status;
        int64_t stamp;
    };
    // Version 2.0 is the newest one accepted: 1.0 passes and 2.1 is refused. The refused row still
    // expects its time stamp, so the keys after the version line are read too. The last stamp
    // needs more than 32 bits.
    const Case cases[] = {
        {"2.0", "1234", true, ePFGood, 1234},
        {"1.0", "1234", true, ePFGood, 1234},
        {"2.1", "1234", false, ePFNewerSoftware, 1234},
        {"2.0", "5000000000", true, ePFGood, 5000000000LL},
    };
    TempDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        // Version 2.0 occurs in two rows and so reuses one path; spit overwrites the file of the
        // earlier row.
        const std::string path = dir.file(k.version);
        spit(path, headerBytes(k.version, k.written, typeName));
        // The context has to be there before the header is read, for the refusal is counted in it.
        kr::Reference<PFHeaderReader> reader(new PFHeaderReader());
        IPFReaderContext context(reader.get());
        kr::Reference<PFFileHeader> h = PFFileHeader::create(false, reader.get(), nullptr);
        ioBufferedStreamInput stream;
        stream.openFile(wide(path));
        EXPECT_EQ(h->readBinaryHeader(&stream), k.ok);
        EXPECT_EQ(h->getStatus(), k.status);
        EXPECT_EQ(h->getTimeStamp(), k.stamp);
        // A refusal shows in three places: the return value, the header's status and one error in
        // the reader's context.
        EXPECT_EQ(context.getNumErrs(), k.ok ? 0 : 1);
        stream.close();
    }
}

// Keys match whole, values are kept as they stand (a colon inside a value
// too) and an empty number reads 0.
TEST(PFFileHeaders, KeyLinesMatchWholeKeysAndKeepTheirValues)
{
    const std::string typeName = testDocumentType()->getNameText();
    std::string h;
    h += static_cast<char>(0x8F);
    h += "QuendrixOrvelIDDIlevrOxirdneuQ\n";
    h += std::string(8, '\0');
    // Near misses among the keys: "compressedness" and "versionx" merely begin like known ones.
    // "checksummed" comes twice, first 1 and then empty, and the empty one must win.
    h += "\n@\nproduct:Shop:Floor\ncompressedness:1\nchecksummed:1\nchecksummed:\nversionx:9.0\nrelease:r 7"
         "\nwritten:77   ; comment\n@\nGroupDetail.7\n" +
         typeName + "\n";
    TempDir dir;
    const std::string path = dir.file("keys");
    spit(path, h);
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
    ioBufferedStreamInput stream;
    stream.openFile(wide(path));
    ASSERT_TRUE(header->readBinaryHeader(&stream));
    stream.close();
    auto narrow = [](const krString::IString& text) { return std::string(text.asUTF8()); };
    // Split at the first colon, "product:Shop:Floor" has the key "product" and the value
    // "Shop:Floor".
    EXPECT_EQ(narrow(header->getProductName()), "Shop:Floor");
    EXPECT_EQ(narrow(header->getReleaseVersion()), "r 7");
    // "versionx" is not "version": the default stays, so the file passes.
    EXPECT_EQ(narrow(header->getFileVersion()), "2.0");
    EXPECT_FALSE(header->getCompressed());
    // The later, empty value counts.
    EXPECT_FALSE(header->getCheckSummed());
    // The number ends before the blanks, so the comment behind it does not disturb the value.
    EXPECT_EQ(header->getTimeStamp(), 77);
    EXPECT_EQ(narrow(header->getHeaderTypeName()), "GroupDetail.7");
}

TEST(PFFileHeaders, UnknownTypesAndBadMagicFail)
{
    TempDir dir;
    // `errors` is what the reader's context must hold. A readable header with an unknown type adds
    // an error; a file whose opening bytes do not fit fails without one.
    struct Case {
        const char* what;
        std::string bytes;
        EPFileStatus status;
        int errors;
    };
    const Case cases[] = {
        {"unregistered type", headerBytes("2.0", "1", "pfheadertest.Nobody"), ePFUnknownDocumentType, 1},
        {"magic off by one character", headerBytes("2.0", "1", testDocumentType()->getNameText(), 'X'), ePFFailed, 0},
        {"cut short", headerBytes("2.0", "1", "x").substr(0, 20), ePFFailed, 0},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The files are named by a running number, as the descriptions contain blanks.
        const std::string path = dir.file(std::to_string(n++).c_str());
        spit(path, k.bytes);
        kr::Reference<PFHeaderReader> reader(new PFHeaderReader());
        IPFReaderContext context(reader.get());
        kr::Reference<PFFileHeader> h = PFFileHeader::create(false, reader.get(), nullptr);
        ioBufferedStreamInput stream;
        stream.openFile(wide(path));
        EXPECT_FALSE(h->readBinaryHeader(&stream));
        EXPECT_EQ(h->getStatus(), k.status);
        EXPECT_EQ(context.getNumErrs(), k.errors);
        stream.close();
    }
}

TEST(PFFileHeaders, AFullHeaderCarriesTheDocumentAndChecksItsType)
{
    DocumentType* kind = testDocumentType();
    TempDir dir;
    const std::string path = dir.file("package");
    kr::Reference<Document> d = Document::create(0);
    ASSERT_TRUE(writeHeaderFile(path, true, "pfheadertest.Doc", d.get()));
    std::string bytes = slurp(path);
    // A full header opens with 0xF8, the header of a single packet file with 0x8F.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xF8);
    // The written header names the kernel's document type; name ours so
    // that its GUID and add-in lines are checked.
    const std::string kernelType = PFFileHeader::getDocumentType(d.get())->getNameText();
    // The line breaks on both sides make the search match a whole line, not a piece of a longer
    // name.
    const size_t at = bytes.find("\n" + kernelType + "\n");
    ASSERT_NE(at, std::string::npos);
    // Keeps everything up to and including the line break before the type name and puts the test's
    // own type there, which has a known GUID and add-in.
    const std::string head = bytes.substr(0, at + 1) + kind->getNameText() + "\n";
    // Skips the break before the old name (1), the name itself and the break after it (1), so
    // `rest` starts right behind the old type line.
    std::string rest = bytes.substr(at + 1 + kernelType.size() + 1);
    // These 17 bytes are carried over unchanged into all three cases, so the matching one can
    // still be compared with the document's identifier.
    const std::string uuid = rest.substr(0, 17);
    const std::string good = head + uuid + kind->getGUID().asChar() + "\n" + pftest::kernelAddIn()->getName().asUTF8() + "\n";
    // Each bad case differs from the good one in a single line, so its failure can only come from
    // that line.
    const std::string badGuid = head + uuid + "{0}\n" + pftest::kernelAddIn()->getName().asUTF8() + "\n";
    const std::string badAddIn = head + uuid + kind->getGUID().asChar() + "\nSomeoneElse\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {{"matching", good, true}, {"other GUID", badGuid, false}, {"other add-in", badAddIn, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        spit(path, k.bytes);
        kr::Reference<PFFileHeader> in = PFFileHeader::create(true, nullptr, nullptr);
        ioBufferedStreamInput stream;
        stream.openFile(wide(path));
        EXPECT_EQ(in->readBinaryHeader(&stream), k.ok);
        EXPECT_EQ(in->getStatus(), k.ok ? ePFGood : ePFFailed);
        if (k.ok) {
            EXPECT_TRUE(in->getDocumentId() == d->getDocumentId().getUuid());
        }
        stream.close();
    }
}

// Writes a header, replaces the offset through the open stream, then reads it back from a fresh
// one.
TEST(PFFileHeaders, TheDataOffsetIsRewrittenInPlace)
{
    testDocumentType();
    TempDir dir;
    const std::string path = dir.file("offset");
    kr::Reference<Document> d = Document::create(0);
    {
        ioBufferedStreamOutput stream;
        stream.openFile(wide(path));
        kr::Reference<PFFileHeader> h = PFFileHeader::create(false, nullptr, nullptr);
        ASSERT_TRUE(h->writeBinaryHeader(&stream, wide("GroupDetail.3"), d.get()));
        // After the header is written the stream stands behind it, so it goes back to the start
        // first. readOffset below is called at position 0 as well.
        stream.seek(0);
        // All eight bytes differ, so a lost, doubled or swapped byte would change the value read
        // back.
        PFFileHeader::rewriteOffset(&stream, 0x0102030405060708ULL);
        stream.close();
    }
    ioBufferedStreamInput stream;
    stream.openFile(wide(path));
    EXPECT_EQ(PFFileHeader::readOffset(&stream), 0x0102030405060708ULL);
    stream.close();
}

TEST(PFFileHeaders, LinesSplitAtTheFirstColon)
{
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    };
    // A line without a colon fails, and so does "key:" with nothing at all after the colon. Of two
    // colons the first one splits: "written:12:30" gives "12:30".
    const Case cases[] = {{"version:2.0\n", true, "version", "2.0"},
                          {"written:12:30\n", true, "written", "12:30"},
                          {"@\n", false, "", ""},
                          {"key:", false, "", ""}};
    for (const Case& k : cases) {
        char buffer[64];
        // Each line is copied into a buffer of its own, so parseLine works on writable memory; the
        // length passed leaves out the closing zero.
        std::snprintf(buffer, sizeof(buffer), "%s", k.line);
        krString::IString key, value;
        EXPECT_EQ(epPFFileHeaderUtility::parseLine(buffer, static_cast<int>(std::string(k.line).size()), key, value), k.ok)
            << k.line;
        if (k.ok) {
            EXPECT_EQ(std::string(key.asUTF8()), k.key);
            EXPECT_EQ(std::string(value.asUTF8()), k.value);
        }
    }
    krString::IString text = wide("name\n");
    // Works in place: the line break is taken off the string passed in.
    epPFFileHeaderUtility::removeLineDesc(text);
    EXPECT_EQ(std::string(text.asUTF8()), "name");
}

TEST(PFFileHeaders, TheFormatProbeLooksAtTheFirstByte)
{
    TempDir dir;
    // One byte decides: the mark alone is enough, whatever follows it. Text, an empty file and a
    // missing one all give -1.
    const std::pair<std::string, int> cases[] = {
        {std::string(1, static_cast<char>(0x8F)) + "rest", 0},
        {std::string(1, static_cast<char>(0xF8)), 0},
        {"<?xml", -1},
        {"", -1},
    };
    int n = 0;
    for (const auto& [bytes, format] : cases) {
        const std::string path = dir.file(("probe" + std::to_string(n++)).c_str());
        spit(path, bytes);
        EXPECT_EQ(PFFileHeader::getFileFormat(wide(path)), format) << n;
    }
    EXPECT_EQ(PFFileHeader::getFileFormat(wide(dir.path + "/missing")), -1);
}

TEST(PFFileHeaders, CountersNestAndRenamedTypesAreKept)
{
    // Two locks need two unlocks. The third unlock is one too many and must not push the counter
    // below zero, or the next lock would have no effect.
    saveLocker::lock();
    saveLocker::lock();
    saveLocker::unlock();
    EXPECT_FALSE(saveLocker::canSave());
    saveLocker::unlock();
    EXPECT_TRUE(saveLocker::canSave());
    saveLocker::unlock();
    EXPECT_TRUE(saveLocker::canSave());
    documentSummaryLoadLocker::lock();
    EXPECT_FALSE(documentSummaryLoadLocker::canLoad());
    documentSummaryLoadLocker::unlock();
    EXPECT_TRUE(derivedGroupUpdateLocker::canUpdate());

    // The collection belongs to the whole process, so the names carry the test's own prefix and
    // clear() empties it at the end.
    const krString::DynamicCString old = krString::intern_dynamic(krString::CString("pfheadertest.Misspelt"));
    const krString::DynamicCString now = krString::intern_dynamic(krString::CString("pfheadertest.Right"));
    EXPECT_TRUE(changedTypenameCollection::get(old).isNull());
    changedTypenameCollection::add(old, now);
    EXPECT_TRUE(changedTypenameCollection::get(old) == now);
    changedTypenameCollection::clear();
    EXPECT_TRUE(changedTypenameCollection::get(old).isNull());
}

TEST(PFFileHeaders, TheKernelsXmlHeaderStoresNothing)
{
    TempDir dir;
    const std::string path = dir.file("plain.xml");
    kr::Reference<PFFileHeader> h = PFFileHeader::create(false, nullptr, nullptr);
    int32_t refsAfter = 0;
    ASSERT_TRUE(writeXmlHeaderFile(path, h.get(), &refsAfter));
    EXPECT_EQ(refsAfter, 1);  // the call's own reference is gone again

    kr::Reference<epSupport::XMLDocument> xml = epSupport::XMLDocument::load(wide(path));
    ASSERT_FALSE(xml.isNull());
    const epSupport::XMLNode root = xml->getRootNode();
    // The kernel's own write hook adds neither an element nor an attribute to the root.
    EXPECT_TRUE(root.getChildren().empty());
    kr::vector<krString::IString> names;
    EXPECT_EQ(root.getPropertyNames(names), 0);

    kr::Reference<PFFileHeader> in = PFFileHeader::create(false, nullptr, nullptr);
    // With nothing stored, reading still succeeds and leaves the product name and the version at
    // their defaults.
    EXPECT_TRUE(in->readXmlHeader(root, xml.get()));
    EXPECT_TRUE(in->getProductName() == wide("Quendrix OrvelID"));
    EXPECT_TRUE(in->getFileVersion() == wide("2.0"));
    EXPECT_EQ(in->getStatus(), ePFGood);
}

TEST(PFFileHeaders, XmlHeadersReachTheHooksOfASubclass)
{
    TempDir dir;
    const std::string path = dir.file("product.xml");
    kr::Reference<PFXmlProductHeader> out(new PFXmlProductHeader);
    // The ampersand and the angle brackets have to be escaped in the file and restored on loading
    // for the name to come back equal.
    out->setProductName(wide("Sketch & <Co>"));
    int32_t refsAfter = 0;
    ASSERT_TRUE(writeXmlHeaderFile(path, out.get(), &refsAfter));
    EXPECT_EQ(refsAfter, 1);

    kr::Reference<epSupport::XMLDocument> xml = epSupport::XMLDocument::load(wide(path));
    ASSERT_FALSE(xml.isNull());
    kr::Reference<PFXmlProductHeader> in(new PFXmlProductHeader);
    EXPECT_TRUE(in->readXmlHeader(xml->getRootNode(), xml.get()));
    EXPECT_TRUE(in->getProductName() == wide("Sketch & <Co>"));
    // The document handed to readXmlHeader must arrive at the hook unchanged.
    EXPECT_EQ(in->seenDocument, xml.get());
    // A node without the hook's element is refused by the hook.
    EXPECT_FALSE(in->readXmlHeader(xml->getRootNode().getChild(wide("header")), xml.get()));
}
