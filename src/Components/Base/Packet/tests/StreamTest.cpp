#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/OS/IOStream.h"
#include "Base/OS/WriteProblem.h"
#include "Base/OS/tests/FileSizeLimit.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/StreamEndpoints.h"
#include "Base/Utility/Error.h"
#include "PacketTestUtil.h"

using namespace packettest;

namespace {

struct StreamFixture : ::testing::Test {
    TempDir dir;
    std::string path(const char* n) { return dir.file(n); }
};

// An IOStream over a string, with a switch to fail writes.
class MemoryStream : public krOS::IOStream {
public:
    std::string data;
    size_t pos = 0;
    bool failWrites = false;
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override
    {
        const size_t n = std::min(size, data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        if (count)
            *count = n;
        return n ? krUtil::Error() : krUtil::Error(3, "end");
    }
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override
    {
        if (failWrites)
            return krUtil::Error(4, "full");
        data.append(static_cast<const char*>(buffer), size);
        if (count)
            *count = size;
        return krUtil::Error();
    }
};

}  // namespace

TEST_F(StreamFixture, WriteCharsThenCloseGivesTheBytes)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(path("a")));
    ASSERT_TRUE(out.good());
    for (char c = '0'; c <= '9'; ++c)
        out.writeChar(c);
    EXPECT_EQ(out.tell(), 10);
    out.close();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(readBytes(path("a")), "0123456789");
}

TEST_F(StreamFixture, LargeWritesAndReadsCrossBlockBoundaries)
{
    std::string big(600000, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    ioBufferedStreamOutput out;
    out.openFile(wide(path("big")));
    out.writeData(big.data(), 1000);
    out.writeData(big.data() + 1000, static_cast<int>(big.size()) - 1000);
    out.close();
    ASSERT_EQ(readBytes(path("big")), big);

    ioBufferedStreamInput in;
    in.openFile(wide(path("big")));
    std::string back(big.size(), 0);
    EXPECT_EQ(in.readData(back.data(), 3), 3);
    EXPECT_EQ(in.readData(back.data() + 3, static_cast<int>(big.size()) - 3), static_cast<int>(big.size()) - 3);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(back, big);
    char extra;
    EXPECT_EQ(in.readData(&extra, 1), 0);
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();
}

TEST_F(StreamFixture, ReadLineCases)
{
    writeBytes(path("l"), "abcdef\nxy");
    ioBufferedStreamInput in;
    in.openFile(wide(path("l")));
    char buf[8];
    in.readLine(buf, 1);
    EXPECT_STREQ(buf, "");
    in.readLine(buf, 4);
    EXPECT_STREQ(buf, "abc");
    in.readLine(buf, 8);
    EXPECT_STREQ(buf, "def\n");
    EXPECT_TRUE(in.good());
    in.readLine(buf, 8);
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.readLine(buf, 8);
    EXPECT_STREQ(buf, "");
    in.readLine(nullptr, 8);
    in.close();
}

TEST_F(StreamFixture, ReadIntConsumesTheEndingCharacter)
{
    struct Case {
        const char* text;
        int first;
        char next;
    } cases[] = {{"  -42x7", -42, '7'}, {"abc", 0, 'b'}, {"\n\t 123 9", 123, '9'}};
    for (const Case& c : cases) {
        writeBytes(path("i"), c.text);
        ioBufferedStreamInput in;
        in.openFile(wide(path("i")));
        EXPECT_EQ(in.readInt(), c.first) << c.text;
        EXPECT_EQ(in.readChar(), c.next) << c.text;
        in.close();
    }
}

TEST_F(StreamFixture, PrintfCutsAt1023Characters)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(path("p")));
    const std::string text(2000, 'q');
    out.printf("%s", text.c_str());
    out.printf("%d-%s", 42, "z");
    out.close();
    EXPECT_EQ(readBytes(path("p")), std::string(1023, 'q') + "42-z");
}

TEST_F(StreamFixture, OpenFailures)
{
    ioBufferedStreamInput in;
    in.openFile(wide(path("missing")));
    EXPECT_EQ(in.getStatus(), ioStreamCannotOpen);
    EXPECT_FALSE(in.isOpen());
    char c;
    EXPECT_EQ(in.readData(&c, 1), 0);
    EXPECT_EQ(in.readChar(), 0);
    EXPECT_EQ(in.getStatus(), ioStreamCannotOpen);

    ioBufferedStreamOutput out;
    out.openFile(wide(path("no/such/dir/f")));
    EXPECT_EQ(out.getStatus(), ioStreamCannotOpen);
    out.writeData("abc", 3);
    out.flush();
    EXPECT_EQ(out.getStatus(), ioStreamCannotOpen);
    out.close();
    EXPECT_EQ(out.getStatus(), ioStreamCannotOpen);

    EXPECT_EQ(ioBufferedStream::fileSize(krString::IString()), -1);
    EXPECT_EQ(ioBufferedStream::fileSize(wide(path("missing"))), -1);
}

// A file the system refuses to let grow (here past the process's file size
// limit, as a full disk refuses) fails the stream and keeps the reason.
TEST_F(StreamFixture, AWriteTheSystemRefusesNotesWhy)
{
    const std::string big(64 << 10, 'x');
    krOS::clearWriteError();
    {
        krtest::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.set());
        ioBufferedStreamOutput out;
        out.openFile(wide(path("cut")));
        out.writeData(big.data(), static_cast<int>(big.size()));
        out.close();
        EXPECT_FALSE(out.good());
    }
    EXPECT_EQ(krOS::lastWriteError(), EFBIG);
    krOS::clearWriteError();
}

TEST_F(StreamFixture, TruncateOffOverwritesInPlace)
{
    writeBytes(path("t"), std::string(100, 'a'));
    ioBufferedStreamOutput out;
    out.truncateOnOpen(false);
    out.openFile(wide(path("t")));
    out.writeData("0123456789", 10);
    out.close();
    const std::string b = readBytes(path("t"));
    EXPECT_EQ(b.size(), 100u);
    EXPECT_EQ(b.substr(0, 12), "0123456789aa");
    EXPECT_EQ(ioBufferedStream::fileSize(wide(path("t"))), 100);
}

TEST_F(StreamFixture, SeekAndTell)
{
    writeBytes(path("s"), "0123456789");
    ioBufferedStreamInput in;
    in.openFile(wide(path("s")));
    EXPECT_TRUE(in.seek(4));
    EXPECT_EQ(in.readChar(), '4');
    EXPECT_TRUE(in.seek(-1));
    EXPECT_EQ(in.tell(), 10);
    in.close();
}

// The output remembers where its file stands: writes after seeks back,
// forward, to the end and to where it stands already land where asked.
TEST_F(StreamFixture, OutputSeeksLandWhereAsked)
{
    ioBufferedStreamOutput out;
    out.openFile(wide(path("o")));
    out.writeData("0123456789", 10);
    EXPECT_EQ(out.tell(), 10);
    ASSERT_TRUE(out.seek(4));
    out.writeData("ab", 2);
    EXPECT_EQ(out.tell(), 6);
    ASSERT_TRUE(out.seek(10));
    out.writeData("Z", 1);
    ASSERT_TRUE(out.seek(11));
    out.writeData("!", 1);
    ASSERT_TRUE(out.seek(-1));
    EXPECT_EQ(out.tell(), 12);
    ASSERT_TRUE(out.seek(2));
    out.writeData("c", 1);
    out.close();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(readBytes(path("o")), "01c3ab6789Z!");
}

TEST_F(StreamFixture, FileSliceDeliversItsWindowOnly)
{
    std::string bytes(100, 0);
    for (int i = 0; i < 100; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    writeBytes(path("f"), bytes);

    ioBufferedStreamInput in;
    in.openFileSlice(wide(path("f")), 10, 5);
    ASSERT_TRUE(in.good());
    char got[8];
    EXPECT_EQ(in.readData(got, 3), 3);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[2], 12);
    EXPECT_EQ(in.tell(), 3);
    in.close();

    in.openFileSlice(wide(path("f")), 10, 5);
    EXPECT_EQ(in.readData(got, 8), 5);
    EXPECT_EQ(got[4], 14);
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();

    in.resetStatus();
    in.openFileSlice(wide(path("f")), 10, 5);
    EXPECT_FALSE(in.seek(5));
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();

    ioBufferedStreamInput past;
    past.openFileSlice(wide(path("f")), 90, 20);
    EXPECT_EQ(past.getStatus(), ioStreamEndOfData);
    EXPECT_EQ(past.readData(got, 1), 0);
    past.close();
}

// Seeks inside the bytes a window holds already, and beyond them in a
// window longer than its buffer, read the right bytes and tell the right
// place; the end of the window stays out of reach.
TEST_F(StreamFixture, SeeksInAFileSliceKeepReadingTheRightBytes)
{
    const int64_t length = 3 * 65536 + 123;
    std::string bytes(static_cast<size_t>(length + 40), 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    writeBytes(path("w"), bytes);
    const auto at = [&](int64_t p) { return bytes[static_cast<size_t>(20 + p)]; };

    ioBufferedStreamInput in;
    in.openFileSlice(wide(path("w")), 20, length);
    ASSERT_TRUE(in.good());
    char got[16];
    ASSERT_EQ(in.readData(got, 10), 10);
    // Back, forward, to the buffer's end and past it, then back again.
    for (int64_t p : {int64_t(0), int64_t(5), int64_t(9), int64_t(65535), int64_t(65536), int64_t(70000),
                      int64_t(2), length - 1, int64_t(131072), int64_t(1)}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(in.seek(p));
        EXPECT_EQ(in.tell(), p);
        ASSERT_EQ(in.readData(got, 1), 1);
        EXPECT_EQ(got[0], at(p));
        EXPECT_EQ(in.tell(), p + 1);
    }
    // The whole window again from its start.
    ASSERT_TRUE(in.seek(0));
    std::string all;
    int n;
    while ((n = in.readData(got, sizeof got)) > 0)
        all.append(got, static_cast<size_t>(n));
    EXPECT_EQ(all, bytes.substr(20, static_cast<size_t>(length)));
    in.close();

    in.resetStatus();
    in.openFileSlice(wide(path("w")), 20, 8);
    ASSERT_EQ(in.readData(got, 4), 4);
    EXPECT_FALSE(in.seek(8));
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();
}

TEST_F(StreamFixture, IOStreamEndpointBothWays)
{
    MemoryStream m;
    ioBufferedStreamOutput out;
    out.openIOStream(&m);
    out.writeString("hello ");
    out.printf("%d", 5);
    out.close();
    EXPECT_EQ(m.data, "hello 5");
    EXPECT_EQ(out.tell(), 0);

    ioBufferedStreamInput in;
    in.openIOStream(&m);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_FALSE(in.seek(0));
    char buf[16];
    in.readLine(buf, sizeof buf);
    EXPECT_STREQ(buf, "hello 5");
    EXPECT_EQ(in.getStatus(), ioStreamEndOfData);
    in.close();

    MemoryStream failing;
    failing.failWrites = true;
    ioBufferedStreamOutput bad;
    bad.openIOStream(&failing);
    bad.writeString("x");
    bad.close();
    EXPECT_EQ(bad.getStatus(), ioStreamFailure);

    // A null stream is refused on use, never dereferenced.
    ioBufferedStreamInput none;
    none.openIOStream(nullptr);
    EXPECT_EQ(none.readData(buf, 4), 0);
    EXPECT_EQ(none.getStatus(), ioStreamFailure);
}

TEST_F(StreamFixture, MissingFilterFailsInsteadOfPassingBytesThrough)
{
    const ioFilterFactory installed = ioGetFilterFactory(ioBufferKindCompress);
    ioSetFilterFactory(ioBufferKindCompress, nullptr);
    ioBufferedStreamOutput out;
    out.openFile(wide(path("c")));
    out.compress(true);
    EXPECT_EQ(out.getStatus(), ioStreamFailure);
    out.close();
    ioSetFilterFactory(ioBufferKindCompress, installed);
}

namespace {
// A filter that upper-cases letters, to exercise pushing and popping.
class UpperFilter : public ioBuffer {
public:
    explicit UpperFilter(bool reading) : ioBuffer(reading) {}
    int kind() const override { return ioBufferKindChecksum; }
    void close() override
    {
        if (m_next) {
            flush();
            m_next->flushChain();
            m_next->close();
            takeStatusFromNext(false);
        }
    }
    void finish() override
    {
        if (!m_reading)
            flushChain();
    }
    int readBlock(char* bytes, int n) override
    {
        const int got = m_next->read(bytes, n);
        for (int i = 0; i < got; ++i)
            bytes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(bytes[i])));
        takeStatusFromNext(true);
        return got;
    }
    void writeBlock(const char* bytes, int n) override
    {
        std::string up(bytes, static_cast<size_t>(n));
        for (char& c : up)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_next->write(up.data(), n);
        takeStatusFromNext(false);
    }
};
ioBuffer* makeUpper(bool reading) { return new UpperFilter(reading); }
}  // namespace

TEST_F(StreamFixture, FilterChainPushAndPop)
{
    const ioFilterFactory installed = ioGetFilterFactory(ioBufferKindChecksum);
    ioSetFilterFactory(ioBufferKindChecksum, makeUpper);
    ioBufferedStreamOutput out;
    out.openFile(wide(path("u")));
    out.writeString("ab");
    out.checksum(true);
    out.writeString("cd");
    EXPECT_EQ(out.tell(), 0);  // a filter on top tells nothing
    out.checksum(false);
    out.writeString("ef");
    out.close();
    EXPECT_EQ(readBytes(path("u")), "abCDef");

    writeBytes(path("r"), "xyz");
    ioBufferedStreamInput in;
    in.openFile(wide(path("r")));
    in.checksum(true);
    char buf[4] = {};
    EXPECT_EQ(in.readData(buf, 3), 3);
    EXPECT_STREQ(buf, "XYZ");
    in.checksum(false);
    in.close();
    ioSetFilterFactory(ioBufferKindChecksum, installed);
}
