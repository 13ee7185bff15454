// Addresses, sockets and servers over loopback only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/socket.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Base/OS/TcpSocket.h"

using krString::CString;
using krString::IString;
using krTCP::Address;
using krUtil::Interval;

namespace {

IString tcpText(const char* s) { return IString(s, krString::UTF8Encoding); }
std::string u(const IString& s) { return s.asUTF8(); }

const Interval kWait(5.0);

// A connected pair over 127.0.0.1: client side and accepted side.
struct Pair {
    krTCP::Server server;
    std::unique_ptr<krTCP::ClientSocket> client;
    std::unique_ptr<krTCP::Socket> accepted;

    bool open()
    {
        if (server.listen())
            return false;
        client = std::make_unique<krTCP::ClientSocket>(Address(tcpText("127.0.0.1"), server.getPort()));
        if (client->connect())
            return false;
        auto r = server.accept(kWait);
        accepted.reset(r.first);
        return !r.second && accepted;
    }
};

}  // namespace

TEST(NetAddress, ParsesHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        bool numeric;
        int port;
    } cases[] = {
        {"server:8080", "server", false, 8080},
        {"server", "server", false, -1},
        {"::1", "::1", false, -1},
        {"10.0.0.1:", "10.0.0.1", true, 0},
        {"127.0.0.1:99", "127.0.0.1", true, 99},
        {"255.255.255.255", "255.255.255.255", false, -1},  // indistinguishable from a failed conversion
    };
    for (const Case& c : cases) {
        Address a(tcpText(c.text));
        EXPECT_EQ(a.getPort(), c.port) << c.text;
        EXPECT_EQ(a.hasAssignedPort(), c.port != -1) << c.text;
        EXPECT_EQ(a.isNumbersAndDotsCached(), c.numeric) << c.text;
        EXPECT_EQ(a.isNameCached(), !c.numeric) << c.text;
    }
    EXPECT_TRUE(Address(tcpText("127.0.0.1")).isLocalLoopback());
    EXPECT_FALSE(Address(tcpText("localhost")).isLocalLoopback());
}

TEST(NetAddress, RefusesOnlyAnEmptyHostAtConstruction)
{
    for (const char* text : {"", ":80"}) {
        try {
            Address a{tcpText(text)};
            FAIL() << text;
        } catch (const krUtil::Error& e) {
            EXPECT_EQ(e.num(), 2);
            EXPECT_STREQ(e.message(), "krTCP::Address: empty address or incorectly formed address");
        }
    }
    try {
        Address a(IString(), 1);
        FAIL();
    } catch (const krUtil::Error& e) {
        EXPECT_STREQ(e.message(), "krTCP::Address: empty address specified");
    }
}

// User text never throws for its port: the constructor keeps what atoi reads,
// and a port the system would wrap is refused where it would reach the system
// (the lookup for connecting or binding, and connect), with an error value.
TEST(NetAddress, PortTextTable)
{
    struct Case {
        const char* text;
        int port;         // what the constructor stores
        bool usable;      // -1 or 0..65535
    } cases[] = {
        {"127.0.0.1:-5", -5, false},
        {"127.0.0.1:-1", -1, true},  // reads as "no port"
        {"127.0.0.1:-2", -2, false},
        {"h:70000", 70000, false},
        {"127.0.0.1:65535", 65535, true},
        {"127.0.0.1:65536", 65536, false},
        {"127.0.0.1:4294967376", INT_MAX, false},  // saturates; wrapped it would read as 80
        {"127.0.0.1:-4294967376", INT_MIN, false},
        {"127.0.0.1:http", 0, true},   // non-numeric: atoi gives 0
        {"127.0.0.1:12ab", 12, true},  // trailing junk ignored
        {"127.0.0.1: 7", 7, true},     // atoi passes leading blanks
        {"127.0.0.1:+8", 8, true},
        {"127.0.0.1:", 0, true},       // empty port
        {"h:", 0, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Address> a;
        ASSERT_NO_THROW(a = std::make_unique<Address>(tcpText(c.text))) << c.text;
        EXPECT_EQ(a->getPort(), c.port) << c.text;
        const krUtil::Error check = a->checkPort();
        EXPECT_EQ(bool(check), !c.usable) << c.text;
        if (c.usable)
            continue;
        EXPECT_EQ(check.num(), 2) << c.text;
        const std::string expected = "krTCP::Address: port " + std::to_string(c.port) + " is outside 0..65535";
        EXPECT_EQ(check.message(), expected) << c.text;

        krUtil::Error lookup;
        EXPECT_EQ(a->getAddrInfo(false, lookup), nullptr) << c.text;
        EXPECT_EQ(lookup, check) << c.text;
        EXPECT_EQ(a->getAddrInfo(true), nullptr) << c.text;

        // The numeric loopback cases go as far as connect, which must refuse
        // before any socket is made.
        if (std::string(c.text).rfind("127.0.0.1:", 0) == 0) {
            krTCP::ClientSocket client(*a);
            const krUtil::Error e = client.connect();
            EXPECT_EQ(e.num(), 2) << c.text;
            EXPECT_EQ(std::string(e.message()), "connect() failed: " + expected) << c.text;
            EXPECT_FALSE(client.connected()) << c.text;
        }
    }
    // The two-argument form keeps the port the same way.
    for (int port : {65536, -2, 100000}) {
        std::unique_ptr<Address> a;
        ASSERT_NO_THROW(a = std::make_unique<Address>(tcpText("127.0.0.1"), port)) << port;
        EXPECT_EQ(a->getPort(), port);
        EXPECT_EQ(a->checkPort().num(), 2) << port;
    }
    EXPECT_FALSE(Address(tcpText("host"), 65535).checkPort());
    // A usable port gives the list.
    krUtil::Error err;
    addrinfo* list = Address(tcpText("127.0.0.1:80")).getAddrInfo(false, err);
    ASSERT_NE(list, nullptr) << err.message();
    EXPECT_FALSE(err);
    ::freeaddrinfo(list);
}

TEST(NetAddress, Equality)
{
    EXPECT_EQ(Address(tcpText("alpha"), 1), Address(tcpText("alpha:1")));
    EXPECT_NE(Address(tcpText("alpha"), 1), Address(tcpText("alpha"), 2));
    EXPECT_EQ(Address(tcpText("10.0.0.1"), 1), Address(tcpText("10.0.0.1:1")));
    // One known by numbers only, one by name only: the (empty vs set) names decide.
    EXPECT_NE(Address(tcpText("127.0.0.1"), 1), Address(tcpText("localhost"), 1));
}

TEST(NetAddress, LooksUpNumericLoopback)
{
    Address a(tcpText("127.0.0.1"));
    auto name = a.getName();
    ASSERT_FALSE(name.second) << name.second.message();
    EXPECT_FALSE(name.first.isEmpty());
    EXPECT_TRUE(a.isNameCached());
    auto nd = a.getNumbersAndDots();
    EXPECT_EQ(u(nd.first), "127.0.0.1");

    Address b(tcpText("localhost"));
    auto nd2 = b.getNumbersAndDots();
    ASSERT_FALSE(nd2.second) << nd2.second.message();
    EXPECT_EQ(u(nd2.first).substr(0, 4), "127.");
    EXPECT_FALSE(Address::localhostName().isEmpty());
}

TEST(NetAddress, FamilyChoiceFromEnvironment)
{
    krTCP::resetSocketLayerForTesting();
    const int both = krTCP::protocolFamilies();
    ASSERT_TRUE(both & krTCP::FamilyIPv4);
    ::setenv("KR_IPV4_ONLY", "1", 1);
    krTCP::resetSocketLayerForTesting();
    EXPECT_EQ(krTCP::protocolFamilies(), krTCP::FamilyIPv4);
    if (both & krTCP::FamilyIPv6) {
        ::setenv("KR_IPV6_ONLY", "1", 1);  // wins over KR_IPV4_ONLY
        krTCP::resetSocketLayerForTesting();
        EXPECT_EQ(krTCP::protocolFamilies(), krTCP::FamilyIPv6);
        ::unsetenv("KR_IPV6_ONLY");
    }
    ::unsetenv("KR_IPV4_ONLY");
    krTCP::resetSocketLayerForTesting();
    EXPECT_EQ(krTCP::protocolFamilies(), both);
}

TEST(TcpServer, SystemChosenPortSharedByBothFamilies)
{
    krTCP::Server server;
    EXPECT_EQ(server.getListeningSocketImplIPv4(), nullptr);
    ASSERT_FALSE(server.listen());
    EXPECT_GT(server.getPort(), 0);
    ASSERT_NE(server.getListeningSocketImplIPv4(), nullptr);
    EXPECT_GE(server.getListeningSocketImplIPv4()->handle, 0);
    if (krTCP::protocolFamilies() & krTCP::FamilyIPv6) {
        EXPECT_GE(server.getListeningSocketImplIPv6()->handle, 0);
        // Both families on one port: the IPv6 socket must not hold the IPv4 one.
        krTCP::ClientSocket c6(Address(tcpText("::1"), server.getPort()));
        EXPECT_FALSE(c6.connect());
    }
    krTCP::ClientSocket c4(Address(tcpText("127.0.0.1"), server.getPort()));
    EXPECT_FALSE(c4.connect());

    server.shutdown();
    EXPECT_EQ(server.getListeningSocketImplIPv4(), nullptr);
}

TEST(TcpServer, AcceptAndPendingAnswerWithoutClient)
{
    krTCP::Server server;
    ASSERT_FALSE(server.listen());
    // A zero interval asks at once rather than waiting for a client.
    EXPECT_FALSE(server.connectionPending());
    auto r = server.accept(Interval(0.01));
    EXPECT_EQ(r.first, nullptr);
    EXPECT_FALSE(r.second);

    krTCP::ClientSocket c(Address(tcpText("127.0.0.1"), server.getPort()));
    ASSERT_FALSE(c.connect());
    EXPECT_TRUE(server.connectionPending());
    krTCP::Socket* s = nullptr;
    EXPECT_FALSE(server.accept(&s, kWait));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->connected());
    delete s;
}

TEST(TcpServer, PortInUseAndOutOfRange)
{
    krTCP::Server a;
    ASSERT_FALSE(a.listen());
    krTCP::Server b(a.getPort(), 1);
    EXPECT_EQ(b.listen().num(), 3);
    krTCP::Server c(70000, 1);
    EXPECT_EQ(c.listen().num(), 2);
}

TEST(TcpServer, LoopbackOnly)
{
    krTCP::Server server;
    server.setLoopbackOnly();
    ASSERT_FALSE(server.listen());
    krTCP::ClientSocket c(Address(tcpText("127.0.0.1"), server.getPort()));
    EXPECT_FALSE(c.connect());
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    ASSERT_EQ(::getsockname(static_cast<int>(server.getListeningSocketImplIPv4()->handle),
                            reinterpret_cast<sockaddr*>(&ss), &len),
              0);
    EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&ss)->sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(TcpServer, LoopbackClientFallsBackToIPv6Listener)
{
    krTCP::resetSocketLayerForTesting();
    if (!(krTCP::protocolFamilies() & krTCP::FamilyIPv6))
        GTEST_SKIP() << "no IPv6 on this machine";
    ::setenv("KR_IPV6_ONLY", "1", 1);
    krTCP::resetSocketLayerForTesting();
    krTCP::Server server;
    const krUtil::Error err = server.listen();
    ::unsetenv("KR_IPV6_ONLY");
    krTCP::resetSocketLayerForTesting();
    ASSERT_FALSE(err);
    EXPECT_LT(server.getListeningSocketImplIPv4()->handle, 0);
    krTCP::ClientSocket c(Address(tcpText("127.0.0.1"), server.getPort()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.connect());
    // The refused IPv4 attempt is reported on its own line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Connection failed: connect() failed: Connection refused\n");
    auto r = server.accept(kWait);
    ASSERT_NE(r.first, nullptr);
    // An IPv6 end has no IPv4 address.
    EXPECT_EQ(r.first->localAddress().second.num(), 1);
    delete r.first;
}

TEST(TcpClient, RefusedConnectionIsNumberFour)
{
    int port;
    {
        krTCP::Server server;
        ASSERT_FALSE(server.listen());
        port = server.getPort();
    }
    krTCP::ClientSocket c(Address(tcpText("127.0.0.1"), port));
    testing::internal::CaptureStdout();
    const krUtil::Error err = c.connect();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.num(), 4);
    EXPECT_STREQ(err.message(), "connect() failed: Connection refused");
    // One line per failed attempt: 127.0.0.1, then ::1 when IPv6 is usable.
    const std::string line = "Connection failed: connect() failed: Connection refused\n";
    EXPECT_EQ(printed, (krTCP::protocolFamilies() & krTCP::FamilyIPv6) ? line + line : line);
}

TEST(TcpSocket, StringsOnTheWire)
{
    Pair p;
    ASSERT_TRUE(p.open());
    ASSERT_FALSE(p.client->write(CString("")));
    ASSERT_FALSE(p.client->write(tcpText("h\xc3\xa9llo")));
    const std::string big(65535, 'x');
    ASSERT_FALSE(p.client->write(big.c_str()));

    unsigned char head[2];
    ASSERT_FALSE(p.accepted->read(head, 2, nullptr));
    EXPECT_EQ(head[0], 0);
    EXPECT_EQ(head[1], 0);
    IString text;
    ASSERT_FALSE(p.accepted->read(text));
    EXPECT_EQ(u(text), "h\xc3\xa9llo");
    ASSERT_FALSE(p.accepted->read(head, 2, nullptr));
    EXPECT_EQ(head[0], 0xff);
    EXPECT_EQ(head[1], 0xff);
    std::string body(65535, 0);
    ASSERT_FALSE(p.accepted->read(body.data(), body.size(), nullptr));
    EXPECT_EQ(body, big);

    // Too long: refused before anything is sent.
    const std::string tooBig(65536, 'y');
    EXPECT_EQ(p.client->write(tooBig.c_str()).num(), 3);
    p.client->setThrowMode(true);
    EXPECT_THROW(p.client->write(CString(tooBig.c_str())), krUtil::Error);
    EXPECT_FALSE(p.accepted->dataAvailable());
}

TEST(TcpSocket, ShortReadReportsCountAndClosedConnection)
{
    Pair p;
    ASSERT_TRUE(p.open());
    ASSERT_FALSE(p.client->write("abcd", 4, nullptr));
    p.client->close(3);
    char buf[10];
    std::size_t n = 99;
    const krUtil::Error err = p.accepted->read(buf, 10, &n);
    EXPECT_EQ(err.num(), 4);
    EXPECT_STREQ(err.message(), "connection closed");
    EXPECT_EQ(n, 4u);
    p.accepted->setThrowMode(true);
    EXPECT_THROW(p.accepted->read(buf, 1, nullptr), krUtil::Error);
}

TEST(TcpSocket, WriteToDeadPeerFailsWithoutSignal)
{
    Pair p;
    ASSERT_TRUE(p.open());
    p.accepted.reset();
    // The first sends may still be taken by the kernel; keep going until the
    // reset arrives. Without MSG_NOSIGNAL this would kill the process.
    std::string chunk(65536, 'z');
    krUtil::Error err;
    for (int i = 0; i < 200 && !err; ++i)
        err = p.client->write(chunk.data(), chunk.size(), nullptr);
    EXPECT_EQ(err.num(), 1);
    // The C stream of the socket must not raise the signal either.
    FILE* f = p.client->getCStream().first;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("abc", 1, 3, f), 3u);
    EXPECT_EQ(std::fflush(f), EOF);
}

TEST(TcpSocket, DataAvailableAnswersAtOnce)
{
    Pair p;
    ASSERT_TRUE(p.open());
    EXPECT_FALSE(p.accepted->dataAvailable());
    ASSERT_FALSE(p.client->write("x", 1, nullptr));
    p.accepted->setTimeout(kWait);
    EXPECT_FALSE(p.accepted->wait());
    EXPECT_TRUE(p.accepted->dataAvailable());
}

TEST(TcpSocket, CloseSidesAndCStream)
{
    Pair p;
    ASSERT_TRUE(p.open());
    auto s1 = p.accepted->getCStream();
    ASSERT_FALSE(s1.second);
    FILE* s2 = nullptr;
    ASSERT_FALSE(p.accepted->getCStream(s2));
    EXPECT_EQ(s1.first, s2);

    EXPECT_FALSE(p.accepted->close(1));
    EXPECT_EQ(p.accepted->getImpl().closedSides, 1);
    EXPECT_GE(p.accepted->getImpl().handle, 0);
    EXPECT_FALSE(p.accepted->close(2));
    EXPECT_EQ(p.accepted->getImpl().closedSides, 3);
    EXPECT_LT(p.accepted->getImpl().handle, 0);
    EXPECT_EQ(p.accepted->getImpl().stream, nullptr);
    EXPECT_FALSE(p.accepted->close(3));
    EXPECT_EQ(p.accepted->setNoDelay(true).num(), 2);
    EXPECT_EQ(p.accepted->getCStream().second.num(), 2);
}

TEST(TcpSocket, Addresses)
{
    Pair p;
    ASSERT_TRUE(p.open());
    auto remote = p.accepted->remoteAddress();
    ASSERT_FALSE(remote.second) << remote.second.message();
    auto local = p.client->localAddress();
    ASSERT_FALSE(local.second);
    EXPECT_EQ(u(const_cast<Address*>(remote.first)->getNumbersAndDots().first), "127.0.0.1");
    EXPECT_EQ(remote.first->getPort(), local.first->getPort());
    EXPECT_EQ(p.client->remoteAddress().first->getPort(), p.server.getPort());
    EXPECT_FALSE(p.client->setNoDelay(true));
}

TEST(TcpSocket, WaitingOnSeveralSockets)
{
    Pair a, b;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    ASSERT_FALSE(b.client->write("q", 1, nullptr));

    kr::vector<krTCP::Socket*> all, readable;
    all.push_back(a.accepted.get());
    all.push_back(b.accepted.get());
    ASSERT_FALSE(krTCP::waitReadable(all, readable, kWait));
    ASSERT_EQ(readable.size(), 1);
    EXPECT_EQ(readable[0], b.accepted.get());

    krTCP::WaitReadable set;
    set.add(*a.accepted);
    set.add(*b.accepted);
    set.add(a.server);
    ASSERT_FALSE(set.wait(kWait));
    EXPECT_FALSE(set.isReadable(*a.accepted));
    EXPECT_TRUE(set.isReadable(*b.accepted));
    EXPECT_FALSE(set.isReadable(a.server));
    krTCP::WaitReadable shared(set);
    EXPECT_TRUE(shared.isReadable(*b.accepted));

    krTCP::ClientSocket extra(Address(tcpText("127.0.0.1"), a.server.getPort()));
    ASSERT_FALSE(extra.connect());
    set.reset();
    set.add(a.server);
    ASSERT_FALSE(set.wait(kWait));
    EXPECT_TRUE(set.isReadable(a.server));
}
