// Network addresses: start-up of the socket layer with the choice of address
// families, system error texts, and krTCP::Address, a host known by name or
// by IPv4 numbers-and-dots text with an optional port.
#pragma once

#include "Base/Utility/Error.h"
#include "Base/Utility/Pair.h"
#include "Base/Utility/String.h"

struct addrinfo;

namespace krOS {

// The system's message text for an error code (errno numbering); for a code
// without text "An unknown WIN32 error occurred: %d", cut to 63 characters.
PLINTHAR_API krString::IString win32ErrorString(unsigned code);
// The same for the calling thread's last error.
PLINTHAR_API krString::IString lastWin32ErrorString();

}  // namespace krOS

namespace krTCP {

enum ProtocolFamily : int {
    FamilyIPv4 = 1,
    FamilyIPv6 = 2,
};

// The usable address families (FamilyIPv4 | FamilyIPv6); starts the socket
// layer on first use. KR_IPV6_ONLY / KR_IPV4_ONLY restrict the choice.
PLINTHAR_API int protocolFamilies();
// Probes the families again and re-reads the environment (tests only).
PLINTHAR_API void resetSocketLayerForTesting();

// Message text of the calling thread's last socket error.
PLINTHAR_API krString::IString lastSocketErrorString();

class PLINTHAR_API Address {
public:
    static const krwchar* const localhost;    // "127.0.0.1"
    static const krwchar* const localhostV6;  // "::1"

    // host or host:port; the port is what atoi reads from the text after a
    // single colon (non-digits give 0, a value beyond int saturates). Throws
    // krUtil::Error(2) for an empty host, and for nothing else: a port
    // outside 0..65535 is kept and refused by getAddrInfo and connect.
    explicit Address(const krString::IString& text);
    // port -1: none assigned.
    Address(const krString::IString& host, int port);
    Address(const Address& other);
    Address& operator=(const Address& other);
    ~Address();

    bool operator==(const Address& other) const;
    bool operator!=(const Address& other) const { return !(*this == other); }

    bool isNumbersAndDotsCached() const { return m_numbersKnown; }
    bool isNameCached() const { return m_nameKnown; }
    bool isLocalLoopback() const { return m_loopback; }
    int getPort() const { return m_port; }
    bool hasAssignedPort() const { return m_port != -1; }
    // No error for -1 (none assigned) and 0..65535; otherwise error 2 with a
    // message naming the port, since the system would take it modulo 2^16.
    krUtil::Error checkPort() const;

    kr::pair<krString::IString, krUtil::Error> getNumbersAndDots();
    kr::pair<krString::IString, krUtil::Error> getName();
    krUtil::Error resolve();

    // The system's address list for connecting or (passive) binding; the
    // caller frees it with freeaddrinfo. Null on failure, and for a port
    // that checkPort refuses.
    addrinfo* getAddrInfo(bool passive) const;
    // The same, with the reason of a failure: checkPort's error, or the
    // lookup's (3: host not found, 1: other) with the resolver's text.
    addrinfo* getAddrInfo(bool passive, krUtil::Error& error) const;

    static krString::IString& localhostName();

private:
    void parseHost(const krString::IString& host, const char* emptyMessage);

    bool m_numbersKnown;
    bool m_nameKnown;
    bool m_loopback;
    krString::IString m_numbers;
    krString::IString m_name;
    int m_port;
};

}  // namespace krTCP

KR_DECLARE_RELOCATABLE(krTCP::Address);
