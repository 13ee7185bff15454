// Saving and opening native documents of 10, 100 and 1000 groups of 1000 stored
// entities, beside the base library's packet layer alone writing and
// reading the same values (one compressed, checksummed packet file per
// group with one packet per entity, gathered into a package): the peer is
// what the encoding itself costs without the kernel's types and records.
// Saving after one group changed is set beside a plain copy of the package
// file, and opening beside reading the package's directory. The document's
// own Save, Open and first use of an unloaded group are set beside a plain
// copy of the package file. Closing a document is measured apart. The
// "_floor" runs time only the steps the stored format prescribes (the
// compressor and checksum over exactly the bytes stored, the package put
// together entry by entry), beside the peer they bound.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Base/OS/IOStream.h"
#include "Base/Packet/PackageFile.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Base/OS/Filename.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFPackage.h"

namespace {

using namespace epKernel;

constexpr int kPkgBenchMembers = 1000;

krString::IString pkgBenchWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

const std::string& pkgBenchFolder()
{
    // Every benchmark removes its files; the folder goes at exit.
    struct Folder {
        std::string path = "/tmp/pfpkgbenchXXXXXX";
        Folder()
        {
            if (!::mkdtemp(path.data()))
                std::abort();
        }
        ~Folder() { ::rmdir(path.c_str()); }
    };
    static const Folder folder;
    return folder.path;
}

AddIn* pkgBenchAddIn()
{
    static AddIn* a = [] {
        AddIn* made = new AddIn("QuendrixQXD:PackageBench", nullptr, nullptr);
        Application::instance().onStartup(made);
        return made;
    }();
    return a;
}

class PkgBenchItem : public Entity {
public:
    PkgBenchItem() = default;
    explicit PkgBenchItem(IPFContext& c) : Entity(c) {}
    static kr::Reference<Entity> createEntity(Group*, int) { return kr::Reference<Entity>(new PkgBenchItem()); }
    const EntityType& getType() const override { return *type(); }
    static EntityType* type()
    {
        static EntityType* made = [] {
            static Creator<PkgBenchItem>* creator = new Creator<PkgBenchItem>();
            kr::Reference<EntityType> t = EntityType::create("pfbench.Item", pkgBenchAddIn(), "Entity", creator);
            TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            kr::Reference<MemberDescHelper> r1 =
                MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            r1->addExplicitMemDesc("value", "Int", static_cast<int64_t>(offsetof(PkgBenchItem, value)), -1,
                                   kMemberPersistent);
#pragma GCC diagnostic pop
            return t.get();
        }();
        return made;
    }
    int32_t value = 0;
};

void pkgBenchStart()
{
    static bool started = [] {
        pkgBenchAddIn();
        PkgBenchItem::type();
        return true;
    }();
    (void)started;
}

// One document per size, made once: groups of named members with values.
Document* pkgBenchDocument(int groups)
{
    static std::map<int, kr::Reference<Document>> made;
    kr::Reference<Document>& d = made[groups];
    if (d.isNull()) {
        d = Document::create(0);
        for (int g = 0; g < groups; ++g) {
            kr::Reference<Group> group = Group::create(d.get(), 0);
            // Root groups are the ones the document itself holds.
            group->_io_setIsRootGroup(true);
            d->addEntity(kr::Reference<Entity>(group.get()), true);
            if (g == 0)
                d->setDefaultGroup(group->getId());
            for (int i = 0; i < kPkgBenchMembers; ++i) {
                kr::Reference<PkgBenchItem> e(new PkgBenchItem());
                e->setId(d->getNewEntityId());
                e->value = i;
                group->addEntity(kr::Reference<Entity>(e.get()), true);
            }
        }
        d->getCurrentRevision(true);
    }
    return d.get();
}

bool pkgBenchSave(Document* doc, const std::string& path)
{
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(doc, pkgBenchWide(path));
    IPFWriterContext context(writer.get());
    const bool written = writer->write();
    return context.done() && written;
}

void pkgBenchMarkAll(Document* doc, bool dirty)
{
    kr::vector<Entity*> members;
    doc->getAllMembers(members);
    for (Entity* e : members)
        if (e->isGroup())
            static_cast<Group*>(e)->setDirtyPersistence(dirty, true);
    doc->setNeedSave(dirty);
}

// The document of `groups` groups saved in full to a file of the bench's
// folder: the starting point of the benchmarks that read or copy a file.
std::string pkgBenchSavedFile(int groups, const char* name)
{
    pkgBenchStart();
    Document* doc = pkgBenchDocument(groups);
    const std::string path = pkgBenchFolder() + "/" + name;
    pkgBenchMarkAll(doc, true);
    doc->setFilename(krString::IString());
    pkgBenchSave(doc, path);
    return path;
}

void BM_PackageSave(benchmark::State& state)
{
    pkgBenchStart();
    Document* doc = pkgBenchDocument(static_cast<int>(state.range(0)));
    const std::string path = pkgBenchFolder() + "/save.ils";
    doc->setFilename(krString::IString());
    for (auto _ : state) {
        state.PauseTiming();
        pkgBenchMarkAll(doc, true);
        state.ResumeTiming();
        if (!pkgBenchSave(doc, path))
            state.SkipWithError("save failed");
    }
    ::unlink(path.c_str());
}

// Opens the saved document; every group read as well when asked.
void pkgBenchOpen(benchmark::State& state, bool allGroups)
{
    const std::string path = pkgBenchSavedFile(static_cast<int>(state.range(0)), "open.ils");
    for (auto _ : state) {
        kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(pkgBenchWide(path));
        auto context = std::make_unique<IPFReaderContext>(reader.get());
        kr::Reference<Document> read = reader->read(true);
        if (read.isNull())
            state.SkipWithError("open failed");
        kr::vector<Entity*> groups;
        if (read && allGroups)
            read->getAllMembers(groups);
        for (Entity* g : groups)
            if (g->isGroup() && static_cast<Group*>(g)->getLoadStatus() != Group::eLoaded)
                reader->read(combinePacketFileName(PFNames::s_groupDetail(), g->getId()));
        benchmark::DoNotOptimize(read.get());
        // Closing the document is not part of opening it.
        state.PauseTiming();
        read = nullptr;
        context.reset();
        reader = nullptr;
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
}

// Only the default group is read: the others wait for their first use.
void BM_PackageOpen(benchmark::State& state) { pkgBenchOpen(state, false); }

void BM_PackageOpenAllGroups(benchmark::State& state) { pkgBenchOpen(state, true); }

// One changed group of an unchanged document: the rest are copies.
void BM_PackageSaveOneChanged(benchmark::State& state)
{
    pkgBenchStart();
    Document* doc = pkgBenchDocument(static_cast<int>(state.range(0)));
    const std::string source = pkgBenchFolder() + "/source.ils";
    const std::string path = pkgBenchFolder() + "/changed.ils";
    pkgBenchMarkAll(doc, true);
    pkgBenchSave(doc, source);
    doc->setFilename(pkgBenchWide(source));
    kr::vector<Entity*> members;
    doc->getAllMembers(members);
    for (auto _ : state) {
        pkgBenchMarkAll(doc, false);
        static_cast<Group*>(members[0])->setDirtyPersistence(true, true);
        if (!pkgBenchSave(doc, path))
            state.SkipWithError("save failed");
    }
    doc->setFilename(krString::IString());
    ::unlink(source.c_str());
    ::unlink(path.c_str());
}

// ---- the user's Save and Open ------------------------------------------------------------
// The document's own full save: every group written to the working file,
// which is synced, moved onto the native file and its folder synced. Set
// beside a plain copy of the package file (BM_PackageCopy_plain, no sync;
// BM_PackageCopy_synced shows what the two syncs add to a copy).

void BM_DocumentSave(benchmark::State& state)
{
    pkgBenchStart();
    Document* doc = pkgBenchDocument(static_cast<int>(state.range(0)));
    const std::string path = pkgBenchFolder() + "/user.ils";
    doc->setFilename(pkgBenchWide(path));
    for (auto _ : state) {
        state.PauseTiming();
        pkgBenchMarkAll(doc, true);
        state.ResumeTiming();
        if (!doc->save(false, false))
            state.SkipWithError("save failed");
    }
    doc->setFilename(krString::IString());
    ::unlink(path.c_str());
}

// The native filter's open: the summary and the default group.
kr::Reference<Document> pkgBenchUserOpen(const std::string& path)
{
    kr::Reference<FileFilterExecuteContext> context =
        FileFilterExecuteContext::create(FileFilterExecuteContext::eOpen, krOS::Filename(pkgBenchWide(path)), nullptr);
    return openNativeStreamFile(pkgBenchWide(path), context, true);
}

void BM_DocumentOpen(benchmark::State& state)
{
    const std::string path = pkgBenchSavedFile(static_cast<int>(state.range(0)), "useropen.ils");
    for (auto _ : state) {
        kr::Reference<Document> read = pkgBenchUserOpen(path);
        if (read.isNull())
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(read.get());
        state.PauseTiming();
        read = nullptr;
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
}

// The first use of a group the open left unloaded: its detail is read
// from the document's file.
void BM_DocumentFirstUse(benchmark::State& state)
{
    const std::string path = pkgBenchSavedFile(static_cast<int>(state.range(0)), "userload.ils");
    for (auto _ : state) {
        state.PauseTiming();
        kr::Reference<Document> read = pkgBenchUserOpen(path);
        Group* unloaded = nullptr;
        kr::vector<Entity*> members;
        if (read)
            read->getAllMembers(members);
        for (Entity* e : members)
            if (e->isGroup() && static_cast<Group*>(e)->getLoadStatus() == Group::eSummaryOnly) {
                unloaded = static_cast<Group*>(e);
                break;
            }
        state.ResumeTiming();
        if (!unloaded || !read->load(unloaded) || unloaded->getLoadStatus() != Group::eLoaded)
            state.SkipWithError("first use failed");
        state.PauseTiming();
        read = nullptr;
        state.ResumeTiming();
    }
    ::unlink(path.c_str());
}

// ---- peers: the packet layer alone ----------------------------------------------------

class PkgBenchRegistry : public ioPacketRegistry {
public:
    PkgBenchRegistry() : ioPacketRegistry(false) {}
    void registerAllTypes() override
    {
        supportedType(new ioPacketReadByOperation<PkgBenchRegistry>("item", this, &PkgBenchRegistry::readItem));
    }
    void readItem()
    {
        ioReadContext& c = *context;
        sum += c.readUInt64();
        sum += static_cast<uint64_t>(c.readInt());
        sum += static_cast<uint64_t>(c.readInt());
        sum += c.readBool();
        sum += static_cast<uint64_t>(c.readInt());
    }
    ioReadContext* context = nullptr;
    uint64_t sum = 0;
};

void pkgBenchWritePeer(int groups, const std::string& path)
{
    const std::string dir = pkgBenchFolder();
    ioPackageFile package;
    ::unlink(path.c_str());
    package.open(pkgBenchWide(path));
    uint64_t id = 3;
    for (int g = 0; g < groups; ++g) {
        const std::string file = dir + "/peer" + std::to_string(g) + ".eppf";
        ioBufferedStreamOutput out;
        out.truncateOnOpen(true);
        out.openFile(pkgBenchWide(file));
        out.compress(true);
        out.checksum(true);
        PkgBenchRegistry registry;
        ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
        c->startFile();
        for (int i = 0; i < kPkgBenchMembers; ++i) {
            c->startPacket("item", nullptr);
            c->writeUInt64(id + 1);
            c->writeInt(1);
            c->writeInt(0);
            c->writeBool(false);
            c->writeInt(i);
            c->endPacket();
            id += 2;
        }
        c->endFile();
        delete c;
        out.close();
        package.addEntry(pkgBenchWide(file), pkgBenchWide("GroupDetail." + std::to_string(g)), false);
        ::unlink(file.c_str());
    }
    package.update();
    package.close();
}

void BM_PackageSave_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchFolder() + "/peer.pkg";
    for (auto _ : state)
        pkgBenchWritePeer(groups, path);
    ::unlink(path.c_str());
}

void pkgBenchReadEntry(const ioPackageFileEntry* entry, uint64_t& sum)
{
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    in.compress(true);
    in.checksum(true);
    PkgBenchRegistry registry;
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    if (c) {
        registry.context = c;
        ioClientReadContext client(*c);
        c->readFile(client);
        delete c;
    }
    in.close();
    sum += registry.sum;
}

void BM_PackageOpenAllGroups_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchFolder() + "/peerread.pkg";
    pkgBenchWritePeer(groups, path);
    for (auto _ : state) {
        ioPackageFile package;
        package.open(pkgBenchWide(path));
        uint64_t sum = 0;
        for (int g = 0; g < groups; ++g)
            pkgBenchReadEntry(package.getEntry(pkgBenchWide("GroupDetail." + std::to_string(g))), sum);
        package.close();
        benchmark::DoNotOptimize(sum);
    }
    ::unlink(path.c_str());
}

// Opening reads the directory and one group's entry.
void BM_PackageOpen_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchFolder() + "/peeropen.pkg";
    pkgBenchWritePeer(groups, path);
    for (auto _ : state) {
        ioPackageFile package;
        package.open(pkgBenchWide(path));
        uint64_t sum = 0;
        pkgBenchReadEntry(package.getEntry(pkgBenchWide("GroupDetail.0")), sum);
        package.close();
        benchmark::DoNotOptimize(sum);
    }
    ::unlink(path.c_str());
}

// ---- the floor both reads stand on: decompressing the stored bytes -------------------
// Every group's entry is only decompressed and checksummed, nothing decoded:
// what reading all groups cannot go below, beside the same for the packet
// layer's own files (the peer). The counters give the bytes each produces.

uint64_t pkgBenchDrain(ioBufferedStreamInput& in)
{
    char block[65536];
    uint64_t total = 0;
    for (;;) {
        const int got = in.readData(block, static_cast<int>(sizeof block));
        if (got <= 0)
            return total;
        total += static_cast<uint64_t>(got);
    }
}

// One packet file of ours: its header read, its data decompressed and
// verified, nothing decoded. False when the header is unreadable.
bool pkgBenchDrainPacketFile(const ioPackageFileEntry* entry, uint64_t& bytes)
{
    ioBufferedStreamInput in;
    in.openPackageFileEntry(entry);
    kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
    if (!header->readBinaryHeader(&in))
        return false;
    if (header->getOffset() > static_cast<uint64_t>(in.tell()))
        in.seek(static_cast<int64_t>(header->getOffset()));
    in.compress(header->getCompressed());
    in.checksum(header->getCheckSummed());
    bytes += pkgBenchDrain(in);
    in.close();
    return true;
}

void BM_PackageDecompressGroups(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchSavedFile(groups, "decompress.ils");
    uint64_t bytes = 0;
    for (auto _ : state) {
        ioPackageFile package;
        package.open(pkgBenchWide(path));
        bytes = 0;
        for (const auto& item : package.getDirectory()) {
            const std::string name = item.first.asUTF8();
            if (name.compare(0, 12, "GroupDetail.") != 0)
                continue;
            if (!pkgBenchDrainPacketFile(package.getEntry(item.first), bytes)) {
                state.SkipWithError("header unreadable");
                break;
            }
        }
        package.close();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    ::unlink(path.c_str());
}

void BM_PackageDecompressGroups_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchFolder() + "/peerdecompress.pkg";
    pkgBenchWritePeer(groups, path);
    uint64_t bytes = 0;
    for (auto _ : state) {
        ioPackageFile package;
        package.open(pkgBenchWide(path));
        bytes = 0;
        for (int g = 0; g < groups; ++g) {
            ioBufferedStreamInput in;
            in.openPackageFileEntry(package.getEntry(pkgBenchWide("GroupDetail." + std::to_string(g))));
            in.compress(true);
            in.checksum(true);
            bytes += pkgBenchDrain(in);
            in.close();
        }
        package.close();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    ::unlink(path.c_str());
}


// ---- bounds: only the steps the stored format prescribes ------------------------------
// What a save or a read cannot go below, given the bytes the format stores
// and the way a package is assembled; each is set beside its peer.

// A stream end point in memory: reads hand out `bytes`, writes only count.
class PkgBenchMemory : public krOS::IOStream {
public:
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override
    {
        const std::size_t n = std::min(size, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        if (count)
            *count = n;
        return krUtil::Error();
    }
    krUtil::Error write(const void*, std::size_t size, std::size_t* count) override
    {
        written += size;
        if (count)
            *count = size;
        return krUtil::Error();
    }
    std::string bytes;
    std::size_t at = 0;
    std::size_t written = 0;
};

// One compressed packet file's data: as stored, and as the packet stream
// the compressor was given.
struct PkgBenchStored {
    std::string compressed;
    std::string plain;
};

std::string pkgBenchReadAll(ioBufferedStreamInput& in)
{
    std::string bytes;
    char block[65536];
    for (;;) {
        const int got = in.readData(block, static_cast<int>(sizeof block));
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

// One entry's compressed data, as stored and as given to the compressor;
// ours start after a packet-file header, the peer's at once. False when
// the entry holds no compressed data.
bool pkgBenchEntryData(const ioPackageFileEntry* entry, bool withHeader, PkgBenchStored& one)
{
    for (int pass = 0; pass < 2; ++pass) {
        ioBufferedStreamInput in;
        in.openPackageFileEntry(entry);
        if (withHeader) {
            kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
            if (!header->readBinaryHeader(&in) || !header->getCompressed())
                return false;
            if (header->getOffset() > static_cast<uint64_t>(in.tell()))
                in.seek(static_cast<int64_t>(header->getOffset()));
        }
        if (pass == 1) {
            in.compress(true);
            in.checksum(true);
        }
        (pass == 0 ? one.compressed : one.plain) = pkgBenchReadAll(in);
        in.close();
    }
    return !one.plain.empty();
}

// The data of every compressed packet file of the saved document of
// `groups` groups (only the group details when asked), read once.
std::vector<PkgBenchStored> pkgBenchStoredData(int groups, bool groupsOnly)
{
    const std::string path = pkgBenchSavedFile(groups, "floor-data.ils");
    std::vector<PkgBenchStored> stored;
    ioPackageFile package;
    package.open(pkgBenchWide(path));
    for (const auto& item : package.getDirectory()) {
        if (groupsOnly && std::string(item.first.asUTF8()).compare(0, 12, "GroupDetail.") != 0)
            continue;
        PkgBenchStored one;
        if (pkgBenchEntryData(package.getEntry(item.first), true, one))
            stored.push_back(std::move(one));
    }
    package.close();
    ::unlink(path.c_str());
    return stored;
}

// The packet layer's own files of the peer, the same way.
std::vector<PkgBenchStored> pkgBenchPeerData(int groups)
{
    const std::string path = pkgBenchFolder() + "/peerfloor.pkg";
    pkgBenchWritePeer(groups, path);
    std::vector<PkgBenchStored> stored;
    ioPackageFile package;
    package.open(pkgBenchWide(path));
    for (int g = 0; g < groups; ++g) {
        PkgBenchStored one;
        if (pkgBenchEntryData(package.getEntry(pkgBenchWide("GroupDetail." + std::to_string(g))), false, one))
            stored.push_back(std::move(one));
    }
    package.close();
    ::unlink(path.c_str());
    return stored;
}

// Only the compressor and the checksum over the given packet streams, into
// memory.
void pkgBenchCompressFloor(benchmark::State& state, const std::vector<PkgBenchStored>& stored, int groups)
{
    uint64_t in = 0, out = 0;
    for (auto _ : state) {
        in = out = 0;
        for (const PkgBenchStored& one : stored) {
            PkgBenchMemory sink;
            ioBufferedStreamOutput stream;
            stream.openIOStream(&sink);
            stream.compress(true);
            stream.checksum(true);
            stream.writeData(one.plain.data(), static_cast<int>(one.plain.size()));
            stream.close();
            in += one.plain.size();
            out += sink.written;
        }
    }
    state.counters["bytes_per_entity"] = static_cast<double>(in) / (static_cast<double>(groups) * kPkgBenchMembers);
    state.counters["stored_per_entity"] = static_cast<double>(out) / (static_cast<double>(groups) * kPkgBenchMembers);
}

// Only decompressing and verifying the stored data, from memory.
void pkgBenchDecompressFloor(benchmark::State& state, const std::vector<PkgBenchStored>& stored, int groups)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const PkgBenchStored& one : stored) {
            PkgBenchMemory source;
            source.bytes = one.compressed;
            ioBufferedStreamInput stream;
            stream.openIOStream(&source);
            stream.compress(true);
            stream.checksum(true);
            bytes += pkgBenchDrain(stream);
            stream.close();
        }
    }
    if (bytes == 0)
        state.SkipWithError("nothing decompressed");
    state.counters["bytes_per_entity"] = static_cast<double>(bytes) / (static_cast<double>(groups) * kPkgBenchMembers);
}

// What an open must do for every group it leaves unloaded, and no more:
// the package's directory read (an entry per group), "DocumentRevision"
// and "DocumentSummary" decompressed and verified (a record per group,
// not decoded), and one group made, joined to a document and held for
// each. The default group's detail is left out: compare the growth with
// the number of groups against BM_DocumentOpen and BM_PackageOpen.
void BM_DocumentOpen_floor(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    const std::string path = pkgBenchSavedFile(groups, "openfloor.ils");
    std::vector<kr::Reference<Group>> held;
    held.reserve(static_cast<size_t>(groups));
    uint64_t bytes = 0;
    for (auto _ : state) {
        ioPackageFile package;
        package.open(pkgBenchWide(path));
        bytes = 0;
        if (!pkgBenchDrainPacketFile(package.getEntry(pkgBenchWide("DocumentRevision")), bytes) ||
            !pkgBenchDrainPacketFile(package.getEntry(pkgBenchWide("DocumentSummary")), bytes))
            state.SkipWithError("summary unreadable");
        package.close();
        kr::Reference<Document> doc = Document::create(0);
        for (int g = 0; g < groups; ++g) {
            kr::Reference<Group> group = Group::create(doc.get(), 0);
            group->_io_setIsRootGroup(true);
            held.push_back(group);
        }
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();
        if (doc->getNumMembers() != groups)
            state.SkipWithError("groups not joined");
        held.clear();
        doc = nullptr;
        state.ResumeTiming();
    }
    state.counters["summary_bytes_per_group"] = static_cast<double>(bytes) / groups;
    ::unlink(path.c_str());
}

// Our group details, beside BM_PackageSave_packet_layer (the peer's whole
// save of the same values).
void BM_PackageCompressGroups_floor(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    pkgBenchCompressFloor(state, pkgBenchStoredData(groups, true), groups);
}

// Every compressed packet file of the package (details, summary, revision),
// beside BM_PackageCopy_plain.
void BM_PackageCompressAll_floor(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    pkgBenchCompressFloor(state, pkgBenchStoredData(groups, false), groups);
}

// Our group details, beside BM_PackageOpenAllGroups_packet_layer.
void BM_PackageDecompressGroups_floor(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    pkgBenchDecompressFloor(state, pkgBenchStoredData(groups, true), groups);
}

// The same two steps over the peer's bytes: the per-byte cost is the
// same, the stored bytes differ.
void BM_PackageCompressGroups_floor_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    pkgBenchCompressFloor(state, pkgBenchPeerData(groups), groups);
}

void BM_PackageDecompressGroups_floor_packet_layer(benchmark::State& state)
{
    const int groups = static_cast<int>(state.range(0));
    pkgBenchDecompressFloor(state, pkgBenchPeerData(groups), groups);
}

// Assembling the package after one changed group, only as it must be
// done: every entry of the old package copied by itself (a stream opened
// on it, its packet-file header read, the entry added), the directory
// written, the file put in place and its folder synced. The changed group
// is copied too, which is cheaper than writing it. Beside
// BM_PackageCopy_plain and BM_PackageCopy_synced.
void BM_PackageSaveOneChanged_floor(benchmark::State& state)
{
    const std::string source = pkgBenchSavedFile(static_cast<int>(state.range(0)), "floorsource.ils");
    const std::string work = pkgBenchFolder() + "/floorwork.ils";
    const std::string path = pkgBenchFolder() + "/floor.ils";
    for (auto _ : state) {
        ::unlink(work.c_str());
        ioPackageFile from;
        ioPackageFile to;
        bool ok = !from.open(pkgBenchWide(source)) && !to.open(pkgBenchWide(work));
        // In the order the entries stand in the old file.
        std::vector<const ioPackageFileEntry*> entries;
        for (const auto& item : from.getDirectory())
            entries.push_back(from.getEntry(item.second));
        std::sort(entries.begin(), entries.end(), [](const ioPackageFileEntry* a, const ioPackageFileEntry* b) {
            return a->getOffset() < b->getOffset();
        });
        for (const ioPackageFileEntry* entry : entries) {
            if (!ok)
                break;
            ioBufferedStreamInput in;
            in.openPackageFileEntry(entry);
            kr::Reference<PFFileHeader> header = PFFileHeader::create(false, nullptr, nullptr);
            header->readBinaryHeader(&in);
            ok = !to.addEntry(entry, entry->getName(), in);
            in.close();
        }
        ok = ok && !to.update();
        to.close();
        from.close();
        ok = ok && ::rename(work.c_str(), path.c_str()) == 0;
        const int dir = ::open(pkgBenchFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
        if (!ok)
            state.SkipWithError("assembly failed");
    }
    ::unlink(source.c_str());
    ::unlink(path.c_str());
}

// What copying an entry must do at the least, since each entry's copy ends
// with a flush of the output: the entry read in one call and written in
// one, entry after entry, nothing else (no header, directory or sync).
// Beside BM_PackageCopy_plain, which moves the same bytes in large blocks.
void BM_PackageCopyByEntry_floor(benchmark::State& state)
{
    const std::string source = pkgBenchSavedFile(static_cast<int>(state.range(0)), "entrysource.ils");
    const std::string path = pkgBenchFolder() + "/entrycopy.ils";
    std::vector<std::pair<int64_t, int64_t>> slices;
    {
        ioPackageFile from;
        if (from.open(pkgBenchWide(source)))
            state.SkipWithError("no package");
        for (const auto& item : from.getDirectory()) {
            const ioPackageFileEntry* e = from.getEntry(item.second);
            slices.emplace_back(e->getOffset(), e->getSize());
        }
        from.close();
    }
    std::sort(slices.begin(), slices.end());
    std::vector<char> buffer;
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (const auto& slice : slices) {
            if (!ok)
                break;
            buffer.resize(static_cast<size_t>(slice.second));
            const size_t n = buffer.size();
            ok = ::pread(in, buffer.data(), n, static_cast<off_t>(slice.first)) == static_cast<ssize_t>(n) &&
                 ::write(out, buffer.data(), n) == static_cast<ssize_t>(n);
        }
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        if (!ok)
            state.SkipWithError("copy failed");
    }
    ::unlink(source.c_str());
    ::unlink(path.c_str());
}

// A plain copy of the saved package file.
void BM_PackageCopy_plain(benchmark::State& state)
{
    const std::string source = pkgBenchSavedFile(static_cast<int>(state.range(0)), "copysource.ils");
    const std::string path = pkgBenchFolder() + "/copy.ils";
    for (auto _ : state)
        PFFileOperations::copyFile(pkgBenchWide(source), pkgBenchWide(path));
    ::unlink(source.c_str());
    ::unlink(path.c_str());
}

// The same copy made durable the way a save puts its file in place: the
// copy synced, then its folder.
void BM_PackageCopy_synced(benchmark::State& state)
{
    const std::string source = pkgBenchSavedFile(static_cast<int>(state.range(0)), "syncsource.ils");
    const std::string path = pkgBenchFolder() + "/synced.ils";
    for (auto _ : state) {
        PFFileOperations::copyFile(pkgBenchWide(source), pkgBenchWide(path));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int dir = ::open(pkgBenchFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || dir < 0 || ::fsync(fd) != 0 || ::fsync(dir) != 0)
            state.SkipWithError("sync failed");
        if (fd >= 0)
            ::close(fd);
        if (dir >= 0)
            ::close(dir);
    }
    ::unlink(source.c_str());
    ::unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_PackageSave)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageSave_packet_layer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageOpen)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageOpen_packet_layer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageOpenAllGroups)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageOpenAllGroups_packet_layer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageDecompressGroups)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageDecompressGroups_packet_layer)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PackageSaveOneChanged)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageSaveOneChanged_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCompressGroups_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCompressGroups_floor_packet_layer)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageDecompressGroups_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageDecompressGroups_floor_packet_layer)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCompressAll_floor)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCopy_plain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCopyByEntry_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// After the others: their syncs and documents change what the allocator
// and the page cache hand the benchmarks that follow.
BENCHMARK(BM_DocumentSave)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentOpen)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentOpen_floor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentFirstUse)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageCopy_synced)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
