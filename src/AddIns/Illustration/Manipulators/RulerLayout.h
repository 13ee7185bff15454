// Where the transform ruler puts its marks and labels at a view scale: the
// mark spacing in canvas units, the period of long marks, the label step,
// and the marks on each side of the pivot, kept to a few hundred however
// far the view is zoomed out.
#pragma once

#include "drawdeck_export.h"

namespace epIllustration {

struct DRAWDECK_API RulerLayout {
    // Marks on each side of the pivot; with the coarse spacings of far
    // zoom-outs the cap only drops marks well outside the view.
    static constexpr int kMaxMarks = 400;

    int spacing = 1;      // canvas units between marks
    int majorPeriod = 5;  // every majorPeriod-th mark is long
    int labelStep = 10;   // canvas units between labels
    // The marks run over k = 1 .. marksBefore below the pivot and
    // k = 1 .. marksAfter above it.
    int marksBefore = 0;
    int marksAfter = 0;

    // scale: screen pixels per canvas unit; nearEnd (negative) and farEnd
    // (positive): the ruler's extent in canvas units from the pivot.
    static RulerLayout at(double scale, double nearEnd, double farEnd);
    // The spacing of the band the scale lies in: 1000 below 0.025 (10000
    // below 0.0025) up to 1 above 6.
    static int bandSpacing(double scale);
    // The strip's distance from the view's centre (pixels) so that it lies
    // `offset` pixels inside the view's edge, for a strip at angle `phi`
    // and distance f in a w x h view; f as it is where the line cuts a
    // corner of the view.
    static double edgeFit(double phi, double f, double w, double h, double offset, bool& cornerCut);
};

}  // namespace epIllustration
