#include "Base/OS/NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace krOS {

krString::IString win32ErrorString(unsigned code)
{
    char buf[256];
    buf[0] = 0;
    const char* text = nullptr;
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    text = strerror_r(static_cast<int>(code), buf, sizeof buf);
#else
    if (strerror_r(static_cast<int>(code), buf, sizeof buf) == 0)
        text = buf;
#endif
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0) {
        char unknown[64];
        std::snprintf(unknown, sizeof unknown, "An unknown WIN32 error occurred: %d", static_cast<int>(code));
        return krString::IString(unknown, krString::MultibyteEncoding);
    }
    return krString::IString(text, krString::MultibyteEncoding);
}

krString::IString lastWin32ErrorString() { return win32ErrorString(static_cast<unsigned>(errno)); }

}  // namespace krOS

namespace krTCP {

namespace {

std::mutex g_layerLock;
bool g_started = false;
int g_families = 0;

bool canCreate(int family)
{
    const int s = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ::close(s);
    return true;
}

void startLayer()
{
    g_started = true;
    g_families = 0;
    if (canCreate(AF_INET))
        g_families |= FamilyIPv4;
    if (canCreate(AF_INET6))
        g_families |= FamilyIPv6;
    if ((g_families & FamilyIPv6) && std::getenv("KR_IPV6_ONLY"))
        g_families = FamilyIPv6;
    else if ((g_families & FamilyIPv4) && std::getenv("KR_IPV4_ONLY"))
        g_families = FamilyIPv4;
}

void ensureStarted()
{
    std::lock_guard<std::mutex> lock(g_layerLock);
    if (!g_started)
        startLayer();
}

std::string utf8(const krString::IString& s) { return s.asUTF8(); }

// atoi: blanks, a sign and the digits that follow, 0 without digits, junk
// after them ignored. atoi leaves overflow undefined (glibc wraps the long on
// 64-bit hosts, so "4294967376" would read as port 80); here it saturates,
// the same on every word size, and the port check refuses it.
int portFromText(const std::string& text)
{
    const int saved = errno;  // strtoll's ERANGE is no socket error
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    errno = saved;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Looks the other form of an IPv4 host up: the numeric form of a name, or
// the name of a numeric host.
krUtil::Error lookup(const krString::IString& input, bool fromName, krString::IString& out)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (!fromName)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const std::string host = utf8(input);
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        const int num = (rc == EAI_NONAME
#ifdef EAI_NODATA
                         || rc == EAI_NODATA
#endif
                         )
                            ? 3
                            : 1;
        return krUtil::Error(num, krString::IString(::gai_strerror(rc), krString::MultibyteEncoding));
    }
    bool found = false, skipped = false;
    int lastFailure = 0;
    for (addrinfo* p = list; p && !found; p = p->ai_next) {
        char buf[1025];
        const int r = ::getnameinfo(p->ai_addr, p->ai_addrlen, buf, sizeof buf, nullptr, 0,
                                    fromName ? NI_NUMERICHOST : 0);
        if (r == 0) {
            out = krString::IString(buf, krString::MultibyteEncoding);
            found = true;
        } else if (r == EAI_NONAME) {
            skipped = true;
        } else {
            lastFailure = r;
        }
    }
    ::freeaddrinfo(list);
    if (found)
        return krUtil::Error();
    if (skipped)
        return krUtil::Error(3, krString::IString(::gai_strerror(EAI_NONAME), krString::MultibyteEncoding));
    return krUtil::Error(1, krString::IString(::gai_strerror(lastFailure ? lastFailure : EAI_FAIL),
                                              krString::MultibyteEncoding));
}

}  // namespace

int protocolFamilies()
{
    ensureStarted();
    return g_families;
}

void resetSocketLayerForTesting()
{
    std::lock_guard<std::mutex> lock(g_layerLock);
    startLayer();
}

krString::IString lastSocketErrorString() { return krOS::lastWin32ErrorString(); }

const krwchar* const Address::localhost = u"127.0.0.1";
const krwchar* const Address::localhostV6 = u"::1";

Address::Address(const krString::IString& text)
    : m_numbersKnown(false), m_nameKnown(false), m_loopback(false), m_port(-1)
{
    krString::IString host = text;
    const unsigned colon = text.find(u':');
    if (colon != krString::String::npos && text.find(u':', colon + 1) == krString::String::npos) {
        host = text.substr(0, colon);
        m_port = portFromText(text.substr(colon + 1).asUTF8());
    }
    parseHost(host, "krTCP::Address: empty address or incorectly formed address");
}

Address::Address(const krString::IString& host, int port)
    : m_numbersKnown(false), m_nameKnown(false), m_loopback(false), m_port(port)
{
    parseHost(host, "krTCP::Address: empty address specified");
}

Address::Address(const Address& other) = default;
Address& Address::operator=(const Address& other) = default;
Address::~Address() = default;

void Address::parseHost(const krString::IString& host, const char* emptyMessage)
{
    m_loopback = false;
    ensureStarted();
    if (host.isEmpty())
        throw krUtil::Error(2, emptyMessage);
    if (::inet_addr(host.asUTF8()) == INADDR_NONE) {
        m_nameKnown = true;
        m_numbersKnown = false;
        m_name = host;
    } else {
        m_numbersKnown = true;
        m_nameKnown = false;
        m_numbers = host;
        m_loopback = host == krString::IString(localhost);
    }
}

bool Address::operator==(const Address& other) const
{
    if (m_port != other.m_port)
        return false;
    if (m_numbersKnown && other.m_numbersKnown)
        return m_numbers == other.m_numbers;
    return m_name == other.m_name;
}

kr::pair<krString::IString, krUtil::Error> Address::getNumbersAndDots()
{
    krUtil::Error err;
    if (!m_numbersKnown) {
        krString::IString found;
        err = lookup(m_name, true, found);
        if (!err) {
            m_numbers = found;
            m_numbersKnown = true;
        }
    }
    return kr::pair<krString::IString, krUtil::Error>(m_numbersKnown ? m_numbers : krString::IString(), err);
}

kr::pair<krString::IString, krUtil::Error> Address::getName()
{
    krUtil::Error err;
    if (!m_nameKnown) {
        krString::IString found;
        err = lookup(m_numbers, false, found);
        if (!err) {
            m_name = found;
            m_nameKnown = true;
        }
    }
    return kr::pair<krString::IString, krUtil::Error>(m_nameKnown ? m_name : krString::IString(), err);
}

krUtil::Error Address::resolve()
{
    krString::IString found;
    if (m_numbersKnown) {
        krUtil::Error err = lookup(m_numbers, false, found);
        if (!err)
            m_name = found;
        return err;
    }
    krUtil::Error err = lookup(m_name, true, found);
    if (!err)
        m_numbers = found;
    return err;
}

krUtil::Error Address::checkPort() const
{
    if (m_port >= -1 && m_port <= 65535)
        return krUtil::Error();
    return krUtil::Error(2, "krTCP::Address: port %d is outside 0..65535", m_port);
}

addrinfo* Address::getAddrInfo(bool passive) const
{
    krUtil::Error ignored;
    return getAddrInfo(passive, ignored);
}

addrinfo* Address::getAddrInfo(bool passive, krUtil::Error& error) const
{
    error = checkPort();
    if (error)
        return nullptr;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (passive)
        hints.ai_flags = AI_PASSIVE;
    std::string host;
    if (m_numbersKnown)
        host = utf8(m_numbers);
    else if (m_nameKnown)
        host = utf8(m_name);
    char service[16];
    std::snprintf(service, sizeof service, "%d", m_port == -1 ? 0 : m_port);
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service, &hints, &list);
    if (rc != 0) {
        const bool notFound = rc == EAI_NONAME
#ifdef EAI_NODATA
                              || rc == EAI_NODATA
#endif
            ;
        error = krUtil::Error(notFound ? 3 : 1, krString::IString(::gai_strerror(rc), krString::MultibyteEncoding));
        return nullptr;
    }
    return list;
}

krString::IString& Address::localhostName()
{
    static krString::IString name = [] {
        char buf[256];
        if (::gethostname(buf, sizeof buf) != 0)
            return krString::IString();
        buf[sizeof buf - 1] = 0;
        return krString::IString(buf, krString::MultibyteEncoding);
    }();
    return name;
}

}  // namespace krTCP
