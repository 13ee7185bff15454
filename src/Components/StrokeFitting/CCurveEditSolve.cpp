/*
 * Carries out an edit of a curve's constraints: given requested points, tangents and curvatures,
 * it rewrites the current constraint set in place so that the rest of the curve follows. No
 * request for a point changes nothing but deletion marks, and a single one moves the whole set
 * rigidly. With two or more, the requested displacements are themselves fitted by a CCurveSolver,
 * and the resulting displacement curve and its derivatives are added to the constraints that have
 * no request of their own. The write-back runs in a fixed order, points, then tangents, then
 * curvatures, because each stage reads what the one before it wrote.
 */
#include "StrokeFitting/CCurveEditSolve.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "Base/Linear/Matrix.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/CCurveEstimates.h"
#include "StrokeFitting/CCurveSolver.h"

namespace TolvaneCM {

using krLinear::AffineMatrix;
using krLinear::Point;
using krLinear::Vector;

namespace {
namespace ccedit {

// Compared with squared lengths, so it corresponds to a segment length of 1e-6.
const double kChordTolerance2 = 1e-12;

// Severity 2 marks an error, so combine() keeps it over any information or warning.
inline CCurveStatus failure(int code) { return CCurveStatus{code, 2}; }
inline double len2(const Vector& v) { return dot(v, v); }
inline Point asPoint(const Vector& v) { return Point(v[0], v[1], v[2]); }

ThroughConstraint throughAt(int index, const Point& p) { return ThroughConstraint(index, p, false, false); }

// A tangent constraint's vector as a first derivative: direction tangents
// get their magnitude from the neighbours in map.
Vector ccMagnitudeForm(const TangentConstraint& t, const ThroughMap& map, const kr::vector<double>& u, int w,
                       bool closed)
{
    // Only the direction form depends on map and u, so the caller chooses the layout, old,
    // predicted or new, in which the magnitude is measured. A tangent already held as a vector
    // comes back unchanged.
    if (t.GetType() == Constraint::CT_TANGENT_DIRECTION)
        return CCurveEstimates::tangentFromDirection(map, u, w, t.GetTangent(), closed, nullptr);
    return t.GetTangent();
}

// v turned perpendicular to t, keeping its length; zero when that fails.
Vector ccPerpendicularTo(const Vector& t, const Vector& v)
{
    // The double cross product is the part of v perpendicular to t, scaled by the squared length
    // of t, hence the rescaling. With t = (2, 0, 0) and v = (3, 4, 0) it gives (0, 16, 0), which
    // becomes (0, 5, 0), as long as v. If v is parallel to t, or either is zero, l is 0 and the
    // division is avoided.
    const Vector p = cross(cross(t, v), t);
    const double l = p.length();
    return l > 0.0 ? p * (v.length() / l) : Vector(0, 0, 0);
}

// Value (deriv 0) or derivative of the spline at u. deriv must be 0, 1 or 2, since the buffer has
// three rows.
Vector ccEvaluate(const krNUX::nuxCompactSpline& s, double u, int deriv)
{
    double r[3][3] = {};
    double* out[3] = {r[0], r[1], r[2]};
    s.eval_n(u, false, out, deriv);
    return Vector(r[deriv][0], r[deriv][1], r[deriv][2]);
}

} // namespace ccedit
} // namespace

// pending holds the requests and is only read; constraints is changed in place. tp and tv are the
// tolerances below which an edit of points, or of tangents and curvatures, counts as no change.
// Errors come back as codes: 87 for a point that is absent or breaks the numbering, 83 for a
// tangent or curvature request with no current counterpart, 85 for a tangent that is needed but
// not at that point, 88 for an unexpected tangent type, 5 for other failures, exceptions included.
CCurveStatus editSolveConstraints(const ConstraintSet& pending, ConstraintSet& constraints,
                                  const kr::vector<double>& uIn, bool closed, double tp, double tv)
{
    using namespace ccedit;
    try {
        // Deletion marks are transferred before anything can return, so they reach constraints
        // even when no point is requested or the edit proves too small to apply. A marked request
        // without a counterpart is passed over.
        for (const Constraint* p : pending)
            if (p->MarkedForDelete()) {
                // The const_cast only gives find() its key type; the mark is set on the entry
                // found in constraints, not through p.
                auto it = constraints.find(const_cast<Constraint*>(p));
                if (it != constraints.end())
                    (*it)->MarkForDelete(true);
            }

        const ThroughMap current = CCurveSolver::gatherThroughPoints(constraints);
        // Requests are sorted by derivative order: 0 for points, 1 for tangents, 2 for curvatures.
        // These maps hold one entry per index, so a later request for the same index replaces an
        // earlier one.
        kr::map<int, Point> requested;
        kr::map<int, const Constraint*> reqTangent, reqCurvature;
        for (const Constraint* p : pending) {
            if (p->GetOrder() == 0) {
                if (p->MarkedForDelete()) {
                    auto c = current.find(p->GetIndex());
                    if (c == current.end())
                        return failure(87);
                    // A point being deleted is treated as a request to stay where it is, so it
                    // still takes part in the edit as a fixed point with zero displacement.
                    requested[p->GetIndex()] = c->second.GetPoint();
                } else if (const auto* t = dynamic_cast<const ThroughConstraint*>(p)) {
                    requested[p->GetIndex()] = t->GetPoint();
                }
            } else if (p->GetOrder() == 1) {
                reqTangent[p->GetIndex()] = p;
            } else if (p->GetOrder() == 2) {
                reqCurvature[p->GetIndex()] = p;
            }
        }
        kr::map<int, TangentConstraint*> curTangent;
        kr::map<int, CurvatureConstraint*> curCurvature;
        for (Constraint* c : constraints) {
            if (auto* t = dynamic_cast<TangentConstraint*>(c))
                curTangent[c->GetIndex()] = t;
            else if (auto* k = dynamic_cast<CurvatureConstraint*>(c))
                curCurvature[c->GetIndex()] = k;
        }
        // Only point requests count here. Tangent or curvature requests alone therefore end in
        // success with their values unapplied; to edit a tangent, its point must be requested too,
        // if only at its present position.
        const int X = requested.size();
        if (X == 0)
            return {};

        kr::vector<double> u = uIn;
        if (u.empty()) {
            ThroughMap withCopy = current;
            if (closed && !withCopy.empty()) {
                // A closed curve needs a parameter for the span back to its start, so the first
                // point is repeated one index past the last. Points 0 to 3 gain a copy of point 0
                // at index 4.
                const int top = (--withCopy.end())->first + 1;
                withCopy[top] = throughAt(top, withCopy.begin()->second.GetPoint());
            }
            const CCurveStatus st = CCurveSolver::parameterise(withCopy, CCurveFitEnergy, u);
            if (!st.ok())
                return st;
        }

        // One requested point gives no second point to measure stretching or bending against, so
        // the whole set moves as a rigid body. A closed curve, or an open one without a tangent
        // request, is translated; an open one with a tangent request is also turned.
        if (X == 1) {
            const int i = requested.begin()->first;
            const Point target = requested.begin()->second;
            auto cp = current.find(i);
            const TangentConstraint* request = nullptr;
            if (!closed && !reqTangent.empty()) {
                if (reqTangent.begin()->first != i)
                    return failure(85);
                auto ct = curTangent.find(i);
                if (ct == curTangent.end())
                    return failure(83);
                if (cp == current.end())
                    return failure(87);
                // The cast yields null when the request is not a TangentConstraint; from and to
                // then start out equal.
                request = dynamic_cast<const TangentConstraint*>(reqTangent.begin()->second);
                Vector from = ct->second->GetTangent();
                Vector to = request ? request->GetTangent() : from;
                const Constraint::CONSTRAINTTYPE want = request ? request->GetType() : ct->second->GetType();
                // Both vectors passed to rigidMotion must be of the same kind, so the current
                // tangent is converted to the requested type, using the layout before the move.
                if (want != ct->second->GetType()) {
                    from = want == Constraint::CT_TANGENT_VECTOR
                               ? CCurveEstimates::tangentFromDirection(current, u, i, from, false, nullptr)
                               : CCurveEstimates::directionFromTangent(current, u, i, from, false);
                }
                CCurveEstimates::rigidMotion(cp->second.GetPoint(), from, target, to, constraints);
            } else {
                if (cp == current.end())
                    return failure(87);
                CCurveEstimates::translateThroughPoints(target - cp->second.GetPoint(), constraints);
            }
            // The dragged point and its turned tangent land exactly on the request.
            for (Constraint* c : constraints) {
                if (c->GetIndex() != i)
                    continue;
                if (auto* t = dynamic_cast<ThroughConstraint*>(c))
                    t->SetPoint(target);
                else if (auto* tc = dynamic_cast<TangentConstraint*>(c); tc && request) {
                    tc->SetType(request->GetType());
                    tc->SetTangent(request->GetTangent());
                }
            }
            return {};
        }

        // Working numbering: open curves use their own indices, closed ones
        // start at the first requested index and end with a closing copy.
        const int n = current.size();
        // Indices must run 0, 1, 2 and so on without gaps, because they also serve as subscripts
        // into u and in the modulo of toW. Indices 0, 1, 3 fail at the third point.
        int expect = 0;
        for (auto it = current.begin(); it != current.end(); ++it, ++expect)
            if (it->first != expect)
                return failure(87);
        // A closed curve must bring n + 1 parameters, the closing one included.
        if (u.size() < n + (closed ? 1 : 0))
            return failure(5);
        const int R = requested.begin()->first;
        // With n = 5 and R = 3 the points 3, 4, 0, 1, 2 become 0, 1, 2, 3, 4. The extra + n keeps
        // the remainder non-negative: for i = 0, -3 % 5 is -3 and the result is 2.
        auto toW = [&](int i) { return closed ? ((i - R) % n + n) % n : i; };
        kr::vector<double> uw;
        if (closed) {
            uw.resize(n + 1);
            for (int i = 0; i < n; ++i)
                uw[toW(i)] = i >= R ? u[i] - u[R] : u[i] + 1.0 - u[R];
            uw[n] = 1.0;
        } else {
            uw = u;
        }
        ThroughMap C;
        for (auto it = current.begin(); it != current.end(); ++it)
            C[toW(it->first)] = throughAt(toW(it->first), it->second.GetPoint());
        // E holds the target positions in working numbering. On a closed curve its first key is
        // always 0, because R maps to 0.
        kr::map<int, Point> E;
        for (auto it = requested.begin(); it != requested.end(); ++it)
            E[toW(it->first)] = it->second;
        kr::map<int, TangentConstraint*> curT;
        kr::map<int, CurvatureConstraint*> curK;
        kr::map<int, const Constraint*> reqT, reqK;
        for (auto it = curTangent.begin(); it != curTangent.end(); ++it)
            curT[toW(it->first)] = it->second;
        for (auto it = curCurvature.begin(); it != curCurvature.end(); ++it)
            curK[toW(it->first)] = it->second;
        for (auto it = reqTangent.begin(); it != reqTangent.end(); ++it)
            reqT[toW(it->first)] = it->second;
        for (auto it = reqCurvature.begin(); it != reqCurvature.end(); ++it)
            reqK[toW(it->first)] = it->second;
        // The closing copy repeats the start in both maps, so the span from the last request back
        // to the first is handled like any other pair of neighbours.
        if (closed) {
            C[n] = throughAt(n, C.begin()->second.GetPoint());
            E[n] = E.begin()->second;
        }
        auto curPoint = [&](int w, Point& out) {
            auto f = C.find(w);
            if (f == C.end())
                return false;
            out = f->second.GetPoint();
            return true;
        };

        // End extrapolation: open ends without a request follow the motion
        // of the nearest requested segment that has length.
        if (!closed) {
            // Adds a target for one open end. Keys are listed from that end inwards; A is the
            // nearest request, and B the first further one for which the segment from A has length
            // both before and after the edit. The motion of that segment is applied to the end
            // point. With points 0 to 5 and requests at 2 and 4, point 0 follows the motion of
            // segment 2-4. If no such segment exists, the edit fails with 5.
            auto extend = [&](int end, bool forward) {
                if (E.find(end) != E.end())
                    return CCurveStatus{};
                kr::vector<int> keys;
                for (auto it = E.begin(); it != E.end(); ++it)
                    keys.append(it->first);
                if (!forward)
                    for (int a = 0, b = keys.size() - 1; a < b; ++a, --b)
                        std::swap(keys[a], keys[b]);
                const int A = keys[0];
                Point ca, cb, ce;
                if (!curPoint(A, ca))
                    return failure(5);
                for (int j = 1; j < keys.size(); ++j) {
                    const int B = keys[j];
                    if (!curPoint(B, cb))
                        return failure(5);
                    if (len2(E[B] - E[A]) < kChordTolerance2 || len2(cb - ca) < kChordTolerance2)
                        continue;
                    AffineMatrix M;
                    if (!CCurveEstimates::segmentTransform(ca, cb, E[A], E[B], M) || !curPoint(end, ce))
                        return failure(5);
                    E[end] = ce * M;
                    return CCurveStatus{};
                }
                return failure(5);
            };
            CCurveStatus st = extend(C.begin()->first, true);
            if (!st.ok())
                return st;
            // By now the start has an entry in E, so it is the last candidate for B here. After
            // this call every point is either in E or between two keys of E, which the prediction
            // step relies on.
            st = extend((--C.end())->first, false);
            if (!st.ok())
                return st;
        }

        // When each point, tangent and curvature has its own request, nothing has to be inferred.
        // The solver and the tolerance test are then skipped, and the requests are written
        // straight through.
        bool replace = true;
        for (auto it = C.begin(); it != C.end() && replace; ++it)
            replace = E.find(it->first) != E.end();
        for (auto it = curT.begin(); it != curT.end() && replace; ++it)
            replace = reqT.find(it->first) != reqT.end();
        for (auto it = curK.begin(); it != curK.end() && replace; ++it)
            replace = reqK.find(it->first) != reqK.end();

        kr::map<int, Vector> delta;
        for (auto it = E.begin(); it != E.end(); ++it) {
            Point c;
            if (!curPoint(it->first, c))
                return failure(87);
            delta[it->first] = it->second - c;
        }

        // D is declared outside the branch because the spline read from it is used until the last
        // loop. Pm and up stay empty when everything is replaced.
        std::unique_ptr<CCurveSolver> D;
        ThroughMap Pm;
        kr::vector<double> up;
        if (!replace) {
            // Predicted configuration: the points between two requests follow
            // the motion of the segment between them.
            for (auto it = E.begin(); it != E.end(); ++it) {
                Pm[it->first] = throughAt(it->first, it->second);
                auto next = it;
                ++next;
                if (next == E.end())
                    break;
                const int a = it->first, b = next->first;
                Point ca, cb;
                if (!curPoint(a, ca) || !curPoint(b, cb))
                    return failure(87);
                AffineMatrix M;
                // Requests at 2 and 5 carry points 3 and 4 along. When no transform can be formed
                // for the segment, the points between keep their current positions.
                const bool moves = CCurveEstimates::segmentTransform(ca, cb, it->second, next->second, M);
                for (int k = a + 1; k < b; ++k) {
                    Point ck;
                    if (!curPoint(k, ck))
                        return failure(87);
                    Pm[k] = throughAt(k, moves ? ck * M : ck);
                }
            }
            CCurveStatus st = CCurveSolver::parameterise(Pm, CCurveFitEnergy, up);
            if (!st.ok())
                return st;
            ThroughMap requestedOnly;
            // The fit of the displacements numbers the requested points consecutively; rank maps
            // working indices to that numbering. Keys 0, 3, 7 of E become 0, 1, 2.
            kr::map<int, int> rank;
            for (auto it = E.begin(); it != E.end(); ++it) {
                rank[it->first] = requestedOnly.size();
                requestedOnly[requestedOnly.size()] = throughAt(requestedOnly.size(), it->second);
            }
            kr::vector<double> ue;
            st = CCurveSolver::parameterise(requestedOnly, CCurveFitEnergy, ue);
            if (!st.ok())
                return st;

            // One coordinate beyond tp is enough to count as a move; a displacement of exactly tp
            // is not.
            bool moved = false;
            for (auto it = delta.begin(); it != delta.end(); ++it)
                for (int a = 0; a < 3; ++a)
                    moved = moved || std::fabs(it->second[a]) > tp;

            // Tangent changes as first-derivative vectors. The two tangents are brought to the
            // requested type before subtracting; a difference of directions then gets its
            // magnitude from the predicted layout. A tangent being deleted contributes a zero
            // change, which holds the derivative of the displacement at that point to zero.
            kr::map<int, Vector> dT;
            for (auto it = reqT.begin(); it != reqT.end(); ++it) {
                const int w = it->first;
                auto ct = curT.find(w);
                if (ct == curT.end())
                    return failure(83);
                const auto* rt = dynamic_cast<const TangentConstraint*>(it->second);
                if (it->second->MarkedForDelete() || !rt) {
                    dT[w] = Vector(0, 0, 0);
                    continue;
                }
                Vector cv = ct->second->GetTangent();
                const Constraint::CONSTRAINTTYPE ctype = ct->second->GetType();
                if (rt->GetType() == Constraint::CT_TANGENT_DIRECTION) {
                    if (ctype == Constraint::CT_TANGENT_VECTOR)
                        cv = CCurveEstimates::directionFromTangent(C, uw, w, cv, closed);
                    else if (ctype != Constraint::CT_TANGENT_DIRECTION)
                        return failure(88);
                    dT[w] = CCurveEstimates::tangentFromDirection(Pm, up, w, rt->GetTangent() - cv, closed, nullptr);
                } else {
                    if (ctype == Constraint::CT_TANGENT_DIRECTION)
                        cv = CCurveEstimates::tangentFromDirection(C, uw, w, cv, closed, nullptr);
                    else if (ctype != Constraint::CT_TANGENT_VECTOR)
                        return failure(88);
                    dT[w] = rt->GetTangent() - cv;
                }
            }

            // Curvature changes as differences of second derivatives, the form in which the
            // displacement curve can be constrained and evaluated. Converting a curvature needs
            // the tangent at the same point: the current one for the old value, the requested one
            // for the new, otherwise the edit fails with 85.
            kr::map<int, Vector> dK;
            for (auto it = reqK.begin(); it != reqK.end(); ++it) {
                const int w = it->first;
                auto ck = curK.find(w);
                if (ck == curK.end())
                    return failure(83);
                const auto* rk = dynamic_cast<const CurvatureConstraint*>(it->second);
                if (it->second->MarkedForDelete() || !rk) {
                    dK[w] = Vector(0, 0, 0);
                    continue;
                }
                Vector cur2 = ck->second->GetNormal();
                if (ck->second->GetType() == Constraint::CT_CURVATURE) {
                    auto ct = curT.find(w);
                    if (ct == curT.end())
                        return failure(85);
                    cur2 = CCurveEstimates::secondDerivative(ck->second->GetNormal(),
                                                             ccMagnitudeForm(*ct->second, C, uw, w, closed),
                                                             ck->second->GetHintDirection());
                }
                Vector req2 = rk->GetNormal();
                if (rk->GetType() == Constraint::CT_CURVATURE) {
                    auto rt = reqT.find(w);
                    const auto* rtc = rt == reqT.end() ? nullptr : dynamic_cast<const TangentConstraint*>(rt->second);
                    if (!rtc || rt->second->MarkedForDelete())
                        return failure(85);
                    // The requested curvature is first turned perpendicular to the requested
                    // tangent, as the write-back also does with the final tangent.
                    req2 = CCurveEstimates::secondDerivative(ccPerpendicularTo(rtc->GetTangent(), rk->GetNormal()),
                                                             ccMagnitudeForm(*rtc, Pm, up, w, closed),
                                                             rk->GetHintDirection());
                }
                dK[w] = req2 - cur2;
            }

            bool small = !moved;
            for (auto it = dT.begin(); it != dT.end() && small; ++it)
                small = it->second.length() < tv;
            for (auto it = dK.begin(); it != dK.end() && small; ++it)
                small = it->second.length() < tv;
            // Success without touching any position or vector; only the deletion marks from the
            // start remain.
            if (small)
                return {};

            // The displacement curve: requested displacements at the requested
            // points' own parameters, as fair as the energy allows.
            D = std::make_unique<CCurveSolver>();
            D->closed = closed;
            D->fitMethod = CCurveFitEnergy;
            D->problem.energy = kr::vector<double>{0.0, 1.0, 10.0};
            D->interpolationVectorLocked = true;
            D->problem.interpolation = ue;
            for (auto it = delta.begin(); it != delta.end(); ++it) {
                // The closing copy is left out, since rank 0 already carries the same
                // displacement.
                if (closed && it->first == n)
                    continue;
                D->problem.add(new ThroughConstraint(rank[it->first], asPoint(it->second), false, false));
            }
            for (auto it = dT.begin(); it != dT.end(); ++it)
                if (rank.find(it->first) != rank.end() && !(closed && it->first == n))
                    D->problem.add(new TangentConstraint(rank[it->first], it->second, false, false, false));
            for (auto it = dK.begin(); it != dK.end(); ++it)
                if (rank.find(it->first) != rank.end() && !(closed && it->first == n)) {
                    auto* k = new CurvatureConstraint(rank[it->first], it->second, false, false);
                    // The vector is a difference of second derivatives, not a curvature, so the
                    // type has to say so before the solver reads it.
                    k->SetType(Constraint::CT_SECOND_DERIVATIVE);
                    D->problem.add(k);
                }
            st = D->solve();
            // Warnings are accepted as long as there is a result.
            if (st.severity > 1)
                return st;
            if (!D->result())
                return failure(5);
        }
        const krNUX::nuxCompactSpline* d = D ? D->result() : nullptr;
        // Parameter of a working index in the predicted layout, the place where the displacement
        // curve is sampled.
        auto at = [&](int w) { return w < up.size() ? up[w] : 0.0; };

        // Positions first: the tangents and curvatures read the new layout.
        ThroughMap N;
        // First writes to positions on this path; until here only deletion marks were set.
        // Requested points land exactly on their targets, the others are shifted by the
        // displacement curve. N collects the new layout for the conversions below.
        for (Constraint* c : constraints) {
            auto* t = dynamic_cast<ThroughConstraint*>(c);
            if (!t)
                continue;
            const int w = toW(c->GetIndex());
            auto e = E.find(w);
            if (e != E.end())
                t->SetPoint(e->second);
            else if (d)
                t->SetPoint(t->GetPoint() + ccEvaluate(*d, at(w), 0));
            N[w] = throughAt(w, t->GetPoint());
        }
        if (closed && !N.empty())
            N[n] = throughAt(n, N.begin()->second.GetPoint());
        kr::vector<double> un;
        {
            const CCurveStatus st = CCurveSolver::parameterise(N, CCurveFitEnergy, un);
            if (!st.ok())
                return st;
        }

        for (auto it = curT.begin(); it != curT.end(); ++it) {
            const int w = it->first;
            TangentConstraint* t = it->second;
            // Kept because the curvature at this point is turned by the rotation from the old
            // tangent to the new one.
            const Vector old = t->GetTangent();
            auto r = reqT.find(w);
            if (r != reqT.end()) {
                if (const auto* rt = dynamic_cast<const TangentConstraint*>(r->second)) {
                    t->SetType(rt->GetType());
                    t->SetTangent(rt->GetTangent());
                }
                // Copies the state both ways: a request that is not marked also clears an earlier
                // mark.
                t->MarkForDelete(r->second->MarkedForDelete());
            } else if (d) {
                const Vector dTv = ccEvaluate(*d, at(w), 1);
                if (t->GetType() == Constraint::CT_TANGENT_DIRECTION) {
                    // A direction cannot simply be added to a derivative. It gets its magnitude in
                    // the old layout, takes the change, and is turned back into a direction in the
                    // new layout.
                    const Vector mag = CCurveEstimates::tangentFromDirection(C, uw, w, old, closed, nullptr);
                    t->SetTangent(CCurveEstimates::directionFromTangent(N, un, w, mag + dTv, closed));
                } else {
                    t->SetTangent(old + dTv);
                }
            }
            auto k = curK.find(w);
            // A curvature without a request follows its tangent. This must come before the next
            // loop, which adds the second-derivative change on top of the turned vector.
            if (reqK.find(w) == reqK.end() && k != curK.end())
                k->second->SetNormal(CCurveEstimates::rotateBetween(old, t->GetTangent(), k->second->GetNormal()));
        }

        for (auto it = curK.begin(); it != curK.end(); ++it) {
            const int w = it->first;
            CurvatureConstraint* k = it->second;
            auto t = curT.find(w);
            auto r = reqK.find(w);
            if (r != reqK.end()) {
                if (const auto* rk = dynamic_cast<const CurvatureConstraint*>(r->second)) {
                    // The tangent read here is already the updated one, so the curvature is made
                    // perpendicular to the final tangent.
                    k->SetNormal(t != curT.end() ? ccPerpendicularTo(t->second->GetTangent(), rk->GetNormal())
                                                 : rk->GetNormal());
                    k->SetFloating(rk->IsFloating());
                    k->SetType(rk->GetType());
                }
                k->MarkForDelete(r->second->MarkedForDelete());
            } else if (d) {
                const Vector dd = ccEvaluate(*d, at(w), 2);
                if (k->GetType() == Constraint::CT_SECOND_DERIVATIVE) {
                    k->SetNormal(k->GetNormal() + dd);
                } else if (t != curT.end()) {
                    // A curvature is converted to a second derivative with the new tangent,
                    // shifted, and converted back with that same tangent. Without a tangent at the
                    // point no conversion is possible, and the curvature stays as it is.
                    const Vector T = ccMagnitudeForm(*t->second, N, un, w, closed);
                    const Vector d2 =
                        CCurveEstimates::secondDerivative(k->GetNormal(), T, k->GetHintDirection()) + dd;
                    k->SetNormal(CCurveEstimates::curvatureVector(T, d2));
                }
            }
        }
        // Any warning from the fit is dropped; the caller sees plain success.
        return {};
    } catch (const std::exception&) {
        // Exceptions do not leave the function; they are reported as code 5, and the unique_ptr
        // releases the solver.
        return failure(5);
    } catch (...) {
        return failure(5);
    }
}

} // namespace TolvaneCM
