// Reference values from the system Python with NumPy: a check whether it is
// there, number lists in Python syntax and a run of a script text that
// returns every number the script printed. Shared by the matrix tests and
// the stroke-fitting tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace qlttest {

inline bool have_numpy()
{
    static const int ok = [] {
        if (access("/usr/bin/python3", X_OK) != 0)
            return 0;
        return std::system("/usr/bin/python3 -c 'import numpy, scipy.linalg' >/dev/null 2>&1") == 0 ? 1 : 0;
    }();
    return ok == 1;
}

inline std::string list(const std::vector<double>& v)
{
    std::string s = "[";
    char buf[40];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%.17g", v[i]);
        s += (i ? "," : "");
        s += buf;
    }
    return s + "]";
}

// Runs a script given as text; returns the numbers it printed.
inline std::vector<double> run_python(const std::string& script)
{
    char dir[] = "/tmp/qltrefXXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string path = std::string(dir) + "/ref.py";
    std::vector<double> out;
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
        const std::string cmd = "/usr/bin/python3 " + path;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            double v;
            while (std::fscanf(p, "%lf", &v) == 1)
                out.push_back(v);
            pclose(p);
        }
    }
    std::remove(path.c_str());
    rmdir(dir);
    return out;
}

} // namespace qlttest

#define QLT_REQUIRE_NUMPY()                                                                                  \
    do {                                                                                                     \
        if (!qlttest::have_numpy())                                                                          \
            GTEST_SKIP() << "python3 with numpy/scipy missing";                                              \
    } while (0)
