// The add-in start-up file that host programs keep (folders and one record
// per add-in file), and the scanner that finds candidate files by suffix.
#pragma once

#include <vector>

#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epSupport {
class XMLWriter;
}

namespace epKernel {

class DOCFRAME_API AddInDepencyInfo : public epSupport::ReferenceCount {
public:
    static kr::Reference<AddInDepencyInfo> create(const krString::IString& first, const krString::IString& second);
    krString::IString first;
    krString::IString second;

private:
    AddInDepencyInfo() = default;
};

class DOCFRAME_API AddInInfo : public epSupport::ReferenceCount {
public:
    static kr::Reference<AddInInfo> create();
    AddInInfo(const AddInInfo& other) = default;
    // "true" in any letter case.
    bool isDataModel() const;

    krString::IString name;
    krString::IString id;
    krString::IString folderRef;
    krString::IString path;
    krString::IString guid;
    krString::IString version;
    krString::IString timestamp;
    krString::IString crc;
    krString::IString loadOnStartup;
    krString::IString resourceOnly;
    krString::IString isDataModelText;
    std::vector<kr::Reference<AddInDepencyInfo>> dependencies;
    bool flag = false;

private:
    AddInInfo() = default;
};

class DOCFRAME_API StartupWriter {
public:
    explicit StartupWriter(const std::vector<kr::Reference<AddInInfo>>& addIns) : m_addIns(addIns) {}
    virtual ~StartupWriter();
    // Creates or replaces the file; an unwritable one is reported on
    // standard output.
    void creatUpdateStartupFile(const krString::IString& path);

private:
    void _writeStartupFile(const kr::Reference<epSupport::XMLWriter>& writer);
    void _writeAddIns(const kr::Reference<epSupport::XMLWriter>& writer);
    void _writeAddIn(const kr::Reference<epSupport::XMLWriter>& writer, const AddInInfo& record);
    std::vector<kr::Reference<AddInInfo>> m_addIns;
};

class DOCFRAME_API FileScanner {
public:
    explicit FileScanner(const krString::IString& directory) : m_directory(directory) {}
    virtual ~FileScanner();
    // With suffixIsEnding the name ends with "." and the suffix (which may
    // hold dots); otherwise the text after the name's last dot is it.
    std::vector<krString::IString> scan(const krString::IString& suffix, bool recursive, bool suffixIsEnding) const;

private:
    krString::IString m_directory;
};

}  // namespace epKernel
