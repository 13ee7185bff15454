#include "Base/OS/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace krTCP {

namespace {

constexpr int kMaxWaitHandles = 64;
// Largest piece handed to one send or recv, so that no count is ever cut
// to 32 bits.
constexpr std::size_t kMaxChunk = std::size_t(1) << 30;

krUtil::Error socketError(int num) { return krUtil::Error(num, lastSocketErrorString()); }

int toMillis(const krUtil::Interval& t)
{
    if (t.isZero())
        return -1;
    const int64_t ms = int64_t(t.seconds()) * 1000 + (t.microseconds() + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// poll() that restarts after signals; returns poll's result.
int pollRetry(pollfd* fds, nfds_t n, int timeoutMs)
{
    for (;;) {
        const int r = ::poll(fds, n, timeoutMs);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

bool setLinger(int fd)
{
    linger l;
    l.l_onoff = 1;
    l.l_linger = 2;
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

const short kReadable = POLLIN | POLLHUP | POLLERR;

}  // namespace

SocketImpl::SocketImpl()
    : handle(-1), local(nullptr), remote(nullptr), connectedFlag(false), throwMode(false), closedSides(0), fd(-1),
      stream(nullptr)
{
}

SocketImpl::~SocketImpl()
{
    delete local;
    delete remote;
}

// ---- Socket ----

Socket::Socket() : m_impl(new SocketImpl) { protocolFamilies(); }

Socket::Socket(int64_t handle) : m_impl(new SocketImpl)
{
    protocolFamilies();
    m_impl->handle = handle;
}

Socket::~Socket()
{
    close(3);
    delete m_impl;
}

krUtil::Error Socket::result(const krUtil::Error& err) const
{
    if (err && m_impl->throwMode)
        throw err;
    return err;
}

krUtil::Error Socket::read(void* buffer, std::size_t size, std::size_t* count)
{
    std::size_t done = 0;
    krUtil::Error err;
    if (m_impl->handle < 0 && size > 0) {
        err = krUtil::Error(2, "No socket has been created");
    } else {
        char* p = static_cast<char*>(buffer);
        while (done < size) {
            const std::size_t ask = std::min(size - done, kMaxChunk);
            const ssize_t got = ::recv(static_cast<int>(m_impl->handle), p + done, ask, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                err = socketError(1);
                break;
            }
            if (got == 0) {
                err = krUtil::Error(4, "connection closed");
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    if (count)
        *count = done;
    return result(err);
}

krUtil::Error Socket::write(const void* buffer, std::size_t size, std::size_t* count)
{
    std::size_t done = 0;
    krUtil::Error err;
    if (m_impl->handle < 0 && size > 0) {
        err = krUtil::Error(2, "No socket has been created");
    } else {
        const char* p = static_cast<const char*>(buffer);
        while (done < size) {
            const std::size_t ask = std::min(size - done, kMaxChunk);
            // MSG_NOSIGNAL: a peer that went away is an error, not a SIGPIPE.
            const ssize_t sent = ::send(static_cast<int>(m_impl->handle), p + done, ask, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                err = krUtil::Error(1, "send() failed: %S", lastSocketErrorString().asWChar());
                break;
            }
            done += static_cast<std::size_t>(sent);
        }
    }
    if (count)
        *count = done;
    return result(err);
}

krUtil::Error Socket::write(const char* text)
{
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > 65535)
        return result(krUtil::Error(3, "buffer passed to Socket::write() is too long"));
    unsigned char len[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n & 0xff)};
    krUtil::Error err = write(len, 2, nullptr);
    if (!err && n)
        err = write(text, n, nullptr);
    return err;
}

krUtil::Error Socket::write(const krString::CString& text)
{
    const std::size_t n = text.length();
    if (n > 65535)
        return result(krUtil::Error(3, "buffer passed to Socket::write() is too long"));
    unsigned char len[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n & 0xff)};
    krUtil::Error err = write(len, 2, nullptr);
    if (!err && n)
        err = write(text.asChar(), n, nullptr);
    return err;
}

krUtil::Error Socket::write(const krString::IString& text) { return write(krString::CString(text.asUTF8())); }

krUtil::Error Socket::read(krString::CString& text)
{
    unsigned char len[2];
    krUtil::Error err = read(len, 2, nullptr);
    if (err)
        return err;
    const unsigned n = (unsigned(len[0]) << 8) | len[1];
    krString::CString got;
    if (n) {
        std::string buf(n, '\0');
        err = read(&buf[0], n, nullptr);
        if (err)
            return err;
        got = krString::CString(buf.data(), static_cast<int>(n));
    }
    text = got;
    return err;
}

krUtil::Error Socket::read(krString::IString& text)
{
    krString::CString bytes;
    krUtil::Error err = read(bytes);
    if (!err)
        text = krString::IString(bytes, krString::UTF8Encoding);
    return err;
}

krUtil::Error Socket::wait()
{
    if (m_impl->handle < 0)
        return krUtil::Error(2, "No socket has been created");
    pollfd p{static_cast<int>(m_impl->handle), POLLIN, 0};
    if (pollRetry(&p, 1, toMillis(m_impl->timeout)) < 0)
        return socketError(1);
    return krUtil::Error();
}

bool Socket::dataAvailable() const
{
    if (m_impl->handle < 0)
        return false;
    pollfd p{static_cast<int>(m_impl->handle), POLLIN, 0};
    return pollRetry(&p, 1, 0) > 0 && (p.revents & kReadable);
}

krUtil::Error Socket::close(int sides)
{
    SocketImpl& s = *m_impl;
    if (s.handle < 0)
        return krUtil::Error();
    const int fd = static_cast<int>(s.handle);
    krUtil::Error err;
    if (((sides | s.closedSides) & 3) == 3) {
        if (s.stream)
            std::fflush(s.stream);
        const int how = s.closedSides == 1 ? SHUT_WR : s.closedSides == 2 ? SHUT_RD : SHUT_RDWR;
        // A peer that already left makes shutdown fail with ENOTCONN; the
        // socket is closed all the same.
        if (::shutdown(fd, how) != 0 && errno != ENOTCONN)
            err = socketError(1);
        if (s.stream) {
            if (std::fclose(s.stream) != 0 && !err)
                err = krUtil::Error(1, "fclose() on socket stream failed");
            s.stream = nullptr;
            s.fd = -1;
        } else if (s.fd >= 0) {
            if (::close(s.fd) != 0 && !err)
                err = krUtil::Error(1, "_close() of C file descriptor failed");
            s.fd = -1;
        }
        if (::close(fd) != 0 && !err)
            err = socketError(1);
        s.handle = -1;
        s.closedSides = 3;
    } else if ((sides & 1) && !(s.closedSides & 1)) {
        if (::shutdown(fd, SHUT_RD) != 0 && errno != ENOTCONN)
            err = krUtil::Error(1, "shutdown(socket,0) failed: %S", lastSocketErrorString().asWChar());
        s.closedSides |= 1;
    } else if ((sides & 2) && !(s.closedSides & 2)) {
        if (s.stream)
            std::fflush(s.stream);
        if (::shutdown(fd, SHUT_WR) != 0 && errno != ENOTCONN)
            err = krUtil::Error(1, "shutdown(socket,1) failed: %S", lastSocketErrorString().asWChar());
        s.closedSides |= 2;
    }
    return err;
}

krUtil::Error Socket::setNoDelay(bool on)
{
    if (m_impl->handle < 0)
        return krUtil::Error(2, "No socket has been created");
    const int32_t v = on ? 1 : 0;
    if (::setsockopt(static_cast<int>(m_impl->handle), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0)
        return krUtil::Error(1, "setsockopt() failed: %S", lastSocketErrorString().asWChar());
    return krUtil::Error();
}

void Socket::setTimeout(const krUtil::Interval& t) { m_impl->timeout = t; }
krUtil::Interval Socket::getTimeout() const { return m_impl->timeout; }
void Socket::setThrowMode(bool on) { m_impl->throwMode = on; }
bool Socket::getThrowMode() const { return m_impl->throwMode; }
bool Socket::connected() const { return m_impl->connectedFlag; }

namespace {

// The IPv4 address of a socket end; IPv6 ends do not fit and fail.
krUtil::Error ipv4Address(int fd, bool peer, Address*& out)
{
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    if (r != 0)
        return socketError(1);
    if (ss.ss_family != AF_INET)
        return krUtil::Error(1, krOS::win32ErrorString(EAFNOSUPPORT));
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&ss);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    out = new Address(krString::IString(text, krString::UTF8Encoding), ntohs(in->sin_port));
    return krUtil::Error();
}

}  // namespace

kr::pair<const Address*, krUtil::Error> Socket::localAddress()
{
    using R = kr::pair<const Address*, krUtil::Error>;
    if (m_impl->local)
        return R(m_impl->local, krUtil::Error());
    if (m_impl->handle < 0)
        return R(nullptr, krUtil::Error(2, "No socket has been created"));
    krUtil::Error err = ipv4Address(static_cast<int>(m_impl->handle), false, m_impl->local);
    return R(m_impl->local, err);
}

kr::pair<const Address*, krUtil::Error> Socket::remoteAddress()
{
    using R = kr::pair<const Address*, krUtil::Error>;
    if (m_impl->remote)
        return R(m_impl->remote, krUtil::Error());
    if (!m_impl->connectedFlag || m_impl->handle < 0)
        return R(nullptr, krUtil::Error(4, "Socket not connected"));
    krUtil::Error err = ipv4Address(static_cast<int>(m_impl->handle), true, m_impl->remote);
    return R(m_impl->remote, err);
}

namespace {

#if defined(__GLIBC__)
// The C stream reads and writes through recv and send, so that writing to a
// peer that went away fails instead of raising SIGPIPE.
int cookieFd(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t cookieRead(void* cookie, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t r = ::recv(cookieFd(cookie), buffer, size, 0);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

ssize_t cookieWrite(void* cookie, const char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::send(cookieFd(cookie), buffer + done, size - done, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);  // short: the stream reports an error
}

int cookieClose(void* cookie) { return ::close(cookieFd(cookie)); }

FILE* openStream(int fd)
{
    cookie_io_functions_t io = {cookieRead, cookieWrite, nullptr, cookieClose};
    return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "rb+", io);
}
#else
FILE* openStream(int fd) { return ::fdopen(fd, "rb+"); }
#endif

}  // namespace

kr::pair<FILE*, krUtil::Error> Socket::getCStream()
{
    using R = kr::pair<FILE*, krUtil::Error>;
    if (m_impl->stream)
        return R(m_impl->stream, krUtil::Error());
    if (m_impl->handle < 0)
        return R(nullptr, krUtil::Error(2, "socket is not connected"));
    // A descriptor of its own, so that closing the stream leaves the socket
    // handle to close().
    const int fd = ::fcntl(static_cast<int>(m_impl->handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return R(nullptr, krUtil::Error(1, "_open_osfhandle() failed for  socket: %S",
                                        krOS::lastWin32ErrorString().asWChar()));
    FILE* f = openStream(fd);
    if (!f) {
        ::close(fd);
        return R(nullptr, krUtil::Error(1, "_fdopen() failed for socket file descriptor"));
    }
    m_impl->fd = fd;
    m_impl->stream = f;
    return R(f, krUtil::Error());
}

krUtil::Error Socket::getCStream(FILE*& stream)
{
    auto r = getCStream();
    if (!r.second)
        stream = r.first;
    return r.second;
}

// ---- ClientSocket ----

ClientSocket::ClientSocket(const Address& address) { m_impl->remote = new Address(address); }
ClientSocket::~ClientSocket() = default;

krUtil::Error ClientSocket::connect()
{
    if (m_impl->handle >= 0)
        close(3);
    m_impl->closedSides = 0;
    const int families = protocolFamilies();
    kr::vector<Address> targets;
    if (families & FamilyIPv4)
        targets.push_back(*m_impl->remote);
    if (m_impl->remote->isLocalLoopback() && (families & FamilyIPv6))
        targets.push_back(Address(krString::IString(Address::localhostV6), m_impl->remote->getPort()));
    if (targets.size() == 0)
        return krUtil::Error(2, "connect() failed: No useable protocol families found.");
    // Before any lookup: the system would take the port modulo 2^16.
    if (krUtil::Error bad = m_impl->remote->checkPort())
        return krUtil::Error(2, "connect() failed: %s", bad.message());

    krUtil::Error recorded;
    for (int i = 0; i < targets.size(); ++i) {
        krUtil::Error lookupError;
        addrinfo* list = targets[i].getAddrInfo(false, lookupError);
        if (!list) {
            if (i == targets.size() - 1)
                return krUtil::Error(2, "getaddrinfo failed: %s", lookupError.message());
            continue;
        }
        for (addrinfo* p = list; p; p = p->ai_next) {
            const int fd = ::socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC, p->ai_protocol);
            if (fd < 0)
                continue;
            if (!setLinger(fd)) {
                recorded = krUtil::Error(2, "Could not set LINGER socket option: %S", lastSocketErrorString().asWChar());
                ::close(fd);
                continue;
            }
            int r;
            do {
                r = ::connect(fd, p->ai_addr, p->ai_addrlen);
            } while (r != 0 && errno == EINTR);
            if (r != 0) {
                const int e = errno;
                recorded = krUtil::Error(e == ENETUNREACH || e == ECONNREFUSED ? 4 : 2, "connect() failed: %S",
                                         lastSocketErrorString().asWChar());
                std::printf("Connection failed: %s\n", recorded.message());
                std::fflush(stdout);
                ::close(fd);
                continue;
            }
            m_impl->handle = fd;
            ::freeaddrinfo(list);
            return krUtil::Error();
        }
        ::freeaddrinfo(list);
    }
    if (recorded)
        return recorded;
    return krUtil::Error(2, "connect() failed: %S", lastSocketErrorString().asWChar());
}

// ---- listening and accepted sockets ----

ListeningSocket::ListeningSocket() = default;
ListeningSocket::~ListeningSocket() = default;

ServerSocket::ServerSocket(int64_t handle) : Socket(handle) { m_impl->connectedFlag = true; }
ServerSocket::~ServerSocket() = default;

// ---- Server ----

class ServerImpl : public kr::ImplBase {
public:
    int port = -1;
    int backlog = 1;
    ListeningSocket* v4 = nullptr;
    ListeningSocket* v6 = nullptr;
    kr::vector<int64_t> handles;
    bool loopbackOnly = false;

    void closeAll()
    {
        delete v4;
        delete v6;
        v4 = v6 = nullptr;
        handles.clear();
    }
    ~ServerImpl() override { closeAll(); }
};

Server::Server() : m_impl(new ServerImpl) {}

Server::Server(int port, int backlog) : m_impl(new ServerImpl)
{
    m_impl->port = port;
    m_impl->backlog = backlog;
}

Server::~Server() { delete m_impl; }

namespace {

krUtil::Error bindError()
{
    return krUtil::Error(errno == EADDRINUSE ? 3 : 1, "bind() failed: %S", lastSocketErrorString().asWChar());
}

}  // namespace

krUtil::Error Server::listen()
{
    // Left to the system, the port comes from the IPv6 socket and is then
    // asked of IPv4, where another program may hold it: pick again.
    const bool systemChooses = m_impl->port == -1;
    for (int attempt = 0;; ++attempt) {
        krUtil::Error err = listenOnce();
        if (!systemChooses || err.num() != 3 || attempt == 7)
            return err;
        m_impl->closeAll();
        m_impl->port = -1;
    }
}

krUtil::Error Server::listenOnce()
{
    ServerImpl& s = *m_impl;
    s.closeAll();
    s.v4 = new ListeningSocket;
    s.v6 = new ListeningSocket;
    if (s.port < -1 || s.port > 65535)
        return krUtil::Error(2, "listen() failed: port %d out of range", s.port);

    const int families = protocolFamilies();
    int fd4 = (families & FamilyIPv4) ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    int fd6 = (families & FamilyIPv6) ? ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd4 < 0 && fd6 < 0)
        return krUtil::Error(2, "listen() failed: No useable protocol families found.");
    const bool systemChooses = s.port == -1;
    if (systemChooses)
        s.port = 0;
    bool portFixed = false;
    krUtil::Error err;

    if (fd6 >= 0) {
        // Without this the IPv6 socket would take the IPv4 port too, and the
        // IPv4 bind below would fail.
        const int one = 1;
        ::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a;
        std::memset(&a, 0, sizeof a);
        a.sin6_family = AF_INET6;
        a.sin6_addr = s.loopbackOnly ? in6addr_loopback : in6addr_any;
        a.sin6_port = htons(static_cast<uint16_t>(s.port));
        if (::bind(fd6, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            err = bindError();
            ::close(fd6);
        } else {
            s.v6->m_impl->handle = fd6;
            s.handles.push_back(fd6);
            if (::listen(fd6, s.backlog) != 0) {
                if (fd4 >= 0)
                    ::close(fd4);
                return socketError(1);
            }
            socklen_t len = sizeof a;
            if (::getsockname(fd6, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
                if (fd4 >= 0)
                    ::close(fd4);
                return krUtil::Error(1, "Cannot get listening socket address:%S", lastSocketErrorString().asWChar());
            }
            s.port = ntohs(a.sin6_port);
            portFixed = true;
        }
    }
    if (fd4 >= 0) {
        err = krUtil::Error();
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(s.loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(s.port));
        if (::bind(fd4, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            err = bindError();
            ::close(fd4);
            return err;
        }
        s.v4->m_impl->handle = fd4;
        s.handles.push_back(fd4);
        if (::listen(fd4, s.backlog) != 0)
            return socketError(1);
        if (systemChooses && !portFixed) {
            socklen_t len = sizeof a;
            if (::getsockname(fd4, reinterpret_cast<sockaddr*>(&a), &len) != 0)
                return krUtil::Error(1, "Cannot get listening socket address: %S", lastSocketErrorString().asWChar());
            s.port = ntohs(a.sin_port);
        }
    }
    return err;
}

kr::pair<Socket*, krUtil::Error> Server::accept(const krUtil::Interval& timeout)
{
    using R = kr::pair<Socket*, krUtil::Error>;
    ServerImpl& s = *m_impl;
    if (s.handles.size() == 0) {
        krUtil::Error err = listen();
        if (err)
            return R(nullptr, err);
        if (s.handles.size() == 0)
            return R(nullptr, krUtil::Error(2, "listen() failed: No useable protocol families found."));
    }
    pollfd fds[kMaxWaitHandles];
    const int n = std::min(s.handles.size(), kMaxWaitHandles);
    for (int i = 0; i < n; ++i)
        fds[i] = pollfd{static_cast<int>(s.handles[i]), POLLIN, 0};
    const int r = pollRetry(fds, static_cast<nfds_t>(n), toMillis(timeout));
    if (r < 0)
        return R(nullptr, socketError(1));
    if (r == 0)
        return R(nullptr, krUtil::Error());
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & kReadable))
            continue;
        int c;
        do {
            c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        } while (c < 0 && errno == EINTR);
        if (c < 0)
            return R(nullptr, socketError(1));
        if (!setLinger(c)) {
            krUtil::Error err = socketError(1);
            ::close(c);
            return R(nullptr, err);
        }
        return R(new ServerSocket(c), krUtil::Error());
    }
    return R(nullptr, krUtil::Error());
}

krUtil::Error Server::accept(Socket** socket, const krUtil::Interval& timeout)
{
    auto r = accept(timeout);
    if (socket)
        *socket = r.first;
    else
        delete r.first;
    return r.second;
}

int Server::getPort() const { return m_impl->port; }
void Server::setLoopbackOnly() { m_impl->loopbackOnly = true; }

void Server::shutdown()
{
    ServerImpl& s = *m_impl;
    if (!s.v4)
        return;
    const int64_t h = s.v4->m_impl->handle;
    for (int i = 0; i < s.handles.size(); ++i)
        if (s.handles[i] == h) {
            s.handles.erase(s.handles.begin() + i);
            break;
        }
    delete s.v4;
    s.v4 = nullptr;
}

const SocketImpl* Server::getListeningSocketImplIPv4() const { return m_impl->v4 ? m_impl->v4->m_impl : nullptr; }
const SocketImpl* Server::getListeningSocketImplIPv6() const { return m_impl->v6 ? m_impl->v6->m_impl : nullptr; }

bool Server::connectionPending()
{
    ServerImpl& s = *m_impl;
    pollfd fds[kMaxWaitHandles];
    int n = 0;
    // The IPv4 handle first, then the rest.
    if (s.v4 && s.v4->m_impl->handle >= 0)
        fds[n++] = pollfd{static_cast<int>(s.v4->m_impl->handle), POLLIN, 0};
    if (s.v6 && s.v6->m_impl->handle >= 0 && n < kMaxWaitHandles)
        fds[n++] = pollfd{static_cast<int>(s.v6->m_impl->handle), POLLIN, 0};
    if (n == 0)
        return false;
    return pollRetry(fds, static_cast<nfds_t>(n), 0) > 0;
}

// ---- waits on several sockets ----

class WaitReadableImpl : public kr::ImplBase {
public:
    int fds[kMaxWaitHandles];
    bool ready[kMaxWaitHandles];
    int count = 0;
    int highest = -1;

    void add(int64_t h)
    {
        if (h < 0 || count >= kMaxWaitHandles)
            return;
        for (int i = 0; i < count; ++i)
            if (fds[i] == h)
                return;
        fds[count] = static_cast<int>(h);
        ready[count] = false;
        ++count;
        highest = std::max(highest, static_cast<int>(h));
    }
    bool has(int64_t h) const
    {
        if (h < 0)
            return false;
        for (int i = 0; i < count; ++i)
            if (fds[i] == h)
                return ready[i];
        return false;
    }
};

WaitReadable::WaitReadable() : m_impl(new WaitReadableImpl), m_owner(true) {}
WaitReadable::WaitReadable(const WaitReadable& other) : m_impl(other.m_impl), m_owner(false) {}
WaitReadable::~WaitReadable()
{
    if (m_owner)
        delete m_impl;
}

void WaitReadable::add(const Socket& socket) { m_impl->add(socket.getImpl().handle); }

void WaitReadable::add(const Server& server)
{
    if (const SocketImpl* s = server.getListeningSocketImplIPv4())
        m_impl->add(s->handle);
    if (const SocketImpl* s = server.getListeningSocketImplIPv6())
        m_impl->add(s->handle);
}

void WaitReadable::reset()
{
    m_impl->count = 0;
    m_impl->highest = -1;
}

krUtil::Error WaitReadable::wait(krUtil::Interval timeout)
{
    WaitReadableImpl& w = *m_impl;
    pollfd fds[kMaxWaitHandles];
    // Nothing to wait for: waiting without limit would never end.
    if (w.count == 0 && timeout.isZero())
        return krUtil::Error();
    for (int i = 0; i < w.count; ++i)
        fds[i] = pollfd{w.fds[i], POLLIN, 0};
    const int r = pollRetry(fds, static_cast<nfds_t>(w.count), toMillis(timeout));
    if (r < 0)
        return socketError(1);
    // Only the readable handles stay in the set, as after select().
    int kept = 0;
    for (int i = 0; i < w.count; ++i)
        if (fds[i].revents & kReadable) {
            w.fds[kept] = w.fds[i];
            w.ready[kept] = true;
            ++kept;
        }
    w.count = kept;
    return krUtil::Error();
}

bool WaitReadable::isReadable(const Socket& socket) const { return m_impl->has(socket.getImpl().handle); }

bool WaitReadable::isReadable(const Server& server) const
{
    const SocketImpl* a = server.getListeningSocketImplIPv4();
    const SocketImpl* b = server.getListeningSocketImplIPv6();
    return (a && m_impl->has(a->handle)) || (b && m_impl->has(b->handle));
}

krUtil::Error waitReadable(const kr::vector<Socket*>& sockets, kr::vector<Socket*>& readable,
                           krUtil::Interval timeout)
{
    pollfd fds[kMaxWaitHandles];
    int n = 0;
    for (int i = 0; i < sockets.size() && n < kMaxWaitHandles; ++i) {
        const int64_t h = sockets[i] ? sockets[i]->getImpl().handle : -1;
        if (h < 0)
            continue;
        bool dup = false;
        for (int j = 0; j < n; ++j)
            dup = dup || fds[j].fd == h;
        if (!dup)
            fds[n++] = pollfd{static_cast<int>(h), POLLIN, 0};
    }
    if (n == 0 && timeout.isZero())
        return krUtil::Error();
    const int r = pollRetry(fds, static_cast<nfds_t>(n), toMillis(timeout));
    if (r < 0)
        return krUtil::Error(1, "select() failed");
    for (int i = 0; i < sockets.size(); ++i) {
        const int64_t h = sockets[i] ? sockets[i]->getImpl().handle : -1;
        for (int j = 0; j < n; ++j)
            if (fds[j].fd == h && (fds[j].revents & kReadable)) {
                readable.push_back(sockets[i]);
                break;
            }
    }
    return krUtil::Error();
}

}  // namespace krTCP
