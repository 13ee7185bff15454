// The script's dump of a page's curves: every curve of a layer once, in work
// growing with the layer, not with its square.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "CurveSessions.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;
using krHost::ToolDriver;

int linesStartingWith(const std::string& text, const std::string& start)
{
    int n = 0;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find('\n', at);
        if (next == std::string::npos)
            next = text.size();
        n += text.compare(at, start.size(), start) == 0 ? 1 : 0;
        at = next + 1;
    }
    return n;
}

}  // namespace

// Asked stroke by stroke, each curve's look-up walked all the layer's
// members: a layer of 150 pen curves made 138,000 looks for one dump.
TEST(PageCurvesDump, EachCurveIsListedOnceWithoutALookUpPerCurve)
{
    ToolDriver d;
    DriverPage p;
    p.width = 400;
    p.height = 300;
    std::string why;
    ASSERT_TRUE(ToolDriver::parseLayers("Paper", p.layers, why)) << why;
    ASSERT_TRUE(d.open(p, why)) << why;
    ASSERT_TRUE(d.playLine("command add-layer vector Curves", why)) << why;
    ASSERT_TRUE(d.playLine("tool pen", why)) << why;
    constexpr int kCurves = 150;
    for (int i = 0; i < kCurves; ++i) {
        const int x = 10 + (i % 15) * 25, y = 10 + (i / 15) * 28;
        const std::string line = "mouse " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(x + 18) + " " + std::to_string(y + 20);
        ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
    }
    const uint64_t before = epIllustration::VectorLayer::findLooks();
    const std::string curves = krHost::pageCurves(d.document());
    const uint64_t looks = epIllustration::VectorLayer::findLooks() - before;
    EXPECT_EQ(linesStartingWith(curves, "Curves curves " + std::to_string(kCurves) + " fills 0"), 1) << curves;
    EXPECT_EQ(linesStartingWith(curves, "  degree "), kCurves) << curves;
    EXPECT_EQ(linesStartingWith(curves, "  guide "), 0) << curves;
    EXPECT_EQ(looks, 0u) << "the dump looked a curve's stroke up among the layer's members per curve";
}
