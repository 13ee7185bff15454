/*
 * Works out, in pane pixels, where a text's editor and check mark lie. The text's corners become
 * an upright box, and the window and check mark rectangles are derived from that box. An empty
 * PaneRect stands for "nothing there", and contains() rejects it.
 */
#include "AddIns/Illustration/SelectionManipulators/TextInputGeometry.h"

#include <algorithm>

#include "Base/Linear/Tolerance.h"

namespace epIllustration {

namespace {
constexpr int kWindowMargin = 20;
constexpr double kCheckMarkSize = 30.0;
constexpr double kCheckMarkGap = 2.0;
} // namespace

bool PaneRect::contains(const krLinear::Point2& p) const
{
    const double tol = krLinear::epsilonTol;
    return width > 0 && height > 0 && p[0] >= x - tol && p[0] <= x + width + tol && p[1] >= y - tol &&
           p[1] <= y + height + tol;
}

PaneRect textEditorRegion(const krLinear::Point* corners, const CanvasToPane& toPane)
{
    PaneRect r;
    if (!corners || !toPane)
        return r;
    float minX = float(corners[0][0]), maxX = minX, minY = float(corners[0][1]), maxY = minY;
    // Visits all four corners because a rotated or mirrored text can have its extremes at any of
    // them.
    for (int i : {0, 1, 3, 2}) {
        minX = std::min(minX, float(corners[i][0]));
        maxX = std::max(maxX, float(corners[i][0]));
        minY = std::min(minY, float(corners[i][1]));
        maxY = std::max(maxY, float(corners[i][1]));
    }
    // Canvas y runs upwards and pane y downwards, so the largest canvas y gives the top edge.
    const krLinear::Point2 topLeft = toPane(krLinear::Point(minX, maxY, 0.0));
    const krLinear::Point2 bottomRight = toPane(krLinear::Point(maxX, minY, 0.0));
    r.x = topLeft[0];
    r.y = topLeft[1];
    r.width = static_cast<int>(bottomRight[0] - topLeft[0]);
    r.height = static_cast<int>(bottomRight[1] - topLeft[1]);
    return r;
}

PaneRect inputWindowRect(const PaneRect& region)
{
    PaneRect w;
    const int x = static_cast<int>(region.x), y = static_cast<int>(region.y);
    // With x at 50 the window starts at 30; with x at 20 or less it stays put, though still 20
    // wider.
    w.x = x > kWindowMargin ? x - kWindowMargin : x;
    w.y = y;
    w.width = region.width + kWindowMargin;
    w.height = region.height;
    return w;
}

PaneRect checkMarkRect(const PaneRect& region, int textWidth, bool emptyText, bool visible)
{
    PaneRect c;
    if (emptyText || !visible)
        return c;
    c.x = textWidth + region.x + kCheckMarkGap;
    // A region at y 50 gives 18; at 32 or less the square sticks to the top.
    c.y = region.y > kCheckMarkSize + kCheckMarkGap ? region.y - kCheckMarkSize - kCheckMarkGap : 0.0;
    c.width = c.height = static_cast<int>(kCheckMarkSize);
    return c;
}

} // namespace epIllustration
