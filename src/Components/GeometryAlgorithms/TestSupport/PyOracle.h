// Reference values from the system Python (SciPy, shapely) for the tests:
// whether a module is there, and runs of a script text that print numbers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace meshtest {

inline bool havePythonModules(const char* modules)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return false;
    const std::string cmd = std::string("/usr/bin/python3 -c 'import ") + modules + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline std::string pyList(const std::vector<double>& v)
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

// Runs the script and returns every number it printed (whitespace apart).
inline std::vector<double> runPython(const std::string& script)
{
    std::vector<double> out;
    char dir[] = "/tmp/meshoracleXXXXXX";
    if (!mkdtemp(dir))
        return out;
    const std::string path = std::string(dir) + "/ref.py";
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

}  // namespace meshtest
