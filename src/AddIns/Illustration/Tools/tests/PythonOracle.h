// Runs one of the tests' Python oracles (from the tests' data folder) on
// the given input and returns what it prints; empty when it cannot run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tooltest {

inline std::string runPythonOracle(const char* script, const std::string& input)
{
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/" + script;
    char name[] = "/tmp/oracleXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return "";
    FILE* f = ::fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    FILE* out = ::popen(("/usr/bin/python3 '" + path + "' < '" + name + "'").c_str(), "r");
    std::string text;
    char buffer[256];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out)
        ::pclose(out);
    std::remove(name);
    return text;
}

}  // namespace tooltest
