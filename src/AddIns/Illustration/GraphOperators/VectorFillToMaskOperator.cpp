#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ScanLineFill.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "Tessellation/TessCurve.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& maskTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

bool samePiece(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    if (a.numSpans != b.numSpans || a.degree != b.degree || a.dim != b.dim || a.rational != b.rational ||
        a.form != b.form)
        return false;
    for (int i = -1; i + 1 < a.getNumKnots(); ++i)
        if (a.knot(i) != b.knot(i))
            return false;
    const int n = a.getNumCVs() * a.dimh;
    return n == 0 || std::equal(a.CV(0), a.CV(0) + n, b.CV(0));
}

bool sameBoundary(const VectorFillToMaskOperator::Boundary& a, const VectorFillToMaskOperator::Boundary& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!samePiece(a[i], b[i]))
            return false;
    return true;
}

VectorFillToMaskOperator::Boundary boundaryOf(const kr::vector<const krNUX::nuxCompactSpline*>& splines)
{
    VectorFillToMaskOperator::Boundary out;
    for (const krNUX::nuxCompactSpline* s : splines)
        if (s && s->numSpans > 0)
            out.push_back(*s);
    return out;
}

constexpr int kMaxSamples = 200;
constexpr double kSampleTolerance = 1.0 / 32.0;

// Samples per span of a boundary piece, both ends counted, so that its
// chords stay within kSampleTolerance of it: a straight piece needs only
// its breakpoints, a curved one the Bezier bound d(d-1)/8 * M / n^2 on the
// largest second difference M of its control points (doubled for uneven
// knots). No more than the whole piece had before; 0 for a rational piece,
// which keeps the fixed sampling of the whole domain.
int samplesPerSpan(const krNUX::nuxCompactSpline& piece)
{
    if (piece.degree <= 1)
        return 2;
    if (piece.rational || piece.numSpans <= 0)
        return 0;
    double m = 0.0;
    for (int i = 1; i + 1 < piece.getNumCVs(); ++i) {
        const double *a = piece.CV(i - 1), *b = piece.CV(i), *c = piece.CV(i + 1);
        m = std::max(m, std::hypot(a[0] - 2.0 * b[0] + c[0], a[1] - 2.0 * b[1] + c[1]));
    }
    const double d = piece.degree;
    const double chords = 2.0 * std::ceil(std::sqrt(d * (d - 1.0) * m / (8.0 * kSampleTolerance)));
    const int cap = std::max(2, kMaxSamples / piece.numSpans);
    return std::clamp(int(std::min(chords, double(kMaxSamples))) + 1, 2, cap);
}

// The breakpoints of an open straight piece whose knots all differ are its
// control points, as sampling its spans at their ends gives them; false for
// any other piece.
bool straightPoints(const krNUX::nuxCompactSpline& piece, std::vector<double>& xy)
{
    if (piece.degree != 1 || piece.rational || piece.form != 0 || piece.numSpans < 1 || piece.dim < 2)
        return false;
    for (int i = 0; i < piece.numSpans; ++i)
        if (!(piece.knot(i) < piece.knot(i + 1)))
            return false;
    for (int i = 0; i <= piece.numSpans; ++i) {
        xy.push_back(piece.CV(i)[0]);
        xy.push_back(piece.CV(i)[1]);
    }
    return true;
}

}  // namespace

struct VectorFillToMaskOperatorSchema {
    static void add()
    {
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, maskTypeRef().get(), true);
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        r1->addExplicitMemDesc("m_enable", "Bool", int64_t(offsetof(VectorFillToMaskOperator, m_enable)), -1, flags);
#pragma GCC diagnostic pop
    }
};

kr::Reference<epKernel::ITxnState> VectorFillToMaskOperator::VectorFillToMaskOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorFillToMaskOperatorTxnState());
}

VectorFillToMaskOperator::VectorFillToMaskOperatorTxnState::~VectorFillToMaskOperatorTxnState() = default;

bool VectorFillToMaskOperator::VectorFillToMaskOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                                         ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    // The next evaluation rebuilds the mask.
    auto* op = static_cast<VectorFillToMaskOperator*>(static_cast<epKernel::TransactedObject*>(object));
    op->m_hasOuter = false;
    op->m_outer.clear();
    return true;
}

VectorFillToMaskOperator::VectorFillToMaskOperator()
{
    defineTxnStateCreator(&VectorFillToMaskOperatorTxnState::create);
}

VectorFillToMaskOperator::VectorFillToMaskOperator(epKernel::IPFContext& context) : IllustrationOperator(context)
{
    defineTxnStateCreator(&VectorFillToMaskOperatorTxnState::create);
}

VectorFillToMaskOperator::~VectorFillToMaskOperator() = default;

bool VectorFillToMaskOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<VectorFillToMaskOperator> creator;
    if (!epDC::dcRegisterEntityType(maskTypeRef(), "epIllustration::VectorFillToMaskOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    VectorFillToMaskOperatorSchema::add();
    return true;
}

const epKernel::EntityType& VectorFillToMaskOperator::type()
{
    return maskTypeRef().isNull() ? IllustrationOperator::type() : *maskTypeRef();
}

const epKernel::EntityType& VectorFillToMaskOperator::getType() const { return type(); }

VectorFillToMaskOperator* VectorFillToMaskOperator::getAsVectorFillToMaskOperator(epKernel::Entity* entity)
{
    return dynamic_cast<VectorFillToMaskOperator*>(entity);
}

kr::Reference<VectorFillToMaskOperator> VectorFillToMaskOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<VectorFillToMaskOperator>();
    return epDC::dcCreateMember<VectorFillToMaskOperator>(group, flags);
}

kr::Reference<epKernel::Entity> VectorFillToMaskOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void VectorFillToMaskOperator::setEnable(bool enable)
{
    transact(1);
    m_enable = enable;
    modified(Entity::eVisibility, nullptr);
}

epCommonModel::Point3d* VectorFillToMaskOperator::getMaskBoundll() const
{
    return epCommonModel::Point3d::getAsPoint3d(
        const_cast<VectorFillToMaskOperator*>(this)->getSuccessorByRoleName(names::roleVectorOutputFillBoundLL()));
}

epCommonModel::Point3d* VectorFillToMaskOperator::getMaskBoundur() const
{
    return epCommonModel::Point3d::getAsPoint3d(
        const_cast<VectorFillToMaskOperator*>(this)->getSuccessorByRoleName(names::roleVectorOutputFillBoundUR()));
}

bool VectorFillToMaskOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    epCommonModel::Region* region =
        epCommonModel::Region::getAsRegion(getPredecessorByRoleName(names::roleVectorInputVectorFillRegion()));
    Image* output = Image::getAsImage(getSuccessorByRoleName(names::roleVectorOutput()));
    if (region && output) {
        computeTile(output);
        compute(output);
    }
    return true;
}

void VectorFillToMaskOperator::computeTile(Image* output)
{
    generateMask();
    if (m_maskChanged) {
        ilTileManager damage;
        for (const ilTileManager* t : {&m_previousMaskTiles, &m_maskTiles})
            if (!t->isEmpty())
                damage.appendTile(t->getUnionTile());
        output->addDamageTile(damage);
    }
    const ilTile u = m_maskTiles.isEmpty() ? ilTile(0, 0, 0, 0, 0, 1) : m_maskTiles.getUnionTile();
    epCommonModel::Point3d* ll = getMaskBoundll();
    epCommonModel::Point3d* ur = getMaskBoundur();
    epKernel::TxnHelper::instance().suppress();
    if (ll)
        ll->setPoint(krLinear::Point(u.x, u.y, 0));
    if (ur)
        ur->setPoint(krLinear::Point(u.x + u.nx, u.y + u.ny, 0));
    epKernel::TxnHelper::instance().unsuppress();
}

void VectorFillToMaskOperator::compute(Image* output)
{
    if (m_maskImage.isNull() || !m_maskChanged)
        return;
    kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
    if (out.isNull())
        return;
    const uint8_t full = 255;
    for (const ilTile& t : output->getExpandedDamageTile().getTiles())
        out->fillTile(t.x, t.y, t.nx, t.ny, &full);
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
    for (const ilTile& t : m_maskTiles.getTiles())
        painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(m_maskImage.get()), t.x, t.y, nullptr, 1.0f,
                           1.0f);
}

bool VectorFillToMaskOperator::updateCachedCurves(epCommonModel::Region* region)
{
    Boundary outer;
    std::vector<Boundary> inner;
    if (region) {
        kr::vector<const krNUX::nuxCompactSpline*> splines;
        region->getOuterBound(splines);
        outer = boundaryOf(splines);
        for (int i = 0; i < region->getNumInnerBound(); ++i) {
            kr::vector<const krNUX::nuxCompactSpline*> hole;
            region->getInnerBound(i, hole);
            Boundary b = boundaryOf(hole);
            if (!b.empty())
                inner.push_back(std::move(b));
        }
    }
    const bool hasOuter = !outer.empty();
    if (m_hasOuter && hasOuter && inner.size() == m_inner.size() && sameBoundary(outer, m_outer)) {
        bool same = true;
        for (size_t i = 0; same && i < inner.size(); ++i)
            same = sameBoundary(inner[i], m_inner[i]);
        if (same)
            return false;
    }
    m_outer = std::move(outer);
    m_inner = std::move(inner);
    m_hasOuter = hasOuter;
    return true;
}

void VectorFillToMaskOperator::generateMask()
{
    const bool changed = updateCachedCurves(
        epCommonModel::Region::getAsRegion(getPredecessorByRoleName(names::roleVectorInputVectorFillRegion())));
    if (!changed) {
        m_maskChanged = false;
        return;
    }
    m_maskImage = nullptr;
    m_previousMaskTiles = m_maskTiles;
    m_maskTiles.reset();
    m_maskChanged = true;
    if (!m_hasOuter)
        return;
    m_maskImage = getMask(m_outer, m_maskTiles, true);
    if (m_maskImage.isNull())
        return;
    for (const Boundary& hole : m_inner) {
        ilTileManager tiles;
        kr::TempReference<ilSmartImage> h = getMask(hole, tiles, false);
        if (h.isNull()) {
            std::printf("Failed to generate inner mask\n");
            continue;
        }
        // d = s * s + d * (1 - s) in fractions of 255, rounded: a hole's
        // inside reads 255 exactly (the painter's blend gave 254).
        for (const ilTile& t : tiles.getTiles()) {
            std::vector<uint8_t> src(size_t(t.nx) * t.ny), dst(src.size());
            h->getTile3D(t.x, t.y, 0, t.nx, t.ny, 1, src.data());
            m_maskImage->getTile3D(t.x, t.y, 0, t.nx, t.ny, 1, dst.data());
            for (size_t i = 0; i < src.size(); ++i) {
                const int s = src[i], d = dst[i];
                dst[i] = uint8_t((s * s + d * (255 - s) + 127) / 255);
            }
            m_maskImage->setTile3D(t.x, t.y, 0, t.nx, t.ny, 1, dst.data());
        }
    }
}

bool VectorFillToMaskOperator::buildMaskSegments(const Boundary& boundary, std::vector<Segment>& segments,
                                                 ilTile& tile)
{
    segments.clear();
    // The decimated points of every piece, x and y, one after the other;
    // a piece's start at starts[i].
    std::vector<double> xy;
    std::vector<size_t> starts;
    for (const krNUX::nuxCompactSpline& piece : boundary) {
        const size_t at = xy.size();
        if (straightPoints(piece, xy)) {
            // Two points have nothing to decimate.
            if (xy.size() - at > 4) {
                kr::vector<krLinear::Point> points;
                kr::vector<double> params;
                for (size_t k = at; k < xy.size(); k += 2) {
                    points.push_back(krLinear::Point(xy[k], xy[k + 1], 0));
                    params.push_back(piece.knot(int((k - at) / 2)));
                }
                xy.resize(at);
                krGeom::Polyline line(points, params);
                krGeom::decimate(line, 0.0625);
                for (int k = 0; k < line.getNumVertices(); ++k) {
                    xy.push_back(line.getVertex(k).point[0]);
                    xy.push_back(line.getVertex(k).point[1]);
                }
            }
        } else {
            kr::vector<krLinear::Point> points;
            kr::vector<double> params;
            const int perSpan = samplesPerSpan(piece);
            const bool sampled = perSpan > 0 ? krTess::sample_spline_fixed_span(piece, perSpan, points, params)
                                             : krTess::sample_spline_fixed_domain(piece, kMaxSamples, points, params);
            if (!sampled || points.size() < 2)
                return false;
            krGeom::Polyline line(points, params);
            krGeom::decimate(line, 0.0625);
            for (int k = 0; k < line.getNumVertices(); ++k) {
                xy.push_back(line.getVertex(k).point[0]);
                xy.push_back(line.getVertex(k).point[1]);
            }
        }
        if (xy.size() - at >= 4)
            starts.push_back(at);
        else
            xy.resize(at);
    }
    if (starts.empty())
        return false;
    starts.push_back(xy.size());
    const size_t lines = starts.size() - 1;
    segments.reserve(xy.size() / 2);
    double minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (size_t l = 0; l < lines; ++l) {
        const size_t end = starts[l + 1];
        for (size_t k = starts[l]; k + 2 < end; k += 2) {
            // The last point of a piece is the next piece's first.
            const size_t b = k + 4 == end ? starts[(l + 1) % lines] : k + 2;
            Segment s;
            s.x0 = float(xy[k]);
            s.y0 = float(xy[k + 1]);
            s.dx = float(xy[b] - xy[k]);
            s.dy = float(xy[b + 1] - xy[k + 1]);
            segments.push_back(s);
            const double ex = double(s.x0 + s.dx), ey = double(s.y0 + s.dy);
            minX = std::min(minX, ex);
            maxX = std::max(maxX, ex);
            minY = std::min(minY, ey);
            maxY = std::max(maxY, ey);
        }
    }
    if (segments.empty())
        return false;
    if (boundary.size() == 1 && segments.size() > 2) {
        const Segment& last = segments.back();
        const float ex = last.x0 + last.dx, ey = last.y0 + last.dy;
        if (ex != segments[0].x0 || ey != segments[0].y0) {
            Segment closing;
            closing.x0 = ex;
            closing.y0 = ey;
            closing.dx = segments[0].x0 - ex;
            closing.dy = segments[0].y0 - ey;
            segments.push_back(closing);
        }
    }
    const int x = int(minX - 2), y = int(minY - 2);
    tile = ilTile(x, y, 0, int(maxX + 3) - x + 1, int(maxY + 3) - y + 1, 1);
    return true;
}

kr::TempReference<ilSmartImage> VectorFillToMaskOperator::getMask(const Boundary& boundary, ilTileManager& tiles,
                                                                  bool invert)
{
    std::vector<Segment> segments;
    ilTile K;
    if (boundary.empty() || !buildMaskSegments(boundary, segments, K))
        return kr::TempReference<ilSmartImage>();
    K = ilTile(K.x - 4, K.y - 4, 0, K.nx + 8, K.ny + 8, 1);
    std::vector<::LineSeg> lines(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        lines[i].x0 = segments[i].x0;
        lines[i].y0 = segments[i].y0;
        lines[i].dx = segments[i].dx;
        lines[i].dy = segments[i].dy;
    }
    kr::TempReference<ilSmartImage> mask = ScanLineFilling(lines.data(), int(lines.size()), K);
    if (mask.isNull())
        return mask;
    tiles.setTile(K);
    if (invert) {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(mask.get()), 1));
        painter->blend_func(BlendFactor(9), BlendFactor(0));
        uint8_t full = 255;
        painter->rect_fill(K.x, K.y, K.nx, K.ny, &full, nullptr);
    }
    return mask;
}

void VectorFillToMaskOperator::deepCopy(epKernel::CloneContext& context)
{
    IllustrationOperator::deepCopy(context);
    if (const auto* source = dynamic_cast<const VectorFillToMaskOperator*>(context.getSource()))
        m_enable = source->m_enable;
}

kr::Reference<epKernel::Entity> VectorFillToMaskOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<VectorFillToMaskOperator>(context, epDC::dcCloneOwner(context), &type());
}

}  // namespace epIllustration
