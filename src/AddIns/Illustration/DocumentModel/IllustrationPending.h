// Calls of the document model into parts of it that are not in this
// library yet: the page root and the illustration document. Each answers
// false (nothing done) until its part exists.
#pragma once

#include "Base/Linear/LinearFwd.h"

namespace epIllustration {

class Canvas;

// Moves the content of every layer of the canvas's page; false when the
// canvas has no page root to move.
bool pageRootTransform(Canvas& canvas, const krLinear::AffineMatrix2& m);
// Tells the canvas's document and its layers of a new page size; false
// when the canvas belongs to no illustration document.
bool illustrationSizeChanged(Canvas& canvas, int sizeX, int sizeY);

}  // namespace epIllustration
