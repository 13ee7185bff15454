// The binary native document file as one save or one load sees it. A save
// writes every packet file straight into a new package reserved beside the
// target and puts it over the target in one step at close; a load reads
// the packet files straight from the package's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

class ioBufferedStreamInput;
class ioBufferedStreamOutput;
class ioPackageFile;
class ioPackageFileEntry;

namespace krOS {
class ProtectedWrite;
}

namespace epKernel {

class Document;
class IPFReader;
class IPFWriter;
class PFBinCompressQueue;
struct PFBinCompressJob;
class PFBinFile;
class PFBinPendingBytes;
class PFBinReadInterface;
class PFBinWriteInterface;
class PFEventObject;

// One packet file of the package for the length of one write or read.
class DOCFRAME_API PFBinPacketFile : public epSupport::ReferenceCount {
public:
    static kr::Reference<PFBinPacketFile> create(PFBinFile* file, const krString::DynamicIString& name,
                                                 EPFileMode mode);
    static kr::Reference<PFBinPacketFile> create(PFBinFile* file, const ioPackageFileEntry* entry, EPFileMode mode);
    static kr::Reference<PFBinPacketFile> create(PFBinFile* file, const krString::DynamicIString& name,
                                                 const krString::IString& entryFileName, EPFileMode mode);

    bool begin();
    void end();
    void readFile();
    bool writePacketFileData(void* object, IUnknownObjectWriteHandler* handler, void* data);

    PFBinWriteInterface* getWriteInterface() const { return m_writeInterface.get(); }
    PFBinReadInterface* getReadInterface() const { return m_readInterface.get(); }
    const krString::DynamicIString& getName() const { return m_name; }
    EPFileStatus getStatus() const { return m_status; }
    EPFileMode getFileMode() const { return m_mode; }
    bool isCompressed() const { return m_compressed; }
    void setCompressed(bool on) { m_compressed = on; }
    // A file written without compression still checksummed (its packets
    // compress their own pieces); compressed files always are.
    void setCheckSummed(bool on) { m_checkSummed = on; }
    float getOrderId() const { return m_orderKey; }
    void setOrderId(float key) { m_orderKey = key; }
    // The entry's offset in the package; all bits set without an entry.
    uint64_t getOffset() const;

    // Whether packet files are written compressed: settled by
    // ID_EPPF_DISABLE_COMPRESSED on the first question of the process.
    static bool isCompressionEnabled();
    // How many threads compress the large packet files of a save while the
    // next ones are written (0: each is compressed as it is written). The
    // bytes are the same either way.
    static void setCompressionThreads(int count);
    static int getCompressionThreads();
    // The largest packet file held in memory for a compression thread;
    // larger ones are compressed as they are written.
    static void setHeldPacketFileLimit(size_t bytes);
    static size_t getHeldPacketFileLimit();

protected:
    PFBinPacketFile(PFBinFile* file, const krString::DynamicIString& name, const krString::IString& entryFileName,
                    const ioPackageFileEntry* entry, EPFileMode mode);
    ~PFBinPacketFile() override;

private:
    bool openReader();
    bool openWriter();
    bool readFileHeader();
    bool writeFileHeader();
    bool createReadInterface();
    bool createWriteInterface();
    void endReader();
    void endWriter();
    void closeReader();
    void closeWriter();
    void reportReadStatusErr();
    void reportWriteStatusErr();
    template <class E>
    void reportStatusErr();
    bool fail(EPFileStatus status, bool reading);

    PFBinFile* m_file;
    krString::DynamicIString m_name;
    krString::IString m_entryFileName;
    kr::Reference<PFBinWriteInterface> m_writeInterface;
    kr::Reference<PFBinReadInterface> m_readInterface;
    PFEventObject* m_events = nullptr;
    EPFileMode m_mode;
    EPFileStatus m_status = ePFGood;
    const ioPackageFileEntry* m_entry;
    std::unique_ptr<ioBufferedStreamInput> m_in;
    std::unique_ptr<ioBufferedStreamOutput> m_out;
    // A compressed packet file's packets, gathered uncompressed in memory
    // so that the compression can run apart from the writing.
    std::unique_ptr<PFBinPendingBytes> m_pending;
    std::unique_ptr<ioBufferedStreamOutput> m_packetOut;
    // A compressed file's header, held with its packets.
    std::vector<char> m_header;
    bool m_compressed = false;
    bool m_checkSummed = false;
    float m_orderKey = 65535.0f;
};

class DOCFRAME_API PFBinFile : public epSupport::ReferenceCount {
public:
    static kr::Reference<PFBinFile> create(IPFWriter* writer, EPFileMode mode);
    static kr::Reference<PFBinFile> create(IPFReader* reader, EPFileMode mode);

    bool open();
    bool close();
    EPFileStatus getStatus() const { return m_status; }
    EPFileMode getFileMode() const { return m_mode; }
    Document* getDocument() const;
    krString::IString _getFileName() const;
    PFEventObject* getPacketFileEventObj();
    IPFWriter* getWriter() const { return m_mode == ePFModeWrite ? m_writer : nullptr; }
    IPFReader* getReader() const { return m_mode == ePFModeRead ? m_reader : nullptr; }
    // The new package being written beside the target; empty when none.
    krString::IString getPackageFileName() const;

    kr::Reference<PFBinPacketFile> createPacketFile(const krString::DynamicIString& name, bool compressed,
                                                    float orderKey);
    bool writePacketFile(PFBinPacketFile* packet, void* object, IUnknownObjectWriteHandler* handler, void* data);
    bool writePacketFile(const krString::IString& sourcePackage, const krString::DynamicIString& name,
                         bool compressed);
    kr::Reference<PFBinPacketFile> readPacketFile(const krString::DynamicIString& name);
    // A packet file written in place at the end of the new package (see
    // ioPackageFile::beginEntry); false, with the failure listed, when it
    // cannot be.
    bool beginPacketEntry(ioBufferedStreamOutput& out);
    bool endPacketEntry(const krString::DynamicIString& name);
    void abandonPacketEntry();

    const std::vector<krString::DynamicIString>& getPacketFiles(bool groupSummariesOnly) const;
    bool hasPacketFileOfId(uint64_t id) const;
    ioPackageFile* openSrcPackageFile(const krString::IString& path);
    const ioPackageFileEntry* getPackageEntry(const krString::IString& name) const;
    PFContentList* getContentList() const { return m_contents.get(); }
    ioPackageFile* getPackage() const { return m_package.get(); }

    // Pushes on the context of the file's writer or reader.
    void pushErr(kr::Reference<IPFErr> error);
    // A save that failed above the packet files: the package is not
    // committed. The first status stays.
    void setFailed(EPFileStatus status);
    // Compresses `bytes` (a packet file's packets, `size` in all, in
    // blocks) into an entry behind `header`:
    // at once for small files or without compression threads; otherwise on
    // one of them, into memory, the entry then written whole in the order
    // the files came. finishCompression waits for all, writes their entries
    // and takes their failures over.
    void compressPacketFile(std::vector<char> header, std::vector<std::vector<char>> bytes, size_t size,
                            const krString::DynamicIString& name);
    void finishCompression();

protected:
    PFBinFile(IPFWriter* writer, IPFReader* reader, EPFileMode mode);
    ~PFBinFile() override;

private:
    bool openReader();
    bool openWriter();
    bool closeReader();
    bool closeWriter();
    bool readPackageHeader();
    bool writePackageHeader();
    kr::Reference<PFBinPacketFile> createPacketFileByName(const krString::DynamicIString& name);
    // Writes the entries of compressed files that are done, oldest first,
    // while more than `keep` bytes of them wait (all of them for 0),
    // waiting for each.
    void writeCompressedEntries(size_t keep);
    bool writeCompressedEntry(PFBinCompressJob& job);

    // The target reserved for the new package.
    std::unique_ptr<krOS::ProtectedWrite> m_protect;
    EPFileMode m_mode;
    EPFileStatus m_status = ePFGood;
    IPFWriter* m_writer;
    IPFReader* m_reader;
    std::unique_ptr<PFEventObject> m_packetEvents;
    std::unique_ptr<ioPackageFile> m_package;
    kr::Reference<PFContentList> m_contents;
    std::unique_ptr<PFBinCompressQueue> m_compressQueue;
    // Compressed files whose entries are not written yet, oldest first,
    // and the bytes of packets they hold.
    std::vector<std::unique_ptr<PFBinCompressJob>> m_compressed;
    size_t m_compressedHeld = 0;
};

}  // namespace epKernel
