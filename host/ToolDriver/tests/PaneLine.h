// A mouse line of the driver's script from one page point to another in
// n equal steps, each point where the pane shows it.
#pragma once

#include <cstdio>
#include <string>

#include "Base/Linear/Point.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace krHostTest {

inline std::string paneLine(krHost::ToolDriver& d, const krLinear::Point2& from, const krLinear::Point2& to,
                            int n = 6)
{
    std::string line = "mouse";
    for (int i = 0; i <= n; ++i) {
        const krLinear::Point2 c(from[0] + (to[0] - from[0]) * i / n, from[1] + (to[1] - from[1]) * i / n);
        const krLinear::Point2 p = d.sessions()->paneOf(c);
        char at[64];
        std::snprintf(at, sizeof at, " %.3f %.3f", p[0], p[1]);
        line += at;
    }
    return line;
}

} // namespace krHostTest
