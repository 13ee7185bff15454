// Where the caret of a text being typed stands, and which character a click
// on the canvas text falls on. Canvas coordinates, y upwards; the text's
// lines run downwards from its top edge.
#pragma once

#include <QFont>
#include <QString>

#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace epIllustration {

// The text's box and turn: corners 0..3 as the vector text gives them, the
// pivot and the counter-clockwise rotation in degrees.
struct DRAWDECK_API TextFrame {
    krLinear::Point corners[4];
    krLinear::Point pivot{0.0, 0.0, 0.0};
    double rotation = 0.0;
};

// Whole-pixel extents of a string in a font: the widest line and the lines'
// total height.
DRAWDECK_API void measureText(const QString& text, const QFont& font, int& width, int& height);

// The character index, into the whole string, nearest a canvas point; a tie
// goes to the left; points beyond the text clamp to its first or last line
// and to the ends of the line.
DRAWDECK_API unsigned textCursorPosAtPoint(const QString& text, const QFont& font, const TextFrame& frame,
                                           const krLinear::Point2& canvasPoint);

// The lower end of the caret before rotation, for the cursor position of the
// text seeded (upper left) at `seed`, already in the text's unrotated frame.
DRAWDECK_API krLinear::Point caretPosition(const QString& text, const QFont& font, unsigned cursor,
                                           const krLinear::Point& seed);

} // namespace epIllustration
