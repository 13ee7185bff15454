/*
 * Scan-converts an outline, given as sequence points or as lists of line segments, into a mask.
 * Either way, edges leave crossings in a map keyed by row and sorted by column; the crossings are
 * then taken in pairs and fillSpan writes 255 from one to the next. Pixels outside the spans keep
 * their earlier value. The row maps are not emptied between calls, so generateInto makes a new
 * generator for each mask.
 */
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

constexpr double kFlat = 1e-8;

// v + 0.5 truncated toward zero, so -0.7 gives 0. Values beyond the
// paged image's range are held at its edge rather than overflowing int.
int32_t roundCoord(double v)
{
    const double limit = double(SmartImage::kRange);
    const double s = v + 0.5;
    // Negated so that NaN, which fails every ordered comparison, also returns here and never
    // reaches the cast.
    if (!(s > -limit))
        return -int32_t(SmartImage::kRange);
    if (s > limit)
        return int32_t(SmartImage::kRange);
    return int32_t(s);
}

struct Sample {
    int32_t x, y;
    double dx, dy;
};

// The list must not be empty, since front and back are read at once. Duplicates are kept because
// they count in the later pairing. A key equal to the front's goes ahead of it, other equal keys
// go behind.
template <class T, class Key>
void insertSorted(kr::vector<T>& list, const T& value, Key key)
{
    const int32_t k = key(value);
    if (k <= key(list.front())) {
        list.insert(list.begin(), value);
    } else if (k >= key(list.back())) {
        list.push_back(value);
    } else {
        for (int i = 0; i + 1 < list.size(); ++i) {
            if (key(list[i]) <= k && k < key(list[i + 1])) {
                list.insert(list.begin() + (i + 1), value);
                return;
            }
        }
    }
}

}  // namespace

SelectionMaskGenerator::SelectionMaskGenerator(kr::TempReference<ilSmartImage> image)
    : writer_(new CachedSmartImage(image, 0, 0))
{
}

SelectionMaskGenerator::~SelectionMaskGenerator() { delete writer_; }

void SelectionMaskGenerator::_insertElement(int row, int column)
{
    auto found = rowCrossings_.find(row);
    if (found == rowCrossings_.end()) {
        kr::vector<int32_t> list;
        list.push_back(column);
        rowCrossings_.insert(row, list);
        return;
    }
    insertSorted(found->second, int32_t(column), [](int32_t v) { return v; });
}

void SelectionMaskGenerator::_insertElement(int row, const BoundaryPoint& point)
{
    auto found = rowBoundaryPoints_.find(row);
    if (found == rowBoundaryPoints_.end()) {
        kr::vector<BoundaryPoint> list;
        list.push_back(point);
        rowBoundaryPoints_.insert(row, list);
        return;
    }
    insertSorted(found->second, point, [](const BoundaryPoint& p) { return p.start; });
}

void SelectionMaskGenerator::fillSpan(int row, int from, int to)
{
    int x = from;
    while (x <= to) {
        const CachedSmartImage::PageView view = writer_->GetPageView(x, row, CachedSmartImage::kWrite);
        // Without a usable view the pixel is tried alone; x advances even when it cannot be had,
        // so the loop ends.
        if (!view.base || !view.contains(x, row)) {
            if (unsigned char* p = writer_->GetPixel(x, row, CachedSmartImage::kWrite))
                *p = 255;
            ++x;
            continue;
        }
        // x1 is exclusive while to is inclusive, hence the + 1. From 10 to 300 with a view ending
        // at 128, this pass writes 10 to 127 and the next starts at 128.
        const int end = std::min(to + 1, int(view.x1));
        if (view.step == 1) {
            std::memset(view.at(x, row), 255, size_t(end - x));
        } else {
            for (int c = x; c < end; ++c)
                *view.at(c, row) = 255;
        }
        x = end;
    }
}

void SelectionMaskGenerator::_initCurrentSize(const kr::vector<SequencePoint>& outline)
{
    minColumn_ = maxColumn_ = roundCoord(outline.front().x);
    minRow_ = maxRow_ = roundCoord(outline.front().y);
    for (const SequencePoint& p : outline) {
        const int32_t x = roundCoord(p.x), y = roundCoord(p.y);
        minColumn_ = std::min(minColumn_, x);
        maxColumn_ = std::max(maxColumn_, x);
        minRow_ = std::min(minRow_, y);
        maxRow_ = std::max(maxRow_, y);
    }
}

void SelectionMaskGenerator::_scanYOrientation(kr::vector<SequencePoint> outline)
{
    kr::vector<Sample> samples;
    for (const SequencePoint& e : outline) {
        const int32_t n = roundCoord(std::fabs(e.dy));
        if (n >= 1) {
            // Roughly one sample per row: an edge from (0, 0) with dx 6 and dy 3 gives (0, 0), (2,
            // 1) and (4, 2). Its end point is left to the edge that starts there.
            const double sx = e.dx / n, sy = e.dy / n;
            for (int32_t i = 0; i < n; ++i)
                samples.push_back(Sample{roundCoord(e.x + i * sx), roundCoord(e.y + i * sy), sx, sy});
        } else {
            samples.push_back(Sample{roundCoord(e.x), roundCoord(e.y), e.dx, e.dy});
        }
    }

    const int last = samples.size() - 1;
    int k = 0;
    while (k < samples.size()) {
        const Sample& s = samples[k];
        if (std::fabs(s.dy) > kFlat) {
            _insertElement(s.y, BoundaryPoint{s.x, s.x, 0});
            ++k;
            continue;
        }
        // A horizontal run: one crossing spanning it, up to the first
        // sample that leaves the row.
        const int32_t a = s.x, row = s.y;
        int j = k;
        while (j < last && std::fabs(samples[j].dy) < kFlat)
            ++j;
        const Sample& t = samples[j];
        if (j != last) {
            _insertElement(row, BoundaryPoint{std::min(a, t.x), std::max(a, t.x), 1});
            // The sample that ended the run is already inside the span; a crossing of its own
            // would upset the row's pairing.
            k = j + 1;
            continue;
        }
        // The run closes the outline: on the first sample's row it widens
        // the crossing the first sample made.
        const Sample& first = samples.front();
        if (row == first.y && !rowBoundaryPoints_.empty()) {
            auto found = rowBoundaryPoints_.find(row);
            if (found != rowBoundaryPoints_.end()) {
                for (BoundaryPoint& p : found->second)
                    if (p.start == first.x)
                        p = BoundaryPoint{std::min(a, first.x), std::max(a, first.x), 1};
            }
        } else {
            // An outline that is flat throughout also lands here while the map is still empty, and
            // becomes the row's single crossing.
            _insertElement(row, BoundaryPoint{std::min(a, t.x), std::max(a, t.x), 1});
        }
        break;
    }

    // A vertex that is a strict top or bottom in rows is crossed twice.
    outline.erase(std::remove_if(outline.begin(), outline.end(),
                                 [](const SequencePoint& e) { return std::fabs(e.dy) <= kFlat; }),
                  outline.end());
    // With flat edges gone, a vertex's neighbours are the nearest edges that change row, so a
    // plateau is tested like a tip.
    const int m = outline.size();
    if (m <= 2)
        return;
    for (int i = 0; i < m; ++i) {
        const SequencePoint& c = outline[i];
        const SequencePoint& p = outline[(i + m - 1) % m];
        const SequencePoint& n = outline[(i + 1) % m];
        const int64_t cy = roundCoord(c.y);
        // A negative product means the row direction reverses. Rows 5, 2, 5 give -3 * 3 = -9:
        // sampling left one crossing at the tip, and this second one keeps the row's count even.
        if ((cy - roundCoord(p.y)) * (roundCoord(n.y) - cy) < 0) {
            const int32_t cx = roundCoord(c.x);
            _insertElement(int32_t(cy), BoundaryPoint{cx, cx, 0});
        }
    }
}

void SelectionMaskGenerator::generateImage(const kr::vector<SequencePoint>& outline)
{
    if (outline.empty())
        return;
    _initCurrentSize(outline);
    _scanYOrientation(outline);
    for (auto it = rowBoundaryPoints_.begin(); it != rowBoundaryPoints_.end(); ++it) {
        const int32_t row = it->first;
        if (row < minRow_ || row > maxRow_)
            continue;
        const kr::vector<BoundaryPoint>& b = it->second;
        // A lone crossing has no partner, so it fills its own extent.
        if (b.size() == 1) {
            fillSpan(row, b[0].start, b[0].end);
            continue;
        }
        // Crossings 2 to 2 and 6 to 9 fill 2 to 9. When an odd count is left, the last crossing
        // draws nothing.
        for (int i = 0; i + 1 < b.size(); i += 2)
            fillSpan(row, b[i].start, b[i + 1].end);
    }
}

void SelectionMaskGenerator::_scanYOrientation(const kr::vector<LineSeg>& list)
{
    for (const LineSeg& s : list) {
        // Exactly one flag makes one crossing, and both make none.
        const bool left = (s.edgeFlags & LineSeg::eLeft) != 0, right = (s.edgeFlags & LineSeg::eRight) != 0;
        if (left != right) {
            _insertElement(s.y, s.x);
        } else if (!left) {
            // Entered twice so the count stays even: a lone 5, 5 fills one pixel, and 2, 5, 5, 9
            // still fills 2 to 9.
            _insertElement(s.y, s.x);
            _insertElement(s.y, s.x);
        }
    }
}

void SelectionMaskGenerator::_scanList(const kr::vector<kr::vector<LineSeg>>& lists)
{
    // The lists share one row map, so nesting makes holes: 0 and 10 from one list with 3 and 6
    // from another fill 0 to 3 and 6 to 10. A list of one segment adds nothing.
    for (const kr::vector<LineSeg>& list : lists)
        if (list.size() > 1)
            _scanYOrientation(list);
}

void SelectionMaskGenerator::generateImage(const kr::vector<kr::vector<LineSeg>>& lists)
{
    _scanList(lists);
    for (auto it = rowCrossings_.begin(); it != rowCrossings_.end(); ++it) {
        const kr::vector<int32_t>& c = it->second;
        for (int i = 0; i + 1 < c.size(); i += 2)
            fillSpan(it->first, c[i], c[i + 1]);
    }
}

// False only for a null mask; empty input returns true with nothing drawn.
template <class Input>
static bool generateInto(kr::TempReference<ilSmartImage> mask, const Input& input)
{
    if (mask.isNull())
        return false;
    SelectionMaskGenerator generator(mask);
    generator.generateImage(input);
    return true;
}

bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask, const kr::vector<kr::vector<LineSeg>>& lists)
{
    return generateInto(mask, lists);
}

bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask, const kr::vector<SequencePoint>& outline)
{
    return generateInto(mask, outline);
}

}  // namespace epIllustration
