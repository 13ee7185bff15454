// Blocking TCP streams: client sockets, a server listening on IPv6 and IPv4,
// waits for readable sockets, and length-prefixed strings on the wire.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Base/OS/IOStream.h"
#include "Base/OS/NetAddress.h"
#include "Base/Utility/Interval.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"

namespace krTCP {

struct PLINTHAR_API SocketImpl {
    SocketImpl();
    ~SocketImpl();
    SocketImpl(const SocketImpl&) = delete;
    SocketImpl& operator=(const SocketImpl&) = delete;

    int64_t handle;        // -1: none
    Address* local;        // owned, null until asked for
    Address* remote;       // owned
    bool connectedFlag;
    bool throwMode;
    krUtil::Interval timeout;  // zero: no limit
    int closedSides;       // bit 0 receiving, bit 1 sending
    int fd;                // descriptor behind the C stream, -1 when none
    FILE* stream;          // null when none
};

class PLINTHAR_API Socket : public krOS::IOStream {
public:
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Block until all `size` bytes have passed or the connection failed.
    krUtil::Error read(void* buffer, std::size_t size, std::size_t* count) override;
    krUtil::Error write(const void* buffer, std::size_t size, std::size_t* count) override;

    // Length-prefixed strings: 16-bit big-endian byte count, then the bytes.
    krUtil::Error write(const krString::CString& text);
    krUtil::Error write(const krString::IString& text);  // as UTF-8
    krUtil::Error write(const char* text);
    krUtil::Error read(krString::CString& text);
    krUtil::Error read(krString::IString& text);  // from UTF-8

    krUtil::Error wait();
    // Answers at once whether data (or the end of the stream) can be read.
    bool dataAvailable() const;
    krUtil::Error close(int sides);
    krUtil::Error setNoDelay(bool on);

    void setTimeout(const krUtil::Interval& t);
    krUtil::Interval getTimeout() const;
    void setThrowMode(bool on);
    bool getThrowMode() const;
    bool connected() const;
    const SocketImpl& getImpl() const { return *m_impl; }

    kr::pair<const Address*, krUtil::Error> localAddress();
    kr::pair<const Address*, krUtil::Error> remoteAddress();

    kr::pair<FILE*, krUtil::Error> getCStream();
    krUtil::Error getCStream(FILE*& stream);

protected:
    Socket();
    explicit Socket(int64_t handle);
    krUtil::Error result(const krUtil::Error& err) const;

    SocketImpl* m_impl;

    friend class Server;
};

class PLINTHAR_API ClientSocket : public Socket {
public:
    explicit ClientSocket(const Address& address);
    ~ClientSocket() override;
    krUtil::Error connect();
};

class PLINTHAR_API ListeningSocket : public Socket {
public:
    ListeningSocket();
    ~ListeningSocket() override;

private:
    friend class Server;
};

class PLINTHAR_API ServerSocket : public Socket {
public:
    explicit ServerSocket(int64_t handle);
    ~ServerSocket() override;
};

class ServerImpl;

class PLINTHAR_API Server {
public:
    Server();
    Server(int port, int backlog);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    krUtil::Error listen();
    // No connection within the time-out: no socket and no error. The caller
    // owns the socket.
    kr::pair<Socket*, krUtil::Error> accept(const krUtil::Interval& timeout);
    krUtil::Error accept(Socket** socket, const krUtil::Interval& timeout);
    int getPort() const;
    void setLoopbackOnly();
    void shutdown();
    const SocketImpl* getListeningSocketImplIPv4() const;
    const SocketImpl* getListeningSocketImplIPv6() const;
    // Answers at once whether a connection waits to be accepted.
    bool connectionPending();

private:
    krUtil::Error listenOnce();
    ServerImpl* m_impl;
};

class WaitReadableImpl;

class PLINTHAR_API WaitReadable {
public:
    WaitReadable();
    // Shares the set of `other` without owning it; must not outlive it.
    WaitReadable(const WaitReadable& other);
    ~WaitReadable();
    WaitReadable& operator=(const WaitReadable&) = delete;

    void add(const Socket& socket);
    void add(const Server& server);
    void reset();
    krUtil::Error wait(krUtil::Interval timeout);
    bool isReadable(const Socket& socket) const;
    bool isReadable(const Server& server) const;

private:
    WaitReadableImpl* m_impl;
    bool m_owner;
};

PLINTHAR_API krUtil::Error waitReadable(const kr::vector<Socket*>& sockets, kr::vector<Socket*>& readable,
                                        krUtil::Interval timeout);

}  // namespace krTCP
