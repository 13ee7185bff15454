// The typed reader of packet files: entity heads of both layouts, names of
// older software, the linear-algebra encodings, values read past, and
// references to entities that are read later in the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Packet/PacketType.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Support/Thumbnail.h"
#include <vector>
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pfreadtest {

krString::IString pfreadWide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// One packet type whose packets the test reads by hand.
class PFReadProbeRegistry : public ioPacketRegistry {
public:
    explicit PFReadProbeRegistry(std::function<void()> read) : ioPacketRegistry(false), m_read(std::move(read)) {}
    void registerAllTypes() override
    {
        supportedType(new ioPacketReadByOperation<PFReadProbeRegistry>("probe", this, &PFReadProbeRegistry::run));
    }
    void run() { m_read(); }

private:
    std::function<void()> m_read;
};

struct PFReadFile {
    std::string path;
    PFReadFile()
    {
        char name[] = "/tmp/pfreadtestXXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
    }
    ~PFReadFile() { ::unlink(path.c_str()); }
};

// Writes one probe packet with the body.
void pfreadWrite(const std::string& path, const std::function<void(ioWriteContext&)>& body)
{
    PFReadProbeRegistry registry([] {});
    ioBufferedStreamOutput out;
    out.truncateOnOpen(true);
    out.openFile(pfreadWide(path));
    ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &registry);
    c->startFile();
    c->startPacket("probe", nullptr);
    body(*c);
    c->endPacket();
    c->endFile();
    delete c;
    out.close();
}

// Reads the probe packet through a typed reader of the kind.
void pfreadRead(const std::string& path, IPFReader* reader, const char* kind,
                const std::function<void(PFBinReadInterface&)>& body)
{
    PFBinReadInterface* iface = nullptr;
    PFReadProbeRegistry registry([&] { body(*iface); });
    ioBufferedStreamInput in;
    in.openFile(pfreadWide(path));
    ioReadContext* c = ioReadContextAlloc(in, &registry);
    ASSERT_NE(c, nullptr);
    kr::Reference<PFBinReadInterface> owned =
        PFBinReadInterface::create(c, krString::intern_dynamic(pfreadWide(kind)), reader);
    iface = owned.get();
    iface->readFile();
    in.close();
}

class PFReadFakeReader : public IPFReader {
public:
    PFReadFakeReader() : IPFReader(krString::IString()) {}
    bool begin() override { return true; }
    bool end() override { return true; }
};

}  // namespace pfreadtest

using namespace pfreadtest;

TEST(PFBinReadInterface, EntityHeadsOfBothLayoutsRead)
{
    pftest::kernelAddIn();
    struct Case {
        std::vector<int64_t> stored;  // u64 head, then i32 values
        uint64_t id;
        int unique;
    } cases[] = {
        {{8, 1, 3}, 7, 3},  // the current layout
        {{8, 0}, 7, -1},    // head version 0 has no unique number
        {{9}, 9, -1},       // older files store the identifier itself
    };
    for (const Case& c : cases) {
        PFReadFile file;
        pfreadWrite(file.path, [&](ioWriteContext& w) {
            w.writeUInt64(static_cast<uint64_t>(c.stored[0]));
            for (size_t i = 1; i < c.stored.size(); ++i)
                w.writeInt(static_cast<int>(c.stored[i]));
            w.writeBool(true);
            w.writeCString("Nut");
            w.writeInt(77);
        });
        uint64_t id = 0;
        int unique = 0, after = 0;
        krString::DynamicIString name;
        bool named = false;
        pfreadRead(file.path, nullptr, "GroupDetail", [&](PFBinReadInterface& r) {
            named = r.readEntityIdAndName(id, name, unique);
            r.readInt(after);
        });
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(unique, c.unique);
        EXPECT_TRUE(named);
        EXPECT_STREQ(name.str().asUTF8(), "Nut");
        // The reader stands right after the head.
        EXPECT_EQ(after, 77);
    }
}

TEST(PFBinReadInterface, NamesWithQuestionMarksOfOldSoftwareAreDropped)
{
    pftest::kernelAddIn();
    for (int software : {5, 6}) {
        PFReadFile file;
        pfreadWrite(file.path, [](ioWriteContext& w) {
            w.writeUInt64(8);
            w.writeInt(1);
            w.writeInt(0);
            w.writeBool(true);
            w.writeCString("Bolt?");
        });
        kr::Reference<PFReadFakeReader> reader(new PFReadFakeReader());
        IPFReaderContext context(reader.get());
        kr::Reference<Document> doc = Document::create(0);
        doc->setCurrentRevision(new DocumentRevision(pfreadWide("app"), pfreadWide("b"), 1, software, 7, 0));
        context.setDocument(doc.get());
        uint64_t id = 0;
        int unique = 0;
        krString::DynamicIString name;
        bool named = false;
        pfreadRead(file.path, reader.get(), "GroupDetail",
                   [&](PFBinReadInterface& r) { named = r.readEntityIdAndName(id, name, unique); });
        EXPECT_TRUE(named) << software;
        EXPECT_EQ(name.isNull(), software == 5) << software;
    }
}

TEST(PFBinReadInterface, AStoredIdentifierZeroIsBadData)
{
    pftest::kernelAddIn();
    PFReadFile file;
    pfreadWrite(file.path, [](ioWriteContext& w) {
        w.writeUInt64(0);
        w.writeBool(false);
    });
    bool good = true;
    pfreadRead(file.path, nullptr, "GroupDetail", [&](PFBinReadInterface& r) {
        uint64_t id = 5;
        int unique = 0;
        krString::DynamicIString name;
        EXPECT_FALSE(r.readEntityIdAndName(id, name, unique));
        good = r.good();
    });
    EXPECT_FALSE(good);
}

TEST(PFBinReadInterface, ValuesReadInTheWritersEncoding)
{
    pftest::kernelAddIn();
    PFReadFile file;
    pfreadWrite(file.path, [](ioWriteContext& w) {
        w.writeDouble(1.0), w.writeDouble(0.0);  // unbounded
        w.writeDouble(0.0), w.writeDouble(1.0);  // bounded
        w.writeBool(false);                      // unset normal
        w.writeDouble(2.5);                      // a double read past
        w.writeBool(true);
        const double n[3] = {0, 0, 1};
        w.writeDoubleArray(n, 3);
        w.writeInt(99);
    });
    krLinear::Range1d unbounded, bounded;
    krLinear::Normal unset(1, 0, 0), set;
    int32_t last = 0;
    pfreadRead(file.path, nullptr, "GroupDetail", [&](PFBinReadInterface& r) {
        r.readRange1d(unbounded);
        r.readRange1d(bounded);
        r.readNormal(unset);
        r.readData(nullptr, nullptr, 11);
        r.readNormal(set);
        r.readInt(last);
    });
    EXPECT_TRUE(unbounded.isUnbounded());
    EXPECT_FALSE(bounded.isUnbounded());
    EXPECT_EQ(bounded.min(), 0.0);
    EXPECT_EQ(bounded.max(), 1.0);
    // A normal stored unset leaves the one passed in.
    EXPECT_EQ(unset[0], 1.0);
    EXPECT_TRUE(set.isValid());
    EXPECT_EQ(set[2], 1.0);
    EXPECT_EQ(last, 99);
}

TEST(PFBinReadInterface, AnEntityReferenceIsFilledOnceItsPacketIsRead)
{
    pftest::kernelAddIn();
    kr::Reference<PFReadFakeReader> reader(new PFReadFakeReader());
    IPFReaderContext context(reader.get());
    kr::Reference<Document> doc = Document::create(0);
    kr::Reference<Group> group = Group::create(doc.get(), 0);
    context.setDocument(doc.get());
    context.setGroup(group.get());
    int marker = 0;
    PFReadFile file;
    pfreadWrite(file.path, [&](ioWriteContext& w) {
        w.writeUInt64(0);  // null: nothing more
        w.writeUInt64(41);
        w.writeReference(&marker, false);
        w.writeInt(5);
    });
    void* untouched = &marker;
    void* later = nullptr;
    int32_t after = 0;
    PFBinReadInterface* iface = nullptr;
    {
        PFReadProbeRegistry registry([&] {
            EXPECT_TRUE(iface->readReference(&untouched, Group::type()));
            EXPECT_TRUE(iface->readReference(&later, Group::type()));
            iface->readInt(after);
            // The packet that defines the reference comes now.
            iface->getPacketContext()->defineReference(1, group.get());
        });
        ioBufferedStreamInput in;
        in.openFile(pfreadWide(file.path));
        kr::Reference<PFBinReadInterface> owned = PFBinReadInterface::create(
            ioReadContextAlloc(in, &registry), krString::intern_dynamic(pfreadWide("GroupDetail")), reader.get());
        iface = owned.get();
        iface->readFile();
        in.close();
    }
    EXPECT_EQ(untouched, &marker);
    EXPECT_EQ(after, 5);
    EXPECT_EQ(later, group.get());
}

TEST(PFBinReadInterface, ThumbnailSizesMustMatchTheStoredPixels)
{
    pftest::kernelAddIn();
    struct Case {
        int16_t sizes[4];
        int stored;  // pixel bytes in the file
        bool good;
    } cases[] = {
        {{4, 3, 1, 4}, 48, true},
        {{0, 0, 0, 0}, 0, true},  // an empty thumbnail
        {{0, 3, 1, 4}, 0, false},
        {{-4, 3, 1, 4}, 48, false},
        {{4, 3, 1, 4}, 47, false},
        // More pixel bytes than the sizes' product disagree as much.
        {{4, 3, 1, 4}, 49, false},
        {{0, 0, 0, 0}, 3, false},
        // The product is checked before anything is allocated.
        {{32767, 32767, 32767, 32767}, 0, false},
    };
    for (const Case& c : cases) {
        PFReadFile file;
        std::vector<unsigned char> pixels(static_cast<size_t>(c.stored));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 3);
        pfreadWrite(file.path, [&](ioWriteContext& w) {
            w.startSubPacket();
            for (int16_t s : c.sizes)
                w.writeShort(s);
            w.endSubPacket();
            w.startSubPacket();
            if (c.stored > 0)
                w.writeUCharArray(pixels.data(), c.stored);
            w.endSubPacket();
        });
        kr::Reference<PFReadFakeReader> reader(new PFReadFakeReader());
        kr::Reference<epSupport::Thumbnail> read;
        bool good = false;
        {
            IPFReaderContext context(reader.get());
            pfreadRead(file.path, reader.get(), "GroupDetail", [&](PFBinReadInterface& r) {
                void* slot = nullptr;
                ThumbnailType::type()->readData(&r, &slot);
                good = r.good();
                read = static_cast<epSupport::Thumbnail*>(slot);
            });
        }
        EXPECT_EQ(good, c.good) << c.sizes[0] << " " << c.stored;
        EXPECT_EQ(read.isNull(), !c.good) << c.sizes[0] << " " << c.stored;
        if (c.good && c.stored > 0) {
            ASSERT_FALSE(read.isNull());
            EXPECT_EQ(read->getWidth(), 4);
            EXPECT_EQ(read->getHeight(), 3);
            EXPECT_EQ(read->getImageSize(), 48);
            EXPECT_EQ(std::vector<unsigned char>(read->getImageData(), read->getImageData() + 48),
                      std::vector<unsigned char>(pixels.begin(), pixels.begin() + 48));
        }
    }
}

TEST(PFBinReadInterface, KeyNodeNamesWithQuestionMarksOfOldSoftwareAreDropped)
{
    pftest::kernelAddIn();
    struct Case {
        int software;
        const char* name;  // null: an identifier key of 42
        const char* key;   // the name read, null for none
    } cases[] = {
        {5, "Bolt?", nullptr},
        {6, "Bolt?", "Bolt?"},
        {5, "Bolt", "Bolt"},
        {6, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PFReadFile file;
        pfreadWrite(file.path, [&](ioWriteContext& w) {
            w.writeReference(0, false);
            w.writeBool(c.name != nullptr);
            if (c.name)
                w.writeCString(c.name);
            else
                w.writeUInt64(42);
            w.writeUInt64(0);
        });
        kr::Reference<PFReadFakeReader> reader(new PFReadFakeReader());
        IPFReaderContext context(reader.get());
        kr::Reference<Document> doc = Document::create(0);
        doc->setCurrentRevision(new DocumentRevision(pfreadWide("app"), pfreadWide("b"), 1, c.software, 7, 0));
        context.setDocument(doc.get());
        pfreadRead(file.path, reader.get(), "GroupDetail",
                   [&](PFBinReadInterface& r) { InstanceKeyNodeType::getType()->readData(&r, nullptr); });
        ASSERT_EQ(context.getKeyNodes().size(), 1u) << c.software;
        const EntityKeyNode* node = context.getKeyNodes()[0].get();
        EXPECT_FALSE(node->isLeaf());
        EXPECT_EQ(node->getParent(), nullptr);
        const EntityKey key = node->getKey();
        if (c.key) {
            ASSERT_TRUE(key.isName()) << c.software << " " << c.name;
            EXPECT_STREQ(key.getName().str().asUTF8(), c.key);
        } else if (c.name) {
            EXPECT_TRUE(key.isNull()) << c.software << " " << c.name;
        } else {
            EXPECT_EQ(key.getId(), 42u);
        }
    }
}

TEST(PFBinReadInterface, AKeyNodeWhoseParentWasNotReadIsBadData)
{
    pftest::kernelAddIn();
    PFReadFile file;
    pfreadWrite(file.path, [](ioWriteContext& w) {
        w.writeReference(5, false);
        w.writeBool(false);
        w.writeUInt64(3);
        w.writeUInt64(0);
    });
    kr::Reference<PFReadFakeReader> reader(new PFReadFakeReader());
    IPFReaderContext context(reader.get());
    bool good = true;
    pfreadRead(file.path, reader.get(), "GroupDetail", [&](PFBinReadInterface& r) {
        EntityKeyNodeType::getType()->readData(&r, nullptr);
        good = r.good();
    });
    EXPECT_FALSE(good);
    EXPECT_TRUE(context.getKeyNodes().empty());
}
