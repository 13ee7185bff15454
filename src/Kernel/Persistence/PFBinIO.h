// The binary document package's reader and writer: thin objects over their
// implementations, which decide which packet files a save writes or copies
// and in which order a load reads them; and the factory that picks the
// reader for a file.
#pragma once

#include <memory>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class PFBinFile;
class PFBinReader;
class PFBinWriter;

class DOCFRAME_API PFBinWriterImpl {
public:
    explicit PFBinWriterImpl(PFBinWriter* writer);
    virtual ~PFBinWriterImpl();

    bool begin();
    bool end();
    bool write();
    bool write(const krString::DynamicIString& kind, Entity* entity);
    bool write(const krString::DynamicIString& name, void* object, IUnknownObjectWriteHandler* handler, void* data);
    bool write(krString::IString& sourceFile, const krString::DynamicIString& name);
    bool write(krString::IString& sourceFile, const krString::DynamicIString& name, Group* group);
    PFBinFile* getPackageFile() const { return m_file.get(); }

private:
    bool pushDocumentKeys();
    bool traverseDoc();
    bool writeDocument(Document* document);

    PFBinWriter* m_writer;
    kr::Reference<PFBinFile> m_file;
    // The source file was found replaced: nothing was copied from it.
    bool m_sourceReplaced = false;
};

// What a save says when the document's source file was replaced on disk.
DOCFRAME_API krString::IString sourceReplacedMessage(const krString::IString& sourceFile);

class DOCFRAME_API PFBinReaderImpl {
public:
    explicit PFBinReaderImpl(PFBinReader* reader);
    virtual ~PFBinReaderImpl();

    bool begin();
    bool read(const krString::DynamicIString& name);
    bool end();
    kr::Reference<Document> read(bool loadDefaultGroup);
    PFBinFile* getPackageFile() const { return m_file.get(); }

protected:
    // Loads the unloaded groups the group's instances show, depth first.
    bool loadSubDefaultGroups(const Group* group);

private:
    // Reads the group's detail packet file in this pass.
    bool loadGroup(Group* group);

    PFBinReader* m_reader;
    kr::Reference<PFBinFile> m_file;
};

class DOCFRAME_API PFBinWriter : public IPFWriter {
public:
    static kr::Reference<PFBinWriter> create(Document* document, const krString::IString& fileName);
    bool begin() override;
    bool end() override;
    PFEventObject* getPFPacketFileEventObject() override;
    bool isBinary() const override { return true; }
    bool write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName) override;
    bool write(krString::IString& sourceFile, const krString::DynamicIString& packetFileName, Group* group) override;
    bool write(const krString::DynamicIString& packetFileName, void* object, IUnknownObjectWriteHandler* handler,
               void* data) override;
    bool write(const krString::DynamicIString& packetFileName, Entity* entity) override;
    bool write() override;
    PFBinWriterImpl* getImpl() const { return m_impl.get(); }

protected:
    PFBinWriter(Document* document, const krString::IString& fileName);
    ~PFBinWriter() override;

private:
    std::unique_ptr<PFBinWriterImpl> m_impl;
};

class DOCFRAME_API PFBinReader : public IPFReader {
public:
    static kr::Reference<PFBinReader> create(const krString::IString& fileName);
    bool begin() override;
    bool end() override;
    PFEventObject* getPFPacketFileEventObject() override;
    bool isBinary() const override { return true; }
    bool read(const krString::DynamicIString& packetFileName) override;
    kr::Reference<Document> read(bool loadDefaultGroup) override;
    PFBinReaderImpl* getImpl() const { return m_impl.get(); }

protected:
    explicit PFBinReader(const krString::IString& fileName);
    ~PFBinReader() override;

private:
    std::unique_ptr<PFBinReaderImpl> m_impl;
};

class DOCFRAME_API PFReaderFactory {
public:
    virtual ~PFReaderFactory();
    // A binary or XML reader by the file's first byte; none for a file that
    // is no native document.
    static kr::Reference<IPFReader> getPFReader(const krString::IString& fileName);
};

}  // namespace epKernel
