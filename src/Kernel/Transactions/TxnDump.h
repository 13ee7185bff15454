// Diagnostic dumps of the transaction machinery: a text or XML file (or
// standard output) of indented lines, object summary elements, raw bytes in
// hexadecimal, and the switchable transaction trace.
#pragma once

#include <cstdio>
#include <vector>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "docframe_export.h"

namespace epSupport {
class ReferenceCount;
}

namespace epKernel {

class DOCFRAME_API DumpFile {
public:
    enum EFileFormat : int32_t { eText = 0, eXML = 1 };

    // ">" names standard output. With autoOpen the file opens now and
    // closes with the object.
    DumpFile(const krString::IString& name, EFileFormat format, bool autoOpen, const char* root);
    virtual ~DumpFile();
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    bool open();
    void close();
    bool ok() const { return m_file != nullptr; }
    void printf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const krString::IString& getFileName() const { return m_name; }
    EFileFormat getFileFormat() const { return m_format; }
    // The object summary element: tag, class name, count and address.
    void summary(int level, const char* tag, const epSupport::ReferenceCount* object);

private:
    void prefix(int level);

    EFileFormat m_format;
    bool m_auto;
    FILE* m_file;
    int32_t m_line;
    bool m_owned;
    bool m_numbered;
    krString::CString m_unit;
    krString::IString m_name;
    krString::CString m_root;
    std::vector<char> m_indent;
};

// Each byte as "|" and two upper-case hexadecimal digits; "null" for none.
DOCFRAME_API bool dumpStream(DumpFile& file, const char* data, int length);
// Writes to standard output when "ID_TRANSACTION_DEBUG" was set at the first
// call in the process.
DOCFRAME_API void TxnPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
DOCFRAME_API void copyWCharVecToIString(const kr::vector<krwchar>& from, krString::IString& to);
DOCFRAME_API void copyIStringToWCharVec(const krString::IString& from, kr::vector<krwchar>& to);

}  // namespace epKernel
