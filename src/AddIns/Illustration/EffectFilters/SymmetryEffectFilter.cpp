/*
 * Repeats what lies in one source section of the page over the rest of it, either mirrored across
 * a line or rotated around an origin into equal sectors. Setters change the geometry and raise two
 * flags, one for whole-image damage and one for stale masks. evaluateTileSize then turns damage
 * into source, damaged and symmetric tile sets, and evaluateFilter must follow it because it works
 * from those sets. evaluateFilter draws the copies as textured triangles into a temporary target,
 * then composites input and copies through complementary masks, and lowers both flags only when it
 * reaches its end. Sections are computed as polygons for the drawing and as per-pixel masks for
 * the compositing, so the angle formulas of the two must agree.
 */
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "Base/Utility/ThreadedTask.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryAlgorithms/Planar/SectorTests.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

namespace epIllustration {

namespace {

// Sections beyond this limit are not drawn: sections() clamps the stored count to it.
constexpr double kSymPi = 3.14159265358979323846;
constexpr int kSymMaxSections = 64;
constexpr double kSymSampleNudge = 1e-6;

// Gives the unit vector at an angle measured from +x towards +y: 0 gives (1, 0) and 90 gives (0,
// 1), up to rounding.
krLinear::Vector2 symDirection(double degrees)
{
    const double r = degrees * kSymPi / 180.0;
    return krLinear::Vector2(std::cos(r), std::sin(r));
}

// The result is zero for parallel vectors, and its sign tells on which side of a the vector b
// lies.
double symCross(const krLinear::Vector2& a, const krLinear::Vector2& b)
{
    return a[0] * b[1] - a[1] * b[0];
}

// Tiles can come out of a clip with no extent, so the loops below test each one with this before
// using it.
bool symPositive(const ilTile& t)
{
    return t.nx > 0 && t.ny > 0 && t.nz > 0;
}

// The overlap of two convex polygons (closed rings), clipped edge by edge:
// the sections, sides and tiles are all convex, and they often share
// edges with the page, where a general overlap test is at its weakest.
// Empty when they do not overlap in an area.
krGeom::Polyline2d symIntersect(const krGeom::Polyline2d& a, const krGeom::Polyline2d& b)
{
    // A closed ring repeats its first vertex at the end, so a triangle has four vertices, and
    // anything shorter encloses no area.
    const int na = a.getNumVertices(), nb = b.getNumVertices();
    if (na < 4 || nb < 4)
        return krGeom::Polyline2d();
    std::vector<krLinear::Point2> subject, clip;
    // The repeated closing vertex is left out here, since the loops below wrap round with a
    // modulo.
    for (int i = 0; i + 1 < na; ++i)
        subject.push_back(a.getVertex(i).point);
    for (int i = 0; i + 1 < nb; ++i)
        clip.push_back(b.getVertex(i).point);
    // This is twice the signed area of the clip ring. Only its sign is used, so that a clip
    // polygon of either winding works; a zero area has no inside to clip to.
    double area = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        const krLinear::Point2& p = clip[i];
        const krLinear::Point2& q = clip[(i + 1) % clip.size()];
        area += p[0] * q[1] - q[0] * p[1];
    }
    if (area == 0)
        return krGeom::Polyline2d();
    const double sense = area > 0 ? 1.0 : -1.0;
    for (size_t e = 0; e < clip.size() && !subject.empty(); ++e) {
        const krLinear::Point2& p = clip[e];
        const krLinear::Point2& q = clip[(e + 1) % clip.size()];
        const double ex = q[0] - p[0], ey = q[1] - p[1];
        // Positive on the inner side of the clip edge, zero on the edge and negative outside,
        // whichever way the clip ring winds.
        auto side = [&](const krLinear::Point2& v) {
            return sense * (ex * (v[1] - p[1]) - ey * (v[0] - p[0]));
        };
        std::vector<krLinear::Point2> kept;
        for (size_t i = 0; i < subject.size(); ++i) {
            const krLinear::Point2& u = subject[i];
            const krLinear::Point2& w = subject[(i + 1) % subject.size()];
            const double su = side(u), sw = side(w);
            // A vertex exactly on the edge is kept here, and the crossing test below needs
            // strictly opposite signs, so such a vertex is not added a second time as a crossing.
            if (su >= 0)
                kept.push_back(u);
            if ((su > 0 && sw < 0) || (su < 0 && sw > 0)) {
                // The two distances give the fraction of the way from u to w. With su = 3 and sw =
                // -1, t is 3 / 4, so the crossing lies three quarters of the way to w. The signs
                // differ, so the divisor is not zero.
                const double t = su / (su - sw);
                kept.push_back(krLinear::Point2(u[0] + t * (w[0] - u[0]), u[1] + t * (w[1] - u[1])));
            }
        }
        subject.swap(kept);
    }
    // Clipping at shared edges can leave neighbouring vertices that coincide. They are merged
    // within 1e-9, and the loop after this one does the same across the seam between last and
    // first.
    std::vector<krLinear::Point2> ring;
    for (const krLinear::Point2& v : subject)
        if (ring.empty() || std::fabs(ring.back()[0] - v[0]) > 1e-9 ||
            std::fabs(ring.back()[1] - v[1]) > 1e-9)
            ring.push_back(v);
    while (ring.size() > 1 && std::fabs(ring.back()[0] - ring[0][0]) <= 1e-9 &&
           std::fabs(ring.back()[1] - ring[0][1]) <= 1e-9)
        ring.pop_back();
    // Polygons that only touch along an edge or at a corner leave a sliver with no area, which
    // counts as no overlap.
    double kept = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const krLinear::Point2& p = ring[i];
        const krLinear::Point2& q = ring[(i + 1) % ring.size()];
        kept += p[0] * q[1] - q[0] * p[1];
    }
    if (ring.size() < 3 || std::fabs(kept) < 1e-9)
        return krGeom::Polyline2d();
    // The ring is closed again, so a result that is not empty has at least four vertices. Callers
    // rely on that when they test the count.
    ring.push_back(ring[0]);
    krGeom::Polyline2d out;
    for (const krLinear::Point2& v : ring)
        out.appendVertex(v);
    out.makeUniform();
    return out;
}

// Grows a set rectangle to hold the point.
void symInclude(IntRect& r, int x, int y)
{
    // A rectangle of zero width and height stands for a single point, so the far edges are
    // positions that were included and not one past them. Including (7, 5) in (3, 5, 0, 0) gives
    // (3, 5, 4, 0).
    const int x0 = std::min(r.x, x), y0 = std::min(r.y, y);
    const int x1 = std::max(r.x + r.width, x), y1 = std::max(r.y + r.height, y);
    r = IntRect(x0, y0, x1 - x0, y1 - y0);
}

// Intersects two rectangles. An unset operand or a gap between them gives an unset rectangle,
// while rectangles that merely touch give one of zero width or height, so callers that need an
// area must test the size as well.
IntRect symClip(const IntRect& r, const IntRect& to)
{
    if (!r.isSet() || !to.isSet())
        return IntRect();
    const int x0 = std::max(r.x, to.x), y0 = std::max(r.y, to.y);
    const int x1 = std::min(r.x + r.width, to.x + to.width), y1 = std::min(r.y + r.height, to.y + to.height);
    if (x1 < x0 || y1 < y0)
        return IntRect();
    return IntRect(x0, y0, x1 - x0, y1 - y0);
}

// Wraps mask bytes in a one-channel image built with fill as its pixel value. The bytes land at
// (0, 0) whatever the tile's own position, which matches generateMaskImg, where only the tile's
// size counts. A tile with no extent yields an image without any bytes set.
kr::TempReference<ilSmartImage> symMaskImage(const ilTile& tile, const kr::vector<uint8_t>& bytes,
                                             uint8_t fill, bool inverse)
{
    kr::TempReference<ilSmartImage> m(new ilSmartImage(ilPixel(ilTypeUChar, 1, &fill)));
    if (tile.nx <= 0 || tile.ny <= 0)
        return m;
    // Inverts a private copy, because refreshOutputMasks builds both of its masks from the same
    // bytes.
    kr::vector<uint8_t> px(bytes);
    if (inverse)
        for (uint8_t& b : px)
            b = uint8_t(255 - b);
    // Pixel (j, i) of the mask stands for the point (j, i) of its space.
    m->setSubTile3D(0, 0, 0, tile.nx, tile.ny, 1, px.data(), 0, 0, 0, tile.nx, tile.ny, 1);
    return m;
}

} // namespace

// ---- undo --------------------------------------------------------------------------------

// ---- type and construction ---------------------------------------------------------------

const std::vector<effectpattern::Field<SymmetryEffectFilter>>& SymmetryEffectFilter::storedFields()
{
    using F = SymmetryEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<int32_t>("m_type", "Int", int64_t(offsetof(F, m_type)), &F::setSymmetryType),
        effectpattern::field<krLinear::Point2>("m_origin", "LPoint2", int64_t(offsetof(F, m_origin)),
                                               &F::setOriginInCanvasSpace),
        effectpattern::field<double>("m_angle", "Double", int64_t(offsetof(F, m_angle)),
                                     &F::setAngleInDegrees),
        effectpattern::field<int32_t>("m_numRadialSections", "Int", int64_t(offsetof(F, m_numRadialSections)),
                                      &F::setNumRadialSections),
        effectpattern::field<int32_t>("m_sourceSection", "Int", int64_t(offsetof(F, m_sourceSection)),
                                      &F::setSourceSectionIndex),
        effectpattern::field<bool>("m_enableIndicator", "Bool", int64_t(offsetof(F, m_enableIndicator)),
                                   &F::setIndicatorEnabled),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool SymmetryEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<SymmetryEffectFilter>(addIn, "SymmetryEffectFilter");
}

KR_EFFECT_FILTER_COMMON(SymmetryEffectFilter, "SymmetryEffectFilter")

SymmetryEffectFilter* SymmetryEffectFilter::getAsSymmetryEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<SymmetryEffectFilter*>(entity);
}

SymmetryEffectFilter::SymmetryEffectFilter()
{
    defineTxnStateCreator(&SymmetryEFTxnState::create);
}

SymmetryEffectFilter::SymmetryEffectFilter(epKernel::IPFContext& context) : EffectFilter(context)
{
    defineTxnStateCreator(&SymmetryEFTxnState::create);
}

// When a modification is allowed, the geometry is marked as changed before the base class
// continues, so changes that bypass the setters, as in deepCopy, still lead to a full redraw.
void SymmetryEffectFilter::txnModify()
{
    if (canDoModification(true))
        sourceSectionPolyChanged();
    EffectFilter::txnModify();
}

// Copies the settings of the context's source after the base class has copied its own part. A
// source of another type leaves the settings here as they are.
void SymmetryEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    auto* source = dynamic_cast<SymmetryEffectFilter*>(context.getSource());
    if (!source)
        return;
    setSymmetryType(source->m_type);
    setOriginInCanvasSpace(source->m_origin);
    // The remaining members are assigned directly, so they are bracketed by transact and txnModify
    // here instead of going through a setter.
    transact(1);
    m_angle = source->m_angle;
    m_numRadialSections = source->m_numRadialSections;
    m_sourceSection = source->m_sourceSection;
    m_enableIndicator = source->m_enableIndicator;
    txnModify();
    modified(Entity::eVisibility, nullptr);
    // The setters and txnModify above can raise both flags, so the source's values have to be
    // assigned last or they would be overwritten.
    m_entireImageDamaged = source->m_entireImageDamaged;
    m_masksDirty = source->m_masksDirty;
}

// ---- settings ----------------------------------------------------------------------------

void SymmetryEffectFilter::setSymmetryType(int type)
{
    changeSetting(m_type, int32_t(type));
    sourceSectionPolyChanged();
}

// Stores the origin as given, without holding it to the page. initializeOrigin is what replaces
// one that lies outside.
void SymmetryEffectFilter::setOriginInCanvasSpace(const krLinear::Point2& origin)
{
    changeSetting(m_origin, origin);
    sourceSectionPolyChanged();
}

// The angle is brought into [0, 360) before it is stored, so a turn of 360 is stored as 0 and can
// take the shortcuts that compare m_angle with 0.0.
void SymmetryEffectFilter::setAngleInDegrees(double angle)
{
    changeSetting(m_angle, normalizeAngleInDegrees(angle));
    sourceSectionPolyChanged();
}

// The count is stored unclamped; the geometry reads it through sections(), which applies the
// limits.
void SymmetryEffectFilter::setNumRadialSections(int n)
{
    changeSetting(m_numRadialSections, int32_t(n));
    sourceSectionPolyChanged();
}

// Also stored unclamped. sourceIndex() bounds it when it is read, because the valid range depends
// on the type and on the section count, which may change later.
void SymmetryEffectFilter::setSourceSectionIndex(int s)
{
    changeSetting(m_sourceSection, int32_t(s));
    sourceSectionPolyChanged();
}

// Unlike the other setters this one marks no geometry as changed, since the indicator enters
// neither the section polygons nor the masks.
void SymmetryEffectFilter::setIndicatorEnabled(bool on)
{
    changeSetting(m_enableIndicator, on);
}

// The origin has to be settled before refreshCanvasMask runs, because the mask is computed around
// it. Turning the filter off goes the same way, and refreshCanvasMask then takes the mask away.
void SymmetryEffectFilter::setEnabled(bool enabled)
{
    EffectFilter::setEnabled(enabled);
    if (!originIsInitialized())
        initializeOrigin();
    sourceSectionPolyChanged();
    refreshCanvasMask();
}

// Marks everything derived from the section's shape as stale. The next evaluateTileSize sees
// m_entireImageDamaged and asks for the whole output, and the next evaluateFilter rebuilds the
// masks. The operator is told as well, since the input rectangle depends on the same geometry.
void SymmetryEffectFilter::sourceSectionPolyChanged()
{
    m_entireImageDamaged = true;
    if (EffectOperator* op = getEffectOperator())
        op->onInputRectUpdateNeeded();
    m_masksDirty = true;
}

// Asks the operator that holds this filter when there is one, and the document otherwise. A false
// result means that the size is unknown, and width and height must not be used.
bool SymmetryEffectFilter::canvasSize(int& width, int& height) const
{
    if (EffectOperator* op = getEffectOperator())
        return op->getCanvasSize(width, height);
    return illustrationCanvasSize(*const_cast<SymmetryEffectFilter*>(this), width, height);
}

// Moves an origin that lies off the page to its middle. A coordinate of exactly 0 counts as off
// the page while one equal to the width or height does not, so a default origin at (0, 0) would be
// replaced.
void SymmetryEffectFilter::initializeOrigin()
{
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    // The integer division puts the origin on a whole pixel: a width of 101 gives 50. An upright
    // mirror then maps pixel centres onto centres, the exact case in evaluateTileSize.
    if (m_origin[0] <= 0 || m_origin[0] > w || m_origin[1] <= 0 || m_origin[1] > h)
        setOriginInCanvasSpace(krLinear::Point2(double(w / 2), double(h / 2)));
}

// Holds the count between 2 and kSymMaxSections: a stored 0 reads as 2 and a stored 100 as 64. The
// lower bound prevents a division by zero and keeps every sector at 180 degrees or less, which the
// two half-plane tests in generateMaskImg need.
int SymmetryEffectFilter::sections() const
{
    return std::clamp(int(m_numRadialSections), 2, kSymMaxSections);
}

// For a radial filter of six sections the range is 0 to 5. A mirror has just two sides, so any
// stored index above 0 means side 1.
int SymmetryEffectFilter::sourceIndex() const
{
    return std::clamp(int(m_sourceSection), 0, m_type == kRadial ? sections() - 1 : 1);
}

// Finds the operator by searching the entities of this filter's group for one whose filter list
// holds this object. The result is not cached, so each call repeats the search, and it is null
// while the filter has no group or no operator lists it.
EffectOperator* SymmetryEffectFilter::getEffectOperator() const
{
    epKernel::Group* group = getMembership();
    if (!group)
        return nullptr;
    kr::vector<epKernel::Entity*> all;
    group->getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (EffectOperator* op = EffectOperator::getAsEffectOperator(e))
            for (EffectFilter* f : op->getFilters())
                if (f == this)
                    return op;
    return nullptr;
}

// ---- geometry ----------------------------------------------------------------------------

double SymmetryEffectFilter::normalizeAngleInDegrees(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    // fmod is exact: the result is the one repeated steps of 360 would give
    // without their rounding, and a huge stored angle costs no loop.
    double a = std::fmod(angle, 360.0);
    if (a < 0.0)
        a += 360.0;
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360.0, which would
    // fall outside the range; this brings it back to 0.
    if (a >= 360.0)
        a -= 360.0;
    return a;
}

// The line passes through the origin. At angle 0 its direction is (0, 1), an upright line, and at
// 90 it is (1, 0), a level one.
void SymmetryEffectFilter::getLineOfSymmetryInCanvasSpace(krLinear::Point2& point,
                                                          krLinear::Vector2& direction) const
{
    const double a = m_angle * kSymPi / 180.0;
    point = m_origin;
    direction = krLinear::Vector2(std::sin(a), std::cos(a));
}

// Reflects a point by keeping its component along the line and reversing the one across it. With
// the origin at (50, 50) and angle 0, (30, 70) has the offset (-20, 20) and 20 along the line,
// which gives (70, 70).
krLinear::Point2 SymmetryEffectFilter::getBilateralPointInCanvasSpace(const krLinear::Point2& p) const
{
    krLinear::Point2 o;
    krLinear::Vector2 d;
    getLineOfSymmetryInCanvasSpace(o, d);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    const double dx = d[0] / len, dy = d[1] / len;
    const double wx = p[0] - o[0], wy = p[1] - o[1];
    const double along = wx * dx + wy * dy;
    const krLinear::Point2 m(o[0] + 2.0 * along * dx - wx, o[1] + 2.0 * along * dy - wy);
    // A point on the line is its own mirror image. Returning it unchanged keeps rounding from
    // shifting vertices that source and copy share there.
    if (std::fabs(m[0] - p[0]) < 0.001 && std::fabs(m[1] - p[1]) < 0.001)
        return p;
    return m;
}

// Rotates a point about the origin from one section to another. The angle is negative to match
// getRadialSectionVectors, whose sectors advance by decreasing angle. With four sections, going
// from 0 to 1 turns by -90 degrees, so an offset of (10, 0) becomes (0, -10).
krLinear::Point2 SymmetryEffectFilter::mapRadialPointInCanvasSpace(const krLinear::Point2& p, int from,
                                                                   int to) const
{
    const double t = -(2.0 * kSymPi / double(sections())) * double(to - from);
    const double c = std::cos(t), s = std::sin(t);
    const double wx = p[0] - m_origin[0], wy = p[1] - m_origin[1];
    return krLinear::Point2(m_origin[0] + c * wx - s * wy, m_origin[1] + s * wx + c * wy);
}

// Describes one side of the line as a sector of 180 degrees. At angle 0, side 0 runs from 90
// degrees through 180 to 270, the side of smaller x, and side 1 is the opposite half.
// generateMaskImg builds the same half-plane from its own angles.
void SymmetryEffectFilter::getBilateralSectionVectors(int k, krLinear::Vector2& first,
                                                      krLinear::Vector2& second) const
{
    const double b = -90.0 - m_angle + (k == 1 ? 180.0 : 0.0);
    first = symDirection(b - 180.0);
    second = symDirection(b);
}

// Here k counts from the source section, so 0 is the source itself and 1 to sections() - 1 are its
// copies. With four sections, angle 0 and source index 0, section 0 spans -135 to -45 degrees,
// centred on the direction of decreasing y, and section 1 spans -225 to -135.
void SymmetryEffectFilter::getRadialSectionVectors(int k, krLinear::Vector2& first,
                                                   krLinear::Vector2& second) const
{
    const int n = sections();
    const double h = 360.0 / double(n);
    const double a = -90.0 - (m_angle - 180.0 / double(n)) - double(k + sourceIndex()) * h;
    first = symDirection(a - h);
    second = symDirection(a);
}

// Gives the tile's outline as a closed ring of five vertices. The far edges lie at x + nx and y +
// ny, so the polygon covers whole pixels and tiles side by side share an edge.
krGeom::Polyline2d SymmetryEffectFilter::convertTileToPoly(const ilTile& t)
{
    const double x0 = t.x, y0 = t.y, x1 = double(t.x) + t.nx, y1 = double(t.y) + t.ny;
    const krLinear::Point2 pts[5] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    const double params[5] = {0, 1, 2, 3, 4};
    return krGeom::Polyline2d(5, pts, params);
}

// Cuts a polygon down to the sector between two directions from the origin. The result is empty
// when they share no region and also when the polygon is empty, so a missing operator shows up as
// empty sections and not as an error.
krGeom::Polyline2d SymmetryEffectFilter::clipToSector(const krGeom::Polyline2d& poly,
                                                      const krLinear::Vector2& first,
                                                      const krLinear::Vector2& second) const
{
    krGeom::ESectorPolygonIntersection out = krGeom::kSectorPolygonNone;
    krGeom::Polyline2d region;
    if (poly.getNumVertices() < 4)
        return region;
    krGeom::isSectorPolygonIntersect(m_origin, first, second, poly, out, region, 1e-6);
    return out == krGeom::kSectorPolygonRegion ? region : krGeom::Polyline2d();
}

// Empty without an operator, and each section polygon clipped from it is then empty too.
krGeom::Polyline2d SymmetryEffectFilter::getCanvasPoly() const
{
    EffectOperator* op = getEffectOperator();
    return op ? convertTileToPoly(op->getCanvasTileInCanvasSpace()) : krGeom::Polyline2d();
}

krGeom::Polyline2d SymmetryEffectFilter::getOutputImageRectPolyInCanvasSpace() const
{
    EffectOperator* op = getEffectOperator();
    return op ? convertTileToPoly(op->getOutputImageTileInCanvasSpace()) : krGeom::Polyline2d();
}

krGeom::Polyline2d SymmetryEffectFilter::getSourceSectionPolyInCanvasSpace() const
{
    krLinear::Vector2 first, second;
    if (m_type == kRadial)
        getRadialSectionVectors(0, first, second);
    else
        getBilateralSectionVectors(sourceIndex(), first, second);
    return clipToSector(getCanvasPoly(), first, second);
}

krGeom::Polyline2d SymmetryEffectFilter::getRadialSectionPolyInCanvasSpace(int k) const
{
    krLinear::Vector2 first, second;
    getRadialSectionVectors(k, first, second);
    return clipToSector(getCanvasPoly(), first, second);
}

// Every relation other than outside counts as in, including a point on the border. Without a
// source polygon no point is in.
bool SymmetryEffectFilter::isPointInSourceSectionPoly(const krLinear::Point2& p) const
{
    const krGeom::Polyline2d poly = getSourceSectionPolyInCanvasSpace();
    if (poly.getNumVertices() < 3)
        return false;
    krGeom::pointPolygonRelation r = krGeom::kPointOutsidePolygon;
    krGeom::intersectPointWithPolygon(p, poly, r, 1.0);
    return r != krGeom::kPointOutsidePolygon;
}

// Builds the part of the page across the line from the source by walking the page's four edges,
// collecting corners outside the source and points where the line crosses. On a 100 by 80 page
// with the origin at (50, 40), angle 0 and source side 0, that gives (50, 80), (100, 80), (100,
// 0), (50, 0), closed by repeating the first.
krGeom::Polyline2d SymmetryEffectFilter::getBilateralSectionPolyInCanvasSpace() const
{
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return krGeom::Polyline2d();
    const krLinear::Point2 corners[5] = {
        {0.0, 0.0}, {0.0, double(h)}, {double(w), double(h)}, {double(w), 0.0}, {0.0, 0.0}};
    krLinear::Point2 o;
    krLinear::Vector2 d;
    getLineOfSymmetryInCanvasSpace(o, d);
    kr::vector<krLinear::Point2> pts;
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2& a = corners[i];
        const krLinear::Point2& b = corners[i + 1];
        if (!isPointInSourceSectionPoly(a))
            pts.push_back(a);
        const krLinear::Vector2 e(b[0] - a[0], b[1] - a[1]);
        const double den = symCross(e, d);
        // An edge parallel to the line has no single crossing, and the division below would fail
        // for it.
        if (std::fabs(den) < 1e-12)
            continue;
        // Solves for the position along the edge: 0 is its start and 1 its end. For the edge from
        // (0, 80) to (100, 80) and an upright line at x = 50, t is 50 / 100 = 0.5.
        const double t = symCross(krLinear::Vector2(o[0] - a[0], o[1] - a[1]), d) / den;
        if (t > 0.0 && t < 1.0)
            pts.push_back(krLinear::Point2(a[0] + t * e[0], a[1] + t * e[1]));
    }
    if (pts.empty())
        return krGeom::Polyline2d();
    pts.push_back(pts[0]);
    kr::vector<double> params;
    for (int i = 0; i < pts.size(); ++i)
        params.push_back(double(i));
    return krGeom::Polyline2d(pts, params);
}

// An upright mirror keeps a tile's shape, so one pixel around it is enough. Otherwise the tile may
// be turned, and a square of side nx + ny + 2 about its centre holds it at any angle, as nx + ny
// is at least the diagonal. A 4 by 6 tile at (10, 20) becomes a 12 by 12 one at (6, 17).
ilTile SymmetryEffectFilter::getPaddedTile(const ilTile& t) const
{
    if (m_type == kBilateral && m_angle == 0.0)
        return ilTile(t.x - 1, t.y - 1, t.z, t.nx + 2, t.ny + 2, t.nz);
    const int side = t.nx + t.ny + 2;
    return ilTile(t.x - t.ny / 2 - 1, t.y - t.nx / 2 - 1, t.z, side, side, t.nz);
}

// Maps a polygon of the source section to its copies, each clipped to its own section and to the
// output image. A mirror gives at most one polygon, while a radial filter gives one entry for each
// copy, empty or not.
std::vector<krGeom::Polyline2d>
SymmetryEffectFilter::getSymmetricPolysInCanvasSpace(const krGeom::Polyline2d& poly) const
{
    std::vector<krGeom::Polyline2d> out;
    const krGeom::Polyline2d r = getOutputImageRectPolyInCanvasSpace();
    const int nv = poly.getNumVertices();
    if (m_type != kRadial) {
        krGeom::Polyline2d m;
        // Reflection reverses the winding, so the vertices are taken backwards to keep the ring
        // turning the way the source polygon does.
        for (int i = nv - 1; i >= 0; --i)
            m.appendVertex(getBilateralPointInCanvasSpace(poly.getVertex(i).point));
        m.makeUniform();
        const krGeom::Polyline2d side = getBilateralSectionPolyInCanvasSpace();
        if (side.getNumVertices() > 3)
            m = symIntersect(m, side);
        if (m.getNumVertices() > 3) {
            m = symIntersect(m, r);
            if (m.getNumVertices() > 3)
                out.push_back(m);
        }
        return out;
    }
    for (int k = 1; k < sections(); ++k) {
        krGeom::Polyline2d m;
        for (int i = 0; i < nv; ++i)
            m.appendVertex(getRadialPointInCanvasSpace(poly.getVertex(i).point, k));
        m.makeUniform();
        m = symIntersect(m, getRadialSectionPolyInCanvasSpace(k));
        if (m.getNumVertices() >= 4)
            m = symIntersect(m, r);
        // A copy that is clipped away still takes its place, because getTriangleListInCanvasSpace
        // reads the section number from the position in this list. Dropping it would map the later
        // sections back by the wrong turn.
        out.push_back(m.getNumVertices() >= 4 ? m : krGeom::Polyline2d());
    }
    return out;
}

// Splits each target polygon into a fan of triangles and works out the source point of every
// corner. Mapping back from the clipped target means that corners made by the clipping also get
// their proper source position.
kr::vector<SymmetryEffectFilter::Triangle>
SymmetryEffectFilter::getTriangleListInCanvasSpace(const std::vector<krGeom::Polyline2d>& polys) const
{
    kr::vector<Triangle> out;
    for (int i = 0; i < int(polys.size()); ++i) {
        const krGeom::Polyline2d& p = polys[size_t(i)];
        const int n = p.getNumVertices();
        if (n < 3)
            continue;
        // Entry i holds copy i + 1, since section 0 is the source and has no entry.
        auto back = [&](const krLinear::Point2& v) {
            return m_type == kRadial ? getSourcePointInCanvasSpace(v, i + 1) : getSourcePointInCanvasSpace(v);
        };
        // The last vertex repeats the first and is left out of the fan. A closed rectangle has
        // five vertices, so j takes 1 and 2 and gives the triangles (0, 1, 2) and (0, 2, 3).
        for (int j = 1; j <= n - 3; ++j) {
            Triangle t;
            const int idx[3] = {0, j, j + 1};
            for (int c = 0; c < 3; ++c) {
                t.target[c] = p.getVertex(idx[c]).point;
                t.source[c] = back(t.target[c]);
            }
            out.push_back(t);
        }
    }
    return out;
}

// Finds the box that holds a tile's mirror image. A rectangle is symmetric about its own centre,
// so its reflection covers the same shape as a turn by twice the angle about that centre, followed
// by a shift to the mirrored centre. With angle 0 and the origin at x = 50, a tile centred on x =
// 12 moves by 88 - 12 = 76.
ilTile SymmetryEffectFilter::getBilateralTileInCanvasSpace(const ilTile& t) const
{
    const float cx = float(t.x) + 0.5f * float(t.nx), cy = float(t.y) + 0.5f * float(t.ny);
    const krLinear::Point2 m = getBilateralPointInCanvasSpace(krLinear::Point2(cx, cy));
    float w = 0, h = 0, ox = 0, oy = 0;
    ilZTMemoryImg::getTargetSizeAndOffset(float(t.x), float(t.y), float(t.nx), float(t.ny), cx, cy, 1.0f,
                                          1.0f, float(-2.0 * normalizeAngleInDegrees(m_angle)), w, h, ox, oy);
    const int x = int(std::round(double(ox) + (m[0] - double(cx))));
    const int y = int(std::round(double(oy) + (m[1] - double(cy))));
    return ilTile(x, y, 0, int(w + 0.5f), int(h + 0.5f), 1);
}

// Appends the boxes of a tile's copies in all the other sections, but only when the tile overlaps
// the source section, since nothing is copied from elsewhere. The sign of the turn does not
// matter, as i runs through every multiple and the set is the same either way round.
void SymmetryEffectFilter::getRadialTilesInCanvasSpace(const ilTile& t, kr::vector<ilTile>& out) const
{
    if (symIntersect(getSourceSectionPolyInCanvasSpace(), convertTileToPoly(t)).getNumVertices() < 4)
        return;
    const int n = sections();
    for (int i = 1; i < n; ++i) {
        int32_t w = 0, h = 0, x = 0, y = 0;
        ilZTMemoryImg::getTargetSizeAndOffset(t.x, t.y, t.nx, t.ny, float(m_origin[0]), float(m_origin[1]),
                                              1.0f, 1.0f, float(i) * 360.0f / float(n), w, h, x, y);
        out.push_back(ilTile(x, y, 0, w, h, 1));
    }
}

// Collects the copies' tiles alone, without the tiles passed in. The mirror branch does not test
// against the source section, so a tile on the copy's side yields its counterpart on the source
// side.
void SymmetryEffectFilter::getSymmetricTilesInCanvasSpace(const ilTileManager& tiles,
                                                          ilTileManager& out) const
{
    for (const ilTile& t : tiles.getTiles()) {
        if (!symPositive(t))
            continue;
        if (m_type == kRadial) {
            kr::vector<ilTile> list;
            getRadialTilesInCanvasSpace(t, list);
            for (const ilTile& r : list)
                out.appendTile(r);
        } else {
            out.appendTile(getBilateralTileInCanvasSpace(t));
        }
    }
}

// Returns the given tiles together with their images under the symmetry. Unlike
// getRadialTilesInCanvasSpace it does not ask whether a tile meets the source section, so damage
// in any section reaches all the others.
ilTileManager SymmetryEffectFilter::closeUnderSymmetry(const ilTileManager& tiles) const
{
    ilTileManager out(tiles);
    for (const ilTile& t : tiles.getTiles()) {
        if (!symPositive(t))
            continue;
        if (m_type != kRadial) {
            out.appendTile(getBilateralTileInCanvasSpace(t));
            continue;
        }
        const int n = sections();
        for (int i = 1; i < n; ++i) {
            int32_t w = 0, h = 0, x = 0, y = 0;
            ilZTMemoryImg::getTargetSizeAndOffset(t.x, t.y, t.nx, t.ny, float(m_origin[0]),
                                                  float(m_origin[1]), 1.0f, 1.0f,
                                                  float(i) * 360.0f / float(n), w, h, x, y);
            out.appendTile(ilTile(x, y, 0, w, h, 1));
        }
    }
    return out;
}

// ---- masks -------------------------------------------------------------------------------

kr::vector<uint8_t> SymmetryEffectFilter::generateMaskImg(const ilTile& tile,
                                                          const krLinear::Point2& point) const
{
    const int w = std::max(0, int(tile.nx)), h = std::max(0, int(tile.ny));
    kr::vector<uint8_t> px(size_t(w) * size_t(h), uint8_t(0));
    const double a = normalizeAngleInDegrees(m_angle);
    double d = 0, e = 0;
    if (m_type == kBilateral) {
        e = 90.0 - a - double(std::min(sourceIndex(), 1)) * 180.0;
        d = e - 180.0;
    } else if (m_type == kRadial) {
        const int n = sections();
        const double hs = 360.0 / double(n);
        // d and e are the angles that getRadialSectionVectors gives for section 0, so the mask and
        // the polygons describe the same sector. A change to one formula has to be made in the
        // other as well.
        d = -90.0 - (a - 180.0 / double(n)) - double(sourceIndex()) * hs;
        e = d - hs;
    } else {
        return px;
    }
    const float sd = float(std::sin(d * kSymPi / 180.0)), cd = float(std::cos(d * kSymPi / 180.0));
    const float se = float(std::sin(e * kSymPi / 180.0)), ce = float(std::cos(e * kSymPi / 180.0));
    // Taking half a pixel off the whole-number origin makes f and g offsets from the origin to a
    // pixel's centre. With the origin at x = 50, pixel 49 gives f = -0.5 and pixel 50 gives 0.5,
    // so no centre falls on an upright or level line through the origin.
    const float pxo = float(std::trunc(point[0])) - 0.5f, pyo = float(std::trunc(point[1])) - 0.5f;
    for (int i = 0; i < h; ++i) {
        const float g = float(i) - pyo;
        uint8_t* row = px.data() + size_t(i) * size_t(w);
        for (int j = 0; j < w; ++j) {
            const float f = float(j) - pxo;
            // A pixel is in the sector when it lies on the inner side of both bounding rays. Two
            // half-planes describe a sector only up to 180 degrees, where the two tests become the
            // same one.
            if (f * sd - g * cd >= 0.0f && g * ce - f * se >= 0.0f)
                row[j] = 255;
        }
    }
    return px;
}

// Publishes the source section as a mask on the document's root layer group, or removes that mask
// when the filter is disabled. An unknown canvas size leaves the mask that is there.
void SymmetryEffectFilter::refreshCanvasMask()
{
    int w = 0, h = 0;
    if (!canvasSize(w, h))
        return;
    epKernel::Document* doc = getDocument();
    if (!enabled()) {
        rootLayerGroupSetAddOnMask(doc, kr::TempReference<ilSmartImage>());
        return;
    }
    EffectOperator* op = getEffectOperator();
    // Without an operator the mask covers the whole page from (0, 0), so it can be shown before
    // the filter belongs to one.
    const ilTile tile = op ? op->getCanvasTileInCanvasSpace() : ilTile(0, 0, 0, w, h, 1);
    m_canvasMask = symMaskImage(tile, generateMaskImg(tile, m_origin), 0, false);
    rootLayerGroupSetAddOnMask(doc, m_canvasMask);
}

// Rebuilds the two masks used for compositing, in output pixels, with the origin converted to the
// same space. Without an operator they stay as they were, and evaluateFilter tests them for null
// afterwards.
void SymmetryEffectFilter::refreshOutputMasks()
{
    EffectOperator* op = getEffectOperator();
    if (!op)
        return;
    const ilTile tile = op->getOutputImageTileInOutputSpace();
    const krLinear::Point2 p = op->convertCoordinates(m_origin, LayerProcessingOperator::eCanvasSpace,
                                                      LayerProcessingOperator::eOutputImageSpace);
    const kr::vector<uint8_t> bytes = generateMaskImg(tile, p);
    // The two fills are complements just as the bytes are, so the masks agree beyond the bytes
    // too: source 0 and inverse 255 both say outside the section.
    m_sourceMask = symMaskImage(tile, bytes, 0, false);
    m_inverseSourceMask = symMaskImage(tile, bytes, 255, true);
}

// ---- rendering ---------------------------------------------------------------------------

void SymmetryEffectFilter::computeInputImageRectAndZoomFactor(const IntRect& outputRect, double outputZoom,
                                                              IntRect& inputRect, double& inputZoom) const
{
    inputZoom = outputZoom;
    if (!enabled()) {
        inputRect = outputRect;
        return;
    }
    // The operator's screen-space rectangle is preferred as the page, then the canvas size. With
    // neither known, the output rectangle is used unchanged.
    EffectOperator* op = getEffectOperator();
    IntRect page;
    ScreenspaceDimensions dims;
    int w = 0, h = 0;
    if (op && op->getScreenspaceDimensions(dims) && dims.originalRect().isSet())
        page = dims.originalRect();
    else if (canvasSize(w, h))
        page = IntRect(0, 0, w, h);
    else {
        inputRect = outputRect;
        return;
    }
    IntRect r;
    if (m_type == kRadial) {
        r = page;
    } else {
        bool any = false;
        auto grow = [&](int x, int y) {
            if (!any)
                r = IntRect(x, y, 0, 0);
            else
                symInclude(r, x, y);
            any = true;
        };
        // Reflecting the far side of the line gives the area the copy is read from. It can reach
        // past the page when the line is off centre, hence the clip that follows.
        const krGeom::Polyline2d side = getBilateralSectionPolyInCanvasSpace();
        for (int i = 0; i + 1 < side.getNumVertices(); ++i) {
            const krLinear::Point2 m = getBilateralPointInCanvasSpace(side.getVertex(i).point);
            grow(int(m[0] + 0.5), int(m[1] + 0.5));
        }
        r = any ? symClip(r, page) : IntRect();
        // If the clip left nothing, the next call of grow starts a new rectangle instead of
        // extending an unset one.
        any = r.isSet();
        const krGeom::Polyline2d src = getSourceSectionPolyInCanvasSpace();
        // The zoom is a divisor below, where the output rectangle is brought back to canvas units.
        if (src.getNumVertices() > 1 && outputZoom > 0) {
            int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
            for (int i = 0; i + 1 < src.getNumVertices(); ++i) {
                const int x = int(src.getVertex(i).point[0]), y = int(src.getVertex(i).point[1]);
                if (i == 0 || x < bx0)
                    bx0 = x;
                if (i == 0 || y < by0)
                    by0 = y;
                if (i == 0 || x > bx1)
                    bx1 = x;
                if (i == 0 || y > by1)
                    by1 = y;
            }
            const IntRect o(int(outputRect.x / outputZoom), int(outputRect.y / outputZoom),
                            int(outputRect.width / outputZoom), int(outputRect.height / outputZoom));
            const IntRect both = symClip(IntRect(bx0, by0, bx1 - bx0, by1 - by0), o);
            if (both.isSet()) {
                grow(both.x, both.y);
                grow(both.x + both.width, both.y + both.height);
            }
        }
        r = any ? symClip(r, page) : IntRect();
        // An area without width or height is turned into an explicit empty rectangle at (0, 0), so
        // no thin strip is requested.
        if (!r.isSet() || r.width == 0 || r.height == 0)
            r = IntRect(0, 0, 0, 0);
    }
    // Both corners are scaled and truncated, and the size is their difference, so the far edge
    // falls where the scaled page has it. For x = 3, width 3 and zoom 0.5 the edges are 1 and 3
    // and the width is 2, where scaling the width alone would give 1.
    const int x0 = int(r.x * outputZoom), y0 = int(r.y * outputZoom);
    const int x1 = int((r.x + r.width) * outputZoom), y1 = int((r.y + r.height) * outputZoom);
    inputRect = IntRect(x0, y0, x1 - x0, y1 - y0);
}

// Prepares the tile sets that evaluateFilter works from and widens both arguments by the area the
// copies will change. The damage is recorded before the widening, so m_damagedTiles holds only
// what was handed in. Without an operator the arguments come back unchanged.
void SymmetryEffectFilter::evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded)
{
    m_sourceTiles.reset();
    m_damagedTiles.reset();
    m_symmetricTiles.reset();
    m_damagedTiles.setTile(expanded);
    EffectOperator* op = getEffectOperator();
    if (!op)
        return;
    if (m_entireImageDamaged) {
        const ilTile all = op->getOutputImageTileInCanvasSpace();
        viewable.setTile(all);
        expanded.setTile(all);
        // The output is cleared first: the whole source section is written
        // again, not only the damage handed in.
        m_damagedTiles.setTile(all);
        m_sourceTiles.setTile(op->getInputImageTileInCanvasSpace());
        m_symmetricTiles.setTile(all);
        refreshOutputMasks();
        return;
    }
    // A copy is sampled bilinearly, so a changed pixel reaches the copies
    // of its neighbours too, unless the mapping takes pixel centres onto
    // centres (an upright mirror about a pixel edge).
    const bool exact = m_type != kRadial && m_angle == 0.0 && m_origin[0] == std::floor(m_origin[0]);
    ilTileManager reach;
    for (const ilTile& t : expanded.getTiles())
        if (symPositive(t))
            reach.appendTile(exact ? t : ilTile(t.x - 1, t.y - 1, 0, t.nx + 2, t.ny + 2, 1));
    ilTileManager copies;
    // The copies are computed from the widened tiles, so the pixels that change through filtering
    // at the rim of the damage are included.
    getSymmetricTilesInCanvasSpace(reach, copies);
    // Only squares that meet the source section are read: the copies come
    // from there, and a square wholly outside would only widen what the
    // copies are drawn over (the page between a dab and its mirror).
    const krGeom::Polyline2d source = getSourceSectionPolyInCanvasSpace();
    for (const ilTile& t : reach.getTiles()) {
        if (!symPositive(t))
            continue;
        const int cx = t.x + t.nx / 2, cy = t.y + t.ny / 2;
        // r1 is half the tile's diagonal, rounded up, and r2 is half the diagonal of the square
        // with side 2 * r1. A 6 by 8 tile has the diagonal 10, so r1 is 5 and r2 is 8, giving a 16
        // by 16 square about the tile's centre.
        const int r1 =
            int(std::ceil(0.5f * std::sqrt(float(t.nx) * float(t.nx) + float(t.ny) * float(t.ny))));
        const float side = 2.0f * float(r1);
        const int r2 = int(std::ceil(0.5f * std::sqrt(2.0f * side * side)));
        // Radial copies keep what they show where nothing is drawn again
        // (their target starts as the output), so the tile itself is read;
        // a mirror's target starts empty, so its box must be drawn whole.
        const ilTile square = m_type == kRadial ? t : ilTile(cx - r2, cy - r2, 0, 2 * r2, 2 * r2, 1);
        // When no tile passes this test m_sourceTiles stays empty, and evaluateFilter returns
        // before it writes anything.
        if (symIntersect(source, convertTileToPoly(square)).getNumVertices() >= 4)
            m_sourceTiles.appendTile(square);
    }
    viewable.appendTile(copies);
    expanded.appendTile(copies);
    m_symmetricTiles.appendTile(copies);
}

ilTileManager SymmetryEffectFilter::copiedTiles() const
{
    if (m_keepShownCopies)
        return m_symmetricTiles;
    // A work image holds the input outside the source too: every damaged
    // pixel there takes its copy, or nothing where no copy reaches.
    ilTileManager all(m_symmetricTiles);
    all.appendTile(m_damagedTiles);
    return all;
}

ilTile SymmetryEffectFilter::sampledInputTile(const EffectOperator& op) const
{
    // The bilinear filter reads a texel beyond the point it samples.
    const ilTile u = m_sourceTiles.getUnionTile();
    // The union grows by two pixels on each side and is then held to the input image.
    // evaluateFilter cuts its input copy with this tile and renderSymmetricImage hands the same
    // one to the shader, so m_sourceTiles must not change between the two.
    const ilTile grown(ilTile(u.x - 2, u.y - 2, 0, u.nx + 4, u.ny + 4, 1),
                       op.getInputImageTileInCanvasSpace());
    return op.convertCoordinates(grown, LayerProcessingOperator::eCanvasSpace,
                                 LayerProcessingOperator::eInputImageSpace);
}

// Draws the copies into target, in output pixels. It clears the area it is about to use, restores
// the radial copies that are to be kept, then draws each triangle with texture coordinates in the
// input copy. The early returns before the clearing leave target as it was created.
void SymmetryEffectFilter::renderSymmetricImage(ilKRTiledImage* inputCopy, Image* output,
                                                ilKRTiledImage* target)
{
    EffectOperator* op = getEffectOperator();
    if (!op || !inputCopy || !target || !output)
        return;
    const krGeom::Polyline2d src = getSourceSectionPolyInCanvasSpace();
    if (src.getNumVertices() <= 2)
        return;
    const ilTile u(m_sourceTiles.getUnionTile(), op->getInputImageTileInCanvasSpace());
    if (u.nx < 1 || u.ny < 1 || u.nz < 1)
        return;
    // Only the part of the source section inside the tiles to be read is mapped, so the number of
    // pixels drawn follows the damage and not the page.
    const krGeom::Polyline2d p = symIntersect(src, convertTileToPoly(u));
    if (p.getNumVertices() <= 3)
        return;
    const kr::vector<Triangle> triangles = getTriangleListInCanvasSpace(getSymmetricPolysInCanvasSpace(p));
    const ilTile outTile = op->getOutputImageTileInOutputSpace();
    // The shader draws only into tiles the target holds: those it is given
    // here. Only the copies' tiles are composited, so only they are drawn.
    ilTile clip = outTile;
    const uint32_t zero = 0;
    // Stale masks call for the whole target. Otherwise clearing and drawing are confined to the
    // tiles that evaluateFilter composites afterwards.
    if (m_masksDirty) {
        target->fillTile3D(outTile.x, outTile.y, 0, outTile.nx, outTile.ny, 1, &zero);
    } else {
        clip =
            ilTile(op->convertCoordinates(copiedTiles().getUnionTile(), LayerProcessingOperator::eCanvasSpace,
                                          LayerProcessingOperator::eOutputImageSpace),
                   outTile);
        if (!symPositive(clip))
            return;
        target->fillTile3D(clip.x, clip.y, 0, clip.nx, clip.ny, 1, &zero);
    }
    // Parts of the sections that are not drawn again keep what they show,
    // masks refreshed or not: the same area asked for again refreshes them
    // but keeps the output, and a pass over part of the source draws only
    // that part's copies. (A cleared output shows nothing to keep.)
    if (m_type == kRadial && m_keepShownCopies && !m_entireImageDamaged) {
        kr::TempReference<ilWQMImage> shown = output->getWQMImage(false);
        for (const ilTile& t : m_symmetricTiles.getTiles()) {
            const ilTile o(op->convertCoordinates(t, LayerProcessingOperator::eCanvasSpace,
                                                  LayerProcessingOperator::eOutputImageSpace),
                           outTile);
            if (!shown.isNull() && symPositive(o))
                target->copyTile3D(o.x, o.y, 0, o.nx, o.ny, 1, shown.get(), o.x, o.y, 0, nullptr, 1);
        }
    }
    // This check comes after the shown pixels were copied, so tiles with nothing to draw still
    // keep what they display.
    if (triangles.empty())
        return;

    const double zoom = op->getInputImageZoomFactor();
    const IntRect inRect = op->getInputImageRect(), outRect = op->getOutputImageRect();
    kr::Reference<PolygonShader> shader(new PolygonShader());
    const ilTile read = sampledInputTile(*op);
    if (!shader->init(kr::TempReference<ilImage>(inputCopy), read, kr::TempReference<ilImage>(target), clip))
        return;
    shader->beginDraw(0, 0, false,
                      createResampleFilter(EResampleFilterType(1), ResampleFilter::EWrapMode(0)));
    krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
    queue.acquire();
    for (const Triangle& t : triangles) {
        PolygonShader::Vertex v[3];
        for (int c = 0; c < 3; ++c) {
            // Unrounded: the operator's conversions snap to whole pixels,
            // which would bend the mapping inside every triangle.
            const krLinear::Point2 to(t.target[c][0] * zoom - outRect.x, t.target[c][1] * zoom - outRect.y);
            const krLinear::Point2 from(t.source[c][0] * zoom - inRect.x, t.source[c][1] * zoom - inRect.y);
            // A mirror or a quarter turn maps pixel centres onto centres, where
            // the bilinear filter switches texels: the rounding of each
            // triangle's interpolation would then pick either side, and a
            // pixel would depend on the triangle that drew it. A nudge far
            // below a pixel and far above that rounding keeps the choice.
            v[c] = PolygonShader::Vertex(to[0], to[1], 1.0, from[0] + kSymSampleNudge,
                                         from[1] + kSymSampleNudge);
        }
        queue.submit(new PolygonShader::DrawSingleTriangleTask(shader.get(), v[0], v[1], v[2]));
    }
    // The tasks work with a bare pointer to the shader, so all of them must finish before endDraw
    // is called and the reference goes out of scope.
    queue.wait();
    queue.release();
    shader->endDraw();
}

// Runs the filter for a work image that also holds the input outside the source section. The flag
// lasts for this one call and makes copiedTiles include the damaged tiles, so the input there is
// replaced by its copy or by nothing. It also stops renderSymmetricImage from restoring what the
// output shows.
void SymmetryEffectFilter::evaluateFilterIntoWorkImage(Image* input, Image* work)
{
    m_keepShownCopies = false;
    evaluateFilter(input, work);
    m_keepShownCopies = true;
}

// Composites the result in two passes: the input goes over the damaged tiles, then the drawn
// copies go over the copied ones. The returns on the way leave both flags raised, so unfinished
// work is still pending at the next evaluation.
void SymmetryEffectFilter::evaluateFilter(Image* input, Image* output)
{
    EffectOperator* op = getEffectOperator();
    if (!op || !input || !output)
        return;
    // Without a source tile of positive size there is nothing to read from, and the output is left
    // untouched, not even cleared.
    bool any = false;
    for (const ilTile& t : m_sourceTiles.getTiles())
        any = any || symPositive(t);
    if (!any)
        return;
    if (m_entireImageDamaged)
        output->clearImage();
    kr::TempReference<ilWQMImage> inPixels = input->getWQMImage(false);
    kr::TempReference<ilWQMImage> outPixels = output->getWQMImage(false);
    ilSmartImage* in = ilSmartImage::As_ilSmartImage(inPixels.get());
    ilSmartImage* out = ilSmartImage::As_ilSmartImage(outPixels.get());
    if (!in || !out)
        return;
    if (m_masksDirty || m_sourceMask.isNull() || m_inverseSourceMask.isNull())
        refreshOutputMasks();
    if (m_sourceMask.isNull() || m_inverseSourceMask.isNull())
        return;
    out->resetCheck();
    const ilTile outTile = op->getOutputImageTileInOutputSpace();
    const ilTile outCanvas = op->getOutputImageTileInCanvasSpace();
    // A four-channel image is colour and is filled with the null pixel; any other count is treated
    // as a mask.
    const ilPixel fill = out->getNumChans() == 4 ? NullPixel : NullMaskPixel;
    kr::TempReference<ilKRTiledImage> target(new ilKRTiledImage(outTile, fill));
    // Only the region the copies are read from: a dab costs the same on any
    // page size.
    kr::TempReference<ilKRTiledImage> inputCopy(new ilKRTiledImage(in, sampledInputTile(*op)));
    // This has to run before the two passes below, because it may read the pixels the output shows
    // now, and while the flags are still raised, because it chooses its area by them.
    renderSymmetricImage(inputCopy.get(), output, target.get());

    kr::Reference<MaskingPaintOps> source(
        new MaskingPaintOps(kr::TempReference<ilSmartImage>(out), m_inverseSourceMask, 0, 0));
    // One and zero replace the destination instead of blending with it, so running over the same
    // tile again does not build up colour. The masks of the two passes are complements, so between
    // them they divide the output into the source section and the rest.
    source->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    for (const ilTile& t : m_damagedTiles.getTiles()) {
        // Damage may reach past the output image, so each tile is cut to it before its position is
        // converted.
        const ilTile c(t, outCanvas);
        if (!symPositive(c))
            continue;
        const ilTile to = op->convertCoordinates(c, LayerProcessingOperator::eCanvasSpace,
                                                 LayerProcessingOperator::eOutputImageSpace);
        const ilTile from = op->convertCoordinates(c, LayerProcessingOperator::eCanvasSpace,
                                                   LayerProcessingOperator::eInputImageSpace);
        if (to.nx > 0 && to.ny > 0)
            source->rect_copy(to.x, to.y, to.nx, to.ny, kr::TempReference<ilImage>(in), from.x, from.y,
                              nullptr, 1.0f, 1.0f);
    }
    kr::Reference<MaskingPaintOps> copies(
        new MaskingPaintOps(kr::TempReference<ilSmartImage>(out), m_sourceMask, 0, 0));
    copies->blend_func(BlendState::BlendOne, BlendState::BlendZero);
    const ilTileManager copied = copiedTiles();
    for (const ilTile& t : copied.getTiles()) {
        const ilTile c(t, outCanvas);
        if (!symPositive(c))
            continue;
        const ilTile to = op->convertCoordinates(c, LayerProcessingOperator::eCanvasSpace,
                                                 LayerProcessingOperator::eOutputImageSpace);
        if (to.nx > 0 && to.ny > 0)
            copies->rect_copy(to.x, to.y, to.nx, to.ny, kr::TempReference<ilImage>(target.get()), to.x, to.y,
                              nullptr, 1.0f, 1.0f);
    }
    // The flags are lowered here, after the last step that reads them, so the next
    // evaluateTileSize can work from partial damage again.
    m_masksDirty = false;
    m_entireImageDamaged = false;
}

// ---- the layer item's view of its symmetry ------------------------------------------------

namespace {
// Returns the first filter of this type in the item's operator, or null when the item is null, has
// no operator or holds no such filter.
SymmetryEffectFilter* symmetryOf(LayerGroupItem* item)
{
    EffectOperator* op = item ? item->getEffectOperator() : nullptr;
    if (!op)
        return nullptr;
    for (EffectFilter* f : op->getFilters())
        if (SymmetryEffectFilter* s = SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
            return s;
    return nullptr;
}
} // namespace

// Takes a snapshot of the settings for the layer item. When it returns false, out has not been
// written.
bool symmetryEffectFilterState(LayerGroupItem* item, SymmetryFilterState& out)
{
    SymmetryEffectFilter* s = symmetryOf(item);
    if (!s)
        return false;
    out.enabled = s->enabled();
    out.originSet = s->originIsInitialized();
    out.origin = s->getOriginInCanvasSpace();
    out.angleDegrees = s->getAngleInDegrees();
    out.kind = s->getSymmetryType();
    out.radialSections = s->getNumRadialSections();
    return true;
}

// Shifts the origin by an offset in canvas units and does not hold it to the page. Going through
// the setter marks the geometry as changed, so the next evaluation redraws the whole image.
bool symmetryEffectFilterMoveOrigin(LayerGroupItem* item, double dx, double dy)
{
    SymmetryEffectFilter* s = symmetryOf(item);
    if (!s)
        return false;
    const krLinear::Point2& o = s->getOriginInCanvasSpace();
    // The sum is built as a new point before the setter runs, so it stays correct even if o refers
    // to the origin that is being replaced.
    s->setOriginInCanvasSpace(krLinear::Point2(o[0] + dx, o[1] + dy));
    return true;
}

} // namespace epIllustration
