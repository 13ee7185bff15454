// Pen files come from outside: importing one, as a packet file or as its
// InkML form, must end on every input and never draw from a non-finite
// position.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "AddIns/Illustration/Epos/EposLog.h"
#include "AddIns/Illustration/Exchange/VandrelParser.h"
#include "FuzzSupport.h"

namespace {

// Accepts every stroke and aborts the process as soon as one breaks a rule of the drawing side;
// the abort is what makes the fuzzer report the input.
class CheckingTarget : public epIllustration::PenLayerTarget {
public:
    bool canvasSize(int32_t& w, int32_t& h) override
    {
        w = 800;
        h = 600;
        return true;
    }
    // Any non-null node will do, since addPencilStroke ignores its layer argument; the target's
    // own address needs no allocation.
    epIllustration::LayerNodeRef createVectorLayer() override { return this; }
    bool addPencilStroke(epIllustration::LayerNodeRef, const std::vector<krLinear::Point2>& points,
                         const std::vector<epIllustration::PenStampPoint>& profile) override
    {
        if (points.size() < 2 || profile.size() != points.size())
            std::abort();
        for (const krLinear::Point2& p : points)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
                std::abort();
        // Written as a negated range test so that NaN aborts too: every comparison with NaN is
        // false, whereas "t < 0 || t > 1" would let it pass.
        for (const epIllustration::PenStampPoint& s : profile)
            if (!(s.t >= 0.0f && s.t <= 1.0f && s.pressure >= 0.0f && s.pressure <= 1.0f))
                std::abort();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Epos::setLogLevel(-1);
    Epos::setDebugOutputSink(nullptr);
    const std::string& path = xfuzz::fuzzPath("penimport");
    if (!xfuzz::writeBytes(path, data, size))
        return 0;
    CheckingTarget target;
    // The result is ignored because refusing a malformed file is a valid outcome.
    epIllustration::VandrelParser().import(target, krString::IString(path.c_str(), krString::UTF8Encoding));
    return 0;
}
