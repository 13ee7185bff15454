// Services the raster engine asks of its host: timers, the machine's memory
// figures for the page cache, the full-opacity switch and curve operations
// for strokes that follow a curve. The host fills the table once at start-up.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

struct nux_curve;
struct nux_spline;

extern "C" {
typedef int (*ImageCoreStartTimerFn)(int interval, void (*callback)(void*), void* data);
typedef void (*ImageCoreStopTimerFn)(int timerId);
typedef void (*ImageCoreSpareFn)();
typedef int (*ImageCoreMemoryFn)();
typedef bool (*ImageCoreBoolFn)();
typedef nux_curve* (*ImageCoreCurveFromSplineFn)(nux_spline*);
typedef int (*ImageCoreCurveIsClosedFn)(nux_curve*);
typedef void (*ImageCoreDeleteCurveFn)(nux_curve**);
typedef double (*ImageCoreCurveLengthFn)(nux_curve*, double tolerance, int* status);
typedef int (*ImageCoreCurveTangentFn)(nux_curve*, double parameter, double tangent[3]);
typedef int (*ImageCoreCurveLengthToPointFn)(nux_curve*, const double point[3], const double* parameter,
                                             double* length);
typedef int (*ImageCoreCurvePointAtLengthFn)(nux_curve*, double length, double tolerance, double point[3],
                                             double* parameter, int* status);
typedef int (*ImageCoreCurveClosestPointFn)(nux_curve*, const double point[3], int useGuess, double* parameter);
}

struct PIXELFORGE_API ImageCoreCallbacks {
    ImageCoreStartTimerFn startTimer = nullptr;                // 0
    ImageCoreStopTimerFn stopTimer = nullptr;                  // 1
    ImageCoreSpareFn spareSlot2 = nullptr;                     // 2
    ImageCoreSpareFn spareSlot3 = nullptr;                     // 3
    ImageCoreMemoryFn totalMemoryKB = nullptr;                 // 4
    ImageCoreMemoryFn availableMemoryKB = nullptr;             // 5
    ImageCoreBoolFn forceFullOpacity = nullptr;                // 6
    ImageCoreCurveFromSplineFn curveFromSpline = nullptr;      // 7
    ImageCoreCurveIsClosedFn curveIsClosed = nullptr;          // 8
    ImageCoreDeleteCurveFn deleteCurve = nullptr;              // 9
    ImageCoreCurveLengthFn curveLength = nullptr;              // 10
    ImageCoreCurveTangentFn curveTangent = nullptr;            // 11
    ImageCoreCurveLengthToPointFn curveLengthToPoint = nullptr;  // 12
    ImageCoreCurvePointAtLengthFn curvePointAtLength = nullptr;  // 13
    ImageCoreCurveClosestPointFn curveClosestPoint = nullptr;    // 14

    ImageCoreCallbacks() = default;
    ImageCoreCallbacks(const ImageCoreCallbacks&) = default;
    ImageCoreCallbacks& operator=(const ImageCoreCallbacks&) = default;
};

// The process-wide table, all slots null until the host fills them.
PIXELFORGE_API ImageCoreCallbacks& ImageCoreCB();

// What the engine uses when the host left a slot empty: the machine's memory
// from /proc/meminfo, capped by the cgroup's limit, in kilobytes; timers that
// never run; full opacity off.
PIXELFORGE_API int64_t ImageCoreDefaultTotalMemoryKB();
PIXELFORGE_API int64_t ImageCoreDefaultAvailableMemoryKB();
// The figures the engine acts on: the host's slot when filled, else the default.
PIXELFORGE_API int64_t ImageCoreTotalMemoryKB();
PIXELFORGE_API int64_t ImageCoreAvailableMemoryKB();
PIXELFORGE_API bool ImageCoreForceFullOpacity();
PIXELFORGE_API int ImageCoreStartTimer(int interval, void (*callback)(void*), void* data);
PIXELFORGE_API void ImageCoreStopTimer(int timerId);
