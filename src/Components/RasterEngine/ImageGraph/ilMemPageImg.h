// An image held in a fixed tree of 4 x 4 page tables built once from a
// buffer of 8-bit pixels or from one pixel value: empty pages read as zero,
// solid pages are constant images, colour pages hold 128 x 128 paint
// images, and tables nest (each level multiplies the extent by 4).
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

class ilMemPageEmpty;
class ilMemPageSolid;
class ilMemPageColor;
class ilMemPageTable;

// Common interface of leaves and tables. Transfer coordinates are relative to the page's own
// origin; the b values give the box that data covers, in the same coordinates.
class PIXELFORGE_API ilMemPage : public kr::ReferenceCount {
public:
    ilMemPage(int w = 128, int h = 128) : m_width(w), m_height(h) {}
    ~ilMemPage() override;
    virtual int getPageWidth() const { return m_width; }
    virtual int getPageHeight() const { return m_height; }
    // Zero means the page adds nothing to the extent: table width and height skip such pages.
    virtual int getNumberOfColoredPage() const { return 0; }
    virtual int getNumberOfChannel() const { return 0; }
    virtual ilStatus getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                  int bnx, int bny, int bnz, const ilConfig* config) = 0;
    virtual ilStatus setSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz,
                                  int bnx, int bny, int bnz, const ilConfig* config) = 0;

    // Null when the page is of a different kind.
    ilMemPageEmpty* as_ilMemPageEmpty();
    ilMemPageSolid* as_ilMemPageSolid();
    ilMemPageColor* as_ilMemPageColor();
    ilMemPageTable* as_ilMemPageTable();

protected:
    // Leaves report these as their extent; a table sets both to 0 and works its extent out from
    // its cells.
    int m_width, m_height;
};

// Fills the cells an image does not reach. It keeps the coloured count of 0 and so never widens
// its table.
class PIXELFORGE_API ilMemPageEmpty : public ilMemPage {
public:
    static ilMemPageEmpty* createMemPageEmpty(int w, int h);
    static ilMemPageEmpty* createMemPageEmpty(int channels);
    void setNumberOfChannel(int c) { m_channels = c; }
    int getNumberOfChannel() const override { return m_channels; }
    // Zeros in the buffer's own layout.
    ilStatus getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;
    ilStatus setSubTile3D(int, int, int, int, int, int, void*, int, int, int, int, int, int, const ilConfig*) override
    {
        // There is no storage behind the page, so a write is refused instead of being lost
        // silently.
        return ilStatusNotAllowed;
    }

private:
    using ilMemPage::ilMemPage;
    // Used when a read's config gives no channel count.
    int m_channels = 4;
};

// Read-only leaf that hands reads to a constant image. Unlike an empty page it counts as coloured.
class PIXELFORGE_API ilMemPageSolid : public ilMemPage {
public:
    static ilMemPageSolid* createMemPageSolid(int w, int h);
    static ilMemPageSolid* createMemPageSolid(ilConstImg* image);
    ilConstImg* getConstImg() const { return m_image; }
    void setConstImg(ilConstImg* image) { m_image = image; }
    int getNumberOfColoredPage() const override { return 1; }
    // Answers 0 until an image is attached.
    int getNumberOfChannel() const override { return m_image ? m_image->getCsize() : 0; }
    ilStatus getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;
    ilStatus setSubTile3D(int, int, int, int, int, int, void*, int, int, int, int, int, int, const ilConfig*) override
    {
        // One constant stands for the whole page, so there are no single pixels to write to.
        return ilStatusNotAllowed;
    }

private:
    using ilMemPage::ilMemPage;
    // Null after creation by size; reads then answer ilStatusNoData.
    kr::TempReference<ilConstImg> m_image;
};

// The only leaf kind that accepts writes. Writing goes straight into its memory image, which other
// images may share through the table.
class PIXELFORGE_API ilMemPageColor : public ilMemPage {
public:
    static ilMemPageColor* createMemPageColor(int w, int h);
    static ilMemPageColor* createMemPageColor(ilZTMemoryImg* image);
    ilZTMemoryImg* getMemoryImg() const { return m_image; }
    void setMemoryImg(ilZTMemoryImg* image) { m_image = image; }
    // Call this, or setMemoryImg(), after creation by size; before that both transfers answer
    // ilStatusNoData.
    void initalizeMemoryImg(const ilPixel& pixel);
    int getNumberOfColoredPage() const override { return 1; }
    int getNumberOfChannel() const override { return m_image ? m_image->getCsize() : 0; }
    ilStatus getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;
    ilStatus setSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;

private:
    using ilMemPage::ilMemPage;
    kr::TempReference<ilZTMemoryImg> m_image;
};

// Inner node of the tree: 16 equal cells, four across and four down, holding leaves or further
// tables. The static functions create it, since the constructor is private.
class PIXELFORGE_API ilMemPageTable : public ilMemPage {
public:
    static ilMemPageTable* createMemPageTable(const ilPixel& pixel);
    // Offset and stride are in pixels. The data is read during the call only.
    static ilMemPageTable* createMemPageTable(const ilSize& size, const uint8_t* data, int64_t offset, int64_t stride);
    // Null for a position outside 0 to 3 as well as for a cell that holds no page.
    ilMemPage* getMemPage(int column, int row) const;
    void setMemPage(int column, int row, ilMemPage* page);
    void setMemPage(int index, ilMemPage* page);
    void setMemTable(const kr::vector<kr::Reference<ilMemPage>>& pages);
    // Side of one cell in pixels: 128 over leaves, four times more for each nested level.
    int getSubPageSize() const;
    // Only records the two numbers for the getters; extent and transfers are worked out from the
    // cells.
    void setImageSize(int w, int h)
    {
        m_imageWidth = w;
        m_imageHeight = h;
    }
    int getImageWidth() const { return m_imageWidth; }
    int getImageHeight() const { return m_imageHeight; }
    // Extent up to the last coloured page, in whole leaves, so it can exceed the width of the
    // image.
    int getPageWidth() const override;
    int getPageHeight() const override;
    int getNumberOfColoredPage() const override;
    ilStatus getSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;
    ilStatus setSubTile3D(int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                          int bny, int bnz, const ilConfig* config) override;

private:
    ilMemPageTable() : ilMemPage(0, 0) {}
    static ilMemPageTable* createEmpty();
    // Needs side = 512 * 4^level and a source that covers the whole square.
    static ilMemPageTable* createFull(int level, int side, const uint8_t* data, int64_t offset, int64_t stride, int c);
    // Accepts any size and calls itself for cells at the right and far edges that may be partly
    // covered.
    static ilMemPageTable* build(int W, int H, const uint8_t* data, int64_t offset, int64_t stride, int c);
    static ilMemPageColor* colorFromData(int w, int h, const uint8_t* data, int64_t offset, int64_t stride, int c);
    // Body of both transfers; write picks the direction.
    ilStatus walk(bool write, int x, int y, int z, int nx, int ny, int nz, void* data, int bx, int by, int bz, int bnx,
                  int bny, int bnz, const ilConfig* config);

    // Row by row, index = column + 4 * row. A cell may be null, and transfers then pass over it.
    kr::Reference<ilMemPage> m_pages[16];
    int m_imageWidth = 0, m_imageHeight = 0;
};

// One iterator entry: a page and the position of its cell within the table. The pointer holds no
// reference, so the table must keep the page alive while the entry is in use.
struct PIXELFORGE_API ilMemPageListItem {
    ilMemPage* m_page = nullptr;
    int m_x = 0, m_y = 0;
    ilMemPage* page() const { return m_page; }
    int x() const { return m_x; }
    int y() const { return m_y; }
};

// Walks the cells that a rectangle touches. The list is fixed at construction, so cells replaced
// later are not noticed.
class PIXELFORGE_API ilMemPageIterator {
public:
    ilMemPageIterator(const ilMemPageTable* table, int x, int y, int width, int height);
    bool more() const { return m_next < m_items.size(); }
    int count() const { return m_items.size(); }
    // Starts the same list again without looking at the table.
    void reset() { m_next = 0; }
    ilMemPage* getNext();
    ilMemPage* getNext(int& x, int& y);

private:
    kr::vector<ilMemPageListItem> m_items;
    // Index of the next entry to hand out; it stops at the list's size.
    int m_next = 0;
};

// The image on top of the tree. It adds the reset check and the offset, and leaves the pixel work
// to the table.
class PIXELFORGE_API ilMemPageImg : public ilWQMImage {
public:
    static const ilClassList classList;

    // Has no table, so there is nothing to read or write until a filled image is assigned to it.
    ilMemPageImg();
    ilMemPageImg(const ilSize& size, const ilPixel& pixel);
    ilMemPageImg(const ilSize& size, const uint8_t* data);
    // Shares the other image's pages; this is not a deep copy.
    ilMemPageImg(const ilMemPageImg& other);
    ilMemPageImg& operator=(const ilMemPageImg& other);
    ~ilMemPageImg() override;

    const char* getDefaultDescription() const override { return "MemPageImg"; }
    const ilClassList* getClassId() const override { return &classList; }
    static ilMemPageImg* as_ilMemPageImg(ilImage* image) { return dynamic_cast<ilMemPageImg*>(image); }
    // Null for a default-constructed image. Changes made through the pointer reach each image that
    // shares the table.
    ilMemPageTable* getPageTable() const { return m_table.get(); }

    // Without a table every transfer answers 3 (no data).
    ilStatus getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    // Only colour pages take writes: a rectangle that meets an empty or solid page fails with
    // ilStatusNotAllowed, and pages written before that stay changed.
    ilStatus setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                          int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                          const ilConfig* config = nullptr) override;
    // Copies and fills between page trees are not offered: 20, never a
    // success that did nothing.
    ilStatus copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                         int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int fromOther) override;
    ilStatus fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, const void* value,
                        const ilConfig* config = nullptr, const ilTile* skip = nullptr) override;
    ilStatus lockPageSet(ilLockRequest*, int, int32_t) override { return ilStatusOk; }
    void unlockPageSet(ilLockRequest*, int32_t) override {}
    void MergeChangesIntoSeed() override {}

private:
    // The value a solid image was built from; images built from a buffer hold a plain 8-bit,
    // four-channel pixel.
    ilPixel m_pixel;
    kr::Reference<ilMemPageTable> m_table;
    // Size given at construction, from which the copy constructor sizes its base.
    ilSize m_recorded;
    // Position of the table's origin in image coordinates, subtracted from tile and box on each
    // transfer.
    int m_offsetX = 0, m_offsetY = 0;
};
