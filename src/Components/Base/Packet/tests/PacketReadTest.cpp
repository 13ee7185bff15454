/*
 * Exercises packet files from both ends: tests build a file in a temporary directory, either
 * through writePacketFile or from hand-made bytes, and read it back through a registry whose
 * LambdaType readers record what they saw. Status codes, recorded values and the captured
 * diagnostics are then compared. A few tests work directly on a write context, a read context or
 * the reference map instead. LambdaType objects made with new and given to a TestRegistry are not
 * deleted here, and the pointers kept to them are used only while that registry is alive. Strings
 * that a reader takes out of a file are different: the test frees them with std::free.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Packet/LargeArray.h"
#include "Base/Packet/ReferenceMap.h"
#include "PacketTestTypes.h"

using namespace packettest;

namespace {
// GoogleTest builds a new fixture for each test, so the file and the captured diagnostics of one
// test do not reach the next.
struct ReadFixture : ::testing::Test {
    TempDir dir;
    // Must stay declared after dir, because members are initialized in declaration order and this
    // initializer calls into dir.
    std::string file = dir.file("p");
    DiagnosticCapture diagnostics;
};

// Text that precedes the type table in the hand-made files. The two heads differ only in the
// second number of the third line, 0 for ASCII packets and 1 for binary ones; the head and the
// table stay text in both.
const std::string kAsciiHead = "^@\n1\n1 0 1\n1 2 4 8 4 8 8\n@\n";
const std::string kBinaryHead = "^@\n1\n1 1 1\n1 2 4 8 4 8 8\n@\n";

// Gives the four bytes of the value in the host's order. The explicit length matters: le32(1)
// contains zero bytes, and a string built from a plain char pointer would stop at the first of
// them.
std::string le32(int32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return std::string(b, 4);
}
// Builds the twelve bytes in front of a binary packet's body: type id, flag and body length in
// bytes. Flag 1 means the body starts with the packet's own reference number, and that number
// counts towards the length.
std::string head(int32_t id, int32_t flag, int32_t len) { return le32(id) + le32(flag) + le32(len); }
// Relies on packetFile_EOF having id 1, as it has in the tables these binary tests put in front of
// it.
const std::string kEof = head(1, 0, 0);
}  // namespace

// ---------------------------------------------------------------- registries

TEST_F(ReadFixture, RegistryIdsComeFromTheFileTable)
{
    // The table's ids differ from the order of registration below: A is registered first but has
    // id 4. The packets then run 4, 3, 2, 1, so A reads 7, the packet of D is passed over, C reads
    // 9 and the end packet stops the read.
    writeBytes(file, kAsciiHead + "   0 packetFile_string\n   1 packetFile_EOF\n   2 C\n   3 D\n   4 A\n@\n" +
                         "{ 4 0 7 }\n{ 3 0 8 }\n{ 2 0 9 }\n{ 1 0 }\n");
    std::string order;
    auto* a = new LambdaType("A", [&](ioReadContext& r) { order += "A" + std::to_string(r.readInt()); });
    auto* b = new LambdaType("B");
    auto* c = new LambdaType("C", [&](ioReadContext& r) { order += "C" + std::to_string(r.readInt()); });
    TestRegistry reg(true, {a, b, c});
    EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
    EXPECT_EQ(order, "A7C9");  // D is a placeholder whose packet is skipped
    EXPECT_EQ(a->getId(), 4);
    // B is registered, but the file's table does not list it, so it gets no id and keeps -1.
    EXPECT_EQ(b->getId(), -1);
    EXPECT_EQ(c->getId(), 2);
    // D was never registered by the test; the table alone brought it in. Name and number must lead
    // to the same object, while 5, one past the last id, and -1 must give null rather than index
    // outside the table.
    ASSERT_NE(reg.lookup("D"), nullptr);
    EXPECT_EQ(reg.lookup("D")->getId(), 3);
    EXPECT_EQ(reg.lookup(3), reg.lookup("D"));
    EXPECT_EQ(reg.lookup(5), nullptr);
    EXPECT_EQ(reg.lookup(-1), nullptr);
    EXPECT_EQ(a->getNumUsages(), 1);
    EXPECT_EQ(diagnostics.get(), "");
}

// The built-in types take the first two ids, so "x" gets 2. Registering them again on the second
// init would raise the count above 3.
TEST_F(ReadFixture, InitTwiceRegistersBuiltInsOnce)
{
    TestRegistry reg(false, {new LambdaType("x")});
    reg.init();
    reg.init();
    EXPECT_EQ(reg.numTypes(), 3);
    EXPECT_EQ(reg.lookup("packetFile_string")->getId(), 0);
    EXPECT_EQ(reg.lookup("x")->getId(), 2);
}

TEST_F(ReadFixture, SimpleRegistryRegistersThroughItsSignal)
{
    // Static because the lambda inside Local is captureless and a local class cannot use the
    // automatic variables of the function around it. It is set to 0 separately so that a repeated
    // run of the test in one process starts afresh.
    static int calls;
    calls = 0;
    struct Local {
        static void registerTypes(ioSimplePacketRegistry* r)
        {
            r->add("plain");
            r->add("counted", [] { ++calls; });
        }
    };
    ioSimplePacketRegistry wreg(false);
    wreg.registerTypesSignal.connect(&Local::registerTypes);
    // Writer and reader connect the same function, so both know the same two names. The final
    // count of 1 shows that "counted" ran its function once, during the read, that writing did not
    // run it, and that "plain" was read without having one.
    writePacketFile(file, ioWriteBinary, wreg, [&](ioWriteContext& w) {
        w.startPacket("counted", nullptr);
        w.endPacket();
        w.startPacket("plain", nullptr);
        w.endPacket();
    });
    ioSimplePacketRegistry rreg(true);
    rreg.registerTypesSignal.connect(&Local::registerTypes);
    EXPECT_EQ(readPacketFile(file, rreg), ioStatusGood);
    EXPECT_EQ(calls, 1);
}

TEST_F(ReadFixture, DamagedTablesAreBadData)
{
    // A name of 84 characters, used below in a file that is otherwise complete, with consecutive
    // ids and an end packet, so the name's length is the only thing to refuse.
    const std::string longName(84, 'n');
    const char* tables[] = {
        "   0 packetFile_string\n   1 packetFile_EOF\n   3 X\n@\n",  // jump
        "   0 packetFile_string\n   1 packetFile_EOF\n   2 \n@\n",   // no name
        "   0 packetFile_string\n   1 packetFile_EOF\n   1 packetFile_EOF\n@\n",
        "   0 packetFile_string\n   1 packetFile_EOF\n",  // stream ends in the table
        "   9223372036854775807 packetFile_string\n   1 packetFile_EOF\n@\n",  // past 32 bits
        "   -1 packetFile_string\n   0 packetFile_EOF\n@\n",
    };
    for (const char* t : tables) {
        writeBytes(file, kAsciiHead + t);
        // A new registry for each table, because reading a table assigns ids and adds placeholder
        // types to the registry, which would carry over into the next case.
        TestRegistry reg(true);
        EXPECT_EQ(readPacketFile(file, reg), ioStatusBadData) << t;
    }
    writeBytes(file, kAsciiHead + "   0 packetFile_string\n   1 packetFile_EOF\n   2 " + longName + "\n@\n{ 1 0 }\n");
    TestRegistry reg(true);
    EXPECT_EQ(readPacketFile(file, reg), ioStatusBadData);
}

TEST_F(ReadFixture, WritingAnUnregisteredTypeIsAnError)
{
    // Lives on the stack and is handed to no registry, so the registry does not know it although
    // the object itself is valid.
    LambdaType stray("stray");
    TestRegistry reg(false);
    EXPECT_EQ(writePacketFile(file, ioWriteBinary, reg,
                              [&](ioWriteContext& w) {
                                  w.startPacket(&stray, nullptr);
                                  w.writeInt(1);
                                  w.endPacket();
                              }),
              ioStatusError);
    EXPECT_NE(diagnostics.get().find("stray"), std::string::npos);
    TestRegistry reg2(false);
    EXPECT_EQ(writePacketFile(file, ioWriteAscii, reg2,
                              [&](ioWriteContext& w) {
                                  // The same refusal through the overload that looks a type up by
                                  // name; the later writeInt and endPacket calls must then do
                                  // nothing harmful to the file.
                                  w.startPacket("nobody", nullptr);
                                  w.writeInt(1);
                                  w.endPacket();
                              }),
              ioStatusError);
    // The refused packet left no bytes; the error also withholds the end
    // packet, so no reader takes the file for complete.
    const std::string bytes = readBytes(file);
    // "@\n" is the line that closes the type table, so the file ends exactly where the first
    // packet would have begun.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "@\n");
}

TEST_F(ReadFixture, WriterStatusRules)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(file));
    // A method value outside the accepted ones yields no context at all, whereas the null registry
    // in the next call still yields one, which goes into error at startFile.
    EXPECT_EQ(ioWriteContextAlloc(out, static_cast<ioWriteMethod>(4), nullptr), nullptr);
    ioWriteContext* w = ioWriteContextAlloc(out, ioWriteAscii, nullptr);
    w->startFile();
    EXPECT_EQ(w->getStatus(), ioStatusError);
    delete w;

    auto* t = new LambdaType("t");
    TestRegistry reg(false, {t});
    // Writes to the same stream after whatever the first context left there, which is why only the
    // tail of the file is compared below.
    w = ioWriteContextAlloc(out, ioWriteAscii, &reg);
    w->startFile();
    w->writeInt(3);  // outside a packet: ignored
    w->startPacket(t, nullptr);
    w->writeInt(4);
    // Unlike a refused packet, a packet left open still lets the end packet be written: the last
    // eight bytes are "{ 1 0 }" and a newline, although the status is an error.
    w->endFile();  // packet left open
    EXPECT_EQ(w->getStatus(), ioStatusError);
    delete w;
    // Closing comes before readBytes because the output is buffered and its last bytes may not be
    // in the file until then.
    out.close();
    const std::string bytes = readBytes(file);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "{ 1 0 }\n");
}

// ---------------------------------------------------------------- references

TEST_F(ReadFixture, ReferenceNumbersInWritingOrder)
{
    auto* t = new LambdaType("t");
    TestRegistry reg(false, {t});
    int a = 0, b = 0;
    std::vector<int> numbers;
    writePacketFile(file, ioWriteBinary, reg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        numbers.push_back(w.writeReference(&a, false));
        numbers.push_back(w.writeReference(&b, false));
        numbers.push_back(w.writeReference(&a, false));
        numbers.push_back(w.writeReference(nullptr, false));
        w.endPacket();
        // Makes the writer forget the address of a, so its next use counts as a new object. The
        // counter does not go back: a had number 1, b has 2, and a now becomes 3.
        w.undefineReference(static_cast<void*>(&a));
        w.startPacket(t, nullptr);
        numbers.push_back(w.writeReference(&a, false));
        w.endPacket();
    });
    // The uses in order are a, b, a, null, and a again after it was undefined. A repeated object
    // gives its old number, and null is written as 0 without using up a number.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 1, 0, 3}));
}

TEST_F(ReadFixture, ForwardUsesAreFilledAndLeftoversReported)
{
    // Packet "user" points at objects 1 (string defined later), 2 (never
    // defined); string 3 is never used.
    auto* user = new LambdaType("user");
    TestRegistry wreg(false, {user});
    const char* shared = "shared";
    const char* lonely = "lonely";
    int undefinedObject = 0;
    writePacketFile(file, ioWriteAscii, wreg, [&](ioWriteContext& w) {
        w.startPacket(user, nullptr);
        w.writeReference(shared, false);
        w.writeReference(&undefinedObject, false);
        w.endPacket();
        w.writeCStringPacket(shared);
        w.writeCStringPacket(lonely);
    });
    // Both start as 1, neither null nor a real address, so the test can tell a location that was
    // filled or set to null from one the read never touched.
    void* first = reinterpret_cast<void*>(1);
    void* second = reinterpret_cast<void*>(1);
    auto* ruser = new LambdaType("user", [&](ioReadContext& r) {
        // The last argument is a tag that comes back to the type if the reference stays open.
        // Reference 1 is filled once its string arrives, so only 22, the tag of the undefined
        // object, appears in the unresolved list.
        r.readReferenceUsage(&first, 11);
        r.readReferenceUsage(&second, 22);
    });
    TestRegistry rreg(true, {ruser});
    rreg.init();
    // The string nobody used is freed by the read; its number stays defined, as null.
    EXPECT_EQ(
        readPacketFile(file, rreg, [](ioReadContext& r) { EXPECT_EQ(r.getReferenceDefinition(3), nullptr); }),
        ioStatusGood);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(static_cast<char*>(first), "shared");
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ruser->unresolved, std::vector<int>{22});
    EXPECT_TRUE(ruser->isUnresolved());
    EXPECT_TRUE(rreg.lookup("packetFile_string")->isUnreferenced());
    // The string that filled first now belongs to the test. second needs no freeing, since the
    // unresolved use was set to null.
    std::free(first);
}

TEST_F(ReadFixture, StringsPassToThePacketsThatUseThemAndTheRestAreFreed)
{
    // "use" takes a string by a reference use, "peek" by the use that answers
    // the definition. What they take is the caller's to free; a string left
    // behind by the read, or a double free, shows under the leak checker.
    const std::string table = "   0 packetFile_string\n   1 packetFile_EOF\n   2 use\n   3 peek\n@\n";
    // In "{ 0 1 1 \"a\" }" the parts are type 0, flag 1, reference number 1 and the text; in "{ 2
    // 0 1 }" they are type 2, flag 0 and a body holding the number used. When 1 is defined twice
    // before its use, the use gets "b" and the read must free "a". When the use comes first, "a"
    // fills it and "b" is the one to free.
    const struct Case {
        const char* what;
        std::string packets;
        std::vector<std::string> taken;
        ioStatus status;
    } cases[] = {
        {"never used", "{ 0 1 1 \"a\" }\n{ 1 0 }\n", {}, ioStatusGood},
        {"used after", "{ 0 1 1 \"a\" }\n{ 2 0 1 }\n{ 1 0 }\n", {"a"}, ioStatusGood},
        {"used before", "{ 2 0 1 }\n{ 0 1 1 \"a\" }\n{ 1 0 }\n", {"a"}, ioStatusGood},
        {"peeked", "{ 0 1 1 \"a\" }\n{ 0 1 2 \"b\" }\n{ 3 0 2 }\n{ 1 0 }\n", {"b"}, ioStatusGood},
        {"defined again, second used",
         "{ 0 1 1 \"a\" }\n{ 0 1 1 \"b\" }\n{ 2 0 1 }\n{ 1 0 }\n",
         {"b"},
         ioStatusGood},
        {"defined again, first used",
         "{ 0 1 1 \"a\" }\n{ 2 0 1 }\n{ 0 1 1 \"b\" }\n{ 1 0 }\n",
         {"a"},
         ioStatusGood},
        {"use before and a second definition",
         "{ 2 0 1 }\n{ 0 1 1 \"a\" }\n{ 0 1 1 \"b\" }\n{ 1 0 }\n",
         {"a"},
         ioStatusGood},
        {"read ends on damage",
         "{ 0 1 1 \"a\" }\n{ 0 1 2 \"b\" }\n{ 2 0 2 }\n{ 7 0 }\n",
         {"b"},
         ioStatusBadData},
        {"file ends early", "{ 0 1 1 \"a\" }\n{ 0 1 2 \"b\" }\n{ 2 0 1 }\n", {"a"}, ioStatusBadData},
    };
    for (const Case& c : cases) {
        writeBytes(file, kAsciiHead + table + c.packets);
        // Sized in advance because the reader remembers the address of a slot until the reference
        // is defined, possibly packets later. A vector that grew in between would move its
        // elements and leave that address dangling.
        std::vector<void*> slots(8, nullptr);
        size_t used = 0;
        std::vector<char*> peeked;
        TestRegistry reg(
            true, {new LambdaType("use", [&](ioReadContext& r) { r.readReferenceUsage(&slots[used++], 0); }),
                   new LambdaType("peek", [&](ioReadContext& r) {
                       // The form without a location answers at once with whatever is defined now,
                       // and nothing is filled in later. The string passes to the caller just as
                       // with the other form.
                       peeked.push_back(static_cast<char*>(r.readReferenceUsage()));
                   })});
        std::vector<std::string> definedAfter;
        // The callback gets the read context after the read, the last chance to ask what the
        // numbers 1 and 2 still stand for. The texts are copied, because the strings themselves
        // are freed further down.
        const int status = readPacketFile(file, reg, [&](ioReadContext& r) {
            for (int n = 1; n <= 2; ++n)
                if (void* d = r.getReferenceDefinition(n))
                    definedAfter.push_back(static_cast<char*>(d));
        });
        // For the damaged cases only the absence of success is demanded, not one particular
        // failure code.
        if (c.status == ioStatusGood)
            EXPECT_EQ(status, ioStatusGood) << c.what;
        else
            EXPECT_NE(status, ioStatusGood) << c.what;
        // Filled slots come first and peeked strings second, so the comparison depends on that
        // order as well as on the texts.
        std::vector<std::string> taken;
        for (size_t i = 0; i < used; ++i)
            if (slots[i])
                taken.push_back(static_cast<char*>(slots[i]));
        for (char* p : peeked)
            if (p)
                taken.push_back(p);
        EXPECT_EQ(taken, c.taken) << c.what;
        // A freed string is no longer reachable through its number.
        for (const std::string& d : definedAfter)
            EXPECT_NE(std::find(c.taken.begin(), c.taken.end(), d), c.taken.end()) << c.what << ": " << d;
        for (size_t i = 0; i < used; ++i)
            std::free(slots[i]);
        for (char* p : peeked)
            std::free(p);
    }
}

TEST_F(ReadFixture, PacketReferenceMustBeDefinedByItsReader)
{
    // Starting the packet with &object gives it reference number 1, and the file then expects its
    // reader to say which object now stands for that number.
    auto* t = new LambdaType("obj");
    TestRegistry wreg(false, {t});
    int object = 0;
    writePacketFile(file, ioWriteAscii, wreg, [&](ioWriteContext& w) {
        w.startPacket(t, &object);
        w.endPacket();
    });
    // This reader accepts the packet but never calls definePacketReference, which turns the whole
    // read into bad data and names the number in the diagnostics.
    TestRegistry forgetful(true, {new LambdaType("obj", [](ioReadContext&) {})});
    EXPECT_EQ(readPacketFile(file, forgetful), ioStatusBadData);
    EXPECT_NE(diagnostics.get().find("The undefined reference is: 1."), std::string::npos);

    int rebuilt = 0;
    int number = -1;
    TestRegistry good(true, {new LambdaType("obj", [&](ioReadContext& r) {
                          number = r.getPacketReference();
                          r.definePacketReference(&rebuilt);
                      })});
    EXPECT_EQ(readPacketFile(file, good,
                             [&](ioReadContext& r) { EXPECT_EQ(r.getReferenceDefinition(1), &rebuilt); }),
              ioStatusGood);
    EXPECT_EQ(number, 1);
}

TEST_F(ReadFixture, ReferenceMapTableGrowth)
{
    // The holder keeps the map alive for the whole test; the cast to the implementation type is
    // needed only to see entryCount.
    kr::Reference<ioReferenceMap> holder(ioPacketFileNewReferenceMap());
    auto* map = static_cast<ioReferenceMapImpl*>(holder.get());
    int x = 0;
    // Number 99 leaves a table of 100 entries, while 5000 lies beyond it and brings the table to
    // 25000, five times the number. The object was given both numbers, and getReference answers
    // with the later one.
    map->defineReference(99, &x, false);
    EXPECT_EQ(map->entryCount(), 100);
    map->defineReference(5000, &x, false);
    EXPECT_EQ(map->entryCount(), 25000);
    EXPECT_EQ(map->getReference(&x), 5000);
    // Having an object is not enough to count as defined. The call to setDefiningType makes the
    // difference, even with a null type.
    EXPECT_FALSE(map->isReferenceDefined(5000));
    map->setDefiningType(5000, nullptr);
    EXPECT_TRUE(map->isReferenceDefined(5000));
    // A number beyond the table must be answered with null instead of a read past its end.
    EXPECT_EQ(map->getReferenceDefinition(123456), nullptr);
    // Starts non-null so that the effect shows: number 0 stands for null, and resolving it stores
    // null into the location.
    void* loc = &x;
    map->resolveReference(0, &loc, nullptr, 0);
    EXPECT_EQ(loc, nullptr);
    map->undefineReference(&x);
    EXPECT_EQ(map->getReference(&x), -1);
    // Numbers chosen by the caller, such as 99 and 5000, do not advance the map's own counter, so
    // the first number it hands out is 1.
    EXPECT_EQ(map->newReference(&x), 1);
}

// Objects keep their numbers through growth of the table and through the
// removal of others around them; a removed object can be numbered again.
TEST_F(ReadFixture, ReferenceMapObjectsKeepTheirNumbersAcrossRemovals)
{
    kr::Reference<ioReferenceMap> holder(ioPacketFileNewReferenceMap());
    auto* map = static_cast<ioReferenceMapImpl*>(holder.get());
    // Scattered addresses, as the heap gives them, so that probes collide.
    static char pool[1 << 20];
    const int n = 3000;
    std::vector<char*> objects;
    std::set<uint32_t> taken;
    // Shift-and-xor generator with a fixed seed, so each run picks the same offsets into pool. The
    // set rejects offsets seen before, which keeps the objects distinct, and the loop ends when
    // 3000 are collected. Only the addresses matter; the bytes of pool are not read.
    for (uint32_t x = 12345; static_cast<int>(objects.size()) < n;) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (taken.insert(x % sizeof pool).second)
            objects.push_back(&pool[x % sizeof pool]);
    }
    for (int i = 0; i < n; ++i)
        map->defineReference(i + 1, objects[i], false);
    // Drops every third object, numbers 1, 4, 7 and so on, 1000 in all. Lookups of the others must
    // still succeed even where a removed neighbour lay on their probe path.
    for (int i = 0; i < n; i += 3)
        map->forgetObject(i + 1);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(map->getReference(objects[i]), i % 3 == 0 ? -1 : i + 1) << i;
    // The new numbers start above the old range, so they clash with no survivor: object 0 becomes
    // 3001, object 3 becomes 3004 and the last one 5998.
    for (int i = 0; i < n; i += 3)
        map->defineReference(n + i + 1, objects[i], false);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(map->getReference(objects[i]), i % 3 == 0 ? n + i + 1 : i + 1) << i;
    // Forgetting a number the object no longer has leaves its newer one.
    map->forgetObject(1);
    // Object 0 was number 1 and is now 3001. Removing the stale number must compare it with the
    // current one before dropping the address.
    EXPECT_EQ(map->getReference(objects[0]), n + 1);
}

TEST_F(ReadFixture, ReadReferenceUsageByNumber)
{
    auto* t = new LambdaType("t");
    TestRegistry wreg(false, {t});
    const char* text = "later";
    // The text is referenced before its own packet and again after it, so the reader meets the
    // same number once undefined and once defined.
    writePacketFile(file, ioWriteBinaryDebug, wreg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        w.writeReference(text, false);
        w.endPacket();
        w.writeCStringPacket(text);
        w.startPacket(t, nullptr);
        w.writeReference(text, false);
        w.endPacket();
    });
    std::vector<std::string> got;
    std::vector<int> numbers;
    TestRegistry reg(true, {new LambdaType("t", [&](ioReadContext& r) {
                         int n = 0;
                         // Delivers the number through n even when there is no definition yet. The
                         // first packet therefore gives 1 with null, and the second gives 1 with
                         // the string.
                         void* p = r.readReferenceUsage(n);
                         numbers.push_back(n);
                         // The text is copied before the string is freed, since the caller owns
                         // what the call returned.
                         got.push_back(p ? static_cast<char*>(p) : "(null)");
                         if (p)
                             std::free(p);
                     })});
    EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
    EXPECT_EQ(numbers, (std::vector<int>{1, 1}));
    EXPECT_EQ(got, (std::vector<std::string>{"(null)", "later"}));
}

// ---------------------------------------------------------------- reader control

TEST_F(ReadFixture, SkipsFlagTwoUnknownTypesAndHalts)
{
    // Four things are passed over or cut off: 5 because of flag 2, although its type is known; 6
    // because "other" has no registered reader; the word between two packets; and 8 because the
    // reader halts at 7 before it.
    writeBytes(file, kAsciiHead + "   0 packetFile_string\n   1 packetFile_EOF\n   2 t\n   3 other\n@\n" +
                         "{ 2 2 5 }\n{ 3 0 6 }\n junk { 2 0 7 }\n{ 2 0 8 }\n{ 1 0 }\n");
    std::vector<int> seen;
    ioReadContext* ctx = nullptr;
    TestRegistry reg(true, {new LambdaType("t", [&](ioReadContext& r) {
                         seen.push_back(r.readInt());
                         ctx = &r;
                         if (seen.back() == 7)
                             r.halt();
                     })});
    EXPECT_EQ(readPacketFile(file, reg), ioStatusHalted);
    EXPECT_EQ(seen, std::vector<int>{7});
}

TEST_F(ReadFixture, MissingEndPacketIsBadData)
{
    // A string packet with a body of six bytes: four for reference number 1, then "x" and its
    // zero. The zero is built with a count, since a literal holding only a zero would append
    // nothing. The file stops right after this complete packet.
    writeBytes(file, kBinaryHead + "@\n" + head(0, 1, 6) + le32(1) + "x" + std::string(1, '\0'));
    TestRegistry reg(false);
    // Frees the string if the read still holds it under number 1; if not, the definition is null
    // and std::free does nothing.
    EXPECT_EQ(readPacketFile(file, reg, [](ioReadContext& r) { std::free(r.getReferenceDefinition(1)); }),
              ioStatusBadData);
}

TEST_F(ReadFixture, DebugMismatchNamesBothTags)
{
    auto* t = new LambdaType("t");
    TestRegistry wreg(false, {t});
    // The debug form stores a type tag with each value, which is how the reader can notice below
    // that an Int is being read as a Double.
    writePacketFile(file, ioWriteAsciiDebug, wreg, [&](ioWriteContext& w) {
        w.startPacket(t, nullptr);
        w.writeInt(5);
        w.endPacket();
    });
    static int aborts;
    aborts = 0;
    // Replaces the abort action with a counter so the mismatch does not end the test process. The
    // lambda can capture nothing, hence the static variable.
    ioPacketFileAbortInit([] { ++aborts; });
    double got = -1;
    TestRegistry reg(true, {new LambdaType("t", [&](ioReadContext& r) { got = r.readDouble(); })});
    EXPECT_EQ(readPacketFile(file, reg), ioStatusBadData);
    // The handler is process-wide and would otherwise stay in force for the tests that follow.
    ioPacketFileAbortInit(nullptr);
    EXPECT_EQ(aborts, 1);
    // The mismatch is reported, yet the value is still delivered: the 5 written as an int arrives
    // as 5.0.
    EXPECT_EQ(got, 5.0);
    EXPECT_NE(diagnostics.get().find("Packet file type mismatch:\n   got: Int (69)\n   expected: Double (64)\n"),
              std::string::npos)
        << diagnostics.get();
}

TEST_F(ReadFixture, ReusePacketFileReadsTheNextFile)
{
    auto* t = new LambdaType("t");
    TestRegistry wreg(false, {t});
    auto body = [&](int v) {
        // v is copied because it is a parameter of the outer lambda and is gone by the time the
        // returned one runs. t belongs to the test, so a reference to it stays valid.
        return [&, v](ioWriteContext& w) {
            w.startPacket(t, nullptr);
            w.writeInt(v);
            w.endPacket();
        };
    };
    writePacketFile(file, ioWriteBinary, wreg, body(1));
    const std::string one = readBytes(file);
    writePacketFile(file, ioWriteBinary, wreg, body(2));
    const std::string two = readBytes(file);
    writePacketFile(file, ioWriteAscii, wreg, body(3));
    const std::string three = readBytes(file);
    // Three complete files back to back in one, two binary and the last ASCII.
    writeBytes(file, one + two + three);

    std::vector<int> seen;
    TestRegistry reg(true, {new LambdaType("t", [&](ioReadContext& r) { seen.push_back(r.readInt()); })});
    ioBufferedStreamInput in;
    in.openFile(wide(file));
    ioReadContext* r = ioReadContextAlloc(in, &reg);
    ASSERT_NE(r, nullptr);
    ioClientReadContext client(*r);
    EXPECT_EQ(r->readFile(client), ioStatusGood);
    EXPECT_TRUE(r->reusePacketFile());
    EXPECT_EQ(r->readFile(client), ioStatusGood);
    // What follows now is the ASCII file. The context does not take it up after the binary ones
    // but halts, so 3 never reaches seen.
    EXPECT_FALSE(r->reusePacketFile());
    EXPECT_TRUE(r->isHalted());
    delete r;
    in.close();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// ---------------------------------------------------------------- damaged files

TEST_F(ReadFixture, DamagedBinaryPacketsFailCleanly)
{
    const std::string table = "   0 packetFile_string\n   1 packetFile_EOF\n   2 t\n@\n";
    // The bodies are counted against the stated length. "value past body" offers two bytes where
    // an int needs four; "chunk past body" states nine bytes, an int, a comma and a chunk length,
    // but that length claims 1000 more.
    struct Case {
        const char* what;
        std::string packets;
    } cases[] = {
        {"negative length", head(2, 0, -4) + kEof},
        {"negative id", head(-1, 0, 0) + kEof},
        {"id outside table", head(9, 0, 0) + kEof},
        {"huge length", head(2, 0, 0x7fffffff) + "abc"},
        {"body cut short", head(2, 0, 40) + le32(1)},
        {"value past body", head(2, 0, 2) + "ab" + kEof},
        {"chunk past body", head(2, 0, 9) + le32(1) + "," + le32(1000) + kEof},
        {"chunk length too small", head(2, 0, 9) + le32(1) + "," + le32(2) + kEof},
        {"string without zero", head(2, 0, 8) + le32(1) + "abcd" + kEof},
        {"reference out of range", head(2, 1, 4) + le32(0x7fffffff) + kEof},
        {"string packet unterminated", head(0, 1, 6) + le32(1) + "xy" + kEof},
    };
    for (const Case& c : cases) {
        writeBytes(file, kBinaryHead + table + c.packets);
        // One reader serves all the cases by going through an int, a chunk, a string and the
        // packet's reference in turn. It checks nothing on the way, so the calls after the damage
        // must also return without reading outside the body. The address given to
        // definePacketReference serves only as a non-null value.
        TestRegistry reg(true, {new LambdaType("t", [](ioReadContext& r) {
                             r.readInt();
                             r.nextChunk();
                             if (r.chunkHasData())
                                 r.readInt();
                             r.readCString();
                             r.definePacketReference(&r);
                         })});
        EXPECT_EQ(readPacketFile(file, reg), ioStatusBadData) << c.what;
    }
}

TEST_F(ReadFixture, DamagedAsciiPacketsFailCleanly)
{
    const std::string table = "   0 packetFile_string\n   1 packetFile_EOF\n   2 t\n@\n";
    const char* packets[] = {
        "{ 2 0 1 ",           // no closing brace
        "{ 7 0 }\n{ 1 0 }\n",  // id outside table
        "{ 2 1 99999999999 }\n{ 1 0 }\n",
    };
    for (const char* p : packets) {
        writeBytes(file, kAsciiHead + table + p);
        TestRegistry reg(true, {new LambdaType("t", [](ioReadContext& r) {
                             r.readInt();
                             r.definePacketReference(&r);
                         })});
        // Either kind of failure is accepted here, as long as the read does not end as good.
        EXPECT_NE(readPacketFile(file, reg), ioStatusGood) << p;
    }
}

// ---------------------------------------------------------------- large arrays

namespace {
struct Owner {
    std::vector<int> values;
};
}  // namespace

TEST_F(ReadFixture, LargeArraysTravelInParcels)
{
    // All four modes have to carry the array, since text, binary and the tagged debug forms lay
    // out the same values differently.
    for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary, ioWriteAsciiDebug, ioWriteBinaryDebug}) {
        Owner owner;
        // Values run from -7 to 7490 in steps of 3, so they are all distinct and a swapped or
        // repeated parcel would show in the comparison.
        for (int i = 0; i < 2500; ++i)
            owner.values.push_back(i * 3 - 7);
        auto* ownerType = new LambdaType("owner");
        auto* parcelType = new LambdaType("parcel");
        TestRegistry wreg(false, {ownerType, parcelType});
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(ownerType, &owner);
            // The size travels in the owner's packet, ahead of the parcels, so the reader can
            // allocate the vector before any parcel stores into it.
            w.writeInt(static_cast<int>(owner.values.size()));
            w.endPacket();
            ioWriteLargeArray(w, "parcel", &owner, static_cast<int>(owner.values.size()), owner.values.data());
        });
        // The 2500 values are split into three packets of the parcel type; the owner's packet is
        // counted under its own type.
        EXPECT_EQ(parcelType->getNumUsages(), 3);

        Owner back;
        int parcels = 0;
        TestRegistry rreg(true, {new LambdaType("owner",
                                                [&](ioReadContext& r) {
                                                    back.values.assign(static_cast<size_t>(r.readInt()), 0);
                                                    // Ties the owner's number to back. Each parcel
                                                    // starts with a reference to the owner and finds its
                                                    // array that way, so this must have happened before
                                                    // the first one arrives.
                                                    r.definePacketReference(&back);
                                                }),
                                 new LambdaType("parcel", [&](ioReadContext& r) {
                                     // The reference has to be read first, because the parcel's
                                     // data follows it in the packet.
                                     auto* o = static_cast<Owner*>(r.readReferenceUsage());
                                     ASSERT_EQ(o, &back);
                                     ++parcels;
                                     EXPECT_TRUE(ioReadArrayParcel(r, o->values.data(),
                                                                   static_cast<int>(o->values.size())));
                                 })});
        EXPECT_EQ(readPacketFile(file, rreg), ioStatusGood) << mode;
        EXPECT_EQ(parcels, 3);
        EXPECT_EQ(back.values, owner.values);
    }
}

TEST_F(ReadFixture, ParcelOutsideTheCallersArrayIsRefused)
{
    auto* ownerType = new LambdaType("owner");
    auto* parcelType = new LambdaType("parcel");
    TestRegistry wreg(false, {ownerType, parcelType});
    std::vector<double> values(1025, 1.0);
    int owner = 0;
    writePacketFile(file, ioWriteBinary, wreg, [&](ioWriteContext& w) {
        w.startPacket(ownerType, &owner);
        w.endPacket();
        ioWriteLargeArray(w, "parcel", &owner, 1025, values.data());
    });
    std::vector<double> small(1024, 0.0);  // one element short
    std::vector<bool> results;
    TestRegistry rreg(true, {new LambdaType("owner", [&](ioReadContext& r) { r.definePacketReference(&owner); }),
                             new LambdaType("parcel", [&](ioReadContext& r) {
                                 // The result is not needed, but the call consumes the owner's
                                 // reference that stands ahead of the array data.
                                 r.readReferenceUsage();
                                 // The file holds 1025 values and the caller allows 1024. The
                                 // first parcel fits and returns true; the second would store at
                                 // index 1024, so it is refused, which also makes the read bad
                                 // data.
                                 results.push_back(ioReadArrayParcel(r, small.data(), 1024));
                             })});
    EXPECT_EQ(readPacketFile(file, rreg), ioStatusBadData);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_NE(diagnostics.get().find("does not fit"), std::string::npos);
}

TEST_F(ReadFixture, PacketsReadInPlaceSurviveTheStreamMovingOn)
{
    // A binary packet that lies whole in the stream's buffer is read there.
    // A reader that makes the stream refill or close inside the packet must
    // still get the packet's own values, and a text taken before must stay
    // readable; the values are checked after the stream moved on.
    enum Move { Refill, RefillAfterText, Close };
    constexpr int kValues = 1000;
    const std::string text = "a text that outlives the stream buffer";
    for (Move move : {Refill, RefillAfterText, Close}) {
        auto* valuesType = new LambdaType("values");
        auto* fillerType = new LambdaType("filler");
        TestRegistry wreg(false, {valuesType, fillerType});
        // 8192 doubles are 65536 bytes, and the sixteen packets written below put a full mebibyte
        // behind the values.
        const std::vector<double> filler(8192, 0.5);
        writePacketFile(file, ioWriteBinary, wreg, [&](ioWriteContext& w) {
            w.startPacket(valuesType, nullptr);
            // Writes 500 ints, the text, then 500 more, so there are values on both sides of the
            // point where the reader disturbs the stream.
            for (int i = 0; i < kValues; ++i) {
                if (i == kValues / 2)
                    w.writeCString(text.c_str());
                w.writeInt(i * 7 + 1);
            }
            w.endPacket();
            // Far more than one stream buffer after it.
            for (int p = 0; p < 16; ++p) {
                w.startPacket(fillerType, nullptr);
                w.writeDoubleArray(filler.data(), static_cast<int>(filler.size()));
                w.endPacket();
            }
        });

        std::vector<int> got;
        std::string gotText;
        TestRegistry rreg(true, {new LambdaType("values",
                                                [&](ioReadContext& r) {
                                                    for (int i = 0; i < kValues / 2; ++i)
                                                        got.push_back(r.readInt());
                                                    const char* t = nullptr;
                                                    // Only this move holds a text pointer across the
                                                    // refill; the other two read the text afterwards, at
                                                    // the line that picks between t and a new read.
                                                    if (move == RefillAfterText)
                                                        t = r.readCString();
                                                    if (move == Close) {
                                                        r.getStream().close();
                                                    }
                                                    else {
                                                        // Takes 600000 bytes straight from the stream,
                                                        // behind the packet reader's back. That stays within
                                                        // the filler that follows but reaches far past the
                                                        // current packet.
                                                        std::vector<char> skipped(600000);
                                                        r.getStream().readData(skipped.data(),
                                                                               static_cast<int>(skipped.size()));
                                                    }
                                                    const char* after = t ? t : r.readCString();
                                                    gotText = after ? after : "";
                                                    for (int i = kValues / 2; i < kValues; ++i)
                                                        got.push_back(r.readInt());
                                                }),
                                 new LambdaType("filler")});
        readPacketFile(file, rreg);  // the rest of the file is gone or garbled
        // Stops the test if the count is wrong, because the loop below indexes got up to kValues.
        ASSERT_EQ(got.size(), size_t(kValues)) << move;
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(got[size_t(i)], i * 7 + 1) << "value " << i << ", move " << move;
        EXPECT_EQ(gotText, text) << move;
    }
}

TEST_F(ReadFixture, ASubPacketTellsWhetherAnythingIsLeftInIt)
{
    for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary, ioWriteAsciiDebug, ioWriteBinaryDebug}) {
        auto* type = new LambdaType("item");
        TestRegistry wreg(false, {type});
        const unsigned char bytes[3] = {7, 8, 9};
        // Layout written: a sub-packet with 1, an empty sub-packet nested in it and three bytes;
        // then a second, empty sub-packet; then a plain 2.
        writePacketFile(file, mode, wreg, [&](ioWriteContext& w) {
            w.startPacket(type, nullptr);
            w.startSubPacket();
            w.writeInt(1);
            w.startSubPacket();
            w.endSubPacket();
            w.writeUCharArray(bytes, 3);
            w.endSubPacket();
            w.startSubPacket();
            w.endSubPacket();
            w.writeInt(2);
            w.endPacket();
        });
        std::vector<bool> seen;
        TestRegistry rreg(true, {new LambdaType("item", [&](ioReadContext& r) {
                                     r.startSubPacket();
                                     seen.push_back(r.subPacketHasData());
                                     r.readInt();
                                     seen.push_back(r.subPacketHasData());
                                     r.startSubPacket();  // empty
                                     seen.push_back(r.subPacketHasData());
                                     r.endSubPacket();
                                     unsigned char two[2] = {};
                                     r.readUCharArray(two, 2);
                                     // One byte more than read is still there.
                                     seen.push_back(r.subPacketHasData());
                                     // Ends the sub-packet with the byte 9 still unread. The
                                     // remainder has to be skipped, or the next startSubPacket
                                     // would begin in the wrong place.
                                     r.endSubPacket();
                                     r.startSubPacket();
                                     seen.push_back(r.subPacketHasData());
                                     r.endSubPacket();
                                     // Outside any sub-packet the question applies to the packet
                                     // itself: true while the 2 is still to come, false once it
                                     // has been read.
                                     seen.push_back(r.subPacketHasData());
                                     EXPECT_EQ(r.readInt(), 2);
                                     seen.push_back(r.subPacketHasData());
                                 })});
        EXPECT_EQ(readPacketFile(file, rreg), ioStatusGood) << mode;
        // In order: first sub-packet entered, its int read, inside the empty nested one, one byte
        // left over, inside the empty second one, back in the packet, and after its last value.
        EXPECT_EQ(seen, (std::vector<bool>{true, true, false, true, false, true, false})) << mode;
    }
}

// ---------------------------------------------------------------- read state

namespace {
// Counts its own living instances in the caller's variable, so that variable must outlive each
// state.
struct CountedState : ioReadState {
    explicit CountedState(int& live, int v) : live(live), value(v) { ++live; }
    ~CountedState() override { --live; }
    int& live;
    int value;
};
}  // namespace

TEST_F(ReadFixture, StateKeptBetweenPacketsEndsWithItsRead)
{
    writeBytes(file, kAsciiHead + "   0 packetFile_string\n   1 packetFile_EOF\n   2 A\n@\n" +
                         "{ 2 0 7 }\n{ 2 0 9 }\n{ 1 0 }\n");
    // Only the address serves as the key under which the state is kept; the value is not looked
    // at.
    static const int key = 0;
    int live = 0;
    std::string seen;
    auto* a = new LambdaType("A", [&](ioReadContext& r) {
        const int v = r.readInt();
        auto* before = static_cast<CountedState*>(r.findReadState(&key));
        seen += before ? std::to_string(before->value) + ">" + std::to_string(v) + " " : "none>" + std::to_string(v) + " ";
        // Replacing drops the state kept before.
        r.keepReadState(&key, new CountedState(live, v));
        EXPECT_EQ(live, 1);
    });
    TestRegistry reg(true, {a});
    EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
    // The state kept by the last packet has no successor to replace it, so it has to be destroyed
    // when the read ends.
    EXPECT_EQ(live, 0);
    // A second read of the file starts without the first one's state.
    EXPECT_EQ(readPacketFile(file, reg), ioStatusGood);
    EXPECT_EQ(seen, "none>7 7>9 none>7 7>9 ");
    EXPECT_EQ(live, 0);
}
