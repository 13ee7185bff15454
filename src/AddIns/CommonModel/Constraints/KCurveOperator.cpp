/*
 * Keeps a stroke's polyline, its pins and its fitted curve consistent inside a dependency group.
 * Each is an output of the operator under a role name and an index; for pins and hinge curves the
 * index is a polyline vertex number, so a change of vertex count has to renumber them. Evaluation
 * compares the pins with their vertices, spreads their displacements along the polyline, then fits
 * the spline of the first curve through the pinned vertices. A memory of the last fit's points,
 * hinges and spline lets an unchanged evaluation end without fitting. During a drag the curves are
 * taken off the outputs and held aside, and evaluation then stops after the polyline.
 */
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"
#include "StrokeFitting/CmeTensionFitter.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

using krLinear::Point2;

const krString::ConstantCString& KCurveOperator::s_roleTess = names::roleTess;
const krString::ConstantCString& KCurveOperator::s_rolePin = names::rolePin;
const krString::ConstantCString& KCurveOperator::s_roleNurbsCurve = names::roleNurbsCurve;

namespace {

// One switch for all operators in the process, read on each call of evaluate.
bool s_useDmeFitter = true;

// A pin counts as moved beyond this.
constexpr double kPinMoved = 1e-4;
// A virtual pin changes the evaluation beyond this.
constexpr double kVirtualMoved = 1e-6;
// Displacements that change the polyline.
constexpr double kVirtualChangesLine = 1e-4;
// Larger than kPinMoved on purpose of the two tests: a pin displaced by 0.0005 counts as moved and
// reaches the points given to the fit, but the stored polyline is not replaced for it.
constexpr double kPinChangesLine = 1e-3;
// Fewest points of a stroke operator's polyline.
constexpr int kMinStrokePoints = 4;

epDC::Role kcRole(const krString::ConstantCString& name, int index)
{
    return epDC::Role(name, index, true);
}

Point2 kcXY(const krLinear::Point& p)
{
    return Point2(p[0], p[1]);
}

double kcGap(const Point2& a, const Point2& b)
{
    return (a - b).length();
}

// Exact comparison without tolerance: the smallest change of a coordinate makes the remembered fit
// unusable.
bool kcSamePoints(const kr::vector<Point2>& a, const kr::vector<Point2>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i][0] != b[i][0] || a[i][1] != b[i][1])
            return false;
    return true;
}

// The same knots and control points, bit for bit.
bool kcSameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    // Two splines without spans or without a block count as different, so an empty spline never
    // passes as a remembered one.
    if (a.numSpans != b.numSpans || a.degree != b.degree || a.form != b.form || a.dim != b.dim || a.dimh != b.dimh ||
        a.rational != b.rational || !a.block || !b.block || a.numSpans <= 0)
        return false;
    // The block holds numSpans + 2 * degree + 1 knots and numSpans + degree control points of dimh
    // values each. With degree 3, 2 spans and dimh 2 that is 9 + 5 * 2 = 19 values. The header
    // fields were compared first, so the count holds for both blocks.
    const size_t n = size_t(a.numSpans + 2 * a.degree + 1) + size_t(a.numSpans + a.degree) * size_t(a.dimh);
    return std::equal(a.block, a.block + n, b.block);
}

const std::shared_ptr<const KCurveFit>& kcDefaultFit()
{
    // Built on first use and shared by the operators that have no fitter of their own; it is
    // const, so none of them can alter it for the others.
    static const std::shared_ptr<const KCurveFit> fit = std::make_shared<KCurveFit>();
    return fit;
}

// The first predecessor of `entity` in its group that is a KCurve operator
// reaching it under `roleName`.
KCurveOperator* kcProducerOf(const epKernel::Entity* entity, const krString::ConstantCString& roleName)
{
    if (!entity)
        return nullptr;
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(entity->getMembership());
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(entity, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e) {
        if (e->first.getName() != roleName)
            continue;
        // An entity of another type under the same role is passed over and the search goes on.
        if (auto* op = dynamic_cast<KCurveOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
            return op;
    }
    return nullptr;
}

}  // namespace

// The operator's members live in its graph; of its own, the memory of its
// last fit goes back with undo and redo: with the points and the curve
// given back, a memory of a later fit would fit the curve again and
// replace the curve given back.
class KCurveOperator::KCurveOperatorTxnState
    : public CMTxnState<KCurveOperator::KCurveOperatorTxnState, KCurveOperator, GeometricOperatorTxnState> {
public:
    void take(const KCurveOperator& op)
    {
        m_fitPoints = op.m_fitPoints;
        m_fitHinges = op.m_fitHinges;
        m_fitSpline = op.m_fitSpline;
        m_fitKnown = op.m_fitKnown;
        m_derivedPoints = op.m_derivedPoints;
        m_derivedKnown = op.m_derivedKnown;
    }
    // Exchanges instead of copying: afterwards this state holds what the operator had, so the same
    // state serves the undo and then the redo.
    void swapWith(KCurveOperator& op)
    {
        std::swap(m_fitPoints, op.m_fitPoints);
        std::swap(m_fitHinges, op.m_fitHinges);
        krNUX::nuxCompactSpline live(op.m_fitSpline);
        op.m_fitSpline = m_fitSpline;
        m_fitSpline = live;
        std::swap(m_fitKnown, op.m_fitKnown);
        std::swap(m_derivedPoints, op.m_derivedPoints);
        std::swap(m_derivedKnown, op.m_derivedKnown);
    }

private:
    kr::vector<Point2> m_fitPoints;
    kr::set<int> m_fitHinges;
    krNUX::nuxCompactSpline m_fitSpline;
    bool m_fitKnown = false;
    kr::vector<Point2> m_derivedPoints;
    // m_fitSpline belongs either to m_fitPoints or to m_derivedPoints, depending on which flag is
    // set. No method here leaves both set, and all six members must travel together to keep that
    // pairing.
    bool m_derivedKnown = false;
};

KCurveOperator::KCurveOperator() : GeometricOperator(true), m_fit(kcDefaultFit())
{
    defineTxnStateCreator(&KCurveOperatorTxnState::create);
}

KCurveOperator::KCurveOperator(epKernel::IPFContext& context) : GeometricOperator(true, context), m_fit(kcDefaultFit())
{
    defineTxnStateCreator(&KCurveOperatorTxnState::create);
}

KCurveOperator::~KCurveOperator() = default;

bool KCurveOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<KCurveOperator, true>(addIn, CMType::KCurveOperator))
        return false;
    cmSchema<KCurveOperator>(1, 2, true);
    return true;
}

bool registerKCurveTypes(epKernel::AddIn* addIn)
{
    return KCurveOperator::registerType(addIn);
}

CM_DEFINE_TYPE(KCurveOperator, GeometricOperator::type())
CM_DEFINE_CREATE_ENTITY(KCurveOperator)
CM_DEFINE_CLONE(KCurveOperator)

kr::Reference<KCurveOperator> KCurveOperator::create(epKernel::Group* group, int flags)
{
    kr::Reference<KCurveOperator> made = cmCreate<KCurveOperator>(group, flags);
    if (!made.isNull() && group) {
        // The curve at index 0 is the operator's own and does not count as a hinge. Without a
        // group neither the curve nor its output is made.
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(group, 6);
        if (!curve.isNull())
            made->setOutput(kcRole(s_roleNurbsCurve, 0), curve.get());
    }
    return made;
}

// Builds a whole stroke: operator, polyline and a pin at each end. One point is repeated four
// times, two or three points are resampled to four, and longer input is taken as it is; no points
// give a null reference.
kr::Reference<KCurveOperator> KCurveOperator::create(const kr::vector<Point2>& points, epKernel::Group* group,
                                                     int flags)
{
    if (points.empty())
        return kr::Reference<KCurveOperator>();
    kr::vector<Point2> stroke;
    if (points.size() == 1) {
        for (int i = 0; i < kMinStrokePoints; ++i)
            stroke.append(points[0]);
    } else if (points.size() < kMinStrokePoints) {
        TolvaneCM::ParamPolyline2D(points, false).quasi(stroke, kMinStrokePoints);
    } else {
        stroke = points;
    }
    if (stroke.empty())
        return kr::Reference<KCurveOperator>();
    kr::Reference<KCurveOperator> made = create(group, flags);
    if (made.isNull())
        return made;
    kr::Reference<Polyline2d> line = Polyline2d::create(stroke, group, 6);
    if (!line.isNull())
        made->setTess(*line);
    // The end pins lie exactly on their vertices, so they do not count as moved in the first
    // evaluation. Three input points become four vertices, with pins 0 and 3.
    made->addPin(stroke[0], 0);
    made->addPin(stroke[stroke.size() - 1], stroke.size() - 1);
    return made;
}

void KCurveOperator::deepCopy(epKernel::CloneContext& context)
{
    GeometricOperator::deepCopy(context);
    auto* source = dynamic_cast<KCurveOperator*>(context.getSource());
    if (!source)
        return;
    // The copy shares the source's fitter, which is const.
    m_fit = source->m_fit;
    epKernel::CloneContext* previous = context.getPreviousContext();
    if (!previous)
        return;
    // Each curve pointer is remapped by the previous context.
    m_suspended = source->m_suspended;
    // The loop variable must be a reference: the context receives the address of the pointer
    // inside m_suspended, so the list must not be resized before the remapping is done.
    for (Suspended& s : m_suspended)
        if (s.curve)
            previous->addEntityPointerUsage(s.curve->getId(), &s.curve);
}

epKernel::Entity* KCurveOperator::entityOf(uint64_t id) const
{
    epKernel::Group* group = getMembership();
    // Gives null when the operator is in no group, which the callers treat as an absent entity.
    return group ? group->getEntity(epKernel::EntityKey(id)) : nullptr;
}

// ---- tessellation and pins ------------------------------------------------------------------

bool KCurveOperator::setTess(Polyline2d& line)
{
    setOutput(kcRole(s_roleTess, 0), &line);
    return true;
}

Polyline2d* KCurveOperator::getTess()
{
    return dynamic_cast<Polyline2d*>(getOutputEntity(kcRole(s_roleTess, 0)));
}

const Polyline2d* KCurveOperator::getTess() const
{
    return dynamic_cast<const Polyline2d*>(getOutputEntity(kcRole(s_roleTess, 0)));
}

void KCurveOperator::quasilize()
{
    if (Polyline2d* line = getTess())
        line->quasilize();
}

// The index is the number of the vertex the pin holds. The pin is hidden only once the output was
// accepted.
bool KCurveOperator::addPin(Point3d* point, int index)
{
    if (!point || !setOutput(kcRole(s_rolePin, index), point))
        return false;
    point->setVisible(false);
    return true;
}

bool KCurveOperator::addPin(const Point2& at, int index)
{
    // The point is created in the operator's own group at z = 0, so the operator must already be a
    // member of it.
    kr::Reference<Point3d> point = Point3d::create(krLinear::Point(at[0], at[1], 0.0), getMembership(), 6);
    return !point.isNull() && addPin(point.get(), index);
}

// Deletes the pin entity itself through the graph, whereas removeHingeIndex only detaches its
// curve.
bool KCurveOperator::removePin(int index)
{
    epKernel::Entity* pin = getOutputEntity(kcRole(s_rolePin, index));
    if (!pin)
        return false;
    epDC::DCGroup::deepEntityDelete(pin);
    return true;
}

// The map sorts by vertex number whatever the order of the outputs. Callers rely on this to take
// the first entry as the start pin and the last as the end pin.
void KCurveOperator::getPins(kr::map<int, Point3d*>& pins) const
{
    pins.clear();
    for (auto it = getBeginOutputs(s_rolePin); it != getEndOutputs(s_rolePin); ++it)
        if (Point3d* p = Point3d::getAsPoint3d(entityOf(it->second)))
            pins[it->first.getIndex()] = p;
}

bool KCurveOperator::changePinIndex(int from, int to)
{
    // Succeeds even if there is no pin at this index, as nothing has to move.
    if (from == to)
        return true;
    epKernel::Entity* pin = getOutputEntity(kcRole(s_rolePin, from));
    // Another pin at `to` would be overwritten.
    if (!pin || getOutputEntity(kcRole(s_rolePin, to)))
        return false;
    // Pin indices are vertex numbers: the other pins keep theirs, so the
    // output moves without shifting its neighbours.
    setOutput(kcRole(s_rolePin, from), nullptr);
    return setOutput(kcRole(s_rolePin, to), pin);
}

void KCurveOperator::removeMidPins()
{
    kr::map<int, Point3d*> pins;
    getPins(pins);
    if (pins.size() <= 2)
        return;
    // The map is sorted, so the last key visited is the highest. Pins 0, 4 and 9 lose only 4.
    const int lowest = pins.begin()->first;
    int highest = lowest;
    for (const auto& p : pins)
        highest = p.first;
    kr::vector<epKernel::Entity*> doomed;
    for (const auto& p : pins)
        if (p.first != lowest && p.first != highest)
            doomed.append(p.second);
    if (!doomed.empty())
        epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
}

// Gives the pins new vertex numbers and places them on those vertices. The indices must be
// ascending, because the n-th pin in order receives the n-th index.
void KCurveOperator::updatePins(const kr::vector<Point2>& points, const kr::vector<int>& indices)
{
    kr::map<int, Point3d*> pins;
    getPins(pins);
    if (indices.empty() || pins.empty())
        return;
    // With a different count the middle pins cannot be matched one to one, so they are deleted and
    // created again at the new inner indices. Going from pins 0, 4, 5, 9 to indices 0, 2, 4
    // removes 4 and 5 and adds 2; pins 0, 2, 9 are then renumbered to 0, 2, 4.
    if (indices.size() != pins.size()) {
        removeMidPins();
        const int lo = indices[0];
        const int hi = indices[indices.size() - 1];
        for (int i = 1; i + 1 < indices.size(); ++i)
            if (indices[i] != lo && indices[i] != hi && indices[i] >= 0 && indices[i] < points.size())
                addPin(points[indices[i]], indices[i]);
        getPins(pins);
    }
    // All outputs are taken off first: a pin's new index may still be held
    // by the next pin.
    kr::vector<Point3d*> ordered;
    for (const auto& p : pins) {
        ordered.append(p.second);
        setOutput(kcRole(s_rolePin, p.first), nullptr);
    }
    const int count = std::min(ordered.size(), indices.size());
    for (int i = 0; i < count; ++i) {
        const int at = indices[i];
        setOutput(kcRole(s_rolePin, at), ordered[i]);
        if (at >= 0 && at < points.size())
            ordered[i]->setPoint(krLinear::Point(points[at][0], points[at][1], 0.0));
    }
}

// Replaces the polyline's points and carries the pins over to them: the end pins go to the first
// and last point, the middle pins to the matching vertices. No points leave everything as it was
// and still count as success.
bool KCurveOperator::updateTessAndPins(const kr::vector<Point2>& points)
{
    const int m = points.size();
    if (m == 0)
        return true;
    kr::map<int, Point3d*> pins;
    getPins(pins);
    if (!pins.empty()) {
        Point3d* lowest = pins.begin()->second;
        int highIndex = 0;
        Point3d* highest = nullptr;
        for (const auto& p : pins) {
            highIndex = p.first;
            highest = p.second;
        }
        lowest->setPoint(krLinear::Point(points[0][0], points[0][1], 0.0));
        highest->setPoint(krLinear::Point(points[m - 1][0], points[m - 1][1], 0.0));
        if (pins.size() <= 2) {
            // Only the upper pin needs a new number: with pins 0 and 9 and 15 new points, 9
            // becomes 14.
            changePinIndex(highIndex, m - 1);
        } else {
            const Polyline2d* line = getTess();
            kr::set<int> chosen;
            // Decides how a middle pin finds its new vertex. If the line is initialised and the
            // count changed, it goes by curve parameter from the old line to the new; with the
            // same count it keeps its number; with no initialised line it is scaled by index.
            const bool initialised = line && line->isInitialized();
            kr::vector<Point2> old;
            if (initialised)
                line->getVertices(old);
            TolvaneCM::ParamPolyline2D oldLine, newLine;
            if (initialised && old.size() != m && old.size() > 1) {
                oldLine.init(old, false);
                newLine.init(points, false);
            }
            int k = 0;
            for (const auto& p : pins) {
                // The last pin is left out, since its place m - 1 is inserted below.
                if (++k == pins.size())
                    break;
                int index = p.first;
                if (initialised && old.size() != m) {
                    if (old.size() > 1 && index >= 0 && index < old.size())
                        index = newLine.closestID(oldLine.getParam(index));
                } else if (!initialised) {
                    // Scales in proportion and rounds to the nearest vertex: pin 4 of a highest 9,
                    // with 19 points, gives 4 * 18 / 9 + 0.5 = 8.5 and so 8.
                    index = highIndex > 0 ? static_cast<int>(index * (m - 1.0) / highIndex + 0.5) : 0;
                }
                // The set merges pins that land on the same vertex and sorts the rest. It can thus
                // hold fewer indices than there are pins, which updatePins answers by rebuilding
                // the middle pins.
                chosen.insert(std::clamp(index, 0, m - 1));
            }
            chosen.insert(0);
            chosen.insert(m - 1);
            kr::vector<int> indices;
            for (int i : chosen)
                indices.append(i);
            updatePins(points, indices);
        }
    }
    // Must come last: the mapping of the middle pins above reads the old vertices from this same
    // line.
    if (Polyline2d* line = getTess())
        line->replaceGeom(points);
    return true;
}

// ---- curves and hinges --------------------------------------------------------------------

void KCurveOperator::getNurbsCurves(kr::vector<NurbsCurve*>& curves) const
{
    curves.clear();
    // While suspended the curves are no longer outputs, so the held list stands in for them and
    // callers see the same curves during a drag.
    if (isRasterizationSuspended()) {
        for (const Suspended& s : m_suspended)
            if (NurbsCurve* c = NurbsCurve::getAsNurbsCurve(s.curve))
                curves.append(c);
        return;
    }
    for (auto it = getBeginOutputs(s_roleNurbsCurve); it != getEndOutputs(s_roleNurbsCurve); ++it)
        if (NurbsCurve* c = NurbsCurve::getAsNurbsCurve(entityOf(it->second)))
            curves.append(c);
}

NurbsCurve* KCurveOperator::getFirstNurbs() const
{
    kr::vector<NurbsCurve*> curves;
    getNurbsCurves(curves);
    return curves.empty() ? nullptr : curves[0];
}

// Reads the output directly, so unlike getFirstNurbs it does not look at the curves held during a
// suspension.
NurbsCurve* KCurveOperator::getPrivateNurbsCurve() const
{
    return NurbsCurve::getAsNurbsCurve(getOutputEntity(kcRole(s_roleNurbsCurve, 0)));
}

void KCurveOperator::getHingeIndices(kr::set<int>& hinges) const
{
    hinges.clear();
    if (isRasterizationSuspended()) {
        for (const Suspended& s : m_suspended)
            if (s.index > 0)
                hinges.insert(s.index);
        return;
    }
    // Index 0 is the operator's own curve at the start of the stroke, not a hinge.
    for (auto it = getBeginOutputs(s_roleNurbsCurve); it != getEndOutputs(s_roleNurbsCurve); ++it)
        if (it->first.getIndex() != 0)
            hinges.insert(it->first.getIndex());
}

NurbsCurve* KCurveOperator::addHingeIndex(int index)
{
    const Polyline2d* line = getTess();
    // A hinge must lie strictly between the ends: with 10 vertices, 1 to 8 are accepted. Index 0
    // is taken by the operator's own curve.
    if (index <= 0 || !line || index >= line->getNumVertices() - 1)
        return nullptr;
    kr::set<int> hinges;
    getHingeIndices(hinges);
    if (hinges.contains(index))
        return nullptr;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(getMembership(), 6);
    if (curve.isNull() || !setOutput(kcRole(s_roleNurbsCurve, index), curve.get()))
        return nullptr;
    return curve.get();
}

// Returns the detached curve without deleting it, or null if there was none; what becomes of it is
// up to the caller.
NurbsCurve* KCurveOperator::removeHingeIndex(int index)
{
    if (index <= 0)
        return nullptr;
    NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(getOutputEntity(kcRole(s_roleNurbsCurve, index)));
    // Hinge indices are vertex numbers: the others keep theirs.
    if (curve)
        setOutput(kcRole(s_roleNurbsCurve, index), nullptr);
    return curve;
}

// ---- drag support -------------------------------------------------------------------------

void KCurveOperator::suspendRasterization()
{
    // A second call must not run on: the curves are already off the outputs, and the list holding
    // them would be built anew.
    if (isRasterizationSuspended())
        return;
    kr::vector<NurbsCurve*> curves;
    getNurbsCurves(curves);
    if (curves.empty())
        return;
    kr::set<int> hinges;
    getHingeIndices(hinges);
    // getHingeIndices leaves out 0, so it is added to give each curve its index. The pairing below
    // relies on the curve outputs being visited in ascending index: curves at 0 and 5 meet the
    // indices 0 and 5.
    hinges.insert(0);
    kr::vector<int> indices;
    for (int h : hinges)
        indices.append(h);
    kr::vector<Suspended> held;
    for (int i = 0; i < curves.size() && i < indices.size(); ++i)
        held.append(Suspended{curves[i], indices[i]});
    for (const Suspended& h : held)
        setOutput(kcRole(s_roleNurbsCurve, h.index), nullptr);
    m_suspended.swap(held);
}

void KCurveOperator::resumeRasterization()
{
    if (!isRasterizationSuspended())
        return;
    kr::vector<Suspended> held;
    // The list is emptied before the outputs are set again, so the getters go back to reading the
    // outputs.
    held.swap(m_suspended);
    for (const Suspended& h : held)
        if (h.curve)
            setOutput(kcRole(s_roleNurbsCurve, h.index), h.curve);
    // During the suspension evaluation stopped before the fit, so the curve may lag behind the
    // polyline and has to be evaluated again.
    forceModification();
}

// ---- evaluation ---------------------------------------------------------------------------

bool KCurveOperator::getUseDmeFitter()
{
    return s_useDmeFitter;
}

void KCurveOperator::setUseDmeFitter(bool on)
{
    s_useDmeFitter = on;
}

void KCurveOperator::setFitter(std::shared_ptr<const KCurveFit> fit)
{
    // A null fitter restores the shared default. Both memories are dropped, otherwise unchanged
    // points would end the next evaluation before the new fitter is asked.
    m_fit = fit ? std::move(fit) : kcDefaultFit();
    m_fitKnown = false;
    m_derivedKnown = false;
}

bool KCurveOperator::evaluate(epKernel::EvaluationContext* context)
{
    return s_useDmeFitter ? evaluateDmeFitter(context) : evaluateConserveOldCurvature(context);
}

// Works on a local copy P of the vertices: pins are compared with it, their displacements spread
// over it, the polyline replaced if the change is large enough, and the curve fitted to it last.
// Fails only without a DCGroup or when the fit fails; a missing polyline counts as success.
bool KCurveOperator::evaluateDmeFitter(epKernel::EvaluationContext* context)
{
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(getMembership());
    if (!group) {
        std::printf(" failed in KCurveOperator::evaluate -- epDC::DCGroup::isDCGroup\n");
        std::fflush(stdout);
        return false;
    }
    // A null context or one of another kind gives null here, and the group's own context is used.
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    if (!dc)
        dc = group->getDCEvaluationContext(nullptr, nullptr);
    const KCurveCmCtxtInfo::PinMap* virtualPins = nullptr;
    bool useMiddlePins = true;
    bool checkRefit = true;
    if (auto* cm = dynamic_cast<CMEvaluationContext*>(dc)) {
        if (KCurveCmCtxtInfo* info = cm->getKCurveInfo()) {
            virtualPins = info->getInfo(this);
            useMiddlePins = info->getUseMiddlePins();
            checkRefit = info->getCheckRefitSimilarity();
        }
    }

    Polyline2d* line = getTess();
    if (!line || !line->isInitialized())
        return true;
    kr::vector<Point2> P;
    line->getVertices(P);
    const int n = P.size();
    // Must be tested before the pins alter P, as it asks whether the stored line is still the one
    // made from the curve.
    const bool asDerived = m_derivedKnown && kcSamePoints(P, m_derivedPoints);
    kr::map<int, Point3d*> pins;
    getPins(pins);
    if (!pins.empty()) {
        int last = 0;
        for (const auto& p : pins)
            last = p.first;
        // The last pin has to sit on the last vertex. A last pin 9 with 15 vertices means the line
        // was replaced, and the pins are mapped to it before their numbers are used on P.
        if (n != last + 1) {
            updateTessAndPins(P);
            getPins(pins);
        }
    }

    // Pin targets: all pins, or only the end pins without middle pins.
    kr::map<int, Point2> targets;
    {
        int k = 0;
        for (const auto& p : pins) {
            ++k;
            const bool end = k == 1 || k == pins.size();
            if ((useMiddlePins || end) && p.first >= 0 && p.first < n)
                targets[p.first] = kcXY(p.second->evalPoint());
        }
    }
    kr::vector<int> moved;
    for (const auto& t : targets)
        if (kcGap(t.second, P[t.first]) > kPinMoved)
            moved.append(t.first);

    kr::map<int, Point2> virtualTargets;
    bool virtualChanged = false;
    if (virtualPins) {
        for (const auto& v : *virtualPins) {
            if (v.first < 0 || v.first >= n)
                continue;
            // A real pin wins over a virtual one on the same vertex, so the two target maps never
            // share an index.
            if (targets.contains(v.first)) {
                std::printf("Warning: a virtual pin is too close to a real pin\n");
                std::fflush(stdout);
                continue;
            }
            const Point2 at = kcXY(v.second);
            if (kcGap(at, P[v.first]) > kVirtualMoved)
                virtualChanged = true;
            virtualTargets[v.first] = at;
        }
    }

    if (!moved.empty() || virtualChanged) {
        int start = 0;
        int end = n;
        // A single moved pin deforms only the stretch between its neighbouring pins; several moved
        // pins, a virtual change alone or the all-fit setting take in the whole line. With pins 0,
        // 4, 8, 12, 20 and pin 8 moved, start is 4 and end is 13.
        if (!dc->getAllFit() && moved.size() == 1) {
            const int k = moved[0];
            int before = -1;
            int after = -1;
            for (const auto& t : targets) {
                if (t.first < k)
                    before = t.first;
                else if (t.first > k && after < 0)
                    after = t.first;
            }
            start = before < 0 ? 0 : before;
            end = (after < 0 ? k : after) + 1;
        }
        // Constraint keys count from the vertex just before the stretch, if there is one. In the
        // example offset is 3, so pins 4, 8, 12 get the keys 1, 5, 9.
        const int offset = std::max(start - 1, 0);
        kr::map<int, krLinear::Point> constraints;
        bool lineChanged = false;
        for (const auto& v : virtualTargets) {
            if (v.first < start || v.first >= end)
                continue;
            const krLinear::Vector2 d = v.second - P[v.first];
            constraints[v.first - offset] = krLinear::Point(d[0], d[1], 1.0);
            if (d.length() > kVirtualChangesLine)
                lineChanged = true;
        }
        for (const auto& t : targets) {
            if (t.first < start || t.first >= end)
                continue;
            const krLinear::Vector2 d = t.second - P[t.first];
            constraints[t.first - offset] = krLinear::Point(d[0], d[1], 1.0);
            if (d.length() > kPinChangesLine)
                lineChanged = true;
        }
        // The vertices just outside the stretch get a zero shift, tying it to the part that stays.
        // In the example these are keys 0 and 10, vertices 3 and 13.
        if (start > 0)
            constraints[0] = krLinear::Point(0.0, 0.0, 0.0);
        if (end < n)
            constraints[end - offset] = krLinear::Point(0.0, 0.0, 0.0);

        if (constraints.size() >= 2) {
            kr::vector<krLinear::Point> anchors;
            // Number of free vertices between neighbouring constraints: keys 0, 1, 5, 9, 10 give
            // 0, 3, 3, 0.
            kr::vector<int> distribution;
            int previous = -1;
            for (const auto& c : constraints) {
                if (previous >= 0)
                    distribution.append(c.first - previous - 1);
                anchors.append(c.second);
                previous = c.first;
            }
            kr::Reference<TolvaneCM::CmeTensionFitter> fitter(new TolvaneCM::CmeTensionFitter());
            fitter->setPntsDistribution(distribution);
            kr::vector<krLinear::Point> shifts;
            // One shift per vertex up to the last key is required, 11 in the example. Otherwise P
            // stays as it was and the polyline is not replaced, though the pinned vertices are
            // still set for the fit further down.
            if (fitter->solve(anchors, shifts) && shifts.size() == previous + 1) {
                for (int i = 0; i < shifts.size() && offset + i < n; ++i)
                    P[offset + i] += krLinear::Vector2(shifts[i][0], shifts[i][1]);
            } else {
                lineChanged = false;
            }
        } else if (constraints.size() == 1) {
            // One constraint alone moves its vertex only.
            const auto& c = *constraints.begin();
            P[offset + c.first] += krLinear::Vector2(c.second[0], c.second[1]);
        }

        if (lineChanged) {
            line->replaceGeom(P);
            // Middle pins that took no part are moved along with the line; left behind, they would
            // count as moved once middle pins are used again.
            if (!useMiddlePins) {
                int k = 0;
                for (const auto& p : pins) {
                    ++k;
                    if (k == 1 || k == pins.size() || p.first < 0 || p.first >= n)
                        continue;
                    p.second->setPoint(krLinear::Point(P[p.first][0], P[p.first][1], 0.0));
                }
            }
        }
    }

    if (isRasterizationSuspended())
        return true;
    // These hinges are the vertices of the real and virtual pins, not the indices from
    // getHingeIndices. P takes the exact targets here, because displacements too small to count as
    // moved, or a failed solve, leave its vertices off them.
    kr::set<int> hinges;
    for (const auto& v : virtualTargets) {
        P[v.first] = v.second;
        hinges.insert(v.first);
    }
    for (const auto& t : targets) {
        P[t.first] = t.second;
        hinges.insert(t.first);
    }
    NurbsCurve* first = getFirstNurbs();
    // The same points as the last fit, the curve still what it gave (a
    // fit asked to start afresh is made again).
    if (checkRefit && sameAsLastFit(P, hinges, first))
        return true;
    // The polyline as made from the curve on reading, no pin moved: the
    // curve is the one the file kept. Fitted again to the points made
    // from it, it would be another, and a forced run (an export's) would
    // draw other pixels than the page opened.
    if (checkRefit && asDerived && moved.empty() && !virtualChanged && first && first->isValid() &&
        kcSameSpline(first->getSpline(), m_fitSpline)) {
        // Opens the change before the memory is written, so that undo can restore it. m_fitSpline
        // already equals the curve's spline, so only points and hinges are taken over.
        transact(1);
        m_fitPoints = P;
        m_fitHinges = hinges;
        m_fitKnown = true;
        m_derivedKnown = false;
        return true;
    }
    // The memory of the last fit changes with the curve: an edit's
    // transaction keeps it, for its undo to give back.
    transact(1);
    m_derivedKnown = false;
    krNUX::nuxCompactSpline spline;
    if (!m_fit->fitSpline(P, &hinges, KCurveFit::getFitTolerance(P), first, spline, true, checkRefit, true)) {
        std::printf(" failed in KCurveOperator::evaluate -- fitSpline\n");
        std::fflush(stdout);
        // The next evaluation must not take the failed attempt for a finished fit.
        m_fitKnown = false;
        return false;
    }
    m_fitPoints = P;
    m_fitHinges = hinges;
    // Reads the spline back from the curve, because a fit that keeps the current spline does not
    // hand `spline` to it. sameAsLastFit later compares against the curve's own.
    m_fitSpline = first ? first->getSpline() : spline;
    m_fitKnown = first != nullptr;
    // Without a valid curve the polyline itself takes the fitted shape. It is sampled at the same
    // count n, so the pins keep their vertex numbers.
    if (!first || !first->isValid()) {
        kr::vector<Point2> sampled;
        TolvaneCM::tesselateSpline(spline, n, sampled);
        if (sampled.size() == n)
            updateTessAndPins(sampled);
    }
    return true;
}

bool KCurveOperator::sameAsLastFit(const kr::vector<Point2>& points, const kr::set<int>& hinges,
                                   const NurbsCurve* curve) const
{
    // The sizes must be compared first: std::equal takes only the start of the second range and
    // would run past a shorter set.
    if (!m_fitKnown || !curve || !curve->isValid() || points.size() != m_fitPoints.size() ||
        hinges.size() != m_fitHinges.size() || !std::equal(hinges.begin(), hinges.end(), m_fitHinges.begin()))
        return false;
    // The curve is compared too, so one changed since the last fit is fitted again even though the
    // points are the same.
    return kcSamePoints(points, m_fitPoints) && kcSameSpline(curve->getSpline(), m_fitSpline);
}

// To be called once the polyline has been made from the curve. Records both, so that an evaluation
// with refit checking and no moved pin keeps the curve instead of fitting it to its own samples.
void KCurveOperator::tessellationDerived()
{
    Polyline2d* line = getTess();
    NurbsCurve* first = getFirstNurbs();
    m_derivedKnown = false;
    if (!line || !line->isInitialized() || !first || !first->isValid())
        return;
    line->getVertices(m_derivedPoints);
    m_fitSpline = first->getSpline();
    // m_fitSpline no longer belongs to m_fitPoints, so the memory of the last fit must not be
    // used.
    m_fitKnown = false;
    m_derivedKnown = true;
}

// Deleting the polyline or one of the curves takes the operator and its pins along. Any other
// entity, a pin included, adds nothing; ids already in the set stay.
void KCurveOperator::getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids)
{
    if (!entity)
        return;
    const uint64_t id = entity->getId();
    bool ours = false;
    for (auto it = getBeginOutputs(s_roleTess); it != getEndOutputs(s_roleTess) && !ours; ++it)
        ours = it->second == id;
    for (auto it = getBeginOutputs(s_roleNurbsCurve); it != getEndOutputs(s_roleNurbsCurve) && !ours; ++it)
        ours = it->second == id;
    if (!ours)
        return;
    ids.insert(getId());
    for (auto it = getBeginOutputs(s_rolePin); it != getEndOutputs(s_rolePin); ++it)
        ids.insert(it->second);
}

// ---- finders ------------------------------------------------------------------------------

KCurveOperator* KCurveOperator::getCurveOperator(const NurbsCurve* curve)
{
    // Like the two finders below, follows the graph's edges back from the entity; null, or an
    // entity outside a DCGroup, gives null.
    return kcProducerOf(curve, s_roleNurbsCurve);
}

KCurveOperator* KCurveOperator::getPLineOperator(const Polyline2d* line)
{
    return kcProducerOf(line, s_roleTess);
}

KCurveOperator* KCurveOperator::getPointOperator(const Point3d* point)
{
    return kcProducerOf(point, s_rolePin);
}

}  // namespace epCommonModel
