// The typed writer of packet files: the encoding of every member kind, the
// entity head, null pointers and references in their null forms, values
// referenced twice, entities written once per save, and the packet-file
// kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/OS/SysInfo.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFTypeRegistry.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Persistence/tests/PFTestUtil.h"

using namespace epKernel;

namespace pfwritetest {

// The noting context has no link back to the fixture, so its overrides reach the current log
// through this global. PFWriteFile points it at its own vector as the last step of its constructor
// and clears it first in its destructor. There is one slot: a second PFWriteFile opened while
// another is alive would take over the notes.
std::vector<std::string>* pfwriteLog = nullptr;

void pfwriteNote(const std::string& s)
{
    // Without a log the note is dropped, so the opening and closing writes of a packet file leave
    // no trace.
    if (pfwriteLog)
        pfwriteLog->push_back(s);
}

// Gives an array as one log line, the tag, the length in brackets, then the elements: tag "d" with
// 1, 2, 3 becomes "d[3] 1 2 3". Floating values use the stream's default six significant digits,
// so test values should be short enough to print exactly.
template <class T>
std::string pfwriteJoin(const char* tag, const T* v, int n)
{
    std::ostringstream s;
    s << tag << "[" << n << "]";
    // The unary plus promotes an unsigned char to int. Without it a pixel byte of 65 would be
    // printed as the letter A instead of the number.
    for (int i = 0; i < n; ++i)
        s << " " << +v[i];
    return s.str();
}

// A binary packet context that notes each typed value it is given.
class PFWriteNotingContext : public ioWriteContextBinary {
public:
    using ioWriteContextBinary::ioWriteContextBinary;
    // Each override below notes the value and then calls the base class by its qualified name, so
    // the bytes still reach the packet. The comma operator fixes that order, and an unqualified
    // call would recurse forever.
    void writeBoolValue(bool v) override
    {
        pfwriteNote("bool " + std::to_string(v)), ioWriteContextBinary::writeBoolValue(v);
    }
    // std::to_string has no char overload, so the value is promoted to int and 'A' is noted as "i8
    // 65".
    void writeCharValue(char v) override
    {
        pfwriteNote("i8 " + std::to_string(v)), ioWriteContextBinary::writeCharValue(v);
    }
    void writeUCharValue(unsigned char v) override
    {
        pfwriteNote("u8 " + std::to_string(v)), ioWriteContextBinary::writeUCharValue(v);
    }
    void writeShortValue(short v) override
    {
        pfwriteNote("i16 " + std::to_string(v)), ioWriteContextBinary::writeShortValue(v);
    }
    void writeUShortValue(unsigned short v) override
    {
        pfwriteNote("u16 " + std::to_string(v)), ioWriteContextBinary::writeUShortValue(v);
    }
    void writeIntValue(int v) override
    {
        pfwriteNote("i32 " + std::to_string(v)), ioWriteContextBinary::writeIntValue(v);
    }
    void writeUIntValue(unsigned int v) override
    {
        pfwriteNote("u32 " + std::to_string(v)), ioWriteContextBinary::writeUIntValue(v);
    }
    void writeInt64Value(int64_t v) override
    {
        pfwriteNote("i64 " + std::to_string(v)), ioWriteContextBinary::writeInt64Value(v);
    }
    void writeUInt64Value(uint64_t v) override
    {
        pfwriteNote("u64 " + std::to_string(v)), ioWriteContextBinary::writeUInt64Value(v);
    }
    // Noted as an array of one, giving "f[1] 0.5", because std::to_string would print 0.500000.
    void writeFloatValue(float v) override
    {
        pfwriteNote(pfwriteJoin("f", &v, 1)), ioWriteContextBinary::writeFloatValue(v);
    }
    // A single double is logged in the same form as an array of length one. The log therefore
    // cannot tell whether "d[1] 2" came from this method or from writeDoubleArray.
    void writeDoubleValue(double v) override
    {
        pfwriteNote(pfwriteJoin("d", &v, 1)), ioWriteContextBinary::writeDoubleValue(v);
    }
    // The text is appended to a std::string, so a null pointer must not be passed here.
    void writeCString(const char* t) override
    {
        pfwriteNote(std::string("str ") + t), ioWriteContextBinary::writeCString(t);
    }
    // The bracket after the tag separates a byte array, "u8[48] ...", from a single byte, "u8
    // 200". The thumbnail test searches for exactly that prefix.
    void writeUCharArray(const unsigned char* v, int n) override
    {
        pfwriteNote(pfwriteJoin("u8", v, n)), ioWriteContextBinary::writeUCharArray(v, n);
    }
    void writeUIntArray(const unsigned int* v, int n) override
    {
        pfwriteNote(pfwriteJoin("u32", v, n)), ioWriteContextBinary::writeUIntArray(v, n);
    }
    void writeDoubleArray(const double* v, int n) override
    {
        pfwriteNote(pfwriteJoin("d", v, n)), ioWriteContextBinary::writeDoubleArray(v, n);
    }
};

// Has an empty path, as the tests never ask it to write a document. It is there to build an
// IPFWriterContext and to be shared by several packet files of one save.
class PFWriteTestWriter : public IPFWriter {
public:
    explicit PFWriteTestWriter(Document* d) : IPFWriter(d, krString::IString()) {}

protected:
    // Being protected, the destructor rules out a local variable or a direct delete in a test. The
    // object has to be created with new and held through a kr::Reference.
    ~PFWriteTestWriter() override = default;
};

// A generic value type that stores an int of its own.
class PFWriteTestValue : public ValueType {
public:
    PFWriteTestValue() : ValueType(krString::intern("pfwritetest.Value"), nullptr) {}
    // The factor of ten makes the source of a line visible: an object holding 4 is logged as "i32
    // 40", which a plain int write of the same object would not produce.
    void writeData(IPFWriteInterface* w, const void* v) const override { w->writeInt(*static_cast<const int*>(v) * 10); }
};

// A value stored in a packet of its own, referenced where it is used.
class PFWriteTestPacketValue : public ValueType {
public:
    PFWriteTestPacketValue() : ValueType(krString::intern("pfwritetest.PacketValue"), nullptr) {}
    // This answer and the next mark the type as one whose values get their own packet, so the
    // interface has to leave a reference at the place of use.
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    void writeData(IPFWriteInterface* w, const void* v) const override
    {
        // The cast is unchecked. This type may be used only with a PFBinWriteInterface, because
        // starting a packet is not done through the general interface here.
        auto* io = static_cast<PFBinWriteInterface*>(w);
        // The packet is opened under the address of the value, and that address is what
        // getObjectId and isReferenceDefined are asked about later. The content has to lie between
        // startPacket and endPacket.
        io->startPacket(v, *this);
        io->writeInt(*static_cast<const int*>(v));
        io->endPacket();
    }
};

// Stands for the third sort of target type beside entities and values. Nulls of this type write
// nothing at all, and writeReference answers -1 for it.
class PFWriteTestProperty : public PropertyType {
public:
    PFWriteTestProperty() : PropertyType("pfwritetest.Property", nullptr) {}
};

class PFWriteTestEntity : public Entity {};

// A root of key paths with a key of its own, as a file may hold one.
class PFWriteTestKeyedRoot : public InstanceKeyNode {
public:
    explicit PFWriteTestKeyedRoot(uint64_t id) : InstanceKeyNode(EntityKey(id), nullptr) {}
};

// One packet file being written: the interface with its registry, inside
// an open packet, and the values it wrote.
struct PFWriteFile {
    // The steps depend on each other: the temporary file must exist before the stream opens it,
    // the stream before the context is built on it, and the registry before the outer packet is
    // started. The log is attached last, so the first take() of a test holds nothing from this
    // setup.
    explicit PFWriteFile(const char* kind = "GroupDetail", IPFWriter* writer = nullptr)
    {
        pftest::kernelAddIn();
        char pattern[] = "/tmp/pfwrite-XXXXXX";
        // mkstemp replaces the X characters in place, which is why the pattern is a writable
        // array, and it returns an open descriptor. That descriptor is closed at once because the
        // stream opens the file again by its path.
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path = pattern;
        out.openFile(krString::IString(path.c_str(), krString::UTF8Encoding));
        io = PFBinWriteInterface::create(new PFWriteNotingContext(out),
                                         krString::intern_dynamic(krString::IString(kind, krString::UTF8Encoding)), writer);
        io->useRegistry(io->createRegistry());
        io->getPacketContext()->startFile();
        // The registry's own value type heads the outer packet, so useRegistry has to come before
        // this line. Packets started by the tests are nested in this one.
        io->getPacketContext()->startPacket(io->getRegistry()->getValueType(), nullptr);
        pfwriteLog = &log;
    }
    ~PFWriteFile()
    {
        // Detached first, so that ending the packet and the file adds no notes to a vector that is
        // about to go away.
        pfwriteLog = nullptr;
        io->getPacketContext()->endPacket();
        io->getPacketContext()->endFile();
        // The interface and its context write to the stream, so they are released before it is
        // closed. The packet and then the file have to be ended while the interface is still
        // there.
        io = nullptr;
        out.close();
        std::remove(path.c_str());
    }
    // Hands over the lines noted since the previous call and leaves the log empty. The vector
    // object stays where it is, so the global pointer to it remains valid.
    std::vector<std::string> take()
    {
        std::vector<std::string> t;
        t.swap(log);
        return t;
    }
    std::string path;
    ioBufferedStreamOutput out;
    kr::Reference<PFBinWriteInterface> io;
    std::vector<std::string> log;
};

using PFWriteLines = std::vector<std::string>;

}  // namespace pfwritetest

using namespace pfwritetest;

// Passes the address of one value for each kind number to writeData and compares the typed calls
// that result. The expected lines fix both the order of the parts and the width of each number, so
// a changed encoding shows even where the total size stays the same.
TEST(PFWriteInterface, EveryKindHasItsEncoding)
{
    PFWriteFile f;
    const int32_t i = -5;
    const uint32_t u = 7;
    const int16_t s = -3;
    const uint16_t us = 65535;
    // Minus two to the 40th, -1099511627776, does not fit in 32 bits, so a truncating write would
    // be noticed.
    const int64_t i64 = -(int64_t(1) << 40);
    // Two to the 63rd is one above the largest signed 64-bit number. Passing it through int64_t
    // would turn the line negative.
    const uint64_t u64 = uint64_t(1) << 63;
    const bool b = true;
    const char c = 'A';
    const unsigned char uc = 200;
    const float fl = 0.5f;
    const double d = 2.25;
    const krString::IString text("K\xC3\xB6ln", krString::UTF8Encoding);
    const krLinear::Vector v(1, 2, 3);
    const krLinear::Vector2 v2(4, 5);
    const krLinear::Normal set(krLinear::Promise(), 0, 0, 1);
    // An invalid normal is written as the flag "bool 0" alone, while a valid one is "bool 1"
    // followed by its three components. A reader has to take the flag first to know whether
    // components follow.
    krLinear::Normal unset;
    unset.setInvalid();
    const krLinear::Point p(6, 7, 8);
    const krLinear::Point2 p2(9, 10);
    const krLinear::Line line(krLinear::Point(1, 1, 1), krLinear::Normal(krLinear::Promise(), 1, 0, 0));
    const krLinear::Range1d bounded(-1, 2);
    // Any range whose minimum lies above its maximum is unbounded.
    const krLinear::Range1d unbounded(5, 2);
    const krLinear::Range2d r2(krLinear::Point2(0, 1), krLinear::Point2(2, 3));
    const krLinear::Range3d r3(krLinear::Point(0, 1, 2), krLinear::Point(3, 4, 5));
    // Shows that the flag of the normal is kept inside a larger value: the origin as three
    // doubles, then "bool 0" and nothing more.
    const krLinear::Plane plane(krLinear::Point(1, 2, 3), unset);
    krLinear::ParamPlane pp;
    pp.origin = krLinear::Point(1, 0, 0);
    pp.normal = set;
    pp.u = krLinear::Vector(1, 0, 0);
    pp.v = krLinear::Vector(0, 1, 0);
    // The numbers 0 to 11 are all different, so a transposed or shifted matrix would change the
    // logged line.
    double m12[12];
    for (int k = 0; k < 12; ++k)
        m12[k] = k;
    krLinear::AffineMatrix m;
    m.set(m12);
    double m6[6] = {1, 2, 3, 4, 5, 6};
    krLinear::AffineMatrix2 m2;
    m2.set(m6);
    const krString::CString ctext("abc");
    // The last word has all bits set and must be logged as 4294967295. A signed write would give
    // -1.
    const unsigned int words[4] = {1, 2, 3, 0xFFFFFFFFu};
    const krOS::Uuid uuid(words);

    // The value pointers refer to the locals above, which therefore have to stay alive until the
    // loop has run.
    struct Case {
        int kind;
        const void* value;
        PFWriteLines lines;
    };
    // Kinds 13 and 26 are given a real int and still write nothing. Kinds 29 and 33 appear twice
    // because their encoding depends on the value: a set or unset normal, a bounded or unbounded
    // range.
    const Case cases[] = {
        {1, &i, {"i32 -5"}},
        {2, &u, {"u32 7"}},
        {3, &s, {"i16 -3"}},
        {4, &us, {"u16 65535"}},
        {5, &i64, {"i64 -1099511627776"}},
        {6, &u64, {"u64 9223372036854775808"}},
        {7, &b, {"bool 1"}},
        {8, &c, {"i8 65"}},
        {9, &uc, {"u8 200"}},
        {10, &fl, {"f[1] 0.5"}},
        {11, &d, {"d[1] 2.25"}},
        {12, &text, {"str K\xC3\xB6ln"}},
        {13, &i, {}},
        {26, &i, {}},
        {27, &v, {"d[3] 1 2 3"}},
        {28, &v2, {"d[2] 4 5"}},
        {29, &set, {"bool 1", "d[3] 0 0 1"}},
        {29, &unset, {"bool 0"}},
        {30, &p, {"d[3] 6 7 8"}},
        {31, &p2, {"d[2] 9 10"}},
        {32, &line, {"d[3] 1 1 1", "bool 1", "d[3] 1 0 0"}},
        {33, &bounded, {"d[1] -1", "d[1] 2"}},
        {33, &unbounded, {"d[1] 1", "d[1] 0"}},
        {34, &r2, {"d[2] 0 1", "d[2] 2 3"}},
        {35, &r3, {"d[3] 0 1 2", "d[3] 3 4 5"}},
        {36, &plane, {"d[3] 1 2 3", "bool 0"}},
        {37, &pp, {"d[3] 1 0 0", "bool 1", "d[3] 0 0 1", "d[3] 1 0 0", "d[3] 0 1 0"}},
        {38, &m, {"d[12] 0 1 2 3 4 5 6 7 8 9 10 11"}},
        {39, &m2, {"d[6] 1 2 3 4 5 6"}},
        {40, &ctext, {"str abc"}},
        {41, &uuid, {"u32[4] 1 2 3 4294967295"}},
    };
    for (const Case& k : cases) {
        // The type is null because the kind number alone selects the encoding for these members.
        f.io->writeData(k.value, nullptr, k.kind);
        // Taking the log in each round also empties it, so a wrong case does not spoil the ones
        // after it.
        EXPECT_EQ(f.take(), k.lines) << "kind " << k.kind;
    }
    EXPECT_TRUE(f.io->getPacketContext()->good());
    // Geometry goes through one kernel writer over the same packets.
    krNUX::WriteInterface* nux = f.io->getNUXWriteInterface();
    EXPECT_TRUE(nux);
    // The second request must give back the same object, not a new writer over the same packets.
    EXPECT_EQ(f.io->getNUXWriteInterface(), nux);
}

// The head is four or five values: the identifier plus one, the number 1, the unique number, a
// flag for the name, and the name itself if the flag is set. An entity with identifier 5 would
// start with "u64 6".
TEST(PFWriteInterface, TheEntityHeadStoresTheIdentifierPlusOne)
{
    kr::Reference<Document> doc = Document::create(0);
    kr::Reference<Group> g = Group::create(doc.get(), 0);
    kr::Reference<Entity> plain(new PFWriteTestEntity());
    kr::Reference<Entity> named(new PFWriteTestEntity());
    ASSERT_TRUE(g->addEntity(plain, true));
    ASSERT_TRUE(g->addEntity(named, true));
    named->setUniqueName(krString::IString(u"Wheel"));
    named->setUnique(3, false);
    // With an odd identifier the stored number is even, so it differs from the identifier itself
    // in its lowest bit.
    ASSERT_EQ(plain->getId() % 2, 1u);

    PFWriteFile f;
    f.io->writeEntityIdAndName(plain.get());
    EXPECT_EQ(f.take(), (PFWriteLines{"u64 " + std::to_string(plain->getId() + 1), "i32 1",
                                      "i32 " + std::to_string(plain->getUnique()), "bool 0"}));
    f.io->writeEntityIdAndName(named.get());
    EXPECT_EQ(f.take(), (PFWriteLines{"u64 " + std::to_string(named->getId() + 1), "i32 1", "i32 3", "bool 1",
                                      "str Wheel"}));
}

TEST(PFWriteInterface, NullPointersAndReferencesTakeTheFormOfTheirTargetType)
{
    kr::Reference<ValueType> value(new PFWriteTestValue());
    kr::Reference<PropertyType> property(new PFWriteTestProperty());
    const Type* entityType = Entity::type();
    const void* none = nullptr;
    struct Case {
        const Type* type;
        PFWriteLines lines;
    };
    // A null entity is a 64-bit zero, a null value a 32-bit zero, and a null property leaves no
    // bytes. A reader must know the target type to know how much to consume.
    const Case cases[] = {{entityType, {"u64 0"}}, {value.get(), {"u32 0"}}, {property.get(), {}}};
    PFWriteFile f;
    for (const Case& k : cases) {
        for (int kind : {4096, 8192}) {
            // What is passed is the address of a slot that holds null, as for a pointer member of
            // an object, not a null address.
            f.io->writeData(&none, k.type, kind);
            EXPECT_EQ(f.take(), k.lines) << k.type->getNameText() << " " << kind;
        }
    }
    // Called directly with null, writePointer answers false and writes nothing, which the empty
    // log at the end of the test confirms. The zeros seen above came through writeData.
    EXPECT_FALSE(f.io->writePointer(nullptr, entityType));
    int object = 1;
    EXPECT_EQ(f.io->writeReference(&object, property.get()), -1);
    EXPECT_TRUE(f.take().empty());
}

TEST(PFWriteInterface, AValueReferencedTwiceIsStoredOnce)
{
    kr::Reference<ValueType> value(new PFWriteTestValue());
    PFWriteFile f;
    int object = 4;
    // The first reference assigns a number, writes it and then stores the value right behind it,
    // so the log shows the number followed by "i32 40" for the object 4.
    const int64_t first = f.io->writeReference(&object, value.get());
    ASSERT_GE(first, 0);
    EXPECT_TRUE(f.io->isValidId(static_cast<int>(first)));
    EXPECT_EQ(f.io->getObjectId(&object), first);
    EXPECT_EQ(f.take(), (PFWriteLines{"u32 " + std::to_string(first), "i32 40"}));
    // The second time only the number: the value is defined already.
    const void* slot = &object;
    // The slot holds the same address as before, and the address identifies the object. The log
    // must now have the number alone, without a second "i32 40".
    f.io->writeData(&slot, value.get(), 8192);
    EXPECT_EQ(f.take(), (PFWriteLines{"u32 " + std::to_string(first)}));
    // A pointer to it is good because the value is defined in this file.
    EXPECT_TRUE(f.io->writePointer(&object, value.get()));
    int other = 5;
    // An object that was not written has no number, which is reported as -1, and -1 must itself be
    // rejected by isValidId.
    EXPECT_EQ(f.io->getObjectId(&other), -1);
    EXPECT_FALSE(f.io->isReferenceDefined(&other));
    EXPECT_FALSE(f.io->isValidId(-1));
    // Reference number 0 is never defined.
    EXPECT_FALSE(f.io->isValidId(0));
}

TEST(PFWriteInterface, AnEntityIsWrittenOncePerSaveAndPointersDoNotWriteIt)
{
    kr::Reference<Document> doc = Document::create(0);
    kr::Reference<Group> g = Group::create(doc.get(), 0);
    kr::Reference<Entity> e(new PFWriteTestEntity());
    ASSERT_TRUE(g->addEntity(e, true));
    // Both packet files below are given this writer, and that makes them parts of one save.
    // Without it the second file could not know that the entity is stored already.
    kr::Reference<IPFWriter> writer(new PFWriteTestWriter(doc.get()));
    // The context is built from the writer and found again through it, as getWriterContext shows
    // below. It is declared before the packet files so that it outlives them.
    IPFWriterContext context(writer.get());
    // The two lines tell a packet from a mention. For identifier 5 the entity's head has "u64 6",
    // while a pointer or reference to it has "u64 5".
    const std::string head = "u64 " + std::to_string(e->getId() + 1);
    const std::string id = "u64 " + std::to_string(e->getId());
    auto count = [](const PFWriteLines& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    {
        // The block ends the first file before the second is opened, since the notes can go to one
        // file at a time.
        PFWriteFile first("GroupDetail", writer.get());
        EXPECT_EQ(first.io->getWriterContext(), &context);
        const Type* entityType = &e->getType();
        // A pointer names the entity without writing its packet.
        EXPECT_TRUE(first.io->writePointer(e.get(), entityType));
        PFWriteLines lines = first.take();
        EXPECT_EQ(count(lines, head), 0);
        EXPECT_EQ(lines.front(), id);
        // Naming the entity by a pointer must not mark it as written, or the later writeEntity
        // would skip its packet and the data would be lost.
        EXPECT_FALSE(first.io->isEntityWritten(g.get(), e.get()));

        EXPECT_EQ(first.io->writeEntity(e.get()), e->getId());
        EXPECT_EQ(count(first.take(), head), 1);
        EXPECT_TRUE(first.io->isEntityWritten(g.get(), e.get()));
        EXPECT_TRUE(first.io->isReferenceDefined(e.get()));
        // Its packet was preceded by its type's record in this file.
        EXPECT_TRUE(first.io->getRegistry()->getTypeWrapper(e->getType().getNameText()));
        // The identifier is returned again although nothing is written, so callers need not ask
        // beforehand whether the entity is stored.
        EXPECT_EQ(first.io->writeEntity(e.get()), e->getId());
        EXPECT_TRUE(first.take().empty());
    }
    PFWriteFile second("GroupDetail", writer.get());
    // A reference in another packet file of the same save: only the
    // identifier and a usage, the entity's packet is not repeated.
    const void* slot = e.get();
    second.io->writeData(&slot, &e->getType(), 8192);
    PFWriteLines lines = second.take();
    EXPECT_EQ(count(lines, head), 0);
    // Asserted, not merely expected, because the next line reads the first element.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], id);
}

// Each of the first four kinds makes exactly one query true, and "Thumbnail" makes none true, so a
// caller may not assume that one of them always holds.
TEST(PFWriteInterface, ThePacketFileKindAnswersTheKindQueries)
{
    struct Case {
        const char* kind;
        bool revision, summary, groupSummary, detail;
    };
    const Case cases[] = {{"DocumentRevision", true, false, false, false},
                          {"DocumentSummary", false, true, false, false},
                          {"GroupSummary", false, false, true, false},
                          {"GroupDetail", false, false, false, true},
                          {"Thumbnail", false, false, false, false}};
    for (const Case& k : cases) {
        // The kind is fixed when the interface is created, hence a new packet file for every row.
        PFWriteFile f(k.kind);
        EXPECT_EQ(f.io->isWritingDocumentRevision(), k.revision) << k.kind;
        EXPECT_EQ(f.io->isWritingDocumentSummary(), k.summary) << k.kind;
        EXPECT_EQ(f.io->isWritingGroupSummary(), k.groupSummary) << k.kind;
        EXPECT_EQ(f.io->isWritingGroupDetail(), k.detail) << k.kind;
    }
}

TEST(PFWriteInterface, PacketValuesAreDescribedOncePerFileAndReferencedWhereUsed)
{
    kr::Reference<ValueType> packetValue(new PFWriteTestPacketValue());
    kr::Reference<PropertyType> property(new PFWriteTestProperty());
    // Declared outside the block because the same object, at the same address, is written to the
    // second packet file as well.
    int object = 7;
    int id = -1;
    PFTypeWrapper* wrapper = nullptr;
    {
        PFWriteFile f;
        f.io->writeData(&object, packetValue.get(), 0);
        id = f.io->getObjectId(&object);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(f.io->isReferenceDefined(&object));
        // The type's record, the value's own packet, then a usage of it
        // where it is a member.
        PFWriteLines lines = f.take();
        // Guards the step back of two lines from the end below.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "str pfwritetest.PacketValue"), 1);
        // The end of the log is the content of the value's packet, "i32 7", and then the usage
        // with its number. The packet has to precede the usage, so that a reader knows the object
        // when it meets the number.
        EXPECT_EQ(PFWriteLines(lines.end() - 2, lines.end()), (PFWriteLines{"i32 7", "u32 " + std::to_string(id)}));
        f.io->writeData(&object, packetValue.get(), 0);
        lines = f.take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "str pfwritetest.PacketValue"), 0);
        wrapper = f.io->getRegistry()->getTypeWrapper("pfwritetest.PacketValue");
        ASSERT_TRUE(wrapper);
        const int typeId = wrapper->getId();
        EXPECT_EQ(f.io->writeValueType(static_cast<const ValueType*>(packetValue.get())), wrapper);
        // Identifiers count up from zero, so a newest type with number 4 means five in use. If
        // writeValueType had registered the type a second time, the count would be larger.
        EXPECT_EQ(f.io->getRegistry()->numIds(), typeId + 1);

        // Starting a packet is enough to get its type described, even with no object and no
        // content.
        f.io->startPacket(nullptr, *property);
        f.io->endPacket();
        EXPECT_TRUE(f.io->getRegistry()->getTypeWrapper("pfwritetest.Property"));
        EXPECT_TRUE(f.io->getPacketContext()->good());
    }
    // The next packet file describes the type again in its own registry.
    PFWriteFile next;
    next.io->writeData(&object, packetValue.get(), 0);
    EXPECT_TRUE(next.io->getRegistry()->getTypeWrapper("pfwritetest.PacketValue"));
}

// Packets of one entity type after another, or of two types in turn, share
// one record per type.
TEST(PFWriteInterface, EntityTypesAreDescribedOncePerFileWhateverTheirOrder)
{
    PFWriteFile f;
    const EntityType* group = Group::type();
    const EntityType* entity = &PFWriteTestEntity().getType();
    ASSERT_TRUE(group && entity && group != entity);
    // The sequence covers a type repeated at once and a type met again after the other one.
    // Remembering just the previous type would pass the first case and fail the second.
    const EntityType* order[] = {group, group, entity, group, entity, entity};
    for (const EntityType* t : order) {
        PFTypeWrapper* w = f.io->writeEntityType(t);
        ASSERT_TRUE(w);
        // The returned wrapper must be the one the registry finds by name, not an equal copy.
        EXPECT_EQ(w, f.io->getRegistry()->getTypeWrapper(t->getNameText()));
    }
    const PFWriteLines lines = f.take();
    for (const EntityType* t : {group, entity})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("str ") + t->getNameText()), 1)
            << t->getNameText();
}

TEST(PFWriteInterface, AKeyNodeStoresItsParentKeyAndEntity)
{
    // A root with identifier key 42 and no entity: the null parent
    // reference, not a name, the identifier, no entity.
    kr::Reference<InstanceKeyNode> root(new PFWriteTestKeyedRoot(42));
    PFWriteFile f;
    // writeData expects the address of a pointer, so the node is first put into a variable of the
    // base pointer type.
    const EntityKeyNode* node = root.get();
    f.io->writeData(&node, InstanceKeyNodeType::getType(), pfKindReference);
    PFWriteLines lines = f.take();
    // The type's record comes before the node and may contain zeros of its own. The search for the
    // null parent therefore starts at the type's name and not at the beginning of the log.
    const auto body = std::find(lines.begin(), lines.end(), "str InstanceKeyNode");
    ASSERT_NE(body, lines.end());
    const auto first = std::find(body, lines.end(), "u32 0");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(PFWriteLines(first, std::min(first + 4, lines.end())),
              (PFWriteLines{"u32 0", "bool 0", "u64 42", "u64 0"}));
    EXPECT_TRUE(f.io->isReferenceDefined(root.get()));

    // A named leaf below it stores the name and the entity's identifier,
    // and refers to its parent's packet instead of writing it again.
    kr::Reference<Entity> nut(new PFWriteTestEntity());
    // This entity belongs to no group, so the test gives it the identifier by hand.
    nut->setId(7);
    nut->_io_setName(krString::intern_dynamic(krString::IString("Nut", krString::UTF8Encoding)));
    kr::Reference<EntityKeyNode> leaf = root->getEntityKeyNode(nut.get());
    const EntityKeyNode* leafNode = leaf.get();
    f.io->writeData(&leafNode, EntityKeyNodeType::getType(), pfKindReference);
    lines = f.take();
    // The root's key 42 would appear again if its packet were repeated with the leaf.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "u64 42"), 0);
    const auto named = std::find(lines.begin(), lines.end(), "bool 1");
    ASSERT_NE(named, lines.end());
    ASSERT_LT(named + 2, lines.end());
    EXPECT_EQ(*(named + 1), "str Nut");
    // A key node stores the identifier unchanged, 7, unlike the head of an entity's packet, which
    // would have 8.
    EXPECT_EQ(*(named + 2), "u64 7");
    EXPECT_TRUE(f.io->getPacketContext()->good());
}

TEST(PFWriteInterface, AThumbnailStoresItsSizesThenEveryPixelByte)
{
    // The size follows from the thumbnail below: 4 times 3 times 1 times 4 gives 48 bytes.
    std::vector<unsigned char> pixels(48);
    // The bytes run from 1 to 48 without a repeat, so a lost, doubled or moved pixel byte changes
    // the line.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i + 1);
    kr::Reference<epSupport::Thumbnail> thumbnail(new epSupport::Thumbnail(4, 3, 1, 4, pixels.data()));
    PFWriteFile f;
    const epSupport::Thumbnail* value = thumbnail.get();
    f.io->writeData(&value, ThumbnailType::type(), pfKindReference);
    PFWriteLines lines = f.take();
    // The type's record is written first, so the sizes are searched for instead of being expected
    // at a fixed place.
    const auto sizes = std::find(lines.begin(), lines.end(), "i16 4");
    ASSERT_NE(sizes, lines.end());
    EXPECT_EQ(PFWriteLines(sizes, std::min(sizes + 4, lines.end())),
              (PFWriteLines{"i16 4", "i16 3", "i16 1", "i16 4"}));
    const auto bytes = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("u8[", 0) == 0; });
    ASSERT_NE(bytes, lines.end());
    // The expected line is built with the same helper the log uses, so one comparison covers the
    // length and all 48 bytes.
    EXPECT_EQ(*bytes, pfwriteJoin("u8", pixels.data(), 48));
}
