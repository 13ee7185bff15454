/*
 * Implements planes that are cut to a finite area, either by a parameter rectangle or by a polygon
 * of points, together with the ground plane and its fading grid. Setters record undo, announce a
 * shape change and drop cached drawing data; the getters rebuild that data on demand, taking an
 * empty cache as the sign that it is not built. Undo states swap the saved values with the live
 * ones and then send the object through txnModify(), which drops the same caches. Each class also
 * registers an older schema that is only read and a current one that is written. A base type has
 * to be registered before a type derived from it.
 */
#include "AddIns/CommonModel/Core/ClippedPlanes.h"

#include <cmath>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/StoredChecks.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Range.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

namespace epCommonModel {

// Gives the undo states, member descriptors and factory helpers in this file one door to members
// of the plane classes. The offsets are what the current schemas use to find a field inside an
// object, so a field can move within its class without changing the stored form.
struct ClippedPlaneAccess {
    static int64_t uOffset() { return CM_MEMBER_OFFSET(ParamClippedPlane, m_uBounds); }
    static int64_t vOffset() { return CM_MEMBER_OFFSET(ParamClippedPlane, m_vBounds); }
    static int64_t majorOffset() { return CM_MEMBER_OFFSET(GroundPlane, m_major); }
    static int64_t minorOffset() { return CM_MEMBER_OFFSET(GroundPlane, m_minor); }
    static int64_t heightOffset() { return CM_MEMBER_OFFSET(GroundPlane, m_height); }
    // Called through the base pointer, so a state written for ParamClippedPlane reaches
    // GroundPlane::txnModify() when the object restored is a ground plane.
    static void modify(epKernel::TransactedObject* o) { o->txnModify(); }
    // A clipped plane is work geometry with a shader of its own once it has a
    // group; the group's type filter is not asked.
    template <class C>
    static kr::Reference<C> make(epKernel::Group* group, int flags)
    {
        kr::Reference<C> made(new C());
        if (group) {
            // The temporary reference lives to the end of the statement, so the shader is alive
            // for the whole call. Without a group no shader is made here.
            made->setShader(kr::Reference<Shader>(new Shader()).get());
            group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        }
        // Bit 1 of the flags, value 2, makes the object transactable: flags 2 or 3 do, 0 or 1 do
        // not. It is set after the object has joined the group and before creation is announced,
        // the same order as in cmCreate().
        made->setTransactable((flags & 2) != 0);
        made->notifyEntityCreated();
        made->setWork(true);
        made->setDrawnSymmetric(false);
        return made;
    }
    // Hands out the polygon itself. Writing through it makes no undo record, sends no modification
    // and leaves the cached mesh alone, which suits filling an object from a file; edits go
    // through setClipVertices().
    static kr::vector<krLinear::Point>& vertices(VolumeClippedPlane* p) { return p->m_clipVertices; }
    // Flags are only ever added here. GroundPlane::txnModify() clears them once it has acted, so
    // two restores in a row cannot lose a pending change.
    static void flags(GroundPlane* g, bool grid, bool height)
    {
        g->m_gridChanged = g->m_gridChanged || grid;
        g->m_heightChanged = g->m_heightChanged || height;
    }
};

namespace {

krLinear::PointFlt flt(const krLinear::Point& p)
{
    return krLinear::PointFlt(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

krLinear::Point dbl(const krLinear::PointFlt& p)
{
    return krLinear::Point(p[0], p[1], p[2]);
}

// The ground plane's default: u along +x, v along +z through the origin.
krLinear::ParamPlane floorPlane()
{
    // The normal is u cross v, which for (1,0,0) and (0,0,1) gives (0,-1,0): it points down, along
    // -y. Swapping u and v would turn it up.
    const krLinear::Vector u(1, 0, 0), v(0, 0, 1);
    return krLinear::ParamPlane(krLinear::Point(0, 0, 0), krLinear::Normal(krLinear::cross(u, v)), u, v, false);
}

// Multiples of the increment inside the domain, reached from 0; none for
// an increment that could not walk the domain in a bounded number of steps.
std::vector<double> majorValues(const ParametricDomain& d, double s, int cap)
{
    // With the domain [-10, 10] and a step of 5, start walks from 0 down to -10 and the second
    // loop collects -10, -5, 0, 5, 10. Starting from 0 and not from the lower bound keeps a line
    // at 0 and puts the others on multiples: [-10, 10] with a step of 3 gives -9 to 9. A domain
    // that begins above 0 gives no values.
    std::vector<double> out;
    // Written as !(s > 0.0) so that NaN is refused along with zero and negative steps. The bounds
    // are tested too, because an infinite one would leave the loops below without an end.
    if (!(s > 0.0) || !std::isfinite(s) || !d.isBounded() || !std::isfinite(d.min()) || !std::isfinite(d.max()))
        return out;
    // Tests the number of steps before any walking. A domain 20 wide with a step of 0.5 needs 40
    // steps; above the cap the result is empty and not a shortened grid.
    if ((d.max() - d.min()) / s > cap)
        return out;
    double start = 0.0;
    while (d.contains(start - s, 0.0))
        start -= s;
    for (double x = start; d.contains(x, 0.0); x += s)
        out.push_back(x);
    return out;
}

// Strength falls off linearly from 1 at zero to 0 at the extent: with an extent of 10, x = 0 gives
// 1, x = 5 or -5 gives 0.5, and x = 10 gives 0.
double fadeOf(double extent, double x)
{
    // A zero extent has no fade to scale.
    return extent == 0.0 ? 0.0 : (extent - std::fabs(x)) / extent;
}

}  // namespace

// Works in the segment's own parameter, 0 at the start and 1 at the end, so that position and fade
// are cut at the same place. A segment from x = 0 with fade 0 to x = 10 with fade 1, in a box
// covering x from 5 to 20, has the range 0.5 to 2 inside the box; this is cut to 0.5 to 1, and the
// result runs from x = 5 with fade 0.5 to x = 10 with fade 1. On false, out is left as it was.
bool clipFadedSegment(const epKernel::FadedLineDrawData& segment, const krLinear::Range3d& box,
                      epKernel::FadedLineDrawData& out)
{
    const krLinear::Point p0 = dbl(segment.start), p1 = dbl(segment.end);
    const krLinear::ParamLine line(p0, p1);
    const krLinear::Range1d inBox = krLinear::intersect(line, box);
    // A maximum below the minimum is an empty range: the line misses the box. This has to be
    // sorted out before the range is intersected with 0 to 1.
    if (inBox.max() < inBox.min())
        return false;
    const krLinear::Range1d cut = krLinear::intersect(inBox, krLinear::Range1d(0.0, 1.0), krLinear::epsilonTol);
    // A range of a single parameter means that the segment only touches the box, which leaves
    // nothing to draw.
    if (cut.isUnbounded() || cut.min() == cut.max())
        return false;
    const double a = cut.min(), b = cut.max();
    auto alpha = [&](double t) { return (1.0 - t) * segment.startFade + t * segment.endFade; };
    out = epKernel::FadedLineDrawData(flt(line.eval(a)), alpha(a), flt(line.eval(b)), alpha(b));
    return true;
}

// ---- ParamClippedPlane ------------------------------------------------------------------

class ParamClippedPlane::ParamClippedPlaneTxnState
    : public CMTxnState<ParamClippedPlane::ParamClippedPlaneTxnState, ParamClippedPlane, Plane::PlaneTxnState> {
public:
    void take(const ParamClippedPlane& p)
    {
        m_u = p.m_uBounds;
        m_v = p.m_vBounds;
    }
    void swapWith(ParamClippedPlane& p)
    {
        // Compared before the swap, while old and new values can still be told apart. After the
        // swap the state holds the values that were live, so the same state can carry the object
        // back again. When only the base's data differed, no second notice is sent.
        const bool changed = p.m_uBounds != m_u || p.m_vBounds != m_v;
        std::swap(p.m_uBounds, m_u);
        std::swap(p.m_vBounds, m_v);
        if (changed)
            ClippedPlaneAccess::modify(&p);
    }

private:
    ParametricDomain m_u;
    ParametricDomain m_v;
};

ParamClippedPlane::ParamClippedPlane()
{
    // Each constructor names the state class of its own level, and a derived constructor runs
    // later and replaces it. Without this line the undo state would be the one Plane set up, and
    // changes to the domains would not be restored.
    defineTxnStateCreator(&ParamClippedPlaneTxnState::create);
}

ParamClippedPlane::ParamClippedPlane(const krLinear::ParamPlane& plane) : Plane(plane)
{
    defineTxnStateCreator(&ParamClippedPlaneTxnState::create);
}

// Used when an object is made from a file. Such an object does not pass through create(), so the
// drawing setup that make() would give it is done here.
ParamClippedPlane::ParamClippedPlane(epKernel::IPFContext& context) : Plane(context)
{
    defineTxnStateCreator(&ParamClippedPlaneTxnState::create);
    setDrawnSymmetric(false);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

ParamClippedPlane::~ParamClippedPlane() = default;

// False means that the type was already there, and the schemas are then not added a second time.
// Revisions 0 and 1 are read only and pass through the setters; revision 2 is the one written and
// reaches the fields by offset. The member texts belong to the file format and stay as they are
// even if the fields are renamed.
bool ParamClippedPlane::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<ParamClippedPlane, true>(addIn, CMType::ParamClippedPlane))
        return false;
    for (int revision : {0, 1}) {
        kr::Reference<epKernel::MemberDescHelper> older = cmSchema<ParamClippedPlane>(revision, revision + 1, false);
        cmAddObsoleteMember<ParametricDomain, ParamClippedPlane>(*older, addIn, "m_uBounds", "ParametricDomain",
                                                                 &ParamClippedPlane::setUDomain);
        cmAddObsoleteMember<ParametricDomain, ParamClippedPlane>(*older, addIn, "m_vBounds", "ParametricDomain",
                                                                 &ParamClippedPlane::setVDomain);
    }
    kr::Reference<epKernel::MemberDescHelper> current = cmSchema<ParamClippedPlane>(2, 4, true);
    current->addExplicitMemDesc("m_uBounds", "ParametricDomain", ClippedPlaneAccess::uOffset(), -1, kCMStoredFlags);
    current->addExplicitMemDesc("m_vBounds", "ParametricDomain", ClippedPlaneAccess::vOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(ParamClippedPlane, Plane::type())
CM_DEFINE_CREATE_ENTITY(ParamClippedPlane)
CM_DEFINE_CLONE(ParamClippedPlane)

kr::Reference<ParamClippedPlane> ParamClippedPlane::create(epKernel::Group* group, int flags)
{
    return ClippedPlaneAccess::make<ParamClippedPlane>(group, flags);
}

// An equal domain returns early, so it costs neither an undo record nor a rebuild of the mesh.
// cmSetRecorded() calls transact() before it assigns, which lets the undo state capture the old
// domain. The schemas of older revisions use this same setter while reading.
void ParamClippedPlane::setUDomain(const ParametricDomain& domain)
{
    if (!cmSetRecorded(*this, m_uBounds, domain))
        return;
    modified(eShape);
    invalidateTessellation();
}

void ParamClippedPlane::setVDomain(const ParametricDomain& domain)
{
    if (!cmSetRecorded(*this, m_vBounds, domain))
        return;
    modified(eShape);
    invalidateTessellation();
}

// The box shapes only the display grid. It has no place in the undo state or in the schemas, so
// setting it records nothing and sends no modification, but the cached grid was cut to the old box
// and must go.
void ParamClippedPlane::setClipBox(const BoundingBox& box)
{
    m_clipBox = box;
    invalidateTessellation();
}

// Mesh, edges and grid are built in one pass by getTessellation() and are dropped together.
// Clearing the lists alone would not bring them back, because that method returns at once while a
// mesh exists.
void ParamClippedPlane::invalidateTessellation()
{
    m_mesh = kr::Reference<krGeom::CompactMesh>();
    m_edges.clear();
    m_grid.clear();
}

bool ParamClippedPlane::isParamOnPlane(double u, double v) const
{
    return m_uBounds.contains(u, 0.0) && m_vBounds.contains(v, 0.0);
}

void ParamClippedPlane::evalPoint(double u, double v, krLinear::Point& p) const
{
    p = getPlane().eval(u, v);
}

bool ParamClippedPlane::isBounded() const
{
    return m_uBounds.isBounded() && m_vBounds.isBounded();
}

// The middle of the parameter rectangle: domains [0, 10] and [-4, 4] give the point at u = 5, v =
// 0. The result means something only when both domains are bounded.
krLinear::Point ParamClippedPlane::evalCentroid()
{
    krLinear::Point p;
    evalPoint((m_uBounds.min() + m_uBounds.max()) * 0.5, (m_vBounds.min() + m_vBounds.max()) * 0.5, p);
    return p;
}

// Builds the mesh, its edges and the grid and keeps them until the next invalidation. An unbounded
// domain has no corners, so the answer is null and nothing is cached. The pointer returned belongs
// to the plane and is only good until the mesh is dropped.
const krGeom::CompactMesh* ParamClippedPlane::getTessellation()
{
    if (!m_mesh.isNull())
        return m_mesh.get();
    if (!isBounded())
        return nullptr;
    const double u0 = m_uBounds.min(), u1 = m_uBounds.max(), v0 = m_vBounds.min(), v1 = m_vBounds.max();
    // The corners run around the rectangle in order. The edge loop depends on this when it joins
    // each corner to the next and, through the remainder of 4, the last to the first.
    const double uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    mesh->resizeVertexArray(4);
    mesh->allocNormalArray();
    mesh->allocUVArray();
    mesh->resizeTriangleArray(2);
    krLinear::PointFlt corner[4];
    for (int i = 0; i < 4; ++i) {
        krLinear::Point p;
        evalPoint(uv[i][0], uv[i][1], p);
        corner[i] = flt(p);
        mesh->getVertices()[i] = corner[i];
        mesh->getNormals()[i] = getPlane().normal;
        mesh->getUVs()[i] = krLinear::Point2Flt(static_cast<float>(uv[i][0]), static_cast<float>(uv[i][1]));
    }
    krGeom::MeshTriangle* t = mesh->getTriangles();
    // Both triangles share the diagonal from corner 0 to corner 2 and turn the same way in u and
    // v, so they face the same side.
    t[0][0] = 0, t[0][1] = 2, t[0][2] = 3;
    t[1][0] = 2, t[1][1] = 0, t[1][2] = 1;
    m_mesh = mesh;
    m_edges.clear();
    for (int i = 0; i < 4; ++i)
        m_edges.push_back(epKernel::LineDrawData(corner[i], corner[(i + 1) % 4]));

    std::vector<epKernel::FadedLineDrawData> grid;
    auto at = [&](double u, double v) {
        krLinear::Point p;
        evalPoint(u, v, p);
        return flt(p);
    };
    // The grid covers parameters -50 to 50 whatever the domains are; only the clip box limits it.
    // Each of the 101 lines per direction is split at its middle because one segment can fade in
    // one direction only: strength rises from 0 at the end to f at the middle and falls back to 0.
    // f is 1 for the line at 0, 0.5 at 25 or -25 and 0 at the outermost lines. Both directions
    // together make 404 segments before clipping.
    for (int i = -50; i <= 50; ++i) {
        const double f = (50.0 - std::abs(i)) / 50.0;
        grid.push_back(epKernel::FadedLineDrawData(at(i, -50), 0.0, at(i, 0), f));
        grid.push_back(epKernel::FadedLineDrawData(at(i, 0), f, at(i, 50), 0.0));
    }
    for (int j = -50; j <= 50; ++j) {
        const double f = (50.0 - std::abs(j)) / 50.0;
        grid.push_back(epKernel::FadedLineDrawData(at(-50, j), 0.0, at(0, j), f));
        grid.push_back(epKernel::FadedLineDrawData(at(0, j), f, at(50, j), 0.0));
    }
    m_grid.clear();
    const krLinear::Range3d& box = m_clipBox.getRange();
    // Without a finite clip box there is nothing to cut the grid to, so it stays empty. The mesh
    // and the edges are already stored at this point and remain valid.
    if (box.isUnbounded())
        return m_mesh.get();
    for (const epKernel::FadedLineDrawData& s : grid) {
        epKernel::FadedLineDrawData cut;
        if (clipFadedSegment(s, box, cut))
            m_grid.push_back(cut);
    }
    // Adds the line along which the plane meets the bottom of the clip box, at full strength from
    // one side of the box to the other. The point is the middle of the bottom face and the normal
    // is +y. A plane parallel to the bottom has no such line, which ok reports.
    const krLinear::Plane floor(m_clipBox.triLinear(0.5, 0.0, 0.5), krLinear::Normal(0, 1, 0));
    bool ok = false;
    const krLinear::Line l = krLinear::intersect(floor, krLinear::Plane(getPlane()), ok);
    if (ok) {
        const krLinear::ParamLine pl(l.origin, krLinear::Vector(l.direction[0], l.direction[1], l.direction[2]));
        const krLinear::Range1d r = krLinear::intersect(pl, box);
        if (r.min() <= r.max())
            m_grid.push_back(epKernel::FadedLineDrawData(flt(pl.eval(r.min())), 1.0, flt(pl.eval(r.max())), 1.0));
    }
    return m_mesh.get();
}

const kr::vector<epKernel::LineDrawData>& ParamClippedPlane::getEdges()
{
    if (m_edges.empty())
        getTessellation();
    return m_edges;
}

// An empty grid is also a valid result, as with an unbounded clip box. The call then repeats on
// every request but ends at once as long as the mesh exists.
const kr::vector<epKernel::FadedLineDrawData>& ParamClippedPlane::getGrid()
{
    if (m_grid.empty())
        getTessellation();
    return m_grid;
}

// Runs when an undo or redo has put values back. The fields are already restored, so nothing is
// recorded here; what is left is to announce the change and drop drawing data made from the
// earlier domains.
void ParamClippedPlane::txnModify()
{
    Plane::txnModify();
    if (canDoModification(true)) {
        modified(eShape);
        invalidateTessellation();
    }
}

// The fields are assigned directly, without undo records or notices. When the source is of another
// class, only the part that Plane copies is taken.
void ParamClippedPlane::deepCopy(epKernel::CloneContext& context)
{
    Plane::deepCopy(context);
    auto* source = dynamic_cast<ParamClippedPlane*>(context.getSource());
    if (!source)
        return;
    m_uBounds = source->m_uBounds;
    m_vBounds = source->m_vBounds;
    m_clipBox = source->m_clipBox;
    // Mesh contents are copied only into a mesh that this object already has, so the two planes do
    // not share one. Otherwise the mesh stays null, and the first getTessellation() builds it and
    // refills the edges and the grid.
    if (!m_mesh.isNull() && !source->m_mesh.isNull())
        *m_mesh = *source->m_mesh;
    m_edges = source->m_edges;
    m_grid = source->m_grid;
}

// ---- GroundPlane ------------------------------------------------------------------------

class GroundPlane::GroundPlaneTxnState
    : public CMTxnState<GroundPlane::GroundPlaneTxnState, GroundPlane, ParamClippedPlane::ParamClippedPlaneTxnState> {
public:
    void take(const GroundPlane& g)
    {
        m_major = g.m_major;
        m_minor = g.m_minor;
        m_height = g.m_height;
    }
    void swapWith(GroundPlane& g)
    {
        // The two kinds of change are kept apart because they need different repairs: a new
        // increment or division count only discards lines, while a new height also moves the
        // plane.
        const bool grid = g.m_major != m_major || g.m_minor != m_minor;
        const bool height = g.m_height != m_height;
        std::swap(g.m_major, m_major);
        std::swap(g.m_minor, m_minor);
        std::swap(g.m_height, m_height);
        if (grid || height) {
            // The flags must be set before the call that follows, since txnModify() reads them to
            // decide what to redo. The base state has restored the plane and the domains by this
            // time.
            ClippedPlaneAccess::flags(&g, grid, height);
            ClippedPlaneAccess::modify(&g);
        }
    }

private:
    double m_major = 1.0;
    int32_t m_minor = 0;
    double m_height = 0.0;
};

GroundPlane::GroundPlane() : GroundPlane(floorPlane()) {}

// The state creator is set before the domains, so that anything the setters record already uses
// the ground plane's own state. The domains of -10 to 10 give a square of 20 by 20 parameter
// units.
GroundPlane::GroundPlane(const krLinear::ParamPlane& plane) : ParamClippedPlane(plane)
{
    defineTxnStateCreator(&GroundPlaneTxnState::create);
    setUDomain(ParametricDomain(-10.0, 10.0, false));
    setVDomain(ParametricDomain(-10.0, 10.0, false));
    setDrawnSymmetric(false);
    setSelectable(false);
}

GroundPlane::GroundPlane(epKernel::IPFContext& context) : ParamClippedPlane(context)
{
    defineTxnStateCreator(&GroundPlaneTxnState::create);
}

GroundPlane::~GroundPlane() = default;

namespace {

// More divisions than lines are ever drawn is damage, not a grid.
bool minorInRange(int v)
{
    return v <= GroundPlane::kMaxLines;
}

}  // namespace

// The result of the base registration is ignored on purpose: false only says that it was
// registered earlier. The same range tests guard the increment and the divisions in both schemas
// and in the public setters, so the three places have to change together.
bool GroundPlane::registerType(epKernel::AddIn* addIn)
{
    // The base type is looked up once, when this type is made: without it the
    // stored form would lose the plane and its domains, and GroundPlane would
    // not count as a ParamClippedPlane.
    ParamClippedPlane::registerType(addIn);
    if (!cmRegisterType<GroundPlane, true>(addIn, CMType::GroundPlane))
        return false;
    kr::Reference<epKernel::MemberDescHelper> older = cmSchema<GroundPlane>(1, 2, false);
    older->addMember(new CMCheckedObsoleteDesc<double, GroundPlane>("m_major", "Double", addIn,
                                                                    &GroundPlane::_io_setMajor,
                                                                    ClippedPlaneAccess::majorOffset(),
                                                                    &cmPositiveFinite, kCMStoredFlags));
    older->addMember(new CMCheckedObsoleteDesc<int, GroundPlane>("m_minor", "Int", addIn, &GroundPlane::_io_setMinor,
                                                                 ClippedPlaneAccess::minorOffset(), &minorInRange,
                                                                 kCMStoredFlags));
    cmAddObsoleteMember<double, GroundPlane>(*older, addIn, "m_height", "Double", &GroundPlane::_io_setHeight);
    kr::Reference<epKernel::MemberDescHelper> current = cmSchema<GroundPlane>(2, 4, true);
    current->addMember(new CMCheckedMemberDesc<double>("m_major", "Double", ClippedPlaneAccess::majorOffset(),
                                                       &cmPositiveFinite, kCMStoredFlags));
    current->addMember(new CMCheckedMemberDesc<int>("m_minor", "Int", ClippedPlaneAccess::minorOffset(),
                                                    &minorInRange, kCMStoredFlags));
    current->addExplicitMemDesc("m_height", "Double", ClippedPlaneAccess::heightOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(GroundPlane, ParamClippedPlane::type())
CM_DEFINE_CLONE(GroundPlane)

kr::Reference<GroundPlane> GroundPlane::create(const krLinear::ParamPlane& plane, epKernel::Group* group, int flags)
{
    kr::Reference<GroundPlane> made(new GroundPlane(plane));
    made->setShader(kr::Reference<Shader>(new Shader()).get());
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

kr::Reference<GroundPlane> GroundPlane::create(epKernel::Group* group, int flags)
{
    return create(floorPlane(), group, flags);
}

kr::Reference<epKernel::Entity> GroundPlane::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

GroundPlane* GroundPlane::getAsGroundPlane(epKernel::Entity* entity)
{
    return dynamic_cast<GroundPlane*>(entity);
}

void GroundPlane::invalidateTessellation()
{
    ParamClippedPlane::invalidateTessellation();
    clearLines();
}

// Empties the three lists together, because tessellate() fills them in one pass. The getters take
// an empty list as the request to run it again.
void GroundPlane::clearLines()
{
    m_majorLines.clear();
    m_minorLines.clear();
    m_orthoLines.clear();
}

namespace {
bool minorInRange(int v);
}  // namespace

// What a read would refuse is never stored, so every save reopens.
void GroundPlane::setMajorIncrement(double increment)
{
    // The range test comes first, so a refused value, NaN included, leaves no undo record. The
    // value is dropped without notice, and a caller that has to know must read the increment back.
    if (!cmPositiveFinite(increment) || !cmSetRecorded(*this, m_major, increment))
        return;
    modified(eShape);
    // Mesh and edges depend on the plane and the domains, not on the increment, so only the lines
    // are discarded.
    clearLines();
}

void GroundPlane::setMinorDivisions(int divisions)
{
    if (!minorInRange(divisions) || !cmSetRecorded(*this, m_minor, divisions))
        return;
    modified(eShape);
    clearLines();
}

// Works on a copy and replaces only the y of the origin: with a height of 3 an origin of (2, 0, 5)
// becomes (2, 3, 5). The directions and the normal stay, and the plane goes back through
// setPlane().
void GroundPlane::moveToHeight()
{
    krLinear::ParamPlane p = getPlane();
    p.origin.set(p.origin[0], m_height, p.origin[2]);
    setPlane(p);
}

void GroundPlane::setHeight(const double& height)
{
    if (!cmSetRecorded(*this, m_height, height))
        return;
    modified(eShape);
    // Comes after the new height is stored, because moveToHeight() reads m_height and takes no
    // argument.
    moveToHeight();
}

// Handles the ground plane's own flags and then passes on to the base, which drops the mesh. While
// modification is not possible the flags stay set, so a later call still does the work.
void GroundPlane::txnModify()
{
    if (canDoModification(true)) {
        if (m_gridChanged) {
            modified(eShape);
            clearLines();
            m_gridChanged = false;
        }
        if (m_heightChanged) {
            modified(eShape);
            moveToHeight();
            m_heightChanged = false;
        }
    }
    ParamClippedPlane::txnModify();
}

// Builds the major, minor and frame lines anew. With domains of -10 to 10, an increment of 5 and 1
// division, the major values are -10, -5, 0, 5, 10 and the minor ones -7.5, -2.5, 2.5, 7.5. Each
// value yields two segments meeting at the middle of the other direction, fading to 0 at both
// outer ends.
void GroundPlane::tessellate()
{
    clearLines();
    const krLinear::ParamPlane& P = getPlane();
    ParametricDomain U, V;
    getUDomain(U);
    getVDomain(V);
    // Values read from a file bound these loops: walk only what a bounded
    // number of lines can draw.
    const std::vector<double> us = majorValues(U, m_major, kMaxLines / 2);
    const std::vector<double> vs = majorValues(V, m_major, kMaxLines / 2);
    auto minorOf = [&](const std::vector<double>& major) {
        std::vector<double> out;
        // Minor lines lie between two major ones, so fewer than two major values leave no gap to
        // divide. This also covers the case in which majorValues() refused the increment.
        if (major.size() < 2 || m_minor < 1)
            return out;
        // Multiplied as double, so that a large count read from a file cannot overflow an int.
        // Above the limit all minor lines are left out and the major ones are still drawn.
        if (static_cast<double>(major.size()) * m_minor > kMaxLines / 2)
            return out;
        // n divisions cut a gap into n + 1 equal parts: between 0 and 1, a count of 4 gives 0.2,
        // 0.4, 0.6 and 0.8. The loop stops one short of the end because it reads the next major
        // value.
        for (size_t i = 0; i + 1 < major.size(); ++i)
            for (int k = 1; k <= m_minor; ++k)
                out.push_back(major[i] + k * (major[i + 1] - major[i]) / (m_minor + 1));
        return out;
    };
    const std::vector<double> uMinor = minorOf(us), vMinor = minorOf(vs);
    // Lines end at the outermost major lines and not at the domain's ends, so the grid closes on
    // itself: with -10 to 10 and an increment of 3 it spans -9 to 9. With fewer than two major
    // values the domain's own ends are used.
    const double ua = us.size() >= 2 ? us.front() : U.min(), ub = us.size() >= 2 ? us.back() : U.max();
    const double va = vs.size() >= 2 ? vs.front() : V.min(), vb = vs.size() >= 2 ? vs.back() : V.max();
    const double um = (ua + ub) * 0.5, vm = (va + vb) * 0.5;
    auto Q = [&](double u, double v) { return flt(P.eval(u, v)); };
    auto uLines = [&](const std::vector<double>& values, kr::vector<epKernel::FadedLineDrawData>& out) {
        for (double u : values) {
            const double f = fadeOf(ub, u);
            out.push_back(epKernel::FadedLineDrawData(Q(u, va), 0.0, Q(u, vm), f));
            out.push_back(epKernel::FadedLineDrawData(Q(u, vm), f, Q(u, vb), 0.0));
        }
    };
    auto vLines = [&](const std::vector<double>& values, kr::vector<epKernel::FadedLineDrawData>& out) {
        for (double v : values) {
            const double f = fadeOf(vb, v);
            out.push_back(epKernel::FadedLineDrawData(Q(ua, v), 0.0, Q(um, v), f));
            out.push_back(epKernel::FadedLineDrawData(Q(um, v), f, Q(ub, v), 0.0));
        }
    };
    uLines(us, m_majorLines);
    uLines(uMinor, m_minorLines);
    vLines(vs, m_majorLines);
    vLines(vMinor, m_minorLines);
    if (!U.isBounded() || !V.isBounded())
        return;
    const krLinear::Vector n(P.normal[0], P.normal[1], P.normal[2]);
    // The frame lies in the plane spanned by u and the normal, so it stands upright on the grid.
    // Scaling the normal by the length of v keeps one unit of V the same size in both. For the
    // default plane the corner at -10, -10 falls on (-10, 10, 0), as the normal points along -y.
    const krLinear::Vector vAxis = n * P.v.length();
    auto R = [&](double u, double v) { return flt(P.origin + u * P.u + v * vAxis); };
    const krLinear::PointFlt c00 = R(U.min(), V.min()), c01 = R(U.min(), V.max()), c10 = R(U.max(), V.min()),
                             c11 = R(U.max(), V.max());
    m_orthoLines.push_back(epKernel::LineDrawData(c00, c10));
    m_orthoLines.push_back(epKernel::LineDrawData(c10, c11));
    m_orthoLines.push_back(epKernel::LineDrawData(c11, c01));
    m_orthoLines.push_back(epKernel::LineDrawData(c01, c00));
}

const kr::vector<epKernel::FadedLineDrawData>& GroundPlane::getMajorLines()
{
    if (m_majorLines.empty())
        tessellate();
    return m_majorLines;
}

// With no divisions the list stays empty, so each call runs tessellate() again and refills the
// other two lists as well. The reference returned is to the member itself and shows any later
// rebuild.
const kr::vector<epKernel::FadedLineDrawData>& GroundPlane::getMinorLines()
{
    if (m_minorLines.empty())
        tessellate();
    return m_minorLines;
}

const kr::vector<epKernel::LineDrawData>& GroundPlane::getOrthoLines()
{
    if (m_orthoLines.empty())
        tessellate();
    return m_orthoLines;
}

// The drawn lines are not copied; an empty list is filled on the first request from the copied
// values.
void GroundPlane::deepCopy(epKernel::CloneContext& context)
{
    ParamClippedPlane::deepCopy(context);
    if (auto* source = dynamic_cast<GroundPlane*>(context.getSource())) {
        m_major = source->m_major;
        m_minor = source->m_minor;
        m_height = source->m_height;
    }
}

// ---- VolumeClippedPlane -----------------------------------------------------------------

namespace {

// Looks the type up before making it, so both stored forms of the polygon share one registered
// type. It is built on "LPoint", which must be known to the registry by then.
const epKernel::Type* pointVectorType(epKernel::AddIn* addIn)
{
    epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
    if (const epKernel::Type* known = registry->getType("Vector<LPoint>"))
        return known;
    registry->registerType(kr::Reference<epKernel::Type>(new epKernel::VectorType(registry->getType("LPoint"), addIn)));
    return registry->getType("Vector<LPoint>");
}

// The polygon as a sub-packet: the count, then each point.
class ClipVerticesDesc : public epKernel::MemberDescBase {
public:
    ClipVerticesDesc(epKernel::AddIn* addIn, int flags)
        : MemberDescBase(krString::CString("m_clipVertices"), pointVectorType(addIn), 0, flags),
          m_element(epKernel::TypeRegistry::get()->getType("LPoint"))
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* plane = dynamic_cast<VolumeClippedPlane*>(entity);
        if (!writer || !plane || !isPersistent())
            return;
        const kr::vector<krLinear::Point>& points = plane->getClipVertices();
        startSubPacket(writer);
        writeSize(writer, static_cast<int>(points.size()));
        for (const krLinear::Point& p : points)
            writer->writeData(&p, m_element, epKernel::pfKindPoint);
        endSubPacket(writer);
    }
    // Reading stops at the first point that fails, so a damaged count cannot keep the loop
    // running, and a negative count reads nothing. Points read before a failure are kept. The list
    // grows point by point and is not sized from the count. The finished polygon replaces the old
    // one without an undo record.
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* plane = dynamic_cast<VolumeClippedPlane*>(entity);
        if (!reader || !plane)
            return;
        startSubPacket(reader);
        int n = 0;
        readSize(reader, n);
        kr::vector<krLinear::Point> points;
        for (int i = 0; i < n && reader->good(); ++i) {
            krLinear::Point p(0, 0, 0);
            reader->readData(&p, m_element, epKernel::pfKindPoint);
            if (reader->good())
                points.push_back(p);
        }
        endSubPacket(reader);
        ClippedPlaneAccess::vertices(plane) = points;
    }
    using MemberDescBase::readData;

protected:
    ~ClipVerticesDesc() override = default;

private:
    const epKernel::Type* m_element;
};

// The older files' form of the polygon: a property packet holding its index
// in the group, the count and the points. The kernel's own property type would
// read a vector as one point, so this one takes its place under the name.
class PointListProperty : public epKernel::PropBuiltInTypeBase {
public:
    using Points = kr::vector<krLinear::Point>;

    // Has to run before the obsolete member is added, so that the property name is already taken
    // by this type when the member asks for it. A second call finds the name and does nothing.
    static void registerOnce(epKernel::AddIn* addIn)
    {
        pointVectorType(addIn);
        epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
        if (!registry->getType(epKernel::propertyTypeName("Vector<LPoint>").asChar()))
            registry->registerType(kr::Reference<epKernel::Type>(new PointListProperty(addIn)));
    }
    kr::Reference<epKernel::PropertyValueBase> makeValue() const override
    {
        return kr::Reference<epKernel::PropertyValueBase>(new epKernel::PropertyValue<Points>(this));
    }
    void writeData(epKernel::IPFWriteInterface* writer, const void* object) const override
    {
        auto* value = static_cast<epKernel::PropertyValueBase*>(const_cast<void*>(object));
        // The value's address is later cast to the point list, and these tests are what make that
        // cast hold: the value must be of this very property type and of the list's size.
        if (!writer || !value || value->getPropertyType() != this || value->valueSize() != sizeof(Points))
            return;
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        epKernel::Group* group = context ? context->getGroup() : nullptr;
        int32_t index = context ? context->getPropertyObjectIndex(group, value) : -1;
        // A value not yet known to the group is added and then asked for again, because the index
        // is given out by the context. A value already present keeps its index. Without a context,
        // -1 is written, which readData() does not file anywhere.
        if (context && index < 0) {
            context->addPropertyObject(group, kr::Reference<epSupport::ReferenceCount>(value));
            index = context->getPropertyObjectIndex(group, value);
        }
        writer->writeInt(index);
        const Points& points = *static_cast<const Points*>(value->valueAddress());
        writer->writeInt(static_cast<int32_t>(points.size()));
        for (const krLinear::Point& p : points)
            writer->writeData(&p, m_element, epKernel::pfKindPoint);
    }
    // Reads in the order in which writeData() writes: index, count, points. The object argument is
    // not used; the finished value is placed in the reader's context under its index. A failed
    // read or a negative index or count files nothing, so no half-read polygon is handed on.
    void readData(epKernel::IPFReadInterface* reader, void*) const override
    {
        if (!reader)
            return;
        int32_t index = -1, n = 0;
        reader->readInt(index);
        reader->readInt(n);
        kr::Reference<epKernel::PropertyValueBase> value = makeValue();
        Points& points = *static_cast<Points*>(value->valueAddress());
        for (int32_t i = 0; i < n && reader->good(); ++i) {
            krLinear::Point p(0, 0, 0);
            reader->readData(&p, m_element, epKernel::pfKindPoint);
            if (reader->good())
                points.push_back(p);
        }
        epKernel::IPFReaderContext* context = reader->getReaderContext();
        if (!context || index < 0 || n < 0 || !reader->good())
            return;
        // Writers number a group's values densely.
        if (index > context->getPropertyObjectCount(context->getGroup()))
            return;
        context->setPropertyObject(context->getGroup(), index, kr::Reference<epSupport::ReferenceCount>(value.get()));
    }

protected:
    explicit PointListProperty(epKernel::AddIn* addIn)
        : PropBuiltInTypeBase("Vector<LPoint>", addIn), m_element(epKernel::TypeRegistry::get()->getType("LPoint"))
    {
    }
    ~PointListProperty() override = default;

private:
    const epKernel::Type* m_element;
};

// Compares point by point in order and without a tolerance. The same polygon started from another
// corner therefore counts as different and is recorded as a change.
bool samePoints(const kr::vector<krLinear::Point>& a, const kr::vector<krLinear::Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

}  // namespace

class VolumeClippedPlane::VolumeClippedPlaneTxnState
    : public CMTxnState<VolumeClippedPlane::VolumeClippedPlaneTxnState, VolumeClippedPlane, Plane::PlaneTxnState> {
public:
    void take(const VolumeClippedPlane& p) { m_vertices = p.m_clipVertices; }
    void swapWith(VolumeClippedPlane& p)
    {
        // Compared before the swap, after which the state holds the polygon that was live and can
        // serve the opposite step.
        const bool changed = !samePoints(p.m_clipVertices, m_vertices);
        std::swap(p.m_clipVertices, m_vertices);
        if (changed)
            ClippedPlaneAccess::modify(&p);
    }

private:
    kr::vector<krLinear::Point> m_vertices;
};

VolumeClippedPlane::VolumeClippedPlane()
{
    defineTxnStateCreator(&VolumeClippedPlaneTxnState::create);
}

VolumeClippedPlane::VolumeClippedPlane(epKernel::IPFContext& context) : Plane(context)
{
    defineTxnStateCreator(&VolumeClippedPlaneTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

VolumeClippedPlane::~VolumeClippedPlane() = default;

bool VolumeClippedPlane::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<VolumeClippedPlane, true>(addIn, CMType::VolumeClippedPlane))
        return false;
    // The property type goes in before the obsolete member that names it. Only the older revision
    // uses it; the current one writes the polygon through ClipVerticesDesc.
    PointListProperty::registerOnce(addIn);
    cmAddObsoleteMember<kr::vector<krLinear::Point>, VolumeClippedPlane>(
        *cmSchema<VolumeClippedPlane>(1, 2, false), addIn, "m_clipVertices", "Vector<LPoint>",
        &VolumeClippedPlane::setClipVertices);
    cmSchema<VolumeClippedPlane>(2, 4, true)->addMember(new ClipVerticesDesc(addIn, kCMStoredFlags));
    return true;
}

CM_DEFINE_TYPE(VolumeClippedPlane, Plane::type())
CM_DEFINE_CREATE_ENTITY(VolumeClippedPlane)
CM_DEFINE_CLONE(VolumeClippedPlane)

kr::Reference<VolumeClippedPlane> VolumeClippedPlane::create(epKernel::Group* group, int flags)
{
    return ClippedPlaneAccess::make<VolumeClippedPlane>(group, flags);
}

VolumeClippedPlane* VolumeClippedPlane::getAsVolumeClippedPlane(epKernel::Entity* entity)
{
    return dynamic_cast<VolumeClippedPlane*>(entity);
}

void VolumeClippedPlane::invalidateTessellation()
{
    m_mesh = kr::Reference<krGeom::CompactMesh>();
    m_edges.clear();
}

void VolumeClippedPlane::setClipVertices(const kr::vector<krLinear::Point>& vertices)
{
    if (!cmSetRecorded(*this, m_clipVertices, vertices, &samePoints))
        return;
    modified(eShape);
    invalidateTessellation();
}

// Splits the polygon into triangles that share the first point and averages their centres,
// weighted by area; this is exact for a convex polygon. The square (0,0), (2,0), (2,2), (0,2)
// gives two triangles of area 2 with centres (4/3, 2/3) and (2/3, 4/3), hence (1, 1).
krLinear::Point VolumeClippedPlane::evalCentroid()
{
    const int n = m_clipVertices.size();
    if (n == 0)
        return getPlane().origin;
    double area = 0.0;
    krLinear::Vector weighted(0, 0, 0);
    const krLinear::Point& p0 = m_clipVertices[0];
    for (int k = 0; k + 2 < n; ++k) {
        const krLinear::Point& p1 = m_clipVertices[k + 1];
        const krLinear::Point& p2 = m_clipVertices[k + 2];
        const double a = 0.5 * krLinear::cross(p1 - p0, p2 - p0).length();
        const krLinear::Vector c = (p0.asVector() + p1.asVector() + p2.asVector()) * (1.0 / 3.0);
        area += a;
        weighted = weighted + c * a;
    }
    // One or two points, or points on one line, have no area to divide by. The plain average of
    // the points is used then; an empty polygon has already answered with the plane's origin, so n
    // is not 0 here.
    if (area != 0.0)
        return krLinear::Point(0, 0, 0) + weighted * (1.0 / area);
    krLinear::Vector sum(0, 0, 0);
    for (const krLinear::Point& p : m_clipVertices)
        sum = sum + p.asVector();
    return krLinear::Point(0, 0, 0) + sum * (1.0 / n);
}

// Fewer than three points make no surface: the answer is null and no edges are built, not even for
// two points. Otherwise the mesh and the edges are made together and kept until invalidated.
const krGeom::CompactMesh* VolumeClippedPlane::getTessellation()
{
    if (!m_mesh.isNull())
        return m_mesh.get();
    const int n = m_clipVertices.size();
    if (n < 3)
        return nullptr;
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    mesh->resizeVertexArray(n);
    mesh->allocNormalArray();
    mesh->resizeTriangleArray(n - 2);
    for (int k = 0; k < n; ++k) {
        mesh->getVertices()[k] = flt(m_clipVertices[k]);
        mesh->getNormals()[k] = getPlane().normal;
    }
    krGeom::MeshTriangle* t = mesh->getTriangles();
    // A fan around the first point: five points give the triangles 0-1-2, 0-2-3 and 0-3-4, which
    // is n - 2 in all. The fan covers the outline properly when the polygon is convex.
    for (int k = 2; k < n; ++k) {
        t[k - 2][0] = 0;
        t[k - 2][1] = k - 1;
        t[k - 2][2] = k;
    }
    m_mesh = mesh;
    m_edges.clear();
    for (int k = 0; k < n; ++k)
        m_edges.push_back(epKernel::LineDrawData(flt(m_clipVertices[k]), flt(m_clipVertices[(k + 1) % n])));
    return m_mesh.get();
}

const kr::vector<epKernel::LineDrawData>& VolumeClippedPlane::getEdges()
{
    if (m_edges.empty())
        getTessellation();
    return m_edges;
}

// Starts from the identity, adds the reflection and hands it to transform(), so that the plane and
// its polygon are moved by one and the same matrix.
void VolumeClippedPlane::mirror(const krLinear::Plane& plane)
{
    krLinear::AffineMatrix m(1.0);
    m.mirror(plane);
    transform(m);
}

void VolumeClippedPlane::transform(const krLinear::AffineMatrix& m)
{
    Plane::transform(m);
    // Must stand before the loop: the undo state has to copy the polygon while it still holds the
    // old points. The polygon is kept as points in space and not as parameters of the plane, so
    // transforming the plane alone would leave it behind.
    transact(1);
    for (int i = 0; i < m_clipVertices.size(); ++i)
        m_clipVertices[i] = m_clipVertices[i] * m;
    invalidateTessellation();
}

// Announces the restored shape and drops the mesh and the edges, which were made from the polygon
// before the restore.
void VolumeClippedPlane::txnModify()
{
    Plane::txnModify();
    if (canDoModification(true)) {
        modified(eShape);
        invalidateTessellation();
    }
}

void VolumeClippedPlane::deepCopy(epKernel::CloneContext& context)
{
    Plane::deepCopy(context);
    auto* source = dynamic_cast<VolumeClippedPlane*>(context.getSource());
    if (!source)
        return;
    m_clipVertices = source->m_clipVertices;
    // As in ParamClippedPlane, contents are copied only between two existing meshes; a null mesh
    // is built from the copied polygon when it is first asked for.
    if (!m_mesh.isNull() && !source->m_mesh.isNull())
        *m_mesh = *source->m_mesh;
    m_edges = source->m_edges;
}

}  // namespace epCommonModel
