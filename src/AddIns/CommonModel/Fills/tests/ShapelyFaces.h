// Face areas from tests/shapely_faces.py: the scenes written to a
// temporary file, the script run on it through /usr/bin/python3, and one
// area read back per probe.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fillstest {

// One scene as the script reads it: its strokes (each a run of points),
// then its probes.
template <class Strokes, class Probes>
void writeShapelyScene(std::ostream& text, const Strokes& strokes, const Probes& probes)
{
    text.precision(17);
    text << strokes.size() << "\n";
    for (const auto& s : strokes) {
        text << s.size();
        for (const auto& q : s)
            text << " " << q.first << " " << q.second;
        text << "\n";
    }
    text << probes.size() << "\n";
    for (const auto& q : probes)
        text << q.first << " " << q.second << "\n";
}

// The areas for every probe of the scenes written in `scenes`, in order;
// false when the interpreter or shapely is missing. A run that could not
// be made leaves its reason in `error`.
inline bool shapelyAreas(const std::string& scenes, std::vector<double>& areas, std::string& error)
{
    areas.clear();
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    const std::string script = std::string(dir ? dir : ".") + "/shapely_faces.py";
    if (std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") != 0)
        return false;
    char input[] = "/tmp/fillsfacesXXXXXX";
    const int fd = ::mkstemp(input);
    if (fd < 0) {
        error = "no temporary file";
        return true;
    }
    const bool written = ::write(fd, scenes.data(), scenes.size()) == static_cast<ssize_t>(scenes.size());
    ::close(fd);
    if (!written) {
        ::unlink(input);
        error = "could not write the scenes";
        return true;
    }
    FILE* p = popen(("/usr/bin/python3 '" + script + "' < '" + input + "' 2>&1").c_str(), "r");
    std::string out;
    if (p) {
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        if (pclose(p) != 0)
            error = out;
    } else {
        error = "could not start python3";
    }
    ::unlink(input);
    std::istringstream lines(out);
    for (double a; lines >> a;)
        areas.push_back(a);
    return true;
}

}  // namespace fillstest
