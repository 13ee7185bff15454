// Building blocks of the localisation tools: the XML package writer, the
// command-line checker with its help texts, and small helpers.
#pragma once

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API LclzGenerateXml {
public:
    explicit LclzGenerateXml(bool sortByTag = false) : m_sortByTag(sortByTag) {}
    // Without dev labels; fails only when the writer cannot be made.
    bool doIt(const krString::IString& path, const kr::vector<krString::IString>& tags,
              const kr::vector<krString::IString>& labels);
    // An empty dev-label list means none; false, nothing written, for an
    // existing file that cannot be written.
    bool doIt(const krString::IString& path, const kr::vector<krString::IString>& tags,
              const kr::vector<krString::IString>& devLabels, const kr::vector<krString::IString>& labels);

private:
    bool write(const krString::IString& path, kr::vector<krString::IString> tags,
               kr::vector<krString::IString> devLabels, kr::vector<krString::IString> labels);
    bool m_sortByTag;
};

class DOCFRAME_API LclzAppArgInspector {
public:
    LclzAppArgInspector() = default;
    explicit LclzAppArgInspector(const krString::CString& programName) : m_program(programName) {}
    virtual ~LclzAppArgInspector();
    // True for one argument that is not the help flag "?".
    virtual bool check(const krString::CString& argument, int count);
    virtual void printHelpInfo();
    void printHintInfo();

protected:
    bool _isFileExistent(const krString::CString& name) const;
    bool _isFileWritable(const krString::CString& name) const;
    bool _checkFileSuffix(const krString::CString& name, const krString::CString& suffix) const;
    bool _checkFilePath(const krString::CString& name) const;
    bool _checkHelpFlag(const krString::CString& argument);
    void _printErrorInfo(const krString::CString& message);

private:
    krString::CString m_program;
};

DOCFRAME_API void LclzAppWait(unsigned seconds);
// Verbatim on standard output.
DOCFRAME_API void LclzPrintInfo(const krString::CString& text);
// The tools' folder: the binaries' folder, "Addins", "Lclz".
DOCFRAME_API krString::IString LclzGetLclzPath();
// Each string's UTF-16 code units and CR LF; no byte-order mark.
DOCFRAME_API bool LclzDumpFiles(const krString::IString& path, const kr::vector<krString::IString>& lines);

}  // namespace epKernel
