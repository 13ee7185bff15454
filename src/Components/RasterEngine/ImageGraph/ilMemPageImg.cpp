/*
 * Keeps an image as a tree of reference-counted pages, four by four at each level, and serves
 * rectangular reads and writes from it. The image forwards a transfer to its root table. The table
 * asks an iterator which cells the rectangle touches, shifts the buffer box into each cell's
 * coordinates and calls the cell, which is a leaf or another table. Leaves write zeros, read a
 * constant image or use a small memory image. The constructors build the tree from one pixel value
 * or by copying 8-bit data, and copies of an image share one tree.
 */
#include "RasterEngine/ImageGraph/ilMemPageImg.h"

#include <cstring>

#include "RasterEngine/ImageGraph/ilData.h"

// Constant initialised, so other static initialisers can use the list before any dynamic
// initialisation has run.
constinit const ilClassList ilMemPageImg::classList("ilMemPageImg", &ilWQMImage::classList);

ilMemPage::~ilMemPage() = default;

// These four casts answer null when the page is of another kind; getSubPageSize() relies on that
// to tell a nested table from a leaf.
ilMemPageEmpty* ilMemPage::as_ilMemPageEmpty() { return dynamic_cast<ilMemPageEmpty*>(this); }
ilMemPageSolid* ilMemPage::as_ilMemPageSolid() { return dynamic_cast<ilMemPageSolid*>(this); }
ilMemPageColor* ilMemPage::as_ilMemPageColor() { return dynamic_cast<ilMemPageColor*>(this); }
ilMemPageTable* ilMemPage::as_ilMemPageTable() { return dynamic_cast<ilMemPageTable*>(this); }

// ---------------------------------------------------------------- leaves

ilMemPageEmpty* ilMemPageEmpty::createMemPageEmpty(int w, int h) { return new ilMemPageEmpty(w, h); }

// The argument is a channel count, not a size. It matters only for reads whose config names no
// channel count.
ilMemPageEmpty* ilMemPageEmpty::createMemPageEmpty(int channels)
{
    ilMemPageEmpty* p = new ilMemPageEmpty(128, 128);
    p->m_channels = channels;
    return p;
}

ilStatus ilMemPageEmpty::getSubTile3D(int x, int y, int, int nx, int ny, int, void* data, int bx, int by, int,
                                      int bnx, int, int, const ilConfig* config)
{
    // An empty request or a null buffer counts as done, not as an error.
    if (nx <= 0 || ny <= 0 || !data)
        return ilStatusOk;
    // One element of the buffer's type per channel.
    const ilType type = (config && config->type != ilTypeUndefined) ? config->type : ilTypeUChar;
    const int chans = (config && config->numChans > 0) ? config->numChans : m_channels;
    // Bytes per pixel. If ilDataSize() gives no usable size, one byte per channel is assumed.
    const int64_t px = ilDataSize(type, chans) > 0 ? ilDataSize(type, chans) : chans;
    // The buffer's first pixel stands for (bx, by), so the tile starts dx columns and dy rows into
    // it.
    const int dx = x - bx, dy = y - by;
    int width = nx;
    // Cut the run at the end of the buffer row, or memset would spill into the next one. With x =
    // 10, bx = 8, nx = 20 and bnx = 16, dx is 2 and the width drops from 20 to 14.
    if (dx + width > bnx)
        width = bnx - dx;
    if (width <= 0 || dx < 0 || dy < 0)
        return ilStatusOk;
    // The offset is computed in 64 bits, because rows times bnx times pixel size can pass the int
    // range in large buffers.
    for (int r = 0; r < ny; ++r)
        std::memset(static_cast<uint8_t*>(data) + ((int64_t(dy) + r) * bnx + dx) * px, 0, size_t(int64_t(width) * px));
    return ilStatusOk;
}

ilMemPageSolid* ilMemPageSolid::createMemPageSolid(int w, int h) { return new ilMemPageSolid(w, h); }

ilMemPageSolid* ilMemPageSolid::createMemPageSolid(ilConstImg* image)
{
    ilMemPageSolid* p = new ilMemPageSolid(128, 128);
    p->m_image = image;
    return p;
}

ilStatus ilMemPageSolid::getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                      int bnx, int bny, int bnz, const ilConfig* config)
{
    // A page made by size alone has no image until setConstImg() is called.
    if (!m_image)
        return ilStatusNoData;
    return m_image->getSubTile3D(x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilMemPageColor* ilMemPageColor::createMemPageColor(int w, int h) { return new ilMemPageColor(w, h); }

ilMemPageColor* ilMemPageColor::createMemPageColor(ilZTMemoryImg* image)
{
    ilMemPageColor* p = new ilMemPageColor(128, 128);
    p->m_image = image;
    return p;
}

// Gives the page a fresh 8-bit, four-channel image of the page's own size, painted all over with
// the pixel. An image attached earlier is replaced, even when the new one fails its reset.
void ilMemPageColor::initalizeMemoryImg(const ilPixel& pixel)
{
    kr::TempReference<ilZTMemoryImg> im(
        new ilZTMemoryImg(ilSize(m_width, m_height, 1, 4), ilTypeUChar, ilOrderInterleaved, true));
    if (im->resetCheck() == ilStatusOk) {
        im->setFill(pixel);
        ilPixel v;
        // fillTile3D() gets bare element values here, with no config to describe them, so they
        // must already have the image's type and channel count.
        v.convert(pixel, ilTypeUChar, 4);
        im->fillTile3D(0, 0, 0, m_width, m_height, 1, v.elems());
    }
    m_image = im;
}

ilStatus ilMemPageColor::getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                      int bnx, int bny, int bnz, const ilConfig* config)
{
    if (!m_image)
        return ilStatusNoData;
    // The request is cut to the box the buffer covers, so the image is not asked for pixels that
    // have no place in the buffer.
    const ilTile part(ilTile(x, y, z, nx, ny, nz), ilTile(bx, by, bz, bnx, bny, bnz));
    return m_image->getSubTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, data, bx, by, bz, bnx, bny, bnz,
                                 config);
}

ilStatus ilMemPageColor::setSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                      int bnx, int bny, int bnz, const ilConfig* config)
{
    if (!m_image)
        return ilStatusNoData;
    return m_image->setSubTile3D(x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

// ---------------------------------------------------------------- tables

ilMemPage* ilMemPageTable::getMemPage(int column, int row) const
{
    if (column < 0 || column > 3 || row < 0 || row > 3)
        return nullptr;
    // Cells are stored row by row: column 2 of row 1 is index 2 + 4 * 1 = 6.
    return m_pages[column + 4 * row].get();
}

void ilMemPageTable::setMemPage(int column, int row, ilMemPage* page)
{
    if (column >= 0 && column < 4 && row >= 0 && row < 4)
        m_pages[column + 4 * row] = page;
}

void ilMemPageTable::setMemPage(int index, ilMemPage* page)
{
    if (index >= 0 && index < 16)
        m_pages[index] = page;
}

void ilMemPageTable::setMemTable(const kr::vector<kr::Reference<ilMemPage>>& pages)
{
    // A list shorter than 16 leaves the remaining cells as they were; entries past the sixteenth
    // are ignored.
    for (int i = 0; i < 16 && i < pages.size(); ++i)
        m_pages[i] = pages[i];
}

// Finds the side of one cell by descending through cell 0. A leaf there means 128, and each nested
// table multiplies by 4, so a table of tables of leaves answers 512. This works because build()
// gives cell 0 the full cell side along at least one axis whenever it is a nested table.
int ilMemPageTable::getSubPageSize() const
{
    ilMemPage* first = m_pages[0].get();
    if (!first)
        return 128;
    if (ilMemPageTable* t = first->as_ilMemPageTable())
        return 4 * t->getSubPageSize();
    return 128;
}

// Looks along the top row for the last column with coloured content and adds its width to the full
// cells before it. Leaves count as 128 even when partly used: an image 300 wide has coloured
// columns 0 to 2, which gives 2 * 128 + 128 = 384. A table without coloured pages in that row
// answers 0.
int ilMemPageTable::getPageWidth() const
{
    for (int j = 3; j >= 0; --j) {
        ilMemPage* p = m_pages[j].get();
        if (p && p->getNumberOfColoredPage() != 0)
            return j * m_pages[0]->getPageWidth() + p->getPageWidth();
    }
    return 0;
}

int ilMemPageTable::getPageHeight() const
{
    // The same search as for the width, down the first column, whose cells are indices 0, 4, 8 and
    // 12.
    for (int i = 3; i >= 0; --i) {
        ilMemPage* p = m_pages[4 * i].get();
        if (p && p->getNumberOfColoredPage() != 0)
            return i * m_pages[0]->getPageHeight() + p->getPageHeight();
    }
    return 0;
}

int ilMemPageTable::getNumberOfColoredPage() const
{
    int n = 0;
    for (const auto& p : m_pages)
        if (p)
            n += p->getNumberOfColoredPage();
    return n;
}

// The result for an image without area: it has no coloured page, so its width and height come out
// as 0.
ilMemPageTable* ilMemPageTable::createEmpty()
{
    ilMemPageTable* t = new ilMemPageTable();
    for (auto& p : t->m_pages)
        p = ilMemPageEmpty::createMemPageEmpty(128, 128);
    return t;
}

// Each of the 16 cells gets its own constant image, so replacing one cell's image leaves the
// others alone.
ilMemPageTable* ilMemPageTable::createMemPageTable(const ilPixel& pixel)
{
    ilMemPageTable* t = new ilMemPageTable();
    for (auto& p : t->m_pages)
        p = ilMemPageSolid::createMemPageSolid(new ilConstImg(pixel));
    return t;
}

// Copies up to 128 x 128 pixels into a new leaf. Offset and stride count pixels, not bytes, and
// are scaled by c: with offset 128, stride 300 and c = 4, row 2 starts at byte (128 + 600) * 4 =
// 2912. The w and h of an edge cell may be smaller than 128; the rest of the leaf is not written
// here.
ilMemPageColor* ilMemPageTable::colorFromData(int w, int h, const uint8_t* data, int64_t offset, int64_t stride, int c)
{
    ilZTMemoryImg* im = new ilZTMemoryImg(ilSize(128, 128, 1, c), ilTypeUChar, ilOrderInterleaved, true);
    ilMemPageColor* page = ilMemPageColor::createMemPageColor(im);
    uint8_t* dst = static_cast<uint8_t*>(im->getDataPtr());
    // Only one or four channels are copied. With another count, or with null data, the page comes
    // back without any source pixels.
    if (dst && data && (c == 1 || c == 4)) {
        for (int r = 0; r < h && r < 128; ++r)
            std::memcpy(dst + size_t(r) * 128 * size_t(c), data + size_t(c) * size_t(offset + r * stride),
                        size_t(w < 128 ? w : 128) * size_t(c));
    }
    return page;
}

// Builds a table whose 16 cells are all completely covered by the source. The side must equal 512
// * 4^level, so that cells reach exactly 128 at level 0; a side of 2048 at level 1 has cells of
// 512, each again a table of 128 leaves.
ilMemPageTable* ilMemPageTable::createFull(int level, int side, const uint8_t* data, int64_t offset, int64_t stride,
                                           int c)
{
    ilMemPageTable* t = new ilMemPageTable();
    const int cell = side / 4;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // First source pixel of the cell. With side 512, stride 512 and offset 0, row 1 and
            // column 2 give 128 * 512 + 2 * 128 = 65792.
            const int64_t at = offset + int64_t(i) * cell * stride + int64_t(j) * cell;
            if (level == 0)
                t->m_pages[j + 4 * i] = colorFromData(128, 128, data, at, stride, c);
            else
                t->m_pages[j + 4 * i] = createFull(level - 1, cell, data, at, stride, c);
        }
    return t;
}

// Builds the tree for any size. It picks the smallest cell size with which four cells span the
// longer side, then fills whole cells with createFull(), partial ones by recursion and uncovered
// ones with empty pages.
ilMemPageTable* ilMemPageTable::build(int W, int H, const uint8_t* data, int64_t offset, int64_t stride, int c)
{
    if (W <= 0 || H <= 0)
        return createEmpty();
    // A square of side 512, 2048, 8192 and so on fills its tree exactly and needs no edge
    // handling. A side of 1024 is a power of two but not in that series, so it goes on to the
    // general path.
    if (W == H && (W & (W - 1)) == 0) {
        int64_t side = 512;
        for (int k = 0; side <= (int64_t(1) << 29); ++k, side *= 4)
            if (side == W)
                return createFull(k, W, data, offset, stride, c);
    }
    int n = 0;
    // Takes the largest level whose cell is still smaller than the longer side. For 1000 x 300,
    // 512 fits below 1000 and 2048 does not, so n is 1. Sides up to 128 keep n at 0.
    for (int cand = 11; cand >= 0; --cand) {
        const int64_t m = int64_t(128) << (2 * cand);
        if (int64_t(W) - 1 >= m || int64_t(H) - 1 >= m) {
            n = cand;
            break;
        }
    }
    // The cells of a level hold 128 x 4^n pixels.
    const int64_t m = int64_t(128) << (2 * n);
    // Last covered column and row. Since the longer side is at most four cells, both stay within 0
    // to 3.
    const int gx = int((W - 1) / m), gy = int((H - 1) / m);
    ilMemPageTable* t = new ilMemPageTable();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (j > gx || i > gy) {
                t->m_pages[j + 4 * i] = ilMemPageEmpty::createMemPageEmpty(128, 128);
                continue;
            }
            const int64_t at = offset + int64_t(i) * m * stride + int64_t(j) * m;
            // The last column holds what is left over. Working with W - 1 makes an exact fit give
            // a full cell, not 0: for W = 300 the last cell is 299 % 128 + 1 = 44 wide, for W =
            // 256 it is 128.
            const int cw = j == gx ? int((W - 1) % m) + 1 : int(m);
            const int ch = i == gy ? int((H - 1) % m) + 1 : int(m);
            if (n == 0)
                t->m_pages[j + 4 * i] = colorFromData(cw, ch, data, at, stride, c);
            else if (j < gx && i < gy)
                t->m_pages[j + 4 * i] = createFull(n - 1, int(m), data, at, stride, c);
            else
                t->m_pages[j + 4 * i] = build(cw, ch, data, at, stride, c);
        }
    return t;
}

ilMemPageTable* ilMemPageTable::createMemPageTable(const ilSize& size, const uint8_t* data, int64_t offset,
                                                   int64_t stride)
{
    return build(size.x, size.y, data, offset, stride, size.c);
}

// Common path of reads and writes. Each touched cell gets its share of the rectangle in its own
// coordinates, while the data pointer stays the same for all cells.
ilStatus ilMemPageTable::walk(bool write, int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by,
                              int bz, int bnx, int bny, int bnz, const ilConfig* config)
{
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return ilStatusOk;
    ilMemPageIterator it(this, x, y, nx, ny);
    int px, py;
    while (ilMemPage* p = it.getNext(px, py)) {
        // Uses the extent the page reports, which for a nested table at the edge can be smaller
        // than its cell.
        const ilTile pageTile(px, py, 0, p->getPageWidth(), p->getPageHeight(), 1);
        const ilTile part(ilTile(x, y, z, nx, ny, nz), pageTile);
        if (part.nx <= 0 || part.ny <= 0)
            continue;
        // Tile and buffer box are shifted by the same px and py, so each pixel keeps its place in
        // the buffer.
        const ilStatus s = write ? p->setSubTile3D(part.x - px, part.y - py, part.z, part.nx, part.ny, nz, data, bx - px,
                                                   by - py, bz, bnx, bny, bnz, config)
                                 : p->getSubTile3D(part.x - px, part.y - py, part.z, part.nx, part.ny, nz, data, bx - px,
                                                   by - py, bz, bnx, bny, bnz, config);
        // The first failing cell ends the walk; cells handled before it keep their result, so a
        // failed write can be partly done.
        if (s != ilStatusOk)
            return s;
    }
    return ilStatusOk;
}

ilStatus ilMemPageTable::getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                      int bnx, int bny, int bnz, const ilConfig* config)
{
    return walk(false, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

ilStatus ilMemPageTable::setSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                      int bnx, int bny, int bnz, const ilConfig* config)
{
    return walk(true, x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
}

// Collects every touched cell up front, row by row; getNext() then just steps through the list. A
// null table or an empty rectangle leaves the list empty.
ilMemPageIterator::ilMemPageIterator(const ilMemPageTable* table, int x, int y, int width, int height)
{
    if (!table || width == 0 || height == 0)
        return;
    if (width < 0) {
        x = x + width - 1;
        width = -width;
    }
    if (height < 0) {
        y = y + height - 1;
        height = -height;
    }
    const int64_t s = table->getSubPageSize();
    // Rounds toward minus infinity. Plain division would put x = -1 into cell 0; here -1 and -128
    // give -1, and -129 gives -2.
    auto floorDiv = [s](int64_t v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    int64_t c0 = floorDiv(x), c1 = floorDiv(int64_t(x) + width - 1);
    int64_t r0 = floorDiv(y), r1 = floorDiv(int64_t(y) + height - 1);
    // Rectangles wholly beside the table must be dropped before clamping, which would otherwise
    // pull them onto an edge cell.
    if ((c0 < 0 && c1 < 0) || (c0 > 3 && c1 > 3) || (r0 < 0 && r1 < 0) || (r0 > 3 && r1 > 3))
        return;
    auto clamp3 = [](int64_t v) { return int(v < 0 ? 0 : (v > 3 ? 3 : v)); };
    // With cells of 128, x = 100 and width 200 cover pixels 100 to 299, hence columns 0 to 2.
    for (int i = clamp3(r0); i <= clamp3(r1); ++i)
        for (int j = clamp3(c0); j <= clamp3(c1); ++j) {
            ilMemPageListItem item;
            item.m_page = table->getMemPage(j, i);
            item.m_x = int(j * s);
            item.m_y = int(i * s);
            // Null cells are left out, because callers take a null from getNext() as the end of
            // the list.
            if (item.m_page)
                m_items.append(item);
        }
}

ilMemPage* ilMemPageIterator::getNext()
{
    int x, y;
    return getNext(x, y);
}

ilMemPage* ilMemPageIterator::getNext(int& x, int& y)
{
    // At the end x and y are left untouched.
    if (m_next >= m_items.size())
        return nullptr;
    const ilMemPageListItem& it = m_items[m_next++];
    x = it.x();
    y = it.y();
    return it.page();
}

// ---------------------------------------------------------------- image

ilMemPageImg::ilMemPageImg() : m_pixel(ilTypeUChar, 4), m_recorded(0, 0, 1, 4) {}

ilMemPageImg::ilMemPageImg(const ilSize& size, const ilPixel& pixel)
    : ilWQMImage(size), m_pixel(pixel), m_table(ilMemPageTable::createMemPageTable(pixel)), m_recorded(size)
{
}

// Rows are taken as tightly packed, size.x pixels apart. The pixels are copied into the pages, so
// the buffer is not needed afterwards.
ilMemPageImg::ilMemPageImg(const ilSize& size, const uint8_t* data)
    : ilWQMImage(size), m_pixel(ilTypeUChar, 4), m_table(ilMemPageTable::createMemPageTable(size, data, 0, size.x)),
      m_recorded(size)
{
}

// Shares the page table instead of copying it, so a write through either image shows in both.
ilMemPageImg::ilMemPageImg(const ilMemPageImg& o)
    : ilWQMImage(o.m_recorded), m_pixel(o.m_pixel), m_table(o.m_table), m_recorded(o.m_recorded),
      m_offsetX(o.m_offsetX), m_offsetY(o.m_offsetY)
{
}

ilMemPageImg& ilMemPageImg::operator=(const ilMemPageImg& o)
{
    if (this != &o) {
        m_pixel = o.m_pixel;
        m_table = o.m_table;
        m_recorded = o.m_recorded;
        m_offsetX = o.m_offsetX;
        m_offsetY = o.m_offsetY;
        setAltered(ilAlteredGeneral);
    }
    return *this;
}

ilMemPageImg::~ilMemPageImg() = default;

ilStatus ilMemPageImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                    int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                    const ilConfig* config)
{
    // Reset errors come before the check for a table.
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!m_table)
        return ilStatusNoData;
    // Moves tile and box from image to table coordinates by the same offset, which keeps their
    // relative position.
    return m_table->getSubTile3D(x - m_offsetX, y - m_offsetY, z, nx, ny, nz, data, bx - m_offsetX, by - m_offsetY,
                                 bz, bnx, bny, bnz, config);
}

ilStatus ilMemPageImg::setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                    int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                    const ilConfig* config)
{
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    if (!m_table)
        return ilStatusNoData;
    return m_table->setSubTile3D(x - m_offsetX, y - m_offsetY, z, nx, ny, nz, data, bx - m_offsetX, by - m_offsetY,
                                 bz, bnx, bny, bnz, config);
}

ilStatus ilMemPageImg::copyTileCfg(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ilImage*, int32_t, int32_t,
                                   int32_t, const ilConfig*, int)
{
    // A pending reset error is reported in preference to ilStatusUnsupported.
    const ilStatus s = resetCheck();
    return s != ilStatusOk ? s : ilStatusUnsupported;
}

ilStatus ilMemPageImg::fillTile3D(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*, const ilConfig*,
                                  const ilTile*)
{
    const ilStatus s = resetCheck();
    return s != ilStatusOk ? s : ilStatusUnsupported;
}
