// The header in front of every packet file of a native document, and the
// package's own full header: format byte, magic line, data offset, a key
// block naming the writing software and the data's filters, what the
// header belongs to, and the document type. Reading it is where a file of
// newer software is refused. Also the process-wide persistence counters
// and the table of renamed type names.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/OS/SysInfo.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Support/XML.h"
#include "Kernel/Support/XMLWriter.h"
#include "docframe_export.h"

class ioBufferedStreamInput;
class ioBufferedStreamOutput;

namespace epKernel {

class Document;
class DocumentType;
class IPFReader;
class IPFWriter;

class DOCFRAME_API PFFileHeader : public epSupport::ReferenceCount {
public:
    enum EFileFormat : int32_t { eNotNative = -1, eBinary = 0, eXML = 1 };

    static kr::Reference<PFFileHeader> create(bool full, IPFReader* reader, IPFWriter* writer);
    // Tests fix the written time stamp with their own clock; null restores
    // the system's.
    static void setClockForTests(int64_t (*clock)());
    // Seconds since 1970 by that clock: the time a save writes.
    static int64_t currentTime();
    // 0 for a file whose first byte is a header's, else -1.
    static EFileFormat getFileFormat(const krString::IString& path);

    // Takes the type (and, full, the identifier) of the document.
    bool writeBinaryHeader(ioBufferedStreamOutput* stream, const krString::IString& headerTypeName,
                           Document* document);
    bool writeBinaryHeader(ioBufferedStreamOutput* stream);
    bool readBinaryHeader(ioBufferedStreamInput* stream);
    // False (status 13) when checking and the file's version is newer than
    // the application's (empty: "2.0").
    bool isCompatible(const krString::IString& appVersion, bool check);
    // Overwrites the data offset of the header that starts at the
    // stream's position.
    static void rewriteOffset(ioBufferedStreamOutput* stream, uint64_t value);
    // The same in a header held in memory (from its first byte).
    static void rewriteOffset(std::vector<char>& header, uint64_t value);
    // The data offset of the header at the stream's position; 0 when the
    // header does not check out.
    static uint64_t readOffset(ioBufferedStreamInput* stream);
    // The XML form of the header; the kernel stores nothing in it, and the
    // writer's reference is given up when the call returns.
    bool readXmlHeader(const epSupport::XMLNode& node, epSupport::XMLDocument* document);
    bool writeXmlHeader(kr::Reference<epSupport::XMLWriter> writer);

    DocumentType* getDocumentType() const { return m_documentType; }
    static DocumentType* getDocumentType(Document* document);

    void setProductName(const krString::IString& name) { m_productName = name; }
    const krString::IString& getProductName() const { return m_productName; }
    void setReleaseVersion(const krString::IString& version) { m_releaseVersion = version; }
    const krString::IString& getReleaseVersion() const { return m_releaseVersion; }
    const krString::IString& getFileVersion() const { return m_fileVersion; }
    // Seconds since 1970 as read; 64-bit so that files past 2038 read.
    int64_t getTimeStamp() const { return m_timeStamp; }
    void setOffset(uint64_t offset) { m_offset = offset; }
    uint64_t getOffset() const { return m_offset; }
    void setCompressed(bool on) { m_compressed = on; }
    bool getCompressed() const { return m_compressed; }
    void setCheckSummed(bool on) { m_checksummed = on; }
    bool getCheckSummed() const { return m_checksummed; }
    EPFileStatus getStatus() const { return m_status; }
    const krOS::Uuid& getDocumentId() const { return m_documentId; }
    const krString::IString& getHeaderTypeName() const { return m_headerTypeName; }
    bool isFull() const { return m_full; }
    IPFWriter* getWriter() const { return m_writer; }

protected:
    PFFileHeader(bool full, IPFReader* reader, IPFWriter* writer);
    ~PFFileHeader() override;

    // The key block between the two "@" lines.
    virtual bool writeBinaryHeaderData(ioBufferedStreamOutput* stream);
    virtual bool readBinaryHeaderData(ioBufferedStreamInput* stream);
    virtual bool writeXmlHeaderData(kr::Reference<epSupport::XMLWriter> writer);
    virtual bool readXmlHeaderData(const epSupport::XMLNode& node, epSupport::XMLDocument* document);

private:
    static DocumentType* getDocumentType(const char* typeName);
    bool fail(EPFileStatus status);
    void pushReadStatus(EPFileStatus status);
    bool readDocumentTypeLines(ioBufferedStreamInput* stream);

    krString::IString m_productName;
    krString::IString m_fileVersion;
    krString::IString m_releaseVersion;
    int64_t m_timeStamp = 0;
    EPFileStatus m_status = ePFGood;
    uint64_t m_offset = 0;
    DocumentType* m_documentType = nullptr;
    krString::IString m_headerTypeName;
    bool m_compressed = false;
    bool m_checksummed = false;
    bool m_full;
    IPFReader* m_reader;
    IPFWriter* m_writer;
    krOS::Uuid m_documentId;
};

class DOCFRAME_API epPFFileHeaderUtility {
public:
    // Splits "key:value\n" at the first ':' (the buffer is cut there); false
    // without one or when it is the buffer's last character.
    static bool parseLine(char* buffer, int length, krString::IString& key, krString::IString& value);
    static void removeLineDesc(krString::IString& text);
};

// Counters of work during which a save, a summary load or an update of
// derived groups must wait; they nest.
class DOCFRAME_API saveLocker {
public:
    static void lock();
    static void unlock();
    static bool canSave();
};

class DOCFRAME_API documentSummaryLoadLocker {
public:
    static void lock();
    static void unlock();
    static bool canLoad();
};

class DOCFRAME_API derivedGroupUpdateLocker {
public:
    static void lock();
    static void unlock();
    static bool canUpdate();
};

// Type names of older files mapped to their current names.
class DOCFRAME_API changedTypenameCollection {
public:
    static void add(const krString::DynamicCString& oldName, const krString::DynamicCString& newName);
    // A null name when none is recorded.
    static krString::DynamicCString get(const krString::DynamicCString& oldName);
    static void clear();
};

}  // namespace epKernel
