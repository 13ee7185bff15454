/*
 * Turns a mask image into a list of boundary pixels, each with bits for the sides that face
 * outside. The public conversion fixes the threshold, lets the private one walk the pages that
 * meet both area and canvas, and sorts the result if asked. Solid pages and pages with individual
 * pixels take separate paths, but both append to the same list. Neighbours across a page border
 * are looked up through the image, so a shape spanning several pages gets no false edges between
 * them.
 */
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"

#include <algorithm>

#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

constexpr int kPage = SmartImgPage::kSize;

// True when the whole page holds one value above the threshold; a four-byte pixel is judged by its
// low byte. A null page counts as not solid.
bool solidAbove(SmartImgPage* page, unsigned char threshold)
{
    if (!page || !page->IsSolidFilled())
        return false;
    const int size = page->GetPixelSize();
    return (size == 1 || size == 4) && (page->GetFillValue() & 0xFFu) > threshold;
}

}  // namespace

ImageToLineSegsConvertor::ImageToLineSegsConvertor(kr::TempReference<ilSmartImage> image, ilTile area) : image_(image)
{
    SmartImgPage::FindOrigin(area.x, area.y, firstColumn_, firstRow_);
    endColumn_ = area.x + area.nx;
    endRow_ = area.y + area.ny;
}

ImageToLineSegsConvertor::~ImageToLineSegsConvertor() { image_.release(); }

kr::vector<kr::vector<LineSeg>> ImageToLineSegsConvertor::doConvert(int width, int height, bool sort)
{
    // The cast picks the private overload, as a plain 128 would be ambiguous between bool and
    // unsigned char. The comparison is strict, so 129 is the lowest inside value.
    kr::vector<kr::vector<LineSeg>> lists = doConvert(width, height, static_cast<unsigned char>(128));
    if (sort) {
        // Pages are walked one after another and a solid page emits whole borders, so the list
        // does not come out in row order by itself.
        for (kr::vector<LineSeg>& list : lists)
            std::sort(list.begin(), list.end(), [](const LineSeg& a, const LineSeg& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            });
    }
    return lists;
}

kr::vector<kr::vector<LineSeg>> ImageToLineSegsConvertor::doConvert(int width, int height, unsigned char threshold)
{
    kr::vector<kr::vector<LineSeg>> lists;
    if (image_.isNull() || width <= 0 || height <= 0)
        return lists;
    // Pages left of or above the canvas hold nothing the canvas shows.
    const int firstX = std::max(firstColumn_, 0), firstY = std::max(firstRow_, 0);
    const int endX = std::min(endColumn_, width), endY = std::min(endRow_, height);
    kr::vector<LineSeg> list;
    for (int py = firstY; py < endY; py += kPage) {
        for (int px = firstX; px < endX; px += kPage) {
            SmartImgPage* page = image_->FindPageFromOrigin(px, py, 0);
            if (!page)
                continue;
            if (page->IsSolidFilled())
                convertSolidPage(page, px, py, width, height, list, threshold);
            else
                convertPixelPage(page, px, py, width, height, list, threshold);
        }
    }
    if (!list.empty())
        lists.push_back(std::move(list));
    return lists;
}

bool ImageToLineSegsConvertor::isMasked(int x, int y, unsigned char threshold)
{
    if (x < 0 || y < 0 || x > endColumn_ || y > endRow_)
        return true;
    return (image_->GetPixel(x, y) & 0xFFu) <= threshold;
}

// Lets convertSolidPage() drop a whole border with one lookup. False is no verdict on the border:
// its pixels are then tested one by one.
bool ImageToLineSegsConvertor::isSolidInside(int pageX, int pageY, unsigned char threshold)
{
    return solidAbove(image_->FindPageFromOrigin(pageX, pageY, 0), threshold);
}

void ImageToLineSegsConvertor::convertPixelPage(SmartImgPage* page, int pageX, int pageY, int width, int height,
                                                kr::vector<LineSeg>& list, unsigned char threshold)
{
    // Resident pages are read in place: the page call per neighbour costs
    // most of the walk otherwise.
    const unsigned char* bytes = nullptr;
    int step = 1;
    if (page->IsInMemory() && page->GetDataPtr() && (page->GetPixelSize() == 1 || page->GetPixelSize() == 4)) {
        bytes = static_cast<const unsigned char*>(page->GetDataPtr());
        step = page->GetPixelSize();
    }
    // The offset counts pixels, not bytes, which is why the four-byte case indexes through a
    // 32-bit pointer.
    auto inside = [&](int j, int i) {
        const int k = SmartImgPage::GetPixelOffset(j, i);
        const unsigned v = !bytes ? page->GetPixel(j, i)
            : step == 1           ? unsigned(bytes[k])
                                  : unsigned(reinterpret_cast<const uint32_t*>(bytes)[k]);
        return (v & 0xFFu) > threshold;
    };
    for (int i = 0; i < kPage && pageY + i < height; ++i) {
        const int y = pageY + i;
        for (int j = 0; j < kPage && pageX + j < width; ++j) {
            if (!inside(j, i))
                continue;
            const int x = pageX + j;
            int32_t sides = 0;
            // The canvas edge is tested first and needs no lookup. Within the page the neighbour
            // is read directly; on the page border isMasked() asks the image instead. A lone
            // inside pixel collects all four bits, while one with four inside neighbours keeps 0
            // and is not listed.
            if (x == 0 || (j > 0 ? !inside(j - 1, i) : isMasked(x - 1, y, threshold)))
                sides |= LineSeg::eLeft;
            if (y == 0 || (i > 0 ? !inside(j, i - 1) : isMasked(x, y - 1, threshold)))
                sides |= LineSeg::eAbove;
            if (x + 1 == width || (j != kPage - 1 ? !inside(j + 1, i) : isMasked(x + 1, y, threshold)))
                sides |= LineSeg::eRight;
            if (y + 1 == height || (i != kPage - 1 ? !inside(j, i + 1) : isMasked(x, y + 1, threshold)))
                sides |= LineSeg::eBelow;
            if (sides)
                list.push_back(LineSeg(x, y, sides));
        }
    }
}

void ImageToLineSegsConvertor::convertSolidPage(SmartImgPage* page, int pageX, int pageY, int width, int height,
                                                kr::vector<LineSeg>& list, unsigned char threshold)
{
    // A page with no inside pixel adds nothing; the inside pixels next to it are found when their
    // own pages are converted.
    if (!solidAbove(page, threshold))
        return;
    int lastX = pageX + kPage - 1, lastY = pageY + kPage - 1;
    bool rightEdge = false, bottomEdge = false;
    // A page reaching past the canvas is cut to its last column: with a width of 100, lastX
    // becomes 99 and that column faces outside.
    if (lastX >= width)
        lastX = width - 1, rightEdge = true;
    if (lastY >= height)
        lastY = height - 1, bottomEdge = true;
    const bool leftEdge = pageX == 0, topEdge = pageY == 0;
    int32_t topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;

    // One border of the page: a run along it, its ends gathered into the
    // corner accumulators.
    auto border = [&](bool horizontal, int fixed, int outside, bool edge, int32_t bit, int32_t& first, int32_t& last) {
        const int from = horizontal ? pageX : pageY, to = horizontal ? lastX : lastY;
        for (int v = from; v <= to; ++v) {
            // At a canvas edge the whole run faces outside; elsewhere the pixel just across the
            // border decides.
            const bool out = edge || (horizontal ? isMasked(v, outside, threshold) : isMasked(outside, v, threshold));
            if (!out)
                continue;
            // A corner pixel lies on two borders. Collecting its bits first gives one segment for
            // both sides: a page with nothing above or to its left ends with topLeft = eAbove +
            // eLeft. Each border adds its own bit, so the sum never adds a bit twice.
            if (v == from)
                first += bit;
            else if (v == to)
                last += bit;
            else
                list.push_back(horizontal ? LineSeg(v, fixed, bit) : LineSeg(fixed, v, bit));
        }
    };
    // If the page above is solid and inside too, no pixel of this border faces outside and the run
    // is skipped. The other three borders follow the same pattern.
    if (topEdge || !isSolidInside(pageX, pageY - kPage, threshold))
        border(true, pageY, pageY - 1, topEdge, LineSeg::eAbove, topLeft, topRight);
    if (bottomEdge || !isSolidInside(pageX, pageY + kPage, threshold))
        border(true, lastY, lastY + 1, bottomEdge, LineSeg::eBelow, bottomLeft, bottomRight);
    if (leftEdge || !isSolidInside(pageX - kPage, pageY, threshold))
        border(false, pageX, pageX - 1, leftEdge, LineSeg::eLeft, topLeft, bottomLeft);
    if (rightEdge || !isSolidInside(pageX + kPage, pageY, threshold))
        border(false, lastX, lastX + 1, rightEdge, LineSeg::eRight, topRight, bottomRight);

    if (topLeft)
        list.push_back(LineSeg(pageX, pageY, topLeft));
    if (bottomLeft)
        list.push_back(LineSeg(pageX, lastY, bottomLeft));
    if (topRight)
        list.push_back(LineSeg(lastX, pageY, topRight));
    if (bottomRight)
        list.push_back(LineSeg(lastX, lastY, bottomRight));
}

}  // namespace epIllustration
