/*
 * Writes label lists as an XML package, checks the command line of the localisation tools, and
 * offers small helpers for printing, waiting and dumping text. Both doIt overloads end in write,
 * which compares the list lengths, opens the writer, sorts if asked and then emits one escaped
 * label element per tag. The inspector's help and hint texts go out through LclzPrintInfo, which
 * opens and closes the output on each call. The writing functions report failure by returning
 * false.
 */
#include "Kernel/ExtensionSystem/LclzTools.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/OS/File.h"
#include "Base/OS/Filename.h"
#include "Base/OS/StopWatch.h"
#include "Kernel/ExtensionSystem/Config.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Support/XMLWriter.h"

namespace epKernel {

namespace {

// Replaces the characters in one pass and never looks at its own output, so an inserted ampersand
// is not escaped again: a&b gives a&amp;b. Text that is already escaped is escaped once more, so
// callers pass raw text.
krString::IString lclzToolsEscape(const krString::IString& text)
{
    // Built once, kept for the process.
    static const std::map<krwchar, krString::IString> table = {{u'\'', krString::IString(u"&apos;")},
                                                               {u'"', krString::IString(u"&quot;")},
                                                               {u'&', krString::IString(u"&amp;")},
                                                               {u'<', krString::IString(u"&lt;")},
                                                               {u'>', krString::IString(u"&gt;")}};
    krString::IString out;
    for (unsigned i = 0; i < text.length(); ++i) {
        auto it = table.find(text[i]);
        out.append(it == table.end() ? krString::IString(text[i]) : it->second);
    }
    return out;
}

}  // namespace

bool LclzGenerateXml::doIt(const krString::IString& path, const kr::vector<krString::IString>& tags,
                           const kr::vector<krString::IString>& labels)
{
    return write(path, tags, kr::vector<krString::IString>(), labels);
}

bool LclzGenerateXml::doIt(const krString::IString& path, const kr::vector<krString::IString>& tags,
                           const kr::vector<krString::IString>& devLabels, const kr::vector<krString::IString>& labels)
{
    krOS::Filename file(path);
    // A path with no file yet passes this test; only an existing, unwritable file is refused, and
    // before the writer is made.
    if (krOS::doesFileExist(file) && !krOS::isFileWritable(file))
        return false;
    return write(path, tags, devLabels, labels);
}

// The lists are taken by value because sorting overwrites their slots.
bool LclzGenerateXml::write(const krString::IString& path, kr::vector<krString::IString> tags,
                            kr::vector<krString::IString> devLabels, kr::vector<krString::IString> labels)
{
    const int n = static_cast<int>(tags.size());
    const bool withDev = devLabels.size() != 0;
    // Checked before the writer is created, so lists of unequal length, such as three tags with
    // two labels, fail without the path being opened.
    if (labels.size() != tags.size() || (withDev && devLabels.size() != tags.size()))
        return false;
    kr::Reference<epSupport::XMLWriter> w = epSupport::XMLWriter::creatWriter(path, true);
    if (!w || !w->isValid())
        return false;
    w->startDocument(krString::IString(u"1.0"), krString::IString(u"utf-8"), krString::IString());
    w->startElement(krString::IString(u"Resource"), true);
    if (m_sortByTag) {
        // Keeps the texts of a tag's first occurrence, as emplace ignores later ones. Tags b, a, b
        // with labels 1, 2, 3 come out as a=2, b=1, b=1: the number of elements stays the same and
        // repeats share the first texts.
        std::map<krString::IString, std::pair<krString::IString, krString::IString>, ConfigKeyLess> first;
        for (int i = 0; i < n; ++i)
            first.emplace(tags[i], std::make_pair(withDev ? devLabels[i] : krString::IString(), labels[i]));
        std::vector<krString::IString> sorted(tags.begin(), tags.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const krString::IString& a, const krString::IString& b) { return krString::less(a, b); });
        for (int i = 0; i < n; ++i) {
            tags[i] = sorted[i];
            if (withDev)
                devLabels[i] = first[sorted[i]].first;
            labels[i] = first[sorted[i]].second;
        }
    }
    // Tags are escaped too: a tag with '&' or '<' would break the package.
    for (int i = 0; i < n; ++i) {
        krString::IString line;
        if (withDev && !devLabels[i].isEmpty())
            line.format(u"<label tag=\"%S\" devLabel=\"%S\" label=\"%S\"/>", lclzToolsEscape(tags[i]).asWChar(),
                        lclzToolsEscape(devLabels[i]).asWChar(), lclzToolsEscape(labels[i]).asWChar());
        else
            line.format(u"<label tag=\"%S\" label=\"%S\"/>", lclzToolsEscape(tags[i]).asWChar(),
                        lclzToolsEscape(labels[i]).asWChar());
        w->appendOneElementFormatString(line);
    }
    w->endElement();
    w->endDocument();
    return true;
}

LclzAppArgInspector::~LclzAppArgInspector() = default;

bool LclzAppArgInspector::check(const krString::CString& argument, int count)
{
    // A wrong count gives false without printing; the help flag also gives false, but after the
    // help text was shown. The caller can't tell the two apart from the result.
    if (count != 1)
        return false;
    return !_checkHelpFlag(argument);
}

void LclzAppArgInspector::printHelpInfo()
{
    // 36 + 6 + 36 characters make the title row 78 wide, the width the other rows are padded to.
    std::string box = "\n" + std::string(36, '=') + " HELP " + std::string(36, '=') + "\n";
    box += std::string(78, ' ') + "\n";
    std::string nothing = "   Nothing.";
    nothing.resize(78, ' ');
    box += nothing + "\n" + std::string(78, ' ') + "\n" + std::string(78, '=') + "\n";
    LclzPrintInfo(box.c_str());
}

void LclzAppArgInspector::printHintInfo()
{
    krString::CString text;
    text.format("Try \"%s ?\" command to get Help.\n", m_program.asChar());
    LclzPrintInfo(text);
}

bool LclzAppArgInspector::_isFileExistent(const krString::CString& name) const
{
    return krOS::doesFileExist(krOS::Filename(name));
}

bool LclzAppArgInspector::_isFileWritable(const krString::CString& name) const
{
    krOS::FileStatus status;
    krOS::File::query(krString::IString(name, krString::MultibyteEncoding), status);
    return status.isWritable();
}

bool LclzAppArgInspector::_checkFileSuffix(const krString::CString& name, const krString::CString& suffix) const
{
    // Only the file's own suffix is lowered, so pass the wanted suffix in lower case: a file
    // ending in XML matches xml, but nothing matches XML.
    krString::IString actual = krOS::Filename(name).baseSuffix();
    krString::CString lower(actual.asMultibyte());
    lower.toLowerCase();
    return krString::equal(lower, suffix);
}

bool LclzAppArgInspector::_checkFilePath(const krString::CString& name) const
{
    return krOS::doesFileExist(krOS::Filename(krOS::Filename(name).dirname()));
}

bool LclzAppArgInspector::_checkHelpFlag(const krString::CString& argument)
{
    if (!krString::equal(argument, "?"))
        return false;
    printHelpInfo();
    return true;
}

void LclzAppArgInspector::_printErrorInfo(const krString::CString& message)
{
    if (message.length() != 0)
        LclzPrintInfo(message);
    printHintInfo();
}

void LclzAppWait(unsigned seconds)
{
    // The product must fit an int: 2,147,483 seconds is the largest value that does.
    krOS::sleep(static_cast<int>(seconds * 1000));
}

void LclzPrintInfo(const krString::CString& text)
{
    krOS::AppOutput& output = krOS::AppOutput::getInstance();
    output.out.open(krString::IString(u"-"), false);
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    output.info("%s", text.asChar());
    output.out.close();
}

krString::IString LclzGetLclzPath()
{
    return krOS::Filename::join(
        krOS::Filename::join(epSupport::ApplicationFiles::getInstance().getBinLocation(), krString::IString(u"Addins")),
        krString::IString(u"Lclz"));
}

bool LclzDumpFiles(const krString::IString& path, const kr::vector<krString::IString>& lines)
{
    FILE* f = std::fopen(path.asUTF8(), "wb");
    if (!f)
        return false;
    // CR and LF as 16-bit units, low byte first like the text below; a line holding just A becomes
    // the bytes 41 00 0D 00 0A 00.
    static const uint8_t lineBreak[4] = {'\r', 0, '\n', 0};
    for (const krString::IString& line : lines) {
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < line.length(); ++i) {
            bytes.push_back(static_cast<uint8_t>(line[i]));
            bytes.push_back(static_cast<uint8_t>(line[i] >> 8));
        }
        if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
            std::fwrite(lineBreak, 1, 4, f) != 4) {
            std::fclose(f);
            return false;
        }
    }
    // Buffered bytes may be written only at the close, so its result counts as well.
    return std::fclose(f) == 0;
}

}  // namespace epKernel
