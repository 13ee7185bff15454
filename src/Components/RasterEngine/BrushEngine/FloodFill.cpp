#include "RasterEngine/BrushEngine/FloodFill.h"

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

void FloodFill::MakeClippedShadow(const Shadow* s, int a, int b, int y)
{
    if (a < s->lx - 1)
        NewShadow(a, s->lx - 2, y, s->y);
    if (s->rx + 1 < b)
        NewShadow(s->rx + 2, b, y, s->y);
}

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
        const int start = a == s->lx ? FindLeftRunEnd(a, row) : a;
        const int b = FindRightRunEnd(a, row);
        SetRun(start, b, row);
        UpdateBounds(start, b, row);
        MakeShadows(start, b);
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
    if (!p)
        return false;
    if (floodFillOnMask)
        return std::abs(int(p[0]) - int(seed & 0xff)) <= tolerance;
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(p[i]) - int((seed >> (8 * i)) & 0xff)) > tolerance)
            return false;
    return true;
}

bool FloodFillOperation::IsFillColor(int x, int y)
{
    const unsigned char* p = target->GetPixel(x + offsetX, y + offsetY, CachedSmartImage::kWrite);
    if (!p)
        return true;  // nothing to fill there
    if (magicWandOp)
        return p[0] == uint8_t(fillColor >> 24);
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == fillColor;
}

void FloodFillOperation::SetPoint(int x, int y)
{
    unsigned char* p = target->GetPixel(x + offsetX, y + offsetY, CachedSmartImage::kWrite);
    if (!p)
        return;
    if (magicWandOp)
        p[0] = uint8_t(fillColor >> 24);
    else
        std::memcpy(p, &fillColor, 4);
}

void FloodFillOperation::FillToRight(int x, int y)
{
    int c = x + 1;
    while (c <= right && IsPointIn(c, y)) {
        SetPoint(c, y);
        ++c;
    }
    runRight = c - 1;
}

void FloodFillOperation::FillToLeft(int x, int y)
{
    int c = x - 1;
    while (c >= left && IsPointIn(c, y)) {
        SetPoint(c, y);
        --c;
    }
    runLeft = c + 1;
}

bool FloodFillOperation::CheckLine(int x, int y)
{
    bool inStretch = false;
    int last = x;
    for (int c = x; c <= runRight; ++c) {
        const bool open = IsPointIn(c, y) && !IsFillColor(c, y);
        if (open) {
            inStretch = true;
            last = c;
        } else if (inStretch) {
            if (stack.size() >= stackLimit_)
                return false;
            stack.push_back(Point{last, y});
            inStretch = false;
        }
    }
    if (inStretch) {
        if (stack.size() >= stackLimit_)
            return false;
        stack.push_back(Point{last, y});
    }
    return true;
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
    stackLimit_ = size_t(area * 4 + 64 < cap ? area * 4 + 64 : cap);
    bool ok = true;
    try {
        stack.push_back(Point{x, y});
        Point p;
        while (ok && Pop(p)) {
            SetPoint(p.x, p.y);
            FillToRight(p.x, p.y);
            FillToLeft(p.x, p.y);
            UpdateBounds(runLeft, runRight, p.y);
            if (p.y + 1 <= bottom)
                ok = CheckLine(runLeft, p.y + 1);
            if (ok && p.y - 1 >= top)
                ok = CheckLine(runLeft, p.y - 1);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    EmptyStack();
    if (!ok)
        return false;
    if (extend && (minX <= left || minY <= top || maxX >= right || maxY >= bottom)) {
        fillColorChanged = true;
        // The bounding rectangle is inclusive: it is kept whole.
        const ilTile keep(minX, minY, 0, maxX - minX + 1, maxY - minY + 1, 1);
        ilTile whole = keep;
        SnapOutTile(whole);
        kr::TempReference<ilSmartImage> img = target->GetImage();
        const unsigned char bytes[4] = {uint8_t(fillColor), uint8_t(fillColor >> 8), uint8_t(fillColor >> 16),
                                        uint8_t(fillColor >> 24)};
        if (magicWandOp) {
            img->fillTile(whole.x, whole.y, whole.nx, whole.ny, &bytes[3], nullptr, &keep);
            img->setFill(ilPixel(ilTypeUChar, 1, &bytes[3]));
        } else {
            img->fillTile(whole.x, whole.y, whole.nx, whole.ny, bytes, nullptr, &keep);
            img->setFill(ilPixel(ilTypeUChar, 4, bytes));
        }
    }
    return true;
}
