// Reading back what the writers under test put into files.
#pragma once

#include <cstdio>
#include <string>

// The whole file, or nothing when it cannot be opened.
inline std::string tessReadFile(FILE* f)
{
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

inline std::string tessReadFile(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        out = tessReadFile(f);
        std::fclose(f);
    }
    return out;
}
