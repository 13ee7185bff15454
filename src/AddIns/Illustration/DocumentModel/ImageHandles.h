// Value handles of the exported handle interface: a counted handle over a
// raster image, handles over one tile rectangle and over a list of them,
// and a four-channel colour. Nothing inside the library calls them.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;
class ilTileManager;

namespace epIllustration {

class DRAWDECK_API epIllustrationImage : public epSupport::ReferenceCount {
public:
    // Wraps a raster image (an ilImage) and holds a count on it.
    explicit epIllustrationImage(void* image);
    // An 8-bit interleaved memory image; the last argument has no effect.
    // Holds no image for a size or channel count out of range.
    epIllustrationImage(int width, int height, int channels, int unused);
    // The image read from the file; no image when it cannot be read.
    explicit epIllustrationImage(const krString::IString& path);
    static kr::Reference<epIllustrationImage> create(int width, int height, int channels, int unused);
    static kr::Reference<epIllustrationImage> create(const krString::IString& path);

    bool exportImage(const krString::IString& path);
    // The width x height rectangle at (x, y) of the image from (to) the
    // caller's buffer of bufferWidth x bufferHeight pixels, starting at
    // (bufferX, bufferY) of it. False, with nothing moved, for a null
    // buffer or a rectangle outside the image or the buffer.
    bool setTile(void* pixels, int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth,
                 int bufferHeight);
    bool getTile(void* pixels, int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth,
                 int bufferHeight);
    int getWidth();
    int getHeight();
    int getNumOfChannel();
    int bitPerChannel() const { return 8; }
    void* getWQMImage() const { return m_image.get(); }

protected:
    ~epIllustrationImage() override;

private:
    bool fits(int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth, int bufferHeight);
    kr::TempReference<ilImage> m_image;
};

class DRAWDECK_API epIllustrationImageTile : public epSupport::ReferenceCount {
public:
    // A handle that describes no rectangle.
    epIllustrationImageTile() = default;
    // A handle holding its own copy of the rectangle.
    explicit epIllustrationImageTile(const ilTile& copy);
    epIllustrationImageTile(const epIllustrationImageTile& other);
    epIllustrationImageTile& operator=(const epIllustrationImageTile& other);
    ~epIllustrationImageTile() override;
    // Over the caller's rectangle (an ilTile), which it does not own.
    static kr::Reference<epIllustrationImageTile> create(void* tile);

    bool describesRectangle() const { return m_tile != nullptr; }
    // Depth and z stay. False, with nothing changed, without a rectangle.
    bool setTile(int x, int y, int width, int height);
    bool getTile(int& x, int& y, int& width, int& height) const;

private:
    ilTile* m_tile = nullptr;
    ilTile m_own;
};

class DRAWDECK_API epIllustrationImageTiles : public epSupport::ReferenceCount {
public:
    // Over the caller's list (an ilTileManager), which it does not own.
    static kr::Reference<epIllustrationImageTiles> create(void* tiles);
    int getNumOfTiles() const;
    // Rectangle i as a copy; no rectangle outside 0 .. count - 1.
    epIllustrationImageTile getTile(int i) const;
    epIllustrationImageTile getUnionTile() const;

protected:
    explicit epIllustrationImageTiles(ilTileManager* tiles) : m_tiles(tiles) {}
    ~epIllustrationImageTiles() override;

private:
    ilTileManager* m_tiles;
};

class DRAWDECK_API epColor : public epSupport::ReferenceCount {
public:
    // Red, green, blue and alpha from the first four values, each clamped to
    // 0 .. 1; null for a null array.
    static kr::Reference<epColor> create(const double* values);
    // Each channel times 255, truncated: red in bits 0-7 ... alpha in 24-31.
    int32_t getColor() const;
    void setColor(int32_t packed);
    double getRed() const { return m_red; }
    double getGreen() const { return m_green; }
    double getBlue() const { return m_blue; }
    void setRed(double v);
    void setGreen(double v);
    // The exported spelling of setGreen.
    void setGreeen(double v) { setGreen(v); }
    void setBlue(double v);

protected:
    epColor(double red, double green, double blue, double alpha);
    ~epColor() override;

private:
    double m_red, m_green, m_blue, m_alpha;
};

}  // namespace epIllustration
