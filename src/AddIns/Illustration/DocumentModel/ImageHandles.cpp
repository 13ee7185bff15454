/*
 * Wraps a raster image, a tile, a tile list and a colour in reference-counted handles that callers
 * work through with untyped pointers, plain numbers and paths. Pixel transfers in both directions
 * pass one bounds check before the raster engine is called. A tile handle points either at a tile
 * it holds itself or at one owned elsewhere, and its copy and write rules follow from that.
 * Missing data is answered with false, zero, a null reference or a default tile rather than an
 * exception. Colour components are held as doubles from 0 to 1 and packed into bytes on request.
 */
#include "AddIns/Illustration/DocumentModel/ImageHandles.h"

#include <algorithm>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace epIllustration {

namespace {

double unit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

uint32_t byteOf(double v) { return static_cast<uint32_t>(v * 255.0) & 0xFFu; }

// A rectangle of positive size inside 0 .. w by 0 .. h.
bool inside(int x, int y, int width, int height, int w, int h)
{
    // The sums are widened because x + width can pass the int range for a large x. Touching the
    // far edge is allowed: x 90 with width 10 fits a width of 100, x 91 does not.
    return width > 0 && height > 0 && x >= 0 && y >= 0 && int64_t(x) + width <= w && int64_t(y) + height <= h;
}

}  // namespace

// ---- image ----

epIllustrationImage::epIllustrationImage(void* image) : m_image(static_cast<ilImage*>(image)) {}

// Sizes outside the limits leave the handle without an image. 20000 by 30000 with 4 channels needs
// 2,400,000,000 bytes and is refused, while 3 channels need 1,800,000,000 and pass. The last
// argument is ignored.
epIllustrationImage::epIllustrationImage(int width, int height, int channels, int)
{
    // The pixel buffer must stay addressable on 32-bit builds.
    if (width > 0 && height > 0 && channels >= 1 && channels <= 4 &&
        int64_t(width) * height * channels <= int64_t(INT32_MAX))
        m_image = kr::TempReference<ilImage>(
            new ilZTMemoryImg(ilSize(width, height, channels), ilTypeUChar, ilOrderInterleaved));
}

epIllustrationImage::epIllustrationImage(const krString::IString& path) : m_image(imageIORead(path)) {}

epIllustrationImage::~epIllustrationImage() = default;

kr::Reference<epIllustrationImage> epIllustrationImage::create(int width, int height, int channels, int unused)
{
    // The reference is non-null even for a refused size; callers notice the refusal by a width of
    // 0 or by setTile and getTile returning false.
    return kr::Reference<epIllustrationImage>(new epIllustrationImage(width, height, channels, unused));
}

kr::Reference<epIllustrationImage> epIllustrationImage::create(const krString::IString& path)
{
    return kr::Reference<epIllustrationImage>(new epIllustrationImage(path));
}

bool epIllustrationImage::exportImage(const krString::IString& path)
{
    return !m_image.isNull() && imageIOWriteImage(path, m_image.get());
}

bool epIllustrationImage::fits(int x, int y, int width, int height, int bufferX, int bufferY, int bufferWidth,
                               int bufferHeight)
{
    // One width and height serve both rectangles, as pixels are copied without scaling. The image
    // test comes first and covers the callers' later use of m_image.
    return !m_image.isNull() && inside(x, y, width, height, getWidth(), getHeight()) &&
           inside(bufferX, bufferY, width, height, bufferWidth, bufferHeight);
}

bool epIllustrationImage::setTile(void* pixels, int x, int y, int width, int height, int bufferX, int bufferY,
                                  int bufferWidth, int bufferHeight)
{
    // The origin passed on is where the buffer's own corner falls in the image. With x 100 and
    // bufferX 10 it is 90, so buffer column 10 meets image column 100. It may be negative: x 0
    // with bufferX 10 gives -10.
    if (!pixels || !fits(x, y, width, height, bufferX, bufferY, bufferWidth, bufferHeight))
        return false;
    // The raster engine places the buffer by the image area it covers.
    return m_image->setSubTile(x, y, width, height, pixels, x - bufferX, y - bufferY, bufferWidth, bufferHeight) ==
           ilStatusOk;
}

bool epIllustrationImage::getTile(void* pixels, int x, int y, int width, int height, int bufferX, int bufferY,
                                  int bufferWidth, int bufferHeight)
{
    if (!pixels || !fits(x, y, width, height, bufferX, bufferY, bufferWidth, bufferHeight))
        return false;
    // The raster engine places the buffer by the image area it covers.
    return m_image->getSubTile(x, y, width, height, pixels, x - bufferX, y - bufferY, bufferWidth, bufferHeight) ==
           ilStatusOk;
}

int epIllustrationImage::getWidth() { return m_image.isNull() ? 0 : m_image->getWidth(); }

int epIllustrationImage::getHeight() { return m_image.isNull() ? 0 : m_image->getHeight(); }

int epIllustrationImage::getNumOfChannel()
{
    if (m_image.isNull())
        return 0;
    m_image->resetCheck();
    return m_image->getNumChans();
}

// ---- tiles ----

epIllustrationImageTile::epIllustrationImageTile(const ilTile& copy) : m_tile(&m_own), m_own(copy) {}

epIllustrationImageTile::epIllustrationImageTile(const epIllustrationImageTile& other)
    : epSupport::ReferenceCount(other), m_own(other.m_own)
{
    // A tile held by the other handle must not be pointed at from here, since the pointer would
    // dangle once that handle is gone. A tile from elsewhere stays shared by both handles, and
    // null stays null.
    m_tile = other.m_tile == &other.m_own ? &m_own : other.m_tile;
}

epIllustrationImageTile& epIllustrationImageTile::operator=(const epIllustrationImageTile& other)
{
    if (this != &other) {
        m_own = other.m_own;
        m_tile = other.m_tile == &other.m_own ? &m_own : other.m_tile;
    }
    return *this;
}

epIllustrationImageTile::~epIllustrationImageTile() = default;

kr::Reference<epIllustrationImageTile> epIllustrationImageTile::create(void* tile)
{
    kr::Reference<epIllustrationImageTile> made(new epIllustrationImageTile());
    // The tile is borrowed: the caller keeps it alive as long as this handle or a copy of it is
    // used. A null tile gives a handle whose setTile and getTile return false.
    made->m_tile = static_cast<ilTile*>(tile);
    return made;
}

bool epIllustrationImageTile::setTile(int x, int y, int width, int height)
{
    // Writes go through the pointer, so on a borrowed tile they change the caller's ilTile and
    // show in each handle sharing it.
    if (!m_tile)
        return false;
    m_tile->x = x;
    m_tile->y = y;
    m_tile->nx = width;
    m_tile->ny = height;
    return true;
}

bool epIllustrationImageTile::getTile(int& x, int& y, int& width, int& height) const
{
    if (!m_tile)
        return false;
    x = m_tile->x;
    y = m_tile->y;
    width = m_tile->nx;
    height = m_tile->ny;
    return true;
}

kr::Reference<epIllustrationImageTiles> epIllustrationImageTiles::create(void* tiles)
{
    return kr::Reference<epIllustrationImageTiles>(new epIllustrationImageTiles(static_cast<ilTileManager*>(tiles)));
}

epIllustrationImageTiles::~epIllustrationImageTiles() = default;

int epIllustrationImageTiles::getNumOfTiles() const
{
    return m_tiles ? static_cast<int>(m_tiles->getTiles().size()) : 0;
}

epIllustrationImageTile epIllustrationImageTiles::getTile(int i) const
{
    // A missing list counts as 0 tiles, so this test also keeps the line below from reaching
    // through a null pointer.
    if (i < 0 || i >= getNumOfTiles())
        return epIllustrationImageTile();
    // The result holds its own copy, so setting it leaves the list unchanged.
    return epIllustrationImageTile(m_tiles->getTiles()[static_cast<size_t>(i)]);
}

epIllustrationImageTile epIllustrationImageTiles::getUnionTile() const
{
    return m_tiles ? epIllustrationImageTile(m_tiles->getUnionTile()) : epIllustrationImageTile();
}

// ---- colour ----

epColor::epColor(double red, double green, double blue, double alpha)
    : m_red(unit(red)), m_green(unit(green)), m_blue(unit(blue)), m_alpha(unit(alpha))
{
}

epColor::~epColor() = default;

kr::Reference<epColor> epColor::create(const double* values)
{
    if (!values)
        return kr::Reference<epColor>();
    // Reads exactly four doubles, in the order red, green, blue, alpha.
    return kr::Reference<epColor>(new epColor(values[0], values[1], values[2], values[3]));
}

int32_t epColor::getColor() const
{
    // Red takes the lowest byte and alpha the highest: red 1, green 0.5, blue 0, alpha 1 pack to
    // 0xFF007FFF. Unsigned arithmetic keeps the shift of alpha into the top bit well defined; the
    // signed result is then negative for alpha bytes of 128 and up.
    const uint32_t packed = byteOf(m_red) | byteOf(m_green) << 8 | byteOf(m_blue) << 16 | byteOf(m_alpha) << 24;
    return static_cast<int32_t>(packed);
}

void epColor::setColor(int32_t packed)
{
    const uint32_t c = static_cast<uint32_t>(packed);
    // Needs no clamping, as a byte over 255 already lies within 0 to 1. Alpha is replaced along
    // with the other three.
    m_red = double(c & 0xFFu) / 255.0;
    m_green = double(c >> 8 & 0xFFu) / 255.0;
    m_blue = double(c >> 16 & 0xFFu) / 255.0;
    m_alpha = double(c >> 24 & 0xFFu) / 255.0;
}

void epColor::setRed(double v) { m_red = unit(v); }

void epColor::setGreen(double v) { m_green = unit(v); }

void epColor::setBlue(double v) { m_blue = unit(v); }

}  // namespace epIllustration
