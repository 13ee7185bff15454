// The package container: one file of named entries with a text header, the
// entries' bytes and a directory written as a packet file of
// "package.entry" packets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/Stream.h"
#include "Base/Utility/Error.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/String.h"

class ioPackageFile;

class PLINTHAR_API ioPackageFileEntry {
public:
    ioPackageFileEntry();
    ioPackageFileEntry(const krString::IString& name, int64_t offset, int64_t size, int64_t timeStamp,
                       bool compressed);

    const ioPackageFile* getPackage() const { return m_package; }
    const krString::IString& getPackageName() const;
    const krString::IString& getName() const { return m_name; }
    int64_t getOffset() const { return m_offset; }
    int64_t getSize() const { return m_size; }
    int64_t getTimeStamp() const { return m_timeStamp; }
    bool getCompressed() const { return m_compressed; }

private:
    friend class ioPackageFile;
    ioPackageFile* m_package;
    krString::IString m_name;
    int64_t m_offset;
    int64_t m_size;
    int64_t m_timeStamp;
    bool m_compressed;
    // Free space released since the directory was last written: the
    // directory on disk may still list live bytes there (or be there), so
    // it is not handed out again until the next update().
    bool m_pendingFree;
};

namespace ioPackageIO {
class PLINTHAR_API PackageRegistry : public ioPacketRegistry {
public:
    explicit PackageRegistry(bool idsFromFile);
    void registerAllTypes() override;
};

class PLINTHAR_API PackageReadContext : public ioClientReadContext {
public:
    PackageReadContext(ioReadContext& context, ioPackageFile* package)
        : ioClientReadContext(context), package(package)
    {
    }
    ioPackageFile* package;
};
}  // namespace ioPackageIO

class PLINTHAR_API ioPackageFile {
public:
    using Directory = kr::map<krString::IString, int>;
    // The error number of open() for a package whose file ends before its
    // directory does: a file cut short (a copy or a download that stopped).
    static constexpr int kEndsEarly = 18;

    ioPackageFile();
    ioPackageFile(const ioPackageFile&) = delete;
    ioPackageFile& operator=(const ioPackageFile&) = delete;
    virtual ~ioPackageFile();

    krUtil::Error open(const krString::IString& name);
    // A new package with no entries at `name`, whatever the file held.
    krUtil::Error openEmpty(const krString::IString& name);
    krUtil::Error update();
    void close();

    const ioPackageFileEntry* getEntry(const krString::IString& name) const;
    const ioPackageFileEntry* getEntry(int index) const;
    int size() const { return m_directory.size(); }
    const Directory& getDirectory() const { return m_directory; }
    const krString::IString& getPackageFileName() const { return m_fileName; }
    bool isWritable() const { return m_writable; }
    static bool isFilePackageFile(const krString::IString& name);
    // The file the entries are read from, opened on first need and shared
    // by every stream on an entry until close(); null when it cannot be
    // opened.
    std::shared_ptr<ioSharedReadFile> sharedReadFile() const;

    // Entry operations.
    krUtil::Error addEntry(const krString::IString& file, const krString::IString& name, bool compress);
    krUtil::Error addEntry(const ioPackageFileEntry* entry, const krString::IString& name);
    // The same, reading through `opened`, a stream the caller opened on the
    // entry (openPackageFileEntry, no filters) and may have read from: it is
    // rewound, so bytes it holds already are not read again.
    krUtil::Error addEntry(const ioPackageFileEntry* entry, const krString::IString& name,
                           ioBufferedStreamInput& opened);
    // An entry written in place, at the end of the entries: beginEntry
    // opens `out` on the file where it begins (its positions counting from
    // there); once `out` is closed, endEntry lists what it wrote under the
    // name, and abandonEntry drops it (the space goes to the next entry).
    // One at a time.
    krUtil::Error beginEntry(ioBufferedStreamOutput& out);
    krUtil::Error endEntry(const krString::IString& name, int64_t timeStamp, bool compressed);
    void abandonEntry() { m_entryOpen = false; }
    // Where the entry begun last begins, and how far its stream wrote.
    int64_t entryStart() const { return m_entryStart; }
    int64_t entryExtent() const { return m_entryExtent; }
    krUtil::Error deleteEntry(const krString::IString& name);
    krUtil::Error extractEntry(const ioPackageFileEntry* entry, const krString::IString& path);
    krUtil::Error expand(const krString::IString& directory);
    krUtil::Error write(const krString::IString& path);
    static krString::IString cleanupName(const krString::IString& name);

    // Used by the directory reader.
    void appendEntryRead(const ioPackageFileEntry& entry);

private:
    krUtil::Error create(const krString::IString& name);
    krUtil::Error readHeader(const krString::IString& name);
    krUtil::Error readDirectory();
    bool validateDirectory() const;
    krUtil::Error writeNewHeader();
    krUtil::Error writeDirectoryPointer(int64_t value);
    // Writes the table as a directory packet file; false on any failure.
    bool writeDirectoryTo(ioBufferedStreamOutput& out) const;
    int64_t directoryLength() const;
    void placeDirectory();
    void resetUnopened();
    // Free space just before `index` that covers the directory on disk,
    // when `index` would otherwise start inside it.
    void protectOldDirectory();

    int createEntry(int64_t size);
    void freeEntry(int index);
    // The entry at index listed under the name, in place of one that held it.
    void listEntry(const krString::IString& name, int index);
    void splitEntry(int index, int64_t size);
    void joinEntries(int index);
    void shiftDirectory(int from, int delta);
    krUtil::Error openPackageForOutput();
    void closePackageForOutput();
    void swap(ioPackageFile& other);

    krUtil::Error verifyAddEntry(const krString::IString& name) const;
    krUtil::Error compressFile(const krString::IString& source, const krString::IString& target, int64_t size,
                               int64_t& compressedSize);
    krUtil::Error copyFileIntoPackage(const krString::IString& file, int64_t size, int64_t timeStamp,
                                      bool compressed, const krString::IString& name);
    krUtil::Error copyStreamIntoPackage(ioBufferedStreamInput& in, int64_t size, int64_t timeStamp, bool compressed,
                                        const krString::IString& name);
    krUtil::Error addEntryCopy(const ioPackageFileEntry* entry, const krString::IString& name,
                               ioBufferedStreamInput* opened);
    krUtil::Error copyEntryIntoPackage(const ioPackageFileEntry* entry, const krString::IString& name,
                                       ioBufferedStreamInput* opened = nullptr);
    krUtil::Error copyEntryIntoPackage(const ioPackageFileEntry* entry);
    static krUtil::Error createDirectory(const krString::IString& path);
    // Makes what was written so far durable; false when the system refuses.
    bool syncFile() const;

    krString::IString m_fileName;
    bool m_writable;
    bool m_directoryChanged;
    int64_t m_pointerPosition;
    Directory m_directory;
    std::vector<ioPackageFileEntry> m_entries;
    int32_t m_freeCount;
    // The bytes [m_protectedStart, m_protectedEnd) hold the directory that
    // the file's pointer names; nothing is written there before the next
    // update() has moved the pointer elsewhere.
    int64_t m_protectedStart;
    int64_t m_protectedEnd;
    ioBufferedStreamOutput m_output;
    bool m_outputOpen;
    mutable std::shared_ptr<ioSharedReadFile> m_readFile;
    bool m_entryOpen = false;
    int64_t m_entryStart = 0;
    int64_t m_entryExtent = 0;
};
