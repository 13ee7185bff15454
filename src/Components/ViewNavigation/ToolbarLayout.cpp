// Toolbar layout, docking, grip dragging, animations, opacity and drawing.
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/Toolbar.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {

// Differences at or below this count as no movement, so a layout that repeats the same place or
// size starts no animation. It also decides whether the cube's lower edge is off the viewport's
// bottom.
constexpr double kToolbarEps = 1.1920929e-7;

// Clearing first drops whatever change the chain still held, so it contains just the one run from
// `from` to `to`.
void StartLinearChange(ChangingInTimeValueChain& chain, double from, double to, double seconds)
{
    chain.Clear();
    chain.Add(ChangingInTimeValue(from, to, seconds, Linear));
    chain.Start();
    // The chain's clock runs from its first read.
    chain.GetValue();
}

// Box2 takes a center and half sizes. Edges 10 and 30 give center 20 and half size 10; edges
// passed in reverse order would give a negative half size.
Box2 BoxFromEdges(double x0, double x1, double y0, double y1)
{
    return Box2(Vector2((x0 + x1) / 2.0, (y0 + y1) / 2.0), Vector2((x1 - x0) / 2.0, (y1 - y0) / 2.0));
}

// The lower limit is tested first, which settles what happens when the limits cross, as they do
// when the panel is larger than the viewport. With v = 0, lo = 0 and hi = -50 the result is -50.
double ClampBetween(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

bool CubeOnLeft(OrientrixParameters::Location l)
{
    return l == OrientrixParameters::TopLeft || l == OrientrixParameters::BottomLeft;
}

bool CubeAtBottom(OrientrixParameters::Location l)
{
    return l == OrientrixParameters::BottomRight || l == OrientrixParameters::BottomLeft;
}

// The two flags have different lifetimes: the hidden flag is worked out afresh by every layout,
// while an excluded item is skipped by measuring, fitting and placing alike.
bool IsShownItem(const ToolbarItem& item)
{
    return !item.IsExcluded() && !item.IsHidden();
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

void Toolbar::SetPosition(Position p)
{
    if (p == position || int(p) < 0 || int(p) > 7)
        return;
    // Everything except Top and Bottom turns the panel vertical, the four corners included. This
    // overwrites an earlier SetOrientation, so a horizontal corner toolbar needs SetOrientation
    // called after SetPosition.
    orientation = (p == Top || p == Bottom) ? Horizontal : Vertical;
    // Stored before the notification, so a handler of OnPositionChanged already reads the new
    // position and orientation.
    position = p;
    OnPositionChanged();
    PostRefresh();
}

void Toolbar::SetOrientation(Orientation o)
{
    if (o == orientation)
        return;
    orientation = o;
    PostRefresh();
}

void Toolbar::SetViewportSize(int w, int h)
{
    viewportWidth = w;
    viewportHeight = h;
    // Works with the panel size from the last layout and corrects only the edge offset. The
    // refresh has to follow it for the corrected offset to be used.
    ConstrainToViewport();
    Refresh();
}

void Toolbar::SetRibbonSize(int w, int h)
{
    ribbonWidth = w;
    ribbonHeight = h;
    PostRefresh();
}

// A negative limit means no limit. Zero is a real limit and makes the layout hide every button and
// separator.
void Toolbar::SetSizeLimits(int maxW, int maxH)
{
    if (maxW == maxWidth && maxH == maxHeight)
        return;
    maxWidth = maxW;
    maxHeight = maxH;
    PostRefresh();
}

bool Toolbar::IsPointInside(const Vector2& p, const Box2& box)
{
    return box.IsPointInside(p);
}

bool Toolbar::IsPointInside(const Vector2& p, ChangingInTimeBox2& box)
{
    return box.IsPointInside(p);
}

bool Toolbar::IsPointInBounds(int x, int y)
{
    return bounds.IsPointInside(Vector2(x, y));
}

// Takes the animated bounds as a plain box, so a calculation works on one set of numbers instead
// of reading the chains again at each step.
Box2 Toolbar::CurrentBounds()
{
    return Box2(bounds);
}

// Hidden items are still found; only excluded ones are passed over. The result is -1 when there is
// none, so callers must test it before casting it to an unsigned index.
int Toolbar::FirstOfType(ToolbarItem::Type t) const
{
    for (unsigned i = 0; i < items.GetCount(); ++i) {
        const ToolbarItem& item = items.GetAt(i);
        if (item.GetType() == t && !item.IsExcluded())
            return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Layout

int Toolbar::GetAvailableWidth(int) const
{
    const int W = viewportWidth, H = viewportHeight;
    // The half size is truncated before doubling, so a half width of 60.5 counts as 120, not 121.
    const int cw = 2 * int(orientrixBounds.halfSize.x);
    const int ch = 2 * int(orientrixBounds.halfSize.y);
    // Y grows upward here, so center minus half size is the cube's lower edge. A raised cube is
    // one that does not rest on the viewport's bottom.
    const bool raised = orientrixBounds.center.y - orientrixBounds.halfSize.y >= kToolbarEps;
    // A cube taller than the space left under the ribbon takes width from a top and a bottom
    // toolbar alike, wherever it sits.
    const bool tallCube = H - ribbonHeight < ch;
    // With a viewport 1000 wide and a cube 120 wide, a top toolbar gets 880 while the cube is
    // raised.
    if (position == Top && (raised || tallCube))
        return W - cw;
    if (position == Bottom && (!raised || tallCube))
        return W - cw;
    return W;
}

// The argument is the panel's measured width. It decides whether the panel fits beside the cube or
// the ribbon, in which case their height need not be given up.
int Toolbar::GetAvailableHeight(int width) const
{
    const int W = viewportWidth, H = viewportHeight;
    const int cw = 2 * int(orientrixBounds.halfSize.x);
    const int ch = 2 * int(orientrixBounds.halfSize.y);
    const int rw = ribbonWidth, rh = ribbonHeight;
    if (position == Left) {
        int a = H - rh;
        // On the left the ribbon's height is always given up, the cube's only if it is on the same
        // side or leaves too little width. With H = 800, ribbon 100 and cube 120 the result is 700
        // or 580.
        if (CubeOnLeft(orientrixLocation) || W - cw < width)
            a -= ch;
        return a;
    }
    if (position == Right || position == BottomRightCorner) {
        if (CubeOnLeft(orientrixLocation)) {
            int a = H;
            // The ribbon is taken to start at the left edge, so W - rw is the free strip to its
            // right. A panel that fits in that strip can use the full height beside it.
            if (W - rw < width)
                a -= rh;
            if (W - cw < width)
                a -= ch;
            return a;
        }
        if (CubeAtBottom(orientrixLocation))
            return W - rw >= width ? H - ch : H - ch - rh;
        return W - rw >= cw ? H - ch : H - ch - rh;
    }
    return H;
}

// Runs in fixed passes: measure all items, hide what does not fit, place the panel, place the
// items inside it, then report visibility changes. Each pass uses the totals and the item indices
// of the one before. The panel size comes from the items that survive the fit, so it shrinks as
// items are hidden.
void Toolbar::RecalculateLayout()
{
    const unsigned n = items.GetCount();
    const bool horizontal = orientation == Horizontal;
    // Keeps the flags from before this layout, because the measuring loop clears them all and the
    // last loop needs them to find real changes.
    std::vector<bool> wasHidden(n);
    double pw = 0.0, ph = 0.0;
    int top = -1, bottom = -1, grip = -1, more = -1;

    // Measure.
    for (unsigned i = 0; i < n; ++i) {
        ToolbarItem& item = items.GetAt(i);
        wasHidden[i] = item.IsHidden();
        // Everything starts out shown, so items return when the space grows. An item that must
        // stay out of the panel has to be excluded, since a hidden flag set from elsewhere is lost
        // here.
        item.SetHidden(false);
        if (item.IsExcluded())
            continue;
        double w = item.GetWidth(), h = item.GetHeight();
        const ToolbarItem::Type type = item.GetType();
        // The arrow part extends the button along the panel's length, so it adds width in a
        // horizontal panel and height in a vertical one.
        if (type == ToolbarItem::FlyoutButton)
            (horizontal ? w : h) += item.GetFlyoutIconSize();
        // Only the first corner buttons, grip and more-controls item count.
        int* single = type == ToolbarItem::TopCornerButton      ? &top
                      : type == ToolbarItem::BottomCornerButton ? &bottom
                      : type == ToolbarItem::GripHandle         ? &grip
                      : type == ToolbarItem::MoreControls       ? &more
                                                                : nullptr;
        if (single) {
            if (*single >= 0) {
                // Nothing in the layout clears this flag again, so a duplicate stays out of later
                // layouts too.
                item.SetExcluded(true);
                continue;
            }
            *single = int(i);
        }
        if (horizontal) {
            if (type == ToolbarItem::TopCornerButton || type == ToolbarItem::BottomCornerButton) {
                // In a horizontal panel the two corner buttons are stacked in one column, so it
                // needs the larger width and the sum of the heights. Widths of 20 and then 26 add
                // 20 first and 6 for the second.
                const int other = type == ToolbarItem::TopCornerButton ? bottom : top;
                if (other >= 0) {
                    const ToolbarItem& first = items.GetAt(unsigned(other));
                    if (w - first.GetWidth() > 0)
                        pw += w - first.GetWidth();
                    ph = std::max(ph, h + first.GetHeight());
                } else {
                    pw += w;
                    ph = std::max(ph, h);
                }
            } else if (type == ToolbarItem::GripHandle) {
                // The grip lies on its side in a horizontal panel, so its height counts as length
                // and its width as thickness.
                pw += h;
                ph = std::max(ph, w);
            } else if (type == ToolbarItem::MoreControls) {
                // Only the thickness is counted for now. Its length is needed only if the panel
                // overflows, and is added in the fitting step.
                ph = std::max(ph, h);
            } else {
                pw += w;
                ph = std::max(ph, h);
            }
        } else if (type != ToolbarItem::MoreControls) {
            ph += h;
            pw = std::max(pw, w);
        }
    }
    // In a vertical panel the grip and the top corner button share one row, so the grip's height,
    // counted in the loop, is taken out again.
    if (!horizontal && top >= 0 && grip >= 0)
        ph -= items.GetAt(unsigned(grip)).GetHeight();
    if (borderWidth > 0) {
        pw += 2.0 * borderWidth;
        ph += 2.0 * borderWidth;
    }
    if (padding > 0) {
        pw += 2.0 * padding;
        ph += 2.0 * padding;
    }
    // This is a reference, so each subtraction while fitting also shrinks pw or ph, from which the
    // panel is sized later.
    double& length = horizontal ? pw : ph;
    if (grip >= 0 || top >= 0)
        length += sectionGap;
    if (bottom >= 0)
        length += sectionGap;

    // Fit.
    double available = horizontal ? GetAvailableWidth(int(ph)) : GetAvailableHeight(int(pw));
    // A size limit can only lower the space found from the viewport, never raise it.
    const int limit = horizontal ? maxWidth : maxHeight;
    if (limit >= 0 && limit < available)
        available = limit;
    if (length <= available) {
        if (more >= 0) {
            items.GetAt(unsigned(more)).SetHidden(true);
            // Resetting the index as well as hiding the item keeps the placing step from reserving
            // room for it.
            more = -1;
        }
    } else {
        if (more >= 0) {
            const ToolbarItem& m = items.GetAt(unsigned(more));
            // The more-controls item takes up space itself, so it must be added before the loop
            // decides how many others have to go.
            length += horizontal ? m.GetWidth() : m.GetHeight();
        }
        if (bottom >= 0) {
            ToolbarItem& b = items.GetAt(unsigned(bottom));
            b.SetHidden(true);
            // The lower corner button is the first to go. In a horizontal panel it shares the
            // column of the upper one, so no width is given back.
            if (!horizontal)
                length -= b.GetHeight();
            bottom = -1;
        }
        // Hides from the end of the list, which makes the item order a priority order. With length
        // 430, 400 available and buttons of 24, two are hidden: 430, 406, 382.
        for (unsigned k = n; k-- > 0 && length > available;) {
            ToolbarItem& item = items.GetAt(k);
            const ToolbarItem::Type type = item.GetType();
            if (item.IsExcluded() || item.IsHidden())
                continue;
            // Only buttons and separators may be hidden here. The grip, the top corner button and
            // the more-controls item remain, so a very small viewport can still leave the length
            // above the available space.
            if (type != ToolbarItem::Button && type != ToolbarItem::FlyoutButton &&
                type != ToolbarItem::PlainButton && type != ToolbarItem::Separator)
                continue;
            item.SetHidden(true);
            length -= horizontal ? item.GetWidth() : item.GetHeight();
            // The arrow part was measured on top of the button's own size, so it must be given
            // back separately.
            if (type == ToolbarItem::FlyoutButton)
                length -= item.GetFlyoutIconSize();
        }
    }

    // Place the panel.
    const double W = viewportWidth, H = viewportHeight;
    // Edge offsets are signed and start at the middle of an edge with y pointing up; corner
    // offsets count inward from the corner. For Top with H = 800, ph = 40 and ey = -100 the center
    // is at 680, which leaves 100 free above the panel.
    const double ex = edgeOffset.x, ey = edgeOffset.y, kx = cornerOffset.x, ky = cornerOffset.y;
    double cx = 0.0, cy = 0.0;
    switch (position) {
    case Left:
        cx = pw / 2 + ex;
        // Rounding down keeps the center on a whole unit along the edge: H = 801 with no offset
        // gives 400, not 400.5.
        cy = std::floor(H / 2 + ey);
        break;
    case Top:
        cx = std::floor(W / 2 + ex);
        cy = H - ph / 2 + ey;
        break;
    case Right:
        cx = W - pw / 2 + ex;
        cy = std::floor(H / 2 + ey);
        break;
    case Bottom:
        cx = std::floor(W / 2 + ex);
        cy = ph / 2 + ey;
        break;
    case TopLeftCorner:
        cx = pw / 2 + kx;
        cy = H - ph / 2 - ky;
        break;
    case TopRightCorner:
        cx = W - pw / 2 - kx;
        cy = H - ph / 2 - ky;
        break;
    case BottomRightCorner:
        cx = W - pw / 2 - kx;
        cy = ph / 2 + ky;
        break;
    case BottomLeftCorner:
        cx = pw / 2 + kx;
        cy = ph / 2 + ky;
        break;
    }
    // With animation on, these two calls may only start a change and leave the bounds near their
    // old values. The items below are placed from the current bounds, so they travel with the
    // panel instead of jumping ahead.
    SetBoundsCenter(cx, cy);
    SetBoundsExtent(pw / 2, ph / 2);
    region.center = bounds.center;
    // The region is the panel grown by 4 on every side.
    region.halfSize = bounds.halfSize + 4.0;

    // Place the items in the content box.
    const Box2 current = CurrentBounds();
    const double inset = double(borderWidth) + double(padding);
    const Vector2 contentHalf = current.halfSize - Vector2(inset, inset);
    const Vector2 C = current.center, Min = C - contentHalf, Max = C + contentHalf;
    const double p = padding, g = sectionGap;
    // Sizes of absent items are zero, so the placing formulas need no separate cases for them.
    const double topW = top >= 0 ? items.GetAt(unsigned(top)).GetWidth() : 0.0;
    const double topH = top >= 0 ? items.GetAt(unsigned(top)).GetHeight() : 0.0;
    const double gripH = grip >= 0 ? items.GetAt(unsigned(grip)).GetHeight() : 0.0;
    const double moreW = more >= 0 ? items.GetAt(unsigned(more)).GetWidth() : 0.0;
    const double moreH = more >= 0 ? items.GetAt(unsigned(more)).GetHeight() : 0.0;
    // Length still to be filled by ordinary items, used as a cursor that shrinks with each one
    // placed. The grip's height is its length in a horizontal panel too.
    double remaining = horizontal ? pw - gripH : ph - topH - gripH;
    remaining -= 2.0 * borderWidth + 2.0 * padding;
    for (unsigned i = 0; i < n; ++i) {
        ToolbarItem& item = items.GetAt(i);
        if (!IsShownItem(item))
            continue;
        const ToolbarItem::Type type = item.GetType();
        double w = item.GetWidth(), h = item.GetHeight();
        // Corner buttons keep their own size, while the others are stretched across the full
        // thickness of the content box so that highlights fill it.
        if (type != ToolbarItem::TopCornerButton && type != ToolbarItem::BottomCornerButton) {
            if (horizontal) {
                if (type == ToolbarItem::GripHandle)
                    w = h;
                h = 2.0 * contentHalf.y;
            } else {
                w = 2.0 * contentHalf.x;
            }
        }
        const double f = item.GetFlyoutIconSize();
        if (type == ToolbarItem::FlyoutButton)
            (horizontal ? w : h) += f;
        Vector2 c;
        switch (type) {
        // Corner buttons and the grip are shifted by the padding so that they reach into it,
        // towards the border, rather than stop at the content box.
        case ToolbarItem::TopCornerButton:
            c = horizontal ? Vector2(Min.x + w / 2 - p, Max.y - h / 2 + p - 1)
                           : Vector2(Max.x - w / 2 + p - 1, Max.y - h / 2 + p);
            break;
        case ToolbarItem::BottomCornerButton:
            c = Vector2(Max.x - w / 2 + p - 1, Min.y + h / 2 - (p - 1));
            if (more >= 0)
                (horizontal ? c.x : c.y) += horizontal ? -moreW : moreH;
            break;
        case ToolbarItem::GripHandle:
            c = horizontal ? Vector2(Min.x + w / 2 - (p - 1), C.y) : Vector2(C.x, Max.y - h / 2 + p - 1);
            break;
        case ToolbarItem::MoreControls:
            c = horizontal ? Vector2(Max.x - w / 2, C.y) : Vector2(C.x, Min.y + h / 2);
            break;
        default:
            if (horizontal) {
                // Example without a corner button: grip 8, gap 4, two buttons of 24, so the
                // content is 60 long and remaining starts at 52. The first button covers 12 to 36
                // from the content's left edge, remaining drops to 28, and the second covers 36 to
                // 60.
                c = Vector2(Max.x - remaining + w / 2 + g, C.y);
                // The top button's width was not taken off remaining, so without a grip the items
                // are moved past it here.
                if (top >= 0 && grip < 0)
                    c.x += topW;
                remaining -= w;
            } else {
                c = Vector2(C.x, Min.y + remaining - h / 2 - g);
                // Both heights were taken off remaining although the two share a row, so the
                // grip's is put back. Otherwise the items would sit too low by that amount.
                if (top >= 0 && grip >= 0)
                    c.y += gripH;
                remaining -= h;
            }
            break;
        }
        const Box2 b(c, Vector2(w / 2, h / 2));
        item.SetBounds(b);
        // The arrow gets the right end of a horizontal button or the lower end of a vertical one.
        // A total width of 34 with an arrow of 10 leaves 24 for the main part, on which the icon
        // is centered.
        if (type == ToolbarItem::FlyoutButton) {
            if (horizontal) {
                item.SetFlyoutIconBounds(Box2(Vector2(b.Max().x - f / 2, c.y), Vector2(f / 2, b.halfSize.y)));
                const double mainHalf = b.halfSize.x - f / 2;
                item.SetNonFlyoutIconBounds(
                    Box2(Vector2(b.Min().x + mainHalf, c.y), Vector2(mainHalf, b.halfSize.y)));
            } else {
                item.SetFlyoutIconBounds(Box2(Vector2(c.x, b.Min().y + f / 2), Vector2(b.halfSize.x, f / 2)));
                const double mainHalf = b.halfSize.y - f / 2;
                item.SetNonFlyoutIconBounds(
                    Box2(Vector2(c.x, b.Max().y - mainHalf), Vector2(b.halfSize.x, mainHalf)));
            }
            item.GetIcon().SetPosition(item.GetNonFlyoutIconBounds().center);
        } else {
            item.GetIcon().SetPosition(c);
        }
    }

    // Report what the fit hid or showed.
    if (items.GetCount() != n)
        return;
    // The count is read again on each pass because a handler called from the loop may change the
    // list.
    for (unsigned i = 0; i < n && i < items.GetCount(); ++i) {
        const ToolbarItem& item = items.GetAt(i);
        if (item.IsExcluded() || item.IsHidden() == wasHidden[i])
            continue;
        // The handler gets a copy, since a reference into the list could dangle if the handler
        // adds or removes items.
        const ToolbarItem changed = item;
        OnItemVisibilityChanged(changed);
    }
}

// Limits the edge offset so that the panel stays in the viewport and clear of the ribbon and the
// cube. It needs the size from a layout that has already run, and the panel moves only at the next
// layout. For corner positions all limits are zero, which resets the edge offset they do not use.
void Toolbar::ConstrainToViewport()
{
    const double W = viewportWidth, H = viewportHeight;
    const double hw = bounds.halfSize.x.GetValue(), hh = bounds.halfSize.y.GetValue();
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    switch (position) {
    case Left:
        xMax = W - 2 * hw;
        // Along the edge the offset is measured from the middle, so the limits are symmetric: a
        // height of 800 and a panel of 200 allow -300 to 300.
        yMax = H / 2 - hh;
        yMin = -(H / 2 - hh);
        break;
    case Top:
    case Bottom:
        xMax = W / 2 - hw;
        xMin = -(W / 2 - hw);
        // A top toolbar can only move down from its edge, a bottom one only up. The offset
        // therefore runs from a negative limit to 0, or from 0 to a positive one.
        if (position == Top)
            yMin = 2 * hh - H;
        else
            yMax = H - 2 * hh;
        break;
    case Right:
        xMin = 2 * hw - W;
        yMax = H / 2 - hh;
        yMin = -(H / 2 - hh);
        break;
    default:
        break;
    }
    double& ex = edgeOffset.x;
    double& ey = edgeOffset.y;
    // Clamped early because the ribbon test below uses the offset to find the panel's left edge.
    ex = ClampBetween(ex, xMin, xMax);

    const double rw = ribbonWidth, rh = ribbonHeight;
    if (rw > 0 && rh > 0) {
        const bool raised = orientrixBounds.center.y - orientrixBounds.halfSize.y >= kToolbarEps;
        const double blocked = rw + (raised ? 2.0 * int(orientrixBounds.halfSize.x) : 0.0);
        // The panel clears the ribbon only if it is narrower than the free strip and its left edge
        // lies beyond the ribbon. With W = 1000, a ribbon 300 wide and a top panel 200 wide,
        // offset 0 puts that edge at 400 and clears it; offset -150 puts it at 250 and does not.
        const bool narrow = 2 * hw < W - blocked;
        bool clears = false;
        switch (position) {
        case Left:
            clears = narrow && rw < ex;
            break;
        case Right:
            clears = narrow && W - 2 * hw + ex > rw;
            break;
        case Top:
        case Bottom:
            clears = narrow && W / 2 + ex - hw > rw;
            break;
        default:
            clears = true;
            break;
        }
        if (!clears)
            yMax -= rh;
    }
    // Runs after the ribbon test so that both restrictions add up, and before the final clamp,
    // which has to use the narrowed limits.
    AdjustToOrientrix(xMin, xMax, yMin, yMax);
    ex = ClampBetween(ex, xMin, xMax);
    ey = ClampBetween(ey, yMin, yMax);
    // Outside a drag the panel is pulled against its edge and only the offset along the edge is
    // kept. A top toolbar under a ribbon of height 100 ends up with ey = -100.
    if (!dragging) {
        switch (position) {
        case Left:
            ex = xMin;
            break;
        case Top:
            ey = yMax;
            break;
        case Right:
            ex = xMax;
            break;
        case Bottom:
            ey = yMin;
            break;
        default:
            break;
        }
    }
}

void Toolbar::AdjustToOrientrix(double& xMin, double& xMax, double& yMin, double& yMax)
{
    // Relies on the enum order, in which the corner positions come after Bottom. While the left
    // button is down the cube does not restrict the panel.
    if (leftDown || position > Bottom)
        return;
    const Box2 b = CurrentBounds();
    const Box2& cube = orientrixBounds;
    // The boxes are apart once the distance of their centers exceeds the sum of the half sizes on
    // either axis. Because the distance is rounded down, a gap of less than one unit can still
    // count as contact.
    if (std::floor(std::fabs(b.center.x - cube.center.x)) > b.halfSize.x + cube.halfSize.x ||
        std::floor(std::fabs(b.center.y - cube.center.y)) > b.halfSize.y + cube.halfSize.y)
        return;
    const double cubeW = 2.0 * cube.halfSize.x, cubeH = 2.0 * cube.halfSize.y;
    if (position == Left || position == Right) {
        // A cube at the bottom raises the lower limit and one at the top lowers the upper limit.
        // If the range vanishes, the other limit follows, so the cube's side wins and the limits
        // never cross because of it.
        if (CubeAtBottom(orientrixLocation)) {
            yMin += cubeH;
            if (yMax < yMin)
                yMax = yMin;
        } else {
            yMax -= cubeH;
            if (yMin > yMax)
                yMin = yMax;
        }
    } else if (CubeOnLeft(orientrixLocation)) {
        xMin += cubeW;
        if (xMax < xMin)
            xMax = xMin;
    } else {
        xMax -= cubeW;
        if (xMin > xMax)
            xMin = xMax;
    }
}

// Turns a corner position into the edge position with the same center, so the panel does not jump.
// With H = 800, half height 100 and corner offset 10, a top corner gives ey = 290, and 400 + 290
// equals 800 - 100 - 10. The orientation is left alone, and edge positions return false.
bool Toolbar::ConvertToEdgePosition()
{
    const double H = viewportHeight;
    const double hh = bounds.halfSize.y.GetValue();
    const double kx = cornerOffset.x, ky = cornerOffset.y;
    switch (position) {
    case TopLeftCorner:
    case TopRightCorner:
        edgeOffset.y = H / 2 - (hh + ky);
        break;
    case BottomRightCorner:
    case BottomLeftCorner:
        edgeOffset.y = (hh + ky) - H / 2;
        break;
    default:
        return false;
    }
    if (position == TopLeftCorner || position == BottomLeftCorner) {
        position = Left;
        edgeOffset.x = kx;
    } else {
        position = Right;
        edgeOffset.x = -kx;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dragging by the grip

void Toolbar::BeginGripDrag()
{
    // Corner positions ignore edgeOffset, so without this the drag could not move them. It must
    // also come before the start offset is saved.
    ConvertToEdgePosition();
    dragging = true;
    dragStartOffset = edgeOffset;
    // With the flag off, each layout sets the center at once, so the panel follows the pointer
    // without lagging behind.
    wantPositionAnimation = false;
    if (renderer)
        renderer->SetCursorID(CursorID(3));
}

// Docks the panel at the edge nearest to its center. It first lays the panel out at the new place
// without animation to learn its size and limits, then puts the center back and lays it out again
// to start the glide.
void Toolbar::DropGrip()
{
    wantSizeAnimation = false;
    const Box2 b = CurrentBounds();
    const double W = viewportWidth, H = viewportHeight;
    // Whole numbers let the distances come out exactly equal, which the tie rules below depend on.
    const auto nearest = [](double v) { return std::floor(v + 0.5); };
    const double L = nearest(b.center.x);
    double T = H - nearest(b.center.y);
    // Over the ribbon the top distance is measured from the ribbon's lower edge. A center 150
    // below the top counts as 50 with a ribbon 100 high.
    if (b.Min().x <= ribbonWidth)
        T -= ribbonHeight;
    const double R = W - nearest(b.center.x);
    const double B = nearest(b.center.y);
    // A strictly nearest edge wins. Ties are tried in a fixed order, and a tie between a side and
    // Top or between a side and Bottom goes to the horizontal edge only if the panel was already
    // docked there.
    Position p = position;
    if (L < T && L < R && L < B)
        p = Left;
    else if (T < L && T < R && T < B)
        p = Top;
    else if (R < L && R < T && R < B)
        p = Right;
    else if (B < L && B < T && B < R)
        p = Bottom;
    else if (T == L)
        p = position == Top ? Top : Left;
    else if (L == R)
        p = Right;
    else if (L == B)
        p = position == Bottom ? Bottom : Left;
    else if (T == R)
        p = position == Top ? Top : Right;
    else if (T == B)
        p = Top;
    else if (R == B)
        p = position == Bottom ? Bottom : Right;
    position = p;
    if (p == Top || p == Bottom) {
        orientation = Horizontal;
        // Keeps the place along the new edge: a center at 300 in a width of 1000 becomes offset
        // -200. The zero across the edge is then clamped to clear the ribbon and the cube.
        edgeOffset = Vector2(b.center.x - W / 2, 0.0);
    } else if (p == Left || p == Right) {
        orientation = Vertical;
        edgeOffset = Vector2(0.0, b.center.y - H / 2);
    }
    // Must be saved before the layout below moves the center.
    const Vector2 dropped = b.center;
    wantPositionAnimation = false;
    RecalculateLayout();
    ConstrainToViewport();
    dragging = false;
    OnToolbarDragged();
    // From where it was dropped, the panel glides to its docked place.
    bounds.center.x.SetValue(dropped.x);
    bounds.center.y.SetValue(dropped.y);
    // Has to be set after the center is put back, because the next layout then sees the distance
    // to the docked place and animates it.
    wantPositionAnimation = true;
    RecalculateLayout();
    if (renderer)
        renderer->SetCursorID(CursorID(26));
    if (orbwell)
        orbwell->Redraw();
}

// ---------------------------------------------------------------------------
// Bounds animation

void Toolbar::SetBoundsCenter(double x, double y)
{
    ChangingInTimeValueChain& cx = bounds.center.x;
    ChangingInTimeValueChain& cy = bounds.center.y;
    // Animation needs the flag for this change as well as the general one, and a target that
    // really differs. In all other cases the value is set at once.
    if (wantPositionAnimation && wantAnimation &&
        (std::fabs(x - cx.GetValue()) > kToolbarEps || std::fabs(y - cy.GetValue()) > kToolbarEps)) {
        AnimateBoundsCenter(x, y);
        // An axis with no change running is set directly, so a tiny difference below the tolerance
        // does not remain. One that is moving must not be overwritten.
        if (!StillChanging(cx))
            cx.SetValue(x);
        if (!StillChanging(cy))
            cy.SetValue(y);
        return;
    }
    cx.SetValue(x);
    cy.SetValue(y);
}

void Toolbar::SetBoundsExtent(double halfWidth, double halfHeight)
{
    ChangingInTimeValueChain& hx = bounds.halfSize.x;
    ChangingInTimeValueChain& hy = bounds.halfSize.y;
    if (wantSizeAnimation && wantAnimation &&
        (std::fabs(halfWidth - hx.GetValue()) > kToolbarEps ||
         std::fabs(halfHeight - hy.GetValue()) > kToolbarEps)) {
        AnimateBoundsExtent(halfWidth, halfHeight);
        if (!StillChanging(hx))
            hx.SetValue(halfWidth);
        if (!StillChanging(hy))
            hy.SetValue(halfHeight);
        return;
    }
    hx.SetValue(halfWidth);
    hy.SetValue(halfHeight);
}

namespace {

bool AnimatePair(ChangingInTimeValueChain& a, ChangingInTimeValueChain& b, double ta, double tb)
{
    bool started = false;
    for (auto [chain, target] : {std::pair<ChangingInTimeValueChain*, double>{&a, ta}, {&b, tb}}) {
        const double now = chain->GetValue();
        // A chain already in motion is left alone. The layout runs on every frame of the
        // animation, and restarting the chain each time would stretch the 0.2 seconds again and
        // again.
        if (std::fabs(target - now) > kToolbarEps && !chain->IsChangingInTime()) {
            StartLinearChange(*chain, now, target, 0.2);
            started = true;
        }
    }
    return started;
}

} // namespace

bool Toolbar::AnimateBoundsCenter(double x, double y)
{
    return AnimatePair(bounds.center.x, bounds.center.y, x, y);
}

bool Toolbar::AnimateBoundsExtent(double halfWidth, double halfHeight)
{
    return AnimatePair(bounds.halfSize.x, bounds.halfSize.y, halfWidth, halfHeight);
}

// Shared by the position and size animations. It returns true while frames are still needed,
// including one after the end, and `running` remembers that this last frame is due.
bool Toolbar::DrawBoundsAnimation(ChangingInTimeVector2& value, bool& running, bool& want)
{
    // Every frame of the change lays the panel out again, and the frame
    // after its end once more at the final value.
    if (StillChanging(value)) {
        RecalculateLayout();
        ConstrainToViewport();
        running = true;
        return true;
    }
    if (!running)
        return false;
    RecalculateLayout();
    ConstrainToViewport();
    running = false;
    // Later layouts set their values at once until an animation is asked for again.
    want = false;
    return true;
}

bool Toolbar::DrawPositionAnimation()
{
    return DrawBoundsAnimation(bounds.center, positionAnimationRunning, wantPositionAnimation);
}

bool Toolbar::DrawSizeAnimation()
{
    return DrawBoundsAnimation(bounds.halfSize, sizeAnimationRunning, wantSizeAnimation);
}

bool Toolbar::DrawOpacityAnimation()
{
    if (StillChanging(opacity))
        return true;
    // True once more after the fade has ended, so that the final opacity is drawn too.
    if (opacityAnimationRunning) {
        opacityAnimationRunning = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Visibility and opacity

void Toolbar::SetVisible(bool v)
{
    // Freezes a running fade at the level it has reached. A fade-out that interrupts a fade-in at
    // 0.4 then starts from 0.4 instead of jumping.
    if (StillChanging(opacity)) {
        const double now = opacity.GetValue();
        opacity.Clear();
        opacity.SetValue(now);
    }
    if (visible == v)
        return;
    visible = v;
    if (wantAnimation) {
        const double from = v ? 0.0 : opacity.GetValue();
        const double to = v ? GetOpacityFromMousePosition() : 0.0;
        StartLinearChange(opacity, from, to, 0.5);
        // Keeps Draw working after `visible` has become false, so the panel can be seen fading
        // out.
        opacityAnimationRunning = true;
    }
    PostRefresh();
}

double Toolbar::GetOpacityFromMousePosition()
{
    if (pressedOnItem || IsPointInBounds(mouseX, mouseY))
        return activeOpacity;
    const Box2 b = CurrentBounds();
    // The panel's thickness sets the scale. For a panel of 400 by 40 the opacity stays full up to
    // 40 units away and falls off over the next 160.
    const double t = 2.0 * std::min(b.halfSize.x, b.halfSize.y);
    const Vector2 lo = b.Min() - Vector2(t, t), hi = b.Max() + Vector2(t, t);
    const double x = mouseX, y = mouseY;
    double fx = 1.0, fy = 1.0;
    if (x < lo.x)
        fx = Math::EaseClamp(x, lo.x - 4 * t, lo.x);
    else if (x > hi.x)
        fx = 1.0 - Math::EaseClamp(x, hi.x, hi.x + 4 * t);
    if (y < lo.y)
        fy = Math::EaseClamp(y, lo.y - 4 * t, lo.y);
    else if (y > hi.y)
        fy = 1.0 - Math::EaseClamp(y, hi.y, hi.y + 4 * t);
    // The axis on which the pointer is farther out decides. With limits 0.5 and 1.0 and a smaller
    // factor of 0.5 the result is 0.75.
    return inactiveOpacity + std::min(fx, fy) * (double(activeOpacity) - double(inactiveOpacity));
}

// Returns true if the opacity is changing or was changed here. A running fade is left to finish,
// since setting a value would cut it short.
bool Toolbar::UpdateOpacity()
{
    if (StillChanging(opacity))
        return true;
    const bool navigating = orbwell && orbwell->GetApplicationParameters().mouseNavigationActive;
    // A disabled toolbar, or one seen during mouse navigation, stays dim wherever the pointer is.
    const double target = (disabled || navigating) ? double(inactiveOpacity) : GetOpacityFromMousePosition();
    if (target == opacity.GetValue())
        return false;
    opacity.Clear();
    opacity.SetValue(target);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

Renderer::MaterialParams Toolbar::Material(const ColorRGBA& c, int mode, float lineWidth)
{
    Renderer::MaterialParams m;
    m.red = float(c.red);
    m.green = float(c.green);
    m.blue = float(c.blue);
    // Every color passes through here, so quads and lines fade together with the panel. An alpha
    // of 0.8 at opacity 0.5 is drawn as 0.4.
    m.alpha = float(c.alpha * opacity.GetValue());
    m.texture = TextureNone;
    m.mode = mode;
    m.lineWidth = lineWidth;
    return m;
}

// Uses the renderer without a check, so callers must have made sure that it is set.
void Toolbar::FillQuad(double x0, double x1, double y0, double y1, const ColorRGBA& c, int mode)
{
    const Renderer::MaterialParams m = Material(c, mode, 1.0f);
    float v[12];
    BoxFromEdges(x0, x1, y0, y1).ToArray(v, 0.0f);
    renderer->RenderGeometry(4, v, nullptr, &m);
}

void Toolbar::DrawLine(double x1, double y1, double x2, double y2, Renderer::MaterialParams& material) const
{
    // A width of zero draws nothing, which is how a highlight width of 0 turns the highlight lines
    // off.
    if (!renderer || !(material.lineWidth > 0.0f))
        return;
    const float v[6] = {float(x1), float(y1), 0.0f, float(x2), float(y2), 0.0f};
    renderer->RenderGeometry(2, v, nullptr, &material);
}

// The panel has a colored grip band only if the grip and the top corner button are both present,
// shown and enabled.
bool Toolbar::IsBanded() const
{
    const auto usable = [this](ToolbarItem::Type t) {
        const int i = FirstOfType(t);
        if (i < 0)
            return false;
        const ToolbarItem& item = items.GetAt(unsigned(i));
        return !item.IsHidden() && item.IsEnabled();
    };
    return usable(ToolbarItem::GripHandle) && usable(ToolbarItem::TopCornerButton);
}

void Toolbar::DrawBackground()
{
    if (!renderer)
        return;
    const Box2 cur = CurrentBounds();
    // The center is rounded down so that the corner icons and fills do not shift by fractions
    // while the panel moves.
    const double fx = std::floor(cur.center.x), fy = std::floor(cur.center.y);
    const double l = fx - cur.halfSize.x, r = fx + cur.halfSize.x;
    const double b = fy - cur.halfSize.y, t = fy + cur.halfSize.y;
    const bool banded = IsBanded();
    const bool horizontal = orientation == Horizontal;
    const double bw = borderWidth;
    double w3 = 0.0, h3 = 0.0;
    if (banded) {
        // The index is certain to be valid, because IsBanded is true only if such an item was
        // found.
        const ToolbarItem& corner = items.GetAt(unsigned(FirstOfType(ToolbarItem::TopCornerButton)));
        w3 = corner.GetWidth();
        h3 = corner.GetHeight();
    }
    const double o = opacity.GetValue();
    for (int i = 5; i < 13; ++i)
        if (i < 9 || banded)
            decorations[size_t(i)].SetOpacity(o);
    // Icons 5 to 8 are the plain corners. A band replaces the two corners it touches: both left
    // ones in a horizontal panel, both upper ones in a vertical one.
    ResourceIcon2D& tl = decorations[banded ? 9 : 5];
    ResourceIcon2D& tr = decorations[banded && !horizontal ? 10 : 6];
    ResourceIcon2D& bl = decorations[banded && horizontal ? 11 : 7];
    ResourceIcon2D& br = decorations[8];
    tl.SetPosition(Vector2(l + tl.GetWidth() / 2, t - tl.GetHeight() / 2));
    tr.SetPosition(Vector2(r - tr.GetWidth() / 2, t - tr.GetHeight() / 2));
    bl.SetPosition(Vector2(l + bl.GetWidth() / 2, b + bl.GetHeight() / 2));
    br.SetPosition(Vector2(r - br.GetWidth() / 2, b + br.GetHeight() / 2));
    for (ResourceIcon2D* icon : {&tl, &tr, &bl, &br})
        renderer->RenderResourceIcon2D(icon);

    const ColorRGBA& leftOrTop = banded ? gripColor : backgroundColor;
    const int edgeMode = banded ? 0 : 5;
    if (horizontal) {
        // The area is filled in pieces that leave out the squares of the corner icons: the middle
        // first, then the strips between the corners. The band is as wide as the corner button
        // plus 1, the extra unit being the place of the separator line.
        FillQuad(banded ? l + bw + w3 + 1 : l + tl.GetWidth(), banded ? r - tr.GetWidth() : r - tl.GetWidth(),
                 b + bw, t - bw, backgroundColor, 5);
        FillQuad(l + bw, l + tl.GetWidth(), b + bl.GetHeight(), t - tl.GetHeight(), leftOrTop, edgeMode);
        FillQuad(r - tr.GetWidth(), r - bw, b + br.GetHeight(), t - tr.GetHeight(), backgroundColor, 5);
        if (banded)
            FillQuad(l + tl.GetWidth(), l + bw + w3 + 1, b + bw, t - bw, gripColor, 0);
    } else {
        FillQuad(l + bw, r - bw, banded ? b + bl.GetHeight() : b + tl.GetHeight(),
                 banded ? t - (bw + h3 + 1) : t - tl.GetHeight(), backgroundColor, 5);
        FillQuad(l + bl.GetWidth(), r - br.GetWidth(), b + bw, b + br.GetHeight(), backgroundColor, 5);
        FillQuad(l + tl.GetWidth(), r - tr.GetWidth(), t - tl.GetHeight(), t - bw, leftOrTop, edgeMode);
        if (banded)
            FillQuad(l + bw, r - bw, t - (bw + h3 + 1), t - tl.GetHeight(), gripColor, 0);
    }
    // Drawn last so that the lines lie over the fills.
    DrawBorders();
}

void Toolbar::DrawBorders()
{
    if (borderWidth < 1 || !renderer)
        return;
    const Box2 cur = CurrentBounds();
    const double l = cur.Min().x, r = cur.Max().x, b = cur.Min().y, t = cur.Max().y;
    const double bw = borderWidth, hw = highlightWidth;
    const ResourceIcon2D& corner = decorations[IsBanded() ? 9 : 5];
    const double cw = corner.GetWidth(), ch = corner.GetHeight();
    Renderer::MaterialParams border = Material(borderColor, 3, float(bw));
    Renderer::MaterialParams highlight = Material(highlightColor, 3, float(hw));
    if (IsBanded()) {
        const ToolbarItem& top = items.GetAt(unsigned(FirstOfType(ToolbarItem::TopCornerButton)));
        Renderer::MaterialParams separator = Material(separatorColor, 3, 1.0f);
        if (orientation == Horizontal) {
            // The middle of the one-unit column that the band fill leaves beside the corner
            // button.
            const double x = l + bw + top.GetWidth() + 0.5;
            DrawLine(x, b + bw, x, t - bw, separator);
        } else {
            const double y = t - bw - top.GetHeight() - 0.5;
            DrawLine(l + bw, y, r - bw, y, separator);
        }
    }
    // The lines stop at the corner icons instead of running through them.
    const double y0 = b + ch + 0.1, y1 = t - ch + 0.1;
    // Each border side is drawn as two lines, half a unit to either side of its middle.
    for (double x : {l + bw / 2 + 0.5, l + bw / 2 - 0.5, r - bw / 2 + 0.5, r - bw / 2 - 0.5})
        DrawLine(x, y0, x, y1, border);
    DrawLine(l + bw + hw / 2, y0, l + bw + hw / 2, y1, highlight);
    DrawLine(r - bw - hw / 2, y0, r - bw - hw / 2, y1, highlight);
    const double x0 = l + bw / 2 + (cw - 1) + 0.1, x1 = r - bw / 2 - (cw - 1) + 0.1;
    for (double y : {t - bw / 2 + 0.5, t - bw / 2 - 0.5, b + bw / 2 + 0.5, b + bw / 2 - 0.5})
        DrawLine(x0, y, x1, y, border);
    DrawLine(x0, t - bw / 2 - hw, x1, t - bw / 2 - hw, highlight);
    DrawLine(x0, b + bw / 2 + hw, x1, b + bw / 2 + hw, highlight);
}

void Toolbar::DrawItem(const ToolbarItem& item)
{
    if (!renderer)
        return;
    const ToolbarItem::Type type = item.GetType();
    const ToolbarItem::State state = item.GetState();
    const Box2& bb = item.GetBounds();
    const auto fill = [this](const Box2& box, const ColorRGBA& c) {
        const Vector2 lo = box.Min(), hi = box.Max();
        FillQuad(lo.x, hi.x, lo.y, hi.y, c, 0);
    };
    const double o = opacity.GetValue();
    // Highlight fill.
    if (type == ToolbarItem::FlyoutButton) {
        const Box2& arrow = item.GetFlyoutIconBounds();
        const Box2& main = item.GetNonFlyoutIconBounds();
        // The pressed part gets the pressed color and the other part the hover color, which shows
        // which half of the button will act.
        if (state == ToolbarItem::MouseDown) {
            fill(main, mouseDownColor);
            fill(arrow, mouseOverColor);
        } else if (state == ToolbarItem::MouseDownFlyout) {
            fill(main, mouseOverColor);
            fill(arrow, mouseDownColor);
        } else if (state == ToolbarItem::SelectedState || state == ToolbarItem::MouseOver ||
                   state == ToolbarItem::MouseOverFlyout) {
            fill(bb, mouseOverColor);
        }
        ResourceIcon2D& arrowIcon = FlyoutArrowIcon();
        if (arrowIcon.GetTextureResourceID() != TextureNone) {
            // FlyoutArrowIcon returns a reference, so position and opacity are set again before
            // each use.
            arrowIcon.SetPosition(Vector2(arrow.center.x - 0.5, arrow.center.y));
            arrowIcon.SetOpacity(o);
            renderer->RenderResourceIcon2D(&arrowIcon);
        }
    } else if (type != ToolbarItem::GripHandle) {
        if (state == ToolbarItem::MouseDown)
            fill(bb, mouseDownColor);
        else if (state == ToolbarItem::MouseOver)
            fill(bb, mouseOverColor);
        else if (state == ToolbarItem::SelectedState)
            fill(bb, selectedColor);
    }
    // Icon.
    if (item.GetIcon().GetTextureResourceID() != TextureNone) {
        // Drawn from a copy, so the fade and the dimming are not multiplied into the item's own
        // icon frame after frame.
        ResourceIcon2D icon = item.GetIcon();
        double a = icon.GetOpacity() * o;
        // An inactive item is drawn at half strength: icon opacity 1.0 at panel opacity 0.8 gives
        // 0.4.
        if (state == ToolbarItem::Inactive)
            a *= 0.5;
        icon.SetOpacity(a);
        renderer->RenderResourceIcon2D(&icon);
    } else if (type == ToolbarItem::GripHandle || type == ToolbarItem::MoreControls) {
        const bool horizontal = orientation == Horizontal;
        // Without a texture of their own, the grip and the more-controls item use the decoration
        // made for the current orientation.
        ResourceIcon2D& d =
            decorations[type == ToolbarItem::GripHandle ? (horizontal ? 1 : 2) : (horizontal ? 3 : 4)];
        if (d.GetTextureResourceID() != TextureNone) {
            d.SetPosition(bb.center);
            d.SetOpacity(o);
            renderer->RenderResourceIcon2D(&d);
        }
    } else if (type == ToolbarItem::Separator) {
        Renderer::MaterialParams m = Material(separatorColor, 3, 1.0f);
        if (orientation == Horizontal) {
            // The added 0.5 centers the one-unit line within a unit. The ends stay 3 units from
            // the border whatever the padding, because the item's box is already inset by it.
            const double x = std::floor(bb.center.x) + 0.5, half = bb.halfSize.y - (3 - padding);
            DrawLine(x, bb.center.y - half, x, bb.center.y + half, m);
        } else {
            const double y = std::floor(bb.center.y) + 0.5, half = bb.halfSize.x - (3 - padding);
            DrawLine(bb.center.x - half, y, bb.center.x + half, y, m);
        }
    }
    // Outline.
    if (state >= ToolbarItem::MouseOver && type != ToolbarItem::GripHandle) {
        Renderer::MaterialParams m = Material(outlineColor, 3, 1.0f);
        const auto outline = [&](const Box2& box) {
            // Moved in by half a unit so that the one-unit line lies inside the box.
            const Vector2 lo = box.Min() + Vector2(0.5, 0.5), hi = box.Max() - Vector2(0.5, 0.5);
            DrawLine(lo.x, lo.y, hi.x, lo.y, m);
            DrawLine(hi.x, lo.y, hi.x, hi.y, m);
            DrawLine(hi.x, hi.y, lo.x, hi.y, m);
            DrawLine(lo.x, hi.y, lo.x, lo.y, m);
        };
        outline(bb);
        if (type == ToolbarItem::FlyoutButton)
            outline(item.GetFlyoutIconBounds());
    }
}

void Toolbar::Draw()
{
    if (viewportWidth <= 0 || viewportHeight <= 0 || !orbwell || !renderer)
        return;
    // Setters only post a refresh, so several changes between two frames cost one refresh here.
    if (refreshPosted)
        Refresh();
    // A toolbar that has been hidden is still drawn until its fade has ended.
    if (!(visible || opacityAnimationRunning) || items.IsEmpty())
        return;
    if (orbwell->GetApplicationParameters().mouseNavigationActive)
        UpdateOpacity();
    const double W = viewportWidth, H = viewportHeight;
    const Box2 viewport(Vector2(W / 2, H / 2), Vector2(W / 2, H / 2));
    if (renderer->BeginRender(viewport, orbwell->GetCameraParameters(), Renderer::Overlay2D)) {
        DrawBackground();
        // Items are left out only while both position and size are changing; during one of the two
        // they are drawn as usual.
        if (!(StillChanging(bounds.center) && StillChanging(bounds.halfSize)))
            for (unsigned i = 0; i < items.GetCount(); ++i)
                if (IsShownItem(items.GetAt(i))) {
                    const ToolbarItem item = items.GetAt(i);
                    DrawItem(item);
                }
        renderer->EndRender();
    }
    if (dragging)
        renderer->SetCursorID(CursorID(3));
    else if (mouseInRegion && (!leftDown || pressedOnItem))
        renderer->SetCursorID(CursorID(26));
    // The three results are stored before they are combined. Each call advances its own animation,
    // and a direct || would skip the later ones.
    const bool fading = DrawOpacityAnimation();
    const bool moving = DrawPositionAnimation();
    const bool sizing = DrawSizeAnimation();
    if (fading || moving || sizing) {
        orbwell->Redraw();
        // The glide has just ended, so the last pointer position is tested again: the panel may
        // have moved under the pointer or away from it.
        if (moving && !positionAnimationRunning)
            OnMouseMove(mouseX, mouseY);
    }
}

} // namespace Orbwell
