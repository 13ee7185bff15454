// Reading back what the writers under test put into files.
#pragma once

#include <cstdio>
#include <functional>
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

// What write puts into a temporary file.
inline std::string tessWritten(const std::function<void(FILE*)>& write)
{
    std::string out;
    if (FILE* f = std::tmpfile()) {
        write(f);
        std::rewind(f);
        out = tessReadFile(f);
        std::fclose(f);
    }
    return out;
}

// How often what stands in text.
inline int tessCount(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
