/*
 * Holds a curve as one compact spline and answers geometric questions about it. New geometry comes
 * in through create, replaceSpline or takeSpline, which refuse numbers that are not finite and
 * then normalise the weights. Evaluation reads the compact spline directly, while projection and
 * lookup by length work on a temporary kernel copy. Length is taken span by span where the knots
 * allow it. A replacement counter, stored with the spline in the transaction state, tells undo
 * whether the geometry itself changed.
 */
#include "AddIns/CommonModel/Core/NurbsCurve.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/KernelSpans.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"

namespace epCommonModel {

// ---- BoundedCurve -----------------------------------------------------------------------

BoundedCurve::BoundedCurve()
{
    defineTxnStateCreator(&BoundedCurveTxnState::create);
}

BoundedCurve::BoundedCurve(epKernel::IPFContext& context) : Curve(context)
{
    defineTxnStateCreator(&BoundedCurveTxnState::create);
}

BoundedCurve::~BoundedCurve() = default;

bool BoundedCurve::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<BoundedCurve, false>(addIn, CMType::BoundedCurve))
        return false;
    cmSchema<BoundedCurve>(1, 1, true);
    return true;
}

CM_DEFINE_TYPE(BoundedCurve, Curve::type())

kr::Reference<epKernel::Entity> BoundedCurve::clone(epKernel::CloneContext&)
{
    // Gives an empty reference; NurbsCurve has its own clone, defined by the macro further down.
    return kr::Reference<epKernel::Entity>();
}

// ---- NurbsCurve -------------------------------------------------------------------------

struct NurbsCurveAccess {
    static int64_t splineOffset() { return CM_MEMBER_OFFSET(NurbsCurve, m_spline); }
    static int64_t initializedOffset() { return CM_MEMBER_OFFSET(NurbsCurve, m_initialized); }
    // A new curve draws grey until it is given a shader.
    static void shadeGrey(NurbsCurve* made)
    {
        // Both create functions pass on what cmCreate returned without looking at it, so null is
        // handled here.
        if (!made)
            return;
        kr::Reference<Shader> grey(new Shader());
        grey->setColor(krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f));
        grey->resetDirty();
        made->setShader(grey.get());
    }
};

// Undo and redo are the same operation: swapWith exchanges the saved values with the live ones, so
// the state afterwards holds what the next swap has to bring back.
class NurbsCurve::NurbsCurveTxnState
    : public CMTxnState<NurbsCurve::NurbsCurveTxnState, NurbsCurve, BoundedCurve::BoundedCurveTxnState> {
public:
    void take(const NurbsCurve& c)
    {
        m_initialized = c.m_initialized;
        m_spline = c.m_spline;
        m_replacements = c.m_replacements;
    }
    void swapWith(NurbsCurve& c)
    {
        // Undo of other members restores an equal spline.
        const bool replaced = c.m_replacements != m_replacements;
        // The counter saves comparing whole splines. A state taken at count 3 and swapped after
        // one replaceSpline meets 4, so the signal goes out; after a change of the shader alone
        // both counts are 3 and it does not.
        std::swap(m_initialized, c.m_initialized);
        std::swap(m_replacements, c.m_replacements);
        krNUX::nuxCompactSpline live(c.m_spline);
        c.m_spline = m_spline;
        m_spline = live;
        // Crossings and segments cut from the other spline are stale.
        if (replaced)
            c.m_splineModified.emit();
        // Comes last because txnModify reads m_initialized, which must already be the restored
        // value.
        c.txnModify();
    }

private:
    bool m_initialized = false;
    krNUX::nuxCompactSpline m_spline;
    uint64_t m_replacements = 0;
};

namespace {

// Weights that all lie within this of the first are no weights.
constexpr double kEqualWeights = 1e-8;

// Called wherever a spline comes in through the constructor, replaceSpline or takeSpline. reverse,
// undo and deepCopy start from a spline a curve already holds and do not call it.
void normaliseWeights(krNUX::nuxCompactSpline& s)
{
    s.setReallyRational(kEqualWeights);
    s.toNonRational();
}

// A kernel copy of the spline, deleted with the holder.
struct KernelSpline {
    // Can be null, so each user tests it before calling the kernel.
    nux_spline* spline;
    explicit KernelSpline(const krNUX::nuxCompactSpline& s) : spline(s.toNUX()) {}
    ~KernelSpline()
    {
        if (spline)
            nux_delete(&spline);
    }
    // A copied holder would delete the same kernel spline a second time.
    KernelSpline(const KernelSpline&) = delete;
    KernelSpline& operator=(const KernelSpline&) = delete;
};

}  // namespace

NurbsCurve::NurbsCurve()
{
    defineTxnStateCreator(&NurbsCurveTxnState::create);
}

// Does not test the numbers; create has done so before it gets here.
NurbsCurve::NurbsCurve(const krNUX::nuxCompactSpline& s) : m_spline(s), m_initialized(true)
{
    defineTxnStateCreator(&NurbsCurveTxnState::create);
    normaliseWeights(m_spline);
}

NurbsCurve::NurbsCurve(epKernel::IPFContext& context) : BoundedCurve(context)
{
    defineTxnStateCreator(&NurbsCurveTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

NurbsCurve::~NurbsCurve() = default;

bool NurbsCurve::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<NurbsCurve, true>(addIn, CMType::NurbsCurve))
        return false;
    // The two schemas treat m_spline differently. In the first it is an obsolete member whose
    // value is handed to replaceSpline, and so is checked and normalised; in the second it is
    // described by its offset in the object.
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<NurbsCurve>(1, 1, true);
    r1->addExplicitMemDesc("m_initialized", "Bool", NurbsCurveAccess::initializedOffset(), -1, kCMStoredFlags);
    cmAddObsoleteMember<krNUX::nuxCompactSpline, NurbsCurve>(*r1, addIn, "m_spline", "NUXCompactSpline",
                                                            &NurbsCurve::replaceSpline);
    cmSchema<NurbsCurve>(2, 4, true, false)
        ->addExplicitMemDesc("m_spline", "NUXCompactSpline", NurbsCurveAccess::splineOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(NurbsCurve, BoundedCurve::type())

kr::Reference<NurbsCurve> NurbsCurve::create(epKernel::Group* group, int flags)
{
    kr::Reference<NurbsCurve> made = cmCreate<NurbsCurve>(group, flags);
    NurbsCurveAccess::shadeGrey(made.get());
    return made;
}

bool NurbsCurve::isFiniteSpline(const krNUX::nuxCompactSpline& s)
{
    // A spline without spans, knots or points has nothing to test and passes as finite, so an
    // empty one can be stored.
    if (s.numSpans <= 0 || !s.knotBase || !s.cvs)
        return true;
    // Knot indices start below zero. With degree 3 and 2 spans they run from -3 to 5, nine knots
    // in all.
    for (int i = -s.degree; i <= s.numSpans + s.degree; ++i)
        if (!std::isfinite(s.knot(i)))
            return false;
    for (int j = 0; j < s.numCVs; ++j)
        for (int k = 0; k < s.dimh; ++k)
            if (!std::isfinite(s.CV(j)[k]))
                return false;
    return true;
}

kr::Reference<NurbsCurve> NurbsCurve::create(const krNUX::nuxCompactSpline& s, epKernel::Group* group, int flags)
{
    // A NaN point crosses everything it is compared with.
    if (!isFiniteSpline(s))
        return kr::Reference<NurbsCurve>();
    kr::Reference<NurbsCurve> made = cmCreate<NurbsCurve>(group, flags, s);
    NurbsCurveAccess::shadeGrey(made.get());
    return made;
}

CM_DEFINE_CREATE_ENTITY(NurbsCurve)

NurbsCurve* NurbsCurve::getAsNurbsCurve(epKernel::Entity* entity)
{
    return dynamic_cast<NurbsCurve*>(entity);
}

CM_DEFINE_CLONE(NurbsCurve)

void NurbsCurve::dotLabel(krString::CString& label) const
{
    // The doubled backslash puts a backslash and an n into the label, not a line break. The
    // address is cut to its low 32 bits where pointers are wider, so it is a hint for the reader
    // and no unique key.
    label.format("NurbsCurve\\n(0x%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

krUtil::Error NurbsCurve::replaceSpline(const krNUX::nuxCompactSpline& s)
{
    // Refused before transact, so a bad spline leaves the curve, its counter and its listeners
    // untouched.
    if (!isFiniteSpline(s))
        return krUtil::Error(1, "a curve's knots, points and weights must be finite numbers");
    // Must precede the first change to a member, so that the state recorded for undo holds the old
    // spline.
    transact(1);
    m_initialized = true;
    m_spline = s;
    ++m_replacements;
    normaliseWeights(m_spline);
    // Sent after the weights are normalised, so a listener that reads the curve gets the final
    // spline.
    m_splineModified.emit();
    modified(eShape);
    return krUtil::Error();
}

// Follows the steps of replaceSpline but hands the caller's spline to take, so its contents should
// not be relied on after success. On an error it has not been altered.
krUtil::Error NurbsCurve::takeSpline(krNUX::nuxCompactSpline& s)
{
    if (!isFiniteSpline(s))
        return krUtil::Error(1, "a curve's knots, points and weights must be finite numbers");
    transact(1);
    m_initialized = true;
    m_spline.take(s);
    ++m_replacements;
    normaliseWeights(m_spline);
    m_splineModified.emit();
    modified(eShape);
    return krUtil::Error();
}

void NurbsCurve::reverse()
{
    if (!m_initialized)
        return;
    // Reversed on a copy, so that m_spline itself changes only after transact.
    krNUX::nuxCompactSpline reversed(m_spline);
    krNUX::reverse(reversed);
    transact(1);
    m_spline = reversed;
    ++m_replacements;
}

void NurbsCurve::transform(const krLinear::AffineMatrix& m)
{
    // Works on a copy and goes through replaceSpline: a matrix that yields a number that is not
    // finite leaves the curve as it was.
    krNUX::nuxCompactSpline moved(m_spline);
    krNUX::transform(moved, m);
    replaceSpline(moved);
}

void NurbsCurve::mirror(const krLinear::Plane& plane)
{
    krLinear::AffineMatrix m(1.0);
    m.mirror(plane);
    transform(m);
}

void NurbsCurve::getDomain(ParametricDomain& domain) const
{
    double lo = 0.0, hi = 0.0;
    // An empty curve has no knots to read.
    if (!m_spline.knotBase) {
        // Both ends are still 0 at this point, so an empty curve reports the domain from 0 to 0.
        domain.set(lo, hi, false);
        return;
    }
    m_spline.getDomain(lo, hi);
    domain.set(lo, hi, m_spline.form > 0);
}

// The one evaluator behind evalPoint, evalTangent and evalCurvature. d1 and d2 may be null for
// results not wanted. On false none of the outputs has been written.
bool NurbsCurve::evalInto(double t, krLinear::Point& p, krLinear::Vector* d1, krLinear::Vector* d2) const
{
    if (m_spline.getNumCVs() <= 0 || m_spline.dim <= 0)
        return false;
    // The spline writes `dim` values per result; a stored dimension above
    // three must not run past the outputs.
    const size_t n = static_cast<size_t>(m_spline.dim < 3 ? 3 : m_spline.dim);
    // On the stack for the usual dimensions: loop tracing and crossing
    // evaluate curves tens of thousands of times an update.
    const size_t kOnStack = 8;
    // Room for three results of up to eight values each. The zeros matter: a spline of dimension 2
    // writes only x and y, and z is then read as 0.
    double local[3 * kOnStack] = {};
    std::vector<double> spilled;
    double* P = local;
    // Dimension 9, for example, needs 27 values and goes to the heap.
    if (n > kOnStack) {
        spilled.assign(3 * n, 0.0);
        P = spilled.data();
    }
    // Results lie n apart, not dim apart. For dimension 2, n is 3, so the first derivative starts
    // at 3 and the second at 6, and reading three values never runs into the next result.
    double* D1 = P + n;
    double* D2 = P + 2 * n;
    if (d2)
        m_spline.eval(t, P, D1, D2);
    else if (d1)
        m_spline.eval(t, P, D1);
    else
        m_spline.eval(t, P);
    // Of a spline with more than three dimensions only the first three values are handed out.
    p = krLinear::Point(P[0], P[1], P[2]);
    if (d1)
        *d1 = krLinear::Vector(D1[0], D1[1], D1[2]);
    if (d2)
        *d2 = krLinear::Vector(D2[0], D2[1], D2[2]);
    return true;
}

bool NurbsCurve::evalPoint(double t, krLinear::Point& p) const
{
    return evalInto(t, p, nullptr, nullptr);
}

bool NurbsCurve::evalPoint(double t, krLinear::Point& p)
{
    return evalInto(t, p, nullptr, nullptr);
}

bool NurbsCurve::evalTangent(double t, krLinear::Point& p, krLinear::Vector& d1) const
{
    return evalInto(t, p, &d1, nullptr);
}

bool NurbsCurve::evalCurvature(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const
{
    return evalInto(t, p, &d1, &d2);
}

void NurbsCurve::getSpline(epKernel::Occurrence* occ, krNUX::nuxCompactSpline& out) const
{
    // The copy is moved to world space; the curve's own spline stays in local coordinates.
    out = m_spline;
    localToWorld(occ, out);
}

// Returns the parameter of the point on the curve closest to p, with p in the curve's own
// coordinates. It is 0 when no kernel copy could be made.
double NurbsCurve::project(const krLinear::Point& p) const
{
    double t = 0.0;
    KernelSpline k(m_spline);
    if (!k.spline)
        return t;
    // At least three values, so that the three assignments below fit a spline of dimension 2 too.
    std::vector<double> P(static_cast<size_t>(m_spline.dim < 3 ? 3 : m_spline.dim), 0.0);
    P[0] = p[0];
    P[1] = p[1];
    P[2] = p[2];
    int err = 0;
    nux_cls_pt_bs(k.spline, P.data(), &t, &err);
    return t;
}

bool NurbsCurve::isIncident(const krLinear::Point& p, double tolerance) const
{
    const double t = project(p);
    ParametricDomain domain;
    getDomain(domain);
    if (!domain.contains(t, 2.220446049250313e-14))
        return false;
    krLinear::Point q;
    if (!evalPoint(t, q))
        return false;
    const krLinear::Vector d = p - q;
    // Squared on both sides to save the root: a tolerance of 0.01 is compared as 0.0001. The test
    // is strict, so with a tolerance of 0 no point is incident, not even one exactly on the curve.
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < tolerance * tolerance;
}

bool NurbsCurve::isPlanar(krLinear::Plane& plane, double tolerance) const
{
    // The fitted plane goes straight into the caller's argument, so plane may have changed even
    // when the answer is false.
    if (!m_initialized || !bestFitPlane(m_spline, plane))
        return false;
    return epCommonModel::isOnPlane(m_spline, plane, tolerance);
}

bool NurbsCurve::isOnPlane(const krLinear::Plane& plane, double tolerance) const
{
    // The qualified name is needed, because the member function hides the free one of the same
    // name.
    return m_initialized && epCommonModel::isOnPlane(m_spline, plane, tolerance);
}

namespace {

// The kernel's whole-spline length (nux_len_bs) taken span by span on a
// kernel spline of one span, its knots and points loaded from the compact
// spline for each span in turn: the same arithmetic on the same numbers,
// without a chain of nodes as long as the curve.
double lengthBySpans(const krNUX::nuxCompactSpline& s, double tol, int* flagged)
{
    const int m = s.degree, n = s.numSpans;
    if (n < 1 || m < 1 || !s.block)
        return 0.0;
    // Written as a negation so that NaN, like zero and negative values, falls back to the kernel's
    // tolerance.
    if (!(tol > 0.0))
        tol = NUX_tol_dist;
    KernelSpanWalk walk(s);
    nux_spline* w = walk.span();
    // No length is negative, so -1 tells getCurveLength to measure the whole kernel spline
    // instead.
    if (!w)
        return -1.0;
    // The spans share the tolerance, since their errors add up: 0.01 over 4 spans leaves 0.0025
    // for each.
    const double ts = tol / n;
    const bool convert = !(w->ctype == NUX_POWER || w->ctype == NUX_POWER01 || m == 1 || w->ctype == 3);
    NUX_SPLINE* scratch = nullptr;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        // A span the walk does not load adds nothing to the length.
        if (!walk.load(i))
            continue;
        int flag = 0;
        double len;
        // The previous result is passed back in as scratch for the next span, so it is released
        // once, after the loop. If the conversion gives null, the span is measured in its own
        // form.
        NUX_SPLINE* p = convert ? nux_bs_sp_to_pow(w, scratch, nullptr) : nullptr;
        if (p) {
            scratch = p;
            scratch->node = scratch->node0;
            len = nux_len_sp(scratch, ts, &flag);
        } else {
            len = nux_len_sp(w, ts, &flag);
        }
        if (flag && flagged)
            ++*flagged;
        total += len;
    }
    if (scratch)
        nux_Bez_ret(&scratch);
    return total;
}

}  // namespace

double NurbsCurve::getCurveLength(double tol, int* flagged) const
{
    // Cleared before the early returns, so a curve without a spline also reports 0 flagged spans.
    if (flagged)
        *flagged = 0;
    if (!m_initialized)
        return 0.0;
    if (m_spline.block && m_spline.numSpans >= 1 && knotsKeptAsTheyAre(m_spline)) {
        // When this comes back negative no span has been measured yet, so flagged is still 0 for
        // the kernel call below.
        const double length = lengthBySpans(m_spline, tol, flagged);
        if (length >= 0.0)
            return length;
    }
    // Knots the kernel would join or spread: measured on its own form.
    KernelSpline k(m_spline);
    return k.spline ? nux_len_bs(k.spline, tol, flagged) : 0.0;
}

// Returns 0 on success and 1 on failure; point and t are written only on success.
int NurbsCurve::evalByLength(double fraction, double tol, krLinear::Point& point, double& t)
{
    if (!m_initialized)
        return 1;
    KernelSpline k(m_spline);
    if (!k.spline)
        return 1;
    std::vector<double> P(static_cast<size_t>(m_spline.dim < 3 ? 3 : m_spline.dim) + 1, 0.0);
    double at = 0.0;
    int err = 0;
    nux_crvp_fract_bs(k.spline, fraction, tol, P.data(), &at, &err);
    if (err)
        return 1;
    point = krLinear::Point(P[0], P[1], P[2]);
    t = at;
    return 0;
}

void NurbsCurve::txnDestroy()
{
    // The spline itself stays in place. Length, planarity and lookup by length test this flag and
    // treat the curve as empty from here on.
    m_initialized = false;
    BoundedCurve::txnDestroy();
}

void NurbsCurve::txnModify()
{
    BoundedCurve::txnModify();
    if (!canDoModification(true))
        return;
    // Without a spline there is no shape to announce, but visibility is reported either way.
    if (m_initialized)
        modified(eShape);
    modified(eVisibility);
}

void NurbsCurve::deepCopy(epKernel::CloneContext& context)
{
    BoundedCurve::deepCopy(context);
    if (auto* source = dynamic_cast<NurbsCurve*>(context.getSource())) {
        // The replacement counter is not copied; the clone counts its own replacements.
        m_spline = source->m_spline;
        m_initialized = source->m_initialized;
    }
}

}  // namespace epCommonModel
