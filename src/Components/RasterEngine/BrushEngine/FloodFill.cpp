/*
 * Fills a connected region in two separate ways. The base class queues shadows, spans of a
 * neighbouring row still to be scanned: BuildRowList picks a row, VisitShadow finds its inside
 * runs and MakeShadows queues what each run can reach. FloodFillOperation overrides DoFlood and
 * keeps a stack of seed pixels instead: SeedLoop pops one, fills its run both ways and pushes a
 * seed for each open stretch in the rows next to it. Init builds the tolerance table before any
 * fill, since filling can overwrite the seed pixel it is based on.
 */
#include "RasterEngine/BrushEngine/FloodFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

// ---------------------------------------------------------------- shadow fill

FloodFill::FloodFill(const FloodFill& o)
    : left(o.left), top(o.top), right(o.right), bottom(o.bottom), minX(o.minX), minY(o.minY), maxX(o.maxX),
      maxY(o.maxY), row(o.row)
{
}

FloodFill& FloodFill::operator=(const FloodFill& o)
{
    if (this != &o) {
        FreeAll();
        left = o.left, top = o.top, right = o.right, bottom = o.bottom;
        minX = o.minX, minY = o.minY, maxX = o.maxX, maxY = o.maxY;
        row = o.row;
    }
    return *this;
}

FloodFill::~FloodFill() { FreeAll(); }

// Leaves each list head null, so a second call does nothing. current is cleared without a delete,
// because DoFlood has put that node back on freeList before it calls this.
void FloodFill::FreeAll()
{
    for (Shadow** list : {&freeList, &rowList, &pending}) {
        while (*list) {
            Shadow* n = (*list)->next;
            delete *list;
            *list = n;
        }
    }
    current = nullptr;
}

// The x tests are separate because one run can widen both sides at once. For y the else is enough
// as long as minY <= maxY.
void FloodFill::UpdateBounds(int x0, int x1, int y)
{
    if (x0 < minX)
        minX = x0;
    if (x1 > maxX)
        maxX = x1;
    if (y > maxY)
        maxY = y;
    else if (y < minY)
        minY = y;
}

void FloodFill::UpdateBounds(int x, int y)
{
    if (x > maxX)
        maxX = x;
    else if (x < minX)
        minX = x;
    if (y > maxY)
        maxY = y;
    else if (y < minY)
        minY = y;
}

// Expects x itself to have been tested already. With nothing inside up to end it returns end + 1,
// which ends the loop in VisitShadow.
int FloodFill::FindRunStart(int x, int y, int end)
{
    for (++x; x <= end; ++x)
        if (IsPointIn(x, y))
            return x;
    return x;
}

int FloodFill::FindRightRunEnd(int x, int y)
{
    while (x < right && IsPointIn(x + 1, y))
        ++x;
    return x;
}

int FloodFill::FindLeftRunEnd(int x, int y)
{
    while (x > left && IsPointIn(x - 1, y))
        --x;
    return x;
}

void FloodFill::SetRun(int x0, int x1, int y)
{
    do
        SetPoint(x0, y);
    while (++x0 <= x1);
}

// New shadows go to the front of pending, so RemoveOverlap meets the newest first. Null means
// either a row outside the limits, which is normal, or a failed allocation; only the latter sets
// outOfMemory_.
FloodFill::Shadow* FloodFill::NewShadow(int lx, int rx, int y, int parentY)
{
    if (y < top || y > bottom)
        return nullptr;
    Shadow* s = freeList;
    if (s) {
        freeList = s->next;
    } else {
        s = new (std::nothrow) Shadow;
        if (!s) {
            outOfMemory_ = true;
            return nullptr;
        }
    }
    s->lx = lx;
    s->rx = rx;
    s->y = y;
    s->parentY = parentY;
    s->ok = 1;
    s->next = pending;
    pending = s;
    return s;
}

void FloodFill::DeleteShadow(Shadow* s)
{
    s->next = freeList;
    freeList = s;
}

// Moves one row's shadows from pending to rowList, which must be empty on entry. The first live
// shadow decides the row, and shadows of other rows return to pending in their old order. Shadows
// cancelled by RemoveOverlap are recycled here.
void FloodFill::BuildRowList()
{
    Shadow* list = pending;
    pending = nullptr;
    Shadow** pendingTail = &pending;
    bool haveRow = false;
    while (list) {
        Shadow* s = list;
        list = list->next;
        s->next = nullptr;
        if (!s->ok) {
            DeleteShadow(s);
        } else if (!haveRow) {
            haveRow = true;
            row = s->y;
            rowList = s;
        } else if (s->y == row) {
            Shadow** at = &rowList;
            // Sorted by lx because MakeShadows stops at the first shadow that starts past its run.
            while (*at && (*at)->lx < s->lx)
                at = &(*at)->next;
            s->next = *at;
            *at = s;
        } else {
            *pendingTail = s;
            pendingTail = &s->next;
        }
    }
}

// Queues the parts of a..b that stick out past s. For s = 5..10 and a run 2..14 these are 2..3 and
// 12..14. Columns 4 and 11 are skipped: when a whole run cast s, that run stopped there.
void FloodFill::MakeClippedShadow(const Shadow* s, int a, int b, int y)
{
    if (a < s->lx - 1)
        NewShadow(a, s->lx - 2, y, s->y);
    if (s->rx + 1 < b)
        NewShadow(s->rx + 2, b, y, s->y);
}

// Settles a later shadow q of this row against a pending shadow r on the row q came from, so that
// shared ground isn't scanned twice. With q = 15..25 and r = 12..20, the part 12..13 is queued, q
// shrinks to 22..25 and r is dropped.
void FloodFill::RemoveOverlap(Shadow* q)
{
    Shadow* r = pending;
    while (r && r->y != q->parentY)
        r = r->next;
    if (!r)
        return;
    MakeClippedShadow(q, r->lx, r->rx, r->y);
    if (r->rx + 1 < q->rx)
        q->lx = r->rx + 2;
    else
        q->ok = 0;
    r->ok = 0;
}

// A run reached from above goes on downwards over its full width, but upwards only where it sticks
// out past current, since the run it came from lies there. From below it is mirrored. p == row
// holds just for the seed shadow, which goes both ways.
void FloodFill::MakeShadows(int a, int b)
{
    const int p = current->parentY;
    if (p < row) {
        NewShadow(a, b, row + 1, row);
        MakeClippedShadow(current, a, b, row - 1);
    } else if (p > row) {
        NewShadow(a, b, row - 1, row);
        MakeClippedShadow(current, a, b, row + 1);
    } else {
        NewShadow(a, b, row + 1, row);
        NewShadow(a, b, row - 1, row);
    }
    for (Shadow* q = rowList; q && q->lx <= b; q = q->next)
        if (q->ok)
            RemoveOverlap(q);
}

void FloodFill::VisitShadow()
{
    Shadow* s = current;
    int x = s->lx;
    int a = IsPointIn(x, row) ? x : FindRunStart(x, row, s->rx);
    while (a <= s->rx) {
        // Only a run at the shadow's left edge can reach further left; a start found later has a
        // closed pixel before it.
        const int start = a == s->lx ? FindLeftRunEnd(a, row) : a;
        const int b = FindRightRunEnd(a, row);
        SetRun(start, b, row);
        UpdateBounds(start, b, row);
        MakeShadows(start, b);
        // Column b + 1 is known to be closed or past the limit, so the scan resumes one further
        // on.
        x = b + 2;
        if (x > s->rx)
            break;
        a = IsPointIn(x, row) ? x : FindRunStart(x, row, s->rx);
    }
}

bool FloodFill::DoFlood(int x, int y, int l, int t, int r, int b, bool)
{
    left = l, top = t, right = r, bottom = b;
    outOfMemory_ = false;
    if (x < left || x > right || y < top || y > bottom)
        return true;
    NewShadow(x, x, y, y);
    while (pending && !outOfMemory_) {
        BuildRowList();
        while (rowList) {
            current = rowList;
            // Unlinked before the visit, so that MakeShadows compares the new runs with later
            // shadows only.
            rowList = rowList->next;
            if (current->ok)
                VisitShadow();
            DeleteShadow(current);
            current = nullptr;
        }
    }
    FreeAll();
    return !outOfMemory_;
}

// ---------------------------------------------------------------- operation

FloodFillOperation::FloodFillOperation(int x, int y, float tol, PaintColor* color, CachedSmartImage* image,
                                       bool maskMode)
    : source(image), target(image), floodFillOnMask(maskMode), magicWandOp(maskMode)
{
    Init(x, y, tol, color);
}

FloodFillOperation::FloodFillOperation(int x, int y, int ox, int oy, float tol, PaintColor* color,
                                       CachedSmartImage* src, CachedSmartImage* dst, bool onMask, bool wand)
    : offsetX(ox), offsetY(oy), source(src), target(dst), floodFillOnMask(onMask), magicWandOp(wand)
{
    Init(x, y, tol, color);
}

FloodFillOperation::~FloodFillOperation() = default;

// Needs source and floodFillOnMask to be set already. A null colour leaves fillColor at 0; a null
// source or pixel leaves seed at 0, and the table is then centred on 0.
void FloodFillOperation::Init(int x, int y, float tol, PaintColor* color)
{
    if (color)
        color->Get(fillColor);
    // A one-byte source has one byte at the seed: reading four would run
    // past the end of its page.
    if (const unsigned char* p = source ? source->GetPixel(x, y, CachedSmartImage::kWrite) : nullptr) {
        if (floodFillOnMask)
            seed = *p;
        else
            std::memcpy(&seed, p, 4);
    }
    tolerance = int(std::lround(tol * 255.0f));
    for (int v = 0; v < 256; ++v) {
        uint8_t bits = 0;
        // With a seed byte 0 of 100 and a tolerance of 10, entries 90 to 110 get bit 0. Byte i of
        // seed is p[i] of the pixel on a little-endian machine, and the pixel tests rely on that
        // pairing.
        for (int i = 0; i < 4; ++i)
            if (std::abs(v - int((seed >> (8 * i)) & 0xff)) <= tolerance)
                bits = uint8_t(bits | (1u << i));
        inTolerance_[v] = bits;
    }
    // Starting at the seed keeps UpdateBounds from stretching the rectangle to the origin.
    minX = maxX = x;
    minY = maxY = y;
}

bool FloodFillOperation::Pop(Point& p)
{
    if (stack.empty())
        return false;
    p = stack.back();
    stack.pop_back();
    return true;
}

bool FloodFillOperation::IsPointIn(int x, int y)
{
    const unsigned char* p = source->GetPixel(x, y, CachedSmartImage::kWrite);
    return p && SourceIn(p);
}

bool FloodFillOperation::TargetIsFill(const unsigned char* p) const
{
    if (magicWandOp)
        return p[0] == uint8_t(fillColor >> 24);
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == fillColor;
}

// Wand mode writes only the top byte of fillColor: 0x80402010 stores 0x80.
void FloodFillOperation::PutFill(unsigned char* p) const
{
    if (magicWandOp)
        p[0] = uint8_t(fillColor >> 24);
    else
        std::memcpy(p, &fillColor, 4);
}

// x and y are source coordinates; the offset leads to the target. A missing target pixel is
// skipped silently.
void FloodFillOperation::SetPoint(int x, int y)
{
    if (unsigned char* p = target->GetPixel(x + offsetX, y + offsetY, CachedSmartImage::kWrite))
        PutFill(p);
}

// The row walks address both images' pages directly, page run by page
// run; a pixel is read and then written in the same order as a walk pixel
// by pixel would, so a source that is its own target behaves alike. The
// pixel kinds are template arguments so that the loops carry no mode tests.
namespace {

// Each mask picks channel i's bit from the entry for p[i], so 15 means that all four channels
// match, while 7 fails. It must agree with SourceIn.
template <bool OnMask>
inline bool floodFillSourceIn(const uint8_t* tab, const unsigned char* p)
{
    if (OnMask)
        return (tab[p[0]] & 1u) != 0;
    return ((tab[p[0]] & 1u) | (tab[p[1]] & 2u) | (tab[p[2]] & 4u) | (tab[p[3]] & 8u)) == 15u;
}

template <bool Wand>
inline bool floodFillTargetIs(const unsigned char* p, uint32_t fill)
{
    if (Wand)
        return p[0] == uint8_t(fill >> 24);
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == fill;
}

template <bool Wand>
inline void floodFillPut(unsigned char* p, uint32_t fill)
{
    if (Wand)
        p[0] = uint8_t(fill >> 24);
    else
        std::memcpy(p, &fill, 4);
}

}  // namespace

void FloodFillOperation::RefreshViews(int x, int y)
{
    // One cache may serve both: a target lock can move the source's page,
    // so the pair is taken again until neither needed a lock.
    for (;;) {
        if (!sourceView_.contains(x, y) || sourceView_.generation != source->lockGeneration())
            sourceView_ = source->GetPageView(x, y, CachedSmartImage::kWrite);
        const int tx = x + offsetX, ty = y + offsetY;
        if (!targetView_.contains(tx, ty) || targetView_.generation != target->lockGeneration())
            targetView_ = target->GetPageView(tx, ty, CachedSmartImage::kWrite);
        // The source view was taken first, so it is the one a target lock can have made stale. The
        // next pass retakes it and tests the target again, since the new source lock may in turn
        // affect that page.
        if (sourceView_.generation == source->lockGeneration())
            return;
    }
}

// Fills from x + 1 to the end of the open run and leaves the last column in runRight, which is x
// when the neighbour is closed. The source alone decides the length: a missing source page ends
// the run, a missing target page is walked without writing.
template <bool OnMask, bool Wand>
void FloodFillOperation::FillRunRight(int x, int y)
{
    const uint8_t* tab = inTolerance_;
    const uint32_t fill = fillColor;
    int c = x + 1;
    while (c <= right) {
        ViewsAt(c, y);
        if (!sourceView_.base)
            break;
        // Last source column that the limit and both views cover. With right = 200, source x1 =
        // 128, target x1 = 192 and offsetX = 100 it is min(200, 127, 91) = 91.
        const int end = std::min(right, std::min(sourceView_.x1 - 1, targetView_.x1 - 1 - offsetX));
        const unsigned char* sp = sourceView_.at(c, y);
        const int ss = sourceView_.step;
        if (targetView_.base) {
            unsigned char* tp = targetView_.at(c + offsetX, y + offsetY);
            const int ts = targetView_.step;
            for (; c <= end && floodFillSourceIn<OnMask>(tab, sp); ++c, sp += ss, tp += ts)
                floodFillPut<Wand>(tp, fill);
        } else {
            for (; c <= end && floodFillSourceIn<OnMask>(tab, sp); ++c, sp += ss) {
            }
        }
        // Stopping at or before end means a closed pixel; otherwise only the page ran out and the
        // walk goes on.
        if (c <= end)
            break;
    }
    runRight = c - 1;
}

// Mirror of FillRunRight, with the result in runLeft. x0 is inclusive where x1 is not, so end
// needs no correction by one.
template <bool OnMask, bool Wand>
void FloodFillOperation::FillRunLeft(int x, int y)
{
    const uint8_t* tab = inTolerance_;
    const uint32_t fill = fillColor;
    int c = x - 1;
    while (c >= left) {
        ViewsAt(c, y);
        if (!sourceView_.base)
            break;
        const int end = std::max(left, std::max(sourceView_.x0, targetView_.x0 - offsetX));
        const unsigned char* sp = sourceView_.at(c, y);
        const int ss = sourceView_.step;
        if (targetView_.base) {
            unsigned char* tp = targetView_.at(c + offsetX, y + offsetY);
            const int ts = targetView_.step;
            for (; c >= end && floodFillSourceIn<OnMask>(tab, sp); --c, sp -= ss, tp -= ts)
                floodFillPut<Wand>(tp, fill);
        } else {
            for (; c >= end && floodFillSourceIn<OnMask>(tab, sp); --c, sp -= ss) {
            }
        }
        if (c >= end)
            break;
    }
    runLeft = c + 1;
}

// One seed per stretch of unfilled pixels inside the tolerance, at the
// stretch's last pixel; false when the seed stack is full.
bool FloodFillOperation::PushStretch(int x, int y)
{
    if (stack.size() >= stackLimit_)
        return false;
    stack.push_back(Point{x, y});
    return true;
}

// The stretches of columns c..end of row y, held by the current views from
// sp and tp on; a stretch still open at end stays open.
template <bool OnMask, bool Wand>
bool FloodFillOperation::RowStretches(const unsigned char* sp, const unsigned char* tp, int c, int end, int y,
                                      bool& inStretch, int& last)
{
    const uint8_t* tab = inTolerance_;
    const uint32_t fill = fillColor;
    const int ss = sourceView_.step, ts = targetView_.step;
    // A target pixel already holding the fill value counts as closed, which keeps finished rows
    // from being seeded again.
    for (; c <= end; ++c, sp += ss, tp += ts) {
        // The target test is the cheaper one, and rows already filled
        // fail it at once.
        if (!floodFillTargetIs<Wand>(tp, fill) && floodFillSourceIn<OnMask>(tab, sp)) {
            // inStretch and last belong to the caller, so a stretch can go on across a page edge.
            // For open columns 10..14, one seed at 14 is pushed once column 15 proves closed;
            // filling from it goes left over the rest.
            inStretch = true;
            last = c;
        } else if (inStretch) {
            if (!PushStretch(last, y))
                return false;
            inStretch = false;
        }
    }
    return true;
}

// x is runLeft and the right end is read from runRight, so both side walks must be done first.
template <bool OnMask, bool Wand>
bool FloodFillOperation::CheckRun(int x, int y)
{
    bool inStretch = false;
    int last = x;
    int c = x;
    while (c <= runRight) {
        ViewsAt(c, y);
        const int end = std::min(runRight, std::min(sourceView_.x1 - 1, targetView_.x1 - 1 - offsetX));
        if (!sourceView_.base || !targetView_.base) {
            // Nothing is open on this run: it ends a stretch.
            if (inStretch) {
                if (!PushStretch(last, y))
                    return false;
                inStretch = false;
            }
            c = end + 1;
            continue;
        }
        if (!RowStretches<OnMask, Wand>(sourceView_.at(c, y), targetView_.at(c + offsetX, y + offsetY), c, end, y,
                                        inStretch, last))
            return false;
        c = end + 1;
    }
    // A stretch that reaches the end of the run met no closed pixel to push it, so it is pushed
    // here.
    return !inStretch || PushStretch(last, y);
}

// The seed loop with the pixel kinds fixed. Most runs lie within one page
// together with the rows above and below them: those are walked from the
// page views set up once for the seed, and only runs that reach a page edge
// go through the general walks, which look pages up as they go. Pixels are
// read and written in the order of the general walks.
template <bool OnMask, bool Wand>
bool FloodFillOperation::SeedLoop()
{
    const uint8_t* tab = inTolerance_;
    const uint32_t fill = fillColor;
    bool ok = true;
    Point p;
    // Row y - 1 is pushed last and so followed first. A popped seed is filled without a new test,
    // as writing the fill twice changes nothing.
    while (ok && Pop(p)) {
        ViewsAt(p.x, p.y);
        const int y = p.y;
        if (!sourceView_.base || !targetView_.base) {
            if (targetView_.base)
                floodFillPut<Wand>(targetView_.at(p.x + offsetX, y + offsetY), fill);
            FillRunRight<OnMask, Wand>(p.x, y);
            FillRunLeft<OnMask, Wand>(p.x, y);
        } else {
            const unsigned char* sp0 = sourceView_.at(p.x, y);
            unsigned char* tp0 = targetView_.at(p.x + offsetX, y + offsetY);
            floodFillPut<Wand>(tp0, fill);
            // Regions grow row by row: rows a few away are read soon.
            for (const int dy : {-4, 4}) {
                // The address is formed only for rows inside the view; the prefetch is a hint and
                // changes no result.
                if (sourceView_.contains(p.x, y + dy))
                    __builtin_prefetch(sp0 + ptrdiff_t(dy) * sourceView_.stride);
                if (targetView_.contains(p.x + offsetX, y + offsetY + dy))
                    __builtin_prefetch(tp0 + ptrdiff_t(dy) * targetView_.stride);
            }
            const int ss = sourceView_.step, ts = targetView_.step;
            const int endR = std::min(right, std::min(sourceView_.x1 - 1, targetView_.x1 - 1 - offsetX));
            const int endL = std::max(left, std::max(sourceView_.x0, targetView_.x0 - offsetX));
            int c = p.x + 1;
            if (c <= endR) {
                const unsigned char* sp = sp0 + ss;
                unsigned char* tp = tp0 + ts;
                for (; c <= endR && floodFillSourceIn<OnMask>(tab, sp); ++c, sp += ss, tp += ts)
                    floodFillPut<Wand>(tp, fill);
            }
            // True when the page ended with every pixel open and the limit lies further right.
            // FillRunRight then starts at endR + 1 and overwrites runRight, so the value set here
            // must come before that call.
            const bool moreRight = c > endR && c <= right;
            runRight = c - 1;
            c = p.x - 1;
            if (c >= endL) {
                const unsigned char* sp = sp0 - ss;
                unsigned char* tp = tp0 - ts;
                for (; c >= endL && floodFillSourceIn<OnMask>(tab, sp); --c, sp -= ss, tp -= ts)
                    floodFillPut<Wand>(tp, fill);
            }
            const bool moreLeft = c < endL && c >= left;
            runLeft = c + 1;
            // The two sides touch different pixels, so either may go on
            // across its page edge last.
            if (moreRight)
                FillRunRight<OnMask, Wand>(endR, y);
            if (moreLeft)
                FillRunLeft<OnMask, Wand>(endL, y);
        }
        UpdateBounds(runLeft, runRight, y);
        for (const int yy : {y + 1, y - 1}) {
            // Once a push has failed the second row is skipped, so that its result can't hide the
            // failure.
            if (!ok || yy > bottom || yy < top)
                continue;
            const int ty = yy + offsetY;
            // The side walks may have moved the views or taken locks, so both are tested again.
            // With both ends of the run inside a view, the columns between them are too.
            if (sourceView_.base && targetView_.base && sourceView_.generation == source->lockGeneration() &&
                targetView_.generation == target->lockGeneration() && sourceView_.contains(runLeft, yy) &&
                sourceView_.contains(runRight, yy) && targetView_.contains(runLeft + offsetX, ty) &&
                targetView_.contains(runRight + offsetX, ty)) {
                bool inStretch = false;
                int last = runLeft;
                ok = RowStretches<OnMask, Wand>(sourceView_.at(runLeft, yy), targetView_.at(runLeft + offsetX, ty),
                                                runLeft, runRight, yy, inStretch, last) &&
                     (!inStretch || PushStretch(last, yy));
            } else
                ok = CheckRun<OnMask, Wand>(runLeft, yy);
        }
    }
    return ok;
}

bool FloodFillOperation::DoFlood(int x, int y, int l, int t, int r, int b, bool extend)
{
    left = l, top = t, right = r, bottom = b;
    if (x < left || x > right || y < top || y > bottom || !source || !target)
        return true;
    // Seeds are unfilled stretches of the neighbouring rows; far more of
    // them than pixels under the limits means a fault, not a region.
    const uint64_t area = uint64_t(int64_t(right) - left + 1) * uint64_t(int64_t(bottom) - top + 1);
    const uint64_t cap = uint64_t(1) << 26;
    // A 100 by 50 area allows 5000 * 4 + 64 = 20064 seeds; from about 16.7 million pixels on, the
    // cap of 2^26 applies.
    stackLimit_ = size_t(area * 4 + 64 < cap ? area * 4 + 64 : cap);
    sourceView_ = targetView_ = CachedSmartImage::PageView();
    bool ok = true;
    try {
        stack.push_back(Point{x, y});
        if (floodFillOnMask)
            ok = magicWandOp ? SeedLoop<true, true>() : SeedLoop<true, false>();
        else
            ok = magicWandOp ? SeedLoop<false, true>() : SeedLoop<false, false>();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A failed loop leaves seeds behind, and the next fill would start from them.
    EmptyStack();
    if (!ok)
        return false;
    if (extend && (minX <= left || minY <= top || maxX >= right || maxY >= bottom)) {
        fillColorChanged = true;
        // The bounding rectangle is inclusive: it is kept whole.
        const ilTile keep(minX, minY, 0, maxX - minX + 1, maxY - minY + 1, 1);
        // keep stays the exact filled bounds while whole goes through SnapOutTile; fillTile
        // receives both. For columns 10..19 the width is 19 - 10 + 1 = 10.
        ilTile whole = keep;
        SnapOutTile(whole);
        kr::TempReference<ilSmartImage> img = target->GetImage();
        const unsigned char bytes[4] = {uint8_t(fillColor), uint8_t(fillColor >> 8), uint8_t(fillColor >> 16),
                                        uint8_t(fillColor >> 24)};
        if (magicWandOp) {
            // bytes[3] is the byte PutFill writes in wand mode, so the tile fill and setFill use
            // the same value as the flood.
            img->fillTile(whole.x, whole.y, whole.nx, whole.ny, &bytes[3], nullptr, &keep);
            img->setFill(ilPixel(ilTypeUChar, 1, &bytes[3]));
        } else {
            img->fillTile(whole.x, whole.y, whole.nx, whole.ny, bytes, nullptr, &keep);
            img->setFill(ilPixel(ilTypeUChar, 4, bytes));
        }
    }
    return true;
}
