// A vector stroke as the stroke engine paints it, taken from the document
// on the thread that owns it: its brush, colour, seed, clipping and stamp
// points with their radii and opacities worked out. Painting one reads
// nothing else of the document but the curve's spline, which stands still
// while a paint runs, so strokes far enough apart are painted side by side
// on the expansion's helper threads, each band of the page into an image of
// its own, and handed back as bytes to the thread that owns the page.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;

namespace krNUX {
class nuxCompactSpline;
}

namespace epKernel {
class Entity;
}

namespace epIllustration {

class StrokeEngine;

struct DRAWDECK_API StrokeSnapshot {
    struct Point {
        double x = 0, y = 0, pressure = 0;
        uint32_t look = 0;  // into looks
    };
    // A stamp point's radii and opacities; points in a row mostly share one.
    struct Look {
        double radii[2] = {0, 0}, opacities[2] = {0, 0};
    };
    // The brush the stroke begins with and a copy set point by point: a
    // thread's own while it paints (counts and settings change).
    struct Brushes {
        kr::Reference<BrushParams> brush, points;
    };
    const krNUX::nuxCompactSpline* spline = nullptr;  // the curve's own, only read
    Brushes brushes;
    PaintColor color;
    unsigned seed = 0;
    double maxRadius = 1;
    bool invLum = false;
    bool clip = false;
    ilTile clipRect{0, 0, 0, 0, 0, 1};
    std::vector<Point> stamps;
    std::vector<Look> looks;
    // Where its pixels may land: its control points' box grown by its
    // widest stamp and a margin.
    ilTile reach{0, 0, 0, 0, 0, 1};
    // Its brush reads no image the document holds and nothing of the pixels
    // round a stamp: it may be painted on another thread.
    bool shareable = false;
};

// False for a stroke the engine does not paint (no curve or attribute).
DRAWDECK_API bool takeStrokeSnapshot(epKernel::Entity* stroke, bool invLum, StrokeSnapshot& out);
// Brushes of the same settings of their own, for another thread.
DRAWDECK_API StrokeSnapshot::Brushes copyStrokeBrushes(const StrokeSnapshot& s);
// An engine set up to paint the stroke into target, as the stroke's paint
// does, with these brushes (the snapshot's own when none are given).
DRAWDECK_API kr::Reference<StrokeEngine> strokeSnapshotEngine(const StrokeSnapshot& s,
                                                              kr::TempReference<ilSmartImage> target,
                                                              const StrokeSnapshot::Brushes* brushes = nullptr);
// The stroke painted whole with that engine and the same brushes.
DRAWDECK_API void paintStrokeSnapshot(StrokeEngine* engine, const StrokeSnapshot& s,
                                      const StrokeSnapshot::Brushes* brushes = nullptr);

// The strokes, in order, painted into `into` (a clear image of `fill`) wherever they
// land within `where`, on up to `threads` threads: bands of rows, each
// painted by one thread with every stroke reaching it, whole, into an image
// of its own, so that each pixel comes out as one thread painting them all
// would leave it. False, with nothing painted, when a stroke cannot be
// shared or the bands would save too little.
DRAWDECK_API bool paintStrokesInBands(const std::vector<StrokeSnapshot>& strokes, const ilTile& where, int threads,
                                      ilSmartImage* into, const ilPixel& fill);

// Paints paintStrokesInBands shared out since the program started.
DRAWDECK_API uint64_t strokeBandPaints();

}  // namespace epIllustration
