// Runs exchange_oracle.py (ezdxf's geometry) on text input and reads back
// the numbers it prints.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Linear/Point.h"
#include "ExchangeTestSupport.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace xtest {

inline bool haveEzdxf()
{
    static const bool have = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
    return have;
}

// The oracle's output as numbers; empty when it failed (its messages go to
// the test's log).
inline std::vector<double> oracleNumbers(const std::string& command, const std::string& input)
{
    TempDir dir;
    {
        std::ofstream in(dir.file("in.txt"));
        in << input;
    }
    int status = 0;
    std::string log = run("/usr/bin/python3 '" + dataFile("exchange_oracle.py") + "' " + command + " '" +
                              dir.file("in.txt") + "' '" + dir.file("out.txt") + "' 2>&1",
                          status);
    std::vector<double> out;
    if (status != 0) {
        std::fprintf(stderr, "oracle %s failed: %s\n", command.c_str(), log.c_str());
        return out;
    }
    std::istringstream is(fileBytes(dir.file("out.txt")));
    double v;
    while (is >> v)
        out.push_back(v);
    return out;
}

// The spline's point at u.
inline krLinear::Point splinePoint(const krNUX::nuxCompactSpline& s, double u)
{
    double p[4] = {0, 0, 0, 0};
    s.eval(u, p);
    return krLinear::Point(p[0], p[1], p[2]);
}

}  // namespace xtest
