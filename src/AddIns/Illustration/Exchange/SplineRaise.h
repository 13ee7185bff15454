// A long spline's degree raised a piece at a time: the kernel's raise works
// on a linked chain of knot and point nodes, two copies of the whole curve at
// once, which for a drawing's polyline of a million vertices held hundreds
// of megabytes its pool never gives back. The curve is cut where it is only
// continuous (a knot as many times as its degree), each piece raised by the
// kernel and the pieces laid end to end: the same knots and points, bit for
// bit, as the whole raised at once.
#pragma once

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epIllustration {

// Spans a piece holds at least (a piece ends at the next knot where the
// curve may be cut).
constexpr int kRaisePieceSpans = 4096;

// The spline raised to degree, in pieces of about pieceSpans spans where it
// has knots to cut at; a spline without them, or shorter than two pieces,
// is raised whole. Answers the pieces raised (1 for the whole, 0 when the
// degree is there already).
DRAWDECK_API int raiseDegreeInPieces(krNUX::nuxCompactSpline& s, int degree, int pieceSpans = kRaisePieceSpans);

}  // namespace epIllustration
