// Coordinate-space mapping of images: every mapping is an optional x/y swap
// followed by flips, found from the bottom, left and transposed flags of the
// two spaces.
#include "RasterEngine/ImageGraph/ilImage.h"

#include <utility>

namespace {

// The flip bits name axes of the target space, so whoever applies a Mapping must do the swap first
// and the flips second.
struct Mapping {
    bool swap;
    int flip;
};

Mapping mappingOf(int from, int to)
{
    Mapping m;
    m.swap = ilSpaceIsTransposed(from) != ilSpaceIsTransposed(to);
    const bool bottomDiffers = ilSpaceIsBottom(from) != ilSpaceIsBottom(to);
    const bool leftDiffers = ilSpaceIsLeft(from) != ilSpaceIsLeft(to);
    m.flip = 0;
    // In a transposed target, x runs along the image's vertical direction. A differing bottom flag
    // therefore flips x and a differing left flag flips y, the reverse of the plain case below.
    if (ilSpaceIsTransposed(to)) {
        if (bottomDiffers)
            m.flip |= ilFlipX;
        if (leftDiffers)
            m.flip |= ilFlipY;
    } else {
        if (leftDiffers)
            m.flip |= ilFlipX;
        if (bottomDiffers)
            m.flip |= ilFlipY;
    }
    return m;
}

}  // namespace

// An unspecified space on either side stands for the image's own, so leaving both unspecified
// gives no swap and no flip. The resolved target is returned because callers pass it to getSize
// for the extents they mirror about.
ilCoordSpace ilImage::mapFlipTrans(ilCoordSpace from, int& flip, bool& swap, ilCoordSpace to)
{
    const ilCoordSpace own = getCoordSpace();
    const ilCoordSpace f = from == ilSpaceUnspecified ? own : from;
    const ilCoordSpace t = to == ilSpaceUnspecified ? own : to;
    const Mapping m = mappingOf(f, t);
    flip = m.flip;
    swap = m.swap;
    return t;
}

void ilImage::mapTile(ilCoordSpace from, ilTile& tile, int& flip, bool& swap, ilCoordSpace to)
{
    const ilCoordSpace t = mapFlipTrans(from, flip, swap, to);
    ilSize s;
    // The size is asked for in the target space because the flips below work on coordinates that
    // are already swapped.
    getSize(s, t);
    if (swap) {
        std::swap(tile.x, tile.y);
        std::swap(tile.nx, tile.ny);
    }
    // The far edge becomes the near one, so the tile's own extent is subtracted too: with a width
    // of 100, x 10 and nx 20 give 100 - 10 - 20 = 70.
    if (flip & ilFlipX)
        tile.x = s.x - tile.x - tile.nx;
    if (flip & ilFlipY)
        tile.y = s.y - tile.y - tile.ny;
}

void ilImage::mapTile(ilCoordSpace from, ilTile& tile, ilCoordSpace to)
{
    int flip;
    bool swap;
    mapTile(from, tile, flip, swap, to);
}

void ilImage::mapTile(ilCoordSpace from, ilTileFloat& tile, ilCoordSpace to)
{
    int flip;
    bool swap;
    const ilCoordSpace t = mapFlipTrans(from, flip, swap, to);
    ilSize s;
    getSize(s, t);
    if (swap) {
        std::swap(tile.x, tile.y);
        std::swap(tile.nx, tile.ny);
    }
    // A float tile is still an origin plus an extent, so it mirrors as the integer one does,
    // without the one-pixel step that mapXY needs.
    if (flip & ilFlipX)
        tile.x = float(s.x) - tile.x - tile.nx;
    if (flip & ilFlipY)
        tile.y = float(s.y) - tile.y - tile.ny;
}

void ilImage::mapXY(ilCoordSpace from, float& x, float& y, ilCoordSpace to)
{
    int flip;
    bool swap;
    const ilCoordSpace t = mapFlipTrans(from, flip, swap, to);
    ilSize s;
    getSize(s, t);
    if (swap)
        std::swap(x, y);
    // A point counts as a pixel index, hence the extra 1: with a width of 100, x 0 becomes 99 and
    // x 10 becomes 89.
    if (flip & ilFlipX)
        x = float(s.x) - x - 1.0f;
    if (flip & ilFlipY)
        y = float(s.y) - y - 1.0f;
}

void ilImage::mapXY(ilCoordSpace from, int32_t& x, int32_t& y, ilCoordSpace to)
{
    float fx = float(x), fy = float(y);
    mapXY(from, fx, fy, to);
    // Swapping and mirroring keep whole numbers whole, so the cast, which cuts toward zero, has no
    // fraction to drop.
    x = static_cast<int32_t>(fx);
    y = static_cast<int32_t>(fy);
}

void ilImage::mapXYSign(ilCoordSpace from, float& dx, float& dy, ilCoordSpace to)
{
    int flip;
    bool swap;
    // A direction has no position, so a flip only changes its sign and the image size is not
    // needed.
    mapFlipTrans(from, flip, swap, to);
    if (swap)
        std::swap(dx, dy);
    if (flip & ilFlipX)
        dx = -dx;
    if (flip & ilFlipY)
        dy = -dy;
}

void ilImage::mapSize(ilCoordSpace from, int32_t& w, int32_t& h, ilCoordSpace to)
{
    const ilCoordSpace own = getCoordSpace();
    const ilCoordSpace f = from == ilSpaceUnspecified ? own : from;
    const ilCoordSpace t = to == ilSpaceUnspecified ? own : to;
    // Flips leave an extent unchanged; only a differing transposed flag matters here.
    if (ilSpaceIsTransposed(f) != ilSpaceIsTransposed(t))
        std::swap(w, h);
}

void ilImage::getSize(ilSize& out, ilCoordSpace space)
{
    // The reset comes first because it may change m_size and m_coordSpace, which are read below.
    resetCheck();
    out = m_size;
    const ilCoordSpace s = space == ilSpaceUnspecified ? m_coordSpace : space;
    // m_size is kept in the image's own space: a stored 640 x 480 is reported as 480 x 640 when
    // just one of the two spaces is transposed.
    if (ilSpaceIsTransposed(m_coordSpace) != ilSpaceIsTransposed(s))
        std::swap(out.x, out.y);
}

int32_t ilImage::getPageSize(int32_t& px, int32_t& py, int32_t& pz, int32_t& pc, ilCoordSpace space)
{
    const int32_t bytes = getPageSize(px, py, pz, pc);
    const ilCoordSpace s = space == ilSpaceUnspecified ? m_coordSpace : space;
    // The other overload's x and y page sizes are taken as being in the image's own space; pz, pc
    // and the byte count do not depend on orientation.
    if (ilSpaceIsTransposed(m_coordSpace) != ilSpaceIsTransposed(s))
        std::swap(px, py);
    return bytes;
}

int32_t ilImage::getWidth()
{
    resetCheck();
    // Gives the width as seen untransposed, whatever the image's own space is, whereas getSize
    // without a space returns the stored order.
    return ilSpaceIsTransposed(m_coordSpace) ? m_size.y : m_size.x;
}

int32_t ilImage::getHeight()
{
    resetCheck();
    return ilSpaceIsTransposed(m_coordSpace) ? m_size.x : m_size.y;
}

bool ilImage::isMirrorSpace(ilCoordSpace from, ilCoordSpace to)
{
    const ilCoordSpace t = to == ilSpaceUnspecified ? getCoordSpace() : to;
    // Each differing flag is one reflection, and two reflections make a rotation. Bottom and left
    // both differing count 2, a half turn and no mirror; one or three differences do mirror.
    const int differ = (ilSpaceIsBottom(from) != ilSpaceIsBottom(t)) + (ilSpaceIsLeft(from) != ilSpaceIsLeft(t)) +
                       (ilSpaceIsTransposed(from) != ilSpaceIsTransposed(t));
    return (differ & 1) != 0;
}

ilCoordSpace ilImage::mapSpace(bool mirrorX, bool mirrorY, bool transpose)
{
    int s = getCoordSpace();
    // Each step works on the result of the one before, so the mirrors are applied to the image's
    // own space and the transposition comes last.
    if (mirrorX)
        s = ilSpaceMirrorX(s);
    if (mirrorY)
        s = ilSpaceMirrorY(s);
    if (transpose)
        s = ilSpaceTranspose(s);
    return static_cast<ilCoordSpace>(s);
}

void ilImage::mapToSource(ilXYstruct<float>& out, const ilXYstruct<float>& in)
{
    ilXYstruct<float> p;
    // Undoes this node's own mapping, then hands the point to input 0, and so on up the chain; the
    // node without an input writes the result.
    evalXY(p, in);
    if (ilImage* src = getInput(0))
        src->mapToSource(out, p);
    else
        out = p;
}

void ilImage::mapFromSource(ilXYstruct<float>& out, const ilXYstruct<float>& in)
{
    ilXYstruct<float> p = in;
    // The recursion reaches the far end of the chain first, so evalUV runs from the source down to
    // this node, the opposite order to mapToSource.
    if (ilImage* src = getInput(0))
        src->mapFromSource(p, in);
    evalUV(out, p);
}
