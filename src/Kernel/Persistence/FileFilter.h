// File filters: every way a document comes into the system or goes out of
// it names the file types it handles (items with labels, extensions and
// the operations they allow), may carry options and host callbacks, and
// performs one operation per execute context. The registry keeps them by
// priority, finds the filter of a file by its extension and builds the
// filter strings of the host's open and save dialogs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Base/OS/Filename.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class FileFilter;
class OccurrenceRoot;

class DOCFRAME_API FileFilterItem : public epSupport::ReferenceCount {
public:
    enum EFilterModeBits : int32_t { eOpen = 1, eSave = 2, eImport = 4, eExport = 8 };

    explicit FileFilterItem(const krString::IString& label) : m_label(label) {}
    void setName(const krString::CString& name) { m_name = name; }
    const krString::CString& getName() const { return m_name; }
    const krString::IString& getLabel() const { return m_label; }
    void setModeBits(int32_t bits) { m_modeBits = bits; }
    int32_t getModeBits() const { return m_modeBits; }
    bool isSupported(int32_t modeBits) const { return (m_modeBits & modeBits) != 0; }
    // Kept in lower case without the dot.
    void addFileExtension(const krString::CString& extension);
    bool fileExtensionSupported(const krString::CString& extension) const;
    // "Label (*.a;*.b)", the pattern list into the out argument; empty
    // without extensions.
    krString::IString getFilterString(krString::CString& extensionsOut) const;
    bool isSameFilter(const krString::IString& text) const;
    virtual void reset() {}

protected:
    ~FileFilterItem() override;

private:
    krString::CString m_name;
    krString::IString m_label;
    int32_t m_modeBits = 0;
    std::vector<krString::CString> m_extensions;
};

class DOCFRAME_API IFileOptions : public epSupport::ReferenceCount {
public:
    int32_t getOptionsFlag() const { return m_flag; }
    virtual void setAttributes(const std::map<krString::CString, krString::IString>& attributes) = 0;
    virtual void getAttributes(const krString::CString& name, krString::IString& value) = 0;

protected:
    explicit IFileOptions(int32_t flag) : m_flag(flag) {}
    ~IFileOptions() override;

private:
    int32_t m_flag;
};

class DOCFRAME_API IOpenOptions : public IFileOptions {
protected:
    IOpenOptions() : IFileOptions(0) {}
};

class DOCFRAME_API IImportOptions : public IFileOptions {
protected:
    IImportOptions() : IFileOptions(3) {}
};

class DOCFRAME_API IExportOptions : public IFileOptions {
protected:
    IExportOptions() : IFileOptions(4) {}
};

class DOCFRAME_API FileFilterExecuteContext : public epSupport::ReferenceCount {
public:
    enum EExecuteFlag : int32_t { eOpen = 0, eSave = 1, eSaveAs = 2, eImport = 3, eExport = 4 };

    static kr::Reference<FileFilterExecuteContext> create(EExecuteFlag flag, const krOS::Filename& fileName,
                                                          Document* document);
    EExecuteFlag getFlag() const { return m_flag; }
    void setFlag(EExecuteFlag flag) { m_flag = flag; }
    const krOS::Filename& getFilename() const { return m_fileName; }
    void setFilename(const krOS::Filename& name) { m_fileName = name; }
    Document* getDocument() const;
    void setDocument(Document* document);
    OccurrenceRoot* getOccRoot() const;
    void setOccRoot(OccurrenceRoot* root);
    bool isSilent() const { return m_silent; }
    void setSilent(bool on) { m_silent = on; }
    bool isGalleryDoc() const { return m_galleryDoc; }
    void setIsGalleryDoc(bool on) { m_galleryDoc = on; }
    bool ignorePixelResolution() const { return m_ignorePixelResolution; }
    void setIgnorePixelResolution(bool on) { m_ignorePixelResolution = on; }
    double getMinCurveLen() const { return m_minCurveLen; }
    void setMinCurveLen(double length) { m_minCurveLen = length; }
    bool removeOuterSpaceVectors() const { return m_removeOuterSpaceVectors; }
    void setRemoveOuterSpaceVectors(bool on) { m_removeOuterSpaceVectors = on; }
    void setErr(int32_t number, const krString::IString& description);
    int32_t getErrNo() const { return m_errNo; }
    const krString::IString& getErrDescription() const { return m_errDescription; }
    bool ok() const { return m_errNo == 0; }
    // What a written file could not keep of the document, for the person
    // once the write succeeded; empty when it kept everything.
    void setWarning(const krString::IString& text) { m_warning = text; }
    const krString::IString& getWarning() const { return m_warning; }

protected:
    FileFilterExecuteContext(EExecuteFlag flag, const krOS::Filename& fileName, Document* document);
    ~FileFilterExecuteContext() override;

private:
    EExecuteFlag m_flag;
    krOS::Filename m_fileName;
    kr::Reference<Document> m_document;
    int32_t m_errNo = 0;
    krString::IString m_errDescription;
    krString::IString m_warning;
    kr::Reference<OccurrenceRoot> m_occRoot;
    bool m_galleryDoc = false;
    bool m_silent = false;
    bool m_ignorePixelResolution = false;
    double m_minCurveLen = 0.0;
    bool m_removeOuterSpaceVectors = false;
};

class DOCFRAME_API IFileFilterCallback : public epSupport::ReferenceCount {
public:
    virtual bool autoImport(FileFilterExecuteContext*) { return true; }
    virtual bool showOptions(FileFilterExecuteContext*) { return true; }
    virtual bool updateSaveFile(Document*, krString::IString&) { return false; }

    // Every callback of the filter in order, on a copy of the list; the
    // first false answer stops the walk.
    static bool invokeAutoImport(FileFilter* filter, FileFilterExecuteContext* context);
    static bool invokeShowOptions(FileFilter* filter, FileFilterExecuteContext* context);
    static bool invokeUpdateSaveFile(FileFilter* filter, Document* document, krString::IString& fileName);

protected:
    ~IFileFilterCallback() override;
};

class DOCFRAME_API FileFilter : public epSupport::ReferenceCount {
public:
    explicit FileFilter(const krString::CString& name) : m_name(name) {}
    const krString::CString& getFilterName() const { return m_name; }

    void addItem(FileFilterItem* item);
    int getNumItems() const { return static_cast<int>(m_items.size()); }
    FileFilterItem* getItem(int index) const;
    int findItem(const FileFilterItem* item) const;
    bool isSupported(int32_t modeBits) const;
    // The first item of the extension, or -1.
    int isFileExtensionSupported(const krString::CString& extension) const;
    krString::IString getFilterString(const krString::CString& extension, int32_t modeBits) const;
    // An unknown text keeps the active item.
    void setActiveItem(const krString::IString& text);
    FileFilterItem* getActiveItem() const { return m_active; }

    void addCallback(IFileFilterCallback* callback);
    const std::vector<kr::Reference<IFileFilterCallback>>& getCallbacks() const { return m_callbacks; }
    // Replaces the options of the same flag.
    void addFileOptions(IFileOptions* options);

    virtual bool execute(FileFilterExecuteContext* context) = 0;
    virtual bool postExecuteCheck(FileFilterExecuteContext*) { return false; }
    virtual int getPostExecuteMessages(krString::IString&, krString::IString&) { return 0; }
    virtual bool postExecuteAction(FileFilterExecuteContext*, int) { return false; }
    virtual bool isVisible() const { return true; }
    virtual IFileOptions* getFileOptions(int32_t flag, const krString::IString& fileName) const;
    virtual void reset();

protected:
    ~FileFilter() override;

private:
    krString::CString m_name;
    std::vector<kr::Reference<FileFilterItem>> m_items;
    std::vector<kr::Reference<IFileFilterCallback>> m_callbacks;
    std::map<int32_t, kr::Reference<IFileOptions>> m_options;
    FileFilterItem* m_active = nullptr;
};

class DOCFRAME_API FileFilterRegistry {
public:
    FileFilterRegistry() = default;
    FileFilterRegistry(const FileFilterRegistry&) = delete;
    FileFilterRegistry& operator=(const FileFilterRegistry&) = delete;
    virtual ~FileFilterRegistry();

    // The registry of the running application.
    static FileFilterRegistry& instance();

    // Before the first filter of a greater priority.
    void addFilter(FileFilter* filter, double priority);
    void removeFilter(int index);
    void reset();
    int getNumFilters() const { return static_cast<int>(m_entries.size()); }
    FileFilter* getFilter(int index) const;
    double getFilterPriority(int index) const;
    int findFilter(const krString::CString& name) const;
    int findFilter(const FileFilter* filter) const;
    FileFilter* getFilter(const krString::CString& name) const;
    bool addCallback(const krString::CString& filterName, IFileFilterCallback* callback);

    // The first filter, by priority, with an item for the file's suffix
    // that supports one of the mode bits.
    FileFilter* getFileFilter(int32_t modeBits, const krString::IString& fileName) const;
    krString::IString getDefaultFilterString(int32_t modeBits) const;
    krString::IString getDefaultFilterString(int32_t modeBits, const krString::IString& fileName) const;

    // Entries "label (patterns)" joined by ";;", with the all-supported
    // entry (two items or more) and the all-files entry when asked.
    krString::IString getFileFilterString(int32_t modeBits, bool allSupported, bool allFiles,
                                          const krString::CString& filterName,
                                          krString::IString* allSupportedOut = nullptr) const;
    krString::IString getFileFilterString(int32_t modeBits, const FileFilter* filter,
                                          krString::CString& extensionsList, int& count, bool allSupported,
                                          bool allFiles, krString::IString* allSupportedOut = nullptr) const;
    krString::IString getFileFilterString(int32_t modeBits, const krString::CString& filterName,
                                          krString::CString& extensionsList, int& count, bool allSupported,
                                          bool allFiles, krString::IString* allSupportedOut = nullptr) const;

private:
    struct Entry {
        kr::Reference<FileFilter> filter;
        double priority;
    };
    krString::IString _getFileFilterString(int32_t modeBits, const FileFilter* filter,
                                           krString::CString& extensionsList, int& count) const;
    krString::IString decorate(krString::IString text, int count, const krString::CString& extensionsList,
                               bool allSupported, bool allFiles, krString::IString* allSupportedOut) const;

    std::vector<Entry> m_entries;
};

}  // namespace epKernel
