// Process-wide stage timers of the shell tessellation. Until enable() the
// instance handed out does nothing, so timing costs nothing.
#pragma once

#include <cstdint>

#include "facetor_export.h"

namespace krTess {

enum tessTimer : int32_t {
    tessTimerTotal = 0,
    tessTimerBoundary = 1,
    tessTimerSurface = 2,
    tessTimerSplitFaces = 3,
    tessTimerStitchFace = 4,
    tessTimerClassify = 5,
    tessTimerImprint = 6,
    tessTimerTriangulate = 7,
    tessTimerTriStrip = 8,
    tessTimerCount = 9,
};

FACETOR_API const char* getName(tessTimer stage);

class FACETOR_API TesselationMetrics {
public:
    TesselationMetrics() = default;
    TesselationMetrics(const TesselationMetrics&) {}
    TesselationMetrics& operator=(const TesselationMetrics&) { return *this; }
    virtual ~TesselationMetrics();

    virtual void start(tessTimer stage);
    // Prints the interval just timed when the output level reaches `level`.
    virtual void stop(tessTimer stage, int level);
    virtual void imprintPoint();
    // The summed time of every stage that ran, and the imprinted points.
    virtual void report();
    virtual void reset();

    // Set before parallel use: there is no lock and no way back.
    static void enable();
    static TesselationMetrics& getInstance();
};

}  // namespace krTess
