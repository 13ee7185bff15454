// psd-tools as the reference reader of the tests: runs tests/psd_peer.py
// and parses what it prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace psdpeer {

// A fixed interpreter, so the PATH of the test run does not decide which Python is used.
inline const char* kPeerPython = "/usr/bin/python3";

// Without the variable this falls back to the current directory, though peerAvailable then reports
// false.
inline std::string peerScript()
{
    const char* d = std::getenv("KR_TEST_DATA_DIR");
    return std::string(d ? d : ".") + "/psd_peer.py";
}

// The shell returns nonzero when either the interpreter or the module cannot be loaded, so both
// cases give false.
inline bool peerAvailable()
{
    const std::string cmd = std::string(kPeerPython) + " -c 'import psd_tools' >/dev/null 2>&1";
    return std::getenv("KR_TEST_DATA_DIR") && std::system(cmd.c_str()) == 0;
}

// Runs a command and returns its standard output; exit status in `status`.
inline std::string peerRun(const std::string& cmd, int& status)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    // Appending by count keeps zero bytes in the output.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // This is the wait status from pclose: zero means a clean exit, but other values are not the
    // plain exit code.
    status = pclose(p);
    return out;
}

inline std::string peerHex(const std::vector<uint8_t>& v)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : v) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    // An empty plane becomes "-", so it still counts as a word when a line is split at spaces.
    return s.empty() ? "-" : s;
}

// Spells a four-byte key from its high byte down, with spaces as underscores to keep it one word:
// 0x64697620 gives "div_".
inline std::string peerKey(uint32_t k)
{
    std::string s;
    for (int i = 3; i >= 0; --i) {
        const char c = char(k >> (8 * i));
        s += c == ' ' ? '_' : c;
    }
    return s;
}

struct PeerDump {
    std::vector<std::string> layers;                         // "layer ..." lines
    std::map<std::pair<int, int>, std::string> channels;     // (layer, channel index) -> hex
    std::map<int, int> sections;                             // layer -> section type
    std::string merged;
    // Stays -1 if no count line was printed.
    int count = -1;
};

// Error output is captured too, so a failing script shows its message in the test report. The path
// stands in single quotes and must not contain one. A nonzero status fails the test, but whatever
// was parsed is still returned.
inline PeerDump peerDump(const std::string& path)
{
    int status = 0;
    const std::string out =
        peerRun(std::string(kPeerPython) + " '" + peerScript() + "' dump '" + path + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    PeerDump d;
    std::istringstream in(out);
    std::string line;
    std::map<int, int> seen;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "count") {
            ls >> d.count;
        } else if (kind == "layer") {
            d.layers.push_back(line);
        } else if (kind == "channel") {
            int layer, id;
            std::string hex;
            ls >> layer >> id >> hex;
            // The key is the channel's position within its layer, counted from 0 in printed order;
            // the id is read only to reach the hex.
            d.channels[{layer, seen[layer]++}] = hex;
        } else if (kind == "section") {
            int layer, type;
            ls >> layer >> type;
            d.sections[layer] = type;
        } else if (kind == "merged") {
            ls >> d.merged;
        }
    }
    return d;
}

}   // namespace psdpeer
