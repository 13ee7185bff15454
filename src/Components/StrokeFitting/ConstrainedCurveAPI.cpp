/*
 * Keeps an editable set of point, tangent and curvature constraints around one CCurveSolver and
 * reports each outcome through finish(). Additions go straight into the constraint set, while
 * changes and deletions wait in a pending set until solve() applies them and then runs the solver.
 * Constraints are keyed by point index and order, where 0 is a through point, 1 a tangent and 2 a
 * curvature. The interpolation vector holds the parameters of the points; edits to the points
 * clear it, and it is recomputed on demand. Queries for tangents and curvatures read the last
 * solved curve, so they need an earlier solve.
 */
#include "StrokeFitting/ConstrainedCurveAPI.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/CCurveEditSolve.h"
#include "StrokeFitting/CCurveEstimates.h"

namespace TolvaneCM {

using krLinear::Point;
using krLinear::Vector;

namespace {
namespace ccapi {

// Code 0 alone means success. Severity 2 stops a solve, while lower severities let it go on.
inline CCurveStatus status(int code, int severity) { return CCurveStatus{code, severity}; }

// Looks up by a temporary key with the same index and order, as the set orders constraints by what
// they hold and not by address.
Constraint* findKey(const ConstraintSet& set, int index, int order)
{
    Constraint key(index, order);
    auto it = set.find(&key);
    return it == set.end() ? nullptr : *it;
}

// Deep copy: each problem owns its constraints, so sharing pointers would delete them twice.
void cloneInto(const ConstraintSet& from, ConstraintSet& to)
{
    for (const Constraint* c : from)
        to.insert(c->Clone());
}

// The set must not be searched between the deletes and the clear, since a lookup reads the
// constraints it points to.
void deleteAll(ConstraintSet& set)
{
    for (Constraint* c : set)
        delete c;
    set.clear();
}

// The problem and settings of one solver into another (no result curve).
void copySolverState(const CCurveSolver& from, CCurveSolver& to)
{
    to.problem.clear();
    to.problem.interpolation = from.problem.interpolation;
    to.problem.energy = from.problem.energy;
    to.problem.pointTolerance = from.problem.pointTolerance;
    to.problem.vectorTolerance = from.problem.vectorTolerance;
    cloneInto(from.problem.constraints, to.problem.constraints);
    cloneInto(from.problem.pending, to.problem.pending);
    to.closed = from.closed;
    to.fitMethod = from.fitMethod;
    to.interpolationVectorLocked = from.interpolationVectorLocked;
    to.gravity = from.gravity;
    to.tangentScalarUse = from.tangentScalarUse;
}

} // namespace ccapi
} // namespace

ConstrainedCurveAPI::ConstrainedCurveAPI() : m_solver(std::make_unique<CCurveSolver>()) {}

// The copy has the constraints and settings but no result curve, so it must be solved before its
// curve can be queried.
ConstrainedCurveAPI::ConstrainedCurveAPI(const ConstrainedCurveAPI& o)
    : kr::ReferenceCount(o), m_solver(std::make_unique<CCurveSolver>())
{
    ccapi::copySolverState(*o.m_solver, *m_solver);
}

ConstrainedCurveAPI& ConstrainedCurveAPI::operator=(const ConstrainedCurveAPI& o)
{
    if (this != &o) {
        // The new solver is filled before the old one is let go, so an exception while cloning
        // leaves this object as it was.
        auto fresh = std::make_unique<CCurveSolver>();
        ccapi::copySolverState(*o.m_solver, *fresh);
        m_solver = std::move(fresh);
        // The cursor pointed into the old solver's set, which has just been destroyed.
        m_cursorSet = nullptr;
    }
    return *this;
}

ConstrainedCurveAPI::~ConstrainedCurveAPI() = default;

void ConstrainedCurveAPI::swap(ConstrainedCurveAPI& o)
{
    CCurveSolver& a = *m_solver;
    CCurveSolver& b = *o.m_solver;
    a.problem.interpolation.swap(b.problem.interpolation);
    a.problem.energy.swap(b.problem.energy);
    std::swap(a.problem.pointTolerance, b.problem.pointTolerance);
    std::swap(a.problem.vectorTolerance, b.problem.vectorTolerance);
    a.problem.constraints.swap(b.problem.constraints);
    a.problem.pending.swap(b.problem.pending);
    std::swap(a.closed, b.closed);
    std::swap(a.fitMethod, b.fitMethod);
    std::swap(a.interpolationVectorLocked, b.interpolationVectorLocked);
    std::swap(a.gravity, b.gravity);
    // The sets have traded contents, so a walk begun on either object must start again.
    m_cursorSet = o.m_cursorSet = nullptr;
}

// Stores the status for later and returns true for code 0 alone. A mere warning such as code 82
// with severity 1 thus also returns false.
bool ConstrainedCurveAPI::finish(const CCurveStatus& st)
{
    m_status = st;
    return st.code == 0;
}

// With no constraints getMaxIndex() is -1, so no index is valid.
bool ConstrainedCurveAPI::validIndex(int index) const { return index >= 0 && index <= getMaxIndex(); }

// Stores a clone, so callers may pass temporaries. A taken key is refused with code 81 and the old
// constraint stays; use the modify methods to replace it.
bool ConstrainedCurveAPI::addConstraint(const Constraint& c)
{
    CCurveProblem& p = m_solver->problem;
    if (ccapi::findKey(p.constraints, c.GetIndex(), c.GetOrder()))
        return finish(ccapi::status(81, 2));
    p.constraints.insert(c.Clone());
    // A new point has no parameter in the old vector, so the vector is dropped and computed again
    // when needed. Tangents and curvatures leave the points, and so the vector, alone.
    if (c.GetOrder() == 0)
        p.interpolation.clear();
    return finish({});
}

// Takes ownership of the request and frees it on each refusal. The target must exist, and a second
// request for the same key is refused with code 82, so the first one stands. A missing target has
// severity 0 for a deletion and 2 for a change.
bool ConstrainedCurveAPI::queue(Constraint* request)
{
    std::unique_ptr<Constraint> owned(request);
    CCurveProblem& p = m_solver->problem;
    const bool deletion = request->MarkedForDelete();
    if (!validIndex(request->GetIndex()) ||
        !ccapi::findKey(p.constraints, request->GetIndex(), request->GetOrder()))
        return finish(ccapi::status(83, deletion ? 0 : 2));
    if (ccapi::findKey(p.pending, request->GetIndex(), request->GetOrder()))
        return finish(ccapi::status(82, 1));
    // Ownership passes to the pending set only here, after the checks have passed.
    p.pending.insert(owned.release());
    return finish({});
}

bool ConstrainedCurveAPI::addThroughPnt(const Point& pt)
{
    // Appends after the highest index, so the first point gets index 0.
    return addConstraint(ThroughConstraint(getMaxIndex() + 1, pt, false, false));
}

bool ConstrainedCurveAPI::modifyThroughPnt(int index, const Point& pt)
{
    return queue(new ThroughConstraint(index, pt, false, false));
}

bool ConstrainedCurveAPI::addTangentConstraint(int index, const Vector& t, bool directionOnly)
{
    if (!validIndex(index))
        return finish(ccapi::status(83, 2));
    return addConstraint(TangentConstraint(index, t, directionOnly, false, false));
}

// Takes effect at the next solve(); until then the queries still see the old constraint.
bool ConstrainedCurveAPI::modifyTangentConstraint(int index, const Vector& t, bool directionOnly)
{
    return queue(new TangentConstraint(index, t, directionOnly, false, false));
}

bool ConstrainedCurveAPI::addCurvatureConstraint(int index, const Vector& k)
{
    if (!validIndex(index))
        return finish(ccapi::status(83, 2));
    return addConstraint(CurvatureConstraint(index, k, false, false));
}

bool ConstrainedCurveAPI::modifyCurvatureConstraint(int index, const Vector& k)
{
    return queue(new CurvatureConstraint(index, k, false, false));
}

// The request carries just the key and the deletion mark. Deleting a point (order 0) also removes
// its other constraints and moves later indices down when the request is applied.
bool ConstrainedCurveAPI::deleteConstraint(int index, int order)
{
    return queue(new Constraint(Constraint::CT_KEY, index, order, true, false));
}

// Keeps a vector that is already there, whether computed or set by the caller.
CCurveStatus ConstrainedCurveAPI::ensureInterpolation()
{
    if (!m_solver->problem.interpolation.empty())
        return {};
    ThroughMap through = CCurveSolver::gatherThroughPoints(m_solver->problem.constraints);
    // A closed curve needs a parameter for the return to its start, so the first point is repeated
    // one index past the last: points 0 to 3 give five parameters. The copy lives in the local map
    // only and never joins the constraints.
    if (m_solver->closed && !through.empty()) {
        const int top = (--through.end())->first + 1;
        through[top] = ThroughConstraint(top, through.begin()->second.GetPoint(), false, false);
    }
    return m_solver->computeParameters(through, m_solver->fitMethod);
}

// Evaluates the last solved curve at the point's parameter; d2 may be null. It also makes sure the
// interpolation vector is filled, which its callers rely on when they pass that vector on.
bool ConstrainedCurveAPI::derivativesAt(int index, Vector& d1, Vector* d2)
{
    const krNUX::nuxCompactSpline* curve = m_solver->result();
    if (!curve)
        return finish(ccapi::status(5, 2));
    if (!validIndex(index))
        return finish(ccapi::status(83, 2));
    const CCurveStatus st = ensureInterpolation();
    if (!st.ok())
        return finish(st);
    // A vector set by the caller can be shorter than the list of points.
    if (index >= m_solver->problem.interpolation.size())
        return finish(ccapi::status(5, 2));
    double r[3][3] = {};
    double* out[3] = {r[0], r[1], r[2]};
    // Row 0 receives the position, row 1 the first derivative and row 2 the second.
    curve->eval_n(m_solver->problem.interpolation[index], false, out, 2);
    d1 = Vector(r[1][0], r[1][1], r[1][2]);
    if (d2)
        *d2 = Vector(r[2][0], r[2][1], r[2][2]);
    return finish({});
}

// Fixes the direction the solved curve has at this point. An existing tangent is kept and counts
// as success.
bool ConstrainedCurveAPI::addTangentConstraint(int index)
{
    try {
        if (hasTangent(index))
            return finish({});
        Vector d1;
        // Must come before the estimate below, which reads the interpolation vector that this call
        // fills.
        if (!derivativesAt(index, d1, nullptr))
            return false;
        const ThroughMap through = CCurveSolver::gatherThroughPoints(m_solver->problem.constraints);
        const Vector t = CCurveEstimates::directionFromTangent(through, m_solver->problem.interpolation, index, d1,
                                                              m_solver->closed);
        // The last flag is true for constraints taken from the curve and false for those whose
        // values the caller gives.
        return addConstraint(TangentConstraint(index, t, true, false, true));
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

bool ConstrainedCurveAPI::addCurvatureConstraint(int index)
{
    try {
        if (hasCurvature(index))
            return finish({});
        // A curvature goes with a tangent, so a missing one is added first; if that fails, its
        // status stands.
        if (!hasTangent(index) && !addTangentConstraint(index))
            return false;
        Vector d1, d2;
        if (!derivativesAt(index, d1, &d2))
            return false;
        return addConstraint(CurvatureConstraint(index, CCurveEstimates::curvatureVector(d1, d2), false, true));
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

// A direction constraint is returned as stored. A tangent constraint of another type has its
// vector turned into a direction, and without a constraint the curve's own derivative is used.
bool ConstrainedCurveAPI::computeTangent(int index, Vector& t)
{
    try {
        Vector d1;
        if (!derivativesAt(index, d1, nullptr))
            return false;
        const auto* c =
            dynamic_cast<const TangentConstraint*>(ccapi::findKey(m_solver->problem.constraints, index, 1));
        if (c && c->GetType() == Constraint::CT_TANGENT_DIRECTION) {
            t = c->GetTangent();
            return finish({});
        }
        const Vector raw = c ? c->GetTangent() : d1;
        const ThroughMap through = CCurveSolver::gatherThroughPoints(m_solver->problem.constraints);
        t = CCurveEstimates::directionFromTangent(through, m_solver->problem.interpolation, index, raw,
                                                  m_solver->closed);
        return finish({});
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

// A stored curvature wins over the one derived from the curve, but a solved curve is needed in
// both cases.
bool ConstrainedCurveAPI::computeCurvature(int index, Vector& k)
{
    try {
        Vector d1, d2;
        if (!derivativesAt(index, d1, &d2))
            return false;
        const Constraint* c = ccapi::findKey(m_solver->problem.constraints, index, 2);
        const auto* cv = dynamic_cast<const CurvatureConstraint*>(c);
        k = cv && cv->GetType() == Constraint::CT_CURVATURE ? cv->GetNormal()
                                                             : CCurveEstimates::curvatureVector(d1, d2);
        return finish({});
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

// Adds a point of the solved curve at parameter u, and its tangent direction when order is above
// 0. The new index comes back in index.
bool ConstrainedCurveAPI::insertAt(double u, int order, int& index)
{
    try {
        const krNUX::nuxCompactSpline* curve = m_solver->result();
        if (!curve)
            return finish(ccapi::status(5, 2));
        double r[2][3] = {};
        double* out[2] = {r[0], r[1]};
        // Read from the curve before any constraint changes, so the new point lies on the curve as
        // solved.
        curve->eval_n(u, false, out, 1);
        CCurveProblem& p = m_solver->problem;
        // Counts the parameters up to and including u. With 0, 0.4 and 1, u = 0.5 gives index 2
        // and the old point 2 becomes 3; a u equal to a parameter goes after that point.
        index = 0;
        for (int i = 0; i < p.interpolation.size(); ++i)
            if (p.interpolation[i] <= u)
                ++index;
        // A uniform shift of the later keys keeps each set in order.
        for (ConstraintSet* set : {&p.constraints, &p.pending})
            for (Constraint* c : *set)
                if (c->GetIndex() >= index)
                    c->SetIndex(c->GetIndex() + 1);
        if (!addConstraint(ThroughConstraint(index, Point(r[0][0], r[0][1], r[0][2]), false, true)))
            return false;
        if (order > 0) {
            Vector t(r[1][0], r[1][1], r[1][2]);
            const double l = t.length();
            // A zero derivative stays a zero vector instead of being divided by its length.
            if (l > 0.0)
                t = t / l;
            return addConstraint(TangentConstraint(index, t, true, false, true));
        }
        return finish({});
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

bool ConstrainedCurveAPI::hasTangent(int index) const
{
    return ccapi::findKey(m_solver->problem.constraints, index, 1) != nullptr;
}

bool ConstrainedCurveAPI::hasCurvature(int index) const
{
    return ccapi::findKey(m_solver->problem.constraints, index, 2) != nullptr;
}

const Constraint* ConstrainedCurveAPI::getConstraint(int index, int order) const
{
    return ccapi::findKey(m_solver->problem.constraints, index, order);
}

// The last element has the highest index, because the set sorts by index before order.
int ConstrainedCurveAPI::getMaxIndex() const
{
    const ConstraintSet& s = m_solver->problem.constraints;
    return s.empty() ? -1 : (*--s.end())->GetIndex();
}

// Returns -1 when there is no through point at the index, and 0 when the point stands alone.
int ConstrainedCurveAPI::getMaxOrder(int index) const
{
    if (!getConstraint(index, 0))
        return -1;
    int order = 0;
    for (const Constraint* c : m_solver->problem.constraints)
        if (c->GetIndex() == index)
            order = std::max(order, c->GetOrder());
    return order;
}

// One cursor serves both this walk and the pending one, so starting either ends the other. Start
// again after solve(), which may delete the constraints the cursor stands on.
const Constraint* ConstrainedCurveAPI::getFirstConstraint()
{
    m_cursorSet = &m_solver->problem.constraints;
    m_cursor = m_cursorSet->begin();
    return m_cursor == m_cursorSet->end() ? nullptr : *m_cursor;
}

const Constraint* ConstrainedCurveAPI::getNextConstraint()
{
    // Comparing the set's address tells whether this walk is the one in progress; if not, it ends
    // at once.
    if (m_cursorSet != &m_solver->problem.constraints || m_cursor == m_cursorSet->end())
        return nullptr;
    ++m_cursor;
    return m_cursor == m_cursorSet->end() ? nullptr : *m_cursor;
}

const Constraint* ConstrainedCurveAPI::getFirstPendingConstraint()
{
    m_cursorSet = &m_solver->problem.pending;
    m_cursor = m_cursorSet->begin();
    return m_cursor == m_cursorSet->end() ? nullptr : *m_cursor;
}

const Constraint* ConstrainedCurveAPI::getNextPendingConstraint()
{
    if (m_cursorSet != &m_solver->problem.pending || m_cursor == m_cursorSet->end())
        return nullptr;
    ++m_cursor;
    return m_cursor == m_cursorSet->end() ? nullptr : *m_cursor;
}

void ConstrainedCurveAPI::lockInterpolationVector() { m_solver->interpolationVectorLocked = true; }
void ConstrainedCurveAPI::unlockInterpolationVector() { m_solver->interpolationVectorLocked = false; }
bool ConstrainedCurveAPI::isInterpolationVectorLocked() const { return m_solver->interpolationVectorLocked; }
int ConstrainedCurveAPI::getInterpolationVectorSize() const { return m_solver->problem.interpolation.size(); }

// The caller provides room for getInterpolationVectorSize() values.
void ConstrainedCurveAPI::getInterpolationVector(double* out) const
{
    const kr::vector<double>& u = m_solver->problem.interpolation;
    for (int i = 0; i < u.size(); ++i)
        out[i] = u[i];
}

// Fewer than two values or a null pointer fails and leaves the old vector in place. Adding or
// deleting a through point later discards the values set here.
bool ConstrainedCurveAPI::setInterpolationVector(int n, const double* values)
{
    if (n < 2 || !values)
        return finish(ccapi::status(5, 2));
    kr::vector<double>& u = m_solver->problem.interpolation;
    u.clear();
    for (int i = 0; i < n; ++i)
        u.append(values[i]);
    return finish({});
}

// A null pointer clears the coefficients whatever n is.
void ConstrainedCurveAPI::setEnergyCoefficients(int n, const double* values)
{
    kr::vector<double>& w = m_solver->problem.energy;
    w.clear();
    for (int i = 0; i < n && values; ++i)
        w.append(values[i]);
}

int ConstrainedCurveAPI::getEnergyCoefficientsSize() const { return m_solver->problem.energy.size(); }

void ConstrainedCurveAPI::getEnergyCoefficients(double* out) const
{
    const kr::vector<double>& w = m_solver->problem.energy;
    for (int i = 0; i < w.size(); ++i)
        out[i] = w[i];
}

void ConstrainedCurveAPI::setClosed(bool closed) { m_solver->closed = closed; }
bool ConstrainedCurveAPI::isClosed() const { return m_solver->closed; }
void ConstrainedCurveAPI::setFitMethod(CCurveFitMethod m) { m_solver->fitMethod = m; }
CCurveFitMethod ConstrainedCurveAPI::getFitMethod() const { return m_solver->fitMethod; }
void ConstrainedCurveAPI::setGravity(const Vector& g) { m_solver->gravity = g; }
const Vector& ConstrainedCurveAPI::getGravity() const { return m_solver->gravity; }
void ConstrainedCurveAPI::setTangentScalarUse(bool on) { m_solver->tangentScalarUse = on; }
bool ConstrainedCurveAPI::getTangentScalarUse() const { return m_solver->tangentScalarUse; }

// Merges the queued changes and deletions into the constraints, then renumbers. A status above
// severity 1 makes solve() stop before the solver runs.
CCurveStatus ConstrainedCurveAPI::applyPending()
{
    CCurveProblem& p = m_solver->problem;
    if (getMaxIndex() < 1) {
        // A single point has nothing to carry along: requests apply as they stand.
        for (Constraint* r : p.pending) {
            Constraint* c = ccapi::findKey(p.constraints, r->GetIndex(), r->GetOrder());
            if (!c)
                continue;
            // Erased before it is deleted, as the set may read the constraint while it looks for
            // it.
            p.constraints.erase(c);
            if (!r->MarkedForDelete())
                p.constraints.insert(r->Clone());
            delete c;
            if (r->GetOrder() == 0)
                p.interpolation.clear();
        }
        ccapi::deleteAll(p.pending);
        return {};
    }
    // The constraints that must stay join the requests.
    for (const Constraint* c : p.constraints) {
        // A request replaces the constraint with the same key, so the old one must not join it.
        if (ccapi::findKey(p.pending, c->GetIndex(), c->GetOrder()))
            continue;
        // A floating constraint is free to move unless a request of higher order sits at the same
        // index. With a tangent requested at point 3, a floating point 3 is therefore held; orders
        // up to 3 are checked.
        bool higher = false;
        for (int o = c->GetOrder() + 1; o <= 3 && !higher; ++o)
            higher = ccapi::findKey(p.pending, c->GetIndex(), o) != nullptr;
        if (!c->IsFloating() || higher)
            p.pending.insert(c->Clone());
    }
    CCurveStatus st = ensureInterpolation();
    if (st.severity > 1)
        return st;
    st = editSolveConstraints(p.pending, p.constraints, p.interpolation, m_solver->closed, p.pointTolerance,
                              p.vectorTolerance);
    // Dropped whether or not the edit solve succeeded, so its requests are not applied again at
    // the next solve.
    ccapi::deleteAll(p.pending);
    if (st.severity > 1)
        return st;

    // Deletions, with later through indices moved down.
    const int top = getMaxIndex();
    // Maps old indices to new ones, with -1 for a deleted point. Of points 0 to 3, deleting 1
    // gives 0, -1, 1, 2; deleting 2 as well gives 0, -1, -1, 1.
    kr::vector<int> map;
    for (int i = 0; i <= top; ++i)
        map.append(i);
    bool marked = false;
    for (const Constraint* c : p.constraints) {
        if (!c->MarkedForDelete())
            continue;
        marked = true;
        if (c->GetOrder() != 0)
            continue;
        map[c->GetIndex()] = -1;
        for (int j = c->GetIndex() + 1; j <= top; ++j)
            if (map[j] >= 0)
                --map[j];
    }
    if (marked) {
        // Rebuilt from clones, because an index is part of the sort key and must not change
        // unevenly inside a set.
        ConstraintSet kept;
        bool pointGone = false;
        for (Constraint* c : p.constraints) {
            const int to = map[c->GetIndex()];
            // Constraints left at a deleted point go with it.
            if (!c->MarkedForDelete() && to >= 0) {
                Constraint* k = c->Clone();
                k->SetIndex(to);
                kept.insert(k);
            } else if (c->GetOrder() == 0) {
                pointGone = true;
            }
            delete c;
        }
        p.constraints.swap(kept);
        // The parameters no longer match the remaining points. Deleting only tangents or
        // curvatures keeps them.
        if (pointGone)
            p.interpolation.clear();
    }
    return st;
}

// Applies the pending requests, then solves. The curve is copied to out only for code 0, so a
// warning or an error leaves out as it was.
bool ConstrainedCurveAPI::solve(krNUX::nuxCompactSpline& out, bool)
{
    try {
        // Nothing to solve: hands back the previous result, or an empty spline if there is none,
        // and succeeds.
        if (m_solver->problem.constraints.empty()) {
            out = m_solver->result() ? *m_solver->result() : krNUX::nuxCompactSpline();
            return finish({});
        }
        CCurveStatus st;
        if (!m_solver->problem.pending.empty())
            st = applyPending();
        if (st.severity > 1)
            return finish(st);
        // Merged so that a warning from the edits is still reported after a successful solve.
        st.combine(m_solver->solve());
        if (st.code == 0 && m_solver->result())
            out = *m_solver->result();
        return finish(st);
    } catch (...) {
        return finish(ccapi::status(5, 2));
    }
}

int ConstrainedCurveAPI::getCurveDegree() const { return m_solver->result() ? m_solver->result()->degree : 0; }

int ConstrainedCurveAPI::getCurveKnotVectorSize() const
{
    return m_solver->result() ? m_solver->result()->getNumKnots() : 0;
}

// The spline numbers its knots from -degree, so for degree 5 out[0] takes knot(-5). The caller
// provides getCurveKnotVectorSize() values.
void ConstrainedCurveAPI::getCurveKnotVector(double* out) const
{
    const krNUX::nuxCompactSpline* c = m_solver->result();
    if (!c)
        return;
    for (int j = 0; j < c->getNumKnots(); ++j)
        out[j] = c->knot(j - c->degree);
}

int ConstrainedCurveAPI::getNumCurveControlPnts() const
{
    return m_solver->result() ? m_solver->result()->getNumCVs() : 0;
}

// Packs three coordinates per control point: y of point 2 lands in out[7]. The caller provides
// three values per control point.
void ConstrainedCurveAPI::getCurveControlPnts(double* out) const
{
    const krNUX::nuxCompactSpline* c = m_solver->result();
    if (!c)
        return;
    for (int i = 0; i < c->getNumCVs(); ++i)
        for (int a = 0; a < 3; ++a)
            out[3 * i + a] = c->CV(i)[a];
}

void ConstrainedCurveAPI::getCurveControlPnts(kr::vector<Point>& out) const
{
    const krNUX::nuxCompactSpline* c = m_solver->result();
    // Without a curve the size becomes 0, so the loop never touches the null pointer.
    out.resize(c ? c->getNumCVs() : 0);
    for (int i = 0; i < out.size(); ++i)
        out[i] = Point(c->CV(i)[0], c->CV(i)[1], c->CV(i)[2]);
}

// One-shot solve through the points in their given order, using the default settings. For a closed
// curve leave out the repeated start point, as the closing is done by the solver. An empty list
// succeeds with an empty spline, and exceptions come back as false.
bool computeConstrainedCurveSpline(const kr::vector<Point>& points, bool closed, krNUX::nuxCompactSpline& out)
{
    try {
        ConstrainedCurveAPI api;
        for (int i = 0; i < points.size(); ++i)
            if (!api.addThroughPnt(points[i]))
                return false;
        api.setClosed(closed);
        return api.solve(out, false);
    } catch (...) {
        return false;
    }
}

} // namespace TolvaneCM
