// A rotation-matrix file for the lighting tests: exactly representable
// values, different for every index.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline double reflTestRotation(int l, int a, int b, int k)
{
    return double((l * 7 + (a + 20) * 3 + (b + 20) * 5 + k * 11) % 17 - 8) / 8.0;
}

// Writes the file; `dropLast` numbers are left off the end.
inline std::string reflTestWriteRotationFile(const std::string& path, int dropLast)
{
    std::string text;
    char buf[64];
    for (int l = 0; l <= 20; ++l)
        for (int k = 0; k < 100; ++k) {
            std::snprintf(buf, sizeof buf, "%d %d\n", l, k);
            text += buf;
            for (int a = -l; a <= l; ++a)
                for (int b = -l; b <= l; ++b) {
                    std::snprintf(buf, sizeof buf, "%g ", reflTestRotation(l, a, b, k));
                    text += buf;
                }
            text += '\n';
        }
    for (int i = 0; i < dropLast; ++i) {
        const size_t end = text.find_last_not_of(" \n");
        text.resize(text.find_last_of(" \n", end) + 1);
    }
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// A new folder under /tmp, and its removal with everything in it.
inline std::string reflTestMakeDir()
{
    std::string p = "/tmp/krreflXXXXXX";
    return ::mkdtemp(p.data()) ? p : std::string("/tmp");
}

inline void reflTestRemoveDir(const std::string& dir)
{
    std::error_code ec;
    if (dir != "/tmp")
        std::filesystem::remove_all(dir, ec);
}
