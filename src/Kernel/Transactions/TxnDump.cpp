/*
 * Writes indented text or XML diagnostics through DumpFile, to a named file or to standard output.
 * open() sets m_file and emits the header, the levelled printf puts the indent before each piece
 * of output, and close() writes the XML end tag and gives the stream back. While m_file is null
 * both printf forms return without output, so callers may dump without testing first. summary and
 * dumpStream go through those two calls, whereas TxnPrintf writes straight to standard output. The
 * two copy functions convert between a character vector and an IString.
 */
#include "Kernel/Transactions/TxnDump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Kernel/Support/ReferenceCount.h"

namespace epKernel {

DumpFile::DumpFile(const krString::IString& name, EFileFormat format, bool autoOpen, const char* root)
    : m_format(format), m_auto(autoOpen), m_file(nullptr), m_line(0), m_owned(false), m_numbered(true),
      m_unit("|"), m_name(name), m_root(root)
{
    // XML output must stay well formed, so it gets neither line numbers nor bars in the indent,
    // and an empty root name is replaced because close() needs a name for the end tag.
    if (m_format == eXML) {
        m_numbered = false;
        m_unit = " ";
        if (m_root.length() == 0)
            m_root = "DumpContent";
    }
    if (m_auto)
        open();
}

DumpFile::~DumpFile()
{
    if (m_auto)
        close();
    else if (m_file && m_owned)
        fclose(m_file);
}

bool DumpFile::open()
{
    // A file that is already open counts as success, so a second call neither truncates it nor
    // repeats the header. An empty name fails.
    if (m_file || m_name.length() == 0)
        return m_file != nullptr;
    const char* path = m_name.asUTF8();
    if (std::strcmp(path, ">") == 0) {
        m_file = stdout;
        m_owned = false;
    } else {
        m_file = std::fopen(path, "w");
        m_owned = true;
        if (!m_file)
            return false;
    }
    if (m_format == eText) {
        const time_t now = time(nullptr);
        char text[64] = "";
        struct tm local;
        if (localtime_r(&now, &local))
            strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
        printf(0, "Dump file at: %s\n", text);
    } else {
        printf(0, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
        if (m_root.length() != 0)
            printf(0, "<%s>\n", m_root.asChar());
    }
    return true;
}

void DumpFile::close()
{
    if (!m_file)
        return;
    if (m_format == eXML)
        printf(0, "</%s>\n", m_root.asChar());
    // Standard output is only flushed, since the rest of the process still writes to it.
    if (m_owned)
        fclose(m_file);
    else
        fflush(m_file);
    m_file = nullptr;
}

void DumpFile::prefix(int level)
{
    // Two columns per level, with the first character of the unit in every fourth. Level 3 in text
    // gives n = 6 and bars at columns 0 and 4: "|   | ". A negative level counts as 0.
    const int n = level > 0 ? 2 * level : 0;
    m_indent.assign(static_cast<size_t>(n) + 1, ' ');
    for (int i = 0; i < n; i += 4)
        m_indent[static_cast<size_t>(i)] = m_unit.length() ? m_unit.asChar()[0] : ' ';
    m_indent[static_cast<size_t>(n)] = '\0';
    if (m_numbered)
        std::fprintf(m_file, "%05d: %s", static_cast<int>(m_line), m_indent.data());
    else
        std::fputs(m_indent.data(), m_file);
}

void DumpFile::printf(int level, const char* format, ...)
{
    if (!m_file)
        return;
    // prefix writes to m_file untested, so the null check has to come before it.
    prefix(level);
    va_list args;
    va_start(args, format);
    std::vfprintf(m_file, format, args);
    va_end(args);
}

void DumpFile::printf(const char* format, ...)
{
    if (!m_file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_file, format, args);
    va_end(args);
}

void DumpFile::summary(int level, const char* tag, const epSupport::ReferenceCount* object)
{
    krString::CString name;
    if (object)
        object->getTypeName(name);
    // Angle brackets in a type name would break the XML attribute, so "List<int>" is written as
    // "List(int)". A null object gives an empty name, 0 references and a zero address.
    std::vector<char> cls(name.asChar(), name.asChar() + name.length());
    for (char& c : cls) {
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
    cls.push_back('\0');
    printf(level, "<%s  classname = \"%s\" refs = \"%d\" ptr = \"0x%08" PRIxPTR "\">\n", tag, cls.data(),
           object ? static_cast<int>(object->refs()) : 0, reinterpret_cast<uintptr_t>(object));
    printf(level, "</%s>\n", tag);
}

bool dumpStream(DumpFile& file, const char* data, int length)
{
    if (!data || length <= 0) {
        file.printf("null");
        return true;
    }
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        // Without the unsigned cast a byte above 0x7F could turn negative and index before the
        // digit table. 0x4F gives "|4F".
        const unsigned char b = static_cast<unsigned char>(data[i]);
        file.printf("|%c%c", digits[b >> 4], digits[b & 15]);
    }
    return true;
}

void TxnPrintf(const char* format, ...)
{
    // Read once: switching the trace on later in the process has no effect.
    static const bool on = std::getenv("ID_TRANSACTION_DEBUG") != nullptr;
    if (!on)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void copyWCharVecToIString(const kr::vector<krwchar>& from, krString::IString& to)
{
    krString::IString result;
    // Zero units are dropped wherever they stand, not just at the end: {'A', 0, 'B'} becomes "AB".
    for (krwchar c : from)
        if (c != 0)
            result.append(c);
    to = result;
}

void copyIStringToWCharVec(const krString::IString& from, kr::vector<krwchar>& to)
{
    to.clear();
    const krwchar* p = from.asWChar();
    // No terminating zero is appended; the vector ends up exactly as long as the string.
    for (unsigned i = 0; i < from.length(); ++i)
        to.push_back(p[i]);
}

}  // namespace epKernel
