#include "AddIns/Illustration/VectorUtilities/ModifySelectionUtil.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"

namespace epIllustration {

namespace {

// Beyond this radius the square's area no longer fits 64 bits; nothing of
// a buffer reaches such a count anyway.
constexpr int64_t kLargestExactRadius = int64_t(1) << 30;

bool usable(uint8_t* destination, const uint8_t* source, int width, int height)
{
    return destination && source && width > 0 && height > 0;
}

size_t pixelCount(int width, int height)
{
    return size_t(width) * size_t(height);
}

// A radius of 0 or below leaves the selection as it is.
bool copiedForNoRadius(uint8_t* destination, const uint8_t* source, int width, int height, int radius)
{
    if (radius > 0)
        return false;
    std::memcpy(destination, source, pixelCount(width, height));
    return true;
}

// The window never needs to reach further than the larger side.
int windowRadius(int radius, int width, int height)
{
    const int limit = std::max(width, height) - 1;
    return radius <= 0 ? 0 : std::min(radius, limit);
}

int64_t squareArea(int64_t radius)
{
    return radius > kLargestExactRadius ? std::numeric_limits<int64_t>::max() : (2 * radius + 1) * (2 * radius + 1);
}

// Sums of the square of radius r around every pixel of value(p), clipped
// to the buffer; handed to out(index, sum) row by row.
template <class Value, class Out>
void squareSums(const uint8_t* source, int width, int height, int r, Value value, Out out)
{
    const size_t w = size_t(width);
    std::vector<uint32_t> column(w, 0);
    std::vector<uint64_t> prefix(w + 1, 0);
    auto addRow = [&](int y, bool add) {
        const uint8_t* row = source + size_t(y) * w;
        for (size_t x = 0; x < w; ++x)
            column[x] = add ? column[x] + value(row[x]) : column[x] - value(row[x]);
    };
    for (int y = 0; y <= std::min(height - 1, r); ++y)
        addRow(y, true);
    for (int y = 0; y < height; ++y) {
        for (size_t x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + column[x];
        const size_t base = size_t(y) * w;
        for (int x = 0; x < width; ++x) {
            const size_t lo = size_t(std::max(0, x - r));
            const size_t hi = size_t(std::min(width - 1, x + r)) + 1;
            out(base + size_t(x), prefix[hi] - prefix[lo]);
        }
        if (y + r + 1 < height)
            addRow(y + r + 1, true);
        if (y - r >= 0)
            addRow(y - r, false);
    }
}

// Grows the set by the square of radius k: a row pass, then a column pass
// walked row by row with the nearest set row above and below each column.
// With outside set, positions beyond the buffer belong to the set.
void dilateSquare(std::vector<uint8_t>& set, int width, int height, int k, bool outside)
{
    if (k <= 0)
        return;
    const size_t w = size_t(width);
    const int far = std::numeric_limits<int>::max() / 4;
    std::vector<uint8_t> out(set.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = &set[size_t(y) * w];
        uint8_t* o = &out[size_t(y) * w];
        int last = outside ? -1 : -far;
        for (int x = 0; x < width; ++x) {
            if (in[x])
                last = x;
            o[x] = x - last <= k ? 1 : 0;
        }
        int next = outside ? width : width + far;
        for (int x = width - 1; x >= 0; --x) {
            if (in[x])
                next = x;
            if (next - x <= k)
                o[x] = 1;
        }
    }
    set.swap(out);
    std::vector<int> last(w, outside ? -1 : -far), next(w, outside ? height : height + far);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = &set[size_t(y) * w];
        uint8_t* o = &out[size_t(y) * w];
        for (size_t x = 0; x < w; ++x) {
            if (in[x])
                last[x] = y;
            o[x] = y - last[x] <= k ? 1 : 0;
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* in = &set[size_t(y) * w];
        uint8_t* o = &out[size_t(y) * w];
        for (size_t x = 0; x < w; ++x) {
            if (in[x])
                next[x] = y;
            if (next[x] - y <= k)
                o[x] = 1;
        }
    }
    set.swap(out);
}

// Grows the set by the diamond |dx| + |dy| <= r through the city-block
// distance, which two raster passes give exactly.
void dilateDiamond(std::vector<uint8_t>& set, int width, int height, int r, bool outside)
{
    if (r <= 0)
        return;
    const size_t w = size_t(width);
    const int32_t far = std::numeric_limits<int32_t>::max() / 2;
    std::vector<int32_t> d(set.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            int32_t v = set[i] ? 0 : far;
            if (outside)
                v = std::min({v, int32_t(x + 1), int32_t(y + 1), int32_t(width - x), int32_t(height - y)});
            d[i] = v;
        }
    // Forward: from the left and from above; backward: from the right and
    // from below; each row takes the finished row beside it, then runs along
    // itself.
    for (int y = 0; y < height; ++y) {
        int32_t* row = &d[size_t(y) * w];
        const int32_t* up = y > 0 ? row - w : nullptr;
        if (up)
            for (size_t x = 0; x < w; ++x)
                row[x] = std::min(row[x], up[x] + 1);
        for (size_t x = 1; x < w; ++x)
            row[x] = std::min(row[x], row[x - 1] + 1);
    }
    for (int y = height - 1; y >= 0; --y) {
        int32_t* row = &d[size_t(y) * w];
        const int32_t* down = y + 1 < height ? row + w : nullptr;
        if (down)
            for (size_t x = 0; x < w; ++x)
                row[x] = std::min(row[x], down[x] + 1);
        for (size_t x = w - 1; x-- > 0;)
            row[x] = std::min(row[x], row[x + 1] + 1);
    }
    for (size_t i = 0; i < set.size(); ++i)
        set[i] = d[i] <= r ? 1 : 0;
}

}  // namespace

ModifySelectionUtil::~ModifySelectionUtil() = default;

int64_t ModifySelectionUtil::octagonArea(int64_t n)
{
    if (n > kLargestExactRadius)
        return std::numeric_limits<int64_t>::max();
    const int64_t h = n / 2;
    return (2 * n + 1) * (2 * n + 1) - 2 * h * (h + 1);
}

bool ModifySelectionUtil::featherSelection(uint8_t* destination, const uint8_t* source, int width, int height,
                                           int radius)
{
    if (!usable(destination, source, width, height))
        return false;
    if (copiedForNoRadius(destination, source, width, height, radius))
        return true;
    // The full square of the radius as given, so that the edges fall off.
    const double area = (2.0 * radius + 1.0) * (2.0 * radius + 1.0);
    squareSums(source, width, height, windowRadius(radius, width, height), [](uint8_t v) { return uint32_t(v); },
               [&](size_t i, uint64_t sum) { destination[i] = uint8_t(double(sum) / area); });
    return true;
}

bool ModifySelectionUtil::soomthSelection(uint8_t* destination, const uint8_t* source, int width, int height,
                                          int radius)
{
    if (!usable(destination, source, width, height))
        return false;
    if (copiedForNoRadius(destination, source, width, height, radius))
        return true;
    const int64_t half = squareArea(radius) / 2;
    squareSums(source, width, height, windowRadius(radius, width, height),
               [](uint8_t v) { return v == 255 ? 1u : 0u; },
               [&](size_t i, uint64_t count) { destination[i] = int64_t(count) > half ? 255 : 0; });
    return true;
}

bool ModifySelectionUtil::expandSelection(uint8_t* destination, const uint8_t* source, int width, int height,
                                          int radius)
{
    if (!usable(destination, source, width, height))
        return false;
    if (copiedForNoRadius(destination, source, width, height, radius))
        return true;
    traversalImageWithOctange(destination, source, width, height, radius, 0);
    return true;
}

bool ModifySelectionUtil::contractSelection(uint8_t* destination, const uint8_t* source, int width, int height,
                                            int radius)
{
    if (!usable(destination, source, width, height))
        return false;
    if (copiedForNoRadius(destination, source, width, height, radius))
        return true;
    // Every pixel of the octagon of the radius as given: a radius past the
    // buffer leaves nothing.
    const int64_t all = octagonArea(radius);
    traversalImageWithOctange(destination, source, width, height, radius,
                              all == std::numeric_limits<int64_t>::max() ? all : all - 1);
    return true;
}

void ModifySelectionUtil::traversalImageWithOctange(uint8_t* destination, const uint8_t* source, int width,
                                                    int height, int n, int64_t threshold)
{
    const size_t count = pixelCount(width, height);
    std::memset(destination, 0, count);
    n = windowRadius(n, width, height);
    const int h = n / 2;
    const int k = n - h;
    const int64_t area = octagonArea(n);
    if (area < threshold)
        return;
    // The octagon is the square of radius n - h grown by the diamond of
    // radius h, so counts of "any" and "all" are dilations; other
    // thresholds count directly.
    if (threshold == 0 || threshold == area - 1) {
        const bool any = threshold == 0;
        std::vector<uint8_t> set(count);
        for (size_t i = 0; i < count; ++i)
            set[i] = (source[i] == 255) == any ? 1 : 0;
        dilateSquare(set, width, height, k, !any);
        dilateDiamond(set, width, height, h, !any);
        for (size_t i = 0; i < count; ++i)
            destination[i] = (set[i] != 0) == any ? 255 : 0;
        return;
    }
    const size_t w = size_t(width);
    std::vector<uint32_t> prefix(count + size_t(height), 0);  // per row, width + 1 entries
    for (int y = 0; y < height; ++y) {
        uint32_t* p = &prefix[size_t(y) * (w + 1)];
        for (size_t x = 0; x < w; ++x)
            p[x + 1] = p[x] + (source[size_t(y) * w + x] == 255 ? 1u : 0u);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int64_t inside = 0;
            for (int dy = std::max(-n, -y); dy <= std::min(n, height - 1 - y); ++dy) {
                const int half = std::min(n, 2 * n - h - std::abs(dy));
                const uint32_t* p = &prefix[size_t(y + dy) * (w + 1)];
                inside += p[size_t(std::min(width - 1, x + half)) + 1] - p[size_t(std::max(0, x - half))];
            }
            if (inside > threshold)
                destination[size_t(y) * w + size_t(x)] = 255;
        }
}

bool featherSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius)
{
    return ModifySelectionUtil().featherSelection(out, in, width, height, radius);
}

bool expandSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius)
{
    return ModifySelectionUtil().expandSelection(out, in, width, height, radius);
}

bool contractSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius)
{
    return ModifySelectionUtil().contractSelection(out, in, width, height, radius);
}

bool soomthSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius)
{
    return ModifySelectionUtil().soomthSelection(out, in, width, height, radius);
}

}  // namespace epIllustration
