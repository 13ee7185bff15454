/*
 * Turns each trim edge of a face loop into an ordered list of boundary points, each carrying a 3D
 * position, a UV, a normal and a curve parameter. initialize() picks the edge's geometry,
 * tesselate() samples it through the TesselationOfEdge visitor, and refine() later adds midpoints
 * through ShellEdgeRefiner. Where two trim edges share a curve, one geometry and one sampling
 * serve both, and their points are linked as twins, so the two faces meet at the same positions.
 * Vertex clusters pull the edge ends that meet at a corner onto one position. Changes to a point
 * list are announced through the edge's changed signal.
 */
#include "Tessellation/ShellEdgeTesselation.h"

#include <algorithm>
#include <cmath>

#include "Base/OS/AppOutput.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessProperties.h"

namespace krTess {

using krLinear::Normal;
using krLinear::Point;
using krLinear::Point2;

namespace {

// One threshold serves three measures: parameter difference, 3D distance and UV distance. A split
// that would land closer than this to an end of its segment is refused.
const double kEdgeRefineTol = 3e-6;

double edgeTessUVDist(const Point2& a, const Point2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Returns a bare pointer to a reference counted point; the caller must put it in a Reference or a
// point list to keep it alive.
BoundaryUVPoint* edgeTessNewPoint(ShellEdgeTesselation* owner, const Point& point, const Point2& uv,
                                  const Normal& normal, int vertexType)
{
    BoundaryUVPoint* p = new BoundaryUVPoint(owner);
    p->setVertex(new tessMeshVertex(0, point, vertexType));
    p->setVertexUV(new tessMeshVertexUV(uv));
    p->setVertexNormal(new tessMeshVertexNormal(krLinear::Vector(normal[0], normal[1], normal[2])));
    return p;
}

// Null for an edge without a loop, which initialize() turns into an invalid edge.
ShellFaceTesselation* edgeTessFace(const ShellEdgeTesselation* e)
{
    return e->getLoop() ? e->getLoop()->getFace() : nullptr;
}

}  // namespace

// ---- vertex clusters ----

ShellVertexCluster* ShellVertexCluster::root()
{
    ShellVertexCluster* c = this;
    while (c->parent)
        c = c->parent;
    return c;
}

// Links the two roots, not the clusters passed in. Without the equality test a root could become
// its own parent and root() would loop forever. Splicing moves the edge lists, so the surviving
// root alone holds all members.
void ShellVertexCluster::unite(ShellVertexCluster* other)
{
    ShellVertexCluster* ra = root();
    ShellVertexCluster* rb = other->root();
    if (ra == rb)
        return;
    rb->parent = ra;
    ra->startEdges.splice(ra->startEdges.end(), rb->startEdges);
    ra->endEdges.splice(ra->endEdges.end(), rb->endEdges);
}

// Does its work on a root only, since a merged cluster has handed its edges over. Each valid edge
// end counts once: ends at x = 1.0, 1.2 and 1.4 all move to 1.2. Invalid edges and edges without
// points neither contribute nor move.
void ShellVertexCluster::average()
{
    if (parent)
        return;
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (ShellEdgeTesselation* e : startEdges)
        if (e->isValid() && e->getFirstPoint()) {
            const Point& p = e->getFirstPoint()->getPoint();
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            ++n;
        }
    for (ShellEdgeTesselation* e : endEdges)
        if (e->isValid() && e->getLastPoint()) {
            const Point& p = e->getLastPoint()->getPoint();
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            ++n;
        }
    if (n == 0)
        return;
    // The mean is complete before any end moves; moving ends while summing would let early moves
    // shift the result.
    const Point mean(sum[0] / n, sum[1] / n, sum[2] / n);
    for (ShellEdgeTesselation* e : startEdges)
        if (e->isValid() && e->getFirstPoint())
            e->setFirstPointPosition(mean);
    for (ShellEdgeTesselation* e : endEdges)
        if (e->isValid() && e->getLastPoint())
            e->setLastPointPosition(mean);
}

// ---- edge tessellation ----

ShellEdgeTesselation::ShellEdgeTesselation(ShellBoundaryTesselation* loop, nux_tedge* trimEdge)
    : m_loop(loop), m_trimEdge(trimEdge), m_twin(nullptr), m_reversed(trimEdge && trimEdge->revedge != 0),
      m_isPole(false), m_seamOnLoop(false), m_valid(true), m_endCluster(nullptr)
{
}

// Points are reference counted and can outlive the edge in the loop's gathered list, so their twin
// links are dropped here.
ShellEdgeTesselation::~ShellEdgeTesselation()
{
    for (auto& p : m_points)
        p->setTwin(nullptr);
}

int ShellEdgeTesselation::indexOfPoint(const BoundaryUVPoint* p) const
{
    for (int i = 0; i < m_points.size(); ++i)
        if (m_points[i] == p)
            return i;
    return -1;
}

// Usable only on an edge whose loop has a face, as the chain to the shell is followed without a
// test.
const TessellationProperties& ShellEdgeTesselation::getTessProperties() const
{
    return edgeTessFace(this)->getShellTesselation()->getTessProperties();
}

ShellEdgeSampleRecord& ShellEdgeTesselation::getSampleRecord() const
{
    return edgeTessFace(this)->getShellTesselation()->getEdgeSamples(true);
}

// Decides from topology first: a twinned trim edge is not a pole, one without a 3D edge is.
// Otherwise the UV curve must be a single simple spline piece whose two ends lie on the same
// surface pole.
bool ShellEdgeTesselation::poleTest() const
{
    if (m_trimEdge->twin)
        return false;
    if (!m_trimEdge->edge)
        return true;
    ShellFaceTesselation* face = edgeTessFace(this);
    const krNUX::nuxCompactSurface* srf = face ? face->getSurface() : nullptr;
    if (!srf || (srf->poleU == 0 && srf->poleV == 0))
        return false;
    NUX_SPLINE* bs = nullptr;
    void* pedge = m_trimEdge->pedge;
    if (pedge && *static_cast<int*>(pedge) == NUX_CURVE_ID) {
        NUX_CURVE* crv = static_cast<NUX_CURVE*>(pedge);
        // Accepts one piece only, whether the list ends in null or links back to itself. With more
        // pieces the two end nodes would not describe the whole curve.
        if (crv->bs0 && (crv->bs0->next == nullptr || crv->bs0->next == crv->bs0))
            bs = crv->bs0;
    } else if (pedge && *static_cast<int*>(pedge) == NUX_SPLINE_ID) {
        bs = static_cast<NUX_SPLINE*>(pedge);
        if (bs->next && bs->next != bs)
            bs = nullptr;
    }
    if (!bs || !(bs->n == 1 || bs->m == 1) || !bs->node0 || !bs->noden)
        return false;
    NUX_SURFACE* ksrf = static_cast<NUX_SURFACE*>(face->getKernelFace()->srf);
    const double* first = bs->node0->Pw;
    const double* last = bs->noden->Pw;
    if (!first || !last)
        return false;
    double a[2] = {first[0], first[1]}, b[2] = {last[0], last[1]};
    // Rational control points store coordinates multiplied by the weight, which sits at index dim.
    // With dim 2, a stored (2, 4, 2) becomes UV (1, 2). A zero weight leaves the values undivided.
    if (bs->rat == -1 && first[bs->dim] != 0.0 && last[bs->dim] != 0.0) {
        a[0] /= first[bs->dim], a[1] /= first[bs->dim];
        b[0] /= last[bs->dim], b[1] /= last[bs->dim];
    }
    // Zero means not at a pole. Equal nonzero codes are required, so a line running from one pole
    // to a different one does not qualify.
    const int codeA = nux_q_srf_at_pole(ksrf, a[0], a[1]);
    return codeA != 0 && codeA == nux_q_srf_at_pole(ksrf, b[0], b[1]);
}

// Must run before tesselate(), and after the twin link is set, because that link selects between
// external and internal geometry. Ends by discarding edges that are too small in UV.
void ShellEdgeTesselation::initialize()
{
    ShellFaceTesselation* face = edgeTessFace(this);
    if (!face || !face->getSurface()) {
        m_valid = false;
        return;
    }
    m_isPole = poleTest();
    if (m_isPole) {
        m_geometry = new ShellEdgePoleEdge(m_trimEdge->pedge, *face->getSurface(), face->getSurfaceEvalCtx(),
                                           face->isFlipped());
    } else if (!m_twin) {
        auto* curve = new krNUX::nuxCompactSpline;
        auto* uv = new krNUX::nuxCompactSpline;
        // Both conversions must succeed. The geometry receives the two splines on success; on
        // failure they are still held here and are deleted.
        if (convertCurve(m_trimEdge->edge, *curve) && convertCurve(m_trimEdge->pedge, *uv)) {
            m_geometry = new ShellEdgeExternalEdge(curve, uv, *face->getSurface(), face->getSurfaceEvalCtx(),
                                                   m_reversed, face->isFlipped());
        } else {
            delete curve;
            delete uv;
            m_valid = false;
        }
    } else if (!m_geometry) {
        // The first of the two twins to get here builds one shared implementation and gives each
        // edge a view of it, side 0 here and side 1 for the twin. When the twin is initialized it
        // finds its geometry set and skips this branch.
        ShellFaceTesselation* twinFace = edgeTessFace(m_twin);
        auto* curve = new krNUX::nuxCompactSpline;
        auto* uvA = new krNUX::nuxCompactSpline;
        auto* uvB = new krNUX::nuxCompactSpline;
        const bool ok = twinFace && twinFace->getSurface() &&
                        convertCurve(nux_edge_of_te(m_trimEdge), *curve) &&
                        convertCurve(m_trimEdge->pedge, *uvA) && convertCurve(m_twin->m_trimEdge->pedge, *uvB);
        if (!ok) {
            delete curve;
            delete uvA;
            delete uvB;
            m_valid = false;
            m_geometry = nullptr;
            m_twin->m_geometry = nullptr;
            return;
        }
        kr::Reference<ShellEdgeInternalEdgeImpl> impl(new ShellEdgeInternalEdgeImpl(
            curve, uvA, uvB, *face->getSurface(), *twinFace->getSurface(), face->getSurfaceEvalCtx(),
            twinFace->getSurfaceEvalCtx(), m_reversed, m_twin->m_reversed, face->isFlipped(), twinFace->isFlipped()));
        m_geometry = new ShellEdgeInternalEdge(impl, 0);
        m_twin->m_geometry = new ShellEdgeInternalEdge(impl, 1);
    }
    // True when both twins lie in the same loop, as on a closed surface's seam. buildPoints()
    // copies the flag to every point, so it has to be known before sampling.
    m_seamOnLoop = m_twin && m_twin->m_loop == m_loop;
    if (m_geometry) {
        double lo[2], hi[2];
        m_geometry->getUVBox(lo, hi);
        // The size is the diagonal of the UV box, not a 3D length: a box of 3e-7 by 4e-7 gives
        // 5e-7 and the edge is ignored.
        const double d = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
        if (d < 1e-6) {
            krOS::AppOutput::getInstance().info(1, "Warning: Tiny edge found in shell, size = %f.  Ignoring it.\n",
                                                d);
            m_valid = false;
        }
    }
}

// A non-empty list means the work is done, often by the twin, since sampling an internal edge
// fills both lists. Sampling again would replace points that others already refer to.
void ShellEdgeTesselation::tesselate()
{
    if (!m_valid || !m_points.empty() || !m_geometry)
        return;
    TesselationOfEdge visitor(this);
    m_geometry->accept(visitor);
}

// Samples arrive in curve direction and are stored in loop direction. With twinSide set, the
// twin's list must already be built, because the pairing reads it.
void ShellEdgeTesselation::buildPoints(const ShellEdgeSampleRecord& samples, bool twinSide)
{
    const kr::vector<Point2>& uvs = twinSide ? samples.twinUVs : samples.uvs;
    const kr::vector<Normal>& normals = twinSide ? samples.twinNormals : samples.normals;
    m_points.clear();
    const int n = samples.points.size();
    for (int i = 0; i < n && i < uvs.size() && i < normals.size(); ++i) {
        BoundaryUVPoint* p = edgeTessNewPoint(this, samples.points[i], uvs[i], normals[i], tessMeshVertexBoundary);
        p->setParameter(samples.params[i]);
        p->setSeam(m_seamOnLoop);
        p->setPole(false);
        m_points.push_back(p);
    }
    if (m_reversed)
        std::reverse(m_points.begin(), m_points.end());
    // Twins must be paired by place on the curve, not by index. With five samples and opposite
    // directions, point 0 pairs with point 4 and point 1 with point 3.
    if (twinSide && m_twin) {
        const int tn = m_twin->m_points.size();
        const bool flip = reversedAgainstTwin();
        for (int i = 0; i < m_points.size() && i < tn; ++i)
            m_points[i]->setTwin(m_twin->m_points[flip ? tn - 1 - i : i]);
    }
    changed.emit();
}

void ShellEdgeTesselation::evaluate(double t, Point& point) const
{
    double p[3];
    m_geometry->evaluate(t, p);
    point.set(p);
}

// Splits the segment between a and b at its middle parameter, so 0.2 and 0.6 give 0.4. Returns the
// new point, or null when the segment is too short in parameter, 3D or UV, or is a pole edge. On
// an internal edge the twin's list gains the matching point too.
BoundaryUVPoint* ShellEdgeTesselation::refine(BoundaryUVPoint* a, BoundaryUVPoint* b)
{
    if (!m_geometry || std::fabs(a->getParameter() - b->getParameter()) < kEdgeRefineTol)
        return nullptr;
    const double tm = (a->getParameter() + b->getParameter()) * 0.5;
    // A segment refined before lost its ends' adjacency: its middle is there.
    for (const auto& q : m_points)
        if (std::fabs(q->getParameter() - tm) < kEdgeRefineTol)
            return nullptr;
    Point p;
    evaluate(tm, p);
    if ((p - a->getPoint()).length() < kEdgeRefineTol || (p - b->getPoint()).length() < kEdgeRefineTol)
        return nullptr;
    ShellEdgeRefiner refiner(*this, *a, *b, tm, p, kEdgeRefineTol);
    m_geometry->accept(refiner);
    BoundaryUVPoint* s = refiner.getSample();
    if (!s)
        return nullptr;
    // Held before insertion because insertByParameter() may add nothing; the references then
    // release both new points on return.
    kr::Reference<BoundaryUVPoint> keep(s);
    kr::Reference<BoundaryUVPoint> keepTwin(s->getTwin());
    insertByParameter(s, m_points);
    if (indexOfPoint(s) < 0)
        return nullptr;  // outside the segment's parameters: dropped with keep
    changed.emit();
    // The twin point goes in only after this edge accepted its own, so a refused split leaves both
    // lists unchanged.
    if (m_twin && keepTwin) {
        insertByParameter(keepTwin, m_twin->m_points);
        m_twin->changed.emit();
    }
    return s;
}

void ShellEdgeTesselation::setFirstPointPosition(const Point& p)
{
    if (m_points.empty())
        return;
    m_points[0]->setPosition(p);
    changed.emit();
}

void ShellEdgeTesselation::setLastPointPosition(const Point& p)
{
    if (m_points.empty())
        return;
    m_points[m_points.size() - 1]->setPosition(p);
    changed.emit();
}

void ShellEdgeTesselation::writeKernelCurve(FILE* file, bool uvCurve) const
{
    if (!file || !m_trimEdge)
        return;
    void* curve = uvCurve ? m_trimEdge->pedge : nux_edge_of_te(m_trimEdge);
    if (!curve)
        return;
    if (uvCurve)
        nux_box(curve);
    nux_write(curve, file);
}

void ShellEdgeTesselation::write(FILE* file) const
{
    if (!file)
        return;
    std::fprintf(file, "tesselation {\n");
    std::fprintf(file, "  type { \"curve\" }\n");
    std::fprintf(file, "  crv_line_strip {\n");
    std::fprintf(file, "    size { %d }\n", m_points.size());
    std::fprintf(file, "    vertices {\n");
    for (const auto& p : m_points) {
        const Point& q = p->getPoint();
        std::fprintf(file, "      %f %f %f %f\n", q[0], q[1], q[2], p->getParameter());
    }
    std::fprintf(file, "    }\n");
    std::fprintf(file, "  }\n");
    std::fprintf(file, "}\n");
}

// ---- refiner ----

ShellEdgeRefiner::ShellEdgeRefiner(ShellEdgeTesselation& edge, const BoundaryUVPoint& a, const BoundaryUVPoint& b,
                                   double t, const Point& point, double tolerance)
    : m_edge(edge), m_a(a), m_b(b), m_t(t), m_point(point), m_tolerance(tolerance), m_sample(nullptr)
{
}

// A pole edge is a single 3D point, so there is nothing to split; the sample stays null and
// refine() gives up.
void ShellEdgeRefiner::visitPoleEdge(const ShellEdgePoleEdge&) {}

void ShellEdgeRefiner::visitExternalEdge(const ShellEdgeExternalEdge& edge)
{
    Point p;
    Point2 uv;
    Normal n;
    edge.evaluateOnFace(m_t, p, uv, n);
    if (edgeTessUVDist(uv, m_a.getUV()) < m_tolerance || edgeTessUVDist(uv, m_b.getUV()) < m_tolerance)
        return;
    m_sample = createSamplePoint(m_t, m_point, uv, n, &m_edge);
}

// The split must be distinct in both faces' UV, since a midpoint that is fine on one surface may
// collapse onto an end on the other. All tests come before anything is created. Both samples take
// the same m_point, so the faces keep identical positions along the edge.
void ShellEdgeRefiner::visitInternalEdge(const ShellEdgeInternalEdge& edge)
{
    Point p;
    Point2 uv, uvTwin;
    Normal n, nTwin;
    edge.evaluateOnFaces(m_t, p, uv, uvTwin, n, nTwin);
    if (edgeTessUVDist(uv, m_a.getUV()) < m_tolerance || edgeTessUVDist(uv, m_b.getUV()) < m_tolerance)
        return;
    if (m_a.getTwin() && edgeTessUVDist(uvTwin, m_a.getTwin()->getUV()) < m_tolerance)
        return;
    if (m_b.getTwin() && edgeTessUVDist(uvTwin, m_b.getTwin()->getUV()) < m_tolerance)
        return;
    m_sample = createSamplePoint(m_t, m_point, uv, n, &m_edge);
    BoundaryUVPoint* twin = createSamplePoint(m_t, m_point, uvTwin, nTwin, m_edge.getTwin());
    m_sample->setTwin(twin);
}

// ---- edge sampler ----

TesselationOfEdge::TesselationOfEdge(ShellEdgeTesselation* edge)
    : m_edge(edge), m_samples(&edge->getSampleRecord()), m_properties(&edge->getTessProperties())
{
}

// Fills the record with points and parameters by the chosen scheme, then fillSamples() completes
// it for the face side. The adaptive property overrides the sample type.
void TesselationOfEdge::visitNonPoleEdge(const ShellEdgeNonPoleEdge& edge)
{
    ShellEdgeSplineWrapper wrapper(edge);
    ShellEdgeSampleRecord& rec = *m_samples;
    const TessellationProperties& props = *m_properties;
    const int type = props.isAdaptive() ? int(TessellationProperties::sampleAdaptiveMidPoints)
                                        : int(props.getSampleType());
    switch (type) {
    case TessellationProperties::sampleEntireDomain:
        sample_spline_fixed_domain(wrapper, props.getNumSamples(), rec.points, rec.params);
        break;
    case TessellationProperties::samplePerSpan:
        // At least two samples per span: a setting of 1 is raised to 2, while 5 stays 5.
        sample_spline_fixed_span(wrapper, props.getNumSamples() > 2 ? props.getNumSamples() : 2, rec.points,
                                 rec.params);
        break;
    case TessellationProperties::sampleAdaptiveMidPoints:
        tesselate_spline_adaptive(wrapper, props, rec.points, rec.params, rec.knots, rec.multiplicities);
        break;
    default:
        sample_spline_fixed_span(wrapper, 2, rec.points, rec.params);
        break;
    }
    edge.fillSamples(rec);
}

void TesselationOfEdge::visitExternalEdge(const ShellEdgeExternalEdge& edge)
{
    visitNonPoleEdge(edge);
    m_edge->buildPoints(*m_samples, false);
}

// Order matters: this edge's points are built first, because the twin's pass links to them.
void TesselationOfEdge::visitInternalEdge(const ShellEdgeInternalEdge& edge)
{
    visitNonPoleEdge(edge);
    m_edge->buildPoints(*m_samples, false);
    if (m_edge->getTwin())
        m_edge->getTwin()->buildPoints(*m_samples, true);
}

// Makes two points that share one vertex but have separate UVs. The edge has no length in 3D, yet
// the loop still has to cross its UV span to stay closed.
void TesselationOfEdge::visitPoleEdge(const ShellEdgePoleEdge& edge)
{
    BoundaryPointList& points = m_edge->getPoints();
    points.clear();
    double t0, t1;
    edge.getDomain(t0, t1);
    kr::Reference<tessMeshVertex> vertex(new tessMeshVertex(0, edge.getPolePoint(), tessMeshVertexBoundary));
    const Normal& n = edge.getNormal();
    const Point2 uvs[2] = {edge.getStartUV(), edge.getEndUV()};
    const double ts[2] = {t0, t1};
    for (int i = 0; i < 2; ++i) {
        BoundaryUVPoint* p = new BoundaryUVPoint(m_edge);
        p->setVertex(vertex);
        p->setVertexUV(new tessMeshVertexUV(uvs[i]));
        p->setVertexNormal(new tessMeshVertexNormal(krLinear::Vector(n[0], n[1], n[2])));
        p->setParameter(ts[i]);
        p->setPole(true);
        points.push_back(p);
    }
    // A reversed pole edge enters its loop end first like any other edge.
    if (m_edge->isReversed())
        std::reverse(points.begin(), points.end());
    m_edge->changed.emit();
}

// ---- point makers ----

BoundaryUVPoint* createSamplePoint(double t, const Point& point, const Point2& uv, const Normal& normal,
                                   ShellEdgeTesselation* owner)
{
    BoundaryUVPoint* p = edgeTessNewPoint(owner, point, uv, normal, tessMeshVertexBoundary);
    p->setParameter(t);
    p->setRefine(true);
    return p;
}

// The normal is the surface normal at uv, negated on a flipped face; without a surface it falls
// back to +Z. No curve parameter is set here.
BoundaryUVPoint* createImprintPoint(ShellEdgeTesselation* owner, const Point2& uv, const Point& point)
{
    Normal n(0.0, 0.0, 1.0);
    ShellFaceTesselation* face = edgeTessFace(owner);
    if (face && face->getSurface()) {
        double s[3], nn[3];
        face->getSurface()->evalNormal(face->getSurfaceEvalCtx(), uv[0], uv[1], s, nn);
        n = face->isFlipped() ? Normal(krLinear::Promise(), -nn[0], -nn[1], -nn[2])
                              : Normal(krLinear::Promise(), nn);
    }
    BoundaryUVPoint* p = edgeTessNewPoint(owner, point, uv, n, tessMeshVertexBoundaryCorner);
    p->setImprint(true);
    return p;
}

// Works for rising and falling lists, as it looks for the pair of neighbours where "less than t"
// changes. For t = 0.25, both 0, 0.5, 1 and 1, 0.5, 0 get it between 0 and 0.5. A t outside the
// range, or a list of fewer than two points, inserts nothing, so callers must check. A t equal to
// the lowest parameter is also left out, while one equal to the highest is inserted beside it.
void insertByParameter(BoundaryUVPoint* p, BoundaryPointList& points)
{
    const double t = p->getParameter();
    for (int i = 1; i < points.size(); ++i) {
        if ((points[i - 1]->getParameter() < t) != (points[i]->getParameter() < t)) {
            points.insert(points.begin() + i, kr::Reference<BoundaryUVPoint>(p));
            return;
        }
    }
}

}  // namespace krTess
