/*
 * Keeps utility windows docked to one another and inside the frame of their document window.
 * Window signals report a new frame, a hide, a raise or a drop; a new frame passes through
 * setItemFrame to moveRule or resizeRule, and both end in applyFrame, which stores the result and
 * sends it to the window. Dock links lead from an anchor to its dependents, so that moving an item
 * carries its dependents along. A move cuts the item's links to its own anchors, and doDock makes
 * links again from the adjacency of the frames. An item's m_bounds must be current before its
 * frame changes, because applyFrame computes from it.
 */
#include "Widgets/LayoutManager.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/Window.h"
#include "Widgets/QtWindows.h"

namespace krUI {

namespace {

// Distance left between docked windows and between a window and the edge of its bounds.
const double kGap = 6.0;
// Edges closer than this are pulled together. It is larger than kGap, so a window resting at the
// gap is still within reach of the edge and stays there.
const double kSnap = 10.0;

double tol()
{
    return krLinear::epsilonTol;
}

bool same(double a, double b)
{
    return std::fabs(a - b) <= tol();
}

Rectangle moved(const Rectangle& r, double dx, double dy)
{
    return Rectangle(krLinear::Point2(r.x() + dx, r.y() + dy), r.getSize());
}

Rectangle at(const Rectangle& r, double x, double y)
{
    return Rectangle(krLinear::Point2(x, y), r.getSize());
}

// An empty operand is ignored, so a union can be accumulated starting from an empty rectangle
// without dragging in its origin.
Rectangle unite(const Rectangle& a, const Rectangle& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    double l = std::min(a.left(), b.left()), t = std::min(a.top(), b.top());
    double r = std::max(a.right(), b.right()), bo = std::max(a.bottom(), b.bottom());
    return Rectangle(krLinear::Point2(l, t), krLinear::Tuple2(r - l, bo - t));
}

// Clamps r inside b with margin m (top and left edges win); whether it moved.
bool clampInto(Rectangle& r, const Rectangle& b, double m)
{
    double x = r.x(), y = r.y();
    // The second test of each axis looks at the corrected coordinate, not at r. With b from 0 to
    // 100, m = 6 and r 120 high at 10, the bottom test gives 100 - 120 - 6 = -26 and the top test
    // then turns that into 6.
    if (r.bottom() > b.bottom() - m)
        y = b.bottom() - r.height() - m;
    if (y < b.top() + m)
        y = b.top() + m;
    if (r.right() > b.right() - m)
        x = b.right() - r.width() - m;
    if (x < b.left() + m)
        x = b.left() + m;
    bool changed = x != r.x() || y != r.y();
    r = at(r, x, y);
    return changed;
}

// Works from both sides of an edge, as the distance is absolute: with b.left() at 0, a left edge
// at 9 or at -4 moves to 6, while one at exactly 10 stays. Left and top are tested last and so
// override right and bottom.
void snapToEdges(Rectangle& r, const Rectangle& b)
{
    double x = r.x(), y = r.y();
    if (std::fabs(r.right() - b.right()) < kSnap)
        x = b.right() - r.width() - kGap;
    if (std::fabs(r.left() - b.left()) < kSnap)
        x = b.left() + kGap;
    if (std::fabs(r.bottom() - b.bottom()) < kSnap)
        y = b.bottom() - r.height() - kGap;
    if (std::fabs(r.top() - b.top()) < kSnap)
        y = b.top() + kGap;
    r = at(r, x, y);
}

// The two vertical spans must share more than kGap. With t from 0 to 100, an m starting at 90
// overlaps, while one starting at 95 shares only 5 and does not.
bool verticalOverlap(const Rectangle& m, const Rectangle& t)
{
    return m.bottom() - t.top() > kGap && m.top() - t.bottom() < -kGap;
}

bool horizontalOverlap(const Rectangle& m, const Rectangle& t)
{
    return m.right() - t.left() > kGap && m.left() - t.right() < -kGap;
}

// Whether m lies on side s of t at gap g.
bool liesOnSide(const Rectangle& m, const Rectangle& t, int s, double g)
{
    // s must be a single side bit; a combination of bits falls through to false. g is compared as
    // an exact distance within tol(), not as an upper limit.
    switch (s) {
    case LayoutItem::Right:
        return same(std::fabs(m.left() - t.right()), g) && verticalOverlap(m, t);
    case LayoutItem::Left:
        return same(std::fabs(m.right() - t.left()), g) && verticalOverlap(m, t);
    case LayoutItem::Below:
        return same(std::fabs(m.top() - t.bottom()), g) && horizontalOverlap(m, t);
    case LayoutItem::Above:
        return same(std::fabs(m.bottom() - t.top()), g) && horizontalOverlap(m, t);
    default:
        return false;
    }
}

// Touching edges count as intersecting.
bool rangesIntersect(const Rectangle& a, const Rectangle& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The order matters where several sides match: the later side overwrites what an earlier one
// computed in dockSide and pairSnap.
const int kSides[] = {LayoutItem::Right, LayoutItem::Below, LayoutItem::Left, LayoutItem::Above};

}  // namespace

LayoutItem::LayoutItem(LayoutManager* manager, const Name* name)
    : m_manager(manager),
      m_name(name),
      m_options(0xC0),
      m_offsets{0.0, 0.0, 0.0, 0.0},
      m_dockMask(0),
      m_visible(true),
      m_visit(0),
      m_nestedResize(false),
      m_forcedRefit(false)
{
}

LayoutItem::~LayoutItem() = default;

// A null window is accepted; findUtilityWindow then finds nothing and the manager works on its
// table of frames alone.
LayoutManager::LayoutManager(DocumentWindow* window) : m_window(window)
{
    if (window)
        window->frameSignal.connect(this, &LayoutManager::documentWindowMoved, signalClient);
}

LayoutManager::~LayoutManager()
{
    if (m_window)
        m_window->frameSignal.disconnectInstance(static_cast<void*>(this));
    // The windows are looked up by name again, since items hold no window pointer. A window that
    // is no longer found is skipped.
    for (auto& item : m_items)
        if (UtilityWindow* w = findUtilityWindow(item->getName()->asString())) {
            w->frameSignal.disconnectInstance(static_cast<void*>(this));
            w->hiddenSignal.disconnectInstance(static_cast<void*>(this));
            w->raisedSignal.disconnectInstance(static_cast<void*>(this));
            w->droppedSignal.disconnectInstance(static_cast<void*>(this));
        }
}

// ---- table ------------------------------------------------------------------

LayoutItem* LayoutManager::findItem(const krString::CString& name) const
{
    for (const auto& item : m_items)
        if (item->getName()->asString().compare(name) == 0)
            return item.get();
    return nullptr;
}

const LayoutItem* LayoutManager::getLayoutItem(const krString::CString& name) const
{
    return findItem(name);
}

UtilityWindow* LayoutManager::findUtilityWindow(const krString::CString& name) const
{
    return m_window ? m_window->findWindow(name) : nullptr;
}

bool LayoutManager::contains(const Name* name) const
{
    return name && findItem(name->asString());
}

// A null name throws, while an unknown one returns false and leaves frame untouched.
bool LayoutManager::getFrame(const Name* name, Rectangle& frame) const
{
    if (!name)
        throw NullError();
    LayoutItem* item = findItem(name->asString());
    if (!item)
        return false;
    frame = item->m_frame;
    return true;
}

bool LayoutManager::getLayoutOptions(const Name* name, int& options) const
{
    if (!name)
        throw NullError();
    // Cleared before the lookup, so the caller reads 0 for an unknown name.
    options = 0;
    LayoutItem* item = findItem(name->asString());
    if (!item)
        return false;
    options = item->m_options;
    return true;
}

const Name* LayoutManager::getLayout(const krLinear::Point2& point) const
{
    krLinear::Point2 p(point[0] - m_parentFrame.x(), point[1] - m_parentFrame.y());
    // Items are tested in the order they were added, so the earliest of several overlapping ones
    // is returned. Hidden items are passed over.
    for (const auto& item : m_items)
        if (item->m_visible && item->m_frame.contains(p))
            return item->getName();
    return nullptr;
}

void LayoutManager::addLayout(const Name* name, const krLinear::Tuple2& size, int options, bool visible)
{
    addLayoutWithOffset(name, size, options, krLinear::Tuple4(0.0, 0.0, 0.0, 0.0), visible);
}

void LayoutManager::addLayoutWithOffset(const Name* name, const krLinear::Tuple2& size, int options,
                                        const krLinear::Tuple4& offsets, bool visible)
{
    if (!name)
        throw NullError();
    // Checked before the signals are connected, so a rejected duplicate does not connect the
    // window a second time.
    if (findItem(name->asString()))
        throw DuplicateError();
    if (UtilityWindow* w = findUtilityWindow(name->asString())) {
        w->frameSignal.connect(this, &LayoutManager::childWindowMoved, signalClient);
        w->hiddenSignal.connect(this, &LayoutManager::childWindowHide, signalClient);
        w->raisedSignal.connect(this, &LayoutManager::childWindowRaise, signalClient);
        w->droppedSignal.connect(this, &LayoutManager::childWindowDropped, signalClient);
    }
    std::unique_ptr<LayoutItem> owned(new LayoutItem(this, name));
    LayoutItem* item = owned.get();
    // Options and offsets must be set before setItemFrame below, because applyFrame reads them
    // when it places the item.
    item->m_options = options;
    for (int i = 0; i < 4; ++i)
        item->m_offsets[i] = offsets[i];
    // While the item's frame is still empty this only stores the bounds; the placement follows in
    // setItemFrame.
    setBounds(item, m_parentFrame);
    item->m_visible = visible;
    if (!visible) {
        removeAnchorLinks(item, LayoutItem::AnySide);
        removeDependentLinks(item, LayoutItem::AnySide);
    }
    setItemFrame(item, Rectangle(krLinear::Point2(0.0, 0.0), size));
    // The sides on which this item accepts dependents. A window to the left of it or above it is
    // therefore linked the other way round, with that window as the anchor.
    item->m_dockMask = LayoutItem::Below | LayoutItem::Right;
    // The item must be in the table before updateBoundaries, which walks m_items.
    m_items.push_back(std::move(owned));
    // With an empty parent frame the refit, snap and dock are left out. The refit comes once
    // documentWindowMoved or setParentFrame supplies a frame; linking then waits for doDock, which
    // runs on a drop, a raise or another add that reaches it.
    if (!m_parentFrame.isEmpty()) {
        updateBoundaries();
        doSnap(item);
        doDock(item);
        // Sent explicitly because setItemFrame may have stored the first frame directly, in which
        // case applyFrame can see no change and send nothing.
        layoutItemFrameModified(item);
    }
}

void LayoutManager::showLayout(const Name* name)
{
    LayoutItem* item = name ? findItem(name->asString()) : nullptr;
    if (!item)
        return;
    // Must precede doDock, as dockTo refuses hidden items.
    item->m_visible = true;
    doDock(item);
}

void LayoutManager::hideLayout(const Name* name)
{
    LayoutItem* item = name ? findItem(name->asString()) : nullptr;
    if (!item)
        return;
    // The frame is kept for a later showLayout. The links go, so that neighbours neither carry the
    // hidden item along nor count it in their column or subtree.
    item->m_visible = false;
    removeAnchorLinks(item, LayoutItem::AnySide);
    removeDependentLinks(item, LayoutItem::AnySide);
}

void LayoutManager::setFrame(const Name* name, const Rectangle& frame)
{
    LayoutItem* item = name ? findItem(name->asString()) : nullptr;
    // Unlike showLayout and hideLayout, which ignore an unknown name, this throws for a null name
    // and for an unknown one alike.
    if (!item)
        throw NullError();
    setItemFrame(item, frame);
}

void LayoutManager::setItemFrame(LayoutItem* item, const Rectangle& frame)
{
    // The first frame is taken over as it is, so that the rule below measures a displacement of
    // zero rather than one from an empty rectangle.
    if (item->m_frame.isEmpty())
        item->m_frame = frame;
    // The height alone selects the rule. A change from 200 x 100 to 250 x 100 goes through
    // moveRule, which carries the new width along in r.
    if (same(frame.height(), item->m_frame.height()))
        moveRule(item, frame);
    else
        resizeRule(item, frame);
}

// ---- signals of the windows -------------------------------------------------

void LayoutManager::documentWindowMoved(DocumentWindow*)
{
    m_parentFrame = getWindowFrame(m_window);
    updateBoundaries();
}

void LayoutManager::setParentFrame(const Rectangle& frame)
{
    m_parentFrame = frame;
    updateBoundaries();
}

void LayoutManager::childWindowMoved(Window* window)
{
    const Name* name = window ? window->getName() : nullptr;
    // Windows without an item are filtered out here because setFrame would throw for them. The
    // isUtilityWindow test also has to precede the static_cast below.
    if (!name || !findItem(name->asString()) || !window->isUtilityWindow())
        return;
    setFrame(name, getWindowFrame(static_cast<UtilityWindow*>(window)));
}

void LayoutManager::childWindowHide(Window* window)
{
    if (window)
        hideLayout(window->getName());
}

void LayoutManager::childWindowRaise(Window* window)
{
    if (window)
        showLayout(window->getName());
}

void LayoutManager::childWindowDropped(Window*)
{
    // Moves cut anchor links and do not make new ones, so after a drop the links of all items are
    // worked out again.
    doDock(nullptr);
}

// Hands the stored frame to the Qt window. An item whose window is not found or has no Qt
// counterpart yet keeps its frame in the table only.
void LayoutManager::layoutItemFrameModified(LayoutItem* item)
{
    UtilityWindow* w = findUtilityWindow(item->getName()->asString());
    if (w && w->getQtUtilityWindow())
        w->getQtUtilityWindow()->setWindowFrame(*this, item->m_frame);
}

// ---- links ------------------------------------------------------------------

void LayoutManager::link(LayoutItem* anchor, LayoutItem* dependent, int side, double offset)
{
    // Each link is stored twice, in the anchor's m_dependents and in the dependent's m_anchors,
    // with equal side and offset. Linking a pair again updates both copies instead of adding a
    // second link, so a pair has at most one.
    for (auto& l : anchor->m_dependents)
        if (l.item == dependent) {
            l.side = side;
            l.offset = offset;
            for (auto& m : dependent->m_anchors)
                if (m.item == anchor) {
                    m.side = side;
                    m.offset = offset;
                }
            return;
        }
    anchor->m_dependents.push_back({dependent, side, offset});
    dependent->m_anchors.push_back({anchor, side, offset});
}

// Erases both copies of the link and does nothing if there is none, so callers need not check
// first. It shortens the two vectors, which loops over them must allow for.
void LayoutManager::unlink(LayoutItem* anchor, LayoutItem* dependent)
{
    auto drop = [](std::vector<LayoutItem::DockLink>& links, LayoutItem* other) {
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [other](const LayoutItem::DockLink& l) { return l.item == other; }),
                    links.end());
    };
    drop(anchor->m_dependents, dependent);
    drop(dependent->m_anchors, anchor);
}

void LayoutManager::removeAnchorLinks(LayoutItem* item, int side)
{
    for (int i = static_cast<int>(item->m_anchors.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(item->m_anchors.size()))
            continue;
        // Copied, because unlink erases the element from this very vector.
        LayoutItem::DockLink l = item->m_anchors[i];
        // One shared bit is enough: a link with both Right and Below goes entirely when side is
        // Right.
        if (side == LayoutItem::AnySide || (l.side & side))
            unlink(l.item, item);
    }
}

void LayoutManager::removeDependentLinks(LayoutItem* item, int side)
{
    for (int i = static_cast<int>(item->m_dependents.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(item->m_dependents.size()))
            continue;
        LayoutItem::DockLink l = item->m_dependents[i];
        if (side == LayoutItem::AnySide || (l.side & side))
            unlink(item, l.item);
    }
}

// An item counts as part of its own subtree. The recursion ends only because the links form no
// cycle, which doDock ensures by skipping pairs where either item is already below the other. An
// item may have several anchors, so it can be reached by more than one path.
bool LayoutManager::inSubtree(const LayoutItem* item, const LayoutItem* root) const
{
    if (item == root)
        return true;
    for (const auto& l : root->m_dependents)
        if (inSubtree(item, l.item))
            return true;
    return false;
}

Rectangle LayoutManager::subtreeBounds(const LayoutItem* item) const
{
    Rectangle r = item->m_frame;
    for (const auto& l : item->m_dependents)
        r = unite(r, subtreeBounds(l.item));
    return r;
}

// Follows links in both directions and so gathers the whole docked group. m_visit must be 0 on all
// items beforehand, which connectedItems sees to; without the mark, the two copies of a link would
// send the recursion back and forth forever.
void LayoutManager::collectConnected(LayoutItem* item, std::vector<LayoutItem*>& out)
{
    if (item->m_visit)
        return;
    item->m_visit = 1;
    out.push_back(item);
    for (const auto& l : item->m_anchors)
        collectConnected(l.item, out);
    for (const auto& l : item->m_dependents)
        collectConnected(l.item, out);
}

std::vector<LayoutItem*> LayoutManager::connectedItems(LayoutItem* item)
{
    for (auto& i : m_items)
        i->m_visit = 0;
    std::vector<LayoutItem*> out;
    collectConnected(item, out);
    return out;
}

// Climbs from anchor to anchor along Below links, taking the first such anchor at each step, and
// returns the topmost item first. For C under B under A, the climb from C finds B, then A, and the
// result is A, B.
std::vector<LayoutItem*> LayoutManager::columnAbove(LayoutItem* item) const
{
    std::vector<LayoutItem*> up;
    const LayoutItem* at = item;
    for (bool found = true; found;) {
        found = false;
        for (const auto& l : at->m_anchors)
            if ((l.side & LayoutItem::Below) && std::find(up.begin(), up.end(), l.item) == up.end() &&
                l.item != item) {
                up.push_back(l.item);
                at = l.item;
                found = true;
                break;
            }
    }
    std::reverse(up.begin(), up.end());
    return up;
}

std::vector<LayoutItem*> LayoutManager::columnBelow(LayoutItem* item) const
{
    std::vector<LayoutItem*> down;
    std::vector<const LayoutItem*> todo{item};
    for (size_t i = 0; i < todo.size(); ++i)
        for (const auto& l : todo[i]->m_dependents)
            if ((l.side & LayoutItem::Below) && l.item != item &&
                std::find(down.begin(), down.end(), l.item) == down.end()) {
                down.push_back(l.item);
                todo.push_back(l.item);
            }
    // The search goes level by level through branching links, so its order need not be top to
    // bottom.
    std::stable_sort(down.begin(), down.end(),
                     [](const LayoutItem* a, const LayoutItem* b) { return a->m_frame.top() < b->m_frame.top(); });
    return down;
}

// ---- placement --------------------------------------------------------------

void LayoutManager::applyFrame(LayoutItem* item, const Rectangle& requested)
{
    // Anchor options override the requested position on their axis; an axis without an anchor
    // keeps the request. The offsets are margins in the order left, top, right, bottom.
    const Rectangle& b = item->m_bounds;
    const double left = item->m_offsets[0], top = item->m_offsets[1], right = item->m_offsets[2],
                 bottom = item->m_offsets[3];
    int o = item->m_options;
    double x = requested.x(), y = requested.y(), w = requested.width(), h = requested.height();
    bool aTop = o & AnchorTop, aBottom = o & AnchorBottom, aLeft = o & AnchorLeft, aRight = o & AnchorRight;
    if (aTop && aBottom) {
        if (o & StretchVertical) {
            y = b.top() + top;
            h = b.height() - top - bottom;
        } else {
            // Centres the item between the margins. In bounds 600 high starting at 0, with margins
            // 10 and 30 and h = 100, y = 10 + (600 - 10 - 30 - 100) * 0.5 = 240.
            y = b.top() + top + (b.height() - top - bottom - h) * 0.5;
        }
    } else if (aTop) {
        y = b.top() + top;
    } else if (aBottom) {
        y = b.bottom() - bottom - h;
    }
    if (aLeft && aRight) {
        if (o & StretchHorizontal) {
            x = b.left() + left;
            w = b.width() - left - right;
        } else {
            x = b.left() + left + (b.width() - left - right - w) * 0.5;
        }
    } else if (aLeft) {
        x = b.left() + left;
    } else if (aRight) {
        x = b.right() - right - w;
    }
    Rectangle result(krLinear::Point2(x, y), krLinear::Tuple2(w, h));
    // An unchanged frame is not sent again. The new frame is stored before the window is told, so
    // a report that comes back during the call is compared with the new frame and not the old one.
    if (result != item->m_frame) {
        item->m_frame = result;
        layoutItemFrameModified(item);
    }
}

void LayoutManager::moveItem(LayoutItem* item, double dx, double dy)
{
    applyFrame(item, moved(item->m_frame, dx, dy));
}

int LayoutManager::dockSide(const LayoutItem* item, const LayoutItem* anchor, double& offset) const
{
    int result = 0;
    if (item == anchor)
        return 0;
    for (int s : kSides) {
        if (!(anchor->m_dockMask & s) || !liesOnSide(item->m_frame, anchor->m_frame, s, kGap))
            continue;
        // offset is the shift along the shared edge. For an anchor at (6, 6) sized 200 x 100 and
        // an overlapping item at (212, 30), the left edge is 6 from 206, so the side is Right and
        // the offset 30 - 6 = 24. It stays untouched if no side matches.
        result |= s;
        offset = (s == LayoutItem::Right || s == LayoutItem::Left) ? item->m_frame.top() - anchor->m_frame.top()
                                                                     : item->m_frame.left() - anchor->m_frame.left();
    }
    return result;
}

// Restores d to its linked place after a has moved, then does the same for everything docked to d.
// Links to anchors that d no longer touches are cut at the end.
void LayoutManager::placeByAnchor(LayoutItem* d, LayoutItem* a)
{
    const LayoutItem::DockLink* link = nullptr;
    for (const auto& l : d->m_anchors)
        if (l.item == a)
            link = &l;
    Rectangle target = d->m_frame;
    if (link) {
        int s = link->side, mask = a->m_dockMask;
        double o = link->offset;
        const Rectangle& af = a->m_frame;
        double x = target.x(), y = target.y();
        if (mask & s & LayoutItem::Right) {
            x = af.right() + kGap;
            y = af.top() + o;
        }
        // For a link with both Right and Below, x comes from the Right step and y from this one,
        // which is why x is set here only if Right is absent. Left and Above pair up the same way.
        if (mask & s & LayoutItem::Below) {
            y = af.bottom() + kGap;
            if (!(s & LayoutItem::Right))
                x = af.left() + o;
        }
        if (mask & s & LayoutItem::Left) {
            x = af.left() - d->m_frame.width() - kGap;
            y = af.top() + o;
        }
        if (mask & s & LayoutItem::Above) {
            y = af.top() - d->m_frame.height() - kGap;
            if (!(s & LayoutItem::Left))
                x = af.left() + o;
        }
        target = at(target, x, y);
    }
    applyFrame(d, target);
    for (int i = static_cast<int>(d->m_dependents.size()) - 1; i >= 0; --i)
        if (i < static_cast<int>(d->m_dependents.size()))
            placeByAnchor(d->m_dependents[i].item, d);
    for (int i = static_cast<int>(d->m_anchors.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(d->m_anchors.size()))
            continue;
        double offset = 0.0;
        LayoutItem* anchor = d->m_anchors[i].item;
        // Needed when d has a second anchor that did not move along, or when the options in
        // applyFrame kept d from its linked place.
        if (!dockSide(d, anchor, offset))
            unlink(anchor, d);
    }
}

// Tries to make x a dependent of y. True also means that x already hangs below y, directly or
// through others, and nothing had to be done. It does not test whether y hangs below x; doDock
// rules that out first.
bool LayoutManager::dockTo(LayoutItem* x, LayoutItem* y)
{
    if (inSubtree(x, y))
        return true;
    if (!x->m_visible || !y->m_visible)
        return false;
    double offset = 0.0;
    int side = dockSide(x, y, offset);
    if (!side) {
        unlink(y, x);
        return false;
    }
    // Refuses the place if another dependent of y, together with everything docked to it, already
    // touches or covers x. Two windows are thus not linked to the same spot.
    for (const auto& l : y->m_dependents)
        if (l.item != x && rangesIntersect(subtreeBounds(l.item), x->m_frame)) {
            unlink(y, x);
            return false;
        }
    link(y, x, side, offset);
    return true;
}

void LayoutManager::doDock(LayoutItem* item)
{
    if (!item) {
        for (size_t i = 0; i < m_items.size(); ++i)
            doDock(m_items[i].get());
        return;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        LayoutItem* p = m_items[i].get();
        if (p == item || inSubtree(item, p) || inSubtree(p, item))
            continue;
        // Tries both directions, since the side depends on who is the anchor. If item lies left of
        // p and p accepts only Right and Below, the first call fails and the second links p to the
        // right of item.
        if (!dockTo(item, p))
            dockTo(p, item);
    }
}

// m is the frame that subject would get, not its present one. The first matching side wins, and
// correction is the extra shift still to be added; it is not set when false is returned.
bool LayoutManager::snapTest(const LayoutItem* subject, const Rectangle& m, const LayoutItem* t,
                             krLinear::Vector2& correction) const
{
    if (t->m_options & NoSnapOnto)
        return false;
    const Rectangle& tf = t->m_frame;
    double x = m.x(), y = m.y();
    auto alignX = [&] {
        if (std::fabs(m.left() - tf.left()) < kSnap)
            x = tf.left();
        else if (std::fabs(m.right() - tf.right()) < kSnap)
            x = tf.right() - m.width();
    };
    auto alignY = [&] {
        if (std::fabs(m.top() - tf.top()) < kSnap)
            y = tf.top();
        else if (std::fabs(m.bottom() - tf.bottom()) < kSnap)
            y = tf.bottom() - m.height();
    };
    bool hit = true;
    if (std::fabs(m.bottom() - tf.top()) < kSnap && horizontalOverlap(m, tf)) {
        y = tf.top() - kGap - m.height();
        alignX();
    } else if (std::fabs(m.right() - tf.left()) < kSnap && verticalOverlap(m, tf)) {
        // For example, with tf.left() at 300 and m 100 wide at x = 197, the right edge at 297 is
        // within reach, x becomes 300 - 6 - 100 = 194 and the correction is -3.
        x = tf.left() - kGap - m.width();
        alignY();
    } else if (std::fabs(m.left() - tf.right()) < kSnap && verticalOverlap(m, tf)) {
        x = tf.right() + kGap;
        alignY();
    } else if (std::fabs(m.top() - tf.bottom()) < kSnap && horizontalOverlap(m, tf)) {
        y = tf.bottom() + kGap;
        alignX();
    } else {
        hit = false;
    }
    if (hit) {
        correction = krLinear::Vector2(x - m.x(), y - m.y());
        return true;
    }
    // A dependent is tested where the same displacement would put it, so a dragged group can snap
    // by any of its members.
    double dx = m.x() - subject->m_frame.x(), dy = m.y() - subject->m_frame.y();
    for (const auto& l : subject->m_dependents)
        if (snapTest(l.item, moved(l.item->m_frame, dx, dy), t, correction))
            return true;
    return false;
}

// Moves item with its whole subtree as one block. The block is clamped and snapped, and the item
// then gets the displacement that resulted for the block.
void LayoutManager::moveRule(LayoutItem* item, Rectangle r)
{
    removeAnchorLinks(item, LayoutItem::AnySide);
    const Rectangle& f = item->m_frame;
    double vx = r.x() - f.x(), vy = r.y() - f.y();
    Rectangle s0 = subtreeBounds(item);
    Rectangle s = moved(s0, vx, vy);
    clampInto(s, item->m_bounds, kGap);
    snapToEdges(s, item->m_bounds);
    // Suppose an item at x = 100 has a dependent reaching to 506, in bounds from 0 to 800. A drag
    // to x = 400 would end the block at 806; clamping puts the block at 800 - 406 - 6 = 388, so
    // the item goes to 100 + 288 = 388.
    r = at(r, f.x() + (s.x() - s0.x()), f.y() + (s.y() - s0.y()));
    for (size_t i = 0; i < m_items.size(); ++i) {
        LayoutItem* t = m_items[i].get();
        // Members of the item's own subtree move with it, so snapping to them would be
        // meaningless.
        if (t == item || !t->m_visible || inSubtree(t, item))
            continue;
        krLinear::Vector2 c;
        if (snapTest(item, r, t, c)) {
            s = moved(s, c[0], c[1]);
            // A snap can push the block out of the bounds again, so it is clamped once more; the
            // bounds take precedence over the snap. Only the first item that matches is used.
            clampInto(s, item->m_bounds, kGap);
            r = at(r, f.x() + (s.x() - s0.x()), f.y() + (s.y() - s0.y()));
            break;
        }
    }
    applyFrame(item, r);
    for (int i = static_cast<int>(item->m_dependents.size()) - 1; i >= 0; --i)
        if (i < static_cast<int>(item->m_dependents.size()))
            placeByAnchor(item->m_dependents[i].item, item);
}

// root is the item whose dependents are being searched, or null when x itself is the one to move.
// True also covers the case where x already hangs below y.
bool LayoutManager::pairSnap(LayoutItem* x, LayoutItem* y, LayoutItem* root)
{
    if (x == y || !x->m_visible || !y->m_visible)
        return false;
    if (inSubtree(x, y))
        return true;
    const Rectangle& xf = x->m_frame;
    const Rectangle& yf = y->m_frame;
    double nx = xf.x(), ny = xf.y();
    bool hit = false;
    for (int s : kSides) {
        if (!liesOnSide(xf, yf, s, kSnap))
            continue;
        hit = true;
        if (s == LayoutItem::Right || s == LayoutItem::Left) {
            nx = s == LayoutItem::Right ? yf.right() + kGap : yf.left() - kGap - xf.width();
            if (std::fabs(xf.top() - yf.top()) < kSnap)
                ny = yf.top();
            else if (std::fabs(xf.bottom() - yf.bottom()) < kSnap)
                ny = yf.bottom() - xf.height();
        } else {
            ny = s == LayoutItem::Below ? yf.bottom() + kGap : yf.top() - kGap - xf.height();
            if (std::fabs(xf.left() - yf.left()) < kSnap)
                nx = yf.left();
            else if (std::fabs(xf.right() - yf.right()) < kSnap)
                nx = yf.right() - xf.width();
        }
    }
    if (hit) {
        double dx = nx - xf.x(), dy = ny - xf.y();
        if (!root) {
            applyFrame(x, at(xf, nx, ny));
            for (int i = static_cast<int>(x->m_dependents.size()) - 1; i >= 0; --i)
                if (i < static_cast<int>(x->m_dependents.size()))
                    placeByAnchor(x->m_dependents[i].item, x);
        } else {
            // A matching dependent does not move by itself: its displacement goes to root, and
            // moveRule brings the subtree along, so the links inside it hold.
            setItemFrame(root, moved(root->m_frame, dx, dy));
        }
        return true;
    }
    for (int i = static_cast<int>(x->m_dependents.size()) - 1; i >= 0; --i)
        if (i < static_cast<int>(x->m_dependents.size()) && pairSnap(x->m_dependents[i].item, y, root ? root : x))
            return true;
    return false;
}

void LayoutManager::doSnap(LayoutItem* item)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        LayoutItem* p = m_items[i].get();
        if (p == item || inSubtree(p, item))
            continue;
        pairSnap(item, p, nullptr);
    }
}

void LayoutManager::setBounds(LayoutItem* item, const Rectangle& n)
{
    // Kept because the displacement and the edges the group rested on are both measured against
    // the former bounds.
    Rectangle old = item->m_bounds;
    double vx = n.x() - old.x(), vy = n.y() - old.y();
    item->m_bounds = n;
    if (item->m_frame.isEmpty())
        return;
    std::vector<LayoutItem*> connected = connectedItems(item);
    Rectangle g0;
    for (LayoutItem* c : connected)
        g0 = unite(g0, c->m_frame);
    // A group that rested at kGap from an edge keeps that gap. If the right bound goes from 800 to
    // 1000, a group 200 wide moves from x = 594 to 1000 - 6 - 200 = 794. For a group that touches
    // both opposite edges, left and top win, being applied last.
    bool keepLeft = same(g0.left() - old.left(), kGap), keepTop = same(g0.top() - old.top(), kGap);
    bool keepRight = same(old.right() - g0.right(), kGap), keepBottom = same(old.bottom() - g0.bottom(), kGap);
    Rectangle g = moved(g0, vx, vy);
    double gx = g.x(), gy = g.y();
    if (keepBottom)
        gy = n.bottom() - kGap - g.height();
    if (keepTop)
        gy = n.top() + kGap;
    if (keepRight)
        gx = n.right() - kGap - g.width();
    if (keepLeft)
        gx = n.left() + kGap;
    g = at(g, gx, gy);
    clampInto(g, n, kGap);
    double wx = g.x() - g0.x(), wy = g.y() - g0.y();
    moveItem(item, wx, wy);
    for (LayoutItem* c : connected)
        if (c != item && c->m_visible) {
            // Set before moveItem, since applyFrame works from the bounds. It also makes the
            // displacement zero when updateBoundaries reaches c later; otherwise the group would
            // be shifted once per member.
            c->m_bounds = n;
            moveItem(c, wx, wy);
        }
}

void LayoutManager::updateBoundaries()
{
    if (m_parentFrame.isEmpty())
        return;
    // All bounds are renewed before any refit, because resizeRule moves whole columns and each
    // member is placed by its own bounds.
    for (size_t i = 0; i < m_items.size(); ++i)
        setBounds(m_items[i].get(), m_parentFrame);
    for (size_t i = 0; i < m_items.size(); ++i) {
        LayoutItem* item = m_items[i].get();
        // Docked items are not refitted on their own; resizeRule reaches those stacked below
        // through the column of their anchor.
        if (!item->m_anchors.empty())
            continue;
        item->m_forcedRefit = true;
        resizeRule(item, item->m_frame);
        item->m_forcedRefit = false;
    }
}

// Applies a frame whose place in the column is already settled. The flag is restored rather than
// cleared, because the call may happen while it is already set.
void LayoutManager::nestedResize(LayoutItem* item, const Rectangle& r)
{
    bool was = item->m_nestedResize;
    item->m_nestedResize = true;
    resizeRule(item, r);
    item->m_nestedResize = was;
}

void LayoutManager::resizeRule(LayoutItem* item, Rectangle r)
{
    const Rectangle& b = item->m_bounds;
    if (item->m_nestedResize) {
        // Taken before applyFrame overwrites the frame. The items below follow the bottom edge: if
        // it moves down by 40, so do they. This branch clamps horizontally only; the vertical fit
        // is the caller's task.
        double dy = r.bottom() - item->m_frame.bottom();
        double x = r.x();
        if (r.right() > b.right() - kGap)
            x = b.right() - r.width() - kGap;
        if (x < b.left() + kGap)
            x = b.left() + kGap;
        applyFrame(item, at(r, x, r.y()));
        for (LayoutItem* below : columnBelow(item))
            moveItem(below, 0.0, dy);
        return;
    }
    bool forced = item->m_forcedRefit;
    std::vector<LayoutItem*> above = columnAbove(item);
    std::vector<LayoutItem*> below = columnBelow(item);
    std::vector<LayoutItem*> column = above;
    column.insert(column.end(), below.begin(), below.end());
    // A resized window leaves any side-by-side docking.
    removeAnchorLinks(item, LayoutItem::Right);
    removeDependentLinks(item, LayoutItem::Right);
    for (LayoutItem* c : column) {
        removeAnchorLinks(c, LayoutItem::Right);
        removeDependentLinks(c, LayoutItem::Right);
    }
    Rectangle f = item->m_frame;
    double dw = r.width() - f.width(), dh = r.height() - f.height();
    bool widthClamped = false;
    if (std::fabs(dw) >= tol() || forced) {
        double x = r.x();
        if (r.right() > b.right() - kGap)
            x = b.right() - kGap - r.width();
        if (x < b.left() + kGap)
            x = b.left() + kGap;
        if (x != r.x()) {
            // A sideways clamp is carried out at once with the old height. f is then read again
            // and dw set to 0, so that the width is not added a second time below.
            applyFrame(item, Rectangle(krLinear::Point2(x, r.y()), krLinear::Tuple2(r.width(), f.height())));
            dw = 0.0;
            widthClamped = true;
            f = item->m_frame;
        }
    }
    auto columnUnion = [&] {
        Rectangle c = item->m_frame;
        for (LayoutItem* i : column)
            c = unite(c, i->m_frame);
        return c;
    };
    Rectangle c = columnUnion();
    // Recorded before the height changes, to decide later whether a shrinking column stays at the
    // bottom.
    bool keepBottom = same(b.bottom() - c.bottom(), kGap);
    // A forced refit passes the item's present frame, so dh is 0. A positive value leads a column
    // that is too high into the fitting steps below.
    if (forced && c.height() > b.height())
        dh = 1.0;
    if (dh > 0.0) {
        Rectangle grown(c.getOrigin(), krLinear::Tuple2(c.width() + dw, c.height() + dh));
        Rectangle clamped = grown;
        bool wasClamped = clampInto(clamped, b, kGap);
        Rectangle inner(krLinear::Point2(b.x() + kGap, b.y() + kGap),
                        krLinear::Tuple2(b.width() - 2 * kGap, b.height() - 2 * kGap));
        bool inside = grown.left() >= inner.left() - tol() && grown.right() <= inner.right() + tol() &&
                      grown.top() >= inner.top() - tol() && grown.bottom() <= inner.bottom() + tol();
        if (wasClamped || !inside) {
            double available = b.height() - 2 * kGap;
            std::vector<LayoutItem*> list = column;
            if (forced)
                list.push_back(item);
            // Goes through the other windows of the column, from the top, until its height plus
            // the growth fits. The item itself comes last, and only in a forced refit. The union
            // is computed anew each time because the calls may change frames.
            for (size_t next = 0; columnUnion().height() + dh > available && next < list.size(); ++next) {
                LayoutItem* entry = list[next];
                UtilityWindow* w = findUtilityWindow(entry->getName()->asString());
                if (!w)
                    continue;
                // A frame that the window reports during the call then takes the short branch of
                // resizeRule instead of starting another fitting of the column.
                entry->m_nestedResize = true;
                w->expandWindow(false);
                entry->m_nestedResize = false;
            }
            while (columnUnion().height() + dh > available) {
                UtilityWindow* w = findUtilityWindow(item->getName()->asString());
                if (!w)
                    break;
                double before = item->m_frame.height();
                item->m_nestedResize = true;
                w->shrinkWindow();
                item->m_nestedResize = false;
                // The requested growth is given up here; from now on the size the window has after
                // shrinkWindow counts.
                dw = 0.0;
                dh = 0.0;
                // Ends the loop when the window gets no smaller, as it would otherwise run
                // forever.
                if (same(item->m_frame.height(), before))
                    break;
            }
            Rectangle cc = columnUnion();
            Rectangle g(cc.getOrigin(), krLinear::Tuple2(cc.width(), cc.height() + dh));
            clampInto(g, b, kGap);
            // Take windows at 300 to 444 and 450 to 594 in bounds from 0 to 600, the upper growing
            // by 40. The union becomes 334 high and is clamped to y = 600 - 334 - 6 = 260, so py
            // is -40. The upper window then spans 260 to 444 and the lower one stays.
            double px = g.x() - cc.x(), py = g.y() - cc.y();
            for (LayoutItem* a : above)
                moveItem(a, px, py);
            Rectangle fr = item->m_frame;
            nestedResize(item, Rectangle(krLinear::Point2(fr.x() + px, fr.y() + py),
                                         krLinear::Tuple2(fr.width() + dw, fr.height() + dh)));
        } else {
            nestedResize(item, Rectangle(krLinear::Point2(widthClamped ? f.x() : r.x(), r.y()),
                                         krLinear::Tuple2(f.width() + dw, f.height() + dh)));
        }
        return;
    }
    if (keepBottom) {
        double height = c.height() + dh;
        // Keeps the column at the bottom. With the same two windows and the upper one 40 lower in
        // height, py = (600 - 6 - 254) - 300 = 40: its top comes down, its bottom edge stays at
        // 444 and the window below does not move.
        double py = (b.bottom() - kGap - height) - c.y();
        for (LayoutItem* a : above)
            moveItem(a, 0.0, py);
        nestedResize(item, Rectangle(krLinear::Point2(f.x(), f.y() + py),
                                     krLinear::Tuple2(f.width() + dw, f.height() + dh)));
        return;
    }
    // The raw r will do even after a sideways clamp, because the nested branch clamps x again.
    nestedResize(item, r);
}

}  // namespace krUI
