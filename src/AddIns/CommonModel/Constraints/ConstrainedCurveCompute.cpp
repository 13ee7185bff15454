/*
 * Wraps a constrained-curve solver so that callers address every constraint by point index and
 * order, and records the solver's state for later comparison. Edits and queries are forwarded to
 * the wrapped problem; the getters also turn its generic constraint records into plain points and
 * vectors. The state cache reads a computation through those getters in setCC, and match reads
 * them again to see whether anything moved. A snapshot is therefore taken after a solve and
 * compared after a later one.
 */
#include "AddIns/CommonModel/Constraints/ConstrainedCurveCompute.h"

#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"
#include "StrokeFitting/CurveConstraints.h"

namespace epCommonModel {

ConstrainedCurveCompute::ConstrainedCurveCompute() : m_problem(new TolvaneCM::ConstrainedCurveAPI()) {}

// Defined here and not in the header, because destroying the unique_ptr needs the complete solver
// type, which the header only forward-declares.
ConstrainedCurveCompute::~ConstrainedCurveCompute() = default;

bool ConstrainedCurveCompute::addThroughPnt(const krLinear::Point& p)
{
    return m_problem->addThroughPnt(p);
}

bool ConstrainedCurveCompute::addTangentConstraint(int index, const krLinear::Vector& t, bool directionOnly)
{
    return m_problem->addTangentConstraint(index, t, directionOnly);
}

bool ConstrainedCurveCompute::addCurvatureConstraint(int index, const krLinear::Vector& k)
{
    return m_problem->addCurvatureConstraint(index, k);
}

bool ConstrainedCurveCompute::solve(krNUX::nuxCompactSpline& out)
{
    // Solving into a local keeps the caller's spline untouched on failure; it is assigned only
    // after the solver reports success.
    krNUX::nuxCompactSpline solved;
    if (!m_problem->solve(solved, false))
        return false;
    out = solved;
    return true;
}

void ConstrainedCurveCompute::setFitMethod(EFitMethod m)
{
    m_problem->setFitMethod(m);
}

ConstrainedCurveCompute::EFitMethod ConstrainedCurveCompute::getFitMethod() const
{
    return m_problem->getFitMethod();
}

bool ConstrainedCurveCompute::computeTangent(int index, krLinear::Vector& t)
{
    return m_problem->computeTangent(index, t);
}

bool ConstrainedCurveCompute::computeCurvature(int index, krLinear::Vector& k)
{
    return m_problem->computeCurvature(index, k);
}

void ConstrainedCurveCompute::setClosed(bool closed)
{
    m_problem->setClosed(closed);
}

bool ConstrainedCurveCompute::isClosed() const
{
    return m_problem->isClosed();
}

bool ConstrainedCurveCompute::modifyPosition(int index, const krLinear::Point& p)
{
    return m_problem->modifyThroughPnt(index, p);
}

bool ConstrainedCurveCompute::modifyTangent(int index, const krLinear::Vector& t)
{
    // The last argument is fixed at true here, whereas addTangentConstraint passes on the caller's
    // choice.
    return m_problem->modifyTangentConstraint(index, t, true);
}

bool ConstrainedCurveCompute::modifyCurvature(int index, const krLinear::Vector& k)
{
    return m_problem->modifyCurvatureConstraint(index, k);
}

bool ConstrainedCurveCompute::deleteConstraint(int index, int order)
{
    return m_problem->deleteConstraint(index, order);
}

bool ConstrainedCurveCompute::getPosition(int index, krLinear::Point& p) const
{
    // A dynamic_cast of null is null, so a missing record and a record of another type both end in
    // false, with p unchanged. The tangent and curvature getters work the same way with orders 1
    // and 2.
    const auto* c = dynamic_cast<const TolvaneCM::ThroughConstraint*>(m_problem->getConstraint(index, 0));
    if (!c)
        return false;
    p = c->GetPoint();
    return true;
}

bool ConstrainedCurveCompute::getTangent(int index, krLinear::Vector& t) const
{
    const auto* c = dynamic_cast<const TolvaneCM::TangentConstraint*>(m_problem->getConstraint(index, 1));
    if (!c)
        return false;
    t = c->GetTangent();
    return true;
}

bool ConstrainedCurveCompute::getCurvature(int index, krLinear::Vector& k) const
{
    const auto* c = dynamic_cast<const TolvaneCM::CurvatureConstraint*>(m_problem->getConstraint(index, 2));
    if (!c)
        return false;
    // The curvature vector is what the record returns as its normal.
    k = c->GetNormal();
    return true;
}

bool ConstrainedCurveCompute::setFloating(int index, int order, bool floating)
{
    // The problem hands its records out read-only; the floating state is no
    // part of a record's key, so changing it leaves the problem's order intact.
    auto* c = const_cast<TolvaneCM::Constraint*>(m_problem->getConstraint(index, order));
    // False means that no constraint of this order exists at the index; the state cannot be set
    // ahead of adding one.
    if (!c)
        return false;
    c->SetFloating(floating);
    return true;
}

bool ConstrainedCurveCompute::isFloating(int index, int order) const
{
    const TolvaneCM::Constraint* c = m_problem->getConstraint(index, order);
    // A missing constraint reads as not floating, so false alone does not prove that a fixed
    // constraint exists.
    return c && c->IsFloating();
}

int ConstrainedCurveCompute::maxIndex() const
{
    return m_problem->getMaxIndex();
}

void ConstrainedCurveCompute::setEnergyCoefficients(const kr::vector<double>& values)
{
    m_problem->setEnergyCoefficients(static_cast<int>(values.size()), values.data());
}

void ConstrainedCurveCompute::getEnergyCoefficients(kr::vector<double>& out) const
{
    const int n = m_problem->getEnergyCoefficientsSize();
    // The buffer must have its full size before the solver writes through the raw pointer. A size
    // of zero or less gives an empty vector and skips the call. getParameters follows the same
    // pattern.
    out.resize(n > 0 ? n : 0, 0.0);
    if (n > 0)
        m_problem->getEnergyCoefficients(out.data());
}

void ConstrainedCurveCompute::getParameters(kr::vector<double>& out) const
{
    const int n = m_problem->getInterpolationVectorSize();
    out.resize(n > 0 ? n : 0, 0.0);
    if (n > 0)
        m_problem->getInterpolationVector(out.data());
}

// ---- state cache ----

ConstrainedCurveStateCache::~ConstrainedCurveStateCache() = default;

// The base is default-constructed on purpose: a copy is a new object with its own reference count,
// and must not inherit the references held to the source.
ConstrainedCurveStateCache::ConstrainedCurveStateCache(const ConstrainedCurveStateCache& o)
    : kr::ReferenceCount(),
      m_fitMethod(o.m_fitMethod),
      m_closed(o.m_closed),
      m_maxIndex(o.m_maxIndex),
      m_positions(o.m_positions),
      m_tangents(o.m_tangents),
      m_curvatures(o.m_curvatures)
{
}

ConstrainedCurveStateCache& ConstrainedCurveStateCache::operator=(const ConstrainedCurveStateCache& o)
{
    // Only the recorded state is copied. The reference count belongs to this object and its
    // holders, so the base is left out of the assignment.
    if (this != &o) {
        m_fitMethod = o.m_fitMethod;
        m_closed = o.m_closed;
        m_maxIndex = o.m_maxIndex;
        m_positions = o.m_positions;
        m_tangents = o.m_tangents;
        m_curvatures = o.m_curvatures;
    }
    return *this;
}

kr::Reference<ConstrainedCurveStateCache> ConstrainedCurveStateCache::create(ConstrainedCurveCompute* compute)
{
    kr::Reference<ConstrainedCurveStateCache> made(new ConstrainedCurveStateCache());
    // A null compute is accepted and yields an empty snapshot.
    made->setCC(compute);
    return made;
}

void ConstrainedCurveStateCache::setCC(ConstrainedCurveCompute* compute)
{
    // The lists are filled by appending, so an earlier recording has to be dropped first.
    m_positions.clear();
    m_tangents.clear();
    m_curvatures.clear();
    if (!compute) {
        // With -1 the snapshot covers no indices. The fit method and closed flag keep their
        // previous values, and match compares them as well.
        m_maxIndex = -1;
        return;
    }
    m_fitMethod = static_cast<int>(compute->getFitMethod());
    m_closed = compute->isClosed();
    m_maxIndex = compute->maxIndex();
    // Indices run up to and including m_maxIndex, so a maximum of 3 records four positions.
    for (int i = 0; i <= m_maxIndex; ++i) {
        krLinear::Point p(0.0, 0.0, 0.0);
        compute->getPosition(i, p);
        // Pushed even when getPosition failed, with the origin as filler. Skipping it would shift
        // later entries, and m_positions[i] would no longer belong to point i.
        m_positions.push_back(p);
    }
    for (int i = 0; i <= m_maxIndex; ++i) {
        krLinear::Vector v(0.0, 0.0, 0.0);
        // Tangents and curvatures are optional at a point, so they are stored with their index and
        // no filler is needed.
        if (compute->getTangent(i, v))
            m_tangents.push_back(IndexedVector(i, v));
        if (compute->getCurvature(i, v))
            m_curvatures.push_back(IndexedVector(i, v));
    }
}

bool ConstrainedCurveStateCache::getPosition(int i, krLinear::Point& p) const
{
    if (i < 0 || i >= static_cast<int>(m_positions.size()))
        return false;
    p = m_positions[i];
    return true;
}

namespace {

bool ccsFind(const kr::vector<IndexedVector>& list, int index, krLinear::Vector& v)
{
    // Linear search; the first entry with the index wins, and v is unchanged when there is none.
    for (const IndexedVector& e : list)
        if (e.first == index) {
            v = e.second;
            return true;
        }
    return false;
}

// The recorded vectors of one order against the computation's, both ways.
template <class Get>
bool ccsVectorsMatch(const kr::vector<IndexedVector>& recorded, int maxIndex, Get get)
{
    // This pass catches vectors that were removed or changed since the recording. It cannot see
    // added ones, since it visits recorded indices only.
    for (const IndexedVector& e : recorded) {
        krLinear::Vector now(0.0, 0.0, 0.0);
        if (!get(e.first, now) || !krLinear::equivalent(now, e.second, krLinear::epsilonTol))
            return false;
    }
    // This pass catches additions. With vectors recorded at 0 and 3 and a new one at 2, the first
    // loop passes, but here index 2 is found in the computation and not in the record.
    for (int i = 0; i <= maxIndex; ++i) {
        krLinear::Vector now(0.0, 0.0, 0.0);
        krLinear::Vector was(0.0, 0.0, 0.0);
        if (get(i, now) && !ccsFind(recorded, i, was))
            return false;
    }
    return true;
}

}  // namespace

bool ConstrainedCurveStateCache::getTangent(int index, krLinear::Vector& t) const
{
    return ccsFind(m_tangents, index, t);
}

bool ConstrainedCurveStateCache::getCurvature(int index, krLinear::Vector& k) const
{
    return ccsFind(m_curvatures, index, k);
}

bool ConstrainedCurveStateCache::match(ConstrainedCurveCompute* compute) const
{
    if (!compute)
        return false;
    // These cheap comparisons come first. Equal maximum indices also mean that the position loop
    // below covers all the points of the computation.
    if (static_cast<int>(compute->getFitMethod()) != m_fitMethod || compute->isClosed() != m_closed ||
        compute->maxIndex() != m_maxIndex)
        return false;
    for (int i = 0; i < static_cast<int>(m_positions.size()); ++i) {
        krLinear::Point now(0.0, 0.0, 0.0);
        // Positions are compared within epsilonTol, so rounding differences below it do not count
        // as a change.
        if (!compute->getPosition(i, now) || !krLinear::equivalent(now, m_positions[i], krLinear::epsilonTol))
            return false;
    }
    if (!ccsVectorsMatch(m_tangents, m_maxIndex,
                         [&](int i, krLinear::Vector& v) { return compute->getTangent(i, v); }))
        return false;
    return ccsVectorsMatch(m_curvatures, m_maxIndex,
                           [&](int i, krLinear::Vector& v) { return compute->getCurvature(i, v); });
}

}  // namespace epCommonModel
