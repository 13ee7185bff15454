/*
 * Describes a piece of a curve by the curves that cross it at its ends, and finds that piece again
 * on the current geometry. computeSegmentNameData intersects the base with each bounding curve and
 * fills a SegmentNameData record, each end either snapped to a crossing or left free at its
 * parameter. Positions are worked out in curve parameters but kept in the record as fractions of
 * the base's domain. data2Name and name2Data carry the record to and from the SegmentName entity,
 * which the naming functions create or look up. Matching reloads a stored record, recomputes it
 * and accepts the result only if sameSegment agrees; robustMatch then falls back to a looser
 * guess.
 */
#include "AddIns/CommonModel/Fills/SegmentNames.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Tolerance.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

namespace {

// The tolerance crossings with bounding curves are looked for at.
const double kNameCrossingTol = 4.0;

// Parallel arrays: entry i of each describes the same crossing, by its point, its parameter on the
// base and its parameter on the other curve. An index found in onBase is used directly in the
// other two.
struct Crossings {
    kr::vector<krLinear::Point> points;
    kr::vector<double> onBase, onOther;
    int count() const { return onBase.size(); }
};

// A missing bounding curve counts as no crossings, which is how an end without a curve comes to be
// treated as free.
int crossingsOf(NurbsCurve* base, NurbsCurve* other, Crossings& out)
{
    if (!base || !other)
        return 0;
    betterCurveCurveISector(base, other, kNameCrossingTol, out.points, out.onBase, out.onOther);
    return out.count();
}

// Gives the origin when the curve is null or not valid.
krLinear::Point pointAt(const NurbsCurve* c, double t)
{
    krLinear::Point p(0, 0, 0);
    if (c && c->isValid())
        c->evalPoint(t, p);
    return p;
}

// The first of the nearest; -1 for none.
int nearestCrossing(const kr::vector<double>& params, double t)
{
    int best = -1;
    for (int i = 0; i < params.size(); ++i)
        if (best < 0 || std::fabs(params[i] - t) < std::fabs(params[best] - t))
            best = i;
    return best;
}

// The sign is that of the z component of base tangent × other tangent, so only the xy directions
// count. With the base running along (1,0) and the other along (0,1), z is 1 and the result is 1;
// swapping the curves gives -1. Zero means near parallel, or that a tangent could not be had.
int crossingSign(const NurbsCurve* base, double p, const NurbsCurve* other, double q)
{
    krLinear::Point a, b;
    krLinear::Vector da(0, 0, 0), db(0, 0, 0);
    if (!base || !other || !base->evalTangent(p, a, da) || !other->evalTangent(q, b, db))
        return 0;
    const double z = da[0] * db[1] - da[1] * db[0];
    if (std::fabs(z) < krLinear::epsilonTol)
        return 0;
    return z > 0 ? 1 : -1;
}

// Shared first steps: the curves' group check and the clamp into the
// domain, towards the other end.
bool prepare(NurbsCurve* base, NurbsCurve* c0, NurbsCurve* c1, double& t0, double& t1, double& lo, double& hi)
{
    epDC::DCGroup* group = fillGroupOf(base);
    if (!base || !group || !curveDomain(base, lo, hi))
        return false;
    if ((c0 && fillGroupOf(c0) != group) || (c1 && fillGroupOf(c1) != group))
        return false;
    // Example on the domain 0 to 1: t0 = 1.3 with t1 = 0.4 becomes 1. If both lie beyond the same
    // end, as 1.3 and 1.5, t0 becomes 0 and t1 becomes 1, so the piece spreads over the whole
    // domain.
    if (t0 < lo || t0 > hi)
        t0 = t0 < t1 ? lo : hi;
    // Compares with t0 as already clamped, so the order of these two steps matters.
    if (t1 < lo || t1 > hi)
        t1 = t1 < t0 ? lo : hi;
    return true;
}

// Writes an end that no curve bounds: no curve, index -1, no tangent sign, and the place taken
// straight from t. The crossing count and the along flag are left for the caller to set.
void freeEnd(SegmentNameData& d, bool start, const NurbsCurve* base, double t)
{
    (start ? d.gotIsec0 : d.gotIsec1) = false;
    (start ? d.isec0 : d.isec1) = nullptr;
    (start ? d.isectIdx0 : d.isectIdx1) = -1;
    (start ? d.pParam0 : d.pParam1) = fractionOf(base, t);
    (start ? d.p0 : d.p1) = pointAt(base, t);
    (start ? d.curveTan0 : d.curveTan1) = 0;
}

// The ends of a record in parameter order: their crossing flags.
void flagsInOrder(const SegmentNameData& d, bool& first, bool& second)
{
    // Equal fractions count as not forward, so end 1 is then taken as the first.
    const bool forward = d.pParam1 > d.pParam0;
    first = forward ? d.gotIsec0 : d.gotIsec1;
    second = forward ? d.gotIsec1 : d.gotIsec0;
}

// The limits are inclusive, and the ends of the containing record may stand in either order.
bool biasWithin(const SegmentNameData& of, const SegmentNameData& in)
{
    const double lo = std::fmin(in.pParam0, in.pParam1), hi = std::fmax(in.pParam0, in.pParam1);
    return of.biasPercentParam >= lo && of.biasPercentParam <= hi;
}

}  // namespace

// A domain of no length is refused too, which is what lets fractionOf divide by hi - lo. The
// result must be tested before lo and hi are used.
bool curveDomain(const NurbsCurve* curve, double& lo, double& hi)
{
    if (!curve || !curve->isValid())
        return false;
    curve->getSpline().getDomain(lo, hi);
    return hi > lo;
}

// On the domain 2 to 6, t = 3 gives 0.25. Nothing is clamped, so t = 8 gives 1.5. Without a usable
// domain t comes back unchanged.
double fractionOf(const NurbsCurve* curve, double t)
{
    double lo = 0, hi = 1;
    if (!curveDomain(curve, lo, hi))
        return t;
    return (t - lo) / (hi - lo);
}

double paramOf(const NurbsCurve* curve, double f)
{
    double lo = 0, hi = 1;
    if (!curveDomain(curve, lo, hi))
        return f;
    // The inverse of fractionOf: on the domain 2 to 6, 0.25 gives 6 * 0.25 + 2 * 0.75 = 3. Written
    // as a blend, it gives lo exactly at 0 and hi exactly at 1.
    return hi * f + lo * (1 - f);
}

// Fractions are not compared, so two different pieces of one base between the same two curves can
// pass as equal. A caller that must tell them apart also has to compare places, as thisNameExists
// does with the bias.
bool sameSegment(const SegmentNameData& a, const SegmentNameData& b)
{
    if (a.base != b.base)
        return false;
    const bool pair = (a.isec0 == b.isec0 && a.isec1 == b.isec1) || (a.isec0 == b.isec1 && a.isec1 == b.isec0);
    if (!pair)
        return false;
    bool a0, a1, b0, b1;
    flagsInOrder(a, a0, a1);
    flagsInOrder(b, b0, b1);
    return a0 == b0 && a1 == b1;
}

// The name's valid flag and its resolved name are not part of the record and are not touched here.
void data2Name(SegmentName* name, const SegmentNameData& d)
{
    if (!name)
        return;
    name->setBaseCurve(d.base);
    // A null bounding curve is not passed on to the name; whether the end is bounded is told by
    // the crossing flag written below.
    if (d.isec0)
        name->setISect0(d.isec0);
    if (d.isec1)
        name->setISect1(d.isec1);
    name->set0ISect(d.gotIsec0);
    name->set0Param(d.pParam0);
    name->set0IsectCt(d.isectCt0);
    name->set0IsectIdx(d.isectIdx0);
    name->set0Point(d.p0);
    name->set0Along(d.along0);
    name->set0CurveTan(d.curveTan0);
    name->set1ISect(d.gotIsec1);
    name->set1Param(d.pParam1);
    name->set1IsectCt(d.isectCt1);
    name->set1IsectIdx(d.isectIdx1);
    name->set1Point(d.p1);
    name->set1Along(d.along1);
    name->set1CurveTan(d.curveTan1);
    name->setCurveSide(d.side);
    name->setBiasParam(d.biasPercentParam);
    name->setBiasPoint(d.biasPoint);
}

// A null name leaves the record as it was. A linked entity that is not a NurbsCurve reads as null.
void name2Data(const SegmentName* name, SegmentNameData& d)
{
    if (!name)
        return;
    d.base = dynamic_cast<NurbsCurve*>(name->getBaseCurve());
    d.isec0 = dynamic_cast<NurbsCurve*>(name->getISect0());
    d.isec1 = dynamic_cast<NurbsCurve*>(name->getISect1());
    d.isectCt0 = name->get0IsectCt();
    d.isectIdx0 = name->get0IsectIdx();
    d.gotIsec0 = name->get0Isect();
    d.pParam0 = name->get0Param();
    d.p0 = name->get0Point();
    d.along0 = name->get0Along();
    d.curveTan0 = name->get0CurveTan();
    d.isectCt1 = name->get1IsectCt();
    d.isectIdx1 = name->get1IsectIdx();
    d.gotIsec1 = name->get1Isect();
    d.pParam1 = name->get1Param();
    d.p1 = name->get1Point();
    d.along1 = name->get1Along();
    d.curveTan1 = name->get1CurveTan();
    d.side = name->getCurveSide();
    d.biasPercentParam = name->getBiasParam();
    d.biasPoint = name->getBiasPoint();
}

// The bias is a parameter on the base, like t0 and t1, but is not clamped into the domain. On
// failure the record is untouched. The side is not written here, so callers set it beforehand.
// Neither the acceptance nor the direction has any effect in this form.
bool computeSegmentNameData(NurbsCurve* base, NurbsCurve* c0, double t0, int ct0, int idx0, NurbsCurve* c1,
                            double t1, int ct1, int idx1, double bias, ENameMatchAccept, SegmentNameData& d,
                            EParamDirection)
{
    double lo = 0, hi = 1;
    if (!prepare(base, c0, c1, t0, t1, lo, hi))
        return false;
    Crossings x0, x1;
    const int k0 = crossingsOf(base, c0, x0);
    const int k1 = crossingsOf(base, c1, x1);
    d.biasPoint = pointAt(base, bias);
    d.biasPercentParam = fractionOf(base, bias);
    d.base = base;
    d.isectCt0 = k0;
    d.isectCt1 = k1;
    // A bounded end: the stored index while the count still holds.
    auto bounded = [&](bool start) {
        // While the number of crossings is the one stored, the stored index picks the same
        // crossing however far it has slid along the base. Stored count 3 and index 2 with three
        // crossings now gives crossing 2; with two crossings now the index means nothing, and the
        // one nearest to t is taken.
        const Crossings& x = start ? x0 : x1;
        const int k = start ? k0 : k1, ct = start ? ct0 : ct1, idx = start ? idx0 : idx1;
        const double t = start ? t0 : t1;
        const int i = ct == k && idx >= 0 && idx < k ? idx : nearestCrossing(x.onBase, t);
        (start ? d.gotIsec0 : d.gotIsec1) = i >= 0;
        (start ? d.isec0 : d.isec1) = i >= 0 ? (start ? c0 : c1) : nullptr;
        (start ? d.isectIdx0 : d.isectIdx1) = i;
        // From here the crossing's own parameter replaces t, so fraction, point, along flag and
        // tangent sign all describe the same spot. With p = 0.2 and a bias of 0.5 the along flag
        // is true; with p = 0.8 it is false.
        const double p = i >= 0 ? x.onBase[i] : t;
        (start ? d.pParam0 : d.pParam1) = fractionOf(base, p);
        (start ? d.p0 : d.p1) = pointAt(base, p);
        (start ? d.along0 : d.along1) = bias > p;
        (start ? d.curveTan0 : d.curveTan1) = i >= 0 ? crossingSign(base, p, start ? c0 : c1, x.onOther[i]) : 0;
        return p;
    };
    if (k0 > 0 && k1 > 0) {
        bounded(true);
        bounded(false);
    } else if (k0 > 0) {
        // The snapped parameter, not t0, decides which way the free end faces.
        const double p0 = bounded(true);
        freeEnd(d, false, base, t1);
        d.along1 = p0 >= t1;
    } else if (k1 > 0) {
        freeEnd(d, true, base, t0);
        d.along0 = false;
        bounded(false);
    } else {
        freeEnd(d, true, base, t0);
        freeEnd(d, false, base, t1);
        d.isectCt0 = d.isectCt1 = 0;
        d.along0 = true;
        d.along1 = false;
    }
    return true;
}

// Takes no bias and ignores the stored counts and indices: a free choice among several crossings
// goes to the one nearest the given parameter.
bool computeSegmentNameData(NurbsCurve* base, NurbsCurve* c0, double t0, int, int, NurbsCurve* c1, double t1, int,
                            int, ENameMatchAccept accept, SegmentNameData& d, EParamDirection dir)
{
    if (!fillGroupOf(base) || (c0 && fillGroupOf(c0) != fillGroupOf(base)) || (c1 && fillGroupOf(c1) != fillGroupOf(base)))
        return false;
    // A fixed end is its own single crossing.
    auto crossings = [&](bool start, Crossings& x) {
        NurbsCurve* c = start ? c0 : c1;
        const double t = start ? t0 : t1;
        // An end is fixed only if it also has a curve; without one it falls through to zero
        // crossings and becomes a free end.
        const bool fixed = (accept & (start ? eAcceptStart : eAcceptEnd)) != 0;
        if (fixed && c) {
            x.points.push_back(pointAt(base, t));
            x.onBase.push_back(t);
            x.onOther.push_back(t);
            return 1;
        }
        return crossingsOf(base, c, x);
    };
    Crossings x0, x1;
    // Both calls come before prepare clamps t0 and t1, so a fixed end keeps its parameter exactly
    // as given.
    const int k0 = crossings(true, x0);
    const int k1 = crossings(false, x1);
    double lo = 0, hi = 1;
    if (!prepare(base, c0, c1, t0, t1, lo, hi))
        return false;
    // An end bounded by a crossing with c at parameter p.
    auto writeEnd = [&](bool start, NurbsCurve* c, double p, bool along, int sign) {
        (start ? d.gotIsec0 : d.gotIsec1) = true;
        (start ? d.isec0 : d.isec1) = c;
        (start ? d.pParam0 : d.pParam1) = fractionOf(base, p);
        (start ? d.p0 : d.p1) = pointAt(base, p);
        (start ? d.along0 : d.along1) = along;
        (start ? d.curveTan0 : d.curveTan1) = sign;
    };
    if (k0 > 0 && k1 > 0) {
        int i0 = nearestCrossing(x0.onBase, t0), i1 = nearestCrossing(x1.onBase, t1);
        double a = x0.onBase[i0], b = x1.onBase[i1];
        // Both ends have landed on practically the same spot, measured in parameter units, and the
        // piece would have no length. One end is moved to a neighbouring crossing in the asked
        // direction: the end first, or else the start the opposite way. Going backward with both
        // at 0.5 and end crossings listed as 0.2, 0.5, b becomes 0.2. The step goes by list index,
        // so it relies on the crossings being listed in order along the base. If neither can move,
        // the record is still unwritten.
        if (dir != eNoDirection && std::fabs(a - b) < 0.001) {
            if (dir == eForward) {
                if (i1 < k1 - 2)
                    b = x1.onBase[++i1];
                else if (i0 > 0)
                    a = x0.onBase[--i0];
                else
                    return false;
            } else {
                if (i1 > 0)
                    b = x1.onBase[--i1];
                else if (i0 < k0 - 2)
                    a = x0.onBase[++i0];
                else
                    return false;
            }
        }
        // The middle serves as the bias: a = 0.2 and b = 0.8 give m = 0.5, so the start runs along
        // the curve and the end against it. Only this branch writes the base and the bias; in the
        // others the record keeps what the caller put there.
        const double m = (a + b) / 2;
        d.biasPercentParam = fractionOf(base, m);
        d.biasPoint = pointAt(base, m);
        d.base = base;
        writeEnd(true, c0, a, a < m, crossingSign(base, a, c0, x0.onOther[i0]));
        writeEnd(false, c1, b, b < m, crossingSign(base, b, c1, x1.onOther[i1]));
        return true;
    }
    // One bounded end is written as the start, the other end free.
    auto oneEnd = [&](const Crossings& x, NurbsCurve* c, double near, double other) {
        const int i = nearestCrossing(x.onBase, near);
        const double p = x.onBase[i];
        writeEnd(true, c, p, t1 < t0, crossingSign(base, p, c, x.onOther[i]));
        // freeEnd would set this index to -1, so it is saved and put back.
        const int idx1 = d.isectIdx1;
        freeEnd(d, false, base, other);
        d.isectIdx1 = idx1;
        d.along1 = p >= other;
    };
    if (k0 > 0) {
        oneEnd(x0, c0, t0, t1);
    } else if (k1 > 0) {
        oneEnd(x1, c1, t1, t0);
    } else {
        // The indices stay as they were: this form does not write them.
        const int idx0 = d.isectIdx0, idx1 = d.isectIdx1;
        freeEnd(d, true, base, t0);
        freeEnd(d, false, base, t1);
        d.isectIdx0 = idx0;
        d.isectIdx1 = idx1;
        d.along0 = true;
        d.along1 = false;
    }
    return true;
}

// Makes a new name on each successful call, without looking for one that already exists. The
// caller gets a plain pointer and no reference of its own.
SegmentName* nameSegmentForceParam(NurbsCurve* base, NurbsCurve* c0, double t0, NurbsCurve* c1, double t1,
                                   double bias)
{
    SegmentNameData d;
    d.side = true;
    // A count of -1 can never equal a real number of crossings, so each bounded end goes to the
    // crossing nearest its parameter.
    if (!computeSegmentNameData(base, c0, t0, -1, -1, c1, t1, -1, -1, bias, eAcceptBoth, d, eNoDirection))
        return nullptr;
    kr::Reference<SegmentName> made = SegmentName::create(base->getMembership(), 6);
    if (made.isNull())
        return nullptr;
    data2Name(made.get(), d);
    return made.get();
}

SegmentName* thisNameExists(NurbsCurve* base, NurbsCurve* c0, double t0, int ct0, int idx0, NurbsCurve* c1,
                            double t1, int ct1, int idx1, double bias)
{
    SegmentNameData r;
    r.side = true;
    if (!computeSegmentNameData(base, c0, t0, ct0, idx0, c1, t1, ct1, idx1, bias, eAcceptNone, r, eNoDirection))
        return nullptr;
    // Not null here: the computation above has already failed for a base without a group.
    epDC::DCGroup* group = fillGroupOf(base);
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    // Names are looked for among the base's successors in the group's graph; successors that are
    // not names are skipped below.
    group->getSuccessorIterators(base, begin, end);
    auto passes = [&](const SegmentName* n) {
        SegmentNameData x;
        name2Data(n, x);
        // The bias test in both directions separates pieces that share base and bounding curves. A
        // piece from 0.2 to 0.4 with bias 0.3 does not match one from 0.6 to 0.8 with bias 0.7,
        // though sameSegment may accept them.
        return sameSegment(r, x) && biasWithin(r, x) && biasWithin(x, r);
    };
    for (const epDC::DCEdge* e = begin; e != end; ++e) {
        SegmentName* name = SegmentName::getAsSegmentName(group->getEntity(epKernel::EntityKey(e->second)));
        if (!name)
            continue;
        if (passes(name))
            return name;
        // The resolved name holds the place where the name was last matched, so it may fit where
        // the name's own record no longer does. The name itself is returned, not the resolved one.
        if (SegmentName* resolved = name->getResolvedName())
            if (passes(resolved))
                return name;
    }
    return nullptr;
}

// Projects the points onto the base and searches by parameter; the base must be tested first
// because the projection is called on it.
SegmentName* thisNameExists(NurbsCurve* base, NurbsCurve* c0, const krLinear::Point& p0, int ct0, int idx0,
                            NurbsCurve* c1, const krLinear::Point& p1, int ct1, int idx1, const krLinear::Point& bias)
{
    if (!base)
        return nullptr;
    return thisNameExists(base, c0, base->project(p0), ct0, idx0, c1, base->project(p1), ct1, idx1,
                          base->project(bias));
}

// Copies through the record into the same group, so the new name shares the curves but takes over
// neither the valid flag nor the resolved name.
SegmentName* SegmentNameFromSegmentName(const SegmentName* name)
{
    if (!name)
        return nullptr;
    kr::Reference<SegmentName> made = SegmentName::create(name->getMembership(), 6);
    if (made.isNull())
        return nullptr;
    SegmentNameData d;
    name2Data(name, d);
    data2Name(made.get(), d);
    return made.get();
}

ENameMatchConfidence naiveSegmentMatch(SegmentName* name, kr::vector<krNUX::nuxCompactSpline>& pieces,
                                       SegmentNameData& d, ENameMatchAccept accept)
{
    auto* base = name ? dynamic_cast<NurbsCurve*>(name->getBaseCurve()) : nullptr;
    if (!base)
        return eNoMatch;
    SegmentNameData stored;
    name2Data(name, stored);
    NurbsCurve* c0 = stored.isec0;
    NurbsCurve* c1 = stored.isec1;
    // Taken before stored may be overwritten from the resolved name, so every attempt uses the
    // name's own counts and indices.
    const int ct0 = stored.isectCt0, idx0 = stored.isectIdx0, ct1 = stored.isectCt1, idx1 = stored.isectIdx1;
    SegmentNameData r;
    bool matched = false;
    auto attempt = [&](NurbsCurve* b, NurbsCurve* s0, NurbsCurve* s1, double t0, double t1, double bias) {
        // Starts each attempt from a fresh record, so nothing of a failed one leaks into the next.
        // If a bounding curve no longer crosses the base, its end comes out with a null curve and
        // sameSegment rejects the attempt.
        r = SegmentNameData();
        r.side = true;
        matched = computeSegmentNameData(b, s0, t0, ct0, idx0, s1, t1, ct1, idx1, bias, accept, r, eNoDirection) &&
                  sameSegment(r, stored);
        return matched;
    };
    // The attempts run in order and stop at the first that fits: by stored fractions, by
    // projecting the stored points, then both again from the resolved name's record, and last its
    // fractions with the projected bias. Fractions follow a curve that is reparametrized, while
    // points follow one that is extended: fraction 0.5 means 5 on the domain 0 to 10 but 10 on 0
    // to 20.
    const bool found =
        attempt(base, c0, c1, paramOf(base, stored.pParam0), paramOf(base, stored.pParam1),
                paramOf(base, stored.biasPercentParam)) ||
        attempt(base, c0, c1, base->project(stored.p0), base->project(stored.p1), base->project(stored.biasPoint)) ||
        [&] {
            // From here on stored is the resolved name's record, and sameSegment compares against
            // that. Without a resolved name only the last attempt below tries anything new.
            if (SegmentName* resolved = name->getResolvedName())
                name2Data(resolved, stored);
            NurbsCurve* b = stored.base ? stored.base : base;
            const double t0 = paramOf(b, stored.pParam0), t1 = paramOf(b, stored.pParam1);
            if (attempt(b, stored.isec0, stored.isec1, t0, t1, paramOf(b, stored.biasPercentParam)))
                return true;
            const double bias = b->project(stored.biasPoint);
            if (attempt(b, stored.isec0, stored.isec1, b->project(stored.p0), b->project(stored.p1), bias))
                return true;
            return attempt(b, stored.isec0, stored.isec1, t0, t1, bias);
        }();
    // Handed over even without a match, so d then holds the last failed attempt; only the returned
    // confidence tells whether it can be used.
    d = r;
    if (!found)
        return eNoMatch;
    // Trims a local copy, so the base curve keeps its full length. The limits are put in ascending
    // order because the record's ends may run either way.
    krNUX::nuxCompactSpline piece = r.base->getSpline();
    bool changed = false;
    krNUX::trim(piece, paramOf(r.base, std::fmin(r.pParam0, r.pParam1)), paramOf(r.base, std::fmax(r.pParam0, r.pParam1)),
                changed);
    pieces.push_back(piece);
    // The match is recorded on the resolved name only, ready for the third stage of a later match;
    // the name keeps its own record.
    if (SegmentName* resolved = name->getResolvedName())
        data2Name(resolved, r);
    return eExactMatch;
}

ENameMatchConfidence mapNameToGeom(SegmentName* name, SegmentNameData& d, kr::vector<krNUX::nuxCompactSpline>& pieces)
{
    return naiveSegmentMatch(name, pieces, d, eAcceptNone);
}

ENameMatchConfidence robustMatch(SegmentName* name, SegmentNameData& d)
{
    kr::vector<krNUX::nuxCompactSpline> discarded;
    if (mapNameToGeom(name, d, discarded) == eExactMatch)
        return eExactMatch;
    auto* base = name ? dynamic_cast<NurbsCurve*>(name->getBaseCurve()) : nullptr;
    if (!base)
        return eNoMatch;
    // Replaces what the failed match left in d with the stored record, so an end that finds no
    // crossing below keeps its stored values.
    name2Data(name, d);
    d.base = base;
    const double stored0 = name->get0Param(), stored1 = name->get1Param(), storedBias = name->getBiasParam();
    auto* c0 = dynamic_cast<NurbsCurve*>(name->getISect0());
    auto* c1 = dynamic_cast<NurbsCurve*>(name->getISect1());
    Crossings x0, x1;
    if (c0 && crossingsOf(base, c0, x0) > 0) {
        d.isec0 = c0;
        d.gotIsec0 = true;
        // Takes the first crossing listed, not the nearest, which is part of why the result is
        // only approximate. The tangent sign is set to 0 as not determined, and the along flag
        // comes from the stored fractions.
        d.p0 = x0.points[0];
        d.pParam0 = fractionOf(base, x0.onBase[0]);
        d.curveTan0 = 0;
        d.along0 = stored0 < storedBias;
    }
    if (c1 && crossingsOf(base, c1, x1) > 0) {
        d.isec1 = c1;
        d.gotIsec1 = true;
        d.p1 = x1.points[0];
        d.pParam1 = fractionOf(base, x1.onBase[0]);
        d.curveTan1 = 0;
        d.along1 = stored1 > storedBias;
        // One crossing serves one end: the one that moved further goes back.
        if (c1 == c0 && x1.count() == 1) {
            // With stored fractions 0.2 and 0.9 and the only crossing now at 0.3, the ends have
            // moved 0.1 and 0.6, so end 1 returns to 0.9. A tie sends the start back.
            if (std::fabs(d.pParam1 - stored1) > std::fabs(d.pParam0 - stored0))
                d.pParam1 = stored1;
            else
                d.pParam0 = stored0;
        }
    }
    // Returned even if neither bounding curve crosses the base any more; a base curve is all this
    // needs.
    return eApproximateMatch;
}

void debugDumpSegmentNameData(const SegmentNameData& d)
{
    // A null curve prints as id 0.
    auto id = [](const NurbsCurve* c) { return static_cast<long>(c ? static_cast<int32_t>(c->getId()) : 0); };
    std::printf("Segment data\n");
    std::printf("   base %ld %p   isec0 %ld %p isec1 %ld %p---\n", id(d.base), static_cast<const void*>(d.base),
                id(d.isec0), static_cast<const void*>(d.isec0), id(d.isec1), static_cast<const void*>(d.isec1));
    std::printf("   side %d biasPercentParam %f biasPoint [%f %f %f]\n", int(d.side), d.biasPercentParam,
                d.biasPoint[0], d.biasPoint[1], d.biasPoint[2]);
    std::printf("   gotIsec0 %d pParam0 %f along0 %d curveTan %d p0[%f %f %f]\n", int(d.gotIsec0), d.pParam0,
                int(d.along0), d.curveTan0, d.p0[0], d.p0[1], d.p0[2]);
    std::printf("   gotIsec1 %d pParam1 %f along1 %d curveTan %d p1[%f %f %f]\n", int(d.gotIsec1), d.pParam1,
                int(d.along1), d.curveTan1, d.p1[0], d.p1[1], d.p1[2]);
}

}  // namespace epCommonModel
