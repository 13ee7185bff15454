#include "AddIns/CommonModel/Core/Polyline2d.h"

#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

struct Polyline2dAccess {
    static int64_t geometryOffset() { return CM_MEMBER_OFFSET(Polyline2d, m_geometry); }
};

class Polyline2d::Polyline2dTxnState
    : public CMTxnState<Polyline2d::Polyline2dTxnState, Polyline2d, Geometry::GeometryTxnState> {
public:
    void take(const Polyline2d& p)
    {
        m_geometry = p.m_geometry;
        m_initialized = p.m_initialized;
    }
    void swapWith(Polyline2d& p)
    {
        m_geometry.swap(p.m_geometry);
        if (m_replaced)
            p.txnModify();
        std::swap(m_initialized, p.m_initialized);
    }
    void markReplaced() { m_replaced = true; }
    bool isReplaced() const { return m_replaced; }

private:
    krGeom::Polyline2d m_geometry;
    bool m_replaced = false;
    bool m_initialized = false;
};

namespace {

// Points closer than this count as one vertex for directions.
constexpr double kSameVertex = 1e-5;
// Fewest vertices a re-derived polyline holds.
constexpr int kMinDerivedVertices = 6;

void chordLength(const kr::vector<krLinear::Point2>& points, krGeom::Polyline2d& out)
{
    krGeom::Polyline2d made;
    if (!points.empty())
        made.initializeArcLength(points.size(), &points[0]);
    out.swap(made);
}

KCurveTessellationSource* findKCurve(const epDC::DCGroup& group, const Polyline2d* line)
{
    kr::unordered_set<epKernel::Entity*> affected;
    group.getDirectlyAffectedEntitySet(line, affected, nullptr);
    for (epKernel::Entity* e : affected)
        if (auto* source = dynamic_cast<KCurveTessellationSource*>(e))
            return source;
    return nullptr;
}

}  // namespace

Polyline2d::Polyline2d()
{
    defineTxnStateCreator(&Polyline2dTxnState::create);
}

Polyline2d::Polyline2d(const kr::vector<krLinear::Point2>& points) : m_initialized(!points.empty())
{
    defineTxnStateCreator(&Polyline2dTxnState::create);
    chordLength(points, m_geometry);
}

Polyline2d::Polyline2d(epKernel::IPFContext& context) : Geometry(context), m_awaitsRead(true)
{
    defineTxnStateCreator(&Polyline2dTxnState::create);
}

Polyline2d::~Polyline2d() = default;

bool Polyline2d::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Polyline2d, true>(addIn, CMType::Polyline2d))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Polyline2d>(1, 2, false);
    cmAddObsoleteMember<krGeom::Polyline2d, Polyline2d>(*r1, addIn, "m_geometry", names::polyline2dValueType.asChar(),
                                                        &Polyline2d::_io_setGeom);
    cmSchema<Polyline2d>(2, 4, false)
        ->addExplicitMemDesc("m_geometry", names::polyline2dValueType.asChar(), Polyline2dAccess::geometryOffset(), -1,
                             kCMStoredFlags | epKernel::kMemberObsolete);
    cmSchema<Polyline2d>(3, 4, true);
    return true;
}

CM_DEFINE_TYPE(Polyline2d, Geometry::type())

kr::Reference<Polyline2d> Polyline2d::create(epKernel::Group* group, int flags)
{
    return create(kr::vector<krLinear::Point2>(), group, flags);
}

kr::Reference<Polyline2d> Polyline2d::create(const kr::vector<krLinear::Point2>& points, epKernel::Group* group,
                                             int flags)
{
    kr::Reference<Polyline2d> made = cmCreate<Polyline2d>(group, flags, points);
    if (!made.isNull()) {
        kr::Reference<Shader> grey(new Shader());
        grey->setColor(krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f));
        grey->resetDirty();
        made->setShader(grey.get());
    }
    return made;
}

CM_DEFINE_CREATE_ENTITY(Polyline2d)
CM_DEFINE_CLONE(Polyline2d)

void Polyline2d::migrate(int storedRevision)
{
    if (storedRevision == 2) {
        m_initialized = true;
        m_awaitsRead = false;
    }
}

void Polyline2d::_io_setGeom(const krGeom::Polyline2d& geometry)
{
    m_geometry = geometry;
    m_initialized = true;
    m_awaitsRead = false;
}

void Polyline2d::replaceGeom(const kr::vector<krLinear::Point2>& points)
{
    krGeom::Polyline2d made;
    chordLength(points, made);
    transact(1);
    m_geometry.swap(made);
    m_initialized = true;
    m_awaitsRead = false;
    modified(eShape);
    // With recording off no state of this change exists, and the last
    // bulletin belongs to an older change that must not send the shape.
    epKernel::TxnHelper& helper = epKernel::TxnHelper::instance();
    if (helper.isSuppressed() || helper.isUndoingRedoing())
        return;
    if (epKernel::Bulletin* b = getLastBulletin())
        if (auto* state = dynamic_cast<Polyline2dTxnState*>(b->getTxnState()))
            state->markReplaced();
}

void Polyline2d::txnDestroy()
{
    Geometry::txnDestroy();
}

void Polyline2d::txnModify()
{
    Geometry::txnModify();
    if (!canDoModification(true))
        return;
    if (auto* state = dynamic_cast<Polyline2dTxnState*>(getTxnStateInCurrentTxn()))
        if (state->isReplaced())
            modified(eShape);
}

void Polyline2d::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<Polyline2d*>(context.getSource()))
        m_geometry = source->m_geometry;
}

void Polyline2d::tessCurve(const NurbsCurve* curve, kr::vector<krLinear::Point2>& points, int n)
{
    points.clear();
    if (curve && curve->isValid())
        TolvaneCM::tesselateSpline(curve->getSpline(), n, points);
}

bool Polyline2d::rederive()
{
    auto* group = dynamic_cast<epDC::DCGroup*>(getMembership());
    if (!group)
        return false;
    epKernel::TxnHelper& helper = epKernel::TxnHelper::instance();
    helper.suppress();
    struct Resume {
        epKernel::TxnHelper& h;
        ~Resume() { h.unsuppress(); }
    } resume{helper};

    KCurveTessellationSource* kcurve = findKCurve(*group, this);
    if (!kcurve)
        return false;
    kr::vector<NurbsCurve*> curves;
    kr::map<int, Point3d*> pins;
    kcurve->getNurbsCurves(curves);
    kcurve->getPins(pins);
    // An operator without its curve or pins has nothing to derive from.
    if (curves.empty() || !curves[0] || pins.empty())
        return false;
    // Forward iterators only: the last entry holds the largest index.
    int last = 0;
    Point3d* lastPin = nullptr;
    for (const auto& pin : pins) {
        last = pin.first;
        lastPin = pin.second;
    }
    const int n = last + 1;
    kr::vector<krLinear::Point2> points;
    tessCurve(curves[0], points, n);
    if (points.empty())
        return false;

    auto moveOnto = [](Point3d* pin, const krLinear::Point2& at) {
        const krLinear::Point p(at[0], at[1], 0.0);
        if (pin && !krLinear::equivalent(pin->evalPoint(), p, krLinear::epsilonTol))
            pin->setPoint(p);
    };
    moveOnto(pins.begin()->second, points[0]);
    moveOnto(lastPin, points[points.size() - 1]);
    while (points.size() < kMinDerivedVertices)
        points.append(points[points.size() - 1]);

    epKernel::UpdateLock lock;
    epDC::DCNodeInfo* node = group->getInfo(this);
    const bool wasDirty = !node || node->isDirty();
    if (points.size() == n)
        replaceGeom(points);
    else
        kcurve->updateTessAndPins(points);
    m_initialized = true;
    m_awaitsRead = false;
    if (!wasDirty)
        node->setClean();
    kcurve->tessellationDerived();
    return true;
}

void Polyline2d::syncToKCurve() const
{
    if (isInitialized() || m_awaitsRead)
        return;
    // Re-deriving changes what this const view shows, never what undo holds.
    const_cast<Polyline2d*>(this)->rederive();
}

int Polyline2d::rederiveAfterRead(epDC::DCGroup* group)
{
    if (!group)
        return 0;
    kr::vector<epKernel::Entity*> members;
    group->getAllMembers(members);
    int done = 0;
    for (epKernel::Entity* e : members) {
        auto* line = dynamic_cast<Polyline2d*>(e);
        if (!line || !line->m_awaitsRead)
            continue;
        line->m_awaitsRead = false;
        if (!line->isInitialized() && line->rederive())
            ++done;
    }
    return done;
}

int Polyline2d::rederiveAll(epDC::DCGroup* group)
{
    if (!group)
        return 0;
    kr::vector<epKernel::Entity*> members;
    group->getAllMembers(members);
    int done = 0;
    for (epKernel::Entity* e : members)
        if (auto* line = dynamic_cast<Polyline2d*>(e); line && line->rederive())
            ++done;
    return done;
}

int Polyline2d::getNumVertices() const
{
    syncToKCurve();
    return m_geometry.getNumVertices();
}

void Polyline2d::getVertex(int i, krLinear::Point2& p) const
{
    syncToKCurve();
    p = m_geometry.getVertex(i).point;
}

void Polyline2d::getVertices(kr::vector<krLinear::Point2>& points) const
{
    syncToKCurve();
    points.clear();
    const int n = m_geometry.getNumVertices();
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(m_geometry.getVertex(i).point);
}

void Polyline2d::getVertexDirection(int i, krLinear::Point2& point, krLinear::Vector2Flt& dir) const
{
    syncToKCurve();
    const int n = m_geometry.getNumVertices();
    dir.set(0.0f, 0.0f);
    if (i < 0 || i >= n)
        return;
    auto at = [this](int k) { return m_geometry.getVertex(k).point; };
    point = at(i);
    auto add = [&dir](const krLinear::Point2& from, const krLinear::Point2& to) {
        dir += krLinear::Vector2Flt(to[0] - from[0], to[1] - from[1]);
    };
    if (i > 0 && i + 1 < n) {
        if (!krLinear::equivalent(at(i + 1), point, kSameVertex))
            add(point, at(i + 1));
        if (!krLinear::equivalent(at(i - 1), point, kSameVertex))
            add(at(i - 1), point);
    } else if (i == 0) {
        if (n > 1 && !krLinear::equivalent(at(1), point, kSameVertex))
            add(point, at(1));
    } else if (!krLinear::equivalent(at(i - 1), point, kSameVertex)) {
        add(at(i - 1), point);
    }
    if (!dir.normalize())
        dir.set(1.0f, 0.0f);
}

int Polyline2d::closestVertex(const krLinear::Point2& p) const
{
    syncToKCurve();
    const int n = m_geometry.getNumVertices();
    int best = -1;
    double bestD2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d2 = krLinear::distance2(p, m_geometry.getVertex(i).point);
        if (best < 0 || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return best;
}

int Polyline2d::closestVertex(const krLinear::Point2& p, int start, bool forward, double threshold) const
{
    syncToKCurve();
    const int n = m_geometry.getNumVertices();
    if (start < 0 || start >= n)
        return start;
    auto at = [this](int k) -> const krLinear::Point2& { return m_geometry.getVertex(k).point; };
    const double r2 = threshold * threshold;
    double best = krLinear::distance2(p, at(start));
    int result = start;
    bool near = best <= r2;
    const int step = forward ? 1 : -1;
    for (int i = start + step; i >= 0 && i < n; i += step) {
        const krLinear::Point2& back = at(i - step);
        const double e = TolvaneCM::pntLineSegmentMinDist2(back, at(i), p, nullptr);
        if (e < best) {
            best = e;
            result = krLinear::distance2(p, at(i)) < krLinear::distance2(p, back) ? i : i - step;
        }
        if (e <= r2)
            near = true;
        else if (near)
            break;
    }
    return result;
}

krLinear::Range2d Polyline2d::getBoundingBox() const
{
    syncToKCurve();
    // The geometry caches its box through a non-const query.
    krGeom::Polyline2d copy(m_geometry);
    return copy.getBoundingBox();
}

void Polyline2d::quasilize()
{
    kr::vector<krLinear::Point2> points;
    getVertices(points);
    if (points.size() < 2)
        return;
    TolvaneCM::ParamPolyline2D line(points, false);
    kr::vector<krLinear::Point2> spaced;
    line.quasi(spaced, 0);
    replaceGeom(spaced);
}

}  // namespace epCommonModel
