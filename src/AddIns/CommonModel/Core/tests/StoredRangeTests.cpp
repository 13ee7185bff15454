// Stored numbers that bound what is built (ground-plane lines, block
// sizes; the operator's are with its own tests): a file holding one out of
// range fails to load, one in range (zero sizes, no grid) loads as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

struct RangeCase {
    const char* what;
    std::function<void(epKernel::Group*)> make;
    bool loads;
};

// Saves what the case makes and reports whether the group loads again.
bool savedAndLoaded(const RangeCase& c)
{
    GroundPlane::registerType(cmAddIn());
    DesignBlock::registerType(cmAddIn());
    TempFolder dir;
    const std::string path = dir.path + "/range.ils";
    uint64_t groupId = 0;
    {
        CMDoc d(true);
        c.make(d.group.get());
        groupId = d.group->getId();
        EXPECT_TRUE(saveAs(d, path)) << c.what;
    }
    Opened o = open(path);
    if (o.doc.isNull())
        return false;
    return loadedGraph(o.doc.get(), groupId) != nullptr;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::function<void(epKernel::Group*)> ground(double major, int minor)
{
    return [=](epKernel::Group* g) {
        kr::Reference<GroundPlane> p = GroundPlane::create(g, 0);
        p->setMajorIncrement(major);
        p->setMinorDivisions(minor);
    };
}

std::function<void(epKernel::Group*)> block(double w, double h, double d)
{
    return [=](epKernel::Group* g) { DesignBlock::create(g, 0)->setSize(w, h, d); };
}

}  // namespace

TEST(StoredRanges, ValuesThatBoundWhatIsBuiltAreRefusedWhenRead)
{
    const RangeCase cases[] = {
        {"ground plane in range", ground(2.5, 1), true},
        {"ground plane at the line cap", ground(0.5, GroundPlane::kMaxLines), true},
        {"major increment zero", ground(0.0, 1), false},
        {"major increment negative", ground(-2.5, 1), false},
        {"major increment not a number", ground(kNaN, 1), false},
        {"major increment infinite", ground(kInf, 1), false},
        {"minor divisions past the line cap", ground(2.5, GroundPlane::kMaxLines + 1), false},
        {"block of zero size", block(0, 0, 0), true},
        {"block width negative", block(-1, 1, 1), false},
        {"block height not a number", block(1, kNaN, 1), false},
        {"block depth infinite", block(1, 1, kInf), false},
    };
    for (const RangeCase& c : cases)
        EXPECT_EQ(savedAndLoaded(c), c.loads) << c.what;
}
