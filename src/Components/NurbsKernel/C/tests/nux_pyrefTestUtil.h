// Reference values from the system Python (NumPy/SciPy): a check whether it
// is there, number lists in Python syntax, and runs of a reference script on
// an input file or of a script text. Each run returns every number the
// script printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace nuxtest {

inline bool have_scipy()
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return false;
    return std::system("/usr/bin/python3 -c 'import scipy.interpolate, numpy' >/dev/null 2>&1") ==
           0;
}

// A script kept beside the tests: CTest names the folder; a run by hand
// from the build folder finds it beside this file.
inline std::string ref_script(const char *name)
{
    if (const char *dir = std::getenv("KR_TEST_DATA_DIR"); dir && *dir)
        return std::string(dir) + "/" + name;
    std::string f = __FILE__;
    return f.substr(0, f.find_last_of('/')) + "/" + name;
}

inline std::string list(const std::vector<double> &v)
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

namespace detail {
inline std::vector<double> run_with_file(const std::string &text, const char *file,
                                         const std::string &script)
{
    char dir[] = "/tmp/nuxpyrefXXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string path = std::string(dir) + "/" + file;
    std::vector<double> out;
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        const std::string cmd = "/usr/bin/python3 " + (script.empty() ? path : script + " " + path);
        if (FILE *p = popen(cmd.c_str(), "r")) {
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
} // namespace detail

// Runs the kept script `name` with the given input (JSON) as its argument.
inline std::vector<double> run_ref_script(const char *name, const std::string &input)
{
    return detail::run_with_file(input, "case.json", ref_script(name));
}

// Runs a script given as text.
inline std::vector<double> run_python(const std::string &script)
{
    return detail::run_with_file(script, "ref.py", "");
}

} // namespace nuxtest
