// Type records of packet files: the fixed packet types first, wrappers
// numbered in record order with base types described root first, one
// record per type and file, add-in records only in the summary, names
// mapped back to types (also renamed ones) and placeholders for add-ins
// that are not loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFTypeRegistry.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pftypetest {

// Three entity types, each based on the one before.
struct Chain {
    Chain()
    {
        static bool made = [] {
            AddIn* a = pftest::kernelAddIn();
            for (const auto& [name, base] : {std::pair<const char*, const char*>{"pftypetest.Root", ""},
                                             {"pftypetest.Mid", "pftypetest.Root"},
                                             {"pftypetest.Leaf", "pftypetest.Mid"}}) {
                kr::Reference<EntityType> t = EntityType::create(name, a, base, nullptr);
                TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
            }
            return true;
        }();
        (void)made;
        root = static_cast<EntityType*>(TypeRegistry::get()->getType("pftypetest.Root"));
        mid = static_cast<EntityType*>(TypeRegistry::get()->getType("pftypetest.Mid"));
        leaf = static_cast<EntityType*>(TypeRegistry::get()->getType("pftypetest.Leaf"));
    }
    EntityType *root, *mid, *leaf;
};

// A read interface with nothing to read but its pass's context.
class RecordReader : public IPFReadInterface {
public:
    RecordReader() : context(nullptr) {}
    bool openSubPacket() override { return false; }
    void closeSubPacket() override {}
    bool readInt(int32_t&) override { return false; }
    bool readUInt64(uint64_t&) override { return false; }
    void readData(void*, const Type*, int) override {}
    bool readEntityIdAndName(uint64_t& id, krString::DynamicIString&, int&) override
    {
        id = storedId;
        return false;
    }
    uint64_t storedId = 0;
    Entity* getEntity(Group*, uint64_t) override { return nullptr; }
    IPFReaderContext* getReaderContext() override { return &context; }
    void setIPFContext(IPFContext*) override {}
    IPFReaderContext context;
};

struct TempFile {
    TempFile()
    {
        char pattern[] = "/tmp/pftype-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path = pattern;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

krString::IString pftypeWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

void writeRecords(const std::string& path, PFTypeRegistry& registry, IPFWriterContext& context, bool summary,
                  const std::function<void(PFTypeRecordWriter&, ioWriteContext&)>& body)
{
    ioBufferedStreamOutput out;
    out.openFile(pftypeWide(path));
    ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
    c->startFile();
    PFTypeRecordWriter writer(*c, registry, &context, summary);
    body(writer, *c);
    c->endFile();
    delete c;
    out.close();
}

int readRecords(const std::string& path, PFTypeRegistry& registry)
{
    ioBufferedStreamInput in;
    in.openFile(pftypeWide(path));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    if (!c)
        return -1;
    ioClientReadContext client(*c);
    const int s = c->readFile(client);
    delete c;
    in.close();
    return s;
}

}  // namespace pftypetest

using namespace pftypetest;

TEST(PFTypeRegistry, TheFixedTypesComeFirstAndBasesAreDescribedRootFirst)
{
    Chain chain;
    TempFile file;
    PFTypeRegistry out(false, nullptr);
    IPFWriterContext writerContext(nullptr);
    PFTypeWrapper *leafOut = nullptr, *again = nullptr;
    writeRecords(file.path, out, writerContext, false, [&](PFTypeRecordWriter& w, ioWriteContext&) {
        leafOut = w.writeEntityType(chain.leaf);
        again = w.writeEntityType(chain.leaf);
    });
    const char* const fixed[] = {"packetFile_string", "packetFile_EOF", "EntityType", "AddInType", "StreamType",
                                 "ValueType", "PropertyType"};
    for (int id = 0; id < 7; ++id)
        EXPECT_STREQ(out.lookup(id)->getName(), fixed[id]) << id;
    ASSERT_TRUE(leafOut);
    EXPECT_EQ(leafOut, again);
    EXPECT_EQ(out.getTypeWrapper("pftypetest.Root")->getId(), 7);
    EXPECT_EQ(out.getTypeWrapper("pftypetest.Mid")->getId(), 8);
    EXPECT_EQ(leafOut->getId(), 9);
    EXPECT_EQ(out.numIds(), 10);
    // The add-in got an index but no record outside the summary.
    EXPECT_EQ(writerContext.getAddInIndex(pftest::kernelAddIn()), 0);

    RecordReader reader;
    PFTypeRegistry in(false, &reader);
    EXPECT_EQ(readRecords(file.path, in), 0);
    struct Case {
        int id;
        Type* type;
        int base;
    };
    const Case cases[] = {{7, chain.root, 0}, {8, chain.mid, 7}, {9, chain.leaf, 8}};
    for (const Case& k : cases) {
        PFTypeWrapper* w = in.getTypeWrapper(k.id);
        ASSERT_TRUE(w) << k.id;
        EXPECT_EQ(w->getType(), k.type) << k.id;
        EXPECT_EQ(w->getBaseTypeIndex(), k.base) << k.id;
        EXPECT_EQ(w->getReadInterface(), &reader);
    }
    EXPECT_EQ(reader.context.getNumAddInSlots(), 0);
}

TEST(PFTypeRegistry, AddInRecordsGoIntoTheSummaryOnceAndMissingAddInsGetOnePlaceholder)
{
    Chain chain;
    TempFile file;
    AddIn* gone = new AddIn("pftypetest.GoneAddIn", nullptr, nullptr);
    {
        PFTypeRegistry out(false, nullptr);
        IPFWriterContext writerContext(nullptr);
        writeRecords(file.path, out, writerContext, true, [&](PFTypeRecordWriter& w, ioWriteContext&) {
            w.writeEntityType(chain.leaf);
            writerContext.pushAddIn(gone);
            const int first = w.writeAddIn(gone);
            EXPECT_EQ(w.writeAddIn(gone), first);
        });
    }
    delete gone;
    ASSERT_EQ(Application::instance().getAddInRegistry().findAddIn(pftypeWide("pftypetest.GoneAddIn")), nullptr);

    AddIn* placeholder = nullptr;
    for (int run = 0; run < 2; ++run) {
        RecordReader reader;
        PFTypeRegistry in(false, &reader);
        EXPECT_EQ(readRecords(file.path, in), 0);
        EXPECT_EQ(reader.context.getAddIn(0), pftest::kernelAddIn());
        AddIn* named = reader.context.getAddIn(1);
        ASSERT_TRUE(named);
        EXPECT_TRUE(named->isPlaceholder());
        if (run == 0)
            placeholder = named;
        EXPECT_EQ(named, placeholder);
    }
    // The real add-in loading later takes its name back.
    AddIn real("pftypetest.GoneAddIn", nullptr, nullptr);
    EXPECT_TRUE(real.isRegistered());
    EXPECT_EQ(Application::instance().getAddInRegistry().findAddIn(pftypeWide("pftypetest.GoneAddIn")), &real);
    EXPECT_FALSE(placeholder->isRegistered());
}

TEST(PFTypeRegistry, NamesMapToTypesThroughRenamesOrToNoType)
{
    Chain chain;
    PFTypeRegistry in(false, nullptr);
    in.init();
    changedTypenameCollection::add(krString::intern_dynamic(krString::CString("pftypetest.OldLeaf")),
                                   krString::intern_dynamic(krString::CString("pftypetest.Leaf")));
    PFTypeWrapper* renamed = in.registerTypeWrapper("pftypetest.OldLeaf", 0);
    EXPECT_EQ(renamed->getType(), chain.leaf);
    EXPECT_STREQ(renamed->getName(), "pftypetest.Leaf");
    EXPECT_EQ(renamed->getId(), 7);
    PFTypeWrapper* unknown = in.registerTypeWrapper("pftypetest.Nobody", 0);
    EXPECT_EQ(unknown->getType(), nullptr);
    EXPECT_STREQ(unknown->getName(), "");
    EXPECT_EQ(unknown->getId(), 8);
    EXPECT_EQ(in.registerTypeWrapper("pftypetest.Leaf", 3), renamed);
    changedTypenameCollection::clear();
}

namespace pftypetest {

class StoredThing : public Entity {
public:
    explicit StoredThing(IPFContext& c) : Entity(c) { last() = this; }
    void readData(IPFReadInterface*) override
    {
        ++reads;
        ownedBefore = isOwnedByGroup();
        // The stored flag says otherwise.
        setGroupOwns(!ownedBefore);
    }
    bool ownedBefore = false;
    static StoredThing*& last()
    {
        static StoredThing* made = nullptr;
        return made;
    }
    int reads = 0;
};

struct StoredThingCreator : ICreator {
    void create(kr::Reference<Entity>& out, IPFContext& c) override
    {
        out = new StoredThing(c);
        _initEntity(c, out, nullptr);
    }
    void createEntity(kr::Reference<Entity>&, Group*, int) override {}
};

}  // namespace pftypetest

TEST(PFTypeRegistry, AnObjectPacketMakesItsEntityForTheGroupBeingRead)
{
    static bool registered = [] {
        static StoredThingCreator* creator = new StoredThingCreator();
        kr::Reference<EntityType> t = EntityType::create("pftypetest.Thing", pftest::kernelAddIn(), "", creator);
        return TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    }();
    ASSERT_TRUE(registered);
    const EntityType* thing = static_cast<const EntityType*>(TypeRegistry::get()->getType("pftypetest.Thing"));
    TempFile file;
    {
        PFTypeRegistry out(false, nullptr);
        IPFWriterContext writerContext(nullptr);
        writeRecords(file.path, out, writerContext, false, [&](PFTypeRecordWriter& w, ioWriteContext& packets) {
            PFTypeWrapper* wrapper = w.writeEntityType(thing);
            packets.startPacket(wrapper, nullptr);
            packets.endPacket();
        });
    }
    RecordReader reader;
    kr::Reference<Document> d = Document::create(0);
    kr::Reference<Group> g = Group::create(d.get(), 0);
    reader.context.setDocument(d.get());
    reader.context.setGroup(g.get());
    reader.storedId = 9;
    StoredThing::last() = nullptr;
    PFTypeRegistry in(false, &reader);
    EXPECT_EQ(readRecords(file.path, in), 0);
    ASSERT_TRUE(StoredThing::last());
    EXPECT_EQ(StoredThing::last()->reads, 1);
    // The document's revision names this software: the flag is the file's.
    DocumentRevision* revision = d->getCurrentRevision(false);
    const bool fromFile = revision && revision->getSoftwareRev() >= 5;
    EXPECT_EQ(StoredThing::last()->isOwnedByGroup(),
              fromFile ? !StoredThing::last()->ownedBefore : StoredThing::last()->ownedBefore);
    EXPECT_EQ(StoredThing::last()->getId(), 9u);
    EXPECT_EQ(g->getEntity(EntityKey(uint64_t(9))), StoredThing::last());
    EXPECT_EQ(reader.context.getEntity(g.get(), StoredThing::last()->getId()), StoredThing::last());
}
